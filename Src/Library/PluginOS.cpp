/*
 * Wraps the plug-in API's memory calls and POSIX file, directory and time calls behind small
 * functions that answer simple values. Memory calls ask for the current plug-in context when they
 * run and pass their results through Ok, which notes a failure before the caller sees it. A handle
 * is a separately allocated record that points to the API's own memory handle, so creating,
 * disposing and detaching deal with two allocations. Path calls build on two bases:
 * PluginOS_CanonicalPath copies a path and marks an existing directory with a final slash, while
 * PluginOS_MakeFullPath makes it absolute and removes dot components.
 */
#include "Src/Library/PluginOS.h"

#include "Src/MacEmul/StringTables.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameTooLong = 36;

// Shared by PluginOS_StaticCanonicalPath and PluginOS_StaticFileName.
char gStaticPath[kPluginOSPathMax];

KXPluginPrivateContext *Context() { return KXGetCurrentPluginContext(); }

// A failing client call: noted with the current context, then `answer`.
template <typename T> T Failed(T answer)
{
    KXSetCurrentPluginError();
    return answer;
}

// Turns an API result into a condition, so calls can be chained with && and stop at the first
// failure, which has then already been noted.
bool Ok(KXResult result)
{
    if (result == kKXNoErr)
        return true;
    KXSetCurrentPluginError();
    return false;
}

// Allocates the record first, then the memory handle it owns. A negative size is refused before
// the cast to unsigned could turn it into a huge request; size 0 is passed on.
PluginOSHandle MakeHandle(std::int32_t size, std::uint8_t temporary)
{
    if (size < 0)
        return nullptr;
    KXPluginPrivateContext *context = Context();
    void *record = nullptr;
    if (!Ok(KXAllocateMemory(context, sizeof(PluginOSHandleRecord), 0, &record)) || !record)
        return Failed<PluginOSHandle>(nullptr);
    auto *handle = static_cast<PluginOSHandle>(record);
    *handle = PluginOSHandleRecord{nullptr, 0, nullptr, 0};
    // The lock is taken only to learn the data address for master, and is released at once so the
    // new handle starts with lockState 0.
    if (Ok(KXAllocMemHandle(context, static_cast<std::uint32_t>(size), temporary, &handle->memHandle)) &&
        handle->memHandle && Ok(KXLockMemHandle(context, handle->memHandle, 0, &handle->master)) &&
        Ok(KXUnlockMemHandle(context, handle->memHandle)))
        return handle;
    // Undoes whichever steps succeeded. memHandle was set to null beforehand, so it shows whether
    // there is a block to free. These results bypass Ok and are not noted.
    if (handle->memHandle)
        KXFreeMemHandle(context, handle->memHandle);
    KXFreeMemory(context, handle, 0);
    return nullptr;
}

// Locks do not nest: a second lock on a locked handle does nothing, and one PluginOS_HUnlock
// undoes any number of them. For the same reason PluginOS_HLockHi leaves a handle that is already
// locked with state 1 where it is.
void Lock(PluginOSHandle handle, std::uint8_t moveHigh)
{
    if (!handle || handle->lockState != 0)
        return;
    // The lock call rewrites master, so a data address read before locking must be read again
    // afterwards.
    if (Ok(KXLockMemHandle(Context(), handle->memHandle, moveHigh, &handle->master)))
        handle->lockState = moveHigh ? 2 : 1;
}

// stat follows symbolic links, so callers learn about the target, and a dangling link answers
// ENOENT.
int Status(const char *path, struct stat *info) { return ::stat(path, info) == 0 ? 0 : errno; }

bool IsDir(const char *path)
{
    struct stat info;
    return Status(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Copies at most `capacity` - 1 bytes and a NUL.
void CopyCut(char *out, const char *text, std::size_t capacity)
{
    if (capacity == 0)
        return;
    std::size_t n = strnlen(text, capacity - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

const char *LastSlash(const char *path) { return std::strrchr(path, '/'); }

}  // namespace

// ---- handles and memory ----------------------------------------------------

PluginOSHandle PluginOS_NewHandle(std::int32_t size) { return MakeHandle(size, 0); }

PluginOSHandle PluginOS_TempNewHandle(std::int32_t size) { return MakeHandle(size, 1); }

void PluginOS_DisposeHandle(PluginOSHandle handle)
{
    if (!handle || !handle->memHandle)
        return;
    KXPluginPrivateContext *context = Context();
    // A locked block is unlocked first, and is freed only if that worked. The record itself is
    // freed last, since memHandle is read from it.
    bool unlocked = handle->lockState == 0 || Ok(KXUnlockMemHandle(context, handle->memHandle));
    if (unlocked)
        Ok(KXFreeMemHandle(context, handle->memHandle));
    Ok(KXFreeMemory(context, handle, 0));
}

// Resizes with the block unlocked, then restores the lock the caller had. Data pointers taken
// before the call must be fetched again from master.
int PluginOS_SetHandleSize(PluginOSHandle handle, std::int32_t size)
{
    if (!handle || size < 0)
        return Failed(0);
    KXPluginPrivateContext *context = Context();
    std::uint8_t state = handle->lockState;
    if (state != 0 && !Ok(KXUnlockMemHandle(context, handle->memHandle)))
        return 0;
    if (!Ok(KXResizeMemHandle(context, handle->memHandle, static_cast<std::uint32_t>(size)))) {
        // The handle keeps its old size; a locked one is locked again.
        if (state != 0)
            KXLockMemHandle(context, handle->memHandle, state == 2, &handle->master);
        return 0;
    }
    // Resizing may move the data, so even an unlocked handle is locked briefly here to refresh
    // master, then unlocked again below.
    if (!Ok(KXLockMemHandle(context, handle->memHandle, 0, &handle->master)))
        return 0;
    if (state == 0 && !Ok(KXUnlockMemHandle(context, handle->memHandle)))
        return 0;
    return 1;
}

void PluginOS_HLock(PluginOSHandle handle) { Lock(handle, 0); }

void PluginOS_HLockHi(PluginOSHandle handle) { Lock(handle, 1); }

void PluginOS_HUnlock(PluginOSHandle handle)
{
    if (!handle || handle->lockState == 0)
        return;
    if (Ok(KXUnlockMemHandle(Context(), handle->memHandle)))
        handle->lockState = 0;
}

void *PluginOS_NewPtr(std::uint32_t size)
{
    void *memory = nullptr;
    return Ok(KXAllocateMemory(Context(), size, 0, &memory)) ? memory : nullptr;
}

void PluginOS_DisposePtr(void *memory)
{
    if (memory)
        Ok(KXFreeMemory(Context(), memory, 0));
}

// Frees only the record and hands the memory handle to the caller, who must free it from then on.
// The lock state recorded in the record is lost with it, and the caller's pointer is cleared so
// the freed record cannot be reached through it.
KXMemHandlePrivateStruct *PluginOS_DetachHandleData(PluginOSHandle *handle)
{
    if (!handle || !*handle)
        return nullptr;
    KXMemHandlePrivateStruct *memHandle = (*handle)->memHandle;
    Ok(KXFreeMemory(Context(), *handle, 0));
    *handle = nullptr;
    return memHandle;
}

// ---- files and descriptors -------------------------------------------------

int PluginOS_OpenRead(const char *path, int *fd)
{
    *fd = ::open(path, O_RDONLY, 0666);
    return *fd < 0 ? errno : 0;
}

// Creates the file if needed; an existing file is emptied as soon as it is opened.
int PluginOS_OpenReadWriteCreate(const char *path, int *fd)
{
    *fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
    return *fd < 0 ? errno : 0;
}

int PluginOS_Close(int fd) { return ::close(fd); }

int PluginOS_Read(int fd, void *buffer, std::uint32_t count)
{
    auto *at = static_cast<char *>(buffer);
    // read may deliver fewer bytes than asked, so the loop advances until count reaches 0. A count
    // of 0 succeeds without touching the descriptor.
    while (count > 0) {
        ssize_t got = ::read(fd, at, count);
        if (got < 0) {
            // A signal interrupted the call before any data arrived, so the same request is made
            // again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return EIO;  // the file ended before `count` bytes
        at += got;
        count -= static_cast<std::uint32_t>(got);
    }
    return 0;
}

// Writes all bytes, continuing after partial writes and signals. A count of 0 has a use of its
// own: it extends the file up to a position set beyond its end.
int PluginOS_Write(int fd, const void *buffer, std::uint32_t count)
{
    if (count == 0) {
        off_t position = ::lseek(fd, 0, SEEK_CUR);
        struct stat info;
        if (position > 0 && ::fstat(fd, &info) == 0 && position > info.st_size) {
            const char zero = 0;
            // One zero byte just before the position stretches the file and leaves the position
            // where it was. With a size of 10 and a position of 20, the byte goes to offset 19,
            // giving size 20 and position 20.
            if (::lseek(fd, position - 1, SEEK_SET) < 0 || ::write(fd, &zero, 1) != 1)
                return errno ? errno : EIO;
        }
    }
    const auto *at = static_cast<const char *>(buffer);
    while (count > 0) {
        ssize_t put = ::write(fd, at, count);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        at += put;
        count -= static_cast<std::uint32_t>(put);
    }
    return 0;
}

int PluginOS_Tell(int fd, std::uint32_t *position)
{
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return errno;
    *position = static_cast<std::uint32_t>(at);
    return 0;
}

int PluginOS_Seek(int fd, std::int32_t offset) { return ::lseek(fd, offset, SEEK_SET) < 0 ? errno : 0; }

// Checks the range against the file size before moving, so a request that passes the end changes
// neither the buffer nor the position.
int PluginOS_ReadAt(int fd, std::int32_t offset, void *buffer, std::int32_t count)
{
    if (offset < 0 || count < 0)
        return EINVAL;
    std::uint32_t saved = 0;
    if (int err = PluginOS_Tell(fd, &saved))
        return err;
    std::uint32_t size = 0;
    if (int err = PluginOS_GetSize(fd, &size))
        return err;
    // Reading past the end would leave part of the buffer as it was.
    if (static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(count) > size)
        return EIO;
    int err = PluginOS_Seek(fd, offset);
    if (err == 0)
        err = PluginOS_Read(fd, buffer, static_cast<std::uint32_t>(count));
    // The position is put back even when the seek or read failed. The read's error takes
    // precedence over one from restoring.
    int back = ::lseek(fd, static_cast<off_t>(saved), SEEK_SET) < 0 ? errno : 0;
    return err ? err : back;
}

int PluginOS_GetSize(int fd, std::uint32_t *size)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return errno;
    *size = static_cast<std::uint32_t>(info.st_size);
    return 0;
}

int PluginOS_GetDescriptor(const PluginOSFileRef *file) { return file->descriptor; }

// ---- paths and directories ---------------------------------------------------

const char *PluginOS_GetFileNamePtr(const char *path)
{
    // A path ending in a slash gives an empty name, and one without a slash is its own name. The
    // result points into path and lives as long as it does.
    const char *slash = LastSlash(path);
    return slash ? slash + 1 : path;
}

// Points at the last dot of the name, dot included, or at the terminating NUL if there is none.
// Searching only the name keeps "/a.b/c" from yielding ".b/c".
const char *PluginOS_GetExtensionPtr(const char *path)
{
    const char *name = PluginOS_GetFileNamePtr(path);
    const char *dot = std::strrchr(name, '.');
    return dot ? dot : name + std::strlen(name);
}

int PluginOS_IsFullPath(const char *path) { return path[0] == '/'; }

// Writes extension over the present one, or after the whole text when append is set. The extension
// must bring its own dot: "/a/b.txt" with ".dat" gives insert 4 and "/a/b.dat". A result that is
// too long is shortened in front of the extension, which itself stays whole.
int PluginOS_SetFileExtension(char *path, std::uint32_t capacity, const char *extension, int append)
{
    std::ptrdiff_t pathLimit = std::min<std::uint32_t>(capacity, kPluginOSPathMax);
    std::ptrdiff_t nameLimit = std::min<std::uint32_t>(capacity, 256);
    auto extLength = static_cast<std::ptrdiff_t>(std::strlen(extension));
    std::ptrdiff_t nameStart = PluginOS_GetFileNamePtr(path) - path;
    std::ptrdiff_t insert =
        append ? static_cast<std::ptrdiff_t>(std::strlen(path)) : PluginOS_GetExtensionPtr(path) - path;
    // Both limits count the NUL. Appending ".txt" to a 254-character name in "/d/" gives insert
    // 257; 257 - 3 + 4 + 1 = 259 reaches 256, so insert becomes 3 + 256 - 1 - 4 = 254 and the name
    // ends at 255 characters.
    if (insert + extLength + 1 >= pathLimit)
        insert = pathLimit - extLength - 1;
    else if (insert - nameStart + extLength + 1 >= nameLimit)
        insert = nameStart + nameLimit - 1 - extLength;
    // The extension alone does not fit within the limit; nothing has been written yet.
    if (insert < 0)
        return kNameTooLong;
    std::memcpy(path + insert, extension, static_cast<std::size_t>(extLength) + 1);
    return 0;
}

// Makes path absolute and normalises it as text. The last component may be missing on disk. out
// must have room for 4096 bytes and must not be path itself, because it is emptied before path is
// read; after a failure it stays empty.
int PluginOS_MakeFullPath(char *out, const char *path)
{
    out[0] = '\0';
    std::size_t length = std::strlen(path);
    if (length > kPluginOSPathMax)
        return kNameTooLong;
    std::string text(path, length);
    for (char &c : text)
        if (c == '\\')
            c = '/';
    if (text.empty() || text[0] != '/') {
        char cwd[kPluginOSPathMax];
        if (!::getcwd(cwd, sizeof cwd))
            return errno;
        std::string joined = cwd;
        if (joined.empty() || joined.back() != '/')
            joined += '/';
        text = joined + text;
    }
    if (text.size() > kPluginOSPathMax - 1)
        return kNameTooLong;

    // Remembered now because the loop drops empty components, and with them a final slash.
    bool trailing = text.back() == '/';
    std::string result;
    std::size_t at = 0;
    // Rebuilds the path component by component. In directory "/u/x", the path "../a//./b/" becomes
    // "/u/x/../a//./b/", then "/u/a/b", and the final slash is added after the loop.
    while (at < text.size()) {
        std::size_t end = text.find('/', at);
        if (end == std::string::npos)
            end = text.size();
        std::string_view part(text.data() + at, end - at);
        if (part == "..") {
            // Drops the last component kept so far; at the root there is nothing to drop, so ".."
            // stays there. This works on text alone, so a symbolic link before ".." is not
            // followed.
            std::size_t cut = result.rfind('/');
            result.erase(cut == std::string::npos ? 0 : cut);
        } else if (!part.empty() && part != ".") {
            result += '/';
            result += part;
        }
        at = end + 1;
    }
    if (result.empty() || trailing)
        result += '/';

    struct stat info;
    if (::stat(result.c_str(), &info) != 0) {
        // A missing path is accepted, so names of files still to be created can be resolved; it
        // keeps the final slash as given.
        if (errno != ENOENT)
            return errno;
    } else {
        // For something that exists, the disk decides: a directory ends in a slash and anything
        // else does not.
        if (result.size() > 1 && result.back() == '/')
            result.pop_back();
        if (S_ISDIR(info.st_mode) && result.back() != '/')
            result += '/';
    }
    if (result.size() > kPluginOSPathMax - 1)
        return kNameTooLong;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return 0;
}

// Despite its name it resolves neither dots nor relative paths: it copies, cutting at 4095
// characters, and adds a slash to an existing directory. When stat fails, out still holds the copy
// but modTime is left unwritten, so callers should set it beforehand.
void PluginOS_CanonicalPath(char *out, const char *path, std::uint32_t *modTime)
{
    CopyCut(out, path, kPluginOSPathMax);
    struct stat info;
    if (Status(out, &info) != 0)
        return;
    std::size_t length = std::strlen(out);
    if (S_ISDIR(info.st_mode) && (length == 0 || out[length - 1] != '/') && length + 1 < kPluginOSPathMax) {
        out[length] = '/';
        out[length + 1] = '\0';
    }
    if (modTime)
        *modTime = static_cast<std::uint32_t>(info.st_mtime);
}

// The result is valid until the next call of this function or PluginOS_StaticFileName. Working in
// a local buffer first allows path to be an earlier result.
const char *PluginOS_StaticCanonicalPath(const char *path)
{
    char canonical[kPluginOSPathMax];
    PluginOS_CanonicalPath(canonical, path, nullptr);
    std::memcpy(gStaticPath, canonical, sizeof gStaticPath);
    return gStaticPath;
}

// An existing directory gives an empty name: "/d" becomes "/d/" and nothing follows the last
// slash.
const char *PluginOS_StaticFileName(const char *path)
{
    char canonical[kPluginOSPathMax];
    PluginOS_CanonicalPath(canonical, path, nullptr);
    CopyCut(gStaticPath, PluginOS_GetFileNamePtr(canonical), sizeof gStaticPath);
    return gStaticPath;
}

// The directory part keeps its final slash, and dir or name may be null if not wanted. An existing
// directory goes wholly into dir, leaving name empty. Parts that exceed their capacity are cut
// without an error.
void PluginOS_SplitPath(const char *path, char *dir, std::uint32_t dirCapacity, char *name, std::uint32_t nameCapacity)
{
    char canonical[kPluginOSPathMax];
    PluginOS_CanonicalPath(canonical, path, nullptr);
    const char *file = PluginOS_GetFileNamePtr(canonical);
    if (dir) {
        std::string directory(canonical, static_cast<std::size_t>(file - canonical));
        CopyCut(dir, directory.c_str(), dirCapacity);
    }
    if (name)
        CopyCut(name, file, nameCapacity);
}

// Rewrites path in place, so it must have room for 4096 bytes, as the result may be a longer
// absolute path. If setting the extension fails, path is unchanged; if PluginOS_MakeFullPath
// fails, it is empty.
int PluginOS_ChangeExtension(char *path, const char *extension, int append)
{
    char canonical[kPluginOSPathMax];
    PluginOS_CanonicalPath(canonical, path, nullptr);
    if (int err = PluginOS_SetFileExtension(canonical, kPluginOSPathMax, extension, append))
        return err;
    return PluginOS_MakeFullPath(path, canonical);
}

// Resolves name against base, or against the working directory when base is null. A base must
// exist. If it is a file, name is taken beside it: "/d/f.txt" and "g" give "/d/g".
int PluginOS_ResolvePath(char *out, const char *base, const char *name)
{
    std::string from;
    if (base) {
        struct stat info;
        if (int err = Status(base, &info))
            return err;
        from = base;
    } else {
        char cwd[kPluginOSPathMax];
        if (!::getcwd(cwd, sizeof cwd))
            return errno;
        from = cwd;
    }
    // Without this slash, the cut at the last slash below would drop the directory's own name,
    // turning "/d" and "g" into "/g".
    if (IsDir(from.c_str()) && (from.empty() || from.back() != '/'))
        from += '/';
    if (!name)
        name = "";

    std::string text;
    if (name[0] == '/') {
        if (std::strlen(name) >= 256)
            return kNameTooLong;
        text = name;
    } else {
        std::size_t slash = from.rfind('/');
        text = slash == std::string::npos ? std::string() : from.substr(0, slash + 1);
        text += name;
        if (text.size() >= kPluginOSPathMax)
            return kNameTooLong;
    }
    return PluginOS_MakeFullPath(out, text.c_str());
}

// Looks for the last component without regard to case and overwrites it in path with the spelling
// on disk. Only that component is corrected; the directories before it must already be spelled
// right. The first match in readdir order wins.
int PluginOS_FindDirEntry(char *path)
{
    char *component = const_cast<char *>(PluginOS_GetFileNamePtr(path));
    std::string directory(path, static_cast<std::size_t>(component - path));
    DIR *dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return errno;
    int answer = ENOENT;
    while (struct dirent *entry = ::readdir(dir)) {
        // Equal length is what lets the entry be copied over the component in place.
        if (::strcasecmp(entry->d_name, component) == 0 && std::strlen(entry->d_name) == std::strlen(component)) {
            std::memcpy(component, entry->d_name, std::strlen(component));
            answer = 0;
            break;
        }
    }
    ::closedir(dir);
    return answer;
}

// Anything that exists and is not a directory counts as a file, devices included.
int PluginOS_CheckIsFile(const char *path)
{
    struct stat info;
    if (int err = Status(path, &info))
        return err;
    return S_ISDIR(info.st_mode) ? EISDIR : 0;
}

// Answers 0 for a directory and ENOENT for something else that exists. One trailing backslash is
// ignored.
int PluginOS_IsDirectory(const char *path)
{
    char copy[kPluginOSPathMax];
    CopyCut(copy, path, sizeof copy);
    std::size_t length = std::strlen(copy);
    if (length > 0 && copy[length - 1] == '\\')
        copy[length - 1] = '\0';
    struct stat info;
    if (int err = Status(copy, &info))
        return err;
    return S_ISDIR(info.st_mode) ? 0 : ENOENT;
}

// Creates the last level only; a missing parent gives ENOENT. The process umask reduces the 0777
// mode.
int PluginOS_MakeDir(const char *path)
{
    char copy[kPluginOSPathMax];
    CopyCut(copy, path, sizeof copy);
    std::size_t length = std::strlen(copy);
    if (length > 0 && copy[length - 1] == '/')
        copy[length - 1] = '\0';
    return ::mkdir(copy, 0777) == 0 ? 0 : errno;
}

// An existing file at the new path is replaced, as POSIX rename does.
int PluginOS_Rename(const char *from, const char *to) { return std::rename(from, to) == 0 ? 0 : errno; }

int PluginOS_Delete(const char *path) { return ::unlink(path) == 0 ? 0 : errno; }

int PluginOS_GetModTime(const char *path, std::uint32_t *modTime)
{
    struct stat info;
    if (int err = Status(path, &info))
        return err;
    *modTime = static_cast<std::uint32_t>(info.st_mtime);
    return 0;
}

const char *PluginOS_PathToString(const char *path) { return path; }

// ---- strings, time, environment ------------------------------------------------

void PluginOS_CToPString(Str255 out, const char *text)
{
    std::size_t n = strnlen(text, 255);
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, text, n);
}

void PluginOS_PToCString(char *out, ConstStr255Param text)
{
    std::size_t n = text[0];
    // memmove allows out and text to be the same buffer, which PluginOS_GetIndCString relies on.
    // out needs up to 256 bytes.
    std::memmove(out, text + 1, n);
    out[n] = '\0';
}

int PluginOS_EqualString(const char *a, const char *b) { return std::strcmp(a, b) == 0; }

char *PluginOS_GetIndCString(char *buffer, std::int16_t id, std::int16_t index)
{
    auto *text = reinterpret_cast<unsigned char *>(buffer);
    // The list text arrives as a Pascal string in the caller's buffer and is then converted there.
    GetIndString(text, id, index);
    PluginOS_PToCString(buffer, text);
    return buffer;
}

void PluginOS_GetIndPString(Str255 buffer, std::int16_t id, std::int16_t index)
{
    auto *text = reinterpret_cast<char *>(buffer);
    PluginOS_GetIndCString(text, id, index);
    std::size_t n = strnlen(text, 255);
    // Byte 0 still holds the first character, so the text moves up before the length is stored:
    // "abc" moves to bytes 1 to 3, then byte 0 becomes 3.
    std::memmove(buffer + 1, text, n);
    buffer[0] = static_cast<unsigned char>(n);
}

std::int32_t PluginOS_Clock()
{
    // clock counts microseconds on POSIX, so 2500000 gives 150. Multiplying in 64 bits before
    // dividing keeps the fraction of a second.
    std::int64_t ticks = static_cast<std::int64_t>(std::clock()) * 60 / 1000000;
    return static_cast<std::int32_t>(ticks);
}

std::int32_t PluginOS_Time() { return static_cast<std::int32_t>(std::time(nullptr)); }

std::int32_t PluginOS_TimeDifference(std::int32_t a, std::int32_t b)
{
    // Unsigned subtraction wraps instead of overflowing, so a difference across the sign change
    // still comes out right: -2147483648 minus 2147483647 gives 1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

const char *PluginOS_StrError(std::int32_t error) { return std::strerror(error); }

// Null when the variable is not set; the text belongs to the environment and must not be freed.
const char *PluginOS_GetEnv(const char *name) { return std::getenv(name); }

// ---- the build over the File Manager ----------------------------------------

int PluginOSFM_IsDoubleByteTail(const char *text, const char *position)
{
    // The offset is narrowed to 16 bits, so position may lie at most 32767 bytes after text.
    return CharacterByteType(text, static_cast<std::int16_t>(position - text), -1) == 1;
}
