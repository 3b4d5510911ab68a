#include "FrontEnd/Optimizer/IroLoopReversal.h"

#include <vector>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependenceAnalysis.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUnpromote.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

namespace {

// The loop flags that refuse a loop: calls, statements that assign nothing,
// no or several inductions, several exits, a downward step, assembler, a
// while (n--) form, an unrecognized shape; and control flow, since the
// dependence test reads a straight-line body.
constexpr uint32_t kProhibited = LP_HAS_CALLS | LP_HAS_NONASSIGN | LP_INDUCTION_NOT_FOUND | LP_HAS_MULTIPLE_INDUCTIONS |
                                 LP_HAS_MULTIPLE_EXITS | LP_STEP_IS_NEG_ONE | LP_STEP_IS_NEG | LP_HAS_ASM |
                                 LP_WHILE_LOOP | LP_FORM_UNRECOGNIZABLE | LP_HAS_CNTRLFLOW;

using ReversalHook = bool (*)(LoopRecord *);

bool intConst(LinearNode *n, int64_t *value)
{
    if (!IRO_IsIntConstOperand(n))
        return false;
    *value = int64_t(IRO_IntConstValue(n));
    return true;
}

// Whether `value` is one of the type's values.
bool fits(int64_t value, const Type *type)
{
    if (!type || !IRO_IsIntegralType(type) || type->size > 8)
        return false;
    if (type->size == 8)
        return !IRO_IsUnsigned(type) || value >= 0;
    uint64_t v = uint64_t(value);
    IRO_NormalizeConstForType(&v, type);
    return int64_t(v) == value;
}

// Where the variable's final value is stored after the loop: the start of
// the block the loop leaves to, when only the loop reaches it. Another path
// into it would need a block of its own before it, which the loop services
// are to supply.
LinearNode *exitInsertionPoint(LoopRecord *loop)
{
    FNode *exit = loop->loopExitSuccessor, *test = loop->testNode;
    if (!exit || !test || loop->loopExitNum != 1 || exit->numPred != 1 || !exit->first)
        return nullptr;
    if (IRO_NodeTable[exit->pred[0]] != test)
        return nullptr;
    if (exit->first->kind == LK_LABEL)
        return exit->first;
    return test->last && test->last->next == exit->first ? test->last : nullptr;
}

// A store that no pass writes apart from the others (a scalar, a location
// the induction does not move, an index read from memory) keeps the value of
// whichever pass runs last, which reversal changes.
// Volatile accesses keep their order.
bool storesMovePerPass()
{
    for (LoopAssignment *a = IRO_LoopAssignments(); a; a = a->next) {
        if (!a->store || !(a->store->flags & MR_UNIT_STRIDE) || (a->store->node->qualifiers & LQ_VOLATILE))
            return false;
        for (MemRef *r = a->loads; r; r = r->next)
            if (r->node->qualifiers & LQ_VOLATILE)
                return false;
    }
    return true;
}

bool loadsAndStoresPass(LoopRecord *loop)
{
    int32_t refs = 0;
    LoopAssignment *list = IRO_CollectLoopAssignments(loop, nullptr, &refs);
    bool ok = list && storesMovePerPass() && !StoreLoadOverlap(0, 0, 1, refs) && !StoreStoreOverlap(0, 0, 1, refs);
    IRO_ClearLoopAssignments();
    return ok;
}

uint8_t inverted(uint8_t op)
{
    switch (op) {
    case EPOSTINC: return EPOSTDEC;
    case EPREINC: return EPREDEC;
    case EADDASS: return ESUBASS;
    case EADD: return ESUB;
    default: return op;
    }
}

bool updateInvertible(LinearNode *update)
{
    if (!update)
        return false;
    if (update->kind == LK_MONADIC)
        return update->op == EPOSTINC || update->op == EPREINC;
    if (update->kind != LK_DIADIC)
        return false;
    if (update->op == EADDASS)
        return true;
    return update->op == EASS && update->b && update->b->kind == LK_DIADIC && update->b->op == EADD;
}

bool reversible(LoopRecord *loop)
{
    if ((loop->flags & kProhibited) || !(loop->flags & LP_STEP_IS_POS))
        return false;
    if (auto hook = reinterpret_cast<ReversalHook>(IRO_Hooks[17]); hook && !hook(loop))
        return false;
    if (!IRO_LoopPassesForReversalDefault(loop))
        return false;
    return loadsAndStoresPass(loop);
}

void reverse(LoopRecord *loop, LinearNode *exitPoint)
{
    InductionVar *iv = loop->induction;
    LinearNode *test = loop->testExpr, *bound = IRO_GetLoopBound(loop), *start = iv->init->b;
    int64_t step = CInt64_GetLongLong(iv->step), final = CInt64_GetLongLong(iv->finalValue);
    // An != test becomes >= too: kept as !=, the reversed loop would stop
    // before the pass at the start value.
    test->op = EGREATEREQU;
    IRO_MakeIntConstNode(bound, IRO_IntConstValue(start));
    IRO_MakeIntConstNode(start, uint64_t(final - step));
    LinearNode *update = iv->update;
    if (update->kind == LK_DIADIC && update->op == EASS)
        update->b->op = inverted(update->b->op);
    else
        update->op = inverted(update->op);
    // After the loop the variable holds what the counting-up loop left.
    LinearNode *after = exitPoint;
    LinearNode *target = IRO_CopyExprTreeAfter(update->a, &after);
    LinearNode *value = IRO_AllocLinearNode(LK_OPERAND);
    value->type = target->type;
    value->statement = update->statement;
    IRO_InsertNodeAfter(after, value);
    IRO_MakeIntConstNode(value, uint64_t(final));
    LinearNode *store = IRO_AllocLinearNode(LK_DIADIC);
    store->op = EASS;
    store->type = target->type;
    store->statement = update->statement;
    store->a = target;
    store->b = value;
    IRO_InsertNodeAfter(value, store);
}

}  // namespace

bool IRO_LoopPassesForReversalDefault(LoopRecord *loop)
{
    InductionVar *iv = loop->induction;
    LinearNode *test = loop->testExpr;
    if (!iv || !test || test->kind != LK_DIADIC || !loop->testNode || loop->testNode != loop->header)
        return false;
    if (IRO_FindSideEffect(test))
        return false;
    if (test->op != ELESS && test->op != ELESSEQU && test->op != ENOTEQU)
        return false;
    if (!(loop->flags & LP_INDUCTION_AT_LEFT) || !(loop->flags & LP_HEADER_FOLLOWS_UPDATE))
        return false;
    // The update must end the pass: in the block that tests, it runs before
    // the test reads the variable, unless the test ends the body's own block.
    if (iv->updateNode == loop->testNode) {
        bool backToItself = false;
        for (uint16_t k = 0; k < loop->testNode->numSucc; ++k)
            backToItself |= IRO_NodeTable[loop->testNode->succ[k]] == loop->testNode;
        if (!backToItself)
            return false;
    }
    for (LinearNode *n = loop->testNode->first; n; n = n->next) {
        if (!(n->flags & LN_REFFED) && n != loop->testNode->last && n->kind != LK_LABEL && n->kind != LK_NOP &&
            n != iv->update)
            return false;
        if (n == loop->testNode->last)
            break;
    }
    int64_t bound, start;
    if (!intConst(IRO_GetLoopBound(loop), &bound) || !iv->init || !iv->init->b || !intConst(iv->init->b, &start))
        return false;
    if (!IRO_GetDirectLoadVar(iv->init->a) || !updateInvertible(iv->update) || iv->stepExpr)
        return false;
    if (!iv->updateNode || !iv->updateNode->mustReach1)
        return false;
    if (!IRO_ComputeInductionFinalValue(loop, iv, false) || !iv->hasFinalValue)
        return false;
    // The reversed loop stops once the variable falls below the start: that
    // value must exist in the variable's type and in the type the test
    // compares in, and the new start must too.
    int64_t step = CInt64_GetLongLong(iv->step), final = CInt64_GetLongLong(iv->finalValue);
    if (step <= 0 || start == INT64_MIN || start - step > start)
        return false;
    Type *varType = iv->update->a ? iv->update->a->type : nullptr;
    Type *testType = IRO_GetLoopInductionOperand(loop)->type;
    for (Type *t : {varType, testType, iv->init->b->type, IRO_GetLoopBound(loop)->type})
        if (!fits(start - step, t) || !fits(start, t) || !fits(final - step, t) || !fits(final, t))
            return false;
    return true;
}

bool IRO_LoopReversal()
{
    IRO_MarkUnpromotableTypesLinear();
    std::vector<std::pair<LoopRecord *, LinearNode *>> chosen;
    for (LoopRecord *loop = IRO_LoopList; loop; loop = loop->next) {
        // A loop with another inside it has a second induction and control
        // flow: the analysis refuses it.
        IRO_AnalyzeLoop(loop);
        if (!reversible(loop))
            continue;
        LinearNode *exitPoint = exitInsertionPoint(loop);
        if (!exitPoint)
            continue;
        chosen.emplace_back(loop, exitPoint);
    }
    for (auto &[loop, exitPoint] : chosen) {
        reverse(loop, exitPoint);
        IRO_Log("Reversed loop with header %d\n", int(loop->header->index));
    }
    return !chosen.empty();
}
