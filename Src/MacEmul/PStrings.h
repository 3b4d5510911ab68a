// Length-prefixed (Pascal) strings of the Mac toolbox emulation.
#pragma once

#include <cstdint>

// One length byte (0..255) followed by that many bytes, no terminator.
typedef unsigned char Str255[256];
typedef unsigned char *StringPtr;
typedef const unsigned char *ConstStringPtr;
typedef const unsigned char *ConstStr255Param;

// Copies the length byte and the bytes.
void pstrcpy(StringPtr dst, ConstStr255Param src);
// Length difference when the lengths differ, 1 at the first differing byte,
// else 0.
int32_t pstrcmp(ConstStr255Param a, ConstStr255Param b);
// 1-based position of the first occurrence of ch, 0 when absent.
int32_t pstrchr(ConstStr255Param s, int ch);
// C string to Str255, cut at 255 bytes.
void c2pstrcpy(Str255 dst, const char *src);
// Str255 to a C string; dst needs room for length + 1 bytes.
void p2cstrcpy(char *dst, ConstStr255Param src);
// The same conversions in place.
StringPtr c2pstr(char *s);
char *p2cstr(StringPtr s);
// Decimal text of a number as a Str255.
void NumToString(int32_t number, Str255 out);
// There is no double-byte character set: every byte is a single-byte char.
int16_t CharacterByteType(const char *text, int16_t offset, int16_t script);
