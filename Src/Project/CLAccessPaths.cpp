#include "Src/Project/CLAccessPaths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Src/Envir/CLIO.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/OSLib/StringUtils.h"
#include "Src/Project/CLProj.h"
#include "Src/Project/CLProjAssert.h"

namespace {
constexpr const char *kModule = "Src/Project/CLAccessPaths";
constexpr uint16_t kPathsGrowth = 20;
constexpr int kFilesPerBreakCheck = 50;

void GrowPaths(Paths *paths)
{
    // The count is a 16-bit field; a list can never hold more than that.
    CLPROJ_ASSERT(kModule, paths->arraySize <= 0xFFFF - kPathsGrowth, "paths->arraySize <= 0xFFFF - 20");
    uint16_t newSize = static_cast<uint16_t>(paths->arraySize + kPathsGrowth);
    paths->pathsArray = static_cast<Path **>(xrealloc("access paths", paths->pathsArray, sizeof(Path *) * newSize));
    paths->arraySize = newSize;
}

bool IsParenthesizedName(const char *name)
{
    size_t len = std::strlen(name);
    if (len > 0 && name[len - 1] == '/')
        len--;
    return len >= 2 && name[0] == '(' && name[len - 1] == ')';
}

Target *CurrentTarget()
{
    CLPROJ_ASSERT(kModule, gTarg != nullptr, "gTarg != ((void *)0)");
    return gTarg;
}

// Identity of a directory on the chain being scanned. A symbolic link back to
// one of them would make the walk endless, so such a link is not followed.
struct DirId {
    dev_t dev;
    ino_t ino;
};

bool GetDirId(const char *path, DirId *id)
{
    struct stat st;
    if (::stat(path, &st) != 0)
        return false;
    id->dev = st.st_dev;
    id->ino = st.st_ino;
    return true;
}

bool OnChain(const std::vector<DirId> &chain, const DirId &id)
{
    for (const DirId &d : chain)
        if (d.dev == id.dev && d.ino == id.ino)
            return true;
    return false;
}

// Scans directory `dir` into the flat list `flat`: every subdirectory gets a
// record (dropped again when it holds no files of its own), every file goes
// to the hash under `dir` unless `dir` was scanned before. Answers whether
// `dir` holds at least one file (1 as well when a user break stopped the scan
// before it began).
int ScanRecursive(Target *targ, Paths *flat, Path *dir, std::vector<DirId> &chain)
{
    if (CLCheckUserBreak())
        return 1;
    OSOpenedDir od;
    if (OS_OpenDir(dir->spec, &od) != 0) {
        dir->scanned = 1;
        return 0;
    }
    DirId self{};
    bool haveSelf = GetDirId(dir->spec->s, &self);
    if (haveSelf)
        chain.push_back(self);
    int fileCount = 0;
    bool broke = false;
    OSSpec spec;
    char name[256];
    uint32_t kind;
    while (OS_ReadDir(&od, &spec, name, &kind) == 0) {
        if (kind & 2) {
            if (IsParenthesizedName(name))
                continue;
            DirId subId{};
            if (GetDirId(spec.path.s, &subId) && OnChain(chain, subId))
                continue;
            Path *sub = Path_New(spec.path.s);
            sub->flags = dir->flags;
            uint16_t at = Paths_Count(flat);
            Paths_AddPath(flat, sub);
            if (!ScanRecursive(targ, flat, sub, chain)) {
                Paths_RemovePath(flat, at);
                Path_Delete(sub);
            }
            continue;
        }
        fileCount++;
        if (!dir->scanned)
            Target_AddFileName(targ, dir, name);
        if (fileCount % kFilesPerBreakCheck == 0 && CLCheckUserBreak()) {
            broke = true;
            break;
        }
    }
    OS_CloseDir(&od);
    if (haveSelf)
        chain.pop_back();
    // A directory whose files already went to the hash must keep its record
    // even when a user break cut its scan short.
    if (broke)
        return fileCount > 0;
    dir->scanned = 1;
    return fileCount > 0;
}

uint32_t HashName(const char *name)
{
    uint32_t h = 0;
    for (const char *p = name; *p; p++) {
        uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        h = ((h << 5) | (h >> 27)) ^ c;
    }
    return (h ^ (h >> 10) ^ (h >> 20)) % kFileNameHashSize;
}

void CopyRecurseSpecs(OSSpec **spec, Paths *paths, int *count)
{
    for (uint16_t i = 0; i < paths->pathsCount; i++) {
        Path *path = paths->pathsArray[i];
        CLPROJ_ASSERT(kModule, path && *count > 0, "path && *count > 0");
        std::memset(*spec, 0, sizeof(OSSpec));
        (*spec)->path = *path->spec;
        (*spec)++;
        (*count)--;
        if (path->recursive)
            CopyRecurseSpecs(spec, path->recursive, count);
    }
}
}  // namespace

int Paths_Initialize(Paths *paths)
{
    CLPROJ_ASSERT(kModule, paths != nullptr, "paths != ((void *)0)");
    paths->pathsArray = nullptr;
    paths->arraySize = 0;
    paths->pathsCount = 0;
    return 1;
}

int Paths_Terminate(Paths *paths)
{
    CLPROJ_ASSERT(kModule, paths != nullptr, "paths != ((void *)0)");
    for (uint16_t i = 0; i < paths->pathsCount; i++)
        Path_Delete(paths->pathsArray[i]);
    xfree(paths->pathsArray);
    paths->pathsArray = nullptr;
    paths->arraySize = 0;
    paths->pathsCount = 0;
    return 1;
}

int Paths_AddPath(Paths *paths, Path *path)
{
    CLPROJ_ASSERT(kModule, paths != nullptr, "paths != ((void *)0)");
    if (paths->pathsCount >= paths->arraySize)
        GrowPaths(paths);
    paths->pathsArray[paths->pathsCount++] = path;
    return 1;
}

int Paths_InsertPath(Paths *paths, uint16_t index, Path *path)
{
    CLPROJ_ASSERT(kModule, paths != nullptr, "paths != ((void *)0)");
    if (index > paths->pathsCount)
        index = paths->pathsCount ? static_cast<uint16_t>(paths->pathsCount - 1) : 0;
    if (paths->pathsCount >= paths->arraySize)
        GrowPaths(paths);
    std::memmove(&paths->pathsArray[index + 1], &paths->pathsArray[index],
                 sizeof(Path *) * (paths->pathsCount - index));
    paths->pathsArray[index] = path;
    paths->pathsCount++;
    return 1;
}

int Paths_RemovePath(Paths *paths, uint16_t index)
{
    CLPROJ_ASSERT(kModule, paths != nullptr, "paths != ((void *)0)");
    if (index >= paths->pathsCount)
        return 0;
    std::memmove(&paths->pathsArray[index], &paths->pathsArray[index + 1],
                 sizeof(Path *) * (paths->pathsCount - index - 1));
    paths->pathsCount--;
    return 1;
}

Path *Paths_GetPath(Paths *paths, uint16_t index)
{
    CLPROJ_ASSERT(kModule, paths != nullptr, "paths != ((void *)0)");
    if (index >= paths->pathsCount)
        return nullptr;
    return paths->pathsArray[index];
}

uint16_t Paths_Count(Paths *paths)
{
    CLPROJ_ASSERT(kModule, paths != nullptr, "paths != ((void *)0)");
    return paths->pathsCount;
}

Path *Paths_FindPathSpec(Paths *paths, const char *text)
{
    CLPROJ_ASSERT(kModule, paths != nullptr, "paths != ((void *)0)");
    for (uint16_t i = 0; i < paths->pathsCount; i++)
        if (std::strcmp(paths->pathsArray[i]->spec->s, text) == 0)
            return paths->pathsArray[i];
    return nullptr;
}

int Paths_CountRecurse(Paths *paths)
{
    CLPROJ_ASSERT(kModule, paths != nullptr, "paths != ((void *)0)");
    int count = paths->pathsCount;
    for (uint16_t i = 0; i < paths->pathsCount; i++)
        if (paths->pathsArray[i]->recursive)
            count += Paths_CountRecurse(paths->pathsArray[i]->recursive);
    return count;
}

void Paths_CopyRecurseSpecs(Paths *paths, OSSpec *specs, int count)
{
    CLPROJ_ASSERT(kModule, paths != nullptr, "paths != ((void *)0)");
    CopyRecurseSpecs(&specs, paths, &count);
    CLPROJ_ASSERT(kModule, count == 0, "count == 0");
}

uint16_t Paths_Number(Paths *paths, uint16_t firstIndex)
{
    CLPROJ_ASSERT(kModule, paths != nullptr, "paths != ((void *)0)");
    uint16_t next = firstIndex;
    for (uint16_t i = 0; i < paths->pathsCount; i++) {
        Path *path = paths->pathsArray[i];
        path->index = next++;
        if (path->recursive)
            next = Paths_Number(path->recursive, next);
    }
    return next;
}

Path *Path_New(const char *text)
{
    auto *path = static_cast<Path *>(xmalloc(nullptr, sizeof(Path)));
    path->spec = static_cast<OSPathSpec *>(xcalloc(nullptr, sizeof(OSPathSpec)));
    // Bounded: the given text may be shorter than the block.
    strcpyn(path->spec->s, text ? text : "", static_cast<size_t>(-1), sizeof(path->spec->s));
    path->recursive = nullptr;
    path->flags = 0;
    path->index = 0;
    path->scanned = 0;
    return path;
}

void Path_Delete(Path *path)
{
    if (!path)
        return;
    xfree(path->spec);
    if (path->recursive) {
        Paths_Terminate(path->recursive);
        xfree(path->recursive);
    }
    xfree(path);
}

int Path_ScanFiles(Path *path)
{
    CLPROJ_ASSERT(kModule, path != nullptr, "path != ((void *)0)");
    if (path->scanned)
        return 1;
    Target *targ = CurrentTarget();
    path->scanned = 1;
    OSOpenedDir od;
    if (OS_OpenDir(path->spec, &od) != 0)
        return 0;
    OSSpec spec;
    char name[256];
    uint32_t kind;
    while (OS_ReadDir(&od, &spec, name, &kind) == 0)
        if (kind & 1)
            Target_AddFileName(targ, path, name);
    OS_CloseDir(&od);
    return 1;
}

int Path_MakeRecursive(Path *path)
{
    CLPROJ_ASSERT(kModule, path != nullptr, "path != ((void *)0)");
    Target *targ = CurrentTarget();
    if (path->recursive) {
        Paths_Terminate(path->recursive);
    } else {
        path->recursive = static_cast<Paths *>(xmalloc(nullptr, sizeof(Paths)));
    }
    Paths_Initialize(path->recursive);
    std::vector<DirId> chain;
    ScanRecursive(targ, path->recursive, path, chain);
    return Paths_Count(path->recursive) > 0;
}

void Target_AddFileName(Target *targ, Path *path, const char *name)
{
    auto *entry = static_cast<FileNameCacheEntry *>(xmalloc(nullptr, sizeof(FileNameCacheEntry)));
    entry->name = xstrdup(name);
    entry->bucket = static_cast<int32_t>(HashName(name));
    entry->path = path;
    entry->next = targ->fileNameCache[entry->bucket];
    targ->fileNameCache[entry->bucket] = entry;
}

void Target_OrderFileNames(Target *targ)
{
    uint16_t next = Paths_Number(&targ->userPaths, 0);
    Paths_Number(&targ->sysPaths, next);
    std::vector<FileNameCacheEntry *> entries;
    for (FileNameCacheEntry *&head : targ->fileNameCache) {
        entries.clear();
        for (FileNameCacheEntry *e = head; e; e = e->next)
            entries.push_back(e);
        std::stable_sort(entries.begin(), entries.end(), [](const FileNameCacheEntry *a, const FileNameCacheEntry *b) {
            return a->path->index < b->path->index;
        });
        FileNameCacheEntry **link = &head;
        for (FileNameCacheEntry *e : entries) {
            *link = e;
            link = &e->next;
        }
        *link = nullptr;
    }
}

int Target_FindFileName(Target *targ, const char *name, bool fullSearch, Path **outPath, OSSpec *outSpec,
                        bool *outIsUser)
{
    for (FileNameCacheEntry *e = targ->fileNameCache[HashName(name)]; e; e = e->next) {
        if (!fullSearch && (e->path->flags & kPathFlagUser))
            continue;
        if (std::strcmp(e->name, name) != 0)
            continue;
        OSSpec spec;
        if (OS_MakeSpecFromDirAndName(e->path->spec->s, name, &spec) != 0 || !OS_IsFile(&spec))
            continue;
        if (outSpec)
            *outSpec = spec;
        if (outPath)
            *outPath = e->path;
        if (outIsUser)
            *outIsUser = (e->path->flags & kPathFlagUser) != 0;
        return 1;
    }
    return 0;
}
