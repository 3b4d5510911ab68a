/*
 * Runs the compile phase and sends build notifications. CompileEntry walks the target's files in
 * order, passes each marked file that goes to a plug-in to CompileFile, then writes the dependency
 * rules for the pchs list and finishes the dependency output. CompileFile takes the requested
 * stages in a fixed order and skips the rest once one fails, because later stages read what
 * earlier ones left in the File record. The include cache is opened and closed within
 * CompileEntry, the browse table within each CompileFile call. Notifications take a separate path,
 * from a code to plug-in flag bits to a request.
 */
#include "Src/CLFileOps.h"

#include <cstdint>
#include <cstring>

#include "Src/CLBrowse.h"
#include "Src/CLDependencies.h"
#include "Src/CLLinkerProcess.h"
#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/CLPluginRequests.h"
#include "Src/Envir/CLIO.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"

namespace {

constexpr uint32_t kCompilerCanDisassemble = 0x02000000u;
constexpr uint32_t kCompilerGeneratesResources = 0x40000000u;

// The target's running totals for the size report.
struct Totals {
    uint32_t lines;
    uint32_t code;
    uint32_t idata;
    uint32_t udata;
};
// Starts at zero as a static object and is not reset here, so the sums run over the whole process.
Totals gTotals;

// A null plug-in, or one without drop-in flags, counts as having no bits set, so the result can be
// tested directly.
uint32_t FlagsOf(Plugin *pl)
{
    if (!pl)
        return 0;
    const DropInFlags *df = Plugin_GetDropInFlags(pl);
    return df ? df->dropinflags : 0;
}

bool CanRunAsDisassembler(uint32_t flags)
{
    return (flags & kDropInIsExecutableTool) && !(flags & kLinkerCantDisassemble);
}

// A start at 1000 ms read at 3500 ms reports 2.5 seconds. The last three strings only fill the
// message, such as quotes around a file name.
void ReportSeconds(int32_t startMs, const char *what, const char *a, const char *b, const char *c)
{
    double seconds = double(OS_GetMilliseconds() - startMs) / 1000.0;
    CLReport(24, seconds, what, a, b, c);
}

void DumpPaths(Paths *paths, bool showNone)
{
    if (showNone && Paths_Count(paths) == 0) {
        CLReport(85, "(none)", "");
        return;
    }
    for (uint16_t i = 0; i < Paths_Count(paths); i++) {
        Path *path = Paths_GetPath(paths, i);
        if (!path)
            CLFatalError("Assertion failed: %s (%s)\n", "path != ((void *)0)", "Src/CLFileOps");
        bool def = path->flags & kPathFlagDefault;
        bool rec = path->recursive != nullptr;
        CLReport(85, path->spec->s, def && rec ? " [d] [r]" : def ? " [d]" : rec ? " [r]" : "");
        // Below verbosity 3 the [r] mark is the only sign that a path has subdirectories.
        if (rec && gPanels.cmdline.verbose >= 3) {
            for (uint16_t j = 0; j < Paths_Count(path->recursive); j++) {
                Path *sub = Paths_GetPath(path->recursive, j);
                if (!sub)
                    CLFatalError("Assertion failed: %s (%s)\n", "sub", "Src/CLFileOps");
                CLReport(85, "\t", sub->spec->s);
            }
        }
    }
}

// Chooses who disassembles the file: its own compiler if able, then the linker or pre-linker, and
// last a disassembler registered for the target's CPU and OS. The result goes to *ok, which is set
// on every path.
void Disassembly(File *file, bool *ok)
{
    if (!MakeOutputFileName(file, kOutputDisassembly)) {
        *ok = false;
        return;
    }
    const CmdLinePanel &cl = gPanels.cmdline;
    const CmdLineCompilerPanel &cp = gPanels.compiler;
    const ObjectFlags *of = Plugin_CL_GetObjectFlags(file->compiler);
    // A creator or type set in the panel wins. Zero there falls back to the compiler's object
    // flags, and stays zero if it has none.
    OSType creator = cp.disFileCreator ? cp.disFileCreator : of ? of->disFileCreator : 0;
    OSType type = cp.disFileType ? cp.disFileType : of ? of->disFileType : 0;

    if (file->dropinflags & kCompilerCanDisassemble) {
        *ok = SendDisassembleRequest(nullptr, file) && WriteTextOutput(file, kOutputDisassembly, creator, type);
        return;
    }

    Plugin *tool = nullptr;
    uint32_t flags = 0;
    bool process = false;
    Plugin *linker = gTarg->linker;
    Plugin *pre = gTarg->preLinker;
    uint32_t lf = gTarg->linkerDropinFlags;
    uint32_t pf = gTarg->preLinkerDropinFlags;
    // External programs are tried before in-process plug-ins, so a pre-linker that is a program is
    // preferred to a linker that is a plug-in, even if that linker can disassemble too.
    if (linker && CanRunAsDisassembler(lf)) {
        tool = linker, flags = lf, process = true;
    } else if (pre && CanRunAsDisassembler(pf)) {
        tool = pre, flags = pf, process = true;
    } else if (linker && !(lf & kLinkerCantDisassemble)) {
        tool = linker, flags = lf;
    } else if (pre && !(pf & kLinkerCantDisassemble)) {
        tool = pre, flags = pf;
    } else if (Plugin *d = Plugins_GetDisassembler(nullptr, gTarg->cpu, gTarg->os)) {
        tool = d, flags = FlagsOf(d), process = (flags & kDropInIsExecutableTool) != 0;
    }
    if (!tool) {
        const char *compiler = Plugin_GetDropInName(file->compiler);
        if (linker)
            CLReportError(58, compiler, Plugin_GetDropInName(linker), file->filename);
        else
            CLReportError(57, compiler, file->filename);
        *ok = false;
        return;
    }
    if (!process) {
        *ok = SendDisassembleRequest(tool, file) && WriteTextOutput(file, kOutputDisassembly, creator, type);
        return;
    }
    bool named = (file->outputsRequested & kOutputDisassembly) != 0;
    char path[OS_SPEC_FIELD * 2];
    OS_SpecToString(&file->outfss, path, sizeof path);
    // Output is redirected only when the to-disk switch is off. With the switch on, ExecuteLinker
    // can pass the same path to the tool with -o, and a redirect as well would aim two writers at
    // one file.
    const char *redirect = named && !(cl.toDisk & kOutputDisassembly) ? path : nullptr;
    *ok = ExecuteLinker(tool, flags, file, redirect, nullptr) != 0;
    // This path does not go through WriteTextOutput, as the tool itself produces the file, so the
    // written mark is set here.
    if (named && *ok)
        file->outputsWritten |= kOutputDisassembly;
}

// The stages of one file; false when the file failed.
bool CompileFile(File *file)
{
    const CmdLinePanel &cl = gPanels.cmdline;
    const CmdLineCompilerPanel &cp = gPanels.compiler;
    int32_t start = OS_GetMilliseconds();
    Browser_Initialize(&gBrowseTable);
    // Must come before any compiler request, because include searches try the primary path, here
    // the source file's own directory, ahead of all access paths.
    Deps_ChangePrimaryPath(file->srcfss.path.s, true);
    bool ok = true;
    const char *compilerName = Plugin_GetDropInName(file->compiler);
    const ObjectFlags *of = Plugin_CL_GetObjectFlags(file->compiler);
    auto creatorOf = [](uint32_t panel, uint32_t flags) { return panel ? panel : flags; };

    // The last argument selects the mode: 0 is the syntax check, sent only when no output stage
    // was asked for, 1 preprocesses and 2 compiles.
    if (!(cl.stages & (kOutputPreprocessed | kOutputObject | kOutputDisassembly | kOutputDependencies)))
        ok = SendCompilerRequest(file->compiler, file, 0);

    if (ok && (cl.stages & kOutputPreprocessed)) {
        if (file->dropinflags & kCompilerCanPreprocess) {
            ok = SendCompilerRequest(file->compiler, file, 1) && MakeOutputFileName(file, kOutputPreprocessed) &&
                 WriteTextOutput(file, kOutputPreprocessed, creatorOf(cp.ppFileCreator, of ? of->ppFileCreator : 0),
                                 creatorOf(cp.ppFileType, of ? of->ppFileType : 0));
        } else {
            // Only a warning: ok stays true, so a compile requested in the same run still goes
            // ahead.
            CLReportWarning(53, compilerName, file->filename);
        }
    }

    if (ok && (cl.stages & (kOutputObject | kOutputDisassembly))) {
        // A forcePrecompile of 1 forces precompiling, 2 forbids it, and other values leave it to
        // the file mapping. With kMappingPrecompile set, 0 gives true and 2 gives false.
        bool precompile =
            cp.forcePrecompile == 1 || (cp.forcePrecompile != 2 && (file->mappingflags & kMappingPrecompile));
        if (!(file->dropinflags & kCompilerCanPrecompile) && precompile) {
            CLReportWarning(54, compilerName, file->filename);
        } else {
            if (!cp.browserEnabled) {
                std::memset(file->browseoptions, 0, sizeof file->browseoptions);
                file->recordbrowseinfo = 0;
                file->browseFileID = 0;
            } else {
                std::memset(file->browseoptions, 1, sizeof file->browseoptions);
                char path[OS_SPEC_FIELD * 2];
                OS_SpecToString(&file->srcfss, path, sizeof path);
                uint16_t id = 0;
                int added = Browser_AddFile(&gBrowseTable, path, &id);
                file->recordbrowseinfo = added < 0 ? 1 : 0;
                file->browseFileID = id;
                if (cl.verbose >= 2)
                    CLReport(22, path, int(id));
            }
            ok = SendCompilerRequest(file->compiler, file, 2);
            if (ok) {
                if (file->dropinflags & kCompilerGeneratesResources)
                    file->entryFlags[kEntryFlagCompiledResource] = 1;
                else if (file->dropinflags & kCompilerGeneratesCode)
                    file->entryFlags[kEntryFlagCompiledPlain] = 1;
                // Catches a compiler that reports success but leaves nothing to link: when the
                // object is meant for the linker, there must be object data in memory, flushed
                // data or a written object file.
                if ((file->dropinflags & kCompilerGeneratesCode) && (file->objectUsage & kObjectToLinker) &&
                    !file->objectdata && !file->objectFlushed && !(file->outputsWritten & kOutputObject)) {
                    CLReportError(96, "compiling", file->filename);
                    ok = false;
                }
            }
            // Outside state 2 nothing is stored here. ExecuteLinker calls StoreObjectData itself
            // when it needs a file's object path.
            if (ok && cl.state == 2)
                ok = StoreObjectData(file);
            // Flushing waits until the disk copy matches, so object data without an equal copy on
            // disk is kept.
            if (ok && file->objectdata && !file->objectFlushed && ObjectDataMatchesDisk(file))
                FlushObjectData(file);
        }
    }

    if (ok && (cl.stages & kOutputDependencies))
        ok = WriteDependencies(file, true);

    if (ok && (cl.stages & kOutputDisassembly))
        Disassembly(file, &ok);

    if (ok && cl.verbose >= 1 && (cl.stages & kOutputObject)) {
        CLReport(25, int(file->compiledlines));
        CLReport(26, int(file->codesize), "bytes", int(file->idatasize), "bytes", int(file->udatasize), "bytes");
    }
    // Files that failed add nothing to the totals.
    if (ok) {
        if (cl.verbose >= 1)
            gTotals.lines += file->compiledlines;
        gTotals.code += file->codesize;
        gTotals.idata += file->idatasize;
        gTotals.udata += file->udatasize;
    }
    // Reached on success and failure alike, because the stages above clear ok instead of
    // returning. A new early return would have to terminate the browse table itself.
    Browser_Terminate(&gBrowseTable);
    if (ok && cl.timeWorking) {
        if (cl.verbose == 0)
            ReportSeconds(start, "compile", "'", file->filename, "'");
        else
            ReportSeconds(start, "compile", "", "", "");
    }
    return ok;
}

}  // namespace

void DumpFileAndPathInfo()
{
    bool comp = gMain.pluginType == KXDROPINCOMPILERTYPE;
    CLReport(84, comp ? "User include search paths ([d] = default, [r] = recursive)"
                      : "Library search paths ([d] = default, [r] = recursive)");
    // A linker run prints both lists under one heading, so an empty user list stays silent there
    // and leaves "(none)" to the system list.
    DumpPaths(&gTarg->userPaths, comp);
    if (comp)
        CLReport(84, "System include search paths ([d] = default, [r] = recursive)");
    DumpPaths(&gTarg->sysPaths, true);
    CLReport(84, comp ? "Files in project (relative to CWD)" : "Link order for project (relative to CWD)");
    for (File *file = gTarg->files.files; file; file = file->next) {
        bool isVirtual = gTarg->virtualFiles && VFiles_FindFile(gTarg->virtualFiles, file->filename);
        if (isVirtual) {
            CLReport(85, file->filename, "\t(virtual file)");
        } else {
            char rel[OS_SPEC_FIELD * 2];
            OS_SpecToStringRelative(&file->srcfss, nullptr, rel, sizeof rel);
            CLReport(85, rel, "");
        }
    }
}

// A failed file ends the walk with 1, unless switchesAfterErrors is set. In that case the walk
// goes on and the failure shows only in the final result.
int CompileEntry()
{
    const CmdLinePanel &cl = gPanels.cmdline;
    const CmdLineCompilerPanel &cp = gPanels.compiler;
    int32_t start = OS_GetMilliseconds();
    IncludeCache_Initialize();
    if (cl.verbose >= 2)
        DumpFileAndPathInfo();
    // This has to succeed before any file is compiled. The early return skips the common exit, so
    // the cache is closed here as well.
    if (!SendTargetInfoRequest(gTarg, gTarg->linker, gTarg->linkerDropinFlags)) {
        IncludeCache_Terminate();
        return 1;
    }

    int result = 0;
    bool failedKeptGoing = false;
    int handled = 0;
    int ignored = 0;
    // The count is read again on each round, so a file appended during the walk would be visited
    // too.
    for (int32_t i = 0; i < Files_Count(&gTarg->files); i++) {
        if (cl.verbose >= 3)
            IncludeCache_Report();
        File *file = Files_GetFile(&gTarg->files, i);
        if (!file || !file->needsCompiling)
            continue;
        // Cleared before the work and whatever its outcome, so AnyFileNeedsCompile afterwards sees
        // only files that were not reached or were marked again.
        file->needsCompiling = 0;
        if (file->outfileowner == 0)
            file->outfileowner = kOutputObject;
        bool ok = true;
        if (file->sourceUsage & kActionSendToPlugin) {
            if (!file->compiler)
                CLFatalError("Assertion failed: %s (%s)\n", "file->compiler", "CompileEntry");
            ok = CompileFile(file);
            handled++;
        } else if (file->mappingflags & kMappingResourceFile) {
            // A resource file is its own output: the source path becomes the output path, and
            // without data in memory it is marked as already flushed.
            file->outfss = file->srcfss;
            if (!file->objectdata)
                file->objectFlushed = 1;
            handled++;
        } else if (!(file->sourceUsage & kActionLinkFile)) {
            // A file the linker reads itself (a module-definition file) is
            // used, though nothing here compiles it.
            ignored++;
        }
        // Tested before ok, so that a file that failed because the user broke off gives 2 and not
        // 1. The failure branch asks again in case the break came in between.
        if (CLCheckUserBreak()) {
            result = 2;
            break;
        }
        if (!ok) {
            if (cp.switchesAfterErrors) {
                // Remembers the failure, since the message counts are cleared next and result
                // stays 0 while the walk goes on.
                failedKeptGoing = true;
                CLClearMessageCounts();
            } else {
                result = CLCheckUserBreak() ? 2 : 1;
                break;
            }
        }
    }

    if (cl.verbose >= 3)
        IncludeCache_Report();
    // Files that failed while the walk kept going do not prevent this step, because result is
    // still 0 for them.
    if (result == 0 && (cl.stages & kOutputDependencies)) {
        for (int32_t i = 0; i < Files_Count(&gTarg->pchs); i++) {
            File *file = Files_GetFile(&gTarg->pchs, i);
            if (!file || WriteDependencies(file, false))
                continue;
            if (cp.switchesAfterErrors) {
                failedKeptGoing = true;
                CLClearMessageCounts();
            } else {
                result = CLCheckUserBreak() ? 2 : 1;
                break;
            }
        }
    }

    IncludeCache_Terminate();
    if (failedKeptGoing && result == 0)
        result = 1;
    // Runs on every way out of the loops and is told whether all went well. Its own failure makes
    // the result 1, even after a user break.
    if (!FinishDependencyOutput(result == 0))
        result = 1;
    if (result == 0) {
        // For a single file the totals would only repeat that file's own sizes.
        if (cl.verbose >= 1 && handled > 1)
            CLReport(27, int(gTotals.code), "bytes", int(gTotals.idata), "bytes", int(gTotals.udata), "bytes");
        if (cl.timeWorking)
            ReportSeconds(start, "compile", "", "", "project");
        // Files the linker reads itself count as neither ignored nor handled, so a project made up
        // only of those gives no warning.
        if (ignored && !handled && (gTarg->linker || gTarg->preLinker))
            CLReportWarning(29);
    }
    return result;
}

// Files without a compiler are marked too; CompileEntry sorts them out by their usage and mapping
// flags.
void MarkAllFilesForCompile()
{
    for (File *file = gTarg->files.files; file; file = file->next)
        file->needsCompiling = 1;
}

bool AnyFileNeedsCompile()
{
    for (File *file = gTarg->files.files; file; file = file->next)
        if (file->compiler && file->needsCompiling)
            return true;
    return false;
}

namespace {

// Passed through Plugins_Apply as its untyped argument. Each bit is the flag a plug-in of that
// kind must carry to be told; 0 leaves that kind out.
struct Notification {
    int code;
    uint32_t compilerBit;
    uint32_t linkerBit;
};

// Returns 1 only when a request was sent and failed. A plug-in that is passed over returns 0, the
// same as success.
int NotifyPlugin(Plugin *pl, void *arg)
{
    const Notification *n = static_cast<const Notification *>(arg);
    OSType type = Plugin_GetPluginType(pl);
    uint32_t wanted;
    if (type == KXDROPINCOMPILERTYPE)
        wanted = n->compilerBit;
    else if (type == KXDROPINLINKERTYPE)
        wanted = n->linkerBit;
    else
        return 0;
    if (!wanted || !pl->cl_cb || !Plugin_CL_MatchesTarget(pl, gMain.cpu, gMain.os, false))
        return 0;
    const DropInFlags *df = Plugin_GetDropInFlags(pl);
    if (!df || !(df->dropinflags & wanted))
        return 0;
    return SendStartStopRequest(pl, n->code) ? 0 : 1;
}

}  // namespace

// Code -12, for example, goes to compilers with bit 0x4000 and linkers with bit 0x80000, while -14
// sets only a linker bit and so reaches no compiler.
int SendBuildNotification(int code)
{
    Notification n = {code, 0, 0};
    switch (code) {
    case -20:
    case -17:
    case -16: n.compilerBit = 0x00000800u; break;
    case -15:
    case -14: n.linkerBit = 0x00040000u; break;
    case -13:
    case -12:
        n.compilerBit = 0x00004000u;
        n.linkerBit = 0x00080000u;
        break;
    case -11:
    case -10:
        n.compilerBit = 0x00008000u;
        n.linkerBit = 0x00100000u;
        break;
    case -9:
    case -8:
        n.compilerBit = 0x00010000u;
        n.linkerBit = 0x00200000u;
        break;
    case -7:
    case -6:
        n.compilerBit = 0x00020000u;
        n.linkerBit = 0x00400000u;
        break;
    default: CLInternalError(__FILE__, __LINE__, "Unknown request %d", code); return 1;
    }
    return Plugins_Apply(NotifyPlugin, &n);
}
