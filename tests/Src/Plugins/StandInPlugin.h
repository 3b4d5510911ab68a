// Stand-in plug-ins for the registry and request tests: each one describes
// itself from a `StandInDesc` that the test fills, and its entry point logs
// every request it receives and may run a test action inside the request.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/CLPluginRequests.h"
#include "Src/CLPrefs.h"
#include "Src/MacEmul/StringTables.h"
#include "Src/Plugins/CLPlugins.h"

// Main stores both values before it runs the action, so an action that changes the context does
// not alter its own log entry.
struct SeenRequest {
    int32_t request;
    OSType contextType;
};

struct StandInDesc {
    std::string name = "stand-in";
    DropInFlags flags = {2, KXDROPINCOMPILERTYPE, 8, 0, MakeOSType('c', '+', '+', ' '), 15};
    int32_t flagsSize = 18;
    // False leaves the callback slot null, while a nonzero flagsResult keeps the callback and
    // makes it return that code.
    bool hasFlagsSlot = true;
    int16_t flagsResult = 0;
    bool hasEntry = true;
    int16_t entryResult = 0;
    VersionInfo version = {1, 0, 0, 0};
    std::vector<const char *> panels;
    bool compilerLinker = true;
    std::vector<OSType> cpus = {MakeOSType('8', '0', '8', '6')};
    std::vector<OSType> oses = {MakeOSType('w', 'i', 'n', 't')};
    std::vector<ExtensionMapping> mappings;
    bool hasObjectFlagsSlot = true;
    int16_t objectFlagsResult = 0;
    ObjectFlags objectFlags = {2, 0x80000000u, "obj", ".b", "inc", "asm", "dep", "vlh", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool parser = false;
    std::vector<OSType> servedTypes;                       // parser: plug-in types it serves
    std::vector<std::string> servedPanels;                 // parser: panels it serves
    std::function<void(KXPluginPrivateContext *)> action;  // run inside each request
    // Null leaves the slot empty; otherwise the pointer is passed on as it is, so the test must
    // keep the list alive.
    const FileTypeMappingList *fileTypes = nullptr;
    bool hasWriteObjectSlot = false;
    int16_t writeObjectResult = 0;

    // filled by the plug-in
    std::vector<std::string> written;  // "source -> output (size)" per WriteObjectFile
    std::vector<SeenRequest> seen;
    // The getters rebuild these three lists on each call and hand out their addresses. Their
    // pointers lead into the vectors above, so a vector that grows afterwards leaves the list
    // stale until its getter runs again.
    PanelList panelList = {};
    TargetList targetList = {};
    ExtensionMappingList mappingList = {};
};

inline ExtensionMapping Mapping(OSType type, const char *extension, uint32_t flags = 0)
{
    ExtensionMapping m = {};
    m.type = type;
    // A shorter extension is padded with zeros; one that fills the field is stored without a
    // terminating zero.
    std::strncpy(m.extension, extension, sizeof(m.extension));
    m.flags = flags;
    return m;
}

constexpr int kStandInSlots = 8;
inline StandInDesc gStandIns[kStandInSlots];

// The callbacks are plain functions without an instance argument, so the template argument N is
// what ties each set of them to gStandIns[N]. They read the description when called, so results
// changed after Make still take effect.
template <int N> struct StandInSlots {
    static StandInDesc &D() { return gStandIns[N]; }
    static int16_t Main(KXPluginPrivateContext *context)
    {
        D().seen.push_back({context->request, context->pluginType});
        if (D().action)
            D().action(context);
        // Read after the action has run, so the action itself can choose the result of the
        // request.
        return D().entryResult;
    }
    static int16_t GetFlags(const DropInFlags **flags, int32_t *size)
    {
        *flags = &D().flags;
        *size = D().flagsSize;
        return D().flagsResult;
    }
    static int16_t GetName(const char **name)
    {
        *name = D().name.c_str();
        return 0;
    }
    static int16_t GetPanels(const PanelList **panels)
    {
        D().panelList = {1, int16_t(D().panels.size()), D().panels.data()};
        *panels = &D().panelList;
        return 0;
    }
    static int16_t GetVersion(const VersionInfo **info)
    {
        *info = &D().version;
        return 0;
    }
    static int16_t GetTargets(const TargetList **targets)
    {
        D().targetList = {1, int16_t(D().cpus.size()), D().cpus.data(), int16_t(D().oses.size()), D().oses.data()};
        *targets = &D().targetList;
        return 0;
    }
    static int16_t GetMappings(const ExtensionMappingList **mappings)
    {
        D().mappingList = {2, int16_t(D().mappings.size()), D().mappings.data()};
        *mappings = &D().mappingList;
        return 0;
    }
    static int16_t GetObjectFlags(const ObjectFlags **flags)
    {
        *flags = &D().objectFlags;
        return D().objectFlagsResult;
    }
    static int16_t GetFileTypes(const FileTypeMappingList **list)
    {
        *list = D().fileTypes;
        return 0;
    }
    static int16_t WriteObject(const OSSpec *src, const OSSpec *out, OSType, OSType, OSHandle *data)
    {
        // Logged even when writeObjectResult reports a failure. A source named a.c, an output
        // a.obj and 12 bytes of data give "a.c -> a.obj (12)".
        D().written.push_back(std::string(src->name.s) + " -> " + out->name.s + " (" + std::to_string(data->size) +
                              ")");
        return D().writeObjectResult;
    }
    // One equal type is enough, so the answer starts at 0 and an empty servedTypes matches no
    // plug-in.
    static int16_t MatchesPlugin(const CLPluginInfo *info, OSType, OSType, Boolean *match)
    {
        *match = 0;
        for (OSType t : D().servedTypes)
            *match |= t == info->plugintype;
        return 0;
    }
    // Here every name must be served, so the answer starts at 1 and a count of 0 matches. With
    // servedPanels {"A"} and names {"A", "B"}, it stays 1 after "A" and drops to 0 at "B".
    static int16_t MatchesPanels(int32_t count, const char *const *names, Boolean *match)
    {
        *match = 1;
        for (int32_t i = 0; i < count; i++) {
            bool served = false;
            for (const std::string &p : D().servedPanels)
                served |= p == names[i];
            *match &= served;
        }
        return 0;
    }
    // Which slots are null is settled here, so the has... switches, fileTypes, compilerLinker and
    // parser must be set before this call; changing them later does not alter the tables passed to
    // Plugin_New.
    static Plugin *Make()
    {
        BasePluginCallbacks cb = {};
        cb.main = D().hasEntry ? Main : nullptr;
        cb.GetDropInFlags = D().hasFlagsSlot ? GetFlags : nullptr;
        cb.GetDropInName = GetName;
        cb.GetDisplayName = GetName;
        cb.GetPanelList = GetPanels;
        cb.GetVersionInfo = GetVersion;
        cb.GetFileTypeMappingList = D().fileTypes ? GetFileTypes : nullptr;
        CompilerLinkerPluginCallbacks cl = {};
        cl.GetTargetList = GetTargets;
        cl.GetExtMapList = GetMappings;
        cl.GetObjectFlags = D().hasObjectFlagsSlot ? GetObjectFlags : nullptr;
        cl.WriteObjectFile = D().hasWriteObjectSlot ? WriteObject : nullptr;
        ParserPluginCallbacks pr = {MatchesPlugin, MatchesPanels};
        return Plugin_New(&cb, D().compilerLinker ? &cl : nullptr, D().parser ? &pr : nullptr);
    }
};

// A template argument must be a compile-time constant, so the fold compares the run-time n with
// each index and calls Make only for the equal one. The comma expression gives both branches type
// int. An n outside 0 to 7 matches nothing and returns null.
template <int... N> Plugin *MakeStandInAt(int n, std::integer_sequence<int, N...>)
{
    Plugin *made = nullptr;
    ((n == N ? (made = StandInSlots<N>::Make(), 0) : 0), ...);
    return made;
}

// A new Plugin record for stand-in `n`, described by gStandIns[n].
inline Plugin *MakeStandIn(int n) { return MakeStandInAt(n, std::make_integer_sequence<int, kStandInSlots>{}); }

// Assigning in place also drops the logs and actions. The array elements keep their addresses, so
// a plug-in made earlier now reads the default description.
inline void ResetStandIns()
{
    for (StandInDesc &d : gStandIns)
        d = StandInDesc{};
}

// The framework's messages, registered afresh for each test; the test's
// tear-down forgets them with StaticStrings_Reset.
inline void InstallCommandLineStrings()
{
    StaticStrings_Reset();
    StaticStrings_Add(kCommandLineStringsName, kCommandLineStringsID, CLCommandLineStrings);
}

// The framework as the registry and request tests start it: its messages,
// a quiet GCC-style console 80 columns wide without wrapping, fresh
// stand-ins, no panels and no plug-ins.
inline void StartStandInFramework()
{
    InstallCommandLineStrings();
    gMain.programName = "qzcomp";
    gMain.pluginDebug = 0;
    gPanels.environment.cols = 80;
    gPanels.cmdline.msgStyle = messagestyleGCC;
    gPanels.cmdline.noWrapOutput = 1;
    gPanels.cmdline.verbose = 0;
    // This wipes whatever a test has put into gStandIns, so descriptions must be filled in after
    // the framework is started.
    ResetStandIns();
    Prefs_Initialize();
    Plugins_Init();
}
