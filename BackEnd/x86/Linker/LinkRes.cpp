/*
 * Imports a .res file as a COFF object with two sections. LinkRes_ImporterMain takes the request,
 * fills gRequest, reads the file entry by entry into gTree, lays the tree out in a memory handle
 * and passes that to the host. Tree and request are globals, so one import runs at a time, and
 * LinkRes_InitTree must come before resources are added. The object's size is worked out from the
 * tree's counters before writing, so counters, nodes and writer must agree to the byte. Errors
 * raised through the shared hooks wait in pendingError and take precedence over returned codes.
 */
#include "BackEnd/x86/Linker/LinkRes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "Plugin_Tools/Win32/WinRC/ResFormat/ResCheck.h"
#include "Plugin_Tools/Win32/WinRC/ResFormat/ResData.h"
#include "Plugin_Tools/Win32/WinRC/ResFormat/ResEntry.h"
#include "Src/Library/PluginCompileParams.h"
#include "Src/MacEmul/Files.h"
#include "Src/MacEmul/Memory.h"
#include "Src/OSLib/MacFileTypes.h"
#include "Src/OSLib/MacSpecs.h"
#include "Src/Plugins/CLPlugins.h"

namespace {

constexpr std::uint16_t kDlgInclude = 17;
constexpr std::uint32_t kEmptyEntrySize = 32;
constexpr std::uint32_t kFileHeaderSize = 20;
constexpr std::uint32_t kSectionHeaderSize = 40;
// Raw data begins behind the file header and both section headers: 20 + 2 * 40 = 100.
constexpr std::uint32_t kRawDataStart = kFileHeaderSize + 2 * kSectionHeaderSize;
constexpr std::uint32_t kDirectorySize = 16;
constexpr std::uint32_t kDirEntrySize = 8;
constexpr std::uint32_t kDataEntrySize = 16;
constexpr std::uint32_t kRelocationSize = 10;
constexpr std::uint32_t kSymbolSize = 18;
constexpr std::uint32_t kSectionFlags = 0xC0000040u;  // initialised data, read, write
// Image-relative: the data entries hold RVAs. The linker's own fixups treat
// this type as the resource object needs, and so does every other linker.
constexpr std::uint16_t kRelocImageRelative = 7;
// Keeps sizes and offsets below 2^31, which leaves the top bit of a directory offset free for the
// flag the writer sets there.
constexpr std::uint32_t kMaxObjectSize = 0x7FFFFFFFu;

// The resource compiler's numbers of the texts the importer reports.
constexpr std::int32_t kInvalidResFileNumber = 245 + 99;
constexpr std::int32_t kCodePageNumber = 244 + 99;
constexpr std::int32_t kOutOfMemoryNumber = 2;

// One entry of a directory. Inner levels point at a child node; the
// language level records where the resource's data lies in the data area.
// A named entry's key is its name's byte offset in the string table.
struct DirEntry {
    bool isId;
    std::uint32_t key;
    // An index into gTree.nodes rather than a pointer, because that vector moves its nodes when it
    // grows. It stays 0 at the language level.
    std::uint32_t child;
    std::uint32_t offset;
    std::uint32_t size;
};

// Named entries first, in name order, then the IDs in ascending order.
struct DirNode {
    std::uint32_t namedCount = 0;
    std::uint32_t idCount = 0;
    std::vector<DirEntry> entries;
};

// Everything collected from the file. Nodes refer to each other by index and to names by byte
// offset, so the vectors may reallocate freely while resources are added.
struct Tree {
    std::vector<DirNode> nodes;          // node 0 is the root
    std::vector<std::uint16_t> strings;  // {length, units} per name
    // Maps a name's text to its offset, so equal names share one copy and can be compared by
    // offset alone.
    std::unordered_map<std::u16string, std::uint32_t> nameIndex;
    std::vector<std::uint8_t> data;  // every resource at a multiple of 4
    // Entries at each level, summed over all nodes. Section1Size and LinkRes_ObjectSize rely on
    // them, so every insertion has to be counted.
    std::uint32_t types = 0, names = 0, languages = 0;
};
Tree gTree;

// The import request under way.
struct Request : PluginCompileParams {
    std::int16_t pendingError = 0;  // left by the shared code's error hooks
    bool reported = false;          // a message already explains the failure
};
Request gRequest;

std::uint32_t RoundUp4(std::uint64_t n) { return std::uint32_t((n + 3) & ~std::uint64_t(3)); }

// The units of the name at byte offset `key` of the string table.
const std::uint16_t *NameUnits(std::uint32_t key, std::uint32_t *length)
{
    *length = gTree.strings[key / 2];
    // The key counts bytes and the table holds 16-bit units. With "AB" stored first as {2, 'A',
    // 'B'}, the next name has key 6 and its length sits at index 3. The pointer is good only until
    // another name is interned.
    return gTree.strings.data() + key / 2 + 1;
}

// Unit by unit, as unsigned UTF-16 values; a prefix sorts first. Windows
// looks names up by binary search in this order.
int CompareNames(std::uint32_t a, std::uint32_t b)
{
    if (a == b)
        return 0;
    std::uint32_t la = 0, lb = 0;
    const std::uint16_t *ua = NameUnits(a, &la);
    const std::uint16_t *ub = NameUnits(b, &lb);
    std::uint32_t n = std::min(la, lb);
    for (std::uint32_t i = 0; i < n; ++i)
        if (ua[i] != ub[i])
            return ua[i] < ub[i] ? -1 : 1;
    // All shared units are equal here, so the length decides: "AB" comes before "ABC".
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

// Finds (isId, key) in the node or inserts it in sorted position; inner
// levels get their child node at the same time. True when it was inserted.
bool FindOrInsert(std::uint32_t nodeIndex, bool isId, std::uint32_t key, bool inner, std::uint32_t *entryIndex)
{
    DirNode &node = gTree.nodes[nodeIndex];
    // Named entries fill [0, namedCount) and IDs the rest, each range sorted by its own rule. The
    // search covers one range only, so a name is never compared with an ID.
    auto first = node.entries.begin() + (isId ? node.namedCount : 0);
    auto last = isId ? node.entries.end() : node.entries.begin() + node.namedCount;
    auto at = std::lower_bound(first, last, key, [isId](const DirEntry &e, std::uint32_t k) {
        return isId ? e.key < k : CompareNames(e.key, k) < 0;
    });
    // Comparing keys is enough for names too: InternName gives equal texts the same offset.
    if (at != last && at->key == key) {
        *entryIndex = std::uint32_t(at - node.entries.begin());
        return false;
    }
    // Kept as an index because the insertion below may reallocate the entries and invalidate the
    // iterator.
    std::uint32_t position = std::uint32_t(at - node.entries.begin());
    DirEntry entry{isId, key, 0, 0, 0};
    // The child node is appended further down, so its index is the present node count.
    if (inner)
        entry.child = std::uint32_t(gTree.nodes.size());
    node.entries.insert(node.entries.begin() + position, entry);
    if (isId)
        node.idCount++;
    else
        node.namedCount++;
    // Growing the node vector can move every node, which would leave the reference dangling.
    if (inner)
        gTree.nodes.emplace_back();  // `node` is not used past this point
    *entryIndex = position;
    return true;
}

// Interns the `count` little-endian UTF-16 units at `units`; the byte
// offset of the stored name, or false when the name is too long to store.
bool InternName(const std::uint8_t *units, std::uint32_t count, std::uint32_t *offset)
{
    // The length is stored in front of the text in a single 16-bit unit.
    if (count > 0xFFFF)
        return false;
    std::u16string name(count, u'\0');
    for (std::uint32_t i = 0; i < count; ++i)
        name[i] = char16_t(Res_GetU16(units + 2 * i));
    auto found = gTree.nameIndex.find(name);
    if (found != gTree.nameIndex.end()) {
        *offset = found->second;
        return true;
    }
    *offset = std::uint32_t(gTree.strings.size() * 2);
    gTree.strings.push_back(std::uint16_t(count));
    gTree.strings.insert(gTree.strings.end(), name.begin(), name.end());
    gTree.nameIndex.emplace(std::move(name), *offset);
    return true;
}

// The key of a TYPE or NAME field of `size` bytes.
bool FieldKey(const std::uint8_t *field, std::uint32_t size, bool *isId, std::uint32_t *key)
{
    // A first unit of 0xFFFF marks a numeric field, and the ID is the unit behind it. Anything
    // else is the text of a name.
    if (Res_GetU16(field) == 0xFFFF) {
        *isId = true;
        *key = Res_GetU16(field + 2);
        return true;
    }
    *isId = false;
    // The size includes the terminating zero unit, which is not stored: "ABC" takes 8 bytes, and 8
    // / 2 - 1 gives 3.
    return InternName(field, size / 2 - 1, key);
}

// Appends a copy of the resource's bytes to the data area and gives back where they start. False
// means the area would grow too large or a hook reported an error during the copy.
bool AddData(const void *data, std::uint32_t size, std::uint32_t *offset)
{
    *offset = std::uint32_t(gTree.data.size());
    // The sum is formed in 64 bits so that a huge size cannot wrap round, and the 3 allows for the
    // padding.
    if (std::uint64_t(*offset) + size + 3 > kMaxObjectSize)
        return false;
    // The area always ends on a multiple of 4, so the next resource starts aligned. Five bytes
    // added at offset 8 grow it to 16, with three zero bytes behind them.
    gTree.data.resize(RoundUp4(std::uint64_t(*offset) + size), 0);
    if (size == 0)
        return true;
    // The shared resource buffer is read through its own accessor, and other data is plain memory.
    // The null test keeps a null pointer out of this branch when the buffer has no base.
    if (data == ResData_Base() && data)
        ResData_Read(gTree.data.data() + *offset, 0, size);
    else
        std::memcpy(gTree.data.data() + *offset, data, size);
    return gRequest.pendingError == 0;
}

void PutBytes(std::uint8_t *at, const char *text, std::uint32_t n) { std::memcpy(at, text, n); }

void PutSectionHeader(std::uint8_t *h, const char *name, std::uint32_t address, std::uint32_t rawSize,
                      std::uint32_t rawPointer, std::uint32_t relocPointer, std::uint32_t relocCount)
{
    // Both section names are exactly eight characters, so they fill the field and no terminator is
    // stored.
    PutBytes(h, name, 8);
    Res_PutU32(h + 8, 0);
    Res_PutU32(h + 12, address);
    Res_PutU32(h + 16, rawSize);
    Res_PutU32(h + 20, rawPointer);
    Res_PutU32(h + 24, relocPointer);
    Res_PutU32(h + 28, 0);
    Res_PutU16(h + 32, std::uint16_t(relocCount));
    Res_PutU16(h + 34, 0);
    Res_PutU32(h + 36, kSectionFlags);
}

// Writes the 16-byte head of a directory. The named count comes before the ID count, matching the
// order in which DirNode keeps its entries.
void PutDirectory(std::uint8_t *d, const DirNode &node)
{
    std::memset(d, 0, kDirectorySize);
    Res_PutU16(d + 12, std::uint16_t(node.namedCount));
    Res_PutU16(d + 14, std::uint16_t(node.idCount));
}

std::uint32_t StringBytes() { return RoundUp4(std::uint64_t(gTree.strings.size()) * 2); }

// The root directory takes 16 bytes. Each type or name adds an 8-byte entry and the 16-byte
// directory it points at; each language adds an 8-byte entry and a 16-byte data entry. That makes
// 24 for every counted item, followed by the padded strings.
std::uint32_t Section1Size()
{
    return kDirectorySize + 24 * (gTree.types + gTree.names + gTree.languages) + StringBytes();
}

// Relocations take 10 bytes, so an odd count needs two bytes of padding: 3 * 10 = 30 becomes 32.
std::uint32_t RelocationBytes() { return RoundUp4(std::uint64_t(gTree.languages) * kRelocationSize); }

std::string SpecName(const FSSpec &spec)
{
    // The name is a Pascal string: byte 0 holds the length and the text follows.
    return std::string(reinterpret_cast<const char *>(spec.name + 1), spec.name[0]);
}

// Takes the file name from gRequest, so FillParameters must have run. Setting `reported` also
// stops ImportRequest from handing the object over.
void Report(const char *text, std::int32_t number)
{
    std::string name = SpecName(gRequest.mainFileSpec);
    KXReportMessage(gRequest.context, nullptr, text, name.c_str(), 2, number);
    gRequest.reported = true;
}

void FillParameters(KXPluginPrivateContext *context)
{
    // Starts from a blank request, so no error or flag of an earlier import survives.
    gRequest = Request{};
    PluginCompileParams_Fill(&gRequest, context);
}

// Hands the object over as the resource compiler hands over a .res image.
KXResult HandOver(KXPluginPrivateContext *context, KXMemHandle object)
{
    std::uint32_t size = 0;
    KXGetMemHandleSize(context, object, &size);
    gRequest.objectData.codeSize = 0;
    gRequest.objectData.idataSize = size;
    gRequest.objectData.udataSize = 0;
    gRequest.objectData.objectData = object;
    KXResult result;
    if (gRequest.objectOutput) {
        result = KXStoreObjectData(context, gRequest.mainFileNumber, &gRequest.objectData);
    } else {
        gRequest.objectData.objectData = nullptr;
        KXNewTextDocumentInfo document{nullptr, object, 0};
        result = KXCreateNewTextDocument(context, &document);
    }
    // On failure the handle is freed here; the caller drops its own pointer either way, so it is
    // not freed twice.
    if (result != kKXNoErr)
        KXFreeMemHandle(context, object);
    return result;
}

// Runs one import from start to finish. The error hook is set only while the tree is in use, and
// the result stays "failed" unless HandOver is reached.
KXResult ImportRequest(KXPluginPrivateContext *context)
{
    FillParameters(context);
    LinkRes_InitTree();
    ResData_SetErrorHook(LinkRes_Error);
    KXResult result = kKXRequestFailed;
    KXMemHandle object = nullptr;
    std::int16_t err = LinkRes_ReadResFile(&gRequest.mainFileSpec);
    if (err == 0 && gRequest.pendingError == 0)
        err = LinkRes_BuildRsrcObject(context, &object);
    // An error left by a hook is the root cause, so it is reported ahead of the code the reader
    // returned. Codes other than memory shortage count as a damaged file.
    if (gRequest.pendingError)
        LinkRes_ReportError(gRequest.pendingError);
    else if (err == kLinkResMemFull)
        LinkRes_ReportError(2);
    else if (err != 0)
        Report("invalid .RES file", kInvalidResFileNumber);
    if (err == 0 && !gRequest.reported && object) {
        result = HandOver(context, object);
        object = nullptr;
    }
    // Still set only when the object was built but not handed over.
    if (object)
        KXFreeMemHandle(context, object);
    ResData_SetErrorHook(nullptr);
    // LinkRes_BuildRsrcObject already empties the tree on success; this call covers the failed
    // paths and does nothing more otherwise.
    LinkRes_FreeTree();
    return result;
}

// ---- registration records ---------------------------------------------------------

const DropInFlags kDropInFlags = {2, KXDROPINCOMPILERTYPE, 8, 0x80C00000u, MakeOSType('?', '?', '?', '?'), 15};
const char kName[] = "Win Res Importer";
const char *const kNoPanelNames[] = {nullptr};
const PanelList kPanelList = {1, 0, kNoPanelNames};
const VersionInfo kVersionInfo = {3, 2, 0, 0};
// A .res file opens with its 32-byte empty entry.
const FileTypeMapping kFileTypes[] = {
    {MakeOSType('W', 'R', 'e', 's'), "\0\0\0\0\x20\0\0\0\xFF\xFF\0\0\xFF\xFF\0\0", 16, 0, nullptr},
};
const FileTypeMappingList kFileTypeList = {1, kFileTypes};
const OSType kCPUs[] = {MakeOSType('8', '0', '8', '6')};
const OSType kOSes[] = {MakeOSType('w', 'i', 'n', 't')};
const TargetList kTargetList = {1, 1, kCPUs, 1, kOSes};
const ExtensionMapping kExtensions[] = {
    {MakeOSType('W', 'R', 'e', 's'), "", 0, {}},
    {0, ".res", 0, {}},
};
const ExtensionMappingList kExtensionList = {2, 2, kExtensions};
// The object is made, not found on disk: every link imports the file anew.
const ObjectFlags kObjectFlags = {
    2, kObjectFlagsGeneratesCode, nullptr, nullptr, nullptr, "asm", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// This and the getters below hand out pointers to static tables, which stay valid throughout and
// are not to be freed by the caller.
std::int16_t GetDropInFlags(const DropInFlags **flags, std::int32_t *size)
{
    *flags = &kDropInFlags;
    *size = sizeof kDropInFlags;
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
std::int16_t GetFileTypes(const FileTypeMappingList **mappings)
{
    *mappings = &kFileTypeList;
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

const BasePluginCallbacks kBase = {
    LinkRes_ImporterMain, GetDropInFlags, GetName, GetName, GetPanelList, nullptr, nullptr,
    GetVersionInfo,       GetFileTypes,
};
const CompilerLinkerPluginCallbacks kCompilerLinker = {
    GetTargetList, GetExtMapList, nullptr, nullptr, GetObjectFlags, nullptr,
};

}  // namespace

// Answers one host request. Codes other than -2 and 0 succeed without doing anything, and every
// path ends in KXDonePluginRequest.
std::int16_t LinkRes_ImporterMain(KXPluginPrivateContext *context)
{
    std::int32_t code = 0;
    KXGetPluginRequest(context, &code);
    KXResult result = kKXNoErr;
    if (code == -2) {
        KXSetPluginAPI(context, KXAPILEVEL_MAC);
    } else if (code == 0) {
        KXSetCurrentPluginContext(context);
        result = ImportRequest(context);
        KXClearCurrentPluginContext();
    }
    return std::int16_t(KXDonePluginRequest(context, result));
}

void LinkRes_GetPluginTables(const BasePluginCallbacks **base, const CompilerLinkerPluginCallbacks **compilerLinker)
{
    *base = &kBase;
    *compilerLinker = &kCompilerLinker;
}

// Loads the whole file into a buffer and parses it there. The tree copies names and data, so the
// buffer can go as soon as parsing ends. Once the file is open, every path disposes of the buffer
// and closes the file.
std::int16_t LinkRes_ReadResFile(const FSSpec *spec)
{
    std::int16_t refnum = 0;
    OSErr err = FSpOpenDF(spec, 1, &refnum);
    if (err != noErr)
        return err;
    std::int32_t size = 0;
    Ptr buffer = nullptr;
    err = GetEOF(refnum, &size);
    if (err == noErr) {
        // An empty file still gets one byte, so a null result means only that memory ran out.
        // LinkRes_ReadResData then rejects the size.
        buffer = NewPtr(size > 0 ? size : 1);
        if (!buffer)
            err = MemError() != noErr ? MemError() : kLinkResMemFull;
    }
    if (err == noErr) {
        std::int32_t count = size;
        err = size > 0 ? FSRead(refnum, &count, buffer) : noErr;
        // The read puts the number of bytes it delivered into `count`; a short read is treated as
        // a damaged file.
        if (err == noErr && count != size)
            err = kLinkResEof;
    }
    if (err == noErr)
        err = LinkRes_ReadResData(reinterpret_cast<const std::uint8_t *>(buffer), std::uint32_t(size));
    if (buffer)
        DisposePtr(buffer);
    FSClose(refnum);
    return err;
}

std::int16_t LinkRes_ReadResData(const std::uint8_t *bytes, std::uint32_t size)
{
    // Anything but the leading empty entry is not a 32-bit .res file.
    if (size < kEmptyEntrySize || ResEntry_GetDataSize(bytes) != 0)
        return kLinkResEof;
    // Held in 64 bits so that stepping past the last entry of a large file cannot wrap.
    std::uint64_t position = kEmptyEntrySize;
    while (position < size) {
        const std::uint8_t *entry = bytes + position;
        ResHeaderShape shape{};
        // The check is told only how many bytes are left, and it comes before any field of the
        // entry is used.
        if (ResEntry_CheckHeader(entry, std::uint32_t(size - position), &shape) != ResHeaderCheck::ok)
            return kLinkResEof;
        std::uint32_t headerSize = ResEntry_GetHeaderSize(entry);
        std::uint32_t dataSize = ResEntry_GetDataSize(entry);
        // The type's ID sits at byte 10, after the two size words and the 0xFFFF marker. Entries
        // of this type are stepped over and never reach the object.
        bool dlgInclude = ResEntry_IsTypeOrdinal(entry) && Res_GetU16(entry + 10) == kDlgInclude;
        if (!dlgInclude) {
            std::int16_t err = LinkRes_AddResource(entry, entry + headerSize);
            // A repeated resource does not fail the import: the first one read stays and the later
            // one is ignored.
            if (err != 0 && err != kLinkResDuplicate)
                return err;
            if (gRequest.pendingError)
                return gRequest.pendingError;
        }
        // Entries start on multiples of 4: a 32-byte header with 5 bytes of data moves on by 40.
        // The last entry may lack its padding, which simply ends the loop.
        position += RoundUp4(std::uint64_t(headerSize) + dataSize);
    }
    return 0;
}

// Walks down from the root, inserting the type, name and language as needed, and stores the data
// last. Counters go up only for entries that are new.
std::int16_t LinkRes_AddResource(const std::uint8_t *header, const void *data)
{
    std::uint32_t headerSize = ResEntry_GetHeaderSize(header);
    std::uint32_t dataSize = ResEntry_GetDataSize(header);
    ResHeaderShape shape{};
    std::uint64_t extent = std::uint64_t(headerSize) + dataSize;
    if (ResEntry_CheckHeader(header, std::uint32_t(std::min<std::uint64_t>(extent, 0xFFFFFFFFu)), &shape) !=
        ResHeaderCheck::ok)
        return kLinkResEof;
    try {
        bool isId = false;
        std::uint32_t key = 0, type = 0, name = 0, language = 0;
        if (!FieldKey(header + 8, shape.typeSize, &isId, &key))
            return kLinkResEof;
        if (FindOrInsert(0, isId, key, true, &type))
            gTree.types++;
        // Read again by index, since the insertion may have moved both nodes and entries.
        std::uint32_t typeNode = gTree.nodes[0].entries[type].child;
        if (!FieldKey(header + 8 + shape.typeSize, shape.nameSize, &isId, &key))
            return kLinkResEof;
        if (FindOrInsert(typeNode, isId, key, true, &name))
            gTree.names++;
        std::uint32_t nameNode = gTree.nodes[typeNode].entries[name].child;
        std::uint16_t languageId = std::uint16_t(ResEntry_GetLanguageId(header));
        // A language that is already there means its type and name were too, so nothing has
        // changed at this point.
        if (!FindOrInsert(nameNode, true, languageId, false, &language))
            return kLinkResDuplicate;
        gTree.languages++;
        std::uint32_t offset = 0;
        bool added = AddData(data, dataSize, &offset);
        DirEntry &entry = gTree.nodes[nameNode].entries[language];
        entry.offset = offset;
        entry.size = dataSize;
        // A hook's error says more than the general one, so it goes first.
        if (!added)
            return gRequest.pendingError ? gRequest.pendingError : kLinkResMemFull;
    } catch (const std::bad_alloc &) {
        return kLinkResMemFull;
    }
    return 0;
}

std::uint32_t LinkRes_ObjectSize()
{
    // 138 covers the fixed parts: 100 bytes of headers, 16 for the root directory, 18 for the
    // symbol and 4 for the string table length. The rest follows Section1Size and the sections
    // written below.
    std::uint64_t size = 138 + 24ull * (gTree.types + gTree.names + gTree.languages) + StringBytes() +
                         RelocationBytes() + gTree.data.size();
    return size > kMaxObjectSize ? 0 : std::uint32_t(size);
}

// Fills the buffer in file order: headers, .rsrc$01, its relocations, .rsrc$02, one symbol and the
// string table. The tree must have its root, and `out` must hold LinkRes_ObjectSize bytes.
void LinkRes_WriteRsrcSections(std::uint8_t *out)
{
    const std::uint32_t r1 = Section1Size();
    const std::uint32_t relocBytes = RelocationBytes();
    const std::uint32_t d = std::uint32_t(gTree.data.size());
    const std::uint32_t section2 = kRawDataStart + r1 + relocBytes;

    // File header and the two section headers.
    Res_PutU16(out, 0);
    Res_PutU16(out + 2, 2);
    Res_PutU32(out + 4, 0);
    Res_PutU32(out + 8, section2 + d);
    Res_PutU32(out + 12, 1);
    Res_PutU16(out + 16, 0);
    Res_PutU16(out + 18, 0x100);
    PutSectionHeader(out + kFileHeaderSize, ".rsrc$01", 0, r1, kRawDataStart, kRawDataStart + r1, gTree.languages);
    // Its address is the size of the first section, so the data follows the directory directly.
    PutSectionHeader(out + kFileHeaderSize + kSectionHeaderSize, ".rsrc$02", r1, d, section2, 0, 0);

    // Directory offsets: the root, the type directories, the name
    // directories, then the data entries and the strings.
    const DirNode &root = gTree.nodes[0];
    // Directory offsets are fixed before anything is written, because a parent's entries need
    // those of its children. With one type, one name and one language the root is at 0, the type
    // directory at 24, the name directory at 48, the data entry at 72 and the strings at 88.
    std::vector<std::uint32_t> directoryAt(gTree.nodes.size(), 0);
    std::uint32_t next = kDirectorySize + kDirEntrySize * std::uint32_t(root.entries.size());
    for (const DirEntry &t : root.entries) {
        directoryAt[t.child] = next;
        next += kDirectorySize + kDirEntrySize * std::uint32_t(gTree.nodes[t.child].entries.size());
    }
    for (const DirEntry &t : root.entries)
        for (const DirEntry &n : gTree.nodes[t.child].entries) {
            directoryAt[n.child] = next;
            next += kDirectorySize + kDirEntrySize * std::uint32_t(gTree.nodes[n.child].entries.size());
        }
    const std::uint32_t dataEntries = next;
    const std::uint32_t strings = dataEntries + kDataEntrySize * gTree.languages;

    std::uint8_t *s1 = out + kRawDataStart;
    // Writes one directory and its entries. A null `dataEntry` means an inner level, whose entries
    // point at directories; otherwise it is the running number of the next data entry.
    auto putEntries = [&](const DirNode &node, std::uint32_t at, std::uint32_t *dataEntry) {
        PutDirectory(s1 + at, node);
        at += kDirectorySize;
        for (const DirEntry &e : node.entries) {
            // The top bit tells a name offset from an ID. Offsets count from the start of the
            // section.
            Res_PutU32(s1 + at, e.isId ? e.key : 0x80000000u | (strings + e.key));
            // Here the top bit marks a subdirectory; entries of the language level leave it clear
            // and point at data entries.
            std::uint32_t target = dataEntry ? (*dataEntry)++ : 0x80000000u | directoryAt[e.child];
            Res_PutU32(s1 + at + 4, dataEntry ? dataEntries + kDataEntrySize * target : target);
            at += kDirEntrySize;
        }
    };
    putEntries(root, 0, nullptr);
    for (const DirEntry &t : root.entries)
        putEntries(gTree.nodes[t.child], directoryAt[t.child], nullptr);
    std::uint32_t dataIndex = 0;
    struct Fixup {
        std::uint32_t dataOffset, entryOffset;
    };
    std::vector<Fixup> fixups;
    fixups.reserve(gTree.languages);
    for (const DirEntry &t : root.entries)
        for (const DirEntry &n : gTree.nodes[t.child].entries) {
            // putEntries advances dataIndex, so the starting number is saved first. The loop below
            // then fills data entries in the order in which they were just referred to.
            std::uint32_t first = dataIndex;
            putEntries(gTree.nodes[n.child], directoryAt[n.child], &dataIndex);
            for (const DirEntry &l : gTree.nodes[n.child].entries) {
                std::uint8_t *e = s1 + dataEntries + kDataEntrySize * first++;
                // Holds only the offset within .rsrc$02. The relocation for this field adds where
                // that section ends up.
                Res_PutU32(e, l.offset);
                Res_PutU32(e + 4, l.size);
                Res_PutU32(e + 8, 0);
                Res_PutU32(e + 12, 0);
                fixups.push_back({l.offset, std::uint32_t(e - s1)});
            }
        }
    std::uint8_t *u = s1 + strings;
    for (std::uint16_t unit : gTree.strings) {
        Res_PutU16(u, unit);
        u += 2;
    }
    // An odd number of units leaves two bytes before the next multiple of 4.
    if (gTree.strings.size() % 2)
        Res_PutU16(u, 0);

    // Relocations of .rsrc$01, in the order of the data they point at.
    std::stable_sort(fixups.begin(), fixups.end(),
                     [](const Fixup &a, const Fixup &b) { return a.dataOffset < b.dataOffset; });
    // An empty resource shares its offset with the one added after it, so ties occur; the stable
    // sort leaves them in tree order.
    std::uint8_t *r = out + kRawDataStart + r1;
    for (const Fixup &f : fixups) {
        Res_PutU32(r, f.entryOffset);
        // Symbol 0 is the single symbol written at the end, which stands for .rsrc$02.
        Res_PutU32(r + 4, 0);
        Res_PutU16(r + 8, kRelocImageRelative);
        r += kRelocationSize;
    }
    if (gTree.languages % 2)
        Res_PutU16(r, 0);

    if (d)
        std::memcpy(out + section2, gTree.data.data(), d);

    // One static symbol for .rsrc$02, then the string table's length word,
    // which counts itself.
    std::uint8_t *sym = out + section2 + d;
    PutBytes(sym, ".rsrc$02", 8);
    Res_PutU32(sym + 8, 0);
    Res_PutU16(sym + 12, 2);
    Res_PutU16(sym + 14, 0);
    sym[16] = 3;
    sym[17] = 0;
    Res_PutU32(sym + kSymbolSize, 4);
}

std::int16_t LinkRes_BuildRsrcObject(KXPluginPrivateContext *context, KXMemHandle *out)
{
    *out = nullptr;
    // The section header counts relocations in 16 bits.
    if (gTree.languages > 0xFFFF)
        return kLinkResEof;
    std::uint32_t size = LinkRes_ObjectSize();
    // A size of 0 means the object would pass the limit, and is reported as lack of memory.
    if (size == 0)
        return kLinkResMemFull;
    KXMemHandle handle = nullptr;
    if (KXAllocMemHandle(context, size, 1, &handle) != kKXNoErr || !handle)
        return kLinkResMemFull;
    void *bytes = nullptr;
    if (KXLockMemHandle(context, handle, 0, &bytes) != kKXNoErr || !bytes) {
        KXFreeMemHandle(context, handle);
        return kLinkResMemFull;
    }
    std::int16_t err = 0;
    // The writer allocates vectors of its own. The exception must be caught here so that the
    // handle is still unlocked and freed.
    try {
        LinkRes_WriteRsrcSections(static_cast<std::uint8_t *>(bytes));
    } catch (const std::bad_alloc &) {
        err = kLinkResMemFull;
    }
    KXUnlockMemHandle(context, handle);
    if (err) {
        KXFreeMemHandle(context, handle);
        return err;
    }
    // The object holds copies of everything, so the tree's memory is released before the host
    // takes over.
    LinkRes_FreeTree();
    *out = handle;
    return 0;
}

// Creates the root as node 0, where LinkRes_AddResource starts every walk. It also clears pending
// errors, so it must run before the hooks can fire.
void LinkRes_InitTree()
{
    gTree = Tree{};
    gRequest.pendingError = 0;
    gRequest.reported = false;
    gTree.nodes.emplace_back();
    gTree.nodes[0].entries.reserve(10);
}

// Leaves no root behind; LinkRes_InitTree is needed before the tree is used again.
void LinkRes_FreeTree() { gTree = Tree{}; }

void LinkRes_Error(std::int16_t code)
{
    // The first error is kept, since later ones are often its consequences.
    if (gRequest.pendingError == 0)
        gRequest.pendingError = code;
}

// Reports at once and also records the code, so the import fails even when the caller ignores it.
// Codes other than 244 are worded as lack of memory.
void LinkRes_ReportError(std::int16_t code)
{
    if (code == 244)
        Report("code page is not installed", kCodePageNumber);
    else
        Report("Out of memory", kOutOfMemoryNumber);
    if (gRequest.pendingError == 0)
        gRequest.pendingError = code;
}

std::int16_t LinkRes_PendingError() { return gRequest.pendingError; }
