// The resource data buffer: one growable scratch buffer in which a resource's
// data is assembled at random offsets, and the .res output (a file or a
// growable memory handle) that finished entries are appended to.
#pragma once

#include <cstdint>

#include "Src/MacEmul/MacTypes.h"

// Called with error 2 when the buffer cannot grow or be locked. The resource
// compiler's reporter leaves the compile from there; without a hook the
// operation just ends without effect.
using ResDataErrorHook = void (*)(std::int16_t code);
void ResData_SetErrorHook(ResDataErrorHook hook);

// Offsets into the buffer; data written through them is little-endian.
std::int32_t ResData_Init();
std::int32_t ResData_Free();
// The data pointer that tells ResFile_WriteEntry the data is in the buffer
// (from offset 0); null until ResData_Init.
const void *ResData_Base();
std::uint32_t ResData_Capacity();
std::uint32_t ResData_Write(std::uint32_t offset, const void *source, std::uint32_t n);
std::uint32_t ResData_Read(void *destination, std::uint32_t offset, std::uint32_t n);
std::uint32_t ResData_Move(std::uint32_t to, std::uint32_t from, std::uint32_t n);
void ResData_PutLong(std::uint32_t offset, std::uint32_t value);
void ResData_PutShort(std::uint32_t offset, std::uint16_t value);
void ResData_PutByte(std::uint32_t offset, std::uint8_t value);
std::uint32_t ResData_GetLong(std::uint32_t offset);
std::int16_t ResData_GetShort(std::uint32_t offset);
std::int8_t ResData_GetByte(std::uint32_t offset);

// The .res output: `path` names a file to create, or null for a new memory
// handle (ResFile_Handle). Each starts with the 32-byte leading entry.
std::int32_t ResFile_Open(const char *path);
std::int32_t ResFile_WriteEntry(const std::uint8_t *header, const void *data);
std::int32_t ResFile_Close();
// The output handle of a memory output (owned by the caller), or null.
Handle ResFile_Handle();
