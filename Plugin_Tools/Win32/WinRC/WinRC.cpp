/*
 * Answers the framework's plug-in requests: one sets up the shared resource data buffer, one frees
 * it, and one compiles the main file to resource bytes. A compile fills gParams, wraps it in a
 * FrameworkHost and gives that to WinRC_CompileToHandle, which runs the preprocessor over it and
 * returns a Handle that CompileRequest copies into framework memory. Diagnostics go the other way,
 * through gDiag.host to the framework, and an error that must end the compile is thrown as
 * WinRCStop. gDiag, gParams and gActiveHost are shared globals, so two compiles must not run at
 * the same time.
 */
#include "Plugin_Tools/Win32/WinRC/WinRC.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Plugin_Tools/Win32/WinRC/ResFormat/ResData.h"
#include "Plugin_Tools/Win32/WinRC/Sources/CPrep_Sources/CPrep.h"
#include "Plugin_Tools/Win32/WinRC/WinRCMessages.h"
#include "Plugin_Tools/Win32/WinRC/WinRCResources.h"
#include "Src/CLDependencies.h"
#include "Src/Library/PluginAPI.h"
#include "Src/Library/PluginCompileParams.h"
#include "Src/MacEmul/Files.h"
#include "Src/MacEmul/Memory.h"
#include "Src/MacEmul/PStrings.h"
#include "Src/OSLib/MacFileTypes.h"
#include "Src/OSLib/MacSpecs.h"
#include "Src/Plugins/CLPlugins.h"

namespace {

// Matches the limit stated for RCDiagnostic::message.
constexpr std::size_t kMaxMessage = 255;
constexpr std::int32_t kRequestCompile = 0;
constexpr std::int32_t kRequestInitialize = -2;
constexpr std::int32_t kRequestTerminate = -1;

struct Diagnostics {
    bool error = false;
    bool outOfMemory = false;
    // Set only while WinRC_CompileToHandle runs. With a null host the error flags are still kept,
    // but no message is delivered.
    RCHost *host = nullptr;
};
Diagnostics gDiag;

// The compile parameters, refilled by every compile request.
using WinRCParams = PluginCompileParams;
WinRCParams gParams;

// ---- registration records -------------------------------------------------------

const DropInFlags kDropInFlags = {2, KXDROPINCOMPILERTYPE, 8, 0x80400000u, MakeOSType('r', 'e', 'z', ' '), 15};
const char kName[] = "Win RC Compiler";
// PrefixFileName looks up its preferences by this same text, so the two must change together.
const char *const kPanelNames[] = {"WinRC Compiler"};
const PanelList kPanelList = {1, 1, kPanelNames};
const VersionInfo kVersionInfo = {3, 2, 0, 0};
// Four 16-bit words 0, 0, 0, 2 as the framework reads them: no mappings.
const FileTypeMappingList kFileTypeMappingList = {0, nullptr};
const OSType kCPUs[] = {MakeOSType('8', '0', '8', '6')};
const OSType kOSes[] = {KXANYTYPE};
const TargetList kTargetList = {1, 1, kCPUs, 1, kOSes};
const ExtensionMapping kExtensions[] = {{0, ".rc", 0, {}}};
const ExtensionMappingList kExtensionList = {2, 1, kExtensions};
const ObjectFlags kObjectFlags = {2, 0x80000000u, "res", nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                  0, 0,           0,     0,       0,       0,       0,       0,       0};

// The size handed back is a fixed 18, not a sizeof, so it does not follow a change to the record.
std::int16_t GetDropInFlags(const DropInFlags **flags, std::int32_t *size)
{
    *flags = &kDropInFlags;
    *size = 18;
    return 0;
}
std::int16_t GetName(const char **name)
{
    *name = kName;
    return 0;
}
std::int16_t GetPanelList(const PanelList **panels)
{
    *panels = &kPanelList;
    return 0;
}
std::int16_t GetVersionInfo(const VersionInfo **info)
{
    *info = &kVersionInfo;
    return 0;
}
std::int16_t GetFileTypeMappingList(const FileTypeMappingList **mappings)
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

// ---- the framework as the preprocessor's host -----------------------------------

std::string SpecName(const FSSpec &spec)
{
    // The name is a Pascal string: name[0] is the length and the characters follow without a NUL.
    // For "a.rc" the bytes are 4, 'a', '.', 'r', 'c', which gives a string of four characters.
    return std::string(reinterpret_cast<const char *>(spec.name + 1), spec.name[0]);
}

// Keeps a reference to the parameters, so it must not outlive them. File numbers given to the
// preprocessor are indexes into specs_, which is how a later diagnostic finds its file again.
class FrameworkHost : public RCHost {
public:
    explicit FrameworkHost(WinRCParams &params) : params_(params) {}

    bool MainFile(std::string *name, int *fileId, std::string *text) override
    {
        if (!params_.mainFileText)
            return false;
        // A negative length counts as empty text.
        text->assign(params_.mainFileText,
                     std::size_t(params_.mainFileTextLength > 0 ? params_.mainFileTextLength : 0));
        *name = SpecName(params_.mainFileSpec);
        *fileId = Remember(params_.mainFileSpec);
        return true;
    }

    // The outputs are written only on success; after a false return the caller's strings and
    // number are as they were.
    bool FindFile(const char *name, bool fullSearch, std::string *foundName, int *fileId, std::string *text,
                  bool *alreadyIncluded) override
    {
        IDEFileInfoL1 info;
        std::memset(&info, 0, sizeof info);
        info.fullSearch = fullSearch ? 1 : 0;
        info.dependencyType = 1;
        info.isDependentOfFile = -1;
        if (KXFindAndLoadFile(params_.context, name, &info) != kKXNoErr)
            return false;
        const char *data = info.fileData;
        std::int32_t size = std::int32_t(info.fileDataLength);
        bool loaded = false;
        // The framework may find the file without handing over its text; then the text is asked
        // for separately, and a failure there counts as not found.
        if (!data) {
            std::uint16_t type = 0;
            if (KXGetFileText(params_.context, &info.fileSpec, &data, &size, &type) != kKXNoErr || !data)
                return false;
            loaded = true;
        }
        text->assign(data, std::size_t(size > 0 ? size : 0));
        // Must come after the assign above, which copies the text. Both ways of getting the text
        // end in this release.
        KXReleaseFileText(params_.context, data);
        (void)loaded;
        *alreadyIncluded = info.alreadyIncluded != 0;
        *foundName = SpecName(info.fileSpec);
        *fileId = Remember(info.fileSpec);
        return true;
    }

    bool ReadDataFile(const char *name, std::string *bytes, std::int16_t *osError) override
    {
        IDEFileInfoL1 info;
        std::memset(&info, 0, sizeof info);
        info.fullSearch = 1;
        info.dependencyType = 1;
        info.isDependentOfFile = -1;
        // Only the file's spec is wanted here, because the bytes are read directly below.
        info.suppressLoad = 1;
        *osError = 0;
        bytes->clear();
        if (KXFindAndLoadFile(params_.context, name, &info) != kKXNoErr)
            return false;
        // The bytes as stored: the framework's text loading would turn line
        // ends of binary data into CRs.
        std::int16_t ref = 0;
        // Still returns true: the file was found, and osError tells the caller why it could not be
        // opened.
        if ((*osError = FSpOpenDF(&info.fileSpec, 1, &ref)) != 0)
            return true;
        std::int32_t size = 0;
        *osError = GetEOF(ref, &size);
        if (*osError == 0)
            *osError = SetFPos(ref, 1, 0);
        // An empty file skips the read and succeeds with no bytes.
        if (*osError == 0 && size > 0) {
            bytes->resize(std::size_t(size));
            std::int32_t count = size;
            *osError = FSRead(ref, &count, bytes->data());
            // FSRead changes count to the number of bytes it delivered. If 100 were asked for and
            // 60 came, the buffer shrinks to 60, so no zero filler is taken for file data.
            bytes->resize(std::size_t(count > 0 ? count : 0));
        }
        // Reached after a failed size, seek or read as well, so the open file is not leaked.
        FSClose(ref);
        return true;
    }

    int Report(const RCDiagnostic &d) override
    {
        KXMessageRefL1 ref;
        std::memset(&ref, 0, sizeof ref);
        const void *refPointer = nullptr;
        // A file number of -1, or one never handed out, leaves refPointer null and the message is
        // reported without a place.
        if (d.fileId >= 0 && std::size_t(d.fileId) < specs_.size()) {
            ref.sourceFile = specs_[std::size_t(d.fileId)];
            ref.fileReference = d.line;
            // Two positions of one token: tokenOffset counts within the excerpt, selectionOffset
            // within the file. In an excerpt starting at offset 200, a token at column 4 has 4 and
            // 204.
            ref.tokenOffset = std::uint16_t(d.column);
            ref.tokenLength = std::uint16_t(d.tokenLength);
            ref.selectionOffset = d.tokenOffset;
            ref.selectionLength = d.tokenLength;
            refPointer = &ref;
        }
        // Any result other than kKXNoErr becomes non-zero, which the callers take as a request to
        // stop.
        return KXReportMessage(params_.context, refPointer, d.message, d.sourceLine, d.kind, d.number) != kKXNoErr;
    }

    int DisplayLines(std::int32_t lines) override { return KXDisplayLines(params_.context, lines) != kKXNoErr; }

    std::string PrefixFileName() override
    {
        Handle data = nullptr;
        std::string name;
        if (KXGetNamedPreferencesData(params_.context, "WinRC Compiler", &data) == kKXNoErr && data) {
            // The name field ends at byte 34: two bytes before it, one length byte and up to 31
            // characters. Shorter data gives an empty name.
            if (GetHandleSize(data) >= 34) {
                const unsigned char *panel = reinterpret_cast<const unsigned char *>(*data);
                // Keeps a bad length byte from reading past the field: 40 is cut to 31, so the
                // last byte read is panel[33].
                std::size_t n = panel[2] < 31 ? panel[2] : 31;
                name.assign(reinterpret_cast<const char *>(panel + 3), n);
            }
            // The handle belongs to this method once fetched, so it is freed even when the data
            // was too short.
            DisposeHandle(data);
        }
        return name;
    }

    int LineFile(const std::string &name, int currentFileId) override
    {
        Str255 pascal;
        c2pstrcpy(pascal, name.c_str());
        FSSpec spec{};
        // Relative to the default directory, else to the current file's.
        // A name that exists nowhere still makes a spec (fnfErr).
        auto made = [&](std::int16_t vRefNum, std::uint32_t dirID) {
            // Each attempt writes to the same spec, so the last one made is what gets remembered.
            OSErr err = FSMakeFSSpec(vRefNum, dirID, pascal, &spec);
            return err == 0 || err == fnfErr;
        };
        if (!made(0, 0)) {
            bool found = false;
            if (currentFileId >= 0 && std::size_t(currentFileId) < specs_.size()) {
                const FSSpec &current = specs_[std::size_t(currentFileId)];
                found = made(current.vRefNum, current.parID);
            }
            if (!found) {
                // Clears whatever the failed attempts left behind, so that only the bare name is
                // kept, with no volume or directory.
                spec = FSSpec{};
                c2pstrcpy(spec.name, name.c_str());
            }
        }
        return Remember(spec);
    }

    // The framework's include search starts a quoted name's lookup in the
    // directory of the file that holds the #include.
    bool DiskFileSpec(int fileId, OSSpec *spec) const
    {
        if (fileId < 0 || std::size_t(fileId) >= specs_.size())
            return false;
        // OS_FSSpecToOSSpec returns 0 on success, turned here into true.
        return OS_FSSpecToOSSpec(&specs_[std::size_t(fileId)], spec) == 0;
    }

    std::uint8_t PreprocessMode() override { return params_.preprocessMode; }
    bool Precompiling() override { return params_.precompiling != 0; }

private:
    // Appends without looking for duplicates: a file included twice gets two numbers that lead to
    // equal specs. Entries are not removed, so a number stays valid as long as the host lives. The
    // first file remembered is 0.
    int Remember(const FSSpec &spec)
    {
        specs_.push_back(spec);
        return int(specs_.size() - 1);
    }

    WinRCParams &params_;
    std::vector<FSSpec> specs_;
};

// Null outside a compile; the hook then answers false.
const FrameworkHost *gActiveHost = nullptr;

// The hook's signature has no room for a host, so the host comes from gActiveHost. It asks for the
// file being read, not the one a line directive names, since the search must start in a real
// directory.
bool CurrentFileForIncludeSearch(OSSpec *spec)
{
    return gActiveHost && gActiveHost->DiskFileSpec(RCPrep_CurrentDiskFileId(), spec);
}

// Installs the current-file hook for one compile and puts back what was there.
class IncludeSearchScope {
public:
    // The old values are saved before they are replaced, so nested scopes unwind to the outer
    // compile's hook and host.
    explicit IncludeSearchScope(const FrameworkHost &host) : saved_(CurrentFileSpecHook), savedHost_(gActiveHost)
    {
        gActiveHost = &host;
        CurrentFileSpecHook = CurrentFileForIncludeSearch;
    }
    // Also runs when an exception leaves the scope, so the hook cannot keep pointing at a host
    // that is gone.
    ~IncludeSearchScope()
    {
        CurrentFileSpecHook = saved_;
        gActiveHost = savedHost_;
    }
    // A copy would restore the saved values a second time.
    IncludeSearchScope(const IncludeSearchScope &) = delete;
    IncludeSearchScope &operator=(const IncludeSearchScope &) = delete;

private:
    CurrentFileSpecHookFn saved_;
    const FrameworkHost *savedHost_;
};

void FillParameters(KXPluginPrivateContext *context) { PluginCompileParams_Fill(&gParams, context); }

KXResult CompileRequest(KXPluginPrivateContext *context)
{
    // Comes first because the host reads gParams through a reference during the whole compile.
    FillParameters(context);
    KXSetCurrentPluginContext(context);
    FrameworkHost host(gParams);
    Handle output = nullptr;
    bool compiled;
    {
        // The block ends the scope right after the compile, before any output is handed over.
        IncludeSearchScope search(host);
        compiled = WinRC_CompileToHandle(host, &output);
    }
    // Taken for failed compiles too.
    gParams.objectData.compiledLines = RCPrep_LineTotal();
    KXResult result = kKXRequestFailed;
    if (compiled && output) {
        // All of the output counts as initialized data; a resource file has no code or
        // uninitialized part.
        gParams.objectData.idataSize = GetHandleSize(output);
        gParams.objectData.codeSize = 0;
        gParams.objectData.udataSize = 0;
        // The framework frees stored object data as a memory handle of its
        // own, so the bytes go over in one it allocated.
        KXMemHandle attached = nullptr;
        std::uint32_t size = GetHandleSize(output);
        // Empty output asks for one byte instead of zero; the block is cut back to 0 after the
        // copy.
        result = KXAllocMemHandle(context, size ? size : 1, 1, &attached);
        void *bytes = nullptr;
        if (result == kKXNoErr && attached && KXLockMemHandle(context, attached, 0, &bytes) == kKXNoErr && bytes) {
            std::memcpy(bytes, *output, size);
            KXUnlockMemHandle(context, attached);
            if (size == 0)
                KXResizeMemHandle(context, attached, 0);
        } else if (result == kKXNoErr) {
            // The allocation reported success but gave no usable memory. Setting an error here
            // leads to the branch below that frees the block.
            result = kKXOutOfMemory;
        }
        // The bytes are copied by now, or the copy failed; either way the compiler's own handle is
        // finished with.
        DisposeHandle(output);
        if (result == kKXNoErr) {
            gParams.objectData.objectData = attached;
            // With object output wanted, the block is stored for the main file. Otherwise it
            // becomes the text of a new document, and objectData is cleared so that the block is
            // not listed in both places.
            if (gParams.objectOutput) {
                result = KXStoreObjectData(context, gParams.mainFileNumber, &gParams.objectData);
            } else {
                gParams.objectData.objectData = nullptr;
                KXNewTextDocumentInfo document{nullptr, attached, 0};
                result = KXCreateNewTextDocument(context, &document);
            }
        } else if (attached) {
            // Reached only when the copy failed, so the block has not been handed to the framework
            // yet.
            KXFreeMemHandle(context, attached);
        }
    }
    KXClearCurrentPluginContext();
    return result;
}

void ReportDataBufferError(std::int16_t code) { WinRC_Error(code); }

// Puts the current message name in place of each '*' and cuts the result to 255 characters. With
// the name "a.h", "no *" becomes "no a.h".
std::string FillStars(const char *text)
{
    std::string out;
    const std::string &name = RCPrep_MessageName();
    for (const char *c = text; *c; ++c) {
        if (*c == '*')
            out += name;
        else
            out += *c;
        // Stops the growth early: 250 characters plus a name of 20 make 270, the loop ends, and
        // the cut below leaves 255.
        if (out.size() >= kMaxMessage)
            break;
    }
    if (out.size() > kMaxMessage)
        out.resize(kMaxMessage);
    return out;
}

// Reports `text` as an error or warning at the current token; non-zero when
// the host asks to stop.
int ReportAtToken(const std::string &text, std::int16_t kind, std::int32_t number)
{
    RCDiagnostic d{};
    // These hold the strings for the position, so they have to stay alive until Report returns.
    std::string excerpt, file;
    RCPrep_GetMessagePosition(&d, &excerpt, &file);
    d.message = text.c_str();
    d.kind = kind;
    d.number = number;
    // Without a host the answer is 0, so the caller carries on.
    return gDiag.host ? gDiag.host->Report(d) : 0;
}

}  // namespace

// ---- diagnostics ------------------------------------------------------------------

void WinRC_ResetDiagnostics()
{
    gDiag.error = false;
    gDiag.outOfMemory = false;
}

bool WinRC_ErrorSeen() { return gDiag.error; }
void WinRC_SetErrorSeen() { gDiag.error = true; }
bool WinRC_OutOfMemory() { return gDiag.outOfMemory; }
void WinRC_SetOutOfMemory() { gDiag.outOfMemory = true; }

const char *WinRC_ErrorText(std::int16_t code)
{
    // The table starts at code 100: code 100 is entry 0 and code 245 is entry 145.
    if (code < 100 || code > 245)
        return nullptr;
    return gWinRCCompilerErrors[code - 100];
}

const char *WinRC_StringText(std::int16_t item)
{
    // Items count from 1. Out of range gives an empty string, where WinRC_ErrorText gives null.
    if (item < 1 || item > 8)
        return "";
    return gWinRCCompilerStrings[item - 1];
}

// Codes below 100 end the compile every time and are reported without a place. Codes from 100 up
// are reported at the current token, and the method returns unless the host asks to stop.
void WinRC_ReportError(std::int16_t code)
{
    // Code 108 is the one warning; it does not set the error flag, so it does not by itself mark
    // the compile as failed.
    std::int16_t kind = code == 108 ? 1 : 2;
    if (kind == 2)
        gDiag.error = true;
    if (code < 100) {
        RCDiagnostic d{};
        d.kind = 2;
        d.fileId = -1;
        switch (code) {
        case 1:
            d.message = WinRC_StringText(1);
            d.number = 1;
            if (gDiag.host)
                gDiag.host->Report(d);
            break;
        // Sends no message; the flag is what tells callers that memory ran out.
        case 2: gDiag.outOfMemory = true; break;
        // Stops without a message, though the error flag is already set.
        case 4: break;
        default:
            d.message = WinRC_StringText(6);
            d.number = 6;
            if (gDiag.host)
                gDiag.host->Report(d);
            break;
        }
        // Ends every code below 100, whether or not a message went out.
        throw WinRCStop{code};
    }
    // A code above 245 has no text; it is still reported, with an empty message and its number.
    const char *text = WinRC_ErrorText(code);
    std::string message = FillStars(text ? text : "");
    if (ReportAtToken(message, kind, code) != 0)
        throw WinRCStop{code};
}

void WinRC_Error(std::int32_t code) { WinRC_ReportError(static_cast<std::int16_t>(code)); }

// Does not return: code 6 takes the default case of WinRC_ReportError, which reports string 6
// without a place and throws.
void WinRC_InternalError()
{
    WinRC_ReportError(6);
    throw WinRCStop{6};
}

// For text that is already complete: a '*' in it stays as it is, and the report carries number 0.
void WinRC_ReportText(std::string message)
{
    // Set before reporting, so the error is on record even if the host's answer leads to the
    // throw.
    gDiag.error = true;
    if (message.size() > kMaxMessage)
        message.resize(kMaxMessage);
    if (ReportAtToken(message, 2, 0) != 0)
        throw WinRCStop{0};
}

// ---- compile ------------------------------------------------------------------------

bool WinRC_CompileToHandle(RCHost &host, Handle *out)
{
    *out = nullptr;
    // Kept so that a compile started inside another gives the outer one its host back.
    RCHost *outerHost = gDiag.host;
    gDiag.host = &host;
    ResData_SetErrorHook(ReportDataBufferError);
    // In the plug-in the initialize request has already made the buffer. A caller without that
    // step gets one made here and freed at the end.
    bool ownBuffer = ResData_Base() == nullptr;
    if (ownBuffer && ResData_Init() != 0) {
        gDiag.host = outerHost;
        return false;
    }
    bool ok = false;
    if (ResFile_Open(nullptr) == 0) {
        // Fetched while the output is open, for use after the close.
        Handle handle = ResFile_Handle();
        WinRCResources_Reset();
        ok = RCPrep_Compile(host);
        // Output that could not be closed properly counts as a failed compile, even if no error
        // was reported.
        if (ResFile_Close() != 0)
            ok = false;
        // On success the caller owns the handle and must dispose of it. On failure it is freed
        // here and *out stays null.
        if (ok)
            *out = handle;
        else if (handle)
            DisposeHandle(handle);
    }
    // A buffer made by the initialize request is left alone, since later compiles use it again.
    if (ownBuffer)
        ResData_Free();
    gDiag.host = outerHost;
    return ok;
}

std::int16_t WinRC_PluginMain(KXPluginPrivateContext *context)
{
    std::int32_t request = 0;
    KXGetPluginRequest(context, &request);
    KXResult result = kKXNoErr;
    switch (request) {
    case kRequestInitialize:
        KXSetPluginAPI(context, KXAPILEVEL_MAC);
        WinRCResources_Reset();
        // This buffer lives until the terminate request.
        result = ResData_Init() == 0 ? kKXNoErr : kKXOutOfMemory;
        break;
    case kRequestTerminate:
        ResData_Free();
        WinRCResources_Reset();
        break;
    case kRequestCompile: result = CompileRequest(context); break;
    // Unknown requests are answered with no error.
    default: break;
    }
    return static_cast<std::int16_t>(KXDonePluginRequest(context, result));
}

// The tables are static, so the pointers stay valid after the return. GetName fills two slots,
// giving both the same name; null slots are callbacks the plug-in does not provide.
void WinRC_GetPluginTables(const BasePluginCallbacks **base, const CompilerLinkerPluginCallbacks **compilerLinker)
{
    static const BasePluginCallbacks kBase = {
        WinRC_PluginMain, GetDropInFlags,         GetName, GetName, GetPanelList, nullptr, nullptr,
        GetVersionInfo,   GetFileTypeMappingList,
    };
    static const CompilerLinkerPluginCallbacks kCompilerLinker = {
        GetTargetList, GetExtMapList, nullptr, nullptr, GetObjectFlags, nullptr,
    };
    *base = &kBase;
    *compilerLinker = &kCompilerLinker;
}
