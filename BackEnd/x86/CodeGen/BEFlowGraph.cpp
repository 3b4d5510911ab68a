/*
 * Keeps the control-flow graph over InstList: blocks of consecutive instructions, the edges
 * between them, dominators, reachability and register liveness. The list editors call in on every
 * insertion and removal, and blocks are split, merged or deleted on the spot, while edges are only
 * marked stale. BEF_RefreshFlowgraph later rebuilds all edges and dominators in one go, and
 * BEF_Refresh adds reachability and dead-code removal when the set of blocks has changed. Liveness
 * refreshes stale edges itself, and the lifetime sets are built on top of it. Block ends are
 * carried by two instruction flags, INST_ENDNODE and INST_FALLTHROUGH, which must agree with the
 * block boundaries after each edit.
 */
#include "BackEnd/x86/CodeGen/BEFlowGraph.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/SmallBitVector.h"

// The count only rises until BEF_Reset, so block numbers stay unique but have holes once blocks
// are deleted. Arrays indexed by number must be sized by the highest number, not by how many
// blocks are linked.
BEFNode *BEF_FirstNode = nullptr, *BEF_LastNode = nullptr;
uint32_t BEF_NodeCount = 0;

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/BEFlowGraph";

struct GraphState {
    // Set by any edit that may alter an edge; while it is set, succs, preds and the dominator
    // intervals may not match the code.
    bool edgesStale = false;
    // Set when a block is linked or deleted; tells BEF_Refresh that the reachability flags need
    // computing again.
    bool blocksChanged = false;
    bool allBlocksEdges = false;
    // Holds the instruction rather than its block, so splitting and merging blocks needs no update
    // here: the block is read through inst->node.
    std::vector<Inst *> labels;  // by code-label number: the defining `label`
} g;

[[noreturn]] void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, kModule, function, line);
    throw 0;  // not reached: the report above does not return
}

bool isLabelOrAlign(const Inst *inst) { return inst && (inst->opcode == OP_LABEL || inst->opcode == OP_ALIGN); }
bool endsBlock(const Inst *inst) { return inst->flags & INST_ENDNODE; }

// The block is zeroed and numbered but not yet in the block list; linkNode must follow.
BEFNode *newNode()
{
    auto *b = static_cast<BEFNode *>(Mem_FunctionAlloc(sizeof(BEFNode)));
    std::memset(b, 0, sizeof *b);
    b->number = BEF_NodeCount++;
    b->fpIncoming = b->fpExit = 1;
    return b;
}

// Appends at the tail, so the block list is not in code order: the second half of a split goes to
// the end. Code that needs the block that follows in the program goes through the instruction list
// instead.
void linkNode(BEFNode *b)
{
    // A sole block has neither neighbour, so the third test is what catches it being linked twice.
    if (b->prev || b->next || BEF_FirstNode == b)
        internal("BEF_LinkNode", 1);
    b->prev = BEF_LastNode;
    if (BEF_LastNode)
        BEF_LastNode->next = b;
    else
        BEF_FirstNode = b;
    BEF_LastNode = b;
    g.edgesStale = g.blocksChanged = true;
}

// Only the bit sets are released; the block itself comes from the function allocator and is not
// freed here.
void releaseSets(BEFNode *b)
{
    SmallBitVector_Delete(&b->extra);
    for (int k = 0; k < 5; ++k) {
        SmallBitVector_Delete(&b->liveIn[k]);
        SmallBitVector_Delete(&b->liveOut[k]);
        SmallBitVector_Delete(&b->defined[k]);
    }
}

// Makes room for one more entry at index `count`. From empty the capacity goes 0, 9, 18, 36; the
// replaced array is simply abandoned to the function allocator.
void growTo(BEFNode **&array, uint32_t &capacity, uint32_t count)
{
    if (count < capacity)
        return;
    // Geometric growth: a switch block may have tens of thousands of edges.
    uint32_t grown = capacity < 8 ? capacity + 9 : capacity * 2;
    auto *fresh = static_cast<BEFNode **>(Mem_FunctionAlloc(grown * sizeof(BEFNode *)));
    std::memset(fresh, 0, grown * sizeof(BEFNode *));
    if (count)
        std::memcpy(fresh, array, count * sizeof(BEFNode *));
    array = fresh;
    capacity = grown;
}

// Keeps succs and preds in step: each edge is entered once on both sides. A conditional jump to
// the very next block would give the same edge twice, as target and as fall-through, and gets one.
void addEdge(BEFNode *from, BEFNode *to)
{
    for (uint32_t k = 0; k < from->succCount; ++k)
        if (from->succs[k] == to)
            return;
    growTo(from->succs, from->succCapacity, from->succCount);
    from->succs[from->succCount++] = to;
    growTo(to->preds, to->predCapacity, to->predCount);
    to->preds[to->predCount++] = from;
}

void delPred(BEFNode *block, BEFNode *pred)
{
    for (uint32_t k = 0; k < block->predCount; ++k)
        if (block->preds[k] == pred) {
            // The last entry fills the hole, so the order of predecessors is not kept.
            block->preds[k] = block->preds[--block->predCount];
            return;
        }
    internal("DelPred", 1);
}

void delSucc(BEFNode *block, uint32_t index)
{
    if (index >= block->succCount)
        internal("BEF_DelSucc", 1);
    // The predecessor side goes first, because the next line overwrites the entry that names the
    // target block. The last successor then moves into `index`, so a caller walking upwards would
    // skip it.
    delPred(block->succs[index], block);
    block->succs[index] = block->succs[--block->succCount];
}

// Records the instruction as the place of its label number, replacing an earlier definition. Edges
// go stale because jumps to this label may now resolve to another block.
void defineLabel(Inst *inst)
{
    uint32_t n = inst->op[0].value;
    if (n >= CodeGen_LabelCount)
        internal("BEF_DefineLabel", 1);
    if (g.labels.size() <= n)
        g.labels.resize(n + 1, nullptr);
    g.labels[n] = inst;
    g.edgesStale = true;
}

// The block a label operand leads to; none for label 0 while the exit
// label is still to come.
BEFNode *labelTarget(const Oper &op)
{
    BEFNode *target = BEF_FindLabelNode(op.value);
    if (!target && op.value != 0)
        internal("BEF_ChangeLabelEdge", 1);
    // This mark is only added here; reachability() clears it for all blocks.
    if (target)
        target->flags |= BEF_LABEL_TARGET;
    return target;
}

}  // namespace

void BEF_Reset()
{
    // The blocks are dropped without being released one by one, so no pointer to a block may be
    // kept across a reset.
    BEF_FirstNode = BEF_LastNode = nullptr;
    BEF_NodeCount = 0;
    g.edgesStale = g.blocksChanged = g.allBlocksEdges = false;
    g.labels.clear();
    g.labels.reserve(64);
}

// Swapping with an empty vector gives the storage back, which clear() would not do.
void BEF_FreeLabelTable() { std::vector<Inst *>().swap(g.labels); }

bool BEF_EdgesStale() { return g.edgesStale; }

// Null means that the label has no definition at the moment. A defined label whose instruction
// belongs to no block is an internal error instead, since the graph would be inconsistent.
BEFNode *BEF_FindLabelNode(uint32_t label)
{
    if (label >= g.labels.size() || !g.labels[label])
        return nullptr;
    BEFNode *b = g.labels[label]->node;
    if (!b)
        internal("BEF_FindLabelNode", 1);
    return b;
}

// Derives the two block-end marks afresh from the instruction's effects. This also wipes the marks
// checkFlow puts on an ordinary instruction that merely happens to be last in its block, which is
// how inserting and merging find out whether a block truly has to end there.
void BEF_UpdateInstFlags(Inst *inst)
{
    uint16_t before = inst->flags & (INST_ENDNODE | INST_FALLTHROUGH);
    uint32_t effects = Inst_GetEffects(inst);
    inst->flags &= uint16_t(~(INST_ENDNODE | INST_FALLTHROUGH));
    if (effects & efTransfer) {
        inst->flags |= INST_ENDNODE;
        // An instruction with an exception state keeps its fall-through even if its effects alone
        // do not say that it may continue.
        if ((effects & efMayContinue) || inst->excState)
            inst->flags |= INST_FALLTHROUGH;
    }
    // Compared with the marks on entry, so that a recomputation without any change does not force
    // a rebuild of the graph.
    if ((inst->flags & (INST_ENDNODE | INST_FALLTHROUGH)) != before)
        g.edgesStale = true;
}

namespace {

// The block-end marks at the block's two boundaries; `gone` is an
// instruction on its way out of the list, which the neighbours look past.
int checkFlow(BEFNode *block, const Inst *gone)
{
    if (!block || !block->first)
        return 0;
    Inst *p = block->first->prev;
    if (p && p == gone)
        p = p->prev;
    // The block starts here, so whatever precedes it must end its own block. If it does not
    // transfer control, it gets both marks: it ends the block and runs on into this one.
    if (p) {
        BEF_UpdateInstFlags(p);
        if (!endsBlock(p))
            p->flags |= INST_ENDNODE | INST_FALLTHROUGH;
    }
    Inst *last = block->last;
    BEF_UpdateInstFlags(last);
    // A block may stop at an ordinary instruction only before a label, an alignment or the end of
    // the list. Anything else there should have been part of this block.
    if (!endsBlock(last)) {
        Inst *next = last->next;
        if (next && next == gone)
            next = next->next;
        if (next && !isLabelOrAlign(next))
            internal("BEF_CheckFlow", 1);
        last->flags |= INST_ENDNODE | INST_FALLTHROUGH;
    }
    return 1;
}

}  // namespace

int BEF_CheckFlow(BEFNode *block) { return checkFlow(block, nullptr); }

// Moves `inst` and all that follows it into a new block, and returns the block that `inst` now
// starts. Splitting A B C D at C leaves A B in the old block and puts C D in the new one;
// splitting at A changes nothing.
BEFNode *BEF_SplitNode(Inst *inst)
{
    BEFNode *old = inst->node;
    if (!old)
        internal("BEF_SplitNode", 1);
    if (old->first == inst)
        return old;
    BEFNode *fresh = newNode();
    fresh->first = inst;
    fresh->last = old->last;
    old->last = inst->prev;
    for (Inst *i = inst;; i = i->next) {
        i->node = fresh;
        if (i == fresh->last)
            break;
    }
    // The stack offset at `inst` is the offset at the cut, so it is both the new entry and the old
    // exit. The old exit has to be handed over before it is overwritten.
    fresh->spEntry = inst->espOffset;
    fresh->spExit = old->spExit;
    old->spExit = inst->espOffset;
    fresh->fpIncoming = old->fpIncoming;
    fresh->fpEntry = old->fpEntry;
    fresh->fpExit = old->fpExit;
    linkNode(fresh);
    // The old block's new last instruction needs its end marks now, as it may be one that does not
    // transfer control.
    BEF_CheckFlow(old);
    BEF_CheckFlow(fresh);
    return fresh;
}

// Expects `inst` to be in the instruction list already, with `hint` as the neighbour whose block
// it should join. Only without a hint is a new block made. Returns the block that holds `inst`
// after any split.
BEFNode *BEF_InsertInstIntoNode(Inst *hint, Inst *inst)
{
    // The previous instruction may be marked as a block end only because it was the last one. With
    // the mark recomputed, endsBlock below tells a real transfer from such a leftover.
    if (inst->prev)
        BEF_UpdateInstFlags(inst->prev);
    BEF_UpdateInstFlags(inst);
    BEFNode *hintBlock = hint ? hint->node : nullptr;
    // After a real transfer, `inst` belongs to what follows: between a jump and an ordinary
    // instruction it becomes the new start of the second block.
    if (hint && hint == inst->prev && endsBlock(hint) && inst->next && !isLabelOrAlign(inst->next))
        hintBlock = inst->next->node;
    BEFNode *block = inst->node ? inst->node : hintBlock;
    if (!block) {
        if (hint)
            internal("BEF_InsertInstIntoNode", 1);
        block = newNode();
        linkNode(block);
    }
    if (!block->first) {
        block->first = block->last = inst;
        block->spEntry = inst->espOffset;
        block->spExit = inst->next ? inst->next->espOffset : -1;
    } else if (inst->next == block->first) {
        // At this point the block is only widened at one of its ends. An instruction in the middle
        // must have both neighbours in this block, or the list and the graph disagree.
        block->first = inst;
    } else if (inst->prev == block->last) {
        block->last = inst;
    } else if (!(inst->prev && inst->prev->node == block && inst->next && inst->next->node == block)) {
        internal("BEF_ValidateInst", 1);
    }
    inst->node = block;
    g.edgesStale = true;
    // Restores the rule that labels start blocks and transfers end them. A label put between A and
    // B gives A and L B; a jump put there gives A J and B.
    if (inst != block->first) {
        if (isLabelOrAlign(inst) || endsBlock(inst->prev))
            block = BEF_SplitNode(inst);
        else if (endsBlock(inst) && inst != block->last)
            BEF_SplitNode(inst->next);
    } else if (inst != block->last && (isLabelOrAlign(inst->next) || endsBlock(inst))) {
        // Here `inst` went in front of the block's old start. If that start is a label, or `inst`
        // transfers control, `inst` must stand alone and the rest moves to a new block.
        BEF_SplitNode(inst->next);
    }
    if (inst->opcode == OP_LABEL)
        defineLabel(inst);
    // Goes through inst->node, since a split may have moved `inst` out of `block`.
    BEF_CheckFlow(inst->node);
    return inst->node;
}

namespace {

// Merges b into a when a's last instruction falls into b's first; `gone` is
// an instruction between them that is on its way out of the list.
void mergeNodes(BEFNode *a, BEFNode *b, const Inst *gone)
{
    if (!a || !b || a == b)
        return;
    if (!b->first) {
        BEF_DeleteNode(b);
        return;
    }
    if (!a->first) {
        BEF_DeleteNode(a);
        return;
    }
    // A block that starts with a label or alignment stays separate, but a's last instruction may
    // need its fall-through marks after the edit.
    if (isLabelOrAlign(b->first)) {
        checkFlow(a, gone);
        return;
    }
    // The marks may date from the time the two blocks were apart; once recomputed, only a real
    // transfer at the end of a prevents the merge.
    BEF_UpdateInstFlags(a->last);
    BEF_UpdateInstFlags(b->first);
    if (endsBlock(a->last))
        return;
    Inst *after = a->last->next;
    if (after == gone)
        after = after->next;
    if (after != b->first)
        internal("BEF_MergeNodes", 1);
    for (Inst *i = b->first;; i = i->next) {
        // The departing instruction must not be given a block again: BEF_DeleteInstFromNode has
        // already cleared its node.
        if (i != gone)
            i->node = a;
        if (i == b->last)
            break;
    }
    a->last = b->last;
    a->spExit = b->spExit;
    b->first = b->last = nullptr;
    BEF_DeleteNode(b);
    g.edgesStale = true;
    checkFlow(a, gone);
}

}  // namespace

void BEF_MergeNodes(BEFNode *a, BEFNode *b) { mergeNodes(a, b, nullptr); }

// Removes the block's edges on both sides, takes it out of the list and releases its sets. The
// node pointers of its instructions are left as they are, so callers empty the block or move its
// instructions first.
void BEF_DeleteNode(BEFNode *block)
{
    bool linked = block->prev || BEF_FirstNode == block;
    if (!linked)
        internal("BEF_DeleteNode", 1);
    // Clearing the successors first also removes a self-loop from preds, so the loop below meets
    // only other blocks.
    while (block->succCount)
        delSucc(block, block->succCount - 1);
    while (block->predCount) {
        BEFNode *p = block->preds[block->predCount - 1];
        for (uint32_t k = 0; k < p->succCount; ++k)
            if (p->succs[k] == block) {
                delSucc(p, k);
                break;
            }
    }
    if (block->prev)
        block->prev->next = block->next;
    else
        BEF_FirstNode = block->next;
    if (block->next)
        block->next->prev = block->prev;
    else
        BEF_LastNode = block->prev;
    block->next = block->prev = nullptr;
    releaseSets(block);
    g.edgesStale = g.blocksChanged = true;
}

// Must run while `inst` is still linked, because its neighbours decide what is merged. Returns a
// block near the removed place, or null when there is none.
BEFNode *BEF_DeleteInstFromNode(Inst *inst)
{
    BEFNode *block = inst ? inst->node : nullptr;
    if (!inst || !block)
        internal("BEF_DeleteInstFromNode", 1);
    if (inst->opcode == OP_LABEL) {
        uint32_t n = inst->op[0].value;
        // Another instruction may have taken over the label number since; its entry has to
        // survive.
        if (n < g.labels.size() && g.labels[n] == inst)
            g.labels[n] = nullptr;
    }
    inst->node = nullptr;
    g.edgesStale = true;
    if (block->first == inst && block->last == inst) {
        // Found before the block goes, preferring the block in front of the removed instruction.
        BEFNode *near = inst->prev ? inst->prev->node : inst->next ? inst->next->node : nullptr;
        BEF_DeleteNode(block);
        // A removed block may leave two neighbours that fall into each other.
        if (inst->prev && inst->next && inst->prev->node && inst->next->node)
            mergeNodes(inst->prev->node, inst->next->node, inst);
        return near ? near : inst->prev ? inst->prev->node : inst->next ? inst->next->node : nullptr;
    }
    // Both facts are read before first and last move below, since afterwards `inst` is no longer
    // at either end.
    bool ended = endsBlock(inst) && inst == block->last;
    bool wasStart = isLabelOrAlign(inst) && inst == block->first;
    if (inst == block->first) {
        if (!inst->next || inst->next->node != block)
            internal("BEF_DeleteInstFromNode", 2);
        block->first = inst->next;
    }
    if (inst == block->last) {
        if (!inst->prev || inst->prev->node != block)
            internal("BEF_DeleteInstFromNode", 3);
        block->last = inst->prev;
    }
    // Without its transfer the block may run into the next one, and without its label the block
    // before may run into it. mergeNodes decides whether they really join.
    if (ended && inst->next && inst->next->node)
        mergeNodes(block, inst->next->node, inst);
    else if (wasStart && inst->prev && inst->prev->node)
        mergeNodes(inst->prev->node, block, inst);
    else
        checkFlow(block, inst);
    return block->first ? block : inst->prev ? inst->prev->node : nullptr;
}

// Rebuilds the outgoing edges only; incoming ones appear when the predecessors are updated. An
// exact graph therefore needs this for each block, as BEF_RefreshFlowgraph does.
void BEF_UpdateEdges(BEFNode *block)
{
    BEF_CheckFlow(block);
    while (block->succCount)
        delSucc(block, block->succCount - 1);
    Inst *last = block->last;
    if (!last)
        return;
    const Oper &target = last->op[0];
    switch (last->opcode) {
    case OP_CALL:
    case OP_CALLI:
        if (target.mode == OmLabel)
            if (BEFNode *t = labelTarget(target))
                addEdge(block, t);
        break;
    case OP_PS_FCMPCCT:
    case OP_PS_FCMPCCF:
        // the floating compare that branches, until the x87 pass makes it
        // a compare and a jump
        if (target.mode == OmLabel)
            if (BEFNode *t = labelTarget(target))
                addEdge(block, t);
        break;
    case OP_JCC:
    case OP_LOOP:
    case OP_LOOPE:
    case OP_LOOPNE:
    case OP_JCXZ:
    case OP_JECXZ:
    case OP_JMP:
        if (target.mode == OmLabel) {
            // Label 0 may have no block yet, in which case the jump gets no edge for now. A jump
            // through a name reference gets none at all.
            if (BEFNode *t = labelTarget(target))
                addEdge(block, t);
        } else if (target.mode != OmNameRef) {
            // An indirect jump may reach any block.
            g.allBlocksEdges = true;
            for (BEFNode *b = BEF_FirstNode; b; b = b->next)
                addEdge(block, b);
        }
        break;
    default: break;
    }
    // Follows the instruction list, because the next block in the block list need not be the next
    // one in the code.
    if ((last->flags & INST_FALLTHROUGH) && last->next && last->next->node)
        addEdge(block, last->next->node);
}

namespace {

uint64_t dominatorSteps = 0;

}  // namespace

// Lengauer and Tarjan's semidominators with path compression, over a
// virtual root (vertex 1) above every entry; the tree is then numbered in
// preorder so that a dominance test compares two intervals. Vertices are
// depth-first numbers from 1, 0 is "none".
void BEF_ComputeDominators()
{
    uint64_t steps = 0;
    uint32_t maxNumber = 0;
    for (BEFNode *b = BEF_FirstNode; b; b = b->next) {
        maxNumber = std::max(maxNumber, b->number);
        b->idom = nullptr;
        b->domEnter = b->domLeave = 0;
    }
    std::vector<uint32_t> dfn(size_t(maxNumber) + 1, 0);  // by block number
    // Both start with two entries, for "none" and the virtual root, so the first real block
    // becomes vertex 2.
    std::vector<BEFNode *> vertex(2, nullptr);            // by depth-first number
    std::vector<uint32_t> parent(2, 0);
    std::vector<uint8_t> isRoot(dfn.size(), 0);
    std::vector<std::pair<BEFNode *, uint32_t>> stack;
    auto number = [&](BEFNode *b, uint32_t from) {
        dfn[b->number] = uint32_t(vertex.size());
        vertex.push_back(b);
        parent.push_back(from);
    };
    // Entries are the first block and each block without predecessors. A cycle that none of them
    // reaches stays unnumbered, and its domEnter remains 0.
    for (BEFNode *root = BEF_FirstNode; root; root = root->next) {
        if (root != BEF_FirstNode && root->predCount != 0)
            continue;
        isRoot[root->number] = 1;
        if (dfn[root->number])
            continue;
        number(root, 1);
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            ++steps;
            // These refer into the stack, so neither may be used after the emplace_back below,
            // which can move its storage.
            auto &[b, k] = stack.back();
            if (k == b->succCount) {
                stack.pop_back();
                continue;
            }
            BEFNode *s = b->succs[k++];
            if (!dfn[s->number]) {
                number(s, dfn[b->number]);
                stack.emplace_back(s, 0);
            }
        }
    }
    const uint32_t n = uint32_t(vertex.size()) - 1;  // vertices 1..n
    std::vector<uint32_t> semi(n + 1), label(n + 1), ancestor(n + 1, 0), dom(n + 1, 0);
    std::vector<uint32_t> bucketHead(n + 1, 0), bucketNext(n + 1, 0), path;
    for (uint32_t v = 1; v <= n; ++v)
        semi[v] = label[v] = v;
    // Gives the vertex with the smallest semidominator on the path from v up to, but not
    // including, the root of its tree in `ancestor`. A vertex not linked yet stands for itself.
    auto eval = [&](uint32_t v) {
        if (!ancestor[v])
            return v;
        for (uint32_t x = v; ancestor[ancestor[x]]; x = ancestor[x])
            path.push_back(x);
        // Works from the top of the path down, so that label[a] is final before y takes it over.
        // The path ends up empty, ready for the next call.
        while (!path.empty()) {
            ++steps;
            uint32_t y = path.back(), a = ancestor[y];
            path.pop_back();
            if (semi[label[a]] < semi[label[y]])
                label[y] = label[a];
            ancestor[y] = ancestor[a];
        }
        return label[v];
    };
    // Descending order matters: semi[w] may depend on vertices with higher numbers, which must be
    // finished and linked by then. Take A to B and C, both to D, numbered A 2, B 3, D 4, C 5. D
    // sees B with semi 3 and C with semi 2, and gets 2.
    for (uint32_t w = n; w >= 2; --w) {
        BEFNode *b = vertex[w];
        if (isRoot[b->number])
            semi[w] = 1;  // the edge from the virtual root
        for (uint32_t p = 0; p < b->predCount; ++p) {
            ++steps;
            uint32_t v = dfn[b->preds[p]->number];
            if (!v)
                continue;  // an unreached predecessor adds no path
            uint32_t u = eval(v);
            if (semi[u] < semi[w])
                semi[w] = semi[u];
        }
        // w waits in the list of its semidominator until the path between the two has been linked.
        bucketNext[w] = bucketHead[semi[w]];
        bucketHead[semi[w]] = w;
        uint32_t pw = parent[w];
        ancestor[w] = pw;
        for (uint32_t v = bucketHead[pw]; v; v = bucketNext[v]) {
            ++steps;
            uint32_t u = eval(v);
            // Where u has the smaller semidominator, v shares u's dominator, which may not be
            // known yet; u is stored in its place and resolved by the loop below.
            dom[v] = semi[u] < semi[v] ? u : pw;
        }
        bucketHead[pw] = 0;
    }
    // Ascending order makes dom[dom[w]] final by the time it is read.
    for (uint32_t w = 2; w <= n; ++w)
        if (dom[w] != semi[w])
            dom[w] = dom[dom[w]];
    // Children lists by counting, then an explicit preorder walk.
    std::vector<uint32_t> childStart(n + 2, 0), children(n ? n - 1 : 0);
    // Counts are stored one place up, so after the running sum the children of v lie from
    // childStart[v] up to childStart[v + 1]. In the A, B, C, D case, vertex 1 has one child and
    // vertex 2 has three, giving 0, 1 and 4 for entries 1 to 3.
    for (uint32_t w = 2; w <= n; ++w)
        ++childStart[dom[w] + 1];
    for (size_t v = 1; v < childStart.size(); ++v)
        childStart[v] += childStart[v - 1];
    std::vector<uint32_t> fill(childStart.begin(), childStart.end() - 1);
    for (uint32_t w = 2; w <= n; ++w)
        children[fill[dom[w]]++] = w;
    uint32_t counter = 0;
    std::vector<std::pair<uint32_t, uint32_t>> walk;  // vertex, next child
    if (n)
        walk.emplace_back(1, childStart[1]);
    while (!walk.empty()) {
        ++steps;
        auto &[v, c] = walk.back();
        if (c == childStart[v + 1]) {
            // By now the counter holds the highest number given inside v's subtree, which closes
            // its interval.
            if (v != 1)
                vertex[v]->domLeave = counter;
            walk.pop_back();
            continue;
        }
        uint32_t child = children[c++];
        // Numbering from 1 leaves 0 to mean that the block was not reached.
        vertex[child]->domEnter = ++counter;
        // A block directly under the virtual root gets no immediate dominator.
        vertex[child]->idom = dom[child] != 1 ? vertex[dom[child]] : nullptr;
        walk.emplace_back(child, childStart[child]);
    }
    dominatorSteps = steps;
}

// Tests whether b's interval lies within a's, so a block dominates itself. With A at 1 to 4, B at
// 2 to 2 and D at 3 to 3, A dominates D and B does not. Valid only until the next edit of the
// graph.
bool BEF_Dominates(const BEFNode *a, const BEFNode *b)
{
    if (!b->domEnter)
        return true;  // nothing reaches b, so every path to it passes a
    return a->domEnter && a->domEnter <= b->domEnter && b->domLeave <= a->domLeave;
}

uint64_t BEF_DominatorSteps() { return dominatorSteps; }

bool BEF_RefreshFlowgraph()
{
    if (!g.edgesStale)
        return false;
    // All counts are zeroed before any edge is added, since updating one block also writes into
    // the preds of others. The arrays keep their capacity.
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        b->predCount = b->succCount = 0;
    g.allBlocksEdges = false;
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        BEF_UpdateEdges(b);
    BEF_ComputeDominators();
    // Cleared last, because BEF_UpdateEdges can set it again while it corrects end marks.
    g.edgesStale = false;
    return true;
}

namespace {

// Marks all that can be reached from `start`. The work list is borrowed from the caller to reuse
// its storage, and is empty before and after.
void markFrom(BEFNode *start, bool asStart, std::vector<BEFNode *> &work)
{
    auto mark = [&](BEFNode *b, bool isStart) {
        b->flags = uint8_t((b->flags | BEF_REACHABLE) & ~BEF_KEPT);
        // The bit marks labels entered from more than one block or used as a start; removeDeadCode
        // leaves those labels alone.
        if (b->first && b->first->opcode == OP_LABEL && (b->predCount > 1 || isStart))
            b->first->op[0].flags |= 0x20;
        work.push_back(b);
    };
    mark(start, asStart);
    while (!work.empty()) {
        BEFNode *b = work.back();
        work.pop_back();
        for (uint32_t k = 0; k < b->succCount; ++k) {
            BEFNode *s = b->succs[k];
            if (!(s->flags & (BEF_REACHABLE | BEF_KEPT)))
                mark(s, false);
        }
    }
}

void reachability()
{
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        b->flags &= uint8_t(~(BEF_REACHABLE | BEF_KEPT | BEF_LABEL_TARGET));
    for (Inst *i = InstList.first; i; i = i->next)
        if (i->opcode == OP_LABEL)
            i->op[0].flags &= uint16_t(~0x20);
    std::vector<BEFNode *> work;
    // The entry is the block of the first instruction, which need not be the first in the block
    // list.
    BEFNode *entry = InstList.first ? InstList.first->node : nullptr;
    if (entry)
        markFrom(entry, false, work);
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        if ((b->flags & BEF_EXCEPTION_TARGET) && !(b->flags & BEF_REACHABLE))
            markFrom(b, true, work);
    // Labels whose address is taken by a reachable instruction start too.
    for (Inst *i = InstList.first; i; i = i->next) {
        if (i->opcode == OP_NOOP || i->opcode == OP_LABEL || !i->node || !(i->node->flags & (BEF_REACHABLE | BEF_KEPT)))
            continue;
        for (const Oper &op : i->op)
            if (op.mode == OmLabel)
                if (BEFNode *t = BEF_FindLabelNode(op.value))
                    if (!(t->flags & BEF_REACHABLE))
                        markFrom(t, true, work);
    }
}

void removeDeadCode()
{
    // Removing a block's instructions deletes the block and may merge its
    // neighbours, so the search starts again after each block.
    for (;;) {
        BEFNode *dead = nullptr;
        for (BEFNode *b = BEF_FirstNode; b && !dead; b = b->next)
            if (!(b->flags & (BEF_REACHABLE | BEF_KEPT)))
                dead = b;
        if (!dead)
            break;
        // An empty block has no instruction whose removal would delete it, so it is deleted
        // directly.
        if (!dead->first) {
            BEF_DeleteNode(dead);
            continue;
        }
        // `to` is taken before the loop, because the block may be gone once its last instruction
        // is removed.
        Inst *from = dead->first, *to = dead->last->next;
        while (from != to)
            from = RemoveInst(from);
    }
    // The label search below relies on exact predecessor and successor counts.
    BEF_RefreshFlowgraph();
    for (bool removed = true; removed;) {
        removed = false;
        for (BEFNode *b = BEF_FirstNode; b; b = b->next) {
            Inst *label = b->first;
            // The label is superfluous only if its single predecessor stands right in front of it
            // and leads nowhere else. Both "jmp L" and "jcc L" just before L qualify, as the two
            // ways of the latter share one edge.
            if (!label || label->opcode != OP_LABEL || (label->op[0].flags & 0x20) || (label->flags & INST_VOLATILE) ||
                b->predCount != 1 || b->preds[0]->succCount != 1 || label->prev != b->preds[0]->last)
                continue;
            Inst *jump = label->prev;
            if (Inst_IsBranch(jump) && jump->op[0].mode == OmLabel && jump->op[0].value == label->op[0].value)
                RemoveInst(jump);
            // Removing the label can merge its block into the one before, so the walk stops here
            // and starts again on a refreshed graph.
            RemoveInst(label);
            removed = true;
            break;
        }
        BEF_RefreshFlowgraph();
    }
}

}  // namespace

void BEF_Refresh(bool removeDeadCode_)
{
    BEF_RefreshFlowgraph();
    if (g.blocksChanged) {
        reachability();
        if (removeDeadCode_)
            removeDeadCode();
        // Reset at the end, since removing dead blocks sets it again.
        g.blocksChanged = false;
    }
}

namespace {

// Which operands of `inst` read and which write a register of `mode`
// numbered `first` to `end` - 1, as register numbers. Without `operands` the
// instruction's own use bits tell; with `withMemory` the base and index
// registers of memory operands are read too.
void operandEffects(Inst *inst, uint8_t mode, uint16_t first, uint16_t end, bool withMemory,
                    BEFOperandEffects operands, std::vector<uint16_t> &uses, std::vector<uint16_t> &defs)
{
    uses.clear();
    defs.clear();
    // Bit k stands for op[k]: a value of 3 in `reads` means that the first two operands are read.
    uint8_t reads = 0, writes = 0;
    if (operands) {
        operands(inst, &reads, &writes);
    } else {
        Inst_ComputeEffects(inst, INST_EFFECTSSTALE | INST_REGSSTALE);
        for (int k = 0; k < 3; ++k) {
            // A partial write counts as a read too, because the rest of the register's old value
            // survives it.
            if (inst->op[k].flags & (OPER_READ | OPER_PARTIAL))
                reads |= uint8_t(1u << k);
            if (inst->op[k].flags & OPER_WRITTEN)
                writes |= uint8_t(1u << k);
        }
    }
    for (int k = 0; k < 3; ++k) {
        const Oper &op = inst->op[k];
        if (op.mode == mode && op.reg >= first && op.reg < end) {
            if (reads & (1u << k))
                uses.push_back(op.reg);
            if (writes & (1u << k))
                defs.push_back(op.reg);
        } else if (withMemory && op.mode == OmMem) {
            // The address registers are read even when the memory operand itself is written.
            if (op.reg >= first && op.reg < end)
                uses.push_back(op.reg);
            if (op.index >= first && op.index < end)
                uses.push_back(op.index);
        }
    }
}

}  // namespace

// Picks the slot in liveIn, liveOut and defined. Modes without a case share slot 0, so a later run
// for one of them replaces the earlier result; BEF_ComputeLifetimes reads slot 0 for OmReg.
int BEF_LivenessKind(uint8_t mode)
{
    switch (mode) {
    case OmMMReg: return 2;
    case OmXMMReg: return 3;
    default: return 0;
    }
}

void BEF_ComputeLiveness(uint8_t mode, uint16_t first, uint16_t end, bool withMemory, BEFOperandEffects operands)
{
    if (g.edgesStale)
        BEF_RefreshFlowgraph();
    const int kind = BEF_LivenessKind(mode);
    std::vector<uint16_t> uses, defs;
    for (BEFNode *b = BEF_FirstNode; b; b = b->next) {
        for (SmallBitVector **set : {&b->liveIn[kind], &b->liveOut[kind], &b->defined[kind]}) {
            if (!*set)
                SmallBitVector_New(set);
            SmallBitVector_Clear(*set);
        }
        for (Inst *i = b->first; i; i = i->next) {
            operandEffects(i, mode, first, end, withMemory, operands, uses, defs);
            // Reads are handled before writes, so an instruction that reads and writes the same
            // register still makes it live on entry. At this stage liveIn holds just the registers
            // read before the block writes them.
            for (uint16_t r : uses)
                if (!SmallBitVector_TestBit(r, b->defined[kind]))
                    SmallBitVector_SetBit(r, b->liveIn[kind]);
            for (uint16_t r : defs)
                SmallBitVector_SetBit(r, b->defined[kind]);
            if (i == b->last)
                break;
        }
    }
    SmallBitVector *work = nullptr;
    SmallBitVector_New(&work);
    // Liveness flows backwards: visiting the blocks from the last one lets
    // straight code settle in one pass, loops in a pass per nesting level.
    for (bool changed = true; changed;) {
        changed = false;
        for (BEFNode *b = BEF_LastNode; b; b = b->prev) {
            SmallBitVector_Clear(b->liveOut[kind]);
            for (uint32_t k = 0; k < b->succCount; ++k)
                SmallBitVector_Or(b->succs[k]->liveIn[kind], b->liveOut[kind]);
            // Live on entry is what was there already plus what is live on exit and not defined
            // here. With 5 and 6 live on exit and 5 defined in the block, only 6 is added. The
            // sets only grow, so the loop comes to an end.
            SmallBitVector_Copy(b->liveOut[kind], work);
            SmallBitVector_AndNot(b->defined[kind], work);
            SmallBitVector_Or(b->liveIn[kind], work);
            if (!SmallBitVector_Equal(work, b->liveIn[kind])) {
                SmallBitVector_Copy(work, b->liveIn[kind]);
                changed = true;
            }
        }
    }
    SmallBitVector_Delete(&work);
}

// For each register from `first` to `end` - 1, collects the numbers of the instructions at which
// it is held. Missing sets are created and existing ones cleared. If 3 writes a register and 5
// reads it last, its set is 3, 4 and 5.
void BEF_ComputeLifetimes(SmallBitVector **lifetimes, uint16_t first, uint16_t end, bool withMemory)
{
    if (first >= end || !lifetimes)
        return;
    BEF_ComputeLiveness(OmReg, first, end, withMemory);
    // The instruction numbers become the bit positions, so they must be current before the sweep.
    Inst_Renumber();
    uint32_t instCount = InstList.nextNumber;
    for (uint16_t r = first; r < end; ++r) {
        if (!lifetimes[r - first])
            SmallBitVector_New(&lifetimes[r - first]);
        SmallBitVector_Clear(lifetimes[r - first]);
    }
    std::vector<uint16_t> uses, defs;
    // The sweep from each block's end back to its start. The registers live
    // at a point are kept as a list, so each instruction costs what is live
    // there, not every register of the range.
    std::vector<uint32_t> at(end - first, UINT32_MAX);  // place in `live`, or none
    std::vector<uint16_t> live;
    auto enliven = [&](uint16_t r) {
        if (at[r - first] == UINT32_MAX) {
            at[r - first] = uint32_t(live.size());
            live.push_back(r);
        }
    };
    auto kill = [&](uint16_t r) {
        uint32_t k = at[r - first];
        if (k == UINT32_MAX)
            return;
        live[k] = live.back();
        // This has to come before r's own place is cleared: if r is the last entry, it is first
        // given place k again, and the final line then marks it as absent.
        at[live[k] - first] = k;
        live.pop_back();
        at[r - first] = UINT32_MAX;
    };
    for (BEFNode *b = BEF_FirstNode; b; b = b->next) {
        if (!b->last)
            continue;
        // Resets only the places in use, which is cheaper than filling the whole table for each
        // block.
        for (uint16_t r : live)
            at[r - first] = UINT32_MAX;
        live.clear();
        const SmallBitVector *out = b->liveOut[0];
        for (uint32_t w = 0; w < out->wordCount; ++w)
            for (uint32_t bits = out->words[w]; bits; bits &= bits - 1) {
                // Each word covers 32 registers: with firstWord 1 and w 0, bit 4 is register 36.
                // The step `bits & (bits - 1)` drops the lowest set bit, so only set bits cost
                // time.
                uint32_t r = (out->firstWord + w) * 32 + uint32_t(__builtin_ctz(bits));
                if (r >= first && r < end)
                    enliven(uint16_t(r));
            }
        for (Inst *i = b->last; i; i = i->prev) {
            operandEffects(i, OmReg, first, end, withMemory, nullptr, uses, defs);
            uint32_t n = i->number < instCount ? i->number : instCount;
            for (uint16_t r : defs) {
                bool read = false;
                for (uint16_t u : uses)
                    read |= u == r;
                // If the instruction also reads the register, the old value is still needed above
                // it, so the lifetime goes on upwards.
                if (!read) {
                    // The writing instruction holds the register even when
                    // nothing reads it afterwards.
                    SmallBitVector_SetBit(n, lifetimes[r - first]);
                    kill(r);
                }
            }
            // Registers read here become live before the bits are set, so the last reader is part
            // of the lifetime.
            for (uint16_t r : uses)
                enliven(r);
            for (uint16_t r : live)
                SmallBitVector_SetBit(n, lifetimes[r - first]);
            if (i == b->first)
                break;
        }
    }
}
