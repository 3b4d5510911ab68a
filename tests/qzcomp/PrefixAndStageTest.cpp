// Options whose effect is a prefix line or a build stage rather than a
// panel byte of their own, in both syntaxes.
#include <gtest/gtest.h>

#include "Src/Library/ParserHelpers-cc.h"
#include "Src/MacEmul/Memory.h"
#include "qzcomp/OptionTestSupport.h"

using namespace qzcomptest;

namespace {

// Runs options through the native or the VC parser and reads back the text they add to
// gPrefixText, or the stages and panel bytes they set. The prefix is a global handle that outlives
// a parse, so it is dropped before and after each test, and the tests that compare it drop it
// again before each row. The panels are reset only by SetUp, so within one test they carry over
// from parse to parse.
class PrefixTest : public OptionTableTest {
protected:
    void SetUp() override
    {
        OptionTableTest::SetUp();
        clearPrefix();
    }
    void TearDown() override
    {
        clearPrefix();
        OptionTableTest::TearDown();
    }
    // Setting the pointer to null after disposal lets this run again without disposing the same
    // handle twice, and makes prefix() return "".
    static void clearPrefix()
    {
        if (gPrefixText)
            DisposeHandle(gPrefixText);
        gPrefixText = nullptr;
    }
    // A handle points to a pointer to the text, hence the single dereference. The text is read up
    // to its terminating zero and copied, so the result stays valid after clearPrefix().
    static std::string prefix() { return gPrefixText ? std::string(*gPrefixText) : std::string(); }
};

// `text` is the whole prefix expected after the parse, not a part of it, so "" means that the
// option must write nothing.
struct PrefixRow {
    bool vc;
    std::vector<std::string> args;
    const char *text;
};

// The two syntaxes differ in places: -EP writes four lines and /EP only the first of them. Line
// order counts too, as in /Ze, where cpp_extensions comes before mpwc_relax.
const PrefixRow kPrefixRows[] = {
    {false, {"-dialect", "c"}, "#pragma cplusplus off\n"},
    {false, {"-dialect", "c++"}, ""},
    {false, {"-msext", "on"}, "#pragma cpp_extensions on\n"},
    {false, {"-msext", "off"}, "#pragma cpp_extensions off\n"},
    {false, {"-once"}, "#pragma once on\n"},
    {false, {"-pragma", "pack(1)"}, "#pragma pack(1)\n"},
    {false, {"-relax_pointers"}, "#pragma mpwc_relax on\n"},
    {false,
     {"-EP"},
     "#pragma simple_prepdump on\n#pragma line_prepdump off\n#pragma space_prepdump off\n#pragma pragma_prepdump "
     "off\n"},
    {false, {"-align", "array"}, "#pragma align_array_members on\n"},
    {false, {"-exceptions", "sync"}, "#pragma exceptions_synchronous on\n"},
    {false, {"-exceptions", "async"}, "#pragma exceptions_synchronous off\n"},
    {false, {"-sym", "codeview"}, "#pragma codevieworb9compatible on\n"},
    {false, {"-sym", "codeview_new"}, "#pragma codevieworb9compatible off\n"},
    {true, {"/EP"}, "#pragma simple_prepdump on\n"},
    {true, {"/Ge"}, "#pragma disable_stackalloc on\n"},
    {true, {"/Gs"}, "#pragma disable_stackalloc off\n"},
    {true, {"/Gs4096"}, "#pragma disable_stackalloc off\n"},
    {true, {"/OI"}, "#pragma once on\n"},
    {true, {"/TC"}, "#pragma cplusplus off\n"},
    {true, {"/Tcfile.c"}, ""},
    {true, {"/Tpefile.cpp"}, ""},
    {true, {"/Za"}, "#pragma cpp_extensions off\n"},
    {true, {"/Ze"}, "#pragma cpp_extensions on\n#pragma mpwc_relax on\n"},
    {true, {"/G3"}, "#define _M_IX86 300\n"},
    {true, {"/G4"}, "#define _M_IX86 400\n"},
    {true, {"/GB"}, "#define _M_IX86 500\n"},
    {true, {"/G5"}, "#define _M_IX86 500\n"},
    {true, {"/G6"}, "#define _M_IX86 600\n"},
    {true, {"/GP2"}, "#define _M_IX86 700\n"},
    {true, {"/GP3"}, "#define _M_IX86 800\n"},
    {true, {"/GP4"}, "#define _M_IX86 900\n"},
    {true, {"/GK6"}, ""},
    {true, {"/Zparray"}, "#pragma align_array_members on\n"},
    {true, {"/OD"}, "#pragma defer_codegen on\n"},
};

TEST_F(PrefixTest, OptionsWritePrefixLines)
{
    for (const PrefixRow &row : kPrefixRows) {
        // Without this, a row would be compared with the lines of the rows before it as well.
        clearPrefix();
        EXPECT_EQ(row.vc ? parseVC(row.args) : parseNative(row.args), "1,1") << row.args[0];
        EXPECT_EQ(prefix(), row.text) << row.args[0];
    }
}

// The table above covers the _M_IX86 line of /G5; this covers the panel byte the same option sets.
TEST_F(PrefixTest, G5SetsThePentium)
{
    EXPECT_EQ(parseVC({"/G5"}), "1,1");
    EXPECT_EQ(gCompPanels.codegen.processor, 1);
}

// The file name is glued to the option, so the letter after /Tp decides: /Tpefile.cpp is read as
// /Tpe with file.cpp and turns on ecplusplus too, while /Tpfile.cpp does not.
TEST_F(PrefixTest, GluedSourceLanguageForms)
{
    EXPECT_EQ(parseVC({"/Tcfile.c"}), "1,1");
    EXPECT_EQ(gCompPanels.compiler.cplusplus, 0);
    EXPECT_EQ(parseVC({"/Tpefile.cpp"}), "1,1");
    EXPECT_EQ(gCompPanels.compiler.cplusplus, 1);
    EXPECT_EQ(gCompPanels.compiler.ecplusplus, 1);
    // Clears what /Tpe has just set, so that the last check shows that /Tp does not turn it on
    // itself.
    gCompPanels.compiler.ecplusplus = 0;
    EXPECT_EQ(parseVC({"/Tpfile.cpp"}), "1,1");
    EXPECT_EQ(gCompPanels.compiler.ecplusplus, 0);
    // Warnings add up over the three parses of this test, one for each, so another parse that
    // warns would change the count.
    EXPECT_EQ(texts(CLP_WARNING).size(), 3u);  // each names its replacement
}

// `stages` is a set of bits compared as a whole: 7 for -save-temps is 1 + 2 + 4, and -MD gives 10,
// which is the 8 of -M plus 2.
struct StageRow {
    bool vc;
    std::vector<std::string> args;
    uint16_t stages;
};

const StageRow kStageRows[] = {
    {false, {"-codegen"}, 2},    {false, {"-dis"}, 4}, {false, {"-E"}, 1},          {false, {"-P"}, 1},
    {false, {"-preprocess"}, 1}, {false, {"-M"}, 8},   {false, {"-make"}, 8},       {false, {"-MD"}, 10},
    {false, {"-MMD"}, 10},       {false, {"-S"}, 4},   {false, {"-save-temps"}, 7}, {false, {"-machinecodelist"}, 6},
    {true, {"/E"}, 1},           {true, {"/Fa"}, 6},   {true, {"/MD"}, 10},         {true, {"/DIS"}, 4},
};

TEST_F(PrefixTest, OptionsChooseStages)
{
    for (const StageRow &row : kStageRows) {
        // Starts each row from no stages, so that a bit set by an earlier row cannot show up in
        // the result. The parse result is dropped, as only the stages are checked here.
        pCmdLine.stages = 0;
        (void)(row.vc ? parseVC(row.args) : parseNative(row.args));
        EXPECT_EQ(pCmdLine.stages, row.stages) << row.args[0];
    }
    // Starts from a stage that is set, so the 0 below proves that /Zs clears it; from 0 the check
    // would pass even if the option did nothing.
    pCmdLine.stages = 2;
    EXPECT_EQ(parseVC({"/Zs"}), "1,1");
    EXPECT_EQ(pCmdLine.stages, 0);
}

}  // namespace

namespace {

TEST_F(PrefixTest, DefinitionsUndefinitionsAndPragmaSwitches)
{
    // A bare name is defined as 1, while "foo=2" is split at the '=' into name and value. For
    // -flag, the "no-" before the name turns into "off" after it.
    const PrefixRow rows[] = {
        {false, {"-Dfoo"}, "#define foo 1\n"},
        {false, {"-define", "foo=2"}, "#define foo 2\n"},
        {false, {"-Ufoo"}, "#undef foo\n"},
        {false, {"-flag", "no-foo"}, "#pragma foo off\n"},
        {false, {"-mapcr"}, "#pragma mpwc_newline on\n"},
        {false, {"-nomapcr"}, "#pragma mpwc_newline off\n"},
        {true, {"/Dfoo=3"}, "#define foo 3\n"},
        {true, {"/Ufoo"}, "#undef foo\n"},
    };
    for (const PrefixRow &row : rows) {
        clearPrefix();
        EXPECT_EQ(row.vc ? parseVC(row.args) : parseNative(row.args), "1,1") << row.args[0];
        EXPECT_EQ(prefix(), row.text) << row.args[0];
    }
}

TEST_F(OptionTableTest, VCLinkMovesTheRestToTheLinker)
{
    EXPECT_EQ(parseVC({"/c", "/link", "/OUT:x.exe", "foo.lib"}), "1,1");
    // The arguments are joined and searched for parts, so the test does not depend on how the
    // linker's list splits or spells /OUT:x.exe.
    std::string all;
    for (auto &a : linkerArgs())
        all += a + " ";
    EXPECT_NE(all.find("OUT"), std::string::npos) << all;
    EXPECT_NE(all.find("foo.lib"), std::string::npos) << all;
    // SetUp resets pCmdLine, so this value comes from the parse above.
    EXPECT_EQ(pCmdLine.state, 2);
}

}  // namespace
