/*
 * Renumbers the type records of one module after another into a single image-wide table, merging
 * equal records or, in plain mode, copying each reached one. The state in gTypes is shared by the
 * functions here without a lock. LinkCV5_ResetTypes comes first; then, per module,
 * LinkCV5_LoadTypes splits the type section and, when merging, looks for records the table already
 * holds. LinkCV5_TranslateType then rewrites type-index fields and pulls in what they reach.
 * LinkCV5_GlobalTypesBody writes the table at the end. Damaged input leaves as a thrown
 * CvInputError, so a caller has to catch it.
 */
#include "BackEnd/x86/Linker/LinkCV5Types.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// One merged record. Its position in the globals list is index - 0x1000 and its bucket is `hash`;
// `leaf` can later be swapped for a fuller definition while the index stays.
struct CvGlobalType {
    uint32_t index;
    uint32_t hash;
    const uint8_t *leaf;  // renumbered copy, length field first
};

// A local type being translated (merge mode): the fields that wait for its
// global index because they were met while it was still in progress.
struct CvPendingType {
    // The module's own index of the type, which finds its entries in the per-module maps.
    uint32_t local;
    uint8_t *copy;
    std::vector<uint32_t> fields;  // offsets of type-index fields in the copy
    // The position in `fields` of the next one to translate; the frame is finished when it reaches
    // the end.
    size_t next;
    // Places that receive the global index once it is known: the field that first reached the
    // type, and fields met later that lead back to it.
    std::vector<uint8_t *> fixups;
    uint32_t plainOffset = 0;  // plain mode: its place in the type buffer
};

// A marker compared by address and not to be dereferenced. In the merge map, null means not
// translated yet, this value means on the stack, and another pointer is the finished global type.
CvGlobalType *const kInProgress = reinterpret_cast<CvGlobalType *>(~uintptr_t(0));

struct TypeState {
    bool merge = true;
    // The global table.
    std::vector<std::unique_ptr<uint8_t[]>> copies;
    // Held by pointer because the buckets and the merge map keep raw addresses, which must survive
    // growth of this vector.
    std::vector<std::unique_ptr<CvGlobalType>> globals;  // by index - 0x1000
    std::vector<std::vector<CvGlobalType *>> buckets;
    uint32_t nextIndex = 0x1000;
    std::vector<uint8_t> plainBuffer;
    // The module's table.
    std::vector<const uint8_t *> local;
    // Zero means not computed yet, so a record whose hash really is 0 gets hashed again at each
    // request.
    std::vector<uint16_t> hashCache;
    std::vector<CvGlobalType *> mergeMap;
    // Zero means not numbered yet; it cannot clash with a real index, as those start at 0x1000.
    std::vector<uint32_t> plainMap;
    std::vector<int32_t> pendingOf;  // the pending frame of a local in progress
    // Matching state.
    std::vector<uint32_t> matching;
};

TypeState gTypes;

// Ends the pass over the current input by throwing. The format may hold at most one conversion,
// for an unsigned value; text beyond the buffer is cut off.
[[noreturn]] void Damage(const char *format, unsigned value = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, value);
    throw CvInputError{".debug$T", text};
}

uint16_t Get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t *p) { return uint32_t(Get16(p)) | uint32_t(Get16(p + 2)) << 16; }
void Put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}
// Needs n from 1 to 31, since a shift by 32 is undefined.
uint32_t Rotl(uint32_t v, int n) { return v << n | v >> (32 - n); }

// A type record with every read checked against its length.
struct Leaf {
    const uint8_t *p;
    uint32_t size;  // length field + 2
    // Reads the length field unchecked: the record must already have been delimited by
    // LinkCV5_LoadTypes or be a copy of such a record.
    explicit Leaf(const uint8_t *leaf) : p(leaf), size(uint32_t(Get16(leaf)) + 2) {}
    void need(uint32_t at, uint32_t n) const
    {
        // The first test keeps size - at from wrapping, and at + n is never formed, so a huge n
        // cannot overflow. With size 12 and at 10, two bytes pass and four are damage.
        if (at > size || size - at < n)
            Damage("type record of kind 0x%04x too short", Get16(p + 2));
    }
    uint8_t u8(uint32_t at) const
    {
        need(at, 1);
        return p[at];
    }
    uint16_t u16(uint32_t at) const
    {
        need(at, 2);
        return Get16(p + at);
    }
    uint32_t u32(uint32_t at) const
    {
        need(at, 4);
        return Get32(p + at);
    }
    uint16_t kind() const { return Get16(p + 2); }
};

// Checks the length byte but not the name behind it; the caller checks the range up to the
// returned place.
uint32_t SkipCounted(const Leaf &leaf, uint32_t at) { return at + 1 + leaf.u8(at); }

uint32_t SkipTerminated(const Leaf &leaf, uint32_t at)
{
    // The checked read also ends the loop: a name without its zero runs into the record's end and
    // is reported as damage.
    while (leaf.u8(at))
        at++;
    return at + 1;
}

// The place after the numeric leaf at `at`: the value itself below 0x8000,
// else a leaf kind and a value of that kind's size.
uint32_t SkipNumeric(const Leaf &leaf, uint32_t at)
{
    // Indexed by the low four bits of the leaf kind. For 0x8004 the entry is 4, so the place after
    // the value is at + 2 + 4.
    static const uint8_t kSizes[16] = {1, 2, 2, 4, 4, 4, 8, 10, 16, 8, 8, 6, 8, 16, 20, 32};
    uint16_t first = leaf.u16(at);
    if (first < 0x8000)
        return at + 2;
    uint32_t size;
    if (first <= 0x800F)
        size = kSizes[first & 0xF];
    else if (first == 0x8010)  // counted string
        size = 2u + leaf.u16(at + 2);
    else if (first >= 0x8017 && first <= 0x8019)  // 128-bit integers, decimal
        size = 16;
    else if (first == 0x801A)  // date
        size = 8;
    else if (first == 0x801B)  // UTF-8 string
        return SkipTerminated(leaf, at + 2);
    else if (first == 0x801C)  // half precision
        size = 2;
    else
        Damage("numeric leaf of kind 0x%04x", first);
    leaf.need(at + 2, size);
    return at + 2 + size;
}

bool IsAggregate(uint16_t kind) { return (kind >= 0x1004 && kind <= 0x1006) || (kind >= 0x1504 && kind <= 0x1506); }
bool IsUnion(uint16_t kind) { return kind == 0x1006 || kind == 0x1506; }
bool NulName(uint16_t kind) { return kind >= 0x1500; }

// Where an aggregate's size numeric lies and where its name begins: the
// size is a numeric leaf, longer than two bytes from 32 KB on.
uint32_t SizeAt(const Leaf &leaf) { return IsUnion(leaf.kind()) ? 12 : 20; }
uint32_t NameAt(const Leaf &leaf) { return SkipNumeric(leaf, SizeAt(leaf)); }

// A size of plain 0 counts as a forward reference even when the property bit 0x80 is clear.
bool IsForward(const Leaf &leaf)
{
    uint32_t at = SizeAt(leaf);
    return leaf.u16(at) == 0 || (leaf.u8(6) & 0x80);
}

// The name of an aggregate: its bytes and length.
std::pair<const uint8_t *, uint32_t> NameOf(const Leaf &leaf)
{
    // The length returned leaves out the zero or the length byte, so names of the two encodings
    // compare and hash alike in form.
    uint32_t at = NameAt(leaf);
    if (NulName(leaf.kind())) {
        uint32_t end = SkipTerminated(leaf, at);
        return {leaf.p + at, end - at - 1};
    }
    uint32_t n = leaf.u8(at);
    leaf.need(at + 1, n);
    return {leaf.p + at + 1, n};
}

// One field-list member as the merge sees it: where it ends, its
// type-index fields, and the bytes that must be equal for two members to
// match: the attribute word when `attribute`, and [bytesFrom, end).
struct MemberShape {
    uint32_t end = 0;
    uint32_t types[2] = {};
    uint32_t typeCount = 0;
    uint32_t bytesFrom = 0;
    bool attribute = false;
};

// The shape of the member at `at`; false for a member kind outside the
// table. The kinds from 0x1500 on end in a zero-terminated name, those
// below in a length-prefixed one.
bool ReadMember(const Leaf &leaf, uint32_t at, MemberShape *shape)
{
    uint16_t kind = leaf.u16(at);
    auto name = [&](uint32_t from) { return kind >= 0x1500 ? SkipTerminated(leaf, from) : SkipCounted(leaf, from); };
    // Most members: a word, one type index at 4, then their own fields.
    MemberShape m;
    m.types[0] = at + 4;
    m.typeCount = 1;
    m.bytesFrom = at + 8;
    m.attribute = true;
    switch (kind) {
    case 0x1400:  // base class: offset
        m.end = SkipNumeric(leaf, at + 8);
        break;
    case 0x1401:  // direct and indirect virtual base class: base and
    case 0x1402:  // pointer types, then two offsets
        m.types[1] = at + 8;
        m.typeCount = 2;
        m.bytesFrom = at + 12;
        m.end = SkipNumeric(leaf, SkipNumeric(leaf, at + 12));
        break;
    case 0x0403:  // enumerator: value and name, no type
    case 0x1502:
        m.typeCount = 0;
        m.bytesFrom = at + 4;
        m.end = name(SkipNumeric(leaf, at + 4));
        break;
    case 0x1403:  // friend function, nested type: name
    case 0x1408:
    case 0x150C:
    case 0x1510:
        m.attribute = false;
        m.end = name(at + 8);
        break;
    case 0x1404:  // continuation, virtual-table pointer, friend class
    case 0x1409:
    case 0x140A:
        m.attribute = false;
        m.end = at + 8;
        break;
    case 0x1405:  // data member: offset and name
    case 0x150D: m.end = name(SkipNumeric(leaf, at + 8)); break;
    case 0x1406:  // static member, overloaded method (the word is the
    case 0x1407:  // count), nested type with attributes: name
    case 0x150E:
    case 0x150F:
    case 0x1512: m.end = name(at + 8); break;
    case 0x140B:    // one method: an introducing virtual one has its
    case 0x1511: {  // table offset before the name
        // Bits 2 to 4 of the attribute word decide. A word of 0x0013 gives 0x10, so four extra
        // bytes precede the name at at + 12; 0x0003 gives 0 and the name is at at + 8.
        uint16_t property = leaf.u16(at + 2) & 0x1C;
        m.end = name(at + (property == 0x10 || property == 0x18 ? 12 : 8));
        break;
    }
    case 0x140C:  // virtual function offset
        m.attribute = false;
        m.end = at + 12;
        break;
    default: return false;
    }
    // This catches a length-prefixed name that runs past the record, which SkipCounted let
    // through. The shape is stored after the checks, so callers never see a half-valid one.
    leaf.need(at, m.end - at);
    for (uint32_t i = 0; i < m.typeCount; i++)
        leaf.need(m.types[i], 4);
    *shape = m;
    return true;
}

// Members may be followed by padding whose low four bits say how far to go: at a byte of 0xF3 the
// next member is 3 bytes on. The result can lie past the record, which the callers' loop
// conditions allow for.
uint32_t SkipPad(const Leaf &leaf, uint32_t at)
{
    if (at < leaf.size && leaf.p[at] > 0xF0)
        at += leaf.p[at] & 0x0F;
    return at;
}

// Turns a module index of 0x1000 or more into its record. Smaller values denote built-in types
// without a record, so callers sort them out first. `what` is used as a format and needs one
// unsigned conversion.
const uint8_t *LocalLeaf(uint32_t t, const char *what)
{
    if (t < 0x1000 || t - 0x1000 >= gTypes.local.size())
        Damage(what, t);
    return gTypes.local[t - 0x1000];
}

// ---- hash ----

struct Hasher {
    uint32_t h = 0;
    // Spreads one byte over `width` steps as b, b + 1 and so on; a step whose sum is 0 leaves the
    // hash alone, without even rotating it. From 0, mix(3, 2) gives 3 and then (3 << 5) ^ 4 = 100.
    void mix(uint8_t b, int width)
    {
        for (int i = 0; i < width; i++)
            if (uint32_t c = uint32_t(b) + uint32_t(i))
                h = Rotl(h, 5) ^ c;
    }
    void ref(uint32_t t, int depth);
    // Hashes a name separately, starting from its length, and reduces it below 511 before adding
    // it. `signedChars` changes the result just for bytes from 0x80 up, which are then
    // sign-extended.
    void fold(const uint8_t *name, uint32_t n, bool signedChars)
    {
        uint32_t g = n;
        for (uint32_t i = 0; i < n; i++)
            g = Rotl(g, 5) ^ (signedChars ? uint32_t(int32_t(int8_t(name[i]))) : uint32_t(name[i]));
        g = g ^ (g >> 10) ^ (g >> 20);
        h = (g % 511) ^ Rotl(h, 7);
    }
};

uint32_t HashLeaf(const uint8_t *record, int depth);

// Types can refer to each other in circles, and the entry stays 0 while its hash is being
// computed, so the falling depth is what ends the recursion. When a circle comes back to the same
// type, the outermost call stores last and its value stays.
uint32_t CachedHash(uint32_t t, int depth)
{
    LocalLeaf(t, "type index 0x%x outside the module's table");
    uint16_t &cached = gTypes.hashCache[t - 0x1000];
    if (!cached)
        cached = uint16_t(HashLeaf(gTypes.local[t - 0x1000], depth));
    return cached;
}

void Hasher::ref(uint32_t t, int depth) { h = Rotl(h, 7) ^ (t < 0x1000 ? t : CachedHash(t, depth - 1)); }

// Yields the bucket number, 0 to 510. References count through the hashes of their targets, since
// raw indexes differ between modules. At depth 0 the result is 0, which CachedHash treats as not
// computed. Equal hashes are merely candidates; CompareLeaf decides.
uint32_t HashLeaf(const uint8_t *record, int depth)
{
    if (depth <= 0 || !record)
        return 0;
    Leaf leaf(record);
    Hasher x;
    // An aggregate's length enters as if its size took two bytes, so that
    // one of 32 KB or more lands in the bucket of its forward reference.
    uint32_t length = Get16(record);
    // A size stored as 0x8004 and four bytes takes 6 bytes, so 4 are taken off the length here.
    if (IsAggregate(leaf.kind()))
        length -= SkipNumeric(leaf, SizeAt(leaf)) - SizeAt(leaf) - 2;
    x.mix(uint8_t(length), 2);
    x.mix(leaf.u8(2), 2);
    switch (leaf.kind()) {
    case 0x1001:
        x.mix(leaf.u8(8), 2);
        x.ref(leaf.u32(4), depth);
        break;
    case 0x1002:
        x.mix(leaf.u8(8), 2);
        x.ref(leaf.u32(4), depth);
        // The field in bits 5 to 7 equals 3 for pointers that carry a second type index at 12 and
        // a format word at 16; the other ones end their hashed part before that.
        if ((leaf.u32(8) & 0xE0) == 0x60) {
            x.ref(leaf.u32(12), depth);
            switch (leaf.u16(16)) {
            case 11: x.mix(leaf.u8(18), 4); break;
            case 12:
                x.mix(leaf.u8(18), 4);
                x.mix(leaf.u8(22), 4);
                break;
            case 13:
                for (uint32_t at : {18u, 22u, 26u, 30u})
                    x.mix(leaf.u8(at), 4);
                break;
            default: break;
            }
        }
        break;
    case 0x1003:
        x.mix(leaf.u8(12), 2);
        x.ref(leaf.u32(4), depth);
        break;
    case 0x1004:
    case 0x1005:
    case 0x1006:
    case 0x1504:
    case 0x1505:
    case 0x1506: {
        // Just the name is added, not the field list or the property word, because a forward
        // reference and its definition differ there and UpgradeForward must find both in one
        // bucket.
        auto [name, n] = NameOf(leaf);
        x.fold(name, n, NulName(leaf.kind()));
        break;
    }
    case 0x1007: {
        x.mix(leaf.u8(4), 2);
        x.mix(leaf.u8(6), 2);
        uint32_t n = leaf.u8(16);
        leaf.need(17, n);
        x.fold(leaf.p + 17, n, false);
        break;
    }
    case 0x1008:
        if (uint8_t cc = leaf.u8(8))
            x.h = Rotl(x.h, 5) ^ uint32_t(int32_t(int8_t(cc)));
        x.mix(leaf.u8(10), 2);
        x.ref(leaf.u32(4), depth);
        x.ref(leaf.u32(12), depth);
        break;
    case 0x1009:
        x.mix(leaf.u8(24), 4);
        x.ref(leaf.u32(4), depth);
        x.ref(leaf.u32(20), depth);
        break;
    case 0x1201: {
        uint32_t count = leaf.u32(4);
        x.mix(leaf.u8(4), 4);
        leaf.need(8, 0);
        // Bounds the count by the room in the record before the loop uses it: a record of 16 bytes
        // holds at most (16 - 8) / 4 = 2 entries. Dividing avoids the overflow that multiplying
        // the count could cause.
        if (count > (leaf.size - 8) / 4)
            Damage("argument list of %u entries past its record", count);
        for (uint32_t i = count; i-- > 0;)
            x.ref(leaf.u32(8 + 4 * i), depth);
        break;
    }
    case 0x1203: {
        Hasher g;
        MemberShape m;
        // Members enter by the low byte of their kind, so lists differing in names or types share
        // a bucket and are told apart by CompareFields. An unknown member kind just ends the walk
        // here; TypeFields is where it is reported.
        for (uint32_t at = 4; at < leaf.size && ReadMember(leaf, at, &m); at = SkipPad(leaf, m.end))
            g.mix(leaf.u8(at), 2);
        x.h = Rotl(x.h, 7) ^ g.h;
        break;
    }
    case 0x1204: {
        uint32_t count = leaf.u32(4);
        x.mix(leaf.u8(4), 4);
        if (count > (leaf.size - 8) / 4)
            Damage("derivation list of %u entries past its record", count);
        for (uint32_t i = count; i-- > 0;)
            x.h = Rotl(x.h, 7) ^ leaf.u32(8 + 4 * i);
        break;
    }
    case 0x1205:
        if (uint8_t b = leaf.u8(8))
            x.h = Rotl(x.h, 5) ^ b;
        if (uint8_t b = leaf.u8(9))
            x.h = Rotl(x.h, 5) ^ b;
        break;
    default: break;
    }
    return x.h % 511;
}

// ---- comparison ----

bool CompareLeaf(const uint8_t *l, const uint8_t *g);

// Compares a local index t with a global index u, as CompareLeaf finds them at the same place in
// two records. Built-in types match by number; others match by their records, going down through
// their references.
bool MatchLeaf(uint32_t t, uint32_t u)
{
    if (t < 0x1000)
        return t == u;
    if (u < 0x1000)
        return false;
    LocalLeaf(t, "type index 0x%x outside the module's table");
    if (u - 0x1000 >= gTypes.globals.size())
        return false;
    CvGlobalType *global = gTypes.globals[u - 0x1000].get();
    CvGlobalType *mapped = gTypes.mergeMap[t - 0x1000];
    if (mapped == global)
        return true;
    // A local type already being compared further up counts as equal, which ends circles such as a
    // structure whose field list leads back to it. The caller's own type is on this list too, put
    // there by FindTypes.
    for (uint32_t m : gTypes.matching)
        if (m == t)
            return true;
    // Caps the recursion on the host stack. Giving up means unequal, so the cost is a duplicate
    // record, not a failure.
    if (gTypes.matching.size() >= 256)
        return false;
    gTypes.matching.push_back(t);
    bool equal = CompareLeaf(gTypes.local[t - 0x1000], global->leaf);
    // Recording the match spares later comparisons the walk and lets FindTypes skip this type. An
    // in-progress marker is left in place, as its stack frame still has to finish.
    if (equal && mapped != kInProgress)
        gTypes.mergeMap[t - 0x1000] = global;
    gTypes.matching.pop_back();
    return equal;
}

bool SameBytes(const Leaf &l, const Leaf &g, uint32_t at, uint32_t n)
{
    l.need(at, n);
    g.need(at, n);
    return std::memcmp(l.p + at, g.p + at, n) == 0;
}

bool MatchAt(const Leaf &l, const Leaf &g, uint32_t at) { return MatchLeaf(l.u32(at), g.u32(at)); }

// With `required`, a nameless record matches nothing, so that unrelated unnamed aggregates are not
// taken for each other.
bool MatchName(const Leaf &l, const Leaf &g, bool required)
{
    auto [a, n] = NameOf(l);
    auto [b, m] = NameOf(g);
    if (required && n == 0)
        return false;
    return n == m && std::memcmp(a, b, n) == 0;
}

// A name field of the same length and bytes at the same place; the place
// after it.
bool SameCounted(const Leaf &l, const Leaf &g, uint32_t at, uint32_t *end)
{
    *end = SkipCounted(l, at);
    return SameBytes(l, g, at, *end - at);
}

// The caller has already found both lengths and kinds equal. The shape is read from the local list
// alone; comparing kinds, attributes and bytes before the references ensures that the same offsets
// apply to the global one.
bool CompareFields(const Leaf &l, const Leaf &g)
{
    for (uint32_t at = 4; at < l.size;) {
        MemberShape m;
        if (g.u16(at) != l.u16(at) || !ReadMember(l, at, &m))
            return false;
        if (m.attribute && !SameBytes(l, g, at + 2, 2))
            return false;
        if (!SameBytes(l, g, m.bytesFrom, m.end - m.bytesFrom))
            return false;
        for (uint32_t i = 0; i < m.typeCount; i++)
            if (!MatchAt(l, g, m.types[i]))
                return false;
        at = SkipPad(l, m.end);
    }
    return true;
}

bool CompareLeaf(const uint8_t *lp, const uint8_t *gp)
{
    Leaf l(lp), g(gp);
    // A forward reference stands for the aggregate of its name whatever
    // the definition's size, whose numeric leaf may be longer than its own.
    if (IsAggregate(l.kind()) && l.kind() == g.kind() && IsForward(l))
        return MatchName(l, g, true);
    // Length and kind must agree from here on, which also puts the two records' fixed fields at
    // the same offsets.
    if (!SameBytes(l, g, 0, 4))
        return false;
    switch (l.kind()) {
    case 0x1001: return SameBytes(l, g, 8, 2) && MatchAt(l, g, 4);
    case 0x1002: {
        if (!SameBytes(l, g, 8, 4) || !MatchAt(l, g, 4))
            return false;
        if ((l.u32(8) & 0xE0) != 0x60)
            return true;
        if (!MatchAt(l, g, 12) || !SameBytes(l, g, 16, 2))
            return false;
        switch (l.u16(16)) {
        case 11: return SameBytes(l, g, 18, 4);
        case 12: return SameBytes(l, g, 18, 8);
        case 13: return SameBytes(l, g, 18, 16);
        default: return false;
        }
    }
    case 0x1003: return SameBytes(l, g, 12, 2) && MatchAt(l, g, 4) && MatchAt(l, g, 8);
    // The word at 4 counts half-byte entries, rounded up to whole bytes: 5 entries take (5 + 1) /
    // 2 = 3 bytes.
    case 0x000A: return SameBytes(l, g, 4, 2) && SameBytes(l, g, 6, (uint32_t(l.u16(4)) + 1) / 2);
    case 0x1004:
    case 0x1005:
    case 0x1006:
    case 0x1504:
    case 0x1505:
    case 0x1506: {
        if (IsForward(l))
            return MatchName(l, g, true);
        uint32_t sizeAt = SizeAt(l);
        uint32_t sizeEnd = SkipNumeric(l, sizeAt);
        // The byte and name checks stand before the references, since MatchAt may walk a whole
        // tree of types.
        if (!SameBytes(l, g, 4, 4) || !SameBytes(l, g, sizeAt, sizeEnd - sizeAt) || !MatchName(l, g, false) ||
            !MatchAt(l, g, 8))
            return false;
        return IsUnion(l.kind()) || (MatchAt(l, g, 12) && MatchAt(l, g, 16));
    }
    case 0x1007: {
        uint32_t end = 0;
        return SameBytes(l, g, 4, 4) && SameCounted(l, g, 16, &end) && MatchAt(l, g, 8) && MatchAt(l, g, 12);
    }
    case 0x1008: return SameBytes(l, g, 8, 4) && MatchAt(l, g, 4) && MatchAt(l, g, 12);
    case 0x1009:
        return SameBytes(l, g, 16, 4) && SameBytes(l, g, 24, 4) && MatchAt(l, g, 20) && MatchAt(l, g, 4) &&
               MatchAt(l, g, 8) && MatchAt(l, g, 12);
    case 0x1201: {
        uint32_t count = l.u32(4);
        if (!SameBytes(l, g, 4, 4))
            return false;
        if (count > (l.size - 8) / 4)
            Damage("argument list of %u entries past its record", count);
        for (uint32_t i = 0; i < count; i++)
            if (!MatchAt(l, g, 8 + 4 * i))
                return false;
        return true;
    }
    case 0x1203: return CompareFields(l, g);
    case 0x1205: return SameBytes(l, g, 8, 2) && MatchAt(l, g, 4);
    // A kind without a rule is never equal, so when merging it is added anew for each module that
    // reaches it.
    default: return false;
    }
}

// ---- translation ----

// The offsets of the type-index fields of a record, in renumbering order.
std::vector<uint32_t> TypeFields(const Leaf &leaf)
{
    // The order matters beyond this function: both translations visit the fields in it, so it
    // decides which global index each newly reached type gets.
    std::vector<uint32_t> fields;
    auto add = [&](uint32_t at) {
        leaf.need(at, 4);
        fields.push_back(at);
    };
    switch (leaf.kind()) {
    case 0x1001: add(4); break;
    case 0x1002:
        add(4);
        if ((leaf.u32(8) & 0xE0) == 0x60)
            add(12);
        break;
    case 0x1003:
        add(4);
        add(8);
        break;
    case 0x1004:
    case 0x1005:
    case 0x1504:
    case 0x1505:
        add(8);
        add(12);
        add(16);
        break;
    case 0x1006:
    case 0x1506: add(8); break;
    case 0x1007:
        add(8);
        add(12);
        break;
    case 0x1008:
        add(4);
        add(12);
        break;
    case 0x1009:
        add(4);
        add(8);
        add(12);
        add(20);
        break;
    case 0x1201: {
        uint32_t count = leaf.u32(4);
        if (count > (leaf.size - 8) / 4)
            Damage("argument list of %u entries past its record", count);
        for (uint32_t i = 0; i < count; i++)
            add(8 + 4 * i);
        break;
    }
    case 0x1203:
        for (uint32_t at = 4; at < leaf.size;) {
            MemberShape m;
            // An unknown member hides where the next one begins, and the indexes after it would
            // keep their module numbering, so this is an error rather than an early end.
            if (!ReadMember(leaf, at, &m))
                Damage("field list member of unknown kind 0x%04x", leaf.u16(at));
            for (uint32_t i = 0; i < m.typeCount; i++)
                add(m.types[i]);
            at = SkipPad(leaf, m.end);
        }
        break;
    case 0x1205: add(4); break;
    default: break;
    }
    return fields;
}

// The module's bytes stay untouched; the copy is what gets renumbered. It lives in its own
// allocation, so its address holds while the list of copies grows, and until LinkCV5_FreeTypes.
uint8_t *CopyLeaf(const uint8_t *leaf)
{
    uint32_t size = uint32_t(Get16(leaf)) + 2;
    auto copy = std::make_unique<uint8_t[]>(size);
    std::memcpy(copy.get(), leaf, size);
    gTypes.copies.push_back(std::move(copy));
    return gTypes.copies.back().get();
}

// Index and list position advance together, which keeps globals[index - 0x1000] right for
// MatchLeaf. `hash` must be below 511, the number of buckets.
CvGlobalType *AddGlobalType(const uint8_t *leaf, uint32_t hash)
{
    auto g = std::make_unique<CvGlobalType>();
    g->index = gTypes.nextIndex++;
    g->hash = hash;
    g->leaf = leaf;
    CvGlobalType *raw = g.get();
    gTypes.globals.push_back(std::move(g));
    gTypes.buckets[hash].push_back(raw);
    return raw;
}

// A definition that stands for a forward reference already in the table
// takes its place and keeps its index.
CvGlobalType *UpgradeForward(uint8_t *copy, uint32_t hash)
{
    // References written earlier to the forward declaration then reach the full definition with no
    // patching. A null result tells the caller to add a new type.
    Leaf c(copy);
    if (!IsAggregate(c.kind()) || IsForward(c))
        return nullptr;
    auto &bucket = gTypes.buckets[hash];
    for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
        Leaf g((*it)->leaf);
        if (g.kind() == c.kind() && IsForward(g) && MatchName(c, g, false)) {
            (*it)->leaf = copy;
            return *it;
        }
    }
    return nullptr;
}

// Both modes walk the reached types with an explicit stack, so that a long
// chain of references costs heap, not host stack.
void TranslateMerge(uint8_t *field)
{
    // Numbers types after what they refer to. Say a structure's field list holds a pointer back to
    // the structure and the table is empty: the pointer becomes 0x1000, the field list 0x1001 and
    // the structure 0x1002. The pointer's field waits among the structure's fixups until then.
    std::vector<CvPendingType> stack;
    auto visit = [&](uint8_t *place) {
        uint32_t t = Get32(place);
        if (t < 0x1000)
            return;
        const uint8_t *leaf = LocalLeaf(t, "type index 0x%x outside the module's table");
        CvGlobalType *&entry = gTypes.mergeMap[t - 0x1000];
        if (entry == kInProgress) {
            // The index does not exist yet, so the place is noted in the frame of the type it
            // needs and holds 0 meanwhile.
            stack[size_t(gTypes.pendingOf[t - 0x1000])].fixups.push_back(place);
            Put32(place, 0);
            return;
        }
        if (entry) {
            Put32(place, entry->index);
            return;
        }
        CvPendingType p;
        p.local = t;
        p.copy = CopyLeaf(leaf);
        p.fields = TypeFields(Leaf(p.copy));
        p.next = 0;
        p.fixups.push_back(place);
        entry = kInProgress;
        // Taken before the push, so it is the position the new frame will have.
        gTypes.pendingOf[t - 0x1000] = int32_t(stack.size());
        stack.push_back(std::move(p));
    };
    visit(field);
    while (!stack.empty()) {
        CvPendingType &top = stack.back();
        if (top.next < top.fields.size()) {
            // `next` advances and the place is computed before visit, because visit may push and
            // move the frames, leaving `top` dangling; the loop then fetches it again. `place`
            // itself points into the copy, which does not move.
            uint8_t *place = top.copy + top.fields[top.next++];
            visit(place);
            continue;
        }
        uint32_t t = top.local;
        uint16_t &cached = gTypes.hashCache[t - 0x1000];
        if (!cached)
            cached = uint16_t(HashLeaf(gTypes.local[t - 0x1000], 7));
        uint32_t hash = cached;
        // The frame's references are settled or registered as fixups by now. A definition may take
        // over an earlier forward entry; otherwise it gets the next free index.
        CvGlobalType *g = UpgradeForward(top.copy, hash);
        if (!g)
            g = AddGlobalType(top.copy, hash);
        gTypes.mergeMap[t - 0x1000] = g;
        for (uint8_t *place : top.fixups)
            Put32(place, g->index);
        stack.pop_back();
    }
}

// Numbers a type when it is first met, so a circle finds the index already there and needs no
// fixups. In the structure example of TranslateMerge the structure gets 0x1000, the field list
// 0x1001 and the pointer 0x1002.
void TranslatePlain(uint8_t *field)
{
    std::vector<CvPendingType> stack;
    auto visit = [&](uint8_t *place) {
        uint32_t t = Get32(place);
        if (t < 0x1000)
            return;
        const uint8_t *leaf = LocalLeaf(t, "type index 0x%x outside the module's table");
        uint32_t &entry = gTypes.plainMap[t - 0x1000];
        if (entry) {
            Put32(place, entry);
            return;
        }
        entry = gTypes.nextIndex++;
        Put32(place, entry);
        CvPendingType p;
        p.local = t;
        p.copy = CopyLeaf(leaf);
        p.fields = TypeFields(Leaf(p.copy));
        p.next = 0;
        uint32_t size = uint32_t(Get16(leaf)) + 2;
        // Space is reserved in the same step as the index, which keeps the buffer in index order
        // although records are filled in later. An offset is kept because resizing can move the
        // buffer.
        p.plainOffset = uint32_t(gTypes.plainBuffer.size());
        gTypes.plainBuffer.resize(gTypes.plainBuffer.size() + size);
        stack.push_back(std::move(p));
    };
    visit(field);
    while (!stack.empty()) {
        CvPendingType &top = stack.back();
        if (top.next < top.fields.size()) {
            uint8_t *place = top.copy + top.fields[top.next++];
            visit(place);
            continue;
        }
        std::memcpy(gTypes.plainBuffer.data() + top.plainOffset, top.copy, uint32_t(Get16(top.copy)) + 2);
        stack.pop_back();
    }
}

// Runs from the last record to the first: a match also maps the types compared beneath it, and
// those are then skipped. What stays unmatched is copied later, and only if a translated field
// reaches it.
void FindTypes()
{
    for (uint32_t i = uint32_t(gTypes.local.size()); i-- > 0;) {
        if (gTypes.mergeMap[i])
            continue;
        uint32_t hash = HashLeaf(gTypes.local[i], 8);
        // The type itself opens the list, so a reference back to it compares as equal instead of
        // recursing.
        gTypes.matching.assign(1, 0x1000 + i);
        auto &bucket = gTypes.buckets[hash];
        // Newest entries are tried first, and the first match wins.
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
            if (CompareLeaf(gTypes.local[i], (*it)->leaf)) {
                gTypes.mergeMap[i] = *it;
                break;
            }
        gTypes.matching.clear();
    }
}

}  // namespace

// Must run before the first module is loaded: it creates the buckets that hashes modulo 511 index
// into.
void LinkCV5_ResetTypes(bool merge)
{
    LinkCV5_FreeTypes();
    gTypes.merge = merge;
    gTypes.buckets.assign(511, {});
    gTypes.nextIndex = 0x1000;
}

// Stores pointers into `data`, which must therefore stay alive and unmoved until
// LinkCV5_EndModuleTypes or the next load. Returns whether a record of kind 0x0016 was seen;
// loading goes on past it. Null or empty data gives an empty table.
bool LinkCV5_LoadTypes(const uint8_t *data, uint32_t size)
{
    LinkCV5_EndModuleTypes();
    bool typeServer = false;
    if (data && size) {
        if (size < 4)
            Damage("type table of %u bytes without its signature", size);
        uint32_t at = 4;
        while (at < size) {
            if (size - at < 4)
                Damage("type record at 0x%x past its section", at);
            uint32_t length = Get16(data + at);
            // The length does not count its own two bytes and must at least cover the kind. A
            // length of 14 puts the next record 16 bytes on.
            if (length < 2 || length + 2 > size - at)
                Damage("type record at 0x%x past its section", at);
            if (Get16(data + at + 2) == 0x0016)
                typeServer = true;
            gTypes.local.push_back(data + at);
            at += length + 2;
        }
    }
    size_t n = gTypes.local.size();
    // The maps get their full size before use, since CachedHash and the translations hold
    // references to entries while they work on others.
    gTypes.hashCache.assign(n, 0);
    gTypes.mergeMap.assign(n, nullptr);
    gTypes.plainMap.assign(n, 0);
    gTypes.pendingOf.assign(n, -1);
    if (gTypes.merge) {
        for (uint32_t i = 0; i < n; i++)
            if (!gTypes.hashCache[i])
                gTypes.hashCache[i] = uint16_t(HashLeaf(gTypes.local[i], 7));
        FindTypes();
    }
    return typeServer;
}

// Replaces the module's index at `field` by the global one; values below 0x1000 stay. Needs the
// module's table loaded, and must run once per field, as a second call would read the global index
// as a local one.
void LinkCV5_TranslateType(uint8_t *field)
{
    if (gTypes.merge)
        TranslateMerge(field);
    else
        TranslatePlain(field);
}

// Drops the module's view alone; the global table owns copies and does not depend on the module's
// bytes.
void LinkCV5_EndModuleTypes()
{
    gTypes.local.clear();
    gTypes.hashCache.clear();
    gTypes.mergeMap.clear();
    gTypes.plainMap.clear();
    gTypes.pendingOf.clear();
    gTypes.matching.clear();
}

uint32_t LinkCV5_GlobalTypeCount() { return gTypes.nextIndex - 0x1000; }

// Layout: the word 4, the number of types, one offset per type, then the records in index order,
// so that a reader finds type t at entry t - 0x1000.
void LinkCV5_GlobalTypesBody(std::vector<uint8_t> &out)
{
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    put32(4);
    put32(LinkCV5_GlobalTypeCount());
    std::vector<const uint8_t *> records;
    if (gTypes.merge) {
        for (auto &g : gTypes.globals)
            records.push_back(g->leaf);
    } else {
        // Records lie back to back in the buffer, so each length field leads to the next one.
        for (size_t at = 0; at + 2 <= gTypes.plainBuffer.size(); at += Get16(&gTypes.plainBuffer[at]) + 2u)
            records.push_back(&gTypes.plainBuffer[at]);
    }
    // Offsets count from the first record, not from the start of the body: records with lengths 14
    // and 10 get offsets 0 and 16.
    uint32_t offset = 0;
    for (const uint8_t *r : records) {
        put32(offset);
        offset += Get16(r) + 2u;
    }
    for (const uint8_t *r : records)
        out.insert(out.end(), r, r + Get16(r) + 2);
}

// Ends the life of the record copies, so the body has to be written before this.
// LinkCV5_ResetTypes calls it too, which lets a new run start from an empty table.
void LinkCV5_FreeTypes()
{
    LinkCV5_EndModuleTypes();
    gTypes.copies.clear();
    gTypes.globals.clear();
    gTypes.buckets.clear();
    gTypes.plainBuffer.clear();
    gTypes.plainBuffer.shrink_to_fit();
    gTypes.nextIndex = 0x1000;
}
