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

// ---- Stand-ins until the include search, dependency lists and include file
// cache are built: the same interfaces, simplest behaviour.
struct Plugin;

// 1 when found: a full path that exists, else the name in the user access
// paths (full search only) and then the system access paths.
int Deps_FindIncludeFile(uint32_t apiLevel, IncludeList *incls, const char *name, bool fullSearch, OSSpec *found,
                         int32_t *index);
int Deps_AddInclude(IncludeList *incls, const char *name, uint8_t system, Path *accessPath, Path *dir,
                    int32_t *index);
int DepList_AddDependency(DepList *deps, int32_t index, const OSSpec *spec, uint8_t *already);
// The file's text in a handle of its size + 1 with a final NUL, through the
// include file cache; 0 or an OS error.
int LoadFileText(Plugin *plugin, const OSSpec *spec, OSHandle **text, uint8_t *binary);
void IncludeCache_Initialize();
void IncludeCache_Terminate();
void IncludeCache_Add(const OSSpec *spec, OSHandle *text, uint8_t binary);
OSHandle *IncludeCache_Find(const OSSpec *spec, uint8_t *binary);
void IncludeCache_Release(OSHandle *text);
