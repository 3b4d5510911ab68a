#include "FrontEnd/Optimizer/IroLoopInvariants.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroLoopTransform.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace {

bool member(const LoopRecord *loop, const FNode *f) {
    return f && (f->index >> 5) < loop->members->size && BitVect_TestBit(f->index, loop->members);
}

bool isStatement(const LinearNode *n) {
    return !(n->flags & LN_REFFED) && n->kind != LK_NOP && n->kind != LK_LABEL;
}

BitVector *freshSet() {
    BitVector *v;
    BitVect_Alloc(&v, IRO_NumVars + 1u);
    return v;
}

// What a statement reads; the target of a plain store counts only by its
// address.
void addReads(LinearNode *s, BitVector *uses) {
    if (s->kind == LK_DIADIC && s->op == EASS && s->a && s->a->kind == LK_MONADIC && s->a->op == EINDIRECT) {
        IRO_CollectDepends(s->b, false, false, true);
        BitVect_Or(IRO_Depends, uses);
        IRO_CollectDepends(s->a->a, false, false, true);
        BitVect_Or(IRO_Depends, uses);
        return;
    }
    switch (s->kind) {
    case LK_LABEL: case LK_NOP: case LK_GOTO:
        return;
    case LK_ASM: case LK_RETURN: case LK_END: case LK_GOTOEXPR:
        // Whatever the code after the function or the statement reads.
        BitVect_SetAll(uses);
        return;
    default:
        break;
    }
    LinearNode *e = s->kind == LK_FUNCCALL ? s : IRO_GetNodeExpr(s);
    if (!e)
        return;
    IRO_CollectDepends(e, false, false, true);
    BitVect_Or(IRO_Depends, uses);
}

// What the statement may change, into `into` (a fresh set when null).
BitVector *killsOf(LinearNode *s, BitVector *into = nullptr) {
    BitVector *saved = IRO_FuncKills;
    if (into)
        BitVect_Clear(into);
    IRO_FuncKills = into ? into : freshSet();
    if (s->kind == LK_ASM)
        BitVect_SetAll(IRO_FuncKills);
    else
        IRO_WalkTree(s, IRO_SetFuncKillsCallback, nullptr);
    BitVector *k = IRO_FuncKills;
    IRO_FuncKills = saved;
    return k;
}

bool shareBit(const BitVector *a, const BitVector *b) {
    for (uint32_t w = 0, n = a->size < b->size ? a->size : b->size; w < n; ++w)
        if (a->data[w] & b->data[w])
            return true;
    return false;
}

template <typename Visit>
void forStatements(FNode *f, Visit visit) {
    for (LinearNode *n = f->first; n; n = n->next) {
        if (isStatement(n) && !visit(n))
            return;
        if (n == f->last)
            return;
    }
}

// Breadth first over the loop from its header; `enter` says whether a
// member successor is walked.
// The walk's marks: a stamp per node number, so that a walk costs what the
// loop holds, not what the function does.
struct WalkMarks {
    std::vector<uint32_t> stamp;
    uint32_t now = 0;
    void begin() {
        if (stamp.size() < IRO_NumNodes + 1u)
            stamp.resize(IRO_NumNodes + 1u, 0);
        if (++now == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            now = 1;
        }
    }
    bool mark(const FNode *f) {
        if (stamp[f->index] == now)
            return false;
        stamp[f->index] = now;
        return true;
    }
};

template <typename Enter, typename Visit>
void walkLoop(LoopRecord *loop, Enter enter, Visit visit) {
    static WalkMarks marks;
    marks.begin();
    std::deque<FNode *> queue{loop->header};
    marks.mark(loop->header);
    while (!queue.empty()) {
        FNode *f = queue.front();
        queue.pop_front();
        if (!visit(f))
            return;
        for (uint16_t k = 0; k < f->numSucc; ++k) {
            FNode *s = IRO_NodeTable[f->succ[k]];
            if (member(loop, s) && enter(s) && marks.mark(s))
                queue.push_back(s);
        }
    }
}

struct Candidate {
    LinearNode *node;
    FNode *fnode;
};

bool qualifies(LinearNode *s) {
    if (!IRO_IsAssignmentNode(s) || s->kind != LK_DIADIC || s->op >= 112 || OpReadsTarget[s->op] || !s->type)
        return false;
    if (CParser_IsVolatileType(s->type, s->qualifiers & (LQ_CONST | LQ_VOLATILE)))
        return false;
    LinearNode *t = s->a, *v = s->b;
    if (!t || !v || t->kind != LK_MONADIC || t->op != EINDIRECT || (t->flags & LN_BITFIELD_INDIRECT) || !t->a)
        return false;
    if (CParser_IsVolatileType(t->type, t->qualifiers & (LQ_CONST | LQ_VOLATILE)))
        return false;
    if (!(t->a->flags & LN_LOOP_INVARIANT) || !(v->flags & LN_LOOP_INVARIANT))
        return false;
    return !IRO_FindSideEffect(v) && !IRO_FindSideEffect(t);
}

bool rejected(LoopRecord *loop, const Candidate &c, bool testHasEffect) {
    if (testHasEffect && !c.fnode->smartMustReach)
        return true;
    BitVector *kills = killsOf(c.node);
    // Nothing of the pass before the assignment reads what it writes.
    BitVector *uses = freshSet();
    bool conflict = false;
    walkLoop(
        loop, [&](FNode *s) { return s == c.fnode || !IRO_Dominates(c.fnode, s); },
        [&](FNode *f) {
            forStatements(f, [&](LinearNode *n) {
                if (n == c.node)
                    return false;
                addReads(n, uses);
                return true;
            });
            conflict = shareBit(uses, kills);
            return !conflict;
        });
    if (conflict)
        return true;
    // Nothing else in the loop writes it.
    BitVector *scratch = freshSet();
    walkLoop(
        loop, [](FNode *) { return true; },
        [&](FNode *f) {
            forStatements(f, [&](LinearNode *n) {
                if (n != c.node && shareBit(killsOf(n, scratch), kills))
                    conflict = true;
                return !conflict;
            });
            return !conflict;
        });
    return conflict;
}

bool hoistFrom(LoopRecord *loop) {
    IRO_AnalyzeLoop(loop);
    if ((loop->flags & LP_FORM_UNRECOGNIZABLE) || !IRO_FindOutsidePredecessors(loop) || !loop->testExpr)
        return false;
    std::vector<Candidate> found;
    walkLoop(
        loop, [](FNode *) { return true; },
        [&](FNode *f) {
            if (f->mustReach1)
                forStatements(f, [&](LinearNode *n) {
                    if (qualifies(n))
                        found.push_back({n, f});
                    return true;
                });
            return true;
        });
    if (found.empty())
        return false;
    bool testHasEffect = IRO_FindSideEffect(loop->testExpr) != nullptr;
    std::vector<Candidate> kept;
    bool guardNeeded = false;
    for (const Candidate &c : found)
        if (!rejected(loop, c, testHasEffect)) {
            kept.push_back(c);
            guardNeeded |= !c.fnode->smartMustReach;
        }
    if (kept.empty())
        return false;
    LinearNode *point = nullptr;
    bool created = false;
    IRO_GetOrCreatePreheader(loop, loop->header, loop->fallInNode, &point, &created);
    if (!point)
        return false;
    if (guardNeeded) {
        // A loop that may not run must not run its hoisted stores: the
        // preheader first tests whether the loop is entered at all.
        FNode *exit;
        LinearNode *exitPoint;
        IRO_GetLoopExitNode(loop, &exit, &exitPoint);
        if (!exit || !exitPoint || !IRO_CopyLoopTestToLoopPreheaderAndBranchToSuccNode(loop, &point, exit, nullptr))
            return false;
    }
    FNode *pre = loop->preheader;
    for (const Candidate &c : kept) {
        LinearNode *after = IRO_NodeBefore(pre, point);
        if (!after)
            return false;
        IRO_Log("Hoisting invariant assignment %d\n", int(c.node->index));
        IRO_CopyExprTreeAfter(c.node, &after);
        IRO_NopExprTree(c.node);
    }
    return true;
}

}  // namespace

uint8_t IRO_PullOutInvariantAssignments() {
    // Handlers may see a store's old value when a pass throws before it.
    if (IRO_CurrentFunctionHasTry())
        return 0;
    // Assignments only move outward, so the rounds end.
    return IRO_RepeatLoopRounds(hoistFrom, false);
}
