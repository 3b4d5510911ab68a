/*
 * Compares and updates the values from which points-to maps are built, each layer resting on the
 * one below: block identity, then locations with type and stride, then sets, then maps. Equality
 * asks whether two locations name the same place, covering whether an entry already describes one,
 * and overlap whether two accesses can share a byte. Map insertion uses covering to keep an old
 * entry and overlap to choose which entries to evict. Where detail runs out, values widen from one
 * place to a whole block, and a full set to a single unknown location. Sets and maps must grow
 * through their Add functions, because lookups and comparisons rely on the shape these keep.
 */
#include "FrontEnd/Optimizer/IroPointerAnalysisADTs.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroType.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroPointerAnalysisADTs";

PAMemoryBlock unknownBlock{PAMB_UNKNOWN, nullptr, 0};

// Equal size is enough for a match, so two unrelated 4-byte types count as the same here. A null
// type matches only another null.
bool typesMatch(Type *a, Type *b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return IRO_TypesMatch(a, b) || a->size == b->size;
}

// With one stride 0 the result is the other stride. Two zeros give 0, which callers must not
// divide by, so they handle equal strides first.
uint64_t gcd64(uint64_t a, uint64_t b) { return std::gcd(a, b); }

// Subtracting as unsigned gives the right distance even where the signed difference would
// overflow.
uint64_t absDiff(int64_t a, int64_t b) { return a > b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a); }

}  // namespace

PAMemoryBlock *PA_UnknownBlock = &unknownBlock;
uint32_t PA_NextGroupNumber = 0;
const PALocation PA_UnknownLocation{&unknownBlock, nullptr, 0, 0, nullptr};

// A location with a null block, as a default-constructed one has, also counts as unknown.
bool PALocation_IsUnknown(const PALocation &l) { return !l.block || l.block->kind == PAMB_UNKNOWN; }

bool PALocation_IsUnrestricted(const PALocation &l) { return PALocation_IsUnknown(l) && !l.restriction; }

// An integer payload is read through the pointer and copied into `value`; the other kinds keep the
// pointer itself, so what it points to must outlive the block. The unknown kind is rejected with
// an internal error.
void PAMemoryBlock_Init(PAMemoryBlock *block, uint8_t kind, void *payload)
{
    block->kind = kind;
    block->payload = nullptr;
    block->value = 0;
    switch (kind) {
    case PAMB_GLOBAL:
    case PAMB_LOCAL:
    case PAMB_HEAP:
    case PAMB_STRING:
    case PAMB_LABEL: block->payload = payload; break;
    case PAMB_INT: block->value = payload ? *static_cast<const uint64_t *>(payload) : 0; break;
    default: CError_Internal(kModule, __LINE__);
    }
}

bool PAMemoryBlock_Equal(const PAMemoryBlock *a, const PAMemoryBlock *b)
{
    // Also makes two null blocks equal, which is how two unknown locations without a restriction
    // compare as the same.
    if (a == b)
        return true;
    if (!a || !b || a->kind != b->kind)
        return false;
    switch (a->kind) {
    case PAMB_GLOBAL: {
        if (a->payload == b->payload)
            return true;
        auto *ga = static_cast<const PAObjectGroup *>(a->payload);
        auto *gb = static_cast<const PAObjectGroup *>(b->payload);
        // The number is part of the identity: groups listing the same objects under different
        // numbers stay distinct blocks.
        if (!ga || !gb || ga->number != gb->number)
            return false;
        auto listed = [](const PAObjectGroup *g, Object *o) {
            for (Object *x : g->objects)
                if (CParser_IsSameObject(x, o))
                    return true;
            return false;
        };
        // Membership is tested in both directions, since the lists may differ in order or length:
        // {x} against {x, y} passes the first loop and fails the second.
        for (Object *o : ga->objects)
            if (!listed(gb, o))
                return false;
        for (Object *o : gb->objects)
            if (!listed(ga, o))
                return false;
        return true;
    }
    case PAMB_LOCAL: {
        if (a->payload == b->payload)
            return true;
        auto *la = static_cast<const PALocalVar *>(a->payload);
        auto *lb = static_cast<const PALocalVar *>(b->payload);
        if (!la || !lb)
            return false;
        if (la->object && lb->object)
            return CParser_IsSameObject(la->object, lb->object);
        // A parameter met by name only is the same local as any other
        // record of that name.
        if (!la->name.empty())
            return la->name == lb->name;
        return la->object == lb->object;
    }
    case PAMB_HEAP: {
        auto *ha = static_cast<const PAHeapSite *>(a->payload);
        auto *hb = static_cast<const PAHeapSite *>(b->payload);
        return ha == hb || (ha && hb && ha->site == hb->site);
    }
    case PAMB_INT: return a->value == b->value;
    // Strings are the same block only when they share the node; equal text in two nodes is not
    // compared.
    case PAMB_STRING: return a->payload == b->payload;
    case PAMB_LABEL: {
        if (a->payload == b->payload)
            return true;
        auto *ea = static_cast<const ENode *>(a->payload);
        auto *eb = static_cast<const ENode *>(b->payload);
        // Different nodes may refer to one label, so the label decides, and a node without one
        // matches only itself.
        return ea && eb && ea->label && ea->label == eb->label;
    }
    default: CError_Internal(kModule, __LINE__);
    }
}

PALocation PALocation_Init(PAMemoryBlock *block, int64_t offset, uint32_t stride, Type *type)
{
    if (block && block->kind == PAMB_INT)
        return PALocation_Unknown(type);
    PALocation l;
    l.block = block;
    l.type = type;
    l.offset = 0;
    // A non-zero offset is folded into the stride: offset 8 with stride 0 becomes offset 0 with
    // stride 1, any byte of the block.
    l.stride = offset != 0 ? 1 : stride;
    return l;
}

PALocation PALocation_Unknown(Type *type, PAMemoryBlock *restriction)
{
    PALocation l = PA_UnknownLocation;
    l.type = type;
    l.restriction = restriction;
    return l;
}

bool PALocation_Equal(const PALocation &a, const PALocation &b)
{
    if (&a == &b)
        return true;
    bool ua = PALocation_IsUnknown(a), ub = PALocation_IsUnknown(b);
    if (ua && ub)
        return PAMemoryBlock_Equal(a.restriction, b.restriction) && typesMatch(a.type, b.type);
    if (ua || ub)
        return false;
    return a.stride == b.stride && typesMatch(a.type, b.type) && a.offset == b.offset &&
           PAMemoryBlock_Equal(a.block, b.block);
}

bool PALocation_Covers(const PALocation &e, const PALocation &n)
{
    // A strided place stands for many places, so only an equal entry covers it. Below this point
    // `n` is a single place.
    if (n.stride != 0)
        return PALocation_Equal(e, n);
    if (&e == &n)
        return true;
    bool ue = PALocation_IsUnknown(e), un = PALocation_IsUnknown(n);
    if (ue && un)
        return PAMemoryBlock_Equal(e.restriction, n.restriction) && typesMatch(e.type, n.type);
    if (ue || un)
        return false;
    if (!typesMatch(e.type, n.type) || !PAMemoryBlock_Equal(e.block, n.block))
        return false;
    // Equal strides are both 0 here and need the same offset. This test also keeps the remainder
    // below from dividing by gcd(0, 0).
    if (e.stride == n.stride)
        return e.offset == n.offset;
    // The gcd is now the entry's own stride: an entry at offset 0 with stride 4 covers offset 8,
    // but not offset 6.
    return absDiff(e.offset, n.offset) % gcd64(e.stride, n.stride) == 0;
}

// Types play no part, unlike in equality and covering: bytes can be shared whatever types the
// accesses use.
bool PALocation_Overlap(const PALocation &a, uint32_t sizeA, const PALocation &b, uint32_t sizeB)
{
    if (&a == &b)
        return true;
    if (PALocation_IsUnrestricted(a) || PALocation_IsUnrestricted(b))
        return true;
    bool ua = PALocation_IsUnknown(a), ub = PALocation_IsUnknown(b);
    // A restricted unknown location is some place of its block.
    if (ua && ub)
        return PAMemoryBlock_Equal(a.restriction, b.restriction);
    if (ua)
        return PAMemoryBlock_Equal(a.restriction, b.block);
    if (ub)
        return PAMemoryBlock_Equal(b.restriction, a.block);
    if (!PAMemoryBlock_Equal(a.block, b.block))
        return false;
    if (a.stride == b.stride) {
        if (a.offset == b.offset)
            return true;
        // The lower access must reach past the start of the higher one: 4 bytes at 0 miss offset
        // 4, while 8 bytes reach it. An unknown size reaches everything above.
        if (a.offset < b.offset)
            return sizeA == kPAUnknownSize || a.offset + int64_t(sizeA) > b.offset;
        return sizeB == kPAUnknownSize || b.offset + int64_t(sizeB) > a.offset;
    }
    uint64_t g = gcd64(a.stride, b.stride);
    if (absDiff(a.offset, b.offset) % g == 0)
        return true;
    if (sizeA == kPAUnknownSize || sizeB == kPAUnknownSize)
        return true;
    // Only the remainders modulo the stride matter: at most g steps.
    for (uint64_t i = 1; i < sizeA && i < g; ++i)
        if (absDiff(a.offset + int64_t(i), b.offset) % g == 0)
            return true;
    for (uint64_t i = 1; i < sizeB && i < g; ++i)
        if (absDiff(b.offset + int64_t(i), a.offset) % g == 0)
            return true;
    return false;
}

bool PALocation_MayAlias(const PALocation &a, const PALocation &b)
{
    if (&a == &b || PALocation_IsUnknown(a) || PALocation_IsUnknown(b))
        return true;
    // Two exact places with different offsets are told apart without regard to access size;
    // otherwise sharing a block is enough.
    if (a.stride == 0 && b.stride == 0 && a.offset != b.offset)
        return false;
    return PAMemoryBlock_Equal(a.block, b.block);
}

void PALocation_AddOffset(PALocation &l, int64_t delta)
{
    if (PALocation_IsUnknown(l))
        return;
    int64_t offset = l.offset + delta;
    // A move by a multiple of the stride changes nothing: stride 4 moved by 8 stays as it is,
    // while a move by 6 leaves remainder 2 and widens to stride 1.
    if (l.stride != 0)
        offset %= int64_t(l.stride);
    l.offset = 0;
    if (offset != 0)
        l.stride = 1;
}

bool PALocationSet_Add(PALocationSet &set, const PALocation &location)
{
    auto &v = set.locations;
    if (!v.empty()) {
        // An unknown location is only ever stored alone, so looking at the front is enough to find
        // it.
        if (PALocation_IsUnknown(v.front()))
            return false;
        for (const PALocation &l : v)
            if (PALocation_Equal(l, location))
                return false;
    }
    bool known = !PALocation_IsUnknown(location);
    // A strided location replaces what the set holds on its block. This runs before the limit is
    // tested, so a full set with two places on that block drops to two and has room again.
    if (known && location.stride != 0)
        v.erase(std::remove_if(v.begin(), v.end(),
                               [&](const PALocation &l) { return PAMemoryBlock_Equal(l.block, location.block); }),
                v.end());
    if (known && v.size() < PA_MAX_SET_LOCATIONS) {
        v.insert(v.begin(), location);
        return true;
    }
    // Reached by an unknown location or by a fifth known one. The latter becomes an unrestricted
    // unknown that keeps only its type.
    v.clear();
    v.push_back(known ? PALocation_Unknown(location.type) : location);
    return true;
}

bool PALocationSet_AddAll(PALocationSet &set, const PALocationSet &from)
{
    bool changed = false;
    for (const PALocation &l : from.locations)
        changed |= PALocationSet_Add(set, l);
    return changed;
}

bool PALocationSet_Equal(const PALocationSet &a, const PALocationSet &b)
{
    if (&a == &b)
        return true;
    if (a.count() != b.count())
        return false;
    // One direction is searched; with equal counts this relies on PALocationSet_Add having kept
    // duplicates out.
    for (const PALocation &l : a.locations) {
        bool found = false;
        for (const PALocation &m : b.locations)
            if (PALocation_Equal(l, m)) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

bool PALocationSet_MayAlias(const PALocationSet &a, const PALocationSet &b)
{
    for (const PALocation &l : a.locations)
        for (const PALocation &m : b.locations)
            if (PALocation_MayAlias(l, m) || PALocation_MayAlias(m, l))
                return true;
    return false;
}

void PALocationSet_Spread(PALocationSet &set)
{
    // Rebuilt through PALocationSet_Add so that places falling on one block merge: two places on
    // block A and one on B end as two locations.
    PALocationSet spread;
    for (PALocation l : set.locations) {
        if (!PALocation_IsUnknown(l)) {
            l.offset = 0;
            l.stride = 1;
        }
        PALocationSet_Add(spread, l);
    }
    set = std::move(spread);
}

uint32_t PA_TargetSize(const Type *type)
{
    if (!type)
        return kPAUnknownSize;
    if (type->kind == TK_POINTER) {
        const Type *t = static_cast<const PointerType *>(type)->target;
        return t && t->size ? t->size : kPAUnknownSize;
    }
    // A type that is not a pointer gives its own size. A size of 0 is reported as unknown here and
    // for pointer targets alike.
    return type->size ? type->size : kPAUnknownSize;
}

// The size must match exactly, so a 4-byte lookup passes over an 8-byte entry at the same place.
// The result points into the vector and is invalid once the map changes.
const PAPointsToEntry *PAPointsToMap_Find(const PAPointsToMap &map, const PALocation &location, uint32_t size)
{
    for (const PAPointsToEntry &e : map.entries)
        if (e.size == size && PALocation_Covers(e.location, location))
            return &e;
    return nullptr;
}

bool PAPointsToMap_Add(PAPointsToMap &map, const PAPointsToEntry &entry)
{
    // The old entry keeps its targets even if the new ones differ; to replace them, a caller has
    // to remove the entry first.
    if (PAPointsToMap_Find(map, entry.location, entry.size))
        return false;
    auto overlaps = [&](const PAPointsToEntry &e) {
        return PALocation_Overlap(entry.location, entry.size, e.location, e.size);
    };
    // Unknown targets add nothing where the overlapped entries already say the same. The entry is
    // still stored if nothing overlaps it, if an overlapped entry has better targets, or if it is
    // strided and would widen an exact entry.
    if (!entry.targets.empty() && PALocation_IsUnrestricted(entry.targets.locations.front())) {
        bool any = false, needed = false;
        for (const PAPointsToEntry &e : map.entries) {
            if (!overlaps(e))
                continue;
            any = true;
            bool onlyUnknown = e.targets.count() == 1 && PALocation_IsUnrestricted(e.targets.locations.front());
            bool finer = !PALocation_IsUnknown(entry.location) && entry.location.stride != 0 && e.location.stride == 0;
            if (!onlyUnknown || finer)
                needed = true;
        }
        if (any && !needed)
            return false;
    }
    // Keeps entries from overlapping each other. An 8-byte entry evicts a 4-byte one at the same
    // place, which the covering test missed because of its size.
    map.entries.erase(std::remove_if(map.entries.begin(), map.entries.end(), overlaps), map.entries.end());
    // For an untyped unknown location the eviction is the whole effect, and true is returned even
    // if nothing was there to evict.
    if (PALocation_IsUnknown(entry.location) && !entry.location.type)
        return true;
    map.entries.insert(map.entries.begin(), entry);
    return true;
}

// The access size is ignored, and a location without an equal entry leaves the map as it was.
void PAPointsToMap_Remove(PAPointsToMap &map, const PALocation &location)
{
    for (auto it = map.entries.begin(); it != map.entries.end(); ++it)
        if (PALocation_Equal(it->location, location)) {
            map.entries.erase(it);
            return;
        }
}

bool PAPointsToMap_Equal(const PAPointsToMap &a, const PAPointsToMap &b)
{
    if (&a == &b)
        return true;
    // Copies keep the order of their entries: compare in step first.
    if (a.entries.size() == b.entries.size()) {
        bool inStep = true;
        for (size_t i = 0; i < a.entries.size() && inStep; ++i) {
            const PAPointsToEntry &e = a.entries[i], &f = b.entries[i];
            inStep = e.size == f.size && PALocation_Equal(e.location, f.location) &&
                     PALocationSet_Equal(e.targets, f.targets);
        }
        if (inStep)
            return true;
    }
    auto contained = [](const PAPointsToMap &x, const PAPointsToMap &y) {
        for (const PAPointsToEntry &e : x.entries) {
            const PAPointsToEntry *match = nullptr;
            for (const PAPointsToEntry &f : y.entries)
                if (f.size == e.size && PALocation_Equal(f.location, e.location)) {
                    match = &f;
                    break;
                }
            if (!match || !PALocationSet_Equal(e.targets, match->targets))
                return false;
        }
        return true;
    };
    // Both directions are needed because differing entry counts are not rejected earlier: a map of
    // two entries may be contained in one of three.
    return contained(a, b) && contained(b, a);
}
