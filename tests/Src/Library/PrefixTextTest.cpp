#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Src/Library/ParserHelpers-cc.h"
#include "Src/MacEmul/Memory.h"
#include "Src/Plugin/Parameter.h"
#include "tests/Src/Plugin/ParserTestSupport.h"

using namespace parsertest;

namespace {

constexpr OSType kLangC = 0x632B2B20;       // 'c++ '
constexpr OSType kLangAsm = 0x41736D20;     // 'Asm '
constexpr OSType kLangRez = 0x72657A20;     // 'rez '
constexpr OSType kLangPascal = 0x70617363;  // 'pasc'
constexpr OSType kLangMacAsm = 0x4D41736D;  // 'MAsm'
constexpr OSType kLangAny = 0x2A2A2A2A;     // '****', the linker's

// Option records shaped like the compiler's.
VARIABLE_T defineParam = {{PT_VARIABLE, PF_OPTARG | PF_VALUE, "name", nullptr}, DefineHandler, "value"};
Option defineOption = {"D|d|define", OF_CASED | OF_PREFIX, &defineParam, nullptr, nullptr, "define"};
GENERIC_T undefineParam = {{PT_CALLBACK, 0, "name", nullptr}, UndefineHandler, nullptr, nullptr};
Option undefineOption = {"U|u|undefine", OF_CASED | OF_PREFIX, &undefineParam, nullptr, nullptr, "undefine"};
GENERIC_T includeParam = {{PT_CALLBACK, 0, "file", nullptr}, IncludeHandler, nullptr, nullptr};
Option includeOption = {"include", 0, &includeParam, nullptr, nullptr, "prefix file"};
Option prefixOption = {"prefix", 0, &includeParam, nullptr, nullptr, "prefix file"};
GENERIC_T pragmaEnd = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, PrefixTextHandler, (void *)"\n", nullptr};
GENERIC_T pragmaParam = {{PT_CALLBACK, 0, "...", &pragmaEnd}, PrefixTextHandler, (void *)"#pragma ", nullptr};
Option pragmaOption = {"pragma", 0, &pragmaParam, nullptr, nullptr, "a pragma"};
GENERIC_T onceParam = {
    {PT_CALLBACK, PF_NOARG, nullptr, nullptr}, PrefixTextHandler, (void *)"#pragma once on\n", nullptr};
Option onceOption = {"once", 0, &onceParam, nullptr, nullptr, "once"};
GENERIC_T flagParam = {{PT_CALLBACK, 0, "pragma", nullptr}, PragmaFlagHandler, nullptr, nullptr};
Option flagOption = {"fl|flag", 0, &flagParam, nullptr, nullptr, "pragma flag"};
GENERIC_T mapcrParam = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, PragmaFlagHandler, (void *)"mpwc_newline", nullptr};
Option mapcrOption = {"mapcr", OF_NEG_NO, &mapcrParam, nullptr, nullptr, "map cr"};
Option *prefixOptions[] = {&defineOption, &undefineOption, &includeOption, &prefixOption, &pragmaOption,
                           &onceOption,   &flagOption,     &mapcrOption,   nullptr};
OptionList prefixList = {"Prefix", OL_COMPILER, prefixOptions};

class PrefixTextTest : public ParserTest {
protected:
    void SetUp() override
    {
        ParserTest::SetUp();
        beCompiler();
        tool.language = kLangC;
        drop();
    }

    void TearDown() override
    {
        drop();
        ParserTest::TearDown();
    }

    void drop()
    {
        if (gPrefixText)
            DisposeHandle(gPrefixText);
        gPrefixText = nullptr;
    }

    // The text so far, without its terminator; "<none>" before any line.
    std::string prefix() const
    {
        if (!gPrefixText)
            return "<none>";
        std::string s(*gPrefixText, GetHandleSize(gPrefixText));
        EXPECT_FALSE(s.empty());
        EXPECT_EQ(s.back(), '\0');
        s.pop_back();
        return s;
    }
};

TEST_F(PrefixTextTest, OptionsBecomeLinesInCommandLineOrder)
{
    struct Case {
        std::vector<std::string> words;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"-d", "X"}, "#define X 1\n"},
        {{"-DX"}, "#define X 1\n"},
        {{"-d", "X="}, "#define X \n"},
        {{"-DX="}, "#define X \n"},
        {{"-DX=2"}, "#define X 2\n"},
        {{"-define", "Y=a b"}, "#define Y a b\n"},
        {{"-DX=2", "-UX"}, "#define X 2\n#undef X\n"},
        {{"-UX", "-DX"}, "#undef X\n#define X 1\n"},
        {{"-include", "<stdio.h>"}, "#include <stdio.h>\n"},
        {{"-include", "<odd"}, "#include \"<odd\"\n"},
        {{"-include", "a.h"}, "#include \"a.h\"\n"},
        {{"-prefix", "p.h", "-DZ"}, "#include \"p.h\"\n#define Z 1\n"},
        {{"-pragma", "once on"}, "#pragma once on\n"},
        {{"-once"}, "#pragma once on\n"},
        {{"-flag", "foo"}, "#pragma foo on\n"},
        {{"-flag", "no-foo"}, "#pragma foo off\n"},
        {{"-mapcr"}, "#pragma mpwc_newline on\n"},
        {{"-nomapcr"}, "#pragma mpwc_newline off\n"},
        {{"-DA", "-pragma", "x y", "-UB", "-include", "c.h"}, "#define A 1\n#pragma x y\n#undef B\n#include \"c.h\"\n"},
    };
    for (const Case &c : cases) {
        drop();
        EXPECT_EQ(parse({&prefixList}, c.words), "1,1") << c.words[0];
        EXPECT_EQ(prefix(), c.text) << c.words[0];
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(PrefixTextTest, LineFormsFollowTheSourceLanguage)
{
    struct Case {
        OSType language;
        std::string define, defineNoValue, undefine, include, includeBracketed;
    };
    const std::vector<Case> cases = {
        {kLangC, "#define N v\n", "#define N 1\n", "#undef N\n", "#include \"f.h\"\n", "#include <f.h>\n"},
        {kLangAsm, "#define N v\n", "#define N 1\n", "#undef N\n", "#include \"f.h\"\n", "#include <f.h>\n"},
        {kLangRez, "#define N v\n", "#define N 1\n", "#undef N\n", "#include \"f.h\"\n", "#include <f.h>\n"},
        {kLangPascal, "{$definec N v}\n", "{$definec N 1}\n", "{$undefc N}\n", "{$I+}\n{$I f.h}\n{$I-}\n",
         "{$I+}\n{$I <f.h>}\n{$I-}\n"},
        {kLangMacAsm, "\tdefine N \"v\"\n", "\tdefine N \"1\"\n", "\tundef N\n", "\tinclude \"f.h\"\n",
         "\tinclude \"<f.h>\"\n"},
    };
    for (const Case &c : cases) {
        tool.language = c.language;
        auto line = [&](auto fn) {
            drop();
            EXPECT_EQ(fn(), 1);
            return prefix();
        };
        EXPECT_EQ(line([] { return DefineHandler("N", "v"); }), c.define);
        EXPECT_EQ(line([] { return DefineHandler("N", nullptr); }), c.defineNoValue);
        EXPECT_EQ(line([] { return UndefineHandler("U", nullptr, "N", 0); }), c.undefine);
        EXPECT_EQ(line([] { return IncludeHandler("include", nullptr, "f.h", 0); }), c.include);
        EXPECT_EQ(line([] { return IncludeHandler("include", nullptr, "<f.h>", 0); }), c.includeBracketed);
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(PrefixTextTest, OtherLanguagesRejectTheOptions)
{
    tool.language = kLangAny;
    EXPECT_EQ(DefineHandler("N", "v"), 0);
    EXPECT_EQ(UndefineHandler("undefine", nullptr, "N", 0), 0);
    EXPECT_EQ(IncludeHandler("prefix", nullptr, "f.h", 0), 0);
    // An empty file name is accepted without a line, whatever the language.
    EXPECT_EQ(IncludeHandler("prefix", nullptr, "", 0), 1);
    EXPECT_EQ(prefix(), "<none>");
    EXPECT_EQ(texts(CLP_ERROR), (std::vector<std::string>{"Option '-D|d' is not supported with this plugin",
                                                          "Option -undefine is not supported with this plugin",
                                                          "Option -prefix is not supported with this plugin"}));

    // Through the option parser the request fails.
    messages().clear();
    EXPECT_EQ(parse({&prefixList}, {"-DX"}), "1,0");
}

TEST_F(PrefixTextTest, LongTexts)
{
    // Definitions are formed whole.
    std::string name(3000, 'N'), value(1000, 'v');
    EXPECT_EQ(DefineHandler(name.c_str(), value.c_str()), 1);
    EXPECT_EQ(prefix(), "#define " + name + " " + value + "\n");

    // An inclusion line is cut at 299 characters but still ends its line.
    drop();
    std::string file(400, 'f');
    EXPECT_EQ(IncludeHandler("include", nullptr, file.c_str(), 0), 1);
    EXPECT_EQ(IncludeHandler("include", nullptr, "next.h", 0), 1);
    std::string first = "#include \"" + file;
    first.resize(298);
    EXPECT_EQ(prefix(), first + "\n#include \"next.h\"\n");
}

TEST_F(PrefixTextTest, PragmaHandlers)
{
    struct Case {
        void *data;
        const char *value;
        int flags;
        int result;
        std::string text;
    };
    const std::vector<Case> cases = {
        {nullptr, "foo", 0, 1, "#pragma foo on\n"},
        {nullptr, "no-foo", 0, 1, "#pragma foo off\n"},
        {nullptr, "foo", PARAMPARSEFLAGS_NEGATED, 1, "#pragma foo off\n"},
        {nullptr, "no-foo", PARAMPARSEFLAGS_NEGATED, 1, "#pragma foo on\n"},
        {(void *)"data", nullptr, 0, 1, "#pragma data on\n"},
        {(void *)"data", "arg", 0, 1, "#pragma arg on\n"},
        {nullptr, nullptr, 0, 0, "<none>"},
    };
    for (const Case &c : cases) {
        drop();
        EXPECT_EQ(PragmaFlagHandler("flag", c.data, c.value, c.flags), c.result) << c.text;
        EXPECT_EQ(prefix(), c.text);
    }

    drop();
    EXPECT_EQ(InstanceFileHandler("file", nullptr, nullptr, 0), 0);
    EXPECT_EQ(prefix(), "<none>");
    EXPECT_EQ(InstanceFileHandler("file", nullptr, "/tmp/inst db", 0), 1);
    EXPECT_EQ(prefix(), "#pragma instmgr_file \"/tmp/inst db\"\n");

    drop();
    EXPECT_EQ(PrefixTextHandler("pragma", (void *)"#pragma ", "a b", 0), 1);
    EXPECT_EQ(PrefixTextHandler("pragma", (void *)"\n", nullptr, 0), 1);
    EXPECT_EQ(PrefixTextHandler("EP", (void *)"#pragma simple_prepdump on\n", nullptr, 0), 1);
    EXPECT_EQ(prefix(), "#pragma a b\n#pragma simple_prepdump on\n");
}

TEST_F(PrefixTextTest, PragmaTables)
{
    uint8_t settings[6] = {PR_UNSET, PR_ON, PR_OFF, PR_AUTO, PR_RESET, PR_ON};
    uint8_t off = PR_OFF;
    const Pragma table[] = {
        {&settings[0], "unset", 0}, {&settings[1], "one", 0},  {&settings[2], "two", 0},
        {&settings[3], "three", 0}, {&settings[4], "four", 1}, {&settings[5], "inverted_on", 1},
        {&off, "inverted_off", 1},  {nullptr, nullptr, 0},
    };
    EXPECT_EQ(SetupPragmas(table), 1);
    EXPECT_EQ(prefix(), "#pragma one on\n#pragma two off\n#pragma three auto\n#pragma four reset\n"
                        "#pragma inverted_on off\n#pragma inverted_off on\n");

    drop();
    uint8_t unset[2] = {};
    const Pragma quiet[] = {{&unset[0], "a", 0}, {&unset[1], "b", 1}, {nullptr, nullptr, 0}};
    EXPECT_EQ(SetupPragmas(quiet), 1);
    EXPECT_EQ(prefix(), "<none>");
}

TEST(PrefixTextDeathTest, PragmaTableMistakes)
{
    uint8_t on = PR_ON, bad = 9;
    const Pragma polarity[] = {{&on, "p", 2}, {nullptr, nullptr, 0}};
    const Pragma setting[] = {{&bad, "p", 0}, {nullptr, nullptr, 0}};
    EXPECT_DEATH(SetupPragmas(polarity), "Can't handle pragma");
    EXPECT_DEATH(SetupPragmas(setting), "PR_UNSET");
}

}  // namespace
