// Browse data: the browse file table and the packed browse file.
//
// While one file is compiled, it and every file it includes are entered in
// the process-wide table; each gets the next browse file id (its position
// + 1), by which the compiler's browse data refers to it. When the object
// is written, the compiler's browse data and the table are packed into one
// block ("DubL" header, the data, the table records), written next to the
// object file.
#pragma once

#include <cstdint>

#include "Src/OSLib/Posix.h"

// One table entry; the table is an array of them in an OSHandle.
struct BrowseFileEntry {
    uint16_t id;
    char *path;  // owned copy of the full path
};

// The process-wide table, alive from the start of a file's compilation to
// its end.
extern OSHandle gBrowseTable;

// Sizes of the packed form.
constexpr uint32_t kBrowseHeaderSize = 40;
constexpr uint32_t kBrowseRecordHeaderSize = 16;
constexpr uint32_t kBrowseMagic = 0x4C627544u;  // "DubL" in file order

// 1 when an empty table was made; 0 (reported) when it could not be.
int Browser_Initialize(OSHandle *table);
int Browser_Terminate(OSHandle *table);
// 1 and the entry's id when the path is in the table, else 0 and id 0.
int Browser_SearchFile(OSHandle *table, const char *path, uint16_t *id);
// 1 when present; otherwise the path is appended and the answer is -1.
int Browser_AddFile(OSHandle *table, const char *path, uint16_t *id);
// Packs the browse data and the table into `out` (a new handle owned by the
// caller); 1.
int Browser_PackBrowseFile(OSHandle *browsedata, OSHandle *table, OSHandle *out);
