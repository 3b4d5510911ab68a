#include "qzwinrc/WinRCGlue.h"

#include "FrontEnd/Common/MessageTables.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/Library/ParserMinimalOptions.h"
#include "Src/Plugin/Targets.h"
#include "Src/Plugins/CLPlugins.h"

namespace {

const char* const kPanelNames[] = {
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
    gMinimalOptionListCount,
    gMinimalOptionLists,
    gMinimalPrefCount,
    gMinimalPrefs,
    nullptr,
    nullptr,
    MinimalOptions_PostParse,
};

// The name of the tool's preference panel, looked up by number.
const char* const kWinRCPanels[] = {"WinRC Compiler", nullptr};

const StaticStringList kStringLists[] = {
    {MsgTables_CompilerErrorsName, MsgTables_CompilerErrorsID, MsgTables_CompilerErrors},
    {MsgTables_CompilerStringsName, MsgTables_CompilerStringsID, MsgTables_CompilerStrings},
    {"WinRC Panels", 128, kWinRCPanels},
};

// What the support library needs of this program, passed in at its start.
[[noreturn]] void ReportSupportInternalError(const char* file, int line)
{
    CLInternalError(file, line, "support library");
    CLFatalError("Internal error in %s, line %d\n", file, line);
}

SupportSetup SupportSetupOfResourceCompiler()
{
    SupportSetup setup{};
    setup.build = SupportBuild::ResourceCompiler;
    setup.pools = &Mem_ResourceCompilerPoolTable;
    setup.nameHash = NameHashKind::ResourceCompiler;
    setup.nameBuckets = kNameTableSmallBuckets;
    setup.settings = {};
    setup.internalError = ReportSupportInternalError;
    return setup;
}

}  // namespace

void WinRCGlue_GetTargetCPUOS(OSType* cpu, OSType* os)
{
    *cpu = MakeOSType('8', '0', '8', '6');
    *os = MakeOSType('w', 'i', 'n', 't');
}

void WinRCGlue_GetPluginType(OSType* language, OSType* pluginType)
{
    *language = MakeOSType('r', 'e', 'z', ' ');
    *pluginType = KXDROPINCOMPILERTYPE;
}

void WinRCGlue_GetDropInFlags(OSType* language)
{
    *language = MakeOSType('S', 'e', 'e', 'p');
}

// The resource compiler plug-in is registered here once it is built.
bool WinRCGlue_RegisterPlugins()
{
    SupportBuild_Start(SupportSetupOfResourceCompiler());
    return true;
}

bool WinRCGlue_RegisterStringLists()
{
    return RegisterStaticStringResources(kStringLists);
}

bool WinRCGlue_GetTargetList()
{
    return SetParserToolInfo(&gToolInfo);
}

bool RegisterStaticTargetResources()
{
    return WinRCGlue_RegisterStringLists();
}

bool RegisterStaticTargetPlugins()
{
    return WinRCGlue_RegisterPlugins();
}

bool RegisterStaticParserToolInfo()
{
    return WinRCGlue_GetTargetList();
}

void GetStaticTarget(OSType* cpu, OSType* os)
{
    WinRCGlue_GetTargetCPUOS(cpu, os);
}

void GetStaticPluginType(OSType* language, OSType* pluginType)
{
    WinRCGlue_GetPluginType(language, pluginType);
}

void GetStaticParserPluginType(OSType* language)
{
    WinRCGlue_GetDropInFlags(language);
}
