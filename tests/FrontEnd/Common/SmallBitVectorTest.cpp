/*
 * Checks a bit vector that stores just a window of 32-bit words, from firstWord up to but not
 * including endWord, by looking at the window, the raw words and the bit count after each
 * operation. The fixture's three vectors start empty, are built up by a test and are cleared
 * before the base teardown. Operations that store a result take the source first and change the
 * second operand, so And(&b, &a) narrows a. SetWords lays down exact contents through the vector's
 * own growth, and Window makes the bounds comparable in one step.
 */
#include "PoolFixture.h"

#include "FrontEnd/Common/SmallBitVector.h"

#include <cstdint>
#include <vector>

namespace {

class SmallBitVectorTest : public PoolTest {
protected:
    void TearDown() override
    {
        // Clearing comes before the base teardown, so it still runs with what the base fixture set
        // up in place.
        for (SmallBitVector &v : vectors)
            SmallBitVector_Clear(&v);
        PoolTest::TearDown();
    }
    // An all-zero struct is a valid empty vector, which is why no test initialises these first.
    // The names a, b and c are references into the array, so the loop in TearDown reaches all
    // three.
    SmallBitVector vectors[3] = {};
    SmallBitVector &a = vectors[0];
    SmallBitVector &b = vectors[1];
    SmallBitVector &c = vectors[2];
};

// Stores words at word numbers first, first + 1 and so on. The list must not be empty, or size() -
// 1 wraps. Words already in the window but outside the run keep their values, so a test that needs
// an exact window starts from an empty vector.
void SetWords(SmallBitVector *v, std::uint32_t first, std::vector<std::uint32_t> words)
{
    // Asking for the index of a bit grows the window to hold it, so touching the first and last
    // word covers the whole run. v->words is read after both calls because growth can change which
    // word words[0] is.
    SmallBitVector_WordIndex(first * 32, v);
    SmallBitVector_WordIndex((first + static_cast<std::uint32_t>(words.size()) - 1) * 32, v);
    for (std::size_t i = 0; i < words.size(); ++i)
        v->words[first + i - v->firstWord] = words[i];
}

std::vector<std::uint32_t> Window(const SmallBitVector &v) { return {v.firstWord, v.endWord, v.wordCount}; }

TEST_F(SmallBitVectorTest, WindowGrowsAroundTouchedBits)
{
    // Bit 1000 is in word 31 (31 * 32 = 992) at bit 8, so the first touch makes a one-word window
    // there instead of one starting at word 0.
    SmallBitVector_SetBit(1000, &a);
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{31, 32, 1}));
    EXPECT_EQ(a.words[0], 1u << 8);
    SmallBitVector_SetBit(5, &a);
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{0, 32, 32}));
    EXPECT_TRUE(SmallBitVector_TestBit(1000, &a));
    EXPECT_TRUE(SmallBitVector_TestBit(5, &a));
    EXPECT_FALSE(SmallBitVector_TestBit(6, &a));
    // Bit 5000 would be in word 156. Testing it reads as clear and must not grow the window: the
    // end checked next is 63, from bit 2000 in word 62.
    EXPECT_FALSE(SmallBitVector_TestBit(5000, &a));
    SmallBitVector_SetBit(2000, &a);
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{0, 63, 63}));
    EXPECT_EQ(SmallBitVector_Count(&a), 3u);
    EXPECT_EQ(SmallBitVector_WordIndex(1000, &a), 31u);
}

// A window that shrinks keeps its storage; growing again must not bring
// back the bits the shrink dropped, on either side.
TEST_F(SmallBitVectorTest, RegrowingAfterAShrinkReadsClearWords)
{
    struct Case {
        const char *name;
        std::uint32_t keep;       // the one word And leaves
        std::uint32_t low, high;  // bits set afterwards, growing the window
    };
    // In "grow up", And leaves word 1 and bit 101 then lands in word 3, so word 2, full before the
    // shrink, comes back into the window and has to read as zero. "grow down" does the same below
    // the kept word.
    const Case cases[] = {
        {"grow up", 1, 3 * 32 + 5, 3 * 32 + 5},
        {"grow down", 2, 3, 3},
        {"grow both ways", 1, 0, 200},
        {"move past the old window", 1, 40 * 32, 40 * 32},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // SetWords never narrows a window, so words left by the previous case would spoil the
        // exact windows checked below.
        SmallBitVector_Clear(&a);
        SmallBitVector_Clear(&b);
        SetWords(&a, 0, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
        SetWords(&b, k.keep, {0xFFFFFFFFu});
        SmallBitVector_And(&b, &a);
        EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{k.keep, k.keep + 1, 1}));
        SmallBitVector_SetBit(k.low, &a);
        SmallBitVector_SetBit(k.high, &a);
        // The kept word gives 32 bits and the new bits one or two more, as equal low and high are
        // a single bit. A stale word brought back would raise the count.
        EXPECT_EQ(SmallBitVector_Count(&a), 32u + (k.low == k.high ? 1 : 2));
        EXPECT_TRUE(SmallBitVector_TestBit(k.low, &a));
        EXPECT_TRUE(SmallBitVector_TestBit(k.high, &a));
    }
}

// Bits set one word further each time, upwards and downwards, as register
// lifetimes are: every bit stays, and the window is exactly what was touched.
TEST_F(SmallBitVectorTest, WindowGrownAWordAtATimeKeepsEveryBit)
{
    const std::uint32_t words = 3000;
    for (std::uint32_t w = 0; w < words; ++w) {
        // The bit position changes from word to word in a, so a word moved to the wrong place
        // during growth shows up. In b it is bit 7 throughout, which lets the raw words be
        // compared below.
        SmallBitVector_SetBit(w * 32 + w % 32, &a);
        SmallBitVector_SetBit((words - 1 - w) * 32 + 7, &b);
    }
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{0, words, words}));
    EXPECT_EQ(Window(b), (std::vector<std::uint32_t>{0, words, words}));
    EXPECT_EQ(SmallBitVector_Count(&a), words);
    EXPECT_EQ(SmallBitVector_Count(&b), words);
    for (std::uint32_t w = 0; w < words; ++w) {
        ASSERT_TRUE(SmallBitVector_TestBit(w * 32 + w % 32, &a)) << w;
        // Indexing by absolute word number works because b's window starts at word 0.
        ASSERT_EQ(b.words[w], 1u << 7) << w;
    }
}

TEST_F(SmallBitVectorTest, InitAllSetAndInitClearFillWholeWords)
{
    // Bits 3 and 40 lie in words 0 and 1, and both words are filled completely: 64 bits, including
    // 0 to 2 and 41 to 63.
    SmallBitVector_InitAllSet(&a, 3, 40);
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{0, 2, 2}));
    EXPECT_EQ(SmallBitVector_Count(&a), 64u);
    EXPECT_TRUE(SmallBitVector_TestBit(0, &a));
    EXPECT_TRUE(SmallBitVector_TestBit(63, &a));

    // Cleared over the same window, over another, and over one the set
    // grown before holds: always empty, with exactly the words asked for.
    SmallBitVector_InitClear(&a, 3, 40);
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{0, 2, 2}));
    EXPECT_TRUE(SmallBitVector_IsEmpty(&a));
    SmallBitVector_SetBit(5, &a);
    SmallBitVector_SetBit(4000, &a);
    // Bits 5 and 4000 had stretched the window to words 0 to 125. Bits 1000 to 1100 need words 31
    // to 34, and the storage bounds come down to those four words too.
    SmallBitVector_InitClear(&a, 1000, 1100);
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{31, 35, 4}));
    EXPECT_EQ(a.storeEnd - a.storeFirst, 4u);
    EXPECT_TRUE(SmallBitVector_IsEmpty(&a));
    EXPECT_FALSE(SmallBitVector_TestBit(4000, &a));
    SmallBitVector_SetBit(1100, &a);
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{31, 35, 4}));
}

TEST_F(SmallBitVectorTest, SetRange)
{
    // The upper bound is exclusive: bits 40 to 63 are bits 8 to 31 of word 1, and word 2 is not
    // touched.
    SmallBitVector_SetRange(40, 64, &a);
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{1, 2, 1}));
    EXPECT_EQ(a.words[0], 0xFFFFFF00u);

    // An empty range and a reversed one set nothing and leave the window as it was, even on an
    // empty vector.
    SmallBitVector_SetRange(7, 7, &b);
    EXPECT_EQ(Window(b), (std::vector<std::uint32_t>{0, 0, 0}));
    SmallBitVector_SetRange(9, 3, &a);
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{1, 2, 1}));

    // Covers a partial word at each end with whole words between: 2 + 32 + 32 + 4 = 70 bits.
    SmallBitVector_SetRange(30, 100, &c);
    EXPECT_EQ(Window(c), (std::vector<std::uint32_t>{0, 4, 4}));
    EXPECT_EQ(SmallBitVector_Count(&c), 70u);
    EXPECT_FALSE(SmallBitVector_TestBit(29, &c));
    EXPECT_TRUE(SmallBitVector_TestBit(30, &c));
    EXPECT_TRUE(SmallBitVector_TestBit(99, &c));
    EXPECT_FALSE(SmallBitVector_TestBit(100, &c));
    EXPECT_EQ(c.words[1], 0xFFFFFFFFu);
}

TEST_F(SmallBitVectorTest, AndShrinksToTheOverlap)
{
    SetWords(&a, 0, {1, 2});
    SetWords(&b, 5, {3, 4});
    // Words 0 to 1 and 5 to 6 do not meet, so the result is the empty vector with a null words
    // pointer.
    SmallBitVector_And(&b, &a);
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{0, 0, 0}));
    EXPECT_EQ(a.words, nullptr);

    SetWords(&a, 2, {0xF0, 0xFF, 0x0F});
    SetWords(&c, 3, {0x3C, 0xF0, 0x1});
    // Words 2 to 4 and 3 to 5 overlap in 3 and 4. Word 4 becomes 0x0F & 0xF0 = 0 but stays in the
    // window, which follows the overlap and not the bits left.
    SmallBitVector_And(&c, &a);
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{3, 5, 2}));
    EXPECT_EQ(a.words[0], 0x3Cu);
    EXPECT_EQ(a.words[1], 0x00u);
}

TEST_F(SmallBitVectorTest, AndNotKeepsTheWindow)
{
    SetWords(&a, 1, {0xFF, 0xFF});
    SetWords(&b, 2, {0x0F, 0xFFFF});
    // Word 1 is outside b and stays whole, word 2 becomes 0xFF & ~0x0F = 0xF0, and b's word 3 does
    // not widen a.
    SmallBitVector_AndNot(&b, &a);
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{1, 3, 2}));
    EXPECT_EQ(a.words[0], 0xFFu);
    EXPECT_EQ(a.words[1], 0xF0u);
}

TEST_F(SmallBitVectorTest, OrSpansBothWindowsAndCopyReplaces)
{
    SetWords(&a, 4, {0x1});
    SetWords(&b, 1, {0x2});
    SmallBitVector_Or(&b, &a);
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{1, 5, 4}));
    EXPECT_EQ(a.words[0], 0x2u);
    EXPECT_EQ(a.words[3], 0x1u);
    EXPECT_EQ(SmallBitVector_Count(&a), 2u);

    SmallBitVector_Or(&a, &c);  // into an empty vector
    EXPECT_EQ(SmallBitVector_Equal(&a, &c), 1);

    // The copy drops a's wider window for b's, yet a keeps words of its own and does not share
    // b's.
    SmallBitVector_Copy(&b, &a);
    EXPECT_EQ(Window(a), Window(b));
    EXPECT_EQ(a.words[0], 0x2u);
    EXPECT_NE(a.words, b.words);
    SmallBitVector empty = {};
    SmallBitVector_Copy(&empty, &a);
    EXPECT_EQ(Window(a), (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST_F(SmallBitVectorTest, EqualityAndSubsetOverDifferentWindows)
{
    SmallBitVector empty = {};
    // Two zero words give a window that is not empty but holds no bit, so it must compare like the
    // empty vector.
    SetWords(&a, 3, {0, 0});
    EXPECT_EQ(SmallBitVector_Equal(&empty, &a), 1);
    EXPECT_EQ(SmallBitVector_IsEmpty(&a), 1);
    EXPECT_EQ(SmallBitVector_IsSubset(&empty, &a), 1);

    // Both hold just bit 4 of word 3. The zero words around it in b must not affect equality or
    // the subset test, which asks whether the first operand lies within the second.
    SetWords(&b, 2, {0, 0x10, 0});
    SetWords(&c, 3, {0x10});
    EXPECT_EQ(SmallBitVector_Equal(&b, &c), 1);
    EXPECT_EQ(SmallBitVector_IsEmpty(&b), 0);
    EXPECT_EQ(SmallBitVector_IsSubset(&c, &b), 1);
    EXPECT_EQ(SmallBitVector_IsSubset(&b, &empty), 0);
    SmallBitVector_SetBit(0, &c);
    EXPECT_EQ(SmallBitVector_Equal(&b, &c), 0);
    EXPECT_EQ(SmallBitVector_IsSubset(&c, &b), 0);
    EXPECT_EQ(SmallBitVector_IsSubset(&b, &c), 1);
}

TEST_F(SmallBitVectorTest, CountUsesWholeWordShortcuts)
{
    // A full word, a zero word and one with two bits: 32 + 0 + 2 = 34.
    SetWords(&a, 0, {0xFFFFFFFFu, 0, 0x80000001u});
    EXPECT_EQ(SmallBitVector_Count(&a), 34u);
    SmallBitVector empty = {};
    EXPECT_EQ(SmallBitVector_Count(&empty), 0u);
}

TEST_F(SmallBitVectorTest, NewAndDelete)
{
    SmallBitVector *v = nullptr;
    SmallBitVector_New(&v);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Window(*v), (std::vector<std::uint32_t>{0, 0, 0}));
    EXPECT_EQ(v->words, nullptr);
    // Gives the vector words before it is deleted. It is not one of the fixture's, so the test has
    // to delete it itself.
    SmallBitVector_SetBit(77, v);
    SmallBitVector_Delete(&v);
    EXPECT_EQ(v, nullptr);
    SmallBitVector_Delete(&v);  // null stays null
}

}  // namespace
