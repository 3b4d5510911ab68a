// Section contents: the code listing (labels, disassembly and symbolic
// operands), initialized data, linker directives, base relocations, the
// debug and exception sections (handed on), and each shown section's raw
// bytes, relocation table and line numbers.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "BackEnd/x86/Linker/Disasm.h"
#include "BackEnd/x86/Linker/DumpParts.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

// Bits of the COFF section characteristics. ShowContents tests the code bit first, so a section
// with both bits set is listed as code.
constexpr uint32_t kCode = 0x20;
constexpr uint32_t kUninitialized = 0x80;

const DumpOptions &O() { return gDumpOptions; }

// Turns a null name into an empty string, so callers may compare it or read its first character
// without a test of their own.
const char *Text(NameNode *name) { return name ? name->text : ""; }

bool Named(const COFFReadSection *s, const char *name) { return std::strcmp(Text(s->name), name) == 0; }

// What the listing of the current section keeps between instructions.
struct Listing {
    // Set before any contents are shown. Dump_OperandName finds the section here and ignores its
    // context argument.
    COFFReadSection *section = nullptr;
    uint32_t base = 0;  // address base: the section's address, plus the image base for images
    // Index into the section's relocOrder, not into relocs. It moves on when an operand sits
    // exactly where the relocation applies.
    uint32_t relocCursor = 0;
    // Index into the section's symbols of the next one to label. Both listings start it again from
    // zero.
    uint32_t labelCursor = 0;
    // Kept apart from labelAt being empty, so that a section without LABEL symbols is searched
    // once and not at each branch.
    bool labelsBuilt = false;
    std::unordered_map<uint32_t, const COFFReadSymbol *> labelAt;  // listed address -> first LABEL symbol there
};
// Replaced as a whole for each section by DumpSection, so no cursor or label map carries over from
// the section before.
Listing gListing;

// A non-zero optional header size is the sign of an image. With image base 0x400000 and section
// address 0x1000 the listing starts at 0x401000; without the header it starts at 0x1000.
uint32_t AddressBase(const COFFReadSection *s)
{
    const COFFReader *r = &gDump.reader;
    return s->virtualAddress + (r->optionalHeaderSize ? r->imageBase : 0);
}

void FlagLine(const COFFReadSection *s)
{
    if (O().verbose)
        Dump_Print("Section flags:\n\n\t%s\n\n", Dump_SectionFlagNames(s->characteristics));
}

void SymbolList(COFFReadSection *s)
{
    COFFReader *r = &gDump.reader;
    // The symbol count and indices are read after this call. In a code listing Labels relies on it
    // too, as nothing else there asks for the section's symbols first.
    COFFRead_SectionSymbols(r, s);
    if (s->symbolCount) {
        Dump_Print("\nSymbols associated with section:\n\n");
        for (uint32_t i = 0; i < s->symbolCount; i++)
            Dump_PrintSymbolLabel(s, r->symbols[s->symbols[i]], false, (s->characteristics & kCode) != 0);
    }
    Dump_Print("\n");
}

// Labels of the symbols at or below the address not labelled yet.
void Labels(uint32_t address)
{
    COFFReader *r = &gDump.reader;
    COFFReadSection *s = gListing.section;
    bool first = true;
    // The walk stops at the first symbol above the address and resumes there next time, so it
    // relies on s->symbols running in rising order of value.
    while (gListing.labelCursor < s->symbolCount) {
        const COFFReadSymbol *symbol = r->symbols[s->symbols[gListing.labelCursor]];
        // Names that begin with a dot, such as section names, are passed over for good and get no
        // label.
        if (Text(symbol->name)[0] == '.') {
            gListing.labelCursor++;
            continue;
        }
        // At or below, not equal: with base 0x1000 and value 0x11, an instruction that covers
        // 0x1010 to 0x1013 puts the label in front of the one at 0x1014.
        if (gListing.base + symbol->value > address)
            break;
        if (first)
            Dump_Print("\n");
        first = false;
        Dump_PrintSymbolLabel(s, symbol, true, false);
        gListing.labelCursor++;
    }
    if (!first)
        Dump_Print("\n");
}

// The locals of the .debug$S section whose section relocation points at
// a symbol of this code section.
void CollectLocals(const COFFReadSection *code)
{
    COFFReader *r = &gDump.reader;
    // Section numbers start at 1, so index 0 is left out and the bound is inclusive.
    for (uint32_t n = 1; n <= r->sectionsRead; n++) {
        const COFFReadSection *s = r->sections[n];
        if (!Named(s, ".debug$S") || !s->data || !s->relocs)
            continue;
        for (uint32_t i = 0; i < s->relocCount; i++) {
            const COFFReadReloc &reloc = s->relocs[i];
            // Type 10 is the i386 SECTION relocation, which names the section a symbol lies in.
            // The index is checked before it is used on the symbol table.
            if (reloc.type != 10 || reloc.symbolIndex >= r->symbolEntries)
                continue;
            const COFFReadSymbol *symbol = r->symbols[reloc.symbolIndex];
            // The slot can be null, as auxiliary entries take up an index without a symbol. The
            // first match ends the search, so one .debug$S section supplies the locals.
            if (symbol && symbol->section == int32_t(code->number)) {
                Dump_CollectLocals(s->data, s->rawSize);
                return;
            }
        }
    }
    // Nothing matched, so the locals of the previous code section are dropped; they would
    // otherwise name operands of this one.
    Dump_ClearLocals();
}

void CodeListing(COFFReadSection *s)
{
    COFFReader *r = &gDump.reader;
    Dump_Print("\n\n\t\t\t*** EXECUTABLE CODE (%s #%d) ***\n\n", Text(s->name), int(s->number));
    FlagLine(s);
    if (O().defs)
        SymbolList(s);
    gListing.relocCursor = 0;
    gListing.labelCursor = 0;
    // Must come before the loop: Dump_EmitSourceBlock prints nothing until a segment has been
    // chosen for the section.
    if (O().source)
        Dump_SeekTextSection(s);
    if (O().debug || O().locals)
        CollectLocals(s);
    // Machine 0x149 is the one RelocTypeName gives I86 names; its code is decoded as 16-bit.
    uint32_t mode = r->machine == 0x149 ? kDisasm16Bit : 0;
    char mnemonic[kDisasmTextSize], operands[kDisasmTextSize], comment[kDisasmTextSize];
    // A section without loaded bytes counts as empty, so the heading appears and the loop does not
    // run.
    uint32_t size = s->data ? s->rawSize : 0;
    for (uint32_t offset = 0; offset < size;) {
        uint32_t address = gListing.base + offset;
        // The order within one address is source text, then labels, then the instruction they
        // belong to.
        if (O().source)
            Dump_EmitSourceBlock(address, Dump_Print);
        if (O().defs)
            Labels(address);
        uint32_t length = 0;
        // The decoder fills the three text buffers and the length, and calls Dump_OperandName for
        // the operands. That callback moves the relocation cursor, so instructions have to be
        // decoded once each and in address order.
        Disasm_DecodeInstruction(s->data + offset, size - offset, address, mode, mnemonic, operands, comment, s,
                                 &length, Dump_OperandName);
        // A length of zero would keep the loop at the same offset for ever, so one byte is
        // consumed.
        if (length == 0)
            length = 1;
        // An instruction cut off by the end of the section must not make the byte rows below read
        // past the data.
        length = std::min(length, size - offset);
        if (!O().hex) {
            if (O().comments)
                Dump_Print("\t\t\t%-9s %-24s    %s\n", mnemonic, operands, comment);
            else
                Dump_Print("\t\t\t%-9s %s\n", mnemonic, operands);
        } else {
            // Eight bytes to a row: an 11-byte instruction at 0x1000 gives a row at 0x1000 with
            // its text and a second row at 0x1008 with three bytes and no text.
            for (uint32_t group = 0; group < length; group += 8) {
                std::string line;
                char cell[24];
                std::snprintf(cell, sizeof cell, "0x%08x: ", address + group);
                line += cell;
                // Missing bytes become two blanks, so the mnemonic starts in the same column
                // whatever the length.
                for (uint32_t i = 0; i < 8; i++) {
                    if (group + i < length) {
                        std::snprintf(cell, sizeof cell, "%02X", s->data[offset + group + i]);
                        line += cell;
                    } else
                        line += "  ";
                }
                Dump_WriteText(line.data(), int32_t(line.size()));
                if (group == 0) {
                    if (O().comments)
                        Dump_Print(" %-9s %-24s    %s\n", mnemonic, operands, comment);
                    else
                        Dump_Print(" %-9s %s\n", mnemonic, operands);
                } else
                    Dump_Print("\n");
            }
        }
        offset += length;
    }
}

void InitializedData(COFFReadSection *s)
{
    COFFReader *r = &gDump.reader;
    Dump_Print("\n\n\t\t\t*** INITIALIZED DATA (%s #%d) ***\n\n", Text(s->name), int(s->number));
    FlagLine(s);
    gListing.labelCursor = 0;
    if (O().defs)
        SymbolList(s);
    else
        COFFRead_SectionSymbols(r, s);
    uint32_t size = s->data ? s->rawSize : 0;
    for (uint32_t offset = 0; offset < size;) {
        uint32_t address = gListing.base + offset;
        // The piece to dump runs to the end of the section unless a symbol starts before that.
        uint32_t end = size;
        if (O().defs) {
            Labels(address);
            // Finds the nearest symbol above the offset. With size 0x40 and symbols at 0, 0x10 and
            // 0x18 the pieces are 0 to 0x10, 0x10 to 0x18 and 0x18 to 0x40, each with its labels
            // in front.
            for (uint32_t i = 0; i < s->symbolCount; i++) {
                uint32_t value = r->symbols[s->symbols[i]]->value;
                // The strict comparison with the offset keeps the piece from being empty, so the
                // outer loop moves on. Symbols at or past the end of the data cut nothing.
                if (value > offset && value < end)
                    end = value;
            }
        }
        Dump_HexDump(s->data + offset, end - offset, address, 16);
        offset = end;
    }
}

void Directives(const COFFReadSection *s)
{
    Dump_Print("\n\n\t\t\t*** LINKER DIRECTIVES (%s #%d) ***\n\n", Text(s->name), int(s->number));
    FlagLine(s);
    const char *text = reinterpret_cast<const char *>(s->data);
    uint32_t size = s->data ? s->rawSize : 0;
    // Size is tested first, since text may be null when it is zero. Text that starts with a NUL
    // leaves just the heading.
    if (size == 0 || text[0] == 0)
        return;
    // NUL separates words as blanks do, so padding at the end of the section is skipped.
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0; };
    Dump_Print("\n");
    uint32_t column = 0;
    for (uint32_t at = 0; at < size;) {
        while (at < size && separator(text[at]))
            at++;
        uint32_t start = at;
        while (at < size && !separator(text[at]))
            at++;
        // No word was found before the end, which happens when the text ends in separators.
        if (at == start)
            break;
        uint32_t length = at - start;
        // Each word takes its length plus one blank. At column 70 a word of 8 still fits (79),
        // while one of 9 moves to the next line. A word too long for any line stays whole, as a
        // wrap needs a non-zero column.
        if (column && column + length + 1 > 79) {
            Dump_Print("\n");
            column = 0;
        }
        Dump_Print("%.*s ", int(length), text + start);
        column += length + 1;
    }
    Dump_Print("\n");
}

void BaseRelocations(const COFFReadSection *s)
{
    // Indexed by the top four bits of an entry; values from 8 up are printed as numbers.
    static const char *const kTypes[] = {"ABSOLUTE", "HIGH",         "LOW",     "HIGHLOW",
                                         "HIGHADJ",  "MIPS_JMPADDR", "SECTION", "REL32"};
    Dump_Print("\n\n\t\t\t*** RELOCATIONS (%s #%d) ***\n\n", Text(s->name), int(s->number));
    uint32_t size = s->data ? s->rawSize : 0;
    // Size is compared with 8 before the subtraction, which would wrap for a smaller unsigned
    // size.
    for (uint32_t at = 0; size >= 8 && at <= size - 8;) {
        uint32_t page = COFFRead_GetU32(s->data + at);
        uint32_t blockSize = COFFRead_GetU32(s->data + at + 4);
        if (blockSize == 0)
            break;
        Dump_Print("num  RVA         type\n\n");
        // The block size counts its own 8-byte header, and entries are two bytes: a size of 12
        // gives two entries.
        uint32_t entries = blockSize >= 8 ? (blockSize - 8) / 2 : 0;
        // The second test stops at the end of the section when the block claims more entries than
        // there are bytes.
        for (uint32_t i = 0; i < entries && at + 8 + i * 2 + 2 <= size; i++) {
            uint16_t entry = COFFRead_GetU16(s->data + at + 8 + i * 2);
            char other[8];
            const char *type = other;
            if ((entry >> 12) < 8)
                type = kTypes[entry >> 12];
            else
                std::snprintf(other, sizeof other, "0x%04x", unsigned(entry >> 12));
            // The low 12 bits are the offset in the page: entry 0x3010 of page 0x1000 prints as
            // HIGHLOW at 0x00001010.
            Dump_Print("%3d  0x%08x  %s\n", int(i), unsigned(page + (entry & 0xFFF)), type);
        }
        Dump_Print("\n");
        // Computed in 64 bits, so a huge block size cannot wrap back to an earlier position.
        // Counting at least 8 bytes guarantees progress, and blocks start on multiples of four:
        // from 0, a size of 10 leads to 12.
        uint64_t next = uint64_t(at) + std::max<uint32_t>(blockSize, 8);
        next = (next + 3) & ~uint64_t(3);
        if (next > size)
            break;
        at = uint32_t(next);
    }
}

const char *RelocTypeName(uint16_t type)
{
    // Shared by all calls: the text for an unknown type holds until the next unknown one, so a
    // caller must print it before asking again.
    static char other[8];
    uint16_t machine = gDump.reader.machine;
    // The relocation numbers mean different things per machine. This range is the 386 family, and
    // a type without a name here falls through to the number form.
    if (machine >= 0x14c && machine <= 0x14e) {
        switch (type) {
        case 0: return "I386_ABSOLUTE";
        case 3: return "BASED_HIGHLOW";
        case 6: return "I386_DIR32";
        case 7: return "I386_DIR32NB";
        case 10: return "I386_SECTION";
        case 11: return "I386_SECREL";
        case 20: return "I386_REL32";
        default: break;
        }
    } else if (machine == 0x149 && type < 4) {
        static const char *const kNames[] = {"I86_SEL", "I86_OFF", "I86_SELOFF", "I86_REL16"};
        return kNames[type];
    }
    std::snprintf(other, sizeof other, "0x%04x", unsigned(type));
    return other;
}

void RelocationTable(const COFFReadSection *s)
{
    Dump_Print("\n\n\t\t\t*** RELOCATIONS (%s #%d) ***\n\n", Text(s->name), int(s->number));
    Dump_Print("no     type                  offset      symbol\n\n");
    // Rows follow the order of the table itself, not relocOrder, so the number in a row is the one
    // the auxiliary symbol error in Dump_OperandName quotes.
    for (uint32_t i = 0; i < s->relocCount && s->relocs; i++)
        Dump_Print("%-5d  %-20.20s  0x%08x  %s\n", int(i), RelocTypeName(s->relocs[i].type),
                   unsigned(s->relocs[i].virtualAddress), Dump_SymbolName(s->relocs[i].symbolIndex));
}

void LineNumbers(const COFFReadSection *s)
{
    Dump_Print("\n\n\t\t\t*** LINE NUMBERS (%s #%d) ***\n\n", Text(s->name), int(s->number));
    Dump_Print("idx    line   address\n\n");
    for (uint32_t i = 0; i < s->lineCount && s->lines; i++)
        Dump_Print("%-5d  %-5d  0x%08x\n", int(i), int(s->lines[i].line), unsigned(s->lines[i].address));
}

bool DebugSection(COFFReadSection *s)
{
    COFFReader *r = &gDump.reader;
    uint32_t size = s->data ? s->rawSize : 0;
    if (Named(s, ".debug$S")) {
        Dump_Print("\n\n\t\t\t*** CODEVIEW DEBUG SYMBOLS (%s #%d) ***\n\n", Text(s->name), int(s->number));
        FlagLine(s);
        // Damage found part way through gives up the section's formatted dump; whatever was
        // printed so far stays in the output.
        if (Dump_DumpCodeViewSymbols(s->data, size, Dump_Print, Text(s->name)) == CvDumpResult::kDamaged)
            Dump_AbortSection();
        return true;
    }
    if (Named(s, ".debug$T")) {
        Dump_Print("\n\n\t\t\t*** CODEVIEW DEBUG TYPES (%s #%d) ***\n\n", Text(s->name), int(s->number));
        FlagLine(s);
        if (Dump_DumpCodeViewTypes(s->data, size, Dump_Print, Text(s->name)) == CvDumpResult::kDamaged)
            Dump_AbortSection();
        return true;
    }
    // Only .SYM$DBG gets this far, as ShowContents passes in three names and two are handled
    // above. Its data cannot be shown without the separate name section.
    const COFFReadSection *names = nullptr;
    for (uint32_t n = 1; n <= r->sectionsRead && !names; n++)
        if (Named(r->sections[n], ".SYM$NAM"))
            names = r->sections[n];
    if (!names) {
        Dump_Error("Could not find SYM name section (.SYM$NAM)\n");
        // The call below needs a names section, so this path counts on Dump_AbortSection not
        // coming back.
        Dump_AbortSection();
    }
    Dump_Print("\n\n\t\t\t*** SYM DEBUG DATA (%s #%d) ***\n\n", Text(s->name), int(s->number));
    FlagLine(s);
    Dump_DumpSymData(s, names, Dump_WriteText);
    return true;
}

// Index 0 is the export directory and 1 the import directory. The directory must start exactly at
// the section's address; otherwise ShowContents goes on and treats the section as ordinary data.
bool DirectoryAt(const COFFReadSection *s, uint32_t index)
{
    const COFFReader *r = &gDump.reader;
    return r->isImage && index < r->dataDirectoryCount && r->dataDirectories && r->dataDirectories[index].size &&
           r->dataDirectories[index].rva == s->virtualAddress;
}

// Shows the section's contents; true when it counts as shown.
bool ShowContents(COFFReadSection *s)
{
    uint32_t size = s->data ? s->rawSize : 0;
    // The order of the tests decides the form. Code goes first whatever its name, then the
    // sections known by name, and plain data takes what is left.
    if (s->characteristics & kCode) {
        if (!O().code)
            return false;
        CodeListing(s);
        return true;
    }
    // Returns either way, so with debug output off these sections are not dumped as plain data
    // instead.
    if (Named(s, ".debug$S") || Named(s, ".debug$T") || Named(s, ".SYM$DBG"))
        return O().debug && DebugSection(s);
    if (Dump_IsExceptionSection(s)) {
        if (!O().exceptions)
            return false;
        Dump_DumpExceptionTable(s);
        return true;
    }
    if (Named(s, ".drectve")) {
        if (!O().data || size == 0)
            return false;
        Directives(s);
        return true;
    }
    if (Named(s, ".edata") && DirectoryAt(s, 0)) {
        // Exports printed earlier in the dump count as shown, so the section's raw bytes and
        // tables can still follow.
        if (gDump.dumped & kDumpedExports)
            return true;
        if (!O().symbols || size == 0)
            return false;
        Dump_Print("\n\n\t\t\t*** EXPORT DIRECTORY (%s #%d) ***\n\n", Text(s->name), int(s->number));
        FlagLine(s);
        Dump_DumpExportDirectory(s->data, size);
        return true;
    }
    if (Named(s, ".idata") && DirectoryAt(s, 1)) {
        if (gDump.dumped & kDumpedImports)
            return true;
        if (!O().symbols || size == 0)
            return false;
        Dump_Print("\n\n\t\t\t*** IMPORT DIRECTORY (%s #%d) ***\n\n", Text(s->name), int(s->number));
        FlagLine(s);
        Dump_DumpImportDirectory(s->data, size);
        return true;
    }
    if (Named(s, ".reloc")) {
        if (!O().relocTables)
            return false;
        BaseRelocations(s);
        return true;
    }
    // Such a section has no bytes in the file to print.
    if (s->characteristics & kUninitialized)
        return false;
    if (!O().data || size == 0)
        return false;
    InitializedData(s);
    return true;
}

void RawSection(const COFFReadSection *s)
{
    Dump_Print("\n\n\t\t\t*** RAW DATA (%s #%d) ***\n\n", Text(s->name), int(s->number));
    // Here the rows are counted from the file position, where the listings use the address.
    Dump_HexDump(s->data, s->data ? s->rawSize : 0, s->rawPointer, 0);
}

// Carries the section in and the result out through the single pointer that Dump_RunSectionPart
// hands on.
struct SectionRun {
    COFFReadSection *section;
    bool shown;
};

void RunSection(void *context)
{
    auto *run = static_cast<SectionRun *>(context);
    run->shown = ShowContents(run->section);
}

void DumpSection(COFFReadSection *s)
{
    const COFFReader *r = &gDump.reader;
    // Must happen before ShowContents, since the listings, Labels and the operand callback all
    // take section and base from here.
    gListing = Listing{};
    gListing.section = s;
    gListing.base = AddressBase(s);
    SectionRun run{s, false};
    // When the formatted dump gives up, the raw bytes stand in for it, whether or not raw output
    // was asked for, and the tables are left out.
    if (!Dump_RunSectionPart(RunSection, &run)) {
        RawSection(s);
        return;
    }
    bool shown = run.shown;
    bool uninitialized = (s->characteristics & kUninitialized) != 0;
    // With rawAll even a section that was not shown gets its bytes printed, but it still leaves at
    // the next test, before the tables.
    if (O().raw && (shown || O().rawAll) && !uninitialized)
        RawSection(s);
    if (!shown)
        return;
    if (s->relocCount && s->relocs) {
        if (O().relocTables)
            RelocationTable(s);
        if (O().raw && (O().relocTables || O().rawAll) && s->relocPointer < r->size) {
            Dump_Print("\n\n\t\t\t*** RAW DATA (relocation table #%d) ***\n\n", int(s->number));
            // COFF relocations take 10 bytes each. The pointer was checked against the file size
            // first, so the subtraction cannot wrap; three entries with 25 bytes left in the file
            // give 25, not 30.
            uint32_t bytes = uint32_t(std::min<uint64_t>(uint64_t(s->relocCount) * 10, r->size - s->relocPointer));
            Dump_HexDump(r->data + s->relocPointer, bytes, s->relocPointer, 10);
        }
    }
    if (s->lineCount && s->lines) {
        // Without debug output, line numbers need both verbose and source.
        bool lines = O().debug || (O().verbose && O().source);
        if (lines)
            LineNumbers(s);
        if (O().raw && (lines || O().rawAll) && s->linePointer < r->size) {
            Dump_Print("\n\n\t\t\t*** RAW DATA (line number table #%d) ***\n\n", int(s->number));
            // COFF line number entries take 6 bytes; the same limit at the end of the file
            // applies.
            uint32_t bytes = uint32_t(std::min<uint64_t>(uint64_t(s->lineCount) * 6, r->size - s->linePointer));
            Dump_HexDump(r->data + s->linePointer, bytes, s->linePointer, 12);
        }
    }
}

// GCC takes a trailing attribute on a declaration but not on a definition, hence the separate
// line. It lets the compiler check arguments against the format.
void AppendPiece(char *text, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Appends at the terminating NUL, so the text must already hold a string and have room for 512
// bytes. What does not fit is cut off, and a full buffer is left as it is.
void AppendPiece(char *text, const char *format, ...)
{
    size_t used = std::strlen(text);
    if (used >= 511)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + used, 512 - used, format, args);
    va_end(args);
}

}  // namespace

// Needed before the same code is decoded again, since the cursor would otherwise stand past the
// relocations of the earlier operands.
void Dump_ResetRelocationCursor() { gListing.relocCursor = 0; }

void Dump_DumpSectionData()
{
    COFFReader *r = &gDump.reader;
    for (uint32_t n = 1; n <= r->sectionsRead; n++)
        DumpSection(r->sections[n]);
    // Drops the pointers to sections and symbols that the last listing kept.
    gListing = Listing{};
}

void Dump_PrintSymbolLabel(const COFFReadSection *section, const COFFReadSymbol *symbol, bool labelForm, bool codeMark)
{
    std::string name = Text(symbol->name);
    // Null when there is no readable form; the raw name is then printed alone.
    const char *readable = Dump_UnmangledName(name.c_str(), 0);
    if (labelForm) {
        if (readable)
            Dump_Print("\t%s '%s':\n", name.c_str(), readable);
        else
            Dump_Print("\t%s:\n", name.c_str());
        return;
    }
    // Names that start with a dot or '@' are listed without the GLOBAL_CODE mark even in a code
    // section.
    bool global = codeMark && name[0] != '.' && name[0] != '@';
    if (readable) {
        Dump_Print("%5d: %s", int(symbol->index), name.c_str());
        // In code the readable name gets a line of its own, indented by eight blanks; elsewhere it
        // follows in parentheses.
        if (section && (section->characteristics & kCode)) {
            if (global)
                Dump_Print(":\n%8sGLOBAL_CODE \"%s\"\n", "", readable);
            else
                Dump_Print(":\n%8s%s\n", "", readable);
        } else
            Dump_Print(" (%s)\n", readable);
        return;
    }
    if (global)
        Dump_Print("%5d: GLOBAL_CODE \"%s\"\n", int(symbol->index), name.c_str());
    else
        Dump_Print("%5d: %s\n", int(symbol->index), name.c_str());
}

const char *Dump_LocalOperandName(int kind, uint32_t value, uint32_t reg, uint32_t, int32_t *offset)
{
    // The CodeView register numbers of the disassembler's registers.
    uint32_t number = kind == kDisasmKindRegister ? value : reg;
    // Zero stands for a register without a CodeView number and leads to a null result.
    uint32_t codeView = 0;
    // Four ranges are shifted: 16 to 23 become 1 to 8, 8 to 15 become 9 to 16, 0 to 7 become 17 to
    // 24, and 32 to 47 become 146 to 161. Register 5 thus becomes 22, which is EBP in CodeView.
    if (number >= 16 && number <= 23)
        codeView = number - 15;
    else if (number >= 8 && number <= 15)
        codeView = number + 1;
    else if (number <= 7)
        codeView = number + 17;
    else if (number >= 32 && number <= 47)
        codeView = number + 114;
    // Cleared before the early return, so the caller can use the offset even when no local is
    // found.
    if (offset)
        *offset = 0;
    if (codeView == 0)
        return nullptr;
    // Here reg is the base register and value the displacement, read as signed because locals can
    // lie below the frame register.
    if (kind == kDisasmKindBaseDisp)
        return Dump_FindFrameLocal(codeView, int32_t(value), offset);
    if (kind == kDisasmKindRegister)
        return Dump_FindRegisterLocal(codeView);
    return nullptr;
}

const char *Dump_OperandName(void *, const uint8_t *, uint32_t operandAddress, int kind, uint32_t value,
                             uint32_t second, char *text)
{
    COFFReader *r = &gDump.reader;
    COFFReadSection *s = gListing.section;
    const char *local = nullptr;
    int32_t localOffset = 0;
    if (kind == kDisasmKindRegister || kind == kDisasmKindX87 || kind == kDisasmKindSpecialRegister) {
        // Naming plain registers takes verbose as well as locals; base and displacement operands
        // below need locals alone.
        if (!(O().locals && O().verbose))
            return nullptr;
        local = Dump_LocalOperandName(kind, value, second, operandAddress, nullptr);
        if (!local)
            return nullptr;
        std::snprintf(text, 511, "%s", local);
        return text;
    }
    if (kind == kDisasmKindBaseDisp && O().locals)
        local = Dump_LocalOperandName(kind, value, second, operandAddress, &localOffset);

    std::string name;
    if (O().relocOperands && s && s->relocOrder && gListing.relocCursor < s->relocCount) {
        // Relocation addresses leave out the image base, so it is taken off the operand's address
        // before the two are compared.
        uint32_t operandOffset = operandAddress - (r->optionalHeaderSize ? r->imageBase : 0);
        uint32_t number = s->relocOrder[gListing.relocCursor];
        const COFFReadReloc &reloc = s->relocs[number];
        if (reloc.virtualAddress < operandOffset) {
            if (!gDump.relocWarningGiven) {
                gDump.relocWarningGiven = true;
                Dump_Error("Skipped a valid relocation (0x%04x > 0x%04x)\n", unsigned(operandOffset),
                           unsigned(reloc.virtualAddress));
            }
        } else if (reloc.virtualAddress == operandOffset) {
            // The relocation is used up even if its symbol gives no name, so the next operand is
            // compared with the following one.
            gListing.relocCursor++;
            if (reloc.symbolIndex < r->symbolEntries && !r->symbols[reloc.symbolIndex])
                Dump_Error("Relocation #%d refers to an auxiliary symbol (#%d)\n", int(number), int(reloc.symbolIndex));
            else
                name = Dump_SymbolName(reloc.symbolIndex);
        }
    }
    // A relocation's symbol takes precedence; labels are looked up for branches that have none.
    if (kind == kDisasmKindBranch && O().defs && name.empty() && s) {
        // The map is built at the first branch that needs it, so sections without one skip the
        // walk over the symbol table.
        if (!gListing.labelsBuilt) {
            gListing.labelsBuilt = true;
            COFFRead_SectionSymbols(r, s);
            // In table order, so that the first label at an address wins.
            for (const COFFReadSymbol *symbol = r->firstSymbol; symbol; symbol = symbol->next)
                if (symbol->section == int32_t(s->number) && symbol->storageClass == 6)
                    gListing.labelAt.emplace(gListing.base + symbol->value, symbol);
        }
        auto label = gListing.labelAt.find(value);
        if (label != gListing.labelAt.end())
            name = Text(label->second->name);
    }
    if (name.empty() && !local)
        return nullptr;
    // AppendPiece starts at the end of the string, so the buffer must hold an empty one first.
    text[0] = 0;
    // 64 bits wide, so neither the sum of the two signed values nor the negation below can
    // overflow.
    int64_t displacement = localOffset;
    if (!name.empty()) {
        AppendPiece(text, "%s", name.c_str());
        // The value of a branch is its target, not a distance from the symbol, so it is shown
        // beside the name in hex mode and kept out of the displacement.
        if (kind == kDisasmKindBranch) {
            if (O().hex)
                AppendPiece(text, " (0x%x)", unsigned(value));
        } else
            displacement += int32_t(value);
    }
    // With both a symbol and a local the text reads "name+local", followed by one displacement
    // that sums both offsets.
    if (local) {
        if (text[0])
            AppendPiece(text, "+");
        AppendPiece(text, "%s", local);
    }
    if (displacement > 0)
        AppendPiece(text, "+0x%x", unsigned(displacement));
    else if (displacement < 0)
        AppendPiece(text, "-0x%x", unsigned(-displacement));
    return text;
}

const char *Dump_DisasmUnmangle(const char *name) { return Dump_UnmangledName(name, 0); }
