// What the fuzz targets over the linker's readers share: the support
// library in the linker's build, with pool blocks from the C heap (there is
// no plug-in request to take them from).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "FrontEnd/Common/SupportBuild.h"

namespace fuzz {

inline void OutOfMemory() { std::abort(); }

inline PluginOSHandle NewHandle(std::int32_t size)
{
    auto *handle = static_cast<PluginOSHandleRecord *>(std::calloc(1, sizeof(PluginOSHandleRecord)));
    if (!handle)
        return nullptr;
    handle->master = std::malloc(std::size_t(size > 0 ? size : 1));
    if (!handle->master) {
        std::free(handle);
        return nullptr;
    }
    return handle;
}

inline int SetHandleSize(PluginOSHandle, std::int32_t) { return 0; }

inline void Lock(PluginOSHandle handle) { handle->lockState = 2; }

inline void Unlock(PluginOSHandle handle) { handle->lockState = 0; }

inline void DisposeHandle(PluginOSHandle handle)
{
    if (!handle)
        return;
    std::free(handle->master);
    std::free(handle);
}

[[noreturn]] inline void SupportInternalError(const char *, int) { __builtin_trap(); }

// Starts the linker's build once, with the target's internal-error hook,
// and puts the heap handles in.
inline void StartLinkerSupport(SupportInternalErrorHook internalError = SupportInternalError)
{
    static const SupportHandleCalls heapHandles = {NewHandle, NewHandle, SetHandleSize, Lock, Unlock, DisposeHandle};
    if (!SupportBuild_Started()) {
        SupportSetup setup = SupportBuild_StandardSetup(SupportBuild::Linker);
        setup.internalError = internalError;
        SupportBuild_Start(setup);
    }
    SupportBuild_SetHandleCalls(&heapHandles);
}

}  // namespace fuzz
