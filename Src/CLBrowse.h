// The browse file table: the files entered while a file is compiled, each
// with its browse file id (its position + 1).
//
// Only the table's look-up and entry operations are here so far; the packed
// browse file joins this module later.
#pragma once

#include <cstdint>

#include "Src/OSLib/Posix.h"

struct BrowseFileEntry {
    uint16_t id;
    char *path;   // owned copy of the full path
};

// The process-wide table: an array of BrowseFileEntry in an OSHandle.
extern OSHandle gBrowseTable;

int Browser_Initialize(OSHandle *table);
int Browser_Terminate(OSHandle *table);
// 1 and the entry's id when the path is in the table, else 0 and id 0.
int Browser_SearchFile(OSHandle *table, const char *path, uint16_t *id);
// 1 when present; otherwise the path is appended and the answer is -1.
int Browser_AddFile(OSHandle *table, const char *path, uint16_t *id);
