// The Visual C++-compatible syntax's general options: the panel byte or
// parser switch each one sets, the glued limits, the dropped /V text, the
// banner switches and the message styles without "msvs".
#include <gtest/gtest.h>

#include "Src/Plugin/CmdLineParser.h"
#include "qzcomp/CompGlue.h"
#include "qzcomp/OptionTestSupport.h"

using namespace qzcomptest;

namespace {

// Runs command lines through the parser and compares what they leave in the panels, parseopts,
// pCmdLine and the message lists. A row holds the words, a field (panel, byte offset, width) and
// the value expected in it; "-Ne300" needs width 2, since one byte cannot hold 300. Tests that
// parse go through parseAll, which picks the syntax and lists, and the fixture keeps gVersionShown
// true while a test runs.
const Row kGeneralRows[] = {
    {{"/time"}, {CL, 15, 1}, 1},
    {{"/progress"}, {CL, 12, 2}, 1},
    {{"/lines"}, {CL, 14, 1}, 1},
    {{"/nowraplines"}, {CL, 24, 1}, 1},
    {{"/nowraplines", "/wraplines"}, {CL, 24, 1}, 0},
    {{"/Ne7"}, {CL, 18, 2}, 7},
    {{"-Ne300"}, {CL, 18, 2}, 300},
    {{"/Nw9"}, {CL, 20, 2}, 9},
    {{"/Ne0"}, {CL, 18, 2}, 0},
    {{"/msgstyle:mpw"}, {CL, 22, 2}, 2},
    {{"/msgstyle:gcc"}, {CL, 22, 2}, 1},
    {{"/msgstyle:IDE"}, {CL, 22, 2}, 3},
    {{"/msgstyle:parseable"}, {CL, 22, 2}, 4},
    {{"/msgstyle:gcc", "/msgstyle:std"}, {CL, 22, 2}, 0},
};

// The whole Visual C++ set as the glue registers it: the general list first.
class VCGeneralTest : public OptionTableTest {
protected:
    void SetUp() override
    {
        OptionTableTest::SetUp();
        // The banner has no framework to go to here.
        gVersionShown = true;
    }
    void TearDown() override
    {
        // The flag is a global that outlives the fixture, so it is put back to false for whatever
        // test follows in the same process.
        gVersionShown = false;
        OptionTableTest::TearDown();
    }
    std::string parseAll(const std::vector<std::string> &words)
    {
        // Chosen before parse() runs, so that the words are read under this syntax whatever mode
        // an earlier test left.
        ArgCompatMode = SYNTAX_VCSTYLE;
        std::vector<OptionList *> all{gCompVCGeneralList};
        for (OptionList *l : lists(gVCOptionLists))
            all.push_back(l);
        return parse(all, words);
    }
};

class VCGeneralRows : public VCGeneralTest, public ::testing::WithParamInterface<Row> {};

TEST_P(VCGeneralRows, SetsItsPanelField)
{
    const Row &row = GetParam();
    // "1,1" is what a successful parse gives; the limit without its number further down gives "0"
    // instead.
    EXPECT_EQ(parseAll(row.args), "1,1");
    EXPECT_EQ(readField(row.field), row.value) << row.field.panel << " byte " << row.field.offset;
    EXPECT_TRUE(texts(CLP_ERROR).empty());
    EXPECT_TRUE(texts(CLP_WARNING).empty());
}

INSTANTIATE_TEST_SUITE_P(VC, VCGeneralRows, ::testing::ValuesIn(kGeneralRows), rowName);

TEST_F(VCGeneralTest, HelpByQuestionMarkOrName)
{
    for (const char *word : {"/?", "/help", "-help:usage"}) {
        // Cleared for each word, or the help flag left by "/?" would satisfy the checks for the
        // two words after it.
        parseopts = {};
        EXPECT_EQ(parseAll({word}), "1,1") << word;
        EXPECT_TRUE(parseopts.helpRequested) << word;
        EXPECT_TRUE(parseopts.hasOtherActions) << word;
    }
    // Applies to the last word only, "-help:usage", because parseopts was reset at the start of
    // that pass.
    EXPECT_EQ(parseopts.helpFlags & 0x4000u, 0x4000u);
}

TEST_F(VCGeneralTest, LogoIsSomethingToDoAndNologoMarksTheBannerShown)
{
    EXPECT_EQ(parseAll({"/logo"}), "1,1");
    EXPECT_TRUE(parseopts.hasOtherActions);

    // SetUp left the flag true, so it is lowered here; otherwise the check below would hold even
    // if /nologo did nothing.
    gVersionShown = false;
    // Drops the hasOtherActions that /logo has just set, which /nologo must not set again.
    parseopts = {};
    EXPECT_EQ(parseAll({"/nologo"}), "1,1");
    EXPECT_TRUE(gVersionShown);
    EXPECT_FALSE(parseopts.hasOtherActions);
}

TEST_F(VCGeneralTest, SearchLooksUpFilesAlongThePaths)
{
    EXPECT_EQ(parseAll({"/search"}), "1,1");
    EXPECT_TRUE(parseopts.searchAccessPaths);
}

TEST_F(VCGeneralTest, VIsIgnoredWithItsGluedText)
{
    // The /time behind it proves that only the glued text is swallowed: parsing goes on and
    // timeWorking becomes 1, with one warning for the ignored option.
    EXPECT_EQ(parseAll({"/Vsome version text", "/time"}), "1,1");
    EXPECT_EQ(texts(CLP_WARNING).size(), 1u);
    EXPECT_TRUE(texts(CLP_ERROR).empty());
    EXPECT_EQ(pCmdLine.timeWorking, 1);
}

TEST_F(VCGeneralTest, LimitsAreCasedAndNeedTheirNumber)
{
    EXPECT_EQ(parseAll({"/Ne"}), "0");
    parseAll({"/ne5"});
    EXPECT_FALSE(texts(CLP_ERROR).empty());
    // Still 0 and not 5, so the lower-case spelling did not reach the limit.
    EXPECT_EQ(pCmdLine.maxErrors, 0);
}

TEST_F(VCGeneralTest, MsvsStyleIsNativeOnly)
{
    parseAll({"/msgstyle:msvs"});
    EXPECT_FALSE(texts(CLP_ERROR).empty());
    // 0 is also the value that "/msgstyle:std" gives, so it is the error above that shows the name
    // was refused.
    EXPECT_EQ(pCmdLine.msgStyle, 0);
}

TEST_F(VCGeneralTest, NativeGeneralNamesAreNotTaken)
{
    for (const char *word : {"/timing", "/maxerrors", "/version", "/stderr"}) {
        // Emptied on each pass so that every word has to raise an error of its own.
        parsertest::messages().clear();
        parseAll({word});
        EXPECT_FALSE(texts(CLP_ERROR).empty()) << word;
    }
}

TEST_F(VCGeneralTest, ListHeaderToolsAndCount)
{
    EXPECT_STREQ(gCompVCGeneralList->header,
                 "General Command-Line Options\n\tAll the options are passed to the linker unless otherwise "
                 "noted.\b\tPlease see '~~help usage' for details about the meaning of this help.\b");
    // The mask keeps three flag bits, and this list must have all three set.
    EXPECT_EQ(gCompVCGeneralList->flags & 0x700, 0x700u);
    int n = 0;
    // The option array ends with a null pointer, which is not counted.
    while (gCompVCGeneralList->options[n])
        ++n;
    EXPECT_EQ(n, 14);
}

}  // namespace
