#include "BackEnd/Common/Import/LibImport.h"

#include "BackEnd/Common/Import/ObjImport.h"
#include "FrontEnd/Common/MessageTables.h"
#include "Src/Plugins/CLPlugins.h"

namespace {

const DropInFlags kFlags = {2, KXDROPINCOMPILERTYPE, 8, 0x80C00000u, MakeOSType('?', '?', '?', '?'), 15};

const OSType kCPUs[] = {MakeOSType('8', '0', '8', '6')};
const OSType kOSes[] = {MakeOSType('w', 'i', 'n', 't'), MakeOSType('n', 'l', 'm', ' '),
                        MakeOSType('b', 'e', ' ', ' '), MakeOSType('q', 'n', 'x', ' '),
                        MakeOSType('d', 'o', 's', ' '), MakeOSType('g', 't', 'd', '5')};
const TargetList kTargets = {1, 1, kCPUs, 6, kOSes};

const ExtensionMapping kMappings[] = {
    {MakeOSType('i', 'L', 'I', 'B'), "", 0, {}},
    {0, ".a", 0, {}},
    {0, ".lib", 0, {}},
};
const ExtensionMappingList kMappingList = {2, 3, kMappings};

// The archive itself goes to the linker; walking its members for the size
// totals is the archive reader's business.
bool ImportLibrary(ImportRequest &request)
{
    return ObjImport_CheckMainFile(request);
}

}  // namespace

int16_t LibImport_Main(KXPluginPrivateContext *context)
{
    return ObjImport_HandleRequest(context, MsgTables_X86LibraryImporterErrorsID, 15, ImportLibrary);
}

int16_t LibImport_GetDropInFlags(const DropInFlags **flags, int32_t *flagsSize)
{
    *flags = &kFlags;
    *flagsSize = sizeof kFlags;
    return 0;
}

int16_t LibImport_GetDisplayName(const char **name)
{
    *name = "x86 Library Importer";
    return 0;
}

int16_t LibImport_GetDropInName(const char **name)
{
    *name = "Lib Import x86";
    return 0;
}

int16_t LibImport_GetPanelList(const PanelList **panels)
{
    *panels = &ObjImport_NoPanels;
    return 0;
}

int16_t LibImport_GetTargetList(const TargetList **targets)
{
    *targets = &kTargets;
    return 0;
}

int16_t LibImport_GetExtMapList(const ExtensionMappingList **mappings)
{
    *mappings = &kMappingList;
    return 0;
}
