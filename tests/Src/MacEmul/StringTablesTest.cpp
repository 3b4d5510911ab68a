/*
 * Checks string lookup by list id and one-based index, first in the table registry behind
 * StaticStrings_Get, then through GetIndString, which adds length-prefixed output, character
 * replacement and a resource fork as second source. Registered tables outlive a test, so the cases
 * that add one do so inside InChild and report back through its exit code. The resource cases
 * build a fork image in memory and make it current with Load; their fixture resets the resource
 * state around them.
 */
#include "Src/MacEmul/StringTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Src/MacEmul/Resources.h"
#include "tests/Src/MacEmul/ForkImage.h"

using namespace forktest;

namespace {

std::string P(const Str255 s) { return std::string(reinterpret_cast<const char *>(s + 1), s[0]); }

std::string IndString(int16_t id, int16_t index)
{
    Str255 out;
    GetIndString(out, id, index);
    return P(out);
}

// The registry is process-wide and never cleared, so each case that fills
// it runs in a child process of its own.
// Runs `body` in a child process of its own; the test fails unless the
// child's checks pass and its standard error matches `stderrPattern`.
template <class Body> void InChild(const char *stderrPattern, Body body)
{
    // Failures recorded in the child don't reach the parent's test result, so they become exit
    // code 1, which ExitedWithCode(0) rejects. A failing ASSERT only returns from the body, and
    // HasFailure still sees it. The pattern "^$" demands an empty standard error.
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), stderrPattern);
}

const char *const kCommandLineStrings[] = {"first %s", "second", nullptr};

TEST(StaticStringsTest, LookupFromOneWithFallbackTexts)
{
    InChild("^$", [&] {
        ASSERT_EQ(StaticStrings_Add("Command-line strings", 12000, kCommandLineStrings), 1);
        // Compares pointers, not texts: the lookup hands back the table's own string, so the
        // strings must outlive the registration.
        EXPECT_EQ(StaticStrings_Get(12000, 1), kCommandLineStrings[0]);
        EXPECT_STREQ(StaticStrings_Get(12000, 2), "second");
        // An index below 1 is reported after subtracting one, so 0 shows as #-1 and -4 as #-5; an
        // index past the end is reported as passed in, so 3 shows as #3.
        EXPECT_STREQ(StaticStrings_Get(12000, 0), "[Illegal string index #-1 in list 'Command-line strings' (12000)]");
        EXPECT_STREQ(StaticStrings_Get(12000, -4), "[Illegal string index #-5 in list 'Command-line strings' (12000)]");
        EXPECT_STREQ(StaticStrings_Get(12000, 3), "[String #3 not found in resource 'Command-line strings' (12000)]");
        EXPECT_EQ(StaticStrings_Get(12001, 1), nullptr);
        EXPECT_EQ(StaticStrings_Get(0, 1), nullptr);  // free slots never match

        // Fallback texts are cut to 255 characters.
        static const char *const empty[] = {nullptr};
        static const std::string longName(300, 'n');
        ASSERT_EQ(StaticStrings_Add(longName.c_str(), 12002, empty), 1);
        EXPECT_EQ(std::strlen(StaticStrings_Get(12002, 1)), 255u);
    });
}

TEST(StaticStringsTest, DuplicateIdIsRefusedWithAMessage)
{
    InChild("^Resource 12000 is already added!\n$", [&] {
        ASSERT_EQ(StaticStrings_Add("Command-line strings", 12000, kCommandLineStrings), 1);
        static const char *const other[] = {"other", nullptr};
        EXPECT_EQ(StaticStrings_Add("Other", 12000, other), 0);
        EXPECT_STREQ(StaticStrings_Get(12000, 1), "first %s");
    });
}

// A second run in one process registers its tables afresh.
TEST(StaticStringsTest, ResetForgetsEveryTable)
{
    InChild("^$", [&] {
        ASSERT_EQ(StaticStrings_Add("Command-line strings", 12000, kCommandLineStrings), 1);
        StaticStrings_Reset();
        EXPECT_EQ(StaticStrings_Get(12000, 1), nullptr);
        // Sixteen tables fill the registry, so the last of these adds succeeds only if the reset
        // also released the slot that list 12000 held.
        for (int16_t i = 0; i < 16; ++i)
            ASSERT_EQ(StaticStrings_Add("table", int16_t(100 + i), kCommandLineStrings), 1) << i;
        EXPECT_STREQ(StaticStrings_Get(100, 2), "second");
    });
}

TEST(StaticStringsTest, SeventeenthTableIsRefusedSilently)
{
    InChild("^$", [&] {
        for (int16_t i = 0; i < 16; ++i)
            ASSERT_EQ(StaticStrings_Add("table", int16_t(100 + i), kCommandLineStrings), 1) << i;
        EXPECT_EQ(StaticStrings_Add("table", 200, kCommandLineStrings), 0);
        EXPECT_EQ(StaticStrings_Get(200, 1), nullptr);
        EXPECT_STREQ(StaticStrings_Get(115, 2), "second");
    });
}

TEST(GetIndStringTest, StaticTextsAsLengthPrefixedStrings)
{
    InChild("^$", [&] {
        static const std::string longText(300, 'L');
        // The byte \xC9 grows to three characters. After 251 letters the result is 251 + 3 = 254
        // long and the byte is expanded; after 252 letters it would be 255, and the byte is
        // expected to stay as it is.
        static const std::string fits251 = std::string(251, 'a') + "\xC9";
        static const std::string over251 = std::string(252, 'a') + "\xC9";
        // The quote byte is character 255, so it survives the cut and is replaced one for one,
        // while "tail" is dropped.
        static const std::string full = std::string(254, 'a') + "\xD2" + "tail";
        static const char *const texts[] = {
            "plain",          "\xD2quoted\xD3 \xD4single\xD5 wait\xC9",
            longText.c_str(), fits251.c_str(),
            over251.c_str(),  full.c_str(),
            nullptr,
        };
        ASSERT_EQ(StaticStrings_Add("Test strings", 12100, texts), 1);
        EXPECT_EQ(IndString(12100, 1), "plain");
        EXPECT_EQ(IndString(12100, 2), "\"quoted\" `single' wait...");
        EXPECT_EQ(IndString(12100, 3), std::string(255, 'L'));
        EXPECT_EQ(IndString(12100, 4), std::string(251, 'a') + "...");
        EXPECT_EQ(IndString(12100, 5), std::string(252, 'a') + "\xC9");
        EXPECT_EQ(IndString(12100, 6), std::string(254, 'a') + "\"");
        EXPECT_EQ(IndString(12100, 7), "[String #7 not found in resource 'Test strings' (12100)]");
        EXPECT_EQ(IndString(12100, 0), "[Illegal string index #-1 in list 'Test strings' (12100)]");
    });
}

class ResourceStringTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        OSSpec none;
        std::strcpy(none.path.s, "/nonexistent-qz-dir/");
        std::strcpy(none.name.s, "tool");
        Resources_Initialize(&none);
    }
    static void Load(const std::vector<uint8_t> &image)
    {
        // ASSERT_EQ returns from Load only: after a failed read the calling test goes on, already
        // marked as failed, without the CloseResFile step.
        ReadResourceFork(950, true, image.data(), uint32_t(image.size()));
        ASSERT_EQ(ResError(), 0);
        CloseResFile(0);  // makes it the current fork
    }
};

TEST_F(ResourceStringTest, NoTableAndNoResource)
{
    // Runs in the parent process, where no case here registers a static table, so the resource
    // text is the one expected. It shows the index as passed in, 0 included.
    EXPECT_EQ(IndString(30555, 3), "[Resource string id=30555 index=3 not found]");
    EXPECT_EQ(IndString(-2, 0), "[Resource string id=-2 index=0 not found]");
}

TEST_F(ResourceStringTest, TextsOfAStrListResource)
{
    std::vector<uint8_t> truncated = StrList({"one", "two", "three"});
    // Six bytes are the length byte and the five letters of "three".
    truncated.resize(truncated.size() - 6);  // "three" lost, count still 3
    std::vector<uint8_t> clipped = StrList({"ab", "cdefgh"});
    // The length byte still says 6 but three letters remain, so the lookup is expected to return
    // just "cde".
    clipped.resize(clipped.size() - 3);  // the last text's length runs past the end
    // The literal is split before "beta" because b, e and a are hex digits and would be read as
    // part of the \xD2 escape. Resource 30558 is a single byte, too short to hold the two-byte
    // count.
    Load(Build({{FourCC("STR#"),
                 {{30555, "", 0,
                   StrList({"alpha", "\xD2"
                                     "beta\xD3\xC9"})},
                  {30556, "", 0, truncated},
                  {30557, "", 0, clipped},
                  {30558, "", 0, {0x00}}}}}));
    EXPECT_EQ(IndString(30555, 1), "alpha");
    EXPECT_EQ(IndString(30555, 2), "\"beta\"...");
    EXPECT_EQ(IndString(30555, 3), "[Resource string id=30555 index=3 not found]");
    EXPECT_EQ(IndString(30555, 0), "[Resource string id=30555 index=0 not found]");
    EXPECT_EQ(IndString(30556, 2), "two");
    EXPECT_EQ(IndString(30556, 3), "[Resource string id=30556 index=3 not found]");
    EXPECT_EQ(IndString(30557, 2), "cde");
    EXPECT_EQ(IndString(30558, 1), "[Resource string id=30558 index=1 not found]");
}

TEST_F(ResourceStringTest, StaticTableComesBeforeTheResource)
{
    InChild("^$", [&] {
        Load(Build({{FourCC("STR#"), {{30600, "", 0, StrList({"from fork"})}}}}));
        EXPECT_EQ(IndString(30600, 1), "from fork");
        static const char *const texts[] = {"static", nullptr};
        ASSERT_EQ(StaticStrings_Add("Static", 30600, texts), 1);
        EXPECT_EQ(IndString(30600, 1), "static");
        // The static table answers for a missing index too: this is its fallback text, not the
        // resource one.
        EXPECT_EQ(IndString(30600, 2), "[String #2 not found in resource 'Static' (30600)]");
    });
}

}  // namespace
