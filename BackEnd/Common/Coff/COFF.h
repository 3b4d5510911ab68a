// The COFF object writer: sections, symbols, relocations, line numbers and
// the string table of one i386 COFF object, laid out and written at the end
// of the file's compile.
//
// A function's line numbers come with ".bf", ".lf" and ".ef" symbols and an
// auxiliary record on the function symbol; lines are relative to ".bf".
#pragma once

#include <cstdint>
#include <vector>

struct NameNode;

struct COFFRelocRecord {
    uint32_t offset;
    uint32_t symbol;
    uint16_t type;
};

struct COFFSection {
    char name[8];
    uint32_t rawSize;
    uint32_t characteristics;
    std::vector<uint8_t> *data;  // absent until first use
    std::vector<uint8_t> lines;  // 6-byte line-number records
    uint16_t lineCount;
    NameNode *nameNode;
    uint8_t selection;
    uint16_t number;
    uint16_t associated;
    uint32_t symbol;
    std::vector<COFFRelocRecord> relocs;  // past 65535: the first record holds the count
    COFFSection *next;
};

// The raw-data sums of an image's sections by kind (discardable sections
// are not counted).
struct COFFImageSums {
    uint32_t code;
    uint32_t initialised;
    uint32_t uninitialised;
};

struct COFFSymbol {
    uint8_t name[8];
    uint32_t value;
    int16_t section;
    uint16_t type;
    uint8_t storageClass;
    uint8_t auxCount;
    uint8_t aux[18];
    uint32_t supersededBy;
    NameNode *nameNode;
    // Function and .bf/.ef auxiliary fields; symbol indices are mapped to
    // output indices when the file is written.
    uint32_t auxTag;   // function: its .bf symbol
    uint32_t auxNext;  // .bf: the next function's .bf symbol
    uint16_t auxLine;  // .bf: base line - 1; .ef: last line
};

void COFF_Init();
void COFF_Cleanup();
COFFSection *COFF_CreateSectionHash(NameNode *name, uint32_t characteristics, uint8_t selection, uint16_t associated);
COFFSection *COFF_CreateSection(const char *name, uint32_t characteristics, uint8_t selection, uint16_t associated);
uint16_t COFF_GetSectionNumber(const COFFSection *section);
std::vector<uint8_t> *COFF_GetSectionData(COFFSection *section);
uint32_t COFF_AddSymbol(uint8_t storageClass, NameNode *name, int16_t section, uint32_t value, uint8_t auxCount,
                        bool function);
int32_t COFF_FindSymbol(NameNode *name);
uint32_t COFF_FindOrAddSymbol(uint8_t storageClass, NameNode *name, int16_t section, uint32_t value, uint8_t auxCount,
                              bool function, bool create);
uint32_t COFF_FindOrAddSymbolByName(uint8_t storageClass, const char *name, int16_t section, uint32_t value,
                                    uint8_t auxCount, bool function, bool create);
const char *COFF_GetExtName(uint32_t index);
void COFF_Relocate(COFFSection *section, uint32_t offset, uint32_t symbol, uint16_t type);
void COFF_AddExportDirective(const char *name, bool data);
// The file that the following symbols come from (null: the main file):
// a ".file" record when it changed. The time is not used by this format.
void COFF_SetSourceFile(NameNode *file, uint32_t modificationTime);
void COFF_ResetLineState();
void COFF_AddLine(COFFSection *section, NameNode *file, uint32_t line, uint32_t address);
// Before the lines move into the section: the function symbol's auxiliary
// record, the .bf/.lf/.ef symbols (with .file records where the lines
// change file), and lines made relative to the base line.
void COFF_AddDebug(uint32_t functionSymbol, COFFSection *section);
void COFF_EndFunctionLines(COFFSection *section);
// Lays the object out; the image is the file's object data.
std::vector<uint8_t> EndObj(COFFImageSums *sums = nullptr);
// The symbol record of an index (tests and the debug writers).
const COFFSymbol *COFF_GetSymbol(uint32_t index);
