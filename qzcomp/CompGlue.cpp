#include "qzcomp/CompGlue.h"

#include <cstdlib>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CompilerPanels.h"
#include "FrontEnd/Common/MessageTables.h"
#include "Src/CLMain.h"
#include "Src/Library/ParserHandlers.h"
#include "Src/Library/ParserHelpers-cc.h"
#include "Src/MacEmul/Memory.h"
#include "Src/OSLib/StringUtils.h"
#include "Src/Plugin/Arguments.h"
#include "Src/Plugin/CmdLineParser.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/ParserState.h"
#include "Src/Plugin/Targets.h"
#include "Src/Plugins/CLPlugins.h"
#include "qzcomp/CompilerOptionTables.h"
#include "BackEnd/Common/Import/ImportPlugins.h"
#include "qzcomp/CompilerPanels.h"
#include "qzcomp/LinkerStub.h"

uint8_t gCompGlue_PlatformMode;
uint8_t gCompGlue_VCSyntax;
namespace {

constexpr const char *kToolName = "qzcomp";
constexpr const char *kDefinesName = "(command-line defines)";
constexpr OSType kLanguage = MakeOSType('c', '+', '+', ' ');
constexpr OSType kCPU = MakeOSType('8', '0', '8', '6');
constexpr OSType kOS = MakeOSType('w', 'i', 'n', 't');
constexpr const char *kYears = "2024-2026";

const char *const kPanelNames[] = {
    "x86 CodeGen",          "x86 Linker",     "x86 Project",
    "x86 Disassembler",     "x86 COFF",       "x86 CmdLine Extras",
    "x86 Global Optimizer", "C/C++ Compiler", "C/C++ Preprocessor",
    "C/C++ Warnings",       "CmdLine Panel",  "CmdLine Compiler Panel",
    "CmdLine Linker Panel",
};
constexpr int32_t kPanelCount = int32_t(sizeof kPanelNames / sizeof kPanelNames[0]);

// Binds each panel name to the global that stores it and to its size. The names are the same
// thirteen as in kPanelNames, but the warnings and preprocessor entries stand in the opposite
// order, so the two arrays cannot be matched by index.
PrefDataPanel gPrefs[] = {
    {"x86 CodeGen", &gCompPanels.codegen, sizeof gCompPanels.codegen},
    {"x86 Linker", &gCompPanels.linker, sizeof gCompPanels.linker},
    {"x86 Project", &gCompPanels.project, sizeof gCompPanels.project},
    {"x86 Disassembler", &gCompPanels.disassembler, sizeof gCompPanels.disassembler},
    {"x86 COFF", &gCompPanels.coff, sizeof gCompPanels.coff},
    {"x86 CmdLine Extras", &gCompPanels.extras, sizeof gCompPanels.extras},
    {"x86 Global Optimizer", &gCompPanels.optimizer, sizeof gCompPanels.optimizer},
    {"C/C++ Compiler", &gCompPanels.compiler, sizeof gCompPanels.compiler},
    {"C/C++ Warnings", &gCompPanels.warnings, sizeof gCompPanels.warnings},
    {"C/C++ Preprocessor", &gCompPanels.preprocessor, sizeof gCompPanels.preprocessor},
    {"CmdLine Panel", &pCmdLine, sizeof pCmdLine},
    {"CmdLine Compiler Panel", &pCmdLineCompiler, sizeof pCmdLineCompiler},
    {"CmdLine Linker Panel", &pCmdLineLinker, sizeof pCmdLineLinker},
};
constexpr int32_t kPrefCount = int32_t(sizeof gPrefs / sizeof gPrefs[0]);

// Fills the mid-parse slot of gInitialToolInfo, so that parsing fails if that record is still
// installed once the pre-parse is over.
bool ReturnsFalse() { return false; }

bool DoesNothing() { return true; }

// Holds no option lists, since none can be chosen before the syntax is known. Its first hook
// replaces this record with one of the two below.
ToolVersionInfo gInitialToolInfo = {
    KXDROPINCOMPILERTYPE,
    kLanguage,
    kCPU,
    kOS,
    kPanelCount,
    kPanelNames,
    "Vellmark Tidewright C/C++ Compiler for Windows/x86",
    kYears,
    0,
    nullptr,
    kPrefCount,
    gPrefs,
    CompGlue_SelectCommandLineSyntax,
    ReturnsFalse,
    DoesNothing,
};

// Differs from gNativeToolInfo only in the description. The zero count and null list are
// placeholders that CompGlue_SelectCommandLineSyntax fills in before the record is installed.
ToolVersionInfo gVCToolInfo = {
    KXDROPINCOMPILERTYPE,
    kLanguage,
    kCPU,
    kOS,
    kPanelCount,
    kPanelNames,
    "Vellmark Tidewright C/C++ Compiler for Windows/x86 (VC++ emulation)",
    kYears,
    0,
    nullptr,
    kPrefCount,
    gPrefs,
    CompGlue_PreParse,
    CompGlue_MidParse,
    CompGlue_PostParse,
};

ToolVersionInfo gNativeToolInfo = {
    KXDROPINCOMPILERTYPE,
    kLanguage,
    kCPU,
    kOS,
    kPanelCount,
    kPanelNames,
    "Vellmark Tidewright C/C++ Compiler for Windows/x86",
    kYears,
    0,
    nullptr,
    kPrefCount,
    gPrefs,
    CompGlue_PreParse,
    CompGlue_MidParse,
    CompGlue_PostParse,
};

// The three pragma tables, in the order the post-parse hook writes them.
const Pragma kOptimizerPragmas[] = {
    {&gCompGlueValues.opt_common_subs, "opt_common_subs", 0},
    {&gCompGlueValues.opt_loop_invariants, "opt_loop_invariants", 0},
    {&gCompGlueValues.opt_propagation, "opt_propagation", 0},
    {&gCompGlueValues.opt_dead_assignments, "opt_dead_assignments", 0},
    {&gCompGlueValues.opt_dead_code, "opt_dead_code", 0},
    {&gCompGlueValues.opt_strength_reduction, "opt_strength_reduction", 0},
    {&gCompGlueValues.opt_lifetimes, "opt_lifetimes", 0},
    {nullptr, nullptr, 0},
};
const Pragma kBackEndPragmas[] = {
    {&gCompGlueValues.register_coloring, "register_coloring", 0},
    {&gCompGlueValues.peephole, "peephole", 0},
    {&gCompGlueValues.scheduling, "scheduling", 0},
    {&gCompGlueValues.opt_vectorize_loops, "opt_vectorize_loops", 0},
    {nullptr, nullptr, 0},
};
const Pragma kWarningPragmas[] = {
    {&gCompGlueValues.warn_largeargs, "warn_largeargs", 0},
    {&gCompGlueValues.warn_any_ptr_int_conv, "warn_any_ptr_int_conv", 0},
    {nullptr, nullptr, 0},
};

// Paths relative to the installation, ended by a null pointer. AddDefaultPaths joins them in this
// order.
const char *const kIncludes[] = {
    "/QSL/QSL_C/QSL_Common/Include",
    "/QSL/QSL_C/QSL_Win32/Include",
    "/QSL/QSL_C/QSL_X86",
    "/QSL/QSL_C++/QSL_Common/Include",
    "/QSL/QSL_Extras/QSL_Common/Include",
    "/QSL/QSL_Extras/QSL_Win32/Include",
    "/Win32-x86 Support/Headers/Win32 SDK",
    "/Win32-x86 Support/Headers/Precompiled Headers",
    "/Win32-x86 Support/Headers/Prefix Files",
    "/Win32-x86 Support/Headers/VCPP Headers",
    "/Win32-x86 Support/Headers/Alloca",
    "/Win32-x86 Support/Headers/Intrinsics",
    "/Win32-x86 Support/Headers/MFC",
    "/Win32-x86 Support/Headers/ATL",
    "/QSL/QSL_C++/QSL_Precompiled_Headers",
    nullptr,
};
const char *const kPlatformIncludes[] = {
    "/Orvantis_Support/QSL/QSL_C/QSL_Common/Include",
    "/Orvantis_Support/QSL/QSL_C/QSL_Win32/Include",
    "/Orvantis_Support/QSL/QSL_C/QSL_X86",
    "/Orvantis_Support/QSL/QSL_C++/QSL_Common/Include",
    "/Orvantis_Support/QSL/QSL_Extras/QSL_Common/Include",
    "/Orvantis_Support/QSL/QSL_Extras/QSL_Win32/Include",
    "/Orvantis_Support/Win32-x86 Support/Headers/Win32 SDK",
    nullptr,
};
const char *const kLibraries[] = {
    "/Win32-x86 Support/Libraries/Runtime/Libs",
    "/Win32-x86 Support/Libraries/Win32 SDK",
    "/QSL/QSL_C/QSL_Win32/Lib/x86",
    "/QSL/QSL_C++/QSL_Win32/Lib/x86",
    "/QSL/QSL_Extras/QSL_Win32/Lib/x86",
    "/Win32-x86 Support/Libraries/MFC/Libs",
    "/Win32-x86 Support/Libraries/ATL/Libs",
    nullptr,
};
const char *const kPlatformLibraries[] = {
    "/Orvantis_Support/Win32-x86 Support/Libraries/Win32 SDK",
    "/Orvantis_Support/Runtime/Runtime_x86/Runtime_Win32/Libs",
    nullptr,
};

constexpr int kPathListSize = 32767;
// Shared by the include and library calls; AddDefaultPaths empties it before each use.
char gPathList[kPathListSize];

// Appends one argument to the linker's vector.
void LinkerArgument(const char *text)
{
    // The text token leaves the argument open and the end token closes it; without the second, the
    // next text would join this one.
    Arg_ToArgv(&linkargs, TOK_TEXT, text);
    Arg_ToArgv(&linkargs, TOK_END_OF_ARG, nullptr);
}

bool ArgumentGiven(const char *text)
{
    // Starts at 1 to pass over the program name. The raw vector is searched because the pre-parse
    // needs the answer before any option has been parsed.
    for (int32_t i = 1; i < parseopts.args->argc; i++)
        if (std::strcmp(parseopts.args->argv[i], text) == 0)
            return true;
    return false;
}

// The driver's own "x86 Project" panel names a project type other than 0.
bool DriverHoldsLibraryProject()
{
    Handle h = nullptr;
    if (KXGetNamedPreferencesData(parseopts.context, "x86 Project", &h) != 0 || !h)
        return false;
    bool library = false;
    constexpr uint32_t kTypeAt = offsetof(X86ProjectPanel, project_type);
    // The field is read only when the handle reaches past its last byte. A shorter or empty panel
    // counts as type 0, which is not a library.
    if (*h && GetHandleSize(h) >= kTypeAt + sizeof(uint16_t)) {
        uint16_t type = 0;
        std::memcpy(&type, reinterpret_cast<const uint8_t *>(*h) + kTypeAt, sizeof type);
        library = type != 0;
    }
    // The handle obtained above is released on this path whether or not the field could be read.
    DisposeHandle(h);
    return library;
}

void ResetPanels()
{
    CompPanels_ResetCompilerPanels();

    X86LinkerPanel &linker = gCompPanels.linker;
    // Linker and project panels are cleared whole before their defaults go in; the COFF and
    // disassembler panels below are set field by field, so a field not named there keeps its
    // value.
    linker = X86LinkerPanel{};
    linker.version = 5;
    linker.entry_mode = 1;
    linker.default_libs = 1;

    X86ProjectPanel &project = gCompPanels.project;
    project = X86ProjectPanel{};
    project.version = 6;
    static const char kName[] = "noname.exe";
    // The name is stored as a length byte followed by its characters: 10 for "noname.exe", whose
    // array of 11 bytes includes the terminator that is not copied.
    project.output_name[0] = uint8_t(sizeof kName - 1);
    std::memcpy(project.output_name + 1, kName, sizeof kName - 1);
    project.no_import_library = 0;

    X86COFFPanel &coff = gCompPanels.coff;
    coff.version = 1;
    coff.subsystem_major = 4;
    coff.subsystem_minor = 0;
    coff.os_major = 4;
    coff.os_minor = 0;
    coff.image_major = 0;
    coff.image_minor = 0;
    coff.stack_reserve = 0x400;
    coff.stack_commit = 4;
    coff.heap_reserve = 0x400;
    coff.heap_commit = 4;
    coff.image_flags = 0;
    coff.dll_flags = 0;
    // These are the customary Windows load addresses: 0x10000000 for a DLL and 0x400000 for a
    // program.
    coff.image_base = DriverHoldsLibraryProject() ? 0x10000000u : 0x400000u;
    coff.file_align = 0x1000;
    coff.section_align = 0x1000;

    gCompPanels.disassembler.show_reloc_tables = 1;
}

// The environment variables of each kind, in the order they are asked.
constexpr EnvironmentNames kOptionVariables = {"VellmarkCOrv2Options\0QZCWinx86Options\0QZCOptions\0",
                                               "QZCWinx86Options\0QZCOptions\0"};
// Names inside one string are separated by NULs. The written \0 at the end and the literal's own
// terminator together make the empty name that ends the list, so a name added here must bring its
// own \0.
constexpr EnvironmentNames kIncludeVariables = {"QZCOrv2Includes\0QZCWinx86Includes\0QZCIncludes\0",
                                                "QZCWinx86Includes\0QZCIncludes\0"};
constexpr EnvironmentNames kLibraryVariables = {"QZOrv2Libraries\0QZWinx86Libraries\0QZLibraries\0",
                                                "QZWinx86Libraries\0QZLibraries\0"};

const char *VariablesOfMode(const EnvironmentNames &names) { return names.ForMode(gCompGlue_PlatformMode != 0); }

// Adds the default paths of one kind from the environment or the built-in
// list; false when the paths could not be added.
bool AddDefaultPaths(const EnvironmentNames &variables, const char *const *builtIn, bool system)
{
    // The flag alone decides the source. With the environment in use and no variable set, the
    // function succeeds without adding anything and does not turn to the built-in list.
    if (!gCompGlue_NoEnvironmentPaths) {
        const char *variable = nullptr;
        const char *value = FindEnvironmentVariable(VariablesOfMode(variables), false, &variable);
        if (!value)
            return true;
        return AddAccessPathsFromEnvironment(value, ':', ':', 1, variable, system, -1, false) != 0;
    }
    gPathList[0] = 0;
    for (const char *const *entry = builtIn; *entry; entry++) {
        char one[256] = "";
        // An entry that cannot be made into an installed path is passed over, not treated as a
        // failure.
        if (!GetInstallRelativePath(one, sizeof one, *entry, nullptr))
            continue;
        size_t have = std::strlen(gPathList);
        size_t n = std::strlen(one);
        // Room is needed for a separator and the terminator as well. With 10 characters present
        // and 5 to add, 10 + 1 + 5 + 1 = 17 bytes must fit. An entry that is too long is skipped,
        // and a shorter one after it may still go in.
        if (have + n + 2 > sizeof gPathList)
            continue;
        if (have)
            gPathList[have++] = ':';
        // Copying n + 1 bytes brings the terminator along, which the next round's strlen relies
        // on.
        std::memcpy(gPathList + have, one, n + 1);
    }
    // No usable entry is still success, so a missing installation does not stop the parse here.
    if (!gPathList[0])
        return true;
    return AddAccessPathsFromEnvironment(gPathList, ':', ':', 0, nullptr, system, -1, false) != 0;
}

}  // namespace

// For example, "/bin/nqzcomp" loses its directory and then its 'n', leaving "qzcomp", which
// matches. The 'n' is optional and only the beginning is compared, so "qzcomp" and "qzcomp-test"
// match too.
bool CompGlue_IsPlatformName(const char *name)
{
    // The program name, after one leading 'n' or 'N', begins with the tool
    // name.
    if (!name || !*name)
        return false;
    if (const char *slash = std::strrchr(name, '/'))
        name = slash + 1;
    if (*name == 'n' || *name == 'N')
        name++;
    return ustrncmp(name, kToolName, std::strlen(kToolName)) == 0;
}

// ---- start-up hooks ----------------------------------------------------------------

bool RegisterStaticTargetResources() { return MsgTables_RegisterCompilerTables(); }

// Registers the compiler first, then the linker stub, then the importers, and stops at the first
// failure.
bool RegisterStaticTargetPlugins()
{
    const BasePluginCallbacks *base = nullptr;
    const CompilerLinkerPluginCallbacks *compilerLinker = nullptr;
    Compiler_GetPluginTables(&base, &compilerLinker);
    if (!RegisterStaticCompilerLinkerPlugin(base, compilerLinker))
        return false;
    return LinkerStub_Register() && ImportPlugins_Register();
}

bool RegisterStaticParserToolInfo() { return SetParserToolInfo(&gInitialToolInfo); }

void GetStaticTarget(OSType *cpu, OSType *os)
{
    gCompGlue_PlatformMode = CompGlue_IsPlatformName(GetProgramName()) ? 1 : 0;
    *cpu = kCPU;
    *os = kOS;
}

void GetStaticPluginType(OSType *language, OSType *pluginType)
{
    *language = kLanguage;
    *pluginType = KXDROPINCOMPILERTYPE;
}

void GetStaticParserPluginType(OSType *language) { *language = MakeOSType('S', 'e', 'e', 'p'); }

// ---- parse hooks -------------------------------------------------------------------

bool CompGlue_SelectCommandLineSyntax()
{
    KXArgVector *args = parseopts.args;
    bool vc;
    // Only the first argument can force a syntax. It is removed, so that the option tables do not
    // meet it, and repeated to the linker, so that both tools are told the same.
    if (args->argc > 1 && std::strcmp(args->argv[1], "--qz-compat") == 0) {
        vc = false;
        ParserState_RemoveArgument(1);
        LinkerArgument("--qz-compat");
    } else if (args->argc > 1 && std::strcmp(args->argv[1], "--ms-compat") == 0) {
        vc = true;
        ParserState_RemoveArgument(1);
        LinkerArgument("--ms-compat");
    } else {
        const char *env = std::getenv("QZCL_MS_COMPAT");
        // Without a switch the environment decides: unset, "off" or "no" gives the native syntax,
        // and a value such as "1" gives the Visual C++ one. Nothing is forwarded to the linker in
        // this case.
        vc = env && ustrcmp(env, "off") != 0 && ustrcmp(env, "no") != 0;
    }
    gCompGlue_VCSyntax = vc ? 1 : 0;
    ArgCompatMode = vc ? SYNTAX_VCSTYLE : SYNTAX_NATIVE;

    // The general list first, then the syntax's other lists (those built).
    static OptionList *lists[1 + kCompilerOptionListCount];
    // The array is static because the chosen record still points to it after this function
    // returns. Null entries are left out, so count can be smaller than the array.
    int count = 0;
    lists[count++] = vc ? gCompVCGeneralList : gCompGeneralList;
    for (OptionList *list : vc ? gVCOptionLists : gNativeOptionLists)
        if (list)
            lists[count++] = list;
    ToolVersionInfo *chosen = vc ? &gVCToolInfo : &gNativeToolInfo;
    chosen->numOptionLists = count;
    chosen->optionLists = lists;
    // The record must have its lists before it is installed, as the option set-up that follows
    // works from it.
    if (!SetParserToolInfo(chosen) || !SetupParserToolOptions())
        return false;
    // The parser entered through the initial record's hook, so the chosen record's own pre-parse
    // has to be called from here.
    return chosen->preParse();
}

bool CompGlue_PreParse()
{
    if (!ArgumentGiven("-nostdopt") && !ArgumentGiven("-nodefaults")) {
        if (const char *options = FindEnvironmentVariable(VariablesOfMode(kOptionVariables), false, nullptr))
            ParseEnvironmentOptions(options);
    }

    ResetPanels();

    // Text left from an earlier parse is released and the pointer cleared, so that this command
    // line starts with no prefix text.
    if (gPrefixText) {
        DisposeHandle(gPrefixText);
        gPrefixText = nullptr;
    }
    gCompGlue_DebugFormatChosen = 0;
    gCompGlue_StandardPaths = 1;
    gCompGlue_NoEnvironmentPaths = 0;
    gCompGlue_LocalScopesSet = 0;
    if (gCompGlue_VCSyntax)
        pCmdLineCompiler.noSysPath = 1;
    // The compiler links what it compiled unless an option stops it first.
    pCmdLineLinker.callLinker = 1;

    if (gCompGlue_PlatformMode)
        AddStringToHandle(&gPrefixText, "#pragma orvantis\n");
    return true;
}

bool CompGlue_MidParse()
{
    // Zero means that no option chose a search rule; a value already set is kept.
    if (pCmdLineCompiler.includeSearch == 0)
        pCmdLineCompiler.includeSearch = 3;

    bool platform = gCompGlue_PlatformMode != 0;
    // Files are taken in the second pass; the first counts the plain words.
    if (skippedPlainWords > 0 && gCompGlue_StandardPaths) {
        // Include paths are added only once the first pass has counted a plain word; the library
        // paths below do not wait for one.
        if (!AddDefaultPaths(kIncludeVariables, platform ? kPlatformIncludes : kIncludes, true))
            return false;
    }
    if (gCompGlue_StandardPaths) {
        if (!AddDefaultPaths(kLibraryVariables, platform ? kPlatformLibraries : kLibraries, true))
            return false;
    }
    if (gCompGlue_VCSyntax)
        parseopts.searchAccessPaths = true;
    return true;
}

bool CompGlue_PostParse()
{
    // The three calls run in this order, and the first failure ends the hook before any panel is
    // changed.
    if (!SetupPragmas(kOptimizerPragmas) || !SetupPragmas(kBackEndPragmas) || !SetupPragmas(kWarningPragmas))
        return false;

    if (gCompGlue_WinCESubsystem && gCompPanels.compiler.ANSI_strict == 0)
        AddStringToHandle(&gPrefixText, "#define UNDER_CE 1\n");

    // The instruction sets given pick the processor when none was.
    X86CodeGenPanel &cg = gCompPanels.codegen;
    // The steps run in an order that matters, because each sees the processor picked by those
    // before it. SSE2 together with SSE gives 7, since the SSE step then finds the processor
    // already set; taken the other way round it would give 6.
    if (cg.inst_sse2 && cg.processor == 0)
        cg.processor = 7;
    // SSE raises an explicit 4 or 5 to 8. SSE and 3DNow without a processor give 6, not 8, because
    // the 3DNow step comes later and then finds 6.
    if (cg.inst_sse) {
        if (cg.processor == 0)
            cg.processor = 6;
        else if (cg.processor == 4 || cg.processor == 5)
            cg.processor = 8;
    }
    // MMX is switched on only when this step also picks the processor; with an explicit processor
    // the MMX setting stays as given.
    if (cg.inst_3dnow && cg.processor == 0) {
        cg.processor = 4;
        cg.inst_mmx = 1;
    }
    // Tested before MMX, so that both together give 2 and not 1.
    if (cg.inst_cmov && cg.processor == 0)
        cg.processor = 2;
    if (cg.inst_mmx && cg.processor == 0)
        cg.processor = 1;
    // Vectorizing needs the extended set, so it is switched on along with MMX. Coming after the
    // MMX step, this gives processor 2 when nothing else was chosen, while a 1 picked by that step
    // stays.
    if (cg.vectorize && !cg.inst_extended) {
        cg.inst_extended = 1;
        cg.inst_mmx = 1;
        if (cg.processor == 0)
            cg.processor = 2;
    }

    if (gCompGlue_LocalScopesSet)
        AddStringToHandle(&gPrefixText, gCompGlue_LocalScopesValue ? "#pragma emit_local_scopes on\n"
                                                                   : "#pragma emit_local_scopes off\n");

    char *prefix = gCompPanels.preprocessor.prefix_text;
    if (!gPrefixText) {
        prefix[0] = 0;
    } else {
        if (pCmdLine.verbose > 0)
            DisplayTextHandle(kDefinesName, gPrefixText);
        Handle text = gPrefixText;
        // The global is cleared before the text is handed to the virtual file, so that a later
        // pre-parse does not dispose of the same handle.
        gPrefixText = nullptr;
        CLPCreateVirtualFile(kDefinesName, &text);
        // The panel receives only a short include line naming the virtual file, so the length of
        // the collected text is not limited by the panel's field.
        std::snprintf(prefix, sizeof gCompPanels.preprocessor.prefix_text, "#include \"%s\"\n", kDefinesName);
    }

    FinishOutputFileName();
    // A failure here leaves the hook before the output name and the debug defaults are set for the
    // linker.
    if (!CheckFilesToBuild(true))
        return false;

    if (parseopts.linkOutputGiven && parseopts.linkOutputName[0]) {
        // Tokens moved over by CompGlue_PassToLinker may leave the last argument open; closing it
        // first keeps the output switch separate.
        Arg_ToArgv(&linkargs, TOK_END_OF_ARG, nullptr);
        LinkerArgument(gCompGlue_VCSyntax ? "/OUT:" : "-o");
        LinkerArgument(parseopts.linkOutputName);
    }

    // Applies only when debug information is on and no option chose its format; an explicit choice
    // stays untouched.
    if (pCmdLine.debugInfo && !gCompGlue_DebugFormatChosen) {
        gCompPanels.linker.debug_format = 1;
        gCompPanels.linker.sym_output = 0;
    }
    return true;
}
