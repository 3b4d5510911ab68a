#include "FrontEnd/Optimizer/IroUseDef.h"
#include "FrontEnd/Optimizer/IroHooks.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroAccessDataflow.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

DefRecord *IRO_FirstDef = nullptr;
UseRecord *IRO_FirstUse = nullptr;
uint32_t IRO_NumDefs = 0;
uint32_t IRO_NumUses = 0;
BitVector *IRO_UsedDefs = nullptr;
DefRecord **IRO_DefTable = nullptr;

namespace {

DefRecord *lastDef = nullptr;
UseRecord *lastUse = nullptr;

template <typename T> T *allocRecord()
{
    auto *r = static_cast<T *>(IroMalloc_Alloc(sizeof(T)));
    std::memset(static_cast<void *>(r), 0, sizeof(T));
    return r;
}

bool isGlobalObject(const Object *o) { return o->datatype == DATA_KIND_DATA || o->datatype == DATA_KIND_ABSOLUTE; }

Object *objRefObject(const LinearNode *n)
{
    return n && n->kind == LK_OPERAND && n->enode && n->enode->type == EOBJREF ? n->enode->object : nullptr;
}

// An object-reference operand that reads its variable.
IroVar *readVar(const LinearNode *n)
{
    Object *o = objRefObject(n);
    if (!o || !(n->flags & LN_IND))
        return nullptr;
    if ((n->flags & LN_ASSIGNED) && !(n->flags & LN_USED))
        return nullptr;
    return static_cast<IroVar *>(o->iroVar);
}

DefRecord *newDef(IroVar *var, LinearNode *node, FNode *fnode, bool must)
{
    auto *d = allocRecord<DefRecord>();
    d->number = IRO_NumDefs++;
    d->fnode = fnode;
    d->node = node;
    d->var = var;
    d->global = isGlobalObject(var->object);
    d->addressed = var->addressed;
    d->must = must;
    if (lastDef)
        lastDef->next = d;
    else
        IRO_FirstDef = d;
    lastDef = d;
    d->varNext = static_cast<DefRecord *>(var->defs);
    var->defs = d;
    return d;
}

void newUse(IroVar *var, LinearNode *node, FNode *fnode)
{
    auto *u = allocRecord<UseRecord>();
    u->number = IRO_NumUses++;
    u->fnode = fnode;
    u->node = node;
    u->var = var;
    if (lastUse)
        lastUse->next = u;
    else
        IRO_FirstUse = u;
    lastUse = u;
    u->varNext = static_cast<UseRecord *>(var->uses);
    var->uses = u;
}

// The definition made by an assigning node, when its target is a variable.
IroVar *definedVar(LinearNode *n, bool *must)
{
    if (!IRO_IsAssignmentNode(n))
        return nullptr;
    bool bitfield = false;
    IroVar *v = IRO_FindAssignedVar(n, &bitfield);
    if (!v)
        return nullptr;
    const Type *vt = v->object->type;
    *must = !bitfield && n->type && vt && n->type->size == vt->size;
    return v;
}

template <typename F> void forEachNode(FNode *f, F &&visit)
{
    for (LinearNode *n = f->first; n; n = n->next) {
        visit(n);
        if (n == f->last)
            break;
    }
}

bool isDirectRead(const LinearNode *ind)
{
    const LinearNode *a = ind->a;
    if (a && a->kind == LK_MONADIC && a->op == EBITFIELD)
        a = a->a;
    return objRefObject(a) != nullptr;
}

void freeSet(BitVector *&v)
{
    if (v)
        IroMalloc_Free(v);
    v = nullptr;
}

// One more read reaches the definition.
void markUsed(DefRecord *d)
{
    BitVect_SetBit(d->number, IRO_UsedDefs);
    ++d->useCount;
}

// Every variable's definitions are followed on their own, over the blocks
// where the variable is live: a variable that lives in a few blocks costs a
// few blocks whatever the function's size, and a variable stored in every
// block carries only the stores that reach each block. A call, a read
// through a pointer or an exit reads the memory variables it may see, so
// those variables are live there as at a read by name.
struct Segment {  // a variable's accesses in one block
    uint16_t block;
    uint8_t exposed = 0;           // read before any store replaces it
    uint8_t replaced = 0;          // a store replaces it
    std::vector<DefRecord *> gen;  // the definitions that leave the block
};

// A set of one variable's definition slots while it is made: its bits,
// and the words that hold any, so clearing and counting follow what it
// holds rather than the variable's width.
struct SlotScratch {
    std::vector<uint32_t> bits;
    std::vector<uint32_t> touched;

    void size(uint32_t words)
    {
        clear();
        if (bits.size() < words)
            bits.resize(words, 0);
    }
    void addWord(uint32_t w, uint32_t value)
    {
        if (!value)
            return;
        if (!bits[w])
            touched.push_back(w);
        bits[w] |= value;
    }
    void add(uint32_t slot) { addWord(slot >> 5, 1u << (slot & 31)); }
    void clear()
    {
        for (uint32_t w : touched)
            bits[w] = 0;
        touched.clear();
    }
    uint32_t count() const
    {
        uint32_t n = 0;
        for (uint32_t w : touched)
            n += uint32_t(__builtin_popcount(bits[w]));
        return n;
    }
};

// A kept set, in a pool: its slots in order while they are fewer than
// the set's words, else its bits.
struct Stored {
    uint32_t offset = 0;
    uint32_t count = 0;
    uint8_t dense = 0;
};

Stored store(SlotScratch &s, uint32_t words, std::vector<uint32_t> &pool)
{
    Stored st;
    st.offset = uint32_t(pool.size());
    st.count = s.count();
    if (st.count < words) {
        std::sort(s.touched.begin(), s.touched.end());
        for (uint32_t w : s.touched)
            for (uint32_t bits = s.bits[w]; bits; bits &= bits - 1)
                pool.push_back((w << 5) | uint32_t(__builtin_ctz(bits)));
        return st;
    }
    st.dense = 1;
    pool.resize(pool.size() + words, 0);
    for (uint32_t w : s.touched)
        pool[st.offset + w] = s.bits[w];
    return st;
}

void addStored(SlotScratch &s, const Stored &st, const std::vector<uint32_t> &pool, uint32_t words)
{
    if (st.dense) {
        for (uint32_t w = 0; w < words; ++w)
            s.addWord(w, pool[st.offset + w]);
        return;
    }
    for (uint32_t k = 0; k < st.count; ++k)
        s.add(pool[st.offset + k]);
}

bool sameAs(const SlotScratch &s, const Stored &st, const std::vector<uint32_t> &pool)
{
    if (s.count() != st.count)
        return false;
    if (st.dense) {
        for (uint32_t w : s.touched)
            if (s.bits[w] != pool[st.offset + w])
                return false;
        return true;
    }
    for (uint32_t k = 0; k < st.count; ++k) {
        uint32_t slot = pool[st.offset + k];
        if (!((s.bits[slot >> 5] >> (slot & 31)) & 1))
            return false;
    }
    return true;
}

template <typename F> void forEachSlot(const Stored &st, const std::vector<uint32_t> &pool, uint32_t words, F &&visit)
{
    if (!st.dense) {
        for (uint32_t k = 0; k < st.count; ++k)
            visit(pool[st.offset + k]);
        return;
    }
    for (uint32_t w = 0; w < words; ++w)
        for (uint32_t bits = pool[st.offset + w]; bits; bits &= bits - 1)
            visit((w << 5) | uint32_t(__builtin_ctz(bits)));
}

struct State {
    std::vector<std::vector<Segment>> segments;  // variable -> its blocks, in order
    std::vector<uint32_t> words;                 // variable -> words of a set over its definitions
    std::vector<uint32_t> firstSlot;             // variable -> its first entry in `bySlot`
    std::vector<DefRecord *> bySlot;             // every variable's definitions by slot
    // (variable, block) -> the definitions reaching the block's start.
    std::unordered_map<uint64_t, Stored> in;
    std::vector<uint32_t> inPool;
    std::vector<ReachingSet> sets;
    std::vector<uint32_t> reached;  // every use's set, one after another
};

State state;

uint64_t inKey(uint32_t var, uint32_t block) { return (uint64_t(var) << 32) | block; }

void noteAccess(IroVar *v, FNode *f, DefRecord *def)
{
    if (v->index > IRO_NumVars)
        return;
    auto &segs = state.segments[v->index];
    if (segs.empty() || segs.back().block != f->index) {
        segs.emplace_back();
        segs.back().block = f->index;
    }
    Segment &s = segs.back();
    if (!def) {
        if (!s.replaced)
            s.exposed = 1;
        return;
    }
    if (def->must) {
        s.replaced = 1;
        s.gen.clear();
    }
    s.gen.push_back(def);
}

bool readsMemory(const LinearNode *n)
{
    return n->kind == LK_FUNCCALL || (n->kind == LK_MONADIC && n->op == EINDIRECT && !isDirectRead(n)) ||
           n->kind == LK_ASM;
}

// Each variable whose bit is set in the set of variables.
template <typename F> void forEachVarIn(const BitVector *vars, F &&visit)
{
    for (uint32_t w = 0; w < vars->size; ++w)
        for (uint32_t bits = vars->data[w]; bits; bits &= bits - 1) {
            const uint32_t i = (w << 5) | uint32_t(__builtin_ctz(bits));
            if (i >= 1 && i <= IRO_NumVars && IRO_VarTable[i])
                visit(IRO_VarTable[i]);
        }
}

// What an asm statement reads and writes by name: a use per variable it
// reads, then a definition per variable it writes, a must definition only
// when the whole variable is stored.
void asmRecords(LinearNode *n, FNode *f)
{
    AsmEffects e;
    if (!IRO_DescribeAsm(n, &e))
        return;
    std::vector<IroVar *> read, written;
    std::vector<bool> whole;
    for (uint32_t k = 0; k < e.entryCount; ++k) {
        const AsmEffects::Entry &entry = e.entries[k];
        IroVar *v = IRO_AsmEntryVar(entry);
        if (!v)
            continue;
        if (AsmEntryReads(entry) && std::find(read.begin(), read.end(), v) == read.end())
            read.push_back(v);
        if (AsmEntryWrites(entry)) {
            bool must = entry.access != 2 && IRO_AsmEntryCoversVar(entry, v);
            auto at = std::find(written.begin(), written.end(), v);
            if (at == written.end()) {
                written.push_back(v);
                whole.push_back(must);
            } else {
                whole[size_t(at - written.begin())] = whole[size_t(at - written.begin())] && must;
            }
        }
    }
    for (IroVar *v : read) {
        newUse(v, n, f);
        noteAccess(v, f, nullptr);
    }
    for (size_t k = 0; k < written.size(); ++k)
        noteAccess(written[k], f, newDef(written[k], n, f, whole[k]));
}

// A call or a read through a pointer reads the variables it may see there.
void noteIndirectReaders(LinearNode *n, FNode *f, const std::vector<IroVar *> &globals)
{
    if (readsMemory(n)) {
        IRO_CollectDepends(n, false, false, false);
        forEachVarIn(IRO_Depends, [&](IroVar *v) { noteAccess(v, f, nullptr); });
    } else if (n->kind == LK_RETURN || n->kind == LK_END) {
        for (IroVar *v : globals)
            noteAccess(v, f, nullptr);
    }
}

// Liveness and then reaching definitions of one variable read by name,
// over the blocks where it is live on entry.
struct VarSolver {
    std::vector<int32_t> segOf;     // block -> index in the variable's segments
    std::vector<int32_t> liveSlot;  // block -> index in `live`, -1 when not live on entry
    std::vector<uint8_t> queued;
    std::vector<uint16_t> live;
    std::vector<Stored> sets;  // live block -> its set, in `pool`
    std::vector<uint32_t> pool;
    SlotScratch next;

    void start()
    {
        segOf.assign(IRO_NumNodes, -1);
        liveSlot.assign(IRO_NumNodes, -1);
        queued.assign(IRO_NumNodes, 0);
    }

    void solve(IroVar *v, DefRecord *entryDef)
    {
        auto &segs = state.segments[v->index];
        const uint32_t words = state.words[v->index];
        for (size_t i = 0; i < segs.size(); ++i)
            segOf[segs[i].block] = int32_t(i);
        live.clear();
        auto replaced = [&](uint16_t b) { return segOf[b] >= 0 && segs[size_t(segOf[b])].replaced; };
        auto markLive = [&](uint16_t b) {
            liveSlot[b] = int32_t(live.size());
            live.push_back(b);
        };
        for (const Segment &s : segs)
            if (s.exposed && liveSlot[s.block] < 0)
                markLive(s.block);
        for (size_t k = 0; k < live.size(); ++k) {
            FNode *f = IRO_NodeTable[live[k]];
            for (uint16_t i = 0; i < f->numPred; ++i) {
                uint16_t p = f->pred[i];
                if (liveSlot[p] < 0 && !replaced(p))
                    markLive(p);
            }
        }

        sets.assign(live.size(), Stored());
        pool.clear();
        next.size(words);
        std::vector<uint16_t> work(live.begin(), live.end());
        std::sort(work.begin(), work.end());
        for (uint16_t b : work)
            queued[b] = 1;
        for (size_t k = 0; k < work.size(); ++k) {
            uint16_t b = work[k];
            queued[b] = 0;
            FNode *f = IRO_NodeTable[b];
            next.clear();
            if (f == IRO_FirstNode)
                next.add(entryDef->slot);
            for (uint16_t i = 0; i < f->numPred; ++i) {
                uint16_t p = f->pred[i];
                if (segOf[p] >= 0)
                    for (const DefRecord *d : segs[size_t(segOf[p])].gen)
                        next.add(d->slot);
                if (!replaced(p) && liveSlot[p] >= 0)
                    addStored(next, sets[size_t(liveSlot[p])], pool, words);
            }
            Stored &mine = sets[size_t(liveSlot[b])];
            if (sameAs(next, mine, pool))
                continue;
            mine = store(next, words, pool);
            if (replaced(b))
                continue;
            for (uint16_t i = 0; i < f->numSucc; ++i) {
                uint16_t s = f->succ[i];
                if (liveSlot[s] >= 0 && !queued[s]) {
                    queued[s] = 1;
                    work.push_back(s);
                }
            }
        }
        // Kept without the sets the rounds replaced.
        for (size_t k = 0; k < live.size(); ++k) {
            const Stored &st = sets[k];
            if (!st.count)
                continue;
            Stored kept = st;
            kept.offset = uint32_t(state.inPool.size());
            const uint32_t n = st.dense ? words : st.count;
            state.inPool.insert(state.inPool.end(), pool.begin() + std::ptrdiff_t(st.offset),
                                pool.begin() + std::ptrdiff_t(st.offset + n));
            state.in.emplace(inKey(v->index, live[k]), kept);
        }
        for (uint16_t b : live)
            liveSlot[b] = -1;
        for (const Segment &s : segs)
            segOf[s.block] = -1;
    }
};

}  // namespace

bool BitVect_TestBit(uint32_t defNumber, const ReachingSet *reaching)
{
    if (defNumber >= IRO_NumDefs || !IRO_DefTable)
        return false;
    const DefRecord *d = IRO_DefTable[defNumber];
    if (d->var != reaching->var)
        return false;
    if (!reaching->bits)
        return std::binary_search(reaching->slots, reaching->slots + reaching->count, d->slot);
    return (d->slot >> 5) < reaching->words && ((reaching->bits[d->slot >> 5] >> (d->slot & 31)) & 1);
}

uint32_t BitVect_CountBits(const ReachingSet *reaching) { return reaching->count; }

DefRecord *IRO_DefBySlot(const IroVar *var, uint32_t slot)
{
    if (var->index > IRO_NumVars || var->index + 1 >= state.firstSlot.size() ||
        state.firstSlot[var->index] + slot >= state.firstSlot[var->index + 1])
        CError_Internal("FrontEnd/Optimizer/IroUseDef", __LINE__);
    return state.bySlot[state.firstSlot[var->index] + slot];
}

void IRO_FreeUseDefRecords()
{
    IRO_FreeAccessDataflow();
    state = State();
    for (DefRecord *d = IRO_FirstDef; d;) {
        DefRecord *next = d->next;
        IroMalloc_Free(d);
        d = next;
    }
    for (UseRecord *u = IRO_FirstUse; u;) {
        UseRecord *next = u->next;
        IroMalloc_Free(u);
        u = next;
    }
    freeSet(IRO_UsedDefs);
    if (IRO_DefTable)
        IroMalloc_Free(IRO_DefTable);
    IRO_DefTable = nullptr;
    IRO_FirstDef = lastDef = nullptr;
    IRO_FirstUse = lastUse = nullptr;
    IRO_NumDefs = IRO_NumUses = 0;
    for (IroVar *v = IRO_FirstVar; v; v = v->next) {
        v->defs = v->uses = nullptr;
        v->handlerRead = 0;
    }
}

void IRO_UseDef()
{
    IRO_FreeUseDefRecords();
    IRO_ComputeMemoryVarSets();
    state.segments.assign(IRO_NumVars + 1, {});
    std::vector<IroVar *> globals;
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        if (isGlobalObject(v->object))
            globals.push_back(v);

    // The records, in flow-node and list order; the final walk meets them
    // again in the same order.
    BitVect_Alloc(&IRO_Depends, IRO_NumVars + 1);
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        forEachNode(f, [&](LinearNode *n) {
            if (IroVar *v = readVar(n)) {
                newUse(v, n, f);
                noteAccess(v, f, nullptr);
            }
            if (n->kind == LK_ASM)
                asmRecords(n, f);
            noteIndirectReaders(n, f, globals);
            bool must = false;
            if (IroVar *v = definedVar(n, &must))
                noteAccess(v, f, newDef(v, n, f, must));
        });
    DefRecord *firstEntry = nullptr;
    std::vector<DefRecord *> entryOf(IRO_NumVars + 1, nullptr);
    for (IroVar *v = IRO_FirstVar; v; v = v->next) {
        DefRecord *d = newDef(v, nullptr, nullptr, true);
        if (v->index <= IRO_NumVars)
            entryOf[v->index] = d;
        if (!firstEntry)
            firstEntry = d;
    }
    IRO_DefTable = static_cast<DefRecord **>(IroMalloc_Alloc(sizeof(DefRecord *) * (IRO_NumDefs + 1)));
    for (DefRecord *d = IRO_FirstDef; d; d = d->next)
        IRO_DefTable[d->number] = d;
    BitVect_Alloc(&IRO_UsedDefs, IRO_NumDefs + 1);
    // Each variable's definitions by ascending number, each set over them.
    state.words.assign(IRO_NumVars + 1, 1);
    state.firstSlot.assign(IRO_NumVars + 2, 0);
    for (DefRecord *d = IRO_FirstDef; d; d = d->next)
        if (d->var->index <= IRO_NumVars)
            ++state.firstSlot[d->var->index + 1];
    for (uint32_t i = 0; i <= IRO_NumVars; ++i) {
        state.words[i] = (state.firstSlot[i + 1] >> 5) + 1;
        state.firstSlot[i + 1] += state.firstSlot[i];
    }
    state.bySlot.assign(state.firstSlot[IRO_NumVars + 1], nullptr);
    {
        std::vector<uint32_t> count(IRO_NumVars + 1, 0);
        for (uint32_t k = 0; k < IRO_NumDefs; ++k) {
            DefRecord *d = IRO_DefTable[k];
            const uint32_t i = d->var->index;
            if (i > IRO_NumVars)
                continue;
            d->slot = count[i]++;
            state.bySlot[state.firstSlot[i] + d->slot] = d;
        }
    }

    {
        VarSolver solver;
        solver.start();
        for (IroVar *v = IRO_FirstVar; v; v = v->next)
            if (v->index <= IRO_NumVars)
                solver.solve(v, entryOf[v->index]);
    }

    // What reaches a variable at the current point of the walk: loaded
    // from the block's entry set at its first access there.
    std::vector<SlotScratch> current(IRO_NumVars + 1);
    std::vector<int32_t> currentBlock(IRO_NumVars + 1, -1);
    std::vector<uint8_t> marked(IRO_NumVars + 1, 0);
    auto currentOf = [&](IroVar *v, FNode *f) -> SlotScratch & {
        SlotScratch &c = current[v->index];
        if (currentBlock[v->index] != f->index) {
            currentBlock[v->index] = f->index;
            marked[v->index] = 0;
            c.size(state.words[v->index]);
            auto found = state.in.find(inKey(v->index, f->index));
            if (found != state.in.end())
                addStored(c, found->second, state.inPool, state.words[v->index]);
        }
        return c;
    };
    // A read of memory counts each definition it reaches once: what counts
    // is whether any such read exists. A variable whose reaching set has
    // not changed since its last such read is passed over, so a call in
    // every block costs what reaches there, not every store before it.
    std::vector<uint8_t> memoryRead(IRO_NumDefs + 1, 0);
    auto readByMemory = [&](IroVar *v, FNode *f) {
        SlotScratch &c = currentOf(v, f);
        if (marked[v->index])
            return;
        marked[v->index] = 1;
        const uint32_t base = state.firstSlot[v->index];
        for (uint32_t w : c.touched)
            for (uint32_t bits = c.bits[w]; bits; bits &= bits - 1) {
                DefRecord *d = state.bySlot[base + ((w << 5) | uint32_t(__builtin_ctz(bits)))];
                if (!memoryRead[d->number]) {
                    memoryRead[d->number] = 1;
                    markUsed(d);
                }
            }
    };
    std::vector<Stored> useSets(IRO_NumUses + 1);

    // The final walk: what reaches each point, read off at each use.
    UseRecord *use = IRO_FirstUse;
    DefRecord *def = IRO_FirstDef;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        forEachNode(f, [&](LinearNode *n) {
            for (; use && use->node == n; use = use->next) {
                IroVar *v = use->var;
                if (v->index > IRO_NumVars)
                    continue;
                const uint32_t words = state.words[v->index];
                const Stored st = store(currentOf(v, f), words, state.reached);
                useSets[use->number] = st;
                use->reachingCount = st.count;
                forEachSlot(st, state.reached, words,
                            [&](uint32_t slot) { markUsed(state.bySlot[state.firstSlot[v->index] + slot]); });
            }
            if (readsMemory(n)) {
                IRO_CollectDepends(n, false, false, false);
                forEachVarIn(IRO_Depends, [&](IroVar *v) { readByMemory(v, f); });
            } else if (n->kind == LK_RETURN || n->kind == LK_END) {
                for (IroVar *v : globals)
                    if (v->index <= IRO_NumVars)
                        readByMemory(v, f);
            }
            for (; def && def != firstEntry && def->node == n; def = def->next) {
                if (def->var->index > IRO_NumVars) {
                    // Made after the variables were numbered: kept.
                    markUsed(def);
                    continue;
                }
                SlotScratch &c = currentOf(def->var, f);
                if (def->must)
                    c.clear();
                c.add(def->slot);
                marked[def->var->index] = 0;
            }
        });
    }
    if (use || (def && def != firstEntry))
        CError_Internal("FrontEnd/Optimizer/IroUseDef", __LINE__);

    // The uses' sets point into one list, complete now.
    state.sets.resize(IRO_NumUses);
    for (UseRecord *u = IRO_FirstUse; u; u = u->next) {
        ReachingSet &s = state.sets[u->number];
        s.count = u->reachingCount;
        s.var = u->var;
        s.words = u->var->index <= IRO_NumVars ? state.words[u->var->index] : 0;
        const Stored &st = useSets[u->number];
        const uint32_t *at = state.reached.data() + st.offset;
        s.bits = st.dense ? at : nullptr;
        s.slots = st.dense ? nullptr : at;
        u->reaching = &s;
    }
    state.in = {};
    state.inPool = {};
    state.segments = {};
}
