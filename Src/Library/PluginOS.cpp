#include "Src/Library/PluginOS.h"

#include "Src/Library/PluginAPI.h"

namespace {

PluginOSHandle MakeHandle(std::int32_t size, std::uint8_t temporary)
{
    if (size < 0)
        return nullptr;
    void* record = nullptr;
    if (KXAllocateMemory(nullptr, sizeof(PluginOSHandleRecord), 0, &record) != kKXNoErr || !record)
        return nullptr;
    auto* handle = static_cast<PluginOSHandle>(record);
    *handle = PluginOSHandleRecord{nullptr, 0, nullptr, 0};
    if (KXAllocMemHandle(nullptr, static_cast<std::uint32_t>(size), temporary, &handle->memHandle) != kKXNoErr ||
        KXLockMemHandle(nullptr, handle->memHandle, 0, &handle->master) != kKXNoErr ||
        KXUnlockMemHandle(nullptr, handle->memHandle) != kKXNoErr) {
        if (handle->memHandle)
            KXFreeMemHandle(nullptr, handle->memHandle);
        KXFreeMemory(nullptr, handle, 0);
        return nullptr;
    }
    return handle;
}

void Lock(PluginOSHandle handle, std::uint8_t moveHigh)
{
    if (!handle || handle->lockState != 0)
        return;
    if (KXLockMemHandle(nullptr, handle->memHandle, moveHigh, &handle->master) == kKXNoErr)
        handle->lockState = moveHigh ? 2 : 1;
}

}  // namespace

PluginOSHandle PluginOS_NewHandle(std::int32_t size)
{
    return MakeHandle(size, 0);
}

PluginOSHandle PluginOS_TempNewHandle(std::int32_t size)
{
    return MakeHandle(size, 1);
}

void PluginOS_DisposeHandle(PluginOSHandle handle)
{
    if (!handle || !handle->memHandle)
        return;
    bool unlocked = true;
    if (handle->lockState != 0)
        unlocked = KXUnlockMemHandle(nullptr, handle->memHandle) == kKXNoErr;
    if (unlocked)
        KXFreeMemHandle(nullptr, handle->memHandle);
    KXFreeMemory(nullptr, handle, 0);
}

int PluginOS_SetHandleSize(PluginOSHandle handle, std::int32_t size)
{
    if (!handle || size < 0)
        return 0;
    if (handle->lockState != 0 && KXUnlockMemHandle(nullptr, handle->memHandle) != kKXNoErr)
        return 0;
    if (KXResizeMemHandle(nullptr, handle->memHandle, static_cast<std::uint32_t>(size)) != kKXNoErr)
        return 0;
    if (KXLockMemHandle(nullptr, handle->memHandle, 0, &handle->master) != kKXNoErr)
        return 0;
    if (handle->lockState == 0 && KXUnlockMemHandle(nullptr, handle->memHandle) != kKXNoErr)
        return 0;
    return 1;
}

void PluginOS_HLock(PluginOSHandle handle)
{
    Lock(handle, 0);
}

void PluginOS_HLockHi(PluginOSHandle handle)
{
    Lock(handle, 1);
}

void PluginOS_HUnlock(PluginOSHandle handle)
{
    if (!handle || handle->lockState == 0)
        return;
    if (KXUnlockMemHandle(nullptr, handle->memHandle) == kKXNoErr)
        handle->lockState = 0;
}

void* PluginOS_NewPtr(std::uint32_t size)
{
    void* memory = nullptr;
    return KXAllocateMemory(nullptr, size, 0, &memory) == kKXNoErr ? memory : nullptr;
}

void PluginOS_DisposePtr(void* memory)
{
    if (memory)
        KXFreeMemory(nullptr, memory, 0);
}

KXMemHandlePrivateStruct* PluginOS_DetachHandleData(PluginOSHandle* handle)
{
    if (!handle || !*handle)
        return nullptr;
    KXMemHandlePrivateStruct* memHandle = (*handle)->memHandle;
    KXFreeMemory(nullptr, *handle, 0);
    *handle = nullptr;
    return memHandle;
}

char* PluginOS_GetIndCString(char* buffer, std::int16_t, std::int16_t)
{
    // The string tables are not registered yet: every text reads as empty.
    buffer[0] = '\0';
    return buffer;
}
