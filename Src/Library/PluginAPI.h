// Plug-in API client calls: how a plug-in reaches the framework.
//
// For now only the memory calls exist, and they serve memory handles straight
// from the C library without passing through a plug-in context's callback
// table; the context argument is accepted and not checked.
#pragma once

#include "Src/OSLib/Posix.h"

#include <cstdint>

struct KXPluginPrivateContext;    // the request context; its layout belongs to the request module

// A framework memory handle as a plug-in sees it.
using KXMemHandlePrivateStruct = OSHandle;

using KXResult = std::int32_t;

inline constexpr KXResult kKXNoErr = 0;
inline constexpr KXResult kKXBadArgument = 3;
inline constexpr KXResult kKXOutOfMemory = 7;

KXResult KXAllocateMemory(KXPluginPrivateContext* context, std::uint32_t size, std::uint8_t permanent,
                          void** out);
KXResult KXFreeMemory(KXPluginPrivateContext* context, void* memory, std::uint8_t permanent);

KXResult KXAllocMemHandle(KXPluginPrivateContext* context, std::uint32_t size, std::uint8_t temporary,
                          KXMemHandlePrivateStruct** out);
KXResult KXFreeMemHandle(KXPluginPrivateContext* context, KXMemHandlePrivateStruct* handle);
KXResult KXGetMemHandleSize(KXPluginPrivateContext* context, KXMemHandlePrivateStruct* handle,
                            std::uint32_t* out);
KXResult KXResizeMemHandle(KXPluginPrivateContext* context, KXMemHandlePrivateStruct* handle,
                           std::uint32_t size);
KXResult KXLockMemHandle(KXPluginPrivateContext* context, KXMemHandlePrivateStruct* handle,
                         std::uint8_t moveHigh, void** out);
KXResult KXUnlockMemHandle(KXPluginPrivateContext* context, KXMemHandlePrivateStruct* handle);
