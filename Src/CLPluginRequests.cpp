/*
 * Carries out the requests made of a plug-in, from initialize through compile, parse and link to
 * terminate. The context is created on initialize and stays with the plug-in until terminate; the
 * other senders return false when there is none that suits them. A typical sender checks the
 * panels, resets the common fields with PrepareContext, fills in its own, makes the call and
 * copies back target info where the request can change it. Memory registered through
 * PluginMem_Track hangs off the context's shadow record, and the end of a request frees the
 * entries that are neither kept nor permanent.
 */
#include "Src/OSLib/Assert.h"
#include "Src/CLPluginRequests.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Src/Callbacks/CLBaseCallbacks.h"
#include "Src/Callbacks/CLCompilerLinkerCallbacks.h"
#include "Src/Callbacks/CLParserCallbacks.h"
#include "Src/CLFileOps.h"
#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/Library/PluginAPI.h"
#include "Src/MacEmul/Memory.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/Project/CLProj.h"

namespace {

// Contexts hold the address of this record, so it has to outlive them all.
const KXIDEInfo kIDEInfo = {4, 2, 0, 0, KXDRIVERAPIVERSION};

constexpr OSType kTextFileType = MakeOSType('T', 'E', 'X', 'T');

// Code after an assertion relies on this not returning: SendCompilerRequest, for one, dereferences
// `file` right after its check.
[[noreturn]] void AssertFailed(int line, const char *function, const char *text)
{
    OS_AssertFailed("Src/CLPluginRequests.cpp", line, function, text);
}

// The loop wrapper makes the macro a single statement, usable in an unbraced if. Being a macro, it
// reports the line and function of the place that uses it. The condition is tested in all builds,
// since nothing here switches it off.
#define REQUESTS_ASSERT(cond, text)                                                                                    \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            AssertFailed(__LINE__, __func__, (text));                                                                  \
    } while (0)

int16_t Verbosity() { return gPanels.cmdline.verbose; }

bool IsCompilerLinkerType(OSType type) { return type == KXDROPINCOMPILERTYPE || type == KXDROPINLINKERTYPE; }

// The cast back is valid because NewContext allocated the larger structure and handed out its
// `base`, which has to stay the first member. Null and the other plug-in types give null, which
// callers use as their test for an unsuitable context.
KXCompilerLinkerContext *CompilerLinkerPart(KXPluginPrivateContext *context)
{
    if (!context || !IsCompilerLinkerType(context->pluginType))
        return nullptr;
    return reinterpret_cast<KXCompilerLinkerContext *>(context);
}

KXParserContext *ParserPart(KXPluginPrivateContext *context)
{
    if (!context || context->pluginType != KXDROPINPARSERTYPE)
        return nullptr;
    return reinterpret_cast<KXParserContext *>(context);
}

// Folds the low 32 bits of the address into a bucket number. A handle adds one first, so the two
// kinds of entry for one address differ: 0x00012340 gives 0x12262 as a pointer and 0x12263 as a
// handle before the modulo. Lookup and removal must therefore pass the same isHandle as the
// registration did.
uint32_t Bucket(const void *addr, bool isHandle)
{
    uint32_t a = uint32_t(reinterpret_cast<uintptr_t>(addr));
    return ((a >> 24) ^ (a >> 16) ^ (a >> 8) ^ (a + (isHandle ? 1u : 0u))) % kPluginMemBuckets;
}

// Forgets the nodes of a table (the memory they name stays where it is).
void DropTable(PluginMemTable *table)
{
    if (!table)
        return;
    for (PluginMemNode *&head : table->buckets) {
        while (head) {
            PluginMemNode *next = head->next;
            xfree(head);
            head = next;
        }
    }
    xfree(table);
}

void FreeTrackedMemory(PluginMemNode *node) { PluginMem_FreeNow(node->addr, node->isHandle, node->attached); }

// Mirror of CopyTargetInfoOut; a new field belongs in both, or a plug-in's change to it is lost.
// `fourthFile` on the project side is `linkAgainstFile` on the plug-in side.
void CopyTargetInfoIn(KXTargetInfoContext *to, const ProjTargetInfo *from)
{
    to->outputType = from->outputType;
    to->outfile = from->outfile;
    to->symfile = from->symfile;
    to->runfile = from->runfile;
    to->linkType = from->linkType;
    to->canRun = from->canRun;
    to->canDebug = from->canDebug;
    to->targetCPU = from->targetCPU;
    to->targetOS = from->targetOS;
    to->linkAgainstFile = from->fourthFile;
}

void CopyTargetInfoOut(ProjTargetInfo *to, const KXTargetInfoContext *from)
{
    to->outputType = from->outputType;
    to->outfile = from->outfile;
    to->symfile = from->symfile;
    to->runfile = from->runfile;
    to->linkType = from->linkType;
    to->canRun = from->canRun;
    to->canDebug = from->canDebug;
    to->targetCPU = from->targetCPU;
    to->targetOS = from->targetOS;
    to->fourthFile = from->linkAgainstFile;
}

// Allocates the structure that fits the plug-in type but returns its common base, so the type
// stored in it is what later tells the variants apart. Fields not set here rely on the zero fill:
// PrepareContext, for instance, frees accessPathList before it first assigns it. An unknown type
// ends the program.
KXPluginPrivateContext *NewContext(Plugin *pl, OSType type)
{
    KXPluginPrivateContext *context = nullptr;
    if (type == KXDROPINDRIVERTYPE) {
        context = static_cast<KXPluginPrivateContext *>(xcalloc("context", sizeof(KXPluginPrivateContext)));
    } else if (type == KXDROPINPARSERTYPE) {
        auto *pc = static_cast<KXParserContext *>(xcalloc("context", sizeof(KXParserContext)));
        pc->parserCallbacks = &gParserCallbacks;
        context = &pc->base;
    } else if (IsCompilerLinkerType(type)) {
        auto *cc = static_cast<KXCompilerLinkerContext *>(xcalloc("context", sizeof(KXCompilerLinkerContext)));
        cc->targetInfo = static_cast<KXTargetInfoContext *>(xcalloc("context", sizeof(KXTargetInfoContext)));
        // With no current target yet, the CPU and OS start as wildcards; senders that have target
        // info overwrite them before the call.
        cc->targetInfo->targetCPU = gTarg ? gTarg->cpu : KXANYTYPE;
        cc->targetInfo->targetOS = gTarg ? gTarg->os : KXANYTYPE;
        cc->clCallbacks = &gCompilerLinkerCallbacks;
        context = &cc->base;
    } else {
        CLFatalError("unknown plugin type 0x%08x", type);
    }
    context->shellSignature = KXCONTEXTMAGIC;
    context->pluginType = type;
    context->ideInfo = &kIDEInfo;
    context->callbacks = &gBaseCallbacks;
    context->shadow = static_cast<KXShadowRecord *>(xcalloc("context", sizeof(KXShadowRecord)));
    context->shadow->plugin = pl;
    context->shadow->apiLevel = KXAPILEVEL_PATH;
    return context;
}

// Accepts null, as a context may not have built its lists yet. The subdirectory lists go first
// because they are reached through the arrays freed after them.
void FreeAccessPathCache(KXAccessPathCache *cache)
{
    if (!cache)
        return;
    for (int32_t i = 0; cache->user && i < cache->userCount; i++)
        xfree(cache->user[i].subdirectories);
    for (int32_t i = 0; cache->system && i < cache->systemCount; i++)
        xfree(cache->system[i].subdirectories);
    xfree(cache->user);
    xfree(cache->system);
    xfree(cache);
}

// Releases what the context owns, then the context itself. Dropping the table frees the entries
// but not the memory they name, so tracked memory has to be freed beforehand, as CallAndCleanUp
// does on the terminate path.
void FreeContext(KXPluginPrivateContext *context)
{
    FreeAccessPathCache(context->accessPathList);
    if (KXCompilerLinkerContext *cc = CompilerLinkerPart(context)) {
        xfree(cc->targetInfo);
        xfree(cc->ownedBuffer1);
        xfree(cc->ownedBuffer2);
        // The count is in pairs, so a count of 3 covers the elements 0 to 5.
        for (int32_t i = 0; cc->ownedPairs && i < cc->ownedPairCount; i++) {
            xfree(cc->ownedPairs[2 * i]);
            xfree(cc->ownedPairs[2 * i + 1]);
        }
        xfree(cc->ownedPairs);
    }
    if (context->shadow) {
        DropTable(context->shadow->trackingTable);
        xfree(context->shadow);
    }
    xfree(context);
}

// Calls the plug-in and ends the request: whatever it did not keep is freed.
int32_t CallAndCleanUp(Plugin *pl)
{
    int32_t result = Plugin_Call(pl, pl->context);
    PluginMem_FreeTracked(pl->context);
    return result;
}

// Runs ahead of both parse stages, so each starts from the same values. The context borrows these
// pointers and FreeContext leaves them alone, so they must stay valid through both calls.
void FillParserPart(KXParserContext *pc, KXArgVector *args, OSType cpu, OSType os, int32_t numPlugins,
                    const CLPluginInfo *plugins, int32_t numPanels, const char *const *panelNames,
                    KXArgVector *pluginArgs, KXArgVector *panelArgs)
{
    pc->commandLine = args;
    pc->cpu = cpu;
    pc->os = os;
    pc->numPlugins = numPlugins;
    pc->plugins = plugins;
    pc->numPanels = numPanels;
    pc->panelNames = panelNames;
    pc->pluginArgs = pluginArgs;
    pc->panelArgs = panelArgs;
}

// `verboseMsg` must be the first of two neighbouring messages, the second of which takes the
// plug-in's name as its last argument. With 30 and a file a.c, level 1 prints "Compiling: 'a.c'"
// and level 2 uses 31, which adds "with" and the name; level 0 prints nothing. Link messages have
// no file, hence the optional text.
void ReportWithName(int verboseMsg, Plugin *pl, const char *text = nullptr)
{
    if (Verbosity() >= 2) {
        if (text)
            CLReport(int16_t(verboseMsg + 1), text, Plugin_GetDropInName(pl));
        else
            CLReport(int16_t(verboseMsg + 1), Plugin_GetDropInName(pl));
    } else if (Verbosity() >= 1) {
        if (text)
            CLReport(int16_t(verboseMsg), text);
        else
            CLReport(int16_t(verboseMsg));
    }
}

}  // namespace

// Registers memory for the end-of-request cleanup and returns its entry. The entry belongs to the
// table, so the pointer goes stale when the address is untracked, freed at the end of the request
// or dropped by PrepareContext. The context must have a shadow record.
PluginMemNode *PluginMem_Track(KXPluginPrivateContext *context, void *addr, bool kept, bool isHandle, bool permanent,
                               bool attached)
{
    KXShadowRecord *shadow = context->shadow;
    // PluginMem_FreeTracked removes a table that has become empty, so one may have to be made
    // again between requests.
    if (!shadow->trackingTable)
        shadow->trackingTable = static_cast<PluginMemTable *>(xcalloc("allocation table", sizeof(PluginMemTable)));
    // Entering an address twice would free it twice at the end of the request.
    PluginMemNode *node = PluginMem_Find(context, addr, isHandle);
    if (!node) {
        node = static_cast<PluginMemNode *>(xmalloc("allocation table", sizeof(PluginMemNode)));
        node->addr = addr;
        node->isHandle = isHandle;
        PluginMemNode *&head = shadow->trackingTable->buckets[Bucket(addr, isHandle)];
        node->next = head;
        head = node;
    }
    // The flags are written for an entry that already existed too, so the latest registration
    // decides whether the memory outlives the request.
    node->permanent = permanent;
    node->attached = attached;
    node->kept = kept;
    return node;
}

PluginMemNode *PluginMem_Find(KXPluginPrivateContext *context, void *addr, bool isHandle)
{
    PluginMemTable *table = context->shadow ? context->shadow->trackingTable : nullptr;
    if (!table)
        return nullptr;
    for (PluginMemNode *node = table->buckets[Bucket(addr, isHandle)]; node; node = node->next) {
        if (node->addr == addr && bool(node->isHandle) == isHandle)
            return node;
    }
    return nullptr;
}

// Forgets an address without freeing its memory, which is then up to the caller. An address that
// is not in the table is ignored.
void PluginMem_Untrack(KXPluginPrivateContext *context, void *addr, bool isHandle)
{
    PluginMemTable *table = context->shadow ? context->shadow->trackingTable : nullptr;
    if (!table)
        return;
    // `scan` points at the link that leads to the node, so removing the first entry of a bucket
    // and one further down take the same assignment.
    for (PluginMemNode **scan = &table->buckets[Bucket(addr, isHandle)]; *scan; scan = &(*scan)->next) {
        PluginMemNode *node = *scan;
        if (node->addr == addr && bool(node->isHandle) == isHandle) {
            *scan = node->next;
            xfree(node);
            return;
        }
    }
}

// Frees at once and leaves the table alone, so a tracked address must be untracked as well or it
// will be freed again at the end of the request. Plain memory goes to std::free and so must come
// from malloc or its relatives.
void PluginMem_FreeNow(void *addr, bool isHandle, bool attached)
{
    if (!isHandle) {
        std::free(addr);
        return;
    }
    OSHandle *handle = static_cast<OSHandle *>(addr);
    if (attached) {
        // The Mac handle is found through the OSHandle, so the lookup comes before the free. The
        // detach then writes to a local that is dropped, and the OSHandle record itself is not
        // passed to std::free as it is in the unattached case below.
        Handle mac = MacHandle_FromOSHandle(handle);
        OS_FreeHandle(handle);
        if (mac) {
            OSHandle gone;
            MacHandle_DetachOSHandle(mac, &gone);
        }
        return;
    }
    OS_FreeHandle(handle);
    std::free(handle);
}

bool PluginMem_Release(KXPluginPrivateContext *context, void *addr, bool isHandle)
{
    PluginMemNode *node = PluginMem_Find(context, addr, isHandle);
    if (!node)
        return false;
    // Read now, because untracking frees the node.
    bool attached = node->attached;
    PluginMem_Untrack(context, addr, isHandle);
    PluginMem_FreeNow(addr, isHandle, attached);
    return true;
}

// Frees the entries that are neither permanent nor kept and returns how many stayed. With three
// entries, one of them kept, two are freed, the result is 1 and the table remains. A null context
// or a missing table gives 0.
int32_t PluginMem_FreeTracked(KXPluginPrivateContext *context)
{
    KXShadowRecord *shadow = context ? context->shadow : nullptr;
    PluginMemTable *table = shadow ? shadow->trackingTable : nullptr;
    if (!table)
        return 0;
    int32_t stayed = 0;
    for (PluginMemNode *&head : table->buckets) {
        PluginMemNode **scan = &head;
        while (*scan) {
            PluginMemNode *node = *scan;
            if (node->permanent || node->kept) {
                stayed++;
                scan = &node->next;
                continue;
            }
            *scan = node->next;
            // The node is already unlinked and `scan` now leads to its successor, so it is not
            // advanced here.
            FreeTrackedMemory(node);
            xfree(node);
        }
    }
    if (!stayed) {
        xfree(table);
        // Cleared so that the next PluginMem_Track makes a new table instead of using the freed
        // one.
        shadow->trackingTable = nullptr;
    }
    return stayed;
}

// Resets the fields common to all requests; the parts specific to compilers, linkers and parsers
// are left to the senders. It must run before anything is tracked for the request, because it
// drops the table and such memory would be forgotten without being freed.
void PrepareContext(Plugin *pl, int32_t request)
{
    KXPluginPrivateContext *context = pl->context;
    REQUESTS_ASSERT(context != nullptr, "pl->context");
    KXShadowRecord *shadow = context->shadow;
    // The path lists are discarded below, so both kinds are marked as changed for every request.
    shadow->userPathsChanged = 1;
    shadow->systemPathsChanged = 1;
    shadow->plugin = pl;
    // What stayed from the last request is not carried into this one.
    DropTable(shadow->trackingTable);
    shadow->trackingTable = static_cast<PluginMemTable *>(xcalloc("allocation table", sizeof(PluginMemTable)));

    context->request = request;
    context->apiVersion = KXDRIVERAPIVERSION;
    context->reserved12 = 0;

    OSPathSpec cwd = {};
    OS_GetCWD(&cwd);
    context->projectFile = OSSpec{};
    context->projectFile.path = cwd;
    // The project file is a fixed name in the current directory; nothing here checks that it
    // exists.
    std::snprintf(context->projectFile.name.s, sizeof(context->projectFile.name.s), "%s", "Project.vlp");
    context->outputFileDirectory = OSSpec{};
    // Without a current target, output goes to the working directory.
    context->outputFileDirectory.path = gTarg ? gTarg->outputDirectory : cwd;

    context->shellSignature = KXCONTEXTMAGIC;
    context->pluginType = Plugin_GetPluginType(pl);
    context->numFiles = gTarg ? Files_Count(&gTarg->files) : 0;
    context->numOverlayGroups = gTarg ? Overlays_CountGroups(&gTarg->linkage) : 0;
    context->callbackOSError = 0;
    context->reserved1060 = 0;
    // The lists of the last request may be out of date: the base callbacks
    // rebuild them on demand.
    FreeAccessPathCache(context->accessPathList);
    context->accessPathList = nullptr;
    // Points into the context itself, so it would be wrong in a copy of the structure.
    context->targetDirectory = &context->outputFileDirectory;
}

// Initialize creates the context if there is none and keeps it even when the plug-in reports
// failure. Terminate frees it whatever the result, after the call that still needs it. Terminating
// a plug-in that has no context makes no call and counts as success.
bool SendInitOrTermRequest(Plugin *pl, bool initialize)
{
    if (!pl)
        return false;
    if (gMain.pluginDebug)
        CLReport(initialize ? 51 : 52, Plugin_GetDropInName(pl));

    if (initialize && !pl->context)
        pl->context = NewContext(pl, Plugin_GetPluginType(pl));

    int32_t result = 0;
    if (pl->context) {
        PrepareContext(pl, initialize ? reqInitialize : reqTerminate);
        result = CallAndCleanUp(pl);
    }

    if (!initialize && pl->context) {
        FreeContext(pl->context);
        pl->context = nullptr;
    }
    return result == 0;
}

// Runs one file through a compiler or importer in the mode that `flags` selects, and returns true
// if the plug-in reports 0 or the work can be skipped.
bool SendCompilerRequest(Plugin *pl, File *file, int16_t flags)
{
    REQUESTS_ASSERT(pl && file, "pl && file");
    bool precompiling = false;
    if (flags & kCompileCompile) {
        // Mode 1 forces precompiling and 2 forbids it; other values leave it to the file's
        // mapping. With mode 0 and kExtMapPrecompile set, the file is precompiled.
        uint8_t mode = gPanels.compiler.forcePrecompile;
        precompiling = mode == 1 || (mode != 2 && (file->mappingflags & kExtMapPrecompile));
    }

    // The first matching flag wins, so preprocess together with compile is announced as
    // preprocessing, in line with the `preprocess` field set below. With none of the flags set,
    // the request is a syntax check.
    int msg;
    if (flags & kCompilePreprocess)
        msg = 34;
    else if (flags & kCompileCompile)
        msg = precompiling ? 32 : 30;
    else if (flags & kCompileDependencies)
        msg = 36;
    else if (flags & kCompileDisassemble)
        msg = 46;
    else
        msg = 48;
    ReportWithName(msg, pl, file->filename);

    // An importer's object data that is still current on disk needs no
    // second import.
    if (gPanels.cmdline.state == 3 && (flags & kCompileCompile) && !precompiling) {
        const ObjectFlags *of = pl->cl_cb ? Plugin_CL_GetObjectFlags(pl) : nullptr;
        if (of && (of->flags & kObjectFlagsGeneratesResources) && ObjectDataMatchesDisk(file)) {
            // The plug-in is not called, so the sizes and line count are zeroed rather than left
            // from an earlier run.
            file->codesize = file->udatasize = file->idatasize = file->compiledlines = 0;
            file->objectFlushed = 1;
            return true;
        }
    }

    if (!Plugin_VerifyPanels(pl))
        return false;
    KXCompilerLinkerContext *cc = CompilerLinkerPart(pl->context);
    // A plug-in without a context has no entry point (an executable tool):
    // it fails the request as a call without an entry point would.
    if (!cc)
        return false;
    PrepareContext(pl, reqCompile);
    if (gTarg)
        CopyTargetInfoIn(cc->targetInfo, gTarg->targetinfo);

    cc->sourceFile = file->srcfss;
    cc->sourceText = nullptr;
    cc->sourceTextSize = 0;
    // Text is loaded up front for files of type TEXT; for others the plug-in gets a null text of
    // size 0 and the file specification.
    if (file->filetype == kTextFileType) {
        const char *text = nullptr;
        int32_t length = 0;
        uint16_t dataType = 0;
        if (!gBaseCallbacks.GetFileText ||
            gBaseCallbacks.GetFileText(&cc->base, &file->srcfss, &text, &length, &dataType) != 0) {
            // The callback may have registered memory before it failed, so this early exit needs
            // the cleanup too.
            PluginMem_FreeTracked(&cc->base);
            return false;
        }
        cc->sourceText = text;
        cc->sourceTextSize = length;
    }

    cc->whichFile = file->filenum;
    cc->driverOption = gPanels.cmdline.debugInfo;
    cc->fileID = file->browseFileID;
    std::memcpy(cc->browseOptions, file->browseoptions, sizeof(cc->browseOptions));
    // Bytes 12 onward hold a 16-bit value in host byte order; copying it bytewise avoids any
    // alignment demand on the array.
    std::memcpy(&cc->browseOption16, file->browseoptions + 12, sizeof(cc->browseOption16));
    cc->browseOption8 = file->browseoptions[14];
    cc->recordBrowseInfo = file->recordbrowseinfo;
    // 1 asks for preprocessing, 2 for dependencies and 0 for neither. A dependency run thus has 2
    // here and syntaxCheckOnly off.
    cc->preprocess = (flags & kCompilePreprocess) ? 1 : (flags & kCompileDependencies) ? 2 : 0;
    cc->precompile = precompiling;
    cc->precompile2 = precompiling;
    cc->syntaxCheckOnly = !(flags & (kCompilePreprocess | kCompileCompile | kCompileDependencies));
    cc->isLinking = gPanels.cmdline.state == 3;

    // CallAndCleanUp does not fit here, since the source text has to be released between the call
    // and the cleanup.
    int32_t result = Plugin_Call(pl, &cc->base);
    if (cc->sourceText) {
        // The context's pointer is cleared before the release, so it does not refer to text that
        // is gone. If the plug-in has set the field to null, there is nothing to release.
        const char *text = cc->sourceText;
        cc->sourceText = nullptr;
        cc->sourceTextSize = 0;
        if (gBaseCallbacks.ReleaseFileText)
            gBaseCallbacks.ReleaseFileText(&cc->base, text);
    }
    PluginMem_FreeTracked(&cc->base);
    return result == 0;
}

// A given linker takes precedence and gets the linker's request code; otherwise the file's own
// compiler does the work. Having neither is a failure.
bool SendDisassembleRequest(Plugin *linker, File *file)
{
    REQUESTS_ASSERT(file != nullptr, "file");
    Plugin *pl = linker ? linker : file->compiler;
    if (!pl)
        return false;
    ReportWithName(46, pl, file->filename);
    if (!Plugin_VerifyPanels(pl))
        return false;
    KXCompilerLinkerContext *cc = CompilerLinkerPart(pl->context);
    if (!cc)
        return false;
    PrepareContext(pl, linker ? reqLinkerDisassemble : reqCompilerDisassemble);
    if (gTarg)
        CopyTargetInfoIn(cc->targetInfo, gTarg->targetinfo);
    cc->whichFile = file->filenum;
    cc->sourceFile = file->srcfss;
    cc->sourceText = nullptr;
    cc->sourceTextSize = 0;
    return CallAndCleanUp(pl) == 0;
}

// Asks the linker what it will produce and stores the answer in the target. With no linker, or one
// that is an executable tool, default values are filled in and the request succeeds without a
// call.
bool SendTargetInfoRequest(Target *targ, Plugin *linker, uint32_t linkerDropinFlags)
{
    REQUESTS_ASSERT(targ != nullptr, "targ");
    ProjTargetInfo *info = targ->targetinfo;
    if (!linker || (linkerDropinFlags & kDropInIsExecutableTool)) {
        info->outputType = 1;
        OS_MakeFileSpec("(unknown file)", &info->outfile);
        info->symfile = info->outfile;
        info->runfile = info->outfile;
        info->canRun = 0;
        info->canDebug = 0;
        info->targetCPU = targ->cpu;
        info->targetOS = targ->os;
        info->linkType = 0;
        return true;
    }

    if (Verbosity() >= 2)
        CLReport(50, Plugin_GetDropInName(linker));
    REQUESTS_ASSERT(Plugin_GetPluginType(linker) == KXDROPINLINKERTYPE,
                    "Plugin_GetPluginType(linker) == KXDROPINLINKERTYPE");
    if (!Plugin_VerifyPanels(linker))
        return false;
    KXCompilerLinkerContext *cc = CompilerLinkerPart(linker->context);
    if (!cc)
        return false;
    PrepareContext(linker, reqTargetInfo);
    // The current values go in first, so fields the linker leaves alone survive the copy back,
    // which happens even if the call fails.
    CopyTargetInfoIn(cc->targetInfo, info);
    int32_t result = Plugin_Call(linker, &cc->base);
    CopyTargetInfoOut(info, cc->targetInfo);
    PluginMem_FreeTracked(&cc->base);
    return result == 0;
}

// Parsing takes two calls with a target info request in between, because stage 2 follows the
// linker chosen in stage 1. A failure at any step ends the sequence, and what earlier steps
// changed in the target stays.
bool SendParserRequest(Plugin *parser, Target *targ, KXArgVector *args, OSType cpu, OSType os, int32_t numPlugins,
                       const CLPluginInfo *plugins, int32_t numPanels, const char *const *panelNames,
                       KXArgVector *pluginArgs, KXArgVector *panelArgs, const char *buildDate, const char *buildTime,
                       const void *buildRecord)
{
    REQUESTS_ASSERT(parser && targ, "parser && targ");
    KXParserContext *pc = ParserPart(parser->context);
    if (!pc)
        return false;

    PrepareContext(parser, reqParseStage1);
    FillParserPart(pc, args, cpu, os, numPlugins, plugins, numPanels, panelNames, pluginArgs, panelArgs);
    pc->buildDate = buildDate;
    pc->buildTime = buildTime;
    pc->buildVersion = buildRecord;
    if (CallAndCleanUp(parser) != 0)
        return false;

    // The parser has named the target's linker and its options by now.
    if (!SendTargetInfoRequest(targ, targ->linker, targ->linkerDropinFlags))
        return false;
    // Link types other than 1 and 2 become 0 before stage 2, so a 7 from the linker ends up as 0.
    uint16_t kind = targ->targetinfo->linkType;
    targ->targetinfo->linkType = (kind == 1 || kind == 2) ? kind : 0;

    if (!Plugin_VerifyPanels(parser))
        return false;
    PrepareContext(parser, reqParseStage2);
    FillParserPart(pc, args, cpu, os, numPlugins, plugins, numPanels, panelNames, pluginArgs, panelArgs);
    return CallAndCleanUp(parser) == 0;
}

// Works on the target info passed in, which need not be that of the current target, and updates it
// even when the link fails. If both flags are set, the post-linker message wins over the
// pre-linker one.
bool SendLinkerRequest(Plugin *linker, uint32_t dropinFlags, ProjTargetInfo *targetInfo)
{
    REQUESTS_ASSERT(linker && targetInfo, "linker && targetinfo");
    int msg = (dropinFlags & kLinkerIsPostLinker) ? 44 : (dropinFlags & kLinkerIsPreLinker) ? 42 : 40;
    ReportWithName(msg, linker);
    if (!Plugin_VerifyPanels(linker))
        return false;
    KXCompilerLinkerContext *cc = CompilerLinkerPart(linker->context);
    if (!cc)
        return false;
    PrepareContext(linker, reqLink);
    CopyTargetInfoIn(cc->targetInfo, targetInfo);
    int32_t result = Plugin_Call(linker, &cc->base);
    CopyTargetInfoOut(targetInfo, cc->targetInfo);
    PluginMem_FreeTracked(&cc->base);
    return result == 0;
}

// Serves the log line of message 113; a request missing here is still sent, under the fallback
// text.
const char *StartStopRequestName(int32_t request)
{
    switch (request) {
    case reqProjectBuildStarted: return "reqProjectBuildStarted";
    case reqProjectBuildEnded: return "reqProjectBuildEnded";
    case reqTargetBuildStarted: return "reqTargetBuildStarted";
    case reqTargetBuildEnded: return "reqTargetBuildEnded";
    case reqSubProjectBuildStarted: return "reqSubProjectBuildStarted";
    case reqSubProjectBuildEnded: return "reqSubProjectBuildEnded";
    case reqFileListBuildStarted: return "reqFileListBuildStarted";
    case reqFileListBuildEnded: return "reqFileListBuildEnded";
    case reqTargetLinkStarted: return "reqTargetLinkStarted";
    case reqTargetLinkEnded: return "reqTargetLinkEnded";
    case reqTargetCompileStarted: return "reqTargetCompileStarted";
    case reqTargetCompileEnded: return "reqTargetCompileEnded";
    case reqTargetCompileStartedAgain: return "reqTargetCompileStartedAgain";
    default: return "unknown start/stop request";
    }
}

// Goes to a plug-in of any type that has a context; compilers and linkers also get the current
// target info. Changes they make to it are not copied back.
bool SendStartStopRequest(Plugin *pl, int32_t request)
{
    REQUESTS_ASSERT(pl != nullptr, "pl");
    if (Verbosity() >= 3)
        CLReport(113, StartStopRequestName(request), Plugin_GetDropInName(pl));
    if (!Plugin_VerifyPanels(pl))
        return false;
    if (!pl->context)
        return false;
    PrepareContext(pl, request);
    if (KXCompilerLinkerContext *cc = CompilerLinkerPart(pl->context); cc && gTarg)
        CopyTargetInfoIn(cc->targetInfo, gTarg->targetinfo);
    int32_t result = CallAndCleanUp(pl);
    // The low 16 bits alone decide, so a result of 0x10000 counts as success and 0x10001 as
    // failure.
    return (result & 0xFFFF) == 0;
}
