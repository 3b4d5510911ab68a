/*
 * Keeps the plug-ins in a linked list and wraps their callbacks, so that a missing, failing or
 * empty answer becomes a default or a failure value. Plugins_Add vets a plug-in, appends it and
 * sends its init request; Plugins_Term sends the closing request and frees it. The lookups walk
 * the list in the order of adding and prefer exact matches to wildcard ones, so that order settles
 * ties. Drop-in flags pass through one shared buffer that each query overwrites, so a result must
 * be used or copied before the next query.
 */
#include "Src/OSLib/Assert.h"
#include "Src/Plugins/CLPlugins.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/CLPluginRequests.h"
#include "Src/CLPrefs.h"
#include "Src/Envir/CLIO.h"
#include "Src/OSLib/MacFileTypes.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/OSLib/StringUtils.h"

namespace {

// Head of the list in order of adding; the nodes belong to the registry until Plugins_Term frees
// them.
Plugin *gPlugins;

// Plug-ins hand out records of their own; the registry keeps a cleared
// 18-byte copy so that a version-1 record reads 0 as its newest API version.
DropInFlags gDropInFlagsBuffer;

[[noreturn]] void AssertFailed(int line, const char *function, const char *text)
{
    OS_AssertFailed("Src/Plugins/CLPlugins.cpp", line, function, text);
}

// The do-while form makes the macro a single statement, so it can stand in an if without braces.
// The check does not depend on NDEBUG.
#define PLUGINS_ASSERT(cond, text)                                                                                     \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            AssertFailed(__LINE__, __func__, (text));                                                                  \
    } while (0)

// Copies the table itself, so the caller's may go away afterwards, while anything its members
// point to stays shared. Null stays null, which marks an interface the plug-in does not have.
template <typename T> T *CopyTable(const T *table)
{
    if (!table)
        return nullptr;
    T *copy = static_cast<T *>(xmalloc(nullptr, sizeof(T)));
    *copy = *table;
    return copy;
}

// A wanted wildcard matches even in exact mode, but a wildcard in the plug-in's own list counts
// only in loose mode.
bool CodeMatches(OSType listed, OSType wanted, bool exact)
{
    return listed == wanted || wanted == KXANYTYPE || (!exact && listed == KXANYTYPE);
}

// The format must hold four %c conversions, filled from the highest byte down: 0x436F6D70 prints
// as Comp.
void PrintCode(const char *format, OSType code)
{
    CLPrint(format, char(code >> 24), char(code >> 16), char(code >> 8), char(code));
}

// The extension of a mapping entry, which fills its field without a NUL when
// it is 32 characters long.
void EntryExtension(const ExtensionMapping &entry, char (&out)[sizeof(entry.extension) + 1])
{
    std::memcpy(out, entry.extension, sizeof(entry.extension));
    out[sizeof(entry.extension)] = 0;
}

bool MappingMatchesLoose(const ExtensionMapping &entry, OSType type, const char *extension)
{
    char ext[sizeof(entry.extension) + 1];
    EntryExtension(entry, ext);
    // When either side lacks an extension, equal types are enough.
    if ((!ext[0] || !extension[0]) && entry.type == type)
        return true;
    // Otherwise the extensions must agree, and a zero type on either side fits whatever the other
    // has. An entry with type 0 and ".c" thus matches a typed ".c" file here, though not in the
    // exact test.
    return ustrcmp(ext, extension) == 0 && (entry.type == 0 || type == 0 || entry.type == type);
}

bool MappingMatchesExact(const ExtensionMapping &entry, OSType type, const char *extension)
{
    // A known type decides alone and the extension is not looked at; callers that care about it
    // must compare it themselves.
    if (type != 0)
        return entry.type == type;
    char ext[sizeof(entry.extension) + 1];
    EntryExtension(entry, ext);
    // Without a type, only an entry that has no type either can match exactly.
    return ustrcmp(ext, extension) == 0 && entry.type == 0;
}

// The texts of the drop-in flag bits, as the plug-in debug listing shows them.
struct FlagText {
    // A null text means that the bit prints nothing for that kind of plug-in.
    uint32_t bit;
    const char *compiler;
    const char *linker;
};

// One bit means different things to the two kinds: 0x80000000 says "generates code" for a compiler
// and "can't disassemble" for a linker. The order here is the order of printing.
constexpr FlagText kFlagTexts[] = {
    {0x80000000u, "\tgenerates code,\n", "\tcan't disassemble, \n"},
    {0x40000000u, "\tgenerates resources, \n", "\tis a post-linker, \n"},
    {0x20000000u, "\tcan preprocess, \n", "\tallow duplicate filenames, \n"},
    {0x10000000u, "\tcan precompile, \n", "\tallow multiple targets, \n"},
    {0x08000000u, "\tis Pascal, \n", "\tis a pre-linker, \n"},
    {0x04000000u, "\tcan import, \n", "\tuses target storage, \n"},
    {0x02000000u, "\tcan disassemble, \n", "\tsupports unmangling, \n"},
    {0x01000000u, nullptr, "\tis Magic Cap linker, \n"},
    {0x00800000u, "\tallow duplicate filenames, \n", "\tshould be always reloaded, \n"},
    {0x00400000u, "\tallow multiple targets, \n", "\trequires project build started msg, \n"},
    {0x00200000u, nullptr, "\trequires target build started msg, \n"},
    {0x00100000u, "\tuses target storage, \n", "\trequires subproject build started msg, \n"},
    {0x00080000u, "\temits own browser symbols, \n", "\trequires file list build started msg, \n"},
    {0x00040000u, "\tshould be always reloaded, \n", "\trequires target link started msg, \n"},
    {0x00020000u, "\trequires project build started msg, \n", "\twants pre-run request, \n"},
    {0x00010000u, "\trequires target build started msg, \n", "\tcan get target info in thread-safe manner, \n"},
    {0x00008000u, "\trequires subproject build started msg, \n", "\tuses case-insensitive symbols, \n"},
    {0x00004000u, "\trequires file list build started msg, \n", "\tneeds to preprocess before disassembling, \n"},
    {0x00002000u, "\tis reentrant, \n", "\tuses frameworks, \n"},
    {0x00001000u, nullptr, "\tsuggests non-recursive access paths, \n"},
    {0x00000800u, "\trequires target compile started msg, \n", "\tuses package actions, \n"},
    {0x00000400u, "\tsupports source-relative includes, \n", nullptr},
    {0x00000200u, "\tsupports compiler querying, \n", nullptr},
    {0x00000100u, "\thas placeholder support, \n", nullptr},
    {0x00000080u, "\tsupports mmap'ed files, \n", nullptr},
    {0x00000040u, "\trequires target link started msg, \n", nullptr},
};

void PrintDescription(Plugin *pl, const char *name, const DropInFlags &df)
{
    const char *version = pl->cached_ascii_version ? pl->cached_ascii_version : "";
    CLPrint("Added plugin '%s', version '%s'\n", name, version);
    // A zero language would print as four NUL characters, so dashes stand in for it.
    OSType lang = df.edit_language ? df.edit_language : MakeOSType('-', '-', '-', '-');
    CLPrint("Type: '%c%c%c%c';  Lang: '%c%c%c%c';  API range: %d-%d\n", char(df.dropintype >> 24),
            char(df.dropintype >> 16), char(df.dropintype >> 8), char(df.dropintype), char(lang >> 24),
            char(lang >> 16), char(lang >> 8), char(lang), df.earliestCompatibleAPIVersion, df.newestAPIVersion);

    // The target and mapping getters assert that cl_cb exists, so plug-ins without that table,
    // such as parsers, must skip this part.
    if (pl->cl_cb) {
        const TargetList *tl = Plugin_CL_GetTargetList(pl);
        CLPrint("Target CPUs: ");
        // The pointer is tested along with the count, so a list with a count but no array prints
        // nothing.
        for (int i = 0; tl->cpus && i < tl->cpuCount; i++)
            PrintCode("'%c%c%c%c', ", tl->cpus[i]);
        CLPrint("\nTarget OSes: ");
        for (int i = 0; tl->oses && i < tl->osCount; i++)
            PrintCode("'%c%c%c%c', ", tl->oses[i]);
        CLPrint("\n");

        const ExtensionMappingList *el = Plugin_CL_GetExtMapList(pl);
        CLPrint("File mappings:\n");
        for (int i = 0; el->mappings && i < el->nMappings; i++) {
            const ExtensionMapping &entry = el->mappings[i];
            char ext[sizeof(entry.extension) + 1];
            EntryExtension(entry, ext);
            if (entry.type)
                CLPrint("\tFile type: '%c%c%c%c'  Extension: '%s'\n", char(entry.type >> 24), char(entry.type >> 16),
                        char(entry.type >> 8), char(entry.type), ext);
            else
                CLPrint("\tFile type: <none>  Extension: '%s'\n", ext);
        }
    }

    const PanelList *panels = Plugin_GetPanelList(pl);
    CLPrint("Pref panels needed:\n");
    for (int i = 0; panels->names && i < panels->count; i++)
        CLPrint("\t'%s'\n", panels->names[i] ? panels->names[i] : "");

    CLPrint("Dropin flags:\n");
    // Tested apart from the table because this bit has the same meaning for every type of plug-in.
    if (df.dropinflags & kDropInIsExecutableTool)
        CLPrint("\texecutable tool,\n");
    // The table has columns only for these two types; the bits of other types are not listed.
    if (df.dropintype == KXDROPINCOMPILERTYPE || df.dropintype == KXDROPINLINKERTYPE) {
        bool compiler = df.dropintype == KXDROPINCOMPILERTYPE;
        for (const FlagText &flag : kFlagTexts) {
            const char *text = compiler ? flag.compiler : flag.linker;
            if (text && (df.dropinflags & flag.bit))
                CLPrint("%s", text);
        }
    }
    CLPrint("\n");
}

// Why a new plug-in cannot be used, or none.
const char *RefusalReason(Plugin *pl, const char *name, DropInFlags *df)
{
    // The tests build on each other: the callback must exist before it is called, and the later
    // ones read the record it returns.
    if (!pl->cb->GetDropInFlags)
        return "GetDropInFlags callback not found";
    int32_t size = 0;
    // Points into the shared buffer, hence the copy into the caller's record before further
    // queries run.
    const DropInFlags *got = Plugin_GetDropInFlags(pl, &size);
    if (!got)
        return "GetDropInFlags callback failed";
    *df = *got;

    if (df->dropintype != KXDROPINCOMPILERTYPE && df->dropintype != KXDROPINLINKERTYPE &&
        df->dropintype != KXDROPINPARSERTYPE && df->dropintype != KXDROPINDRIVERTYPE)
        return "The plugin type is not supported by this driver";
    if (df->earliestCompatibleAPIVersion > KXDRIVERAPIVERSION)
        return "The plugin's earliest compatible API version is too new for this driver";
    // Only a remark in the debug listing, not a refusal; plug-ins that accept API version 1 or
    // lower are exempt.
    if (df->earliestCompatibleAPIVersion > 1 && df->newestAPIVersion < KXDRIVERAPIVERSION && gMain.pluginDebug)
        CLPrint("%s's newest compatible API version is probably too old for this driver\n", name);
    // Version and size must pair up: version 1 with 16 bytes, version 2 with 18. A version 1
    // record of 18 bytes is refused.
    if (!((df->rsrcversion == 1 && size == 16) || (df->rsrcversion == 2 && size == 18)))
        return "The plugin's DropInFlags has an unexpected size";

    // An executable tool and an entry point exclude each other: a tool must have no main, and
    // other plug-ins must have one.
    bool executable = df->dropinflags & kDropInIsExecutableTool;
    if (!executable && !pl->cb->main)
        return "The plugin has no entry point";
    if (executable && pl->cb->main)
        return "The executable tool stub has an entry point";

    if (pl->cl_cb) {
        // Tested only for compilers, because a linker without this callback gets default object
        // flags from the getter below.
        if (df->dropintype == KXDROPINCOMPILERTYPE && !pl->cl_cb->GetObjectFlags)
            return "GetObjectFlags callback not found in compiler plugin";
        const ObjectFlags *of = Plugin_CL_GetObjectFlags(pl);
        const uint32_t kTopBits = kObjectFlagsGeneratesCode | kObjectFlagsGeneratesResources;
        // Only the two top bits may be set, and not both at once; either one alone or neither
        // passes.
        if (!of || of->version < 2 || (of->flags & ~kTopBits) || (of->flags & kTopBits) == kTopBits)
            return "The object flags data is out-of-date or invalid";
    }
    return nullptr;
}

}  // namespace

// The base table is required, the other two are optional. The plug-in owns its copies of all
// three, and it joins the list only through Plugins_Add.
Plugin *Plugin_New(const BasePluginCallbacks *cb, const CompilerLinkerPluginCallbacks *cl_cb,
                   const ParserPluginCallbacks *pr_cb)
{
    if (!cb)
        return nullptr;
    Plugin *pl = static_cast<Plugin *>(xmalloc(nullptr, sizeof(Plugin)));
    pl->cb = CopyTable(cb);
    pl->cl_cb = CopyTable(cl_cb);
    pl->pr_cb = CopyTable(pr_cb);
    pl->context = nullptr;
    pl->cached_ascii_version = nullptr;
    pl->next = nullptr;
    return pl;
}

// Does not unlink the plug-in, so one that is still in the list must not be freed by itself. The
// version text goes too, along with each pointer to it that Plugins_GetPluginList gave out.
void Plugin_Free(Plugin *pl)
{
    if (!pl)
        return;
    xfree(pl->cb);
    xfree(pl->cl_cb);
    xfree(pl->pr_cb);
    xfree(pl->cached_ascii_version);
    xfree(pl);
}

// Only forgets the head and frees nothing, so it belongs before the first Plugins_Add.
void Plugins_Init() { gPlugins = nullptr; }

Plugin *Plugins_GetList() { return gPlugins; }

bool Plugins_Add(Plugin *pl)
{
    PLUGINS_ASSERT(pl, "pl");
    const char *name = Plugin_GetDropInName(pl);
    // The old text is released first, so a plug-in offered a second time does not leak it. The new
    // one is needed right away by the refusal message.
    xfree(pl->cached_ascii_version);
    pl->cached_ascii_version = Plugin_GetVersionText(pl);

    DropInFlags df = {};
    if (const char *reason = RefusalReason(pl, name, &df)) {
        CLReportError(88, name, pl->cached_ascii_version ? pl->cached_ascii_version : "", reason);
        return false;
    }

    // Walks the links rather than the nodes, so that it ends on the null link to fill. This makes
    // appending to an empty list no special case, and names are compared on the way.
    Plugin **scan = &gPlugins;
    for (; *scan; scan = &(*scan)->next) {
        // The comparison heeds case, and the plug-in added first stays. Those without a name share
        // the substitute "(no name found)", so only one of them can be added.
        if (std::strcmp(Plugin_GetDropInName(*scan), name) == 0) {
            CLReportError(89, name);
            return false;
        }
    }
    pl->next = nullptr;
    *scan = pl;

    // Executable tools have no entry point to call, as RefusalReason has made sure, so they get no
    // init request.
    if (!(df.dropinflags & kDropInIsExecutableTool) && !SendInitOrTermRequest(pl, true)) {
        CLReportError(3, name);
        return false;
    }

    // Unsupported flags are reported but do not keep the plug-in out.
    if ((df.dropintype == KXDROPINCOMPILERTYPE && (df.dropinflags & kCompilerUnsupportedFlags)) ||
        (df.dropintype == KXDROPINLINKERTYPE && (df.dropinflags & kLinkerUnsupportedFlags)))
        CLReportError(4, df.dropintype == KXDROPINCOMPILERTYPE ? "compiler" : "linker", name);

    if (gMain.pluginDebug)
        PrintDescription(pl, name, df);
    return true;
}

void Plugins_Term()
{
    // The head is cleared before the loop, so the registry already looks empty while the plug-ins
    // handle their last request.
    Plugin *pl = gPlugins;
    gPlugins = nullptr;
    while (pl) {
        // Read before the node is freed.
        Plugin *next = pl->next;
        SendInitOrTermRequest(pl, false);
        Plugin_Free(pl);
        pl = next;
    }
}

// A null start means the whole list; otherwise the plug-ins from `start` onward are described. The
// array is a new allocation handed to the caller, with room for one record even when nothing is
// listed.
bool Plugins_GetPluginList(Plugin *start, int32_t *numPlugins, CLPluginInfo **pluginInfo)
{
    int32_t count = 0;
    for (Plugin *pl = start ? start : gPlugins; pl; pl = pl->next)
        count++;
    *numPlugins = count;
    *pluginInfo = static_cast<CLPluginInfo *>(xcalloc(nullptr, sizeof(CLPluginInfo) * (count ? count : 1)));
    int32_t i = 0;
    // Must walk exactly as the counting loop did, or the records would overrun the array.
    for (Plugin *pl = start ? start : gPlugins; pl; pl = pl->next, i++) {
        const DropInFlags *df = Plugin_GetDropInFlags(pl);
        // Plug-ins that came through Plugins_Add have already answered this query once, so a null
        // here means a callback has begun to fail.
        PLUGINS_ASSERT(df != nullptr, "df != ((void *)0)");
        const VersionInfo *vi = Plugin_GetVersionInfo(pl);
        PLUGINS_ASSERT(vi != nullptr, "vi != ((void *)0)");
        CLPluginInfo &info = (*pluginInfo)[i];
        info.plugintype = df->dropintype;
        info.language = df->edit_language;
        info.dropinflags = df->dropinflags;
        // Borrowed from the plug-in, so it is valid only until that is freed or its text is
        // replaced.
        info.version = pl->cached_ascii_version;
        info.isExecutableTool = (df->dropinflags & kDropInIsExecutableTool) ? 1 : 0;
    }
    return true;
}

// Collects each panel name once, in the order of first appearance. The caller gets a new array,
// but the names in it still belong to the plug-ins.
bool Plugins_GetPrefPanelUnion(Plugin *start, int32_t *numPanels, const char ***panelNames)
{
    // Counts repeats too, as an upper bound for the working array. Lists A, B and B, C give a
    // total of 4, of which 3 are used.
    int32_t total = 0;
    for (Plugin *pl = start ? start : gPlugins; pl; pl = pl->next) {
        const PanelList *panels = Plugin_GetPanelList(pl);
        if (panels->names && panels->count > 0)
            total += panels->count;
    }
    const char **all =
        static_cast<const char **>(xmalloc("plugin preference union", sizeof(char *) * (total ? total : 1)));
    int32_t used = 0;
    for (Plugin *pl = start ? start : gPlugins; pl; pl = pl->next) {
        const PanelList *panels = Plugin_GetPanelList(pl);
        for (int32_t i = 0; panels->names && i < panels->count; i++) {
            const char *name = panels->names[i];
            // Null entries were counted above but are left out of the result.
            if (!name)
                continue;
            bool seen = false;
            // A linear search over the names kept so far; the first plug-in's pointer wins.
            for (int32_t j = 0; j < used && !seen; j++)
                seen = ustrcmp(all[j], name) == 0;
            if (!seen)
                all[used++] = name;
        }
    }
    // Cuts the array to the names used, with room for at least one pointer so that the allocation
    // is never zero bytes.
    const char **copy = static_cast<const char **>(xmalloc(nullptr, sizeof(char *) * (used ? used : 1)));
    std::memcpy(copy, all, sizeof(char *) * used);
    xfree(all);
    *numPanels = used;
    *panelNames = copy;
    return true;
}

bool Plugins_AddFileTypeMappingsForTarget(Plugin *start, OSType cpu, OSType os)
{
    for (Plugin *pl = start ? start : gPlugins; pl; pl = pl->next) {
        // Plug-ins without a compiler or linker table have no targets and always contribute. The
        // others must match loosely, so a wildcard in their own list is enough.
        if (pl->cl_cb && !Plugin_CL_MatchesTarget(pl, cpu, os, false))
            continue;
        if (const FileTypeMappingList *list = Plugin_GetFileTypeMappingList(pl))
            OS_AddFileTypeMappingList(nullptr, list);
    }
    return true;
}

// Stops at the first non-zero result and returns it; 0 means that every plug-in was visited. The
// next link is read after the call, so `func` must not free the plug-in it is given.
int Plugins_Apply(int (*func)(Plugin *pl, void *arg), void *arg)
{
    for (Plugin *pl = gPlugins; pl; pl = pl->next) {
        if (int result = func(pl, arg))
            return result;
    }
    return 0;
}

int32_t Plugin_Call(Plugin *pl, KXPluginPrivateContext *context)
{
    PLUGINS_ASSERT(pl, "pl");
    // Answers 2 when there is no entry point, as for executable tools.
    if (!pl->cb->main)
        return 2;
    // Keeps the low 16 bits as a signed number, so 0xFFFF comes back as -1.
    return int16_t(pl->cb->main(context));
}

bool Plugin_VerifyPanels(Plugin *pl)
{
    PLUGINS_ASSERT(pl, "pl");
    const PanelList *panels = Plugin_GetPanelList(pl);
    // The loop goes on after a missing panel, so one call names all of them before the closing
    // message names the plug-in.
    bool missing = false;
    for (int32_t i = 0; panels->names && i < panels->count; i++) {
        const char *name = panels->names[i] ? panels->names[i] : "";
        if (!Prefs_FindPanel(name)) {
            CLReportError(91, name);
            missing = true;
        }
    }
    if (missing)
        CLReportError(92, Plugin_GetDropInName(pl));
    return !missing;
}

// Never returns null, so the result can go straight into messages and comparisons. As in the other
// getters, a callback result of 0 means success.
const char *Plugin_GetDropInName(Plugin *pl)
{
    PLUGINS_ASSERT(pl, "pl");
    const char *name = nullptr;
    if (pl->cb->GetDropInName && pl->cb->GetDropInName(&name) == 0 && name)
        return name;
    return "(no name found)";
}

const VersionInfo *Plugin_GetVersionInfo(Plugin *pl)
{
    // All zeros stands for no version, which Plugin_GetVersionText turns into a null text.
    static const VersionInfo kNoVersion = {0, 0, 0, 0};
    PLUGINS_ASSERT(pl, "pl");
    const VersionInfo *info = nullptr;
    if (pl->cb->GetVersionInfo && pl->cb->GetVersionInfo(&info) == 0 && info)
        return info;
    return &kNoVersion;
}

// Returns a new text that the caller must free, or null when there is no version to show.
char *Plugin_GetVersionText(Plugin *pl)
{
    if (!pl)
        return nullptr;
    const VersionInfo *vi = Plugin_GetVersionInfo(pl);
    if (!vi->major && !vi->minor && !vi->patch && !vi->build)
        return nullptr;
    char number[48];
    // `length` tracks the end of the text so that the optional parts can follow. Version 2, 4, 0,
    // 7 becomes "Version 2.4 build 7", and a patch of 1 would make it "Version 2.4.1 build 7".
    int length = std::snprintf(number, sizeof(number), "%u.%u", vi->major, vi->minor);
    if (vi->patch)
        length += std::snprintf(number + length, sizeof(number) - length, ".%u", vi->patch);
    if (vi->build)
        std::snprintf(number + length, sizeof(number) - length, " build %u", vi->build);
    char *text = static_cast<char *>(xmalloc(nullptr, 64));
    std::snprintf(text, 64, "Version %s", number);
    return text;
}

// The result lies in the shared buffer and changes with the next query, even one for another
// plug-in.
const DropInFlags *Plugin_GetDropInFlags(Plugin *pl, int32_t *flagsSize)
{
    PLUGINS_ASSERT(pl, "pl");
    // Cleared before each query so that a shorter record leaves zeros in the fields it lacks, not
    // those of the plug-in asked before.
    gDropInFlagsBuffer = DropInFlags{};
    if (flagsSize)
        *flagsSize = 0;
    const DropInFlags *flags = nullptr;
    int32_t size = 0;
    if (!pl->cb->GetDropInFlags || pl->cb->GetDropInFlags(&flags, &size) != 0 || !flags)
        return nullptr;
    // Passes on the size the plug-in claims, not the number of bytes copied, so that RefusalReason
    // can reject an unexpected one.
    if (flagsSize)
        *flagsSize = size;
    // Copies no more than the buffer holds, whatever size is claimed.
    if (size > 0)
        std::memcpy(&gDropInFlagsBuffer, flags, size < int32_t(sizeof(DropInFlags)) ? size : sizeof(DropInFlags));
    return &gDropInFlagsBuffer;
}

// Runs a fresh flags query, so it overwrites the shared buffer under any pointer the caller still
// holds.
OSType Plugin_GetPluginType(Plugin *pl)
{
    PLUGINS_ASSERT(pl, "pl");
    const DropInFlags *df = Plugin_GetDropInFlags(pl);
    return df ? df->dropintype : KXNOTYPE;
}

const PanelList *Plugin_GetPanelList(Plugin *pl)
{
    // An empty list instead of null lets callers loop over the result without testing it first.
    static const PanelList kNoPanels = {1, 0, nullptr};
    PLUGINS_ASSERT(pl, "pl");
    const PanelList *panels = nullptr;
    if (pl->cb->GetPanelList && pl->cb->GetPanelList(&panels) == 0 && panels)
        return panels;
    return &kNoPanels;
}

// Unlike the other list getters this one can return null, and its caller has to check.
const FileTypeMappingList *Plugin_GetFileTypeMappingList(Plugin *pl)
{
    PLUGINS_ASSERT(pl, "pl");
    const FileTypeMappingList *list = nullptr;
    if (pl->cb->GetFileTypeMappingList && pl->cb->GetFileTypeMappingList(&list) == 0)
        return list;
    return nullptr;
}

const TargetList *Plugin_CL_GetTargetList(Plugin *pl)
{
    // Having no targets means matching none: Plugin_CL_MatchesTarget rejects an empty list even
    // for a wildcard query.
    static const TargetList kNoTargets = {1, 0, nullptr, 0, nullptr};
    PLUGINS_ASSERT(pl, "pl");
    PLUGINS_ASSERT(pl->cl_cb != nullptr, "pl->cl_cb != ((void *)0)");
    const TargetList *list = nullptr;
    if (pl->cl_cb->GetTargetList && pl->cl_cb->GetTargetList(&list) == 0 && list)
        return list;
    return &kNoTargets;
}

const ExtensionMappingList *Plugin_CL_GetExtMapList(Plugin *pl)
{
    static const ExtensionMappingList kNoMappings = {2, 0, nullptr};
    PLUGINS_ASSERT(pl, "pl");
    PLUGINS_ASSERT(pl->cl_cb != nullptr, "pl->cl_cb != ((void *)0)");
    const ExtensionMappingList *list = nullptr;
    if (pl->cl_cb->GetExtMapList && pl->cl_cb->GetExtMapList(&list) == 0 && list)
        return list;
    return &kNoMappings;
}

const ObjectFlags *Plugin_CL_GetObjectFlags(Plugin *pl)
{
    // Version 2 with no flag bits set, which passes the object flags test in RefusalReason.
    static const ObjectFlags kDefaultObjectFlags = {2, 0, "", "", "", "", "", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PLUGINS_ASSERT(pl, "pl");
    PLUGINS_ASSERT(pl->cl_cb != nullptr, "pl->cl_cb != ((void *)0)");
    const ObjectFlags *flags = nullptr;
    if (pl->cl_cb->GetObjectFlags && pl->cl_cb->GetObjectFlags(&flags) == 0 && flags)
        return flags;
    // A compiler has to describe its object files, so a failed query gives null and gets it
    // refused. Other plug-ins fall back on the defaults.
    return Plugin_GetPluginType(pl) == KXDROPINCOMPILERTYPE ? nullptr : &kDefaultObjectFlags;
}

bool Plugin_CL_WriteObjectFile(Plugin *pl, const OSSpec *src, const OSSpec *out, OSType creator, OSType type,
                               OSHandle *data)
{
    PLUGINS_ASSERT(pl, "pl");
    PLUGINS_ASSERT(pl->cl_cb != nullptr, "pl->cl_cb != ((void *)0)");
    PLUGINS_ASSERT(data != nullptr && src != nullptr && out != nullptr,
                   "data != ((void *)0) && src != ((void *)0) && out != ((void *)0)");
    if (pl->cl_cb->WriteObjectFile) {
        // The plug-in is given copies, so it cannot change the caller's specs.
        OSSpec srcCopy = *src;
        OSSpec outCopy = *out;
        // The two ways report success differently: the callback with 0, CLSaveBinaryFile below
        // with a non-zero result.
        return pl->cl_cb->WriteObjectFile(&srcCopy, &outCopy, creator, type, data) == 0;
    }
    return CLSaveBinaryFile(out, type, creator, data) != 0;
}

// A missing or failing callback counts as no match. The plug-in must have a parser table.
bool Plugin_Pr_MatchesPlugin(Plugin *pl, const CLPluginInfo *info, OSType cpu, OSType os)
{
    PLUGINS_ASSERT(pl->pr_cb != nullptr, "pl->pr_cb != ((void *)0)");
    Boolean match = 0;
    if (pl->pr_cb->MatchesPlugin && pl->pr_cb->MatchesPlugin(info, cpu, os, &match) == 0)
        return match != 0;
    return false;
}

// Asks about all the names in one call; Plugins_GetParser also passes single names to find out
// which ones are not accepted.
bool Plugin_Pr_MatchesPanels(Plugin *pl, int32_t numPanels, const char *const *panelNames)
{
    PLUGINS_ASSERT(pl->pr_cb != nullptr, "pl->pr_cb != ((void *)0)");
    Boolean match = 0;
    if (pl->pr_cb->MatchesPanels && pl->pr_cb->MatchesPanels(numPanels, panelNames, &match) == 0)
        return match != 0;
    return false;
}

bool Plugin_MatchesType(Plugin *pl, OSType type, OSType lang, bool exact)
{
    const DropInFlags *df = Plugin_GetDropInFlags(pl);
    if (!df)
        return false;
    // `exact` affects only the language. The type must be equal in both modes unless the caller
    // passes the wildcard.
    return (df->dropintype == type || type == KXANYTYPE) && CodeMatches(df->edit_language, lang, exact);
}

// CPU and OS are looked up separately, so each listed CPU pairs with each listed OS; a plug-in
// cannot limit itself to certain pairs.
bool Plugin_CL_MatchesTarget(Plugin *pl, OSType cpu, OSType os, bool exact)
{
    const TargetList *tl = Plugin_CL_GetTargetList(pl);
    // Comes before the wildcard tests, so an empty list matches nothing.
    if (!tl->cpus || !tl->oses || tl->cpuCount <= 0 || tl->osCount <= 0)
        return false;
    for (int i = 0; i < tl->cpuCount; i++) {
        if (!CodeMatches(tl->cpus[i], cpu, exact))
            continue;
        for (int j = 0; j < tl->osCount; j++) {
            if (CodeMatches(tl->oses[j], os, exact))
                return true;
        }
    }
    return false;
}

// Exactly, a file type that is known matches by itself: a text file with an
// extension nobody maps goes to the plug-in that takes text.
bool Plugin_CL_MatchesFileType(Plugin *pl, OSType type, const char *extension, bool exact)
{
    if (!extension)
        extension = "";
    const ExtensionMappingList *el = Plugin_CL_GetExtMapList(pl);
    for (int i = 0; el->mappings && i < el->nMappings; i++) {
        const ExtensionMapping &entry = el->mappings[i];
        if (exact ? MappingMatchesExact(entry, type, extension) : MappingMatchesLoose(entry, type, extension))
            return true;
    }
    return false;
}

namespace {

// Asks for the extension on top of the exact test, which ignores it once the type is known. This
// tells a plug-in that names the extension from one that merely takes the type.
bool MapsExtensionExactly(Plugin *pl, OSType type, const char *extension)
{
    const ExtensionMappingList *el = Plugin_CL_GetExtMapList(pl);
    for (int i = 0; el->mappings && i < el->nMappings; i++) {
        const ExtensionMapping &entry = el->mappings[i];
        char ext[sizeof(entry.extension) + 1];
        EntryExtension(entry, ext);
        if (MappingMatchesExact(entry, type, extension) && ustrcmp(ext, extension) == 0)
            return true;
    }
    return false;
}

}  // namespace

// Returns the flags of the first exact entry, else of the last loose one. `*flags` is written
// either way and is 0 when nothing matches.
bool Plugin_CL_GetFileMappingFlags(Plugin *pl, OSType type, const char *extension, uint32_t *flags)
{
    if (!extension)
        extension = "";
    const ExtensionMappingList *el = Plugin_CL_GetExtMapList(pl);
    const ExtensionMapping *loose = nullptr;
    for (int i = 0; el->mappings && i < el->nMappings; i++) {
        const ExtensionMapping &entry = el->mappings[i];
        // The loose test comes first and filters the exact one too: an entry of the right type
        // with a different, non-empty extension is passed over here, although
        // Plugin_CL_MatchesFileType would accept it exactly.
        if (!MappingMatchesLoose(entry, type, extension))
            continue;
        if (MappingMatchesExact(entry, type, extension)) {
            *flags = entry.flags;
            return true;
        }
        loose = &entry;
    }
    *flags = loose ? loose->flags : 0;
    return loose != nullptr;
}

namespace {

// The common scan of the lookups: the first exact match, else the last loose.
template <typename Candidate, typename Matches> Plugin *Lookup(Plugin *start, Candidate candidate, Matches matches)
{
    // Each later loose match replaces the one before. If A and B match loosely and C exactly, C is
    // returned; without C it is B.
    Plugin *loose = nullptr;
    for (Plugin *pl = start ? start : gPlugins; pl; pl = pl->next) {
        // Tested before `matches`, so a matcher may rely on what the candidate test established,
        // such as a non-null cl_cb.
        if (!candidate(pl))
            continue;
        if (matches(pl, true))
            return pl;
        if (matches(pl, false))
            loose = pl;
    }
    return loose;
}

// A linker qualifies when its flag bits under `mask` equal `want`; bits outside the mask do not
// matter.
Plugin *LookupLinker(Plugin *start, OSType cpu, OSType os, uint32_t mask, uint32_t want)
{
    return Lookup(
        start,
        [&](Plugin *pl) {
            const DropInFlags *df = Plugin_GetDropInFlags(pl);
            // cl_cb must be tested here because the target test asserts it.
            return pl->cl_cb && df && df->dropintype == KXDROPINLINKERTYPE && (df->dropinflags & mask) == want;
        },
        [&](Plugin *pl, bool exact) { return Plugin_CL_MatchesTarget(pl, cpu, os, exact); });
}

}  // namespace

Plugin *Plugins_GetLinker(Plugin *start, OSType cpu, OSType os)
{
    // Both bits are in the mask and must be clear, which leaves only linkers that are neither
    // kind.
    return LookupLinker(start, cpu, os, kLinkerIsPreLinker | kLinkerIsPostLinker, 0);
}

Plugin *Plugins_GetPreLinker(Plugin *start, OSType cpu, OSType os)
{
    // Only the pre-linker bit is looked at, so a plug-in with both bits set can be found here and
    // as a post-linker.
    return LookupLinker(start, cpu, os, kLinkerIsPreLinker, kLinkerIsPreLinker);
}

Plugin *Plugins_GetPostLinker(Plugin *start, OSType cpu, OSType os)
{
    return LookupLinker(start, cpu, os, kLinkerIsPostLinker, kLinkerIsPostLinker);
}

Plugin *Plugins_GetDisassembler(Plugin *start, OSType cpu, OSType os)
{
    // The flag is a negative one, so wanting 0 picks linkers that can disassemble. Pre-linkers and
    // post-linkers are not ruled out.
    return LookupLinker(start, cpu, os, kLinkerCantDisassemble, 0);
}

Plugin *Plugins_MatchTarget(Plugin *start, OSType cpu, OSType os, OSType type, OSType lang)
{
    return Lookup(
        start, [](Plugin *pl) { return pl->cl_cb != nullptr; },
        [&](Plugin *pl, bool exact) {
            // Target and language are held to the same strictness, so a wildcard in either list
            // makes the whole match a loose one.
            return Plugin_CL_MatchesTarget(pl, cpu, os, exact) && Plugin_MatchesType(pl, type, lang, exact);
        });
}

// Searches twice: first for a plug-in that names the extension for this type and target, then with
// the general scan, which may settle for a loose match.
Plugin *Plugins_GetCompilerForFile(Plugin *start, OSType type, OSType cpu, OSType os, OSType filetype,
                                   const char *extension, OSType lang)
{
    // Type and language stay exact in both searches; only the target and the file type may match
    // loosely.
    auto candidate = [&](Plugin *pl) { return pl->cl_cb != nullptr && Plugin_MatchesType(pl, type, lang, true); };
    // A known type matches exactly whatever the extension, so the compiler,
    // which takes every text file, would hide a later plug-in that names the
    // extension for that type, as the linker stub does for ".res" and ".def".
    if (extension && extension[0]) {
        for (Plugin *pl = start ? start : gPlugins; pl; pl = pl->next) {
            if (candidate(pl) && Plugin_CL_MatchesTarget(pl, cpu, os, true) &&
                MapsExtensionExactly(pl, filetype, extension))
                return pl;
        }
    }
    // Reached when there is no extension or no candidate names it for this type and target.
    return Lookup(start, candidate, [&](Plugin *pl, bool exact) {
        return Plugin_CL_MatchesTarget(pl, cpu, os, exact) && Plugin_CL_MatchesFileType(pl, filetype, extension, exact);
    });
}

// Looks for a parser that serves at least one of the given plug-ins and knows all the panels.
// Failing that, it takes the last one that serves a plug-in and reports the panels it does not
// accept. The result is null, with no message, when no parser serves any of them.
Plugin *Plugins_GetParser(OSType lang, int32_t numPlugins, const CLPluginInfo *pluginInfo, int32_t numPanels,
                          const char *const *panelNames, OSType cpu, OSType os)
{
    Plugin *partial = nullptr;
    for (Plugin *pl = gPlugins; pl; pl = pl->next) {
        const DropInFlags *df = Plugin_GetDropInFlags(pl);
        if (!df || df->dropintype != KXDROPINPARSERTYPE || !pl->pr_cb)
            continue;
        // A parser whose own language is the wildcard does not match a specific request here; only
        // the caller's wildcard opens the choice.
        if (lang != KXANYTYPE && df->edit_language != lang)
            continue;
        bool servesPlugin = false;
        for (int32_t i = 0; i < numPlugins && !servesPlugin; i++) {
            const CLPluginInfo &info = pluginInfo[i];
            // Parsers, drivers and executable tools do not count as plug-ins to serve. If the list
            // holds nothing else, no parser is found.
            if (info.plugintype == KXDROPINPARSERTYPE || info.plugintype == KXDROPINDRIVERTYPE || info.isExecutableTool)
                continue;
            servesPlugin = Plugin_Pr_MatchesPlugin(pl, &info, cpu, os);
        }
        if (!servesPlugin)
            continue;
        if (Plugin_Pr_MatchesPanels(pl, numPanels, panelNames))
            return pl;
        // Kept as a fallback while the scan looks for a parser that knows every panel.
        partial = pl;
    }
    if (partial) {
        CLReport(5);
        for (int32_t i = 0; i < numPanels; i++) {
            // Asks about one name at a time, since the full query only says that some panel was
            // not accepted, not which.
            if (!Plugin_Pr_MatchesPanels(partial, 1, &panelNames[i]))
                CLReport(6, panelNames[i]);
        }
    }
    return partial;
}
