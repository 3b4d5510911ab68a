// libFuzzer target: any bytes as an archive through the linker's index
// reader, and as an object through the linker's loading: sections, COMDATs,
// directives, symbols and short imports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "BackEnd/x86/Linker/LinkCache.h"
#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/Linki86.h"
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

void NoReport(const char *, ...) {}

[[noreturn]] void SupportInternalError(const char *, int)
{
    throw LinkerAbort{1};
}

void StartSupport()
{
    SupportSetup setup = SupportBuild_StandardSetup(SupportBuild::Linker);
    setup.internalError = SupportInternalError;
    SupportBuild_Start(setup);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    SupportBuild_SetHandleCalls(&kHeapHandles);
    StartSupport();
    if (Mem_InitPools(OutOfMemory) != 0)
        __builtin_trap();
    NameTable_Init();
    std::memset(&gLinkSettings, 0, sizeof gLinkSettings);
    Linker_InitModules();
    gLinkDataCache = LinkFile_CreateDataCache(1 << 20, "fuzz");
    try {
        auto *library = static_cast<LibraryFile *>(Mem_GlobalAlloc(sizeof(LibraryFile)));
        std::memset(library, 0, sizeof *library);
        library->name = "fuzz.lib";
        library->data = data;
        library->size = std::uint32_t(size);
        LinkFile_ReadArchiveIndex(library, NoReport);
        if (size)
            ProcessObjectModule(data, "fuzz.obj", 0, nullptr, std::uint32_t(size), nullptr, nullptr, 0, nullptr);
    } catch (const LinkerAbort &) {
    }
    data_cache_dispose(gLinkDataCache);
    gLinkDataCache = nullptr;
    Linker_TermModules();
    Mem_FreeAllPools();
    return 0;
}
