/*
 * Compiles short resource scripts in memory and compares the resulting bytes or diagnostics with
 * exact expectations. Successful scripts mostly go through a helper that compiles the text, splits
 * the output into entries and drops the leading empty one, so index 0 is the first real resource.
 * Failing scripts are placed in a memory host, which collects the diagnostics while the compiler
 * runs and is inspected afterwards. Tables of cases cover the statement syntax, and separate
 * checks cover string table layout, length limits and file names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Plugin_Tools/Win32/WinRC/WinRCTestHost.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A failed compile is recorded but does not stop the caller, because the ASSERT macros cannot be
// used in a function that returns a value. Callers therefore check the entry count before they
// index. A host can be passed when its state matters.
std::vector<ResTestEntry> Entries(const std::string &script, MemoryRCHost *host = nullptr)
{
    RCTestResult r = CompileText(script, host);
    EXPECT_TRUE(r.ok) << script;
    std::vector<ResTestEntry> entries = ParseRes(r.bytes);
    // With no entries there is nothing to erase, and begin() would not be valid to remove.
    if (!entries.empty())
        entries.erase(entries.begin());  // the leading empty entry
    return entries;
}

// A string-table slot list: count and units of each of the sixteen slots.
Bytes Block(const std::vector<std::string> &slots)
{
    Bytes b;
    // All sixteen slots are written, and missing ones become a zero count. A block without any
    // text is therefore 32 bytes long.
    for (std::size_t k = 0; k < 16; ++k) {
        std::string s = k < slots.size() ? slots[k] : std::string();
        // The count is in characters, low byte first, and no terminator follows the text.
        b.push_back(std::uint8_t(s.size()));
        b.push_back(std::uint8_t(s.size() >> 8));
        for (char c : s) {
            b.push_back(std::uint8_t(c));
            b.push_back(0);
        }
    }
    return b;
}

TEST(WinRCScript, EmptyScriptIsTheLeadingEntryAlone)
{
    RCTestResult r = CompileText("");
    ASSERT_TRUE(r.ok);
    // Data size 0, header size 32, then type and name both as ordinal 0. The other 16 bytes are
    // zero.
    Bytes expected = {0, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
    expected.resize(32, 0);
    EXPECT_EQ(r.bytes, expected);
}

TEST(WinRCScript, RcdataBlockGivesThe76ByteFile)
{
    RCTestResult r = CompileText("1 RCDATA { \"ab\", 1, 2L, -1 }\n");
    ASSERT_TRUE(r.ok);
    // The 32-byte leading entry, a 32-byte header and 12 bytes of data.
    ASSERT_EQ(r.bytes.size(), 76u);
    Bytes header(r.bytes.begin() + 32, r.bytes.begin() + 64);
    // The data size is 10: two for "ab", two for 1, four for 2L and two for -1. After the ordinals
    // 10 and 1 come memory flags 0x0030 and language 0x0409.
    Bytes expectedHeader = {10, 0, 0, 0, 32,   0, 0,    0,    0xFF, 0xFF, 10, 0, 0xFF, 0xFF, 1, 0,
                            0,  0, 0, 0, 0x30, 0, 0x09, 0x04, 0,    0,    0,  0, 0,    0,    0, 0};
    EXPECT_EQ(header, expectedHeader);
    Bytes data(r.bytes.begin() + 64, r.bytes.end());
    // The last two zeros pad the data to a multiple of four and are not part of the size in the
    // header.
    EXPECT_EQ(data, (Bytes{0x61, 0x62, 1, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
}

TEST(WinRCScript, LongNameIsStoredAsItsFirst99CharactersUpperCased)
{
    // The alphabet repeats, so a cut at the wrong place or a shifted copy would show in the
    // comparison.
    std::string name;
    for (int i = 0; i < 150; ++i)
        name += char('a' + i % 26);
    auto e = Entries(name + " RCDATA { 1 }\n");
    ASSERT_EQ(e.size(), 1u);
    std::string upper = name.substr(0, 99);
    for (char &c : upper)
        c = char(c - 'a' + 'A');
    EXPECT_EQ(e[0].name, upper);
}

TEST(WinRCScript, StringLiteralNameIsAnError)
{
    MemoryRCHost host;
    RCTestResult r = CompileText("\"name\" RCDATA { 1 }\n", &host);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.hadOutput);
    ASSERT_FALSE(host.diagnostics.empty());
    EXPECT_EQ(host.diagnostics[0].number, 120);
    EXPECT_EQ(host.diagnostics[0].message, "unexpected token");
    EXPECT_EQ(host.diagnostics[0].line, 1u);
}

// One script and the single entry it must produce. The first field only labels the trace, and the
// data is compared without padding.
struct EntryCase {
    const char *name;
    const char *script;
    const char *type;
    const char *resName;
    std::uint16_t flags;
    std::uint16_t language;
    Bytes data;
};

TEST(WinRCScript, ResourceEntries)
{
    // A language is the sublanguage shifted left by 10 plus the primary one, so 7, 1 gives 0x0407.
    // Starting from 0x30, PRELOAD adds 0x40, FIXED and IMPURE remove 0x10 and 0x20, and
    // DISCARDABLE adds 0x1000, which leaves 0x1040. In accelerators "^C" is stored as 3 in either
    // case of letter, and 0x8D is the last-entry bit 0x80 with CONTROL 8, SHIFT 4 and VIRTKEY 1.
    // The constant '\a' is 8 here, not the 7 it has in C++.
    const EntryCase cases[] = {
        {"language 9, 1", "LANGUAGE 9, 1\n1 RCDATA { 1 }", "#10", "#1", 0x30, 0x0409, {1, 0}},
        {"per-resource options",
         "1 RCDATA LANGUAGE 7, 1 VERSION 3 CHARACTERISTICS 4 { 1 }",
         "#10",
         "#1",
         0x30,
         0x0407,
         {1, 0}},
        {"memory flags", "1 RCDATA PRELOAD FIXED IMPURE DISCARDABLE { 1 }", "#10", "#1", 0x1040, 0x0409, {1, 0}},
        {"keyword name", "ICON RCDATA { 1 }", "#10", "ICON", 0x30, 0x0409, {1, 0}},
        {"user type", "n mytype { \"x\" }", "MYTYPE", "N", 0x30, 0x0409, {'x'}},
        {"numeric type", "n 300 BEGIN 5 END", "#300", "N", 0x30, 0x0409, {5, 0}},
        {"lines without commas",
         "n RCDATA\nBEGIN\n\"ab\"\n5\n6L\nEND",
         "#10",
         "N",
         0x30,
         0x0409,
         {'a', 'b', 5, 0, 6, 0, 0, 0}},
        {"inline icon group", "7 ICON { 1 }", "#14", "#7", 0x30, 0x0409, {1, 0}},
        {"dlginclude", "1 DLGINCLUDE \"abcde\"", "#17", "#1", 0x1030, 0x0409, {'a', 'b', 'c', 'd', 'e', 0, 0}},
        {"accelerators",
         "1 ACCELERATORS { \"^C\", 100\n \"a\", 101, ALT\n 65, 102, VIRTKEY, CONTROL, SHIFT }",
         "#9",
         "#1",
         0x30,
         0x0409,
         {0, 0, 3, 0, 100, 0, 0, 0, 0x10, 0, 'a', 0, 101, 0, 0, 0, 0x8D, 0, 65, 0, 102, 0, 0, 0}},
        {"control key in lower case",
         "1 ACCELERATORS { \"^a\", 1 }",
         "#9",
         "#1",
         0x30,
         0x0409,
         {0x80, 0, 1, 0, 1, 0, 0, 0}},
        {"character constants",
         "1 RCDATA { 'A', '\\x41', '\\101', '\\a' }",
         "#10",
         "#1",
         0x30,
         0x0409,
         {65, 0, 65, 0, 65, 0, 8, 0}},
        {"adjacent strings and doubled quotes",
         "1 RCDATA { \"a\" \"b\", \"\"\"hi\"\"\" }",
         "#10",
         "#1",
         0x30,
         0x0409,
         {'a', 'b', '"', 'h', 'i', '"'}},
        {"unary operators",
         "1 RCDATA { -(2), !0, ~0, NOT 1 }",
         "#10",
         "#1",
         0x30,
         0x0409,
         {0xFE, 0xFF, 1, 0, 0xFF, 0xFF, 0xFE, 0xFF}},
        {"largest number",
         "1 RCDATA { 4294967295L, 0x10, 010 }",
         "#10",
         "#1",
         0x30,
         0x0409,
         {0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0, 8, 0}},
        {"comments", "; a comment\n1 RCDATA { 1 } ; another\n// c++\n/* block\n */", "#10", "#1", 0x30, 0x0409, {1, 0}},
        {"dotted identifier", "IDC_OK.1 RCDATA { 1 }", "#10", "IDC_OK.1", 0x30, 0x0409, {1, 0}},
        {"keywords in any case", "1 rcData Begin 1 eNd", "#10", "#1", 0x30, 0x0409, {1, 0}},
    };
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto e = Entries(c.script);
        // An ICON with an inline block must also give one entry: it becomes a group without any
        // image entries.
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].type, c.type);
        EXPECT_EQ(e[0].name, c.resName);
        EXPECT_EQ(e[0].memoryFlags, c.flags);
        EXPECT_EQ(e[0].language, c.language);
        EXPECT_EQ(e[0].data, c.data);
    }
}

TEST(WinRCScript, ResourceOptionsReachTheTrailer)
{
    // VERSION and CHARACTERISTICS on lines of their own apply to the resources after them. A
    // resource's own option takes precedence, so the second has version 9 instead of 5.
    auto e = Entries("VERSION 5\nCHARACTERISTICS 6\n1 RCDATA { 1 }\n2 RCDATA VERSION 9 { 1 }");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].version, 5u);
    EXPECT_EQ(e[0].characteristics, 6u);
    EXPECT_EQ(e[1].version, 9u);
}

TEST(WinRCScript, StringTablesGoInBlocksOfSixteen)
{
    // The block name is id / 16 + 1 and the slot is id % 16. Id 17 thus lands in block 2, slot 1,
    // the same slot that id 1 has in block 1. The comma after an id is optional.
    auto e = Entries("STRINGTABLE { 1, \"one\"\n 17 \"x\" }\n");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].type, "#6");
    EXPECT_EQ(e[0].name, "#1");
    EXPECT_EQ(e[0].memoryFlags, 0x1030);
    EXPECT_EQ(e[0].data, Block({"", "one"}));
    EXPECT_EQ(e[1].name, "#2");
    EXPECT_EQ(e[1].data, Block({"", "x"}));
}

TEST(WinRCScript, StringTablesOfTwoLanguagesLowerFirst)
{
    // The same block in two languages gives two entries. They are ordered by language value, so
    // 0x0407 comes first although it is written last.
    auto e = Entries("LANGUAGE 9, 1\nSTRINGTABLE { 1 \"en\" }\nLANGUAGE 7, 1\nSTRINGTABLE { 1 \"de\" }");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].language, 0x0407);
    EXPECT_EQ(e[0].data, Block({"", "de"}));
    EXPECT_EQ(e[1].language, 0x0409);
}

TEST(WinRCScript, RepeatedStringIdIsReportedOnce)
{
    MemoryRCHost host;
    host.mainText = "STRINGTABLE { 1 \"a\"\n 1 \"b\"\n 2 \"c\" }";
    RCTestResult r = CompileScript(host);
    EXPECT_FALSE(r.ok);
    // The whole list is compared, so the repeated id must not cause follow-up errors and id 2 must
    // still be accepted.
    ASSERT_EQ(host.Numbers(), std::vector<std::int32_t>{171});
    EXPECT_EQ(host.diagnostics[0].message, "label '1' redefined");
}

TEST(WinRCScript, EmptyStringIsAnEmptySlot)
{
    // Id 3 has an empty text and leaves the same zero count as ids that are not mentioned.
    auto e = Entries("STRINGTABLE { 3 \"\" 4 \"d\" }");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].data, Block({"", "", "", "", "d"}));
}

// The numbers are the complete list of diagnostics in the order they are reported, not just the
// first one.
struct ErrorCase {
    const char *name;
    const char *script;
    std::vector<std::int32_t> numbers;
};

TEST(WinRCScript, ErrorsAreReportedAndParsingGoesOn)
{
    // 4294967296 is one more than the largest number accepted, and 08 fails because a leading zero
    // means octal. A list with more than one number shows that parsing went on after the first
    // error. The missing bitmap gives a single 151, so the RCDATA after it is still read without
    // complaint.
    const ErrorCase cases[] = {
        {"language without comma", "LANGUAGE 7\n1 RCDATA { 1 }", {116}},
        {"unknown type token", "1 ( { 1 }\n2 RCDATA { 1 }", {120, 120, 151}},
        {"accelerator key too long", "1 ACCELERATORS { \"abc\", 1 }", {120}},
        {"accelerators without entries", "1 ACCELERATORS { }", {120}},
        {"dlginclude without string", "1 DLGINCLUDE 5", {120, 120}},
        {"number out of range", "1 RCDATA { 4294967296 }", {154}},
        {"octal digit 8", "1 RCDATA { 08 }", {154}},
        {"unterminated string", "1 RCDATA { \"abc\n }", {101}},
        {"unterminated block", "1 RCDATA { 1, 2", {120}},
        {"string table without end", "STRINGTABLE { 1 \"a\"", {102}},
        {"illegal character", "1 RCDATA { 1 } \x01", {105}},
        {"empty character constant", "1 RCDATA { '' }", {100}},
        {"undefined identifier in a value", "1 RCDATA { 1 }\nSTRINGTABLE { IDS_X \"a\" }", {140}},
        {"user resource file not found", "1 RCDATA \"nofile.bin\"", {151}},
        {"file resource not found", "1 BITMAP res\\pic.bmp\n2 RCDATA { 1 }", {151}},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRCHost host;
        host.mainText = c.script;
        RCTestResult r = CompileScript(host);
        EXPECT_FALSE(r.ok);
        // One error is enough to suppress the output, even when other resources in the script are
        // valid.
        EXPECT_FALSE(r.hadOutput);
        EXPECT_EQ(host.Numbers(), c.numbers);
    }
}

TEST(WinRCScript, MessagesNameTheToken)
{
    MemoryRCHost host;
    // The undefined name stands on the second line, so the reported line has to be that of the
    // token, not of the start of the script.
    host.mainText = "1 RCDATA { 1 }\nSTRINGTABLE { IDS_MISSING \"a\" }";
    CompileScript(host);
    ASSERT_EQ(host.diagnostics.size(), 1u);
    EXPECT_EQ(host.diagnostics[0].message, "undefined identifier 'IDS_MISSING'");
    EXPECT_EQ(host.diagnostics[0].line, 2u);
    EXPECT_EQ(host.diagnostics[0].file, "main.rc");
}

}  // namespace

namespace {

TEST(WinRCScript, LongTextsAreKeptWholeOrCutWithADiagnostic)
{
    std::string long40k(40000, 'q');
    auto e = Entries("1 RCDATA { \"" + long40k + "\" }\nSTRINGTABLE { 1 \"" + long40k + "\" }");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].data.size(), 40000u);
    // Sixteen 16-bit counts and two bytes for each of the 40000 characters. The raw data above
    // keeps one byte per character.
    EXPECT_EQ(e[1].data.size(), 2u * 16 + 80000u);

    MemoryRCHost host;
    // The count in a slot is 16 bits wide and can hold at most 65535, so 70000 characters cannot
    // be represented.
    host.mainText = "STRINGTABLE { 1 \"" + std::string(70000, 'q') + "\" }";
    RCTestResult r = CompileScript(host);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(host.Numbers(), std::vector<std::int32_t>{106});
}

TEST(WinRCScript, MessagesAreCutAt255Characters)
{
    // With the 22 characters before the name and the closing quote, the full message would have 22
    // + 301 + 1 = 324 characters, well over the limit.
    std::string name = "X" + std::string(300, 'y');
    MemoryRCHost host;
    host.mainText = "STRINGTABLE { " + name + " \"a\" }";
    CompileScript(host);
    ASSERT_EQ(host.Numbers(), std::vector<std::int32_t>{140});
    EXPECT_EQ(host.diagnostics[0].message.size(), 255u);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and shows that the end was cut.
    EXPECT_EQ(host.diagnostics[0].message.rfind("undefined identifier 'Xyyy", 0), 0u);
}

}  // namespace

namespace {

TEST(WinRCScript, UnquotedFileNameIsJoinedFromItsTokens)
{
    MemoryRCHost host;
    // An unquoted name takes in the tokens after it without the spaces between them. DISCARDABLE
    // after the name therefore becomes part of it, so memory flags have to stand before an
    // unquoted name.
    host.mainText = "1 BITMAP res\\icon.ico\n2 ICON 12.ico DISCARDABLE\n";
    CompileScript(host);
    // Both files are missing from the host, and the first failure does not keep the second
    // statement from being read.
    ASSERT_EQ(host.Numbers(), (std::vector<std::int32_t>{151, 151}));
    EXPECT_EQ(host.diagnostics[0].message, "the file 'res\\icon.ico' cannot be opened");
    EXPECT_EQ(host.diagnostics[1].message, "the file '12.icoDISCARDABLE' cannot be opened");
}

}  // namespace
