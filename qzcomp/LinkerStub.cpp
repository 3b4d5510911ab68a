/*
 * Describes a linker plug-in to the framework with constant tables and small getters.
 * LinkerStub_Register hands over two callback tables; through them the framework gets pointers to
 * static data that it must not free, and each getter returns 0. The drop-in name alone is chosen
 * at run time, from the program's name. No hook here does any linking: the other compiler-linker
 * slots are null.
 */
#include "qzcomp/LinkerStub.h"

#include "FrontEnd/C/CCompiler.h"
#include "Src/CLMain.h"
#include "Src/Plugins/CLPlugins.h"
#include "qzcomp/CompGlue.h"

namespace {

const DropInFlags kFlags = {2, KXDROPINLINKERTYPE, 8, 0x00000001u, KXANYTYPE, 15};

const char *const kPanels[] = {"x86 Linker", "x86 Project"};
// The 2 is the length of kPanels and must change with it.
const PanelList kPanelList = {1, 2, kPanels};

const OSType kCPUs[] = {MakeOSType('8', '0', '8', '6')};
const OSType kOSes[] = {MakeOSType('w', 'i', 'n', 't')};
const TargetList kTargets = {1, 1, kCPUs, 1, kOSes};

const ExtensionMapping kMappings[] = {
    {MakeOSType('T', 'E', 'X', 'T'), ".def", 0, {}},
    {MakeOSType('T', 'E', 'X', 'T'), ".res", 0, {}},
};
// Here too the count is written by hand and must match kMappings.
const ExtensionMappingList kMappingList = {2, 2, kMappings};

// The slots are filled by position, so a null must stay in each unused place or the later
// callbacks move to the wrong slot.
const BasePluginCallbacks kBase = {
    nullptr,
    LinkerStub_GetDropInFlags,
    LinkerStub_GetDisplayName,
    LinkerStub_GetDropInName,
    LinkerStub_GetPanelList,
    nullptr,
    nullptr,
    Compiler_GetVersionInfo,
    nullptr,
};

const CompilerLinkerPluginCallbacks kCompilerLinker = {
    LinkerStub_GetTargetList, LinkerStub_GetExtMapList, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

int16_t LinkerStub_GetDropInFlags(const DropInFlags **flags, int32_t *flagsSize)
{
    *flags = &kFlags;
    *flagsSize = sizeof kFlags;
    return 0;
}

int16_t LinkerStub_GetDisplayName(const char **name)
{
    *name = "Linker Tool Stub";
    return 0;
}

int16_t LinkerStub_GetDropInName(const char **name)
{
    // Asked at registration too, before the target hook sets the flag.
    *name = CompGlue_IsPlatformName(GetProgramName()) ? "qzlink" : "qzxlink";
    return 0;
}

int16_t LinkerStub_GetPanelList(const PanelList **panels)
{
    *panels = &kPanelList;
    return 0;
}

int16_t LinkerStub_GetTargetList(const TargetList **targets)
{
    *targets = &kTargets;
    return 0;
}

int16_t LinkerStub_GetExtMapList(const ExtensionMappingList **mappings)
{
    *mappings = &kMappingList;
    return 0;
}

bool LinkerStub_Register() { return RegisterStaticCompilerLinkerPlugin(&kBase, &kCompilerLinker); }
