// The .SYM debug file a link ends with: the compiler's symbolic records of
// every module (".SYM$DBG" and ".SYM$NAM", kept by the loader) merged into
// the paged, big-endian SYM layout. The file is built in memory and written
// in one piece, so the file-backed and the fast-link form are the same bytes
// and a failed link leaves no partial file.
#include "BackEnd/x86/Linker/LinkOutputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "BackEnd/x86/Linker/LinkAll.h"
#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkSYM.h"
#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "BackEnd/x86/Linker/SymRead.h"
#include "FrontEnd/Common/Messages.h"
#include "Src/Library/PluginOS.h"

namespace {

constexpr uint32_t kPage = 16384;
// Numbers 100 to 108 belong to the nine predefined records writeTypes emits first, so the first
// type merged from a module becomes 109. Adding a predefined record means raising this too.
constexpr uint32_t kFirstType = 109;
// A type's code, behind the longest record header (10 bytes) and its
// padding byte, fits one page.
constexpr uint32_t kCodeBuffer = 16384 - 11;
constexpr uint32_t kMacEpoch = 2082844800u;  // seconds from 1904 to 1970

using Bytes = std::vector<uint8_t>;

void be16(Bytes &b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void be32(Bytes &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
// Patches bytes that already exist, unlike be16 and be32, which append. The buffer must already
// reach at + 1; the page header fields are filled this way once a table's size is known.
void set16(Bytes &b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void set32(Bytes &b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
}

// A module's records, read and checked.
struct ModuleSym {
    ObjectModule *module;
    SymReadData data;
    // Indexed by the module's own name id. Slot 0 is not used, since id 0 stands for no name.
    std::vector<std::string> names;
    std::vector<uint32_t> nameMap;        // local name id -> global name number
    uint32_t sourceName = 0;              // global name number of its source file
    // Keys are positive although the records and references hold negative numbers: local type -3
    // is stored under 3.
    std::map<int32_t, uint32_t> typeMap;  // local type n (from 1) -> global number
    uint32_t moduleIndex = 0;
};

// The meaning of f depends on kind: refsOf tells which slots are type references, nameOf which one
// is the name, and typeCode how the rest is written. A change to one of these three usually has to
// be matched in the other two.
struct GlobalType {
    int16_t kind;
    uint32_t number;
    uint32_t name;  // global name number, 0 none
    uint32_t f[5] = {0, 0, 0, 0, 0};
    std::vector<SymReadMember> members;
    bool hasLocal = false;  // references not yet mapped
    ModuleSym *owner = nullptr;
};

struct SourceFileRecord {
    uint32_t name;  // global name number; 0 for none
    uint32_t date;
    uint32_t startEntry = 0;
};

// The chunk, module and file pointers refer to data owned by L, so a Procedure must not outlive a
// reset. entry and fileRef start at 0 and are filled in by build as it lays out the tables.
struct Procedure {
    const SymReadChunk *chunk;
    ModuleSym *module;
    uint32_t address;
    SourceFileRecord *file;
    uint32_t entry = 0;  // module-table index
    uint32_t fileRef = 0;
};

// The whole state of one link. Modules, types and file records are held through unique_ptr because
// raw pointers to them are kept elsewhere while these vectors still grow. The name list starts
// with one empty string, which takes up number 0 so that 0 can mean no name.
struct State {
    Bytes file;
    // Names: global number -> text; buckets in creation order.
    std::vector<std::string> names{std::string()};
    std::unordered_map<std::string, uint32_t> numberOf;
    std::vector<std::vector<uint32_t>> buckets = std::vector<std::vector<uint32_t>>(1024);
    std::vector<uint32_t> value;  // global number -> offset / 2 in the name table
    std::vector<std::unique_ptr<ModuleSym>> modules;
    std::vector<std::unique_ptr<GlobalType>> types;
    std::vector<std::unique_ptr<SourceFileRecord>> files;
    std::vector<uint32_t> anon;  // the "?anon" names in the order types take them
    uint32_t anonNext = 0, anonCount = 0;
    uint32_t nextType = kFirstType;
} L;

// Rotates an 8-bit hash right by three bits, adds the next character, and then uses the length
// modulo 4 to choose one of four groups of 256 buckets. For "ab": 'a' gives 97, rotated 44, plus
// 98 is 142; the length 2 adds 512, so the bucket is 654. At most 255 characters count, matching
// the length the name table can store.
uint32_t bucketOf(const std::string &text)
{
    uint8_t h = 0;
    size_t n = std::min<size_t>(text.size(), 255);
    for (size_t k = 0; k < n; ++k)
        h = uint8_t(uint8_t(h >> 3 | h << 5) + uint8_t(text[k]));
    return h + 256u * uint32_t(n % 4);
}

// Gives equal texts one number and appends a new text to its bucket. Numbers can still be handed
// out after the name table is written, but such a name has no place in it and nameValue returns 0
// for it.
uint32_t numberName(const std::string &text)
{
    auto it = L.numberOf.find(text);
    if (it != L.numberOf.end())
        return it->second;
    uint32_t n = uint32_t(L.names.size());
    L.names.push_back(text);
    L.numberOf.emplace(text, n);
    L.buckets[bucketOf(text)].push_back(n);
    return n;
}

// Usable once build has filled L.value. Number 0 and numbers given out after that point both yield
// 0, the value for no name.
uint32_t nameValue(uint32_t global) { return global && global < L.value.size() ? L.value[global] : 0; }

// A fixed-entry table filled page by page; entry 0 left empty unless asked.
struct Table {
    // Byte offset in the header page of this table's eight-byte descriptor: first page, page
    // count, object count.
    size_t descriptor;
    uint32_t entrySize;
    uint32_t firstPage;
    Bytes page;
    uint32_t pages = 0, count = 0;
    uint32_t next = 0;  // index of the next entry

    // The first page is taken from the current end of the file, so the preceding table must be
    // finished before this one is constructed, and nothing else may append to L.file until finish.
    // Two tables open at once would mix their pages.
    Table(size_t d, uint32_t size, bool reserveZero) : descriptor(d), entrySize(size)
    {
        firstPage = uint32_t(L.file.size() / kPage);
        if (reserveZero) {
            page.assign(size, 0);
            next = 1;
        }
    }
    uint32_t add(const Bytes &entry)
    {
        // An entry is not split over two pages. With 22-byte entries, 744 fit and the last 16
        // bytes of the page stay zero, while the entry index runs on without a gap.
        if (page.size() + entrySize > kPage)
            flush();
        Bytes e = entry;
        // Short entries are padded with zeros, which lets callers pass just the leading fields,
        // such as a lone 0xFFFFFFFF end mark. A longer entry would be cut off silently.
        e.resize(entrySize, 0);
        page.insert(page.end(), e.begin(), e.end());
        // The reserved entry 0 is not included in count, though it does move next, so after a
        // reserved start next is count + 1.
        ++count;
        return next++;
    }
    void flush()
    {
        page.resize(kPage, 0);
        L.file.insert(L.file.end(), page.begin(), page.end());
        page.clear();
        ++pages;
    }
    void finish(uint32_t objects)
    {
        // A table without entries still takes up one zeroed page, so its descriptor names a real
        // page.
        if (!page.empty() || pages == 0)
            flush();
        set16(L.file, descriptor, firstPage);
        set16(L.file, descriptor + 2, pages);
        set32(L.file, descriptor + 4, objects);
    }
};

Bytes words(std::initializer_list<uint32_t> list)
{
    Bytes b;
    for (uint32_t v : list)
        be32(b, v);
    return b;
}

// ----------------------------------------------------------------- types

// E(v): the type codes' number form.
void putE(Bytes &b, int64_t v)
{
    // The first byte tells the forms apart: 0x00 to 0x7F and 0xC1 to 0xFF are the value itself,
    // 0x80 to 0xBF start the two-byte form, and 0xC0 announces four more bytes. This is why the
    // negative range stops at -63, as -64 would be 0xC0. For example -1 is FF, 300 is 81 2C, and
    // 20000 is C0 00 00 4E 20.
    if (v >= -63 && v <= 127) {
        b.push_back(uint8_t(v));
    } else if (v >= 128 && v <= 16383) {
        b.push_back(uint8_t((v >> 8) | 0x80));
        b.push_back(uint8_t(v));
    } else {
        b.push_back(0xC0);
        be32(b, uint32_t(v));
    }
}

// Type numbers below 100 are a single byte; the rest follow a 0x81 mark in E form. Type 109
// becomes 81 6D and type 300 becomes 81 81 2C, and the longest result is six bytes.
void putT(Bytes &b, uint32_t t)
{
    if (t < 100) {
        b.push_back(uint8_t(t));
    } else {
        b.push_back(0x81);
        putE(b, t);
    }
}

// Local references are negative. 0x80000000 is left out because it has no positive counterpart in
// 32 bits, so negating it in mapType would overflow.
bool isLocal(uint32_t ref) { return int32_t(ref) < 0 && ref != 0x80000000u; }

// A type reference of a module in global terms; false while its local type
// is not mapped yet.
bool mapType(ModuleSym &m, uint32_t *ref)
{
    // A reference that is already global passes through unchanged, so running this twice over the
    // same record does no harm. On failure the local value is left in place for a later try.
    if (!isLocal(*ref))
        return true;
    auto it = m.typeMap.find(-int32_t(*ref));
    if (it == m.typeMap.end() || !it->second)
        return false;
    *ref = it->second;
    return true;
}

uint32_t mapName(ModuleSym &m, uint32_t id) { return id >= 1 && id < m.nameMap.size() ? m.nameMap[id] : 0; }

// Hands out the prepared names in order. build numbers them before the name table is written; one
// that has to be made here comes too late to have an entry there.
uint32_t anonName()
{
    if (L.anonNext >= L.anon.size())
        L.anon.push_back(numberName("?anon" + std::to_string(L.anon.size())));
    return L.anon[L.anonNext++];
}

// The reference fields of a record, by kind.
std::vector<uint32_t *> refsOf(GlobalType &t)
{
    std::vector<uint32_t *> refs;
    switch (t.kind) {
    case 0: refs.push_back(&t.f[1]); break;
    case 1: refs.push_back(&t.f[2]); break;
    case 2:
        // A bit-field member packs three small numbers into its type field, which typeCode takes
        // apart again. Treating that as a reference would corrupt it, so it is skipped.
        for (SymReadMember &m : t.members)
            if (!SymRead_IsBitfield(m))
                refs.push_back(&m.type);
        break;
    case 4:
        refs.push_back(&t.f[2]);
        refs.push_back(&t.f[3]);
        break;
    case 5:
    case 6: refs.push_back(&t.f[1]); break;
    default: break;
    }
    return refs;
}

// The name field of a record, by kind.
uint32_t *nameOf(GlobalType &t)
{
    switch (t.kind) {
    case 2:
    case 3:
    case 5:
    case 6:
    case 7: return &t.f[0];
    case 4: return &t.f[4];
    case 8: return &t.f[1];
    default: return nullptr;
    }
}

bool sameType(const GlobalType &a, const GlobalType &b)
{
    if (a.kind != b.kind || a.hasLocal || b.hasLocal)
        return false;
    switch (a.kind) {
    // Kinds 0 and 1 carry no name and are compared by content. Their references must already be
    // global numbers, which is why a record with unmapped local references is refused above.
    case 0: return a.f[0] == b.f[0] && a.f[1] == b.f[1];
    case 1: return a.f[0] == b.f[0] && a.f[2] == b.f[2];
    default: return a.name != 0 && a.name == b.name && !a.owner == !b.owner;
    }
}

// Adds one module's types to the global list in record order. A record completes an earlier one of
// the same number, joins an equal type already in the list, or takes the next global number.
// References to types that come later cannot be mapped at once, so records with such references
// are gathered in fresh and settled in a second pass at the end.
void mergeModuleTypes(ModuleSym &m)
{
    std::vector<GlobalType *> fresh;
    for (const SymReadType &r : m.data.types) {
        int32_t local = -r.number;
        auto t = std::make_unique<GlobalType>();
        t->kind = r.kind;
        std::copy(std::begin(r.f), std::end(r.f), t->f);
        t->members = r.members;
        if (uint32_t *name = nameOf(*t)) {
            int32_t id = int32_t(*name);
            t->name = id > 0 ? mapName(m, uint32_t(id)) : 0;
            *name = t->name;
        }
        for (SymReadMember &mm : t->members)
            mm.name = mapName(m, mm.name);
        // Mapped references are rewritten to global numbers right here, so two modules that use
        // different local numbers for the same target become comparable below.
        for (uint32_t *ref : refsOf(*t))
            if (!mapType(m, ref))
                t->hasLocal = true;
        // A repeated number is the complete form of the module's earlier
        // record: it fills the global record of that number.
        auto known = m.typeMap.find(local);
        // The local number stays bound to the same global one, so references made before the
        // complete form arrived remain correct. Only an empty record is filled; a second complete
        // form is dropped.
        if (known != m.typeMap.end() && known->second) {
            for (auto &g : L.types)
                if (g->number == known->second && g->kind == t->kind && g->members.empty() && !t->members.empty()) {
                    g->f[1] = t->f[1];
                    g->members = t->members;
                    g->hasLocal = t->hasLocal;
                    g->owner = &m;
                    // The record may have been created by an earlier module and so not be in
                    // fresh. It has to be added, or forward references in the copied members would
                    // keep their local values.
                    if (std::find(fresh.begin(), fresh.end(), g.get()) == fresh.end())
                        fresh.push_back(g.get());
                }
            continue;
        }
        GlobalType *match = nullptr;
        // Kinds 0 and 1 match by content, the others by kind and name. An unnamed record of
        // another kind does not match, and neither does one with references still open, so those
        // get numbers of their own.
        if (t->name || t->kind <= 1)
            for (auto &g : L.types)
                if (g->kind == t->kind && !t->hasLocal && !g->hasLocal &&
                    (t->kind <= 1 ? sameType(*g, *t) : g->name == t->name)) {
                    match = g.get();
                    break;
                }
        if (match) {
            // The earlier module may have known just the name. The first record that has members
            // supplies them, so the order of the modules does not decide whether the type is
            // complete.
            if ((t->kind == 2 || t->kind == 3) && match->members.empty() && !t->members.empty()) {
                match->f[1] = t->f[1];
                if (t->kind == 3)
                    match->f[1] = t->f[1];
                match->members = t->members;
            }
            m.typeMap[local] = match->number;
            continue;
        }
        t->number = L.nextType++;
        // Runs after the search for a match, so an anonymous name is used up only by a type that
        // really gets a new number.
        if (!t->name && nameOf(*t)) {
            t->name = anonName();
            *nameOf(*t) = t->name;
        }
        t->owner = &m;
        // Entered at once, so later records of the module can map their references to this type
        // directly.
        m.typeMap[local] = t->number;
        fresh.push_back(t.get());
        L.types.push_back(std::move(t));
    }
    // References to types the module defined later.
    for (GlobalType *t : fresh) {
        // By now the typeMap holds the module's numbers, so what still fails to map refers to a
        // type the module does not define and becomes 0. Clearing hasLocal lets later modules
        // match these records.
        t->hasLocal = false;
        for (uint32_t *ref : refsOf(*t))
            if (!mapType(m, ref)) {
                *ref = 0;
            }
    }
}

// The code of one type record; the code buffer is never passed.
void typeCode(const GlobalType &t, Bytes &code, uint32_t *size)
{
    switch (t.kind) {
    case 0:
        *size = 4;
        // One 0x82 per level, then the target: two levels over type 7 give 82 82 07. The limit
        // leaves six bytes free, the longest form putT can produce.
        for (uint32_t k = 0; k < std::min<uint32_t>(t.f[0], std::min<uint32_t>(16373, kCodeBuffer - 6)); ++k)
            code.push_back(0x82);
        putT(code, t.f[1]);
        break;
    case 1: {
        *size = t.f[0];
        code.insert(code.end(), {0x86, 0x89, 0x03, 0x83, 0x03, 0x00, 0x83, 0x03});
        // The upper bound of an index that starts at 0: 40 bytes of 4-byte elements give 9. An
        // element size of 0 gives 0 instead of a division by zero.
        putE(code, t.f[1] ? int64_t(t.f[0] / t.f[1]) - 1 : 0);
        putT(code, t.f[2]);
        break;
    }
    case 2: {
        *size = t.f[1];
        code.push_back(0x87);
        // The count is written first with the full number of members to learn how much room it
        // takes, then replaced once the number kept is known. The final count is no larger, so its
        // form is no longer and the code cannot grow past the limit.
        size_t countAt = code.size();
        putE(code, int64_t(t.members.size()));
        size_t countSize = code.size() - countAt;
        uint32_t kept = 0;
        for (const SymReadMember &m : t.members) {
            Bytes one;
            if (SymRead_IsBitfield(m)) {
                // The complement keeps a bit-field apart from a plain member even at offset 0: 0
                // becomes -1 and 4 becomes -5.
                putE(one, int64_t(~int32_t(m.value)));
                one.push_back(0xCB);
                putE(one, nameValue(m.name));
                one.push_back(uint8_t(m.type >> 16));
                putE(one, (m.type >> 8) & 0xFF);
                putE(one, m.type & 0xFF);
            } else {
                putE(one, int32_t(m.value));
                one.push_back(0x8B);
                putE(one, nameValue(m.name));
                putT(one, m.type);
            }
            // The first member that does not fit ends the list, even if a shorter one follows, so
            // what is written is an unbroken run from the start.
            if (code.size() + one.size() > 16362)
                break;
            code.insert(code.end(), one.begin(), one.end());
            ++kept;
        }
        // The count names the members written.
        Bytes count;
        putE(count, kept);
        code.erase(code.begin() + long(countAt), code.begin() + long(countAt + countSize));
        code.insert(code.begin() + long(countAt), count.begin(), count.end());
        break;
    }
    case 3: {
        uint32_t base = t.f[1];
        *size = base == 6 || base == 7 ? 1 : base == 10 || base == 11 ? 2 : 4;
        code.push_back(0x85);
        code.push_back(uint8_t(base));
        size_t header = code.size();
        Bytes body;
        uint32_t kept = 0;
        for (const SymReadMember &m : t.members) {
            Bytes one;
            one.push_back(0x8B);
            putE(one, nameValue(m.name));
            one.push_back(0x83);
            one.push_back(uint8_t(base));
            putE(one, int32_t(m.value));
            // The 15 bytes are the room for the three E numbers put between header and body, five
            // bytes each at most. The body is built separately because those numbers depend on how
            // many members were kept.
            if (header + 15 + body.size() + one.size() > kCodeBuffer)
                break;
            body.insert(body.end(), one.begin(), one.end());
            ++kept;
        }
        if (kept) {
            // The bounds are the values of the first and last members kept, in record order, not a
            // computed minimum and maximum.
            putE(code, int32_t(t.members.front().value));
            putE(code, int32_t(t.members[kept - 1].value));
            putE(code, kept);
        } else {
            code.insert(code.end(), {0, 0, 0});
        }
        code.insert(code.end(), body.begin(), body.end());
        break;
    }
    case 4:
        *size = t.f[1];
        code.push_back(t.f[0] ? 0xC6 : 0x86);
        putT(code, t.f[2]);
        putT(code, t.f[3]);
        break;
    case 5:
        *size = t.f[2];
        code.push_back(0x89);
        putT(code, t.f[1]);
        code.insert(code.end(), {0x83, 0x0B});
        putE(code, int32_t(t.f[3]));
        code.insert(code.end(), {0x83, 0x0B});
        putE(code, int32_t(t.f[4]));
        break;
    case 6:
        *size = t.f[2];
        code.push_back(0x8A);
        putT(code, t.f[1]);
        break;
    case 7: {
        *size = 1;
        Bytes body;
        uint32_t kept = 0;
        // Members are numbered by position from 0, and their stored value is not used. The 3 + 10
        // bytes reserved below are the fixed prefix and two E numbers of up to five bytes.
        for (const SymReadMember &m : t.members) {
            Bytes one{0x8B};
            putE(one, nameValue(m.name));
            one.insert(one.end(), {0x83, 0x07});
            putE(one, kept);
            if (3 + 10 + body.size() + one.size() > kCodeBuffer)
                break;
            body.insert(body.end(), one.begin(), one.end());
            ++kept;
        }
        code.insert(code.end(), {0x85, 0x07, 0x00});
        // Without members the upper bound becomes -1, below the lower bound 0, which describes an
        // empty range.
        putE(code, int64_t(kept) - 1);
        putE(code, kept);
        code.insert(code.end(), body.begin(), body.end());
        break;
    }
    case 8:
        *size = t.f[0];
        code.insert(code.end(), {0x86, 0x89, 0x03, 0x83, 0x03, 0x00, 0x83, 0x03});
        putE(code, t.f[0]);
        code.push_back(0x08);
        break;
    default: break;
    }
}

// The kinds whose records carry a name in the type table. Kind 8 has a name field as well, but its
// record is written with name 0.
bool named(int16_t kind) { return kind >= 2 && kind <= 7; }

// The type-information table and the type index.
void writeTypes(size_t infoDescriptor, size_t indexDescriptor)
{
    uint32_t firstPage = uint32_t(L.file.size() / kPage);
    Bytes page;
    uint32_t pages = 0, records = 0;
    std::vector<uint32_t> offsets;  // by number - 100
    auto record = [&](uint32_t number, uint32_t name, uint32_t size, const Bytes &code) {
        Bytes r;
        be32(r, name);
        // The header is 8 bytes, or 10 when the size needs 32 bits. The top bit of the code length
        // marks the long form; it is free because a code is at most 16373 bytes.
        if (size < 0x8000) {
            be16(r, uint32_t(code.size()));
            be16(r, size);
        } else {
            be16(r, uint32_t(code.size()) | 0x8000);
            be32(r, size);
        }
        r.insert(r.end(), code.begin(), code.end());
        // Records start on even offsets. In the worst case 10 + 16373 + 1 bytes fill a page
        // exactly, so a record fits an empty page.
        if (r.size() & 1)
            r.push_back(0);
        if (page.size() + r.size() > kPage) {
            page.resize(kPage, 0);
            L.file.insert(L.file.end(), page.begin(), page.end());
            page.clear();
            ++pages;
        }
        // Records are written by kind, not by number, so the list grows to the highest number seen
        // and the gaps are filled as their records come. The offset counts from the start of the
        // file and must be taken after the page change above.
        if (offsets.size() < number - 99)
            offsets.resize(number - 99, 0);
        offsets[number - 100] = (firstPage + pages) * kPage + uint32_t(page.size());
        page.insert(page.end(), r.begin(), r.end());
        ++records;
    };
    // The order fixes the numbers, since the first entry is type 100. Only number 106, the
    // seventh, gets a name, which build must have numbered before the name table was written.
    const std::vector<Bytes> predefined = {{0x82, 0x00},       {0x82, 0x82, 0x00}, {0x82, 0x07},
                                           {0x82, 0x82, 0x07}, {0x82, 0x06},       {0x82, 0x82, 0x06},
                                           {0x82, 0x00},       {0x82, 0x10},       {0x82, 0x01}};
    for (uint32_t k = 0; k < predefined.size(); ++k)
        record(100 + k, k == 6 ? nameValue(numberName("__FuncProc")) : 0, 4, predefined[k]);
    static const int16_t kOrder[] = {0, 1, 2, 4, 7, 8, 5, 6, 3};
    for (int16_t kind : kOrder)
        for (auto &t : L.types) {
            if (t->kind != kind)
                continue;
            Bytes code;
            uint32_t size = 0;
            typeCode(*t, code, &size);
            record(t->number, named(kind) ? nameValue(t->name) : 0, size, code);
        }
    page.resize(kPage, 0);
    L.file.insert(L.file.end(), page.begin(), page.end());
    ++pages;
    set16(L.file, infoDescriptor, firstPage);
    set16(L.file, infoDescriptor + 2, pages);
    set32(L.file, infoDescriptor + 4, records);
    Table index(indexDescriptor, 4, false);
    for (uint32_t offset : offsets)
        index.add(words({offset}));
    // The object count is the highest type number rather than the number of index entries: with
    // just the nine predefined types it is 9 + 99 = 108.
    index.finish(uint32_t(offsets.size()) + 99);
}

// ----------------------------------------------------------- the writer

bool build()
{
    L.file.assign(kPage, 0);
    static const char kVersion[] = "Version 3.3.3R0";
    // The string is stored with a length byte in front and without its terminating zero.
    L.file[0] = uint8_t(sizeof kVersion - 1);
    std::memcpy(&L.file[1], kVersion, sizeof kVersion - 1);
    set16(L.file, 32, kPage);
    set16(L.file, 34, 1);
    set16(L.file, 36, 1);
    L.file.resize(2 * kPage, 0);  // the hash page follows the names

    // Read and check every module's records.
    for (ObjectModule *m = gLinkModules; m; m = m->next) {
        // A module lacking either section is left out altogether and gets no entry in any table.
        if (!m->symDbg || !m->symNam)
            continue;
        auto ms = std::make_unique<ModuleSym>();
        ms->module = m;
        std::string error, detail;
        if (!SymRead_Parse(m->symDbg, m->symDbgSize, &ms->data, &error, &detail) ||
            !SymRead_Names(m->symNam, m->symNamSize, &ms->names, &detail)) {
            linkError = 1;
            std::string why = "damaged .SYM debug records (" + (detail.empty() ? error : detail) + ")";
            Linker_Report(2, kLinkMsgInvalidObjectReason, m->name ? m->name : "", why.c_str());
            return false;
        }
        L.modules.push_back(std::move(ms));
    }
    // Names: each module's source file, then its own names in id order.
    for (auto &ms : L.modules) {
        Linker_CheckUserBreak();
        ms->sourceName = numberName(ms->module->sourceName ? ms->module->sourceName : "");
        ms->nameMap.assign(ms->names.size(), 0);
        for (size_t n = 1; n < ms->names.size(); ++n)
            ms->nameMap[n] = numberName(ms->names[n]);
        L.anonCount += ms->data.anonCount;
    }
    uint32_t anonRoot = numberName("%?Anon");
    numberName("__FuncProc");
    for (uint32_t k = 0; k < std::max<uint32_t>(L.anonCount, 1); ++k)
        L.anon.push_back(numberName("?anon" + std::to_string(k)));
    // The name table.
    {
        uint32_t firstPage = uint32_t(L.file.size() / kPage);
        // Two bytes are left at the start so that no name sits at offset 0: the first one is at 2
        // and has the value 1, leaving 0 for no name.
        Bytes page(2, 0);
        uint32_t pages = 0;
        L.value.assign(L.names.size(), 0);
        Bytes hash(4096, 0);
        for (uint32_t b = 0; b < 1024; ++b) {
            if (L.buckets[b].empty())
                continue;
            for (size_t k = 0; k < L.buckets[b].size(); ++k) {
                uint32_t n = L.buckets[b][k];
                const std::string &text = L.names[n];
                size_t len = std::min<size_t>(text.size(), 255);
                Bytes entry{uint8_t(len)};
                entry.insert(entry.end(), text.begin(), text.begin() + long(len));
                // Padding to an even length is what allows offsets to be stored halved.
                if (entry.size() & 1)
                    entry.push_back(0);
                // Keeps at least two bytes of the page free, so the end mark of a bucket fits
                // behind its last name.
                if (page.size() + entry.size() >= kPage - 2) {
                    page.resize(kPage, 0);
                    L.file.insert(L.file.end(), page.begin(), page.end());
                    page.clear();
                    ++pages;
                }
                // Relative to the start of the name table, not to the file as type offsets are.
                uint32_t offset = pages * kPage + uint32_t(page.size());
                L.value[n] = offset / 2;
                // Only the first name of a bucket is entered in the hash page; the others follow
                // it in the table up to the 1, 0 end mark.
                if (k == 0)
                    set32(hash, size_t(4 * b), offset / 2);
                page.insert(page.end(), entry.begin(), entry.end());
            }
            page.push_back(1);
            page.push_back(0);
        }
        page.resize(kPage, 0);
        L.file.insert(L.file.end(), page.begin(), page.end());
        ++pages;
        set16(L.file, 114, firstPage);
        set16(L.file, 116, pages);
        set32(L.file, 118, pages * kPage);
        std::copy(hash.begin(), hash.end(), L.file.begin() + kPage);
    }
    // Types.
    for (auto &ms : L.modules) {
        Linker_CheckUserBreak();
        mergeModuleTypes(*ms);
    }
    // Source files and procedures.
    auto fileRecord = [&](uint32_t name, uint32_t date) {
        for (auto &f : L.files)
            if (f->name == name)
                return f.get();
        L.files.push_back(std::make_unique<SourceFileRecord>(SourceFileRecord{name, date}));
        return L.files.back().get();
    };
    std::vector<Procedure> procedures;
    for (auto &ms : L.modules) {
        ObjectModule *m = ms->module;
        SourceFileRecord *own = fileRecord(ms->sourceName, m->modTime + kMacEpoch);
        SourceFileRecord *current = own;
        for (const SymReadChunk &c : ms->data.chunks) {
            // A kind 3 chunk switches the source file for the procedures that follow it, and one
            // without a name returns to the module's own file. The chunks must therefore be walked
            // in their stored order.
            if (c.kind == 3) {
                current = c.name ? fileRecord(mapName(*ms, c.name), c.date) : own;
                continue;
            }
            if (c.kind != 0 && c.kind != 1)
                continue;
            // Section numbers count from 1 and contributions from 0. Procedures whose section is
            // out of range or was not kept in the image are left out, since they have no address.
            SectionContrib *contribution =
                c.section >= 1 && c.section <= m->reader.sectionsRead ? m->contributions[c.section - 1] : nullptr;
            if (!contribution || !contribution->kept)
                continue;
            procedures.push_back(
                {&c, ms.get(), gLinkSettings.imageBase + contribution->section->virtualAddress, current});
        }
    }
    // Sorting puts procedures into the module table by address; those with equal addresses keep
    // their link order. The vector must not change size afterwards, because the file table
    // collects pointers into it.
    std::stable_sort(procedures.begin(), procedures.end(),
                     [](const Procedure &a, const Procedure &b) { return a.address < b.address; });

    // The modules table, in memory until the end.
    struct ModuleEntry {
        uint32_t address = 0, codeSize = 0;
        uint8_t kind = 0;
        uint32_t parent = 0, fileRef = 0, declOffset = 0, endOffset = 0, name = 0, children = 0, variables = 0,
                 firstStatement = 0, lastStatement = 0;
    };
    // Positions here are the final indices in the modules table: 0 is empty, 1 the root, then the
    // modules, the "%?Anon" entry and the procedures. With two modules these are 2 and 3, 4, and
    // from 5 on.
    std::vector<ModuleEntry> entries(1);          // entry 0 stays empty
    entries.push_back({0, 0, 1, 0, 0, 0, 0, 0});  // 1: the root
    for (auto &ms : L.modules) {
        ModuleEntry e;
        e.kind = 2;
        e.parent = 1;
        e.name = nameValue(ms->sourceName);
        ms->moduleIndex = uint32_t(entries.size());
        entries.push_back(e);
    }
    uint32_t anonEntry = uint32_t(entries.size());
    {
        ModuleEntry e;
        e.kind = 2;
        e.parent = 1;
        e.name = nameValue(anonRoot);
        entries.push_back(e);
    }
    for (Procedure &p : procedures) {
        ModuleEntry e;
        e.kind = p.chunk->kind == 0 ? 3 : 4;
        e.address = p.address;
        e.codeSize = p.chunk->codeSize;
        e.parent = p.module->moduleIndex;
        e.name = nameValue(mapName(*p.module, p.chunk->name));
        e.declOffset = p.chunk->declOffset;
        e.endOffset = p.chunk->endOffset;
        p.entry = uint32_t(entries.size());
        entries.push_back(e);
    }
    // Procedures are entered last and in address order, so they form one run that ends at
    // lastEntry. Without any, the first is given as 0.
    uint32_t firstProcedure = procedures.empty() ? 0 : procedures.front().entry;
    uint32_t lastEntry = uint32_t(entries.size() - 1);

    // Resources.
    {
        Table t(50, 22, true);
        Bytes e{'C', 'O', 'D', 'E'};
        be16(e, 1);
        be32(e, 0);
        be32(e, firstProcedure);
        be32(e, lastEntry);
        be32(e, gLinkSettings.imageBase + gLinkLayout.imageEnd);
        t.add(e);
        t.finish(t.count);
    }
    // Contained modules.
    {
        Table t(66, 8, true);
        std::vector<std::vector<uint32_t>> children(entries.size());
        // Starts at 2 because the root has no parent; its parent field of 0 would list it under
        // the empty entry.
        for (uint32_t k = 2; k < entries.size(); ++k)
            children[entries[k].parent].push_back(k);
        for (uint32_t k = 1; k < entries.size(); ++k) {
            if (entries[k].kind > 2 || children[k].empty())
                continue;
            entries[k].children = t.next;
            for (uint32_t c : children[k]) {
                t.add(words({c, entries[c].name}));
                // The root's list holds each module followed directly by that module's procedures,
                // so a procedure appears here and again in its module's own list. Each list ends
                // with 0xFFFFFFFF.
                if (k == 1 && c != anonEntry)
                    for (uint32_t g : children[c])
                        t.add(words({g, entries[g].name}));
            }
            t.add(words({0xFFFFFFFFu, 0}));
        }
        t.finish(t.count);
    }
    // File references and file information.
    {
        Table t(42, 12, true);
        for (auto &f : L.files) {
            if (!f->name)
                continue;
            // The procedures are collected across modules and ordered by position in the source,
            // as included files can hold code from several modules.
            std::vector<Procedure *> mine;
            for (Procedure &p : procedures)
                if (p.file == f.get())
                    mine.push_back(&p);
            std::stable_sort(mine.begin(), mine.end(), [](const Procedure *a, const Procedure *b) {
                return a->chunk->declOffset < b->chunk->declOffset;
            });
            f->startEntry = t.add(words({0xFFFFFFFEu, nameValue(f->name), f->date}));
            for (Procedure *p : mine) {
                t.add(words({p->entry, p->chunk->declOffset, p->chunk->endOffset}));
                // The index of the file's first row is kept in both places: the statement table
                // reads it from the procedure, and the modules table from the entry. Procedures of
                // a file without a name keep 0.
                p->fileRef = f->startEntry;
                entries[p->entry].fileRef = f->startEntry;
            }
            t.add(words({0xFFFFFFFFu, 0, 0}));
        }
        t.finish(t.count);
        // Constructed only after the file-reference table is finished, and it relies on the
        // startEntry values set there.
        Table info(130, 8, true);
        for (auto &f : L.files)
            if (f->name)
                info.add(words({f->startEntry, nameValue(f->name)}));
        info.add(words({0xFFFFFFFFu, 0}));
        info.finish(info.count);
    }
    // Statements.
    {
        Table t(82, 12, true);
        for (Procedure &p : procedures) {
            ModuleEntry &e = entries[p.entry];
            e.firstStatement = t.add(words({0xFFFFFFFEu, p.fileRef, p.chunk->declOffset}));
            uint32_t previous = p.chunk->declOffset;
            for (auto [code, source] : p.chunk->pairs) {
                // Source positions are stored as differences from the previous row, starting at
                // the declaration. For a declaration at 100 and statements at 120 and 115 the rows
                // hold 20 and then -5, which wraps to 0xFFFFFFFB. Code offsets stay absolute.
                t.add(words({p.entry, source - previous, code}));
                previous = source;
            }
            e.lastStatement = t.add(words({0xFFFFFFFFu, 0, 0}));
        }
        t.finish(t.count);
    }
    writeTypes(122, 106);
    // Contained variables: the non-static ones under the root, each
    // module's statics under its entry.
    {
        Table t(74, 30, true);
        // Writes one variable row with its source position relative to the previous one, which it
        // then updates. Rows must be written in list order, and previous must be set anew whenever
        // a file row is written. A type that is missing or cannot be mapped is written as type 6.
        auto variable = [&](ModuleSym &ms, const SymReadChunk &c, uint32_t address, uint32_t *previous) {
            uint32_t type = c.type;
            if (!mapType(ms, &type))
                type = 0;
            Bytes e = words({type ? type : 6, nameValue(mapName(ms, c.name)), c.declOffset - *previous});
            e.insert(e.end(), {1, 0, 0, 1});
            be32(e, address);
            *previous = c.declOffset;
            t.add(e);
        };
        std::vector<std::pair<ModuleSym *, const SymReadChunk *>> globals;
        for (auto &ms : L.modules)
            for (const SymReadChunk &c : ms->data.chunks)
                if (c.kind == 2 && !c.isStatic)
                    globals.push_back({ms.get(), &c});
        entries[1].variables = t.next;
        uint32_t previous = 0;
        ModuleSym *lastModule = nullptr;
        for (const auto &global : globals) {
            ModuleSym *ms = global.first;
            const SymReadChunk *c = global.second;
            // A common symbol's record names its link name; another is
            // found by its C name, or else placed through its section.
            auto text = [&](uint32_t id) { return id < ms->names.size() ? ms->names[id] : std::string(); };
            std::string link = c->section ? "_" + text(c->name) : text(c->value);
            uint32_t address = 0;
            LinkSymbol *s = LinkSYM_Lookup(link.c_str(), &address);
            ObjectModule *m = ms->module;
            SectionContrib *contribution =
                c->section && c->section <= m->reader.sectionsRead ? m->contributions[c->section - 1] : nullptr;
            if (s && s->contribution != kLinkAbsolute)
                address += gLinkSettings.imageBase;
            // The fallback applies only when the symbol lookup finds nothing. If the section was
            // not kept either, the address stays 0 and the variable is still listed.
            if (!s && contribution && contribution->kept)
                address = gLinkSettings.imageBase + contribution->section->virtualAddress + c->value;
            // The flag marks a symbol already listed, so a global described by several modules
            // appears once, under the first. The test comes before the file row is written, so a
            // module with nothing new adds no row. The mark is kept on the symbol itself, outside
            // L.
            if (s && (s->flags & 0x40))
                continue;
            if (s)
                s->flags |= 0x40;
            // A file row precedes each module's group. Setting previous to the first variable's
            // position makes that variable's difference 0.
            if (ms != lastModule) {
                uint32_t ref = 0;
                for (auto &f : L.files)
                    if (f->name == ms->sourceName)
                        ref = f->startEntry;
                t.add(words({0xFFFFFFFEu, ref, c->declOffset}));
                previous = c->declOffset;
                lastModule = ms;
            }
            variable(*ms, *c, address, &previous);
        }
        t.add(words({0xFFFFFFFFu}));
        for (auto &ms : L.modules) {
            bool any = false;
            previous = 0;
            for (const SymReadChunk &c : ms->data.chunks) {
                if (c.kind != 2 || !c.isStatic || !c.section)
                    continue;
                ObjectModule *m = ms->module;
                SectionContrib *contribution =
                    c.section <= m->reader.sectionsRead ? m->contributions[c.section - 1] : nullptr;
                if (!contribution || !contribution->kept)
                    continue;
                // The file row is written only when a static that stays in the image turns up. A
                // module without one keeps variables at 0 and adds no rows.
                if (!any) {
                    entries[ms->moduleIndex].variables = t.next;
                    uint32_t ref = 0;
                    for (auto &f : L.files)
                        if (f->name == ms->sourceName)
                            ref = f->startEntry;
                    t.add(words({0xFFFFFFFEu, ref, c.declOffset}));
                    previous = c.declOffset;
                    any = true;
                }
                variable(*ms, c, gLinkSettings.imageBase + contribution->section->virtualAddress + c.value, &previous);
            }
            if (any)
                t.add(words({0xFFFFFFFFu}));
        }
        t.finish(t.count);
    }
    // The modules table.
    {
        // Entry 0 is reserved by the table and skipped by the loop, so table indices equal
        // positions in entries, which the other tables have already stored. By this point the
        // child, file, statement and variable fields have been filled in.
        Table t(58, 56, true);
        for (size_t k = 1; k < entries.size(); ++k) {
            const ModuleEntry &m = entries[k];
            Bytes e;
            be16(e, m.kind >= 3 ? 1 : 0);
            be32(e, m.address);
            be32(e, m.codeSize);
            e.push_back(m.kind);
            e.push_back(1);
            for (uint32_t v : {m.parent, m.fileRef, m.declOffset, m.endOffset, m.name, m.children, m.variables})
                be32(e, v);
            e.insert(e.end(), 8, 0);
            be32(e, m.firstStatement);
            be32(e, m.lastStatement);
            t.add(e);
        }
        t.finish(t.count);
    }
    return true;
}

// Frees the buffers and restores the starting values, among them the empty name 0 and the first
// type number. Pointers into the old modules, types or files are invalid afterwards.
void reset() { L = State(); }

}  // namespace

void LinkSymFile_Init() { reset(); }

void LinkSymFile_Prepare(const char *) {}

// Builds the image, creates the file and writes it. The return paths below reset the state, so the
// next link starts from nothing, and the failing ones set linkError as well.
bool LinkSymFile_WriteSymFile()
{
    Linker_CheckUserBreak();
    const char *path = gLinkSettings.debugPath;
    Msg_ShowStatus(gLinkerRequest.messages, kLinkMsgWriting, PluginOS_GetFileNamePtr(path));
    // Building comes before the file is created, so damaged debug records end the step without
    // touching the output path.
    if (!build()) {
        linkError = 1;
        reset();
        return false;
    }
    int fd = -1;
    if (int err = LinkUtil_CreateTrackedFile(path, &fd, gLinkSettings.symFileCreator, gLinkSettings.symFileType)) {
        linkError = 1;
        Linker_ReportWithLine(2, kLinkMsgErrorCreating, Msg_ErrnoText(err), path);
        reset();
        return false;
    }
    size_t done = 0;
    // write may accept fewer bytes than asked for, so the loop goes on from what has been written;
    // a result of zero counts as an error too, which keeps the loop from running forever.
    while (done < L.file.size()) {
        ssize_t n = ::write(fd, L.file.data() + done, L.file.size() - done);
        if (n <= 0) {
            linkError = 1;
            Linker_ReportWithLine(2, kLinkMsgErrorWriting, Msg_ErrnoText(errno), path);
            LinkUtil_CloseTrackedFile(fd);
            reset();
            return false;
        }
        done += size_t(n);
    }
    LinkUtil_CloseTrackedFile(fd);
    reset();
    return true;
}

void LinkSymFile_Term() { reset(); }

void LinkSymFile_Abort() { reset(); }
