// The Visual C++-compatible syntax's option lists: panel bytes per option,
// the cases that differ from the native syntax, options passed on.
#include <gtest/gtest.h>

#include "qzcomp/OptionTestSupport.h"

using namespace qzcomptest;

namespace {

// Checks the option lists of this syntax from both ends: what parsing a command line changes, and
// how the lists themselves are built. The rows feed parseVC and read back one field each, so an
// option that sets two fields has two rows, as /MDd has for CG and LK. The separate tests cover
// what one field cannot show: options that undo or conflict with each other, arguments handed to
// the linker through the global linkargs, and each list's header, flags and length.
const Row kVCRows[] = {
    // Preprocessing, Precompiling, and Input File Control Options
    {{"/browse"}, {CLC, 202, 1}, 1},
    {{"/c"}, {CL, 2, 2}, 2},
    {{"/CWD:source"}, {CLC, 4, 2}, 1},
    {{"/dis"}, {CL, 2, 2}, 2},
    {{"/E"}, {CL, 2, 2}, 2},
    {{"/EP"}, {CL, 2, 2}, 2},
    {{"/Ex.o"}, {CLC, 70, 1}, '.'},
    {{"/I-"}, {CLC, 4, 2}, 2},
    {{"/linker", "ld"}, {CLC, 6, 1}, 'l'},
    {{"/M"}, {CL, 2, 2}, 2},
    {{"/MM"}, {CLC, 203, 1}, 1},
    {{"/MD"}, {CL, 6, 2}, 10},
    {{"/MMD"}, {CLC, 203, 1}, 1},
    {{"/noFail"}, {CLC, 3, 1}, 1},
    {{"/noPrecompile"}, {CLC, 460, 1}, 2},
    {{"/noSys"}, {CLC, 2, 1}, 1},
    {{"/Yc"}, {CLC, 460, 1}, 1},
    {{"/Ycstdafx.h"}, {CL, 2, 2}, 2},
    {{"/Fpx.pch"}, {CLC, 460, 1}, 1},
    {{"/P"}, {CL, 6, 2}, 1},
    {{"/S"}, {CL, 6, 2}, 4},
    {{"/Fa"}, {CL, 6, 2}, 6},
    {{"/Faout.asm"}, {CL, 6, 2}, 6},
    // Front-End C/C++ Language Options
    {{"/noBool"}, {CC, 52, 1}, 0},
    {{"/EHa"}, {CC, 44, 1}, 1},
    {{"/Gf"}, {CC, 46, 1}, 1},
    {{"/GF"}, {CC, 46, 1}, 1},
    {{"/GI-"}, {CC, 7, 1}, 0},
    {{"/GR-"}, {CC, 48, 1}, 0},
    {{"/GSr-"}, {CC, 45, 1}, 1},
    {{"/GX-"}, {CC, 44, 1}, 0},
    {{"/J"}, {CC, 50, 1}, 1},
    {{"/R"}, {CC, 3, 1}, 1},
    {{"/R-"}, {CC, 3, 1}, 0},
    {{"/TC"}, {CC, 2, 1}, 0},
    {{"/TP"}, {CC, 2, 1}, 1},
    {{"/TPe"}, {CC, 58, 1}, 1},
    {{"/trigraphs"}, {CC, 5, 1}, 1},
    {{"/ZA"}, {CC, 41, 1}, 1},
    {{"/ZAr"}, {CC, 4, 1}, 1},
    {{"/Zk"}, {CC, 6, 1}, 0},
    {{"/Zk-"}, {CC, 6, 1}, 1},
    {{"/Zw-"}, {CC, 43, 1}, 0},
    // Intel 80x86 Options
    {{"/QI"}, {CG, 10, 1}, 1},
    {{"/QImmx"}, {CG, 12, 1}, 1},
    {{"/QIcmov"}, {CG, 11, 1}, 1},
    {{"/QIsse"}, {CG, 14, 1}, 1},
    {{"/QIsse2"}, {CG, 15, 1}, 1},
    {{"/QIssecall"}, {CG, 16, 1}, 1},
    {{"/QI3D"}, {CG, 13, 1}, 1},
    {{"/QI3Dcall"}, {CG, 16, 1}, 1},
    {{"/G3"}, {CG, 2, 1}, 0},
    {{"/G5"}, {CG, 2, 1}, 1},
    {{"/G6"}, {CG, 2, 1}, 2},
    {{"/GP2"}, {CG, 2, 1}, 3},
    {{"/GP3"}, {CG, 2, 1}, 6},
    {{"/GP4"}, {CG, 2, 1}, 7},
    {{"/GK6"}, {CG, 2, 1}, 4},
    {{"/Gathlon"}, {CG, 2, 1}, 5},
    {{"/Gaxp"}, {CG, 2, 1}, 8},
    {{"/GM"}, {CG, 12, 1}, 1},
    {{"/GS"}, {CG, 14, 1}, 1},
    {{"/G3D"}, {CG, 13, 1}, 1},
    {{"/G3Dcall"}, {CG, 16, 1}, 1},
    {{"/MDd"}, {CG, 20, 1}, 6},
    {{"/MDd"}, {LK, 148, 1}, 1},
    {{"/MTd"}, {CG, 20, 1}, 4},
    {{"/MT"}, {CG, 20, 1}, 3},
    {{"/MLd"}, {CG, 20, 1}, 2},
    {{"/ML"}, {CG, 20, 1}, 1},
    {{"/Zp1"}, {CG, 3, 1}, 0},
    {{"/Zp16"}, {CG, 3, 1}, 4},
    {{"/vc++compatibility:on"}, {CG, 23, 1}, 1},
    // Optimizer Options
    {{"/Od"}, {GO, 2, 1}, 0},
    {{"/O1"}, {GO, 2, 1}, 1},
    {{"/Og"}, {GO, 2, 1}, 2},
    {{"/O3"}, {GO, 2, 1}, 3},
    {{"/Oas"}, {CG, 5, 1}, 1},
    {{"/Oi"}, {CG, 4, 1}, 1},
    {{"/Os"}, {GO, 3, 1}, 1},
    {{"/Ob0"}, {CC, 56, 2}, -1},
    {{"/Ob0"}, {CC, 47, 1}, 1},
    {{"/Ob3"}, {CC, 56, 2}, 2},
    {{"/Oba"}, {CC, 51, 1}, 1},
    {{"/OPT:all"}, {GO, 2, 1}, 4},
    {{"/OPT:level=2"}, {GO, 2, 1}, 2},
    {{"/OPT:allglobal"}, {GO, 2, 1}, 4},
    {{"/OPT:frame"}, {CG, 6, 1}, 1},
    {{"/OPT:vectorize"}, {CG, 12, 1}, 1},
    {{"/OPT:size"}, {GO, 3, 1}, 1},
    // C/C++ Warning Options
    {{"/w"}, {CL, 16, 1}, 1},
    {{"/W0"}, {WN, 9, 1}, 0},
    {{"/W1"}, {WN, 5, 1}, 1},
    {{"/W9"}, {WN, 25, 1}, 1},
    {{"/WC-"}, {CL, 26, 1}, 1},
    {{"/WX"}, {WN, 9, 1}, 1},
    // Debugging Control Options
    {{"/Z7"}, {CL, 11, 1}, 1},
    {{"/Zi"}, {LK, 145, 1}, 1},
    {{"/DEBUG"}, {CL, 11, 1}, 1},
    {{"/Qlf"}, {CL, 11, 1}, 1},
    {{"/DEBUGTYPE:cv"}, {LK, 144, 1}, 1},
    {{"/DEBUGTYPE:off"}, {CL, 11, 1}, 0},
    {{"/DEBUGTYPE:macsym"}, {LK, 143, 1}, 1},
    {{"/RELEASE"}, {LK, 147, 1}, 1},
};

// A class of its own because TEST_P needs the parameter interface, while the TEST_F cases below
// use OptionTableTest without a parameter.
class VCRows : public OptionTableTest, public ::testing::WithParamInterface<Row> {};

TEST_P(VCRows, SetsItsPanelField)
{
    const Row &row = GetParam();
    EXPECT_EQ(parseVC(row.args), "1,1");
    // The value is compared as signed: /Ob0 expects -1 from the two bytes at CC 56. The stored
    // number need not be the digit typed, as /Ob3 stores 2 there.
    EXPECT_EQ(readField(row.field), row.value) << row.field.panel << " byte " << row.field.offset;
    // Only errors are ruled out, so a row's option may still give a warning.
    EXPECT_TRUE(texts(CLP_ERROR).empty());
}

// GoogleTest wants unique names within a suite, and /MDd and /Ob0 each have two rows, so the names
// from rowName cannot rest on the words alone.
INSTANTIATE_TEST_SUITE_P(VC, VCRows, ::testing::ValuesIn(kVCRows), rowName);

TEST_F(OptionTableTest, VCO4AndOx)
{
    EXPECT_EQ(parseVC({"/O4"}), "1,1");
    EXPECT_EQ(gCompPanels.optimizer.optimization_level, 4);
    EXPECT_EQ(gCompPanels.codegen.inline_intrinsics, 1);
    EXPECT_EQ(gCompPanels.codegen.force_frame, 0);
    EXPECT_EQ(gCompPanels.compiler.auto_inline, 0);
    EXPECT_EQ(parseVC({"/Ox"}), "1,1");
    EXPECT_EQ(gCompPanels.optimizer.optimization_level, 4);
    // This is what tells the two options apart: both give level 4, but auto_inline is 0 after /O4
    // and 1 after /Ox.
    EXPECT_EQ(gCompPanels.compiler.auto_inline, 1);
}

TEST_F(OptionTableTest, VCW4TurnsOnItsFiveWarningsOnly)
{
    EXPECT_EQ(parseVC({"/W4"}), "1,1");
    // Read as raw bytes so that the warnings expected to stay off are checked too, without naming
    // each field.
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&gCompPanels.warnings);
    for (int i = 2; i <= 25; ++i) {
        // These are byte offsets in the panel, not warning levels. Offset 9, which /WX sets, is
        // among those that must stay 0.
        bool expected = i == 3 || i == 5 || i == 6 || i == 7 || i == 10;
        EXPECT_EQ(bytes[i], expected ? 1 : 0) << i;
    }
}

TEST_F(OptionTableTest, VCNoWarningsKeepsWarningsNotErrors)
{
    // The order matters: /w comes second and has to take back the warnings-as-errors setting that
    // /WX made.
    EXPECT_EQ(parseVC({"/WX", "/w"}), "1,1");
    EXPECT_EQ(pCmdLine.noWarnings, 1);
    EXPECT_EQ(gCompPanels.warnings.warning_errors, 0);
}

TEST_F(OptionTableTest, VCEHaKeepsMicrosoftExceptionsOff)
{
    // Set by hand first, so that the 0 expected below differs from the starting value.
    gCompPanels.codegen.ms_exceptions = 1;
    EXPECT_EQ(parseVC({"/EHa"}), "1,1");
    EXPECT_EQ(gCompPanels.compiler.exceptions, 1);
    EXPECT_EQ(gCompPanels.codegen.ms_exceptions, 0);
}

TEST_F(OptionTableTest, VCOptOffIsLevelZeroWithoutIntrinsics)
{
    // /Oi goes first to give /OPT:off something to turn off; inline_intrinsics must end at 0 and
    // not keep the earlier choice.
    EXPECT_EQ(parseVC({"/Oi", "/OPT:off"}), "1,1");
    EXPECT_EQ(gCompPanels.optimizer.optimization_level, 0);
    EXPECT_EQ(gCompPanels.codegen.inline_intrinsics, 0);
    EXPECT_TRUE(texts(CLP_ERROR).empty());
}

TEST_F(OptionTableTest, VCPrecompileOptionsConflict)
{
    // Each of these sets the same byte, CLC 460, to 1 when given alone, as the rows show. Together
    // they must give exactly one warning.
    parseVC({"/Yc", "/Fpx.pch"});
    EXPECT_EQ(texts(CLP_WARNING).size(), 1u);
}

TEST_F(OptionTableTest, VCMapWithoutFileLeavesTheNameEmpty)
{
    EXPECT_EQ(parseVC({"/MAP"}), "1,1");
    // A zero first character means an empty string: the option is accepted, but no file name is
    // made up for it.
    EXPECT_EQ(gCompPanels.extras.map_file[0], 0);
}

TEST_F(OptionTableTest, VCLibraryKeywordsAndDllPassToTheLinker)
{
    // The linker's list is compared whole and in order, so an empty list means that nothing at all
    // may be passed on, as for /MDd followed by /ML.
    struct {
        std::vector<std::string> args;
        std::vector<std::string> linker;
    } const cases[] = {
        {{"/MK"}, {"kernel32.lib"}},
        {{"/MDd", "/ML"}, {}},
        {{"/LDd"}, {"/DLL", "/DEBUG"}},
        {{"/LD"}, {"/DLL"}},
    };
    for (auto &c : cases) {
        // The arguments gather in a global list, so it is emptied for each case; otherwise
        // kernel32.lib from the first would still be there when the second expects none.
        ArgList_Free(&linkargs);
        ArgList_Init(&linkargs);
        EXPECT_EQ(parseVC(c.args), "1,1") << c.args[0];
        EXPECT_EQ(linkerArgs(), c.linker) << c.args[0];
    }
}

TEST_F(OptionTableTest, VCLinkerOptionsArePassedOn)
{
    EXPECT_EQ(parseVC({"/STACK:0x100000"}), "1,1");
    std::string all;
    // The arguments are joined before the search, so the test does not depend on how the option is
    // divided among them.
    for (auto &a : linkerArgs())
        all += a;
    EXPECT_NE(all.find("STACK"), std::string::npos);
    // The value went to the linker only: the compiler's own COFF panel keeps 0 rather than
    // 0x100000.
    EXPECT_EQ(gCompPanels.coff.stack_reserve, 0u);
}

TEST_F(OptionTableTest, VCListHeaders)
{
    // This array and the two after it run parallel to gVCOptionLists: index 3, for example, is the
    // optimizer list, with tool bits 0x100 and 2 options.
    const char *const headers[] = {
        "Preprocessing, Precompiling, and Input File Control Options\n",
        "Front-End C/C++ Language Options\n",
        "Intel 80x86 Options\n",
        "Optimizer Options\n\tNote that all options besides '~~opt:off|on|all|space|speed|level=...' are for "
        "backwards compatibility with earlier versions of Tidewright; other optimization options may be superceded by "
        "use of '~~opt:level=xxx'.\b",
        "C/C++ Warning Options\n",
        "Debugging Control Options\n",
        "x86 Project Options\n",
        "Command-Line Linker Options\n",
        "Intel x86 Linker Options\n",
        "Intel x86 COFF Options\n",
        "Disassembler Options\n",
    };
    // The bits combine: 0x300 for the debugging list is 0x100 and 0x200 together, and 0x700 for
    // the warning list is all three in the mask.
    const uint32_t tools[] = {0x100, 0x100, 0x100, 0x100, 0x700, 0x300, 0x200, 0x200, 0x200, 0x200, 0x600};
    const int counts[] = {45, 31, 35, 2, 2, 8, 12, 8, 34, 10, 1};
    // The bound is the number of lists, not the length of the arrays above, so a new list needs an
    // entry in each of the three.
    for (int i = 0; i < kCompilerOptionListCount; ++i) {
        EXPECT_STREQ(gVCOptionLists[i]->header, headers[i]);
        EXPECT_EQ(gVCOptionLists[i]->flags & 0x700, tools[i]) << i;
        int n = 0;
        while (gVCOptionLists[i]->options[n])
            ++n;
        // Counts only the list's top-level entries. The optimizer list has 2, although the rows
        // under its heading use more than a dozen spellings.
        EXPECT_EQ(n, counts[i]) << headers[i];
    }
}

}  // namespace
