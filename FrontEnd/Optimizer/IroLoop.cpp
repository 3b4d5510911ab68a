#include "FrontEnd/Optimizer/IroLoop.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroAddress.h"
#include "FrontEnd/Optimizer/IroCounterLoop.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroTransform.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <unordered_set>
#include <utility>
#include <vector>

LoopRecord *IRO_LoopList = nullptr;

namespace {
uint32_t loopListGeneration = 0;  // the heap's generation when the list was found
}

void IRO_FreeLoops()
{
    // The passes find the loops again after each change, so a list left to
    // the heap's reset would hold its sets for every time they were found.
    // A list from before the heap was last set up went with its pool.
    if (loopListGeneration != IroMalloc_Generation())
        IRO_LoopList = nullptr;
    for (LoopRecord *loop = IRO_LoopList; loop;) {
        LoopRecord *next = loop->next;
        for (SmallBitVector **v : {&loop->members, &loop->joined, &loop->exitNodes, &loop->tailNodes})
            SmallBitVector_Delete(v);
        IroMalloc_Free(loop->killedVars);
        IroMalloc_Free(loop);
        loop = next;
    }
    IRO_LoopList = nullptr;
}

void IRO_FindLoops()
{
    IRO_FreeLoops();
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        f->loopDepth = 0;
    loopListGeneration = IroMalloc_Generation();
    LoopRecord **tail = &IRO_LoopList;
    std::vector<uint32_t> mark(IRO_NumNodes + 1u, 0);
    uint32_t stamp = 0;
    std::vector<FNode *> work, members;
    for (FNode *h = IRO_FirstNode; h; h = h->nextNode) {
        if (!h->first || !h->idom)
            continue;
        LoopRecord *loop = nullptr;
        ++stamp;
        work.clear();
        members.clear();
        for (uint16_t i = 0; i < h->numPred; ++i) {
            FNode *t = IRO_NodeTable[h->pred[i]];
            if (!t || !t->idom || !IRO_Dominates(h, t))
                continue;
            if (!loop) {
                loop = static_cast<LoopRecord *>(IroMalloc_Alloc(sizeof(LoopRecord)));
                std::memset(static_cast<void *>(loop), 0, sizeof *loop);
                loop->header = loop->testNode = h;
                loop->iterCount = CInt64{0xFFFFFFFFu, -1};
                mark[h->index] = stamp;
                members.push_back(h);
            }
            ++loop->numTails;
            loop->tailNode = t;
            if (mark[t->index] != stamp) {
                mark[t->index] = stamp;
                work.push_back(t);
                members.push_back(t);
            }
        }
        if (!loop)
            continue;
        // The members: everything that reaches a tail without passing the
        // header.
        while (!work.empty()) {
            FNode *n = work.back();
            work.pop_back();
            for (uint16_t i = 0; i < n->numPred; ++i) {
                FNode *p = IRO_NodeTable[n->pred[i]];
                if (p && p->idom && mark[p->index] != stamp) {
                    mark[p->index] = stamp;
                    work.push_back(p);
                    members.push_back(p);
                }
            }
        }
        // The set is made once its range is known, so that it holds the
        // words of the loop's own numbers and no room to grow.
        uint32_t low = h->index, high = h->index;
        for (FNode *f : members) {
            low = f->index < low ? f->index : low;
            high = f->index > high ? f->index : high;
        }
        SmallBitVector_New(&loop->members);
        SmallBitVector_InitClear(loop->members, low, high);
        for (FNode *f : members) {
            SmallBitVector_SetBit(f->index, loop->members);
            if (f->loopDepth < 65535)
                ++f->loopDepth;
        }
        *tail = loop;
        tail = &loop->next;
    }
    if (copts.opt_markcounterloops)
        IRO_UnmarkNestedCounterLoops(IRO_LoopList);
}

namespace {

bool shareBit(const BitVector *a, const BitVector *b)
{
    uint32_t words = a->size < b->size ? a->size : b->size;
    for (uint32_t w = 0; w < words; ++w)
        if (a->data[w] & b->data[w])
            return true;
    return false;
}

}  // namespace

bool IRO_PlaceJoinedMembers(const LoopRecord *loop, std::vector<JoinedMember> &placed)
{
    // While every member carries a number of the last build (where numbers
    // follow layout), the member set gives them in layout order.
    const SmallBitVector *m = loop->members;
    if (!m)
        return false;
    for (uint32_t w = m->firstWord > (IRO_NumBuiltNodes >> 5) ? m->firstWord : IRO_NumBuiltNodes >> 5; w < m->endWord;
         ++w) {
        uint32_t bits = m->words[w - m->firstWord];
        if (w == IRO_NumBuiltNodes >> 5)
            bits &= ~((1u << (IRO_NumBuiltNodes & 31)) - 1u);
        if (bits)
            return false;
    }
    // A joined node sits in layout before the next node of the last build,
    // a few newer nodes at most between them.
    bool placeable = true;
    IRO_ForEachNodeNumber(loop->joined, [&](uint32_t j) {
        FNode *f = j < IRO_NumNodes ? IRO_NodeTable[j] : nullptr;
        if (!f || !placeable)
            return;
        uint32_t distance = 1;
        FNode *a = f->nextNode;
        for (; a && a->index >= IRO_NumBuiltNodes; a = a->nextNode)
            ++distance;
        if (!a || !SmallBitVector_TestBit(a->index, m))
            placeable = false;
        else
            placed.push_back({a->index, distance, f});
    });
    if (!placeable)
        return false;
    std::sort(placed.begin(), placed.end(), [](const JoinedMember &x, const JoinedMember &y) {
        return x.anchor != y.anchor ? x.anchor < y.anchor : x.distance > y.distance;
    });
    return true;
}

namespace {

template <typename Visit> void forEachLoopNode(LoopRecord *loop, Visit visit)
{
    IRO_ForEachLoopMember(loop, [&](FNode *f) {
        if (!f->first)
            return;
        for (LinearNode *n = f->first; n; n = n->next) {
            visit(n);
            if (n == f->last)
                break;
        }
    });
}

}  // namespace

void IRO_ComputeLoopKills(LoopRecord *loop)
{
    if (!loop->killedVars)
        BitVect_Alloc(&loop->killedVars, IRO_NumVars + 1u);
    else
        BitVect_Clear(loop->killedVars);
    BitVector *saved = IRO_FuncKills;
    IRO_FuncKills = loop->killedVars;
    forEachLoopNode(loop, [](LinearNode *n) {
        if (n->kind != LK_NOP)
            IRO_SetFuncKills(n);
    });
    IRO_FuncKills = saved;
}

void IRO_MarkLoopInvariants(LoopRecord *loop)
{
    IRO_ComputeLoopKills(loop);
    forEachLoopNode(loop, [](LinearNode *n) { n->flags &= ~LN_LOOP_INVARIANT; });
    forEachLoopNode(loop, [loop](LinearNode *n) {
        if (!(n->flags & LN_REFFED) || n->kind == LK_NOP)
            return;
        IRO_CollectDepends(n, false, false, true);
        if (!IRO_TouchesVolatile && !shareBit(IRO_Depends, loop->killedVars))
            n->flags |= LN_LOOP_INVARIANT;
        if (IRO_CouldError)
            n->flags |= LN_COULD_ERROR;
        else
            n->flags &= ~LN_COULD_ERROR;
    });
}

namespace {

bool isIncDec(const LinearNode *n)
{
    return n->kind == LK_MONADIC && (n->op == EPOSTINC || n->op == EPOSTDEC || n->op == EPREINC || n->op == EPREDEC);
}

// The variable an update writes by name, when its declared type has the
// update's size. A bit-field's scalar is no induction: it wraps at the
// field's width, and its stores must stay where they are.
IroVar *directTarget(LinearNode *n)
{
    if (!n->type || !(IRO_IsIntegralType(n->type) || IRO_IsPointerType(n->type)) || !n->a ||
        (n->a->flags & LN_BITFIELD_INDIRECT))
        return nullptr;
    Object *o = IRO_GetDirectLoadVar(n->a);
    if (!o || !o->type || o->type->size != n->type->size)
        return nullptr;
    return static_cast<IroVar *>(o->iroVar);
}

bool isStepOperand(LinearNode *s, const IroVar *var)
{
    if (!s || IRO_IsZeroConst(s))
        return false;
    if (IRO_GetDirectLoadVar(s) == var->object)
        return false;
    return IRO_IsIntConstOperand(s) || (s->flags & LN_LOOP_INVARIANT);
}

// The induction variable the node updates, or null; the x = s + x form is
// turned into x = x + s on the way.
IroVar *inductionUpdate(LinearNode *n)
{
    IroVar *var = nullptr;
    if (isIncDec(n))
        return directTarget(n);
    if (n->kind != LK_DIADIC || !(var = directTarget(n)))
        return nullptr;
    if (n->op == EADDASS || n->op == ESUBASS)
        return isStepOperand(n->b, var) ? var : nullptr;
    if (n->op != EASS || !n->b || n->b->kind != LK_DIADIC)
        return nullptr;
    LinearNode *sum = n->b;
    if (sum->op == ESUB)
        return IRO_GetDirectLoadVar(sum->a) == var->object && isStepOperand(sum->b, var) ? var : nullptr;
    if (sum->op != EADD)
        return nullptr;
    if (IRO_GetDirectLoadVar(sum->a) == var->object && isStepOperand(sum->b, var))
        return var;
    if (IRO_GetDirectLoadVar(sum->b) == var->object && isStepOperand(sum->a, var)) {
        std::swap(sum->a, sum->b);
        return var;
    }
    return nullptr;
}

BitVector *nodeKills(LinearNode *n, BitVector *scratch)
{
    BitVect_Clear(scratch);
    BitVector *saved = IRO_FuncKills;
    IRO_FuncKills = scratch;
    IRO_SetFuncKills(n);
    IRO_FuncKills = saved;
    return scratch;
}

// The step of an update: a constant magnitude (a negative added constant
// turns the addition into a subtraction), or the invariant operand.
void takeStep(InductionVar *iv, LinearNode *op, LinearNode *operand, uint8_t subtract)
{
    if (IRO_IsIntConstOperand(operand)) {
        uint64_t raw = IRO_IntConstValue(operand);
        IRO_NormalizeConstForType(&raw, operand->type);
        auto v = int64_t(raw);
        if (op->op == (subtract == ESUBASS ? EADDASS : EADD) && v < 0) {
            op->op = subtract;
            IRO_SetIntConstValue(operand, uint64_t(-v));
        }
        uint64_t magnitude = IRO_IntConstValue(operand);
        IRO_NormalizeConstForType(&magnitude, operand->type);
        iv->step = CInt64_FromLongLong(int64_t(magnitude));
    } else {
        iv->stepExpr = operand;
        iv->step = CInt64_FromLongLong(0);
    }
    if (op->op == subtract)
        iv->flags |= IV_DECREMENTS;
}

}  // namespace

void IRO_FindInductionVars(LoopRecord *loop)
{
    // Only the variables the loop names are reset: the passes that read the
    // state ask about variables the loop reads, and a walk of every
    // variable per loop grows with the square of the function.
    forEachLoopNode(loop, [](LinearNode *n) {
        if (n->kind == LK_OPERAND && n->op == EOBJREF && n->enode && n->enode->object)
            if (auto *v = static_cast<IroVar *>(n->enode->object->iroVar))
                v->inductionState = 1;
    });
    loop->inductions = nullptr;
    BitVector *scratch = nullptr;
    BitVect_Alloc(&scratch, IRO_NumVars + 1u);
    forEachLoopNode(loop, [scratch](LinearNode *n) {
        if (n->kind == LK_NOP)
            return;
        if (IroVar *var = inductionUpdate(n)) {
            var->inductionState = var->inductionState == 1 ? 2 : 0;
            return;
        }
        // By the set's words: a walk of every variable for every node of
        // every loop grows with the square of the function.
        BitVector *kills = nodeKills(n, scratch);
        for (uint32_t w = 0; w < kills->size; ++w)
            for (uint32_t bits = kills->data[w]; bits; bits &= bits - 1u) {
                uint32_t i = w * 32u + uint32_t(__builtin_ctz(bits));
                if (i <= IRO_NumVars && IRO_VarTable[i])
                    IRO_VarTable[i]->inductionState = 0;
            }
    });
    IRO_ForEachLoopMember(loop, [&](FNode *f) {
        if (!f->first)
            return;
        for (LinearNode *n = f->first; n; n = n->next) {
            IroVar *var = n->kind == LK_NOP ? nullptr : inductionUpdate(n);
            if (var && var->inductionState == 2) {
                auto *iv = static_cast<InductionVar *>(IroMalloc_ArenaAlloc(sizeof(InductionVar)));
                std::memset(static_cast<void *>(iv), 0, sizeof *iv);
                iv->var = var;
                iv->updateNode = f;
                iv->update = n;
                if (isIncDec(n)) {
                    int64_t step = 1;
                    if (IRO_IsPointerType(n->type))
                        step = int32_t(static_cast<PointerType *>(n->type)->target->size);
                    iv->step = CInt64_FromLongLong(step);
                    if (n->op == EPOSTDEC || n->op == EPREDEC)
                        iv->flags |= IV_DECREMENTS;
                } else if (n->op == EASS) {
                    takeStep(iv, n->b, n->b->b, ESUB);
                } else {
                    takeStep(iv, n, n->b, ESUBASS);
                }
                iv->next = loop->inductions;
                loop->inductions = iv;
                var->inductionState = 3;  // one record per variable
            }
            if (n == f->last)
                break;
        }
    });
    for (InductionVar *iv = loop->inductions; iv; iv = iv->next)
        iv->var->inductionState = 2;
    IroMalloc_Free(scratch);
}

void IRO_FindInductionInit(LoopRecord *loop, InductionVar *iv)
{
    iv->init = nullptr;
    iv->initNode = nullptr;
    BitVector *scratch = nullptr;
    BitVect_Alloc(&scratch, IRO_NumVars + 1u);
    LinearNode *found = nullptr;
    FNode *foundIn = nullptr;
    // The chain walked is remembered by itself: clearing a mark on every
    // node of the function for every loop grows with its square.
    std::unordered_set<const FNode *> chain;
    for (FNode *f = loop->preheader; f;) {
        chain.insert(f);
        for (LinearNode *n = f->first; n; n = n->next) {
            if (n->kind != LK_NOP && BitVect_TestBit(iv->var->index, nodeKills(n, scratch))) {
                found = n;
                foundIn = f;
            }
            if (n == f->last)
                break;
        }
        if (found || f == IRO_FirstNode || f->numPred != 1)
            break;
        FNode *pred = IRO_NodeTable[f->pred[0]];
        if (!pred || chain.count(pred) || IRO_IsLoopMember(loop, pred))
            break;
        f = pred;
    }
    if (found && found->kind == LK_DIADIC && found->op == EASS && BitVect_CountBits(nodeKills(found, scratch)) == 1) {
        iv->init = found;
        iv->initNode = foundIn;
    }
    IroMalloc_Free(scratch);
}

void IRO_SetLoopStepFlags(LoopRecord *loop)
{
    InductionVar *iv = loop->induction;
    if (!iv)
        return;
    LinearNode *u = iv->update;
    bool positive;
    int64_t c;
    const Type *t;
    if (isIncDec(u)) {
        bool inc = u->op == EPOSTINC || u->op == EPREINC;
        c = CInt64_GetLongLong(iv->step);
        t = u->type;
        if (c == 1)
            loop->flags |= inc ? LP_STEP_IS_ONE | LP_STEP_IS_POS : LP_STEP_IS_NEG_ONE | LP_STEP_IS_NEG;
        else if (c != 0 && (IRO_IsUnsigned(t) || IRO_IsPointerType(t) || c > 0))
            loop->flags |= inc ? LP_STEP_IS_POS : LP_STEP_IS_NEG;
        return;
    }
    if (u->kind == LK_DIADIC && (u->op == EADDASS || u->op == ESUBASS)) {
        positive = u->op == EADDASS;
        c = CInt64_GetLongLong(iv->step);
        t = u->type;
    } else if (u->kind == LK_DIADIC && u->op == EASS && u->b && (u->b->op == EADD || u->b->op == ESUB)) {
        if (!IRO_IsIntConstOperand(u->b->b))
            return;
        positive = u->b->op == EADD;
        uint64_t raw = IRO_IntConstValue(u->b->b);
        t = u->b->b->type;
        IRO_NormalizeConstForType(&raw, t);
        c = int64_t(raw);
    } else {
        CError_Internal("FrontEnd/Optimizer/IroLoop", __LINE__);
    }
    bool isUnsigned = IRO_IsUnsigned(t) || IRO_IsPointerType(t);
    if (c == 1)
        loop->flags |= positive ? LP_STEP_IS_ONE | LP_STEP_IS_POS : LP_STEP_IS_NEG_ONE | LP_STEP_IS_NEG;
    else if (c == -1)
        loop->flags |= positive ? LP_STEP_IS_NEG_ONE | LP_STEP_IS_NEG : LP_STEP_IS_ONE | LP_STEP_IS_POS;
    else if (c != 0 && (isUnsigned || c > 0))
        loop->flags |= positive ? LP_STEP_IS_POS : LP_STEP_IS_NEG;
    else if (c < 0)
        loop->flags |= positive ? LP_STEP_IS_NEG : LP_STEP_IS_POS;
}

namespace {

constexpr const char *kLoopModule = "FrontEnd/Optimizer/IroLoop";

FNode *node(uint16_t index) { return IRO_NodeTable[index]; }

bool isBranch(const LinearNode *n) { return n && (n->kind == LK_IF || n->kind == LK_IFNOT); }

// The flow node `n` ends a loop pass or leaves it through.
bool endsInExitTest(const LoopRecord *loop, const FNode *f)
{
    return f && isBranch(f->last) && f->nextNode && !IRO_IsLoopMember(loop, f->nextNode);
}

// The branch holds when the loop goes on: an IfNot becomes an If whose
// condition is negated. Negating an ordering of floating values is no
// comparison of the other order (NaNs), so those get a logical not.
void negateCondition(LinearNode *branch)
{
    LinearNode *c = branch->b;
    branch->kind = LK_IF;
    if (c->kind == LK_DIADIC && OpNegatedCompare[c->op] != kNoOperator && !IRO_IsFloatingType(c->a->type) &&
        !IRO_IsFloatingType(c->b->type)) {
        c->op = OpNegatedCompare[c->op];
        return;
    }
    LinearNode *neg = IRO_AllocLinearNode(LK_MONADIC);
    neg->op = ELOGNOT;
    neg->type = &stsignedint;
    neg->statement = c->statement;
    neg->a = c;
    IRO_InsertNodeAfter(c, neg);
    branch->b = neg;
}

// A load tested for truth becomes a comparison with 0.
void compareWithZero(LinearNode *branch)
{
    LinearNode *load = branch->b;
    if (load->kind != LK_MONADIC || load->op != EINDIRECT ||
        !(IRO_IsIntegralType(load->type) || IRO_IsPointerType(load->type)))
        return;
    LinearNode *zero = IRO_AllocLinearNode(LK_OPERAND);
    zero->type = load->type;
    zero->statement = load->statement;
    IRO_MakeIntConstNode(zero, 0);
    zero->flags = load->flags & ~(LN_BLOCK_START | LN_REFFED);
    IRO_InsertNodeAfter(load, zero);
    LinearNode *test = IRO_AllocLinearNode(LK_DIADIC);
    test->op = ENOTEQU;
    test->type = &stsignedint;
    test->statement = load->statement;
    test->flags = load->flags & ~LN_BLOCK_START;
    test->a = load;
    test->b = zero;
    IRO_InsertNodeAfter(zero, test);
    zero->flags |= LN_REFFED;
    load->flags |= LN_REFFED;
    branch->b = test;
}

// The variable an operand names: a direct load, or a conversion of one.
Object *namedVar(LinearNode *n)
{
    if (n && n->kind == LK_MONADIC && n->op == ETYPCON)
        n = n->a;
    // ++i < n reads the variable after its step, as a test after the
    // update does.
    if (n && n->kind == LK_MONADIC && (n->op == EPREINC || n->op == EPREDEC))
        n = n->a;
    return n ? IRO_GetDirectLoadVar(n) : nullptr;
}

InductionVar *inductionOf(LoopRecord *loop, Object *o)
{
    if (!o)
        return nullptr;
    for (InductionVar *iv = loop->inductions; iv; iv = iv->next)
        if (iv->var->object == o)
            return iv;
    return nullptr;
}

void collectTree(LinearNode *n, std::vector<LinearNode *> &into)
{
    if (!n)
        return;
    into.push_back(n);
    switch (n->kind) {
    case LK_MONADIC: collectTree(n->a, into); break;
    case LK_DIADIC:
        collectTree(n->a, into);
        collectTree(n->b, into);
        break;
    case LK_TRIADIC:
        collectTree(n->a, into);
        collectTree(n->b, into);
        collectTree(n->c, into);
        break;
    case LK_FUNCCALL:
        collectTree(n->callee, into);
        for (int k = 0; k < n->argCount; ++k)
            collectTree(n->args[k], into);
        break;
    default: break;
    }
}

bool contains(const std::vector<LinearNode *> &parts, const LinearNode *n)
{
    for (const LinearNode *p : parts)
        if (p == n)
            return true;
    return false;
}

bool isOrdering(uint8_t op) { return op == ELESS || op == ELESSEQU || op == EGREATER || op == EGREATEREQU; }

uint8_t mirrored(uint8_t op)
{
    switch (op) {
    case ELESS: return EGREATER;
    case EGREATER: return ELESS;
    case ELESSEQU: return EGREATEREQU;
    case EGREATEREQU: return ELESSEQU;
    default: return op;
    }
}

bool integerOrPointer(const LinearNode *n)
{
    return n && n->type && (IRO_IsIntegralType(n->type) || IRO_IsPointerType(n->type));
}

// ---- constant counts ----

using Wide = __int128;

struct Range {
    Wide min, max;
    bool isUnsigned;
    uint32_t bits;
};

Range rangeOf(const Type *t)
{
    Range r;
    r.bits = IRO_TypeBits(t);
    r.isUnsigned = IRO_IsUnsigned(t);
    if (r.isUnsigned) {
        r.min = 0;
        r.max = (Wide(1) << r.bits) - 1;
    } else {
        r.min = -(Wide(1) << (r.bits - 1));
        r.max = (Wide(1) << (r.bits - 1)) - 1;
    }
    return r;
}

// An integer constant's value in its own type.
bool constValue(LinearNode *n, Wide *v)
{
    if (!IRO_IsIntConstOperand(n) || !IRO_IsIntegralType(n->type))
        return false;
    uint64_t raw = IRO_IntConstValue(n);
    IRO_NormalizeConstForType(&raw, n->type);
    *v = IRO_IsUnsigned(n->type) ? Wide(raw) : Wide(int64_t(raw));
    return true;
}

Wide wrapTo(Wide v, const Range &r)
{
    Wide span = Wide(1) << r.bits;
    v %= span;
    if (v < 0)
        v += span;
    if (!r.isUnsigned && v > r.max)
        v -= span;
    return v;
}

// The operand shows the variable's value unchanged.
bool valuePreserving(LinearNode *operand, const Type *var)
{
    if (!(operand->kind == LK_MONADIC && operand->op == ETYPCON))
        return true;
    const Type *to = operand->type;
    if (!IRO_IsIntegralType(to) || !IRO_IsIntegralType(var))
        return false;
    uint32_t a = IRO_TypeBits(var), b = IRO_TypeBits(to);
    return b > a ? (IRO_IsUnsigned(var) || !IRO_IsUnsigned(to)) : b == a && IRO_IsUnsigned(var) == IRO_IsUnsigned(to);
}

// How many tests in a row pass, from the value `v` the first test sees,
// each later test seeing `s` more; false when the induction would wrap
// around its type before the test fails, or the loop would not end.
bool passingTests(uint8_t op, Wide v, Wide b, Wide s, const Range &var, Wide *n)
{
    auto holds = [&](Wide x) {
        switch (op) {
        case ELESS: return x < b;
        case ELESSEQU: return x <= b;
        case EGREATER: return x > b;
        case EGREATEREQU: return x >= b;
        case ENOTEQU: return x != b;
        default: return false;
        }
    };
    if (op == EEQU)
        return false;
    if (!holds(v)) {
        *n = 0;
        return true;
    }
    Wide step = s < 0 ? -s : s;
    switch (op) {
    case ELESS:
    case ELESSEQU:
        if (s < 0)
            return false;
        *n = op == ELESS ? (b - v + step - 1) / step : (b - v) / step + 1;
        return v + *n * step <= var.max;
    case EGREATER:
    case EGREATEREQU:
        if (s > 0)
            return false;
        *n = op == EGREATER ? (v - b + step - 1) / step : (v - b) / step + 1;
        return v - *n * step >= var.min;
    default: {  // ENOTEQU: the bound must be hit exactly
        if (b < var.min || b > var.max)
            return false;
        Wide d;
        if (var.isUnsigned)
            d = wrapTo(s > 0 ? b - v : v - b, var);
        else if ((s > 0 && b >= v) || (s < 0 && b <= v))
            d = s > 0 ? b - v : v - b;
        else
            return false;
        if (d % step != 0)
            return false;
        *n = d / step;
        return true;
    }
    }
}

// Where the update stands against the test in one pass: whether it runs
// before the test reads the variable, and whether it runs before or as
// part of the test at all.
struct UpdatePlace {
    bool beforeRead;
    bool atOrBeforeTest;
};

UpdatePlace updatePlace(LoopRecord *loop, bool bottomTested)
{
    InductionVar *iv = loop->induction;
    LinearNode *test = loop->testExpr;
    bool isTest = iv->update == test;
    bool postForm = isTest && (test->op == EPOSTINC || test->op == EPOSTDEC);
    bool inTestNode = false;
    if (!isTest && iv->updateNode == loop->testNode)
        for (LinearNode *n = loop->testNode->first; n && n != loop->testNode->last; n = n->next)
            if (n == iv->update)
                inTestNode = true;
    bool atOrBefore = bottomTested || isTest || inTestNode;
    return {atOrBefore && !postForm, atOrBefore};
}

bool topTested(LoopRecord *loop) { return loop->testNode == loop->header && loop->succNode != loop->testNode; }

// Whether the update runs once more than the body: it stands at or before
// the test of a top-tested loop, so it also runs on the pass that leaves.
bool updatesRun(LoopRecord *loop, InductionVar *iv)
{
    if (!topTested(loop))
        return false;
    if (iv->update == loop->testExpr)
        return true;
    if (iv->updateNode == loop->testNode)
        for (LinearNode *n = loop->testNode->first; n && n != loop->testNode->last; n = n->next)
            if (n == iv->update)
                return true;
    return false;
}

}  // namespace

void IRO_FindLoopTailsAndExits(LoopRecord *loop)
{
    // Tails and exits are members: the member set's window holds them.
    const SmallBitVector *m = loop->members;
    for (SmallBitVector **set : {&loop->exitNodes, &loop->tailNodes}) {
        if (!*set)
            SmallBitVector_New(set);
        SmallBitVector_InitClear(*set, m->firstWord * 32u, m->endWord * 32u - 1u);
    }
    loop->loopExitNum = 0;
    loop->numTails = 0;
    loop->loopExitSuccessor = nullptr;
    loop->tailNode = nullptr;
    IRO_ForEachLoopMember(loop, [loop](FNode *f) {
        for (uint16_t k = 0; k < f->numSucc; ++k) {
            FNode *s = node(f->succ[k]);
            if (s == loop->header) {
                SmallBitVector_SetBit(f->index, loop->tailNodes);
                ++loop->numTails;
                loop->tailNode = f;
            }
            if (!IRO_IsLoopMember(loop, s)) {
                ++loop->loopExitNum;
                loop->loopExitSuccessor = s;
                SmallBitVector_SetBit(f->index, loop->exitNodes);
            }
        }
    });
}

bool IRO_FindOutsidePredecessors(LoopRecord *loop)
{
    loop->fallInNode = loop->preheader = nullptr;
    bool outside = false, several = false;
    FNode *h = loop->header;
    for (uint16_t k = 0; k < h->numPred; ++k) {
        FNode *p = node(h->pred[k]);
        if (!p || IRO_IsLoopMember(loop, p))
            continue;
        loop->preheader = outside ? nullptr : p;
        several |= outside;
        outside = true;
        if (p->nextNode == h) {
            if (loop->fallInNode && loop->fallInNode != p)
                CError_Internal(kLoopModule, __LINE__);
            loop->fallInNode = p;
        }
    }
    if (several)
        loop->preheader = nullptr;
    return outside;
}

// The flags are set on the loop's members only; a node outside the loop
// keeps what an earlier analysis left, and no reader asks it.
void IRO_ComputeMustReach(LoopRecord *loop)
{
    std::vector<FNode *> members, exits;
    IRO_ForEachLoopMember(loop, [&](FNode *f) {
        f->mustReach = f->smartMustReach = 0;
        members.push_back(f);
        for (uint16_t k = 0; k < f->numSucc; ++k)
            if (!IRO_IsLoopMember(loop, node(f->succ[k]))) {
                exits.push_back(f);
                break;
            }
    });
    FNode *h = loop->header;
    for (FNode *n : members) {
        bool reaches = true;
        for (uint16_t k = 0; k < h->numPred && reaches; ++k) {
            FNode *p = node(h->pred[k]);
            if (IRO_IsLoopMember(loop, p) && !IRO_Dominates(n, p))
                reaches = false;
        }
        for (FNode *m : exits)
            if (!reaches || !IRO_Dominates(n, m)) {
                reaches = false;
                break;
            }
        n->mustReach = n->smartMustReach = reaches;
    }
}

LinearNode *IRO_GetLoopInductionOperand(LoopRecord *loop)
{
    LinearNode *t = loop->testExpr;
    if (t->kind == LK_DIADIC)
        return loop->flags & LP_INDUCTION_AT_LEFT ? t->a : t->b;
    if (t->kind == LK_MONADIC)
        return t->a;
    CError_Internal(kLoopModule, __LINE__);
}

LinearNode *IRO_GetLoopBound(LoopRecord *loop)
{
    LinearNode *t = loop->testExpr;
    if (t->kind == LK_DIADIC)
        return loop->flags & LP_INDUCTION_AT_LEFT ? t->b : t->a;
    if (t->kind != LK_MONADIC)
        CError_Internal(kLoopModule, __LINE__);
    // An increment test stops when the value it reads is 0: the variable
    // has then moved one step past it.
    int64_t size = 1;
    if (IRO_IsPointerType(t->type))
        size = int32_t(static_cast<PointerType *>(t->type)->target->size);
    int64_t value;
    switch (t->op) {
    case EPOSTINC: value = size; break;
    case EPOSTDEC: value = -size; break;
    case EPREINC:
    case EPREDEC: value = 0; break;
    default: return nullptr;
    }
    LinearNode *c = IRO_AllocLinearNode(LK_OPERAND);
    c->type = t->type;
    c->statement = t->statement;
    IRO_MakeIntConstNode(c, uint64_t(value));
    return c;
}

CInt64 IRO_GetSignedStep(const InductionVar *iv)
{
    int64_t s = CInt64_GetLongLong(iv->step);
    return CInt64_FromLongLong(iv->flags & IV_DECREMENTS ? int64_t(0 - uint64_t(s)) : s);
}

namespace {

// What a count needs to know of the loop beyond the constant case.
struct CountShape {
    LoopRecord *loop;
    InductionVar *iv;
    Type *varType;
    uint8_t op;
    bool bottom;
    bool firstStepped;  // the first test sees the start plus one step
    int64_t s;
};

bool symbolicCount(const CountShape &c, bool withCondition);
bool countUnderConditions(const CountShape &c, LinearNode *start, LinearNode *bound, Type *t);
LinearNode *asType(LinearList &list, LinearNode *x, Type *type);
bool symbolicFinalValue(LoopRecord *loop, InductionVar *iv, bool withCondition);

bool sameIntType(const Type *a, const Type *b);

// Without a start or a count, an unsigned induction stepped by one that
// leaves only when its test sees the bound ends on the bound, whatever it
// started from: through the wrap it meets every value of its type.
bool finalValueIsBound(LoopRecord *loop, InductionVar *iv)
{
    LinearNode *test = loop->testExpr;
    if (iv != loop->induction || !test || iv->stepExpr || CInt64_GetLongLong(iv->step) != 1 || !iv->update->type ||
        !IRO_IsIntegralType(iv->update->type))
        return false;
    Type *varType = IRO_OptimizerType(iv->update->type);
    if (test->kind == LK_DIADIC) {
        if (test->op != ENOTEQU)
            return false;
        LinearNode *operand = IRO_GetLoopInductionOperand(loop);
        if (namedVar(operand) != iv->var->object || IRO_FindSideEffect(operand) || !valuePreserving(operand, varType))
            return false;
    } else if (test != iv->update || !isIncDec(test)) {
        return false;
    }
    LinearNode *bound = IRO_GetLoopBound(loop);
    if (!bound || !bound->type || !IRO_IsIntegralType(bound->type) || !IRO_IsUnsigned(bound->type) ||
        IRO_FindSideEffect(bound))
        return false;
    Wide b;
    const Range var = rangeOf(varType);
    if (constValue(bound, &b)) {
        // An increment test's bound is the value one step past the stop,
        // in the variable's own width.
        if (test->kind == LK_MONADIC)
            b = wrapTo(b, var);
        if (b < var.min || b > var.max)
            return false;
        iv->finalValue = CInt64_FromLongLong(int64_t(b));
    } else {
        // The variable holds every value the test can stop on.
        if (!(bound->flags & LN_LOOP_INVARIANT) || !sameIntType(IRO_OptimizerType(bound->type), varType))
            return false;
        IRO_CopyExprTree(iv->finalValueCode, bound);
        IRO_SimplifyLinearList(iv->finalValueCode);
    }
    iv->hasFinalValue = 1;
    return true;
}

void markSmartMustReach(LoopRecord *loop)
{
    IRO_ForEachLoopMember(loop, [](FNode *f) {
        if (f->mustReach1)
            f->smartMustReach = 1;
    });
}

// Records a constant count of passes; false when it does not fit.
bool setConstantCount(LoopRecord *loop, Wide count)
{
    if (count > Wide(INT64_MAX))
        return false;
    loop->iterCount = CInt64_FromLongLong(int64_t(count));
    loop->hasIterCount = 1;
    if (count >= 1)
        markSmartMustReach(loop);
    return true;
}

// A pointer stepping through one object, from a start to a bound the same
// address a constant number of bytes apart (p = a; p < a + 10): pointers
// into one object keep their order, so the distance alone gives the count.
// Any other start and invariant bound give count code when asked for.
bool pointerCount(LoopRecord *loop, InductionVar *iv, bool withCondition)
{
    LinearNode *test = loop->testExpr;
    if (test->kind != LK_DIADIC)
        return false;
    LinearNode *operand = IRO_GetLoopInductionOperand(loop);
    LinearNode *start = iv->init->b, *bound = IRO_GetLoopBound(loop);
    if (namedVar(operand) != iv->var->object || !operand->type || !IRO_IsPointerType(operand->type) || !bound ||
        !bound->type || !IRO_IsPointerType(bound->type) || IRO_FindSideEffect(bound) || !start->type ||
        !IRO_IsPointerType(start->type))
        return false;
    if (!IRO_IsIntConstOperand(bound) && !(bound->flags & LN_LOOP_INVARIANT))
        return false;
    const Wide s = Wide(CInt64_GetLongLong(IRO_GetSignedStep(iv)));
    const bool bottom = !topTested(loop);
    if (s == 0 || IRO_StartValueKilled(loop, start))
        return false;
    const bool firstStepped = updatePlace(loop, bottom).beforeRead;
    CInt64 difference;
    if (!IRO_ConstDifference(start, bound, 0, &difference)) {
        // Any other start and bound: the addresses compare as unsigned
        // numbers, so the count is worked out on them as unsigned long.
        if (!withCondition)
            return false;
        Type *t = &stunsignedlong;
        LinearNode *from = asType(loop->iterCountCode, start, t), *to = asType(loop->iterCountCode, bound, t);
        CountShape shape{loop, iv, t, test->op, bottom, firstStepped, int64_t(s)};
        if (!countUnderConditions(shape, from, to, t)) {
            loop->iterCountCode = LinearList{};
            loop->iterCountCond = LinearList{};
            return false;
        }
        loop->hasIterCount = 1;
        return true;
    }
    Wide k = Wide(CInt64_GetLongLong(difference)) - (firstStepped ? s : 0);
    Range relative{-(Wide(1) << 100), Wide(1) << 100, false, 101};
    Wide n;
    if (!passingTests(test->op, 0, k, s, relative, &n))
        return false;
    return setConstantCount(loop, bottom ? n + 1 : n);
}

}  // namespace

bool IRO_ComputeIterationCount(LoopRecord *loop, bool withCondition)
{
    loop->hasIterCount = 0;
    loop->iterCount = CInt64{0xFFFFFFFFu, -1};
    loop->iterCountCode = LinearList{};
    loop->iterCountCond = LinearList{};
    IRO_FindSuccNode(loop);
    InductionVar *iv = loop->induction;
    LinearNode *test = loop->testExpr;
    if ((loop->flags & LP_FORM_UNRECOGNIZABLE) || !iv || !iv->updateNode->mustReach1 || !test || iv->stepExpr)
        return false;
    if (!iv->init || !iv->init->b || !iv->update->type || IRO_FindSideEffect(iv->init->b))
        return false;
    if (IRO_IsPointerType(iv->update->type))
        return pointerCount(loop, iv, withCondition);
    if (!IRO_IsIntegralType(iv->update->type))
        return false;
    Type *varType = iv->update->type;
    Range var = rangeOf(varType);
    Wide s = Wide(CInt64_GetLongLong(IRO_GetSignedStep(iv)));
    if (s == 0)
        return false;
    uint8_t op;
    bool constBound = true;
    Wide bound = 0;
    if (test->kind == LK_DIADIC) {
        LinearNode *operand = IRO_GetLoopInductionOperand(loop);
        if (namedVar(operand) != iv->var->object || !valuePreserving(operand, varType))
            return false;
        constBound = constValue(IRO_GetLoopBound(loop), &bound);
        op = test->op;
    } else if (test == iv->update) {
        op = ENOTEQU;  // the value read is tested against 0
    } else {
        return false;
    }
    bool bottom = !topTested(loop);
    UpdatePlace place = updatePlace(loop, bottom);
    Wide start;
    if (!constBound || !constValue(iv->init->b, &start)) {
        CountShape shape{loop, iv, varType, op, bottom, place.beforeRead, int64_t(s)};
        if (!symbolicCount(shape, withCondition))
            return false;
        loop->hasIterCount = 1;
        if (!loop->iterCountCode.last && !loop->iterCountCond.last && CInt64_GetLongLong(loop->iterCount) >= 1)
            markSmartMustReach(loop);
        return true;
    }
    start = wrapTo(start, var);
    Wide first = place.beforeRead ? wrapTo(start + s, var) : start;
    Wide n;
    if (!passingTests(op, first, bound, s, var, &n))
        return false;
    return setConstantCount(loop, bottom ? n + 1 : n);
}

bool IRO_ComputeInductionFinalValue(LoopRecord *loop, InductionVar *iv, bool withCondition)
{
    iv->hasFinalValue = 0;
    iv->finalValue = CInt64_FromLongLong(0);
    iv->finalValueCode = LinearList{};
    iv->finalValueCond = LinearList{};
    if (!iv->updateNode->mustReach1 || !loop->testNode)
        return false;
    if (!loop->hasIterCount || !iv->init || !iv->init->b)
        return finalValueIsBound(loop, iv);
    if (iv->stepExpr || !iv->update->type ||
        !(IRO_IsIntegralType(iv->update->type) || IRO_IsPointerType(iv->update->type)))
        return false;
    Wide start;
    if (IRO_IsPointerType(iv->update->type) || !constValue(iv->init->b, &start) || loop->iterCountCode.last)
        return symbolicFinalValue(loop, iv, withCondition);
    Range var = rangeOf(iv->update->type);
    Wide count = Wide(CInt64_GetLongLong(loop->iterCount));
    Wide updates = updatesRun(loop, iv) ? count + 1 : count;
    Wide value = wrapTo(wrapTo(start, var) + updates * Wide(CInt64_GetLongLong(IRO_GetSignedStep(iv))), var);
    iv->finalValue = CInt64_FromLongLong(int64_t(value));
    iv->hasFinalValue = 1;
    return true;
}

void IRO_FindSuccNode(LoopRecord *loop)
{
    loop->succNode = nullptr;
    FNode *t = loop->testNode;
    if (!t)
        return;
    int inside = 0;
    FNode *found = nullptr;
    for (uint16_t k = 0; k < t->numSucc; ++k)
        if (IRO_IsLoopMember(loop, node(t->succ[k]))) {
            ++inside;
            found = node(t->succ[k]);
        }
    if (inside == 1)
        loop->succNode = found;
}

void IRO_AnalyzeLoop(LoopRecord *loop)
{
    loop->flags = 0;
    loop->induction = nullptr;
    loop->bodySize = 0;
    loop->testExpr = nullptr;
    IRO_MarkLoopInvariants(loop);
    IRO_FindInductionVars(loop);
    IRO_FindLoopTailsAndExits(loop);
    IRO_FindOutsidePredecessors(loop);
    IRO_ComputeMustReach(loop);
    std::vector<FNode *> members, ends;
    // Only the tails and the exits other than the header decide, so each
    // member is checked against those alone.
    IRO_ForEachLoopMember(loop, [&](FNode *f) {
        members.push_back(f);
        if (IRO_IsLoopTail(loop, f) || (f != loop->header && IRO_IsLoopExit(loop, f)))
            ends.push_back(f);
    });
    for (FNode *f : members) {
        bool reaches = true;
        for (FNode *m : ends)
            if (!IRO_Dominates(f, m)) {
                reaches = false;
                break;
            }
        f->mustReach1 = reaches;
    }

    // The exit test: at the header, else at the only tail.
    FNode *testNode = loop->header;
    if (!endsInExitTest(loop, loop->header)) {
        if (loop->numTails == 1 && endsInExitTest(loop, loop->tailNode))
            testNode = loop->tailNode;
        else
            loop->flags |= LP_FORM_UNRECOGNIZABLE;
    }
    loop->testNode = testNode;
    LinearNode *branch = testNode->last;
    if (branch && branch->kind == LK_IFNOT && !(loop->flags & LP_FORM_UNRECOGNIZABLE))
        negateCondition(branch);
    if (branch && branch->kind == LK_IF && !(loop->flags & LP_FORM_UNRECOGNIZABLE)) {
        compareWithZero(branch);
        loop->testExpr = branch->b;
    }
    IRO_FindSuccNode(loop);

    LinearNode *t = loop->testExpr;
    if (!t) {
        loop->flags |= LP_IF_EXPR_NONCANONICAL;
    } else if (t->kind == LK_DIADIC && IRO_IsIntegralType(t->type)) {
        InductionVar *left = inductionOf(loop, namedVar(t->a)), *right = inductionOf(loop, namedVar(t->b));
        if (left) {
            loop->induction = left;
            loop->flags |= LP_INDUCTION_AT_LEFT;
        }
        if (right) {
            loop->induction = right;
            loop->flags &= ~LP_INDUCTION_AT_LEFT;
        }
        if (!loop->induction) {
            loop->flags |= LP_INDUCTION_NOT_FOUND;
        } else {
            if (!(loop->flags & LP_INDUCTION_AT_LEFT) && OpNegatedCompare[t->op] != kNoOperator) {
                std::swap(t->a, t->b);
                if (!OpCommutative[t->op])
                    t->op = mirrored(t->op);
                loop->flags |= LP_INDUCTION_AT_LEFT;
            }
            IRO_FindInductionInit(loop, loop->induction);
            IRO_SetLoopStepFlags(loop);
            IRO_ComputeIterationCount(loop, false);
            // i != n stepping toward n is i < n (i > n downward) when that
            // gives the same count.
            if (loop->hasIterCount && (loop->flags & (LP_STEP_IS_POS | LP_STEP_IS_NEG)) && t->op == ENOTEQU) {
                CInt64 saved = loop->iterCount;
                t->op = loop->flags & LP_STEP_IS_POS ? ELESS : EGREATER;
                IRO_ComputeIterationCount(loop, false);
                if (!loop->hasIterCount || loop->iterCount.lo != saved.lo || loop->iterCount.hi != saved.hi) {
                    t->op = ENOTEQU;
                    loop->iterCount = saved;
                    loop->hasIterCount = 1;
                }
            }
            if (!(isOrdering(t->op) && integerOrPointer(t->a) && integerOrPointer(t->b)))
                loop->flags |= LP_IF_EXPR_NONCANONICAL;
            int64_t step = CInt64_GetLongLong(loop->induction->step);
            if (step == 0 || (!IRO_IsUnsigned(loop->induction->update->type) && step < 0))
                loop->flags |= LP_HAS_NONCANONICAL_STEP;
        }
    } else if (t->kind == LK_MONADIC && IRO_IsIntegralType(t->type)) {
        InductionVar *iv = isIncDec(t) ? inductionOf(loop, IRO_GetDirectLoadVar(t->a)) : nullptr;
        if (iv) {
            loop->flags |= LP_WHILE_LOOP;
            loop->induction = iv;
            IRO_FindInductionInit(loop, iv);
            IRO_SetLoopStepFlags(loop);
            IRO_ComputeIterationCount(loop, false);
        } else {
            loop->flags |= LP_INDUCTION_NOT_FOUND;
        }
    } else {
        loop->flags |= LP_IF_EXPR_NONCANONICAL;
    }
    if (loop->inductions && loop->inductions->next)
        loop->flags |= LP_HAS_MULTIPLE_INDUCTIONS;

    std::vector<LinearNode *> updateParts, testParts;
    for (InductionVar *iv = loop->inductions; iv; iv = iv->next)
        collectTree(iv->update, updateParts);
    if (branch && (branch->kind == LK_IF || branch->kind == LK_IFNOT) && !(loop->flags & LP_FORM_UNRECOGNIZABLE)) {
        testParts.push_back(branch);
        collectTree(branch->b, testParts);
    }
    InductionVar *primary = loop->induction;
    if (primary && t) {
        loop->flags |= LP_HEADER_FOLLOWS_UPDATE;
        LinearNode *from = loop->flags & LP_WHILE_LOOP ? testNode->first : primary->update->next;
        for (LinearNode *n = from; n && n != t; n = n->next)
            if (!contains(updateParts, n) && !contains(testParts, n) && n->kind != LK_NOP && n->kind != LK_LABEL) {
                loop->flags &= ~LP_HEADER_FOLLOWS_UPDATE;
                break;
            }
    }
    bool calls = false, control = false;
    IRO_ForEachLoopMember(loop, [&](FNode *f) {
        for (LinearNode *n = f->first; n; n = n->next) {
            bool testPart = contains(testParts, n), updatePart = contains(updateParts, n);
            if (n->kind == LK_FUNCCALL)
                calls = true;
            if (!testPart && (n->kind == LK_GOTO || n->kind == LK_GOTOEXPR || n->kind == LK_IF || n->kind == LK_IFNOT ||
                              n->kind == LK_SWITCH || n->kind == LK_RETURN))
                control = true;
            if (!testPart && !(n->flags & LN_REFFED) && n->kind != LK_NOP && n->kind != LK_LABEL &&
                !IRO_IsAssignmentNode(n))
                loop->flags |= LP_HAS_NONASSIGN;
            if (n->kind == LK_ASM)
                loop->flags |= LP_HAS_ASM;
            if (primary && !updatePart && !testPart && n->kind == LK_OPERAND && n->op == EOBJREF &&
                (n->flags & LN_IND) && n->enode && n->enode->object == primary->var->object &&
                !((n->flags & LN_ASSIGNED) && !(n->flags & LN_USED)))
                loop->flags |= LP_IND_USED_IN_LOOP;
            if (!updatePart && n->kind == LK_DIADIC && (n->op == ESHR || n->op == EAND) &&
                IRO_IsIntConstOperand(n->b)) {
                if (Object *o = IRO_GetDirectLoadVar(n->a))
                    for (InductionVar *iv = loop->inductions; iv; iv = iv->next)
                        if (iv->var->object == o)
                            iv->flags |= n->op == ESHR ? IV_HAS_DIV : IV_HAS_MOD;
            }
            if (n->kind != LK_NOP && n->kind != LK_LABEL)
                ++loop->bodySize;
            if (n == f->last)
                break;
        }
        if (calls)
            loop->flags |= LP_HAS_CALLS;
        if (control)
            loop->flags |= LP_HAS_CNTRLFLOW;
        if (f != testNode)
            for (uint16_t k = 0; k < f->numSucc; ++k)
                if (!IRO_IsLoopMember(loop, node(f->succ[k])))
                    loop->flags |= LP_HAS_MULTIPLE_EXITS;
    });
}

// ---- count arithmetic and counts from starts and bounds that are not constants ----

namespace {

// A new node of the count code, with a fresh index.
LinearNode *newNode(uint8_t kind, uint8_t op, Type *type, const LinearNode *like)
{
    LinearNode *n = IRO_NewLinearNodeLike(kind, op, type, 0, like);
    n->index = IRO_NumLinear++;
    return n;
}

LinearNode *intConst(uint64_t value, Type *type, const LinearNode *like)
{
    LinearNode *c = newNode(LK_OPERAND, EINTCONST, type, like);
    IRO_NormalizeConstForType(&value, type);
    IRO_MakeIntConstNode(c, value);
    return c;
}

bool sameIntType(const Type *a, const Type *b)
{
    return IRO_TypeBits(a) == IRO_TypeBits(b) && IRO_IsUnsigned(a) == IRO_IsUnsigned(b);
}

// The operand in the computation type: a copy in the list, converted when
// the types differ; a constant becomes a new constant of that type.
LinearNode *asType(LinearList &list, LinearNode *x, Type *type)
{
    if (IRO_IsIntConstOperand(x)) {
        uint64_t v = IRO_IntConstValue(x);
        IRO_NormalizeConstForType(&v, x->type);
        return IRO_ListAppend(list, intConst(v, type, x));
    }
    // Count code is built from the loop's own expressions, copied, and
    // from nodes already built into the list, used as they are.
    bool built = false;
    for (LinearNode *n = list.first; n && !built; n = n->next)
        built = n == x;
    LinearNode *copy = built ? x : IRO_CopyExprTree(list, x);
    if (x->type == type || (IRO_TypesMatch(x->type, type) && sameIntType(x->type, type)))
        return copy;
    if (IRO_TypeBits(type) == 0)
        CError_Internal(kLoopModule, __LINE__);
    LinearNode *conv = newNode(LK_MONADIC, ETYPCON, type, x);
    conv->a = copy;
    return IRO_ListAppend(list, conv);
}

// A constant's value read in `type` (sign-extended for a signed one).
uint64_t valueIn(LinearNode *c, const Type *type)
{
    uint64_t v = IRO_IntConstValue(c);
    IRO_NormalizeConstForType(&v, c->type);
    IRO_NormalizeConstForType(&v, type);
    return v;
}

bool foldCompare(uint64_t a, uint8_t op, uint64_t b, bool isUnsigned)
{
    auto sa = int64_t(a), sb = int64_t(b);
    switch (op) {
    case ELESS: return isUnsigned ? a < b : sa < sb;
    case EGREATER: return isUnsigned ? a > b : sa > sb;
    case ELESSEQU: return isUnsigned ? a <= b : sa <= sb;
    case EGREATEREQU: return isUnsigned ? a >= b : sa >= sb;
    case EEQU: return a == b;
    case ENOTEQU: return a != b;
    default: CError_Internal(kLoopModule, __LINE__);
    }
}

// The terms of a sum: the constants added up, the others in order.
void splitSum(LinearNode *x, std::vector<LinearNode *> &others, int64_t *constant)
{
    std::vector<LinearNode *> terms;
    if (x->kind == LK_DIADIC && x->op == EADD)
        IRO_DecomposeAddress(x, terms);
    else
        terms.push_back(x);
    *constant = 0;
    for (LinearNode *t : terms) {
        if (IRO_IsIntConstOperand(t)) {
            uint64_t v = IRO_IntConstValue(t);
            IRO_NormalizeConstForType(&v, t->type);
            *constant = int64_t(uint64_t(*constant) + v);
        } else {
            others.push_back(t);
        }
    }
}

// A conversion that keeps every value of its operand.
LinearNode *throughConversions(LinearNode *x)
{
    while (x->kind == LK_MONADIC && x->op == ETYPCON && x->a && x->a->type && x->type && IRO_IsIntegralType(x->type) &&
           IRO_IsIntegralType(x->a->type) && valuePreserving(x, x->a->type))
        x = x->a;
    return x;
}

bool killedOnTheWay(LoopRecord *loop, InductionVar *iv, LinearNode *expr)
{
    if (!iv || !iv->init || !iv->initNode)
        return true;
    IRO_CollectDepends(expr, true, false, true);
    BitVector *depends = IRO_Depends;
    if (IRO_HasSideEffects)
        return true;
    BitVector *scratch = nullptr;
    BitVect_Alloc(&scratch, IRO_NumVars + 1u);
    bool killed = false;
    auto check = [&](LinearNode *n) {
        if (n->kind != LK_NOP && shareBit(nodeKills(n, scratch), depends))
            killed = true;
    };
    for (LinearNode *n = iv->init->next; n && !killed; n = n->next) {
        check(n);
        if (n == iv->initNode->last)
            break;
    }
    for (FNode *f = iv->initNode; !killed && f->numSucc == 1;) {
        f = node(f->succ[0]);
        if (!f || IRO_IsLoopMember(loop, f) || f == iv->initNode)
            break;
        for (LinearNode *n = f->first; n && !killed; n = n->next) {
            check(n);
            if (n == f->last)
                break;
        }
    }
    IroMalloc_Free(scratch);
    return killed;
}

struct CountCode {
    LinearList &code;
    LinearList *cond;
    bool failed = false;
    LinearNode *arith(LinearNode *a, uint8_t op, LinearNode *b)
    {
        if (failed || !a || !b)
            return failed = true, nullptr;
        LinearNode *r = IRO_MakeCountArith(code, a, op, b);
        failed |= !r;
        return r;
    }
    void require(LinearNode *a, uint8_t op, LinearNode *b)
    {
        if (!failed && !IRO_AddCountCondition(a, op, b, cond))
            failed = true;
    }
    void holds(bool condition) { failed |= !condition; }
};

bool symbolicCount(const CountShape &c, bool withCondition)
{
    LoopRecord *loop = c.loop;
    InductionVar *iv = c.iv;
    LinearNode *start = iv->init->b;
    // The test must compare in the variable's own type, at least as wide
    // as int: a narrower one is compared after promotion and may wrap
    // around before it reaches a bound it cannot hold. An increment or
    // decrement test (the update itself) compares the value it reads
    // with 0.
    Type *t = IRO_OptimizerType(c.varType);
    const bool monadic = loop->testExpr->kind == LK_MONADIC;
    if (IRO_TypeBits(t) < 32 || (monadic && !sameIntType(loop->testExpr->type, t)))
        return false;
    LinearNode *bound = monadic ? intConst(0, t, loop->testExpr) : IRO_GetLoopBound(loop);
    if (!bound || !bound->type || !IRO_IsIntegralType(bound->type) || IRO_FindSideEffect(bound) || !start->type ||
        !IRO_IsIntegralType(start->type))
        return false;
    if (!IRO_IsIntConstOperand(bound) && !(bound->flags & LN_LOOP_INVARIANT))
        return false;
    if (!sameIntType(bound->type, t) || (!monadic && !sameIntType(IRO_GetLoopInductionOperand(loop)->type, t)))
        return false;
    if (IRO_StartValueKilled(loop, start))
        return false;
    const bool isUnsigned = IRO_IsUnsigned(t);
    const Range var = rangeOf(t);

    // A start and bound a constant apart: the count is that constant's.
    // An unsigned bound n + k may wrap below n; only != meets it exactly
    // whichever way it lies.
    CInt64 difference;
    if (!(isUnsigned && c.op != ENOTEQU) && IRO_ConstDifference(start, bound, 0, &difference)) {
        Wide k = Wide(CInt64_GetLongLong(difference)) - (c.firstStepped ? c.s : 0);
        // Signed sums that wrap are undefined, so the relative positions
        // hold in any range wide enough for the distance.
        Range relative = var;
        if (isUnsigned) {
            k = wrapTo(k, var);
        } else {
            relative.min = -(Wide(1) << 100);
            relative.max = Wide(1) << 100;
        }
        Wide n;
        if (!passingTests(c.op, 0, k, c.s, relative, &n))
            return false;
        Wide count = c.bottom ? n + 1 : n;
        if (count > Wide(INT64_MAX))
            return false;
        loop->iterCount = CInt64_FromLongLong(int64_t(count));
        return true;
    }
    return withCondition && countUnderConditions(c, start, bound, t);
}

// The count as code, valid under the conditions it adds: the loop moves
// toward its bound, the value that fails the test still fits `t`, and an
// != test's bound lies a whole number of steps away. Distances are taken
// in t's unsigned partner.
bool countUnderConditions(const CountShape &c, LinearNode *start, LinearNode *bound, Type *t)
{
    LoopRecord *loop = c.loop;
    const bool up = c.s > 0;
    // An != test stops only on the bound itself: the distance must be a
    // whole number of steps, and the value past the bound is never formed.
    const bool exact = c.op == ENOTEQU;
    if (!exact && !(up ? (c.op == ELESS || c.op == ELESSEQU) : (c.op == EGREATER || c.op == EGREATEREQU)))
        return false;
    const bool inclusive = c.op == ELESSEQU || c.op == EGREATEREQU;
    const uint64_t S = uint64_t(up ? c.s : -c.s);
    const CInt64 step = CInt64_FromLongLong(c.s);
    const uint8_t within = up ? ELESSEQU : EGREATEREQU;
    LinearNode *like = loop->testExpr;
    CountCode cc{loop->iterCountCode, &loop->iterCountCond};
    LinearNode *first = asType(loop->iterCountCode, start, t);
    if (c.firstStepped) {
        cc.holds(IRO_AddNoOverflowCondition(first, step, cc.cond));
        first = cc.arith(first, EADD, intConst(uint64_t(c.s), t, like));
    }
    // The loop runs to its bound, and the value that fails the test still
    // fits the variable's type.
    if (!cc.failed)
        cc.holds(IRO_AddDirectionCondition(loop->testExpr, step, bound, first, cc.cond));
    if (!exact) {
        cc.require(first, within, bound);
        cc.holds(IRO_AddNoOverflowCondition(bound, step, cc.cond));
    }
    Type *u = IRO_UnsignedPartner(t);
    LinearNode *distance = nullptr;
    if (!cc.failed) {
        LinearNode *from = asType(loop->iterCountCode, first, u), *to = asType(loop->iterCountCode, bound, u);
        distance = up ? cc.arith(to, ESUB, from) : cc.arith(from, ESUB, to);
    }
    const uint64_t extra = exact ? 0 : inclusive ? S : S - 1;
    if (extra)
        distance = cc.arith(distance, EADD, intConst(extra, u, like));
    if (exact && S != 1 && !cc.failed) {
        LinearList scratch{};
        LinearNode *rest = IRO_MakeCountArith(scratch, distance, EMODULO, intConst(S, u, like));
        if (rest)
            cc.require(rest, EEQU, intConst(0, u, like));
        else
            cc.failed = true;
    }
    LinearNode *count = S == 1 ? distance : cc.arith(distance, EDIV, intConst(S, u, like));
    if (c.bottom)
        count = cc.arith(count, EADD, intConst(1, u, like));
    if (cc.failed || !count) {
        loop->iterCountCode = LinearList{};
        loop->iterCountCond = LinearList{};
        return false;
    }
    if (IRO_IsIntConstOperand(count)) {
        loop->iterCount = CInt64_FromLongLong(int64_t(valueIn(count, u)));
        loop->iterCountCode = LinearList{};
    } else if (loop->iterCountCode.last != count) {
        CError_Internal(kLoopModule, __LINE__);
    }
    IRO_SimplifyLinearList(loop->iterCountCode);
    IRO_SimplifyLinearList(loop->iterCountCond);
    return true;
}

bool symbolicFinalValue(LoopRecord *loop, InductionVar *iv, bool withCondition)
{
    LinearNode *start = iv->init->b;
    const bool pointer = IRO_IsPointerType(iv->update->type);
    if (!start->type || !(pointer ? IRO_IsPointerType(start->type) : IRO_IsIntegralType(start->type)) ||
        IRO_FindSideEffect(start))
        return false;
    // A count valid only under its condition gives a final value only to
    // a caller that takes the condition along.
    if (loop->iterCountCond.last && !withCondition)
        return false;
    Type *t = IRO_OptimizerType(iv->update->type);
    if (IRO_TypeBits(t) < 32)
        return false;
    // The start is read again where the value is used, after the loop:
    // nothing it reads may change on the way into the loop or in it.
    if (!IRO_IsIntConstOperand(start)) {
        if (killedOnTheWay(loop, iv, start) || !loop->killedVars)
            return false;
        IRO_CollectDepends(start, true, false, true);
        if (IRO_HasSideEffects || shareBit(IRO_Depends, loop->killedVars))
            return false;
    }
    // A pointer moves by a number of bytes, counted as an unsigned long.
    Type *u = pointer ? &stunsignedlong : IRO_UnsignedPartner(t);
    LinearList &code = iv->finalValueCode;
    LinearNode *like = iv->update;
    CountCode cc{code, nullptr};
    LinearNode *count = loop->iterCountCode.last ? asType(code, loop->iterCountCode.last, u)
                                                 : intConst(uint64_t(CInt64_GetLongLong(loop->iterCount)), u, like);
    if (updatesRun(loop, iv))
        count = cc.arith(count, EADD, intConst(1, u, like));
    // In the unsigned partner the product and sum wrap as the variable does.
    LinearNode *moved = cc.arith(count, EMUL, intConst(uint64_t(CInt64_GetLongLong(IRO_GetSignedStep(iv))), u, like));
    LinearNode *value = cc.arith(asType(code, start, pointer ? t : u), EADD, moved);
    if (cc.failed || !value) {
        code = LinearList{};
        return false;
    }
    if (IRO_IsIntConstOperand(value) && !pointer) {
        uint64_t v = valueIn(value, u);
        IRO_NormalizeConstForType(&v, t);
        code = LinearList{};
        iv->finalValue = CInt64_FromLongLong(int64_t(v));
    } else {
        asType(code, value, t);
        if (withCondition && loop->iterCountCond.last)
            IRO_CopyExprTree(iv->finalValueCond, loop->iterCountCond.last);
        IRO_SimplifyLinearList(code);
        IRO_SimplifyLinearList(iv->finalValueCond);
    }
    iv->hasFinalValue = 1;
    return true;
}

}  // namespace

LinearNode *IRO_MakeCountArith(LinearList &list, LinearNode *a, uint8_t op, LinearNode *b)
{
    auto numeric = [](const LinearNode *x) {
        return x && x->type && (IRO_IsIntegralType(x->type) || IRO_IsPointerType(x->type));
    };
    if (!numeric(a) || !numeric(b))
        return nullptr;
    const bool pa = IRO_IsPointerType(a->type), pb = IRO_IsPointerType(b->type);
    // An address moved by a number stays an address, in the usual form of
    // a sum of the pointer and an integer; two addresses differ by a
    // ptrdiff_t number; elsewhere an address counts as an unsigned long.
    Type *t, *ta, *tb;
    if ((pa || pb) && (op == EADD || op == ESUB) && !(pa && pb && op == EADD) && !(pb && !pa && op == ESUB)) {
        t = pa && pb ? &stsignedlong : IRO_OptimizerType(pa ? a->type : b->type);
        ta = pa && pb ? t : pa ? t : &stsignedlong;
        tb = pa && pb ? t : pb ? t : &stsignedlong;
    } else {
        ta = pa ? &stunsignedlong : IRO_OptimizerType(a->type);
        tb = pb ? &stunsignedlong : IRO_OptimizerType(b->type);
        t = IRO_TypeBits(tb) > IRO_TypeBits(ta) ? tb : ta;
        if (!IRO_IsUnsigned(t) && (IRO_IsUnsigned(ta) || IRO_IsUnsigned(tb)))
            t = IRO_UnsignedPartner(t);
        ta = tb = t;
    }
    bool isUnsigned = IRO_IsUnsigned(t);
    if (IRO_IsIntConstOperand(a) && IRO_IsIntConstOperand(b)) {
        uint64_t x = valueIn(a, ta), y = valueIn(b, tb), r;
        auto sx = int64_t(x), sy = int64_t(y);
        switch (op) {
        case EMUL: r = x * y; break;
        case EADD: r = x + y; break;
        case ESUB: r = x - y; break;
        case EDIV:
        case EMODULO:
            if (y == 0 || (!isUnsigned && sy == -1 && sx == INT64_MIN))
                return nullptr;
            if (op == EDIV)
                r = isUnsigned ? x / y : uint64_t(sx / sy);
            else
                r = isUnsigned ? x % y : uint64_t(sx % sy);
            break;
        default: CError_Internal(kLoopModule, __LINE__);
        }
        return intConst(r, t, a);
    }
    if (op != EMUL && op != EDIV && op != EMODULO && op != EADD && op != ESUB)
        CError_Internal(kLoopModule, __LINE__);
    LinearNode *x = asType(list, a, ta);
    LinearNode *y = asType(list, b, tb);
    LinearNode *n = newNode(LK_DIADIC, op, t, a);
    n->a = x;
    n->b = y;
    return IRO_ListAppend(list, n);
}

bool IRO_AddCountCondition(LinearNode *a, uint8_t op, LinearNode *b, LinearList *cond)
{
    if (IRO_IsIntConstOperand(a) && IRO_IsIntConstOperand(b))
        return foldCompare(valueIn(a, a->type), op, valueIn(b, a->type), IRO_IsUnsigned(a->type));
    if (!cond)
        return false;
    LinearNode *previous = cond->last;
    LinearNode *x = IRO_CopyExprTree(*cond, a);
    LinearNode *y = IRO_CopyExprTree(*cond, b);
    LinearNode *test = newNode(LK_DIADIC, op, IRO_LogicalResultType(), a);
    test->a = x;
    test->b = y;
    IRO_ListAppend(*cond, test);
    if (previous) {
        LinearNode *both = newNode(LK_DIADIC, ELAND, IRO_OptimizerType(previous->type), a);
        both->a = previous;
        both->b = test;
        IRO_ListAppend(*cond, both);
    }
    return true;
}

bool IRO_AddNoOverflowCondition(LinearNode *x, CInt64 s, LinearList *cond)
{
    if (!x || !x->type || !IRO_IsIntegralType(x->type))
        return false;
    Type *t = IRO_OptimizerType(x->type);
    const Range r = rangeOf(t);
    const Wide step = Wide(CInt64_GetLongLong(s));
    // x + s stays in x's type exactly when x lies this far from the end
    // the step moves toward; a step wider than the type fits nowhere.
    const Wide limit = step < 0 ? r.min - step : r.max - step;
    if (limit < r.min || limit > r.max)
        return false;
    LinearNode *bound = intConst(uint64_t(limit), t, x);
    return IRO_AddCountCondition(x, step < 0 ? EGREATEREQU : ELESSEQU, bound, cond);
}

bool IRO_AddDirectionCondition(LinearNode *test, CInt64 s, LinearNode *bound, LinearNode *start, LinearList *cond)
{
    if (!test)
        return false;
    const bool up = CInt64_GetLongLong(s) >= 0;
    if (test->kind == LK_MONADIC) {
        switch (test->op) {
        case EPOSTINC:
        case EPREINC: return IRO_AddCountCondition(bound, EGREATEREQU, start, cond);
        case EPOSTDEC:
        case EPREDEC: return IRO_AddCountCondition(bound, ELESSEQU, start, cond);
        default: return false;
        }
    }
    if (test->kind != LK_DIADIC)
        return false;
    switch (test->op) {
    case ELESS:
    case ELESSEQU: return up;
    case EGREATER:
    case EGREATEREQU: return !up;
    case EEQU:
    case ENOTEQU: return IRO_AddCountCondition(bound, up ? EGREATEREQU : ELESSEQU, start, cond);
    default: return false;
    }
}

bool IRO_ConstDifference(LinearNode *a, LinearNode *b, uint8_t compareOp, CInt64 *out)
{
    std::vector<LinearNode *> ta, tb;
    int64_t ca, cb;
    splitSum(a, ta, &ca);
    splitSum(b, tb, &cb);
    if (ta.size() != tb.size())
        return false;
    for (size_t k = 0; k < ta.size(); ++k)
        if (!IRO_TreesEqual(throughConversions(ta[k]), throughConversions(tb[k])))
            return false;
    if (compareOp && foldCompare(uint64_t(cb), compareOp, uint64_t(ca), false))
        return false;
    *out = CInt64_FromLongLong(int64_t(uint64_t(cb) - uint64_t(ca)));
    return true;
}

bool IRO_StartValueKilled(LoopRecord *loop, LinearNode *expr) { return killedOnTheWay(loop, loop->induction, expr); }

void IRO_SimplifyLinearList(LinearList &list)
{
    if (!list.first || !copts.opt_arithtransformation)
        return;
    // The list's root has no user, and the transformations drop unused
    // values: a return of it holds it (and follows it where a rule
    // replaces it) while they run.
    LinearNode *holder = newNode(LK_RETURN, 0, list.last->type, list.last);
    holder->a = list.last;
    IRO_ListAppend(list, holder);
    // The transformations work on the function's list and flow graph: the
    // side list takes the place of both while they run.
    LinearNode *first = IRO_FirstLinear, *last = IRO_LastLinear;
    FNode *firstNode = IRO_FirstNode, *lastNode = IRO_LastNode;
    FNode **table = IRO_NodeTable;
    uint16_t numNodes = IRO_NumNodes;
    auto *f = static_cast<FNode *>(IroMalloc_ArenaAlloc(sizeof(FNode)));
    std::memset(static_cast<void *>(f), 0, sizeof *f);
    f->first = list.first;
    f->last = list.last;
    FNode *one[1] = {f};
    IRO_FirstNode = IRO_LastNode = f;
    IRO_NodeTable = one;
    IRO_NumNodes = 1;
    IRO_FirstLinear = list.first;
    IRO_LastLinear = list.last;
    IRO_DoTransformations(list.first);
    list.first = IRO_FirstLinear;
    IRO_FirstLinear = first;
    IRO_LastLinear = last;
    IRO_FirstNode = firstNode;
    IRO_LastNode = lastNode;
    IRO_NodeTable = table;
    IRO_NumNodes = numNodes;
    LinearNode *root = holder->a;
    LinearNode *before = nullptr;
    for (LinearNode *n = list.first; n != holder; n = n->next)
        before = n;
    (before ? before->next : list.first) = nullptr;
    // Operands stand before their users: what follows the root is left
    // over from a rule that replaced it.
    bool past = false;
    for (LinearNode *n = list.first; n; n = n->next) {
        if (past)
            n->kind = LK_NOP;
        past |= n == root;
    }
    if (!past)
        CError_Internal(kLoopModule, __LINE__);
    list.last = root;
}
