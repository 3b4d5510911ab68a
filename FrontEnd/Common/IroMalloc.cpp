#include "FrontEnd/Common/IroMalloc.h"

#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/SupportBuild.h"

#include <cstring>

// A superblock is the span of `size` bytes below, preceded by its host-side
// links:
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

namespace {

constexpr std::uint32_t kInUse = 2;
constexpr std::uint32_t kPrecedingInUse = 4;
constexpr std::uint32_t kSizeMask = ~std::uint32_t{7};
constexpr std::uint32_t kMinChunk = 80;
constexpr std::uint32_t kSpanOverhead = 24;   // header part and trailer part of a span
constexpr std::uint32_t kFirstChunk = 16;
constexpr std::uint32_t kChunkHeader = 8;

struct IroHeap;

struct IroSuperblock {
    IroSuperblock* prev;
    IroSuperblock* next;
    IroHeap* heap;
    char* rover;            // a chunk of the free list, or null when none is free
    std::uint32_t hint;     // upper bound on the largest free chunk
    std::uint32_t size;     // of the span
};
static_assert(sizeof(IroSuperblock) % 8 == 0);

struct IroHeap {
    IroSuperblock* head;
    bool initialised;
    IroMallocSource source;
    // An upper bound on every superblock's hint: a request above it takes a
    // new superblock at once instead of walking all of them, so that many
    // superblocks do not make each allocation linear in their number.
    std::uint32_t maxHint;
};

IroHeap gOptimizerHeap = {nullptr, false, Mem_OptimizerAlloc, 0};
IroHeap gGlobalHeap = {nullptr, false, Mem_GlobalAlloc, 0};

std::uint32_t Load(const char* at)
{
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void Store(char* at, std::uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

char* LoadLink(const char* at)
{
    char* value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void StoreLink(char* at, char* value)
{
    std::memcpy(at, &value, sizeof value);
}

char* Span(IroSuperblock* sb)
{
    return reinterpret_cast<char*>(sb + 1);
}

std::uint32_t ChunkSize(const char* chunk) { return Load(chunk) & kSizeMask; }
bool InUse(const char* chunk) { return (Load(chunk) & kInUse) != 0; }
char* PrevFree(char* chunk) { return LoadLink(chunk + kChunkHeader); }
char* NextFree(char* chunk) { return LoadLink(chunk + kChunkHeader + sizeof(char*)); }
void SetPrevFree(char* chunk, char* link) { StoreLink(chunk + kChunkHeader, link); }
void SetNextFree(char* chunk, char* link) { StoreLink(chunk + kChunkHeader + sizeof(char*), link); }
void WriteFooter(char* chunk) { Store(chunk + ChunkSize(chunk) - 4, ChunkSize(chunk)); }

bool IsTrailer(IroSuperblock* sb, const char* at)
{
    return at == Span(sb) + sb->size - 8;
}

void SetSize(char* chunk, std::uint32_t size)
{
    Store(chunk, size | (Load(chunk) & ~kSizeMask));
}

void SetBits(char* chunk, std::uint32_t bits) { Store(chunk, Load(chunk) | bits); }
void ClearBits(char* chunk, std::uint32_t bits) { Store(chunk, Load(chunk) & ~bits); }

void InitChunk(IroSuperblock* sb, char* chunk, std::uint32_t sizeAndBits)
{
    Store(chunk, sizeAndBits);
    Store(chunk + 4, static_cast<std::uint32_t>(chunk - Span(sb)) | 1u);
}

IroSuperblock* Owner(char* chunk)
{
    char* span = chunk - (Load(chunk + 4) & ~std::uint32_t{1});
    return reinterpret_cast<IroSuperblock*>(span) - 1;
}

void InsertAfter(char* at, char* chunk)
{
    char* next = NextFree(at);
    SetPrevFree(chunk, at);
    SetNextFree(chunk, next);
    SetNextFree(at, chunk);
    SetPrevFree(next, chunk);
}

void InsertBefore(char* at, char* chunk)
{
    InsertAfter(PrevFree(at), chunk);
}

// Takes the chunk off its superblock's free list; the rover is the caller's.
void Unlink(char* chunk)
{
    char* prev = PrevFree(chunk);
    char* next = NextFree(chunk);
    SetNextFree(prev, next);
    SetPrevFree(next, prev);
}

void LinkSuperblock(IroHeap& heap, IroSuperblock* sb)
{
    if (!heap.head) {
        sb->prev = sb->next = sb;
    } else {
        IroSuperblock* last = heap.head->prev;
        sb->next = heap.head;
        sb->prev = last;
        last->next = sb;
        heap.head->prev = sb;
    }
    heap.head = sb;
}

void UnlinkSuperblock(IroHeap& heap, IroSuperblock* sb)
{
    if (sb->next == sb) {
        heap.head = nullptr;
    } else {
        sb->prev->next = sb->next;
        sb->next->prev = sb->prev;
        if (heap.head == sb)
            heap.head = sb->next;
    }
    sb->prev = sb->next = nullptr;
}

IroSuperblock* NewSuperblock(IroHeap& heap, std::uint64_t needed)
{
    std::uint64_t size = (needed + kSpanOverhead + 4095) & ~std::uint64_t{4095};
    if (size < 65536)
        size = 65536;
    if (size + sizeof(IroSuperblock) > 0x7FFFFFFFu) {
        if (MemOutOfMemoryHook hook = Mem_GetOutOfMemoryHook())
            hook();
        return nullptr;
    }
    void* memory = heap.source(static_cast<std::uint32_t>(size + sizeof(IroSuperblock)));
    if (!memory)
        return nullptr;
    auto* sb = static_cast<IroSuperblock*>(memory);
    sb->heap = &heap;
    sb->size = static_cast<std::uint32_t>(size);
    char* span = Span(sb);
    Store(span + kFirstChunk - 4, sb->size | 3u);
    Store(span + sb->size - 8, sb->size | 3u);
    char* chunk = span + kFirstChunk;
    InitChunk(sb, chunk, (sb->size - kSpanOverhead) | kPrecedingInUse);
    WriteFooter(chunk);
    SetPrevFree(chunk, chunk);
    SetNextFree(chunk, chunk);
    sb->rover = chunk;
    sb->hint = sb->size - kSpanOverhead;
    if (sb->hint > heap.maxHint)
        heap.maxHint = sb->hint;
    LinkSuperblock(heap, sb);
    return sb;
}

void* Take(IroHeap& heap, IroSuperblock* sb, char* chunk, std::uint32_t needed)
{
    std::uint32_t size = ChunkSize(chunk);
    if (size - needed >= kMinChunk) {
        SetSize(chunk, needed);
        char* rest = chunk + needed;
        InitChunk(sb, rest, (size - needed) | kPrecedingInUse);
        WriteFooter(rest);
        InsertAfter(chunk, rest);
    }
    SetBits(chunk, kInUse);
    char* following = chunk + ChunkSize(chunk);
    if (!IsTrailer(sb, following))
        SetBits(following, kPrecedingInUse);
    char* next = NextFree(chunk);
    if (next == chunk) {
        sb->rover = nullptr;
        sb->hint = 0;
    } else {
        Unlink(chunk);
        sb->rover = next;
    }
    heap.head = sb;   // the next search starts here
    return chunk + kChunkHeader;
}

void* Allocate(IroHeap& heap, std::uint32_t request)
{
    if (request == 0)
        return nullptr;
    if (!heap.initialised) {
        heap.head = nullptr;
        heap.maxHint = 0;
        heap.initialised = true;
    }
    std::uint64_t needed64 = (std::uint64_t{request} + kChunkHeader + 7) & ~std::uint64_t{7};
    if (needed64 < kMinChunk)
        needed64 = kMinChunk;
    if (needed64 <= 0x7FFFFFFFu) {
        auto needed = static_cast<std::uint32_t>(needed64);
        if (IroSuperblock* first = heap.head; first && needed <= heap.maxHint) {
            IroSuperblock* sb = first;
            std::uint32_t maxSeen = 0;
            do {
                IroSuperblock* following = sb->next;
                if (sb->hint >= needed && sb->rover) {
                    std::uint32_t largest = 0;
                    char* chunk = sb->rover;
                    do {
                        std::uint32_t size = ChunkSize(chunk);
                        if (size >= needed)
                            return Take(heap, sb, chunk, needed);
                        if (size > largest)
                            largest = size;
                        chunk = NextFree(chunk);
                    } while (chunk != sb->rover);
                    sb->hint = largest;
                }
                if (sb->hint > maxSeen)
                    maxSeen = sb->hint;
                sb = following;
            } while (sb != first);
            heap.maxHint = maxSeen;
        }
    }
    IroSuperblock* sb = NewSuperblock(heap, needed64);
    if (!sb)
        return nullptr;
    return Take(heap, sb, sb->rover, static_cast<std::uint32_t>(needed64));
}

IroHeap* HeapOf(IroMallocSource source)
{
    if (source == Mem_OptimizerAlloc)
        return &gOptimizerHeap;
    if (source == Mem_GlobalAlloc)
        return &gGlobalHeap;
    return nullptr;
}

IroHeap& CheckedHeapOf(IroMallocSource source)
{
    IroHeap* heap = HeapOf(source);
    if (!heap)
        SupportBuild_InternalError(__FILE__, __LINE__);
    return *heap;
}

}  // namespace

void* IroMalloc_Alloc(std::uint32_t size)
{
    return Allocate(gOptimizerHeap, size);
}

void* IroMalloc_AllocGlobal(std::uint32_t size)
{
    return Allocate(gGlobalHeap, size);
}

void* IroMalloc_AllocFrom(std::uint32_t size, IroMallocSource source)
{
    return Allocate(CheckedHeapOf(source), size);
}

void* IroMalloc_Calloc(std::uint32_t count, std::uint32_t elementSize, IroMallocSource source)
{
    IroHeap& heap = CheckedHeapOf(source);
    std::uint64_t total = std::uint64_t{count} * elementSize;
    if (total > 0xFFFFFFFFu)
        return nullptr;   // the product does not fit: refuse rather than hand out a short block
    void* memory = Allocate(heap, static_cast<std::uint32_t>(total));
    if (memory)
        std::memset(memory, 0, total);
    return memory;
}

void IroMalloc_Free(void* memory)
{
    if (!memory)
        return;
    char* chunk = static_cast<char*>(memory) - kChunkHeader;
    IroSuperblock* sb = Owner(chunk);

    ClearBits(chunk, kInUse);
    char* following = chunk + ChunkSize(chunk);
    if (!IsTrailer(sb, following))
        ClearBits(following, kPrecedingInUse);
    WriteFooter(chunk);
    if (sb->rover) {
        InsertBefore(sb->rover, chunk);
    } else {
        SetPrevFree(chunk, chunk);
        SetNextFree(chunk, chunk);
    }
    sb->rover = chunk;

    if (!(Load(chunk) & kPrecedingInUse)) {
        char* preceding = chunk - Load(chunk - 4);
        SetSize(preceding, ChunkSize(preceding) + ChunkSize(chunk));
        WriteFooter(preceding);
        Unlink(chunk);
        chunk = preceding;
        sb->rover = chunk;
    }
    following = chunk + ChunkSize(chunk);
    if (!IsTrailer(sb, following) && !InUse(following)) {
        SetSize(chunk, ChunkSize(chunk) + ChunkSize(following));
        WriteFooter(chunk);
        char* after = chunk + ChunkSize(chunk);
        if (!IsTrailer(sb, after))
            ClearBits(after, kPrecedingInUse);
        if (sb->rover == following)
            sb->rover = chunk;
        Unlink(following);
    }
    if (ChunkSize(chunk) > sb->hint)
        sb->hint = ChunkSize(chunk);
    if (sb->hint > sb->heap->maxHint)
        sb->heap->maxHint = sb->hint;
    if (chunk == Span(sb) + kFirstChunk && ChunkSize(chunk) == sb->size - kSpanOverhead)
        UnlinkSuperblock(*sb->heap, sb);
}

void IroMalloc_Release(void* memory)
{
    IroMalloc_Free(memory);
}

void* IroMalloc_ArenaAlloc(std::uint32_t size)
{
    return Mem_OptimizerAlloc(size);
}

void IroMalloc_InitHeap(IroMallocSource source)
{
    IroHeap& heap = CheckedHeapOf(source);
    if (!heap.initialised) {
        heap.head = nullptr;
        heap.maxHint = 0;
        heap.initialised = true;
    }
}

void IroMalloc_ForgetHeap(IroMallocSource source)
{
    CheckedHeapOf(source).initialised = false;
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
