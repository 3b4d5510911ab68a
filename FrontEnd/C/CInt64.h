// 64-bit integer constants: every integer constant of the front end, whatever
// its C type, is one CInt64. Signedness is not stored; each operation says how
// it reads the value.
#pragma once

#include <cstdint>

struct CInt64 {
    uint32_t lo;  // low word, first in memory
    int32_t hi;   // high word
};

// Conversions between the two words and a host 64-bit integer; the bit
// pattern is kept unchanged.
inline uint64_t CInt64_GetULongLong(const CInt64 &v) { return (uint64_t(uint32_t(v.hi)) << 32) | v.lo; }
inline int64_t CInt64_GetLongLong(const CInt64 &v) { return int64_t(CInt64_GetULongLong(v)); }
inline CInt64 CInt64_FromULongLong(uint64_t u) { return CInt64{uint32_t(u), int32_t(uint32_t(u >> 32))}; }
inline CInt64 CInt64_FromLongLong(int64_t s) { return CInt64_FromULongLong(uint64_t(s)); }

void CInt64_Init();

// Whether the value fits a signed (IsInRange) or unsigned (IsInURange) integer
// of the given byte size (1, 2, 4 or 8; any other size never fits).
bool CInt64_IsInRange(CInt64 value, int16_t size);
bool CInt64_IsInURange(CInt64 value, int16_t size);

// In place: the low 32, 16 or 8 bits sign- or zero-extended to 64 bits.
void CInt64_ExtendLong(CInt64 *value);
void CInt64_ExtendShort(CInt64 *value);
void CInt64_ExtendChar(CInt64 *value);
void CInt64_ExtendULong(CInt64 *value);
void CInt64_ExtendUShort(CInt64 *value);
void CInt64_ExtendUChar(CInt64 *value);

// Truncating conversions from the extended precision of constant folding. A
// NaN or a value outside the signed 64-bit range gives 0x8000000000000000,
// the x87's integer indefinite; the unsigned form also converts values from
// 2^63 up to 2^64.
void CInt64_ConvertLongDouble(CInt64 *result, long double value);
void CInt64_ConvertULongDouble(CInt64 *result, long double value);
long double CInt64_ConvertToLongDouble(const CInt64 *value);
long double CInt64_ConvertUToLongDouble(const CInt64 *value);

// Digit scanners: read a run of digits of the base into result (modulo 2^64)
// and set *overflow when the value did not fit; return the first character
// not consumed.
const char *CInt64_ScanOctString(CInt64 *result, const char *text, uint8_t *overflow);
const char *CInt64_ScanDecString(CInt64 *result, const char *text, uint8_t *overflow);
const char *CInt64_ScanHexString(CInt64 *result, const char *text, uint8_t *overflow);
const char *CInt64_ScanBinString(CInt64 *result, const char *text, uint8_t *overflow);

// The inline assembler's numbers: "101b", "0Ah", "017" (octal), "17".
const char *CInt64_ScanAsmNumber(CInt64 *result, const char *text, uint8_t *overflow);

// Signed decimal (buffer of at least 22 bytes) and unsigned upper-case
// hexadecimal (at least 17 bytes); NUL-terminated, the length without the NUL.
int CInt64_PrintDec(char *buffer, CInt64 value);
int CInt64_PrintHex(char *buffer, CInt64 value);
