/*
 * Cuts the linear node list into basic blocks and keeps the graph over them: edges in both
 * directions, dominator tree, reachability. A build resets the old graph, counts and makes the
 * blocks, then fills the node table, the edges and the dominators in that order, as each step
 * reads the one before. Edges hold 16-bit node numbers that IRO_NodeTable turns into nodes, and
 * labels find their blocks through `labelLinks`. Code that changes blocks must refresh edges, then
 * dominators, before it asks about either.
 */
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"

#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CIRNames.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/COptimizer.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

FNode *IRO_FirstNode = nullptr;
FNode *IRO_LastNode = nullptr;
uint16_t IRO_NumNodes = 0;
// Indexed by `FNode::index`. The slot of a removed or merged node is null, and its number is not
// given out again before the next reset.
FNode **IRO_NodeTable = nullptr;
// The node count as IRO_BuildflowGraph left it; nodes from IRO_AllocFlowNode raise IRO_NumNodes
// but not this.
uint32_t IRO_NumBuiltNodes = 0;

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroFlowgraph";

[[noreturn]] void internal(int line) { CError_Internal(kModule, line); }

// Holds a label only when it is the very first linear node of its block; a second label in the
// same block is not found here.
std::unordered_map<const CodeLabel *, FNode *> labelLinks;
uint32_t nodeCount = 0;   // may pass the u16 limit while a build counts
uint32_t tableSlots = 0;  // entries IRO_NodeTable has room for

// `op3` is read as a label only for the two kinds that isHandlerAction accepts, so test the kind
// first.
CodeLabel *actionLabel(const EHActionRecord *a) { return reinterpret_cast<CodeLabel *>(a->op3); }

bool isHandlerAction(const EHActionRecord *a) { return a->kind == EAT_CATCHBLOCK || a->kind == EAT_SPECIFICATION; }

bool hasHandlerAction(const Statement *s)
{
    if (!s)
        return false;
    for (EHActionRecord *a = s->actions; a; a = a->next)
        if (isHandlerAction(a))
            return true;
    return false;
}

// Decides whether a call or asm ends its block: a throw matters to the graph only when a handler
// of this function can receive it.
bool throwsIntoHandler(LinearNode *y) { return y->statement && hasHandlerAction(y->statement) && IRO_NodeMayThrow(y); }

// The code labels an asm statement may jump to, and whether it may go on
// with the next statement; without the back end's description its one
// jump target, falling through.
struct AsmTransfer {
    std::vector<CodeLabel *> labels;
    bool fallsThrough = true;
    bool fixedPosition = false;
};

AsmTransfer asmTransfer(const LinearNode *l)
{
    AsmTransfer t;
    AsmEffects e;
    if (IRO_DescribeAsm(l, &e)) {
        for (uint32_t k = 0; k < e.labelCount && k < 16; ++k)
            if (e.labels[k])
                t.labels.push_back(e.labels[k]);
        // Without a label the asm counts as falling through even if the back end says otherwise.
        // This agrees with asmJumps, which then does not end the block at it.
        t.fallsThrough = t.labels.empty() || !e.noFallThrough;
        t.fixedPosition = e.fixedPosition;
    } else if (CodeLabel *target = InlineAsm_GetJumpTarget(l->asmStatement)) {
        t.labels.push_back(target);
    }
    return t;
}

bool asmJumps(const LinearNode *l) { return l->kind == LK_ASM && !asmTransfer(l).labels.empty(); }

// The nodes and node tables of the graphs built since the last reset, given
// back at the next one: the passes rebuild the graph many times over a
// function, and graphs left behind would each hold its size again.
struct GraphMemory {
    std::vector<FNode *> nodes;
    std::vector<void *> tables;
    // The pool generation the two lists belong to. Once the pool has been reset their pointers are
    // stale and must be dropped, not freed.
    uint32_t generation = 0;

    // Forgets what a pool reset took away.
    void check()
    {
        if (generation != IroMalloc_Generation()) {
            nodes.clear();
            tables.clear();
            generation = IroMalloc_Generation();
        }
    }
    void *table(uint32_t bytes)
    {
        // Comes before the new pointer is recorded; a later check that found a new generation
        // would throw that pointer out along with the stale ones.
        check();
        tables.push_back(IroMalloc_Alloc(bytes));
        return tables.back();
    }
    // Leaves every FNode pointer of the old graph dangling, so IRO_ResetFlowGraph clears the
    // globals right after it. The edge lists go before the node that points to them.
    void release()
    {
        check();
        for (FNode *f : nodes) {
            IroMalloc_Free(f->succ);
            IroMalloc_Free(f->pred);
            IroMalloc_Free(f);
        }
        for (void *t : tables)
            IroMalloc_Free(t);
        nodes.clear();
        tables.clear();
    }
} graphMemory;

// The node comes back zeroed, numbered and recorded for release, but in neither the node list nor
// the table. The number is cut to 16 bits, so callers check against kMaxFlowNodes first.
FNode *newNode()
{
    graphMemory.check();
    auto *f = static_cast<FNode *>(IroMalloc_Alloc(sizeof(FNode)));
    graphMemory.nodes.push_back(f);
    std::memset(static_cast<void *>(f), 0, sizeof *f);
    f->index = uint16_t(nodeCount);
    ++nodeCount;
    return f;
}

// For labels that must begin a block: a miss is an internal error here, where IRO_LabelNode would
// return null.
FNode *targetNode(const CodeLabel *label)
{
    FNode *f = IRO_LabelNode(label);
    if (!f)
        internal(__LINE__);
    return f;
}

// Targets that a pass has worked out for a computed goto; they take precedence over the search in
// computedTargets. A graph reset leaves them alone, since every build begins with one and needs
// them afterwards.
std::unordered_map<const LinearNode *, std::vector<CodeLabel *>> knownGotoTargets;

std::vector<CodeLabel *> computedTargets(LinearNode *n)
{
    auto known = knownGotoTargets.find(n);
    // An entry counts even when its list is empty, and collectSuccessors then raises an internal
    // error for a goto without targets.
    if (known != knownGotoTargets.end())
        return known->second;
    std::vector<CodeLabel *> targets;
    LinearNode *e = n->a;
    // Narrow cases first: a goto through a label operand has that one target, and one through an
    // object may be matched to a label of the same name. If neither fits, the scan below takes
    // every label used as an operand.
    if (e && e->kind == LK_MONADIC && e->op == EINDIRECT && e->a && e->a->kind == LK_OPERAND && e->a->enode) {
        ENode *a = e->a->enode;
        if (a->type == ELABEL) {
            targets.push_back(a->label);
            return targets;
        }
        if (a->type == EOBJREF && a->object && a->object->datatype == 8)
            for (LinearNode *l = IRO_FirstLinear; l; l = l->next)
                if (l->kind == LK_LABEL && l->label && l->label->name == a->object->name) {
                    targets.push_back(l->label);
                    return targets;
                }
    }
    // Any label of the body whose address is taken: the body's own, not the
    // parser's list, which belongs to whatever function was parsed last when
    // this one's generation was deferred.
    for (LinearNode *l = IRO_FirstLinear; l; l = l->next)
        if (l->kind == LK_OPERAND && l->enode && l->enode->type == ELABEL && l->enode->label &&
            std::find(targets.begin(), targets.end(), l->enode->label) == targets.end())
            targets.push_back(l->enode->label);
    return targets;
}

// `succ` and `marked` run in parallel, one entry per distinct successor.
struct EdgeBuilder {
    std::vector<uint16_t> succ;
    std::vector<uint8_t> marked;  // reached by a jump, not by falling in
    FNode *from;
    void add(FNode *to, bool jump)
    {
        // The first entry for a node wins, with its flag. If an `if` falls into block 4 and also
        // jumps to it, add(4, false) is kept and add(4, true) is ignored, so this edge does not
        // make block 4 a target. Single entries also let a predecessor be dropped by removing one
        // number.
        for (uint16_t s : succ)
            if (s == to->index)
                return;
        succ.push_back(to->index);
        marked.push_back(jump);
    }
};

// The dominator tree by the iterative method over a reverse postorder.
void computeIdoms()
{
    std::vector<FNode *> order;
    // Stays -1 for nodes the search from the first node does not reach.
    std::vector<int> rpo(IRO_NumNodes, -1);
    if (!IRO_FirstNode)
        return;
    // Iterative depth-first search for the postorder.
    std::vector<uint8_t> seen(IRO_NumNodes, 0);
    std::vector<std::pair<FNode *, uint16_t>> stack;
    stack.push_back({IRO_FirstNode, 0});
    seen[IRO_FirstNode->index] = 1;
    while (!stack.empty()) {
        auto &[f, i] = stack.back();
        if (i < f->numSucc) {
            // `f` and `i` refer into the stack, and push_back may move its storage. The index is
            // therefore advanced before the push, and neither name is used after it.
            FNode *s = IRO_NodeTable[f->succ[i++]];
            if (s && !seen[s->index]) {
                seen[s->index] = 1;
                stack.push_back({s, 0});
            }
        } else {
            order.push_back(f);
            stack.pop_back();
        }
    }
    // Turns postorder into reverse postorder: with three nodes, the one finished first gets 2 and
    // the entry, finished last, gets 0.
    for (size_t i = 0; i < order.size(); ++i)
        rpo[order[i]->index] = int(order.size() - 1 - i);
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        f->idom = nullptr;
    // The entry is its own dominator, and stays so afterwards. A walk up the `idom` links has to
    // stop there, as it would never meet null.
    IRO_FirstNode->idom = IRO_FirstNode;
    // Climbs from whichever node has the larger number until both meet. In a diamond where the
    // entry is 0 and its branches are 1 and 2, the join compares 2 with 1: 2 climbs to 0, then 1
    // climbs to 0, and 0 is the answer. It ends because an immediate dominator has a smaller
    // number than its node.
    auto intersect = [&](FNode *a, FNode *b) {
        while (a != b) {
            while (rpo[a->index] > rpo[b->index])
                a = a->idom;
            while (rpo[b->index] > rpo[a->index])
                b = b->idom;
        }
        return a;
    };
    bool changed = true;
    while (changed) {
        changed = false;
        // Walking the postorder backwards visits each node after at least one of its predecessors,
        // so `best` is found in the first round. Further rounds run only because back edges may
        // still change an answer.
        for (size_t k = order.size(); k-- > 0;) {
            FNode *f = order[k];
            if (f == IRO_FirstNode)
                continue;
            FNode *best = nullptr;
            for (uint16_t p = 0; p < f->numPred; ++p) {
                FNode *q = IRO_NodeTable[f->pred[p]];
                // Skips predecessors not yet processed in this round and those that cannot be
                // reached; neither may weaken the result.
                if (!q || !q->idom || rpo[q->index] < 0)
                    continue;
                best = best ? intersect(q, best) : q;
            }
            if (best && f->idom != best) {
                f->idom = best;
                changed = true;
            }
        }
    }
    // Tree intervals: children lists, then a depth-first numbering.
    std::vector<std::vector<FNode *>> children(IRO_NumNodes);
    // Unreachable nodes have a null `idom` and so stay out of the tree, with both interval ends 0.
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        if (f->idom && f != IRO_FirstNode)
            children[f->idom->index].push_back(f);
    // Starts at 1, which keeps 0 for nodes outside the tree.
    uint32_t clock = 1;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        f->domPre = f->domPost = 0;
    std::vector<std::pair<FNode *, size_t>> walk;
    walk.push_back({IRO_FirstNode, 0});
    IRO_FirstNode->domPre = clock++;
    while (!walk.empty()) {
        auto &[f, i] = walk.back();
        if (i < children[f->index].size()) {
            // As in the search above, `i` advances before the push can move the storage that `f`
            // and `i` refer to.
            FNode *c = children[f->index][i++];
            c->domPre = clock++;
            walk.push_back({c, 0});
        } else {
            f->domPost = clock++;
            walk.pop_back();
        }
    }
}

// The successors of `f` from its last statement, into `e` (the node's
// `numPred` counts are not touched here).
void collectSuccessors(FNode *f, EdgeBuilder &e)
{
    // A node emptied by IRO_MergeFlowNodes has no statements and thus no successors.
    if (!f->first)
        return;
    LinearNode *l = f->last;
    // Of a comma expression the rightmost operand is evaluated last, so that one decides where
    // control goes.
    while (l->kind == LK_DIADIC && l->op == ECOMMA && l->b)
        l = l->b;
    FNode *next = f->nextNode;
    bool mayThrow = l->kind == LK_FUNCCALL ? IRO_NodeMayThrow(l) : false;
    // With this option the last node of the block gets handler edges whenever its innermost action
    // is a catch block, whether or not it is a call.
    if (copts.microsoft_exceptions && l->statement &&
        CExcept_InnermostActionKind(l->statement->actions) == EAT_CATCHBLOCK)
        mayThrow = true;
    switch (l->kind) {
    case LK_GOTO: e.add(targetNode(l->label), true); break;
    case LK_IF:
    case LK_IFNOT:
        if (next)
            e.add(next, false);
        // Added after the fall-through, so when both lead to one block the edge counts as falling
        // in.
        e.add(targetNode(l->label), true);
        break;
    case LK_SWITCH: {
        auto *info = static_cast<SwitchInfo *>(l->switchTable);
        // Cases that share a label give one edge, because `add` drops repeats.
        for (SwitchCase *c = info->cases; c; c = c->next)
            e.add(targetNode(c->label), true);
        e.add(targetNode(info->defaultlabel), true);
        break;
    }
    case LK_GOTOEXPR: {
        std::vector<CodeLabel *> targets = computedTargets(l);
        if (targets.empty())
            internal(__LINE__);
        for (CodeLabel *t : targets)
            e.add(targetNode(t), true);
        break;
    }
    case LK_ASM: {
        AsmTransfer t = asmTransfer(l);
        if (next && t.fallsThrough)
            e.add(next, false);
        for (CodeLabel *label : t.labels)
            e.add(targetNode(label), true);
        break;
    }
    case LK_RETURN:
    case LK_END: break;
    default:
        if (next)
            e.add(next, false);
        break;
    }
    // Every handler in the chain gets an edge, not just the innermost: an exception that an inner
    // handler does not match travels on to the outer ones.
    if (mayThrow && l->statement)
        for (EHActionRecord *a = l->statement->actions; a; a = a->next)
            if (isHandlerAction(a) && actionLabel(a))
                e.add(targetNode(actionLabel(a)), true);
}

// A node's edge list of `count` entries in place of its old one: the
// passes recompute the edges many times over, and lists left behind would
// grow the heap by the whole graph each time.
uint16_t *replaceEdges(uint16_t *old, size_t count)
{
    // Frees the old list before the caller fills the new one, so whatever is still needed from the
    // old must be read beforehand. The new entries are not initialized.
    IroMalloc_Free(old);
    return count ? static_cast<uint16_t *>(IroMalloc_Alloc(uint32_t(2 * count))) : nullptr;
}

// The successors the builder found become the node's own list.
void storeSuccessors(FNode *f, const EdgeBuilder &e)
{
    // Changes only this side of the edges; the callers keep the predecessor lists in step.
    f->numSucc = uint16_t(e.succ.size());
    f->succ = replaceEdges(f->succ, e.succ.size());
    if (!e.succ.empty())
        std::memcpy(f->succ, e.succ.data(), 2 * e.succ.size());
}

// Handlers whose code is gone: no statement's action chain may name them.
void unlinkHandlerActions(const std::vector<CodeLabel *> &labels)
{
    auto dead = [&](const EHActionRecord *a) {
        if (!isHandlerAction(a))
            return false;
        for (CodeLabel *l : labels)
            if (actionLabel(a) == l)
                return true;
        return false;
    };
    // Many linear nodes share one statement, so each chain is processed once.
    std::unordered_map<Statement *, bool> visited;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
        Statement *s = n->statement;
        if (!s || visited[s])
            continue;
        visited[s] = true;
        // Dead actions at the head are unlinked first, which leaves the loop below a live action
        // to hold on to.
        while (s->actions && dead(s->actions))
            s->actions = s->actions->next;
        // After an unlink `a` stays put and its new successor is tested, so two dead actions in a
        // row both go.
        for (EHActionRecord *a = s->actions; a && a->next;)
            if (dead(a->next))
                a->next = a->next->next;
            else
                a = a->next;
    }
}

}  // namespace

FNode *IRO_LabelNode(const CodeLabel *label)
{
    auto it = labelLinks.find(label);
    return it == labelLinks.end() ? nullptr : it->second;
}

// Replaces any earlier list for this goto. Existing edges do not change until they are next
// computed.
void IRO_SetComputedGotoTargets(const LinearNode *gotoNode, const CodeLabel *const *labels, size_t count)
{
    std::vector<CodeLabel *> &targets = knownGotoTargets[gotoNode];
    targets.clear();
    for (size_t i = 0; i < count; ++i)
        targets.push_back(const_cast<CodeLabel *>(labels[i]));
}

void IRO_ClearComputedGotoTargets() { knownGotoTargets.clear(); }

void IRO_ResetFlowGraph()
{
    graphMemory.release();
    IRO_FirstNode = IRO_LastNode = nullptr;
    IRO_NumNodes = 0;
    IRO_NodeTable = nullptr;
    labelLinks.clear();
    nodeCount = 0;
    tableSlots = 0;
    IRO_NumBuiltNodes = 0;
}

// The caller must link the new node into the node list, set its `first` and `last`, and call
// IRO_EnterFlowNode. With five nodes allocated so far, the new one gets number 5 and IRO_NumNodes
// becomes 6.
FNode *IRO_AllocFlowNode()
{
    if (nodeCount >= kMaxFlowNodes)
        internal(__LINE__);
    FNode *f = newNode();
    IRO_NumNodes = uint16_t(nodeCount);
    return f;
}

// Only nodes linked from IRO_FirstNode get a slot filled. The previous table stays allocated until
// the graph is reset.
void IRO_BuildFlowNodeTable()
{
    tableSlots = IRO_NumNodes + 1u;
    IRO_NodeTable = static_cast<FNode **>(graphMemory.table(uint32_t(sizeof(FNode *) * tableSlots)));
    std::memset(static_cast<void *>(IRO_NodeTable), 0, sizeof(FNode *) * tableSlots);
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        IRO_NodeTable[f->index] = f;
}

// Set `first` before calling, or a leading label will not be registered and jumps to it will not
// resolve.
void IRO_EnterFlowNode(FNode *f)
{
    if (f->index >= tableSlots) {
        // Doubling keeps a run of additions linear in the nodes added.
        uint32_t slots = std::max<uint32_t>(2u * tableSlots, f->index + 1u);
        auto *table = static_cast<FNode **>(graphMemory.table(uint32_t(sizeof(FNode *) * slots)));
        std::memset(static_cast<void *>(table), 0, sizeof(FNode *) * slots);
        if (IRO_NodeTable)
            std::memcpy(static_cast<void *>(table), IRO_NodeTable, sizeof(FNode *) * tableSlots);
        IRO_NodeTable = table;
        tableSlots = slots;
    }
    IRO_NodeTable[f->index] = f;
    if (f->first && f->first->kind == LK_LABEL)
        labelLinks[f->first->label] = f;
}

// Recomputes the successors of the given nodes alone and patches the predecessor lists of the
// nodes they touch. Every target must already be in the table and in `labelLinks`. `isTarget` is
// only ever set here; IRO_ComputeFlowEdges is what clears it. Dominators are left as they were.
void IRO_UpdateFlowEdges(FNode *const *nodes, size_t count)
{
    auto dropPred = [](FNode *s, uint16_t from) {
        for (uint16_t k = 0; k < s->numPred; ++k)
            if (s->pred[k] == from) {
                // The last entry fills the gap, so order is not kept: dropping 3 from 3, 7, 9
                // leaves 9, 7.
                s->pred[k] = s->pred[--s->numPred];
                return;
            }
    };
    auto addPred = [](FNode *s, uint16_t from) {
        auto *pred = static_cast<uint16_t *>(IroMalloc_Alloc(uint32_t(2 * (s->numPred + 1u))));
        if (s->numPred)
            std::memcpy(pred, s->pred, 2u * s->numPred);
        pred[s->numPred++] = from;
        IroMalloc_Free(s->pred);
        s->pred = pred;
    };
    for (size_t i = 0; i < count; ++i) {
        FNode *f = nodes[i];
        // A node listed twice is handled at its first place only.
        if (!f || std::find(nodes, nodes + i, f) != nodes + i)
            continue;
        EdgeBuilder e{{}, {}, f};
        collectSuccessors(f, e);
        // Compares old and new lists so that edges in both stay untouched: going from 4, 5 to 5, 6
        // removes this node from the predecessors of 4 and adds it to those of 6.
        for (uint16_t k = 0; k < f->numSucc; ++k)
            if (std::find(e.succ.begin(), e.succ.end(), f->succ[k]) == e.succ.end())
                dropPred(IRO_NodeTable[f->succ[k]], f->index);
        for (size_t k = 0; k < e.succ.size(); ++k) {
            FNode *to = IRO_NodeTable[e.succ[k]];
            if (std::find(f->succ, f->succ + f->numSucc, e.succ[k]) == f->succ + f->numSucc)
                addPred(to, f->index);
            if (e.marked[k])
                to->isTarget = 1;
        }
        // Comes last because the loops above still read the old successor list.
        storeSuccessors(f, e);
    }
}

// Returns false when there are too many blocks, and the graph is then empty, since the reset has
// already happened.
bool IRO_BuildflowGraph(LinearNode *first)
{
    IRO_ResetFlowGraph();
    // Count the blocks first: a function with more than the node numbers
    // can hold stays as it is.
    uint32_t blocks = 0;
    // A dry run with the same cutting rules as the loop that makes the nodes; a change to one must
    // be made in the other.
    for (LinearNode *x = first; x;) {
        ++blocks;
        LinearNode *y = x;
        for (;;) {
            LinearNode *n = y->next;
            if (!n || (n->flags & LN_BLOCK_START))
                break;
            bool ends = false;
            switch (y->kind) {
            case LK_GOTO:
            case LK_GOTOEXPR:
            case LK_RETURN:
            case LK_END:
            case LK_IF:
            case LK_IFNOT:
            case LK_SWITCH: ends = true; break;
            case LK_FUNCCALL:
            case LK_ASM: ends = throwsIntoHandler(y) || asmJumps(y); break;
            default: break;
            }
            if (ends) {
                // Makes room for the block of the nop that the second loop puts between such a
                // node and a following label.
                if ((y->kind == LK_IF || y->kind == LK_IFNOT || y->kind == LK_SWITCH || (y->kind == LK_FUNCCALL)) &&
                    n->kind == LK_LABEL)
                    ++blocks;
                break;
            }
            y = n;
        }
        x = y->next;
    }
    // Refused before any node or nop is made, so the linear list is still untouched.
    if (blocks > kMaxFlowNodes)
        return false;
    for (LinearNode *x = first; x;) {
        FNode *f = newNode();
        f->first = f->last = x;
        if (IRO_LastNode)
            IRO_LastNode->nextNode = f;
        else
            IRO_FirstNode = f;
        IRO_LastNode = f;
        if (x->kind == LK_LABEL)
            labelLinks[x->label] = f;
        LinearNode *y = x;
        for (;;) {
            LinearNode *n = y->next;
            if (!n || (n->flags & LN_BLOCK_START))
                break;
            // A nop goes in when a branch, switch or throwing call is directly followed by a
            // label. With the label starting its own block, `if L; L:` becomes three blocks, and
            // the fall-through path has a block apart from the jump to L. After a goto or return
            // nothing falls through, so none is needed.
            bool ends = false, nopBeforeLabel = false;
            switch (y->kind) {
            case LK_GOTO:
            case LK_GOTOEXPR:
            case LK_RETURN:
            case LK_END: ends = true; break;
            case LK_IF:
            case LK_IFNOT:
            case LK_SWITCH: ends = nopBeforeLabel = true; break;
            case LK_FUNCCALL: ends = nopBeforeLabel = throwsIntoHandler(y); break;
            case LK_ASM: ends = asmJumps(y) || throwsIntoHandler(y); break;
            default: break;
            }
            if (ends) {
                if (nopBeforeLabel && n->kind == LK_LABEL) {
                    Statement *saved = IRO_CurrentStatement;
                    // The nop is allocated while the statement of `y` is the current one, and the
                    // previous statement is put back at once.
                    IRO_CurrentStatement = y->statement;
                    LinearNode *nop = IRO_AllocLinearNode(LK_NOP);
                    IRO_CurrentStatement = saved;
                    nop->index = IRO_NumLinear++;
                    nop->next = n;
                    // With the nop linked here, `y->next` starts the next block at the nop rather
                    // than at the label.
                    y->next = nop;
                }
                break;
            }
            y = n;
        }
        f->last = y;
        x = y->next;
    }
    IRO_NumNodes = uint16_t(nodeCount);
    IRO_NumBuiltNodes = nodeCount;
    IRO_BuildFlowNodeTable();
    IRO_ComputeFlowEdges();
    IRO_ComputeDominators();
    return true;
}

// Rebuilds all edges from the statements; the node table must already match the node list. It also
// clears the reachability flags, so reachability has to be computed again afterwards.
void IRO_ComputeFlowEdges()
{
    // All labels are registered before any successor is collected, as a jump may go forward.
    labelLinks.clear();
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        f->numSucc = f->numPred = 0;
        f->reached = f->reachPropagated = f->isTarget = 0;
        if (f->first && f->first->kind == LK_LABEL)
            labelLinks[f->first->label] = f;
    }
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        EdgeBuilder e{{}, {}, f};
        collectSuccessors(f, e);
        for (size_t i = 0; i < e.succ.size(); ++i) {
            FNode *to = IRO_NodeTable[e.succ[i]];
            // This pass only counts predecessors, so that each list can then be allocated once at
            // its exact size.
            ++to->numPred;
            if (e.marked[i])
                to->isTarget = 1;
        }
        storeSuccessors(f, e);
    }
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        f->pred = replaceEdges(f->pred, f->numPred);
        // The count restarts as the fill position: a node with two predecessors gets two slots,
        // drops to 0 here, and is back at 2 when the next loop ends.
        f->numPred = 0;
    }
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        for (uint16_t i = 0; i < f->numSucc; ++i) {
            FNode *s = IRO_NodeTable[f->succ[i]];
            s->pred[s->numPred++] = f->index;
        }
    // Marks blocks that may be entered without an edge showing it, such as a handler that a
    // statement names although no call under it ends a block.
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        bool beginsWithLabel = f->first && f->first->kind == LK_LABEL, holdsCatch = false;
        for (LinearNode *n = f->first; n; n = n->next) {
            if (n->kind == LK_ASM)
                for (CodeLabel *t : asmTransfer(n).labels)
                    targetNode(t)->isTarget = 1;
            if (n->statement)
                for (EHActionRecord *a = n->statement->actions; a; a = a->next) {
                    if (isHandlerAction(a) && actionLabel(a))
                        if (FNode *t = IRO_LabelNode(actionLabel(a)))
                            t->isTarget = 1;
                    if (a->kind == EAT_CATCHBLOCK && a->op7)
                        if (FNode *t = IRO_LabelNode(reinterpret_cast<CodeLabel *>(a->op7)))
                            t->isTarget = 1;
                }
            if (n->kind == LK_BEGINCATCH || n->kind == LK_ENDCATCH || n->kind == LK_ENDCATCHDTOR)
                holdsCatch = true;
            if (n == f->last)
                break;
        }
        if (beginsWithLabel && holdsCatch)
            f->isTarget = 1;
    }
}

// The dominator tree and its intervals answer every question about
// dominance; a set per node would cost the square of the function's size in
// time and memory at each of the many times the passes rebuild the graph.
void IRO_ComputeDominators() { computeIdoms(); }

// A node dominates itself even when unreachable; otherwise an unreachable node neither dominates
// nor is dominated. The answers hold as of the last IRO_ComputeDominators.
bool IRO_Dominates(const FNode *a, const FNode *b)
{
    if (a == b)
        return true;
    if (!a->idom || !b->idom)
        return false;
    // Dominance is nesting of intervals. An entry with two leaf children is numbered 1 to 6, the
    // children 2 to 3 and 4 to 5: the entry encloses both, but 2 to 3 does not enclose 4 to 5.
    return a->domPre <= b->domPre && b->domPost <= a->domPost;
}

// Needs the flags that IRO_ComputeFlowEdges has just cleared; a leftover `reachPropagated` would
// stop the walk at that node.
void IRO_ComputeReachability()
{
    // A block holding a directive or an instruction whose place is fixed
    // stays, reached or not.
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        f->asmEntry = 0;
        for (LinearNode *n = f->first; n; n = n->next) {
            if (n->kind == LK_ASM && asmTransfer(n).fixedPosition)
                f->asmEntry = 1;
            if (n == f->last)
                break;
        }
    }
    if (!IRO_FirstNode)
        return;
    std::vector<FNode *> work;
    IRO_FirstNode->reached = 1;
    // A label whose address is taken, or that a handler names, may be
    // entered without an edge.
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        for (LinearNode *n = f->first; n && n->kind == LK_LABEL; n = n->next) {
            if (n->label && n->label->stmt && (n->label->stmt->flags & STMT_FLAG_KEEP))
                f->reached = 1;
            if (n == f->last)
                break;
        }
    // Blocks kept for their asm join the work list without being marked reached, so whatever they
    // lead to is kept as well.
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        if (f->reached || f->asmEntry)
            work.push_back(f);
    while (!work.empty()) {
        FNode *f = work.back();
        work.pop_back();
        // A node can be queued twice: first for its asm, then again when an edge reaches it.
        if (f->reachPropagated)
            continue;
        f->reachPropagated = 1;
        for (uint16_t i = 0; i < f->numSucc; ++i) {
            FNode *s = IRO_NodeTable[f->succ[i]];
            if (!s->reached) {
                s->reached = 1;
                work.push_back(s);
            }
        }
    }
}

// Returns whether a block went. The first node is never a candidate, as the walk begins at its
// successor.
bool IRO_RemoveUnreachable()
{
    IRO_ComputeFlowEdges();
    IRO_ComputeReachability();
    bool removed = false;
    std::vector<CodeLabel *> deadLabels;
    FNode *p = IRO_FirstNode;
    for (FNode *f = p ? p->nextNode : nullptr; f; f = p->nextNode) {
        // Emptied nodes still in the list have no statements to cut out and are left there.
        if (f->first && !f->reached && !f->asmEntry) {
            for (LinearNode *n = f->first; n && n->kind == LK_LABEL; n = n->next) {
                deadLabels.push_back(n->label);
                if (n == f->last)
                    break;
            }
            p->nextNode = f->nextNode;
            IRO_NodeTable[f->index] = nullptr;
            // Cuts the block out of the linear list too. `p` does not advance after a removal, so
            // a run of dead blocks is cut out one by one from the same live node.
            if (p->last)
                p->last->next = f->last->next;
            if (f == IRO_LastNode)
                IRO_LastNode = p;
            removed = true;
            continue;
        }
        p = f;
    }
    // Has to precede the new edge computation: a live call whose chain still named a removed
    // handler would make targetNode raise an internal error.
    if (!deadLabels.empty())
        unlinkHandlerActions(deadLabels);
    // The recomputation clears `reached`, so the flags still tell something only when the result
    // is false.
    if (removed) {
        IRO_ComputeFlowEdges();
        IRO_ComputeDominators();
    }
    return removed;
}

// Appends `b` to `a` and returns `a`, or returns null and changes nothing unless the two are
// neighbors in both the node list and the linear list. The caller must know that nothing else
// jumps to `b`, because its leading label is turned into a nop. Dominators are not updated.
FNode *IRO_MergeFlowNodes(FNode *a, FNode *b)
{
    if (a->nextNode != b || !a->last || !b->first || a->last->next != b->first)
        return nullptr;
    if (b->first->kind == LK_LABEL)
        b->first->kind = LK_NOP;
    a->nextNode = b->nextNode;
    a->last = b->last;
    std::vector<uint16_t> succ;
    // The result is the union of both lists without the edge to `b`. If 1 leads to 2, and 2 leads
    // to 3 and 4, merging 2 into 1 gives 3 and 4.
    for (uint16_t i = 0; i < a->numSucc; ++i)
        if (a->succ[i] != b->index)
            succ.push_back(a->succ[i]);
    for (uint16_t i = 0; i < b->numSucc; ++i) {
        FNode *s = IRO_NodeTable[b->succ[i]];
        bool present = false;
        for (uint16_t x : succ)
            present |= x == s->index;
        if (!present)
            succ.push_back(s->index);
        // Renames `b` to `a` and drops the repeat this may cause: with 2 merged into 1,
        // predecessors 1, 2 become 1, and 2, 5 become 1, 5. The list never grows, so it is
        // rewritten in place.
        std::vector<uint16_t> preds;
        for (uint16_t k = 0; k < s->numPred; ++k) {
            uint16_t v = s->pred[k] == b->index ? a->index : s->pred[k];
            bool have = false;
            for (uint16_t x : preds)
                have |= x == v;
            if (!have)
                preds.push_back(v);
        }
        s->numPred = uint16_t(preds.size());
        if (!preds.empty())
            std::memcpy(s->pred, preds.data(), 2 * preds.size());
    }
    a->succ = replaceEdges(a->succ, succ.size());
    if (!succ.empty())
        std::memcpy(a->succ, succ.data(), 2 * succ.size());
    a->numSucc = uint16_t(succ.size());
    // `b` keeps its memory until the graph is reset, so pointers to it still find an empty node.
    b->numSucc = b->numPred = 0;
    b->succ = replaceEdges(b->succ, 0);
    b->pred = replaceEdges(b->pred, 0);
    b->first = b->last = nullptr;
    b->nextNode = nullptr;
    b->loopDepth = 0;
    b->reached = b->reachPropagated = b->mustReach = b->smartMustReach = b->isTarget = 0;
    if (b == IRO_LastNode)
        IRO_LastNode = a;
    IRO_NodeTable[b->index] = nullptr;
    return a;
}

// The search starts at the second node because it also reports the node before; a label on the
// first node is not found. On false both outputs are left as they were.
bool IRO_FindLabelFlowNode(CodeLabel *label, FNode **node, FNode **before)
{
    FNode *prev = IRO_FirstNode;
    for (FNode *f = IRO_FirstNode ? IRO_FirstNode->nextNode : nullptr; f; prev = f, f = f->nextNode)
        if (f->first && f->first->kind == LK_LABEL && f->first->label == label) {
            *node = f;
            *before = prev;
            return true;
        }
    return false;
}

FNode *IRO_GetFirstFlowNode() { return IRO_FirstNode; }

FNode **IRO_GetFlowNodeTable() { return IRO_NodeTable; }

// True for a node without successors that is reachable from the first node. The first node itself
// qualifies when it has no successors.
bool IRO_EntryNodeInSet(void *, FNode *node)
{
    return node->numSucc == 0 && IRO_FirstNode && IRO_Dominates(IRO_FirstNode, node);
}

bool IRO_AnyPredVisited(void *, FNode *node)
{
    // Relies on the caller's own `visited` marks; predecessors whose table slot is null are
    // skipped.
    for (uint16_t i = 0; i < node->numPred; ++i)
        if (IRO_NodeTable[node->pred[i]] && IRO_NodeTable[node->pred[i]]->visited)
            return true;
    return false;
}

bool IRO_IsSuccessor(FNode *node, const uint16_t *number)
{
    for (uint16_t i = 0; i < node->numSucc; ++i)
        if (node->succ[i] == *number)
            return true;
    return false;
}

void IRO_DumpFlowGraph()
{
    if (!IRO_IsLogging())
        return;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        IRO_Log("Flowgraph node %d First=%d, Last=%d\n", int(f->index), f->first ? int(f->first->index) : -1,
                f->last ? int(f->last->index) : -1);
        IRO_Log("Succ = ");
        for (uint16_t i = 0; i < f->numSucc; ++i)
            IRO_Log("%d ", int(f->succ[i]));
        IRO_Log("\nPred = ");
        for (uint16_t i = 0; i < f->numPred; ++i)
            IRO_Log("%d ", int(f->pred[i]));
        IRO_Log("\nLoopDepth = %d\n", int(f->loopDepth));
        // The `next` links run on into the following block, so the walk has to stop at `last`.
        for (LinearNode *n = f->first; n; n = n->next) {
            IRO_DumpLinearNode(n);
            if (n == f->last)
                break;
        }
        IRO_Log("\n");
    }
    IRO_FlushLog();
}
