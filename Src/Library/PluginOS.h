// Plug-in-side OS library: Mac-style handles over the plug-in API's memory
// handles, as the code written as a plug-in uses them.
//
// For now only the handle and pointer calls and the indexed-string lookup
// exist; files, paths, times and the environment join later.
#pragma once

#include "Src/Library/PluginAPI.h"

#include <cstdint>

struct PluginOSHandleRecord {
    void* master;                          // data address the last lock answered
    std::uint32_t spare;
    KXMemHandlePrivateStruct* memHandle;   // the plug-in interface's handle that owns the data
    std::uint8_t lockState;                // 0 unlocked, 1 locked, 2 locked high
};
using PluginOSHandle = PluginOSHandleRecord*;

PluginOSHandle PluginOS_NewHandle(std::int32_t size);
PluginOSHandle PluginOS_TempNewHandle(std::int32_t size);
void PluginOS_DisposeHandle(PluginOSHandle handle);
int PluginOS_SetHandleSize(PluginOSHandle handle, std::int32_t size);  // 1 done, 0 failed
void PluginOS_HLock(PluginOSHandle handle);
void PluginOS_HLockHi(PluginOSHandle handle);
void PluginOS_HUnlock(PluginOSHandle handle);
void* PluginOS_NewPtr(std::uint32_t size);
void PluginOS_DisposePtr(void* memory);
KXMemHandlePrivateStruct* PluginOS_DetachHandleData(PluginOSHandle* handle);

// Text `index` (from 1) of string list `id` as a C string in a 256-byte buffer.
char* PluginOS_GetIndCString(char* buffer, std::int16_t id, std::int16_t index);
