// Source lines between the code lines of a listing. The line walker hands
// out an object's line information; each piece becomes a code segment of
// one section whose line entries point into the loaded source text. The
// segments are repaired and stitched once per object, then the listing
// asks for the source in front of each instruction.
//
// The source texts are found and read through the framework's file
// services, not the preprocessor's: the preprocessor lives in the compiler
// library, which the linker does not link.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "BackEnd/x86/Linker/DumpLineWalk.h"
#include "BackEnd/x86/Linker/DumpParts.h"
#include "Src/OSLib/Posix.h"

namespace {

// One loaded source text with its line index. Segments and line entries refer to it by pointer and
// by offset, so the text must not change once it is loaded.
struct DumpSourceFile {
    std::string objectPath;
    std::string sourcePath;  // as the object names it, cut to 256 characters
    // Puts segments of one path next to each other when sorting; equal hashes are settled by the
    // path itself.
    uint32_t hash = 0;
    // Tells files apart within one object: two names that lead to the same found file share this
    // record.
    std::string foundName;
    uint32_t moddate = 0;
    bool fewerLinesWarned = false;
    // Address range and section from the record that named the file, used for line records that
    // carry none of their own.
    uint32_t lo = 0, hi = 0xFFFFFFFF, shndx = 0;
    std::string text;                  // decoded, one NUL after each line
    std::vector<uint32_t> lineStarts;  // lines + 1 entries; the last is the end
    uint32_t Length() const { return uint32_t(text.size()); }
    // One more than the number of lines, which makes it the highest line number an entry may have;
    // that number stands for the end of the text.
    uint32_t TableSize() const { return uint32_t(lineStarts.size()); }
    // The start of line L: line 1 below 1, the end above the table.
    uint32_t LineStart(int64_t line) const
    {
        if (line < 1)
            return lineStarts[0];
        if (line > int64_t(lineStarts.size()))
            return Length();
        return lineStarts[size_t(line - 1)];
    }
    // The line an offset of the text lies in, by bisection.
    uint32_t LineOf(uint32_t offset) const
    {
        auto it = std::upper_bound(lineStarts.begin(), lineStarts.end() - 1, offset);
        return uint32_t(std::max<ptrdiff_t>(1, it - lineStarts.begin()));
    }
};

// One statement: the address where its code starts and the stretch of source text to show in front
// of it.
struct LineEntry {
    uint32_t linenb = 0;
    // Column of the statement within its line; it stays zero for tables that give line numbers
    // alone.
    uint16_t charoffset = 0;
    uint32_t offset = 0;
    uint32_t text = 0;  // position in the source text
    // Signed, because the next statement by address may lie earlier in the text; Validate replaces
    // a negative length.
    int32_t length = 0;
};

struct CodeInfo {
    DumpSourceFile *srcfile = nullptr;
    // Both ends belong to the segment, so one that starts where another ends shares that address
    // with it.
    uint32_t lo = 0, hi = 0, shndx = 0;
    std::vector<LineEntry> entries;
    // The segment gathered next, not the next by address. The listing follows it when this one is
    // finished.
    CodeInfo *next = nullptr;
};

struct Interleaving {
    // Borrowed, not copied: the caller's description must stay valid while the line information is
    // gathered.
    const DumpObjectDescription *object = nullptr;
    std::vector<std::unique_ptr<DumpSourceFile>> files;  // kept until the request ends
    std::vector<DumpSourceFile *> objectFiles;           // made for the current object
    // The file that line records without a name belong to. Null after a source was not found,
    // which makes its line records be skipped.
    DumpSourceFile *current = nullptr;
    std::vector<std::unique_ptr<CodeInfo>> segments;  // creation order
    // Pointers into segments, ordered by text for the stitching and then by address for the
    // listing.
    std::vector<CodeInfo *> sorted;
    CodeInfo *segment = nullptr;
    // The next entry of the segment to print, kept between calls so that a statement is shown
    // once.
    size_t cursor = 0;
    void (*print)(const char *format, ...) = nullptr;
};
Interleaving gSource;

uint32_t PathHash(const std::string &path)
{
    uint32_t h = 0;
    // "ab" gives 0x61 and then 0x61 ^ 0xC2 ^ 0x62 = 0xC1. The signed cast makes characters above
    // 0x7F hash alike whether plain char is signed or not.
    for (char c : path)
        h = h ^ (h * 2) ^ uint32_t(int32_t(static_cast<signed char>(c)));
    return h;
}

uint32_t FileDate(const char *path)
{
    OSSpec spec;
    uint32_t kind = 0;
    time_t changed = 0, modified = 0;
    // A date of zero marks a failed lookup and can never count as newer than the object.
    if (OS_MakeSpec(path, &spec, &kind) != 0 || OS_GetTimes(&spec, &changed, &modified) != 0)
        return 0;
    return uint32_t(modified);
}

// Line ends of every kind become one "\n"; each line then ends in a NUL.
void LoadText(DumpSourceFile *file, const char *data, uint32_t size)
{
    file->text.reserve(size + 1);
    for (uint32_t i = 0; i < size; i++) {
        char c = data[i];
        if (c == '\r') {
            // Takes "\r\n" as one line end, while a lone "\r" ends a line too.
            if (i + 1 < size && data[i + 1] == '\n')
                i++;
            c = '\n';
        }
        file->text += c;
    }
    // Guarantees a terminator even for an empty text, which then has one line and the table 0, 1.
    file->text += '\0';
    file->lineStarts.push_back(0);
    uint32_t end = file->Length() - 1;
    // A line end right before the closing NUL opens no further line.
    for (uint32_t i = 0; i < end; i++)
        if (file->text[i] == '\n' && i + 1 < end)
            file->lineStarts.push_back(i + 1);
    file->lineStarts.push_back(file->Length());
    // Overwrites the character in front of each start after the first, so offsets stay as they are
    // and each line can be read as a C string.
    for (size_t i = 1; i < file->lineStarts.size(); i++)
        file->text[file->lineStarts[i] - 1] = '\0';
}

DumpSourceFile *FindSourceFile(const char *name)
{
    std::string path(name, strnlen(name, 256));
    IDEFileInfo info{};
    info.fullSearch = 1;
    info.dependencyType = 0;
    info.isDependentOfFile = -1;
    // The shortened path is tried first, and the full name only if it differs and the first search
    // failed.
    KXResult found = KXFindAndLoadFile(gDump.context, path.c_str(), &info);
    if (found != kKXNoErr && path != name)
        found = KXFindAndLoadFile(gDump.context, name, &info);
    if (found != kKXNoErr) {
        Dump_Warning("Source file '%s' not found, cannot display source\n", name);
        return nullptr;
    }
    std::string foundName = info.fileSpec.path[0] ? info.fileSpec.path : path;
    // The text was loaded again by the search, so it has to be released before the record already
    // made for this object is returned.
    for (DumpSourceFile *f : gSource.objectFiles)
        if (f->foundName == foundName) {
            if (info.fileData)
                KXReleaseFileText(gDump.context, info.fileData);
            return f;
        }
    auto file = std::make_unique<DumpSourceFile>();
    file->objectPath = gSource.object && gSource.object->path ? gSource.object->path : "";
    file->sourcePath = path;
    file->hash = PathHash(path);
    file->foundName = foundName;
    file->moddate = FileDate(foundName.c_str());
    // Warns only when the object has a time; zero counts as unknown.
    if (gSource.object && file->moddate > gSource.object->time && gSource.object->time)
        Dump_Print("\n*** WARNING:  Source file '%s' is newer than its object file\n", name);
    if (info.fileData) {
        LoadText(file.get(), info.fileData, info.fileDataLength);
        // LoadText has made its own copy by now, so the loaded data can go back.
        KXReleaseFileText(gDump.context, info.fileData);
    } else {
        // A file found without data becomes one empty line, so that LineStart always has a table
        // to read.
        LoadText(file.get(), "", 0);
    }
    gSource.files.push_back(std::move(file));
    // The list owns nothing; the pointer is taken after the record has moved into files.
    gSource.objectFiles.push_back(gSource.files.back().get());
    return gSource.files.back().get();
}

uint32_t U32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The ".SYM$DBG" pairs are stored big-endian, unlike the COFF line numbers read by U32.
uint32_t BigU32(const uint8_t *p)
{
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

uint32_t ClampLine(const DumpSourceFile *f, uint32_t line) { return line == 0 ? 1 : std::min(line, f->TableSize()); }

void Clamp(DumpSourceFile *f, LineEntry *e)
{
    if (e->linenb <= f->TableSize() && e->text <= f->Length())
        return;
    // One warning per file, however many of its entries lie past the end. They are moved to the
    // end of the text.
    if (!f->fewerLinesWarned) {
        f->fewerLinesWarned = true;
        Dump_Warning("Source file '%s' has fewer lines than debugging information indicates\n", f->foundName.c_str());
    }
    e->linenb = f->TableSize();
    e->charoffset = 0;
    e->text = f->Length();
}

void Validate(const DumpSourceFile *f, LineEntry *e)
{
    // Falls back to the rest of the entry's own line when the next statement lies earlier in the
    // text.
    if (e->length < 0) {
        e->length = int32_t(f->LineStart(int64_t(e->linenb) + 1)) - int32_t(e->text);
    } else if (e->text > f->Length() || uint64_t(e->text) + uint32_t(e->length) > f->Length()) {
        // A stretch that leaves the text is emptied, so the printing loop skips the entry instead
        // of reading past the end.
        e->text = f->LineStart(e->linenb);
        e->length = 0;
        e->charoffset = 0;
        Dump_Warning("Invalid line entries collected, fixed\n");
    }
}

void GatherSegment(const COFF_Iterator *record)
{
    DumpSourceFile *f = gSource.current;
    const DumpObjectDescription *object = gSource.object;
    // Owned here until the end of the method, so the early returns discard a segment that cannot
    // be used.
    auto segment = std::make_unique<CodeInfo>();
    CodeInfo *c = segment.get();
    c->srcfile = f;
    // Whatever the record does not give comes from the one that named the file.
    c->lo = record->flags & kLineLoPc ? record->lo_pc : f->lo;
    c->hi = record->flags & kLineHiPc ? record->hi_pc : f->hi;
    c->shndx = record->flags & kLineSection ? record->shndx : f->shndx;
    uint32_t count = record->flags & kLineNumLines ? record->num_lines : 0;
    uint64_t start = record->flags & kLineLines ? record->lines : 0;
    bool symForm = record->flags & kLineSymForm;
    // A symbol form pair is a 4-byte address and a 4-byte text offset; a COFF pair is a 4-byte
    // address and a 2-byte line.
    uint32_t entrySize = symForm ? 8 : 6;
    // The whole table has to lie inside the object's bytes, as the loop below reads it without
    // further checks.
    if (start + uint64_t(count) * entrySize > object->size) {
        Dump_Warning("Debugging information in '%s' is corrupt or esoteric\n", object->path ? object->path : "");
        return;
    }
    uint32_t baseAddr = record->flags & kLineBaseAddr ? record->base_addr : 0;
    uint32_t baseLine = record->flags & kLineBaseLine ? record->base_line : 0;
    bool haveLo = record->flags & kLineLineLo, haveHi = record->flags & kLineLineHi;
    // No bounds and no pairs leave nothing to show.
    if (!haveLo && !haveHi && count == 0)
        return;
    c->entries.reserve(count + 2);
    if (haveLo) {
        LineEntry e;
        // The first line of the range opens the segment, so text ahead of the first statement
        // appears at the low address.
        e.linenb = ClampLine(f, record->line_lo);
        e.offset = c->lo;
        e.text = f->LineStart(e.linenb);
        c->entries.push_back(e);
    }
    const uint8_t *table = object->data + start;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *p = table + uint64_t(i) * entrySize;
        LineEntry e;
        if (symForm) {
            uint32_t source = BigU32(p + 4);
            e.linenb = f->LineOf(std::min(source, f->Length()));
            e.charoffset = uint16_t(source - f->LineStart(e.linenb));
            e.offset = baseAddr + BigU32(p);
            e.text = f->LineStart(e.linenb) + e.charoffset;
        } else {
            uint16_t line = uint16_t(p[4] | p[5] << 8);
            e.linenb = uint16_t(baseLine + line);
            // In COFF a line of zero marks the start of a function and its first field is a symbol
            // index, not an address, so the segment's low address is used instead.
            e.offset = baseAddr + (line ? U32(p) : c->lo);
            e.text = f->LineStart(e.linenb);
        }
        Clamp(f, &e);
        c->entries.push_back(e);
    }
    // A ".SYM$DBG" table names no first and last line: its first and last
    // pairs give them, so that every pair stays a statement of its own.
    if (symForm && count && !haveLo) {
        LineEntry e;
        e.linenb = c->entries.front().linenb;
        e.offset = c->lo;
        e.text = f->LineStart(e.linenb);
        c->entries.insert(c->entries.begin(), e);
    }
    if (symForm && count && !haveHi) {
        LineEntry e;
        e.linenb = ClampLine(f, c->entries.back().linenb + 1);
        e.offset = c->hi;
        e.text = f->LineStart(e.linenb);
        c->entries.push_back(e);
    }
    if (haveHi) {
        LineEntry e;
        e.linenb = ClampLine(f, record->line_hi + 1);
        e.offset = c->hi;
        e.text = f->LineStart(e.linenb);
        c->entries.push_back(e);
    }
    std::vector<LineEntry> &v = c->entries;
    // The first and last entries bound the segment and stay in place; those between go by address
    // and, at one address, by position in the text.
    if (v.size() > 2)
        std::stable_sort(v.begin() + 1, v.end() - 1, [](const LineEntry &a, const LineEntry &b) {
            return a.offset != b.offset ? a.offset < b.offset : a.text < b.text;
        });
    if (v.empty())
        return;
    for (size_t i = 0; i + 1 < v.size(); i++) {
        const LineEntry &n = v[i + 1];
        if (n.linenb <= v[i].linenb + 16 && n.linenb <= v.back().linenb && v[i].linenb >= v.front().linenb)
            v[i].length = int32_t(n.text) - int32_t(v[i].text);
        else
            v[i].length = int32_t(f->LineStart(int64_t(v[i].linenb) + 1)) - int32_t(v[i].text);
    }
    // The last entry closes the segment and shows no text itself, which is why the check below
    // leaves it out.
    v.back().length = 0;
    for (size_t i = 0; i + 1 < v.size(); i++)
        Validate(f, &v[i]);
    // Links segments in the order they were gathered, before any sorting.
    if (!gSource.segments.empty())
        gSource.segments.back()->next = c;
    gSource.segments.push_back(std::move(segment));
}

int COFF_GatherLineInfo(const COFF_Iterator *record, void *)
{
    if ((record->flags & kLineFileName) && record->file_name && record->file_name[0]) {
        // May leave no current file; the lines that follow are then dropped until another name
        // arrives.
        gSource.current = FindSourceFile(record->file_name);
        if (DumpSourceFile *f = gSource.current) {
            // Set again at each naming, even if the file was already loaded, because the range
            // belongs to the record.
            f->lo = record->flags & kLineLoPc ? record->lo_pc : 0;
            f->hi = record->flags & kLineHiPc ? record->hi_pc : 0xFFFFFFFF;
            f->shndx = record->flags & kLineSection ? record->shndx : 0;
        }
    }
    if ((record->flags & (kLineLineLo | kLineLineHi | kLineLines | kLineNumLines)) && gSource.current)
        GatherSegment(record);
    return 1;
}

uint32_t SecondText(const CodeInfo *c)
{
    // Entry 0 is normally the opening bound, so the first real statement is entry 1. Shorter
    // segments fall back to what they have.
    return c->entries.size() > 1 ? c->entries[1].text : c->entries.empty() ? 0 : c->entries[0].text;
}

// The text between two neighbouring segments of one file and section is
// shown once, in front of the second one's first statement.
void Stitch(CodeInfo *a, CodeInfo *b)
{
    // Both need a bound and a statement, since the last but one entry of a and the second of b are
    // used.
    if (a->entries.size() < 2 || b->entries.size() < 2)
        return;
    const DumpSourceFile *f = a->srcfile;
    LineEntry &p = a->entries[a->entries.size() - 2];
    LineEntry &fst = b->entries[1];
    // When b starts earlier in the text than a's last statement, there is no gap between them to
    // share.
    if (p.text > fst.text)
        return;
    LineEntry &t = a->entries.back();
    t.linenb = p.linenb + 1;
    t.offset = p.offset;
    t.charoffset = 0;
    t.text = f->LineStart(t.linenb);
    t.length = 0;
    p.length = int32_t(t.text) - int32_t(p.text);
    Validate(f, &p);
    Validate(f, &t);
    LineEntry &h = b->entries[0];
    h.linenb = t.linenb;
    h.text = t.text;
    // Gives the opening entry the address of b's first statement, so the gap is printed directly
    // before it.
    h.offset = fst.offset;
    h.charoffset = 0;
    h.length = int32_t(fst.text) - int32_t(t.text);
    // Nothing lies between the two, for example when both are on the same line, so the opening
    // entry is left empty.
    if (t.text >= fst.text) {
        h.linenb = fst.linenb;
        h.text = fst.text;
        h.length = 0;
    }
    Validate(f, &h);
    Validate(f, &fst);
}

// Limits the outer ends of a stitched run, which have no neighbour: at most one line is shown
// ahead of the first statement and none after the line of the last.
void TrimGroup(CodeInfo *first, CodeInfo *last)
{
    if (first->entries.size() >= 2) {
        const DumpSourceFile *f = first->srcfile;
        LineEntry &h = first->entries[0];
        const LineEntry &s = first->entries[1];
        if (h.linenb + 1 < s.linenb) {
            h.linenb = s.linenb - 1;
            h.charoffset = 0;
            h.text = f->LineStart(h.linenb);
            h.length = int32_t(s.text) - int32_t(h.text);
        }
    }
    if (last->entries.size() >= 2) {
        const DumpSourceFile *f = last->srcfile;
        LineEntry &t = last->entries.back();
        LineEntry &p = last->entries[last->entries.size() - 2];
        if (t.linenb > p.linenb + 1) {
            t.linenb = p.linenb + 1;
            t.charoffset = 0;
            t.text = f->LineStart(t.linenb);
            p.length = int32_t(t.text) - int32_t(p.text);
        }
    }
}

void FixupCodeInfos()
{
    std::vector<CodeInfo *> &all = gSource.sorted;
    all.clear();
    for (auto &s : gSource.segments)
        all.push_back(s.get());
    // Orders by file and by first statement, so that neighbours in the source text stand next to
    // each other for Stitch.
    std::stable_sort(all.begin(), all.end(), [](const CodeInfo *a, const CodeInfo *b) {
        if (a->srcfile->hash != b->srcfile->hash)
            return a->srcfile->hash < b->srcfile->hash;
        if (int c = a->srcfile->sourcePath.compare(b->srcfile->sourcePath))
            return c < 0;
        if (SecondText(a) != SecondText(b))
            return SecondText(a) < SecondText(b);
        return a->shndx < b->shndx;
    });
    for (size_t start = 0; start < all.size();) {
        size_t end = start + 1;
        // A run ends where the file or the section changes, so text is not shared across either.
        while (end < all.size() && all[end]->srcfile == all[start]->srcfile && all[end]->shndx == all[start]->shndx)
            end++;
        for (size_t i = start; i + 1 < end; i++)
            Stitch(all[i], all[i + 1]);
        // Runs after the stitching, which sets the inner bounds; only the two outer ones are left.
        TrimGroup(all[start], all[end - 1]);
        start = end;
    }
    // The second order is for lookup: searches by section or address take the first match, which
    // has the lowest start.
    std::stable_sort(all.begin(), all.end(), [](const CodeInfo *a, const CodeInfo *b) {
        if (a->lo != b->lo)
            return a->lo < b->lo;
        if (a->shndx != b->shndx)
            return a->shndx < b->shndx;
        if (a->srcfile->hash != b->srcfile->hash)
            return a->srcfile->hash < b->srcfile->hash;
        return a->srcfile->sourcePath < b->srcfile->sourcePath;
    });
    gSource.current = nullptr;
    // The next object loads its files anew, with its own warnings. The texts stay in files, since
    // the segments still point to them.
    gSource.objectFiles.clear();
}

bool Holds(const CodeInfo *c, uint32_t address) { return c->lo <= address && address <= c->hi; }

bool WhiteOnly(const char *p, size_t n)
{
    // A NUL does not count as white, so a remainder that still holds a line end is not white only.
    for (size_t i = 0; i < n; i++)
        if (p[i] == '\0' || !std::isspace(static_cast<unsigned char>(p[i])))
            return false;
    return true;
}

void PrintSourceLines(CodeInfo *c, size_t *cursor, uint32_t address)
{
    void (*print)(const char *, ...) = gSource.print;
    const DumpSourceFile *f = c->srcfile;
    const char *text = f->text.data();
    bool printed = false;
    // Takes every entry due at or before this address, including those whose address fell inside
    // an earlier instruction. The cursor moves past entries without text as well.
    while (*cursor < c->entries.size() && c->hi >= address && c->entries[*cursor].offset <= address) {
        const LineEntry &e = c->entries[(*cursor)++];
        if (e.length <= 0 || e.linenb > f->TableSize())
            continue;
        uint32_t at = e.text;
        uint32_t rest = uint32_t(e.length);
        for (uint32_t k = 0;; k++) {
            // The framing ";" lines appear only if some entry has text.
            if (!printed)
                print(";\n");
            printed = true;
            print("; %4d: ", int(e.linenb + k));
            // Text in front of the statement is replaced by blanks, with tabs kept, so the
            // statement stays in its column.
            for (uint32_t i = std::min<uint32_t>(e.charoffset, at); i > 0; i--)
                print("%s", text[at - i] == '\t' ? "\t" : " ");
            uint32_t n = uint32_t(strnlen(text + at, f->Length() - at));
            uint32_t shown = std::min(n, rest);
            print("%*.*s\n", int(shown), int(shown), text + at);
            // Steps over the line and its NUL: with 12 characters left and a line of 5, the step
            // is 6 and 6 remain.
            uint32_t step = std::min(rest, n + 1);
            at += step;
            rest -= step;
            // Stops when the rest is just the indentation in front of the next statement, which
            // would print as a blank line.
            if (rest == 0 || WhiteOnly(text + at, rest))
                break;
        }
    }
    if (printed)
        print(";\n");
}

}  // namespace

void Dump_StartSourceInterleaving() { gSource = Interleaving(); }

void Dump_EndSourceInterleaving() { gSource = Interleaving(); }

void Dump_ResetLineInfo()
{
    // Clears what belongs to one object. The texts in files stay until the whole request ends.
    gSource.objectFiles.clear();
    gSource.current = nullptr;
    gSource.segments.clear();
    gSource.sorted.clear();
    gSource.segment = nullptr;
    gSource.cursor = 0;
}

void Dump_PrepareLineInfo(const DumpObjectDescription *description)
{
    // The order matters: old segments go first, the object must be set before the walker calls
    // back, and stitching needs all segments gathered.
    Dump_ResetLineInfo();
    gSource.object = description;
    Dump_FindSymbolSourceLine(&gDump.reader, COFF_GatherLineInfo, nullptr);
    FixupCodeInfos();
}

void Dump_SeekTextSection(const COFFReadSection *section)
{
    gSource.segment = nullptr;
    gSource.cursor = 0;
    // Picks the segment with the lowest address in the section. If there is none the segment stays
    // null, and the section is listed without source.
    for (CodeInfo *c : gSource.sorted)
        if (c->shndx == section->number) {
            gSource.segment = c;
            break;
        }
}

void Dump_EmitSourceBlock(uint32_t address, void (*print)(const char *format, ...))
{
    if (!gSource.segment)
        return;
    gSource.print = print;
    CodeInfo *c = gSource.segment;
    size_t cursor = gSource.cursor;
    // The address has left the current segment, so the first one that holds it is taken and
    // printed from its start.
    if (!Holds(c, address)) {
        c = nullptr;
        for (CodeInfo *s : gSource.sorted)
            if (Holds(s, address)) {
                c = s;
                break;
            }
        // Leaves the saved position alone, so a gap between segments does not lose the place.
        if (!c)
            return;
        cursor = 0;
    }
    // Repeats only when the next segment also holds this address: if one ends at 0x10 and the next
    // starts there, both are printed at 0x10.
    for (;;) {
        // The file heading comes once, at the segment's first address and before any of its
        // entries.
        if (c->lo == address && cursor == 0) {
            const DumpSourceFile *f = c->srcfile;
            if (f->sourcePath != f->foundName) {
                print("\nSource file (object): %s\n", f->sourcePath.c_str());
                print("Source file found:    %s\n", f->foundName.c_str());
            } else {
                print("\nSource file:          %s\n", f->sourcePath.c_str());
            }
            print("\n");
        }
        PrintSourceLines(c, &cursor, address);
        // The segment is finished when its last address is reached and no entry is left. A null
        // next segment turns source output off until another section is sought.
        if (c->hi == address && cursor >= c->entries.size()) {
            print("\n");
            c = c->next;
            cursor = 0;
            if (c && Holds(c, address))
                continue;
            gSource.segment = c;
            gSource.cursor = 0;
            return;
        }
        gSource.segment = c;
        gSource.cursor = cursor;
        return;
    }
}
