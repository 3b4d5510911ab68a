/*
 * Answers the requests a plug-in host sends to this C and C++ compiler for x86.
 * Compiler_PluginMain reads the request code, starts or stops the services, runs a compile or
 * answers a query, and then clears the shared request state. A compile first fills gState and
 * copts from the host and its settings panels, then calls CPrep_CompileFile and hands back text,
 * an object in memory or an object file. Because these globals are shared, one request has to
 * finish before the next begins, and the initialize request must come before the first compile.
 */
#include "FrontEnd/C/CCompiler.h"

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "BackEnd/x86/CodeGen/X86Opt.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/COptions.h"
#include "FrontEnd/C/CPrec.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CompilerPanels.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "FrontEnd/Common/DumpUtils.h"
#include "FrontEnd/Common/HandleBuffer.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "Src/Library/PluginOS.h"
#include "Src/OSLib/MacFileTypes.h"
#include "Src/OSLib/OutputFile.h"
#include "Src/Plugins/CLPlugins.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Settings of the current compile. Compiler_ReadPanels clears and refills this record in place, so
// pointers to its fields, such as those given to Msg_BindSettings, stay good from one compile to
// the next.
CompilerOptions copts;
// Null between requests, so code that may run then has to test it, as Compiler_ShowFunctionStatus
// does.
CompilerRequestState *Compiler_CurrentState = nullptr;
MsgContext *Compiler_MessageContext = nullptr;

namespace {

constexpr OSType kText = MakeOSType('T', 'E', 'X', 'T');
constexpr OSType kCreator = MakeOSType('K', 'X', 'I', 'E');
constexpr std::int32_t kRequestCompile = 0;
constexpr std::int32_t kRequestInitialize = -2;
constexpr std::int32_t kRequestTerminate = -1;
// This request and the two other target compile requests run the same sequence as kRequestCompile,
// but CompileSequence hands results back only for request 0.
constexpr std::int32_t kRequestTargetCompileStarted = -16;
constexpr std::int32_t kRequestTargetCompileEnded = -17;
constexpr std::int32_t kRequestQuery = -18;
constexpr std::int32_t kRequestTargetCompileStartedAgain = -20;
constexpr std::uint32_t kPreprocessorHeadSize = 22;

CompilerRequestState gState;
IDEFileSpec gObjectFileSpec;  // outlives the request's store of object data

// ---- descriptor records ---------------------------------------------------

const DropInFlags kDropInFlags = {2, KXDROPINCOMPILERTYPE, 8, 0xB0C00E80u, MakeOSType('c', '+', '+', ' '), 15};

const OSType kTargetCPUs[] = {MakeOSType('8', '0', '8', '6')};
const OSType kTargetOSes[] = {MakeOSType('w', 'i', 'n', 't'), MakeOSType('q', 'n', 'x', ' ')};
// The number before each array is its length and must be changed along with it.
const TargetList kTargetList = {1, 1, kTargetCPUs, 2, kTargetOSes};

const char kDropInName[] = "QZ C/C++ x86";
const char kDisplayName[] = "Quorzell C/C++";

const char *const kPanelNames[] = {kPanelCodeGen,  kPanelGlobalOptimizer, kPanelCompiler,
                                   kPanelWarnings, kPanelPreprocessor,    kPanelLinker};
const PanelList kPanelList = {1, 6, kPanelNames};

// The flags byte is the fourth byte of the mapping's flag word.
constexpr ExtensionMapping Ext(const char *extension, std::uint8_t flags)
{
    // The shift puts the flags into the top byte: 0x10 becomes 0x10000000, which a little-endian
    // machine stores last of the four. The extension starts as zeros, so a short one is followed
    // by zeros.
    ExtensionMapping m{kText, {}, std::uint32_t(flags) << 24, {}};
    for (int i = 0; i < 7 && extension[i]; ++i)
        m.extension[i] = extension[i];
    return m;
}
const ExtensionMapping kExtensions[] = {
    Ext(".c", 0),    Ext(".c++", 0),    Ext(".cc", 0),     Ext(".cp", 0),     Ext(".cpp", 0),    Ext(".cxx", 0),
    Ext(".h", 0x10), Ext(".h++", 0x10), Ext(".hpp", 0x10), Ext(".hxx", 0x10), Ext(".pch", 0x80), Ext(".pch++", 0x80),
};
const ExtensionMappingList kExtensionList = {2, 12, kExtensions};

const VersionInfo kVersionInfo = {3, 2, 0, 0};

// These arrays carry no closing zero, so the rows below give their length as 4.
const char kMagic1[] = {char(0xBE), char(0xEF), char(0xFA), char(0xCE)};
const char kMagic2[] = {char(0xCE), char(0xFA), char(0xEF), char(0xBE)};
const char kMagic3[] = {char(0xBA), char(0x5E), char(0xFA), char(0xCE)};
const char kMagic4[] = {char(0xCE), char(0xFA), char(0x5E), char(0xBA)};
constexpr OSType kPrecompiledType = MakeOSType('V', 'V', 'L', 'H');
const FileTypeMapping kFileTypeMappings[] = {
    {kPrecompiledType, kMagic1, 4, 0, nullptr},
    {kPrecompiledType, kMagic2, 4, 0, nullptr},
    {kPrecompiledType, kMagic3, 4, 0, nullptr},
    {kPrecompiledType, kMagic4, 4, 0, nullptr},
};
const FileTypeMappingList kFileTypeMappingList = {4, kFileTypeMappings};

const ObjectFlags kObjectFlags = {
    2,        0x80000000u,
    "obj",    ".b",
    "inc",    "asm",
    "dep",    "vlh",
    kCreator, MakeOSType('?', '?', '?', '?'),
    kCreator, MakeOSType('B', 'R', 'W', 'S'),
    kCreator, kText,
    kCreator, kText,
    kCreator, kText,
};

// The getters from here on hand out addresses of constant tables with static lifetime, so the
// pointers outlast the call, and there is nothing in them that can fail.
std::int16_t GetDropInFlags(const DropInFlags **flags, std::int32_t *size)
{
    *flags = &kDropInFlags;
    *size = sizeof kDropInFlags;
    return 0;
}
std::int16_t GetDisplayName(const char **name)
{
    *name = kDisplayName;
    return 0;
}
std::int16_t GetDropInName(const char **name)
{
    *name = kDropInName;
    return 0;
}
std::int16_t GetPanelList(const PanelList **panels)
{
    *panels = &kPanelList;
    return 0;
}
std::int16_t GetFileTypeMappings(const FileTypeMappingList **mappings)
{
    *mappings = &kFileTypeMappingList;
    return 0;
}
std::int16_t GetTargetList(const TargetList **targets)
{
    *targets = &kTargetList;
    return 0;
}
std::int16_t GetExtMapList(const ExtensionMappingList **mappings)
{
    *mappings = &kExtensionList;
    return 0;
}
std::int16_t GetObjectFlags(const ObjectFlags **flags)
{
    *flags = &kObjectFlags;
    return 0;
}

// ---- panels ---------------------------------------------------------------

using PanelCopy = void (*)(std::uint8_t *out, const std::uint8_t *panel, std::uint32_t size);

// A panel of version 3 or less ends with its prefix text.
void CopyPreprocessorPanel(std::uint8_t *out, const std::uint8_t *panel, std::uint32_t size)
{
    if (!panel) {
        CompilerPanels_PreprocessorDefaults(out);
        return;
    }
    // Fields that a short panel lacks must read as zero, so the buffer is cleared before the copy.
    // The caller's buffer has to hold kSize bytes.
    std::memset(out, 0, PreprocessorPanel::kSize);
    std::uint32_t limit = size < PreprocessorPanel::kSize ? size : PreprocessorPanel::kSize;
    if (limit >= 2 && Panel_GetU16(panel, 0) <= PreprocessorPanel::kVersion) {
        // Cuts the copy just after the text's closing zero, so bytes behind it are not taken for
        // later fields. With ten characters at 22 to 31 and the zero at 32, the limit becomes 33;
        // if no zero is found, the limit stays as it was.
        std::uint32_t end = kPreprocessorHeadSize;
        while (end < limit && panel[end])
            ++end;
        limit = end < limit ? end + 1 : limit;
    }
    std::memcpy(out, panel, limit);
    out[PreprocessorPanel::kSize - 1] = 0;
}

void CopyCompilerPanel(std::uint8_t *out, const std::uint8_t *panel, std::uint32_t size)
{
    if (!panel) {
        CompilerPanels_CompilerDefaults(out);
        return;
    }
    std::memset(out, 0, CompilerPanel::kSize);
    // Copies the smaller of the two sizes: a panel shorter than expected leaves zeros at the end,
    // and the tail of a longer one is ignored.
    std::memcpy(out, panel, size < CompilerPanel::kSize ? size : CompilerPanel::kSize);
}

void CopyWarningsPanel(std::uint8_t *out, const std::uint8_t *panel, std::uint32_t size)
{
    if (!panel) {
        CompilerPanels_WarningsDefaults(out);
        return;
    }
    std::memset(out, 0, WarningsPanel::kSize);
    std::memcpy(out, panel, size < WarningsPanel::kSize ? size : WarningsPanel::kSize);
}

void CopyOptimizerPanel(std::uint8_t *out, const std::uint8_t *panel, std::uint32_t size)
{
    // No defaults function is called for this panel; when it is missing, its settings stay zero.
    std::memset(out, 0, GlobalOptimizerPanel::kSize);
    if (panel)
        std::memcpy(out, panel, size < GlobalOptimizerPanel::kSize ? size : GlobalOptimizerPanel::kSize);
}

// Fetches a panel by name and copies it; a panel that cannot be fetched or
// locked gets the copy function's defaults. True when the panel was had.
bool FetchPanel(KXPluginPrivateContext *context, const char *name, PanelCopy copy, std::uint8_t *out)
{
    KXMemHandle handle = nullptr;
    bool had = false;
    if (KXGetNamedPreferences(context, name, &handle) == kKXNoErr && handle) {
        void *data = nullptr;
        std::uint32_t size = 0;
        if (KXGetMemHandleSize(context, handle, &size) == kKXNoErr &&
            KXLockMemHandle(context, handle, 0, &data) == kKXNoErr && data) {
            // The data pointer is good only while the handle is locked, so the copy is made before
            // unlocking. The handle is freed whether or not it could be locked.
            copy(out, static_cast<const std::uint8_t *>(data), size);
            had = true;
            KXUnlockMemHandle(context, handle);
        }
        KXFreeMemHandle(context, handle);
    }
    if (!had)
        copy(out, nullptr, 0);
    return had;
}

const char *EncodingName(std::uint8_t code)
{
    switch (code) {
    case 2: return "system";
    case 3: return "UTF-8";
    case 4: return "Shift-JIS";
    case 5: return "EUC-JP";
    case 6: return "ISO-2022-JP";
    // Null gives scanner_set_default_encoding the same argument it gets when there is no panel.
    default: return nullptr;
    }
}

// ---- handing back results -------------------------------------------------

const char *MainFileName(const CompilerRequestState &state) { return PluginOS_GetFileNamePtr(state.mainFileSpec.path); }

KXResult StoreObjectData(CompilerRequestState &state)
{
    KXResult result = KXStoreObjectData(state.context, state.mainFileNumber, &state.objectData);
    if (result != kKXNoErr)
        CError_Error(402, static_cast<int>(result), MainFileName(state), static_cast<int>(state.mainFileNumber));
    return result;
}

KXResult WriteObjectFile(CompilerRequestState &state)
{
    KXPluginPrivateContext *context = state.context;
    if (!state.objectData.objectData) {
        CError_Error(402, static_cast<int>(kKXRequestFailed), MainFileName(state),
                     static_cast<int>(state.mainFileNumber));
        return kKXRequestFailed;
    }
    std::memset(&gObjectFileSpec, 0, sizeof gObjectFileSpec);
    KXResult result = KXGetSuggestedObjectFileSpec(context, state.mainFileNumber, &gObjectFileSpec);
    if (result != kKXNoErr) {
        CError_Error(402, static_cast<int>(result), MainFileName(state), static_cast<int>(state.mainFileNumber));
        return result;
    }
    OSOutputFile out;
    if (OS_OpenOutput(gObjectFileSpec.path, 0, &out) != 0) {
        // The message concerns the output file and not a place in the source, so the position is
        // dropped before the report.
        CError_SetNoPosition();
        CError_Error(261, &gObjectFileSpec);
        return kKXRequestFailed;
    }
    KXMemHandle object = state.objectData.objectData;
    void *data = nullptr;
    std::uint32_t size = 0;
    bool written = KXLockMemHandle(context, object, 0, &data) == kKXNoErr;
    if (written) {
        written = KXGetMemHandleSize(context, object, &size) == kKXNoErr && OS_WriteFully(out.fd, data, size) == 0;
        KXUnlockMemHandle(context, object);
    }
    // The file is committed only after the whole object was written; a failed lock, size query or
    // write goes through OS_DiscardOutput instead. A failed commit is reported like a failed
    // write.
    if (written)
        written = OS_CommitOutput(&out) == 0;
    else
        OS_DiscardOutput(&out);
    if (!written) {
        CError_SetNoPosition();
        CError_Error(262, &gObjectFileSpec);
        result = kKXRequestFailed;
    }
    // From here the record names a file and no longer a memory handle, and it reaches the host
    // only if nothing failed.
    state.objectData.objectFileSpec = &gObjectFileSpec;
    state.objectData.objectData = nullptr;
    return result == kKXNoErr ? StoreObjectData(state) : result;
}

KXResult HandBackResults(CompilerRequestState &state, bool compiled)
{
    // When preprocessing, objectData.objectData holds the resulting text. It is taken out of the
    // record and passed to the host as a new document, so it cannot also be stored as an object.
    if (state.preprocessMode != 0) {
        KXMemHandle text = state.objectData.objectData;
        if (!text)
            return kKXRequestFailed;
        state.objectData.objectData = nullptr;
        KXNewTextDocumentInfo document{nullptr, text, 0};
        KXResult shown = KXCreateNewTextDocument(state.context, &document);
        // The text of a file with errors is shown, but the file failed.
        return compiled ? shown : kKXRequestFailed;
    }
    if (!compiled)
        return kKXRequestFailed;
    // These modes hand back no object code, yet the host still gets its record; the browse data in
    // it is left untouched.
    if (state.precompiling || state.syntaxCheckOnly) {
        state.objectData.objectData = nullptr;
        state.objectData.objectFileSpec = nullptr;
        return StoreObjectData(state);
    }
    if (!state.options->store_object_files)
        return StoreObjectData(state);
    return WriteObjectFile(state);
}

// ---- requests ---------------------------------------------------------------

KXResult CompileSequence(KXPluginPrivateContext *context, std::int32_t request)
{
    CompilerRequestState &state = gState;
    state.context = context;
    Compiler_CurrentState = &state;
    KXSetCurrentPluginContext(context);
    // Passing 1 for full asks for the main file's data as well. The call clears the whole state,
    // so values meant to last have to be set after it.
    Compiler_SetupRequestState(&state, context, &copts, 1);

    Compiler_StartSupport();
    Msg_Init();
    Compiler_MessageContext = Msg_NewContext(context, 10000, 1, 404, 0, 10099, 0, 325, 327);
    if (Compiler_MessageContext)
        Msg_SetFormatter(Compiler_MessageContext, CError_FormatMessage);
    // Addresses are bound here, so it does not matter that Compiler_SetupOptions fills in the
    // values later.
    Msg_BindSettings({&copts.showmessagenumber, &copts.warning_errors, &copts.maxerrorcount, &copts.suppress_warnings});
    COptions_ResetPushStack();
    Compiler_SetupOptions(&state);

    bool compiled = CPrep_CompileFile(&state);
    KXResult result = kKXNoErr;
    if (request == 0) {
        // An error reported while handing back can unwind with CErrorRecovery. It is caught here
        // because the clean-up below has to run on that path too.
        try {
            result = HandBackResults(state, compiled);
        } catch (const CErrorRecovery &) {
            result = kKXRequestFailed;
        }
    } else if (!compiled) {
        result = kKXRequestFailed;
    }

    // Compiler_ReadPanels allocated this text and passed it to the state, so it is released here,
    // while the plug-in context is still set.
    if (state.prefixText) {
        KXFreeMemHandle(context, state.prefixText);
        state.prefixText = nullptr;
    }
    CodeGen_DisposeMessageContext();
    if (Compiler_MessageContext) {
        Msg_ClearFatalJump(Compiler_MessageContext);
        Msg_DisposeContext(&Compiler_MessageContext);
    }
    Compiler_MessageContext = nullptr;
    Msg_Term();
    KXClearCurrentPluginContext();
    return result;
}

// Writes one macro as a define line. A null value means the text comes from the macro record, and
// a suppressed macro or one without text is left out; a given value is used without those tests.
void AppendMacro(CompilerRequestState *state, MacroRecord *macro, const char *name, const char *value)
{
    if (!value) {
        if (CPrep_IsMacroSuppressed(state, macro))
            return;
        value = CPrep_GetMacroText(state, macro);
        if (!value)
            return;
    }
    char line[1024];
    std::snprintf(line, sizeof line, "#define %s %s\n", name, value);
    TextHandle_AppendString(state->answer, line);
}

void AppendLine(CompilerRequestState *state, const char *line) { TextHandle_Printf(state->answer, "%s\n", line); }

bool ListPrecompiledHeader(KXPluginPrivateContext *context, const void *spec, TextHandle *answer)
{
    const char *path = static_cast<const IDEFileSpec *>(spec)->path;
    int fd = -1;
    if (PluginOS_OpenRead(path, &fd) != 0)
        return false;
    // Turns true only after the file was read under the lock and its text appended. The steps
    // below release the lock, the memory and the file in turn, so a failure part way frees what
    // had been acquired.
    bool ok = false;
    std::uint32_t size = 0;
    KXMemHandle image = nullptr;
    if (PluginOS_GetSize(fd, &size) == 0 && KXAllocMemHandle(context, size, 0, &image) == kKXNoErr && image) {
        void *data = nullptr;
        if (KXLockMemHandle(context, image, 0, &data) == kKXNoErr && data) {
            if (PluginOS_Read(fd, data, size) == 0) {
                CPrec_AppendPrefixText(answer, data, size);
                ok = true;
            }
            KXUnlockMemHandle(context, image);
        }
    }
    if (image)
        KXFreeMemHandle(context, image);
    PluginOS_Close(fd);
    return ok;
}

KXResult QueryRequest(KXPluginPrivateContext *context)
{
    KXDisassemblyInfo info{};
    std::uint32_t word = 0;
    KXResult result = KXGetDisassemblyInfo(context, &info, &word);
    if (result != kKXNoErr)
        return result;
    // The host hands the answer handle over in the query word; on a host
    // whose handles do not fit that word no query can be answered.
    KXMemHandle answer = nullptr;
    // Handles of 4 bytes fit the 32-bit word. With 8-byte handles the test is false at compile
    // time, answer stays null and the query fails below.
    if constexpr (sizeof(KXMemHandle) <= sizeof word)
        answer = reinterpret_cast<KXMemHandle>(static_cast<std::uintptr_t>(word));
    if (!answer)
        return kKXRequestFailed;
    return Compiler_AnswerQuery(context, info.kind, info.spec, answer);
}

}  // namespace

// ---- the entry point ---------------------------------------------------------

void Compiler_StartSupport()
{
    SupportSetup setup = SupportBuild_StandardSetup(SupportBuild::Compiler);
    setup.settings = {&copts.showmessagenumber, &copts.warning_errors, &copts.maxerrorcount, &copts.suppress_warnings};
    setup.internalError = CError_Internal;
    SupportBuild_Start(setup);
    Dump_SetInternalErrorHook(MlInternalError);
}

std::int16_t Compiler_PluginMain(KXPluginPrivateContext *context)
{
    std::int32_t request = 0;
    KXGetPluginRequest(context, &request);
    KXResult result = kKXNoErr;
    switch (request) {
    case kRequestCompile:
    case kRequestTargetCompileStarted:
    case kRequestTargetCompileEnded:
    case kRequestTargetCompileStartedAgain: result = CompileSequence(context, request); break;
    case kRequestQuery: result = QueryRequest(context); break;
    // Support is started and Compiler_CurrentState given a context before the code generator and
    // the preprocessor set themselves up. kRequestTerminate shuts these down in reverse order.
    case kRequestInitialize:
        Compiler_StartSupport();
        KXSetPluginAPI(context, KXAPILEVEL_PATH);
        gState.context = context;
        Compiler_CurrentState = &gState;
        CodeGen_Init();
        CPreprocessor_Init();
        CPrep_InitPragmaTable();
        break;
    case kRequestTerminate:
        gState.context = context;
        Compiler_CurrentState = &gState;
        CPreprocessor_Term();
        CodeGen_Term();
        SupportBuild_Stop();
        break;
    // An unknown request does nothing and is reported to the host with kKXNoErr.
    default: break;
    }
    // The host is told of the end while the state is still in place; its answer, narrowed to 16
    // bits, is what the entry point returns.
    std::int16_t done = static_cast<std::int16_t>(KXDonePluginRequest(context, result));
    // Between requests nothing is being compiled: a report made then must
    // not name the last request's file.
    Compiler_CurrentState = nullptr;
    gState = CompilerRequestState{};
    return done;
}

void Compiler_GetPluginTables(const BasePluginCallbacks **base, const CompilerLinkerPluginCallbacks **compilerLinker)
{
    // The callback structure fixes the order of the entries, so a null marks a callback this
    // plug-in does not provide and cannot simply be dropped.
    static const BasePluginCallbacks kBase = {
        Compiler_PluginMain,     GetDropInFlags,      GetDisplayName, GetDropInName, GetPanelList, nullptr, nullptr,
        Compiler_GetVersionInfo, GetFileTypeMappings,
    };
    static const CompilerLinkerPluginCallbacks kCompilerLinker = {
        GetTargetList, GetExtMapList, nullptr, nullptr, GetObjectFlags, nullptr,
    };
    *base = &kBase;
    *compilerLinker = &kCompilerLinker;
}

std::int16_t Compiler_GetVersionInfo(const VersionInfo **info)
{
    *info = &kVersionInfo;
    return 0;
}

bool Compiler_SetupRequestState(CompilerRequestState *state, KXPluginPrivateContext *context, CompilerOptions *options,
                                std::uint8_t full)
{
    // Clearing first means that a false return leaves the fields not yet fetched at zero. It also
    // wipes answer, which is why Compiler_AnswerQuery sets that afterwards.
    std::memset(state, 0, sizeof *state);
    state->context = context;
    state->options = options;
    state->full = full;
    if (KXGetPluginRequest(context, &state->request) != kKXNoErr ||
        KXGetAPIVersion(context, &state->apiVersion) != kKXNoErr ||
        KXGetProjectFile(context, &state->projectFile) != kKXNoErr ||
        KXGetProjectFileCount(context, &state->fileCount) != kKXNoErr)
        return false;
    // A query for the predefined macros stops here: it gets the project data but nothing about a
    // main file.
    if (!full)
        return true;
    if (KXGetMainFileNumber(context, &state->mainFileNumber) != kKXNoErr ||
        KXGetMainFileSpec(context, &state->mainFileSpec) != kKXNoErr ||
        KXGetMainFileText(context, &state->mainFileText, &state->mainFileTextLength) != kKXNoErr ||
        KXIsPrecompiling(context, &state->precompiling) != kKXNoErr ||
        KXGetPrecompileFlag2(context, &state->precompileFlag2) != kKXNoErr ||
        KXGetPreprocessMode(context, &state->preprocessMode) != kKXNoErr ||
        KXGetDriverOptionWord(context, &state->debugInformation) != kKXNoErr ||
        KXIsSyntaxCheckOnly(context, &state->syntaxCheckOnly) != kKXNoErr)
        return false;
    // A value of 2 in either field also turns on the syntax check, so code that tests
    // syntaxCheckOnly alone covers these cases.
    if (state->preprocessMode == 2 || state->precompiling == 2)
        state->syntaxCheckOnly = 1;
    if (KXShouldCacheHeaders(context, &state->compileFlag) != kKXNoErr ||
        KXGetBrowseOptions(context, &state->browseOptions) != kKXNoErr)
        return false;
    state->notPreprocessing = state->preprocessMode == 0;
    if (KXGetMainFileID(context, &state->mainFileId) != kKXNoErr)
        return false;
    std::vector<std::uint8_t> target(sizeof(KXTargetInfo));
    if (KXGetTargetInfo(context, target.data()) != kKXNoErr)
        return false;
    KXTargetInfo info;
    std::memcpy(&info, target.data(), sizeof info);
    state->targetKind = info.outputType;
    state->targetOS = info.targetOS;
    state->targetCPU = info.targetCPU;
    if (KXIsExplicitIncludeSearch(context, &state->sourceRelativeIncludes) != kKXNoErr ||
        KXGetTargetName(context, state->targetName, sizeof state->targetName) != kKXNoErr)
        return false;
    return true;
}

void Compiler_ReadPanels(CompilerRequestState *state)
{
    KXPluginPrivateContext *context = state->context;
    std::memset(state->options, 0, sizeof *state->options);
    std::vector<std::uint8_t> preprocessor(PreprocessorPanel::kSize);
    bool havePreprocessor = FetchPanel(context, kPanelPreprocessor, CopyPreprocessorPanel, preprocessor.data());
    std::uint8_t compiler[CompilerPanel::kSize];
    FetchPanel(context, kPanelCompiler, CopyCompilerPanel, compiler);
    std::uint8_t warnings[WarningsPanel::kSize];
    FetchPanel(context, kPanelWarnings, CopyWarningsPanel, warnings);
    std::uint8_t optimizer[GlobalOptimizerPanel::kSize];
    FetchPanel(context, kPanelGlobalOptimizer, CopyOptimizerPanel, optimizer);

    // The buffer holds defaults when the panel was missing, but null is passed then, so
    // COptions_FillFromPanels can tell the two cases apart.
    COptionsPanels panels{compiler, warnings, havePreprocessor ? preprocessor.data() : nullptr, optimizer};
    COptions_FillFromPanels(state->options, panels, state->mainFileSpec.path, state->sourceRelativeIncludes,
                            state->debugInformation);

    // Resets the encoding before the early return, so that a choice from an earlier compile does
    // not carry over when there is no panel.
    scanner_set_default_encoding(nullptr, false);
    if (!havePreprocessor)
        return;
    prefix_while_precompiling = preprocessor[PreprocessorPanel::prefix_on_precompile];
    scanner_set_default_encoding(EncodingName(preprocessor[PreprocessorPanel::encoding]), false);
    const char *prefix = reinterpret_cast<const char *>(preprocessor.data() + PreprocessorPanel::prefix_text);
    // The search stops one short of the field's size, and the handle gets one byte more than the
    // text for the closing zero: 5 characters take 6 bytes.
    std::uint32_t length = static_cast<std::uint32_t>(strnlen(prefix, PreprocessorPanel::kPrefixTextSize - 1));
    KXMemHandle handle = nullptr;
    if (KXAllocMemHandle(context, length + 1, 0, &handle) != kKXNoErr || !handle)
        return;
    void *data = nullptr;
    if (KXLockMemHandle(context, handle, 0, &data) == kKXNoErr && data) {
        std::memcpy(data, prefix, length);
        static_cast<char *>(data)[length] = 0;
        KXUnlockMemHandle(context, handle);
        // From here the state owns the handle, and CompileSequence or Compiler_AnswerQuery frees
        // it.
        state->prefixText = handle;
    } else {
        KXFreeMemHandle(context, handle);
    }
}

void Compiler_SetupOptions(CompilerRequestState *state)
{
    // Compiler_ReadPanels clears the options record, so it must come before the other steps. The
    // optimization level is set both before and after the code generator's panels are read, and
    // the optimization flags come last.
    Compiler_ReadPanels(state);
    X86Opt_SetOptimizationLevel(state);
    CodeGen_ReadPanels(state);
    X86Opt_SetOptimizationLevel(state);
    CodeGen_SetOptimizationFlags(state);
}

KXResult Compiler_AnswerQuery(KXPluginPrivateContext *context, std::uint32_t kind, const void *spec, KXMemHandle answer)
{
    TextHandle text;
    if (!TextHandle_Open(context, &text, answer))
        return kKXRequestFailed;
    KXResult result = kKXNoErr;
    switch (kind) {
    case 0: {
        // State and options are local, so the panels are read into options here and not into
        // copts.
        CompilerRequestState local;
        CompilerOptions options;
        Compiler_SetupRequestState(&local, context, &options, 0);
        local.answer = &text;
        Compiler_SetupOptions(&local);
        CPrep_ListPredefinedMacros(&local, AppendMacro);
        if (local.prefixText)
            KXFreeMemHandle(context, local.prefixText);
        break;
    }
    case 1:
        for (const PragmaRow *row = CPrep_PragmaTable; row && row->name; ++row) {
            if (row->control & kPragmaNotListed)
                continue;
            if (!row->handler)
                TextHandle_Printf(&text, "%s on\n%s off\n%s reset\n", row->name, row->name, row->name);
            else
                TextHandle_Printf(&text, "%s\n", row->name);
        }
        break;
    case 2: {
        CompilerRequestState local{};
        local.context = context;
        local.answer = &text;
        CPrep_ListBuiltinDeclarations(&local, AppendLine);
        break;
    }
    case 3: {
        IDEFileInfo file;
        std::memset(&file, 0, sizeof file);
        // The host supplies the command-line defines as a file of this name. If there is none, the
        // answer stays empty and the query still succeeds.
        if (KXFindAndLoadFile(context, "(command-line defines)", &file) == kKXNoErr && file.fileData) {
            TextHandle_AppendData(&text, file.fileData, file.fileDataLength);
            KXReleaseFileText(context, file.fileData);
        }
        break;
    }
    case 4: {
        // What the host expects for this kind is not settled: the Compiler
        // panel is read and nothing is answered.
        std::uint8_t compiler[CompilerPanel::kSize];
        FetchPanel(context, kPanelCompiler, CopyCompilerPanel, compiler);
        break;
    }
    case 5:
        if (!spec || !ListPrecompiledHeader(context, spec, &text))
            result = kKXRequestFailed;
        break;
    default: result = kKXRequestFailed; break;
    }
    // The append calls are not checked one by one; text.error is read once here, before the handle
    // is closed, and does not replace an earlier failure.
    if (result == kKXNoErr)
        result = text.error;
    TextHandle_Close(&text);
    return result;
}

void Compiler_ShowFunctionStatus(const char *name)
{
    // The label, the tab and at most 64 characters of the name come to 84, which fits in the 128
    // bytes with the closing zero.
    char line[128];
    std::snprintf(line, sizeof line, "Compiling function:\t%.64s", name);
    // There may be no current state, for instance between requests; the context is then taken from
    // the host interface.
    KXShowStatus(Compiler_CurrentState ? Compiler_CurrentState->context : KXGetCurrentPluginContext(), line, "");
}

void Compiler_StoreBrowseData(CompilerRequestState *state, HandleBuffer *buffer)
{
    // The buffer is compacted while it still holds its handle; the detach then moves the data to
    // the state. HandBackResults later passes it on with the object record.
    HandleBuffer_Compact(buffer);
    state->objectData.browseData = PluginOS_DetachHandleData(&buffer->handle);
}
