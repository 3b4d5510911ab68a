/*
 * Checks a chunk allocator layered on the memory pools by the addresses it returns and by the
 * contents of live memory. Requests are cut from superblocks, and freed chunks merge with free
 * neighbours and are handed out again. The optimizer heap draws on the optimizer pool and ends
 * with that pool's reset, while a global heap beside it survives. Many expectations compare exact
 * addresses, so they depend on a fresh heap and on the order of allocations and frees within each
 * test.
 */
#include "PoolFixture.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using IroMallocTest = PoolTest;

char *Alloc(std::uint32_t size) { return static_cast<char *>(IroMalloc_Alloc(size)); }

TEST_F(IroMallocTest, SmallRequestsTakeAtLeastEightyBytes)
{
    // Chunks of a fresh superblock lie back to back, so the distance to the
    // next allocation is the chunk size.
    struct Case {
        std::uint32_t size, chunk;
    } cases[] = {{1, 80}, {8, 80}, {72, 80}, {73, 88}, {80, 88}, {81, 96}, {1000, 1008}};
    // A chunk is the request plus 8 bytes, rounded up to 8, and at least 80: 73 + 8 = 81 gives 88.
    // Nothing is freed in the loop, so no earlier gap can serve a later request and spoil the
    // distances.
    for (const Case &c : cases) {
        char *first = Alloc(c.size);
        char *second = Alloc(1);
        EXPECT_EQ(second - first, static_cast<std::ptrdiff_t>(c.chunk)) << "size " << c.size;
    }
}

TEST_F(IroMallocTest, LargeRequestMakesASuperblockRoundedToPages)
{
    // 70000 + 8 = 70008, plus 24, rounded up to 4096: 73728 bytes, leaving
    // one free chunk of 73728 - 24 - 70008 = 3696 bytes.
    char *big = Alloc(70000);
    // With its 8 bytes this request is exactly 3696, so it uses up the free chunk.
    char *rest = Alloc(3696 - 8);
    EXPECT_EQ(rest, big + 70008);
    char *elsewhere = Alloc(1);
    EXPECT_TRUE(elsewhere < big || elsewhere >= big + 73728) << "the superblock had no room left";

    // One byte more than the remainder would not have fitted.
    IroMalloc_Free(rest);
    // 3689 + 8 = 3697 rounds up to 3704, more than the 3696 bytes free.
    char *tooLarge = Alloc(3696 - 8 + 1);
    EXPECT_TRUE(tooLarge < big || tooLarge >= big + 73728);
}

TEST_F(IroMallocTest, NeighboursCoalesceAndAreReused)
{
    char *a = Alloc(100);  // 112-byte chunks
    char *b = Alloc(100);
    // The guard separates the two chunks from the free rest of the superblock, so the merged chunk
    // is exactly 224 bytes.
    char *guard = Alloc(100);
    IroMalloc_Free(a);
    IroMalloc_Free(b);
    // 216 + 8 = 224 needs both chunks; neither 112-byte chunk could serve it alone.
    EXPECT_EQ(Alloc(2 * 112 - 8), a);
    IroMalloc_Free(guard);
}

TEST_F(IroMallocTest, FreeingTheLaterNeighbourFirstAlsoCoalesces)
{
    char *a = Alloc(200);  // 208-byte chunks
    char *b = Alloc(200);
    char *c = Alloc(200);
    char *guard = Alloc(200);
    // Freeing a must merge forward into b, and freeing c must merge backward into the result. The
    // request of 616 + 8 = 624 bytes fits at a only if both merges happened.
    IroMalloc_Free(b);
    IroMalloc_Free(a);
    IroMalloc_Free(c);
    EXPECT_EQ(Alloc(3 * 208 - 8), a);
    IroMalloc_Free(guard);
}

TEST_F(IroMallocTest, MemoryIsUsableAndFreedPiecesAreReused)
{
    // The sizes run from 16 to 2536 bytes and add up to 81664, more than one 65536-byte superblock
    // holds.
    char *pieces[64];
    for (int i = 0; i < 64; ++i) {
        pieces[i] = Alloc(static_cast<std::uint32_t>(16 + i * 40));
        std::memset(pieces[i], i, 16 + static_cast<std::size_t>(i) * 40);
    }
    // Every second piece goes, so each freed piece had live neighbours whose bytes must survive
    // the frees.
    for (int i = 0; i < 64; i += 2)
        IroMalloc_Free(pieces[i]);
    for (int i = 1; i < 64; i += 2) {
        for (std::size_t j = 0; j < 16 + static_cast<std::size_t>(i) * 40; ++j)
            ASSERT_EQ(pieces[i][j], static_cast<char>(i)) << i;
    }
    // A freed piece serves a request of its size again.
    char *again = Alloc(16);
    // Which freed piece is chosen is left open; the start of one of them is enough.
    bool reused = false;
    for (int i = 0; i < 64; i += 2)
        reused |= again == pieces[i];
    EXPECT_TRUE(reused);
}

TEST_F(IroMallocTest, AnEmptiedSuperblockIsUsedAgain)
{
    char *a = Alloc(1000);
    char *b = Alloc(2000);
    IroMalloc_Free(b);
    IroMalloc_Free(a);
    // The emptied superblock is one free chunk again: the next requests come
    // from it, up to its whole size, before any new superblock is taken.
    char *c = Alloc(1000);
    EXPECT_EQ(c, a);
    IroMalloc_Free(c);
    // 65504 + 8 + 24 = 65536, so this fits only if the whole superblock is a single free chunk.
    char *whole = Alloc(65536 - 24 - 8);
    EXPECT_EQ(whole, a);
}

TEST_F(IroMallocTest, OptimizerPoolResetEmptiesOnlyTheOptimizerHeap)
{
    char *first = Alloc(500);
    char *global = static_cast<char *>(IroMalloc_AllocGlobal(500));
    std::memset(global, 0x5A, 500);
    // This needs a superblock of its own, so the reset has more than the first one to drop.
    Alloc(100000);
    Mem_ResetOptimizerPool();
    // The pool restarts where it started, and so does the heap.
    EXPECT_EQ(Alloc(500), first);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(global[i], 0x5A);
    IroMalloc_Free(global);
}

// The pool allocation function passed as the source selects the heap. The global and optimizer
// ones are accepted, and the function pool's ends in SupportAbort.
TEST_F(IroMallocTest, SourcesSelectTheirHeap)
{
    char *global = static_cast<char *>(IroMalloc_AllocFrom(64, Mem_GlobalAlloc));
    char *optimizer = static_cast<char *>(IroMalloc_AllocFrom(64, Mem_OptimizerAlloc));
    // A block's size counts from its header, so the range tested starts at the block itself.
    auto inPool = [](const char *p, MemPoolId id) {
        for (MemPoolBlock *block = Mem_PoolTable[id].blocks; block; block = block->next) {
            const char *start = reinterpret_cast<const char *>(block);
            if (p >= start && p < start + block->size)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(inPool(global, kMemPoolGlobal));
    EXPECT_TRUE(inPool(optimizer, kMemPoolOptimizer));
    EXPECT_THROW(IroMalloc_AllocFrom(64, Mem_FunctionAlloc), SupportAbort);
    EXPECT_TRUE(inPool(static_cast<char *>(IroMalloc_ArenaAlloc(8)), kMemPoolOptimizer));
}

// The refused product is 0x10000 * 0x10001 = 0x100010000, which would wrap to 65536 in 32 bits and
// yield a block far too small.
TEST_F(IroMallocTest, ZeroSizeNullAndCalloc)
{
    EXPECT_EQ(IroMalloc_Alloc(0), nullptr);
    IroMalloc_Free(nullptr);
    IroMalloc_Release(nullptr);

    // The 0xFF bytes make a missing clear visible if the 10 * 40 = 400 bytes below land on this
    // memory.
    char *dirty = Alloc(400);
    std::memset(dirty, 0xFF, 400);
    IroMalloc_Free(dirty);
    auto *zeroed = static_cast<unsigned char *>(IroMalloc_Calloc(10, 40, Mem_OptimizerAlloc));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(zeroed[i], 0) << i;
    IroMalloc_Release(zeroed);

    // A product that does not fit 32 bits is refused, not wrapped.
    EXPECT_EQ(IroMalloc_Calloc(0x10000, 0x10001, Mem_OptimizerAlloc), nullptr);
    EXPECT_EQ(IroMalloc_Calloc(0, 16, Mem_OptimizerAlloc), nullptr);
}

TEST_F(IroMallocTest, RandomTrafficKeepsEveryPieceIntact)
{
    struct Piece {
        unsigned char *memory;
        std::uint32_t size;
        unsigned char fill;
    };
    std::vector<Piece> live;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the modulo operations.
        return seed >> 8;
    };
    for (int step = 0; step < 20000; ++step) {
        if (live.empty() || next() % 3 != 0) {
            // Sizes start at 1 because a zero request returns null, which the memset below must
            // not get.
            std::uint32_t size = next() % 4 == 0 ? 1 + next() % 20000 : 1 + next() % 300;
            auto *memory = static_cast<unsigned char *>(IroMalloc_Alloc(size));
            auto fill = static_cast<unsigned char>(step);
            std::memset(memory, fill, size);
            live.push_back({memory, size, fill});
        } else {
            std::size_t index = next() % live.size();
            Piece piece = live[index];
            for (std::uint32_t i = 0; i < piece.size; ++i)
                ASSERT_EQ(piece.memory[i], piece.fill) << "step " << step;
            IroMalloc_Free(piece.memory);
            // The last entry fills the gap, as the order of live pieces does not matter.
            live[index] = live.back();
            live.pop_back();
        }
    }
    for (const Piece &piece : live)
        IroMalloc_Free(piece.memory);
}

TEST_F(IroMallocTest, ExhaustedPoolEndsTheCompile)
{
    RefusingHost::Install();
    RefusingHost::refuseTempAbove = 0;
    RefusingHost::refusePlain = true;
    EXPECT_THROW(Alloc(1000000), SupportAbort);
    // With 8 and 24 bytes added and rounding to pages, this size reaches 2^32, which is 0 in 32
    // bits. It must end in the abort, not in a tiny superblock.
    EXPECT_THROW(Alloc(0xFFFFFF00u), SupportAbort);
}

}  // namespace
