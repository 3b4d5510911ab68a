#include "FrontEnd/Optimizer/IroLoop.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <cstring>
#include <utility>
#include <vector>

LoopRecord *IRO_LoopList = nullptr;

void IRO_FreeLoops() {
    // The records live in the optimizer heap, which the driver empties after
    // each function; here the list is only forgotten.
    IRO_LoopList = nullptr;
}

void IRO_FindLoops() {
    IRO_FreeLoops();
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        f->loopDepth = 0;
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
                BitVect_Alloc(&loop->members, IRO_NumNodes + 1u);
                mark[h->index] = stamp;
                BitVect_SetBit(h->index, loop->members);
                members.push_back(h);
            }
            ++loop->numTails;
            loop->tailNode = t;
            if (mark[t->index] != stamp) {
                mark[t->index] = stamp;
                BitVect_SetBit(t->index, loop->members);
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
                    BitVect_SetBit(p->index, loop->members);
                    work.push_back(p);
                    members.push_back(p);
                }
            }
        }
        for (FNode *f : members)
            if (f->loopDepth < 65535)
                ++f->loopDepth;
        *tail = loop;
        tail = &loop->next;
    }
}

namespace {

bool shareBit(const BitVector *a, const BitVector *b) {
    uint32_t words = a->size < b->size ? a->size : b->size;
    for (uint32_t w = 0; w < words; ++w)
        if (a->data[w] & b->data[w])
            return true;
    return false;
}

template <typename Visit>
void forEachLoopNode(LoopRecord *loop, Visit visit) {
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        if (!f->first || !BitVect_TestBit(f->index, loop->members))
            continue;
        for (LinearNode *n = f->first; n; n = n->next) {
            visit(n);
            if (n == f->last)
                break;
        }
    }
}

}  // namespace

void IRO_ComputeLoopKills(LoopRecord *loop) {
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

void IRO_MarkLoopInvariants(LoopRecord *loop) {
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

bool isIncDec(const LinearNode *n) {
    return n->kind == LK_MONADIC && (n->op == EPOSTINC || n->op == EPOSTDEC || n->op == EPREINC || n->op == EPREDEC);
}

// The variable an update writes by name, when its declared type has the
// update's size.
IroVar *directTarget(LinearNode *n) {
    if (!n->type || !(IRO_IsIntegralType(n->type) || IRO_IsPointerType(n->type)))
        return nullptr;
    Object *o = IRO_GetDirectLoadVar(n->a);
    if (!o || !o->type || o->type->size != n->type->size)
        return nullptr;
    return static_cast<IroVar *>(o->iroVar);
}

bool isStepOperand(LinearNode *s, const IroVar *var) {
    if (!s || IRO_IsZeroConst(s))
        return false;
    if (IRO_GetDirectLoadVar(s) == var->object)
        return false;
    return IRO_IsIntConstOperand(s) || (s->flags & LN_LOOP_INVARIANT);
}

// The induction variable the node updates, or null; the x = s + x form is
// turned into x = x + s on the way.
IroVar *inductionUpdate(LinearNode *n) {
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

BitVector *nodeKills(LinearNode *n, BitVector *scratch) {
    BitVect_Clear(scratch);
    BitVector *saved = IRO_FuncKills;
    IRO_FuncKills = scratch;
    IRO_SetFuncKills(n);
    IRO_FuncKills = saved;
    return scratch;
}

// The step of an update: a constant magnitude (a negative added constant
// turns the addition into a subtraction), or the invariant operand.
void takeStep(InductionVar *iv, LinearNode *op, LinearNode *operand, uint8_t subtract) {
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

void IRO_FindInductionVars(LoopRecord *loop) {
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        v->inductionState = 1;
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
        BitVector *kills = nodeKills(n, scratch);
        for (IroVar *v = IRO_FirstVar; v; v = v->next)
            if (BitVect_TestBit(v->index, kills))
                v->inductionState = 0;
    });
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        if (!f->first || !BitVect_TestBit(f->index, loop->members))
            continue;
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
                var->inductionState = 3;   // one record per variable
            }
            if (n == f->last)
                break;
        }
    }
    for (InductionVar *iv = loop->inductions; iv; iv = iv->next)
        iv->var->inductionState = 2;
    IroMalloc_Free(scratch);
}

void IRO_FindInductionInit(LoopRecord *loop, InductionVar *iv) {
    iv->init = nullptr;
    iv->initNode = nullptr;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        f->visited = 0;
    BitVector *scratch = nullptr;
    BitVect_Alloc(&scratch, IRO_NumVars + 1u);
    LinearNode *found = nullptr;
    FNode *foundIn = nullptr;
    for (FNode *f = loop->preheader; f;) {
        f->visited = 1;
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
        if (!pred || pred->visited || BitVect_TestBit(pred->index, loop->members))
            break;
        f = pred;
    }
    if (found && found->kind == LK_DIADIC && found->op == EASS &&
        BitVect_CountBits(nodeKills(found, scratch)) == 1) {
        iv->init = found;
        iv->initNode = foundIn;
    }
    IroMalloc_Free(scratch);
}

void IRO_SetLoopStepFlags(LoopRecord *loop) {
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
