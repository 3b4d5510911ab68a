#include "FrontEnd/Optimizer/IroLoopTransform.h"

#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroLoop";

[[noreturn]] void internal(int line) { CError_Internal(kModule, line); }

LinearNode *newLinear(uint8_t kind, const LinearNode *like)
{
    LinearNode *n = IRO_AllocLinearNode(kind);
    n->index = IRO_NumLinear++;
    n->statement = like ? like->statement : nullptr;
    return n;
}

// A flow node holding a fresh label and a Nop (or a Goto to `target`),
// linked to nothing yet.
FNode *makeNode(const LinearNode *like, CodeLabel *gotoTarget)
{
    FNode *f = IRO_AllocFlowNode();
    LinearNode *label = newLinear(LK_LABEL, like);
    label->label = CFunc_NewLabel();
    label->flags = LN_BLOCK_START;
    LinearNode *tail = newLinear(gotoTarget ? LK_GOTO : LK_NOP, like);
    tail->label = gotoTarget;
    label->next = tail;
    f->first = label;
    f->last = tail;
    return f;
}

// Links `n` (and its linear nodes) after `after` in layout; at the very
// front without `after`.
void linkAfter(FNode *after, FNode *n)
{
    if (after) {
        n->last->next = after->last->next;
        after->last->next = n->first;
        if (IRO_LastLinear == after->last)
            IRO_LastLinear = n->last;
        n->nextNode = after->nextNode;
        after->nextNode = n;
        if (IRO_LastNode == after)
            IRO_LastNode = n;
    } else {
        n->last->next = IRO_FirstLinear;
        IRO_FirstLinear = n->first;
        n->nextNode = IRO_FirstNode;
        IRO_FirstNode = n;
    }
}

CodeLabel *leadingLabel(const FNode *f)
{
    return f && f->first && f->first->kind == LK_LABEL ? f->first->label : nullptr;
}

// Whether the node's last jump can be made to go elsewhere.
bool redirectable(const FNode *p)
{
    const LinearNode *l = p->last;
    return !l || (l->kind != LK_GOTOEXPR && l->kind != LK_ASM);
}

void retarget(FNode *p, const CodeLabel *from, CodeLabel *to)
{
    LinearNode *l = p->last;
    if (!l)
        return;
    switch (l->kind) {
    case LK_IF:
    case LK_IFNOT:
    case LK_GOTO:
        if (l->label == from)
            l->label = to;
        break;
    case LK_SWITCH: {
        auto *info = static_cast<SwitchInfo *>(l->switchTable);
        for (SwitchCase *c = info->cases; c; c = c->next)
            if (c->label == from)
                c->label = to;
        if (info->defaultlabel == from)
            info->defaultlabel = to;
        break;
    }
    default: break;
    }
}

// Set while a round of a loop pass runs: the services then mend the edges
// of the nodes they touched and leave the dominators for the round's end.
bool inRound = false;
bool dominatorsStale = false;

// Ends a service's change: the new nodes entered, the edges of `touched`
// (the new nodes, and every node whose jump or layout successor changed)
// made again; outside a round the whole graph is rebuilt.
void finishGraph(std::vector<FNode *> touched)
{
    if (!inRound) {
        IRO_BuildFlowNodeTable();
        IRO_ComputeFlowEdges();
        IRO_ComputeDominators();
        return;
    }
    IRO_UpdateFlowEdges(touched.data(), touched.size());
    dominatorsStale = true;
}

struct RoundScope {
    RoundScope() { inRound = true, dominatorsStale = false; }
    ~RoundScope() { inRound = false; }
};

void clearMustReach()
{
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        f->mustReach = f->smartMustReach = 0;
}

bool endsInControl(const LinearNode *l)
{
    switch (l ? l->kind : uint8_t(LK_NOP)) {
    case LK_FUNCCALL:
    case LK_GOTO:
    case LK_GOTOEXPR:
    case LK_IF:
    case LK_IFNOT:
    case LK_RETURN:
    case LK_SWITCH:
    case LK_ASM:
    case LK_END: return true;
    default: return false;
    }
}

}  // namespace

IRO_LocalGraphChanges::IRO_LocalGraphChanges() : outer_(inRound)
{
    if (!outer_)
        inRound = true, dominatorsStale = false;
}

IRO_LocalGraphChanges::~IRO_LocalGraphChanges()
{
    if (outer_)
        return;
    inRound = false;
    if (dominatorsStale)
        IRO_ComputeDominators();
    dominatorsStale = false;
}

FNode *IRO_NewLabelNodeAfter(FNode *after, const LinearNode *like)
{
    FNode *n = makeNode(like, nullptr);
    linkAfter(after, n);
    return n;
}

LinearNode *IRO_NodeBefore(FNode *f, LinearNode *point)
{
    for (LinearNode *n = f->first; n && n != point; n = n->next)
        if (n->next == point)
            return n;
    return nullptr;
}

LinearNode *IRO_LoopEntryPoint(const LoopRecord *loop)
{
    FNode *pre = loop->preheader;
    if (!pre || !pre->last || pre->numSucc != 1)
        return nullptr;
    switch (pre->last->kind) {
    case LK_GOTOEXPR:
    case LK_IF:
    case LK_IFNOT:
    case LK_SWITCH:
    case LK_RETURN:
    case LK_ASM: return nullptr;
    default: return pre->last;
    }
}

bool IRO_VisitLoopsOfRound(const std::function<bool(LoopRecord *)> &visit)
{
    IRO_FindLoops();
    RoundScope scope;
    // By node number: held by a loop changed in the round, or heading one.
    // A loop is then checked against its own nodes, not against every loop
    // changed before it.
    enum : uint8_t { kInChanged = 1, kChangedHeader = 2 };
    std::vector<uint8_t> marks;
    auto markOf = [&marks](uint32_t number) -> uint8_t & {
        if (number >= marks.size())
            marks.resize(std::max<size_t>(number + 1u, 2 * marks.size()), 0);
        return marks[number];
    };
    auto forEachNumber = [](const LoopRecord *loop, auto visitNumber) {
        IRO_ForEachNodeNumber(loop->members, visitNumber);
        IRO_ForEachNodeNumber(loop->joined, visitNumber);
    };
    bool changed = false;
    for (LoopRecord *loop = IRO_LoopList; loop; loop = loop->next) {
        if (changed) {
            bool stale = markOf(loop->header->index) & kInChanged;
            if (!stale)
                forEachNumber(loop, [&](uint32_t i) { stale |= (markOf(i) & kChangedHeader) != 0; });
            if (stale)
                continue;
        }
        if (!visit(loop))
            continue;
        changed = true;
        forEachNumber(loop, [&](uint32_t i) { markOf(i) |= kInChanged; });
        markOf(loop->header->index) |= kChangedHeader;
    }
    if (dominatorsStale)
        IRO_ComputeDominators();
    return changed;
}

uint8_t IRO_RepeatLoopRounds(bool (*visit)(LoopRecord *), bool newVariables)
{
    bool changed = false;
    for (int round = 0; round < 64; ++round) {
        bool moved = IRO_VisitLoopsOfRound([&](LoopRecord *loop) {
            if (!visit(loop))
                return false;
            if (newVariables)
                IRO_ResetDependsKills();
            return true;
        });
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
        if (!moved)
            break;
        changed = true;
        if (newVariables)
            IRO_ResetDependsKills();
        IRO_BuildflowGraph(IRO_FirstLinear);
    }
    if (changed)
        IRO_FindLoops();
    return changed ? 1 : 0;
}

FNode *IRO_CreatePreheader(LoopRecord *loop, FNode *header, FNode *fallIn)
{
    CodeLabel *headerLabel = leadingLabel(header);
    std::vector<FNode *> outside;
    for (uint16_t k = 0; k < header->numPred; ++k) {
        FNode *p = IRO_NodeTable[header->pred[k]];
        if (p && !IRO_IsLoopMember(loop, p)) {
            if (headerLabel && !redirectable(p))
                return nullptr;
            outside.push_back(p);
        }
    }
    FNode *n, *before = nullptr;
    if (fallIn) {
        n = makeNode(header->first, nullptr);
        linkAfter(fallIn, n);
    } else {
        FNode *first = nullptr;
        for (FNode *f = IRO_FirstNode, *prev = nullptr; f; prev = f, f = f->nextNode)
            if (IRO_IsLoopMember(loop, f)) {
                first = f;
                before = prev;
                break;
            }
        if (!first)
            internal(__LINE__);
        if (first != header && !headerLabel)
            internal(__LINE__);
        n = makeNode(header->first, first == header ? nullptr : headerLabel);
        // `before` does not fall into the first member: only the header
        // has predecessors outside the loop, and without a fall-in node
        // none of them falls into it.
        linkAfter(before, n);
    }
    CodeLabel *newLabel = n->first->label;
    if (headerLabel)
        for (FNode *p : outside)
            if (p != n)
                retarget(p, headerLabel, newLabel);
    IRO_EnterFlowNode(n);
    outside.push_back(n);
    outside.push_back(fallIn);
    outside.push_back(before);
    finishGraph(outside);
    if (n->nextNode == header)
        loop->fallInNode = n;
    return n;
}

void IRO_JoinEnclosingLoops(const LoopRecord *loop, const FNode *n)
{
    for (LoopRecord *l = IRO_LoopList; l; l = l->next)
        if (l != loop && IRO_IsLoopMember(l, loop->header)) {
            if (!l->joined)
                SmallBitVector_New(&l->joined);
            SmallBitVector_SetBit(n->index, l->joined);
        }
}

FNode *IRO_GetOrCreatePreheader(LoopRecord *loop, FNode *header, FNode *fallIn, LinearNode **insertionPoint,
                                bool *created)
{
    *insertionPoint = nullptr;
    if (*created) {
        if (!loop->preheader)
            internal(__LINE__);
    } else if (!loop->preheader || !loop->preheader->last || loop->preheader->last->kind != LK_GOTO) {
        loop->preheader = IRO_CreatePreheader(loop, header, fallIn);
    }
    *created = loop->preheader != nullptr;
    if (!loop->preheader)
        return nullptr;
    LinearNode *point = loop->preheader->last;
    *insertionPoint = point;
    if (point && point->kind == LK_GOTO && point->label != leadingLabel(loop->testNode))
        clearMustReach();
    return loop->preheader;
}

FNode *IRO_CreateLoopExitNode(LoopRecord *loop)
{
    FNode *x = loop->loopExitSuccessor;
    if (!x || loop->loopExitNum != 1)
        internal(__LINE__);
    FNode *e = nullptr;
    for (uint16_t k = 0; k < x->numPred; ++k) {
        FNode *p = IRO_NodeTable[x->pred[k]];
        if (IRO_IsLoopExit(loop, p)) {
            if (e)
                internal(__LINE__);
            e = p;
        }
    }
    if (!e)
        internal(__LINE__);
    CodeLabel *xLabel = leadingLabel(x);
    LinearNode *el = e->last;
    bool fallsInto = !el || !xLabel || ((el->kind == LK_IF || el->kind == LK_IFNOT) && el->label != xLabel);
    if (!fallsInto && (el->kind == LK_GOTOEXPR || el->kind == LK_ASM))
        return nullptr;
    FNode *n, *lastMember = nullptr;
    if (fallsInto) {
        if (e->nextNode != x)
            internal(__LINE__);
        n = makeNode(x->first, nullptr);
        linkAfter(e, n);
    } else {
        FNode *last = nullptr;
        IRO_ForEachLoopMember(loop, [&last](FNode *f) { last = f; });
        if (!last)
            internal(__LINE__);
        if (!last->nextNode && last != IRO_LastNode)
            internal(__LINE__);
        n = makeNode(x->first, last->nextNode == x ? nullptr : xLabel);
        linkAfter(last, n);
        retarget(e, xLabel, n->first->label);
        lastMember = last;
    }
    IRO_EnterFlowNode(n);
    finishGraph({n, e, lastMember});
    return n;
}

void IRO_GetLoopExitNode(LoopRecord *loop, FNode **exitNode, LinearNode **insertionPoint)
{
    *exitNode = nullptr;
    *insertionPoint = nullptr;
    if (loop->loopExitNum != 1 || !loop->loopExitSuccessor)
        return;
    FNode *x = loop->loopExitSuccessor;
    bool otherEntry = false;
    for (uint16_t k = 0; k < x->numPred; ++k) {
        FNode *p = IRO_NodeTable[x->pred[k]];
        if (p && !IRO_IsLoopMember(loop, p))
            otherEntry = true;
    }
    if (otherEntry)
        x = IRO_CreateLoopExitNode(loop);
    loop->loopExitSuccessor = x;
    if (!x)
        return;
    *exitNode = x;
    LinearNode *n = x->first;
    while (n && n != x->last && n->kind == LK_LABEL)
        n = n->next;
    *insertionPoint = n;
}

bool IRO_CopyLoopTestToLoopPreheaderAndBranchToSuccNode(LoopRecord *loop, LinearNode **insertionPoint,
                                                        FNode *skipTarget, FNode **guard)
{
    *insertionPoint = nullptr;
    if (guard)
        *guard = nullptr;
    if (!loop->preheader || !loop->testExpr || !skipTarget)
        return false;
    if (loop->testNode != loop->header && (loop->flags & LP_HAS_CNTRLFLOW))
        return false;
    if (!loop->succNode)
        IRO_FindSuccNode(loop);
    if (!loop->succNode)
        return false;
    FNode *test = loop->testNode;
    LinearNode *branch = test->last;
    if (!branch || (branch->kind != LK_IF && branch->kind != LK_IFNOT))
        return false;
    // The nodes from the header to the test run twice once copied: they
    // must be free of effects.
    std::vector<FNode *> span;
    {
        FNode *f = loop->header;
        for (; f; f = f->nextNode) {
            if (!IRO_IsLoopMember(loop, f))
                internal(__LINE__);
            span.push_back(f);
            if (f == test)
                break;
        }
        if (!f)
            return false;
    }
    for (FNode *f : span)
        for (LinearNode *n = f->first; n; n = n->next) {
            if (n != branch && !(n->flags & LN_REFFED) && n->kind != LK_LABEL && n->kind != LK_NOP) {
                if (n->kind != LK_OPERAND && n->kind != LK_MONADIC && n->kind != LK_DIADIC && n->kind != LK_TRIADIC)
                    return false;
                if (IRO_FindSideEffect(n))
                    return false;
            }
            if (n == f->last)
                break;
        }
    CodeLabel *skipLabel = leadingLabel(skipTarget);
    if (!skipLabel) {
        LinearNode *label = newLinear(LK_LABEL, skipTarget->first);
        label->label = CFunc_NewLabel();
        label->flags = LN_BLOCK_START;
        label->next = skipTarget->first;
        if (skipTarget->first)
            skipTarget->first->flags &= ~LN_BLOCK_START;
        // Link the label into the list in front of the node's first.
        if (IRO_FirstLinear == skipTarget->first)
            IRO_FirstLinear = label;
        else if (LinearNode *p = IRO_LinearBefore(skipTarget))
            p->next = label;
        skipTarget->first = label;
        skipLabel = label->label;
        IRO_EnterFlowNode(skipTarget);
    }
    FNode *old = loop->preheader;
    bool oldFalls = old->nextNode == loop->header && !endsInControl(old->last);
    FNode *p1 = IRO_CreatePreheader(loop, loop->header, loop->fallInNode);
    if (!p1) {
        loop->preheader = old;
        return false;
    }
    if (p1->last && p1->last->kind == LK_GOTO && p1->last->label != leadingLabel(loop->testNode))
        clearMustReach();
    FNode *g;
    if (oldFalls && old->nextNode == p1) {
        g = old;
        loop->preheader = p1;
    } else {
        FNode *p2 = IRO_CreatePreheader(loop, loop->header, p1->nextNode == loop->header ? p1 : nullptr);
        if (!p2) {
            loop->preheader = old;
            return false;
        }
        if (p1->last->kind == LK_GOTO)
            IRO_NopExprTree(p1->last);
        g = p1;
        loop->preheader = p2;
    }
    // The copied test, turned around to leave for the skip target. The
    // statements before the test are free of effects and their values
    // unread: the condition's own tree is all the copy needs.
    LinearNode *after = g->last;
    LinearNode *cond = IRO_CopyExprTreeAfter(branch->b, &after);
    LinearNode *jump = newLinear(branch->kind == LK_IF ? LK_IFNOT : LK_IF, branch);
    jump->b = cond;
    cond->flags |= LN_REFFED;
    // The copy leaves when the loop would not be entered: the branch's own
    // sense says where it goes from the test.
    bool branchEnters = IRO_IsLoopMember(loop, IRO_LabelNode(branch->label));
    if (!branchEnters)
        jump->kind = branch->kind;
    jump->label = skipLabel;
    IRO_InsertNodeAfter(after, jump);
    g->last = jump;
    finishGraph({g, p1});
    *insertionPoint = loop->preheader->last;
    if (guard)
        *guard = g;
    return true;
}

namespace {

// A tree of operands and operators, and with `calls` of calls too: one the
// copier makes again whole.
bool plainTree(const LinearNode *n, bool calls)
{
    if (!n)
        return false;
    switch (n->kind) {
    case LK_OPERAND: return true;
    case LK_MONADIC: return plainTree(n->a, calls);
    case LK_DIADIC: return plainTree(n->a, calls) && plainTree(n->b, calls);
    case LK_TRIADIC: return plainTree(n->a, calls) && plainTree(n->b, calls) && plainTree(n->c, calls);
    case LK_FUNCCALL:
        if (!calls || !plainTree(n->callee, calls))
            return false;
        for (int k = 0; k < n->argCount; ++k)
            if (!plainTree(n->args[k], calls))
                return false;
        return true;
    default: return false;
    }
}

// No memory and no variable whose address escapes among the set's.
bool ownVariablesOnly(const BitVector *vars)
{
    if (BitVect_TestBit(0, vars))
        return false;
    for (uint32_t i = 1; i <= IRO_NumVars; ++i)
        if (BitVect_TestBit(i, vars) && IRO_VarTable[i] && IRO_VarTable[i]->addressed)
            return false;
    return true;
}

// A test reading memory or a variable whose address escapes stays where it
// is: a call in the body may change what it reads, and a copy before the
// loop would give the value propagation a second place to take it from.
bool copyableTest(LinearNode *n)
{
    if (!plainTree(n, false) || IRO_FindSideEffect(n))
        return false;
    IRO_CollectDepends(n, true, false, true);
    return ownVariablesOnly(IRO_Depends);
}

}  // namespace

bool IRO_RotateLoop(LoopRecord *loop, bool forSize)
{
    IRO_AnalyzeLoop(loop);
    if (loop->testNode != loop->header || (loop->flags & LP_FORM_UNRECOGNIZABLE) || !loop->testExpr)
        return false;
    // For size the copied test must buy something: a loop known to run.
    if (forSize && !(loop->hasIterCount && CInt64_GetLongLong(loop->iterCount) >= 1))
        return false;
    IRO_FindSuccNode(loop);
    FNode *pre = loop->preheader, *header = loop->header, *body = loop->succNode;
    // The preheader jumps over the body to the test, which branches back
    // to the body and falls out of the loop.
    if (!pre || !body || body == header || pre->nextNode != body || !pre->last || pre->last->kind != LK_GOTO ||
        !leadingLabel(header) || pre->last->label != leadingLabel(header))
        return false;
    LinearNode *branch = header->last;
    if (!branch || (branch->kind != LK_IF && branch->kind != LK_IFNOT) || !copyableTest(branch->b) ||
        IRO_LabelNode(branch->label) != body)
        return false;
    if (loop->loopExitNum != 1 || !header->nextNode || header->nextNode != loop->loopExitSuccessor ||
        IRO_IsLoopMember(loop, header->nextNode))
        return false;
    // The header's statements before the test, calls among them, run again
    // on entry, in order, ahead of the copied condition.
    std::vector<LinearNode *> code;
    for (LinearNode *n = header->first; n && n != branch; n = n->next)
        if (!(n->flags & LN_REFFED) && n->kind != LK_LABEL && n->kind != LK_NOP) {
            if (!plainTree(n, true))
                return false;
            code.push_back(n);
        }
    LinearNode *jump = pre->last;
    FNode *out = IRO_CreateLoopExitNode(loop);
    if (!out)
        return false;
    LinearList copies{};
    for (LinearNode *n : code)
        IRO_CopyExprTree(copies, n);
    LinearNode *cond = IRO_CopyExprTree(copies, branch->b);
    cond->flags |= LN_REFFED;
    IRO_InsertNodesBefore(pre, jump, copies);
    jump->kind = branch->kind == LK_IF ? LK_IFNOT : LK_IF;
    jump->b = cond;
    jump->label = out->first->label;
    finishGraph({pre, out, header});
    // The body's own preheader: what the preheader put before the loop
    // now runs only when the loop does.
    FNode *entry = IRO_CreatePreheader(loop, body, pre);
    if (!entry)
        internal(__LINE__);
    loop->preheader = entry;
    loop->testNode = body;
    return true;
}

uint8_t IRO_RotateLoops(bool forSize)
{
    static bool size;
    size = forSize;
    return IRO_RepeatLoopRounds([](LoopRecord *loop) { return IRO_RotateLoop(loop, size); }, false);
}
