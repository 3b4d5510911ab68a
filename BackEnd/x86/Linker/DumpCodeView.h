// What the three CodeView dumps share (objects' .debug$S and .debug$T
// sections, an image's or DBG file's CodeView blob): the one dump state
// with its index of type leaves, the line builder of indented
// label-and-value lines, the name tables of the format's codes and the
// C-like descriptions of types. Every read goes through a CvReader bounded
// by its record, section or blob; a read that would leave it throws
// CvDamaged, which the entry points turn into an error line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BackEnd/x86/Linker/DumpParts.h"

struct CvTypeEntry {
    const uint8_t *leaf = nullptr;  // its 16-bit length first
    uint32_t size = 0;              // the whole record: length + 2
    bool hasFull = false, hasLast = false;
    std::string full, last;
    // The deepest description tried that gave only the type's number, per
    // form (brief, full); a shallower try cannot do better.
    int32_t failedDepth[2] = {-1, -1};
    // The size an array element of this type has, once known (-1 not yet).
    int64_t elementSize = -1;
};

struct DumpLine {
    char text[1024];
    uint32_t used;
    char prefix[4];
    uint32_t level;
};

struct CvDumpState {
    DumpPrintFn print = nullptr;
    uint32_t errors = 0;
    const uint8_t *data = nullptr;
    uint32_t size = 0;
    uint32_t depth = 4;
    std::vector<CvTypeEntry> types;
    DumpLine line{};
    // A .debug$T record that ran past its section: where the table stops.
    bool typesCut = false;
    uint32_t typesCutAt = 0, typesCutLength = 0;
};
extern CvDumpState gCv;

// A read that would leave its record, section or blob.
struct CvDamaged {
    std::string problem;
};
[[noreturn]] void Dump_CvDamaged(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Reads little-endian fields of the bytes base[0 .. end), from `at`.
struct CvReader {
    const uint8_t *base;
    uint32_t end;
    uint32_t at;

    void Need(uint32_t bytes) const;
    bool Has(uint32_t bytes) const { return at <= end && end - at >= bytes; }
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    // A one-byte length and that many characters.
    std::string Counted();
    // Characters up to a NUL (which is consumed).
    std::string Terminated();
};

// The record at `offset` of base[0 .. size): its 16-bit length fits, and
// so do the length's bytes; the reader spans the record after its length.
CvReader Dump_CvRecord(const uint8_t *base, uint32_t size, uint32_t offset, const char *what);

void Dump_LinePrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Dump_FlushLine();
void Dump_Indent();
void Dump_Outdent();
// Empties the pending line and its indentation (a new dump starts).
void Dump_ClearLine();

void Dump_BuildTypeTable(const uint8_t *data, uint32_t size);
const char *Dump_LeafKindName(uint32_t leaf);
const char *Dump_PrimitiveCName(uint32_t type);
// The type's text, or none; brief is the short form the type leaves use.
const char *Dump_TypeName(bool brief, uint32_t type);
std::string Dump_DescribeType(CvTypeEntry *entry, const std::string &fallback, int32_t depth, bool brief);
const char *Dump_ProcFlagsText(uint8_t flags);
const char *Dump_MemberAttrText(uint16_t attributes);
// "const volatile unaligned" as the modifier's bits have them, "<none>" for none.
std::string Dump_ModifierText(uint16_t attributes);
const char *Dump_RegisterText(uint32_t code);
// Appends the numeric leaf at the reader to the pending line; returns the
// bytes it takes (the leaf word included) and leaves the reader after it.
uint32_t Dump_PrintNumericLeaf(CvReader &r);
// The value of the numeric leaf at the reader (0 for the real forms), the
// reader left after it.
uint64_t Dump_NumericValue(CvReader &r);

// Leaves whose names end in a NUL instead of starting with a length.
inline bool Dump_NulNamedLeaf(uint32_t leaf)
{
    return leaf == 0x1504 || leaf == 0x1505 || leaf == 0x1506 || leaf == 0x150d;
}

// The record dumps (DumpCodeViewRecords) the image dump calls.
uint32_t Dump_DumpSymbolRecord(const uint8_t *symbols, uint32_t size, uint32_t number, uint32_t offset);
uint32_t Dump_DumpTypeLeaf(const uint8_t *leaves, uint32_t size, uint32_t number, uint32_t offset);
