/*
 * Compares the 64-bit integer helpers with tables of fixed results: range tests, extensions,
 * conversions to and from long double, number scanners and printing. Most tests walk a table and
 * convert between CInt64 and the built-in 64-bit types, so results can be compared as plain
 * numbers. The scanners have one signature and share a single check of value, overflow flag and
 * characters consumed. Many rows sit at the limits of a width, where signed and unsigned readings
 * of the same bits part.
 */
#include "FrontEnd/C/CInt64.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

CInt64 v(int64_t x) { return CInt64_FromLongLong(x); }
uint64_t u(const CInt64 &x) { return CInt64_GetULongLong(x); }

TEST(CInt64, MemoryOrderIsLowWordFirst)
{
    CInt64 x = CInt64_FromULongLong(0x1122334455667788ull);
    EXPECT_EQ(x.lo, 0x55667788u);
    EXPECT_EQ(x.hi, 0x11223344);
    EXPECT_EQ(sizeof(CInt64), 8u);
}

TEST(CInt64, RangeTests)
{
    struct Case {
        int64_t value;
        int16_t size;
        bool sfits;
        bool ufits;
    };
    // Sizes are in bytes. 128 fits one unsigned byte but not a signed one, and -128 is the
    // reverse. At size 8 every row passes both tests, even -1 as unsigned, while the sizes 3, 0
    // and 16 are refused even for values as small as 0 and 1.
    const Case cases[] = {
        {-128, 1, true, false},
        {127, 1, true, true},
        {128, 1, false, true},
        {255, 1, false, true},
        {256, 1, false, false},
        {-32768, 2, true, false},
        {32768, 2, false, true},
        {65536, 2, false, false},
        {-2147483648ll, 4, true, false},
        {2147483648ll, 4, false, true},
        {0xFFFFFFFFll, 4, false, true},
        {-1, 4, true, false},
        {-1, 8, true, true},
        {INT64_MIN, 8, true, true},
        {0, 3, false, false},
        {1, 0, false, false},
        {1, 16, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CInt64_IsInRange(v(c.value), c.size), c.sfits) << c.value << " size " << c.size;
        EXPECT_EQ(CInt64_IsInURange(v(c.value), c.size), c.ufits) << c.value << " size " << c.size;
    }
}

TEST(CInt64, Extensions)
{
    struct Case {
        void (*fn)(CInt64 *);
        uint64_t in;
        int64_t out;
    };
    // The upper bits of the inputs are filled with rubbish or with the wrong sign on purpose: only
    // the low part may count. The low byte 0x80 gives -128 when extended as signed and 128 as
    // unsigned, whatever stands above it.
    const Case cases[] = {
        {CInt64_ExtendChar, 0xAAAAAAAAAAAAAA80ull, -128},
        {CInt64_ExtendUChar, 0xAAAAAAAAAAAAAA80ull, 128},
        {CInt64_ExtendShort, 0x12348000ull, -32768},
        {CInt64_ExtendUShort, 0xFFFF8000ull, 32768},
        {CInt64_ExtendLong, 0xFFFFFFFF80000000ull, -2147483648ll},
        {CInt64_ExtendLong, 0x000000007FFFFFFFull, 2147483647ll},
        {CInt64_ExtendULong, 0xFFFFFFFF80000000ull, 0x80000000ll},
    };
    for (const Case &c : cases) {
        CInt64 x = CInt64_FromULongLong(c.in);
        c.fn(&x);
        EXPECT_EQ(CInt64_GetLongLong(x), c.out) << std::hex << c.in;
    }
}

TEST(CInt64, LongDoubleConversions)
{
    struct Case {
        long double in;
        uint64_t out;
    };
    // Fractions are cut off towards zero, so -1.5 gives -1 and 1.9999 gives 1. Values out of
    // range, infinity and NaN all give 0x8000000000000000, which is also the proper result for
    // -2^63, so the result alone does not tell a caller that the conversion failed.
    const Case cases[] = {
        {-1.5L, uint64_t(-1)},
        {1.9999L, 1},
        {9223372036854775807.0L, 0x7FFFFFFFFFFFFFFFull},
        {-9223372036854775808.0L, 0x8000000000000000ull},
        {1e30L, 0x8000000000000000ull},
        {-1e30L, 0x8000000000000000ull},
        {__builtin_nanl(""), 0x8000000000000000ull},
        {__builtin_infl(), 0x8000000000000000ull},
    };
    for (const Case &c : cases) {
        CInt64 r;
        CInt64_ConvertLongDouble(&r, c.in);
        EXPECT_EQ(u(r), c.out) << double(c.in);
        CInt64_ConvertULongDouble(&r, c.in);
        EXPECT_EQ(u(r), c.out) << double(c.in);
    }
    struct UCase {
        long double in;
        uint64_t out;
    };
    // Values from 2^63 up to 2^64 - 1 are in range for the unsigned conversion only. The row for
    // 2^64 - 1 needs a long double with 64 bits of precision: in a 53-bit format the literal would
    // round to 2^64 and fall into the row after it. A negative value wraps, so -1 gives all ones.
    const UCase ucases[] = {
        {9223372036854775808.0L, 0x8000000000000000ull},
        {1e19L, 10000000000000000000ull},
        {18446744073709551615.0L, 0xFFFFFFFFFFFFFFFFull},
        {18446744073709551616.0L, 0x8000000000000000ull},  // 2^64: out of range
        {-1.0L, uint64_t(-1)},
    };
    for (const UCase &c : ucases) {
        CInt64 r;
        CInt64_ConvertULongDouble(&r, c.in);
        EXPECT_EQ(u(r), c.out) << double(c.in);
    }

    // The same bits are read both ways: all ones are -1 or 2^64 - 1, and the top bit alone is
    // -2^63 or 2^63.
    CInt64 m1 = v(-1);
    EXPECT_EQ(CInt64_ConvertToLongDouble(&m1), -1.0L);
    EXPECT_EQ(CInt64_ConvertUToLongDouble(&m1), 18446744073709551615.0L);
    CInt64 top = CInt64_FromULongLong(0x8000000000000000ull);
    EXPECT_EQ(CInt64_ConvertUToLongDouble(&top), 9223372036854775808.0L);
    EXPECT_EQ(CInt64_ConvertToLongDouble(&top), -9223372036854775808.0L);
}

// One scanner row; consumed is how many characters lie before the returned end pointer.
struct ScanCase {
    const char *text;
    uint64_t value;
    bool overflow;
    size_t consumed;
};

void runScan(const char *(*scan)(CInt64 *, const char *, uint8_t *), const ScanCase &c)
{
    // Both outputs start with values that no row expects, so a scanner must write them even when
    // it finds no digit, as with "x".
    CInt64 r = v(12345);
    uint8_t ovf = 7;
    const char *end = scan(&r, c.text, &ovf);
    EXPECT_EQ(u(r), c.value) << c.text;
    EXPECT_EQ(ovf != 0, c.overflow) << c.text;
    EXPECT_EQ(size_t(end - c.text), c.consumed) << c.text;
}

TEST(CInt64, DecimalScanner)
{
    // On overflow the value is kept modulo 2^64 and the remaining digits are still consumed:
    // 30000000000000000000 - 18446744073709551616 = 11553255926290448384. Text without a digit
    // gives 0, no overflow and an end pointer at its start.
    const ScanCase cases[] = {
        {"0", 0, false, 1},
        {"123x", 123, false, 3},
        {"18446744073709551615", 0xFFFFFFFFFFFFFFFFull, false, 20},
        {"18446744073709551616", 0, true, 20},
        {"9223372036854775808", 0x8000000000000000ull, false, 19},
        {"30000000000000000000", 11553255926290448384ull, true, 20},
        {"x", 0, false, 0},
    };
    for (const ScanCase &c : cases)
        runScan(CInt64_ScanDecString, c);
}

TEST(CInt64, PowerOfTwoScanners)
{
    // The 8 ends the octal number, so "0778" is 077 = 63. Twenty-two digits fit only while the
    // first is 1, as the other 21 already take 63 bits; a leading 2 is 2^64.
    const ScanCase oct[] = {
        {"0778", 63, false, 3},
        {"x", 0, false, 0},
        {"1777777777777777777777", 0xFFFFFFFFFFFFFFFFull, false, 22},
        {"2000000000000000000000", 0, true, 22},
    };
    for (const ScanCase &c : oct)
        runScan(CInt64_ScanOctString, c);
    // Digits are taken in either case. Sixteen fill the 64 bits, and the seventeenth pushes the
    // leading 1 out, which leaves 0 with the overflow set.
    const ScanCase hex[] = {
        {"fFaA09g", 0xFFAA09, false, 6},
        {"FFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFull, false, 16},
        {"10000000000000000", 0, true, 17},
    };
    for (const ScanCase &c : hex)
        runScan(CInt64_ScanHexString, c);
    const ScanCase bin[] = {
        {"1012", 5, false, 3},
        {"1111111111111111111111111111111111111111111111111111111111111111", ~0ull, false, 64},
        {"10000000000000000000000000000000000000000000000000000000000000000", 0, true, 65},
    };
    for (const ScanCase &c : bin)
        runScan(CInt64_ScanBinString, c);
}

TEST(CInt64, AsmNumbers)
{
    // The base follows from the whole run of digits and its last letter: h means hexadecimal, b
    // binary, and a leading 0 without either octal, so "017" is 15. A final h wins over b, which
    // makes "101bH" 0x101B and not binary 5. "12a" has a hexadecimal digit but no h; it gives 0
    // with the overflow flag set, and all three characters are consumed.
    const ScanCase cases[] = {
        {"101b", 5, false, 4},   {"0Ah", 10, false, 3},       {"0ffH,", 255, false, 4}, {"17", 17, false, 2},
        {"017", 15, false, 3},   {"19h", 0x19, false, 3},     {"12a", 0, true, 3},      {"0", 0, false, 1},
        {"1Bh", 0x1B, false, 3}, {"101bH", 0x101B, false, 5}, {"0b", 0, false, 2},
    };
    for (const ScanCase &c : cases)
        runScan(CInt64_ScanAsmNumber, c);
}

TEST(CInt64, Printing)
{
    struct Case {
        uint64_t value;
        const char *dec;
        const char *hex;
    };
    // Decimal output reads the value as signed, so all ones print as -1. Hexadecimal output shows
    // the bare bits in capitals without leading zeros.
    const Case cases[] = {
        {0, "0", "0"},
        {255, "255", "FF"},
        {uint64_t(-1), "-1", "FFFFFFFFFFFFFFFF"},
        {0x8000000000000000ull, "-9223372036854775808", "8000000000000000"},
        {0x7FFFFFFFFFFFFFFFull, "9223372036854775807", "7FFFFFFFFFFFFFFF"},
        {0xABCDEF, "11259375", "ABCDEF"},
    };
    for (const Case &c : cases) {
        // The longest text, "-9223372036854775808", has 20 characters, so 24 leave room for the
        // terminating zero. The returned count does not include that zero.
        char buf[24];
        int n = CInt64_PrintDec(buf, CInt64_FromULongLong(c.value));
        EXPECT_STREQ(buf, c.dec);
        EXPECT_EQ(n, int(std::strlen(c.dec)));
        n = CInt64_PrintHex(buf, CInt64_FromULongLong(c.value));
        EXPECT_STREQ(buf, c.hex);
        EXPECT_EQ(n, int(std::strlen(c.hex)));
    }
}

}  // namespace
