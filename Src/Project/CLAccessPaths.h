// Access paths of a target (user and system lists, recursive paths with their
// flattened subdirectory lists) and the target's hash of the file names found
// in them.
#pragma once

#include <cstdint>

#include "Src/OSLib/Posix.h"

struct Paths;
struct Target;

enum : uint16_t {
    kPathFlagUser = 0x0001,     // in the user list (clear: system list)
    kPathFlagDefault = 0x0002,  // a default path, shown as "[d]"; never swapped
};

// One access path directory.
struct Path {
    OSPathSpec *spec;  // the directory as given
    Paths *recursive;  // flattened subdirectories of a recursive path, or null
    uint16_t flags;    // kPathFlag...; subdirectories copy their path's flags
    uint16_t index;    // place in the overall search order (Paths_Number)
    uint8_t scanned;   // the directory's files are in the target's hash
};

// An ordered list of access paths.
struct Paths {
    Path **pathsArray;
    uint16_t arraySize;
    uint16_t pathsCount;
};

// One file name of the target's file-name hash.
struct FileNameCacheEntry {
    FileNameCacheEntry *next;
    char *name;  // own copy
    int32_t bucket;
    Path *path;  // access path whose directory holds the file
};

enum { kFileNameHashSize = 997 };

int Paths_Initialize(Paths *paths);
int Paths_Terminate(Paths *paths);
int Paths_AddPath(Paths *paths, Path *path);
int Paths_InsertPath(Paths *paths, uint16_t index, Path *path);
int Paths_RemovePath(Paths *paths, uint16_t index);
Path *Paths_GetPath(Paths *paths, uint16_t index);
uint16_t Paths_Count(Paths *paths);
Path *Paths_FindPathSpec(Paths *paths, const char *text);
int Paths_CountRecurse(Paths *paths);
void Paths_CopyRecurseSpecs(Paths *paths, OSSpec *specs, int count);
uint16_t Paths_Number(Paths *paths, uint16_t firstIndex);

Path *Path_New(const char *text);
void Path_Delete(Path *path);
// Both enter the files they find in the current target's hash (gTarg).
int Path_ScanFiles(Path *path);
int Path_MakeRecursive(Path *path);

void Target_AddFileName(Target *target, Path *path, const char *name);
void Target_OrderFileNames(Target *target);
int Target_FindFileName(Target *target, const char *name, bool fullSearch, Path **outPath, OSSpec *outSpec,
                        bool *outIsUser);
