// The optimizer heap: memory that can be freed piece by piece, for the
// optimizer's sets and the back end's bit vectors. Two boundary-tag heaps
// draw large superblocks from the arena pools (one from the optimizer pool,
// one from the global pool for pointer-analysis data); freed pieces are
// coalesced and reused, and the superblocks go back only with their pool.
#pragma once

#include <cstdint>

// A heap's source: Mem_OptimizerAlloc or Mem_GlobalAlloc.
using IroMallocSource = void *(*)(std::uint32_t size);

void *IroMalloc_Alloc(std::uint32_t size);        // optimizer-pool heap; null for size 0
void *IroMalloc_AllocGlobal(std::uint32_t size);  // global-pool heap
void *IroMalloc_AllocFrom(std::uint32_t size, IroMallocSource source);
void *IroMalloc_Calloc(std::uint32_t count, std::uint32_t elementSize, IroMallocSource source);
void IroMalloc_Free(void *memory);
void IroMalloc_Release(void *memory);
void *IroMalloc_ArenaAlloc(std::uint32_t size);  // straight from the optimizer pool, never freed

// Changes whenever a heap is set up afresh: memory taken under another
// value went with its pool and must not be freed.
std::uint32_t IroMalloc_Generation();

void IroMalloc_InitHeap(IroMallocSource source);
void IroMalloc_ForgetHeap(IroMallocSource source);
void IroMalloc_InitAll();
void IroMalloc_ForgetAll();
