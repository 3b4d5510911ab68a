/*
 * Keeps a tree of path components under each volume root and numbers each directory when a path
 * first mentions it. Converting a spec to Mac form walks the path down the tree, adding what is
 * absent; converting back finds the record by number and climbs its parent links to rebuild the
 * path. The tree owns the records, while a paged index points into it for lookup by number. All of
 * this is unlocked global state, and numbers hold only until MacSpecs_Terminate clears it.
 */
#include "Src/OSLib/Assert.h"
#include "Src/OSLib/MacSpecs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Src/MacEmul/PStrings.h"

namespace {

struct VolumeRecord;

struct DirRecord {
    char *name;  // one path component (the volume name for a root)
    uint32_t id;
    DirRecord *parent;    // null for a root: its parent is the volume
    DirRecord *children;  // order of creation
    DirRecord *next;
};

struct VolumeRecord {
    char *name;
    uint16_t number;
    DirRecord root;
    VolumeRecord *next;
};

constexpr uint32_t kRootID = 2;
constexpr uint32_t kFirstID = 3;
constexpr uint32_t kLastID = 65535;
constexpr uint16_t kFirstVolume = 2;
constexpr uint16_t kLastVolume = 255;

VolumeRecord *gVolumes;
uint16_t gNextVolume = kFirstVolume;
uint32_t gNextID = kFirstID;
// Borrowed pointers: ID 300 sits in page 1, slot 44. Roots are not entered here, since they all
// share kRootID.
DirRecord **gIndex[256];  // pages of 256 records, made when first needed

constexpr const char *kSourceName = "Src/OSLib/MacSpecs.cpp";

[[noreturn]] void AssertFailed(const char *text, unsigned line, const char *function)
{
    OS_AssertFailed(kSourceName, line, function, text);
}

char *CopyName(const char *s, size_t len)
{
    char *copy = static_cast<char *>(std::malloc(len + 1));
    if (copy) {
        std::memcpy(copy, s, len);
        copy[len] = '\0';
    }
    return copy;
}

// Frees a sibling list and everything below it, recursing only into children. The root is part of
// its VolumeRecord and must not be passed here.
void FreeDirs(DirRecord *dir)
{
    while (dir) {
        DirRecord *next = dir->next;
        FreeDirs(dir->children);
        std::free(dir->name);
        delete dir;
        dir = next;
    }
}

DirRecord *LookUpID(uint32_t id)
{
    // Keeps id / 256 inside the 256 pages; IDs can come from a caller's FSSpec.
    if (id >= 65536)
        return nullptr;
    DirRecord **page = gIndex[id / 256];
    return page ? page[id % 256] : nullptr;
}

VolumeRecord *FindVolume(const char *name, size_t len, bool add)
{
    // Holds the address of the link being examined, so after a failed search it is the place where
    // the new record is appended.
    VolumeRecord **link = &gVolumes;
    for (; *link; link = &(*link)->next)
        if (std::strlen((*link)->name) == len && std::memcmp((*link)->name, name, len) == 0)
            return *link;
    if (!add || gNextVolume > kLastVolume)
        return nullptr;
    auto *volume = new (std::nothrow) VolumeRecord{};
    if (!volume)
        return nullptr;
    volume->name = CopyName(name, len);
    volume->root.name = CopyName(name, len);
    if (!volume->name || !volume->root.name) {
        std::free(volume->name);
        std::free(volume->root.name);
        delete volume;
        return nullptr;
    }
    // The number is taken only once every allocation has succeeded, so a failure uses none up.
    volume->number = gNextVolume++;
    volume->root.id = kRootID;
    *link = volume;
    return volume;
}

VolumeRecord *FindVolumeNumber(uint16_t number)
{
    for (VolumeRecord *v = gVolumes; v; v = v->next)
        if (v->number == number)
            return v;
    return nullptr;
}

// The name is compared by length because it points into a longer path and has no terminator of its
// own. Returns null when IDs or memory run out.
DirRecord *FindOrAddChild(DirRecord *parent, const char *name, size_t len)
{
    DirRecord **link = &parent->children;
    for (; *link; link = &(*link)->next)
        if (std::strlen((*link)->name) == len && std::memcmp((*link)->name, name, len) == 0)
            return *link;
    if (gNextID > kLastID)
        return nullptr;
    uint32_t id = gNextID;
    // A reference into the index, so the page allocated below is stored there directly; calloc
    // makes its unused slots read as null.
    DirRecord **&page = gIndex[id / 256];
    if (!page) {
        page = static_cast<DirRecord **>(std::calloc(256, sizeof(DirRecord *)));
        if (!page)
            return nullptr;
    }
    auto *dir = new (std::nothrow) DirRecord{CopyName(name, len), id, parent, nullptr, nullptr};
    if (!dir || !dir->name) {
        delete dir;
        return nullptr;
    }
    ++gNextID;
    page[id % 256] = dir;
    *link = dir;
    return dir;
}

}  // namespace

// Also right before first use, when there are no volumes and the counters are reset to their
// starting values.
void MacSpecs_Initialize() { MacSpecs_Terminate(); }

void MacSpecs_Terminate()
{
    while (VolumeRecord *volume = gVolumes) {
        gVolumes = volume->next;
        FreeDirs(volume->root.children);
        std::free(volume->root.name);
        std::free(volume->name);
        delete volume;
    }
    // The records these pages point to are already freed, so the pages must go too. Numbering then
    // restarts, and an FSSpec kept from before may name a different directory or none.
    for (DirRecord **&page : gIndex) {
        std::free(page);
        page = nullptr;
    }
    gNextVolume = kFirstVolume;
    gNextID = kFirstID;
}

// With an empty table, "/usr/lib/" gives usr ID 3 and lib ID 4, and reports volume 2 with
// directory 4. Repeated slashes count as one, and "/" alone yields the root. Directories entered
// before a failure stay in the table.
int FindOrAdd(const OSPathSpec *pathSpec, uint16_t *volume, uint32_t *dirID)
{
    char path[256];
    size_t len = strnlen(pathSpec->s, 255);
    std::memcpy(path, pathSpec->s, len);
    path[len] = '\0';
    if (len == 0)
        return 0;

    // On POSIX no volume name precedes the path proper.
    const char *pb = path;
    // Length 0 looks up the volume with the empty name, created on the first call.
    VolumeRecord *vol = FindVolume(path, 0, true);
    if (!vol)
        return 0;
    if (*pb != '/')
        AssertFailed("*pb == '/'", __LINE__, "FindOrAdd");

    DirRecord *dir = &vol->root;
    while (*pb) {
        while (*pb == '/')
            ++pb;
        const char *end = pb;
        while (*end && *end != '/')
            ++end;
        // Only trailing slashes were left, so there is no further component to enter.
        if (end == pb)
            break;
        dir = FindOrAddChild(dir, pb, static_cast<size_t>(end - pb));
        if (!dir)
            return 0;
        pb = end;
    }
    *volume = vol->number;
    *dirID = dir->id;
    return 1;
}

int OS_OSSpecToFSSpec(const OSSpec *spec, FSSpec *fss)
{
    c2pstrcpy(fss->name, spec->name.s);
    uint16_t volume = 0;
    uint32_t id = 0;
    if (!FindOrAdd(&spec->path, &volume, &id)) {
        fss->vRefNum = 0;
        fss->parID = 0;
        return 2;
    }
    // Volume 2 is stored as -2; OS_DirIDToPathSpec negates it again.
    fss->vRefNum = static_cast<int16_t>(-static_cast<int>(volume));
    fss->parID = id;
    return 0;
}

int OS_FSSpecToOSSpec(const FSSpec *fss, OSSpec *spec)
{
    if (int err = OS_DirIDToPathSpec(fss->vRefNum, fss->parID, &spec->path))
        return err;
    char name[256];
    p2cstrcpy(name, fss->name);
    return OS_MakeNameSpec(name, &spec->name);
}

int OS_DirIDToPathSpec(int16_t vRefNum, uint32_t dirID, OSPathSpec *pathSpec)
{
    if (vRefNum == 0 || dirID == 0)
        return OS_GetCWD(pathSpec);

    // Walk up from the directory to its volume's root.
    const DirRecord *chain[256];
    int depth = 0;
    const DirRecord *dir;
    // Every root has this ID, so the volume number must pick one; other IDs are unique across
    // volumes and ignore it.
    if (dirID == kRootID) {
        const VolumeRecord *v = FindVolumeNumber(static_cast<uint16_t>(-vRefNum));
        dir = v ? &v->root : nullptr;
    } else {
        dir = LookUpID(dirID);
    }
    while (dir) {
        if (depth == 256)
            return 2;
        chain[depth++] = dir;
        dir = dir->parent;
    }
    if (depth == 0)
        return 2;

    char path[256];
    size_t len = 0;
    // Refuses text that would pass 255 bytes, leaving room for the terminator. For usr/lib the
    // pieces are the empty volume name, "/", "usr/" and "lib/", taken from the end of chain
    // backwards.
    auto append = [&](const char *s) {
        size_t n = std::strlen(s);
        if (len + n > 255)
            return false;
        std::memcpy(path + len, s, n);
        len += n;
        return true;
    };
    // The root's name is the volume name; it comes before the first '/'.
    if (!append(chain[depth - 1]->name) || !append("/"))
        return 2;
    for (int i = depth - 2; i >= 0; --i)
        if (!append(chain[i]->name) || !append("/"))
            return 2;
    path[len] = '\0';
    std::memcpy(pathSpec->s, path, len + 1);
    return 0;
}

int OS_GetRsrcOSSpec(const OSSpec *spec, OSSpec *out, bool create)
{
    OSSpec folder;
    folder.path = spec->path;
    std::strcpy(folder.name.s, "resource.frk");
    if (int err = OS_Status(&folder)) {
        if (!create)
            return err;
        if ((err = OS_Mkdir(&folder)) != 0)
            return err;
    } else if (!OS_IsDir(&folder)) {
        return 20;
    }
    size_t len = strnlen(spec->path.s, sizeof spec->path.s);
    // The suffix is 13 bytes, so a directory path of up to 242 fits. It is appended directly,
    // which relies on the path ending in '/'.
    if (len + std::strlen("resource.frk/") > 255)
        return 36;
    out->path = spec->path;
    std::strcpy(out->path.s + len, "resource.frk/");
    out->name = spec->name;
    return 0;
}
