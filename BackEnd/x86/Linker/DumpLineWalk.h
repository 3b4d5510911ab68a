// The line-number walker: hands out an object's line information one piece
// at a time, as iterator records, through a callback. The dump's source
// interleaving and the linker's undefined-symbol report both use it.
#pragma once

#include <cstdint>

struct COFFReader;
struct COFFReadSymbol;

enum : uint32_t {
    kLineFileName = 0x0001,
    kLineLoPc = 0x0002,
    kLineHiPc = 0x0004,
    kLineSection = 0x0008,
    kLineLinesSection = 0x0010,
    kLineLineLo = 0x0020,
    kLineLineHi = 0x0040,
    kLineLines = 0x0080,
    kLineNumLines = 0x0100,
    kLineSymForm = 0x0800,
    kLineBaseAddr = 0x1000,
    kLineBaseLine = 0x2000,
};

struct COFF_Iterator {
    uint32_t flags;
    const char *file_name;
    uint32_t base_addr;
    uint32_t base_line;
    uint32_t lo_pc;
    uint32_t hi_pc;
    uint32_t line_lo;
    uint32_t line_hi;
    uint32_t lines;
    uint32_t line_index;
    uint32_t num_lines;
    uint32_t shndx;
    uint32_t lines_shndx;
};

using COFFLineCallback = int (*)(const COFF_Iterator *record, void *context);

void Dump_FindSymbolSourceLine(COFFReader *object, COFFLineCallback callback, void *context);
int COFF_DecodeSymbolLineInfo(COFFReader *object, COFFReadSymbol *symbol, COFF_Iterator *record,
                              COFFLineCallback callback, void *context);
