#include "BackEnd/Common/Import/COFFRead.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSymbolSize = 18;
constexpr uint32_t kRelocSize = 10;
constexpr uint32_t kLineSize = 6;
constexpr uint32_t kDBGHeaderSize = 48;
constexpr uint32_t kExportDirectorySize = 40;

constexpr uint32_t kSectionUninitialized = 0x80;
constexpr uint32_t kSectionRelocOverflow = 0x01000000;

template <typename T> T *TableAlloc(COFFReader *reader, uint64_t count)
{
    uint64_t bytes = count * sizeof(T);
    if (bytes == 0)
        bytes = sizeof(T);
    // Counts are bounded by the data before any table is made, so this
    // stays far below the 32-bit limit of the pools.
    void *memory = Mem_FunctionAlloc(uint32_t(bytes));
    if (memory)
        std::memset(memory, 0, size_t(bytes));
    reader->tableBytes += uint32_t(bytes);
    return static_cast<T *>(memory);
}

// The bytes [offset, offset + count) of the data, or none when they do not
// all lie in it.
const uint8_t *At(const COFFReader *reader, uint64_t offset, uint64_t count)
{
    if (offset > reader->size || count > reader->size - offset)
        return nullptr;
    return reader->data + offset;
}

// A string-table entry, NUL-terminated inside the table; none when the
// offset lies outside it or the text runs past its end.
const char *StringTableEntry(const COFFReader *reader, uint32_t offset)
{
    if (offset >= reader->stringTableSize)
        return nullptr;
    const uint8_t *table = At(reader, reader->stringTablePos, reader->stringTableSize);
    if (!table)
        return nullptr;
    const void *end = std::memchr(table + offset, 0, reader->stringTableSize - offset);
    return end ? reinterpret_cast<const char *>(table + offset) : nullptr;
}

NameNode *LongName(COFFReader *reader, uint32_t offset)
{
    const char *text = StringTableEntry(reader, offset);
    if (!text) {
        reader->error(reader, "string table offset (%d) points beyond end of the string table (%d)", int(offset),
                      int(reader->stringTableSize));
        return NameTable_GetNumberedName("<invalid>");
    }
    reader->nameBytes += uint32_t(std::strlen(text) + 1);
    return NameTable_GetNumberedName(text);
}

NameNode *ShortName(COFFReader *reader, const uint8_t *bytes)
{
    char text[9];
    std::memcpy(text, bytes, 8);
    text[8] = 0;
    reader->nameBytes += 9;
    return NameTable_GetNumberedName(text);
}

void DecodeAux(COFFReader *reader, COFFReadSymbol *symbol, const uint8_t *records, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        COFFReadAux &aux = symbol->aux[i];
        const uint8_t *r = records + i * kSymbolSize;
        std::memcpy(aux.raw, r, kSymbolSize);
        uint8_t cls = symbol->storageClass;
        if (cls == 103) {
            if (i == 0) {
                aux.kind = kCOFFAuxFile;
                aux.fileRecords = records;
                // The name fills the records and ends at the first NUL, or
                // at their end.
                uint32_t length = 0;
                while (length < count * kSymbolSize && records[length])
                    length++;
                char *name = static_cast<char *>(Mem_FunctionAlloc(length + 1));
                std::memcpy(name, records, length);
                name[length] = 0;
                aux.fileName = name;
                reader->auxBytes += length + 1;
            } else
                aux.kind = kCOFFAuxContinuation;
            continue;
        }
        if (cls == 105 || (cls == 2 && symbol->section == 0 && symbol->value == 0)) {
            aux.kind = kCOFFAuxWeakExternal;
            aux.tagIndex = COFFRead_GetU32(r);
            aux.characteristics = COFFRead_GetU32(r + 4);
        } else if ((cls == 2 || cls == 3) && (symbol->type & 0xF0) == 0x20 && symbol->section > 0) {
            aux.kind = kCOFFAuxFunction;
            aux.tagIndex = COFFRead_GetU32(r);
            aux.totalSize = COFFRead_GetU32(r + 4);
            aux.lineNumberPointer = COFFRead_GetU32(r + 8);
            aux.nextFunction = COFFRead_GetU32(r + 12);
        } else if (cls == 3) {
            aux.kind = kCOFFAuxSection;
            aux.length = COFFRead_GetU32(r);
            aux.relocCount = COFFRead_GetU16(r + 4);
            aux.lineCount = COFFRead_GetU16(r + 6);
            aux.checksum = COFFRead_GetU32(r + 8);
            aux.number = COFFRead_GetU16(r + 12);
            aux.selection = r[14];
        } else if (cls == 101) {
            aux.kind = kCOFFAuxBeginEnd;
            aux.word1 = COFFRead_GetU32(r);
            aux.line = COFFRead_GetU16(r + 4);
            aux.word2 = COFFRead_GetU16(r + 6);
            aux.word3 = COFFRead_GetU32(r + 8);
            aux.word4 = COFFRead_GetU32(r + 12);
        } else {
            aux.kind = kCOFFAuxUnknown;
            if (i == 0)
                reader->error(reader, "unexpected storage class %d (%s)", int(cls), symbol->name->text);
        }
    }
}

bool ReadRelocations(COFFReader *reader, COFFReadSection *section)
{
    uint32_t count = section->relocCount;
    if (section->characteristics & kSectionRelocOverflow) {
        const uint8_t *first = At(reader, section->relocPointer, kRelocSize);
        uint32_t trueCount = first ? COFFRead_GetU32(first) : 0;
        if (!first || COFFRead_GetU16(first + 8) != 0 || trueCount < 65536 || count != 65535) {
            reader->error(reader, "inconsitency for MS extension of nrelocs > 65535");
            return false;
        }
        count = trueCount;
    }
    if (count == 0)
        return true;
    if (!COFFRead_CheckExtent(reader, section->relocPointer, &count, kRelocSize, "relocation table", section->number))
        return false;
    section->relocCount = count;
    section->relocs = TableAlloc<COFFReadReloc>(reader, count);
    const uint8_t *r = reader->data + section->relocPointer;
    for (uint32_t i = 0; i < count; i++, r += kRelocSize) {
        section->relocs[i].virtualAddress = COFFRead_GetU32(r);
        section->relocs[i].symbolIndex = COFFRead_GetU32(r + 4);
        section->relocs[i].type = COFFRead_GetU16(r + 8);
    }
    return true;
}

// A table of the image named by an RVA: [rva, rva + count * entry) must lie
// in one section's raw data.
const uint8_t *ImageTable(COFFReader *reader, uint32_t rva, uint32_t count, uint32_t entry)
{
    uint64_t need = uint64_t(count) * entry;
    if (need > 0xFFFFFFFFu)
        return nullptr;
    return COFFRead_RVAToBytes(reader, rva, uint32_t(need));
}

// A NUL-terminated text at an RVA inside one section's raw data.
const char *ImageString(COFFReader *reader, uint32_t rva)
{
    COFFReadSection *section = COFFRead_FindSection(reader, rva);
    if (!section || !section->data)
        return nullptr;
    uint32_t offset = rva - section->virtualAddress;
    if (offset >= section->rawSize)
        return nullptr;
    const uint8_t *text = section->data + offset;
    return std::memchr(text, 0, section->rawSize - offset) ? reinterpret_cast<const char *>(text) : nullptr;
}

}  // namespace

void COFFRead_NoReport(COFFReader *, const char *, ...) {}

uint16_t COFFRead_GetU16(const void *at)
{
    const uint8_t *b = static_cast<const uint8_t *>(at);
    return uint16_t(b[0] | (b[1] << 8));
}

uint32_t COFFRead_GetU32(const void *at)
{
    const uint8_t *b = static_cast<const uint8_t *>(at);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void COFFRead_Clear(COFFReader *reader) { *reader = COFFReader{}; }

void COFFRead_Init(COFFReader *reader, COFFReadCallback error, COFFReadCallback warning, const char *name,
                   const void *data, uint32_t size)
{
    COFFRead_Clear(reader);
    reader->error = error ? error : COFFRead_NoReport;
    reader->warning = warning ? warning : COFFRead_NoReport;
    reader->name = name;
    reader->data = static_cast<const uint8_t *>(data);
    reader->size = data ? size : 0;
}

bool COFFRead_CheckExtent(COFFReader *reader, uint32_t start, uint32_t *count, uint32_t entrySize, const char *table,
                          int32_t sectionNumber)
{
    char suffix[32] = "";
    if (sectionNumber >= 0)
        std::snprintf(suffix, sizeof suffix, " in section %d", int(sectionNumber));
    if (start >= reader->size) {
        reader->error(reader, "start point of %s (%d) is past end of object data (%d)%s", table, int(start),
                      int(reader->size), suffix);
        *count = 0;
        return false;
    }
    uint64_t bytes = uint64_t(*count) * entrySize;
    if (uint64_t(start) + bytes <= reader->size)
        return true;
    reader->error(reader, "extent of %s (%u entries, %u bytes) exceeds size of object data (%u bytes)%s", table,
                  unsigned(*count), unsigned(bytes), unsigned(reader->size), suffix);
    uint32_t fit = (reader->size - start) / entrySize;
    if (fit > *count) {
        reader->error(reader, "serious integrity problems (now %d entries?!)", int(fit));
        *count = 0;
        return false;
    }
    *count = fit;
    reader->clamped = 1;
    return true;
}

bool COFFRead_ReadHeaders(COFFReader *reader)
{
    reader->headerOffset = 0;
    reader->isImage = 0;
    reader->isDBG = 0;
    uint32_t offset = 0;
    if (reader->size >= 64 && reader->data[0] == 'M' && reader->data[1] == 'Z')
        offset = COFFRead_GetU32(reader->data + 60);
    uint32_t coff = 0;
    if (const uint8_t *sig = At(reader, offset, 4)) {
        if (sig[0] == 'P' && sig[1] == 'E' && sig[2] == 0 && sig[3] == 0) {
            reader->isImage = 1;
            coff = offset + 4;
        } else if ((sig[0] == 'L' || sig[0] == 'N') && sig[1] == 'E') {
            reader->error(reader, "unsupported COFF variant (%.2s)", reinterpret_cast<const char *>(sig));
            return false;
        } else if (sig[0] == 'D' && sig[1] == 'I' && offset == 0) {
            const uint8_t *h = At(reader, 0, kDBGHeaderSize);
            if (!h) {
                reader->error(reader, "object data is too small to include the COFF header (%d < %d)",
                              int(reader->size), int(kDBGHeaderSize));
                return false;
            }
            reader->headerKind = kCOFFHeaderDBG;
            reader->isDBG = 1;
            reader->dbgSignature = COFFRead_GetU16(h);
            reader->dbgFlags = COFFRead_GetU16(h + 2);
            reader->machine = COFFRead_GetU16(h + 4);
            reader->characteristics = COFFRead_GetU16(h + 6);
            reader->timeStamp = COFFRead_GetU32(h + 8);
            reader->dbgChecksum = COFFRead_GetU32(h + 12);
            reader->dbgImageBase = COFFRead_GetU32(h + 16);
            reader->dbgImageSize = COFFRead_GetU32(h + 20);
            reader->dbgSectionCount = COFFRead_GetU32(h + 24);
            reader->dbgExportedNamesSize = COFFRead_GetU32(h + 28);
            reader->dbgDebugDirectorySize = COFFRead_GetU32(h + 32);
            reader->dbgSectionAlignment = COFFRead_GetU32(h + 36);
            // The section count field of a DBG file holds its flags.
            reader->sectionCount = reader->dbgFlags;
            reader->sectionTablePos = kDBGHeaderSize;
            reader->dbgDataPos = uint32_t(std::min<uint64_t>(
                uint64_t(kDBGHeaderSize) + uint64_t(kSectionHeaderSize) * reader->dbgSectionCount, 0xFFFFFFFFu));
            return true;
        } else
            coff = offset;
    }
    reader->headerOffset = coff;
    uint32_t left = coff < reader->size ? reader->size - coff : 0;
    if (left < kFileHeaderSize) {
        reader->error(reader, "object data is too small to include the COFF header (%d < %d)", int(left),
                      int(kFileHeaderSize));
        return false;
    }
    const uint8_t *h = reader->data + coff;
    reader->machine = COFFRead_GetU16(h);
    reader->sectionCount = COFFRead_GetU16(h + 2);
    if (reader->machine == 0 && reader->sectionCount == 0xFFFF) {
        reader->headerKind = kCOFFHeaderImportObject;
        reader->importVersion = COFFRead_GetU16(h + 4);
        reader->machine = COFFRead_GetU16(h + 6);
        reader->timeStamp = COFFRead_GetU32(h + 8);
        reader->importDataSize = COFFRead_GetU32(h + 12);
        reader->importOrdinalOrHint = COFFRead_GetU16(h + 16);
        reader->importType = COFFRead_GetU16(h + 18);
        reader->sectionCount = 0;
        reader->optionalHeaderPos = coff + kFileHeaderSize;
        reader->sectionTablePos = reader->optionalHeaderPos;
        switch (reader->machine) {
        case 0:
        case 0x14c:
        case 0x14d:
        case 0x14e: break;
        default: reader->error(reader, "unknown machine (0x%04x)", unsigned(reader->machine)); return false;
        }
        if (uint64_t(reader->importDataSize) > left - kFileHeaderSize) {
            uint32_t count = reader->importDataSize;
            if (!COFFRead_CheckExtent(reader, coff + kFileHeaderSize, &count, 1, "import data", -1))
                return false;
            reader->importDataSize = count;
        }
        return true;
    }
    switch (reader->machine) {
    case 0:
    case 0x149:
    case 0x14c:
    case 0x14d:
    case 0x14e: break;
    default: reader->error(reader, "unknown machine (0x%04x)", unsigned(reader->machine)); return false;
    }
    reader->timeStamp = COFFRead_GetU32(h + 4);
    reader->symbolTablePos = COFFRead_GetU32(h + 8);
    reader->symbolCount = COFFRead_GetU32(h + 12);
    reader->optionalHeaderSize = COFFRead_GetU16(h + 16);
    reader->characteristics = COFFRead_GetU16(h + 18);
    if (reader->characteristics & 0x2)
        reader->isImage = 1;
    reader->optionalHeaderPos = coff + kFileHeaderSize;
    reader->sectionTablePos =
        uint32_t(std::min<uint64_t>(uint64_t(reader->optionalHeaderPos) + reader->optionalHeaderSize, 0xFFFFFFFFu));
    return true;
}

bool COFFRead_ReadDataDirectories(COFFReader *reader)
{
    if (reader->headerKind != kCOFFHeaderObjectOrImage || reader->optionalHeaderSize == 0)
        return true;
    uint32_t pos = reader->optionalHeaderPos;
    uint32_t headerSize = reader->optionalHeaderSize;
    // Only what both the declared size and the data hold is read.
    auto field = [&](uint32_t at, uint32_t width) -> const uint8_t * {
        if (at + width > headerSize)
            return nullptr;
        return At(reader, uint64_t(pos) + at, width);
    };
    auto u16 = [&](uint32_t at) -> uint16_t {
        const uint8_t *p = field(at, 2);
        return p ? COFFRead_GetU16(p) : 0;
    };
    auto u32 = [&](uint32_t at) -> uint32_t {
        const uint8_t *p = field(at, 4);
        return p ? COFFRead_GetU32(p) : 0;
    };
    reader->magic = u16(0);
    if (const uint8_t *p = field(2, 2)) {
        reader->linkerMajor = p[0];
        reader->linkerMinor = p[1];
    }
    reader->sizeOfCode = u32(4);
    reader->sizeOfInitializedData = u32(8);
    reader->sizeOfUninitializedData = u32(12);
    reader->entryPoint = u32(16);
    reader->baseOfCode = u32(20);
    reader->baseOfData = u32(24);
    if (headerSize > 28) {
        reader->imageBase = u32(28);
        reader->sectionAlignment = u32(32);
        reader->fileAlignment = u32(36);
        reader->osMajor = u16(40);
        reader->osMinor = u16(42);
        reader->imageMajor = u16(44);
        reader->imageMinor = u16(46);
        reader->subsystemMajor = u16(48);
        reader->subsystemMinor = u16(50);
        reader->win32Version = u32(52);
        reader->sizeOfImage = u32(56);
        reader->sizeOfHeaders = u32(60);
        reader->checksum = u32(64);
        reader->subsystem = u16(68);
        reader->dllCharacteristics = u16(70);
        reader->stackReserve = u32(72);
        reader->stackCommit = u32(76);
        reader->heapReserve = u32(80);
        reader->heapCommit = u32(84);
        reader->loaderFlags = u32(88);
        uint32_t count = u32(92);
        // The directories must lie both in the optional header and in the data.
        uint32_t inHeader = headerSize > 96 ? (headerSize - 96) / 8 : 0;
        if (count > inHeader)
            count = inHeader;
        if (count) {
            uint64_t start = uint64_t(pos) + 96;
            if (start > 0xFFFFFFFFu ||
                !COFFRead_CheckExtent(reader, uint32_t(start), &count, 8, "data directories", -1))
                return false;
            reader->dataDirectories = TableAlloc<COFFDataDirectory>(reader, count);
            for (uint32_t i = 0; i < count; i++) {
                const uint8_t *d = reader->data + start + i * 8;
                reader->dataDirectories[i].rva = COFFRead_GetU32(d);
                reader->dataDirectories[i].size = COFFRead_GetU32(d + 4);
            }
        }
        reader->dataDirectoryCount = count;
    }
    return true;
}

bool COFFRead_ReadSymbols(COFFReader *reader)
{
    if (reader->headerKind == kCOFFHeaderImportObject)
        return true;
    uint32_t count = reader->symbolCount;
    bool ok = true;
    if (count && !COFFRead_CheckExtent(reader, reader->symbolTablePos, &count, kSymbolSize, "symbol table", -1))
        return false;
    reader->symbolEntries = count;

    // The string table follows the symbol table as declared, not as cut.
    uint64_t stringPos = uint64_t(reader->symbolTablePos) + uint64_t(reader->symbolCount) * kSymbolSize;
    reader->stringTableSize = 0;
    if (reader->symbolTablePos && stringPos + 4 <= reader->size) {
        reader->stringTablePos = uint32_t(stringPos);
        uint32_t size = COFFRead_GetU32(reader->data + stringPos);
        if (size == 0)
            size = 4;
        if (reader->isImage) {
            if (stringPos + size <= reader->size)
                reader->stringTableSize = size;
        } else {
            if (!COFFRead_CheckExtent(reader, uint32_t(stringPos), &size, 1, "string table", -1)) {
                size = 4;
                ok = false;
            }
            reader->stringTableSize = size;
        }
    }

    if (count == 0)
        return ok;
    reader->symbols = TableAlloc<COFFReadSymbol *>(reader, count);
    COFFReadSymbol **link = &reader->firstSymbol;
    for (uint32_t i = 0; i < count;) {
        const uint8_t *s = reader->data + reader->symbolTablePos + uint64_t(i) * kSymbolSize;
        COFFReadSymbol *symbol = TableAlloc<COFFReadSymbol>(reader, 1);
        reader->symbolBytes += sizeof(COFFReadSymbol);
        if (COFFRead_GetU32(s) != 0)
            symbol->name = ShortName(reader, s);
        else
            symbol->name = LongName(reader, COFFRead_GetU32(s + 4));
        symbol->value = COFFRead_GetU32(s + 8);
        uint16_t number = COFFRead_GetU16(s + 12);
        symbol->section = number > 0xFEFF ? int32_t(int16_t(number)) : int32_t(number);
        symbol->type = COFFRead_GetU16(s + 14);
        symbol->storageClass = s[16];
        symbol->index = int32_t(i);
        // Auxiliary records that run past the checked table are not read.
        uint32_t aux = std::min<uint32_t>(s[17], count - i - 1);
        symbol->auxCount = uint8_t(aux);
        if (aux) {
            symbol->aux = TableAlloc<COFFReadAux>(reader, aux);
            reader->auxBytes += aux * sizeof(COFFReadAux);
            DecodeAux(reader, symbol, s + kSymbolSize, aux);
        }
        reader->symbols[i] = symbol;
        *link = symbol;
        link = &symbol->next;
        i += 1 + aux;
    }
    return ok;
}

bool COFFRead_ReadLineNumbers(COFFReader *reader, uint32_t sectionNumber)
{
    if (sectionNumber == 0 || sectionNumber > reader->sectionsRead)
        return false;
    COFFReadSection *section = reader->sections[sectionNumber];
    uint32_t count = section->lineCount;
    if (count == 0)
        return true;
    if (!COFFRead_CheckExtent(reader, section->linePointer, &count, kLineSize, "line number table",
                              int32_t(sectionNumber)))
        return false;
    section->lineCount = uint16_t(count);
    section->lines = TableAlloc<COFFReadLine>(reader, count);
    const uint8_t *l = reader->data + section->linePointer;
    for (uint32_t i = 0; i < count; i++, l += kLineSize) {
        section->lines[i].address = COFFRead_GetU32(l);
        section->lines[i].line = COFFRead_GetU16(l + 4);
    }
    return true;
}

void COFFRead_SortRelocations(COFFReader *reader, uint32_t sectionNumber)
{
    if (sectionNumber == 0 || sectionNumber > reader->sectionsRead)
        return;
    COFFReadSection *section = reader->sections[sectionNumber];
    uint32_t n = section->relocCount;
    if (!section->relocs || n == 0)
        return;
    section->relocOrder = TableAlloc<uint32_t>(reader, n);
    bool sorted = true;
    for (uint32_t i = 0; i < n; i++) {
        section->relocOrder[i] = i;
        if (i && section->relocs[i].virtualAddress < section->relocs[i - 1].virtualAddress)
            sorted = false;
    }
    if (!sorted)
        std::stable_sort(section->relocOrder, section->relocOrder + n, [section](uint32_t a, uint32_t b) {
            return section->relocs[a].virtualAddress < section->relocs[b].virtualAddress;
        });
}

bool COFFRead_ReadSections(COFFReader *reader)
{
    reader->sectionsRead = 0;
    if (reader->headerKind == kCOFFHeaderImportObject)
        return true;
    uint32_t count = reader->headerKind == kCOFFHeaderDBG ? reader->dbgSectionCount : reader->sectionCount;
    if (count == 0)
        return true;
    if (!COFFRead_CheckExtent(reader, reader->sectionTablePos, &count, kSectionHeaderSize, "section header table", -1))
        return false;
    reader->sections = TableAlloc<COFFReadSection *>(reader, uint64_t(count) + 1);
    for (uint32_t n = 1; n <= count; n++) {
        const uint8_t *h = reader->data + reader->sectionTablePos + uint64_t(n - 1) * kSectionHeaderSize;
        COFFReadSection *section = TableAlloc<COFFReadSection>(reader, 1);
        section->number = uint16_t(n);
        if (h[0] == '/' && reader->headerKind != kCOFFHeaderDBG) {
            char digits[8];
            std::memcpy(digits, h + 1, 7);
            digits[7] = 0;
            uint32_t offset = 0;
            for (const char *d = digits; *d >= '0' && *d <= '9'; d++)
                offset = offset * 10 + uint32_t(*d - '0');
            section->name = LongName(reader, offset);
        } else
            section->name = ShortName(reader, h);
        section->virtualSize = COFFRead_GetU32(h + 8);
        section->virtualAddress = COFFRead_GetU32(h + 12);
        section->rawSize = COFFRead_GetU32(h + 16);
        section->rawPointer = COFFRead_GetU32(h + 20);
        section->relocPointer = COFFRead_GetU32(h + 24);
        section->linePointer = COFFRead_GetU32(h + 28);
        section->relocCount = COFFRead_GetU16(h + 32);
        section->lineCount = COFFRead_GetU16(h + 34);
        section->characteristics = COFFRead_GetU32(h + 36);
        reader->sections[n] = section;
        reader->sectionsRead = n;
        // A DBG file's section headers are the image's: their file offsets
        // point into the image, not into this file.
        if (reader->headerKind == kCOFFHeaderDBG)
            continue;
        if (!(section->characteristics & kSectionUninitialized) && section->rawSize && section->rawPointer) {
            // Raw data past the end of the data is cut back to what is there.
            uint32_t raw = section->rawSize;
            if (!COFFRead_CheckExtent(reader, section->rawPointer, &raw, 1, "section data", int32_t(n)))
                return false;
            section->rawSize = raw;
            section->data = reader->data + section->rawPointer;
        } else if (!(section->characteristics & kSectionUninitialized))
            section->rawSize = section->rawPointer ? section->rawSize : 0;
        if (!COFFRead_ReadLineNumbers(reader, n))
            return false;
        if (!ReadRelocations(reader, section))
            return false;
        COFFRead_SortRelocations(reader, n);
    }
    return true;
}

void COFFRead_SectionSymbols(COFFReader *reader, COFFReadSection *section)
{
    if (!section || section->symbolsBuilt)
        return;
    section->symbolsBuilt = true;
    uint32_t n = 0;
    for (COFFReadSymbol *s = reader->firstSymbol; s; s = s->next)
        if (s->section == int32_t(section->number))
            n++;
    section->symbolCount = n;
    if (n == 0)
        return;
    section->symbols = static_cast<int32_t *>(Mem_GlobalAlloc(n * sizeof(int32_t)));
    uint32_t i = 0;
    for (COFFReadSymbol *s = reader->firstSymbol; s; s = s->next)
        if (s->section == int32_t(section->number))
            section->symbols[i++] = s->index;
    std::stable_sort(section->symbols, section->symbols + n,
                     [reader](int32_t a, int32_t b) { return reader->symbols[a]->value < reader->symbols[b]->value; });
}

COFFReadSection *COFFRead_FindSection(COFFReader *reader, uint32_t rva)
{
    for (uint32_t n = 1; n <= reader->sectionsRead; n++) {
        COFFReadSection *s = reader->sections[n];
        uint64_t extent = s->virtualSize ? s->virtualSize : s->rawSize;
        if (rva >= s->virtualAddress && uint64_t(rva) < uint64_t(s->virtualAddress) + extent)
            return s;
    }
    return nullptr;
}

const uint8_t *COFFRead_RVAToBytes(COFFReader *reader, uint32_t rva, uint32_t need)
{
    COFFReadSection *s = COFFRead_FindSection(reader, rva);
    if (!s || !s->data)
        return nullptr;
    uint32_t offset = rva - s->virtualAddress;
    if (offset >= s->rawSize || need > s->rawSize - offset)
        return nullptr;
    return s->data + offset;
}

const uint8_t *COFFRead_RVAToOffset(COFFReader *reader, uint32_t rva) { return COFFRead_RVAToBytes(reader, rva, 1); }

bool COFFRead_ReadExports(COFFReader *reader, COFFExportDirectory *directory, const uint8_t *bytes, uint32_t size)
{
    if (!bytes || size < kExportDirectorySize) {
        reader->error(reader, "image export directory is smaller than expected (%d < %d), ignoring", int(size),
                      int(kExportDirectorySize));
        return false;
    }
    directory->characteristics = COFFRead_GetU32(bytes);
    directory->timeStamp = COFFRead_GetU32(bytes + 4);
    directory->majorVersion = COFFRead_GetU16(bytes + 8);
    directory->minorVersion = COFFRead_GetU16(bytes + 10);
    directory->nameRVA = COFFRead_GetU32(bytes + 12);
    directory->ordinalBase = COFFRead_GetU32(bytes + 16);
    directory->functionCount = COFFRead_GetU32(bytes + 20);
    directory->nameCount = COFFRead_GetU32(bytes + 24);
    directory->addressTableRVA = COFFRead_GetU32(bytes + 28);
    directory->nameTableRVA = COFFRead_GetU32(bytes + 32);
    directory->ordinalTableRVA = COFFRead_GetU32(bytes + 36);
    return true;
}

uint32_t COFFRead_ExportOrdinalIndex(COFFReader *reader, const COFFExportDirectory *directory, uint32_t nameIndex)
{
    if (nameIndex >= directory->nameCount)
        return 0;
    const uint8_t *entry = COFFRead_RVAToBytes(reader, directory->ordinalTableRVA + nameIndex * 2u, 2);
    if (!entry || uint64_t(directory->ordinalTableRVA) + uint64_t(nameIndex) * 2 > 0xFFFFFFFFu)
        return 0;
    return COFFRead_GetU16(entry);
}

int32_t COFFRead_FindNameOfOrdinal(COFFReader *reader, const COFFExportDirectory *directory, uint32_t ordinalIndex)
{
    const uint8_t *table = ImageTable(reader, directory->ordinalTableRVA, directory->nameCount, 2);
    if (!table)
        return -1;
    for (uint32_t i = 0; i < directory->nameCount; i++)
        if (COFFRead_GetU16(table + i * 2) == ordinalIndex)
            return int32_t(i);
    return -1;
}

uint32_t COFFRead_ExportAddress(COFFReader *reader, const COFFExportDirectory *directory, uint32_t ordinalIndex)
{
    if (ordinalIndex >= directory->functionCount) {
        reader->error(reader, "export index %d out of range (%d)", int(ordinalIndex), int(directory->functionCount));
        return 0;
    }
    if (uint64_t(directory->addressTableRVA) + uint64_t(ordinalIndex) * 4 > 0xFFFFFFFFu)
        return 0;
    const uint8_t *entry = COFFRead_RVAToBytes(reader, directory->addressTableRVA + ordinalIndex * 4, 4);
    return entry ? COFFRead_GetU32(entry) : 0;
}

const char *COFFRead_ExportName(COFFReader *reader, const COFFExportDirectory *directory, uint32_t nameIndex)
{
    if (nameIndex >= directory->nameCount || uint64_t(directory->nameTableRVA) + uint64_t(nameIndex) * 4 > 0xFFFFFFFFu)
        return nullptr;
    const uint8_t *entry = COFFRead_RVAToBytes(reader, directory->nameTableRVA + nameIndex * 4, 4);
    if (!entry)
        return nullptr;
    uint32_t rva = COFFRead_GetU32(entry);
    if (rva == 0)
        return "<unnamed>";
    return ImageString(reader, rva);
}

COFFExportEntry *COFFRead_BuildExportList(COFFReader *reader, const COFFExportDirectory *directory)
{
    COFFExportEntry *first = nullptr;
    COFFExportEntry **link = &first;
    // Counts beyond what the image can hold are not believed: each function
    // needs 4 bytes of address table, each name 4 bytes of name table.
    uint32_t functions = directory->functionCount;
    uint32_t names = directory->nameCount;
    functions = std::min(functions, reader->size / 4);
    names = std::min(names, reader->size / 4);
    uint8_t *marks = functions ? static_cast<uint8_t *>(Mem_FunctionAlloc(functions)) : nullptr;
    if (marks)
        std::memset(marks, 0, functions);
    bool haveOrdinals = ImageTable(reader, directory->ordinalTableRVA, 1, 2) != nullptr;
    bool haveAddresses = ImageTable(reader, directory->addressTableRVA, 1, 4) != nullptr;
    for (uint32_t i = 0; i < names; i++) {
        const char *name = COFFRead_ExportName(reader, directory, i);
        uint32_t ordinalIndex = haveOrdinals ? COFFRead_ExportOrdinalIndex(reader, directory, i) : 0;
        uint32_t address = haveAddresses ? COFFRead_ExportAddress(reader, directory, ordinalIndex) : 0;
        if (ordinalIndex < functions)
            marks[ordinalIndex] = 1;
        auto *entry = static_cast<COFFExportEntry *>(Mem_GlobalAlloc(sizeof(COFFExportEntry)));
        size_t length = name ? std::strlen(name) : 0;
        char *copy = static_cast<char *>(Mem_GlobalAlloc(uint32_t(length + 1)));
        if (length)
            std::memcpy(copy, name, length);
        copy[length] = 0;
        *entry = COFFExportEntry{copy, address, uint16_t(directory->ordinalBase + ordinalIndex), nullptr};
        *link = entry;
        link = &entry->next;
    }
    for (uint32_t i = std::min(names, functions); i < functions; i++) {
        if (marks[i])
            continue;
        uint32_t address = haveAddresses ? COFFRead_ExportAddress(reader, directory, i) : 0;
        if (address == 0)
            continue;
        auto *entry = static_cast<COFFExportEntry *>(Mem_GlobalAlloc(sizeof(COFFExportEntry)));
        *entry = COFFExportEntry{nullptr, address, uint16_t(directory->ordinalBase + i), nullptr};
        *link = entry;
        link = &entry->next;
    }
    return first;
}
