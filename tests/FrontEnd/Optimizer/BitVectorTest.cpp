// The optimizer's bit vectors: sizes, the operations over vectors of
// different lengths, counting and the log's run form.
#include <gtest/gtest.h>

#include <vector>

#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "tests/FrontEnd/Common/PoolFixture.h"

namespace {

class BitVectorTest : public PoolTest {
protected:
    BitVector *Make(uint32_t nbits, std::initializer_list<uint32_t> bits = {})
    {
        BitVector *v;
        BitVect_Alloc(&v, nbits);
        for (uint32_t b : bits)
            BitVect_SetBit(b, v);
        return v;
    }
};

TEST_F(BitVectorTest, SizesHoldBitNbits)
{
    EXPECT_EQ(Make(31)->size, 1u);
    EXPECT_EQ(Make(32)->size, 2u);
    BitVector *v = Make(32, {32});
    EXPECT_TRUE(BitVect_TestBit(32, v));
    EXPECT_ANY_THROW(BitVect_SetBit(64, v));
}

TEST_F(BitVectorTest, OperationsOverDifferentLengths)
{
    // A longer source's extra words are ignored.
    BitVector *shortDst = Make(31, {1}), *longSrc = Make(95, {2, 40, 90});
    BitVect_Or(longSrc, shortDst);
    EXPECT_EQ(shortDst->data[0], 0x6u);
    // Equal when the longer one's extra words are zero.
    BitVector *two = Make(63, {3, 33}), *three = Make(95, {3, 33});
    EXPECT_TRUE(BitVect_Equal(two, three));
    BitVect_SetBit(70, three);
    EXPECT_FALSE(BitVect_Equal(two, three));
    EXPECT_FALSE(BitVect_IsSubset(three, two));
    EXPECT_TRUE(BitVect_IsSubset(two, three));
    // A copy into a longer vector zeroes the rest.
    BitVector *wide = Make(95, {80});
    BitVect_Copy(two, wide);
    EXPECT_TRUE(BitVect_Equal(two, wide));
    BitVect_AndNot(Make(63, {3}), wide);
    EXPECT_FALSE(BitVect_TestBit(3, wide));
    EXPECT_TRUE(BitVect_TestBit(33, wide));
}

TEST_F(BitVectorTest, CountsRangesAcrossBytesAndWords)
{
    BitVector *v = Make(200);
    BitVect_SetAll(v);
    struct Row {
        uint32_t lo, hi, count;
    } rows[] = {{0, 0, 0}, {0, 7, 7}, {3, 13, 10}, {0, 64, 64}, {5, 100, 95}, {0, 224, 224}};
    for (const Row &r : rows)
        EXPECT_EQ(BitVect_CountRange(v, r.lo, r.hi), r.count) << r.lo << ".." << r.hi;
    BitVector *sparse = Make(200, {1, 9, 64, 65, 130, 199});
    EXPECT_EQ(BitVect_CountRange(sparse, 2, 131), 4u);
    EXPECT_EQ(BitVect_CountBits(sparse), 6u);
    EXPECT_ANY_THROW(BitVect_CountRange(sparse, 9, 3));
    EXPECT_ANY_THROW(BitVect_CountRange(sparse, 0, 225));
}

}  // namespace
