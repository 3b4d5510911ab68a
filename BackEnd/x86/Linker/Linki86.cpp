/*
 * Drives a link from the project's file entries to the finished image, or writes a file list with
 * copies of the objects instead. Link_LinkProject collects the entries, applies the command file,
 * loads each entry by its kind, opens default libraries, then resolves, lays out and writes.
 * Link_WriteFileList shares the collecting and the teardown but resolves nothing. Both keep their
 * entries in gProjectFiles and record failure in linkError, and a LinkerAbort thrown below them
 * ends in their catch blocks. Outputs are tracked files, finished or dropped together at the end,
 * after which caches, project data, modules and pools are released in that order.
 */
#include "BackEnd/x86/Linker/Linki86.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <ctime>
#include <string>

#include <sys/stat.h>

#include "BackEnd/Common/Import/COFFRead.h"
#include "BackEnd/x86/Linker/LinkAll.h"
#include "BackEnd/x86/Linker/LinkEXE.h"
#include "BackEnd/x86/Linker/LinkCache.h"
#include "BackEnd/x86/Linker/LinkCmd.h"
#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkCV5.h"
#include "BackEnd/x86/Linker/LinkOutputs.h"
#include "BackEnd/x86/Linker/LinkSYM.h"
#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"
#include "Src/OSLib/OutputFile.h"

// May be the same object as gLibraryCache, as it is in Link_LinkProject, so code that resizes or
// disposes of the caches must compare the two pointers first.
DataCache *gLinkDataCache;

namespace {

DataCache *gLibraryCache;
// Both entry points set this to null before their try block, so the teardown after an early abort
// walks an empty list and not one left from an earlier request.
ProjectFileEntry *gProjectFiles;
uint8_t gLinkOrderSuspect;

// Turns the message module's fatal jump into a C++ exception, so a fatal message unwinds to the
// same catch block as a direct throw of LinkerAbort.
[[noreturn]] void ThrowAbort(MsgJumpBuffer *, int value) { throw LinkerAbort{value}; }
MsgJumpBuffer gLinkJump = {ThrowAbort};

void ReleaseCache()
{
    // A shared cache must be disposed of once only. Clearing both pointers below lets the final
    // teardown call this again after Link_OutOfMemory already has.
    if (gLibraryCache && gLibraryCache != gLinkDataCache)
        data_cache_dispose(gLibraryCache);
    if (gLinkDataCache)
        data_cache_dispose(gLinkDataCache);
    gLinkDataCache = gLibraryCache = nullptr;
    LinkFile_ReleaseLibraries();
}

void ReleaseProjectData()
{
    // Covers entries that were never loaded and ones ListEntry has already released, so
    // Linker_ReleaseObjectData has to accept both.
    for (ProjectFileEntry *e = gProjectFiles; e; e = e->next)
        Linker_ReleaseObjectData(e);
}

bool HasDefExtension(const char *name)
{
    const char *ext = PluginOS_GetExtensionPtr(name);
    // Comparing five characters takes in the terminating null: ".DEF" matches, ".defs" does not.
    return ext && LinkUtil_CompareNoCaseN(ext, ".def", 5) == 0;
}

}  // namespace

void Linker_InitModules()
{
    // Clears the error flag, so an error raised before this call is forgotten; failures that must
    // count have to come later or throw.
    linkError = 0;
    gLinkOrderSuspect = 0;
    LinkCmd_Init();
    LinkFile_Init();
    LinkAll_Init();
    LinkEXE_Init();
    LinkSYM_InitTables();
    LinkUtil_InitTrackedFiles();
    LinkCV5_Init();
}

void Linker_TermModules()
{
    // Runs after failed requests too. The map file is normally closed right after layout and is
    // still open here only when an abort cut the layout short.
    LinkSYM_TermTables();
    LinkAll_CloseMapFile();
    LinkUtil_CloseAllTrackedFiles();
    LinkCV5_Term();
}

// Given to Mem_InitPools as its out-of-memory handler and also called directly. It never returns,
// and callers such as ListEntry rely on that. The caches go first, so their memory is released
// before the message is built.
void Link_OutOfMemory()
{
    ReleaseCache();
    linkError = 1;
    Linker_Report(2, kLinkMsgOutOfMemory);
    throw LinkerAbort{1};
}

void Linker_InternalError(int fatal, int, const char *sourcePath, const char *function, int line)
{
    char place[512];
    if (function) {
        // With a function name the path is cut to its last part, "a/b/LinkFile.cpp" becoming
        // "LinkFile.cpp"; without one the path is printed whole.
        const char *slash = std::strrchr(sourcePath, '/');
        std::snprintf(place, sizeof place, "while executing in file %s: '%s' (line %d)", slash ? slash + 1 : sourcePath,
                      function, line);
    } else
        std::snprintf(place, sizeof place, "while executing in file %s, line %d", sourcePath, line);
    // The fatal argument decides only whether tracked files are closed at once; the request is
    // aborted either way.
    if (fatal)
        LinkUtil_CloseAllTrackedFiles();
    linkError = 1;
    Linker_ReportWithLine(2, kLinkMsgInternal, place);
    throw LinkerAbort{1};
}

namespace {

// Shared by the error and warning forms, which differ only in kind. Only kind 2 sets linkError,
// and nothing is thrown: control returns to the reader, and the link stops at the next test of the
// flag. A reason longer than 1023 characters is cut.
void ReaderReport(COFFReader *reader, int kind, const char *format, va_list args)
{
    char reason[1024];
    std::vsnprintf(reason, sizeof reason, format, args);
    if (kind == 2)
        linkError = 1;
    Linker_Report(kind, kLinkMsgInvalidObjectReason, reader->name ? reader->name : "", reason);
}

}  // namespace

void Linker_ReaderError(COFFReader *reader, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ReaderReport(reader, 2, format, args);
    va_end(args);
}

void Linker_ReaderWarning(COFFReader *reader, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ReaderReport(reader, 1, format, args);
    va_end(args);
}

uint32_t Link_GetTimeStamp()
{
    // Midnight of 1 January 1970 is built as local time, because mktime reads its argument that
    // way. In a zone one hour ahead of UTC on that date the start is -3600, so the result is the
    // usual Unix time plus 3600.
    std::tm epoch{};
    epoch.tm_year = 70;
    epoch.tm_mday = 1;
    epoch.tm_isdst = 0;
    std::time_t start = std::mktime(&epoch);
    return uint32_t(std::difftime(std::time(nullptr), start));
}

void Link_ResizeCache()
{
    // A shared cache gets the whole budget, while two separate ones get half each, so the total
    // stays the same: 8 MB becomes 4 MB and 4 MB. The caches must have been created before this is
    // called.
    if (gLinkDataCache == gLibraryCache)
        data_cache_resize(gLinkDataCache, gLinkSettings.dataCacheSize);
    else {
        data_cache_resize(gLinkDataCache, gLinkSettings.dataCacheSize / 2);
        data_cache_resize(gLibraryCache, gLinkSettings.dataCacheSize / 2);
    }
}

// Appends in project order through head and tail, both of which must be null for an empty list.
void Link_CollectProjectFiles(ProjectFileEntry **head, ProjectFileEntry **tail)
{
    Msg_ShowStatus(gLinkerRequest.messages, kLinkMsgReadingFiles);
    for (uint32_t n = 0; n < gLinkSettings.projectFileCount; n++) {
        Linker_CheckUserBreak();
        auto *entry = static_cast<ProjectFileEntry *>(Mem_GlobalAlloc(sizeof(ProjectFileEntry)));
        std::memset(entry, 0, sizeof *entry);
        Linker_DescribeProjectFile(int32_t(n), entry);
        // An entry without a name is reported and left out of the list, so later passes can use
        // e->name without a test. The loop goes on, so every bad file is reported in one run.
        if (!entry->name) {
            linkError = 1;
            Linker_Report(2, kLinkMsgBadFileInfo, int(n));
            continue;
        }
        // The boundary is the number of the first file after the separator: a separator at file 4
        // gives 5. It can't be 0 here, which leaves 0 to mean that there is no separator.
        if (std::strcmp(entry->name->text, "(QZLibraryFiles separator)") == 0)
            gLinkSettings.libraryFilesBoundary = n + 1;
        if (*tail)
            (*tail)->next = entry;
        else
            *head = entry;
        *tail = entry;
    }
}

// Dispatches on the kind set when the entry was described. Kinds without a case are passed over
// here; Link_LinkProject picks out the .def files among them afterwards.
void Link_LoadProjectData(ProjectFileEntry *head)
{
    // The processor clock costs a system call: it is read every 64th step.
    int32_t lastPoll = PluginOS_Clock();
    uint32_t steps = 0;
    for (ProjectFileEntry *e = head; e; e = e->next) {
        if ((++steps & 63) == 0 && PluginOS_Clock() - lastPoll > 30) {
            Linker_CheckUserBreak();
            lastPoll = PluginOS_Clock();
        }
        bool fatal = false;
        switch (e->kind) {
        case kProjectFileObject: {
            KXResult loaded = Linker_LoadObjectData(e);
            if (loaded == kKXNoErr)
                fatal = !ProcessObjectModule(e->data, e->name->text, e->modDate, e->name, e->dataSize, e, nullptr, 0,
                                             nullptr);
            else if (loaded == 7) {
                char line[600];
                std::snprintf(line, sizeof line, "Processing file \"%.511s\"", e->name->text);
                linkError = 1;
                Linker_ReportWithLine(2, kLinkMsgOutOfMemory, line);
                fatal = true;
            } else {
                if (!gLinkSettings.suppressWarnings)
                    Linker_Report(1, kLinkMsgInvalidObject, e->name->text);
                // The file is dropped as an object but the link goes on. With its new kind it can
                // still be read later if its name ends in ".def". Suppressing warnings hides only
                // the message, not this change.
                e->kind = kProjectFileOwnRead;
            }
            break;
        }
        case kProjectFileLibrary: {
            // A library behind the separator isn't opened now but queued as a default-library
            // request whose path is already found. With boundary 5, file 6 is queued and file 3 is
            // opened directly. When default libraries are turned off, file 6 is opened directly
            // too.
            if (gLinkSettings.libraryFilesBoundary && gLinkSettings.useDefaultLibs &&
                uint32_t(e->fileNumber) >= gLinkSettings.libraryFilesBoundary) {
                char name[256];
                std::snprintf(name, sizeof name, "%s", e->name->text);
                // The request is entered without its extension, so "foo.lib" is filed under "foo".
                if (char *dot = std::strrchr(name, '.'))
                    *dot = 0;
                DefaultLibEntry *request = LinkFile_AddLibraryEntry(name);
                request->directive = request->found = request->fromProject = 1;
                request->path = LinkUtil_DuplicateString(e->path ? e->path->text : e->debugName->text);
                break;
            }
            LibraryFile *library = nullptr;
            if (!LinkFile_OpenLibrary(e->path ? e->path->text : e->debugName->text, &library))
                fatal = true;  // until libraries are read, every failure is fatal
            break;
        }
        case kProjectFileImage:
            // When only an import library is wanted, the image supplies the exports to write;
            // otherwise it is a source of imports for the link.
            fatal = gLinkSettings.importLibOnly ? !LinkFile_AddImageExports(e) : !LinkFile_OpenImportSource(e);
            break;
        default: break;
        }
        if (fatal) {
            linkError = 1;
            throw LinkerAbort{1};
        }
    }
}

bool Link_OpenDefaultLibraries()
{
    bool opened = false;
    for (DefaultLibEntry *d = gLinkDefaultLibs; d; d = d->next) {
        if (!d->found || !d->path || d->opened)
            continue;
        // Marked before the attempt, so a library that fails to open isn't tried again and a
        // repeated call handles only new requests.
        d->opened = 1;
        // A library that is already part of the link, for instance one opened directly from the
        // project, satisfies the request without being read twice.
        if (LinkFile_FindLibrary(d->path)) {
            if (gLinkSettings.verboseMessages)
                Linker_Report(0, kLinkMsgIgnoringDefaultLib, PluginOS_GetFileNamePtr(d->path));
            continue;
        }
        if (gLinkSettings.verboseMessages)
            Linker_Report(0, kLinkMsgAddingDefaultLib, PluginOS_GetFileNamePtr(d->path),
                          d->fromProject ? " (from QZ<...>LibraryFiles)" : "");
        LibraryFile *library = nullptr;
        if (LinkFile_OpenLibrary(d->path, &library) && library) {
            library->request = d;
            opened = true;
        }
    }
    // True only when this call added a library, not when every request was a duplicate or failed.
    return opened;
}

int Link_LinkProject()
{
    gProjectFiles = nullptr;
    ProjectFileEntry *tail = nullptr;
    // Tells the teardown whether the pools exist, since an abort can arrive before Mem_InitPools
    // has succeeded.
    bool pools = false;
    // From here until the swap back, fatal messages throw LinkerAbort. The previous jump is
    // restored after the catch block, so success and failure both pass through it.
    MsgJumpBuffer *previous = Msg_SwapFatalJump(gLinkerRequest.messages, &gLinkJump);
    try {
        Linker_InitModules();
        if (Mem_InitPools(Link_OutOfMemory) != 0) {
            ReleaseCache();
            linkError = 1;
            Linker_Report(2, kLinkMsgOutOfMemory);
            throw LinkerAbort{1};
        }
        pools = true;
        NameTable_Init();
        if (gLinker_ExportExcludeHook)
            gLinker_ExportExcludeHook();
        gLinkDataCache = gLibraryCache = LinkFile_CreateDataCache(gLinkSettings.dataCacheSize, "linker");
        Link_CollectProjectFiles(&gProjectFiles, &tail);
        // Read before any file is loaded, because its keywords change gLinkSettings and
        // Link_LoadProjectData chooses its path by those settings.
        if (gLinkSettings.commandFilePath[0]) {
            LinkCmd_ReadCommandFile(gLinkSettings.commandFilePath);
            if (linkError)
                throw LinkerAbort{-1};
        }
        Link_LoadProjectData(gProjectFiles);
        // A separate pass after loading, so it also finds files that the loader has just turned
        // from objects into own-read ones. The new kind marks them as done.
        for (ProjectFileEntry *e = gProjectFiles; e; e = e->next)
            if (e->kind == kProjectFileOwnRead && HasDefExtension(e->name->text)) {
                LinkDef_ReadDefFile(e);
                e->kind = kProjectFileDefRead;
            }
        // Comes after the project's own libraries are open, so that Link_OpenDefaultLibraries can
        // recognise duplicates. Its result isn't needed; errors that only set the flag are caught
        // by the test below.
        Link_OpenDefaultLibraries();
        if (linkError)
            throw LinkerAbort{1};
        if (gLinkSettings.importLibOnly) {
            // No image is laid out or written on this path. Each call handles pending export work
            // until one returns false.
            while (ResolveExportSymbol()) {}
            if (!linkError && gExportListing.requested)
                LinkDef_WriteExportListing();
            if (!linkError && gLinkSettings.makeImportLib && !LinkLib_WriteImportLibrary())
                linkError = 1;
        } else {
            Msg_ShowStatus(gLinkerRequest.messages, kLinkMsgResolving);
            LinkSYM_ResolveReferences();
            if (!linkError && gLinkSettings.exportAll) {
                // The exclusion has to come first, since the next call exports whatever has not
                // been excluded.
                LinkSYM_ExcludeRuntimeLibraries();
                LinkSYM_ExportAllSymbols();
            }
            if (!linkError && gExportListing.requested)
                LinkDef_WriteExportListing();
            if (!linkError) {
                Msg_ShowStatus(gLinkerRequest.messages, kLinkMsgResolvingCommons);
                LinkSYM_ResolveCommons();
            }
            if (!linkError) {
                if (gLinkSettings.writeCodeView)
                    LinkEXE_CreateDebugDirectory();
                // The map is open only around the layout, the step that fills it.
                if (gLinkSettings.writeMap)
                    LinkAll_OpenMapFile();
                Msg_ShowStatus(gLinkerRequest.messages, kLinkMsgLayingOut);
                LinkAll_ResolveAndLayout();
                if (gLinkSettings.writeMap)
                    LinkAll_CloseMapFile();
            }
            if (linkError)
                throw LinkerAbort{1};
            Msg_ShowStatus(gLinkerRequest.messages, kLinkMsgWriting, PluginOS_GetFileNamePtr(gLinkSettings.outputPath));
            if (!OutputExe(gLinkSettings.outputPath))
                linkError = 1;
            if (linkError)
                throw LinkerAbort{1};
            if (gLinkSettings.makeImportLib && !LinkLib_WriteImportLibrary())
                throw LinkerAbort{1};
            if (gLinkSettings.writeSymFile) {
                LinkSymFile_Init();
                LinkSymFile_Prepare(gLinkSettings.outputPath);
                if (!LinkSymFile_WriteSymFile())
                    linkError = 1;
                // Runs before the error test, so the symbol-file state is released after a failed
                // write as well.
                LinkSymFile_Term();
                if (linkError)
                    throw LinkerAbort{1};
            }
        }
    } catch (const LinkerAbort &abort) {
        // The value is narrowed to a byte: 1 stays 1 and -1 becomes 255, both of which count as an
        // error. A thrown value must therefore not have a zero low byte.
        linkError = uint8_t(abort.value);
    }
    Msg_SwapFatalJump(gLinkerRequest.messages, previous);
    // The image, import library, listing and map appear together, and only
    // when the link succeeded; a failed link leaves every path as it was.
    if (linkError)
        LinkEXE_CloseOutput();
    // The flag is tested again after the call in case finishing the outputs raised it; the listing
    // joins the project only when everything is in place.
    if (LinkUtil_FinishOutputs(!linkError) && !linkError)
        LinkDef_AddListingToProject();
    if (linkError) {
        if (gLinkOrderSuspect) {
            char *list = nullptr;
            for (LibraryFile *l = gLinkLibraries; l; l = l->next)
                list = LinkUtil_AppendFormat(list, "\t%s%s\n", l->name, l->request ? " (default)" : "");
            Linker_Report(0, kLinkMsgLinkOrder, list ? list : "");
            LinkUtil_FreeString(list);
        }
    }
    Msg_ShowStatus(gLinkerRequest.messages, 0);
    ReleaseCache();
    // Walks the entries and their data, so it must run before the pools are freed.
    ReleaseProjectData();
    Linker_TermModules();
    if (pools)
        Mem_FreeAllPools();
    gProjectFiles = nullptr;
    return linkError ? 1 : 0;
}

namespace {

// The file list is held until every copy is made: it goes out last, so a
// list never names a copy that is not there.
struct FileList {
    std::string text;
    // Borrowed from the local buffer in Link_WriteFileList, which outlives the list.
    const char *directory;
};

bool SameFile(const char *a, const char *b)
{
    // Compares device and inode, so two spellings of a path or a link to the file count as the
    // same. If either file can't be examined the answer is false, which is the usual case for a
    // copy not yet made.
    struct stat x, y;
    return ::stat(a, &x) == 0 && ::stat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

void ReportErrno(int32_t number, int err, const char *path)
{
    // Sets the flag without throwing, so the remaining files are still handled and their failures
    // reported in the same run.
    linkError = 1;
    Linker_ReportWithLine(2, number, Msg_ErrnoText(err), path);
}

// A new output of the link in the output directory; -1 after error 29.
int CreateCopy(const char *path)
{
    int fd = -1;
    if (int err = LinkUtil_CreateTrackedFile(path, &fd, gLinkSettings.outputCreator, gLinkSettings.outputType)) {
        ReportErrno(kLinkMsgErrorCreating, err, path);
        return -1;
    }
    return fd;
}

void WriteCopy(const char *path, const void *data, uint32_t size)
{
    // The descriptor isn't closed here: it stays with the tracked files until the outputs are
    // finished or dropped.
    int fd = CreateCopy(path);
    if (fd < 0)
        return;
    if (int err = OS_WriteFully(fd, data, size))
        ReportErrno(kLinkMsgErrorWriting, err, path);
}

// The name of an object's copy: its extension replaced or kept before ".obj".
std::string CopyName(const char *name, bool fromResources)
{
    // With fileListFlagA set, "a.c" gives "a.obj" and a resource file "a.rc" gives "a.res.obj";
    // without it they give "a.c.obj" and "a.rc.obj".
    std::string base = name;
    const char *ext = gLinkSettings.fileListFlagA ? PluginOS_GetExtensionPtr(name) : nullptr;
    if (ext && *ext)
        base.erase(base.size() - std::strlen(ext));
    return base + (gLinkSettings.fileListFlagA && fromResources ? ".res.obj" : ".obj");
}

void ListEntry(FileList &list, ProjectFileEntry *e)
{
    // Objects are listed under the name of their copy, other files under their own name. Files
    // that aren't objects are copied only with fileListFlagB.
    bool object = e->kind == kProjectFileObject;
    if (!object)
        list.text += "\"" + std::string(e->name->text) + "\"\n";
    if (!object && !gLinkSettings.fileListFlagB)
        return;
    KXFileEntryInfo info{};
    KXResult result = KXGetFileInfo(gLinkerRequest.context, e->fileNumber, 1, &info);
    if (result != kKXNoErr) {
        linkError = 1;
        Linker_ReportWithLine(2, kLinkMsgErrorReading, Msg_ResultText(result), e->name->text);
        return;
    }
    // An object from an importer is neither copied nor listed here unless fileListFlagB is set.
    if (object && !gLinkSettings.fileListFlagB && std::strstr(info.dropInName, "Import")) {
        if (!gLinkSettings.suppressWarnings)
            Linker_Report(1, kLinkMsgNotCopying, e->name->text);
        return;
    }
    std::string name =
        object ? CopyName(e->name->text, std::strstr(info.dropInName, "WinRC") != nullptr) : std::string(e->name->text);
    char destination[kLinkPathSize];
    if (!Linker_JoinPath(destination, list.directory, name.c_str())) {
        linkError = 1;
        Linker_ReportWithLine(2, kLinkMsgErrorCreating, Msg_ErrnoText(ENAMETOOLONG), name.c_str());
        return;
    }
    // Added only once the destination path is known to fit, but before the check for identical
    // files: an object already in place needs no copy and must still be listed.
    if (object)
        list.text += "\"" + name + "\"\n";
    const char *source = e->path ? e->path->text : e->name->text;
    if (SameFile(source, destination)) {
        if (!gLinkSettings.suppressWarnings)
            Linker_Report(1, kLinkMsgNotCopying, e->name->text);
        return;
    }
    if (object) {
        KXResult loaded = Linker_LoadObjectData(e);
        if (loaded != kKXNoErr) {
            Linker_ReleaseObjectData(e);
            // Doesn't return, so the data used below is loaded. The entry is released first
            // because the throw skips the release at the end.
            Link_OutOfMemory();
        }
        WriteCopy(destination, e->data, e->dataSize);
        Linker_ReleaseObjectData(e);
        return;
    }
    int in = -1;
    if (int err = LinkUtil_OpenTrackedFile(source, &in)) {
        ReportErrno(kLinkMsgErrorReading, err, source);
        return;
    }
    int out = CreateCopy(destination);
    if (out >= 0)
        if (int err = LinkUtil_CopyFileData(in, out, nullptr))
            ReportErrno(kLinkMsgErrorWriting, err, destination);
    // The input is closed as soon as its copy is made, while the output stays open and tracked.
    LinkUtil_CloseTrackedFile(in);
}

void ListCommandFile(FileList &list)
{
    const char *path = gLinkSettings.commandFilePath;
    const char *name = PluginOS_GetFileNamePtr(path);
    // The list names the command file without its directory, whether or not it is copied next to
    // the list.
    list.text += "-commandfile \"" + std::string(name) + "\"\n";
    if (!gLinkSettings.fileListFlagB)
        return;
    const char *text = nullptr;
    uint32_t length = 0;
    IDEFileSpec found{};
    // Once this succeeds, every path below must reach the release of the text at the end, which is
    // why the failures there report and don't return.
    if (!Linker_GetFileText(path, false, true, &found, nullptr, 0, &text, &length)) {
        linkError = 1;
        Linker_Report(2, kLinkMsgErrorOpening, path);
        return;
    }
    char destination[kLinkPathSize];
    if (!Linker_JoinPath(destination, list.directory, name)) {
        linkError = 1;
        Linker_ReportWithLine(2, kLinkMsgErrorCreating, Msg_ErrnoText(ENAMETOOLONG), name);
    } else if (SameFile(found.path, destination)) {
        if (!gLinkSettings.suppressWarnings)
            Linker_Report(1, kLinkMsgNotCopying, name);
    } else {
        int fd = -1;
        if (int err = LinkUtil_CreateTrackedFile(destination, &fd, MakeOSType('K', 'X', 'I', 'E'),
                                                 MakeOSType('T', 'E', 'X', 'T')))
            ReportErrno(kLinkMsgErrorCreating, err, destination);
        else if (int err = OS_WriteFully(fd, text, length))
            ReportErrno(kLinkMsgErrorWriting, err, destination);
    }
    Linker_ReleaseFileText(text);
}

}  // namespace

int Link_WriteFileList()
{
    char directory[kLinkPathSize];
    // For a file list, the output path is the directory that receives the copies and the list.
    std::snprintf(directory, sizeof directory, "%s", gLinkSettings.outputPath);
    gProjectFiles = nullptr;
    ProjectFileEntry *tail = nullptr;
    bool pools = false;
    int result = 0;
    MsgJumpBuffer *previous = Msg_SwapFatalJump(gLinkerRequest.messages, &gLinkJump);
    try {
        if (Mem_InitPools(Link_OutOfMemory) != 0) {
            ReleaseCache();
            linkError = 1;
            Linker_Report(2, kLinkMsgOutOfMemory);
            throw LinkerAbort{1};
        }
        pools = true;
        NameTable_Init();
        Linker_InitModules();
        Link_CollectProjectFiles(&gProjectFiles, &tail);
        Msg_ShowStatus(gLinkerRequest.messages, kLinkMsgCreatingObjects);
        IDEFileSpec project{};
        KXGetProjectFile(gLinkerRequest.context, &project);
        FileList list{std::string(), directory};
        char header[5000];
        std::snprintf(header, sizeof header,
                      "#\n#\tFile list for %s\n#\n#\t(this file may be used in \"qzxlink -o filename @files.lst\" "
                      "to link the project)\n#\n",
                      PluginOS_GetFileNamePtr(project.path));
        list.text = header;
        for (ProjectFileEntry *e = gProjectFiles; e; e = e->next) {
            Linker_CheckUserBreak();
            // The separator is a marker among the project files, not a file, so it is neither
            // listed nor copied.
            if (std::strcmp(e->name->text, "(QZLibraryFiles separator)") == 0)
                continue;
            ListEntry(list, e);
        }
        if (gLinkSettings.commandFilePath[0])
            ListCommandFile(list);
        char listPath[kLinkPathSize];
        // After any failed copy the list isn't even created, as all outputs are about to be
        // dropped.
        if (!linkError) {
            if (!Linker_JoinPath(listPath, directory, "files.lst")) {
                linkError = 1;
                Linker_ReportWithLine(2, kLinkMsgErrorCreating, Msg_ErrnoText(ENAMETOOLONG), "files.lst");
            } else {
                int fd = -1;
                if (int err = LinkUtil_CreateTrackedFile(listPath, &fd, gLinkSettings.textCreator,
                                                         MakeOSType('T', 'E', 'X', 'T')))
                    ReportErrno(kLinkMsgErrorCreating, err, listPath);
                else if (int err = OS_WriteFully(fd, list.text.data(), list.text.size()))
                    ReportErrno(kLinkMsgErrorWriting, err, listPath);
            }
        }
        // The copies first and the list last; a failure drops what is left.
        if (LinkUtil_FinishOutputs(!linkError) && !linkError) {
            IDEFileSpec spec{};
            // Reached only with linkError clear, which means listPath was filled in above.
            std::snprintf(spec.path, sizeof spec.path, "%s", listPath);
            KXOpenFileInEditor(gLinkerRequest.context, &spec);
        }
    } catch (const LinkerAbort &abort) {
        linkError = 1;
        // Keeps the thrown value, so -1 is returned as -1, and a thrown 0 becomes 1.
        // Link_LinkProject differs here and returns 1 for every failure.
        result = abort.value ? abort.value : 1;
        LinkUtil_FinishOutputs(false);
    }
    // Covers errors that set the flag without throwing, such as a copy that could not be written.
    if (linkError && !result)
        result = 1;
    Msg_SwapFatalJump(gLinkerRequest.messages, previous);
    Msg_ShowStatus(gLinkerRequest.messages, 0);
    ReleaseCache();
    ReleaseProjectData();
    Linker_TermModules();
    if (pools)
        Mem_FreeAllPools();
    gProjectFiles = nullptr;
    return result;
}
