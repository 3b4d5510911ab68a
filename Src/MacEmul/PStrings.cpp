/*
 * Converts between C strings and length-prefixed strings, and copies, compares and searches the
 * latter. The functions share no state and rely on the length byte alone.
 */
#include "Src/MacEmul/PStrings.h"

#include <cstdio>
#include <cstring>

void pstrcpy(StringPtr dst, ConstStr255Param src) { std::memmove(dst, src, static_cast<size_t>(src[0]) + 1); }

int32_t pstrcmp(ConstStr255Param a, ConstStr255Param b)
{
    // The result tells equal from unequal but gives no sorting order: "AB" against "AC" is 1 in
    // both directions.
    if (a[0] != b[0])
        return static_cast<int32_t>(a[0]) - static_cast<int32_t>(b[0]);
    for (int i = 1; i <= a[0]; ++i)
        if (a[i] != b[i])
            return 1;
    return 0;
}

int32_t pstrchr(ConstStr255Param s, int ch)
{
    unsigned char c = static_cast<unsigned char>(ch);
    for (int i = 1; i <= s[0]; ++i)
        if (s[i] == c)
            return i;
    return 0;
}

void c2pstrcpy(Str255 dst, const char *src)
{
    size_t len = std::strlen(src);
    if (len > 255)
        len = 255;
    std::memmove(dst + 1, src, len);
    dst[0] = static_cast<unsigned char>(len);
}

void p2cstrcpy(char *dst, ConstStr255Param src)
{
    size_t len = src[0];
    std::memmove(dst, src + 1, len);
    dst[len] = '\0';
}

StringPtr c2pstr(char *s)
{
    size_t len = std::strlen(s);
    if (len > 255)
        len = 255;
    // The text moves up by one byte over its own terminator, so a string of up to 255 bytes needs
    // no extra room.
    std::memmove(s + 1, s, len);
    s[0] = static_cast<char>(len);
    return reinterpret_cast<StringPtr>(s);
}

char *p2cstr(StringPtr s)
{
    // Read before the move, which overwrites the length byte.
    size_t len = s[0];
    std::memmove(s, s + 1, len);
    s[len] = '\0';
    return reinterpret_cast<char *>(s);
}

void NumToString(int32_t number, Str255 out)
{
    // The longest text, "-2147483648", takes 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(number));
    c2pstrcpy(out, text);
}

int16_t CharacterByteType(const char *, int16_t, int16_t) { return 0; }
