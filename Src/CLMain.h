// Program start-up, shutdown and the driver's main loop.
//
// Every program of the toolchain is this framework wrapped round its own
// built-in plug-ins. The framework keeps one process-wide start-up record
// (argument data, the static target, the program's own plug-in type, the
// early-switch flags, the own executable) and a copy of each of the driver's
// four preference panels, refreshed whenever the command-line parser stores
// one of them. The console reads its settings (verbosity, message style,
// limits, wrapping) from these copies.
//
// The panels are interchange records shared with the parser plug-in: packed
// to 2-byte alignment, host byte order, offsets fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Src/MacEmul/MacTypes.h"
#include "Src/OSLib/Posix.h"

struct BasePluginCallbacks;
struct CompilerLinkerPluginCallbacks;
struct ParserPluginCallbacks;

#pragma pack(push, 2)

// "CmdLine Environment"
struct CmdLineEnvironment {
    uint16_t version;
    int16_t cols;  // terminal width, at most 256
    int16_t rows;
    uint8_t noContinuationIndent;  // the message builder adds no indent
    uint8_t reserved;
};

// "CmdLine Panel"
struct CmdLinePanel {
    uint16_t version;
    uint16_t state;   // 1 nothing to build, 2 build, 3 build and link
    uint16_t stages;  // 1 preprocess, 2 compile, 4 disassemble, 8 dependencies
    uint16_t toDisk;  // stages whose output goes to a file
    uint16_t reserved1;
    uint8_t reserved2;
    uint8_t debugInfo;
    int16_t verbose;
    uint8_t showLines;
    uint8_t timeWorking;
    uint8_t noWarnings;
    uint8_t warningsAreErrors;
    uint16_t maxErrors;    // 0 = no limit
    uint16_t maxWarnings;  // 0 = no limit
    uint16_t msgStyle;     // MessageStyle
    uint8_t noWrapOutput;
    uint8_t stderr2stdout;  // 1: every kind goes to stdout
    uint8_t noCmdLineWarnings;
    uint8_t padding;
};

// "CmdLine Compiler Panel"
struct CmdLineCompilerPanel {
    uint16_t version;
    uint8_t noSysPath;
    uint8_t switchesAfterErrors;  // continue working after errors in earlier files
    uint16_t includeSearch;
    char linkerName[64];
    char objFileExt[15];
    char brsFileExt[15];
    char ppFileExt[15];
    char disFileExt[15];
    char depFileExt[15];
    char pchFileExt[15];
    uint32_t objFileCreator;
    uint32_t objFileType;
    uint32_t brsFileCreator;
    uint32_t brsFileType;
    uint32_t ppFileCreator;
    uint32_t ppFileType;
    uint32_t disFileCreator;
    uint32_t disFileType;
    uint32_t depFileCreator;
    uint32_t depFileType;
    uint8_t compileIgnored;
    uint8_t relPathInOutputDir;
    uint8_t browserEnabled;
    uint8_t depsOnlyUserFiles;
    char outMakefile[256];  // the output file name given with -o
    uint8_t forcePrecompile;
    uint8_t ignoreMissingFiles;
    uint8_t printHeaderNames;
    uint8_t sbmState;
    char outputDir[256];
    uint8_t keepIncludeNames;
    uint8_t keepObjects;
    uint8_t depsNextToOutput;
    uint8_t padding;
};

// "CmdLine Linker Panel"
struct CmdLineLinkerPanel {
    uint16_t version;
    uint8_t callPreLinker;
    uint8_t callPostLinker;
    uint8_t keepLinkerOutput;
    uint8_t callLinker;
};

#pragma pack(pop)

static_assert(sizeof(CmdLineEnvironment) == 8);
static_assert(sizeof(CmdLinePanel) == 28);
static_assert(offsetof(CmdLinePanel, verbose) == 12);
static_assert(offsetof(CmdLinePanel, noWarnings) == 16);
static_assert(offsetof(CmdLinePanel, maxErrors) == 18);
static_assert(offsetof(CmdLinePanel, msgStyle) == 22);
static_assert(offsetof(CmdLinePanel, noCmdLineWarnings) == 26);
static_assert(sizeof(CmdLineCompilerPanel) == 724);
static_assert(offsetof(CmdLineCompilerPanel, linkerName) == 6);
static_assert(offsetof(CmdLineCompilerPanel, objFileCreator) == 160);
static_assert(offsetof(CmdLineCompilerPanel, compileIgnored) == 200);
static_assert(offsetof(CmdLineCompilerPanel, outMakefile) == 204);
static_assert(offsetof(CmdLineCompilerPanel, forcePrecompile) == 460);
static_assert(offsetof(CmdLineCompilerPanel, outputDir) == 464);
static_assert(offsetof(CmdLineCompilerPanel, keepIncludeNames) == 720);
static_assert(sizeof(CmdLineLinkerPanel) == 6);

// Panel names and the versions this driver reads.
inline constexpr const char *kCmdLineEnvironmentName = "CmdLine Environment";
inline constexpr const char *kCmdLinePanelName = "CmdLine Panel";
inline constexpr const char *kCmdLineCompilerPanelName = "CmdLine Compiler Panel";
inline constexpr const char *kCmdLineLinkerPanelName = "CmdLine Linker Panel";
inline constexpr uint16_t kCmdLineEnvironmentVersion = 4096;
inline constexpr uint16_t kCmdLinePanelVersion = 4098;
inline constexpr uint16_t kCmdLineCompilerPanelVersion = 4101;
inline constexpr uint16_t kCmdLineLinkerPanelVersion = 4098;

// The start-up record: cleared and filled by Main_Initialize, read everywhere.
struct MainStartupState {
    int32_t argc;  // as left after the early switches
    char **argv;
    char **envp;
    const char *programName;  // see GetProgramName
    char programPath[256];    // argv[0], cut at 255, for the executable search
    OSSpec ownExecutable;     // valid when haveOwnExecutable
    uint8_t haveOwnExecutable;
    OSType cpu;  // static target
    OSType os;
    OSType pluginType;  // the program's own plug-in type and language
    OSType language;
    OSType parserLanguage;
    char buildDate[32];  // not necessarily NUL-terminated at 32
    char buildTime[32];
    uint8_t pluginDebug;     // "--plugin-debug"
    const char *stdoutFile;  // "--stdout"
    int32_t initialized;
};

// The driver's copies of its panels (zero until the parser stores them;
// the console fills the environment at set-up).
struct MainDriverPanels {
    CmdLineEnvironment environment;
    CmdLinePanel cmdline;
    CmdLineCompilerPanel compiler;
    CmdLineLinkerPanel linker;
};

extern MainStartupState gMain;
extern MainDriverPanels gPanels;

struct CLPluginInfo;
struct KXArgVector;

// The plug-in information list handed to the parser and the argument lists
// it filled, one per plug-in in list order and one per panel of the union;
// they live until shutdown. A linker run as a process takes its arguments
// from here.
struct MainDriverLists {
    int32_t numPlugins;
    CLPluginInfo *pluginInfo;
    KXArgVector *pluginArgs;
    int32_t numPanels;
    KXArgVector *panelArgs;
};
extern MainDriverLists gDriverLists;

// The early switches, recognised only at the very front of the command line.
// A handler called with set = 1 acts on the switch; with set = 0 it answers
// whether the switch is to be passed on to a linker program started as a
// process (the value, for a row that has one, follows the switch).
struct EarlySwitch {
    const char *text;
    const char **value;  // where the switch's value is kept, or null
    int (*handler)(int set, const char *value);
};
inline constexpr int kEarlySwitchCount = 3;
extern EarlySwitch gEarlySwitches[kEarlySwitchCount];

// Start-up calls offered to main and to the tool glue.
int CLStartup(int argc, char **argv, const char *buildDate, const char *buildTime);
bool RegisterStaticStringResource(const char *name, int16_t id, const char *const *list);
// One built-in string list of a tool: registered under ('STR#', id).
struct StaticStringList {
    const char *name;
    int16_t id;
    const char *const *texts;
};
// Registers the lists in order, stopping at the first that fails.
bool RegisterStaticStringResources(const StaticStringList *lists, size_t count);
template <size_t N> bool RegisterStaticStringResources(const StaticStringList (&lists)[N])
{
    return RegisterStaticStringResources(lists, N);
}
bool RegisterStaticPlugin(const BasePluginCallbacks *cb);
bool RegisterStaticCompilerLinkerPlugin(const BasePluginCallbacks *cb, const CompilerLinkerPluginCallbacks *cl);
bool RegisterStaticParserPlugin(const BasePluginCallbacks *cb, const ParserPluginCallbacks *pr);
void SetStaticTarget(OSType cpu, OSType os);
void SetPluginInfo(OSType language, OSType pluginType);
void SetParserLanguage(OSType language);
const char *GetProgramName();
int CLRunDriver();
int CLTerminate(int status);

int Main_Initialize(int argc, char **argv);
int Main_Terminate(int status);
// The build of one run: 0 success, 1 failure, 2 stopped by the user.
int Main_Driver();

// Called by the parser callback that stores a panel, right after the data
// was replaced: 1 when the panel is none of the driver's or was accepted, 0
// when it was refused. Main_Driver installs it as gMainPanelHook.
int Main_PanelDataCallback(const char *name);
using MainPanelHook = int (*)(const char *name);
extern MainPanelHook gMainPanelHook;

// The shared body of every program's main: start-up, the tool glue, the
// driver and shutdown; answers the exit status.
int CLMain(int argc, char **argv, const char *buildDate, const char *buildTime);

// Hooks that CLMain calls. RegisterParserResources and RegisterParserPlugin
// come with the command-line parser; each program's tool glue supplies the
// others.
bool RegisterParserResources();
bool RegisterParserPlugin();
bool RegisterStaticTargetResources();
bool RegisterStaticTargetPlugins();
bool RegisterStaticParserToolInfo();
void GetStaticTarget(OSType *cpu, OSType *os);
void GetStaticPluginType(OSType *language, OSType *pluginType);
void GetStaticParserPluginType(OSType *language);
