#include "BackEnd/Common/Import/LibImport.h"

#include <cstdio>
#include <cstring>

#include "BackEnd/Common/Import/ObjImport.h"
#include "FrontEnd/Common/Messages.h"
#include "Src/Library/PluginOS.h"
#include "FrontEnd/Common/MessageTables.h"
#include "Src/Plugins/CLPlugins.h"

namespace {

const DropInFlags kFlags = {2, KXDROPINCOMPILERTYPE, 8, 0x80C00000u, MakeOSType('?', '?', '?', '?'), 15};

const OSType kCPUs[] = {MakeOSType('8', '0', '8', '6')};
const OSType kOSes[] = {MakeOSType('w', 'i', 'n', 't'), MakeOSType('n', 'l', 'm', ' '), MakeOSType('b', 'e', ' ', ' '),
                        MakeOSType('q', 'n', 'x', ' '), MakeOSType('d', 'o', 's', ' '), MakeOSType('g', 't', 'd', '5')};
const TargetList kTargets = {1, 1, kCPUs, 6, kOSes};

const ExtensionMapping kMappings[] = {
    {MakeOSType('i', 'L', 'I', 'B'), "", 0, {}},
    {0, ".a", 0, {}},
    {0, ".lib", 0, {}},
};
const ExtensionMappingList kMappingList = {2, 3, kMappings};

constexpr uint32_t kMemberHeaderSize = 60;
constexpr int32_t kCannotRead = 3;

bool Fail(LibImportFailure *failure, int32_t number, int32_t first = 0, int32_t second = 0)
{
    *failure = LibImportFailure{number, first, second};
    return false;
}

// The decimal size field of a member header, up to the first non-digit.
uint32_t MemberSize(const uint8_t *header)
{
    uint64_t size = 0;
    for (int i = 48; i < 58 && header[i] >= '0' && header[i] <= '9'; i++)
        size = size * 10 + uint32_t(header[i] - '0');
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
}

bool IsName(const uint8_t *header, const char *name) { return std::memcmp(header, name, 16) == 0; }

const char kFirstLinkerMember[] = "/               ";
const char kLongNames[] = "//              ";

// The member offsets, grown geometrically while the members are walked.
struct OffsetList {
    uint32_t *items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    ~OffsetList() { PluginOS_DisposePtr(items); }
    bool Add(uint32_t offset)
    {
        if (count == capacity) {
            uint32_t grown = capacity ? capacity * 2 : 256;
            auto *bigger = static_cast<uint32_t *>(PluginOS_NewPtr(grown * 4));
            if (!bigger)
                return false;
            if (count)
                std::memcpy(bigger, items, count * 4);
            PluginOS_DisposePtr(items);
            items = bigger;
            capacity = grown;
        }
        items[count++] = offset;
        return true;
    }
};

bool ScanMembers(ImportFile *file, uint32_t *codeSize, uint32_t *udataSize, uint32_t *idataSize,
                 LibImportFailure *failure)
{
    uint8_t magic[9];
    if (ImportFile_Seek(file, 0) || ImportFile_Read(file, 8, magic))
        return Fail(failure, 11);
    if (std::memcmp(magic, "!<arch>\n", 8) != 0) {
        if (ImportFile_Read(file, 1, magic + 8) == 0 && std::memcmp(magic, "!<arch>\r\n", 9) == 0)
            return Fail(failure, 10);
        return Fail(failure, 11);
    }
    uint32_t fileSize = ImportFile_Size(file);
    if (fileSize == 8)
        return true;

    // The special members, in this order, each at most once.
    uint64_t position = 8;
    bool first = false, second = false, longNames = false;
    uint32_t secondOffset = 0;
    uint8_t header[kMemberHeaderSize];
    while (position + kMemberHeaderSize <= fileSize) {
        if (ImportFile_Seek(file, uint32_t(position)) || ImportFile_Read(file, kMemberHeaderSize, header))
            break;
        if (!first && IsName(header, kFirstLinkerMember))
            first = true;
        else if (first && !second && !longNames && IsName(header, kFirstLinkerMember)) {
            second = true;
            secondOffset = uint32_t(position);
        } else if (!longNames && IsName(header, kLongNames))
            longNames = true;
        else
            break;
        position += kMemberHeaderSize + uint64_t(MemberSize(header));
        position += position & 1;
    }
    if (!first)
        return Fail(failure, 8);

    OffsetList offsets;
    if (second) {
        uint8_t word[4];
        if (ImportFile_Seek(file, secondOffset + kMemberHeaderSize) || ImportFile_Read(file, 4, word))
            return Fail(failure, 7);
        uint32_t count =
            uint32_t(word[0]) | (uint32_t(word[1]) << 8) | (uint32_t(word[2]) << 16) | (uint32_t(word[3]) << 24);
        // A table that cannot lie in the file is not allocated.
        uint64_t bytes = uint64_t(count) * 4;
        if (bytes > fileSize)
            return Fail(failure, 9);
        offsets.items = static_cast<uint32_t *>(PluginOS_NewPtr(count ? uint32_t(bytes) : 4));
        if (!offsets.items)
            return Fail(failure, 4, int32_t(bytes));
        offsets.capacity = offsets.count = count;
        for (uint32_t i = 0; i < count; i++) {
            if (ImportFile_Read(file, 4, word))
                return Fail(failure, 9);
            offsets.items[i] =
                uint32_t(word[0]) | (uint32_t(word[1]) << 8) | (uint32_t(word[2]) << 16) | (uint32_t(word[3]) << 24);
        }
    } else {
        while (position < fileSize) {
            if (!offsets.Add(uint32_t(position)))
                return Fail(failure, 4, int32_t(offsets.capacity ? offsets.capacity * 8 : 1024));
            if (ImportFile_Seek(file, uint32_t(position)) || ImportFile_Read(file, kMemberHeaderSize, header))
                return Fail(failure, 6);
            position += kMemberHeaderSize + uint64_t(MemberSize(header));
            position += position & 1;
        }
    }

    for (uint32_t m = 0; m < offsets.count; m++) {
        uint32_t offset = offsets.items[m];
        if (offset == 0)
            continue;
        uint64_t data = uint64_t(offset) + kMemberHeaderSize;
        uint8_t coff[20];
        if (data > 0xFFFFFFFFu || ImportFile_Seek(file, uint32_t(data)) || ImportFile_Read(file, 4, coff))
            return Fail(failure, 12, int32_t(m));
        uint16_t sig1 = uint16_t(coff[0] | (coff[1] << 8));
        uint16_t sig2 = uint16_t(coff[2] | (coff[3] << 8));
        bool importObject = sig1 == 0 && sig2 == 0xFFFF;
        if (ImportFile_Read(file, importObject ? 4 : 16, coff + 4))
            return Fail(failure, 12, int32_t(m));
        // An import object keeps its machine after the version word.
        uint16_t machine = importObject ? uint16_t(coff[6] | (coff[7] << 8)) : sig1;
        if (machine != 0x14c && machine != 0x14d && machine != 0x14e && machine != 0)
            return Fail(failure, 13, int32_t(m));
        if (importObject)
            continue;
        uint32_t sections = sig2;
        for (uint32_t n = 0; n < sections; n++) {
            uint8_t section[40];
            if (ImportFile_Read(file, 40, section))
                return Fail(failure, 14, int32_t(m), int32_t(n));
            uint32_t raw = uint32_t(section[16]) | (uint32_t(section[17]) << 8) | (uint32_t(section[18]) << 16) |
                           (uint32_t(section[19]) << 24);
            uint32_t flags = uint32_t(section[36]) | (uint32_t(section[37]) << 8) | (uint32_t(section[38]) << 16) |
                             (uint32_t(section[39]) << 24);
            if (flags & 0x02000000)
                continue;
            if (flags & 0x20)
                *codeSize += raw;
            else if (flags & 0x40)
                *idataSize += raw;
            else if (flags & 0x80)
                *udataSize += raw;
        }
    }
    return true;
}

bool ImportLibrary(ImportRequest &request)
{
    ImportFile file;
    if (ImportFile_Open(request.mainFile.path, &file) != 0) {
        Msg_ReportNumbered(request.messages, MSG_ERROR, kCannotRead, request.fileName);
        return false;
    }
    LibImportFailure failure{};
    bool ok = LibImport_ScanArchive(&file, &request.objectData.codeSize, &request.objectData.udataSize,
                                    &request.objectData.idataSize, &failure) != 0;
    ImportFile_Close(&file);
    if (!ok)
        Msg_ReportNumberedWithLine(request.messages, MSG_ERROR, failure.number, request.fileName, failure.first,
                                   failure.second);
    return ok;
}

}  // namespace

int LibImport_ScanArchive(ImportFile *file, uint32_t *codeSize, uint32_t *udataSize, uint32_t *idataSize,
                          LibImportFailure *failure)
{
    *failure = LibImportFailure{};
    return ScanMembers(file, codeSize, udataSize, idataSize, failure) ? 1 : 0;
}

const char *LibImport_FailureText(const LibImportFailure &failure, char *buffer, uint32_t capacity)
{
    buffer[0] = 0;
    if (failure.number >= 1 && failure.number <= 14) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(buffer, capacity, MsgTables_X86LibraryImporterErrors[failure.number - 1], failure.first,
                      failure.second);
#pragma GCC diagnostic pop
    }
    return buffer;
}

int16_t LibImport_Main(KXPluginPrivateContext *context)
{
    return ObjImport_HandleRequest(context, MsgTables_X86LibraryImporterErrorsID, 15, ImportLibrary);
}

int16_t LibImport_GetDropInFlags(const DropInFlags **flags, int32_t *flagsSize)
{
    *flags = &kFlags;
    *flagsSize = sizeof kFlags;
    return 0;
}

int16_t LibImport_GetDisplayName(const char **name)
{
    *name = "x86 Library Importer";
    return 0;
}

int16_t LibImport_GetDropInName(const char **name)
{
    *name = "Lib Import x86";
    return 0;
}

int16_t LibImport_GetPanelList(const PanelList **panels)
{
    *panels = &ObjImport_NoPanels;
    return 0;
}

int16_t LibImport_GetTargetList(const TargetList **targets)
{
    *targets = &kTargets;
    return 0;
}

int16_t LibImport_GetExtMapList(const ExtensionMappingList **mappings)
{
    *mappings = &kMappingList;
    return 0;
}
