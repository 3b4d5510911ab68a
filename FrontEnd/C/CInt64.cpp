/*
 * Checks, narrows, converts, scans and prints 64-bit integer constants. Most functions join the
 * two halves of a CInt64 into a native 64-bit integer, work on that and store the result back. The
 * value does not record whether it is signed, so the caller chooses by picking the signed or
 * unsigned variant. The scanners return a pointer to where they stopped and report trouble through
 * the overflow byte, which they set to 0 or 1. No state is kept between calls.
 */
#include "FrontEnd/C/CInt64.h"

#include <cmath>
#include <limits>

// Constant folding relies on the x87 80-bit extended format.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the x87 80-bit extended format");

namespace {

// Result for a NaN or an out-of-range value. It is also the correct result for exactly -2^63, so
// the two cannot be told apart from the value alone.
constexpr uint64_t kIndefinite = 0x8000000000000000ull;

void setBits(CInt64 *v, uint64_t u) { *v = CInt64_FromULongLong(u); }

int64_t truncateToInt64(long double value)
{
    // 2^63 is exact in every binary floating format; the range is
    // [-2^63, 2^63), and a NaN fails both comparisons.
    constexpr long double two63 = 9223372036854775808.0L;
    if (!(value >= -two63 && value < two63))
        return int64_t(kIndefinite);
    return int64_t(std::trunc(value));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Shared loop of the power-of-two bases: overflow when any of the top
// `shift` bits is set before a digit is taken.
const char *scanPow2(CInt64 *result, const char *text, uint8_t *overflow, int shift, int base)
{
    uint64_t value = 0;
    // With shift 4 the mask is 0xF000000000000000: a value of 0x1000000000000000 would lose its
    // set bit when the next hex digit is shifted in.
    const uint64_t topMask = ~(~0ull >> shift);
    *overflow = 0;
    for (;; ++text) {
        int d = hexDigit(*text);
        if (d < 0 || d >= base)
            break;
        if (value & topMask)
            *overflow = 1;
        value = (value << shift) + uint64_t(d);
    }
    setBits(result, value);
    return text;
}

}  // namespace

void CInt64_Init() {}

bool CInt64_IsInRange(CInt64 value, int16_t size)
{
    int64_t v = CInt64_GetLongLong(value);
    switch (size) {
    case 1: return v >= -128 && v <= 127;
    case 2: return v >= -32768 && v <= 32767;
    case 4: return v >= -2147483648ll && v <= 2147483647ll;
    case 8: return true;
    default: return false;
    }
}

// A negative value reads as a huge unsigned one, so -1 fits only size 8.
bool CInt64_IsInURange(CInt64 value, int16_t size)
{
    uint64_t u = CInt64_GetULongLong(value);
    switch (size) {
    case 1: return u <= 0xFF;
    case 2: return u <= 0xFFFF;
    case 4: return value.hi == 0;
    case 8: return true;
    default: return false;
    }
}

// The sign-extending forms rebuild the high half from the low one: a low byte of 0xFF becomes -1
// through CInt64_ExtendChar, but 255 through CInt64_ExtendUChar.
void CInt64_ExtendLong(CInt64 *value) { setBits(value, uint64_t(int64_t(int32_t(value->lo)))); }
void CInt64_ExtendShort(CInt64 *value) { setBits(value, uint64_t(int64_t(int16_t(value->lo)))); }
void CInt64_ExtendChar(CInt64 *value) { setBits(value, uint64_t(int64_t(int8_t(value->lo)))); }
void CInt64_ExtendULong(CInt64 *value) { value->hi = 0; }
void CInt64_ExtendUShort(CInt64 *value) { setBits(value, value->lo & 0xFFFFu); }
void CInt64_ExtendUChar(CInt64 *value) { setBits(value, value->lo & 0xFFu); }

void CInt64_ConvertLongDouble(CInt64 *result, long double value)
{
    *result = CInt64_FromLongLong(truncateToInt64(value));
}

// Unsigned target types: the signed conversion, which the caller zero-extends
// from the target size, except that values from 2^63 up to 2^64 keep their
// unsigned value (an unsigned long long can hold them).
void CInt64_ConvertULongDouble(CInt64 *result, long double value)
{
    constexpr long double two63 = 9223372036854775808.0L;
    constexpr long double two64 = 18446744073709551616.0L;
    // For 2^63 + 5 the difference 5 is converted and the top bit is put back with OR. Negative
    // values take the signed path, so -1 gives all bits set; from 2^64 up the result is
    // kIndefinite.
    if (value >= two63 && value < two64) {
        *result = CInt64_FromULongLong(uint64_t(truncateToInt64(value - two63)) | kIndefinite);
        return;
    }
    *result = CInt64_FromLongLong(truncateToInt64(value));
}

long double CInt64_ConvertToLongDouble(const CInt64 *value)
{
    return static_cast<long double>(CInt64_GetLongLong(*value));
}

long double CInt64_ConvertUToLongDouble(const CInt64 *value)
{
    // All bits set reads as -1 here, and adding 2^64 gives 18446744073709551615.
    long double r = static_cast<long double>(CInt64_GetLongLong(*value));
    if (value->hi < 0)
        r += 18446744073709551616.0L;  // 2^64; the sum is exact in 64 significand bits
    return r;
}

const char *CInt64_ScanOctString(CInt64 *result, const char *text, uint8_t *overflow)
{
    return scanPow2(result, text, overflow, 3, 8);
}

const char *CInt64_ScanHexString(CInt64 *result, const char *text, uint8_t *overflow)
{
    return scanPow2(result, text, overflow, 4, 16);
}

const char *CInt64_ScanBinString(CInt64 *result, const char *text, uint8_t *overflow)
{
    return scanPow2(result, text, overflow, 1, 2);
}

const char *CInt64_ScanDecString(CInt64 *result, const char *text, uint8_t *overflow)
{
    constexpr uint64_t top = 0x8000000000000000ull;
    constexpr uint64_t top3 = 0xE000000000000000ull;
    uint64_t value = 0;
    *overflow = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        uint64_t d = uint64_t(*text - '0');
        // Three checks cover one step: bits lost by the shift, a carry when twice the value is
        // added, and a carry from the digit. For 18446744073709551616 the last product is
        // 18446744073709551610, and adding 6 wraps to 0, which the third check catches.
        if (value & top3)
            *overflow = 1;
        uint64_t times8 = value << 3;
        uint64_t product = times8 + (value << 1);
        if ((times8 & top) && !(product & top))
            *overflow = 1;
        uint64_t sum = product + d;
        if ((product & top) && !(sum & top))
            *overflow = 1;
        value = sum;
    }
    setBits(result, value);
    return text;
}

// The first pass only classifies, because a suffix can change the base of digits already passed;
// the chosen scanner then restarts from text. 101b gives 5, 1Bh gives 27, 017 gives 15, and 09
// gives 9 because the digit 9 rules out octal.
const char *CInt64_ScanAsmNumber(CInt64 *result, const char *text, uint8_t *overflow)
{
    bool binary = true, octal = text[0] == '0', decimal = true, bSuffix = false;
    const char *p = text;
    for (;; ++p) {
        char c = *p;
        if (c == '0' || c == '1') {
            if (bSuffix)
                binary = false;
        } else if (c == 'b' || c == 'B') {
            bSuffix = true;
            decimal = octal = false;
        } else if (c >= '2' && c <= '7') {
            binary = false;
        } else if (c == '8' || c == '9') {
            binary = octal = false;
        } else if (c == 'a' || c == 'c' || c == 'd' || c == 'e' || c == 'f' || c == 'A' || c == 'C' || c == 'D' ||
                   c == 'E' || c == 'F') {
            decimal = binary = false;
        } else {
            break;
        }
    }
    // A "b" among hexadecimal digits ("1Bh") is a digit, not the binary
    // suffix: the "h" suffix decides first.
    if (*p == 'h' || *p == 'H')
        return CInt64_ScanHexString(result, text, overflow) + 1;
    if (binary && bSuffix)
        return CInt64_ScanBinString(result, text, overflow) + 1;
    if (!octal) {
        if (decimal)
            return CInt64_ScanDecString(result, text, overflow);
        // Hex digits without the h suffix, as in 12A, fit no base; this is reported as 0 with
        // overflow set.
        setBits(result, 0);
        *overflow = 1;
        return p;
    }
    return CInt64_ScanOctString(result, text, overflow);
}

int CInt64_PrintDec(char *buffer, CInt64 value)
{
    int len = 0;
    uint64_t u = CInt64_GetULongLong(value);
    if (value.hi < 0) {
        buffer[len++] = '-';
        // Unsigned negation also works for -2^63, whose magnitude has no signed form. The buffer
        // needs up to 21 bytes: sign, 19 digits and terminator.
        u = 0 - u;
    }
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (n > 0)
        buffer[len++] = digits[--n];
    buffer[len] = '\0';
    return len;
}

// Negative values print as two's complement without a sign, so -1 gives sixteen F digits and the
// buffer needs up to 17 bytes. No prefix or padding is added.
int CInt64_PrintHex(char *buffer, CInt64 value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    uint64_t u = CInt64_GetULongLong(value);
    char digits[16];
    int n = 0;
    do {
        digits[n++] = kDigits[u & 0xF];
        u >>= 4;
    } while (u != 0);
    int len = 0;
    while (n > 0)
        buffer[len++] = digits[--n];
    buffer[len] = '\0';
    return len;
}
