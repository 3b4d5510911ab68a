// The CodeView dump state: the bounded reader, the line builder, the type
// table, the name tables of the format's codes, type descriptions and
// numeric leaves.
#include "BackEnd/x86/Linker/DumpCodeView.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "BackEnd/x86/Linker/LinkerFace.h"

// Turns CodeView type leaves, numeric leaves, flags and register codes into text for the dumps,
// with gCv as the state they share. Dump_BuildTypeTable indexes the leaves first; Dump_TypeName
// then looks a type up, describes it recursively to a limited depth and remembers the result in
// its entry. CvReader does the checked reads and throws CvDamaged when a field does not fit;
// Dump_DescribeType and ElementSize catch it, while the numeric leaf functions pass it on. Text
// for output collects in gCv.line until a flush hands it to gCv.print, which must be set by then.
CvDumpState gCv;

namespace {

// The shared buffer of the name builders.
char gNameText[256];

// Texts stay below this; a longer description is cut.
constexpr size_t kTextLimit = 255;

// Returns its own string, so several results can be combined in one expression. Text past 511
// characters is dropped.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The returned pointer is good only until the next Keep, which overwrites the same buffer. Two
// kept names passed to one print call would both show the later one, so print or copy the first
// before asking for the second.
const char *Keep(const std::string &text)
{
    std::snprintf(gNameText, sizeof gNameText, "%s", text.c_str());
    return gNameText;
}

// The words of the qualifier bits set in `attributes`, each with its space.
struct QualifierBit {
    uint32_t bit;
    const char *word;
};

// The words come out in the order of the list, not of the bits: the pointer case lists 0x400
// before 0x200 so that "const" precedes "volatile".
std::string QualifierWords(uint32_t attributes, std::initializer_list<QualifierBit> bits)
{
    std::string text;
    for (const QualifierBit &b : bits)
        if (attributes & b.bit)
            text += b.word;
    return text;
}

// Names in order, one trailing blank removed, "<none>" when empty.
std::string Finish(std::string text)
{
    if (text.size() >= 2 && text.back() == ' ')
        text.pop_back();
    if (text.empty() || text == " ")
        return "<none>";
    return text;
}

struct LeafName {
    uint16_t leaf;
    const char *name;
};
const LeafName kLeafNames[] = {
    {0x000a, "lf_vtshape"},    {0x000e, "lf_label"},      {0x000f, "lf_null"},     {0x0010, "lf_nottran"},
    {0x0014, "lf_endprecomp"}, {0x0016, "lf_typeserver"}, {0x020c, "lf_refsym"},   {0x0403, "lf_enumerate"},
    {0x1001, "lf_modifier"},   {0x1002, "lf_pointer"},    {0x1003, "lf_array"},    {0x1004, "lf_class"},
    {0x1005, "lf_structure"},  {0x1006, "lf_union"},      {0x1007, "lf_enum"},     {0x1008, "lf_procedure"},
    {0x1009, "lf_mfunction"},  {0x100b, "lf_barray"},     {0x100c, "lf_dimarray"}, {0x100d, "lf_vftpath"},
    {0x100e, "lf_precomp"},    {0x100f, "lf_oem"},        {0x1200, "lf_skip"},     {0x1201, "lf_arglist"},
    {0x1202, "lf_defarg"},     {0x1203, "lf_fieldlist"},  {0x1204, "lf_derived"},  {0x1205, "lf_bitfield"},
    {0x1206, "lf_methodlist"}, {0x1207, "lf_dimconu"},    {0x1208, "lf_dimconul"}, {0x1209, "lf_dimvaru"},
    {0x120a, "lf_dimvarlu"},   {0x1400, "lf_bclass"},     {0x1401, "lf_vbclass"},  {0x1402, "lf_ivbclass"},
    {0x1403, "lf_friendfcn"},  {0x1404, "lf_index"},      {0x1405, "lf_member"},   {0x1406, "lf_stmember"},
    {0x1407, "lf_method"},     {0x1408, "lf_nesttype"},   {0x1409, "lf_vfunctab"}, {0x140a, "lf_friendcls"},
    {0x140b, "lf_onemethod"},  {0x140c, "lf_vfuncoff"},   {0x1504, "lf_zclass"},   {0x1505, "lf_zstructure"},
    {0x1506, "lf_zunion"},     {0x150d, "lf_zmember"},    {0x8000, "lf_char"},     {0x8001, "lf_short"},
    {0x8002, "lf_ushort"},     {0x8003, "lf_long"},       {0x8004, "lf_ulong"},    {0x8005, "lf_real32"},
    {0x8006, "lf_real64"},     {0x8007, "lf_real80"},     {0x8008, "lf_real128"},  {0x8009, "lf_quadword"},
    {0x800a, "lf_uquadword"},  {0x800b, "lf_real48"},
};

struct BasicName {
    uint8_t basic;
    const char *name;
};
const BasicName kCNames[] = {
    {0x03, "void"},
    {0x10, "char"},
    {0x12, "long"},
    {0x13, "long long"},
    {0x20, "unsigned char"},
    {0x22, "unsigned long"},
    {0x23, "unsigned long long"},
    {0x30, "bool"},
    {0x40, "float"},
    {0x41, "double"},
    {0x42, "long double"},
    {0x71, "wchar_t"},
    {0x72, "short"},
    {0x73, "unsigned short"},
    {0x74, "int"},
    {0x75, "unsigned int"},
};
// Holds only codes that kCNames lacks; Dump_TypeName looks here after CName has found nothing.
const BasicName kTNames[] = {
    {0x00, "t_notype"},   {0x01, "t_abs"},     {0x04, "t_currency"}, {0x05, "t_nbasicstr"}, {0x06, "t_fbasicstr"},
    {0x07, "t_nottrans"}, {0x11, "t_short"},   {0x21, "t_ushort"},   {0x31, "t_bool16"},    {0x32, "t_bool32"},
    {0x33, "t_bool64"},   {0x43, "t_real128"}, {0x44, "t_real48"},   {0x50, "t_cplx32"},    {0x51, "t_cplx64"},
    {0x52, "t_cplx80"},   {0x53, "t_cplx128"}, {0x60, "t_bit"},      {0x61, "t_paschar"},   {0x70, "t_rchar"},
    {0x76, "t_int8"},     {0x77, "t_uint8"},
};

const char *FindBasic(const BasicName *table, size_t count, uint32_t basic)
{
    for (size_t i = 0; i < count; i++)
        if (table[i].basic == basic)
            return table[i].name;
    return nullptr;
}

// The low byte selects the name and any higher bit makes it a pointer: 0x0074 gives "int", 0x0474
// gives "int *". An empty result means the type has no C name, and each caller then chooses its
// own substitute.
std::string CName(uint32_t type)
{
    const char *name = FindBasic(kCNames, std::size(kCNames), type & 0xFF);
    if (!name)
        return std::string();
    std::string text = name;
    if (type & ~0xFFu)
        text += " *";
    return text;
}

// A result of 0 means the size is not known; the array description then shows the total bytes
// instead of an element count.
uint32_t BasicSize(uint32_t basic)
{
    switch (basic) {
    case 0x03:
    case 0x10:
    case 0x20:
    case 0x30: return 1;
    case 0x71:
    case 0x72:
    case 0x73: return 2;
    case 0x12:
    case 0x22:
    case 0x40:
    case 0x74:
    case 0x75: return 4;
    case 0x13:
    case 0x23:
    case 0x41: return 8;
    case 0x42: return 10;
    default: return 0;
    }
}

// Type numbers below 0x1000 are primitives and have no entry; 0x1000 is slot 0 of the table. The
// pointer goes into the vector, so it must not be kept across a rebuild of the table.
CvTypeEntry *Entry(uint32_t type)
{
    if (type < 0x1000 || type - 0x1000 >= gCv.types.size())
        return nullptr;
    return &gCv.types[type - 0x1000];
}

// 255 characters and a NUL fill gNameText exactly, so Keep never shortens a text that was cut
// here.
std::string Cut(std::string text)
{
    if (text.size() > kTextLimit)
        text.resize(kTextLimit);
    return text;
}

// The entry described at `depth`: a description found is remembered as the
// last one and, when not brief, the full one; one that gives only
// `fallback` marks that depth as failed. The text either way.
std::string DescribeAndRemember(CvTypeEntry *e, const std::string &fallback, int32_t depth, bool brief)
{
    // A text equal to the fallback is the sign of failure here and in Dump_TypeName, so a caller
    // must pass the same fallback string that it compares with.
    std::string text = Dump_DescribeType(e, fallback, depth, brief);
    if (text == fallback) {
        // Index 1 is the brief form and 0 the full one. Callers come here only with a depth
        // greater than the one recorded, so a type that cannot be described is not tried again at
        // the same or a smaller depth.
        e->failedDepth[brief] = depth;
        return text;
    }
    // Either form is stored as the last one, and later lookups return it without regard to the
    // form they ask for.
    e->hasLast = true;
    e->last = text;
    if (!brief) {
        e->hasFull = true;
        e->full = text;
    }
    return text;
}

// The text of a type index inside a description made at `depth`.
std::string Reference(uint32_t type, int32_t depth, bool brief)
{
    // The number is what the reader sees when the type has no C name, lies outside the table, is
    // nested too deeply or cannot be described.
    std::string fallback = Format("0x%04x", unsigned(type));
    if (type < 0x1000) {
        std::string name = CName(type);
        return name.empty() ? fallback : name;
    }
    CvTypeEntry *e = Entry(type);
    if (!e)
        return fallback;
    // A remembered text is used at any depth, so a reference may show more nesting than the depth
    // alone would allow.
    if (e->hasLast)
        return e->last;
    // This limit ends the recursion for types that refer to themselves. Starting from depth 4,
    // entries are described at 4, 3, 2 and 1; a reference made at depth 1 gives just the number,
    // such as 0x1005.
    if (depth - 1 <= 0 || e->failedDepth[brief] >= depth - 1)
        return fallback;
    return DescribeAndRemember(e, fallback, depth - 1, brief);
}

// The size of an array's element: through modifiers to the base type.
// Each entry's size is kept, so that chains of modifiers are walked once.
uint32_t ElementSize(uint32_t type)
{
    // Collects the entries passed on the way, so that the size found at the end can be stored in
    // all of them.
    std::vector<CvTypeEntry *> chain;
    uint32_t size = 0;
    for (;;) {
        if (type < 0x1000) {
            size = BasicSize(type & 0xFF);
            break;
        }
        CvTypeEntry *e = Entry(type);
        if (!e) {
            // The message shows the slot, not the type number: 0x1005 is reported as 5. The size
            // stays 0.
            gCv.print("*** Invalid type leaf %d\n", int(type - 0x1000));
            gCv.errors++;
            break;
        }
        if (e->elementSize >= 0) {
            size = uint32_t(e->elementSize);
            break;
        }
        if (e->elementSize == -2)
            break;  // modifiers that lead back to themselves
        // -2 marks an entry as being walked. It is set before the leaf is read, so a modifier
        // chain that returns here stops with size 0 instead of looping forever.
        e->elementSize = -2;
        chain.push_back(e);
        // Position 2 skips the record's length word, so the first read gives the leaf code.
        CvReader r{e->leaf, e->size, 2};
        try {
            uint16_t leaf = r.U16();
            if (leaf == 0x1001) {
                type = r.U32();
                continue;
            }
            if (leaf == 0x1002) {
                r.U32();
                uint32_t kind = r.U32() & 0x1F;
                // Pointer kind 0 (near16) takes 2 bytes, kind 12 takes 8 and the others 4.
                size = kind == 0 ? 2 : kind == 12 ? 8 : 4;
            } else if (leaf == 0x1003) {
                // Skips the element and index types; the numeric leaf after them is the whole
                // array's size. For int[3][4] the inner array gives 16, so the outer one of 48
                // bytes shows 48 / 16 = 3 elements.
                r.U32();
                r.U32();
                size = uint32_t(Dump_NumericValue(r));
            }
        } catch (const CvDamaged &) {
            size = 0;
        }
        break;
    }
    // Also runs after a damaged leaf or a loop, so no entry is left with the -2 mark. Leaves of
    // other kinds are stored as 0.
    for (CvTypeEntry *e : chain)
        e->elementSize = size;
    return size;
}

// Template arguments are removed first, because they may contain colons too:
// "std::list<std::pair>" becomes "std::list" and then "list". Searching for the last colon in the
// whole name would give "pair>".
std::string ShortName(const std::string &name)
{
    size_t end = name.find('<');
    std::string head = name.substr(0, end);
    size_t colon = head.rfind(':');
    if (colon != std::string::npos)
        head = head.substr(colon + 1);
    if (head.size() > 255)
        head.resize(255);
    return head;
}

// Fields must be read in record order, even unused ones, since reading is what moves the reader to
// the next field. A record too short for its fields throws CvDamaged, so call this through
// Dump_DescribeType, which catches it.
std::string Describe(CvTypeEntry *entry, const std::string &fallback, int32_t depth, bool brief)
{
    CvReader r{entry->leaf, entry->size, 2};
    uint16_t leaf = r.U16();
    switch (leaf) {
    case 0x1003: {
        uint32_t element = r.U32();
        r.U32();
        uint32_t size = uint32_t(Dump_NumericValue(r));
        std::string text = Reference(element, depth, brief);
        uint32_t elementSize = ElementSize(element);
        // Must come before the division below, which an element size of 0 would break. With known
        // sizes, 40 bytes of int give "(int)[10]".
        if (elementSize == 0)
            return Format("(%s)[] (%d bytes)", text.c_str(), int(size));
        if (size == 0)
            return Format("(%s)[]", text.c_str());
        return Format("(%s)[%d]", text.c_str(), int(size / elementSize));
    }
    case 0x1001: {
        uint32_t base = r.U32();
        uint16_t attributes = r.U16();
        return Format("%s %s", Dump_ModifierText(attributes).c_str(), Reference(base, depth, brief).c_str());
    }
    case 0x1002: {
        uint32_t base = r.U32();
        uint32_t attributes = r.U32();
        std::string text = QualifierWords(
            attributes, {{0x400, "const "}, {0x200, "volatile "}, {0x1000, "restrict "}, {0x800, "unaligned "}});
        static const char *const kKinds[] = {"near16 ", "far16 ",    "huge16 ", "segment ", "value ", "segof ",
                                             "addrof ", "segofsym ", "type ",   "self ",    "",       "far32 "};
        // The low five bits are the kind and the next three the mode. Attributes 0x42A on an int
        // hold const, kind 10 (which has no word) and mode 1, giving "int const &". Values past
        // either table are shown as numbers, such as "[12]".
        uint32_t kind = attributes & 0x1F, mode = (attributes >> 5) & 7;
        text += kind < std::size(kKinds) ? kKinds[kind] : Format("[%02d]", int(kind));
        static const char *const kModes[] = {"*", "&", "->*", "->()"};
        text += mode < std::size(kModes) ? kModes[mode] : Format("[%02d]", int(mode));
        return Format("%s %s", Reference(base, depth, brief).c_str(), Finish(text).c_str());
    }
    case 0x1008: {
        uint32_t returns = r.U32();
        // These three reads only step over four bytes to reach the argument list's type.
        r.U8();
        r.U8();
        r.U16();
        uint32_t arguments = r.U32();
        return Format("proc(%s):%s", Reference(arguments, depth, brief).c_str(),
                      Reference(returns, depth, brief).c_str());
    }
    case 0x1006:
    case 0x1506:
    case 0x1004:
    case 0x1005:
    case 0x1504:
    case 0x1505: {
        bool isUnion = leaf == 0x1006 || leaf == 0x1506;
        r.U16();
        r.U16();
        uint32_t fields = r.U32();
        // Classes and structures have two more 32-bit fields before the size than unions do;
        // without this step the size and name would be read from the wrong place.
        if (!isUnion) {
            r.U32();
            r.U32();
        }
        uint64_t size = Dump_NumericValue(r);
        std::string name = Dump_NulNamedLeaf(leaf) ? r.Terminated() : r.Counted();
        // A size of 0 shows "..." and leaves the field list alone. Otherwise the list is
        // referenced like any type, and since a field list leaf (0x1203) has no case here it
        // appears as its number: "struct Foo{0x1003}".
        std::string members = size == 0 ? std::string("...") : Reference(fields, depth, brief);
        std::string shown = brief ? ShortName(name) : name;
        if (isUnion)
            return Cut("union " + shown + " {" + members + "}");
        return Cut(std::string(leaf == 0x1004 || leaf == 0x1504 ? "class" : "struct") + " " + shown + "{" + members +
                   "}");
    }
    case 0x1007: return "enum{...}";
    case 0x1201: {
        uint32_t count = r.U32();
        if (count == 0)
            return "void";
        std::string text;
        // The length test ends the loop early for long lists, as the rest would be cut anyway. A
        // count larger than the record holds ends in CvDamaged from U32.
        for (uint32_t i = 0; i < count && text.size() <= kTextLimit; i++) {
            if (i)
                text += ",";
            text += Reference(r.U32(), depth, brief);
        }
        return Cut(text);
    }
    case 0x000f: return "null";
    // Returning the fallback makes the caller record this leaf kind as a failure.
    default: return fallback;
    }
}

}  // namespace

std::string Dump_ModifierText(uint16_t attributes)
{
    return Finish(QualifierWords(attributes, {{1, "const "}, {2, "volatile "}, {4, "unaligned "}}));
}

// The message is copied into the thrown object, so it outlives the local buffer.
void Dump_CvDamaged(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw CvDamaged{text};
}

// Throws before the position moves. Has compares by subtraction, so even a huge byte count cannot
// wrap round and pass.
void CvReader::Need(uint32_t bytes) const
{
    if (!Has(bytes))
        Dump_CvDamaged("a field at 0x%x needs %u bytes, %u are left", unsigned(at), unsigned(bytes),
                       unsigned(at <= end ? end - at : 0));
}

uint8_t CvReader::U8()
{
    Need(1);
    return base[at++];
}

uint16_t CvReader::U16()
{
    Need(2);
    // Building the value from single bytes makes the result independent of the host's byte order
    // and of the record's alignment.
    uint16_t v = uint16_t(base[at] | base[at + 1] << 8);
    at += 2;
    return v;
}

uint32_t CvReader::U32()
{
    Need(4);
    uint32_t v =
        uint32_t(base[at]) | uint32_t(base[at + 1]) << 8 | uint32_t(base[at + 2]) << 16 | uint32_t(base[at + 3]) << 24;
    at += 4;
    return v;
}

std::string CvReader::Counted()
{
    uint8_t length = U8();
    Need(length);
    std::string text(reinterpret_cast<const char *>(base + at), length);
    at += length;
    return text;
}

// The whole name is consumed even when only 255 characters are kept, so the reader stands at the
// next field. U8 checks each step, and a name with no NUL before the record's end throws.
std::string CvReader::Terminated()
{
    uint32_t start = at;
    while (U8() != 0) {}
    std::string text(reinterpret_cast<const char *>(base + start), at - 1 - start);
    if (text.size() > 255)
        text.resize(255);
    return text;
}

CvReader Dump_CvRecord(const uint8_t *base, uint32_t size, uint32_t offset, const char *what)
{
    // The offset is compared first so that the subtraction cannot wrap; the two bytes required
    // here also keep the later "size - offset - 2" from going below zero.
    if (offset > size || size - offset < 2)
        Dump_CvDamaged("%s at 0x%x: its length does not fit (%u bytes left)", what, unsigned(offset),
                       unsigned(offset <= size ? size - offset : 0));
    uint32_t length = uint32_t(base[offset] | base[offset + 1] << 8);
    if (length > size - offset - 2)
        Dump_CvDamaged("%s at 0x%x: its length %u runs past the end (%u bytes left)", what, unsigned(offset),
                       unsigned(length), unsigned(size - offset - 2));
    // Positions stay relative to base, not to the record: at offset 0x10 with length 6 the reader
    // runs from 0x12 to 0x18, and its error messages give places in the whole section or blob.
    return CvReader{base, offset + 2 + length, offset + 2};
}

// ---- line builder ---------------------------------------------------------

void Dump_ClearLine()
{
    // Pending text is discarded, not printed; flush first if it is still wanted.
    gCv.line.used = 0;
    gCv.line.text[0] = 0;
    gCv.line.level = 0;
    gCv.line.prefix[0] = 0;
}

// Adds no newline and keeps the indentation level. The prefix is applied at this point, so an
// Indent or Outdent made while text is pending also moves that text.
void Dump_FlushLine()
{
    if (gCv.line.used == 0)
        return;
    gCv.print("%s%s", gCv.line.prefix, gCv.line.text);
    gCv.line.used = 0;
    gCv.line.text[0] = 0;
}

void Dump_LinePrintf(const char *format, ...)
{
    // A leading '^' starts a new line: pending text goes out, then a newline, and the rest of the
    // format begins the next line. The newline is printed even when nothing was pending.
    if (format[0] == '^') {
        Dump_FlushLine();
        gCv.print("\n");
        format++;
    }
    DumpLine &line = gCv.line;
    if (line.used >= 1022)
        return;
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(line.text + line.used, 1023 - line.used, format, args);
    va_end(args);
    if (written < 0)
        return;
    // vsnprintf returns the length it wanted, not what it wrote. With 1000 used and 50 more
    // wanted, only 22 characters fit, so the sum of 1050 must be held to 1022 to stay inside the
    // buffer.
    line.used = std::min<uint32_t>(1022, line.used + uint32_t(written));
    // A NUL written by "%c" ends the text early; the line keeps what is before it.
    line.used = uint32_t(std::strlen(line.text));
}

// Three tabs and the NUL fill the prefix, so the level stops at 3.
void Dump_Indent()
{
    if (gCv.line.level < 3) {
        gCv.line.prefix[gCv.line.level++] = '\t';
        gCv.line.prefix[gCv.line.level] = 0;
    }
}

void Dump_Outdent()
{
    if (gCv.line.level > 0)
        gCv.line.prefix[--gCv.line.level] = 0;
}

// ---- type table -----------------------------------------------------------

void Dump_ResetCodeViewDump()
{
    // Clearing alone would keep the vector's memory, so shrink_to_fit asks for its release. The
    // print function, the error count and the data pointer are left as they are.
    gCv.types.clear();
    gCv.types.shrink_to_fit();
    gCv.depth = 4;
    gCv.typesCut = false;
    Dump_ClearLine();
}

// Entries point into `data` without copying it, so the bytes must stay in place for as long as the
// table is used. A type's number is 0x1000 plus its record's position in the sequence.
void Dump_BuildTypeTable(const uint8_t *data, uint32_t size)
{
    gCv.data = data;
    gCv.size = size;
    gCv.types.clear();
    gCv.typesCut = false;
    uint32_t signature = size >= 4 ? uint32_t(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24) : 0;
    // A first word of 1, 2 or 4 is taken as a signature and skipped; with anything else the
    // records start at offset 0.
    uint32_t at = signature == 1 || signature == 2 || signature == 4 ? 4 : 0;
    while (at < size) {
        if (size - at < 2) {
            gCv.typesCut = true;
            gCv.typesCutAt = at;
            // Not even a length word fits here, and this value stands for "no length"; a real
            // 16-bit length cannot equal it.
            gCv.typesCutLength = 0xFFFFFFFF;
            break;
        }
        uint32_t length = uint32_t(data[at] | data[at + 1] << 8);
        // A record too short for its leaf word ends the table without marking it as cut, and the
        // size is reduced to match. Every stored entry therefore has a readable leaf code.
        if (length < 2) {
            gCv.size = at;
            break;
        }
        if (length > size - at - 2) {
            gCv.typesCut = true;
            gCv.typesCutAt = at;
            gCv.typesCutLength = length;
            break;
        }
        CvTypeEntry entry;
        entry.leaf = data + at;
        // The length word does not count itself: a length of 14 at offset 4 gives an entry of 16
        // bytes and the next record at 20.
        entry.size = length + 2;
        gCv.types.push_back(std::move(entry));
        at += length + 2;
    }
}

// ---- names ----------------------------------------------------------------

const char *Dump_LeafKindName(uint32_t leaf)
{
    // Returns constant strings rather than the shared buffer, so the result can be printed
    // together with a kept name.
    for (const LeafName &n : kLeafNames)
        if (n.leaf == leaf)
            return n.name;
    return "unknown";
}

const char *Dump_PrimitiveCName(uint32_t type)
{
    std::string name = CName(type);
    return name.empty() ? nullptr : Keep(name);
}

// Returns null for a type outside the table or one whose description gives only its number. Other
// results may sit in the shared buffer, so use them before asking for another name.
const char *Dump_TypeName(bool brief, uint32_t type)
{
    if (type < 0x1000) {
        std::string name = CName(type);
        if (!name.empty())
            return Keep(name);
        const char *t = FindBasic(kTNames, std::size(kTNames), type & 0xFF);
        if (!t)
            return "unknown";
        // Bits 8 to 10 select the pointer form: 0x0411 gives "nptr32 t_short", and 0x0011 plain
        // "t_short".
        static const char *const kPrefixes[] = {"",        "nptr16 ", "fptr16 ", "hptr16 ",
                                                "nptr32 ", "fptr32 ", "ptr64 ",  ""};
        return Keep(std::string(kPrefixes[(type >> 8) & 7]) + t);
    }
    if (type - 0x1000 >= gCv.types.size())
        return nullptr;
    CvTypeEntry *e = &gCv.types[type - 0x1000];
    if (!e->leaf) {
        gCv.errors++;
        return nullptr;
    }
    if (e->hasLast)
        return Keep(e->last);
    int32_t depth = int32_t(gCv.depth);
    if (e->failedDepth[brief] >= depth)
        return nullptr;
    std::string fallback = Format("0x%04x", unsigned(type));
    if (DescribeAndRemember(e, fallback, depth, brief) == fallback)
        return nullptr;
    return Keep(e->last);
}

std::string Dump_DescribeType(CvTypeEntry *entry, const std::string &fallback, int32_t depth, bool brief)
{
    if (depth < 0 || !entry || !entry->leaf)
        return fallback;
    std::string text;
    try {
        text = Describe(entry, fallback, depth, brief);
    } catch (const CvDamaged &) {
        // A leaf too short for its fields describes as its number.
        return fallback;
    }
    // A brief text over 31 characters counts as a failure, so the type shows as its number instead
    // of being cut in the middle.
    if (text.empty() || (brief && text.size() > 31))
        return fallback;
    return Cut(text);
}

const char *Dump_ProcFlagsText(uint8_t flags)
{
    std::string text;
    if (flags & 1)
        text += "no-frame ";
    if (flags & 2)
        text += "interrupt ";
    if (flags & 4)
        text += "far-return ";
    if (flags & 8)
        text += "no-return ";
    // The upper four bits are shown as one number: 0x10 gives "unused=1", while 0x09 gives
    // "no-frame no-return".
    if (flags >> 4)
        text += Format("unused=%d", flags >> 4);
    return Keep(Finish(text));
}

const char *Dump_MemberAttrText(uint16_t attributes)
{
    static const char *const kAccess[] = {"no-access ", "private ", "protected ", "public "};
    static const char *const kProperty[] = {"",
                                            "virtual ",
                                            "static ",
                                            "friend ",
                                            "introducing-virtual ",
                                            "pure-virtual ",
                                            "pure-introducing-virtual ",
                                            "reserved "};
    // Bits 0 and 1 hold the access and bits 2 to 4 the property: 0x07 is access 3 with property 1,
    // "public virtual".
    std::string text = kAccess[attributes & 3];
    text += kProperty[(attributes >> 2) & 7];
    if (attributes & 0x20)
        text += "no-instantiate ";
    if (attributes & 0x40)
        text += "no-inherit ";
    if (attributes & 0x80)
        text += "no-construct ";
    return Keep(Finish(text));
}

namespace {

// Each range of codes maps to a table or a numbered family by subtracting its first code: 22 is
// k32[5], "EBP", and 128 is "ST(0)". Codes in the gaps give "unknown(n)".
std::string RegisterName(uint32_t code)
{
    static const char *const k8[] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
    static const char *const k16[] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
    static const char *const k32[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
    static const char *const kSeg[] = {"ES", "CS", "SS", "DS", "FS", "GS"};
    static const char *const kFp[] = {"FPCTRL", "FPSTATUS", "FPTAG", "FPIP",  "FPCS",
                                      "FPDO",   "FPDS",     "ISEM",  "FPEIP", "FPEDO"};
    if (code >= 1 && code <= 8)
        return k8[code - 1];
    if (code >= 9 && code <= 16)
        return k16[code - 9];
    if (code >= 17 && code <= 24)
        return k32[code - 17];
    if (code >= 25 && code <= 30)
        return kSeg[code - 25];
    if (code >= 80 && code <= 87)
        return Format("CR%d", int(code - 80));
    if (code >= 90 && code <= 97)
        return Format("DR%d", int(code - 90));
    if (code >= 128 && code <= 135)
        return Format("ST(%d)", int(code - 128));
    if (code >= 136 && code <= 145)
        return kFp[code - 136];
    if (code >= 146 && code <= 153)
        return Format("MM%d", int(code - 146));
    if (code >= 154 && code <= 161)
        return Format("XMM%d", int(code - 154));
    return Format("unknown(%d)", int(code));
}

}  // namespace

const char *Dump_RegisterText(uint32_t code)
{
    if (code < 256)
        return Keep(RegisterName(code));
    // Two registers are packed with the first in the high byte: 0x1311 is 19 and 17, "EDX:EAX".
    // RegisterName returns separate strings, so both survive until they are joined.
    return Keep(RegisterName((code >> 8) & 0xFF) + ":" + RegisterName(code & 0xFF));
}

// ---- numeric leaves -------------------------------------------------------

uint64_t Dump_NumericValue(CvReader &r)
{
    uint16_t leaf = r.U16();
    // Small values have no separate data: the leaf word is itself the number.
    if (leaf < 0x8000)
        return leaf;
    switch (leaf) {
    case 0x8000: return r.U8();
    // Signed forms are sign-extended to 64 bits, so 0xFFFF becomes all ones; a caller that wants
    // 32 bits narrows the result.
    case 0x8001: return uint64_t(int64_t(int16_t(r.U16())));
    case 0x8002: return r.U16();
    case 0x8003: return uint64_t(int64_t(int32_t(r.U32())));
    case 0x8004: return r.U32();
    case 0x8005: r.U32(); return 0;
    case 0x8006:
        // Moving the position directly bypasses the checks of the read methods, so the space must
        // be tested first.
        r.Need(8);
        r.at += 8;
        return 0;
    case 0x8007:
        r.Need(10);
        r.at += 10;
        return 0;
    case 0x8008:
        r.Need(16);
        r.at += 16;
        return 0;
    case 0x8009:
    case 0x800a: {
        // The low half is read in its own statement because C++ does not fix the order in which
        // the two sides of | are evaluated.
        uint64_t low = r.U32();
        return low | uint64_t(r.U32()) << 32;
    }
    case 0x800b:
        r.Need(6);
        r.at += 6;
        return 0;
    // The length of an unknown form is not known, so only its leaf word is consumed.
    default: return 0;
    }
}

uint32_t Dump_PrintNumericLeaf(CvReader &r)
{
    Linker_CheckUserBreak();
    uint32_t start = r.at;
    uint16_t leaf = r.U16();
    if (leaf < 0x8000) {
        Dump_LinePrintf("%d", int(leaf));
        return 2;
    }
    switch (leaf) {
    case 0x8000: Dump_LinePrintf("%c", char(r.U8())); break;
    case 0x8001: Dump_LinePrintf("%hd", short(r.U16())); break;
    case 0x8002: Dump_LinePrintf("%hu", static_cast<unsigned short>(r.U16())); break;
    case 0x8003: Dump_LinePrintf("%d", int(int32_t(r.U32()))); break;
    case 0x8004: Dump_LinePrintf("%u", unsigned(r.U32())); break;
    case 0x8005: {
        uint32_t bits = r.U32();
        float value;
        // Copying the bytes reinterprets them as a float without breaking the aliasing rules.
        std::memcpy(&value, &bits, 4);
        Dump_LinePrintf("%f", double(value));
        break;
    }
    case 0x8006: {
        uint64_t bits = r.U32();
        bits |= uint64_t(r.U32()) << 32;
        double value;
        std::memcpy(&value, &bits, 8);
        Dump_LinePrintf("%g", value);
        break;
    }
    case 0x8007: {
        // Printed as raw hex, the 64-bit significand before the sign and exponent word: 1.0
        // appears as 8000000000000000:3fff.
        uint64_t significand = r.U32();
        significand |= uint64_t(r.U32()) << 32;
        Dump_LinePrintf("%016llx:%04x", static_cast<unsigned long long>(significand), unsigned(r.U16()));
        break;
    }
    case 0x8008: {
        uint64_t halves[2];
        for (uint64_t &half : halves) {
            half = r.U32();
            half |= uint64_t(r.U32()) << 32;
        }
        Dump_LinePrintf("%016llx:%016llx", static_cast<unsigned long long>(halves[0]),
                        static_cast<unsigned long long>(halves[1]));
        break;
    }
    case 0x8009:
    case 0x800a: {
        uint64_t value = r.U32();
        value |= uint64_t(r.U32()) << 32;
        Dump_LinePrintf("%llx\n", static_cast<unsigned long long>(value));
        break;
    }
    case 0x800b: {
        // Read into a variable first, since the order in which call arguments are evaluated is not
        // fixed and the low part comes first in the record.
        uint32_t low = r.U32();
        Dump_LinePrintf("%08x:%04x", unsigned(low), unsigned(r.U16()));
        break;
    }
    default: Dump_LinePrintf("0x%04X", unsigned(leaf)); break;
    }
    // The count includes the leaf word: an unsigned short form returns 4, and an unknown leaf, of
    // which just the code is printed, returns 2.
    return r.at - start;
}
