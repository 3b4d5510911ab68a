/*
 * Serves the requests the plugin host sends: linking a project, disassembling a file and
 * describing the target. Linker_PluginMain fills gLinkerRequest and then runs one handler. For a
 * link, the stored preference panels are converted to their current layouts, GetLinkInfo derives
 * gLinkSettings from them, and the project type picks the routine that writes the output. Ordinary
 * errors set linkError and are reported through the request's message context, while fatal ones
 * are thrown as LinkerAbort and caught in the handler. The short functions at the end hand the
 * host pointers to static tables.
 */
#include "BackEnd/x86/Linker/LinkerFace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "BackEnd/x86/Linker/Dump.h"
#include "BackEnd/x86/Linker/LinkCmd.h"
#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/Linki86.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "BackEnd/x86/Linker/LinkOutputs.h"
#include "FrontEnd/Common/DumpUtils.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"
#include "Src/OSLib/MacFileTypes.h"
#include "Src/Plugins/CLPlugins.h"

// Derived state, not a source: GetLinkInfo zeroes it and rebuilds it from the panels below for
// each link, and a disassembly request zeroes it too.
LinkSettings gLinkSettings;
LinkerHook gLinker_ExportExcludeHook;
// State of the request being served. A target info request may arrive while another request runs,
// so Linker_PluginMain saves this whole structure and puts it back afterwards.
LinkerRequest gLinkerRequest;
// Sticky error flag: the helpers here set it and carry on, and DoLink clears it at its start and
// looks at it once the settings are derived.
uint8_t linkError;
X86ProjectPanel gLinkProjectPanel;
X86LinkerPanel gLinkLinkerPanel;
X86COFFPanel gLinkCOFFPanel;
X86CmdLineExtrasPanel gLinkExtrasPanel;
X86DisassemblerPanel gLinkDisassemblerPanel;

namespace {

constexpr uint32_t KXIE = MakeOSType('K', 'X', 'I', 'E');

const DropInFlags kFlags = {2, KXDROPINLINKERTYPE, 11, 0x32010000u, 0, 15};

const OSType kCPUs[] = {MakeOSType('8', '0', '8', '6')};
const OSType kOSes[] = {MakeOSType('w', 'i', 'n', 't')};
const TargetList kTargets = {1, 1, kCPUs, 1, kOSes};

const ExtensionMapping kMappings[] = {
    {MakeOSType('T', 'E', 'X', 'T'), ".ord", 0, {}},
    {MakeOSType('T', 'E', 'X', 'T'), ".def", 0, {}},
    {0, ".doc", 0x50, {}},
};
// The 3 is the number of entries in kMappings and has to change along with the table.
const ExtensionMappingList kMappingList = {2, 3, kMappings};

const char *const kPanels[] = {kX86CmdLineExtrasPanelName, kX86ProjectPanelName, kX86LinkerPanelName,
                               kX86DisassemblerPanelName, kX86COFFPanelName};
// The 5 is the length of kPanels; the array carries no end marker, so the two must stay in step.
const PanelList kPanelList = {1, 5, kPanels};

// Each signature is followed by its length because some contain zero bytes, where strlen would
// stop early. In the last entry the hex escape ends at V, which is no hex digit, so the length is
// 1 + 7 = 8.
const FileTypeMapping kFileTypes[] = {
    {MakeOSType('i', 'D', 'L', 'L'), "MZ\x90\0", 4, 0, "application/x-vnd.Be-peexecutable"},
    {MakeOSType('D', 'E', 'X', 'E'), "MZ\x90\0", 4, 1, "application/x-vnd.Be-peexecutable"},
    {MakeOSType('i', 'D', 'L', 'L'), "PE\0\0", 4, 0, "application/x-vnd.Be-peexecutable"},
    {MakeOSType('D', 'E', 'X', 'E'), "PE\0\0", 4, 1, "application/x-vnd.Be-peexecutable"},
    {MakeOSType('i', 'L', 'I', 'B'), "!<arch>", 7, 0, "application/x-qz-linklibrary"},
    {MakeOSType('M', 'P', 'S', 'Y'), "\x0bVersion", 8, 0, "application/x-be-symfile"},
};
// The 6 counts the entries of kFileTypes and must follow any addition or removal there.
const FileTypeMappingList kFileTypeList = {6, kFileTypes};

// The recovery point of a request: every fatal condition throws through it.
[[noreturn]] void ThrowAbort(MsgJumpBuffer *, int value) { throw LinkerAbort{value}; }
// Shared by all handlers. It may be installed with Msg_SwapFatalJump only around a try block that
// catches LinkerAbort, and the earlier buffer has to be put back before the handler returns.
MsgJumpBuffer gRequestJump = {ThrowAbort};

// Must run before any handler, since reports, paths and file lookups all go through
// gLinkerRequest. It overwrites the structure without releasing what was there, so a nested caller
// has to save it first.
void RequestSetUp(KXPluginPrivateContext *context)
{
    gLinkerRequest.context = context;
    KXGetProjectFileCount(context, &gLinkerRequest.projectFileCount);
    IDEFileSpec project{};
    KXGetProjectFile(context, &project);
    // Cleared first so that a failed directory query leaves an empty path, which Linker_JoinPath
    // treats as no folder, rather than the folder of an earlier request.
    std::memset(&gLinkerRequest.outputDirectory, 0, sizeof gLinkerRequest.outputDirectory);
    KXGetOutputFileDirectory(context, &gLinkerRequest.outputDirectory);
    gLinkerRequest.mainFileNumber = 0;
    KXGetMainFileNumber(context, &gLinkerRequest.mainFileNumber);
    LinkCmd_ResetMessageOptions();
    // Until this context exists Linker_Report drops its messages silently.
    gLinkerRequest.messages = Msg_NewContext(context, kLinkerMessagesID, 1, kLinkerMessageCount, 0, 36000, 100,
                                             kLinkMsgInternal, kLinkMsgTooManyErrors);
    gLinkerRequest.inProgress = 1;
    KXSetCurrentPluginContext(context);
}

// Counterpart of RequestSetUp for link and disassembly requests. A target info request does its
// own cleanup, because it may have to hand control back to an outer request.
void RequestTearDown()
{
    KXClearCurrentPluginContext();
    Msg_DisposeContext(&gLinkerRequest.messages);
    gLinkerRequest.inProgress = 0;
}

// Clearing the lowest set bit leaves nothing for a power of two: 4096 & 4095 is 0, but 6 & 5 is 4.
// Zero is rejected explicitly, as the bit test alone would accept it.
bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Gives the smallest power of two not below v: 5000 becomes 8192, 4096 stays, and 0 becomes 1.
uint32_t RoundUpPowerOfTwo(uint32_t v)
{
    if (v == 0)
        return 1;
    uint32_t p = 1;
    // The second condition stops the doubling at the top bit; one more shift would make p zero and
    // the loop would not end.
    while (p < v && p < 0x80000000u)
        p <<= 1;
    // Values above 0x80000000 have no larger 32-bit power of two, so they come down to it.
    return p < v ? 0x80000000u : p;
}

// The zero fill also selects project type 0. The name is a counted string: byte 0 holds the
// length, 10 for this text, and no terminator is counted.
void ProjectDefaults(X86ProjectPanel *p)
{
    std::memset(p, 0, sizeof *p);
    p->version = 6;
    const char name[] = "noname.exe";
    p->output_name[0] = uint8_t(sizeof name - 1);
    std::memcpy(p->output_name + 1, name, sizeof name - 1);
    p->no_import_library = 1;
}

// The missing argument tells a panel that was not stored at all, which turns the default libraries
// on, from one that was stored but could not be used, which leaves them off.
void LinkerDefaults(X86LinkerPanel *p, bool missing)
{
    std::memset(p, 0, sizeof *p);
    p->version = 5;
    p->entry_mode = 1;
    p->debug_format = 1;
    p->full_paths = 1;
    p->default_libs = missing ? 1 : 0;
}

// Reads the project type straight from the stored panel, as a little-endian 16-bit value at offset
// 2, so it does not depend on which converted panel the caller is filling. Type 0 gives 0x400000
// and every other type 0x10000000. When the panel cannot be read the type stays 0.
uint32_t DefaultImageBase(KXPluginPrivateContext *context)
{
    KXMemHandle handle = nullptr;
    uint16_t type = 0;
    if (KXGetNamedPreferences(context, kX86ProjectPanelName, &handle) == kKXNoErr && handle) {
        void *data = nullptr;
        uint32_t size = 0;
        if (KXGetMemHandleSize(context, handle, &size) == kKXNoErr && size >= 4 &&
            KXLockMemHandle(context, handle, 0, &data) == kKXNoErr && data) {
            const uint8_t *b = static_cast<const uint8_t *>(data);
            type = uint16_t(b[2] | (b[3] << 8));
            KXUnlockMemHandle(context, handle);
        }
    }
    return type == 0 ? 0x400000u : 0x10000000u;
}

// Stack and heap sizes are in units of 1024 bytes, which GetLinkInfo multiplies out: 1024 becomes
// 1 MB and 4 becomes 4096 bytes. The two alignments are already in bytes.
void COFFDefaults(KXPluginPrivateContext *context, X86COFFPanel *p)
{
    std::memset(p, 0, sizeof *p);
    p->version = 1;
    p->subsystem_major = 4;
    p->os_major = 4;
    p->stack_reserve = 1024;
    p->stack_commit = 4;
    p->heap_reserve = 1024;
    p->heap_commit = 4;
    p->image_base = DefaultImageBase(context);
    p->file_align = 4096;
    p->section_align = 4096;
}

void DisassemblerDefaults(X86DisassemblerPanel *p)
{
    std::memset(p, 0, sizeof *p);
    p->version = 2;
    p->show_headers = p->show_section_headers = p->show_symbols = p->show_code = p->show_data = 1;
    p->show_source = 1;
    p->show_hex = 1;
    p->show_definitions = 1;
    p->show_relocs = 1;
}

// The converters still fill in defaults after calling this, so the request goes on; in DoLink the
// flag set here makes the final result a failure.
void TooNew(const char *panel)
{
    linkError = 1;
    Linker_Report(2, kLinkMsgPanelTooNew, panel);
}

// The version is the first 16 bits of a panel, low byte first. Absent or too short data gives 0,
// which the converters treat as unusable but not as too new.
uint16_t Version(const uint8_t *data, uint32_t size)
{
    return data && size >= 2 ? uint16_t(data[0] | (data[1] << 8)) : 0;
}

// The file-name part of an output path.
const char *FileNamePart(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A map or symbol file the command line names is found from the working
// folder, as every other path of the command line is (-osym's argument is
// made a full path as it is read); the default, the image's name with the
// extension appended, goes beside the image.
void PlaceSideOutput(char *destination, const char *given, const char *outputName, const char *extension)
{
    if (given[0]) {
        std::snprintf(destination, kLinkPathSize, "%s", given);
        return;
    }
    char name[256];
    // The precision leaves room for the extension: 250 characters, 5 for .iSYM or .iMAP and the
    // terminator fill the 256 bytes exactly.
    std::snprintf(name, sizeof name, "%.250s%s", outputName, extension);
    Linker_JoinPath(destination, gLinkerRequest.outputDirectory.path, name);
}

}  // namespace

void Linker_Report(int32_t kind, int32_t number, ...)
{
    // Without a message context the report is dropped, so callers that mean failure set linkError
    // themselves instead of relying on the message.
    if (!gLinkerRequest.messages)
        return;
    va_list args;
    va_start(args, number);
    Msg_ReportNumberedWithLineV(gLinkerRequest.messages, kind, number, nullptr, &args);
    va_end(args);
}

// Same as Linker_Report, but passes a second line along. The variable arguments belong to the
// numbered message and start after secondLine.
void Linker_ReportWithLine(int32_t kind, int32_t number, const char *secondLine, ...)
{
    if (!gLinkerRequest.messages)
        return;
    va_list args;
    va_start(args, secondLine);
    Msg_ReportNumberedWithLineV(gLinkerRequest.messages, kind, number, secondLine, &args);
    va_end(args);
}

// Joins with exactly one added slash where the directory does not end in one: /out and a.exe give
// /out/a.exe. An empty directory yields the name alone and an empty name the directory alone,
// which file list projects rely on. The destination must hold kLinkPathSize bytes.
bool Linker_JoinPath(char *destination, const char *directory, const char *name)
{
    int n;
    if (!directory || !directory[0])
        n = std::snprintf(destination, kLinkPathSize, "%s", name);
    else if (!name[0])
        n = std::snprintf(destination, kLinkPathSize, "%s", directory);
    else
        n = std::snprintf(destination, kLinkPathSize, "%s%s%s", directory,
                          directory[std::strlen(directory) - 1] == '/' ? "" : "/", name);
    // snprintf returns the length it wanted to write, so a value of kLinkPathSize or more means
    // the path was cut. The destination is then still terminated but must not be used as the path.
    return n >= 0 && uint32_t(n) < kLinkPathSize;
}

// Turns a counted string from a panel into a terminated one. The stored count is not relied on: in
// a 64-byte field a count of 200 is cut to 63, then to what the destination holds. Both sizes must
// be at least 1, because the subtractions are unsigned.
void Linker_CountedToC(char *destination, uint32_t capacity, const uint8_t *counted, uint32_t fieldSize)
{
    uint32_t length = counted[0];
    if (length > fieldSize - 1)
        length = fieldSize - 1;
    if (length > capacity - 1)
        length = capacity - 1;
    std::memcpy(destination, counted + 1, length);
    destination[length] = 0;
}

// ---- panels ------------------------------------------------------------

KXResult Linker_GetPrefPanel(KXPluginPrivateContext *context, const char *name, void *destination, uint32_t size,
                             PanelConverter converter)
{
    // The destination is usable after a failure too if a converter is given, which is why the
    // callers here ignore the result.
    KXMemHandle handle = nullptr;
    KXResult result = KXGetNamedPreferences(context, name, &handle);
    void *data = nullptr;
    uint32_t dataSize = 0;
    if (result == kKXNoErr && handle &&
        (KXGetMemHandleSize(context, handle, &dataSize) != kKXNoErr ||
         KXLockMemHandle(context, handle, 0, &data) != kKXNoErr))
        data = nullptr;
    // Reached when the panel is not stored, or its size or contents could not be had. The
    // converter is called with null data so that it fills in defaults; without a converter the
    // destination keeps what it held.
    if (result != kKXNoErr || !data) {
        // DoLink reads the panels before GetLinkInfo runs, so at that point this flag still has
        // the value left by earlier work, not the one from the panel being read.
        if (!gLinkSettings.suppressWarnings)
            Linker_Report(1, kLinkMsgMissingPanel, name);
        if (converter)
            converter(context, nullptr, 0, destination);
        return result != kKXNoErr ? result : kKXRequestFailed;
    }
    // With no converter the bytes are copied as they are, up to the smaller of the two sizes, so a
    // short panel leaves the tail of the destination unchanged.
    if (converter)
        converter(context, static_cast<const uint8_t *>(data), dataSize, destination);
    else
        std::memcpy(destination, data, dataSize < size ? dataSize : size);
    KXUnlockMemHandle(context, handle);
    return kKXNoErr;
}

// Accepts the current layout whole, upgrades versions 1 to 5 field by field and otherwise uses
// defaults. Returns 0 when stored data was used and 2 for defaults; in each case the version ends
// up as 6.
int Linker_ConvertProjectPanel(KXPluginPrivateContext *, const uint8_t *data, uint32_t size, void *out)
{
    auto *p = static_cast<X86ProjectPanel *>(out);
    uint16_t version = Version(data, size);
    int result = 0;
    if (version == 6 && size >= sizeof *p)
        std::memcpy(p, data, sizeof *p);
    else if (version >= 1 && version <= 5) {
        // Older layouts: what they share with the current one is carried over.
        ProjectDefaults(p);
        // Offset of the counted output name: right after the version in version 1, and at 56 once
        // the project type has been read.
        uint32_t at = 2;
        if (version >= 2 && size >= 4) {
            uint16_t type = uint16_t(data[2] | (data[3] << 8));
            // Versions 2 and 3 number the project types differently. A version 2 value of 3
            // becomes 2, and a version 3 value of 1 becomes 2; versions 4 and 5 already use the
            // current numbers.
            if (version == 2 && type > 1)
                type--;
            else if (version == 3)
                type++;
            p->project_type = type;
            at = 56;
        }
        if (size > at) {
            uint32_t length = data[at];
            if (length > 63)
                length = 63;
            // Keeps the copy inside the stored data. With the name at 56, a count of 10 and a
            // panel of 60 bytes, 57 + 10 exceeds 60, so the length becomes 60 - 56 - 1 = 3.
            if (at + 1 + length > size)
                length = size > at + 1 ? size - at - 1 : 0;
            p->output_name[0] = uint8_t(length);
            std::memcpy(p->output_name + 1, data + at + 1, length);
        }
        if (version >= 4 && size >= 186) {
            p->no_import_library = data[120];
            std::memcpy(p->import_lib_name, data + 121, sizeof p->import_lib_name);
        }
        if (version == 5 && size >= 959) {
            std::memcpy(p->import_lib_dir, data + 186, sizeof p->import_lib_dir);
            p->old_import_format = data[958];
        }
        p->version = 6;
    } else {
        // A version 0 panel, or a version 6 one that is too short, gets the defaults without an
        // error; one from a later layout is reported.
        if (version > 6)
            TooNew(kX86ProjectPanelName);
        ProjectDefaults(p);
        result = 2;
    }
    // Applies to every route above, so import_lib_dir is empty afterwards only if the output
    // directory is. The precision matches a field of 772 bytes with its terminator.
    if (!p->import_lib_dir[0])
        std::snprintf(p->import_lib_dir, sizeof p->import_lib_dir, "%.771s", gLinkerRequest.outputDirectory.path);
    return result;
}

// Null data, an older layout and an unusable panel are told apart, since only the first turns the
// default libraries on. Returns 0 when stored values were used and 2 for defaults.
int Linker_ConvertLinkerPanel(KXPluginPrivateContext *, const uint8_t *data, uint32_t size, void *out)
{
    auto *p = static_cast<X86LinkerPanel *>(out);
    uint16_t version = Version(data, size);
    if (!data) {
        LinkerDefaults(p, true);
        return 2;
    }
    if (version == 5 && size >= sizeof *p) {
        std::memcpy(p, data, sizeof *p);
        return 0;
    }
    // The last byte read is data[144], hence the minimum of 145.
    if ((version == 3 || version == 4) && size >= 145) {
        LinkerDefaults(p, false);
        // Up to the command file the layouts agree.
        std::memcpy(reinterpret_cast<uint8_t *>(p) + 2, data + 2, 140);
        p->map_file = data[142];
        p->sym_output = data[143];
        p->debug_format = data[144];
        // Must be worked out before debug_format is reset below. A version 4 panel with sym_output
        // 0 and debug_format 2 gets debug_info 1 and then debug_format 1, so GetLinkInfo still
        // asks for CodeView. With both at 0, debug_info is 0 and keeps CodeView off although
        // debug_format becomes 1.
        p->debug_info = version == 3 ? p->sym_output : uint8_t(p->sym_output || p->debug_format);
        if (!p->sym_output)
            p->debug_format = 1;
        p->version = 5;
        return 0;
    }
    if (version > 5)
        TooNew(kX86LinkerPanelName);
    LinkerDefaults(p, false);
    return 2;
}

// Version 1 is the one layout known here. The context is needed for the defaults, whose image base
// depends on the project panel.
int Linker_ConvertCOFFPanel(KXPluginPrivateContext *context, const uint8_t *data, uint32_t size, void *out)
{
    auto *p = static_cast<X86COFFPanel *>(out);
    uint16_t version = Version(data, size);
    if (version == 1 && size >= sizeof *p) {
        std::memcpy(p, data, sizeof *p);
        return 0;
    }
    if (version > 1)
        TooNew(kX86COFFPanelName);
    COFFDefaults(context, p);
    return 2;
}

// Takes version 2 as stored and spreads the twelve flags of version 1 over the newer, finer set.
// The defaults go in first so that fields without an old counterpart have a value.
int Linker_ConvertDisassemblerPanel(KXPluginPrivateContext *, const uint8_t *data, uint32_t size, void *out)
{
    auto *p = static_cast<X86DisassemblerPanel *>(out);
    // Signed here, so a stored version of 0x8000 or above turns negative and gets the defaults
    // without the too-new error.
    int16_t version = int16_t(Version(data, size));
    if (version == 2 && size >= sizeof *p) {
        std::memcpy(p, data, sizeof *p);
        return 0;
    }
    DisassemblerDefaults(p);
    // Two version bytes and twelve flag bytes make up the 14.
    if (version == 1 && size >= 14) {
        const uint8_t *f = data + 2;  // headers, symbols, verbose, relocations, code, source,
                                      // hex, data, exceptions, debug, raw, comments
        p->show_headers = p->show_section_headers = f[0];
        p->show_symbols = p->show_definitions = f[1];
        p->show_unmangled = p->show_verbose = f[2];
        // Needs both old flags, raw and verbose; raw alone sets just show_raw below.
        p->show_all_raw = uint8_t(f[10] && f[2]);
        p->show_reloc_tables = p->show_relocs = f[3];
        p->show_code = f[4];
        p->show_source = f[5];
        p->show_hex = f[6];
        p->show_data = f[7];
        p->show_exceptions = f[8];
        p->show_debug = f[9];
        p->show_raw = f[10];
        p->show_comments = f[11];
        p->show_locals = f[9];
        return 0;
    }
    if (version > 2)
        TooNew(kX86DisassemblerPanelName);
    return 2;
}

// ---- settings ----------------------------------------------------------

bool Linker_MakeOutputPath(char *destination, const IDEFileSpec &directory, X86ProjectPanel &project)
{
    // Besides building the path this writes a chosen default name back into the project, so code
    // that later reads output_name, such as the symbol file and import library naming, sees a
    // name.
    char name[256];
    Linker_CountedToC(name, sizeof name, project.output_name, sizeof project.output_name);
    if (!name[0]) {
        switch (project.project_type) {
        case 0: std::snprintf(name, sizeof name, "program.exe"); break;
        case 1: std::snprintf(name, sizeof name, "noname.dll"); break;
        case 2: {
            // The import library's name may take the whole 64 characters of
            // its field; the DLL name it gives must keep every one of them,
            // or the library would send its importers to another DLL.
            Linker_CountedToC(name, sizeof name, project.import_lib_name, sizeof project.import_lib_name);
            PluginOS_SetFileExtension(name, sizeof name, ".dll", 0);
            break;
        }
        case 3: std::snprintf(name, sizeof name, "noname.lib"); break;
        // Type 4 ends here with an empty name, and the join below then gives the directory itself.
        default: break;
        }
        // The panel's field only names later files (the symbol file); the
        // output path below keeps the whole name.
        size_t length = std::strlen(name);
        // The field is a count byte plus 63 characters. A 64-character DLL name is therefore cut
        // in the panel, while the path built from name keeps all of it.
        if (length > 63)
            length = 63;
        project.output_name[0] = uint8_t(length);
        std::memcpy(project.output_name + 1, name, length);
    }
    if (!Linker_JoinPath(destination, directory.path, name)) {
        linkError = 1;
        Linker_Report(2, kLinkMsgInvalidPath, name);
        return false;
    }
    return true;
}

// Takes the library's own name if there is one, else derives it from the output name. For that
// second case Linker_MakeOutputPath has to run first on the same project, as it fills in an empty
// output_name.
bool Linker_MakeImportLibPath(KXPluginPrivateContext *, char *destination, const IDEFileSpec &directory,
                              const X86ProjectPanel &project)
{
    const char *dir = directory.path;
    // The separate folder applies only when a name was given as well. For type 2 the import
    // library is the product itself and so goes to the output directory.
    if (project.project_type != 2 && project.import_lib_name_given && project.import_lib_dir[0])
        dir = project.import_lib_dir;
    // Creates the folder up front; the result is not looked at here, so a folder that could not be
    // made shows up later, when the library is written.
    if (dir[0] && !PluginOS_IsDirectory(dir))
        PluginOS_MakeDir(dir);
    char name[256];
    Linker_CountedToC(name, sizeof name, project.import_lib_name, sizeof project.import_lib_name);
    bool ok;
    if (!name[0]) {
        Linker_CountedToC(name, sizeof name, project.output_name, sizeof project.output_name);
        ok = Linker_JoinPath(destination, dir, name);
        if (ok) {
            const char *ext = PluginOS_GetExtensionPtr(FileNamePart(destination));
            // Comparing 5 characters takes in the terminator, so .dll matches but .dllx does not.
            // Thus foo.dll leads to foo.lib, whereas in foo.v2 the part after the dot is not
            // treated as an extension to replace.
            bool replace =
                ext && (LinkUtil_CompareNoCaseN(ext, ".dll", 5) == 0 || LinkUtil_CompareNoCaseN(ext, ".exe", 5) == 0 ||
                        LinkUtil_CompareNoCaseN(ext, ".lib", 5) == 0);
            ok = PluginOS_SetFileExtension(destination, kLinkPathSize, ".lib", replace ? 0 : 1) == 0;
        }
    } else
        ok = Linker_JoinPath(destination, dir, name);
    if (!ok) {
        linkError = 1;
        Linker_Report(2, kLinkMsgInvalidPath, name);
    }
    return ok;
}

// Replaces the output path chosen by GetLinkInfo. The path is built in a local buffer, so a name
// that is too long leaves the settings as they were. Returns 1 on success and 0 on failure.
int Linker_SetOutputName(const char *name)
{
    char path[kLinkPathSize];
    if (!Linker_JoinPath(path, gLinkerRequest.outputDirectory.path, name)) {
        linkError = 1;
        Linker_Report(2, kLinkMsgErrorCreating, name);
        return 0;
    }
    // Looks at the file-name part alone, otherwise the dot in a folder such as /a.b/prog would
    // pass for an extension. The choice depends on isDLL, so the settings must have been derived
    // already.
    if (!PluginOS_GetExtensionPtr(FileNamePart(path)) || !*PluginOS_GetExtensionPtr(FileNamePart(path)))
        PluginOS_SetFileExtension(path, kLinkPathSize, gLinkSettings.isDLL ? ".dll" : ".exe", 1);
    std::memcpy(gLinkSettings.outputPath, path, kLinkPathSize);
    return 1;
}

// Turns the converted panels into gLinkSettings. Everything is zeroed first, so a value set by
// hand before this call is lost; DoLink makes its adjustments per project type afterwards.
void GetLinkInfo()
{
    LinkSettings &s = gLinkSettings;
    std::memset(&s, 0, sizeof s);
    const X86ProjectPanel &pj = gLinkProjectPanel;
    const X86LinkerPanel &lk = gLinkLinkerPanel;
    const X86COFFPanel &cf = gLinkCOFFPanel;
    const X86CmdLineExtrasPanel &ex = gLinkExtrasPanel;
    // Each converter leaves a version other than 0, so a 0 here means the panels have not been
    // read yet.
    if (pj.version == 0 || lk.version == 0 || cf.version == 0)
        Linker_InternalError(1, 0, __FILE__, "GetLinkInfo", __LINE__);

    s.isDLL = pj.project_type == 1;
    s.makeImportLib = !pj.no_import_library;
    s.compactImportLib = !pj.old_import_format;
    s.outputCreator = KXIE;
    s.textCreator = KXIE;
    s.symFileType = MakeOSType('M', 'P', 'S', 'Y');
    s.symFileCreator = KXIE;
    s.fullDebugPaths = lk.full_paths;

    // The order counts: this call may store a default name in gLinkProjectPanel, and the import
    // library path and the side file names below are derived from it.
    Linker_MakeOutputPath(s.outputPath, gLinkerRequest.outputDirectory, gLinkProjectPanel);
    Linker_MakeImportLibPath(gLinkerRequest.context, s.importLibPath, gLinkerRequest.outputDirectory,
                             gLinkProjectPanel);

    char outputName[256], given[256];
    Linker_CountedToC(outputName, sizeof outputName, gLinkProjectPanel.output_name, sizeof pj.output_name);
    Linker_CountedToC(given, sizeof given, ex.sym_file, sizeof ex.sym_file);
    PlaceSideOutput(s.debugPath, given, outputName, ".iSYM");
    Linker_CountedToC(given, sizeof given, ex.map_file, sizeof ex.map_file);
    PlaceSideOutput(s.mapPath, given, outputName, ".iMAP");
    // The precision bounds the read, so a field filled to its last byte without a terminator is
    // not overrun.
    std::snprintf(s.commandFilePath, sizeof s.commandFilePath, "%.*s", int(sizeof ex.command_file_path),
                  ex.command_file_path);

    s.noEntry = lk.entry_mode == 0;
    s.writeMap = lk.map_file;
    // Mode 0 means no entry point and mode 2 a named one. In other modes entryName stays empty
    // from the zero fill.
    if (lk.entry_mode == 2)
        std::snprintf(s.entryName, sizeof s.entryName, "%.*s", int(sizeof lk.entry_name), lk.entry_name);

    // The bits of 0x10E are set whatever the panel holds; the panel can add flags but not remove
    // these.
    s.characteristics = cf.image_flags | 0x10E;
    s.dllCharacteristics = cf.dll_flags;
    s.subsystemMajor = cf.subsystem_major;
    s.subsystemMinor = cf.subsystem_minor;
    s.osMajor = cf.os_major;
    s.osMinor = cf.os_minor;
    s.imageMajor = cf.image_major;
    s.imageMinor = cf.image_minor;
    s.stackReserve = cf.stack_reserve * 1024;
    s.stackCommit = cf.stack_commit * 1024;
    s.heapReserve = cf.heap_reserve * 1024;
    s.heapCommit = cf.heap_commit * 1024;
    s.imageBase = cf.image_base;
    s.subsystem = uint8_t(lk.subsystem);

    // debug_info is the master switch for both kinds of debug output. With it on, CodeView data
    // and the symbol file are chosen independently and may both be written.
    s.writeCodeView = lk.debug_format && lk.debug_info;
    s.writeSymFile = lk.sym_output && lk.debug_info;
    s.checksum = lk.checksum;
    s.useDefaultLibs = lk.default_libs;
    s.addDefaultLibsToProject = lk.add_default_libs;
    s.suppressWarnings = lk.suppress_warnings;
    s.verboseMessages = lk.verbose_messages;
    s.zeroBss = lk.zero_bss;
    s.mergeSections = lk.merge_sections;
    s.fileListFlagA = pj.file_list_flag_a;
    s.fileListFlagB = pj.file_list_flag_b;
    s.noPragmaExports = ex.export_mode != 1;
    s.exportAll = ex.export_mode == 3;
    // Folding value 1 sets foldCode alone and 2 sets both flags, so foldAny implies foldCode.
    s.foldCode = lk.folding != 0;
    s.foldAny = lk.folding == 2;
    s.fastLink = !lk.link_speed;
    s.compressCodeView = 1;

    s.sectionAlign = cf.section_align;
    s.fileAlign = cf.file_align;
    // A file alignment of 4096 with a section alignment of 512 is reported, and the file alignment
    // drops to 512 so the remaining settings stay consistent. The link still fails, because
    // linkError is set.
    if (s.sectionAlign < s.fileAlign) {
        linkError = 1;
        Linker_Report(2, kLinkMsgFileAlignAboveSection, unsigned(s.fileAlign), unsigned(s.sectionAlign));
        s.fileAlign = s.sectionAlign;
    }
    // Comes after the comparison. Both values are rounded by the same rule, which keeps their
    // order, so the file alignment cannot end up above the section alignment.
    LinkSettings_RoundAlignments();

    s.outputType = s.isDLL ? MakeOSType('i', 'D', 'L', 'L') : MakeOSType('D', 'E', 'X', 'E');
    s.projectFileCount = uint32_t(gLinkerRequest.projectFileCount);

    // The object data of every eighth file is sampled for the cache size.
    uint64_t sum = 0;
    // The step is 8 after a file that had data and 1 after one that had none, so a run of files
    // without object data does not hide the rest. With 20 object files, numbers 0, 8 and 16 are
    // measured.
    for (int32_t n = 0; n < gLinkerRequest.projectFileCount;) {
        KXFileEntryInfo info{};
        KXMemHandle data = nullptr;
        uint32_t size = 0;
        if (KXGetFileInfo(gLinkerRequest.context, n, 1, &info) == kKXNoErr && info.dropInName[0] &&
            KXLoadObjectData(gLinkerRequest.context, n, &data) == kKXNoErr && data) {
            if (KXGetMemHandleSize(gLinkerRequest.context, data, &size) == kKXNoErr)
                sum += size;
            n += 8;
        } else
            n++;
    }
    // Each sample stands for eight files. The sum is kept in 64 bits, so the multiplication does
    // not wrap before the limits are applied.
    uint64_t estimate = sum * 8;
    // At least 4 MB; above 64 MB the size falls back to 48 MB. Samples of 1 MB in total give 8 MB,
    // 7.5 MB give 60 MB and 10 MB give 48 MB. The result fits in 32 bits.
    if (estimate < 0x400000)
        estimate = 0x400000;
    else if (estimate > 0x4000000)
        estimate = 0x3000000;
    s.dataCacheSize = uint32_t(estimate);
}

// Works on gLinkSettings in place, so it can be called again after either alignment changes. An
// alignment of 0 becomes 1, and the warnings show the value before rounding.
void LinkSettings_RoundAlignments()
{
    LinkSettings &s = gLinkSettings;
    if (!IsPowerOfTwo(s.fileAlign)) {
        if (!s.suppressWarnings)
            Linker_Report(1, kLinkMsgFileAlignPowerOfTwo, unsigned(s.fileAlign));
        s.fileAlign = RoundUpPowerOfTwo(s.fileAlign);
    }
    if (!IsPowerOfTwo(s.sectionAlign)) {
        if (!s.suppressWarnings)
            Linker_Report(1, kLinkMsgSectionAlignPowerOfTwo, unsigned(s.sectionAlign));
        s.sectionAlign = RoundUpPowerOfTwo(s.sectionAlign);
    }
}

// ---- project files -----------------------------------------------------

void Linker_DescribeProjectFile(int32_t fileNumber, ProjectFileEntry *entry)
{
    KXFileEntryInfo info{};
    KXResult result = KXGetFileInfo(gLinkerRequest.context, fileNumber, 1, &info);
    // Result 8 is accepted like success. On other failures the entry is left untouched, so the
    // caller has to give it a recognisable state beforehand.
    if (result != kKXNoErr && result != 8)
        return;
    const char *path = info.fileSpec.path;
    entry->fileNumber = fileNumber;
    entry->name = NameTable_GetName(PluginOS_GetFileNamePtr(path));
    // The names are taken from the name table rather than pointing into info, which is a local and
    // gone after the return.
    entry->debugName = gLinkSettings.fullDebugPaths ? NameTable_GetName(path) : entry->name;
    entry->path = NameTable_GetName(path);
    entry->modDate = info.modDate;
    entry->flags = info.flags[0];
    entry->dataSize = 0;
    // No plugin has handled this file, so there is no object data to load and the linker reads the
    // file itself.
    if (!info.dropInName[0]) {
        entry->kind = kProjectFileOwnRead;
        return;
    }
    entry->kind = kProjectFileObject;
    // These strings must match the importers' own plugin names exactly; any unmatched name leaves
    // the file as an ordinary object.
    if (std::strcmp(info.dropInName, "Lib Import x86") == 0)
        entry->kind = kProjectFileLibrary;
    else if (std::strcmp(info.dropInName, "DLL Import x86") == 0)
        entry->kind = kProjectFileImage;
    else if (std::strcmp(info.dropInName, "QZ CGG") == 0) {
        // Trial load to learn whether there is object data; if not, the linker reads the file
        // itself. The release is harmless after a failed load provided objectData was null on
        // entry. After a successful one dataSize stays set, though data is null again.
        if (Linker_LoadObjectData(entry) != kKXNoErr)
            entry->kind = kProjectFileOwnRead;
        Linker_ReleaseObjectData(entry);
    }
}

// Loads and locks the object data of one file. The entry changes only when every step has
// succeeded, and data points into the locked handle, so it is valid until
// Linker_ReleaseObjectData. An absent handle or a failed lock gives 7.
KXResult Linker_LoadObjectData(ProjectFileEntry *entry)
{
    KXMemHandle handle = nullptr;
    KXResult result = KXLoadObjectData(gLinkerRequest.context, entry->fileNumber, &handle);
    if (result != kKXNoErr)
        return result;
    if (!handle)
        return 7;
    void *data = nullptr;
    uint32_t size = 0;
    if (KXGetMemHandleSize(gLinkerRequest.context, handle, &size) != kKXNoErr ||
        KXLockMemHandle(gLinkerRequest.context, handle, 0, &data) != kKXNoErr || !data)
        return 7;
    entry->objectData = handle;
    entry->data = static_cast<const uint8_t *>(data);
    entry->dataSize = size;
    return kKXNoErr;
}

// Does nothing for an entry without loaded data, and clears the handle, so a second call has no
// effect. Pointers into entry->data must not be used afterwards.
void Linker_ReleaseObjectData(ProjectFileEntry *entry)
{
    if (!entry->objectData)
        return;
    // Only unlocked: the framework cannot reload an importer's data once it
    // is flushed, and a later request of the same run may need it again.
    KXUnlockMemHandle(gLinkerRequest.context, entry->objectData);
    entry->objectData = nullptr;
    entry->data = nullptr;
}

// Gets the text of a file from the host and returns 1, or 0 if it is not found or not usable.
// found and canonical may be null; text and length are required and are set on success only.
int Linker_GetFileText(const char *path, bool copy, bool systemPaths, IDEFileSpec *found, char *canonical,
                       uint32_t canonicalSize, const char **text, uint32_t *length)
{
    KXPluginPrivateContext *context = gLinkerRequest.context;
    IDEFileSpec spec{};
    const char *data = nullptr;
    int32_t size = 0;
    uint16_t type = 0;
    bool have = false;
    // A full path is tried directly first. If that fails the search below still gets a chance, and
    // it also handles every relative name.
    if (PluginOS_IsFullPath(path)) {
        std::snprintf(spec.path, sizeof spec.path, "%s", path);
        have = KXGetFileText(context, &spec, &data, &size, &type) == kKXNoErr && data;
    }
    if (!have) {
        IDEFileInfo info{};
        info.fullSearch = systemPaths ? 1 : 0;
        info.dependencyType = 0;
        info.isDependentOfFile = -1;
        if (KXFindAndLoadFile(context, path, &info) != kKXNoErr || !info.fileData)
            return 0;
        data = info.fileData;
        size = int32_t(info.fileDataLength);
        type = info.fileDataType;
        spec = info.fileSpec;
    }
    // Other data types are refused, and what was obtained is given back before leaving, since the
    // caller receives no pointer to release.
    if (type != 1) {
        KXReleaseFileText(context, data);
        return 0;
    }
    if (found)
        *found = spec;
    if (canonical && canonicalSize)
        std::snprintf(canonical, canonicalSize, "%s", spec.path);
    // The copy lives in the global pool, ends in two zero bytes that length does not count, and
    // replaces the host's text, which is released here. Such a copy must not go to
    // Linker_ReleaseFileText; without copy the caller has to release the text.
    if (copy) {
        char *pool = static_cast<char *>(Mem_GlobalAlloc(uint32_t(size) + 2));
        std::memcpy(pool, data, size_t(size));
        pool[size] = pool[size + 1] = 0;
        KXReleaseFileText(context, data);
        data = pool;
    }
    *text = data;
    *length = uint32_t(size);
    return 1;
}

// For text obtained from Linker_GetFileText with copy off. The pointer has to be the one returned,
// not one advanced while reading.
int Linker_ReleaseFileText(const char *text)
{
    KXReleaseFileText(gLinkerRequest.context, text);
    return 1;
}

// Throws rather than returning a status, so long loops can call it without checks, but only
// beneath a handler that catches LinkerAbort. The message is sent first because the handler
// reports nothing itself.
void Linker_CheckUserBreak()
{
    if (gLinkerRequest.context && KXUserBreak(gLinkerRequest.context) != kKXNoErr) {
        linkError = 1;
        Linker_Report(2, kLinkMsgUserBreak);
        throw LinkerAbort{46};
    }
}

// ---- requests ----------------------------------------------------------

int16_t DoLink()
{
    // Without a message context there is no fatal jump to install, so the request fails before any
    // state changes.
    if (!gLinkerRequest.messages)
        return 2;
    MsgJumpBuffer *previous = Msg_SwapFatalJump(gLinkerRequest.messages, &gRequestJump);
    int16_t result = 2;
    // A failure of an earlier request of the run is not this one's.
    linkError = 0;
    try {
        KXPluginPrivateContext *context = gLinkerRequest.context;
        // The results are ignored on purpose of the converters' contract: a panel that cannot be
        // read has been filled with defaults by then.
        Linker_GetPrefPanel(context, kX86ProjectPanelName, &gLinkProjectPanel, sizeof gLinkProjectPanel,
                            Linker_ConvertProjectPanel);
        Linker_GetPrefPanel(context, kX86LinkerPanelName, &gLinkLinkerPanel, sizeof gLinkLinkerPanel,
                            Linker_ConvertLinkerPanel);
        Linker_GetPrefPanel(context, kX86COFFPanelName, &gLinkCOFFPanel, sizeof gLinkCOFFPanel,
                            Linker_ConvertCOFFPanel);
        uint16_t type = gLinkProjectPanel.project_type;
        // The converter copies the stored type unchecked, so the range is tested here, before the
        // settings and the switch depend on it.
        if (type > 4)
            Linker_InternalError(1, 0, __FILE__, "DoLink", __LINE__);
        GetLinkInfo();
        // An error found while reading the panels and deriving the settings
        // fails the link, although the link clears the flag when it starts.
        uint8_t settingsError = linkError;
        switch (type) {
        case 3:
            gLinkSettings.outputCreator = KXIE;
            gLinkSettings.outputType = MakeOSType('i', 'L', 'I', 'B');
            result = LinkLibrary() ? 2 : 0;
            break;
        case 4:
            // Joining with an empty name gives the folder, because this project type writes into a
            // directory rather than to one image.
            Linker_JoinPath(gLinkSettings.outputPath, gLinkerRequest.outputDirectory.path, "");
            gLinkSettings.outputCreator = KXIE;
            gLinkSettings.outputType = MakeOSType('i', 'O', 'B', 'J');
            result = Link_WriteFileList() ? 2 : 0;
            break;
        case 2:
            gLinkSettings.outputCreator = KXIE;
            gLinkSettings.outputType = MakeOSType('i', 'L', 'I', 'B');
            // Both flags are forced, since the panel may have import libraries turned off although
            // here the library is the whole product.
            gLinkSettings.importLibOnly = 1;
            gLinkSettings.makeImportLib = 1;
            result = Link_LinkProject() ? 2 : 0;
            break;
        default: result = Link_LinkProject() ? 2 : 0; break;
        }
        if (settingsError)
            result = 2;
    } catch (const LinkerAbort &) {
        result = 2;
    }
    // Reached after success and after an abort alike. It must come before the message context is
    // disposed of in RequestTearDown.
    Msg_SwapFatalJump(gLinkerRequest.messages, previous);
    return result;
}

// Tells the host which files a link would produce, without linking. It follows the naming rules of
// GetLinkInfo by calling the same path helpers, and returns 2 if aborted.
int16_t DoTargetInfo(KXPluginPrivateContext *context)
{
    MsgJumpBuffer *previous =
        gLinkerRequest.messages ? Msg_SwapFatalJump(gLinkerRequest.messages, &gRequestJump) : nullptr;
    int16_t result = 2;
    try {
        // Locals, so that a query arriving during a link does not overwrite the three global
        // panels the link is using.
        X86ProjectPanel project{};
        X86LinkerPanel linker{};
        X86COFFPanel coff{};
        Linker_GetPrefPanel(context, kX86ProjectPanelName, &project, sizeof project, Linker_ConvertProjectPanel);
        Linker_GetPrefPanel(context, kX86LinkerPanelName, &linker, sizeof linker, Linker_ConvertLinkerPanel);
        Linker_GetPrefPanel(context, kX86COFFPanelName, &coff, sizeof coff, Linker_ConvertCOFFPanel);
        // This one goes into the global, with no converter, so a panel that cannot be read leaves
        // the previous contents in place.
        Linker_GetPrefPanel(context, kX86CmdLineExtrasPanelName, &gLinkExtrasPanel, sizeof gLinkExtrasPanel, nullptr);
        KXTargetInfo info{};
        if (project.project_type <= 3)
            info.outputType = 1;
        else if (project.project_type == 4) {
            info.outputType = 2;
            // An empty name with type 4 makes Linker_MakeOutputPath return the folder alone.
            project.output_name[0] = 0;
        } else
            Linker_InternalError(1, 0, __FILE__, "DoTargetInfo", __LINE__);
        char output[kLinkPathSize] = "";
        Linker_MakeOutputPath(output, gLinkerRequest.outputDirectory, project);
        char link[kLinkPathSize];
        std::memcpy(link, output, sizeof link);
        // Other projects link against a DLL through its import library, so link differs from the
        // output for type 1; for the rest it stays the output path.
        if (project.project_type == 1)
            Linker_MakeImportLibPath(context, link, gLinkerRequest.outputDirectory, project);
        char debug[kLinkPathSize];
        std::memcpy(debug, output, sizeof debug);
        // Without a separate symbol file the debug path remains that of the output itself.
        if (linker.sym_output || gLinkSettings.debugToFile) {
            char name[256], outName[256];
            Linker_CountedToC(name, sizeof name, gLinkExtrasPanel.sym_file, sizeof gLinkExtrasPanel.sym_file);
            Linker_CountedToC(outName, sizeof outName, project.output_name, sizeof project.output_name);
            if (!name[0])
                std::snprintf(name, sizeof name, "%.250s.iSYM", outName);
            Linker_JoinPath(debug, gLinkerRequest.outputDirectory.path, name);
        }
        std::snprintf(info.outfile.path, sizeof info.outfile.path, "%s", output);
        std::snprintf(info.linkAgainstFile.path, sizeof info.linkAgainstFile.path, "%s", link);
        std::snprintf(info.symfile.path, sizeof info.symfile.path, "%s", debug);
        std::snprintf(info.runfile.path, sizeof info.runfile.path, "%s", output);
        info.targetCPU = MakeOSType('8', '0', '8', '6');
        info.targetOS = linker.subsystem == 9 ? MakeOSType('w', 'n', 'c', 'e') : MakeOSType('w', 'i', 'n', 't');
        info.canRun = project.project_type == 0;
        result = int16_t(KXSetTargetInfo(context, &info));
    } catch (const LinkerAbort &) {
        result = 2;
    }
    if (gLinkerRequest.messages)
        Msg_SwapFatalJump(gLinkerRequest.messages, previous);
    return result;
}

// Lists the main file of the request. It sets up its own pools, name table and modules and takes
// them down on both the normal and the abort route. Returns 0, 2 or the code of the host call that
// failed.
int16_t Linker_DoDisassemble()
{
    bool pools = false;
    DumpStream *stream = nullptr;
    int16_t result = 0;
    MsgJumpBuffer *previous =
        gLinkerRequest.messages ? Msg_SwapFatalJump(gLinkerRequest.messages, &gRequestJump) : nullptr;
    try {
        if (Mem_InitPools(Link_OutOfMemory) != 0)
            Link_OutOfMemory();
        // Set only after the pools exist, so the cleanup at the end does not free pools that were
        // not made.
        pools = true;
        NameTable_Init();
        // Drops settings left by an earlier link; among them is suppressWarnings, which would
        // otherwise hide the warning for an absent panel.
        std::memset(&gLinkSettings, 0, sizeof gLinkSettings);
        Linker_InitModules();
        Linker_GetPrefPanel(gLinkerRequest.context, kX86DisassemblerPanelName, &gLinkDisassemblerPanel,
                            sizeof gLinkDisassemblerPanel, Linker_ConvertDisassemblerPanel);
        KXPluginPrivateContext *context = gLinkerRequest.context;
        stream = Dump_New(context);
        if (!stream || !Dump_Open(stream, nullptr))
            Link_OutOfMemory();
        Dump_SetBuffered(stream, 1);
        Dump_SetMemoryLimit(stream, 0x1000000);
        // Follows the panel read and precedes the dump calls, which work from these options.
        Dump_SetOptions(&gLinkDisassemblerPanel);
        KXFileEntryInfo info{};
        KXResult found = KXGetFileInfo(context, gLinkerRequest.mainFileNumber, 1, &info);
        if (found != kKXNoErr) {
            result = int16_t(found);
        } else if (!info.dropInName[0]) {
            // Nothing was imported for the file: there is nothing to dump.
        } else if (std::strcmp(info.dropInName, "DLL Import x86") == 0 || Dump_IsArchiveFile(info.fileSpec.path)) {
            // What the DLL importer took, and archives, which the library
            // importer hands on without data, are read from disk: an archive
            // as a library, anything else whole.
            DumpObjectDescription d{nullptr, 0, 1234, &info.fileSpec, info.fileSpec.path, info.modDate, 0, nullptr};
            Dump_DisassembleProjectFile(context, &d, stream);
        } else {
            // Each step below runs only if the one before succeeded, and loaded keeps the first
            // failure as the result.
            KXMemHandle data{};
            void *bytes = nullptr;
            uint32_t size = 0;
            KXResult loaded = KXLoadObjectData(context, gLinkerRequest.mainFileNumber, &data);
            if (loaded == kKXNoErr)
                loaded = KXGetMemHandleSize(context, data, &size);
            if (loaded == kKXNoErr)
                loaded = KXLockMemHandle(context, data, 0, &bytes);
            if (loaded != kKXNoErr) {
                result = int16_t(loaded);
            } else {
                DumpObjectDescription d{static_cast<const uint8_t *>(bytes),
                                        size,
                                        1234,
                                        &info.fileSpec,
                                        info.fileSpec.path,
                                        info.modDate,
                                        0,
                                        nullptr};
                Dump_DisassembleObjectData(context, &d, stream);
                KXUnlockMemHandle(context, data);
            }
            // Done even when the size or lock call failed, as the handle exists by then, and after
            // the unlock in the successful case. Unlike Linker_ReleaseObjectData this gives the
            // data up entirely.
            if (data)
                KXFreeObjectData(context, gLinkerRequest.mainFileNumber, data);
        }
        // An earlier error keeps its code; a failed close matters only if all went well before.
        if (Dump_Close(stream, 0) != kKXNoErr && result == 0)
            result = 2;
        Dump_Dispose(stream);
        // Cleared so that an abort from the call below does not close and dispose of the stream a
        // second time.
        stream = nullptr;
        Linker_TermModules();
    } catch (const LinkerAbort &) {
        if (stream) {
            Dump_CloseQuiet(stream);
            Dump_Dispose(stream);
        }
        Linker_TermModules();
        result = 2;
    }
    // Last, after the stream and the modules are gone, since they may still refer to pool memory.
    if (pools)
        Mem_FreeAllPools();
    if (gLinkerRequest.messages)
        Msg_SwapFatalJump(gLinkerRequest.messages, previous);
    return result;
}

// Entry point for all requests. Handlers turn aborts into result 2, so the cleanup after each of
// them is reached; unknown requests are answered with 0.
int16_t Linker_PluginMain(KXPluginPrivateContext *context)
{
    int32_t request = 0;
    KXGetPluginRequest(context, &request);
    int16_t result = 0;
    switch (request) {
    case kKXReqInitialize:
        // File specifications come as paths. There is no source scanner to
        // bring up: the listings read their source lines through the
        // framework's file services (DumpSource).
        KXSetPluginAPI(context, KXAPILEVEL_PATH);
        break;
    case kKXReqTerminate: break;
    case 0:
        RequestSetUp(context);
        result = DoLink();
        RequestTearDown();
        break;
    case 1:
        RequestSetUp(context);
        result = Linker_DoDisassemble();
        RequestTearDown();
        break;
    case 2: {
        // The copy keeps the outer request's message context, which RequestSetUp is about to
        // replace. The outer flag is true when no link or disassembly is under way.
        LinkerRequest saved = gLinkerRequest;
        bool outer = saved.context == nullptr || !saved.inProgress;
        RequestSetUp(context);
        result = DoTargetInfo(context);
        if (outer)
            KXClearCurrentPluginContext();
        // Disposes of the context made for this query; it has to happen before the saved structure
        // is put back, or the outer request would lose its own messages.
        Msg_DisposeContext(&gLinkerRequest.messages);
        gLinkerRequest = saved;
        if (!outer)
            KXSetCurrentPluginContext(saved.context);
        break;
    }
    default: break;
    }
    // The host is told the result through this call, and its answer is what the plugin returns.
    return int16_t(KXDonePluginRequest(context, result));
}

// The host receives a pointer to a static table, not a copy to free; the same holds for the other
// lists below.
int16_t Linker_GetDropInFlags(const DropInFlags **flags, int32_t *flagsSize)
{
    *flags = &kFlags;
    *flagsSize = sizeof kFlags;
    return 0;
}

int16_t Linker_GetDisplayName(const char **name)
{
    *name = "Win32 x86";
    return 0;
}

int16_t Linker_GetDropInName(const char **name)
{
    *name = "Win32 x86 Linker";
    return 0;
}

int16_t Linker_GetPanelList(const PanelList **panels)
{
    *panels = &kPanelList;
    return 0;
}

int16_t Linker_GetTargetList(const TargetList **targets)
{
    *targets = &kTargets;
    return 0;
}

int16_t Linker_GetExtMapList(const ExtensionMappingList **mappings)
{
    *mappings = &kMappingList;
    return 0;
}

int16_t Linker_GetFileTypeMappings(const FileTypeMappingList **mappings)
{
    *mappings = &kFileTypeList;
    return 0;
}
