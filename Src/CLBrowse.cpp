/*
 * Keeps a growable array of full paths in an OSHandle, numbers each path by its position, and
 * serialises the array behind the compiler's browse data. Adding goes through the search first, so
 * a path normally has one entry and one id. Packing reads both inputs without changing them, so it
 * has to happen before the table is terminated, which frees the paths.
 */
#include "Src/CLBrowse.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Src/CLMessages.h"
#include "Src/OSLib/MemUtils.h"

OSHandle gBrowseTable;

namespace {

[[noreturn]] void OutOfMemory()
{
    std::fputs("\n*** Out of memory\n", stderr);
    std::exit(-23);
}

void Require(bool cond, const char *text)
{
    if (!cond)
        CLFatalError("Assertion failed: %s (%s)\n", text, "Src/CLBrowse");
}

// The count is derived from the handle's byte size, so the handle must hold nothing but whole
// entries. An absent handle or a failed size query counts as empty.
uint32_t EntryCount(OSHandle *table)
{
    uint32_t size = 0;
    if (!table->data || OS_GetHandleSize(table, &size) != 0)
        return 0;
    return size / sizeof(BrowseFileEntry);
}

// Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
uint32_t RoundUp8(uint32_t n) { return (n + 7u) & ~7u; }

void Put16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Bytes go out lowest first whatever the host's order, so 0x4C627544 is stored as 44 75 62 4C.
void Put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

int Browser_Initialize(OSHandle *table)
{
    Require(table != nullptr, "browsetable!=((void *)0)");
    if (int err = OS_NewHandle(0, table)) {
        CLReportOSError(63, err, "allocate", "browse file table");
        return 0;
    }
    return 1;
}

// The paths are freed before the handle because the entries pointing to them live inside it.
// Resetting the table makes a second call harmless.
int Browser_Terminate(OSHandle *table)
{
    Require(table != nullptr, "browsetable!=((void *)0)");
    uint32_t count = EntryCount(table);
    auto *entries = static_cast<BrowseFileEntry *>(table->data);
    for (uint32_t i = 0; i < count; i++)
        xfree(entries[i].path);
    if (table->data)
        OS_FreeHandle(table);
    *table = OSHandle{};
    return 1;
}

int Browser_SearchFile(OSHandle *table, const char *path, uint16_t *id)
{
    Require(table != nullptr, "browsetable!=((void *)0)");
    Require(OS_IsFullPath(path) != 0, "OS_IsFullPath(fullpath)");
    uint32_t count = EntryCount(table);
    auto *entries = static_cast<BrowseFileEntry *>(table->data);
    for (uint32_t i = 0; i < count; i++) {
        if (OS_EqualPath(entries[i].path, path)) {
            *id = entries[i].id;
            return 1;
        }
    }
    *id = 0;
    return 0;
}

int Browser_AddFile(OSHandle *table, const char *path, uint16_t *id)
{
    if (Browser_SearchFile(table, path, id))
        return 1;
    uint32_t count = EntryCount(table);
    // Ids and the packed count are 16 bits: a file with more includes than
    // that shares the last id rather than wrapping to an earlier file's.
    if (count >= 0xFFFFu) {
        *id = 0xFFFFu;
        return 1;
    }
    // A table without storage gets its handle here, on the first path added.
    if (!table->data && OS_NewHandle(0, table) != 0)
        OutOfMemory();
    // The entry is copied into the handle bytewise, so the table takes over the duplicated path
    // and Browser_Terminate frees it.
    BrowseFileEntry entry{uint16_t(count + 1), xstrdup(path)};
    if (OS_AppendHandle(table, &entry, sizeof entry) != 0)
        OutOfMemory();
    *id = entry.id;
    return -1;
}

int Browser_PackBrowseFile(OSHandle *browsedata, OSHandle *table, OSHandle *out)
{
    Require(browsedata != nullptr, "browsedata!=((void *)0)");
    Require(table != nullptr, "browsetable!=((void *)0)");
    uint32_t dataSize = 0;
    if (browsedata->data)
        OS_GetHandleSize(browsedata, &dataSize);
    // Equals the 40-byte header plus the data rounded up to 8: for 5 data bytes, 52 is cut to 48.
    uint32_t tableOffset = (dataSize + 47u) & ~7u;
    uint32_t count = EntryCount(table);
    auto *entries = static_cast<BrowseFileEntry *>(table->data);
    uint32_t tableSize = 0;
    for (uint32_t i = 0; i < count; i++)
        tableSize += kBrowseRecordHeaderSize + RoundUp8(uint32_t(std::strlen(entries[i].path)));

    if (OS_NewHandle(tableOffset + tableSize, out) != 0)
        OutOfMemory();
    auto *block = static_cast<uint8_t *>(OS_LockHandle(out));
    // Clearing first gives the padding and the fields not set below a defined zero value.
    std::memset(block, 0, tableOffset + tableSize);
    Put32(block + 0, kBrowseMagic);
    block[4] = 1;
    block[5] = 0;
    Put16(block + 22, count);
    Put32(block + 24, kBrowseHeaderSize);
    Put32(block + 28, dataSize);
    Put32(block + 32, tableOffset);
    Put32(block + 36, tableSize);
    if (dataSize)
        std::memcpy(block + kBrowseHeaderSize, browsedata->data, dataSize);

    uint32_t pos = tableOffset;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t len = uint32_t(std::strlen(entries[i].path));
        // A record holds the id at 0, the length at 14 and the path from 16, without a NUL. The
        // length is unpadded, so a reader must round it to 8 to reach the next record: 13
        // characters take 16 + 16 = 32 bytes.
        Put16(block + pos, entries[i].id);
        Put16(block + pos + 14, len);
        std::memcpy(block + pos + kBrowseRecordHeaderSize, entries[i].path, len);
        pos += kBrowseRecordHeaderSize + RoundUp8(len);
    }
    OS_UnlockHandle(out);
    return 1;
}
