// Directives of the resource-script preprocessor: conditions, includes,
// pragmas, line numbers and the #if arithmetic.
#include <gtest/gtest.h>

#include "../../WinRCTestData.h"

namespace {

// The values of the RCDATA resources the script leaves compiled, in order.
std::vector<std::uint16_t> Kept(MemoryRCHost &host, const std::string &script)
{
    // Diagnostics stay in the host for the caller to check; a failed compile isn't reported here.
    host.mainText = script;
    RCTestResult r = CompileScript(host);
    std::vector<std::uint16_t> out;
    auto all = ParseRes(r.bytes);
    // Entry 0 is the leading entry of the output, so the script's own resources start at 1. Only
    // the first 16-bit value of each is kept.
    for (std::size_t i = 1; i < all.size(); ++i)
        out.push_back(DataU16(all[i].data, 0));
    return out;
}

// Both branches define a resource, so a false condition gives 2 and can't be mistaken for a script
// that compiled to nothing.
std::string Guarded(const std::string &condition)
{
    return "#if " + condition + "\n1 RCDATA { 1 }\n#else\n2 RCDATA { 2 }\n#endif\n";
}

TEST(RCPrepDirectives, IfArithmetic)
{
    // The arithmetic is 32 bits wide. 0xFFFFFFFF counts as unsigned and is above 0, while in "1u >
    // -1" the -1 turns into 0xFFFFFFFF and the test fails. A shift count wraps at 32, so 1 << 33
    // shifts by 1, and a right shift keeps the sign.
    const std::pair<const char *, bool> cases[] = {
        {"10 - 2 * 3 + 1 == 5", true},
        {"1 + 2 * 3 == 7", true},
        {"1 ? 2 : 3", true},
        {"-1 > 0", false},
        {"0xFFFFFFFF > 0", true},
        {"1u > -1", false},
        {"NOT 0", true},
        {"undefinedName", false},
        {"defined(WIN32) && defined RC_INVOKED", true},
        {"!defined(NOPE)", true},
        {"(1 << 33) == 2", true},
        {"-8 >> 1 == -4", true},
    };
    for (const auto &[condition, value] : cases) {
        SCOPED_TRACE(condition);
        MemoryRCHost host;
        EXPECT_EQ(Kept(host, Guarded(condition)), std::vector<std::uint16_t>{std::uint16_t(value ? 1 : 2)});
        EXPECT_TRUE(host.diagnostics.empty());
    }
}

TEST(RCPrepDirectives, Errors)
{
    // A group left open gives 119 when its condition holds, but 102 when skipping runs into the
    // end of the text. Directive names are case-sensitive, hence 104 for #IFDEF.
    struct Case {
        const char *script;
        std::int32_t number;
    } cases[] = {
        {"#if 1 / 0\n#endif\n", 139},
        {"#if Bitmap\n#endif\n", 105},
        {"#if (1\n#endif\n", 115},
        {"#if 1 ? 2\n#endif\n", 170},
        {"#if\n#endif\n", 112},
        {"#IFDEF X\n", 104},
        {"#if!X\n", 104},
        {"#if 1\n#else\n#else\n#endif\n", 118},
        {"#if 1\n#else\n#elif 1\n#endif\n", 118},
        {"#endif\n", 118},
        {"#if 1\n#endif word\n", 113},
        {"#error text\n", 117},
        {"#pragma once on word\n", 113},
        {"#if 1\n", 119},
        {"#if 0\n", 102},
        {"#ifdef\n#endif\n", 112},
        {"#ifdef 1\n#endif\n", 107},
        {"#include\n", 112},
        {"#include nothing\n", 117},
        {"#include \"missing.h\"\n", 151},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        MemoryRCHost host;
        host.mainText = c.script;
        RCTestResult r = CompileScript(host);
        EXPECT_FALSE(r.ok);
        ASSERT_FALSE(host.diagnostics.empty());
        // Only the first report is compared, since one error may lead to others.
        EXPECT_EQ(host.diagnostics[0].number, c.number);
    }
}

TEST(RCPrepDirectives, DivisionByZeroSkipsTheGroup)
{
    MemoryRCHost again;
    again.mainText = "#if 1/0\n1 RCDATA { 1 }\n#endif\n";
    CompileScript(again);
    ASSERT_FALSE(again.diagnostics.empty());
    // The Errors table checks the number for this condition; this checks the wording.
    EXPECT_EQ(again.diagnostics[0].message, "division by 0");
}

TEST(RCPrepDirectives, NestingAndSkippedGroups)
{
    std::string deep;
    for (int i = 0; i < 64; ++i)
        deep += "#if 1\n";
    // 64 open groups are the most allowed; the script below opens one more and gets 215.
    std::string script = deep + "1 RCDATA { 1 }\n";
    for (int i = 0; i < 64; ++i)
        script += "#endif\n";
    MemoryRCHost host;
    EXPECT_EQ(Kept(host, script), std::vector<std::uint16_t>{1});
    EXPECT_TRUE(host.diagnostics.empty());

    MemoryRCHost over;
    // The outer 64 groups are never closed here, so only the first report is of interest.
    over.mainText = deep + "#if 1\n#endif\n";
    CompileScript(over);
    ASSERT_FALSE(over.diagnostics.empty());
    EXPECT_EQ(over.diagnostics[0].number, 215);

    MemoryRCHost skipped;
    // The inner #if must be counted while skipping, or its #else and #endif would be taken for the
    // outer group's. The line starting with a quote is no directive. The first #elif then gives 3,
    // the second is passed over because a branch was already taken, and WIN32 is predefined, which
    // gives 6.
    EXPECT_EQ(Kept(skipped, "#if 0\n#if 1\n1 RCDATA { 1 }\n#else\n2 RCDATA { 2 }\n#endif\n\"#endif\n#elif 1\n"
                            "3 RCDATA { 3 }\n#elif 1\n4 RCDATA { 4 }\n#endif\n#ifndef WIN32\n5 RCDATA { 5 }\n"
                            "#else\n6 RCDATA { 6 }\n#endif\n"),
              (std::vector<std::uint16_t>{3, 6}));
    EXPECT_TRUE(skipped.diagnostics.empty());
}

TEST(RCPrepDirectives, IncludesOnceMarkersAndGroupsAcrossFiles)
{
    MemoryRCHost host;
    host.files["res.h"] = "#pragma once\n#define V 7\n";
    host.files["sub/res.h"] = "#define W 8\n";
    host.files["open.rc"] = "#if 1\n";
    host.files["a.rc"] = "1 RCDATA { 1 }\n";
    // The #if opened in open.rc is closed by the #endif of the main text, so groups may span
    // files. W isn't among the values compared; only the empty diagnostics show that it was
    // defined.
    EXPECT_EQ(Kept(host, "#include \"res.h\"\n#include \"res.h\"\n#include \"sub/res.h\"\n#define NAME \"a.rc\"\n"
                         "#include NAME\n#include \"open.rc\"\n2 RCDATA { V, W }\n#endif\n"),
              (std::vector<std::uint16_t>{1, 7}));
    EXPECT_TRUE(host.diagnostics.empty());
}

TEST(RCPrepDirectives, LineDirectiveAndIgnoredPragmas)
{
    MemoryRCHost host;
    host.mainText = "#line 100\n#pragma unknown words\n#pragma push\n#pragma code_page(1252)\n"
                    "#pragma options align=mac68k\n#undef NOT_A_MACRO\n#error\n";
    CompileScript(host);
    ASSERT_EQ(host.diagnostics.size(), 1u);
    EXPECT_EQ(host.diagnostics[0].number, 117);
    EXPECT_EQ(host.diagnostics[0].line, 105u);

    MemoryRCHost named;
    named.mainText = "#line 7 \"other.rc\"\n#error\n";
    CompileScript(named);
    ASSERT_EQ(named.diagnostics.size(), 1u);
    EXPECT_EQ(named.diagnostics[0].line, 7u);
    EXPECT_EQ(named.diagnostics[0].file, "other.rc");
}

TEST(RCPrepDirectives, OptionAtTheEndOfALineReportsUnexpectedEnd)
{
    MemoryRCHost host;
    // Ending the line where the parenthesis should follow gives 112; any other token there, as in
    // the second script, gives 114.
    host.mainText = "1 RCDATA { __option\n }\n";
    CompileScript(host);
    ASSERT_FALSE(host.diagnostics.empty());
    EXPECT_EQ(host.diagnostics[0].number, 112);
    MemoryRCHost other;
    other.mainText = "1 RCDATA { __option 1 }\n";
    CompileScript(other);
    ASSERT_FALSE(other.diagnostics.empty());
    EXPECT_EQ(other.diagnostics[0].number, 114);
}

}  // namespace
