// Mac-style file specs over POSIX paths: directory paths get stable numeric
// IDs on demand, so a file can be named by {volume, directory ID, name}.
#pragma once

#include <cstdint>

#include "Src/OSLib/Posix.h"

// The plug-in interface's file spec at API level 1: 262 bytes, packed.
#pragma pack(push, 2)
struct FSSpec {
    int16_t vRefNum;          // -(volume number)
    uint32_t parID;           // directory ID of the parent directory
    unsigned char name[256];  // length-prefixed
};
#pragma pack(pop)
static_assert(sizeof(FSSpec) == 262, "FSSpec is part of the plug-in interface");

// Clear / free the directory-ID table.
void MacSpecs_Initialize();
void MacSpecs_Terminate();

// The volume number and directory ID of a directory path (ending in '/'),
// entering its directories in the table as needed; 1, or 0 on failure.
int FindOrAdd(const OSPathSpec *pathSpec, uint16_t *volume, uint32_t *dirID);

// 0, or 2 (volume and directory zeroed) when the directory gets no ID.
int OS_OSSpecToFSSpec(const OSSpec *spec, FSSpec *fss);
// 0 or an OS error number.
int OS_FSSpecToOSSpec(const FSSpec *fss, OSSpec *spec);
// The path of a directory ID (reference 0 or ID 0: the current directory);
// 0 or 2.
int OS_DirIDToPathSpec(int16_t vRefNum, uint32_t dirID, OSPathSpec *pathSpec);
// The spec of the resource-fork side file of `spec`: the file of the same
// name in the folder "resource.frk" beside it, made when `create` is set.
int OS_GetRsrcOSSpec(const OSSpec *spec, OSSpec *out, bool create);
