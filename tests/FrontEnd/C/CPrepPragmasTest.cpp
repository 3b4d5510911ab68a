#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MemPool.h"
#include "tests/FrontEnd/C/HostCapture.h"

namespace {

constexpr int kIllegalPragma = 87;

// Runs #pragma lines through the lexer and the compiler's pragma hook, as
// a file's compile does.
class PragmaTest : public CompilerMessagesTest {
protected:
    void SetUp() override
    {
        CompilerMessagesTest::SetUp();
        CPrep_InitPragmaTable();
        CPrep_ResetPragmas();
        hooks = PrepCallbacks{};
        hooks.pragma = CPrep_DoPragma;
        CPreprocessor_SetCallbacks(&hooks);
        TakeInitialOptions();
    }
    void TearDown() override
    {
        // Keeps a later reset from falling back to this test's copy.
        initialOptions = nullptr;
        CompilerMessagesTest::TearDown();
    }
    void TakeInitialOptions()
    {
        initialOptions = static_cast<CompilerOptions *>(Mem_GlobalAlloc(sizeof(CompilerOptions)));
        std::memcpy(static_cast<void *>(initialOptions), &copts, sizeof(CompilerOptions));
    }
    static void Run(const std::string &text) { ReadThroughLexer(text); }
    // An option number is a byte offset into CompilerOptions, so this is a writable view of one
    // option. The offset must stay below the size of the structure, which is not checked here.
    static std::uint8_t &Byte(std::uint32_t option) { return reinterpret_cast<std::uint8_t *>(&copts)[option]; }
    // Counts reports by number and ignores their kind, so errors are counted as well as warnings.
    // The total keeps growing until the reports are cleared.
    int Warnings(int number)
    {
        int n = 0;
        for (const HostReport &r : HostCapture::reports)
            n += r.code == 10099 + number;
        return n;
    }
    PrepCallbacks hooks{};
};

// Walks the table up to the row without a name. A generic row has no handler: the low 16 bits of
// its control word are the option's offset, and the words on and off store 1 and 0 there.
TEST_F(PragmaTest, EveryGenericRowSetsItsByteWithOnOffAndReset)
{
    int rows = 0, generic = 0;
    std::set<std::string> names;
    for (const PragmaRow *row = CPrep_PragmaTable; row->name; ++row, ++rows) {
        std::uint32_t option = row->control & 0xFFFF;
        if (row->handler || option == kPragmaNoOption || (row->control & kPragmaIgnored))
            continue;
        ++generic;
        SCOPED_TRACE(row->name);
        // A name that starts with a digit is a number to the lexer, not a
        // pragma name: only __option reaches those rows.
        if (std::isdigit(static_cast<unsigned char>(row->name[0])))
            continue;
        ASSERT_LT(option, sizeof(CompilerOptions));
        std::string name = row->name;
        std::uint8_t before = Byte(option);
        Run("#pragma " + name + " on\n");
        EXPECT_EQ(Byte(option), 1);
        Run("#pragma " + name + " off\n");
        EXPECT_EQ(Byte(option), 0);
        // Two settings, two resets: the first undoes off and gives 1, the second undoes on and
        // gives the value from before.
        Run("#pragma " + name + " reset\n#pragma " + name + " reset\n");
        EXPECT_EQ(Byte(option), before);
        // A third reset falls back to the start of the file.
        Byte(option) = 7;
        Run("#pragma " + name + " reset\n");
        // The 7 stored above makes the write visible even where the option already had its
        // start-of-file value.
        EXPECT_EQ(Byte(option), reinterpret_cast<std::uint8_t *>(initialOptions)[option]);
        names.insert(name);
    }
    // Whoever adds or removes a table row has to change these totals as well.
    EXPECT_EQ(rows, 350);
    EXPECT_EQ(generic, 291);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(HostCapture::reports.empty()) << HostCapture::reports.front().text;
}

TEST_F(PragmaTest, ResetUndoesOnlyItsOwnOptionAndNodesAreShared)
{
    // cplusplus on, on, then three resets: 1, the value before the first on,
    // then the start-of-file value.
    copts.cplusplus = 0;
    // The fixture took its copy before the 0 above was stored, and the third reset must return to
    // this 0.
    TakeInitialOptions();
    Run("#pragma cplusplus on\n#pragma cplusplus on\n");
    EXPECT_EQ(copts.cplusplus, 1);
    Run("#pragma cplusplus reset\n");
    EXPECT_EQ(copts.cplusplus, 1);
    copts.cplusplus = 1;
    Run("#pragma cplusplus reset\n");
    EXPECT_EQ(copts.cplusplus, 0);
    // Nothing is left to undo here; starting from 1 makes the fallback to 0 visible.
    copts.cplusplus = 1;
    Run("#pragma cplusplus reset\n");
    EXPECT_EQ(copts.cplusplus, 0);

    copts.warn_unusedvar = 0;
    copts.warn_padding = 1;
    // warn_padding was set last, yet the reset names warn_unusedvar. It has to find that option's
    // own saved value, not the most recent one.
    Run("#pragma warn_unusedvar on\n#pragma warn_padding off\n#pragma warn_unusedvar reset\n");
    EXPECT_EQ(copts.warn_unusedvar, 0);
    EXPECT_EQ(copts.warn_padding, 0);
    Run("#pragma warn_padding reset\n");
    EXPECT_EQ(copts.warn_padding, 1);
}

struct IllegalCase {
    const char *text;
    int warnings;  // with warn_illpragma on
};

// Every text runs once with warn_illpragma off and once with it on. State carries over between the
// rows, so the row that pushes a pack entry also pops it; otherwise the lone pack(pop) would find
// an entry and not warn. The STDC switches are written in capitals, so ON is accepted and on is
// not.
TEST_F(PragmaTest, IllegalFormsWarnOnlyWhenAskedTo)
{
    static const IllegalCase kCases[] = {
        {"#pragma cplusplus\n", 1},
        {"#pragma cplusplus 1\n", 1},
        {"#pragma cplusplus maybe\n", 1},
        {"#pragma cplusplus list a\n", 1},
        {"#pragma little_endian on\n", 1},
        {"#pragma no_such_pragma\n", 1},
        {"#pragma export list\n", 1},
        {"#pragma STDC FP_CONTRACT on\n", 1},
        {"#pragma STDC FP_CONTRACT ON\n", 0},
        {"#pragma push\n#pragma pop\n", 0},
        {"#pragma warning (disable: 1 2, push)\n", 0},
        {"#pragma warning (bogus)\n", 1},
        {"#pragma pack(3)\n", 1},
        {"#pragma pack(push, 1)\n#pragma pack(pop)\n", 0},
        {"#pragma pack(pop)\n", 1},
        {"#pragma opt_markcounterloops on\n", 0},
        {"#pragma opt_markvariablecounterloops reset\n", 0},
        {"#pragma opt_markcounterloops maybe\n", 1},
    };
    for (const IllegalCase &c : kCases) {
        SCOPED_TRACE(c.text);
        for (int on = 0; on <= 1; ++on) {
            copts.warn_illpragma = std::uint8_t(on);
            // Leaves only this run's reports to be counted.
            ClearReports();
            Run(c.text);
            // The pack stack's own warnings do not ask warn_illpragma.
            int expected = on || !std::strcmp(c.text, "#pragma pack(pop)\n") ? c.warnings : 0;
            EXPECT_EQ(Warnings(kIllegalPragma), expected) << "warn_illpragma " << on;
        }
    }
}

// The x86 code generator runs no loop counter: a loop marked for one would
// lose its induction update, so these switches stay off whatever is said.
TEST_F(PragmaTest, CounterLoopSwitchesStayOffOnThisTarget)
{
    // The lines draw no warning, as the table of illegal forms shows, but neither option may leave
    // 0.
    for (const char *text : {"#pragma opt_markcounterloops on\n", "#pragma opt_markvariablecounterloops on\n",
                             "#pragma opt_markcounterloops on\n#pragma opt_markcounterloops reset\n"}) {
        SCOPED_TRACE(text);
        Run(text);
        EXPECT_EQ(copts.opt_markcounterloops, 0);
        EXPECT_EQ(copts.opt_markvariablecounterloops, 0);
    }
}

TEST_F(PragmaTest, HandlersStoreTheirValues)
{
    // A depth of 0 is stored as 0xFFFF, because a stored 0 stands for smart, as the next lines
    // show.
    Run("#pragma template_depth(100)\n#pragma inline_depth(0)\n#pragma inline_max_size(4000)\n");
    EXPECT_EQ(templateDepthLimit, 100u);
    EXPECT_EQ(std::uint16_t(copts.inline_depth), 0xFFFF);
    EXPECT_EQ(copts.inline_max_size, 4000u);
    Run("#pragma inline_depth(smart)\n#pragma maxerrorcount(off)\n");
    EXPECT_EQ(copts.inline_depth, 0);
    EXPECT_EQ(copts.maxerrorcount, 0u);
    // A value above 32 bits is a number only with long long.
    copts.longlong = 1;
    // The number is limited to 0x7FFFFFFF. Its low 32 bits alone would be 0, the value that off
    // stores.
    Run("#pragma maxerrorcount(0x100000000)\n");
    EXPECT_EQ(copts.maxerrorcount, 0x7FFFFFFFu);
    // A depth out of range is refused with a warning, and the 0 from smart stays.
    Run("#pragma inline_depth(2000)\n");
    EXPECT_EQ(copts.inline_depth, 0);
    EXPECT_EQ(Warnings(kIllegalPragma), 1);
    // This limit is a global outside copts, so it is put back by hand.
    templateDepthLimit = 64;

    // structalignment holds a code, not a byte count: packed is 8 and a pack of 4 is 5. The push
    // saves the option and the pop brings the 2 back.
    copts.structalignment = 2;
    Run("#pragma push\n#pragma options align=packed\n");
    EXPECT_EQ(copts.structalignment, 8);
    Run("#pragma pop\n");
    EXPECT_EQ(copts.structalignment, 2);
    Run("#pragma pack(push, a, 2)\n#pragma pack(push, 4)\n");
    EXPECT_EQ(copts.structalignment, 5);
    // Goes past the unnamed entry to the one named a, and so back to the alignment from before
    // both pushes.
    Run("#pragma pack(pop, a)\n");
    EXPECT_EQ(copts.structalignment, 2);
    Run("#pragma STDC CX_LIMITED_RANGE ON\n#pragma STDC FENV_ACCESS OFF\n");
    EXPECT_EQ(copts.stdc_cx_limitedr, 1);
    EXPECT_EQ(copts.stdc_fenv_access, 0);
    Run("#pragma STDC CX_LIMITED_RANGE DEFAULT\n");
    EXPECT_EQ(copts.stdc_cx_limitedr, 0);
}

TEST_F(PragmaTest, PackStackHolds128Entries)
{
    // The first 128 entries fit, and the 129th is refused with the one warning.
    std::string pushes;
    for (int i = 0; i < 129; ++i)
        pushes += "#pragma pack(push, 1)\n";
    Run(pushes);
    EXPECT_EQ(Warnings(kIllegalPragma), 1);
}

// A level out of range draws message 55 and changes nothing, while x+, which is no number, draws
// message 6. A reset goes back one setting, here from 3 to 2.
TEST_F(PragmaTest, OptimizerSettingsAreRangeChecked)
{
    copts.optimization_level = 1;
    TakeInitialOptions();
    Run("#pragma optimization_level 5\n");
    EXPECT_EQ(Warnings(55), 1);
    EXPECT_EQ(copts.optimization_level, 1);
    Run("#pragma optimization_level 2\n#pragma optimization_level 3\n#pragma optimization_level reset\n");
    EXPECT_EQ(copts.optimization_level, 2);
    Run("#pragma opt_unroll_count 200\n#pragma opt_unroll_count x+\n");
    EXPECT_EQ(Warnings(55), 2);
    EXPECT_EQ(Warnings(6), 1);
}

TEST_F(PragmaTest, PopWithoutPushIsAnError)
{
    Run("#pragma pop\n");
    EXPECT_EQ(Warnings(138), 1);
}

TEST_F(PragmaTest, WarningPragmaSuppressesAndRestoresMessages)
{
    copts.warn_illpragma = 1;
    Run("#pragma warning off (10186)\n#pragma bogus\n");
    EXPECT_EQ(Warnings(kIllegalPragma), 0);
    Run("#pragma warning reset (10186,)\n#pragma bogus\n");
    EXPECT_EQ(Warnings(kIllegalPragma), 1);
    Run("#pragma warning off (10186)\n#pragma warning on (10186)\n#pragma bogus\n");
    EXPECT_EQ(Warnings(kIllegalPragma), 2);
    Run("#pragma warning off (10186\n");
    EXPECT_EQ(Warnings(13), 1);
}

TEST_F(PragmaTest, OptionValues)
{
    copts.cplusplus = 1;
    copts.bool_ = 1;
    copts.warn_illpragma = 1;
    EXPECT_EQ(CInt64_GetLongLong(CPrep_OptionValue("cplusplus", true)), 1);
    EXPECT_EQ(CInt64_GetLongLong(CPrep_OptionValue("bool", true)), 1);
    EXPECT_EQ(CInt64_GetLongLong(CPrep_OptionValue("uchar_bool", true)), 1);
    EXPECT_EQ(CInt64_GetLongLong(CPrep_OptionValue("warning", true)), 0);
    EXPECT_EQ(Warnings(368), 1);
    EXPECT_EQ(CInt64_GetLongLong(CPrep_OptionValue("nonexistent", true)), 0);
    EXPECT_EQ(Warnings(367), 1);
    copts.cplusplus = 0;
    EXPECT_EQ(CInt64_GetLongLong(CPrep_OptionValue("bool", false)), 0);
}

}  // namespace

namespace {

// export sets 0x40 in an object's flags and internal adds 0x10 to it, which makes 0x50. The scope
// is set up first, because the objects have to be in the global namespace to be found by name.
TEST_F(PragmaTest, ListFormMarksGlobalObjects)
{
    CScope_InitState();
    CScope_InitGlobalNamespace();
    Object *f = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
    Object *g = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
    Object *label = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
    *f = Object{};
    *g = Object{};
    *label = Object{};
    f->otype = g->otype = label->otype = ENTRY_KIND_OBJECT;
    // These values decide which objects may be marked: 3 and 0 are accepted, and 2 is refused
    // below.
    f->datatype = 3;
    g->datatype = 0;
    label->datatype = 2;
    CScope_AddObject(CScope_GlobalNamespace, NameTable_GetName("f"), f);
    CScope_AddObject(CScope_GlobalNamespace, NameTable_GetName("g"), g);
    CScope_AddObject(CScope_GlobalNamespace, NameTable_GetName("l"), label);
    copts.warn_illpragma = 1;
    Run("#pragma export list f, g\n");
    EXPECT_EQ(f->flags, 0x40);
    EXPECT_EQ(g->flags, 0x40);
    EXPECT_EQ(Warnings(kIllegalPragma), 0);
    // Four lines, four warnings: a list that ends in a comma, an empty list, an object with
    // datatype 2 and an unknown name.
    Run("#pragma internal list f,\n#pragma import list\n#pragma import list l\n#pragma import list nobody\n");
    EXPECT_EQ(f->flags, 0x50);  // marked before the line ended after the comma
    EXPECT_EQ(Warnings(kIllegalPragma), 4);
}

}  // namespace
