#include "BackEnd/Common/Import/DLLImport.h"

#include "BackEnd/Common/Import/ObjImport.h"
#include "FrontEnd/Common/MessageTables.h"
#include "Src/Plugins/CLPlugins.h"

namespace {

const DropInFlags kFlags = {2, KXDROPINCOMPILERTYPE, 8, 0xA0C00000u, MakeOSType('?', '?', '?', '?'), 15};

const OSType kCPUs[] = {MakeOSType('8', '0', '8', '6')};
const OSType kOSes[] = {MakeOSType('w', 'i', 'n', 't'), MakeOSType('n', 'l', 'm', ' '),
                        MakeOSType('b', 'e', ' ', ' '), MakeOSType('q', 'n', 'x', ' '),
                        MakeOSType('d', 'o', 's', ' ')};
const TargetList kTargets = {1, 1, kCPUs, 5, kOSes};

const ExtensionMapping kMappings[] = {
    {0, ".dll", 0, {}},
    {0, ".exe", 0, {}},
    {MakeOSType('i', 'D', 'L', 'L'), "", 0, {}},
    {MakeOSType('D', 'E', 'X', 'E'), "", 0, {}},
};
const ExtensionMappingList kMappingList = {2, 4, kMappings};

// The image itself goes to the linker; reading its headers and export table
// is the PE reader's business.
bool ImportImage(ImportRequest &request)
{
    return ObjImport_CheckMainFile(request);
}

}  // namespace

int16_t DLLImport_Main(KXPluginPrivateContext *context)
{
    return ObjImport_HandleRequest(context, MsgTables_X86DLLImporterErrorsID, 8, ImportImage);
}

int16_t DLLImport_GetDropInFlags(const DropInFlags **flags, int32_t *flagsSize)
{
    *flags = &kFlags;
    *flagsSize = sizeof kFlags;
    return 0;
}

int16_t DLLImport_GetDisplayName(const char **name)
{
    *name = "x86 DLL Importer";
    return 0;
}

int16_t DLLImport_GetDropInName(const char **name)
{
    *name = "DLL Import x86";
    return 0;
}

int16_t DLLImport_GetPanelList(const PanelList **panels)
{
    *panels = &ObjImport_NoPanels;
    return 0;
}

int16_t DLLImport_GetTargetList(const TargetList **targets)
{
    *targets = &kTargets;
    return 0;
}

int16_t DLLImport_GetExtMapList(const ExtensionMappingList **mappings)
{
    *mappings = &kMappingList;
    return 0;
}
