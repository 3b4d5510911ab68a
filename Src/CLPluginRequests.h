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

#include "Src/Library/PluginAPI.h"
#include "Src/MacEmul/MacTypes.h"
#include "Src/OSLib/Posix.h"
#include "Src/Plugins/CLPlugins.h"

struct File;
struct Target;
struct ProjTargetInfo;

// Records handed through the callback slots; their owners define them.
struct KXFileEntryInfo;
struct IDEFileInfo;
struct KXMessageRef;
struct KXNewTextDocumentInfo;
struct KXRelativePath;
struct KXProjectEntryPosition;
struct KXSegmentInfo;
struct KXOverlay1GroupInfo;
struct KXOverlay1Info;
struct KXObjectData;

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

// Plug-in API levels of file specs (see the client library).
constexpr uint32_t kPluginAPILevelMac = 1;
constexpr uint32_t kPluginAPILevelPath = 3;

// One tracked memory block or handle.
struct PluginMemNode {
    PluginMemNode *next;
    void *addr;
    uint8_t isHandle;
    uint8_t permanent;
    uint8_t attached;   // the handle is the one embedded in a Mac-style handle
    uint8_t kept;       // the framework keeps it (object data lent to the plug-in)
};

constexpr int kPluginMemBuckets = 257;

struct PluginMemTable {
    PluginMemNode *buckets[kPluginMemBuckets];
};

// The driver's private part of a context.
struct KXShadowRecord {
    Plugin *plugin;
    uint32_t apiLevel;
    uint8_t userAccessPathsChanged;
    uint8_t systemAccessPathsChanged;
    PluginMemTable *memTable;   // of the current request
};

// The driver information record, the API version in its last word.
struct KXIDEInfo {
    uint16_t majorVersion;
    uint16_t minorVersion;
    uint16_t bugFixVersion;
    uint16_t buildVersion;
    uint32_t dropinAPIVersion;
};

// The cached access-path lists, filled on demand by the base callbacks.
struct KXCachedAccessPath {
    OSSpec path;            // directory part only
    uint8_t recursive;
    int32_t subdirCount;
    OSSpec *subdirs;
};

struct KXAccessPathCache {
    int32_t userCount;
    KXCachedAccessPath *user;
    int32_t systemCount;
    KXCachedAccessPath *system;
};

// An argument vector handed to and filled by the command-line parser.
struct KXArgVector {
    int32_t argc;
    char **argv;
    int32_t reserved;
};

#pragma pack(push, 2)
// The target information as the context holds it.
struct KXTargetInfo {
    uint16_t outputType;   // 0 none, 1 an output file
    OSSpec outfile;
    OSSpec symfile;
    OSSpec runfile;
    uint16_t linkType;     // linker kind
    uint8_t canRun;
    uint8_t canDebug;
    OSType targetCPU;
    OSType targetOS;
    char text1550[512];
    char text2062[512];
    uint16_t word2574;
    char text2576[512];
    OSSpec fourthFile;     // import library of a DLL, else the output file
    uint8_t reserved3600[536];
};
#pragma pack(pop)

// The callback tables the framework serves; the slot order is the
// interface. Slots the framework does not serve are empty.
struct KXBaseCallbacks {
    KXResult (*GetFileInfo)(KXPluginPrivateContext *, int32_t fileNumber, Boolean fullSearch, KXFileEntryInfo *);
    KXResult (*FindAndLoadFile)(KXPluginPrivateContext *, const char *name, IDEFileInfo *);
    KXResult (*GetFileText)(KXPluginPrivateContext *, const OSSpec *, const char **text, int32_t *length,
                            uint16_t *dataType);
    KXResult (*ReleaseFileText)(KXPluginPrivateContext *, const char *text);
    KXResult (*GetSegmentInfo)(KXPluginPrivateContext *, uint16_t segment, KXSegmentInfo *);
    KXResult (*GetOverlay1GroupInfo)(KXPluginPrivateContext *, int32_t group, KXOverlay1GroupInfo *);
    KXResult (*GetOverlay1Info)(KXPluginPrivateContext *, int32_t group, int32_t overlay, KXOverlay1Info *);
    KXResult (*GetOverlay1FileInfo)(KXPluginPrivateContext *, int32_t group, int32_t overlay, int32_t index,
                                    int32_t *fileNumber);
    KXResult (*ReportMessage)(KXPluginPrivateContext *, const KXMessageRef *, const char *text,
                              const char *secondText, int16_t messageType, int32_t errorNumber);
    KXResult (*Alert)(KXPluginPrivateContext *, const char *, const char *, const char *, const char *);
    KXResult (*ShowStatus)(KXPluginPrivateContext *, const char *text, const char *secondText);
    KXResult (*UserBreak)(KXPluginPrivateContext *);
    KXResult (*GetNamedPreferences)(KXPluginPrivateContext *, const char *panelName, OSHandle **data);
    KXResult (*StorePluginData)(KXPluginPrivateContext *, int32_t fileNumber, OSType type, OSHandle *data);
    KXResult (*GetPluginData)(KXPluginPrivateContext *, int32_t fileNumber, OSType type, OSHandle **data);
    KXResult (*SetModDate)(KXPluginPrivateContext *, const OSSpec *, const uint32_t *date, Boolean flag);
    KXResult (*AddProjectEntry)(KXPluginPrivateContext *, const OSSpec *, Boolean generated,
                                const KXProjectEntryPosition *, int32_t *fileNumber);
    KXResult (*CreateNewTextDocument)(KXPluginPrivateContext *, const KXNewTextDocumentInfo *);
    KXResult (*AllocateMemory)(KXPluginPrivateContext *, int32_t size, Boolean permanent, void **out);
    KXResult (*FreeMemory)(KXPluginPrivateContext *, void *memory, Boolean permanent);
    KXResult (*AllocMemHandle)(KXPluginPrivateContext *, int32_t size, Boolean temporary, OSHandle **out);
    KXResult (*FreeMemHandle)(KXPluginPrivateContext *, OSHandle *);
    KXResult (*GetMemHandleSize)(KXPluginPrivateContext *, OSHandle *, int32_t *size);
    KXResult (*ResizeMemHandle)(KXPluginPrivateContext *, OSHandle *, int32_t size);
    KXResult (*LockMemHandle)(KXPluginPrivateContext *, OSHandle *, Boolean moveHigh, void **out);
    KXResult (*UnlockMemHandle)(KXPluginPrivateContext *, OSHandle *);
    KXResult (*SecretAttachHandle)(KXPluginPrivateContext *, Handle, OSHandle **out);
    KXResult (*SecretDetachHandle)(KXPluginPrivateContext *, OSHandle *, Handle *out);
    KXResult (*SecretPeekHandle)(KXPluginPrivateContext *, OSHandle *, Handle *out);
    void *reserved29[5];
    KXResult (*GetTargetName)(KXPluginPrivateContext *, char *buffer, int16_t size);
    KXResult (*CacheAccessPathList)(KXPluginPrivateContext *);
    KXResult (*PreDialog)(KXPluginPrivateContext *);
    KXResult (*PostDialog)(KXPluginPrivateContext *);
    KXResult (*PreFileAction)(KXPluginPrivateContext *, const OSSpec *);
    KXResult (*PostFileAction)(KXPluginPrivateContext *, const OSSpec *);
    KXResult (*NoOperation40)(KXPluginPrivateContext *);
    KXResult (*NoOperation41)(KXPluginPrivateContext *);
    KXResult (*ResolveRelativePath)(KXPluginPrivateContext *, const KXRelativePath *, OSSpec *out,
                                    Boolean create);
    KXResult (*FindLogicalDirectory)(KXPluginPrivateContext *, int32_t directoryId, OSSpec *out);
    KXResult (*OpenFileInEditor)(KXPluginPrivateContext *, const OSSpec *);
    KXResult (*RemoveProjectEntry)(KXPluginPrivateContext *, const OSSpec *);
    KXResult (*GetNamedGlobalPreferences)(KXPluginPrivateContext *, const char *panelName, OSHandle **data);
    KXResult (*SetFileDirty)(KXPluginPrivateContext *, const OSSpec *);
    KXResult (*GetFileTextExtended)(KXPluginPrivateContext *, const OSSpec *, uint32_t flags, const char **text,
                                    int32_t *length, uint16_t *dataType);
    KXResult (*ReleaseFileTextExtended)(KXPluginPrivateContext *, const char *text);
};
static_assert(sizeof(KXBaseCallbacks) == 50 * sizeof(void *));

struct KXCompilerLinkerCallbacks {
    KXResult (*CachePrecompiledHeader)(KXPluginPrivateContext *, const OSSpec *, OSHandle *text);
    KXResult (*LoadObjectData)(KXPluginPrivateContext *, int32_t fileNumber, OSHandle **data);
    KXResult (*StoreObjectData)(KXPluginPrivateContext *, int32_t fileNumber, KXObjectData *);
    KXResult (*FreeObjectData)(KXPluginPrivateContext *, int32_t fileNumber, OSHandle *data);
    KXResult (*DisplayLines)(KXPluginPrivateContext *, int32_t lines);
    void *BeginSubCompile;
    void *EndSubCompile;
    KXResult (*GetPrecompiledHeaderSpec)(KXPluginPrivateContext *, OSSpec *out, const char *target);
    void *GetResourceFile;
    void *PutResourceFile;
    KXResult (*LookUpUnit)(KXPluginPrivateContext *, const char *unitName, Boolean isDependency,
                           const void **data, int32_t *size);
    void *SBMfiles;
    KXResult (*StoreUnit)(KXPluginPrivateContext *, const char *unitName, OSHandle *data, uint32_t tag);
    KXResult (*ReleaseUnit)(KXPluginPrivateContext *, void *unitData);
    KXResult (*UnitNameToFileName)(KXPluginPrivateContext *, const char *unitName, char *fileName);
    KXResult (*OSErrorMessage)(KXPluginPrivateContext *, const char *text, int16_t error);
    KXResult (*OSAlert)(KXPluginPrivateContext *, const char *text, int16_t error);
    void *GetModifiedFiles;
    KXResult (*GetSuggestedObjectFileSpec)(KXPluginPrivateContext *, int32_t fileNumber, OSSpec *out);
    KXResult (*GetStoredObjectFileSpec)(KXPluginPrivateContext *, int32_t fileNumber, OSSpec *out);
    KXResult (*GetRuntimeSettings)(KXPluginPrivateContext *);
    void *GetFrameworkCount;
    void *GetFrameworkEntry;
    void *GetFrameworkSharedLibrary;
    void *GetLocationForPlaceholderID;
};
static_assert(sizeof(KXCompilerLinkerCallbacks) == 25 * sizeof(void *));

struct KXParserAccessPath;
struct KXParserCallbacks {
    KXResult (*ParserAddAccessPath)(KXPluginPrivateContext *, const KXParserAccessPath *);
    KXResult (*ParserSwapAccessPaths)(KXPluginPrivateContext *);
    KXResult (*ParserSetNamedPreferences)(KXPluginPrivateContext *, const char *panelName, OSHandle *data);
    KXResult (*ParserSetFileOutputName)(KXPluginPrivateContext *, int32_t fileNumber, int16_t outputKind,
                                        const char *name);
    KXResult (*ParserSetOutputFileDirectory)(KXPluginPrivateContext *, const OSSpec *directory);
    KXResult (*ParserAddOverlay1Group)(KXPluginPrivateContext *, const char *name, const uint32_t *address,
                                       int32_t *groupNumber);
    KXResult (*ParserAddOverlay1)(KXPluginPrivateContext *, const char *name, int32_t groupNumber,
                                  int32_t *overlayNumber);
    KXResult (*ParserAddSegment)(KXPluginPrivateContext *, const char *name, uint16_t attributes,
                                 int32_t *segmentNumber);
    KXResult (*ParserSetSegment)(KXPluginPrivateContext *, uint16_t segmentNumber, const char *name,
                                 uint16_t attributes);
};
static_assert(sizeof(KXParserCallbacks) == 9 * sizeof(void *));

// The context: the base part every plug-in gets ('cldr' contexts are only
// this).
struct KXPluginPrivateContext {
    int32_t request;
    int32_t apiversion;
    KXShadowRecord *shadow;
    int32_t reserved12;
    OSSpec projectFile;            // "Project.vlp" in the working directory
    OSSpec outputFileDirectory;
    OSType magic;                  // KXCONTEXTMAGIC
    OSType pluginType;
    int32_t numFiles;
    int32_t numOverlayGroups;
    int32_t callbackOSError;       // set by the served callbacks, read by the plug-in
    int32_t reserved1060;
    const KXIDEInfo *ideInfo;
    KXAccessPathCache *accessPathList;
    void *reserved1072;
    OSSpec *outputFileDirectoryRef;   // &outputFileDirectory
    uint8_t reserved1080[68];
    const KXBaseCallbacks *callbacks;
};

// 'Comp' and 'Link' contexts.
struct KXCompilerLinkerContext {
    KXPluginPrivateContext base;
    int32_t whichfile;             // project file number of the main file
    OSSpec sourcefile;             // the main file
    const char *sourcetext;        // its text for a 'TEXT' file, else none
    int32_t sourcetextsize;
    uint8_t precompile;
    uint8_t autoprecompile;        // set together with precompile
    uint8_t preprocess;            // 1 preprocess, 2 find dependencies
    uint8_t reserved1679;
    uint8_t debuginfo;
    uint8_t reserved1681;
    uint16_t browseFileID;
    uint32_t browseOptions[3];
    uint16_t browseOption12;
    uint8_t browseOption14;
    uint8_t recordbrowseinfo;
    uint8_t reserved1700[16];
    uint8_t isLinking;             // the build links
    uint8_t noCodeRequest;         // syntax check or disassembly
    uint8_t reserved1718[26];
    int32_t reserved1744;
    uint8_t callbackData[1048];    // the compiler-linker callbacks' own fields
    KXTargetInfo *targetinfo;
    void *ownedBuffer1;
    void *ownedBuffer2;
    int32_t ownedPairCount;
    void **ownedPairs;             // ownedPairCount x {pointer, pointer}
    uint8_t reserved2816[20];
    const KXCompilerLinkerCallbacks *callbacks;
};

// 'Pars' contexts.
struct KXParserContext {
    KXPluginPrivateContext base;
    KXArgVector *args;
    OSType cpu;
    OSType os;
    const char *buildDate;
    const char *buildTime;
    const void *buildRecord;
    int32_t numPlugins;
    const CLPluginInfo *plugins;
    int32_t numPanels;
    const char *const *panelNames;
    KXArgVector *pluginArgs;       // one per plug-in, filled by the parser
    KXArgVector *panelArgs;        // one per panel
    const KXParserCallbacks *callbacks;
};

namespace requests_layout {
constexpr size_t P = sizeof(void *);
constexpr size_t at(size_t off32, size_t off64) { return P == 4 ? off32 : off64; }
}  // namespace requests_layout

static_assert(sizeof(PluginMemNode) == requests_layout::at(12, 24));
static_assert(sizeof(KXShadowRecord) == requests_layout::at(16, 24));
static_assert(offsetof(KXShadowRecord, apiLevel) == requests_layout::at(4, 8));
static_assert(sizeof(KXIDEInfo) == 12);
static_assert(sizeof(KXArgVector) == requests_layout::at(12, 24));
static_assert(sizeof(KXTargetInfo) == 4136);
static_assert(offsetof(KXTargetInfo, outfile) == 2);
static_assert(offsetof(KXTargetInfo, symfile) == 514);
static_assert(offsetof(KXTargetInfo, runfile) == 1026);
static_assert(offsetof(KXTargetInfo, linkType) == 1538);
static_assert(offsetof(KXTargetInfo, canRun) == 1540);
static_assert(offsetof(KXTargetInfo, canDebug) == 1541);
static_assert(offsetof(KXTargetInfo, targetCPU) == 1542);
static_assert(offsetof(KXTargetInfo, targetOS) == 1546);
static_assert(offsetof(KXTargetInfo, text2062) == 2062);
static_assert(offsetof(KXTargetInfo, word2574) == 2574);
static_assert(offsetof(KXTargetInfo, text2576) == 2576);
static_assert(offsetof(KXTargetInfo, fourthFile) == 3088);

static_assert(offsetof(KXPluginPrivateContext, apiversion) == 4);
static_assert(offsetof(KXPluginPrivateContext, shadow) == 8);
static_assert(offsetof(KXPluginPrivateContext, projectFile) == requests_layout::at(16, 20));
static_assert(offsetof(KXPluginPrivateContext, outputFileDirectory) == requests_layout::at(528, 532));
static_assert(offsetof(KXPluginPrivateContext, magic) == requests_layout::at(1040, 1044));
static_assert(offsetof(KXPluginPrivateContext, pluginType) == requests_layout::at(1044, 1048));
static_assert(offsetof(KXPluginPrivateContext, numFiles) == requests_layout::at(1048, 1052));
static_assert(offsetof(KXPluginPrivateContext, numOverlayGroups) == requests_layout::at(1052, 1056));
static_assert(offsetof(KXPluginPrivateContext, callbackOSError) == requests_layout::at(1056, 1060));
static_assert(offsetof(KXPluginPrivateContext, ideInfo) == requests_layout::at(1064, 1072));
static_assert(offsetof(KXPluginPrivateContext, accessPathList) == requests_layout::at(1068, 1080));
static_assert(offsetof(KXPluginPrivateContext, outputFileDirectoryRef) == requests_layout::at(1076, 1096));
static_assert(offsetof(KXPluginPrivateContext, reserved1080) == requests_layout::at(1080, 1104));
static_assert(offsetof(KXPluginPrivateContext, callbacks) == requests_layout::at(1148, 1176));
static_assert(sizeof(KXPluginPrivateContext) == requests_layout::at(1152, 1184));

static_assert(offsetof(KXCompilerLinkerContext, whichfile) == requests_layout::at(1152, 1184));
static_assert(offsetof(KXCompilerLinkerContext, sourcefile) == requests_layout::at(1156, 1188));
static_assert(offsetof(KXCompilerLinkerContext, sourcetext) == requests_layout::at(1668, 1704));
static_assert(offsetof(KXCompilerLinkerContext, sourcetextsize) == requests_layout::at(1672, 1712));
static_assert(offsetof(KXCompilerLinkerContext, precompile) == requests_layout::at(1676, 1716));
static_assert(offsetof(KXCompilerLinkerContext, preprocess) == requests_layout::at(1678, 1718));
static_assert(offsetof(KXCompilerLinkerContext, debuginfo) == requests_layout::at(1680, 1720));
static_assert(offsetof(KXCompilerLinkerContext, browseFileID) == requests_layout::at(1682, 1722));
static_assert(offsetof(KXCompilerLinkerContext, browseOptions) == requests_layout::at(1684, 1724));
static_assert(offsetof(KXCompilerLinkerContext, browseOption12) == requests_layout::at(1696, 1736));
static_assert(offsetof(KXCompilerLinkerContext, recordbrowseinfo) == requests_layout::at(1699, 1739));
static_assert(offsetof(KXCompilerLinkerContext, isLinking) == requests_layout::at(1716, 1756));
static_assert(offsetof(KXCompilerLinkerContext, noCodeRequest) == requests_layout::at(1717, 1757));
static_assert(offsetof(KXCompilerLinkerContext, reserved1744) == requests_layout::at(1744, 1784));
static_assert(offsetof(KXCompilerLinkerContext, callbackData) == requests_layout::at(1748, 1788));
static_assert(offsetof(KXCompilerLinkerContext, targetinfo) == requests_layout::at(2796, 2840));
static_assert(offsetof(KXCompilerLinkerContext, ownedPairCount) == requests_layout::at(2808, 2864));
static_assert(offsetof(KXCompilerLinkerContext, ownedPairs) == requests_layout::at(2812, 2872));
static_assert(offsetof(KXCompilerLinkerContext, callbacks) == requests_layout::at(2836, 2904));
static_assert(sizeof(KXCompilerLinkerContext) == requests_layout::at(2840, 2912));

static_assert(offsetof(KXParserContext, args) == requests_layout::at(1152, 1184));
static_assert(offsetof(KXParserContext, cpu) == requests_layout::at(1156, 1192));
static_assert(offsetof(KXParserContext, buildDate) == requests_layout::at(1164, 1200));
static_assert(offsetof(KXParserContext, numPlugins) == requests_layout::at(1176, 1224));
static_assert(offsetof(KXParserContext, plugins) == requests_layout::at(1180, 1232));
static_assert(offsetof(KXParserContext, numPanels) == requests_layout::at(1184, 1240));
static_assert(offsetof(KXParserContext, panelNames) == requests_layout::at(1188, 1248));
static_assert(offsetof(KXParserContext, callbacks) == requests_layout::at(1200, 1272));
static_assert(sizeof(KXParserContext) == requests_layout::at(1204, 1280));

// The request senders: true when the plug-in answered 0.
void PrepareContext(Plugin *pl, int32_t request);
bool SendInitOrTermRequest(Plugin *pl, bool initialize);
bool SendCompilerRequest(Plugin *pl, File *file, int16_t flags);
bool SendDisassembleRequest(Plugin *linker, File *file);
bool SendTargetInfoRequest(Target *targ, Plugin *linker, uint32_t linkerDropinFlags);
bool SendParserRequest(Plugin *parser, Target *targ, KXArgVector *args, OSType cpu, OSType os,
                       int32_t numPlugins, const CLPluginInfo *plugins, int32_t numPanels,
                       const char *const *panelNames, KXArgVector *pluginArgs, KXArgVector *panelArgs,
                       const char *buildDate, const char *buildTime, const void *buildRecord);
bool SendLinkerRequest(Plugin *linker, uint32_t dropinFlags, ProjTargetInfo *targetInfo);
bool SendStartStopRequest(Plugin *pl, int32_t request);

// The name of a build notification code, or "unknown start/stop request".
const char *StartStopRequestName(int32_t request);

// Memory a plug-in got through the callbacks during the current request.
// Memory blocks come from malloc; a handle is a malloc'ed OSHandle record
// with its data, unless it is attached (the one embedded in a MacHandle).
PluginMemNode *PluginMem_Track(KXPluginPrivateContext *context, void *addr, bool kept, bool isHandle,
                               bool permanent, bool attached);
PluginMemNode *PluginMem_Find(KXPluginPrivateContext *context, void *addr, bool isHandle);
void PluginMem_Untrack(KXPluginPrivateContext *context, void *addr, bool isHandle);
// Frees everything not permanent or kept; answers how many nodes stayed.
int32_t PluginMem_FreeTracked(KXPluginPrivateContext *context);
