// The CodeView dumps: symbol records and type leaves of objects (qzcomp's
// in both dialects, clang's against llvm-readobj, hand-made bytes for the
// edge cases), the operand names of the code listing, image blobs against
// winedump, and damaged bytes of every kind.
#include "BackEnd/x86/Linker/Dump.h"
#include "BackEnd/x86/Linker/DumpCodeView.h"
#include "BackEnd/x86/Linker/DumpParts.h"
#include "BackEnd/x86/Linker/LinkerPanels.h"
#include "FrontEnd/Common/DumpUtils.h"

#include <cstdarg>
#include <cstring>
#include <array>
#include <map>
#include <set>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/BackEnd/Common/Import/ImportTestSupport.h"
#include "tests/Src/Library/FakeFramework.h"

namespace {

using importtest::ReadFile;
using importtest::RunTool;
using importtest::WriteFile;

// ---- little-endian builders ----------------------------------------------

std::string U8(uint32_t v) { return std::string(1, char(v & 0xFF)); }
// U8 keeps just the low byte, so the high half needs no mask of its own and bits above 16 fall
// away: U16(0x1234) gives the bytes 34 12.
std::string U16(uint32_t v) { return U8(v) + U8(v >> 8); }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
// The low 32 bits go first; the cast drops the high half, which the shift then brings down for the
// second U32.
std::string U64(uint64_t v) { return U32(uint32_t(v)) + U32(uint32_t(v >> 32)); }
// The length is one byte, so the text must stay below 256 characters; at 256 the count would wrap
// to 0. An empty string gives the single byte 00.
std::string Counted(const std::string &s) { return U8(uint32_t(s.size())) + s; }
// The terminator is added as a counted string, because appending the literal "\0" would stop at
// its first character and add nothing.
std::string Nul(const std::string &s) { return s + std::string(1, '\0'); }
// A record: its length (of what follows), its kind, its fields.
std::string Rec(uint16_t kind, const std::string &fields)
{
    // The length covers the two bytes of the kind but not its own two: Rec(0x0006, "") is 02 00 06
    // 00, four bytes with a length of 2. A record shorter than that cannot be made here, so the
    // cases that need a length of 0 or 1 write the words by hand.
    return U16(uint32_t(fields.size() + 2)) + U16(kind) + fields;
}

// ---- output capture ------------------------------------------------------

std::string gOut;

// The print callback handed to the dumper. It formats twice, first to learn the length and then
// into a buffer of that size, so lines of any length reach gOut uncut.
void Collect(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring call uses up the list it is given, so it gets a copy and the original stays
    // good for the second call.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative result is a formatting error and 0 is empty text; both leave gOut as it was.
    if (n > 0) {
        // One character more than the text, since vsnprintf writes a terminator and would
        // otherwise cut the last character. The resize afterwards takes that terminator off again,
        // so no null bytes end up between the pieces of output.
        std::string text(size_t(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(size_t(n));
        gOut += text;
    }
    // Outside the condition, so that the list is closed on both paths.
    va_end(args);
}

// The raw-data callback of the image dump. It records only the length and address of the range,
// which lets a case expect "<raw 8 at 36>" without spelling out hex lines.
void CollectRaw(const uint8_t *, uint32_t length, uint32_t address, uint32_t)
{
    gOut += "<raw " + std::to_string(length) + " at " + std::to_string(address) + ">\n";
}

// The pointer goes into the string's own buffer, so the string must outlive its use and must not
// change meanwhile.
const uint8_t *Bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

// Dumps one symbol section and returns only this call's text, because gOut is emptied first. The
// section name passed along is the one the error lines repeat, as in "*** ERROR: .debug$S: ...". A
// caller that does not care about the outcome leaves the result pointer null.
std::string DumpSymbols(const std::string &section, CvDumpResult *result = nullptr)
{
    gOut.clear();
    CvDumpResult r = Dump_DumpCodeViewSymbols(Bytes(section), uint32_t(section.size()), Collect, ".debug$S");
    if (result)
        *result = r;
    return gOut;
}

// The counterpart for type leaves. It does not clear what the dumper remembers from earlier calls,
// so loops over unrelated type sections call Dump_ResetCodeViewDump before each one.
std::string DumpTypes(const std::string &section, CvDumpResult *result = nullptr)
{
    gOut.clear();
    CvDumpResult r = Dump_DumpCodeViewTypes(Bytes(section), uint32_t(section.size()), Collect, ".debug$T");
    if (result)
        *result = r;
    return gOut;
}

// Dumps a whole image blob. It needs the second callback because a damaged subsection is followed
// by a request for its raw bytes, which CollectRaw turns into one line of gOut.
std::string DumpImage(const std::string &blob, CvDumpResult *result = nullptr)
{
    gOut.clear();
    CvDumpResult r = Dump_DumpCodeViewImage(Bytes(blob), uint32_t(blob.size()), Collect, CollectRaw);
    if (result)
        *result = r;
    return gOut;
}

// Takes its argument by value, so a field is read out as a plain copy and no reference to it is
// formed.
template <typename T> T Copy(T value) { return value; }

// Counts matches that may overlap, since the search goes on one character after the last hit: "aa"
// occurs twice in "aaa". The text to find must not be empty.
size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// ---- objects made field by field ------------------------------------------

struct MadeSection {
    // At most 8 characters: the padding is computed as 8 minus the size, which would wrap around
    // for a longer name. ".debug$S" fills the field exactly and gets no padding.
    std::string name;
    // Written unchanged as the characteristics word of the section header.
    uint32_t flags;
    std::string data;
    // The symbol number is also the section's position in the list, because MakeObject writes one
    // symbol per section in the same order: {4, 0, 10} relocates offset 4 against the first
    // section.
    std::vector<std::array<uint32_t, 3>> relocs;  // offset, symbol, type
};

// Sections and one static symbol per section, named after it.
std::string MakeObject(const std::vector<MadeSection> &sections)
{
    std::string out;
    // The data starts after the 20-byte file header and one 40-byte header per section. With two
    // sections that is 100, which is why the raw dump of a first section is expected at
    // 0x00000064.
    uint32_t at = 20 + 40 * uint32_t(sections.size());
    std::vector<uint32_t> dataAt, relocAt;
    // A first pass that only places things: data, then relocations of 10 bytes each, section by
    // section. The headers come before the data in the file and need these offsets.
    for (const MadeSection &s : sections) {
        // A section without data gets the file pointer 0 instead of the current position, and the
        // same goes for one without relocations.
        dataAt.push_back(s.data.empty() ? 0 : at);
        at += uint32_t(s.data.size());
        relocAt.push_back(s.relocs.empty() ? 0 : at);
        at += 10 * uint32_t(s.relocs.size());
    }
    // After the placing loop the running position is the end of all section contents, which is
    // where the symbol table goes. The two last words say that there is no optional header and no
    // file flags, so section headers follow at byte 20.
    out += U16(0x14c) + U16(uint32_t(sections.size())) + U32(0) + U32(at) + U32(uint32_t(sections.size())) + U16(0) +
           U16(0);
    for (size_t i = 0; i < sections.size(); i++) {
        const MadeSection &s = sections[i];
        // The section header is 40 bytes: the name, virtual size and address of 0, raw size, the
        // two file pointers, no line numbers, the relocation count and the flags. Any change of
        // its size breaks the offsets computed above.
        out += s.name + std::string(8 - s.name.size(), '\0');
        out += U32(0) + U32(0) + U32(uint32_t(s.data.size())) + U32(dataAt[i]) + U32(relocAt[i]) + U32(0) +
               U16(uint32_t(s.relocs.size())) + U16(0) + U32(s.flags);
    }
    // Must write in the order the first pass counted, each section's data directly followed by its
    // relocations, or the pointers in the headers go wrong.
    for (const MadeSection &s : sections) {
        out += s.data;
        for (const auto &r : s.relocs)
            out += U32(r[0]) + U32(r[1]) + U16(r[2]);
    }
    // An 18-byte symbol: name, value 0, section number, type 0, storage class 3 (static) and no
    // auxiliary records. Section numbers start at 1 while symbol numbers start at 0, hence the i +
    // 1.
    for (size_t i = 0; i < sections.size(); i++)
        out += sections[i].name + std::string(8 - sections[i].name.size(), '\0') + U32(0) + U16(uint32_t(i + 1)) +
               U16(0) + U8(3) + U8(0);
    // An empty string table: just its size field, which counts its own 4 bytes.
    out += U32(4);
    return out;
}

// Section characteristics: the first is readable, executable code; the second is readable,
// discardable initialized data with 1-byte alignment and no padding.
constexpr uint32_t kText = 0x60000020, kDebug = 0x42100048;

// Joins the linker's dumper to a fake plugin framework. A test sets the panel with Show, passes
// bytes to DumpBytes and compares the text of the document that the fake framework received. Tests
// that call the dumper directly collect their text in gOut instead, but still rely on the reset
// state set up here.
class CodeViewDumpTest : public importtest::ReaderTest {
protected:
    void SetUp() override
    {
        // Kept so that TearDown can put it back; the current context is global and would otherwise
        // still point at this test's fake after the test is gone.
        previous_ = KXGetCurrentPluginContext();
        KXSetCurrentPluginContext(fake.Context());
        importtest::ReaderTest::SetUp();
        Dump_DefaultPanel(&panel);
        // Gives even the tests that never go through DumpBytes a defined set of options.
        Dump_SetOptions(&panel);
        // These three callbacks are replaced by ones that do nothing and report no error, so a
        // dump never stops for the user and shows no status.
        fake.base.UserBreak = [](KXCtx) -> KXCB { return kKXNoErr; };
        fake.base.ShowStatus = [](KXCtx, const char *, const char *) -> KXCB { return kKXNoErr; };
        fake.clTable.DisplayLines = [](KXCtx, std::int32_t) -> KXCB { return kKXNoErr; };
        // The dumper keeps global state between calls, such as its type table, so every test
        // begins by clearing it.
        Dump_ResetCodeViewDump();
    }
    void TearDown() override
    {
        // The dumper's state and the collected locals go first, while the fake context is still
        // the current one; the earlier context is restored last.
        Dump_ResetCodeViewDump();
        Dump_ClearLocals();
        importtest::ReaderTest::TearDown();
        KXSetCurrentPluginContext(previous_);
    }

    // Applies a comma-separated list of keywords in order, so "only,debug" first handles "only"
    // and then "debug". It starts again from the default panel, so the keywords of an earlier call
    // do not add up. The new options take effect at the next DumpBytes.
    void Show(const char *keywords)
    {
        Dump_DefaultPanel(&panel);
        std::stringstream list(keywords);
        std::string word;
        // An unknown keyword fails the test and ends this function, but not the test that called
        // it.
        while (std::getline(list, word, ','))
            ASSERT_TRUE(Dump_ApplyShowKeyword(&panel, word.c_str())) << word;
    }

    // The dump of an object's, image's or DBG file's bytes by the driver.
    std::string DumpBytes(const std::string &bytes, const char *path = "made.obj")
    {
        // Needed for each dump, since Show changes only the panel object and the driver reads the
        // options set here.
        Dump_SetOptions(&panel);
        DumpStream *stream = Dump_New(fake.Context());
        EXPECT_EQ(Dump_Open(stream, "dump.txt"), stream);
        // The description points at the caller's bytes without copying them here, so they have to
        // live until the dump is done.
        DumpObjectDescription description{Bytes(bytes), uint32_t(bytes.size()), 1234, nullptr, path, 0, 0, nullptr};
        Dump_DisassembleObjectData(fake.Context(), &description, stream);
        EXPECT_EQ(Dump_Close(stream, 1), kKXNoErr);
        Dump_Dispose(stream);
        // The text is picked up from the document that the fake framework recorded, once the
        // stream has been closed and disposed of.
        OSHandle *h = Copy(fake.seenDocument.text);
        // The handle's size limits the text, so its data needs no terminator. Without a document
        // the result is empty, and the comparisons in the test then fail instead of reading
        // through null.
        return h ? std::string(static_cast<const char *>(h->data), h->size) : std::string();
    }

    // Writes the source, runs the qzcomp of the build directory on it and returns the object's
    // bytes. The file names are relative and built from the one name, so a second call with the
    // same name overwrites the first object.
    std::string Compile(const std::string &source, const std::string &flags, const std::string &name)
    {
        WriteFile(name + ".c", source);
        RunTool(std::string(QZ_BINARY_DIR) + "/qzcomp " + flags + " -c " + name + ".c -o " + name + ".obj");
        return ReadFile(name + ".obj");
    }

    FakeFramework fake{FakeFramework::kLink};
    // The options of the next dump: Show fills it, DumpBytes hands it to the dumper.
    X86DisassemblerPanel panel{};

private:
    // The context to restore in TearDown.
    KXPluginPrivateContext *previous_ = nullptr;
};

// ---- qzcomp's objects ------------------------------------------------------

const char kSource[] = R"(struct S { int a; char b; struct S *next; };
union U { int i; float f; };
enum E { A, B = 5 };
int counter = 3;
int f(int x, char c)
{
    int y = x + c;
    struct S s;
    union U u;
    enum E e = B;
    s.a = y;
    u.i = e;
    return s.a + counter + u.i;
}
)";

// The records of a section, walked by their lengths.
size_t RecordCount(const std::string &section, size_t first)
{
    // An independent count to hold against the dump: it looks at lengths alone and ignores the
    // kinds.
    size_t n = 0;
    // Every step moves at least the 2 bytes of the length, so the walk ends even on zero lengths.
    // The casts to uint8_t keep bytes of 0x80 and above from turning negative before they are
    // combined.
    for (size_t at = first; at + 2 <= section.size(); n++)
        at += 2 + (uint8_t(section[at]) | uint8_t(section[at + 1]) << 8);
    return n;
}

// The sections of an object by name, in order.
std::vector<std::pair<std::string, std::string>> Sections(const std::string &obj)
{
    // A list of pairs and not a map, since one object can hold several sections of the same name
    // and all of them have to be counted.
    std::vector<std::pair<std::string, std::string>> out;
    // Reads a little-endian number by taking its bytes from the highest down. The at() call throws
    // when an offset lies outside the object, so a broken object fails the test at once.
    auto rd = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; i--)
            v = v << 8 | uint8_t(obj.at(at + i));
        return v;
    };
    for (uint32_t i = 0; i < rd(2, 2); i++) {
        // The headers are taken to follow the 20-byte file header directly, which holds for
        // objects without an optional header.
        size_t h = 20 + 40 * i;
        // The name field has no terminator when all 8 bytes are used. Copying the 8 bytes first
        // supplies one, and going through c_str() then drops the zero padding of shorter names.
        std::string name = std::string(obj.data() + h, 8).c_str();
        // The raw size is at byte 16 of the section header and the file offset at byte 20.
        out.emplace_back(name, obj.substr(rd(h + 20, 4), rd(h + 16, 4)));
    }
    return out;
}

// Compiles the same source once per dialect and expects the same lines apart from the signature
// and the leaf kinds. Even the leaf lengths agree, because a count byte in front of a name and a
// terminator behind it both take one byte: the structure leaf is 2+2+2+4+4+4+2 bytes plus 2 for
// "S", which gives 22 either way.
TEST_F(CodeViewDumpTest, QzcompObjectsInBothDialects)
{
    struct Dialect {
        const char *flags;
        uint32_t signature;
        const char *member, *structure, *unionLeaf;
    } dialects[] = {
        {"-g", 2, "Kind: 0x1405 (lf_member)", "Kind: 0x1005 (lf_structure)", "Kind: 0x1006 (lf_union)"},
        {"-g -sym codeview_new", 4, "Kind: 0x150d (lf_zmember)", "Kind: 0x1505 (lf_zstructure)",
         "Kind: 0x1506 (lf_zunion)"},
    };
    for (const Dialect &d : dialects) {
        SCOPED_TRACE(d.flags);
        std::string obj = Compile(kSource, d.flags, "a");
        Show("only,debug");
        std::string text = DumpBytes(obj);
        // Every record and leaf of every section has its block.
        size_t symbols = 0, leaves = 0;
        for (const auto &[name, data] : Sections(obj)) {
            // A symbol section may start directly with records; only one that begins with the
            // dialect's signature has 4 bytes to skip. An empty section reads as 0 here and counts
            // nothing. Type sections are walked from byte 4 in every case.
            uint32_t first = uint8_t(data[0]) == d.signature ? 4 : 0;
            if (name == ".debug$S")
                symbols += RecordCount(data, first);
            if (name == ".debug$T")
                leaves += RecordCount(data, 4);
        }
        // Keeps the equalities below from passing on nothing: without it, an object with no symbol
        // records and a dump with no blocks would agree at 0.
        EXPECT_GT(symbols, 8u);
        // The newline in front ties the match to the start of a line, so the word inside a heading
        // or a name is not counted.
        EXPECT_EQ(Count(text, "\nSymbol "), symbols) << text;
        EXPECT_EQ(Count(text, "\nLeaf 0x"), leaves) << text;
        EXPECT_EQ(Count(text, "Unimplemented"), 0u) << text;
        EXPECT_EQ(Count(text, "ERROR"), 0u) << text;
        std::string signature = d.signature == 2 ? "0x00000002 (CodeView 5)" : "0x00000004 (CodeView (rev 4))";
        // Most fragments run over several lines, so they check the order and neighbourhood of the
        // fields and not just their presence. The parameter c is expected at offset 12 because x
        // takes the 4 bytes at 8, above the saved frame pointer and the return address.
        for (const std::string &fragment : {
                 "Local Symbols Signature: " + signature + "\n",
                 "Local Types Signature: " + signature + "\n",
                 std::string("\tKind        : Compiler Version\n\tmachine     : 0x03 (80386)\n"
                             "\tlanguage    : 0x00 (C)\n\tflags       : 0x0802 (ieee-fp mode32)\n"),
                 std::string("\tKind        : Global Data\n\tType        : 0x0074 (int)\n"
                             "\tAddress     : 0000:00000000\n\tName        : \"counter\""),
                 std::string("\tKind        : Global Procedure\n\tParent      : 0x0, End: 0x0, Next: 0x0\n"
                             "\tProcFlags   : 0x00 (<none>)\n\tType        : 0x1000 (proc(int,char):int)\n"),
                 std::string("\tKind        : BP-relative\n\tType        : 0x0010 (char)\n"
                             "\tOffset      : 12\n\tName        : \"c\""),
                 std::string("\tKind        : BP-relative\n\tType        : 0x1003 (S)\n\tOffset      : -20\n"),
                 std::string("\tArgs        : 0x0074, (int)\n\t            : 0x0010  (char)\n"),
                 std::string(d.member) + "\n\t\t\tKind        : Member\n\t\t\tAttrs       : 0x0003 (public)\n"
                                         "\t\t\tType        : 0x0010 (char)\n\t\t\tOffset      : 4\n"
                                         "\t\t\tName        : \"b\"\n",
                 std::string(d.structure) + ", Length: 22\n\n\tKind        : Structure\n\t# Entries   : 3\n"
                                            "\tFields      : @0x1002\n\tName        : \"S\"\n\n",
                 std::string(d.unionLeaf) + ", Length: 14\n\n\tKind        : Union\n\t# Fields    : 2\n",
                 std::string("\t\t\tKind        : Enumeration\n\t\t\tAttrs       : 0x0003 (public)\n"
                             "\t\t\tValue       : 5\n\t\t\tName        : \"B\"\n"),
                 // A field typed before its structure's leaf describes the
                 // structure; one after it shows the name.
                 std::string("\t\t\tType        : 0x1008 (struct S{0x1002} *)\n\t\t\tOffset      : 8\n"),
                 std::string("\tBase        : 0x1003 (S)\n\tBased On    : 0x0a (near 32-bit)\n"),
             })
            EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\n" << text;

        // The same object again, now as a listing in which the offsets from the debug records turn
        // frame operands into names.
        Show("only,code,locals");
        text = DumpBytes(obj);
        // (the sum reads x by its ADD, c by a widening load)
        for (const char *fragment : {",dword ptr [x]\n", "movsx     eax,byte ptr [c]\n",
                                     "mov       dword ptr [y],eax\n", "mov       dword ptr [s],eax\n"})
            EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\n" << text;
        // Without "locals" the operand stays numeric. This shows that the names above come from
        // that keyword and not from the listing itself.
        Show("only,code");
        EXPECT_NE(DumpBytes(obj).find(",dword ptr [ebp+0x8]\n"), std::string::npos);
    }
}

// ---- clang's type leaves against llvm-readobj --------------------------------

// "Label: value" pairs of one record block, the value as a number or text.
using Fields = std::multimap<std::string, std::string>;

// Brings the values of both tools into one form, numbers as decimal text and names without quotes.
// A type printed as "int (0x74)" on one side and "0x0074 (int)" on the other becomes "116" on
// both. The order of the attempts matters, from the most specific form to the least.
std::string ValueText(const std::string &value)
{
    std::smatch m;
    // Only a bracket at the very end that holds nothing but a hex number counts. "0x1000 (const
    // int)" therefore falls through to the next pattern and gives 4096.
    static const std::regex kParen(R"(\((0x[0-9A-Fa-f]+)\)\s*$)");
    if (std::regex_search(value, m, kParen))
        return std::to_string(std::stoull(m[1], nullptr, 16));
    static const std::regex kNumber(R"(^\s*@?(0x[0-9A-Fa-f]+|-?[0-9]+))");
    // Base 0 lets the prefix decide between hex and decimal, and the signed conversion keeps
    // negative offsets. The optional @ in front, which marks references such as @0x1002, is
    // outside the captured group.
    if (std::regex_search(value, m, kNumber))
        return std::to_string(std::stoll(m[1], nullptr, 0));
    static const std::regex kQuoted("^\\s*\"(.*)\"\\s*$");
    if (std::regex_search(value, m, kQuoted))
        return m[1];
    // Anything else is compared as text without its leading blanks; a blank value becomes the
    // empty string.
    size_t first = value.find_first_not_of(' ');
    return first == std::string::npos ? "" : value.substr(first);
}

// llvm-readobj's records: index -> (leaf kind, fields); the members of a
// field list as records of their own, numbered after it (index * 100 + n).
std::map<uint32_t, std::pair<uint32_t, Fields>> ReadobjLeaves(const std::string &text)
{
    std::map<uint32_t, std::pair<uint32_t, Fields>> out;
    // If the heading is missing, find returns npos and substr throws, so a changed tool output
    // ends the test instead of producing an empty comparison.
    std::istringstream in(text.substr(text.find("CodeViewTypes [")));
    std::string line;
    uint32_t index = 0, member = 0;
    // Points at the fields of the record being read. Insertions into a std::map leave its other
    // elements in place, so the pointer stays good while new entries are added.
    Fields *current = nullptr;
    // The patterns tell the levels apart by their indentation: two blanks open a record, four open
    // a member of a field list.
    static const std::regex kTop(R"(^  \w+ \((0x[0-9A-F]+)\) \{$)");
    static const std::regex kMember(R"(^    \w+ \{$)");
    static const std::regex kField(R"(^\s+([A-Za-z&]+): (.*)$)");
    static const std::regex kFlags(R"(^\s+(Modifiers|Properties) \[ \((0x[0-9A-F]+)\)$)");
    std::smatch m;
    // The closing bracket in the first column ends the list of types, so nothing printed after it
    // is parsed.
    while (std::getline(in, line) && line != "]") {
        if (std::regex_match(line, m, kTop)) {
            index = uint32_t(std::stoul(m[1], nullptr, 16));
            // Member numbers start again at 1 with each record.
            member = 0;
            current = &out[index].second;
        } else if (std::regex_match(line, m, kMember)) {
            // The first member of leaf 0x1001 gets the key 4097 * 100 + 1 = 409701. DumpedLeaves
            // uses the same numbering, which is what makes members comparable. It has room for 99
            // members per field list before keys run into those of the next leaf.
            current = &out[index * 100 + ++member].second;
        } else if (line == "    }") {
            // The end of a member block: fields after it belong to the enclosing record again.
            current = &out[index].second;
        } else if (current && std::regex_match(line, m, kFlags)) {
            // Flag sets are printed as a list, with their combined value on the opening line; that
            // value is all that is kept.
            current->emplace(m[1], std::to_string(std::stoul(m[2], nullptr, 16)));
        } else if (current && std::regex_match(line, m, kField)) {
            if (m[1] == "TypeLeafKind") {
                // The kind is stored beside the fields and not among them. Comparing the pointer
                // tells whether it belongs to the record itself or to its latest member.
                uint32_t kind = uint32_t(std::stoul(ValueText(m[2])));
                (current == &out[index].second ? out[index].first : out[index * 100 + member].first) = kind;
            } else
                current->emplace(m[1], ValueText(m[2]));
        }
    }
    return out;
}

// The dump's leaves in the same form.
std::map<uint32_t, std::pair<uint32_t, Fields>> DumpedLeaves(const std::string &text)
{
    std::map<uint32_t, std::pair<uint32_t, Fields>> out;
    std::istringstream in(text);
    std::string line;
    uint32_t index = 0, member = 0;
    Fields *current = nullptr;
    static const std::regex kLeaf(R"(^Leaf (0x[0-9a-f]+) \(offset: 0x[0-9a-f]+\), Kind: (0x[0-9a-f]+) .*)");
    static const std::regex kSub(R"(^\t\tSubfield \d+ \(offset: 0x[0-9a-f]+\), Kind: (0x[0-9a-f]+) .*)");
    // The label is optional because further values of a list are printed with an empty label
    // column, as the second argument type in "Args".
    static const std::regex kField(R"(^\t+([^:]*[^ :])? *: (.*)$)");
    std::smatch m;
    std::string label;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, kLeaf)) {
            index = uint32_t(std::stoul(m[1], nullptr, 16));
            member = 0;
            out[index].first = uint32_t(std::stoul(m[2], nullptr, 16));
            current = &out[index].second;
        } else if (std::regex_match(line, m, kSub)) {
            // Members are keyed exactly as in ReadobjLeaves, by their position in the field list.
            out[index * 100 + ++member].first = uint32_t(std::stoul(m[1], nullptr, 16));
            current = &out[index * 100 + member].second;
        } else if (current && std::regex_match(line, m, kField)) {
            // A line without a label repeats the last one, so all argument types gather under
            // "Args". The multimap keeps equal keys in the order of insertion, and with it the
            // order of the arguments.
            if (m[1].matched)
                label = m[1];
            current->emplace(label, ValueText(m[2]));
        }
    }
    return out;
}

// Compares the dump with an independent reader of the same object, leaf by leaf and field by
// field. Only the kinds listed in the table are compared in detail; the other leaves are checked
// for being reported as not implemented.
TEST_F(CodeViewDumpTest, ClangTypeLeavesAgreeWithLlvmReadobj)
{
    // The source is chosen for its leaves: two bit fields, a modifier for const and one for
    // volatile, pointers to both, a structure, and a procedure with an argument list.
    WriteFile("c.c", "struct B { unsigned a : 3; unsigned b : 5; const int *p; volatile char *q; };\n"
                     "int g(struct B *b, const char *s, int n) { return b->a + s[0] + n; }\n");
    RunTool("clang --target=i686-pc-windows-msvc -g -c c.c -o c.obj");
    // Run through a shell because the output is redirected to a file.
    RunTool("sh -c 'llvm-readobj --codeview c.obj > readobj.txt'");
    auto theirs = ReadobjLeaves(ReadFile("readobj.txt"));
    Show("only,debug");
    std::string text = DumpBytes(ReadFile("c.obj"));
    // Starts at the heading of the type section, so that lines of the symbol dump are not taken
    // for fields.
    auto ours = DumpedLeaves(text.substr(text.find("CODEVIEW DEBUG TYPES")));
    // The fields of each leaf kind both tools print: theirs, ours.
    const std::map<uint32_t, std::vector<std::pair<const char *, const char *>>> kFields = {
        {0x1001, {{"ModifiedType", "Base"}, {"Modifiers", "Attrs"}}},
        {0x1002,
         {{"PointeeType", "Base"},
          {"PtrType", "Based On"},
          {"PtrMode", "Mode"},
          {"IsConst", "Constant"},
          {"IsVolatile", "Volatile"},
          {"IsRestrict", "Restrict"}}},
        {0x1008,
         {{"ReturnType", "Returns"},
          {"CallingConvention", "Call"},
          {"NumParameters", "# Params"},
          {"ArgListType", "Arguments"}}},
        {0x1201, {{"NumArgs", "# Args"}, {"ArgType", "Args"}}},
        {0x1205, {{"Type", "Type"}, {"BitSize", "Length"}, {"BitOffset", "Pos from 0"}}},
        {0x150d, {{"AccessSpecifier", "Attrs"}, {"Type", "Type"}, {"FieldOffset", "Offset"}, {"Name", "Name"}}},
        {0x1505, {{"MemberCount", "# Entries"}, {"Properties", "Attrs"}, {"FieldList", "Fields"}, {"Name", "Name"}}},
    };
    // Collects the kinds that really came up, for the check at the end.
    std::set<uint32_t> seen;
    for (const auto &[index, leaf] : theirs) {
        SCOPED_TRACE(index);
        auto mine = ours.find(index);
        // Must stop the test on a miss, since the lines below read through the iterator.
        ASSERT_NE(mine, ours.end());
        EXPECT_EQ(mine->second.first, leaf.first);
        auto known = kFields.find(leaf.first);
        if (known == kFields.end()) {
            // Keys below 0x1000 * 100 = 409600 are leaves of their own and larger ones are members
            // of a field list. Members of unlisted kinds and the field lists themselves (0x1203)
            // are passed over here.
            if (index < 0x1000 * 100 && leaf.first != 0x1203) {
                EXPECT_EQ(mine->second.second.find("Kind")->second, "(Unimplemented)");
            }
            continue;
        }
        seen.insert(leaf.first);
        // Both sides are gathered as lists, so repeated fields such as argument types have to
        // agree in number and order as well as in value.
        for (const auto &[their, our] : known->second) {
            auto a = leaf.second.equal_range(their);
            auto b = mine->second.second.equal_range(our);
            std::vector<std::string> x, y;
            for (auto i = a.first; i != a.second; ++i)
                x.push_back(i->second);
            for (auto i = b.first; i != b.second; ++i)
                y.push_back(i->second);
            // The dump leaves out a property word of 0 and zero links.
            if (y.empty() && x == std::vector<std::string>{"0"})
                continue;
            EXPECT_EQ(x, y) << their << " / " << our;
        }
    }
    // Every kind in the table has to have occurred. Otherwise a compiler that stopped emitting one
    // of them would leave its row untested without any failure.
    EXPECT_EQ(seen.size(), kFields.size());
}

// ---- hand-made symbol records ------------------------------------------------

TEST_F(CodeViewDumpTest, SymbolRecordLines)
{
    // One section per case: each entry of "lines" must occur somewhere in the dump and no entry of
    // "absent" may. The entries are searched for one by one, so their order among themselves is
    // not checked.
    struct Case {
        const char *name;
        std::string section;
        // Expected offsets count from the start of the section, signature included. In the case of
        // the two constants the records take 16 and 18 bytes after the 4 of the signature, so the
        // third one is at 38, printed as 0x26.
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    } cases[] = {
        {"no signature: the first word is read as records",
         Rec(0x0006, ""),
         {"Symbol 0 (offset: 0x0), Kind: 0x0006 (s_end), Length: 2\n\n\tKind        : End Search\n\n"},
         {"Signature"}},
        {"a record of length 0 is unknown and the walk goes on after its 2 bytes",
         U32(1) + U16(0) + Rec(0x0006, ""),
         {"Local Symbols Signature: 0x00000001 (CodeView 4)\n\n",
          "Symbol 0 (offset: 0x4), Kind: 0x0000 (unknown), Length: 0\n\n\t(Unimplemented)\n\n",
          "Symbol 1 (offset: 0x6), Kind: 0x0006 (s_end)"},
         {}},
        {"constants: a small value, then an LF_LONG value with the name after its 6 bytes",
         U32(2) + Rec(0x1002, U32(0x74) + U16(42) + Counted("small")) +
             Rec(0x1002, U32(0x74) + U16(0x8003) + U32(uint32_t(-70000)) + Counted("big")) + Rec(0x0006, ""),
         {"\tKind        : Constant\n\tType        : 0x0074 (int)\n\tValue       : 42\n\tName        : \"small\"\n",
          "\tValue       : -70000\n\tName        : \"big\"\n", "Symbol 2 (offset: 0x26), Kind: 0x0006"},
         {}},
        {"a register pair and the frame records",
         U32(2) + Rec(0x1001, U32(0x13) + U16(0x1311) + Counted("ll")) +
             Rec(0x100d, U32(uint32_t(-8)) + U32(0x1000) + U16(22) + Counted("rr")) +
             Rec(0x1006, U32(uint32_t(-12)) + U32(0x0470) + Counted("p")),
         {"\tKind        : Register\n\tType        : 0x0013 (long long)\n\tRegister    : 0x1311 (EDX:EAX)\n"
          "\tName        : \"ll\"\n",
          // A user type without a type table shows its index only.
          "\tKind        : Register Relative\n\tType        : 0x1000\n\tOffset      : -8\n"
          "\tRegister    : 0x0016 (EBP)\n\tName        : \"rr\"\n",
          "\tKind        : BP-relative\n\tType        : 0x0470 (nptr32 t_rchar)\n\tOffset      : -12\n"},
         {}},
        {"labels, thunks, blocks and procedure references",
         U32(2) + Rec(0x0209, U32(0x10) + U16(1) + U8(0x19) + Counted("lab")) +
             Rec(0x0206, U32(1) + U32(2) + U32(3) + U32(0x20) + U16(2) + U16(5) + U8(1) + Counted("th")) +
             Rec(0x0207, U32(4) + U32(0x40) + U32(0x1c) + U32(0x30) + U16(1) + Counted("")) +
             Rec(0x0400, U32(0xabcd) + U32(0x10) + U16(2) + U16(0)),
         {"\tAddress     : 0001:00000010\n\tProcFlags   : 0x19 (no-frame no-return unused=1)\n\tName        : "
          "\"lab\"\n",
          "\tKind        : Thunk\n\tParent      : 0x1, End: 0x2, Next: 0x3\n\tAddress     : 0002:00000020\n"
          "\tthunkLength : 0x0005\n\ttype        : 0x01\n\tName        : \"th\"\n",
          "\tKind        : Block\n\tParent      : 0x4, End: 0x40\n\tAddress     : 0001:00000030\n"
          "\tblockLength : 0x001c\n",
          "\tKind        : Procedure Reference\n\tChecksum    : 0xabcd\n\tAddress     : 0002:00000010\n"
          "\tOther       : 0x0000\n"},
         {}},
        {"compile records of other machines and languages, and kinds without lines",
         U32(2) + Rec(0x0001, U8(9) + U8(3) + U16(0x19) + Counted("asm 1")) + Rec(0x1005, U32(0)) +
             Rec(0x0009, U32(0x1234) + Counted("x.obj")),
         {"\tmachine     : 0x09 (Unknown)\n\tlanguage    : 0x03 (Assembler)\n"
          "\tflags       : 0x0019 (code-present software-fp)\n\tName        : \"asm 1\"\n",
          "Kind: 0x1005 (s_manyreg), Length: 6\n\n\t(Unimplemented)\n",
          "\tKind        : Object Name\n\tsignature   : 0x1234\n\tName        : \"x.obj\"\n"},
         {}},
    };
    // No type section is dumped in this test, so the built-in types get names while indexes from
    // 0x1000 up stay bare numbers.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CvDumpResult result;
        std::string text = DumpSymbols(c.section, &result);
        // Unknown kinds and records of length 0 still count as clean; the result speaks of bytes
        // that do not fit, not of kinds without a description.
        EXPECT_EQ(result, CvDumpResult::kClean);
        for (const std::string &line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
        for (const std::string &line : c.absent)
            EXPECT_EQ(text.find(line), std::string::npos) << line << "\n---\n" << text;
    }
}

// ---- hand-made type leaves --------------------------------------------------

std::string Member(uint16_t attributes, uint32_t type, uint16_t offset, const std::string &name)
{
    // One member entry of a field list, without the padding that may follow. The offset is a
    // numeric leaf, so it must stay below 0x8000 to be read as the value itself. For the name "a"
    // the entry is 2+2+4+2+2 = 12 bytes.
    return U16(0x1405) + U16(attributes) + U32(type) + U16(offset) + Counted(name);
}

// Feeds hand-made leaves to the dumper one section at a time. Field-list entries have no length of
// their own, so each must be read to its exact end for the next to be found; one misread entry
// would spoil all the lines after it.
TEST_F(CodeViewDumpTest, TypeLeafLines)
{
    double big = 1e300;
    uint64_t bigBits;
    // Copies the bit pattern of the double, so that U64 can write it as the 8 bytes of a real
    // value; a plain conversion would give a rounded integer instead.
    std::memcpy(&bigBits, &big, 8);
    struct Case {
        const char *name;
        // Several expected values are packed into one field. The pointer attribute 0x006a splits
        // into 0x0a (near 32-bit) in the low five bits and mode 3 (pointer to method) in the three
        // above. The shape bytes 5a 60 give the descriptors 5, a and 6, the high half of each byte
        // first.
        std::string section;
        // Left empty, it asks for more than usual: the whole output must then be a single newline.
        std::vector<std::string> lines;
        // For fields that the dump leaves out when they are 0, such as the derivation and shape
        // links of a plain structure.
        std::vector<std::string> absent;
    } cases[] = {
        {"a section whose first record is shorter than 2 prints only the closing line",
         U32(0) + U32(0x1234),
         {},
         {"Leaf"}},
        {"two leaves with one empty line between them",
         U32(1) + Rec(0x1001, U32(0x74) + U16(1)) + Rec(0x1002, U32(0x1000) + U32(0x040a)),
         {"Local Types Signature: 0x00000001 (CodeView 4)\n\n",
          "Leaf 0x1000 (offset: 0x4), Kind: 0x1001 (lf_modifier), Length: 8\n\n\tKind        : Modifier\n"
          "\tBase        : 0x0074 (int)\n\tAttrs       : 0x0001 (const)\n\nLeaf 0x1001 (offset: 0xe)",
          "\tBase        : 0x1000 (const int)\n\tBased On    : 0x0a (near 32-bit)\n\tMode        : 0x00 (pointer)\n"
          "\tConstant    : 1 (yes)\n\tVolatile    : 0 (no)\n\tRestrict    : 0 (no)\n"},
         {}},
        {"a structure without property, derivations or shape; a pointer after it shows its name",
         U32(2) + Rec(0x1203, Member(3, 0x74, 0, "a") + U8(0xF2) + U8(0xF1)) +
             Rec(0x1005, U16(1) + U16(0) + U32(0x1000) + U32(0) + U32(0) + U16(4) + Counted("S")) +
             Rec(0x1002, U32(0x1001) + U32(0x0a)),
         {"\tKind        : Structure\n\t# Entries   : 1\n\tFields      : @0x1000\n\tName        : \"S\"\n\n",
          "\t\tSubfield 0 (offset: 0x2), Kind: 0x1405 (lf_member)\n\t\t\tKind        : Member\n",
          "\t\tPadding  2 bytes\n", "\tBase        : 0x1001 (S)\n"},
         {"Derivations", "VirtShape", "\tAttrs       : 0x0000"}},
        {"a class with every link and its properties; an array of 70000 bytes",
         U32(2) +
             Rec(0x1004,
                 U16(2) + U16(0x0181) + U32(0x1005) + U32(0x1006) + U32(0x1007) + U16(8) + Counted("ns::Cls<int>")) +
             Rec(0x1003, U32(0x74) + U32(0x22) + U16(0x8004) + U32(70000) + Counted("")),
         {"\tAttrs       : 0x0181 (packed forward scoped)\n\tFields      : @0x1005\n"
          "\tDerivations : @0x1006\n\tVirtShape   : @0x1007\n\tName        : \"ns::Cls<int>\"\n",
          "\tElement     : 0x0074 (int)\n\tIndex       : 0x0022 (unsigned long)\n\tLength      : 70000\n"},
         {}},
        {"a method list whose second entry is introducing virtual",
         U32(2) + Rec(0x1206, U16(3) + U16(0) + U32(0x1001) + U16(0x13) + U16(0) + U32(0x1002) + U32(8)),
         {"\tKind        : Method List\n\tAttrs       : 0x0003 (public)\n\tType        : 0x1001\n"
          "\tType        : 0x1002\n\tVTbl Offset : 8\n"},
         {}},
        {"a pointer to a method with its four displacements",
         U32(2) + Rec(0x1002,
                      U32(0x1001) + U32(0x006a) + U32(0x1002) + U16(13) + U32(1) + U32(2) + U32(uint32_t(-3)) + U32(4)),
         {"\tMode        : 0x03 (ptr to method)\n\tConstant    : 0 (no)\n\tVolatile    : 0 (no)\n"
          "\tRestrict    : 0 (no)\n\tClass Type  : 0x1002\n\tFormat      : 13\n\tOffset      : 1\n"
          "\tMember Displ: 2\n\t'this' Displ: -3\n\tVTable Displ: 4\n"},
         {}},
        {"member functions, procedures of other conventions, shapes and bit fields",
         U32(2) +
             Rec(0x1009,
                 U32(3) + U32(0x1001) + U32(0x1002) + U8(11) + U8(0) + U16(1) + U32(0x1003) + U32(uint32_t(-4))) +
             Rec(0x1008, U32(0x74) + U8(7) + U8(0) + U16(0) + U32(0x1004)) + Rec(0x000a, U16(3) + U8(0x5a) + U8(0x60)) +
             Rec(0x1205, U32(0x75) + U8(3) + U8(5)) + Rec(0x1008, U32(0x74) + U8(20) + U8(0) + U16(0) + U32(0x1004)),
         {"\tReturns     : 0x0003 (void)\n\tClass       : 0x1001 (proc(0x1004):int)\n\tThis        : 0x1002\n"
          "\tThis Adjust : -4\n\tCall        : 0x0b (thiscall)\n\t# Params    : 1\n\tArguments   : @0x1003\n",
          "\tCall        : 0x07 (stdcall)\n", "\tCall        : 0x14 (unknown(20))\n",
          "\t# Entries   : 3\n\tDescriptor  : 0x5 (near)\n\tDescriptor  : 0xa (reserved(10))\n"
          "\tDescriptor  : 0x6 (far)\n",
          "\tKind        : Bitfield\n\tType        : 0x0075 (unsigned int)\n\tLength      : 3\n\tPos from 0  : 5\n"},
         {}},
        {"numeric leaves of every size in enumerates",
         U32(2) +
             Rec(0x1203, U16(0x0403) + U16(3) + U16(0x8009) + U64(0x1234) + Counted("q") + U16(0x0403) + U16(3) +
                             U16(0x8006) + U64(bigBits) + Counted("d") + U16(0x0403) + U16(3) + U16(0x8000) + U8('x') +
                             Counted("c") + U16(0x0403) + U16(3) + U16(0x8007) + U64(0x8000000000000000ull) +
                             U16(0x3fff) + Counted("t") + U16(0x0403) + U16(3) + U16(0x8001) + U16(0xfffe) +
                             Counted("s") + U16(0x0403) + U16(3) + U16(0x8020) + Counted("u")),
         {"\t\t\tValue       : 1234\n\n\t\t\tName        : \"q\"\n", "\t\t\tValue       : 1e+300\n",
          "\t\t\tValue       : x\n", "\t\t\tValue       : 8000000000000000:3fff\n", "\t\t\tValue       : -2\n",
          "\t\t\tValue       : 0x8020\n\t\t\tName        : \"u\"\n"},
         {}},
        {"field-list members of every kind",
         U32(2) + Rec(0x1203, U16(0x1400) + U16(1) + U32(0x1001) + U16(4) + U16(0x1401) + U16(3) + U32(0x1002) +
                                  U32(0x1003) + U16(0) + U16(1) + U16(0x1406) + U16(0x0b) + U32(0x74) + Counted("st") +
                                  U16(0x1407) + U16(2) + U32(0x1004) + Counted("ov") + U16(0x1409) + U16(0) +
                                  U32(0x1005) + U16(0x140b) + U16(0x13) + U32(0x1006) + U32(12) + Counted("vm") +
                                  U16(0x1408) + U16(0x1404) + U16(0) + U32(0x1007)),
         {"\t\t\tKind        : Base Class\n\t\t\tAttrs       : 0x0001 (private)\n\t\t\tType        : 0x1001\n"
          "\t\t\tOffset      : 4\n",
          "\t\t\tKind        : Direct Virtual Base Class\n\t\t\tAttrs       : 0x0003 (public)\n"
          "\t\t\tBase Type   : 0x1002\n\t\t\tVBase Ptr Type: 0x1003\n\t\t\tVBPOffset   : 0\n\t\t\tVBOffset    : 1\n",
          "\t\t\tKind        : Static Member\n\t\t\tAttrs       : 0x000b (public static)\n",
          "\t\t\tKind        : Overloaded Method\n\t\t\tInstances   : 2\n\t\t\tList        : @0x1004\n",
          "\t\t\tKind        : Virtual Function Table Pointer\n\t\t\tPointer Type: 0x1005\n",
          "\t\t\tKind        : Method\n\t\t\tAttrs       : 0x0013 (public introducing-virtual)\n"
          "\t\t\tType        : 0x1006\n\t\t\tVBase Offset: 12\n\t\t\tName        : \"vm\"\n",
          // An unknown kind takes its 2 bytes; what follows is read as subfields.
          "Kind: 0x1408 (lf_nesttype)\n\t\t\tKind        : Unknown\n",
          "Kind: 0x1404 (lf_index)\n\t\t\tKind        : Index To Another Type\n"},
         {}},
        {"leaves without lines of their own",
         U32(2) + Rec(0x1601, U32(0) + U32(0x1000) + Nul("f")) + Rec(0x1200, U32(0)) + Rec(0x0016, U32(0)),
         {"Kind: 0x1601 (unknown), Length: 12\n\n\tKind        : (Unimplemented)\n", "\tKind        : Skip\n",
          "\tKind        : redirection to proprietary *.PDB debug info\n"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a cleared state, so an expected bare index such as 0x1001 cannot
        // pick up a name from the leaves of the case before.
        Dump_ResetCodeViewDump();
        CvDumpResult result;
        std::string text = DumpTypes(c.section, &result);
        EXPECT_EQ(result, CvDumpResult::kClean);
        // A first record that is too short ends the dump before any heading, and without an error;
        // the exact comparison shows that nothing else was printed.
        if (c.lines.empty()) {
            EXPECT_EQ(text, "\n");
        }
        for (const std::string &line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
        for (const std::string &line : c.absent)
            EXPECT_EQ(text.find(line), std::string::npos) << line << "\n---\n" << text;
    }
}

// ---- names and descriptions -------------------------------------------------

TEST_F(CodeViewDumpTest, TypeNamesAndDescriptions)
{
    // Long enough that the brief form of the structure built from it gives no name at all.
    std::string long30(30, 'x');
    // 0x1000 .. : the leaves the names below refer to.
    std::string section =
        U32(2) + Rec(0x1201, U32(0)) +                                                        // 1000 ()
        Rec(0x1201, U32(2) + U32(0x74) + U32(0x10)) +                                         // 1001 (int,char)
        Rec(0x1008, U32(0x74) + U8(0) + U8(0) + U16(2) + U32(0x1001)) +                       // 1002
        Rec(0x1005, U16(0) + U16(0x80) + U32(0) + U32(0) + U32(0) + U16(0) + Counted("S")) +  // 1003
        Rec(0x1005, U16(0) + U16(0x80) + U32(0) + U32(0) + U32(0) + U16(0) + Counted("ns::Cls<int>")) +
        Rec(0x1005, U16(0) + U16(0x80) + U32(0) + U32(0) + U32(0) + U16(0) + Counted(long30)) +  // 1005
        Rec(0x1003, U32(0x74) + U32(0x22) + U16(40) + Counted("")) +                             // 1006 int[10]
        Rec(0x1001, U32(0x1006) + U16(3)) +                                                      // 1007 const volatile
        Rec(0x1003, U32(0x1007) + U32(0x22) + U16(80) + Counted("")) +                           // 1008 array of 1007
        Rec(0x1002, U32(0x1008) + U32(0x060a)) +                                                 // 1009 pointer
        Rec(0x1003, U32(0x1003) + U32(0x22) + U16(12) + Counted("")) +                           // 100a struct elements
        Rec(0x1006, U16(0) + U16(0) + U32(0x1010) + U16(4) + Counted("V")) +                     // 100b union
        Rec(0x1007, U16(0) + U16(0) + U32(0x74) + U32(0) + Counted("E")) +                       // 100c enum
        Rec(0x1001, U32(0x100d) + U16(0)) +                                                      // 100d self modifier
        Rec(0x1003, U32(0x100d) + U32(0x22) + U16(4) + Counted("")) +                            // 100e its array
        Rec(0x1003, U32(0x2000) + U32(0x22) + U16(4) + Counted(""));                             // 100f past the table
    // The naming functions are called directly here, without the wrappers that pass Collect in, so
    // the print callback has to be set by hand. The error count starts at 0 because it is checked
    // twice below.
    gCv.print = Collect;
    gCv.errors = 0;
    // Indexes are given by position from 0x1000. A record inserted in the middle shifts all later
    // ones and also the references inside the leaves, like the chain from the pointer 0x1009
    // through 0x1008 and 0x1007 down to the array 0x1006.
    Dump_BuildTypeTable(Bytes(section), uint32_t(section.size()));
    // "brief" selects the short form, which drops the namespace and the template arguments:
    // "ns::Cls<int>" becomes "struct Cls{...}".
    struct Case {
        bool brief;
        uint32_t type;
        const char *name;  // none: no name
    } cases[] = {
        {false, 0x0074, "int"},
        {false, 0x0474, "int *"},
        {false, 0x0011, "t_short"},
        {false, 0x0411, "nptr32 t_short"},
        {false, 0x0711, "t_short"},
        {false, 0x0002, "unknown"},
        {false, 0x0402, "unknown"},
        {false, 0x1000, "void"},
        {false, 0x1001, "int,char"},
        {false, 0x1002, "proc(int,char):int"},
        {false, 0x1003, "struct S{...}"},
        {true, 0x1004, "struct Cls{...}"},
        {true, 0x1005, nullptr},  // 32 characters or more in the brief form
        {false, 0x1006, "(int)[10]"},
        {false, 0x1007, "const volatile (int)[10]"},
        {false, 0x1008, "(const volatile (int)[10])[2]"},
        {false, 0x1009, "(const volatile (int)[10])[2] const volatile *"},
        {false, 0x100a, "(struct S{...})[] (12 bytes)"},
        {false, 0x100b, "union V {0x1010}"},
        {false, 0x100c, "enum{...}"},
        // Each level of a modifier of itself is one level deeper, until the
        // depth runs out.
        {false, 0x100e, "(<none> <none> <none> 0x100d)[] (4 bytes)"},
        {false, 0x2000, nullptr},
    };
    // Array counts come from dividing sizes. 40 bytes of int give [10], and 80 bytes of that array
    // give [2]. The structure 0x1003 has a size of 0, so its array shows no count but its 12
    // bytes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const char *name = Dump_TypeName(c.brief, c.type);
        if (c.name)
            EXPECT_STREQ(name, c.name);
        else
            EXPECT_EQ(name, nullptr) << name;
    }
    // Neither the modifier that refers to itself nor the direct question for 0x2000 counts as an
    // error.
    EXPECT_EQ(gCv.errors, 0u);
    // Emptied so that the message of the next call can be compared exactly.
    gOut.clear();
    // The same index past the table is an error when a leaf refers to it: the array still gets a
    // description with the bare number in it, one message is printed and the count goes up. The
    // message counts from the first leaf, so 0x2000 appears as 4096.
    EXPECT_STREQ(Dump_TypeName(false, 0x100f), "(0x2000)[] (4 bytes)");
    EXPECT_EQ(gOut, "*** Invalid type leaf 4096\n");
    EXPECT_EQ(gCv.errors, 1u);

    struct Register {
        uint32_t code;
        const char *text;
    } registers[] = {{0x0016, "EBP"},
                     {0x1712, "ESI:ECX"},
                     {31, "unknown(31)"},
                     {0x1311, "EDX:EAX"},
                     {3, "DL"},
                     {14, "BP"},
                     {29, "FS"},
                     {83, "CR3"},
                     {93, "DR3"},
                     {130, "ST(2)"},
                     {145, "FPEDO"},
                     {146, "MM0"},
                     {153, "MM7"},
                     {154, "XMM0"},
                     {161, "XMM7"},
                     {200, "unknown(200)"},
                     {0xff11, "unknown(255):EAX"}};
    // A code above 255 is a pair with the high register in its upper byte: 0x1311 is 0x13 (EDX)
    // and 0x11 (EAX). The halves are named separately, so 0xff11 gives an unknown first half and
    // still EAX.
    for (const Register &r : registers)
        EXPECT_STREQ(Dump_RegisterText(r.code), r.text) << r.code;
    EXPECT_STREQ(Dump_ProcFlagsText(0), "<none>");
    // The lowest four bits each have a word and the rest is shown as a number: 0x2f has all four
    // set and leaves 0x20, which shifted down is "unused=2".
    EXPECT_STREQ(Dump_ProcFlagsText(0x2f), "no-frame interrupt far-return no-return unused=2");
    EXPECT_STREQ(Dump_MemberAttrText(0), "no-access");
    // 0xfa splits into access 2 (protected) in the low two bits, method kind 6 (pure introducing
    // virtual) in the next three, and the three single flags 0x20, 0x40 and 0x80.
    EXPECT_STREQ(Dump_MemberAttrText(0xfa),
                 "protected pure-introducing-virtual no-instantiate no-inherit no-construct");
    EXPECT_STREQ(Dump_LeafKindName(0x1208), "lf_dimconul");
    EXPECT_STREQ(Dump_LeafKindName(0x1504), "lf_zclass");
    EXPECT_STREQ(Dump_LeafKindName(0x8010), "unknown");
}

// ---- locals in the code listing ---------------------------------------------

TEST_F(CodeViewDumpTest, LocalsByFrameOffsetAndRegister)
{
    std::string section =
        U32(2) + Rec(0x1006, U32(uint32_t(-8)) + U32(0x74) + Counted("low")) +
        Rec(0x1006, U32(0) + U32(0x74) + Counted("zero")) + Rec(0x1006, U32(8) + U32(0x74) + Counted("arg")) +
        Rec(0x100d, U32(4) + U32(0x74) + U16(21) + Counted("onstack")) +
        Rec(0x1001, U32(0x13) + U16(0x1311) + Counted("ll")) + Rec(0x1001, U32(0x74) + U16(18) + Counted("cnt")) +
        Rec(0x1001, U32(0x74) + U16(154) + Counted("vec"));
    // Everything below looks into the collected locals, so the test ends here when collecting
    // fails.
    ASSERT_TRUE(Dump_CollectLocals(Bytes(section), uint32_t(section.size())));
    // The delta is the distance from the start of the local. [ebp-4] lies 4 bytes into "low" at
    // -8, while -9 is below every local and has no name. The nearest local at or below the
    // displacement is taken, whatever its size: [21, 100] is still "onstack", 96 bytes in.
    struct Frame {
        uint32_t reg;
        int32_t displacement;
        const char *name;
        int32_t delta;
    } frames[] = {
        {22, -4, "low", 4},   {22, -8, "low", 0},    {22, -9, nullptr, 0},     {22, 0, "zero", 0},   {22, 12, "arg", 4},
        {17, -4, nullptr, 0}, {21, 4, "onstack", 0}, {21, 100, "onstack", 96}, {21, -4, nullptr, 0},
    };
    for (const Frame &f : frames) {
        SCOPED_TRACE(std::to_string(f.reg) + " " + std::to_string(f.displacement));
        // Starts at a value that no row expects, so a lookup that forgets to set it is noticed.
        int32_t delta = -1;
        const char *name = Dump_FindFrameLocal(f.reg, f.displacement, &delta);
        if (!f.name) {
            EXPECT_EQ(name, nullptr) << name;
            continue;
        }
        EXPECT_STREQ(name, f.name);
        EXPECT_EQ(delta, f.delta);
    }
    // The pair 0x1311 makes one local answer to two registers, 17 as its low half and 19 as its
    // high half.
    EXPECT_STREQ(Dump_FindRegisterLocal(17), "ll@lo");
    EXPECT_STREQ(Dump_FindRegisterLocal(19), "ll@hi");
    EXPECT_STREQ(Dump_FindRegisterLocal(18), "cnt");
    EXPECT_STREQ(Dump_FindRegisterLocal(154), "vec");
    EXPECT_EQ(Dump_FindRegisterLocal(20), nullptr);
    // A positive displacement never names a local at a negative offset.
    std::string negative = U32(2) + Rec(0x1006, U32(uint32_t(-8)) + U32(0x74) + Counted("n"));
    // Collecting again replaces the earlier locals: "arg" at offset 8 would otherwise still answer
    // the next lookup. That lookup also shows that the delta pointer may be null.
    Dump_CollectLocals(Bytes(negative), uint32_t(negative.size()));
    EXPECT_EQ(Dump_FindFrameLocal(22, 8, nullptr), nullptr);
    Dump_ClearLocals();
    // Displacement -8 is exactly where the local "n" began, so this finds nothing only because the
    // locals were cleared.
    EXPECT_EQ(Dump_FindFrameLocal(22, -8, nullptr), nullptr);

    // The listing names register operands (with verbose) and frame
    // operands after the locals of the .debug$S section that points at it.
    std::string code("\x89\xC8\x8B\x45\xF8\x0F\x28\xC1", 8);  // mov eax,ecx; mov eax,[ebp-8]; movaps xmm0,xmm1
    // The relocation of type 10 (a section index) at offset 4 refers to symbol 0, the one of
    // .text. This ties the debug section to the code it describes.
    std::string obj = MakeObject({{".text", kText, code, {}}, {".debug$S", kDebug, section, {{4, 0, 10}}}});
    Show("only,code,locals,verbose");
    std::string text = DumpBytes(obj);
    for (const char *fragment : {"mov       ll@lo,cnt\n", "mov       ll@lo,dword ptr [low]\n", "movaps    vec,xmm1\n"})
        EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\n" << text;
    // Without a section relocation to the code section, no names.
    obj = MakeObject({{".text", kText, code, {}}, {".debug$S", kDebug, section, {}}});
    // The options are still those of the listing before, so only the missing relocation can
    // account for the numeric operand.
    text = DumpBytes(obj);
    EXPECT_NE(text.find("mov       eax,dword ptr [ebp-0x8]\n"), std::string::npos) << text;
}

}  // namespace

namespace {

// ---- image blobs ----------------------------------------------------------

std::string Pad4(std::string s)
{
    // Text whose size is already a multiple of 4 is left alone, and so is empty text.
    while (s.size() % 4)
        s += '\0';
    return s;
}

// One entry of the blob's directory with its contents. The module number 0xffff marks a subsection
// that belongs to no module and is printed as -1. The data is held without padding, since the
// directory gives the unpadded size.
struct Subsection {
    uint16_t type;
    uint16_t module;
    std::string data;
};

// "NB11", the directory after the subsections.
std::string MakeBlob(const std::vector<Subsection> &subsections)
{
    std::string body;
    std::vector<uint32_t> at;
    for (const Subsection &s : subsections) {
        // Offsets count from the start of the blob, whose signature and directory pointer take 8
        // bytes. With 26 bytes of data in the first subsection, padded to 28, the second one
        // starts at 36.
        at.push_back(8 + uint32_t(body.size()));
        body += Pad4(s.data);
    }
    std::string blob = "NB11" + U32(8 + uint32_t(body.size())) + body;
    // The directory header is 16 bytes: its own size, the size of an entry (12), the number of
    // entries and two zero fields. Tests that damage the directory compute positions from these
    // sizes.
    blob += U16(16) + U16(12) + U32(uint32_t(subsections.size())) + U32(0) + U32(0);
    for (size_t i = 0; i < subsections.size(); i++)
        blob += U16(subsections[i].type) + U16(subsections[i].module) + U32(at[i]) +
                U32(uint32_t(subsections[i].data.size()));
    // The trailer repeats the signature and holds the size of the whole blob, its own 8 bytes
    // included. It is always the last 8 bytes, so the directory can also be located by counting
    // back from the end.
    return blob + "NB11" + U32(uint32_t(blob.size()) + 8);
}

std::string Procedure(const std::string &name, uint32_t type)
{
    // The fixed fields take 35 bytes. With the counted name "fn" and the kind that makes a length
    // of 40, or 42 bytes with the length word itself, which is not a multiple of 4.
    return Rec(0x100b, U32(0) + U32(0) + U32(0) + U32(0x20) + U32(3) + U32(0x1e) + U32(type) + U32(0x10) + U16(1) +
                           U8(0) + Counted(name));
}

// A module's worth of subsections, one of each kind.
std::vector<Subsection> SampleSubsections()
{
    // One segment at offset 0x10 of size 0x20. The total is 26 bytes, the size that the tests
    // expect for subsection 0.
    std::string module = U16(0) + U16(1) + U16(1) + "CV" + U16(1) + U16(0) + U32(0x10) + U32(0x20) + Counted("a.obj");
    // A 42-byte procedure record, then its end after the alignment.
    std::string align = U32(1) + Procedure("fn", 0x1001) + U16(0) + Rec(0x0006, "");
    // One file of one segment with two lines.
    std::string lines = U16(1) + U16(2) + U32(0x10) + U32(0x18) + U16(10) + U16(11);
    // Built once with a line offset of 0 just to learn its size, since the real offset depends on
    // it. The second version has the same length, so the result holds.
    std::string file = U16(1) + U16(0) + U32(0) + U32(0x10) + U32(0x18) + Counted("a.c");
    // In front of the file entry are the two counts (4), one file offset (4), the start and end of
    // the segment (8) and its number with padding (4), so it begins at 20. The entry itself is 20
    // bytes, which puts the line table at 40 and the end at 56.
    uint32_t fileAt = 4 + 4 + 8 + 4, linesAt = fileAt + uint32_t(Pad4(file).size());
    file = U16(1) + U16(0) + U32(linesAt) + U32(0x10) + U32(0x18) + Counted("a.c");
    std::string source = U16(1) + U16(1) + U32(fileAt) + U32(0x10) + U32(0x18) + U16(1) + U16(0) + Pad4(file) + lines;
    // The first name is empty, so that entry 0 of the library list is printed with nothing behind
    // its number.
    std::string libraries = Counted("") + Counted("libc.lib");
    // The first leaf takes 8 bytes, which is the second of the two offsets in the table written
    // next. Changing the first leaf means changing that offset too.
    std::string leaves = Rec(0x1201, U32(0)) + Rec(0x1008, U32(0x74) + U8(0) + U8(0) + U16(0) + U32(0x1000));
    std::string types = U32(1) + U32(2) + U32(0) + U32(8) + leaves;
    // The record is 20 bytes and the word behind it pads it to 22, the symbol size that the header
    // of this subsection gives.
    std::string pub = Rec(0x1009, U32(0x1001) + U32(0x10) + U16(1) + Counted("_main")) + U16(0);
    // Two buckets, the first empty and the second with one entry that points at symbol offset 0
    // with the checksum 0x55.
    std::string nameHash = U16(2) + U16(0) + U32(0) + U32(8) + U32(0) + U32(1) + U32(0) + U32(0x55);
    std::string addressHash =
        U16(2) + U16(0) + U32(0) + U32(0) + U32(0) + U32(2) + U32(0) + U32(0x10) + U32(0) + U32(0x20);
    std::string publics = U16(10) + U16(12) + U32(uint32_t(pub.size())) + U32(uint32_t(nameHash.size())) +
                          U32(uint32_t(addressHash.size())) + pub + nameHash + addressHash;
    // Gives hash numbers 3 and 4 and no tables, for the lines that report a linear search.
    std::string globals = U16(3) + U16(4) + U32(0) + U32(0) + U32(0);
    std::string segments =
        U16(1) + U16(1) + U16(0x010d) + U16(0) + U16(0) + U16(1) + U16(0xffff) + U16(0xffff) + U32(0) + U32(0x1000);
    std::string fileIndex = U16(1) + U16(1) + U16(0) + U16(1) + U32(0) + Counted("a.c");
    // The order matters. The symbols in position 1 come before the types in position 4 and show
    // bare indexes, while the publics in position 5 come after them and show descriptions. The
    // damage cases also replace subsections by position and count on there being ten.
    return {{0x120, 1, module},         {0x125, 1, align},        {0x127, 1, source},       {0x128, 1, libraries},
            {0x12b, 0xffff, types},     {0x12a, 0xffff, publics}, {0x129, 0xffff, globals}, {0x12d, 0xffff, segments},
            {0x133, 0xffff, fileIndex}, {0x150, 0xffff, ""}};
}

// A separate debug file whose one debug directory entry is the blob.
std::string MakeDbg(const std::string &blob)
{
    // A 48-byte header that announces one section, 4 bytes of exported names and 28 bytes of debug
    // directory; the parts below must follow in that order and with those sizes.
    std::string dbg = U16(0x4944) + U16(0) + U16(0x14c) + U16(0x0102) + U32(0) + U32(0x1234) + U32(0x400000) +
                      U32(0x3000) + U32(1) + U32(4) + U32(28) + U32(0x1000) + U32(0) + U32(0);
    dbg += std::string(".text\0\0\0", 8) + U32(0x1000) + U32(0x1000) + U32(0x1000) + U32(0) + U32(0) + U32(0) + U16(0) +
           U16(0) + U32(0x60000020);
    dbg += U32(0);
    // The bytes so far are 48 + 40 + 4 = 92, and the 28-byte directory entry still comes before
    // the blob, so the blob starts at 120.
    uint32_t blobAt = uint32_t(dbg.size()) + 28;
    // The debug type 2 says CodeView. The blob's address is left 0 and only its file offset is
    // given.
    dbg += U32(0) + U32(0) + U16(0) + U16(0) + U32(2) + U32(uint32_t(blob.size())) + U32(0) + U32(blobAt);
    return dbg + blob;
}

// Checks every kind of subsection in one clean blob. The procedure's 42 bytes start at 4 and end
// at 0x2e, so the dumper has to skip the 2 bytes up to 0x30 before it reads the end record; the
// line "Align to offset=0x2e" stands for that step.
TEST_F(CodeViewDumpTest, ImageBlobSubsections)
{
    CvDumpResult result;
    std::string text = DumpImage(MakeBlob(SampleSubsections()), &result);
    EXPECT_EQ(result, CvDumpResult::kClean);
    for (const char *fragment : {
             "CodeView signature = NB11\n\nSubsection 0:\tmodule index: 1, size: 26, type=sstModule\n"
             "\toverlay: 0, library: 1, segments: 1, name: a.obj\n\n\tseg     pad     offset      size\n"
             "\t0x0001  0x0000  0x00000010  0x0020\n\n",
             "\nSymbol Section Signature = 0x1\nSymbol 0 (offset: 0x4), Kind: 0x100b (s_gproc32), Length: 40\n",
             "\tName        : \"fn\"\n\nAlign to offset=0x2e\nSymbol 1 (offset: 0x30), Kind: 0x0006 (s_end)",
             "type=sstSrcModule\n\tfiles: 1, segments: 1\n\n\tseg    start       end       \n"
             "\t1      0x00000010  0x00000018\n\n\tfcSeg: 1, fileName: a.c\n\n\toffset      line\n"
             "\t0x00000010  10\n\t0x00000018  11\n\n",
             "num    name\n0      \n1      libc.lib\n\n",
             "module index: -1, size: 40, type=sstGlobalTypes \n\n\t\t\t*** Global Types ***\n\n"
             "Signature: 0x00000001, # types: 2\n\nLeaf 0x1000 (offset: 0x0), Kind: 0x1201 (lf_arglist)",
             "Leaf 0x1001 (offset: 0x8), Kind: 0x1008 (lf_procedure), Length: 14\n",
             "symhash: 10, addrhash: 12, cbSymbol: 22, cbSymHash: 28, cbAddrHash: 36\n"
             "\thash   offset      count\n\t0      0x00000000  0\n\t1      0x00000001  1\n\n\tName hash table\n"
             "\thash   offset      checksum  \n\t0      0x00000000  0x00000055\n\n"
             "\tChain 0: offset=0x00000000, checksum=0x00000055, bucketnum=1\n"
             "Symbol 0 (offset: 0x0), Kind: 0x1009 (s_pub32), Length: 18\n",
             // Symbols after the global types show their descriptions.
             "\tType        : 0x1001 (proc(void):int)\n\tAddress     : 0001:00000010\n\tName        : \"_main\"\n",
             "\tAddress segment/offset table:\n\tseg    offset      count\n\t0      0x00000000  0\n"
             "\t1      0x00000000  2\n\n\tAddress sort table:\n\tseg    dbgoffs     symoffs   \n"
             "\t1      0x00000000  0x00000010\n\t1      0x00000000  0x00000020\n\n",
             "type=sstGlobalSym\n\n\t\t\t*** Global Symbols ***\n\n"
             "unknown symhash --- linear search  global symbol table!\n"
             "unknown address sort --- linear search  global symbol table!\nSubsection 7",
             "type=sstSegMap\n\n\n\t\t\t*** Segment Map ***\n\n1 elements, 1 logical elements\n\n"
             "num    flags   ovl    group  frame  seg     class   segoffs     size      \n"
             "0      0x010d  0      0      1      0xffff  0xffff  0x00000000  0x00001000\n\n",
             "module  start   crefs \n1       0x0000  1\n\ncref   name\n0      a.c\n\n",
             "Subsection 9:\tmodule index: -1, size: 0, type=unknown\n",
         })
        EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\n---\n" << text;
    // The procedure was dumped before the types: its index only.
    EXPECT_NE(text.find("\tType        : 0x1001\n\tAddress     : 0001:00000010\n\tprocLength"), std::string::npos);

    // A blob with this signature is only named; its other bytes are not taken for a directory and
    // it counts as clean.
    EXPECT_EQ(DumpImage("RSDS" + std::string(20, '\0'), &result), "CodeView signature = RSDS\n\n");
    EXPECT_EQ(result, CvDumpResult::kClean);
    // The blob is 8 bytes long and its pointer leads exactly to its end, where no directory header
    // fits. This is reported as kErrors, a different result from the kDamaged of the cases further
    // below.
    EXPECT_EQ(DumpImage("NB11" + U32(8), &result),
              "CodeView signature = NB11\n\n*** invalid pointer to directory header (0x00000008)\n");
    EXPECT_EQ(result, CvDumpResult::kErrors);
}

// What winedump prints of a subsection list, as (kind name, module, size)
// and the values inside; the dump's text in the same form.
struct ImageFacts {
    // Each entry is one line of normalized text, so whole lists can be compared and a mismatch
    // shows readable values.
    std::vector<std::string> subsections, segments, lines, symbols, types, segmentMap;
};

// Turns each match into text with the given function. That is a plain function pointer, so the
// lambdas passed in cannot capture anything.
std::vector<std::string> Matches(const std::string &text, const std::regex &pattern,
                                 std::string (*form)(const std::smatch &))
{
    std::vector<std::string> out;
    // The iterator keeps references to the text and the pattern. A pattern made in the call itself
    // is fine, as it lives until the call returns.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        out.push_back(form(*it));
    return out;
}

// Goes through a number, so that widths and leading zeros do not matter: "0010" and "00000010"
// both become "16".
std::string Hex(const std::string &digits) { return std::to_string(std::stoull(digits, nullptr, 16)); }

// Depends on winedump's layout. When a pattern no longer matches, its list comes out empty and the
// comparison with the dump fails, provided that the dump found anything.
ImageFacts WinedumpFacts(const std::string &text)
{
    ImageFacts f;
    f.subsections = Matches(
        text, std::regex(R"(SubSection:\s+[0-9A-F]{4} \(([^)]+)\)\n\s+iMod:\s+(\d+)\n\s+lfo:\s+\d+\n\s+cb:\s+(\d+))"),
        [](const std::smatch &m) {
            // The two tools use different words for a type they do not know; the dump's word is
            // taken for both.
            std::string name = m[1] == "<undefined>" ? "unknown" : std::string(m[1]);
            return name + " " + std::string(m[2]) + " " + std::string(m[3]);
        });
    f.segments =
        Matches(text, std::regex(R"(segment # \d+: offset = \[0x\s*([0-9a-f]+)\], size = \[0x\s*([0-9a-f]+)\])"),
                [](const std::smatch &m) { return Hex(m[1]) + " " + Hex(m[2]); });
    f.lines = Matches(text, std::regex(R"(Pair # \d+: offset = \[0x\s*([0-9a-f]+)\], linenumber = (\d+))"),
                      [](const std::smatch &m) { return Hex(m[1]) + " " + std::string(m[2]); });
    f.symbols = Matches(
        text, std::regex(R"(([0-9a-f]{4}) => [^'\n]*'(\w+)' \(?([0-9a-f]{4}):([0-9a-f]{8}))"),
        [](const std::smatch &m) { return Hex(m[1]) + " " + std::string(m[2]) + " " + Hex(m[3]) + ":" + Hex(m[4]); });
    f.types = Matches(text, std::regex(R"(\t([0-9a-f]{4}) => \w+ V2)"), [](const std::smatch &m) { return Hex(m[1]); });
    f.segmentMap = Matches(
        text,
        std::regex(
            R"(flags:\s+([0-9A-F]+)\n\s+ovl:\s+(\d+)\n\s+group:\s+(\d+)\n\s+frame:\s+(\d+)\n\s+iSegName:\s+(\d+)\n)"
            R"(\s+iClassName:\s+(\d+)\n\s+offset:\s+(\d+)\n\s+cbSeg:\s+(\d+))"),
        [](const std::smatch &m) {
            return Hex(m[1]) + " " + std::string(m[2]) + " " + std::string(m[3]) + " " + std::string(m[4]) + " " +
                   std::string(m[5]) + " " + std::string(m[6]) + " " + std::string(m[7]) + " " + std::string(m[8]);
        });
    return f;
}

// Must build its texts with the same fields in the same order as WinedumpFacts, since the lists
// are compared as strings.
ImageFacts DumpFacts(const std::string &text)
{
    ImageFacts f;
    f.subsections =
        Matches(text, std::regex(R"(Subsection \d+:\tmodule index: (-?\d+), size: (\d+), type=(\w+))"),
                [](const std::smatch &m) {
                    // The dump prints the module number as signed and winedump as unsigned; the
                    // mask turns -1 into 65535.
                    return std::string(m[3]) + " " + std::to_string(std::stoi(m[1]) & 0xFFFF) + " " + std::string(m[2]);
                });
    // The column widths pick out the segment rows of a module: two numbers of 4 digits, one of 8
    // and one of 4.
    f.segments = Matches(text, std::regex(R"(\t0x[0-9a-f]{4}  0x[0-9a-f]{4}  0x([0-9a-f]{8})  0x([0-9a-f]{4})\n)"),
                         [](const std::smatch &m) { return Hex(m[1]) + " " + Hex(m[2]); });
    // The newline at the end is only looked at and not consumed, because the match for the next
    // row has to begin with it. Consuming it would lose every second line pair.
    f.lines = Matches(text, std::regex(R"(\n\t0x([0-9a-f]{8})  (\d+)(?=\n))"),
                      [](const std::smatch &m) { return Hex(m[1]) + " " + std::string(m[2]); });
    // End records are excluded by their kind, as they have neither address nor name. The lazy
    // groups skip the lines between the heading and the first address, and from there to the name.
    f.symbols = Matches(
        text,
        std::regex("Symbol \\d+ \\(offset: 0x([0-9a-f]+)\\), Kind: 0x(?!0006)[^\\n]*\\n\\n"
                   "(?:\\t[^\\n]*\\n)*?\\tAddress     : ([0-9a-f]{4}):([0-9a-f]{8})\\n"
                   "(?:\\t[^\\n]*\\n)*?\\tName        : \"(\\w+)\""),
        [](const std::smatch &m) { return Hex(m[1]) + " " + std::string(m[4]) + " " + Hex(m[2]) + ":" + Hex(m[3]); });
    f.types =
        Matches(text, std::regex(R"(Leaf 0x([0-9a-f]+) \(offset)"), [](const std::smatch &m) { return Hex(m[1]); });
    f.segmentMap = Matches(text,
                           std::regex(R"(\n\d+ +0x([0-9a-f]{4})  (\d+) +(\d+) +(\d+) +0x([0-9a-f]{4})  )"
                                      R"(0x([0-9a-f]{4})  0x([0-9a-f]{8})  0x([0-9a-f]{8})\n)"),
                           [](const std::smatch &m) {
                               // The hex columns are converted and the decimal ones taken as they
                               // are, giving the flags, overlay, group, frame, two name indexes,
                               // offset and size.
                               return Hex(m[1]) + " " + std::string(m[2]) + " " + std::string(m[3]) + " " +
                                      std::string(m[4]) + " " + Hex(m[5]) + " " + Hex(m[6]) + " " + Hex(m[7]) + " " +
                                      Hex(m[8]);
                           });
    return f;
}

// Sends the sample blob through both tools as a separate debug file, which also covers the
// driver's way from the file header through the debug directory to the blob.
TEST_F(CodeViewDumpTest, DebugFileAgreesWithWinedump)
{
    WriteFile("s.dbg", MakeDbg(MakeBlob(SampleSubsections())));
    RunTool("sh -c 'winedump dump -j debug s.dbg > winedump.txt'");
    ImageFacts theirs = WinedumpFacts(ReadFile("winedump.txt"));
    Show("only,debug");
    std::string text = DumpBytes(ReadFile("s.dbg"), "s.dbg");
    ASSERT_NE(text.find("\t\t\t*** CODEVIEW DEBUG INFO ***\n\nCodeView signature = NB11\n"), std::string::npos) << text;
    ImageFacts ours = DumpFacts(text);
    // A fixed number besides the comparison, so two empty lists cannot pass as agreement. The two
    // symbols checked further down are "fn" and "_main".
    EXPECT_EQ(ours.subsections.size(), 10u);
    EXPECT_EQ(ours.subsections, theirs.subsections);
    EXPECT_EQ(ours.segments, theirs.segments);
    EXPECT_EQ(ours.lines, theirs.lines);
    EXPECT_EQ(ours.symbols.size(), 2u);
    EXPECT_EQ(ours.symbols, theirs.symbols);
    EXPECT_EQ(ours.types, theirs.types);
    EXPECT_EQ(ours.segmentMap, theirs.segmentMap);
}

// Damaged bytes: an error line that names the section and the problem;
// what came before it stays printed; nothing is read outside the bytes.
TEST_F(CodeViewDumpTest, DamagedSectionsAndBlobs)
{
    // Selects which of the three dump helpers a case goes through.
    enum Kind { kSymbols, kTypes, kImage };
    std::vector<Subsection> good = SampleSubsections();
    // Replaces the contents of one subsection and builds the blob anew, so all offsets and sizes
    // in the directory are right and the damage is confined to that subsection.
    auto with = [&](size_t index, const std::string &data) {
        std::vector<Subsection> list = good;
        list[index].data = data;
        return MakeBlob(list);
    };
    std::string directoryPastEnd = MakeBlob(good);
    // Counted from the end: 8 bytes of trailer, ten entries of 12 bytes and the 16-byte header
    // lead back to the start of the directory, and its entry count is 4 bytes in. 0x10000000 is
    // the 268435456 of the expected message.
    importtest::Put32(directoryPastEnd, directoryPastEnd.size() - 16 - 12 * 10 - 8 + 4, 0x10000000);
    struct Case {
        const char *name;
        Kind kind;
        // Offsets in the messages count from the start of the section or subsection. With the name
        // that is too long, the record starts at 4, its type at 8 and the count byte at 12, so the
        // missing name is reported at 0xd.
        std::string bytes;
        // The raw ranges count from the start of the blob. Subsection 8 lies behind the 8-byte
        // header and the padded sizes 28, 52, 56, 12, 40, 104, 16 and 24, hence "at 340".
        std::vector<std::string> lines;
    } cases[] = {
        {"a symbol record longer than its section",
         kSymbols,
         U32(2) + Rec(0x0006, "") + U16(40) + U16(0x1006),
         {"Kind: 0x0006 (s_end)",
          "*** ERROR: .debug$S: symbol record at 0x8: its length 40 runs past the end (2 bytes left)\n"}},
        {"a section ending inside a record's length",
         kSymbols,
         U32(2) + Rec(0x0006, "") + "\x01",
         {"*** ERROR: .debug$S: symbol record at 0x8: its length does not fit (1 bytes left)\n"}},
        {"a field past its record",
         kSymbols,
         U32(2) + Rec(0x1006, U16(0)),
         {"Kind: 0x1006 (s_bprel32), Length: 4\n", "*** ERROR: .debug$S: a field at 0x8 needs 4 bytes, 2 are left\n"}},
        {"a name longer than its record",
         kSymbols,
         U32(2) + Rec(0x1003, U32(0x74) + U8(50) + "ab"),
         {"*** ERROR: .debug$S: a field at 0xd needs 50 bytes, 2 are left\n"}},
        {"an unterminated name",
         kTypes,
         U32(4) + Rec(0x1505, U16(0) + U16(0) + U32(0) + U32(0) + U32(0) + U16(0) + "abc"),
         {"\tKind        : Structure\n", "*** ERROR: .debug$T: a field at 0x1d needs 1 bytes, 0 are left\n"}},
        {"the last type record runs past the section",
         kTypes,
         U32(2) + Rec(0x1001, U32(0x74) + U16(1)) + U16(100) + U16(0x1002),
         {"Leaf 0x1000 (offset: 0x4)", "*** ERROR: .debug$T: type leaf at 0xe: its length 100 runs past the end"}},
        {"an argument count that does not fit",
         kTypes,
         U32(2) + Rec(0x1201, U32(1000000) + U32(0x74)),
         {"\tArgs        : 0x0074, (int)\n", "*** ERROR: .debug$T: a field at 0x10 needs 4 bytes, 0 are left\n"}},
        {"padding past its field list",
         kTypes,
         U32(2) + Rec(0x1203, U8(0xF3)),
         {"*** ERROR: .debug$T: a field at 0x8 needs 3 bytes, 1 are left\n"}},
        {"a shape of more descriptors than bytes",
         kTypes,
         U32(2) + Rec(0x000a, U16(0xffff) + U8(0x55)),
         {"\tDescriptor  : 0x5 (near)\n\tDescriptor  : 0x5 (near)\n",
          "*** ERROR: .debug$T: a field at 0xb needs 1 bytes, 0 are left\n"}},
        {"a blob too short for its directory pointer",
         kImage,
         "NB1",
         {"CodeView signature =  NB1\n\n*** ERROR: CodeView directory: a field at 0x2 needs 6 bytes, 1 are left\n"
          "<raw 3 at 0>\n"}},
        {"a directory count that does not fit",
         kImage,
         directoryPastEnd,
         {"*** ERROR: CodeView directory: 268435456 directory entries of 12 bytes do not fit after"}},
        {"a subsection outside the blob, then the ones after it",
         kImage,
         [&] {
             std::string blob = MakeBlob(good);
             // Overwrites the offset field of the first directory entry. The value is chosen so
             // that offset plus size wraps in 32 bits, 0xfffffff0 + 0x1a being 0xa; a bounds check
             // by plain 32-bit addition would let it through.
             importtest::Put32(blob, blob.size() - 8 - 12 * 10 + 4, 0xfffffff0);
             return blob;
         }(),
         {"Subsection 0:\tmodule index: 1, size: 26, type=\n*** ERROR: CodeView subsection 0: 0x1a bytes at "
          "0xfffffff0 run past the",
          "Subsection 1:\tmodule index: 1, size: 52, type=sstAlignSym\n"}},
        {"a symbol record past its subsection",
         kImage,
         with(1, U32(1) + U16(200) + U16(6)),
         {"*** ERROR: CodeView subsection 1 (type 0x125): symbol record at 0x4: its length 200 runs past the end "
          "(2 bytes left)\n<raw 8 at 36>\n",
          "Subsection 2:\tmodule index: 1, size: 56, type=sstSrcModule"}},
        {"a name hash table whose entry count comes out negative",
         kImage,
         with(5, U16(10) + U16(12) + U32(0) + U32(4) + U32(0) + U16(2) + U16(0)),
         {"symhash: 10, addrhash: 12, cbSymbol: 0, cbSymHash: 4, cbAddrHash: 0\n",
          "*** ERROR: CodeView subsection 5 (type 0x12a): the name hash table of 4 bytes cannot hold its 20-byte "
          "header\n"}},
        {"an address table whose entry count comes out negative",
         kImage,
         with(5, U16(3) + U16(12) + U32(0) + U32(0) + U32(4) + U16(1) + U16(0)),
         {"*** ERROR: CodeView subsection 5 (type 0x12a): the address hash table of 4 bytes cannot hold its 12-byte "
          "header\n"}},
        {"hash table sizes past the subsection",
         kImage,
         with(5, U16(10) + U16(12) + U32(0xfffffff0) + U32(0x20) + U32(0)),
         {"symbols (4294967280), name hash (32) and address hash (0) bytes run past the subsection\n"}},
        {"a name chain pointing outside the symbols",
         kImage,
         with(5, U16(10) + U16(3) + U32(4) + U32(20) + U32(0) + U16(6) + U16(6) + U16(1) + U16(0) + U32(0) + U32(1) +
                     U32(0x40) + U32(7)),
         {"\tChain 0: offset=0x00000040, checksum=0x00000007, bucketnum=0\n",
          "chain 0 points at 0x40, outside the 4 bytes of symbols\n"}},
        {"a type count that does not fit",
         kImage,
         with(4, U32(1) + U32(0x40000000) + U32(0)),
         {"*** ERROR: CodeView subsection 4 (type 0x12b): 1073741824 type offsets do not fit in the subsection\n"}},
        {"a type offset outside the leaves",
         kImage,
         with(4, U32(1) + U32(1) + U32(0x100) + Rec(0x1201, U32(0))),
         {"type leaf at 0x100: its length does not fit (0 bytes left)\n"}},
        {"a file name outside the name area",
         kImage,
         with(8, U16(1) + U16(1) + U16(0) + U16(1) + U32(0x80) + Counted("a.c")),
         {"(type 0x133): name 0 at 0x80 lies outside the name area\n<raw 16 at 340>\n"}},
        {"a source file offset outside the subsection",
         kImage,
         with(2, U16(1) + U16(0) + U32(0x1000)),
         {"offset 0x1000 lies outside the subsection (0x8 bytes)\n"}},
        {"more module segments than bytes",
         kImage,
         with(0, U16(0) + U16(0) + U16(100) + "CV"),
         {"*** ERROR: CodeView subsection 0 (type 0x120): a field at 0x8 needs 1200 bytes, 0 are left\n"}},
        {"more segment map entries than bytes",
         kImage,
         with(7, U16(5) + U16(5) + U32(0)),
         {"(type 0x12d): a field at 0x4 needs 100 bytes, 4 are left\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the type table and other state, so the damage of one case cannot change the
        // output of the next.
        Dump_ResetCodeViewDump();
        // Starts as the outcome that no case expects, so a dump that fails to report a result does
        // not pass.
        CvDumpResult result = CvDumpResult::kClean;
        std::string text = c.kind == kSymbols ? DumpSymbols(c.bytes, &result)
                           : c.kind == kTypes ? DumpTypes(c.bytes, &result)
                                              : DumpImage(c.bytes, &result);
        // Every case has to end as damaged, however much was printed before or after the error.
        EXPECT_EQ(result, CvDumpResult::kDamaged) << text;
        for (const std::string &line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    }

    // In an object: the error, the section's raw bytes, and the next section.
    std::string obj = MakeObject(
        {{".debug$S", kDebug, U32(2) + U16(40) + U16(6), {}}, {".debug$T", kDebug, U32(2) + Rec(0x1201, U32(0)), {}}});
    Show("only,debug");
    // The damaged section comes first on purpose: the block of the second one proves that the
    // driver goes on. Its record claims 40 bytes where only the 2 of its kind are left.
    std::string text = DumpBytes(obj);
    for (const char *fragment :
         {"Local Symbols Signature: 0x00000002 (CodeView 5)\n\n\n*** ERROR: .debug$S: symbol record at 0x4: its "
          "length 40 runs past the end (2 bytes left)\n",
          "*** RAW DATA (.debug$S #1) ***\n\n0x00000064: 02 00 00 00 28 00 06 00",
          "*** CODEVIEW DEBUG TYPES (.debug$T #2) ***\n\nLocal Types Signature: 0x00000002 (CodeView 5)\n\n"
          "Leaf 0x1000 (offset: 0x4), Kind: 0x1201 (lf_arglist)"})
        EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\n---\n" << text;
}

}  // namespace
