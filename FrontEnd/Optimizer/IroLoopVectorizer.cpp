#include "FrontEnd/Optimizer/IroLoopVectorizer.h"

#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependenceAnalysis.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUnpromote.h"
#include "FrontEnd/Optimizer/IroUnrollLoop.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroLoopVectorizer";

[[noreturn]] void internal(int line) { CError_Internal(kModule, line); }

using SizeHook = int (*)();
using OperationHook = bool (*)(uint8_t, Type *, bool);
using NodeHook = bool (*)(LinearNode *);
using FactorHook = void (*)(LoopRecord *, int32_t, int64_t *, bool);

// Calls, branches, statements that assign nothing, no or several
// inductions, a test of another form, assembler, a while (n--) loop, a step
// that is no constant, an unrecognized shape.
constexpr uint32_t kProhibited = LP_HAS_CALLS | LP_HAS_CNTRLFLOW | LP_HAS_NONASSIGN | LP_INDUCTION_NOT_FOUND |
                                 LP_IF_EXPR_NONCANONICAL | LP_HAS_MULTIPLE_INDUCTIONS | LP_HAS_ASM | LP_WHILE_LOOP |
                                 LP_HAS_NONCANONICAL_STEP | LP_FORM_UNRECOGNIZABLE;
constexpr uint32_t kRequired = LP_STEP_IS_ONE | LP_HEADER_FOLLOWS_UPDATE;
// The qualifier bit the vector code generator reads as "one scalar for every
// lane".
constexpr uint16_t kBroadcast = 0x200;

// Element sizes 0..8 met in the loop under examination, for integral and
// for floating elements.
uint8_t gIntSizes[9], gFloatSizes[9];
// The element type of the statement being marked.
Type *gStatementType = nullptr;

int intVectorSize() { return reinterpret_cast<SizeHook>(IRO_Hooks[7])(); }
int floatVectorSize() { return reinterpret_cast<SizeHook>(IRO_Hooks[8])(); }

bool vectorOperation(uint8_t op, Type *t, bool invariantRight)
{
    auto hook = reinterpret_cast<OperationHook>(IRO_Hooks[11]);
    return hook && t && hook(op, t, invariantRight);
}

bool invariant(const LinearNode *n) { return n && (n->flags & LN_LOOP_INVARIANT); }
bool vecOp(const LinearNode *n) { return n && (n->flags & LN_VEC_OP); }
bool scalarOperand(LinearNode *n) { return IRO_IsConstOperand(n) || invariant(n); }

bool typesMatch(Type *a, Type *b) { return a && b && (a == b || IRO_TypesMatch(a, b)); }

bool elementType(const Type *t)
{
    return t && (IRO_IsIntegralType(t) || IRO_IsFloatingType(t)) &&
           (t->size == 1 || t->size == 2 || t->size == 4 || t->size == 8);
}

int vectorSizeFor(const Type *t) { return IRO_IsFloatingType(t) ? floatVectorSize() : intVectorSize(); }

// A conversion that changes nothing the vector code sees.
LinearNode *skipMatchingConversion(LinearNode *r)
{
    if (r && r->kind == LK_MONADIC && r->op == ETYPCON && r->a && typesMatch(r->narrowType, r->a->narrowType))
        return r->a;
    return r;
}

void RecordMemRefSize(uint32_t size, MemRef *ref)
{
    if (size > 8 || !ref || !ref->node)
        return;
    Type *t = ref->node->narrowType;
    if (IRO_IsIntegralType(t))
        gIntSizes[size] = 1;
    else if (IRO_IsFloatingType(t))
        gFloatSizes[size] = 1;
}

bool isArithmetic(uint8_t op)
{
    switch (op) {
    case EMUL:
    case EDIV:
    case EMODULO:
    case EADD:
    case ESUB:
    case ESHL:
    case ESHR:
    case EAND:
    case EXOR:
    case EOR:
    case EMULASS:
    case EDIVASS:
    case EMODASS:
    case EADDASS:
    case ESUBASS:
    case ESHLASS:
    case ESHRASS:
    case EANDASS:
    case EXORASS:
    case EORASS: return true;
    default: return false;
    }
}

bool isShift(uint8_t op)
{
    return op == ESHL || op == ESHR || op == ESHLASS || op == ESHRASS || op == EVECSHL || op == EVECSHR ||
           op == EVECSHLASS || op == EVECSHRASS;
}

// Marks that only this statement's marking may set.
void clearMarks(LinearNode *n)
{
    switch (n->kind) {
    case LK_MONADIC: clearMarks(n->a); break;
    case LK_DIADIC:
        clearMarks(n->a);
        clearMarks(n->b);
        break;
    default: return;
    }
    if (!(n->kind == LK_MONADIC && n->op == EINDIRECT))
        n->flags &= ~LN_VEC_OP;
}

void MarkVectorOps(LinearNode *n)
{
    switch (n->kind) {
    case LK_MONADIC: MarkVectorOps(n->a); break;
    case LK_DIADIC:
        MarkVectorOps(n->a);
        MarkVectorOps(n->b);
        break;
    default: return;
    }
    Type *T = gStatementType;
    bool mark = false;
    if (n->kind == LK_MONADIC) {
        switch (n->op) {
        case EPOSTINC:
        case EPOSTDEC:
        case EPREINC:
        case EPREDEC: mark = vectorOperation(n->op, T, false) && vecOp(n->a); break;
        case EINDIRECT:
            // A load of another width (a char element in an int sum) or one
            // that does not step through memory is no lane of the vector.
            if (vecOp(n) && (!n->narrowType || !T || n->narrowType->size != T->size || !(n->flags & LN_VEC_OP_BASE) ||
                             (n->qualifiers & LQ_VOLATILE)))
                n->flags &= ~LN_VEC_OP;
            return;
        case ETYPCON: mark = typesMatch(n->narrowType, n->a->narrowType) && vecOp(n->a); break;
        default: break;
        }
    } else if (isArithmetic(n->op)) {
        bool a = vecOp(n->a), b = vecOp(n->b);
        mark = vectorOperation(n->op, n->narrowType, invariant(n->b)) &&
               ((a && b) || (a && scalarOperand(n->b)) || (b && scalarOperand(n->a) && !isShift(n->op)));
    }
    if (mark) {
        n->flags |= LN_VEC_OP;
        if (T && T->size <= 8)
            (IRO_IsFloatingType(T) ? gFloatSizes : gIntSizes)[T->size] = 1;
    }
}

bool statementPasses(LoopAssignment *a)
{
    LinearNode *N = a->node;
    Type *T = N->narrowType;
    gStatementType = T;
    if (N->kind == LK_DIADIC) {
        clearMarks(N);
        MarkVectorOps(N->op == EASS ? N->b : N);
        if (N->op == EASS) {
            // the stored location is checked like a load of the element
            LinearNode *target = N->a;
            if (vecOp(target) && (!target->narrowType || !T || target->narrowType->size != T->size ||
                                  !(target->flags & LN_VEC_OP_BASE) || (target->qualifiers & LQ_VOLATILE)))
                target->flags &= ~LN_VEC_OP;
        }
        LinearNode *R = skipMatchingConversion(N->b);
        return elementType(T) && vecOp(N->a) && vectorOperation(N->op, T, invariant(R)) &&
               (vecOp(R) || invariant(N->b) || IRO_IsConstOperand(N->b));
    }
    if (N->kind == LK_MONADIC) {
        clearMarks(N);
        MarkVectorOps(N);
        return elementType(T) && vecOp(N);
    }
    internal(__LINE__);
}

// The one statement besides the induction's update, when the back end takes
// it as a running sum into a local whose address does not escape (a sum the
// loop's loads could reach through a pointer would read its own partial
// values).
bool reductionCandidate(LoopAssignment *list)
{
    auto hook = reinterpret_cast<NodeHook>(IRO_Hooks[10]);
    if (!hook || !list || list->next || list->hasEmbeddedAssign || list->node->kind != LK_DIADIC)
        return false;
    LinearNode *n = list->node;
    Object *sum = IRO_GetDirectLoadVar(n->a);
    if (!sum || sum->datatype != DATA_KIND_LOCAL)
        return false;
    auto *v = static_cast<IroVar *>(sum->iroVar);
    if (!v || v->addressed || (n->a->qualifiers & LQ_VOLATILE))
        return false;
    return hook(n);
}

// The addend of a running sum: the right operand of a compound assignment,
// the right operand of the sum of an assignment.
LinearNode *reductionAddend(LinearNode *n)
{
    if (n->kind != LK_DIADIC)
        internal(__LINE__);
    if (n->op == EADDASS || n->op == ESUBASS)
        return skipMatchingConversion(n->b);
    if (n->op != EASS)
        internal(__LINE__);
    LinearNode *v = skipMatchingConversion(n->b);
    return v->kind == LK_DIADIC ? skipMatchingConversion(v->b) : nullptr;
}

// The addend as it is written in the statement (the conversion kept), which the
// horizontal sum replaces.
LinearNode *reductionAddendSlot(LinearNode *n)
{
    if (n->op == EADDASS || n->op == ESUBASS)
        return n->b;
    LinearNode *v = skipMatchingConversion(n->b);
    if (v->kind != LK_DIADIC)
        internal(__LINE__);
    return v->b;
}

struct Parameters {
    int32_t stride = 0;
    int32_t vectorSize = 0;
    int64_t unrollFactor = 0;
};

Parameters GetVectorizingParameters()
{
    int ivs = intVectorSize(), fvs = floatVectorSize();
    int minInt = 0, minFloat = 0;
    for (int s = 1; s <= 8 && !minInt; ++s)
        if (gIntSizes[s])
            minInt = s;
    for (int s = 1; s <= 8 && !minFloat; ++s)
        if (gFloatSizes[s])
            minFloat = s;
    Parameters p;
    if (minInt && (!minFloat || ivs / minInt >= fvs / minFloat)) {
        p.stride = ivs / minInt;
        p.vectorSize = ivs;
    } else if (minFloat) {
        p.stride = fvs / minFloat;
        p.vectorSize = fvs;
    } else {
        internal(__LINE__);
    }
    p.unrollFactor = int8_t(copts.opt_unroll_count);
    return p;
}

bool HasTooFewIterations(LinearNode *initial, LinearNode *bound, int32_t stride)
{
    if (!initial || !bound || !IRO_IsIntConstOperand(initial) || !IRO_IsIntConstOperand(bound))
        return false;
    int64_t d = int64_t(IRO_IntConstValue(bound)) - int64_t(IRO_IntConstValue(initial));
    if (d < 0)
        d = -d;
    return d < stride;
}

// ---- building code ----

LinearNode *newNode(uint8_t kind, uint8_t op, Type *type, uint32_t flags, const LinearNode *like)
{
    LinearNode *n = IRO_NewLinearNodeLike(kind, op, type, flags, like);
    n->index = IRO_NumLinear++;
    n->narrowType = type;
    return n;
}

LinearNode *emitConst(LinearList &list, int64_t value, Type *type, const LinearNode *like)
{
    LinearNode *c = newNode(LK_OPERAND, EINTCONST, type, LN_REFFED, like);
    IRO_MakeIntConstNode(c, uint64_t(value));
    return IRO_ListAppend(list, c);
}

LinearNode *emitAddress(LinearList &list, Object *o, uint32_t flags, const LinearNode *like)
{
    ENode *ref = CExpr_NewObjRefNode(o, false);
    LinearNode *a =
        newNode(LK_OPERAND, EOBJREF, IRO_OptimizerType(ref->rtype), flags | LN_IND | LN_IMMIND | LN_REFFED, like);
    a->enode = ref;
    return IRO_ListAppend(list, a);
}

LinearNode *emitLoad(LinearList &list, Object *o, Type *type, const LinearNode *like, uint8_t op = EINDIRECT)
{
    LinearNode *load = newNode(LK_MONADIC, op, type, LN_REFFED, like);
    load->a = emitAddress(list, o, 0, like);
    return IRO_ListAppend(list, load);
}

LinearNode *emitTarget(LinearList &list, Object *o, Type *type, const LinearNode *like, bool reads,
                       uint8_t op = EINDIRECT)
{
    uint32_t used = reads ? uint32_t(LN_USED) : 0u;
    LinearNode *t = newNode(LK_MONADIC, op, type, LN_REFFED | LN_ASSIGNED | used, like);
    t->a = emitAddress(list, o, LN_ASSIGNED | used, like);
    return IRO_ListAppend(list, t);
}

LinearNode *emitDiadic(LinearList &list, uint8_t op, Type *type, LinearNode *a, LinearNode *b, uint32_t flags,
                       const LinearNode *like)
{
    LinearNode *n = newNode(LK_DIADIC, op, type, flags, like);
    n->a = a;
    n->b = b;
    return IRO_ListAppend(list, n);
}

LinearNode *emitConversion(LinearList &list, Type *type, LinearNode *a, const LinearNode *like)
{
    if (a->type == type)
        return a;
    LinearNode *n = newNode(LK_MONADIC, ETYPCON, type, LN_REFFED, like);
    n->a = a;
    return IRO_ListAppend(list, n);
}

LinearNode *emitLabel(LinearList &list, CodeLabel *label, uint32_t flags, const LinearNode *like)
{
    LinearNode *n = newNode(LK_LABEL, 0, nullptr, LN_BLOCK_START | flags, like);
    n->label = label;
    return IRO_ListAppend(list, n);
}

LinearNode *emitBranch(LinearList &list, uint8_t kind, CodeLabel *target, LinearNode *condition, const LinearNode *like)
{
    LinearNode *n = newNode(kind, 0, nullptr, 0, like);
    n->label = target;
    n->b = condition;
    return IRO_ListAppend(list, n);
}

void append(LinearList &to, LinearList &from)
{
    if (!from.first)
        return;
    if (to.last)
        to.last->next = from.first;
    else
        to.first = from.first;
    to.last = from.last;
    from = LinearList{};
}

// A copy of the tree in which every read of the induction reads the value
// `offset` passes further on, and `replace` (when met) is what `with` emits.
struct CopyPlan {
    Object *induction = nullptr;
    int64_t offset = 0;
    LinearNode *replace = nullptr;
    LinearNode *(*with)(LinearList &, void *) = nullptr;
    void *arg = nullptr;
};

LinearNode *OffsetInductionRefs(LinearList &list, LinearNode *root, const CopyPlan &plan)
{
    if (root == plan.replace)
        return plan.with(list, plan.arg);
    // One address the copies share, displaced: strength reduction then
    // keeps one temporary an array, not one a copy.
    if (plan.offset)
        if (LinearNode *address = OffsetAddress(list, root, plan.induction, plan.offset))
            return address;
    if (plan.offset && root->kind == LK_MONADIC && root->op == EINDIRECT && !(root->flags & LN_ASSIGNED) &&
        IRO_GetDirectLoadVar(root) == plan.induction) {
        LinearNode *load = IRO_CopyExprTree(list, root);
        LinearNode *c = emitConst(list, plan.offset, load->type, root);
        c->narrowType = load->narrowType;
        LinearNode *sum = emitDiadic(list, EADD, load->type, load, c, LN_REFFED, root);
        sum->narrowType = load->narrowType;
        return sum;
    }
    auto *copy = static_cast<LinearNode *>(IroMalloc_ArenaAlloc(sizeof(LinearNode)));
    *copy = *root;
    copy->flags &= ~(LN_BLOCK_START | LN_RIS);
    copy->expr = nullptr;
    switch (root->kind) {
    case LK_MONADIC: copy->a = OffsetInductionRefs(list, root->a, plan); break;
    case LK_DIADIC:
        copy->a = OffsetInductionRefs(list, root->a, plan);
        copy->b = OffsetInductionRefs(list, root->b, plan);
        break;
    case LK_TRIADIC:
        copy->a = OffsetInductionRefs(list, root->a, plan);
        copy->b = OffsetInductionRefs(list, root->b, plan);
        copy->c = OffsetInductionRefs(list, root->c, plan);
        break;
    default: return IRO_CopyExprTree(list, root);
    }
    copy->index = IRO_NumLinear++;
    return IRO_ListAppend(list, copy);
}

uint8_t vectorForm(uint8_t op)
{
    switch (op) {
    case EPOSTINC: return EVECPOSTINC;
    case EPOSTDEC: return EVECPOSTDEC;
    case EPREINC: return EVECPREINC;
    case EPREDEC: return EVECPREDEC;
    case EINDIRECT: return EVECINDIRECT;
    case EASS: return EVECASS;
    case EADD: return EVECADD;
    case ESUB: return EVECSUB;
    case EMUL: return EVECMUL;
    case EDIV: return EVECDIV;
    case EMODULO: return EVECMODULO;
    case ESHL: return EVECSHL;
    case ESHR: return EVECSHR;
    case EAND: return EVECAND;
    case EXOR: return EVECXOR;
    case EOR: return EVECOR;
    case EADDASS: return EVECADDASS;
    case ESUBASS: return EVECSUBASS;
    case EMULASS: return EVECMULASS;
    case EDIVASS: return EVECDIVASS;
    case EMODASS: return EVECMODASS;
    case ESHLASS: return EVECSHLASS;
    case ESHRASS: return EVECSHRASS;
    case EANDASS: return EVECANDASS;
    case EXORASS: return EVECXORASS;
    case EORASS: return EVECORASS;
    default: return op;
    }
}

// The vector temporaries of one vector loop: one per distinct invariant
// operand, filled once before the loop.
struct VectorTemps {
    struct Entry {
        LinearNode *tree;
        Object *temp;
        Type *type;
    };
    std::vector<Entry> entries;
    LinearList init{};
    int32_t vectorSize = 0;
};

Object *newVectorTemp(Type *element, int32_t bytes)
{
    Object *temp = CFunc_NewTemporaryLocal(CDecl_NewArrayType(element, uint32_t(bytes)));
    temp->sclass = SCLASS_REGISTER;
    IRO_GetVarRecord(temp, true, true);
    return temp;
}

// An invariant operand of a vector operation in a vector temporary: the
// same value shares the temporary.
bool toVectorTemp(LinearNode *&slot, VectorTemps *temps)
{
    LinearNode *x = slot;
    auto hook = reinterpret_cast<NodeHook>(IRO_Hooks[9]);
    if (!hook || IRO_IsConstOperand(x) || !invariant(x) || !elementType(x->type) ||
        vectorSizeFor(x->type) != temps->vectorSize || IRO_FindSideEffect(x) || !hook(x))
        return false;
    Object *temp = nullptr;
    for (auto &e : temps->entries)
        if (e.type == x->type && IRO_TreesEqual(e.tree, x)) {
            temp = e.temp;
            break;
        }
    if (!temp) {
        temp = newVectorTemp(x->type, temps->vectorSize);
        LinearNode *value = IRO_CopyExprTree(temps->init, x);
        value->qualifiers |= kBroadcast;
        LinearNode *target = emitTarget(temps->init, temp, x->type, x, false, EVECINDIRECT);
        target->flags |= LN_VEC_OP | LN_IND;
        emitDiadic(temps->init, EVECASS, x->type, target, value, LN_VEC_OP, x);
        temps->entries.push_back({value, temp, x->type});
        IRO_Log("Vector temporary for invariant node %u\n", unsigned(x->index));
    }
    // The operand's own nodes stay in the list as Nops, before the load
    // that replaces it.
    LinearList load{};
    LinearNode *l = emitLoad(load, temp, x->type, x, EVECINDIRECT);
    l->flags |= LN_VEC_OP;
    LinearNode *after = x;
    IRO_NopExprTree(x);
    load.last->next = after->next;
    after->next = load.first;
    slot = l;
    return true;
}

// The vector form of a marked tree; an operand that is no vector stands for
// every lane (a shift's count stays the scalar the shift reads).
void ConvertToVectorOp(LinearNode *n, bool count = false)
{
    if (!vecOp(n)) {
        if (!count && !IRO_IsConstOperand(n))
            n->qualifiers |= kBroadcast;
        return;
    }
    if (n->kind == LK_MONADIC) {
        if (n->op != EINDIRECT)
            ConvertToVectorOp(n->a);
    } else if (n->kind == LK_DIADIC) {
        ConvertToVectorOp(n->a);
        ConvertToVectorOp(n->b, isShift(n->op));
    }
    n->op = vectorForm(n->op);
}

struct LoopPlan {
    LoopRecord *loop;
    Parameters params;
    bool reduction;
    std::vector<LinearNode *> statements;
};

// The loop's test read as `i < n` or `i <= n` (`n > i` and `n >= i` with
// the induction on the right); 0 for other tests.
uint8_t upwardTest(LoopRecord *loop)
{
    const uint8_t op = loop->testExpr->op;
    if (loop->flags & LP_INDUCTION_AT_LEFT)
        return op == ELESS || op == ELESSEQU ? op : 0;
    return op == EGREATER ? ELESS : op == EGREATEREQU ? ELESSEQU : 0;
}

void vectorizeStatement(LinearList &body, LinearNode *statement, const LoopPlan &plan, int64_t k)
{
    InductionVar *iv = plan.loop->induction;
    Object *ivVar = iv->var->object;
    Type *T = statement->narrowType;
    int64_t S = plan.params.vectorSize / int32_t(T->size);
    LinearList copy{};
    CopyPlan cp;
    cp.induction = ivVar;
    cp.offset = k * S;
    LinearNode *root = OffsetInductionRefs(copy, statement, cp);
    IRO_UnpromoteTypesLinear(copy.first, copy.last, false);
    if (root->kind == LK_DIADIC) {
        ConvertToVectorOp(root->a);
        ConvertToVectorOp(root->b, isShift(root->op));
    } else if (root->kind == LK_MONADIC) {
        ConvertToVectorOp(root->a);
    } else {
        internal(__LINE__);
    }
    root->op = vectorForm(root->op);
    root->flags |= LN_VEC_OP;
    append(body, copy);
}

struct AcrossArg {
    Object *temp;
    Type *elem;
    Type *addendType;
    const LinearNode *like;
};

LinearNode *emitAcross(LinearList &list, void *p)
{
    auto *a = static_cast<AcrossArg *>(p);
    LinearNode *load = emitLoad(list, a->temp, a->elem, a->like, EVECINDIRECT);
    load->flags |= LN_VEC_OP;
    LinearNode *across = newNode(LK_MONADIC, EVECADDACROSS, a->elem, LN_REFFED | LN_VEC_OP, a->like);
    across->a = load;
    IRO_ListAppend(list, across);
    Type *to = a->addendType;
    if (to && to != a->elem && to->size > a->elem->size && IRO_IsFloatingType(to) == IRO_IsFloatingType(a->elem)) {
        if (to->kind == TK_INT && (static_cast<IntegralType *>(to)->integral & 0xFF) == IT_BOOL)
            internal(__LINE__);
        return emitConversion(list, to, across, a->like);
    }
    return across;
}

// One copy of a running sum: the addend's vector into a temporary, then
// the statement with the temporary's horizontal sum in the addend's place.
void vectorizeReduction(LinearList &body, LinearNode *statement, const LoopPlan &plan, int64_t k)
{
    Object *ivVar = plan.loop->induction->var->object;
    Type *elem = IRO_OptimizerType(statement->narrowType);
    LinearNode *addend = reductionAddend(statement);
    LinearNode *slot = reductionAddendSlot(statement);
    if (!addend)
        internal(__LINE__);
    Object *temp = newVectorTemp(elem, plan.params.vectorSize);
    LinearList part{};
    CopyPlan cp;
    cp.induction = ivVar;
    cp.offset = k * plan.params.stride;
    LinearNode *value = OffsetInductionRefs(part, addend, cp);
    IRO_UnpromoteTypesLinear(part.first, part.last, false);
    value->flags |= LN_REFFED;
    LinearNode *target = emitTarget(part, temp, elem, statement, false, EVECINDIRECT);
    target->flags |= LN_VEC_OP | LN_IND;
    LinearNode *store = emitDiadic(part, EVECASS, elem, target, value, LN_VEC_OP, statement);
    ConvertToVectorOp(store->b);
    append(body, part);
    AcrossArg arg{temp, elem, slot->type, statement};
    CopyPlan sum;
    sum.replace = slot;
    sum.with = emitAcross;
    sum.arg = &arg;
    OffsetInductionRefs(part, statement, sum);
    append(body, part);
}

// Whether the marks the decision read are still on the statements: a
// statement whose stored location is no vector would be copied as a scalar.
bool marksKept(const LoopPlan &plan)
{
    for (LinearNode *s : plan.statements) {
        if (plan.reduction) {
            if (!vecOp(reductionAddend(s)))
                return false;
        } else if (!vecOp(s->a) || !(s->a->flags & LN_VEC_OP_BASE)) {
            return false;
        }
    }
    return true;
}

// The loop's count from a constant start and a constant bound, when the
// loop analysis gives the same.
bool constantCount(LoopRecord *loop, int64_t *count)
{
    LinearNode *init = loop->induction->init ? loop->induction->init->b : nullptr;
    LinearNode *bound = IRO_GetLoopBound(loop);
    if (!init || !bound || !IRO_IsIntConstOperand(init) || !IRO_IsIntConstOperand(bound) || loop->iterCountCode.last ||
        loop->iterCountCond.last)
        return false;
    Type *t = IRO_GetLoopInductionOperand(loop)->type;
    auto value = [t](LinearNode *c) {
        const uint64_t v = uint64_t(IRO_IntConstValue(c)) & 0xFFFFFFFFu;
        return IRO_IsUnsigned(t) ? int64_t(v) : int64_t(int32_t(uint32_t(v)));
    };
    int64_t n = value(bound) - value(init) + (upwardTest(loop) == ELESSEQU ? 1 : 0);
    if (n <= 0 || n != CInt64_GetLongLong(loop->iterCount))
        return false;
    *count = n;
    return true;
}

// A vector loop made, for the second phase: its body from its label to its
// branch back, and the node of the way in after which its set-up goes.
struct VectorLoop {
    LinearNode *setUpAfter;
    LinearNode *first;
    LinearNode *last;
    int32_t vectorSize;
};

bool VectorizeForLoop(const LoopPlan &plan, std::vector<VectorLoop> &made)
{
    LoopRecord *loop = plan.loop;
    if (!marksKept(plan))
        return false;
    FNode *pre = loop->preheader;
    InductionVar *iv = loop->induction;
    LinearNode *enter = pre->last;
    Object *ivVar = iv->var->object;
    Type *ivType = IRO_GetLoopInductionOperand(loop)->type;
    const uint8_t test = upwardTest(loop);
    LinearNode *bound = IRO_GetLoopBound(loop);
    bool hasCount = IRO_ComputeIterationCount(loop, false) && loop->hasIterCount;
    int64_t F = plan.params.unrollFactor;
    if (auto hook = reinterpret_cast<FactorHook>(IRO_Hooks[20]))
        hook(loop, plan.params.stride, &F, hasCount);
    else
        F = int64_t(ComputeUnrollFactor(loop, plan.params.stride, uint64_t(F < 0 ? 0 : F)));
    if (hasCount) {
        if (copts.optimize_for_size && F != 0 && F != 1)
            F >>= 1;
        if (int64_t(loop->bodySize) > int64_t(int8_t(copts.opt_unroll_instr_count)))
            F = 1;
    }
    if (F < 1)
        return false;
    // The copies of one pass cover at most a few hundred elements.
    if (F * plan.params.stride > 256)
        F = 256 / plan.params.stride;
    const int64_t K = int64_t(plan.params.stride) * F;
    const LinearNode *like = enter;

    LinearList code{};
    CodeLabel *rem = CFunc_NewLabel(), *vbody = CFunc_NewLabel();
    Type *logical = IRO_LogicalResultType();
    // Enter the vector loop only when at least K passes are left: then
    // bound - K neither wraps nor leaves the type, nor does i + K. The
    // count is read only after the first test has held, as it must be.
    LinearNode *i0 = emitLoad(code, ivVar, ivType, like);
    LinearNode *n0 = IRO_CopyExprTree(code, bound);
    emitBranch(code, LK_IFNOT, rem, emitDiadic(code, test, logical, i0, n0, LN_REFFED, like), like);
    LinearNode *passes = MakeIterationCountCode(code, loop);
    if (!passes)
        return false;
    MakeUnrolledLoopGuard(loop, code, passes, uint64_t(K - 1), rem);
    // The vector loop runs while a whole pass is left: i <= n - K under
    // `i < n`, i <= n - (K - 1) under `i <= n`.
    const uint64_t span = uint64_t(test == ELESSEQU ? K - 1 : K);
    Object *last = IRO_GetDirectLoadVar(MakeUnrolledLoopBound(code, loop, IRO_CopyExprTree(code, bound), span));
    // The guard has shown that the first pass is due; with
    // `opt_addgotounrolledlooptest` the loop is entered at its test all the
    // same, a layout that keeps one test per pass on the way in. The jump
    // follows the vector temporaries' set-up, which the loop reads.
    CodeLabel *vtest = copts.opt_addgotounrolledlooptest ? CFunc_NewLabel() : nullptr;
    LinearNode *setUpAfter = code.last;

    LinearList body{};
    LinearNode *first = emitLabel(body, vbody, LN_VEC_OP_BASE | LN_VEC_VISITED, like);
    for (int64_t k = 0; k < F; ++k)
        for (LinearNode *s : plan.statements) {
            if (plan.reduction)
                vectorizeReduction(body, s, plan, k);
            else
                vectorizeStatement(body, s, plan, k);
        }
    LinearNode *advanceTarget = emitTarget(body, ivVar, ivType, like, true);
    emitDiadic(body, EADDASS, ivType, advanceTarget, emitConst(body, K, ivType, like), 0, like);
    if (vtest)
        emitLabel(body, vtest, 0, like);
    LinearNode *again = emitDiadic(body, ELESSEQU, logical, emitLoad(body, ivVar, ivType, like),
                                   emitLoad(body, last, ivType, like), LN_REFFED, like);
    LinearNode *back = emitBranch(body, LK_IF, vbody, again, like);
    emitLabel(body, rem, 0, like);
    // With a constant count the vector loop is always entered and leaves a
    // known number of elements; with `opt_unrollvectorpostloop` they run as
    // straight copies of the scalar body behind it, and the scalar loop
    // goes.
    bool dropScalar = false;
    int64_t count = 0;
    if (copts.opt_unrollvectorpostloop && !copts.optimize_for_size && hasCount && constantCount(loop, &count) &&
        count >= K) {
        const uint64_t leftOver = uint64_t(count % K);
        dropScalar = leftOver == 0 || UnrollPostLoop(loop, body, leftOver);
    }

    if (vtest)
        emitBranch(code, LK_GOTO, vtest, nullptr, like);
    append(code, body);
    IRO_InsertNodesBefore(pre, enter, code);
    if (dropScalar) {
        NopFlowNode(loop->succNode);
        NopFlowNode(loop->testNode);
    }
    IRO_Log("Vectorized loop with header %d: stride %d, %lld copies\n", int(loop->header->index),
            int(plan.params.stride), (long long)F);
    made.push_back({setUpAfter, first, back, plan.params.vectorSize});
    return true;
}

// The second phase: each invariant operand a vector operation of a vector
// loop reads for every lane is filled once into a vector temporary on the
// way into the loop, which the loop then reads; equal operands of one loop
// share one. The candidates are found on the vector operations themselves
// rather than among the expression records, which hold only what the back
// end would keep in a scalar temporary (no floating value, no register
// local), the operands vector loops mostly have.
void createVectorTemps(const std::vector<VectorLoop> &loops)
{
    if (!copts.opt_createvectortemps || !IRO_Hooks[9])
        return;
    for (const VectorLoop &v : loops) {
        VectorTemps temps;
        temps.vectorSize = v.vectorSize;
        for (LinearNode *n = v.first; n; n = n->next) {
            if (vecOp(n) && (n->kind == LK_MONADIC || n->kind == LK_DIADIC))
                for (LinearNode **slot : {&n->a, &n->b})
                    if (*slot && ((*slot)->qualifiers & kBroadcast) && (n->kind == LK_DIADIC || slot == &n->a))
                        toVectorTemp(*slot, &temps);
            if (n == v.last)
                break;
        }
        if (temps.init.first) {
            temps.init.last->next = v.setUpAfter->next;
            v.setUpAfter->next = temps.init.first;
        }
    }
}

bool memberCount(LoopRecord *loop, int *count)
{
    *count = 0;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        *count += IRO_IsLoopMember(loop, f) ? 1 : 0;
    return true;
}

// The rotated form the vector loop is built for: the preheader jumps to
// the test at the header; the body is one block laid out after the
// preheader, holding the induction's update, and the header holds nothing
// but its label and the test, which loops back to the body while
// `i < n` or `i <= n` (or `n > i`, `n >= i`) on a 4-byte induction.
bool loopForm(LoopRecord *loop)
{
    FNode *pre = loop->preheader, *test = loop->testNode, *body = loop->succNode;
    if (!test || test != loop->header || !pre || !pre->last || pre->last->kind != LK_GOTO || !body ||
        pre->nextNode != body || body == test || body->nextNode != test)
        return false;
    int members;
    memberCount(loop, &members);
    if (members != 2 || !test->last || test->last->kind != LK_IF || !body->first || body->first->kind != LK_LABEL ||
        test->last->label != body->first->label || !test->first || test->first->kind != LK_LABEL ||
        pre->last->label != test->first->label)
        return false;
    for (LinearNode *n = test->first; n && n != test->last; n = n->next)
        if (!(n->flags & LN_REFFED) && n->kind != LK_LABEL && n->kind != LK_NOP)
            return false;
    InductionVar *iv = loop->induction;
    LinearNode *testExpr = loop->testExpr;
    if (!iv || !iv->var || !iv->update || iv->updateNode != body || (iv->flags & IV_DECREMENTS) || iv->stepExpr ||
        !testExpr || testExpr->kind != LK_DIADIC || test->last->b != testExpr)
        return false;
    LinearNode *operand = IRO_GetLoopInductionOperand(loop), *bound = IRO_GetLoopBound(loop);
    Type *t = operand->type;
    if (IRO_GetDirectLoadVar(operand) != iv->var->object || !t || !IRO_IsIntegralType(t) || t->size != 4 ||
        bound->type != t || iv->var->object->type->size != 4 || IRO_FindSideEffect(testExpr))
        return false;
    switch (upwardTest(loop)) {
    case ELESS: return true;
    // A constant bound at the type's top never ends the loop.
    case ELESSEQU: return !IRO_IsIntConstOperand(bound) || IRO_IntConstValue(bound) != IRO_TypeMaxValue(t);
    default: return false;
    }
}

// The statements of the body in layout order, the induction's update left
// out.
std::vector<LinearNode *> bodyStatements(LoopRecord *loop)
{
    std::vector<LinearNode *> out;
    FNode *body = loop->succNode;
    for (LinearNode *n = body->first; n; n = n->next) {
        if (!(n->flags & LN_REFFED) && n->kind != LK_LABEL && n->kind != LK_NOP && n != loop->induction->update) {
            if (!OpAssigns[n->op] || (n->kind != LK_MONADIC && n->kind != LK_DIADIC))
                internal(__LINE__);
            out.push_back(n);
        }
        if (n == body->last)
            break;
    }
    return out;
}

// The marks the examination left on a loop that stays as it is, which would
// keep its memory accesses from becoming common subexpressions; the blocks
// of a loop taken (an inner loop of a loop refused) keep theirs.
void clearVectorMarks(LoopRecord *loop, const std::vector<LoopPlan> &plans)
{
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        if (!IRO_IsLoopMember(loop, f))
            continue;
        bool taken = false;
        for (const LoopPlan &p : plans)
            taken |= IRO_IsLoopMember(p.loop, f);
        if (taken)
            continue;
        for (LinearNode *n = f->first; n; n = n->next) {
            n->flags &= ~(LN_VEC_OP | LN_VEC_OP_BASE);
            if (n == f->last)
                break;
        }
    }
}

// Whether the loop becomes a vector loop, and how.
bool IsLoopVectorizable(LoopRecord *loop, LoopPlan &plan)
{
    IRO_AnalyzeLoop(loop);
    IRO_FindSuccNode(loop);
    if ((loop->flags & kProhibited) || (loop->flags & kRequired) != kRequired)
        return false;
    if (!loopForm(loop))
        return false;
    InductionVar *iv = loop->induction;
    if (!iv->init || !iv->init->b || !IRO_GetDirectLoadVar(iv->init->a))
        return false;
    LinearNode *bound = IRO_GetLoopBound(loop);
    if (!bound || !(IRO_IsIntConstOperand(bound) || invariant(bound)) || IRO_FindSideEffect(bound))
        return false;
    for (uint8_t &s : gIntSizes)
        s = 0;
    for (uint8_t &s : gFloatSizes)
        s = 0;
    int32_t refs = 0;
    LoopAssignment *list = IRO_CollectLoopAssignments(loop, RecordMemRefSize, &refs);
    if (!list || refs == 0)
        return false;
    int ivs = intVectorSize(), fvs = floatVectorSize();
    bool strong = StoreLoadOverlap(ivs, fvs, 0, refs);
    strong = StoreStoreOverlap(ivs, fvs, 0, refs) || strong;
    bool passes = true;
    for (LoopAssignment *a = list; a; a = a->next) {
        passes = statementPasses(a) && passes;
        passes = passes && !a->hasEmbeddedAssign;
    }
    plan.loop = loop;
    plan.reduction = reductionCandidate(list);
    if (plan.reduction) {
        LinearNode *addend = reductionAddend(list->node);
        if (!addend || !vecOp(addend))
            return false;
    } else if (strong || !passes) {
        return false;
    }
    plan.params = GetVectorizingParameters();
    if (HasTooFewIterations(iv->init->b, bound, plan.params.stride))
        return false;
    plan.statements = bodyStatements(loop);
    if (plan.statements.empty())
        return false;
    // Every statement must cover the elements the induction skips: one of
    // another element size (chars beside ints) or in the other register
    // file would leave elements out or write them twice.
    for (LinearNode *s : plan.statements) {
        Type *T = s->narrowType;
        if (!elementType(T) || vectorSizeFor(T) != plan.params.vectorSize ||
            plan.params.vectorSize / int32_t(T->size) != plan.params.stride)
            return false;
    }
    return true;
}

void walkFreeOfVecOpBase(LinearNode *n, int pre, void *arg)
{
    if (pre && (n->flags & LN_VEC_OP_BASE))
        *static_cast<bool *>(arg) = false;
}

}  // namespace

bool IRO_IsFreeOfVecOpBase(LinearNode *tree)
{
    bool free = true;
    IRO_WalkTree(tree, walkFreeOfVecOpBase, &free);
    return free;
}

bool IRO_LoopVectorizer()
{
    if (!IRO_Hooks[7] || !IRO_Hooks[8] || !IRO_Hooks[11])
        return false;
    IRO_MarkUnpromotableTypesLinear();
    std::vector<LoopPlan> plans;
    std::vector<LoopRecord *> refused;
    for (LoopRecord *loop = IRO_LoopList; loop; loop = loop->next) {
        LinearNode *mark = loop->header ? loop->header->last : nullptr;
        if (!mark || (mark->flags & LN_VEC_VISITED))
            continue;
        mark->flags |= LN_VEC_VISITED;
        LoopPlan plan{};
        bool ok = IsLoopVectorizable(loop, plan);
        IRO_ClearLoopAssignments();
        if (!ok) {
            if (loop->members)
                refused.push_back(loop);
            continue;
        }
        loop->testNode->last->flags |= LN_VEC_OP_BASE;
        plans.push_back(std::move(plan));
    }
    for (LoopRecord *loop : refused)
        clearVectorMarks(loop, plans);
    // Each plan adds code to its own preheader only; the graph is rebuilt
    // once at the end.
    bool changed = false;
    std::vector<VectorLoop> made;
    for (LoopPlan &plan : plans)
        changed |= VectorizeForLoop(plan, made);
    createVectorTemps(made);
    if (changed) {
        // The temporaries are variables the memory sets do not hold yet.
        IRO_ResetDependsKills();
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
        IRO_BuildflowGraph(IRO_FirstLinear);
        IRO_FindLoops();
    }
    return changed;
}
