#include "BackEnd/x86/Linker/DumpLineWalk.h"

#include <cstring>
#include <string>

#include "BackEnd/Common/Import/COFFRead.h"
#include "BackEnd/x86/Linker/SymRead.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

const COFFReadAux *FirstAux(const COFFReadSymbol *s, uint8_t kind)
{
    for (uint8_t i = 0; s->aux && i < s->auxCount; i++)
        if (s->aux[i].kind == kind)
            return &s->aux[i];
    return nullptr;
}

const char *NameOf(const COFFReadSymbol *s) { return s->name ? s->name->text : ""; }

const char *Place(const COFF_Iterator *record, const COFFReadSymbol *s)
{
    return record->file_name ? record->file_name : NameOf(s);
}

bool IsFunctionWithCode(const COFFReadSymbol *s)
{
    return s->type == 0x20 && s->section != 0 && (s->storageClass == 2 || s->storageClass == 3);
}

COFFReadSection *SectionOf(COFFReader *object, uint32_t number)
{
    return number >= 1 && number <= object->sectionsRead ? object->sections[number] : nullptr;
}

// The line of entry `index` of a section's line-number table, 0 when none.
uint16_t LineAt(COFFReader *object, COFFReadSection *section, uint32_t index)
{
    if (!section || !section->lines)
        COFFRead_ReadLineNumbers(object, section ? section->number : 0);
    return section && section->lines && index < section->lineCount ? section->lines[index].line : 0;
}

bool gDecodingFunction = false;

struct FunctionScope {
    FunctionScope() { gDecodingFunction = true; }
    ~FunctionScope() { gDecodingFunction = false; }
};

int DecodeBlock(COFFReader *object, COFFReadSymbol *symbol, COFF_Iterator *r, COFFLineCallback callback, void *context)
{
    COFFReadSection *s = SectionOf(object, r->shndx);
    if (symbol->value == 0) {
        r->flags &= ~(kLineLineLo | kLineLineHi | kLineNumLines);
        return 0;
    }
    r->lines += 6 * r->num_lines;
    r->line_index += r->num_lines;
    r->line_lo = uint16_t(r->base_line + LineAt(object, s, r->line_index));
    r->flags |= kLineLineLo | kLineLines | kLineNumLines;
    r->num_lines = symbol->value;
    for (COFFReadSymbol *n = symbol->next; n; n = n->next) {
        if (uint16_t(n->section) > uint16_t(r->shndx))
            return 0;
        if (n->storageClass != 101 || std::strcmp(NameOf(n), ".lf") != 0)
            continue;
        uint32_t last = r->line_index + r->num_lines - 1;
        r->line_hi = uint16_t(r->base_line + LineAt(object, s, last));
        r->flags |= kLineLineHi | kLineLoPc | kLineHiPc;
        uint32_t next = r->line_index + r->num_lines;
        uint32_t address = s && s->lines && next < s->lineCount ? s->lines[next].address : 0;
        for (uint32_t back = next; !address && back > r->line_index;)
            if (s && s->lines && --back < s->lineCount)
                address = s->lines[back].address;
        r->hi_pc = address ? address : (s ? s->rawSize : 0);
        callback(r, context);
        r->lo_pc = r->hi_pc;
        return 0;
    }
    return 0;
}

}  // namespace

int COFF_DecodeSymbolLineInfo(COFFReader *object, COFFReadSymbol *symbol, COFF_Iterator *r, COFFLineCallback callback,
                              void *context)
{
    switch (symbol->storageClass) {
    case 103: {
        const COFFReadAux *file = FirstAux(symbol, kCOFFAuxFile);
        if (!file)
            return 0;
        uint32_t earlier = r->flags;
        r->flags = kLineFileName;
        r->file_name = file->fileName;
        callback(r, context);
        r->flags = earlier & ~(kLineLineLo | kLineLineHi);
        return 0;
    }
    case 2:
    case 3: {
        if (!IsFunctionWithCode(symbol))
            return 0;
        if (!SectionOf(object, uint16_t(symbol->section))) {
            object->error(object, "section %d for symbol %d invalid when looking up source info for '%s'",
                          int(symbol->section), int(symbol->index), Place(r, symbol));
            return 1532;
        }
        const COFFReadAux *function = FirstAux(symbol, kCOFFAuxFunction);
        if (!function || function->tagIndex == 0)
            return 0;
        r->flags = kLineBaseAddr | kLineLoPc | kLineHiPc | kLineSection | kLineLines;
        r->base_addr = 0;
        r->lo_pc = symbol->value;
        r->hi_pc = symbol->value + function->totalSize;
        r->shndx = uint16_t(symbol->section);
        r->lines = function->lineNumberPointer;
        r->line_index = 0;
        if (function->tagIndex >= object->symbolEntries)
            return 1559;
        // A ".bf" index that leads back to a function would decode that
        // function inside itself, without end.
        if (gDecodingFunction)
            return 1676;
        FunctionScope scope;
        for (COFFReadSymbol *s = object->symbols[function->tagIndex]; s; s = s->next) {
            bool end = s->storageClass == 101 && std::strcmp(NameOf(s), ".ef") == 0;
            if (end)
                r->hi_pc = symbol->value + function->totalSize;
            if (int result = COFF_DecodeSymbolLineInfo(object, s, r, callback, context))
                return result;
            if (end) {
                r->lo_pc = r->hi_pc;
                return 0;
            }
        }
        return 0;
    }
    case 101: {
        const char *name = NameOf(symbol);
        const COFFReadAux *mark = FirstAux(symbol, kCOFFAuxBeginEnd);
        if (std::strcmp(name, ".lf") == 0)
            return DecodeBlock(object, symbol, r, callback, context);
        if (!mark)
            return 1676;
        if (std::strcmp(name, ".bf") == 0) {
            if (mark->line == 0) {
                object->error(object, "line number %d unexpected at symbol %d when decoding line info for '%s'", 0,
                              int(symbol->index), Place(r, symbol));
                return 1602;
            }
            r->base_line = mark->line;
            r->flags |= kLineBaseLine;
            r->num_lines = 0;
            return 0;
        }
        if (std::strcmp(name, ".ef") == 0) {
            r->line_hi = mark->line;
            r->flags |= kLineLineHi;
            callback(r, context);
            return 0;
        }
        return 1676;
    }
    default: return 1676;
    }
}

// A function without ".bf" gets the line pairs of its routine in the
// compiler's ".SYM$DBG" section, else its section's COFF line table.
void Dump_FindSymbolSourceLine(COFFReader *object, COFFLineCallback callback, void *context)
{
    const COFFReadSection *symSection = nullptr;
    for (uint32_t n = 1; n <= object->sectionsRead && !symSection; n++) {
        const COFFReadSection *s = object->sections[n];
        if (s && s->name && std::strcmp(s->name->text, ".SYM$DBG") == 0 && (s->data || object->data) && s->rawSize)
            symSection = s;
    }
    // A damaged section gives no routines: the COFF tables serve instead.
    // The bytes are taken from the image the reader reads now: the
    // section's own pointer may belong to an earlier load.
    const uint8_t *symBytes = nullptr;
    if (symSection) {
        symBytes = symSection->data;
        if (object->data && symSection->rawPointer <= object->size &&
            symSection->rawSize <= object->size - symSection->rawPointer)
            symBytes = object->data + symSection->rawPointer;
    }
    SymReadData sym;
    std::string error;
    bool haveSym = symBytes && symSection->rawSize >= 4 && std::memcmp(symBytes, "SYMH", 4) == 0 &&
                   SymRead_Parse(symBytes, symSection->rawSize, &sym, &error);
    COFF_Iterator record{};
    for (uint32_t i = 0; i < object->symbolEntries;) {
        COFFReadSymbol *s = object->symbols[i];
        if (!s) {
            i++;
            continue;
        }
        i += 1u + s->auxCount;
        if (s->storageClass != 103 && s->storageClass != 2 && s->storageClass != 3)
            continue;
        record.flags = 0;
        if (int code = COFF_DecodeSymbolLineInfo(object, s, &record, callback, context))
            object->warning(object, "COFF structure in '%s' is corrupt or esoteric (%d)\n", Place(&record, s), code);
        if (record.flags == 0 && IsFunctionWithCode(s) && haveSym) {
            const SymReadChunk *routine = nullptr;
            for (const SymReadChunk &c : sym.chunks)
                if ((c.kind == 0 || c.kind == 1) && c.section == uint32_t(uint16_t(s->section))) {
                    routine = &c;
                    break;
                }
            if (routine) {
                record.flags = kLineLines | kLineNumLines | kLineSection | kLineLinesSection | kLineSymForm | kLineHiPc;
                record.lines = symSection->rawPointer + routine->pairsOffset;
                record.line_index = 0;
                record.num_lines = uint32_t(routine->pairs.size());
                record.hi_pc = routine->codeSize;
                record.shndx = uint16_t(s->section);
                record.lines_shndx = symSection->number;
                callback(&record, context);
                continue;
            }
        }
        if (record.flags == 0 && IsFunctionWithCode(s)) {
            COFFReadSection *section = SectionOf(object, uint16_t(s->section));
            if (!section)
                continue;
            record.flags = kLineLines | kLineNumLines | kLineSection;
            record.lines = section->linePointer;
            record.line_index = 0;
            record.num_lines = section->lineCount;
            record.shndx = section->number;
            callback(&record, context);
        }
    }
}
