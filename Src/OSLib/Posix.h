// The OS layer: every file, directory, process and clock access of the
// framework and its plug-ins goes through these OS_ operations.
//
// Operations answer 0 for success or an error number: an errno value, 36 for
// a path that does not fit, or -2 for a failed dynamic-library call.
#pragma once

#include <cstdint>
#include <ctime>
#include <dirent.h>

constexpr int OS_SPEC_FIELD = 256;  // bytes of a path or name field
constexpr int OS_MAX_PATH = 255;    // characters of a full path

constexpr int OS_ERR_LIBRARY = -2;  // a dynamic-library call failed

// Kind flags answered by spec construction.
constexpr uint32_t OS_KIND_FILE = 1;  // an existing non-directory
constexpr uint32_t OS_KIND_DIR = 2;   // an existing directory

// OS_Open modes.
constexpr int OS_OPEN_READ = 0;
constexpr int OS_OPEN_WRITE = 1;
constexpr int OS_OPEN_READWRITE = 2;
constexpr int OS_OPEN_APPEND = 3;

// OS_Seek modes.
constexpr int OS_SEEK_CUR = 0;
constexpr int OS_SEEK_SET = 1;
constexpr int OS_SEEK_END = 2;

// An absolute directory path ending in '/'.
struct OSPathSpec {
    char s[OS_SPEC_FIELD];
};

// A file name without '/'; empty when a spec names a directory.
struct OSNameSpec {
    char s[OS_SPEC_FIELD];
};

// A file: the full path is path followed by name.
struct OSSpec {
    OSPathSpec path;
    OSNameSpec name;
};

// A growable memory block; capacity is always the next multiple of 256 above
// the size.
struct OSHandle {
    void *data;
    uint32_t size;
    uint32_t capacity;
};

// A file loaded into memory.
struct OSFileHandle {
    OSSpec spec;
    OSHandle hand;
    uint8_t loaded;  // the handle holds the file's data or data to be written
    uint8_t dirty;   // the data differs from the file
    uint8_t writable;
};

struct OSOpenedDir {
    DIR *dir;  // null when closed
    OSPathSpec spec;
    bool normalised;  // spec is absolute and already in OS_MakeSpec's form
};

// Specs and paths.
int OS_MakeSpec(const char *path, OSSpec *spec, uint32_t *kind);
int OS_MakeFileSpec(const char *path, OSSpec *spec);
int OS_MakeFileSpec(const char *path, OSSpec *spec, uint8_t unused);
int OS_MakePathSpec(const char *base, const char *path, bool flag, OSPathSpec *out);
int OS_MakeNameSpec(const char *name, OSNameSpec *out);
int OS_MakeSpecFromDirAndName(const char *dir, const char *name, OSSpec *spec);
int OS_MakeSpecWithPath(const OSPathSpec *dir, const char *name, bool relativeToCurrent, OSSpec *spec, uint32_t *kind);
char *OS_SpecToString(const OSSpec *spec, char *buf, int size);
char *OS_SpecToStringRelative(const OSSpec *spec, const OSPathSpec *dir, char *buf, int size);
char *OS_PathSpecCopy(const OSPathSpec *pspec, char *buf, int size);
char *OS_NameSpecCopy(const OSNameSpec *nspec, char *buf, int size);
const char *OS_PathSpecToString(const OSPathSpec *pspec);
int OS_EqualSpec(const OSSpec *a, const OSSpec *b);
int OS_EqualPath(const char *a, const char *b);
int OS_EqualNameSpec(const OSNameSpec *a, const OSNameSpec *b);
int OS_IsFullPath(const char *path);
int OS_CanonPath(char *path, char *out);
const char *OS_GetFileNamePtr(const char *path);
char *OS_GetLastDirName(const OSPathSpec *pspec, char *buf, int size);
int OS_NameSpecChangeExtension(OSNameSpec *nspec, const char *ext, bool append);
int OS_NameSpecSetExtension(OSNameSpec *nspec, const char *ext);

// The file system by spec.
int OS_Status(const OSSpec *spec);
int OS_SetMode(const OSSpec *spec, const uint32_t *mode);
int OS_Create(const OSSpec *spec, const uint32_t *mode);
int OS_GetTimes(const OSSpec *spec, time_t *changeTime, time_t *modTime);
int OS_SetTimes(const OSSpec *spec, const time_t *accessTime, const time_t *modTime);
int OS_Open(const OSSpec *spec, int mode, int *fd);
int OS_Delete(const OSSpec *spec);
int OS_Rename(const OSSpec *from, const OSSpec *to);
int OS_Mkdir(const OSSpec *spec);
int OS_Rmdir(const OSPathSpec *pspec);
int OS_Chdir(const OSPathSpec *pspec);
int OS_GetCWD(OSPathSpec *pspec);
// While held (calls nest), the current directory is read from the system
// once and after each OS_Chdir; a tool run holds it from start to end.
void OS_HoldCurrentDirectory(bool hold);
int OS_IsDir(const OSSpec *spec);
int OS_IsFile(const OSSpec *spec);
int OS_IsRegularFile(const OSSpec *spec);  // a regular file, links followed
int OS_IsLink(const OSSpec *spec);
int OS_ResolveLink(const OSSpec *link, OSSpec *target);
int OS_OpenDir(const OSPathSpec *pspec, OSOpenedDir *dir);
int OS_ReadDir(OSOpenedDir *dir, OSSpec *spec, char *name, uint32_t *kind);
int OS_CloseDir(OSOpenedDir *dir);

// Descriptors and Mac-style reference numbers.
int OS_Read(int fd, void *buf, uint32_t *count);
int OS_Write(int fd, const void *buf, uint32_t *count);
int OS_Seek(int fd, int mode, int32_t offset);
int OS_Tell(int fd, int32_t *pos);
int OS_GetSize(int fd, uint32_t *size);
int OS_SetSize(int fd, uint32_t size);
int OS_Close(int fd);
int OS_RefNumFromFd(int fd);
int OS_FdFromRefNum(int refNum);

// Memory blocks (0 or 12).
int OS_NewHandle(uint32_t size, OSHandle *h);
int OS_ResizeHandle(OSHandle *h, uint32_t size);
void *OS_LockHandle(OSHandle *h);
void OS_UnlockHandle(OSHandle *h);
int OS_GetHandleSize(const OSHandle *h, uint32_t *size);
int OS_FreeHandle(OSHandle *h);
void OS_InvalidateHandle(OSHandle *h);
bool OS_ValidHandle(const OSHandle *h);
int OS_CopyHandle(const OSHandle *src, OSHandle *dst);
int OS_AppendHandle(OSHandle *h, const void *bytes, uint32_t count);
// Gives the whole pages inside [start, start + size) back to the system
// while the block that holds them stays allocated: for memory whose contents
// are dead. They read as zero when next touched.
void OS_DiscardPages(void *start, uint32_t size);

// Files loaded into memory.
int OS_OpenFileHandle(const OSSpec *spec, const OSHandle *data, bool writable, OSFileHandle *fh);
int OS_LockFileHandle(OSFileHandle *fh, void **data, uint32_t *size);
int OS_UnlockFileHandle(OSFileHandle *fh);
int OS_CloseFileHandle(OSFileHandle *fh);

// Programs and processes. The argument vector's first element names the
// program; the program spec is not used.
int OS_FindProgramInPath(const char *name, const char *list, OSSpec *spec);
int OS_FindProgram(const char *name, OSSpec *spec);
int OS_Execute(const OSSpec *program, char *const argv[], char *const envp[], const char *stdoutFile,
               const char *stderrFile, int *exitCode);

// Time. Mac time counts seconds since 1904-01-01 00:00 local standard time.
int32_t OS_GetMilliseconds();
time_t OS_GetTime(time_t *out);
int OS_TimeToMac(time_t t, uint32_t *mac);
int OS_MacToTime(uint32_t mac, time_t *t);

// Errors.
int16_t OS_ErrorToMac(int err);
int OS_MacToError(int16_t macErr);
const char *OS_GetErrText(int err);

// Dynamic libraries (the tools register their plug-ins statically).
int OS_LoadLibrary(const OSSpec *spec, void **lib);
int OS_GetLibrarySymbol(void *lib, const char *name, void **sym);
int OS_FreeLibrary(void *lib);

// The ".macrsrc" section of an ELF executable, in a malloc block; 2 when
// there is none.
int OS_LoadMacResourceFork(const OSSpec *spec, void **data, uint32_t *size);

int OS_Initialize();
