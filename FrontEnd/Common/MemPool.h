// Arena pools: every record of a compile (or a link, or a resource compile)
// is carved out of one of a few pools by bumping a pointer. Single records
// are never freed; a pool is emptied as a whole at its reset point, a block it
// leaves unused after that may go to another pool that needs a new one, and
// all blocks go back to the host at the end of each source file.
#pragma once

#include "Src/Library/PluginOS.h"

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define QZ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(QZ_POISON_POOLS) && QZ_POISON_POOLS && defined(QZ_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#define QZ_POOL_UNPOISON(addr, size) ASAN_UNPOISON_MEMORY_REGION(addr, size)
#else
#define QZ_POOL_UNPOISON(addr, size) ((void)(addr), (void)(size))
#endif

// Header at the start of every block.
struct MemPoolBlock {
    MemPoolBlock *next;     // next older block of the same pool
    PluginOSHandle handle;  // holds this block, locked high for the block's life
    std::uint32_t size;     // whole block, header included
    std::int32_t free;      // bytes at the end not yet handed out; stale for the current block
};

struct MemPool {
    MemPoolBlock *blocks;      // newest first
    std::uint32_t growthSize;  // extra size of each block made after start-up
    MemPoolBlock *current;
    char *nextFree;
    std::int32_t bytesLeft;  // authoritative for the current block
};

enum MemPoolId : int {
    kMemPoolGlobal,
    kMemPoolFunction,
    kMemPoolPreprocessor,
    kMemPoolOptimizer,
    kMemPoolScheduler,  // not in the resource compiler's table
    kMemPoolCount,
};

using MemOutOfMemoryHook = void (*)();

int Mem_InitPools(MemOutOfMemoryHook hook);       // 0, or -1 when a pool got no first block
int Mem_InitGlobalPool(MemOutOfMemoryHook hook);  // 0, or -1

void Mem_ResetFunctionPool();
void Mem_ResetPreprocessorPool();
void Mem_ResetOptimizerPool();
void Mem_ResetSchedulerPool();
void Mem_LockFunctionPool();
void Mem_UnlockFunctionPool();
void Mem_FreeAllPools();

MemOutOfMemoryHook Mem_GetOutOfMemoryHook();
MemOutOfMemoryHook Mem_SetOutOfMemoryHook(MemOutOfMemoryHook hook);

// Whether `memory` lies in a block of the function pool: a record there dies
// at the function's end, whatever else of the unit points at the same kind.
bool Mem_InFunctionPool(const void *memory);

std::uint32_t Mem_TotalPoolSize();
std::uint32_t Mem_GlobalPoolSize();

void Mem_Clear(void *memory, std::uint32_t count);

// ---- allocation: the fast path is inline -------------------------------

extern MemPool Mem_PoolTable[kMemPoolCount];
extern bool Mem_RoundByFour;  // the resource compiler's rounding

void *Mem_AllocSlow(MemPool &pool, std::uint64_t rounded);

inline std::uint64_t Mem_RoundSize(std::uint32_t size)
{
    if (Mem_RoundByFour)
        return (std::uint64_t{size} & ~std::uint64_t{3}) + 4;
    return (std::uint64_t{size} + 7) & ~std::uint64_t{7};
}

// The resource compiler's sizes are multiples of 4; its records still hold
// host pointers, so a request that would start at 4 mod 8 skips those 4 bytes.
// The compiler's sizes keep every request 8-aligned and never skip.
inline std::uint32_t Mem_AlignPadding(const char *at)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(at) & 4);
}

inline void *Mem_PoolAlloc(MemPool &pool, std::uint32_t size)
{
    std::uint64_t rounded = Mem_RoundSize(size);
    std::uint32_t padding = Mem_AlignPadding(pool.nextFree);
    if (std::int64_t{pool.bytesLeft} >= static_cast<std::int64_t>(rounded + padding)) {
        char *result = pool.nextFree + padding;
        pool.nextFree = result + rounded;
        pool.bytesLeft -= static_cast<std::int32_t>(rounded + padding);
        QZ_POOL_UNPOISON(result, rounded);
        return result;
    }
    return Mem_AllocSlow(pool, rounded);
}

inline void *Mem_GlobalAlloc(std::uint32_t size) { return Mem_PoolAlloc(Mem_PoolTable[kMemPoolGlobal], size); }
inline void *Mem_FunctionAlloc(std::uint32_t size) { return Mem_PoolAlloc(Mem_PoolTable[kMemPoolFunction], size); }
inline void *Mem_PreprocessorAlloc(std::uint32_t size)
{
    return Mem_PoolAlloc(Mem_PoolTable[kMemPoolPreprocessor], size);
}
inline void *Mem_OptimizerAlloc(std::uint32_t size) { return Mem_PoolAlloc(Mem_PoolTable[kMemPoolOptimizer], size); }
inline void *Mem_SchedulerAlloc(std::uint32_t size) { return Mem_PoolAlloc(Mem_PoolTable[kMemPoolScheduler], size); }
