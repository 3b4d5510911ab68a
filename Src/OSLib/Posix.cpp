// Placeholder bodies; the layer is being filled in.
#include "Src/OSLib/Posix.h"
#include <cerrno>

int OS_MakeSpec(const char *, OSSpec *, uint32_t *) { return ENOSYS; }
int OS_MakeFileSpec(const char *, OSSpec *) { return ENOSYS; }
int OS_MakeFileSpec(const char *, OSSpec *, uint8_t) { return ENOSYS; }
int OS_MakePathSpec(const char *, const char *, bool, OSPathSpec *) { return ENOSYS; }
int OS_MakeNameSpec(const char *, OSNameSpec *) { return ENOSYS; }
int OS_MakeSpecFromDirAndName(const char *, const char *, OSSpec *) { return ENOSYS; }
int OS_MakeSpecWithPath(const OSPathSpec *, const char *, bool, OSSpec *, uint32_t *) { return ENOSYS; }
char *OS_SpecToString(const OSSpec *, char *, int) { return nullptr; }
char *OS_SpecToStringRelative(const OSSpec *, const OSPathSpec *, char *, int) { return nullptr; }
char *OS_PathSpecCopy(const OSPathSpec *, char *, int) { return nullptr; }
char *OS_NameSpecCopy(const OSNameSpec *, char *, int) { return nullptr; }
const char *OS_PathSpecToString(const OSPathSpec *) { return ""; }
int OS_EqualSpec(const OSSpec *, const OSSpec *) { return ENOSYS; }
int OS_EqualPath(const char *, const char *) { return ENOSYS; }
int OS_EqualNameSpec(const OSNameSpec *, const OSNameSpec *) { return ENOSYS; }
int OS_IsFullPath(const char *) { return ENOSYS; }
int OS_CanonPath(char *, char *) { return ENOSYS; }
const char *OS_GetFileNamePtr(const char *) { return ""; }
char *OS_GetLastDirName(const OSPathSpec *, char *, int) { return nullptr; }
int OS_NameSpecChangeExtension(OSNameSpec *, const char *, bool) { return ENOSYS; }
int OS_NameSpecSetExtension(OSNameSpec *, const char *) { return ENOSYS; }
int OS_Status(const OSSpec *) { return ENOSYS; }
int OS_SetMode(const OSSpec *, const uint32_t *) { return ENOSYS; }
int OS_Create(const OSSpec *, const uint32_t *) { return ENOSYS; }
int OS_GetTimes(const OSSpec *, time_t *, time_t *) { return ENOSYS; }
int OS_SetTimes(const OSSpec *, const time_t *, const time_t *) { return ENOSYS; }
int OS_Open(const OSSpec *, int, int *) { return ENOSYS; }
int OS_Delete(const OSSpec *) { return ENOSYS; }
int OS_Rename(const OSSpec *, const OSSpec *) { return ENOSYS; }
int OS_Mkdir(const OSSpec *) { return ENOSYS; }
int OS_Rmdir(const OSPathSpec *) { return ENOSYS; }
int OS_Chdir(const OSPathSpec *) { return ENOSYS; }
int OS_GetCWD(OSPathSpec *) { return ENOSYS; }
int OS_IsDir(const OSSpec *) { return ENOSYS; }
int OS_IsFile(const OSSpec *) { return ENOSYS; }
int OS_IsLink(const OSSpec *) { return ENOSYS; }
int OS_ResolveLink(const OSSpec *, OSSpec *) { return ENOSYS; }
int OS_OpenDir(const OSPathSpec *, OSOpenedDir *) { return ENOSYS; }
int OS_ReadDir(OSOpenedDir *, OSSpec *, char *, uint32_t *) { return ENOSYS; }
int OS_CloseDir(OSOpenedDir *) { return ENOSYS; }
int OS_Read(int, void *, uint32_t *) { return ENOSYS; }
int OS_Write(int, const void *, uint32_t *) { return ENOSYS; }
int OS_Seek(int, int, int32_t) { return ENOSYS; }
int OS_Tell(int, int32_t *) { return ENOSYS; }
int OS_GetSize(int, uint32_t *) { return ENOSYS; }
int OS_SetSize(int, uint32_t) { return ENOSYS; }
int OS_Close(int) { return ENOSYS; }
int OS_RefNumFromFd(int) { return ENOSYS; }
int OS_FdFromRefNum(int) { return ENOSYS; }
int OS_NewHandle(uint32_t, OSHandle *) { return ENOSYS; }
int OS_ResizeHandle(OSHandle *, uint32_t) { return ENOSYS; }
void *OS_LockHandle(OSHandle *) { return nullptr; }
void OS_UnlockHandle(OSHandle *) {}
int OS_GetHandleSize(const OSHandle *, uint32_t *) { return ENOSYS; }
int OS_FreeHandle(OSHandle *) { return ENOSYS; }
void OS_InvalidateHandle(OSHandle *) {}
bool OS_ValidHandle(const OSHandle *) { return false; }
int OS_CopyHandle(const OSHandle *, OSHandle *) { return ENOSYS; }
int OS_AppendHandle(OSHandle *, const void *, uint32_t) { return ENOSYS; }
int OS_OpenFileHandle(const OSSpec *, const OSHandle *, bool, OSFileHandle *) { return ENOSYS; }
int OS_LockFileHandle(OSFileHandle *, void **, uint32_t *) { return ENOSYS; }
int OS_UnlockFileHandle(OSFileHandle *) { return ENOSYS; }
int OS_CloseFileHandle(OSFileHandle *) { return ENOSYS; }
int OS_FindProgramInPath(const char *, const char *, OSSpec *) { return ENOSYS; }
int OS_FindProgram(const char *, OSSpec *) { return ENOSYS; }
int OS_Execute(const OSSpec *, char *const *, char *const *, const char *, const char *, int *) { return ENOSYS; }
int32_t OS_GetMilliseconds() { return ENOSYS; }
time_t OS_GetTime(time_t *) { return ENOSYS; }
int OS_TimeToMac(time_t, uint32_t *) { return ENOSYS; }
int OS_MacToTime(uint32_t, time_t *) { return ENOSYS; }
int16_t OS_ErrorToMac(int) { return ENOSYS; }
int OS_MacToError(int16_t) { return ENOSYS; }
const char *OS_GetErrText(int) { return ""; }
int OS_LoadLibrary(const OSSpec *, void **) { return ENOSYS; }
int OS_GetLibrarySymbol(void *, const char *, void **) { return ENOSYS; }
int OS_FreeLibrary(void *) { return ENOSYS; }
int OS_LoadMacResourceFork(const OSSpec *, void **, uint32_t *) { return ENOSYS; }
int OS_Initialize() { return ENOSYS; }
