#include "FrontEnd/Common/IroMalloc.h"

#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/SupportBuild.h"

#include <cstring>

// A superblock is the span of `size` bytes below, preceded by its host-side
// header:
//
//   +0        (unused)
//   +12       header word: size | 3
//   +16       chunks, back to back, up to size - 8
//   +size-8   trailer word: size | 3
//   +size-4   (unused)
//
// A chunk starts with its size word (size | in-use 2 | preceding-in-use 4)
// and its owner word (offset of the chunk in the span | 1); the caller's
// memory follows. A free chunk keeps its free-list links in its first two
// data slots and a copy of its size in its last word, where the chunk after
// it finds it when coalescing.
//
// Free chunks of all superblocks of a heap sit in size classes: one class
// per size below kExactLimit, four classes per power of two above it. A
// request takes the first chunk of its own class that fits (looking at a
// few only) or else the first chunk of the next non-empty class, which
// always fits, so each allocation costs the same whatever the number of
// blocks and superblocks.

namespace {

constexpr std::uint32_t kInUse = 2;
constexpr std::uint32_t kPrecedingInUse = 4;
constexpr std::uint32_t kSizeMask = ~std::uint32_t{7};
constexpr std::uint32_t kMinChunk = 80;
constexpr std::uint32_t kSpanOverhead = 24;  // header part and trailer part of a span
constexpr std::uint32_t kFirstChunk = 16;
constexpr std::uint32_t kChunkHeader = 8;

constexpr std::uint32_t kExactLimit = 1024;
constexpr std::uint32_t kExactClasses = kExactLimit / 8;
constexpr unsigned kSubClassBits = 2;
constexpr std::uint32_t kClassCount = kExactClasses + (32 - 10) * (1u << kSubClassBits);
constexpr std::uint32_t kMapWords = (kClassCount + 63) / 64;
constexpr int kOwnClassLooks = 8;

struct IroHeap;

struct IroSuperblock {
    IroHeap *heap;
    std::uint32_t size;  // of the span
    std::uint32_t unused;
};
static_assert(sizeof(IroSuperblock) % 8 == 0);

struct IroHeap {
    bool initialised;
    IroMallocSource source;
    char *classes[kClassCount];         // first free chunk of each class, or null
    std::uint64_t nonEmpty[kMapWords];  // a bit per class that has a chunk
};

IroHeap gOptimizerHeap = {false, Mem_OptimizerAlloc, {}, {}};
std::uint32_t gGeneration = 0;  // heaps set up since start-up
IroHeap gGlobalHeap = {false, Mem_GlobalAlloc, {}, {}};

std::uint32_t Load(const char *at)
{
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void Store(char *at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }

char *LoadLink(const char *at)
{
    char *value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void StoreLink(char *at, char *value) { std::memcpy(at, &value, sizeof value); }

char *Span(IroSuperblock *sb) { return reinterpret_cast<char *>(sb + 1); }

std::uint32_t ChunkSize(const char *chunk) { return Load(chunk) & kSizeMask; }
bool InUse(const char *chunk) { return (Load(chunk) & kInUse) != 0; }
char *PrevFree(char *chunk) { return LoadLink(chunk + kChunkHeader); }
char *NextFree(char *chunk) { return LoadLink(chunk + kChunkHeader + sizeof(char *)); }
void SetPrevFree(char *chunk, char *link) { StoreLink(chunk + kChunkHeader, link); }
void SetNextFree(char *chunk, char *link) { StoreLink(chunk + kChunkHeader + sizeof(char *), link); }
void WriteFooter(char *chunk) { Store(chunk + ChunkSize(chunk) - 4, ChunkSize(chunk)); }

bool IsTrailer(IroSuperblock *sb, const char *at) { return at == Span(sb) + sb->size - 8; }

void SetSize(char *chunk, std::uint32_t size) { Store(chunk, size | (Load(chunk) & ~kSizeMask)); }

void SetBits(char *chunk, std::uint32_t bits) { Store(chunk, Load(chunk) | bits); }
void ClearBits(char *chunk, std::uint32_t bits) { Store(chunk, Load(chunk) & ~bits); }

void InitChunk(IroSuperblock *sb, char *chunk, std::uint32_t sizeAndBits)
{
    Store(chunk, sizeAndBits);
    Store(chunk + 4, static_cast<std::uint32_t>(chunk - Span(sb)) | 1u);
}

IroSuperblock *Owner(char *chunk)
{
    char *span = chunk - (Load(chunk + 4) & ~std::uint32_t{1});
    return reinterpret_cast<IroSuperblock *>(span) - 1;
}

std::uint32_t ClassOf(std::uint32_t size)
{
    if (size < kExactLimit)
        return size / 8;
    unsigned top = 31 - static_cast<unsigned>(__builtin_clz(size));  // 10 or more
    std::uint32_t sub = (size >> (top - kSubClassBits)) & ((1u << kSubClassBits) - 1);
    return kExactClasses + (top - 10) * (1u << kSubClassBits) + sub;
}

void LinkFree(IroHeap &heap, char *chunk)
{
    std::uint32_t cls = ClassOf(ChunkSize(chunk));
    char *first = heap.classes[cls];
    SetPrevFree(chunk, nullptr);
    SetNextFree(chunk, first);
    if (first)
        SetPrevFree(first, chunk);
    heap.classes[cls] = chunk;
    heap.nonEmpty[cls / 64] |= std::uint64_t{1} << (cls % 64);
}

// Takes the chunk off its class list; call before its size changes.
void UnlinkFree(IroHeap &heap, char *chunk)
{
    char *prev = PrevFree(chunk);
    char *next = NextFree(chunk);
    if (next)
        SetPrevFree(next, prev);
    if (prev) {
        SetNextFree(prev, next);
        return;
    }
    std::uint32_t cls = ClassOf(ChunkSize(chunk));
    heap.classes[cls] = next;
    if (!next)
        heap.nonEmpty[cls / 64] &= ~(std::uint64_t{1} << (cls % 64));
}

// The first non-empty class above `cls`, or kClassCount.
std::uint32_t NextNonEmpty(const IroHeap &heap, std::uint32_t cls)
{
    for (std::uint32_t from = cls + 1; from < kClassCount;) {
        std::uint32_t word = from / 64;
        std::uint64_t bits = heap.nonEmpty[word] & (~std::uint64_t{0} << (from % 64));
        if (bits)
            return word * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
        from = (word + 1) * 64;
    }
    return kClassCount;
}

void ResetHeap(IroHeap &heap)
{
    ++gGeneration;
    for (char *&first : heap.classes)
        first = nullptr;
    for (std::uint64_t &word : heap.nonEmpty)
        word = 0;
    heap.initialised = true;
}

IroSuperblock *NewSuperblock(IroHeap &heap, std::uint64_t needed)
{
    std::uint64_t size = (needed + kSpanOverhead + 4095) & ~std::uint64_t{4095};
    if (size < 65536)
        size = 65536;
    if (size + sizeof(IroSuperblock) > 0x7FFFFFFFu) {
        if (MemOutOfMemoryHook hook = Mem_GetOutOfMemoryHook())
            hook();
        return nullptr;
    }
    void *memory = heap.source(static_cast<std::uint32_t>(size + sizeof(IroSuperblock)));
    if (!memory)
        return nullptr;
    auto *sb = static_cast<IroSuperblock *>(memory);
    sb->heap = &heap;
    sb->size = static_cast<std::uint32_t>(size);
    sb->unused = 0;
    char *span = Span(sb);
    Store(span + kFirstChunk - 4, sb->size | 3u);
    Store(span + sb->size - 8, sb->size | 3u);
    InitChunk(sb, span + kFirstChunk, (sb->size - kSpanOverhead) | kPrecedingInUse);
    WriteFooter(span + kFirstChunk);
    return sb;
}

// `chunk` is free and on no list; the caller gets its first `needed` bytes,
// the rest goes back to the free lists when it can stand as a chunk.
void *Take(IroHeap &heap, IroSuperblock *sb, char *chunk, std::uint32_t needed)
{
    std::uint32_t size = ChunkSize(chunk);
    if (size - needed >= kMinChunk) {
        SetSize(chunk, needed);
        char *rest = chunk + needed;
        InitChunk(sb, rest, (size - needed) | kPrecedingInUse);
        WriteFooter(rest);
        LinkFree(heap, rest);
    }
    SetBits(chunk, kInUse);
    char *following = chunk + ChunkSize(chunk);
    if (!IsTrailer(sb, following))
        SetBits(following, kPrecedingInUse);
    return chunk + kChunkHeader;
}

char *FindFree(IroHeap &heap, std::uint32_t needed)
{
    std::uint32_t cls = ClassOf(needed);
    int looks = 0;
    for (char *chunk = heap.classes[cls]; chunk && looks < kOwnClassLooks; chunk = NextFree(chunk), ++looks) {
        if (ChunkSize(chunk) >= needed)
            return chunk;
    }
    std::uint32_t above = NextNonEmpty(heap, cls);
    return above < kClassCount ? heap.classes[above] : nullptr;
}

void *Allocate(IroHeap &heap, std::uint32_t request)
{
    if (request == 0)
        return nullptr;
    if (!heap.initialised)
        ResetHeap(heap);
    std::uint64_t needed64 = (std::uint64_t{request} + kChunkHeader + 7) & ~std::uint64_t{7};
    if (needed64 < kMinChunk)
        needed64 = kMinChunk;
    if (needed64 <= 0x7FFFFFFFu) {
        auto needed = static_cast<std::uint32_t>(needed64);
        if (char *chunk = FindFree(heap, needed)) {
            UnlinkFree(heap, chunk);
            return Take(heap, Owner(chunk), chunk, needed);
        }
    }
    IroSuperblock *sb = NewSuperblock(heap, needed64);
    if (!sb)
        return nullptr;
    return Take(heap, sb, Span(sb) + kFirstChunk, static_cast<std::uint32_t>(needed64));
}

IroHeap *HeapOf(IroMallocSource source)
{
    if (source == Mem_OptimizerAlloc)
        return &gOptimizerHeap;
    if (source == Mem_GlobalAlloc)
        return &gGlobalHeap;
    return nullptr;
}

IroHeap &CheckedHeapOf(IroMallocSource source)
{
    IroHeap *heap = HeapOf(source);
    if (!heap)
        SupportBuild_InternalError(__FILE__, __LINE__);
    return *heap;
}

}  // namespace

void *IroMalloc_Alloc(std::uint32_t size) { return Allocate(gOptimizerHeap, size); }

void *IroMalloc_AllocGlobal(std::uint32_t size) { return Allocate(gGlobalHeap, size); }

void *IroMalloc_AllocFrom(std::uint32_t size, IroMallocSource source) { return Allocate(CheckedHeapOf(source), size); }

void *IroMalloc_Calloc(std::uint32_t count, std::uint32_t elementSize, IroMallocSource source)
{
    IroHeap &heap = CheckedHeapOf(source);
    std::uint64_t total = std::uint64_t{count} * elementSize;
    if (total > 0xFFFFFFFFu)
        return nullptr;  // the product does not fit: refuse rather than hand out a short block
    void *memory = Allocate(heap, static_cast<std::uint32_t>(total));
    if (memory)
        std::memset(memory, 0, total);
    return memory;
}

void IroMalloc_Free(void *memory)
{
    if (!memory)
        return;
    char *chunk = static_cast<char *>(memory) - kChunkHeader;
    IroSuperblock *sb = Owner(chunk);
    IroHeap &heap = *sb->heap;

    ClearBits(chunk, kInUse);
    if (!(Load(chunk) & kPrecedingInUse)) {
        char *preceding = chunk - Load(chunk - 4);
        UnlinkFree(heap, preceding);
        SetSize(preceding, ChunkSize(preceding) + ChunkSize(chunk));
        chunk = preceding;
    }
    char *following = chunk + ChunkSize(chunk);
    if (!IsTrailer(sb, following) && !InUse(following)) {
        UnlinkFree(heap, following);
        SetSize(chunk, ChunkSize(chunk) + ChunkSize(following));
        following = chunk + ChunkSize(chunk);
    }
    if (!IsTrailer(sb, following))
        ClearBits(following, kPrecedingInUse);
    WriteFooter(chunk);
    // An emptied superblock stays on the free lists whole: let go, its memory
    // would lie idle until the pool's reset, and a pass that frees a whole
    // graph to build the next would take new superblocks for every build.
    LinkFree(heap, chunk);
}

void IroMalloc_Release(void *memory) { IroMalloc_Free(memory); }

void *IroMalloc_ArenaAlloc(std::uint32_t size) { return Mem_OptimizerAlloc(size); }

std::uint32_t IroMalloc_Generation() { return gGeneration; }

void IroMalloc_InitHeap(IroMallocSource source)
{
    IroHeap &heap = CheckedHeapOf(source);
    if (!heap.initialised)
        ResetHeap(heap);
}

void IroMalloc_ForgetHeap(IroMallocSource source)
{
    CheckedHeapOf(source).initialised = false;
    ++gGeneration;
}

void IroMalloc_InitAll()
{
    IroMalloc_InitHeap(Mem_OptimizerAlloc);
    IroMalloc_InitHeap(Mem_GlobalAlloc);
}

void IroMalloc_ForgetAll()
{
    IroMalloc_ForgetHeap(Mem_OptimizerAlloc);
    IroMalloc_ForgetHeap(Mem_GlobalAlloc);
}
