/*
 * Answers the calls that plug-ins make back into the driver, through the function table
 * gBaseCallbacks. The callbacks work on the shared target gTarg and on the caller's context,
 * answer with a result code and in some cases leave a system error in callbackOSError.
 * UCBFindAndLoadFile resolves an include name, records the dependency and passes on to
 * UCBGetFileText, whose copy comes back through UCBReleaseFileText. Memory and handles given out
 * are tracked per context, and a handle leaves that table when it is handed over, detached or
 * freed. UCBCreateNewTextDocument can turn a parser's text into a virtual file and feeds it to
 * UCBAddProjectEntry.
 */
#include "Src/Callbacks/CLBaseCallbacks.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Src/CLBrowse.h"
#include "Src/CLDependencies.h"
#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/CLPrefs.h"
#include "Src/Envir/CLIO.h"
#include "Src/MacEmul/Memory.h"
#include "Src/OSLib/MacFileTypes.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/OSLib/OutputFile.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"

namespace {

constexpr uint32_t kTypeTEXT = MakeOSType('T', 'E', 'X', 'T');

// The cast holds only for compiler and linker contexts, so IsCompilerLinker has to be tested
// before this is used.
KXCompilerLinkerContext *CL(KXPluginPrivateContext *context)
{
    return reinterpret_cast<KXCompilerLinkerContext *>(context);
}

Plugin *CallingPlugin(KXPluginPrivateContext *context) { return context->shadow ? context->shadow->plugin : nullptr; }

// A block the plug-in owns holding `size` bytes of `data` and a NUL; the
// answered length leaves a final NUL of the data out.
template <typename Length> char *CopyText(const void *data, uint32_t size, Length *length)
{
    // For "abc" of size 3 the block has 4 bytes and the length is 3; for "abc" with its NUL, size
    // 4, the block has 5 bytes and the length is 3 again. With size 0 the block holds just the
    // NUL, and the test of size keeps the line below from reading before it.
    char *block = static_cast<char *>(xmalloc(nullptr, size + 1));
    if (size)
        std::memcpy(block, data, size);
    block[size] = 0;
    *length = Length(size && block[size - 1] == 0 ? size - 1 : size);
    return block;
}

VFile *FindVirtualFile(const char *name) { return gTarg ? VFiles_FindFile(gTarg->virtualFiles, name) : nullptr; }

// The memory slots only use what the calling plug-in was given, with the
// right kind.
bool OwnsHandle(KXPluginPrivateContext *context, OSHandle *handle)
{
    // The last argument picks the kind of entry: 1 for handles, 0 for the plain blocks of
    // UCBAllocateMemory. A plain block passed as a handle is therefore refused.
    return handle && PluginMem_Find(context, handle, 1) != nullptr;
}

// Writes or appends a text document to `path`; false when the file cannot
// be written (it is then as it was).
bool WriteDocumentFile(const char *path, bool append, OSHandle *text)
{
    uint32_t size = 0;
    OS_GetHandleSize(text, &size);
    const void *data = OS_LockHandle(text);
    // A null pointer from the lock is accepted for an empty text only, which is then written as an
    // empty piece.
    bool ok = (size == 0 || data) && OS_WriteOutputFile(path, data, size, append ? kOSOutputAppend : 0) == 0;
    OS_UnlockHandle(text);
    return ok;
}

// A document name becomes one file name in the working directory: blanks
// become '_', and so do path separators, so that no name can reach another
// directory; "." and ".." would name directories and are spelt with '_'.
std::string DocumentFileName(const char *name)
{
    // "My Doc/a.txt" becomes "My_Doc_a.txt" and ".." becomes "__". Different names can meet in one
    // file name, as "a b" and "a/b" do.
    std::string out(name);
    for (char &c : out)
        if (c == ' ' || c == '/' || c == '\\')
            c = '_';
    if (out == "." || out == "..")
        out.assign(out.size(), '_');
    return out;
}

// Tells the first unnamed document of the run, which replaces the stdout file, from the later
// ones, which are appended to it.
bool gStdoutFileStarted = false;

// A handle handed over for keeping leaves the plug-in's table; true when the
// plug-in had it from the memory slots, so that the framework may free it.
// Who must free a handle a plug-in hands over.
enum class HandleOwner { Plugin, Framework, FrameworkAttached };

// `Plugin` means that the handle was not in the table, so the framework must leave it alone. A
// caller that gets another answer has taken over the handle and must store it or pass it to
// DropHandle.
HandleOwner TakeHandle(KXPluginPrivateContext *context, OSHandle *handle)
{
    PluginMemNode *node = PluginMem_Find(context, handle, 1);
    if (!node)
        return HandleOwner::Plugin;
    // The node is read before the entry is removed, since it belongs to the table.
    HandleOwner owner = node->attached ? HandleOwner::FrameworkAttached : HandleOwner::Framework;
    PluginMem_Untrack(context, handle, 1);
    return owner;
}

// Ends a handle taken with TakeHandle. The attached case is passed on because such a handle
// belongs to a Mac-style handle and was not allocated for the plug-in.
void DropHandle(OSHandle *handle, HandleOwner owner)
{
    if (owner != HandleOwner::Plugin)
        PluginMem_FreeNow(handle, true, owner == HandleOwner::FrameworkAttached);
}

KXResult NotImplemented(const char *file, int line, const char *name)
{
    CLInternalError(file, line, "%s not implemented", name);
    return kKXRequestFailed;
}

// Project files by spec.
template <typename Fn> void ForEachProjectFile(Fn fn)
{
    // The function answers true to end the walk and false to see the next file. Without a target
    // it is not called at all.
    if (!gTarg)
        return;
    for (File *f = gTarg->files.files; f; f = f->next)
        if (fn(f))
            return;
}

}  // namespace

namespace Callbacks {

int16_t Verbosity() { return gPanels.cmdline.verbose; }

// Callbacks that pass 5 show up from verbosity 5 on; the others use the threshold declared as
// default.
void Trace(const char *name, int16_t threshold)
{
    if (Verbosity() >= threshold)
        CLPrint("Callback: %s\n", name);
}

bool IsCompilerLinker(const KXPluginPrivateContext *context)
{
    return context->pluginType == KXDROPINCOMPILERTYPE || context->pluginType == KXDROPINLINKERTYPE;
}

// Null for a plug-in that is neither compiler nor linker, since whichFile exists in their context
// alone, and null without a target. Callers have to allow for that.
File *MainFile(KXPluginPrivateContext *context)
{
    if (!IsCompilerLinker(context) || !gTarg)
        return nullptr;
    return Files_GetFile(&gTarg->files, CL(context)->whichFile);
}

// A negative number stands for the file being worked on, any other is an index into the project.
File *FileOrMain(KXPluginPrivateContext *context, int32_t number)
{
    if (number < 0)
        return MainFile(context);
    return gTarg ? Files_GetFile(&gTarg->files, number) : nullptr;
}

void SetError(KXPluginPrivateContext *context, int32_t error) { context->callbackOSError = error; }

// `out` takes 255 characters and the NUL. A longer name is refused and not cut, as a cut name
// could match another file. With keepIncludeNames off, "sys\types.h" becomes "sys/types.h".
bool NormaliseIncludeName(const char *name, char out[256])
{
    size_t len = std::strlen(name);
    if (len > 255)
        return false;
    std::memcpy(out, name, len + 1);
    if (!gPanels.compiler.keepIncludeNames)
        for (size_t i = 0; i < len; i++)
            if (out[i] == '\\')
                out[i] = '/';
    return true;
}

void FullPath(const OSSpec *spec, char out[256]) { OS_SpecToString(spec, out, 256); }

// Gives the relative form only when it is shorter than the full path; on equal length the full
// path is shown.
void DisplayPath(const OSSpec *spec, char out[256])
{
    char full[256];
    OS_SpecToString(spec, full, sizeof full);
    OS_SpecToStringRelative(spec, nullptr, out, 256);
    if (std::strlen(out) >= std::strlen(full))
        std::strcpy(out, full);
}

// True while the request's text belongs to the main file: request 0 when preprocessing, and
// requests 1 and 2. UCBCreateNewTextDocument and UCBOpenFileInEditor then leave their result on
// that file for the driver to write.
bool RequestMakesTextOutput(KXPluginPrivateContext *context)
{
    if (!IsCompilerLinker(context))
        return false;
    int32_t request = context->request;
    return (request == 0 && CL(context)->preprocess) || request == 1 || request == 2;
}

}  // namespace Callbacks

using namespace Callbacks;

// ---------------------------------------------------------------- files

KXResult UCBGetFileInfo(KXCtx, int32_t file, uint8_t, KXFileEntryInfoOS *info)
{
    Trace(__func__);
    File *f = gTarg ? Files_GetFile(&gTarg->files, file) : nullptr;
    if (!f)
        return kKXFileNotInProject;
    if (!info)
        return kKXBadArgument;
    // Fields not set below read as zero, such as hasBrowseID while the browser is off.
    std::memset(info, 0, sizeof *info);
    info->fileSpec = f->srcfss;
    info->modDate = f->srcmoddate;
    info->segment = f->segnum;
    info->objModDate = f->outmoddate;
    // The plug-in's six flags are entries 1 to 6 of the file's own; entry 0 is not passed on.
    for (int i = 0; i < 6; i++)
        info->flags[i] = f->entryFlags[i + 1];
    info->byte788 = 1;  // the file type is given
    info->word794 = f->filetype;
    if (f->compiler) {
        const char *name = Plugin_GetDropInName(f->compiler);
        std::snprintf(info->dropInName, sizeof info->dropInName, "%s", name ? name : "");
    }
    if (gPanels.compiler.browserEnabled) {
        char path[256];
        FullPath(&f->srcfss, path);
        uint16_t id = 0;
        info->hasBrowseID = Browser_SearchFile(&gBrowseTable, path, &id) ? 1 : 0;
        info->fileID = id;
    }
    return kKXNoErr;
}

// Looks for a virtual file first, then along the include paths, and last, with ignoreMissingFiles,
// settles for an empty text. `loaded` tells the end of the function that the text is already in
// `info`; otherwise it is fetched through UCBGetFileText unless suppressLoad is set.
KXResult UCBFindAndLoadFile(KXCtx context, const char *name, IDEFileInfoOS *info)
{
    Trace(__func__);
    if (CLCheckUserBreak())
        return kKXUserBreak;
    if (!name || !info || !gTarg)
        return kKXBadArgument;
    char fileName[256];
    if (!NormaliseIncludeName(name, fileName))
        return kKXBadArgument;
    bool isCompiler = context->pluginType == KXDROPINCOMPILERTYPE;
    bool loaded = false;
    OSSpec spec{};

    // Virtual files are matched by the last component alone, so "dir/config.h" finds a virtual
    // "config.h", which hides any file of that name on disk.
    const char *base = std::strrchr(fileName, '/');
    base = base ? base + 1 : fileName;
    if (VFile *vf = FindVirtualFile(base)) {
        if (!info->suppressLoad) {
            info->fileData = CopyText(vf->data.data, vf->data.size, &info->fileDataLength);
            loaded = true;
        }
        info->fileDataType = 1;
        info->fileID = 0;
        info->alreadyIncluded = 0;
        info->recordBrowseInfo = 0;
        // The spec of a virtual file has a name and an empty path. UCBGetFileText can find the
        // text again by that name.
        std::memset(&info->fileSpec, 0, sizeof info->fileSpec);
        OS_MakeNameSpec(base, &info->fileSpec.name);
        spec = info->fileSpec;
        if (gPanels.compiler.printHeaderNames)
            CLPrint("%s\n", fileName);
    } else {
        // With noSysPath every search is a full one, whatever the plug-in asked for.
        bool fullSearch = info->fullSearch || gPanels.compiler.noSysPath;
        int32_t index = -1;
        // Without a shadow record the plug-in is treated as one of API level 3.
        uint32_t level = context->shadow ? context->shadow->apiLevel : 3;
        if (Deps_FindIncludeFile(level, &gTarg->incls, fileName, fullSearch, &spec, &index)) {
            info->alreadyIncluded = 0;
            if (isCompiler) {
                // The include is charged to the file the plug-in names, or to the main file for a
                // negative number. DepList_AddDependency also fills in alreadyIncluded, which was
                // cleared first for the case that no file is found.
                File *dependent = FileOrMain(context, info->isDependentOfFile);
                if (dependent)
                    DepList_AddDependency(&dependent->deps, index, &spec, &info->alreadyIncluded);
            }
            if (gPanels.compiler.browserEnabled) {
                char path[256];
                FullPath(&spec, path);
                uint16_t id = 0;
                // A negative answer from Browser_AddFile asks the plug-in to record browse data
                // for this file; the id is handed out in both cases.
                info->recordBrowseInfo = Browser_AddFile(&gBrowseTable, path, &id) < 0 ? 1 : 0;
                info->fileID = id;
            } else {
                info->recordBrowseInfo = 0;
                info->fileID = 0;
            }
            info->fileSpec = spec;
        } else if (gPanels.compiler.ignoreMissingFiles && IsCompilerLinker(context)) {
            File *main = MainFile(context);
            if (!main)
                CLFatalError("%s: assertion failed: %s", __func__, "srcfile != __null");
            // The missing file is placed in the folder of the main source and entered as a
            // dependency with index -1, since no known include entry stands for it. The
            // dependencies thus still mention it.
            OS_MakeSpecWithPath(&main->srcfss.path, fileName, false, &spec, nullptr);
            uint8_t already = 0;
            DepList_AddDependency(&main->deps, -1, &spec, &already);
            info->alreadyIncluded = already;
            info->fileID = 0;
            info->recordBrowseInfo = 0;
            if (!info->suppressLoad) {
                // An empty text lets the plug-in carry on as if it had read an empty file. It is a
                // block of its own that UCBReleaseFileText can free.
                info->fileData = CopyText("", 0, &info->fileDataLength);
                info->fileDataType = 1;
            } else {
                info->fileData = nullptr;
                info->fileDataLength = 0;
                info->fileDataType = 0;
            }
            // Set with suppressLoad too, because the fields above are final and no file may be
            // looked for on disk.
            loaded = true;
            info->fileSpec = spec;
        } else {
            return kKXFileNotFound;
        }
        if (gPanels.compiler.printHeaderNames) {
            char shown[256];
            DisplayPath(&spec, shown);
            CLPrint("%s\n", shown);
        }
    }

    // From verbosity 3 on every include is reported, repeats as well; at 2 just the first time a
    // file comes in.
    if (isCompiler) {
        char path[256];
        FullPath(&info->fileSpec, path);
        char browse[64] = "";
        if (info->recordBrowseInfo)
            std::snprintf(browse, sizeof browse, " (browse fileID %d)", info->fileID);
        if (Verbosity() >= 3)
            CLReport(21, info->alreadyIncluded ? "Included" : "Including", path, browse);
        else if (Verbosity() == 2 && !info->alreadyIncluded)
            CLReport(21, "Including", path, "");
    } else {
        // Dependencies and browse ids concern compilers alone, so other plug-ins get neutral
        // values whatever the search filled in.
        info->fileID = 0;
        info->recordBrowseInfo = 0;
        info->alreadyIncluded = 0;
    }

    if (loaded)
        return kKXNoErr;
    // This also covers a virtual file found with suppressLoad: its data type, set to 1 above, goes
    // back to 0 because no data comes with it.
    if (info->suppressLoad) {
        info->fileData = nullptr;
        info->fileDataLength = 0;
        info->fileDataType = 0;
        return kKXNoErr;
    }
    int32_t length = 0;
    uint16_t type = 0;
    const char *text = nullptr;
    // The result is passed on as it is, so a file that was found but cannot be loaded still fails
    // the call.
    KXResult result = UCBGetFileText(context, &info->fileSpec, &text, &length, &type);
    info->fileData = text;
    info->fileDataLength = uint32_t(length);
    info->fileDataType = type;
    return result;
}

// The disk comes first and a virtual file of the same name second, the reverse of the order in
// UCBFindAndLoadFile. The plug-in owns the text and returns it through UCBReleaseFileText; on
// failure the text is null and the length 0.
KXResult UCBGetFileText(KXCtx context, const OSSpec *spec, const char **text, int32_t *length, uint16_t *dataType)
{
    Trace(__func__);
    if (!spec || !text || !length || !dataType)
        return kKXBadArgument;
    *text = nullptr;
    *length = 0;
    *dataType = 0;
    OSHandle *handle = nullptr;
    uint8_t binary = 0;
    int loadError = LoadFileText(CallingPlugin(context), spec, &handle, &binary);
    if (loadError == 0) {
        if (handle) {
            // The size counts one closing byte that is copied but left out of the length: a handle
            // of 5 bytes with "abcd" and its end gives length 4. An empty handle still gives a
            // block, holding one NUL.
            uint32_t size = 0;
            OS_GetHandleSize(handle, &size);
            const void *data = OS_LockHandle(handle);
            char *block = static_cast<char *>(xmalloc(nullptr, size ? size : 1));
            if (size)
                std::memcpy(block, data, size);
            else
                block[0] = 0;
            OS_UnlockHandle(handle);
            *text = block;
            *length = size ? int32_t(size - 1) : 0;
            // The plug-in has its own copy by now, so the handle can go back to the include cache.
            IncludeCache_Release(handle);
            *dataType = binary ? 2 : 1;
        }
        return kKXNoErr;
    }
    // Reached after a load error only. The full path plays no part here; the name alone decides.
    VFile *vf = FindVirtualFile(spec->name.s);
    if (!vf) {
        // A file that is there but cannot be read is named with the reason;
        // one that is missing is the caller's to report.
        if (loadError != ENOENT) {
            char path[256];
            FullPath(spec, path);
            CLReportOSError(93, loadError, path);
        }
        return kKXFileNotFound;
    }
    *text = CopyText(vf->data.data, vf->data.size, length);
    *dataType = 1;
    return kKXNoErr;
}

KXResult UCBReleaseFileText(KXCtx context, const char *text)
{
    Trace(__func__);
    if (!text)
        return kKXBadArgument;
    // The source text of the current request belongs to the context and not to the plug-in, so
    // releasing it succeeds without freeing it.
    if (IsCompilerLinker(context) && text == CL(context)->sourceText)
        return kKXNoErr;
    xfree(const_cast<char *>(text));
    return kKXNoErr;
}

KXResult UCBGetFileTextExtended(KXCtx, const OSSpec *, void *, void *, void *, void *)
{
    Trace(__func__);
    return NotImplemented(__FILE__, __LINE__, __func__);
}

KXResult UCBReleaseFileTextExtended(KXCtx, const char *)
{
    Trace(__func__);
    return NotImplemented(__FILE__, __LINE__, __func__);
}

KXResult UCBSetModDate(KXCtx, const OSSpec *spec, uint32_t *date, uint8_t)
{
    Trace(__func__);
    if (!spec)
        return kKXBadArgument;
    // A null or zero date means the time the file already has on disk. That time is then put into
    // the project records and set on the file again.
    time_t when = 0;
    if (date && *date) {
        when = time_t(*date);
    } else {
        time_t changed = 0;
        if (OS_GetTimes(spec, &changed, &when) != 0)
            return kKXRequestFailed;
    }
    // The walk goes through all files, as the spec may be the source of one entry and the output
    // of another.
    ForEachProjectFile([&](File *f) {
        if (OS_EqualSpec(&f->srcfss, spec))
            f->srcmoddate = uint32_t(when);
        if (OS_EqualSpec(&f->outfss, spec))
            f->outmoddate = uint32_t(when);
        return false;
    });
    if (OS_SetTimes(spec, &when, &when) != 0)
        return kKXRequestFailed;
    return kKXNoErr;
}

KXResult UCBSetFileDirty(KXCtx, const OSSpec *spec, uint32_t)
{
    Trace(__func__);
    if (!spec)
        return kKXBadArgument;
    bool found = false;
    // Ends at the first file with this source; its flag is what counts as needing a new
    // compilation.
    ForEachProjectFile([&](File *f) {
        if (!OS_EqualSpec(&f->srcfss, spec))
            return false;
        f->needsCompiling = 1;
        found = true;
        return true;
    });
    return found ? kKXNoErr : kKXFileNotFound;
}

KXResult UCBRemoveProjectEntry(KXCtx, const OSSpec *)
{
    Trace(__func__);
    return NotImplemented(__FILE__, __LINE__, __func__);
}

// ---------------------------------------------------------------- project entries

namespace {

// The extension of a file name for the plug-in mappings: from the last '.'
// on, at most 15 characters; "." for a name without one after its first
// character.
void FileExtension(const char *name, char ext[16])
{
    // "lib.so.1" gives ".1", while "Makefile" and ".profile" both give ".".
    const char *dot = std::strrchr(name, '.');
    if (!dot || dot == name) {
        std::strcpy(ext, ".");
        return;
    }
    std::snprintf(ext, 16, "%s", dot);
}

}  // namespace

// Adds a file to the project in the order the data demands: refuse what cannot be added, find the
// plug-in by type and extension, settle the mapping flags, fill the File, then link it into the
// list and the overlays. `generated` marks text made by a plug-in, which is treated more quietly
// than a file the user named.
KXResult UCBAddProjectEntry(KXCtx context, const OSSpec *spec, uint8_t generated, const void *where,
                            int32_t *fileNumber)
{
    Trace(__func__);
    if (!spec || !gTarg)
        return kKXBadArgument;
    // -1 in a field means no wish, and a default is chosen below. `where` is an untyped pointer,
    // so its bytes are copied into a proper record.
    KXProjectEntryPosition pos{-1, -1, -1, -1, 0, {0, 0, 0}};
    if (where)
        std::memcpy(&pos, where, sizeof pos);
    // An empty path marks a virtual file. It has nothing on disk, so this test and the later ones
    // for type and times pass it by.
    if (spec->path.s[0] && OS_IsDir(spec))
        return kKXBadArgument;

    char display[256];
    if (spec->path.s[0])
        DisplayPath(spec, display);
    else
        std::snprintf(display, sizeof display, "%s", spec->name.s);

    // A file that is already there is not entered twice. This is no error to the plug-in, just a
    // warning from verbosity 2 on.
    if (gTarg->linker && !(gTarg->linkerDropinFlags & 0x20000001u) && Files_FindFile(&gTarg->files, spec)) {
        if (Verbosity() >= 2)
            CLReportWarning(106, display);
        return kKXNoErr;
    }

    char ext[16];
    FileExtension(spec->name.s, ext);
    if (Verbosity() >= 3)
        CLReport(77, " to project", display);

    // Virtual files and files without a known type count as text, which lets the extension decide
    // on the plug-in.
    uint32_t fileType = 0;
    if (!spec->path.s[0] || OS_GetMacFileType(spec, &fileType) != 0 || fileType == 0)
        fileType = kTypeTEXT;

    uint32_t ownType = gMain.pluginType;
    Plugin *plugin = Plugins_GetCompilerForFile(nullptr, KXANYTYPE, KXANYTYPE, KXANYTYPE, fileType, ext, KXANYTYPE);
    bool ignored = false;
    if (plugin) {
        if (gTarg->linker && !Plugin_CL_MatchesTarget(plugin, gTarg->cpu, gTarg->os, false))
            CLReportError(76, display);
    } else {
        // No plug-in claims the file, so one of the program's own type for this target is used. If
        // there is none either, the file is entered but marked as ignored.
        plugin = Plugins_MatchTarget(nullptr, gTarg->cpu, gTarg->os, ownType, gMain.language);
        if (!plugin) {
            CLReportError(74, display);
            ignored = true;
        }
    }

    // The flags come from the plug-in's mapping where one matches. An unmatched generated text is
    // ignored without a warning; an unmatched file that was named is used, with a warning unless
    // compileIgnored or forcePrecompile 1 made the choice on purpose.
    uint32_t mapping = 0;
    bool forceCompile = gPanels.compiler.compileIgnored != 0;
    bool precompileMode1 = gPanels.compiler.forcePrecompile == 1;
    bool matched = plugin && Plugin_CL_GetFileMappingFlags(plugin, fileType, ext, &mapping);
    if (!matched) {
        if (generated) {
            mapping = kMappingIgnored;
        } else {
            mapping = 0;
            if (!forceCompile && !precompileMode1)
                CLReportWarning(73, "file", display,
                                context->pluginType == KXDROPINCOMPILERTYPE || ownType == KXDROPINCOMPILERTYPE
                                    ? "treating as source text"
                                    : "passing unknown file to linker");
        }
    } else if ((mapping & kMappingIgnored) && !generated) {
        uint16_t stages = gPanels.cmdline.stages;
        // A named file whose mapping says "ignored" is used anyway when compileIgnored is set.
        // Without it the stages and forcePrecompile decide whether it stays ignored, and then a
        // warning says so.
        if (forceCompile) {
            mapping &= ~kMappingIgnored;
        } else if ((stages == 0 || (stages & 2) || (stages & 4)) && !precompileMode1) {
            CLReportWarning(28, display);
        } else {
            mapping &= ~kMappingIgnored;
        }
    }
    if (forceCompile && !generated)
        mapping &= ~kMappingIgnored;
    // Comes last, so that compileIgnored cannot bring back a file that no plug-in can handle.
    if (ignored)
        mapping |= kMappingIgnored;

    if (gMain.pluginDebug) {
        CLPrint("Using plugin '%s' for '%s'\n", plugin ? Plugin_GetDropInName(plugin) : "(none)", display);
        CLPrint("[flags: %s, %s, %s, %s]\n", mapping & kMappingPrecompile ? "precompile" : "don't precompile",
                mapping & kMappingLaunchable ? "launchable" : "not launchable",
                mapping & kMappingResourceFile ? "resource file" : "not resource file",
                mapping & kMappingIgnored ? "ignored" : "used");
    }

    File *file = File_New();
    DepList_Initialize(&file->deps, &gTarg->incls);
    // Without a wish the file goes into the last segment: index 2 of 3. With no segments yet the
    // number is 0 and not -1.
    file->segnum = pos.segment == -1 ? uint16_t(Segments_Count(&gTarg->segs) ? Segments_Count(&gTarg->segs) - 1 : 0)
                                     : uint16_t(pos.segment);
    std::snprintf(file->filename, sizeof file->filename, "%s", display);
    file->srcfss = *spec;
    time_t changed = 0, modified = 0;
    if (spec->path.s[0] && OS_GetTimes(spec, &changed, &modified) == 0)
        file->srcmoddate = uint32_t(modified);
    file->outmoddate = uint32_t(OS_GetTime(nullptr));
    // Only a compiler is stored in the file. When a linker takes the file, `compiler` stays null
    // and the file is marked for linking alone.
    bool isCompilerPlugin = plugin && Plugin_GetPluginType(plugin) == KXDROPINCOMPILERTYPE;
    uint32_t objectFlags = 0;
    if (isCompilerPlugin) {
        file->compiler = plugin;
        int32_t size = 0;
        const DropInFlags *df = Plugin_GetDropInFlags(plugin, &size);
        file->dropinflags = df ? df->dropinflags : 0;
        const ObjectFlags *of = Plugin_CL_GetObjectFlags(plugin);
        objectFlags = of ? of->flags : 0;
        file->objectflags = objectFlags;
    }
    file->filetype = fileType;
    file->mappingflags = mapping;
    file->entryFlags[kEntryFlagResourceFile] = (mapping & kMappingResourceFile) ? 1 : 0;
    for (int i = 0; i < 3; i++)
        file->entryFlags[kEntryFlagPosition + i] = pos.flags[i];

    // An ignored file gets no action, except that a resource file is still linked. A used file
    // goes to its compiler and, unless the compiler's top object flag is set, to the link as well.
    uint16_t actions = 0;
    if (!(mapping & kMappingIgnored)) {
        if (file->compiler)
            actions = (objectFlags & 0x80000000u) ? kActionSendToPlugin : kActionSendToPlugin | kActionLinkFile;
        else if (plugin)
            actions = kActionLinkFile;
    }
    if (mapping & kMappingResourceFile)
        actions |= kActionLinkFile;
    file->sourceUsage = actions;
    uint16_t disposition = actions & kObjectCompiled;
    if ((actions & 1) && !(mapping & kMappingPrecompile) && !precompileMode1 && (objectFlags & 0x80000000u))
        disposition |= kObjectToLinker;
    file->objectUsage = disposition;

    int32_t number = Files_Count(&gTarg->files);
    if (pos.position == -1)
        Files_InsertFile(&gTarg->files, file, 0);
    else
        Files_AddFile(&gTarg->files, file);
    if (fileNumber)
        *fileNumber = number;
    context->numFiles++;

    // -1 picks the last group and the last overlay in it: with 2 groups, index 1. Overlays refer
    // to the file by its number, so it is worked out before this step.
    if (gTarg->linkmodel == kMemoryModelOverlays) {
        int32_t group = pos.overlayGroup == -1 ? Overlays_CountGroups(&gTarg->linkage) - 1 : pos.overlayGroup;
        OvlGroup *grp = Overlays_GetOvlGroup(&gTarg->linkage, group);
        if (!grp)
            return kKXRequestFailed;
        int32_t olynum = pos.overlay == -1 ? OvlGroup_CountOverlays(grp) - 1 : pos.overlay;
        Overlay *oly = OvlGroup_GetOverlay(grp, olynum);
        if (!oly)
            return kKXRequestFailed;
        int32_t index = 0;
        Overlay_AddFile(oly, number, &index);
    }
    return kKXNoErr;
}

// Where the text goes depends on the caller. A parser's document becomes a virtual project file or
// is shown; the text of a compiler or linker request stays on the main file for the driver; any
// other document is written to a file or shown.
KXResult UCBCreateNewTextDocument(KXCtx context, const KXNewTextDocumentInfo *info)
{
    Trace(__func__);
    if (!info || !info->text)
        return kKXBadArgument;
    OSHandle *text = info->text;
    const char *name = info->name;
    bool hasName = name && name[0];

    if (context->pluginType == KXDROPINPARSERTYPE) {
        // A refused document stays the plug-in's.
        if (info->mode && !name)
            return kKXBadArgument;
        // Taken from the table before use, and dropped on both ways out of this branch, also when
        // VFile_New fails.
        HandleOwner owned = TakeHandle(context, text);
        if (info->mode) {
            VFile *vf = VFile_New(name, text);
            DropHandle(text, owned);
            if (!vf)
                return kKXRequestFailed;
            VFiles_AddFile(&gTarg->virtualFiles, vf);
            OSSpec spec{};
            OS_MakeNameSpec(vf->displayName, &spec.name);
            KXProjectEntryPosition pos{-1, -1, -1, -1, 0, {0, 0, 0}};
            int32_t number = 0;
            // Entered as generated, so a document that no mapping matches is ignored without a
            // warning. The spec has a name and no path, as UCBAddProjectEntry expects of a virtual
            // file.
            return UCBAddProjectEntry(context, &spec, 1, &pos, &number);
        }
        int shown = CLShowTextHandle(text, hasName);
        DropHandle(text, owned);
        return shown ? kKXNoErr : kKXRequestFailed;
    }

    if (!IsCompilerLinker(context)) {
        CLInternalError(__FILE__, __LINE__, "Cannot deal with unexpected document");
        return kKXInvalidCallback;
    }

    HandleOwner owned = TakeHandle(context, text);
    if (RequestMakesTextOutput(context)) {
        File *main = MainFile(context);
        if (!main)
            return kKXFileNotInProject;
        // The file holds one text. One that is already waiting is shown first, so that a second
        // document does not swallow it.
        if (main->textdata) {
            int shown = CLShowTextHandle(main->textdata, true);
            OS_FreeHandle(main->textdata);
            xfree(main->textdata);
            main->textdata = nullptr;
            if (!shown)
                return kKXRequestFailed;
        }
        // The handle now belongs to the file; the code that writes the output frees it with its
        // record.
        main->textdata = text;
        main->outmoddate = uint32_t(OS_GetTime(nullptr));
        return kKXNoErr;
    }

    // Any other document is written to a file of the working directory.
    std::string path;
    bool append = false;
    // With the stdout file "out.txt", the document "My Map" goes to "out.txt_My_Map" and an
    // unnamed one to "out.txt" itself. Without a stdout file a named document gets a file of its
    // own name, and an unnamed one leaves the path empty and is shown.
    if (gMain.stdoutFile) {
        path = gMain.stdoutFile;
        if (hasName) {
            path += '_';
            path += DocumentFileName(name);
        } else {
            append = gStdoutFileStarted;
            gStdoutFileStarted = true;
        }
    } else if (hasName) {
        path = DocumentFileName(name);
    }
    int shown = 1;
    // A document that cannot be written is shown instead, so its text is not lost and the call can
    // still succeed.
    if (path.empty() || !WriteDocumentFile(path.c_str(), append, text))
        shown = CLShowTextHandle(text, false);
    DropHandle(text, owned);
    return shown ? kKXNoErr : kKXRequestFailed;
}

KXResult UCBOpenFileInEditor(KXCtx context, const OSSpec *spec)
{
    Trace(__func__);
    if (!spec)
        return kKXBadArgument;
    if (RequestMakesTextOutput(context)) {
        if (File *main = MainFile(context)) {
            // WriteTextOutput later reads this spec, then moves or shows the file and removes it.
            // Outside such a request there is no editor to open, so a warning names the file and
            // the call succeeds.
            main->showfss = *spec;
            return kKXNoErr;
        }
    }
    char path[256];
    FullPath(spec, path);
    CLReportWarning(110, path);
    return kKXNoErr;
}

// ---------------------------------------------------------------- project structure

KXResult UCBGetSegmentInfo(KXCtx, int32_t segment, void *out)
{
    Trace(__func__);
    if (!gTarg || gTarg->linkmodel != kMemoryModelSegmented)
        return kKXInvalidCallback;
    // The range is checked before the number is narrowed to 16 bits; otherwise 65536 would be
    // taken for segment 0.
    Segment *seg = segment >= 0 && segment <= 0xFFFF ? Segments_GetSegment(&gTarg->segs, uint16_t(segment)) : nullptr;
    if (!seg)
        return kCBBadSegment;
    if (!out)
        return kKXBadArgument;
    KXSegmentInfo *info = static_cast<KXSegmentInfo *>(out);
    // Copies the full size of the plug-in's field, so the segment's own name field must be at
    // least as long.
    std::memcpy(info->name, seg->name, sizeof info->name);
    info->attributes = seg->attrs;
    return kKXNoErr;
}

KXResult UCBGetOverlay1GroupInfo(KXCtx, int32_t group, void *out)
{
    Trace(__func__);
    if (!gTarg || gTarg->linkmodel != kMemoryModelOverlays)
        return kKXInvalidCallback;
    OvlGroup *grp = Overlays_GetOvlGroup(&gTarg->linkage, group);
    if (!grp || !out)
        return kKXBadArgument;
    KXOverlay1GroupInfo *info = static_cast<KXOverlay1GroupInfo *>(out);
    std::memcpy(info->name, grp->name, sizeof info->name);
    info->addressLow = grp->addr[0];
    info->addressHigh = grp->addr[1];
    info->overlayCount = uint32_t(grp->olyCount);
    return kKXNoErr;
}

KXResult UCBGetOverlay1Info(KXCtx, int32_t group, int32_t overlay, void *out)
{
    Trace(__func__);
    if (!gTarg || gTarg->linkmodel != kMemoryModelOverlays)
        return kKXInvalidCallback;
    Overlay *oly = Overlays_GetOverlayInGroup(&gTarg->linkage, group, overlay);
    if (!oly || !out)
        return kKXBadArgument;
    KXOverlay1Info *info = static_cast<KXOverlay1Info *>(out);
    std::memcpy(info->name, oly->name, sizeof info->name);
    info->fileCount = uint32_t(oly->cnt);
    return kKXNoErr;
}

KXResult UCBGetOverlay1FileInfo(KXCtx, int32_t group, int32_t overlay, int32_t index, void *fileNumber)
{
    Trace(__func__);
    if (!gTarg || gTarg->linkmodel != kMemoryModelOverlays)
        return kKXInvalidCallback;
    Overlay *oly = Overlays_GetOverlayInGroup(&gTarg->linkage, group, overlay);
    // The index counts from 0 within this overlay: with 3 files, 0 to 2. The answer is the file's
    // number in the project, as UCBGetFileInfo takes it.
    if (!oly || index < 0 || index >= oly->cnt || !fileNumber)
        return kKXBadArgument;
    *static_cast<int32_t *>(fileNumber) = oly->list[index];
    return kKXNoErr;
}

KXResult UCBGetTargetName(KXCtx, char *buffer, int16_t size)
{
    Trace(__func__);
    if (!buffer || size < 0)
        return kKXBadArgument;
    // The name has 19 characters, so a size of 20 or more takes it with its NUL, and strncpy fills
    // what is left with zeros.
    std::strncpy(buffer, "command-line target", size_t(size));
    return kKXNoErr;
}

namespace {

// The subdirectory arrays hang on the entries, so they go before the list itself. A null list is
// fine, and an entry without subdirectories has a null pointer there.
void FreeAccessPathEntries(KXAccessPathEntry *entries, int32_t count)
{
    for (int32_t i = 0; entries && i < count; i++)
        xfree(entries[i].subdirectories);
    xfree(entries);
}

void RebuildAccessPathEntries(Paths *paths, KXAccessPathEntry **entries, int32_t *count)
{
    // The old list is freed and reset first, so the early returns leave a proper empty list and
    // not a stale pointer.
    FreeAccessPathEntries(*entries, *count);
    *entries = nullptr;
    *count = 0;
    if (!paths)
        return;
    int32_t n = Paths_Count(paths);
    if (n == 0)
        return;
    *entries = static_cast<KXAccessPathEntry *>(xcalloc("access path list", sizeof(KXAccessPathEntry) * size_t(n)));
    for (int32_t i = 0; i < n; i++) {
        Path *path = Paths_GetPath(paths, uint16_t(i));
        KXAccessPathEntry &e = (*entries)[i];
        // The entry stands for a folder, so only the path part is filled and the name stays empty.
        std::memset(&e.spec, 0, sizeof e.spec);
        if (path && path->spec)
            e.spec.path = *path->spec;
        e.recursive = path && path->recursive ? 1 : 0;
        if (e.recursive) {
            // This local count hides the parameter of the same name inside the block; the length
            // of the whole list is stored through the parameter after the loop.
            int count = Paths_CountRecurse(path->recursive);
            e.subdirectoryCount = uint32_t(count);
            // Without subdirectories the pointer keeps the null from xcalloc, which
            // FreeAccessPathEntries relies on.
            if (count > 0) {
                e.subdirectories = static_cast<OSSpec *>(xcalloc("access path list", sizeof(OSSpec) * size_t(count)));
                Paths_CopyRecurseSpecs(path->recursive, e.subdirectories, count);
            }
        }
    }
    *count = n;
}

}  // namespace

// Leaves the lists in the context for the plug-in to read. A rebuild frees the old entries, so
// pointers into them from an earlier call do not survive it.
KXResult UCBCacheAccessPathList(KXCtx context)
{
    Trace(__func__);
    KXAccessPathCache *cache = context->accessPathList;
    if (!cache) {
        cache = static_cast<KXAccessPathCache *>(xcalloc("access path list", sizeof(KXAccessPathCache)));
        context->accessPathList = cache;
    }
    KXShadowRecord *shadow = context->shadow;
    // User and system paths are handled apart, each rebuilt when its flag says it changed or when
    // there is no list. An empty path list leaves a null pointer and is therefore looked at again
    // on the next call. The flag is cleared after the rebuild.
    if ((shadow && shadow->userPathsChanged) || !cache->user) {
        RebuildAccessPathEntries(gTarg ? &gTarg->userPaths : nullptr, &cache->user, &cache->userCount);
        if (shadow)
            shadow->userPathsChanged = 0;
    }
    if ((shadow && shadow->systemPathsChanged) || !cache->system) {
        RebuildAccessPathEntries(gTarg ? &gTarg->sysPaths : nullptr, &cache->system, &cache->systemCount);
        if (shadow)
            shadow->systemPathsChanged = 0;
    }
    return kKXNoErr;
}

KXResult UCBResolveRelativePath(KXCtx context, const KXRelativePath *relative, OSSpec *spec, uint8_t create)
{
    Trace(__func__);
    if (!relative || !spec)
        return kKXBadArgument;
    if (relative->version > 1) {
        CLInternalError(__FILE__, __LINE__, "Unknown KXRelativePath version");
        return kKXBadArgument;
    }
    char path[256];
    int32_t error = 0;
    // The string may fill its field without a NUL, so the search for its end is bounded by the
    // field.
    size_t len = strnlen(relative->pathString, sizeof relative->pathString);
    // Cutting a long path would name some other file: refuse it in every format.
    if (len > 255) {
        SetError(context, 36);
        return kKXRequestFailed;
    }
    std::snprintf(path, sizeof path, "%.*s", int(len), relative->pathString);
    // Format 3 keeps its backslashes; in the others "src\a.c" becomes "src/a.c".
    if (relative->pathFormat != 3)
        for (char *p = path; *p; p++)
            if (*p == '\\')
                *p = '/';
    std::memset(spec, 0, sizeof *spec);
    // Type 0 takes the path as it stands, or the working directory when it is empty. Type 1 is
    // resolved against the working directory. Types 2 and 3 are passed on as directory ids and do
    // not use the string.
    switch (relative->pathType) {
    case 0:
        if (!path[0]) {
            error = OS_GetCWD(&spec->path);
            spec->name.s[0] = 0;
        } else {
            error = OS_MakeSpec(path, spec, nullptr);
        }
        break;
    case 1: {
        OSPathSpec cwd;
        error = OS_GetCWD(&cwd);
        if (!error)
            error = OS_MakeSpecWithPath(&cwd, path, false, spec, nullptr);
        break;
    }
    case 2:
    case 3:
        // The reason of the failure is in callbackOSError, since the result code does not carry
        // it. A zero there is replaced, so that the failure is not lost further down.
        if (UCBFindLogicalDirectory(context, relative->pathType, spec) != kKXNoErr)
            error = context->callbackOSError ? context->callbackOSError : 2;
        break;
    case 4: CLInternalError(__FILE__, __LINE__, "Unhandled KXRelativePath pathType"); return kKXBadArgument;
    default: break;
    }
    if (create)
        OS_Mkdir(spec);
    SetError(context, error);
    return error ? kKXRequestFailed : kKXNoErr;
}

namespace {

// Prefers the path the driver already knows for its program and otherwise asks the system. Answers
// 0 or an error number.
int ProgramDirectory(OSPathSpec *dir)
{
    if (gMain.haveOwnExecutable) {
        *dir = gMain.ownExecutable.path;
        return 0;
    }
    char self[256];
    // readlink adds no NUL and returns the length, so one byte is kept back for the one stored
    // below.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return errno ? errno : 2;
    self[n] = 0;
    OSSpec spec;
    int err = OS_MakeSpec(self, &spec, nullptr);
    if (err)
        return err;
    *dir = spec.path;
    return 0;
}

}  // namespace

// The caller's spec is written only once the directory has been found and exists; a failure before
// that leaves it as it was. The reason of a failure is in callbackOSError, which is reset to 0 on
// success.
KXResult UCBFindLogicalDirectory(KXCtx context, int32_t id, OSSpec *spec)
{
    Trace(__func__);
    if (!spec || id <= 0 || id > 14)
        return kKXBadArgument;
    OSSpec found{};
    int err = 0;
    // Marks the ids without a case of their own. They get a likely directory in the spec, but the
    // call still answers failure with an error, so the plug-in can tell it from a settled one.
    bool unsettled = false;
    switch (id) {
    case 3: err = OS_MakeSpec("/bin/", &found, nullptr); break;
    case 4:
    case 5:
    case 8: err = OS_GetCWD(&found.path); break;
    case 6:
    case 7:
        if (gTarg)
            found.path = gTarg->outputDirectory;
        else
            err = OS_GetCWD(&found.path);
        break;
    case 11: err = ProgramDirectory(&found.path); break;
    default: {
        unsettled = true;
        err = ProgramDirectory(&found.path);
        // Climbs while the last folder's name contains "Tools". From
        // /opt/pkg/Tools/Command_Line_Tools it goes to /opt/pkg/Tools and then stops at /opt/pkg.
        while (!err) {
            char last[256];
            OS_GetLastDirName(&found.path, last, sizeof last);
            if (!std::strstr(last, "Tools"))
                break;
            OSPathSpec up;
            if (OS_MakePathSpec(found.path.s, "../", false, &up) != 0)
                break;
            found.path = up;
        }
        break;
    }
    }
    // The empty name makes the spec stand for the folder itself.
    found.name.s[0] = 0;
    if (err) {
        SetError(context, err);
        return kKXRequestFailed;
    }
    if (!OS_IsDir(&found)) {
        SetError(context, 20);
        return kKXRequestFailed;
    }
    *spec = found;
    if (unsettled) {
        SetError(context, 2);
        return kKXRequestFailed;
    }
    SetError(context, 0);
    return kKXNoErr;
}

// ---------------------------------------------------------------- messages

KXResult UCBReportMessage(KXCtx context, const KXMessageRefOS *ref, const char *line1, const char *line2, int16_t type,
                          int32_t errorNumber)
{
    Trace(__func__, 5);
    if (Verbosity() >= 5)
        CLPrint("Message type: %d, number: %d\n", type, errorNumber);
    if (!line1)
        line1 = "";
    auto endsInBreak = [](const char *t) {
        size_t n = std::strlen(t);
        return n > 0 && (t[n - 1] == '\r' || t[n - 1] == '\n');
    };
    // Remembered so that a line break is added only to a text without one: "a\n" followed by "b"
    // uses the format "%%\n" and prints two lines with no gap.
    bool firstBreak = endsInBreak(line1);
    bool secondBreak = line2 && endsInBreak(line2);
    // Tested before the message goes out, so after a break the plug-in is told to stop and nothing
    // more is printed.
    if (CLCheckUserBreak())
        return kKXUserBreak;
    // 2 is an error and 1 a warning; every other number is taken as information.
    int16_t kind = type == 2 ? messagetypeError : type == 1 ? messagetypeWarning : messagetypeInfo;
    Plugin *plugin = CallingPlugin(context);
    // Without a place in a source, line2 is a second line of the message. With one, it is the
    // source line that the message refers to.
    if (!ref) {
        if (line2 && line2[0]) {
            const char *format = !firstBreak ? (!secondBreak ? "%\n%\n" : "%\n%") : (!secondBreak ? "%%\n" : "%%");
            CLStyledMessageDispatch(plugin, nullptr, errorNumber, kind, format, line1, line2);
        } else {
            CLStyledMessageDispatch(plugin, nullptr, errorNumber, kind, firstBreak ? "%" : "%\n", line1);
        }
        return kKXNoErr;
    }
    // The reference is translated into the framework's own record. A tokenOffset of 0xFFFF, for
    // instance, reads as -1 in 16 signed bits and is stored as 0.
    CLMessageRef where{};
    if (IsCompilerLinker(context))
        where.sourcefile = CL(context)->sourceFile;
    where.errorfile = ref->sourceFile;
    where.sourceline = line2;
    // The interface's words are signed for the framework: negative offsets
    // and lengths mean "none" and are shown as 0.
    auto atLeast0 = [](int32_t v) { return v < 0 ? 0 : v; };
    where.linenumber = int32_t(ref->fileReference);
    where.tokenoffset = atLeast0(int16_t(ref->tokenOffset));
    where.tokenlength = int16_t(atLeast0(int16_t(ref->tokenLength)));
    where.selectionoffset = atLeast0(int32_t(ref->selectionOffset));
    where.selectionlength = int16_t(atLeast0(int32_t(ref->selectionLength)));
    CLStyledMessageDispatch(plugin, &where, errorNumber, kind, firstBreak ? "%" : "%\n", line1);
    return kKXNoErr;
}

KXResult UCBAlert(KXCtx context, const char *text1, const char *text2, const char *text3, const char *text4)
{
    Trace(__func__, 5);
    if (CLCheckUserBreak())
        return kKXUserBreak;
    auto t = [](const char *s) { return s ? s : ""; };
    Plugin *plugin = CallingPlugin(context);
    // The last text that is not null decides on the number of lines, and null ones before it
    // become empty lines. With text1 and text3 alone three lines appear, the middle one empty.
    if (text4)
        CLStyledMessageDispatch(plugin, nullptr, 0, messagetypeAlert, "%\n%\n%\n%\n", t(text1), t(text2), t(text3),
                                text4);
    else if (text3)
        CLStyledMessageDispatch(plugin, nullptr, 0, messagetypeAlert, "%\n%\n%\n", t(text1), t(text2), text3);
    else if (text2)
        CLStyledMessageDispatch(plugin, nullptr, 0, messagetypeAlert, "%\n%\n", t(text1), text2);
    else
        CLStyledMessageDispatch(plugin, nullptr, 0, messagetypeAlert, "%\n", t(text1));
    return kKXNoErr;
}

KXResult UCBShowStatus(KXCtx context, const char *line1, const char *line2)
{
    Trace(__func__, 5);
    if (CLCheckUserBreak())
        return kKXUserBreak;
    // Null and empty count alike. A second line without a first still prints an empty first line;
    // in the other branch line1 cannot be null, as one of the two must have text.
    bool first = line1 && line1[0];
    bool second = line2 && line2[0];
    if (Verbosity() >= 2 && (first || second)) {
        Plugin *plugin = CallingPlugin(context);
        if (second)
            CLStyledMessageDispatch(plugin, nullptr, 0, messagetypeStatus, "%\n%\n", line1 ? line1 : "", line2);
        else
            CLStyledMessageDispatch(plugin, nullptr, 0, messagetypeStatus, "%\n", line1);
    }
    return kKXNoErr;
}

KXResult UCBUserBreak(KXCtx)
{
    Trace(__func__, 5);
    return CLCheckUserBreak() ? kKXUserBreak : kKXNoErr;
}

KXResult UCBPreDialog(KXCtx) { return kKXNoErr; }

KXResult UCBPostDialog(KXCtx) { return kKXNoErr; }

KXResult UCBPreFileAction(KXCtx, const OSSpec *)
{
    Trace(__func__);
    return NotImplemented(__FILE__, __LINE__, __func__);
}

KXResult UCBPostFileAction(KXCtx, const OSSpec *)
{
    Trace(__func__);
    return NotImplemented(__FILE__, __LINE__, __func__);
}

namespace {
KXResult NoOperation(KXCtx) { return kKXNoErr; }
}  // namespace

// ---------------------------------------------------------------- preferences

KXResult UCBGetNamedPreferences(KXCtx context, const char *name, OSHandle **data)
{
    Trace(__func__);
    if (!name || !data)
        return kKXBadArgument;
    *data = nullptr;
    // A panel that is not there is reported here, so the plug-in need not report it again.
    PrefPanel *panel = Prefs_FindPanel(name);
    if (!panel) {
        CLReportError(91, name);
        return kKXRequestFailed;
    }
    if (Verbosity() >= 3)
        CLReport(83, name);
    // Tracked handles are malloc'ed records: the request frees them so.
    OSHandle *copy = static_cast<OSHandle *>(std::calloc(1, sizeof(OSHandle)));
    // The plug-in gets its own copy of the bytes, so changes to it do not reach the store.
    if (!copy || !PrefPanel_GetData(panel, copy)) {
        std::free(copy);
        return kKXRequestFailed;
    }
    // Tracked after the copy is complete; up to then the failure path frees the record itself.
    // From here the plug-in may free it or hand it over like any other handle.
    PluginMem_Track(context, copy, false, true, false, false);
    *data = copy;
    return kKXNoErr;
}

KXResult UCBGetNamedGlobalPreferences(KXCtx, const char *, OSHandle **)
{
    Trace(__func__);
    return NotImplemented(__FILE__, __LINE__, __func__);
}

KXResult UCBStorePluginData(KXCtx, int32_t, uint32_t, OSHandle *)
{
    Trace(__func__);
    return NotImplemented(__FILE__, __LINE__, __func__);
}

KXResult UCBGetPluginData(KXCtx, int32_t, uint32_t, OSHandle **)
{
    Trace(__func__);
    return NotImplemented(__FILE__, __LINE__, __func__);
}

// ---------------------------------------------------------------- memory

KXResult UCBAllocateMemory(KXCtx context, uint32_t size, uint8_t permanent, void **out)
{
    Trace(__func__);
    if (!out)
        return kKXBadArgument;
    // malloc may answer null for size 0, which would look like a lack of memory, so one byte is
    // asked for.
    void *block = std::malloc(size ? size_t(size) : 1u);
    if (!block) {
        *out = nullptr;
        return kKXOutOfMemory;
    }
    // `permanent` goes into the table entry with the block, so that it is known when the plug-in's
    // memory is cleared away.
    PluginMem_Track(context, block, 0, 0, permanent ? 1 : 0, 0);
    *out = block;
    return kKXNoErr;
}

KXResult UCBFreeMemory(KXCtx context, void *memory, uint8_t)
{
    Trace(__func__, 5);
    // A block that the table does not release is refused as a bad argument, which covers pointers
    // the plug-in was not given.
    if (!memory || !PluginMem_Release(context, memory, 0))
        return kKXBadArgument;
    return kKXNoErr;
}

KXResult UCBAllocMemHandle(KXCtx context, uint32_t size, uint8_t, OSHandle **out)
{
    Trace(__func__, 5);
    if (!out)
        return kKXBadArgument;
    *out = nullptr;
    // Record and data are two allocations. If either fails, the record is freed, a null one
    // included, and `*out` stays null. SetError runs on success too and clears an older error.
    OSHandle *handle = static_cast<OSHandle *>(std::malloc(sizeof(OSHandle)));
    int err = handle ? OS_NewHandle(size, handle) : ENOMEM;
    SetError(context, err);
    if (err) {
        std::free(handle);
        return kKXOutOfMemory;
    }
    PluginMem_Track(context, handle, 0, 1, 0, 0);
    *out = handle;
    return kKXNoErr;
}

KXResult UCBFreeMemHandle(KXCtx context, OSHandle *handle)
{
    Trace(__func__, 5);
    // The record goes with its data: it was made for the plug-in.
    if (!handle || !PluginMem_Release(context, handle, 1))
        return kKXBadArgument;
    SetError(context, 0);
    return kKXNoErr;
}

KXResult UCBGetMemHandleSize(KXCtx context, OSHandle *handle, uint32_t *size)
{
    Trace(__func__, 5);
    // Ownership is tested first, so an unknown pointer is looked up in the table but not followed.
    if (!OwnsHandle(context, handle) || !size)
        return kKXBadArgument;
    int err = OS_GetHandleSize(handle, size);
    SetError(context, err);
    return err ? kKXRequestFailed : kKXNoErr;
}

KXResult UCBResizeMemHandle(KXCtx context, OSHandle *handle, uint32_t size)
{
    Trace(__func__, 5);
    if (!OwnsHandle(context, handle))
        return kKXBadArgument;
    // The record stays where it is, so the plug-in's handle remains valid. A pointer got earlier
    // from UCBLockMemHandle may not be, since the data can move.
    int err = OS_ResizeHandle(handle, size);
    SetError(context, err);
    return err ? kKXOutOfMemory : kKXNoErr;
}

KXResult UCBLockMemHandle(KXCtx context, OSHandle *handle, uint8_t, void **out)
{
    Trace(__func__, 5);
    if (!OwnsHandle(context, handle) || !out)
        return kKXBadArgument;
    *out = OS_LockHandle(handle);
    // The plug-in will use the address at once, so a null one is turned into an error here.
    if (!*out) {
        SetError(context, 12);
        return kKXOutOfMemory;
    }
    return kKXNoErr;
}

// Nothing is undone here: the call checks that the handle is the plug-in's and succeeds.
KXResult UCBUnlockMemHandle(KXCtx context, OSHandle *handle)
{
    Trace(__func__, 5);
    if (!OwnsHandle(context, handle))
        return kKXBadArgument;
    return kKXNoErr;
}

// Gives the plug-in the memory handle inside a Mac-style handle, without a copy. It is entered in
// the table so that the other handle callbacks accept it.
KXResult UCBSecretAttachHandle(KXCtx context, Handle handle, OSHandle **out)
{
    Trace(__func__, 5);
    if (!handle || !out)
        return kKXBadArgument;
    OSHandle *os = MacHandle_GetOSHandle(handle);
    if (!os)
        return kKXBadArgument;
    // A handle attached twice keeps its one entry. The last argument marks it as attached, which
    // later tells PeekHandle and TakeHandle that a Mac-style handle stands behind it.
    if (!PluginMem_Find(context, os, 1))
        PluginMem_Track(context, os, 0, 1, 0, 1);
    *out = os;
    return kKXNoErr;
}

namespace {

// Peek and Detach: the Mac-style handle that holds, or copies, a memory
// handle the plug-in owns.
KXResult PeekHandle(KXCtx context, OSHandle *handle, Handle *out, PluginMemNode **node)
{
    // Cleared first, so the plug-in has a null handle after every failure that could store one.
    if (out)
        *out = nullptr;
    if (!handle || !out)
        return kKXBadArgument;
    *node = PluginMem_Find(context, handle, 1);
    if (!*node)
        return kKXBadArgument;
    // An attached handle leads back to the Mac-style handle it came from; any other gets a new one
    // made from it. The internal error below names UCBSecretDetachHandle for both callers.
    Handle mac = (*node)->attached ? MacHandle_FromOSHandle(handle) : MacHandle_NewFromOSHandle(handle);
    if (!mac) {
        CLInternalError(__FILE__, __LINE__, "UCBSecretDetachHandle failed");
        return kKXRequestFailed;
    }
    *out = mac;
    return kKXNoErr;
}

}  // namespace

KXResult UCBSecretPeekHandle(KXCtx context, OSHandle *handle, Handle *out)
{
    Trace(__func__, 5);
    // The node is not needed here: peeking leaves the handle in the table and still the plug-in's
    // own.
    PluginMemNode *node = nullptr;
    return PeekHandle(context, handle, out, &node);
}

KXResult UCBSecretDetachHandle(KXCtx context, OSHandle *handle, Handle *out)
{
    Trace(__func__, 5);
    PluginMemNode *node = nullptr;
    KXResult result = PeekHandle(context, handle, out, &node);
    if (result != kKXNoErr)
        return result;
    // Read before the entry is removed, as the node does not outlast it.
    bool attached = node->attached;
    PluginMem_Untrack(context, handle, 1);
    // An attached handle is part of the Mac-style handle just given out, so freeing it would take
    // the data from under the plug-in. One that was not attached has been replaced by the new
    // handle, and its bytes and record are released.
    if (!attached) {
        // The copy lives on in the new Mac-style handle.
        OS_FreeHandle(handle);
        std::free(handle);
    }
    return kKXNoErr;
}

// ---------------------------------------------------------------- the table

const KXBaseCallbacks gBaseCallbacks = {
    UCBGetFileInfo,
    UCBFindAndLoadFile,
    UCBGetFileText,
    UCBReleaseFileText,
    UCBGetSegmentInfo,
    UCBGetOverlay1GroupInfo,
    UCBGetOverlay1Info,
    UCBGetOverlay1FileInfo,
    UCBReportMessage,
    UCBAlert,
    UCBShowStatus,
    UCBUserBreak,
    UCBGetNamedPreferences,
    UCBStorePluginData,
    UCBGetPluginData,
    UCBSetModDate,
    UCBAddProjectEntry,
    UCBCreateNewTextDocument,
    UCBAllocateMemory,
    UCBFreeMemory,
    UCBAllocMemHandle,
    UCBFreeMemHandle,
    UCBGetMemHandleSize,
    UCBResizeMemHandle,
    UCBLockMemHandle,
    UCBUnlockMemHandle,
    UCBSecretAttachHandle,
    UCBSecretDetachHandle,
    UCBSecretPeekHandle,
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    UCBGetTargetName,
    UCBCacheAccessPathList,
    UCBPreDialog,
    UCBPostDialog,
    UCBPreFileAction,
    UCBPostFileAction,
    NoOperation,
    NoOperation,
    UCBResolveRelativePath,
    UCBFindLogicalDirectory,
    UCBOpenFileInEditor,
    UCBRemoveProjectEntry,
    UCBGetNamedGlobalPreferences,
    UCBSetFileDirty,
    UCBGetFileTextExtended,
    UCBReleaseFileTextExtended,
};
