// The run's project: the project record, its targets and what a target keeps.
#pragma once

#include <cstdint>

#include "Src/CLDependencies.h"
#include "Src/OSLib/Posix.h"
#include "Src/Project/CLAccessPaths.h"
#include "Src/Project/CLFiles.h"
#include "Src/Project/CLOverlays.h"
#include "Src/Project/CLSegs.h"

struct Plugin;

// The target's copy of the linker's target information. The plug-in context
// holds a longer form; the request senders copy between the two field by field.
struct ProjTargetInfo {
    uint16_t outputType;  // 0 none, 1 an output file
    OSSpec outfile;
    OSSpec symfile;
    OSSpec runfile;
    uint16_t linkType;  // linker kind
    uint8_t canRun;
    uint8_t canDebug;
    uint32_t targetCPU;
    uint32_t targetOS;
    OSSpec fourthFile;  // import library of a DLL, else the output file
};
static_assert(sizeof(ProjTargetInfo) == 2064, "the target information block is 2064 bytes");

// Memory models.
enum : int32_t {
    kMemoryModelFlat = 0,
    kMemoryModelSegmented = 1,
    kMemoryModelOverlays = 2,
};

struct Target {
    ProjTargetInfo *targetinfo;
    Segments segs;
    Overlays linkage;
    int32_t linkmodel;  // kMemoryModel...
    Files files;        // project files
    Files pchs;         // files added for precompiled units
    IncludeList incls;
    Paths sysPaths;
    Paths userPaths;
    uint32_t lang;
    uint32_t cpu;
    uint32_t os;
    char targetName[64];  // cut at 64, not necessarily NUL-terminated
    Plugin *preLinker;
    Plugin *linker;
    Plugin *postLinker;
    uint32_t preLinkerDropinFlags;
    uint32_t linkerDropinFlags;
    uint32_t postLinkerDropinFlags;
    OSPathSpec outputDirectory;
    VFile *virtualFiles;
    FileNameCacheEntry *fileNameCache[kFileNameHashSize];
    Target *next;
};

struct Project {
    Target *targets;
    OSPathSpec projectDirectory;  // working directory at start-up
    OSNameSpec projectName;       // empty
};

// The run's project and its current target (the one the driver makes).
extern Project gProj;
extern Target *gTarg;

int Proj_Initialize(Project *proj);
int Proj_Terminate(Project *proj);

Target *Target_New(const char *name, uint32_t cpu, uint32_t os, uint32_t lang);
void Target_Delete(Target *targ);
void Targets_Add(Target **list, Target *targ);
void Targets_Delete(Target **list);
