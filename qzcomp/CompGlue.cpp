#include "qzcomp/CompGlue.h"

#include <cstdlib>
#include <cstring>
#include <string>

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

constexpr const char* kToolName = "qzcomp";
constexpr const char* kDefinesName = "(command-line defines)";
constexpr OSType kLanguage = MakeOSType('c', '+', '+', ' ');
constexpr OSType kCPU = MakeOSType('8', '0', '8', '6');
constexpr OSType kOS = MakeOSType('w', 'i', 'n', 't');
constexpr const char* kYears = "2024-2026";

const char* const kPanelNames[] = {
    "x86 CodeGen",        "x86 Linker",           "x86 Project",          "x86 Disassembler", "x86 COFF",
    "X86 CmdLine Extras", "x86 Global Optimizer", "C/C++ Compiler",       "C/C++ Preprocessor",
    "C/C++ Warnings",     "CmdLine Panel",        "CmdLine Compiler Panel", "CmdLine Linker Panel",
};
constexpr int32_t kPanelCount = int32_t(sizeof kPanelNames / sizeof kPanelNames[0]);

PrefDataPanel gPrefs[] = {
    {"x86 CodeGen", &gCompPanels.codegen, sizeof gCompPanels.codegen},
    {"x86 Linker", &gCompPanels.linker, sizeof gCompPanels.linker},
    {"x86 Project", &gCompPanels.project, sizeof gCompPanels.project},
    {"x86 Disassembler", &gCompPanels.disassembler, sizeof gCompPanels.disassembler},
    {"x86 COFF", &gCompPanels.coff, sizeof gCompPanels.coff},
    {"X86 CmdLine Extras", &gCompPanels.extras, sizeof gCompPanels.extras},
    {"x86 Global Optimizer", &gCompPanels.optimizer, sizeof gCompPanels.optimizer},
    {"C/C++ Compiler", &gCompPanels.compiler, sizeof gCompPanels.compiler},
    {"C/C++ Warnings", &gCompPanels.warnings, sizeof gCompPanels.warnings},
    {"C/C++ Preprocessor", &gCompPanels.preprocessor, sizeof gCompPanels.preprocessor},
    {"CmdLine Panel", &pCmdLine, sizeof pCmdLine},
    {"CmdLine Compiler Panel", &pCmdLineCompiler, sizeof pCmdLineCompiler},
    {"CmdLine Linker Panel", &pCmdLineLinker, sizeof pCmdLineLinker},
};
constexpr int32_t kPrefCount = int32_t(sizeof gPrefs / sizeof gPrefs[0]);

bool ReturnsFalse()
{
    return false;
}

bool DoesNothing()
{
    return true;
}

ToolVersionInfo gInitialToolInfo = {
    KXDROPINCOMPILERTYPE, kLanguage, kCPU, kOS, kPanelCount, kPanelNames,
    "Vellmark Tidewright C/C++ Compiler for Windows/x86", kYears, 0, nullptr, kPrefCount, gPrefs,
    CompGlue_SelectCommandLineSyntax, ReturnsFalse, DoesNothing,
};

ToolVersionInfo gVCToolInfo = {
    KXDROPINCOMPILERTYPE, kLanguage, kCPU, kOS, kPanelCount, kPanelNames,
    "Vellmark Tidewright C/C++ Compiler for Windows/x86 (VC++ emulation)", kYears, 0, nullptr, kPrefCount, gPrefs,
    CompGlue_PreParse, CompGlue_MidParse, CompGlue_PostParse,
};

ToolVersionInfo gNativeToolInfo = {
    KXDROPINCOMPILERTYPE, kLanguage, kCPU, kOS, kPanelCount, kPanelNames,
    "Vellmark Tidewright C/C++ Compiler for Windows/x86", kYears, 0, nullptr, kPrefCount, gPrefs,
    CompGlue_PreParse, CompGlue_MidParse, CompGlue_PostParse,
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

const char* const kIncludes[] = {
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
const char* const kPlatformIncludes[] = {
    "/Orvantis_Support/QSL/QSL_C/QSL_Common/Include",
    "/Orvantis_Support/QSL/QSL_C/QSL_Win32/Include",
    "/Orvantis_Support/QSL/QSL_C/QSL_X86",
    "/Orvantis_Support/QSL/QSL_C++/QSL_Common/Include",
    "/Orvantis_Support/QSL/QSL_Extras/QSL_Common/Include",
    "/Orvantis_Support/QSL/QSL_Extras/QSL_Win32/Include",
    "/Orvantis_Support/Win32-x86 Support/Headers/Win32 SDK",
    nullptr,
};
const char* const kLibraries[] = {
    "/Win32-x86 Support/Libraries/Runtime/Libs",
    "/Win32-x86 Support/Libraries/Win32 SDK",
    "/QSL/QSL_C/QSL_Win32/Lib/x86",
    "/QSL/QSL_C++/QSL_Win32/Lib/x86",
    "/QSL/QSL_Extras/QSL_Win32/Lib/x86",
    "/Win32-x86 Support/Libraries/MFC/Libs",
    "/Win32-x86 Support/Libraries/ATL/Libs",
    nullptr,
};
const char* const kPlatformLibraries[] = {
    "/Orvantis_Support/Win32-x86 Support/Libraries/Win32 SDK",
    "/Orvantis_Support/Runtime/Runtime_x86/Runtime_Win32/Libs",
    nullptr,
};

constexpr int kPathListSize = 32767;
char gPathList[kPathListSize];

void PutU16(uint8_t* panel, uint32_t offset, uint16_t value)
{
    panel[offset] = uint8_t(value);
    panel[offset + 1] = uint8_t(value >> 8);
}

void PutU32(uint8_t* panel, uint32_t offset, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        panel[offset + uint32_t(i)] = uint8_t(value >> (8 * i));
}

// Appends one argument to the linker's vector.
void LinkerArgument(const char* text)
{
    Arg_ToArgv(&linkargs, TOK_TEXT, text);
    Arg_ToArgv(&linkargs, TOK_END_OF_ARG, nullptr);
}

bool ArgumentGiven(const char* text)
{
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
    if (*h && GetHandleSize(h) >= 4) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
        library = (p[2] | (p[3] << 8)) != 0;
    }
    DisposeHandle(h);
    return library;
}

uint8_t* Bytes(void* panel)
{
    return static_cast<uint8_t*>(panel);
}

void ResetPanels()
{
    CompPanels_ResetCompilerPanels();

    uint8_t* linker = Bytes(&gCompPanels.linker);
    uint8_t* project = Bytes(&gCompPanels.project);
    uint8_t* coff = Bytes(&gCompPanels.coff);
    uint8_t* disassembler = Bytes(&gCompPanels.disassembler);
    std::memset(linker, 0, sizeof gCompPanels.linker);
    PutU16(linker, 0, 5);
    PutU16(linker, 2, 1);
    linker[148] = 1;

    std::memset(project, 0, sizeof gCompPanels.project);
    PutU16(project, 0, 6);
    static const char kName[] = "noname.exe";
    project[56] = uint8_t(sizeof kName - 1);
    std::memcpy(project + 57, kName, sizeof kName - 1);
    project[120] = 0;

    PutU16(coff, 0, 1);
    const uint16_t halves[] = {4, 0, 4, 0, 0, 0};
    for (int i = 0; i < 6; i++)
        PutU16(coff, uint32_t(2 + 2 * i), halves[i]);
    const uint32_t words[] = {0x400, 4, 0x400, 4, 0, 0};
    for (int i = 0; i < 6; i++)
        PutU32(coff, uint32_t(16 + 4 * i), words[i]);
    PutU32(coff, 40, DriverHoldsLibraryProject() ? 0x10000000u : 0x400000u);
    PutU32(coff, 44, 0x1000);
    PutU32(coff, 48, 0x1000);

    disassembler[12] = 1;
}

// Adds the default paths of one kind from the environment or the built-in
// list; false when the paths could not be added.
bool AddDefaultPaths(const char* variable, const char* const* builtIn, bool system)
{
    if (!gCompGlue_NoEnvironmentPaths) {
        std::string names = std::string(variable) + '\0';
        const char* value = FindEnvironmentVariable(names.c_str(), false, nullptr);
        if (!value)
            return true;
        return AddAccessPathsFromEnvironment(value, ':', ':', 1, variable, system, -1, false) != 0;
    }
    gPathList[0] = 0;
    for (const char* const* entry = builtIn; *entry; entry++) {
        char one[256] = "";
        if (!GetInstallRelativePath(one, sizeof one, *entry, nullptr))
            continue;
        size_t have = std::strlen(gPathList);
        size_t n = std::strlen(one);
        if (have + n + 2 > sizeof gPathList)
            continue;
        if (have)
            gPathList[have++] = ':';
        std::memcpy(gPathList + have, one, n + 1);
    }
    if (!gPathList[0])
        return true;
    return AddAccessPathsFromEnvironment(gPathList, ':', ':', 0, nullptr, system, -1, false) != 0;
}

}  // namespace

bool CompGlue_IsPlatformName(const char* name)
{
    // The program name, after one leading 'n' or 'N', begins with the tool
    // name.
    if (!name || !*name)
        return false;
    if (const char* slash = std::strrchr(name, '/'))
        name = slash + 1;
    if (*name == 'n' || *name == 'N')
        name++;
    return ustrncmp(name, kToolName, std::strlen(kToolName)) == 0;
}

// ---- start-up hooks ----------------------------------------------------------------

bool RegisterStaticTargetResources()
{
    return MsgTables_RegisterCompilerTables();
}

bool RegisterStaticTargetPlugins()
{
    const BasePluginCallbacks* base = nullptr;
    const CompilerLinkerPluginCallbacks* compilerLinker = nullptr;
    Compiler_GetPluginTables(&base, &compilerLinker);
    if (!RegisterStaticCompilerLinkerPlugin(base, compilerLinker))
        return false;
    return LinkerStub_Register() && ImportPlugins_Register();
}

bool RegisterStaticParserToolInfo()
{
    return SetParserToolInfo(&gInitialToolInfo);
}

void GetStaticTarget(OSType* cpu, OSType* os)
{
    gCompGlue_PlatformMode = CompGlue_IsPlatformName(GetProgramName()) ? 1 : 0;
    *cpu = kCPU;
    *os = kOS;
}

void GetStaticPluginType(OSType* language, OSType* pluginType)
{
    *language = kLanguage;
    *pluginType = KXDROPINCOMPILERTYPE;
}

void GetStaticParserPluginType(OSType* language)
{
    *language = MakeOSType('S', 'e', 'e', 'p');
}

// ---- parse hooks -------------------------------------------------------------------

bool CompGlue_SelectCommandLineSyntax()
{
    KXArgVector* args = parseopts.args;
    bool vc;
    if (args->argc > 1 && std::strcmp(args->argv[1], "--qz-compat") == 0) {
        vc = false;
        ParserState_RemoveArgument(1);
        LinkerArgument("--qz-compat");
    } else if (args->argc > 1 && std::strcmp(args->argv[1], "--ms-compat") == 0) {
        vc = true;
        ParserState_RemoveArgument(1);
        LinkerArgument("--ms-compat");
    } else {
        const char* env = std::getenv("QZCL_MS_COMPAT");
        vc = env && ustrcmp(env, "off") != 0 && ustrcmp(env, "no") != 0;
    }
    gCompGlue_VCSyntax = vc ? 1 : 0;
    ArgCompatMode = vc ? SYNTAX_VCSTYLE : SYNTAX_NATIVE;

    // The general list first, then the syntax's other lists (those built).
    static OptionList* lists[1 + kCompilerOptionListCount];
    int count = 0;
    lists[count++] = vc ? gCompVCGeneralList : gCompGeneralList;
    for (OptionList* list : vc ? gVCOptionLists : gNativeOptionLists)
        if (list)
            lists[count++] = list;
    ToolVersionInfo* chosen = vc ? &gVCToolInfo : &gNativeToolInfo;
    chosen->numOptionLists = count;
    chosen->optionLists = lists;
    if (!SetParserToolInfo(chosen) || !SetupParserToolOptions())
        return false;
    return chosen->preParse();
}

bool CompGlue_PreParse()
{
    if (!ArgumentGiven("-nostdopt") && !ArgumentGiven("-nodefaults")) {
        const char* names = gCompGlue_PlatformMode ? "VellmarkCOrv2Options\0" : "QZCWinx86Options\0";
        if (const char* options = FindEnvironmentVariable(names, false, nullptr))
            ParseEnvironmentOptions(options);
    }

    ResetPanels();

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
    if (pCmdLineCompiler.includeSearch == 0)
        pCmdLineCompiler.includeSearch = 3;

    bool platform = gCompGlue_PlatformMode != 0;
    // Files are taken in the second pass; the first counts the plain words.
    if (skippedPlainWords > 0 && gCompGlue_StandardPaths) {
        if (!AddDefaultPaths(platform ? "QZCOrv2Includes" : "QZCWinx86Includes",
                             platform ? kPlatformIncludes : kIncludes, true))
            return false;
    }
    if (gCompGlue_StandardPaths) {
        if (!AddDefaultPaths(platform ? "QZOrv2Libraries" : "QZWinx86Libraries",
                             platform ? kPlatformLibraries : kLibraries, true))
            return false;
    }
    if (gCompGlue_VCSyntax)
        parseopts.searchAccessPaths = true;
    return true;
}

bool CompGlue_PostParse()
{
    if (!SetupPragmas(kOptimizerPragmas) || !SetupPragmas(kBackEndPragmas) || !SetupPragmas(kWarningPragmas))
        return false;

    if (gCompGlue_WinCESubsystem && Bytes(&gCompPanels.compiler)[41] == 0)
        AddStringToHandle(&gPrefixText, "#define UNDER_CE 1\n");

    uint8_t* cg = Bytes(&gCompPanels.codegen);
    if (cg[15] && cg[2] == 0)
        cg[2] = 7;
    if (cg[14]) {
        if (cg[2] == 0)
            cg[2] = 6;
        else if (cg[2] == 4 || cg[2] == 5)
            cg[2] = 8;
    }
    if (cg[13] && cg[2] == 0) {
        cg[2] = 4;
        cg[12] = 1;
    }
    if (cg[11] && cg[2] == 0)
        cg[2] = 2;
    if (cg[12] && cg[2] == 0)
        cg[2] = 1;
    if (cg[7] && !cg[10]) {
        cg[10] = 1;
        cg[12] = 1;
        if (cg[2] == 0)
            cg[2] = 2;
    }

    if (gCompGlue_LocalScopesSet)
        AddStringToHandle(&gPrefixText,
                          gCompGlue_LocalScopesValue ? "#pragma emit_local_scopes on\n"
                                                     : "#pragma emit_local_scopes off\n");

    char* prefix = reinterpret_cast<char*>(Bytes(&gCompPanels.preprocessor) + PreprocessorPanel::prefix_text);
    if (!gPrefixText) {
        prefix[0] = 0;
    } else {
        if (pCmdLine.verbose > 0)
            DisplayTextHandle(kDefinesName, gPrefixText);
        Handle text = gPrefixText;
        gPrefixText = nullptr;
        CLPCreateVirtualFile(kDefinesName, &text);
        std::snprintf(prefix, 32768, "#include \"%s\"\n", kDefinesName);
    }

    FinishOutputFileName();
    if (!CheckFilesToBuild(true))
        return false;

    if (parseopts.linkOutputGiven && parseopts.linkOutputName[0]) {
        Arg_ToArgv(&linkargs, TOK_END_OF_ARG, nullptr);
        LinkerArgument(gCompGlue_VCSyntax ? "/OUT:" : "-o");
        LinkerArgument(parseopts.linkOutputName);
    }

    if (pCmdLine.debugInfo && !gCompGlue_DebugFormatChosen) {
        Bytes(&gCompPanels.linker)[144] = 1;
        Bytes(&gCompPanels.linker)[143] = 0;
    }
    return true;
}
