/*
 * Builds the CodeView NB11 debug data of the image from the linked modules' symbols, types and
 * line numbers. WriteModules first writes a module record per object, then ProcessTypes loads each
 * module's types and writes its source lines and symbols, collecting references for the global
 * tables that follow. The subsection directory comes last and the header is patched to point at
 * it. All passes share gCv, and types must stay loaded until the last symbol is translated.
 * Malformed input throws CvInputError; LinkCV5_RunModules runs the type and symbol steps on byte
 * vectors without an output file.
 */
#include "BackEnd/x86/Linker/LinkCV5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BackEnd/x86/Linker/LinkBuf.h"
#include "BackEnd/x86/Linker/LinkCV5Types.h"
#include "BackEnd/x86/Linker/LinkCache.h"
#include "BackEnd/x86/Linker/LinkEXE.h"
#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkSYM.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "BackEnd/x86/Linker/Linki86.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

namespace {

enum : uint16_t {
    kSstModule = 0x120,
    kSstAlignSym = 0x125,
    kSstSrcModule = 0x127,
    kSstLibraries = 0x128,
    kSstGlobalSym = 0x129,
    kSstGlobalPub = 0x12A,
    kSstGlobalTypes = 0x12B,
    kSstSegMap = 0x12D,
    kSstFileIndex = 0x133,
    kSstStaticSym = 0x134,
};

// One directory line, 12 bytes when written. The offset counts from the NB11 signature, not from
// the start of the file.
struct DirectoryEntry {
    uint16_t kind;
    uint16_t module;
    uint32_t offset;
    uint32_t size;
};

// Ties a record, given by its byte offset in a symbol table's records, to the section and offset
// it describes; AddressHash sorts these.
struct AddressEntry {
    uint32_t record;
    uint16_t segment;
    uint32_t offset;
};

enum FixupBuffer : uint8_t { kModuleSymbols, kGlobalRefs, kStaticRefs };

// A field holding an offset into the module's symbols that must grow once the number of search
// records is known. It is kept as a buffer and position, since a pointer would dangle when the
// vector grows.
struct FixupPlace {
    FixupBuffer buffer;
    uint32_t at;
};

// The lowest outermost procedure or thunk of one segment, from which FinishAlignSym makes a search
// record.
struct CvSegStart {
    uint16_t segment;
    uint32_t symbol;
    uint32_t address;
};

// A growing byte buffer that stores numbers low byte first whatever the host's order.
struct Bytes {
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v)
    {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void put(const void *p, size_t n)
    {
        const uint8_t *bytes = static_cast<const uint8_t *>(p);
        b.insert(b.end(), bytes, bytes + n);
    }
    // A length byte and the name without a terminator; names over 255 bytes are cut to fit the
    // length byte.
    void counted(const char *name)
    {
        size_t n = std::strlen(name);
        u8(n > 255 ? 0xFF : uint8_t(n));
        put(name, std::min<size_t>(n, 255));
    }
    void align4()
    {
        while (b.size() & 3)
            b.push_back(0);
    }
    void patch32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            b[at + i] = uint8_t(v >> (8 * i));
    }
    uint32_t size() const { return uint32_t(b.size()); }
};

// The reference tables, file tables and directory grow over the whole run, while symbols, fixups,
// segStarts and scopes are cleared for each module by BeginAlignSym.
struct CvState {
    uint32_t start = 0;
    std::vector<DirectoryEntry> directory;
    Bytes fileRefs, fileNames;
    std::vector<std::pair<uint16_t, uint16_t>> moduleRefs;  // first reference, count
    Bytes globalRefs, staticRefs;
    std::vector<AddressEntry> globalAddresses, staticAddresses;
    // The module in progress.
    const char *moduleName = "";
    uint16_t moduleIndex = 0;
    Bytes symbols;
    std::vector<FixupPlace> fixups;
    std::vector<CvSegStart> segStarts;
    std::vector<int64_t> scopes;  // record position per depth, -1 for none
    uint32_t depth = 0;
    // Places in the section being walked whose address names data the link
    // dropped.
    std::vector<uint32_t> droppedTargets;
    const uint8_t *sectionStart = nullptr;
};

CvState gCv;

uint16_t Get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t *p) { return uint32_t(Get16(p)) | uint32_t(Get16(p + 2)) << 16; }
void Put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Leaves the module by exception; the entry point that started the run catches it and turns
// section and text into the error message.
[[noreturn]] void Damage(const char *section, const char *format, unsigned value = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, value);
    throw CvInputError{section, text};
}

// Merges can chain, so the walk goes on until a section that was not merged into another. Null
// stays null.
OutputSection *FinalSection(OutputSection *s)
{
    while (s && s->mergeTarget)
        s = s->mergeTarget;
    return s;
}

OutputSection *OutputOf(const SectionContrib *c) { return c && c->group ? FinalSection(c->group->section) : nullptr; }

void Pad4()
{
    while (LinkBuf_Tell() & 3)
        LinkBuf_PutByte(0);
}

void WriteSubsection(uint16_t kind, uint16_t module, const Bytes &body)
{
    Pad4();
    // The offset is taken after the padding and the size leaves padding out, so the directory
    // describes exactly the body's bytes.
    uint32_t at = LinkBuf_Tell();
    LinkBuf_PutBytes(body.b.data(), body.size());
    gCv.directory.push_back({kind, module, at - gCv.start, body.size()});
}

uint16_t SectionCount()
{
    uint16_t n = 0;
    // Sections with 0x800, the COFF remove flag, do not reach the image and are not counted; the
    // segment map and address tables skip them the same way.
    for (OutputSection *s = gLinkSections; s; s = s->next)
        if (!(s->characteristics & 0x800))
            n++;
    return n;
}

// ---- sstModule ----

void WriteModule(ObjectModule *m, uint16_t index)
{
    Bytes body;
    body.u16(0);
    body.u16(m->library ? m->library->number : 0);
    // The number of segments is known only after the walk, so its place is remembered and filled
    // in below.
    size_t countAt = body.size();
    body.u16(0);
    body.put("CV", 2);
    uint16_t segments = 0;
    // Section numbers start at 1 as in COFF, while the contributions array starts at 0.
    for (uint32_t n = 1; m->contributions && n <= m->reader.sectionsRead; n++) {
        SectionContrib *c = m->contributions[n - 1];
        OutputSection *out = c && c->kept ? OutputOf(c) : nullptr;
        if (!out || (out->characteristics & (0x800 | 0x200)))
            continue;
        if (!out->number)
            Linker_InternalError(1, 0, "BackEnd/x86/Linker/LinkCV5", "WriteModules", __LINE__);
        body.u16(out->number);
        body.u16(0);
        // The contribution's offset in its output section: one at 0x1230 in a section at 0x1000
        // gives 0x230.
        body.u32(c->section->virtualAddress - out->address);
        body.u32(c->section->rawSize);
        segments++;
    }
    body.b[countAt] = uint8_t(segments);
    body.b[countAt + 1] = uint8_t(segments >> 8);
    char name[4096];
    std::snprintf(name, sizeof name, "%s", m->name ? m->name : "");
    PluginOS_SetFileExtension(name, sizeof name, ".obj", 0);
    body.counted(name);
    WriteSubsection(kSstModule, index, body);
}

// ---- sstSrcModule ----

struct LineRange {
    // The lines of one function, with addresses relative to the output section. The end is
    // inclusive, and blockOffset counts from the start of the subsection body.
    uint16_t segment;
    uint32_t start, end;
    std::vector<std::pair<uint32_t, uint16_t>> entries;
    uint32_t blockOffset = 0;
};

// A source file and the indexes of its functions in the list of ranges; a file can own ranges that
// are not adjacent.
struct SrcFile {
    std::string name;
    std::vector<size_t> ranges;
    uint32_t blockOffset = 0;
};

// Notes that the current module uses a source file. Names are stored once for the whole link, so
// modules sharing a header refer to the same offset. ProcessTypes must already have added the
// module's entry to moduleRefs.
void AddFileRef(const std::string &full)
{
    std::string name = full.substr(0, 255);
    uint32_t found = UINT32_MAX;
    const std::vector<uint8_t> &names = gCv.fileNames.b;
    // Walks the length-prefixed names from start to start: with a.c at 0, the next name begins at
    // 4. The offset of the match is what references store.
    for (uint32_t at = 0; at < names.size();) {
        uint32_t n = names[at];
        if (n == name.size() && at + 1 + n <= names.size() && std::memcmp(&names[at + 1], name.data(), n) == 0) {
            found = at;
            break;
        }
        at += 1 + n;
    }
    if (found == UINT32_MAX) {
        found = gCv.fileNames.size();
        gCv.fileNames.counted(name.c_str());
    }
    auto &refs = gCv.moduleRefs.back();
    // The module's first reference fixes where its run begins; later ones follow it directly
    // because modules are handled one at a time.
    if (!refs.second)
        refs.first = uint16_t(gCv.fileRefs.size() / 4);
    gCv.fileRefs.u32(found);
    refs.second++;
}

void WriteSrcModule(ObjectModule *m, uint16_t index)
{
    COFFReader &r = m->reader;
    std::vector<LineRange> ranges;
    std::vector<SrcFile> files;
    std::vector<size_t> rangeFile;
    // The next unread line record per section. Functions take their records in sequence, so each
    // .lf continues where the previous one in that section stopped.
    std::vector<uint32_t> cursor(r.sectionsRead + 1, 0);
    std::string file;
    bool pending = false;
    uint32_t pendingStart = 0;
    uint16_t baseLine = 0;
    for (COFFReadSymbol *s = r.firstSymbol; s; s = s->next) {
        const char *name = s->name ? s->name->text : "";
        if (s->storageClass == 103) {
            if (!s->aux || s->aux->kind != kCOFFAuxFile)
                Damage("symbol table", ".file symbol without its file name record");
            file = s->aux->fileName ? s->aux->fileName : "";
            continue;
        }
        if (s->storageClass != 101)
            continue;
        if (std::strcmp(name, ".bf") == 0) {
            if (!s->aux || s->aux->kind != kCOFFAuxBeginEnd)
                Damage("symbol table", ".bf symbol without its begin-function record");
            baseLine = s->aux->line;
            pendingStart = s->value;
            pending = true;
            continue;
        }
        if (std::strcmp(name, ".lf") != 0)
            continue;
        if (s->section <= 0 || uint32_t(s->section) > r.sectionsRead || !m->contributions)
            continue;
        uint32_t number = uint32_t(s->section);
        SectionContrib *c = m->contributions[number - 1];
        OutputSection *out = c && c->kept ? OutputOf(c) : nullptr;
        if (!out)
            continue;
        COFFReadSection *section = r.sections ? r.sections[number] : nullptr;
        if (!section)
            continue;
        // Line tables are read on first need, so sections that were not kept do not cost a read
        // here.
        if (!section->lines && section->lineCount && !COFFRead_ReadLineNumbers(&r, number))
            Damage("line numbers", "line number table of section %u outside the object", number);
        uint32_t lineCount = section->lines ? section->lineCount : 0;
        uint32_t first = cursor[number], count = s->value;
        // Testing first against the table before subtracting keeps the unsigned difference from
        // wrapping on a damaged count.
        if (first > lineCount || count > lineCount - first)
            Damage("line numbers", ".lf count %u past the line number table", count);
        if (count && section->lines[first].line == 0) {
            first++;
            count--;
        }
        // Moves an offset in the contribution to an offset in the output section. With the
        // contribution at 0x1230, the section at 0x1000 and a .bf value of 0x10, the function
        // starts at 0x240.
        uint32_t d = section->virtualAddress - out->address;
        LineRange range;
        range.segment = out->number;
        if (pending)
            range.start = pendingStart + d;
        else if (first < lineCount)
            range.start = section->lines[first].address + d;
        else
            Damage("line numbers", "function of %u lines without a start", count);
        uint32_t endValue = 0;
        // The end value is the first byte behind the function, and the subtraction of 1 below
        // makes it inclusive: with a shift of 0x230, an .ef value of 0x40 ends the range at 0x26F.
        if (s->next && s->next->name && std::strcmp(s->next->name->text, ".ef") == 0)
            endValue = s->next->value;
        else if (first + count < lineCount)
            endValue = section->lines[first + count].address;
        else
            Damage("line numbers", "function of %u lines without an end", count);
        range.end = d + endValue - 1;
        for (uint32_t i = first; i < first + count; i++)
            range.entries.push_back({section->lines[i].address + d, uint16_t(baseLine + section->lines[i].line)});
        cursor[number] = first + count;
        size_t f = 0;
        while (f < files.size() && files[f].name != file)
            f++;
        // A file is registered with its first function that is kept, so a .file entry without one
        // leaves no trace in the file index.
        if (f == files.size()) {
            files.push_back({file, {}, 0});
            AddFileRef(file);
        }
        files[f].ranges.push_back(ranges.size());
        rangeFile.push_back(f);
        ranges.push_back(std::move(range));
        pending = false;
    }
    if (ranges.empty())
        return;
    auto up4 = [](uint32_t v) { return (v + 3) & ~3u; };
    // All block offsets are computed before anything is written, because the header points forward
    // to them. The header takes 4 bytes, 4 per file and 10 per range (start, end and segment): one
    // file with one range needs 18, rounded up to 20.
    uint32_t at = up4(4 + 4 * uint32_t(files.size()) + 10 * uint32_t(ranges.size()));
    for (SrcFile &f : files) {
        f.blockOffset = at;
        // Each range costs 12 bytes here, a block offset plus start and end. One range in main.c
        // needs 4 + 12 + 1 + 6 = 23 bytes, rounded up to 24.
        at += up4(4 + 12 * uint32_t(f.ranges.size()) + 1 + uint32_t(std::min<size_t>(f.name.size(), 255)));
        for (size_t i : f.ranges) {
            ranges[i].blockOffset = at;
            at += up4(4 + 6 * uint32_t(ranges[i].entries.size()));
        }
    }
    Bytes body;
    body.u16(uint16_t(files.size()));
    body.u16(uint16_t(ranges.size()));
    for (SrcFile &f : files)
        body.u32(f.blockOffset);
    for (LineRange &lr : ranges) {
        body.u32(lr.start);
        body.u32(lr.end);
    }
    for (LineRange &lr : ranges)
        body.u16(lr.segment);
    body.align4();
    for (SrcFile &f : files) {
        // Checks that the bytes written so far agree with the offsets computed above; a change to
        // either pass has to be made in both.
        if (body.size() != f.blockOffset)
            Linker_InternalError(1, 0, "BackEnd/x86/Linker/LinkCV5", "WriteSrcModule", __LINE__);
        body.u16(uint16_t(f.ranges.size()));
        body.u16(0);
        for (size_t i : f.ranges)
            body.u32(ranges[i].blockOffset);
        for (size_t i : f.ranges) {
            body.u32(ranges[i].start);
            body.u32(ranges[i].end);
        }
        body.counted(f.name.c_str());
        body.align4();
        for (size_t i : f.ranges) {
            LineRange &lr = ranges[i];
            if (body.size() != lr.blockOffset)
                Linker_InternalError(1, 0, "BackEnd/x86/Linker/LinkCV5", "WriteSrcModule", __LINE__);
            body.u16(lr.segment);
            body.u16(uint16_t(lr.entries.size()));
            // The addresses come first as one array and the line numbers after them as another,
            // which is why an entry costs 6 bytes without padding.
            for (auto &e : lr.entries)
                body.u32(e.first);
            for (auto &e : lr.entries)
                body.u16(e.second);
            body.align4();
        }
    }
    WriteSubsection(kSstSrcModule, index, body);
}

// ---- symbols ----

Bytes &BufferOf(FixupBuffer b)
{
    return b == kModuleSymbols ? gCv.symbols : b == kGlobalRefs ? gCv.globalRefs : gCv.staticRefs;
}

// Adds a 16-byte reference to a module's symbol, in the static table for local data and procedures
// (0x1007, 0x100A) and in the global table otherwise. The length field of 14 leaves out its own
// two bytes.
void AddReference(uint16_t kind, const uint8_t *name, uint32_t length, uint16_t segment, uint32_t offset,
                  uint32_t symbolOffset)
{
    bool isStatic = kind == 0x1007 || kind == 0x100A;
    Bytes &records = isStatic ? gCv.staticRefs : gCv.globalRefs;
    std::vector<AddressEntry> &addresses = isStatic ? gCv.staticAddresses : gCv.globalAddresses;
    // Taken before the record is appended, so that records.size() is the record's start.
    addresses.push_back({records.size(), segment, offset});
    bool data = kind == 0x1007 || kind == 0x1008 || kind == 0x1009 || kind == 0x100E || kind == 0x100F;
    records.u16(14);
    records.u16(data ? 0x0401 : 0x0400);
    records.u32(LinkCV5_NameChecksum(name, length));
    // The symbol's offset is still provisional here. The fixup lets FinishAlignSym correct it
    // before the next module clears the list, while the record itself stays in the table.
    gCv.fixups.push_back({isStatic ? kStaticRefs : kGlobalRefs, records.size()});
    records.u32(symbolOffset);
    records.u16(gCv.moduleIndex);
    records.u16(0);
}

// Keeps one entry per segment, sorted by segment. A lower address replaces the entry, and so does
// an equal one, so the later of two symbols at the same address wins.
void NoteSegStart(uint16_t segment, uint32_t address, uint32_t symbol)
{
    auto it = std::lower_bound(gCv.segStarts.begin(), gCv.segStarts.end(), segment,
                               [](const CvSegStart &s, uint16_t v) { return s.segment < v; });
    if (it == gCv.segStarts.end() || it->segment != segment)
        gCv.segStarts.insert(it, {segment, symbol, address});
    else if (address <= it->address)
        *it = {segment, symbol, address};
}

// Links a scope record just copied into the buffer to its neighbours and makes it the current
// scope. Slot d of scopes holds the last record opened at depth d. Offsets get 4 added because the
// subsection starts with a 4-byte signature.
void OpenScope(uint32_t position)
{
    if (gCv.scopes.size() < gCv.depth + 2)
        gCv.scopes.resize(gCv.depth + 2, -1);
    std::vector<uint8_t> &b = gCv.symbols.b;
    int64_t sibling = gCv.scopes[gCv.depth];
    if (sibling >= 0) {
        uint16_t kind = Get16(&b[size_t(sibling) + 2]);
        // Blocks and with scopes have no next field: their bytes at 12 hold other data and must
        // not be overwritten.
        if (kind != 0x0207 && kind != 0x0208) {
            Put32(&b[size_t(sibling) + 12], position + 4);
            gCv.fixups.push_back({kModuleSymbols, uint32_t(sibling) + 12});
        }
    }
    if (gCv.depth > 0) {
        Put32(&b[position + 4], uint32_t(gCv.scopes[gCv.depth - 1]) + 4);
        gCv.fixups.push_back({kModuleSymbols, position + 4});
    }
    gCv.scopes[gCv.depth] = position;
    gCv.depth++;
    // The new scope has no children yet. Without this reset its first child would be chained to
    // the last child of an earlier scope.
    gCv.scopes[gCv.depth] = -1;
}

// One record of a .debug$S section (length field first); kept records are
// copied realigned into the module's symbol buffer.
void ProcessSymbol(const uint8_t *record, uint32_t *rawDepth)
{
    // The length counts the bytes behind itself, so a record spans length + 2 bytes; the need
    // checks compare against that before fields are read.
    uint16_t length = Get16(record), kind = Get16(record + 2);
    auto need = [&](uint32_t end) {
        if (uint32_t(length) + 2 < end)
            Damage(".debug$S", "symbol record of kind 0x%04x too short", kind);
    };
    bool opens = kind == 0x0206 || kind == 0x0207 || kind == 0x0208 || kind == 0x100A || kind == 0x100B;
    // Taken before the depth changes, so an end record still sees the level of the scope it
    // closes. With debugSymbols set, a procedure's inner blocks are dropped, and so must be their
    // ends: an end at level 2 goes, the one at level 1 closes the procedure.
    bool atFirstLevel = *rawDepth == 1;
    if (opens)
        ++*rawDepth;
    else if (kind == 0x0006 && *rawDepth)
        --*rawDepth;
    if (gLinkSettings.debugSymbols) {
        bool keep = kind == 0x100A || kind == 0x100B || kind == 0x0209 || (kind == 0x0006 && atFirstLevel);
        if (!keep)
            return;
    }
    // Bytes 8 to 11 of a data symbol hold its address. If the relocation there named a dropped
    // contribution, the symbol is left out, and so is its reference.
    if ((kind == 0x1007 || kind == 0x1008) && gCv.sectionStart &&
        std::binary_search(gCv.droppedTargets.begin(), gCv.droppedTargets.end(),
                           uint32_t(record - gCv.sectionStart) + 8))
        return;
    // Kinds not listed here are left out of the output without an error.
    switch (kind) {
    case 0x0001:
    case 0x0009:
    case 0x0209:
    case 0x0006:
    case 0x0206:
    case 0x0207:
    case 0x0208:
    case 0x1001:
    case 0x1002:
    case 0x1003:
    case 0x1108:
    case 0x1006:
    case 0x100D:
    case 0x1007:
    case 0x1008:
    case 0x1009:
    case 0x100A:
    case 0x100B: break;
    default: return;
    }
    // Rounds the whole record up to 4 bytes. A length of 13 makes 15 bytes, so one zero is added
    // and the stored length becomes 14; stepping by length + 2 then still lands on the next
    // record.
    uint32_t pad = ((uint32_t(length) + 5) & ~3u) - length - 2;
    uint32_t position = gCv.symbols.size();
    uint32_t offset = position + 4;
    std::vector<uint8_t> &b = gCv.symbols.b;
    b.resize(position + 2 + length + pad, 0);
    uint8_t *copy = &b[position];
    Put16(copy, uint16_t(length + pad));
    std::memcpy(copy + 2, record + 2, length);
    switch (kind) {
    case 0x0006:
        need(4);
        // Closes the innermost scope by storing the end record's offset in that scope's end field.
        // An end without an open scope is copied but linked to nothing.
        if (gCv.depth > 0) {
            gCv.depth--;
            uint32_t scope = uint32_t(gCv.scopes[gCv.depth]);
            Put32(&b[scope + 8], offset);
            gCv.fixups.push_back({kModuleSymbols, scope + 8});
        }
        break;
    case 0x0206:
        need(22);
        // Has to come before OpenScope, which raises the depth; nested procedures and thunks are
        // not candidates for the segment's search record.
        if (gCv.depth == 0)
            NoteSegStart(Get16(copy + 20), Get32(copy + 16), offset);
        OpenScope(position);
        break;
    case 0x0207:
    case 0x0208:
        need(16);
        OpenScope(position);
        break;
    case 0x1001:
    case 0x1002:
    case 0x1003:
    case 0x1108:
        need(8);
        LinkCV5_TranslateType(&b[position + 4]);
        break;
    case 0x1006:
    case 0x100D:
        need(12);
        LinkCV5_TranslateType(&b[position + 8]);
        break;
    case 0x1007:
    case 0x1008:
    case 0x1009: {
        need(15);
        uint32_t n = copy[14];
        // The name length is itself read from the record, so a second check is needed before the
        // name is used.
        need(15 + n);
        LinkCV5_TranslateType(&b[position + 4]);
        copy = &b[position];
        AddReference(kind, copy + 15, n, Get16(copy + 12), Get32(copy + 8), offset);
        break;
    }
    case 0x100A:
    case 0x100B: {
        need(40);
        uint32_t n = copy[39];
        need(40 + n);
        // With this setting the procedure is written with type 0 instead of a translated index.
        if (gLinkSettings.debugSymbols)
            Put32(copy + 28, 0);
        else
            LinkCV5_TranslateType(&b[position + 28]);
        copy = &b[position];
        AddReference(kind, copy + 40, n, Get16(copy + 36), Get32(copy + 32), offset);
        if (gCv.depth == 0)
            NoteSegStart(Get16(copy + 36), Get32(copy + 32), offset);
        OpenScope(position);
        break;
    }
    default: need(4); break;
    }
}

// Whether a .debug$S section of the module is to be written.
bool TakeSymbolSection(ObjectModule *m, uint32_t number)
{
    COFFReadSection *section = m->reader.sections[number];
    const char *name = section->name ? section->name->text : "";
    uint32_t ch = section->characteristics;
    // The mask asks for initialized data that is discardable and readable, so a section that
    // merely shares the name is passed over.
    if ((ch & 0x42000040) != 0x42000040 || std::strncmp(name, ".debug$S", 8) != 0)
        return false;
    if (!(ch & 0x1000))
        return true;
    COFFReadSymbol *definition = m->sectionSymbols ? m->sectionSymbols[number - 1] : nullptr;
    if (!definition || !definition->aux || definition->aux->kind != kCOFFAuxSection)
        Damage(".debug$S", "COMDAT section %u without its section definition", number);
    // A COMDAT debug section counts only when it is associative (selection 5), and it then shares
    // the fate of the section it describes: if that function was dropped, its symbols go too.
    if (definition->aux->selection != 5)
        return false;
    uint32_t associated = definition->aux->number;
    if (!associated || associated > m->reader.sectionsRead)
        return false;
    SectionContrib *c = m->contributions[associated - 1];
    return c && c->kept;
}

// The reference tables are left alone, since they gather the symbols of all modules.
void BeginAlignSym()
{
    gCv.symbols.b.clear();
    gCv.fixups.clear();
    gCv.segStarts.clear();
    gCv.scopes.assign(2, -1);
    gCv.depth = 0;
}

// Whether symbol bytes come as the subsections of the later CodeView layout
// (signature 4, then a subsection kind from 0xF0 on), as clang's do.
bool LaterLayout(const uint8_t *bytes, uint32_t size)
{
    return bytes && size >= 8 && Get32(bytes) == 4 && Get32(bytes + 4) >= 0xF0 && Get32(bytes + 4) <= 0xFF;
}

// Whether a .debug$S section the module would write is of the later layout.
// Its symbols have no place in NB11 and its types are numbered with the
// ids of that layout, so such a module is linked without either.
bool ModuleOfLaterLayout(ObjectModule *m)
{
    for (uint32_t n = 1; m->contributions && n <= m->reader.sectionsRead; n++) {
        SectionContrib *c = m->reader.sections[n] && TakeSymbolSection(m, n) ? m->contributions[n - 1] : nullptr;
        if (!c)
            continue;
        LinkFile_LockContribData(c);
        bool later = LaterLayout(LinkFile_ContribData(c), c->section->rawSize);
        LinkFile_UnlockContribData(c);
        if (later)
            return true;
    }
    return false;
}

// The records of one .debug$S section (relocations applied); the first
// section that is walked gives the subsection its signature.
void WalkSymbolSection(const uint8_t *bytes, uint32_t size, bool *opened, uint32_t *signature, uint32_t *rawDepth)
{
    uint32_t at = 0;
    // A section begins with its signature (1, 2 or 4, which no record
    // starts with), except the ones the compiler writes per function.
    if (size >= 4 && (Get32(bytes) == 1 || Get32(bytes) == 2 || Get32(bytes) == 4)) {
        if (!*opened)
            *signature = Get32(bytes);
        at = 4;
    }
    *opened = true;
    while (at < size) {
        if (size - at < 4) {
            // One to three zero bytes at the end are padding; other leftovers mean the record
            // stream is damaged.
            while (at < size && bytes[at] == 0)
                at++;
            if (at < size)
                Damage(".debug$S", "symbol record at 0x%x past its section", at);
            break;
        }
        uint32_t length = Get16(bytes + at);
        // The length includes the two-byte kind, so less than 2 cannot be a record, and accepting
        // it could stall or misalign the walk.
        if (length < 2 || length + 2 > size - at)
            Damage(".debug$S", "symbol record at 0x%x past its section", at);
        ProcessSymbol(bytes + at, rawDepth);
        at += length + 2;
    }
}

// The module's sstAlignSym body: the fix-ups moved behind the S_SSEARCH
// records, which come first.
Bytes FinishAlignSym(uint32_t signature)
{
    // Each search record takes 12 bytes and pushes all symbols back. With two segments the shift
    // is 24, so a procedure at the start of the buffer moves from offset 4 to 28.
    uint32_t a = 12 * uint32_t(gCv.segStarts.size());
    // Covers links inside the module and references in the two tables alike. Running it twice for
    // one module would shift them twice.
    for (const FixupPlace &f : gCv.fixups) {
        uint8_t *p = &BufferOf(f.buffer).b[f.at];
        Put32(p, Get32(p) + a);
    }
    Bytes body;
    body.u32(signature);
    for (const CvSegStart &s : gCv.segStarts) {
        body.u16(10);
        body.u16(0x0005);
        body.u32(s.symbol + a);
        body.u16(s.segment);
        body.u16(0);
    }
    body.put(gCv.symbols.b.data(), gCv.symbols.size());
    return body;
}

// The section-relative address fields of the section whose target is a
// contribution of the module that the link did not keep: the data
// symbols there describe nothing in the image.
void NoteDroppedTargets(ObjectModule *m, COFFReadSection *section)
{
    gCv.droppedTargets.clear();
    for (uint32_t i = 0; section->relocs && i < section->relocCount; i++) {
        const COFFReadReloc &reloc = section->relocs[i];
        // Type 11 is the i386 section-relative relocation. Targets other than static symbols
        // defined in a section of this module are ignored.
        COFFReadSymbol *target = reloc.type == 11 && reloc.symbolIndex < m->reader.symbolEntries
                                     ? m->reader.symbols[reloc.symbolIndex]
                                     : nullptr;
        if (!target || target->storageClass != 3 || target->section <= 0 ||
            uint32_t(target->section) > m->reader.sectionsRead)
            continue;
        SectionContrib *c = m->contributions[target->section - 1];
        if (c && !c->kept)
            gCv.droppedTargets.push_back(reloc.virtualAddress);
    }
    // ProcessSymbol looks places up by binary search, so the list must be sorted.
    std::sort(gCv.droppedTargets.begin(), gCv.droppedTargets.end());
}

void WriteAlignSym(ObjectModule *m, uint16_t index)
{
    BeginAlignSym();
    bool opened = false;
    uint32_t signature = 1;
    uint32_t rawDepth = 0;
    for (uint32_t n = 1; m->contributions && n <= m->reader.sectionsRead; n++) {
        if (!m->reader.sections[n] || !TakeSymbolSection(m, n))
            continue;
        SectionContrib *c = m->contributions[n - 1];
        if (!c)
            continue;
        uint32_t size = c->section->rawSize;
        LinkFile_LockContribData(c);
        const uint8_t *data = LinkFile_ContribData(c);
        // Works on a copy, so relocations are not applied to the object's own bytes and the lock
        // can be released at once. Without data the vector starts empty and is filled with zeros
        // to the section's size.
        std::vector<uint8_t> bytes(data ? data : nullptr, data ? data + size : nullptr);
        LinkFile_UnlockContribData(c);
        bytes.resize(size, 0);
        DoFixups(c, bytes.data());
        // Must come before the walk, and sectionStart must point at the same bytes, since dropped
        // places are compared as offsets from it.
        NoteDroppedTargets(m, c->section);
        gCv.sectionStart = bytes.data();
        WalkSymbolSection(bytes.data(), size, &opened, &signature, &rawDepth);
        gCv.sectionStart = nullptr;
    }
    if (opened)
        WriteSubsection(kSstAlignSym, index, FinishAlignSym(signature));
}

// ---- modules ----

bool ProcessTypes()
{
    uint16_t index = 0;
    int32_t lastPoll = PluginOS_Clock();
    for (ObjectModule *m = gLinkModules; m; m = m->next) {
        ++index;
        gCv.moduleIndex = index;
        gCv.moduleName = m->name ? m->name : "";
        // Added even for a module without source files, because the file index lists a first
        // reference and count per module.
        gCv.moduleRefs.push_back({0, 0});
        const uint8_t *bytes = m->data ? data_handle_lock(m->data) : nullptr;
        const uint8_t *before = m->reader.data;
        if (bytes)
            m->reader.data = bytes;
        // Also runs when damaged input throws, so the reader does not keep pointing at unlocked
        // data and the module's types are closed before the next module begins.
        struct Restore {
            ObjectModule *m;
            const uint8_t *before, *bytes;
            ~Restore()
            {
                m->reader.data = before;
                if (bytes)
                    data_handle_unlock(m->data);
                LinkCV5_EndModuleTypes();
            }
        } restore{m, before, bytes};
        // A module of a type server, or of the later layout, gets no symbols.
        bool noSymbols = false;
        if (ModuleOfLaterLayout(m)) {
            LinkCV5_LoadTypes(nullptr, 0);
            noSymbols = true;
        } else if (m->debugTypesSection && m->debugTypesSection <= m->reader.sectionsRead) {
            // Polls for a user break once more than 30 clock units have passed, not for each
            // module.
            if (PluginOS_Clock() - lastPoll > 30) {
                Linker_CheckUserBreak();
                lastPoll = PluginOS_Clock();
            }
            SectionContrib *c = m->contributions ? m->contributions[m->debugTypesSection - 1] : nullptr;
            COFFReadSection *section = m->reader.sections ? m->reader.sections[m->debugTypesSection] : nullptr;
            // Types come from the contribution if there is one, otherwise straight from the locked
            // object bytes.
            const uint8_t *data = c                  ? LinkFile_ContribData(c)
                                  : bytes && section ? bytes + section->rawPointer
                                                     : nullptr;
            noSymbols = LinkCV5_LoadTypes(data, data ? section->rawSize : 0);
        } else {
            LinkCV5_LoadTypes(nullptr, 0);
        }
        // Source lines need no types, so they are written even for modules whose symbols are left
        // out.
        WriteSrcModule(m, index);
        if (!noSymbols)
            WriteAlignSym(m, index);
        if (linkError)
            return false;
    }
    return true;
}

// ---- global tables ----

void NameHash(Bytes &out, const Bytes &records, uint32_t count)
{
    // About ten names per bucket: 250 symbols give 25 buckets, while very small and very large
    // tables are held at 2 and 1024.
    uint32_t buckets = std::clamp<uint32_t>(count / 10, 2, 1024);
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> chains(buckets);
    for (uint32_t at = 0; at + 4 <= records.size();) {
        const uint8_t *r = &records.b[at];
        uint16_t kind = Get16(r + 2);
        // References carry the checksum from AddReference; public symbols hold the name itself,
        // with its length at byte 14, so it is computed here.
        uint32_t checksum = kind == 0x0400 || kind == 0x0401 ? Get32(r + 4) : LinkCV5_NameChecksum(r + 15, r[14]);
        chains[checksum % buckets].push_back({at, checksum});
        at = (at + Get16(r) + 2 + 3) & ~3u;
    }
    // Each bucket lists its most recent record first.
    for (auto &c : chains)
        std::reverse(c.begin(), c.end());
    out.u16(uint16_t(buckets));
    out.u16(0);
    uint32_t offset = 0;
    for (auto &c : chains) {
        // Offsets count from the first pair, at 8 bytes a pair: chains of 3, 0 and 2 start at 0,
        // 24 and 24.
        out.u32(offset);
        offset += 8 * uint32_t(c.size());
    }
    for (auto &c : chains)
        out.u32(uint32_t(c.size()));
    for (auto &c : chains)
        for (auto &p : c) {
            out.u32(p.first);
            out.u32(p.second);
        }
}

// Appends a table by address, one group per image section. The entries are taken by value so that
// sorting leaves the caller's list as it was; equal addresses keep their record order.
void AddressHash(Bytes &out, std::vector<AddressEntry> entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const AddressEntry &x, const AddressEntry &y) {
        return x.segment != y.segment ? x.segment < y.segment : x.offset < y.offset;
    });
    out.u16(SectionCount());
    out.u16(0);
    std::vector<uint32_t> counts;
    size_t cursor = 0;
    for (OutputSection *s = gLinkSections; s; s = s->next) {
        if (s->characteristics & 0x800)
            continue;
        // The cursor moves forward through the sorted entries, so the section list has to run in
        // ascending number. Segments 1, 1, 3, 3 against sections 1, 2, 3 give offsets 0, 16, 16
        // and counts 2, 0, 2.
        while (cursor < entries.size() && entries[cursor].segment < s->number)
            cursor++;
        uint32_t n = 0;
        size_t first = cursor;
        while (cursor < entries.size() && entries[cursor].segment == s->number)
            cursor++, n++;
        out.u32(8 * uint32_t(first));
        counts.push_back(n);
    }
    for (uint32_t n : counts)
        out.u32(n);
    // Entries that matched no section are written too, since the offsets above were computed with
    // them included.
    for (const AddressEntry &e : entries) {
        out.u32(e.record);
        out.u32(e.offset);
    }
}

void WriteSymbolTable(uint16_t kind, const Bytes &records, const std::vector<AddressEntry> &addresses)
{
    Bytes names, table;
    NameHash(names, records, uint32_t(addresses.size()));
    AddressHash(table, addresses);
    Bytes body;
    // These two numbers tell a reader which hash formats the name and address tables use; the
    // three sizes let it find each part.
    body.u16(10);
    body.u16(12);
    body.u32(records.size());
    body.u32(names.size());
    body.u32(table.size());
    body.put(records.b.data(), records.size());
    body.put(names.b.data(), names.size());
    body.put(table.b.data(), table.size());
    WriteSubsection(kind, 0xFFFF, body);
}

void WriteGlobalPub()
{
    Bytes records;
    std::vector<AddressEntry> addresses;
    uint32_t count = 0;
    LinkSymbol **all = LinkSYM_SortAllSymbols(false, &count);
    for (uint32_t i = 0; i < count; i++) {
        LinkSymbol *s = all[i];
        SectionContrib *c = s->contribution;
        // The absolute marker is compared before kept is read, because it stands for no real
        // contribution.
        if ((s->flags & kSymAlias) || !c || c == kLinkAbsolute || !c->kept)
            continue;
        OutputSection *out = OutputOf(c);
        if (!out || !out->number || (out->characteristics & 0x800))
            continue;
        uint32_t offset = LinkSYM_Address(s) - out->address;
        size_t n = std::min<size_t>(std::strlen(s->name), 255);
        // The fixed part is 15 bytes, so this is 15 + n rounded up to 4: a 5-letter name gives 20
        // and a 6-letter one 24. The resize below fills the rest with zeros.
        uint32_t total = (uint32_t(n) + 18) & ~3u;
        addresses.push_back({records.size(), out->number, offset});
        size_t at = records.size();
        records.u16(uint16_t(total - 2));
        records.u16(0x1009);
        records.u32(0);
        records.u32(offset);
        records.u16(out->number);
        records.u8(uint8_t(std::strlen(s->name) > 255 ? 0xFF : n));
        records.put(s->name, n);
        records.b.resize(at + total, 0);
    }
    WriteSymbolTable(kSstGlobalPub, records, addresses);
}

void WriteLibraries()
{
    Bytes body;
    // An empty name takes index 0, the number WriteModule stores for an object that came from no
    // library.
    body.u8(0);
    for (LibraryFile *l = gLinkLibraries; l; l = l->next)
        body.counted(l->name ? l->name : "");
    WriteSubsection(kSstLibraries, 0xFFFF, body);
}

void WriteGlobalTypes()
{
    Bytes body;
    LinkCV5_GlobalTypesBody(body.b);
    // Type translation ends here, so this must follow the symbols of all modules.
    LinkCV5_FreeTypes();
    WriteSubsection(kSstGlobalTypes, 0xFFFF, body);
}

void WriteSegMap()
{
    Bytes body;
    // One more than the sections, for the closing entry below that spans the whole 32-bit range.
    uint16_t n = uint16_t(SectionCount() + 1);
    body.u16(n);
    body.u16(n);
    for (OutputSection *s = gLinkSections; s; s = s->next) {
        if (s->characteristics & 0x800)
            continue;
        // The low bits carry read, write and execute access from the section's flags: a readable,
        // executable section becomes 0x10D.
        uint16_t flags = 0x108;
        if (s->characteristics & 0x40000000)
            flags |= 1;
        if (s->characteristics & 0x80000000)
            flags |= 2;
        if (s->characteristics & 0x20000000)
            flags |= 4;
        body.u16(flags);
        body.u16(0);
        body.u16(0);
        body.u16(s->number);
        body.u16(0xFFFF);
        body.u16(0xFFFF);
        body.u32(0);
        body.u32(s->size);
    }
    body.u16(0x208);
    body.u16(0);
    body.u16(0);
    body.u16(0);
    body.u16(0xFFFF);
    body.u16(0xFFFF);
    body.u32(0);
    body.u32(0xFFFFFFFF);
    WriteSubsection(kSstSegMap, 0xFFFF, body);
}

void CvWriteFileIndex()
{
    Bytes body;
    body.u16(uint16_t(gCv.moduleRefs.size()));
    // Each reference is a 4-byte offset into the names, so the byte count is divided by 4.
    body.u16(uint16_t(gCv.fileRefs.size() / 4));
    for (auto &r : gCv.moduleRefs)
        body.u16(r.first);
    for (auto &r : gCv.moduleRefs)
        body.u16(r.second);
    body.put(gCv.fileRefs.b.data(), gCv.fileRefs.size());
    body.put(gCv.fileNames.b.data(), gCv.fileNames.size());
    gCv.fileRefs.b.clear();
    gCv.fileNames.b.clear();
    WriteSubsection(kSstFileIndex, 0xFFFF, body);
}

}  // namespace

// A checksum that ignores letter case, used for bucket choice and stored with references. Whole
// words are xored in and the sum rotated left by 4: the word for main folds to 0x4E49414D and
// gives 0xE49414D4.
uint32_t LinkCV5_NameChecksum(const uint8_t *name, uint32_t length)
{
    uint32_t words = length / 4, rest = length % 4;
    uint32_t end = 0;
    // The one to three bytes left over are packed from the last to the first and end up above an
    // empty low byte: ab gives 0x424100.
    for (uint32_t i = rest; i-- > 0;) {
        end |= name[4 * words + i] & 0xDF;
        end <<= 8;
    }
    uint32_t sum = 0;
    for (uint32_t i = 0; i < words; i++) {
        sum ^= Get32(name + 4 * i) & 0xDFDFDFDF;
        sum = sum << 4 | sum >> 28;
    }
    return sum ^ end;
}

// Adds one symbol body per module to the result, empty if nothing was walked. No relocations are
// applied and sectionStart stays null, so the test for dropped data is off. Since gCv is reset
// before and after, it must not be called while WriteModules is at work.
bool LinkCV5_RunModules(const std::vector<LinkCV5_ModuleBytes> &modules, bool merge, LinkCV5_Result *result)
{
    gCv = CvState{};
    LinkCV5_ResetTypes(merge);
    bool ok = true;
    try {
        for (const LinkCV5_ModuleBytes &m : modules) {
            gCv.moduleIndex++;
            bool noSymbols = LaterLayout(m.symbols.data(), uint32_t(m.symbols.size())) ||
                             LinkCV5_LoadTypes(m.types.data(), uint32_t(m.types.size()));
            BeginAlignSym();
            bool opened = false;
            uint32_t signature = 1, rawDepth = 0;
            std::vector<uint8_t> symbols = m.symbols;
            if (!noSymbols && !symbols.empty())
                WalkSymbolSection(symbols.data(), uint32_t(symbols.size()), &opened, &signature, &rawDepth);
            result->alignSym.push_back(opened ? FinishAlignSym(signature).b : std::vector<uint8_t>{});
            LinkCV5_EndModuleTypes();
        }
        LinkCV5_GlobalTypesBody(result->globalTypes);
    } catch (const CvInputError &e) {
        result->error = e.section + ": " + e.what;
        ok = false;
    }
    LinkCV5_FreeTypes();
    gCv = CvState{};
    return ok;
}

void LinkCV5_Init() { gCv = CvState{}; }

void LinkCV5_Term()
{
    gCv = CvState{};
    LinkCV5_FreeTypes();
}

bool WriteModules(uint32_t start)
{
    Msg_ShowStatus(gLinkerRequest.messages, 23);
    gCv = CvState{};
    gCv.start = start;
    LinkCV5_ResetTypes(gLinkSettings.compressCodeView != 0);
    LinkBuf_Seek(start);
    LinkBuf_PutBytes("NB11", 4);
    // Holds the place of the directory's offset, which is patched in once the directory has been
    // written.
    LinkBuf_PutLong(0);
    try {
        uint16_t index = 0;
        for (ObjectModule *m = gLinkModules; m; m = m->next)
            WriteModule(m, ++index);
        if (!ProcessTypes())
            return false;
    } catch (const CvInputError &e) {
        char detail[512];
        std::snprintf(detail, sizeof detail, "%s: %s", e.section.c_str(), e.what.c_str());
        linkError = 1;
        Linker_Report(2, kLinkMsgInvalidObjectReason, gCv.moduleName, detail);
        LinkCV5_FreeTypes();
        return false;
    }
    // Some failures set linkError without throwing, so it is checked before each table.
    if (!linkError)
        WriteGlobalPub();
    if (!linkError)
        WriteSymbolTable(kSstGlobalSym, gCv.globalRefs, gCv.globalAddresses);
    if (!linkError)
        WriteLibraries();
    if (!linkError)
        WriteGlobalTypes();
    if (!linkError)
        WriteSymbolTable(kSstStaticSym, gCv.staticRefs, gCv.staticAddresses);
    if (!linkError)
        WriteSegMap();
    if (!linkError)
        CvWriteFileIndex();
    if (linkError)
        return false;
    Pad4();
    uint32_t directory = LinkBuf_Tell();
    // The directory header is 16 bytes and each entry 12, as these two words state; both must
    // change if the fields written below do.
    LinkBuf_PutWord(16);
    LinkBuf_PutWord(12);
    LinkBuf_PutLong(uint32_t(gCv.directory.size()));
    LinkBuf_PutLong(0);
    LinkBuf_PutLong(0);
    for (const DirectoryEntry &e : gCv.directory) {
        LinkBuf_PutWord(e.kind);
        LinkBuf_PutWord(e.module);
        LinkBuf_PutLong(e.offset);
        LinkBuf_PutLong(e.size);
    }
    LinkBuf_PutBytes("NB11", 4);
    // Counts from the start through this number itself, so a reader at the end can step back to
    // the start. From 0x400, with the closing signature at 0x1000, the value is 0xC08 and the data
    // ends at 0x1008.
    LinkBuf_PutLong(LinkBuf_Tell() + 4 - start);
    LinkBuf_PatchLong(start + 4, directory - start);
    gCv = CvState{};
    return true;
}
