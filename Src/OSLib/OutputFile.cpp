#include "Src/OSLib/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMaxLinks = 40;

// Staging files still open, removed at exit so that a run ended by a fatal
// error leaves none behind.
std::vector<std::string> gLiveStaging;

void removeLiveStaging()
{
    for (const std::string &path : gLiveStaging)
        unlink(path.c_str());
    gLiveStaging.clear();
}

void noteStaging(const char *path)
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(removeLiveStaging);
    }
    gLiveStaging.emplace_back(path);
}

void forgetStaging(const char *path)
{
    auto it = std::find(gLiveStaging.begin(), gLiveStaging.end(), path);
    if (it != gLiveStaging.end())
        gLiveStaging.erase(it);
}

std::string dirOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path finally names: symbolic links are followed, also a
// dangling one, whose target is where a new output goes.
int resolveLinks(const char *path, std::string *out)
{
    std::string p = path;
    for (int hops = 0; hops < kMaxLinks; hops++) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            *out = p;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            *out = p;
            return 0;
        }
        std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : 255) + 2);
        ssize_t n = readlink(p.c_str(), link.data(), link.size() - 1);
        if (n < 0)
            return errno;
        std::string next(link.data(), size_t(n));
        p = next[0] == '/' ? next : dirOf(p) + "/" + next;
    }
    return ELOOP;
}

// An anonymous file for bytes that are copied into the output at the end.
int anonymousFile()
{
    int fd = memfd_create("qz-output", MFD_CLOEXEC);
    if (fd >= 0)
        return fd;
    const char *dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/qzXXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    unlink(buf.data());
    return fd;
}

// A new file beside the target: a hidden name from the target's own, made
// by mkostemp so that nothing already there is followed or replaced.
int stagingBeside(const std::string &target, OSOutputFile *out)
{
    std::string dir = dirOf(target);
    size_t slash = target.rfind('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.size() > 200)
        base.resize(200);
    std::string pattern = dir + "/." + base + ".XXXXXX";
    if (pattern.size() >= sizeof out->staging)
        return ENAMETOOLONG;
    std::snprintf(out->staging, sizeof out->staging, "%s", pattern.c_str());
    int fd = mkostemp(out->staging, O_CLOEXEC);
    if (fd < 0) {
        out->staging[0] = 0;
        return errno;
    }
    out->fd = fd;
    noteStaging(out->staging);
    return 0;
}

int copyInto(int from, int to)
{
    if (lseek(from, 0, SEEK_SET) < 0)
        return errno;
    char piece[65536];
    for (;;) {
        ssize_t got = read(from, piece, sizeof piece);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        if (int err = OS_WriteFully(to, piece, size_t(got)))
            return err;
    }
}

void closeRecord(OSOutputFile *out)
{
    if (out->fd >= 0)
        close(out->fd);
    if (out->targetFd >= 0)
        close(out->targetFd);
    out->fd = -1;
    out->targetFd = -1;
    if (out->staging[0]) {
        unlink(out->staging);
        forgetStaging(out->staging);
        out->staging[0] = 0;
    }
}

}  // namespace

int OS_OpenOutput(const char *path, uint32_t flags, OSOutputFile *out)
{
    out->fd = -1;
    out->targetFd = -1;
    out->copy = false;
    out->flags = flags;
    out->target[0] = 0;
    out->staging[0] = 0;
    if (!path || !*path)
        return ENOENT;
    std::string target;
    if (int err = resolveLinks(path, &target))
        return err;
    if (target.size() >= sizeof out->target)
        return ENAMETOOLONG;
    std::snprintf(out->target, sizeof out->target, "%s", target.c_str());

    struct stat st;
    bool exists = stat(out->target, &st) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    if (exists && S_ISDIR(st.st_mode))
        return EISDIR;

    // Bytes for the end of an existing file are added to it at the commit,
    // so that appending costs only what is appended.
    bool appendToFile = exists && S_ISREG(st.st_mode) && (flags & kOSOutputAppend);
    if (!appendToFile && (!exists || S_ISREG(st.st_mode))) {
        int err = stagingBeside(target, out);
        if (!err) {
            // A new output gets the usual mode; a replaced one keeps its own
            // (and its owner, where the user may give it).
            mode_t mask = umask(0);
            umask(mask);
            if (exists && fchown(out->fd, st.st_uid, st.st_gid) != 0) {
                // Another user's file becomes the writer's own.
            }
            fchmod(out->fd, exists ? (st.st_mode & 07777) : (0666 & ~mask));
            return 0;
        }
        // No new file can be made beside an existing one the user may
        // write: the bytes are copied into it at the end instead.
        if (!exists)
            return err;
        out->targetFd = open(out->target, O_WRONLY | O_CLOEXEC);
        if (out->targetFd < 0)
            return err;
    }
    out->copy = true;
    out->fd = anonymousFile();
    if (out->fd < 0) {
        int err = errno;
        closeRecord(out);
        return err;
    }
    return 0;
}

int OS_CommitOutput(OSOutputFile *out)
{
    if (out->fd < 0)
        return EBADF;
    int err = 0;
    if (!out->copy) {
        if (close(out->fd) != 0)
            err = errno;
        out->fd = -1;
        if (!err && rename(out->staging, out->target) != 0)
            err = errno;
        if (!err) {
            forgetStaging(out->staging);
            out->staging[0] = 0;
        }
        closeRecord(out);
        return err;
    }
    bool append = out->flags & kOSOutputAppend;
    if (out->targetFd < 0) {
        // A device, a pipe or a file to append to: opened only now, so a run
        // that fails never touches it (and never waits for a reader of a
        // pipe).
        out->targetFd = open(out->target, O_WRONLY | O_CLOEXEC | (append ? O_APPEND : 0));
        if (out->targetFd < 0)
            err = errno;
    } else {
        struct stat st;
        if (fstat(out->targetFd, &st) == 0 && S_ISREG(st.st_mode)) {
            if (append ? lseek(out->targetFd, 0, SEEK_END) < 0 : ftruncate(out->targetFd, 0) != 0)
                err = errno;
        }
    }
    if (!err)
        err = copyInto(out->fd, out->targetFd);
    if (out->targetFd >= 0 && close(out->targetFd) != 0 && !err)
        err = errno;
    out->targetFd = -1;
    closeRecord(out);
    return err;
}

void OS_DiscardOutput(OSOutputFile *out) { closeRecord(out); }

int OS_WriteOutputFile(const char *path, const void *data, size_t size, uint32_t flags)
{
    OSOutputFile out;
    if (int err = OS_OpenOutput(path, flags, &out))
        return err;
    if (int err = OS_WriteFully(out.fd, data, size)) {
        OS_DiscardOutput(&out);
        return err;
    }
    return OS_CommitOutput(&out);
}

int OS_WriteFully(int fd, const void *data, size_t size)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t put = write(fd, at, size);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (put == 0)
            return EIO;
        at += put;
        size -= size_t(put);
    }
    return 0;
}

int OS_RemoveOwnFile(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EPERM;
    return unlink(path) == 0 ? 0 : errno;
}
