#include "BackEnd/x86/Linker/LinkEXE.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BackEnd/x86/Linker/LinkAll.h"
#include "BackEnd/x86/Linker/LinkBuf.h"
#include "BackEnd/x86/Linker/LinkCV5.h"
#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkSYM.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "BackEnd/x86/Linker/Linki86.h"
#include "FrontEnd/Common/HandleBuffer.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

namespace {

uint8_t gOutputOpened;
LinkBufFile *gImage;
const char *gDisplayName;
uint32_t gPage;
uint16_t gPageCount;
uint16_t gPageEntries[1024];
BaseRelocBlock *gBlocks;
BaseRelocBlock **gBlocksTail;

// The debug directory: its entries as they go into .rdata, and what the
// PE writer fills in once the data behind them is written.
struct DebugDirectory {
    uint8_t table[2 * 28];
    uint32_t count;
    int cv;
    int misc;
    SectionContrib *contribution;
};
DebugDirectory gDebug;
LinkBufFile *gDebugFile;
// What the separate debug file repeats of the image.
struct ImageFacts {
    uint16_t sections;
    uint16_t characteristics;
    uint32_t timeStamp;
    uint32_t sizeOfImage;
    uint32_t exportSize, exportAddress, exportOffset;
    uint32_t relocSize, relocAddress, relocOffset;
};
ImageFacts gFacts;

uint32_t RoundUp(uint32_t value, uint32_t align) { return align ? (value + align - 1) / align * align : value; }

uint32_t Get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void FinishPage()
{
    if (!gPageCount)
        return;
    auto *block = static_cast<BaseRelocBlock *>(Mem_GlobalAlloc(sizeof(BaseRelocBlock)));
    block->page = gPage;
    block->count = gPageCount;
    block->entries = static_cast<uint16_t *>(Mem_GlobalAlloc(sizeof(uint16_t) * gPageCount));
    std::copy(gPageEntries, gPageEntries + gPageCount, block->entries);
    block->next = nullptr;
    *gBlocksTail = block;
    gBlocksTail = &block->next;
    gPageCount = 0;
}

OutputSection *FinalSection(OutputSection *s)
{
    while (s && s->mergeTarget)
        s = s->mergeTarget;
    return s;
}

void RelocError(const char *symbol, const char *detail, uint32_t type, const SectionContrib *c)
{
    linkError = 1;
    const char *module = c->module && c->module->name ? c->module->name : "";
    Linker_Report(2, 34, unsigned(type), symbol && symbol[0] ? symbol : module, detail, module);
}

void PutName8(const char *name)
{
    char field[8] = {};
    for (int i = 0; i < 8 && name[i]; i++)
        field[i] = name[i];
    LinkBuf_PutBytes(field, 8);
}

void WriteSectionHeader(const char *name, uint32_t virtualSize, uint32_t address, uint32_t rawSize, uint32_t rawPointer,
                        uint32_t characteristics)
{
    PutName8(name);
    LinkBuf_PutLong(virtualSize);
    LinkBuf_PutLong(address);
    LinkBuf_PutLong(rawSize);
    LinkBuf_PutLong(rawPointer);
    LinkBuf_PutLong(0);
    LinkBuf_PutLong(0);
    LinkBuf_PutWord(0);
    LinkBuf_PutWord(0);
    LinkBuf_PutLong(characteristics);
}

void LinkEXE_WriteSectionHeaders()
{
    for (OutputSection *s = gLinkSections; s; s = s->next) {
        if (s->characteristics & 0x800)
            continue;
        bool bss = (s->characteristics & 0x80) && !(s->characteristics & 0x60) && !gLinkSettings.zeroBss;
        WriteSectionHeader(s->name, s->size, s->address, bss ? 0 : RoundUp(s->size, gLinkSettings.fileAlign),
                           bss ? 0 : s->filePosition, s->characteristics & ~(0x00F00000u | 0x1000u));
    }
}

// The contributions whose bytes are at hand come first; the rest follow in
// file order, which keeps reloads of evicted object data low.
bool LinkEXE_CompareContribs(SectionContrib *a, SectionContrib *b)
{
    bool readyA = LinkFile_IsContribDataReady(a), readyB = LinkFile_IsContribDataReady(b);
    if (readyA != readyB)
        return readyA;
    return a->fileOffset < b->fileOffset;
}

void LinkEXE_WriteChecksum()
{
    Msg_ShowStatus(gLinkerRequest.messages, 25);
    int fd = LinkBuf_ReleaseBuffers(gImage);
    uint32_t size = gImage->size;
    std::vector<uint8_t> piece(4096);
    uint32_t sum = 0;
    for (uint32_t at = 0; at < size; at += 4096) {
        uint32_t n = std::min<uint32_t>(4096, size - at);
        if (int err = PluginOS_ReadAt(fd, int32_t(at), piece.data(), int32_t(n))) {
            linkError = 1;
            Linker_ReportWithLine(2, kLinkMsgErrorReading, Msg_ErrnoText(err), gDisplayName);
            return;
        }
        sum = LinkEXE_ChecksumWords(sum, piece.data(), n);
    }
    LinkBuf_PatchLong(0x80 + 0x58, (sum & 0xFFFF) + size);
    LinkBuf_Seek(size);
}

// The key symbol of every COFF contribution that stands for itself, at its
// place in the image, behind the section bytes; the file header is patched
// to point at the table when it holds any. Value is the offset in the
// output section, as readers of image symbols add the section's address
// themselves.
void WriteCoffSymbols()
{
    uint32_t start = LinkBuf_Tell();
    HandleBuffer strings{};
    if (HandleBuffer_Init(&strings, 4096) != 0)
        Link_OutOfMemory();
    HandleBuffer_AppendLong(&strings, 0);
    uint32_t count = 0;
    for (OutputSection *s = gLinkSections; s; s = s->next) {
        if (s->characteristics & 0x800)
            continue;
        Linker_CheckUserBreak();
        for (SectionGroup *g = s->groups; g; g = g->next)
            for (SectionContrib *c = g->first; c; c = c->next) {
                if (!c->kept || !c->comdatKey || c->selection == 5 || !c->module || !c->module->sectionSymbols)
                    continue;
                uint16_t number = c->section->number;
                COFFReadSymbol *definition = number ? c->module->sectionSymbols[number - 1] : nullptr;
                COFFReadSymbol *key = definition ? definition->next : nullptr;
                while (key && key->section != int32_t(number))
                    key = key->next;
                if (!key || (key->storageClass != 2 && key->storageClass != 3))
                    continue;
                const char *name = key->name ? key->name->text : "";
                size_t length = std::strlen(name);
                if (length <= 8) {
                    PutName8(name);
                } else {
                    LinkBuf_PutLong(0);
                    LinkBuf_PutLong(strings.used);
                    HandleBuffer_AppendData(&strings, name, uint32_t(length + 1));
                }
                LinkBuf_PutLong(c->section->virtualAddress + key->value - s->address);
                LinkBuf_PutWord(s->number);
                LinkBuf_PutWord(key->type);
                LinkBuf_PutByte(key->storageClass);
                LinkBuf_PutByte(0);
                count++;
            }
    }
    uint8_t *table = HandleBuffer_Data(&strings);
    uint32_t size = strings.used;
    table[0] = uint8_t(size);
    table[1] = uint8_t(size >> 8);
    table[2] = uint8_t(size >> 16);
    table[3] = uint8_t(size >> 24);
    LinkBuf_PutBytes(table, size);
    HandleBuffer_Free(&strings);
    if (!count)
        return;
    LinkBuf_PatchLong(0x80 + 12, start);
    LinkBuf_PatchLong(0x80 + 16, count);
}

void InitDebugEntry(uint8_t *entry, uint32_t type)
{
    std::memset(entry, 0, 28);
    Put32(entry + 4, Link_GetTimeStamp());
    Put32(entry + 12, type);
    Put32(entry + 16, 1);
}

// The entries' data positions and sizes, patched into a directory written
// at `directory` in the current output.
void PatchDebugEntries(uint32_t directory, const uint32_t (*placed)[2], uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        LinkBuf_PatchLong(directory + 28 * i + 24, placed[i][0]);
        LinkBuf_PatchLong(directory + 28 * i + 16, placed[i][1]);
    }
}

// The miscellaneous record names the file that holds the debug data: the
// image, or the separate debug file, where readers look for it by this
// name.
void LinkEXE_WriteMiscDebugData(uint32_t start)
{
    const LinkSettings &ls = gLinkSettings;
    LinkBuf_PutLong(1);
    LinkBuf_PutLong(0x110);
    LinkBuf_PutLong(0);
    const char *name = PluginOS_GetFileNamePtr(ls.debugToFile ? ls.debugPath : ls.outputPath);
    size_t n = std::min<size_t>(std::strlen(name), 259);
    LinkBuf_PutBytes(name, uint32_t(n));
    LinkBuf_PutByte(0);
    PadTo(start + 0x110, 0);
}

// The CodeView and miscellaneous data of a debug directory from the
// current position; false when the CodeView data could not be written.
bool WriteDebugData(bool withCodeView, uint32_t (*placed)[2], int cv, int misc)
{
    if (withCodeView) {
        if (cv < 0)
            Linker_InternalError(1, 0, "BackEnd/x86/Linker/LinkEXE", "OutputExe", __LINE__);
        uint32_t start = LinkBuf_Tell();
        if (!WriteModules(start))
            return false;
        placed[cv][0] = start;
        placed[cv][1] = LinkBuf_Tell() - start;
    }
    if (gLinkSettings.debugMisc) {
        if (misc < 0)
            Linker_InternalError(1, 0, "BackEnd/x86/Linker/LinkEXE", "OutputExe", __LINE__);
        while (LinkBuf_Tell() & 3)
            LinkBuf_PutByte(0);
        uint32_t start = LinkBuf_Tell();
        LinkEXE_WriteMiscDebugData(start);
        placed[misc][0] = start;
        placed[misc][1] = LinkBuf_Tell() - start;
    }
    return true;
}

void WriteImageSectionTable()
{
    uint32_t fileAlign = gLinkSettings.fileAlign;
    LinkEXE_WriteSectionHeaders();
    if (gLinkExportCounts.any)
        WriteSectionHeader(".edata", gFacts.exportSize, gFacts.exportAddress, RoundUp(gFacts.exportSize, fileAlign),
                           gFacts.exportOffset, 0x40000040);
    WriteSectionHeader(".reloc", gFacts.relocSize, gFacts.relocAddress, RoundUp(gFacts.relocSize, fileAlign),
                       gFacts.relocOffset, 0x42000040);
}

// The .dbg file: its header, the image's section table (in the image's
// order and count, so that CodeView segment numbers name the same sections
// in both files), its own debug directory, the CodeView and miscellaneous
// data. Every failure fails the link, which then drops the file.
bool WriteSeparateDebugFile()
{
    const LinkSettings &ls = gLinkSettings;
    gDebugFile = LinkBuf_Open(ls.debugPath, ls.outputCreator, ls.outputType);
    if (!gDebugFile)
        return false;
    gLinkOutput = gDebugFile;
    uint8_t table[2 * 28];
    uint32_t count = 0;
    int cv = int(count++);
    InitDebugEntry(table, 2);
    int misc = -1;
    if (ls.debugMisc) {
        misc = int(count++);
        InitDebugEntry(table + 28, 4);
    }
    LinkBuf_PutWord(0x4944);
    LinkBuf_PutWord(0);
    LinkBuf_PutWord(0x14C);
    LinkBuf_PutWord(gFacts.characteristics);
    LinkBuf_PutLong(gFacts.timeStamp);
    LinkBuf_PutLong(0);
    LinkBuf_PutLong(ls.imageBase);
    LinkBuf_PutLong(gFacts.sizeOfImage);
    LinkBuf_PutLong(gFacts.sections);
    LinkBuf_PutLong(0);
    LinkBuf_PutLong(count * 28);
    LinkBuf_PutLong(ls.sectionAlign);
    LinkBuf_PutLong(0);
    LinkBuf_PutLong(0);
    WriteImageSectionTable();
    uint32_t directory = LinkBuf_Tell();
    LinkBuf_PutBytes(table, count * 28);
    uint32_t placed[2][2] = {};
    bool ok = WriteDebugData(true, placed, cv, misc) && !linkError;
    if (ok)
        PatchDebugEntries(directory, placed, count);
    LinkBuf_Close(&gDebugFile);
    gDebugFile = nullptr;
    return ok;
}
}  // namespace

uint32_t LinkEXE_ChecksumWords(uint32_t s, const uint8_t *data, uint32_t size)
{
    for (uint32_t i = 0; i < size; i += 2) {
        uint32_t word = data[i] | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0);
        s = (s & 0xFFFF) + word;
        s = s + (s >> 16);
    }
    return s & 0xFFFF;
}

void LinkEXE_Init()
{
    gOutputOpened = 0;
    gImage = nullptr;
    gPage = 0;
    gPageCount = 0;
    gBlocks = nullptr;
    gBlocksTail = &gBlocks;
    gDebug = DebugDirectory{};
    gDebug.cv = gDebug.misc = -1;
    gDebugFile = nullptr;
    gFacts = ImageFacts{};
}

void LinkEXE_AddBaseReloc(uint32_t address, uint32_t type)
{
    if (address >> 12 != gPage || gPageCount == 1024) {
        FinishPage();
        gPage = address >> 12;
    }
    gPageEntries[gPageCount++] = uint16_t((address & 0xFFF) + (type << 12));
}

void LinkEXE_CreateDebugDirectory()
{
    const LinkSettings &ls = gLinkSettings;
    gDebug.count = 0;
    gDebug.cv = gDebug.misc = -1;
    if (!ls.writeCodeView)
        return;
    if (!ls.debugToFile) {
        gDebug.cv = int(gDebug.count);
        InitDebugEntry(gDebug.table + 28 * gDebug.count++, 2);
    }
    if (ls.debugMisc) {
        gDebug.misc = int(gDebug.count);
        InitDebugEntry(gDebug.table + 28 * gDebug.count++, 4);
    }
    if (!gDebug.count)
        return;
    auto *section = static_cast<COFFReadSection *>(Mem_GlobalAlloc(sizeof(COFFReadSection)));
    std::memset(section, 0, sizeof *section);
    section->name = NameTable_GetName(".rdata");
    section->rawSize = 28 * gDebug.count;
    section->characteristics = 0x40300040;
    auto *c = static_cast<SectionContrib *>(Mem_GlobalAlloc(sizeof(SectionContrib)));
    std::memset(c, 0, sizeof *c);
    c->section = section;
    c->heldData = gDebug.table;
    c->kept = 1;
    OutputSection *rdata = LinkFile_GetOutputSection(".rdata");
    SectionGroup *g = LinkFile_GetGroup(rdata, "");
    if (!g->first && (rdata->characteristics & 0x0FFFFFFF) == kCharacteristicsUnset)
        rdata->characteristics = 0x40300040;
    c->group = g;
    c->previous = g->last;
    if (g->last)
        g->last->next = c;
    else
        g->first = c;
    g->last = c;
    gDebug.contribution = c;
}

void LinkEXE_ExportOrdinalRange(uint16_t *lowest, uint16_t *highest)
{
    *lowest = 0xFFFF;
    *highest = 0;
    for (ExportEntry *e = gLinkExports; e; e = e->next) {
        *lowest = std::min<uint16_t>(*lowest, uint16_t(e->ordinal));
        *highest = std::max<uint16_t>(*highest, uint16_t(e->ordinal));
    }
}

void DoFixups(SectionContrib *c, uint8_t *bytes)
{
    COFFReadSection *section = c->section;
    ObjectModule *m = c->module;
    if (!m || !section->relocs || !bytes)
        return;
    uint32_t base = gLinkSettings.imageBase;
    if (c->flags & kContribFolded) {
        if (section->relocCount != 1)
            Linker_InternalError(1, 0, "BackEnd/x86/Linker/LinkEXE", "DoFixups", __LINE__);
        const COFFReadReloc &reloc = section->relocs[0];
        if (reloc.type == kRelocFoldJump) {
            SectionContrib *kept = LinkAll_FollowFolded(c, 20);
            if (!c->foldJump || !c->foldJump->target || !kept || kept == c)
                Linker_InternalError(1, 0, "BackEnd/x86/Linker/LinkEXE", "DoFixups", __LINE__);
            uint8_t *field = bytes + reloc.virtualAddress;
            uint32_t target = c->foldJump->target->value + kept->section->virtualAddress;
            Put32(field, Get32(field) + target - (section->virtualAddress + reloc.virtualAddress + 4));
            return;
        }
    }
    uint32_t first = (section->characteristics & 0x01000000) ? 1 : 0;
    for (uint32_t i = first; i < section->relocCount; i++) {
        const COFFReadReloc &reloc = section->relocs[section->relocOrder ? section->relocOrder[i] : i];
        if (reloc.type == kRelocFoldJump)
            Linker_InternalError(0, 0, "BackEnd/x86/Linker/LinkEXE", "DoFixups", __LINE__);
        COFFReadSymbol *coff =
            reloc.symbolIndex < m->reader.symbolEntries ? m->reader.symbols[reloc.symbolIndex] : nullptr;
        if (!coff)
            Linker_InternalError(0, 0, "BackEnd/x86/Linker/LinkEXE", "DoFixups", __LINE__);
        const char *symbolName = coff->name ? coff->name->text : "";
        uint32_t size = reloc.type == 10 ? 2 : 4;
        if (reloc.virtualAddress > section->rawSize || section->rawSize - reloc.virtualAddress < size) {
            RelocError(symbolName, "???", reloc.type, c);
            return;
        }
        SectionContrib *target = nullptr;
        uint32_t T = 0;
        bool relative = false;
        switch (coff->storageClass) {
        case 2:
        case 105: {
            uint8_t inSection = 0;
            LinkSymbol *s = LinkSYM_SymbolOfIndex(m, reloc.symbolIndex, &T, &inSection);
            if (!s || (!s->contribution && !s->value)) {
                LinkSYM_NoteUndefinedReference(symbolName, c, &reloc);
                continue;
            }
            relative = inSection;
            target = inSection ? s->contribution : nullptr;
            if (target) {
                SectionContrib *landing = LinkAll_FollowFolded(target, reloc.type);
                T = T - target->section->virtualAddress + landing->section->virtualAddress;
                target = landing;
            }
            break;
        }
        case 3:
        case 6:
            if (coff->section == -1) {
                T = coff->value;
                break;
            }
            target = coff->section > 0 && uint32_t(coff->section) <= m->reader.sectionsRead
                         ? m->contributions[coff->section - 1]
                         : nullptr;
            target = LinkAll_FollowFolded(target, reloc.type);
            if (!target) {
                char number[16];
                std::snprintf(number, sizeof number, "%d", int(coff->section));
                RelocError(symbolName, number, reloc.type, c);
                continue;
            }
            T = coff->value + target->section->virtualAddress;
            relative = true;
            break;
        case 104:
            target = LinkFile_FindContribution(symbolName, m);
            if (!target) {
                linkError = 1;
                Linker_Report(2, 35, m->name ? m->name : "", symbolName, m->name ? m->name : "");
                continue;
            }
            target = LinkAll_FollowFolded(target, reloc.type);
            T = target->section->virtualAddress;
            relative = true;
            break;
        default: RelocError(symbolName, "???", reloc.type, c); continue;
        }
        uint8_t *field = bytes + reloc.virtualAddress;
        uint32_t value = Get32(field);
        uint32_t place = section->virtualAddress + reloc.virtualAddress;
        switch (reloc.type) {
        case 0:
            // Absolute: the field is left as it is.
            break;
        case 7: Put32(field, value + T); break;
        case 6: Put32(field, value + T + (relative ? base : 0)); break;
        case 10: {
            OutputSection *out = target ? FinalSection(target->group->section) : nullptr;
            if (!out) {
                RelocError(symbolName, "section number", reloc.type, c);
                continue;
            }
            field[0] = uint8_t(out->number);
            field[1] = uint8_t(out->number >> 8);
            break;
        }
        case 11: {
            // Relative to the output section that holds the target after
            // merges, whatever the name of the contribution's own section.
            OutputSection *out = target ? FinalSection(target->group->section) : nullptr;
            if (!out) {
                RelocError(symbolName, "location inside section", reloc.type, c);
                continue;
            }
            Put32(field, value + T - out->address);
            break;
        }
        case 20: Put32(field, value + T - (relative ? 0 : base) - (place + 4)); break;
        default: RelocError(symbolName, "???", reloc.type, c); return;
        }
    }
}

void LinkEXE_CloseOutput()
{
    if (gDebugFile) {
        try {
            LinkBuf_Close(&gDebugFile);
        } catch (const LinkerAbort &) {
        }
        gDebugFile = nullptr;
    }
    if (!gOutputOpened)
        return;
    gOutputOpened = 0;
    try {
        LinkBuf_Close(&gImage);
    } catch (const LinkerAbort &) {
    }
}

bool OutputExe(const char *path)
{
    const LinkSettings &ls = gLinkSettings;
    Linker_CheckUserBreak();
    uint32_t entry = 0;
    if (!ls.noEntry) {
        if (!ls.entryName[0]) {
            linkError = 1;
            Linker_Report(2, 38);
            return false;
        }
        LinkSymbol *s = LinkSYM_Lookup(ls.entryName, &entry);
        if (!s && gLinkEntrySymbol)
            s = LinkSYM_Lookup(gLinkEntrySymbol->name, &entry);
        if (!s) {
            linkError = 1;
            Linker_Report(2, 32, ls.entryName, " in module entry point");
            return false;
        }
    }
    Linker_CheckUserBreak();
    gDisplayName = PluginOS_GetFileNamePtr(ls.outputPath);
    gImage = LinkBuf_Open(ls.outputPath, ls.outputCreator, ls.outputType);
    if (!gImage)
        return false;
    gOutputOpened = 1;
    gLinkOutput = gImage;
    FinishPage();

    uint32_t fileAlign = ls.fileAlign, sectionAlign = ls.sectionAlign;
    uint32_t imageEnd = gLinkLayout.imageEnd, fileEnd = gLinkLayout.fileEnd;
    uint32_t initialized = gLinkLayout.initializedSize;
    // Unnumbered exports take the lowest ordinals no export asked for.
    {
        std::vector<bool> taken(65536);
        for (ExportEntry *e = gLinkExports; e; e = e->next)
            if (e->ordinal && e->ordinal < 65536)
                taken[e->ordinal] = true;
        uint32_t next = 1;
        for (ExportEntry *e = gLinkExports; e; e = e->next)
            if (!e->ordinal) {
                while (next < 65535 && taken[next])
                    next++;
                e->ordinal = next++;
            }
    }
    uint16_t lowest = 0, highest = 0;
    uint32_t exportAddress = 0, exportOffset = 0, exportSize = 0, named = 0;
    const char *dllName = PluginOS_GetFileNamePtr(path);
    if (gLinkExportCounts.any) {
        LinkEXE_ExportOrdinalRange(&lowest, &highest);
        for (ExportEntry *e = gLinkExports; e; e = e->next)
            if (!e->noName)
                named++;
        exportAddress = RoundUp(imageEnd, sectionAlign);
        exportOffset = RoundUp(fileEnd, fileAlign);
        exportSize = 40 + 4 * (highest - lowest + 1) + 6 * named + uint32_t(std::strlen(dllName)) + 1;
        for (ExportEntry *e = gLinkExports; e; e = e->next)
            if (!e->noName)
                exportSize += uint32_t(std::strlen(e->exportName ? e->exportName : e->internalName)) + 1;
        imageEnd = exportAddress + exportSize;
        fileEnd = exportOffset + exportSize;
        initialized += RoundUp(exportSize, fileAlign);
    }
    uint32_t relocAddress = RoundUp(imageEnd, sectionAlign);
    uint32_t relocOffset = RoundUp(fileEnd, fileAlign);
    uint32_t relocSize = 0;
    for (BaseRelocBlock *b = gBlocks; b; b = b->next)
        relocSize += 8 + 2 * RoundUp(b->count, 2);
    if (!gBlocks)
        relocSize = 8;
    initialized += RoundUp(relocSize, fileAlign);
    uint32_t sizeOfImage = RoundUp(relocAddress + relocSize, sectionAlign);

    uint32_t directories[16][2] = {};
    OutputSection *idata = FinalSection(LinkFile_FindOutputSection(".idata"));
    if (idata && !(idata->characteristics & 0x800)) {
        directories[1][0] = idata->address;
        directories[1][1] = idata->size;
    }
    OutputSection *rsrc = FinalSection(LinkFile_FindOutputSection(".rsrc"));
    if (rsrc && !(rsrc->characteristics & 0x800)) {
        directories[2][0] = rsrc->address;
        directories[2][1] = rsrc->size;
    }
    directories[0][0] = exportAddress;
    directories[0][1] = exportSize;
    directories[5][0] = relocAddress;
    directories[5][1] = relocSize;
    if (gDebug.contribution && gDebug.contribution->group) {
        directories[6][0] = gDebug.contribution->section->virtualAddress;
        directories[6][1] = gDebug.contribution->section->rawSize;
    }
    uint32_t tls = 0;
    if (LinkSYM_Lookup("__tls_used", &tls)) {
        directories[9][0] = tls;
        directories[9][1] = 24;
    }
    for (SectionFlagsEntry *f = gLinkSectionFlags; f; f = f->next)
        if (OutputSection *s = FinalSection(LinkFile_FindOutputSection(f->section)))
            s->characteristics |= f->flags;
    Linker_CheckUserBreak();

    // MS-DOS header and stub.
    uint8_t dos[128] = {};
    static const uint8_t kStub[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
    static const char kStubText[] = "This program cannot be run in DOS mode.\r\r\n$";
    dos[0] = 'M';
    dos[1] = 'Z';
    dos[2] = 0x90;
    dos[4] = 3;
    dos[8] = 4;
    dos[12] = 0xFF;
    dos[13] = 0xFF;
    dos[16] = 0xB8;
    dos[24] = 0x40;
    dos[0x3C] = 0x80;
    std::memcpy(dos + 64, kStub, sizeof kStub);
    std::memcpy(dos + 64 + sizeof kStub, kStubText, sizeof kStubText - 1);
    LinkBuf_PutBytes(dos, sizeof dos);
    LinkBuf_PutBytes("PE\0\0", 4);

    uint16_t sections = uint16_t(gLinkLayout.imageSections);
    uint16_t characteristics = uint16_t(ls.characteristics);
    if (ls.isDLL)
        characteristics |= 0x2000;
    if (ls.writeCodeView && ls.debugToFile)
        characteristics |= 0x200;
    gFacts = ImageFacts{sections,      characteristics, Link_GetTimeStamp(), sizeOfImage,  exportSize,
                        exportAddress, exportOffset,    relocSize,           relocAddress, relocOffset};
    LinkBuf_PutWord(0x14C);
    LinkBuf_PutWord(sections);
    LinkBuf_PutLong(Link_GetTimeStamp());
    LinkBuf_PutLong(0);
    LinkBuf_PutLong(0);
    LinkBuf_PutWord(0xE0);
    LinkBuf_PutWord(characteristics);

    LinkBuf_PutWord(0x10B);
    LinkBuf_PutByte(3);
    LinkBuf_PutByte(2);
    LinkBuf_PutLong(RoundUp(gLinkLayout.codeSize, fileAlign));
    LinkBuf_PutLong(RoundUp(initialized, fileAlign));
    LinkBuf_PutLong(RoundUp(gLinkLayout.uninitializedSize, fileAlign));
    LinkBuf_PutLong(entry);
    LinkBuf_PutLong(gLinkLayout.codeBase);
    LinkBuf_PutLong(gLinkLayout.dataBase);
    LinkBuf_PutLong(ls.imageBase);
    LinkBuf_PutLong(sectionAlign);
    LinkBuf_PutLong(fileAlign);
    LinkBuf_PutWord(ls.osMajor);
    LinkBuf_PutWord(ls.osMinor);
    LinkBuf_PutWord(ls.imageMajor);
    LinkBuf_PutWord(ls.imageMinor);
    LinkBuf_PutWord(ls.subsystemMajor);
    LinkBuf_PutWord(ls.subsystemMinor);
    LinkBuf_PutLong(0);
    LinkBuf_PutLong(sizeOfImage);
    LinkBuf_PutLong(RoundUp(0x178 + 40u * sections, fileAlign));
    LinkBuf_PutLong(0);
    LinkBuf_PutWord(ls.subsystem);
    LinkBuf_PutWord(uint16_t(ls.dllCharacteristics));
    LinkBuf_PutLong(ls.stackReserve);
    LinkBuf_PutLong(ls.stackCommit);
    LinkBuf_PutLong(ls.heapReserve);
    LinkBuf_PutLong(ls.heapCommit);
    LinkBuf_PutLong(0);
    LinkBuf_PutLong(16);
    for (auto &d : directories) {
        LinkBuf_PutLong(d[0]);
        LinkBuf_PutLong(d[1]);
    }
    WriteImageSectionTable();

    std::vector<SectionContrib *> order;
    for (OutputSection *s = gLinkSections; s; s = s->next) {
        if (s->characteristics & (0x800 | 0x80))
            continue;
        for (SectionGroup *g = s->groups; g; g = g->next)
            for (SectionContrib *c = g->first; c; c = c->next)
                if (c->kept && c->section->rawSize && !(c->section->characteristics & 0x80))
                    order.push_back(c);
    }
    if (!ls.fastLink)
        std::stable_sort(order.begin(), order.end(), LinkEXE_CompareContribs);
    // The processor clock costs a system call: it is read every 64th step.
    int32_t lastPoll = PluginOS_Clock();
    uint32_t steps = 0;
    std::vector<uint8_t> bytes;
    for (SectionContrib *c : order) {
        if ((++steps & 63) == 0 && PluginOS_Clock() - lastPoll > 30) {
            Linker_CheckUserBreak();
            lastPoll = PluginOS_Clock();
        }
        LinkFile_LockContribData(c);
        const uint8_t *data = LinkFile_ContribData(c);
        bytes.assign(c->section->rawSize, 0);
        if (data)
            std::memcpy(bytes.data(), data, c->section->rawSize);
        LinkFile_UnlockContribData(c);
        DoFixups(c, bytes.data());
        LinkBuf_Seek(c->fileOffset - c->padding);
        PadTo(c->fileOffset, c->section->characteristics);
        LinkBuf_PutBytes(bytes.data(), uint32_t(bytes.size()));
    }
    LinkSYM_ReportUndefined();

    if (gLinkExportCounts.any) {
        uint32_t functions = uint32_t(highest - lowest + 1);
        uint32_t addressTable = exportAddress + 40, namePointers = addressTable + 4 * functions;
        uint32_t ordinals = namePointers + 4 * named, nameAddress = ordinals + 2 * named;
        LinkBuf_Seek(exportOffset);
        LinkBuf_PutLong(0);
        LinkBuf_PutLong(Link_GetTimeStamp());
        LinkBuf_PutWord(ls.imageMajor);
        LinkBuf_PutWord(ls.imageMinor);
        LinkBuf_PutLong(nameAddress);
        LinkBuf_PutLong(lowest);
        LinkBuf_PutLong(functions);
        LinkBuf_PutLong(named);
        LinkBuf_PutLong(addressTable);
        LinkBuf_PutLong(namePointers);
        LinkBuf_PutLong(ordinals);
        std::vector<uint32_t> slots(functions);
        for (ExportEntry *e = gLinkExports; e; e = e->next) {
            LinkSymbol *s = e->resolved ? e->resolved : LinkSYM_FindSymbol(e->internalName);
            uint32_t address = 0;
            if (s && LinkSYM_Lookup(s->name, &address)) {
                slots[e->ordinal - lowest] = address;
            } else if (!s || !(s->flags & kSymPlaceholder)) {
                linkError = 1;
                Linker_Report(2, 32, e->internalName, " in export table (check DEF file?)");
            }
        }
        for (uint32_t a : slots)
            LinkBuf_PutLong(a);
        uint32_t at = nameAddress + uint32_t(std::strlen(dllName)) + 1;
        for (ExportEntry *e = gLinkExports; e; e = e->next)
            if (!e->noName) {
                LinkBuf_PutLong(at);
                at += uint32_t(std::strlen(e->exportName ? e->exportName : e->internalName)) + 1;
            }
        for (ExportEntry *e = gLinkExports; e; e = e->next)
            if (!e->noName)
                LinkBuf_PutWord(uint16_t(e->ordinal - lowest));
        LinkBuf_PutBytes(dllName, uint32_t(std::strlen(dllName)) + 1);
        for (ExportEntry *e = gLinkExports; e; e = e->next)
            if (!e->noName) {
                const char *name = e->exportName ? e->exportName : e->internalName;
                LinkBuf_PutBytes(name, uint32_t(std::strlen(name)) + 1);
            }
    }

    LinkBuf_Seek(relocOffset);
    for (BaseRelocBlock *b = gBlocks; b; b = b->next) {
        LinkBuf_PutLong(b->page << 12);
        LinkBuf_PutLong(8 + 2 * RoundUp(b->count, 2));
        for (uint16_t i = 0; i < b->count; i++)
            LinkBuf_PutWord(b->entries[i]);
        if (b->count & 1)
            LinkBuf_PutWord(0);
    }
    if (!gBlocks) {
        LinkBuf_PutLong(0);
        LinkBuf_PutLong(8);
    }
    LinkBuf_AlignFile();
    if (ls.writeCodeView && !linkError && gDebug.count) {
        uint32_t placed[2][2] = {};
        if (WriteDebugData(!ls.debugToFile, placed, gDebug.cv, gDebug.misc))
            PatchDebugEntries(gDebug.contribution->fileOffset, placed, gDebug.count);
        else
            linkError = 1;
    }
    if (ls.coffSymbols && !linkError)
        WriteCoffSymbols();
    if (ls.checksum && !linkError)
        LinkEXE_WriteChecksum();
    LinkBuf_Close(&gImage);
    gOutputOpened = 0;
    if (ls.writeCodeView && ls.debugToFile && !linkError && !WriteSeparateDebugFile())
        linkError = 1;
    return !linkError;
}
