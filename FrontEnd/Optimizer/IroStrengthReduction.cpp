#include "FrontEnd/Optimizer/IroStrengthReduction.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroExprs.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroInvariantExprs.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroLoopTransform.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroStrengthReduction";

bool isConversion(const LinearNode *n) { return n && n->kind == LK_MONADIC && n->op == ETYPCON; }

bool integerOrPointer(const Type *t) { return t && (IRO_IsIntegralType(t) || IRO_IsPointerType(t)); }

bool marked(const LinearNode *n) { return n && (n->flags & LN_LOOP_INVARIANT); }

// A conversion of the induction's load that keeps the linear relation the
// temporary relies on: to an integer of the same size (the arithmetic is
// modular either way), or wider from a signed type (which does not wrap).
// A widened unsigned value starts again at 0 where the wide one goes on.
bool keepsRelation(const LinearNode *conv)
{
    const Type *to = conv->type, *from = conv->a->type;
    if (!to || !from || !IRO_IsIntegralType(to) || !IRO_IsIntegralType(from))
        return false;
    if (to->size == from->size)
        return true;
    return to->size > from->size && !IRO_IsUnsigned(from);
}

// The induction load a base names: the base itself, or the operand of a
// conversion that keeps the relation.
LinearNode *loadOfBase(LinearNode *base)
{
    if (isConversion(base))
        return IRO_GetDirectLoadVar(base->a) && keepsRelation(base) ? base->a : nullptr;
    return IRO_GetDirectLoadVar(base) ? base : nullptr;
}

// The induction load of a product's operand: a base as above, or the
// induction moved by a constant, `i + c`, `c + i` or `i - c` (with a
// conversion that keeps the relation around it). F * (i + c) moves by
// F * step whenever i moves by step, so such a product is reduced as it
// stands, with no need to distribute F over the sum first.
LinearNode *loadOfScaled(LinearNode *operand)
{
    if (LinearNode *load = loadOfBase(operand))
        return load;
    LinearNode *x = operand;
    if (isConversion(x)) {
        if (!keepsRelation(x))
            return nullptr;
        x = x->a;
    }
    if (x->kind != LK_DIADIC || !x->type || !IRO_IsIntegralType(x->type) || (x->op != EADD && x->op != ESUB))
        return nullptr;
    if (IRO_IsIntConstOperand(x->b))
        return loadOfBase(x->a);
    if (x->op == EADD && IRO_IsIntConstOperand(x->a))
        return loadOfBase(x->b);
    return nullptr;
}

int64_t constValue(LinearNode *n)
{
    uint64_t v = IRO_IntConstValue(n);
    IRO_NormalizeConstForType(&v, n->type);
    return int64_t(v);
}

LinearNode *newConst(int64_t value, Type *type, const LinearNode *like)
{
    LinearNode *n = IRO_NewLinearNodeLike(LK_OPERAND, EINTCONST, type, LN_REFFED, like);
    IRO_MakeIntConstNode(n, uint64_t(value));
    return n;
}

// `n` as a value of `type`, a conversion appended to `c` when the types differ.
LinearNode *convertedTo(LinearList &c, LinearNode *n, Type *type, const LinearNode *like)
{
    if (IRO_TypesMatch(n->type, type))
        return n;
    LinearNode *conv = IRO_NewLinearNodeLike(LK_MONADIC, ETYPCON, type, LN_REFFED, like);
    conv->a = n;
    conv->index = IRO_NumLinear++;
    return IRO_ListAppend(c, conv);
}

LinearNode *varRead(LinearList &c, Object *var, uint32_t flags, const LinearNode *like)
{
    ENode *ref = CExpr_NewObjRefNode(var, false);
    LinearNode *address =
        IRO_NewLinearNodeLike(LK_OPERAND, EOBJREF, IRO_OptimizerType(ref->rtype),
                              LN_REFFED | LN_IND | LN_IMMIND | (flags & (LN_ASSIGNED | LN_USED)), like);
    address->enode = ref;
    address->index = IRO_NumLinear++;
    IRO_ListAppend(c, address);
    LinearNode *load =
        IRO_NewLinearNodeLike(LK_MONADIC, EINDIRECT, IRO_OptimizerType(var->type), LN_REFFED | flags, like);
    load->a = address;
    load->index = IRO_NumLinear++;
    return IRO_ListAppend(c, load);
}

// `var op= value` (or `var = value`) as a statement of its own.
void assignment(LinearList &c, uint8_t op, Object *var, LinearNode *value, bool reads)
{
    LinearNode *target = varRead(c, var, LN_ASSIGNED | (reads ? uint32_t(LN_USED) : 0u), value);
    // The value's nodes stand before the target in operand order only for
    // a copied tree; the target is built after it here, which the code
    // generator reads in the same order.
    LinearNode *assign = IRO_NewLinearNodeLike(LK_DIADIC, op, target->type, 0, value);
    assign->a = target;
    assign->b = value;
    assign->index = IRO_NumLinear++;
    IRO_ListAppend(c, assign);
}

// A statement-level node: one whose value no other node reads.
bool endsStatement(const LinearNode *n) { return !(n->flags & LN_REFFED) && n->kind != LK_NOP; }

// The first node of the statement of `f` that holds `n`, and its last.
void statementOf(FNode *f, LinearNode *n, LinearNode **start, LinearNode **end)
{
    LinearNode *s = f->first;
    bool seen = false;
    for (LinearNode *p = f->first; p; p = p->next) {
        seen |= p == n;
        if (endsStatement(p)) {
            if (seen) {
                *start = s;
                *end = p;
                return;
            }
            s = p->next;
        }
        if (p == f->last)
            break;
    }
    *start = s;
    *end = f->last;
}

bool inRange(LinearNode *first, LinearNode *last, const LinearNode *n)
{
    for (LinearNode *p = first; p; p = p->next) {
        if (p == n)
            return true;
        if (p == last)
            break;
    }
    return false;
}

bool treeIsClean(LinearNode *root)
{
    bool clean = true;
    IRO_WalkTree(
        root,
        [](LinearNode *n, int pre, void *arg) {
            if (pre && (n->qualifiers & LQ_VOLATILE))
                *static_cast<bool *>(arg) = false;
        },
        &clean);
    return clean && !IRO_FindSideEffect(root);
}

bool mayFault(LinearNode *n)
{
    IRO_CollectDepends(n, true, false, true);
    IRO_Depends = nullptr;
    return IRO_CouldError;
}

bool qualifies(const LoopRecord *loop, const ExprRecord *r) { return r->root && IRO_IsLoopMember(loop, r->fnode); }

InductionVar *inductionFor(LoopRecord *loop, IroVar *var)
{
    for (InductionVar *iv = loop->inductions; iv; iv = iv->next)
        if (iv->var == var)
            return iv;
    return nullptr;
}

struct Candidate {
    LinearNode *base = nullptr;
    LinearNode *load = nullptr;
    LinearNode *factor = nullptr;
    bool quotient = false;
    int64_t divisor = 0;
};

// The sum forms: invariant + i, invariant + i * c (or << c), either way round.
bool sumForm(LinearNode *r, Candidate &c)
{
    LinearNode *p = isConversion(r->a) ? r->a->a : r->a;
    LinearNode *q = isConversion(r->b) ? r->b->a : r->b;
    bool pMarked = marked(r->a) || marked(p), qMarked = marked(r->b) || marked(q);
    auto cheapAlready = [](LinearNode *x) {
        Object *o = IRO_GetDirectLoadVar(x);
        return (o && IRO_IsRegisterCandidate(o)) || IRO_IsConstOperand(x);
    };
    auto cheapSum = [](LinearNode *x) {
        if (x->kind != LK_DIADIC || x->op != EADD)
            return false;
        Object *o = IRO_GetDirectLoadVar(x->a);
        return o && IRO_IsRegisterCandidate(o) && IRO_IsConstOperand(x->b);
    };
    auto scaled = [&c](LinearNode *m) {
        if (m->kind != LK_DIADIC || (m->op != EMUL && m->op != ESHL) || !IRO_IsIntConstOperand(m->b))
            return false;
        if (!loadOfScaled(m->a))
            return false;
        c.base = m->a;
        c.load = loadOfScaled(m->a);
        c.factor = m->b;
        if (m->op == ESHL) {
            // The shift as the multiplication it is.
            int64_t k = constValue(m->b);
            if (k < 0 || k >= int64_t(8 * m->type->size))
                return false;
            c.factor = newConst(int64_t(uint64_t(1) << k), m->b->type, m);
        }
        return true;
    };
    auto unit = [&c, r](LinearNode *base, LinearNode *other) {
        c.base = base;
        c.load = loadOfBase(base);
        Type *t = IRO_IsPointerType(base->type) ? other->type : base->type;
        if (!c.load || !IRO_IsIntegralType(t))
            return false;
        c.factor = newConst(1, t, r);
        return true;
    };
    if (pMarked && IRO_GetDirectLoadVar(q) && !cheapSum(p) && (marked(r->a) != marked(p) || !cheapAlready(p)))
        return unit(r->b, r->a);
    if (pMarked && q == r->b && scaled(q))
        return true;
    if (qMarked && p == r->a && scaled(p))
        return true;
    if (qMarked && IRO_GetDirectLoadVar(p) && !cheapSum(q) && (marked(r->b) != marked(q) || !cheapAlready(q)))
        return unit(r->a, r->b);
    return false;
}

bool productForm(LinearNode *r, Candidate &c)
{
    auto take = [&c](LinearNode *base, LinearNode *factor) {
        c.base = base;
        c.load = loadOfScaled(base);
        c.factor = factor;
        return c.load != nullptr;
    };
    LinearNode *x = r->a, *y = r->b;
    if (IRO_IsConstOperand(y) && take(x, y))
        return true;
    if (r->op == ESHL)
        return false;
    if (marked(y) && take(x, y))
        return true;
    return marked(x) && take(y, x);
}

bool quotientForm(LinearNode *r, Candidate &c)
{
    if (!IRO_IsIntegralType(r->type) || !IRO_GetDirectLoadVar(r->a) || !IRO_IsIntConstOperand(r->b))
        return false;
    int64_t d = constValue(r->b);
    if (r->op == ESHR) {
        if (d < 0 || d >= int64_t(8 * r->type->size))
            return false;
        d = int64_t(1) << d;
    }
    if (d <= 0)
        return false;
    c.base = c.load = r->a;
    c.quotient = true;
    c.divisor = d;
    return true;
}

// Whether R computes its value by the candidate rules; fills `c`.
bool findForm(LinearNode *r, Candidate &c)
{
    if (r->kind != LK_DIADIC || !integerOrPointer(r->type))
        return false;
    switch (r->op) {
    case EADD: return sumForm(r, c);
    case EMUL:
    case ESHL: return productForm(r, c);
    case EDIV:
    case ESHR: return quotientForm(r, c);
    default: return false;
    }
}

void clearRis(LinearNode *root)
{
    IRO_WalkTree(
        root,
        [](LinearNode *n, int pre, void *) {
            if (pre)
                n->flags &= ~LN_RIS;
        },
        nullptr);
}

bool accept(LoopRecord *loop, ExprRecord *e, Candidate &c)
{
    LinearNode *r = e->root;
    if (r->op == ESHL) {
        if (!IRO_IsIntConstOperand(c.factor))
            return false;
        int64_t k = constValue(c.factor);
        if (k < 0 || k >= int64_t(8 * r->type->size))
            return false;
    }
    Object *o = IRO_GetDirectLoadVar(c.load);
    if (!o)
        CError_Internal(kModule, __LINE__);
    IroVar *var = IRO_GetVarRecord(o, false, true);
    if (!var || var->inductionState != 2)
        return false;
    // An induction narrower than a machine word wraps (signed ones too, in
    // the promoted arithmetic's truncation back into the variable), and the
    // temporary would go on past the wrap: never reduced, whatever the
    // switches say.
    if (!o->type || o->type->size < 4 || !IRO_IsIntegralType(o->type))
        return false;
    if ((copts.ANSI_strict || copts.opt_strength_reduction_strict) && IRO_IsUnsigned(o->type) && o->type->size < 4)
        return false;
    InductionVar *iv = inductionFor(loop, var);
    if (!iv)
        CError_Internal(kModule, __LINE__);
    if (!iv->update->type || !IRO_IsIntegralType(iv->update->type))
        return false;
    if (c.quotient) {
        if (iv->stepExpr)
            return false;
        int64_t s = CInt64_GetLongLong(iv->step);
        if (s < c.divisor || s % c.divisor != 0)
            return false;
        // A quotient advances by a constant only where the division rounds
        // the same way on every step: a right shift rounds down; a signed
        // division truncates toward zero, which is rounding down only while
        // the dividend stays at or above zero.
        if (r->op == EDIV && !IRO_IsUnsigned(r->type)) {
            if (iv->flags & IV_DECREMENTS || !iv->init || !IRO_IsIntConstOperand(iv->init->b) ||
                constValue(iv->init->b) < 0 || iv != loop->induction || !loop->hasIterCount)
                return false;
        }
        // An unsigned dividend must not wrap inside the loop: only the
        // counted loop's own induction under an ordering test, whose count
        // says it does not (a != test may meet its bound through the wrap).
        if (IRO_IsUnsigned(r->a->type) &&
            (iv != loop->induction || !loop->hasIterCount || !loop->testExpr || loop->testExpr->kind != LK_DIADIC ||
             (loop->testExpr->op != ELESS && loop->testExpr->op != ELESSEQU && loop->testExpr->op != EGREATER &&
              loop->testExpr->op != EGREATEREQU)))
            return false;
        c.factor = newConst(s / c.divisor, r->a->type, r);
    }
    // The update's own statement reads the induction around its update;
    // the temporary would advance before it.
    LinearNode *start, *end;
    statementOf(iv->updateNode, iv->update, &start, &end);
    if (e->fnode == iv->updateNode && inRange(start, end, r))
        return false;
    // The expression, its factor and a step that is no constant are
    // computed before the loop, also when the loop would not have run them:
    // none may fault.
    if (!treeIsClean(r) || !treeIsClean(c.factor) || mayFault(r) || (iv->stepExpr && mayFault(iv->stepExpr)))
        return false;
    IRO_CollectDepends(c.factor, true, false, true);
    BitVector *deps = IRO_Depends;
    IRO_Depends = nullptr;
    if (IRO_CouldError)
        return false;
    if (deps && loop->killedVars) {
        uint32_t n = deps->size < loop->killedVars->size ? deps->size : loop->killedVars->size;
        for (uint32_t i = 0; i < n; ++i)
            if (deps->data[i] & loop->killedVars->data[i])
                return false;
    }
    clearRis(r);
    r->flags |= LN_RIS;
    e->srFactor = c.factor;
    e->srInduction = iv;
    e->srBase = c.base;
    return true;
}

// The user of `n` in its flow node, and the slot that holds it.
LinearNode **userSlot(FNode *f, LinearNode *n)
{
    // Only the slots a node's kind uses: a node turned into a Nop keeps
    // its former operands.
    for (LinearNode *p = n->next; p; p = p->next) {
        switch (p->kind) {
        case LK_TRIADIC:
            if (p->c == n)
                return &p->c;
            [[fallthrough]];
        case LK_DIADIC:
            if (p->b == n)
                return &p->b;
            [[fallthrough]];
        case LK_MONADIC:
        case LK_GOTOEXPR:
        case LK_RETURN:
        case LK_BEGINCATCH:
        case LK_ENDCATCH:
        case LK_ENDCATCHDTOR:
            if (p->a == n)
                return &p->a;
            break;
        case LK_IF:
        case LK_IFNOT:
        case LK_SWITCH:
            if (p->b == n)
                return &p->b;
            break;
        case LK_FUNCCALL:
            if (p->callee == n)
                return &p->callee;
            for (int k = 0; k < p->argCount; ++k)
                if (p->args[k] == n)
                    return &p->args[k];
            break;
        default: break;
        }
        if (p == f->last)
            break;
    }
    return nullptr;
}

// The loop's candidate expressions in list order. The back end's register
// test leaves address sums without an expression record, and those are the
// sums worth reducing most: the candidates are the loop's own records.
std::vector<ExprRecord *> gCandidates;

bool candidateOperator(const LinearNode *n)
{
    return n->kind == LK_DIADIC && (n->flags & LN_REFFED) &&
           (n->op == EADD || n->op == EMUL || n->op == ESHL || n->op == EDIV || n->op == ESHR);
}

void collectCandidates(LoopRecord *loop)
{
    gCandidates.clear();
    IRO_ForEachLoopMember(loop, [](FNode *f) {
        if (!f->first)
            return;
        for (LinearNode *n = f->first; n; n = n->next) {
            n->flags &= ~LN_RIS;
            if (candidateOperator(n)) {
                auto *r = static_cast<ExprRecord *>(IroMalloc_ArenaAlloc(sizeof(ExprRecord)));
                std::memset(static_cast<void *>(r), 0, sizeof *r);
                r->root = n;
                r->fnode = f;
                gCandidates.push_back(r);
            }
            if (n == f->last)
                break;
        }
    });
}

// The flow nodes whose linear nodes' flags may differ from what a recompute
// of the whole list would give them: those of the loops analysed (the
// analysis marks invariants and rewrites tests) and those given new code
// since the last recompute. A reduced loop recomputes only these, so the
// pass costs the loops' sizes rather than the function's once per loop.
class TouchedNodes {
public:
    // Whether the trees of the list each lie within one flow node, so that
    // flow nodes can be recomputed alone. A tree crosses a boundary only
    // where a block ends in a value a later block reads (a call that may
    // throw into a handler, in the middle of its statement).
    void start()
    {
        local_ = true;
        for (FNode *f = IRO_FirstNode; f && local_; f = f->nextNode)
            local_ = !f->last || !(f->last->flags & LN_REFFED);
        clear();
    }
    bool local() const { return local_; }
    void add(FNode *f)
    {
        if (!f || !local_)
            return;
        if (f->index >= seen_.size())
            seen_.resize(std::max<size_t>(f->index + 1u, 2 * seen_.size()), 0);
        if (!seen_[f->index]) {
            seen_[f->index] = 1;
            nodes_.push_back(f);
        }
    }
    void addLoop(const LoopRecord *loop)
    {
        if (!local_)
            return;
        auto addNumber = [this](uint32_t i) { add(i < IRO_NumNodes ? IRO_NodeTable[i] : nullptr); };
        IRO_ForEachNodeNumber(loop->members, addNumber);
        IRO_ForEachNodeNumber(loop->joined, addNumber);
    }
    // The flags of the touched nodes' trees as a recompute of the whole
    // list gives them, and of the variables as `IRO_UpdateVarFlags` does:
    // an address a reduced expression held under an indirection becomes
    // the value of a temporary, so its variable escapes. No variable stops
    // escaping: each expression leaving the loop leaves a copy (or an
    // equal one) before it.
    void recompute()
    {
        for (FNode *f : nodes_) {
            IRO_RecomputeReffedFlagsIn(f->first, f->last);
            IRO_MarkAddressedVarsIn(f->first, f->last);
        }
        clear();
    }

private:
    void clear()
    {
        for (FNode *f : nodes_)
            seen_[f->index] = 0;
        nodes_.clear();
    }
    bool local_ = false;
    std::vector<FNode *> nodes_;
    std::vector<uint8_t> seen_;
};

}  // namespace

void IRO_MarkStrengthReductionCandidates(LoopRecord *loop)
{
    IRO_AnalyzeLoop(loop);
    collectCandidates(loop);
    for (ExprRecord *e : gCandidates) {
        if (!qualifies(loop, e))
            continue;
        Candidate c;
        if (findForm(e->root, c))
            accept(loop, e, c);
    }
}

void IRO_DoStrengthReduction(LoopRecord *loop, LinearNode *insertionPoint)
{
    FNode *pre = loop->preheader;
    if (!pre || !insertionPoint)
        return;
    // Each temporary with a copy of the expression it holds (the
    // expressions themselves leave the code).
    struct Reduced {
        LinearNode *value;
        Object *temp;
    };
    std::vector<Reduced> reduced;
    std::vector<ExprRecord *> marked;
    for (ExprRecord *e : gCandidates)
        if (e->root && (e->root->flags & LN_RIS) && e->srInduction)
            marked.push_back(e);
    // Before a jump the initial values go ahead of it; a preheader that
    // falls into the loop takes them at its end.
    const bool beforeJump = insertionPoint->kind == LK_GOTO;
    LinearNode *initAfter = beforeJump ? nullptr : insertionPoint;
    LinearList init{};
    for (ExprRecord *e : marked) {
        LinearNode *r = e->root;
        auto *iv = static_cast<InductionVar *>(e->srInduction);
        LinearNode *f = e->srFactor;
        if (r->op == ESHL) {
            r->op = EMUL;
            IRO_MakeIntConstNode(f, uint64_t(1) << constValue(f));
            f->type = r->type;
            IRO_MakeIntConstNode(f, IRO_IntConstValue(f));
        }
        Object *temp = nullptr;
        for (const Reduced &d : reduced)
            if (IRO_TreesEqual(d.value, r)) {
                temp = d.temp;
                break;
            }
        if (!temp) {
            temp = CFunc_NewTemporaryLocal(r->type);
            IRO_GetVarRecord(temp, true, true);
            LinearNode *value = IRO_CopyExprTree(init, r);
            assignment(init, EASS, temp, value, false);
            const bool quotient = r->op == EDIV || r->op == ESHR;
            int64_t step = CInt64_GetLongLong(iv->step);
            Object *stepTemp = nullptr;
            LinearNode *amount = nullptr;
            LinearList update{};
            if (quotient || (step == 1 && !iv->stepExpr)) {
                amount = IRO_CopyExprTree(update, f);
            } else if (!iv->stepExpr && IRO_IsIntConstOperand(f)) {
                amount = newConst(int64_t(uint64_t(constValue(f)) * uint64_t(step)), f->type, r);
                amount->index = IRO_NumLinear++;
                IRO_ListAppend(update, amount);
            } else if (Type *unit = IRO_OptimizerType(f->type);
                       iv->stepExpr && IRO_IsIntConstOperand(f) && constValue(f) == 1 &&
                       IRO_GetDirectLoadVar(iv->stepExpr) && iv->stepExpr->type && unit &&
                       iv->stepExpr->type->size == unit->size) {
                // A factor of 1 advances the temporary by the step itself: a
                // variable the loop does not change, read where the update
                // is, needs no temporary of its own (which an outer loop
                // would then reduce as one more induction). A conversion of
                // one width changes no bit.
                amount = convertedTo(update, IRO_CopyExprTree(update, iv->stepExpr), unit, r);
            } else {
                // The product of a factor or step that is no constant,
                // computed once before the loop.
                Type *ft = IRO_OptimizerType(f->type);
                stepTemp = CFunc_NewTemporaryLocal(ft);
                IRO_GetVarRecord(stepTemp, true, true);
                LinearNode *fc = IRO_CopyExprTree(init, f);
                LinearNode *s;
                if (iv->stepExpr) {
                    s = convertedTo(init, IRO_CopyExprTree(init, iv->stepExpr), ft, r);
                } else {
                    s = newConst(step, ft, r);
                    s->index = IRO_NumLinear++;
                    IRO_ListAppend(init, s);
                }
                LinearNode *product = IRO_NewLinearNodeLike(LK_DIADIC, EMUL, ft, LN_REFFED, r);
                product->a = fc;
                product->b = s;
                product->index = IRO_NumLinear++;
                IRO_ListAppend(init, product);
                assignment(init, EASS, stepTemp, product, false);
                amount = varRead(update, stepTemp, LN_USED, r);
            }
            assignment(update, iv->flags & IV_DECREMENTS ? ESUBASS : EADDASS, temp, amount, true);
            LinearNode *start, *end;
            statementOf(iv->updateNode, iv->update, &start, &end);
            IRO_InsertNodesBefore(iv->updateNode, start, update);
            e->temp = temp;
            reduced.push_back({value, temp});
            IRO_Log("Strength reduction of %d into a temporary\n", int(r->index));
        }
        // The read of the temporary takes the expression's place.
        LinearNode **slot = userSlot(e->fnode, r);
        if (!slot)
            CError_Internal(kModule, __LINE__);
        LinearList read{};
        LinearNode *load = varRead(read, temp, LN_USED, r);
        load->flags = (load->flags & ~LN_USED) | LN_REFFED;
        load->a->flags &= ~LN_USED;
        IRO_InsertNodesAfter(e->fnode, r, read);
        *slot = load;
        IRO_WalkTree(
            r,
            [](LinearNode *n, int pre, void *) {
                if (pre && n->expr)
                    n->expr->root = nullptr;
            },
            nullptr);
        IRO_NopExprTree(r);
        e->root = nullptr;
    }
    if (!init.first)
        return;
    if (beforeJump) {
        // The jump moves behind the initial values.
        LinearNode *jump = IRO_NewLinearNodeLike(LK_GOTO, 0, insertionPoint->type,
                                                 insertionPoint->flags & ~LN_BLOCK_START, insertionPoint);
        jump->label = insertionPoint->label;
        jump->index = IRO_NumLinear++;
        IRO_ListAppend(init, jump);
        insertionPoint->kind = LK_NOP;
        insertionPoint->label = nullptr;
        initAfter = insertionPoint;
    }
    IRO_InsertNodesAfter(pre, initAfter, init);
    IRO_RemoveUnlinkedExprRecords();
}

bool IRO_ReduceLoopStrength()
{
    if (!copts.opt_strength_reduction || copts.optimize_for_size)
        return false;
    std::vector<LoopRecord *> loops;
    for (LoopRecord *l = IRO_LoopList; l; l = l->next)
        loops.push_back(l);
    bool changed = false;
    const bool reshape = copts.opt_loop_invariants && !IRO_CurrentFunctionHasTry();
    TouchedNodes touched;
    // A preheader made for a loop mends the edges it touched; a rebuild of
    // the whole graph for each would cost the function's size per loop.
    // The loops after it read the dominance between older nodes only: the
    // analysis gives the new preheader must-reach marks of its own, which
    // nothing here reads, and the dominators are made again at the end.
    IRO_LocalGraphChanges graphChanges;
    // The loop later in layout first: an inner loop's new initial values
    // then sit in the outer loop, which may reduce them in turn.
    for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
        LoopRecord *loop = *it;
        IRO_AnalyzeLoop(loop);
        touched.addLoop(loop);
        // A loop needs a preheader that only enters it; one entered from
        // several places gets its own below.
        LinearNode *entry = IRO_LoopEntryPoint(loop);
        if (loop->flags & LP_HAS_ASM)
            continue;
        // The loop's addresses take the shape invariant motion gives them
        // before its candidates are read: (i + k) * 16 with k invariant is
        // then k * 16 + i * 16, and the address a + k * 16 + i * 16 one sum
        // of an invariant and a scaled induction, which reduces to a single
        // pointer. Where the motion will not run, the trees stay as written:
        // a distributed product nothing moves out only costs a multiply.
        if (reshape) {
            IRO_DistributePartiallyInvariantMultiplies(loop);
            IRO_MoveInvariantsInAddressExpr(loop);
        }
        IRO_MarkStrengthReductionCandidates(loop);
        bool any = false;
        for (ExprRecord *e : gCandidates)
            any |= e->root && (e->root->flags & LN_RIS);
        if (!any)
            continue;
        if (!entry) {
            LinearNode *point = nullptr;
            bool created = false;
            uint16_t nodes = IRO_NumNodes;
            if (IRO_FindOutsidePredecessors(loop) &&
                IRO_GetOrCreatePreheader(loop, loop->header, loop->fallInNode, &point, &created) &&
                loop->preheader->index >= nodes)
                // The loops holding this one were found without the node.
                IRO_JoinEnclosingLoops(loop, loop->preheader);
            if (!(entry = IRO_LoopEntryPoint(loop)))
                continue;
        }
        touched.add(loop->preheader);
        touched.addLoop(loop);
        IRO_DoStrengthReduction(loop, entry);
        if (!changed || !touched.local()) {
            // The first reduction sets the flags of the whole list and of
            // the variables as the code gives them.
            IRO_RecomputeReffedFlags(IRO_FirstLinear);
            IRO_UpdateVarFlags();
            touched.start();
        } else {
            // Later ones change only the touched nodes' flags.
            touched.recompute();
        }
        changed = true;
        IRO_ResetDependsKills();
    }
    gCandidates.clear();
    return changed;
}
