// Include search, the target's include list, the per-file dependency lists
// written as make rules, and the process-wide include file cache.
//
// Every file a plug-in finds by name is entered once in the target's include
// list (its name, the access path and directory record it was found in, the
// primary path in force, whether it is a system include). A file's
// dependency list holds indexes into that list. File texts are loaded
// through a cache, most recently used first, that keeps non-binary texts
// within a byte budget and at most one binary text (a precompiled header).
#pragma once

#include <cstdint>

#include "Src/OSLib/Posix.h"
#include "Src/Project/CLAccessPaths.h"

struct Target;
struct File;
struct Plugin;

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

// Include search modes of the compiler panel ("cwd" option).
enum : uint16_t {
    kIncludeSearchProject = 0,
    kIncludeSearchSource = 1,
    kIncludeSearchExplicit = 2,
    kIncludeSearchInclude = 3,
};

// Gives the file that holds the include being searched; installed by the
// preprocessor. False when no file is being read.
using CurrentFileSpecHookFn = bool (*)(OSSpec *spec);
extern CurrentFileSpecHookFn CurrentFileSpecHook;

int Deps_Initialize(IncludeList *incls, Target *target);
int Deps_Terminate(IncludeList *incls);
// The directory searched before all access paths; null when none.
Path *Deps_GetPrimaryPath();
void Deps_ChangePrimaryPath(const char *dir, bool newSourceFile);
// 1 when found; `index` is the include-list entry of the find.
int Deps_FindIncludeFile(uint32_t apiLevel, IncludeList *incls, const char *name, bool fullSearch, OSSpec *found,
                         int32_t *index);
// Depth-first search of the paths and their subdirectories; 1 when found.
int FindFileInPaths(Paths *paths, const char *name, Path **where, OSSpec *spec);
int Deps_AddInclude(IncludeList *incls, const char *name, uint8_t system, Path *accessPath, Path *dir, int32_t *index);
// The entry's full path.
void Deps_EntryPath(IncludeList *incls, int32_t index, char *buf, int size);

int DepList_Initialize(DepList *deps, IncludeList *incls);
int DepList_AddDependency(DepList *deps, int32_t index, const OSSpec *spec, uint8_t *already);
// Appends the file's make rule to `text`.
int DepList_Write(IncludeList *incls, File *file, OSHandle *text);

// The file's text in a handle of its size + 1 with a final NUL, through the
// include file cache; 0 or an OS error. Give the handle back with
// IncludeCache_Release.
int LoadFileText(Plugin *plugin, const OSSpec *spec, OSHandle **text, uint8_t *binary);
void CopyTextFromHandle(OSHandle *text, char **out, int32_t *length);

constexpr uint32_t kIncludeCacheBudget = 0x800000;

void IncludeCache_Initialize();
void IncludeCache_Terminate();
// Takes the handle unless the text does not fit (then it stays with the
// caller); true when cached.
bool IncludeCache_Add(const OSSpec *spec, OSHandle *text, uint8_t binary);
OSHandle *IncludeCache_Find(const OSSpec *spec, uint8_t *binary);
// Unlocks a cached text; frees one that is not cached. 0, or 12 for a
// handle without data.
int IncludeCache_Release(OSHandle *text);
void IncludeCache_Report();
