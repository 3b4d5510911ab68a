// Plug-in API client calls: the only way a plug-in reaches the framework.
//
// Every KX call takes the calling plug-in's context, checks it, converts file
// specs, dates and records between the plug-in's API level and the
// framework's own forms (OSSpec, Unix time, errno) and calls the matching
// slot of a callback table the context carries. A few calls answer from the
// context alone.
//
// Records come in two forms. The plug-in form depends on the plug-in's API
// level: at level 1 a file spec is a 262-byte FSSpec, at level 3 a 4096-byte
// path text; the types below without a suffix are the level-3 forms, the *L1
// types the level-1 forms. The *OS types are what the served slots receive.
// All of them are packed and keep the interface's field order.
#pragma once

#include "Src/CLPluginRequests.h"
#include "Src/OSLib/MacSpecs.h"
#include "Src/OSLib/Posix.h"

#include <cstddef>
#include <cstdint>

// A framework memory handle as a plug-in sees it: the OSHandle embedded in
// the framework's handle record.
using KXMemHandlePrivateStruct = OSHandle;
using KXMemHandle = KXMemHandlePrivateStruct *;

using KXResult = std::int32_t;

// Results have a scale of their own, separate from errno and Mac error codes, so a raw system
// error must not be returned as one. In errno 2 is ENOENT, but here 2 is kKXRequestFailed and a
// missing file is 8. KXErrorToResult does the mapping.
inline constexpr KXResult kKXNoErr = 0;
inline constexpr KXResult kKXUserBreak = 1;
inline constexpr KXResult kKXRequestFailed = 2;
inline constexpr KXResult kKXBadArgument = 3;
inline constexpr KXResult kKXInvalidCallback = 4;
inline constexpr KXResult kKXOutOfMemory = 7;
inline constexpr KXResult kKXFileNotFound = 8;
inline constexpr KXResult kKXFileNotInProject = 9;

// The hex form fixes the order with the first character in the high byte. The value of a
// multi-character literal such as 'KXIE' is left to the compiler.
inline constexpr std::uint32_t KXSHELLSIGNATURE = 0x4B584945;  // 'KXIE'
inline constexpr std::uint32_t KXVCSTYPE = 0x56435320;         // 'VCS '

// Request codes the calls refuse or look at.
inline constexpr std::int32_t kKXReqInitialize = -2;
inline constexpr std::int32_t kKXReqTerminate = -1;
inline constexpr std::int32_t kKXReqIdle = -100;

// The two levels are distinct forms, not steps on a range. Test them by equality, since a
// comparison such as `level > 1` would let the undefined level 2 through as a path level.
inline constexpr std::uint32_t KXAPILEVEL_MAC = 1;
inline constexpr std::uint32_t KXAPILEVEL_PATH = 3;

// Records that hold a spec in a slot of this size keep one layout at both levels, so they need no
// L1 twin. At level 1 the FSSpec fills the first 262 bytes and the fields after the slot stay
// where they are.
inline constexpr std::size_t kKXSpecSlot = 4096;  // a spec slot that holds either level's spec

#pragma pack(push, 2)

// The plug-in's file spec: a NUL-terminated full path at level 3, an FSSpec
// at level 1.
struct IDEFileSpec {
    // The terminating NUL counts towards the 4096 bytes, so the longest path is 4095 bytes.
    char path[kKXSpecSlot];
};
using IDEFileSpecL1 = FSSpec;

// The spec sits inline in the middle, so the fields after it move with the API level while those
// before it do not. Code that holds a `void *` to this record must pick the instance by the
// plug-in's level before it touches `alreadyIncluded` or anything later.
template <typename Spec> struct IDEFileInfoT {
    std::uint8_t fullSearch;
    std::uint8_t dependencyType;
    std::int32_t isDependentOfFile;  // negative: the file being compiled
    std::uint8_t suppressLoad;
    // Names the gap that brings `fileData` to offset 8. Under pack(2) the compiler would leave the
    // same byte unnamed.
    std::uint8_t pad7;
    // The one pointer in the record. With 8-byte pointers everything after it moves up by 4, which
    // is the `sizeof(void *) - 4` term in the assertions below.
    const char *fileData;
    std::uint32_t fileDataLength;
    std::uint16_t fileDataType;
    std::uint16_t fileID;
    Spec fileSpec;
    std::uint8_t alreadyIncluded;
    std::uint8_t recordBrowseInfo;
    std::uint32_t extra;
};
using IDEFileInfo = IDEFileInfoT<IDEFileSpec>;
using IDEFileInfoL1 = IDEFileInfoT<IDEFileSpecL1>;

// The served form of IDEFileInfoT, with a 512-byte OSSpec in place of the plug-in's spec. Its tail
// also differs by a pad, so convert field by field and do not copy the part after the spec as one
// block.
struct IDEFileInfoOS {
    std::uint8_t fullSearch;
    std::uint8_t dependencyType;
    std::int32_t isDependentOfFile;
    std::uint8_t suppressLoad;
    std::uint8_t pad7;
    const char *fileData;
    std::uint32_t fileDataLength;
    std::uint16_t fileDataType;
    std::uint16_t fileID;
    OSSpec fileSpec;
    std::uint8_t alreadyIncluded;
    std::uint8_t recordBrowseInfo;
    // Named for its offset with 4-byte pointers: 20 bytes before the spec, 512 of OSSpec and two
    // flag bytes make 534. It puts `extra` at 536. The plug-in forms have no such pad, and there
    // `extra` follows the flags directly.
    std::uint16_t pad534;
    std::uint32_t extra;
};

// The tail is ordered differently from KXFileEntryInfoOS: here the two words come before the three
// bytes, there they come after them. A block copy of the tail would scramble both groups.
template <typename Spec> struct KXFileEntryInfoT {
    Spec fileSpec;
    // Held in the time form of the plug-in's level, as is `objModDate`. The OS record's fields of
    // the same names hold Unix time, so they go through KXOSTimeToAPITime and are not assigned
    // across.
    std::uint32_t modDate;
    std::uint16_t segment;
    std::uint8_t flags[6];
    std::uint32_t objModDate;
    char dropInName[256];
    std::uint16_t fileID;
    std::uint16_t hasBrowseID;
    // The number is the offset in KXFileEntryInfoOS, not here. In this record the word follows 276
    // bytes of fields after the spec, which puts it at 538 at level 1 and at 4372 at level 3.
    std::uint32_t word794;
    std::uint32_t word798;
    std::uint8_t byte788;
    std::uint8_t byte789;
    std::uint8_t byte790;
};
using KXFileEntryInfo = KXFileEntryInfoT<IDEFileSpec>;
using KXFileEntryInfoL1 = KXFileEntryInfoT<IDEFileSpecL1>;

struct KXFileEntryInfoOS {
    OSSpec fileSpec;
    std::uint32_t modDate;
    std::uint16_t segment;
    std::uint8_t flags[6];
    std::uint32_t objModDate;
    char dropInName[256];
    std::uint16_t fileID;
    std::uint16_t hasBrowseID;
    std::uint8_t byte788;
    std::uint8_t byte789;
    std::uint8_t byte790;
    // Three bytes are needed to reach 794. Without them pack(2) would place the next word at 792,
    // and natural alignment would place it at 796.
    std::uint8_t pad791[3];
    std::uint32_t word794;
    std::uint32_t word798;
};

// The two offsets are nested: `selectionOffset` finds the excerpt line in the file and
// `tokenOffset` counts from the start of that line. A line at 1200 with a token offset of 8 marks
// text that starts at 1208 in the file.
template <typename Spec> struct KXMessageRefT {
    Spec sourceFile;
    std::uint32_t fileReference;
    // Sixteen bits wide, unlike the selection fields, so an offset or length above 65535 within
    // the line cannot be represented.
    std::uint16_t tokenOffset;  // of the marked text within the excerpt line
    std::uint16_t tokenLength;
    std::uint32_t selectionOffset;  // of the excerpt line in the file text
    std::uint32_t selectionLength;
};
using KXMessageRef = KXMessageRefT<IDEFileSpec>;
using KXMessageRefL1 = KXMessageRefT<IDEFileSpecL1>;
// A derived struct gives the served form a type name that can be forward-declared, which an alias
// cannot. It adds no members, so the size stays 512 + 16 = 528 bytes.
struct KXMessageRefOS : KXMessageRefT<OSSpec> {};

// Three specs near the start and one at the end make the level shift add up. With each spec
// growing from 262 to 4096 bytes, `linkType` moves by 3 * 3834 = 11502 bytes, and so does
// `linkAgainstFile`, from 2340 to 13842.
template <typename Spec> struct KXTargetInfoT {
    std::uint16_t outputType;
    Spec outfile;
    Spec symfile;
    Spec runfile;
    std::uint16_t linkType;
    std::uint8_t canRun;
    std::uint8_t canDebug;
    std::uint32_t targetCPU;
    std::uint32_t targetOS;
    char args[512];
    char runHelper[512];
    // Named for its offset when the specs are 512-byte OSSpecs: 2 + 3 * 512 + 12 + 2 * 512 = 2574.
    // At the plug-in's levels it lies elsewhere.
    std::uint16_t word2574;
    std::uint16_t pad;
    char debugHelper[512];
    Spec linkAgainstFile;
};
using KXTargetInfo = KXTargetInfoT<IDEFileSpec>;
using KXTargetInfoL1 = KXTargetInfoT<IDEFileSpecL1>;

template <typename Spec> struct KXFrameworkEntryT {
    Spec spec;
    char text[256];
};
using KXFrameworkEntry = KXFrameworkEntryT<IDEFileSpec>;
using KXFrameworkEntryL1 = KXFrameworkEntryT<IDEFileSpecL1>;
struct KXFrameworkEntryOS : KXFrameworkEntryT<OSSpec> {};

// One dependency of stored object data.
struct KXDependency {
    std::uint32_t tag;
    // The fixed slot keeps an element at 4104 bytes at both levels, so an array of dependencies is
    // stepped through the same way whatever the level. Just the reading of the slot depends on it.
    std::uint8_t spec[kKXSpecSlot];  // the plug-in's spec at the start of the slot
    std::uint16_t word4100;
    std::uint16_t word4102;
};

// One layout serves both levels because no spec is stored inline: the object file's spec is
// reached through an untyped pointer and the dependencies use fixed slots. The level is still
// needed to read what those pointers lead to.
struct KXObjectData {
    KXMemHandle objectData;
    KXMemHandle browseData;
    std::uint32_t fileType;  // 0: keep the file's type
    std::uint32_t codeSize;
    std::uint32_t udataSize;
    std::uint32_t idataSize;
    std::uint32_t compiledLines;
    std::uint8_t flag;
    const char *sourceFileName;  // optional
    std::uint32_t word34;
    const KXDependency *dependencies;
    // Signed and 16 bits wide, so one call can describe at most 32767 dependencies.
    std::int16_t dependencyCount;
    const void *objectFileSpec;  // the plug-in's spec of an object file it wrote, or null
};

// The packed attribute overrides the surrounding pack(2), which would otherwise insert a byte
// after `recursive` and move the count to 4098.
struct KXAccessPathInfo {
    std::uint8_t spec[kKXSpecSlot];
    std::uint8_t recursive;
    // Starts at the odd offset 4097. Read and write it through the struct; a plain `std::uint32_t
    // *` to it would be misaligned.
    std::uint32_t subdirectoryCount;
} __attribute__((packed));

struct KXParserAccessPath {
    std::uint8_t spec[kKXSpecSlot];
    std::int32_t position;  // -1 appends
    std::uint8_t recursive;
    std::uint8_t flags;  // bit 0: user path; bit 1: default path
};

// The system count comes first here, while KXAccessPathCache puts the user list first. Copy by
// name, since a positional copy or initializer would swap the two counts.
struct KXAccessPathListInfo {
    std::int32_t systemPathCount;
    std::int32_t userPathCount;
    std::uint8_t flag1;
    std::uint8_t flag2;
};

struct KXNewTextDocumentInfo {
    const char *name;
    KXMemHandle text;
    std::uint32_t mode;  // 1: in-memory project file of that name; 0: show the text
};

struct KXDisassemblyInfo {
    // pack(2) puts `kind` at offset 2, right after this field, and the spec at 6. Natural
    // alignment would move them to 4 and 8.
    std::uint16_t value;
    std::uint32_t kind;
    std::uint8_t spec[kKXSpecSlot];  // kind 5: the file to disassemble, in the caller's form
};

struct KXArgVector {
    std::int32_t argc;
    char **argv;
    void *word3;
};

struct KXIDEInfo {
    std::uint16_t majorVersion;
    std::uint16_t minorVersion;
    std::uint16_t bugFixVersion;
    std::uint16_t buildVersion;
    std::uint32_t apiVersion;
};

// Packed to end at 12 + 2 + 1 = 15 bytes. Under pack(2) alone the size would round up to 16, and a
// copy by sizeof would then run one byte past the interface's record.
struct KXBrowseOptions {
    std::uint32_t words[3];
    std::uint16_t half;
    std::uint8_t byte;
} __attribute__((packed));

#pragma pack(pop)

// Framework forms with the interface's own packing.
#pragma pack(push, 1)
struct KXDependencyOS {
    std::uint32_t tag;
    OSSpec spec;
    std::uint16_t word516;
    std::uint16_t word518;
};

// The fields match KXObjectData in name and order but not in place. Under pack(1) `sourceFileName`
// follows `flag` directly, while pack(2) leaves a byte between them, so from there on the two
// records must be converted field by field.
struct KXObjectDataOS {
    KXMemHandle objectData;
    KXMemHandle browseData;
    std::uint32_t fileType;
    std::uint32_t codeSize;
    std::uint32_t udataSize;
    std::uint32_t idataSize;
    std::uint32_t compiledLines;
    std::uint8_t flag;
    const char *sourceFileName;
    std::uint32_t word34;
    // Elements here are 520 bytes, against 4104 in the plug-in's array, so the plug-in's pointer
    // cannot be cast to this type. Converting a record needs a second array of `dependencyCount`
    // elements that lives as long as this record is in use.
    KXDependencyOS *dependencies;
    std::int16_t dependencyCount;
    const OSSpec *objectFileSpec;
};

// Shares its field order with KXParserAccessPath, but the spec takes 512 bytes, not 4096.
// `position` therefore starts at 512 and `flags` lands at 517, against 4101 in the plug-in's form.
struct KXParserAccessPathOS {
    OSSpec spec;
    std::int32_t position;
    std::uint8_t recursive;
    std::uint8_t flags;
};
#pragma pack(pop)

// The access-path lists a base context caches for the client calls.
struct KXAccessPathEntry {
    // This record and the cache below lie outside the pack regions and have the compiler's natural
    // layout. They are framework-side structures, to be converted into KXAccessPathInfo and not
    // copied into it.
    OSSpec spec;
    std::uint8_t recursive;
    std::uint32_t subdirectoryCount;
    OSSpec *subdirectories;
};

// Each count belongs to the array pointer that follows it and has to change together with it. A
// count raised before its array is replaced would let an index run past the end.
struct KXAccessPathCache {
    std::int32_t userCount;
    KXAccessPathEntry *user;
    std::int32_t systemCount;
    KXAccessPathEntry *system;
    std::uint8_t flag1;
    std::uint8_t flag2;
};

// These checks tie the layouts to fixed byte offsets, so a reordered field, a changed pack or a
// resized OSSpec stops the build and does not corrupt records at run time. When one fails, correct
// the struct, not the number.
static_assert(sizeof(IDEFileInfoOS) == 20 + 520 + (sizeof(void *) - 4));
// The pointer term is multiplied by zero because no pointer comes before `word794`: its offset is
// 794 with 4-byte and 8-byte pointers alike.
static_assert(offsetof(KXFileEntryInfoOS, word794) == 794 + (sizeof(void *) - 4) * 0);
static_assert(sizeof(KXFileEntryInfoOS) == 802);
static_assert(sizeof(KXMessageRefOS) == 528);
static_assert(offsetof(KXMessageRefL1, fileReference) == 262);
static_assert(offsetof(KXMessageRef, fileReference) == 4096);
static_assert(offsetof(KXTargetInfoL1, linkAgainstFile) == 2340);
static_assert(offsetof(KXTargetInfo, linkAgainstFile) == 13842);
// KXTargetInfoT with OSSpec would put this field at 2 + 1536 + 12 + 1024 + 4 + 512 = 3090. The
// context's record has it at 3088, so the two cannot be overlaid or copied whole.
static_assert(offsetof(KXTargetInfoContext, linkAgainstFile) == 3088);
static_assert(sizeof(KXTargetInfoContext) == 4136);
// With 4-byte pointers, 20 bytes of leading fields, a 262-byte spec and two flag bytes give 284.
// The next line makes the same sum with a 4096-byte spec: 4118.
static_assert(offsetof(IDEFileInfoL1, extra) == 284 + (sizeof(void *) - 4));
static_assert(offsetof(IDEFileInfo, extra) == 4118 + (sizeof(void *) - 4));
static_assert(sizeof(KXDependency) == 4104);
static_assert(sizeof(KXDependencyOS) == 520);
static_assert(offsetof(KXAccessPathInfo, subdirectoryCount) == 4097);
static_assert(offsetof(KXParserAccessPath, flags) == 4101);
static_assert(offsetof(KXParserAccessPathOS, flags) == 517);
static_assert(sizeof(KXIDEInfo) == 12);
static_assert(sizeof(KXBrowseOptions) == 15);

// ---- context checks answered without a slot -----------------------------

KXResult KXGetPluginRequest(KXPluginPrivateContext *context, std::int32_t *request);
KXResult KXGetAPIVersion(KXPluginPrivateContext *context, std::int32_t *version);
KXResult KXGetIDEInfo(KXPluginPrivateContext *context, KXIDEInfo *info);
// The caller supplies the room for `spec`: 262 bytes at level 1, 4096 at level 3. A buffer of
// kKXSpecSlot bytes fits either. The `void *` hides a mismatch from the compiler.
KXResult KXGetProjectFile(KXPluginPrivateContext *context, void *spec);
KXResult KXGetOutputFileDirectory(KXPluginPrivateContext *context, void *spec);
KXResult KXGetTargetDirectory(KXPluginPrivateContext *context, void *spec);
KXResult KXGetProjectFileCount(KXPluginPrivateContext *context, std::int32_t *count);
KXResult KXGetOverlay1GroupsCount(KXPluginPrivateContext *context, std::int32_t *count);
// Gives the length of both lists, which bounds `index` in the next two calls. KXGetAccessPathInfo
// in turn reports the `subdirectoryCount` that bounds `subindex`.
KXResult KXGetAccessPathListInfo(KXPluginPrivateContext *context, KXAccessPathListInfo *info);
KXResult KXGetAccessPathInfo(KXPluginPrivateContext *context, std::int32_t list, std::int32_t index,
                             KXAccessPathInfo *info);
KXResult KXGetAccessPathSubdirectory(KXPluginPrivateContext *context, std::int32_t list, std::int32_t index,
                                     std::int32_t subindex, void *spec);
// The level decides how untyped specs, info records and dates are read and how many bytes are
// written to them. Buffers prepared for level 1 are too small once level 3 is in force.
KXResult KXSetPluginAPI(KXPluginPrivateContext *context, std::int32_t level);
// `code` receives an i16 at level 1 and an i32 at level 3.
KXResult KXGetCallbackErrorCode(KXPluginPrivateContext *context, void *code);
// Takes 32 bits at either level, unlike the getter, whose write is 2 or 4 bytes wide. Passing the
// getter an i16 at level 3 would overwrite the two bytes beside it.
KXResult KXSetCallbackErrorCode(KXPluginPrivateContext *context, std::int32_t code);
// Yields a Mac `Handle`, while KXGetNamedPreferences yields a KXMemHandle. The two handle types
// are not interchangeable; the KXSecret calls cross between them.
KXResult KXGetNamedPreferencesData(KXPluginPrivateContext *context, const char *name, Handle *data);
KXResult KXDonePluginRequest(KXPluginPrivateContext *context, KXResult result);

// ---- base callback table ---------------------------------------------------
// `void *spec` arguments are the plug-in's form of a file spec.

KXResult KXGetFileInfo(KXPluginPrivateContext *context, std::int32_t file, std::uint8_t fullSearch, void *info);
KXResult KXFindAndLoadFile(KXPluginPrivateContext *context, const char *name, void *info);
// The length comes back in `size`, so use that and do not search for a NUL. Hand the pointer
// received in `text`, not one advanced while parsing, to KXReleaseFileText.
KXResult KXGetFileText(KXPluginPrivateContext *context, const void *spec, const char **text, std::int32_t *size,
                       std::uint16_t *dataType);
KXResult KXReleaseFileText(KXPluginPrivateContext *context, const char *text);
KXResult KXGetSegmentInfo(KXPluginPrivateContext *context, std::int32_t index, void *info);
KXResult KXGetOverlay1GroupInfo(KXPluginPrivateContext *context, std::int32_t group, void *info);
KXResult KXGetOverlay1Info(KXPluginPrivateContext *context, std::int32_t group, std::int32_t overlay, void *info);
KXResult KXGetOverlay1FileInfo(KXPluginPrivateContext *context, std::int32_t group, std::int32_t overlay,
                               std::int32_t index, void *info);
KXResult KXReportMessage(KXPluginPrivateContext *context, const void *ref, const char *line1, const char *line2,
                         std::int16_t kind, std::int32_t number);
KXResult KXAlert(KXPluginPrivateContext *context, const char *msg1, const char *msg2, const char *msg3,
                 const char *msg4);
KXResult KXShowStatus(KXPluginPrivateContext *context, const char *line1, const char *line2);
KXResult KXUserBreak(KXPluginPrivateContext *context);
KXResult KXGetNamedPreferences(KXPluginPrivateContext *context, const char *name, KXMemHandle *data);
// `index` and `type` together name the stored data, so KXGetPluginData needs the same pair to find
// it again.
KXResult KXStorePluginData(KXPluginPrivateContext *context, std::int32_t index, std::uint32_t type, KXMemHandle data);
KXResult KXGetPluginData(KXPluginPrivateContext *context, std::int32_t index, std::uint32_t type, KXMemHandle *data);
KXResult KXSetModDate(KXPluginPrivateContext *context, const void *spec, const std::uint32_t *date,
                      std::uint8_t generated);
KXResult KXAddProjectEntry(KXPluginPrivateContext *context, const void *spec, std::uint8_t generated,
                           const void *position, std::int32_t *fileNumber);
KXResult KXCreateNewTextDocument(KXPluginPrivateContext *context, const KXNewTextDocumentInfo *info);
// KXFreeMemory takes `permanent` as well, so the caller has to remember which kind it asked for
// and pass the same value back.
KXResult KXAllocateMemory(KXPluginPrivateContext *context, std::uint32_t size, std::uint8_t permanent, void **out);
KXResult KXFreeMemory(KXPluginPrivateContext *context, void *memory, std::uint8_t permanent);
// The flag has the opposite sense to the one in KXAllocateMemory: nonzero here asks for temporary
// memory, nonzero there for permanent.
KXResult KXAllocMemHandle(KXPluginPrivateContext *context, std::uint32_t size, std::uint8_t temporary,
                          KXMemHandle *out);
KXResult KXFreeMemHandle(KXPluginPrivateContext *context, KXMemHandle handle);
KXResult KXGetMemHandleSize(KXPluginPrivateContext *context, KXMemHandle handle, std::uint32_t *size);
KXResult KXResizeMemHandle(KXPluginPrivateContext *context, KXMemHandle handle, std::uint32_t size);
// The address in `out` is for use while the handle is locked. Unlocked or resized contents may
// move, so fetch the address again after KXUnlockMemHandle or KXResizeMemHandle.
KXResult KXLockMemHandle(KXPluginPrivateContext *context, KXMemHandle handle, std::uint8_t moveHigh, void **out);
KXResult KXUnlockMemHandle(KXPluginPrivateContext *context, KXMemHandle handle);
KXResult KXSecretAttachHandle(KXPluginPrivateContext *context, Handle handle, KXMemHandle *out);
KXResult KXSecretDetachHandle(KXPluginPrivateContext *context, KXMemHandle handle, Handle *out);
KXResult KXSecretPeekHandle(KXPluginPrivateContext *context, KXMemHandle handle, Handle *out);
// `size` is signed 16-bit: a buffer length above 32767 does not fit and would arrive as a
// different, possibly negative, number.
KXResult KXGetTargetName(KXPluginPrivateContext *context, char *buffer, std::int16_t size);
KXResult KXPreDialog(KXPluginPrivateContext *context);
KXResult KXPostDialog(KXPluginPrivateContext *context);
KXResult KXPreFileAction(KXPluginPrivateContext *context, const void *spec);
KXResult KXPostFileAction(KXPluginPrivateContext *context, const void *spec);
KXResult KXResolveRelativePath(KXPluginPrivateContext *context, const KXRelativePath *path, void *spec,
                               std::uint8_t create);
KXResult KXFindLogicalDirectory(KXPluginPrivateContext *context, std::int32_t id, void *spec);
KXResult KXOpenFileInEditor(KXPluginPrivateContext *context, const void *spec);
KXResult KXRemoveProjectEntry(KXPluginPrivateContext *context, const void *spec);
KXResult KXGetNamedGlobalPreferences(KXPluginPrivateContext *context, const char *name, KXMemHandle *data);
KXResult KXSetFileDirty(KXPluginPrivateContext *context, const void *spec, std::uint32_t flag);
// The four outputs are untyped, so the compiler catches neither a swapped order nor a wrong width.
// Text obtained here goes back through KXReleaseFileTextExtended, not KXReleaseFileText.
KXResult KXGetFileTextExtended(KXPluginPrivateContext *context, const void *spec, void *out1, void *out2, void *out3,
                               void *out4);
KXResult KXReleaseFileTextExtended(KXPluginPrivateContext *context, const char *text);

// ---- compiler/linker callback table ---------------------------------------

KXResult KXCachePrecompiledHeader(KXPluginPrivateContext *context, const void *spec, KXMemHandle text);
KXResult KXLoadObjectData(KXPluginPrivateContext *context, std::int32_t file, KXMemHandle *data);
KXResult KXStoreObjectData(KXPluginPrivateContext *context, std::int32_t file, const KXObjectData *data);
KXResult KXFreeObjectData(KXPluginPrivateContext *context, std::int32_t file, KXMemHandle data);
KXResult KXDisplayLines(KXPluginPrivateContext *context, std::int32_t lines);
// The sub-compile gets a context of its own through `sub`. KXEndSubCompile has no file argument,
// so the context passed to it is what identifies the compile to end.
KXResult KXBeginSubCompile(KXPluginPrivateContext *context, std::int32_t file, KXPluginPrivateContext **sub);
KXResult KXEndSubCompile(KXPluginPrivateContext *context);
KXResult KXGetPrecompiledHeaderSpec(KXPluginPrivateContext *context, void *spec, const char *target);
KXResult KXGetResourceFile(KXPluginPrivateContext *context, const void *spec);
KXResult KXPutResourceFile(KXPluginPrivateContext *context, const char *prompt, const char *name, const void *spec);
KXResult KXLookUpUnit(KXPluginPrivateContext *context, const char *name, std::uint8_t isDependency, const void **data,
                      std::int32_t *size);
KXResult KXSBMfiles(KXPluginPrivateContext *context, std::int16_t count);
KXResult KXStoreUnit(KXPluginPrivateContext *context, const char *name, KXMemHandle data, std::uint32_t tag);
KXResult KXReleaseUnit(KXPluginPrivateContext *context, void *data);
// No buffer size is passed, so the call cannot check the room in `fileName`; the caller must
// provide enough for the longest name.
KXResult KXUnitNameToFileName(KXPluginPrivateContext *context, const char *unit, char *fileName);
KXResult KXOSErrorMessage(KXPluginPrivateContext *context, const char *text, std::int16_t error);
KXResult KXOSAlert(KXPluginPrivateContext *context, const char *text, std::int16_t error);
KXResult KXGetModifiedFiles(KXPluginPrivateContext *context, void *first, void *second);
KXResult KXGetSuggestedObjectFileSpec(KXPluginPrivateContext *context, std::int32_t file, void *spec);
KXResult KXGetStoredObjectFileSpec(KXPluginPrivateContext *context, std::int32_t file, void *spec);
KXResult KXGetRuntimeCommandLine(KXPluginPrivateContext *context, const char **commandLine);
KXResult KXGetRuntimeDirectory(KXPluginPrivateContext *context, void *spec);
KXResult KXGetRuntimeEnvironmentCount(KXPluginPrivateContext *context, std::int32_t *count);
KXResult KXGetRuntimeEnvironmentEntry(KXPluginPrivateContext *context, std::int32_t index, const char **name,
                                      const char **value);
KXResult KXGetFrameworkCount(KXPluginPrivateContext *context, std::int32_t *count);
KXResult KXGetFrameworkEntry(KXPluginPrivateContext *context, std::int32_t index, void *entry);
KXResult KXGetFrameworkSharedLibrary(KXPluginPrivateContext *context, std::int32_t index, void *spec);

// The answer goes to `out` and the return value is the call's status. Testing the return value as
// the answer would read kKXNoErr, which is zero, as "no".
KXResult KXIsPrecompiling(KXPluginPrivateContext *context, std::uint8_t *out);
KXResult KXIsSyntaxCheckOnly(KXPluginPrivateContext *context, std::uint8_t *out);
KXResult KXIsExplicitIncludeSearch(KXPluginPrivateContext *context, std::uint8_t *out);
KXResult KXGetPrecompileFlag2(KXPluginPrivateContext *context, std::uint8_t *out);
KXResult KXGetPreprocessMode(KXPluginPrivateContext *context, std::uint8_t *out);
// Writes a single byte, whatever the name suggests. A wider variable cast to this pointer type
// would keep stale upper bytes.
KXResult KXGetDriverOptionWord(KXPluginPrivateContext *context, std::uint8_t *out);
KXResult KXShouldCacheHeaders(KXPluginPrivateContext *context, std::uint8_t *out);
KXResult KXGetBrowseOptions(KXPluginPrivateContext *context, KXBrowseOptions *out);
KXResult KXGetCompileWord(KXPluginPrivateContext *context, std::uint32_t *out);
KXResult KXGetMainFileNumber(KXPluginPrivateContext *context, std::int32_t *out);
KXResult KXGetMainFileID(KXPluginPrivateContext *context, std::uint16_t *out);
KXResult KXGetMainFileSpec(KXPluginPrivateContext *context, void *spec);
KXResult KXGetMainFileText(KXPluginPrivateContext *context, const char **text, std::int32_t *length);
KXResult KXGetCompileOption(KXPluginPrivateContext *context, std::uint32_t *out);
KXResult KXSetCompileOption(KXPluginPrivateContext *context, std::uint32_t value);
// `info` is a KXDisassemblyInfo.
KXResult KXGetDisassemblyInfo(KXPluginPrivateContext *context, KXDisassemblyInfo *info, std::uint32_t *word);
// `info` is a KXTargetInfo or a KXTargetInfoL1, by the plug-in's level.
KXResult KXGetTargetInfo(KXPluginPrivateContext *context, void *info);
KXResult KXSetTargetInfo(KXPluginPrivateContext *context, const void *info);

// ---- parser callback table --------------------------------------------------

KXResult KXParserAddAccessPath(KXPluginPrivateContext *context, const KXParserAccessPath *path);
KXResult KXParserSwapAccessPaths(KXPluginPrivateContext *context);
KXResult KXParserSetNamedPreferences(KXPluginPrivateContext *context, const char *name, KXMemHandle data);
KXResult KXParserSetFileOutputName(KXPluginPrivateContext *context, std::int32_t file, std::int16_t kind,
                                   const char *name);
KXResult KXParserSetOutputFileDirectory(KXPluginPrivateContext *context, const void *spec);
KXResult KXParserAddOverlay1Group(KXPluginPrivateContext *context, const char *name, const std::uint32_t *address,
                                  std::int32_t *group);
// `group` is the number KXParserAddOverlay1Group returned, so the group has to be added before its
// overlays.
KXResult KXParserAddOverlay1(KXPluginPrivateContext *context, const char *name, std::int32_t group,
                             std::int32_t *overlay);
KXResult KXParserAddSegment(KXPluginPrivateContext *context, const char *name, std::int16_t attributes,
                            std::int32_t *segment);
KXResult KXParserSetSegment(KXPluginPrivateContext *context, std::int32_t segment, const char *name,
                            std::int16_t attributes);

KXResult KXParserGetBuildStamp(KXPluginPrivateContext *context, const char **date, const char **time);
KXResult KXParserGetCommandLine(KXPluginPrivateContext *context, const KXArgVector **commandLine);
KXResult KXParserGetTargetCPUOS(KXPluginPrivateContext *context, std::uint32_t *cpu, std::uint32_t *os);
KXResult KXParserGetToolVersion(KXPluginPrivateContext *context, const void **version);
KXResult KXParserGetPluginList(KXPluginPrivateContext *context, std::int32_t *count, const CLPluginInfo **list);
KXResult KXParserGetPanelList(KXPluginPrivateContext *context, std::int32_t *count, const char *const **names);
// `index` refers to the list from KXParserGetPluginList; the index in KXParserSetPanelArgs refers
// to the one from KXParserGetPanelList. The lists have separate counts, so an index from one means
// nothing in the other.
KXResult KXParserSetPluginArgs(KXPluginPrivateContext *context, std::int32_t index, const KXArgVector *args);
KXResult KXParserSetPanelArgs(KXPluginPrivateContext *context, std::int32_t index, const KXArgVector *args);
KXResult KXParserCreateVirtualFile(KXPluginPrivateContext *context, const char *name, KXMemHandle text);
KXResult KXParserShowTextDocument(KXPluginPrivateContext *context, const char *name, KXMemHandle text);

// ---- the current plug-in context --------------------------------------------

void KXSetCurrentPluginContext(KXPluginPrivateContext *context);
void KXClearCurrentPluginContext();
// The current context is shared state, not an argument, so set it before plug-in code that relies
// on it runs and clear it before the context goes away.
KXPluginPrivateContext *KXGetCurrentPluginContext();
// The error byte kept with the current context: set by the plug-in-side OS
// library on every failure, cleared when the context is set.
void KXSetCurrentPluginError();
std::uint8_t KXGetCurrentPluginError();

// ---- API-level conversions ----------------------------------------------------
// Any level other than 1 or 3 ends the program.

KXResult KXAPISpecToOSSpec(KXPluginPrivateContext *context, const void *spec, OSSpec *out);
// Unlike the opposite direction, the size of the write to `out` depends on the level. A 512-byte
// OSSpec can hold more than a buffer sized for the wrong level expects.
KXResult KXOSSpecToAPISpec(KXPluginPrivateContext *context, const OSSpec *spec, void *out);
KXResult KXAPITimeToOSTime(KXPluginPrivateContext *context, const std::uint32_t *date, std::uint32_t *out);
KXResult KXOSTimeToAPITime(KXPluginPrivateContext *context, std::uint32_t time, std::uint32_t *out);

// From here on the helpers work from a level number and need no context. They return plain `int`,
// not KXResult, so their return values must not be passed on as callback results without
// conversion.
std::uint32_t KXPlugin_GetAPILevel(KXPluginPrivateContext *context);
int KXPlugin_APISpecToOS(std::uint32_t level, const void *spec, OSSpec *out);
int KXPlugin_OSSpecToAPI(std::uint32_t level, const OSSpec *spec, void *out);
int KXPlugin_APITimeToOS(std::uint32_t level, const std::uint32_t *date, std::uint32_t *out);
int KXPlugin_OSTimeToAPI(std::uint32_t level, std::uint32_t time, std::uint32_t *out);
// This and KXPlugin_APIErrorToOS run in opposite directions with identical signatures, so a
// mixed-up call still compiles. Check which side the number comes from.
int KXPlugin_OSErrorToAPI(std::uint32_t level, int error);
int KXPlugin_APIErrorToOS(std::uint32_t level, int code);

// A Mac or File Manager error code as a callback result.
KXResult KXErrorToResult(int error);
