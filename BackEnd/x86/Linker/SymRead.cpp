/*
 * Decodes two big-endian debug sections into host records and checks that each read lies inside
 * its section. SymRead_Parse walks the chunk records from offset 32 up to the type offset, then
 * the type records from there on, and only after both checks the references to local types, so a
 * reference may come before the record it names. SymRead_Names reads the name list on its own.
 * Both return false at the first problem with a text that says what failed, and what was read
 * until then stays in the output.
 */
#include "BackEnd/x86/Linker/SymRead.h"

#include <cstdio>
#include <unordered_set>

namespace {

// u32 and u16 check nothing themselves: a call of fits, or an equal test of the size, must cover
// their bytes first.
struct Reader {
    const uint8_t *data;
    uint32_t size;
    // The subtraction keeps a huge n from wrapping: with at 100, n 0xFFFFFFF0 and limit 120 the
    // sum would come out as 84 and pass, while n <= 20 is false.
    bool fits(uint32_t at, uint32_t n, uint32_t limit) const { return at <= limit && n <= limit - at; }
    uint32_t u32(uint32_t at) const
    {
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    }
    uint16_t u16(uint32_t at) const { return uint16_t(data[at] << 8 | data[at + 1]); }
};

const char kCorrupt[] = "SYM data appears to be corrupt\n";

// The result is false in every case, so a caller can return it directly; `error` must not be null,
// `detail` may be.
bool fail(std::string *error, std::string *detail, const char *what, uint32_t at)
{
    *error = kCorrupt;
    if (detail) {
        char text[160];
        std::snprintf(text, sizeof text, "%s at offset %u", what, unsigned(at));
        *detail = text;
    }
    return false;
}

// A set top bit marks a local reference, so 0xFFFFFFFF (-1) is one and 5 is not. 0x80000000 is
// left out here and is also refused as a record's number.
bool localRef(uint32_t ref) { return int32_t(ref) < 0 && ref != 0x80000000u; }

}  // namespace

bool SymRead_Parse(const uint8_t *data, uint32_t size, SymReadData *out, std::string *error, std::string *detail)
{
    *out = SymReadData();
    Reader r{data, size};
    if (!data || size < 32)
        return fail(error, detail, "a header shorter than 32 bytes", 0);
    out->typeOffset = r.u32(4);
    out->typeCount = r.u32(8);
    out->anonCount = r.u32(12);
    const uint32_t end = out->typeOffset;
    // An offset equal to the size passes, which leaves room for no type record; an offset of 32
    // means there are no chunks.
    if (end < 32 || end > size)
        return fail(error, detail, "a type offset outside the section", 4);
    uint32_t at = 32;
    while (at < end) {
        // The limit is the type offset and not the section size, so a chunk can't run on into the
        // type records.
        if (!r.fits(at, 2, end))
            return fail(error, detail, "a record past the type offset", at);
        SymReadChunk c;
        c.kind = int16_t(r.u16(at));
        c.offset = at;
        switch (c.kind) {
        case 0:
        case 1: {
            if (!r.fits(at, 14, end))
                return fail(error, detail, "a routine past the type offset", at);
            c.name = r.u32(at + 2);
            c.section = r.u32(at + 6);
            c.declOffset = r.u32(at + 10);
            uint32_t p = at + 14;
            c.pairsOffset = p;
            bool ended = false;
            while (r.fits(p, 8, end)) {
                uint32_t code = r.u32(p), source = r.u32(p + 4);
                p += 8;
                // The end pair carries no line: its second word is the source offset where the
                // routine ends.
                if (code == 0xFFFFFFFFu) {
                    c.endOffset = source;
                    ended = true;
                    break;
                }
                c.pairs.push_back({code, source});
            }
            if (!ended || !r.fits(p, 6, end))
                return fail(error, detail, "a routine's lines reach the type offset", at);
            c.codeSize = r.u32(p);
            uint32_t n = r.u16(p + 4);
            p += 6;
            // The count has 16 bits, so the product is at most 65535 * 14 = 917490 and can't
            // overflow.
            if (!r.fits(p, n * 14, end))
                return fail(error, detail, "a variable count that does not fit", at);
            for (uint32_t k = 0; k < n; ++k, p += 14)
                c.vars.push_back({r.u32(p), r.u32(p + 4), data[p + 8], data[p + 9], r.u32(p + 10)});
            at = p;
            break;
        }
        case 2:
            if (!r.fits(at, 22, end))
                return fail(error, detail, "a global variable past the type offset", at);
            c.name = r.u32(at + 2);
            c.type = r.u32(at + 6);
            c.declOffset = r.u32(at + 10);
            // The section takes 16 bits here, against 32 in a routine.
            c.section = r.u16(at + 14);
            c.isStatic = data[at + 16];
            c.value = r.u32(at + 18);
            at += 22;
            break;
        case 3:
            if (!r.fits(at, 6, end))
                return fail(error, detail, "a source break past the type offset", at);
            c.name = r.u32(at + 2);
            at += 6;
            // A break with name 0 has no date and takes 6 bytes, any other takes 10.
            if (c.name) {
                if (!r.fits(at, 4, end))
                    return fail(error, detail, "a source break past the type offset", at);
                c.date = r.u32(at);
                at += 4;
            }
            break;
        default: {
            *error = "Unknown SYM chunk (" + std::to_string(c.kind) + ")\n";
            if (detail)
                *detail = "at offset " + std::to_string(at);
            return false;
        }
        }
        out->chunks.push_back(std::move(c));
    }
    // Every type record takes at least 12 bytes.
    if (out->typeCount > (size - end) / 12)
        return fail(error, detail, "a type count that does not fit", 8);
    at = end;
    std::unordered_set<int32_t> defined;
    for (uint32_t k = 0; k < out->typeCount; ++k) {
        if (!r.fits(at, 6, size))
            return fail(error, detail, "a type record past the section", at);
        SymReadType t;
        t.kind = int16_t(r.u16(at));
        t.offset = at;
        t.number = int32_t(r.u32(at + 2));
        // Bytes of the record before its members, with the 6 bytes of kind and number counted in.
        uint32_t fixed;
        switch (t.kind) {
        case 0: fixed = 12; break;
        case 1: fixed = 18; break;
        case 2: fixed = 16; break;
        case 3: fixed = 14; break;
        case 4: fixed = 26; break;
        case 5: fixed = 26; break;
        case 6: fixed = 18; break;
        case 7: fixed = 14; break;
        case 8: fixed = 14; break;
        default:
            // An unknown kind has no known length, so nothing after it can be found. The list ends
            // here without an error, and the references are checked against the records read so
            // far.
            out->illegalType = true;
            k = out->typeCount;
            continue;
        }
        if (!r.fits(at, fixed, size))
            return fail(error, detail, "a type record past the section", at);
        uint32_t p = at + 6;
        switch (t.kind) {
        case 0:
            t.f[0] = r.u16(p);
            t.f[1] = r.u32(p + 2);
            break;
        case 1:
            for (int i = 0; i < 3; ++i)
                t.f[i] = r.u32(p + 4 * uint32_t(i));
            break;
        case 2: {
            t.f[0] = r.u32(p);
            t.f[1] = r.u32(p + 4);
            uint32_t n = r.u16(p + 8);
            if (!r.fits(at + 16, n * 12, size))
                return fail(error, detail, "a member count that does not fit", at);
            for (uint32_t m = 0, q = at + 16; m < n; ++m, q += 12)
                t.members.push_back({r.u32(q), r.u32(q + 4), r.u32(q + 8)});
            // A structure with 3 members takes 16 + 36 = 52 bytes, and the next record is looked
            // for right after them.
            fixed += n * 12;
            break;
        }
        case 3: {
            t.f[0] = r.u32(p);
            t.f[1] = r.u16(p + 4);
            uint32_t n = r.u16(p + 6);
            if (!r.fits(at + 14, n * 8, size))
                return fail(error, detail, "a member count that does not fit", at);
            // An enumerator has a name and a value but no type, so its type stays 0.
            for (uint32_t m = 0, q = at + 14; m < n; ++m, q += 8)
                t.members.push_back({r.u32(q), 0, r.u32(q + 4)});
            fixed += n * 8;
            break;
        }
        case 4:
            for (int i = 0; i < 5; ++i)
                t.f[i] = r.u32(p + 4 * uint32_t(i));
            break;
        case 5:
            for (int i = 0; i < 5; ++i)
                t.f[i] = r.u32(p + 4 * uint32_t(i));
            break;
        case 6:
            for (int i = 0; i < 3; ++i)
                t.f[i] = r.u32(p + 4 * uint32_t(i));
            break;
        case 7: {
            t.f[0] = r.u32(p);
            uint32_t n = r.u32(p + 4);
            // This count has 32 bits and times 4 it could wrap, 0x40000000 to 0, so the room is
            // divided instead. The check of the fixed part has made sure that size - at - 14 is
            // not negative.
            if (n > (size - at - 14) / 4)
                return fail(error, detail, "a constant count that does not fit", at);
            // The record holds names alone; a constant's value is its position in the list.
            for (uint32_t m = 0, q = at + 14; m < n; ++m, q += 4)
                t.members.push_back({r.u32(q), 0, m});
            fixed += n * 4;
            break;
        }
        case 8:
            t.f[0] = r.u32(p);
            t.f[1] = r.u32(p + 4);
            break;
        default: break;
        }
        t.size = fixed;
        at += fixed;
        if (t.number >= 0 || t.number == INT32_MIN)
            return fail(error, detail, "a type record with a number that is not negative", t.offset);
        // A number that comes twice is no error: both records are kept and the set holds it once.
        defined.insert(t.number);
        out->types.push_back(std::move(t));
    }
    // References to the object's own types must name records it has.
    auto known = [&](uint32_t ref) { return !localRef(ref) || defined.count(int32_t(ref)); };
    for (const SymReadChunk &c : out->chunks) {
        if (c.kind == 2 && !known(c.type))
            return fail(error, detail, "a reference to a local type that does not exist", c.offset);
        for (const SymReadVar &v : c.vars)
            if (!known(v.type))
                return fail(error, detail, "a reference to a local type that does not exist", c.offset);
    }
    for (const SymReadType &t : out->types) {
        bool ok = true;
        // The target sits in a different field for each kind; a packed array has two, its index
        // and its element. Kinds not listed pass without a check.
        switch (t.kind) {
        case 0: ok = known(t.f[1]); break;
        case 1: ok = known(t.f[2]); break;
        case 2:
            // A bit-field's type word is packed data and must not be looked up as a reference.
            for (const SymReadMember &m : t.members)
                ok = ok && (SymRead_IsBitfield(m) || known(m.type));
            break;
        case 4: ok = known(t.f[2]) && known(t.f[3]); break;
        case 5:
        case 6: ok = known(t.f[1]); break;
        default: break;
        }
        if (!ok)
            return fail(error, detail, "a reference to a local type that does not exist", t.offset);
    }
    return true;
}

// Unlike in SymRead_Parse, `detail` is written without a test and must not be null.
bool SymRead_Names(const uint8_t *data, uint32_t size, std::vector<std::string> *names, std::string *detail)
{
    names->clear();
    // Entry 0 is filled first so that a name's number is its index in the vector.
    names->emplace_back();
    Reader r{data, size};
    if (!data || size < 4) {
        *detail = "a name section shorter than its count";
        return false;
    }
    // The count includes entry 0, so 1 means no names. A section of 10 bytes allows at most (10 -
    // 4) / 3 + 1 = 3. Zero is refused before 1 is subtracted, which would wrap.
    uint32_t count = r.u32(0);
    // Each name takes at least its hash and its NUL.
    if (count == 0 || count - 1 > (size - 4) / 3) {
        *detail = "a name count that does not fit";
        return false;
    }
    uint32_t at = 4;
    for (uint32_t n = 1; n < count; ++n) {
        if (!r.fits(at, 3, size)) {
            *detail = "a name past the section";
            return false;
        }
        uint32_t start = at + 2, stop = start;
        // The scan tests the size before the byte, since the last name may lack its NUL.
        while (stop < size && data[stop])
            ++stop;
        if (stop >= size) {
            *detail = "a name without NUL";
            return false;
        }
        names->emplace_back(reinterpret_cast<const char *>(data + start), stop - start);
        // Names follow each other without padding: at 4 with the name "ab", start is 6, stop is 8
        // and the next entry begins at 9.
        at = stop + 1;
    }
    return true;
}
