// The native syntax's option lists: each option's panel bytes, conflicts,
// and the options handed on to the linker.
#include <gtest/gtest.h>

#include "qzcomp/OptionTestSupport.h"

using namespace qzcomptest;

namespace {

// One row per option (or keyword): the field it sets and the value.
const Row kNativeRows[] = {
    // Preprocessing, Precompiling, and Input File Control Options
    {{"-browse"}, {CLC, 202, 1}, 1},
    {{"-c"}, {CL, 2, 2}, 2},
    {{"-nolink"}, {CL, 2, 2}, 2},
    {{"-convertpaths"}, {CLC, 720, 1}, 0},
    {{"-noconvertpaths"}, {CLC, 720, 1}, 1},
    {{"-cwd", "proj"}, {CLC, 4, 2}, 0},
    {{"-cwd", "source"}, {CLC, 4, 2}, 1},
    {{"-cwd", "explicit"}, {CLC, 4, 2}, 2},
    {{"-cwd", "include"}, {CLC, 4, 2}, 3},
    {{"-dis"}, {CL, 2, 2}, 2},
    {{"-disassemble"}, {CL, 2, 2}, 2},
    {{"-E"}, {CL, 2, 2}, 2},
    {{"-EP"}, {CL, 2, 2}, 2},
    {{"-preprocess"}, {CL, 2, 2}, 2},
    {{"-enc", "ascii"}, {PP, 10, 1}, 0},
    {{"-encoding", "mb"}, {PP, 10, 1}, 1},
    {{"-encoding", "system"}, {PP, 10, 1}, 2},
    {{"-encoding", "UTF-8"}, {PP, 10, 1}, 3},
    {{"-encoding", "ShiftJIS"}, {PP, 10, 1}, 4},
    {{"-encoding", "EUC-JP"}, {PP, 10, 1}, 5},
    {{"-encoding", "ISO2022JP"}, {PP, 10, 1}, 6},
    {{"-ext", ".o"}, {CLC, 70, 1}, '.'},
    {{"-force_compile"}, {CLC, 200, 1}, 1},
    {{"-gccinc"}, {CLC, 4, 2}, 3},
    {{"-gccdep"}, {CLC, 722, 1}, 1},
    {{"-nogccdepends"}, {CLC, 722, 1}, 0},
    {{"-I-"}, {CLC, 4, 2}, 2},
    {{"-keepobj"}, {CLC, 721, 1}, 1},
    {{"-linkername", "ld"}, {CLC, 6, 1}, 'l'},
    {{"-M"}, {CL, 2, 2}, 2},
    {{"-MM"}, {CLC, 203, 1}, 1},
    {{"-MD"}, {CL, 6, 2}, 10},
    {{"-MMD"}, {CLC, 203, 1}, 1},
    {{"-make"}, {CL, 2, 2}, 2},
    {{"-nofail"}, {CLC, 3, 1}, 1},
    {{"-noprecompile"}, {CLC, 460, 1}, 2},
    {{"-precompile", "x.pch"}, {CLC, 460, 1}, 1},
    {{"-nosyspath"}, {CLC, 2, 1}, 1},
    {{"-P"}, {CL, 6, 2}, 1},
    {{"-ppopt", "noline"}, {PP, 2, 1}, 0},
    {{"-ppopt", "noline"}, {PP, 9, 1}, 0},
    {{"-ppopt", "nobreak"}, {PP, 9, 1}, 0},
    {{"-ppopt", "nobreak"}, {PP, 2, 1}, 1},
    {{"-ppopt", "nofull"}, {PP, 3, 1}, 0},
    {{"-ppopt", "comment"}, {PP, 4, 1}, 1},
    {{"-ppopt", "nopragma"}, {PP, 7, 1}, 0},
    {{"-ppopt", "nospace"}, {PP, 8, 1}, 0},
    {{"-S"}, {CL, 6, 2}, 4},
    // Front-End C/C++ Language Options
    {{"-ansi", "off"}, {CC, 41, 1}, 0},
    {{"-ansi", "relaxed"}, {CC, 6, 1}, 1},
    {{"-ansi", "strict"}, {CC, 7, 1}, 1},
    {{"-ARM", "on"}, {CC, 4, 1}, 1},
    {{"-bool", "off"}, {CC, 52, 1}, 0},
    {{"-char", "unsigned"}, {CC, 50, 1}, 1},
    {{"-Cpp_exceptions", "off"}, {CC, 44, 1}, 0},
    {{"-dialect", "c"}, {CC, 2, 1}, 0},
    {{"-lang", "c++"}, {CC, 2, 1}, 1},
    {{"-dialect", "ec++"}, {CC, 58, 1}, 1},
    {{"-dialect", "c99"}, {CC, 62, 1}, 1},
    {{"-enum", "min"}, {CC, 7, 1}, 0},
    {{"-for_scoping", "on"}, {CC, 4, 1}, 1},
    {{"-gccext", "on"}, {CC, 322, 1}, 1},
    {{"-inline", "off"}, {CC, 56, 2}, -1},
    {{"-inline", "off"}, {CC, 47, 1}, 1},
    {{"-inline", "auto"}, {CC, 51, 1}, 1},
    {{"-inline", "all"}, {CC, 51, 1}, 1},
    {{"-inline", "deferred"}, {CC, 60, 1}, 1},
    {{"-inline", "level=5"}, {CC, 56, 2}, 5},
    {{"-inline", "nobottomup"}, {CC, 63, 1}, 0},
    {{"-instmgr", "on"}, {CC, 323, 1}, 1},
    {{"-iso_templates", "on"}, {CC, 61, 1}, 1},
    {{"-r"}, {CC, 3, 1}, 1},
    {{"-RTTI", "off"}, {CC, 48, 1}, 0},
    {{"-stdkeywords", "on"}, {CC, 6, 1}, 1},
    {{"-strings", "noreuse"}, {CC, 45, 1}, 1},
    {{"-str", "pool"}, {CC, 46, 1}, 1},
    {{"-strings", "noreadonly"}, {CG, 21, 1}, 0},
    {{"-strict", "on"}, {CC, 41, 1}, 1},
    {{"-trigraphs", "on"}, {CC, 5, 1}, 1},
    {{"-wchar_t", "off"}, {CC, 43, 1}, 0},
    // Intel 80x86 Options
    {{"-abi-3dnow"}, {CG, 13, 1}, 1},
    {{"-abi", "sse2"}, {CG, 15, 1}, 1},
    {{"-abi", "sse"}, {CG, 16, 1}, 1},
    {{"-align", "packed"}, {CG, 3, 1}, 0},
    {{"-align", "2"}, {CG, 3, 1}, 1},
    {{"-align", "16"}, {CG, 3, 1}, 4},
    {{"-exceptions", "ms"}, {CG, 23, 1}, 1},
    {{"-fast_math", "on"}, {CG, 8, 1}, 1},
    {{"-frame", "on"}, {CG, 6, 1}, 1},
    {{"-inst", "mmx"}, {CG, 12, 1}, 1},
    {{"-inst", "cmov"}, {CG, 11, 1}, 1},
    {{"-inst", "3d"}, {CG, 13, 1}, 1},
    {{"-inst", "sse"}, {CG, 10, 1}, 1},
    {{"-mangling", "ms"}, {CG, 22, 1}, 1},
    {{"-proc", "PIII"}, {CG, 2, 1}, 6},
    {{"-processor", "K6"}, {CG, 2, 1}, 4},
    {{"-processor", "AthlonXP"}, {CG, 2, 1}, 8},
    {{"-profile", "on"}, {CG, 19, 1}, 1},
    {{"-runtime", "dmd"}, {CG, 20, 1}, 6},
    {{"-runtime", "staticsingle"}, {CG, 20, 1}, 1},
    {{"-save-temps"}, {CL, 6, 2}, 7},
    {{"-vc++compatibility", "on"}, {CG, 23, 1}, 1},
    // Optimizer Options
    {{"-O"}, {GO, 2, 1}, 2},
    {{"-O3"}, {GO, 2, 1}, 3},
    {{"-Os"}, {GO, 3, 1}, 1},
    {{"-opt", "all"}, {GO, 2, 1}, 4},
    {{"-opt", "level=1"}, {GO, 2, 1}, 1},
    {{"-opt", "intrinsics"}, {CG, 4, 1}, 1},
    {{"-opt", "asm"}, {CG, 5, 1}, 1},
    {{"-opt", "debug"}, {CG, 6, 1}, 1},
    {{"-opt", "noieeefp"}, {CG, 8, 1}, 1},
    {{"-opt", "vectorize"}, {CG, 7, 1}, 1},
    // C/C++ Warning Options
    {{"-w", "pragmas"}, {WN, 2, 1}, 1},
    {{"-w", "emptydecl"}, {WN, 3, 1}, 1},
    {{"-w", "possible"}, {WN, 4, 1}, 1},
    {{"-w", "unusedvar"}, {WN, 5, 1}, 1},
    {{"-w", "unusedarg"}, {WN, 6, 1}, 1},
    {{"-w", "comma"}, {WN, 7, 1}, 1},
    {{"-w", "pedantic"}, {WN, 8, 1}, 1},
    {{"-w", "iserror"}, {WN, 9, 1}, 1},
    {{"-w", "iserror"}, {CL, 17, 1}, 1},
    {{"-w", "hidden"}, {WN, 10, 1}, 1},
    {{"-w", "implicit"}, {WN, 11, 1}, 1},
    {{"-w", "notinlined"}, {WN, 12, 1}, 1},
    {{"-w", "structclass"}, {WN, 13, 1}, 1},
    {{"-w", "missingreturn"}, {WN, 14, 1}, 1},
    {{"-w", "unusedexpr"}, {WN, 15, 1}, 1},
    {{"-w", "notused"}, {WN, 16, 1}, 1},
    {{"-w", "padding"}, {WN, 17, 1}, 1},
    {{"-w", "impl_float2int"}, {WN, 18, 1}, 1},
    {{"-w", "impl_int2float"}, {WN, 19, 1}, 1},
    {{"-w", "impl_signedunsigned"}, {WN, 20, 1}, 1},
    {{"-w", "tokenpasting"}, {WN, 21, 1}, 1},
    {{"-w", "filecaps"}, {WN, 22, 1}, 1},
    {{"-w", "sysfilecaps"}, {WN, 23, 1}, 1},
    {{"-w", "undefmacro"}, {WN, 24, 1}, 1},
    {{"-w", "ptrintconv"}, {WN, 25, 1}, 1},
    {{"-w", "nocmdline"}, {CL, 26, 1}, 1},
    {{"-w", "all"}, {CC, 3, 1}, 1},
    {{"-w", "off"}, {CL, 16, 1}, 1},
    // Debugging Control Options
    {{"-g"}, {CL, 11, 1}, 1},
    {{"-g"}, {LK, 145, 1}, 1},
    {{"-sym", "on"}, {CL, 11, 1}, 1},
    {{"-sym", "off"}, {CL, 11, 1}, 0},
    {{"-sym", "fullpath"}, {LK, 145, 1}, 1},
    {{"-sym", "codeview"}, {LK, 144, 1}, 1},
    {{"-sym", "codeview_new"}, {LK, 144, 1}, 2},
    {{"-sym", "macsym"}, {LK, 143, 1}, 1},
    {{"-sym", "inlines"}, {LK, 156, 1}, 1},
    {{"-sym", "scopes"}, {LK, 144, 1}, 2},
    // Intel x86 Linker Options the compiler executes
    {{"-defaultlibs"}, {LK, 148, 1}, 1},
    {{"-nodefaultlibs"}, {LK, 148, 1}, 0},
    {{"-subsystem", "wince"}, {LK, 68, 2}, 9},
};

// Each Row of kNativeRows becomes a test of its own, run on the OptionTableTest fixture. A row
// checks a single field, so an option that touches several needs several rows: -ppopt noline has
// one for byte 2 of PP and one for byte 9.
class NativeRows : public OptionTableTest, public ::testing::WithParamInterface<Row> {};

TEST_P(NativeRows, SetsItsPanelField)
{
    const Row &row = GetParam();
    // The result is compared as text. "1,1" is what the accepted command lines here give;
    // OptLevelOutOfRangeKeepsTheLevel shows "1,0" for a refused value.
    EXPECT_EQ(parseNative(row.args), "1,1");
    // Values compare as signed numbers: the -inline off row expects -1 from {CC, 56, 2}. The panel
    // and offset are printed because several rows share the same words.
    EXPECT_EQ(readField(row.field), row.value) << row.field.panel << " byte " << row.field.offset;
    // Only errors fail a row. A warning passes unnoticed here, so options that should warn are
    // tested separately below.
    EXPECT_TRUE(texts(CLP_ERROR).empty());
}

// Google Test wants the names rowName returns to be unique and made of letters, digits and
// underscores. Rows such as the two for -g have equal words, so the words alone can't tell them
// apart.
INSTANTIATE_TEST_SUITE_P(Native, NativeRows, ::testing::ValuesIn(kNativeRows), rowName);

// These values give the table above its meaning: a row proves a change only where it expects
// something other than the default. Byte 44 of CC starts at 1, so the 0 after -Cpp_exceptions off
// comes from the option. Where both agree, as in the -ppopt nobreak row for byte 2 of PP, the row
// shows that the option leaves the field alone.
TEST_F(OptionTableTest, DefaultsBeforeAnyOption)
{
    // The empty command line still goes through the parser, so the fields are read as they stand
    // after a complete parse.
    EXPECT_EQ(parseNative({}), "1,1");
    struct {
        Field field;
        int64_t value;
    } const defaults[] = {
        {{CC, 0, 2}, 17}, {{CC, 7, 1}, 1},    {{CC, 43, 1}, 1}, {{CC, 44, 1}, 1},  {{CC, 48, 1}, 1}, {{CC, 52, 1}, 1},
        {{CC, 63, 1}, 1}, {{CC, 320, 1}, 17}, {{CC, 61, 1}, 0}, {{WN, 0, 2}, 6},   {{PP, 0, 2}, 3},  {{PP, 2, 1}, 1},
        {{PP, 3, 1}, 1},  {{PP, 4, 1}, 0},    {{PP, 6, 1}, 1},  {{PP, 9, 1}, 1},   {{CG, 0, 2}, 9},  {{CG, 3, 1}, 3},
        {{CG, 21, 1}, 1}, {{GO, 0, 2}, 1},    {{EX, 0, 2}, 2},  {{EX, 770, 2}, 1},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run lists every wrong default, told
    // apart by panel and offset.
    for (auto &d : defaults)
        EXPECT_EQ(readField(d.field), d.value) << d.field.panel << " " << d.field.offset;
}

// The order of the words matters: the table has both options write byte 7 of CC, strict a 1 and
// min a 0, and the later one must win. The other two fields show that -enum min undoes nothing
// else that strict has set.
TEST_F(OptionTableTest, AnsiStrictThenEnumMin)
{
    EXPECT_EQ(parseNative({"-ansi", "strict", "-enum", "min"}), "1,1");
    EXPECT_EQ(gCompPanels.compiler.enumsalwaysint, 0);
    EXPECT_EQ(gCompPanels.compiler.only_std_keywords, 1);
    EXPECT_EQ(gCompPanels.compiler.ANSI_strict, 1);
}

// A level above the limit is lowered, not refused: 12 is stored as 8 and the parse still gives
// "1,1". The table's level=5 row covers a value stored as given. Compare
// OptLevelOutOfRangeKeepsTheLevel, where -opt treats its range differently.
TEST_F(OptionTableTest, InlineLevelIsClippedToEight)
{
    EXPECT_EQ(parseNative({"-inline", "level=12"}), "1,1");
    EXPECT_EQ(gCompPanels.compiler.inline_depth, 8);
    // Since the parse succeeds, the single warning is what tells the user that the level was
    // changed.
    EXPECT_EQ(texts(CLP_WARNING).size(), 1u);
}

// -inst generic comes last so that it has something to clear. It must leave inst_extended and
// inst_sse at 0 but not touch inst_sse2 and simd_calls; a keyword that reset the whole group would
// fail the last two checks.
TEST_F(OptionTableTest, InstGenericKeepsSse2AndSimdCalls)
{
    EXPECT_EQ(parseNative({"-abi", "sse2", "-inst", "generic"}), "1,1");
    const X86CodeGenPanel &cg = gCompPanels.codegen;
    EXPECT_EQ(cg.inst_extended, 0);
    EXPECT_EQ(cg.inst_sse, 0);
    EXPECT_EQ(cg.inst_sse2, 1);
    EXPECT_EQ(cg.simd_calls, 1);
}

// Exceptions are on by default, so they are switched off first; otherwise the check for 1 would
// hold even if -exceptions did nothing to that field. The keyword then only selects the kind: ms
// sets ms_exceptions in the table, while qz leaves it 0.
TEST_F(OptionTableTest, ExceptionsOptionTurnsExceptionsOnBeforeItsKeyword)
{
    EXPECT_EQ(parseNative({"-Cpp_exceptions", "off", "-exceptions", "qz"}), "1,1");
    EXPECT_EQ(gCompPanels.compiler.exceptions, 1);
    EXPECT_EQ(gCompPanels.codegen.ms_exceptions, 0);
}

// -O3 comes first so that there is a known level to keep. The bad level=5 makes the parse give
// "1,0" and must neither be stored nor be clipped to 4, the level -opt all sets.
TEST_F(OptionTableTest, OptLevelOutOfRangeKeepsTheLevel)
{
    EXPECT_EQ(parseNative({"-O3", "-opt", "level=5"}), "1,0");
    EXPECT_EQ(gCompPanels.optimizer.optimization_level, 3);
}

// Two variables hold one choice: Set says that the command line decided about local scopes, Value
// says which way. After noscopes Set is 1 and Value 0, which differs from no request at all, where
// Set would not be 1.
TEST_F(OptionTableTest, ScopesKeywordRequestsLocalScopes)
{
    EXPECT_EQ(parseNative({"-sym", "scopes"}), "1,1");
    EXPECT_EQ(gCompGlue_LocalScopesSet, 1);
    EXPECT_EQ(gCompGlue_LocalScopesValue, 1);
    // Asking for scopes counts as choosing a debug format too; the table's row for it expects the
    // same 2 in byte 144 of LK as codeview_new.
    EXPECT_EQ(gCompGlue_DebugFormatChosen, 1);
    EXPECT_EQ(parseNative({"-sym", "noscopes"}), "1,1");
    EXPECT_EQ(gCompGlue_LocalScopesSet, 1);
    EXPECT_EQ(gCompGlue_LocalScopesValue, 0);
}

TEST_F(OptionTableTest, NotFromEnvTurnsStandardPathsOn)
{
    // Cleared by hand so that the 1 expected below can only come from -notfromenv.
    gCompGlue_StandardPaths = 0;
    EXPECT_EQ(parseNative({"-notfromenv"}), "1,1");
    EXPECT_EQ(gCompGlue_NoEnvironmentPaths, 1);
    EXPECT_EQ(gCompGlue_StandardPaths, 1);
    // The opposite direction: -nostdinc must clear the flag that the previous parse turned on.
    EXPECT_EQ(parseNative({"-nostdinc"}), "1,1");
    EXPECT_EQ(gCompGlue_StandardPaths, 0);
}

// Each case makes one choice twice, either with two options or with two keywords in a comma list,
// and must give exactly one warning: none means the conflict was missed, two that it was reported
// twice. What parseNative returns is not checked.
TEST_F(OptionTableTest, ConflictingOptionsAreReported)
{
    const std::vector<std::vector<std::string>> cases = {
        {"-precompile", "a.pch", "-noprecompile"},
        {"-align", "2,4"},
        {"-proc", "586,686"},
        {"-ansi", "off,strict"},
        {"-runtime", "ss,dm"},
        {"-encoding", "ascii,system"},
    };
    for (const auto &words : cases) {
        // The messages are collected in a shared list. Emptying it before the parse keeps an
        // earlier case's warning out of this case's count.
        parsertest::messages().clear();
        parseNative(words);
        // The message reads words[1], so a case needs at least two words.
        EXPECT_EQ(texts(CLP_WARNING).size(), 1u) << words[0] << " " << words[1];
    }
}

// An empty linker list means that the option stays with the compiler, as for -c and -O4. The other
// cases expect their words to reach linkargs unchanged.
TEST_F(OptionTableTest, LinkerOptionsArePassedOn)
{
    struct {
        std::vector<std::string> args;
        std::vector<std::string> linker;
    } const cases[] = {
        {{"-dis"}, {"-dis"}},
        {{"-S"}, {"-S"}},
        {{"-defaults"}, {"-defaults"}},
        {{"-application"}, {"-application"}},
        {{"-stackreserve", "0x100000"}, {"-stackreserve", "0x100000"}},
        {{"-subsystem", "console"}, {"-subsystem", "console"}},
        {{"-show", "headers"}, {"-show", "headers"}},
        {{"-w", "off"}, {"-w", "off"}},
        {{"-c"}, {}},
        {{"-O4"}, {}},
    };
    for (auto &c : cases) {
        // linkargs is global and parsing adds to it, so it is released and set up again for each
        // case; without that, the -S case would still hold the -dis of the case before. The panels
        // are reset as well, so that no setting carries over.
        ArgList_Free(&linkargs);
        ArgList_Init(&linkargs);
        CompPanels_InitAll();
        EXPECT_EQ(parseNative(c.args), "1,1") << c.args[0];
        std::string got, want;
        for (auto &a : linkerArgs())
            got += a + " ";
        for (auto &a : c.linker)
            want += a + " ";
        // Spaces are dropped from both sides, so the test fixes the text and order of what is
        // passed on but not how it is split: "-subsystem console" as one argument or as two gives
        // "-subsystemconsole" either way.
        std::string squeezed;
        for (char ch : got)
            if (ch != ' ')
                squeezed += ch;
        std::string wanted;
        for (char ch : want)
            if (ch != ' ')
                wanted += ch;
        EXPECT_EQ(squeezed, wanted) << c.args[0];
    }
}

// The counterpart of LinkerOptionsArePassedOn: options meant for the linker must leave the
// compiler's own panels at 0. Had -stackreserve been stored here as well, stack_reserve would read
// 0x100000.
TEST_F(OptionTableTest, LinkerOnlyOptionsDoNotTouchTheCompilersCopies)
{
    EXPECT_EQ(parseNative({"-stackreserve", "0x100000", "-library", "-subsystem", "console"}), "1,1");
    EXPECT_EQ(gCompPanels.coff.stack_reserve, 0u);
    EXPECT_EQ(gCompPanels.project.project_type, 0);
    EXPECT_EQ(gCompPanels.linker.subsystem, 0);
}

// The three arrays run parallel to gNativeOptionLists: entry i of each describes list i. A list
// that is added, removed or moved needs the same change in all three.
TEST_F(OptionTableTest, ListHeaders)
{
    // The texts must match to the last control character. The optimizer header is two adjacent
    // literals that form one element; a comma between them would shift all later headers by one.
    const char *const headers[] = {
        "Preprocessing, Precompiling, and Input File Control Options\n",
        "Front-End C/C++ Language Options\n",
        "Intel 80x86 Options\n",
        "Optimizer Options\n\tNote that all options besides '-opt off|on|all|space|speed|level=...' are for backwards "
        "compatibility; other optimization options may be superceded by use of '~~opt level=xxx'.\b",
        "C/C++ Warning Options\n",
        "Debugging Control Options\n",
        "Command-Line Linker Options\n",
        "x86 Project Options\n",
        "Intel x86 COFF Options\n",
        "Intel x86 Linker Options\n",
        "Disassembler Options\n",
    };
    // Only the three bits under 0x700 are compared, so a list's other flags may change freely.
    // 0x300 stands for the lower two bits, 0x600 for the upper two and 0x700 for all three.
    const uint32_t tools[] = {0x100, 0x100, 0x100, 0x100, 0x700, 0x300, 0x200, 0x200, 0x200, 0x200, 0x600};
    const int counts[] = {40, 26, 15, 3, 1, 3, 10, 9, 11, 17, 1};
    // The bound comes from the option tables, not from these arrays, so it must not exceed their
    // 11 entries.
    for (int i = 0; i < kCompilerOptionListCount; ++i) {
        EXPECT_STREQ(gNativeOptionLists[i]->header, headers[i]);
        EXPECT_EQ(gNativeOptionLists[i]->flags & 0x700, tools[i]) << i;
        int n = 0;
        // A null pointer ends each list. Only the list's direct entries are counted, not the
        // keywords an option takes: the warning list counts 1, though the table above tries many
        // -w keywords.
        while (gNativeOptionLists[i]->options[n])
            ++n;
        EXPECT_EQ(n, counts[i]) << headers[i];
    }
}

}  // namespace
