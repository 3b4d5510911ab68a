/*
 * Holds the state of one preprocessing run (host context, message context, callbacks and the list
 * of source file records) and moves file texts between the host and that list. The expected order
 * is Init, then Setup and Cleanup around each run, then Term. Lookups first search the list, then
 * ask the host, and enter what they find as a new record unless its resolved path is already
 * listed. Texts are loaded when needed and, if flagged as the host's, given back through
 * CPreprocessor_ReleaseFileText, which needs the context to be set still.
 */
#include "FrontEnd/Common/CPreprocessor.h"

#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SourceText.h"
#include "Src/CLDependencies.h"
#include "Src/Library/PluginOS.h"
#include "Src/OSLib/Posix.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <ctime>

namespace {

KXPluginPrivateContext *gContext = nullptr;
MsgContext *gMessages = nullptr;
SourceFile *gFiles = nullptr;
// Held by value, so the caller's struct may go away after Setup, and the pointer from
// CPreprocessor_Callbacks stays the same when the contents are replaced.
PrepCallbacks gCallbacks{};

void ScannerReport(int type, const KXMessageRef *ref, const char *excerpt, int number, va_list *args)
{
    if (gMessages)
        Msg_ReportNumberedAtV(gMessages, type, ref, excerpt, number, args);
}

// The record is zeroed, so a null text means not loaded yet. It is not in the list until Enter is
// called.
SourceFile *NewRecord(std::uint8_t kind)
{
    auto *file = static_cast<SourceFile *>(Mem_GlobalAlloc(sizeof(SourceFile)));
    std::memset(file, 0, sizeof *file);
    file->kind = kind;
    return file;
}

// New records go to the front, so searches meet the latest first. A record must be entered only
// once, or the chain would loop or lose entries.
void Enter(SourceFile *file)
{
    file->next = gFiles;
    gFiles = file;
}

// The framework's include search works on its own specs.
bool CurrentFileForIncludeSearch(OSSpec *spec)
{
    // The spec lies in a static slot that the next call overwrites, so it is converted at once.
    const void *current = CPrep_CurrentFileSpec();
    return current && KXAPISpecToOSSpec(gContext, current, spec) == kKXNoErr;
}

}  // namespace

void CPreprocessor_Init()
{
    scanner_init();
    lexer_setup();
    CurrentFileSpecHook = CurrentFileForIncludeSearch;
}

void CPreprocessor_Term()
{
    // The hook is cleared only if it is still the one installed by Init, so that another owner's
    // hook survives.
    if (CurrentFileSpecHook == CurrentFileForIncludeSearch)
        CurrentFileSpecHook = nullptr;
    lexer_shutdown();
    scanner_term();
}

const void *CPrep_CurrentFileSpec()
{
    // The result points here and holds only until the next call; callers that need it longer must
    // copy it.
    static std::uint8_t slot[kKXSpecSlot];
    SourceFile *file = lexer_get_current_disk_file();
    if (!file || !file->path || !file->path[0])
        return nullptr;
    OSSpec spec{};
    if (OS_MakeSpec(file->path, &spec, nullptr) != 0 || KXOSSpecToAPISpec(gContext, &spec, slot) != kKXNoErr)
        return nullptr;
    return slot;
}

void CPreprocessor_OptionsChanged(const std::uint8_t *optionByte) { scanner_options_changed(optionByte); }

// The shared state is set before the scanner and lexer start, so they already see the new context
// and callbacks. The old list is dropped without releasing its texts, so a previous run must have
// gone through Cleanup.
void CPreprocessor_Setup(KXPluginPrivateContext *context, MsgContext *messages, const PrepCallbacks *callbacks)
{
    gContext = context;
    gMessages = messages;
    gFiles = nullptr;
    gCallbacks = callbacks ? *callbacks : PrepCallbacks{};
    scanner_setup();
    scanner_set_report_hook(ScannerReport);
    lexer_init();
}

void CPreprocessor_Cleanup()
{
    lexer_term();
    scanner_reset();
    // Texts go back to the host while gContext is still set; after it is cleared the release call
    // would be skipped.
    for (SourceFile *file = gFiles; file; file = file->next)
        CPreprocessor_ReleaseFileText(file);
    // Runs before gFiles is cleared, since the line tables belong to the listed files.
    sourcetext_free_all_lines();
    gFiles = nullptr;
    gMessages = nullptr;
    gContext = nullptr;
    gCallbacks = PrepCallbacks{};
    scanner_set_report_hook(nullptr);
}

void CPreprocessor_SetCallbacks(const PrepCallbacks *callbacks)
{
    gCallbacks = callbacks ? *callbacks : PrepCallbacks{};
}
const PrepCallbacks *CPreprocessor_Callbacks() { return &gCallbacks; }
MsgContext *CPreprocessor_MessageContext() { return gMessages; }
KXPluginPrivateContext *CPreprocessor_PluginContext() { return gContext; }

SourceFile *CPreprocessor_FirstFile() { return gFiles; }

void CPreprocessor_AddFile(SourceFile *file) { Enter(file); }

// The record is made on the first call and found by its flag afterwards. If the host cannot name
// the main file, nothing is entered and the next call asks again.
SourceFile *CPreprocessor_GetMainFile()
{
    for (SourceFile *file = gFiles; file; file = file->next)
        if (file->kind == kSourceFileKindFile && (file->flags & kSourceFileMain))
            return file;
    IDEFileSpec spec{};
    if (!gContext || KXGetMainFileSpec(gContext, &spec) != kKXNoErr)
        return nullptr;
    std::uint16_t id = 0;
    KXGetMainFileID(gContext, &id);
    std::uint8_t mode = 0;
    KXGetPreprocessMode(gContext, &mode);
    SourceFile *file = NewRecord(kSourceFileKindFile);
    file->path = static_cast<char *>(Mem_GlobalAlloc(4096));
    // The full path is built directly in file->path; a path that is already full, or one that
    // cannot be completed, is copied as it stands, cut to 4095 characters.
    if (PluginOS_IsFullPath(spec.path) || PluginOS_MakeFullPath(file->path, spec.path) != 0)
        std::snprintf(file->path, 4096, "%s", spec.path);
    file->name = NameTable_GetName(file->path);
    file->include = static_cast<SourceInclude *>(Mem_GlobalAlloc(sizeof(SourceInclude)));
    std::memset(file->include, 0, sizeof *file->include);
    // Only the file-name part is kept as the spelled name, so a #line with the bare name finds
    // this record.
    file->include->spelledName = NameTable_GetName(PluginOS_GetFileNamePtr(file->path));
    file->fileId = id;
    file->textKind = kSourceTextPlain;
    file->modTime = static_cast<std::uint32_t>(std::time(nullptr));
    file->flags = kSourceFileMain | (mode == 0 ? kSourceFileBrowse : 0);
    Enter(file);
    return file;
}

SourceFile *CPreprocessor_FindFile(NameNode *spelledName, bool isSystem)
{
    // Records without text are passed over, so one made for a #line name that matched no file does
    // not hide a real file found later.
    for (SourceFile *file = gFiles; file; file = file->next)
        if (file->kind == kSourceFileKindFile && file->include && file->include->spelledName == spelledName &&
            file->include->isSystem == isSystem && !(file->flags & kSourceFileNoText))
            return file;
    if (!gContext)
        return nullptr;
    IDEFileInfo info{};
    info.fullSearch = !isSystem;
    info.dependencyType = 1;
    info.isDependentOfFile = -1;
    // A failed search leaves no record behind, so the same name is searched again next time.
    if (KXFindAndLoadFile(gContext, spelledName->text, &info) != kKXNoErr)
        return nullptr;
    // One file however its path is spelled (./h.h, sub/../h.h, a symbolic
    // link): records are kept under the resolved path.
    const char *found = info.fileSpec.path[0] ? info.fileSpec.path : spelledName->text;
    std::error_code failed;
    // weakly_canonical also accepts a path whose last parts do not exist; on an error the path is
    // used as found.
    std::string resolved = std::filesystem::weakly_canonical(found, failed).string();
    if (failed || resolved.empty())
        resolved = found;
    NameNode *canonical = NameTable_GetName(resolved.c_str());
    for (SourceFile *known = gFiles; known; known = known->next) {
        if (known->kind != kSourceFileKindFile || known->name != canonical || (known->flags & kSourceFileNoText))
            continue;
        // The host has handed over a text that must be kept or given back: it is released if the
        // record already has one, otherwise the record takes it over and the flag ensures its
        // later release.
        if (info.fileData) {
            if (known->text)
                KXReleaseFileText(gContext, info.fileData);
            else {
                known->text = info.fileData;
                known->length = info.fileDataLength;
                known->flags |= kSourceFileHostText;
            }
        }
        // The record keeps its first spelling, so another spelling of the same file goes through
        // the host search each time.
        return known;
    }
    SourceFile *file = NewRecord(kSourceFileKindFile);
    file->path = static_cast<char *>(Mem_GlobalAlloc(4096));
    std::snprintf(file->path, 4096, "%s", resolved.c_str());
    file->name = canonical;
    file->include = static_cast<SourceInclude *>(Mem_GlobalAlloc(sizeof(SourceInclude)));
    std::memset(file->include, 0, sizeof *file->include);
    file->include->spelledName = spelledName;
    file->include->isSystem = isSystem;
    file->fileId = info.fileID;
    file->textKind = info.fileDataType ? info.fileDataType : std::uint16_t(kSourceTextPlain);
    file->modTime = static_cast<std::uint32_t>(std::time(nullptr));
    if (info.fileData) {
        file->text = info.fileData;
        file->length = info.fileDataLength;
        file->flags |= kSourceFileHostText;
    } else {
        file->flags |= kSourceFileNoText;
    }
    if (info.recordBrowseInfo)
        file->flags |= kSourceFileBrowse;
    Enter(file);
    return file;
}

SourceFile *CPreprocessor_FindLineFile(NameNode *name)
{
    // Spelled names are tried over the whole list before resolved paths, so a spelled match wins
    // even if it stands further back.
    for (SourceFile *file = gFiles; file; file = file->next)
        if (file->kind == kSourceFileKindFile && file->include && file->include->spelledName == name)
            return file;
    for (SourceFile *file = gFiles; file; file = file->next)
        if (file->kind == kSourceFileKindFile && file->name == name)
            return file;
    // The name as written, then its file-name part after the last '/' and
    // after the last '\'.
    const char *forward = std::strrchr(name->text, '/');
    const char *backward = std::strrchr(name->text, '\\');
    NameNode *tries[] = {name, forward ? NameTable_GetName(forward + 1) : nullptr,
                         backward ? NameTable_GetName(backward + 1) : nullptr};
    // For src/a.h this tries src/a.h and then a.h. A name ending in a separator leaves an empty
    // part, which is skipped.
    for (NameNode *tried : tries)
        if (tried && tried->text[0])
            if (SourceFile *found = CPreprocessor_FindFile(tried, false))
                return found;
    // The name stands for no file: positions keep the name alone.
    SourceFile *file = NewRecord(kSourceFileKindFile);
    file->path = static_cast<char *>(Mem_GlobalAlloc(4096));
    if (PluginOS_IsFullPath(name->text) || PluginOS_MakeFullPath(file->path, name->text) != 0)
        std::snprintf(file->path, 4096, "%s", name->text);
    file->name = name;
    file->include = static_cast<SourceInclude *>(Mem_GlobalAlloc(sizeof(SourceInclude)));
    std::memset(file->include, 0, sizeof *file->include);
    file->include->spelledName = name;
    file->textKind = kSourceTextPlain;
    file->modTime = static_cast<std::uint32_t>(std::time(nullptr));
    // With this flag the text is not requested from the host, and the next #line with the same
    // name finds this record in the first loop.
    file->flags = kSourceFileNoText;
    Enter(file);
    return file;
}

// The text is not copied, so it must stay valid as long as the record is used. Its kind keeps it
// out of file lookups and out of the release to the host.
SourceFile *CPreprocessor_NewTextFile(NameNode *name, std::uint8_t encoding, const char *text, std::uint32_t length,
                                      const SourceRef *pushedAt)
{
    SourceFile *file = NewRecord(kSourceFileKindText);
    file->name = name;
    file->encoding = encoding;
    file->text = text;
    file->length = length;
    file->textKind = kSourceTextPlain;
    if (pushedAt)
        file->parent = *pushedAt;
    // Listed so that its line table is freed with the others.
    Enter(file);
    return file;
}

bool CPreprocessor_LoadFileText(SourceFile *file)
{
    if (!file)
        return false;
    if (file->text)
        return true;
    // A file marked as having no text is not asked for again, so one failed load is final for the
    // record.
    if (file->kind != kSourceFileKindFile || (file->flags & kSourceFileNoText))
        return false;
    if (file->flags & kSourceFileMain) {
        const char *text = nullptr;
        std::int32_t length = 0;
        if (!gContext || KXGetMainFileText(gContext, &text, &length) != kKXNoErr || !text || length < 0) {
            file->flags |= kSourceFileNoText;
            return false;
        }
        // The main file's text is not flagged as host text, so CPreprocessor_ReleaseFileText
        // leaves it alone.
        file->text = text;
        file->length = static_cast<std::uint32_t>(length);
        file->textKind = kSourceTextPlain;
        return true;
    }
    // A file read before and given back: the host loads it again by its path.
    if (gContext && file->path && file->path[0]) {
        IDEFileInfo info{};
        info.fullSearch = 1;
        info.dependencyType = 1;
        info.isDependentOfFile = -1;
        if (KXFindAndLoadFile(gContext, file->path, &info) == kKXNoErr && info.fileData) {
            file->text = info.fileData;
            file->length = info.fileDataLength;
            file->flags |= kSourceFileHostText;
            return true;
        }
    }
    file->flags |= kSourceFileNoText;
    return false;
}

bool CPreprocessor_LoadPrecompiledInclude(SourceFile *file)
{
    // The callbacks are checked before loading, so without them no text is fetched just for this
    // test.
    if (!file || file->kind != kSourceFileKindFile || !file->path || !gCallbacks.isPrecompiledHeader ||
        !gCallbacks.readPrecompiledHeader || !CPreprocessor_LoadFileText(file) || !file->text)
        return false;
    const auto *text = reinterpret_cast<const std::uint8_t *>(file->text);
    // An ordinary header keeps its text loaded, ready for normal reading.
    if (!gCallbacks.isPrecompiledHeader(file, text, file->length))
        return false;
    file->textKind = kSourceTextPrecompiled;
    gCallbacks.readPrecompiledHeader(file, text, file->length);
    file->precompiledWord = 1;  // loaded
    // The text may be given back only now, because the callback has just read from it.
    CPreprocessor_ReleaseFileText(file);
    static const char kEmpty[1] = {0};
    // A non-null empty text makes later loads succeed with nothing to read, rather than fetching
    // the header again.
    file->text = kEmpty;
    file->length = 0;
    return true;
}

void CPreprocessor_ReleaseFileText(SourceFile *file)
{
    if (file && file->kind == kSourceFileKindFile && (file->flags & kSourceFileHostText) && file->text) {
        if (gContext)
            KXReleaseFileText(gContext, file->text);
        // Clearing the pointer lets CPreprocessor_LoadFileText fetch the text again, and clearing
        // the flag prevents a second release.
        file->text = nullptr;
        file->flags &= static_cast<std::uint8_t>(~kSourceFileHostText);
    }
}

// Only the source path and line are reported; the message and function name are ignored. Without a
// message context it simply returns, so callers need their own way out afterwards.
void CPreprocessor_InternalError(int isError, const char *, const char *sourcePath, const char *, int line)
{
    if (!gMessages || !isError)
        return;
    Msg_ReportInternal(gMessages, 1, "while executing in file %s, line %d", nullptr, sourcePath, line);
}
