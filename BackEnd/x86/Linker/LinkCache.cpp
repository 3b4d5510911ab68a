/*
 * Keeps registered items within a byte budget by loading them on demand and evicting the cheapest
 * ones. A lock goes through the reserve step, which first adjusts the limit, then evicts or raises
 * it, and only then calls the item's loader. The resident count and the limit in the cache tie
 * these steps together, so each load and eviction must update the count. A handle lives until its
 * cache is disposed of.
 */
#include "BackEnd/x86/Linker/LinkCache.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "BackEnd/x86/Linker/Linki86.h"

#define VALIDATE(handle) assert((handle) && (handle)->cache && (handle)->id < (handle)->cache->numitems)

namespace {

// The slack (65 MiB) exceeds the headroom (64 MiB), so a limit just pulled down is not pulled down
// again by the next load. With 10 MiB resident and a limit of 100 MiB, the limit drops to 74 MiB.
constexpr int64_t kBudgetSlack = 0x4100000;
constexpr int64_t kBudgetHeadroom = 0x4000000;

// Lower weights are evicted first: whole 4 KiB pages times age plus one. 40960 bytes at age 2
// weigh 10 * 3 = 30; 1000 bytes at age 2 weigh 3.
uint64_t Weight(const DataHandle *h)
{
    uint64_t age = uint64_t(h->age) + 1;
    return h->size < 4096 ? age : uint64_t(h->size / 4096) * age;
}

void Unload(DataHandle *h)
{
    DataCache *cache = h->cache;
    // The loader must run before the slot is cleared, since it finds the bytes to release there.
    h->loader(h->context, h->size, 0, &h->data);
    h->data = nullptr;
    cache->resident -= h->size;
    if (cache->resident < 0)
        Linker_InternalError(1, 0, __FILE__, "data_cache_unreserve", __LINE__);
}

}  // namespace

uint32_t LinkFile_MemorySize() { return 0x4000000; }

DataCache *LinkFile_CreateDataCache(int64_t budget, const char *name)
{
    auto *cache = static_cast<DataCache *>(std::calloc(1, sizeof(DataCache)));
    if (!cache)
        Link_OutOfMemory();
    cache->name = name;
    cache->limit = budget < 0 ? 0 : budget;
    return cache;
}

DataHandle *data_cache_add(DataCache *cache, DataCacheLoader loader, void *context, const uint8_t *initial,
                           uint32_t size)
{
    if (cache->numitems == cache->capacity) {
        uint32_t capacity = cache->capacity ? cache->capacity * 2 : 256;
        auto *items = static_cast<DataHandle **>(std::realloc(cache->items, capacity * sizeof(DataHandle *)));
        if (!items)
            Link_OutOfMemory();
        // Only the pointer array moves when it grows; the handles keep their addresses, so callers
        // may hold them.
        std::fill(items + cache->capacity, items + capacity, nullptr);
        cache->items = items;
        cache->capacity = capacity;
    }
    auto *handle = static_cast<DataHandle *>(std::calloc(1, sizeof(DataHandle)));
    if (!handle)
        Link_OutOfMemory();
    handle->cache = cache;
    handle->id = cache->numitems;
    handle->loader = loader;
    handle->context = context;
    handle->size = size;
    handle->data = initial;
    cache->items[cache->numitems++] = handle;
    cache->total += size;
    // Items without a loader cannot be evicted, so only the total counts them.
    if (loader && initial)
        cache->resident += size;
    return handle;
}

void data_cache_resize(DataCache *cache, int64_t budget)
{
    if (!cache)
        return;  // settings read before the link made its cache
    if (budget < 0)
        Linker_InternalError(1, 0, __FILE__, "data_cache_resize", __LINE__);
    // Lowering the limit evicts first. If locked or pinned items hold 30 MiB and 20 MiB is asked
    // for, the limit ends at the 30 MiB still resident.
    if (budget >= cache->limit)
        cache->limit = budget;
    else if (data_cache_unreserve(cache, budget))
        cache->limit = budget;
    else
        cache->limit = cache->resident;
}

bool data_cache_unreserve(DataCache *cache, int64_t target)
{
    if (target < 0)
        target = 0;
    if (cache->resident <= target)
        return true;
    std::vector<DataHandle *> candidates;
    for (uint32_t i = 0; i < cache->numitems; i++) {
        DataHandle *h = cache->items[i];
        if (h->data && h->loader && !h->locks && !h->pinned) {
            // Age counts the trims an item has sat through unlocked.
            h->age++;
            candidates.push_back(h);
        }
    }
    // Ties go to the lower id, which keeps the eviction order repeatable.
    std::sort(candidates.begin(), candidates.end(), [](const DataHandle *a, const DataHandle *b) {
        uint64_t wa = Weight(a), wb = Weight(b);
        return wa != wb ? wa < wb : a->id < b->id;
    });
    // Releasing several times the missing amount keeps a run of loads from
    // trimming on every call.
    int64_t goal = std::min(cache->resident, 8 * (cache->resident - target));
    // With 100 MiB resident and a target of 90, the goal is min(100, 8 * 10) = 80 MiB.
    int64_t released = 0;
    for (DataHandle *h : candidates) {
        if (released >= goal)
            break;
        released += h->size;
        Unload(h);
    }
    return cache->resident <= target;
}

void data_cache_reserve(DataHandle *handle)
{
    VALIDATE(handle);
    if (handle->data || !handle->loader)
        return;
    DataCache *cache = handle->cache;
    if (cache->limit - cache->resident > kBudgetSlack)
        data_cache_resize(cache, cache->resident + kBudgetHeadroom);
    if (cache->resident + handle->size >= cache->limit) {
        // The limit must cover the item itself first, or the target below would be negative. If
        // locks block the eviction, the limit grows by the item's size.
        if (cache->limit < handle->size)
            data_cache_resize(cache, handle->size);
        if (!data_cache_unreserve(cache, cache->limit - handle->size))
            data_cache_resize(cache, cache->limit + handle->size);
    }
    cache->resident += handle->size;
    if (cache->resident > cache->limit)
        Linker_InternalError(1, 0, __FILE__, "data_cache_reserve", __LINE__);
    handle->loader(handle->context, handle->size, 1, &handle->data);
    // A load clears the pin, so pin an item after its bytes are in.
    handle->pinned = 0;
}

// The returned address holds until the last unlock; after that, a later load may evict the bytes.
const uint8_t *data_handle_lock(DataHandle *handle)
{
    VALIDATE(handle);
    handle->locks++;
    handle->age = 0;
    data_cache_reserve(handle);
    return handle->data;
}

void data_handle_unlock(DataHandle *handle)
{
    VALIDATE(handle);
    assert(handle->locks > 0);
    if (--handle->locks == 0)
        handle->age = 0;
}

bool data_handle_is_resident(const DataHandle *handle) { return !handle || handle->data; }

const uint8_t *data_handle_locked_data(const DataHandle *handle)
{
    return handle && handle->locks ? handle->data : nullptr;
}

void data_handle_pin(DataHandle *handle)
{
    VALIDATE(handle);
    handle->pinned = 1;
}

void data_cache_dispose(DataCache *cache)
{
    if (!cache)
        return;
    // Locked and pinned items are released too, so no handle or data address may be used
    // afterwards.
    for (uint32_t i = 0; i < cache->numitems; i++) {
        DataHandle *h = cache->items[i];
        if (h->data && h->loader)
            h->loader(h->context, h->size, 0, &h->data);
        std::free(h);
    }
    std::free(cache->items);
    std::free(cache);
}
