/*
 * Exercises the string helpers at their limits: formatting into a caller's buffer with a heap
 * fallback, appending formatted text to a handle, bounded copying, and comparison without regard
 * to case. The tests share no state, so they can run in any order.
 */
#include "Src/OSLib/StringUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Src/MacEmul/Memory.h"

namespace {

TEST(StringUtils, FormatsIntoCallerBufferWhenItFits)
{
    char buf[256];
    struct Case {
        size_t length;
        bool own;
    } cases[] = {{0, true}, {200, true}, {254, true}, {255, false}, {1000, false}};
    // 254 characters and the terminator leave one byte of buf unused and stay there. 255 would
    // fill it exactly, yet already go to the heap, where the caller must free them.
    for (const auto &c : cases) {
        std::string want(c.length, 'q');
        char *got = mprintf(buf, sizeof buf, "%s", want.c_str());
        EXPECT_EQ(got == buf, c.own) << c.length;
        EXPECT_EQ(std::string(got), want);
        if (got != buf)
            free(got);
    }
    char tiny[1];
    char *got = mprintf(tiny, sizeof tiny, "%d", 12);
    EXPECT_NE(got, tiny);
    EXPECT_STREQ(got, "12");
    free(got);
}

TEST(StringUtils, FormatterFailureGivesOutOfMemoryText)
{
    // A wide character that the C locale cannot convert makes every attempt
    // fail; the retries must still end.
    char buf[64];
    const wchar_t bad[] = {static_cast<wchar_t>(0x20AC), 0};
    char *got = mprintf(buf, sizeof buf, "%ls", bad);
    EXPECT_EQ(got, buf);
    EXPECT_STREQ(buf, "<out of memory>");
    char small[6];
    // The fallback text is cut as well: six bytes hold "<out " and the terminator.
    EXPECT_STREQ(mprintf(small, sizeof small, "%ls", bad), "<out ");
}

TEST(StringUtils, HPrintFAppendsToHandle)
{
    Handle h = NewHandle(0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(HPrintF(h, "%s=%d;", "a", 1), 4);
    std::string longText(300, 'L');
    EXPECT_EQ(HPrintF(h, "%s", longText.c_str()), 300);
    HLock(h);
    // 4 + 300 bytes, with no terminator stored, so the comparison below must give the length.
    EXPECT_EQ(GetHandleSize(h), 304u);
    EXPECT_EQ(std::string(*h, 304), "a=1;" + longText);
    EXPECT_EQ(HPrintF(nullptr, "x"), 0);
    DisposeHandle(h);
}

TEST(StringUtils, BoundedCopy)
{
    std::string src(300, 's');
    char buf[256];
    // The largest count leaves only the buffer size as the limit: 255 characters and the
    // terminator.
    strcpyn(buf, src.c_str(), static_cast<size_t>(-1), sizeof buf);
    EXPECT_EQ(std::string(buf), std::string(255, 's'));
    strcpyn(buf, "abcdef", 3, sizeof buf);
    EXPECT_STREQ(buf, "abc");
    strcpyn(buf, "abcdef", 0, sizeof buf);
    EXPECT_STREQ(buf, "");
    strcpyn(buf, "ab", static_cast<unsigned>(-1), sizeof buf);
    EXPECT_STREQ(buf, "ab");
    strcpyn(buf, "abcdef", 10, 4);
    EXPECT_STREQ(buf, "abc");
}

TEST(StringUtils, CaseInsensitiveCompare)
{
    EXPECT_EQ(ustrcmp("Hello.C", "hELLO.c"), 0);
    EXPECT_LT(ustrcmp("a", "B"), 0);
    EXPECT_GT(ustrcmp("b", "A"), 0);
    // The result is the difference of the first unequal characters, here 'c' minus the
    // terminator's 0.
    EXPECT_EQ(ustrcmp("abc", "ab"), 'c');
    EXPECT_EQ(ustrcmp("", ""), 0);
    // Characters compare as signed: 0xE9 is -23, so the result is -23 - 97 = -120 and high bytes
    // sort before ASCII.
    EXPECT_EQ(ustrcmp("\xe9", "a"), static_cast<signed char>('\xe9') - 'a');
    EXPECT_EQ(ustrncmp("abcX", "ABCy", 3), 0);
    EXPECT_NE(ustrncmp("abcX", "ABCy", 4), 0);
    EXPECT_EQ(ustrncmp("x", "y", 0), 0);
    EXPECT_EQ(ustrncmp("ab", "AB", 10), 0);
}

}  // namespace
