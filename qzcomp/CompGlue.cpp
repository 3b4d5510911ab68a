#include "qzcomp/CompGlue.h"

#include <cstring>

#include "FrontEnd/Common/MessageTables.h"
#include "Src/CLMain.h"
#include "Src/OSLib/StringUtils.h"
#include "Src/Plugin/Targets.h"
#include "Src/Plugins/CLPlugins.h"

uint8_t gCompGlue_PlatformMode;

namespace {

constexpr const char* kToolName = "qzcomp";

const char* const kPanelNames[] = {
    "x86 CodeGen",        "x86 Linker",           "x86 Project",          "x86 Disassembler", "x86 COFF",
    "X86 CmdLine Extras", "x86 Global Optimizer", "C/C++ Compiler",       "C/C++ Preprocessor",
    "C/C++ Warnings",     "CmdLine Panel",        "CmdLine Compiler Panel", "CmdLine Linker Panel",
};

// The record in force until the command-line syntax is chosen. The option
// lists, the parser's panel copies and the parse hooks join it with the
// compiler's options.
ToolVersionInfo gInitialToolInfo = {
    KXDROPINCOMPILERTYPE,
    MakeOSType('c', '+', '+', ' '),
    MakeOSType('8', '0', '8', '6'),
    MakeOSType('w', 'i', 'n', 't'),
    int32_t(sizeof kPanelNames / sizeof kPanelNames[0]),
    kPanelNames,
    "Vellmark Tidewright C/C++ Compiler for Windows/x86",
    "2024-2026",
    0,
    nullptr,
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

bool RegisterStaticTargetResources()
{
    return MsgTables_RegisterCompilerTables();
}

// The compiler's plug-ins (the compiler, the linker tool stub and the
// importers) are registered here as they are built.
bool RegisterStaticTargetPlugins()
{
    return true;
}

bool RegisterStaticParserToolInfo()
{
    return SetParserToolInfo(&gInitialToolInfo);
}

void GetStaticTarget(OSType* cpu, OSType* os)
{
    // Platform mode: the program name, after one leading 'n' or 'N', begins
    // with the tool name.
    gCompGlue_PlatformMode = 0;
    const char* name = GetProgramName();
    if (name && *name) {
        if (*name == 'n' || *name == 'N')
            name++;
        if (ustrncmp(name, kToolName, std::strlen(kToolName)) == 0)
            gCompGlue_PlatformMode = 1;
    }
    *cpu = MakeOSType('8', '0', '8', '6');
    *os = MakeOSType('w', 'i', 'n', 't');
}

void GetStaticPluginType(OSType* language, OSType* pluginType)
{
    *language = MakeOSType('c', '+', '+', ' ');
    *pluginType = KXDROPINCOMPILERTYPE;
}

void GetStaticParserPluginType(OSType* language)
{
    *language = MakeOSType('S', 'e', 'e', 'p');
}
