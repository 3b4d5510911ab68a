// Start-up, the driver loop and the exit status of a run.
//
// Every case runs the framework in a forked child, since start-up registers
// process-wide tables that can be set up only once. The test binary plays
// the tool glue: its hooks register a stand-in compiler and, when a case
// asks for one, a stand-in command-line parser whose parse request decides
// how the run ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Src/CLMain.h"
#include "Src/CLPluginRequests.h"
#include "Src/CLPrefs.h"
#include "Src/Library/PluginAPI.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/OSLib/Posix.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"
#include "Src/Envir/ChildRun.h"
#include "tests/Src/StandInCompiler.h"

namespace {

// ---------------------------------------------------------------------------
// The stand-in tool glue

enum class ParserMode {
    // No parser is registered at all, so Parser_Main does not get to see this value.
    None,
    Succeed,
    Build,
    BuildAndLink,
    Fail,
    UserBreak,
    SecondUserBreak,
    OutOfMemory,
    Outputs,
    ArgLists
};

struct Glue {
    int failStep = 0;  // 2, 3 or 4: that start-up hook fails
    ParserMode parser = ParserMode::None;
    uint32_t compilerFlags = 0;                // drop-in flags of the stand-in compiler
    OSType pluginType = KXDROPINCOMPILERTYPE;  // the program's own type
    OSType linkerOS = 0;                       // register the three stand-in linkers for this OS
    bool timing = false;                       // the parser asks for timing statistics
    std::string outputFile;                    // -o and the output directory the parser stores
    std::string outputDir;
    bool logOutputDir = false;  // the compiler notes the target's output directory
    bool toolLinker = false;    // register a linker that is an executable tool
    std::string log;            // requests the stand-ins received
} gGlue;

const OSType kCPU = MakeOSType('8', '0', '8', '6');
const OSType kOS = MakeOSType('w', 'i', 'n', 't');
const OSType kLang = MakeOSType('c', '+', '+', ' ');

void Log(char who, int32_t request) { gGlue.log += who + std::to_string(request) + " "; }

// Relies on the request number being the first 32-bit field of the context, whatever the kind of
// plug-in.
int32_t RequestOf(KXPluginPrivateContext *context) { return *reinterpret_cast<int32_t *>(context); }

// Stores a panel as the parser callbacks do: replace the data, then tell
// the driver.
void StorePanel(const char *name, const void *data, uint32_t size)
{
    // The panel must already be registered. When it is not, the assertion returns from this
    // function alone: nothing is stored, the hook is not told, and the parser carries on.
    PrefPanel *panel = Prefs_FindPanel(name);
    ASSERT_NE(panel, nullptr) << name;
    OSHandle h;
    ASSERT_EQ(OS_NewHandle(size, &h), 0);
    std::memcpy(OS_LockHandle(&h), data, size);
    OS_UnlockHandle(&h);
    PrefPanel_PutData(panel, &h);
    OS_FreeHandle(&h);
    if (gMainPanelHook)
        gMainPanelHook(name);
}

// The state decides how far the run goes: 1 builds nothing, 2 compiles, 3 compiles and links. The
// linker panel is stored in each case, also when no link follows.
void StoreBuildState(uint16_t state)
{
    CmdLinePanel panel{};
    panel.version = kCmdLinePanelVersion;
    panel.state = state;
    panel.maxErrors = 100;
    panel.timeWorking = gGlue.timing;
    StorePanel(kCmdLinePanelName, &panel, sizeof panel);
    CmdLineLinkerPanel linker = {kCmdLineLinkerPanelVersion, 1, 1, 0, 1};
    StorePanel(kCmdLineLinkerPanelName, &linker, sizeof linker);
}

// Stand-in compiler.
int16_t Compiler_Main(KXPluginPrivateContext *context)
{
    Log('C', RequestOf(context));
    // The first request comes while the plug-in is being registered, so gTarg may still be null
    // and is tested before use.
    if (gGlue.logOutputDir && gTarg)
        gGlue.log += std::string("dir=") + OS_PathSpecToString(&gTarg->outputDirectory) + " ";
    return 0;
}
int16_t Compiler_GetDropInFlags(const DropInFlags **flags, int32_t *size)
{
    static DropInFlags df;
    df = {2, KXDROPINCOMPILERTYPE, 8, gGlue.compilerFlags, kLang, 15};
    *flags = &df;
    *size = sizeof df;
    return 0;
}
const BasePluginCallbacks kCompilerBase = {Compiler_Main,
                                           Compiler_GetDropInFlags,
                                           StandInCompiler_GetName,
                                           StandInCompiler_GetName,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr};
const CompilerLinkerPluginCallbacks kCompilerCL = {StandInCompiler_GetTargetList,  nullptr, nullptr, nullptr,
                                                   StandInCompiler_GetObjectFlags, nullptr};

// Stand-in pre-linker (0), linker (1) and post-linker (2).
template <int N> int16_t Linker_Main(KXPluginPrivateContext *context)
{
    // Indexing the string by N gives R for the pre-linker, L for the linker and O for the
    // post-linker, the letters used in the expected logs.
    Log("RLO"[N], RequestOf(context));
    // The linker names an output, so the post-linker has something to do.
    if (N == 1 && RequestOf(context) == reqTargetInfo)
        reinterpret_cast<KXCompilerLinkerContext *>(context)->targetInfo->outputType = 1;
    return 0;
}
template <int N> int16_t Linker_GetDropInFlags(const DropInFlags **flags, int32_t *size)
{
    // The flag word tells the three linkers apart; the other fields are the same. Each N has its
    // own static record, so the returned pointers stay distinct.
    static const uint32_t kFlags[] = {0x08000000u, 0, 0x40000000u};
    static const DropInFlags df = {2, KXDROPINLINKERTYPE, 8, kFlags[N], KXANYTYPE, 15};
    *flags = &df;
    *size = sizeof df;
    return 0;
}
template <int N> int16_t Linker_GetName(const char **name)
{
    static const char *const kNames[] = {"Test Pre-Linker", "Test Linker", "Test Post-Linker"};
    *name = kNames[N];
    return 0;
}
int16_t Linker_GetTargetList(const TargetList **targets)
{
    static TargetList list;
    // The OS entry points straight at gGlue.linkerOS, so the case chooses the target the linkers
    // claim. The processor always matches the static target; with kOS the linkers are accepted,
    // with 'qnx ' the run ends in a fatal error.
    list = {1, 1, &kCPU, 1, &gGlue.linkerOS};
    *targets = &list;
    return 0;
}
template <int N>
const BasePluginCallbacks kLinkerBase = {
    Linker_Main<N>, Linker_GetDropInFlags<N>, Linker_GetName<N>, Linker_GetName<N>, nullptr, nullptr, nullptr, nullptr,
    nullptr};
const CompilerLinkerPluginCallbacks kLinkerCL = {Linker_GetTargetList, nullptr, nullptr, nullptr, nullptr, nullptr};

// Stand-in linker run as a separate program: it has no entry point.
int16_t Tool_GetDropInFlags(const DropInFlags **flags, int32_t *size)
{
    // kDropInIsExecutableTool goes with the null entry point in kToolBase: the driver has to start
    // a program instead of sending requests. The target list below matches the static target, so
    // the tool is picked and the run gets as far as looking for 'testlink'.
    static const DropInFlags df = {2, KXDROPINLINKERTYPE, 8, kDropInIsExecutableTool, KXANYTYPE, 15};
    *flags = &df;
    *size = sizeof df;
    return 0;
}
int16_t Tool_GetName(const char **name)
{
    *name = "testlink";
    return 0;
}
int16_t Tool_GetTargetList(const TargetList **targets)
{
    static const TargetList list = {1, 1, &kCPU, 1, &kOS};
    *targets = &list;
    return 0;
}
const BasePluginCallbacks kToolBase = {
    nullptr, Tool_GetDropInFlags, Tool_GetName, Tool_GetName, nullptr, nullptr, nullptr, nullptr, nullptr};
const CompilerLinkerPluginCallbacks kToolCL = {Tool_GetTargetList, nullptr, nullptr, nullptr, nullptr, nullptr};

// Stand-in command-line parser.
int16_t Parser_Main(KXPluginPrivateContext *context)
{
    int32_t request = RequestOf(context);
    Log('P', request);
    // Requests other than the parse request, such as -2 on registration and -1 at the end, are
    // only logged and succeed.
    if (request != 1)
        return 0;
    switch (gGlue.parser) {
    case ParserMode::None:
    case ParserMode::Succeed: StoreBuildState(1); return 0;
    case ParserMode::Build: StoreBuildState(2); return 0;
    case ParserMode::BuildAndLink: StoreBuildState(3); return 0;
    case ParserMode::Fail: return 1;
    // raise returns after the handler has run, so the break is already known when the parse
    // request fails. One break still lets the run send its terminate requests and exit with 2; a
    // second one, in the next case, ends the process inside raise, and the return after it is not
    // reached.
    case ParserMode::UserBreak: std::raise(SIGINT); return 1;
    case ParserMode::SecondUserBreak:
        std::raise(SIGINT);
        std::raise(SIGINT);
        return 1;
    // 2 to the power 62 bytes cannot be had, so xmalloc ends the run and the return is not
    // reached.
    case ParserMode::OutOfMemory: xmalloc("parser", size_t(1) << 62); return 0;
    case ParserMode::Outputs: {
        StoreBuildState(2);
        CmdLineCompilerPanel panel{};
        panel.version = kCmdLineCompilerPanelVersion;
        std::snprintf(panel.outMakefile, sizeof panel.outMakefile, "%s", gGlue.outputFile.c_str());
        std::snprintf(panel.outputDir, sizeof panel.outputDir, "%s", gGlue.outputDir.c_str());
        StorePanel(kCmdLineCompilerPanelName, &panel, sizeof panel);
        return 0;
    }
    case ParserMode::ArgLists: {
        StoreBuildState(1);
        // Static, because pointers to these lists are left in the context when the function
        // returns. The strings are arrays rather than literals because the vectors take pointers
        // to writable characters.
        static char a[] = "-a", b[] = "-b", prog[] = "prog", x[] = "-x";
        static char *panelArgs[] = {a, b, nullptr};
        static char *pluginArgs[] = {prog, x, nullptr};
        auto *pc = reinterpret_cast<KXParserContext *>(context);
        // The count of 2 leaves out the null at the end. The same list goes to every panel and,
        // below, another to every plug-in, where "prog" stands in the place of a program name.
        for (int32_t i = 0; i < pc->numPanels; i++)
            pc->panelArgs[i] = {2, panelArgs, nullptr};
        for (int32_t i = 0; i < pc->numPlugins; i++)
            pc->pluginArgs[i] = {2, pluginArgs, nullptr};
        return 0;
    }
    }
    return 0;
}
int16_t Parser_GetDropInFlags(const DropInFlags **flags, int32_t *size)
{
    static const DropInFlags df = {2, KXDROPINPARSERTYPE, 7, 0, MakeOSType('S', 'e', 'e', 'p'), 15};
    *flags = &df;
    *size = sizeof df;
    return 0;
}
int16_t Parser_GetName(const char **name)
{
    *name = "Test Parser";
    return 0;
}
// Accepts whatever plug-in it is asked about, as Parser_MatchesPanels does for panel lists, so the
// parser is not turned down by its own answers.
int16_t Parser_Matches(const CLPluginInfo *, OSType, OSType, Boolean *match)
{
    *match = 1;
    return 0;
}
int16_t Parser_MatchesPanels(int32_t, const char *const *, Boolean *match)
{
    *match = 1;
    return 0;
}
const BasePluginCallbacks kParserBase = {
    Parser_Main, Parser_GetDropInFlags, Parser_GetName, Parser_GetName, nullptr, nullptr, nullptr, nullptr, nullptr};
const ParserPluginCallbacks kParserPr = {Parser_Matches, Parser_MatchesPanels};

}  // namespace

// The framework calls these functions by name, so they stand outside the unnamed namespace. A
// failing step stops the start-up there: step 2 fails before any plug-in exists, step 4 after the
// built-in ones are registered.
bool RegisterStaticTargetResources() { return gGlue.failStep != 2; }

bool RegisterStaticTargetPlugins()
{
    // Registration sends request -2 at once, so the order here is the order at the head of a log:
    // C, P, then R, L and O.
    if (!RegisterStaticCompilerLinkerPlugin(&kCompilerBase, &kCompilerCL))
        return false;
    if (gGlue.parser != ParserMode::None && !RegisterStaticParserPlugin(&kParserBase, &kParserPr))
        return false;
    // linkerOS does two jobs: zero means no linkers, any other value is the OS they claim.
    if (gGlue.linkerOS && (!RegisterStaticCompilerLinkerPlugin(&kLinkerBase<0>, &kLinkerCL) ||
                           !RegisterStaticCompilerLinkerPlugin(&kLinkerBase<1>, &kLinkerCL) ||
                           !RegisterStaticCompilerLinkerPlugin(&kLinkerBase<2>, &kLinkerCL)))
        return false;
    if (gGlue.toolLinker && !RegisterStaticCompilerLinkerPlugin(&kToolBase, &kToolCL))
        return false;
    // Step 3 fails only after the plug-ins are in, which is why that run still logs "C-2 P-2 ".
    return gGlue.failStep != 3;
}

bool RegisterStaticParserToolInfo() { return gGlue.failStep != 4; }

void GetStaticTarget(OSType *cpu, OSType *os)
{
    *cpu = kCPU;
    *os = kOS;
}

void GetStaticPluginType(OSType *language, OSType *type)
{
    *language = kLang;
    *type = gGlue.pluginType;
}

void GetStaticParserPluginType(OSType *language) { *language = MakeOSType('S', 'e', 'e', 'p'); }

namespace {

// An argument vector the start-up may rearrange.
struct Argv {
    // ptrs points into the strings of texts, and a short text lives inside the string object
    // itself. The strings must therefore stay where they are once the pointers are taken; a copied
    // Argv would still point into the original.
    std::vector<std::string> texts;
    std::vector<char *> ptrs;

    // All texts are in place before the first pointer is taken, and the list ends in a null as the
    // one given to main does. data() gives writable characters, which a literal would not.
    explicit Argv(std::vector<std::string> args) : texts(std::move(args))
    {
        for (std::string &t : texts)
            ptrs.push_back(t.data());
        ptrs.push_back(nullptr);
    }
    int argc() const { return int(texts.size()); }
    char **argv() { return ptrs.data(); }
};

// The test binary itself stands for the program's executable.
const char *const kSelf = "/proc/self/exe";

// Plug-in debugging prints the registrations before what a case prints.
std::string After(const std::string &out, const char *marker = "@")
{
    // The last marker counts, so "log@3: x" becomes "3: x"; with no marker the whole output comes
    // back. What a case prints after its marker must not contain another one.
    size_t at = out.rfind(marker);
    return at == std::string::npos ? out : out.substr(at + 1);
}

std::string RemainingArgs()
{
    std::string text = std::to_string(gMain.argc) + ":";
    for (int i = 0; i < gMain.argc; i++)
        text += std::string(" ") + gMain.argv[i];
    // The null must stand at index argc. When argc is 0, as after a "--stdout" without a file
    // name, the program name still sits in slot 0, so slot 1 is checked instead.
    if (gMain.argv[gMain.argc > 0 ? gMain.argc : 1] != nullptr)
        text += " (not terminated)";
    return text;
}

// ---------------------------------------------------------------------------
// Early switches and the program name

TEST(MainStartupTest, EarlySwitchesOnlyAtTheFront)
{
    struct Row {
        std::vector<std::string> args;
        const char *remaining;
        int pluginDebug;
        const char *stdoutFile;  // null: none kept
    };
    // Stripping ends at the first argument that is not an early switch, so "--plugin-debug" after
    // "-c" stays. "--stdout" takes the next argument whatever it looks like: followed by
    // "--plugin-debug" it names a file so called, and debugging stays off. Case matters. A
    // "--stdout" with nothing after it leaves argc at 0, while CLStartup still answers 0.
    const Row rows[] = {
        {{kSelf, "--plugin-debug", "--stdout", "out.txt", "-c", "a.c"}, "3: /proc/self/exe -c a.c", 1, "out.txt"},
        {{kSelf, "-c", "--plugin-debug", "a.c"}, "4: /proc/self/exe -c --plugin-debug a.c", 0, nullptr},
        {{kSelf, "--debug", "--debug", "a.c"}, "2: /proc/self/exe a.c", 0, nullptr},
        {{kSelf, "--stdout"}, "0:", 0, nullptr},
        {{kSelf, "--stdout", "--plugin-debug"}, "1: /proc/self/exe", 0, "--plugin-debug"},
        {{kSelf, "--Plugin-Debug", "a.c"}, "3: /proc/self/exe --Plugin-Debug a.c", 0, nullptr},
        {{kSelf, "--plugin-debug"}, "1: /proc/self/exe", 1, nullptr},
        {{kSelf}, "1: /proc/self/exe", 0, nullptr},
    };
    for (const Row &row : rows) {
        ChildResult r = RunInChild([&] {
            Argv args(row.args);
            ASSERT_EQ(CLStartup(args.argc(), args.argv(), "Dec 21 2026", "12:00:00"), 0);
            std::printf("@%s|%d|%s", RemainingArgs().c_str(), gMain.pluginDebug,
                        gMain.stdoutFile ? gMain.stdoutFile : "(none)");
        });
        std::string expect = std::string(row.remaining) + "|" + std::to_string(row.pluginDebug) + "|" +
                             (row.stdoutFile ? row.stdoutFile : "(none)");
        EXPECT_EQ(After(r.out), expect) << row.args[1 % row.args.size()];
        EXPECT_EQ(r.err, "");
    }
}

// Which switches a linker started as a process gets passed on.
TEST(MainStartupTest, SwitchesPassedOn)
{
    ChildResult r = RunInChild([] {
        Argv args({kSelf, "--debug", "--plugin-debug", "--stdout", "o.txt", "a.c"});
        CLStartup(args.argc(), args.argv(), "", "");
        std::printf("@");
        // Called with a count of 0 and no arguments, a handler answers whether its switch is to be
        // passed on. "--debug" answers 0 although it was given; "--stdout" answers 1 and its value
        // follows directly, hence "1o.txt".
        for (const EarlySwitch &sw : gEarlySwitches)
            std::printf("%s=%d%s ", sw.text, sw.handler(0, nullptr), sw.value && *sw.value ? *sw.value : "");
    });
    EXPECT_EQ(After(r.out), "--debug=0 --plugin-debug=1 --stdout=1o.txt ");

    r = RunInChild([] {
        Argv args({kSelf, "a.c"});
        CLStartup(args.argc(), args.argv(), "", "");
        for (const EarlySwitch &sw : gEarlySwitches)
            std::printf("%d", sw.handler(0, nullptr));
    });
    EXPECT_EQ(r.out, "000");
}

// "--debug" catches the abort signal; without it the default stays.
TEST(MainStartupTest, DebugSwitchCatchesAbort)
{
    // Each setting needs a child of its own, since the signal action belongs to the process and
    // would carry over to the next round.
    for (bool debug : {false, true}) {
        ChildResult r = RunInChild([&] {
            Argv args(debug ? std::vector<std::string>{kSelf, "--debug", "a.c"}
                            : std::vector<std::string>{kSelf, "a.c"});
            CLStartup(args.argc(), args.argv(), "", "");
            struct sigaction sa;
            sigaction(SIGABRT, nullptr, &sa);
            std::printf("@%d", sa.sa_handler != SIG_DFL);
        });
        EXPECT_EQ(After(r.out), debug ? "1" : "0");
    }
}

TEST(MainStartupTest, StringListRegistration)
{
    static const char *const kList[] = {"one", nullptr};
    ChildResult r = RunInChild([] {
        Argv args({kSelf});
        CLStartup(args.argc(), args.argv(), "", "");
        // The framework's own list is taken; a new id is not.
        std::printf("@%d%d", RegisterStaticStringResource("Again", 12000, kList),
                    RegisterStaticStringResource("Mine", 12345, kList));
        // The next registration ends the process, so the answers are written out first. Were it to
        // return, "not reached" would follow "01" and the comparison would fail.
        std::fflush(stdout);
        // Without texts the list must come from the program's resources.
        RegisterStaticStringResource("Missing", 12346, nullptr);
        std::printf("not reached");
    });
    EXPECT_EQ(After(r.out), "01");
    EXPECT_EQ(r.ExitCode(), 133);
    EXPECT_EQ(r.err, "Resource 12000 is already added!\n"
                     "FATAL ERROR:\nResource ('STR#',12346) 'Missing' not found in executable\n");
}

TEST(MainStartupTest, ProgramNameAndOwnExecutable)
{
    struct Row {
        std::string path;
        const char *name;
        bool found;
    };
    std::string self(QZ_BINARY_DIR "/tests/qz_test_framework");
    // A program that is found goes by the last part of its path. One that is not found is reported
    // on standard error, but start-up goes on; "/no/such/dir/qzcomp" is still shortened to
    // "qzcomp", whereas "./no-such-program" keeps its "./".
    const Row rows[] = {
        {self, "qz_test_framework", true},
        {"./no-such-program", "./no-such-program", false},
        {"ghost", "ghost", false},
        {"/no/such/dir/qzcomp", "qzcomp", false},
    };
    for (const Row &row : rows) {
        ChildResult r = RunInChild([&] {
            Argv args({row.path});
            CLStartup(args.argc(), args.argv(), "", "");
            std::printf("%s|%d", GetProgramName(), gMain.haveOwnExecutable);
        });
        EXPECT_EQ(r.out, std::string(row.name) + "|" + (row.found ? "1" : "0")) << row.path;
        if (row.found)
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find("Cannot find my executable '" + row.path + "'"), std::string::npos) << r.err;
    }
}

TEST(MainStartupTest, BuildDateAndTimeAreCutAt32)
{
    ChildResult r = RunInChild([] {
        Argv args({kSelf});
        std::string longDate(40, 'd');
        CLStartup(args.argc(), args.argv(), longDate.c_str(), "12:34:56");
        // The precision stops printing at 32 characters, so a field that is filled completely
        // needs no terminator.
        std::printf("%.32s|%.32s", gMain.buildDate, gMain.buildTime);
    });
    EXPECT_EQ(r.out, std::string(32, 'd') + "|12:34:56");
}

TEST(MainStartupTest, TerminateWithoutStartupAnswersItsArgument)
{
    ChildResult r = RunInChild([] { std::printf("%d %d", CLTerminate(7), CLTerminate(-3)); });
    EXPECT_EQ(r.out, "7 -3");
}

// ---------------------------------------------------------------------------
// The panel-data callback

struct PanelRow {
    const char *name;
    uint16_t version;
    uint32_t size;  // of the stored data
    bool pluginDebug;
    int answer;
    const char *fields;  // what the driver's copy holds afterwards
    const char *err;     // a text the run prints on stderr, or ""
};

// Puts several fields of the driver's own copy into one text that a row can compare. A name that
// is none of the first three is taken for the linker panel.
std::string DriverCopy(const char *name)
{
    char text[200];
    if (std::strcmp(name, kCmdLinePanelName) == 0) {
        const CmdLinePanel &p = gPanels.cmdline;
        std::snprintf(text, sizeof text, "v%u s%u b25=%u b26=%u", p.version, p.state, p.stderr2stdout,
                      p.noCmdLineWarnings);
    } else if (std::strcmp(name, kCmdLineEnvironmentName) == 0) {
        const CmdLineEnvironment &p = gPanels.environment;
        std::snprintf(text, sizeof text, "v%u cols%d", p.version, p.cols);
    } else if (std::strcmp(name, kCmdLineCompilerPanelName) == 0) {
        // outputDir is shown by its first byte as a number: 7 when the stored bytes were kept, 0
        // when the field was cleared.
        const CmdLineCompilerPanel &p = gPanels.compiler;
        std::snprintf(text, sizeof text, "v%u %u%u%u%u%u%u b3=%u", p.version, p.ignoreMissingFiles, p.printHeaderNames,
                      p.sbmState, unsigned(uint8_t(p.outputDir[0])), p.keepIncludeNames, p.keepObjects,
                      p.switchesAfterErrors);
    } else {
        const CmdLineLinkerPanel &p = gPanels.linker;
        std::snprintf(text, sizeof text, "v%u %u%u%u%u", p.version, p.callPreLinker, p.callPostLinker,
                      p.keepLinkerOutput, p.callLinker);
    }
    return text;
}

// Panel data whose every byte after the version is 7, except where a field
// test wants to see a clear.
std::vector<uint8_t> PanelBytes(const char *name, uint16_t version, uint32_t size)
{
    // 7 shows up in a field that is copied, 0 in one that is cleared or not written.
    std::vector<uint8_t> bytes(size, 7);
    // Bytes 2 and 3 are the build state, low byte first, so 2 and 0 read as 2; left at 7 they
    // would read as 1799. In the environment panel the same two bytes hold the columns, 80.
    if (std::strcmp(name, kCmdLinePanelName) == 0 && size > 2) {
        bytes[2] = 2;
        bytes[3] = 0;
    }
    if (std::strcmp(name, kCmdLineEnvironmentName) == 0 && size > 3) {
        bytes[2] = 80;
        bytes[3] = 0;
    }
    // Here the stored bytes are 0 instead, because for old versions the driver sets such fields to
    // 1, which would not be told apart from a kept value as clearly.
    if (std::strcmp(name, kCmdLineLinkerPanelName) == 0)
        for (uint32_t i = 2; i < size; i++)
            bytes[i] = 0;
    // Written last, over the filler, in the machine's own byte order. The size must be at least 2.
    std::memcpy(bytes.data(), &version, 2);
    return bytes;
}

TEST(MainPanelsTest, VersionsOfTheDriverPanels)
{
    const char *outOfDate = "out-of-date or invalid";
    // An old panel that is accepted is kept under the current version: compiler data of version
    // 4099 turns up as v4101 with "777700", the last two fields cleared. A refused panel leaves
    // the driver's copy as it was, with zeros in the fields shown, except that the environment
    // copy starts out with version 4096.
    const PanelRow rows[] = {
        // "CmdLine Panel": 4096 and 4097 lose the fields they did not have.
        {kCmdLinePanelName, 4098, 28, false, 1, "v4098 s2 b25=7 b26=7", ""},
        {kCmdLinePanelName, 4097, 28, false, 1, "v4098 s2 b25=7 b26=0", ""},
        {kCmdLinePanelName, 4096, 28, false, 1, "v4098 s2 b25=0 b26=0", ""},
        {kCmdLinePanelName, 4096, 28, true, 1, "v4098 s2 b25=0 b26=0", outOfDate},
        {kCmdLinePanelName, 4099, 28, false, 0, "v0 s0 b25=0 b26=0", outOfDate},
        {kCmdLinePanelName, 4095, 28, false, 0, "v0 s0 b25=0 b26=0", outOfDate},
        // A panel shorter than its record is refused rather than read past.
        {kCmdLinePanelName, 4098, 20, false, 0, "v0 s0 b25=0 b26=0", outOfDate},
        // "CmdLine Environment": old versions pass unless plug-in debugging.
        {kCmdLineEnvironmentName, 4096, 8, false, 1, "v4096 cols80", ""},
        {kCmdLineEnvironmentName, 4000, 8, false, 1, "v4096 cols80", ""},
        {kCmdLineEnvironmentName, 4000, 8, true, 0, "v4096 cols0", outOfDate},
        {kCmdLineEnvironmentName, 4097, 8, false, 0, "v4096 cols0", outOfDate},
        // "CmdLine Compiler Panel": fields added by later versions start clear.
        {kCmdLineCompilerPanelName, 4101, 724, false, 1, "v4101 777777 b3=7", ""},
        {kCmdLineCompilerPanelName, 4100, 724, false, 1, "v4101 777770 b3=7", ""},
        {kCmdLineCompilerPanelName, 4099, 724, false, 1, "v4101 777700 b3=7", ""},
        {kCmdLineCompilerPanelName, 4098, 724, false, 1, "v4101 770000 b3=7", ""},
        {kCmdLineCompilerPanelName, 4097, 724, false, 1, "v4101 000000 b3=7", ""},
        {kCmdLineCompilerPanelName, 4096, 724, false, 0, "v0 000000 b3=0", outOfDate},
        {kCmdLineCompilerPanelName, 4102, 724, false, 0, "v0 000000 b3=0", outOfDate},
        // "CmdLine Linker Panel": old versions run every stage.
        {kCmdLineLinkerPanelName, 4098, 6, false, 1, "v4098 0000", ""},
        {kCmdLineLinkerPanelName, 4097, 6, false, 1, "v4098 0001", ""},
        {kCmdLineLinkerPanelName, 4096, 6, true, 1, "v4098 1111", outOfDate},
        {kCmdLineLinkerPanelName, 4099, 6, false, 0, "v0 0000", outOfDate},
    };
    for (const PanelRow &row : rows) {
        ChildResult r = RunInChild([&] {
            Argv args({kSelf});
            CLStartup(args.argc(), args.argv(), "", "");
            gMain.pluginDebug = row.pluginDebug;
            // Cleared so that a refused environment panel shows as "cols0"; whatever start-up put
            // there would otherwise be printed.
            gPanels.environment.cols = 0;
            Prefs_AddPanel(PrefPanel_New(row.name, nullptr, row.size));
            std::vector<uint8_t> bytes = PanelBytes(row.name, row.version, row.size);
            PrefPanel *panel = Prefs_FindPanel(row.name);
            OSHandle h;
            OS_NewHandle(row.size, &h);
            std::memcpy(OS_LockHandle(&h), bytes.data(), row.size);
            PrefPanel_PutData(panel, &h);
            OS_FreeHandle(&h);
            // Called by hand once the data is in the panel, since the callback gets only the name
            // and has to look the panel up itself.
            int answer = Main_PanelDataCallback(row.name);
            std::printf("@%d|%s", answer, DriverCopy(row.name).c_str());
        });
        std::string what = std::string(row.name) + " " + std::to_string(row.version);
        EXPECT_EQ(After(r.out), std::to_string(row.answer) + "|" + row.fields) << what;
        if (*row.err)
            EXPECT_NE(r.err.find(row.err), std::string::npos) << what << "\n" << r.err;
        else
            EXPECT_EQ(r.err, "") << what;
    }
}

TEST(MainPanelsTest, OtherNamesAndMissingPanels)
{
    ChildResult r = RunInChild([] {
        Argv args({kSelf});
        CLStartup(args.argc(), args.argv(), "", "");
        // 1 is also the answer for a name that is no concern of the driver's. The lower-case
        // "cmdline panel" is answered 0, so it is recognised in spite of its case; it fails
        // because no such panel was added.
        std::printf("%d %d", Main_PanelDataCallback("C/C++ Compiler"), Main_PanelDataCallback("cmdline panel"));
    });
    EXPECT_EQ(r.out, "1 0");
    EXPECT_NE(r.err.find("Preferences for 'cmdline panel' not found"), std::string::npos) << r.err;
}

TEST(MainPanelsTest, OutOfDateWarningOncePerPanel)
{
    ChildResult r = RunInChild([] {
        Argv args({kSelf});
        CLStartup(args.argc(), args.argv(), "", "");
        gMain.pluginDebug = 1;
        Prefs_AddPanel(PrefPanel_New(kCmdLineLinkerPanelName, nullptr, 6));
        // Low byte first, 0x00 0x10 is 0x1000, which is 4096. That version is accepted with a
        // warning, so both rounds answer 1 while only the first writes the text.
        uint8_t old[6] = {0x00, 0x10, 0, 0, 0, 0};  // version 4096
        std::printf("@");
        for (int i = 0; i < 2; i++) {
            OSHandle h;
            OS_NewHandle(6, &h);
            std::memcpy(OS_LockHandle(&h), old, 6);
            PrefPanel_PutData(Prefs_FindPanel(kCmdLineLinkerPanelName), &h);
            OS_FreeHandle(&h);
            std::printf("%d", Main_PanelDataCallback(kCmdLineLinkerPanelName));
        }
    });
    EXPECT_EQ(After(r.out), "11");
    size_t first = r.err.find("out-of-date");
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("out-of-date", first + 1), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------
// How a run ends

struct RunRow {
    const char *what;
    int failStep;
    ParserMode parser;
    uint32_t compilerFlags;
    OSType pluginType;
    OSType linkerOS;
    int status;       // exit status seen by the parent
    const char *err;  // exact standard error
    const char *log;  // requests the stand-ins received
};

// The settings go into gGlue before CLMain, since the hooks read them during start-up. The log is
// printed only when CLMain returns; a run that ends inside it, by a fatal error or a second break,
// leaves the output empty. _exit flushes nothing, hence the two flushes.
ChildResult RunProgram(const RunRow &row)
{
    return RunInChild([&] {
        gGlue.failStep = row.failStep;
        gGlue.parser = row.parser;
        gGlue.compilerFlags = row.compilerFlags;
        gGlue.pluginType = row.pluginType;
        gGlue.linkerOS = row.linkerOS;
        Argv args({kSelf, "a.c"});
        int status = CLMain(args.argc(), args.argv(), "", "");
        std::printf("%s", gGlue.log.c_str());
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    });
}

TEST(MainRunTest, EveryWayARunEnds)
{
    // Compiler flags asking for every build notification it can get.
    const uint32_t kAllNotes = 0x00020000u | 0x00010000u | 0x00008000u | 0x00004000u | 0x00000800u;
    const OSType C = KXDROPINCOMPILERTYPE;
    // In a log, -2 is sent at registration and -1 when the run ends. "parse fails" reads: both
    // plug-ins registered, parse request 1 refused, no P2, both terminated. In the last row the
    // single flag 0x00000800 brings only C-16 and C-17; with all flags set, the compile-and-link
    // run has the same pair among its other notifications. The row with three linkers shows R0, L0
    // and O0 in that order, with O2 last before the terminate requests.
    const RunRow rows[] = {
        {"nothing to build", 0, ParserMode::Succeed, 0, C, 0, 0, "", "C-2 P-2 P1 P2 C-1 P-1 "},
        {"parse fails", 0, ParserMode::Fail, 0, C, 0, 1, "\nErrors caused tool to abort.\n", "C-2 P-2 P1 C-1 P-1 "},
        {"user break", 0, ParserMode::UserBreak, 0, C, 0, 2,
         "\nUser break, cancelling...\n\nUser break, cancelled...\n", "C-2 P-2 P1 C-1 P-1 "},
        {"second user break", 0, ParserMode::SecondUserBreak, 0, C, 0, 2,
         "\nUser break, cancelling...\n\nUser break, terminating!\n", ""},
        {"no parser", 0, ParserMode::None, 0, C, 0, 133, "FATAL ERROR:\nCould not find a command-line parser!\n", ""},
        {"string lists", 2, ParserMode::None, 0, C, 0, 1, "\nFATAL ERROR:  Could not initialize resource strings\n",
         ""},
        // The plug-ins registered so far get no terminate request.
        {"built-in plug-ins", 3, ParserMode::Succeed, 0, C, 0, 1,
         "\nFATAL ERROR:  Could not initialize built-in plugins\n", "C-2 P-2 "},
        {"option tables", 4, ParserMode::None, 0, C, 0, 1, "\nFATAL ERROR:  Could not initialize options\n", "C-2 "},
        // The notifications of a compile-only and of a compile-and-link run.
        {"compile only", 0, ParserMode::Build, kAllNotes, C, 0, 0, "",
         "C-2 P-2 P1 P2 C-6 C-8 C-10 C-11 C-12 C-12 C-13 C-17 C-9 C-7 C-1 P-1 "},
        {"compile and link", 0, ParserMode::BuildAndLink, kAllNotes, C, 0, 0, "",
         "C-2 P-2 P1 P2 C-6 C-8 C-10 C-11 C-16 C-17 C-9 C-7 C-1 P-1 "},
        // Linkers: chosen by the static target; a mismatch is fatal.
        // The compile phase asks the linker for the target information too.
        {"pre-link, link, post-link", 0, ParserMode::BuildAndLink, 0, C, kOS, 0, "",
         "C-2 P-2 R-2 L-2 O-2 P1 L2 P2 L2 L2 R0 L0 L2 O0 O2 C-1 P-1 R-1 L-1 O-1 "},
        {"linker for another target", 0, ParserMode::Succeed, 0, C, MakeOSType('q', 'n', 'x', ' '), 133,
         "FATAL ERROR:\nA linker is compiled in, but does not match the static target!\n", ""},
        {"linker program without a linker", 0, ParserMode::Succeed, 0, KXDROPINLINKERTYPE, 0, 133,
         "FATAL ERROR:\nThe linker plugin was not found!\n", ""},
        {"target compile only", 0, ParserMode::BuildAndLink, 0x00000800u, C, 0, 0, "",
         "C-2 P-2 P1 P2 C-16 C-17 C-1 P-1 "},
    };
    for (const RunRow &row : rows) {
        ChildResult r = RunProgram(row);
        EXPECT_EQ(r.ExitCode(), row.status) << row.what;
        EXPECT_EQ(r.err, row.err) << row.what;
        EXPECT_EQ(r.out, row.log) << row.what;
    }
}

// The timing report names the stages in the order they ran, the whole build
// last.
TEST(MainRunTest, TimingReport)
{
    ChildResult r = RunInChild([] {
        gGlue.parser = ParserMode::BuildAndLink;
        gGlue.linkerOS = kOS;
        gGlue.timing = true;
        Argv args({kSelf, "a.c"});
        std::exit(CLMain(args.argc(), args.argv(), "", ""));
    });
    EXPECT_EQ(r.ExitCode(), 0);
    for (const char *stage :
         {"prelink project", "link project", "postlink project", "finish link stage", "resolve project"})
        EXPECT_NE(r.out.find(std::string(" seconds to ") + stage), std::string::npos) << stage << "\n" << r.out;
    // The space before "link project" matters: without it the search would stop inside "prelink
    // project" and the order check would compare the wrong places.
    size_t prelink = r.out.find("prelink project"), link = r.out.find(" link project"),
           postlink = r.out.find("postlink project"), finish = r.out.find("finish link stage"),
           resolve = r.out.find("resolve project");
    EXPECT_TRUE(prelink < link && link < postlink && postlink < finish && finish < resolve) << r.out;
}

// An output named with -o that the run does not write stays as it was; an
// output directory that does not exist ends the run.
TEST(MainRunTest, OutputFileAndDirectory)
{
    // An array rather than a literal, because mkdtemp writes the final name over the six X's.
    char dir[] = "/tmp/qz-main-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::string stale = std::string(dir) + "/a.exe";
    std::FILE *f = std::fopen(stale.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("earlier", f);
    std::fclose(f);

    ChildResult r = RunInChild([&] {
        gGlue.parser = ParserMode::Outputs;
        gGlue.outputFile = stale;
        Argv args({kSelf, "a.c"});
        std::exit(CLMain(args.argc(), args.argv(), "", ""));
    });
    EXPECT_EQ(r.ExitCode(), 0) << r.err;
    // Zeroed, with one byte held back, so the text stays terminated. Reading 7 of a possible 15
    // bytes shows that the file was neither shortened nor extended.
    char kept[16] = {};
    f = std::fopen(stale.c_str(), "r");
    ASSERT_NE(f, nullptr) << "an output the run did not write was removed";
    EXPECT_EQ(std::fread(kept, 1, sizeof kept - 1, f), 7u);
    std::fclose(f);
    EXPECT_STREQ(kept, "earlier");
    ::unlink(stale.c_str());

    r = RunInChild([&] {
        gGlue.parser = ParserMode::Outputs;
        gGlue.outputDir = std::string(dir) + "/missing";
        Argv args({kSelf, "a.c"});
        std::exit(CLMain(args.argc(), args.argv(), "", ""));
    });
    EXPECT_EQ(r.ExitCode(), 1);
    EXPECT_NE(r.err.find("Can't locate directory '" + std::string(dir) + "/missing'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nErrors caused tool to abort.\n"), std::string::npos) << r.err;

    r = RunInChild([&] {
        gGlue.parser = ParserMode::Outputs;
        gGlue.outputDir = dir;
        // The flag makes the driver send request -6, at which the compiler notes the directory.
        // The "/" expected after it is not in dir and comes from the driver's form of the path.
        gGlue.compilerFlags = 0x00020000u;  // project build started
        gGlue.logOutputDir = true;
        Argv args({kSelf, "a.c"});
        int status = CLMain(args.argc(), args.argv(), "", "");
        std::printf("%s", gGlue.log.c_str());
        std::exit(status);
    });
    EXPECT_EQ(r.ExitCode(), 0) << r.err;
    EXPECT_NE(r.out.find("C-6 dir=" + std::string(dir) + "/ "), std::string::npos) << r.out;
    ::rmdir(dir);
}

// With plug-in debugging the driver shows what the parser handed each panel
// and each plug-in (a plug-in's list without its first element).
TEST(MainRunTest, OutgoingArgumentLists)
{
    ChildResult r = RunInChild([] {
        gGlue.parser = ParserMode::ArgLists;
        // "--plugin-debug" has to come before "a.c"; further back it would not be taken as an
        // early switch and no lists would be shown.
        Argv args({kSelf, "--plugin-debug", "a.c"});
        std::exit(CLMain(args.argc(), args.argv(), "", ""));
    });
    EXPECT_EQ(r.ExitCode(), 0) << r.err;
    for (const char *line :
         {"Outgoing args for 'CmdLine Panel':  -a -b \n", "Outgoing args for 'CmdLine Compiler Panel':  -a -b \n",
          "Outgoing args for 'CmdLine Linker Panel':  -a -b \n", "Outgoing args for 'cldr/----':  -x \n",
          "Outgoing args for 'Comp/c++ ':  -x \n", "Outgoing args for 'Pars/Seep':  -x \n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// A linker that is an executable tool is started as a program; when that
// fails, the run fails.
TEST(MainRunTest, LinkerRunAsAProgram)
{
    ChildResult r = RunInChild([] {
        gGlue.parser = ParserMode::BuildAndLink;
        gGlue.toolLinker = true;
        Argv args({kSelf, "a.c"});
        int status = CLMain(args.argc(), args.argv(), "", "");
        std::printf("%s", gGlue.log.c_str());
        std::exit(status);
    });
    EXPECT_EQ(r.ExitCode(), 1);
    EXPECT_NE(r.err.find("Can't find linker 'testlink' in path"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nErrors caused tool to abort.\n"), std::string::npos) << r.err;
    // The tool gets no requests at all: no target information, no link.
    EXPECT_EQ(r.out, "C-2 P-2 P1 P2 C-1 P-1 ");
}

// Runs as the statement of the death test. CLMain has to end the process; if it returned, this
// function would return too and the test would report that nothing died.
void RunOutOfMemory()
{
    gGlue.parser = ParserMode::OutOfMemory;
    Argv args({kSelf, "a.c"});
    CLMain(args.argc(), args.argv(), "", "");
}

// Exhausted memory ends the run at once with its own status.
TEST(MainRunTest, OutOfMemory)
{
    // Huge requests must come back as null rather than abort a sanitizer
    // build; the child re-executes with these options.
    std::string options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    // Appended after a colon, so options already set stay in force. It has to be set before the
    // child starts, because a sanitizer reads its options at process start.
    setenv("ASAN_OPTIONS", (options + ":allocator_may_return_null=1").c_str(), 1);
    // The pattern is a regular expression, so the asterisks are escaped. The number is 2 to the
    // power 62, the size the parser asks for.
    EXPECT_EXIT(RunOutOfMemory(), ::testing::ExitedWithCode(233),
                "\\*\\*\\* Out of memory when allocating 4611686018427387904 bytes");
    if (options.empty())
        unsetenv("ASAN_OPTIONS");
    else
        setenv("ASAN_OPTIONS", options.c_str(), 1);
}

}  // namespace
