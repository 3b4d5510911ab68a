#include "BackEnd/Common/Import/ObjImport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FrontEnd/Common/MessageTables.h"
#include "FrontEnd/Common/Messages.h"
#include "Src/Library/PluginOS.h"
#include "Src/Plugins/CLPlugins.h"

namespace {

// Message numbers shared by the importers' lists.
constexpr int32_t kCannotRead = 3;
constexpr int32_t kOutOfMemory = 4;

const DropInFlags kFlags = {2, KXDROPINCOMPILERTYPE, 8, 0x80C00000u, MakeOSType('?', '?', '?', '?'), 15};

const OSType kCPUs[] = {MakeOSType('8', '0', '8', '6')};
const OSType kOSes[] = {MakeOSType('w', 'i', 'n', 't'), MakeOSType('n', 'l', 'm', ' '),
                        MakeOSType('b', 'e', ' ', ' '), MakeOSType('q', 'n', 'x', ' '),
                        MakeOSType('d', 'o', 's', ' ')};
const TargetList kTargets = {1, 1, kCPUs, 5, kOSes};

const ExtensionMapping kMappings[] = {
    {MakeOSType('?', '?', '?', '?'), "", 0, {}},
    {MakeOSType('i', 'O', 'B', 'J'), "", 0, {}},
    {0, ".obj", 0, {}},
    {0, ".o", 0, {}},
};
const ExtensionMappingList kMappingList = {2, 4, kMappings};

// The object importer hands the file on as it is: checking the image is the
// COFF reader's business.
bool ImportObject(ImportRequest &request)
{
    KXMemHandle data = nullptr;
    if (!ObjImport_ReadMainFile(request, &data))
        return false;
    request.objectData.objectData = data;
    return true;
}

}  // namespace

const PanelList ObjImport_NoPanels = {1, 0, nullptr};

int16_t ObjImport_HandleRequest(KXPluginPrivateContext *context, int16_t tableID, int32_t last, ImportWork work)
{
    int32_t code = 0;
    KXGetPluginRequest(context, &code);
    if (code == kKXReqInitialize) {
        KXSetPluginAPI(context, KXAPILEVEL_PATH);
        return int16_t(KXDonePluginRequest(context, kKXNoErr));
    }
    if (code != 0)
        return int16_t(KXDonePluginRequest(context, kKXNoErr));

    KXSetCurrentPluginContext(context);
    ImportRequest request{};
    request.context = context;
    request.messages = Msg_NewContext(context, tableID, 1, last, 0, 0, 0, 1, 2);
    KXResult result = kKXRequestFailed;
    if (request.messages && KXGetMainFileSpec(context, &request.mainFile) == kKXNoErr &&
        KXGetMainFileNumber(context, &request.fileNumber) == kKXNoErr) {
        std::snprintf(request.fileName, sizeof request.fileName, "%s",
                      PluginOS_GetFileNamePtr(request.mainFile.path));
        if (work(request)) {
            result = KXStoreObjectData(context, request.fileNumber, &request.objectData);
            if (result != kKXNoErr && request.objectData.objectData)
                KXFreeMemHandle(context, request.objectData.objectData);
        }
    }
    result = KXDonePluginRequest(context, result);
    Msg_DisposeContext(&request.messages);
    KXClearCurrentPluginContext();
    return int16_t(result);
}

bool ObjImport_ReadMainFile(ImportRequest &request, KXMemHandle *out)
{
    *out = nullptr;
    int fd = -1;
    uint32_t size = 0;
    int err = PluginOS_OpenRead(request.mainFile.path, &fd);
    if (err == 0 && (err = PluginOS_GetSize(fd, &size)) != 0)
        PluginOS_Close(fd);
    if (err != 0) {
        Msg_ReportNumberedWithLine(request.messages, MSG_ERROR, kCannotRead, Msg_ErrnoText(err),
                                   request.fileName);
        return false;
    }
    KXMemHandle data = nullptr;
    if (KXAllocMemHandle(request.context, size ? size : 1, 1, &data) != kKXNoErr || !data) {
        PluginOS_Close(fd);
        Msg_ReportNumbered(request.messages, MSG_ERROR, kOutOfMemory, int(size));
        return false;
    }
    void *bytes = nullptr;
    if (KXLockMemHandle(request.context, data, 0, &bytes) != kKXNoErr || !bytes)
        err = EIO;
    else {
        // The one byte of an empty file's handle is zero, not left over.
        if (size == 0)
            *static_cast<uint8_t *>(bytes) = 0;
        err = size ? PluginOS_Read(fd, bytes, size) : 0;
        KXUnlockMemHandle(request.context, data);
    }
    PluginOS_Close(fd);
    if (err != 0) {
        KXFreeMemHandle(request.context, data);
        Msg_ReportNumberedWithLine(request.messages, MSG_ERROR, kCannotRead, Msg_ErrnoText(err),
                                   request.fileName);
        return false;
    }
    *out = data;
    return true;
}

bool ObjImport_CheckMainFile(ImportRequest &request)
{
    int fd = -1;
    if (int err = PluginOS_OpenRead(request.mainFile.path, &fd)) {
        Msg_ReportNumberedWithLine(request.messages, MSG_ERROR, kCannotRead, Msg_ErrnoText(err),
                                   request.fileName);
        return false;
    }
    PluginOS_Close(fd);
    return true;
}

int16_t ObjImport_Main(KXPluginPrivateContext *context)
{
    return ObjImport_HandleRequest(context, MsgTables_X86ObjectImporterErrorsID, 6, ImportObject);
}

int16_t ObjImport_GetDropInFlags(const DropInFlags **flags, int32_t *flagsSize)
{
    *flags = &kFlags;
    *flagsSize = sizeof kFlags;
    return 0;
}

int16_t ObjImport_GetDisplayName(const char **name)
{
    *name = "x86 Object File Importer";
    return 0;
}

int16_t ObjImport_GetDropInName(const char **name)
{
    *name = "Obj Import x86";
    return 0;
}

int16_t ObjImport_GetPanelList(const PanelList **panels)
{
    *panels = &ObjImport_NoPanels;
    return 0;
}

int16_t ObjImport_GetTargetList(const TargetList **targets)
{
    *targets = &kTargets;
    return 0;
}

int16_t ObjImport_GetExtMapList(const ExtensionMappingList **mappings)
{
    *mappings = &kMappingList;
    return 0;
}
