// The SYM debug-data dump: the compiler's ".SYM$DBG" records and types
// with the names of ".SYM$NAM", as text. The section is read into checked
// host records first, so a damaged section prints nothing of itself.
#include "BackEnd/x86/Linker/DumpParts.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "BackEnd/Common/Import/COFFRead.h"
#include "BackEnd/x86/Linker/Dump.h"
#include "BackEnd/x86/Linker/SymRead.h"

namespace {

constexpr size_t kLineSize = 1024;

const char *const kBasic[18] = {"VOID",   "PSTRING", "ULONG",   "LONG",  "FLOAT10", "BOOLEAN",
                                "UBYTE",  "BYTE",    "CHAR",    "WCHAR", "UWORD",   "WORD",
                                "FLOAT4", "FLOAT8",  "FLOAT12", "COMP",  "CSTRING", "AISTRING"};
const char *const kPointerLike[9] = {"VOIDPTR",  "VOIDHDL", "CHARPTR",   "CHARHDL",   "UCHARPTR",
                                     "UCHARHDL", "FUNC",    "STRINGPTR", "PSTRINGPTR"};
const char *const kRoutineKinds[2] = {"MTE_KIND_PROCEDURE", "MTE_KIND_FUNCTION"};
const char *const kStorageKinds[4] = {"STORAGE_KIND_LOCAL", "STORAGE_KIND_VALUE", "STORAGE_KIND_REFERENCE",
                                      "STORAGE_KIND_WITH"};
const char *const kStorageClasses[12] = {
    "STORAGE_CLASS_REGISTER",       "STORAGE_CLASS_GLOBAL",   "STORAGE_CLASS_FRAME_RELATIVE",
    "STORAGE_CLASS_STACK_RELATIVE", "STORAGE_CLASS_ABSOLUTE", "STORAGE_CLASS_BIGCONST",
    "STORAGE_CLASS_RESOURCE",       "STORAGE_CLASS_A4",       "STORAGE_CLASS_LOGICAL_ADDR",
    "STORAGE_CLASS_VECTOR",         "STORAGE_CLASS_CODE",     "STORAGE_CLASS_CALLER_STACK"};

struct Printer {
    void (*write)(const char *text, int32_t length);
    const std::vector<std::string> *names;

    // Lines are formed in a buffer of fixed size; longer ones are cut.
    __attribute__((format(printf, 2, 3))) void line(const char *format, ...)
    {
        char text[kLineSize];
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (n < 0)
            return;
        if (size_t(n) >= sizeof text)
            n = int(sizeof text - 1);
        write(text, n);
    }
    std::string name(uint32_t n) const
    {
        int32_t v = int32_t(n);
        if (v >= 1 && size_t(v) < names->size())
            return "\"" + (*names)[size_t(v)].substr(0, kLineSize / 4) + "\"(" + std::to_string(v) + ")";
        return std::to_string(v);
    }
};

std::string typeText(uint32_t t)
{
    int32_t v = int32_t(t);
    if (v >= 0 && v <= 17)
        return std::string(kBasic[v]) + "(" + std::to_string(v) + ")";
    if (v >= 100 && v <= 108)
        return std::string(kPointerLike[v - 100]) + "(" + std::to_string(v) + ")";
    if (t == 0x80000000u)
        return "0x80000000";
    return std::to_string(v);
}

const char *tableText(const char *const *table, int size, uint8_t byte)
{
    int8_t v = int8_t(byte);
    return v >= 0 && v < size ? table[v] : "INVALID SYM DATA";
}

void printType(Printer &p, const SymReadType &t)
{
    long number = t.number;
    switch (t.kind) {
    case 0:
        p.line("%ld: LOCTYPE_POINTER, base type=%s, count=%ld%s", number, typeText(t.f[1]).c_str(),
               long(int16_t(t.f[0])), "\n");
        break;
    case 1:
        p.line("%ld: LOCTYPE_ARRAY, size=%ld, elem size=%ld, type=%s%s", number, long(int32_t(t.f[0])),
               long(int32_t(t.f[1])), typeText(t.f[2]).c_str(), "\n");
        break;
    case 2:
        p.line("%ld: LOCTYPE_STRUCT, name=%s, %hd members, size=%ld%s", number, p.name(t.f[0]).c_str(),
               short(t.members.size()), long(int32_t(t.f[1])), "\n");
        for (const SymReadMember &m : t.members) {
            if (SymRead_IsBitfield(m)) {
                // The packed word: type in the upper half, the end bit in
                // bits 8-15, the start bit in bits 0-7; the offset is
                // complemented.
                uint32_t type = uint32_t(int32_t(int16_t(m.type >> 16)));
                p.line("  name=%s, type=%s, offset=%ld, startBit=%ld, endBit=%ld%s", p.name(m.name).c_str(),
                       typeText(type).c_str(), long(~int32_t(m.value)), long(m.type & 0xFF), long((m.type >> 8) & 0xFF),
                       "\n");
            } else {
                p.line("  name=%s, type=%s, offset=%ld%s", p.name(m.name).c_str(), typeText(m.type).c_str(),
                       long(int32_t(m.value)), "\n");
            }
        }
        break;
    case 3:
        p.line("%ld: LOCTYPE_ENUM, %s, base type=%s, %hd members%s", number, p.name(t.f[0]).c_str(),
               typeText(uint32_t(int32_t(int16_t(t.f[1])))).c_str(), short(t.members.size()), "\n");
        for (const SymReadMember &m : t.members)
            p.line("  name=%s, value=%ld%s", p.name(m.name).c_str(), long(int32_t(m.value)), "\n");
        break;
    case 4:
        p.line("%ld: LOCTYPE_PARRAY, %s, index type=%s, elem type=%s, size=%ld%s", number, p.name(t.f[4]).c_str(),
               typeText(t.f[2]).c_str(), typeText(t.f[3]).c_str(), long(int32_t(t.f[1])), "\n");
        break;
    case 5:
        p.line("%ld: LOCTYPE_RANGE, %s, base type=%s, range=%ld..%ld, size=%ld%s", number, p.name(t.f[0]).c_str(),
               typeText(t.f[1]).c_str(), long(int32_t(t.f[3])), long(int32_t(t.f[4])), long(int32_t(t.f[2])), "\n");
        break;
    case 6:
        p.line("%ld: LOCTYPE_SET, %s, base type=%s, size=%ld%s", number, p.name(t.f[0]).c_str(),
               typeText(t.f[1]).c_str(), long(int32_t(t.f[2])), "\n");
        break;
    case 7:
        p.line("%ld: LOCTYPE_PENUM, %s, %hd constants%s", number, p.name(t.f[0]).c_str(), short(t.members.size()),
               "\n");
        for (const SymReadMember &m : t.members)
            p.line("  name=%s, value=%ld%s", p.name(m.name).c_str(), long(m.value), "\n");
        break;
    case 8:
        p.line("%ld: LOCTYPE_STRING, %s, size=%ld%s", number, p.name(t.f[1]).c_str(), long(int32_t(t.f[0])), "\n");
        break;
    default: break;
    }
}

void printChunk(Printer &p, const SymReadChunk &c)
{
    switch (c.kind) {
    case 0:
    case 1:
        p.line("\n");
        p.line("%s", kRoutineKinds[c.kind]);
        p.line("\n");
        p.line("section name: %s, index: %d, decloffset: %d\n", p.name(c.name).c_str(), int(c.section),
               int(c.declOffset));
        for (const auto &pair : c.pairs)
            p.line("code offset: %5ld source offset: %5ld%s", long(int32_t(pair.first)), long(int32_t(pair.second)),
                   "\n");
        p.line("code offset: %5ld source offset: %5ld%s", -1L, long(int32_t(c.endOffset)), "\n");
        p.line("code size:   %5ld\n\n", long(int32_t(c.codeSize)));
        if (c.vars.size() == 1)
            p.line("1 variable%s", "\n");
        else
            p.line("%ld variables%s", long(c.vars.size()), "\n");
        for (const SymReadVar &v : c.vars) {
            p.line("%s, type=%s%s", p.name(v.name).c_str(), typeText(v.type).c_str(), "\n");
            p.line("%s, %s, %ld%s", tableText(kStorageKinds, 4, v.kind), tableText(kStorageClasses, 12, v.storage),
                   long(int32_t(v.value)), "\n");
        }
        break;
    case 2:
        p.line("%s, type=%s%s", p.name(c.name).c_str(), typeText(c.type).c_str(), "\n");
        p.line("decloffset=%ld, section=%u, isstatic=%s, %ld%s", long(int32_t(c.declOffset)), unsigned(c.section),
               c.isStatic ? "yes" : "no", long(int32_t(c.value)), "\n");
        break;
    case 3:
        p.line("source break:  ");
        if (!c.name)
            p.line("\n");
        else
            p.line("filepath=%s, moddate=%ld\n", p.name(c.name).c_str(), long(int32_t(c.date)));
        break;
    default: break;
    }
}

}  // namespace

SymReadData Dump_ConvertSymData(const uint8_t *data, uint32_t size)
{
    SymReadData out;
    std::string error;
    if (!SymRead_Parse(data, size, &out, &error)) {
        Dump_Error("%s", error.c_str());
        Dump_AbortSection();
    }
    return out;
}

void Dump_DumpSymData(const COFFReadSection *section, const COFFReadSection *names,
                      void (*write)(const char *text, int32_t length))
{
    if (!section || !names || !write)
        return;
    SymReadData data = Dump_ConvertSymData(section->data, section->data ? section->rawSize : 0);
    std::vector<std::string> nameTable;
    std::string detail;
    if (!SymRead_Names(names->data, names->data ? names->rawSize : 0, &nameTable, &detail)) {
        Dump_Error("SYM data appears to be corrupt\n");
        Dump_AbortSection();
    }
    Printer p{write, &nameTable};
    p.line("%sTypes: %ld total%s", "\n", long(data.typeCount), "\n");
    for (const SymReadType &t : data.types)
        printType(p, t);
    if (data.illegalType)
        p.line("illegal type record%s", "\n");
    for (const SymReadChunk &c : data.chunks)
        printChunk(p, c);
    p.line("\n\n");
}
