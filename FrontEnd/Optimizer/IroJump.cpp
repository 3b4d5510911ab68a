/*
 * Simplifies the jumps and labels at block edges, editing nodes in place: what is dropped becomes
 * a Nop, so list and block links stay valid during a walk. The two jump passes look at the last
 * node of a block and rebuild flow edges and dominators once, after the walk, if a jump changed.
 * Label removal looks at the first node and recomputes the edges beforehand, so it can drop labels
 * the jump passes left without a jump. A goto that closes a loop is neither removed, inverted
 * around nor chained.
 */
#include "FrontEnd/Optimizer/IroJump.h"

#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/Optimizer/COptimizer.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <unordered_set>

namespace {

bool isLoopClosing(const LinearNode *n) { return n->kind == LK_GOTO && (n->flags & LN_END_LOOP); }

// From the node after `n`, past Nops and the labels of other labels: whether
// the Label of `target` is reached.
bool fallsInto(LinearNode *n, const CodeLabel *target)
{
    // Running off the end of the list answers false, as does the first node that does real work:
    // operands, even of a later branch, count as work.
    for (LinearNode *x = n->next; x; x = x->next) {
        if (x->kind == LK_LABEL && x->label == target)
            return true;
        if (x->kind != LK_NOP && x->kind != LK_LABEL)
            return false;
    }
    return false;
}

LinearNode *nextSignificant(LinearNode *n)
{
    LinearNode *x = n->next;
    while (x && x->kind == LK_NOP)
        x = x->next;
    return x;
}

// Set by chainSlot whenever a slot changes, even where it answers false, so the caller knows the
// edges are stale after a mere label swap.
bool retargeted;

// Chains one jump target slot; true when it now names a goto's target.
bool chainSlot(CodeLabel *&slot)
{
    FNode *f = IRO_LabelNode(slot);
    if (!f || !f->first || f->first->kind != LK_LABEL)
        return false;
    // With L1, Nop, L2, goto L3, a slot naming L1 moves to L3. Without the goto it moves to L2,
    // the last label of the run, which leaves L1 free to go. That swap answers false, since it
    // opens no further hop worth another sweep.
    CodeLabel *passed = nullptr;
    LinearNode *x = f->first;
    for (; x && (x->kind == LK_LABEL || x->kind == LK_NOP); x = x->next)
        if (x->kind == LK_LABEL)
            passed = x->label;
    // A goto that names the slot's own label is an endless loop; following it would report a
    // change without making one.
    if (x && x->kind == LK_GOTO && !isLoopClosing(x) && x->label != slot) {
        slot = x->label;
        retargeted = true;
        return true;
    }
    if (passed && passed != slot) {
        slot = passed;
        retargeted = true;
    }
    return false;
}

}  // namespace

bool IRO_RemoveRedundantJumps()
{
    bool changed = false;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        LinearNode *l = f->last;
        if (!f->first || !l)
            continue;
        if (l->kind == LK_IF || l->kind == LK_IFNOT) {
            LinearNode *g = nextSignificant(l);
            // "If c goto A; goto B; A:" becomes "IfNot c goto B; A:". The branch takes the goto's
            // label and the goto becomes a Nop.
            if (g && g->kind == LK_GOTO && !isLoopClosing(g) && g->next && fallsInto(g, l->label)) {
                l->kind = l->kind == LK_IF ? LK_IFNOT : LK_IF;
                l->label = g->label;
                g->kind = LK_NOP;
                changed = true;
            }
            // Tested after the inversion too, against the label the branch has by then. A branch
            // to the next instruction decides nothing, so its condition loses its reader.
            if (fallsInto(l, l->label)) {
                l->kind = LK_NOP;
                IRO_NopOutExpr(l->b);
                l->b = nullptr;
                changed = true;
            }
        } else if (l->kind == LK_GOTO && !isLoopClosing(l)) {
            if (fallsInto(l, l->label)) {
                l->kind = LK_NOP;
                changed = true;
            }
        } else if (l->kind == LK_SWITCH) {
            auto *info = static_cast<SwitchInfo *>(l->switchTable);
            bool same = true;
            // A switch without cases passes as well, since its default is the one place it can go.
            for (SwitchCase *c = info->cases; c && same; c = c->next)
                same = c->label == info->defaultlabel;
            if (same) {
                l->kind = LK_GOTO;
                l->label = info->defaultlabel;
                l->switchTable = nullptr;
                IRO_NopOutExpr(l->b);
                l->b = nullptr;
                changed = true;
            }
        }
    }
    if (changed) {
        IRO_ComputeFlowEdges();
        IRO_ComputeDominators();
    }
    return changed;
}

bool IRO_DoJumpChaining()
{
    bool any = false;
    retargeted = false;
    // Gotos that jump around in a circle would chain forever; a chain is
    // never longer than the function has blocks.
    uint32_t sweeps = uint32_t(IRO_NumNodes) + 2;
    // One call of chainSlot passes one goto, so chains need repeated sweeps: for a jump to A,
    // where A goes to B and B to C, the first sweep gives B and the second C.
    for (bool changed = true; changed && sweeps; --sweeps) {
        changed = false;
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
            LinearNode *l = f->last;
            if (!f->first || !l)
                continue;
            if (l->kind == LK_IF || l->kind == LK_IFNOT || (l->kind == LK_GOTO && !isLoopClosing(l))) {
                changed |= chainSlot(l->label);
            } else if (l->kind == LK_SWITCH) {
                auto *info = static_cast<SwitchInfo *>(l->switchTable);
                for (SwitchCase *c = info->cases; c; c = c->next)
                    changed |= chainSlot(c->label);
                changed |= chainSlot(info->defaultlabel);
            }
        }
        any |= changed;
    }
    if (retargeted) {
        IRO_ComputeFlowEdges();
        IRO_ComputeDominators();
    }
    return any;
}

bool IRO_RemoveLabels()
{
    IRO_ComputeFlowEdges();
    // A label whose address the function takes may be reached without an
    // edge, whether or not a computed goto lists it.
    std::unordered_set<const CodeLabel *> named;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        if (n->kind == LK_OPERAND && n->enode && n->enode->type == ELABEL && n->enode->label)
            named.insert(n->enode->label);
    bool changed = false;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        LinearNode *l = f->first;
        if (!l || l->kind != LK_LABEL || f->isTarget || named.count(l->label))
            continue;
        if (l->label && l->label->stmt && (l->label->stmt->flags & STMT_FLAG_KEEP))
            continue;
        // The mark goes with the label, since a Nop has no reason to start a block.
        l->flags &= ~LN_BLOCK_START;
        l->kind = LK_NOP;
        changed = true;
    }
    return changed;
}
