#include "FrontEnd/Common/HandleBuffer.h"

#include "FrontEnd/Common/SupportBuild.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

HandleBufferOutOfMemoryHook gOutOfMemoryHook = nullptr;

// Makes room for `count` more bytes and answers where they go, or null when
// the handle cannot grow (after the hook, should it return).
std::uint8_t *Room(HandleBuffer *buffer, std::uint32_t count)
{
    if (std::uint64_t{buffer->used} + count > buffer->capacity) {
        std::uint64_t capacity = std::uint64_t{buffer->capacity} + buffer->growStep + count;
        bool grown = capacity <= 0x7FFFFFFFu && buffer->handle &&
                     SupportBuild_HandleCalls().setHandleSize(buffer->handle, static_cast<std::int32_t>(capacity));
        if (!grown) {
            if (gOutOfMemoryHook)
                gOutOfMemoryHook();
            // Writing past the old end would corrupt the heap: drop the item.
            return nullptr;
        }
        buffer->capacity = static_cast<std::uint32_t>(capacity);
    }
    std::uint8_t *at = HandleBuffer_Data(buffer) + buffer->used;
    buffer->used += count;
    return at;
}

}  // namespace

void HandleBuffer_SetOutOfMemoryHook(HandleBufferOutOfMemoryHook hook) { gOutOfMemoryHook = hook; }

HandleBufferOutOfMemoryHook HandleBuffer_GetOutOfMemoryHook() { return gOutOfMemoryHook; }

int HandleBuffer_Init(HandleBuffer *buffer, std::int32_t capacity)
{
    const SupportHandleCalls &host = SupportBuild_HandleCalls();
    buffer->handle = nullptr;
    if (SupportBuild_Get() != SupportBuild::ResourceCompiler)
        buffer->handle = host.tempNewHandle(capacity);
    if (!buffer->handle)
        buffer->handle = host.newHandle(capacity);
    buffer->used = 0;
    if (!buffer->handle) {
        buffer->capacity = 0;
        buffer->growStep = 0;
        return -1;
    }
    buffer->capacity = static_cast<std::uint32_t>(capacity);
    buffer->growStep = static_cast<std::uint32_t>(capacity) / 2;
    return 0;
}

void HandleBuffer_Free(HandleBuffer *buffer)
{
    if (buffer->handle)
        SupportBuild_HandleCalls().disposeHandle(buffer->handle);
    buffer->handle = nullptr;
    buffer->used = 0;
    buffer->capacity = 0;
}

void HandleBuffer_Lock(HandleBuffer *buffer) { SupportBuild_HandleCalls().hLockHi(buffer->handle); }

void HandleBuffer_Unlock(HandleBuffer *buffer) { SupportBuild_HandleCalls().hUnlock(buffer->handle); }

int HandleBuffer_Compact(HandleBuffer *buffer)
{
    buffer->capacity = buffer->used;
    if (!buffer->handle)
        return 0;
    return SupportBuild_HandleCalls().setHandleSize(buffer->handle, static_cast<std::int32_t>(buffer->used));
}

void HandleBuffer_AppendData(HandleBuffer *buffer, const void *data, std::uint32_t count)
{
    if (count == 0)
        return;
    if (std::uint8_t *at = Room(buffer, count))
        std::memcpy(at, data, count);
}

void HandleBuffer_AppendByte(HandleBuffer *buffer, std::uint8_t value)
{
    if (std::uint8_t *at = Room(buffer, 1))
        at[0] = value;
}

void HandleBuffer_AppendWord(HandleBuffer *buffer, std::uint16_t value)
{
    if (std::uint8_t *at = Room(buffer, 2)) {
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
    }
}

void HandleBuffer_AppendLong(HandleBuffer *buffer, std::uint32_t value)
{
    if (std::uint8_t *at = Room(buffer, 4)) {
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
        at[2] = static_cast<std::uint8_t>(value >> 16);
        at[3] = static_cast<std::uint8_t>(value >> 24);
    }
}

void HandleBuffer_AppendULong(HandleBuffer *buffer, std::uint32_t value) { HandleBuffer_AppendLong(buffer, value); }

void HandleBuffer_AppendCString(HandleBuffer *buffer, const char *text)
{
    HandleBuffer_AppendData(buffer, text, static_cast<std::uint32_t>(std::strlen(text) + 1));
}

void HandleBuffer_AppendString(HandleBuffer *buffer, const char *text)
{
    HandleBuffer_AppendData(buffer, text, static_cast<std::uint32_t>(std::strlen(text)));
}

void HandleBuffer_Reserve(HandleBuffer *buffer, std::uint32_t count) { Room(buffer, count); }

// ---- host text handles -------------------------------------------------

namespace {

void Fail(TextHandle *text, KXResult result)
{
    if (text->error == kKXNoErr)
        text->error = result;
}

}  // namespace

int TextHandle_Open(KXPluginPrivateContext *context, TextHandle *text, KXMemHandlePrivateStruct *memHandle)
{
    *text = TextHandle{context, memHandle, nullptr, 0, 0, kKXNoErr};
    KXResult result = KXGetMemHandleSize(context, memHandle, &text->capacity);
    if (result != kKXNoErr) {
        Fail(text, result);
        return 0;
    }
    void *data = nullptr;
    result = KXLockMemHandle(context, memHandle, 0, &data);
    if (result != kKXNoErr) {
        Fail(text, result);
        return 0;
    }
    text->data = static_cast<char *>(data);
    return 1;
}

void TextHandle_Close(TextHandle *text)
{
    if (!text)
        return;
    KXResult result = KXUnlockMemHandle(text->context, text->memHandle);
    if (result == kKXNoErr)
        result = KXResizeMemHandle(text->context, text->memHandle, text->used);
    if (result != kKXNoErr)
        Fail(text, result);
    text->data = nullptr;
}

void TextHandle_AppendData(TextHandle *text, const void *data, std::uint32_t count)
{
    if (!text)
        return;
    if (text->data && std::uint64_t{text->used} + count > text->capacity) {
        std::uint64_t capacity = 2 * std::uint64_t{text->capacity};
        if (capacity < std::uint64_t{text->used} + count)
            capacity += count;
        KXResult result = capacity <= 0xFFFFFFFFu ? KXUnlockMemHandle(text->context, text->memHandle) : kKXOutOfMemory;
        if (result == kKXNoErr)
            result = KXResizeMemHandle(text->context, text->memHandle, static_cast<std::uint32_t>(capacity));
        void *locked = nullptr;
        if (result == kKXNoErr)
            result = KXLockMemHandle(text->context, text->memHandle, 0, &locked);
        if (result != kKXNoErr) {
            Fail(text, result);
            text->data = nullptr;
            return;
        }
        text->data = static_cast<char *>(locked);
        text->capacity = static_cast<std::uint32_t>(capacity);
    }
    if (!text->data) {
        Fail(text, kKXOutOfMemory);
        return;
    }
    std::memcpy(text->data + text->used, data, count);
    text->used += count;
}

void TextHandle_AppendString(TextHandle *text, const char *string)
{
    TextHandle_AppendData(text, string, static_cast<std::uint32_t>(std::strlen(string)));
}

void TextHandle_Printf(TextHandle *text, const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0)
        return;
    if (length > static_cast<int>(sizeof line) - 1)
        length = sizeof line - 1;
    TextHandle_AppendData(text, line, static_cast<std::uint32_t>(length));
}
