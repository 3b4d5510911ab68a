/*
 * Keeps a table of which unit defines and which units need each shared function, loads it from a
 * file and writes it back. A compile opens the database, asks for a function whether it must
 * generate the body, which may add an entry, and writes the table if it changed. A build step
 * reopens it, finds functions that are needed but have no definition left, and asks the host to
 * mark files dirty. These steps share the static table, the unit name and two flags, so opening
 * comes first. Names are interned and compared by pointer.
 */
#include "FrontEnd/C/CParserInstMgr.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/DumpUtils.h"
#include "FrontEnd/Common/HandleBuffer.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginAPI.h"
#include "Src/Library/PluginOS.h"
#include "Src/OSLib/OutputFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

uint32_t CParser_InstMgrNoteLevel = 0;
NameNode *CParser_InstMgrFileName = nullptr;

namespace {

constexpr const char *kDefaultName = "kxinst.db";
constexpr uint32_t kHeaderSize = 20;  // the four header words and the string count
// Two string numbers of four bytes each, for name and file, then one byte for has_def.
constexpr uint32_t kEntrySize = 9;

// Different names can share a chain, so a search must still compare the name.
InstanceEntry *gTable[kInstMgrBuckets];
struct Header {
    uint32_t magic, version, magicSum, projectSum;
} gHeader;
// The unit being compiled, compared by pointer with the `file` of an entry; null without a main
// file.
NameNode *gUnit = nullptr;
// Set when the table no longer matches the file; without it CParser_InstMgrWrite does nothing.
bool gDirty = false;
// Set when the old contents were thrown away. The build step then lists every project file, since
// the table can no longer tell who needs what.
bool gReset = false;

KXPluginPrivateContext *context() { return Compiler_CurrentState ? Compiler_CurrentState->context : nullptr; }

// Precompiling and syntax checks leave the database alone.
bool requestSkipsDatabase()
{
    return Compiler_CurrentState && (Compiler_CurrentState->precompiling || Compiler_CurrentState->syntaxCheckOnly);
}

// Drops the chains only; the entries themselves are not freed here.
void clearTable() { std::fill(std::begin(gTable), std::end(gTable), nullptr); }

// A null name goes to bucket 0. A hash of 5000 goes to bucket 904, since 5000 - 2 * 2048 = 904.
uint32_t bucketOf(const NameNode *name) { return name ? name->hash % kInstMgrBuckets : 0; }

// Adds at the front of the chain without looking for a duplicate; decide() searches before it
// calls this.
void push(NameNode *name, NameNode *file, uint8_t hasDef)
{
    auto *e = static_cast<InstanceEntry *>(Mem_GlobalAlloc(sizeof(InstanceEntry)));
    e->name = name;
    e->file = file;
    e->has_def = hasDef;
    uint32_t b = bucketOf(name);
    e->next = gTable[b];
    gTable[b] = e;
}

template <typename... A> void note(const char *format, A... args)
{
    if (CParser_InstMgrNoteLevel >= 1)
        CError_Note(format, args...);
}

// The target information's signed 16-bit word after its three file specs.
uint32_t projectSum()
{
    KXPluginPrivateContext *ctx = context();
    if (!ctx)
        return 0;
    std::vector<uint8_t> buffer(sizeof(KXTargetInfo));
    if (KXGetTargetInfo(ctx, buffer.data()) != kKXNoErr)
        return 0;
    KXTargetInfo info;
    std::memcpy(&info, buffer.data(), sizeof info);
    // Sign-extended before it becomes unsigned, so -1 is stored as 0xFFFFFFFF and not as
    // 0x0000FFFF.
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(info.linkType)));
}

void currentHeader(Header *h)
{
    h->magic = kInstMgrMagic;
    h->version = kInstMgrVersion;
    h->magicSum = kInstMgrMagicSum;
    h->projectSum = projectSum();
}

// Where the database is: a full path as given, else in the target's
// output directory (the host's logical directory 6). For writing, a file
// not there yet goes there too, and without that directory beside the
// current directory.
bool locate(std::string *path, bool forWriting)
{
    const char *name = CParser_InstMgrFileName ? CParser_InstMgrFileName->text : kDefaultName;
    if (PluginOS_IsFullPath(name)) {
        *path = name;
        // Existence is not checked here; for reading, a missing file shows when readFile cannot
        // open it.
        return true;
    }
    IDEFileSpec dir{};
    if (KXPluginPrivateContext *ctx = context();
        ctx && KXFindLogicalDirectory(ctx, 6, &dir) == kKXNoErr && dir.path[0]) {
        std::string candidate = dir.path;
        if (candidate.back() != '/')
            candidate += '/';
        candidate += name;
        if (forWriting || PluginOS_CheckIsFile(candidate.c_str()) == 0) {
            *path = candidate;
            return true;
        }
        // Once the host has named a directory, a missing file ends the search, and the current
        // directory is not tried.
        return false;
    }
    if (!forWriting)
        return PluginOS_CheckIsFile(name) == 0 && (*path = name, true);
    char full[kPluginOSPathMax];
    if (PluginOS_ResolvePath(full, nullptr, name) != 0)
        return false;
    *path = full;
    return true;
}

bool readFile(const std::string &path, std::vector<uint8_t> *data)
{
    int fd = -1;
    if (PluginOS_OpenRead(path.c_str(), &fd) != 0)
        return false;
    uint32_t size = 0;
    bool ok = PluginOS_GetSize(fd, &size) == 0;
    if (ok) {
        data->resize(size);
        ok = size == 0 || PluginOS_Read(fd, data->data(), size) == 0;
    }
    PluginOS_Close(fd);
    return ok;
}

// Builds a little-endian word byte by byte, so host byte order and alignment do not matter: 46 78
// 65 C1 gives 0xC1657846. The caller must have checked that four bytes remain.
uint32_t word(const std::vector<uint8_t> &d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

void startOver()
{
    clearTable();
    // Dirty although empty, so that the next write replaces the unusable file.
    gDirty = gReset = true;
}

void corrupt()
{
    note("database was corrupt, starting over");
    startOver();
}

// Reads the image; false when it is damaged or cut short anywhere.
bool parse(const std::vector<uint8_t> &d, bool keepOwnEntries)
{
    // CParser_InstMgrOpen has already checked that the header is complete, so the count can be
    // read and the subtraction below cannot wrap.
    size_t size = d.size();
    uint32_t count = word(d, 16);
    // Every string takes at least its NUL.
    if (count > size - kHeaderSize)
        return false;
    std::vector<NameNode *> strings;
    strings.reserve(count);
    size_t at = kHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        const void *nul = std::memchr(d.data() + at, 0, size - at);
        if (!nul)
            return false;
        size_t end = static_cast<const uint8_t *>(nul) - d.data();
        strings.push_back(NameTable_GetName(reinterpret_cast<const char *>(d.data() + at)));
        at = end + 1;
    }
    while (at < size) {
        // Entries have no count of their own but run to the end of the file, so 1 to 8 bytes left
        // over mean it was cut short.
        if (size - at < kEntrySize)
            return false;
        uint32_t name = word(d, at), file = word(d, at + 4);
        uint8_t hasDef = d[at + 8];
        at += kEntrySize;
        if (name >= count || file >= count)
            return false;
        if (strings[file] == gUnit && !keepOwnEntries) {
            // Without its old entries this unit is judged afresh by decide(). The table now
            // differs from the file and must be written even if nothing is added.
            gDirty = true;
            continue;
        }
        push(strings[name], strings[file], hasDef);
    }
    return true;
}

void appendLong(HandleBuffer *b, uint32_t v) { HandleBuffer_AppendLong(b, v); }

const char *text(const NameNode *name) { return name ? name->text : ""; }

// The project's files as canonical paths.
std::vector<NameNode *> projectFiles()
{
    std::vector<NameNode *> out;
    KXPluginPrivateContext *ctx = context();
    int32_t count = 0;
    if (!ctx || KXGetProjectFileCount(ctx, &count) != kKXNoErr)
        return out;
    for (int32_t i = 0; i < count; ++i) {
        KXFileEntryInfo info{};
        if (KXGetFileInfo(ctx, i, 0, &info) != kKXNoErr || !info.fileSpec.path[0])
            continue;
        char canonical[kPluginOSPathMax];
        // Canonical, interned paths can be compared by pointer with the `file` of the entries.
        PluginOS_CanonicalPath(canonical, info.fileSpec.path, nullptr);
        out.push_back(NameTable_GetName(canonical));
    }
    return out;
}

void dumpTo(const char *title)
{
    DumpStream *stream = Dump_New(context());
    if (!stream)
        return;
    if (Dump_Open(stream, title)) {
        CParser_InstMgrDump(stream);
        Dump_Close(stream, 1);
    }
    Dump_Dispose(stream);
}

}  // namespace

void CParser_InstMgrInit()
{
    CParser_InstMgrNoteLevel = 0;
    CParser_InstMgrFileName = nullptr;
    clearTable();
    gHeader = {};
    gUnit = nullptr;
    gDirty = gReset = false;
}

void CParser_SetUnitName()
{
    SourceFile *main = CPreprocessor_GetMainFile();
    gUnit = main ? main->name : nullptr;
}

InstanceEntry *const *CParser_InstMgrTable() { return gTable; }
bool CParser_InstMgrIsDirty() { return gDirty; }
bool CParser_InstMgrWasReset() { return gReset; }

void CParser_InstMgrOpen(bool keepOwnEntries)
{
    clearTable();
    gHeader = {};
    gDirty = gReset = false;
    CParser_SetUnitName();
    if (requestSkipsDatabase()) {
        // With the option off, both functions that decide on generation answer true, so this unit
        // leaves nothing to others.
        copts.instance_manager = 0;
        return;
    }
    std::string path;
    std::vector<uint8_t> data;
    // A missing or unreadable file is no error: the table stays empty and neither flag is set.
    if (!locate(&path, false) || !readFile(path, &data))
        return;
    // A file too short for its header is one cut short.
    if (data.size() < kHeaderSize) {
        corrupt();
        return;
    }
    Header now;
    currentHeader(&now);
    gHeader = {word(data, 0), word(data, 4), word(data, 8), word(data, 12)};
    if (gHeader.magic != now.magic || gHeader.version != now.version || gHeader.magicSum != now.magicSum ||
        gHeader.projectSum != now.projectSum) {
        note("database format or project layout changed; starting over");
        gHeader = now;
        startOver();
        return;
    }
    // A failed parse may already have pushed some entries; corrupt() clears those too.
    if (!parse(data, keepOwnEntries))
        corrupt();
}

void CParser_InstMgrWrite()
{
    if (CError_OutOfMemory || requestSkipsDatabase() || !gDirty)
        return;
    HandleBuffer image{};
    if (HandleBuffer_Init(&image, 1000000) != 0)
        CError_Abort();
    Header now;
    currentHeader(&now);
    appendLong(&image, now.magic);
    appendLong(&image, now.version);
    appendLong(&image, now.magicSum);
    appendLong(&image, now.projectSum);
    // Holds the place of the string count at offset 16, which is known only once the names are
    // numbered.
    appendLong(&image, 0);
    std::unordered_map<const NameNode *, uint32_t> numbers;
    // Gives each new name the next number and appends its text at once, so the number is also the
    // string's position in the file. Entries (f, a.cpp) and (g, a.cpp) give f 0, a.cpp 1 and g 2,
    // a count of 3.
    auto number = [&](const NameNode *name) {
        auto [it, fresh] = numbers.try_emplace(name, uint32_t(numbers.size()));
        if (fresh)
            HandleBuffer_AppendCString(&image, text(name));
        return it->second;
    };
    for (InstanceEntry *head : gTable)
        for (InstanceEntry *e = head; e; e = e->next) {
            number(e->name);
            number(e->file);
        }
    uint32_t count = static_cast<uint32_t>(numbers.size());
    uint8_t *data = HandleBuffer_Data(&image);
    for (int i = 0; i < 4; ++i)
        data[16 + i] = static_cast<uint8_t>(count >> (8 * i));
    // A second walk, because the strings must come before the entries. It meets the same names, so
    // each lookup finds a number given above.
    for (InstanceEntry *head : gTable)
        for (InstanceEntry *e = head; e; e = e->next) {
            appendLong(&image, numbers[e->name]);
            appendLong(&image, numbers[e->file]);
            HandleBuffer_AppendByte(&image, e->has_def);
        }

    std::string path;
    const char *name = CParser_InstMgrFileName ? CParser_InstMgrFileName->text : kDefaultName;
    if (!locate(&path, true)) {
        CError_Error(401, name, PluginOS_StrError(2));
        HandleBuffer_Free(&image);
        return;
    }
    // The database appears whole or not at all: a failed write leaves the
    // earlier one as it was.
    int err = OS_WriteOutputFile(path.c_str(), HandleBuffer_Data(&image), image.used, 0);
    if (err) {
        CError_Error(401, PluginOS_StaticCanonicalPath(path.c_str()), PluginOS_StrError(err));
    } else {
        // Cleared only on success, so a later call tries again after a failed write.
        gDirty = false;
    }
    HandleBuffer_Free(&image);
}

namespace {

// The scan of the name's bucket shared by both decisions; false when this
// unit must leave the function to another.
bool decide(Object *object)
{
    NameNode *name = CMangler_GetLinkName(object);
    bool elsewhere = false;
    for (InstanceEntry *e = gTable[bucketOf(name)]; e; e = e->next) {
        if (e->name != name)
            continue;
        // This unit's own entry settles the matter, so a repeated question gets the same answer
        // and adds no second entry.
        if (e->file == gUnit) {
            if (e->has_def)
                return true;
            return false;
        }
        if (e->has_def)
            elsewhere = true;
    }
    // The first unit to ask becomes the definer. If a.cpp finds no entry, it records 1 and
    // generates; once that is written, b.cpp finds the 1, records 0 and leaves the function out.
    push(name, gUnit, elsewhere ? 0 : 1);
    gDirty = true;
    return !elsewhere;
}

}  // namespace

bool CParser_InstMgrMustGenerate(Object *object)
{
    if (!copts.instance_manager || !object || requestSkipsDatabase())
        return true;
    if (CParser_HasInternalLinkage(object) || !(object->qual & Q_SELECTANY))
        return true;
    if (decide(object))
        return true;
    // The body is left to another unit, yet the object has to count as defined here.
    object->flags |= OBJECT_FLAGS_DEFINED;
    return false;
}

bool CParser_InstMgrMustGenerateInst(Object *object)
{
    if (!copts.instance_manager || !object || requestSkipsDatabase())
        return true;
    // These instances are generated in each unit that needs them and get no entry.
    if ((object->qual & Q_INLINE) || copts.auto_inline || CParser_HasInternalLinkageInNS(object))
        return true;
    if (decide(object))
        return true;
    object->flags |= OBJECT_FLAGS_DEFINED;
    if (object->type && object->type->kind == TK_FUNC)
        static_cast<FunctionType *>(object->type)->flags |= FUNC_FLAGS_DEFINED;
    return false;
}

bool CParser_InstMgrBuildStep(bool buildFinished)
{
    CParser_InstMgrOpen(true);
    if (CParser_InstMgrNoteLevel >= 2) {
        int32_t request = Compiler_CurrentState ? Compiler_CurrentState->request : 0;
        dumpTo(request == -16   ? "startup instance manager dump"
               : request == -20 ? "re-compile instance manager dump"
                                : "final instance manager dump");
    }
    std::vector<NameNode *> recompile;
    auto list = [&](NameNode *file) {
        if (std::find(recompile.begin(), recompile.end(), file) == recompile.end())
            recompile.push_back(file);
    };
    if (gReset) {
        for (NameNode *file : projectFiles())
            list(file);
    } else {
        std::vector<InstanceEntry *> entries;
        for (InstanceEntry *head : gTable)
            for (InstanceEntry *e = head; e; e = e->next)
                entries.push_back(e);
        // Sorting by path makes the choice below independent of hash order: of the units that need
        // a function, the first by path is picked.
        std::stable_sort(entries.begin(), entries.end(), [](InstanceEntry *a, InstanceEntry *b) {
            return std::strcmp(text(a->file), text(b->file)) < 0;
        });
        std::unordered_set<const NameNode *> inTarget, definedFile, definedName;
        if (!buildFinished)
            for (NameNode *file : projectFiles())
                inTarget.insert(file);
        for (InstanceEntry *e : entries) {
            if (!e->has_def)
                continue;
            if (!buildFinished && !inTarget.count(e->file)) {
                note("file '%u' was removed from the target", text(e->file));
                // The definition went away with its file, so the entry becomes a mere need and the
                // next pass can pick another unit.
                e->has_def = 0;
                gDirty = true;
                continue;
            }
            definedFile.insert(e->file);
            definedName.insert(e->name);
        }
        std::vector<InstanceEntry *> queued;
        for (InstanceEntry *e : entries) {
            // Say a.cpp defined f and left the target, while b.cpp and c.cpp need f. a.cpp is
            // skipped as outside the target, b.cpp is queued, and f then counts as defined, so
            // c.cpp is skipped.
            if (e->has_def || definedName.count(e->name) || (!buildFinished && !inTarget.count(e->file)))
                continue;
            queued.push_back(e);
            definedName.insert(e->name);
            note("need instance for '%u'", text(e->name));
        }
        for (InstanceEntry *e : queued) {
            // One file may be picked for several functions but is listed once.
            if (std::find(recompile.begin(), recompile.end(), e->file) != recompile.end())
                continue;
            recompile.push_back(e->file);
            note("need to recompile '%u'", text(e->file));
        }
    }
    // Only files that were found and marked count as work for the host.
    bool marked = false;
    for (NameNode *file : recompile) {
        char full[kPluginOSPathMax];
        if (!file || PluginOS_MakeFullPath(full, file->text) != 0) {
            note("can't find file '%u'", text(file));
            continue;
        }
        IDEFileSpec spec{};
        std::snprintf(spec.path, sizeof spec.path, "%s", full);
        KXPluginPrivateContext *ctx = context();
        if (!ctx || KXSetFileDirty(ctx, &spec, 1) != kKXNoErr) {
            note("can't dirty file '%u'", text(file));
            continue;
        }
        note("dirtied file '%u'", text(file));
        marked = true;
    }
    // Saves the demoted entries or, after a reset, an empty database with a current header, so
    // that the next open does not start over again.
    CParser_InstMgrWrite();
    return marked;
}

void CParser_InstMgrDump(DumpStream *stream)
{
    Dump_Printf(stream, "Instance Manager Dump\n\n");
    // Shows the header kept by the last open, which is all zeros when no file was read.
    Dump_Printf(stream, "Magic: 0x%08x; Version: %d; Magic Sum: 0x%08x; Project Sum: 0x%08x; State: %s\n",
                gHeader.magic, static_cast<int>(gHeader.version), gHeader.magicSum, gHeader.projectSum,
                gDirty ? "dirty" : "clean");
    Dump_Printf(stream, "Unit name: %s\n\n", gUnit ? gUnit->text : "<no name>");
    Dump_Printf(stream, "Hash table:\n");
    for (uint32_t b = 0; b < kInstMgrBuckets; ++b) {
        if (!gTable[b])
            continue;
        Dump_Printf(stream, "Hash entry %d\n", static_cast<int>(b));
        for (InstanceEntry *e = gTable[b]; e; e = e->next)
            Dump_Printf(stream, "\thas_def: %s; name: '%s'; file: '%s'\n", e->has_def ? "yes" : "no",
                        e->name ? e->name->text : "<no name>", e->file ? e->file->text : "<no file>");
    }
}
