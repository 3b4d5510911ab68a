/*
 * Turns COFF objects and library archives into a text listing written to a DumpStream. A request
 * enters through Dump_DisassembleProjectFile, Dump_DisassembleFile or Dump_DisassembleObjectData;
 * the last two bracket the work with StartRequest and EndRequest. Archives go through DumpArchive,
 * which hands its members one by one to Dump_DumpObject. The pieces share gDump and gDumpOptions,
 * and StartRequest already reads the options, so they must be set first. Listing text passes
 * through Dump_VPrint or Dump_WriteText, which also poll the host. Failures travel as three
 * exception types that end a section, an object or the whole request.
 */
#include "BackEnd/x86/Linker/Dump.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "BackEnd/x86/Linker/Disasm.h"
#include "BackEnd/x86/Linker/DumpParts.h"
#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerPanels.h"
#include "FrontEnd/Common/DumpUtils.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "Src/Library/PluginOS.h"

// Filled by Dump_SetOptions as a raw byte copy of the panel's switches. It must not change during
// a request, because StartRequest and EndRequest both test `source` to pair their calls.
DumpOptions gDumpOptions;
// State of the one running request; the code here has no provision for two requests at once. Its
// object and archive pointers are borrowed from the callers' descriptions.
DumpState gDump;

namespace {

// The three recovery points of a dump.
struct DumpAbandoned {
    // The failing KXDisplayLines result from Poll, or kKXRequestFailed when an archive could not
    // be read or indexed. This type passes through Dump_DumpObject and is absorbed by the entry
    // points.
    KXResult code;
};
struct ObjectAbandoned {
    // True makes Dump_DumpObject print the "Aborted disassembly" banner; false ends the object
    // without it, as after an out-of-memory message.
    bool banner;
};
// Normally caught by Dump_RunSectionPart, so that the dump can go on with the next section.
struct SectionAbandoned {};

constexpr uint32_t kMemberHeaderSize = 60;

// Reports the byte count to the host, at most once per 10 clock units. A result other than
// kKXNoErr throws DumpAbandoned, so any function that prints can unwind; code holding a resource
// across a print has to release it on that path too.
void Poll()
{
    if (PluginOS_Clock() < gDump.nextPoll)
        return;
    KXResult result = KXDisplayLines(gDump.context, int32_t(gDump.written));
    if (result != kKXNoErr)
        throw DumpAbandoned{result};
    gDump.nextPoll = PluginOS_Clock() + 10;
}

// Out-of-memory hook that Dump_DumpObject installs. It leaves by exception instead of returning to
// the allocator, which gives up the current object but lets an archive dump continue with the next
// member.
void OutOfMemory()
{
    Dump_ReportError("Out of memory");
    throw ObjectAbandoned{false};
}

// Offsets of the switches in the "x86 Disassembler" record.
enum : uint8_t {
    // The switches must stay contiguous and in the panel's byte order: kHeaders to kLocals are
    // offsets 2 to 19, the 18 bytes that Dump_SetOptions copies. None may be 0, since a 0 in a
    // keyword's offset list marks an empty slot.
    kHeaders = 2,
    kSectionHeaders,
    kSymbols,
    kCode,
    kData,
    kDebug,
    kExceptions,
    kRaw,
    kRawAll,
    kSource,
    kRelocTables,
    kHex,
    kComments,
    kDefs,
    kUnmangled,
    kVerbose,
    kRelocOperands,
    kLocals,
};

// Compares the word with each alternative in a '|' separated list, ignoring case. For "code|text"
// and "TEXT", the first round compares against the four characters "code", then start moves past
// the bar and "text" matches.
bool MatchesOne(const char *names, const char *word)
{
    const char *start = names;
    for (;;) {
        const char *bar = std::strchr(start, '|');
        size_t length = bar ? size_t(bar - start) : std::strlen(start);
        // The length test rules out prefixes: without it "codes" would match "code", as only
        // `length` characters are compared.
        if (std::strlen(word) == length && strncasecmp(start, word, length) == 0)
            return true;
        if (!bar)
            return false;
        start = bar + 1;
    }
}

// ---- archives ---------------------------------------------------------------

uint32_t DecimalField(const uint8_t *field, int width)
{
    uint64_t value = 0;
    // Clamping in 64 bits at each step keeps a ten-digit field such as "9999999999" at 0xFFFFFFFF
    // instead of wrapping to a small size.
    for (int i = 0; i < width && field[i] >= '0' && field[i] <= '9'; i++)
        value = std::min<uint64_t>(value * 10 + uint32_t(field[i] - '0'), 0xFFFFFFFFu);
    return uint32_t(value);
}

// The first linker member and the long-name member, for their raw dumps:
// the special members in front of the first ordinary one.
struct SpecialMembers {
    // Both pointers refer into the archive buffer and are null when the member is absent;
    // DumpArchive then leaves out that raw dump.
    const uint8_t *firstLinker = nullptr;
    uint32_t firstLinkerSize = 0;
    const uint8_t *longNames = nullptr;
    uint32_t longNamesSize = 0;
};

// Walks the member headers from the front and stops at the first ordinary member. A second member
// named "/" is stepped over without replacing the first.
SpecialMembers FindSpecialMembers(const uint8_t *data, uint32_t size)
{
    SpecialMembers special;
    // The first header follows the eight-byte "!<arch>\n" magic.
    uint64_t position = 8;
    while (position + kMemberHeaderSize <= size) {
        const uint8_t *header = data + position;
        uint64_t body = position + kMemberHeaderSize;
        // The size is clamped to the bytes left behind the header. The loop condition guarantees
        // body <= size, so the subtraction cannot wrap.
        uint32_t memberSize = uint32_t(std::min<uint64_t>(DecimalField(header + 48, 10), size - body));
        if (std::memcmp(header, "/               ", 16) == 0) {
            if (!special.firstLinker) {
                special.firstLinker = data + body;
                special.firstLinkerSize = memberSize;
            }
        } else if (std::memcmp(header, "//              ", 16) == 0) {
            special.longNames = data + body;
            special.longNamesSize = memberSize;
        } else
            break;
        position = body + memberSize;
        // Members start on even offsets. A 101-byte body at offset 68 ends at 169, so the next
        // header is at 170.
        position += position & 1;
    }
    return special;
}

// Copies a header field up to its first blank and terminates it. `out` needs width + 1 bytes, as a
// field may fill its whole width; hence date[13] for the 12-character date.
void HeaderField(const uint8_t *field, int width, char *out)
{
    int length = 0;
    while (length < width && field[length] != ' ')
        length++;
    std::memcpy(out, field, size_t(length));
    out[length] = 0;
}

// Expects gDump.archive to be set and `data` to hold the whole archive file. It prints the
// archive's own tables first, then dumps the members in index order. An unreadable index ends the
// request, while an abandoned member ends just that member, inside Dump_DumpObject.
void DumpArchive(const uint8_t *data, uint32_t size)
{
    LibraryFile library{};
    library.name = library.path = gDump.archive->path;
    library.data = data;
    library.size = size;
    if (!LinkFile_ReadArchiveIndex(&library, Dump_Error))
        throw DumpAbandoned{kKXRequestFailed};
    const SpecialMembers special = FindSpecialMembers(data, size);
    const DumpOptions &o = gDumpOptions;
    const char *title = PluginOS_GetFileNamePtr(gDump.archive->path);
    if (o.headers) {
        Dump_Print("\n\n\t\t\t*** ARCHIVE HEADER (%s) ***\n\n", title);
        Dump_Print("%-5s  %-16s  %-12s  %-10s  %-8s  %-6s  %-6s\n\n", "no", "name", "date", "size", "mode", "uid",
                   "gid");
        for (uint32_t m = 0; m < library.memberCount; m++) {
            if (!library.memberNames[m][0])
                continue;
            // memberOffsets point at the 60-byte member header, not at the contents, so the fields
            // are read at fixed distances from it.
            const uint8_t *h = data + library.memberOffsets[m];
            char date[13], sz[11], mode[9], uid[7], gid[7];
            HeaderField(h + 16, 12, date);
            HeaderField(h + 48, 10, sz);
            HeaderField(h + 40, 8, mode);
            HeaderField(h + 28, 6, uid);
            HeaderField(h + 34, 6, gid);
            Dump_Print("%-5d  %-16.16s  %-12.12s  %-10.10s  %-8.8s  %-6.6s  %-6.6s\n", int(m), library.memberNames[m],
                       date, sz, mode, uid, gid);
        }
    }
    if (o.raw && (o.headers || o.rawAll)) {
        Dump_Print("\n\n\t\t\t*** RAW DATA (archive header) ***\n\n");
        for (uint32_t m = 0; m < library.memberCount; m++) {
            Dump_Print("Member %d:\n\n", int(m));
            Dump_HexDump(data + library.memberOffsets[m], kMemberHeaderSize, library.memberOffsets[m], 0);
            Dump_Print("\n");
        }
    }
    if (o.symbols) {
        Dump_Print("\n\n\t\t\t*** ARCHIVE SYMBOL TABLE (%s) ***\n\n", title);
        Dump_Print("%5s   %-*s   %s\n\n", "file", 16, "container", "symbol name");
        for (uint32_t i = 0; i < library.symbolCount; i++) {
            uint32_t member = library.symbolMembers[i];
            const char *symbol = library.symbolNames[i];
            std::string container;
            // Symbol members are numbered from 1, so member 3 is memberNames[2]. A 0 or a number
            // past the end prints an empty container instead of indexing outside the array.
            if (member >= 1 && member <= library.memberCount)
                container = std::string(library.memberNames[member - 1]).substr(0, 16);
            const char *readable = Dump_UnmangledName(symbol, 0);
            if (readable)
                Dump_Print("%5d  (%-*s)  %-48s '%s'\n", int(member), 16, container.c_str(), symbol, readable);
            else
                Dump_Print("%5d  (%-*s)  %s\n", int(member), 16, container.c_str(), symbol);
        }
    }
    if (o.raw && (o.symbols || o.rawAll)) {
        if (special.firstLinker) {
            Dump_Print("\n\n\t\t\t*** RAW DATA (archive names) ***\n\n");
            Dump_HexDump(special.firstLinker, special.firstLinkerSize, uint32_t(special.firstLinker - data), 0);
        }
        if (special.longNames) {
            Dump_Print("\n\n\t\t\t*** RAW DATA (archive string table) ***\n\n");
            Dump_HexDump(special.longNames, special.longNamesSize, uint32_t(special.longNames - data), 0);
        }
    }
    for (uint32_t m = 0; m < library.memberCount; m++) {
        const uint32_t offset = library.memberOffsets[m], memberSize = library.memberSizes[m];
        const char *name = library.memberNames[m];
        uint32_t time = DecimalField(data + offset + 16, 12);
        std::string status = std::string("Disassembling: ") + name;
        if (status.size() > 255)
            status.resize(255);
        KXShowStatus(gDump.context, status.c_str(), nullptr);
        // Runs between members, outside Dump_DumpObject, so a break here goes straight to the
        // handler in Dump_DisassembleFile.
        Linker_CheckUserBreak();
        if (o.headers) {
            std::time_t t = std::time_t(time);
            char when[64] = "";
            // ctime may return null for a time it cannot convert, and the time is then left empty.
            // Otherwise its trailing newline is cut, because the text ends a line of its own
            // format.
            if (const char *text = std::ctime(&t)) {
                std::snprintf(when, sizeof when, "%s", text);
                when[std::strcspn(when, "\n")] = 0;
            }
            Dump_Print("\n\nDump of member %s (%d)\nOffset: %-8d  Size: %-8d  Time: %s\n", name, int(m), int(offset),
                       int(memberSize), when);
        }
        // The member inherits the archive's description, and the fields that differ are replaced.
        // Its data points into the archive buffer behind the header, so nothing is copied and the
        // buffer must outlive the call.
        DumpObjectDescription description = *gDump.archive;
        description.data = data + offset + kMemberHeaderSize;
        description.size = memberSize;
        description.spec = nullptr;
        description.path = name;
        description.displayName = name;
        description.time = time;
        Dump_DumpObject(&description);
    }
}

// Resets the state a previous request may have left and installs the disassembler hooks from the
// current options. Callers run it inside their try block after saving the memory hook, so
// EndRequest also follows when it throws.
void StartRequest(KXPluginPrivateContext *context, DumpStream *stream)
{
    gDump.context = context;
    gDump.stream = stream;
    gDump.written = 0;
    // Zero makes the first output of the request poll at once.
    gDump.nextPoll = 0;
    gDump.object = nullptr;
    gDump.archive = nullptr;
    gDump.hidden = false;
    COFFRead_Clear(&gDump.reader);
    DisasmDumpHooks hooks;
    hooks.hex = gDumpOptions.hex;
    hooks.comments = gDumpOptions.comments;
    hooks.unmangledName = Dump_DisasmUnmangle;
    Disasm_SetDumpHooks(hooks);
    if (gDumpOptions.source)
        Dump_StartSourceInterleaving();
    std::srand(unsigned(PluginOS_Clock()));
}

// What every entry point does at its end, also when the dump was abandoned.
void EndRequest(MemOutOfMemoryHook savedHook)
{
    // Must see the same `source` value as StartRequest did, or the interleaving would be ended
    // without a start or the reverse.
    if (gDumpOptions.source)
        Dump_EndSourceInterleaving();
    Disasm_ResetDumpHooks();
    Mem_ResetFunctionPool();
    Mem_SetOutOfMemoryHook(savedHook);
    COFFRead_Clear(&gDump.reader);
    // The pointers may refer to a description on the entry point's stack, as in
    // Dump_DisassembleFile, so they must not survive the request.
    gDump.object = nullptr;
    gDump.archive = nullptr;
    gDump.hidden = false;
}

}  // namespace

// ---- options ----------------------------------------------------------------

const DumpShowKeyword kDumpShowKeywords[] = {
    {"only|none", "as in '~~show none' or, e.g.,\r'~~show only,code,data'", {0}, true, false},
    {"all", "show everything", {0}, true, false},
    {"code|text", "show disassembly of code sections", {kCode}, false, false},
    {"comments", "show comments showing jump targets and decimal values", {kComments}, false, false},
    {"data", "show data sections", {kData}, false, false},
    {"debug", "show debugging information", {kDebug}, false, false},
    {"exceptions", "show exception tables", {kExceptions}, false, false},
    {"headers", "show object and section headers", {kHeaders, kSectionHeaders}, false, false},
    {"sheaders", "show section headers", {kSectionHeaders}, false, false},
    {"hex", "show addresses and opcodes in code disassembly; implies '~~show code'", {kHex}, false, false},
    {"names", "same as ~~show syms,defs", {kSymbols, kDefs}, false, false},
    {"syms|symbols", "show symbol and string tables", {kSymbols}, false, false},
    {"defs", "show symbol definition labels in code and data", {kDefs}, false, false},
    {"raw", "show sections as hex dumps", {kRaw}, false, false},
    {"allraw", "show displayed and undisplayed sections as hex dumps", {kRaw, kRawAll}, false, false},
    {"relocs",
     "show relocation tables and resolve relocatable symbol references",
     {kRelocOperands, kRelocTables},
     false,
     false},
    {"reloctabs", "show relocation tables", {kRelocTables}, false, false},
    {"source",
     "show source in disassembly (for objects compiled with debugging information only); implies '~~show code'",
     {kSource},
     false,
     false},
    {"locals", "resolve local symbol references in code when debug info is available", {kLocals}, false, false},
    {"xtables", "show exception tables", {kExceptions}, false, true},
    {"unmangled",
     "unmangle symbols as often as possible (otherwise, only at definition point)",
     {kUnmangled},
     false,
     false},
    {"verbose", "show verbose information", {kVerbose}, false, false},
};
const uint32_t kDumpShowKeywordCount = sizeof kDumpShowKeywords / sizeof kDumpShowKeywords[0];

// Sets or clears the panel switches for one keyword and returns false if it is unknown, leaving
// the panel untouched. The first pass tries the whole word, the second strips a leading "no" and
// clears instead. "nocode" fails the first pass, then matches "code" with value 0 and clears byte
// 5. The order matters for "none", which is a keyword itself and must not be read as "no" plus
// "ne".
bool Dump_ApplyShowKeyword(X86DisassemblerPanel *panel, const char *keyword)
{
    uint8_t *bytes = reinterpret_cast<uint8_t *>(panel);
    for (int pass = 0; pass < 2; pass++) {
        const char *word = keyword;
        uint8_t value = 1;
        if (pass == 1) {
            if (strncasecmp(keyword, "no", 2) != 0)
                return false;
            word = keyword + 2;
            value = 0;
        }
        for (const DumpShowKeyword &entry : kDumpShowKeywords) {
            if (!MatchesOne(entry.names, word))
                continue;
            // With "none" value is 1, so the switches become 0; "noonly" has value 0 and turns
            // them on. "all" gives 1 and "noall" 0.
            if (entry.allSwitches) {
                // "only" and "none" clear, "all" sets; their "no" forms the opposite.
                uint8_t all = std::strcmp(entry.names, "all") == 0 ? value : uint8_t(!value);
                // Starts at kHeaders so that the version bytes in front of the switches are kept.
                for (int i = kHeaders; i <= kLocals; i++)
                    bytes[i] = all;
            } else
                for (uint8_t offset : entry.offsets)
                    if (offset)
                        bytes[offset] = value;
            return true;
        }
    }
    return false;
}

void Dump_DefaultPanel(X86DisassemblerPanel *panel)
{
    *panel = X86DisassemblerPanel{};
    // The switches not named below remain 0 from the value initialization, among them debug,
    // exceptions, raw, comments and verbose.
    panel->version = 2;
    panel->show_headers = panel->show_section_headers = panel->show_symbols = 1;
    panel->show_code = panel->show_data = 1;
    panel->show_source = panel->show_reloc_tables = panel->show_hex = 1;
    panel->show_definitions = panel->show_relocs = 1;
}

// Copies the switches as one block, so DumpOptions must list its fields in the panel's order. The
// assertion notices an added or removed byte but not two swapped fields.
void Dump_SetOptions(const X86DisassemblerPanel *panel)
{
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(panel);
    uint8_t *options = reinterpret_cast<uint8_t *>(&gDumpOptions);
    static_assert(sizeof(DumpOptions) == 18);
    std::memcpy(options, bytes + kHeaders, sizeof(DumpOptions));
}

// ---- output -----------------------------------------------------------------

void Dump_VPrint(const char *format, va_list args)
{
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it works on a copy and `args` remains
    // usable for the second try.
    va_copy(copy, args);
    char small[1024];
    int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0)
        return;
    if (size_t(length) < sizeof small)
        Dump_Write(gDump.stream, small, length);
    else {
        // One byte more than the text, for the terminator that vsnprintf writes; the terminator is
        // not sent to the stream.
        std::string big(size_t(length) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, args);
        Dump_Write(gDump.stream, big.data(), length);
    }
    // Counted before Poll so that the host is told a total including this text.
    gDump.written += uint32_t(length);
    Poll();
}

void Dump_Print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    Dump_VPrint(format, args);
    va_end(args);
}

// Writes text as it is, so percent signs need no escaping. Zero and negative lengths are ignored.
void Dump_WriteText(const char *text, int32_t length)
{
    if (length <= 0)
        return;
    Dump_Write(gDump.stream, text, length);
    gDump.written += uint32_t(length);
    Poll();
}

// Prints rows of address, hex bytes and characters; `address` is just the label of the first byte,
// and width 0 means 16. With 20 bytes at address 0 the second row is labelled 0x00000010 and holds
// four bytes. A length of 0 still prints the address and a newline.
void Dump_HexDump(const uint8_t *bytes, uint32_t length, uint32_t address, uint32_t width)
{
    if (width == 0)
        width = 16;
    std::string line;
    char cell[16];
    std::snprintf(cell, sizeof cell, "0x%08x: ", address);
    line = cell;
    for (uint32_t row = 0; row < length; row += width) {
        // The newline comes before every row but the first, so a flush between rows needs no
        // special case and the final newline closes the last row.
        if (row) {
            std::snprintf(cell, sizeof cell, "\n0x%08x: ", address + row);
            line += cell;
        }
        for (uint32_t i = 0; i < width; i++) {
            if (row + i < length) {
                std::snprintf(cell, sizeof cell, "%02X", bytes[row + i]);
                line += cell;
                // A dot instead of a blank follows every eighth byte. The missing cells of a short
                // last row are filled with three blanks, the width of a cell, to keep the
                // character column aligned.
                line += (i % 8 == 7) ? '.' : ' ';
            } else
                line += "   ";
        }
        line += " '";
        for (uint32_t i = 0; i < width && row + i < length; i++) {
            uint8_t c = bytes[row + i];
            // Bytes from 0x80 up are shown as dots whatever isprint says in the current locale.
            line += (c >= 0x80 || !std::isprint(c)) ? '.' : char(c);
        }
        line += "'";
        // Flushing at about 4 KB limits the buffer and gives Poll a chance to run during a large
        // dump.
        if (line.size() > 4096) {
            Dump_WriteText(line.data(), int32_t(line.size()));
            line.clear();
        }
    }
    line += "\n";
    Dump_WriteText(line.data(), int32_t(line.size()));
}

namespace {

// Writes the message into the listing itself, unlike Dump_ReportError, which goes to the host's
// messages. The caller keeps ownership of the argument list and ends it.
void Diagnostic(const char *prefix, const char *format, va_list args)
{
    Dump_Print("%s", prefix);
    Dump_VPrint(format, args);
    Dump_Print("\n");
}

}  // namespace

void Dump_Warning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    Diagnostic("*** WARNING: ", format, args);
    va_end(args);
}

void Dump_Error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    Diagnostic("*** ERROR: ", format, args);
    va_end(args);
}

// Callback for the COFF reader. The name comes from gDump.object and not from the reader, so
// Dump_DumpObject sets that pointer before reading begins.
void Dump_ReaderWarning(COFFReader *, const char *format, ...)
{
    Dump_Print("*** WARNING in '%s': ", gDump.object ? gDump.object->path : "");
    va_list args;
    va_start(args, format);
    Dump_VPrint(format, args);
    va_end(args);
    Dump_Print("\n");
}

void Dump_ReaderError(COFFReader *, const char *format, ...)
{
    Dump_Print("*** ERROR in '%s': ", gDump.object ? gDump.object->path : "");
    va_list args;
    va_start(args, format);
    Dump_VPrint(format, args);
    va_end(args);
    Dump_Print("\n");
}

// Needs gDump.context but no stream, so it also works before StartRequest once the context is set.
// Text beyond 1023 characters is cut off.
void Dump_ReportError(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    KXReportMessage(gDump.context, nullptr, text, nullptr, MSG_ERROR, 0);
}

// Does not return; control resumes in the Dump_DumpObject that is running, which cleans up after
// the object.
void Dump_AbortObject(bool banner) { throw ObjectAbandoned{banner}; }

// Does not return. Called outside Dump_RunSectionPart, it ends the whole object.
void Dump_AbortSection() { throw SectionAbandoned{}; }

// Prefers the display name as given, then the file name part of the path. It returns an empty
// string, never null, when neither is set.
const char *Dump_ObjectTitle()
{
    if (!gDump.object)
        return "";
    if (gDump.object->displayName)
        return gDump.object->displayName;
    return gDump.object->path ? PluginOS_GetFileNamePtr(gDump.object->path) : "";
}

// ---- the object dump --------------------------------------------------------

namespace {

// Reads headers, data directories, symbols and sections in that order and stops at the first
// failure, which the caller turns into an aborted object. Symbols are marked after they have been
// read and before the sections.
bool ReadObject(const DumpObjectDescription *description)
{
    COFFReader *r = &gDump.reader;
    COFFRead_Init(r, Dump_ReaderError, Dump_ReaderWarning, description->path, description->data, description->size);
    if (!COFFRead_ReadHeaders(r) || !COFFRead_ReadDataDirectories(r) || !COFFRead_ReadSymbols(r))
        return false;
    Dump_MarkUniqueSymbols();
    if (!COFFRead_ReadSections(r))
        return false;
    // Line information is prepared just for source interleaving, after the sections it may draw on
    // are available.
    if (gDumpOptions.source) {
        Linker_CheckUserBreak();
        Dump_PrepareLineInfo(description);
    }
    if (gDumpOptions.debug || gDumpOptions.locals)
        Dump_ResetCodeViewDump();
    return true;
}

// Prints the parts of an object that ReadObject has loaded. Import records and DBG files have
// their own short layouts and return early; other kinds run through the full sequence, where order
// decides the order of the listing.
void DumpParts()
{
    COFFReader *r = &gDump.reader;
    Dump_DumpFileHeader();
    if (r->headerKind == kCOFFHeaderImportObject) {
        Dump_DumpImportRecord();
        return;
    }
    if (r->headerKind == kCOFFHeaderDBG) {
        Dump_DumpSectionHeaders();
        // In a DBG file the debug directory follows the section table and the exported names. A
        // table at 48 with 5 sections of 40 bytes and 100 bytes of names puts it at 348. The sum
        // is made in 64 bits so that large fields cannot wrap past the check below.
        uint64_t at = uint64_t(r->sectionTablePos) + uint64_t(r->sectionsRead) * 40 + r->dbgExportedNamesSize;
        uint32_t size = r->dbgDebugDirectorySize;
        if (at <= r->size) {
            // A directory reaching beyond the file is shortened to the bytes present; one that
            // starts beyond the end is left out.
            size = uint32_t(std::min<uint64_t>(size, r->size - at));
            Dump_DumpDebugDirectory(r->data + at, size);
        }
        return;
    }
    Dump_DumpOptionalHeader();
    Dump_DumpDataDirectories();
    Dump_DumpImageDirectories();
    Dump_DumpSectionHeaders();
    Dump_DumpSymbolTable();
    Dump_DumpStringTable();
    Dump_DumpSectionData();
    Dump_DumpImageDebugDirectory();
}

}  // namespace

// Dumps one object within a request that is already started. Abandoned objects and sections stop
// here, so an archive goes on to its next member; DumpAbandoned and user breaks are passed on
// after the cleanup.
void Dump_DumpObject(const DumpObjectDescription *description)
{
    Mem_ResetFunctionPool();
    Mem_LockFunctionPool();
    MemOutOfMemoryHook saved = Mem_SetOutOfMemoryHook(OutOfMemory);
    // Restored at the end, so that between members gDump.object is the archive's description
    // again.
    const DumpObjectDescription *previous = gDump.object;
    gDump.object = description;
    gDump.relocWarningGiven = false;
    gDump.dumped = 0;
    COFFRead_Clear(&gDump.reader);
    try {
        if (!description->data || description->size == 0)
            Dump_Warning("Empty object data in '%s'\n", description->path ? description->path : "");
        else {
            // The reader has already reported the cause through its callbacks, so just the banner
            // is added.
            if (!ReadObject(description))
                throw ObjectAbandoned{true};
            DumpParts();
        }
    } catch (const ObjectAbandoned &abandoned) {
        if (abandoned.banner)
            Dump_Print("\n***\n*** Aborted disassembly of object file '%s'\n***\n",
                       description->path ? description->path : "");
    } catch (const SectionAbandoned &) {
        // A section point outside a section's dump ends the object.
    } catch (...) {
        // The same cleanup as on the normal path. It has to happen before the rethrow because
        // EndRequest neither unlocks the pool nor drops the locals.
        Dump_ResetCodeViewDump();
        Dump_ClearLocals();
        Mem_UnlockFunctionPool();
        Mem_ResetFunctionPool();
        Mem_SetOutOfMemoryHook(saved);
        COFFRead_Clear(&gDump.reader);
        gDump.object = previous;
        throw;
    }
    // The type table and the locals point into this object's bytes.
    Dump_ResetCodeViewDump();
    Dump_ClearLocals();
    Mem_UnlockFunctionPool();
    Mem_ResetFunctionPool();
    Mem_SetOutOfMemoryHook(saved);
    // Has to be tested before COFFRead_Clear resets the reader that holds the flag.
    if (gDump.reader.clamped)
        Dump_Print("\n***\n*** Invalid object structure was adjusted in memory.\n*** There's nothing to see "
                   "here.\n***\n");
    COFFRead_Clear(&gDump.reader);
    gDump.object = previous;
}

// Runs a section's dump inside the section recovery point; used by
// DumpSections through this hook so that the exception types stay here.
bool Dump_RunSectionPart(void (*part)(void *), void *context)
{
    try {
        part(context);
        return true;
    } catch (const SectionAbandoned &) {
        // Tells the caller that the part stopped early. Text already written stays in the listing,
        // and the other exception types pass through.
        return false;
    }
}

void Dump_DisassembleObjectData(KXPluginPrivateContext *context, const DumpObjectDescription *description,
                                DumpStream *stream)
{
    // Taken before the try block so that both exits can hand the original hook back to EndRequest.
    MemOutOfMemoryHook saved = Mem_GetOutOfMemoryHook();
    try {
        StartRequest(context, stream);
        Dump_DumpObject(description);
        // Skipped when the dump was abandoned. That case still returns normally, so the caller
        // does not learn of it from this function.
        Dump_Print("\n");
    } catch (const DumpAbandoned &) {
    } catch (...) {
        // A user break leaves for the request's recovery point.
        EndRequest(saved);
        throw;
    }
    EndRequest(saved);
}

void Dump_DisassembleFile(KXPluginPrivateContext *context, const DumpObjectDescription *description, DumpStream *stream)
{
    MemOutOfMemoryHook saved = Mem_GetOutOfMemoryHook();
    // A local copy, because its data and size are replaced by the buffer read below while the
    // caller's description is const.
    DumpObjectDescription archive = *description;
    int fd = -1;
    try {
        StartRequest(context, stream);
        const char *path = archive.path ? archive.path : "";
        uint32_t size = 0;
        int error = PluginOS_OpenRead(path, &fd);
        if (error == 0)
            error = PluginOS_GetSize(fd, &size);
        uint8_t *data = nullptr;
        if (error == 0) {
            // Asks for at least one byte, so an empty file does not depend on how a zero-sized
            // request is answered.
            data = static_cast<uint8_t *>(Mem_GlobalAlloc(size ? size : 1));
            if (!data)
                error = 0;
            else
                error = PluginOS_Read(fd, data, size);
        }
        if (fd >= 0) {
            PluginOS_Close(fd);
            // Marks the file as closed, so that neither the handler nor the end of the function
            // closes it again.
            fd = -1;
        }
        // A failed allocation leaves error at 0, so the pointer has to be tested as well.
        if (error != 0 || !data) {
            Dump_ReportError("Could not read '%s' (error %d)\n", path, error);
            throw DumpAbandoned{kKXRequestFailed};
        }
        // Eight bytes are the magic alone, with no members behind it; such a file yields just the
        // final newline.
        if (size > 8) {
            archive.data = data;
            archive.size = size;
            gDump.archive = &archive;
            gDump.object = &archive;
            DumpArchive(data, size);
        }
        Dump_Print("\n");
    } catch (const DumpAbandoned &) {
    } catch (...) {
        if (fd >= 0)
            PluginOS_Close(fd);
        EndRequest(saved);
        throw;
    }
    if (fd >= 0)
        PluginOS_Close(fd);
    EndRequest(saved);
}

namespace {

// Returns false for a null path, a file that cannot be opened or read, and a magic longer than the
// eight-byte buffer.
bool FileBegins(const char *path, const char *magic, uint32_t length)
{
    int fd = -1;
    if (!path || PluginOS_OpenRead(path, &fd) != 0)
        return false;
    uint8_t head[8];
    bool begins =
        length <= sizeof head && PluginOS_ReadAt(fd, 0, head, length) == 0 && std::memcmp(head, magic, length) == 0;
    PluginOS_Close(fd);
    return begins;
}

}  // namespace

bool Dump_IsArchiveFile(const char *path) { return FileBegins(path, "!<arch>\n", 8); }

// "DI" is the signature of a separate debug file (DBG).
bool Dump_IsDebugFile(const char *path) { return FileBegins(path, "DI", 2); }

void Dump_DisassembleProjectFile(KXPluginPrivateContext *context, const DumpObjectDescription *description,
                                 DumpStream *stream)
{
    // The library importer stores its record without data, so the archive
    // test comes before the test for data.
    if (description->data && description->size) {
        // The size test comes first so that memcmp does not read past a short buffer. An archive
        // held in memory is dumped from its path instead, since Dump_DisassembleFile reads the
        // file itself.
        if (description->size >= 8 && std::memcmp(description->data, "!<arch>\n", 8) == 0) {
            DumpObjectDescription file = *description;
            file.data = nullptr;
            file.size = 0;
            Dump_DisassembleFile(context, &file, stream);
        } else
            Dump_DisassembleObjectData(context, description, stream);
        return;
    }
    if (Dump_IsArchiveFile(description->path)) {
        Dump_DisassembleFile(context, description, stream);
        return;
    }
    DumpObjectDescription file = *description;
    std::vector<uint8_t> bytes;
    int fd = -1;
    uint32_t size = 0;
    // A null path becomes a nonzero error and so takes the same report as a failed open.
    int error = description->path ? PluginOS_OpenRead(description->path, &fd) : 2;
    if (error == 0)
        error = PluginOS_GetSize(fd, &size);
    if (error == 0) {
        bytes.resize(size);
        error = PluginOS_Read(fd, bytes.data(), size);
    }
    if (fd >= 0)
        PluginOS_Close(fd);
    if (error != 0) {
        // StartRequest has not run on this path, and Dump_ReportError needs the context.
        gDump.context = context;
        Dump_ReportError("Could not read '%s' (error %d)\n", description->path ? description->path : "", error);
        return;
    }
    // The vector owns the bytes and outlives the call. An empty file gets here with size 0, and
    // Dump_DumpObject answers it with its warning about empty object data.
    file.data = bytes.data();
    file.size = size;
    Dump_DisassembleObjectData(context, &file, stream);
}
