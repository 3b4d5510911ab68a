#include "qzwinrc/WinRCGlue.h"

#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SupportBuild.h"
#include <cstdio>
#include <cstring>

#include "Plugin_Tools/Win32/WinRC/WinRC.h"
#include "Plugin_Tools/Win32/WinRC/WinRCMessages.h"
#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/Library/ParserHandlers.h"
#include "Src/MacEmul/Memory.h"
#include "Src/Library/ParserHelpers-cc.h"
#include "Src/Plugin/CmdLineParser.h"
#include "Src/Plugin/ParserState.h"
#include "Src/Plugin/Targets.h"
#include "Src/Plugins/CLPlugins.h"

namespace {

constexpr const char *kDefinesName = "(command-line defines)";

// "WinRC Compiler": a version word and the prefix file name as a 32-byte
// length-prefixed string.
#pragma pack(push, 1)
struct WinRCPanel {
    uint16_t version;
    unsigned char prefixFile[32];
};
#pragma pack(pop)
static_assert(sizeof(WinRCPanel) == 34);

WinRCPanel gWinRCPanel = {1, {0}};

PrefDataPanel gPrefs[] = {
    {"WinRC Compiler", &gWinRCPanel, sizeof gWinRCPanel},
    {"CmdLine Panel", &pCmdLine, sizeof pCmdLine},
    {"CmdLine Compiler Panel", &pCmdLineCompiler, sizeof pCmdLineCompiler},
    {"CmdLine Linker Panel", &pCmdLineLinker, sizeof pCmdLineLinker},
};

const char *const kPanelNames[] = {
    "WinRC Compiler",
    "CmdLine Panel",
    "CmdLine Compiler Panel",
    "CmdLine Linker Panel",
};

// The option lists, the parser's panel copies and the parse hooks join the
// record with the resource compiler's options.
ToolVersionInfo gToolInfo = {
    KXDROPINCOMPILERTYPE,
    MakeOSType('r', 'e', 'z', ' '),
    MakeOSType('8', '0', '8', '6'),
    KXANYTYPE,
    int32_t(sizeof kPanelNames / sizeof kPanelNames[0]),
    kPanelNames,
    "Quorzell Windows Resource Compiler",
    "1995-2004",
    gWinRCOptionListCount,
    gWinRCOptionLists,
    int32_t(sizeof gPrefs / sizeof gPrefs[0]),
    gPrefs,
    WinRCGlue_PreParse,
    WinRCGlue_MidParse,
    WinRCGlue_PostParse,
};

const StaticStringList kStringLists[] = {
    {"Compiler Errors", kWinRCCompilerErrorsID, gWinRCCompilerErrors},
    {"Compiler Strings", kWinRCCompilerStringsID, gWinRCCompilerStrings},
    {"WinRC Panels", kWinRCPanelsID, gWinRCPanels},
};

// What the support library needs of this program, passed in at its start.
[[noreturn]] void ReportSupportInternalError(const char *file, int line)
{
    CLInternalError(file, line, "support library");
    CLFatalError("Internal error in %s, line %d\n", file, line);
}

SupportSetup SupportSetupOfResourceCompiler()
{
    SupportSetup setup = SupportBuild_StandardSetup(SupportBuild::ResourceCompiler);
    setup.internalError = ReportSupportInternalError;
    return setup;
}

}  // namespace

void WinRCGlue_GetTargetCPUOS(OSType *cpu, OSType *os)
{
    *cpu = MakeOSType('8', '0', '8', '6');
    *os = MakeOSType('w', 'i', 'n', 't');
}

void WinRCGlue_GetPluginType(OSType *language, OSType *pluginType)
{
    *language = MakeOSType('r', 'e', 'z', ' ');
    *pluginType = KXDROPINCOMPILERTYPE;
}

void WinRCGlue_GetDropInFlags(OSType *language) { *language = MakeOSType('S', 'e', 'e', 'p'); }

bool WinRCGlue_RegisterPlugins()
{
    SupportBuild_Start(SupportSetupOfResourceCompiler());
    const BasePluginCallbacks *base = nullptr;
    const CompilerLinkerPluginCallbacks *compilerLinker = nullptr;
    WinRC_GetPluginTables(&base, &compilerLinker);
    return RegisterStaticCompilerLinkerPlugin(base, compilerLinker);
}

bool WinRCGlue_PreParse()
{
    if (gPrefixText) {
        DisposeHandle(gPrefixText);
        gPrefixText = nullptr;
    }
    gWinRCGlue_StdInc = 1;
    return true;
}

bool WinRCGlue_MidParse()
{
    if (pCmdLine.state == 0)
        pCmdLine.state = 2;
    // A script's quoted includes sit beside it, not in the directory the
    // tool runs in; "-cwd" still chooses otherwise.
    if (pCmdLineCompiler.includeSearch == 0)
        pCmdLineCompiler.includeSearch = 3;
    if (gWinRCGlue_StdInc) {
        // The compiler's variable serves scripts too unless the resource
        // compiler has paths of its own.
        const char *variable = nullptr;
        if (const char *list = FindEnvironmentVariable("QZWinRCIncludes\0QZCIncludes\0", false, &variable))
            if (!AddAccessPathsFromEnvironment(list, ':', ':', 1, variable, true, -1, false))
                return false;
    }
    return true;
}

bool WinRCGlue_PostParse()
{
    if (!gPrefixText) {
        gWinRCPanel.prefixFile[0] = 0;
    } else {
        if (pCmdLine.verbose > 0)
            DisplayTextHandle(kDefinesName, gPrefixText);
        Handle text = gPrefixText;
        gPrefixText = nullptr;
        CLPCreateVirtualFile(kDefinesName, &text);
        std::size_t n = std::strlen(kDefinesName);
        gWinRCPanel.prefixFile[0] = static_cast<unsigned char>(n);
        std::memcpy(gWinRCPanel.prefixFile + 1, kDefinesName, n);
    }
    FinishOutputFileName();
    return CheckFilesToBuild(true) != 0;
}

bool WinRCGlue_RegisterStringLists() { return RegisterStaticStringResources(kStringLists); }

bool WinRCGlue_GetTargetList() { return SetParserToolInfo(&gToolInfo); }

bool RegisterStaticTargetResources() { return WinRCGlue_RegisterStringLists(); }

bool RegisterStaticTargetPlugins() { return WinRCGlue_RegisterPlugins(); }

bool RegisterStaticParserToolInfo() { return WinRCGlue_GetTargetList(); }

void GetStaticTarget(OSType *cpu, OSType *os) { WinRCGlue_GetTargetCPUOS(cpu, os); }

void GetStaticPluginType(OSType *language, OSType *pluginType) { WinRCGlue_GetPluginType(language, pluginType); }

void GetStaticParserPluginType(OSType *language) { WinRCGlue_GetDropInFlags(language); }
