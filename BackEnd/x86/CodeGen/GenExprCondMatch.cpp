// Which ?: and conditional assignments may become conditional moves: both
// values are then computed whatever the condition says, so they must have
// no side effects, must not fault where the branch form would not have
// evaluated them, and must be cheap enough against how often the statement
// runs.
#include <vector>

#include "BackEnd/x86/CodeGen/GenExprCond.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroUtil.h"

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/CodeGen";

// The throw leaves the function even if the error report returns, so non-void callers such as cost
// can end in a call to this without a return value.
[[noreturn]] void internal(const char *step, int line)
{
    MlInternalError(1, nullptr, kModule, step, line);
    throw RegAll_FunctionAbandoned{};
}

// The ranges rely on the numeric order of the node kinds, so inserting or moving an enumerator can
// change the answer. A kind accepted here is walked through its left operand alone.
bool isUnaryKind(uint8_t k)
{
    return k <= EFORCELOAD || k == ETYPCON || k == EBITFIELD || (k >= EVECPREINC && k <= EVECSUBACROSS);
}
bool isBinaryKind(uint8_t k)
{
    return (k >= EMUL && k <= EBSET) || k == EPOINTERSTAR || k == EDOTSTAR || (k >= EVECASS && k <= EVECSHRASS) ||
           (k >= EVECDIV && k <= EVECMODASS);
}
bool isVectorBinaryKind(uint8_t k) { return (k >= EVECASS && k <= EVECSHRASS) || (k >= EVECDIV && k <= EVECMODASS); }
bool isLeafKind(uint8_t k)
{
    return k == EINTCONST || k == EFLOATCONST || k == ESTRINGCONST || k == EOBJREF || k == EPRECOMP || k == ESETCONST;
}
bool isCall(uint8_t k) { return k == EFUNCCALL || k == EFUNCCALLP; }
bool isFloating(const Type *t) { return t && t->kind == TK_FLOAT; }
bool isScalar(const Type *t)
{
    return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER || t->kind == TK_FLOAT);
}
bool isIntegerLike(const Type *t) { return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER); }

// Follows the operands of unary nodes other than the indirections.
ENode *skipUnary(ENode *e)
{
    // A conversion of a variable's value is peeled down to the EINDIRECT that loads it. Stopping
    // there keeps the load visible to callers that compare values or collect what is read.
    while (isUnaryKind(e->type) && e->type != EINDIRECT && e->type != EVECINDIRECT)
        e = e->left;
    return e;
}

struct DerefItem {
    ENode *node;
    bool direct;  // not under another indirection
};
using DerefList = std::vector<DerefItem>;

// Appends to the list and does not clear it. Recursion handles the earlier operands and the loop
// continues with the last one, while under carries whether an indirection has been passed on the
// way down.
void findDereferenced(DerefList &list, bool under, ENode *e)
{
    for (;;) {
        e = skipUnary(e);
        uint8_t k = e->type;
        if (k == EINDIRECT || k == EVECINDIRECT) {
            // For a load through a pointer variable p, the outer indirection has another
            // indirection as its operand and adds nothing. The next one down records p's EOBJREF,
            // with direct false because under is already set.
            if (e->left->type != EINDIRECT)
                list.push_back({e->left, !under});
            e = e->left;
            under = true;
            continue;
        }
        if (isBinaryKind(k)) {
            findDereferenced(list, under, e->left);
            // The right operand of && or || may not be evaluated, so nothing in it can count as
            // already read by a condition.
            if (k == ELAND || k == ELOR)
                return;
            e = e->right;
            continue;
        }
        if (k == ENULLCHECK) {
            findDereferenced(list, under, e->left);
            e = e->right;
            continue;
        }
        if (k == ECOND) {
            findDereferenced(list, under, e->left);
            findDereferenced(list, under, e->right);
            e = e->third;
            continue;
        }
        if (isCall(k)) {
            for (ENodeList *a = e->args; a; a = a->next)
                findDereferenced(list, under, a->node);
            return;
        }
        if (k == EOBJREF) {
            list.push_back({e, !under});
            return;
        }
        if (isLeafKind(k))
            return;
        // A kind not handled above abandons the function rather than being skipped. A new
        // expression kind that can reach this point also needs a place in
        // dereferencesPointerMemory and cost, which end the same way.
        internal("expr_find_dereferenced_indobjs", 1482);
    }
}

bool dereferencesPointerMemory(ENode *e)
{
    uint8_t k = e->type;
    // Loading a named variable has an EOBJREF as its operand and does not count. Loading through p
    // has p's own load, of pointer type, as its operand and does.
    if (k == EINDIRECT && e->left->type != EOBJREF &&
        ((e->left->rtype && e->left->rtype->kind == TK_POINTER) || e->left->type == EBITFIELD))
        return true;
    if (isUnaryKind(k))
        return dereferencesPointerMemory(e->left);
    if (isBinaryKind(k) || k == ENULLCHECK)
        return dereferencesPointerMemory(e->left) || dereferencesPointerMemory(e->right);
    if (k == ECOND)
        return dereferencesPointerMemory(e->left) || dereferencesPointerMemory(e->right) ||
               dereferencesPointerMemory(e->third);
    if (isLeafKind(k) || isCall(k))
        return false;
    internal("expr_dereferences_pointer_memory", 1356);
}

bool isNonZeroConstant(ENode *divisor)
{
    // Conversions are stripped first, so a divisor written as a converted 4 still counts as a
    // constant. A variable divisor gives false, whatever it may hold at run time.
    while (divisor->type == ETYPCON)
        divisor = divisor->left;
    // Both halves have to be looked at: 0x100000000 has a low half of 0 and a high half of 1, yet
    // is not zero.
    if (divisor->type == EINTCONST)
        return divisor->intval.lo != 0 || divisor->intval.hi != 0;
    return divisor->type == EFLOATCONST && divisor->floatval != 0;
}

// Walk callback whose arg points to a bool the caller has set to false. The flag is only ever
// raised here, so after the first hit later calls return 0 too. Division with a floating result is
// not counted.
int findUnsafeDivision(ENode **slot, int, void *arg)
{
    ENode *n = *slot;
    uint8_t k = n->type;
    if (n->rtype && (n->rtype->kind == TK_INT || n->rtype->kind == TK_ENUM) &&
        (k == EDIV || k == EDIVASS || k == EMODULO || k == EMODASS) && !isNonZeroConstant(n->right)) {
        *static_cast<bool *>(arg) = true;
        return 0;
    }
    return !*static_cast<bool *>(arg);
}

// Decides whether e may be computed when the condition would not have selected it. Side effects
// and integer division by a possible zero reject it outright; only then are its memory reads
// weighed.
bool canSpeculate(ENode *e, const DerefList &condition)
{
    if (IRO_ENodeHasSideEffects(e))
        return false;
    bool unsafe = false;
    IRO_WalkENodeTree(&e, findUnsafeDivision, IRO_WALK_PRE, &unsafe);
    if (unsafe)
        return false;
    // What the condition has already read can be read again.
    DerefList own;
    findDereferenced(own, false, e);
    // A value with no entries, such as a constant, stays covered and is accepted at once. A single
    // uncovered entry does not reject the value but hands it to the pointer memory test, which a
    // plain variable still passes.
    bool covered = true;
    for (const DerefItem &item : own) {
        bool found = false;
        for (const DerefItem &c : condition)
            if (IRO_ENodesEqual(item.node, c.node)) {
                found = true;
                break;
            }
        if (!item.direct || !found) {
            covered = false;
            break;
        }
    }
    if (covered)
        return true;
    return !dereferencesPointerMemory(e);
}

uint32_t cost(ENode *e);

// An address l + r: an index scaled or constant next to a loaded base costs
// only the base.
uint32_t addressCost(ENode *sum, uint32_t extra)
{
    ENode *l = sum->left, *r = sum->right;
    // For a field at offset 4 from a pointer held in a register, the load is 0, the offset is not
    // charged, and extra is 2, giving 2 in all. A shifted index is dropped in the same way.
    if (l->type == EINDIRECT && (r->type == ESHL || r->type == EINTCONST))
        return cost(l) + extra;
    if (r->type == EINDIRECT && (l->type == ESHL || l->type == EINTCONST))
        return cost(r) + extra;
    return cost(l) + cost(r) + extra;
}

// Gives a relative price, compared in branchFree with the statement's weight plus 5. The kinds
// named in the switch must stay ahead of the range tests below, which would otherwise price some
// of them by the general rule.
uint32_t cost(ENode *e)
{
    uint8_t k = e->type;
    switch (k) {
    case EOBJREF: return 0;
    case EINTCONST:
    case EFLOATCONST:
    case ESTRINGCONST:
    case EPRECOMP:
    case ESETCONST: return 1;
    case EFUNCCALL:
    case EFUNCCALLP: return 100;
    case ENULLCHECK: return 5;
    case ECOND: return cost(e->left) + cost(e->right) + cost(e->third) + 2;
    case EINDIRECT:
        if (!isScalar(e->rtype))
            return cost(e->left) + 2;
        if (e->left->type == EOBJREF) {
            Object *o = e->left->object;
            // A local that has been given a register is free to read; other named variables cost
            // 1. The price therefore depends on the register assignment at the time of the call.
            return o && o->datatype == DATA_KIND_LOCAL && RegAll_GetVariableRegister(o) != kNoReg ? 0 : 1;
        }
        if (e->left->type == EADD)
            return addressCost(e->left, 2);
        return cost(e->left) + 2;
    // A conversion is free unless it crosses between floating and non-floating, which adds 6.
    case ETYPCON: return cost(e->left) + (isFloating(e->rtype) != isFloating(e->left->rtype) ? 6 : 0);
    case EVECINDIRECT: return cost(e->left) + 4;
    case EVECADDACROSS:
    case EVECSUBACROSS: return cost(e->left) + 6;
    case ELAND:
    case ELOR: return cost(e->left) + 2;
    default: break;
    }
    if (k <= EFORCELOAD || k == EBITFIELD)
        return cost(e->left) + 1;
    if (k >= EVECPREINC && k <= EVECSUBACROSS)
        return cost(e->left) + 2;
    if (k == EADD && e->rtype && e->rtype->kind == TK_POINTER)
        return addressCost(e, 1);
    // Vector kinds also satisfy isBinaryKind, so this test has to come first for their own
    // multiply and divide surcharges to apply.
    if (isVectorBinaryKind(k))
        return cost(e->left) + cost(e->right) + 1 +
               (k == EVECMUL   ? 10
                : k == EVECDIV ? 30
                               : 0) +
               (isFloating(e->rtype) ? 4 : 0);
    if (isBinaryKind(k))
        return cost(e->left) + cost(e->right) + 1 +
               (k == EMUL   ? 5
                : k == EDIV ? 15
                            : 0) +
               (isFloating(e->rtype) ? 4 : 0);
    internal("expr_calculate_cond_cost", 1818);
}

// A null operand makes this false, which lets isMinMax pass its absent first value for a
// conditional assignment without a separate check.
bool equal(ENode *a, ENode *b) { return a && b && IRO_ENodesEqual(a, b); }

// c ? x : y where c compares (or is) x or y: a minimum, maximum or select
// whose values the condition has already read.
bool isMinMax(ENode *node)
{
    bool assign = node->type == ECONDASS;
    ENode *c = skipUnary(node->left);
    ENode *a = assign ? nullptr : skipUnary(node->right);
    ENode *b = skipUnary(node->third);
    // Covers x ? x : y, where the loaded condition is itself one of the two values.
    if (c->type == EINDIRECT || c->type == EVECINDIRECT)
        return equal(c, a) || equal(c, b);
    if (!isBinaryKind(c->type))
        return false;
    ENode *l = skipUnary(c->left), *r = skipUnary(c->right);
    if (!assign) {
        // In a < b ? a : b the left operand matches the first value here, and the right operand
        // matches the second in the final test. When both values are equal, one match is enough.
        if (!equal(l, a) && !equal(l, b))
            return false;
        if (equal(a, b))
            return true;
    }
    if (c->type == ELAND || c->type == ELOR)
        return false;
    return assign ? equal(r, b) : equal(r, a) || equal(r, b);
}

bool branchFree(ENode *node, uint32_t weight)
{
    // only integers and floating values have conditional moves
    const Type *t = node->right->rtype;
    if (!isIntegerLike(t) && !isFloating(t))
        return false;
    // Integer and floating conditional moves are enabled by separate options, so one family can be
    // off while the other is still used.
    if (!copts.use_cmov && isIntegerLike(t))
        return false;
    if (!copts.use_fcmov && isFloating(t))
        return false;
    if (IRO_ENodeHasSideEffects(node->right) || IRO_ENodeHasSideEffects(node->third))
        return false;
    // The values are computed before the condition: one that reads what the
    // condition writes (a derived-to-base conversion's (t = p) ? t + 4 : 0)
    // would see the old value.
    if (IRO_ENodeHasSideEffects(node->left))
        return false;
    // Accepted ahead of the cost limit, so a minimum or maximum is marked whatever the statement's
    // weight.
    if (isMinMax(node))
        return true;
    // A conditional assignment prices only its third operand, as the other outcome leaves the
    // destination unchanged. For integers in registers, c ? a * b : 0 costs 6 + 1 = 7: over the
    // limit of 6 at weight 1, within the limit of 13 at weight 8.
    uint32_t k = node->type == ECOND ? cost(node->right) + cost(node->third) : cost(node->third);
    DerefList condition;
    findDereferenced(condition, false, node->left);
    // Both values are computed whatever the condition says: one that reads
    // memory through a pointer the condition has not read may fault where
    // the branch would not have evaluated it, so it keeps the branch.
    return canSpeculate(node->right, condition) && canSpeculate(node->third, condition) && k <= weight + 5;
}

// Works bottom up and returns the same node, changing only flags. Nested conditionals are judged
// on their own, before the one around them. Kinds not listed here are not entered, so conditionals
// below them stay unmarked and take the branch form.
ENode *match(ENode *e, uint32_t weight)
{
    uint8_t k = e->type;
    if (isUnaryKind(k)) {
        e->left = match(e->left, weight);
    } else if (isBinaryKind(k)) {
        e->left = match(e->left, weight);
        e->right = match(e->right, weight);
    } else if (k == EFUNCCALL) {
        e->left = match(e->left, weight);
        for (ENodeList *a = e->args; a; a = a->next)
            a->node = match(a->node, weight);
    } else if (k == ECOND || k == ECONDASS) {
        e->left = match(e->left, weight);
        // In a conditional assignment the right operand is the destination rather than a value to
        // choose, so it is not searched.
        if (k == ECOND)
            e->right = match(e->right, weight);
        e->third = match(e->third, weight);
        if (branchFree(e, weight))
            e->flags |= GENEXPR_FLAG_BRANCHFREE;
    }
    return e;
}

}  // namespace

uint32_t GenExpr_WeightOfLoopDepth(uint32_t depth)
{
    uint32_t weight = 1;
    // Depth 4 gives 4096 and depth 5 gives 4097. Multiplying by 8 at every level would wrap the
    // 32-bit weight to 0 at depth 11 and make the deepest loops look the cheapest.
    for (uint32_t i = 0; i < depth; ++i)
        weight = weight < 4096 ? weight * 8 : weight + 1;
    return weight;
}

void GenExpr_MatchConditionals(Statement *statements, bool weightsAreLoopDepths)
{
    for (Statement *s = statements; s; s = s->next) {
        // The range test relies on the order of the statement kinds. Statements without an
        // expression, such as a return with no value, are passed over.
        if (s->type < ST_EXPRESSION || s->type > ST_RETURN || !s->expr)
            continue;
        // The same field holds either a depth or a weight, so the flag must match what the caller
        // stored. Depth 2 taken as a weight would allow a cost of 7 instead of 69.
        uint32_t weight = weightsAreLoopDepths ? GenExpr_WeightOfLoopDepth(s->loopWeight) : s->loopWeight;
        s->expr = match(s->expr, weight);
    }
}
