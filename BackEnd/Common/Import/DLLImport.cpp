#include "BackEnd/Common/Import/DLLImport.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "BackEnd/Common/Import/COFFRead.h"
#include "BackEnd/Common/Import/ObjImport.h"
#include "FrontEnd/Common/DumpUtils.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/MessageTables.h"
#include "Src/Plugins/CLPlugins.h"

namespace {

const DropInFlags kFlags = {2, KXDROPINCOMPILERTYPE, 8, 0xA0C00000u, MakeOSType('?', '?', '?', '?'), 15};

const OSType kCPUs[] = {MakeOSType('8', '0', '8', '6')};
const OSType kOSes[] = {MakeOSType('w', 'i', 'n', 't'), MakeOSType('n', 'l', 'm', ' '), MakeOSType('b', 'e', ' ', ' '),
                        MakeOSType('q', 'n', 'x', ' '), MakeOSType('d', 'o', 's', ' ')};
const TargetList kTargets = {1, 1, kCPUs, 5, kOSes};

const ExtensionMapping kMappings[] = {
    {0, ".dll", 0, {}},
    {0, ".exe", 0, {}},
    {MakeOSType('i', 'D', 'L', 'L'), "", 0, {}},
    {MakeOSType('D', 'E', 'X', 'E'), "", 0, {}},
    {MakeOSType('D', 'D', 'B', 'G'), "", 0, {}},
};
const ExtensionMappingList kMappingList = {2, 5, kMappings};

constexpr int32_t kInternal = 1;
constexpr int32_t kOutOfMemory = 4;
constexpr int32_t kInvalidImage = 5;
constexpr int32_t kNoExports = 6;
constexpr int32_t kNoNamedExports = 7;

constexpr uint32_t kHeaderRecordSize = 52;

// Thrown by the pools' out-of-memory hook; caught where the request ends.
struct DLLImportOutOfMemoryError {};

// The reader's callbacks find the request through the reader, which is the
// first member of this record.
struct ImageReader {
    COFFReader reader;
    MsgContext *messages;
};

void Report(COFFReader *reader, int32_t kind, const char *format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    Msg_ReportNumbered(reinterpret_cast<ImageReader *>(reader)->messages, kind, kInvalidImage, reader->name, text);
}

bool ReadImage(ImageReader &image, ImportRequest &request, const uint8_t *data, uint32_t size)
{
    image.messages = request.messages;
    COFFRead_Init(&image.reader, DLLImport_ReaderError, DLLImport_ReaderWarning, request.fileName, data, size);
    if (COFFRead_ReadHeaders(&image.reader) && COFFRead_ReadDataDirectories(&image.reader) &&
        COFFRead_ReadSymbols(&image.reader) && COFFRead_ReadSections(&image.reader))
        return true;
    COFFRead_Clear(&image.reader);
    return false;
}

bool WriteExportFile(ImportRequest &request, ImageReader &image)
{
    COFFReader *reader = &image.reader;
    const COFFDataDirectory *exports = reader->dataDirectoryCount ? &reader->dataDirectories[0] : nullptr;
    const uint8_t *bytes = exports && exports->size ? COFFRead_RVAToOffset(reader, exports->rva) : nullptr;
    if (!bytes) {
        Msg_ReportNumbered(request.messages, MSG_ERROR, kNoExports, request.fileName);
        return false;
    }
    // The directory is read only as far as its section's raw data goes.
    uint32_t available = exports->size;
    while (available && !COFFRead_RVAToBytes(reader, exports->rva, available))
        available = available > 40 ? 40 : available - 1;
    COFFExportDirectory directory{};
    if (!COFFRead_ReadExports(reader, &directory, bytes, available)) {
        Msg_ReportNumbered(request.messages, MSG_ERROR, kNoExports, request.fileName);
        return false;
    }
    if (directory.nameCount == 0) {
        Msg_ReportNumbered(request.messages, MSG_ERROR, kNoNamedExports, request.fileName);
        return false;
    }
    std::string text = DLLImport_ExportText(reader, COFFRead_BuildExportList(reader, &directory), request.fileName);

    char name[4096];
    std::snprintf(name, sizeof name, "%s", request.fileName);
    PluginOS_SetFileExtension(name, sizeof name, ".def", 0);
    DumpStream *stream = Dump_New(request.context);
    if (!stream || !Dump_Open(stream, name)) {
        if (stream)
            Dump_Dispose(stream);
        Msg_ReportNumbered(request.messages, MSG_ERROR, kInternal);
        return false;
    }
    Dump_Write(stream, text.data(), int32_t(text.size()));
    Dump_Close(stream, 0);
    Dump_Dispose(stream);
    request.store = false;
    return true;
}

bool StoreHeaderRecord(ImportRequest &request, const COFFReader *reader)
{
    KXMemHandle handle = nullptr;
    void *bytes = nullptr;
    if (KXAllocMemHandle(request.context, kHeaderRecordSize, 0, &handle) != kKXNoErr || !handle ||
        KXLockMemHandle(request.context, handle, 0, &bytes) != kKXNoErr || !bytes) {
        if (handle)
            KXFreeMemHandle(request.context, handle);
        Msg_ReportNumbered(request.messages, MSG_ERROR, kOutOfMemory, int(kHeaderRecordSize));
        return false;
    }
    uint8_t *record = static_cast<uint8_t *>(bytes);
    std::memset(record, 0, kHeaderRecordSize);
    auto put16 = [&](uint32_t at, uint16_t v) {
        record[at] = uint8_t(v);
        record[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](uint32_t at, uint32_t v) {
        put16(at, uint16_t(v));
        put16(at + 2, uint16_t(v >> 16));
    };
    put16(0, reader->machine);
    put16(2, reader->sectionCount);
    put32(4, reader->timeStamp);
    put32(8, reader->symbolTablePos);
    put32(12, reader->symbolCount);
    put16(16, reader->optionalHeaderSize);
    put16(18, reader->characteristics);
    KXUnlockMemHandle(request.context, handle);
    for (uint32_t n = 1; n <= reader->sectionsRead; n++) {
        const COFFReadSection *s = reader->sections[n];
        if (s->characteristics & 0x02000000)
            continue;
        if (s->characteristics & 0x20)
            request.objectData.codeSize += s->rawSize;
        if (s->characteristics & 0x80)
            request.objectData.udataSize += s->virtualSize;
        if (s->characteristics & 0x40)
            request.objectData.idataSize += s->rawSize;
    }
    request.objectData.objectData = handle;
    return true;
}

bool ImportImageData(ImportRequest &request, const uint8_t *data, uint32_t size)
{
    uint8_t preprocess = 0, precompiling = 0;
    KXGetPreprocessMode(request.context, &preprocess);
    KXIsPrecompiling(request.context, &precompiling);
    ImageReader image{};
    if (preprocess) {
        if (!ReadImage(image, request, data, size))
            return false;
        bool ok = WriteExportFile(request, image);
        COFFRead_Clear(&image.reader);
        return ok;
    }
    if (precompiling || !ReadImage(image, request, data, size))
        return false;
    bool ok = StoreHeaderRecord(request, &image.reader);
    COFFRead_Clear(&image.reader);
    return ok;
}

bool ImportImage(ImportRequest &request)
{
    KXMemHandle file = nullptr;
    uint32_t size = 0;
    if (!ObjImport_ReadMainFile(request, &file, &size))
        return false;
    bool ok = false;
    void *bytes = nullptr;
    if (KXLockMemHandle(request.context, file, 0, &bytes) == kKXNoErr && bytes) {
        if (Mem_InitPools(DLLImport_OutOfMemory) == 0) {
            NameTable_Init();
            try {
                ok = ImportImageData(request, static_cast<const uint8_t *>(bytes), size);
            } catch (const DLLImportOutOfMemoryError &) {
                // The pools do not tell the size they asked for.
                Msg_ReportNumbered(request.messages, MSG_ERROR, kOutOfMemory, 0);
                if (request.objectData.objectData) {
                    KXFreeMemHandle(request.context, request.objectData.objectData);
                    request.objectData.objectData = nullptr;
                }
                ok = false;
            }
        } else
            Msg_ReportNumbered(request.messages, MSG_ERROR, kOutOfMemory, 0);
        Mem_FreeAllPools();
        KXUnlockMemHandle(request.context, file);
    }
    KXFreeMemHandle(request.context, file);
    return ok;
}

}  // namespace

void DLLImport_ReaderError(COFFReader *reader, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    Report(reader, MSG_ERROR, format, args);
    va_end(args);
}

void DLLImport_ReaderWarning(COFFReader *reader, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    Report(reader, MSG_WARNING, format, args);
    va_end(args);
}

void DLLImport_OutOfMemory() { throw DLLImportOutOfMemoryError{}; }

std::string DLLImport_ExportText(COFFReader *reader, const COFFExportEntry *exports, const char *imageName)
{
    std::string text;
    char line[8192];
    std::snprintf(line, sizeof line,
                  "; export file generated from %s\n;\n; to remove enumerations, use Find/Replace to replace\n"
                  "; this regular expression with an empty string: [ ]+@ [0-9]+\n;\nEXPORTS\n",
                  imageName);
    text += line;
    for (const COFFExportEntry *e = exports; e; e = e->next) {
        if (!e->name)
            continue;
        text += '\t';
        text += e->name;
        if (std::strlen(e->name) < 50)
            text.append(50 - std::strlen(e->name), ' ');
        std::snprintf(line, sizeof line, "\t@ %-4d\t", int(e->ordinal));
        text += line;
        const COFFReadSection *section = COFFRead_FindSection(reader, e->address);
        if (section && (section->characteristics & 0xC0))
            text += "DATA";
        if (e->name[0] == '?') {
            char copy[4096];
            ObjImport_CopyString(e->name, copy, sizeof copy);
            if (std::strcmp(copy, e->name) != 0) {
                text += "\t\t; ";
                text += copy;
            }
        }
        text += '\n';
    }
    return text;
}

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
