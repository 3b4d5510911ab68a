// The plug-in registry: the list of the plug-ins built into the program, the
// records through which a plug-in describes itself, and the lookups that
// choose a plug-in for a job (the compiler of a file, the linker of a target,
// the command-line parser).
//
// The descriptive records are handed over by the plug-ins themselves and are
// shared with them: packed to 2-byte alignment, host byte order, field order
// fixed. Their offsets are pinned below for 4-byte pointers (the programs'
// native form) and for the 8-byte pointers of this host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Src/MacEmul/MacTypes.h"
#include "Src/OSLib/Posix.h"

struct KXPluginPrivateContext;
struct FileTypeMappingList;

constexpr OSType MakeOSType(char a, char b, char c, char d)
{
    return (OSType(uint8_t(a)) << 24) | (OSType(uint8_t(b)) << 16) | (OSType(uint8_t(c)) << 8) | OSType(uint8_t(d));
}

// Plug-in types; '****' is the wildcard of target lists and lookups.
constexpr OSType KXDROPINCOMPILERTYPE = MakeOSType('C', 'o', 'm', 'p');
constexpr OSType KXDROPINLINKERTYPE = MakeOSType('L', 'i', 'n', 'k');
constexpr OSType KXDROPINPARSERTYPE = MakeOSType('P', 'a', 'r', 's');
constexpr OSType KXDROPINDRIVERTYPE = MakeOSType('c', 'l', 'd', 'r');
constexpr OSType KXANYTYPE = MakeOSType('*', '*', '*', '*');
constexpr OSType KXNOTYPE = MakeOSType('N', 'O', 'N', 'E');  // type of a plug-in without drop-in flags

// The newest plug-in API this driver speaks.
constexpr uint16_t KXDRIVERAPIVERSION = 15;

// Drop-in flag bits the framework acts on (the others only describe).
enum : uint32_t {
    kDropInIsExecutableTool = 0x00000001u,
    // compilers
    kCompilerGeneratesCode = 0x80000000u,
    kCompilerCanPreprocess = 0x20000000u,
    kCompilerCanPrecompile = 0x10000000u,
    kCompilerWantsProjectBuildMsg = 0x00020000u,
    kCompilerWantsTargetBuildMsg = 0x00010000u,
    kCompilerWantsSubProjectBuildMsg = 0x00008000u,
    kCompilerWantsFileListBuildMsg = 0x00004000u,
    kCompilerWantsTargetCompileMsg = 0x00000800u,
    kCompilerWantsTargetLinkMsg = 0x00000040u,
    kCompilerUnsupportedFlags = 0x00340000u,
    // linkers
    kLinkerCantDisassemble = 0x80000000u,
    kLinkerIsPostLinker = 0x40000000u,
    kLinkerAllowsDuplicateFiles = 0x20000000u,
    kLinkerIsPreLinker = 0x08000000u,
    kLinkerWantsProjectBuildMsg = 0x00400000u,
    kLinkerWantsTargetBuildMsg = 0x00200000u,
    kLinkerWantsSubProjectBuildMsg = 0x00100000u,
    kLinkerWantsFileListBuildMsg = 0x00080000u,
    kLinkerWantsTargetLinkMsg = 0x00040000u,
    kLinkerUnsupportedFlags = 0x05824000u,
};

// Extension mapping flags.
enum : uint32_t {
    kExtMapPrecompile = 0x80000000u,
    kExtMapLaunchable = 0x40000000u,
    kExtMapResourceFile = 0x20000000u,
    kExtMapIgnored = 0x10000000u,
};

// Object-flags bits.
enum : uint32_t {
    kObjectFlagsGeneratesCode = 0x80000000u,
    kObjectFlagsGeneratesResources = 0x40000000u,
};

#pragma pack(push, 2)

// A plug-in's self-description; version 1 lacks the last field.
struct DropInFlags {
    int16_t rsrcversion;
    OSType dropintype;
    uint16_t earliestCompatibleAPIVersion;
    uint32_t dropinflags;
    OSType edit_language;
    uint16_t newestAPIVersion;
};

struct TargetList {
    int16_t version;
    int16_t cpuCount;
    const OSType *cpus;
    int16_t osCount;
    const OSType *oses;
};

struct ExtensionMapping {
    OSType type;           // 0 = any
    char extension[32];    // with its dot, NUL-terminated; empty = any
    uint32_t flags;        // kExtMap...
    uint8_t reserved[32];  // not read by the framework
};

struct ExtensionMappingList {
    int16_t version;
    int16_t nMappings;
    const ExtensionMapping *mappings;
};

struct PanelList {
    int16_t version;
    int16_t count;
    const char *const *names;
};

struct VersionInfo {
    uint16_t major;
    uint16_t minor;
    uint16_t patch;
    uint16_t build;
};

#pragma pack(pop)

// Object-code conventions of a compiler-linker plug-in (4-byte aligned).
struct ObjectFlags {
    int16_t version;
    uint32_t flags;  // kObjectFlags...; at most one of the two
    const char *objFileExt;
    const char *brsFileExt;
    const char *ppFileExt;
    const char *disFileExt;
    const char *depFileExt;
    const char *pchFileExt;
    OSType objFileCreator;
    OSType objFileType;
    OSType brsFileCreator;
    OSType brsFileType;
    OSType ppFileCreator;
    OSType ppFileType;
    OSType disFileCreator;
    OSType disFileType;
    OSType depFileCreator;
    OSType depFileType;
};

// One entry of the plug-in information list handed to the command-line
// parser.
struct CLPluginInfo {
    OSType plugintype;
    OSType language;
    uint32_t dropinflags;
    const char *version;       // "Version ..." text, or none
    uint8_t isExecutableTool;  // bit 0 of the drop-in flags
};

namespace plugins_layout {
constexpr size_t P = sizeof(void *);
constexpr size_t at(size_t off32, size_t off64) { return P == 4 ? off32 : off64; }
}  // namespace plugins_layout

static_assert(sizeof(DropInFlags) == 18);
static_assert(offsetof(DropInFlags, dropintype) == 2);
static_assert(offsetof(DropInFlags, earliestCompatibleAPIVersion) == 6);
static_assert(offsetof(DropInFlags, dropinflags) == 8);
static_assert(offsetof(DropInFlags, edit_language) == 12);
static_assert(offsetof(DropInFlags, newestAPIVersion) == 16);
static_assert(offsetof(TargetList, cpus) == 4);
static_assert(offsetof(TargetList, osCount) == plugins_layout::at(8, 12));
static_assert(offsetof(TargetList, oses) == plugins_layout::at(10, 14));
static_assert(sizeof(TargetList) == plugins_layout::at(14, 22));
static_assert(sizeof(ExtensionMapping) == 72);
static_assert(offsetof(ExtensionMapping, extension) == 4);
static_assert(offsetof(ExtensionMapping, flags) == 36);
static_assert(offsetof(ExtensionMappingList, mappings) == 4);
static_assert(offsetof(PanelList, names) == 4);
static_assert(sizeof(VersionInfo) == 8);
static_assert(offsetof(ObjectFlags, flags) == 4);
static_assert(offsetof(ObjectFlags, objFileExt) == 8);
static_assert(offsetof(ObjectFlags, objFileCreator) == plugins_layout::at(32, 56));
static_assert(offsetof(ObjectFlags, depFileType) == plugins_layout::at(68, 92));
static_assert(sizeof(ObjectFlags) == plugins_layout::at(72, 96));
static_assert(offsetof(CLPluginInfo, version) == plugins_layout::at(12, 16));
static_assert(offsetof(CLPluginInfo, isExecutableTool) == plugins_layout::at(16, 24));
static_assert(sizeof(CLPluginInfo) == plugins_layout::at(20, 32));

// The callback tables a plug-in is registered with. Every callback answers
// a 16-bit result, 0 meaning success; the slot order is the interface.
using KXPluginEntry = int16_t (*)(KXPluginPrivateContext *context);

struct BasePluginCallbacks {
    KXPluginEntry main;  // none for an executable tool
    int16_t (*GetDropInFlags)(const DropInFlags **flags, int32_t *flagsSize);
    int16_t (*GetDisplayName)(const char **name);
    int16_t (*GetDropInName)(const char **name);
    int16_t (*GetPanelList)(const PanelList **panels);
    void *reserved5;
    void *reserved6;
    int16_t (*GetVersionInfo)(const VersionInfo **info);
    int16_t (*GetFileTypeMappingList)(const FileTypeMappingList **mappings);
};

struct CompilerLinkerPluginCallbacks {
    int16_t (*GetTargetList)(const TargetList **targets);
    int16_t (*GetExtMapList)(const ExtensionMappingList **mappings);
    void *reserved2;
    void *reserved3;
    int16_t (*GetObjectFlags)(const ObjectFlags **flags);
    int16_t (*WriteObjectFile)(const OSSpec *src, const OSSpec *out, OSType creator, OSType type, OSHandle *data);
};

struct ParserPluginCallbacks {
    int16_t (*MatchesPlugin)(const CLPluginInfo *plugin, OSType cpu, OSType os, Boolean *match);
    int16_t (*MatchesPanels)(int32_t numPanels, const char *const *panelNames, Boolean *match);
};

static_assert(sizeof(BasePluginCallbacks) == 9 * sizeof(void *));
static_assert(sizeof(CompilerLinkerPluginCallbacks) == 6 * sizeof(void *));
static_assert(sizeof(ParserPluginCallbacks) == 2 * sizeof(void *));

// One registered plug-in.
struct Plugin {
    BasePluginCallbacks *cb;
    CompilerLinkerPluginCallbacks *cl_cb;
    ParserPluginCallbacks *pr_cb;
    KXPluginPrivateContext *context;  // from the initialise request on
    char *cached_ascii_version;       // "Version ..." or none
    Plugin *next;
};

// Registration and the list.
Plugin *Plugin_New(const BasePluginCallbacks *cb, const CompilerLinkerPluginCallbacks *cl_cb,
                   const ParserPluginCallbacks *pr_cb);
void Plugin_Free(Plugin *pl);
void Plugins_Init();
bool Plugins_Add(Plugin *pl);
void Plugins_Term();
Plugin *Plugins_GetList();  // the head, or none
bool Plugins_GetPluginList(Plugin *start, int32_t *numPlugins, CLPluginInfo **pluginInfo);
bool Plugins_GetPrefPanelUnion(Plugin *start, int32_t *numPanels, const char ***panelNames);
bool Plugins_AddFileTypeMappingsForTarget(Plugin *start, OSType cpu, OSType os);
int Plugins_Apply(int (*func)(Plugin *pl, void *arg), void *arg);
int32_t Plugin_Call(Plugin *pl, KXPluginPrivateContext *context);
bool Plugin_VerifyPanels(Plugin *pl);

// Accessors: a missing callback or a failing one gives the default.
const char *Plugin_GetDropInName(Plugin *pl);
const VersionInfo *Plugin_GetVersionInfo(Plugin *pl);
char *Plugin_GetVersionText(Plugin *pl);  // allocated; none for a zero version
// The registry-wide copy of the record, overwritten by the next call.
// `flagsSize`, when given, receives the size the plug-in reported.
const DropInFlags *Plugin_GetDropInFlags(Plugin *pl, int32_t *flagsSize = nullptr);
OSType Plugin_GetPluginType(Plugin *pl);
const PanelList *Plugin_GetPanelList(Plugin *pl);
const FileTypeMappingList *Plugin_GetFileTypeMappingList(Plugin *pl);
const TargetList *Plugin_CL_GetTargetList(Plugin *pl);
const ExtensionMappingList *Plugin_CL_GetExtMapList(Plugin *pl);
const ObjectFlags *Plugin_CL_GetObjectFlags(Plugin *pl);
bool Plugin_CL_WriteObjectFile(Plugin *pl, const OSSpec *src, const OSSpec *out, OSType creator, OSType type,
                               OSHandle *data);
bool Plugin_Pr_MatchesPlugin(Plugin *pl, const CLPluginInfo *info, OSType cpu, OSType os);
bool Plugin_Pr_MatchesPanels(Plugin *pl, int32_t numPanels, const char *const *panelNames);

// Matching.
bool Plugin_MatchesType(Plugin *pl, OSType type, OSType lang, bool exact);
bool Plugin_CL_MatchesTarget(Plugin *pl, OSType cpu, OSType os, bool exact);
bool Plugin_CL_MatchesFileType(Plugin *pl, OSType type, const char *extension, bool exact);
bool Plugin_CL_GetFileMappingFlags(Plugin *pl, OSType type, const char *extension, uint32_t *flags);

// Lookups (start none: the list head): the first exact match, else the last
// loose one.
Plugin *Plugins_GetLinker(Plugin *start, OSType cpu, OSType os);
Plugin *Plugins_GetPreLinker(Plugin *start, OSType cpu, OSType os);
Plugin *Plugins_GetPostLinker(Plugin *start, OSType cpu, OSType os);
Plugin *Plugins_GetDisassembler(Plugin *start, OSType cpu, OSType os);
Plugin *Plugins_MatchTarget(Plugin *start, OSType cpu, OSType os, OSType type, OSType lang);
Plugin *Plugins_GetCompilerForFile(Plugin *start, OSType type, OSType cpu, OSType os, OSType filetype,
                                   const char *extension, OSType lang);
Plugin *Plugins_GetParser(OSType lang, int32_t numPlugins, const CLPluginInfo *pluginInfo, int32_t numPanels,
                          const char *const *panelNames, OSType cpu, OSType os);
