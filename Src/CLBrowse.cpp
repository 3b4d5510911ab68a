#include "Src/CLBrowse.h"

#include <cstring>

#include "Src/OSLib/MemUtils.h"

OSHandle gBrowseTable;

namespace {
uint32_t EntryCount(OSHandle *table)
{
    uint32_t size = 0;
    if (!table->data || OS_GetHandleSize(table, &size) != 0)
        return 0;
    return size / sizeof(BrowseFileEntry);
}
}  // namespace

int Browser_Initialize(OSHandle *table)
{
    return OS_NewHandle(0, table) == 0 ? 1 : 0;
}

int Browser_Terminate(OSHandle *table)
{
    uint32_t count = EntryCount(table);
    auto *entries = static_cast<BrowseFileEntry *>(table->data);
    for (uint32_t i = 0; i < count; i++)
        xfree(entries[i].path);
    if (table->data)
        OS_FreeHandle(table);
    return 1;
}

int Browser_SearchFile(OSHandle *table, const char *path, uint16_t *id)
{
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
    if (!table->data && OS_NewHandle(0, table) != 0)
        return 0;
    BrowseFileEntry entry{uint16_t(count + 1), xstrdup(path)};
    if (OS_AppendHandle(table, &entry, sizeof entry) != 0) {
        xfree(entry.path);
        *id = 0;
        return 0;
    }
    *id = entry.id;
    return -1;
}
