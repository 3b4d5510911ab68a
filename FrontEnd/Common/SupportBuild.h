// Which program the support library is serving, and the host handle calls
// through which the pools and handle buffers get their memory.
//
// The compiler, the linker and the resource compiler carry the same support
// library with a few differences (pool table and rounding, name-table size and
// hash). A program selects its build once, before it starts the pools.
#pragma once

#include "Src/Library/PluginOS.h"

#include <cstdint>

enum class SupportBuild : std::uint8_t {
    Compiler,
    Linker,
    ResourceCompiler,
};

void SupportBuild_Set(SupportBuild build);
SupportBuild SupportBuild_Get();

// The handle calls used for pool blocks and handle buffers. The programs use
// the plug-in-side handles; a test can put in calls that refuse memory.
struct SupportHandleCalls {
    PluginOSHandle (*tempNewHandle)(std::int32_t size);
    PluginOSHandle (*newHandle)(std::int32_t size);
    int (*setHandleSize)(PluginOSHandle handle, std::int32_t size);
    void (*hLockHi)(PluginOSHandle handle);
    void (*hUnlock)(PluginOSHandle handle);
    void (*disposeHandle)(PluginOSHandle handle);
};

// Null puts back the plug-in-side handle calls.
void SupportBuild_SetHandleCalls(const SupportHandleCalls* calls);
const SupportHandleCalls& SupportBuild_HandleCalls();
