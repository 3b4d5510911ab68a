#include "BackEnd/x86/Linker/LinkLib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "BackEnd/x86/Linker/LinkSYM.h"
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
    BuilderSection sections[kMaxSections + 1];   // from 1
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
void BeginData(HandleBuffer *b, uint16_t section)
{
    gBuilder.sections[section].rawPointer = b->used;
}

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

void LinkLib_ResetBuilder()
{
    std::memset(&gBuilder, 0, sizeof gBuilder);
}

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
