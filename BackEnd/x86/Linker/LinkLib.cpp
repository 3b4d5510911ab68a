#include "BackEnd/x86/Linker/LinkLib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkSYM.h"
#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"
#include "BackEnd/x86/Linker/Linki86.h"
#include "FrontEnd/Common/HandleBuffer.h"

namespace {

constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kMaxSections = 8;
constexpr uint32_t kStringTableLimit = 4096;

struct BuilderSection {
    uint32_t rawSize;
    uint32_t rawPointer;
    uint32_t relocCount;
    uint32_t relocPointer;
    uint32_t characteristics;
    char name[8];
};

struct Builder {
    uint16_t sectionCount;
    BuilderSection sections[kMaxSections + 1];  // from 1
    uint32_t symbolTablePos;
    uint32_t symbolCount;
    uint16_t optionalHeaderSize;
    char strings[kStringTableLimit];
    uint32_t stringLength;
};
Builder gBuilder;

void PutU16(HandleBuffer *b, uint16_t v)
{
    uint8_t bytes[2] = {uint8_t(v), uint8_t(v >> 8)};
    HandleBuffer_AppendData(b, bytes, 2);
}

void PutU32(HandleBuffer *b, uint32_t v)
{
    uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    HandleBuffer_AppendData(b, bytes, 4);
}

void PutZeros(HandleBuffer *b, uint32_t count)
{
    static const uint8_t zeros[32] = {};
    while (count) {
        uint32_t n = count < 32 ? count : 32;
        HandleBuffer_AppendData(b, zeros, n);
        count -= n;
    }
}

uint16_t RelocField(const BuilderSection &s, const char *function)
{
    if (s.relocCount <= 0xFFFF)
        return uint16_t(s.relocCount);
    if (s.characteristics & 0x01000000)
        return 0xFFFF;
    Linker_InternalError(1, 0, __FILE__, function, __LINE__);
}

// Starts a section's raw data at the current end of the buffer.
void BeginData(HandleBuffer *b, uint16_t section) { gBuilder.sections[section].rawPointer = b->used; }

void EndData(HandleBuffer *b, uint16_t section)
{
    BuilderSection &s = gBuilder.sections[section];
    s.rawSize = b->used - s.rawPointer;
    if (!s.rawSize)
        s.rawPointer = 0;
}

void PutReloc(HandleBuffer *b, uint16_t section, uint32_t offset, uint32_t symbol, uint16_t type)
{
    BuilderSection &s = gBuilder.sections[section];
    if (!s.relocCount)
        s.relocPointer = b->used;
    PutU32(b, offset);
    PutU32(b, symbol);
    PutU16(b, type);
    s.relocCount++;
}

void PutStringTable(HandleBuffer *b)
{
    PutU32(b, 4 + gBuilder.stringLength);
    HandleBuffer_AppendData(b, gBuilder.strings, gBuilder.stringLength);
}

}  // namespace

void LinkLib_ResetBuilder() { std::memset(&gBuilder, 0, sizeof gBuilder); }

uint16_t LinkLib_AddSection(const char *name, uint32_t characteristics)
{
    uint16_t n = ++gBuilder.sectionCount;
    BuilderSection &s = gBuilder.sections[n];
    std::memcpy(s.name, name, std::min(std::strlen(name), sizeof s.name));
    s.characteristics = characteristics;
    return n;
}

void PutSymbol(HandleBuffer *buffer, const char *name, int16_t section, uint8_t storageClass, uint8_t selection,
               uint16_t associationBase)
{
    size_t length = std::strlen(name);
    if (length <= 8) {
        uint8_t field[8] = {};
        std::memcpy(field, name, length);
        HandleBuffer_AppendData(buffer, field, 8);
    } else {
        if (gBuilder.stringLength + length + 1 > kStringTableLimit)
            Linker_InternalError(1, 0, __FILE__, "PutSymbol", __LINE__);
        PutU32(buffer, 0);
        PutU32(buffer, 4 + gBuilder.stringLength);
        std::memcpy(gBuilder.strings + gBuilder.stringLength, name, length + 1);
        gBuilder.stringLength += uint32_t(length + 1);
    }
    PutU32(buffer, storageClass == 104 ? 0xC0000040u : 0);
    PutU16(buffer, uint16_t(section));
    PutU16(buffer, 0);
    HandleBuffer_AppendByte(buffer, storageClass);
    HandleBuffer_AppendByte(buffer, selection ? 1 : 0);
    gBuilder.symbolCount++;
    if (!selection)
        return;
    const BuilderSection &s = gBuilder.sections[section > 0 ? section : 0];
    PutU32(buffer, s.rawSize);
    PutU16(buffer, RelocField(s, "PutSymbol"));
    PutU16(buffer, 0);
    PutU32(buffer, 0);
    PutU16(buffer, selection == 5 ? uint16_t(2 - associationBase) : 0);
    HandleBuffer_AppendByte(buffer, selection);
    PutZeros(buffer, 3);
    gBuilder.symbolCount++;
}

void FixupHeaders(HandleBuffer *buffer)
{
    uint32_t end = buffer->used;
    buffer->used = 0;
    PutU16(buffer, 0x14C);
    PutU16(buffer, gBuilder.sectionCount);
    PutU32(buffer, Link_GetTimeStamp());
    PutU32(buffer, gBuilder.symbolTablePos);
    PutU32(buffer, gBuilder.symbolCount);
    PutU16(buffer, gBuilder.optionalHeaderSize);
    PutU16(buffer, 0x100);
    buffer->used += gBuilder.optionalHeaderSize;
    for (uint16_t n = 1; n <= gBuilder.sectionCount; n++) {
        const BuilderSection &s = gBuilder.sections[n];
        HandleBuffer_AppendData(buffer, s.name, 8);
        PutU32(buffer, 0);
        PutU32(buffer, 0);
        PutU32(buffer, s.rawSize);
        PutU32(buffer, s.rawPointer);
        PutU32(buffer, s.relocPointer);
        PutU32(buffer, 0);
        PutU16(buffer, RelocField(s, "FixupHeaders"));
        PutU16(buffer, 0);
        PutU32(buffer, s.characteristics);
    }
    buffer->used = end;
}

bool LinkLib_MakeImportMember(const ExportEntry *entry, HandleBuffer *buffer, const char *base)
{
    LinkLib_ResetBuilder();
    const bool data = entry->isData;
    const bool byOrdinal = entry->noName;
    const char *importName = entry->exportName ? entry->exportName : entry->internalName;
    const char *symbolName = entry->internalName;
    uint16_t text = 0;
    if (!data)
        text = LinkLib_AddSection(".text", 0x60201020);
    uint16_t iat = LinkLib_AddSection(".idata$5", 0xC0301040);
    uint16_t ilt = LinkLib_AddSection(".idata$4", 0xC0301040);
    uint16_t names = byOrdinal ? 0 : LinkLib_AddSection(".idata$6", 0xC0201040);

    buffer->used = 0;
    PutZeros(buffer, kFileHeaderSize + kSectionHeaderSize * gBuilder.sectionCount);
    const uint32_t impSymbol = byOrdinal ? 8 : 10;
    const uint32_t namesSymbol = data ? 4 : 7;
    if (text) {
        BeginData(buffer, text);
        static const uint8_t stub[6] = {0xFF, 0x25, 0, 0, 0, 0};
        HandleBuffer_AppendData(buffer, stub, 6);
        EndData(buffer, text);
        PutReloc(buffer, text, 2, data ? impSymbol - 2 : impSymbol, 6);
    }
    for (uint16_t table : {iat, ilt}) {
        BeginData(buffer, table);
        PutU32(buffer, byOrdinal ? (entry->ordinal | 0x80000000u) : 0);
        EndData(buffer, table);
        if (!byOrdinal)
            PutReloc(buffer, table, 0, namesSymbol, 7);
    }
    if (names) {
        BeginData(buffer, names);
        PutU16(buffer, uint16_t(entry->ordinal));
        HandleBuffer_AppendCString(buffer, importName);
        if (std::strlen(importName) % 2)
            HandleBuffer_AppendByte(buffer, 0);
        EndData(buffer, names);
    }
    gBuilder.symbolTablePos = buffer->used;
    const int16_t d = data ? 1 : 0;
    if (text)
        PutSymbol(buffer, ".text", 1, 3, 1, 0);
    PutSymbol(buffer, ".idata$5", int16_t(2 - d), 3, 1, 0);
    PutSymbol(buffer, ".idata$4", int16_t(3 - d), 3, 5, uint16_t(d));
    if (text)
        PutSymbol(buffer, symbolName, 1, 2, 0, 0);
    if (names)
        PutSymbol(buffer, ".idata$6", int16_t(4 - d), 3, 5, uint16_t(d));
    char descriptor[300];
    std::snprintf(descriptor, sizeof descriptor, "__IMPORT_DESCRIPTOR_%s", base);
    PutSymbol(buffer, descriptor, 0, 2, 0, 0);
    std::string imp = std::string("__imp_") + symbolName;
    PutSymbol(buffer, imp.c_str(), int16_t(2 - d), 2, 0, 0);
    PutStringTable(buffer);
    FixupHeaders(buffer);
    return true;
}

// ---- the archive model and its writer -----------------------------------

namespace {

struct ArchiveMemberRecord {
    std::string name;
    uint32_t offset;      // of the header, from the first ordinary member
    uint32_t longOffset;  // in the long-name member
    std::vector<uint8_t> data;
    uint16_t number;
};

struct ArchiveSymbolRecord {
    std::string name;
    uint32_t member;  // index into the member list
    int32_t nextInChain;
};

struct Archive {
    std::vector<ArchiveMemberRecord> members;
    uint32_t runningOffset = 0;
    uint32_t longNamesLength = 0;
    std::vector<ArchiveSymbolRecord> symbols;
    uint32_t symbolNamesLength = 0;
    int32_t chains[1024];
};
Archive gArchive;

uint32_t SymbolHash(const char *name)
{
    uint32_t h = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++) {
        h *= 2;
        if (h > 0x3FF)
            h = (h - 0x400) | 1;
        h ^= *p;
    }
    return h & 0x3FF;
}

void PutBE32(std::vector<uint8_t> &out, uint32_t v)
{
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

void PutLE32(std::vector<uint8_t> &out, uint32_t v)
{
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

void PutLE16(std::vector<uint8_t> &out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }

void PutHeader(std::vector<uint8_t> &out, const char *nameField, uint32_t size)
{
    char header[61];
    std::snprintf(header, sizeof header, "%-16.16s%-12u%-6s%-6s%-8s%-10u", nameField, Link_GetTimeStamp(), "", "", "0",
                  size);
    out.insert(out.end(), header, header + 58);
    out.push_back(0x60);
    out.push_back(0x0A);
}

void PadEven(std::vector<uint8_t> &out, uint32_t size)
{
    if (size & 1)
        out.push_back(0);
}

uint32_t Even(uint32_t n) { return n + (n & 1); }

uint32_t ReadLE32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadLE16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

bool WriteAll(const char *path, const std::vector<uint8_t> &bytes)
{
    int fd = -1;
    if (LinkUtil_CreateTrackedFile(path, &fd, gLinkSettings.outputCreator, MakeOSType('i', 'L', 'I', 'B')) != 0) {
        linkError = 1;
        Linker_Report(2, kLinkMsgErrorCreating, path);
        return false;
    }
    bool ok = PluginOS_Write(fd, bytes.data(), uint32_t(bytes.size())) == 0;
    LinkUtil_CloseTrackedFile(fd);
    if (!ok) {
        linkError = 1;
        Linker_Report(2, kLinkMsgErrorWriting, path);
    }
    return ok;
}

}  // namespace

void LinkLib_InitArchive()
{
    gArchive.members.clear();
    gArchive.symbols.clear();
    gArchive.runningOffset = gArchive.longNamesLength = gArchive.symbolNamesLength = 0;
    std::fill(std::begin(gArchive.chains), std::end(gArchive.chains), -1);
}

void LinkLib_ClearWriter()
{
    LinkLib_InitArchive();
    gArchive.members.shrink_to_fit();
    gArchive.symbols.shrink_to_fit();
}

bool ArchiveMember(const char *name, const uint8_t *data, uint32_t size)
{
    ArchiveMemberRecord m;
    m.name = name;
    m.offset = gArchive.runningOffset;
    m.longOffset = 0;
    if (m.name.size() >= 16) {
        m.longOffset = gArchive.longNamesLength;
        gArchive.longNamesLength += uint32_t(m.name.size() + 1);
    }
    m.data.assign(data, data + size);
    m.number = uint16_t(gArchive.members.size() + 1);
    gArchive.runningOffset += Even(60 + size);
    gArchive.members.push_back(std::move(m));
    return true;
}

void LinkLib_AddArchiveSymbol(const char *name)
{
    if (gArchive.members.empty())
        return;
    uint32_t h = SymbolHash(name);
    for (int32_t i = gArchive.chains[h]; i >= 0; i = gArchive.symbols[size_t(i)].nextInChain)
        if (gArchive.symbols[size_t(i)].name == name)
            return;
    gArchive.symbols.push_back({name, uint32_t(gArchive.members.size() - 1), gArchive.chains[h]});
    gArchive.chains[h] = int32_t(gArchive.symbols.size() - 1);
    gArchive.symbolNamesLength += uint32_t(std::strlen(name) + 1);
}

uint32_t LinkLib_ArchiveMemberCount() { return uint32_t(gArchive.members.size()); }

bool LinkLib_WriteArchive(const char *path)
{
    const uint32_t S = uint32_t(gArchive.symbols.size());
    const uint32_t M = uint32_t(gArchive.members.size());
    const uint32_t N = gArchive.symbolNamesLength;
    const uint32_t L = gArchive.longNamesLength;
    const uint32_t F = 4 + 4 * S + N;
    const uint32_t G = 4 + 4 * M + 4 + 2 * S + N;
    const uint32_t B = 8 + Even(60 + F) + Even(60 + G) + (L ? Even(60 + L) : 0);
    std::vector<uint8_t> out;
    static const char signature[] = "!<arch>\n";
    out.insert(out.end(), signature, signature + 8);
    if (M) {
        PutHeader(out, "/", F);
        PutBE32(out, S);
        for (const ArchiveSymbolRecord &s : gArchive.symbols)
            PutBE32(out, B + gArchive.members[s.member].offset);
        for (const ArchiveSymbolRecord &s : gArchive.symbols)
            out.insert(out.end(), s.name.c_str(), s.name.c_str() + s.name.size() + 1);
        PadEven(out, F);

        std::vector<const ArchiveSymbolRecord *> sorted;
        for (const ArchiveSymbolRecord &s : gArchive.symbols)
            sorted.push_back(&s);
        std::sort(sorted.begin(), sorted.end(), [](const ArchiveSymbolRecord *a, const ArchiveSymbolRecord *b) {
            return std::strcmp(a->name.c_str(), b->name.c_str()) < 0;
        });
        PutHeader(out, "/", G);
        PutLE32(out, M);
        for (const ArchiveMemberRecord &m : gArchive.members)
            PutLE32(out, B + m.offset);
        PutLE32(out, S);
        for (const ArchiveSymbolRecord *s : sorted)
            PutLE16(out, gArchive.members[s->member].number);
        for (const ArchiveSymbolRecord *s : sorted)
            out.insert(out.end(), s->name.c_str(), s->name.c_str() + s->name.size() + 1);
        PadEven(out, G);

        if (L) {
            PutHeader(out, "//", L);
            for (const ArchiveMemberRecord &m : gArchive.members)
                if (m.name.size() >= 16)
                    out.insert(out.end(), m.name.c_str(), m.name.c_str() + m.name.size() + 1);
            PadEven(out, L);
        }
        for (const ArchiveMemberRecord &m : gArchive.members) {
            Linker_CheckUserBreak();
            char field[32];
            if (m.name.size() >= 16)
                std::snprintf(field, sizeof field, "/%-15u", m.longOffset);
            else {
                std::string n = m.name;
                while (!n.empty() && n.back() == ' ')
                    n.pop_back();
                std::snprintf(field, sizeof field, "%s/", n.c_str());
            }
            PutHeader(out, field, uint32_t(m.data.size()));
            out.insert(out.end(), m.data.begin(), m.data.end());
            PadEven(out, uint32_t(m.data.size()));
        }
    }
    return WriteAll(path, out);
}

bool AddObjectModuleToLib(const char *name, const uint8_t *data, uint32_t size)
{
    if (!data)
        Linker_InternalError(1, 0, __FILE__, "AddObjectModuleToLib", __LINE__);
    if (size >= 20 && ReadLE16(data) == 0 && ReadLE16(data + 2) == 0xFFFF) {
        uint16_t version = ReadLE16(data + 4), machine = ReadLE16(data + 6);
        uint32_t dataSize = ReadLE32(data + 12);
        if (version != 0 || (machine != 0 && machine != 0x14C) || dataSize > size - 20)
            return false;
        const char *symbol = reinterpret_cast<const char *>(data + 20);
        size_t symbolLength = strnlen(symbol, dataSize);
        if (symbolLength == dataSize)
            return false;
        ArchiveMember(name, data, 20 + dataSize);
        std::string imp = std::string("__imp_") + symbol;
        LinkLib_AddArchiveSymbol(imp.c_str());
        if ((ReadLE16(data + 18) & 3) != 1)
            LinkLib_AddArchiveSymbol(symbol);
        return true;
    }
    // Every object is kept whole, with or without a symbol table: what
    // follows the string table (or takes its place) may still matter to
    // whoever links the member.
    ArchiveMember(name, data, size);
    if (size < 20)
        return true;
    uint32_t symbolTable = ReadLE32(data + 8), symbolCount = ReadLE32(data + 12);
    if (!symbolTable || symbolTable > size || symbolCount > (size - symbolTable) / 18)
        return true;
    uint32_t stringsAt = symbolTable + 18 * symbolCount;
    uint32_t stringsLength = stringsAt + 4 <= size ? ReadLE32(data + stringsAt) : 0;
    if (stringsLength < 4 || stringsLength > size - stringsAt)
        stringsLength = 4;
    for (uint32_t i = 0; i < symbolCount; i++) {
        const uint8_t *s = data + symbolTable + 18 * i;
        uint32_t value = ReadLE32(s + 8);
        int16_t section = int16_t(ReadLE16(s + 12));
        uint8_t storage = s[16];
        uint8_t aux = s[17];
        if (storage == 2 && (section != 0 || value != 0)) {
            std::string symbolName;
            if (ReadLE32(s) == 0) {
                uint32_t offset = ReadLE32(s + 4);
                if (offset >= 4 && offset < stringsLength) {
                    const char *text = reinterpret_cast<const char *>(data + stringsAt + offset);
                    symbolName.assign(text, strnlen(text, stringsLength - offset));
                }
            } else
                symbolName.assign(reinterpret_cast<const char *>(s), strnlen(reinterpret_cast<const char *>(s), 8));
            if (!symbolName.empty())
                LinkLib_AddArchiveSymbol(symbolName.c_str());
        }
        i += aux;
    }
    return true;
}

bool LinkLib_AddLibraryMembers(const char *path)
{
    LibraryFile *library = nullptr;
    if (!LinkFile_OpenLibrary(path, &library) || !library)
        return false;
    for (uint32_t i = 0; i < library->memberCount; i++) {
        const char *name = library->memberNames[i];
        if (!name || !name[0])
            continue;
        uint8_t *owned = nullptr;
        const uint8_t *bytes = LinkFile_MemberBytes(library, i, &owned);
        bool ok = bytes && AddObjectModuleToLib(name, bytes, library->memberSizes[i]);
        PluginOS_DisposePtr(owned);
        if (!ok) {
            if (!linkError)
                Linker_Report(2, kLinkMsgInvalidObject, name);
            linkError = 1;
            return false;
        }
    }
    return true;
}

// ---- static libraries -----------------------------------------------------

namespace {

std::string MemberNameFor(const char *fileName)
{
    std::string name(fileName, strnlen(fileName, 255));
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name + ".obj";
}

bool AddProjectFile(ProjectFileEntry *e)
{
    switch (e->kind) {
    case kProjectFileObject: {
        KXResult loaded = Linker_LoadObjectData(e);
        if (loaded == kKXNoErr) {
            bool ok = AddObjectModuleToLib(MemberNameFor(e->name->text).c_str(), e->data, e->dataSize);
            Linker_ReleaseObjectData(e);
            if (!ok)
                Linker_Report(2, kLinkMsgInvalidObject, e->name->text);
            return ok;
        }
        if (loaded == 7) {
            char line[600];
            std::snprintf(line, sizeof line, "Processing file \"%.511s\"", e->name->text);
            linkError = 1;
            Linker_ReportWithLine(2, kLinkMsgOutOfMemory, line);
            throw LinkerAbort{1};
        }
        if (!gLinkSettings.suppressWarnings)
            Linker_Report(1, kLinkMsgInvalidObject, e->name->text);
        return true;
    }
    case kProjectFileLibrary: return LinkLib_AddLibraryMembers(e->path ? e->path->text : e->debugName->text);
    case kProjectFileImage: return LinkFile_OpenImportSource(e, true);
    default: return true;
    }
}

}  // namespace

namespace {

[[noreturn]] void ThrowLibraryAbort(MsgJumpBuffer *, int value) { throw LinkerAbort{value}; }
MsgJumpBuffer gLibraryJump = {ThrowLibraryAbort};

}  // namespace

int LinkLibrary()
{
    // The settings' errors are the caller's; the library writer starts clean.
    linkError = 0;
    bool pools = false;
    ProjectFileEntry *head = nullptr, *tail = nullptr;
    MsgJumpBuffer *previous = Msg_SwapFatalJump(gLinkerRequest.messages, &gLibraryJump);
    try {
        if (Mem_InitPools(Link_OutOfMemory) != 0) {
            linkError = 1;
            Linker_Report(2, kLinkMsgOutOfMemory);
            throw LinkerAbort{1};
        }
        pools = true;
        NameTable_Init();
        Linker_InitModules();
        Msg_ShowStatus(gLinkerRequest.messages, 27, PluginOS_GetFileNamePtr(gLinkSettings.outputPath));
        LinkLib_InitArchive();
        for (uint32_t n = 0; n < gLinkSettings.projectFileCount; n++) {
            Linker_CheckUserBreak();
            auto *entry = static_cast<ProjectFileEntry *>(Mem_GlobalAlloc(sizeof(ProjectFileEntry)));
            std::memset(entry, 0, sizeof *entry);
            Linker_DescribeProjectFile(int32_t(n), entry);
            if (!entry->name) {
                if (!gLinkSettings.suppressWarnings)
                    Linker_Report(1, kLinkMsgBadFileInfo, int(n));
                continue;
            }
            (tail ? tail->next : head) = entry;
            tail = entry;
            if (!AddProjectFile(entry)) {
                linkError = 1;
                throw LinkerAbort{1};
            }
        }
        Linker_CheckUserBreak();
        if (!LinkLib_WriteArchive(gLinkSettings.outputPath))
            linkError = 1;
    } catch (const LinkerAbort &abort) {
        linkError = uint8_t(abort.value ? abort.value : 1);
    }
    Msg_SwapFatalJump(gLinkerRequest.messages, previous);
    // The library appears only when it is whole: a partial archive would be
    // taken for a good one by the next link.
    LinkUtil_FinishOutputs(!linkError);
    Msg_ShowStatus(gLinkerRequest.messages, 0);
    for (ProjectFileEntry *e = head; e; e = e->next)
        Linker_ReleaseObjectData(e);
    LinkFile_ReleaseLibraries();
    LinkLib_ClearWriter();
    Linker_TermModules();
    if (pools)
        Mem_FreeAllPools();
    return linkError;
}

// ---- import libraries -----------------------------------------------------

namespace {

void AddBuiltMember(const char *name, HandleBuffer *buffer, const char *symbol)
{
    HandleBuffer_Lock(buffer);
    ArchiveMember(name, HandleBuffer_Data(buffer), buffer->used);
    HandleBuffer_Unlock(buffer);
    if (symbol)
        LinkLib_AddArchiveSymbol(symbol);
}

}  // namespace

bool LinkLib_MakeImportDescriptorMember(const char *base, const char *dllName)
{
    HandleBuffer storage{};
    if (HandleBuffer_Init(&storage, 1000) != 0)
        return false;
    HandleBuffer *buffer = &storage;
    LinkLib_ResetBuilder();
    uint16_t descriptor = LinkLib_AddSection(".idata$2", 0xC0300040);
    uint16_t names = LinkLib_AddSection(".idata$6", 0xC0200040);
    gBuilder.optionalHeaderSize = 224;
    PutZeros(buffer, kFileHeaderSize);
    const LinkSettings &s = gLinkSettings;
    PutU16(buffer, 0x10B);
    HandleBuffer_AppendByte(buffer, 3);
    HandleBuffer_AppendByte(buffer, 2);
    PutZeros(buffer, 24);  // code/data sizes, entry, bases
    PutU32(buffer, s.sectionAlign);
    PutU32(buffer, s.fileAlign);
    PutU16(buffer, s.osMajor);
    PutU16(buffer, s.osMinor);
    PutZeros(buffer, 20);  // image and subsystem versions, reserved, image and header sizes
    PutZeros(buffer, 4);   // checksum, subsystem and DLL characteristics
    PutU32(buffer, s.stackReserve);
    PutU32(buffer, s.stackCommit);
    PutU32(buffer, s.heapReserve);
    PutU32(buffer, s.heapCommit);
    PutZeros(buffer, 224 - 88);
    PutZeros(buffer, kSectionHeaderSize * gBuilder.sectionCount);
    BeginData(buffer, descriptor);
    PutZeros(buffer, 20);
    EndData(buffer, descriptor);
    PutReloc(buffer, descriptor, 12, 2, 7);
    PutReloc(buffer, descriptor, 0, 3, 7);
    PutReloc(buffer, descriptor, 16, 4, 7);
    BeginData(buffer, names);
    HandleBuffer_AppendCString(buffer, dllName);
    EndData(buffer, names);
    gBuilder.symbolTablePos = buffer->used;
    std::string symbol = std::string("__IMPORT_DESCRIPTOR_") + base;
    PutSymbol(buffer, symbol.c_str(), 1, 2, 0, 0);
    PutSymbol(buffer, ".idata$2", 1, 104, 0, 0);
    PutSymbol(buffer, ".idata$6", 2, 3, 0, 0);
    PutSymbol(buffer, ".idata$4", 0, 104, 0, 0);
    PutSymbol(buffer, ".idata$5", 0, 104, 0, 0);
    PutSymbol(buffer, "__NULL_IMPORT_DESCRIPTOR", 0, 2, 0, 0);
    std::string thunk = std::string("\x7F") + base + "_NULL_THUNK_DATA";
    PutSymbol(buffer, thunk.c_str(), 0, 2, 0, 0);
    PutStringTable(buffer);
    FixupHeaders(buffer);
    AddBuiltMember(dllName, buffer, symbol.c_str());
    HandleBuffer_Free(buffer);
    return true;
}

bool LinkLib_MakeNullDescriptorMember(const char *dllName)
{
    HandleBuffer storage{};
    if (HandleBuffer_Init(&storage, 1000) != 0)
        return false;
    HandleBuffer *buffer = &storage;
    LinkLib_ResetBuilder();
    uint16_t section = LinkLib_AddSection(".idata$3", 0xC0300040);
    PutZeros(buffer, kFileHeaderSize + kSectionHeaderSize);
    BeginData(buffer, section);
    PutZeros(buffer, 20);
    EndData(buffer, section);
    gBuilder.symbolTablePos = buffer->used;
    PutSymbol(buffer, "__NULL_IMPORT_DESCRIPTOR", 1, 2, 0, 0);
    PutStringTable(buffer);
    FixupHeaders(buffer);
    AddBuiltMember(dllName, buffer, "__NULL_IMPORT_DESCRIPTOR");
    HandleBuffer_Free(buffer);
    return true;
}

bool LinkLib_MakeNullThunkMember(const char *base, const char *dllName)
{
    HandleBuffer storage{};
    if (HandleBuffer_Init(&storage, 1000) != 0)
        return false;
    HandleBuffer *buffer = &storage;
    LinkLib_ResetBuilder();
    uint16_t iat = LinkLib_AddSection(".idata$5", 0xC0300040);
    uint16_t ilt = LinkLib_AddSection(".idata$4", 0xC0300040);
    PutZeros(buffer, kFileHeaderSize + 2 * kSectionHeaderSize);
    for (uint16_t section : {iat, ilt}) {
        BeginData(buffer, section);
        PutZeros(buffer, 4);
        EndData(buffer, section);
    }
    gBuilder.symbolTablePos = buffer->used;
    std::string thunk = std::string("\x7F") + base + "_NULL_THUNK_DATA";
    PutSymbol(buffer, thunk.c_str(), 1, 2, 0, 0);
    PutStringTable(buffer);
    FixupHeaders(buffer);
    AddBuiltMember(dllName, buffer, thunk.c_str());
    HandleBuffer_Free(buffer);
    return true;
}

bool LinkLib_BuildImportLibrary(const char *dllPath, const char *libraryPath, const ExportEntry *exports, bool compact)
{
    const char *dllName = PluginOS_GetFileNamePtr(dllPath);
    std::string base = dllName;
    size_t dot = base.rfind('.');
    if (dot != std::string::npos)
        base.erase(dot);
    // A static-library build may be filling the archive model: it is kept
    // aside while the import library is written.
    Archive kept = std::move(gArchive);
    struct Restore {
        Archive &kept;
        ~Restore() { gArchive = std::move(kept); }
    } restore{kept};
    LinkLib_InitArchive();
    if (!LinkLib_MakeImportDescriptorMember(base.c_str(), dllName) || !LinkLib_MakeNullDescriptorMember(dllName) ||
        !LinkLib_MakeNullThunkMember(base.c_str(), dllName))
        return false;
    for (const ExportEntry *e = exports; e; e = e->next) {
        if (e->isPrivate)
            continue;
        uint32_t nameType = compact ? LinkSYM_ExportNameType(e) : 0xFFFFFFFFu;
        if (nameType != 0xFFFFFFFFu) {
            const char *importName = e->internalName;
            std::vector<uint8_t> member;
            PutLE16(member, 0);
            PutLE16(member, 0xFFFF);
            PutLE16(member, 0);
            PutLE16(member, 0x14C);
            PutLE32(member, Link_GetTimeStamp());
            PutLE32(member, uint32_t(std::strlen(importName) + 1 + std::strlen(dllName) + 1));
            PutLE16(member, uint16_t(e->ordinal));
            PutLE16(member, uint16_t((e->isData ? 1 : 0) | nameType << 2));
            member.insert(member.end(), importName, importName + std::strlen(importName) + 1);
            member.insert(member.end(), dllName, dllName + std::strlen(dllName) + 1);
            ArchiveMember(dllName, member.data(), uint32_t(member.size()));
        } else {
            HandleBuffer storage{};
            if (HandleBuffer_Init(&storage, 1000) != 0)
                return false;
            HandleBuffer *buffer = &storage;
            LinkLib_MakeImportMember(e, buffer, base.c_str());
            AddBuiltMember(dllName, buffer, nullptr);
            HandleBuffer_Free(buffer);
        }
        std::string imp = std::string("__imp_") + e->internalName;
        LinkLib_AddArchiveSymbol(imp.c_str());
        if (!e->isData)
            LinkLib_AddArchiveSymbol(e->internalName);
    }
    return LinkLib_WriteArchive(libraryPath);
}

bool LinkLib_WriteImportLibrary()
{
    const char *libraryName = PluginOS_GetFileNamePtr(gLinkSettings.importLibPath);
    if (!gLinkExports) {
        if ((gLinkSettings.isDLL || gLinkSettings.importLibOnly || gLinkSettings.verboseMessages) &&
            !gLinkSettings.suppressWarnings)
            Linker_Report(1, 78, libraryName);
        return true;
    }
    Msg_ShowStatus(gLinkerRequest.messages, kLinkMsgWriting, libraryName);
    if (!LinkLib_BuildImportLibrary(gLinkSettings.outputPath, gLinkSettings.importLibPath, gLinkExports,
                                    gLinkSettings.compactImportLib))
        return false;
    return true;
}
