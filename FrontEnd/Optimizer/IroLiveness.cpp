/*
 * Computes liveness backward over the flow graph, and separately splits a local's unrelated stores
 * and reads into temporaries. IRO_ComputeLiveness builds each flow node's gen and kill, iterates
 * `in` and `out` to a fixed point, then walks each block from its end to fill the variables'
 * liveNodes, from which IRO_IsLiveAt answers. IRO_SplitLifetimes uses none of those sets: it needs
 * the use-def records, loads one variable at a time into a static graph and lets IRO_BuildWeb
 * carve webs out of it. A read in doubt is counted as a read.
 */
#include "FrontEnd/Optimizer/IroLiveness.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CIRNames.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUseDef.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <unordered_map>
#include <vector>

namespace {

// Number of linear nodes when the analysis last ran. Zero stands for no analysis, and IRO_IsLiveAt
// then answers live throughout.
uint32_t analyzedNodes = 0;

bool isObjRef(const LinearNode *n) { return n && n->kind == LK_OPERAND && n->enode && n->enode->type == EOBJREF; }

// Index 0 and indices above IRO_NumVars give null, because callers use the index as a bit number
// in vectors of IRO_NumVars + 1 bits.
IroVar *varOf(const LinearNode *n)
{
    if (!isObjRef(n) || !n->enode->object)
        return nullptr;
    auto *v = static_cast<IroVar *>(n->enode->object->iroVar);
    return v && v->index && v->index <= IRO_NumVars ? v : nullptr;
}

// Lives in memory a call or a pointer may reach.
bool inMemory(const IroVar *v)
{
    return v->addressed || v->object->datatype == DATA_KIND_DATA || v->object->datatype == DATA_KIND_ABSOLUTE;
}

// A read counts for a block only while no whole store precedes it there. A null `defs` drops that
// condition, as the node-by-node walk needs.
void addUnlessDefined(const IroVar *v, const BitVector *defs, BitVector *uses)
{
    if (!defs || !BitVect_TestBit(v->index, defs))
        BitVect_SetBit(v->index, uses);
}

void addMemory(const LinearNode *node, const BitVector *defs, BitVector *uses)
{
    // A node that may throw can run its statement's clean-up actions, so the objects those name
    // count as read even when they are not in memory.
    const EHActionRecord *actions =
        node->statement && IRO_NodeMayThrow(const_cast<LinearNode *>(node)) ? node->statement->actions : nullptr;
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        if (v->index <= IRO_NumVars && (inMemory(v) || (actions && IRO_ActionsNameObject(actions, v->object))))
            addUnlessDefined(v, defs, uses);
}

void addAll(const BitVector *defs, BitVector *uses)
{
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        if (v->index <= IRO_NumVars)
            addUnlessDefined(v, defs, uses);
}

// The variable a plain assignment stores as a whole, or null.
IroVar *wholeStore(LinearNode *n)
{
    if (n->kind != LK_DIADIC || n->op != EASS)
        return nullptr;
    LinearNode *t = n->a;
    if (!t || t->kind != LK_MONADIC || t->op != EINDIRECT || (t->flags & LN_BITFIELD_INDIRECT))
        return nullptr;
    IroVar *v = varOf(t->a);
    // A narrower store leaves part of the old value standing: 2 bytes written into a 4-byte
    // variable give null here, so the earlier value is not taken as dead.
    if (!v || !t->type || !v->object->type || t->type->size < v->object->type->size)
        return nullptr;
    return v;
}

void asmReads(const LinearNode *n, const BitVector *defs, BitVector *uses);

// What a single node reads by itself (its operands are nodes of their own).
void nodeReads(LinearNode *n, const BitVector *defs, BitVector *uses)
{
    switch (n->kind) {
    case LK_OPERAND:
        // A pure target (`x = 1`) is flagged assigned but not used and reads nothing; one flagged
        // both ways still counts as a read.
        if (IroVar *v = varOf(n))
            if (!((n->flags & LN_ASSIGNED) && !(n->flags & LN_USED)))
                addUnlessDefined(v, defs, uses);
        break;
    case LK_MONADIC:
        // A load through a computed address may read any variable in memory.
        if (n->op == EINDIRECT && !isObjRef(n->a) && !((n->flags & LN_ASSIGNED) && !(n->flags & LN_USED)))
            addMemory(n, defs, uses);
        break;
    case LK_FUNCCALL: IRO_AddCallUses(n, defs, uses); break;
    case LK_RETURN:
    case LK_END:
        // The caller sees the function's memory.
        addMemory(n, defs, uses);
        break;
    case LK_ASM: asmReads(n, defs, uses); break;
    default: break;
    }
}

IroVar *entryVar(const AsmEffects::Entry &entry)
{
    IroVar *v = IRO_AsmEntryVar(entry);
    return v && v->index && v->index <= IRO_NumVars ? v : nullptr;
}

void asmReads(const LinearNode *n, const BitVector *defs, BitVector *uses)
{
    AsmEffects e;
    // Asm that cannot be described is taken to read every numbered variable, and asmWholeStores
    // reports no stores for it; both choices can only keep more variables live.
    if (!IRO_DescribeAsm(n, &e)) {
        addAll(defs, uses);
        return;
    }
    for (uint32_t k = 0; k < e.entryCount; ++k)
        if (AsmEntryReads(e.entries[k]))
            if (IroVar *v = entryVar(e.entries[k]))
                addUnlessDefined(v, defs, uses);
    if (e.readsMemory)
        addAll(defs, uses);
    if (e.calls)
        addMemory(n, defs, uses);
}

// The variables an asm node stores as a whole, each passed to `visit`.
template <typename Visit> void asmWholeStores(const LinearNode *n, Visit visit)
{
    AsmEffects e;
    if (!IRO_DescribeAsm(n, &e))
        return;
    for (uint32_t k = 0; k < e.entryCount; ++k) {
        const AsmEffects::Entry &entry = e.entries[k];
        IroVar *v = entry.access == 1 || entry.access == 4 ? entryVar(entry) : nullptr;
        if (v && IRO_AsmEntryCoversVar(entry, v))
            visit(v);
    }
}

template <typename Visit> void forNodes(FNode *f, Visit visit)
{
    for (LinearNode *n = f->first; n; n = n->next) {
        visit(n);
        if (n == f->last)
            break;
    }
}

}  // namespace

// Operands are bare integers whose meaning depends on the action's kind, so just those listed for
// the kind are compared. A new kind that names objects needs a case here, or addMemory would miss
// its reads.
bool IRO_ActionsNameObject(const EHActionRecord *actions, const Object *object)
{
    auto is = [object](uintptr_t op) { return reinterpret_cast<const Object *>(op) == object; };
    for (const EHActionRecord *a = actions; a; a = a->next) {
        switch (a->kind) {
        case EAT_DESTROYLOCAL:
        case EAT_DESTROYLOCALOFFSET:
        case EAT_DESTROYLOCALPOINTER:
        case EAT_DESTROYLOCALARRAY:
        case EAT_DESTROYMEMBER:
        case EAT_DESTROYMEMBERARRAY:
        case EAT_DELETEPOINTER:
        case EAT_DESTROYBASE:
            if (is(a->op1))
                return true;
            break;
        case EAT_DESTROYLOCALCOND:
        case EAT_DESTROYMEMBERCOND:
            if (is(a->op1) || is(a->op2))
                return true;
            break;
        case EAT_DESTROYPARTIALARRAY:
            if (is(a->op1) || is(a->op2) || is(a->op3) || is(a->op4))
                return true;
            break;
        case EAT_DELETEPOINTERCOND:
        case EAT_DESTROYBASEVTTOBJECT:
        case EAT_DESTROYBASEVTTPOINTER:
            if (is(a->op1) || is(a->op3))
                return true;
            break;
        case EAT_DESTROYVLA:
            if (is(a->op1) || is(a->op2) || is(a->op3))
                return true;
            break;
        default: break;
        }
    }
    return false;
}

void IRO_AddCallUses(LinearNode *call, const BitVector *defs, BitVector *uses)
{
    // No pointer analysis answers for the callee: it may read every
    // variable in memory.
    addMemory(call, defs, uses);
}

// With no `defs`, all the node's reads are added. The caller must clear the node's whole stores
// from `live` first; in the other order, asm that reads and overwrites a variable would lose the
// read.
void IRO_CollectLiveReads(LinearNode *node, BitVector *live) { nodeReads(node, nullptr, live); }

void IRO_ComputeLiveness()
{
    const uint32_t bits = IRO_NumVars + 1;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        BitVect_Alloc(&f->gen, bits);
        BitVect_Alloc(&f->kill, bits);
        BitVect_Alloc(&f->out, bits);
        // `in` and `gen` share one vector from here on. The solver just ORs bits into `in`, so
        // this works, but afterwards `gen` no longer holds the block's own reads alone.
        f->in = f->gen;
        forNodes(f, [f](LinearNode *n) {
            nodeReads(n, f->kill, f->gen);
            if (IroVar *v = wholeStore(n))
                BitVect_SetBit(v->index, f->kill);
            if (n->kind == LK_ASM)
                asmWholeStores(n, [f](IroVar *v) { BitVect_SetBit(v->index, f->kill); });
        });
    }
    BitVector *t;
    BitVect_Alloc(&t, bits);
    // Backward problem: walking the layout from its end converges fastest.
    std::vector<FNode *> order;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        order.push_back(f);
    for (bool changed = true; changed;) {
        changed = false;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            FNode *f = *it;
            // A block without successors gets an empty `out`; the memory its caller sees comes in
            // through the reads nodeReads adds at LK_RETURN and LK_END.
            BitVect_Clear(t);
            for (uint16_t k = 0; k < f->numSucc; ++k)
                BitVect_Or(IRO_NodeTable[f->succ[k]]->in, t);
            // An unchanged `out` means `in` is up to date. This holds on the first round too,
            // where `out` is empty and `in` is `gen`. The sets only grow, so the loop ends.
            if (BitVect_Equal(t, f->out))
                continue;
            BitVect_Copy(t, f->out);
            // in = gen | (out & ~kill). With out {1, 2}, kill {2} and gen {3}, `t` becomes {1} and
            // `in` becomes {1, 3}.
            BitVect_AndNot(f->kill, t);
            BitVect_Or(t, f->in);
            changed = true;
        }
    }
    analyzedNodes = IRO_NumLinear;
    for (IroVar *v = IRO_FirstVar; v; v = v->next) {
        // A quarter more bits than needed are requested, so a later run with a few more nodes can
        // clear and reuse the vector: 100 nodes ask for 126 bits.
        uint32_t need = IRO_NumLinear + IRO_NumLinear / 4 + 1;
        if (v->liveNodes && uint64_t(v->liveNodes->size) * 32 > IRO_NumLinear)
            BitVect_Clear(v->liveNodes);
        else
            BitVect_AllocLocal(&v->liveNodes, need);
    }
    std::vector<IroVar *> byIndex(bits, nullptr);
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        if (v->index < bits)
            byIndex[v->index] = v;
    BitVector *live;
    BitVect_Alloc(&live, bits);
    std::vector<LinearNode *> nodes;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        nodes.clear();
        forNodes(f, [&nodes](LinearNode *n) { nodes.push_back(n); });
        BitVect_Copy(f->out, live);
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            LinearNode *n = *it;
            // `live` holds what is live after the node; clearing its stores and then adding its
            // reads gives what is live before it, which is recorded. If node 5 stores x whole and
            // node 8 last reads it, x is marked at 6, 7 and 8, not at 5.
            if (IroVar *v = wholeStore(n))
                BitVect_ClearBit(v->index, live);
            if (n->kind == LK_ASM)
                asmWholeStores(n, [live](IroVar *v) { BitVect_ClearBit(v->index, live); });
            IRO_CollectLiveReads(n, live);
            if (n->index >= IRO_NumLinear)
                continue;
            for (uint32_t w = 0; w < live->size; ++w)
                for (uint32_t bitsLeft = live->data[w]; bitsLeft; bitsLeft &= bitsLeft - 1) {
                    // The loop step drops the lowest set bit, so there is one round per set bit.
                    // Word 1 holding 0b10100 gives the indices 34 and 36.
                    uint32_t i = w * 32 + uint32_t(__builtin_ctz(bitsLeft));
                    if (i < byIndex.size() && byIndex[i])
                        BitVect_SetBit(n->index, byIndex[i]->liveNodes);
                }
        }
    }
}

bool IRO_IsLiveAt(uint32_t varIndex, const LinearNode *node)
{
    // A node made after the analysis, or a variable it did not see, may
    // hold anything: live.
    if (!node || node->index >= analyzedNodes)
        return true;
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        if (v->index == varIndex)
            return !v->liveNodes || BitVect_TestBit(node->index, v->liveNodes);
    return true;
}

void IRO_ResetLiveness() { analyzedNodes = 0; }

namespace {

// The `all` sets hold the current variable's stores and reads not yet in a web, the `web` sets
// those of the web being built. Bits are record numbers, whereas VarGraph indexes by slot.
BitVector *allDefs, *allUses, *webDefs, *webUses;

LinearNode *defTarget(const DefRecord *d) { return d->node ? IRO_FindAssignedOperand(d->node) : nullptr; }

bool splittable(const IroVar *v)
{
    // Renaming needs each store and read to be known and rewritable. An addressed variable can be
    // reached through a pointer, and a store that is not `must` may leave the old value standing.
    // A store without a node is allowed, as the value on entry; a read without one is not, since
    // its node is dereferenced later.
    const Object *o = v->object;
    if (o->datatype != DATA_KIND_LOCAL || CParser_IsVolatileObject(o) || v->addressed || v->handlerRead || v->mark ||
        v->words[0] || !o->type || !(IRO_IsIntegralType(o->type) || IRO_IsPointerType(o->type)))
        return false;
    for (DefRecord *d = IRO_VarDefs(v); d; d = d->varNext)
        if (!d->must || (d->node && d->node->kind == LK_ASM))
            return false;
    for (UseRecord *u = IRO_VarUses(v); u; u = u->varNext)
        if (!u->node || u->node->kind == LK_ASM)
            return false;
    return true;
}

}  // namespace

namespace {

// One variable's stores and reads as a graph, so that a web costs the
// edges it holds: for each store (by its slot) the reads it reaches and the
// read that is its own target, for each read the stores reaching it and
// the store it is the target of.
struct VarGraph {
    std::vector<DefRecord *> defs;                  // by slot
    std::vector<LinearNode *> targets;              // by slot
    std::vector<std::vector<UseRecord *>> readsOf;  // by slot
    std::unordered_map<const LinearNode *, DefRecord *> storeAt;
    std::vector<DefRecord *> webDefList, pending;
    std::vector<UseRecord *> webUseList;
    uint32_t unplaced = 0;  // stores still in no web
    void clear() { *this = VarGraph{}; }
};
VarGraph graph;

void buildGraph(const IroVar *v)
{
    graph.clear();
    for (DefRecord *d = IRO_VarDefs(v); d; d = d->varNext)
        if (d->slot >= graph.defs.size())
            graph.defs.resize(d->slot + 1u, nullptr);
    graph.targets.assign(graph.defs.size(), nullptr);
    graph.readsOf.resize(graph.defs.size());
    for (DefRecord *d = IRO_VarDefs(v); d; d = d->varNext) {
        graph.defs[d->slot] = d;
        if ((graph.targets[d->slot] = defTarget(d)))
            graph.storeAt.emplace(graph.targets[d->slot], d);
    }
    for (UseRecord *u = IRO_VarUses(v); u; u = u->varNext) {
        IRO_ForEachReachingDef(u, [u](DefRecord *d) { graph.readsOf[d->slot].push_back(u); });
        auto at = graph.storeAt.find(u->node);
        // A node can be target and read at once, and renaming replaces its one `enode`, so both
        // must land in the same web. If the store already reaches the read, the link was recorded
        // above.
        if (at != graph.storeAt.end() && !IRO_UseReaches(u, at->second))
            graph.readsOf[at->second->slot].push_back(u);
    }
}

void joinWeb(DefRecord *d)
{
    // The bit in `allDefs` marks a store not yet placed. Testing it first means that a store is
    // queued and counted down at most once, so cycles in the graph end.
    if (!BitVect_TestBit(d->number, allDefs))
        return;
    BitVect_SetBit(d->number, webDefs);
    BitVect_ClearBit(d->number, allDefs);
    --graph.unplaced;
    graph.webDefList.push_back(d);
    graph.pending.push_back(d);
}

// Empties the web sets of the last web's stores and reads.
void clearWeb()
{
    for (DefRecord *d : graph.webDefList)
        BitVect_ClearBit(d->number, webDefs);
    for (UseRecord *u : graph.webUseList)
        BitVect_ClearBit(u->number, webUses);
    graph.webDefList.clear();
    graph.webUseList.clear();
}

}  // namespace

// The web through `def`: every store and read of the variable linked to it
// by reaching, taken from the sets of those not in a web yet. A work list
// in place of recursion: a chain of thousands of stores is no deeper for it.
void IRO_BuildWeb(DefRecord *def, int)
{
    // If d1 and d2 reach u1 and d2 also reaches u2, starting from d1 takes u1, then d2, then u2:
    // one web. A store d3 that reaches just u3 stays in `allDefs` for a later call. The web sets
    // must be empty on entry.
    joinWeb(def);
    while (!graph.pending.empty()) {
        DefRecord *d = graph.pending.back();
        graph.pending.pop_back();
        for (UseRecord *u : graph.readsOf[d->slot]) {
            if (!BitVect_TestBit(u->number, allUses))
                continue;
            BitVect_SetBit(u->number, webUses);
            BitVect_ClearBit(u->number, allUses);
            graph.webUseList.push_back(u);
            IRO_ForEachReachingDef(u, joinWeb);
            auto at = graph.storeAt.find(u->node);
            if (at != graph.storeAt.end())
                joinWeb(at->second);
        }
    }
}

void IRO_SplitLifetimes()
{
    BitVect_Alloc(&allDefs, IRO_NumDefs + 1u);
    BitVect_Alloc(&webDefs, IRO_NumDefs + 1u);
    BitVect_Alloc(&allUses, IRO_NumUses + 1u);
    BitVect_Alloc(&webUses, IRO_NumUses + 1u);
    // Records appended for new temporaries come after this one; the loop stops here so that they
    // are not split in turn.
    IroVar *lastBefore = IRO_LastVar;
    for (IroVar *v = IRO_FirstVar; v; v = v->next) {
        if (splittable(v)) {
            // The sets over the function's stores and reads hold only this
            // variable's, and are emptied of them after it.
            buildGraph(v);
            // The value on entry counts only when something reads it.
            for (DefRecord *d = IRO_VarDefs(v); d; d = d->varNext)
                if (d->node || (IRO_UsedDefs && BitVect_TestBit(d->number, IRO_UsedDefs))) {
                    BitVect_SetBit(d->number, allDefs);
                    ++graph.unplaced;
                }
            for (UseRecord *u = IRO_VarUses(v); u; u = u->varNext)
                BitVect_SetBit(u->number, allUses);
            // Stores only leave the set: the search for a web's first store
            // goes on from where the last one began.
            DefRecord *next = IRO_VarDefs(v);
            for (bool first = true;; first = false) {
                clearWeb();
                while (next && !BitVect_TestBit(next->number, allDefs))
                    next = next->varNext;
                if (!next)
                    break;
                IRO_BuildWeb(next, 0);
                // The web that places the last store keeps the variable, just as the first does.
                // Of webs A, B and C only B can move to a temporary, and a variable with two webs
                // is left alone.
                if (!graph.unplaced)
                    break;
                if (first)
                    continue;
                // A web that holds the value the variable has on entry (a
                // parameter's) keeps the variable; so does one whose store
                // is no plain reference of it.
                bool movable = true;
                // One reference that cannot be rewritten rules out the whole web, because its
                // stores and reads must all go on naming the same object.
                for (DefRecord *d : graph.webDefList) {
                    LinearNode *t = graph.targets[d->slot];
                    movable = movable && d->node && t && t->kind == LK_OPERAND && t->enode &&
                              t->enode->type == EOBJREF && t->enode->object == v->object;
                }
                for (UseRecord *u : graph.webUseList)
                    movable = movable && u->node->kind == LK_OPERAND && u->node->enode &&
                              u->node->enode->type == EOBJREF && u->node->enode->object == v->object;
                if (!movable)
                    continue;
                IRO_Log("Splitting range for variable: %d\n", int(v->index));
                BitVect_Print("Def set: ", webDefs);
                BitVect_Print("Use set: ", webUses);
                BitVect_Print("All defs: ", allDefs);
                BitVect_Print("All uses: ", allUses);
                Object *temp = CFunc_NewTemporaryLocal(v->object->type);
                IRO_GetVarRecord(temp, true, true);
                // A node that is both target and read is replaced twice, the second time with
                // another reference to the same temporary.
                for (DefRecord *d : graph.webDefList)
                    graph.targets[d->slot]->enode = CExpr_NewObjRefNode(temp, false);
                for (UseRecord *u : graph.webUseList)
                    u->node->enode = CExpr_NewObjRefNode(temp, false);
            }
            clearWeb();
            for (DefRecord *d = IRO_VarDefs(v); d; d = d->varNext)
                BitVect_ClearBit(d->number, allDefs);
            // A read that no web took in still has its bit set here.
            for (UseRecord *u = IRO_VarUses(v); u; u = u->varNext)
                BitVect_ClearBit(u->number, allUses);
        }
        if (v == lastBefore)
            break;
    }
    graph.clear();
}
