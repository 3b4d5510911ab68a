/*
 * Checks the memory helpers with requests that can be met and with one that can't: the checked
 * allocators must end the process with a message and a fixed exit code, the unchecked one must
 * give null. The oversized requests run in death test children, so the fixture puts its sanitizer
 * option into the environment before the child starts and restores the old value afterwards.
 */
#include "Src/OSLib/MemUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Huge requests must come back as null rather than abort a sanitizer build,
// so that the checked allocator's own exit is what the test sees. The death
// test child is a fresh run of this program and reads the variable anew.
class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *old = getenv("ASAN_OPTIONS");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        // Options already set stay in front, so "a=1" becomes "a=1:allocator_may_return_null=1";
        // with none set there is no leading colon.
        std::string opts = had_ ? old_ + ":" : "";
        setenv("ASAN_OPTIONS", (opts + "allocator_may_return_null=1").c_str(), 1);
    }
    void TearDown() override
    {
        if (had_)
            setenv("ASAN_OPTIONS", old_.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
    }
    bool had_ = false;
    std::string old_;
};

constexpr size_t kHuge = size_t(1) << 62;

TEST_F(OutOfMemory, CheckedAllocatorsExitWithMinus23)
{
    // Exit statuses keep eight bits, so -23 is seen as 256 - 23 = 233.
    EXPECT_EXIT(xmalloc("big table", kHuge), ::testing::ExitedWithCode(233),
                "\\*\\*\\* Out of memory when allocating 4611686018427387904 bytes for big table$");
    EXPECT_EXIT(xcalloc(nullptr, kHuge), ::testing::ExitedWithCode(233),
                "\\*\\*\\* Out of memory when allocating 4611686018427387904 bytes$");
    EXPECT_EXIT(xcalloc_nolabel(kHuge), ::testing::ExitedWithCode(233),
                "\\*\\*\\* Out of memory when allocating 4611686018427387904 bytes$");
    EXPECT_EXIT(xrealloc("list", nullptr, kHuge), ::testing::ExitedWithCode(233),
                "\\*\\*\\* Out of memory when resizing buffer to 4611686018427387904 bytes "
                "for list$");
}

TEST_F(OutOfMemory, UncheckedAllocatorAnswersNull)
{
    // The child turns what it saw into an exit code, since the parent can't look at its pointer.
    EXPECT_EXIT(
        {
            void *p = nmalloc(kHuge);
            exit(p == nullptr ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(MemUtils, AllocatesAndCopies)
{
    auto *one = static_cast<char *>(xmalloc(nullptr, 0));
    one[0] = 'x';
    xfree(one);
    auto *zeroed = static_cast<unsigned char *>(xcalloc("z", 64));
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(zeroed[i], 0);
    // Resizing to zero must still leave a block that can be written and freed.
    zeroed = static_cast<unsigned char *>(xrealloc("z", zeroed, 0));
    zeroed[0] = 1;
    xfree(zeroed);
    char *copy = xstrdup("text");
    EXPECT_STREQ(copy, "text");
    xfree(copy);
    auto *n = static_cast<char *>(nmalloc(0));
    ASSERT_NE(n, nullptr);
    xfree(n);
    xfree(nullptr);
}

}  // namespace
