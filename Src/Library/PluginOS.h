// Plug-in-side OS library: what code written as a plug-in uses instead of the
// framework's own handles and OS layer.
//
// Handles and plain blocks go through the plug-in API's memory calls with the
// current plug-in context, so the framework tracks what the plug-in holds.
// Files, paths, directories, times and the environment sit directly on POSIX
// calls and answer 0 or an errno value (36 for a path or name too long).
// Path buffers are 4096 bytes: a path holds at most 4095 characters.
#pragma once

#include "Src/Library/PluginAPI.h"
#include "Src/MacEmul/PStrings.h"

#include <cstdint>

inline constexpr std::uint32_t kPluginOSPathMax = 4096;

struct PluginOSHandleRecord {
    void *master;  // data address the last lock answered
    std::uint32_t spare;
    KXMemHandlePrivateStruct *memHandle;  // the plug-in interface's handle that owns the data
    std::uint8_t lockState;               // 0 unlocked, 1 locked, 2 locked high
};
using PluginOSHandle = PluginOSHandleRecord *;

// A file reference: its first word is the OS descriptor.
struct PluginOSFileRef {
    int descriptor;
};

// ---- handles and memory ----------------------------------------------------

PluginOSHandle PluginOS_NewHandle(std::int32_t size);
PluginOSHandle PluginOS_TempNewHandle(std::int32_t size);
void PluginOS_DisposeHandle(PluginOSHandle handle);
int PluginOS_SetHandleSize(PluginOSHandle handle, std::int32_t size);  // 1 done, 0 failed
void PluginOS_HLock(PluginOSHandle handle);
void PluginOS_HLockHi(PluginOSHandle handle);
void PluginOS_HUnlock(PluginOSHandle handle);
void *PluginOS_NewPtr(std::uint32_t size);
void PluginOS_DisposePtr(void *memory);
KXMemHandlePrivateStruct *PluginOS_DetachHandleData(PluginOSHandle *handle);

// ---- files and descriptors -------------------------------------------------

int PluginOS_OpenRead(const char *path, int *fd);
int PluginOS_OpenReadWriteCreate(const char *path, int *fd);
int PluginOS_Close(int fd);
// All `count` bytes, or EIO when the file ends first.
int PluginOS_Read(int fd, void *buffer, std::uint32_t count);
int PluginOS_Write(int fd, const void *buffer, std::uint32_t count);
int PluginOS_Tell(int fd, std::uint32_t *position);
int PluginOS_Seek(int fd, std::int32_t offset);
// `count` bytes from `offset`, the position kept; EIO when they pass the end
// of the file, EINVAL for a negative offset or count.
int PluginOS_ReadAt(int fd, std::int32_t offset, void *buffer, std::int32_t count);
int PluginOS_GetSize(int fd, std::uint32_t *size);
int PluginOS_GetDescriptor(const PluginOSFileRef *file);

// ---- paths and directories ---------------------------------------------------

const char *PluginOS_GetFileNamePtr(const char *path);
const char *PluginOS_GetExtensionPtr(const char *path);
int PluginOS_IsFullPath(const char *path);
int PluginOS_SetFileExtension(char *path, std::uint32_t capacity, const char *extension, int append);
int PluginOS_MakeFullPath(char *out, const char *path);
void PluginOS_CanonicalPath(char *out, const char *path, std::uint32_t *modTime);
const char *PluginOS_StaticCanonicalPath(const char *path);
const char *PluginOS_StaticFileName(const char *path);
void PluginOS_SplitPath(const char *path, char *dir, std::uint32_t dirCapacity, char *name, std::uint32_t nameCapacity);
int PluginOS_ChangeExtension(char *path, const char *extension, int append);
int PluginOS_ResolvePath(char *out, const char *base, const char *name);
int PluginOS_FindDirEntry(char *path);
int PluginOS_CheckIsFile(const char *path);
int PluginOS_IsDirectory(const char *path);
int PluginOS_MakeDir(const char *path);
int PluginOS_Rename(const char *from, const char *to);
int PluginOS_Delete(const char *path);
int PluginOS_GetModTime(const char *path, std::uint32_t *modTime);
const char *PluginOS_PathToString(const char *path);

// ---- strings, time, environment ------------------------------------------------

void PluginOS_CToPString(Str255 out, const char *text);
void PluginOS_PToCString(char *out, ConstStr255Param text);
int PluginOS_EqualString(const char *a, const char *b);
// Text `index` (from 1) of string list `id` as a C string in a 256-byte buffer.
char *PluginOS_GetIndCString(char *buffer, std::int16_t id, std::int16_t index);
void PluginOS_GetIndPString(Str255 buffer, std::int16_t id, std::int16_t index);
std::int32_t PluginOS_Clock();  // processor time in sixtieths of a second
std::int32_t PluginOS_Time();
std::int32_t PluginOS_TimeDifference(std::int32_t a, std::int32_t b);
const char *PluginOS_StrError(std::int32_t error);
const char *PluginOS_GetEnv(const char *name);

// ---- the build over the File Manager ----------------------------------------

int PluginOSFM_IsDoubleByteTail(const char *text, const char *position);
