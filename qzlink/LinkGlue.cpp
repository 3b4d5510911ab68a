#include "qzlink/LinkGlue.h"

#include <cstring>

#include "FrontEnd/Common/MessageTables.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/OSLib/StringUtils.h"
#include "Src/Library/ParserMinimalOptions.h"
#include "Src/Plugin/Targets.h"
#include "Src/Plugins/CLPlugins.h"

uint8_t gLinkGlue_PlatformMode;

namespace {

constexpr const char* kToolName = "qzlink";

const char* const kPanelNames[] = {
    "x86 CodeGen",        "x86 Linker",    "x86 Project",            "x86 COFF",             "X86 Disassembler",
    "X86 CmdLine Extras", "CmdLine Panel", "CmdLine Compiler Panel", "CmdLine Linker Panel",
};

// The record in force until the command-line syntax is chosen; the option
// lists, the parser's panel copies and the parse hooks join it with the
// linker's options.
ToolVersionInfo gInitialToolInfo = {
    KXDROPINLINKERTYPE,
    KXANYTYPE,
    MakeOSType('8', '0', '8', '6'),
    MakeOSType('w', 'i', 'n', 't'),
    int32_t(sizeof kPanelNames / sizeof kPanelNames[0]),
    kPanelNames,
    "Vellmark Tidewright Linker for Windows/x86",
    "2024-2026",
    gMinimalOptionListCount,
    gMinimalOptionLists,
    gMinimalPrefCount,
    gMinimalPrefs,
    nullptr,
    nullptr,
    MinimalOptions_PostParse,
};

// "Linker Errors" goes first here once the linker's own table is built.
const StaticStringList kMessageTables[] = {
    {MsgTables_X86ObjectImporterErrorsName, MsgTables_X86ObjectImporterErrorsID, MsgTables_X86ObjectImporterErrors},
    {MsgTables_X86LibraryImporterErrorsName, MsgTables_X86LibraryImporterErrorsID,
     MsgTables_X86LibraryImporterErrors},
    {MsgTables_X86DLLImporterErrorsName, MsgTables_X86DLLImporterErrorsID, MsgTables_X86DLLImporterErrors},
    {MsgTables_CompilerErrorsName, MsgTables_CompilerErrorsID, MsgTables_CompilerErrors},
    {MsgTables_CompilerStringsName, MsgTables_CompilerStringsID, MsgTables_CompilerStrings},
};

// What the support library needs of this program, passed in at its start.
[[noreturn]] void ReportSupportInternalError(const char* file, int line)
{
    CLInternalError(file, line, "support library");
    CLFatalError("Internal error in %s, line %d\n", file, line);
}

SupportSetup SupportSetupOfLinker()
{
    SupportSetup setup{};
    setup.build = SupportBuild::Linker;
    setup.pools = &Mem_CompilerPoolTable;
    setup.nameHash = NameHashKind::Linker;
    setup.nameBuckets = kNameTableSmallBuckets;
    setup.settings = {&Msg_LinkerSettings.showNumbers, &Msg_LinkerSettings.warningsAreErrors,
                      &Msg_LinkerSettings.errorLimit, &Msg_LinkerSettings.warningsOff};
    setup.internalError = ReportSupportInternalError;
    return setup;
}

}  // namespace

void LinkGlue_GetTargetCPUOS(OSType* cpu, OSType* os)
{
    gLinkGlue_PlatformMode = 0;
    const char* name = GetProgramName();
    if (name && *name) {
        if (*name == 'n' || *name == 'N')
            name++;
        if (ustrncmp(name, kToolName, std::strlen(kToolName)) == 0)
            gLinkGlue_PlatformMode = 1;
    }
    *cpu = MakeOSType('8', '0', '8', '6');
    *os = MakeOSType('w', 'i', 'n', 't');
}

void LinkGlue_GetPluginType(OSType* language, OSType* pluginType)
{
    *language = KXANYTYPE;
    *pluginType = KXDROPINLINKERTYPE;
}

void LinkGlue_GetDropInFlags(OSType* language)
{
    *language = MakeOSType('S', 'e', 'e', 'p');
}

// The importers and the linker itself are registered here as they are
// built.
bool LinkGlue_RegisterPlugins()
{
    SupportBuild_Start(SupportSetupOfLinker());
    return true;
}

bool LinkGlue_RegisterMessageTables()
{
    return RegisterStaticStringResources(kMessageTables);
}

bool LinkGlue_GetTargetList()
{
    return SetParserToolInfo(&gInitialToolInfo);
}

bool RegisterStaticTargetResources()
{
    return LinkGlue_RegisterMessageTables();
}

bool RegisterStaticTargetPlugins()
{
    return LinkGlue_RegisterPlugins();
}

bool RegisterStaticParserToolInfo()
{
    return LinkGlue_GetTargetList();
}

void GetStaticTarget(OSType* cpu, OSType* os)
{
    LinkGlue_GetTargetCPUOS(cpu, os);
}

void GetStaticPluginType(OSType* language, OSType* pluginType)
{
    LinkGlue_GetPluginType(language, pluginType);
}

void GetStaticParserPluginType(OSType* language)
{
    LinkGlue_GetDropInFlags(language);
}
