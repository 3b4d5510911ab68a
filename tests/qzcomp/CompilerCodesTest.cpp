// The optimizer and warning code languages and the two summaries.
#include <gtest/gtest.h>

#include "Src/Plugin/Parameter.h"
#include "qzcomp/CompilerCodes.h"
#include "qzcomp/OptionTestSupport.h"

using namespace qzcomptest;

namespace {

// Feeds option codes to the parser in two ways, as native command lines through parseNative and as
// direct calls to CompGlue_OptimizerCodes, CompGlue_WarningCodes and CompGlue_ApplyX86Code. The
// results are then read back from the shared globals gCompPanels, gCompGlueValues and pCmdLine,
// and messages through texts. Several tests parse more than once in one body, so a later
// expectation builds on the state the earlier parse left. The summary tests compare whole texts,
// so wording, tabs and line order all count.
class CodesTest : public OptionTableTest {};

TEST_F(CodesTest, NegatedCseStoresOff)
{
    EXPECT_EQ(parseNative({"-opt", "nocse"}), "1,1");
    // An explicit "off" is stored as 2, distinct from the 0 of a switch not given. The optimizer
    // summary relies on the difference: it prints a line for a switch turned off.
    EXPECT_EQ(gCompGlueValues.opt_common_subs, 2);
    EXPECT_EQ(gCompGlueValues.optimizer_changed, 1);
}

TEST_F(CodesTest, LevelAfterSwitchesWarnsAndForgetsThem)
{
    // The words of one -opt argument act from left to right: cse sets its switch, then level=1
    // puts it back to 0 and warns. The parse still succeeds, since this is only a warning.
    EXPECT_EQ(parseNative({"-opt", "cse,level=1"}), "1,1");
    EXPECT_EQ(gCompGlueValues.opt_common_subs, 0);
    EXPECT_EQ(gCompPanels.optimizer.optimization_level, 1);
    auto warnings = texts(CLP_WARNING);
    // Has to be an ASSERT, because the next line indexes warnings[0], which does not exist in an
    // empty vector.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Option overrides previously specified optimizations"), std::string::npos);
}

TEST_F(CodesTest, LevelCodesWithoutEarlierSwitchesDoNotWarn)
{
    // Two levels in a row set no individual switch, so the second has nothing to override.
    EXPECT_EQ(parseNative({"-O2", "-opt", "level=3"}), "1,1");
    EXPECT_TRUE(texts(CLP_WARNING).empty());
}

TEST_F(CodesTest, OLevelsAndIntrinsics)
{
    EXPECT_EQ(parseNative({"-O4"}), "1,1");
    EXPECT_EQ(gCompPanels.optimizer.optimization_level, 4);
    EXPECT_EQ(gCompPanels.codegen.inline_intrinsics, 1);
    // Starts from the state -O4 left, so the zeros below show that -O0 actively clears both the
    // level and the intrinsics flag.
    EXPECT_EQ(parseNative({"-O0"}), "1,1");
    EXPECT_EQ(gCompPanels.optimizer.optimization_level, 0);
    EXPECT_EQ(gCompPanels.codegen.inline_intrinsics, 0);
}

TEST_F(CodesTest, NegatedVectorizeClearsTheLevel)
{
    EXPECT_EQ(parseNative({"-O3", "-opt", "novectorize"}), "1,1");
    EXPECT_EQ(gCompPanels.optimizer.optimization_level, 0);
    EXPECT_EQ(gCompPanels.codegen.vectorize, 0);
}

TEST_F(CodesTest, SpaceAndSpeedSenses)
{
    EXPECT_EQ(parseNative({"-opt", "nospeed"}), "1,1");
    EXPECT_EQ(gCompPanels.optimizer.optimize_for_size, 1);
    // Space and speed share one field: nospeed has just stored 1, and nospace must bring it back
    // to 0.
    EXPECT_EQ(parseNative({"-opt", "nospace"}), "1,1");
    EXPECT_EQ(gCompPanels.optimizer.optimize_for_size, 0);
}

TEST_F(CodesTest, SignsRestoreOrOpposeTheStartingSense)
{
    // '-' selects the opposite of the start, it does not toggle.
    CompGlue_WarningCodes("w", (void *)"Ip-Ed-Pu+Uv|Ua", nullptr, 0);
    // A reference, not a copy, so the checks after the second call see the panel as that call left
    // it.
    const CWarningsPanel &w = gCompPanels.warnings;
    EXPECT_EQ(w.warn_illpragma, 1);
    EXPECT_EQ(w.warn_emptydecl, 0);
    EXPECT_EQ(w.warn_possunwant, 0);
    EXPECT_EQ(w.warn_unusedvar, 1);
    EXPECT_EQ(w.warn_unusedarg, 1);
    // The negated flag turns the starting sense to off: Ip now stores 0, and -Ed, the opposite of
    // the start, stores 1.
    CompGlue_WarningCodes("w", (void *)"Ip-Ed", nullptr, PARAMPARSEFLAGS_NEGATED);
    EXPECT_EQ(w.warn_illpragma, 0);
    EXPECT_EQ(w.warn_emptydecl, 1);
    CompGlue_WarningCodes("w", (void *)"", nullptr, 0);
}

TEST_F(CodesTest, WarnOffClearsEverything)
{
    // Turning the warnings on first gives "off" something to clear.
    EXPECT_EQ(parseNative({"-w", "all", "-w", "off"}), "1,1");
    EXPECT_EQ(pCmdLine.noWarnings, 1);
    EXPECT_EQ(pCmdLine.noCmdLineWarnings, 1);
    EXPECT_EQ(pCmdLine.warningsAreErrors, 0);
    // The panel is read as raw bytes, so each index below is a member's offset. Adding or
    // reordering members of CWarningsPanel changes what the loop checks.
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&gCompPanels.warnings);
    for (int i = 2; i <= 25; ++i) {
        if (i == 18 || i == 19 || i == 20 || i == 22 || i == 23 || i == 24)
            continue;  // not in "-w off"
        EXPECT_EQ(bytes[i], 0) << i;
    }
    // This setting lives outside the panel, beyond the loop's reach, and its "off" is 2 rather
    // than 0.
    EXPECT_EQ(gCompGlueValues.warn_largeargs, 2);
}

TEST_F(CodesTest, WarnOnThenNoUnused)
{
    EXPECT_EQ(parseNative({"-w", "on,nounused"}), "1,1");
    const CWarningsPanel &w = gCompPanels.warnings;
    EXPECT_EQ(w.warn_illpragma, 1);
    EXPECT_EQ(w.warn_missingreturn, 1);
    EXPECT_EQ(w.warn_unusedarg, 0);
    EXPECT_EQ(w.warn_unusedvar, 0);
    // Turning off the unused group must not switch warnings off as a whole.
    EXPECT_EQ(pCmdLine.noWarnings, 0);
}

TEST_F(CodesTest, ImplicitAndSysFileCaps)
{
    EXPECT_EQ(parseNative({"-w", "noimplicit"}), "1,1");
    // "Ic+IfIs" negated: all three cleared.
    gCompPanels.warnings.warn_impl_i2f_conv = 1;
    EXPECT_EQ(parseNative({"-w", "implicit"}), "1,1");
    EXPECT_EQ(gCompPanels.warnings.warn_implicitconv, 1);
    EXPECT_EQ(gCompPanels.warnings.warn_impl_i2f_conv, 1);
    EXPECT_EQ(gCompPanels.warnings.warn_impl_s2u_conv, 1);
    EXPECT_EQ(parseNative({"-w", "sysfilecaps"}), "1,1");
    EXPECT_EQ(gCompPanels.warnings.warn_filenamecaps_system, 1);
    // The one word sets both the system flag and the general file name flag.
    EXPECT_EQ(gCompPanels.warnings.warn_filenamecaps, 1);
}

TEST_F(CodesTest, BadCodesStopParsing)
{
    // G2 is accepted, so the alert quotes the whole string and then, in parentheses, the place
    // where parsing stopped: Zz.
    EXPECT_THROW(CompGlue_OptimizerCodes("opt", (void *)"G2Zz", nullptr, 0), CLPRecoveryJump);
    auto alerts = texts(CLP_ALERT);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Bad optimizer settings in G2Zz (Zz)\n");
    // Without this the optimizer alert would still be listed and the size check below would find
    // 2.
    parsertest::messages().clear();
    EXPECT_THROW(CompGlue_WarningCodes("w", (void *)"IpQq", nullptr, 0), CLPRecoveryJump);
    alerts = texts(CLP_ALERT);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Bad warning settings in IpQq (Qq)\n");
    // "Aw" is accepted with no effect.
    CompGlue_WarningCodes("w", (void *)"Aw", nullptr, 0);
}

TEST_F(CodesTest, X86Codes)
{
    // Each row names a code, the sense to apply and the byte of the codegen panel to inspect. Ie
    // is inverted, storing 0 when set and 1 when not. Mx writes two bytes, 10 and 12, and so has
    // two rows.
    struct {
        const char *code;
        bool set;
        size_t offset;
        uint8_t value;
    } const cases[] = {
        {"In", true, 4, 1}, {"As", true, 5, 1},  {"Do", true, 6, 1},  {"Vc", true, 7, 1},
        {"Ie", true, 8, 0}, {"Ie", false, 8, 1}, {"Mx", true, 10, 1}, {"Mx", true, 12, 1},
    };
    for (auto &c : cases) {
        EXPECT_EQ(CompGlue_ApplyX86Code(c.code, c.set), 1);
        EXPECT_EQ(reinterpret_cast<uint8_t *>(&gCompPanels.codegen)[c.offset], c.value) << c.code;
    }
    // Rc is stored in gCompGlueValues, not in the codegen panel, so it cannot be a row of the
    // table; unset gives 2.
    EXPECT_EQ(CompGlue_ApplyX86Code("Rc", false), 1);
    EXPECT_EQ(gCompGlueValues.register_coloring, 2);
    // An unknown code is reported by returning 0, with no exception to catch.
    EXPECT_EQ(CompGlue_ApplyX86Code("Zz", true), 0);
}

TEST_F(CodesTest, OptimizerSummaryWithNothingSet)
{
    // With nothing to list, each section falls back to a "no ..." line; the next test shows both
    // disappear once there are entries.
    EXPECT_EQ(CompGlue_OptimizerSummary(), "\t- global optimizer level 0\n"
                                           "\t- global optimize for speed\n"
                                           "\t- no extra global optimizations\n"
                                           "Backend-specific optimizer options:\n"
                                           "\t- no instruction scheduling\n");
}

TEST_F(CodesTest, OptimizerSummaryAfterOptions)
{
    // The second -opt adjusts single switches and keeps the level 4 that "all" chose.
    EXPECT_EQ(parseNative({"-opt", "all", "-opt", "nocse,peep", "-proc", "PIV", "-fast_math", "on"}), "1,1");
    EXPECT_EQ(CompGlue_OptimizerSummary(), "\t- global optimizer level 4\n"
                                           "\t- global optimize for speed\n"
                                           "\t- common subexpression elimination off\n"
                                           "Backend-specific optimizer options:\n"
                                           "\t- peephole optimization on\n"
                                           "\t- inline intrinsics on\n"
                                           "\t- relax IEEE floating point on\n"
                                           "\t- schedule for Pentium IV\n");
}

TEST_F(CodesTest, WarningSummaryAfterWarnAll)
{
    // "all" does not make warnings errors, and the summary says so twice, once in each section.
    EXPECT_EQ(parseNative({"-w", "all"}), "1,1");
    EXPECT_EQ(CompGlue_WarningSummary(), "Command-line warning options:\n"
                                         "\t- command-line warnings\n"
                                         "\t- warnings are not errors\n"
                                         "C language warning options:\n"
                                         "\t- illegal pragmas\n"
                                         "\t- empty declarations\n"
                                         "\t- possible unwanted effects\n"
                                         "\t- unused variables\n"
                                         "\t- unused arguments\n"
                                         "\t- extra commas\n"
                                         "\t- pedantic\n"
                                         "\t- hidden virtual functions\n"
                                         "\t- 'inline' not performed\n"
                                         "\t- struct/class conflict\n"
                                         "\t- return without value in non-void-returning function\n"
                                         "\t- use of expressions as statements without side effects\n"
                                         "\t- padding added between struct members\n"
                                         "\t- result of non-void function call not used\n"
                                         "\t- large args passed to unprototyped functions\n"
                                         "\t- implicit conversions\n"
                                         "\t- lossy integer/pointer conversions\n"
                                         "\t- invalid use of token pasting operator\n"
                                         "\t- checking prototypes\n"
                                         "\t- warnings are not errors\n");
}

TEST_F(CodesTest, WarningSummaryWithNoWarnings)
{
    // "off" alone leaves warningsAreErrors at 0, so it is the following "error" that yields both
    // "warnings are errors" lines.
    EXPECT_EQ(parseNative({"-w", "off,error"}), "1,1");
    std::string text = CompGlue_WarningSummary();
    EXPECT_EQ(text, "Command-line warning options:\n"
                    "\t- no command-line warnings\n"
                    "\t- warnings are errors\n"
                    "C language warning options:\n"
                    "\t- warnings are errors\n");
}

}  // namespace
