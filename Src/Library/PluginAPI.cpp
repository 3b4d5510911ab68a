#include "Src/Library/PluginAPI.h"

#include "Src/CLMessages.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr std::uint32_t kTypeCompiler = 0x436F6D70;  // 'Comp'
constexpr std::uint32_t kTypeLinker = 0x4C696E6B;    // 'Link'
constexpr std::uint32_t kTypeParser = 0x50617273;    // 'Pars'

KXPluginPrivateContext *gCurrentContext = nullptr;
std::uint8_t gCurrentError = 0;

[[noreturn]] void UnsupportedLevel(std::uint32_t level)
{
    CLFatalError("Unsupported KXPLUGIN_API %d\n", static_cast<int>(level));
}

std::size_t SpecSize(std::uint32_t level)
{
    if (level == KXAPILEVEL_MAC)
        return sizeof(IDEFileSpecL1);
    if (level == KXAPILEVEL_PATH)
        return sizeof(IDEFileSpec);
    UnsupportedLevel(level);
}

std::size_t SpecSize(KXPluginPrivateContext *context) { return SpecSize(KXPlugin_GetAPILevel(context)); }

// ---- the three families of context checks -------------------------------

enum class State { Any, Normal, NormalNotVCS, MagicOnly };

KXResult CheckBase(KXPluginPrivateContext *context, State state)
{
    if (!context)
        return kKXBadArgument;
    if (state == State::NormalNotVCS && context->pluginType == KXVCSTYPE)
        return kKXBadArgument;
    if (context->shellSignature != KXSHELLSIGNATURE)
        return kKXBadArgument;
    if (state == State::Normal || state == State::NormalNotVCS) {
        std::int32_t request = context->request;
        if (request == kKXReqInitialize || request == kKXReqTerminate || request == kKXReqIdle)
            return kKXBadArgument;
    }
    return kKXNoErr;
}

// The context checked for `state`, then each pointer the caller must give
// for the answer.
template <typename... Out> KXResult CheckCall(KXPluginPrivateContext *context, State state, const Out *...out)
{
    if (KXResult r = CheckBase(context, state))
        return r;
    return ((out != nullptr) && ...) ? kKXNoErr : kKXBadArgument;
}

const KXBaseCallbacks &Base(KXPluginPrivateContext *context) { return *context->callbacks; }

// Null context or not a compiler/linker context: 4; the driver older than
// `gate`: `gateResult`.
KXResult CheckCL(KXPluginPrivateContext *context, std::int32_t gate = 0, KXResult gateResult = kKXNoErr)
{
    if (!context || (context->pluginType != kTypeCompiler && context->pluginType != kTypeLinker))
        return kKXInvalidCallback;
    if (context->apiVersion < gate)
        return gateResult;
    return kKXNoErr;
}

KXCompilerLinkerContext &CL(KXPluginPrivateContext *context)
{
    return *reinterpret_cast<KXCompilerLinkerContext *>(context);
}

const KXCompilerLinkerCallbacks &CLTable(KXPluginPrivateContext *context) { return *CL(context).clCallbacks; }

// Callbacks the driver's tables answer unchanged once the context passes
// its check: the base table's, and the compiler and linker table's.
template <typename Slot, typename... Args>
KXResult ForwardBase(KXPluginPrivateContext *context, State state, Slot KXBaseCallbacks::*slot, Args... args)
{
    if (KXResult r = CheckBase(context, state))
        return r;
    return (Base(context).*slot)(context, args...);
}

template <typename Slot, typename... Args>
KXResult ForwardCL(KXPluginPrivateContext *context, Slot KXCompilerLinkerCallbacks::*slot, Args... args)
{
    if (KXResult r = CheckCL(context))
        return r;
    return (CLTable(context).*slot)(context, args...);
}

KXResult CheckParser(KXPluginPrivateContext *context)
{
    if (!context || context->pluginType != kTypeParser)
        return kKXInvalidCallback;
    return kKXNoErr;
}

KXParserContext &Parser(KXPluginPrivateContext *context) { return *reinterpret_cast<KXParserContext *>(context); }

// ---- spec conversion around a slot --------------------------------------

// The plug-in file spec `spec` as an OSSpec; a failed conversion leaves what the
// conversion made of it.
OSSpec InSpec(KXPluginPrivateContext *context, const void *spec)
{
    OSSpec os{};
    KXAPISpecToOSSpec(context, spec, &os);
    return os;
}

void OutSpec(KXPluginPrivateContext *context, KXResult result, const OSSpec &os, void *spec)
{
    if (result == kKXNoErr)
        KXOSSpecToAPISpec(context, &os, spec);
}

// Calls of one out-spec slot: a local OSSpec given to the slot, converted
// into the caller's area when the slot answered 0.
template <typename Call> KXResult WithOutSpec(KXPluginPrivateContext *context, void *spec, Call call)
{
    OSSpec os{};
    KXResult result = call(&os);
    OutSpec(context, result, os, spec);
    return result;
}

// ---- level-dependent records ------------------------------------------------

// The record at `p` as the level-`Spec` form, copied in and out as bytes so
// the caller's buffer needs no particular type or alignment.
template <typename T> T Load(const void *p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T> void Store(void *p, const T &value) { std::memcpy(p, &value, sizeof value); }

template <typename Spec> void FileEntryToAPI(KXPluginPrivateContext *context, const KXFileEntryInfoOS &os, void *out)
{
    auto info = Load<KXFileEntryInfoT<Spec>>(out);
    KXOSSpecToAPISpec(context, &os.fileSpec, &info.fileSpec);
    std::uint32_t date = 0;
    KXOSTimeToAPITime(context, os.modDate, &date);
    info.modDate = date;
    info.segment = os.segment;
    std::memcpy(info.flags, os.flags, sizeof info.flags);
    KXOSTimeToAPITime(context, os.objModDate, &date);
    info.objModDate = date;
    std::memcpy(info.dropInName, os.dropInName, sizeof info.dropInName);
    info.fileID = os.fileID;
    info.hasBrowseID = os.hasBrowseID;
    info.word794 = os.word794;
    info.word798 = os.word798;
    info.byte788 = os.byte788;
    info.byte789 = os.byte789;
    info.byte790 = os.byte790;
    Store(out, info);
}

template <typename Spec> KXResult FindAndLoad(KXPluginPrivateContext *context, const char *name, void *record)
{
    auto info = Load<IDEFileInfoT<Spec>>(record);
    IDEFileInfoOS os;
    std::memset(&os, 0, sizeof os);
    os.fullSearch = info.fullSearch;
    os.dependencyType = info.dependencyType;
    os.isDependentOfFile = info.isDependentOfFile;
    os.suppressLoad = info.suppressLoad;
    os.extra = info.extra;
    KXResult result = Base(context).FindAndLoadFile(context, name, &os);
    if (result != kKXNoErr)
        return result;
    info.fileData = os.fileData;
    info.fileDataLength = os.fileDataLength;
    info.fileDataType = os.fileDataType;
    info.fileID = os.fileID;
    KXOSSpecToAPISpec(context, &os.fileSpec, &info.fileSpec);
    info.alreadyIncluded = os.alreadyIncluded;
    info.recordBrowseInfo = os.recordBrowseInfo;
    info.extra = os.extra;
    Store(record, info);
    return result;
}

template <typename Spec> KXMessageRefOS MessageRefToOS(KXPluginPrivateContext *context, const void *ref)
{
    auto in = Load<KXMessageRefT<Spec>>(ref);
    KXMessageRefOS os{};
    KXAPISpecToOSSpec(context, &in.sourceFile, &os.sourceFile);
    os.fileReference = in.fileReference;
    os.tokenOffset = in.tokenOffset;
    os.tokenLength = in.tokenLength;
    os.selectionOffset = in.selectionOffset;
    os.selectionLength = in.selectionLength;
    return os;
}

void CopyText(char (&to)[512], const char (&from)[512])
{
    std::size_t n = strnlen(from, sizeof from - 1);
    std::memcpy(to, from, n);
    std::memset(to + n, 0, sizeof to - n);
}

template <typename Spec>
void TargetInfoToAPI(KXPluginPrivateContext *context, const KXTargetInfoContext &from, void *out)
{
    auto to = Load<KXTargetInfoT<Spec>>(out);
    to.outputType = from.outputType;
    KXOSSpecToAPISpec(context, &from.outfile, &to.outfile);
    KXOSSpecToAPISpec(context, &from.symfile, &to.symfile);
    KXOSSpecToAPISpec(context, &from.runfile, &to.runfile);
    to.linkType = from.linkType;
    to.canRun = from.canRun;
    to.canDebug = from.canDebug;
    to.targetCPU = from.targetCPU;
    to.targetOS = from.targetOS;
    CopyText(to.args, from.args);
    CopyText(to.runHelper, from.runHelper);
    to.word2574 = from.reserved2574;
    CopyText(to.debugHelper, from.debugHelper);
    KXOSSpecToAPISpec(context, &from.linkAgainstFile, &to.linkAgainstFile);
    Store(out, to);
}

template <typename Spec>
void TargetInfoFromAPI(KXPluginPrivateContext *context, const void *in, KXTargetInfoContext &to)
{
    auto from = Load<KXTargetInfoT<Spec>>(in);
    to.outputType = from.outputType;
    KXAPISpecToOSSpec(context, &from.outfile, &to.outfile);
    KXAPISpecToOSSpec(context, &from.symfile, &to.symfile);
    KXAPISpecToOSSpec(context, &from.runfile, &to.runfile);
    to.linkType = from.linkType;
    to.canRun = from.canRun;
    to.canDebug = from.canDebug;
    to.targetCPU = from.targetCPU;
    to.targetOS = from.targetOS;
    CopyText(to.args, from.args);
    CopyText(to.runHelper, from.runHelper);
    to.reserved2574 = from.word2574;
    CopyText(to.debugHelper, from.debugHelper);
    KXAPISpecToOSSpec(context, &from.linkAgainstFile, &to.linkAgainstFile);
}

template <typename Spec>
void FrameworkEntryToAPI(KXPluginPrivateContext *context, const KXFrameworkEntryOS &os, void *out)
{
    auto entry = Load<KXFrameworkEntryT<Spec>>(out);
    KXOSSpecToAPISpec(context, &os.spec, &entry.spec);
    std::memcpy(entry.text, os.text, sizeof entry.text);
    Store(out, entry);
}

// ---- lazily filled context parts -------------------------------------------

KXResult FillAccessPathCache(KXPluginPrivateContext *context)
{
    if (!context->accessPathList) {
        KXResult result = Base(context).CacheAccessPathList(context);
        if (result != kKXNoErr)
            return result;
        if (!context->accessPathList)
            return kKXRequestFailed;
    }
    return kKXNoErr;
}

// The entry of list 0 (system) or 1 (user) at `index`, or null.
const KXAccessPathEntry *AccessPath(const KXAccessPathCache &cache, std::int32_t list, std::int32_t index)
{
    if (list != 0 && list != 1)
        return nullptr;
    std::int32_t count = list == 0 ? cache.systemCount : cache.userCount;
    const KXAccessPathEntry *entries = list == 0 ? cache.system : cache.user;
    if (index < 0 || index >= count || !entries)
        return nullptr;
    return &entries[index];
}

KXResult FillRuntimeSettings(KXPluginPrivateContext *context)
{
    if (!CL(context).runtimeCommandLine && CLTable(context).GetRuntimeSettings(context) != kKXNoErr)
        return kKXRequestFailed;
    return kKXNoErr;
}

KXResult SetArgs(KXArgVector *slots, std::int32_t count, std::int32_t index, const KXArgVector *args)
{
    if (!args || index < 0 || index >= count || !slots)
        return kKXBadArgument;
    std::memcpy(&slots[index], args, sizeof *args);
    return kKXNoErr;
}

}  // namespace

// ---- answered from the context ------------------------------------------------

KXResult KXGetPluginRequest(KXPluginPrivateContext *context, std::int32_t *request)
{
    if (KXResult r = CheckCall(context, State::Any, request))
        return r;
    *request = context->request;
    return kKXNoErr;
}

KXResult KXGetAPIVersion(KXPluginPrivateContext *context, std::int32_t *version)
{
    if (KXResult r = CheckCall(context, State::Any, version))
        return r;
    *version = context->apiVersion;
    return kKXNoErr;
}

KXResult KXGetIDEInfo(KXPluginPrivateContext *context, KXIDEInfo *info)
{
    if (KXResult r = CheckBase(context, State::Any))
        return r;
    if (!info || !context->ideInfo)
        return kKXBadArgument;
    std::memcpy(info, context->ideInfo, sizeof *info);
    return kKXNoErr;
}

KXResult KXGetProjectFile(KXPluginPrivateContext *context, void *spec)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, spec))
        return r;
    KXOSSpecToAPISpec(context, &context->projectFile, spec);
    return kKXNoErr;
}

KXResult KXGetOutputFileDirectory(KXPluginPrivateContext *context, void *spec)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, spec))
        return r;
    KXOSSpecToAPISpec(context, &context->outputFileDirectory, spec);
    return kKXNoErr;
}

KXResult KXGetTargetDirectory(KXPluginPrivateContext *context, void *spec)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, spec))
        return r;
    if (!context->targetDirectory)
        return kKXInvalidCallback;
    KXOSSpecToAPISpec(context, context->targetDirectory, spec);
    return kKXNoErr;
}

KXResult KXGetProjectFileCount(KXPluginPrivateContext *context, std::int32_t *count)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, count))
        return r;
    *count = context->numFiles;
    return kKXNoErr;
}

KXResult KXGetOverlay1GroupsCount(KXPluginPrivateContext *context, std::int32_t *count)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, count))
        return r;
    *count = context->numOverlayGroups;
    return kKXNoErr;
}

KXResult KXGetAccessPathListInfo(KXPluginPrivateContext *context, KXAccessPathListInfo *info)
{
    if (KXResult r = CheckCall(context, State::Normal, info))
        return r;
    if (context->apiVersion < 10)
        return kKXInvalidCallback;
    if (KXResult r = FillAccessPathCache(context))
        return r;
    const KXAccessPathCache &cache = *context->accessPathList;
    info->systemPathCount = cache.systemCount;
    info->userPathCount = cache.userCount;
    info->flag1 = cache.flag1;
    info->flag2 = cache.flag2;
    return kKXNoErr;
}

KXResult KXGetAccessPathInfo(KXPluginPrivateContext *context, std::int32_t list, std::int32_t index,
                             KXAccessPathInfo *info)
{
    if (KXResult r = CheckCall(context, State::Normal, info))
        return r;
    if (context->apiVersion < 10)
        return kKXInvalidCallback;
    if (KXResult r = FillAccessPathCache(context))
        return r;
    const KXAccessPathEntry *entry = AccessPath(*context->accessPathList, list, index);
    if (!entry)
        return kKXBadArgument;
    KXOSSpecToAPISpec(context, &entry->spec, info->spec);
    info->recursive = entry->recursive;
    info->subdirectoryCount = entry->subdirectoryCount;
    return kKXNoErr;
}

KXResult KXGetAccessPathSubdirectory(KXPluginPrivateContext *context, std::int32_t list, std::int32_t index,
                                     std::int32_t subindex, void *spec)
{
    if (KXResult r = CheckCall(context, State::Normal, spec))
        return r;
    if (context->apiVersion < 10)
        return kKXInvalidCallback;
    if (KXResult r = FillAccessPathCache(context))
        return r;
    const KXAccessPathEntry *entry = AccessPath(*context->accessPathList, list, index);
    if (!entry || subindex < 0 || static_cast<std::uint32_t>(subindex) >= entry->subdirectoryCount ||
        !entry->subdirectories)
        return kKXBadArgument;
    KXOSSpecToAPISpec(context, &entry->subdirectories[subindex], spec);
    return kKXNoErr;
}

KXResult KXSetPluginAPI(KXPluginPrivateContext *context, std::int32_t level)
{
    if (KXResult r = CheckBase(context, State::Any))
        return r;
    if (level != static_cast<std::int32_t>(KXAPILEVEL_MAC) || !context->shadow)
        return kKXBadArgument;
    context->shadow->apiLevel = KXAPILEVEL_MAC;
    return kKXNoErr;
}

KXResult KXGetCallbackErrorCode(KXPluginPrivateContext *context, void *code)
{
    if (KXResult r = CheckCall(context, State::Any, code))
        return r;
    if (KXPlugin_GetAPILevel(context) == KXAPILEVEL_MAC)
        Store(code, static_cast<std::int16_t>(context->callbackOSError));
    else
        Store(code, context->callbackOSError);
    return kKXNoErr;
}

KXResult KXSetCallbackErrorCode(KXPluginPrivateContext *context, std::int32_t code)
{
    if (KXResult r = CheckBase(context, State::Any))
        return r;
    if (KXPlugin_GetAPILevel(context) == KXAPILEVEL_MAC)
        code = static_cast<std::int16_t>(code);
    context->callbackOSError = code;
    return kKXNoErr;
}

KXResult KXGetNamedPreferencesData(KXPluginPrivateContext *context, const char *name, Handle *data)
{
    if (!data)
        return kKXBadArgument;
    KXMemHandle handle = nullptr;
    if (KXResult r = KXGetNamedPreferences(context, name, &handle))
        return r;
    return Base(context).SecretDetachHandle(context, handle, data);
}

KXResult KXDonePluginRequest(KXPluginPrivateContext *, KXResult result) { return result; }

// ---- base table ------------------------------------------------------------

KXResult KXGetFileInfo(KXPluginPrivateContext *context, std::int32_t file, std::uint8_t fullSearch, void *info)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, info))
        return r;
    KXFileEntryInfoOS os;
    std::memset(&os, 0, sizeof os);
    KXResult result = Base(context).GetFileInfo(context, file, fullSearch, &os);
    if (result == kKXNoErr) {
        if (SpecSize(context) == sizeof(IDEFileSpecL1))
            FileEntryToAPI<IDEFileSpecL1>(context, os, info);
        else
            FileEntryToAPI<IDEFileSpec>(context, os, info);
    }
    return result;
}

KXResult KXFindAndLoadFile(KXPluginPrivateContext *context, const char *name, void *info)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, name, info))
        return r;
    if (SpecSize(context) == sizeof(IDEFileSpecL1))
        return FindAndLoad<IDEFileSpecL1>(context, name, info);
    return FindAndLoad<IDEFileSpec>(context, name, info);
}

KXResult KXGetFileText(KXPluginPrivateContext *context, const void *spec, const char **text, std::int32_t *size,
                       std::uint16_t *dataType)
{
    if (KXResult r = CheckCall(context, State::Normal, spec, text, size, dataType))
        return r;
    OSSpec os = InSpec(context, spec);
    return Base(context).GetFileText(context, &os, text, size, dataType);
}

KXResult KXReleaseFileText(KXPluginPrivateContext *context, const char *text)
{
    if (KXResult r = CheckBase(context, State::Normal))
        return r;
    if (!text)
        return kKXNoErr;
    return Base(context).ReleaseFileText(context, text);
}

KXResult KXGetSegmentInfo(KXPluginPrivateContext *context, std::int32_t index, void *info)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, info))
        return r;
    return Base(context).GetSegmentInfo(context, index, info);
}

KXResult KXGetOverlay1GroupInfo(KXPluginPrivateContext *context, std::int32_t group, void *info)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, info))
        return r;
    return Base(context).GetOverlay1GroupInfo(context, group, info);
}

KXResult KXGetOverlay1Info(KXPluginPrivateContext *context, std::int32_t group, std::int32_t overlay, void *info)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, info))
        return r;
    return Base(context).GetOverlay1Info(context, group, overlay, info);
}

KXResult KXGetOverlay1FileInfo(KXPluginPrivateContext *context, std::int32_t group, std::int32_t overlay,
                               std::int32_t index, void *info)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, info))
        return r;
    return Base(context).GetOverlay1FileInfo(context, group, overlay, index, info);
}

KXResult KXReportMessage(KXPluginPrivateContext *context, const void *ref, const char *line1, const char *line2,
                         std::int16_t kind, std::int32_t number)
{
    if (KXResult r = CheckBase(context, State::Normal))
        return r;
    if (!ref)
        return Base(context).ReportMessage(context, nullptr, line1, line2, kind, number);
    KXMessageRefOS os = SpecSize(context) == sizeof(IDEFileSpecL1) ? MessageRefToOS<IDEFileSpecL1>(context, ref)
                                                                   : MessageRefToOS<IDEFileSpec>(context, ref);
    return Base(context).ReportMessage(context, &os, line1, line2, kind, number);
}

KXResult KXAlert(KXPluginPrivateContext *context, const char *msg1, const char *msg2, const char *msg3,
                 const char *msg4)
{
    return ForwardBase(context, State::Normal, &KXBaseCallbacks::Alert, msg1, msg2, msg3, msg4);
}

KXResult KXShowStatus(KXPluginPrivateContext *context, const char *line1, const char *line2)
{
    return ForwardBase(context, State::Normal, &KXBaseCallbacks::ShowStatus, line1, line2);
}

KXResult KXUserBreak(KXPluginPrivateContext *context)
{
    return ForwardBase(context, State::Normal, &KXBaseCallbacks::UserBreak);
}

KXResult KXGetNamedPreferences(KXPluginPrivateContext *context, const char *name, KXMemHandle *data)
{
    if (KXResult r = CheckCall(context, State::Normal, name, data))
        return r;
    return Base(context).GetNamedPreferences(context, name, data);
}

KXResult KXStorePluginData(KXPluginPrivateContext *context, std::int32_t index, std::uint32_t type, KXMemHandle data)
{
    return ForwardBase(context, State::Normal, &KXBaseCallbacks::StorePluginData, index, type, data);
}

KXResult KXGetPluginData(KXPluginPrivateContext *context, std::int32_t index, std::uint32_t type, KXMemHandle *data)
{
    return ForwardBase(context, State::Normal, &KXBaseCallbacks::GetPluginData, index, type, data);
}

KXResult KXSetModDate(KXPluginPrivateContext *context, const void *spec, const std::uint32_t *date,
                      std::uint8_t generated)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, spec))
        return r;
    OSSpec os = InSpec(context, spec);
    std::uint32_t time = 0;
    KXAPITimeToOSTime(context, date, &time);
    return Base(context).SetModDate(context, &os, &time, generated);
}

KXResult KXAddProjectEntry(KXPluginPrivateContext *context, const void *spec, std::uint8_t generated,
                           const void *position, std::int32_t *fileNumber)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, spec))
        return r;
    if (context->apiVersion < 8)
        return kKXRequestFailed;
    OSSpec os = InSpec(context, spec);
    return Base(context).AddProjectEntry(context, &os, generated, position, fileNumber);
}

KXResult KXCreateNewTextDocument(KXPluginPrivateContext *context, const KXNewTextDocumentInfo *info)
{
    if (KXResult r = CheckCall(context, State::Normal, info))
        return r;
    return Base(context).CreateNewTextDocument(context, info);
}

KXResult KXAllocateMemory(KXPluginPrivateContext *context, std::uint32_t size, std::uint8_t permanent, void **out)
{
    if (KXResult r = CheckCall(context, State::Any, out))
        return r;
    return Base(context).AllocateMemory(context, size, permanent, out);
}

KXResult KXFreeMemory(KXPluginPrivateContext *context, void *memory, std::uint8_t permanent)
{
    if (KXResult r = CheckBase(context, State::Any))
        return r;
    if (!memory)
        return kKXNoErr;
    return Base(context).FreeMemory(context, memory, permanent);
}

KXResult KXAllocMemHandle(KXPluginPrivateContext *context, std::uint32_t size, std::uint8_t temporary, KXMemHandle *out)
{
    if (KXResult r = CheckCall(context, State::Any, out))
        return r;
    return Base(context).AllocMemHandle(context, size, temporary, out);
}

KXResult KXFreeMemHandle(KXPluginPrivateContext *context, KXMemHandle handle)
{
    return ForwardBase(context, State::Any, &KXBaseCallbacks::FreeMemHandle, handle);
}

KXResult KXGetMemHandleSize(KXPluginPrivateContext *context, KXMemHandle handle, std::uint32_t *size)
{
    if (KXResult r = CheckCall(context, State::Any, size))
        return r;
    return Base(context).GetMemHandleSize(context, handle, size);
}

KXResult KXResizeMemHandle(KXPluginPrivateContext *context, KXMemHandle handle, std::uint32_t size)
{
    return ForwardBase(context, State::Any, &KXBaseCallbacks::ResizeMemHandle, handle, size);
}

KXResult KXLockMemHandle(KXPluginPrivateContext *context, KXMemHandle handle, std::uint8_t moveHigh, void **out)
{
    if (KXResult r = CheckCall(context, State::Any, out))
        return r;
    return Base(context).LockMemHandle(context, handle, moveHigh, out);
}

KXResult KXUnlockMemHandle(KXPluginPrivateContext *context, KXMemHandle handle)
{
    return ForwardBase(context, State::Any, &KXBaseCallbacks::UnlockMemHandle, handle);
}

KXResult KXSecretAttachHandle(KXPluginPrivateContext *context, Handle handle, KXMemHandle *out)
{
    return ForwardBase(context, State::MagicOnly, &KXBaseCallbacks::SecretAttachHandle, handle, out);
}

KXResult KXSecretDetachHandle(KXPluginPrivateContext *context, KXMemHandle handle, Handle *out)
{
    return ForwardBase(context, State::MagicOnly, &KXBaseCallbacks::SecretDetachHandle, handle, out);
}

KXResult KXSecretPeekHandle(KXPluginPrivateContext *context, KXMemHandle handle, Handle *out)
{
    return ForwardBase(context, State::MagicOnly, &KXBaseCallbacks::SecretPeekHandle, handle, out);
}

KXResult KXGetTargetName(KXPluginPrivateContext *context, char *buffer, std::int16_t size)
{
    if (KXResult r = CheckBase(context, State::NormalNotVCS))
        return r;
    if (context->apiVersion < 8)
        return kKXRequestFailed;
    return Base(context).GetTargetName(context, buffer, size);
}

KXResult KXPreDialog(KXPluginPrivateContext *context)
{
    return ForwardBase(context, State::Any, &KXBaseCallbacks::PreDialog);
}

KXResult KXPostDialog(KXPluginPrivateContext *context)
{
    return ForwardBase(context, State::Any, &KXBaseCallbacks::PostDialog);
}

KXResult KXPreFileAction(KXPluginPrivateContext *context, const void *spec)
{
    if (KXResult r = CheckCall(context, State::Normal, spec))
        return r;
    OSSpec os = InSpec(context, spec);
    return Base(context).PreFileAction(context, &os);
}

KXResult KXPostFileAction(KXPluginPrivateContext *context, const void *spec)
{
    if (KXResult r = CheckCall(context, State::Normal, spec))
        return r;
    OSSpec os = InSpec(context, spec);
    return Base(context).PostFileAction(context, &os);
}

KXResult KXResolveRelativePath(KXPluginPrivateContext *context, const KXRelativePath *path, void *spec,
                               std::uint8_t create)
{
    if (KXResult r = CheckCall(context, State::Normal, path, spec))
        return r;
    return WithOutSpec(context, spec,
                       [&](OSSpec *os) { return Base(context).ResolveRelativePath(context, path, os, create); });
}

KXResult KXFindLogicalDirectory(KXPluginPrivateContext *context, std::int32_t id, void *spec)
{
    if (KXResult r = CheckCall(context, State::Normal, spec))
        return r;
    return WithOutSpec(context, spec, [&](OSSpec *os) { return Base(context).FindLogicalDirectory(context, id, os); });
}

KXResult KXOpenFileInEditor(KXPluginPrivateContext *context, const void *spec)
{
    if (KXResult r = CheckCall(context, State::Normal, spec))
        return r;
    OSSpec os = InSpec(context, spec);
    return Base(context).OpenFileInEditor(context, &os);
}

KXResult KXRemoveProjectEntry(KXPluginPrivateContext *context, const void *spec)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, spec))
        return r;
    if (context->apiVersion < 13)
        return kKXRequestFailed;
    OSSpec os = InSpec(context, spec);
    return Base(context).RemoveProjectEntry(context, &os);
}

KXResult KXGetNamedGlobalPreferences(KXPluginPrivateContext *context, const char *name, KXMemHandle *data)
{
    if (KXResult r = CheckCall(context, State::Normal, name, data))
        return r;
    return Base(context).GetNamedGlobalPreferences(context, name, data);
}

KXResult KXSetFileDirty(KXPluginPrivateContext *context, const void *spec, std::uint32_t flag)
{
    if (KXResult r = CheckCall(context, State::NormalNotVCS, spec))
        return r;
    OSSpec os = InSpec(context, spec);
    return Base(context).SetFileDirty(context, &os, flag);
}

KXResult KXGetFileTextExtended(KXPluginPrivateContext *context, const void *spec, void *out1, void *out2, void *out3,
                               void *out4)
{
    if (!context)
        return kKXBadArgument;
    if (context->apiVersion < 15)
        return kKXRequestFailed;
    if (KXResult r = CheckCall(context, State::Normal, spec, out1, out2, out3, out4))
        return r;
    OSSpec os = InSpec(context, spec);
    return Base(context).GetFileTextExtended(context, &os, out1, out2, out3, out4);
}

KXResult KXReleaseFileTextExtended(KXPluginPrivateContext *context, const char *text)
{
    if (!context)
        return kKXBadArgument;
    if (context->apiVersion < 15)
        return kKXRequestFailed;
    if (KXResult r = CheckCall(context, State::Normal, text))
        return r;
    return Base(context).ReleaseFileTextExtended(context, text);
}

// ---- compiler/linker table ---------------------------------------------------

KXResult KXCachePrecompiledHeader(KXPluginPrivateContext *context, const void *spec, KXMemHandle text)
{
    if (!spec)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    if (!text)
        return kKXBadArgument;
    OSSpec os = InSpec(context, spec);
    return CLTable(context).CachePrecompiledHeader(context, &os, text);
}

KXResult KXLoadObjectData(KXPluginPrivateContext *context, std::int32_t file, KXMemHandle *data)
{
    return ForwardCL(context, &KXCompilerLinkerCallbacks::LoadObjectData, file, data);
}

KXResult KXStoreObjectData(KXPluginPrivateContext *context, std::int32_t file, const KXObjectData *data)
{
    if (!data)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    KXObjectDataOS os;
    std::memset(&os, 0, sizeof os);
    os.objectData = data->objectData;
    os.browseData = data->browseData;
    os.fileType = data->fileType;
    os.codeSize = data->codeSize;
    os.udataSize = data->udataSize;
    os.idataSize = data->idataSize;
    os.compiledLines = data->compiledLines;
    os.flag = data->flag;
    os.sourceFileName = data->sourceFileName;
    os.word34 = data->word34;
    os.dependencyCount = data->dependencyCount;
    if (data->dependencyCount > 0) {
        if (!data->dependencies)
            return kKXBadArgument;
        auto count = static_cast<std::size_t>(data->dependencyCount);
        os.dependencies = static_cast<KXDependencyOS *>(std::calloc(count, sizeof(KXDependencyOS)));
        if (!os.dependencies)
            return kKXOutOfMemory;
        for (std::size_t i = 0; i < count; ++i) {
            KXDependency in;
            std::memcpy(&in, &data->dependencies[i], sizeof in);
            KXDependencyOS &out = os.dependencies[i];
            out.tag = in.tag;
            KXAPISpecToOSSpec(context, in.spec, &out.spec);
            out.word516 = in.word4100;
            out.word518 = in.word4102;
        }
    }
    OSSpec objectFile{};
    if (context->apiVersion >= 10 && data->objectFileSpec) {
        KXAPISpecToOSSpec(context, data->objectFileSpec, &objectFile);
        os.objectFileSpec = &objectFile;
    }
    KXResult result = CLTable(context).StoreObjectData(context, file, &os);
    std::free(os.dependencies);
    return result;
}

KXResult KXFreeObjectData(KXPluginPrivateContext *context, std::int32_t file, KXMemHandle data)
{
    return ForwardCL(context, &KXCompilerLinkerCallbacks::FreeObjectData, file, data);
}

KXResult KXDisplayLines(KXPluginPrivateContext *context, std::int32_t lines)
{
    return ForwardCL(context, &KXCompilerLinkerCallbacks::DisplayLines, lines);
}

KXResult KXBeginSubCompile(KXPluginPrivateContext *context, std::int32_t file, KXPluginPrivateContext **sub)
{
    return ForwardCL(context, &KXCompilerLinkerCallbacks::BeginSubCompile, file, sub);
}

KXResult KXEndSubCompile(KXPluginPrivateContext *context)
{
    return ForwardCL(context, &KXCompilerLinkerCallbacks::EndSubCompile);
}

KXResult KXGetPrecompiledHeaderSpec(KXPluginPrivateContext *context, void *spec, const char *target)
{
    if (!spec)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    OSSpec os = InSpec(context, spec);
    KXResult result = CLTable(context).GetPrecompiledHeaderSpec(context, &os, target);
    KXOSSpecToAPISpec(context, &os, spec);
    return result;
}

KXResult KXGetResourceFile(KXPluginPrivateContext *context, const void *spec)
{
    if (!spec)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    OSSpec os = InSpec(context, spec);
    return CLTable(context).GetResourceFile(context, &os);
}

KXResult KXPutResourceFile(KXPluginPrivateContext *context, const char *prompt, const char *name, const void *spec)
{
    if (!prompt)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    if (!name || !spec)
        return kKXBadArgument;
    OSSpec os = InSpec(context, spec);
    return CLTable(context).PutResourceFile(context, prompt, name, &os);
}

KXResult KXLookUpUnit(KXPluginPrivateContext *context, const char *name, std::uint8_t isDependency, const void **data,
                      std::int32_t *size)
{
    if (!name)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    if (!data)
        return kKXBadArgument;
    return CLTable(context).LookUpUnit(context, name, isDependency, data, size);
}

KXResult KXSBMfiles(KXPluginPrivateContext *context, std::int16_t count)
{
    return ForwardCL(context, &KXCompilerLinkerCallbacks::SBMfiles, count);
}

KXResult KXStoreUnit(KXPluginPrivateContext *context, const char *name, KXMemHandle data, std::uint32_t tag)
{
    if (!name)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    if (!data)
        return kKXBadArgument;
    return CLTable(context).StoreUnit(context, name, data, tag);
}

KXResult KXReleaseUnit(KXPluginPrivateContext *context, void *data)
{
    return ForwardCL(context, &KXCompilerLinkerCallbacks::ReleaseUnit, data);
}

KXResult KXUnitNameToFileName(KXPluginPrivateContext *context, const char *unit, char *fileName)
{
    if (!unit)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    if (!fileName)
        return kKXBadArgument;
    return CLTable(context).UnitNameToFileName(context, unit, fileName);
}

KXResult KXOSErrorMessage(KXPluginPrivateContext *context, const char *text, std::int16_t error)
{
    return ForwardCL(context, &KXCompilerLinkerCallbacks::OSErrorMessage, text, error);
}

KXResult KXOSAlert(KXPluginPrivateContext *context, const char *text, std::int16_t error)
{
    if (!text)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    return CLTable(context).OSAlert(context, text, error);
}

KXResult KXGetModifiedFiles(KXPluginPrivateContext *context, void *first, void *second)
{
    if (!first)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context, 9, kKXInvalidCallback))
        return r;
    if (!second)
        return kKXBadArgument;
    return CLTable(context).GetModifiedFiles(context, first, second);
}

KXResult KXGetSuggestedObjectFileSpec(KXPluginPrivateContext *context, std::int32_t file, void *spec)
{
    if (!spec)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context, 10, kKXInvalidCallback))
        return r;
    return WithOutSpec(context, spec,
                       [&](OSSpec *os) { return CLTable(context).GetSuggestedObjectFileSpec(context, file, os); });
}

KXResult KXGetStoredObjectFileSpec(KXPluginPrivateContext *context, std::int32_t file, void *spec)
{
    if (!spec)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context, 10, kKXInvalidCallback))
        return r;
    return WithOutSpec(context, spec,
                       [&](OSSpec *os) { return CLTable(context).GetStoredObjectFileSpec(context, file, os); });
}

KXResult KXGetRuntimeCommandLine(KXPluginPrivateContext *context, const char **commandLine)
{
    if (!commandLine)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context, 11, kKXInvalidCallback))
        return r;
    if (KXResult r = FillRuntimeSettings(context))
        return r;
    *commandLine = CL(context).runtimeCommandLine;
    return kKXNoErr;
}

KXResult KXGetRuntimeDirectory(KXPluginPrivateContext *context, void *spec)
{
    if (!spec)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context, 11, kKXInvalidCallback))
        return r;
    std::memset(spec, 0, SpecSize(context));
    if (KXResult r = FillRuntimeSettings(context))
        return r;
    const KXCompilerLinkerContext &cl = CL(context);
    if (cl.runtimeError != 0)
        return cl.runtimeError;
    if (!cl.runtimeDirectory)
        return kKXRequestFailed;
    KXOSSpecToAPISpec(context, cl.runtimeDirectory, spec);
    return kKXNoErr;
}

KXResult KXGetRuntimeEnvironmentCount(KXPluginPrivateContext *context, std::int32_t *count)
{
    if (!count)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context, 11, kKXInvalidCallback))
        return r;
    if (KXResult r = FillRuntimeSettings(context))
        return r;
    *count = CL(context).runtimeEnvCount;
    return kKXNoErr;
}

KXResult KXGetRuntimeEnvironmentEntry(KXPluginPrivateContext *context, std::int32_t index, const char **name,
                                      const char **value)
{
    if (!name)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context, 11, kKXInvalidCallback))
        return r;
    if (!value)
        return kKXBadArgument;
    if (KXResult r = FillRuntimeSettings(context))
        return r;
    const KXCompilerLinkerContext &cl = CL(context);
    if (index < 0 || index >= cl.runtimeEnvCount || !cl.runtimeEnv)
        return kKXBadArgument;
    *name = cl.runtimeEnv[index].name;
    *value = cl.runtimeEnv[index].value;
    return kKXNoErr;
}

KXResult KXGetFrameworkCount(KXPluginPrivateContext *context, std::int32_t *count)
{
    if (!count)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context, 12, kKXInvalidCallback))
        return r;
    return CLTable(context).GetFrameworkCount(context, count);
}

KXResult KXGetFrameworkEntry(KXPluginPrivateContext *context, std::int32_t index, void *entry)
{
    if (!entry)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context, 12, kKXInvalidCallback))
        return r;
    KXFrameworkEntryOS os;
    std::memset(&os, 0, sizeof os);
    KXResult result = CLTable(context).GetFrameworkEntry(context, index, &os);
    if (result == kKXNoErr) {
        if (SpecSize(context) == sizeof(IDEFileSpecL1))
            FrameworkEntryToAPI<IDEFileSpecL1>(context, os, entry);
        else
            FrameworkEntryToAPI<IDEFileSpec>(context, os, entry);
    }
    return result;
}

KXResult KXGetFrameworkSharedLibrary(KXPluginPrivateContext *context, std::int32_t index, void *spec)
{
    if (!spec)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context, 12, kKXInvalidCallback))
        return r;
    std::memset(spec, 0, SpecSize(context));
    return WithOutSpec(context, spec,
                       [&](OSSpec *os) { return CLTable(context).GetFrameworkSharedLibrary(context, index, os); });
}

namespace {

template <typename T, typename Get> KXResult FromCL(KXPluginPrivateContext *context, T *out, Get get)
{
    if (!out)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    *out = get(CL(context));
    return kKXNoErr;
}

}  // namespace

KXResult KXIsPrecompiling(KXPluginPrivateContext *context, std::uint8_t *out)
{
    return FromCL(context, out, [](const KXCompilerLinkerContext &cl) { return cl.precompile; });
}

KXResult KXIsSyntaxCheckOnly(KXPluginPrivateContext *context, std::uint8_t *out)
{
    return FromCL(context, out, [](const KXCompilerLinkerContext &cl) { return cl.syntaxCheckOnly; });
}

KXResult KXIsExplicitIncludeSearch(KXPluginPrivateContext *context, std::uint8_t *out)
{
    return FromCL(context, out, [](const KXCompilerLinkerContext &cl) { return cl.explicitIncludeSearch; });
}

KXResult KXGetPrecompileFlag2(KXPluginPrivateContext *context, std::uint8_t *out)
{
    return FromCL(context, out, [](const KXCompilerLinkerContext &cl) { return cl.precompile2; });
}

KXResult KXGetPreprocessMode(KXPluginPrivateContext *context, std::uint8_t *out)
{
    return FromCL(context, out, [](const KXCompilerLinkerContext &cl) {
        return static_cast<std::uint8_t>(cl.preprocess == 1 || cl.preprocess == 2 ? cl.preprocess : 0);
    });
}

KXResult KXGetDriverOptionWord(KXPluginPrivateContext *context, std::uint8_t *out)
{
    return FromCL(context, out, [](const KXCompilerLinkerContext &cl) { return cl.driverOption; });
}

KXResult KXShouldCacheHeaders(KXPluginPrivateContext *context, std::uint8_t *out)
{
    return FromCL(context, out, [](const KXCompilerLinkerContext &cl) { return cl.shouldCacheHeaders; });
}

KXResult KXGetBrowseOptions(KXPluginPrivateContext *context, KXBrowseOptions *out)
{
    if (!out)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    const KXCompilerLinkerContext &cl = CL(context);
    KXBrowseOptions options;
    std::memcpy(options.words, cl.browseOptions, sizeof options.words);
    options.half = cl.browseOption16;
    options.byte = cl.browseOption8;
    std::memcpy(out, &options, sizeof options);
    return kKXNoErr;
}

KXResult KXGetCompileWord(KXPluginPrivateContext *context, std::uint32_t *out)
{
    return FromCL(context, out, [](const KXCompilerLinkerContext &cl) { return cl.compileWord; });
}

KXResult KXGetMainFileNumber(KXPluginPrivateContext *context, std::int32_t *out)
{
    return FromCL(context, out, [](const KXCompilerLinkerContext &cl) { return cl.whichFile; });
}

KXResult KXGetMainFileID(KXPluginPrivateContext *context, std::uint16_t *out)
{
    return FromCL(context, out, [](const KXCompilerLinkerContext &cl) { return cl.fileID; });
}

KXResult KXGetMainFileSpec(KXPluginPrivateContext *context, void *spec)
{
    if (!spec)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    KXOSSpecToAPISpec(context, &CL(context).sourceFile, spec);
    return kKXNoErr;
}

KXResult KXGetMainFileText(KXPluginPrivateContext *context, const char **text, std::int32_t *length)
{
    if (!text)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    if (!length)
        return kKXBadArgument;
    const KXCompilerLinkerContext &cl = CL(context);
    *text = cl.sourceText;
    *length = cl.sourceText ? cl.sourceTextSize : 0;
    return kKXNoErr;
}

KXResult KXGetCompileOption(KXPluginPrivateContext *context, std::uint32_t *out)
{
    if (!out)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context, 8, kKXRequestFailed))
        return r;
    *out = CL(context).compileOption;
    return kKXNoErr;
}

KXResult KXSetCompileOption(KXPluginPrivateContext *context, std::uint32_t value)
{
    if (KXResult r = CheckCL(context, 8, kKXRequestFailed))
        return r;
    CL(context).compileOption = value;
    return kKXNoErr;
}

KXResult KXGetDisassemblyInfo(KXPluginPrivateContext *context, KXDisassemblyInfo *info, std::uint32_t *word)
{
    if (!info)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context, 14, kKXInvalidCallback))
        return r;
    if (!word)
        return kKXBadArgument;
    const KXCompilerLinkerContext &cl = CL(context);
    info->value = cl.disassemblyValue;
    info->kind = cl.disassemblyKind;
    if (cl.disassemblyKind == 5)
        KXOSSpecToAPISpec(context, &cl.sourceFile, info->spec);
    *word = cl.disassemblyWord;
    return kKXNoErr;
}

KXResult KXGetTargetInfo(KXPluginPrivateContext *context, void *info)
{
    if (!info)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    const KXTargetInfoContext *target = CL(context).targetInfo;
    if (!target)
        return kKXInvalidCallback;
    if (SpecSize(context) == sizeof(IDEFileSpecL1))
        TargetInfoToAPI<IDEFileSpecL1>(context, *target, info);
    else
        TargetInfoToAPI<IDEFileSpec>(context, *target, info);
    return kKXNoErr;
}

KXResult KXSetTargetInfo(KXPluginPrivateContext *context, const void *info)
{
    if (!info)
        return kKXBadArgument;
    if (KXResult r = CheckCL(context))
        return r;
    KXTargetInfoContext *target = CL(context).targetInfo;
    if (!target)
        return kKXInvalidCallback;
    if (SpecSize(context) == sizeof(IDEFileSpecL1))
        TargetInfoFromAPI<IDEFileSpecL1>(context, info, *target);
    else
        TargetInfoFromAPI<IDEFileSpec>(context, info, *target);
    return kKXNoErr;
}

// ---- parser table ------------------------------------------------------------

KXResult KXParserAddAccessPath(KXPluginPrivateContext *context, const KXParserAccessPath *path)
{
    if (KXResult r = CheckParser(context))
        return r;
    if (!path)
        return kKXBadArgument;
    KXParserAccessPath in;
    std::memcpy(&in, path, sizeof in);
    KXParserAccessPathOS os;
    std::memset(&os, 0, sizeof os);
    KXAPISpecToOSSpec(context, in.spec, &os.spec);
    os.position = in.position;
    os.recursive = in.recursive;
    os.flags = in.flags;
    return Parser(context).parserCallbacks->AddAccessPath(context, &os);
}

KXResult KXParserSwapAccessPaths(KXPluginPrivateContext *context)
{
    if (KXResult r = CheckParser(context))
        return r;
    return Parser(context).parserCallbacks->SwapAccessPaths(context);
}

KXResult KXParserSetNamedPreferences(KXPluginPrivateContext *context, const char *name, KXMemHandle data)
{
    if (KXResult r = CheckParser(context))
        return r;
    if (!name)
        return kKXBadArgument;
    return Parser(context).parserCallbacks->SetNamedPreferences(context, name, data);
}

KXResult KXParserSetFileOutputName(KXPluginPrivateContext *context, std::int32_t file, std::int16_t kind,
                                   const char *name)
{
    if (KXResult r = CheckParser(context))
        return r;
    if (!name)
        return kKXBadArgument;
    return Parser(context).parserCallbacks->SetFileOutputName(context, file, kind, name);
}

KXResult KXParserSetOutputFileDirectory(KXPluginPrivateContext *context, const void *spec)
{
    if (KXResult r = CheckParser(context))
        return r;
    if (!spec)
        return kKXBadArgument;
    OSSpec os = InSpec(context, spec);
    return Parser(context).parserCallbacks->SetOutputFileDirectory(context, &os);
}

KXResult KXParserAddOverlay1Group(KXPluginPrivateContext *context, const char *name, const std::uint32_t *address,
                                  std::int32_t *group)
{
    if (KXResult r = CheckParser(context))
        return r;
    if (!name || !address || !group)
        return kKXBadArgument;
    return Parser(context).parserCallbacks->AddOverlay1Group(context, name, address, group);
}

KXResult KXParserAddOverlay1(KXPluginPrivateContext *context, const char *name, std::int32_t group,
                             std::int32_t *overlay)
{
    if (KXResult r = CheckParser(context))
        return r;
    if (!name || !overlay)
        return kKXBadArgument;
    return Parser(context).parserCallbacks->AddOverlay1(context, name, group, overlay);
}

KXResult KXParserAddSegment(KXPluginPrivateContext *context, const char *name, std::int16_t attributes,
                            std::int32_t *segment)
{
    if (KXResult r = CheckParser(context))
        return r;
    if (!name || !segment)
        return kKXBadArgument;
    return Parser(context).parserCallbacks->AddSegment(context, name, attributes, segment);
}

KXResult KXParserSetSegment(KXPluginPrivateContext *context, std::int32_t segment, const char *name,
                            std::int16_t attributes)
{
    if (KXResult r = CheckParser(context))
        return r;
    if (!name)
        return kKXBadArgument;
    return Parser(context).parserCallbacks->SetSegment(context, segment, name, attributes);
}

KXResult KXParserGetBuildStamp(KXPluginPrivateContext *context, const char **date, const char **time)
{
    if (KXResult r = CheckParser(context))
        return r;
    if (!date || !time)
        return kKXBadArgument;
    *date = Parser(context).buildDate;
    *time = Parser(context).buildTime;
    return kKXNoErr;
}

KXResult KXParserGetCommandLine(KXPluginPrivateContext *context, const KXArgVector **commandLine)
{
    if (KXResult r = CheckParser(context))
        return r;
    if (!commandLine)
        return kKXBadArgument;
    *commandLine = Parser(context).commandLine;
    return kKXNoErr;
}

KXResult KXParserGetTargetCPUOS(KXPluginPrivateContext *context, std::uint32_t *cpu, std::uint32_t *os)
{
    if (KXResult r = CheckParser(context))
        return r;
    if (!cpu || !os)
        return kKXBadArgument;
    *cpu = Parser(context).cpu;
    *os = Parser(context).os;
    return kKXNoErr;
}

KXResult KXParserGetToolVersion(KXPluginPrivateContext *context, const void **version)
{
    if (KXResult r = CheckParser(context))
        return r;
    if (!version)
        return kKXBadArgument;
    *version = Parser(context).buildVersion;
    return kKXNoErr;
}

KXResult KXParserGetPluginList(KXPluginPrivateContext *context, std::int32_t *count, const CLPluginInfo **list)
{
    if (KXResult r = CheckParser(context))
        return r;
    if (!count || !list)
        return kKXBadArgument;
    *count = Parser(context).numPlugins;
    *list = Parser(context).plugins;
    return kKXNoErr;
}

KXResult KXParserGetPanelList(KXPluginPrivateContext *context, std::int32_t *count, const char *const **names)
{
    if (KXResult r = CheckParser(context))
        return r;
    if (!count || !names)
        return kKXBadArgument;
    *count = Parser(context).numPanels;
    *names = Parser(context).panelNames;
    return kKXNoErr;
}

KXResult KXParserSetPluginArgs(KXPluginPrivateContext *context, std::int32_t index, const KXArgVector *args)
{
    if (KXResult r = CheckParser(context))
        return r;
    return SetArgs(Parser(context).pluginArgs, Parser(context).numPlugins, index, args);
}

KXResult KXParserSetPanelArgs(KXPluginPrivateContext *context, std::int32_t index, const KXArgVector *args)
{
    if (KXResult r = CheckParser(context))
        return r;
    return SetArgs(Parser(context).panelArgs, Parser(context).numPanels, index, args);
}

KXResult KXParserCreateVirtualFile(KXPluginPrivateContext *context, const char *name, KXMemHandle text)
{
    KXNewTextDocumentInfo info{name, text, 1};
    return KXCreateNewTextDocument(context, &info);
}

KXResult KXParserShowTextDocument(KXPluginPrivateContext *context, const char *name, KXMemHandle text)
{
    KXNewTextDocumentInfo info{name, text, 0};
    return KXCreateNewTextDocument(context, &info);
}

// ---- the current plug-in context ------------------------------------------------

void KXSetCurrentPluginContext(KXPluginPrivateContext *context)
{
    gCurrentContext = context;
    gCurrentError = 0;
}

void KXClearCurrentPluginContext() { gCurrentContext = nullptr; }

KXPluginPrivateContext *KXGetCurrentPluginContext() { return gCurrentContext; }

void KXSetCurrentPluginError() { gCurrentError = 1; }

std::uint8_t KXGetCurrentPluginError() { return gCurrentError; }

// ---- API-level conversions ----------------------------------------------------

KXResult KXAPISpecToOSSpec(KXPluginPrivateContext *context, const void *spec, OSSpec *out)
{
    return KXPlugin_APISpecToOS(KXPlugin_GetAPILevel(context), spec, out);
}

KXResult KXOSSpecToAPISpec(KXPluginPrivateContext *context, const OSSpec *spec, void *out)
{
    return KXPlugin_OSSpecToAPI(KXPlugin_GetAPILevel(context), spec, out);
}

KXResult KXAPITimeToOSTime(KXPluginPrivateContext *context, const std::uint32_t *date, std::uint32_t *out)
{
    return KXPlugin_APITimeToOS(KXPlugin_GetAPILevel(context), date, out);
}

KXResult KXOSTimeToAPITime(KXPluginPrivateContext *context, std::uint32_t time, std::uint32_t *out)
{
    return KXPlugin_OSTimeToAPI(KXPlugin_GetAPILevel(context), time, out);
}

std::uint32_t KXPlugin_GetAPILevel(KXPluginPrivateContext *context)
{
    return context && context->shadow ? context->shadow->apiLevel : KXAPILEVEL_PATH;
}

int KXPlugin_APISpecToOS(std::uint32_t level, const void *spec, OSSpec *out)
{
    if (level == KXAPILEVEL_MAC) {
        FSSpec fss;
        std::memcpy(&fss, spec, sizeof fss);
        return OS_FSSpecToOSSpec(&fss, out);
    }
    if (level != KXAPILEVEL_PATH)
        UnsupportedLevel(level);
    char path[kKXSpecSlot];
    std::memcpy(path, spec, sizeof path);
    path[sizeof path - 1] = '\0';
    return OS_MakeSpec(path, out, nullptr);
}

int KXPlugin_OSSpecToAPI(std::uint32_t level, const OSSpec *spec, void *out)
{
    if (level == KXAPILEVEL_MAC) {
        FSSpec fss;
        std::memset(&fss, 0, sizeof fss);
        int err = OS_OSSpecToFSSpec(spec, &fss);
        std::memcpy(out, &fss, sizeof fss);
        return err;
    }
    if (level != KXAPILEVEL_PATH)
        UnsupportedLevel(level);
    std::size_t dir = strnlen(spec->path.s, sizeof spec->path.s);
    std::size_t name = strnlen(spec->name.s, sizeof spec->name.s);
    auto *path = static_cast<char *>(out);
    if (dir + name >= kKXSpecSlot) {
        path[0] = '\0';
        return 36;
    }
    std::memcpy(path, spec->path.s, dir);
    std::memcpy(path + dir, spec->name.s, name);
    path[dir + name] = '\0';
    return 0;
}

int KXPlugin_APITimeToOS(std::uint32_t level, const std::uint32_t *date, std::uint32_t *out)
{
    if (level != KXAPILEVEL_MAC && level != KXAPILEVEL_PATH)
        UnsupportedLevel(level);
    std::uint32_t value = 0;
    if (date)
        std::memcpy(&value, date, sizeof value);
    if (value == 0) {
        *out = static_cast<std::uint32_t>(std::time(nullptr));
        return 0;
    }
    if (level == KXAPILEVEL_PATH) {
        *out = value;
        return 0;
    }
    time_t t = 0;
    int err = OS_MacToTime(value, &t);
    *out = static_cast<std::uint32_t>(t);
    return err;
}

int KXPlugin_OSTimeToAPI(std::uint32_t level, std::uint32_t time, std::uint32_t *out)
{
    if (level == KXAPILEVEL_PATH) {
        *out = time;
        return 0;
    }
    if (level != KXAPILEVEL_MAC)
        UnsupportedLevel(level);
    return OS_TimeToMac(static_cast<time_t>(time), out);
}

int KXPlugin_OSErrorToAPI(std::uint32_t level, int error)
{
    if (level == KXAPILEVEL_PATH)
        return error;
    if (level != KXAPILEVEL_MAC)
        UnsupportedLevel(level);
    return OS_ErrorToMac(error);
}

int KXPlugin_APIErrorToOS(std::uint32_t level, int code)
{
    if (level == KXAPILEVEL_PATH)
        return code;
    if (level != KXAPILEVEL_MAC)
        UnsupportedLevel(level);
    return OS_MacToError(static_cast<std::int16_t>(code));
}

KXResult KXErrorToResult(int error)
{
    switch (error) {
    case 0: return kKXNoErr;
    case -128: return kKXUserBreak;
    case -43: return kKXFileNotFound;
    case -50: return kKXBadArgument;
    case -108: return kKXOutOfMemory;
    default: return kKXRequestFailed;
    }
}
