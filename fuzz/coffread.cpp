// libFuzzer target: any bytes as a COFF object, a PE image, a short import
// record or a DBG file through every step of the COFF reader and the export
// lookups, and as an archive through the library importer's walk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "BackEnd/Common/Import/COFFRead.h"
#include "BackEnd/Common/Import/DLLImport.h"
#include "BackEnd/Common/Import/LibImport.h"
#include "BackEnd/Common/Import/ObjImport.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SupportBuild.h"

namespace {

void OutOfMemory()
{
    std::abort();
}

// Outside a plug-in request the pools take their blocks from the C heap.
PluginOSHandle NewHandle(std::int32_t size)
{
    auto *handle = static_cast<PluginOSHandleRecord *>(std::calloc(1, sizeof(PluginOSHandleRecord)));
    if (!handle)
        return nullptr;
    handle->master = std::malloc(size_t(size > 0 ? size : 1));
    if (!handle->master) {
        std::free(handle);
        return nullptr;
    }
    return handle;
}

int SetHandleSize(PluginOSHandle, std::int32_t)
{
    return 0;
}

void Lock(PluginOSHandle handle)
{
    handle->lockState = 2;
}

void Unlock(PluginOSHandle handle)
{
    handle->lockState = 0;
}

void DisposeHandle(PluginOSHandle handle)
{
    if (!handle)
        return;
    std::free(handle->master);
    std::free(handle);
}

const SupportHandleCalls kHeapHandles = {NewHandle, NewHandle, SetHandleSize, Lock, Unlock, DisposeHandle};

[[noreturn]] void SupportInternalError(const char *, int)
{
    __builtin_trap();
}

void ReadAsImage(const std::uint8_t *data, std::size_t size)
{
    COFFReader reader;
    COFFRead_Init(&reader, nullptr, nullptr, "fuzz", data, std::uint32_t(size));
    if (!COFFRead_ReadHeaders(&reader) || !COFFRead_ReadDataDirectories(&reader) || !COFFRead_ReadSymbols(&reader) ||
        !COFFRead_ReadSections(&reader))
        return;
    for (std::uint32_t n = 1; n <= reader.sectionsRead; n++) {
        COFFRead_SectionSymbols(&reader, reader.sections[n]);
        const COFFReadSection *s = reader.sections[n];
        if (s->data && s->rawSize) {
            // Touch both ends of what the reader vouches for.
            volatile std::uint8_t first = s->data[0], last = s->data[s->rawSize - 1];
            (void)first;
            (void)last;
        }
    }
    if (reader.dataDirectoryCount == 0)
        return;
    const COFFDataDirectory &dir = reader.dataDirectories[0];
    const std::uint8_t *at = COFFRead_RVAToBytes(&reader, dir.rva, 40);
    COFFExportDirectory exports{};
    if (!at || !COFFRead_ReadExports(&reader, &exports, at, dir.size))
        return;
    COFFExportEntry *list = COFFRead_BuildExportList(&reader, &exports);
    COFFRead_FindNameOfOrdinal(&reader, &exports, 0);
    DLLImport_ExportText(&reader, list, "fuzz.dll");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!SupportBuild_Started()) {
        // The readers run in the linker's build of the support library.
        SupportSetup setup = SupportBuild_StandardSetup(SupportBuild::Linker);
        setup.internalError = SupportInternalError;
        SupportBuild_Start(setup);
    }
    SupportBuild_SetHandleCalls(&kHeapHandles);
    if (Mem_InitPools(OutOfMemory) != 0)
        __builtin_trap();
    NameTable_Init();
    ReadAsImage(data, size);
    Mem_FreeAllPools();

    std::uint32_t code = 0, udata = 0, idata = 0;
    ObjImport_CheckObject(data, std::uint32_t(size), &code, &udata, &idata);
    ImportFile file;
    ImportFile_OpenData("fuzz.lib", data, std::uint32_t(size), &file);
    LibImportFailure failure{};
    LibImport_ScanArchive(&file, &code, &udata, &idata, &failure);
    ImportFile_Close(&file);
    return 0;
}
