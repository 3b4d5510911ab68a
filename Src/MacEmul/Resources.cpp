/*
 * Keeps resource forks in memory as lists of types and entries, each entry owning a handle with
 * its data, and converts them from and to the big-endian fork format. ReadFork checks the header,
 * puts a new fork at the front of gForks and has ReadForkMap fill it. GetResource searches from
 * the fork named by gCurResFile towards forks opened earlier. CloseResFile has a changed fork
 * written back through BuildForkImage before releasing it. Outcomes are left in gResError for
 * ResError. A separate list, gForkFiles, records the descriptors of fork files opened by
 * FSpOpenRF.
 */
#include "Src/MacEmul/Resources.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Src/MacEmul/Files.h"

namespace {

ResourceFork *gForks;  // most recently opened first
// Reference number of the fork where searches begin: 0 when there is none, -1 for the fork loaded
// from a memory image.
int16_t gCurResFile;
int16_t gResError;
ForkFile *gForkFiles;  // opening order

constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kHeaderAreaSize = 240;
constexpr uint32_t kMinForkSize = 90;
constexpr uint32_t kMapHeaderSize = 28;
constexpr uint32_t kTypeEntrySize = 8;
constexpr uint32_t kRefEntrySize = 12;

// The fork format is big-endian, so values are assembled byte by byte: 00 00 01 00 read by Get32
// is 256 on any host.
uint32_t Get16(const unsigned char *p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }
uint32_t Get24(const unsigned char *p)
{
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}
uint32_t Get32(const unsigned char *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
// The Put functions keep only the low bytes of v, so callers must make sure that offsets fit the
// field.
void Put16(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
void Put24(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 16);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v);
}
void Put32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Where a fork is read from: an image in memory or an open file.
class ForkSource {
public:
    ForkSource(int16_t refnum, const void *image, uint32_t imageSize)
        : refnum_(refnum), image_(static_cast<const unsigned char *>(image)), size_(imageSize)
    {
    }

    bool Open()
    {
        // An image already has its size from the constructor; a file's size is its current end of
        // file.
        if (image_)
            return true;
        int32_t eof = 0;
        if (GetEOF(refnum_, &eof) != noErr || eof < 0)
            return false;
        size_ = static_cast<uint32_t>(eof);
        return true;
    }
    uint32_t Size() const { return size_; }
    // Subtracting instead of adding offset and length keeps the test free of overflow. With a size
    // of 100, offset 96 and length 4 pass, while length 5 fails.
    bool Contains(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
    bool Read(uint64_t offset, uint32_t length, void *out)
    {
        if (!Contains(offset, length))
            return false;
        if (length == 0)
            return true;
        if (image_) {
            std::memcpy(out, image_ + offset, length);
            return true;
        }
        // The cast cannot overflow: Contains has bounded the offset by size_, which Open took from
        // a non-negative int32_t.
        if (SetFPos(refnum_, fsFromStart, static_cast<int32_t>(offset)) != noErr)
            return false;
        int32_t count = static_cast<int32_t>(length);
        // A short read counts as a failure, so `out` is complete whenever true is returned for a
        // non-empty range.
        return FSRead(refnum_, &count, out) == noErr && count == static_cast<int32_t>(length);
    }

private:
    int16_t refnum_;
    const unsigned char *image_;
    uint32_t size_;
};

// Frees the handle too, so pointers that GetResource gave out for this entry become invalid.
void ReleaseEntry(ResourceEntry *entry)
{
    if (entry->hand)
        DisposeHandle(entry->hand);
    delete[] entry->name;
    delete entry;
}

void ReleaseFork(ResourceFork *fork)
{
    while (ResourceType *type = fork->types) {
        fork->types = type->next;
        while (ResourceEntry *entry = type->entries) {
            type->entries = entry->next;
            ReleaseEntry(entry);
        }
        delete type;
    }
    delete fork;
}

void UnlinkFork(ResourceFork *fork)
{
    // Walks the links rather than the nodes, so removing the first fork needs no special case. The
    // fork itself is not freed.
    for (ResourceFork **link = &gForks; *link; link = &(*link)->next)
        if (*link == fork) {
            *link = fork->next;
            return;
        }
}

void ResetCurResFile() { gCurResFile = gForks ? gForks->refnum : 0; }

// Places an entry at the end of its type's list, or just before an earlier
// entry with the same id, so the later one is found first.
void InsertEntry(ResourceType *type, ResourceEntry *entry)
{
    // With ids 1, 2, 3 in the list, another 2 stops at the existing one and gives 1, new 2, old 2,
    // 3.
    ResourceEntry **link = &type->entries;
    while (*link && (*link)->id != entry->id)
        link = &(*link)->next;
    entry->next = *link;
    *link = entry;
}

// Reads the types and resources described by the map into `fork`. Every
// offset the map holds is checked against the map itself (type list,
// reference lists, names) or the fork (data) before it is followed.
int16_t ReadForkMap(ForkSource &src, ResourceFork *fork, const unsigned char *map, uint32_t mapLen, uint32_t mapOffs,
                    uint32_t dataOffs)
{
    // The smallest map is its 28-byte header plus the 2-byte type count.
    if (mapLen < kMapHeaderSize + 2)
        return mapReadErr;
    uint32_t typeListOffs = Get16(map + 24);
    uint32_t nameListOffs = Get16(map + 26);
    if (!src.Contains(uint64_t{mapOffs} + typeListOffs, 0) || !src.Contains(uint64_t{mapOffs} + nameListOffs, 0))
        return mapReadErr;
    if (uint64_t{typeListOffs} + 2 > mapLen || nameListOffs > mapLen)
        return mapReadErr;
    const unsigned char *typeList = map + typeListOffs;
    // Counts are stored minus one, so 0xFFFF wraps to 0 and describes an empty list; 0 means one
    // type.
    uint32_t typeCount = (Get16(typeList) + 1) & 0xFFFF;
    if (uint64_t{typeListOffs} + 2 + uint64_t{kTypeEntrySize} * typeCount > mapLen)
        return mapReadErr;

    ResourceType **typeLink = &fork->types;
    for (uint32_t t = 0; t < typeCount; ++t) {
        const unsigned char *typeEntry = typeList + 2 + kTypeEntrySize * t;
        // The type joins the fork's list before its resources are read, so that the caller's
        // ReleaseFork also frees a half-read type after an error.
        auto *type = new (std::nothrow) ResourceType{Get32(typeEntry), nullptr, nullptr};
        if (!type)
            return memFullErr;
        *typeLink = type;
        typeLink = &type->next;

        uint32_t refCount = (Get16(typeEntry + 4) + 1) & 0xFFFF;
        // Reference lists are located from the start of the type list, not from the start of the
        // map.
        uint64_t refListStart = uint64_t{typeListOffs} + Get16(typeEntry + 6);
        if (!src.Contains(uint64_t{mapOffs} + refListStart, 0))
            return mapReadErr;
        if (refListStart + uint64_t{kRefEntrySize} * refCount > mapLen)
            return mapReadErr;
        for (uint32_t r = 0; r < refCount; ++r) {
            const unsigned char *ref = map + refListStart + kRefEntrySize * r;
            int16_t id = static_cast<int16_t>(Get16(ref));
            uint32_t nameOffs = Get16(ref + 2);
            uint8_t attributes = ref[4];
            // The data offset is a 24-bit field relative to the data area; it leads to a 4-byte
            // length followed by the bytes themselves.
            uint64_t lengthAt = uint64_t{dataOffs} + Get24(ref + 5);

            unsigned char lengthWord[4];
            if (!src.Read(lengthAt, 4, lengthWord))
                return mapReadErr;
            uint32_t length = Get32(lengthWord);
            // Checked before NewHandle, so a damaged length cannot ask for more memory than the
            // fork holds.
            if (!src.Contains(lengthAt + 4, length))
                return mapReadErr;

            const unsigned char *name = nullptr;
            // 0xFFFF marks a resource without a name. Otherwise the length byte must lie inside
            // the map before it is read, and then the whole name must fit as well.
            if (nameOffs != 0xFFFF) {
                uint64_t nameAt = uint64_t{nameListOffs} + nameOffs;
                if (nameAt >= mapLen || nameAt + 1 + map[nameAt] > mapLen)
                    return mapReadErr;
                name = map + nameAt;
            }

            auto *entry = new (std::nothrow) ResourceEntry{id, type->type, nullptr, attributes, nullptr, nullptr};
            if (!entry)
                return memFullErr;
            if (name) {
                // The name is copied with its length byte, because the map buffer is freed once
                // reading ends.
                entry->name = new (std::nothrow) unsigned char[name[0] + 1u];
                if (!entry->name) {
                    delete entry;
                    return memFullErr;
                }
                std::memcpy(entry->name, name, name[0] + 1u);
            }
            entry->hand = NewHandle(length);
            if (!entry->hand) {
                ReleaseEntry(entry);
                return memFullErr;
            }
            // Once inserted, the entry belongs to the fork, so a failed data read below needs no
            // cleanup of its own.
            InsertEntry(type, entry);
            if (!src.Read(lengthAt + 4, length, *entry->hand))
                return mapReadErr;
        }
    }
    return noErr;
}

int16_t ReadFork(int16_t refnum, bool readOnly, const void *image, uint32_t imageSize)
{
    // A non-null image is the source; otherwise the fork is read from the open file refnum.
    ForkSource src(refnum, image, imageSize);
    if (!src.Open() || src.Size() < kMinForkSize)
        return mapReadErr;
    unsigned char header[kHeaderSize];
    if (!src.Read(0, kHeaderSize, header))
        return mapReadErr;
    uint32_t dataOffs = Get32(header);
    uint32_t mapOffs = Get32(header + 4);
    uint32_t dataLen = Get32(header + 8);
    uint32_t mapLen = Get32(header + 12);

    if (!src.Contains(dataOffs, dataLen) || !src.Contains(mapOffs, mapLen))
        return mapReadErr;
    // Data and map may come in either order but must not overlap.
    if (!(uint64_t{dataOffs} + dataLen <= mapOffs || uint64_t{mapOffs} + mapLen <= dataOffs))
        return mapReadErr;

    // Keeps the bytes between the header and whichever part comes first, so that they can be
    // written back. If that part starts at 256, all 240 bytes are read; if it starts at 100, 84
    // are read and the rest stay zero.
    uint32_t areaEnd = dataOffs < mapOffs ? dataOffs : mapOffs;
    uint32_t areaLen = areaEnd > kHeaderSize ? areaEnd - kHeaderSize : 0;
    if (areaLen > kHeaderAreaSize)
        areaLen = kHeaderAreaSize;
    unsigned char area[kHeaderAreaSize] = {};
    if (!src.Read(kHeaderSize, areaLen, area))
        return mapReadErr;

    unsigned char *map = new (std::nothrow) unsigned char[mapLen ? mapLen : 1];
    if (!map)
        return memFullErr;
    if (!src.Read(mapOffs, mapLen, map)) {
        delete[] map;
        return mapReadErr;
    }

    auto *fork = new (std::nothrow) ResourceFork{};
    if (!fork) {
        delete[] map;
        return memFullErr;
    }
    fork->refnum = refnum;
    // The attributes come from the way the fork was opened; those stored in the map are not used.
    fork->attributes = readOnly ? (mapReadOnly | mapAlwaysSet) : mapAlwaysSet;
    std::memcpy(fork->header, area, sizeof area);
    fork->next = gForks;
    gForks = fork;

    int16_t err = ReadForkMap(src, fork, map, mapLen, mapOffs, dataOffs);
    delete[] map;
    // The fork is already linked and may be partly filled, so it has to leave gForks before its
    // memory is released.
    if (err != noErr) {
        UnlinkFork(fork);
        ReleaseFork(fork);
    }
    return err;
}

// Builds the file image of a fork; answers 0 or a Resource Manager error
// (ResError is left to the caller). The fork format keeps offsets in 16-
// and 24-bit fields: a fork that does not fit them is refused rather than
// written with wrapped offsets.
int16_t BuildForkImage(const ResourceFork *fork, Handle *out)
{
    // The first pass only measures and checks limits; the second, below, writes into a block of
    // exactly that size. Both must count in the same way.
    uint64_t types = 0, resources = 0, dataLen = 0, namesLen = 0;
    for (const ResourceType *type = fork->types; type; type = type->next) {
        ++types;
        uint64_t perType = 0;
        for (const ResourceEntry *entry = type->entries; entry; entry = entry->next) {
            ++resources;
            ++perType;
            // Tested before adding, because dataLen is the offset where this resource starts and
            // only that has to fit in 24 bits.
            if (dataLen > 0xFFFFFF)
                return mapReadErr;
            dataLen += 4 + uint64_t{GetHandleSize(entry->hand)};
            if (entry->name) {
                // An offset of 0xFFFF would read back as "no name", so 0xFFFE is the last usable
                // one.
                if (namesLen > 0xFFFE)
                    return mapReadErr;
                namesLen += entry->name[0] + 1u;
            }
        }
        // The count is stored minus one in 16 bits, which allows 0x10000 resources per type.
        if (perType > 0x10000)
            return mapReadErr;
    }
    // 28 bytes of map header, 2 of type count, 8 per type and 12 per resource: one type with two
    // resources puts the names at 30 + 8 + 24 = 62.
    uint64_t nameListOffs = 30 + 8 * types + 12 * resources;
    uint64_t mapLen = nameListOffs + namesLen;
    uint64_t mapOffs = 256 + dataLen;
    // The total is capped at the largest int32_t because file lengths and write counts are passed
    // in that type.
    if (types > 0x10000 || nameListOffs > 0xFFFF || mapOffs + mapLen > 0x7FFFFFFF)
        return mapReadErr;

    Handle image = NewHandleClear(static_cast<uint32_t>(mapOffs + mapLen));
    if (!image)
        return MemError();
    HLock(image);
    auto *p = reinterpret_cast<unsigned char *>(*image);
    // Data always begins at 256, after the 16-byte header and the 240 preserved bytes, wherever it
    // was in the fork that was read.
    Put32(p, 256);
    Put32(p + 4, static_cast<uint32_t>(mapOffs));
    Put32(p + 8, static_cast<uint32_t>(dataLen));
    Put32(p + 12, static_cast<uint32_t>(mapLen));
    std::memcpy(p + kHeaderSize, fork->header, kHeaderAreaSize);

    unsigned char *map = p + mapOffs;
    std::memcpy(map, p, kHeaderSize);
    Put16(map + 22, fork->attributes & ~0x0002u);
    Put16(map + 24, 28);
    Put16(map + 26, static_cast<uint32_t>(nameListOffs));
    // With no types the subtraction wraps and 0xFFFF is stored, which ReadForkMap turns back into
    // 0.
    Put16(map + 28, static_cast<uint32_t>(types - 1));

    uint32_t typeIndex = 0, resourcesBefore = 0, dataOffset = 0, nameOffset = 0;
    for (const ResourceType *type = fork->types; type; type = type->next, ++typeIndex) {
        unsigned char *typeEntry = map + 30 + 8 * typeIndex;
        // Relative to the type list at map + 28. With two types, the first list is at 2 + 16 = 18;
        // if it holds two resources, the second is at 18 + 24 = 42.
        uint32_t refListOffs = static_cast<uint32_t>(2 + 8 * types + 12 * resourcesBefore);
        uint32_t count = 0;
        for (const ResourceEntry *entry = type->entries; entry; entry = entry->next) {
            unsigned char *ref = map + 28 + refListOffs + 12 * count;
            Put16(ref, static_cast<uint16_t>(entry->id));
            if (entry->name) {
                Put16(ref + 2, nameOffset);
                std::memcpy(map + nameListOffs + nameOffset, entry->name, entry->name[0] + 1u);
                nameOffset += entry->name[0] + 1u;
            } else {
                Put16(ref + 2, 0xFFFF);
            }
            // The changed mark describes the copy in memory and is not stored in the file.
            ref[4] = entry->attributes & ~resChanged;
            Put24(ref + 5, dataOffset);
            uint32_t size = GetHandleSize(entry->hand);
            Put32(p + 256 + dataOffset, size);
            // Locking refreshes the master pointer before it is dereferenced for the copy.
            HLock(entry->hand);
            if (size)
                std::memcpy(p + 256 + dataOffset + 4, *entry->hand, size);
            HUnlock(entry->hand);
            dataOffset += 4 + size;
            ++count;
        }
        Put32(typeEntry, type->type);
        Put16(typeEntry + 4, (count - 1) & 0xFFFF);
        Put16(typeEntry + 6, refListOffs);
        resourcesBefore += count;
    }
    *out = image;
    return noErr;
}

}  // namespace

void ReadResourceFork(int16_t refnum, bool readOnly, const void *image, uint32_t imageSize)
{
    gResError = ReadFork(refnum, readOnly, image, imageSize);
}

Handle GetResource(uint32_t type, int16_t id)
{
    gResError = noErr;
    ResourceFork *fork = gForks;
    // Forks opened after the current one are skipped. If no fork has that number, nothing is
    // searched.
    while (fork && fork->refnum != gCurResFile)
        fork = fork->next;
    for (; fork; fork = fork->next) {
        ResourceType *t = fork->types;
        while (t && t->type != type)
            t = t->next;
        if (!t)
            continue;
        // The handle stays the property of the fork. When nothing matches, the result is null
        // while gResError stays noErr, so callers have to test the pointer.
        for (ResourceEntry *entry = t->entries; entry; entry = entry->next)
            if (entry->id == id)
                return entry->hand;
    }
    return nullptr;
}

void LoadResource(Handle) { gResError = noErr; }

void WriteResourceFork(int16_t refnum)
{
    // -1 stands for the fork loaded from memory, which has no file to write to.
    ResourceFork *fork = refnum == -1 ? nullptr : Resources_FindFork(refnum);
    if (!fork) {
        gResError = resFNotFound;
        return;
    }
    if (fork->attributes & mapReadOnly) {
        gResError = resAttrErr;
        return;
    }
    // An unchanged fork is not written, and gResError keeps its earlier value.
    if (!(fork->attributes & mapChanged))
        return;

    Handle image = nullptr;
    int16_t err = BuildForkImage(fork, &image);
    if (err != noErr) {
        gResError = err;
        return;
    }
    int32_t size = static_cast<int32_t>(GetHandleSize(image));
    HLock(image);
    gResError = SetFPos(refnum, fsFromStart, 0);
    // The length is set before writing, so a fork that has become smaller leaves no old bytes at
    // the end.
    if (gResError == noErr)
        gResError = SetEOF(refnum, size);
    if (gResError == noErr) {
        int32_t count = size;
        gResError = FSWrite(refnum, &count, *image);
    }
    HUnlock(image);
    DisposeHandle(image);
}

void CloseResFile(int16_t refnum)
{
    if (refnum != -1)
        if (ResourceFork *fork = Resources_FindFork(refnum)) {
            // Writing needs both the entries and the open file, so it comes before the release and
            // the close.
            WriteResourceFork(refnum);
            UnlinkFork(fork);
            ReleaseFork(fork);
            FSClose(refnum);
        }
    // Runs for unknown numbers and -1 too: the most recently opened remaining fork becomes
    // current, or 0 if none is left.
    ResetCurResFile();
}

int16_t CurResFile() { return gCurResFile; }

int16_t ResError() { return gResError; }

ResourceFork *Resources_FindFork(int16_t refnum)
{
    for (ResourceFork *fork = gForks; fork; fork = fork->next)
        if (fork->refnum == refnum)
            return fork;
    return nullptr;
}

// Starts over with the resources of `self`: a fork supplied as a memory image is preferred, and a
// fork file opened read-only is the fallback.
void Resources_Initialize(const OSSpec *self)
{
    while (ResourceFork *fork = gForks) {
        gForks = fork->next;
        ReleaseFork(fork);
    }
    gCurResFile = 0;

    void *data = nullptr;
    uint32_t size = 0;
    if (OS_LoadMacResourceFork(self, &data, &size) == 0) {
        ReadResourceFork(-1, true, data, size);
        // Can be freed at once, because ReadForkMap copied the data and names into memory of their
        // own.
        std::free(data);
        gCurResFile = -1;
        gResError = noErr;
        return;
    }

    FSSpec spec;
    int16_t refnum = 0;
    if (OS_OSSpecToFSSpec(self, &spec) != 0 || FSpOpenRF(&spec, fsRdPerm, &refnum) != noErr) {
        gResError = fnfErr;
        return;
    }
    ReadResourceFork(refnum, true, nullptr, 0);
    if (gResError != noErr) {
        // ReadFork has already discarded the fork after an error, so CloseResFile would not find
        // it and the file must be closed here.
        FSClose(refnum);
        CloseResFile(refnum);
        gCurResFile = -1;
    } else {
        gCurResFile = refnum;
    }
}

// The resource fork lives in a side file, which is opened like an ordinary data file and then
// recorded by descriptor.
OSErr FSpOpenRF(const FSSpec *spec, int8_t permission, int16_t *refnum)
{
    *refnum = 0;
    OSSpec file, side;
    if (int err = OS_FSSpecToOSSpec(spec, &file))
        return OS_ErrorToMac(err);
    // The last argument is true for each permission except fsRdPerm, fsCurPerm included.
    if (int err = OS_GetRsrcOSSpec(&file, &side, permission != fsRdPerm))
        return OS_ErrorToMac(err);
    FSSpec sideSpec;
    if (int err = OS_OSSpecToFSSpec(&side, &sideSpec))
        return OS_ErrorToMac(err);
    if (int16_t err = HOpenDF(sideSpec.vRefNum, sideSpec.parID, sideSpec.name, permission, refnum))
        return err;
    auto *record = new (std::nothrow) ForkFile{side, OS_FdFromRefNum(*refnum), nullptr};
    if (!record) {
        // Without a record the file could not be recognised as a fork file, so the open is undone.
        FSClose(*refnum);
        *refnum = 0;
        return memFullErr;
    }
    ForkFile **link = &gForkFiles;
    while (*link)
        link = &(*link)->next;
    *link = record;
    return noErr;
}

ForkFile *ForkFiles_Find(int fd)
{
    for (ForkFile *f = gForkFiles; f; f = f->next)
        if (f->fd == fd)
            return f;
    return nullptr;
}

// Only forgets the record; the descriptor is not closed. The system reuses descriptor numbers, so
// a record kept after closing could match an unrelated file.
void ForkFiles_Remove(int fd)
{
    for (ForkFile **link = &gForkFiles; *link; link = &(*link)->next)
        if ((*link)->fd == fd) {
            ForkFile *f = *link;
            *link = f->next;
            delete f;
            return;
        }
}

int32_t RemoveForkDirectory(const char *path)
{
    size_t len = std::strlen(path);
    // The buffer holds 255 bytes and a terminator; longer paths are refused before anything is
    // copied.
    if (len >= 256)
        return 36;
    char copy[256];
    std::memcpy(copy, path, len + 1);
    // Drops one trailing slash, so "a/b/" becomes "a/b", while "/" alone is kept.
    if (len > 1 && copy[len - 1] == '/')
        copy[len - 1] = '\0';
    OSPathSpec dir;
    std::memcpy(dir.s, copy, len + 1);
    return OS_Rmdir(&dir);
}

uint8_t Res_FinderInfoInForks() { return 0; }
