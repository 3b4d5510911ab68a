/*
 * Checks the helpers for Pascal strings, which keep their length in byte 0 and their text from
 * byte 1 on, so that a string has at most 255 bytes and needs no terminator.
 */
#include "Src/MacEmul/PStrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct PStr {
    Str255 s;
    // Fills in the length byte and text without the conversion calls under test. The text must not
    // exceed 255 bytes: the length is cut to one byte and the copy is not limited.
    explicit PStr(const std::string &text)
    {
        s[0] = static_cast<unsigned char>(text.size());
        std::memcpy(s + 1, text.data(), text.size());
    }
};

std::string Text(const unsigned char *s) { return std::string(reinterpret_cast<const char *>(s + 1), s[0]); }

TEST(PStringsTest, Compare)
{
    // Strings of different length give the difference of the lengths, so "ab" against "abcd" is 2
    // - 4 = -2. With equal lengths the result is 0 or 1, and 1 does not say which string is
    // greater, so it cannot be used for sorting.
    struct {
        const char *a, *b;
        int32_t expected;
    } cases[] = {
        {"abc", "abc", 0},  {"", "", 0},      {"abc", "abd", 1},   {"abd", "abc", 1},
        {"ab", "abcd", -2}, {"abcd", "a", 3}, {"\xff", "\x01", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pstrcmp(PStr(c.a).s, PStr(c.b).s), c.expected) << c.a << " vs " << c.b;
}

TEST(PStringsTest, FindByte)
{
    // The literal is split because 'c' and 'b' are hex digits and would otherwise be read as part
    // of the escape. Positions count from 1, which leaves 0 free for "not found".
    PStr s("ab\xE9"
           "cb");
    EXPECT_EQ(pstrchr(s.s, 'a'), 1);
    EXPECT_EQ(pstrchr(s.s, 'b'), 2);
    EXPECT_EQ(pstrchr(s.s, 0xE9), 3);
    // Where char is signed this argument arrives as a negative number, yet it must find the same
    // byte as 0xE9.
    EXPECT_EQ(pstrchr(s.s, '\xE9'), 3);
    EXPECT_EQ(pstrchr(s.s, 'z'), 0);
    // The length byte is not part of the text.
    EXPECT_EQ(pstrchr(s.s, 5), 0);
}

TEST(PStringsTest, Conversions)
{
    Str255 p;
    c2pstrcpy(p, "hello");
    EXPECT_EQ(Text(p), "hello");
    std::string longText(300, 'x');
    c2pstrcpy(p, longText.c_str());
    // The 300 characters are cut to what the length byte can express.
    EXPECT_EQ(p[0], 255);

    char c[256];
    p2cstrcpy(c, PStr("world").s);
    EXPECT_STREQ(c, "world");

    Str255 copy;
    pstrcpy(copy, PStr("copied").s);
    EXPECT_EQ(Text(copy), "copied");

    // The conversion shifts the text by one byte within the same buffer: the length byte takes up
    // the room of the terminator, and p2cstr puts it back.
    char buf[256] = "in place";
    StringPtr ps = c2pstr(buf);
    EXPECT_EQ(Text(ps), "in place");
    EXPECT_STREQ(p2cstr(ps), "in place");
    buf[0] = '\0';
    EXPECT_EQ(c2pstr(buf)[0], 0);
}

TEST(PStringsTest, Numbers)
{
    Str255 p;
    // The smallest value is written as a subtraction because 2147483648 does not fit an int. It
    // has no positive counterpart, so negating it first would overflow.
    for (int32_t n : {0, 42, -7, 2147483647, int32_t(-2147483647 - 1)}) {
        NumToString(n, p);
        EXPECT_EQ(Text(p), std::to_string(n));
    }
    EXPECT_EQ(CharacterByteType("\x81\x40", 0, 1), 0);
}

}  // namespace
