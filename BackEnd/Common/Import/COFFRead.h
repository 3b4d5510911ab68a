// The COFF and PE reader: turns a COFF object, a PE image, a short import
// record or a separate debug (DBG) file that lies whole in memory into
// host-order records. Every table is checked against the size of the data;
// what does not fit is reported through the caller's callbacks and cut back.
// Tables come from the per-function pool, export entries and section symbol
// lists from the global pool; nothing is freed one by one.
#pragma once

#include <cstdint>

struct NameNode;
struct COFFReader;

// printf-style: (reader, format, arguments).
using COFFReadCallback = void (*)(COFFReader *reader, const char *format, ...);

struct COFFReadReloc {
    uint32_t virtualAddress;
    uint32_t symbolIndex;
    uint16_t type;
};

struct COFFReadLine {
    uint32_t address;  // the function's symbol index when line is 0
    uint16_t line;
};

enum COFFReadAuxKind : uint8_t {
    kCOFFAuxUnknown = 0,
    kCOFFAuxContinuation = 1,
    kCOFFAuxIgnored = 2,
    kCOFFAuxFile = 3,
    kCOFFAuxWeakExternal = 4,
    kCOFFAuxSection = 5,
    kCOFFAuxFunction = 6,
    kCOFFAuxBeginEnd = 7,
};

// One auxiliary record: its raw bytes and the fields its kind decodes.
struct COFFReadAux {
    uint8_t kind;
    uint8_t raw[18];
    // file (kind 3): all of the symbol's auxiliary bytes and the name in them
    const uint8_t *fileRecords;
    const char *fileName;
    // weak external (4) and function (6)
    uint32_t tagIndex;
    uint32_t characteristics;  // weak external
    // section definition (5)
    uint32_t length;
    uint16_t relocCount;
    uint16_t lineCount;
    uint32_t checksum;
    uint16_t number;
    uint8_t selection;
    // function (6)
    uint32_t totalSize;
    uint32_t lineNumberPointer;
    uint32_t nextFunction;
    // begin/end function (7)
    uint32_t word1;
    uint16_t line;
    uint16_t word2;
    uint32_t word3;
    uint32_t word4;
};

struct COFFReadSymbol {
    NameNode *name;
    uint32_t value;
    // 1..0xFEFF a section's number; the reserved numbers above as negatives
    // (-1 absolute, -2 debug).
    int32_t section;
    uint16_t type;
    uint8_t storageClass;
    uint8_t auxCount;
    COFFReadAux *aux;
    COFFReadSymbol *next;
    int32_t index;
    uint8_t uniqueMark;  // owned by the dumpers
};

struct COFFReadSection {
    NameNode *name;
    uint32_t virtualSize;
    uint32_t virtualAddress;
    uint32_t rawSize;  // cut back to the data when it runs past the end
    uint32_t rawPointer;
    uint32_t relocPointer;
    uint32_t linePointer;
    uint32_t relocCount;
    uint16_t lineCount;
    uint32_t characteristics;
    const uint8_t *data;  // none for uninitialised data
    COFFReadReloc *relocs;
    COFFReadLine *lines;
    uint32_t *relocOrder;
    int32_t *symbols;  // built by COFFRead_SectionSymbols
    uint32_t symbolCount;
    bool symbolsBuilt;
    uint16_t number;
};

struct COFFDataDirectory {
    uint32_t rva;
    uint32_t size;
};

struct COFFExportDirectory {
    uint32_t characteristics;
    uint32_t timeStamp;
    uint16_t majorVersion;
    uint16_t minorVersion;
    uint32_t nameRVA;
    uint32_t ordinalBase;
    uint32_t functionCount;
    uint32_t nameCount;
    uint32_t addressTableRVA;
    uint32_t nameTableRVA;
    uint32_t ordinalTableRVA;
};

struct COFFExportEntry {
    const char *name;  // none for an export by ordinal only
    uint32_t address;
    uint16_t ordinal;
    COFFExportEntry *next;
};

enum COFFHeaderKind : uint8_t {
    kCOFFHeaderObjectOrImage = 0,
    kCOFFHeaderImportObject = 1,
    kCOFFHeaderDBG = 2,
};

struct COFFReader {
    COFFReadCallback error;
    COFFReadCallback warning;
    const uint8_t *data;
    uint32_t size;
    const char *name;  // the caller's user word: the file name its callbacks print
    uint8_t clamped;

    // File header (or the import-object / DBG header's values).
    uint16_t machine;
    uint16_t sectionCount;
    uint32_t timeStamp;
    uint32_t symbolTablePos;
    uint32_t symbolCount;
    uint16_t optionalHeaderSize;
    uint16_t characteristics;

    // Import-object header.
    uint16_t importVersion;
    uint32_t importDataSize;
    uint16_t importOrdinalOrHint;
    uint16_t importType;  // bits 0-1 import type, bits 2-4 name type

    // DBG header.
    uint16_t dbgSignature;
    uint16_t dbgFlags;
    uint32_t dbgChecksum;
    uint32_t dbgImageBase;
    uint32_t dbgImageSize;
    uint32_t dbgSectionCount;
    uint32_t dbgExportedNamesSize;
    uint32_t dbgDebugDirectorySize;
    uint32_t dbgSectionAlignment;

    uint8_t headerKind;

    COFFReadSection **sections;  // 1-based
    uint32_t sectionsRead;

    COFFReadSymbol **symbols;  // by symbol-table index; auxiliary slots null
    COFFReadSymbol *firstSymbol;
    uint32_t symbolEntries;
    uint32_t stringTablePos;
    uint32_t stringTableSize;

    uint32_t optionalHeaderPos;
    uint32_t sectionTablePos;
    uint32_t dbgDataPos;

    // Optional header.
    uint16_t magic;
    uint8_t linkerMajor;
    uint8_t linkerMinor;
    uint32_t sizeOfCode;
    uint32_t sizeOfInitializedData;
    uint32_t sizeOfUninitializedData;
    uint32_t entryPoint;
    uint32_t baseOfCode;
    uint32_t baseOfData;
    uint32_t imageBase;
    uint32_t sectionAlignment;
    uint32_t fileAlignment;
    uint16_t osMajor, osMinor, imageMajor, imageMinor, subsystemMajor, subsystemMinor;
    uint32_t win32Version;
    uint32_t sizeOfImage;
    uint32_t sizeOfHeaders;
    uint32_t checksum;
    uint16_t subsystem;
    uint16_t dllCharacteristics;
    uint32_t stackReserve, stackCommit, heapReserve, heapCommit;
    uint32_t loaderFlags;
    uint32_t dataDirectoryCount;
    COFFDataDirectory *dataDirectories;

    uint8_t isImage;
    uint32_t headerOffset;
    uint8_t isDBG;

    uint32_t tableBytes, nameBytes, symbolBytes, auxBytes;
};

uint16_t COFFRead_GetU16(const void *at);
uint32_t COFFRead_GetU32(const void *at);

void COFFRead_Init(COFFReader *reader, COFFReadCallback error, COFFReadCallback warning, const char *name,
                   const void *data, uint32_t size);
void COFFRead_Clear(COFFReader *reader);

bool COFFRead_ReadHeaders(COFFReader *reader);
bool COFFRead_ReadDataDirectories(COFFReader *reader);
bool COFFRead_ReadSymbols(COFFReader *reader);
bool COFFRead_ReadSections(COFFReader *reader);
bool COFFRead_ReadLineNumbers(COFFReader *reader, uint32_t sectionNumber);
void COFFRead_SortRelocations(COFFReader *reader, uint32_t sectionNumber);
void COFFRead_SectionSymbols(COFFReader *reader, COFFReadSection *section);

// Checks that [start, start + count * entrySize) lies in the data; cuts the
// count back (setting the clamped flag) or fails after reporting.
bool COFFRead_CheckExtent(COFFReader *reader, uint32_t start, uint32_t *count, uint32_t entrySize, const char *table,
                          int32_t sectionNumber);

COFFReadSection *COFFRead_FindSection(COFFReader *reader, uint32_t rva);
// The bytes at an RVA, or none when no section's raw data holds it.
const uint8_t *COFFRead_RVAToOffset(COFFReader *reader, uint32_t rva);
// The same, with `need` bytes available from there within the raw data.
const uint8_t *COFFRead_RVAToBytes(COFFReader *reader, uint32_t rva, uint32_t need);

bool COFFRead_ReadExports(COFFReader *reader, COFFExportDirectory *directory, const uint8_t *bytes, uint32_t size);
COFFExportEntry *COFFRead_BuildExportList(COFFReader *reader, const COFFExportDirectory *directory);
uint32_t COFFRead_ExportOrdinalIndex(COFFReader *reader, const COFFExportDirectory *directory, uint32_t nameIndex);
int32_t COFFRead_FindNameOfOrdinal(COFFReader *reader, const COFFExportDirectory *directory, uint32_t ordinalIndex);
uint32_t COFFRead_ExportAddress(COFFReader *reader, const COFFExportDirectory *directory, uint32_t ordinalIndex);
const char *COFFRead_ExportName(COFFReader *reader, const COFFExportDirectory *directory, uint32_t nameIndex);

// The empty callback that replaces a null one.
void COFFRead_NoReport(COFFReader *reader, const char *format, ...);
