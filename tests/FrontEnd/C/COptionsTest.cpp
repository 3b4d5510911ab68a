/*
 * Drives the option derivation with panel byte arrays and checks the CompilerOptions fields that
 * come out. Most tests create a Settings, overwrite a few panel bytes and then call Fill, which
 * runs the front-end step alone, or Derive, which continues through the code-generation panel and
 * the level-dependent switches. Panel edits must precede that call, because both methods compute
 * from the bytes as they stand and write into the one options object held by the Settings. A few
 * tests skip Settings and run a single stage on an options object they prepared, to show what that
 * stage overwrites or leaves alone.
 */
#include "FrontEnd/C/COptions.h"

#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "BackEnd/x86/CodeGen/X86Opt.h"
#include "FrontEnd/C/CompilerPanels.h"
#include "FrontEnd/Optimizer/IroOptimizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The front-end panels with their defaults, and the whole derivation the
// compiler entry runs on them.
struct Settings {
    // The arrays without an initializer hold indeterminate bytes until the constructor has run the
    // matching defaults routine, so a new panel added here needs its own call there.
    std::uint8_t compiler[CompilerPanel::kSize];
    std::uint8_t warnings[WarningsPanel::kSize];
    std::vector<std::uint8_t> preprocessor = std::vector<std::uint8_t>(PreprocessorPanel::kSize);
    // When false, Fill passes a null preprocessor panel, whatever bytes the vector holds.
    bool havePreprocessor = true;
    // This panel gets no defaults routine. Aggregate initialization zeroes the bytes after the
    // first, so the level in byte 2 and the size switch in byte 3 are 0 until a test sets them.
    std::uint8_t optimizer[GlobalOptimizerPanel::kSize] = {1, 0};
    std::uint8_t codegen[CodeGenPanel::kSize];
    // The .cpp extension forces C++ whatever the panel's cplusplus byte says; tests of that byte
    // replace the name.
    const char *mainFile = "/src/a.cpp";
    std::uint8_t sym = 0;
    CompilerOptions o{};

    Settings()
    {
        CompilerPanels_CompilerDefaults(compiler);
        CompilerPanels_WarningsDefaults(warnings);
        CompilerPanels_PreprocessorDefaults(preprocessor.data());
        CompilerPanels_CodeGenDefaults(codegen);
    }
    // Returns a reference into this Settings, so it dies with the object, and a later Fill or
    // Derive rewrites the values seen through it.
    CompilerOptions &Fill()
    {
        // The panels structure holds pointers to the arrays rather than copies made here, so it is
        // rebuilt on each call and picks up the current havePreprocessor.
        COptionsPanels panels{compiler, warnings, havePreprocessor ? preprocessor.data() : nullptr, optimizer};
        COptions_FillFromPanels(&o, panels, mainFile, 0, sym);
        return o;
    }
    // Runs the stages in a fixed order: the front-end fill, the level switches, the
    // code-generation panel, the level switches again, then the optimization flags. The fill comes
    // first because it starts the options from zero and would wipe out anything the other stages
    // had written.
    CompilerOptions &Derive()
    {
        Fill();
        CompilerRequestState state{};
        state.options = &o;
        state.targetOS = 0x77696E74;
        X86Opt_SetOptimizationLevel(&state);
        CodeGen_ApplyPanels(&o, codegen, nullptr, state.targetOS);
        // The second pass sees what the code-generation panel has just written, such as the
        // processor, which the first pass could not know.
        X86Opt_SetOptimizationLevel(&state);
        CodeGen_SetOptimizationFlags(&state);
        return o;
    }
};

// Reading through a pointer to member lets the tables below pair a panel byte or a level with a
// field and check them all in one loop.
std::uint8_t Field(const CompilerOptions &o, std::uint8_t CompilerOptions::*field) { return o.*field; }

TEST(COptions, MainFileExtensionDecidesBetweenPanelDialectAndCPlusPlus)
{
    struct Case {
        const char *file;
        std::uint8_t panel;
        std::uint8_t cplusplus;
    } cases[] = {
        {"/src/a.c", 0, 0},        {"/src/a.c", 1, 1},   {"/src/a.C", 0, 1},     {"/src/a.cpp", 0, 1},
        {"/src/a.h", 0, 0},        {"/src/a.pch", 0, 0}, {"/src/a.pch++", 0, 1}, {"/src/a.c.cpp", 0, 1},
        {"/src/dir.c/file", 0, 1}, {"/src/a.hpp", 0, 1}, {"a.c", 0, 0},          {nullptr, 0, 1},
    };
    for (const Case &c : cases) {
        Settings s;
        s.mainFile = c.file;
        s.compiler[CompilerPanel::cplusplus] = c.panel;
        // The last row has a null name, so the message puts a readable text in its place.
        EXPECT_EQ(s.Fill().cplusplus, c.cplusplus) << (c.file ? c.file : "(none)") << " panel " << int(c.panel);
    }
}

// Each byte is tried with both 0 and 1, since a field stuck at its default would pass with one of
// the two. The names do not match throughout: the panel's c99 byte lands in c9x.
TEST(COptions, CompilerPanelBytesGoToTheirFields)
{
    struct Case {
        std::uint32_t offset;
        std::uint8_t CompilerOptions::*field;
    } cases[] = {
        {CompilerPanel::require_prototypes, &CompilerOptions::require_prototypes},
        {CompilerPanel::ARM_scoping, &CompilerOptions::ARM_scoping},
        {CompilerPanel::trigraphs, &CompilerOptions::trigraphs},
        {CompilerPanel::only_std_keywords, &CompilerOptions::only_std_keywords},
        {CompilerPanel::enumsalwaysint, &CompilerOptions::enumsalwaysint},
        {CompilerPanel::ANSI_strict, &CompilerOptions::ANSI_strict},
        {CompilerPanel::wchar_type, &CompilerOptions::wchar_type},
        {CompilerPanel::exceptions, &CompilerOptions::exceptions},
        {CompilerPanel::dont_reuse_strings, &CompilerOptions::dont_reuse_strings},
        {CompilerPanel::pool_strings, &CompilerOptions::pool_strings},
        {CompilerPanel::dont_inline, &CompilerOptions::dont_inline},
        {CompilerPanel::RTTI, &CompilerOptions::RTTI},
        {CompilerPanel::unsigned_char, &CompilerOptions::unsigned_char},
        {CompilerPanel::auto_inline, &CompilerOptions::auto_inline},
        {CompilerPanel::bool_, &CompilerOptions::bool_},
        {CompilerPanel::ecplusplus, &CompilerOptions::ecplusplus},
        {CompilerPanel::defer_codegen, &CompilerOptions::defer_codegen},
        {CompilerPanel::c99, &CompilerOptions::c9x},
        {CompilerPanel::inline_bottom_up, &CompilerOptions::inline_bottom_up},
        {CompilerPanel::gcc_extensions, &CompilerOptions::gcc_extensions},
        {CompilerPanel::instance_manager, &CompilerOptions::instance_manager},
        {CompilerPanel::always_inline, &CompilerOptions::always_inline},
    };
    for (const Case &c : cases) {
        for (std::uint8_t value : {0, 1}) {
            // A fresh Settings for each value keeps the previous row's byte from influencing this
            // one.
            Settings s;
            s.compiler[c.offset] = value;
            EXPECT_EQ(Field(s.Fill(), c.field), value) << "byte " << c.offset;
        }
    }
}

// Covers the bytes that are not copied one to one: a 16-bit value that changes sign, one switch
// that feeds three fields, and switches whose use depends on the panel's version.
TEST(COptions, CompilerPanelSpecialRules)
{
    Settings s;
    // All sixteen bits set must arrive as the signed value -1, not as 65535.
    Panel_SetU16(s.compiler, CompilerPanel::inline_depth, 0xFFFF);
    s.compiler[CompilerPanel::iso_templates] = 1;
    s.compiler[CompilerPanel::direct_to_som] = 1;
    s.compiler[CompilerPanel::SOMCheckEnvironment] = 1;
    s.compiler[CompilerPanel::mpwc_relax] = 1;
    CompilerOptions &o = s.Fill();
    EXPECT_EQ(o.inline_depth, -1);
    // The single iso_templates byte turns on both template parsing switches and the typename
    // warning.
    EXPECT_EQ(o.parse_func_templ, 1);
    EXPECT_EQ(o.parse_mfunc_templ, 1);
    EXPECT_EQ(o.warn_no_typename, 1);
    // Version 17: the SOM bytes are not read; a new layout carries no old fields.
    EXPECT_EQ(o.direct_to_som, 0);
    EXPECT_EQ(o.SOMCheckEnvironment, 0);
    EXPECT_EQ(o.mpwc_relax, 0);

    // With the version lowered to 15 and the same SOM bytes still set, the next Fill takes them
    // over. The reference o names the same object, so its values change too.
    Panel_SetU16(s.compiler, CompilerPanel::version, 15);
    EXPECT_EQ(s.Fill().direct_to_som, 1);
    EXPECT_EQ(s.Fill().SOMCheckEnvironment, 1);
}

// The compiler panel's own prefix name and three switches are taken over only in the rows that
// have an old layout and no preprocessor panel. Layouts 0 and 16 qualify without that panel,
// layout 17 does not, and layout 16 loses them once the panel is present.
TEST(COptions, OldLayoutsCarryPrefixFileAndThreeSwitches)
{
    struct Case {
        bool preprocessor;
        std::uint8_t layout;
        bool old;
    } cases[] = {{false, 16, true}, {false, 17, false}, {true, 16, false}, {false, 0, true}};
    for (const Case &c : cases) {
        Settings s;
        s.havePreprocessor = c.preprocessor;
        s.compiler[CompilerPanel::layout_version] = c.layout;
        const char name[] = "MyPrefix.h";
        // The name is stored as a count byte followed by its characters, with no terminator. For
        // MyPrefix.h the count is 10 and the characters fill the next ten bytes, so the X after
        // them would show up in the result if the copy ran past the count.
        s.compiler[CompilerPanel::prefix_file] = sizeof name - 1;
        std::memcpy(s.compiler + CompilerPanel::prefix_file + 1, name, sizeof name - 1);
        s.compiler[CompilerPanel::prefix_file + 1 + sizeof name - 1] = 'X';  // not part of the name
        s.compiler[CompilerPanel::multibyteaware] = 1;
        s.compiler[CompilerPanel::mpwc_relax] = 1;
        s.compiler[CompilerPanel::mpwc_newline] = 1;
        CompilerOptions &o = s.Fill();
        SCOPED_TRACE(int(c.layout));
        // The bytes are filled in for every row, so an empty name or a 0 here means they were
        // ignored, not that they were absent.
        EXPECT_STREQ(o.prefix_file, c.old ? name : "");
        EXPECT_EQ(o.multibyteaware, c.old);
        EXPECT_EQ(o.mpwc_relax, c.old);
        EXPECT_EQ(o.mpwc_newline, c.old);
    }
}

// The offsets are written as plain numbers, so this table pins the byte layout of the panel
// independently of any named constants.
TEST(COptions, WarningsPanelBytesGoToTheirFields)
{
    struct Case {
        std::uint32_t offset;
        std::uint8_t CompilerOptions::*field;
    } cases[] = {
        {2, &CompilerOptions::warn_illpragma},      {3, &CompilerOptions::warn_emptydecl},
        {4, &CompilerOptions::warn_possunwant},     {5, &CompilerOptions::warn_unusedvar},
        {6, &CompilerOptions::warn_unusedarg},      {7, &CompilerOptions::warn_extracomma},
        {8, &CompilerOptions::extended_errorcheck}, {9, &CompilerOptions::warning_errors},
        {10, &CompilerOptions::warn_hidevirtual},   {11, &CompilerOptions::warn_implicitconv},
        {12, &CompilerOptions::warn_notinlined},    {13, &CompilerOptions::warn_structclass},
        {14, &CompilerOptions::warn_missingreturn}, {15, &CompilerOptions::warn_no_side_effect},
        {16, &CompilerOptions::warn_resultnotused}, {17, &CompilerOptions::warn_padding},
        {18, &CompilerOptions::warn_impl_i2f_conv}, {19, &CompilerOptions::warn_impl_f2i_conv},
        {20, &CompilerOptions::warn_impl_s2u_conv}, {21, &CompilerOptions::warn_illtokenpasting},
        {22, &CompilerOptions::warn_filenamecaps},  {23, &CompilerOptions::warn_filenamecaps_system},
        {24, &CompilerOptions::warn_undefmacro},    {25, &CompilerOptions::warn_ptr_int_conv},
    };
    for (const Case &c : cases) {
        Settings s;
        s.warnings[c.offset] = 1;
        CompilerOptions &o = s.Fill();
        EXPECT_EQ(Field(o, c.field), 1) << "byte " << c.offset;
        // Each byte sets its own field only.
        int set = 0;
        for (const Case &other : cases)
            set += Field(o, other.field);
        // The sum works as a count because the panel defaults leave the listed warnings off. One
        // byte set must therefore give exactly 1; 2 would mean that a byte reaches a second field.
        EXPECT_EQ(set, 1) << "byte " << c.offset;
    }
}

// Uses the full derivation with an untouched warnings panel, so it also fails if a later stage
// turns one of these values on.
TEST(COptions, AllWarningsOffMeansNoWarningSwitchesAndNoErrorLimit)
{
    Settings s;
    CompilerOptions &o = s.Derive();
    EXPECT_EQ(o.suppress_warnings, 0);
    EXPECT_EQ(o.warning_errors, 0);
    EXPECT_EQ(o.showmessagenumber, 0);
    EXPECT_EQ(o.maxerrorcount, 0u);
}

// With the panel present, break_prepdump is inverted into simple_prepdump: 1 gives 0 and 0 gives
// 1. Of the encodings tried, 1 turns multibyteaware on while 0 and 3 leave it off. The last row
// sets the same bytes but withholds the panel, and everything must stay 0.
TEST(COptions, PreprocessorPanelOnlyWhenObtained)
{
    struct Case {
        bool present;
        std::uint8_t breaks, encoding;
        std::uint8_t simple, line, multibyte;
    } cases[] = {
        {true, 1, 0, 0, 1, 0}, {true, 0, 0, 1, 1, 0},  {true, 1, 1, 0, 1, 1},
        {true, 1, 3, 0, 1, 0}, {false, 1, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        Settings s;
        s.havePreprocessor = c.present;
        s.preprocessor[PreprocessorPanel::break_prepdump] = c.breaks;
        s.preprocessor[PreprocessorPanel::encoding] = c.encoding;
        s.preprocessor[PreprocessorPanel::keepcomments] = 1;
        CompilerOptions &o = s.Fill();
        SCOPED_TRACE(testing::Message() << c.present << " " << int(c.breaks) << " " << int(c.encoding));
        EXPECT_EQ(o.simple_prepdump, c.simple);
        // These four dump switches share one expected column because they depend on the panel
        // being present, not on a byte this test sets.
        EXPECT_EQ(o.line_prepdump, c.line);
        EXPECT_EQ(o.fullpath_prepdump, c.line);
        EXPECT_EQ(o.space_prepdump, c.line);
        EXPECT_EQ(o.pragma_prepdump, c.line);
        EXPECT_EQ(o.keepcomments, c.present);
        EXPECT_EQ(o.multibyteaware, c.multibyte);
        EXPECT_EQ(o.macro_prepdump, 0);
    }
}

// Calls the fill step directly because Settings::Fill passes a constant 0 as the fourth argument,
// and this test needs a nonzero request value there.
TEST(COptions, FixedAndRequestValues)
{
    Settings s;
    CompilerOptions o{};
    // The nonzero pattern shows that the step clears the whole structure first. On a zeroed
    // object, the checks for zero at the end would pass even if nothing had been cleared.
    std::memset(&o, 0xAB, sizeof o);
    COptionsPanels panels{s.compiler, s.warnings, s.preprocessor.data(), s.optimizer};
    COptions_FillFromPanels(&o, panels, "/a.cpp", 1, 1);
    EXPECT_EQ(o.little_endian, 1);
    EXPECT_EQ(o.inline_bottom_up_once, 1);
    EXPECT_EQ(o.inline_max_auto_size, 15u);
    EXPECT_EQ(o.inline_max_size, 256u);
    EXPECT_EQ(o.inline_max_total_size, 10000u);
    EXPECT_EQ(o.opt_unroll_count, 8);
    EXPECT_EQ(o.opt_full_unroll_limit, 8);
    EXPECT_EQ(o.opt_unroll_instr_count, 100);
    EXPECT_EQ(o.pch_creator, 0x4B584945u);
    EXPECT_EQ(o.pch_file_type, 0x56564C48u);
    EXPECT_EQ(o.text_file_type, 0x54455854u);
    EXPECT_EQ(o.srcrelincludes, 1);
    EXPECT_EQ(o.sym, 1);
    // Everything else starts from zero.
    EXPECT_EQ(o.segment, 0u);
    EXPECT_EQ(o.store_object_files, 0);
    EXPECT_EQ(o.reserved_003, 0);
}

// Checks the plain transfer before any level logic runs: level 4 with the size byte at 1 gives 4
// and 1, and level 2 without it gives 2 and 0.
TEST(COptions, OptimizationPanel)
{
    struct Case {
        std::uint8_t level, size;
        std::int8_t optimizationLevel;
        std::uint8_t forSize;
    } cases[] = {{0, 0, 0, 0}, {4, 1, 4, 1}, {2, 2, 2, 0}};
    for (const Case &c : cases) {
        Settings s;
        s.optimizer[2] = c.level;
        s.optimizer[3] = c.size;
        CompilerOptions &o = s.Fill();
        EXPECT_EQ(o.optimization_level, c.optimizationLevel);
        EXPECT_EQ(o.optimize_for_size, c.forSize);
    }
}

// Processor 2 gets func_setup_with_mov at level 2 when size optimization is off.
// SizeOptimizationAndForcedFrames uses the same processor with size optimization on, at level 3,
// and expects 0.
TEST(COptions, LevelTwoPentiumProWithoutSizeOptimization)
{
    Settings s;
    s.optimizer[2] = 2;
    s.codegen[CodeGenPanel::processor] = 2;
    CompilerOptions &o = s.Derive();
    EXPECT_EQ(o.opt_rebuildconditionals, 0);
    EXPECT_EQ(o.func_setup_with_mov, 1);
    EXPECT_EQ(o.register_coloring, 1);
    EXPECT_EQ(o.scheduling, 0);
}

// The table holds for the default processor with size optimization off. With size optimization at
// level 3, opt_repositioncode and fast_fp_to_int are 0, although their rows here say 1.
TEST(COptions, LevelSwitchesFollowTheLevel)
{
    struct Row {
        const char *name;
        std::uint8_t CompilerOptions::*field;
        // Indexed by the level from 0 to 4. The scheduling row {0, 0, 0, 1, 1}, for instance,
        // means off at level 2 and on from level 3.
        std::uint8_t byLevel[5];
    } rows[] = {
        {"peephole", &CompilerOptions::peephole, {0, 1, 1, 1, 1}},
        {"fill_stack", &CompilerOptions::fill_stack, {1, 0, 0, 0, 0}},
        {"use_frame", &CompilerOptions::use_frame, {1, 0, 0, 0, 0}},
        {"register_coloring", &CompilerOptions::register_coloring, {0, 0, 1, 1, 1}},
        {"scheduling", &CompilerOptions::scheduling, {0, 0, 0, 1, 1}},
        {"opt_dead_code", &CompilerOptions::opt_dead_code, {0, 1, 1, 1, 1}},
        {"opt_common_subs", &CompilerOptions::opt_common_subs, {0, 0, 1, 1, 1}},
        {"opt_loop_invariants", &CompilerOptions::opt_loop_invariants, {0, 0, 0, 1, 1}},
        {"opt_rebuildlogicals", &CompilerOptions::opt_rebuildlogicals, {0, 0, 0, 1, 1}},
        {"opt_level_above_3", &CompilerOptions::opt_level_above_3, {0, 0, 0, 0, 1}},
        {"opt_repositioncode", &CompilerOptions::opt_repositioncode, {0, 1, 1, 1, 1}},
        {"fast_fp_to_int", &CompilerOptions::fast_fp_to_int, {0, 0, 1, 1, 1}},
        {"overlap_locals", &CompilerOptions::overlap_locals, {0, 0, 1, 1, 1}},
        {"opt_vectorize_loops", &CompilerOptions::opt_vectorize_loops, {0, 0, 0, 0, 0}},
        {"opt_prelinearize", &CompilerOptions::opt_prelinearize, {1, 1, 1, 1, 1}},
        {"opt_moveinvariantsinaddressexpr", &CompilerOptions::opt_moveinvariantsinaddressexpr, {0, 0, 0, 0, 0}},
        {"opt_intelcompareoplinearizationhack", &CompilerOptions::opt_intelcompareoplinearizationhack, {1, 1, 1, 1, 1}},
        {"opt_defineargorder", &CompilerOptions::opt_defineargorder, {1, 1, 1, 1, 1}},
        {"opt_markcounterloops", &CompilerOptions::opt_markcounterloops, {0, 0, 0, 0, 0}},
    };
    for (int level = 0; level <= 4; ++level) {
        // Starting anew for each level keeps a switch that a lower level turned on from hiding one
        // that this level fails to set.
        Settings s;
        s.optimizer[2] = static_cast<std::uint8_t>(level);
        CompilerOptions &o = s.Derive();
        for (const Row &row : rows)
            EXPECT_EQ(Field(o, row.field), row.byLevel[level]) << row.name << " at level " << level;
        // The count set by the fill step must survive the level passes at each level.
        EXPECT_EQ(o.opt_unroll_instr_count, 100);
    }
}

// Both switches start at 1 so that a level which clears them is caught; starting from 0 would not
// reveal it. The level function runs alone here, so no panel can restore the values afterwards.
TEST(COptions, LevelsLeaveThePragmasOwnSwitchesAlone)
{
    for (int level = 0; level <= 4; ++level) {
        CompilerOptions o{};
        o.optimization_level = static_cast<std::int8_t>(level);
        o.opt_reverseloops = 1;
        o.opt_pointer_analysis = 1;
        CompilerRequestState state{};
        state.options = &o;
        IRO_SetLevelSwitches(&state);
        EXPECT_EQ(o.opt_reverseloops, 1) << "at level " << level;
        EXPECT_EQ(o.opt_pointer_analysis, 1) << "at level " << level;
    }
}

// Two separate overrides of the level 3 results: size optimization, which drops switches that cost
// space, and a forced frame, which disables optimizations that level 3 would otherwise allow.
TEST(COptions, SizeOptimizationAndForcedFrames)
{
    Settings s;
    s.optimizer[2] = 3;
    s.optimizer[3] = 1;
    s.codegen[CodeGenPanel::processor] = 2;
    CompilerOptions &o = s.Derive();
    EXPECT_EQ(o.scheduling, 1);
    EXPECT_EQ(o.opt_repositioncode, 0);
    EXPECT_EQ(o.fast_fp_to_int, 0);
    EXPECT_EQ(o.func_setup_with_mov, 0);
    EXPECT_EQ(o.parallelize_registers, 0);

    // A second Settings keeps the size switch and the processor of the first half out of this one.
    // Level 3 alone gives use_frame 0 and overlap_locals 1; the force_frame byte reverses both.
    Settings f;
    f.optimizer[2] = 3;
    f.codegen[CodeGenPanel::force_frame] = 1;
    CompilerOptions &frame = f.Derive();
    EXPECT_EQ(frame.disableopts, 1);
    EXPECT_EQ(frame.use_frame, 1);
    EXPECT_EQ(frame.overlap_locals, 0);
    EXPECT_EQ(frame.auto_align_stack, 0);
}

// An instruction set is turned on when the gate, its own byte and the processor all agree. Bytes
// 14 and 15 on processor 6 give sse but not sse2, while processor 7 gives both. Byte 11 gives
// use_cmov on processor 2 but not on 4. In these rows use_fcomi needs the gate and a suitable
// processor but no byte of its own: it is 1 on processor 6 with byte 11 clear.
TEST(COptions, InstructionSetsFollowTheProcessor)
{
    struct Case {
        const char *what;
        std::uint8_t processor;
        std::vector<std::uint32_t> switches;  // bytes set besides the gate
        bool gate;
        std::uint8_t mmx, k63d, sse, sse2, cmov, fcomi, mmcalls;
    } cases[] = {
        {"SSE and SSE-2 on Pentium III", 6, {14, 15}, true, 0, 0, 1, 0, 0, 1, 0},
        {"SSE-2 on Pentium IV", 7, {14, 15, 16}, true, 0, 0, 1, 1, 0, 1, 1},
        {"MMX with generic x86", 0, {12}, true, 0, 0, 0, 0, 0, 0, 0},
        {"MMX on Pentium", 1, {12}, true, 1, 0, 0, 0, 0, 0, 0},
        {"3DNow! on K6, no cmov there", 4, {11, 13, 16}, true, 0, 1, 0, 0, 0, 0, 1},
        {"cmov on Pentium Pro", 2, {11}, true, 0, 0, 0, 0, 1, 1, 0},
        {"nothing without the gate", 7, {11, 12, 14, 15}, false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        Settings s;
        s.codegen[CodeGenPanel::processor] = c.processor;
        s.codegen[CodeGenPanel::inst_extended] = c.gate;
        // The listed offsets are set even when the gate is off, so the last row proves that the
        // gate overrides them.
        for (std::uint32_t b : c.switches)
            s.codegen[b] = 1;
        CompilerOptions &o = s.Derive();
        SCOPED_TRACE(c.what);
        EXPECT_EQ(o.x86_processor, c.processor);
        EXPECT_EQ(o.use_extinst, c.gate);
        EXPECT_EQ(o.mmx, c.mmx);
        EXPECT_EQ(o.k63d, c.k63d);
        EXPECT_EQ(o.sse, c.sse);
        EXPECT_EQ(o.sse2, c.sse2);
        EXPECT_EQ(o.use_cmov, c.cmov);
        // Shares the cmov column, since both conditional-move switches are expected to change
        // together.
        EXPECT_EQ(o.use_fcmov, c.cmov);
        EXPECT_EQ(o.use_fcomi, c.fcomi);
        EXPECT_EQ(o.mmcalls, c.mmcalls);
    }
}

// Compares a supplied panel, an absent one, and an absent one for a particular target.
TEST(COptions, CodeGenPanelFieldsAndMissingPanelDefaults)
{
    Settings s;
    s.codegen[CodeGenPanel::struct_alignment] = 0;
    s.codegen[CodeGenPanel::optimize_asm] = 1;
    s.codegen[CodeGenPanel::relaxed_fp] = 1;
    s.codegen[CodeGenPanel::readonly_strings] = 0;
    s.codegen[CodeGenPanel::ms_mangling] = 1;
    s.codegen[CodeGenPanel::ms_exceptions] = 1;
    s.codegen[CodeGenPanel::runtime] = 5;
    CompilerOptions &o = s.Derive();
    // The alignment byte is translated rather than copied: 0 becomes 3. The optimize_asm and
    // relaxed_fp bytes are inverted, so 1 in the panel gives 0 in volatile_asm and ieeefp. The
    // remaining fields checked here take the panel's value unchanged.
    EXPECT_EQ(o.structalignment, 3);
    EXPECT_EQ(o.volatile_asm, 0);
    EXPECT_EQ(o.ieeefp, 0);
    EXPECT_EQ(o.readonly_strings, 0);
    EXPECT_EQ(o.mangling_mscompatible, 1);
    EXPECT_EQ(o.microsoft_exceptions, 1);
    EXPECT_EQ(o.runtime_library, 5);

    // With a null panel the function must supply its own defaults. The object starts at zero, so
    // each nonzero value below was written by the call.
    CompilerOptions missing{};
    CodeGen_ApplyPanels(&missing, nullptr, nullptr, 0);
    EXPECT_EQ(missing.structalignment, 6);
    EXPECT_EQ(missing.readonly_strings, 1);
    EXPECT_EQ(missing.ieeefp, 1);
    EXPECT_EQ(missing.volatile_asm, 1);
    EXPECT_EQ(missing.stack_alignment, 4u);
    EXPECT_EQ(missing.dollar_identifiers, 1);
    EXPECT_EQ(missing.cpp_extensions, 1);
    EXPECT_EQ(missing.disable_stackalloc, 0);

    // Only the target code differs from the call above, so the change of disable_stackalloc from 0
    // to 1 comes from the target and not from a panel.
    CompilerOptions qnx{};
    CodeGen_ApplyPanels(&qnx, nullptr, nullptr, 0x716E7820);
    EXPECT_EQ(qnx.disable_stackalloc, 1);
}

}  // namespace
