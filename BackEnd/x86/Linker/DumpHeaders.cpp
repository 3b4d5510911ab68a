// File, import and DBG headers, the optional header and data directories,
// the import record, the section header table, the symbol and string
// tables, and the names every dump part gives symbols.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>

#include "BackEnd/x86/Linker/DumpParts.h"
#include "BackEnd/x86/Linker/UnmangleX86.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

// Prints the headers, import record, section table, symbol table and string table of the object
// held in gDump. Apart from the import record, each part checks the options itself: a decoded
// listing when the part is switched on, then a hex dump of the same bytes when RawWanted agrees.
// Helpers that turn numbers into text reuse static buffers or gDump.text, so one print call can't
// take two results from the same buffer. Dump_SymbolName supplies symbol names and reads the marks
// set by Dump_MarkUniqueSymbols, which therefore has to run after loading and before printing.
const DumpOptions &O() { return gDumpOptions; }

// Raw bytes need the raw option and, besides, either the part's own listing or rawAll. With raw
// set and the headers switched off, the header bytes appear if rawAll is set and not otherwise.
bool RawWanted(bool shown) { return O().raw && (shown || O().rawAll); }

// A missing name reads as an empty string, so callers can compare it or look at its first
// character without a null check.
const char *Text(NameNode *name) { return name ? name->text : ""; }

// A title with the object's display name when it has one.
void NamedTitle(const char *title)
{
    if (gDump.object && gDump.object->displayName)
        Dump_Print("\n\n\t\t\t*** %s (%s) ***\n\n", title, gDump.object->displayName);
    else
        Dump_Print("\n\n\t\t\t*** %s ***\n\n", title);
}

// The attribute lets the compiler check the arguments against the format: the format is the third
// parameter and the values start at the fourth.
void Append(char *buffer, size_t capacity, const char *format, ...) __attribute__((format(printf, 3, 4)));
void Append(char *buffer, size_t capacity, const char *format, ...)
{
    // The end is found by the terminator, so the buffer has to hold a string already; the callers
    // here store 0 in its first byte before the first Append. A full buffer keeps its text
    // unchanged, and a piece that doesn't fit is cut by vsnprintf.
    size_t used = std::strlen(buffer);
    if (used + 1 >= capacity)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer + used, capacity - used, format, args);
    va_end(args);
}

const char *SubsystemName(uint16_t subsystem)
{
    // Holds the hex form of a value without a name, until the next such value overwrites it. The
    // other name helpers keep a buffer like this of their own, so different helpers can be used in
    // one print call.
    static char other[16];
    switch (subsystem) {
    case 0: return "unknown";
    case 1: return "native";
    case 2: return "Windows GUI";
    case 3: return "Windows CUI (Console)";
    case 7: return "POSIX";
    case 9: return "Windows CE GUI";
    default: std::snprintf(other, sizeof other, "0x%04x", subsystem); return other;
    }
}

const char *DLLFlagNames(uint16_t flags)
{
    static char text[96];
    text[0] = 0;
    if (flags & 0x0800)
        Append(text, sizeof text, "NO_BIND ");
    if (flags & 0x2000)
        Append(text, sizeof text, "WDM_DRIVER ");
    if (flags & 0x8000)
        Append(text, sizeof text, "TERMINAL_SERVER_AWARE ");
    // 0x57FF is what remains of the 16 bits once the three named ones are taken out, so a flag
    // without a name still shows. Flags 0x8040 give "TERMINAL_SERVER_AWARE 0x0040". A new name
    // above needs its bit removed from this mask, or the flag is printed twice.
    if (flags & 0x57FF)
        Append(text, sizeof text, "0x%04x", unsigned(flags & 0x57FF));
    return text;
}

const char *DirectoryName(uint32_t index)
{
    static const char *const kNames[] = {
        "Export Table",
        "Import Table",
        "Resource Table",
        "Exception Table",
        "Certificate Table",
        "Base Relocation Table",
        "Debug",
        "Architecture",
        "Global Ptr",
        "TLS Table",
        "Load Config Table",
        "Bound Import Table",
        "Import Address Table",
        "Delay Import Descriptor",
        "COM+ Runtime Header",
    };
    static char other[16];
    // The names cover indices 0 to 14, so the index is tested before the table is read; index 15
    // prints as "0x000f".
    if (index < 15)
        return kNames[index];
    std::snprintf(other, sizeof other, "0x%04x", unsigned(index));
    return other;
}

const char *ImportTypeText(uint16_t type)
{
    static char text[64];
    static const char *const kTypes[] = {"CODE", "DATA", "CONST"};
    static const char *const kNameTypes[] = {"ORDINAL", "NAME", "NAME_NOPREFIX", "NAME_UNDECORATE"};
    text[0] = 0;
    // Bits 0 and 1 hold the import type, where 3 has no name and is shown as hex. Bits 2 and 3
    // hold the name type, and all four of its values are named. Type 0x0009 has 1 in the low pair
    // and 2 in the next, which gives "DATA + NAME_NOPREFIX".
    if ((type & 3) < 3)
        Append(text, sizeof text, "%s", kTypes[type & 3]);
    else
        Append(text, sizeof text, "0x%02x", unsigned(type & 3));
    Append(text, sizeof text, " + %s", kNameTypes[(type >> 2) & 3]);
    // The bits above those four are added as they stand: 0x0014 gives "CODE + NAME + 0x0010".
    if (type & 0xFFF0)
        Append(text, sizeof text, " + 0x%04x", unsigned(type & 0xFFF0));
    return text;
}

const char *StorageClassName(uint8_t storage)
{
    static char other[8];
    switch (storage) {
    case 2: return "EXTERNAL";
    case 3: return "STATIC";
    case 6: return "LABEL";
    case 101: return "FUNCTION";
    case 103: return "FILE";
    case 104: return "SECTION";
    case 105: return "WEAK_EXTERNAL";
    default: std::snprintf(other, sizeof other, "0x%02x", unsigned(storage)); return other;
    }
}

const char *SelectionName(uint8_t selection)
{
    static const char *const kNames[] = {"NODUPLICATES", "ANY", "SAME_SIZE", "EXACT_MATCH", "ASSOCIATIVE", "LARGEST"};
    static char other[8];
    // Names start at selection 1, hence the subtraction; 0 falls through to hex and prints
    // "0x0000".
    if (selection >= 1 && selection <= 6)
        return kNames[selection - 1];
    std::snprintf(other, sizeof other, "0x%04x", unsigned(selection));
    return other;
}

// Returns a string of its own, so that two names can stand in one print call although
// Dump_SymbolName has a single buffer. Index 0 means no symbol here, not the first one.
std::string IndexName(uint32_t index) { return index ? Dump_SymbolName(index) : "none"; }

// Prints a symbol's auxiliary entries under a line that names their owner. That line appears even
// when the symbol has no entries. The kind of an entry decides which of its fields are printed.
void DumpAuxiliary(const COFFReadSymbol *symbol)
{
    static const char *const kKinds[] = {"unknown",       "skipped", "ignored",  "file",
                                         "weak external", "section", "function", "bf/ef"};
    const char *name = Text(symbol->name);
    Dump_Print("%-5d  %s", int(symbol->index), Dump_SymbolName(uint32_t(symbol->index)));
    if (std::strcmp(name, ".lf") == 0 || std::strcmp(name, ".ef") == 0)
        Dump_Print(" (%d)", int(symbol->value));
    Dump_Print(":\n");
    for (uint32_t a = 0; a < symbol->auxCount; a++) {
        const COFFReadAux &aux = symbol->aux[a];
        // Auxiliary entries occupy the table slots right after their owner, so those of symbol 10
        // are numbered 11, 12 and so on.
        int entry = symbol->index + 1 + int(a);
        // kKinds has eight names, so the kind is tested before it is used as an index.
        if (aux.kind < 8)
            Dump_Print("%5d  %s\n", entry, kKinds[aux.kind]);
        else
            Dump_Print("%5d  Unknown (%d)\n", entry, int(aux.kind));
        switch (aux.kind) {
        case kCOFFAuxFile:
            // A file name can span several entries; it is printed once, under the first, and the
            // others keep just their numbered line.
            if (a == 0)
                Dump_Print("       %s\n", aux.fileName ? aux.fileName : "");
            break;
        case kCOFFAuxWeakExternal:
            // This calls Dump_SymbolName directly, so tag index 0 names symbol 0 here, where
            // IndexName would say "none". The flag names live in gDump.text, a different buffer,
            // so both fit in one call.
            Dump_Print("       index: %d (%s), flags: 0x%04x (%s)\n", int(aux.tagIndex), Dump_SymbolName(aux.tagIndex),
                       unsigned(aux.characteristics), Dump_SectionFlagNames(aux.characteristics));
            break;
        case kCOFFAuxSection:
            Dump_Print("       number: %d, length: %d, nrelocs: %d, nlines: %d,\n       csum: 0x%x, comdat "
                       "selection: %d (%s)\n",
                       int(aux.number), int(aux.length), int(aux.relocCount), int(aux.lineCount),
                       unsigned(aux.checksum), int(aux.selection), SelectionName(aux.selection));
            break;
        case kCOFFAuxFunction:
            Dump_Print("       index: %d (%s), size: %d,\n       lines: 0x%08x, next: %d (%s)\n", int(aux.tagIndex),
                       IndexName(aux.tagIndex).c_str(), int(aux.totalSize), unsigned(aux.lineNumberPointer),
                       int(aux.nextFunction), IndexName(aux.nextFunction).c_str());
            break;
        case kCOFFAuxBeginEnd:
            Dump_Print("       lineno: %d, next: %d (%s)\n", int(aux.line), int(aux.word3),
                       IndexName(aux.word3).c_str());
            break;
        case kCOFFAuxContinuation: break;
        default:
            // The entry's bytes, so that the next entry keeps its own line.
            Dump_HexDump(aux.raw, 18, 0, 18);
            break;
        }
    }
}

// The symbol that turns the hidden display mode on. The mode is kept
// inert: it is remembered, but changes nothing in the output.
constexpr const char *kHiddenName = "___I_choose_you_Pikachu";

}  // namespace

const char *Dump_MachineName(uint16_t machine)
{
    static char other[16];
    switch (machine) {
    case 0x14c: return "i386";
    case 0x14d: return "i486";
    case 0x14e: return "i586";
    case 0x149: return "i86";
    case 0: return "UNKNOWN";
    default: std::snprintf(other, sizeof other, "0x%04x", unsigned(machine)); return other;
    }
}

// Formats the stamp in the machine's local time zone, so the same object can show different times
// on different machines. The text is empty when the conversion fails.
const char *Dump_TimeText(uint32_t time)
{
    static char text[64];
    text[0] = 0;
    std::time_t t = std::time_t(time);
    if (const std::tm *local = std::localtime(&t))
        if (const char *ascii = std::asctime(local)) {
            std::snprintf(text, sizeof text, "%s", ascii);
            // asctime ends its text with a newline, which would break the line before the caller's
            // closing parenthesis.
            text[std::strcspn(text, "\n")] = 0;
        }
    return text;
}

// The position in kNames is the bit number, so entries can't be moved. Flags 0x0102 have bits 1
// and 8 and give "EXECUTABLE_IMAGE 32BIT_MACHINE ". The result is in gDump.text, which
// Dump_SectionFlagNames also fills, so the two can't be used in one print call.
const char *Dump_FileHeaderFlagNames(uint16_t flags)
{
    static const char *const kNames[16] = {
        "RELOCS_STRIPPED ",
        "EXECUTABLE_IMAGE ",
        "LINE_NUMS_STRIPPED ",
        "LOCAL_SYMS_STRIPPED ",
        "AGGRESSIVE_WS_TRIM ",
        "LARGE_ADDRESS_AWARE ",
        "16BIT_MACHINE ",
        "BYTES_REVERSED_LO ",
        "32BIT_MACHINE ",
        "DEBUG_STRIPPED ",
        "REMOVABLE_RUN_FROM_SWAP ",
        "NET_RUN_FROM_SWAP ",
        "SYSTEM ",
        "DLL ",
        "UP_SYSTEM_ONLY ",
        "BYTES_REVERSED_HI ",
    };
    char *text = gDump.text;
    text[0] = 0;
    for (int bit = 0; bit < 16; bit++)
        if (flags & (1u << bit))
            Append(text, sizeof gDump.text, "%s", kNames[bit]);
    return text;
}

// Lists the names in ascending bit order, with the alignment between the two tables because its
// bits lie between theirs. 0x60500020 gives "CNT_CODE ALIGN_16BYTES MEM_EXECUTE MEM_READ ". The
// result stays in gDump.text until that is filled again.
const char *Dump_SectionFlagNames(uint32_t flags)
{
    struct Flag {
        uint32_t bit;
        const char *name;
    };
    static const Flag kBefore[] = {
        {0x4, "TYPE_GROUPED "},        {0x8, "NO_PAD "},
        {0x20, "CNT_CODE "},           {0x40, "INITIALIZED_DATA "},
        {0x80, "UNINITIALIZED_DATA "}, {0x100, "LNK_OTHER "},
        {0x200, "LNK_INFO "},          {0x800, "LNK_REMOVE "},
        {0x1000, "LNK_COMDAT "},       {0x8000, "MEM_FARDATA "},
        {0x20000, "MEM_PURGEABLE "},   {0x20000, "MEM_16BIT "},
        {0x40000, "MEM_LOCKED "},      {0x80000, "MEM_PRELOAD "},
    };
    static const Flag kAfter[] = {
        {0x1000000, "LNK_NRELOC_OVFL "}, {0x2000000, "MEM_DISCARDABLE "}, {0x4000000, "MEM_NOT_CACHED "},
        {0x8000000, "MEM_NOT_PAGED "},   {0x10000000, "MEM_SHARED "},     {0x20000000, "MEM_EXECUTE "},
        {0x40000000, "MEM_READ "},       {0x80000000, "MEM_WRITE "},
    };
    char *text = gDump.text;
    text[0] = 0;
    for (const Flag &f : kBefore)
        if (flags & f.bit)
            Append(text, sizeof gDump.text, "%s", f.name);
    // Bits 20 to 23 are a number, not flags: the power of two plus one, with 0 for no stated
    // alignment. A value of 5 gives 1 << 4, or 16 bytes, and 1 gives 1 byte.
    uint32_t align = (flags >> 20) & 0xF;
    if (align)
        Append(text, sizeof gDump.text, "ALIGN_%dBYTES ", 1 << (align - 1));
    for (const Flag &f : kAfter)
        if (flags & f.bit)
            Append(text, sizeof gDump.text, "%s", f.name);
    // The bits of this mask have no entry in either table and are added as one hex number. A bit
    // that gets a name has to leave the mask, or it is shown twice.
    if (flags & 0x12413)
        Append(text, sizeof gDump.text, "0x%04x", unsigned(flags & 0x12413));
    return text;
}

// Returns the readable form of a decorated name, or null when the option is off, the name is null
// or empty, or unmangling yields nothing new. Callers take null as a sign to print the plain name
// alone. The result is in a static buffer that the next call overwrites.
const char *Dump_UnmangledName(const char *name, int flag)
{
    static char buffer[4096];
    if (!O().unmangled || !name || !*name)
        return nullptr;
    const char *readable = UnmangleX86_UnmangleSymbol(name, buffer, sizeof buffer, false, flag != 0, false);
    if (!readable || std::strcmp(readable, name) == 0)
        return nullptr;
    return readable;
}

// Marks the symbols whose name occurs once; Dump_SymbolName adds a section number to repeated
// names that begin with a dot. Two passes are needed, because at a name's first occurrence the
// later ones haven't been counted yet.
void Dump_MarkUniqueSymbols()
{
    COFFReader *r = &gDump.reader;
    // Names are interned, so equal names are one node.
    std::unordered_map<const NameNode *, uint32_t> counts;
    for (COFFReadSymbol *s = r->firstSymbol; s; s = s->next)
        counts[s->name]++;
    for (COFFReadSymbol *s = r->firstSymbol; s; s = s->next)
        s->uniqueMark = counts[s->name] == 1;
}

// Gives a symbol's name, with the readable form in quotes when there is one. All built texts share
// one static buffer and are cut at 255 characters, so copy the result before asking for a second
// name.
const char *Dump_SymbolName(uint32_t index)
{
    static char text[256];
    COFFReader *r = &gDump.reader;
    // A bad index yields text and not an error, since indices reach this from auxiliary entries as
    // they were stored. The hex number in the output then shows what the entry held.
    if (index >= r->symbolEntries || !r->symbols) {
        std::snprintf(text, sizeof text, "0x%04x", unsigned(index));
        return text;
    }
    const COFFReadSymbol *s = r->symbols[index];
    if (!s) {
        std::snprintf(text, sizeof text, "AUX:0x%04x", unsigned(index));
        return text;
    }
    const char *name = Text(s->name);
    // The readable forms use their own buffer; copy before the next call.
    if (name[0] == '.') {
        // Names with a leading dot, such as section names, can be shared by many symbols and need
        // something to tell them apart. If the next symbol is a function in the same section, its
        // name is added, as in ".text (_main)"; otherwise a repeated name gets its section number,
        // as in ".text (#3)".
        const COFFReadSymbol *next = s->next;
        if (next && next->section == s->section && next->type == 0x20) {
            std::string nextName = Text(next->name);
            const char *readable = Dump_UnmangledName(nextName.c_str(), 0);
            if (readable)
                std::snprintf(text, sizeof text, "%s (%s '%s')", name, nextName.c_str(), readable);
            else
                std::snprintf(text, sizeof text, "%s (%s)", name, nextName.c_str());
        } else if (!s->uniqueMark)
            std::snprintf(text, sizeof text, "%s (#%d)", name, int(s->section));
        else
            std::snprintf(text, sizeof text, "%s", name);
        return text;
    }
    const char *readable = Dump_UnmangledName(name, 0);
    if (readable)
        std::snprintf(text, sizeof text, "%s '%s'", name, readable);
    else
        std::snprintf(text, sizeof text, "%s", name);
    return text;
}

void Dump_DumpFileHeader()
{
    COFFReader *r = &gDump.reader;
    if (O().headers) {
        // Which of the reader's fields have a meaning depends on the kind of header, so each kind
        // has its own listing. Any kind not named here is printed as an ordinary COFF header.
        switch (r->headerKind) {
        case kCOFFHeaderImportObject:
            NamedTitle("IMPORT HEADER");
            // The two signature words are read from the first four bytes of the data, while the
            // other lines use fields the reader holds already.
            Dump_Print("sig1       = 0x%04x\n", unsigned(COFFRead_GetU16(r->data)));
            Dump_Print("sig2       = 0x%04x\n", unsigned(COFFRead_GetU16(r->data + 2)));
            Dump_Print("version    = %d\n", int(r->importVersion));
            Dump_Print("machine    = 0x%04x (%s)\n", unsigned(r->machine), Dump_MachineName(r->machine));
            Dump_Print("timestamp  = 0x%08x (%s)\n", unsigned(r->timeStamp), Dump_TimeText(r->timeStamp));
            Dump_Print("datasize   = %d\n", int(r->importDataSize));
            Dump_Print("ordinal    = %d\n", int(r->importOrdinalOrHint));
            Dump_Print("importtype = 0x%04x (%s)\n", unsigned(r->importType), ImportTypeText(r->importType));
            break;
        case kCOFFHeaderDBG:
            Dump_Print("\n\n\t\t\t*** DEBUG HEADER (%s) ***\n\n", Dump_ObjectTitle());
            // The signature is also shown as two characters, the low byte first, which is the
            // order they have in the file.
            Dump_Print("signature          = 0x%04x (%c%c)\n", unsigned(r->dbgSignature), r->dbgSignature & 0xFF,
                       r->dbgSignature >> 8);
            Dump_Print("flags              = 0x%04x\n", unsigned(r->dbgFlags));
            Dump_Print("machine            = 0x%04x (%s)\n", unsigned(r->machine), Dump_MachineName(r->machine));
            Dump_Print("characteristics    = 0x%08x (%s)\n", unsigned(r->characteristics),
                       Dump_FileHeaderFlagNames(r->characteristics));
            Dump_Print("timestamp          = 0x%08x (%s)\n", unsigned(r->timeStamp), Dump_TimeText(r->timeStamp));
            Dump_Print("checksum           = 0x%08x\n", unsigned(r->dbgChecksum));
            Dump_Print("imagebase          = 0x%08x\n", unsigned(r->dbgImageBase));
            Dump_Print("imagesize          = 0x%08x\n", unsigned(r->dbgImageSize));
            Dump_Print("numsections        = %d\n", int(r->dbgSectionCount));
            Dump_Print("exportednamessize  = 0x%08x\n", unsigned(r->dbgExportedNamesSize));
            Dump_Print("debugdirectorysize = 0x%08x\n", unsigned(r->dbgDebugDirectorySize));
            Dump_Print("sectionalignment   = 0x%08x\n", unsigned(r->dbgSectionAlignment));
            break;
        default:
            Dump_Print("\n\n\t\t\t*** COFF HEADER (%s) ***\n\n", Dump_ObjectTitle());
            Dump_Print("machine            = 0x%04x (%s)\n", unsigned(r->machine), Dump_MachineName(r->machine));
            Dump_Print("numsections        = %d\n", int(r->sectionCount));
            Dump_Print("timestamp          = 0x%08x (%s)\n", unsigned(r->timeStamp), Dump_TimeText(r->timeStamp));
            Dump_Print("symboltableoffset  = 0x%08x\n", unsigned(r->symbolTablePos));
            Dump_Print("numberofsymbols    = %d\n", int(r->symbolCount));
            Dump_Print("optionalheadersize = %d\n", int(r->optionalHeaderSize));
            Dump_Print("characteristics    = 0x%08x (%s)\n", unsigned(r->characteristics),
                       Dump_FileHeaderFlagNames(r->characteristics));
            break;
        }
    }
    if (RawWanted(O().headers)) {
        Dump_Print("\n\n\t\t\t*** RAW DATA (object header) ***\n\n");
        // Shows up to 20 bytes, cut at the end of the data. The inner min keeps the subtraction
        // from wrapping: size 100 and offset 90 leave 10 bytes, and an offset past the end leaves
        // 0.
        Dump_HexDump(r->data + r->headerOffset, std::min<uint32_t>(20, r->size - std::min(r->size, r->headerOffset)), 0,
                     0);
    }
}

// The record follows a 20-byte header: the symbol name, then the DLL name, each ended by a zero
// byte. The DLL is stored second but printed first. No option is checked here, so that choice is
// the caller's.
void Dump_DumpImportRecord()
{
    COFFReader *r = &gDump.reader;
    const char *begin = reinterpret_cast<const char *>(r->data) + 20;
    const char *end = reinterpret_cast<const char *>(r->data) + r->size;
    std::string symbol, dll;
    // Data of 20 bytes or fewer has nothing after the header, and both names stay empty.
    if (begin < end) {
        // The search is bounded by the end of the data. A symbol without its zero byte runs to
        // that end and leaves the DLL name empty. The bytes "_f", 0, "a.dll", 0 give the symbol
        // "_f" and the DLL "a.dll".
        const char *nul = static_cast<const char *>(std::memchr(begin, 0, size_t(end - begin)));
        symbol.assign(begin, nul ? nul : end);
        if (nul && nul + 1 < end) {
            const char *nul2 = static_cast<const char *>(std::memchr(nul + 1, 0, size_t(end - nul - 1)));
            dll.assign(nul + 1, nul2 ? nul2 : end);
        }
    }
    // The column is at least 32 wide and grows with the DLL name, so that the symbol stays under
    // its heading.
    int width = std::max<int>(32, int(dll.size()));
    Dump_Print("\n\n\t\t\t*** IMPORT RECORD ***\n\n");
    Dump_Print("%-*s  %s", width, "DLL base filename", "symbol\n\n");
    if (const char *readable = Dump_UnmangledName(symbol.c_str(), 0))
        Dump_Print("%-*s  %-48s '%s'\n", width, dll.c_str(), symbol.c_str(), readable);
    else
        Dump_Print("%-*s  %s\n", width, dll.c_str(), symbol.c_str());
}

void Dump_DumpOptionalHeader()
{
    COFFReader *r = &gDump.reader;
    // Object files usually have no optional header, and then not even a title is printed.
    if (r->optionalHeaderSize == 0)
        return;
    if (O().headers) {
        NamedTitle("COFF OPTIONAL HEADER");
        Dump_Print("magic              = 0x%04x\n", unsigned(r->magic));
        Dump_Print("linker version     = %d.%d\n", int(r->linkerMajor), int(r->linkerMinor));
        Dump_Print("codesize           = 0x%08x\n", unsigned(r->sizeOfCode));
        Dump_Print("initdatasize       = 0x%08x\n", unsigned(r->sizeOfInitializedData));
        Dump_Print("uninitdatasize     = 0x%08x\n", unsigned(r->sizeOfUninitializedData));
        Dump_Print("entrypointRVA      = 0x%08x\n", unsigned(r->entryPoint));
        Dump_Print("baseofcode         = 0x%08x\n", unsigned(r->baseOfCode));
        Dump_Print("baseofdata         = 0x%08x\n", unsigned(r->baseOfData));
        Dump_Print("imagebase          = 0x%08x\n", unsigned(r->imageBase));
        Dump_Print("sectionalignment   = 0x%08x\n", unsigned(r->sectionAlignment));
        Dump_Print("filealignment      = 0x%08x\n", unsigned(r->fileAlignment));
        Dump_Print("opsys version      = %d.%d\n", int(r->osMajor), int(r->osMinor));
        Dump_Print("user version       = %d.%d\n", int(r->imageMajor), int(r->imageMinor));
        Dump_Print("subsystem version  = %d.%d\n", int(r->subsystemMajor), int(r->subsystemMinor));
        Dump_Print("reserved           = 0x%08x\n", unsigned(r->win32Version));
        Dump_Print("imagesize          = 0x%08x\n", unsigned(r->sizeOfImage));
        Dump_Print("headersize         = 0x%08x\n", unsigned(r->sizeOfHeaders));
        Dump_Print("filechecksum       = 0x%08x\n", unsigned(r->checksum));
        Dump_Print("subsystem          = 0x%04x (%s)\n", unsigned(r->subsystem), SubsystemName(r->subsystem));
        Dump_Print("dllflags           = 0x%04x (%s)\n", unsigned(r->dllCharacteristics),
                   DLLFlagNames(r->dllCharacteristics));
        Dump_Print("stackreservesize   = 0x%08x\n", unsigned(r->stackReserve));
        Dump_Print("stackcommitsize    = 0x%08x\n", unsigned(r->stackCommit));
        Dump_Print("heapreservesize    = 0x%08x\n", unsigned(r->heapReserve));
        Dump_Print("heapcommitsize     = 0x%08x\n", unsigned(r->heapCommit));
        if (O().verbose) {
            Dump_Print("loaderflags        = 0x%08x (obsolete)\n", unsigned(r->loaderFlags));
            Dump_Print("# data directories = %d\n", int(r->dataDirectoryCount));
        }
    }
    // The position is tested first so that the size left after it can't wrap. The dump covers the
    // stated header size or what is left of the data, whichever is smaller.
    if (RawWanted(O().headers) && r->optionalHeaderPos < r->size) {
        Dump_Print("\n\n\t\t\t*** RAW DATA (optional header) ***\n\n");
        Dump_HexDump(r->data + r->optionalHeaderPos,
                     std::min<uint32_t>(r->optionalHeaderSize, r->size - r->optionalHeaderPos), r->optionalHeaderPos,
                     0);
    }
}

void Dump_DumpDataDirectories()
{
    COFFReader *r = &gDump.reader;
    if (r->optionalHeaderSize == 0 || r->dataDirectoryCount == 0 || !r->dataDirectories)
        return;
    if (O().headers) {
        NamedTitle("DATA DIRECTORIES");
        Dump_Print("%-32s  RVA         size\n\n", "name");
        // Directories of size 0 are left out, but i still counts them, so names stay matched to
        // their slots: with slot 0 empty, slot 1 is still "Import Table".
        for (uint32_t i = 0; i < r->dataDirectoryCount; i++)
            if (r->dataDirectories[i].size)
                Dump_Print("%-32s  0x%08x  0x%08x\n", DirectoryName(i), unsigned(r->dataDirectories[i].rva),
                           unsigned(r->dataDirectories[i].size));
    }
    if (RawWanted(O().headers)) {
        // The directories end the optional header.
        uint32_t bytes = r->dataDirectoryCount * 8;
        // The start is found by counting back 8 bytes per directory from the header's end:
        // position 152, size 224 and 16 directories give 376 - 128 = 248. The test below keeps the
        // end inside the data and the start from going below zero.
        uint64_t end = uint64_t(r->optionalHeaderPos) + r->optionalHeaderSize;
        if (end <= r->size && end >= bytes) {
            Dump_Print("\n\n\t\t\t*** RAW DATA (data directories) ***\n\n");
            Dump_HexDump(r->data + end - bytes, bytes, uint32_t(end - bytes), 0);
        }
    }
}

void Dump_DumpSectionHeaders()
{
    COFFReader *r = &gDump.reader;
    // A DBG file without sections gets no title either; with another header kind the title and
    // column heads are printed over an empty table.
    if (r->headerKind == kCOFFHeaderDBG && r->sectionsRead == 0)
        return;
    if (O().sectionHeaders) {
        NamedTitle("SECTION HEADER TABLE");
        Dump_Print("no   offset      size        vaddr       vsize       flags       name\n");
        Dump_Print("     lines       nlines      relocs      nrelocs\n\n");
        // Section numbers start at 1 in COFF, so slot 0 is skipped and the last one read is
        // sectionsRead itself.
        for (uint32_t n = 1; n <= r->sectionsRead; n++) {
            const COFFReadSection *s = r->sections[n];
            Dump_Print("%-3d  0x%08x  0x%08x  0x%08x  0x%08x  0x%08x  %s\n     0x%08x  %-10d  0x%08x  ", int(n),
                       unsigned(s->rawPointer), unsigned(s->rawSize), unsigned(s->virtualAddress),
                       unsigned(s->virtualSize), unsigned(s->characteristics), Text(s->name), unsigned(s->linePointer),
                       int(s->lineCount), unsigned(s->relocPointer));
            // This flag says that the real count doesn't fit the header's 16-bit field, which then
            // holds 65535. The listing shows that number with a star and the full count from
            // relocCount beside it.
            if (s->characteristics & 0x01000000)
                Dump_Print("*%-10d extended nrelocs(%d)\n", 65535, int(s->relocCount));
            else
                Dump_Print("%-10d\n", int(s->relocCount));
            if (O().verbose)
                Dump_Print("     (%s)\n", Dump_SectionFlagNames(s->characteristics));
        }
    }
    // Section headers are 40 bytes each and lie one after another, so three sections dump 120
    // bytes. The sectionsRead test avoids a title with nothing under it.
    if (RawWanted(O().sectionHeaders) && r->sectionsRead) {
        Dump_Print("\n\n\t\t\t*** RAW DATA (section header table) ***\n\n");
        Dump_HexDump(r->data + r->sectionTablePos, r->sectionsRead * 40, r->sectionTablePos, 0);
    }
}

// Prints up to three listings: the symbols, their readable names and their auxiliary entries. The
// first walks the slots by index and has to step over auxiliary ones; the other two follow the
// chain from firstSymbol and meet no null slots.
void Dump_DumpSymbolTable()
{
    COFFReader *r = &gDump.reader;
    if (O().symbols) {
        NamedTitle("SYMBOL TABLE");
        Dump_Print("no     value       type      storage   shndx  aux  name\n\n");
        bool decorated = false;
        for (uint32_t i = 0; i < r->symbolEntries;) {
            const COFFReadSymbol *s = r->symbols[i];
            // The walk steps over auxiliary slots, so a null here is out of place. It is reported,
            // and the walk goes on with the very next slot, as there is no count to step by.
            if (!s) {
                Dump_ReportError("Found NULL symbol\n");
                i++;
                continue;
            }
            char type[16];
            if (s->type == 0)
                std::snprintf(type, sizeof type, "NULL");
            else if (s->type == 0x20)
                std::snprintf(type, sizeof type, "FUNC");
            else
                std::snprintf(type, sizeof type, "0x%04x", unsigned(s->type));
            // The section number is printed as 16 unsigned bits, so -1 shows as 65535. The type
            // and storage columns are cut at 8 characters, which turns WEAK_EXTERNAL into
            // WEAK_EXT.
            Dump_Print("%-5d  0x%08x  %-8.8s  %-8.8s  %-5d  %-3d  %s\n", int(i), unsigned(s->value), type,
                       StorageClassName(s->storageClass), int(uint16_t(s->section)), int(s->auxCount),
                       Dump_SymbolName(i));
            // A leading '?' starts a decorated C++ name. One such name is enough to print the
            // listing below, which then tries each symbol, including those decorated in another
            // way.
            if (Text(s->name)[0] == '?')
                decorated = true;
            if (std::strcmp(Text(s->name), kHiddenName) == 0) {
                gDump.hidden = true;
            }
            // Moves to the next owner: symbol 4 with two auxiliary entries is followed by symbol
            // 7.
            i += 1 + s->auxCount;
        }
        if (O().unmangled && decorated) {
            Dump_Print("\n\t\t\t*** Unmangled Symbols ***\n\n");
            for (const COFFReadSymbol *s = r->firstSymbol; s; s = s->next) {
                std::string name = Text(s->name);
                if (const char *readable = Dump_UnmangledName(name.c_str(), 0))
                    Dump_Print("%3d: %s\n%6s%s\n\n", int(s->index), name.c_str(), "", readable);
            }
        }
        if (O().verbose) {
            Dump_Print("\n\t\t\t*** Auxiliary Symbols ***\n\n");
            Dump_Print("no     owner\n       type\n\n");
            for (const COFFReadSymbol *s = r->firstSymbol; s; s = s->next)
                DumpAuxiliary(s);
        }
    }
    // symbolEntries counts auxiliary slots as well, and each slot is an 18-byte record, so 10
    // entries dump 180 bytes.
    if (RawWanted(O().symbols) && r->symbolEntries) {
        Dump_Print("\n\n\t\t\t*** RAW DATA (symbol table) ***\n\n");
        Dump_HexDump(r->data + r->symbolTablePos, r->symbolEntries * 18, r->symbolTablePos, 0);
    }
}

void Dump_DumpStringTable()
{
    COFFReader *r = &gDump.reader;
    // The table's first four bytes hold its own size, so a size of 4 or less means that there are
    // no strings.
    if (r->isImage || r->stringTableSize <= 4)
        return;
    const char *table = reinterpret_cast<const char *>(r->data + r->stringTablePos);
    if (O().symbols) {
        NamedTitle("STRING TABLE");
        Dump_Print("offset      string\n\n");
        // Starting at 4 steps over the size field. Offsets count from the start of the table, as
        // they do in the symbol records that refer to long names.
        for (uint32_t offset = 4; offset < r->stringTableSize;) {
            // A last string without a terminator is cut at the table's end. Adding one steps over
            // the zero byte: a 3-character string at offset 4 is followed by one at 8. A zero byte
            // on its own prints an empty entry and still moves the walk on, so the loop ends.
            size_t length = strnlen(table + offset, r->stringTableSize - offset);
            Dump_Print("0x%08x  %.*s\n", unsigned(offset), int(length), table + offset);
            offset += uint32_t(length) + 1;
        }
    }
    if (RawWanted(O().symbols)) {
        Dump_Print("\n\n\t\t\t*** RAW DATA (string table) ***\n\n");
        Dump_HexDump(r->data + r->stringTablePos, r->stringTableSize, r->stringTablePos, 0);
    }
}
