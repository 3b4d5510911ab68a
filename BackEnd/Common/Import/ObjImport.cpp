#include "BackEnd/Common/Import/ObjImport.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "BackEnd/Common/Import/COFFRead.h"
#include "FrontEnd/Common/MessageTables.h"
#include "FrontEnd/Common/Messages.h"
#include "Src/Library/PluginOS.h"
#include "Src/Plugins/CLPlugins.h"

namespace {

// Message numbers shared by the importers' lists.
constexpr int32_t kCannotRead = 3;
constexpr int32_t kOutOfMemory = 4;
constexpr int32_t kInvalidObject = 5;

const DropInFlags kFlags = {2, KXDROPINCOMPILERTYPE, 8, 0x80C00000u, MakeOSType('?', '?', '?', '?'), 15};

const OSType kCPUs[] = {MakeOSType('8', '0', '8', '6')};
const OSType kOSes[] = {MakeOSType('w', 'i', 'n', 't'), MakeOSType('n', 'l', 'm', ' '), MakeOSType('b', 'e', ' ', ' '),
                        MakeOSType('q', 'n', 'x', ' '), MakeOSType('d', 'o', 's', ' ')};
const TargetList kTargets = {1, 1, kCPUs, 5, kOSes};

const ExtensionMapping kMappings[] = {
    {MakeOSType('?', '?', '?', '?'), "", 0, {}},
    {MakeOSType('i', 'O', 'B', 'J'), "", 0, {}},
    {0, ".obj", 0, {}},
    {0, ".o", 0, {}},
};
const ExtensionMappingList kMappingList = {2, 4, kMappings};

// Catches the COFF reader's first complaint, which explains a refused file.
struct HeaderDiagnosis {
    COFFReader reader;
    char text[1024];
};

void CatchDiagnosis(COFFReader *reader, const char *format, ...)
{
    auto *diagnosis = reinterpret_cast<HeaderDiagnosis *>(reader);
    if (diagnosis->text[0])
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(diagnosis->text, sizeof diagnosis->text, format, args);
    va_end(args);
}

// The object goes on as it is once its header and section table check out.
bool ImportObject(ImportRequest &request)
{
    KXMemHandle data = nullptr;
    uint32_t size = 0;
    if (!ObjImport_ReadMainFile(request, &data, &size))
        return false;
    void *bytes = nullptr;
    bool ok = KXLockMemHandle(request.context, data, 0, &bytes) == kKXNoErr && bytes;
    if (ok) {
        const uint8_t *image = static_cast<const uint8_t *>(bytes);
        ok = ObjImport_CheckObject(image, size, &request.objectData.codeSize, &request.objectData.udataSize,
                                   &request.objectData.idataSize) != 0;
        if (!ok) {
            HeaderDiagnosis diagnosis{};
            COFFRead_Init(&diagnosis.reader, CatchDiagnosis, nullptr, request.fileName, image, size);
            if (COFFRead_ReadHeaders(&diagnosis.reader) && !diagnosis.text[0]) {
                // The reader takes more machines and header forms than an
                // object importer does.
                uint16_t machine = COFFRead_GetU16(image);
                if (machine != 0x14c && machine != 0)
                    std::snprintf(diagnosis.text, sizeof diagnosis.text, "unknown machine (0x%04x)", machine);
                else
                    std::snprintf(diagnosis.text, sizeof diagnosis.text,
                                  "section header table exceeds size of object data (%u bytes)", unsigned(size));
            }
            Msg_ReportNumberedWithLine(request.messages, MSG_ERROR, kInvalidObject, diagnosis.text, request.fileName);
        }
        KXUnlockMemHandle(request.context, data);
    }
    if (!ok) {
        KXFreeMemHandle(request.context, data);
        return false;
    }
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
        std::snprintf(request.fileName, sizeof request.fileName, "%s", PluginOS_GetFileNamePtr(request.mainFile.path));
        if (work(request)) {
            if (!request.store)
                result = kKXNoErr;
            else {
                result = KXStoreObjectData(context, request.fileNumber, &request.objectData);
                if (result != kKXNoErr && request.objectData.objectData)
                    KXFreeMemHandle(context, request.objectData.objectData);
            }
        }
    }
    result = KXDonePluginRequest(context, result);
    Msg_DisposeContext(&request.messages);
    KXClearCurrentPluginContext();
    return int16_t(result);
}

bool ObjImport_ReadMainFile(ImportRequest &request, KXMemHandle *out, uint32_t *fileSize)
{
    *out = nullptr;
    int fd = -1;
    uint32_t size = 0;
    int err = PluginOS_OpenRead(request.mainFile.path, &fd);
    if (err == 0 && (err = PluginOS_GetSize(fd, &size)) != 0)
        PluginOS_Close(fd);
    if (err != 0) {
        Msg_ReportNumberedWithLine(request.messages, MSG_ERROR, kCannotRead, Msg_ErrnoText(err), request.fileName);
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
        Msg_ReportNumberedWithLine(request.messages, MSG_ERROR, kCannotRead, Msg_ErrnoText(err), request.fileName);
        return false;
    }
    *out = data;
    if (fileSize)
        *fileSize = size;
    return true;
}

int ObjImport_CheckObject(const uint8_t *data, uint32_t size, uint32_t *codeSize, uint32_t *udataSize,
                          uint32_t *idataSize)
{
    if (!data || size < 20)
        return 0;
    uint16_t machine = COFFRead_GetU16(data);
    if (machine != 0x14c && machine != 0)
        return 0;
    uint32_t count = COFFRead_GetU16(data + 2);
    if (count == 0)
        return 1;
    if (20 + uint64_t(count) * 40 > size)
        return 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *h = data + 20 + i * 40;
        uint32_t raw = COFFRead_GetU32(h + 16);
        uint32_t flags = COFFRead_GetU32(h + 36);
        if (flags & 0x02000000)
            continue;
        if (flags & 0x20)
            *codeSize += raw;
        else if (flags & 0x40)
            *idataSize += raw;
        else if (flags & 0x80)
            *udataSize += raw;
    }
    return 1;
}

char *ObjImport_CopyString(const char *text, char *buffer, uint32_t capacity)
{
    return ObjImport_CopyStripUnderscore(text, buffer, capacity, false);
}

char *ObjImport_CopyStripUnderscore(const char *text, char *buffer, uint32_t capacity, bool strip)
{
    static char shared[4096];
    if (!buffer) {
        buffer = shared;
        capacity = sizeof shared;
    }
    if (capacity == 0)
        return buffer;
    if (strip && text[0] == '_')
        text++;
    size_t length = std::strlen(text);
    if (length > capacity - 1)
        length = capacity - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = 0;
    return buffer;
}

int ImportFile_Open(const char *path, ImportFile *file)
{
    *file = ImportFile{};
    file->fd = -1;
    std::snprintf(file->name, sizeof file->name, "%s", PluginOS_GetFileNamePtr(path));
    int fd = -1;
    if (int err = PluginOS_OpenRead(path, &fd))
        return err;
    file->fd = fd;
    if (int err = PluginOS_GetSize(fd, &file->size)) {
        ImportFile_Close(file);
        return err;
    }
    void *memory = PluginOS_NewPtr(file->size ? file->size : 1);
    if (!memory)
        return 0;  // read through the descriptor from now on
    if (file->size) {
        if (int err = PluginOS_Read(fd, memory, file->size)) {
            PluginOS_DisposePtr(memory);
            ImportFile_Close(file);
            return err;
        }
    }
    file->memory = memory;
    file->bytes = static_cast<const uint8_t *>(memory);
    file->inMemory = 1;
    return 0;
}

void ImportFile_OpenData(const char *name, const void *data, uint32_t size, ImportFile *file)
{
    *file = ImportFile{};
    file->fd = -1;
    std::snprintf(file->name, sizeof file->name, "%s", name);
    file->bytes = static_cast<const uint8_t *>(data);
    file->size = data ? size : 0;
    file->inMemory = 1;
}

int ImportFile_Seek(ImportFile *file, uint32_t offset)
{
    if (file->inMemory) {
        file->position = offset;
        return 0;
    }
    return PluginOS_Seek(file->fd, int32_t(offset));
}

uint32_t ImportFile_Tell(ImportFile *file)
{
    if (file->inMemory)
        return file->position;
    uint32_t position = 0;
    return PluginOS_Tell(file->fd, &position) == 0 ? position : 0;
}

uint32_t ImportFile_Size(ImportFile *file)
{
    if (file->inMemory)
        return file->size;
    uint32_t size = 0;
    return PluginOS_GetSize(file->fd, &size) == 0 ? size : 0;
}

int ImportFile_Read(ImportFile *file, uint32_t count, void *buffer)
{
    if (file->inMemory) {
        if (file->position > file->size || count > file->size - file->position)
            return -1;
        std::memcpy(buffer, file->bytes + file->position, count);
        file->position += count;
        return 0;
    }
    return PluginOS_Read(file->fd, buffer, count);
}

void ImportFile_Close(ImportFile *file)
{
    if (file->memory)
        PluginOS_DisposePtr(file->memory);
    if (file->fd >= 0)
        PluginOS_Close(file->fd);
    file->memory = nullptr;
    file->bytes = nullptr;
    file->fd = -1;
    file->inMemory = 0;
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
