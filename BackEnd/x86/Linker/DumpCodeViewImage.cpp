// The CodeView blob of an image or DBG file (NB09/NB11): the signature,
// the subsection directory and each subsection it lists, the records in
// them printed by the record dumps. A subsection whose counts or offsets
// do not fit gets an error line and its raw bytes; the next one follows.
#include <cstdio>
#include <cstring>

#include "BackEnd/x86/Linker/DumpCodeView.h"

namespace {

DumpRawFn gRaw = nullptr;

// A borrowed stretch of the blob. Offsets used with it count from base, so nested tables can be
// carved out as smaller windows without copying. The bytes must outlive it.
struct Window {
    const uint8_t *base;
    uint32_t size;
};

// Turns an offset found in the data into a reader limited to the window. An offset equal to the
// size is accepted and gives a reader that already stands at its end.
CvReader At(const Window &w, uint32_t offset)
{
    if (offset > w.size)
        Dump_CvDamaged("offset 0x%x lies outside the subsection (0x%x bytes)", unsigned(offset), unsigned(w.size));
    return CvReader{w.base, w.size, offset};
}

std::string Counted(CvReader &r) { return r.Counted(); }

void Module(const Window &w)
{
    gCv.print("sstModule\n");
    CvReader r = At(w, 0);
    // Declarators in one declaration are evaluated from left to right, so these reads follow the
    // stored order. As arguments of a single call their order would be unspecified.
    uint16_t overlay = r.U16(), library = r.U16(), segments = r.U16();
    uint8_t style0 = r.U8(), style1 = r.U8();
    if (style0 != 'C' || style1 != 'V')
        gCv.print("\tUnknown debug style: %c%c\n", style0, style1);
    // The name is stored behind the segment table but printed before it, so a copy of the reader
    // stays at the table while r moves on to the name. With 2 segments the table covers bytes 8 to
    // 31 and the name starts at 32.
    CvReader table = r;
    r.Need(12u * segments);
    r.at += 12u * segments;
    std::string name = Counted(r);
    gCv.print("\toverlay: %d, library: %d, segments: %d, name: %.*s\n", int(overlay), int(library), int(segments),
              int(name.size()), name.c_str());
    gCv.print("\n\t%-6s  %-6s  %-10s  %s\n", "seg", "pad", "offset", "size");
    for (uint32_t i = 0; i < segments; i++) {
        uint16_t segment = table.U16(), pad = table.U16();
        uint32_t offset = table.U32(), size = table.U32();
        gCv.print("\t0x%04x  0x%04x  0x%08x  0x%04x\n", unsigned(segment), unsigned(pad), unsigned(offset),
                  unsigned(size));
    }
    gCv.print("\n");
}

// Walks the records by the byte count that the record dump returns. The offsets printed count from
// the start of the subsection, signature included, which is why the walk starts at 4.
void AlignSym(const Window &w)
{
    gCv.print("sstAlignSym\n");
    CvReader r = At(w, 0);
    gCv.print("\nSymbol Section Signature = 0x%x\n", unsigned(r.U32()));
    uint32_t number = 0;
    for (uint32_t at = 4; at < w.size; number++) {
        at += Dump_DumpSymbolRecord(w.base, w.size, number, at);
        // Records start on 4-byte boundaries here. A 14-byte record at 4 ends at 18, which is
        // printed, and the next one is read at 20.
        if (at % 4) {
            gCv.print("Align to offset=0x%x\n", unsigned(at));
            at = (at + 3) & ~3u;
        }
    }
    gCv.print("\n");
}

void Libraries(const Window &w)
{
    gCv.print("sstLibraries\n");
    gCv.print("\n\t\t\t*** Library Index ***\n\n");
    gCv.print("%-5s  %s\n", "num", "name");
    CvReader r = At(w, 0);
    // No count is stored, so names are read until the window is used up, and the numbering starts
    // at 0.
    for (uint32_t number = 0; r.at < w.size; number++) {
        std::string name = Counted(r);
        gCv.print("%-5d  %.*s\n", int(number), int(name.size()), name.c_str());
    }
    gCv.print("\n");
}

// Fills the shared type table as well as printing it. Type names shown by later dumps are looked
// up there, so the table holds pointers into the blob rather than copies of the leaves.
void GlobalTypes(const Window &w)
{
    gCv.print("sstGlobalTypes \n");
    gCv.print("\n\t\t\t*** Global Types ***\n\n");
    CvReader r = At(w, 0);
    uint32_t signature = r.U32(), count = r.U32();
    gCv.print("Signature: 0x%08x, # types: %d\n\n", unsigned(signature), int(count));
    // Dividing the space left avoids a product that could wrap: a count of 0x40000000 times 4 is 0
    // in 32 bits and would pass a multiplied test.
    if (count > (w.size - r.at) / 4)
        Dump_CvDamaged("%u type offsets do not fit in the subsection", unsigned(count));
    CvReader offsets = r;
    // Leaf offsets count from the end of the offset array, not from the subsection. With 3 types
    // the array covers bytes 8 to 19 and a stored offset of 0 means byte 20.
    uint32_t leavesAt = r.at + 4 * count;
    Window leaves{w.base + leavesAt, w.size - leavesAt};
    // Clearing before the resize gives fresh entries, so no name recorded for an earlier table
    // survives under the same index.
    gCv.types.clear();
    gCv.types.resize(count);
    std::vector<uint32_t> starts(count);
    // Every entry is checked before any leaf prints, so that descriptions
    // of later types only meet whole leaves.
    for (uint32_t i = 0; i < count; i++) {
        starts[i] = offsets.U32();
        CvReader leaf = Dump_CvRecord(leaves.base, leaves.size, starts[i], "type leaf");
        gCv.types[i].leaf = leaves.base + starts[i];
        // The size includes the record's own length word, because it is measured from the start of
        // the record.
        gCv.types[i].size = leaf.end - starts[i];
    }
    for (uint32_t i = 0; i < count; i++)
        Dump_DumpTypeLeaf(leaves.base, leaves.size, i, starts[i]);
    // The leaf dump leaves its closing blank lines in the line buffer. They have to go out before
    // the direct print below, or the output would change order.
    Dump_FlushLine();
    gCv.print("\n\n");
}

void SegMap(const Window &w)
{
    gCv.print("sstSegMap\n\n");
    gCv.print("\n\t\t\t*** Segment Map ***\n\n");
    CvReader r = At(w, 0);
    uint16_t segments = r.U16(), logical = r.U16();
    gCv.print("%d elements, %d logical elements\n\n", int(segments), int(logical));
    gCv.print("%-5s  %-6s  %-5s  %-5s  %-5s  %-6s  %-6s  %-10s  %-10s\n", "num", "flags", "ovl", "group", "frame",
              "seg", "class", "segoffs", "size");
    // An element is six words and two dwords, 20 bytes. Testing the whole table first means a
    // short one is reported before a row prints.
    r.Need(20u * segments);
    for (uint32_t i = 0; i < segments; i++) {
        uint16_t flags = r.U16(), overlay = r.U16(), group = r.U16(), frame = r.U16(), name = r.U16(),
                 className = r.U16();
        uint32_t offset = r.U32(), size = r.U32();
        gCv.print("%-5d  0x%04x  %-5d  %-5d  %-5d  0x%04x  0x%04x  0x%08x  0x%08x\n", int(i), unsigned(flags),
                  int(overlay), int(group), int(frame), unsigned(name), unsigned(className), unsigned(offset),
                  unsigned(size));
    }
    gCv.print("\n");
}

// Reads parallel arrays in one pass each: a start and a count word per module, then a dword offset
// per reference, then the name area. With 2 modules and 3 references these begin at 4, 8, 12 and
// 24.
void FileIndex(const Window &w)
{
    gCv.print("sstFileIndex\n");
    gCv.print("\n\t\t\t*** File Index ***\n\n");
    CvReader r = At(w, 0);
    uint16_t modules = r.U16(), references = r.U16();
    // Covers all three arrays at once, so the positions computed below lie inside the window and
    // the subtraction from w.size in the name test cannot wrap.
    r.Need(4u * modules + 4u * references);
    CvReader starts = r, counts = r;
    counts.at += 2u * modules;
    CvReader offsets{w.base, w.size, r.at + 4u * modules};
    uint32_t names = offsets.at + 4u * references;
    gCv.print("%-6s  %-6s  %-6s\n", "module", "start", "crefs");
    for (uint32_t i = 0; i < modules; i++) {
        uint16_t start = starts.U16(), count = counts.U16();
        // Modules are numbered from 1 here, while references below are numbered from 0.
        gCv.print("%-6d  0x%04x  %d\n", int(i + 1), unsigned(start), int(count));
    }
    gCv.print("\n");
    gCv.print("%-5s  %s\n", "cref", "name");
    for (uint32_t i = 0; i < references; i++) {
        uint32_t offset = offsets.U32();
        // Name offsets count from the start of the name area. The test is made before the sum
        // names + offset, which could otherwise wrap back into the window.
        if (offset > w.size - names)
            Dump_CvDamaged("name %u at 0x%x lies outside the name area", unsigned(i), unsigned(offset));
        CvReader name{w.base, w.size, names + offset};
        std::string text = name.Counted();
        gCv.print("%-5d  %.*s\n", int(i), int(text.size()), text.c_str());
    }
    gCv.print("\n");
}

// An entry count of `bytes` less a header of `fixed` bytes, in 8-byte
// entries; damage when the header does not fit.
uint32_t EntryCount(uint32_t bytes, uint64_t fixed, const char *what)
{
    // The test must come before the subtraction below, which would wrap for a header larger than
    // the table.
    if (fixed > bytes)
        Dump_CvDamaged("the %s of %u bytes cannot hold its %llu-byte header", what, unsigned(bytes),
                       static_cast<unsigned long long>(fixed));
    // A table of 100 bytes with 3 buckets has a header of 8 * 3 + 4 = 28 bytes and holds 72 / 8 =
    // 9 entries. A trailing part of an entry is dropped.
    return uint32_t((bytes - fixed) / 8);
}

// Serves the global, public and static symbol subsections. A 16-byte header is followed by the
// symbols, the name hash and the address hash, back to back. Records are reached through the name
// hash chains, so with another name hash kind no symbol prints. The address table is decoded
// independently of that.
void HashedSymbols(const Window &w)
{
    CvReader r = At(w, 0);
    uint16_t nameKind = r.U16(), addressKind = r.U16();
    uint32_t symbolBytes = r.U32(), nameBytes = r.U32(), addressBytes = r.U32();
    // The sum is formed in 64 bits, since three 32-bit sizes could wrap. The header reads above
    // have already used 16 bytes, which keeps w.size - 16 from going below zero.
    if (uint64_t(symbolBytes) + nameBytes + addressBytes > w.size - 16)
        Dump_CvDamaged("symbols (%u), name hash (%u) and address hash (%u) bytes run past the subsection",
                       unsigned(symbolBytes), unsigned(nameBytes), unsigned(addressBytes));
    Window symbols{w.base + 16, symbolBytes};
    Window names{symbols.base + symbolBytes, nameBytes};
    Window addresses{names.base + nameBytes, addressBytes};
    if (nameKind == 10) {
        gCv.print("symhash: %d, addrhash: %d, cbSymbol: %d, cbSymHash: %d, cbAddrHash: %d\n", int(nameKind),
                  int(addressKind), int(symbolBytes), int(nameBytes), int(addressBytes));
        CvReader h = At(names, 0);
        uint16_t buckets = h.U16();
        h.U16();
        // Also proves that both bucket arrays fit, so it precedes the positions derived from them.
        // With 2 buckets the offsets begin at 4, the lengths at 12 and the entries at 20.
        uint32_t chains = EntryCount(nameBytes, 8ull * buckets + 4, "name hash table");
        CvReader offsets = h, lengths = h;
        lengths.at += 4u * buckets;
        CvReader entries{names.base, names.size, h.at + 8u * buckets};
        gCv.print("\t%-5s  %-10s  %s\n", "hash", "offset", "count");
        for (uint32_t i = 0; i < buckets; i++) {
            uint32_t offset = offsets.U32(), length = lengths.U32();
            // Entries are 8 bytes, so the stored byte offset becomes an entry index: 0x18 prints
            // as 3.
            gCv.print("\t%-5d  0x%08x  %d\n", int(i), unsigned(offset / 8), int(length));
        }
        gCv.print("\n");
        gCv.print("\tName hash table\n");
        gCv.print("\t%-5s  %-10s  %-10s\n", "hash", "offset", "checksum");
        // The entries are read twice, first as a plain table and then with their symbols. The copy
        // keeps the original reader at the first entry.
        CvReader list = entries;
        for (uint32_t i = 0; i < chains; i++) {
            uint32_t offset = list.U32(), checksum = list.U32();
            gCv.print("\t%-5d  0x%08x  0x%08x\n", int(i), unsigned(offset), unsigned(checksum));
        }
        gCv.print("\n");
        for (uint32_t i = 0; i < chains; i++) {
            uint32_t offset = entries.U32(), checksum = entries.U32();
            // The bucket is recomputed from the checksum: 100 with 37 buckets gives 26. The test
            // for zero buckets avoids a division by zero.
            gCv.print("\tChain %d: offset=0x%08x, checksum=0x%08x, bucketnum=%u\n", int(i), unsigned(offset),
                      unsigned(checksum), buckets ? unsigned(checksum % buckets) : 0u);
            if (offset >= symbols.size)
                Dump_CvDamaged("chain %u points at 0x%x, outside the %u bytes of symbols", unsigned(i),
                               unsigned(offset), unsigned(symbols.size));
            // The returned length is not needed, because the next record comes from the next chain
            // entry.
            Dump_DumpSymbolRecord(symbols.base, symbols.size, i, offset);
        }
    } else
        gCv.print("unknown symhash --- linear search  global symbol table!\n");
    if (addressKind == 12) {
        CvReader a = At(addresses, 0);
        uint16_t segments = a.U16();
        a.U16();
        uint32_t count = EntryCount(addressBytes, 8ull * segments + 4, "address hash table");
        CvReader offsets = a, counts = a;
        counts.at += 4u * segments;
        gCv.print("\tAddress segment/offset table:\n");
        gCv.print("\t%-5s  %-10s  %s\n", "seg", "offset", "count");
        // Sort entries carry no segment number. The counts are kept so that the loop below can
        // assign entries to segments in order.
        std::vector<uint32_t> perSegment(segments);
        for (uint32_t i = 0; i < segments; i++) {
            uint32_t offset = offsets.U32();
            perSegment[i] = counts.U32();
            gCv.print("\t%-5d  0x%08x  %d\n", int(i), unsigned(offset), int(perSegment[i]));
        }
        gCv.print("\n");
        gCv.print("\tAddress sort table:\n");
        gCv.print("\t%-5s  %-10s  %-10s\n", "seg", "dbgoffs", "symoffs");
        CvReader entries{addresses.base, addresses.size, a.at + 8u * segments};
        uint32_t segment = 0, taken = 0;
        for (uint32_t i = 0; i < count; i++) {
            // A loop rather than a single step, so that segments without entries are passed over.
            // Counts of 2, 0 and 1 give the three entries segments 0, 0 and 2. Entries beyond the
            // sum of the counts print with the number of segments as their segment.
            while (segment < segments && taken >= perSegment[segment]) {
                segment++;
                taken = 0;
            }
            taken++;
            uint32_t first = entries.U32(), second = entries.U32();
            gCv.print("\t%-5d  0x%08x  0x%08x\n", int(segment), unsigned(first), unsigned(second));
        }
        gCv.print("\n");
    } else
        gCv.print("unknown address sort --- linear search  global symbol table!\n");
}

// File and line table offsets count from the start of the subsection, so they are resolved through
// At on the whole window. The tree goes from files to their segments to offset and line pairs.
void SourceModule(const Window &w)
{
    CvReader r = At(w, 0);
    uint16_t files = r.U16(), segments = r.U16();
    gCv.print("\tfiles: %d, segments: %d\n\n", int(files), int(segments));
    // A segment takes 10 bytes here: an 8-byte range and, in a later array, a 2-byte number. With
    // 1 file and 2 segments the ranges begin at 8 and the numbers at 24.
    r.Need(4u * files + 10u * segments);
    CvReader fileOffsets = r;
    CvReader ranges{w.base, w.size, r.at + 4u * files};
    CvReader numbers{w.base, w.size, ranges.at + 8u * segments};
    gCv.print("\t%-5s  %-10s  %-10s\n", "seg", "start", "end");
    for (uint32_t i = 0; i < segments; i++) {
        uint32_t start = ranges.U32(), end = ranges.U32();
        gCv.print("\t%-5d  0x%08x  0x%08x\n", int(numbers.U16()), unsigned(start), unsigned(end));
    }
    gCv.print("\n");
    for (uint32_t f = 0; f < files; f++) {
        CvReader file = At(w, fileOffsets.U32());
        uint16_t fileSegments = file.U16();
        file.U16();
        file.Need(12u * fileSegments);
        // Line table offsets come first in the 12 bytes per segment. The other 8 are stepped over
        // unprinted, and the file name follows them.
        CvReader lineTables = file;
        file.at += 12u * fileSegments;
        std::string name = file.Counted();
        gCv.print("\tfcSeg: %d, fileName: %.*s\n", int(fileSegments), int(name.size()), name.c_str());
        for (uint32_t s = 0; s < fileSegments; s++) {
            CvReader table = At(w, lineTables.U32());
            table.U16();
            uint16_t pairs = table.U16();
            table.Need(6u * pairs);
            // All offsets precede all line numbers, so a second reader starts behind the offsets
            // and both advance together. With 3 pairs it starts 12 bytes further on.
            CvReader lines{w.base, w.size, table.at + 4u * pairs};
            gCv.print("\n\t%-10s  %s\n", "offset", "line");
            for (uint32_t p = 0; p < pairs; p++) {
                uint32_t offset = table.U32();
                gCv.print("\t0x%08x  %d\n", unsigned(offset), int(lines.U16()));
            }
        }
        gCv.print("\n");
    }
}

// The caller has printed a line ending in "type=", which the title completes. Damage found by a
// handler passes through to the caller, which knows the subsection's place in the blob.
void Subsection(uint16_t type, const Window &w)
{
    switch (type) {
    case 0x120: Module(w); break;
    case 0x125: AlignSym(w); break;
    case 0x127:
        gCv.print("sstSrcModule\n");
        SourceModule(w);
        break;
    case 0x128: Libraries(w); break;
    case 0x129:
        gCv.print("sstGlobalSym\n");
        gCv.print("\n\t\t\t*** Global Symbols ***\n\n");
        HashedSymbols(w);
        break;
    case 0x12a:
        gCv.print("sstGlobalPub\n");
        gCv.print("\n\t\t\t*** Global Publics ***\n\n");
        HashedSymbols(w);
        break;
    case 0x12b: GlobalTypes(w); break;
    case 0x12d: SegMap(w); break;
    case 0x133: FileIndex(w); break;
    case 0x134:
        gCv.print("sstStaticSym \n");
        gCv.print("\n\t\t\t*** Static Symbols ***\n\n");
        HashedSymbols(w);
        break;
    default: gCv.print("unknown\n"); break;
    }
}

}  // namespace

// Damage in the directory ends the dump, since nothing can be located without it. Damage in a
// subsection is confined to that entry. The blob has to stay in memory while the shared state
// points into it.
CvDumpResult Dump_DumpCodeViewImage(const uint8_t *data, uint32_t size, DumpPrintFn print, DumpRawFn raw)
{
    gCv.print = print;
    gRaw = raw;
    gCv.data = data;
    gCv.size = size;
    gCv.errors = 0;
    Dump_ClearLine();
    // Five zeroed bytes keep the text terminated even when the blob has fewer than four bytes.
    char signature[5] = {};
    std::memcpy(signature, data, std::min<uint32_t>(size, 4));
    print("CodeView signature = %4.4s\n\n", signature);
    // Other signatures count as clean: their signature line is the whole output.
    if (size < 2 || data[0] != 'N' || data[1] != 'B')
        return CvDumpResult::kClean;
    bool damaged = false;
    uint32_t count = 0, entries = 0;
    try {
        CvReader r{data, size, 2};
        r.Need(6);
        r.at = 4;
        uint32_t directory = r.U32();
        // Ends with an error line and no raw bytes, unlike the damage handled below.
        if (directory >= size) {
            print("*** invalid pointer to directory header (0x%08x)\n", unsigned(directory));
            gCv.errors++;
            return CvDumpResult::kErrors;
        }
        CvReader header{data, size, directory};
        header.Need(16);
        header.at += 4;
        count = header.U32();
        header.at += 8;
        // This proves the entire entry array present. The loop over the entries reads it outside
        // this try block, so the proof has to be made here.
        if (count > (size - header.at) / 12)
            Dump_CvDamaged("%u directory entries of 12 bytes do not fit after 0x%x", unsigned(count),
                           unsigned(header.at));
        entries = header.at;
    } catch (const CvDamaged &damage) {
        print("*** ERROR: CodeView directory: %s\n", damage.problem.c_str());
        raw(data, size, 0, 0);
        return CvDumpResult::kDamaged;
    }
    for (uint32_t i = 0; i < count; i++) {
        CvReader e{data, size, entries + 12 * i};
        uint16_t type = e.U16();
        // Signed, so a stored 0xFFFF prints as -1.
        int16_t module = int16_t(e.U16());
        uint32_t offset = e.U32(), length = e.U32();
        print("Subsection %d:\tmodule index: %d, size: %d, type=", int(i), int(module), int(length));
        // The first test keeps size - offset from wrapping, and comparing lengths avoids the sum
        // offset + length, which could wrap too.
        if (offset > size || length > size - offset) {
            print("\n*** ERROR: CodeView subsection %d: 0x%x bytes at 0x%x run past the 0x%x bytes of the blob\n",
                  int(i), unsigned(length), unsigned(offset), unsigned(size));
            damaged = true;
            continue;
        }
        try {
            Subsection(type, Window{data + offset, length});
        } catch (const CvDamaged &damage) {
            // Text already decoded goes out before the error line, and the buffer is emptied so
            // the next subsection starts fresh.
            Dump_FlushLine();
            Dump_ClearLine();
            print("\n*** ERROR: CodeView subsection %d (type 0x%x): %s\n", int(i), unsigned(type),
                  damage.problem.c_str());
            raw(data + offset, length, offset, 0);
            damaged = true;
        }
    }
    Dump_FlushLine();
    // Damage outranks error lines: one damaged subsection decides the result even if others only
    // counted errors.
    if (damaged)
        return CvDumpResult::kDamaged;
    return gCv.errors ? CvDumpResult::kErrors : CvDumpResult::kClean;
}
