// The data cache: object bytes held under a byte budget. Every object of a
// link is registered once with a loader that brings its bytes in and lets
// them go again; users lock an item while they read it, and loading a new
// item evicts unlocked ones when the budget would be exceeded.
#pragma once

#include <cstdint>

struct DataCache;
struct DataHandle;

// loader(context, size, load, data slot): load = 1 stores the bytes'
// address in the slot; load = 0 releases them.
using DataCacheLoader = void (*)(void *context, uint32_t size, int load, const uint8_t **data);

struct DataHandle {
    DataCache *cache;
    uint32_t id;
    DataCacheLoader loader;
    void *context;
    uint32_t size;
    const uint8_t *data;
    uint32_t age;
    uint32_t locks;
    uint8_t pinned;
};

struct DataCache {
    const char *name;
    uint32_t numitems;
    uint32_t capacity;
    DataHandle **items;
    int64_t limit;
    int64_t resident;
    int64_t total;
};

DataCache *LinkFile_CreateDataCache(int64_t budget, const char *name);
DataHandle *data_cache_add(DataCache *cache, DataCacheLoader loader, void *context, const uint8_t *initial,
                           uint32_t size);
const uint8_t *data_handle_lock(DataHandle *handle);
void data_handle_unlock(DataHandle *handle);
bool data_handle_is_resident(const DataHandle *handle);
const uint8_t *data_handle_locked_data(const DataHandle *handle);
void data_handle_pin(DataHandle *handle);
void data_cache_reserve(DataHandle *handle);
bool data_cache_unreserve(DataCache *cache, int64_t target);
void data_cache_resize(DataCache *cache, int64_t budget);
void data_cache_dispose(DataCache *cache);
uint32_t LinkFile_MemorySize();
