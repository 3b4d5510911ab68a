/*
 * Plugs the x86 linker into the shared command-line framework by registering its plugins, message
 * tables, panels and option tables, and by supplying the hooks that run around option parsing. The
 * first hook picks the native or VC syntax, installs that syntax's tool table and resets all
 * state. Option handlers then write into gLinkPanels, pCmdLine and gLinkGlue, where text for the
 * export and command files piles up in handles. The middle hook adds library search paths, and the
 * last one turns the collected state into virtual files, output names and default libraries. The
 * handlers rely on the reset having run first, and the last hook relies on the handlers being
 * done.
 */
#include "qzlink/LinkGlue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BackEnd/Common/Import/ImportPlugins.h"
#include "BackEnd/x86/Linker/LinkRes.h"
#include "BackEnd/x86/Linker/LinkSYM.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "FrontEnd/Common/MessageTables.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/Callbacks/CLBaseCallbacks.h"
#include "Src/Library/ParserHandlers.h"
#include "Src/MacEmul/Memory.h"
#include "Src/OSLib/StringUtils.h"
#include "Src/Plugin/CmdLineParser.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/ParserErrors.h"
#include "Src/Plugin/ParserState.h"
#include "Src/Plugin/Targets.h"
#include "Src/Plugins/CLPlugins.h"
#include "qzlink/LinkOptionTables.h"

// Set to 1 by LinkGlue_GetTargetCPUOS from the name the program was started under, else 0. It
// decides which environment variables, built-in paths and built-in libraries are used, so it has
// to be set before any parse hook runs.
uint8_t gLinkGlue_PlatformMode;
LinkPanelCopies gLinkPanels;
// Scratch state of one parse, shared by the handlers and the hooks. LinkGlue_PreParse resets the
// fields the hooks depend on; the exclude list outlives the parse, until
// LinkGlue_ApplyExportExcludeList consumes it.
LinkGlueState gLinkGlue;

namespace {

constexpr const char *kToolName = "qzlink";
constexpr const char *kYears = "2024-2026";
constexpr OSType kCPU = MakeOSType('8', '0', '8', '6');
constexpr OSType kOS = MakeOSType('w', 'i', 'n', 't');
constexpr const char *kSeparator = "(QZLibraryFiles separator)";

const char *const kPanelNames[] = {
    "x86 CodeGen",          "x86 Linker",         "x86 Project",   "x86 COFF",
    "x86 Disassembler",     "x86 CmdLine Extras", "CmdLine Panel", "CmdLine Compiler Panel",
    "CmdLine Linker Panel",
};
constexpr int32_t kPanelCount = int32_t(sizeof kPanelNames / sizeof kPanelNames[0]);

// Ties panel names to the address and size of the live structs. All three tool tables below point
// at this one array, so changing tables keeps the same panel storage. A struct that moves or
// changes type needs its row to follow.
PrefDataPanel gPrefs[] = {
    {kX86LinkerPanelName, &gLinkPanels.linker, sizeof gLinkPanels.linker},
    {kX86ProjectPanelName, &gLinkPanels.project, sizeof gLinkPanels.project},
    {kX86COFFPanelName, &gLinkPanels.coff, sizeof gLinkPanels.coff},
    {kX86DisassemblerPanelName, &gLinkPanels.disassembler, sizeof gLinkPanels.disassembler},
    {kX86CmdLineExtrasPanelName, &gLinkPanels.extras, sizeof gLinkPanels.extras},
    {"CmdLine Panel", &pCmdLine, sizeof pCmdLine},
    {"CmdLine Compiler Panel", &pCmdLineCompiler, sizeof pCmdLineCompiler},
    {"CmdLine Linker Panel", &pCmdLineLinker, sizeof pCmdLineLinker},
};
constexpr int32_t kPrefCount = int32_t(sizeof gPrefs / sizeof gPrefs[0]);

// Fills the mid-parse slot of the initial table, which LinkGlue_SelectCommandLineSyntax replaces
// before real parsing begins.
bool ReturnsFalse() { return false; }

bool DoesNothing() { return true; }

// Installed before the syntax is known, hence no option lists. Its pre-parse hook looks at the
// arguments and swaps in one of the two tables below.
ToolVersionInfo gInitialToolInfo = {
    KXDROPINLINKERTYPE,
    KXANYTYPE,
    kCPU,
    kOS,
    kPanelCount,
    kPanelNames,
    "Vellmark Tidewright Linker for Windows/x86",
    kYears,
    0,
    nullptr,
    kPrefCount,
    gPrefs,
    LinkGlue_SelectCommandLineSyntax,
    ReturnsFalse,
    DoesNothing,
};

// Shares kLinkOptionListCount with the VC table, so both option list arrays must hold at least
// that many entries. A list added to one syntax needs a counterpart in the other.
ToolVersionInfo gNativeToolInfo = {
    KXDROPINLINKERTYPE,
    KXANYTYPE,
    kCPU,
    kOS,
    kPanelCount,
    kPanelNames,
    "Vellmark Tidewright Linker for Windows/x86",
    kYears,
    kLinkOptionListCount,
    gLinkNativeOptionLists,
    kPrefCount,
    gPrefs,
    LinkGlue_PreParse,
    LinkGlue_MidParse,
    LinkGlue_PostParse,
};

ToolVersionInfo gVCToolInfo = {
    KXDROPINLINKERTYPE,
    KXANYTYPE,
    kCPU,
    kOS,
    kPanelCount,
    kPanelNames,
    "Vellmark Tidewright Linker for Windows/x86 (VC++ emulation)",
    kYears,
    kLinkOptionListCount,
    gLinkVCOptionLists,
    kPrefCount,
    gPrefs,
    LinkGlue_PreParse,
    LinkGlue_MidParse,
    LinkGlue_PostParse,
};

const StaticStringList kMessageTables[] = {
    {kLinkerMessagesName, kLinkerMessagesID, Linker_Messages},
    {MsgTables_X86ObjectImporterErrorsName, MsgTables_X86ObjectImporterErrorsID, MsgTables_X86ObjectImporterErrors},
    {MsgTables_X86LibraryImporterErrorsName, MsgTables_X86LibraryImporterErrorsID, MsgTables_X86LibraryImporterErrors},
    {MsgTables_X86DLLImporterErrorsName, MsgTables_X86DLLImporterErrorsID, MsgTables_X86DLLImporterErrors},
    {MsgTables_CompilerErrorsName, MsgTables_CompilerErrorsID, MsgTables_CompilerErrors},
    {MsgTables_CompilerStringsName, MsgTables_CompilerStringsID, MsgTables_CompilerStrings},
};

// What the support library needs of this program, passed in at its start.
[[noreturn]] void ReportSupportInternalError(const char *file, int line)
{
    // The function is declared as never returning, which holds only because CLFatalError ends the
    // run; the CLInternalError call before it must not be left as the last step.
    CLInternalError(file, line, "support library");
    CLFatalError("Internal error in %s, line %d\n", file, line);
}

// Passes the addresses of the Msg_LinkerSettings fields, not their values, so a setting changed
// after start-up is still seen through these pointers.
SupportSetup SupportSetupOfLinker()
{
    SupportSetup setup = SupportBuild_StandardSetup(SupportBuild::Linker);
    setup.settings = {&Msg_LinkerSettings.showNumbers, &Msg_LinkerSettings.warningsAreErrors,
                      &Msg_LinkerSettings.errorLimit, &Msg_LinkerSettings.warningsOff};
    setup.internalError = ReportSupportInternalError;
    return setup;
}

// The entries are positional: the three nulls keep Linker_GetFileTypeMappings in its own slot.
const BasePluginCallbacks kLinkerBase = {
    Linker_PluginMain,
    Linker_GetDropInFlags,
    Linker_GetDisplayName,
    Linker_GetDropInName,
    Linker_GetPanelList,
    nullptr,
    nullptr,
    nullptr,
    Linker_GetFileTypeMappings,
};
const CompilerLinkerPluginCallbacks kLinkerCompilerLinker = {
    Linker_GetTargetList, Linker_GetExtMapList, nullptr, nullptr, nullptr, nullptr,
};

// The closing null ends the loop in AddPaths, here and in kPlatformPaths, so new entries go before
// it.
const char *const kBuiltInPaths[] = {
    "/Win32-x86 Support/Libraries/Runtime/Libs",
    "/Win32-x86 Support/Libraries/Win32 SDK",
    "/QSL/QSL_C/QSL_Win32/Lib/x86",
    "/QSL/QSL_C++/QSL_Win32/Lib/x86",
    "/QSL/QSL_Extras/QSL_Win32/Lib/x86",
    "/Win32-x86 Support/Libraries/MFC/Libs",
    "/Win32-x86 Support/Libraries/ATL/Libs",
    nullptr,
};
const char *const kPlatformPaths[] = {
    "/Orvantis_Support/Win32-x86 Support/Libraries/Win32 SDK",
    "/Orvantis_Support/Runtime/Runtime_x86/Runtime_Win32/Libs",
    nullptr,
};

// Scans the raw arguments for an exact match, because LinkGlue_PreParse needs the answer before
// the options have been parsed. It starts at 1 to pass over the program name.
bool ArgumentGiven(const char *text)
{
    for (int32_t i = 1; i < parseopts.args->argc; i++)
        if (std::strcmp(parseopts.args->argv[i], text) == 0)
            return true;
    return false;
}

// Takes the address of the handle so that it can null it. A second call then does nothing, and the
// next append finds an empty handle instead of a released one.
void DisposeText(Handle *handle)
{
    if (*handle)
        DisposeHandle(*handle);
    *handle = nullptr;
}

// Stores a length byte followed by the text, with no closing NUL: "noname.exe" gives 10 and then
// ten characters. Text that does not fit is cut silently, so use SetCountedName for names where
// that would matter.
void SetCounted(uint8_t *field, size_t fieldSize, const char *text)
{
    size_t length = std::strlen(text);
    if (length > fieldSize - 1)
        length = fieldSize - 1;
    // The length must fit in the single byte at field[0], however large the field is.
    if (length > 255)
        length = 255;
    field[0] = uint8_t(length);
    std::memcpy(field + 1, text, length);
}

// A file name the panel cannot hold whole would make the link write another
// file than the one asked for and still succeed: it is refused instead.
bool SetCountedName(uint8_t *field, size_t fieldSize, const char *name)
{
    size_t length = std::strlen(name), most = std::min<size_t>(fieldSize - 1, 255);
    if (length > most) {
        // Reports the last 32 characters of the name, or all of a shorter one, with the limit. For
        // a 64-byte field the limit is 63, and a 70-character name is shown from offset 38 on.
        CLPReportError(13, name + length - std::min<size_t>(length, 32), long(most));
        return false;
    }
    SetCounted(field, fieldSize, name);
    return true;
}

// Puts the five x86 panels back to their defaults. Each struct is zeroed first, so a field not
// named here starts as 0.
void ResetPanels()
{
    X86LinkerPanel &lk = gLinkPanels.linker;
    std::memset(&lk, 0, sizeof lk);
    lk.version = 5;
    lk.entry_mode = 1;
    lk.default_libs = 1;

    X86ProjectPanel &pj = gLinkPanels.project;
    std::memset(&pj, 0, sizeof pj);
    pj.version = 6;
    SetCounted(pj.output_name, sizeof pj.output_name, "noname.exe");

    X86COFFPanel &cf = gLinkPanels.coff;
    std::memset(&cf, 0, sizeof cf);
    cf.version = 1;
    cf.subsystem_major = 4;
    cf.os_major = 4;
    cf.stack_reserve = 1024;
    cf.stack_commit = 4;
    cf.heap_reserve = 1024;
    cf.heap_commit = 4;
    cf.file_align = 4096;
    cf.section_align = 4096;
    uint16_t type = 0;
    Handle h = nullptr;
    // The project type is taken from the preferences stored in the context, because the panel in
    // gLinkPanels was zeroed just above and would read as 0.
    if (KXGetNamedPreferencesData(parseopts.context, kX86ProjectPanelName, &h) == 0 && h) {
        if (*h && GetHandleSize(h) >= 4) {
            const uint8_t *p = reinterpret_cast<const uint8_t *>(*h);
            // Bytes 2 and 3 hold the type, low byte first: 01 00 gives 1. The size check above
            // guards this read, and missing or short data leaves the type at 0.
            type = uint16_t(p[2] | (p[3] << 8));
        }
        DisposeHandle(h);
    }
    // Type 0 is based at 0x400000 and every other type at 0x10000000.
    cf.image_base = type == 0 ? 0x400000u : 0x10000000u;

    X86DisassemblerPanel &ds = gLinkPanels.disassembler;
    std::memset(&ds, 0, sizeof ds);
    ds.version = 2;
    ds.show_headers = ds.show_section_headers = ds.show_symbols = ds.show_code = ds.show_data = 1;
    ds.show_source = ds.show_reloc_tables = ds.show_hex = ds.show_definitions = ds.show_relocs = 1;

    X86CmdLineExtrasPanel &ex = gLinkPanels.extras;
    std::memset(&ex, 0, sizeof ex);
    ex.version = kX86CmdLineExtrasPanelVersion;
    ex.export_mode = 1;
}

// The environment variables of each kind, in the order they are asked.
constexpr EnvironmentNames kOptionVariables = {"VellmarkLinkOrv2Options\0QZLinkWinx86Options\0QZLinkOptions\0",
                                               "QZLinkWinx86Options\0QZLinkOptions\0"};
// Each string is a run of NUL-ended names. The last written \0 and the literal's own NUL together
// form the empty name that closes the run, so the trailing \0 has to stay.
constexpr EnvironmentNames kLibraryVariables = {"QZOrv2Libraries\0QZWinx86Libraries\0QZLibraries\0",
                                                "QZWinx86Libraries\0QZLibraries\0"};
constexpr EnvironmentNames kLibraryFileVariables = {"QZOrv2LibraryFiles\0QZWinx86LibraryFiles\0QZLibraryFiles\0",
                                                    "QZWinx86LibraryFiles\0QZLibraryFiles\0"};

const char *VariablesOfMode(const EnvironmentNames &names) { return names.ForMode(gLinkGlue_PlatformMode != 0); }

// Adds library search paths from one of two sources. Without builtInDefaults they come from the
// environment, and no variable set counts as success with nothing added. With it they come from
// the given table, resolved against the install folder.
bool AddPaths(const char *const *builtIn)
{
    if (!gLinkGlue.builtInDefaults) {
        const char *variable = nullptr;
        const char *value = FindEnvironmentVariable(VariablesOfMode(kLibraryVariables), false, &variable);
        if (!value)
            return true;
        return AddAccessPathsFromEnvironment(value, ':', ':', 1, variable, true, -1, false) != 0;
    }
    std::string list;
    for (const char *const *entry = builtIn; *entry; entry++) {
        char one[512] = "";
        // An entry that cannot be resolved is skipped, not treated as an error, so a partial
        // installation still gets the folders it has.
        if (!GetInstallRelativePath(one, sizeof one, *entry, nullptr))
            continue;
        // The colon goes only between entries: "/a" and "/b" become "/a:/b".
        if (!list.empty())
            list += ':';
        list += one;
    }
    if (list.empty())
        return true;
    return AddAccessPathsFromEnvironment(list.c_str(), ':', ':', 0, nullptr, true, -1, false) != 0;
}

// A line of the virtual command file; a prefix that is no command gets a
// "/" line of its own before it.
void AddCommandLine(const char *prefix, const char *argument)
{
    if (prefix[0] != '/' && prefix[0] != '#')
        AddStringToHandle(&gLinkGlue.commandLines, "/\n");
    char line[4096];
    std::snprintf(line, sizeof line, "%s %s %s\n", prefix, argument, "");
    AddStringToHandle(&gLinkGlue.commandLines, line);
}

const char *FileName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

const char *Text(const char *value) { return value ? value : ""; }

}  // namespace

// ---- start-up ----------------------------------------------------------

void LinkGlue_GetTargetCPUOS(OSType *cpu, OSType *os)
{
    // Takes the folder off the program name, then one leading n or N, and compares only as many
    // characters as kToolName has. "/opt/bin/nqzlink" becomes "nqzlink", then "qzlink", and
    // selects mode 1; so does "qzlink-2", since what follows the prefix is not looked at. An empty
    // or absent name leaves mode 0.
    gLinkGlue_PlatformMode = 0;
    const char *name = GetProgramName();
    if (name && *name) {
        if (const char *slash = std::strrchr(name, '/'))
            name = slash + 1;
        if (*name == 'n' || *name == 'N')
            name++;
        if (ustrncmp(name, kToolName, std::strlen(kToolName)) == 0)
            gLinkGlue_PlatformMode = 1;
    }
    *cpu = kCPU;
    *os = kOS;
}

void LinkGlue_GetPluginType(OSType *language, OSType *pluginType)
{
    *language = KXANYTYPE;
    *pluginType = KXDROPINLINKERTYPE;
}

void LinkGlue_GetDropInFlags(OSType *language) { *language = MakeOSType('S', 'e', 'e', 'p'); }

bool LinkGlue_RegisterPlugins()
{
    // The support library is started before any plugin is registered. The registrations below are
    // chained, so the first failure stops the later ones and is returned to the caller.
    SupportBuild_Start(SupportSetupOfLinker());
    // The exclude list is only collected during parsing; the linker calls back through this hook
    // to have it applied.
    gLinker_ExportExcludeHook = LinkGlue_ApplyExportExcludeList;
    const BasePluginCallbacks *resBase = nullptr;
    const CompilerLinkerPluginCallbacks *resCompilerLinker = nullptr;
    LinkRes_GetPluginTables(&resBase, &resCompilerLinker);
    return RegisterStaticCompilerLinkerPlugin(&kLinkerBase, &kLinkerCompilerLinker) && ImportPlugins_Register() &&
           RegisterStaticCompilerLinkerPlugin(resBase, resCompilerLinker);
}

bool LinkGlue_RegisterMessageTables() { return RegisterStaticStringResources(kMessageTables); }

// Only the initial table goes in here, because the choice between the two real ones depends on
// arguments that its pre-parse hook examines.
bool LinkGlue_GetTargetList() { return SetParserToolInfo(&gInitialToolInfo); }

bool RegisterStaticTargetResources() { return LinkGlue_RegisterMessageTables(); }

bool RegisterStaticTargetPlugins() { return LinkGlue_RegisterPlugins(); }

bool RegisterStaticParserToolInfo() { return LinkGlue_GetTargetList(); }

void GetStaticTarget(OSType *cpu, OSType *os) { LinkGlue_GetTargetCPUOS(cpu, os); }

void GetStaticPluginType(OSType *language, OSType *pluginType) { LinkGlue_GetPluginType(language, pluginType); }

void GetStaticParserPluginType(OSType *language) { LinkGlue_GetDropInFlags(language); }

// ---- parse hooks -------------------------------------------------------

bool LinkGlue_SelectCommandLineSyntax()
{
    KXArgVector *args = parseopts.args;
    bool vc;
    if (args->argc > 1 && std::strcmp(args->argv[1], "--qz-compat") == 0) {
        vc = false;
        ParserState_RemoveArgument(1);
    } else if (args->argc > 1 && std::strcmp(args->argv[1], "--ms-compat") == 0) {
        vc = true;
        ParserState_RemoveArgument(1);
    } else {
        // Once set, the variable selects VC syntax unless its value is "off" or "no"; unset means
        // native.
        const char *env = std::getenv("QZCL_MS_COMPAT");
        vc = env && ustrcmp(env, "off") != 0 && ustrcmp(env, "no") != 0;
    }
    gLinkGlue.vcSyntax = vc ? 1 : 0;
    ArgCompatMode = vc ? SYNTAX_VCSTYLE : SYNTAX_NATIVE;
    ToolVersionInfo *chosen = vc ? &gVCToolInfo : &gNativeToolInfo;
    // The options are set up after the table is installed, since they belong to the chosen syntax.
    if (!SetParserToolInfo(chosen) || !SetupParserToolOptions())
        return false;
    // The hook now running was that of the initial table, so the chosen table's own pre-parse hook
    // is called by hand. Without this call LinkGlue_PreParse would not run and nothing would be
    // reset.
    return chosen->preParse();
}

// Brings in the options from the environment, unless the command line turns them off, and resets
// the panels and the scratch state that the handlers build on.
bool LinkGlue_PreParse()
{
    if (!ArgumentGiven("-nostdopt") && !ArgumentGiven("-nodefaults")) {
        if (const char *options = FindEnvironmentVariable(VariablesOfMode(kOptionVariables), false, nullptr))
            ParseEnvironmentOptions(options);
    }
    ResetPanels();
    // These handles are appended to by the handlers, so text left from an earlier parse would
    // otherwise end up in this one.
    DisposeText(&gLinkGlue.exportLines);
    DisposeText(&gLinkGlue.commandLines);
    DisposeText(&gLinkGlue.defText);
    DisposeText(&gLinkGlue.excludeList);
    gLinkGlue.importLibNameGiven = 0;
    gLinkGlue.importLibPath[0] = 0;
    gLinkGlue.builtInDefaults = 0;
    gLinkGlue.debugFormatChosen = 0;
    // System paths and files are on by default; options can only take them away.
    // LinkGlue_NoDefaultLib clears systemFiles, and the later hooks test both.
    gLinkGlue.systemPaths = 1;
    gLinkGlue.systemFiles = 1;
    // The linker links what it is given unless an option stops it first.
    pCmdLineLinker.callLinker = 1;
    parseopts.linkOutputGiven = 0;
    parseopts.linkOutputName[0] = 0;
    return true;
}

bool LinkGlue_MidParse()
{
    // Library paths are added only when plain words were found among the arguments and the system
    // paths are still wanted.
    if (skippedPlainWords > 0 && gLinkGlue.systemPaths) {
        if (!AddPaths(gLinkGlue_PlatformMode ? kPlatformPaths : kBuiltInPaths))
            return false;
    }
    if (gLinkGlue.vcSyntax)
        parseopts.searchAccessPaths = true;
    return true;
}

// Turns what the handlers collected into the final panel settings and project entries. The names
// are settled before CheckFilesToBuild, and the libraries are added after it. Any failure returns
// false at once and leaves the later settings undone.
bool LinkGlue_PostParse()
{
    if (gLinkGlue.exportLines) {
        if (pCmdLine.verbose > 0)
            DisplayTextHandle("(virtual export file).def", gLinkGlue.exportLines);
        Handle text = gLinkGlue.exportLines;
        // The global is nulled before the handle is passed on, so a later DisposeText cannot
        // release text that now belongs to the virtual file. The command lines below are handed
        // over the same way.
        gLinkGlue.exportLines = nullptr;
        CLPCreateVirtualFile("(virtual export file).def", &text);
    }
    // Both names are cleared first, so that a link without command lines refers to no command
    // file.
    gLinkPanels.linker.command_file[0] = 0;
    gLinkPanels.extras.command_file_path[0] = 0;
    if (gLinkGlue.commandLines) {
        if (pCmdLine.verbose > 0)
            DisplayTextHandle("(virtual command file).cmd", gLinkGlue.commandLines);
        Handle text = gLinkGlue.commandLines;
        gLinkGlue.commandLines = nullptr;
        CLPCreateVirtualFile("(virtual command file).cmd", &text);
        std::snprintf(gLinkPanels.extras.command_file_path, sizeof gLinkPanels.extras.command_file_path, "%s",
                      "(virtual command file).cmd");
    }

    X86ProjectPanel &pj = gLinkPanels.project;
    static const char *const kExtensions[] = {".exe", ".dll", ".lib", ".lib", ""};
    // Indexed by project type; a type above 4 falls back to ".exe" instead of reading past the
    // table.
    const char *extension = kExtensions[pj.project_type <= 4 ? pj.project_type : 0];
    // An explicit output name wins, else "program" plus the extension is used; type 4 has no
    // default and its name may stay empty. A name without a dot gets the extension, so "app" with
    // type 1 becomes "app.dll".
    char name[256] = "";
    if (parseopts.linkOutputGiven && parseopts.linkOutputName[0])
        std::snprintf(name, sizeof name, "%s", parseopts.linkOutputName);
    else if (pj.project_type != 4)
        std::snprintf(name, sizeof name, "program%s", extension);
    if (name[0] && !std::strrchr(name, '.'))
        std::strncat(name, extension, sizeof name - std::strlen(name) - 1);
    // For type 2 the output is itself the import library, so the two name fields trade roles. With
    // output "foo.lib" and a DLL name of "/x/foo.dll", import_lib_name is "foo.lib" and
    // output_name is "foo.dll".
    if (pj.project_type == 2) {
        if (!SetCountedName(pj.import_lib_name, sizeof pj.import_lib_name, name))
            return false;
        // Here importLibPath came from LinkGlue_ImportLibName, not LinkGlue_DLLName, so it does
        // not name a DLL and is dropped with a warning.
        if (gLinkGlue.importLibNameGiven) {
            CLPReportWarning(28, "-importlib specified; ignoring -implib option");
            pj.output_name[0] = 0;
        } else if (gLinkGlue.importLibPath[0]) {
            if (!SetCountedName(pj.output_name, sizeof pj.output_name, FileName(gLinkGlue.importLibPath)))
                return false;
        } else
            pj.output_name[0] = 0;
    } else {
        if (!SetCountedName(pj.output_name, sizeof pj.output_name, name))
            return false;
        // Splits the path into file and folder: "/out/foo.lib" gives "foo.lib" and "/out". Without
        // a slash the folder field keeps the empty value from the reset.
        if (gLinkGlue.importLibPath[0]) {
            char dir[4096];
            std::snprintf(dir, sizeof dir, "%s", gLinkGlue.importLibPath);
            char *slash = std::strrchr(dir, '/');
            const char *file = slash ? slash + 1 : dir;
            if (!SetCountedName(pj.import_lib_name, sizeof pj.import_lib_name, file))
                return false;
            if (slash) {
                *slash = 0;
                // For "/foo.lib" cutting at the slash leaves an empty string, which has to be
                // written as "/" to still mean the root.
                const char *folder = dir[0] ? dir : "/";
                if (std::strlen(folder) >= sizeof pj.import_lib_dir) {
                    CLPReportError(13, folder + std::strlen(folder) - 32, long(sizeof pj.import_lib_dir - 1));
                    return false;
                }
                std::memcpy(pj.import_lib_dir, folder, std::strlen(folder) + 1);
            }
            pj.import_lib_name_given = 1;
        } else {
            pj.import_lib_name_given = 0;
            // Type 0 gets no import library unless one was named; for the other types the flag
            // stays as it was.
            if (pj.project_type == 0)
                pj.no_import_library = 1;
        }
    }
    if (!CheckFilesToBuild(true))
        return false;

    if (pCmdLine.state == 3) {
        // Default libraries are left out for types 2 and 3, and when an option turned off the
        // system paths or files.
        if (pj.project_type != 2 && pj.project_type != 3 && gLinkGlue.systemPaths && gLinkGlue.systemFiles) {
            // A generated entry: it marks a place in the project and is
            // neither compiled nor reported as an unknown file.
            IDEFileSpec separator{};
            std::snprintf(separator.path, sizeof separator.path, "%s", kSeparator);
            // No position is asked for: all four fields are -1. The entry goes in before the
            // libraries below are added.
            KXProjectEntryPosition where = {-1, -1, -1, -1, 0, {0, 0, 0}};
            int32_t number = -1;
            if (KXAddProjectEntry(parseopts.context, &separator, 1, &where, &number) != 0)
                return false;
            const char *list;
            // Declared outside the branch because list may point into it until
            // AddFilesFromEnvironment has run.
            std::string builtIn;
            if (gLinkGlue.builtInDefaults) {
                builtIn = gLinkGlue_PlatformMode ? "QSL_ALL_QSE_Orvantis_D.lib:gdi32.lib:user32.lib:kernel32.lib"
                                                 : "QSL_All_x86.lib:gdi32.lib:kernel32.lib:user32.lib";
                list = builtIn.c_str();
            } else
                list = FindEnvironmentVariable(VariablesOfMode(kLibraryFileVariables), false, nullptr);
            // With no variable set, list is null and no library is added, which is not an error.
            if (list && !AddFilesFromEnvironment(list, ':', ':', gLinkGlue.builtInDefaults ? 0 : 1, nullptr, -1))
                return false;
        }
    }

    if (pCmdLine.debugInfo) {
        gLinkPanels.linker.debug_info = 1;
        // A debug format picked by an option is kept; these two defaults apply only when none was
        // chosen.
        if (!gLinkGlue.debugFormatChosen) {
            gLinkPanels.linker.debug_format = 1;
            gLinkPanels.linker.sym_output = 0;
        }
    } else
        gLinkPanels.linker.debug_info = 0;
    return true;
}

// Runs from the linker's hook. It splits the colon-ended list built by LinkGlue_ExcludeLibs and
// passes on each name, then releases the list so that a second call does nothing.
void LinkGlue_ApplyExportExcludeList()
{
    Handle text = gLinkGlue.excludeList;
    if (!text || !*text)
        return;
    // Built from the handle's size, so the text needs no closing NUL.
    std::string list(*text, size_t(GetHandleSize(text)));
    if (ustrncmp(list.c_str(), "all:", 4) == 0)
        LinkSYM_ExcludeAllLibrariesFromExport();
    size_t start = 0;
    for (size_t colon; (colon = list.find(':', start)) != std::string::npos; start = colon + 1)
        if (colon > start)
            LinkSYM_ExcludeLibraryFromExport(list.substr(start, colon - start).c_str());
    DisposeText(&gLinkGlue.excludeList);
}

// Returns 1 when the code was one of the linker's own and 0 to tell the caller it was not
// recognised. "Lw" is stored inverted: turning it on clears suppress_warnings.
int LinkGlue_ExtraWarningOption(const char *code, bool on)
{
    if (std::strcmp(code, "Lw") == 0) {
        gLinkPanels.linker.suppress_warnings = !on;
        return 1;
    }
    if (std::strcmp(code, "Ve") == 0) {
        gLinkPanels.linker.verbose_messages = on;
        return 1;
    }
    return 0;
}

// Appends to text, which must already be NUL-ended and shorter than size, the size of the whole
// buffer. Without that the remaining room, being unsigned, would wrap to a huge number.
void LinkGlue_ShowWarningSettings(char *text, uint32_t size)
{
    if (gLinkPanels.linker.suppress_warnings)
        std::strncat(text, "\t- suppress linker warnings\n", size - std::strlen(text) - 1);
    if (gLinkPanels.linker.verbose_messages)
        std::strncat(text, "\t- verbose errors and warnings\n", size - std::strlen(text) - 1);
}

// ---- option handlers ----------------------------------------------------

int LinkGlue_IgnoredOption(const char *, void *, const char *, int) { return 1; }

// As in the other handlers, 1 means the option was accepted and 0 that an error has been reported.
// With a value, one library is excluded through the command file; without one, LinkGlue_PostParse
// adds no default libraries at all.
int LinkGlue_NoDefaultLib(const char *, void *, const char *value, int)
{
    if (value && value[0])
        AddCommandLine("/nodefaultlib", value);
    else
        gLinkGlue.systemFiles = 0;
    return 1;
}

// The option table supplies the command word through data, so one handler can serve many options.
int LinkGlue_AddCommand(const char *, void *data, const char *value, int)
{
    AddCommandLine(static_cast<const char *>(data), Text(value));
    return 1;
}

// Adds the file's bytes unchanged to the same text that AddCommandLine writes to, so commands from
// files and options keep their command-line order.
int LinkGlue_CommandFile(const char *, void *, const char *value, int)
{
    OSSpec spec;
    uint32_t kind = 0;
    // Only checks that the path can be turned into a spec; the file itself is opened by name.
    if (OS_MakeSpec(Text(value), &spec, &kind) != 0) {
        CLPReportError(44, Text(value));
        return 0;
    }
    FILE *file = std::fopen(Text(value), "rb");
    if (!file) {
        CLPReportError(74, "command", Text(value));
        return 0;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        AppendToHandle(&gLinkGlue.commandLines, buffer, uint32_t(n));
    std::fclose(file);
    return 1;
}

int LinkGlue_ExportSymbol(const char *option, void *data, const char *value, int)
{
    // "sym" names the symbol in its argument; any other word is the symbol,
    // its "=" part the export's flags.
    std::string word = data ? Text(value) : Text(option);
    std::string flags = data ? "" : Text(value);
    // The heading is written once, before the first symbol. With no data, option "Init" and value
    // "@1" then add a line holding "Init @1".
    if (!gLinkGlue.exportLines)
        AddStringToHandle(&gLinkGlue.exportLines, "EXPORTS\n\n");
    char line[4096];
    std::snprintf(line, sizeof line, "%s %s %s\n", word.c_str(), flags.c_str(), "");
    AddStringToHandle(&gLinkGlue.exportLines, line);
    gLinkPanels.extras.export_mode = 2;
    return 1;
}

int LinkGlue_ExcludeLibs(const char *, void *, const char *value, int)
{
    AddStringToHandle(&gLinkGlue.excludeList, Text(value));
    // The colon ends every name, including the last, which is what the splitting loop in
    // LinkGlue_ApplyExportExcludeList depends on: two options give "a.lib:b.lib:".
    AddStringToHandle(&gLinkGlue.excludeList, ":");
    return 1;
}

// Asks for a map file in any case; the name is optional, and an empty one leaves the field as it
// was.
int LinkGlue_MapName(const char *, void *, const char *value, int)
{
    gLinkPanels.linker.map_file = 1;
    if (value && value[0])
        SetCounted(gLinkPanels.extras.map_file, sizeof gLinkPanels.extras.map_file, value);
    return 1;
}

int LinkGlue_Subsystem(const char *, void *, const char *value, int)
{
    // The numbers are the subsystem values of the PE header. "auto" shares 0 with "unknown", so
    // the two cannot be told apart later.
    static const struct {
        const char *name;
        uint16_t value;
    } kNames[] = {{"windows", 2}, {"console", 3}, {"wince", 9}, {"native", 1},
                  {"posix", 7},   {"unknown", 0}, {"auto", 0}};
    std::string name = Text(value);
    bool known = false;
    for (const auto &n : kNames)
        if (ustrcmp(name.c_str(), n.name) == 0) {
            gLinkPanels.linker.subsystem = n.value;
            known = true;
        }
    if (!known) {
        CLPReportError(19, name.c_str());
        return 0;
    }
    return 1;
}

int LinkGlue_SubsystemVersion(const char *, void *, const char *value, int)
{
    // A missing version is accepted and leaves the current one, 4.0 after the reset.
    if (!value || !value[0])
        return 1;
    short major = 0, minor = 0;
    char extra = 0;
    // The trailing %c catches leftover text by raising the count. "4.0" converts two items and
    // passes, while "4.0x" converts three and is refused. "5" has no dot and gives 5.0; "5." has a
    // dot but no minor number and is refused.
    if (std::sscanf(value, "%hd.%hd%c", &major, &minor, &extra) == 2 ||
        (std::strchr(value, '.') == nullptr && std::sscanf(value, "%hd%c", &major, &extra) == 1)) {
        gLinkPanels.coff.subsystem_major = uint16_t(major);
        gLinkPanels.coff.subsystem_minor = uint16_t(minor);
        return 1;
    }
    CLPReportError(28, "expected version in the form <major>[.<minor>]");
    return 0;
}

int LinkGlue_ImportLibName(const char *, void *, const char *value, int)
{
    // Only names the import library: the project type stays as it is.
    gLinkGlue.importLibNameGiven = 1;
    gLinkPanels.project.no_import_library = 0;
    std::snprintf(gLinkGlue.importLibPath, sizeof gLinkGlue.importLibPath, "%s", Text(value));
    return 1;
}

int LinkGlue_DLLName(const char *, void *, const char *value, int)
{
    gLinkGlue.importLibNameGiven = 0;
    // Unlike LinkGlue_ImportLibName this changes the project type, which sends LinkGlue_PostParse
    // down the branch where the path names the DLL.
    gLinkPanels.project.project_type = 2;
    std::snprintf(gLinkGlue.importLibPath, sizeof gLinkGlue.importLibPath, "%s", Text(value));
    return 1;
}

int LinkGlue_Warnings(const char *option, void *, const char *value, int)
{
    // The setting is the option's value if it has one, else the option word itself, so one handler
    // covers both spellings. A word that matches nothing below changes nothing and is still
    // accepted.
    std::string word = value && value[0] ? value : Text(option);
    if (word == "off" || word == "quiet" || word == "0") {
        pCmdLine.noCmdLineWarnings = 1;
        pCmdLine.noWarnings = 1;
        gLinkPanels.linker.suppress_warnings = 1;
        if (word == "0") {
            pCmdLine.warningsAreErrors = 0;
            gLinkPanels.linker.verbose_messages = 0;
        }
    } else if (word == "on" || (word.size() == 1 && word[0] >= '1' && word[0] <= '9')) {
        pCmdLine.noCmdLineWarnings = 0;
        gLinkPanels.linker.suppress_warnings = 0;
        // A digit is its own level and "on" counts as 1. Level 7 turns on verbose messages only;
        // level 9 also makes warnings errors.
        int level = word == "on" ? 1 : word[0] - '0';
        pCmdLine.noWarnings = level >= 1 && level <= 4 && word != "on" ? 1 : 0;
        pCmdLine.warningsAreErrors = level == 9 ? 1 : 0;
        gLinkPanels.linker.verbose_messages = level >= 5 ? 1 : 0;
    } else if (word == "cmdline")
        pCmdLine.noCmdLineWarnings = 0;
    else if (word == "err" || word == "error" || word == "iserr" || word == "iserror")
        pCmdLine.warningsAreErrors = 1;
    return 1;
}
