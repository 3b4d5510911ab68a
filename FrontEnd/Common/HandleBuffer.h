// Growable byte buffers in memory handles, which every writer of binary
// output appends to, and the text builder that writes the compiler's text
// answers straight into a memory handle owned by the host.
#pragma once

#include "Src/Library/PluginAPI.h"
#include "Src/Library/PluginOS.h"

#include <cstdint>

struct HandleBuffer {
    PluginOSHandle handle;   // null when not initialised or freed
    std::uint32_t used;      // bytes written; where the next append writes
    std::uint32_t capacity;  // current size of the handle's data
    std::uint32_t growStep;  // half the initial capacity, fixed
};

using HandleBufferOutOfMemoryHook = void (*)();

// The hook a failed growth calls; separate from the pools' hook.
void HandleBuffer_SetOutOfMemoryHook(HandleBufferOutOfMemoryHook hook);
HandleBufferOutOfMemoryHook HandleBuffer_GetOutOfMemoryHook();

int HandleBuffer_Init(HandleBuffer *buffer, std::int32_t capacity);  // 0, or -1 without memory
void HandleBuffer_Free(HandleBuffer *buffer);
void HandleBuffer_Lock(HandleBuffer *buffer);
void HandleBuffer_Unlock(HandleBuffer *buffer);
int HandleBuffer_Compact(HandleBuffer *buffer);  // 1 when done
void HandleBuffer_AppendData(HandleBuffer *buffer, const void *data, std::uint32_t count);
void HandleBuffer_AppendByte(HandleBuffer *buffer, std::uint8_t value);
void HandleBuffer_AppendWord(HandleBuffer *buffer, std::uint16_t value);
void HandleBuffer_AppendLong(HandleBuffer *buffer, std::uint32_t value);
void HandleBuffer_AppendULong(HandleBuffer *buffer, std::uint32_t value);
void HandleBuffer_AppendCString(HandleBuffer *buffer, const char *text);
void HandleBuffer_AppendString(HandleBuffer *buffer, const char *text);
void HandleBuffer_Reserve(HandleBuffer *buffer, std::uint32_t count);

// The buffer's bytes; valid until the next append unless the buffer is locked.
inline std::uint8_t *HandleBuffer_Data(const HandleBuffer *buffer)
{
    return buffer->handle ? static_cast<std::uint8_t *>(buffer->handle->master) : nullptr;
}

struct TextHandle {
    KXPluginPrivateContext *context;
    KXMemHandlePrivateStruct *memHandle;  // owned by the host
    char *data;                           // locked data; null after a failure
    std::uint32_t used;
    std::uint32_t capacity;
    KXResult error;  // 0, or the first failure
};

int TextHandle_Open(KXPluginPrivateContext *context, TextHandle *text, KXMemHandlePrivateStruct *memHandle);
void TextHandle_Close(TextHandle *text);
void TextHandle_AppendData(TextHandle *text, const void *data, std::uint32_t count);
void TextHandle_AppendString(TextHandle *text, const char *string);
void TextHandle_Printf(TextHandle *text, const char *format, ...) __attribute__((format(printf, 2, 3)));
