/*
 * Implements the file, path, memory, process, time and library services of the tools on POSIX
 * calls, with errno values as the usual answer. A path travels as an OSSpec: a directory text,
 * normally ending in '/', and a name; OS_MakeSpec builds the pair from text, and the file calls
 * join it again in gPath just before the system call. gPath, the cached current directory and the
 * last loader text are shared by the whole process, so two threads must not be in these calls at
 * once. File contents live in handles, heap blocks whose capacity exceeds their size, and a file
 * handle loads into one and writes it back at the close. That write and the redirected output of
 * OS_Execute both go through the staged outputs of OutputFile.h.
 */
#include "Src/OSLib/Posix.h"

#include "Src/OSLib/OutputFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/times.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

// Handed to the child by OS_Execute when the caller gives no environment or an empty one.
extern char **environ;

namespace {

constexpr int kTooLong = ENAMETOOLONG;

// The full path of the operation in progress; the layer is not reentrant.
char gPath[OS_SPEC_FIELD];

// Last text reported by the dynamic loader.
std::string gLoaderError;
// Tells "no loader failure so far" from a recorded text; once set it stays set, so OS_GetErrText
// keeps answering the last failure.
bool gHaveLoaderError = false;

// Copies the pending text, because dlerror's own buffer may be overwritten by the next loader
// call. A null answer means nothing failed since dlerror was last asked, and then the older text
// is kept.
void recordLoaderError()
{
    const char *text = dlerror();
    if (text) {
        gLoaderError = text;
        gHaveLoaderError = true;
    }
}

// Copies at most size - 1 characters and terminates.
void copyCut(char *dst, const char *src, size_t size)
{
    // With size 0 there is no room even for the terminator, and size - 1 below would wrap to a
    // huge count.
    if (size == 0)
        return;
    size_t n = strlen(src);
    if (n > size - 1)
        n = size - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

// Builds the OSSpec's full path in gPath; 36 when it does not fit.
int fullPath(const OSSpec *spec)
{
    size_t p = strlen(spec->path.s), n = strlen(spec->name.s);
    // Checked before the copies, so a refused spec leaves the previous contents of gPath alone.
    // The second copy takes n + 1 bytes and so brings the terminator with it.
    if (p + n > OS_MAX_PATH)
        return kTooLong;
    memcpy(gPath, spec->path.s, p);
    memcpy(gPath + p, spec->name.s, n + 1);
    return 0;
}

// The predicates cut a long path instead of refusing it.
void fullPathCut(const OSSpec *spec)
{
    copyCut(gPath, spec->path.s, sizeof gPath);
    size_t p = strlen(gPath);
    // The first copy leaves p at most sizeof gPath - 1, so at least one byte remains here for the
    // terminator, even when the path part filled the buffer.
    copyCut(gPath + p, spec->name.s, sizeof gPath - p);
}

// A directory path for rmdir, chdir and opendir: one trailing '/' goes.
int dirPath(const OSPathSpec *pspec)
{
    size_t n = strlen(pspec->s);
    if (n > OS_MAX_PATH)
        return kTooLong;
    memcpy(gPath, pspec->s, n + 1);
    // The root "/" is one character long and keeps its slash; without the n > 1 test it would
    // become an empty path.
    if (n > 1 && gPath[n - 1] == '/')
        gPath[n - 1] = 0;
    return 0;
}

// For the result of a system call that answers -1 on failure. The call is written as the argument,
// so nothing can change errno between the two.
int errOr0(int rc) { return rc < 0 ? errno : 0; }

// Splits a normalised path after its last '/'.
int splitSpec(const char *full, OSSpec *spec)
{
    // "/a/b" splits into "/a/" and "b"; "/a/b/" gives the whole text as the path and an empty
    // name, which is how a directory is represented. Without a slash the path part is empty.
    const char *slash = strrchr(full, '/');
    size_t p = slash ? static_cast<size_t>(slash - full) + 1 : 0;
    size_t n = strlen(full + p);
    if (p >= OS_SPEC_FIELD)
        return kTooLong;
    memcpy(spec->path.s, full, p);
    spec->path.s[p] = 0;
    if (n >= OS_SPEC_FIELD)
        return kTooLong;
    memcpy(spec->name.s, full + p, n + 1);
    return 0;
}

// The capacity of a block of the given size, 0 when it exceeds 32 bits.
uint32_t capacityFor(uint32_t size)
{
    // Rounds up to the next multiple of 256 strictly above size, so a block has at least one spare
    // byte and is never empty: 0 gives 256, 255 gives 256, 256 gives 512. The sum is done in 64
    // bits; from size 0xFFFFFF00 on, the result no longer fits 32 bits and 0 is answered.
    uint64_t cap = (static_cast<uint64_t>(size) + 256) & ~static_cast<uint64_t>(255);
    return cap > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(cap);
}

// Writes a new extension so that it fits the 256-byte work buffer: when the
// name and the extension together are too long, the end of the name goes.
int finishExtension(OSNameSpec *nspec, std::string base, const std::string &ext)
{
    if (ext.size() > OS_MAX_PATH)
        return kTooLong;
    // The extension survives whole and the base pays for it, since the extension is what tells the
    // file's kind. The subtraction cannot wrap because longer extensions were refused above.
    if (base.size() + ext.size() > OS_MAX_PATH)
        base.resize(OS_MAX_PATH - ext.size());
    std::string name = base + ext;
    return OS_MakeNameSpec(name.c_str(), nspec);
}

// Restores a redirected descriptor from its saved copy.
void restoreFd(int fd, int saved)
{
    // A saved value of -1 means the descriptor was not redirected, so callers may restore both
    // streams without asking which one was.
    if (saved >= 0) {
        dup2(saved, fd);
        close(saved);
    }
}

// Points fd at the staging file of a new output; answers the saved copy of
// the old descriptor. The output appears only when the child succeeds.
int redirect(int fd, const char *file, int *saved, OSOutputFile *out)
{
    *saved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // The copy is numbered 3 or higher, so it cannot land on a standard stream, and it closes
    // itself at exec, so the child program does not inherit the caller's old output.
    if (*saved < 0)
        return errno;
    if (int err = OS_OpenOutput(file, 0, out)) {
        // fd has not been moved yet; the call is needed to close the saved copy. Setting the value
        // to -1 then makes a later restoreFd do nothing.
        restoreFd(fd, *saved);
        *saved = -1;
        return err;
    }
    // The duplicate on fd stays open across exec, as dup2 clears close-on-exec, so the child
    // writes into the staging file. out->fd remains open in the parent for the commit or discard.
    dup2(out->fd, fd);
    return 0;
}

// Makes a redirected output the file when the child succeeded, else drops it.
int finishRedirect(const char *file, OSOutputFile *out, bool keep)
{
    // Without a file no output was opened and `out` was never filled in, so it must not be looked
    // at.
    if (!file)
        return 0;
    if (!keep) {
        OS_DiscardOutput(out);
        return 0;
    }
    return OS_CommitOutput(out);
}

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from 1 March, which puts the leap day last; January and February belong to
    // the year before. For 1904-01-01, y becomes 1903, era 4, yoe 303, doy 306 and doe 110973, and
    // the result is 4 * 146097 + 110973 - 719468 = -24107.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are lowered by 399 first to get the floor:
    // year -1 falls in era -1 with yoe 399, and yoe stays within 0 to 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 31 for
    // April, 61 for May.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The date of a day counted from 1970-01-01.
void civilFromDays(int64_t z, int64_t *y, unsigned *m, unsigned *d)
{
    // The inverse of daysFromCivil, with the same March-based years. Day 0 becomes 719468, which
    // gives era 4, doe 135080, yoe 369, doy 306 and mp 10, and so 1 January; the year is 369 +
    // 1600, plus 1 because the month is January.
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365: one in 1460 days, except at the century
    // ends, with the last day of the 400-year era handled by the final term. Without the
    // corrections the last days of a cycle would slip into the next year.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// -24107: the Mac epoch lies that many days before 1970-01-01. Both time conversions use it, so
// they agree on the origin.
const int64_t kMacEpochDays = daysFromCivil(1904, 1, 1);

// Little- or big-endian field readers for the ELF header.
uint64_t readField(const unsigned char *p, int width, bool big)
{
    // Gathers the value from its lowest byte up, whatever the byte order of the host. The bytes 12
    // 34 (hex) read as 0x1234 when big is set and as 0x3412 otherwise.
    uint64_t v = 0;
    for (int i = 0; i < width; i++)
        v |= static_cast<uint64_t>(p[big ? width - 1 - i : i]) << (8 * i);
    return v;
}

// An open file read by ranges: an image's resources are found through its
// ELF header, section table and section names, so only those and the wanted
// section are read, never the whole program.
struct FileRanges {
    int fd;
    uint64_t length;

    bool read(uint64_t offset, uint64_t size, std::string *out) const
    {
        // Written as a subtraction because offset + size could wrap for values taken from a
        // damaged header. The test also comes before the resize, so no string larger than the file
        // is ever allocated.
        if (offset > length || size > length - offset)
            return false;
        out->resize(static_cast<size_t>(size));
        size_t got = 0;
        while (got < out->size()) {
            ssize_t n = pread(fd, &(*out)[got], out->size() - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            // End of file before the range is full means the file shrank after its length was
            // taken; a partial range counts as a failure.
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }
};

// Finds a named section of an ELF image; answers its file range.
bool findElfSection(const FileRanges &file, const char *wanted, uint64_t *offset, uint64_t *size)
{
    uint64_t len = file.length;
    std::string header;
    // 52 bytes is the size of a 32-bit ELF header and 64 that of a 64-bit one. A short file is
    // read as far as it goes here, and the 64-bit case checks its own minimum further down.
    if (len < 52 || !file.read(0, len < 64 ? len : 64, &header))
        return false;
    const auto *b = reinterpret_cast<const unsigned char *>(header.data());
    if (b[0] != 0x7F || b[1] != 'E' || b[2] != 'L' || b[3] != 'F')
        return false;
    bool wide = b[4] == 2;
    if (!wide && b[4] != 1)
        return false;
    bool big = b[5] == 2;
    if (wide && len < 64)
        return false;

    // The two ELF classes hold the same fields at different places and widths. Everything that
    // differs is settled here, so the code after this works on both: entSize is the length of a
    // section entry, offAt and sizeAt are where its file offset and size sit, and word is their
    // width.
    uint64_t shoff, entSize, offAt, sizeAt;
    unsigned shnum, shstrndx;
    int word;
    if (wide) {
        shoff = readField(b + 0x28, 8, big);
        shnum = static_cast<unsigned>(readField(b + 0x3C, 2, big));
        shstrndx = static_cast<unsigned>(readField(b + 0x3E, 2, big));
        entSize = 64, offAt = 24, sizeAt = 32, word = 8;
    } else {
        shoff = readField(b + 0x20, 4, big);
        shnum = static_cast<unsigned>(readField(b + 0x30, 2, big));
        shstrndx = static_cast<unsigned>(readField(b + 0x32, 2, big));
        entSize = 40, offAt = 16, sizeAt = 20, word = 4;
    }
    std::string table;
    // An index at or beyond shnum is refused, which also covers an image with no sections. The
    // product cannot overflow: shnum comes from a 16-bit field, so the table is at most 65535 * 64
    // bytes.
    if (shstrndx >= shnum || shoff > len || shnum * entSize > len - shoff || !file.read(shoff, shnum * entSize, &table))
        return false;

    const auto *t = reinterpret_cast<const unsigned char *>(table.data());
    auto entry = [&](unsigned i) { return t + i * entSize; };
    const unsigned char *strtab = entry(shstrndx);
    uint64_t strOff = readField(strtab + offAt, word, big);
    uint64_t strSize = readField(strtab + sizeAt, word, big);
    std::string names;
    if (strOff > len || strSize > len - strOff || !file.read(strOff, strSize, &names))
        return false;

    size_t wantedLen = strlen(wanted);
    for (unsigned i = 0; i < shnum; i++) {
        const unsigned char *e = entry(i);
        uint64_t nameOff = readField(e, 4, big);
        // The name and its terminator must lie inside the name table, as the offset comes from the
        // file. Comparing wantedLen + 1 bytes below makes the match exact, so a section whose name
        // merely starts with the wanted text is passed over.
        if (nameOff >= strSize || wantedLen + 1 > strSize - nameOff)
            continue;
        if (memcmp(names.data() + nameOff, wanted, wantedLen + 1) != 0)
            continue;
        uint64_t off = readField(e + offAt, word, big);
        uint64_t sz = readField(e + sizeAt, word, big);
        // The first section of that name decides: if its range is outside the file, the search
        // fails instead of trying a later one. The 32-bit limit lets the caller hand out the size
        // as a uint32_t.
        if (off > len || sz > len - off || sz > 0xFFFFFFFFu)
            return false;
        *offset = off;
        *size = sz;
        return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- specs

namespace {

// A tool run resolves every relative name it meets against the current
// directory; while a run holds it, the directory is asked of the system once
// and again only after OS_Chdir.
int gDirectoryHolds = 0;
// gDirectory may be used only while this is set. It is cleared by OS_Chdir and when the last hold
// ends, so a new hold starts with a fresh question to the system.
bool gDirectoryKnown = false;
std::string gDirectory;

// getcwd's answer for a buffer of `size` bytes.
char *currentDirectory(char *buffer, size_t size)
{
    // Outside a hold the system is asked on each call and nothing is cached. Within one, the first
    // call fills gDirectory and later calls fall through to it.
    if (!gDirectoryHolds || !gDirectoryKnown) {
        char here[PATH_MAX + 1];
        if (!getcwd(here, sizeof here))
            return nullptr;
        if (!gDirectoryHolds) {
            if (strlen(here) + 1 > size) {
                errno = ERANGE;
                return nullptr;
            }
            return strcpy(buffer, here);
        }
        gDirectory = here;
        gDirectoryKnown = true;
    }
    // A directory that is too long for the caller is reported as getcwd would do it, through
    // ERANGE; the callers turn that into ENAMETOOLONG.
    if (gDirectory.size() + 1 > size) {
        errno = ERANGE;
        return nullptr;
    }
    return strcpy(buffer, gDirectory.c_str());
}

}  // namespace

// Holds nest: the cached directory is dropped when the last one is released, and a surplus release
// leaves the count at 0. While a hold is active the directory must be changed through OS_Chdir,
// because a direct chdir would leave the cached text stale.
void OS_HoldCurrentDirectory(bool hold)
{
    gDirectoryHolds += hold ? 1 : -1;
    if (gDirectoryHolds <= 0) {
        gDirectoryHolds = 0;
        gDirectoryKnown = false;
    }
}

// Makes the text absolute, turns '\' into '/', removes '.', '..' and doubled slashes, then asks
// the file system what it names. With the current directory /home/u, "a/../b/./c" becomes
// "/home/u/b/c". An existing directory ends up wholly in the path part with an empty name. A
// missing file is no error: the answer is 0 with kind 0, so callers that need existence must test
// it themselves. On an error the spec is left empty.
int OS_MakeSpec(const char *path, OSSpec *spec, uint32_t *kind)
{
    spec->path.s[0] = 0;
    spec->name.s[0] = 0;
    if (kind)
        *kind = 0;
    size_t len = strlen(path);
    if (len >= OS_SPEC_FIELD)
        return kTooLong;

    char in[2 * OS_SPEC_FIELD];
    size_t at = 0;
    if (path[0] != '/' && path[0] != '\\') {
        if (!currentDirectory(in, OS_SPEC_FIELD))
            return errno == ERANGE ? kTooLong : errno;
        at = strlen(in);
        if (at == 0 || in[at - 1] != '/')
            in[at++] = '/';
        if (at + len > OS_MAX_PATH)
            return kTooLong;
    }
    for (size_t i = 0; i <= len; i++)
        in[at + i] = path[i] == '\\' ? '/' : path[i];
    size_t inLen = at + len;
    bool trailing = inLen > 0 && in[inLen - 1] == '/';

    // Component by component: '//' and '.' vanish, '..' climbs (not above
    // the root).
    char out[2 * OS_SPEC_FIELD];
    size_t o = 0;
    for (size_t i = 0; i < inLen;) {
        while (i < inLen && in[i] == '/')
            i++;
        size_t start = i;
        while (i < inLen && in[i] != '/')
            i++;
        size_t n = i - start;
        if (n == 0 || (n == 1 && in[start] == '.'))
            continue;
        // Drops the last component and then the slash before it: "/home/u" becomes "/home". With o
        // at 0 both steps do nothing, so '..' at the root stays at the root. This works on the
        // text alone, before links are looked at.
        if (n == 2 && in[start] == '.' && in[start + 1] == '.') {
            while (o > 0 && out[o - 1] != '/')
                o--;
            if (o > 0)
                o--;
            continue;
        }
        if (n > OS_MAX_PATH || o + 1 + n > OS_MAX_PATH)
            return kTooLong;
        out[o++] = '/';
        memcpy(out + o, in + start, n);
        o += n;
    }
    // If every component vanished, the result is the root. A trailing slash in the input is kept,
    // since it says a directory is meant, which matters when the path does not exist yet.
    if (o == 0 || trailing)
        out[o++] = '/';
    out[o] = 0;
    if (o > OS_MAX_PATH)
        return kTooLong;

    // The file system decides whether the result is a directory.
    bool slash = o > 1 && out[o - 1] == '/';
    // stat fails with ENOTDIR for a regular file written with a trailing slash, so the slash is
    // taken off for the question. It returns only if the path is a directory or does not exist.
    if (slash)
        out[o - 1] = 0;
    struct stat st;
    if (stat(out, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            // The root already is "/" and must not get a second slash.
            if (o > 1) {
                size_t n = strlen(out);
                if (n + 1 > OS_MAX_PATH)
                    return kTooLong;
                out[n] = '/';
                out[n + 1] = 0;
            }
            if (kind)
                *kind = OS_KIND_DIR;
        } else if (kind) {
            *kind = OS_KIND_FILE;
        }
    } else if (errno == ENOENT) {
        // For a path that does not exist, the caller's trailing slash is the only sign of a
        // directory; putting it back makes splitSpec leave the name empty.
        if (slash)
            out[o - 1] = '/';
    } else {
        return errno;
    }
    return splitSpec(out, spec);
}

int OS_MakeFileSpec(const char *path, OSSpec *spec)
{
    uint32_t kind;
    int err = OS_MakeSpec(path, spec, &kind);
    if (err)
        return err;
    // A directory is refused with EISDIR, but the spec has been filled in by then and still names
    // it.
    return (kind & OS_KIND_DIR) ? EISDIR : 0;
}

// The third argument has no effect; the overload serves callers that pass one.
int OS_MakeFileSpec(const char *path, OSSpec *spec, uint8_t) { return OS_MakeFileSpec(path, spec); }

// Joins base and path without adding a separator between them, so base has to end in its own. A
// base that starts with neither a slash, a backslash nor ':' is taken from the root: "lib/"
// becomes "/lib/". `out` is filled even when the answer is ENOTDIR or ENOENT; for a file it holds
// the directory the file is in. The bool argument is ignored.
int OS_MakePathSpec(const char *base, const char *path, bool, OSPathSpec *out)
{
    std::string text;
    if (base) {
        if (strlen(base) + strlen(path) > 254)
            return kTooLong;
        if (base[0] != '/' && base[0] != '\\' && base[0] != ':')
            text = "/";
        text += base;
    }
    text += path;
    OSSpec spec;
    uint32_t kind;
    int err = OS_MakeSpec(text.c_str(), &spec, &kind);
    if (err)
        return err;
    *out = spec.path;
    if (kind & OS_KIND_DIR)
        return 0;
    return (kind & OS_KIND_FILE) ? ENOTDIR : ENOENT;
}

// A name must be a single component, and one with a '/' is answered with EISDIR. The result is
// emptied first, so on failure it holds no stale name.
int OS_MakeNameSpec(const char *name, OSNameSpec *out)
{
    out->s[0] = 0;
    size_t n = strlen(name);
    if (n >= OS_SPEC_FIELD)
        return kTooLong;
    if (strchr(name, '/'))
        return EISDIR;
    memcpy(out->s, name, n + 1);
    return 0;
}

// Adds the '/' between the two when dir lacks it; an empty dir therefore means the root. A
// relative dir is resolved against the current directory by OS_MakeSpec.
int OS_MakeSpecFromDirAndName(const char *dir, const char *name, OSSpec *spec)
{
    std::string text = dir;
    if (text.empty() || text.back() != '/')
        text += '/';
    text += name;
    if (text.size() > OS_MAX_PATH)
        return kTooLong;
    return OS_MakeSpec(text.c_str(), spec, nullptr);
}

// With no name the answer is the directory itself, or the current directory if dir is null too. A
// name starting with '/' ignores dir, and so does one containing a separator when
// relativeToCurrent is set. Otherwise the name is put straight after dir, which must then end in
// '/'.
int OS_MakeSpecWithPath(const OSPathSpec *dir, const char *name, bool relativeToCurrent, OSSpec *spec, uint32_t *kind)
{
    if (!name) {
        if (kind)
            *kind = OS_KIND_DIR;
        spec->name.s[0] = 0;
        if (dir) {
            spec->path = *dir;
            return 0;
        }
        return OS_GetCWD(&spec->path);
    }
    if ((relativeToCurrent && strpbrk(name, "/\\:")) || name[0] == '/')
        return OS_MakeSpec(name, spec, kind);
    // Cutting the directory to make room would name some other file.
    std::string text = dir ? dir->s : "";
    text += name;
    if (text.size() > OS_MAX_PATH) {
        spec->path.s[0] = 0;
        spec->name.s[0] = 0;
        if (kind)
            *kind = 0;
        return kTooLong;
    }
    return OS_MakeSpec(text.c_str(), spec, kind);
}

// Writes into buf, or into a malloc'ed block that the caller must free when buf is null. A size of
// 0 or less stands for OS_SPEC_FIELD, so a buffer passed with it must be that large. Text that
// does not fit is cut; the result is terminated in either case.
char *OS_SpecToString(const OSSpec *spec, char *buf, int size)
{
    if (size <= 0)
        size = OS_SPEC_FIELD;
    if (!buf) {
        buf = static_cast<char *>(malloc(static_cast<size_t>(size)));
        if (!buf)
            return nullptr;
    }
    size_t p = strlen(spec->path.s);
    if (p >= static_cast<size_t>(size)) {
        copyCut(buf, spec->path.s, static_cast<size_t>(size));
        return buf;
    }
    memcpy(buf, spec->path.s, p);
    copyCut(buf + p, spec->name.s, static_cast<size_t>(size) - p);
    return buf;
}

// Expresses the spec relative to dir, or to the current directory when dir is null. For
// "/a/b/src/x.c" and the directory "/a/b/obj/", the common part is "/a/b/", one directory is left
// to climb out of, and the result is "../src/x.c". A null buf gives a malloc'ed result for the
// caller to free.
char *OS_SpecToStringRelative(const OSSpec *spec, const OSPathSpec *dir, char *buf, int size)
{
    if (size <= 0)
        size = OS_SPEC_FIELD;
    std::string full = std::string(spec->path.s) + spec->name.s;
    OSPathSpec cwd;
    if (!dir) {
        if (OS_GetCWD(&cwd) != 0)
            cwd.s[0] = 0;
        dir = &cwd;
    }
    const char *d = dir->s;
    size_t dlen = strlen(d);

    size_t i = 0;
    while (i < dlen && i < full.size() && full[i] == d[i])
        i++;
    std::string result;
    size_t half = full.size() / 2;
    // If less than half of the path is shared and the rest of the directory is longer than that
    // half, the climb would outweigh what it saves, so the full path is given.
    if (i < half && dlen - i > half) {
        result = full;
    } else {
        // The match may end inside a component, as "/a/b" does for "/a/bc/x" and "/a/bd/"; going
        // back to the last slash leaves only whole directories in the common part.
        size_t slash = i;
        while (slash > 0 && d[slash - 1] != '/')
            slash--;
        // slash is one past the last '/' of the common prefix.
        if (slash <= 1) {
            // Sharing nothing but the root is no useful relation, so the path stays absolute. An
            // unknown current directory, left empty above, ends here too.
            result = full;
        } else {
            for (size_t k = slash; k < dlen; k++)
                if (d[k] == '/')
                    result += "../";
            result += full.substr(slash);
        }
    }
    if (!buf) {
        buf = static_cast<char *>(malloc(static_cast<size_t>(size)));
        if (!buf)
            return nullptr;
    }
    copyCut(buf, result.c_str(), static_cast<size_t>(size));
    return buf;
}

char *OS_PathSpecCopy(const OSPathSpec *pspec, char *buf, int size)
{
    if (size <= 0)
        size = OS_SPEC_FIELD;
    if (!buf) {
        buf = static_cast<char *>(malloc(static_cast<size_t>(size)));
        if (!buf)
            return nullptr;
    }
    copyCut(buf, pspec->s, static_cast<size_t>(size));
    return buf;
}

char *OS_NameSpecCopy(const OSNameSpec *nspec, char *buf, int size)
{
    if (size <= 0)
        size = OS_SPEC_FIELD;
    if (!buf) {
        buf = static_cast<char *>(malloc(static_cast<size_t>(size)));
        if (!buf)
            return nullptr;
    }
    copyCut(buf, nspec->s, static_cast<size_t>(size));
    return buf;
}

// The pointer leads into the spec itself, so it is good only as long as the spec lives and is
// unchanged.
const char *OS_PathSpecToString(const OSPathSpec *pspec) { return pspec->s; }

// Compares text, not files: two links to one file count as different. Both specs should have come
// through OS_MakeSpec, or "/a/./b" and "/a/b" would not match.
int OS_EqualSpec(const OSSpec *a, const OSSpec *b)
{
    return strcmp(a->path.s, b->path.s) == 0 && strcmp(a->name.s, b->name.s) == 0;
}

int OS_EqualPath(const char *a, const char *b) { return strcmp(a, b) == 0; }

int OS_EqualNameSpec(const OSNameSpec *a, const OSNameSpec *b) { return strcmp(a->s, b->s) == 0; }

int OS_IsFullPath(const char *path) { return path[0] == '/'; }

// Only turns backslashes into slashes; '.' and '..' stay. With a null `out` it works in place, and
// a path that is too long is refused before anything is written.
int OS_CanonPath(char *path, char *out)
{
    size_t n = strlen(path);
    if (n > OS_MAX_PATH)
        return kTooLong;
    if (!out)
        out = path;
    for (size_t i = 0; i <= n; i++)
        out[i] = path[i] == '\\' ? '/' : path[i];
    return 0;
}

const char *OS_GetFileNamePtr(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The answer keeps the slash before the name: "/usr/lib/" gives "/lib". The root gives an empty
// string, as nothing is left once its slash is ignored.
char *OS_GetLastDirName(const OSPathSpec *pspec, char *buf, int size)
{
    if (!pspec || !buf || size < 1)
        return nullptr;
    size_t end = strlen(pspec->s);
    if (end > 0 && pspec->s[end - 1] == '/')
        end--;
    size_t start = end;
    while (start > 0 && pspec->s[start - 1] != '/')
        start--;
    if (start > 0)
        start--;
    std::string dirName(pspec->s + start, end - start);
    copyCut(buf, dirName.c_str(), static_cast<size_t>(size));
    return buf;
}

// With append, the extension follows the whole name and gets a dot if it lacks one: "main.c" and
// "o" give "main.c.o". Without it, the text from the last dot on is replaced by ext exactly as
// given, so ext must bring its own dot: ".o" gives "main.o".
int OS_NameSpecChangeExtension(OSNameSpec *nspec, const char *ext, bool append)
{
    std::string base = nspec->s;
    std::string e = ext;
    if (append) {
        if (e.empty() || e[0] != '.')
            e = "." + e;
    } else {
        size_t dot = base.rfind('.');
        if (dot != std::string::npos)
            base.resize(dot);
    }
    return finishExtension(nspec, base, e);
}

// The leading dot of ext chooses the action. For "main.c", an empty ext gives "main", "o" replaces
// and gives "main.o", and ".o" is added and gives "main.c.o".
int OS_NameSpecSetExtension(OSNameSpec *nspec, const char *ext)
{
    std::string base = nspec->s;
    std::string e = ext;
    size_t dot = base.rfind('.');
    if (e.empty()) {
        if (dot != std::string::npos)
            base.resize(dot);
    } else if (e[0] != '.') {
        if (dot != std::string::npos)
            base.resize(dot);
        e = "." + e;
    }
    return finishExtension(nspec, base, e);
}

// ---------------------------------------------------------- file system

int OS_Status(const OSSpec *spec)
{
    if (int err = fullPath(spec))
        return err;
    struct stat st;
    return errOr0(stat(gPath, &st));
}

int OS_SetMode(const OSSpec *spec, const uint32_t *mode)
{
    if (int err = fullPath(spec))
        return err;
    if (!mode)
        return EINVAL;
    // The mask can be read only by setting it, so it is put back at once. Applying it gives chmod
    // the same effect as creating the file: 0777 under a mask of 022 becomes 0755.
    mode_t mask = umask(0);
    umask(mask);
    return errOr0(chmod(gPath, static_cast<mode_t>(*mode) & ~mask));
}

int OS_Create(const OSSpec *spec, const uint32_t *mode)
{
    if (int err = fullPath(spec))
        return err;
    if (!mode)
        return EINVAL;
    int fd = open(gPath, O_CREAT | O_TRUNC | O_RDONLY | O_CLOEXEC, static_cast<mode_t>(*mode));
    if (fd < 0)
        return errno;
    close(fd);
    // open applies the mode only to a file it creates, so one that already existed needs this
    // call. EPERM is accepted: the file belongs to another user, yet it was opened and can be
    // used.
    int err = OS_SetMode(spec, mode);
    return (err == 0 || err == EPERM) ? 0 : err;
}

// Either pointer may be null. changeTime receives st_ctime, the last change of the file's status,
// which is not its creation time.
int OS_GetTimes(const OSSpec *spec, time_t *changeTime, time_t *modTime)
{
    if (int err = fullPath(spec))
        return err;
    struct stat st;
    if (stat(gPath, &st) < 0)
        return errno;
    if (changeTime)
        *changeTime = st.st_ctime;
    if (modTime)
        *modTime = st.st_mtime;
    return 0;
}

int OS_SetTimes(const OSSpec *spec, const time_t *accessTime, const time_t *modTime)
{
    if (int err = fullPath(spec))
        return err;
    struct stat st;
    if (stat(gPath, &st) < 0)
        return errno;
    // utime sets both times together, so the one the caller left out is filled with the file's
    // present value.
    struct utimbuf times;
    times.actime = accessTime ? *accessTime : st.st_atime;
    times.modtime = modTime ? *modTime : st.st_mtime;
    return errOr0(utime(gPath, &times));
}

int OS_Open(const OSSpec *spec, int mode, int *fd)
{
    *fd = -1;
    if (int err = fullPath(spec))
        return err;
    // The index is the caller's mode. None of the entries has O_CREAT, so a missing file is an
    // error here; OS_Create makes files.
    static const int flags[] = {O_RDONLY, O_WRONLY, O_RDWR, O_WRONLY | O_APPEND};
    if (mode < 0 || mode > 3)
        return EINVAL;
    *fd = open(gPath, flags[mode] | O_CLOEXEC);
    return *fd < 0 ? errno : 0;
}

int OS_Delete(const OSSpec *spec)
{
    if (int err = fullPath(spec))
        return err;
    return errOr0(unlink(gPath));
}

int OS_Rename(const OSSpec *from, const OSSpec *to)
{
    if (int err = fullPath(to))
        return err;
    // Both paths are built in gPath, so the first must be copied out before the second overwrites
    // it.
    char target[OS_SPEC_FIELD];
    memcpy(target, gPath, sizeof target);
    if (int err = fullPath(from))
        return err;
    return errOr0(rename(gPath, target));
}

int OS_Mkdir(const OSSpec *spec)
{
    if (int err = fullPath(spec))
        return err;
    return errOr0(mkdir(gPath, 0777));
}

int OS_Rmdir(const OSPathSpec *pspec)
{
    if (int err = dirPath(pspec))
        return err;
    return errOr0(rmdir(gPath));
}

int OS_Chdir(const OSPathSpec *pspec)
{
    if (int err = dirPath(pspec))
        return err;
    // Cleared even if chdir then fails; that costs one more getcwd, while a stale directory would
    // misplace every later relative name.
    gDirectoryKnown = false;
    return errOr0(chdir(gPath));
}

int OS_GetCWD(OSPathSpec *pspec)
{
    if (!currentDirectory(pspec->s, sizeof pspec->s)) {
        pspec->s[0] = 0;
        return errno == ERANGE ? kTooLong : errno;
    }
    size_t n = strlen(pspec->s);
    // Adds the slash that the path part of a spec needs, as names are put directly after it. The
    // root already has one.
    if (n == 0 || pspec->s[n - 1] != '/') {
        if (n + 1 > OS_MAX_PATH)
            return kTooLong;
        pspec->s[n] = '/';
        pspec->s[n + 1] = 0;
    }
    return 0;
}

int OS_IsDir(const OSSpec *spec)
{
    fullPathCut(spec);
    struct stat st;
    return stat(gPath, &st) == 0 && S_ISDIR(st.st_mode);
}

// True for whatever exists and is not a directory, devices and pipes included; OS_IsRegularFile is
// the narrower test. Links are followed in both.
int OS_IsFile(const OSSpec *spec)
{
    fullPathCut(spec);
    struct stat st;
    return stat(gPath, &st) == 0 && !S_ISDIR(st.st_mode);
}

int OS_IsRegularFile(const OSSpec *spec)
{
    fullPathCut(spec);
    struct stat st;
    return stat(gPath, &st) == 0 && S_ISREG(st.st_mode);
}

int OS_IsLink(const OSSpec *spec)
{
    fullPathCut(spec);
    size_t n = strlen(gPath);
    // OS_MakeSpec ends a link to a directory with '/', and lstat with that slash would follow the
    // link and report the directory. Without the slash it sees the link itself.
    if (n > 1 && gPath[n - 1] == '/')
        gPath[n - 1] = 0;
    struct stat st;
    return lstat(gPath, &st) == 0 && S_ISLNK(st.st_mode);
}

int OS_ResolveLink(const OSSpec *link, OSSpec *target)
{
    fullPathCut(link);
    size_t n = strlen(gPath);
    if (n > 1 && gPath[n - 1] == '/')
        gPath[n - 1] = 0;
    // readlink adds no terminator, hence the extra byte. A text that fills all OS_SPEC_FIELD bytes
    // may have been cut, and the length test below refuses it.
    char text[OS_SPEC_FIELD + 1];
    ssize_t got = readlink(gPath, text, OS_SPEC_FIELD);
    if (got < 0)
        return errno;
    text[got] = 0;
    std::string resolved = text[0] == '/' ? std::string(text) : std::string(link->path.s) + text;
    if (resolved.size() >= OS_SPEC_FIELD)
        return kTooLong;
    return OS_MakeSpec(resolved.c_str(), target, nullptr);
}

namespace {

// Whether a directory path is one OS_MakeSpec would give back unchanged:
// absolute, ending in '/', with no empty, '.' or '..' component.
bool isNormalisedDir(const char *s)
{
    size_t n = strlen(s);
    if (n == 0 || s[0] != '/' || s[n - 1] != '/' || n > OS_MAX_PATH || strchr(s, '\\'))
        return false;
    // At each slash, measures the component up to the next one: 0 means a doubled slash, and "."
    // and ".." are recognised by length and characters. "/" alone passes without entering the
    // loop.
    for (size_t i = 0; i + 1 < n; i++) {
        if (s[i] != '/')
            continue;
        size_t j = i + 1;
        while (j < n && s[j] != '/')
            j++;
        size_t len = j - i - 1;
        if (len == 0 || (len == 1 && s[i + 1] == '.') || (len == 2 && s[i + 1] == '.' && s[i + 2] == '.'))
            return false;
    }
    return true;
}

}  // namespace

// Keeps its own copy of the directory text, which OS_ReadDir puts in front of each entry name; it
// should therefore end in '/'. Whether that text is normalised is worked out once here, so that
// reading need not check it per entry.
int OS_OpenDir(const OSPathSpec *pspec, OSOpenedDir *dir)
{
    dir->dir = nullptr;
    dir->spec = *pspec;
    dir->normalised = isNormalisedDir(dir->spec.s);
    if (int err = dirPath(pspec))
        return err;
    dir->dir = opendir(gPath);
    return dir->dir ? 0 : errno;
}

int OS_ReadDir(OSOpenedDir *dir, OSSpec *spec, char *name, uint32_t *kind)
{
    if (!dir->dir)
        return EBADF;
    size_t plen = strlen(dir->spec.s);
    for (;;) {
        // readdir answers null both at the end and on an error, and only errno tells them apart,
        // so it is cleared first. ENOENT is the caller's sign that the directory is finished.
        errno = 0;
        struct dirent *entry = readdir(dir->dir);
        if (!entry)
            return errno ? errno : ENOENT;
        const char *n = entry->d_name;
        if (strcmp(n, ".") == 0 || strcmp(n, "..") == 0)
            continue;
        // An entry whose full path would not fit is passed over, so one long name does not end the
        // scan.
        if (plen + strlen(n) >= OS_SPEC_FIELD)
            continue;
        if (name)
            copyCut(name, n, OS_SPEC_FIELD);
        std::string full = std::string(dir->spec.s) + n;
        // The directory entry already tells a file from a directory on most
        // file systems; a stat per entry made scanning an include directory
        // of a few thousand headers cost more than compiling a small file.
        // Links and unknown types still go to the file system.
        unsigned char type = entry->d_type;
        // Only a normalised directory may take this short way, since the text goes into the spec
        // without OS_MakeSpec. The + 1 leaves room for the slash that a directory gets.
        if (dir->normalised && (type == DT_REG || type == DT_DIR) && full.size() + 1 <= OS_MAX_PATH) {
            if (kind)
                *kind = type == DT_DIR ? OS_KIND_DIR : OS_KIND_FILE;
            if (type == DT_DIR)
                full += '/';
            return splitSpec(full.c_str(), spec);
        }
        // Follows a link, so kind describes what it leads to. A link to nothing is returned
        // without an error and with kind 0.
        return OS_MakeSpec(full.c_str(), spec, kind);
    }
}

int OS_CloseDir(OSOpenedDir *dir)
{
    // Closing again, or closing after a failed OS_OpenDir, does nothing.
    if (!dir->dir)
        return 0;
    int rc = closedir(dir->dir);
    dir->dir = nullptr;
    return errOr0(rc);
}

// ---------------------------------------------------------- descriptors

int OS_Read(int fd, void *buf, uint32_t *count)
{
    // Repeats short reads, so a count below the one asked for means the end of the data;
    // OS_OpenFileHandle relies on this for pipes. On an error *count becomes 0xFFFFFFFF, even if
    // some bytes had arrived.
    auto *p = static_cast<char *>(buf);
    uint32_t want = *count, got = 0;
    while (got < want) {
        ssize_t n = read(fd, p + got, want - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *count = static_cast<uint32_t>(-1);
            return errno;
        }
        if (n == 0)
            break;
        got += static_cast<uint32_t>(n);
    }
    *count = got;
    return 0;
}

int OS_Write(int fd, const void *buf, uint32_t *count)
{
    // Writing nothing beyond the end extends the file to the current position. With 10 bytes in
    // the file and the position at 20, one zero byte is written at 19, which makes the file 20
    // bytes long and returns the position to 20.
    if (*count == 0) {
        off_t pos = lseek(fd, 0, SEEK_CUR);
        struct stat st;
        if (pos > 0 && fstat(fd, &st) == 0 && pos > st.st_size) {
            lseek(fd, pos - 1, SEEK_SET);
            char nul = 0;
            if (write(fd, &nul, 1) < 0)
                return errno;
        }
    }
    // A short write would drop the rest of the data.
    const auto *p = static_cast<const char *>(buf);
    uint32_t want = *count, done = 0;
    while (done < want) {
        ssize_t n = write(fd, p + done, want - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *count = done;
            return errno;
        }
        done += static_cast<uint32_t>(n);
    }
    *count = done;
    return 0;
}

int OS_Seek(int fd, int mode, int32_t offset)
{
    // The caller's mode is the index: 0 counts from the current position, 1 from the start, 2 from
    // the end.
    static const int whence[] = {SEEK_CUR, SEEK_SET, SEEK_END};
    if (mode < 0 || mode > 2)
        return EINVAL;
    return lseek(fd, offset, whence[mode]) < 0 ? errno : 0;
}

int OS_Tell(int fd, int32_t *pos)
{
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) {
        *pos = -1;
        return errno;
    }
    *pos = static_cast<int32_t>(at);
    return 0;
}

int OS_GetSize(int fd, uint32_t *size)
{
    struct stat st;
    if (fstat(fd, &st) < 0) {
        *size = 0;
        return errno;
    }
    *size = static_cast<uint32_t>(st.st_size);
    return 0;
}

int OS_SetSize(int fd, uint32_t size) { return errOr0(ftruncate(fd, static_cast<off_t>(size))); }

int OS_Close(int fd)
{
    if (fd == -1)
        return EBADF;
    return errOr0(close(fd));
}

// Shifts descriptors by one so that 0 can mean "no file": descriptor 0 becomes 1, and -1 becomes
// 0. OS_FdFromRefNum reverses it and gives -1 for 0 and for negative numbers.
int OS_RefNumFromFd(int fd) { return fd + 1; }

int OS_FdFromRefNum(int refNum) { return refNum < 0 ? -1 : refNum - 1; }

// ------------------------------------------------------- memory blocks

int OS_NewHandle(uint32_t size, OSHandle *h)
{
    *h = OSHandle{};
    // The handle was cleared first, so a failure leaves an empty one. A block it held before is
    // not freed; the caller must have done that.
    uint32_t cap = capacityFor(size);
    if (!cap)
        return ENOMEM;
    h->data = malloc(cap);
    if (!h->data)
        return ENOMEM;
    h->size = size;
    h->capacity = cap;
    return 0;
}

// On failure the handle and its contents stay as they were. A handle without a block is accepted,
// as realloc then allocates. For a capacity of 1024, size 600 keeps the block, 1100 needs 1280 and
// gets 2048, and 200 shrinks it to 256. A change of block may move the data, so pointers from
// OS_LockHandle must be fetched again.
int OS_ResizeHandle(OSHandle *h, uint32_t size)
{
    const uint32_t exact = capacityFor(size);
    if (!exact)
        return ENOMEM;
    uint32_t cap = exact;
    // Growth at least doubles the block, so appending costs linear time; a
    // size that still fits keeps the block unless it would use less than
    // half of it.
    if (h->data && cap > h->capacity && h->capacity > cap / 2)
        cap = h->capacity <= 0x7FFFFFFFu ? 2 * h->capacity : 0xFFFFFF00u;
    else if (h->data && cap <= h->capacity && cap > h->capacity / 2) {
        h->size = size;
        return 0;
    }
    void *p = realloc(h->data, cap);
    // Doubling is only for speed; if there is no memory for it, the size really needed is tried
    // before giving up.
    if (!p && cap > exact) {
        cap = exact;
        p = realloc(h->data, cap);
    }
    if (!p)
        return ENOMEM;
    h->data = p;
    h->size = size;
    h->capacity = cap;
    return 0;
}

// Locking pins nothing: the pointer holds until the handle is resized or freed, and
// OS_UnlockHandle has nothing to undo.
void *OS_LockHandle(OSHandle *h) { return h->data; }

void OS_UnlockHandle(OSHandle *) {}

int OS_GetHandleSize(const OSHandle *h, uint32_t *size)
{
    if (!h->data) {
        *size = 0;
        return ENOMEM;
    }
    *size = h->size;
    return 0;
}

int OS_FreeHandle(OSHandle *h)
{
    if (!h->data)
        return ENOMEM;
    free(h->data);
    *h = OSHandle{};
    return 0;
}

// Forgets the block without freeing it, so whoever still has the pointer must free it. The old
// capacity stays in the record but does no harm, since OS_ResizeHandle considers it only when
// there is a block.
void OS_InvalidateHandle(OSHandle *h)
{
    h->data = nullptr;
    h->size = 0;
}

bool OS_ValidHandle(const OSHandle *h) { return h && h->data; }

void OS_DiscardPages(void *start, uint32_t size)
{
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounds the start up and the end down, so a page shared with neighbouring data is left alone.
    // With 4096-byte pages, start 5000 and size 10000 give the range 8192 to 12288, one page. A
    // range without a whole page does nothing.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(start) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + size) & ~(page - 1);
    if (begin < end)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
}

int OS_CopyHandle(const OSHandle *src, OSHandle *dst)
{
    if (!src->data) {
        *dst = OSHandle{};
        return ENOMEM;
    }
    int err = OS_NewHandle(src->size, dst);
    if (err) {
        OS_FreeHandle(dst);
        return err;
    }
    memcpy(dst->data, src->data, src->size);
    return 0;
}

// `bytes` must not point into the handle's own block, because the resize may move it before the
// copy. The sum is checked against 32 bits first, and on failure the old contents remain. With
// count 0, `bytes` may be null.
int OS_AppendHandle(OSHandle *h, const void *bytes, uint32_t count)
{
    uint32_t old = h->size;
    if (count > 0xFFFFFFFFu - old)
        return ENOMEM;
    int err = OS_ResizeHandle(h, old + count);
    if (err)
        return err;
    if (count)
        memcpy(static_cast<char *>(h->data) + old, bytes, count);
    return 0;
}

// ------------------------------------------------------- file handles

int OS_OpenFileHandle(const OSSpec *spec, const OSHandle *data, bool writable, OSFileHandle *fh)
{
    memset(fh, 0, sizeof *fh);
    fh->spec = *spec;
    fh->writable = writable;
    if (data) {
        // Given data exists only in memory until the close writes it out, so it makes sense only
        // for a writable handle. It is marked dirty so that the close does write it; the file
        // itself is not opened here.
        if (!writable)
            return EACCES;
        int err = OS_CopyHandle(data, &fh->hand);
        if (err)
            return err;
        fh->loaded = 1;
        fh->dirty = 1;
        return 0;
    }

    // Even size 0 allocates a block, so an empty file still has non-null data. The lock and close
    // calls take a null pointer to mean that nothing is loaded.
    int err = OS_NewHandle(0, &fh->hand);
    if (err)
        return err;
    int fd;
    err = OS_Open(spec, OS_OPEN_READ, &fd);
    if (err) {
        OS_FreeHandle(&fh->hand);
        return err;
    }
    uint32_t size = 0;
    err = OS_GetSize(fd, &size);
    if (!err)
        err = OS_ResizeHandle(&fh->hand, size);
    uint32_t count = size;
    if (!err)
        err = OS_Read(fd, fh->hand.data, &count);
    // Pipes and character devices report no size: they are read to their
    // end, the handle growing geometrically.
    struct stat st;
    bool sized = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // A full read means there may be more. A 5000-byte pipe fills 4096, then gets 904 of the next
    // 4096, which leaves size 8192 and count 5000; the resize after the close cuts the handle to
    // 5000. Regular files skip the loop and keep the size they reported.
    while (!err && !sized && count == size) {
        uint32_t room = size < 4096 ? 4096 : size;
        // Keeps the doubled size within 31 bits: growth reaches 1 GiB, and a stream that fills
        // that too ends with EFBIG.
        if (size > UINT32_MAX / 2 - room) {
            err = EFBIG;
            break;
        }
        err = OS_ResizeHandle(&fh->hand, size + room);
        if (err)
            break;
        uint32_t more = room;
        err = OS_Read(fd, static_cast<char *>(fh->hand.data) + size, &more);
        if (err)
            break;
        size += room;
        count += more;
        if (more == 0)
            break;
    }
    int closeErr = OS_Close(fd);
    if (!err)
        err = closeErr;
    // Brings the size down to the bytes that arrived: the spare room of a pipe, or the missing end
    // of a file that shrank while it was read.
    if (!err && count != size)
        err = OS_ResizeHandle(&fh->hand, count);
    if (err) {
        OS_FreeHandle(&fh->hand);
        return err;
    }
    fh->loaded = 1;
    fh->dirty = 0;
    return 0;
}

int OS_LockFileHandle(OSFileHandle *fh, void **data, uint32_t *size)
{
    if (!fh->hand.data) {
        *data = nullptr;
        *size = 0;
        return ENOMEM;
    }
    *data = OS_LockHandle(&fh->hand);
    *size = fh->hand.size;
    return 0;
}

int OS_UnlockFileHandle(OSFileHandle *fh)
{
    if (!fh->hand.data)
        return ENOMEM;
    OS_UnlockHandle(&fh->hand);
    return 0;
}

int OS_CloseFileHandle(OSFileHandle *fh)
{
    // If the write fails, the handle stays open and dirty, so the caller can try again or must
    // free it. An unchanged or read-only handle is just released. Closing a second time answers
    // ENOMEM, as there is no block left.
    if (fh->writable && fh->dirty && fh->hand.data) {
        if (int err = fullPath(&fh->spec))
            return err;
        // The file appears whole or not at all; the data stays here on failure.
        if (int err = OS_WriteOutputFile(gPath, fh->hand.data, fh->hand.size, 0))
            return err;
        fh->dirty = 0;
    }
    int err = OS_FreeHandle(&fh->hand);
    fh->loaded = 0;
    return err;
}

// -------------------------------------------------- programs, processes

int OS_FindProgramInPath(const char *name, const char *list, OSSpec *spec)
{
    size_t nameLen = strlen(name);
    if (list && *list) {
        const char *p = list;
        while (*p) {
            // ':' takes precedence: ';' separates entries only where no ':' follows any more.
            // "a;b" gives a and b, while "a;b:c" gives "a;b" and c.
            const char *end = strchr(p, ':');
            if (!end) {
                end = strchr(p, ';');
                if (!end)
                    end = p + strlen(p);
            }
            size_t entryLen = static_cast<size_t>(end - p);
            if (entryLen <= 254 && entryLen + nameLen < 255) {
                std::string candidate(p, entryLen);
                if (candidate.empty() || candidate.back() != '/')
                    candidate += '/';
                candidate += name;
                // OS_MakeSpec succeeds for a path that does not exist, so OS_Status has to confirm
                // the hit. The first entry that has the name wins.
                if (OS_MakeSpec(candidate.c_str(), spec, nullptr) == 0 && OS_Status(spec) == 0)
                    return 0;
            }
            if (!*end)
                break;
            p = end + 1;
        }
    }
    // Reached when the list is empty or has no match: the name is then resolved like any other
    // path, against the current directory. A directory of that name is refused here.
    int err = OS_MakeFileSpec(name, spec);
    if (err)
        return err;
    return OS_Status(spec);
}

int OS_FindProgram(const char *name, OSSpec *spec)
{
    char cut[OS_SPEC_FIELD];
    copyCut(cut, name, sizeof cut);
    // A name with a '/' says where it is and skips the PATH search.
    if (!strchr(cut, '/') && OS_FindProgramInPath(cut, getenv("PATH"), spec) == 0)
        return 0;
    int err = OS_MakeFileSpec(cut, spec);
    if (err)
        return err;
    return OS_Status(spec);
}

// Runs argv[0], which must be a usable path, since execve does no PATH search; the spec argument
// is ignored. The streams are redirected in the parent before the fork, so the child inherits them
// and a failure to open an output is reported without starting anything. The return value tells
// whether running and saving worked; how the program itself ended is in *exitCode.
int OS_Execute(const OSSpec *, char *const argv[], char *const envp[], const char *stdoutFile, const char *stderrFile,
               int *exitCode)
{
    // Output already buffered belongs before the child's.
    fflush(stdout);
    fflush(stderr);

    int savedOut = -1, savedErr = -1;
    OSOutputFile outFile, errFile;
    if (stdoutFile) {
        if (int err = redirect(1, stdoutFile, &savedOut, &outFile))
            return err;
    }
    if (stderrFile) {
        // Undoes the first redirection as well, so a failed call leaves the caller's own streams
        // in place and no staged output behind.
        if (int err = redirect(2, stderrFile, &savedErr, &errFile)) {
            restoreFd(1, savedOut);
            finishRedirect(stdoutFile, &outFile, false);
            return err;
        }
    }

    pid_t pid = fork();
    if (pid < 0) {
        int err = errno;
        restoreFd(2, savedErr);
        restoreFd(1, savedOut);
        finishRedirect(stdoutFile, &outFile, false);
        finishRedirect(stderrFile, &errFile, false);
        return err;
    }
    if (pid == 0) {
        char *const *env = (envp && envp[0]) ? envp : environ;
        execve(argv[0], argv, env);
        // Leave without running the parent's exit handlers or flushing its
        // stdio buffers a second time.
        _exit(255);
    }

    // The parent gets its own streams back before it waits, so nothing it prints from here on ends
    // up in the child's output.
    restoreFd(1, savedOut);
    restoreFd(2, savedErr);
    *exitCode = 0;
    int status;
    pid_t got;
    do {
        got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    int waitErr = got < 0 ? errno : 0;
    // A normal end gives the exit status, 0 to 255, and a signal gives its number negated: -9 for
    // SIGKILL. A program that could not be started shows up as 255, from the _exit in the child.
    if (!waitErr && WIFEXITED(status))
        *exitCode = WEXITSTATUS(status);
    else if (!waitErr && WIFSIGNALED(status))
        *exitCode = -WTERMSIG(status);
    // Only an exit status of 0 turns the staged files into the outputs. After any other ending,
    // the files that were there before stay as they were.
    bool keep = !waitErr && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Both outputs are finished before an error is returned, so neither is left open. The wait
    // error is reported first, then that of stdout, then that of stderr.
    int outErr = finishRedirect(stdoutFile, &outFile, keep);
    int errErr = finishRedirect(stderrFile, &errFile, keep);
    return waitErr ? waitErr : outErr ? outErr : errErr;
}

// ----------------------------------------------------------------- time

int32_t OS_GetMilliseconds()
{
    struct tms t;
    // Ticks since an arbitrary point in the past, so only differences between two answers mean
    // anything. At 100 ticks per second, 1234 ticks give 12340 ms. The value wraps at 32 bits;
    // differences should be taken as unsigned.
    clock_t ticks = times(&t);
    long perSecond = sysconf(_SC_CLK_TCK);
    if (perSecond <= 0)
        perSecond = 100;
    int64_t ms = static_cast<int64_t>(ticks) * 1000 / perSecond;
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

time_t OS_GetTime(time_t *out) { return time(out); }

int OS_TimeToMac(time_t t, uint32_t *mac)
{
    struct tm tm;
    if (!localtime_r(&t, &tm)) {
        *mac = 0;
        return EINVAL;
    }
    // Mac time counts seconds of local time from 1904, so the calendar fields of the local zone
    // are used instead of the time_t itself. In a zone at UTC, time 0 gives 24107 * 86400 =
    // 2082844800.
    int64_t days = daysFromCivil(static_cast<int64_t>(tm.tm_year) + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                 static_cast<unsigned>(tm.tm_mday)) -
                   kMacEpochDays;
    int64_t secs = days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    // Daylight saving is taken out so that the value is standard time, which is what OS_MacToTime
    // assumes; otherwise a round trip in summer would be an hour off.
    if (tm.tm_isdst > 0)
        secs -= 3600;
    *mac = static_cast<uint32_t>(secs);
    return 0;
}

int OS_MacToTime(uint32_t mac, time_t *t)
{
    int64_t y;
    unsigned m, d;
    // Splits the count into a date and the seconds of that day, then lets mktime apply the local
    // zone. 2082844800 is day 24107 from 1904, which together with kMacEpochDays is day 0, 1
    // January 1970.
    civilFromDays(kMacEpochDays + mac / 86400, &y, &m, &d);
    uint32_t secs = mac % 86400;
    struct tm tm = {};
    tm.tm_year = static_cast<int>(y - 1900);
    tm.tm_mon = static_cast<int>(m) - 1;
    tm.tm_mday = static_cast<int>(d);
    tm.tm_hour = static_cast<int>(secs / 3600);
    tm.tm_min = static_cast<int>(secs / 60 % 60);
    tm.tm_sec = static_cast<int>(secs % 60);
    tm.tm_isdst = 0;  // Mac time is standard time
    *t = mktime(&tm);
    return 0;
}

// --------------------------------------------------------------- errors

int16_t OS_ErrorToMac(int err)
{
    // Several errno values share a code, so the way back is not exact: EINVAL becomes -50, which
    // OS_MacToError reads as EFAULT, and E2BIG returns as ENOMEM. A value without a code of its
    // own gets the top bit set and so is negative: 1 becomes -32767.
    switch (err) {
    case 0: return 0;
    case ENOENT: return -43;
    case EINTR: return -27;
    case EIO: return -36;
    case E2BIG:
    case ENOMEM: return -108;
    case EBADF: return -51;
    case EACCES: return -54;
    case EFAULT:
    case EINVAL: return -50;
    case EBUSY: return -117;
    case EEXIST: return -48;
    case ENOTDIR: return -120;
    case EISDIR: return -1302;
    case EMFILE: return -42;
    case EFBIG: return -1310;
    case ENAMETOOLONG: return -37;
    default: return static_cast<int16_t>(static_cast<uint16_t>(err) | 0x8000);
    }
}

int OS_MacToError(int16_t macErr)
{
    // Knows just the listed codes; others, including those made by the default case of
    // OS_ErrorToMac, give -1, which is no errno value.
    switch (macErr) {
    case -50: return EFAULT;
    case -1310: return EFBIG;
    case -1302: return EISDIR;
    case -120: return ENOTDIR;
    case -117: return EBUSY;
    case -108: return ENOMEM;
    case -54: return EACCES;
    case -51: return EBADF;
    case -48: return EEXIST;
    case -43: return ENOENT;
    case -42: return EMFILE;
    case -37: return ENAMETOOLONG;
    case -36: return EIO;
    case -27: return EINTR;
    case 0: return 0;
    default: return -1;
    }
}

const char *OS_GetErrText(int err)
{
    // OS_ERR_LIBRARY is not an errno value and has its text in gLoaderError. That pointer is good
    // until the next loader failure is recorded, so a caller that wants to keep the text must copy
    // it.
    if (err == OS_ERR_LIBRARY)
        return gHaveLoaderError ? gLoaderError.c_str() : "Shared library function failed";
    return strerror(err);
}

// ------------------------------------------------------------ libraries

int OS_LoadLibrary(const OSSpec *spec, void **lib)
{
    *lib = nullptr;
    // RTLD_NOW below resolves the library's undefined functions at once, so a missing one is
    // reported here rather than at its first call.
    if (int err = fullPath(spec))
        return err;
    *lib = dlopen(gPath, RTLD_NOW);
    recordLoaderError();
    return *lib ? 0 : OS_ERR_LIBRARY;
}

int OS_GetLibrarySymbol(void *lib, const char *name, void **sym)
{
    // Discards an older error, so that the text asked for after dlsym belongs to this lookup. A
    // symbol may have a null value of its own: null without an error text therefore counts as
    // success.
    dlerror();
    *sym = dlsym(lib, name);
    const char *text = dlerror();
    if (text) {
        gLoaderError = text;
        gHaveLoaderError = true;
    }
    return (!*sym && text) ? OS_ERR_LIBRARY : 0;
}

int OS_FreeLibrary(void *lib)
{
    int rc = dlclose(lib);
    recordLoaderError();
    return rc ? OS_ERR_LIBRARY : 0;
}

// ------------------------------------------------------------ resources

int OS_LoadMacResourceFork(const OSSpec *spec, void **data, uint32_t *size)
{
    *data = nullptr;
    *size = 0;
    // Each failure in this function, from a long path to a lack of memory, is answered with
    // ENOENT, so a caller sees simply that there are no resources; *data is null and *size is 0 in
    // those cases.
    if (fullPath(spec))
        return ENOENT;
    int fd = open(gPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ENOENT;
    struct stat st;
    uint64_t offset = 0, length = 0;
    std::string section;
    bool found = fstat(fd, &st) == 0 && st.st_size >= 0;
    if (found) {
        FileRanges file{fd, static_cast<uint64_t>(st.st_size)};
        found = findElfSection(file, ".macrsrc", &offset, &length) && file.read(offset, length, &section);
    }
    close(fd);
    if (!found)
        return ENOENT;
    // malloc(0) may answer null, which would look like a failure; asking for one byte gives an
    // empty section a real block. The caller frees it with free.
    void *block = malloc(length ? length : 1);
    if (!block)
        return ENOENT;
    memcpy(block, section.data(), length);
    *data = block;
    *size = static_cast<uint32_t>(length);
    return 0;
}

// There is no setup to do; the state above is ready when the program starts.
int OS_Initialize() { return 0; }
