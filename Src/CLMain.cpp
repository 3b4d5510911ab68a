#include "Src/CLMain.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <unistd.h>

#include "Src/CLFileOps.h"
#include "Src/CLLinkerProcess.h"
#include "Src/CLMessages.h"
#include "Src/CLPluginRequests.h"
#include "Src/CLPrefs.h"
#include "Src/Envir/CLIO.h"
#include "Src/Library/PluginAPI.h"
#include "Src/MacEmul/Resources.h"
#include "Src/MacEmul/StringTables.h"
#include "Src/OSLib/MacFileTypes.h"
#include "Src/OSLib/MacSpecs.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/OSLib/OutputFile.h"
#include "Src/OSLib/StringUtils.h"
#include "Src/Plugin/Targets.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"

MainStartupState gMain;
MainDriverPanels gPanels;
MainPanelHook gMainPanelHook;
MainDriverLists gDriverLists;

namespace {

// The switch text of the first row is written at start-up, not kept as a
// constant, so the row can be compared and passed on like the others.
char gDebugSwitchText[8];

int DebugSwitch(int set, const char *)
{
    if (!set)
        return 0;
    CLInstallCrashHook();
    return 1;
}

int PluginDebugSwitch(int set, const char *)
{
    if (!set)
        return gMain.pluginDebug;
    gMain.pluginDebug = 1;
    return 1;
}

int StdoutSwitch(int set, const char *)
{
    if (!set)
        return gMain.stdoutFile != nullptr;
    return 1;
}

void ParseEarlySwitches(int *argc, char **argv)
{
    while (*argc > 1) {
        const char *arg = argv[1];
        EarlySwitch *row = nullptr;
        for (EarlySwitch &sw : gEarlySwitches)
            if (sw.text && std::strcmp(arg, sw.text) == 0) {
                row = &sw;
                break;
            }
        if (!row)
            break;
        int removed = 1;
        const char *value = nullptr;
        if (row->value) {
            // A trailing "--stdout" takes the vector's terminating null.
            value = argv[2];
            *row->value = value;
            removed = 2;
        }
        row->handler(1, value);
        int remaining = *argc - removed;
        if (remaining < 1) {
            argv[1] = nullptr;
        } else {
            std::memmove(&argv[1], &argv[1 + removed], sizeof(char *) * (size_t(remaining - 1) + 1));
        }
        *argc -= removed;
    }
}

}  // namespace

EarlySwitch gEarlySwitches[kEarlySwitchCount] = {
    {nullptr, nullptr, DebugSwitch},
    {"--plugin-debug", nullptr, PluginDebugSwitch},
    {"--stdout", &gMain.stdoutFile, StdoutSwitch},
};

// ---------------------------------------------------------------------------
// The driver plug-in

namespace {

constexpr OSType kBrowseFileType = MakeOSType('B', 'r', 'w', 's');
constexpr OSType kProjectFileType = MakeOSType('M', 'M', 'P', 'r');

const DropInFlags kDriverDropInFlags = {2, KXDROPINDRIVERTYPE, 7, 0, 0, 15};
const char kDriverName[] = "Command-Line Driver";
const VersionInfo kDriverVersion = {3, 0, 0, 0};
const FileTypeMapping kDriverFileTypes[] = {
    {kBrowseFileType, nullptr, 0, 0, nullptr},
    {kProjectFileType, nullptr, 0, 0, nullptr},
};
const FileTypeMappingList kDriverFileTypeList = {2, kDriverFileTypes};

const char *const kDriverPanelNames[] = {kCmdLinePanelName, kCmdLineCompilerPanelName, kCmdLineLinkerPanelName};
const char *const kDriverPanelNamesNoCompiler[] = {kCmdLinePanelName, kCmdLineLinkerPanelName};
PanelList gDriverPanelList;

int16_t Driver_Main(KXPluginPrivateContext *context)
{
    KXSetPluginAPI(context, 3);
    return 0;
}

int16_t Driver_GetDropInFlags(const DropInFlags **flags, int32_t *size)
{
    *flags = &kDriverDropInFlags;
    *size = sizeof kDriverDropInFlags;
    return 0;
}

int16_t Driver_GetName(const char **name)
{
    *name = kDriverName;
    return 0;
}

int16_t Driver_GetPanelList(const PanelList **panels)
{
    // Only a compiler names the compiler panel: elsewhere the parser must
    // not be asked to fill it.
    gDriverPanelList.version = 1;
    if (gMain.pluginType == KXDROPINCOMPILERTYPE) {
        gDriverPanelList.count = 3;
        gDriverPanelList.names = kDriverPanelNames;
    } else {
        gDriverPanelList.count = 2;
        gDriverPanelList.names = kDriverPanelNamesNoCompiler;
    }
    *panels = &gDriverPanelList;
    return 0;
}

int16_t Driver_GetVersionInfo(const VersionInfo **info)
{
    *info = &kDriverVersion;
    return 0;
}

int16_t Driver_GetFileTypeMappingList(const FileTypeMappingList **mappings)
{
    *mappings = &kDriverFileTypeList;
    return 0;
}

const BasePluginCallbacks kDriverCallbacks = {
    Driver_Main,    Driver_GetDropInFlags, Driver_GetName,
    Driver_GetName, Driver_GetPanelList,   nullptr,
    nullptr,        Driver_GetVersionInfo, Driver_GetFileTypeMappingList,
};

}  // namespace

// ---------------------------------------------------------------------------
// Start-up calls

int CLStartup(int argc, char **argv, const char *buildDate, const char *buildTime)
{
    char date[32];
    char time[32];
    std::strncpy(date, buildDate ? buildDate : "", sizeof date);
    std::strncpy(time, buildTime ? buildTime : "", sizeof time);
    int result = Main_Initialize(argc, argv);
    // The record was cleared by the start-up; the texts go in afterwards.
    std::memcpy(gMain.buildDate, date, sizeof date);
    std::memcpy(gMain.buildTime, time, sizeof time);
    return result;
}

bool RegisterStaticStringResource(const char *name, int16_t id, const char *const *list)
{
    if (list)
        return StaticStrings_Add(name, id, list) != 0;
    if (!GetResource(MakeOSType('S', 'T', 'R', '#'), id))
        CLFatalError("Resource ('STR#',%d) '%s' not found in executable\n", id, name);
    return true;
}

bool RegisterStaticStringResources(const StaticStringList *lists, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!RegisterStaticStringResource(lists[i].name, lists[i].id, lists[i].texts))
            return false;
    return true;
}

bool RegisterStaticPlugin(const BasePluginCallbacks *cb)
{
    Plugin *pl = Plugin_New(cb, nullptr, nullptr);
    return pl && Plugins_Add(pl);
}

bool RegisterStaticCompilerLinkerPlugin(const BasePluginCallbacks *cb, const CompilerLinkerPluginCallbacks *cl)
{
    Plugin *pl = Plugin_New(cb, cl, nullptr);
    return pl && Plugins_Add(pl);
}

bool RegisterStaticParserPlugin(const BasePluginCallbacks *cb, const ParserPluginCallbacks *pr)
{
    Plugin *pl = Plugin_New(cb, nullptr, pr);
    return pl && Plugins_Add(pl);
}

void SetStaticTarget(OSType cpu, OSType os)
{
    gMain.cpu = cpu;
    gMain.os = os;
}

void SetPluginInfo(OSType language, OSType pluginType)
{
    gMain.language = language;
    gMain.pluginType = pluginType;
}

void SetParserLanguage(OSType language) { gMain.parserLanguage = language; }

const char *GetProgramName() { return gMain.programName ? gMain.programName : ""; }

int CLRunDriver() { return Main_Driver(); }

int CLTerminate(int status) { return Main_Terminate(status); }

// ---------------------------------------------------------------------------
// Start-up and shutdown

int Main_Initialize(int argc, char **argv)
{
    OS_Initialize();
    MacSpecs_Initialize();

    std::memset(&gMain, 0, sizeof gMain);
    std::memset(&gPanels, 0, sizeof gPanels);

    const char debugText[] = {'-', '-', 'd', 'e', 'b', 'u', 'g', 0};
    for (size_t i = 0; i < sizeof debugText; i++)
        gDebugSwitchText[i] = debugText[i];
    gEarlySwitches[0].text = gDebugSwitchText;

    ParseEarlySwitches(&argc, argv);

    gMain.argc = argc;
    gMain.argv = argv;
    gMain.envp = environ;

    // The program path stays at the front even when the switches took every
    // other argument.
    const char *path = argv && argv[0] ? argv[0] : "";
    strcpyn(gMain.programPath, path, 255, sizeof gMain.programPath);

    gPanels.environment.version = kCmdLineEnvironmentVersion;
    CLSetupConsole();

    if (!RegisterStaticStringResource(kCommandLineStringsName, kCommandLineStringsID, CLCommandLineStrings))
        CLFatalError("Could not initialize resource strings");

    // A full path names the program by its file-name part; anything else by
    // the path as typed.
    gMain.programName = OS_IsFullPath(gMain.programPath) ? OS_GetFileNamePtr(gMain.programPath) : gMain.programPath;

    if (OS_FindProgram(gMain.programPath, &gMain.ownExecutable) == 0)
        gMain.haveOwnExecutable = 1;
    else
        CLReportError(2, gMain.programPath);

    Prefs_Initialize();
    Plugins_Init();
    // The program's glue installs its own record after the start-up.
    pTool = nullptr;

    if (!RegisterStaticPlugin(&kDriverCallbacks))
        CLFatalError("Could not initialize built-in plugins");

    Proj_Initialize(&gProj);

    // The program may carry no resources of its own; that is not an error.
    if (gMain.haveOwnExecutable)
        Resources_Initialize(&gMain.ownExecutable);

    gMain.initialized = 1;
    return 0;
}

int Main_Terminate(int status)
{
    if (!gMain.initialized)
        return status;
    Plugins_Term();
    // The lists the driver handed the plug-ins end with the run.
    xfree(gDriverLists.pluginInfo);
    xfree(gDriverLists.pluginArgs);
    xfree(gDriverLists.panelArgs);
    gDriverLists = {};
    Prefs_Terminate();
    Proj_Terminate(&gProj);
    CLShutdownConsole();
    MacSpecs_Terminate();
    StaticStrings_Reset();
    gMain.initialized = 0;
    return status;
}

// ---------------------------------------------------------------------------
// The driver's panels

namespace {

// Whether the out-of-date warning was given for the command-line, compiler
// and linker panels.
struct {
    bool cmdline;
    bool compiler;
    bool linker;
} gWarnedOutOfDate;

enum class DriverPanel { None, Environment, CmdLine, Compiler, Linker };

DriverPanel WhichPanel(const char *name)
{
    if (ustrcmp(name, kCmdLinePanelName) == 0)
        return DriverPanel::CmdLine;
    if (ustrcmp(name, kCmdLineEnvironmentName) == 0)
        return DriverPanel::Environment;
    if (ustrcmp(name, kCmdLineCompilerPanelName) == 0)
        return DriverPanel::Compiler;
    if (ustrcmp(name, kCmdLineLinkerPanelName) == 0)
        return DriverPanel::Linker;
    return DriverPanel::None;
}

void WarnOutOfDateOnce(bool *warned, const char *name)
{
    if (*warned)
        return;
    *warned = true;
    CLReportWarning(104, name);
}

// Copies the stored panel's bytes into `out` (of `size` bytes). A panel
// shorter than its record is refused like one of an unknown version.
bool ReadStoredPanel(const char *name, void *out, uint32_t size)
{
    PrefPanel *panel = Prefs_FindPanel(name);
    if (!panel) {
        CLReportError(91, name);
        return false;
    }
    OSHandle copy;
    if (!PrefPanel_GetData(panel, &copy)) {
        CLReportError(104, name);
        return false;
    }
    uint32_t have = 0;
    OS_GetHandleSize(&copy, &have);
    bool ok = have >= size;
    if (ok)
        std::memcpy(out, OS_LockHandle(&copy), size);
    OS_UnlockHandle(&copy);
    OS_FreeHandle(&copy);
    if (!ok)
        CLReportError(104, name);
    return ok;
}

// Reads the stored panel `name` into `into` as of version `current`. Under
// plug-in debugging an older panel is warned about once (`warned`, where
// the panel has that warning); `upgrade` clears the fields the panel's
// version lacks, false for a version that cannot be taken (reported).
template <class Panel, class Upgrade>
int AcceptPanel(const char *name, uint16_t current, bool *warned, Panel *into, Upgrade upgrade)
{
    Panel panel;
    if (!ReadStoredPanel(name, &panel, sizeof panel))
        return 0;
    if (warned && gMain.pluginDebug && panel.version < current)
        WarnOutOfDateOnce(warned, name);
    if (!upgrade(panel)) {
        CLReportError(104, name);
        return 0;
    }
    panel.version = current;
    *into = panel;
    return 1;
}

int AcceptCmdLinePanel(const char *name)
{
    auto upgrade = [](CmdLinePanel &panel) {
        switch (panel.version) {
        case 4096:
            panel.stderr2stdout = 0;
            panel.noCmdLineWarnings = 0;
            return true;
        case 4097: panel.noCmdLineWarnings = 0; return true;
        case 4098: return true;
        default: return false;
        }
    };
    return AcceptPanel(name, kCmdLinePanelVersion, &gWarnedOutOfDate.cmdline, &gPanels.cmdline, upgrade);
}

int AcceptEnvironment(const char *name)
{
    // An older environment is refused under plug-in debugging, not warned of.
    auto upgrade = [](const CmdLineEnvironment &panel) {
        return !(gMain.pluginDebug && panel.version < kCmdLineEnvironmentVersion) &&
               panel.version <= kCmdLineEnvironmentVersion;
    };
    return AcceptPanel(name, kCmdLineEnvironmentVersion, nullptr, &gPanels.environment, upgrade);
}

int AcceptCompilerPanel(const char *name)
{
    auto upgrade = [](CmdLineCompilerPanel &panel) {
        uint16_t version = panel.version;
        if (version < 4097 || version > kCmdLineCompilerPanelVersion)
            return false;
        // Fields that later versions added start cleared.
        if (version == 4097) {
            panel.ignoreMissingFiles = 0;
            panel.printHeaderNames = 0;
        }
        if (version <= 4098) {
            panel.sbmState = 0;
            panel.outputDir[0] = 0;
        }
        if (version <= 4099)
            panel.keepIncludeNames = 0;
        if (version <= 4100)
            panel.keepObjects = 0;
        return true;
    };
    return AcceptPanel(name, kCmdLineCompilerPanelVersion, &gWarnedOutOfDate.compiler, &gPanels.compiler, upgrade);
}

int AcceptLinkerPanel(const char *name)
{
    auto upgrade = [](CmdLineLinkerPanel &panel) {
        switch (panel.version) {
        case 4096:
            panel.callPreLinker = 1;
            panel.callPostLinker = 1;
            panel.keepLinkerOutput = 1;
            panel.callLinker = 1;
            return true;
        case 4097: panel.callLinker = 1; return true;
        case 4098: return true;
        default: return false;
        }
    };
    return AcceptPanel(name, kCmdLineLinkerPanelVersion, &gWarnedOutOfDate.linker, &gPanels.linker, upgrade);
}

bool AddDriverPanel(const char *name, const void *data, uint32_t size)
{
    PrefPanel *panel = PrefPanel_New(name, data, size);
    return panel && Prefs_AddPanel(panel);
}

}  // namespace

int Main_PanelDataCallback(const char *name)
{
    switch (WhichPanel(name)) {
    case DriverPanel::CmdLine: return AcceptCmdLinePanel(name);
    case DriverPanel::Environment: return AcceptEnvironment(name);
    case DriverPanel::Compiler: return AcceptCompilerPanel(name);
    case DriverPanel::Linker: return AcceptLinkerPanel(name);
    case DriverPanel::None: break;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The driver's main loop

namespace {

// A failed request ends the run as a user break when the user broke in.
int RequestFailure() { return CLCheckUserBreak() ? 2 : 1; }

void ReportTime(int32_t startMs, const char *what, const char *object)
{
    double seconds = double(OS_GetMilliseconds() - startMs) / 1000.0;
    CLReport(24, seconds, what, "", object, "");
}

uint32_t DropInFlagsWord(Plugin *pl)
{
    if (!pl)
        return 0;
    const DropInFlags *df = Plugin_GetDropInFlags(pl);
    return df ? df->dropinflags : 0;
}

void ChooseLinkers()
{
    OSType cpu = gTarg->cpu;
    OSType os = gTarg->os;
    gTarg->linker = Plugins_GetLinker(nullptr, cpu, os);
    if (!gTarg->linker && Plugins_GetLinker(nullptr, KXANYTYPE, KXANYTYPE))
        CLFatalError("A linker is compiled in, but does not match the static target!\n");
    gTarg->preLinker = Plugins_GetPreLinker(nullptr, cpu, os);
    if (!gTarg->preLinker && Plugins_GetPreLinker(nullptr, KXANYTYPE, KXANYTYPE))
        CLFatalError("A pre-linker is compiled in, but does not match the static target!\n");
    gTarg->postLinker = Plugins_GetPostLinker(nullptr, cpu, os);
    if (!gTarg->postLinker && Plugins_GetPostLinker(nullptr, KXANYTYPE, KXANYTYPE))
        CLFatalError("A post-linker is compiled in, but does not match the static target!\n");
}

void RefreshLinkerFlags()
{
    gTarg->linkerDropinFlags = DropInFlagsWord(gTarg->linker);
    gTarg->preLinkerDropinFlags = DropInFlagsWord(gTarg->preLinker);
    gTarg->postLinkerDropinFlags = DropInFlagsWord(gTarg->postLinker);
}

void PrintOutgoingArgs(int32_t numPanels, const char **panelNames, KXArgVector *panelArgs, int32_t numPlugins,
                       const CLPluginInfo *pluginInfo, KXArgVector *pluginArgs)
{
    for (int32_t i = 0; i < numPanels; i++) {
        CLPrint("Outgoing args for '%s':  ", panelNames[i]);
        for (int32_t a = 0; a < panelArgs[i].argc; a++)
            CLPrint("%s ", panelArgs[i].argv[a]);
        CLPrint("\n");
    }
    for (int32_t i = 0; i < numPlugins; i++) {
        OSType type = pluginInfo[i].plugintype;
        OSType lang = pluginInfo[i].language ? pluginInfo[i].language : MakeOSType('-', '-', '-', '-');
        CLPrint("Outgoing args for '%c%c%c%c/%c%c%c%c':  ", char(type >> 24), char(type >> 16), char(type >> 8),
                char(type), char(lang >> 24), char(lang >> 16), char(lang >> 8), char(lang));
        for (int32_t a = 1; a < pluginArgs[i].argc; a++)
            CLPrint("%s ", pluginArgs[i].argv[a]);
        CLPrint("\n");
    }
}

// Runs one link stage: an executable tool as a process, any other plug-in
// through the link request.
int RunLinkStage(Plugin *tool, uint32_t flags)
{
    if (flags & kDropInIsExecutableTool)
        return ExecuteLinker(tool, flags, nullptr, nullptr, nullptr) ? 0 : 1;
    return SendLinkerRequest(tool, flags, gTarg->targetinfo) ? 0 : RequestFailure();
}

int LinkPhase()
{
    int32_t phaseStart = OS_GetMilliseconds();
    if (!SendTargetInfoRequest(gTarg, gTarg->linker, gTarg->linkerDropinFlags))
        return 1;
    if (!MarkTemporaryObjects())
        return 1;

    if (gTarg->preLinker && gPanels.linker.callPreLinker) {
        int32_t start = OS_GetMilliseconds();
        if (int result = RunLinkStage(gTarg->preLinker, gTarg->preLinkerDropinFlags))
            return result;
        if (gPanels.cmdline.timeWorking)
            ReportTime(start, "prelink", "project");
    }

    if (gTarg->linker && gPanels.linker.callLinker) {
        int32_t start = OS_GetMilliseconds();
        if (int result = RunLinkStage(gTarg->linker, gTarg->linkerDropinFlags))
            return result;
        if (gPanels.cmdline.timeWorking)
            ReportTime(start, "link", "project");
    }

    if (gTarg->postLinker && gPanels.linker.callPostLinker) {
        int32_t start = OS_GetMilliseconds();
        bool haveLinkerOutput = false;
        OSSpec linkerOutput;
        if (gTarg->postLinkerDropinFlags & kDropInIsExecutableTool) {
            if (!ExecuteLinker(gTarg->postLinker, gTarg->postLinkerDropinFlags, nullptr, nullptr, nullptr))
                return 1;
        } else {
            if (!SendTargetInfoRequest(gTarg, gTarg->linker, gTarg->linkerDropinFlags))
                return 1;
            if (gTarg->targetinfo->outputType == 1) {
                linkerOutput = gTarg->targetinfo->outfile;
                haveLinkerOutput = true;
            }
            if (gTarg->targetinfo->outputType != 0) {
                if (!SendLinkerRequest(gTarg->postLinker, gTarg->postLinkerDropinFlags, gTarg->targetinfo))
                    return RequestFailure();
                if (!SendTargetInfoRequest(gTarg, gTarg->postLinker, gTarg->postLinkerDropinFlags))
                    return 1;
            }
        }
        if (gPanels.cmdline.timeWorking)
            ReportTime(start, "postlink", "project");
        if (!gPanels.linker.keepLinkerOutput && haveLinkerOutput && gTarg->targetinfo->outputType == 1) {
            char path[256];
            OS_SpecToString(&linkerOutput, path, sizeof path);
            if (gPanels.cmdline.verbose >= 2)
                CLReport(19, path);
            OS_RemoveOwnFile(path);
        }
    }

    if (!DeleteTemporaryObjects())
        return 1;
    if (gPanels.cmdline.timeWorking)
        ReportTime(phaseStart, "finish", "link stage");
    return 0;
}

int Notify(int code) { return SendBuildNotification(code) == 0 ? 0 : 1; }

int Build()
{
    bool link = gPanels.cmdline.state == 3;
    int32_t start = OS_GetMilliseconds();

    for (int code : {-6, -8, -10, -11})
        if (Notify(code))
            return 1;
    if (link) {
        if (Notify(-16))
            return 1;
    } else {
        // The file list is started twice in a compile-only run.
        if (Notify(-12) || Notify(-12))
            return 1;
    }

    MarkAllFilesForCompile();
    if (int result = CompileEntry())
        return result;
    if (AnyFileNeedsCompile()) {
        if (Notify(-20))
            return 1;
        if (int result = CompileEntry())
            return result;
    }

    if (!link && Notify(-13))
        return 1;
    if (Notify(-17))
        return 1;
    if (link) {
        if (Notify(-14))
            return 1;
        if (int result = LinkPhase())
            return result;
        if (Notify(-15))
            return 1;
    }
    if (Notify(-9) || Notify(-7))
        return 1;

    if (!DeleteTemporaryObjects())
        return 1;
    if (gPanels.cmdline.timeWorking)
        ReportTime(start, "resolve", "project");
    return 0;
}

}  // namespace

int Main_Driver()
{
    gMainPanelHook = Main_PanelDataCallback;
    gWarnedOutOfDate = {};

    bool environmentAdded = AddDriverPanel(kCmdLineEnvironmentName, &gPanels.environment, sizeof gPanels.environment);
    bool othersAdded = AddDriverPanel(kCmdLinePanelName, nullptr, sizeof(CmdLinePanel)) &&
                       AddDriverPanel(kCmdLineCompilerPanelName, nullptr, sizeof(CmdLineCompilerPanel)) &&
                       AddDriverPanel(kCmdLineLinkerPanelName, nullptr, sizeof(CmdLineLinkerPanel));
    if (!environmentAdded && !othersAdded)
        CLFatalError("Could not initialize preferences");

    gTarg = Target_New("default", gMain.cpu, gMain.os, gMain.language);
    Targets_Add(&gProj.targets, gTarg);

    Plugins_AddFileTypeMappingsForTarget(nullptr, gTarg->cpu, gTarg->os);

    ChooseLinkers();
    if (gMain.pluginType == KXDROPINLINKERTYPE && !gTarg->linker && !gTarg->preLinker && !gTarg->postLinker)
        CLFatalError("The linker plugin was not found!");
    RefreshLinkerFlags();
    gTarg->targetinfo->linkType = 0;

    int32_t numPanels = 0;
    const char **panelNames = nullptr;
    if (!Plugins_GetPluginList(nullptr, &gDriverLists.numPlugins, &gDriverLists.pluginInfo) ||
        !Plugins_GetPrefPanelUnion(nullptr, &numPanels, &panelNames))
        CLFatalError("Out of memory during init\n");
    size_t pluginArgsSize = sizeof(KXArgVector) * size_t(gDriverLists.numPlugins ? gDriverLists.numPlugins : 1);
    size_t panelArgsSize = sizeof(KXArgVector) * size_t(numPanels ? numPanels : 1);
    gDriverLists.pluginArgs = static_cast<KXArgVector *>(nmalloc(pluginArgsSize));
    gDriverLists.panelArgs = static_cast<KXArgVector *>(nmalloc(panelArgsSize));
    if (!gDriverLists.pluginArgs || !gDriverLists.panelArgs)
        CLFatalError("Out of memory during init\n");
    std::memset(gDriverLists.pluginArgs, 0, pluginArgsSize);
    std::memset(gDriverLists.panelArgs, 0, panelArgsSize);
    gDriverLists.numPanels = numPanels;
    int32_t numPlugins = gDriverLists.numPlugins;
    CLPluginInfo *pluginInfo = gDriverLists.pluginInfo;
    KXArgVector *pluginArgs = gDriverLists.pluginArgs;
    KXArgVector *panelArgs = gDriverLists.panelArgs;

    Plugin *parser =
        Plugins_GetParser(gMain.parserLanguage, numPlugins, pluginInfo, numPanels, panelNames, gTarg->cpu, gTarg->os);
    if (!parser)
        CLFatalError("Could not find a command-line parser!");

    KXArgVector args = {gMain.argc, gMain.argv, 0};
    if (!SendParserRequest(parser, gTarg, &args, gTarg->cpu, gTarg->os, numPlugins, pluginInfo, numPanels, panelNames,
                           pluginArgs, panelArgs, gMain.buildDate, gMain.buildTime, nullptr))
        return RequestFailure();

    if (gMain.pluginDebug)
        PrintOutgoingArgs(numPanels, panelNames, panelArgs, numPlugins, pluginInfo, pluginArgs);

    xfree(panelNames);

    if (gPanels.compiler.outMakefile[0]) {
        char name[257];
        strcpyn(name, gPanels.compiler.outMakefile, sizeof gPanels.compiler.outMakefile, sizeof name);
        OSSpec spec;
        if (int err = OS_MakeFileSpec(name, &spec)) {
            CLReportOSError(8, err, name);
            return 1;
        }
    }

    if (gPanels.compiler.outputDir[0]) {
        char dir[257];
        strcpyn(dir, gPanels.compiler.outputDir, sizeof gPanels.compiler.outputDir, sizeof dir);
        if (int err = OS_MakePathSpec(nullptr, dir, true, &gTarg->outputDirectory)) {
            CLReportOSError(23, err, dir);
            return 1;
        }
    }
    // Otherwise the directory stays the one the target started with (the
    // current one) or the one the tool's parser set from its options.
    Target_OrderFileNames(gTarg);

    RefreshLinkerFlags();

    if (gPanels.cmdline.state == 0 || gPanels.cmdline.state == 1)
        return 0;
    return Build();
}
