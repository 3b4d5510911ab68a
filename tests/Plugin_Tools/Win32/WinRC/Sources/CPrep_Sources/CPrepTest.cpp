/*
 * These tests compile small scripts held in memory and check macros, includes and diagnostics
 * through the resource bytes that come out. A MemoryRCHost supplies the main text and the included
 * files by name and collects the diagnostics. CompileScript runs it and returns a success flag
 * with the output, which ParseRes splits into entries. The first entry is the leading one, so a
 * script's own resources start at index 1 and one resource makes two entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Plugin_Tools/Win32/WinRC/WinRCTestHost.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The data of the one resource a script defines.
Bytes DataOf(MemoryRCHost &host)
{
    RCTestResult r = CompileScript(host);
    EXPECT_TRUE(r.ok) << host.mainText;
    auto entries = ParseRes(r.bytes);
    if (entries.size() != 2) {
        // The fatal gtest assertions return without a value and can't be used in a function that
        // returns one, so the failure is added by hand.
        ADD_FAILURE() << "entries: " << entries.size();
        return {};
    }
    return entries[1].data;
}

Bytes DataOf(const std::string &script)
{
    MemoryRCHost host;
    host.mainText = script;
    return DataOf(host);
}

// Lays out each number as 16 bits, low byte first: 0x2405 becomes 05 24.
Bytes Shorts(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    }
    return b;
}

struct MacroCase {
    const char *name;
    const char *script;
    Bytes data;
};

TEST(RCPrep, Macros)
{
    // A macro may appear inside its own argument, so F(F(7)) expands twice. Pasting makes a new
    // token, so 1 ## 2 is the one number 12, yet without parameters a##b is itself a name. Strings
    // go into the data without a closing zero, as __FILE__ shows, and a semicolon starts a
    // comment.
    const MacroCase cases[] = {
        {"object-like", "#define X 5\n1 RCDATA { X }", Shorts({5})},
        {"function-like", "#define F(a, b) b, a\n1 RCDATA { F(1, 2) }", Shorts({2, 1})},
        {"nested invocation", "#define F(a) a\n1 RCDATA { F(F(7)) }", Shorts({7})},
        {"stringizing", "#define S(a) #a\n1 RCDATA { S(x y) }", Bytes{'x', ' ', 'y'}},
        {"pasting", "#define P(a, b) a ## b\n1 RCDATA { P(1, 2) }", Shorts({12})},
        {"# within a name", "#define a##b 3\n1 RCDATA { a##b }", Shorts({3})},
        {"function-like name alone", "#define F(a) a\n#define F2 3\n1 RCDATA { F2 }", Shorts({3})},
        {"keyword hidden by a macro", "#define BEGIN {\n#define END }\n1 RCDATA BEGIN 1 END", Shorts({1})},
        {"macro as resource type", "#define T RCDATA\n1 T { 4 }", Shorts({4})},
        {"undef", "#define X 5\n#undef X\n#define X 6\n1 RCDATA { X }", Shorts({6})},
        {"first definition stays", "#define X 5\n#define X 6\n1 RCDATA { X }", Shorts({5})},
        {"__LINE__", "\n\n1 RCDATA { __LINE__ }", Shorts({3})},
        {"predefined", "1 RCDATA { RC_INVOKED, WIN32, _WIN32, __INTEL__, __QUORZL__ }", Shorts({1, 1, 1, 1, 0x2405})},
        {"__FILE__", "1 RCDATA { __FILE__ }", Bytes{'m', 'a', 'i', 'n', '.', 'r', 'c'}},
        {"__option", "1 RCDATA { __option(preprocess), __option(other) }", Shorts({0, 0})},
        {"continued line", "#define X 1, \\\n 2\n1 RCDATA { X }", Shorts({1, 2})},
        {"arguments over lines", "#define F(a, b) a, b\n1 RCDATA\n{\nF(1,\n 2)\n}", Shorts({1, 2})},
        {"comment in a definition", "#define X 5 ; five\n1 RCDATA { X }", Shorts({5})},
    };
    for (const MacroCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataOf(c.script), c.data);
    }
}

TEST(RCPrep, CodePagePragmaChangesNothing)
{
    std::string text = "1 RCDATA { \"\xE9\" }\nSTRINGTABLE { 1 \"\x82\xA0\" }\n";
    MemoryRCHost plain;
    plain.mainText = text;
    RCTestResult without = CompileScript(plain);
    MemoryRCHost pragma;
    pragma.mainText = "#pragma code_page(932)\n" + text;
    RCTestResult with = CompileScript(pragma);
    ASSERT_TRUE(without.ok);
    ASSERT_TRUE(with.ok);
    EXPECT_TRUE(pragma.diagnostics.empty());
    EXPECT_EQ(with.bytes, without.bytes);
    auto e = ParseRes(with.bytes);
    // The leading entry, the RCDATA and one block of strings. In the block, slot 0 is empty and
    // takes two bytes, so the length of string 1 is at offset 2 and its units are at 4 and 6.
    ASSERT_EQ(e.size(), 3u);
    // Slot 1: two units, each a byte of the script.
    EXPECT_EQ(e[2].data[2], 2);
    EXPECT_EQ(e[2].data[4], 0x82);
    EXPECT_EQ(e[2].data[5], 0);
    EXPECT_EQ(e[2].data[6], 0xA0);
}

TEST(RCPrep, MutuallyRecursiveMacrosStop)
{
    MemoryRCHost host;
    // A expands to B and B back to A. Expansion has to stop there and leave the name A, not loop.
    host.mainText = "#define A B\n#define B A\nA RCDATA { 1 }";
    RCTestResult r = CompileScript(host);
    ASSERT_TRUE(r.ok);
    auto e = ParseRes(r.bytes);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].name, "A");
}

TEST(RCPrep, RedefinitionIsOnlyAWarning)
{
    MemoryRCHost host;
    host.mainText = "#define X 1\n#define X 2\n1 RCDATA { X }";
    RCTestResult r = CompileScript(host);
    EXPECT_TRUE(r.ok);
    // The warning leaves the compile successful; the Macros table shows that the first definition
    // is the one that stays in force.
    ASSERT_EQ(host.Numbers(), std::vector<std::int32_t>{108});
    EXPECT_EQ(host.diagnostics[0].kind, 1);
    EXPECT_EQ(host.diagnostics[0].message, "macro 'X' redefined");
}

TEST(RCPrep, DirectiveErrors)
{
    struct Case {
        const char *script;
        std::vector<std::int32_t> numbers;
    };
    // The whole list of numbers is compared, so each script must give exactly one report and no
    // follow-up errors. Too many arguments give 115, too few 116.
    const Case cases[] = {
        {"#define 1", {107}},
        {"#define F(a,", {112}},
        {"#define F(1)", {109}},
        {"#undef X Y", {113}},
        {"#IFDEF X", {104}},
        {"#define F(a) a\n1 RCDATA { F(1, 2) }", {115}},
        {"#define F(a, b) a\n1 RCDATA { F(1) }", {116}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        MemoryRCHost host;
        host.mainText = c.script;
        RCTestResult r = CompileScript(host);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(host.Numbers(), c.numbers);
    }
}

TEST(RCPrep, RcincludeReadsTheFileInPlace)
{
    MemoryRCHost host;
    host.files["inc.rc"] = "2 RCDATA { 2 }\n";
    host.mainText = "1 RCDATA { 1 }\nRCINCLUDE inc.rc\n3 RCDATA { 3 }";
    RCTestResult r = CompileScript(host);
    ASSERT_TRUE(r.ok);
    auto e = ParseRes(r.bytes);
    ASSERT_EQ(e.size(), 4u);
    // The order of the entries shows that the included text is read at the point of the statement
    // and that the main text resumes after it.
    EXPECT_EQ(e[1].name, "#1");
    EXPECT_EQ(e[2].name, "#2");
    EXPECT_EQ(e[3].name, "#3");
}

TEST(RCPrep, HeaderFilesGiveOnlyTheirDirectives)
{
    MemoryRCHost host;
    // The string at the very end is read ahead together with the next file's token.
    host.files["resource.h"] = "#define IDR_ONE 7\nint x;\n\"tail\"";
    host.mainText = "RCINCLUDE \"resource.h\"\nIDR_ONE RCDATA { 1 }";
    RCTestResult r = CompileScript(host);
    ASSERT_TRUE(r.ok);
    auto e = ParseRes(r.bytes);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].name, "#7");
}

TEST(RCPrep, IncludeLoopEndsAtDepth31)
{
    MemoryRCHost host;
    // The file holds nothing but its own include, so only the depth limit can end the chain. One
    // report in total means that the outer levels don't repeat the error as they unwind.
    host.files["self.rc"] = "RCINCLUDE self.rc\n";
    host.mainText = "RCINCLUDE self.rc\n";
    RCTestResult r = CompileScript(host);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(host.Numbers(), std::vector<std::int32_t>{243});
}

TEST(RCPrep, MissingIncludeIsReportedWithItsName)
{
    MemoryRCHost host;
    // The resource after the missing file is valid, yet the compile as a whole still has to fail.
    host.mainText = "RCINCLUDE nothere.rc\n1 RCDATA { 1 }";
    RCTestResult r = CompileScript(host);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(host.Numbers(), std::vector<std::int32_t>{151});
    EXPECT_EQ(host.diagnostics[0].message, "the file 'nothere.rc' cannot be opened");
}

TEST(RCPrep, PrefixFileIsReadBeforeTheMainFile)
{
    MemoryRCHost host;
    // The prefix is looked up among the host's files like any other name, so its text needs no
    // real path.
    host.prefix = "(command-line defines)";
    host.files["(command-line defines)"] = "#define VALUE 9\n";
    host.mainText = "1 RCDATA { VALUE }";
    EXPECT_EQ(DataOf(host), Shorts({9}));
}

TEST(RCPrep, HostileTextsEndWithADiagnostic)
{
    // A string of 10 MiB that is never closed.
    std::string hugeLine = "1 RCDATA { \"" + std::string(10 << 20, 'a');
    std::string garbage;
    // 131 is odd, so the low byte runs through all 256 values, zero included, before it repeats.
    for (int i = 0; i < 100000; ++i)
        garbage += char((i * 131 + 7) & 0xFF);
    std::string deep;
    // Each macro is the previous one twice: M1 is M0 M0, M2 has four, and M100 would expand to 2
    // to the power 100 tokens. It can only end through a limit.
    for (int i = 0; i < 100; ++i)
        deep += "#define M" + std::to_string(i + 1) + " M" + std::to_string(i) + " M" + std::to_string(i) + "\n";
    // The text with zero bytes is given its length, 25, because a plain C string would end at the
    // first zero and leave a valid script. The long runs of parentheses and minus signs would
    // exhaust the stack if each one cost a level of unbounded recursion.
    const std::string scripts[] = {
        hugeLine,
        garbage,
        "1 RCDATA { \"abc",
        "/* never closed",
        "1 RCDATA {",
        "STRINGTABLE {",
        "1 ACCELERATORS {",
        "1 RCDATA { 99999999999999999999999 }",
        deep + "1 RCDATA { M100 }",
        "#define F(a) F(a) F(a)\n1 RCDATA { F(1) }",
        std::string("1 RCDATA { 1 }\0\0\0garbage", 25),
        "1 RCDATA { " + std::string(200000, '(') + "1 }",
        "1 RCDATA { " + std::string(200000, '-') + "1 }",
    };
    for (const std::string &s : scripts) {
        SCOPED_TRACE(s.substr(0, 40));
        MemoryRCHost host;
        host.stopAfterReports = 200;
        host.mainText = s;
        RCTestResult r = CompileScript(host);
        EXPECT_FALSE(r.ok);
        // A failed compile must not leave partial output behind.
        EXPECT_FALSE(r.hadOutput);
        EXPECT_FALSE(host.diagnostics.empty());
    }
}

TEST(RCPrep, SecondCompileStartsClean)
{
    MemoryRCHost first;
    // Leaves a macro, a language and a string table behind, any of which could leak into a later
    // compile if state were kept.
    first.mainText = "#define X 5\nLANGUAGE 7, 1\nSTRINGTABLE { 1 \"a\" }";
    ASSERT_TRUE(CompileScript(first).ok);
    MemoryRCHost second;
    second.mainText = "1 RCDATA { X }";
    // X is unknown again, so this script fails, and the third one therefore also follows a failed
    // compile.
    EXPECT_FALSE(CompileScript(second).ok);
    MemoryRCHost third;
    third.mainText = "1 RCDATA { 1 }";
    RCTestResult r = CompileScript(third);
    ASSERT_TRUE(r.ok);
    auto e = ParseRes(r.bytes);
    // One resource only, so no strings are left from the first script, and the language is back at
    // the default 0x0409, not the 0x0407 that LANGUAGE 7, 1 selects.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].language, 0x0409);
}

}  // namespace
