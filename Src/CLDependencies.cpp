/*
 * Resolves include names to files, records where each was found, turns the records into make rules
 * and caches the loaded texts. Deps_FindIncludeFile searches the primary directory and the
 * target's paths, and Deps_AddInclude stores a hit under an index. DepList_AddDependency collects
 * such indexes per file, and DepList_Write prints them. Separately, LoadFileText obtains a text
 * through the cache, and the caller hands it back with IncludeCache_Release. The primary
 * directory, the last source directory and the cache are shared by the whole process.
 */
#include "Src/CLDependencies.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/OSLib/MacFileTypes.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"
#include "Src/Project/CLProjAssert.h"

CurrentFileSpecHookFn CurrentFileSpecHook = nullptr;

namespace {

constexpr const char *kModule = "Src/CLDependencies";
constexpr int32_t kEntryGrowth = 16;
constexpr int32_t kPoolGrowth = 1024;

// Borrowed from an include list's directory records, never freed through this pointer. Null means
// that no directory is tried ahead of the target's paths.
Path *gPrimaryPath;
// Fallback for calls that pass no directory; only a new source file updates it.
char gLastSourceDir[OS_SPEC_FIELD];

[[noreturn]] void OutOfMemory()
{
    std::fputs("\n*** Out of memory\n", stderr);
    std::exit(-23);
}

// An empty text is skipped without touching the handle; running out of memory ends the process.
void Append(OSHandle *h, const char *text, size_t len)
{
    if (len && OS_AppendHandle(h, text, uint32_t(len)) != 0)
        OutOfMemory();
}

// A path with every blank escaped, as make reads it.
void AppendEscaped(OSHandle *h, const char *path)
{
    for (const char *p = path; *p; p++) {
        if (*p == ' ')
            Append(h, "\\", 1);
        Append(h, p, 1);
    }
}

bool IsRegularFile(const OSSpec *spec) { return OS_IsFile(spec) != 0; }

// Falls back to the root when the current directory cannot be read, so callers always get a usable
// prefix.
std::string WorkingDirectory()
{
    OSPathSpec cwd;
    if (OS_GetCWD(&cwd) != 0)
        return "/";
    return cwd.s;
}

// The include list's directory record with this text, made when missing.
Path *DirRecord(IncludeList *incls, const char *text)
{
    // Reusing the record gives equal directory texts the same pointer, which DepList_AddDependency
    // relies on when it compares directories by address.
    if (Path *p = Paths_FindPathSpec(&incls->dirs, text))
        return p;
    Path *p = Path_New(text);
    Paths_AddPath(&incls->dirs, p);
    return p;
}

// Names are kept as offsets because the pool can move when it grows. The returned pointer is
// therefore good only until the next Deps_AddInclude on this list.
const char *EntryName(const IncludeList *incls, int32_t index)
{
    return incls->pool + incls->entries[index].fileNameOffset;
}

// One cached text; most recently used first.
struct IncludeCacheEntry {
    IncludeCacheEntry *next;
    IncludeCacheEntry *prev;
    // Users currently holding the text. A text entry with a nonzero count is passed over when room
    // is made for another.
    uint32_t lockCount;
    uint32_t binary;
    OSHandle *text;  // the text followed by one NUL
    OSSpec spec;
    // Whole handle size, including the NUL. The same figure is charged when a text is added and
    // given back when it is evicted, which keeps the budget balanced.
    uint32_t size;
    int32_t lastUse;
};

struct IncludeCacheState {
    IncludeCacheEntry *head;
    IncludeCacheEntry *freeList;
    // Bytes still available for text entries; binary entries are not charged against it.
    uint32_t budget = kIncludeCacheBudget;
    int32_t clock;  // counts every use: later uses always compare greater
};
IncludeCacheState gCache;

// Expects an entry that is on the used list: a missing predecessor is taken to mean that it is the
// head.
void Unlink(IncludeCacheEntry *e)
{
    if (e->prev)
        e->prev->next = e->next;
    else
        gCache.head = e->next;
    if (e->next)
        e->next->prev = e->prev;
    e->next = e->prev = nullptr;
}

void PushFront(IncludeCacheEntry *e)
{
    e->prev = nullptr;
    e->next = gCache.head;
    if (gCache.head)
        gCache.head->prev = e;
    gCache.head = e;
}

void FreeText(OSHandle *text)
{
    if (!text)
        return;
    OS_FreeHandle(text);
    xfree(text);
}

// Frees the entry's text and moves it to the free list.
void Evict(IncludeCacheEntry *e)
{
    Unlink(e);
    FreeText(e->text);
    e->text = nullptr;
    if (!e->binary)
        gCache.budget += e->size;
    // The free list is singly linked through next. The node itself is kept so that
    // IncludeCache_Add can reuse it without allocating.
    e->next = gCache.freeList;
    gCache.freeList = e;
}

bool SearchDir(const char *dir, const char *name, OSSpec *spec)
{
    return OS_MakeSpecFromDirAndName(dir, name, spec) == 0 && IsRegularFile(spec);
}

}  // namespace

int Deps_Initialize(IncludeList *incls, Target *target)
{
    incls->target = target;
    incls->count = 0;
    incls->max = 0;
    incls->entries = nullptr;
    incls->poolMax = 0;
    incls->poolUsed = 0;
    incls->pool = nullptr;
    Paths_Initialize(&incls->dirs);
    gPrimaryPath = nullptr;
    return 1;
}

int Deps_Terminate(IncludeList *incls)
{
    xfree(incls->pool);
    incls->pool = nullptr;
    incls->poolMax = incls->poolUsed = 0;
    xfree(incls->entries);
    incls->entries = nullptr;
    incls->max = incls->count = 0;
    // The directory records are about to go, so a primary path pointing at one of them is cleared
    // first. One that belongs to another include list is left alone.
    for (uint16_t i = 0; i < Paths_Count(&incls->dirs); i++)
        if (Paths_GetPath(&incls->dirs, i) == gPrimaryPath)
            gPrimaryPath = nullptr;
    Paths_Terminate(&incls->dirs);
    return 1;
}

Path *Deps_GetPrimaryPath() { return gPrimaryPath; }

// Sets the primary directory according to the include search setting. Project and source modes
// react only to a new source file, choosing the working directory or the source's own directory.
// Include mode follows every call, and explicit mode has no primary directory at all. A null dir
// falls back to the last source directory, then to the working directory.
void Deps_ChangePrimaryPath(const char *dir, bool newSourceFile)
{
    if (newSourceFile && dir)
        std::snprintf(gLastSourceDir, sizeof gLastSourceDir, "%s", dir);
    std::string cwd = WorkingDirectory();
    std::string chosen;
    switch (gPanels.compiler.includeSearch) {
    case kIncludeSearchProject:
        if (!newSourceFile)
            return;
        chosen = cwd;
        break;
    case kIncludeSearchSource:
        if (!newSourceFile)
            return;
        chosen = dir ? dir : gLastSourceDir[0] ? gLastSourceDir : cwd;
        break;
    case kIncludeSearchExplicit: gPrimaryPath = nullptr; return;
    case kIncludeSearchInclude: chosen = dir ? dir : gLastSourceDir[0] ? gLastSourceDir : cwd; break;
    default:
        CLInternalError(__FILE__, __LINE__, "Unhandled include file search type (%d)\n",
                        int(gPanels.compiler.includeSearch));
        return;
    }
    if (!gTarg)
        return;
    // The record is made in the current target's include list, so the primary path lives only as
    // long as that list.
    gPrimaryPath = DirRecord(&gTarg->incls, chosen.c_str());
    if (gPanels.cmdline.verbose >= 3)
        CLReport(105, chosen.c_str());
}

// Searches depth first: a directory itself, then its recursive subpaths, then the next entry. The
// first match wins, and `where` receives the innermost path that holds the file; on a miss it is
// left unchanged.
int FindFileInPaths(Paths *paths, const char *name, Path **where, OSSpec *spec)
{
    for (uint16_t i = 0; i < Paths_Count(paths); i++) {
        Path *path = Paths_GetPath(paths, i);
        CLPROJ_ASSERT(kModule, path != nullptr, "path != ((void *)0)");
        if (SearchDir(path->spec->s, name, spec)) {
            *where = path;
            return 1;
        }
        if (path->recursive && FindFileInPaths(path->recursive, name, where, spec))
            return 1;
    }
    return 0;
}

// Returns 1 with the index of a newly added include record, or 0 with index -1 when nothing
// matches. With `fullSearch` off, the user paths are left out of the direct path walks.
int Deps_FindIncludeFile(uint32_t, IncludeList *incls, const char *name, bool fullSearch, OSSpec *found, int32_t *index)
{
    // In this mode the primary directory must track the file being read, so it is updated before
    // each search. A search without `fullSearch` drops it, so such names are not looked up beside
    // the including file.
    if (gPanels.compiler.includeSearch == kIncludeSearchInclude) {
        if (!fullSearch) {
            gPrimaryPath = nullptr;
            if (gPanels.cmdline.verbose >= 3)
                CLReport(105, "<none>");
        } else {
            OSSpec current;
            if (CurrentFileSpecHook && CurrentFileSpecHook(&current)) {
                // Skips the switch, and its verbose report, when the primary directory is already
                // that of the current file.
                if (!gPrimaryPath || std::strcmp(gPrimaryPath->spec->s, current.path.s) != 0)
                    Deps_ChangePrimaryPath(current.path.s, false);
            } else {
                Deps_ChangePrimaryPath(nullptr, false);
            }
        }
    }

    *index = -1;
    Target *target = incls->target;
    Path *where = nullptr;
    bool inSystem = false;
    bool viaPrimary = false;
    bool ok = false;

    if (name[0] == '/') {
        ok = OS_MakeSpec(name, found, nullptr) == 0 && IsRegularFile(found);
        // No directory was searched for an absolute name. Setting the flag makes its system mark
        // depend on `fullSearch` alone.
        viaPrimary = true;
    } else {
        if (gPrimaryPath && SearchDir(gPrimaryPath->spec->s, name, found)) {
            ok = true;
            viaPrimary = true;
        }
        if (!ok && target) {
            // A name with a separator or colon bypasses the file-name lookup and is tried directly
            // against each search path.
            if (std::strpbrk(name, "/\\:")) {
                if (fullSearch)
                    ok = FindFileInPaths(&target->userPaths, name, &where, found);
                if (!ok) {
                    ok = FindFileInPaths(&target->sysPaths, name, &where, found);
                    inSystem = ok;
                }
            } else {
                bool isUser = false;
                ok = Target_FindFileName(target, name, fullSearch, &where, found, &isUser) != 0;
                inSystem = ok && !isUser;
                // Paths added after the last scan are not in the hash yet.
                if (!ok && fullSearch)
                    ok = FindFileInPaths(&target->userPaths, name, &where, found);
                if (!ok) {
                    ok = FindFileInPaths(&target->sysPaths, name, &where, found);
                    inSystem = ok;
                }
            }
        }
    }
    if (!ok)
        return 0;

    // A hit counts as system when it came from the system paths, or from the primary directory
    // without a full search. So the same header in the primary directory gives 0 with `fullSearch`
    // and 1 without, while a hit in the user paths gives 0.
    uint8_t system = inSystem || (viaPrimary && !fullSearch) ? 1 : 0;
    if (name[0] == '/')
        Deps_AddInclude(incls, name, system, nullptr, nullptr, index);
    else if (viaPrimary)
        Deps_AddInclude(incls, name, system, nullptr, gPrimaryPath, index);
    else
        Deps_AddInclude(incls, name, system, where, nullptr, index);
    return 1;
}

// Always appends, even if the same file is already recorded; duplicates are sorted out in
// DepList_AddDependency. With neither `accessPath` nor `dir`, the directory is split off the name:
// "/inc/sys/a.h" is stored as "a.h" under "/inc/sys/". A name without a slash is placed in the
// working directory.
int Deps_AddInclude(IncludeList *incls, const char *name, uint8_t system, Path *accessPath, Path *dir, int32_t *index)
{
    const char *stored = name;
    std::string dirText;
    if (!dir && !accessPath) {
        if (const char *slash = std::strrchr(name, '/')) {
            stored = slash + 1;
            dirText.assign(name, size_t(slash - name + 1));
        } else {
            dirText = WorkingDirectory();
        }
    }
    // An access path belongs to the target, so its text is looked up among this list's own
    // directory records instead of storing that pointer as the directory.
    if (!dir)
        dir = accessPath ? DirRecord(incls, accessPath->spec->s) : DirRecord(incls, dirText.c_str());

    if (incls->count == incls->max) {
        incls->max += kEntryGrowth;
        incls->entries = static_cast<IncludeEntry *>(
            xrealloc("include list", incls->entries, sizeof(IncludeEntry) * size_t(incls->max)));
    }
    // The length includes the NUL. The pool grows in steps until the name fits: with 1000 of 1024
    // bytes used, a 40-byte name raises the limit to 2048.
    int32_t len = int32_t(std::strlen(stored)) + 1;
    if (incls->poolUsed + len > incls->poolMax) {
        while (incls->poolUsed + len > incls->poolMax)
            incls->poolMax += kPoolGrowth;
        incls->pool = static_cast<char *>(xrealloc("include list", incls->pool, size_t(incls->poolMax)));
    }
    std::memcpy(incls->pool + incls->poolUsed, stored, size_t(len));
    IncludeEntry &e = incls->entries[incls->count];
    e.fileNameOffset = incls->poolUsed;
    e.accessPath = accessPath;
    e.dirPath = dir;
    // Remembers the primary directory in force now, since a later include may change it.
    e.primaryPath = gPrimaryPath;
    e.system = system;
    incls->poolUsed += len;
    *index = incls->count++;
    return 1;
}

// Joins directory and name with exactly one added slash where needed, and puts the working
// directory in front of a relative result. A path longer than the buffer is cut off.
void Deps_EntryPath(IncludeList *incls, int32_t index, char *buf, int size)
{
    const IncludeEntry &e = incls->entries[index];
    std::string full = e.dirPath && e.dirPath->spec ? e.dirPath->spec->s : "";
    if (!full.empty() && full.back() != '/')
        full += '/';
    full += EntryName(incls, index);
    if (full[0] != '/')
        full = WorkingDirectory() + full;
    std::snprintf(buf, size_t(size), "%s", full.c_str());
}

int DepList_Initialize(DepList *deps, IncludeList *incls)
{
    deps->count = 0;
    deps->max = 0;
    deps->list = nullptr;
    deps->incls = incls;
    return 1;
}

// Records an include index as a dependency of one file. An index of -1 means that the file has no
// include record yet, so one is made from its full path. `already` is set only for a duplicate; a
// system header left out by the user-files-only setting also returns 1, but with `already` at 0.
int DepList_AddDependency(DepList *deps, int32_t index, const OSSpec *spec, uint8_t *already)
{
    IncludeList *incls = deps->incls;
    if (index == -1) {
        char full[OS_SPEC_FIELD * 2];
        OS_SpecToString(spec, full, sizeof full);
        Deps_AddInclude(incls, full, 0, nullptr, nullptr, &index);
    }
    *already = 0;
    // Must be taken after the Deps_AddInclude above, which may reallocate the entries and leave an
    // earlier reference dangling.
    const IncludeEntry &added = incls->entries[index];
    // Including a file twice creates two records with different indexes, so directory and name are
    // compared as well as the index.
    for (int32_t i = 0; i < deps->count; i++) {
        const IncludeEntry &e = incls->entries[deps->list[i]];
        if (deps->list[i] == index || (e.dirPath == added.dirPath &&
                                       std::strcmp(EntryName(incls, deps->list[i]), EntryName(incls, index)) == 0)) {
            *already = 1;
            return 1;
        }
    }
    if (gPanels.compiler.depsOnlyUserFiles && added.system)
        return 1;
    if (deps->count == deps->max) {
        deps->max += kEntryGrowth;
        deps->list =
            static_cast<int32_t *>(xrealloc("dependency list", deps->list, sizeof(int32_t) * size_t(deps->max)));
    }
    deps->list[deps->count++] = index;
    return 1;
}

// Appends one make rule. With an output file, the first line reads "foo.o: foo.c \"; without one,
// the source itself is the target, as in "foo.c: \". Each dependency follows on its own
// tab-indented line.
int DepList_Write(IncludeList *incls, File *file, OSHandle *text)
{
    const DepList &deps = file->deps;
    bool any = deps.count > 0;
    if (file->outfss.name.s[0]) {
        char full[OS_SPEC_FIELD * 2];
        char rel[OS_SPEC_FIELD * 2];
        OS_SpecToString(&file->outfss, full, sizeof full);
        OS_SpecToStringRelative(&file->outfss, nullptr, rel, sizeof rel);
        // Uses whichever spelling of the output path is shorter; on a tie the full one is kept.
        AppendEscaped(text, std::strlen(rel) < std::strlen(full) ? rel : full);
        Append(text, ": ", 2);
        AppendEscaped(text, file->filename);
        Append(text, " ", 1);
    } else {
        AppendEscaped(text, file->filename);
        Append(text, ": ", 2);
    }
    if (any)
        Append(text, "\\", 1);
    Append(text, "\n", 1);
    for (int32_t i = 0; i < deps.count; i++) {
        char path[OS_SPEC_FIELD * 2];
        Deps_EntryPath(incls, deps.list[i], path, sizeof path);
        Append(text, "\t", 1);
        AppendEscaped(text, path);
        // Every line but the last ends in a backslash, which continues the rule; the last ends
        // with a blank and a newline, closing it.
        Append(text, i + 1 < deps.count ? " \\\n" : " \n", i + 1 < deps.count ? 3 : 2);
    }
    return 1;
}

// Returns 0 with a text that the caller must give back through IncludeCache_Release, or an OS
// error with `text` null. A cache hit has already had its lock count raised by IncludeCache_Find.
int LoadFileText(Plugin *plugin, const OSSpec *spec, OSHandle **text, uint8_t *binary)
{
    *text = nullptr;
    if (OSHandle *cached = IncludeCache_Find(spec, binary)) {
        *text = cached;
        return 0;
    }
    // A file is binary only if its Mac type can be read, is nonzero and is not TEXT. A failed
    // lookup therefore means text.
    uint32_t type = 0;
    *binary = OS_GetMacFileType(spec, &type) == 0 && type != 0 && type != MakeOSType('T', 'E', 'X', 'T') ? 1 : 0;

    int fd = -1;
    if (int err = OS_Open(spec, OS_OPEN_READ, &fd))
        return err;
    uint32_t size = 0;
    int err = OS_GetSize(fd, &size);
    OSHandle *h = nullptr;
    if (!err) {
        h = static_cast<OSHandle *>(xcalloc("include file cache", sizeof(OSHandle)));
        // One byte more than the file, for the closing NUL.
        if (OS_NewHandle(size + 1, h) != 0)
            OutOfMemory();
        char *data = static_cast<char *>(OS_LockHandle(h));
        uint32_t count = size;
        err = OS_Read(fd, data, &count);
        if (!err && count != size)
            err = 5;  // EIO: the file shrank under us
        if (!err)
            data[size] = 0;
        OS_UnlockHandle(h);
        if (err) {
            FreeText(h);
            h = nullptr;
        }
    }
    OS_Close(fd);
    if (err)
        return err;

    const DropInFlags *df = plugin ? Plugin_GetDropInFlags(plugin) : nullptr;
    if (!*binary && !(df && (df->dropinflags & 0x80u))) {
        char *data = static_cast<char *>(h->data);
        for (uint32_t i = 0; i < size; i++)
            if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
                data[i] = '\r';
    }
    // The result can be ignored: if the cache declines the text, the caller still holds it, and
    // IncludeCache_Release frees a text it does not find in the cache.
    IncludeCache_Add(spec, h, *binary);
    *text = h;
    return 0;
}

// Makes a separate copy that the caller owns. The NUL is copied but not counted, so an 11-byte
// handle gives a length of 10.
void CopyTextFromHandle(OSHandle *text, char **out, int32_t *length)
{
    uint32_t size = 0;
    OS_GetHandleSize(text, &size);
    *out = static_cast<char *>(xmalloc("file text", size ? size : 1));
    if (size)
        std::memcpy(*out, text->data, size);
    *length = size ? int32_t(size - 1) : 0;
}

void IncludeCache_Initialize()
{
    // Starting again drops whatever an earlier round left.
    IncludeCache_Terminate();
}

// Frees every entry whatever its lock count, so no text obtained from the cache may be used
// afterwards. Entries on the free list have already lost their text, leaving just the node to
// free.
void IncludeCache_Terminate()
{
    while (IncludeCacheEntry *e = gCache.head) {
        gCache.head = e->next;
        FreeText(e->text);
        xfree(e);
    }
    while (IncludeCacheEntry *e = gCache.freeList) {
        gCache.freeList = e->next;
        xfree(e);
    }
    gCache.budget = kIncludeCacheBudget;
}

// On true the cache owns the text and holds one lock for the caller; on false ownership stays with
// the caller.
bool IncludeCache_Add(const OSSpec *spec, OSHandle *text, uint8_t binary)
{
    uint32_t size = 0;
    OS_GetHandleSize(text, &size);
    // Since an old binary entry leaves before a new one enters, there is at most one, and the
    // search can stop at the first.
    if (binary) {
        for (IncludeCacheEntry *e = gCache.head; e; e = e->next)
            if (e->binary) {
                Evict(e);
                break;
            }
    } else {
        // A text larger than the whole budget could never fit, so it is refused before anything is
        // evicted for it.
        if (size > kIncludeCacheBudget)
            return false;
        // Evicts the least recently used unlocked text until the new one fits. With 300 bytes left
        // and 1000 needed, evicting 500 and then 400 raises the budget to 800 and 1200. If the
        // remaining texts are all locked, the add fails, but earlier evictions stand.
        while (gCache.budget < size) {
            IncludeCacheEntry *victim = nullptr;
            for (IncludeCacheEntry *e = gCache.head; e; e = e->next)
                if (!e->lockCount && !e->binary && (!victim || e->lastUse < victim->lastUse))
                    victim = e;
            if (!victim)
                return false;
            Evict(victim);
        }
    }
    IncludeCacheEntry *e = gCache.freeList;
    if (e)
        gCache.freeList = e->next;
    else
        e = static_cast<IncludeCacheEntry *>(xcalloc("include file cache", sizeof(IncludeCacheEntry)));
    // A recycled node still carries old values, so every field is set again here, and PushFront
    // replaces both links.
    e->lockCount = 1;
    e->binary = binary;
    e->spec = *spec;
    e->text = text;
    e->size = size;
    e->lastUse = ++gCache.clock;
    PushFront(e);
    if (!binary)
        gCache.budget -= size;
    return true;
}

// A hit takes a lock for the caller, marks the entry as the most recently used and moves it to the
// front. On a miss the result is null and `binary` is left untouched.
OSHandle *IncludeCache_Find(const OSSpec *spec, uint8_t *binary)
{
    for (IncludeCacheEntry *e = gCache.head; e; e = e->next) {
        if (OS_EqualSpec(&e->spec, spec)) {
            e->lastUse = ++gCache.clock;
            e->lockCount++;
            Unlink(e);
            PushFront(e);
            *binary = uint8_t(e->binary);
            return e->text;
        }
    }
    return nullptr;
}

// Matches by handle address. A cached text only loses one lock and stays available for later
// finds; any other text is freed here. The result is 12 for a null handle or one without data.
int IncludeCache_Release(OSHandle *text)
{
    for (IncludeCacheEntry *e = gCache.head; e; e = e->next) {
        if (e->text == text) {
            if (e->lockCount)
                e->lockCount--;
            return 0;
        }
    }
    if (!text)
        return 12;
    int err = text->data ? 0 : 12;
    FreeText(text);
    return err;
}

// The locked figures count entries in use, not the locks on them, and the byte totals include each
// text's closing NUL.
void IncludeCache_Report()
{
    int files = 0, locked = 0, bytes = 0, pchs = 0, pchLocked = 0, pchBytes = 0;
    for (IncludeCacheEntry *e = gCache.head; e; e = e->next) {
        if (e->binary) {
            pchs++;
            pchLocked += e->lockCount != 0;
            pchBytes += int(e->size);
        } else {
            files++;
            locked += e->lockCount != 0;
            bytes += int(e->size);
        }
    }
    CLReport(112, files, locked, bytes, pchs, pchLocked, pchBytes);
}
