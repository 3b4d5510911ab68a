// The export, import and debug directories of PE images (and the debug
// directory of DBG files). Every RVA goes through the reader, so a table
// that no section holds gives no entries instead of a wild read.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BackEnd/x86/Linker/DumpParts.h"

namespace {

const DumpOptions &O() { return gDumpOptions; }

// The NUL-terminated text at an RVA, or an empty text.
const char *StringAt(uint32_t rva)
{
    COFFReader *r = &gDump.reader;
    COFFReadSection *s = COFFRead_FindSection(r, rva);
    if (!s || !s->data)
        return "";
    uint32_t offset = rva - s->virtualAddress;
    if (offset >= s->rawSize)
        return "";
    const char *text = reinterpret_cast<const char *>(s->data + offset);
    if (!std::memchr(text, 0, s->rawSize - offset))
        return "";
    return text;
}

bool U32At(uint32_t rva, uint32_t *value)
{
    const uint8_t *at = COFFRead_RVAToBytes(&gDump.reader, rva, 4);
    if (!at)
        return false;
    *value = COFFRead_GetU32(at);
    return true;
}

const char *DebugTypeName(uint32_t type)
{
    static const char *const kNames[] = {"UNKNOWN",       "COFF",      "CODEVIEW",   "FPO",
                                         "MISC",          "EXCEPTION", "FIXUP",      "OMAP_TO_SRC",
                                         "OMAP_FROM_SRC", "BORLAND",   "RESERVED10", "CLSID"};
    static char other[16];
    if (type < 12)
        return kNames[type];
    std::snprintf(other, sizeof other, "0x%08x", unsigned(type));
    return other;
}

// The directory's bytes when its data directory entry has a size and lies
// in the image.
const uint8_t *DirectoryBytes(uint32_t index, uint32_t *size)
{
    COFFReader *r = &gDump.reader;
    if (!r->isImage || index >= r->dataDirectoryCount || !r->dataDirectories)
        return nullptr;
    const COFFDataDirectory &d = r->dataDirectories[index];
    if (d.size == 0)
        return nullptr;
    COFFReadSection *s = COFFRead_FindSection(r, d.rva);
    if (!s || !s->data)
        return nullptr;
    uint32_t offset = d.rva - s->virtualAddress;
    if (offset >= s->rawSize)
        return nullptr;
    *size = std::min(d.size, s->rawSize - offset);
    return s->data + offset;
}

uint32_t FileOffset(const uint8_t *bytes) { return uint32_t(bytes - gDump.reader.data); }

}  // namespace

void Dump_DumpExportDirectory(const uint8_t *bytes, uint32_t size)
{
    COFFReader *r = &gDump.reader;
    COFFExportDirectory d{};
    if (!COFFRead_ReadExports(r, &d, bytes, size)) {
        gDump.dumped |= kDumpedExports;
        return;
    }
    Dump_Print("characteristics       = 0x%08x\n", unsigned(d.characteristics));
    Dump_Print("timedatestamp         = 0x%08x (%s)\n", unsigned(d.timeStamp), Dump_TimeText(d.timeStamp));
    Dump_Print("version               = %d.%d\n", int(d.majorVersion), int(d.minorVersion));
    Dump_Print("DLL name              = 0x%08x (%s)\n", unsigned(d.nameRVA), StringAt(d.nameRVA));
    Dump_Print("ordinal base          = 0x%08x\n", unsigned(d.ordinalBase));
    Dump_Print("numberoffunctions     = 0x%08x\n", unsigned(d.functionCount));
    Dump_Print("numberofnames         = 0x%08x\n", unsigned(d.nameCount));
    Dump_Print("addressoffunctions    = 0x%08x\n", unsigned(d.addressTableRVA));
    Dump_Print("addressofnames        = 0x%08x\n", unsigned(d.nameTableRVA));
    Dump_Print("addressofnameordinals = 0x%08x\n", unsigned(d.ordinalTableRVA));

    // Counts beyond what the image can hold are not believed.
    uint32_t functions = std::min(d.functionCount, r->size / 4);
    uint32_t names = std::min(d.nameCount, r->size / 4);
    const COFFDataDirectory *exportEntry = r->dataDirectoryCount ? &r->dataDirectories[0] : nullptr;
    if (O().verbose) {
        if (!COFFRead_RVAToOffset(r, d.addressTableRVA)) {
            Dump_Error("export address table RVA not found in image (0x%08x)\n", unsigned(d.addressTableRVA));
            Dump_AbortObject();
        }
        if (names && !COFFRead_RVAToOffset(r, d.nameTableRVA)) {
            Dump_Error("export name pointer table RVA not found in image (0x%08x)\n", unsigned(d.nameTableRVA));
            Dump_AbortObject();
        }
        if (names && !COFFRead_RVAToOffset(r, d.ordinalTableRVA)) {
            Dump_Error("export name ordinals pointer table RVA not found in image (0x%08x)\n",
                       unsigned(d.ordinalTableRVA));
            Dump_AbortObject();
        }
        Dump_Print("\n\t\t\t*** Export Address Table ***\n\n");
        Dump_Print("num  address\n\n");
        for (uint32_t i = 0; i < functions; i++) {
            uint32_t entry = 0;
            if (!U32At(d.addressTableRVA + i * 4, &entry) || entry == 0)
                continue;
            if (exportEntry && entry >= exportEntry->rva && entry - exportEntry->rva < exportEntry->size)
                Dump_Print("%-3d  0x%08x (%s)\n", int(i), unsigned(entry), StringAt(entry));
            else
                Dump_Print("%-3d  0x%08x\n", int(i), unsigned(entry));
        }
        Dump_Print("\n\t\t\t*** Export Name Pointer Table ***\n\n");
        Dump_Print("num  address     string\n\n");
        for (uint32_t i = 0; i < names; i++) {
            uint32_t rva = 0;
            U32At(d.nameTableRVA + i * 4, &rva);
            Dump_Print("%-3d  0x%08x  %s\n", int(i), unsigned(rva), rva ? StringAt(rva) : "<NONAME>");
        }
        Dump_Print("\n\t\t\t*** Export Ordinal Table ***\n\n");
        Dump_Print("num  index\n\n");
        for (uint32_t i = 0; i < names; i++)
            Dump_Print("%-3d  0x%04x\n", int(i), unsigned(COFFRead_ExportOrdinalIndex(r, &d, i)));
    }
    Dump_Print("\n\t\t\t*** Exports ***\n\n");
    Dump_Print("hint    ordinal  address     name\n\n");
    std::vector<uint8_t> named(functions, 0);
    for (uint32_t i = 0; i < names; i++) {
        uint32_t k = COFFRead_ExportOrdinalIndex(r, &d, i);
        uint32_t address = COFFRead_ExportAddress(r, &d, k);
        const char *name = COFFRead_ExportName(r, &d, i);
        Dump_Print("0x%04x  %7d  0x%08x  %s\n", unsigned(i), int(k + d.ordinalBase), unsigned(address),
                   name ? name : "");
        if (k < functions)
            named[k] = 1;
    }
    for (uint32_t j = 0; j < functions; j++) {
        if (named[j])
            continue;
        uint32_t entry = 0;
        if (!U32At(d.addressTableRVA + j * 4, &entry) || entry == 0)
            continue;
        Dump_Print("%6s  %7d  0x%08x  <NONAME>\n", "", int(j + d.ordinalBase), unsigned(entry));
    }
    gDump.dumped |= kDumpedExports;
}

void Dump_DumpImportDirectory(const uint8_t *bytes, uint32_t size)
{
    for (uint32_t at = 0; size >= 20 && at <= size - 20; at += 20) {
        const uint8_t *e = bytes + at;
        uint32_t lookup = COFFRead_GetU32(e), time = COFFRead_GetU32(e + 4), forwarder = COFFRead_GetU32(e + 8);
        uint32_t nameRVA = COFFRead_GetU32(e + 12), addresses = COFFRead_GetU32(e + 16);
        if (lookup == 0)
            break;
        const char *dll = StringAt(nameRVA);
        Dump_Print("\n\n\t\t\t*** IMPORT DIRECTORY ***\n\n");
        Dump_Print("originalfirstthunk    = 0x%08x\n", unsigned(lookup));
        if (O().verbose)
            Dump_Print("timedatestamp         = 0x%08x (%s)\n", unsigned(time),
                       time ? Dump_TimeText(time) : "not loaded");
        Dump_Print("forwarderchain        = 0x%08x\n", unsigned(forwarder));
        Dump_Print("DLL name              = 0x%08x (%s)\n", unsigned(nameRVA), dll);
        Dump_Print("firstthunk            = 0x%08x\n", unsigned(addresses));
        Dump_Print("\n");
        if (O().verbose) {
            Dump_Print("\n\t\t\t*** Import Lookup Table (%s) ***\n\n", dll);
            Dump_Print("num  ordinal   hint RVA\n\n");
            uint32_t entry = 0;
            for (uint32_t i = 0; U32At(lookup + i * 4, &entry) && entry; i++) {
                if (entry & 0x80000000u)
                    Dump_Print("%-3d  %d\n", int(i), int(entry & 0x7FFFFFFF));
                else
                    Dump_Print("%-3d            0x%08x\n", int(i), unsigned(entry));
            }
            Dump_Print("\n\t\t\t*** Hint/Name Table (%s) ***\n\n", dll);
            Dump_Print("num  hint     name\n\n");
            for (uint32_t i = 0; U32At(lookup + i * 4, &entry) && entry; i++) {
                if (entry & 0x80000000u)
                    continue;
                const uint8_t *hint = COFFRead_RVAToBytes(&gDump.reader, entry, 2);
                if (!hint) {
                    Dump_Error("import hint index 0x%08x is invalid\n", unsigned(entry));
                    continue;
                }
                Dump_Print("%-3d  0x%04x   %s\n", int(i), unsigned(COFFRead_GetU16(hint)), StringAt(entry + 2));
            }
        }
        Dump_Print("\n\t\t\t*** Import Table (%s) ***\n\n", dll);
        if (time) {
            Dump_Print("DLL has bound imports or is currently loaded in memory\n\n");
            Dump_Print("num  ordinal   hint RVA    address     name\n\n");
        } else
            Dump_Print("num  ordinal   hint RVA    name\n\n");
        uint32_t entry = 0;
        for (uint32_t i = 0; U32At(lookup + i * 4, &entry) && entry; i++) {
            char address[16] = "";
            uint32_t bound = 0;
            if (time && U32At(addresses + i * 4, &bound))
                std::snprintf(address, sizeof address, "0x%08x  ", unsigned(bound));
            if (entry & 0x80000000u)
                Dump_Print("%-3d  %-5d     %10s\n", int(i), int(entry & 0x7FFFFFFF), address);
            else
                Dump_Print("%-3d            0x%08x  %s%s\n", int(i), unsigned(entry), address, StringAt(entry + 2));
        }
        Dump_Print("\n");
    }
    gDump.dumped |= kDumpedImports;
}

void Dump_DumpDebugDirectory(const uint8_t *bytes, uint32_t size)
{
    COFFReader *r = &gDump.reader;
    for (uint32_t at = 0; size >= 28 && at <= size - 28; at += 28) {
        const uint8_t *e = bytes + at;
        uint32_t characteristics = COFFRead_GetU32(e), time = COFFRead_GetU32(e + 4);
        uint16_t major = COFFRead_GetU16(e + 8), minor = COFFRead_GetU16(e + 10);
        uint32_t type = COFFRead_GetU32(e + 12), dataSize = COFFRead_GetU32(e + 16);
        uint32_t rva = COFFRead_GetU32(e + 20), pointer = COFFRead_GetU32(e + 24);
        Dump_Print("\n\n\t\t\t*** DEBUG DIRECTORY ENTRY ***\n\n");
        Dump_Print("characteristics       = 0x%08x\n", unsigned(characteristics));
        Dump_Print("timedatestamp         = 0x%08x (%s)\n", unsigned(time), Dump_TimeText(time));
        Dump_Print("version               = %d.%d\n", int(major), int(minor));
        Dump_Print("debugtype             = %d (%s)\n", int(type), DebugTypeName(type));
        Dump_Print("sizeofdata            = 0x%08x\n", unsigned(dataSize));
        Dump_Print("RVA                   = 0x%08x\n", unsigned(rva));
        Dump_Print("pointertorawdata      = 0x%08x\n", unsigned(pointer));
        Dump_Print("\n");
        if (!O().debug)
            continue;
        const uint8_t *data = nullptr;
        if (uint64_t(pointer) + dataSize > r->size)
            Dump_Error("debug directory extends beyond limits of executable");
        else
            data = r->data + pointer;
        if (type == 2) {
            Dump_Print("\n\n\t\t\t*** CODEVIEW DEBUG INFO ***\n\n");
            if (data)
                Dump_DumpCodeViewImage(data, dataSize, Dump_Print, Dump_HexDump);
            Dump_Print("\n");
        }
        if (O().raw) {
            Dump_Print("\n\n\t\t\t*** RAW DATA (debug data) ***\n\n");
            if (data)
                Dump_HexDump(data, dataSize, pointer, 0);
        }
    }
    gDump.dumped |= kDumpedDebug;
}

void Dump_DumpImageDirectories()
{
    uint32_t size = 0;
    if (!O().symbols && !O().rawAll)
        return;
    if (const uint8_t *bytes = DirectoryBytes(0, &size); bytes && !(gDump.dumped & kDumpedExports)) {
        if (O().symbols) {
            Dump_Print("\n\n\t\t\t*** EXPORT DIRECTORY ***\n\n");
            Dump_DumpExportDirectory(bytes, size);
        }
        if (O().raw && (O().symbols || O().rawAll)) {
            Dump_Print("\n\n\t\t\t*** RAW DATA (export directory) ***\n\n");
            Dump_HexDump(bytes, size, FileOffset(bytes), 0);
        }
    }
    if (!O().symbols)
        return;
    if (const uint8_t *bytes = DirectoryBytes(1, &size); bytes && !(gDump.dumped & kDumpedImports)) {
        Dump_DumpImportDirectory(bytes, size);
        if (O().raw) {
            Dump_Print("\n\n\t\t\t*** RAW DATA (import directory) ***\n\n");
            Dump_HexDump(bytes, size, FileOffset(bytes), 0);
        }
    }
}

void Dump_DumpImageDebugDirectory()
{
    uint32_t size = 0;
    if (!O().debug)
        return;
    if (const uint8_t *bytes = DirectoryBytes(6, &size)) {
        Dump_DumpDebugDirectory(bytes, size);
        if (O().raw) {
            Dump_Print("\n\n\t\t\t*** RAW DATA (debug directory) ***\n\n");
            Dump_HexDump(bytes, size, FileOffset(bytes), 0);
        }
    }
}
