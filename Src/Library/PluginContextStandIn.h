// STAND-IN for the plug-in context record and the shadow record, which belong
// to the request module (Src/CLPluginRequests). Only the fields the client
// calls read are laid out here, in the interface's order; the request module
// replaces this header with the real records.
#pragma once

#include "Src/OSLib/Posix.h"

#include <cstdint>

struct KXBaseCallbacks;
struct KXCompilerLinkerCallbacks;
struct KXParserCallbacks;
struct KXAccessPathCache;
struct KXIDEInfo;
struct KXArgVector;
struct CLPluginInfo;
struct Plugin;

// The driver's private part of a context.
struct KXShadowRecord {
    Plugin *plugin;
    std::uint32_t apiLevel;          // the plug-in's file-spec level: 3, or 1
    std::uint8_t userPathsChanged;
    std::uint8_t systemPathsChanged;
    void *trackingTable;
};

// `KXTargetInfo` as a context holds it.
#pragma pack(push, 2)
struct KXTargetInfoContext {
    std::uint16_t outputType;
    OSSpec outfile;
    OSSpec symfile;
    OSSpec runfile;
    std::uint16_t linkType;
    std::uint8_t canRun;
    std::uint8_t canDebug;
    std::uint32_t targetCPU;
    std::uint32_t targetOS;
    char args[512];
    char runHelper[512];
    std::uint16_t reserved2574;
    char debugHelper[512];
    OSSpec linkAgainstFile;
    std::uint8_t reserved[4136 - 3600];
};
#pragma pack(pop)

struct KXPluginPrivateContext {
    std::int32_t request;
    std::int32_t apiVersion;
    KXShadowRecord *shadow;
    std::int32_t reserved12;
    OSSpec projectFile;
    OSSpec outputFileDirectory;
    std::uint32_t shellSignature;    // 'KXIE'
    std::uint32_t pluginType;
    std::int32_t numFiles;
    std::int32_t numOverlayGroups;
    std::int32_t callbackOSError;
    std::int32_t reserved1060;
    const KXIDEInfo *ideInfo;
    KXAccessPathCache *accessPathList;
    void *reserved1072;
    const OSSpec *targetDirectory;
    std::uint8_t reserved1080[68];
    const KXBaseCallbacks *callbacks;
};

struct KXRuntimeEnvEntry {
    const char *name;
    const char *value;
};

struct KXCompilerLinkerContext {
    KXPluginPrivateContext base;
    std::int32_t whichFile;
    OSSpec sourceFile;
    const char *sourceText;
    std::int32_t sourceTextSize;
    std::uint8_t precompile;
    std::uint8_t precompile2;
    std::uint8_t preprocess;
    std::uint8_t explicitIncludeSearch;
    std::uint8_t driverOption;
    std::uint8_t shouldCacheHeaders;
    std::uint16_t fileID;
    std::uint32_t browseOptions[3];
    std::uint16_t browseOption16;
    std::uint8_t browseOption8;
    std::uint8_t recordBrowseInfo;
    std::uint8_t reserved1700[16];
    std::uint8_t isLinking;
    std::uint8_t syntaxCheckOnly;
    std::uint8_t reserved1718[26];
    std::int32_t reserved1744;
    // Fields the compiler/linker callbacks use.
    std::uint32_t compileWord;
    std::uint32_t compileOption;
    char *runtimeCommandLine;
    OSSpec *runtimeDirectory;
    std::int32_t runtimeEnvCount;
    KXRuntimeEnvEntry *runtimeEnv;
    std::int32_t runtimeError;
    std::uint16_t disassemblyValue;
    std::uint32_t disassemblyKind;
    std::uint32_t disassemblyWord;
    KXTargetInfoContext *targetInfo;
    void *ownedBuffer1;
    void *ownedBuffer2;
    std::int32_t ownedPairCount;
    void *ownedPairs;
    std::uint8_t reserved2816[20];
    const KXCompilerLinkerCallbacks *clCallbacks;
};

struct KXParserContext {
    KXPluginPrivateContext base;
    const KXArgVector *commandLine;
    std::uint32_t cpu;
    std::uint32_t os;
    const char *buildDate;
    const char *buildTime;
    const void *buildVersion;
    std::int32_t numPlugins;
    const CLPluginInfo *plugins;
    std::int32_t numPanels;
    const char *const *panelNames;
    KXArgVector *pluginArgs;
    KXArgVector *panelArgs;
    const KXParserCallbacks *parserCallbacks;
};

// The callback tables a context carries; the slot order is the interface.
// Records are the framework forms.
struct KXFileEntryInfoOS;
struct IDEFileInfoOS;
struct KXMessageRefOS;
struct KXNewTextDocumentInfo;
struct KXRelativePath;
struct KXObjectDataOS;
struct KXParserAccessPathOS;
struct KXFrameworkEntryOS;
typedef char *Ptr;
typedef Ptr *Handle;

using KXCB = std::int32_t;
using KXCtx = KXPluginPrivateContext *;

struct KXBaseCallbacks {
    KXCB (*GetFileInfo)(KXCtx, std::int32_t file, std::uint8_t fullSearch, KXFileEntryInfoOS *info);
    KXCB (*FindAndLoadFile)(KXCtx, const char *name, IDEFileInfoOS *info);
    KXCB (*GetFileText)(KXCtx, const OSSpec *spec, const char **text, std::int32_t *size,
                        std::uint16_t *dataType);
    KXCB (*ReleaseFileText)(KXCtx, const char *text);
    KXCB (*GetSegmentInfo)(KXCtx, std::int32_t index, void *info);
    KXCB (*GetOverlay1GroupInfo)(KXCtx, std::int32_t group, void *info);
    KXCB (*GetOverlay1Info)(KXCtx, std::int32_t group, std::int32_t overlay, void *info);
    KXCB (*GetOverlay1FileInfo)(KXCtx, std::int32_t group, std::int32_t overlay, std::int32_t index,
                                void *info);
    KXCB (*ReportMessage)(KXCtx, const KXMessageRefOS *ref, const char *line1, const char *line2,
                          std::int16_t kind, std::int32_t number);
    KXCB (*Alert)(KXCtx, const char *, const char *, const char *, const char *);
    KXCB (*ShowStatus)(KXCtx, const char *line1, const char *line2);
    KXCB (*UserBreak)(KXCtx);
    KXCB (*GetNamedPreferences)(KXCtx, const char *name, OSHandle **data);
    KXCB (*StorePluginData)(KXCtx, std::int32_t index, std::uint32_t type, OSHandle *data);
    KXCB (*GetPluginData)(KXCtx, std::int32_t index, std::uint32_t type, OSHandle **data);
    KXCB (*SetModDate)(KXCtx, const OSSpec *spec, std::uint32_t *date, std::uint8_t generated);
    KXCB (*AddProjectEntry)(KXCtx, const OSSpec *spec, std::uint8_t generated, const void *position,
                            std::int32_t *fileNumber);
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
    KXCB (*LookUpUnit)(KXCtx, const char *name, std::uint8_t isDependency, const void **data,
                       std::int32_t *size);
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
