// A fake framework for plug-in-side tests: a compiler/linker context and a
// parser context whose callback tables record which slot was called and with
// what, and serve memory blocks and handles the way the framework does (only
// what was handed out may be used or given back).
#pragma once

#include "Src/Library/PluginAPI.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

class FakeFramework {
public:
    static constexpr std::uint32_t kComp = 0x436F6D70;
    static constexpr std::uint32_t kLink = 0x4C696E6B;
    static constexpr std::uint32_t kPars = 0x50617273;

    explicit FakeFramework(std::uint32_t type = kComp)
    {
        previous_ = current_;
        current_ = this;
        shadow.apiLevel = KXAPILEVEL_PATH;
        InitBase(cl.base, type);
        InitBase(parser.base, kPars);
        cl.targetInfo = &targetInfo;
        cl.clCallbacks = &clTable;
        parser.parserCallbacks = &parserTable;
        FillTables();
    }
    ~FakeFramework()
    {
        for (void *block : blocks)
            std::free(block);
        for (OSHandle *handle : handles) {
            OS_FreeHandle(handle);
            delete handle;
        }
        current_ = previous_;
    }
    FakeFramework(const FakeFramework &) = delete;
    FakeFramework &operator=(const FakeFramework &) = delete;

    static FakeFramework &Current() { return *current_; }

    KXPluginPrivateContext *Context() { return &cl.base; }
    KXPluginPrivateContext *ParserContext() { return &parser.base; }

    bool Called(const std::string &slot) const
    {
        for (const std::string &call : calls)
            if (call == slot)
                return true;
        return false;
    }

    // The contexts and what they point to.
    KXShadowRecord shadow{};
    KXIDEInfo ideInfo{4, 2, 0, 0, 15};
    KXTargetInfoContext targetInfo{};
    KXCompilerLinkerContext cl{};
    KXParserContext parser{};
    KXBaseCallbacks base{};
    KXCompilerLinkerCallbacks clTable{};
    KXParserCallbacks parserTable{};

    // What the slots saw and answer.
    std::vector<std::string> calls;
    KXResult answer = kKXNoErr;  // of the slots that do not serve memory
    OSSpec seenSpec{};
    OSSpec answerSpec{};
    std::int32_t seenNumber = 0;
    bool seenNull = false;
    IDEFileInfoOS seenFileInfo{};
    IDEFileInfoOS answerFileInfo{};
    KXFileEntryInfoOS answerFileEntry{};
    KXMessageRefOS seenMessage{};
    KXObjectDataOS seenObject{};
    std::vector<KXDependencyOS> seenDependencies;
    OSSpec seenObjectFile{};
    std::uint32_t seenDate = 0;
    KXParserAccessPathOS seenAccessPath{};
    KXFrameworkEntryOS answerFrameworkEntry{};
    KXAccessPathCache *cacheToInstall = nullptr;  // what CacheAccessPathList puts in the context
    int runtimeCalls = 0;
    KXNewTextDocumentInfo seenDocument{};

    // Memory the fake has handed out, and failures to inject.
    std::set<void *> blocks;
    std::set<OSHandle *> handles;
    bool refuseAllocate = false;
    bool refuseAllocHandle = false;
    bool refuseResize = false;
    bool refuseLock = false;
    bool refuseUnlock = false;
    int memoryCalls = 0;

private:
    static inline FakeFramework *current_ = nullptr;
    FakeFramework *previous_ = nullptr;

    void InitBase(KXPluginPrivateContext &context, std::uint32_t type)
    {
        context.request = 0;
        context.apiVersion = 15;
        context.shadow = &shadow;
        context.shellSignature = KXSHELLSIGNATURE;
        context.pluginType = type;
        context.ideInfo = &ideInfo;
        context.callbacks = &base;
    }

    static FakeFramework &F() { return *current_; }
    static KXResult Note(const char *slot)
    {
        F().calls.emplace_back(slot);
        return F().answer;
    }
    static KXResult NoteSpec(const char *slot, const OSSpec *spec)
    {
        F().seenSpec = *spec;
        return Note(slot);
    }
    static KXResult AnswerSpec(const char *slot, OSSpec *spec)
    {
        *spec = F().answerSpec;
        return Note(slot);
    }
    static bool Known(OSHandle *handle) { return F().handles.count(handle) != 0; }

    void FillTables()
    {
        base.GetFileInfo = [](KXCtx, std::int32_t file, std::uint8_t, KXFileEntryInfoOS *info) {
            F().seenNumber = file;
            *info = F().answerFileEntry;
            return Note("GetFileInfo");
        };
        base.FindAndLoadFile = [](KXCtx, const char *, IDEFileInfoOS *info) {
            F().seenFileInfo = *info;
            *info = F().answerFileInfo;
            return Note("FindAndLoadFile");
        };
        base.GetFileText = [](KXCtx, const OSSpec *spec, const char **text, std::int32_t *size, std::uint16_t *type) {
            *text = "text";
            *size = 4;
            *type = 1;
            return NoteSpec("GetFileText", spec);
        };
        base.ReleaseFileText = [](KXCtx, const char *) { return Note("ReleaseFileText"); };
        base.ReportMessage = [](KXCtx, const KXMessageRefOS *ref, const char *, const char *, std::int16_t,
                                std::int32_t) {
            F().seenNull = ref == nullptr;
            if (ref)
                F().seenMessage = *ref;
            return Note("ReportMessage");
        };
        base.SetModDate = [](KXCtx, const OSSpec *spec, std::uint32_t *date, std::uint8_t) {
            F().seenDate = *date;
            return NoteSpec("SetModDate", spec);
        };
        base.AddProjectEntry = [](KXCtx, const OSSpec *spec, std::uint8_t, const void *, std::int32_t *) {
            return NoteSpec("AddProjectEntry", spec);
        };
        base.CreateNewTextDocument = [](KXCtx, const KXNewTextDocumentInfo *info) {
            F().seenDocument = *info;
            return Note("CreateNewTextDocument");
        };
        base.GetNamedPreferences = [](KXCtx, const char *, OSHandle **data) {
            *data = nullptr;
            return Note("GetNamedPreferences");
        };
        base.SecretDetachHandle = [](KXCtx, OSHandle *, Handle *out) {
            *out = nullptr;
            return Note("SecretDetachHandle");
        };
        base.GetTargetName = [](KXCtx, char *, std::int16_t) { return Note("GetTargetName"); };
        base.CacheAccessPathList = [](KXCtx context) {
            context->accessPathList = F().cacheToInstall;
            return Note("CacheAccessPathList");
        };
        base.FindLogicalDirectory = [](KXCtx, std::int32_t, OSSpec *spec) {
            return AnswerSpec("FindLogicalDirectory", spec);
        };
        base.RemoveProjectEntry = [](KXCtx, const OSSpec *spec) { return NoteSpec("RemoveProjectEntry", spec); };
        base.GetFileTextExtended = [](KXCtx, const OSSpec *spec, void *, void *, void *, void *) {
            return NoteSpec("GetFileTextExtended", spec);
        };

        // Memory, served like the framework: only what was handed out counts.
        base.AllocateMemory = [](KXCtx, std::uint32_t size, std::uint8_t, void **out) -> KXResult {
            ++F().memoryCalls;
            F().calls.emplace_back("AllocateMemory");
            *out = F().refuseAllocate ? nullptr : std::malloc(size ? size : 1);
            if (!*out)
                return kKXOutOfMemory;
            F().blocks.insert(*out);
            return kKXNoErr;
        };
        base.FreeMemory = [](KXCtx, void *memory, std::uint8_t) -> KXResult {
            ++F().memoryCalls;
            F().calls.emplace_back("FreeMemory");
            if (!F().blocks.erase(memory))
                return kKXBadArgument;
            std::free(memory);
            return kKXNoErr;
        };
        base.AllocMemHandle = [](KXCtx, std::uint32_t size, std::uint8_t temporary, OSHandle **out) -> KXResult {
            ++F().memoryCalls;
            F().calls.emplace_back(temporary ? "AllocMemHandle temporary" : "AllocMemHandle");
            *out = nullptr;
            if (F().refuseAllocHandle)
                return kKXOutOfMemory;
            auto *handle = new OSHandle{};
            if (OS_NewHandle(size, handle) != 0) {
                delete handle;
                return kKXOutOfMemory;
            }
            F().handles.insert(handle);
            *out = handle;
            return kKXNoErr;
        };
        base.FreeMemHandle = [](KXCtx, OSHandle *handle) -> KXResult {
            ++F().memoryCalls;
            F().calls.emplace_back("FreeMemHandle");
            if (!F().handles.erase(handle))
                return kKXBadArgument;
            OS_FreeHandle(handle);
            delete handle;
            return kKXNoErr;
        };
        base.GetMemHandleSize = [](KXCtx, OSHandle *handle, std::uint32_t *size) -> KXResult {
            if (!Known(handle))
                return kKXBadArgument;
            *size = handle->size;
            return kKXNoErr;
        };
        base.ResizeMemHandle = [](KXCtx, OSHandle *handle, std::uint32_t size) -> KXResult {
            ++F().memoryCalls;
            F().calls.emplace_back("ResizeMemHandle");
            if (!Known(handle))
                return kKXBadArgument;
            if (F().refuseResize || OS_ResizeHandle(handle, size) != 0)
                return kKXOutOfMemory;
            return kKXNoErr;
        };
        base.LockMemHandle = [](KXCtx, OSHandle *handle, std::uint8_t moveHigh, void **out) -> KXResult {
            ++F().memoryCalls;
            F().calls.emplace_back(moveHigh ? "LockMemHandle high" : "LockMemHandle");
            if (!Known(handle))
                return kKXBadArgument;
            if (F().refuseLock)
                return kKXOutOfMemory;
            *out = handle->data;
            return kKXNoErr;
        };
        base.UnlockMemHandle = [](KXCtx, OSHandle *handle) -> KXResult {
            ++F().memoryCalls;
            F().calls.emplace_back("UnlockMemHandle");
            if (!Known(handle))
                return kKXBadArgument;
            return F().refuseUnlock ? kKXRequestFailed : kKXNoErr;
        };

        clTable.CachePrecompiledHeader = [](KXCtx, const OSSpec *spec, OSHandle *) {
            return NoteSpec("CachePrecompiledHeader", spec);
        };
        clTable.StoreObjectData = [](KXCtx, std::int32_t file, const KXObjectDataOS *data) {
            F().seenNumber = file;
            std::memcpy(&F().seenObject, data, sizeof *data);
            F().seenDependencies.assign(data->dependencies,
                                        data->dependencies + (data->dependencies ? data->dependencyCount : 0));
            if (data->objectFileSpec)
                F().seenObjectFile = *data->objectFileSpec;
            return Note("StoreObjectData");
        };
        clTable.GetPrecompiledHeaderSpec = [](KXCtx, OSSpec *spec, const char *) {
            F().seenSpec = *spec;
            *spec = F().answerSpec;
            return Note("GetPrecompiledHeaderSpec");
        };
        clTable.GetSuggestedObjectFileSpec = [](KXCtx, std::int32_t, OSSpec *spec) {
            return AnswerSpec("GetSuggestedObjectFileSpec", spec);
        };
        clTable.GetRuntimeSettings = [](KXCtx) {
            ++F().runtimeCalls;
            return Note("GetRuntimeSettings");
        };
        clTable.GetFrameworkEntry = [](KXCtx, std::int32_t, KXFrameworkEntryOS *entry) {
            *entry = F().answerFrameworkEntry;
            return Note("GetFrameworkEntry");
        };
        clTable.GetFrameworkSharedLibrary = [](KXCtx, std::int32_t, OSSpec *spec) {
            return AnswerSpec("GetFrameworkSharedLibrary", spec);
        };

        parserTable.AddAccessPath = [](KXCtx, const KXParserAccessPathOS *path) {
            std::memcpy(&F().seenAccessPath, path, sizeof *path);
            return Note("AddAccessPath");
        };
        parserTable.SetOutputFileDirectory = [](KXCtx, const OSSpec *spec) {
            return NoteSpec("SetOutputFileDirectory", spec);
        };
    }
};

// Makes the fake's compiler context the current plug-in context for the
// lifetime of the object.
class CurrentFakeContext {
public:
    CurrentFakeContext() { KXSetCurrentPluginContext(fake.Context()); }
    ~CurrentFakeContext() { KXClearCurrentPluginContext(); }
    FakeFramework fake;
};
