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
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace {

bool isStatement(const LinearNode *n) { return !(n->flags & LN_REFFED) && n->kind != LK_NOP && n->kind != LK_LABEL; }

BitVector *freshSet()
{
    BitVector *v;
    BitVect_Alloc(&v, IRO_NumVars + 1u);
    return v;
}

// What a statement reads; the target of a plain store counts only by its
// address.
void addReads(LinearNode *s, BitVector *uses)
{
    if (s->kind == LK_DIADIC && s->op == EASS && s->a && s->a->kind == LK_MONADIC && s->a->op == EINDIRECT) {
        IRO_CollectDepends(s->b, false, false, true);
        BitVect_Or(IRO_Depends, uses);
        IRO_CollectDepends(s->a->a, false, false, true);
        BitVect_Or(IRO_Depends, uses);
        return;
    }
    switch (s->kind) {
    case LK_LABEL:
    case LK_NOP:
    case LK_GOTO: return;
    case LK_ASM:
    case LK_RETURN:
    case LK_END:
    case LK_GOTOEXPR:
        // Whatever the code after the function or the statement reads.
        BitVect_SetAll(uses);
        return;
    default: break;
    }
    LinearNode *e = s->kind == LK_FUNCCALL ? s : IRO_GetNodeExpr(s);
    if (!e)
        return;
    IRO_CollectDepends(e, false, false, true);
    BitVect_Or(IRO_Depends, uses);
}

// What the statement may change, into `into` (a fresh set when null). A
// branch's or switch's condition and a return's value are trees of their
// own under the statement (`if (n++ < 0)`), walked as one.
BitVector *killsOf(LinearNode *s, BitVector *into = nullptr)
{
    BitVector *saved = IRO_FuncKills;
    if (into)
        BitVect_Clear(into);
    IRO_FuncKills = into ? into : freshSet();
    if (s->kind == LK_ASM)
        BitVect_SetAll(IRO_FuncKills);
    else
        IRO_WalkNodeRange(s, s, IRO_SetFuncKillsCallback, nullptr);
    BitVector *k = IRO_FuncKills;
    IRO_FuncKills = saved;
    return k;
}

bool shareBit(const BitVector *a, const BitVector *b)
{
    for (uint32_t w = 0, n = a->size < b->size ? a->size : b->size; w < n; ++w)
        if (a->data[w] & b->data[w])
            return true;
    return false;
}

template <typename Visit> void forStatements(FNode *f, Visit visit)
{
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
    void begin()
    {
        if (stamp.size() < IRO_NumNodes + 1u)
            stamp.resize(IRO_NumNodes + 1u, 0);
        if (++now == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            now = 1;
        }
    }
    bool mark(const FNode *f)
    {
        if (stamp[f->index] == now)
            return false;
        stamp[f->index] = now;
        return true;
    }
};

template <typename Enter, typename Visit> void walkLoop(LoopRecord *loop, Enter enter, Visit visit)
{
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
            if (IRO_IsLoopMember(loop, s) && enter(s) && marks.mark(s))
                queue.push_back(s);
        }
    }
}

struct Candidate {
    LinearNode *node;
    FNode *fnode;
    bool hoist;  // else sunk to the exit
};

// A plain, non-volatile store whose address the loop does not change and
// whose operands have no side effect: one the loop may run elsewhere.
bool movableStore(LinearNode *s)
{
    if (!IRO_IsAssignmentNode(s) || s->kind != LK_DIADIC || s->op >= 112 || OpReadsTarget[s->op] || !s->type)
        return false;
    if (CParser_IsVolatileType(s->type, s->qualifiers & (LQ_CONST | LQ_VOLATILE)))
        return false;
    LinearNode *t = s->a, *v = s->b;
    if (!t || !v || t->kind != LK_MONADIC || t->op != EINDIRECT || (t->flags & LN_BITFIELD_INDIRECT) || !t->a)
        return false;
    if (CParser_IsVolatileType(t->type, t->qualifiers & (LQ_CONST | LQ_VOLATILE)))
        return false;
    if (!(t->a->flags & LN_LOOP_INVARIANT))
        return false;
    return !IRO_FindSideEffect(v) && !IRO_FindSideEffect(t);
}

bool qualifies(LinearNode *s) { return movableStore(s) && (s->b->flags & LN_LOOP_INVARIANT); }

bool steppableType(const Type *t)
{
    return t && IRO_IsIntegralType(t) && !IRO_IsPointerType(t) && IRO_TypeBits(t) >= 32;
}

// Calls `visit` on every node of a tree of plain arithmetic; false when the
// tree holds anything else.
template <typename Visit> bool forArithmetic(LinearNode *n, Visit visit)
{
    if (!n)
        return false;
    switch (n->kind) {
    case LK_OPERAND: break;
    case LK_MONADIC:
        if (!forArithmetic(n->a, visit))
            return false;
        break;
    case LK_DIADIC:
        if (!forArithmetic(n->a, visit) || !forArithmetic(n->b, visit))
            return false;
        break;
    case LK_TRIADIC:
        if (!forArithmetic(n->a, visit) || !forArithmetic(n->b, visit) || !forArithmetic(n->c, visit))
            return false;
        break;
    default: return false;
    }
    return visit(n);
}

// A step given by an expression the exit can compute again to the same
// value: arithmetic that cannot fault over constants and variables the
// loop leaves alone, in the counter's own type.
bool repeatableStep(LoopRecord *loop, const InductionVar *iv)
{
    LinearNode *step = iv->stepExpr;
    if (!step->type || !iv->update->type || step->type->size != iv->update->type->size || !steppableType(step->type) ||
        IRO_FindSideEffect(step))
        return false;
    return forArithmetic(step, [loop](LinearNode *n) {
        if (n->flags & LN_COULD_ERROR)
            return false;
        if (n->kind == LK_OPERAND)
            return IRO_IsIntConstOperand(n) || (n->enode && n->enode->type == EOBJREF);
        if (n->kind == LK_MONADIC && n->op == EINDIRECT) {
            Object *o = IRO_GetDirectLoadVar(n);
            auto *v = o ? static_cast<IroVar *>(o->iroVar) : nullptr;
            return v && !CParser_IsVolatileObject(o) && !BitVect_TestBit(0, loop->killedVars) &&
                   !BitVect_TestBit(v->index, loop->killedVars);
        }
        return n->kind == LK_MONADIC || n->kind == LK_DIADIC;
    });
}

// The loop's induction of a variable it counts by a constant, or by an
// expression the exit can repeat, in every completed pass, in a type wide
// enough that one step back is plain arithmetic; null otherwise.
InductionVar *countedInduction(LoopRecord *loop, IroVar *var)
{
    if (!var || var->inductionState != 2)
        return nullptr;
    for (InductionVar *iv = loop->inductions; iv; iv = iv->next)
        if (iv->var == var)
            return !iv->update || !iv->updateNode || !iv->updateNode->mustReach1 ||
                           (iv->stepExpr && !repeatableStep(loop, iv))
                       ? nullptr
                       : iv;
    return nullptr;
}

// A store the loop may run once after its last pass instead: its target a
// local only this code reaches, its value read from what the loop keeps
// and from counted inductions, so that the value of the last pass can be
// made again at the exit.
bool sinkable(LoopRecord *loop, LinearNode *s)
{
    if ((loop->flags & LP_HAS_ASM) || loop->loopExitNum != 1 || !loop->loopExitSuccessor || !loop->testNode ||
        !IRO_IsLoopExit(loop, loop->testNode))
        return false;
    bool bitfield = false;
    IroVar *target = IRO_FindAssignedVar(s, &bitfield);
    if (!target || bitfield || target->addressed || !target->object || !IRO_IsRegisterCandidate(target->object))
        return false;
    BitVector *value = freshSet(), *address = freshSet();
    IRO_CollectDepends(s->b, false, false, true);
    BitVect_Or(IRO_Depends, value);
    IRO_CollectDepends(s->a, false, false, true);
    BitVect_Or(IRO_Depends, address);
    BitVect_SetBit(target->index, address);
    if (shareBit(value, address) || BitVect_TestBit(0, value))
        return false;
    if (BitVect_TestBit(0, loop->killedVars) && !BitVect_IsEmpty(value))
        return false;
    for (uint32_t i = 1; i <= IRO_NumVars; ++i)
        if (BitVect_TestBit(i, value) && BitVect_TestBit(i, loop->killedVars) &&
            !countedInduction(loop, IRO_VarTable[i]))
            return false;
    // Every read of a changing variable is one the exit can step back.
    return forArithmetic(s->b, [&](LinearNode *n) {
        if (n->kind == LK_OPERAND && n->enode && n->enode->type == EOBJREF)
            return true;
        if (n->kind == LK_OPERAND)
            return IRO_IsConstOperand(n) != 0;
        Object *o = IRO_GetDirectLoadVar(n);
        if (!o)
            return true;
        auto *v = static_cast<IroVar *>(o->iroVar);
        if (!v || !BitVect_TestBit(v->index, loop->killedVars))
            return true;
        // A pointer steps back by its step in bytes.
        return steppableType(n->type) || IRO_IsPointerType(n->type);
    });
}

bool rejected(LoopRecord *loop, const Candidate &c, bool testHasEffect)
{
    if (testHasEffect && !c.fnode->smartMustReach)
        return true;
    BitVector *kills = killsOf(c.node);
    // Nothing of the pass before the assignment reads what it writes.
    BitVector *uses = freshSet();
    bool conflict = false;
    // A sunk store is read nowhere in the loop at all.
    walkLoop(
        loop, [&](FNode *s) { return !c.hoist || s == c.fnode || !IRO_Dominates(c.fnode, s); },
        [&](FNode *f) {
            forStatements(f, [&](LinearNode *n) {
                if (n == c.node)
                    return !c.hoist;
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

// What the statements from `c` to the loop's exit test may change in the
// last pass: the walk leaves through the test without going round again.
BitVector *killsAfter(LoopRecord *loop, const Candidate &c)
{
    BitVector *later = freshSet(), *scratch = freshSet();
    static WalkMarks marks;
    marks.begin();
    std::deque<FNode *> queue{c.fnode};
    marks.mark(c.fnode);
    while (!queue.empty()) {
        FNode *f = queue.front();
        queue.pop_front();
        bool scanning = f != c.fnode;
        for (LinearNode *n = f->first; n; n = n->next) {
            if (n == c.node)
                scanning = true;
            else if (scanning && isStatement(n) && !(n->flags & LN_INV_ASS_CAND))
                BitVect_Or(killsOf(n, scratch), later);
            if (n == f->last)
                break;
        }
        if (f == loop->testNode)
            continue;
        for (uint16_t k = 0; k < f->numSucc; ++k) {
            FNode *s = IRO_NodeTable[f->succ[k]];
            if (IRO_IsLoopMember(loop, s) && marks.mark(s))
                queue.push_back(s);
        }
    }
    return later;
}

void replaceOperand(LinearNode *user, LinearNode *from, LinearNode *to)
{
    if (user->a == from)
        user->a = to;
    if (user->b == from)
        user->b = to;
    if (user->c == from)
        user->c = to;
}

// The store's copy for the exit: each read of an induction that the last
// pass stepped after the store reads the value before that step.
LinearList sunkCopy(LoopRecord *loop, const Candidate &c, const BitVector *later)
{
    LinearList copy{};
    LinearNode *root = IRO_CopyExprTree(copy, c.node);
    LinearNode *target = root->a;
    LinearList out{};
    std::vector<std::pair<LinearNode *, LinearNode *>> redirected;
    for (LinearNode *n = copy.first, *next; n; n = next) {
        next = n->next;
        IRO_ListAppend(out, n);
        Object *o = n == target ? nullptr : IRO_GetDirectLoadVar(n);
        auto *var = o ? static_cast<IroVar *>(o->iroVar) : nullptr;
        InductionVar *iv = var && BitVect_TestBit(var->index, later) ? countedInduction(loop, var) : nullptr;
        if (!iv)
            continue;
        n->flags |= LN_REFFED;
        LinearNode *step;
        uint8_t back = ESUB;
        if (iv->stepExpr) {
            step = IRO_CopyExprTree(out, iv->stepExpr);
            step->flags |= LN_REFFED;
            if (iv->flags & IV_DECREMENTS)
                back = EADD;
        } else {
            // A pointer's step is a count of bytes.
            Type *stepType = IRO_IsPointerType(n->type) ? &stunsignedlong : n->type;
            step = IRO_NewLinearNodeLike(LK_OPERAND, EINTCONST, stepType, LN_REFFED, n);
            step->index = IRO_NumLinear++;
            uint64_t value = uint64_t(CInt64_GetLongLong(IRO_GetSignedStep(iv)));
            IRO_NormalizeConstForType(&value, stepType);
            IRO_MakeIntConstNode(step, value);
            IRO_ListAppend(out, step);
        }
        LinearNode *before = IRO_NewLinearNodeLike(LK_DIADIC, back, n->type, LN_REFFED, n);
        before->index = IRO_NumLinear++;
        before->a = n;
        before->b = step;
        IRO_ListAppend(out, before);
        redirected.push_back({n, before});
    }
    for (auto [load, before] : redirected)
        for (LinearNode *u = out.first; u; u = u->next)
            if (u != before)
                replaceOperand(u, load, before);
    return out;
}

bool sinkFrom(LoopRecord *loop, const std::vector<Candidate> &kept)
{
    FNode *exit;
    LinearNode *exitPoint;
    IRO_GetLoopExitNode(loop, &exit, &exitPoint);
    if (!exit || !exitPoint)
        return false;
    bool guarded = true;
    uint32_t nodes = IRO_NumNodes;
    if (std::any_of(kept.begin(), kept.end(), [](const Candidate &c) { return !c.fnode->smartMustReach; })) {
        // A loop that may not run leaves the target as it was: the
        // preheader tests whether the loop is entered, and the exit code
        // moves to a node only the loop's own exit reaches.
        LinearNode *point = nullptr;
        bool created = false;
        IRO_GetOrCreatePreheader(loop, loop->header, loop->fallInNode, &point, &created);
        guarded = loop->preheader && point && loop->testExpr &&
                  IRO_CopyLoopTestToLoopPreheaderAndBranchToSuccNode(loop, &point, exit, nullptr);
        if (guarded) {
            IRO_GetLoopExitNode(loop, &exit, &exitPoint);
            if (!exit || !exitPoint)
                return true;
        }
    }
    bool changed = IRO_NumNodes != nodes;
    for (const Candidate &c : kept) {
        if (!guarded && !c.fnode->smartMustReach)
            continue;
        LinearList code = sunkCopy(loop, c, killsAfter(loop, c));
        IRO_Log("Sinking invariant assignment %d\n", int(c.node->index));
        IRO_NopExprTree(c.node);
        if (exitPoint->kind == LK_LABEL)
            IRO_InsertNodesAfter(exit, exitPoint, code);
        else
            IRO_InsertNodesBefore(exit, exitPoint, code);
        changed = true;
    }
    return changed;
}

bool moveFrom(LoopRecord *loop)
{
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
                        found.push_back({n, f, true});
                    else if (movableStore(n) && sinkable(loop, n))
                        found.push_back({n, f, false});
                    return true;
                });
            return true;
        });
    if (found.empty())
        return false;
    for (const Candidate &c : found)
        c.node->flags |= LN_INV_ASS_CAND;
    bool testHasEffect = IRO_FindSideEffect(loop->testExpr) != nullptr;
    std::vector<Candidate> kept, sunk;
    bool guardNeeded = false;
    for (const Candidate &c : found)
        if (!rejected(loop, c, testHasEffect)) {
            (c.hoist ? kept : sunk).push_back(c);
            guardNeeded |= c.hoist && !c.fnode->smartMustReach;
        }
    for (const Candidate &c : found)
        c.node->flags &= ~uint32_t(LN_INV_ASS_CAND);
    if (kept.empty())
        return !sunk.empty() && sinkFrom(loop, sunk);
    // A preheader or guard made on the way is a change even when nothing
    // moves into it.
    uint32_t nodes = IRO_NumNodes;
    LinearNode *point = nullptr;
    bool created = false;
    IRO_GetOrCreatePreheader(loop, loop->header, loop->fallInNode, &point, &created);
    if (!point)
        return IRO_NumNodes != nodes;
    if (guardNeeded) {
        // A loop that may not run must not run its hoisted stores: the
        // preheader first tests whether the loop is entered at all.
        FNode *exit;
        LinearNode *exitPoint;
        IRO_GetLoopExitNode(loop, &exit, &exitPoint);
        if (!exit || !exitPoint || !IRO_CopyLoopTestToLoopPreheaderAndBranchToSuccNode(loop, &point, exit, nullptr))
            return IRO_NumNodes != nodes;
    }
    FNode *pre = loop->preheader;
    for (const Candidate &c : kept) {
        LinearNode *after = IRO_NodeBefore(pre, point);
        if (!after)
            return IRO_NumNodes != nodes;
        IRO_Log("Hoisting invariant assignment %d\n", int(c.node->index));
        IRO_CopyExprTreeAfter(c.node, &after);
        IRO_NopExprTree(c.node);
    }
    // Sunk stores wait for the next round, which sees the loop anew.
    return true;
}

}  // namespace

uint8_t IRO_PullOutInvariantAssignments()
{
    // Handlers may see a store's old value when a pass throws before it.
    if (IRO_CurrentFunctionHasTry())
        return 0;
    // Assignments only move outward, so the rounds end.
    return IRO_RepeatLoopRounds(moveFrom, false);
}
