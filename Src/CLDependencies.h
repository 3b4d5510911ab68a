// Include list and per-file dependency lists. Only the records and their
// set-up and release live here so far; the include search, the make-rule
// writer and the include file cache join this module later.
#pragma once

#include <cstdint>

#include "Src/Project/CLAccessPaths.h"

struct Target;

// One file found by an include search, referred to by its index.
struct IncludeEntry {
    int32_t fileNameOffset;  // offset of the name in the list's name pool
    Path *accessPath;        // access path it was found in, or null
    Path *dirPath;           // its directory record
    Path *primaryPath;       // primary path in force when it was found
    uint8_t system;          // 1 for a system include
};

// The target's include list: entries, their names and the directory records.
struct IncludeList {
    Target *target;
    int32_t count;
    int32_t max;
    IncludeEntry *entries;
    int32_t poolMax;
    int32_t poolUsed;
    char *pool;
    Paths dirs;  // directory records owned by the include list
};

// The include-list indexes a project file depends on.
struct DepList {
    int32_t count;
    int32_t max;
    int32_t *list;
    IncludeList *incls;
};

int Deps_Initialize(IncludeList *incls, Target *target);
int Deps_Terminate(IncludeList *incls);
int DepList_Initialize(DepList *deps, IncludeList *incls);
