// Small string, number-scanning and byte-order helpers of the support library.
#pragma once

#include <cstdint>

// Texts of the "Compiler Strings" list, by number from 1.
inline constexpr std::int16_t kCompilerStringsListId = 10100;
void GetCompilerString(std::int16_t index, char *destination);            // C string, 256 bytes
void GetCompilerPString(std::int16_t index, unsigned char *destination);  // length-prefixed

unsigned char *CToPStr(char *text);    // in place; length modulo 256 in the first byte
char *PToCStr(unsigned char *string);  // in place
int StrCaseCompare(const char *a, const char *b);
void StrCopyBounded(const char *source, char *destination, std::uint32_t size);
int StrAppendBounded(char *destination, const char *source, std::int32_t size);  // 1 when cut

const char *ScanHex(const char *text, std::uint32_t *value, std::uint8_t *overflow);
const char *ScanOctal(const char *text, std::uint32_t *value, std::uint8_t *overflow);
const char *ScanDecimal(const char *text, std::uint32_t *value, std::uint8_t *overflow);

inline std::uint32_t ByteSwap32(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

inline std::uint16_t ByteSwap16(std::uint16_t value) { return static_cast<std::uint16_t>((value >> 8) | (value << 8)); }
