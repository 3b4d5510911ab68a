#include "FrontEnd/Common/MemPool.h"

#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "Src/OSLib/Posix.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

MemPool Mem_PoolTable[kMemPoolCount];
bool Mem_RoundByFour = false;

namespace {
constexpr std::uint32_t kKB = 1024;
}  // namespace

const MemPoolTable Mem_CompilerPoolTable = {
    5,
    {512 * kKB, 256 * kKB, 16 * kKB, 256 * kKB, 16 * kKB},
    {256 * kKB, 128 * kKB, 16 * kKB, 256 * kKB, 16 * kKB},
    false,
    true,
};
const MemPoolTable Mem_ResourceCompilerPoolTable = {
    4, {224 * kKB, 64 * kKB, 16 * kKB, 16 * kKB, 0}, {32 * kKB, 32 * kKB, 16 * kKB, 16 * kKB, 0}, true, false,
};

namespace {

MemOutOfMemoryHook gOutOfMemoryHook = nullptr;
std::int16_t gFunctionPoolNesting = 0;

constexpr std::int32_t kHeaderSize = sizeof(MemPoolBlock);
static_assert(kHeaderSize % 8 == 0, "the usable area must stay 8-aligned");

const MemPoolTable &Sizes() { return *SupportBuild_Setup().pools; }

// Freed-pool memory is made unreadable in sanitizer builds (and scribbled
// over in other poisoning builds), so a record used after its pool's reset
// is caught where it is touched.
void PoisonFreeArea([[maybe_unused]] char *start, [[maybe_unused]] std::uint32_t size)
{
#if defined(QZ_POISON_POOLS) && QZ_POISON_POOLS
#if defined(QZ_ADDRESS_SANITIZER)
    ASAN_POISON_MEMORY_REGION(start, size);
#else
    std::memset(start, 0xDD, size);
#endif
#endif
}

char *BlockStart(MemPoolBlock *block) { return reinterpret_cast<char *>(block); }

char *BlockFreeStart(MemPoolBlock *block) { return BlockStart(block) + block->size - block->free; }

// Counts the changes of any pool's block list, so that what is derived from
// the lists knows when to derive it again.
std::uint64_t gBlockListChanges = 1;

// The usable ranges of the function pool's blocks, sorted, as of the change
// count beside them: a large function has hundreds of blocks, and asking of
// each expression whether it lives there walked all of them.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> gFunctionRanges;
std::uint64_t gFunctionRangesAt = 0;

// Per pool: whether its current block became current at its reset. Only
// such a block, still unused, may go to another pool; a block fresh from the
// host is some pool's first or about to be used.
bool gCurrentFromReset[kMemPoolCount];

void MakeCurrent(MemPool &pool, MemPoolBlock *block)
{
    gCurrentFromReset[&pool - Mem_PoolTable] = false;
    pool.current = block;
    pool.bytesLeft = block->free;
    pool.nextFree = BlockFreeStart(block);
}

// Moves to `pool` a block that another pool emptied at its reset and has not
// used since, when one holds `size` bytes: the memory a function's optimizer
// records took serves its code generation, and the other way round, instead
// of every pool keeping the most it ever needed. The global pool is never
// reset, so its blocks are never looked at. An idle pool's current block is
// taken first: its reset left the start of it resident, and the new owner
// reuses those pages where another block would need new ones. The pool it
// leaves makes its newest remaining block current, or gets a block again at
// its next request.
MemPoolBlock *TakeIdleBlock(MemPool &pool, std::uint64_t size)
{
    auto unused = [](const MemPoolBlock *block, std::int32_t free) {
        return free == static_cast<std::int32_t>(block->size) - kHeaderSize;
    };
    auto moveTo = [&pool](MemPool &owner, MemPoolBlock **link) {
        MemPoolBlock *block = *link;
        *link = block->next;
        if (block == owner.current) {
            block->free = owner.bytesLeft;
            if (owner.blocks) {
                // Untouched since the reset too, as the one taken was.
                MakeCurrent(owner, owner.blocks);
                gCurrentFromReset[&owner - Mem_PoolTable] = true;
            } else {
                gCurrentFromReset[&owner - Mem_PoolTable] = false;
                // Below any request, a zero-byte one too: the next one
                // finds the pool without blocks on the slow path.
                owner.current = nullptr;
                owner.nextFree = nullptr;
                owner.bytesLeft = -1;
            }
        }
        block->next = pool.blocks;
        pool.blocks = block;
        ++gBlockListChanges;
        MakeCurrent(pool, block);
        return block;
    };
    for (int id = kMemPoolGlobal + 1; id < kMemPoolCount; ++id) {
        MemPool &owner = Mem_PoolTable[id];
        if (&owner == &pool || !gCurrentFromReset[id] || owner.current->size < size ||
            !unused(owner.current, owner.bytesLeft))
            continue;
        for (MemPoolBlock **link = &owner.blocks; *link; link = &(*link)->next)
            if (*link == owner.current)
                return moveTo(owner, link);
    }
    for (int id = kMemPoolGlobal + 1; id < kMemPoolCount; ++id) {
        MemPool &owner = Mem_PoolTable[id];
        if (&owner == &pool)
            continue;
        for (MemPoolBlock **link = &owner.blocks; *link; link = &(*link)->next) {
            MemPoolBlock *block = *link;
            if (block == owner.current || block->size < size || !unused(block, block->free))
                continue;
            return moveTo(owner, link);
        }
    }
    return nullptr;
}

// Gets a block that holds at least `request` bytes beyond the growth size:
// an idle block of another pool, else temporary memory of twice the size.
// Null when the host has none.
MemPoolBlock *NewBlock(MemPool &pool, std::uint64_t request)
{
    const SupportHandleCalls &host = SupportBuild_HandleCalls();
    std::uint64_t size = std::uint64_t{pool.growthSize} + request;
    // A pool that was never started has no growth size to hold the header.
    if (size < request + kHeaderSize)
        size = request + kHeaderSize;
    if (size > 0x7FFFFFFFu)
        return nullptr;  // sizes past 2 GB are beyond any host handle
    if (MemPoolBlock *idle = TakeIdleBlock(pool, size))
        return idle;
    PluginOSHandle handle = nullptr;
    std::uint64_t granted = 0;
    if (2 * size <= 0x7FFFFFFFu && (handle = host.tempNewHandle(static_cast<std::int32_t>(2 * size))))
        granted = 2 * size;
    else if ((handle = host.tempNewHandle(static_cast<std::int32_t>(size))))
        granted = size;
    else if ((handle = host.newHandle(static_cast<std::int32_t>(size))))
        granted = size;
    else
        return nullptr;
    host.hLockHi(handle);
    auto *block = static_cast<MemPoolBlock *>(handle->master);
    block->next = pool.blocks;
    block->handle = handle;
    block->size = static_cast<std::uint32_t>(granted);
    block->free = static_cast<std::int32_t>(granted) - kHeaderSize;
    pool.blocks = block;
    ++gBlockListChanges;
    MakeCurrent(pool, block);
#if defined(QZ_POISON_POOLS) && QZ_POISON_POOLS && defined(QZ_ADDRESS_SANITIZER)
    PoisonFreeArea(pool.nextFree, static_cast<std::uint32_t>(block->free));
#endif
    return block;
}

// A pool keeps this many of the bytes it used across its reset; the pages of
// the rest go back to the system. One large function would otherwise leave
// its optimizer records resident while its code is generated, and every
// pool at the size of the largest function for the rest of the file.
std::uint32_t KeptAcrossReset(const MemPool &pool) { return pool.growthSize; }

void ResetPool(MemPool &pool)
{
    if (!pool.blocks)
        return;
    pool.current->free = pool.bytesLeft;
    // The newest block is the first used after the reset.
    std::uint32_t kept = KeptAcrossReset(pool);
    for (MemPoolBlock *block = pool.blocks; block; block = block->next) {
        std::uint32_t used = block->size - kHeaderSize - static_cast<std::uint32_t>(block->free);
        std::uint32_t keep = used < kept ? used : kept;
        kept -= keep;
        if (keep < used)
            OS_DiscardPages(BlockStart(block) + kHeaderSize + keep, used - keep);
        block->free = static_cast<std::int32_t>(block->size) - kHeaderSize;
        PoisonFreeArea(BlockStart(block) + kHeaderSize, static_cast<std::uint32_t>(block->free));
    }
    MakeCurrent(pool, pool.blocks);
    gCurrentFromReset[&pool - Mem_PoolTable] = true;
}

void ClearAllDescriptors()
{
    for (MemPool &pool : Mem_PoolTable)
        pool = MemPool{};
    ++gBlockListChanges;
    for (bool &fromReset : gCurrentFromReset)
        fromReset = false;
}

void StartUp()
{
    gOutOfMemoryHook = nullptr;
    gFunctionPoolNesting = 0;
    Mem_RoundByFour = Sizes().roundByFour;
    ClearAllDescriptors();
    const MemPoolTable &sizes = Sizes();
    for (int i = 0; i < sizes.count; ++i)
        Mem_PoolTable[i].growthSize = sizes.first[i];
}

std::uint32_t PoolSize(const MemPool &pool)
{
    std::uint32_t total = 0;
    for (MemPoolBlock *block = pool.blocks; block; block = block->next)
        total += block->size;
    return total;
}

}  // namespace

void *Mem_AllocSlow(MemPool &pool, std::uint64_t rounded)
{
    if (rounded <= 0x7FFFFFFFu) {
        if (pool.blocks) {
            pool.current->free = pool.bytesLeft;
            for (MemPoolBlock *block = pool.blocks; block; block = block->next) {
                std::uint32_t padding = Mem_AlignPadding(BlockFreeStart(block));
                if (std::int64_t{block->free} >= static_cast<std::int64_t>(rounded + padding)) {
                    MakeCurrent(pool, block);
                    return Mem_PoolAlloc(pool, static_cast<std::uint32_t>(rounded));
                }
            }
        }
        if (NewBlock(pool, rounded))
            return Mem_PoolAlloc(pool, static_cast<std::uint32_t>(rounded));
    }
    if (gOutOfMemoryHook)
        gOutOfMemoryHook();
    return nullptr;
}

int Mem_InitPools(MemOutOfMemoryHook hook)
{
    StartUp();
    const MemPoolTable &sizes = Sizes();
    bool allStarted = true;
    for (int i = 0; i < sizes.count; ++i) {
        if (!NewBlock(Mem_PoolTable[i], 0))
            allStarted = false;
    }
    for (int i = 0; i < sizes.count; ++i)
        Mem_PoolTable[i].growthSize = sizes.growth[i];
    gOutOfMemoryHook = hook;
    return allStarted ? 0 : -1;
}

int Mem_InitGlobalPool(MemOutOfMemoryHook hook)
{
    StartUp();
    MemPool &global = Mem_PoolTable[kMemPoolGlobal];
    NewBlock(global, 0);
    global.growthSize = Sizes().growth[kMemPoolGlobal];
    gOutOfMemoryHook = hook;
    return global.current ? 0 : -1;
}

void Mem_ResetFunctionPool()
{
    if (gFunctionPoolNesting == 0)
        ResetPool(Mem_PoolTable[kMemPoolFunction]);
}

void Mem_ResetPreprocessorPool() { ResetPool(Mem_PoolTable[kMemPoolPreprocessor]); }

void Mem_ResetOptimizerPool()
{
    ResetPool(Mem_PoolTable[kMemPoolOptimizer]);
    // Only a program whose table says so builds its optimizer heap here.
    if (Sizes().optimizerHeap) {
        IroMalloc_ForgetHeap(Mem_OptimizerAlloc);
        IroMalloc_InitHeap(Mem_OptimizerAlloc);
    }
}

void Mem_ResetSchedulerPool() { ResetPool(Mem_PoolTable[kMemPoolScheduler]); }

void Mem_LockFunctionPool() { ++gFunctionPoolNesting; }

void Mem_UnlockFunctionPool()
{
    if (gFunctionPoolNesting > 0)
        --gFunctionPoolNesting;
}

void Mem_FreeAllPools()
{
    const SupportHandleCalls &host = SupportBuild_HandleCalls();
    for (MemPool &pool : Mem_PoolTable) {
        MemPoolBlock *block = pool.blocks;
        while (block) {
            MemPoolBlock *next = block->next;
            QZ_POOL_UNPOISON(block, block->size);
            host.disposeHandle(block->handle);
            block = next;
        }
        pool = MemPool{};
    }
    ++gBlockListChanges;
    gFunctionRanges = {};
    for (bool &fromReset : gCurrentFromReset)
        fromReset = false;
    // The optimizer heaps' superblocks went with their pools.
    IroMalloc_ForgetAll();
}

MemOutOfMemoryHook Mem_GetOutOfMemoryHook() { return gOutOfMemoryHook; }

MemOutOfMemoryHook Mem_SetOutOfMemoryHook(MemOutOfMemoryHook hook)
{
    gOutOfMemoryHook = hook;
    return hook;
}

bool Mem_InFunctionPool(const void *memory)
{
    if (gFunctionRangesAt != gBlockListChanges) {
        gFunctionRanges.clear();
        for (MemPoolBlock *block = Mem_PoolTable[kMemPoolFunction].blocks; block; block = block->next) {
            auto start = reinterpret_cast<std::uintptr_t>(BlockStart(block));
            gFunctionRanges.emplace_back(start + kHeaderSize, start + block->size);
        }
        std::sort(gFunctionRanges.begin(), gFunctionRanges.end());
        gFunctionRangesAt = gBlockListChanges;
    }
    auto at = reinterpret_cast<std::uintptr_t>(memory);
    // The last range that starts at or below the address.
    auto after = std::upper_bound(gFunctionRanges.begin(), gFunctionRanges.end(),
                                  std::pair<std::uintptr_t, std::uintptr_t>(at, UINTPTR_MAX));
    return after != gFunctionRanges.begin() && at < std::prev(after)->second;
}

std::uint32_t Mem_TotalPoolSize()
{
    std::uint32_t total = 0;
    for (const MemPool &pool : Mem_PoolTable)
        total += PoolSize(pool);
    return total;
}

std::uint32_t Mem_GlobalPoolSize() { return PoolSize(Mem_PoolTable[kMemPoolGlobal]); }

void Mem_Clear(void *memory, std::uint32_t count) { std::memset(memory, 0, count); }
