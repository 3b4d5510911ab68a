/*
 * Answers the calls that compiler and linker plug-ins make for object data, precompiled headers
 * and units, OS errors and runtime settings, all reached through the table at the end. Requests
 * that name a project file first turn the number into a File, whose fields carry object data and
 * output names from one call to the next. Memory handles are tracked per plug-in context, so a
 * handle that passes to a File, or is used up here, is untracked on the way. Unit lookup and unit
 * storage depend on each other: both read the same panel state and must agree on the folder and
 * extension of the unit file.
 */
#include "Src/Callbacks/CLCompilerLinkerCallbacks.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Src/CLDependencies.h"
#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/CLWriteObjectFile.h"
#include "Src/Envir/CLIO.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"

// POSIX leaves the declaration of this variable to the program. UCBGetRuntimeSettings falls back
// on it when gMain.envp is null.
extern char **environ;

using namespace Callbacks;

namespace {

// The cast holds only for a context that really is the compiler/linker kind, so IsCompilerLinker
// must have been checked before.
KXCompilerLinkerContext *CL(KXPluginPrivateContext *context)
{
    return reinterpret_cast<KXCompilerLinkerContext *>(context);
}

// UCBGetPrecompiledHeaderSpec and UCBLookUpUnit use the result without a null test, so they rely
// on CLFatalError not coming back.
File *RequireMainFile(KXPluginPrivateContext *context, const char *function)
{
    File *main = MainFile(context);
    if (!main)
        CLFatalError("%s: assertion failed: %s", function, "srcfile != __null");
    return main;
}

// The extension the calling plug-in's object flags give precompiled headers
// (or units), with a leading '.'.
std::string PluginExtension(KXPluginPrivateContext *context, const char *fallback)
{
    // A context may lack a shadow or a plug-in; the extension then comes from `fallback`, just as
    // when the flags give none.
    Plugin *plugin = context->shadow ? context->shadow->plugin : nullptr;
    const ObjectFlags *flags = plugin ? Plugin_CL_GetObjectFlags(plugin) : nullptr;
    const char *ext = flags && flags->pchFileExt ? flags->pchFileExt : "";
    if (!ext || !ext[0])
        ext = fallback;
    // With no extension from either source the answer is empty rather than a lone dot, so callers
    // can append it as it is.
    if (!ext[0])
        return "";
    // "pch" becomes ".pch", while ".pch" stays unchanged.
    return ext[0] == '.' ? std::string(ext) : "." + std::string(ext);
}

void FreeHandle(OSHandle *handle) { File_FreeHandedOverHandle(handle); }

// Call sites that need OS_GetErrText or numeric arguments test gMain.pluginDebug themselves and
// call CLPrint directly.
void PluginDebug(const char *format, const char *a, const char *b = nullptr)
{
    if (gMain.pluginDebug)
        CLPrint(format, a, b);
}

// The file and line come from the caller so that the report points at the callback and not at this
// helper.
KXResult NotProvided(const char *file, int line, const char *name)
{
    CLInternalError(file, line, "%s not implemented", name);
    return kKXRequestFailed;
}

}  // namespace

// The handle must be one this context tracks, otherwise it is refused before the cache sees it. It
// is untracked only after it has been added, because from then on the include cache refers to it
// and the context must no longer account for it.
KXResult UCBCachePrecompiledHeader(KXCtx context, const OSSpec *spec, OSHandle *text)
{
    Trace(__func__);
    if (!spec || !text || !PluginMem_Find(context, text, 1))
        return kKXBadArgument;
    IncludeCache_Add(spec, text, 1);
    PluginMem_Untrack(context, text, 1);
    return kKXNoErr;
}

// `*data` is cleared before the file is looked up, so every failure after the null check leaves
// the caller with a null handle.
KXResult UCBLoadObjectData(KXCtx context, int32_t number, OSHandle **data)
{
    Trace(__func__);
    if (!data)
        return kKXBadArgument;
    *data = nullptr;
    File *file = FileOrMain(context, number);
    if (!file)
        return kKXFileNotInProject;
    // Data missing from memory can be brought back only if it was flushed earlier. The field is
    // tested again after the reload because the handle is what the caller gets.
    if (!file->objectdata) {
        if (!file->objectFlushed || !ReloadObjectData(file) || !file->objectdata)
            return kKXRequestFailed;
    }
    // The File keeps its handle, so repeated loads answer the same one; the search keeps it from
    // being tracked twice for the context.
    if (!PluginMem_Find(context, file->objectdata, 1))
        PluginMem_Track(context, file->objectdata, true, true, false, false);
    *data = file->objectdata;
    return kKXNoErr;
}

// Takes the result of a compile in one of two forms: the spec of an object file already on disk,
// or handles to object and browse data in memory. Sizes, line count and dates are then recorded
// the same way for both.
KXResult UCBStoreObjectData(KXCtx context, int32_t number, const KXObjectDataOS *data)
{
    Trace(__func__);
    // The break is tested before anything is stored, so an interrupted call leaves the File and
    // the handles as they were.
    if (CLCheckUserBreak())
        return kKXUserBreak;
    File *file = FileOrMain(context, number);
    if (!file)
        return kKXFileNotInProject;
    if (!data)
        return kKXBadArgument;

    if (data->objectFileSpec) {
        if (file->outfileowner != 0 && file->outfileowner != kOutputObject)
            CLInternalError(__FILE__, __LINE__, "Cannot store object file spec for '%s'\n", file->filename);
        file->outfss = *data->objectFileSpec;
        file->outputsWritten |= kOutputObject;
        if (Verbosity() != 0) {
            char path[256];
            FullPath(&file->outfss, path);
            CLReport(14, file->filename, path);
        }
        // With nothing in memory the file counts as flushed, which lets UCBLoadObjectData try a
        // reload instead of failing at once.
        if (!file->objectdata)
            file->objectFlushed = 1;
    } else {
        // The old handle is freed only when a different one replaces it. Storing the same handle
        // again would otherwise free the very data that is assigned below.
        if (file->objectdata && file->objectdata != data->objectData)
            FreeHandle(file->objectdata);
        if (file->browsedata && file->browsedata != data->browseData)
            FreeHandle(file->browsedata);
        file->objectdata = data->objectData;
        file->browsedata = data->browseData;
        // The File holds the handles from here on, so the context must stop tracking them.
        if (data->objectData)
            PluginMem_Untrack(context, data->objectData, 1);
        if (data->browseData)
            PluginMem_Untrack(context, data->browseData, 1);
        file->objectFlushed = 0;
    }

    file->codesize = data->codeSize;
    file->udatasize = data->udataSize;
    file->idatasize = data->idataSize;
    file->compiledlines = data->compiledLines;
    // Both a nonzero count and the flag are needed; a count of 5 with the flag at 0 records no
    // dependencies.
    file->hasDependencies = data->dependencyCount != 0 && data->flag;
    // This is the time of the store, not the modification time of any file on disk.
    file->outmoddate = uint32_t(OS_GetTime(nullptr));
    // A zero type means the plug-in has no opinion, and the type already recorded stays.
    if (data->fileType)
        file->filetype = data->fileType;

    if (data->sourceFileName) {
        OSSpec spec{};
        if (OS_MakeFileSpec(data->sourceFileName, &spec) == 0) {
            // Set before the search below, so this spec remains if neither name is found.
            file->srcfss = spec;
            if (!OS_IsFile(&spec)) {
                const char *base = std::strrchr(data->sourceFileName, '/');
                // For "src/a.c" the search tries "src/a.c" and then "a.c". A name without a slash
                // has no second form and is tried once.
                const char *names[2] = {data->sourceFileName, base ? base + 1 : nullptr};
                for (const char *name : names) {
                    if (!name)
                        continue;
                    IDEFileInfoOS info{};
                    info.fullSearch = 1;
                    info.isDependentOfFile = -1;
                    // Only the location found is used here, so the text is not asked for.
                    info.suppressLoad = 1;
                    if (UCBFindAndLoadFile(context, name, &info) == kKXNoErr) {
                        file->srcfss = info.fileSpec;
                        break;
                    }
                }
            }
        }
    }
    return kKXNoErr;
}

// Accepts only the handle the File holds at present; null or an older handle is a bad argument.
// Untracking comes before the flush, while the handle is still certain to exist.
KXResult UCBFreeObjectData(KXCtx context, int32_t number, OSHandle *data)
{
    Trace(__func__);
    File *file = FileOrMain(context, number);
    if (!file)
        return kKXFileNotInProject;
    if (!data || data != file->objectdata)
        return kKXBadArgument;
    PluginMem_Untrack(context, data, 1);
    FlushObjectData(file);
    return kKXNoErr;
}

// The line count is ignored; the call serves as a point where a long compile notices a user break.
// It traces at level 6 rather than the default 4, so it shows only at higher verbosity.
KXResult UCBDisplayLines(KXCtx, int32_t)
{
    Trace(__func__, 6);
    return CLCheckUserBreak() ? kKXUserBreak : kKXNoErr;
}

// The context pointer is never written, so a caller must go by the result alone.
KXResult UCBBeginSubCompile(KXCtx, int32_t, KXPluginPrivateContext **)
{
    Trace(__func__);
    return NotProvided(__FILE__, __LINE__, __func__);
}

KXResult UCBEndSubCompile(KXCtx)
{
    Trace(__func__);
    return NotProvided(__FILE__, __LINE__, __func__);
}

KXResult UCBGetResourceFile(KXCtx, const OSSpec *)
{
    Trace(__func__);
    return NotProvided(__FILE__, __LINE__, __func__);
}

KXResult UCBPutResourceFile(KXCtx, const char *, const char *, const OSSpec *)
{
    Trace(__func__);
    return NotProvided(__FILE__, __LINE__, __func__);
}

// Picks the output file from three sources in order: the output name already set on the main file,
// a name derived from the source file when `target` is null, and finally `target` itself. The
// first two are resolved against the target's output directory, the last against the source file's
// directory.
KXResult UCBGetPrecompiledHeaderSpec(KXCtx context, OSSpec *spec, const char *target)
{
    Trace(__func__);
    if (!IsCompilerLinker(context))
        return kKXInvalidCallback;
    if (!spec)
        return kKXBadArgument;
    File *main = RequireMainFile(context, __func__);
    uint32_t kind = 0;

    if (main->outfilename[0]) {
        int err = OS_MakeSpecWithPath(&gTarg->outputDirectory, main->outfilename, false, spec, &kind);
        // `err` can be zero here while the path names an existing directory, which cannot serve as
        // an output file.
        if (err || kind == OS_KIND_DIR) {
            CLReportOSError(97, err, main->outfilename);
            return kKXRequestFailed;
        }
        if (target)
            CLReport(60, main->outfilename, target);
        return kKXNoErr;
    }

    if (!target) {
        const char *name = main->filename;
        if (!gPanels.compiler.relPathInOutputDir) {
            const char *slash = std::strrchr(name, '/');
            if (slash)
                name = slash + 1;
        }
        std::string stem(name);
        size_t slash = stem.rfind('/');
        size_t dot = stem.rfind('.');
        // Only a dot in the last path component counts, and not one that starts it after a slash.
        // "src/a.pch" gives "src/a", while "lib.v2/foo" and "src/.hdr" stay whole.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
            stem.erase(dot);
        // The panel's extension wins over the plug-in's. Either gets a leading dot if it lacks
        // one, and if both are empty the stem is used alone.
        const char *panelExt = gPanels.compiler.pchFileExt;
        std::string ext = panelExt[0] ? (panelExt[0] == '.' ? std::string(panelExt) : "." + std::string(panelExt))
                                      : PluginExtension(context, "");
        std::string file = stem + ext;
        int err = OS_MakeSpecWithPath(&gTarg->outputDirectory, file.c_str(), false, spec, &kind);
        if (err || kind == OS_KIND_DIR) {
            CLReportOSError(97, err, file.c_str());
            return kKXRequestFailed;
        }
        // The name is recorded only if no other kind of output has claimed the file. Once set, a
        // later call for this file takes the first branch above.
        if (main->outfileowner == 0 || main->outfileowner == kOutputObject) {
            main->outfileowner = kOutputObject;
            std::snprintf(main->outfilename, sizeof main->outfilename, "%s", spec->name.s);
        }
        char path[256];
        FullPath(spec, path);
        CLReport(59, path);
        return kKXNoErr;
    }

    char name[256];
    if (!NormaliseIncludeName(target, name))
        return kKXBadArgument;
    int err = OS_MakeSpecWithPath(&main->srcfss.path, name, false, spec, &kind);
    if (err || kind == OS_KIND_DIR) {
        CLReportOSError(97, err, name);
        return kKXRequestFailed;
    }
    char path[256];
    DisplayPath(spec, path);
    if (main->outfileowner == 0 || main->outfileowner == kOutputObject) {
        main->outfileowner = kOutputObject;
        std::snprintf(main->outfilename, sizeof main->outfilename, "%s", path);
    }
    if (Verbosity() != 0)
        CLReport(16, "precompiled ", path);
    return kKXNoErr;
}

// ---------------------------------------------------------------- precompiled units

namespace {

// Lookup and storage both go through here; with different extensions a stored unit would never be
// found again.
std::string UnitExtension(KXPluginPrivateContext *context) { return PluginExtension(context, ".sbm"); }

}  // namespace

// Finds the unit's source, swaps its extension to get the unit file, loads that file and accepts
// it only if the timestamp inside matches the source. On success the text stays loaded and belongs
// to the caller until UCBReleaseUnit.
KXResult UCBLookUpUnit(KXCtx context, const char *name, uint8_t isDependency, const void **data, int32_t *size)
{
    Trace(__func__);
    if (!IsCompilerLinker(context))
        return kKXInvalidCallback;
    File *main = RequireMainFile(context, __func__);
    if (!name || !data || !size)
        return kKXBadArgument;
    *data = nullptr;
    *size = 0;
    uint8_t mode = gPanels.compiler.sbmState;
    // State 0 allows lookup and storage, 1 only storage, 2 only lookup, and 3 neither;
    // UCBStoreUnit tests the other half.
    if (mode == 1 || mode == 3) {
        PluginDebug("UCBLookUpUnit:  sbmState == sbmRebuild or sbmClean; failing\n", nullptr);
        return kCBUnitsDisabled;
    }
    IDEFileInfoOS info{};
    info.fullSearch = 1;
    info.dependencyType = isDependency;
    info.isDependentOfFile = -1;
    info.suppressLoad = 1;
    if (UCBFindAndLoadFile(context, name, &info) != kKXNoErr) {
        PluginDebug("UCBLookUpUnit:  could not find source '%s'; failing\n", name);
        return kKXFileNotFound;
    }
    OSSpec source = info.fileSpec;
    // The source spec is kept apart from the unit spec because its modification time and its entry
    // in the pchs list are needed further down.
    OSSpec unit = source;
    int err = OS_NameSpecChangeExtension(&unit.name, UnitExtension(context).c_str(), false);
    if (err) {
        if (gMain.pluginDebug)
            CLPrint("UCBLookUpUnit:  could not make precompiled unit spec for '%s' (%s)\n", name, OS_GetErrText(err));
        return kKXRequestFailed;
    }
    bool found = false;
    // Without an output directory the include paths are searched. With one, only the current
    // working directory is considered, which is where UCBStoreUnit writes in that case.
    if (!gPanels.compiler.outputDir[0]) {
        PluginDebug("UCBLookUpUnit:  searching paths for '%s'\n", unit.name.s);
        int32_t index = -1;
        found = Deps_FindIncludeFile(context->shadow ? context->shadow->apiLevel : 3, &gTarg->incls, unit.name.s, true,
                                     &unit, &index) != 0;
    } else {
        OSPathSpec cwd;
        found = OS_GetCWD(&cwd) == 0 && OS_MakeSpecWithPath(&cwd, unit.name.s, false, &unit, nullptr) == 0;
        PluginDebug("UCBLookUpUnit:  Only looking at '%s'\n", unit.name.s);
    }
    const char *text = nullptr;
    int32_t length = 0;
    uint16_t type = 0;
    char unitPath[256];
    FullPath(&unit, unitPath);
    if (!found || UCBGetFileText(context, &unit, &text, &length, &type) != kKXNoErr || !text) {
        PluginDebug("UCBLookUpUnit:  could not find or load precompiled unit file '%s'; failing\n", unitPath);
        return kKXFileNotFound;
    }
    // The text is loaded by now, so each rejection from here on has to release it before
    // returning.
    if (type == 1) {
        PluginDebug("UCBLookUpUnit:  file '%s' does not appear to be precompiled\n", unitPath);
        UCBReleaseFileText(context, text);
        return kKXRequestFailed;
    }
    time_t changed = 0, modified = 0;
    OS_GetTimes(&source, &changed, &modified);
    uint32_t stamp = 0;
    OS_TimeToMac(modified, &stamp);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    // The first four bytes are put together lowest byte first, whatever the host's byte order: 78
    // 56 34 12 reads as 0x12345678.
    uint32_t word =
        length >= 4 ? uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24
                    : 0;
    // The length is tested as well because a short file yields the word 0, which must not pass as
    // a match for a zero stamp.
    if (length < 4 || word != stamp) {
        if (gMain.pluginDebug)
            CLPrint("UCBLookUpUnit:  file '%s' does not have internal timestamp that matches source unit's timestamp "
                    "(0x%8x != 0x%8x)\n",
                    unitPath, word, stamp);
        UCBReleaseFileText(context, text);
        return kKXRequestFailed;
    }
    // The list is searched by source spec, so looking up the same unit again adds no second entry.
    // A new entry takes its compiler, flags and requested outputs from the main file.
    if (!Files_FindFile(&gTarg->pchs, &source)) {
        File *file = File_New();
        DepList_Initialize(&file->deps, &gTarg->incls);
        file->srcfss = source;
        DisplayPath(&source, file->filename);
        file->outfss = unit;
        std::snprintf(file->outfilename, sizeof file->outfilename, "%s", unitPath);
        file->outfileowner = kOutputObject;
        file->compiler = main->compiler;
        file->dropinflags = main->dropinflags;
        file->objectflags = main->objectflags;
        file->mappingflags = main->mappingflags;
        file->outputsRequested = main->outputsRequested;
        if (!Files_AddFile(&gTarg->pchs, file)) {
            UCBReleaseFileText(context, text);
            return kKXRequestFailed;
        }
    }
    PluginDebug("UCBLookUpUnit:  success for '%s'\n", unitPath);
    if (Verbosity() != 0)
        CLReport(62, "unit symbol table", unitPath);
    *data = text;
    *size = length;
    return kKXNoErr;
}

// Writes a unit's symbol table to disk. Once the name has been resolved the handle is consumed,
// whether the write succeeds or not; on the earlier returns it is neither untracked nor freed.
KXResult UCBStoreUnit(KXCtx context, const char *name, OSHandle *data, uint32_t)
{
    Trace(__func__);
    char unitName[256];
    if (!name || !NormaliseIncludeName(name, unitName))
        return kKXBadArgument;
    // Storage is off in these states, yet the call succeeds, so the plug-in carries on as if the
    // unit had been written.
    if (gPanels.compiler.sbmState >= 2)
        return kKXNoErr;
    if (!IsCompilerLinker(context))
        return kKXInvalidCallback;
    RequireMainFile(context, __func__);
    if (!data)
        return kKXBadArgument;
    OSSpec spec{};
    uint32_t kind = 0;
    int err;
    if (!gPanels.compiler.outputDir[0]) {
        err = OS_MakeFileSpec(unitName, &spec);
        if (err || OS_IsDir(&spec)) {
            if (gMain.pluginDebug)
                CLPrint("UCBStoreUnit:  '%s' is a bad unit name (%s)\n", unitName, OS_GetErrText(err));
            return kKXBadArgument;
        }
    } else {
        OSPathSpec cwd;
        err = OS_GetCWD(&cwd);
        if (!err)
            err = OS_MakeSpecWithPath(&cwd, unitName, false, &spec, &kind);
        if (err || kind == OS_KIND_DIR) {
            if (gMain.pluginDebug)
                CLPrint("UCBStoreUnit:  '%s' is a bad filename (%s)\n", unitName, OS_GetErrText(err));
            return kKXBadArgument;
        }
    }
    err = OS_NameSpecChangeExtension(&spec.name, UnitExtension(context).c_str(), false);
    if (err) {
        if (gMain.pluginDebug)
            CLPrint("UCBStoreUnit:  could not make precompiled unit form of '%s' (%s)\n", unitName, OS_GetErrText(err));
        return kKXBadArgument;
    }
    char path[256];
    FullPath(&spec, path);
    if (Verbosity() != 0)
        CLReport(61, "unit symbol table", path);
    PluginMem_Untrack(context, data, 1);
    OSFileHandle fh;
    err = OS_OpenFileHandle(&spec, data, true, &fh);
    // A failure on closing counts as a failed write, since data may reach the disk only then.
    if (!err)
        err = OS_CloseFileHandle(&fh);
    FreeHandle(data);
    if (err) {
        CLReportOSError(18, err, "precompiled unit", path);
        return kKXRequestFailed;
    }
    return kKXNoErr;
}

// `data` must be the pointer that UCBLookUpUnit answered, as it is released as file text.
KXResult UCBReleaseUnit(KXCtx context, void *data)
{
    Trace(__func__);
    if (!data)
        return kKXRequestFailed;
    return UCBReleaseFileText(context, static_cast<const char *>(data));
}

// "foo" becomes "foo.p" and "foo.p" stays. The comparison is case-sensitive, so "Foo.P" becomes
// "Foo.P.p". The buffer needs room for the name plus three bytes, and may be the same as `unit`
// because the copy allows overlap.
KXResult UCBUnitNameToFileName(KXCtx, const char *unit, char *fileName)
{
    Trace(__func__);
    if (!unit || !fileName)
        return kKXBadArgument;
    size_t len = std::strlen(unit);
    std::memmove(fileName, unit, len + 1);
    if (len < 2 || std::strcmp(fileName + len - 2, ".p") != 0)
        std::strcat(fileName, ".p");
    return kKXNoErr;
}

KXResult UCBSBMfiles(KXCtx, int16_t)
{
    Trace(__func__);
    return kKXNoErr;
}

// ---------------------------------------------------------------- OS errors

KXResult UCBOSErrorMessage(KXCtx context, const char *text, int16_t error)
{
    Trace(__func__);
    // Zero means no error and shows nothing, whereas UCBOSAlert sends its alert for zero too.
    if (error == 0)
        return kKXNoErr;
    if (CLCheckUserBreak())
        return kKXUserBreak;
    Plugin *plugin = context->shadow ? context->shadow->plugin : nullptr;
    CLStyledMessageDispatch(plugin, nullptr, error, messagetypeAlert, "%\n%\n", text ? text : "", OS_GetErrText(error));
    return kKXNoErr;
}

KXResult UCBOSAlert(KXCtx context, const char *text, int16_t error)
{
    Trace(__func__);
    if (CLCheckUserBreak())
        return kKXUserBreak;
    Plugin *plugin = context->shadow ? context->shadow->plugin : nullptr;
    CLStyledMessageDispatch(plugin, nullptr, error, messagetypeAlert, "%\n(%)\n", text ? text : "",
                            OS_GetErrText(error));
    return kKXNoErr;
}

// ---------------------------------------------------------------- object file specs

KXResult UCBGetSuggestedObjectFileSpec(KXCtx, int32_t number, OSSpec *spec)
{
    Trace(__func__);
    // The number is looked up directly in the target's file list, without the main-file rule of
    // FileOrMain.
    File *file = gTarg ? Files_GetFile(&gTarg->files, number) : nullptr;
    if (!file)
        return kKXFileNotInProject;
    if (!spec)
        return kKXBadArgument;
    // This call must come first, as the spec answered below is read from the File after the output
    // name has been made.
    if (!MakeOutputFileName(file, kOutputObject))
        return kKXRequestFailed;
    *spec = file->outfss;
    return kKXNoErr;
}

KXResult UCBGetStoredObjectFileSpec(KXCtx, int32_t number, OSSpec *spec)
{
    Trace(__func__);
    File *file = gTarg ? Files_GetFile(&gTarg->files, number) : nullptr;
    if (!file)
        return kKXFileNotInProject;
    if (!spec)
        return kKXBadArgument;
    // The output fields are shared by several kinds of output, so the spec is an object file's
    // only while the owner says so. Unlike the suggested spec, none is made up here.
    if (file->outfileowner != kOutputObject) {
        CLInternalError(__FILE__, __LINE__, "Lost stored object file spec for '%s'\n", file->filename);
        return kKXRequestFailed;
    }
    *spec = file->outfss;
    return kKXNoErr;
}

KXResult UCBGetRuntimeSettings(KXCtx context)
{
    Trace(__func__);
    if (!IsCompilerLinker(context))
        return kKXInvalidCallback;
    // The client calls read the settings from the compile part; the
    // context's owned buffers and pair list hold the same blocks, so that
    // they go when the context is released.
    KXCompilerLinkerContext *cl = CL(context);
    // Each of the three blocks is filled once per context; later calls keep what is there, so
    // pointers already handed out stay valid.
    if (!cl->runtimeCommandLine) {
        std::string line;
        // Arguments are joined with single spaces and no quoting: "cc" and "a b" give "cc a b".
        for (int32_t i = 0; gMain.argv && i < gMain.argc; i++) {
            if (i)
                line += ' ';
            line += gMain.argv[i] ? gMain.argv[i] : "";
        }
        cl->runtimeCommandLine = xstrdup(line.c_str());
        cl->ownedBuffer1 = cl->runtimeCommandLine;
    }
    if (!cl->runtimeDirectory) {
        cl->runtimeDirectory = static_cast<OSSpec *>(xcalloc(nullptr, sizeof(OSSpec)));
        // A failure here does not fail the call; it is left in runtimeError for whoever reads the
        // directory.
        cl->runtimeError = OS_GetCWD(&cl->runtimeDirectory->path);
        cl->ownedBuffer2 = cl->runtimeDirectory;
    }
    if (!cl->runtimeEnv) {
        char **env = gMain.envp ? gMain.envp : environ;
        int32_t count = 0;
        while (env && env[count])
            count++;
        // One entry more than the count is allocated, so an empty environment still gets a block
        // and the list ends in a blank entry.
        cl->runtimeEnv =
            static_cast<KXRuntimeEnvEntry *>(xcalloc(nullptr, sizeof(KXRuntimeEnvEntry) * size_t(count + 1)));
        for (int32_t i = 0; i < count; i++) {
            // The split is at the first '=': "A=b=c" gives "A" and "b=c". An entry without one
            // gets an empty value.
            const char *eq = std::strchr(env[i], '=');
            std::string name = eq ? std::string(env[i], size_t(eq - env[i])) : std::string(env[i]);
            cl->runtimeEnv[i].name = xstrdup(name.c_str());
            cl->runtimeEnv[i].value = xstrdup(eq ? eq + 1 : "");
        }
        cl->runtimeEnvCount = count;
        // The entries are handed over below as a flat array of pointers, two per entry; any extra
        // field or padding would break that view.
        static_assert(sizeof(KXRuntimeEnvEntry) == 2 * sizeof(void *));
        cl->ownedPairs = reinterpret_cast<void **>(cl->runtimeEnv);
        cl->ownedPairCount = count;
    }
    return kKXNoErr;
}

KXResult UCBGetModifiedFiles(KXCtx, void *first, void *)
{
    Trace(__func__);
    if (first)
        *static_cast<void **>(first) = nullptr;
    CLInternalError(__FILE__, __LINE__, "KXGetModifiedFiles not implemented!\n");
    return kKXNoErr;
}

// Fails without an internal error report and leaves the count unwritten.
KXResult UCBGetFrameworkCount(KXCtx, int32_t *)
{
    Trace(__func__);
    return kKXRequestFailed;
}

namespace {
KXResult FrameworkEntry(KXCtx, int32_t, KXFrameworkEntryOS *) { return kKXRequestFailed; }
}  // namespace

KXResult UCBGetFrameworkSharedLibrary(KXCtx, int32_t, OSSpec *)
{
    Trace(__func__);
    return kKXRequestFailed;
}

KXResult UCBGetLocationForPlaceholderID(KXCtx, int32_t, OSSpec *)
{
    Trace(__func__);
    CLInternalError(__FILE__, __LINE__, "UCBGetLocationForPlaceholderID not implemented!\n");
    return kKXRequestFailed;
}

// The entries are matched to the slots by position alone. Neighbours of the same signature, such
// as UCBOSErrorMessage and UCBOSAlert, could be swapped without the compiler noticing, so the
// order must follow the struct's declaration.
const KXCompilerLinkerCallbacks gCompilerLinkerCallbacks = {
    UCBCachePrecompiledHeader,
    UCBLoadObjectData,
    UCBStoreObjectData,
    UCBFreeObjectData,
    UCBDisplayLines,
    UCBBeginSubCompile,
    UCBEndSubCompile,
    UCBGetPrecompiledHeaderSpec,
    UCBGetResourceFile,
    UCBPutResourceFile,
    UCBLookUpUnit,
    UCBSBMfiles,
    UCBStoreUnit,
    UCBReleaseUnit,
    UCBUnitNameToFileName,
    UCBOSErrorMessage,
    UCBOSAlert,
    UCBGetModifiedFiles,
    UCBGetSuggestedObjectFileSpec,
    UCBGetStoredObjectFileSpec,
    UCBGetRuntimeSettings,
    UCBGetFrameworkCount,
    FrameworkEntry,
    UCBGetFrameworkSharedLibrary,
    UCBGetLocationForPlaceholderID,
};
