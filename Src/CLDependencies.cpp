#include "Src/CLDependencies.h"

#include "Src/OSLib/MemUtils.h"

int Deps_Initialize(IncludeList *incls, Target *target) {
    incls->target = target;
    incls->count = 0;
    incls->max = 0;
    incls->entries = nullptr;
    incls->poolMax = 0;
    incls->poolUsed = 0;
    incls->pool = nullptr;
    Paths_Initialize(&incls->dirs);
    return 1;
}

int Deps_Terminate(IncludeList *incls) {
    xfree(incls->pool);
    incls->pool = nullptr;
    incls->poolMax = incls->poolUsed = 0;
    xfree(incls->entries);
    incls->entries = nullptr;
    incls->max = incls->count = 0;
    Paths_Terminate(&incls->dirs);
    return 1;
}

int DepList_Initialize(DepList *deps, IncludeList *incls) {
    deps->count = 0;
    deps->max = 0;
    deps->list = nullptr;
    deps->incls = incls;
    return 1;
}

// ---- Stand-ins for the include search, dependency lists and include file cache.

#include <cstring>

#include "Src/OSLib/MacFileTypes.h"
#include "Src/Project/CLProj.h"

namespace {

bool ExistingFile(const OSSpec *spec)
{
    return OS_IsFile(spec) != 0;
}

bool SearchPaths(Paths *paths, const char *name, OSSpec *found, Path **where)
{
    for (uint16_t i = 0; i < Paths_Count(paths); i++) {
        Path *path = Paths_GetPath(paths, i);
        if (!path || !path->spec)
            continue;
        if (OS_MakeSpecWithPath(path->spec, name, false, found, nullptr) == 0 && ExistingFile(found)) {
            *where = path;
            return true;
        }
        if (path->recursive && SearchPaths(path->recursive, name, found, where))
            return true;
    }
    return false;
}

struct CacheEntry {
    OSSpec spec;
    OSHandle *text;
    uint8_t binary;
    int32_t locks;
    CacheEntry *next;
};
CacheEntry *gCache;

}  // namespace

int Deps_AddInclude(IncludeList *incls, const char *name, uint8_t system, Path *accessPath, Path *dir,
                    int32_t *index)
{
    if (incls->count == incls->max) {
        incls->max = incls->max ? incls->max * 2 : 16;
        incls->entries = static_cast<IncludeEntry *>(
            xrealloc("include list", incls->entries, sizeof(IncludeEntry) * size_t(incls->max)));
    }
    int32_t len = int32_t(strlen(name)) + 1;
    if (incls->poolUsed + len > incls->poolMax) {
        incls->poolMax = (incls->poolUsed + len) * 2;
        incls->pool = static_cast<char *>(xrealloc("include list", incls->pool, size_t(incls->poolMax)));
    }
    memcpy(incls->pool + incls->poolUsed, name, size_t(len));
    IncludeEntry &e = incls->entries[incls->count];
    e.fileNameOffset = incls->poolUsed;
    e.accessPath = accessPath;
    e.dirPath = dir;
    e.primaryPath = nullptr;
    e.system = system;
    incls->poolUsed += len;
    *index = incls->count++;
    return 1;
}

int Deps_FindIncludeFile(uint32_t, IncludeList *incls, const char *name, bool fullSearch, OSSpec *found,
                         int32_t *index)
{
    *index = -1;
    Target *target = incls->target;
    Path *where = nullptr;
    bool inSystem = false;
    bool ok = false;
    if (name[0] == '/') {
        ok = OS_MakeSpec(name, found, nullptr) == 0 && ExistingFile(found);
        inSystem = !fullSearch;
    } else if (target) {
        if (fullSearch)
            ok = SearchPaths(&target->userPaths, name, found, &where);
        if (!ok) {
            ok = SearchPaths(&target->sysPaths, name, found, &where);
            inSystem = ok;
        }
    }
    if (!ok)
        return 0;
    char full[256];
    OS_SpecToString(found, full, sizeof full);
    Deps_AddInclude(incls, full, inSystem ? 1 : 0, where, nullptr, index);
    return 1;
}

int DepList_AddDependency(DepList *deps, int32_t index, const OSSpec *spec, uint8_t *already)
{
    if (index == -1) {
        char full[256];
        OS_SpecToString(spec, full, sizeof full);
        Deps_AddInclude(deps->incls, full, 0, nullptr, nullptr, &index);
    }
    *already = 0;
    const IncludeList *incls = deps->incls;
    const char *name = incls->pool + incls->entries[index].fileNameOffset;
    for (int32_t i = 0; i < deps->count; i++) {
        const IncludeEntry &e = incls->entries[deps->list[i]];
        if (deps->list[i] == index ||
            (e.dirPath == incls->entries[index].dirPath && strcmp(incls->pool + e.fileNameOffset, name) == 0)) {
            *already = 1;
            return 1;
        }
    }
    if (deps->count == deps->max) {
        deps->max = deps->max ? deps->max * 2 : 8;
        deps->list = static_cast<int32_t *>(xrealloc("dependency list", deps->list, sizeof(int32_t) * size_t(deps->max)));
    }
    deps->list[deps->count++] = index;
    return 1;
}

int LoadFileText(Plugin *, const OSSpec *spec, OSHandle **text, uint8_t *binary)
{
    *text = nullptr;
    if (OSHandle *cached = IncludeCache_Find(spec, binary)) {
        *text = cached;
        return 0;
    }
    uint32_t type = 0;
    *binary = OS_GetMacFileType(spec, &type) == 0 && type != 0 && type != 0x54455854u ? 1 : 0;
    int fd = -1;
    int err = OS_Open(spec, OS_OPEN_READ, &fd);
    if (err)
        return err;
    uint32_t size = 0;
    err = OS_GetSize(fd, &size);
    OSHandle *h = nullptr;
    if (!err) {
        h = static_cast<OSHandle *>(xcalloc("include file cache", sizeof(OSHandle)));
        err = OS_NewHandle(size + 1, h);
        if (!err) {
            uint32_t count = size;
            char *data = static_cast<char *>(OS_LockHandle(h));
            err = OS_Read(fd, data, &count);
            if (!err && count != size)
                err = 5;
            if (!err) {
                data[size] = 0;
                if (!*binary)
                    for (uint32_t i = 0; i < size; i++)
                        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
                            data[i] = '\r';
            }
            OS_UnlockHandle(h);
        }
        if (err) {
            OS_FreeHandle(h);
            xfree(h);
            h = nullptr;
        }
    }
    OS_Close(fd);
    if (err)
        return err;
    IncludeCache_Add(spec, h, *binary);
    *text = h;
    return 0;
}

void IncludeCache_Initialize()
{
}

void IncludeCache_Terminate()
{
    while (CacheEntry *e = gCache) {
        gCache = e->next;
        OS_FreeHandle(e->text);
        xfree(e->text);
        xfree(e);
    }
}

void IncludeCache_Add(const OSSpec *spec, OSHandle *text, uint8_t binary)
{
    auto *e = static_cast<CacheEntry *>(xcalloc("include file cache", sizeof(CacheEntry)));
    e->spec = *spec;
    e->text = text;
    e->binary = binary;
    e->locks = 1;
    e->next = gCache;
    gCache = e;
}

OSHandle *IncludeCache_Find(const OSSpec *spec, uint8_t *binary)
{
    for (CacheEntry *e = gCache; e; e = e->next) {
        if (OS_EqualSpec(&e->spec, spec)) {
            e->locks++;
            *binary = e->binary;
            return e->text;
        }
    }
    return nullptr;
}

void IncludeCache_Release(OSHandle *text)
{
    for (CacheEntry *e = gCache; e; e = e->next) {
        if (e->text == text) {
            if (e->locks > 0)
                e->locks--;
            return;
        }
    }
    OS_FreeHandle(text);
    xfree(text);
}
