#include "FrontEnd/Optimizer/IroCounterLoop.h"

#include <cstring>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLiveness.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroLoopTransform.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroCounterLoop";

[[noreturn]] void internal(int line) { CError_Internal(kModule, line); }

// A loop with a call or asm may change what the count reads behind the
// counter's back; a while (n--) test and an unrecognized form have no
// count the code generator could run.
constexpr uint32_t kProhibited =
    LP_HAS_CALLS | LP_INDUCTION_NOT_FOUND | LP_HAS_ASM | LP_WHILE_LOOP | LP_FORM_UNRECOGNIZABLE;

bool isBranch(const LinearNode *n) { return n && (n->kind == LK_IF || n->kind == LK_IFNOT); }

// Whether the header runs nothing but its test: the reshaped loop tests at
// its top, before whatever the header did ahead of the test on each pass,
// so such work would run once too few times before the first test.
bool onlyTheTest(const FNode *h)
{
    for (LinearNode *n = h->first; n && n != h->last; n = n->next)
        if (!(n->flags & LN_REFFED) && n->kind != LK_LABEL && n->kind != LK_NOP)
            return false;
    return !IRO_FindSideEffect(h->last->b);
}

LinearNode *countConstant(CInt64 count, const LinearNode *like)
{
    LinearNode *n = IRO_AllocLinearNode(LK_OPERAND);
    n->op = EINTCONST;
    n->type = &stunsignedlong;
    n->statement = like->statement;
    n->index = IRO_NumLinear++;
    n->enode = IRO_NewIntConstENode(uint64_t(CInt64_GetLongLong(count)), &stunsignedlong);
    return n;
}

bool contains(const LoopRecord *outer, const LoopRecord *inner)
{
    return outer != inner && outer->members && inner->members &&
           SmallBitVector_IsSubset(inner->members, outer->members);
}

}  // namespace

void IsLoopCounterLoop(LoopRecord *loop)
{
    IRO_AnalyzeLoop(loop);
    IRO_FindSuccNode(loop);
    InductionVar *iv = loop->induction;
    if (iv) {
        iv->hasFinalValue = 0;
        iv->finalValue = CInt64_FromLongLong(0);
    }
    if ((loop->flags & kProhibited) || !iv || !iv->update)
        return;
    FNode *pre = loop->preheader, *h = loop->header;
    // The preheader jumps over the body to the test, which ends the header.
    if (loop->testNode != h || !pre || !pre->last || pre->last->kind != LK_GOTO || !loop->succNode ||
        pre->nextNode != loop->succNode || loop->succNode == loop->testNode || !isBranch(h->last) || !h->first ||
        h->first->kind != LK_LABEL || pre->last->label != h->first->label || !onlyTheTest(h))
        return;
    bool constant = loop->hasIterCount && !loop->iterCountCode.last;
    if (copts.opt_markvariablecounterloops && (!loop->hasIterCount || constant))
        IRO_ComputeIterationCount(loop, true);
    if (!loop->hasIterCount)
        return;
    if (!IRO_ComputeInductionFinalValue(loop, iv, copts.opt_markvariablecounterloops != 0))
        return;
    LinearNode *branch = h->last;
    branch->flags |= LN_COUNTER_LOOP;
    auto *info = static_cast<CountedLoopInfo *>(IroMalloc_ArenaAlloc(sizeof(CountedLoopInfo)));
    std::memset(static_cast<void *>(info), 0, sizeof *info);
    branch->countedLoop = info;
    info->count = loop->iterCountCode.last ? loop->iterCountCode.last : countConstant(loop->iterCount, branch);
    // A count from code holds only under its condition: the code generator
    // must see it whichever list carries it.
    info->countCond = iv->finalValueCond.last ? iv->finalValueCond.last : loop->iterCountCond.last;
}

void IRO_TransformCounterLoop(LoopRecord *loop, bool *changed)
{
    FNode *pre = loop->preheader, *h = loop->testNode;
    LinearNode *branch = h ? h->last : nullptr;
    if (*changed || !pre || !isBranch(branch) || !(branch->flags & LN_COUNTER_LOOP) || !branch->countedLoop ||
        !pre->last || pre->last->kind != LK_GOTO)
        return;
    CountedLoopInfo *info = branch->countedLoop;

    // The new header: a copy of the test, leaving the loop when it fails.
    FNode *top = IRO_NewLabelNodeAfter(pre, branch);
    LinearNode *test = top->last;
    LinearList cond{};
    LinearNode *copy = IRO_CopyExprTree(cond, branch->b);
    copy->flags |= LN_REFFED;
    IRO_InsertNodesBefore(top, test, cond);
    test->kind = branch->kind == LK_IF ? LK_IFNOT : LK_IF;
    test->type = branch->type;
    test->b = copy;
    test->flags = (branch->flags & ~(LN_END_LOOP | LN_COUNTER_LOOP)) | LN_BEGIN_LOOP;
    test->countedLoop = info;
    info->otherIf = branch;

    // The preheader falls into the new header.
    pre->last->kind = LK_NOP;
    pre->last->label = nullptr;

    // Where the loop goes when the copied test fails: right after the old
    // header, which now closes the loop with a jump back to the top.
    FNode *out = IRO_NewLabelNodeAfter(h, branch);
    test->label = out->first->label;
    IRO_NopExprTree(branch->b);
    branch->b = nullptr;
    branch->kind = LK_GOTO;
    branch->label = top->first->label;
    branch->flags = (branch->flags & ~(LN_COUNTER_LOOP | LN_BEGIN_LOOP)) | LN_END_LOOP;
    branch->countedLoop = nullptr;

    IRO_BuildFlowNodeTable();
    IRO_ComputeFlowEdges();
    IRO_ComputeDominators();
    if (FNode *entry = IRO_CreatePreheader(loop, top, pre)) {
        loop->preheader = entry;
        *changed = true;
    }
    if (!loop->members)
        internal(__LINE__);
    SmallBitVector_SetBit(top->index, loop->members);
    loop->testExpr = copy;
    loop->testNode = loop->header = top;
    IRO_FindLoopTailsAndExits(loop);
}

// The loop analysis reads only loops that fall out of their test, so the
// facts of the reshaped loop are those the marking found: the reshaping
// moves the test and keeps the body, the induction and its update.
void IRO_FinalizeCounterLoop(LoopRecord *loop)
{
    LinearNode *test = loop->header ? loop->header->last : nullptr;
    InductionVar *iv = loop->induction;
    if (!test || !(test->flags & LN_BEGIN_LOOP) || !test->countedLoop || !iv || !iv->var)
        return;
    CountedLoopInfo *info = test->countedLoop;
    info->finalValue = iv->finalValue;
    info->finalValueCode = iv->finalValueCode.last;
    IRO_ComputeLiveness();
    info->init = iv->init;
    if (loop->flags & LP_HAS_MULTIPLE_EXITS)
        return;
    Object *object = iv->var->object;
    bool qualifies =
        object && !iv->var->addressed && object->datatype == DATA_KIND_LOCAL && !CParser_IsVolatileObject(object);
    FNode *body = loop->header->nextNode;
    bool reaches = body && body->first && IRO_IsLiveAt(iv->var->index, body->first);
    if (loop->flags & LP_IND_USED_IN_LOOP) {
        if (qualifies && reaches)
            info->kind = 2;
        return;
    }
    if (qualifies && reaches)
        info->kind = 1;
    // Only a local nothing else reaches may lose its update: a global, a
    // variable whose address escapes, or a volatile one may be read where
    // the liveness does not look.
    if (qualifies) {
        iv->update->dropAtDelinearize = 1;
        info->removedUpdate = iv->update;
    }
}

void IRO_MarkInnerLoops(LoopRecord *list)
{
    for (LoopRecord *r = list; r; r = r->next) {
        r->flags |= LP_INNER_LOOP;
        r->loopNest = 0;
    }
    for (LoopRecord *r = list; r; r = r->next)
        for (LoopRecord *o = list; o; o = o->next)
            if (contains(r, o)) {
                r->flags &= ~LP_INNER_LOOP;
                break;
            }
}

void IRO_ComputeLoopNest(LoopRecord *inner, LoopRecord *list)
{
    for (LoopRecord *r = list; r; r = r->next) {
        r->flags &= ~LP_TO_BE_VISITED;
        r->loopNest = 0;
    }
    for (LoopRecord *r = list; r; r = r->next)
        if (contains(r, inner)) {
            r->flags |= LP_TO_BE_VISITED;
            r->loopNest = 1;
        }
    for (LoopRecord *v = list; v; v = v->next)
        if (v->flags & LP_TO_BE_VISITED)
            for (LoopRecord *r = list; r; r = r->next)
                if (contains(r, v))
                    ++r->loopNest;
}

void IRO_UnmarkNestedCounterLoops(LoopRecord *list)
{
    IRO_MarkInnerLoops(list);
    for (LoopRecord *inner = list; inner; inner = inner->next) {
        if (!(inner->flags & LP_INNER_LOOP))
            continue;
        IRO_ComputeLoopNest(inner, list);
        for (LoopRecord *r = list; r; r = r->next) {
            LinearNode *test = r->testNode ? r->testNode->last : nullptr;
            if (!test || !(test->flags & LN_BEGIN_LOOP) || r->loopNest < 2)
                continue;
            test->flags &= ~LN_BEGIN_LOOP;
            CountedLoopInfo *info = test->countedLoop;
            if (!info || !info->otherIf)
                internal(__LINE__);
            info->otherIf->flags &= ~LN_END_LOOP;
            if (info->removedUpdate)
                info->removedUpdate->dropAtDelinearize = 0;
            info->removedUpdate = nullptr;
            info->count = info->finalValueCode = info->countCond = nullptr;
            info->kind = 0;
        }
    }
    IRO_CheckUserBreak();
}

bool IRO_MarkCounterLoops()
{
    bool any = false;
    // One loop a round: the reshaping renumbers the graph under the other
    // loops' records.
    for (int round = 0; round < 64; ++round) {
        IRO_FindLoops();
        bool changed = false;
        for (LoopRecord *loop = IRO_LoopList; loop && !changed; loop = loop->next) {
            if (!IRO_FindOutsidePredecessors(loop))
                continue;
            auto reshaped = [loop] {
                LinearNode *test = loop->header ? loop->header->last : nullptr;
                return test && (test->flags & LN_BEGIN_LOOP);
            };
            // A loop reshaped in an earlier round keeps its new top test.
            if (reshaped())
                continue;
            IsLoopCounterLoop(loop);
            bool entry = false;
            IRO_TransformCounterLoop(loop, &entry);
            if (reshaped()) {
                IRO_FinalizeCounterLoop(loop);
                changed = true;
            }
        }
        if (!changed)
            break;
        any = true;
    }
    IRO_FindLoops();
    return any;
}
