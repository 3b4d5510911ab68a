/*
 * Pins down the edge results of small helpers: byte swaps, number scanners, bounded string append
 * and copy, case-blind comparison and in-place Pascal strings. The scanners and the append run
 * from tables, with a label or the inputs printed on failure. The other tests call the helpers
 * directly, some reusing one buffer, so the order of those calls matters.
 */
#include "FrontEnd/Common/SupportUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

TEST(SupportUtil, ByteSwaps)
{
    EXPECT_EQ(ByteSwap32(0x11223344u), 0x44332211u);
    EXPECT_EQ(ByteSwap32(0x000000FFu), 0xFF000000u);
    EXPECT_EQ(ByteSwap16(0x1234), 0x3412);
    EXPECT_EQ(ByteSwap16(0xFF00), 0x00FF);
}

// A scanner returns the first character it did not take. On overflow it goes on through the
// remaining digits, keeps the value modulo 2^32 and sets the flag: 4294967300 gives 4 with all ten
// digits taken.
TEST(SupportUtil, NumberScanners)
{
    using Scanner = const char *(*)(const char *, std::uint32_t *, std::uint8_t *);
    struct Case {
        const char *what;
        Scanner scan;
        const char *text;
        std::uint32_t value;
        std::uint8_t overflow;
        std::size_t taken;
    } cases[] = {
        {"decimal max", ScanDecimal, "4294967295", 4294967295u, 0, 10},
        {"decimal wraps", ScanDecimal, "4294967296", 0, 1, 10},
        {"decimal 4294967300", ScanDecimal, "4294967300", 4, 1, 10},
        {"decimal stops", ScanDecimal, "123abc", 123, 0, 3},
        {"decimal none", ScanDecimal, "x12", 0, 0, 0},
        {"octal stops at 8", ScanOctal, "0178", 15, 0, 3},
        {"octal max", ScanOctal, "37777777777", 0xFFFFFFFFu, 0, 11},
        {"octal wraps", ScanOctal, "40000000000", 0, 1, 11},
        {"hex both cases", ScanHex, "aBcD9z", 0xABCD9, 0, 5},
        {"hex eight digits", ScanHex, "FFFFFFFF", 0xFFFFFFFFu, 0, 8},
        {"hex nine digits", ScanHex, "123456789", 0x23456789u, 1, 9},
        {"hex none", ScanHex, "g1", 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Both outputs start as junk, so a scanner that leaves them unwritten fails, even where no
        // digit is found and zero is expected.
        std::uint32_t value = 0xDEADBEEF;
        std::uint8_t overflow = 0xEE;
        const char *end = c.scan(c.text, &value, &overflow);
        EXPECT_EQ(value, c.value) << c.what;
        EXPECT_EQ(overflow, c.overflow) << c.what;
        EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.taken) << c.what;
    }
}

TEST(SupportUtil, StrAppendBounded)
{
    // The size covers the whole buffer with its terminator, so size 6 holds five characters and
    // "abc" + "xyz" becomes "abcxy", reported as cut. Text exactly as long as the size loses its
    // last character, while "abcdef" with size 4 is already past it and stays untouched.
    struct Case {
        const char *destination;
        const char *source;
        std::int32_t size;
        const char *result;
        int cut;
    } cases[] = {
        {"abc", "xyz", 6, "abcxy", 1},   {"abc", "xy", 6, "abcxy", 0}, {"abc", "", 4, "abc", 0},
        {"abc", "x", 4, "abc", 1},       {"abc", "x", 3, "ab", 1},  // no room at all: the text itself is cut
        {"abcdef", "x", 4, "abcdef", 1},
    };
    for (const Case &c : cases) {
        char buffer[16] = {};
        std::strcpy(buffer, c.destination);
        EXPECT_EQ(StrAppendBounded(buffer, c.source, c.size), c.cut) << c.destination << "+" << c.source;
        EXPECT_STREQ(buffer, c.result) << c.destination << "+" << c.source;
    }
}

TEST(SupportUtil, StrCopyBoundedAlwaysTerminates)
{
    char buffer[8];
    // The filler shows how far a copy writes: size 5 stores four characters and a terminator,
    // leaving index 5 alone.
    std::memset(buffer, 'z', sizeof buffer);
    StrCopyBounded("abcdefghij", buffer, 5);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], 'z');
    StrCopyBounded("ab", buffer, 8);
    EXPECT_STREQ(buffer, "ab");
    // This byte held the filler before, so a short source is padded with zeros up to the full
    // size.
    EXPECT_EQ(buffer[7], '\0');
    StrCopyBounded("ab", buffer, 0);  // no room: nothing written
    EXPECT_STREQ(buffer, "ab");
}

// The result is the difference between the first two lowercased characters that differ. "B"
// against "a" gives 'b' - 'a' = 1, and a string that ends first counts as 0 there, hence -'c'.
TEST(SupportUtil, StrCaseCompare)
{
    EXPECT_EQ(StrCaseCompare("Hello", "hELLO"), 0);
    EXPECT_EQ(StrCaseCompare("", ""), 0);
    EXPECT_EQ(StrCaseCompare("abc", "abd"), 'c' - 'd');
    EXPECT_EQ(StrCaseCompare("ab", "abc"), -'c');
    EXPECT_EQ(StrCaseCompare("B", "a"), 1);
    // High bytes compare as signed characters.
    EXPECT_EQ(StrCaseCompare("\xE9", "a"), static_cast<signed char>('\xE9') - 'a');
    EXPECT_LT(StrCaseCompare("\xE9", "a"), 0);
}

TEST(SupportUtil, PascalStringsInPlace)
{
    char buffer[300] = "hello";
    // The text shifts up one byte to make room for the length in byte 0, and PToCStr shifts it
    // back.
    unsigned char *p = CToPStr(buffer);
    EXPECT_EQ(static_cast<void *>(p), static_cast<void *>(buffer));
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(std::memcmp(p + 1, "hello", 5), 0);
    char *c = PToCStr(p);
    EXPECT_STREQ(c, "hello");

    std::string longText(260, 'k');
    std::strcpy(buffer, longText.c_str());
    // The length has a single byte, so 260 is stored as 4.
    EXPECT_EQ(CToPStr(buffer)[0], 260 % 256);

    char empty[4] = "";
    EXPECT_EQ(CToPStr(empty)[0], 0);
    EXPECT_STREQ(PToCStr(reinterpret_cast<unsigned char *>(empty)), "");
}

}  // namespace
