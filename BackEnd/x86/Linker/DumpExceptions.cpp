// Exception tables: the compiler's ".exc$BBB" sections and the ".rdata"
// tables their relocations point at, decoded field by field. Every field
// is bounded by the section; a table that runs past it ends its decoding
// with a warning line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "BackEnd/x86/Linker/DumpParts.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

// Recognises the sections that hold C++ exception data and prints them as text. A directory
// section's second word gives the offset of a function's table in its .rdata section; the table's
// call sites each carry the offset of an action list, which is walked action by action until a
// code with its top bit set. Fields are turned into names through the section's relocations, so a
// symbol wins over the raw number. Text helpers reuse static buffers, so a result must be printed
// or copied before the same helper runs again.
bool Named(const COFFReadSection *s, const char *name) { return s && s->name && std::strcmp(s->name->text, name) == 0; }

// Builds the value from the lowest byte up, so the result doesn't depend on the host's byte order
// and the pointer needs no alignment. Bytes 10 02 00 00 give 0x210. The caller must have checked
// that four bytes remain.
uint32_t U32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

void FlagLine(const COFFReadSection *s)
{
    if (gDumpOptions.verbose)
        Dump_Print("Section flags:\n\n\t%s\n\n", Dump_SectionFlagNames(s->characteristics));
}

// Joins one name per set bit, lowest first, in a static buffer. Mask 0x88 has bits 3 and 7 and
// gives "EBX  EDI  ". All eight names together are 46 characters, so 64 bytes hold any mask.
const char *RegisterMaskText(uint8_t mask)
{
    static const char *const kBits[] = {"no actions ", "XMM4 ", "XMM5 ", "EBX  ", "XMM6 ", "XMM7 ", "ESI  ", "EDI  "};
    static char text[64];
    text[0] = 0;
    for (int bit = 0; bit < 8; bit++)
        if (mask & (1u << bit))
            std::strcat(text, kBits[bit]);
    return mask ? text : "none";
}

// Where a local lives at run time: a register, nothing, or a frame offset.
const char *LocationText(uint32_t value)
{
    // Same order as bits 1 to 7 of the register mask; entry 0 is a register here, not a flag.
    static const char *const kRegisters[] = {"EAX", "XMM4", "XMM5", "EBX", "XMM6", "XMM7", "ESI", "EDI"};
    static char text[32];
    // The upper 24 bits tell a register from a frame offset: 0x80000003 becomes "EBX", while
    // 0x80000009 is past the names and prints "register 9". This test has to come before the
    // signed one, which would read such a value as a huge negative offset.
    if ((value >> 8) == 0x800000) {
        uint32_t reg = value & 0xFF;
        if (reg < 8)
            return kRegisters[reg];
        std::snprintf(text, sizeof text, "register %u", unsigned(reg));
        return text;
    }
    if (value == 0)
        return "no-object";
    // Anything else is a signed distance from ebp. 0xFFFFFFF4 is -12 and prints "[ebp-0x0c]"; the
    // negation is done on the unsigned value, so it can't overflow.
    int32_t offset = int32_t(value);
    if (offset < 0)
        std::snprintf(text, sizeof text, "[ebp-0x%02x]", unsigned(0u - value));
    else
        std::snprintf(text, sizeof text, "[ebp+0x%02x]", unsigned(value));
    return text;
}

// The relocation at a field of the section, by bisection over the
// relocations in offset order; none when the field has none.
const COFFReadReloc *RelocationAt(const COFFReadSection *section, uint32_t offset, uint32_t *number)
{
    // relocOrder holds indices into relocs sorted by address, so relocs itself may be in any
    // order.
    if (!section->relocs || !section->relocOrder)
        return nullptr;
    uint32_t lo = 0, hi = section->relocCount;
    // Finds the first entry not below the offset: everything before lo is lower, everything from
    // hi on is equal or higher. For addresses 4, 8, 12 and offset 8, mid 1 pulls hi to 1, then mid
    // 0 lifts lo to 1, where the match is.
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (section->relocs[section->relocOrder[mid]].virtualAddress < offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo equals the count when all addresses are lower, so that test must come before the element
    // is read. The number is written on a match alone, and it indexes relocs, not relocOrder.
    if (lo == section->relocCount || section->relocs[section->relocOrder[lo]].virtualAddress != offset)
        return nullptr;
    *number = section->relocOrder[lo];
    return &section->relocs[*number];
}

// The symbol a field's relocation names, or none; an empty slot is
// reported.
const COFFReadSymbol *FieldSymbol(const COFFReadSection *section, const uint8_t *field, bool *found)
{
    const COFFReader *r = &gDump.reader;
    // Relocation addresses include the section's virtual address, so it is added to the field's
    // distance from the data. The field must point into section->data.
    uint32_t offset = uint32_t(field - section->data) + section->virtualAddress;
    uint32_t number = 0;
    const COFFReadReloc *reloc = RelocationAt(section, offset, &number);
    *found = false;
    // An index past the symbol table is treated like a field without a relocation, silently; one
    // that lands on an auxiliary slot is reported below.
    if (!reloc || reloc->symbolIndex >= r->symbolEntries)
        return nullptr;
    if (!r->symbols[reloc->symbolIndex]) {
        Dump_Error("Relocation #%d refers to an auxiliary symbol (#%d)\n", int(number), int(reloc->symbolIndex));
        return nullptr;
    }
    *found = true;
    return r->symbols[reloc->symbolIndex];
}

// Describes a type field: the target symbol's name with the text stored there, a plain hex number
// when no symbol is found, or '...' when that number is zero.
const char *TypeText(const COFFReadSection *section, const uint8_t *field)
{
    static char text[512];
    uint32_t value = U32(field);
    bool found = false;
    const COFFReadSymbol *symbol = FieldSymbol(section, field, &found);
    if (!found) {
        if (value == 0)
            return "'...'";
        std::snprintf(text, sizeof text, "0x%08x", unsigned(value));
        return text;
    }
    // The type's name is the text stored at the target, cut at the end of
    // the target's section.
    const COFFReader *r = &gDump.reader;
    std::string stored;
    // Section numbers start at 1; symbols with zero or a negative number belong to no section, so
    // their stored text stays empty.
    if (symbol->section >= 1 && uint32_t(symbol->section) <= r->sectionsRead) {
        const COFFReadSection *target = r->sections[symbol->section];
        // The field's own value is an addend: a symbol at 0x10 with 8 in the field is read from
        // 0x18. The 64-bit sum can't wrap back into the section.
        uint64_t at = uint64_t(symbol->value) + value;
        // A section without data counts as empty, so the loop doesn't read through a null pointer.
        // The cap of 200 characters, with at most 255 from Dump_SymbolName, keeps the line within
        // the 512-byte buffer.
        uint32_t size = target->data ? target->rawSize : 0;
        for (; at < size && target->data[at] && stored.size() < 200; at++)
            stored += char(target->data[at]);
    }
    std::snprintf(text, sizeof text, "%s '%s'", Dump_SymbolName(uint32_t(symbol->index)), stored.c_str());
    return text;
}

// One 32-bit value inside an action: its offset from the action's start and the way its text is
// made.
struct Field {
    enum Form { kLocation, kFunction, kType, kNumber } form;
    uint8_t offset;
};

// Describes an action of fixed length. size counts the two-byte code as well, so a kind with two
// fields takes 2 + 2 * 4 = 10 bytes. The format must hold one "%08x" per listed field, followed by
// " (%s)" for each form but kNumber, because PrintAction pairs them purely by position. An action
// with more than five fields needs longer arrays here and there.
struct ActionLayout {
    uint8_t kind;
    uint8_t size;
    const char *format;
    Field fields[5];
    uint8_t count;
};

// The fields of each action in the order the compiler writes them; the
// format prints them in its own order, so `fields` lists them as printed.
const ActionLayout kActions[] = {
    {1,
     10,
     "\t(DESTROYLOCAL)\n\tlocal: 0x%08x (%s)\n\tdtor: 0x%08x (%s)\n",
     {{Field::kLocation, 2}, {Field::kFunction, 6}},
     2},
    {2,
     14,
     "\t(DESTROYLOCALCOND)\n\tlocal: 0x%08x (%s)  cond: 0x%08x (%s)\n\tdtor: 0x%08x (%s)\n",
     {{Field::kLocation, 2}, {Field::kLocation, 10}, {Field::kFunction, 6}},
     3},
    {4,
     10,
     "\t(DESTROYLOCALPOINTER)\n\tpointer: 0x%08x (%s)\n\tdtor: 0x%08x (%s)\n",
     {{Field::kLocation, 2}, {Field::kFunction, 6}},
     2},
    {5,
     18,
     "\t(DESTROYLOCALARRAY)\n\tlocalarray: 0x%08x (%s)\n\tdtor: 0x%08x (%s)\n\telements: 0x%08x  element_size: "
     "0x%08x\n",
     {{Field::kLocation, 2}, {Field::kFunction, 6}, {Field::kNumber, 10}, {Field::kNumber, 14}},
     4},
    // All four fields are locals: the destructor's address and the element
    // size are held in the frame.
    {6,
     18,
     "\t(DESTROYPARTIALARRAY)\n\tarraypointer: 0x%08x (%s)\n\tdtor: 0x%08x (%s)\n\tarraycounter: 0x%08x (%s)  "
     "element_size: 0x%08x (%s)\n",
     {{Field::kLocation, 2}, {Field::kLocation, 10}, {Field::kLocation, 6}, {Field::kLocation, 14}},
     4},
    {7,
     14,
     "\t(DESTROYMEMBER)\n\tobjectptr: 0x%08x (%s)\n\tdtor: 0x%08x (%s)\n\toffset: 0x%08x\n",
     {{Field::kLocation, 2}, {Field::kFunction, 6}, {Field::kNumber, 10}},
     3},
    {8,
     18,
     "\t(DESTROYMEMBERCOND)\n\tobjectptr: 0x%08x (%s)  cond: 0x%08x (%s)\n\tdtor: 0x%08x (%s)\n\toffset: 0x%08x\n",
     {{Field::kLocation, 2}, {Field::kLocation, 6}, {Field::kFunction, 10}, {Field::kNumber, 14}},
     4},
    {9,
     22,
     "\t(DESTROYMEMBERARRAY)\n\tobjectptr: 0x%08x (%s)\n\tdtor: 0x%08x (%s)\n\toffset: 0x%08x  elements: 0x%08x  "
     "element_size: 0x%08x\n",
     {{Field::kLocation, 2}, {Field::kFunction, 6}, {Field::kNumber, 10}, {Field::kNumber, 14}, {Field::kNumber, 18}},
     5},
    {10,
     10,
     "\t(DELETEPOINTER)\n\tpointerobject: 0x%08x (%s)\n\tdeletefunc: 0x%08x (%s)\n",
     {{Field::kLocation, 2}, {Field::kFunction, 6}},
     2},
    {11,
     14,
     "\t(DELETEPOINTERCOND)\n\tpointerobject: 0x%08x (%s)  cond: 0x%08x (%s)\n\tdeletefunc: 0x%08x (%s)\n",
     {{Field::kLocation, 2}, {Field::kLocation, 10}, {Field::kFunction, 6}},
     3},
    {12,
     14,
     "\t(DESTROYBASE)\n\tobjectptr: 0x%08x (%s)\n\tdtor: 0x%08x (%s)\n\toffset: 0x%08x\n",
     {{Field::kLocation, 2}, {Field::kFunction, 6}, {Field::kNumber, 10}},
     3},
    {16,
     14,
     "\t(CATCHBLOCK)\n\tcatch_type: 0x%08x (%s)\n\tcatch_pcoffset: 0x%08x (%s)\n\tcinfo_ref: 0x%08x (%s)\n",
     {{Field::kType, 2}, {Field::kFunction, 6}, {Field::kLocation, 10}},
     3},
    {17, 6, "\t(ACTIVECATCHBLOCK)\n\tcinfo_ref: 0x%08x (%s)\n", {{Field::kLocation, 2}}, 1},
    {20, 6, "\t(ABORTINIT)\n\tguardvar: 0x%08x (%s)\n", {{Field::kFunction, 2}}, 1},
    {21,
     18,
     "\t(DESTROYVLA)\n\tarraypointer: 0x%08x (%s)\n\tarraysize: 0x%08x (%s)\n\tdtor: 0x%08x (%s)\n\telement_size: "
     "0x%08x\n",
     {{Field::kLocation, 2}, {Field::kLocation, 6}, {Field::kFunction, 10}, {Field::kNumber, 14}},
     4},
};

// Kinds 0, 18, 19 and 255 are not in the table, since DecodeActions handles them before it asks
// here. Null means an unknown kind.
const ActionLayout *LayoutOf(uint8_t kind)
{
    for (const ActionLayout &a : kActions)
        if (a.kind == kind)
            return &a;
    return nullptr;
}

// Prints an action's format with its fields, each a raw value and, but for
// plain numbers, its decoded text.
void PrintAction(const COFFReadSection *section, const uint8_t *action, const ActionLayout &layout)
{
    uint32_t values[5] = {};
    const char *texts[5] = {};
    // The text helpers reuse their buffers, so two kLocation fields would both show the later
    // one's text; each is copied here first. texts points into these strings, which live until the
    // print is done.
    std::string kept[5];
    for (uint8_t i = 0; i < layout.count; i++) {
        const uint8_t *field = action + layout.fields[i].offset;
        values[i] = U32(field);
        switch (layout.fields[i].form) {
        case Field::kLocation: kept[i] = LocationText(values[i]); break;
        case Field::kFunction: kept[i] = Dump_FieldTargetName(section, field); break;
        case Field::kType: kept[i] = TypeText(section, field); break;
        case Field::kNumber: break;
        }
        texts[i] = kept[i].c_str();
    }
    // Each field takes one or two arguments of the format in turn.
    char out[1024];
    size_t used = 0;
    const char *p = layout.format;
    uint8_t next = 0;
    while (*p && used + 1 < sizeof out) {
        // The number of arguments differs per action, so the format is expanded here. The "0x"
        // before a value is copied as ordinary text; at "%08x" the next field's value goes in, and
        // a directly following " (%s)" takes the same field's text. next therefore moves once per
        // value, not once per placeholder.
        if (p[0] == '%' && p[1] == '0') {  // "%08x"
            used += std::snprintf(out + used, sizeof out - used, "%08x", unsigned(values[next]));
            p += 4;
            if (std::strncmp(p, " (%s)", 5) == 0) {
                used += std::snprintf(out + used, sizeof out - used, " (%s)", texts[next]);
                p += 5;
            }
            next++;
            continue;
        }
        out[used++] = *p++;
    }
    out[std::min(used, sizeof out - 1)] = 0;
    // Printed through "%s" so that a percent sign in a symbol name isn't taken as a format.
    Dump_Print("%s", out);
}

// Returns false so that a decoder can warn and give up in one return statement.
bool NotAllDecoded()
{
    Dump_Warning("Did not decode all actions in .rdata section\n");
    return false;
}

// Walks one action list from an offset into the section and returns true after an action whose
// code has bit 15 set. The caller must pass a section with data and an offset below its raw size.
// An action that would cross the section's end stops the walk.
bool DecodeActions(const COFFReadSection *section, uint32_t offset)
{
    uint32_t size = section->rawSize;
    for (;;) {
        if (offset + 2 > size)
            return NotAllDecoded();
        const uint8_t *action = section->data + offset;
        uint16_t code = U16(action);
        // The low byte picks the kind and bit 15 marks the last action: 0x8004 is kind 4 and ends
        // the list.
        uint8_t kind = uint8_t(code);
        Dump_Print("action: 0x%04x ", unsigned(code));
        // Two bytes are the whole of an action without fields; the branches with fields replace
        // this.
        uint32_t length = 2;
        if (kind == 0) {
            Dump_Print("(ENDOFLIST)\n");
        } else if (kind == 18) {
            Dump_Print("\t(TERMINATE)\n");
        } else if (kind == 255) {
            Dump_Print("(ERROR)\n");
        } else if (kind == 19) {
            // The count can be trusted to be present once the 12-byte fixed part fits; the full
            // length is checked again when the count is known. Two specs give 12 + 4 * 2 = 20
            // bytes.
            if (uint64_t(offset) + 12 > size)
                return NotAllDecoded();
            uint16_t specs = U16(action + 2);
            length = 12 + 4u * specs;
            if (uint64_t(offset) + length > size)
                return NotAllDecoded();
            uint32_t cinfo = U32(action + 8);
            Dump_Print("\t(SPECIFICATION)\n\tspecs: 0x%08x  pcoffset: 0x%08x\n\tcinfo_ref: 0x%08x (%s)\n",
                       unsigned(specs), unsigned(U32(action + 4)), unsigned(cinfo), LocationText(cinfo));
            for (uint16_t i = 0; i < specs; i++) {
                const uint8_t *type = action + 12 + 4 * i;
                Dump_Print("\tspec[%d]: 0x%08x (%s)\n", int(i), unsigned(U32(type)), TypeText(section, type));
            }
        } else if (const ActionLayout *layout = LayoutOf(kind)) {
            length = layout->size;
            if (uint64_t(offset) + length > size)
                return NotAllDecoded();
            PrintAction(section, action, *layout);
        } else {
            // An unknown kind has no known length, so the next action can't be found and the walk
            // ends.
            Dump_Warning("Unknown action encountered (0x%04x)\n", unsigned(code));
            return NotAllDecoded();
        }
        // Tested after printing, so the last action is shown too.
        if (code & 0x8000)
            return true;
        offset += length;
    }
}

}  // namespace

// Names what a field refers to: "name", "name+0x04" when the field holds an addend of 4, bare hex
// when no symbol is found, or "no-func" when that value is zero. The text is overwritten by the
// next call.
const char *Dump_FieldTargetName(const COFFReadSection *section, const uint8_t *field)
{
    static char text[512];
    uint32_t value = U32(field);
    bool found = false;
    const COFFReadSymbol *symbol = FieldSymbol(section, field, &found);
    if (found) {
        const char *name = Dump_SymbolName(uint32_t(symbol->index));
        if (value)
            std::snprintf(text, sizeof text, "%s+0x%02x", name, unsigned(value));
        else
            std::snprintf(text, sizeof text, "%s", name);
    } else if (value) {
        std::snprintf(text, sizeof text, "0x%08x", unsigned(value));
    } else {
        return "no-func";
    }
    return text;
}

// Decodes the table at an offset into the section. Byte 0 is the register mask, bytes 1 to 4 the
// actions offset, bytes 5 and 6 the number of call sites; then come eight bytes per site and the
// code length. False means that a warning was printed and decoding stopped.
bool Dump_DumpExceptionTables(const COFFReadSection *section, uint32_t offset)
{
    uint32_t size = section->data ? section->rawSize : 0;
    if (offset >= size) {
        Dump_Warning("Did not decode all actions in .rdata section\n");
        return false;
    }
    const uint8_t *table = section->data + offset;
    // Bit 0 of the mask, shown as "no actions", marks the short form without call sites. Fewer
    // than 7 bytes can't hold the long header, so they take this branch as well, which keeps the
    // read of the site count inside the section.
    if (size - offset < 7 || (table[0] & 1)) {
        Dump_Print("register_mask  = 0x%02x (%s)\n", unsigned(table[0]), RegisterMaskText(table[0]));
        // Without call sites the function's code length follows the flags.
        if (size - offset == 5) {
            Dump_Print("code_length    = 0x%08x\n", unsigned(U32(table + 1)));
            return true;
        }
        if (size > 1) {
            Dump_Warning("Unexpected additional data in .rdata section\n");
            return false;
        }
        return true;
    }
    uint32_t sites = U16(table + 5);
    Dump_Print("register_mask  = 0x%02x (%s)\n", unsigned(table[0]), RegisterMaskText(table[0]));
    Dump_Print("actions_offset = 0x%08x\n", unsigned(U32(table + 1)));
    Dump_Print("num_offsets    = 0x%04x\n", unsigned(sites));
    // Sites start after the 7-byte header, so with two sites this ends at offset + 23, where the
    // code length is. The 64-bit type keeps the bound checks from wrapping.
    uint64_t at = uint64_t(offset) + 7;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < sites; i++, at += 8) {
        if (at + 8 > size)
            return NotAllDecoded();
        uint32_t site = U32(section->data + at);
        uint32_t actions = U32(section->data + at + 4);
        Dump_Print("\ncall site: 0x%08x  action offset: 0x%08x\n", unsigned(site), unsigned(actions));
        // Neighbouring sites with the same action list show it once. The i > 0 test is needed
        // because previous starts at 0, which could equal the first site's offset.
        if (i > 0 && actions == previous) {
            Dump_Print("\t<repeat>\n");
            continue;
        }
        previous = actions;
        // Action offsets count from the start of the section, not from this table, so they are
        // compared with the whole size. This also gives DecodeActions the offset within the data
        // that it needs.
        if (actions >= size) {
            Dump_Warning("Exception action list address (0x%08x) out of range (0x%08x)\n", unsigned(actions),
                         unsigned(size));
            return NotAllDecoded();
        }
        Dump_ResetRelocationCursor();
        // A list that fails ends the table, so later sites and the code length are not printed.
        if (!DecodeActions(section, actions))
            return false;
    }
    // A missing code length is passed over without a warning, and the table still counts as
    // decoded.
    if (at + 4 <= size)
        Dump_Print("\ncode_length    = 0x%08x\n", unsigned(U32(section->data + at)));
    return true;
}

bool Dump_IsExceptionSection(const COFFReadSection *section)
{
    if (Named(section, ".exc$BBB"))
        return true;
    if (!Named(section, ".rdata"))
        return false;
    // An .rdata section named by its table symbol (a function without call
    // sites has no directory entry), or that a directory entry points into.
    const COFFReader *r = &gDump.reader;
    // Auxiliary entries leave null slots in the symbol array, so each slot is tested before use;
    // the same holds for the indices taken from relocations below.
    for (uint32_t i = 0; i < r->symbolEntries; i++)
        if (r->symbols[i] && r->symbols[i]->section == int32_t(section->number) && r->symbols[i]->name &&
            std::strcmp(r->symbols[i]->name->text, ".exc$T") == 0)
            return true;
    for (uint32_t n = 1; n <= r->sectionsRead; n++) {
        const COFFReadSection *s = r->sections[n];
        if (!Named(s, ".exc$BBB") || !s->relocs)
            continue;
        for (uint32_t i = 0; i < s->relocCount; i++) {
            uint32_t index = s->relocs[i].symbolIndex;
            if (index < r->symbolEntries && r->symbols[index] && r->symbols[index]->section == int32_t(section->number))
                return true;
        }
    }
    return false;
}

void Dump_DumpExceptionTable(const COFFReadSection *section)
{
    Dump_Print("\n\n\t\t\t*** EXCEPTION TABLE (%s #%d) ***\n\n", section->name ? section->name->text : "",
               int(section->number));
    // A section without data counts as empty, so the last-five-bytes fallback doesn't run and the
    // hex dump gets a length of 0.
    uint32_t size = section->data ? section->rawSize : 0;
    if (Named(section, ".exc$BBB")) {
        FlagLine(section);
        Dump_HexDump(section->data, size, 0, 0);
        return;
    }
    const COFFReader *r = &gDump.reader;
    // Stays false when no directory section refers here. The table is then taken from the last
    // five bytes: a 12-byte section is read from offset 7, which leads the decoder to its short
    // form.
    bool entry = false;
    for (uint32_t n = 1; n <= r->sectionsRead && !entry; n++) {
        const COFFReadSection *s = r->sections[n];
        if (!Named(s, ".exc$BBB") || !s->relocs)
            continue;
        bool refers = false;
        for (uint32_t i = 0; i < s->relocCount && !refers; i++) {
            uint32_t index = s->relocs[i].symbolIndex;
            // Relocations of a type other than 6 don't count as a reference here.
            refers = s->relocs[i].type == 6 && index < r->symbolEntries && r->symbols[index] &&
                     r->symbols[index]->section == int32_t(section->number);
        }
        if (!refers)
            continue;
        entry = true;
        // The table's offset is the second 32-bit word of the directory section, so eight bytes
        // must be present. entry is already set, so a directory section that is too short gives a
        // warning and not the fallback.
        if (s->data && s->rawSize >= 8)
            Dump_DumpExceptionTables(section, U32(s->data + 4));
        else
            Dump_Warning("Did not decode all actions in .rdata section\n");
        break;
    }
    // Without a directory entry the table is a function's without call
    // sites: its flags byte and code length.
    if (!entry && size >= 5)
        Dump_DumpExceptionTables(section, size - 5);
    if (gDumpOptions.rawAll || gDumpOptions.verbose) {
        Dump_Print("\n\n");
        FlagLine(section);
        Dump_HexDump(section->data, size, 0, 0);
    }
}
