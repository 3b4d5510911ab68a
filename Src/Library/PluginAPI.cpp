#include "Src/Library/PluginAPI.h"

#include <cstdlib>
#include <new>

namespace {

// Room for the size plus a little, like the framework's own handles, so a
// zero-byte handle still has a data block.
std::uint32_t CapacityFor(std::uint32_t size)
{
    return (size + 256u) & ~255u;
}

}  // namespace

KXResult KXAllocateMemory(KXPluginPrivateContext*, std::uint32_t size, std::uint8_t, void** out)
{
    if (!out)
        return kKXBadArgument;
    *out = std::malloc(size ? size : 1);
    return *out ? kKXNoErr : kKXOutOfMemory;
}

KXResult KXFreeMemory(KXPluginPrivateContext*, void* memory, std::uint8_t)
{
    std::free(memory);
    return kKXNoErr;
}

KXResult KXAllocMemHandle(KXPluginPrivateContext*, std::uint32_t size, std::uint8_t,
                          KXMemHandlePrivateStruct** out)
{
    if (!out)
        return kKXBadArgument;
    *out = nullptr;
    if (size > 0x7FFFFF00u)
        return kKXOutOfMemory;
    auto* handle = new (std::nothrow) KXMemHandlePrivateStruct{nullptr, size, CapacityFor(size)};
    if (!handle)
        return kKXOutOfMemory;
    handle->data = std::malloc(handle->capacity);
    if (!handle->data) {
        delete handle;
        return kKXOutOfMemory;
    }
    *out = handle;
    return kKXNoErr;
}

KXResult KXFreeMemHandle(KXPluginPrivateContext*, KXMemHandlePrivateStruct* handle)
{
    if (!handle)
        return kKXBadArgument;
    std::free(handle->data);
    delete handle;
    return kKXNoErr;
}

KXResult KXGetMemHandleSize(KXPluginPrivateContext*, KXMemHandlePrivateStruct* handle, std::uint32_t* out)
{
    if (!out || !handle)
        return kKXBadArgument;
    *out = handle->size;
    return kKXNoErr;
}

KXResult KXResizeMemHandle(KXPluginPrivateContext*, KXMemHandlePrivateStruct* handle, std::uint32_t size)
{
    if (!handle)
        return kKXBadArgument;
    if (size > 0x7FFFFF00u)
        return kKXOutOfMemory;
    std::uint32_t capacity = CapacityFor(size);
    void* data = std::realloc(handle->data, capacity);
    if (!data)
        return kKXOutOfMemory;
    handle->data = data;
    handle->size = size;
    handle->capacity = capacity;
    return kKXNoErr;
}

KXResult KXLockMemHandle(KXPluginPrivateContext*, KXMemHandlePrivateStruct* handle, std::uint8_t, void** out)
{
    if (!out || !handle)
        return kKXBadArgument;
    *out = handle->data;
    return kKXNoErr;
}

KXResult KXUnlockMemHandle(KXPluginPrivateContext*, KXMemHandlePrivateStruct* handle)
{
    return handle ? kKXNoErr : kKXBadArgument;
}
