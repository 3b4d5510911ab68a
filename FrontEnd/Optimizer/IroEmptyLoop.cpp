#include "FrontEnd/Optimizer/IroEmptyLoop.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLiveness.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroLoopTransform.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <vector>

namespace {

constexpr uint32_t kForbidding = LP_HAS_CALLS | LP_HAS_NONASSIGN | LP_INDUCTION_NOT_FOUND | LP_HAS_ASM |
                                 LP_HAS_NONCANONICAL_STEP | LP_FORM_UNRECOGNIZABLE;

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

struct Pass {
    bool livenessRan = false;

    // The liveness is computed for the code as it is: a removal changes
    // the code, so it is computed again before a later loop reads it.
    void needLiveness()
    {
        if (!livenessRan) {
            IRO_ComputeLiveness();
            livenessRan = true;
        }
    }

    bool deadAfter(LoopRecord *loop, InductionVar *iv)
    {
        IroVar *v = iv->var;
        if ((loop->flags & LP_HAS_MULTIPLE_EXITS) || !v || v->addressed || v->object->datatype != DATA_KIND_LOCAL ||
            CParser_IsVolatileObject(v->object))
            return false;
        needLiveness();
        FNode *after = loop->testNode->nextNode;
        return !after || !IRO_IsLiveAt(v->index, after->first);
    }

    bool canRemoveRedundant(LoopRecord *loop, const std::vector<LinearNode *> &parts)
    {
        if ((loop->flags & kForbidding) || !(loop->flags & LP_HEADER_FOLLOWS_UPDATE) || !loop->induction ||
            !loop->induction->updateNode->mustReach1 || !loop->testExpr)
            return false;
        bool onlyParts = true;
        IRO_ForEachLoopMember(loop, [&](FNode *f) {
            for (LinearNode *n = f->first; n && onlyParts; n = n->next) {
                if (!contains(parts, n) && n->kind != LK_NOP && n->kind != LK_LABEL && !(n->flags & LN_REFFED))
                    onlyParts = false;
                if (n == f->last)
                    break;
            }
        });
        if (!onlyParts)
            return false;
        LinearNode *bound = IRO_GetLoopBound(loop);
        if (!bound || !(IRO_IsIntConstOperand(bound) || (bound->flags & LN_LOOP_INVARIANT)))
            return false;
        for (InductionVar *iv = loop->inductions; iv; iv = iv->next) {
            if (iv != loop->induction)
                IRO_FindInductionInit(loop, iv);
            if (IRO_ComputeInductionFinalValue(loop, iv, false)) {
                if (!iv->updateNode->mustReach) {
                    FNode *exit;
                    LinearNode *point;
                    IRO_GetLoopExitNode(loop, &exit, &point);
                    if (!exit || !point)
                        return false;
                }
            } else if ((loop->flags & LP_IF_EXPR_NONCANONICAL) || !deadAfter(loop, iv)) {
                return false;
            }
        }
        return true;
    }
};

// A value nobody reads: its effects stay as statements of their own, the
// comparisons and arithmetic around them go (a comparison left behind
// would still be generated as a branch). Operators that order or choose
// their operands stay whole.
void keepEffectsOnly(LinearNode *n)
{
    if (!IRO_FindSideEffect(n)) {
        IRO_NopExprTree(n);
        return;
    }
    n->flags &= ~LN_REFFED;
    if (IRO_IsSideEffectNode(n) || (n->kind != LK_MONADIC && n->kind != LK_DIADIC) || n->op == EINDIRECT ||
        n->op == ELAND || n->op == ELOR || n->op == ECOMMA)
        return;
    LinearNode *a = n->a, *b = n->kind == LK_DIADIC ? n->b : nullptr;
    n->kind = LK_NOP;
    n->flags &= LN_BLOCK_START;
    n->a = n->b = nullptr;
    keepEffectsOnly(a);
    if (b)
        keepEffectsOnly(b);
}

// The loop branch that ends the test node goes: control falls out of the
// loop. The condition's effects stay, except the induction updates the
// caller replaces.
void removeBranch(LoopRecord *loop, bool dropUpdates)
{
    LinearNode *branch = loop->testNode->last;
    LinearNode *cond = branch->b;
    IRO_NopExprTree(branch);
    if (!cond)
        return;
    cond->flags &= ~LN_REFFED;
    bool holdsUpdate = false;
    if (dropUpdates)
        for (InductionVar *iv = loop->inductions; iv; iv = iv->next)
            holdsUpdate |= IRO_TreeContainsNode(cond, iv->update) != 0;
    if (holdsUpdate)
        IRO_NopExprTree(cond);
    else
        keepEffectsOnly(cond);
}

void markStoreTarget(LinearNode *n)
{
    for (LinearNode *t = n; t; t = t->kind == LK_MONADIC ? t->a : nullptr) {
        t->flags &= ~LN_USED;
        t->flags |= LN_ASSIGNED;
    }
}

// var = final value, linked after `after`.
void insertFinalStore(LinearNode *after, InductionVar *iv)
{
    LinearNode *update = iv->update;
    LinearNode *value;
    if (iv->finalValueCode.last) {
        value = IRO_CopyExprTreeAfter(iv->finalValueCode.last, &after);
    } else {
        value = IRO_AllocLinearNode(LK_OPERAND);
        value->statement = update->statement;
        value->type = update->type;
        IRO_MakeIntConstNode(value, uint64_t(CInt64_GetLongLong(iv->finalValue)));
        IRO_InsertNodeAfter(after, value);
        after = value;
    }
    LinearNode *target = IRO_CopyExprTreeAfter(update->a, &after);
    markStoreTarget(target);
    auto *store = static_cast<LinearNode *>(IroMalloc_ArenaAlloc(sizeof(LinearNode)));
    *store = *update;
    store->kind = LK_DIADIC;
    store->op = EASS;
    store->flags &= ~(LN_REFFED | LN_BLOCK_START | LN_LOOP_INVARIANT | LN_INV_ASS_CAND);
    store->a = target;
    store->b = value;
    store->c = nullptr;
    store->expr = nullptr;
    IRO_InsertNodeAfter(after, store);
}

// The linear node a store before `point` follows. A node of labels only
// takes it after its last label, which a jump may target.
LinearNode *placeBefore(LinearNode *point)
{
    if (point->kind == LK_LABEL)
        return point;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        if (n->next == point)
            return n;
    return nullptr;
}

bool removePossiblyEmpty(Pass &pass, LoopRecord *loop)
{
    // Where the final stores go, settled before the code changes.
    std::vector<std::pair<InductionVar *, LinearNode *>> stores;
    for (InductionVar *iv = loop->inductions; iv; iv = iv->next) {
        if (pass.livenessRan && pass.deadAfter(loop, iv))
            continue;
        if (!iv->hasFinalValue)
            return false;  // the checks let it through only when it is dead
        LinearNode *after;
        if (iv->updateNode->mustReach) {
            after = iv->update;
        } else {
            FNode *exit;
            LinearNode *point;
            IRO_GetLoopExitNode(loop, &exit, &point);
            after = exit && point ? placeBefore(point) : nullptr;
            if (!after)
                return false;
        }
        stores.emplace_back(iv, after);
    }
    // The stores copy the updates' targets before the updates go.
    for (auto &[iv, after] : stores)
        insertFinalStore(after, iv);
    removeBranch(loop, true);
    for (InductionVar *iv = loop->inductions; iv; iv = iv->next)
        IRO_NopExprTree(iv->update);
    return true;
}

bool canRemoveZeroOrOne(LoopRecord *loop)
{
    if (!loop->hasIterCount)
        return false;
    int64_t count = CInt64_GetLongLong(loop->iterCount);
    if (count != 0 && count != 1)
        return false;
    IRO_FindSuccNode(loop);
    if (loop->flags & LP_FORM_UNRECOGNIZABLE)
        return false;
    bool plainForm = loop->testNode == loop->header && loop->testNode != loop->succNode;
    return plainForm ? count == 0 : count == 1;
}

// Loops removed or stripped of their branch, each apart from the others
// changed in the round; false when none could be.
bool removeRound(Pass &pass)
{
    return IRO_VisitLoopsOfRound([&pass](LoopRecord *loop) {
        IRO_AnalyzeLoop(loop);
        LinearNode *branch = loop->testNode ? loop->testNode->last : nullptr;
        if (!branch || (branch->kind != LK_IF && branch->kind != LK_IFNOT))
            return false;
        std::vector<LinearNode *> parts;
        for (InductionVar *iv = loop->inductions; iv; iv = iv->next)
            collectTree(iv->update, parts);
        parts.push_back(branch);
        collectTree(branch->b, parts);
        bool removed = false;
        if (pass.canRemoveRedundant(loop, parts) && removePossiblyEmpty(pass, loop)) {
            IRO_Log("Removing empty loop at %d\n", int(loop->header->index));
            removed = true;
        } else if (canRemoveZeroOrOne(loop)) {
            removeBranch(loop, false);
            IRO_Log("Removing the loop branch of a loop run %d times\n", int(CInt64_GetLongLong(loop->iterCount)));
            removed = true;
        }
        // The code changed: the next loop that asks sees it afresh.
        if (removed)
            pass.livenessRan = false;
        return removed;
    });
}

}  // namespace

uint8_t IRO_RemoveAllEmptyLoops()
{
    Pass pass;
    bool changed = false;
    // Each removal takes a back edge away, so the rounds end. The graph, the
    // loops and the liveness are made again for the code as it now is.
    for (int round = 0; round < 64 && removeRound(pass); ++round) {
        changed = true;
        pass.livenessRan = false;
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
        IRO_BuildflowGraph(IRO_FirstLinear);
        if (copts.opt_dead_code)
            IRO_RemoveUnreachable();
    }
    IRO_RecomputeReffedFlags(IRO_FirstLinear);
    if (changed)
        IRO_FindLoops();
    return changed ? 1 : 0;
}
