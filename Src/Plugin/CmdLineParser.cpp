#include "Src/Plugin/CmdLineParser.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "Src/CLMain.h"
#include "Src/MacEmul/Memory.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/Plugin/Arguments.h"
#include "Src/Plugin/Help.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/Parameter.h"
#include "Src/Plugin/ParserErrors.h"
#include "Src/Plugin/ParserState.h"
#include "Src/Plugin/Targets.h"
#include "Src/Plugins/CLPlugins.h"

const char *gParserBuildDate;
const char *gParserBuildTime;
// The banner is shown at most once per run.
bool gVersionShown;

namespace {

constexpr OSType kParserLanguage = MakeOSType('S', 'e', 'e', 'p');

// The name of the framework call that refused last; kept across requests.
const char *gApiName;
// ---- identity -----------------------------------------------------------------

const DropInFlags kDropInFlags = {2, KXDROPINPARSERTYPE, 7, 0, kParserLanguage, 15};
const PanelList kPanelList = {1, 0, nullptr};
const VersionInfo kVersion = {1, 1, 0, 0};

int16_t GetDropInFlags(const DropInFlags **flags, int32_t *flagsSize)
{
    *flags = &kDropInFlags;
    *flagsSize = sizeof kDropInFlags;
    return 0;
}

int16_t GetName(const char **name)
{
    *name = "Command-Line Parser";
    return 0;
}

int16_t GetPanels(const PanelList **panels)
{
    *panels = &kPanelList;
    return 0;
}

int16_t GetVersion(const VersionInfo **info)
{
    *info = &kVersion;
    return 0;
}

const BasePluginCallbacks kBaseCallbacks = {
    Parser_PluginMain, GetDropInFlags, GetName, GetName, GetPanels, nullptr, nullptr, GetVersion, nullptr,
};

const ParserPluginCallbacks kParserCallbacks = {Parser_MatchesPlugin, Parser_MatchesPanels};

// ---- messages -------------------------------------------------------------------

// Delivers the parser's messages through the running request.
void ContextSink(int kind, const char *text, const char *line2)
{
    KXPluginPrivateContext *context = parseopts.context;
    if (!context) {
        std::fprintf(stderr, "%s\n", text);
        if (line2)
            std::fprintf(stderr, "%s\n", line2);
        return;
    }
    switch (kind) {
    case CLP_NOTE: KXReportMessage(context, nullptr, text, line2, 0, 0); break;
    case CLP_WARNING: KXReportMessage(context, nullptr, text, line2, 1, 0); break;
    case CLP_ERROR: KXReportMessage(context, nullptr, text, line2, 2, 0); break;
    case CLP_STATUS: KXShowStatus(context, text, line2); break;
    default: {
        // An OS alert's second line is the heading and the OS text.
        if (line2) {
            const char *nl = std::strchr(line2, '\n');
            if (nl) {
                char head[64];
                size_t n = size_t(nl - line2) < sizeof head - 1 ? size_t(nl - line2) : sizeof head - 1;
                std::memcpy(head, line2, n);
                head[n] = 0;
                KXAlert(context, text, head, nl + 1, nullptr);
                break;
            }
        }
        KXAlert(context, text, line2, nullptr, nullptr);
        break;
    }
    }
}

// ---- version banner ---------------------------------------------------------------

void AppendText(Handle h, const char *format, ...) __attribute__((format(printf, 2, 3)));
void AppendText(Handle h, const char *format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (n >= int(sizeof buffer))
        n = int(sizeof buffer) - 1;
    if (PtrAndHand(buffer, h, uint32_t(n)) != 0) {
        std::fputs("\n*** Out of memory\n", stderr);
        std::exit(-23);
    }
}

const char *PickVersionText()
{
    const char *exact = nullptr;
    const char *other = nullptr;
    for (int32_t i = 0; i < parseopts.numPlugins; i++) {
        const CLPluginInfo &info = parseopts.plugins[i];
        if (info.plugintype == KXDROPINDRIVERTYPE || info.plugintype == KXDROPINPARSERTYPE)
            continue;
        if (info.plugintype != pTool->plugintype)
            continue;
        if (info.language == pTool->language) {
            if (!exact)
                exact = info.version;
        } else {
            other = info.version;
        }
    }
    const char *text = exact ? exact : other;
    return text ? text : "";
}

const char *ProgramFileName()
{
    const char *name = "";
    if (parseopts.args && parseopts.args->argc > 0 && parseopts.args->argv[0])
        name = parseopts.args->argv[0];
    const char *slash = std::strrchr(name, '/');
    return slash ? slash + 1 : name;
}

int16_t Finish(KXPluginPrivateContext *context, KXResult result)
{
    KXDonePluginRequest(context, result);
    return int16_t(result);
}

// The parse proper (request 2); throws CLPRecoveryJump to leave early.
KXResult ParseCommandLine(KXPluginPrivateContext *context)
{
    if (KXResult r = Parser_InitRequest(context))
        return r;
    if (!pTool)
        return 2;

    SetupParserToolOptions();
    struct FileNamesScope {
        FileNamesScope() { Param_BeginFileNames(); }
        ~FileNamesScope() { Param_EndFileNames(); }
    } fileNames;
    parseopts.good = true;
    parseopts.segment = 1;
    parseopts.overlayGroup = 0;
    parseopts.overlay = 0;
    // The lists of an earlier command line in this process are done with:
    // the linkers of its build have had them.
    for (ArgList *list : {&linkargs, &prelinkargs, &postlinkargs}) {
        ArgList_Free(list);
        ArgList_Init(list);
    }

    if (pTool->preParse)
        parseopts.good = pTool->preParse() && parseopts.good;

    Tok_Tokenize(parseopts.args->argc, parseopts.args->argv);
    parseopts.noArgs = Tok_AtEnd();
    // A response file that could not be read leaves the command line cut.
    if (Tok_Failed())
        parseopts.good = false;

    parseopts.good =
        Options_Parse(Options_GetGlobalList(), OFLAGS_FIRST_PASS) && parseopts.good && !CLPErrorsReported();
    Tok_Rewind();

    if (KXResult r = StorePanelPreferences(context))
        return r;

    if (pTool->midParse && parseopts.good)
        parseopts.good = pTool->midParse() && parseopts.good;
    if (KXResult r = StorePanelPreferences(context))
        return r;

    if (parseopts.helpRequested && parseopts.good) {
        parseopts.good = Help_Dispatch() && parseopts.good;
        Tok_Rewind();
    }

    if (parseopts.good) {
        bool ok = Options_Parse(Options_GetGlobalList(), 0);
        parseopts.good = ok && parseopts.good && !CLPErrorsReported();
    }

    if (pTool->postParse && parseopts.good)
        parseopts.good = pTool->postParse() && parseopts.good;
    Tok_Free();

    if (!parseopts.good || CLPErrorsReported())
        return 2;

    if (KXResult r = StorePanelPreferences(context))
        return r;

    for (int32_t n = 0; n < parseopts.numPlugins; n++) {
        const CLPluginInfo &info = parseopts.plugins[n];
        if (!(info.isExecutableTool & 1))
            continue;
        if (info.plugintype == KXDROPINLINKERTYPE) {
            const ArgList *list = &linkargs;
            if (info.dropinflags & (1u << 27))
                list = &prelinkargs;
            else if (info.dropinflags & (1u << 30))
                list = &postlinkargs;
            KXArgVector vector = {};
            ArgList_Export(list, &vector);
            if (KXResult r = KXParserSetPluginArgs(context, n, &vector))
                return r;
        } else {
            auto ch = [](OSType code, int shift) { return char((code >> shift) & 0xFF); };
            std::fprintf(stderr, "*** No support for %c%c%c%c/%c%c%c%c tool\n", ch(info.plugintype, 24),
                         ch(info.plugintype, 16), ch(info.plugintype, 8), ch(info.plugintype, 0), ch(info.language, 24),
                         ch(info.language, 16), ch(info.language, 8), ch(info.language, 0));
        }
    }
    return 0;
}

}  // namespace

// ---- registration -------------------------------------------------------------------

bool RegisterParserPlugin() { return RegisterStaticParserPlugin(&kBaseCallbacks, &kParserCallbacks); }

bool RegisterParserResources()
{
    return RegisterStaticStringResource(kParserStringsName, kParserStringsID, ParserStrings);
}

// ---- the requests ---------------------------------------------------------------------

int16_t Parser_PluginMain(KXPluginPrivateContext *context)
{
    int32_t request = 0;
    KXGetPluginRequest(context, &request);
    CLPMessageSink previous = CLPSetMessageSink(ContextSink);
    KXResult result = 0;
    try {
        switch (request) {
        case kKXReqInitialize:
            KXSetPluginAPI(context, 3);
            result = 0;
            break;
        case 1:
            result = Parser_InitRequest(context);
            if (result == 0)
                result = StorePanelPreferences(context);
            break;
        case 2: result = ParseCommandLine(context); break;
        default: result = 0; break;
        }
    } catch (const CLPRecoveryJump &jump) {
        if (gApiName && jump.value != 1)
            std::fprintf(stderr, "Unexpected error in %s [%d]\n", gApiName, jump.value);
        result = jump.value;
        Tok_Free();
    }
    CLPSetMessageSink(previous);
    return Finish(context, result);
}

KXResult Parser_InitRequest(KXPluginPrivateContext *context)
{
    ParserState_Clear();
    CLPClearErrorsReported();
    // Each request shows its own banner once.
    gVersionShown = false;
    parseopts.context = context;

    Handle env = nullptr;
    if (KXGetNamedPreferencesData(context, kCmdLineEnvironmentName, &env) == 0 && env) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(*env);
        if (p && GetHandleSize(env) >= 7) {
            std::memcpy(&parseopts.cols, p + 2, 2);
            std::memcpy(&parseopts.rows, p + 4, 2);
            parseopts.envFlags = p[6];
        }
        DisposeHandle(env);
    }

    const KXArgVector *args = nullptr;
    if (KXResult r = KXParserGetCommandLine(context, &args))
        return r;
    ParserState_SetCommandLine(args);
    if (KXResult r = KXParserGetToolVersion(context, &parseopts.toolVersion))
        return r;
    if (KXResult r = KXParserGetTargetCPUOS(context, &parseopts.cpu, &parseopts.os))
        return r;
    if (KXResult r = KXParserGetPanelList(context, &parseopts.numPanels, &parseopts.panelNames))
        return r;
    if (KXResult r = KXParserGetPluginList(context, &parseopts.numPlugins, &parseopts.plugins))
        return r;
    KXParserGetBuildStamp(context, &gParserBuildDate, &gParserBuildTime);
    parseopts.hasExecutableTool = false;
    for (int32_t i = 0; i < parseopts.numPlugins; i++)
        if (parseopts.plugins[i].isExecutableTool & 1)
            parseopts.hasExecutableTool = true;
    return 0;
}

// Without a tool record the parser serves no tool: the driver asks outside
// any request, where there is no recovery point to stop at.
int16_t Parser_MatchesPlugin(const CLPluginInfo *plugin, OSType cpu, OSType os, Boolean *match)
{
    *match = pTool && ParserToolMatches(plugin->plugintype, plugin->language, cpu, os);
    return 0;
}

int16_t Parser_MatchesPanels(int32_t numPanels, const char *const *panelNames, Boolean *match)
{
    *match = pTool && ParserToolMatchesPanels(numPanels, panelNames);
    return 0;
}

KXResult StorePanelPreferences(KXPluginPrivateContext *context)
{
    if (!pTool)
        return 0;
    for (int32_t i = 0; i < parseopts.numPanels; i++) {
        const char *name = parseopts.panelNames[i];
        const PrefDataPanel *pref = nullptr;
        for (int32_t j = 0; j < pTool->numPrefDataPanels; j++)
            if (strcasecmp(pTool->prefDataPanels[j].name, name) == 0) {
                pref = &pTool->prefDataPanels[j];
                break;
            }
        if (!pref)
            continue;
        KXMemHandle handle = nullptr;
        if (KXAllocMemHandle(context, pref->size, 0, &handle) != 0 || !handle)
            continue;
        void *data = nullptr;
        if (KXLockMemHandle(context, handle, 0, &data) == 0 && data) {
            std::memcpy(data, pref->data, pref->size);
            KXUnlockMemHandle(context, handle);
        }
        if (KXResult r = KXParserSetNamedPreferences(context, name, handle)) {
            CLPReportError(68, name);
            return r;
        }
    }
    return 0;
}

bool DisplayTextHandle(const char *name, Handle text)
{
    if (!text)
        return true;
    if (name)
        CLPStatus(71, name);
    return Parser_SendText(name, text, false) == kKXNoErr;
}

KXResult Parser_SendText(const char *name, Handle text, bool virtualFile)
{
    uint32_t size = GetHandleSize(text);
    KXMemHandle mem = nullptr;
    if (KXResult r = KXAllocMemHandle(parseopts.context, size, 0, &mem))
        return r;
    void *data = nullptr;
    if (KXResult r = KXLockMemHandle(parseopts.context, mem, 0, &data))
        return r;
    if (size)
        std::memcpy(data, *text, size);
    KXUnlockMemHandle(parseopts.context, mem);
    return virtualFile ? KXParserCreateVirtualFile(parseopts.context, name, mem)
                       : KXParserShowTextDocument(parseopts.context, name, mem);
}

bool ShowVersion(bool withUsage)
{
    if (gVersionShown)
        return true;
    Handle h = NewHandle(0);
    if (!h) {
        std::fputs("\n*** Out of memory\n", stderr);
        std::exit(-23);
    }
    const char *version = pTool ? PickVersionText() : "";
    AppendText(h, "\n");
    if (pTool) {
        AppendText(h, "%s.\n", pTool->toolInfo);
        AppendText(h, "Copyright (c) %s Vellmark Tidewright. All rights reserved.%s%s\n", pTool->copyright,
                   *version ? "\n" : "", version);
    }
    AppendText(h, "Runtime Built: %s %s\n", gParserBuildDate ? gParserBuildDate : "",
               gParserBuildTime ? gParserBuildTime : "");
    AppendText(h, "\n");
    if (withUsage) {
        const char *program = ProgramFileName();
        char optionChar = argSyntax.optionChars && *argSyntax.optionChars ? *argSyntax.optionChars : '-';
        char responseChar[2] = {argSyntax.responseChar, 0};
        const char *response =
            argSyntax.responseChar ? responseChar : (argSyntax.responsePrefix ? argSyntax.responsePrefix : "");
        AppendText(h, "Usage: %s [%coptions]... [files]... [%sresponse]...\n\n", program, optionChar, response);
        AppendText(h, "Please enter '%s %chelp' for information about options.\n\n", program, optionChar);
    }
    bool shown = Parser_SendText(nullptr, h, false) == kKXNoErr;
    DisposeHandle(h);
    gVersionShown = true;
    return shown;
}

void Parser_FailedCall(const char *apiName, KXResult result)
{
    gApiName = apiName;
    throw CLPRecoveryJump{int(result)};
}

int LinkerOption_Reached(const char *option, void *, const char *, int)
{
    CLPFatalError("Calling linker option '%s'\n", option);
}

int LinkerSettingOption_Reached(const char *name, const char *value)
{
    CLPFatalError("Calling linker settings option '%s'='%s'\n", name, value ? value : "");
}
