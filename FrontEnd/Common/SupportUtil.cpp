/*
 * Fetches numbered compiler strings, converts text in place between C and length-prefixed form,
 * compares, copies and appends text, and reads unsigned numbers. The functions keep no state
 * between calls. The three scanners work alike: each stops at the first character that is no digit
 * of its base and returns its address, so text without a digit gives 0 and the pointer passed in.
 * On overflow the value wraps modulo 2^32 and the flag stays set while the remaining digits are
 * consumed.
 */
#include "FrontEnd/Common/SupportUtil.h"

#include "Src/Library/PluginOS.h"

#include <cctype>
#include <cstring>

void GetCompilerString(std::int16_t index, char *destination)
{
    PluginOS_GetIndCString(destination, kCompilerStringsListId, index);
}

void GetCompilerPString(std::int16_t index, unsigned char *destination)
{
    char text[256];
    PluginOS_GetIndCString(text, kCompilerStringsListId, index);
    std::size_t length = std::strlen(text);
    if (length > 255)
        length = 255;
    destination[0] = static_cast<unsigned char>(length);
    std::memcpy(destination + 1, text, length);
}

// The length takes the buffer's first byte, so the text moves up by one over its own NUL; source
// and target overlap, hence memmove. A text of 300 characters keeps its bytes but records a length
// of 44.
unsigned char *CToPStr(char *text)
{
    std::size_t length = std::strlen(text);
    std::memmove(text + 1, text, length);
    text[0] = static_cast<char>(length & 0xFF);
    return reinterpret_cast<unsigned char *>(text);
}

// The text moves down over its length byte and the NUL lands where the last character stood, so
// the buffer need not grow.
char *PToCStr(unsigned char *string)
{
    std::size_t length = string[0];
    std::memmove(string, string + 1, length);
    string[length] = 0;
    return reinterpret_cast<char *>(string);
}

namespace {

// The C library's lower-case mapping of a byte taken as a signed char.
int Lower(char c) { return static_cast<signed char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

int StrCaseCompare(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        int la = Lower(*a);
        int lb = Lower(*b);
        if (la != lb)
            return la - lb;
        if (*a == '\0')
            return 0;
    }
}

void StrCopyBounded(const char *source, char *destination, std::uint32_t size)
{
    if (size == 0)
        return;  // no room even for the NUL
    std::strncpy(destination, source, size);
    destination[size - 1] = '\0';
}

// The size counts the whole buffer, NUL included. Appending "defg" to "abc" with size 6 leaves
// room for 3: d, e and f are written, then f gives way to the NUL, so "abcde" remains and 1 is
// returned.
int StrAppendBounded(char *destination, const char *source, std::int32_t size)
{
    auto length = static_cast<std::int64_t>(std::strlen(destination));
    std::int64_t room = size - length;
    if (room < 0)
        return 1;
    char *at = destination + length;
    while (room > 0) {
        --room;
        if ((*at++ = *source++) == '\0')
            return 0;
    }
    if (at == destination)
        return 1;  // an empty text in a buffer of no bytes
    if (at[-1] != '\0') {
        at[-1] = '\0';
        return 1;
    }
    return 0;
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

const char *ScanHex(const char *text, std::uint32_t *value, std::uint8_t *overflow)
{
    *overflow = 0;
    std::uint32_t result = 0;
    for (int digit; (digit = HexDigit(*text)) >= 0; ++text) {
        // The test precedes the shift, which would push a nonzero top digit out. FFFFFFFF passes;
        // a ninth digit after it sets the flag, while leading zeros do not.
        if (result & 0xF0000000u)
            *overflow = 1;
        result = result * 16 + static_cast<std::uint32_t>(digit);
    }
    *value = result;
    return text;
}

const char *ScanOctal(const char *text, std::uint32_t *value, std::uint8_t *overflow)
{
    *overflow = 0;
    std::uint32_t result = 0;
    for (; *text >= '0' && *text <= '7'; ++text) {
        // An octal digit shifts by three bits, so the top three must still be clear.
        if (result & 0xE0000000u)
            *overflow = 1;
        result = result * 8 + static_cast<std::uint32_t>(*text - '0');
    }
    *value = result;
    return text;
}

const char *ScanDecimal(const char *text, std::uint32_t *value, std::uint8_t *overflow)
{
    *overflow = 0;
    std::uint32_t result = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        auto digit = static_cast<std::uint32_t>(*text - '0');
        // 4294967295 is the largest value that fits, so after 429496729 a last digit of 5 passes
        // and 6 sets the flag.
        if (result > 429496729u || (result == 429496729u && digit >= 6))
            *overflow = 1;
        result = result * 10 + digit;
    }
    *value = result;
    return text;
}
