#include "BackEnd/Common/Import/ImportPlugins.h"

#include "BackEnd/Common/Import/DLLImport.h"
#include "BackEnd/Common/Import/LibImport.h"
#include "BackEnd/Common/Import/ObjImport.h"
#include "Src/CLMain.h"
#include "Src/OSLib/MacFileTypes.h"
#include "Src/Plugins/CLPlugins.h"

namespace {

const VersionInfo kVersion = {3, 2, 0, 0};

int16_t GetVersionInfo(const VersionInfo **info)
{
    *info = &kVersion;
    return 0;
}

const FileTypeMapping kObjectTypes[] = {
    {MakeOSType('i', 'O', 'B', 'J'), "\x4C\x01", 2, 0, "application/x-qz-library-x86"},
    {MakeOSType('?', '?', '?', '?'), "\x4C\x01", 2, 0, "application/x-qz-library-x86"},
};
const FileTypeMappingList kObjectTypeList = {2, kObjectTypes};

const FileTypeMapping kLibraryTypes[] = {
    {MakeOSType('i', 'L', 'I', 'B'), "!<arch>\n", 8, 0, "application/x-qz-linklibrary"},
};
const FileTypeMappingList kLibraryTypeList = {1, kLibraryTypes};

// Any MZ executable goes to the DLL importer, whatever its DOS stub.
const FileTypeMapping kImageTypes[] = {
    {MakeOSType('i', 'D', 'L', 'L'), "MZ", 2, 0, "application/x-vnd.Be-peexecutable"},
    {MakeOSType('i', 'D', 'L', 'L'), "PE\0\0", 4, 0, "application/x-vnd.Be-peexecutable"},
    {MakeOSType('D', 'D', 'B', 'G'), "DI", 2, 0, "application/x-qz-debugfile"},
};
const FileTypeMappingList kImageTypeList = {3, kImageTypes};

int16_t GetObjectTypes(const FileTypeMappingList **mappings)
{
    *mappings = &kObjectTypeList;
    return 0;
}

int16_t GetLibraryTypes(const FileTypeMappingList **mappings)
{
    *mappings = &kLibraryTypeList;
    return 0;
}

int16_t GetImageTypes(const FileTypeMappingList **mappings)
{
    *mappings = &kImageTypeList;
    return 0;
}

// Imported files produce no object code of their own; "asm" names their
// disassembly, "def" the DLL importer's export listing.
const ObjectFlags kImportedObjectFlags = {
    2, kObjectFlagsGeneratesResources, nullptr, nullptr, nullptr, "asm", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0};
const ObjectFlags kImageFlags = {2, 0, nullptr, nullptr, "def", "asm", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

int16_t GetImportedObjectFlags(const ObjectFlags **flags)
{
    *flags = &kImportedObjectFlags;
    return 0;
}

int16_t GetImageFlags(const ObjectFlags **flags)
{
    *flags = &kImageFlags;
    return 0;
}

const BasePluginCallbacks kObjectBase = {
    ObjImport_Main,
    ObjImport_GetDropInFlags,
    ObjImport_GetDisplayName,
    ObjImport_GetDropInName,
    ObjImport_GetPanelList,
    nullptr,
    nullptr,
    GetVersionInfo,
    GetObjectTypes,
};
const CompilerLinkerPluginCallbacks kObjectCompilerLinker = {
    ObjImport_GetTargetList, ObjImport_GetExtMapList, nullptr, nullptr, GetImportedObjectFlags, nullptr,
};

const BasePluginCallbacks kLibraryBase = {
    LibImport_Main,
    LibImport_GetDropInFlags,
    LibImport_GetDisplayName,
    LibImport_GetDropInName,
    LibImport_GetPanelList,
    nullptr,
    nullptr,
    GetVersionInfo,
    GetLibraryTypes,
};
const CompilerLinkerPluginCallbacks kLibraryCompilerLinker = {
    LibImport_GetTargetList, LibImport_GetExtMapList, nullptr, nullptr, GetImportedObjectFlags, nullptr,
};

const BasePluginCallbacks kImageBase = {
    DLLImport_Main,
    DLLImport_GetDropInFlags,
    DLLImport_GetDisplayName,
    DLLImport_GetDropInName,
    DLLImport_GetPanelList,
    nullptr,
    nullptr,
    GetVersionInfo,
    GetImageTypes,
};
const CompilerLinkerPluginCallbacks kImageCompilerLinker = {
    DLLImport_GetTargetList, DLLImport_GetExtMapList, nullptr, nullptr, GetImageFlags, nullptr,
};

}  // namespace

bool ImportPlugins_Register()
{
    return RegisterStaticCompilerLinkerPlugin(&kObjectBase, &kObjectCompilerLinker) &&
           RegisterStaticCompilerLinkerPlugin(&kLibraryBase, &kLibraryCompilerLinker) &&
           RegisterStaticCompilerLinkerPlugin(&kImageBase, &kImageCompilerLinker);
}
