// CodeView symbol records and type leaves as indented label-and-value
// blocks (an object's .debug$S and .debug$T sections; the image dump
// prints its subsections' records through the same record dumps), and the
// table of an object's locals that names a code listing's operands.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "BackEnd/x86/Linker/DumpCodeView.h"
#include "BackEnd/x86/Linker/LinkerFace.h"

namespace {

// Builds the word byte by byte as little-endian, so the data needs no alignment. Fewer than 4
// bytes give 0, which FirstRecord treats as no signature, so a short section still goes to the
// record reader.
uint32_t Signature(const uint8_t *data, uint32_t size)
{
    if (size < 4)
        return 0;
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
}

// The records follow the signature words 1, 2 and 4; without one (the
// sections of single functions) they start at once.
uint32_t FirstRecord(uint32_t signature) { return signature == 1 || signature == 2 || signature == 4 ? 4 : 0; }

// Null tells the callers to print no signature line. The values named here are the ones
// FirstRecord skips, and the two must stay in step, or a signature would be read as a record or a
// record announced as a signature.
const char *SignatureText(uint32_t signature)
{
    switch (signature) {
    case 1: return "CodeView 4";
    case 2: return "CodeView 5";
    case 4: return "CodeView (rev 4)";
    default: return nullptr;
    }
}

// ---- line forms -----------------------------------------------------------

void KindLine(const char *text) { Dump_LinePrintf("^%-12s: %s", "Kind", text); }

// The minimum of four digits pads small values and does not cut large ones: 0x12345 prints in
// full.
void HexLine(const char *label, uint32_t value) { Dump_LinePrintf("^%-12s: 0x%04x", label, unsigned(value)); }

// Takes 64 bits so that unsigned dwords and negative offsets both print with their own value.
// Callers cast to int32_t where the stored dword is signed.
void DecimalLine(const char *label, int64_t value)
{
    Dump_LinePrintf("^%-12s: %lld", label, static_cast<long long>(value));
}

// For names that may be decorated. The stored name is cut to 255 characters, and the readable form
// with the stored one in parentheses is cut to the same length again, so a long pair can lose its
// tail.
void NameLine(const std::string &stored)
{
    std::string name = stored.substr(0, 255);
    char text[256];
    const char *readable = Dump_UnmangledName(name.c_str(), 0);
    // Null means there is no readable form, and the stored name then stands alone.
    if (readable)
        std::snprintf(text, sizeof text, "%s (%s)", readable, name.c_str());
    else
        std::snprintf(text, sizeof text, "%s", name.c_str());
    Dump_LinePrintf("^%-12s: \"%s\"", "Name", text);
}

// Prints the name as stored, without trying to unmangle it. Constants, data members and
// enumerators use this form. The precision limits a 300-character name to its first 255.
void StoredNameLine(const std::string &stored)
{
    Dump_LinePrintf("^%-12s: \"%.*s\"", "Name", int(std::min<size_t>(stored.size(), 255)), stored.c_str());
}

// Differs from LeafTypeLine in the flag given to Dump_TypeName, which tells a symbol's type field
// from a leaf's. A type without a name prints as the bare index.
void SymbolTypeLine(uint32_t type)
{
    Dump_LinePrintf("^%-12s: 0x%04x", "Type", unsigned(type));
    if (const char *name = Dump_TypeName(false, type))
        Dump_LinePrintf(" (%s)", name);
}

void LeafTypeLine(const char *label, uint32_t type)
{
    // The leading ^ belongs to the first piece of a line. The name is appended by a second call
    // without it and so continues the same line.
    Dump_LinePrintf("^%-12s: 0x%04x", label, unsigned(type));
    if (const char *name = Dump_TypeName(true, type))
        Dump_LinePrintf(" (%s)", name);
}

// The @ marks an index that refers to a list or shape record. It is printed without looking up a
// name.
void LinkLine(const char *label, uint32_t type) { Dump_LinePrintf("^%-12s: @0x%04x", label, unsigned(type)); }

void CodedLine(const char *label, uint32_t value, const char *text)
{
    Dump_LinePrintf("^%-12s: 0x%02x (%s)", label, unsigned(value), text);
}

void AttributeLine(const char *label, uint32_t value, const char *text)
{
    Dump_LinePrintf("^%-12s: 0x%04x (%s)", label, unsigned(value), text);
}

// Callers pass a masked bit such as attributes & 0x400. The conversion to bool turns it into 1, so
// the bit's own value does not show.
void FlagLine(const char *label, bool on) { Dump_LinePrintf("^%-12s: %d (%s)", label, on ? 1 : 0, on ? "yes" : "no"); }

void AddressLine(uint16_t segment, uint32_t offset)
{
    Dump_LinePrintf("^%-12s: %04x:%08x", "Address", unsigned(segment), unsigned(offset));
}

void RegisterLine(uint16_t code)
{
    Dump_LinePrintf("^%-12s: 0x%04x (%s)", "Register", unsigned(code), Dump_RegisterText(code));
}

// Printing the number also moves r past it. Numeric leaves vary in size, so the fields behind one,
// usually a name, can be read only after this call.
void NumericLine(const char *label, CvReader &r)
{
    Dump_LinePrintf("^%-12s: ", label);
    Dump_PrintNumericLeaf(r);
}

// ---- symbol records -------------------------------------------------------

struct SymbolKind {
    uint16_t kind;
    const char *name;
};
// Names for the header line of a record. Being listed does not mean being decoded: 0x1004 has a
// name here but no case in SymbolLines, so its block reads "(Unimplemented)".
const SymbolKind kSymbolKinds[] = {
    {0x0001, "s_compile"},    {0x0005, "s_ssearch"},   {0x0006, "s_end"},        {0x0007, "s_skip"},
    {0x0008, "s_cvreserve"},  {0x0009, "s_objname"},   {0x0206, "s_thunk32"},    {0x0207, "s_block32"},
    {0x0208, "s_with32"},     {0x0209, "s_label32"},   {0x020a, "s_cexmodel32"}, {0x0400, "s_procref"},
    {0x0401, "s_dataref"},    {0x1001, "s_register"},  {0x1002, "s_const"},      {0x1003, "s_udt"},
    {0x1004, "s_coboludt"},   {0x1005, "s_manyreg"},   {0x1006, "s_bprel32"},    {0x1007, "s_ldata32"},
    {0x1008, "s_gdata32"},    {0x1009, "s_pub32"},     {0x100a, "s_lproc32"},    {0x100b, "s_gproc32"},
    {0x100c, "s_vfttable32"}, {0x100d, "s_regrel32"},  {0x100e, "s_lthread32"},  {0x100f, "s_gthread32"},
    {0x1010, "s_lprocmips"},  {0x1011, "s_gprocmips"}, {0x1108, "s_zudt"},
};

// Returns text for unlisted kinds as well, since the caller prints the result with %s and makes no
// null test.
const char *SymbolKindName(uint16_t kind)
{
    for (const SymbolKind &k : kSymbolKinds)
        if (k.kind == kind)
            return k.name;
    return "unknown";
}

// Some masks cover two bits, and either bit is enough for the word. Flags of 0x0801 give
// "code-present mode32".
std::string CompileFlags(uint16_t flags)
{
    std::string text;
    if (flags & 1)
        text += "code-present ";
    if (flags & 6)
        text += "ieee-fp ";
    if (flags & 0x18)
        text += "software-fp ";
    if (flags & 0x800)
        text += "mode32 ";
    // Every word was added with a trailing space, and this removes the last one.
    if (text.size() >= 2)
        text.pop_back();
    return text.empty() ? "<none>" : text;
}

// Consumes 8 bytes, or 12 with next. The flag must match the record kind, because the fields read
// afterwards start where this stops: thunks and procedures pass true, blocks and withs pass false.
void Parent(CvReader &r, bool next)
{
    uint32_t parent = r.U32(), end = r.U32();
    if (next)
        Dump_LinePrintf("^%-12s: 0x%x, End: 0x%x, Next: 0x%x", "Parent", unsigned(parent), unsigned(end),
                        unsigned(r.U32()));
    else
        Dump_LinePrintf("^%-12s: 0x%x, End: 0x%x", "Parent", unsigned(parent), unsigned(end));
}

// Expects r just behind the kind word. Fields are read in stored order but often printed in
// another, hence the local variables. A case may leave bytes unread, because the caller advances
// by the record's length and not by r.
void SymbolLines(uint16_t kind, CvReader &r)
{
    switch (kind) {
    case 0x0001: {
        KindLine("Compiler Version");
        uint8_t machine = r.U8(), language = r.U8();
        uint16_t flags = r.U16();
        static const char *const kMachines[] = {"8080", "8086", "80286", "80386", "80486", "Pentium"};
        static const char *const kLanguages[] = {"C", "C++", "Unknown", "Assembler", "Pascal", "BASIC", "COBOL"};
        // The code indexes the table directly, so it is tested against the table's size first: 3
        // gives "80386" and 6 gives "Unknown".
        CodedLine("machine", machine, machine < std::size(kMachines) ? kMachines[machine] : "Unknown");
        CodedLine("language", language, language < std::size(kLanguages) ? kLanguages[language] : "Unknown");
        Dump_LinePrintf("^%-12s: 0x%04x (%s)", "flags", unsigned(flags), CompileFlags(flags).c_str());
        NameLine(r.Counted());
        break;
    }
    case 0x0005:
        KindLine("Start Search");
        DecimalLine("Offset", r.U32());
        HexLine("Segment", r.U16());
        break;
    case 0x0006: KindLine("End Search"); break;
    case 0x0007: KindLine("Skip Symbol"); break;
    case 0x0008: KindLine("CV Reserve"); break;
    case 0x0009:
        KindLine("Object Name");
        HexLine("signature", r.U32());
        NameLine(r.Counted());
        break;
    case 0x0206: {
        KindLine("Thunk");
        Parent(r, true);
        uint32_t offset = r.U32();
        uint16_t segment = r.U16(), length = r.U16();
        uint8_t ordinal = r.U8();
        AddressLine(segment, offset);
        HexLine("thunkLength", length);
        Dump_LinePrintf("^%-12s: 0x%02x", "type", unsigned(ordinal));
        // The name is read last, and whatever lies behind it in a thunk record is not shown.
        NameLine(r.Counted());
        break;
    }
    case 0x0207:
    case 0x0208: {
        KindLine(kind == 0x0207 ? "Block" : "With");
        Parent(r, false);
        uint32_t length = r.U32(), offset = r.U32();
        // The offset is stored before the segment although it prints after it. It has to be in a
        // variable before r.U16() runs as an argument.
        AddressLine(r.U16(), offset);
        HexLine(kind == 0x0207 ? "blockLength" : "withLength", length);
        if (kind == 0x0207)
            NameLine(r.Counted());
        break;
    }
    case 0x0209: {
        KindLine("Label");
        uint32_t offset = r.U32();
        AddressLine(r.U16(), offset);
        uint8_t flags = r.U8();
        CodedLine("ProcFlags", flags, Dump_ProcFlagsText(flags));
        NameLine(r.Counted());
        break;
    }
    case 0x020a: KindLine("Change Execution Model"); break;
    case 0x0400:
    case 0x0401: {
        KindLine(kind == 0x0400 ? "Procedure Reference" : "Data Reference");
        uint32_t checksum = r.U32(), symbol = r.U32();
        uint16_t module = r.U16();
        // The last word may be absent. It is then shown as 0 instead of counting as damage.
        uint16_t fill = r.Has(2) ? r.U16() : 0;
        HexLine("Checksum", checksum);
        // The module and the symbol offset are shown in the segment:offset form, module first.
        AddressLine(module, symbol);
        HexLine("Other", fill);
        break;
    }
    case 0x1001: {
        KindLine("Register");
        SymbolTypeLine(r.U32());
        RegisterLine(r.U16());
        NameLine(r.Counted());
        break;
    }
    case 0x1002:
        KindLine("Constant");
        SymbolTypeLine(r.U32());
        // The value comes before the name and has no fixed size, so it must be consumed first.
        NumericLine("Value", r);
        StoredNameLine(r.Counted());
        break;
    case 0x1003:
    case 0x1108:
        KindLine("UDT");
        SymbolTypeLine(r.U32());
        // The two kinds share their layout except for the name, which is terminated in 0x1108 and
        // counted in 0x1003.
        NameLine(kind == 0x1108 ? r.Terminated() : r.Counted());
        break;
    case 0x1006: {
        KindLine("BP-relative");
        // The offset is signed: 0xFFFFFFF8 prints as -8. It is stored ahead of the type but
        // printed after it.
        int32_t offset = int32_t(r.U32());
        SymbolTypeLine(r.U32());
        DecimalLine("Offset", offset);
        NameLine(r.Counted());
        break;
    }
    case 0x1007:
    case 0x1008:
    case 0x1009:
    case 0x100e:
    case 0x100f: {
        static const char *const kTexts[] = {"Local Data", "Global Data", "Public"};
        // The table serves the three consecutive kinds from 0x1007, so 0x1009 takes index 2,
        // "Public". The two thread kinds lie beyond it and are chosen by comparison.
        KindLine(kind <= 0x1009   ? kTexts[kind - 0x1007]
                 : kind == 0x100e ? "Local Thread Local Data"
                                  : "Global Thread Local Data");
        SymbolTypeLine(r.U32());
        uint32_t offset = r.U32();
        AddressLine(r.U16(), offset);
        NameLine(r.Counted());
        break;
    }
    case 0x100a:
    case 0x100b: {
        KindLine(kind == 0x100a ? "Local Procedure" : "Global Procedure");
        Parent(r, true);
        // Five dwords, a word and a byte are taken in stored order before a line prints, because
        // the flags printed first are stored behind all of them.
        uint32_t length = r.U32(), start = r.U32(), end = r.U32(), type = r.U32(), offset = r.U32();
        uint16_t segment = r.U16();
        uint8_t flags = r.U8();
        CodedLine("ProcFlags", flags, Dump_ProcFlagsText(flags));
        SymbolTypeLine(type);
        AddressLine(segment, offset);
        HexLine("procLength", length);
        HexLine("debugStart", start);
        HexLine("debugEnd", end);
        NameLine(r.Counted());
        break;
    }
    case 0x100d: {
        KindLine("Register Relative");
        int32_t offset = int32_t(r.U32());
        SymbolTypeLine(r.U32());
        DecimalLine("Offset", offset);
        RegisterLine(r.U16());
        NameLine(r.Counted());
        break;
    }
    // A kind without a case reads nothing. The dump continues with the next record, since the
    // length is known without decoding.
    default: Dump_LinePrintf("^(Unimplemented)"); break;
    }
}

// ---- type leaves ----------------------------------------------------------

std::string PropertyText(uint16_t property)
{
    // The position in the array is the bit number. A property of 0x0082 has bits 1 and 7 set and
    // gives "has-cdtor forward". Bits from 9 up are not shown.
    static const char *const kNames[] = {"packed",        "has-cdtor", "has-overloads", "is-nested", "has-nested",
                                         "overload-assn", "has-casts", "forward",       "scoped"};
    std::string text;
    for (uint32_t bit = 0; bit < std::size(kNames); bit++)
        if (property & (1u << bit)) {
            if (!text.empty())
                text += ' ';
            text += kNames[bit];
        }
    return text.empty() ? "<none>" : text;
}

// A known code returns a literal. An unknown one is formatted into a static buffer that the next
// unknown code overwrites, so the result should be used before another call.
const char *CallText(uint8_t call)
{
    static const char *const kNames[] = {"stdc",         "far stdc", "pascal",    "far pascal",  "fastcall",
                                         "far fastcall", "reserved", "stdcall",   "far stdcall", "syscall",
                                         "far syscall",  "thiscall", "MIPS call", "generic"};
    static char text[24];
    if (call < std::size(kNames))
        return kNames[call];
    std::snprintf(text, sizeof text, "unknown(%d)", int(call));
    return text;
}

// After a named aggregate's Name line: later type fields show the name.
void RecordName(uint32_t number, const std::string &name)
{
    // The number is an index from 0, while the message shows type indexes from 0x1000. A number
    // without a table entry is counted as an error, which makes the result kErrors, and the dump
    // goes on.
    if (number >= gCv.types.size()) {
        gCv.print("*** ERROR: Invalid type 0x%x (0x1000..0x%x)\n", unsigned(0x1000 + number),
                  unsigned(0x1000 + gCv.types.size()));
        gCv.errors++;
        return;
    }
    CvTypeEntry &e = gCv.types[number];
    e.full = e.last = name;
    e.hasFull = e.hasLast = true;
}

// Tests the three-bit field at bits 2 to 4 for 4 or 6. Attributes of 0x0013 give 4 and so true;
// 0x0007 gives 1 and so false. A true result means that the record holds an extra dword, so a
// wrong answer would shift every later read in it.
bool IntroducingVirtual(uint16_t attributes)
{
    uint32_t property = (attributes >> 2) & 7;
    return property == 4 || property == 6;
}

// Prints one entry of a field list and returns its size in bytes. The list reader itself is not
// moved: the work is done on a copy and the caller adds the result. The counter numbers real
// subfields across calls and skips padding.
uint32_t Subfield(CvReader &list, uint32_t recordStart, uint32_t &counter)
{
    Linker_CheckUserBreak();
    uint32_t start = list.at;
    // Looks at the byte without consuming it, because it may be the low half of a kind word. The
    // caller's loop condition guarantees that one byte is there.
    uint8_t first = list.base[start];
    // The low four bits count the padding bytes, this one included: 0xF3 skips 3 bytes. The
    // comparison excludes 0xF0 itself, so the result is at least 1 and the caller's loop advances.
    if (first > 0xF0) {
        uint32_t pad = first & 0x0F;
        Dump_LinePrintf("^Padding %2d bytes", int(pad));
        Dump_FlushLine();
        list.Need(pad);
        return pad;
    }
    CvReader r = list;
    uint16_t kind = r.U16();
    // The offset counts from the leaf's kind word, so the first subfield of a list shows 0x2.
    Dump_LinePrintf("^Subfield %d (offset: 0x%x), Kind: 0x%04x (%s)", int(counter), unsigned(start - recordStart),
                    unsigned(kind), Dump_LeafKindName(kind));
    counter++;
    Dump_FlushLine();
    Dump_Indent();
    switch (kind) {
    case 0x1400: {
        KindLine("Base Class");
        uint16_t attributes = r.U16();
        AttributeLine("Attrs", attributes, Dump_MemberAttrText(attributes));
        LeafTypeLine("Type", r.U32());
        // The base offset is a numeric leaf of varying size. Reading it is what makes the returned
        // length right.
        NumericLine("Offset", r);
        break;
    }
    case 0x1401:
    case 0x1402: {
        KindLine(kind == 0x1401 ? "Direct Virtual Base Class" : "Indirect Virtual Base Class");
        uint16_t attributes = r.U16();
        AttributeLine("Attrs", attributes, Dump_MemberAttrText(attributes));
        LeafTypeLine("Base Type", r.U32());
        LeafTypeLine("VBase Ptr Type", r.U32());
        // Two numeric leaves in a row: the second starts wherever the first one ended.
        NumericLine("VBPOffset", r);
        NumericLine("VBOffset", r);
        break;
    }
    case 0x1403:
        KindLine("Friend Function");
        // This word is not printed, but it has to be passed to reach the type.
        r.U16();
        LeafTypeLine("Type", r.U32());
        NameLine(r.Counted());
        break;
    case 0x1404:
        KindLine("Index To Another Type");
        r.U16();
        LeafTypeLine("Type", r.U32());
        break;
    case 0x1405:
    case 0x150d: {
        KindLine("Member");
        uint16_t attributes = r.U16();
        AttributeLine("Attrs", attributes, Dump_MemberAttrText(attributes));
        LeafTypeLine("Type", r.U32());
        NumericLine("Offset", r);
        // Both member kinds share everything up to the name, and the kind decides how the name's
        // end is found.
        StoredNameLine(kind == 0x150d ? r.Terminated() : r.Counted());
        break;
    }
    case 0x1406: {
        KindLine("Static Member");
        uint16_t attributes = r.U16();
        AttributeLine("Attrs", attributes, Dump_MemberAttrText(attributes));
        LeafTypeLine("Type", r.U32());
        NameLine(r.Counted());
        break;
    }
    case 0x1407:
        KindLine("Overloaded Method");
        DecimalLine("Instances", r.U16());
        LinkLine("List", r.U32());
        NameLine(r.Counted());
        break;
    case 0x1409:
        KindLine("Virtual Function Table Pointer");
        r.U16();
        LeafTypeLine("Pointer Type", r.U32());
        break;
    case 0x140b: {
        KindLine("Method");
        uint16_t attributes = r.U16();
        AttributeLine("Attrs", attributes, Dump_MemberAttrText(attributes));
        LeafTypeLine("Type", r.U32());
        // The extra dword exists just for methods that introduce a virtual function. In other
        // methods the name follows the type directly.
        if (IntroducingVirtual(attributes))
            DecimalLine("VBase Offset", r.U32());
        NameLine(r.Counted());
        break;
    }
    case 0x0403: {
        KindLine("Enumeration");
        uint16_t attributes = r.U16();
        AttributeLine("Attrs", attributes, Dump_MemberAttrText(attributes));
        NumericLine("Value", r);
        StoredNameLine(r.Counted());
        break;
    }
    // The size of an unknown kind cannot be told, so just its kind word is consumed and the walk
    // resumes 2 bytes on.
    default: KindLine("Unknown"); break;
    }
    // The buffered lines must leave before the direct newline and while the indentation of this
    // subfield is still in force.
    Dump_FlushLine();
    gCv.print("\n");
    Dump_Outdent();
    return r.at - start;
}

// Expects r behind the leaf kind. The number serves to store the names of aggregates in the type
// table, and recordStart to show subfield offsets. Lines go to the buffer, and the caller flushes
// them.
void LeafLines(uint32_t number, uint16_t leaf, CvReader &r, uint32_t recordStart)
{
    switch (leaf) {
    case 0x1001: {
        KindLine("Modifier");
        LeafTypeLine("Base", r.U32());
        uint16_t attributes = r.U16();
        AttributeLine("Attrs", attributes, Dump_ModifierText(attributes).c_str());
        break;
    }
    case 0x1002: {
        KindLine("Pointer");
        LeafTypeLine("Base", r.U32());
        uint32_t attributes = r.U32();
        static const char *const kBased[] = {"near",
                                             "far",
                                             "huge",
                                             "segment",
                                             "value",
                                             "segment of value",
                                             "address of symbol",
                                             "segment of symbol address",
                                             "type",
                                             "self",
                                             "near 32-bit",
                                             "far 32-bit"};
        static const char *const kModes[] = {"pointer", "reference", "ptr to member", "ptr to method"};
        // The low 5 bits say what the pointer is based on and the next 3 its mode. For example,
        // 0x40A is "near 32-bit", mode "pointer" and constant, while 0x6A has the same base with
        // mode 3, "ptr to method".
        uint32_t kind = attributes & 0x1F, mode = (attributes >> 5) & 7;
        char other[24];
        // One buffer serves both fallback texts, so it is refilled just before the line that may
        // use it.
        std::snprintf(other, sizeof other, "unknown(%d)", int(kind));
        CodedLine("Based On", kind, kind < std::size(kBased) ? kBased[kind] : other);
        std::snprintf(other, sizeof other, "unknown(%d)", int(mode));
        CodedLine("Mode", mode, mode < std::size(kModes) ? kModes[mode] : other);
        FlagLine("Constant", attributes & 0x400);
        FlagLine("Volatile", attributes & 0x200);
        FlagLine("Restrict", attributes & 0x1000);
        // The class type and format are read for mode 3 alone. Formats 11, 12 and 13 are followed
        // by one, two and four signed dwords; for another format no more is read.
        if (mode == 3) {
            LeafTypeLine("Class Type", r.U32());
            uint16_t format = r.U16();
            DecimalLine("Format", format);
            static const char *const kWords[] = {"Offset", "Member Displ", "'this' Displ", "VTable Displ"};
            static const char *const kTwo[] = {"Offset", "Displacement"};
            if (format == 11)
                DecimalLine("Offset", int32_t(r.U32()));
            else if (format == 12)
                for (const char *label : kTwo)
                    DecimalLine(label, int32_t(r.U32()));
            else if (format == 13)
                for (const char *label : kWords)
                    DecimalLine(label, int32_t(r.U32()));
        }
        break;
    }
    case 0x1003:
        KindLine("Array");
        LeafTypeLine("Element", r.U32());
        LeafTypeLine("Index", r.U32());
        // The length is a numeric leaf, and Dump_NumericValue decodes it and moves r past it.
        DecimalLine("Length", int64_t(Dump_NumericValue(r)));
        break;
    case 0x1004:
    case 0x1005:
    case 0x1504:
    case 0x1505: {
        KindLine(leaf == 0x1004 || leaf == 0x1504 ? "Class" : "Structure");
        uint16_t count = r.U16(), property = r.U16();
        uint32_t fields = r.U32(), derived = r.U32(), shape = r.U32();
        DecimalLine("# Entries", count);
        // Zero means that the leaf has no such list, so the line is left out instead of pointing
        // at type 0.
        if (property)
            AttributeLine("Attrs", property, PropertyText(property).c_str());
        if (fields)
            LinkLine("Fields", fields);
        if (derived)
            LinkLine("Derivations", derived);
        if (shape)
            LinkLine("VirtShape", shape);
        // The value is not printed, but the call is needed: it moves r over a field of varying
        // size to the start of the name.
        Dump_NumericValue(r);
        std::string name = Dump_NulNamedLeaf(leaf) ? r.Terminated() : r.Counted();
        NameLine(name);
        // Cut to the same 255 characters that NameLine shows, so later type fields repeat the name
        // as it was printed here.
        RecordName(number, name.substr(0, 255));
        break;
    }
    case 0x1006:
    case 0x1506: {
        KindLine("Union");
        uint16_t count = r.U16(), property = r.U16();
        uint32_t fields = r.U32();
        DecimalLine("# Fields", count);
        HexLine("Attrs", property);
        LinkLine("Fields", fields);
        // Dropped for its value and kept for its effect on r, as the name comes next.
        Dump_NumericValue(r);
        std::string name = leaf == 0x1506 ? r.Terminated() : r.Counted();
        NameLine(name);
        RecordName(number, name.substr(0, 255));
        break;
    }
    case 0x1007: {
        KindLine("Enumeration");
        uint16_t count = r.U16(), property = r.U16();
        // Steps over the dword between the property word and the field list index. It is not
        // printed.
        r.U32();
        uint32_t fields = r.U32();
        DecimalLine("# Entries", count);
        HexLine("Attrs", property);
        LinkLine("Names", fields);
        std::string name = r.Counted();
        NameLine(name);
        RecordName(number, name);
        break;
    }
    case 0x1008: {
        KindLine("Procedure");
        LeafTypeLine("Returns", r.U32());
        uint8_t call = r.U8();
        // Passes a byte that is not printed, which brings r to the parameter count.
        r.U8();
        uint16_t count = r.U16();
        CodedLine("Call", call, CallText(call));
        DecimalLine("# Params", count);
        LinkLine("Arguments", r.U32());
        break;
    }
    case 0x1009: {
        KindLine("Member Function");
        LeafTypeLine("Returns", r.U32());
        LeafTypeLine("Class", r.U32());
        LeafTypeLine("This", r.U32());
        uint8_t call = r.U8();
        r.U8();
        uint16_t count = r.U16();
        // The argument list is stored before the adjustment but printed last, so it waits in a
        // variable.
        uint32_t arguments = r.U32();
        DecimalLine("This Adjust", int32_t(r.U32()));
        CodedLine("Call", call, CallText(call));
        DecimalLine("# Params", count);
        LinkLine("Arguments", arguments);
        break;
    }
    case 0x000a: {
        KindLine("Virtual Function Table Shape");
        uint16_t count = r.U16();
        DecimalLine("# Entries", count);
        static const char *const kNames[] = {
            "near16", "far16", "thin16", "address point displ16", "far ptr to metaclass", "near", "far"};
        uint8_t pair = 0;
        for (uint32_t i = 0; i < count; i++) {
            // A byte holds two descriptors, the high half first, so a new one is fetched at even
            // positions. A count of 3 with bytes 0x56 and 0x50 gives 5, 6 and 5, that is "near",
            // "far", "near", and the last low half is ignored.
            if (i % 2 == 0)
                pair = r.U8();
            uint32_t value = i % 2 == 0 ? pair >> 4 : pair & 0x0F;
            char reserved[24];
            std::snprintf(reserved, sizeof reserved, "reserved(%d)", int(value));
            Dump_LinePrintf("^%-12s: 0x%01x (%s)", "Descriptor", unsigned(value),
                            value < std::size(kNames) ? kNames[value] : reserved);
        }
        break;
    }
    case 0x100b:
        KindLine("Basic Array");
        LeafTypeLine("Element", r.U32());
        break;
    case 0x0016: KindLine("redirection to proprietary *.PDB debug info"); break;
    case 0x1200: KindLine("Skip"); break;
    case 0x1201: {
        KindLine("Argument List");
        uint32_t count = r.U32();
        DecimalLine("# Args", count);
        for (uint32_t i = 0; i < count; i++) {
            uint32_t type = r.U32();
            // The first argument carries the label and the others a blank one of equal width, so
            // the types line up in a column.
            Dump_LinePrintf("^%-12s: ", i == 0 ? "Args" : "");
            Dump_LinePrintf("0x%04x%s", unsigned(type), i + 1 < count ? "," : " ");
            if (const char *name = Dump_TypeName(true, type))
                Dump_LinePrintf(" (%s)", name);
        }
        break;
    }
    case 0x1203: {
        KindLine("Field List");
        // Subfields print complete blocks of their own. The line so far has to go out first, and
        // the blocks are indented one level deeper.
        Dump_FlushLine();
        gCv.print("\n");
        Dump_Indent();
        uint32_t counter = 0;
        // Subfield consumes at least one byte, so the loop ends. It leaves r alone, and this
        // addition is what moves it.
        while (r.at < r.end)
            r.at += Subfield(r, recordStart, counter);
        Dump_FlushLine();
        Dump_Outdent();
        break;
    }
    case 0x1204: {
        KindLine("Derived Classes");
        uint32_t count = r.U32();
        DecimalLine("# Derived", count);
        // The count is used as stored. The list's end is enforced by the reads and not by a test
        // beforehand.
        for (uint32_t i = 0; i < count; i++)
            LeafTypeLine("Type", r.U32());
        break;
    }
    case 0x1205: {
        KindLine("Bitfield");
        LeafTypeLine("Type", r.U32());
        uint8_t length = r.U8();
        DecimalLine("Length", length);
        DecimalLine("Pos from 0", r.U8());
        break;
    }
    case 0x1206: {
        // Entries take 8 bytes, or 12 when the method introduces a virtual function. The
        // attributes of every entry are read to tell the two apart, though they print for the
        // first one alone.
        KindLine("Method List");
        bool first = true;
        while (r.at < r.end) {
            uint16_t attributes = r.U16();
            r.U16();
            uint32_t type = r.U32();
            if (first)
                AttributeLine("Attrs", attributes, Dump_MemberAttrText(attributes));
            first = false;
            LeafTypeLine("Type", type);
            if (IntroducingVirtual(attributes))
                DecimalLine("VTbl Offset", r.U32());
        }
        break;
    }
    default: KindLine("(Unimplemented)"); break;
    }
}

// Reports damaged bytes: the pending text, then the error line.
void ReportDamage(const char *where, const CvDamaged &damage)
{
    // What was decoded before the damage is printed first, so the error line shows how far the
    // record could be read.
    Dump_FlushLine();
    Dump_ClearLine();
    gCv.print("\n*** ERROR: %s: %s\n", where, damage.problem.c_str());
}

// ---- locals ---------------------------------------------------------------

struct Local {
    uint16_t kind;
    // Stays 0 for a register local, kind 0x1001, which has no offset.
    int32_t offset;
    // Set for kinds 0x1001 and 0x100d. It stays 0 for 0x1006, whose records name no register.
    uint16_t reg;
    std::string name;
};
// Filled and sorted by Dump_CollectLocals and searched by the two find functions, which depend on
// its order. It describes one section at a time.
std::vector<Local> gLocals;
// The find functions return pointers into these buffers, valid until the next successful call of
// the same function. Having two lets a caller hold a frame name and a register name together.
char gFrameName[256], gRegisterName[256];

}  // namespace

// Prints one record and returns the bytes it occupies, length word included, so a caller can add
// the result to its offset. The return is at least 2, even for an empty record, which keeps such
// loops moving.
uint32_t Dump_DumpSymbolRecord(const uint8_t *symbols, uint32_t size, uint32_t number, uint32_t offset)
{
    Linker_CheckUserBreak();
    CvReader r = Dump_CvRecord(symbols, size, offset, "symbol record");
    // Leaves out the length word itself: a record from 4 to 20 has length 14, and 16 is returned.
    uint32_t length = r.end - offset - 2;
    // A record too short for a kind is shown as kind 0 and "(Unimplemented)" instead of reading
    // past its end.
    uint16_t kind = length >= 2 ? r.U16() : 0;
    Dump_LinePrintf("Symbol %d (offset: 0x%x), Kind: 0x%04x (%s), Length: %d\n", int(number), unsigned(offset),
                    unsigned(kind), SymbolKindName(kind), int(length));
    // The header goes out before the indentation changes, so just the lines below it are indented.
    Dump_FlushLine();
    Dump_Indent();
    if (length < 2)
        Dump_LinePrintf("^(Unimplemented)");
    else
        SymbolLines(kind, r);
    Dump_FlushLine();
    Dump_Outdent();
    gCv.print("\n\n");
    return length + 2;
}

// Number is the position in the type table and prints as 0x1000 + number, the form in which type
// fields refer to it. The return value works as for symbol records.
uint32_t Dump_DumpTypeLeaf(const uint8_t *leaves, uint32_t size, uint32_t number, uint32_t offset)
{
    Linker_CheckUserBreak();
    CvReader r = Dump_CvRecord(leaves, size, offset, "type leaf");
    uint32_t length = r.end - offset - 2;
    uint16_t leaf = length >= 2 ? r.U16() : 0;
    Dump_LinePrintf("Leaf 0x%x (offset: 0x%x), Kind: 0x%04x (%s), Length: %d\n", unsigned(0x1000 + number),
                    unsigned(offset), unsigned(leaf), Dump_LeafKindName(leaf), int(length));
    Dump_FlushLine();
    Dump_Indent();
    // Passes the position of the kind word as the record start, which is what subfield offsets are
    // counted from.
    LeafLines(number, leaf, r, offset + 2);
    Dump_FlushLine();
    Dump_Outdent();
    // These blank lines stay in the line buffer, unlike the direct print after a symbol. The
    // caller has to flush once after its last leaf.
    Dump_LinePrintf("\n\n");
    return length + 2;
}

// Resets the shared print state, then walks the records to the end of the section. They follow
// each other without alignment gaps, in contrast to sstAlignSym. The first damaged record ends the
// dump, because the next one can be found only through its length.
CvDumpResult Dump_DumpCodeViewSymbols(const uint8_t *data, uint32_t size, DumpPrintFn print, const char *where)
{
    gCv.print = print;
    gCv.errors = 0;
    gCv.depth = 4;
    Dump_ClearLine();
    uint32_t signature = Signature(data, size);
    if (const char *text = SignatureText(signature))
        print("Local Symbols Signature: 0x%08x (%s)\n\n", unsigned(signature), text);
    try {
        uint32_t number = 0;
        for (uint32_t at = FirstRecord(signature); at < size; number++)
            at += Dump_DumpSymbolRecord(data, size, number, at);
    } catch (const CvDamaged &damage) {
        ReportDamage(where, damage);
        return CvDumpResult::kDamaged;
    }
    return gCv.errors ? CvDumpResult::kErrors : CvDumpResult::kClean;
}

CvDumpResult Dump_DumpCodeViewTypes(const uint8_t *data, uint32_t size, DumpPrintFn print, const char *where)
{
    gCv.print = print;
    gCv.errors = 0;
    gCv.depth = 4;
    Dump_ClearLine();
    // The table is built before anything prints, so that a leaf can show the names of types that
    // come later in the section.
    Dump_BuildTypeTable(data, size);
    uint32_t signature = Signature(data, size);
    if (const char *text = SignatureText(signature))
        print("Local Types Signature: 0x%08x (%s)\n\n", unsigned(signature), text);
    try {
        uint32_t at = FirstRecord(signature);
        // The loop is bounded by the table and not by the section size, so it prints just the
        // leaves that the table build accepted.
        for (uint32_t number = 0; number < gCv.types.size(); number++)
            at += Dump_DumpTypeLeaf(data, gCv.size, number, at);
        // When the table stopped early, the record at the stopping point is read again for its
        // exception alone. The whole leaves before it have printed by then, and the handler below
        // reports the damage.
        if (gCv.typesCut)
            Dump_CvRecord(data, size, gCv.typesCutAt, "type leaf");
    } catch (const CvDamaged &damage) {
        ReportDamage(where, damage);
        return CvDumpResult::kDamaged;
    }
    Dump_FlushLine();
    print("\n");
    return gCv.errors ? CvDumpResult::kErrors : CvDumpResult::kClean;
}

// Gathers the frame and register variables of one section and prints nothing. The result is true
// even when a damaged record cut the collection short, so it does not tell whether the section was
// whole.
bool Dump_CollectLocals(const uint8_t *data, uint32_t size)
{
    gLocals.clear();
    uint32_t at = FirstRecord(Signature(data, size));
    // A damaged record ends the table; the locals before it stay.
    try {
        while (at < size) {
            CvReader r = Dump_CvRecord(data, size, at, "symbol record");
            // Advancing before the record is examined lets the continue statements below skip it
            // without stalling the loop.
            at = r.end;
            if (r.end - r.at < 2)
                continue;
            Local local{r.U16(), 0, 0, {}};
            if (local.kind == 0x1006) {
                local.offset = int32_t(r.U32());
                // The type lies between the offset and the next field. It is read to pass over it
                // and not kept.
                r.U32();
            } else if (local.kind == 0x100d) {
                local.offset = int32_t(r.U32());
                r.U32();
                local.reg = r.U16();
            } else if (local.kind == 0x1001) {
                r.U32();
                local.reg = r.U16();
            } else
                continue;
            local.name = r.Counted();
            gLocals.push_back(std::move(local));
        }
    } catch (const CvDamaged &) {
    }
    // Dump_FindFrameLocal compares a local with its right-hand neighbour, so locals of a kind must
    // stand together with offsets ascending. The stable sort keeps record order among equals.
    std::stable_sort(gLocals.begin(), gLocals.end(), [](const Local &a, const Local &b) {
        if (a.kind != b.kind)
            return int(a.kind) < int(b.kind);
        // Register locals count as equal to each other, which leaves them in record order, the
        // order in which Dump_FindRegisterLocal searches them.
        if (a.kind == 0x1001)
            return false;
        return int64_t(a.offset) < int64_t(b.offset);
    });
    return true;
}

void Dump_ClearLocals()
{
    // Clearing alone keeps the capacity. The request that follows asks the vector to give the
    // memory back.
    gLocals.clear();
    gLocals.shrink_to_fit();
}

// Finds the local that contains a displacement: its offset is not above it and the next local of
// the kind starts beyond it. With locals at -8 and -4, a displacement of -6 finds the first with a
// delta of 2. Returns null when none fits.
const char *Dump_FindFrameLocal(uint32_t reg, int32_t displacement, int32_t *delta)
{
    for (size_t i = 0; i < gLocals.size(); i++) {
        const Local &e = gLocals[i];
        if (e.kind == 0x1001)
            continue;
        // The last local has no neighbour. Kind 0 matches no stored kind, so it counts as having
        // no upper limit.
        uint16_t nextKind = i + 1 < gLocals.size() ? gLocals[i + 1].kind : 0;
        int64_t nextOffset = i + 1 < gLocals.size() ? gLocals[i + 1].offset : 0x7FFFFFFF;
        // Keeps the two sides of the frame apart. With locals at -4 and 8, a displacement of 4
        // lies between them but belongs to neither. Zero counts as positive.
        bool sameSign = (e.offset < 0) == (displacement < 0);
        // Of two locals at the same offset the later one is found, since for the first no
        // displacement is both at its offset and below the next.
        bool below = nextKind != e.kind || displacement < nextOffset;
        bool match = false;
        // Kind 0x1006 names no register and is matched against 22. Kind 0x100d compares its own
        // register and applies the sign rule for register 21 alone.
        if (e.kind == 0x1006)
            match = reg == 22 && sameSign && displacement >= e.offset && below;
        else if (e.kind == 0x100d)
            match = e.reg == reg && (reg != 21 || sameSign) && displacement >= e.offset && below;
        if (!match)
            continue;
        std::snprintf(gFrameName, sizeof gFrameName, "%s", e.name.c_str());
        // The caller may pass null when it has no use for the distance into the variable.
        if (delta)
            *delta = int32_t(int64_t(displacement) - e.offset);
        return gFrameName;
    }
    return nullptr;
}

// Returns the first register local in record order that uses the register, or null. A local spread
// over two registers gets a suffix that says which half this one holds.
const char *Dump_FindRegisterLocal(uint32_t reg)
{
    for (const Local &e : gLocals) {
        if (e.kind != 0x1001)
            continue;
        // Codes below 256 name a single register and must match whole. Without this branch their
        // empty high byte would match register 0.
        if (e.reg < 256) {
            if (e.reg != reg)
                continue;
            std::snprintf(gRegisterName, sizeof gRegisterName, "%s", e.name.c_str());
            return gRegisterName;
        }
        // A larger code packs two registers: 0x1211 answers to 0x11 with "@lo" and to 0x12 with
        // "@hi". If both bytes are the same, "@lo" is given.
        bool low = (e.reg & 0xFF) == reg, high = (e.reg >> 8) == reg;
        if (!low && !high)
            continue;
        std::snprintf(gRegisterName, sizeof gRegisterName, "%s%s", e.name.c_str(), low ? "@lo" : "@hi");
        return gRegisterName;
    }
    return nullptr;
}
