// Resource Manager emulation: resource forks read into memory (from the
// executable's ".macrsrc" section or from "resource.frk" side files),
// searched by type and id, and written back when they were changed; and the
// list of open side files that the File Manager emulation consults.
#pragma once

#include <cstdint>

#include "Src/MacEmul/MacTypes.h"
#include "Src/MacEmul/Memory.h"
#include "Src/MacEmul/PStrings.h"
#include "Src/OSLib/MacSpecs.h"
#include "Src/OSLib/Posix.h"

// Resource Manager results.
constexpr OSErr resFNotFound = -193;  // no such fork (or the embedded image) for writing
constexpr OSErr resAttrErr = -198;    // writing a read-only fork
constexpr OSErr mapReadErr = -199;    // fork too small, unreadable or inconsistent

// ResourceFork attributes.
constexpr uint16_t mapReadOnly = 0x80;
constexpr uint16_t mapAlwaysSet = 0x40;
constexpr uint16_t mapChanged = 0x20;

// ResourceEntry attributes.
constexpr uint8_t resChanged = 0x02;
constexpr uint8_t resPreload = 0x04;
constexpr uint8_t resProtected = 0x08;
constexpr uint8_t resLocked = 0x10;
constexpr uint8_t resPurgeable = 0x20;
constexpr uint8_t resSysHeap = 0x40;

struct ResourceEntry {
    int16_t id;
    uint32_t type;
    unsigned char *name;  // own copy of the length-prefixed name, or null
    uint8_t attributes;
    Handle hand;  // the data
    ResourceEntry *next;
};

struct ResourceType {
    uint32_t type;
    ResourceEntry *entries;  // file order
    ResourceType *next;
};

struct ResourceFork {
    int16_t refnum;  // -1: the image embedded in the executable
    uint16_t attributes;
    ResourceType *types;        // file order
    unsigned char header[240];  // fork bytes 16..255, carried unchanged
    ResourceFork *next;         // the fork opened before this one
};

// A side file opened by FSpOpenRF.
struct ForkFile {
    OSSpec spec;
    int fd;
    ForkFile *next;
};

// Opens the program's own fork; ResError tells how it went.
void Resources_Initialize(const OSSpec *self);

// Parses a fork from `image` (when not null) or from the open file `refnum`
// and puts it at the head of the fork list. ResError 0, mapReadErr or
// memFullErr; a fork that fails leaves no trace.
void ReadResourceFork(int16_t refnum, bool readOnly, const void *image, uint32_t imageSize);

// The data handle of the first resource of that type and id, searching from
// the current fork through the ones opened before it; null when none.
Handle GetResource(uint32_t type, int16_t id);
void LoadResource(Handle h);

// Writes a changed fork back to its file.
void WriteResourceFork(int16_t refnum);
// Writes back and releases the fork `refnum` and closes its file.
void CloseResFile(int16_t refnum);

int16_t CurResFile();
OSErr ResError();

// The fork with that reference number, or null.
ResourceFork *Resources_FindFork(int16_t refnum);

// Opens the side file that holds the fork of `spec`'s file.
OSErr FSpOpenRF(const FSSpec *spec, int8_t permission, int16_t *refnum);
ForkFile *ForkFiles_Find(int fd);
void ForkFiles_Remove(int fd);
// Removes a (side-file) directory: 0 or an OS error number.
int32_t RemoveForkDirectory(const char *path);

// Whether Finder information lives in the forks; off in every tool.
uint8_t Res_FinderInfoInForks();
