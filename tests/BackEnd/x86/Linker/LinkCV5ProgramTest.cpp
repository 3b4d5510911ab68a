// qzlink -g on qzcomp -g objects: the image's debug directory (also as
// llvm-readobj reads it), the NB11 data read back field by field by a
// reader of its own (directory, modules, source lines, symbols with their
// scope links, publics, merged types with every index checked), the .dbg
// file, and damaged or foreign debug sections, which fail the link.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "qzcomp/ProgramBuild.h"

namespace {

using namespace programbuild;
using Buf = std::vector<uint8_t>;

// Little-endian reads through at(), so an offset beyond the buffer throws and fails the test
// instead of reading stray memory. The bytes 34 12 give 0x1234.
uint16_t rd16(const Buf &b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
uint32_t rd32(const Buf &b, size_t at) { return uint32_t(rd16(b, at) | uint32_t(rd16(b, at + 2)) << 16); }
// A name stored as one length byte followed by its characters: 3, 'a', 'd', 'd' gives "add".
std::string counted(const Buf &b, size_t at) { return std::string(b.begin() + at + 1, b.begin() + at + 1 + b.at(at)); }

// A file that cannot be opened comes back empty; the first rd16 or rd32 on it then throws.
Buf ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One 28-byte entry of the PE debug directory, cut down to the fields the tests use. The pointer
// is a file offset, not an address in the loaded image.
struct DebugEntry {
    uint32_t type, size, pointer;
};

struct Image {
    Buf file;
    uint16_t characteristics = 0;
    std::vector<DebugEntry> debug;
    explicit Image(const std::string &path) : file(ReadFile(path))
    {
        // The word at 0x3C locates the PE signature. Four signature bytes and the 20-byte COFF
        // header precede the optional header, hence pe + 24.
        uint32_t pe = rd32(file, 0x3C), opt = pe + 24;
        characteristics = rd16(file, pe + 22);
        uint16_t sections = rd16(file, pe + 6);
        // In a 32-bit image the data directories start 96 bytes into the optional header, eight
        // bytes each; number 6 is the debug directory. A size of zero ends the loop below at once
        // and leaves the list empty.
        uint32_t rva = rd32(file, opt + 96 + 8 * 6), size = rd32(file, opt + 96 + 8 * 6 + 4);
        for (uint16_t i = 0; i < sections && size; i++) {
            size_t h = opt + 0xE0 + 40 * size_t(i);
            uint32_t va = rd32(file, h + 12), vs = rd32(file, h + 8), raw = rd32(file, h + 20);
            if (rva >= va && rva < va + vs)
                for (uint32_t e = 0; e < size / 28; e++) {
                    // Turns the address into a file offset through the section that holds it. With
                    // a section at 0x3000 stored at 0x800 in the file, a directory at 0x3010 is
                    // read from 0x810.
                    size_t at = raw + rva - va + 28 * e;
                    debug.push_back({rd32(file, at + 12), rd32(file, at + 16), rd32(file, at + 24)});
                }
        }
    }
};

// The name checksum of the symbol tables' name hash.
uint32_t NameChecksum(const std::string &name)
{
    // The characters after the last full group of four go into end, the full groups into sum.
    // "add" has no full group, so its checksum is end alone: 0x44444100.
    uint32_t n = uint32_t(name.size()), words = n / 4, end = 0, sum = 0;
    // Runs from the last leftover character back to the first. Masking with 0xDF clears the bit
    // that separates lower from upper case, so 'd' and 'D' count alike.
    for (uint32_t i = n % 4; i-- > 0;)
        end = (end | (uint8_t(name[4 * words + i]) & 0xDF)) << 8;
    for (uint32_t i = 0; i < words; i++) {
        uint32_t w = 0;
        for (int k = 3; k >= 0; k--)
            w = w << 8 | uint8_t(name[4 * i + uint32_t(k)]);
        // Each group is read as a little-endian word, folded to one case, mixed in and rotated
        // left by four bits. "walk" becomes 0x4B4C4157 and, after the rotation, 0xB4C41574.
        sum ^= w & 0xDFDFDFDF;
        sum = sum << 4 | sum >> 28;
    }
    return sum ^ end;
}

// Every record of a symbol table is found through its name hash under the
// checksum of its name, and through its address hash in address order.
void CheckHashes(const Buf &b, const std::map<uint32_t, std::string> &names)
{
    // After a 16-byte header come the records, the name hash and the address hash, and the three
    // sizes must account for the whole subsection. A failed assertion leaves only this function;
    // the reader that called it goes on.
    uint32_t records = rd32(b, 4), nameSize = rd32(b, 8), addressSize = rd32(b, 12);
    ASSERT_EQ(16 + records + nameSize + addressSize, b.size());
    size_t hash = 16 + records;
    uint16_t buckets = rd16(b, hash);
    // The name hash holds a 4-byte head, an offset and a count for each bucket, and one 8-byte
    // pair for each record. Two buckets and three names make 4 + 16 + 24 = 44 bytes.
    ASSERT_EQ(nameSize, 4 + 8u * buckets + 8 * names.size());
    size_t pairs = hash + 4 + 8 * size_t(buckets);
    for (auto &[offset, name] : names) {
        uint32_t checksum = NameChecksum(name), bucket = checksum % buckets;
        // The offsets of all buckets come first and their counts follow as a second array. An
        // offset counts bytes from the first pair, not pairs.
        uint32_t first = rd32(b, hash + 4 + 4 * bucket), count = rd32(b, hash + 4 + 4 * (buckets + bucket));
        bool found = false;
        for (uint32_t i = 0; i < count; i++)
            found |= rd32(b, pairs + first + 8 * i) == offset && rd32(b, pairs + first + 8 * i + 4) == checksum;
        EXPECT_TRUE(found) << name;
    }
    size_t address = hash + nameSize;
    uint16_t sections = rd16(b, address);
    // The address hash stores a count for each segment; together they must cover each record once,
    // so the sum equals the number of names.
    uint32_t total = 0;
    for (uint16_t i = 0; i < sections; i++)
        total += rd32(b, address + 4 + 4 * (sections + size_t(i)));
    EXPECT_EQ(total, names.size());
    size_t entries = address + 4 + 8 * size_t(sections);
    // Writing the bound as i + 1 < total keeps an empty table from wrapping below zero. Equal
    // neighbouring addresses are accepted, only a drop needs an explanation.
    for (uint32_t i = 0; i + 1 < total; i++)
        if (rd32(b, entries + 8 * i + 4) > rd32(b, entries + 8 * (i + 1) + 4)) {
            // A new segment starts where the offsets fall back.
            uint32_t start = 0;
            bool boundary = false;
            for (uint16_t s = 0; s < sections; s++) {
                // The running sum of the counts gives the places where a segment ends. With counts
                // 4 and 1 a drop between entries 3 and 4 is allowed, since start reaches 4 there.
                start += rd32(b, address + 4 + 4 * (sections + size_t(s)));
                boundary |= start == i + 1;
            }
            EXPECT_TRUE(boundary) << "address hash out of order at " << i;
        }
}

// A procedure record as read from a module's symbols. The fields parent, end, next and at are all
// offsets from the start of that module's subsection, so they can be compared with each other. The
// order of the fields matters to the braced initialiser in readSymbols.
struct Proc {
    std::string name;
    uint16_t kind, segment;
    uint32_t offset, type, parent, end, next, at;
};

// The NB11 data at `base` in a file, checked as it is read.
struct Nb11 {
    std::map<uint16_t, std::vector<std::pair<uint16_t, Buf>>> sub;  // kind -> (module, body)
    std::vector<std::string> modules;
    std::vector<Proc> procs;
    std::map<std::string, std::pair<uint16_t, uint32_t>> publics;
    std::map<std::string, std::set<uint32_t>> lines;  // file -> lines
    std::map<uint32_t, uint32_t> lineAt;              // offset in segment 1 -> line
    std::vector<Buf> types;                           // index 0x1000 + i
    // Type indices gathered from procedures, locals and data while the symbols are read;
    // checkIndices tests them once the type table is complete.
    std::vector<uint32_t> symbolTypes;
    // Names reached through the two reference tables. Being a set, it does not show whether a name
    // was referenced twice.
    std::set<std::string> references;
    size_t ends = 0, locals = 0;

    // Reads the directory first and files each subsection under its kind, then decodes the kinds
    // one by one. The reference tables look into the symbol subsections, so the whole directory
    // has to be loaded before them. Failed expectations do not stop the reading.
    Nb11(const Buf &f, uint32_t base)
    {
        EXPECT_EQ(std::string(f.begin() + base, f.begin() + base + 4), "NB11");
        // Offsets in the directory are relative to the signature at base, which lets the same
        // reader work on an image and on a .dbg file.
        uint32_t dir = base + rd32(f, base + 4);
        EXPECT_EQ(rd16(f, dir), 16);
        EXPECT_EQ(rd16(f, dir + 2), 12);
        uint32_t n = rd32(f, dir + 4);
        uint32_t trailer = dir + 16 + 12 * n;
        EXPECT_EQ(std::string(f.begin() + trailer, f.begin() + trailer + 4), "NB11");
        // The trailer's second word is the length of the whole block, from the first signature to
        // the end of the trailer. That is how the data can be found from its end.
        EXPECT_EQ(rd32(f, trailer + 4), trailer + 8 - base);
        for (uint32_t i = 0; i < n; i++) {
            size_t e = dir + 16 + 12 * size_t(i);
            uint32_t at = base + rd32(f, e + 4), size = rd32(f, e + 8);
            EXPECT_EQ(at % 4, 0u);
            // Entries keep their directory order within a kind, which is what makes the modules
            // list comparable with the order of the objects on the command line.
            sub[rd16(f, e)].push_back({rd16(f, e + 2), Buf(f.begin() + at, f.begin() + at + size)});
        }
        // The name follows an 8-byte head and one 12-byte entry for each segment the module
        // contributes to; with one segment it starts at 20. A kind that is absent gives an empty
        // list here, not an error.
        for (auto &[m, b] : sub[0x120])
            modules.push_back(counted(b, 8 + 12 * size_t(rd16(b, 4))));
        for (auto &[m, b] : sub[0x127])
            readLines(b);
        for (auto &[m, b] : sub[0x125])
            readSymbols(b);
        for (auto &[m, b] : sub[0x12A]) {
            std::map<uint32_t, std::string> names;
            // A record's length word does not count itself, so the step is the length plus two.
            for (uint32_t at = 16; at < 16 + rd32(b, 4); at += rd16(b, at) + 2) {
                EXPECT_EQ(rd16(b, at + 2), 0x1009);
                publics[counted(b, at + 14)] = {rd16(b, at + 12), rd32(b, at + 8)};
                // The hash tables count record offsets from the first record, while at includes
                // the 16-byte header, hence the subtraction.
                names[at - 16] = counted(b, at + 14);
            }
            CheckHashes(b, names);
        }
        // A reference names its symbol's module and offset in that module's
        // sstAlignSym, and carries the checksum of its name.
        for (uint16_t kind : {0x129, 0x134})
            for (auto &[m, b] : sub[kind]) {
                std::map<uint32_t, std::string> names;
                for (uint32_t at = 16; at < 16 + rd32(b, 4); at += 16) {
                    uint16_t module = rd16(b, at + 12);
                    uint32_t offset = rd32(b, at + 8);
                    const Buf *align = nullptr;
                    for (auto &[am, ab] : sub[0x125])
                        if (am == module)
                            align = &ab;
                    EXPECT_NE(align, nullptr) << "module " << module;
                    // Without the module there is no symbol to read. The name stays out of the
                    // map, so the size check in CheckHashes reports the table as well.
                    if (!align)
                        continue;
                    uint16_t target = rd16(*align, offset + 2);
                    // The name lies behind the longer fixed part of a procedure record, at 39, and
                    // at 14 in a data record. The kind of the target decides, not the kind of the
                    // reference.
                    std::string name = counted(*align, offset + (target == 0x100A || target == 0x100B ? 39 : 14));
                    EXPECT_EQ(rd16(b, at + 2), target == 0x100A || target == 0x100B ? 0x0400 : 0x0401) << name;
                    // Table 0x134 may refer only to the kinds 0x100A and 0x1007, table 0x129 only
                    // to others. Comparing the two conditions for equality checks both directions
                    // at once.
                    EXPECT_EQ(kind == 0x134, target == 0x100A || target == 0x1007) << name;
                    EXPECT_EQ(rd32(b, at + 4), NameChecksum(name)) << name;
                    names[at - 16] = name;
                    references.insert(name);
                }
                CheckHashes(b, names);
            }
        for (auto &[m, b] : sub[0x12B]) {
            // The array of offsets sits between the count and the records, and its entries count
            // from its end. With three types the records begin at 8 + 12 = 20.
            uint32_t count = rd32(b, 4), records = 8 + 4 * count;
            for (uint32_t i = 0; i < count; i++) {
                uint32_t at = records + rd32(b, 8 + 4 * i);
                // The copy keeps the length word, so in the checks below the kind of a type is at
                // offset 2 and its fields start at 4.
                types.push_back(Buf(b.begin() + at, b.begin() + at + rd16(b, at) + 2));
            }
        }
    }

    void readLines(const Buf &b)
    {
        // Three levels, all addressed from the start of the subsection: the module lists its
        // files, each file its code ranges, each range its pairs of offset and line.
        uint16_t files = rd16(b, 0);
        for (uint16_t i = 0; i < files; i++) {
            uint32_t block = rd32(b, 4 + 4 * i);
            uint16_t ranges = rd16(b, block);
            // Each range takes 12 bytes in front of the name: the 4-byte offset of its line block
            // and 8 more bytes, which are skipped here.
            std::string name = counted(b, block + 4 + 12 * size_t(ranges));
            for (uint16_t r = 0; r < ranges; r++) {
                uint32_t lb = rd32(b, block + 4 + 4 * r);
                uint16_t count = rd16(b, lb + 2);
                for (uint16_t k = 0; k < count; k++) {
                    // All 32-bit offsets come first, then the 16-bit lines. With three pairs the
                    // offsets lie at 4, 8 and 12 of the block and the lines at 16, 18 and 20.
                    uint16_t line = rd16(b, lb + 4 + 4 * size_t(count) + 2 * k);
                    lines[name].insert(line);
                    // Offsets of different segments can coincide, so the map by address keeps
                    // segment 1 only; the lines by file take in every segment.
                    if (rd16(b, lb) == 1)
                        lineAt[rd32(b, lb + 4 + 4 * k)] = line;
                }
            }
        }
    }

    void readSymbols(const Buf &b)
    {
        // The first four bytes are a head before the records. Advancing by length plus two means
        // that even a zero length moves the reader forward.
        for (uint32_t at = 4; at < b.size(); at += rd16(b, at) + 2) {
            // The size with its length word must be a multiple of four, so that each following
            // record is aligned too.
            EXPECT_EQ((rd16(b, at) + 2) % 4, 0) << "record at " << at << " not realigned";
            uint16_t kind = rd16(b, at + 2);
            switch (kind) {
            case 0x100A:
            case 0x100B:
                procs.push_back({counted(b, at + 39), kind, rd16(b, at + 36), rd32(b, at + 32), rd32(b, at + 28),
                                 rd32(b, at + 4), rd32(b, at + 8), rd32(b, at + 12), at});
                // Each kind keeps its type index at a place of its own: 28 in a procedure, 8 in a
                // local, 4 in static or global data.
                symbolTypes.push_back(rd32(b, at + 28));
                break;
            case 0x0006: ends++; break;
            case 0x1006:
                locals++;
                symbolTypes.push_back(rd32(b, at + 8));
                break;
            case 0x1007:
            case 0x1008: symbolTypes.push_back(rd32(b, at + 4)); break;
            default: break;
            }
        }
    }

    // Gives the first procedure of that name, or null. The pointer leads into procs and is good
    // only as long as the reader lives.
    const Proc *proc(const std::string &name) const
    {
        for (const Proc &p : procs)
            if (p.name == name)
                return &p;
        return nullptr;
    }
    // Aggregate records of a name.
    size_t aggregates(const std::string &name) const
    {
        // Forward declarations are counted along with definitions, since nothing here tells them
        // apart. A count of one therefore shows that a declaration has been merged into its
        // definition.
        size_t n = 0;
        for (const Buf &t : types) {
            uint16_t kind = rd16(t, 2);
            // The size at offset 20 is a single word only below 0x8000; larger values take more
            // bytes and would move the name away from 22, so such records are passed over. Kind
            // 0x1005 has a length byte before its name, 0x1505 a terminating zero.
            if ((kind == 0x1005 || kind == 0x1505) && rd16(t, 20) < 0x8000) {
                std::string s = kind == 0x1005 ? counted(t, 22) : std::string(reinterpret_cast<const char *>(&t[22]));
                n += s == name;
            }
        }
        return n;
    }
    // Every type index in the global records and symbols lies in the table.
    void checkIndices() const
    {
        // Indices below 0x1000 are built-in types without a record. With five records the valid
        // ones run from 0x1000 to 0x1004.
        uint32_t limit = 0x1000 + uint32_t(types.size());
        auto ok = [&](uint32_t t) { EXPECT_TRUE(t < 0x1000 || t < limit) << "index 0x" << std::hex << t; };
        for (uint32_t t : symbolTypes)
            ok(t);
        for (const Buf &t : types)
            switch (rd16(t, 2)) {
            case 0x1002: ok(rd32(t, 4)); break;
            case 0x1005:
            case 0x1505:
                ok(rd32(t, 8));
                ok(rd32(t, 12));
                ok(rd32(t, 16));
                break;
            case 0x1008:
                ok(rd32(t, 4));
                ok(rd32(t, 12));
                break;
            case 0x1201:
                // An argument list carries its own count, and each argument is an index to check.
                // A further record kind that holds indices needs a case of its own in this switch.
                for (uint32_t i = 0; i < rd32(t, 4); i++)
                    ok(rd32(t, 8 + 4 * i));
                break;
            default: break;
            }
    }
};

const char *kA = R"(struct Node { int value; struct Node *next; };
int counter = 3;
int add(int a, int b)
{
    int s = a + b;
    return s;
}
int walk(struct Node *n)
{
    int total = 0;
    while (n) {
        total += n->value;
        n = n->next;
    }
    return total;
}
static int unused_static = 5;
)";

const char *kB = R"(struct Node { int value; struct Node *next; };
struct Pending;
struct Pending *later(void);
int add(int, int);
int walk(struct Node *);
extern int counter;
int mainCRTStartup(void)
{
    struct Node second;
    struct Node first;
    second.value = 2;
    second.next = 0;
    first.value = 1;
    first.next = &second;
    later();
    return add(walk(&first), counter) == 6 ? 0 : 1;
}
)";

// Completes the type that b.c leaves open. Because later returns the address of one, this static
// stays in the image, unlike the unreferenced one in a.c.
const char *kC = R"(struct Pending { int x, y; };
static struct Pending one;
struct Pending *later(void) { return &one; }
)";

class LinkCV5Test : public ::testing::Test {
protected:
    std::string dir_;
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/qz-nb11-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { RunTool("rm -rf " + Quote(dir_)); }

    std::string Compile(const char *name, const char *source, const std::string &flags = "-g")
    {
        // The temporary stream is closed at the end of this statement, so the compiler finds the
        // whole source on disk.
        std::ofstream(dir_ + "/" + name) << source;
        // The suffix is added to the full name: a.c becomes a.c.obj, which is also the module name
        // the tests look for.
        std::string obj = dir_ + "/" + std::string(name) + ".obj";
        ToolResult r = RunTool("cd " + Quote(dir_) + " && " + Quote(std::string(QZ_BINARY_DIR) + "/qzcomp") + " " +
                               flags + " -c " + name + " -o " + Quote(obj));
        EXPECT_EQ(r.status, 0) << r.output;
        return obj;
    }
    // Each call writes the same app.exe and app.map, so an image and its map must be examined
    // before the next link.
    ToolResult Link(const std::string &objects, const std::string &extra = "")
    {
        return RunTool(QzLink(dir_ + "/app.exe", objects) + " -g -map " + Quote(dir_ + "/app.map") + " " + extra);
    }
    std::string Objects(const std::string &flags = "-g")
    {
        // The order a, b, c in this string is the link order and thereby the order of the modules
        // in the debug data.
        return Quote(Compile("a.c", kA, flags)) + " " + Quote(Compile("b.c", kB, flags)) + " " +
               Quote(Compile("c.c", kC, flags));
    }
    // The map's address of a public, as offset in the first section.
    uint32_t MapAddress(const std::string &name)
    {
        // Takes the first line that ends in the name with a space before it, so that a longer
        // symbol with the same ending does not match. The result is the address as the map prints
        // it, image base included; 0 means not found.
        std::ifstream in(dir_ + "/app.map");
        std::string line;
        while (std::getline(in, line))
            if (line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0 &&
                line[line.size() - name.size() - 1] == ' ')
                return uint32_t(std::stoul(line.substr(0, 8), nullptr, 16));
        return 0;
    }
};

TEST_F(LinkCV5Test, ImageCarriesModulesLinesSymbolsAndMergedTypes)
{
    std::vector<std::string> summaries;
    for (const char *flags : {"-g", "-g -sym codeview_new"}) {
        SCOPED_TRACE(flags);
        ToolResult link = Link(Objects(flags));
        ASSERT_EQ(link.status, 0) << link.output;
        Image image(dir_ + "/app.exe");
        ASSERT_EQ(image.debug.size(), 1u);
        EXPECT_EQ(image.debug[0].type, 2u);
        // Bit 0x200 says that the debug data was moved out of the image. It must be clear here and
        // is set in the DEBUG_TO_FILE case.
        EXPECT_EQ(image.characteristics & 0x200, 0);
        Nb11 cv(image.file, image.debug[0].pointer);
        // The last four bytes of the data are the length in the trailer, which has to agree with
        // the size in the debug directory.
        EXPECT_EQ(image.debug[0].size, rd32(image.file, image.debug[0].pointer + image.debug[0].size - 4));
        EXPECT_EQ(cv.modules, (std::vector<std::string>{"a.c.obj", "b.c.obj", "c.c.obj"}));
        for (uint16_t kind : {0x12A, 0x129, 0x128, 0x12B, 0x134, 0x12D, 0x133})
            EXPECT_EQ(cv.sub[kind].size(), 1u) << std::hex << kind;
        // Procedures at the map's addresses, linked as siblings, one S_END
        // per scope.
        for (const char *name : {"add", "walk", "mainCRTStartup", "later"}) {
            SCOPED_TRACE(name);
            const Proc *p = cv.proc(name);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->segment, 1);
            // The image base 0x400000 plus 0x1000 for the first section; the record itself holds
            // only the offset within the segment.
            EXPECT_EQ(0x401000 + p->offset, MapAddress(std::string("_") + name));
            EXPECT_EQ(cv.publics[std::string("_") + name], std::make_pair(uint16_t(1), p->offset));
            EXPECT_EQ(p->parent, 0u);
            EXPECT_GT(p->end, p->at);
        }
        EXPECT_EQ(cv.proc("add")->next, cv.proc("walk")->at);
        // The static data the link dropped has no symbol.
        EXPECT_EQ(cv.references, (std::set<std::string>{"add", "walk", "mainCRTStartup", "later", "counter", "one"}));
        // None of the sources opens a nested block with locals, so procedures are the only scopes
        // that need an end record.
        EXPECT_EQ(cv.ends, cv.procs.size());
        EXPECT_GE(cv.locals, 6u);
        // Lines of the statements, by file.
        EXPECT_EQ(cv.lines[dir_ + "/a.c"].count(5), 1u);
        EXPECT_EQ(cv.lines[dir_ + "/a.c"].count(12), 1u);
        EXPECT_EQ(cv.lines[dir_ + "/b.c"].count(15), 1u);
        // The first statement of add has its address in add's code.
        auto first = cv.lineAt.lower_bound(cv.proc("add")->offset);
        ASSERT_NE(first, cv.lineAt.end());
        EXPECT_LT(first->first, cv.proc("walk")->offset);
        EXPECT_EQ(first->second, 5u);
        // One Node for the two modules that define it; the forward
        // declaration in b.c and the definition in c.c are one type.
        EXPECT_EQ(cv.aggregates("Node"), 1u);
        EXPECT_EQ(cv.aggregates("Pending"), 1u);
        cv.checkIndices();
        // What both dialects must agree on.
        std::ostringstream summary;
        // Built from sizes and offsets rather than raw bytes, as the two dialects may encode the
        // same facts differently. Both passes use the same directory, so the file names agree as
        // well.
        for (const Proc &p : cv.procs)
            summary << p.name << " " << p.offset << " " << p.type << " " << p.end - p.at << "\n";
        for (auto &[file, lines] : cv.lines)
            for (uint32_t l : lines)
                summary << file << ":" << l << "\n";
        for (auto &[name, place] : cv.publics)
            summary << name << " " << place.second << "\n";
        summary << cv.types.size() << " types, " << cv.locals << " locals\n";
        summaries.push_back(summary.str());
        // winedump decodes the same modules, procedures and lines.
        ToolResult dump = RunTool("PATH=\"$PATH:/usr/lib/wine\" winedump dump -j debug " + Quote(dir_ + "/app.exe"));
        ASSERT_EQ(dump.status, 0) << dump.output;
        for (const char *module : {"a.c.obj", "b.c.obj", "c.c.obj"})
            EXPECT_NE(dump.output.find(std::string("Name:               ") + module), std::string::npos) << module;
        for (const char *name : {"add", "walk", "mainCRTStartup", "later"}) {
            char text[64];
            std::snprintf(text, sizeof text, "Global-Proc V2: '%s' (0001:%08x", name, cv.proc(name)->offset);
            EXPECT_NE(dump.output.find(text), std::string::npos) << text;
        }
        EXPECT_NE(dump.output.find("linenumber = 5\n"), std::string::npos);
        EXPECT_NE(dump.output.find("Public V2 '_counter' 0003:00000000"), std::string::npos) << dump.output;
        ToolResult readobj = RunTool("llvm-readobj --coff-debug-directory " + Quote(dir_ + "/app.exe"));
        EXPECT_NE(readobj.output.find("Type: CodeView (0x2)"), std::string::npos) << readobj.output;
        ToolResult run = RunUnderWine(dir_ + "/app.exe", 60);
        EXPECT_EQ(run.status, 0) << run.output;
    }
    EXPECT_EQ(summaries.at(0), summaries.at(1));
}

// An inline function compiled into two modules keeps the symbols of the
// copy the link keeps; those of the discarded copy are not written. The
// calls stay calls, so that each module has its copy.
TEST_F(LinkCV5Test, SymbolsOfDiscardedComdatCopiesAreLeftOut)
{
    // The exit code depends on both calls of sq: one(2) is 4 + 1 = 5, sq(3) is 9, together 14.
    std::string one =
        Compile("i1.cpp", "inline int sq(int x) { return x * x; }\nint one(int v) { return sq(v) + 1; }\n",
                "-g -O0 -inline off");
    std::string two = Compile("i2.cpp",
                              "inline int sq(int x) { return x * x; }\nint one(int v);\n"
                              "extern \"C\" int mainCRTStartup() { return one(2) + sq(3) == 14 ? 0 : 1; }\n",
                              "-g -O0 -inline off");
    ToolResult link = Link(Quote(one) + " " + Quote(two));
    ASSERT_EQ(link.status, 0) << link.output;
    Image image(dir_ + "/app.exe");
    Nb11 cv(image.file, image.debug.at(0).pointer);
    size_t copies = 0;
    for (const Proc &p : cv.procs)
        copies += p.name == "sq";
    EXPECT_EQ(copies, 1u);
    EXPECT_NE(cv.proc("mainCRTStartup"), nullptr);
    ToolResult run = RunUnderWine(dir_ + "/app.exe", 60);
    EXPECT_EQ(run.status, 0) << run.output;
}

const char *kProbed = R"(int counter = 3;
int add(int a, int b)
{
    int s = a + b;
    return s;
}
int twice(int x)
{
    int t = add(x, x);
    return t;
}
int mainCRTStartup(void)
{
    return twice(counter) == 6 ? 0 : 1;
}
)";

// Wine's dbghelp reads the image's NB11 (and, when stripped, the .dbg the
// miscellaneous record names): the map's addresses, the statements' lines,
// the locals' frame offsets. (Wine 8's reader faults on NB11 structures
// with members of primitive types, so this program has none.)
TEST_F(LinkCV5Test, DbghelpFindsFunctionsLinesAndLocals)
{
    std::string probe = dir_ + "/probe.exe";
    ToolResult built = RunTool("clang --target=i686-pc-windows-msvc -O1 -c " +
                               Quote(std::string(QZ_SOURCE_DIR) + "/tests/BackEnd/x86/Linker/data/dbghelp_probe.c") +
                               " -o " + Quote(dir_ + "/probe.obj") + " && " +
                               ClangLink(probe, Quote(dir_ + "/probe.obj") + " " + Quote(kMingw + "/libdbghelp.a") +
                                                    " " + Quote(kMingw + "/libkernel32.a")));
    ASSERT_EQ(built.status, 0) << built.output;
    std::string object = Quote(Compile("p.c", kProbed));
    // Wine shows the Unix root as drive Z:. The path with backslashes serves both as the probe's
    // argument and in the expected line facts.
    std::string windowsDir = "Z:" + dir_;
    for (char &c : windowsDir)
        if (c == '/')
            c = '\\';
    // The expected facts are the same for both passes: moving the data to the .dbg file must not
    // change what a debugger finds.
    for (const char *extra : {"", "-addcommand /DEBUG_TO_FILE"}) {
        SCOPED_TRACE(extra);
        ToolResult link = Link(object, extra);
        ASSERT_EQ(link.status, 0) << link.output;
        auto rva = [&](const char *name) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%08x", MapAddress(std::string("_") + name) - 0x400000);
            return std::string(text);
        };
        std::string file = windowsDir + "\\p.c:";
        // The single quotes keep the shell from treating the backslashes as escapes.
        ToolResult r = RunUnderWine(probe, 60, "'" + windowsDir + "\\app.exe' add twice counter");
        ASSERT_EQ(r.status, 0) << r.output;
        // The facts in order, line addresses left out.
        std::string facts;
        std::istringstream in(r.output);
        for (std::string line; std::getline(in, line);) {
            // Cuts out the second field, the address: a line of the form "line ADDRESS FILE:4"
            // becomes "line FILE:4". The search starts at 5, just after the word and its space.
            if (line.rfind("line ", 0) == 0)
                line = "line " + line.substr(line.find(' ', 5) + 1);
            if (line.rfind("sym ", 0) == 0 || line.rfind("line ", 0) == 0 || line.rfind("local ", 0) == 0)
                facts += line + "\n";
        }
        // Parameters lie above the saved frame pointer and the return address, so a is at 8 and b
        // at 12; the first local is at -4.
        EXPECT_EQ(facts, "sym add " + rva("add") + " tag 5\nline " + file + "4\nline " + file +
                             "5\nlocal a 8\nlocal b 12\nlocal s -4\nsym twice " + rva("twice") + " tag 5\nline " +
                             file + "9\nline " + file +
                             "10\nlocal x 8\nlocal t -4\n"
                             "sym counter " +
                             rva("counter") + " tag 7\n");
    }
}

// qzcomp -g compiling and linking in one command passes the debug request
// on to the linker.
TEST_F(LinkCV5Test, OneCommandBuildCarriesTheDebugData)
{
    // Called for the sources it leaves in the directory. The objects are not used, since the
    // command below compiles the three files itself.
    Objects();
    ToolResult build = RunTool("cd " + Quote(dir_) + " && PATH=" + Quote(std::string(QZ_BINARY_DIR)) +
                               ":\"$PATH\" qzcomp -g a.c b.c c.c -nostdlib -nodefaultlibs -subsystem console"
                               " -main _mainCRTStartup -o one.exe");
    ASSERT_EQ(build.status, 0) << build.output;
    Image image(dir_ + "/one.exe");
    ASSERT_EQ(image.debug.size(), 1u);
    Nb11 cv(image.file, image.debug[0].pointer);
    EXPECT_EQ(cv.modules.size(), 3u);
    for (const char *name : {"add", "walk", "mainCRTStartup", "later"})
        EXPECT_NE(cv.proc(name), nullptr) << name;
    EXPECT_EQ(cv.aggregates("Node"), 1u);
    ToolResult run = RunUnderWine(dir_ + "/one.exe", 60);
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST_F(LinkCV5Test, SettingsChangeWhatIsWritten)
{
    std::string objects = Objects();
    {
        SCOPED_TRACE("NO_COMPRESS_CODEVIEW");
        ToolResult link = Link(objects, "-addcommand /NO_COMPRESS_CODEVIEW");
        ASSERT_EQ(link.status, 0) << link.output;
        Image image(dir_ + "/app.exe");
        ASSERT_EQ(image.debug.size(), 1u);
        Nb11 cv(image.file, image.debug[0].pointer);
        // One copy from a.c and one from b.c: without merging, each module keeps its own types.
        EXPECT_EQ(cv.aggregates("Node"), 2u);
        cv.checkIndices();
    }
    {
        SCOPED_TRACE("DEBUG_SYMBOLS");
        ToolResult link = Link(objects, "-addcommand /DEBUG_SYMBOLS");
        ASSERT_EQ(link.status, 0) << link.output;
        Image image(dir_ + "/app.exe");
        Nb11 cv(image.file, image.debug.at(0).pointer);
        // The four functions keep their records and scopes, but locals are gone and each type
        // index is 0.
        EXPECT_EQ(cv.procs.size(), 4u);
        EXPECT_EQ(cv.ends, cv.procs.size());
        EXPECT_EQ(cv.locals, 0u);
        for (const Proc &p : cv.procs)
            EXPECT_EQ(p.type, 0u) << p.name;
    }
    {
        SCOPED_TRACE("DEBUG_TO_FILE");
        ToolResult link = Link(objects, "-addcommand /DEBUG_TO_FILE");
        ASSERT_EQ(link.status, 0) << link.output;
        Image image(dir_ + "/app.exe");
        EXPECT_EQ(image.characteristics & 0x200, 0x200);
        ASSERT_EQ(image.debug.size(), 1u);
        EXPECT_EQ(image.debug[0].type, 4u);
        // The name starts 12 bytes into the record, which leaves 260 bytes for it.
        EXPECT_EQ(image.debug[0].size, 272u);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&image.file[image.debug[0].pointer + 12])), "app.dbg");
        Buf dbg = ReadFile(dir_ + "/app.dbg");
        ASSERT_GE(dbg.size(), 48u);
        EXPECT_EQ(rd16(dbg, 0), 0x4944);
        // A .dbg file has a 48-byte header, then the copied section headers of 40 bytes each, then
        // its debug directory. With four sections the directory is at 208.
        uint32_t sections = rd32(dbg, 24), directory = 48 + 40 * sections;
        uint32_t pe = rd32(image.file, 0x3C);
        EXPECT_EQ(sections, rd16(image.file, pe + 6));
        // The section table is the image's, so that segment numbers agree.
        for (uint32_t i = 0; i < sections; i++)
            EXPECT_EQ(Buf(dbg.begin() + 48 + 40 * i, dbg.begin() + 88 + 40 * i),
                      Buf(image.file.begin() + pe + 24 + 0xE0 + 40 * i, image.file.begin() + pe + 24 + 0x108 + 40 * i));
        // Two entries of 28 bytes. The first one must be the CodeView entry, whose type is at 12
        // and whose file offset is at 24.
        ASSERT_EQ(rd32(dbg, 32), 56u);
        EXPECT_EQ(rd32(dbg, directory + 12), 2u);
        Nb11 cv(dbg, rd32(dbg, directory + 24));
        ASSERT_NE(cv.proc("walk"), nullptr);
        ToolResult dump = RunTool("PATH=\"$PATH:/usr/lib/wine\" winedump dump " + Quote(dir_ + "/app.dbg"));
        ASSERT_EQ(dump.status, 0) << dump.output;
        char walk[64];
        std::snprintf(walk, sizeof walk, "Global-Proc V2: 'walk' (0001:%08x", cv.proc("walk")->offset);
        EXPECT_NE(dump.output.find("Signature:          DI (0x4944)"), std::string::npos) << dump.output;
        EXPECT_NE(dump.output.find(walk), std::string::npos) << dump.output;
        ToolResult run = RunUnderWine(dir_ + "/app.exe", 60);
        EXPECT_EQ(run.status, 0) << run.output;
    }
    {
        SCOPED_TRACE("objects without debug information");
        // Compiling again overwrites the object files that the string objects names, so this block
        // has to stay behind those that need debug information.
        ToolResult link = Link(Objects("-O1"));
        ASSERT_EQ(link.status, 0) << link.output;
        Image image(dir_ + "/app.exe");
        Nb11 cv(image.file, image.debug.at(0).pointer);
        EXPECT_EQ(cv.modules.size(), 3u);
        // Without symbols the modules, the segment map and the publics are still written, as they
        // do not depend on the objects' debug sections.
        EXPECT_TRUE(cv.sub[0x125].empty());
        EXPECT_EQ(cv.sub[0x12D].size(), 1u);
        EXPECT_FALSE(cv.publics.empty());
    }
}

// Each damage of a debug section fails the link with an error naming the
// object and the section, and leaves neither image nor .dbg behind.
TEST_F(LinkCV5Test, DamagedDebugSectionsFailTheLink)
{
    std::string a = Compile("a.c", kA), b = Compile("b.c", kB), c = Compile("c.c", kC);
    Buf object = ReadFile(a);
    // The section headers of .debug$T and .debug$S (the file-level one).
    auto section = [&](const std::string &name) -> std::pair<uint32_t, uint32_t> {
        for (uint16_t i = 0; i < rd16(object, 2); i++) {
            size_t h = 20 + 40 * size_t(i);
            // A name of eight characters fills its field without a terminating zero; copying it
            // into a string first supplies one, and c_str() cuts the padding of shorter names.
            // Sections with flag 0x1000, the COMDAT ones, are skipped.
            if (std::string(object.begin() + h, object.begin() + h + 8).c_str() == name &&
                !(rd32(object, h + 36) & 0x1000))
                return {rd32(object, h + 20), rd32(object, h + 16)};
        }
        return {0, 0};
    };
    auto [types, typesSize] = section(".debug$T");
    auto [symbols, symbolsSize] = section(".debug$S");
    ASSERT_TRUE(typesSize && symbolsSize);
    // The text in section is what the error message must contain besides the object's name; for
    // the last case it is a phrase, not a section name.
    struct Damage {
        const char *what, *section;
        std::function<void(Buf &)> apply;
    };
    const Damage kDamages[] = {
        {"type record past its section", ".debug$T",
         [&](Buf &o) {
             // Sets the length of the first record, just after the 4-byte head, to 0x7FF0, which
             // reaches beyond the end of the section.
             o[types + 4] = 0xF0;
             o[types + 5] = 0x7F;
         }},
        {"symbol record past its section", ".debug$S",
         [&](Buf &o) {
             o[symbols + 4] = 0xF0;
             o[symbols + 5] = 0x7F;
         }},
        {"type index outside the table", ".debug$T",
         [&](Buf &o) {
             // The first procedure type's return type.
             for (uint32_t at = types + 4; at < types + typesSize; at += rd16(o, at) + 2)
                 if (rd16(o, at + 2) == 0x1008) {
                     // The three low bytes now read 0x00FFFF. That is above 0x1000, so it needs a
                     // record, and the small table of a.c has none at that place.
                     o[at + 4] = 0xFF;
                     o[at + 5] = 0xFF;
                     o[at + 6] = 0x00;
                     break;
                 }
         }},
        {"unknown member kind", ".debug$T",
         [&](Buf &o) {
             for (uint32_t at = types + 4; at < types + typesSize; at += rd16(o, at) + 2)
                 if (rd16(o, at + 2) == 0x1203) {
                     // The field list's first member starts at 4 with its kind, which becomes
                     // 0x1999.
                     o[at + 4] = 0x99;
                     o[at + 5] = 0x19;
                     break;
                 }
         }},
        {".lf count past the line table", "line numbers",
         [&](Buf &o) {
             // The COFF header gives the symbol table's place at 8 and the number of its 18-byte
             // records at 12. The low half of the value of the first .lf becomes 0x7FFF, far more
             // lines than the object holds.
             uint32_t table = rd32(o, 8), count = rd32(o, 12);
             for (uint32_t i = 0; i < count; i++) {
                 size_t at = table + 18 * size_t(i);
                 if (std::string(o.begin() + at, o.begin() + at + 8).c_str() == std::string(".lf")) {
                     o[at + 8] = 0xFF;
                     o[at + 9] = 0x7F;
                     break;
                 }
             }
         }},
    };
    for (const Damage &d : kDamages) {
        SCOPED_TRACE(d.what);
        // Each damage starts from a fresh copy, so an error can only come from the one change
        // under test.
        Buf damaged = object;
        d.apply(damaged);
        std::ofstream(dir_ + "/bad.obj", std::ios::binary)
            .write(reinterpret_cast<const char *>(damaged.data()), std::streamsize(damaged.size()));
        for (const char *extra : {"", "-addcommand /DEBUG_TO_FILE"}) {
            ToolResult link = Link(Quote(dir_ + "/bad.obj") + " " + Quote(b) + " " + Quote(c), extra);
            EXPECT_EQ(link.status, 1) << link.output;
            EXPECT_NE(link.output.find("bad.obj"), std::string::npos) << link.output;
            EXPECT_NE(link.output.find(d.section), std::string::npos) << link.output;
            // No link in this test succeeds before this point, so a file found here could only
            // come from a failed one.
            EXPECT_NE(access((dir_ + "/app.exe").c_str(), F_OK), 0);
            EXPECT_NE(access((dir_ + "/app.dbg").c_str(), F_OK), 0);
        }
    }
}

// clang's objects carry their symbols as the subsections of the later
// CodeView layout, which NB11 has no place for, and number their types with
// that layout's ids: the link keeps their module, without symbols, beside
// the symbols of ours; its enumerations, classes and methods do not stop it.
TEST_F(LinkCV5Test, ClangObjectsLinkWithoutTheirSymbols)
{
    // The enumerator 300000 does not fit in 16 bits and the virtual method adds class records, so
    // the type section holds more than plain C would produce.
    std::ofstream(dir_ + "/k.cc") << "enum E { A, B = 300000 }; struct Q { int q; virtual int m(E e); };\n"
                                     "int Q::m(E e) { return e == B ? q : 0; }\n"
                                     "extern \"C\" int k(int x) { Q o; o.q = x; return o.m(B); }\n";
    ToolResult clang = RunTool("clang --target=i686-pc-windows-msvc -fno-exceptions -fno-rtti -g -gcodeview -c " +
                               Quote(dir_ + "/k.cc") + " -o " + Quote(dir_ + "/k.obj"));
    ASSERT_EQ(clang.status, 0) << clang.output;
    ToolResult link = Link(Objects() + " " + Quote(dir_ + "/k.obj"));
    ASSERT_EQ(link.status, 0) << link.output;
    Image image(dir_ + "/app.exe");
    Nb11 cv(image.file, image.debug.at(0).pointer);
    ASSERT_EQ(cv.modules.size(), 4u);
    EXPECT_EQ(cv.modules[3], "k.obj");
    // Module numbers start at 1, so the clang object, the fourth on the command line, is number 4
    // although it is at index 3 of the list.
    for (auto &[module, body] : cv.sub[0x125])
        EXPECT_NE(module, 4) << "symbols of the clang module";
    EXPECT_EQ(cv.sub[0x125].size(), 3u);
}

}  // namespace
