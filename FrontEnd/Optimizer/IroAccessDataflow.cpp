/*
 * Works out, bit by bit, which stores reach each read and which read is the first to consume a
 * store. IRO_ComputeAccessDataflow drives it: markPartialAccesses picks the variables worth
 * tracking, buildRecords turns their loads and stores into numbered records and per-block event
 * lists, and solve runs two forward bit-vector problems over the flow graph and replays the events
 * to fill in the use records. The steps share the file-wide `state` and the IRO_ globals, so their
 * order is fixed. The results stay readable until IRO_FreeAccessDataflow resets both.
 */
#include "FrontEnd/Optimizer/IroAccessDataflow.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <cstring>
#include <unordered_map>
#include <vector>

uint32_t IRO_NumAccessDefs = 0;
uint32_t IRO_NumAccessUses = 0;
AccessDefRecord *IRO_FirstAccessDef = nullptr;
AccessUseRecord *IRO_FirstAccessUse = nullptr;
uint8_t *IRO_PartialAccessVars = nullptr;

namespace {

constexpr uint32_t kMaxDefs = 11200;
constexpr uint32_t kMaxUses = 1400;
// A variable of 99 bytes already costs 792 entry definitions, one per bit, so 14 of them take
// 11088 of the 11200 records.
constexpr uint32_t kMaxVarBytes = 99;

// Leaves the record building when a limit is passed.
struct LimitPassed {};

// Exactly one pointer is set in an event, and code that finds one null relies on the other.
struct Event {             // in flow-node and list order
    AccessDefRecord *def;  // one of the two
    AccessUseRecord *use;
};

struct State {
    AccessDefRecord *lastDef = nullptr;
    AccessUseRecord *lastUse = nullptr;
    // Maps an assignment to the record of its lowest bit; the others follow by `nodeNext`.
    std::unordered_map<const LinearNode *, AccessDefRecord *> byNode;
    // (variable, bit) -> its definitions, for the kills of one bit.
    std::unordered_map<uint64_t, std::vector<AccessDefRecord *>> byBit;
    std::vector<std::vector<Event>> events;  // flow node -> its accesses
    std::vector<AccessDefRecord *> defTable;
};

State state;

// The variable number fills the high half, so bits of different variables cannot collide: variable
// 3, bit 5 gives 0x300000005.
uint64_t bitKey(const IroVar *v, uint32_t bit) { return (uint64_t(v->index) << 32) | bit; }

bool isGlobalObject(const Object *o) { return o->datatype == DATA_KIND_DATA || o->datatype == DATA_KIND_ABSOLUTE; }

IroVar *objRefVar(const LinearNode *n)
{
    if (!n || n->kind != LK_OPERAND || !n->enode || n->enode->type != EOBJREF || !n->enode->object)
        return nullptr;
    return static_cast<IroVar *>(n->enode->object->iroVar);
}

uint32_t varBits(const IroVar *v)
{
    const Type *t = v->object->type;
    return t ? uint32_t(t->size) * 8 : 0;
}

// Reads the table markPartialAccesses fills, so that must have run first. The index tests come
// before the lookup because the table has just IRO_NumVars + 1 bytes. A variable that is only
// accessed whole is not tracked and gets no records.
bool tracked(const IroVar *v)
{
    if (!v || v->index == 0 || v->index > IRO_NumVars || !IRO_PartialAccessVars[v->index])
        return false;
    const Type *t = v->object->type;
    return t && t->size <= kMaxVarBytes;
}

// A target flagged both assigned and used is read as well as written, so it yields a use record
// besides the definitions of its assignment.
bool isRead(const LinearNode *ind) { return !(ind->flags & LN_ASSIGNED) || (ind->flags & LN_USED); }

// Makes one record per bit of the range, cut off at the variable's end. A write of 8 bits at bit
// 16 gives eight records, for bits 16 to 23, each with `first` 16 and `length` 8. `node` and `f`
// are null for the values held on entry.
void addDefs(IroVar *v, LinearNode *node, FNode *f, bool must, uint32_t first, uint32_t length)
{
    const uint32_t limit = varBits(v);
    AccessDefRecord *head = nullptr, *tail = nullptr;
    for (uint32_t bit = first; bit < first + length && bit < limit; ++bit) {
        // Records made before the throw are already linked into the global list, so freeing that
        // list releases them too.
        if (IRO_NumAccessDefs >= kMaxDefs)
            throw LimitPassed();
        auto *d = static_cast<AccessDefRecord *>(IroMalloc_Alloc(sizeof(AccessDefRecord)));
        std::memset(static_cast<void *>(d), 0, sizeof(AccessDefRecord));
        d->def.number = IRO_NumAccessDefs++;
        d->def.fnode = f;
        d->def.node = node;
        d->def.var = v;
        d->def.global = isGlobalObject(v->object);
        d->def.addressed = v->addressed;
        d->def.must = must;
        d->bit = bit;
        d->first = first;
        d->length = length;
        if (state.lastDef)
            state.lastDef->def.next = &d->def;
        else
            IRO_FirstAccessDef = d;
        state.lastDef = d;
        // `defs` is an untyped pointer read back as a DefRecord; that works because `def` is the
        // first member of AccessDefRecord. The chain runs from newest to oldest.
        d->def.varNext = static_cast<DefRecord *>(v->defs);
        v->defs = d;
        (tail ? tail->nodeNext : head) = d;
        tail = d;
        state.byBit[bitKey(v, bit)].push_back(d);
        state.defTable.push_back(d);
        // Entry definitions belong to no block and get no event; solve feeds them in through its
        // `entry` set.
        if (f)
            state.events[f->index].push_back({d, nullptr});
    }
    if (node && head)
        state.byNode[node] = head;
}

// A read takes one record whatever its width, with `v` null when the memory is not named. Unlike
// in addDefs, `f` must not be null.
void addUse(IroVar *v, LinearNode *node, FNode *f, uint32_t first, uint32_t length, bool bitfield, bool complete)
{
    if (IRO_NumAccessUses >= kMaxUses)
        throw LimitPassed();
    auto *u = static_cast<AccessUseRecord *>(IroMalloc_Alloc(sizeof(AccessUseRecord)));
    std::memset(static_cast<void *>(u), 0, sizeof(AccessUseRecord));
    u->use.number = IRO_NumAccessUses++;
    u->use.fnode = f;
    u->use.node = node;
    u->use.var = v;
    u->first = first;
    u->length = length;
    u->bitfield = bitfield;
    u->complete = complete;
    if (state.lastUse)
        state.lastUse->use.next = &u->use;
    else
        IRO_FirstAccessUse = u;
    state.lastUse = u;
    if (v) {
        u->use.varNext = static_cast<UseRecord *>(v->uses);
        v->uses = u;
    }
    state.events[f->index].push_back({nullptr, u});
}

bool readsMemory(LinearNode *n)
{
    // Leaving the function counts as a read, since the caller can still see what was stored in
    // global objects.
    if (n->kind == LK_FUNCCALL || n->kind == LK_ASM || n->kind == LK_RETURN || n->kind == LK_END)
        return true;
    if (n->kind != LK_MONADIC || n->op != EINDIRECT || !isRead(n))
        return false;
    IroVar *v;
    uint32_t first, bits;
    bool known, bitfield;
    return !IRO_AccessRange(n, &v, &first, &bits, &known, &bitfield);
}

template <typename F> void forEachNode(FNode *f, F &&visit)
{
    // The linear list runs on past the block, so the walk has to stop at `last`, after visiting
    // it.
    for (LinearNode *n = f->first; n; n = n->next) {
        visit(n);
        if (n == f->last)
            break;
    }
}

// The variables a memory read at `n` may see, as a set over variable numbers.
const BitVector *memoryReadBy(LinearNode *n, BitVector *globals)
{
    // An exit sees the global objects only. For other nodes the answer is the shared IRO_Depends,
    // which the next call fills anew, so a caller must be done with the set before asking again.
    if (n->kind == LK_RETURN || n->kind == LK_END)
        return globals;
    IRO_CollectDepends(n, false, false, false);
    return IRO_Depends;
}

// Every definition of the variable at a bit of [first, first + length).
template <typename F> void forEachDefIn(const IroVar *v, uint32_t first, uint32_t length, F &&visit)
{
    for (uint32_t bit = first; bit < first + length; ++bit) {
        // Uses find rather than the index operator, so that looking up a bit nobody defines does
        // not add an empty entry to the map.
        auto found = state.byBit.find(bitKey(v, bit));
        if (found != state.byBit.end())
            for (AccessDefRecord *d : found->second)
                visit(d);
    }
}

template <typename F> void forEachDefOfVars(const BitVector *vars, F &&visit)
{
    // The `tracked` test also guards the cast below: the chains of tracked variables hold bit
    // records.
    for (uint32_t i = 1; i <= IRO_NumVars; ++i)
        if (BitVect_TestBit(i, vars) && IRO_VarTable[i] && tracked(IRO_VarTable[i]))
            for (DefRecord *d = static_cast<DefRecord *>(IRO_VarTable[i]->defs); d; d = d->varNext)
                visit(reinterpret_cast<AccessDefRecord *>(d));
}

void markPartialAccesses()
{
    // Variable numbers start at 1 and IRO_NumVars itself is valid, hence the extra byte.
    IRO_PartialAccessVars = static_cast<uint8_t *>(IroMalloc_Alloc(IRO_NumVars + 1));
    std::memset(IRO_PartialAccessVars, 0, IRO_NumVars + 1);
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
        const LinearNode *ind = nullptr;
        if (n->kind == LK_MONADIC && n->op == EINDIRECT)
            ind = n;
        if (!ind)
            continue;
        IroVar *v;
        uint32_t first, bits;
        bool known, bitfield;
        if (!IRO_AccessRange(ind, &v, &first, &bits, &known, &bitfield) || v->index > IRO_NumVars)
            continue;
        // One such access anywhere is enough. For a 4-byte variable, a load of bits 0 to 31 leaves
        // the mark clear and a load of bits 0 to 7 sets it. An unknown position sets it as well,
        // although its range is the whole variable.
        if (!known || first != 0 || bits != varBits(v))
            IRO_PartialAccessVars[v->index] = 1;
    }
}

void buildRecords()
{
    state.events.assign(IRO_NumNodes, {});
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        forEachNode(f, [&](LinearNode *n) {
            IroVar *v;
            uint32_t first, bits;
            bool known, bitfield;
            if (n->kind == LK_MONADIC && n->op == EINDIRECT && isRead(n)) {
                if (IRO_AccessRange(n, &v, &first, &bits, &known, &bitfield)) {
                    // The record keeps the address operand, not the load: IRO_RecomposeAssignments
                    // starts from that operand and searches for the load as its user. Reads of
                    // unnamed memory keep the node itself, which memoryReadBy needs.
                    if (tracked(v))
                        addUse(v, n->a, f, first, bits, bitfield, known);
                } else {
                    addUse(nullptr, n, f, 0, 0, false, false);
                }
            } else if (readsMemory(n)) {
                addUse(nullptr, n, f, 0, 0, false, false);
            }
            // The store is recorded at the assignment, not at its target, so reads among its
            // operands come earlier in the event list and see the old value. `known` becomes
            // `must`: a store to `a[i]` in a 16-byte array makes 128 definitions, none of which
            // kills an earlier one.
            if (IRO_IsAssignmentNode(n) && n->a && n->a->kind == LK_MONADIC && n->a->op == EINDIRECT &&
                IRO_AccessRange(n->a, &v, &first, &bits, &known, &bitfield) && tracked(v))
                addDefs(v, n, f, known, first, bits);
        });
    // Each bit of a tracked variable also gets a definition without a node, standing for its value
    // on entry. Without it, a read before any store would appear to see nothing.
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        if (tracked(v))
            addDefs(v, nullptr, nullptr, true, 0, varBits(v));
}

// The definitions a read sees, and those it is first to see.
template <typename F> void forEachDefRead(const AccessUseRecord *u, BitVector *globals, F &&visit)
{
    if (u->use.var)
        forEachDefIn(u->use.var, u->first, u->length, visit);
    else
        forEachDefOfVars(memoryReadBy(u->use.node, globals), visit);
}

// Solves two problems at once. `in` and `out` hold the definitions that may reach a point, joined
// by union. `in2` and `out2` hold those not yet read, joined by intersection, so a definition
// stays in only if it was made on every path to the point and not read since.
void solve(BitVector *globals)
{
    const uint32_t bits = IRO_NumAccessDefs + 1;
    const uint32_t nodes = IRO_NumNodes;
    std::vector<BitVector *> in(nodes), out(nodes), gen(nodes), kill(nodes), in2(nodes), out2(nodes), gen2(nodes),
        kill2(nodes);
    BitVector *entry;
    BitVect_Alloc(&entry, bits);
    for (AccessDefRecord *d : state.defTable)
        if (!d->def.node)
            BitVect_SetBit(d->def.number, entry);
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        const uint32_t i = f->index;
        for (auto *set : {&in[i], &out[i], &gen[i], &kill[i], &in2[i], &out2[i], &gen2[i], &kill2[i]})
            BitVect_Alloc(set, bits);
        for (const Event &e : state.events[i]) {
            if (e.def) {
                // A certain store replaces the others of the same bit, including earlier ones in
                // this block. Of two stores to one byte in a block, only the second one's bits
                // leave in `gen`.
                if (e.def->def.must)
                    for (AccessDefRecord *o : state.byBit[bitKey(e.def->def.var, e.def->bit)])
                        if (o != e.def) {
                            BitVect_SetBit(o->def.number, kill[i]);
                            BitVect_ClearBit(o->def.number, gen[i]);
                        }
                BitVect_SetBit(e.def->def.number, gen[i]);
                BitVect_SetBit(e.def->def.number, gen2[i]);
                // Events are taken in order and the last one wins: a store after a read makes the
                // definition unread again, and a read after the store does the reverse below.
                BitVect_ClearBit(e.def->def.number, kill2[i]);
                continue;
            }
            forEachDefRead(e.use, globals, [&](AccessDefRecord *d) {
                BitVect_SetBit(d->def.number, kill2[i]);
                BitVect_ClearBit(d->def.number, gen2[i]);
            });
        }
        BitVect_Copy(gen[i], out[i]);
        // The intersection has to start from full sets. Starting from empty ones, a loop's back
        // edge would wipe out facts at the loop head before its source block was ever computed,
        // and they could never come back.
        BitVect_SetAll(out2[i]);
    }
    BitVector *scratch;
    BitVect_Alloc(&scratch, bits);
    // Terminates because `out` can only grow and `out2` can only shrink.
    for (bool changed = true; changed;) {
        changed = false;
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
            const uint32_t i = f->index;
            BitVect_Clear(in[i]);
            // Control also enters the first block from outside, so its `in2` is the entry set
            // alone and its predecessors are not intersected into it, while a jump back to it
            // still adds to `in`.
            if (f == IRO_FirstNode) {
                BitVect_Or(entry, in[i]);
                BitVect_Copy(entry, in2[i]);
            } else if (f->numPred == 0) {
                BitVect_Clear(in2[i]);
            } else {
                BitVect_SetAll(in2[i]);
            }
            for (uint16_t p = 0; p < f->numPred; ++p) {
                BitVect_Or(out[f->pred[p]], in[i]);
                if (f != IRO_FirstNode)
                    BitVect_And(out2[f->pred[p]], in2[i]);
            }
            // `kill` goes before `gen` is added because a definition can be in both: with two
            // stores to a bit in one block each kills the other, yet the second must survive.
            BitVect_Copy(in[i], scratch);
            BitVect_AndNot(kill[i], scratch);
            BitVect_Or(gen[i], scratch);
            if (!BitVect_Equal(scratch, out[i])) {
                BitVect_Copy(scratch, out[i]);
                changed = true;
            }
            BitVect_Copy(in2[i], scratch);
            BitVect_AndNot(kill2[i], scratch);
            BitVect_Or(gen2[i], scratch);
            if (!BitVect_Equal(scratch, out2[i])) {
                BitVect_Copy(scratch, out2[i]);
                changed = true;
            }
        }
    }

    // The final walk: R reaches the point, A is not yet read on any path.
    BitVector *R, *A;
    BitVect_Alloc(&R, bits);
    BitVect_Alloc(&A, bits);
    // Replays the events of each block from its solved entry sets, since the solution holds only
    // at block boundaries and the use records need the state right before each read.
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        const uint32_t i = f->index;
        BitVect_Copy(in[i], R);
        BitVect_Copy(in2[i], A);
        for (const Event &e : state.events[i]) {
            if (AccessUseRecord *u = e.use) {
                // These three sets belong to the use record and outlive this function;
                // IRO_FreeAccessDataflow releases them.
                BitVect_Alloc(&u->reachingBits, bits);
                BitVect_Alloc(&u->firstUsed, bits);
                BitVect_Alloc(&u->unusedBefore, bits);
                BitVect_Copy(A, u->unusedBefore);
                forEachDefRead(u, globals, [&](AccessDefRecord *d) {
                    const uint32_t k = d->def.number;
                    // Skips definitions overwritten before the read, and counts a definition once
                    // per read even if it is visited twice.
                    if (!BitVect_TestBit(k, R) || BitVect_TestBit(k, u->reachingBits))
                        return;
                    BitVect_SetBit(k, u->reachingBits);
                    ++u->use.reachingCount;
                    ++d->def.useCount;
                    // Clearing the bit keeps later reads in the block from being first too. Reads
                    // on separate branches can both be first: a store read in both arms of an if
                    // gets `firstUseCount` 2, and `firstUse` is the read in the arm walked first.
                    if (BitVect_TestBit(k, A)) {
                        BitVect_ClearBit(k, A);
                        BitVect_SetBit(k, u->firstUsed);
                        ++d->firstUseCount;
                        if (!d->firstUse)
                            d->firstUse = u;
                    }
                });
                continue;
            }
            AccessDefRecord *d = e.def;
            // This loop also clears `d` itself, so `d` has to be added after it. An uncertain
            // store skips the loop, and a later read then sees both the old and the new
            // definition. `A` keeps overwritten definitions, but the test of `R` above stops them
            // from being counted.
            if (d->def.must)
                for (AccessDefRecord *o : state.byBit[bitKey(d->def.var, d->bit)])
                    BitVect_ClearBit(o->def.number, R);
            BitVect_SetBit(d->def.number, R);
            BitVect_SetBit(d->def.number, A);
        }
    }
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        const uint32_t i = f->index;
        for (BitVector *set : {in[i], out[i], gen[i], kill[i], in2[i], out2[i], gen2[i], kill2[i]})
            IroMalloc_Free(set);
    }
    IroMalloc_Free(entry);
    IroMalloc_Free(scratch);
    IroMalloc_Free(R);
    IroMalloc_Free(A);
}

}  // namespace

// Flattens the address into terms with a worklist, adds up the constants and notes whether
// anything else took part. When it returns false, `*var` is null.
bool IRO_AccessRange(const LinearNode *ind, IroVar **var, uint32_t *firstBit, uint32_t *bits, bool *known,
                     bool *bitfield)
{
    *var = nullptr;
    *firstBit = *bits = 0;
    *known = *bitfield = false;
    if (!ind || ind->kind != LK_MONADIC || ind->op != EINDIRECT || !ind->a || !ind->type)
        return false;
    const LinearNode *addr = ind->a;
    const BitfieldType *field = nullptr;
    // The field wrapper is peeled off first, so that the sum below sees the plain address; the
    // field's position is added at the end.
    if (addr->kind == LK_MONADIC && addr->op == EBITFIELD && addr->type && addr->type->kind == TK_BITFIELD) {
        field = static_cast<const BitfieldType *>(addr->type);
        addr = addr->a;
    }
    // A sum of one object's address and other terms, `((&d + 4) + 2)` as
    // much as `&d + 6`; any term but an integer constant leaves the bits
    // unknown.
    uint64_t sum = 0;
    IroVar *v = nullptr;
    bool constant = true;
    std::vector<const LinearNode *> terms{addr};
    while (!terms.empty()) {
        const LinearNode *t = terms.back();
        terms.pop_back();
        if (IroVar *named = objRefVar(t)) {
            // A second object's address is a term of unknown value.
            if (v)
                constant = false;
            else
                v = named;
        } else if (t && t->kind == LK_DIADIC && t->op == EADD) {
            terms.push_back(t->a);
            terms.push_back(t->b);
        } else if (t && IRO_IsIntConstOperand(const_cast<LinearNode *>(t))) {
            // Summed unsigned so that overflow wraps instead of being undefined; the cast back to
            // signed makes a negative offset show as one.
            sum += uint64_t(IRO_IntConstValue(const_cast<LinearNode *>(t)));
        } else {
            constant = false;
        }
    }
    if (!v || !v->object || !v->object->type)
        return false;
    const int64_t offset = int64_t(sum);
    *var = v;
    const uint64_t total = uint64_t(v->object->type->size) * 8;
    // A 2-byte load at `&d + 4` gives first 32 and length 16. A bit-field of 5 bits at offset 3 in
    // the same place gives first 35 and length 5, whatever the size of its unit.
    uint64_t first = uint64_t(offset) * 8, length = uint64_t(ind->type->size) * 8;
    if (field) {
        first += field->offset;
        length = field->bitlength;
        *bitfield = true;
    }
    // A range that does not lie within the variable is treated like an unknown one: in a 12-byte
    // variable, a 2-byte access at offset 12 ends at bit 112, past 96, and so reports all 96 bits
    // with `known` false.
    if (!constant || offset < 0 || first + length > total || length == 0) {
        *firstBit = 0;
        *bits = uint32_t(total);
        return true;
    }
    *firstBit = uint32_t(first);
    *bits = uint32_t(length);
    *known = true;
    return true;
}

// Null for a node that stores to no tracked variable, and for any node once the records are freed.
AccessDefRecord *IRO_AccessDefsOfNode(const LinearNode *node)
{
    auto found = state.byNode.find(node);
    return found == state.byNode.end() ? nullptr : found->second;
}

void IRO_FreeAccessDataflow()
{
    for (DefRecord *d = reinterpret_cast<DefRecord *>(IRO_FirstAccessDef); d;) {
        // The link lives in the record being released, so it is read first.
        DefRecord *next = d->next;
        IroMalloc_Free(d);
        d = next;
    }
    for (UseRecord *r = reinterpret_cast<UseRecord *>(IRO_FirstAccessUse); r;) {
        UseRecord *next = r->next;
        auto *u = reinterpret_cast<AccessUseRecord *>(r);
        // The sets are still null when building stopped at a limit, because solve is what
        // allocates them.
        for (BitVector *set : {u->reachingBits, u->firstUsed, u->unusedBefore})
            if (set)
                IroMalloc_Free(set);
        IroMalloc_Free(u);
        r = next;
    }
    if (IRO_PartialAccessVars)
        IroMalloc_Free(IRO_PartialAccessVars);
    IRO_PartialAccessVars = nullptr;
    IRO_FirstAccessDef = nullptr;
    IRO_FirstAccessUse = nullptr;
    IRO_NumAccessDefs = IRO_NumAccessUses = 0;
    // The maps and event lists point at the records just freed, so they must go with them.
    // Afterwards all is empty and a second call finds nothing to release.
    state = State();
}

bool IRO_ComputeAccessDataflow()
{
    // Old records go first: new ones are appended after `state.lastDef` and numbered from the
    // global counters, which must start at zero.
    IRO_FreeUseDefRecords();
    IRO_ComputeMemoryVarSets();
    BitVect_Alloc(&IRO_Depends, IRO_NumVars + 1);
    markPartialAccesses();
    try {
        buildRecords();
    } catch (const LimitPassed &) {
        IRO_FreeUseDefRecords();
        return false;
    }
    BitVector *globals;
    BitVect_Alloc(&globals, IRO_NumVars + 1);
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        if (v->index <= IRO_NumVars && isGlobalObject(v->object))
            BitVect_SetBit(v->index, globals);
    // The records keep no pointer to `globals`, so it can be released right afterwards.
    solve(globals);
    IroMalloc_Free(globals);
    return true;
}
