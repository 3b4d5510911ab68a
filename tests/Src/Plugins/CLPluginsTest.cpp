#include "Src/Plugins/CLPlugins.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/CLPrefs.h"
#include "Src/Envir/CLIO.h"
#include "Src/MacEmul/StringTables.h"
#include "Src/OSLib/MacFileTypes.h"
#include "tests/Src/Envir/ChildRun.h"
#include "tests/Src/Plugins/StandInPlugin.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr OSType kCpu = MakeOSType('8', '0', '8', '6');
constexpr OSType kWin = MakeOSType('w', 'i', 'n', 't');
constexpr OSType kQnx = MakeOSType('q', 'n', 'x', ' ');
constexpr OSType kText = MakeOSType('T', 'E', 'X', 'T');
constexpr OSType kCpp = MakeOSType('c', '+', '+', ' ');
constexpr OSType kObj = MakeOSType('i', 'O', 'B', 'J');

class Registry : public ::testing::Test {
protected:
    void SetUp() override { StartStandInFramework(); }
    void TearDown() override
    {
        // the tests' actions capture their own locals
        for (StandInDesc &d : gStandIns)
            d.action = nullptr;
        Plugins_Term();
        Prefs_Terminate();
        ResetStandIns();
        StaticStrings_Reset();
    }

    // Registers stand-in n; answers Plugins_Add's answer. A refused record
    // stays with the caller, who frees it.
    bool Add(int n)
    {
        Plugin *pl = MakeStandIn(n);
        plugins_[n] = pl;
        bool added = Plugins_Add(pl);
        // A false answer does not prove that the registry let go of the record: a plug-in whose
        // initialisation fails is answered with false but stays listed. Freeing it then would
        // leave a dangling entry for Plugins_Term, so the list is searched first.
        if (!added && !InList(pl)) {
            Plugin_Free(pl);
            plugins_[n] = nullptr;
        }
        return added;
    }
    // Compares pointers rather than names, because a refused plug-in may share its name with a
    // listed one.
    static bool InList(Plugin *pl)
    {
        for (Plugin *scan = Plugins_GetList(); scan; scan = scan->next)
            if (scan == pl)
                return true;
        return false;
    }
    static int Count()
    {
        int n = 0;
        for (Plugin *scan = Plugins_GetList(); scan; scan = scan->next)
            n++;
        return n;
    }

    Plugin *plugins_[kStandInSlots] = {};
};

// Describes a linker for the given targets. It has no object flags callback, which the registry
// accepts for a linker but refuses for a compiler.
StandInDesc Linker(const char *name, std::vector<OSType> cpus, std::vector<OSType> oses, uint32_t flags = 0)
{
    StandInDesc d;
    d.name = name;
    // In order: record version, plug-in type, earliest API, flags, language, newest API. The same
    // order holds for the other braced flag records below.
    d.flags = {2, KXDROPINLINKERTYPE, 8, flags, KXANYTYPE, 15};
    d.cpus = std::move(cpus);
    d.oses = std::move(oses);
    d.hasObjectFlagsSlot = false;
    return d;
}

// --- Registration --------------------------------------------------------

struct RefusalCase {
    const char *name;
    // Applied to an otherwise well-formed slot, so each row breaks the description in one way and
    // its reason can be told from the others.
    void (*change)(StandInDesc &);
    const char *reason;
};

// The size rows show that version and size are checked as a pair: version 2 goes with 18 bytes and
// version 1 with 16, and either one with the other's size is refused. Version 3 gets the same size
// message. For the object flags, 0xC0000000 sets the two top bits together and 0x80000001 adds the
// lowest bit to the top one.
const RefusalCase kRefusals[] = {
    {"no flags callback", [](StandInDesc &d) { d.hasFlagsSlot = false; }, "GetDropInFlags callback not found"},
    {"flags callback fails", [](StandInDesc &d) { d.flagsResult = 1; }, "GetDropInFlags callback failed"},
    {"unknown type", [](StandInDesc &d) { d.flags.dropintype = MakeOSType('V', 'C', 'S', ' '); },
     "The plugin type is not supported by this driver"},
    {"earliest API too new", [](StandInDesc &d) { d.flags.earliestCompatibleAPIVersion = 16; },
     "The plugin's earliest compatible API version is too new for this driver"},
    {"version 2 of 16 bytes", [](StandInDesc &d) { d.flagsSize = 16; },
     "The plugin's DropInFlags has an unexpected size"},
    {"version 1 of 18 bytes", [](StandInDesc &d) { d.flags.rsrcversion = 1; },
     "The plugin's DropInFlags has an unexpected size"},
    {"version 3", [](StandInDesc &d) { d.flags.rsrcversion = 3; }, "The plugin's DropInFlags has an unexpected size"},
    {"no entry point", [](StandInDesc &d) { d.hasEntry = false; }, "The plugin has no entry point"},
    {"executable tool with an entry point", [](StandInDesc &d) { d.flags.dropinflags = kDropInIsExecutableTool; },
     "The executable tool stub has an entry point"},
    {"compiler without object flags", [](StandInDesc &d) { d.hasObjectFlagsSlot = false; },
     "GetObjectFlags callback not found in compiler plugin"},
    {"object flags callback fails", [](StandInDesc &d) { d.objectFlagsResult = 1; },
     "The object flags data is out-of-date or invalid"},
    {"object flags version 1", [](StandInDesc &d) { d.objectFlags.version = 1; },
     "The object flags data is out-of-date or invalid"},
    {"object flags with both kinds", [](StandInDesc &d) { d.objectFlags.flags = 0xC0000000u; },
     "The object flags data is out-of-date or invalid"},
    {"object flags with a low bit", [](StandInDesc &d) { d.objectFlags.flags = 0x80000001u; },
     "The object flags data is out-of-date or invalid"},
};

TEST_F(Registry, RefusesAPluginThatDescribesItselfBadly)
{
    for (const RefusalCase &c : kRefusals) {
        SCOPED_TRACE(c.name);
        // A child per row keeps the change to slot 0 from piling up on the next row.
        ChildResult r = RunInChild([&] {
            gStandIns[0].name = "bad";
            gStandIns[0].version = {1, 2, 0, 0};
            c.change(gStandIns[0]);
            std::printf("added=%d count=%d\n", Add(0), Count());
        });
        // A refused plug-in is not listed, unlike one that fails only at initialisation.
        EXPECT_THAT(r.out, HasSubstr("added=0 count=0"));
        EXPECT_THAT(r.err, HasSubstr("The plugin 'bad' (version 'Version 1.2') cannot be used:"));
        EXPECT_THAT(r.err, HasSubstr(c.reason));
        EXPECT_EQ(gStandIns[0].seen.size(), 0u);
    }
}

TEST_F(Registry, AcceptsWellFormedDescriptions)
{
    struct {
        const char *name;
        void (*change)(StandInDesc &);
    } cases[] = {
        {"compiler", [](StandInDesc &) {}},
        {"version 1 of 16 bytes",
         [](StandInDesc &d) {
             // The matching pair for version 1; the refusal table has both mismatches.
             d.flags.rsrcversion = 1;
             d.flagsSize = 16;
         }},
        {"executable linker",
         [](StandInDesc &d) {
             d = Linker("tool", {kCpu}, {kWin}, kDropInIsExecutableTool);
             // An executable tool is accepted only without an entry point, the reverse of the rule
             // for other plug-ins.
             d.hasEntry = false;
         }},
        {"linker with the default object flags", [](StandInDesc &d) { d = Linker("ld", {kCpu}, {kWin}); }},
        {"parser",
         [](StandInDesc &d) {
             d.flags = {2, KXDROPINPARSERTYPE, 7, 0, MakeOSType('S', 'e', 'e', 'p'), 15};
             // A parser brings its own callback table in place of the compiler and linker one.
             d.compilerLinker = false;
             d.parser = true;
         }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // These rows run in this process, so each has to start from fresh slots. The registry was
        // emptied at the end of the previous row, so nothing listed still uses them.
        ResetStandIns();
        c.change(gStandIns[0]);
        EXPECT_TRUE(Add(0));
        EXPECT_EQ(Count(), 1);
        // The registry is restarted for each row; otherwise the count of 1 would hold only for the
        // first.
        Plugins_Term();
        Plugins_Init();
    }
}

TEST_F(Registry, ExecutableToolIsNotInitialised)
{
    gStandIns[0] = Linker("tool", {kCpu}, {kWin}, kDropInIsExecutableTool);
    gStandIns[0].hasEntry = false;
    ASSERT_TRUE(Add(0));
    // No initialisation request was sent, so no context was ever made for it.
    EXPECT_EQ(plugins_[0]->context, nullptr);
    // With no entry point to call, the answer is 2, even for a null context.
    EXPECT_EQ(Plugin_Call(plugins_[0], nullptr), 2);
}

TEST_F(Registry, SecondPluginOfTheSameNameIsRefusedWhateverItsType)
{
    ChildResult r = RunInChild([&] {
        gStandIns[0].name = "twin";
        gStandIns[1] = Linker("twin", {kCpu}, {kWin});
        // The two calls are separate statements because the order in which function arguments are
        // evaluated is not fixed, and slot 0 has to be registered before slot 1.
        bool first = Add(0);
        bool second = Add(1);
        std::printf("%d %d %d\n", first, second, Count());
    });
    EXPECT_EQ(r.out, "1 0 1\n");
    EXPECT_EQ(r.err, "qzcomp: Plugin 'twin' has already been registered\n");
}

TEST_F(Registry, FailedInitialisationIsReportedButThePluginStays)
{
    ChildResult r = RunInChild([&] {
        gStandIns[0].name = "moody";
        // Any non-zero answer would do to make the initialisation request fail.
        gStandIns[0].entryResult = 5;
        bool added = Add(0);
        std::printf("%d %d\n", added, Count());
        // Called inside the child so that the closing request is recorded before the list is
        // printed. The plug-in gets -2 at registration and -1 here, although its initialisation
        // failed.
        Plugins_Term();
        for (const SeenRequest &s : gStandIns[0].seen)
            std::printf("request %d\n", s.request);
    });
    EXPECT_EQ(r.out, "0 1\nrequest -2\nrequest -1\n");
    EXPECT_EQ(r.err, "qzcomp: Could not initialize plugin 'moody'\n");
}

TEST_F(Registry, FunctionalityTheDriverLacksIsReportedButThePluginStays)
{
    struct {
        StandInDesc desc;
        const char *err;
    } cases[] = {
        {[] {
             StandInDesc d;
             d.name = "cc";
             d.flags.dropinflags = 0x00100000u;  // uses target storage
             return d;
         }(),
         "qzcomp: The compiler 'cc' requires functionality not present in the command-line driver.\n"},
        {[] { return Linker("ld", {kCpu}, {kWin}, 0x01000000u); }(),
         "qzcomp: The linker 'ld' requires functionality not present in the command-line driver.\n"},
        {[] {
             StandInDesc d;
             d.flags.dropinflags = 0xB0C00E80u;  // the real compiler's flags
             return d;
         }(),
         ""},
    };
    // Missing functionality costs only a message: Add still answers 1, whereas a failed
    // initialisation makes it answer 0. The last row sets many flags and must print nothing.
    for (auto &c : cases) {
        ChildResult r = RunInChild([&] {
            gStandIns[0] = c.desc;
            bool added = Add(0);
            std::printf("%d %d\n", added, Count());
        });
        EXPECT_EQ(r.out, "1 1\n");
        EXPECT_EQ(r.err, c.err);
    }
}

// --- The plug-in debug listing -------------------------------------------

TEST_F(Registry, PluginDebugDescribesTheDriver)
{
    static const char *const kPanels[] = {"CmdLine Panel", "CmdLine Compiler Panel", "CmdLine Linker Panel"};
    ChildResult r = RunInChild([&] {
        // Makes registration print its listing. Set in the child, so the other tests stay quiet.
        gMain.pluginDebug = 1;
        StandInDesc &d = gStandIns[0];
        d.name = "Command-Line Driver";
        // The language 0 is printed as '----', and the 7 and 15 become the API range.
        d.flags = {2, KXDROPINDRIVERTYPE, 7, 0, 0, 15};
        d.version = {3, 0, 0, 0};
        d.panels.assign(kPanels, kPanels + 3);
        // Without the compiler and linker callbacks the listing leaves out the target and file
        // mapping sections altogether, rather than printing them empty as it does for the linker
        // in the next test.
        d.compilerLinker = false;
        Add(0);
    });
    EXPECT_EQ(r.out, "Initializing 'Command-Line Driver'\n"
                     "Added plugin 'Command-Line Driver', version 'Version 3.0'\n"
                     "Type: 'cldr';  Lang: '----';  API range: 7-15\n"
                     "Pref panels needed:\n"
                     "\t'CmdLine Panel'\n"
                     "\t'CmdLine Compiler Panel'\n"
                     "\t'CmdLine Linker Panel'\n"
                     "Dropin flags:\n"
                     "\n");
}

TEST_F(Registry, PluginDebugDescribesACompilerAndALinker)
{
    ChildResult r = RunInChild([&] {
        gMain.pluginDebug = 1;
        StandInDesc &cc = gStandIns[0];
        cc.name = "C/C++ Compiler";
        cc.flags = {2, KXDROPINCOMPILERTYPE, 8, 0xB0C00E80u, kCpp, 15};
        cc.version = {1, 2, 3, 4};
        cc.cpus = {kCpu};
        // The wildcard is listed as '****'.
        cc.oses = {kWin, KXANYTYPE};
        cc.mappings = {Mapping(kText, ".c"), Mapping(0, ".obj")};
        static const char *const kPanels[] = {"C/C++ Compiler"};
        cc.panels.assign(kPanels, kPanels + 1);
        // The bits 0x80000000 and 0x00000800 are also set in the compiler's flags above, yet the
        // two listings have no flag line in common: the wording of a bit depends on the plug-in
        // type.
        gStandIns[1] = Linker("Tool", {kCpu}, {kWin}, kDropInIsExecutableTool | 0x80000000u | 0x00000800u);
        // As a tool without an entry point is not initialised, the expected text has no
        // 'Initializing' line for it.
        gStandIns[1].hasEntry = false;
        // An all-zero version has no text, and the listing then shows an empty pair of quotes.
        gStandIns[1].version = {0, 0, 0, 0};
        Add(0);
        Add(1);
    });
    EXPECT_EQ(r.out, "Initializing 'C/C++ Compiler'\n"
                     "Added plugin 'C/C++ Compiler', version 'Version 1.2.3 build 4'\n"
                     "Type: 'Comp';  Lang: 'c++ ';  API range: 8-15\n"
                     "Target CPUs: '8086', \n"
                     "Target OSes: 'wint', '****', \n"
                     "File mappings:\n"
                     "\tFile type: 'TEXT'  Extension: '.c'\n"
                     "\tFile type: <none>  Extension: '.obj'\n"
                     "Pref panels needed:\n"
                     "\t'C/C++ Compiler'\n"
                     "Dropin flags:\n"
                     "\tgenerates code,\n"
                     "\tcan preprocess, \n"
                     "\tcan precompile, \n"
                     "\tallow duplicate filenames, \n"
                     "\tallow multiple targets, \n"
                     "\trequires target compile started msg, \n"
                     "\tsupports source-relative includes, \n"
                     "\tsupports compiler querying, \n"
                     "\tsupports mmap'ed files, \n"
                     "\n"
                     "Added plugin 'Tool', version ''\n"
                     "Type: 'Link';  Lang: '****';  API range: 8-15\n"
                     "Target CPUs: '8086', \n"
                     "Target OSes: 'wint', \n"
                     "File mappings:\n"
                     "Pref panels needed:\n"
                     "Dropin flags:\n"
                     "\texecutable tool,\n"
                     "\tcan't disassemble, \n"
                     "\tuses package actions, \n"
                     "\n");
}

TEST_F(Registry, PluginDebugWarnsOfAnOldNewestAPIVersion)
{
    ChildResult r = RunInChild([&] {
        gMain.pluginDebug = 1;
        gStandIns[0].name = "old";
        gStandIns[0].flags.newestAPIVersion = 9;
        Add(0);
    });
    EXPECT_THAT(r.out, HasSubstr("old's newest compatible API version is probably too old for this driver\n"));
    EXPECT_THAT(r.out, HasSubstr("Added plugin 'old'"));
}

// --- Accessors -----------------------------------------------------------

TEST_F(Registry, VersionText)
{
    // Patch and build appear only when they are not zero, so {1, 2, 0, 7} gives "Version 1.2 build
    // 7". Major and minor stay even as "0.0" once a build is set; only four zeros give no text.
    // The row of 65535s is the longest text that 16-bit fields can make.
    struct {
        VersionInfo version;
        const char *text;
    } cases[] = {
        {{3, 0, 0, 0}, "Version 3.0"},
        {{1, 2, 3, 0}, "Version 1.2.3"},
        {{1, 2, 0, 7}, "Version 1.2 build 7"},
        {{0, 0, 0, 9}, "Version 0.0 build 9"},
        {{65535, 65535, 65535, 65535}, "Version 65535.65535.65535 build 65535"},
        {{0, 0, 0, 0}, nullptr},
    };
    for (auto &c : cases) {
        gStandIns[0].version = c.version;
        Plugin *pl = MakeStandIn(0);
        char *text = Plugin_GetVersionText(pl);
        if (c.text)
            EXPECT_STREQ(text, c.text);
        else
            EXPECT_EQ(text, nullptr);
        // The text belongs to the caller. Freeing the null answer of the last row does nothing.
        std::free(text);
        Plugin_Free(pl);
    }
    EXPECT_EQ(Plugin_GetVersionText(nullptr), nullptr);
}

TEST_F(Registry, AccessorsGiveTheirDefaultsWithoutCallbacks)
{
    // Both tables exist but hold only null callbacks, so the accessors have to answer with their
    // defaults instead of calling through them.
    BasePluginCallbacks cb = {};
    CompilerLinkerPluginCallbacks cl = {};
    Plugin *pl = Plugin_New(&cb, &cl, nullptr);
    EXPECT_STREQ(Plugin_GetDropInName(pl), "(no name found)");
    const VersionInfo *vi = Plugin_GetVersionInfo(pl);
    EXPECT_EQ(vi->major + vi->minor + vi->patch + vi->build, 0);
    EXPECT_EQ(Plugin_GetDropInFlags(pl), nullptr);
    EXPECT_EQ(Plugin_GetPluginType(pl), MakeOSType('N', 'O', 'N', 'E'));
    const PanelList *panels = Plugin_GetPanelList(pl);
    EXPECT_EQ(panels->version, 1);
    EXPECT_EQ(panels->count, 0);
    EXPECT_EQ(Plugin_GetFileTypeMappingList(pl), nullptr);
    const TargetList *tl = Plugin_CL_GetTargetList(pl);
    EXPECT_EQ(tl->cpuCount + tl->osCount, 0);
    EXPECT_EQ(Plugin_CL_GetExtMapList(pl)->version, 2);
    // A missing callback yields a default record here. The next test covers a callback that exists
    // but fails, where the answer is null instead.
    const ObjectFlags *of = Plugin_CL_GetObjectFlags(pl);
    ASSERT_NE(of, nullptr);
    EXPECT_EQ(of->version, 2);
    EXPECT_EQ(of->flags, 0u);
    EXPECT_STREQ(of->objFileExt, "");
    // With empty target lists not even a wildcard request matches.
    EXPECT_FALSE(Plugin_CL_MatchesTarget(pl, KXANYTYPE, KXANYTYPE, false));
    Plugin_Free(pl);

    // The base table is the one a plug-in cannot do without; the other two may be null.
    EXPECT_EQ(Plugin_New(nullptr, &cl, nullptr), nullptr);
}

TEST_F(Registry, CompilerWithFailingObjectFlagsHasNone)
{
    gStandIns[0].objectFlagsResult = 3;
    Plugin *pl = MakeStandIn(0);
    EXPECT_EQ(Plugin_CL_GetObjectFlags(pl), nullptr);
    Plugin_Free(pl);
}

TEST_F(Registry, VersionOneDropInFlagsReadZeroAsNewestAPI)
{
    gStandIns[0].flags.rsrcversion = 1;
    // Only the first 16 bytes of the 18-byte record are offered. The newest API version is its
    // last field and lies beyond them, so it reads as 0.
    gStandIns[0].flagsSize = 16;
    Plugin *pl = MakeStandIn(0);
    int32_t size = 0;
    const DropInFlags *df = Plugin_GetDropInFlags(pl, &size);
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(size, 16);
    // fields of the packed record cannot bind to references
    uint16_t newest = df->newestAPIVersion;
    OSType type = df->dropintype;
    EXPECT_EQ(newest, 0);
    EXPECT_EQ(type, KXDROPINCOMPILERTYPE);
    Plugin_Free(pl);
}

TEST_F(Registry, AccessorsAssertTheirPlugin)
{
    // A death test runs its statement in a child process, so the plug-in made below survives the
    // failed assertions and can be used again and freed.
    EXPECT_DEATH(Plugin_GetDropInName(nullptr), "Plugin_GetDropInName: Assertion `pl' failed");
    BasePluginCallbacks cb = {};
    // Only the base table is given, so the compiler and linker accessor and the parser accessor
    // each stop at the check of their own table.
    Plugin *pl = Plugin_New(&cb, nullptr, nullptr);
    // The message is matched as a regular expression, hence the escaped parentheses and star.
    EXPECT_DEATH(Plugin_CL_GetTargetList(pl), "Assertion `pl->cl_cb != \\(\\(void \\*\\)0\\)' failed");
    EXPECT_DEATH(Plugin_Pr_MatchesPanels(pl, 0, nullptr), "Assertion `pl->pr_cb != \\(\\(void \\*\\)0\\)' failed");
    Plugin_Free(pl);
}

TEST_F(Registry, CallWidensTheSixteenBitResultWithItsSign)
{
    // The entry point answers in 16 bits and Plugin_Call in 32. A widening without the sign would
    // turn -1 into 65535 and -32768 into 32768.
    for (int16_t result : {int16_t(0), int16_t(1), int16_t(-1), int16_t(-32768)}) {
        ResetStandIns();
        Plugin *pl = MakeStandIn(0);
        gStandIns[0].entryResult = result;
        KXPluginPrivateContext context = {};
        EXPECT_EQ(Plugin_Call(pl, &context), int32_t(result));
        Plugin_Free(pl);
    }
}

// --- Lists ---------------------------------------------------------------

TEST_F(Registry, PluginListDescribesEveryPlugin)
{
    gStandIns[0].name = "cc";
    gStandIns[0].version = {2, 1, 0, 0};
    gStandIns[1] = Linker("ld", {kCpu}, {kWin}, kDropInIsExecutableTool);
    gStandIns[1].hasEntry = false;
    ASSERT_TRUE(Add(0));
    ASSERT_TRUE(Add(1));
    int32_t count = 0;
    CLPluginInfo *info = nullptr;
    // A null first argument means the whole registry, in the order of registration.
    ASSERT_TRUE(Plugins_GetPluginList(nullptr, &count, &info));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(info[0].plugintype, KXDROPINCOMPILERTYPE);
    EXPECT_EQ(info[0].language, kCpp);
    EXPECT_STREQ(info[0].version, "Version 2.1");
    EXPECT_EQ(info[0].isExecutableTool, 0);
    EXPECT_EQ(info[1].plugintype, KXDROPINLINKERTYPE);
    EXPECT_EQ(info[1].dropinflags, kDropInIsExecutableTool);
    EXPECT_EQ(info[1].isExecutableTool, 1);
    std::free(info);

    // The listing starts at the plug-in given instead of at the head, so from the second of two
    // only one is left.
    ASSERT_TRUE(Plugins_GetPluginList(plugins_[1], &count, &info));
    EXPECT_EQ(count, 1);
    std::free(info);
}

TEST_F(Registry, PanelUnionKeepsTheFirstSpellingOfEachName)
{
    static const char *const kFirst[] = {"CmdLine Panel", "C/C++ Compiler"};
    static const char *const kSecond[] = {"c/c++ compiler", "Linker Panel", "CMDLINE PANEL"};
    gStandIns[0].name = "a";
    gStandIns[0].panels.assign(kFirst, kFirst + 2);
    gStandIns[1] = Linker("b", {kCpu}, {kWin});
    gStandIns[1].panels.assign(kSecond, kSecond + 3);
    ASSERT_TRUE(Add(0));
    ASSERT_TRUE(Add(1));
    int32_t count = 0;
    const char **names = nullptr;
    ASSERT_TRUE(Plugins_GetPrefPanelUnion(nullptr, &count, &names));
    // The five names hold two repeats that differ only in case, which leaves three, in the order
    // in which they were first met.
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[0], "CmdLine Panel");
    EXPECT_STREQ(names[1], "C/C++ Compiler");
    EXPECT_STREQ(names[2], "Linker Panel");
    // Only the array is released; the names in it are the literals above.
    std::free(names);
}

TEST_F(Registry, ApplyStopsAtTheFirstNonZeroAnswer)
{
    gStandIns[0].name = "a";
    gStandIns[1].name = "b";
    gStandIns[2].name = "c";
    // The && operators evaluate from left to right, which fixes the registration order as a, b, c.
    ASSERT_TRUE(Add(0) && Add(1) && Add(2));
    std::vector<std::string> visited;
    int answer = Plugins_Apply(
        [](Plugin *pl, void *arg) {
            auto *seen = static_cast<std::vector<std::string> *>(arg);
            seen->push_back(Plugin_GetDropInName(pl));
            // Answers 7 on the second visit. That value must come back from Plugins_Apply, and "c"
            // must not be visited.
            return seen->size() == 2 ? 7 : 0;
        },
        &visited);
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b"}));
}

TEST_F(Registry, MissingPanelsAreReportedOneByOne)
{
    static const char *const kPanels[] = {"Present", "Absent 1", "Absent 2"};
    ChildResult r = RunInChild([&] {
        // Registered in lower case while the plug-in asks for "Present": panel names are compared
        // ignoring case, so only the two absent ones are reported.
        Prefs_AddPanel(PrefPanel_New("present", nullptr, 4));
        gStandIns[0].name = "needy";
        gStandIns[0].panels.assign(kPanels, kPanels + 3);
        // Not added to the registry; the check of the panels works on a plug-in by itself.
        Plugin *pl = MakeStandIn(0);
        std::printf("%d\n", Plugin_VerifyPanels(pl));
    });
    EXPECT_EQ(r.out, "0\n");
    EXPECT_EQ(r.err, "qzcomp: Preferences for 'Absent 1' not found\n"
                     "qzcomp: Preferences for 'Absent 2' not found\n"
                     "qzcomp: Some preferences needed by the plugin 'needy' have not been registered\n");
}

TEST_F(Registry, FileTypeMappingsOfThePluginsForTheTarget)
{
    static const FileTypeMapping kA[] = {{MakeOSType('A', 'A', 'A', 'A'), "AA", 2, 0, nullptr}};
    static const FileTypeMapping kB[] = {{MakeOSType('B', 'B', 'B', 'B'), "BB", 2, 0, nullptr}};
    static const FileTypeMapping kC[] = {{MakeOSType('C', 'C', 'C', 'C'), "CC", 2, 0, nullptr}};
    static const FileTypeMappingList kListA = {1, kA}, kListB = {1, kB}, kListC = {1, kC};
    ChildResult r = RunInChild([&] {
        gStandIns[0].name = "no target list";
        gStandIns[0].flags = {2, KXDROPINDRIVERTYPE, 7, 0, 0, 15};
        // Without the compiler and linker callbacks there are no targets to compare, and the
        // mappings are taken whatever the target is.
        gStandIns[0].compilerLinker = false;
        gStandIns[0].fileTypes = &kListA;
        gStandIns[1].name = "for the target";
        // The wildcard OS covers the wanted one, so BB is added. Slot 2 lists only another OS, and
        // CC stays unknown.
        gStandIns[1].oses = {KXANYTYPE};
        gStandIns[1].fileTypes = &kListB;
        gStandIns[2].name = "for another target";
        gStandIns[2].oses = {kQnx};
        gStandIns[2].fileTypes = &kListC;
        // A plug-in without mappings must not make the whole call fail; the answer is still 1.
        gStandIns[3].name = "no mappings";
        for (int i = 0; i < 4; i++)
            Add(i);
        std::printf("%d\n", Plugins_AddFileTypeMappingsForTarget(nullptr, kCpu, kWin));
        for (const char *data : {"AA", "BB", "CC"}) {
            // Starts at 0, so data that no mapping recognises prints as 00000000. The four bytes
            // of 'AAAA' print as 41414141.
            uint32_t type = 0;
            OS_GetMacFileTypeFromData(data, 2, &type);
            std::printf("%s %08x\n", data, type);
        }
    });
    EXPECT_EQ(r.out, "1\nAA 41414141\nBB 42424242\nCC 00000000\n");
}

TEST_F(Registry, ObjectFileIsWrittenByThePluginWhenItCan)
{
    // A writable array, because mkdtemp replaces the X's in place.
    char dir[] = "/tmp/qzpluginsXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    OSSpec src, out;
    ASSERT_EQ(OS_MakeFileSpec((std::string(dir) + "/a.c").c_str(), &src), 0);
    ASSERT_EQ(OS_MakeFileSpec((std::string(dir) + "/a.obj").c_str(), &out), 0);
    OSHandle data;
    ASSERT_EQ(OS_NewHandle(0, &data), 0);
    ASSERT_EQ(OS_AppendHandle(&data, "OBJ", 3), 0);

    // With this callback the plug-in is in charge: its result decides the answer, 0 for true and 1
    // for false, and the registry writes no file of its own.
    gStandIns[0].hasWriteObjectSlot = true;
    Plugin *writer = MakeStandIn(0);
    EXPECT_TRUE(Plugin_CL_WriteObjectFile(writer, &src, &out, 0, 0, &data));
    gStandIns[0].writeObjectResult = 1;
    EXPECT_FALSE(Plugin_CL_WriteObjectFile(writer, &src, &out, 0, 0, &data));
    // Both calls reached the plug-in, the failed one included. The number in parentheses is the
    // size of the data.
    EXPECT_EQ(gStandIns[0].written, (std::vector<std::string>{"a.c -> a.obj (3)", "a.c -> a.obj (3)"}));
    EXPECT_FALSE(OS_IsFile(&out));
    Plugin_Free(writer);

    // Slot 1 has no such callback, so the data is written to the output file directly.
    Plugin *plain = MakeStandIn(1);
    EXPECT_TRUE(Plugin_CL_WriteObjectFile(plain, &src, &out, MakeOSType('K', 'X', 'I', 'E'), 0, &data));
    std::string path = std::string(dir) + "/a.obj";
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    // Asks for 8 bytes and gets 3, which shows that nothing was added to the data. The zeroed
    // buffer then ends the string.
    EXPECT_EQ(std::fread(buf, 1, sizeof(buf), f), 3u);
    std::fclose(f);
    EXPECT_STREQ(buf, "OBJ");
    Plugin_Free(plain);
    OS_FreeHandle(&data);
    // The file goes first, since rmdir removes only an empty directory.
    std::remove(path.c_str());
    ::rmdir(dir);
}

// --- Matching and lookups ------------------------------------------------

TEST_F(Registry, TargetMatching)
{
    // A wildcard in the request matches exactly, but a wildcard in the plug-in's own list matches
    // only loosely. So {kCpu} with {KXANYTYPE} serves kQnx in a loose search and not in an exact
    // one. Both lists need a matching entry: with either one empty nothing matches, not even a
    // request of wildcards.
    struct {
        const char *name;
        std::vector<OSType> cpus, oses;
        OSType cpu, os;
        bool loose, exact;
    } cases[] = {
        {"same target", {kCpu}, {kWin}, kCpu, kWin, true, true},
        {"wanted wildcards", {kCpu}, {kWin}, KXANYTYPE, KXANYTYPE, true, true},
        {"listed wildcard OS", {kCpu}, {KXANYTYPE}, kCpu, kQnx, true, false},
        {"listed wildcard CPU", {KXANYTYPE}, {kWin}, kCpu, kWin, true, false},
        {"other OS", {kCpu}, {kWin}, kCpu, kQnx, false, false},
        {"second OS of the list", {kCpu}, {kQnx, kWin}, kCpu, kWin, true, true},
        {"CPUs but no OSes", {kCpu}, {}, KXANYTYPE, KXANYTYPE, false, false},
        {"OSes but no CPUs", {}, {KXANYTYPE}, KXANYTYPE, KXANYTYPE, false, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        gStandIns[0].cpus = c.cpus;
        gStandIns[0].oses = c.oses;
        Plugin *pl = MakeStandIn(0);
        EXPECT_EQ(Plugin_CL_MatchesTarget(pl, c.cpu, c.os, false), c.loose);
        EXPECT_EQ(Plugin_CL_MatchesTarget(pl, c.cpu, c.os, true), c.exact);
        Plugin_Free(pl);
    }
}

TEST_F(Registry, TypeMatching)
{
    // The same rule as for targets: a wildcard in the request is an exact match, while a wildcard
    // language of the plug-in is only a loose one. A differing type or language matches neither
    // way.
    struct {
        OSType plLang, type, lang;
        bool loose, exact;
    } cases[] = {
        {kCpp, KXDROPINCOMPILERTYPE, kCpp, true, true},
        {kCpp, KXANYTYPE, KXANYTYPE, true, true},
        {kCpp, KXDROPINLINKERTYPE, kCpp, false, false},
        {KXANYTYPE, KXDROPINCOMPILERTYPE, kCpp, true, false},
        {MakeOSType('p', 'a', 's', 'c'), KXDROPINCOMPILERTYPE, kCpp, false, false},
    };
    for (auto &c : cases) {
        gStandIns[0].flags.edit_language = c.plLang;
        Plugin *pl = MakeStandIn(0);
        EXPECT_EQ(Plugin_MatchesType(pl, c.type, c.lang, false), c.loose);
        EXPECT_EQ(Plugin_MatchesType(pl, c.type, c.lang, true), c.exact);
        Plugin_Free(pl);
    }
}

TEST_F(Registry, LinkerLookupPrefersTheFirstExactElseTheLastLooseMatch)
{
    // Matches kWin only loosely, so "windows" wins there although it comes later. For a wildcard
    // OS both match exactly, and this one wins by being first.
    gStandIns[0] = Linker("any-os", {kCpu}, {KXANYTYPE});
    gStandIns[1] = Linker("windows", {kCpu}, {kWin});
    gStandIns[2] = Linker("pre", {kCpu}, {kWin}, kLinkerIsPreLinker);
    // Matches kQnx loosely and is last in the list, but GetLinker passes over it as a post-linker,
    // and GetDisassembler because it cannot disassemble. Both answer "any-os" instead.
    gStandIns[3] = Linker("post", {kCpu}, {KXANYTYPE}, kLinkerIsPostLinker | kLinkerCantDisassemble);
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(Add(i));
    struct {
        Plugin *(*lookup)(Plugin *, OSType, OSType);
        OSType os;
        const char *answer;
    } cases[] = {
        {Plugins_GetLinker, kWin, "windows"},      {Plugins_GetLinker, kQnx, "any-os"},
        {Plugins_GetLinker, KXANYTYPE, "any-os"},  {Plugins_GetPreLinker, kWin, "pre"},
        {Plugins_GetPreLinker, kQnx, nullptr},     {Plugins_GetPostLinker, kQnx, "post"},
        {Plugins_GetDisassembler, kQnx, "any-os"}, {Plugins_GetDisassembler, kWin, "windows"},
    };
    for (auto &c : cases) {
        Plugin *pl = c.lookup(nullptr, kCpu, c.os);
        if (c.answer) {
            ASSERT_NE(pl, nullptr) << c.answer;
            EXPECT_STREQ(Plugin_GetDropInName(pl), c.answer);
        } else {
            EXPECT_EQ(pl, nullptr);
        }
    }
    // The search starts at "windows", so "any-os" is out of reach and nothing else serves kQnx as
    // a plain linker.
    EXPECT_EQ(Plugins_GetLinker(plugins_[1], kCpu, kQnx), nullptr);
    EXPECT_EQ(Plugins_GetLinker(nullptr, MakeOSType('P', 'P', 'C', ' '), kWin), nullptr);
}

TEST_F(Registry, MatchTargetNeedsTheExactLanguageForAnExactMatch)
{
    gStandIns[0].name = "any-language";
    // A loose match for C++, so the first exact one, "c++", is taken and "c++ again" is not
    // reached. For another language this is the only match left.
    gStandIns[0].flags.edit_language = KXANYTYPE;
    gStandIns[1].name = "c++";
    gStandIns[2].name = "c++ again";
    ASSERT_TRUE(Add(0) && Add(1) && Add(2));
    Plugin *pl = Plugins_MatchTarget(nullptr, kCpu, kWin, KXDROPINCOMPILERTYPE, kCpp);
    EXPECT_EQ(pl, plugins_[1]);
    pl = Plugins_MatchTarget(nullptr, kCpu, kWin, KXDROPINCOMPILERTYPE, MakeOSType('p', 'a', 's', 'c'));
    EXPECT_EQ(pl, plugins_[0]);
    EXPECT_EQ(Plugins_MatchTarget(nullptr, kCpu, kQnx, KXDROPINCOMPILERTYPE, kCpp), nullptr);
}

TEST_F(Registry, CompilerForAFile)
{
    gStandIns[0].name = "cc";
    gStandIns[0].mappings = {Mapping(kText, ".c"), Mapping(kText, ".h", kExtMapIgnored)};
    gStandIns[1].name = "importer";
    // The lookups in the table ask for any language, so this unusual one does not keep the plug-in
    // out.
    gStandIns[1].flags.edit_language = MakeOSType('?', '?', '?', '?');
    gStandIns[1].objectFlags.flags = kObjectFlagsGeneratesResources;
    // With no file type, this entry answers a typed request by extension and only loosely. That is
    // why a TEXT file named .LIB goes to "cc", which knows the type.
    gStandIns[1].mappings = {Mapping(kObj, ".obj"), Mapping(0, ".lib")};
    gStandIns[2].name = "any-os";
    // Only a loose match for kWin. It gets .asm there when no type is given, but loses a TEXT file
    // to "cc", which matches the target exactly.
    gStandIns[2].oses = {KXANYTYPE};
    gStandIns[2].mappings = {Mapping(kText, ".asm")};
    gStandIns[3].name = "stub";
    // Names extensions that "cc" does not, for a type that "cc" does know. For a TEXT file named
    // .res, "cc" matches by type alone and comes first in the list, yet this plug-in is chosen
    // because it names both.
    gStandIns[3].mappings = {Mapping(kText, ".def"), Mapping(kText, ".res")};
    ASSERT_TRUE(Add(0) && Add(1) && Add(2) && Add(3));
    struct {
        OSType filetype;
        const char *extension;
        OSType os;
        const char *answer;
    } cases[] = {
        {kText, ".c", kWin, "cc"},
        {0, ".C", kWin, "cc"},  // extensions compare ignoring case
        {0, ".obj", kWin, "importer"},
        {kObj, ".obj", kWin, "importer"},
        {kText, ".p", kWin, "cc"},  // a known type alone matches exactly
        {kText, ".LIB", kWin, "cc"},
        {kObj, ".LIB", kWin, "importer"},  // by extension, loosely
        {kText, ".asm", kQnx, "any-os"},   // the only target match, loosely
        {0, ".asm", kWin, "any-os"},
        {kText, ".c", kQnx, nullptr},  // the target matches, the mapping does not
        {kObj, ".p", kWin, "importer"},
        {MakeOSType('B', 'I', 'N', ' '), ".p", kWin, nullptr},
        // a later plug-in that names the extension for the type comes first
        {kText, ".res", kWin, "stub"},
        {kText, ".DEF", kWin, "stub"},
        {kText, ".asm", kWin, "cc"},  // named, but only for another target
        {kText, "", kWin, "cc"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.extension);
        Plugin *pl =
            Plugins_GetCompilerForFile(nullptr, KXDROPINCOMPILERTYPE, kCpu, c.os, c.filetype, c.extension, KXANYTYPE);
        if (c.answer) {
            ASSERT_NE(pl, nullptr);
            EXPECT_STREQ(Plugin_GetDropInName(pl), c.answer);
        } else {
            EXPECT_EQ(pl, nullptr);
        }
    }
    // The same file that "cc" takes above finds no compiler when a language is asked for that no
    // plug-in here has.
    EXPECT_EQ(Plugins_GetCompilerForFile(nullptr, KXDROPINCOMPILERTYPE, kCpu, kWin, kText, ".c",
                                         MakeOSType('p', 'a', 's', 'c')),
              nullptr);
}

TEST_F(Registry, FileMappingFlagsComeFromTheFirstExactElseTheLastLooseEntry)
{
    // The flags 1 to 5 tell which entry was chosen. No type with .PCH fits entries 4 and 5
    // exactly, and the first gives 4. The type 'BIN ' fits both only loosely, and the last gives
    // 5. TEXT with .x falls to entry 3, whose extension is empty.
    gStandIns[0].mappings = {
        Mapping(kText, ".c", 1), Mapping(0, ".c", 2),   Mapping(kText, "", 3),
        Mapping(0, ".pch", 4),   Mapping(0, ".pch", 5),
    };
    Plugin *pl = MakeStandIn(0);
    struct {
        OSType type;
        const char *extension;
        bool found;
        uint32_t flags;
    } cases[] = {
        {kText, ".c", true, 1},
        {0, ".c", true, 2},
        {kText, ".x", true, 3},
        {0, ".PCH", true, 4},
        {MakeOSType('B', 'I', 'N', ' '), ".pch", true, 5},
        {0, ".x", false, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.extension);
        // Starts at a value that no entry has, so the last row proves that the flags are set to 0
        // when nothing is found.
        uint32_t flags = 99;
        EXPECT_EQ(Plugin_CL_GetFileMappingFlags(pl, c.type, c.extension, &flags), c.found);
        EXPECT_EQ(flags, c.flags);
    }
    Plugin_Free(pl);
}

TEST_F(Registry, ParserLookup)
{
    static const char *const kPanels[] = {"CmdLine Panel", "C/C++ Compiler", "Linker Panel"};
    ChildResult r = RunInChild([&] {
        gStandIns[0].name = "cc";
        StandInDesc parser;
        parser.flags = {2, KXDROPINPARSERTYPE, 7, 0, MakeOSType('S', 'e', 'e', 'p'), 15};
        parser.compilerLinker = false;
        parser.parser = true;
        // The type of "cc", the plug-in whose options have to be parsed. Slot 3 replaces this list
        // and so drops out, though it has the wanted language and supports all the panels.
        parser.servedTypes = {KXDROPINCOMPILERTYPE};
        gStandIns[1] = parser;
        gStandIns[1].name = "partial";
        // Supports one of the three panels asked for. It is still chosen when its language is
        // requested, and the two panels it lacks are then listed.
        gStandIns[1].servedPanels = {"CmdLine Panel"};
        gStandIns[2] = parser;
        gStandIns[2].name = "other language";
        gStandIns[2].flags.edit_language = MakeOSType('M', 'P', 'W', ' ');
        gStandIns[2].servedPanels = {"CmdLine Panel", "C/C++ Compiler", "Linker Panel"};
        gStandIns[3] = parser;
        gStandIns[3].name = "only parsers";
        gStandIns[3].servedTypes = {KXDROPINPARSERTYPE, KXDROPINDRIVERTYPE};
        gStandIns[3].servedPanels = gStandIns[2].servedPanels;
        for (int i = 0; i < 4; i++)
            Add(i);
        int32_t count = 0;
        CLPluginInfo *info = nullptr;
        Plugins_GetPluginList(nullptr, &count, &info);
        OSType seep = MakeOSType('S', 'e', 'e', 'p');
        Plugin *pl = Plugins_GetParser(seep, count, info, 3, kPanels, kCpu, kWin);
        std::printf("seep: %s\n", pl ? Plugin_GetDropInName(pl) : "none");
        // With any language allowed, "other language" is preferred because it supports all three
        // panels, while "partial" comes earlier but lacks two. Nothing is reported about panels
        // this time.
        pl = Plugins_GetParser(KXANYTYPE, count, info, 3, kPanels, kCpu, kWin);
        std::printf("any: %s\n", pl ? Plugin_GetDropInName(pl) : "none");
        // No parser has this language, and neither of the others is used in its place.
        pl = Plugins_GetParser(MakeOSType('x', 'x', 'x', 'x'), count, info, 3, kPanels, kCpu, kWin);
        std::printf("xxxx: %s\n", pl ? Plugin_GetDropInName(pl) : "none");
        std::free(info);
    });
    // The panels the chosen parser refused, as status messages, before the answers.
    EXPECT_THAT(r.out, ::testing::MatchesRegex("The command-line parser does not support these panels:\n"
                                               "\\s*C/C\\+\\+ Compiler\n+\\s*Linker Panel\n+"
                                               "seep: partial\n"
                                               "any: other language\n"
                                               "xxxx: none\n"));
}

}  // namespace
