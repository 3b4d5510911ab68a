#include "PoolFixture.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kKB = 1024;
constexpr std::int32_t kHeader = sizeof(MemPoolBlock);

MemPool &Pool(MemPoolId id) { return Mem_PoolTable[id]; }

int gHookCalls = 0;
void CountingHook() { ++gHookCalls; }

std::uint32_t Taken(MemPoolId id, std::uint32_t size)
{
    char *before = Pool(id).nextFree;
    void *memory = Mem_PoolAlloc(Pool(id), size);
    EXPECT_EQ(memory, before);
    return static_cast<std::uint32_t>(Pool(id).nextFree - before);
}

std::vector<std::uint32_t> BlockSizes(MemPoolId id)
{
    std::vector<std::uint32_t> sizes;
    for (MemPoolBlock *block = Pool(id).blocks; block; block = block->next)
        sizes.push_back(block->size);
    return sizes;
}

TEST_F(PoolTest, CompilerRoundsEveryRequestUpToEightBytes)
{
    struct Case {
        std::uint32_t size, taken;
    } cases[] = {{0, 0}, {1, 8}, {2, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {1000, 1000}, {1001, 1008}};
    for (const Case &c : cases)
        EXPECT_EQ(Taken(kMemPoolFunction, c.size), c.taken) << "size " << c.size;
}

class ResourceCompilerPoolTest : public PoolTest {
    SupportBuild Build() const override { return SupportBuild::ResourceCompiler; }
};

TEST_F(ResourceCompilerPoolTest, RoundsDownToFourAndAddsFour)
{
    struct Case {
        std::uint32_t size, taken;
    } cases[] = {{0, 4}, {1, 4}, {3, 4}, {4, 8}, {7, 8}, {8, 12}, {9, 12}, {12, 16}};
    for (const Case &c : cases) {
        Mem_ResetPreprocessorPool();
        EXPECT_EQ(Taken(kMemPoolPreprocessor, c.size), c.taken) << "size " << c.size;
    }
}

TEST_F(ResourceCompilerPoolTest, RecordsStayAlignedForHostPointers)
{
    // 1 takes 4 bytes; the next record skips to the following 8-byte boundary.
    auto *first = static_cast<char *>(Mem_GlobalAlloc(1));
    auto *second = static_cast<char *>(Mem_GlobalAlloc(8));
    auto *third = static_cast<char *>(Mem_GlobalAlloc(16));
    EXPECT_EQ(second - first, 8);
    EXPECT_EQ(third - second, 16);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(third) % 8, 0u);

    // A block whose free space starts at 4 mod 8 is only chosen when the
    // request fits after the skip.
    MemPool &pool = Pool(kMemPoolFunction);
    Mem_FunctionAlloc(static_cast<std::uint32_t>(pool.bytesLeft) - 16);  // leaves 12 at 4 mod 8
    ASSERT_EQ(pool.bytesLeft, 12);
    MemPoolBlock *firstBlock = pool.current;
    void *next = Mem_FunctionAlloc(8);  // takes 12 bytes but needs 16 here: a new block
    EXPECT_NE(pool.current, firstBlock);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(next) % 8, 0u);
    EXPECT_EQ(firstBlock->free, 12);
}

TEST_F(ResourceCompilerPoolTest, HasFourPoolsWithItsOwnSizes)
{
    // Temporary memory of twice the first-block size is granted by the host.
    EXPECT_EQ(BlockSizes(kMemPoolGlobal), std::vector<std::uint32_t>{2 * 224 * kKB});
    EXPECT_EQ(BlockSizes(kMemPoolFunction), std::vector<std::uint32_t>{2 * 64 * kKB});
    EXPECT_EQ(BlockSizes(kMemPoolPreprocessor), std::vector<std::uint32_t>{2 * 16 * kKB});
    EXPECT_EQ(BlockSizes(kMemPoolOptimizer), std::vector<std::uint32_t>{2 * 16 * kKB});
    EXPECT_TRUE(BlockSizes(kMemPoolScheduler).empty());
    EXPECT_EQ(Pool(kMemPoolGlobal).growthSize, 32 * kKB);
    EXPECT_EQ(Pool(kMemPoolFunction).growthSize, 32 * kKB);
    EXPECT_EQ(Pool(kMemPoolPreprocessor).growthSize, 16 * kKB);
    EXPECT_EQ(Pool(kMemPoolOptimizer).growthSize, 16 * kKB);
}

TEST_F(PoolTest, StartUpGivesEachPoolItsFirstBlockAndGrowthSize)
{
    struct Case {
        MemPoolId id;
        std::uint32_t first, growth;
    } cases[] = {
        {kMemPoolGlobal, 512 * kKB, 256 * kKB},     {kMemPoolFunction, 256 * kKB, 128 * kKB},
        {kMemPoolPreprocessor, 16 * kKB, 16 * kKB}, {kMemPoolOptimizer, 256 * kKB, 256 * kKB},
        {kMemPoolScheduler, 16 * kKB, 16 * kKB},
    };
    std::uint32_t total = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(BlockSizes(c.id), std::vector<std::uint32_t>{2 * c.first}) << c.id;
        EXPECT_EQ(Pool(c.id).growthSize, c.growth) << c.id;
        EXPECT_EQ(Pool(c.id).bytesLeft, static_cast<std::int32_t>(2 * c.first) - kHeader) << c.id;
        total += 2 * c.first;
    }
    EXPECT_EQ(Mem_TotalPoolSize(), total);
    EXPECT_EQ(Mem_GlobalPoolSize(), 2 * 512 * kKB);
}

TEST_F(PoolTest, ZeroByteRequestLeavesThePoolUnchanged)
{
    Mem_GlobalAlloc(24);
    MemPool before = Pool(kMemPoolGlobal);
    EXPECT_EQ(Mem_GlobalAlloc(0), before.nextFree);
    EXPECT_EQ(Pool(kMemPoolGlobal).nextFree, before.nextFree);
    EXPECT_EQ(Pool(kMemPoolGlobal).bytesLeft, before.bytesLeft);
}

TEST_F(PoolTest, LargeRequestGetsABlockOfGrowthPlusRequest)
{
    // Temporary memory of twice the size is granted first.
    std::uint32_t request = 1000 * kKB;
    Mem_SchedulerAlloc(request);
    EXPECT_EQ(BlockSizes(kMemPoolScheduler).front(), 2 * (16 * kKB + request));

    // Refused doubled temporary memory: exactly the growth size plus the request.
    RefusingHost::Install();
    RefusingHost::refuseTempAbove = 16 * kKB + 2 * request;
    Mem_SchedulerAlloc(2 * request);
    EXPECT_EQ(BlockSizes(kMemPoolScheduler).front(), 16 * kKB + 2 * request);
    EXPECT_EQ(RefusingHost::tempCalls, 2);
    EXPECT_EQ(RefusingHost::plainCalls, 0);
}

TEST_F(PoolTest, FallsBackFromTemporaryToOrdinaryMemoryThenToTheHook)
{
    RefusingHost::Install();
    RefusingHost::refuseTempAbove = 0;
    Mem_PreprocessorAlloc(100 * kKB);
    EXPECT_EQ(RefusingHost::tempCalls, 2);
    EXPECT_EQ(RefusingHost::plainCalls, 1);
    EXPECT_EQ(BlockSizes(kMemPoolPreprocessor).front(), 16 * kKB + 100 * kKB);

    RefusingHost::refusePlain = true;
    Mem_SetOutOfMemoryHook(CountingHook);
    gHookCalls = 0;
    EXPECT_EQ(Mem_PreprocessorAlloc(200 * kKB), nullptr);
    EXPECT_EQ(gHookCalls, 1);

    // A hook that does not return (as the compiler's) leaves the allocation.
    Mem_SetOutOfMemoryHook(ThrowSupportAbort);
    EXPECT_THROW(Mem_PreprocessorAlloc(200 * kKB), SupportAbort);
}

TEST_F(PoolTest, RequestsBeyondAnyHandleGoToTheHook)
{
    Mem_SetOutOfMemoryHook(CountingHook);
    gHookCalls = 0;
    std::uint32_t blocks = static_cast<std::uint32_t>(BlockSizes(kMemPoolGlobal).size());
    for (std::uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF9u, 0x80000000u, 0x7FFFFFF0u}) {
        EXPECT_EQ(Mem_GlobalAlloc(size), nullptr) << size;
    }
    EXPECT_EQ(gHookCalls, 4);
    EXPECT_EQ(BlockSizes(kMemPoolGlobal).size(), blocks);
}

TEST_F(PoolTest, RequestThatFitsAnOlderBlockIsServedFromIt)
{
    // A large request forces a new block; the small remainder of the first
    // block stays available.
    MemPool &pool = Pool(kMemPoolFunction);
    MemPoolBlock *first = pool.current;
    Mem_FunctionAlloc(static_cast<std::uint32_t>(pool.bytesLeft) - 64);
    char *firstRest = pool.nextFree;
    Mem_FunctionAlloc(600 * kKB);
    MemPoolBlock *big = pool.current;
    ASSERT_NE(big, first);
    // Fill the big block up to 32 bytes.
    Mem_FunctionAlloc(static_cast<std::uint32_t>(pool.bytesLeft) - 32);
    EXPECT_EQ(pool.bytesLeft, 32);
    // 48 bytes do not fit the current block but fit the first one.
    EXPECT_EQ(Mem_FunctionAlloc(48), firstRest);
    EXPECT_EQ(pool.current, first);
    EXPECT_EQ(big->free, 32);
    EXPECT_EQ(BlockSizes(kMemPoolFunction).size(), 2u);
}

TEST_F(PoolTest, OlderBlocksAreSearchedNewestFirst)
{
    MemPool &pool = Pool(kMemPoolScheduler);
    MemPoolBlock *oldest = pool.current;
    Mem_SchedulerAlloc(static_cast<std::uint32_t>(pool.bytesLeft) - 200);
    Mem_SchedulerAlloc(40 * kKB);  // new block
    MemPoolBlock *middle = pool.current;
    Mem_SchedulerAlloc(static_cast<std::uint32_t>(pool.bytesLeft) - 200);
    Mem_SchedulerAlloc(40 * kKB);  // newest block
    MemPoolBlock *newest = pool.current;
    Mem_SchedulerAlloc(static_cast<std::uint32_t>(pool.bytesLeft) - 8);
    ASSERT_EQ(BlockSizes(kMemPoolScheduler).size(), 3u);
    Mem_SchedulerAlloc(100);
    EXPECT_EQ(pool.current, middle);
    EXPECT_NE(pool.current, oldest);
    EXPECT_NE(pool.current, newest);
}

TEST_F(PoolTest, ResetReusesTheNewestBlockThenTheOlderOnes)
{
    MemPool &pool = Pool(kMemPoolOptimizer);
    MemPoolBlock *oldest = pool.current;
    char *oldestStart = pool.nextFree;
    Mem_OptimizerAlloc(300 * kKB);
    Mem_OptimizerAlloc(600 * kKB);  // does not fit: a second, newer block
    MemPoolBlock *newest = pool.current;
    ASSERT_NE(newest, oldest);
    std::uint32_t blocks = static_cast<std::uint32_t>(BlockSizes(kMemPoolOptimizer).size());

    Mem_ResetOptimizerPool();
    EXPECT_EQ(pool.current, newest);
    EXPECT_EQ(Mem_OptimizerAlloc(16), reinterpret_cast<char *>(newest) + kHeader);
    // Fill the newest block; the next request goes to the oldest, from its start.
    Mem_OptimizerAlloc(static_cast<std::uint32_t>(pool.bytesLeft));
    EXPECT_EQ(Mem_OptimizerAlloc(16), oldestStart);
    EXPECT_EQ(pool.current, oldest);
    EXPECT_EQ(BlockSizes(kMemPoolOptimizer).size(), blocks);
}

TEST_F(PoolTest, ResetKeepsTheGrowthSizeOfUsedBytesAndGivesBackTheRestsPages)
{
#if defined(QZ_POISON_POOLS) && QZ_POISON_POOLS && !defined(QZ_ADDRESS_SANITIZER)
    GTEST_SKIP() << "a reset scribbles over the whole pool";
#endif
    // The function pool keeps 128 KB: the start of its newest block, which
    // is used first after the reset. Whole pages after that read as zero
    // again.
    MemPool &pool = Pool(kMemPoolFunction);
    const std::uint32_t kept = pool.growthSize;
    auto *older = static_cast<char *>(Mem_FunctionAlloc(300 * kKB));
    auto *newer = static_cast<char *>(Mem_FunctionAlloc(600 * kKB));
    ASSERT_NE(older + 300 * kKB, newer);
    std::memset(older, 0x5A, 300 * kKB);
    std::memset(newer, 0x5A, 600 * kKB);

    Mem_ResetFunctionPool();
    QZ_POOL_UNPOISON(older, 300 * kKB);
    QZ_POOL_UNPOISON(newer, 600 * kKB);
    struct Case {
        const char *at;
        int value;
    } cases[] = {
        {newer, 0x5A},
        {newer + kept - 1, 0x5A},
        {newer + kept + 8 * kKB, 0},
        {newer + 600 * kKB - 8 * kKB, 0},
        {older + 8 * kKB, 0},
        {older + 300 * kKB - 8 * kKB, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(static_cast<unsigned char>(*c.at), c.value) << "offset " << (c.at - newer);
}

TEST_F(PoolTest, ANewBlockIsAnIdleBlockOfAnotherPoolBeforeTheHosts)
{
    // The optimizer pool grows a second block for one function and is reset:
    // its newest block stays current, the older one is idle.
    MemPool &optimizer = Pool(kMemPoolOptimizer);
    MemPoolBlock *idle = optimizer.current;
    Mem_OptimizerAlloc(600 * kKB);
    ASSERT_NE(optimizer.current, idle);
    Mem_ResetOptimizerPool();
    // A record in its current block keeps that block the pool's own.
    Mem_OptimizerAlloc(8);

    RefusingHost::Install();
    MemPool &function = Pool(kMemPoolFunction);
    auto fill = [](MemPool &pool) { Mem_PoolAlloc(pool, static_cast<std::uint32_t>(pool.bytesLeft)); };
    fill(function);
    // Larger than the idle block: the host's.
    Mem_FunctionAlloc(idle->size);
    EXPECT_EQ(RefusingHost::tempCalls, 1);
    // It fits: taken over, from its start, without asking the host.
    fill(function);
    EXPECT_EQ(Mem_FunctionAlloc(64), reinterpret_cast<char *>(idle) + kHeader);
    EXPECT_EQ(function.current, idle);
    EXPECT_EQ(RefusingHost::tempCalls, 1);
    EXPECT_EQ(BlockSizes(kMemPoolFunction).size(), 3u);
    EXPECT_EQ(BlockSizes(kMemPoolOptimizer).size(), 1u);

    // A pool's own idle blocks come first.
    Mem_ResetFunctionPool();
    for (int block = 0; block < 3; ++block) {
        Mem_FunctionAlloc(8);
        fill(function);
    }
    EXPECT_EQ(BlockSizes(kMemPoolFunction).size(), 3u);
    EXPECT_EQ(RefusingHost::tempCalls, 1);
    // Blocks holding records are not taken: the host's again.
    Mem_FunctionAlloc(64);
    EXPECT_EQ(RefusingHost::tempCalls, 2);
    fill(optimizer);
    Mem_OptimizerAlloc(64);
    EXPECT_EQ(RefusingHost::tempCalls, 3);
    EXPECT_EQ(BlockSizes(kMemPoolOptimizer).size(), 2u);
    EXPECT_EQ(BlockSizes(kMemPoolFunction).size(), 4u);
}

// Whether a record is the function pool's follows the blocks as they come
// and go between pools, also when the question was asked before they moved.
TEST_F(PoolTest, FunctionPoolMembershipFollowsItsBlocks)
{
    MemPool &optimizer = Pool(kMemPoolOptimizer);
    MemPool &function = Pool(kMemPoolFunction);
    char *first = static_cast<char *>(Mem_FunctionAlloc(8));
    char *global = static_cast<char *>(Mem_GlobalAlloc(8));
    EXPECT_TRUE(Mem_InFunctionPool(first));
    EXPECT_FALSE(Mem_InFunctionPool(global));
    EXPECT_FALSE(Mem_InFunctionPool(function.blocks));  // the header is not a record's

    // An optimizer block left idle by its reset, asked about while it is not
    // the function pool's.
    MemPoolBlock *idle = optimizer.current;
    Mem_OptimizerAlloc(600 * kKB);
    Mem_ResetOptimizerPool();
    Mem_OptimizerAlloc(8);
    char *inIdle = reinterpret_cast<char *>(idle) + kHeader;
    EXPECT_FALSE(Mem_InFunctionPool(inIdle));

    // A block of the host's, then the idle one taken over.
    RefusingHost::Install();
    auto fill = [](MemPool &pool) { Mem_PoolAlloc(pool, static_cast<std::uint32_t>(pool.bytesLeft)); };
    fill(function);
    char *grown = static_cast<char *>(Mem_FunctionAlloc(idle->size));
    EXPECT_TRUE(Mem_InFunctionPool(grown));
    EXPECT_TRUE(Mem_InFunctionPool(grown + idle->size - 1));
    fill(function);
    EXPECT_EQ(Mem_FunctionAlloc(64), inIdle);
    EXPECT_TRUE(Mem_InFunctionPool(inIdle));
    EXPECT_TRUE(Mem_InFunctionPool(first));
    EXPECT_FALSE(Mem_InFunctionPool(global));
}

TEST_F(PoolTest, AnIdleCurrentBlockGoesFirstAndItsPoolServesAndResetsWithoutIt)
{
    MemPool &optimizer = Pool(kMemPoolOptimizer);
    MemPoolBlock *older = optimizer.current;
    Mem_OptimizerAlloc(600 * kKB);
    MemPoolBlock *newer = optimizer.current;
    Mem_ResetOptimizerPool();
    MemPool &function = Pool(kMemPoolFunction);
    auto fill = [](MemPool &pool) { Mem_PoolAlloc(pool, static_cast<std::uint32_t>(pool.bytesLeft)); };

    // The current block goes before the older idle one; the pool keeps that
    // one as current, untouched since the reset.
    fill(function);
    EXPECT_EQ(Mem_FunctionAlloc(64), reinterpret_cast<char *>(newer) + kHeader);
    EXPECT_EQ(optimizer.current, older);
    EXPECT_EQ(optimizer.bytesLeft, static_cast<std::int32_t>(older->size) - kHeader);
    // That one goes as well, as an idle current block.
    fill(function);
    EXPECT_EQ(Mem_FunctionAlloc(64), reinterpret_cast<char *>(older) + kHeader);
    ASSERT_EQ(optimizer.blocks, nullptr);
    EXPECT_EQ(optimizer.current, nullptr);

    // Left with no block, the pool's reset leaves it as it is, and a request,
    // a zero-byte one too, gets memory of its own.
    Mem_ResetOptimizerPool();
    EXPECT_EQ(optimizer.blocks, nullptr);
    void *zero = Mem_OptimizerAlloc(0);
    ASSERT_NE(optimizer.current, nullptr);
    EXPECT_EQ(zero, reinterpret_cast<char *>(optimizer.current) + kHeader);
    EXPECT_NE(Mem_OptimizerAlloc(16), nullptr);
    EXPECT_EQ(BlockSizes(kMemPoolOptimizer).size(), 1u);
}

TEST_F(PoolTest, FunctionPoolResetWaitsForTheLastUnlock)
{
    MemPool &pool = Pool(kMemPoolFunction);
    char *start = pool.nextFree;
    Mem_FunctionAlloc(64);
    Mem_LockFunctionPool();
    Mem_LockFunctionPool();
    Mem_UnlockFunctionPool();
    Mem_ResetFunctionPool();
    EXPECT_EQ(pool.nextFree, start + 64) << "reset while locked";
    Mem_UnlockFunctionPool();
    Mem_UnlockFunctionPool();  // one more than locked: ignored
    Mem_ResetFunctionPool();
    EXPECT_EQ(pool.nextFree, start);
    Mem_FunctionAlloc(8);
    Mem_LockFunctionPool();  // the extra unlock did not leave the counter below zero
    Mem_ResetFunctionPool();
    EXPECT_EQ(pool.nextFree, start + 8);
    Mem_UnlockFunctionPool();
}

TEST_F(PoolTest, EachResetEmptiesOnlyItsPool)
{
    struct Case {
        MemPoolId id;
        void (*reset)();
    } cases[] = {{kMemPoolFunction, Mem_ResetFunctionPool},
                 {kMemPoolPreprocessor, Mem_ResetPreprocessorPool},
                 {kMemPoolOptimizer, Mem_ResetOptimizerPool},
                 {kMemPoolScheduler, Mem_ResetSchedulerPool}};
    for (const Case &c : cases) {
        char *start = Pool(c.id).nextFree;
        Mem_PoolAlloc(Pool(c.id), 128);
        char *global = static_cast<char *>(Mem_GlobalAlloc(8));
        c.reset();
        EXPECT_EQ(Pool(c.id).nextFree, start) << c.id;
        EXPECT_EQ(Pool(kMemPoolGlobal).nextFree, global + 8) << c.id;
    }
}

TEST_F(PoolTest, FreeAllClearsEveryDescriptor)
{
    Mem_GlobalAlloc(2000 * kKB);
    Mem_FreeAllPools();
    for (const MemPool &pool : Mem_PoolTable) {
        EXPECT_EQ(pool.blocks, nullptr);
        EXPECT_EQ(pool.current, nullptr);
        EXPECT_EQ(pool.growthSize, 0u);
        EXPECT_EQ(pool.bytesLeft, 0);
    }
    EXPECT_EQ(Mem_TotalPoolSize(), 0u);
    ASSERT_EQ(Mem_InitPools(ThrowSupportAbort), 0);  // and the cycle starts again
}

TEST(MemPoolStartUp, FailureCallsNoHookAndAnswersMinusOne)
{
    StartSupportForTest(SupportBuild::Compiler);
    RefusingHost::Install();
    RefusingHost::refuseTempAbove = 0;
    RefusingHost::refusePlain = true;
    gHookCalls = 0;
    EXPECT_EQ(Mem_InitPools(CountingHook), -1);
    EXPECT_EQ(gHookCalls, 0);
    EXPECT_EQ(Mem_GetOutOfMemoryHook(), CountingHook);
    Mem_FreeAllPools();

    // Only the doubled first blocks refused: every pool still starts.
    RefusingHost::Install();
    RefusingHost::refuseTempAbove = 512 * kKB;
    EXPECT_EQ(Mem_InitPools(CountingHook), 0);
    EXPECT_EQ(Mem_GlobalPoolSize(), 512 * kKB);
    Mem_FreeAllPools();
    SupportBuild_SetHandleCalls(nullptr);
    SupportBuild_Stop();
}

TEST(MemPoolStartUp, GlobalPoolAlone)
{
    StartSupportForTest(SupportBuild::Compiler);
    ASSERT_EQ(Mem_InitGlobalPool(CountingHook), 0);
    EXPECT_EQ(Mem_GlobalPoolSize(), 2 * 512 * kKB);
    EXPECT_EQ(Mem_TotalPoolSize(), 2 * 512 * kKB);
    EXPECT_EQ(Pool(kMemPoolGlobal).growthSize, 256 * kKB);
    EXPECT_EQ(Pool(kMemPoolFunction).blocks, nullptr);
    EXPECT_EQ(Mem_GetOutOfMemoryHook(), CountingHook);
    Mem_FreeAllPools();
    SupportBuild_Stop();
}

TEST(MemClear, ClearsExactlyCountBytes)
{
    unsigned char bytes[8];
    std::memset(bytes, 0xAB, sizeof bytes);
    Mem_Clear(bytes + 1, 6);
    const unsigned char expected[8] = {0xAB, 0, 0, 0, 0, 0, 0, 0xAB};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
}

#if defined(QZ_ADDRESS_SANITIZER) && defined(QZ_POISON_POOLS) && QZ_POISON_POOLS
constexpr bool kPoisonedPools = true;
#else
constexpr bool kPoisonedPools = false;
#endif

using PoolDeathTest = PoolTest;

TEST_F(PoolDeathTest, UseAfterResetIsCaught)
{
    if (!kPoisonedPools)
        GTEST_SKIP() << "needs the sanitizer build";
    auto *record = static_cast<volatile int *>(Mem_FunctionAlloc(sizeof(int)));
    *record = 1;
    Mem_ResetFunctionPool();
    EXPECT_DEATH(*record = 2, "use-after-poison");
}

}  // namespace
