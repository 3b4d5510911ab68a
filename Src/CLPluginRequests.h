// Requests to plug-ins and the plug-in context.
//
// Every call into a plug-in is a request: a request code in the plug-in's
// context, handed to its entry point. The context is also the plug-in's only
// way back into the framework: it carries the callback tables and the
// driver's private shadow record, which tracks the memory the plug-in gets
// through the callbacks during one request; what the plug-in did not ask to
// keep is freed when the request returns.
//
// The context and the records it points to are shared with the plug-ins: host
// byte order, field order fixed, offsets pinned below for 4-byte pointers (the
// programs' native form) and for the 8-byte pointers of this host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Src/MacEmul/MacTypes.h"
#include "Src/OSLib/Posix.h"
#include "Src/Plugins/CLPlugins.h"

struct File;
struct Target;
struct ProjTargetInfo;

// Records of the plug-in API client library that the context points to or
// that the callback slots hand through (framework forms).
struct KXIDEInfo;
struct KXArgVector;
struct KXAccessPathCache;
struct KXFileEntryInfoOS;
struct IDEFileInfoOS;
struct KXMessageRefOS;
struct KXNewTextDocumentInfo;
struct KXRelativePath;
struct KXObjectDataOS;
struct KXParserAccessPathOS;
struct KXFrameworkEntryOS;

using KXResult = std::int32_t;

constexpr OSType KXCONTEXTMAGIC = MakeOSType('K', 'X', 'I', 'E');

// Request codes.
enum : int32_t {
    reqInitialize = -2,
    reqTerminate = -1,
    reqProjectBuildStarted = -6,
    reqProjectBuildEnded = -7,
    reqTargetBuildStarted = -8,
    reqTargetBuildEnded = -9,
    reqSubProjectBuildStarted = -10,
    reqSubProjectBuildEnded = -11,
    reqFileListBuildStarted = -12,
    reqFileListBuildEnded = -13,
    reqTargetLinkStarted = -14,
    reqTargetLinkEnded = -15,
    reqTargetCompileStarted = -16,
    reqTargetCompileEnded = -17,
    reqTargetCompileStartedAgain = -20,
    reqCompile = 0,              // compiler: one file
    reqLink = 0,                 // linker
    reqLinkerDisassemble = 1,    // linker: one file
    reqCompilerDisassemble = 2,  // compiler: one file
    reqTargetInfo = 2,           // linker
    reqParseStage1 = 1,          // parser
    reqParseStage2 = 2,
};

// Action flags of a compile request.
enum : int16_t {
    kCompileSyntaxCheck = 0,
    kCompilePreprocess = 1,
    kCompileCompile = 2,
    kCompileDisassemble = 4,
    kCompileDependencies = 8,
};

// One tracked memory block or handle.
struct PluginMemNode {
    PluginMemNode *next;
    void *addr;
    uint8_t isHandle;
    uint8_t permanent;
    uint8_t attached;  // the handle is the one embedded in a MacHandle
    uint8_t kept;      // the framework keeps it (object data lent to the plug-in)
};

constexpr int kPluginMemBuckets = 257;

struct PluginMemTable {
    PluginMemNode *buckets[kPluginMemBuckets];
};

// The driver's private part of a context.
struct KXShadowRecord {
    Plugin *plugin;
    uint32_t apiLevel;  // the plug-in's file-spec level: 3, or 1
    uint8_t userPathsChanged;
    uint8_t systemPathsChanged;
    PluginMemTable *trackingTable;  // of the current request
};

#pragma pack(push, 2)
// The target information as a context holds it.
struct KXTargetInfoContext {
    uint16_t outputType;  // 0 none, 1 an output file
    OSSpec outfile;
    OSSpec symfile;
    OSSpec runfile;
    uint16_t linkType;  // linker kind
    uint8_t canRun;
    uint8_t canDebug;
    OSType targetCPU;
    OSType targetOS;
    char args[512];
    char runHelper[512];
    uint16_t reserved2574;
    char debugHelper[512];
    OSSpec linkAgainstFile;  // import library of a DLL, else the output file
    uint8_t reserved[4136 - 3600];
};
#pragma pack(pop)

// The callback tables the framework serves; the slot order is the
// interface. Slots the framework does not serve are empty.
using KXCB = std::int32_t;
using KXCtx = KXPluginPrivateContext *;

struct KXBaseCallbacks {
    KXCB (*GetFileInfo)(KXCtx, std::int32_t file, std::uint8_t fullSearch, KXFileEntryInfoOS *info);
    KXCB (*FindAndLoadFile)(KXCtx, const char *name, IDEFileInfoOS *info);
    KXCB (*GetFileText)(KXCtx, const OSSpec *spec, const char **text, std::int32_t *size, std::uint16_t *dataType);
    KXCB (*ReleaseFileText)(KXCtx, const char *text);
    KXCB (*GetSegmentInfo)(KXCtx, std::int32_t index, void *info);
    KXCB (*GetOverlay1GroupInfo)(KXCtx, std::int32_t group, void *info);
    KXCB (*GetOverlay1Info)(KXCtx, std::int32_t group, std::int32_t overlay, void *info);
    KXCB (*GetOverlay1FileInfo)(KXCtx, std::int32_t group, std::int32_t overlay, std::int32_t index, void *info);
    KXCB (*ReportMessage)
    (KXCtx, const KXMessageRefOS *ref, const char *line1, const char *line2, std::int16_t kind, std::int32_t number);
    KXCB (*Alert)(KXCtx, const char *, const char *, const char *, const char *);
    KXCB (*ShowStatus)(KXCtx, const char *line1, const char *line2);
    KXCB (*UserBreak)(KXCtx);
    KXCB (*GetNamedPreferences)(KXCtx, const char *name, OSHandle **data);
    KXCB (*StorePluginData)(KXCtx, std::int32_t index, std::uint32_t type, OSHandle *data);
    KXCB (*GetPluginData)(KXCtx, std::int32_t index, std::uint32_t type, OSHandle **data);
    KXCB (*SetModDate)(KXCtx, const OSSpec *spec, std::uint32_t *date, std::uint8_t generated);
    KXCB (*AddProjectEntry)
    (KXCtx, const OSSpec *spec, std::uint8_t generated, const void *position, std::int32_t *fileNumber);
    KXCB (*CreateNewTextDocument)(KXCtx, const KXNewTextDocumentInfo *info);
    KXCB (*AllocateMemory)(KXCtx, std::uint32_t size, std::uint8_t permanent, void **out);
    KXCB (*FreeMemory)(KXCtx, void *memory, std::uint8_t permanent);
    KXCB (*AllocMemHandle)(KXCtx, std::uint32_t size, std::uint8_t temporary, OSHandle **out);
    KXCB (*FreeMemHandle)(KXCtx, OSHandle *handle);
    KXCB (*GetMemHandleSize)(KXCtx, OSHandle *handle, std::uint32_t *size);
    KXCB (*ResizeMemHandle)(KXCtx, OSHandle *handle, std::uint32_t size);
    KXCB (*LockMemHandle)(KXCtx, OSHandle *handle, std::uint8_t moveHigh, void **out);
    KXCB (*UnlockMemHandle)(KXCtx, OSHandle *handle);
    KXCB (*SecretAttachHandle)(KXCtx, Handle handle, OSHandle **out);
    KXCB (*SecretDetachHandle)(KXCtx, OSHandle *handle, Handle *out);
    KXCB (*SecretPeekHandle)(KXCtx, OSHandle *handle, Handle *out);
    void *reserved29[5];
    KXCB (*GetTargetName)(KXCtx, char *buffer, std::int16_t size);
    KXCB (*CacheAccessPathList)(KXCtx);
    KXCB (*PreDialog)(KXCtx);
    KXCB (*PostDialog)(KXCtx);
    KXCB (*PreFileAction)(KXCtx, const OSSpec *spec);
    KXCB (*PostFileAction)(KXCtx, const OSSpec *spec);
    KXCB (*reserved40)(KXCtx);
    KXCB (*reserved41)(KXCtx);
    KXCB (*ResolveRelativePath)(KXCtx, const KXRelativePath *path, OSSpec *spec, std::uint8_t create);
    KXCB (*FindLogicalDirectory)(KXCtx, std::int32_t id, OSSpec *spec);
    KXCB (*OpenFileInEditor)(KXCtx, const OSSpec *spec);
    KXCB (*RemoveProjectEntry)(KXCtx, const OSSpec *spec);
    KXCB (*GetNamedGlobalPreferences)(KXCtx, const char *name, OSHandle **data);
    KXCB (*SetFileDirty)(KXCtx, const OSSpec *spec, std::uint32_t flag);
    KXCB (*GetFileTextExtended)(KXCtx, const OSSpec *spec, void *, void *, void *, void *);
    KXCB (*ReleaseFileTextExtended)(KXCtx, const char *text);
};

struct KXCompilerLinkerCallbacks {
    KXCB (*CachePrecompiledHeader)(KXCtx, const OSSpec *spec, OSHandle *text);
    KXCB (*LoadObjectData)(KXCtx, std::int32_t file, OSHandle **data);
    KXCB (*StoreObjectData)(KXCtx, std::int32_t file, const KXObjectDataOS *data);
    KXCB (*FreeObjectData)(KXCtx, std::int32_t file, OSHandle *data);
    KXCB (*DisplayLines)(KXCtx, std::int32_t lines);
    KXCB (*BeginSubCompile)(KXCtx, std::int32_t file, KXPluginPrivateContext **sub);
    KXCB (*EndSubCompile)(KXCtx);
    KXCB (*GetPrecompiledHeaderSpec)(KXCtx, OSSpec *spec, const char *target);
    KXCB (*GetResourceFile)(KXCtx, const OSSpec *spec);
    KXCB (*PutResourceFile)(KXCtx, const char *prompt, const char *name, const OSSpec *spec);
    KXCB (*LookUpUnit)(KXCtx, const char *name, std::uint8_t isDependency, const void **data, std::int32_t *size);
    KXCB (*SBMfiles)(KXCtx, std::int16_t count);
    KXCB (*StoreUnit)(KXCtx, const char *name, OSHandle *data, std::uint32_t tag);
    KXCB (*ReleaseUnit)(KXCtx, void *data);
    KXCB (*UnitNameToFileName)(KXCtx, const char *unit, char *fileName);
    KXCB (*OSErrorMessage)(KXCtx, const char *text, std::int16_t error);
    KXCB (*OSAlert)(KXCtx, const char *text, std::int16_t error);
    KXCB (*GetModifiedFiles)(KXCtx, void *first, void *second);
    KXCB (*GetSuggestedObjectFileSpec)(KXCtx, std::int32_t file, OSSpec *spec);
    KXCB (*GetStoredObjectFileSpec)(KXCtx, std::int32_t file, OSSpec *spec);
    KXCB (*GetRuntimeSettings)(KXCtx);
    KXCB (*GetFrameworkCount)(KXCtx, std::int32_t *count);
    KXCB (*GetFrameworkEntry)(KXCtx, std::int32_t index, KXFrameworkEntryOS *entry);
    KXCB (*GetFrameworkSharedLibrary)(KXCtx, std::int32_t index, OSSpec *spec);
    KXCB (*GetLocationForPlaceholderID)(KXCtx, std::int32_t id, OSSpec *spec);
};

struct KXParserCallbacks {
    KXCB (*AddAccessPath)(KXCtx, const KXParserAccessPathOS *path);
    KXCB (*SwapAccessPaths)(KXCtx);
    KXCB (*SetNamedPreferences)(KXCtx, const char *name, OSHandle *data);
    KXCB (*SetFileOutputName)(KXCtx, std::int32_t file, std::int16_t kind, const char *name);
    KXCB (*SetOutputFileDirectory)(KXCtx, const OSSpec *spec);
    KXCB (*AddOverlay1Group)(KXCtx, const char *name, const std::uint32_t *address, std::int32_t *group);
    KXCB (*AddOverlay1)(KXCtx, const char *name, std::int32_t group, std::int32_t *overlay);
    KXCB (*AddSegment)(KXCtx, const char *name, std::int16_t attributes, std::int32_t *segment);
    KXCB (*SetSegment)(KXCtx, std::int32_t segment, const char *name, std::int16_t attributes);
};

static_assert(sizeof(KXBaseCallbacks) == 50 * sizeof(void *));
static_assert(sizeof(KXCompilerLinkerCallbacks) == 25 * sizeof(void *));
static_assert(sizeof(KXParserCallbacks) == 9 * sizeof(void *));

// The context: the base part every plug-in gets ('cldr' contexts are only
// this).
struct KXPluginPrivateContext {
    int32_t request;
    int32_t apiVersion;  // of the driver: 15
    KXShadowRecord *shadow;
    int32_t reserved12;
    OSSpec projectFile;  // "Project.vlp" in the working directory
    OSSpec outputFileDirectory;
    OSType shellSignature;  // KXCONTEXTMAGIC
    OSType pluginType;
    int32_t numFiles;
    int32_t numOverlayGroups;
    int32_t callbackOSError;  // set by the served callbacks, read by the plug-in
    int32_t reserved1060;
    const KXIDEInfo *ideInfo;
    KXAccessPathCache *accessPathList;
    void *reserved1072;
    const OSSpec *targetDirectory;  // &outputFileDirectory
    uint8_t reserved1080[68];
    const KXBaseCallbacks *callbacks;
};

struct KXRuntimeEnvEntry {
    const char *name;
    const char *value;
};

// 'Comp' and 'Link' contexts.
struct KXCompilerLinkerContext {
    KXPluginPrivateContext base;
    int32_t whichFile;       // project file number of the main file
    OSSpec sourceFile;       // the main file
    const char *sourceText;  // its text for a 'TEXT' file, else none
    int32_t sourceTextSize;
    uint8_t precompile;
    uint8_t precompile2;  // set together with precompile
    uint8_t preprocess;   // 1 preprocess, 2 find dependencies
    uint8_t explicitIncludeSearch;
    uint8_t driverOption;  // generate debugging information
    uint8_t shouldCacheHeaders;
    uint16_t fileID;  // browse file id of the main file
    uint32_t browseOptions[3];
    uint16_t browseOption16;
    uint8_t browseOption8;
    uint8_t recordBrowseInfo;
    uint8_t reserved1700[16];
    uint8_t isLinking;        // the build links
    uint8_t syntaxCheckOnly;  // neither preprocess, compile nor dependencies
    uint8_t reserved1718[26];
    int32_t reserved1744;
    union {
        struct {  // what the compiler-linker callbacks keep here
            uint32_t compileWord;
            uint32_t compileOption;
            char *runtimeCommandLine;
            OSSpec *runtimeDirectory;
            int32_t runtimeEnvCount;
            KXRuntimeEnvEntry *runtimeEnv;
            int32_t runtimeError;
            uint16_t disassemblyValue;
            uint32_t disassemblyKind;
            uint32_t disassemblyWord;
        };
        uint8_t callbackData[1048];
    };
    KXTargetInfoContext *targetInfo;
    void *ownedBuffer1;
    void *ownedBuffer2;
    int32_t ownedPairCount;
    void **ownedPairs;  // ownedPairCount x {pointer, pointer}
    uint8_t reserved2816[20];
    const KXCompilerLinkerCallbacks *clCallbacks;
};

// 'Pars' contexts.
struct KXParserContext {
    KXPluginPrivateContext base;
    const KXArgVector *commandLine;
    OSType cpu;
    OSType os;
    const char *buildDate;
    const char *buildTime;
    const void *buildVersion;  // none in these programs
    int32_t numPlugins;
    const CLPluginInfo *plugins;
    int32_t numPanels;
    const char *const *panelNames;
    KXArgVector *pluginArgs;  // one per plug-in, filled by the parser
    KXArgVector *panelArgs;   // one per panel
    const KXParserCallbacks *parserCallbacks;
};

namespace requests_layout {
constexpr size_t P = sizeof(void *);
constexpr size_t at(size_t off32, size_t off64) { return P == 4 ? off32 : off64; }
}  // namespace requests_layout

static_assert(sizeof(PluginMemNode) == requests_layout::at(12, 24));
static_assert(sizeof(KXShadowRecord) == requests_layout::at(16, 24));
static_assert(offsetof(KXShadowRecord, apiLevel) == requests_layout::at(4, 8));
static_assert(sizeof(KXTargetInfoContext) == 4136);
static_assert(offsetof(KXTargetInfoContext, outfile) == 2);
static_assert(offsetof(KXTargetInfoContext, symfile) == 514);
static_assert(offsetof(KXTargetInfoContext, runfile) == 1026);
static_assert(offsetof(KXTargetInfoContext, linkType) == 1538);
static_assert(offsetof(KXTargetInfoContext, canRun) == 1540);
static_assert(offsetof(KXTargetInfoContext, canDebug) == 1541);
static_assert(offsetof(KXTargetInfoContext, targetCPU) == 1542);
static_assert(offsetof(KXTargetInfoContext, targetOS) == 1546);
static_assert(offsetof(KXTargetInfoContext, args) == 1550);
static_assert(offsetof(KXTargetInfoContext, runHelper) == 2062);
static_assert(offsetof(KXTargetInfoContext, reserved2574) == 2574);
static_assert(offsetof(KXTargetInfoContext, debugHelper) == 2576);
static_assert(offsetof(KXTargetInfoContext, linkAgainstFile) == 3088);

static_assert(offsetof(KXPluginPrivateContext, apiVersion) == 4);
static_assert(offsetof(KXPluginPrivateContext, shadow) == 8);
static_assert(offsetof(KXPluginPrivateContext, projectFile) == requests_layout::at(16, 20));
static_assert(offsetof(KXPluginPrivateContext, outputFileDirectory) == requests_layout::at(528, 532));
static_assert(offsetof(KXPluginPrivateContext, shellSignature) == requests_layout::at(1040, 1044));
static_assert(offsetof(KXPluginPrivateContext, pluginType) == requests_layout::at(1044, 1048));
static_assert(offsetof(KXPluginPrivateContext, numFiles) == requests_layout::at(1048, 1052));
static_assert(offsetof(KXPluginPrivateContext, numOverlayGroups) == requests_layout::at(1052, 1056));
static_assert(offsetof(KXPluginPrivateContext, callbackOSError) == requests_layout::at(1056, 1060));
static_assert(offsetof(KXPluginPrivateContext, ideInfo) == requests_layout::at(1064, 1072));
static_assert(offsetof(KXPluginPrivateContext, accessPathList) == requests_layout::at(1068, 1080));
static_assert(offsetof(KXPluginPrivateContext, targetDirectory) == requests_layout::at(1076, 1096));
static_assert(offsetof(KXPluginPrivateContext, reserved1080) == requests_layout::at(1080, 1104));
static_assert(offsetof(KXPluginPrivateContext, callbacks) == requests_layout::at(1148, 1176));
static_assert(sizeof(KXPluginPrivateContext) == requests_layout::at(1152, 1184));

static_assert(offsetof(KXCompilerLinkerContext, whichFile) == requests_layout::at(1152, 1184));
static_assert(offsetof(KXCompilerLinkerContext, sourceFile) == requests_layout::at(1156, 1188));
static_assert(offsetof(KXCompilerLinkerContext, sourceText) == requests_layout::at(1668, 1704));
static_assert(offsetof(KXCompilerLinkerContext, sourceTextSize) == requests_layout::at(1672, 1712));
static_assert(offsetof(KXCompilerLinkerContext, precompile) == requests_layout::at(1676, 1716));
static_assert(offsetof(KXCompilerLinkerContext, preprocess) == requests_layout::at(1678, 1718));
static_assert(offsetof(KXCompilerLinkerContext, driverOption) == requests_layout::at(1680, 1720));
static_assert(offsetof(KXCompilerLinkerContext, fileID) == requests_layout::at(1682, 1722));
static_assert(offsetof(KXCompilerLinkerContext, browseOptions) == requests_layout::at(1684, 1724));
static_assert(offsetof(KXCompilerLinkerContext, browseOption16) == requests_layout::at(1696, 1736));
static_assert(offsetof(KXCompilerLinkerContext, recordBrowseInfo) == requests_layout::at(1699, 1739));
static_assert(offsetof(KXCompilerLinkerContext, isLinking) == requests_layout::at(1716, 1756));
static_assert(offsetof(KXCompilerLinkerContext, syntaxCheckOnly) == requests_layout::at(1717, 1757));
static_assert(offsetof(KXCompilerLinkerContext, reserved1744) == requests_layout::at(1744, 1784));
static_assert(offsetof(KXCompilerLinkerContext, callbackData) == requests_layout::at(1748, 1792));
static_assert(offsetof(KXCompilerLinkerContext, targetInfo) == requests_layout::at(2796, 2840));
static_assert(offsetof(KXCompilerLinkerContext, ownedPairCount) == requests_layout::at(2808, 2864));
static_assert(offsetof(KXCompilerLinkerContext, ownedPairs) == requests_layout::at(2812, 2872));
static_assert(offsetof(KXCompilerLinkerContext, clCallbacks) == requests_layout::at(2836, 2904));
static_assert(sizeof(KXCompilerLinkerContext) == requests_layout::at(2840, 2912));

static_assert(offsetof(KXParserContext, commandLine) == requests_layout::at(1152, 1184));
static_assert(offsetof(KXParserContext, cpu) == requests_layout::at(1156, 1192));
static_assert(offsetof(KXParserContext, buildDate) == requests_layout::at(1164, 1200));
static_assert(offsetof(KXParserContext, numPlugins) == requests_layout::at(1176, 1224));
static_assert(offsetof(KXParserContext, plugins) == requests_layout::at(1180, 1232));
static_assert(offsetof(KXParserContext, numPanels) == requests_layout::at(1184, 1240));
static_assert(offsetof(KXParserContext, panelNames) == requests_layout::at(1188, 1248));
static_assert(offsetof(KXParserContext, parserCallbacks) == requests_layout::at(1200, 1272));
static_assert(sizeof(KXParserContext) == requests_layout::at(1204, 1280));

// The request senders: true when the plug-in answered 0.
void PrepareContext(Plugin *pl, int32_t request);
bool SendInitOrTermRequest(Plugin *pl, bool initialize);
bool SendCompilerRequest(Plugin *pl, File *file, int16_t flags);
bool SendDisassembleRequest(Plugin *linker, File *file);
bool SendTargetInfoRequest(Target *targ, Plugin *linker, uint32_t linkerDropinFlags);
bool SendParserRequest(Plugin *parser, Target *targ, KXArgVector *args, OSType cpu, OSType os, int32_t numPlugins,
                       const CLPluginInfo *plugins, int32_t numPanels, const char *const *panelNames,
                       KXArgVector *pluginArgs, KXArgVector *panelArgs, const char *buildDate, const char *buildTime,
                       const void *buildRecord);
bool SendLinkerRequest(Plugin *linker, uint32_t dropinFlags, ProjTargetInfo *targetInfo);
bool SendStartStopRequest(Plugin *pl, int32_t request);

// The name of a build notification code, or "unknown start/stop request".
const char *StartStopRequestName(int32_t request);

// Memory a plug-in got through the callbacks during the current request.
// Memory blocks come from malloc; a handle is a malloc'ed OSHandle record
// with its data, unless it is attached (the one embedded in a MacHandle).
PluginMemNode *PluginMem_Track(KXPluginPrivateContext *context, void *addr, bool kept, bool isHandle, bool permanent,
                               bool attached);
PluginMemNode *PluginMem_Find(KXPluginPrivateContext *context, void *addr, bool isHandle);
void PluginMem_Untrack(KXPluginPrivateContext *context, void *addr, bool isHandle);
// Frees a block or handle as the end of a request does: an attached handle
// goes with its MacHandle, a plain one with its record.
void PluginMem_FreeNow(void *addr, bool isHandle, bool attached);
// Forgets a tracked block or handle and frees it now; false when untracked.
bool PluginMem_Release(KXPluginPrivateContext *context, void *addr, bool isHandle);
// Frees everything not permanent or kept; answers how many nodes stayed.
int32_t PluginMem_FreeTracked(KXPluginPrivateContext *context);
