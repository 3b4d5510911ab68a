// The header of one .res entry, built in a caller's buffer, and the small
// string services the headers need. Shared by the resource compiler, which
// writes .res files, and the linker's resource importer, which reads them.
#pragma once

#include <cstdint>

// The largest header: sizes, two 99-character names with their NULs, the
// padding unit and the 16-byte trailer.
inline constexpr std::uint32_t kResEntryMaxHeader = 8 + 200 + 200 + 2 + 16;
// Longest TYPE or NAME text kept; the rest is cut.
inline constexpr std::uint32_t kResEntryMaxName = 99;

void ResEntry_Init(std::uint8_t *entry);

std::uint32_t ResEntry_GetDataSize(const std::uint8_t *entry);
void ResEntry_SetDataSize(std::uint8_t *entry, std::uint32_t size);
std::uint32_t ResEntry_GetHeaderSize(const std::uint8_t *entry);
void ResEntry_SetHeaderSize(std::uint8_t *entry, std::uint32_t size);

bool ResEntry_IsTypeOrdinal(const std::uint8_t *entry);
std::int16_t ResEntry_GetTypeOrdinal(const std::uint8_t *entry);
void ResEntry_SetTypeOrdinal(std::uint8_t *entry, std::uint16_t ordinal);
void ResEntry_SetTypeString(std::uint8_t *entry, const char *text);
std::uint8_t *ResEntry_GetTypeField(std::uint8_t *entry);
const std::uint8_t *ResEntry_GetTypeField(const std::uint8_t *entry);
std::uint8_t *ResEntry_GetNameField(std::uint8_t *entry);
const std::uint8_t *ResEntry_GetNameField(const std::uint8_t *entry);

bool ResEntry_IsNameOrdinal(const std::uint8_t *entry);
std::int16_t ResEntry_GetNameOrdinal(const std::uint8_t *entry);
void ResEntry_SetNameOrdinal(std::uint8_t *entry, std::int16_t ordinal);
void ResEntry_SetNameString(std::uint8_t *entry, const char *text);

// Trailer fields, at fixed distances from HeaderSize: valid only once TYPE
// and NAME are final.
std::uint32_t ResEntry_GetDataVersion(const std::uint8_t *entry);
void ResEntry_SetDataVersion(std::uint8_t *entry, std::uint32_t value);
std::int16_t ResEntry_GetMemoryFlags(const std::uint8_t *entry);
void ResEntry_SetMemoryFlags(std::uint8_t *entry, std::uint16_t value);
std::int16_t ResEntry_GetLanguageId(const std::uint8_t *entry);
void ResEntry_SetLanguageId(std::uint8_t *entry, std::uint16_t value);
std::uint32_t ResEntry_GetVersion(const std::uint8_t *entry);
void ResEntry_SetVersion(std::uint8_t *entry, std::uint32_t value);
std::uint32_t ResEntry_GetCharacteristics(const std::uint8_t *entry);
void ResEntry_SetCharacteristics(std::uint8_t *entry, std::uint32_t value);
void ResEntry_CopyTrailer(const std::uint8_t *from, std::uint8_t *to);

// String services. Wide strings are UTF-16 units in host order.
void Res_UpperCase(char *text);
void Res_CopyWideString(std::uint16_t *to, const std::uint16_t *from);
std::int16_t Res_WideStringLength(const std::uint16_t *text);
// Widens 8-bit text (each byte one unit) into a buffer that the next
// widening overwrites; the result holds the whole text and its NUL.
const std::uint16_t *Res_WidenString(const char *text);
// The same for a text of `length` bytes that may hold NULs.
const std::uint16_t *Res_WidenBytes(const char *text, std::uint32_t length);
std::int32_t Res_LittleEndianShort(std::int16_t value);
std::uint32_t Res_LittleEndianLong(std::uint32_t value);

void Res_InitCodePage();
void Res_ResetCodePage();
std::uint32_t Res_GetCodePage();

// Little-endian field access at any alignment.
inline std::uint16_t Res_GetU16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t Res_GetU32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline void Res_PutU16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void Res_PutU32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}
