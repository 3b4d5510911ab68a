// The base callbacks: the operations every plug-in reaches through the table
// its context carries. They receive and answer the framework's own forms
// (OSSpec file specs, OS times in seconds, OSHandle memory handles); the
// client library converts from the plug-in's API level before calling.
#pragma once

#include <cstdint>

#include "Src/CLPluginRequests.h"
#include "Src/Library/PluginAPI.h"
#include "Src/OSLib/Posix.h"

struct File;
struct KXPluginPrivateContext;

// Results the callbacks answer besides those of the client library.
enum : KXResult {
    kCBBadSegment = 513,
    kCBUnitsDisabled = 514,
};

// Records handed through the base slots in the framework's form.
#pragma pack(push, 2)
struct KXRelativePath {
    int16_t version;     // 0 or 1
    int16_t pathType;    // 0 absolute, 1 project-relative, 2 and 3 logical directories
    int16_t pathFormat;  // 3: the text is taken as it is
    char userDefinedTree[256];
    char pathString[512];
};

// Where a new project entry goes.
struct KXProjectEntryPosition {
    int32_t position;      // -1: the head of the file list
    int32_t segment;       // -1: the last segment
    int32_t overlayGroup;  // -1: the last group
    int32_t overlay;       // -1: the last overlay of the group
    int32_t unused;
    uint8_t flags[3];  // kept as the file's entry flag bytes
};

struct KXSegmentInfo {
    char name[32];
    uint16_t attributes;
};

struct KXOverlay1GroupInfo {
    char name[256];
    uint32_t addressLow;
    uint32_t addressHigh;
    uint32_t overlayCount;
};

struct KXOverlay1Info {
    char name[256];
    uint32_t fileCount;
};
#pragma pack(pop)

extern const KXBaseCallbacks gBaseCallbacks;

KXResult UCBGetFileInfo(KXCtx, int32_t file, uint8_t flag, KXFileEntryInfoOS *info);
KXResult UCBFindAndLoadFile(KXCtx, const char *name, IDEFileInfoOS *info);
KXResult UCBGetFileText(KXCtx, const OSSpec *spec, const char **text, int32_t *length, uint16_t *dataType);
KXResult UCBReleaseFileText(KXCtx, const char *text);
KXResult UCBGetSegmentInfo(KXCtx, int32_t segment, void *info);                  // KXSegmentInfo
KXResult UCBGetOverlay1GroupInfo(KXCtx, int32_t group, void *info);              // KXOverlay1GroupInfo
KXResult UCBGetOverlay1Info(KXCtx, int32_t group, int32_t overlay, void *info);  // KXOverlay1Info
KXResult UCBGetOverlay1FileInfo(KXCtx, int32_t group, int32_t overlay, int32_t index, void *fileNumber);
KXResult UCBReportMessage(KXCtx, const KXMessageRefOS *ref, const char *line1, const char *line2, int16_t type,
                          int32_t errorNumber);
KXResult UCBAlert(KXCtx, const char *text1, const char *text2, const char *text3, const char *text4);
KXResult UCBShowStatus(KXCtx, const char *line1, const char *line2);
KXResult UCBUserBreak(KXCtx);
KXResult UCBGetNamedPreferences(KXCtx, const char *name, OSHandle **data);
KXResult UCBStorePluginData(KXCtx, int32_t file, uint32_t type, OSHandle *data);
KXResult UCBGetPluginData(KXCtx, int32_t file, uint32_t type, OSHandle **data);
KXResult UCBSetModDate(KXCtx, const OSSpec *spec, uint32_t *date, uint8_t flag);
// `where` is a KXProjectEntryPosition or null.
KXResult UCBAddProjectEntry(KXCtx, const OSSpec *spec, uint8_t generated, const void *where, int32_t *fileNumber);
KXResult UCBCreateNewTextDocument(KXCtx, const KXNewTextDocumentInfo *info);
KXResult UCBAllocateMemory(KXCtx, uint32_t size, uint8_t permanent, void **out);
KXResult UCBFreeMemory(KXCtx, void *memory, uint8_t permanent);
KXResult UCBAllocMemHandle(KXCtx, uint32_t size, uint8_t temporary, OSHandle **out);
KXResult UCBFreeMemHandle(KXCtx, OSHandle *handle);
KXResult UCBGetMemHandleSize(KXCtx, OSHandle *handle, uint32_t *size);
KXResult UCBResizeMemHandle(KXCtx, OSHandle *handle, uint32_t size);
KXResult UCBLockMemHandle(KXCtx, OSHandle *handle, uint8_t moveHigh, void **out);
KXResult UCBUnlockMemHandle(KXCtx, OSHandle *handle);
KXResult UCBSecretAttachHandle(KXCtx, Handle handle, OSHandle **out);
KXResult UCBSecretDetachHandle(KXCtx, OSHandle *handle, Handle *out);
KXResult UCBSecretPeekHandle(KXCtx, OSHandle *handle, Handle *out);
KXResult UCBGetTargetName(KXCtx, char *buffer, int16_t size);
KXResult UCBCacheAccessPathList(KXCtx);
KXResult UCBPreDialog(KXCtx);
KXResult UCBPostDialog(KXCtx);
KXResult UCBPreFileAction(KXCtx, const OSSpec *spec);
KXResult UCBPostFileAction(KXCtx, const OSSpec *spec);
KXResult UCBResolveRelativePath(KXCtx, const KXRelativePath *path, OSSpec *spec, uint8_t create);
KXResult UCBFindLogicalDirectory(KXCtx, int32_t id, OSSpec *spec);
KXResult UCBOpenFileInEditor(KXCtx, const OSSpec *spec);
KXResult UCBRemoveProjectEntry(KXCtx, const OSSpec *spec);
KXResult UCBGetNamedGlobalPreferences(KXCtx, const char *name, OSHandle **data);
KXResult UCBSetFileDirty(KXCtx, const OSSpec *spec, uint32_t flag);
KXResult UCBGetFileTextExtended(KXCtx, const OSSpec *spec, void *, void *, void *, void *);
KXResult UCBReleaseFileTextExtended(KXCtx, const char *text);

// Helpers the compiler/linker and parser callbacks share.
namespace Callbacks {
int16_t Verbosity();
// "Callback: %s\n" when the verbosity reaches `threshold`.
void Trace(const char *name, int16_t threshold = 4);
bool IsCompilerLinker(const KXPluginPrivateContext *context);
// The project file of the request (compiler and linker contexts), or null.
File *MainFile(KXPluginPrivateContext *context);
// Project file `number`, or the main file for a negative number.
File *FileOrMain(KXPluginPrivateContext *context, int32_t number);
void SetError(KXPluginPrivateContext *context, int32_t error);
// Include names: '\' becomes '/' unless the compiler panel keeps names as
// written. False when the name does not fit 255 characters.
bool NormaliseIncludeName(const char *name, char out[256]);
// The display form of a path: relative to the working directory when shorter.
void DisplayPath(const OSSpec *spec, char out[256]);
void FullPath(const OSSpec *spec, char out[256]);
// The request makes the current file's text output (preprocessing or a
// disassembly), so a text document is that output.
bool RequestMakesTextOutput(KXPluginPrivateContext *context);
}  // namespace Callbacks
