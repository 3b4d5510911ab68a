// The symbolic debug records of qzcomp's objects (-g -sym macsym) and the
// .iSYM file qzlink makes of them, read back by a decoder of their own that
// knows the formats only from their description. No tool on Linux reads
// them, so LLVM's tools are the second opinion only where they can be:
// llvm-readobj for the section headers, llvm-objdump for the instruction
// offsets and the displacements the code uses, lld-link and Wine for the
// objects and the image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "qzcomp/ProgramBuild.h"

namespace {

using namespace programbuild;

using Bytes = std::vector<uint8_t>;

// at() throws past the end, so a short or damaged file fails the test instead of reading foreign
// memory. The COFF headers are little-endian: the bytes 4C 01 give 0x014C.
uint16_t le16(const Bytes &b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
uint32_t le32(const Bytes &b, size_t at) { return uint32_t(le16(b, at) | uint32_t(le16(b, at + 2)) << 16); }
// The symbolic records and the .iSYM file are big-endian, unlike the COFF headers around them, so
// a field read with the wrong family gives a byte-swapped number. The bytes 00 03 give 3 here and
// 0x0300 through le16.
uint16_t be16(const Bytes &b, size_t at) { return uint16_t(b.at(at) << 8 | b.at(at + 1)); }
// The high half is widened to 32 bits before the shift; as a plain int, a value of 0x8000 or more
// would be shifted into the sign bit.
uint32_t be32(const Bytes &b, size_t at) { return uint32_t(be16(b, at)) << 16 | be16(b, at + 2); }

// ------------------------------------------------------------------ COFF

struct Section {
    std::string name;
    // rawPointer is the file offset of the section's bytes. The damage tests add it to an offset
    // within the section to find the byte to change in the object file.
    uint32_t characteristics = 0, rawPointer = 0, lineCount = 0;
    Bytes data;
};

// Reads the section headers with their contents and the symbol names of an object file. The layout
// is taken on trust: a bad offset shows as an exception from at(), not as an error value.
struct Coff {
    // COFF counts sections from 1, so section number 3 is sections[2]. Routine::section holds such
    // a number, and its users subtract 1.
    std::vector<Section> sections;  // by number - 1
    std::vector<std::string> symbols;

    explicit Coff(const Bytes &f)
    {
        // The string table has no pointer of its own: it begins right after the symbol table,
        // whose entries are 18 bytes each. With the table at 1000 and 10 symbols, the strings
        // start at 1180.
        uint16_t n = le16(f, 2);
        uint32_t table = le32(f, 8), count = le32(f, 12);
        uint32_t strings = table + 18 * count;
        // An eight-character name such as .SYM$DBG fills the field and has no NUL, so the string
        // is built with a fixed length of 8 and then cut at the first NUL, if there is one. A
        // field like "/25" means that the name is at offset 25 of the string table.
        auto name = [&](size_t at) {
            std::string raw(reinterpret_cast<const char *>(&f.at(at)), 8);
            raw = raw.c_str();
            if (raw.empty() || raw[0] != '/')
                return raw;
            std::string s;
            // String offsets count from the start of the table, its own four-byte size included,
            // so nothing is added for that field.
            for (size_t k = strings + size_t(std::atoi(raw.c_str() + 1)); f.at(k); ++k)
                s += char(f[k]);
            return s;
        };
        for (uint16_t i = 0; i < n; ++i) {
            // The section headers follow the 20-byte file header directly, as an object has no
            // optional header, and are 40 bytes each.
            size_t h = 20 + 40 * size_t(i);
            Section s;
            s.name = name(h);
            uint32_t size = le32(f, h + 16);
            s.rawPointer = le32(f, h + 20);
            s.lineCount = le16(f, h + 34);
            s.characteristics = le32(f, h + 36);
            // A section without bytes in the file, such as uninitialized data, has a zero pointer
            // but may have a size; its data stays empty.
            if (s.rawPointer)
                s.data.assign(f.begin() + s.rawPointer, f.begin() + s.rawPointer + size);
            sections.push_back(s);
        }
        for (uint32_t k = 0; k < count; ++k) {
            size_t at = table + 18 * size_t(k);
            // Four zero bytes in front mean a long name: the next four bytes are its offset in the
            // string table. Otherwise the name is in the field itself, up to eight characters.
            if (le32(f, at) == 0) {
                std::string s;
                for (size_t q = strings + le32(f, at + 4); f.at(q); ++q)
                    s += char(f[q]);
                symbols.push_back(s);
            } else {
                std::string raw(reinterpret_cast<const char *>(&f.at(at)), 8);
                symbols.push_back(raw.c_str());
            }
            // Byte 17 is the number of auxiliary records behind this symbol. They take up slots of
            // the same table and hold no name, so they are stepped over, and count includes them.
            k += f.at(at + 17);
        }
    }
    // Returns the first section of that name, or null. The pointer leads into this Coff, so the
    // Coff has to outlive it.
    const Section *named(const std::string &n) const
    {
        for (const Section &s : sections)
            if (s.name == n)
                return &s;
        return nullptr;
    }
    int number(const std::string &n) const
    {
        for (size_t k = 0; k < sections.size(); ++k)
            if (sections[k].name == n)
                return int(k + 1);
        return 0;
    }
};

// ------------------------------------------------------- SYM object records

struct Var {
    std::string name;
    // Negative numbers are IDs of type records in the same object; positive ones are fixed basic
    // types without a record, such as 3 for int.
    int32_t type;
    uint8_t inMemory, storage;
    // The meaning depends on storage: a register number for 0, the index of the link name for 1, a
    // signed displacement from ebp for 2.
    int32_t value;
};

struct Routine {
    std::string name;
    // section is a COFF section number. declOffset and endOffset are character offsets in the
    // source text, while codeSize counts bytes of code.
    uint32_t section, declOffset, endOffset, codeSize;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;  // {code, source}
    std::vector<Var> vars;
};

struct Global {
    std::string name;
    int32_t type;
    uint32_t section, value;
    bool isStatic;
};

// For a bit-field, type packs the basic type with the end and start bits, and offset is the
// complement of the byte offset. For an enumerator, offset holds the value, which has to be cast
// to int32_t to see its sign.
struct Member {
    std::string name;
    uint32_t type, offset;
};

struct TypeRecord {
    // 0 is a pointer, 1 an array, 2 a structure and 3 an enumeration; the kind decides what a, b
    // and c mean.
    uint16_t kind;
    int32_t id;
    uint32_t a = 0, b = 0, c = 0;  // pointer {levels, target}; array {size, element size, element};
                                   // struct {name, size}; enum {name, base}
    std::string name;
    std::vector<Member> members;  // enumerators: {name, 0, value}
};

struct SymObject {
    uint32_t typeCount = 0, anon = 0;
    std::vector<std::string> names;  // by index; [0] empty
    std::vector<Routine> routines;
    std::vector<Global> globals;
    std::vector<std::pair<std::string, uint32_t>> files;  // {name or "", time}
    // Records of different kinds in the sequence they were read. The separate vectors lose that
    // sequence, and the test of included files needs it to see which file a routine follows.
    std::vector<std::string> order;                       // "file", "routine name", "global name"
    std::vector<TypeRecord> types;

    // An index outside the table gives a text like "#500" instead of an exception, so a wrong
    // index shows up by its number in the failed comparison.
    std::string nm(uint32_t n) const { return n < names.size() ? names[n] : "#" + std::to_string(n); }
    const Routine *routine(const std::string &n) const
    {
        for (const Routine &r : routines)
            if (r.name == n)
                return &r;
        return nullptr;
    }
    const Global *global(const std::string &n) const
    {
        for (const Global &g : globals)
            if (g.name == n)
                return &g;
        return nullptr;
    }
    // The last record under an ID (a completed aggregate comes again).
    const TypeRecord *type(int32_t id) const
    {
        // The search goes on after a match so that a later, completed record replaces the earlier
        // empty one. The result is null for the fixed types, which have no record.
        const TypeRecord *found = nullptr;
        for (const TypeRecord &t : types)
            if (t.id == id)
                found = &t;
        return found;
    }
    const TypeRecord *structNamed(const std::string &n) const
    {
        const TypeRecord *found = nullptr;
        for (const TypeRecord &t : types)
            if (t.kind == 2 && t.name == n)
                found = &t;
        return found;
    }
};

// Decodes the names first, because the records refer to them by index. Then come the 32-byte
// header, the routine, variable and file records up to the type offset, and the type records up to
// the end of the section. No record stores its length, so each branch must advance by exactly the
// size of what it read; one wrong step garbles the rest, which the two position checks then
// report.
SymObject DecodeSym(const Bytes &dbg, const Bytes &nam)
{
    SymObject o;
    uint32_t count = be32(nam, 0);
    // Entry 0 stands for "no name" and is not stored, yet the count includes it: a count of 4
    // means three strings follow. The empty entry keeps the indices equal to those in the records.
    o.names.emplace_back();
    size_t at = 4;
    for (uint32_t k = 1; k < count; ++k) {
        // Two bytes precede the characters of each name; the decoder steps over them and relies on
        // the NUL to find the end.
        at += 2;
        std::string s;
        while (nam.at(at))
            s += char(nam[at++]);
        ++at;
        o.names.push_back(s);
    }
    EXPECT_EQ(nam.size() % 2, 0u);
    EXPECT_EQ(std::string(dbg.begin(), dbg.begin() + 4), "SYMH");
    uint32_t typeOffset = be32(dbg, 4);
    o.typeCount = be32(dbg, 8);
    o.anon = be32(dbg, 12);
    // The second half of the header, bytes 16 to 31, has to be zero.
    for (size_t k = 16; k < 32; ++k)
        EXPECT_EQ(dbg.at(k), 0) << k;
    at = 32;
    while (at < typeOffset) {
        uint16_t kind = be16(dbg, at);
        if (kind == 1) {
            Routine r;
            r.name = o.nm(be32(dbg, at + 2));
            r.section = be32(dbg, at + 6);
            r.declOffset = be32(dbg, at + 10);
            at += 14;
            // The pairs have no count. A code offset of 0xFFFFFFFF ends them, and that closing
            // entry has a different shape: the marker, the source offset of the routine's end, the
            // code size and a 16-bit variable count, 14 bytes in all.
            while (be32(dbg, at) != 0xFFFFFFFFu) {
                r.pairs.push_back({be32(dbg, at), be32(dbg, at + 4)});
                at += 8;
            }
            r.endOffset = be32(dbg, at + 4);
            r.codeSize = be32(dbg, at + 8);
            uint16_t n = be16(dbg, at + 12);
            at += 14;
            // A variable takes 14 bytes: name and type of four bytes each, one byte each for
            // inMemory and storage, and a four-byte value.
            for (uint16_t v = 0; v < n; ++v, at += 14)
                r.vars.push_back({o.nm(be32(dbg, at)), int32_t(be32(dbg, at + 4)), dbg.at(at + 8), dbg.at(at + 9),
                                  int32_t(be32(dbg, at + 10))});
            o.order.push_back(r.name);
            o.routines.push_back(r);
        } else if (kind == 2) {
            // The braces follow the order of Global's fields, not the order in the record, where
            // the static flag at 16 comes before the value at 18. The whole record is 22 bytes.
            Global g{o.nm(be32(dbg, at + 2)), int32_t(be32(dbg, at + 6)), be16(dbg, at + 14), be32(dbg, at + 18),
                     dbg.at(at + 16) != 0};
            EXPECT_EQ(dbg.at(at + 17), 0);
            o.order.push_back(g.name);
            o.globals.push_back(g);
            at += 22;
        } else if (kind == 3) {
            // A name of 0 marks the return to the main source file. That form has no time field,
            // so it is 6 bytes long instead of 10.
            uint32_t n = be32(dbg, at + 2);
            o.files.push_back({n ? o.nm(n) : "", n ? be32(dbg, at + 6) : 0});
            o.order.push_back("file " + (n ? o.nm(n) : std::string("(main)")));
            at += n ? 10 : 6;
        } else {
            // The length of an unknown record cannot be worked out, so decoding stops here and
            // returns what was read so far.
            ADD_FAILURE() << "record kind " << kind << " at " << at;
            return o;
        }
    }
    // The records must end exactly where the types begin; a larger position means that the last
    // record ran over into them.
    EXPECT_EQ(at, typeOffset);
    for (uint32_t k = 0; k < o.typeCount; ++k) {
        TypeRecord t;
        t.kind = be16(dbg, at);
        t.id = int32_t(be32(dbg, at + 2));
        // The sizes differ by kind: 12 bytes for a pointer, 18 for an array, and a head of 16 or
        // 14 bytes plus the members for a structure or an enumeration.
        switch (t.kind) {
        case 0:
            t.a = be16(dbg, at + 6);
            t.b = be32(dbg, at + 8);
            at += 12;
            break;
        case 1:
            t.a = be32(dbg, at + 6);
            t.b = be32(dbg, at + 10);
            t.c = be32(dbg, at + 14);
            at += 18;
            break;
        case 2: {
            t.a = be32(dbg, at + 6);
            // The field is a name index only when it is positive as a signed number; otherwise the
            // type has no name in the table and gets an empty one.
            t.name = int32_t(t.a) > 0 ? o.nm(t.a) : "";
            t.b = be32(dbg, at + 10);
            uint16_t n = be16(dbg, at + 14);
            at += 16;
            for (uint16_t m = 0; m < n; ++m, at += 12)
                t.members.push_back({o.nm(be32(dbg, at)), be32(dbg, at + 4), be32(dbg, at + 8)});
            break;
        }
        case 3: {
            t.a = be32(dbg, at + 6);
            t.name = int32_t(t.a) > 0 ? o.nm(t.a) : "";
            t.b = be16(dbg, at + 10);
            uint16_t n = be16(dbg, at + 12);
            at += 14;
            // An enumerator is 8 bytes, name and value, against 12 for a structure's member. The
            // value goes into offset, and type is set to 0.
            for (uint16_t m = 0; m < n; ++m, at += 8)
                t.members.push_back({o.nm(be32(dbg, at)), 0, be32(dbg, at + 4)});
            break;
        }
        default: ADD_FAILURE() << "type kind " << t.kind; return o;
        }
        o.types.push_back(t);
    }
    EXPECT_EQ(at, dbg.size());
    return o;
}

// -------------------------------------------------------------- fixture

constexpr char kSymRecordsTestPrefix[] = "qz-symrecords";

// Gives the tests their steps: Compile returns the object's bytes, Decode turns them into records,
// and Disassembly supplies independent facts about the same object to compare with. Files are
// written below the scratch directory dir_.
class SymRecordsTest : public ScratchDirTest<kSymRecordsTestPrefix> {
protected:
    void Save(const std::string &path, const Bytes &b)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement, and
        // a tool started next sees the complete file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
    }
    std::string Qz(const std::string &tool) { return Quote(std::string(QZ_BINARY_DIR) + "/" + tool); }
    // Runs in the scratch directory so that relative names resolve there. A failed compilation is
    // recorded and gives an empty vector, which callers test before they decode anything.
    Bytes Compile(const std::string &source, const std::string &obj, const std::string &flags = "-g -sym macsym")
    {
        ToolResult r = RunTool("cd " + Quote(dir_) + " && " + Qz("qzcomp") + " " + flags + " -c " + Quote(source) +
                               " -o " + Quote(obj));
        EXPECT_EQ(r.status, 0) << r.output;
        return r.status == 0 ? Read(obj) : Bytes{};
    }
    SymObject Decode(const Bytes &obj)
    {
        Coff coff(obj);
        const Section *dbg = coff.named(".SYM$DBG"), *nam = coff.named(".SYM$NAM");
        // Without both sections there is nothing to decode; the failure is recorded and the empty
        // result makes later lookups return null.
        if (!dbg || !nam) {
            ADD_FAILURE() << "no .SYM sections";
            return {};
        }
        return DecodeSym(dbg->data, nam->data);
    }
    // llvm-objdump's instruction offsets of a function, and its text.
    std::pair<std::set<uint32_t>, std::string> Disassembly(const std::string &obj, const std::string &function)
    {
        ToolResult r = RunTool("llvm-objdump -d -M intel --no-show-raw-insn " + Quote(obj));
        EXPECT_EQ(r.status, 0) << r.output;
        std::set<uint32_t> offsets;
        std::string text;
        std::istringstream in(r.output);
        std::string line;
        bool inside = false;
        while (std::getline(in, line)) {
            // A function's heading looks like "00000000 <_sum>:". It ends in a colon, whereas a
            // jump that names its target in angle brackets does not. Each heading sets the flag
            // anew, so the next function's heading ends the wanted one.
            if (line.size() > 3 && line.back() == ':' && line.find('<') != std::string::npos) {
                inside = line.find("<" + function + ">") != std::string::npos;
                continue;
            }
            size_t colon = line.find(':');
            if (!inside || colon == std::string::npos)
                continue;
            // The text before the first colon is the instruction's offset in hexadecimal: "1a:
            // push ebp" gives 26.
            offsets.insert(uint32_t(std::stoul(line.substr(0, colon), nullptr, 16)));
            text += line + "\n";
        }
        return {offsets, text};
    }
};

// main returns 0 only if f(4) is 7, so running the image checks the code along with the records.
// The text is also used to turn statement offsets back into source, which is why the tests call
// this function again instead of repeating the text.
std::string kProgramB()
{
    return "#include \"a.h\"\nstruct Fwd { int z; };\nstruct Fwd fwd;\nint f(int);\n"
           "int main(void) {\n    struct S t;\n    t.a = f(4);\n    return t.a == 7 ? 0 : 1;\n}\n";
}

const char kProgram[] = R"(struct Later;
int early(struct Later *p) { return p != 0; }
enum Color { Red = 1, Blue = -1, Green = 0 };
struct Bits { unsigned a : 3; unsigned b : 5; int c; };
struct Later { int x; double y; };
struct Later later;
char *text;
unsigned char *ubytes;
int **pp;
int numbers[10];
int others[10];
static int counter = 4;
enum Color color;
struct Bits bits;
int sum(int n, int step) {
    static int calls;
    int total = 0;
    int i;
    calls += 1;
    for (i = 0; i < n; i += step)
        total += i;
    counter = total;
    return total;
}
int main(void) {
    later.x = sum(5, 1);
    return later.x == 10 && early(&later) && bits.c == 0 ? 0 : 1;
}
)";

// ---------------------------------------------------------------- tests

TEST_F(SymRecordsTest, SectionsAreLinkInfoWithoutSymbolsAndTheObjectLinks)
{
    std::string source = Write("p.c", kProgram);
    Bytes obj = Compile(source, dir_ + "/p.obj");
    ASSERT_FALSE(obj.empty());
    ToolResult r = RunTool("llvm-readobj --sections --symbols " + Quote(dir_ + "/p.obj"));
    ASSERT_EQ(r.status, 0) << r.output;
    Coff coff(obj);
    for (const char *name : {".SYM$DBG", ".SYM$NAM"}) {
        SCOPED_TRACE(name);
        const Section *s = coff.named(name);
        ASSERT_NE(s, nullptr);
        // The flags are 0x200 for information, 0x800 for removal from the image and 0x00100000 for
        // alignment to one byte.
        EXPECT_EQ(s->characteristics, 0x00100A00u);
        EXPECT_EQ(s->lineCount, 0u);
        for (const std::string &sym : coff.symbols)
            EXPECT_NE(sym, name);
    }
    EXPECT_NE(r.output.find("Name: .SYM$DBG"), std::string::npos);
    // The objects link with both linkers and the programs run.
    std::string runtime = Runtime(dir_);
    std::string objects = Quote(dir_ + "/p.obj") + runtime;
    // Both linkers get the same objects, so a failure with just one of them points to that linker
    // and not to the object.
    for (const std::string &link : {ClangLink(dir_ + "/lld.exe", objects), QzLink(dir_ + "/qz.exe", objects)}) {
        ToolResult l = RunTool(link);
        ASSERT_EQ(l.status, 0) << link << "\n" << l.output;
    }
    for (const char *exe : {"/lld.exe", "/qz.exe"}) {
        ToolResult run = RunUnderWine(dir_ + exe, 60);
        EXPECT_EQ(run.status, 0) << exe << "\n" << run.output;
    }
}

TEST_F(SymRecordsTest, LinePairsNameStatementsAndInstructions)
{
    std::string text = kProgram;
    std::string source = Write("p.c", text);
    Bytes obj = Compile(source, dir_ + "/p.obj");
    ASSERT_FALSE(obj.empty());
    SymObject o = Decode(obj);
    Coff coff(obj);
    const Routine *sum = o.routine("sum");
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(coff.sections.at(sum->section - 1).name, ".text");
    // C functions have a leading underscore as symbols on 32-bit Windows, while the debug records
    // use the plain source name.
    auto [offsets, code] = Disassembly(dir_ + "/p.obj", "_sum");
    std::vector<std::string> starts;
    uint32_t lastCode = 0;
    for (auto [at, src] : sum->pairs) {
        // A pair that points into the middle of an instruction would make a debugger stop at a
        // wrong place, so each offset must be one the disassembler lists. Equal offsets in a row
        // are allowed, going back is not.
        EXPECT_TRUE(offsets.count(at)) << "pair code offset " << at << " is no instruction\n" << code;
        EXPECT_GE(at, lastCode);
        lastCode = at;
        ASSERT_LT(src, text.size());
        // Cuts the source from the pair's offset to the next semicolon, newline or closing
        // parenthesis. "int total = 0;" becomes "int total = 0", and the last clause of the for
        // becomes "i += step".
        starts.push_back(text.substr(src, text.find_first_of(";\n)", src) - src));
    }
    EXPECT_LE(lastCode, sum->codeSize);
    // The last listed offset plus the one byte of the ret is the size. This counts from 0, so it
    // expects sum at the start of its section.
    EXPECT_EQ(sum->codeSize, *offsets.rbegin() + 1) << "the last instruction of sum is a one-byte ret\n" << code;
    // Every statement of the body begins a pair.
    std::string all;
    // Joined just for the failure message, which then shows all the statements that were found.
    for (const std::string &s : starts)
        all += "[" + s + "]";
    for (const char *statement : {"int total = 0", "calls += 1", "total += i", "counter = total", "return total"})
        EXPECT_NE(std::find(starts.begin(), starts.end(), statement), starts.end()) << statement << " in " << all;
    // The declaration begins at the return type, not at the function's name.
    EXPECT_EQ(sum->declOffset, text.find("int sum("));
    EXPECT_GE(sum->endOffset, sum->pairs.back().second);
}

TEST_F(SymRecordsTest, ContainedVariablesCarryTheCodesDisplacements)
{
    std::string source = Write("p.c", kProgram);
    Bytes obj = Compile(source, dir_ + "/p.obj");
    ASSERT_FALSE(obj.empty());
    SymObject o = Decode(obj);
    const Routine *sum = o.routine("sum");
    ASSERT_NE(sum, nullptr);
    auto [offsets, code] = Disassembly(dir_ + "/p.obj", "_sum");
    std::map<std::string, const Var *> vars;
    // The map holds pointers into the decoded object's vector, so o must stay alive and unchanged
    // while they are used.
    for (const Var &v : sum->vars)
        vars[v.name] = &v;
    for (const char *name : {"n", "step", "total", "i", "calls"})
        EXPECT_TRUE(vars.count(name)) << name;
    for (const Var &v : sum->vars) {
        SCOPED_TRACE(v.name);
        if (v.name == "calls") {
            // A static: not in memory, class GLOBAL, its link name.
            EXPECT_EQ(v.inMemory, 0);
            EXPECT_EQ(v.storage, 1);
            // For a static, value is an index into the name table. The suffix after "$" is left
            // open, as just the first seven characters are compared.
            EXPECT_EQ(o.nm(uint32_t(v.value)).compare(0, 7, "_calls$"), 0) << o.nm(uint32_t(v.value));
            continue;
        }
        EXPECT_EQ(v.type, 3);
        if (v.inMemory) {
            EXPECT_EQ(v.storage, 2) << "frame relative";
            char text[40];
            // Builds the operand as the disassembler writes it: -4 gives "[ebp - 4]" and 8 gives
            // "[ebp + 8]". Finding it in sum's code shows that the record and the instructions
            // agree on where the variable is.
            std::snprintf(text, sizeof text, "[ebp %c %d]", v.value < 0 ? '-' : '+', v.value < 0 ? -v.value : v.value);
            EXPECT_NE(code.find(text), std::string::npos) << text << "\n" << code;
        } else {
            EXPECT_EQ(v.storage, 0) << "register";
            // The eight general registers are numbered 0 to 7.
            EXPECT_LT(v.value, 8);
        }
    }
    // The function's static is a data object as well, under the name
    // before the front end's "$" suffix.
    const Global *calls = o.global("calls");
    ASSERT_NE(calls, nullptr);
    EXPECT_TRUE(calls->isStatic);
    // Parameters live above the frame pointer.
    ASSERT_TRUE(vars.count("n") && vars.count("step"));
    // The first parameter is at ebp + 8, above the saved ebp at 0 and the return address at 4. An
    // optimizer may keep it in a register, and then there is no displacement to check.
    if (vars["n"]->inMemory) {
        EXPECT_EQ(vars["n"]->value, 8);
    }
}

TEST_F(SymRecordsTest, TypesFollowTheFixedIDsAndTheirRecords)
{
    std::string source = Write("p.c", kProgram);
    Bytes obj = Compile(source, dir_ + "/p.obj");
    ASSERT_FALSE(obj.empty());
    SymObject o = Decode(obj);
    // These types have fixed numbers and need no record: 102 for a pointer to char, 104 for a
    // pointer to unsigned char, and 3 for int.
    std::map<std::string, int32_t> fixed = {{"text", 102}, {"ubytes", 104}, {"counter", 3}};
    for (auto [name, id] : fixed) {
        const Global *g = o.global(name);
        ASSERT_NE(g, nullptr) << name;
        EXPECT_EQ(g->type, id) << name;
    }
    EXPECT_TRUE(o.global("counter")->isStatic);
    EXPECT_FALSE(o.global("text")->isStatic);
    // A pointer chain: two levels down to int.
    const TypeRecord *pp = o.type(o.global("pp")->type);
    ASSERT_NE(pp, nullptr);
    // int ** is a single record with a level count of 2 and int as target, not two records that
    // point to each other.
    EXPECT_EQ(pp->kind, 0);
    EXPECT_EQ(pp->a, 2u);
    EXPECT_EQ(pp->b, 3u);
    // Arrays: size, element size, element; the same array type once.
    EXPECT_EQ(o.global("numbers")->type, o.global("others")->type);
    const TypeRecord *array = o.type(o.global("numbers")->type);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->kind, 1);
    // Ten ints of four bytes each make 40.
    EXPECT_EQ(array->a, 40u);
    EXPECT_EQ(array->b, 4u);
    EXPECT_EQ(array->c, 3u);
    // Enumerators sorted by value as signed numbers.
    const TypeRecord *color = o.type(o.global("color")->type);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->kind, 3);
    EXPECT_EQ(color->name, "Color");
    std::vector<std::string> order;
    // The values are stored as unsigned words, so -1 is 0xFFFFFFFF; the cast restores the sign. An
    // unsigned sort would have put Blue last.
    for (const Member &m : color->members)
        order.push_back(m.name + "=" + std::to_string(int32_t(m.offset)));
    EXPECT_EQ(order, (std::vector<std::string>{"Blue=-1", "Green=0", "Red=1"}));
    // Bit-fields: basic type in the upper half, end bit, start bit; the
    // complemented byte offset (so offset 0 stays negative).
    const TypeRecord *b = o.type(o.global("bits")->type);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->members.size(), 3u);
    // a and b share the first four bytes and c takes the next four.
    EXPECT_EQ(b->b, 8u);
    struct Row {
        std::string name;
        uint32_t type, offset;
    };
    // b has five bits behind a's three, so it covers bits 3 to 7: 2 << 16 | 7 << 8 | 3 is 0x20703.
    // The offset 0 is stored as ~0, which is -1 and marks a bit-field, while c is an ordinary
    // member with its plain offset 4.
    std::vector<Row> rows = {{"a", 2u << 16 | 2u << 8 | 0u, ~0u}, {"b", 2u << 16 | 7u << 8 | 3u, ~0u}, {"c", 3, 4}};
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].name);
        EXPECT_EQ(b->members[k].name, rows[k].name);
        EXPECT_EQ(b->members[k].type, rows[k].type);
        EXPECT_EQ(b->members[k].offset, rows[k].offset);
    }
    // The structure used through a pointer before its definition: first
    // empty, then complete under the same ID; the count holds both.
    const TypeRecord *p = o.type(o.routine("early")->vars.at(0).type);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, 0);
    int32_t laterID = int32_t(p->b);
    // Collects all the records under the ID, since type() would give just the last one and hide
    // the empty form.
    std::vector<const TypeRecord *> forms;
    for (const TypeRecord &t : o.types)
        if (t.id == laterID)
            forms.push_back(&t);
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0]->b, 0u);
    EXPECT_TRUE(forms[0]->members.empty());
    // The int at 0 and the double aligned to 8 give 16 bytes. The double's fixed type number is
    // 13.
    EXPECT_EQ(forms[1]->b, 16u);
    ASSERT_EQ(forms[1]->members.size(), 2u);
    EXPECT_EQ(forms[1]->members[1].name, "y");
    EXPECT_EQ(forms[1]->members[1].type, 13u);
    EXPECT_EQ(forms[1]->members[1].offset, 8u);
    EXPECT_EQ(o.global("later")->type, laterID);
    // IDs go -1, -2, ... and the header counts every record.
    EXPECT_EQ(o.typeCount, o.types.size());
    // The set drops the second record of Later, so it counts IDs and not records. With a largest
    // ID of -1 and a smallest of minus the count, there can be no gap: six IDs have to be -6 to
    // -1.
    std::set<int32_t> ids;
    for (const TypeRecord &t : o.types)
        ids.insert(t.id);
    EXPECT_EQ(*ids.rbegin(), -1);
    EXPECT_EQ(*ids.begin(), -int32_t(ids.size()));
}

TEST_F(SymRecordsTest, StringTypesAndUnsignedChar)
{
    std::string source = Write("s.c", "#pragma symstringtypes on\n"
                                      "unsigned char *strp; unsigned char *bytes;\n"
                                      "unsigned char name[8]; char IDtag[4]; char plain[4];\n");
    Bytes obj = Compile(source, dir_ + "/s.obj");
    ASSERT_FALSE(obj.empty());
    SymObject o = Decode(obj);
    std::map<std::string, int32_t> rows = {{"strp", 107}, {"bytes", 104}, {"name", 1}, {"IDtag", 16}};
    for (auto [name, id] : rows) {
        ASSERT_NE(o.global(name), nullptr) << name;
        EXPECT_EQ(o.global(name)->type, id) << name;
    }
    const TypeRecord *plain = o.type(o.global("plain")->type);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->kind, 1);
    EXPECT_EQ(plain->c, 7u);
}

TEST_F(SymRecordsTest, IncludedFilesGiveSourceBreaks)
{
    Write("part.h", "static int helper(int a) { return a * 3; }\n");
    std::string source = Write("inc.c", "#include \"part.h\"\nint f(int b) { return helper(b) + 1; }\n");
    Bytes obj = Compile(source, dir_ + "/inc.obj");
    ASSERT_FALSE(obj.empty());
    SymObject o = Decode(obj);
    // With -g the records name the full path.
    std::vector<std::string> order = o.order;
    // The record holds the scratch directory's path, which differs between runs, so just the part
    // after the last slash is compared.
    if (!order.empty())
        order[0] = "file " + order[0].substr(order[0].rfind('/') + 1);
    EXPECT_EQ(order, (std::vector<std::string>{"file part.h", "helper", "file (main)", "f"}));
    // One record opens the header and one returns to the main file. The time limit used below is
    // the number of seconds from 1904 to 1970, so a present-day Unix time written without the
    // shift would be too small to pass.
    ASSERT_EQ(o.files.size(), 2u);
    // The header's time counts from 1904.
    EXPECT_GT(o.files[0].second, 2082844800u);
}

// -------------------------------------------------------------- the dump

TEST_F(SymRecordsTest, DumpPrintsTheRecords)
{
    std::string source = Write("p.c", kProgram);
    ASSERT_FALSE(Compile(source, dir_ + "/p.obj").empty());
    ToolResult r = RunTool(Qz("qzlink") + " -dis -show debug " + Quote(dir_ + "/p.obj"));
    ASSERT_EQ(r.status, 0) << r.output;
    // Pieces of lines are matched, because name indices and section numbers between them may
    // change. The 8 is the displacement of n above ebp, and the code offset -1 is the 0xFFFFFFFF
    // that closes a routine's pairs.
    for (const char *line :
         {"*** SYM DEBUG DATA (.SYM$DBG #", "\nMTE_KIND_FUNCTION\nsection name: \"sum\"(", "LOCTYPE_ENUM, \"Color\"(",
          "  name=\"Blue\"(", ", value=-1\n", "LOCTYPE_POINTER, base type=LONG(3), count=2\n", "  name=\"a\"(",
          ", offset=0, startBit=0, endBit=2\n", ", offset=0, startBit=3, endBit=7\n", "\"text\"(",
          ", type=CHARPTR(102)\n", "isstatic=yes", "STORAGE_KIND_VALUE, STORAGE_CLASS_FRAME_RELATIVE, 8\n",
          "STORAGE_KIND_LOCAL, STORAGE_CLASS_GLOBAL, ", "code offset:    -1 source offset: "})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
}

TEST_F(SymRecordsTest, SourceInterleavingFromTheLinePairs)
{
    std::string source = Write("p.c", kProgram);
    Bytes obj = Compile(source, dir_ + "/p.obj");
    ASSERT_FALSE(obj.empty());
    Coff coff(obj);
    // With no COFF line numbers in the object, the interleaved source can come just from the pairs
    // in the symbolic records.
    for (const Section &s : coff.sections)
        EXPECT_EQ(s.lineCount, 0u) << s.name;
    ToolResult r = RunTool("cd " + Quote(dir_) + " && " + Qz("qzlink") + " -dis -show code,source p.obj");
    ASSERT_EQ(r.status, 0) << r.output;
    // The statement lines come in front of their code, in order.
    size_t a = r.output.find("total += i;"), b = r.output.find("counter = total;"), c = r.output.find("return total;");
    ASSERT_NE(a, std::string::npos) << r.output;
    ASSERT_NE(b, std::string::npos) << r.output;
    ASSERT_NE(c, std::string::npos) << r.output;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // The number is the statement's line in kProgram, so adding a line above it in that text
    // changes the expected output.
    EXPECT_NE(r.output.find(";   21:         total += i;\n"), std::string::npos) << r.output;
}

TEST_F(SymRecordsTest, UndefinedReferenceReportsItsLine)
{
    std::string source =
        Write("u.c", "int missing(int);\nint main(void) {\n    int a = 1;\n    return missing(a);\n}\n");
    ASSERT_FALSE(Compile(source, dir_ + "/u.obj").empty());
    // Without the libraries nothing defines missing, so the link has to fail. The call is on the
    // fourth line of u.c, which the message must give.
    ToolResult r = RunTool("cd " + Quote(dir_) + " && " + Qz("qzlink") + " -nostdlib -main _main -o u.exe u.obj");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("referenced from '_main' in u.c:4"), std::string::npos) << r.output;
}

// Damaged sections: the dump reports the damage and shows the raw bytes
// instead; nothing of the section's records is printed.
TEST_F(SymRecordsTest, DamagedSectionsInTheDump)
{
    std::string source = Write("p.c", kProgram);
    Bytes obj = Compile(source, dir_ + "/p.obj");
    ASSERT_FALSE(obj.empty());
    Coff coff(obj);
    const Section &dbg = *coff.named(".SYM$DBG");
    const Section &nam = *coff.named(".SYM$NAM");
    uint32_t typeOffset = be32(dbg.data, 4);
    // Writes in big-endian order, as the records are stored: for k = 0 the shift is 24, so the
    // highest byte comes first.
    auto put32 = [](Bytes &b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b.at(at + size_t(k)) = uint8_t(v >> (24 - 8 * k));
    };
    // The first routine's record and its first variable's type field.
    size_t routine = 32;
    // Steps over data records of 22 bytes and file records of 10 or 6 bytes until the first
    // routine. The sizes must match those in DecodeSym.
    while (be16(dbg.data, routine) != 1)
        routine += be16(dbg.data, routine) == 2 ? 22 : (be32(dbg.data, routine + 2) ? 10 : 6);
    // The pairs begin after the routine's 14-byte head. The variable count is 12 bytes into the
    // closing entry, and the first variable's type field follows 2 bytes of count and 4 of name.
    size_t pairs = routine + 14;
    while (be32(dbg.data, pairs) != 0xFFFFFFFFu)
        pairs += 8;
    size_t varCount = pairs + 12;
    struct Row {
        const char *what;
        const Section *section;
        size_t at;
        uint32_t value;
        bool u16;
        const char *error;
    };
    const char *corrupt = "*** ERROR: SYM data appears to be corrupt\n";
    // Each row overwrites one field. The second puts the type offset 10 bytes into a 14-byte
    // routine head, so the record crosses it. 0xFFFFFF00 is type -256, which the object does not
    // have. The last row fills the final four bytes with the letter A, so the last name finds no
    // NUL before the section ends.
    std::vector<Row> rows = {
        {"a type offset past the section", &dbg, 4, uint32_t(dbg.data.size() + 2), false, corrupt},
        {"a record past the type offset", &dbg, 4, uint32_t(routine + 10), false, corrupt},
        {"a type count that does not fit", &dbg, 8, 0x10000000u, false, corrupt},
        {"a variable count that does not fit", &dbg, varCount, 0xFFFF, true, corrupt},
        {"an unknown record kind", &dbg, routine, 9, true, "*** ERROR: Unknown SYM chunk (9)\n"},
        {"a reference to a local type that does not exist", &dbg, varCount + 2 + 4, 0xFFFFFF00u, false, corrupt},
        {"a name count that does not fit", &nam, 0, 0x01000000u, false, corrupt},
        {"a name without NUL", &nam, nam.data.size() - 4, 0x41414141u, false, corrupt},
    };
    (void)typeOffset;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from a fresh copy, so one kind of damage cannot hide another.
        Bytes damaged = obj;
        size_t at = row.section->rawPointer + row.at;
        if (row.u16) {
            damaged.at(at) = uint8_t(row.value >> 8);
            damaged.at(at + 1) = uint8_t(row.value);
        } else {
            put32(damaged, at, row.value);
        }
        Save(dir_ + "/bad.obj", damaged);
        ToolResult r = RunTool(Qz("qzlink") + " -dis -show debug " + Quote(dir_ + "/bad.obj"));
        EXPECT_NE(r.output.find(row.error), std::string::npos) << r.output;
        // The raw bytes of the record section are expected for damage in the name section too,
        // since the records cannot be shown without their names.
        EXPECT_NE(r.output.find("*** RAW DATA (.SYM$DBG #"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("MTE_KIND_FUNCTION"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Types: "), std::string::npos) << r.output;
    }
}

// ------------------------------------------------------------ the .iSYM

constexpr uint32_t kPage = 16384;

// The bucket of a name in the file's hash page.
uint32_t Bucket(const std::string &text)
{
    // Rotates the hash right by 3 bits and adds the next character, modulo 256; the length modulo
    // 4 then selects one of four groups of 256. For "fp", f gives 0x66, rotated 0xCC, plus 0x70
    // gives 0x3C, so the bucket is 60 + 512 = 572. The largest result is 1023, the last slot of
    // the table.
    uint8_t h = 0;
    size_t n = std::min<size_t>(text.size(), 255);
    for (size_t k = 0; k < n; ++k)
        h = uint8_t(uint8_t((h >> 3) | (h << 5)) + uint8_t(text[k]));
    return h + 256u * uint32_t(n % 4);
}

// Gives access to the tables of the file through the descriptors in its first page. The callers
// pass a descriptor's byte offset in that page, such as 58 for the modules.
struct SymFile {
    Bytes f;
    struct Descriptor {
        // first is a page number, to be multiplied by kPage for a file offset; objects counts the
        // entries in the table.
        uint16_t first, pages;
        uint32_t objects;
    };
    explicit SymFile(Bytes bytes) : f(std::move(bytes)) {}
    Descriptor at(size_t offset) const { return {be16(f, offset), be16(f, offset + 2), be32(f, offset + 4)}; }
    std::string name(uint32_t value) const
    {
        // A name's number counts units of two bytes from the start of the name table, where a
        // length byte is followed by the characters: number 5 is at byte 10. The method at() needs
        // this-> because the local variable has the same name.
        size_t at = size_t(this->at(114).first) * kPage + 2 * size_t(value);
        return std::string(reinterpret_cast<const char *>(&f.at(at + 1)), f.at(at));
    }
    // Entry `index` of a fixed-entry table.
    size_t entry(size_t descriptor, uint32_t size, uint32_t index) const
    {
        // Entries do not cross pages; the rest of a page stays unused. Of the 56-byte modules 292
        // fit in a page, so module 300 is in the table's second page at slot 8, byte 448.
        uint32_t perPage = kPage / size;
        return (size_t(at(descriptor).first) + index / perPage) * kPage + size_t(index % perPage) * size;
    }
};

// ModuleAt fills this by position, so the order of the fields must stay in step with the list
// there. The tests meet kind 1 for the root, 2 for an object's module and 4 for a procedure.
struct Module {
    uint32_t address, codeSize;
    uint8_t kind;
    uint32_t parent, fileRef, declOffset, endOffset, name, children, variables, firstStatement, lastStatement;
};

Module ModuleAt(const SymFile &s, uint32_t index)
{
    // Modules are numbered from 1, and slot 0 of the table is left alone by the loops. The two
    // words at 40 and 44 are not read.
    size_t e = s.entry(58, 56, index);
    const Bytes &f = s.f;
    return {be32(f, e + 2),  be32(f, e + 6),  f.at(e + 10),    be32(f, e + 12), be32(f, e + 16), be32(f, e + 20),
            be32(f, e + 24), be32(f, e + 28), be32(f, e + 32), be32(f, e + 36), be32(f, e + 48), be32(f, e + 52)};
}

class SymFileTest : public SymRecordsTest {
protected:
    // The quoted objects and the runtime for the link command. It must be filled, by Build or by
    // the test itself, before Link is called.
    std::string objects_;
    std::string Link(const std::string &exe, const std::string &extra)
    {
        ToolResult r =
            RunTool("cd " + Quote(dir_) + " && " + QzLink(dir_ + "/" + exe, objects_) + " -g -sym macsym " + extra);
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
    // Makes two objects that overlap on purpose: both have S from a.h, while Fwd is just declared
    // in a.c and defined in b.c, so the linker has types to merge.
    void Build()
    {
        Write("a.h", "struct S { int a; char b; };\n");
        // f(4) is 4 + 3 + 5 - 5 = 7, the value that main in b.c expects. hidden is used in f, so
        // that the static is a part of the program.
        std::string a =
            Write("a.c", "#include \"a.h\"\nstruct Fwd;\nstruct Fwd *fp;\nint g = 3;\n"
                         "static int hidden = 5;\n"
                         "int f(int x) {\n    struct S s;\n    s.a = x + g + hidden - 5;\n    return s.a;\n}\n");
        std::string b = Write("b.c", kProgramB());
        ASSERT_FALSE(Compile(a, dir_ + "/a.obj").empty());
        ASSERT_FALSE(Compile(b, dir_ + "/b.obj").empty());
        objects_ = Quote(dir_ + "/a.obj") + " " + Quote(dir_ + "/b.obj") + Runtime(dir_);
    }
};

TEST_F(SymFileTest, TablesOfTheImage)
{
    Build();
    // The map is the second source for the addresses that are compared with the symbol file below.
    Link("app.exe", "-map " + Quote(dir_ + "/app.map"));
    ToolResult run = RunUnderWine(dir_ + "/app.exe", 60);
    EXPECT_EQ(run.status, 0) << run.output;
    SymFile s(Read(dir_ + "/app.exe.iSYM"));
    ASSERT_GE(s.f.size(), 4 * kPage);
    EXPECT_EQ(s.f.size() % kPage, 0u);
    // The version is a length byte followed by the characters, as the names are.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&s.f[1]), s.f[0]), "Version 3.3.3R0");
    EXPECT_EQ(be16(s.f, 32), kPage);
    EXPECT_EQ(be16(s.f, 34), 1);
    EXPECT_EQ(be16(s.f, 36), 1);
    for (size_t unused : {90, 98, 138})
        EXPECT_EQ(be32(s.f, unused) | be32(s.f, unused + 4), 0u) << unused;
    // The hash page leads to the first name of each bucket.
    std::map<std::string, uint32_t> values;
    uint32_t filled = 0;
    for (uint32_t b = 0; b < 1024; ++b) {
        // The hash table is the second page, with one four-byte name number for each bucket. Zero
        // means that the bucket is empty.
        uint32_t v = be32(s.f, kPage + 4 * size_t(b));
        if (!v)
            continue;
        ++filled;
        EXPECT_EQ(Bucket(s.name(v)), b) << s.name(v);
    }
    EXPECT_GT(filled, 5u);
    // The modules: the root, one per object, "%?Anon", then the procedures.
    SymFile::Descriptor modules = s.at(58);
    // The root, two objects, "%?Anon", f and main make six.
    ASSERT_GE(modules.objects, 6u);
    EXPECT_EQ(ModuleAt(s, 1).kind, 1);
    std::map<std::string, Module> procs;
    std::vector<std::string> kind2;
    for (uint32_t k = 1; k <= modules.objects; ++k) {
        Module m = ModuleAt(s, k);
        if (m.kind == 2)
            kind2.push_back(s.name(m.name));
        if (m.kind == 4)
            procs[s.name(m.name)] = m;
    }
    ASSERT_EQ(kind2.size(), 3u);
    EXPECT_EQ(kind2[2], "%?Anon");
    ASSERT_TRUE(procs.count("f") && procs.count("main"));
    // Each at the map's address.
    std::ifstream map(dir_ + "/app.map");
    std::string line;
    std::map<std::string, uint32_t> mapped;
    while (std::getline(map, line)) {
        std::istringstream in(line);
        std::string address, module, symbol;
        // The lines wanted have an eight-digit hexadecimal address, a module and a symbol;
        // headings and other lines fail one of the conditions. The leading underscore is dropped
        // so that the keys match the names in the symbol file.
        if (in >> address >> module >> symbol && address.size() == 8 &&
            (symbol == "_f" || symbol == "_main" || symbol == "_g" || symbol == "_fwd" || symbol == "_fp"))
            mapped[symbol.substr(1)] = uint32_t(std::stoul(address, nullptr, 16));
    }
    for (const char *p : {"f", "main"}) {
        ASSERT_TRUE(mapped.count(p)) << p;
        EXPECT_EQ(procs[p].address, mapped[p]) << p;
        EXPECT_GT(procs[p].codeSize, 0u);
    }
    // The root's variables: each global at the map's address, once.
    std::map<std::string, uint32_t> variables;
    // The list has no count: it starts at the root's first variable and runs until an entry
    // beginning with 0xFFFFFFFF. Entries beginning with 0xFFFFFFFE hold no variable and are
    // skipped.
    for (uint32_t k = ModuleAt(s, 1).variables;; ++k) {
        size_t e = s.entry(74, 30, k);
        uint32_t first = be32(s.f, e);
        if (first == 0xFFFFFFFFu)
            break;
        if (first == 0xFFFFFFFEu)
            continue;
        std::string name = s.name(be32(s.f, e + 4));
        EXPECT_FALSE(variables.count(name)) << name;
        EXPECT_EQ(be32(s.f, e + 12), 0x01000001u);
        variables[name] = be32(s.f, e + 16);
        // Ends the loop with a failure should the closing entry not turn up.
        ASSERT_LT(k, 100u);
    }
    for (const char *v : {"g", "fwd", "fp"}) {
        ASSERT_TRUE(variables.count(v) && mapped.count(v)) << v;
        EXPECT_EQ(variables[v], mapped[v]) << v;
    }
    // A static is not visible to other modules, so it must not be among the root's variables.
    EXPECT_FALSE(variables.count("hidden"));
    // A static is listed under its module's entry, just before g.
    std::vector<std::string> statics;
    for (uint32_t k = 1; k <= modules.objects; ++k) {
        Module m = ModuleAt(s, k);
        if (m.kind != 2 || !m.variables)
            continue;
        for (uint32_t v = m.variables;; ++v) {
            size_t e = s.entry(74, 30, v);
            if (be32(s.f, e) == 0xFFFFFFFFu)
                break;
            if (be32(s.f, e) == 0xFFFFFFFEu)
                continue;
            statics.push_back(s.name(be32(s.f, e + 4)));
            // The expected address is g's plus 4, directly behind the four bytes of g.
            EXPECT_EQ(be32(s.f, e + 16), mapped["g"] + 4);
        }
    }
    EXPECT_EQ(statics, (std::vector<std::string>{"hidden"}));
    // Statements lead back to the source lines.
    std::string text = kProgramB();
    const Module &main = procs["main"];
    size_t first = s.entry(82, 12, main.firstStatement);
    // The first entry is a marker with the absolute source offset in its third word. The entries
    // after it store a difference from the previous offset, so the sum has to start from this one.
    EXPECT_EQ(be32(s.f, first), 0xFFFFFFFEu);
    uint32_t source = be32(s.f, first + 8);
    std::vector<std::string> statements;
    for (uint32_t k = main.firstStatement + 1; k < main.lastStatement; ++k) {
        size_t e = s.entry(82, 12, k);
        // The addition is modulo 2^32, so a step back in the source works as well: a difference of
        // 0xFFFFFFF6 moves back by 10.
        source += be32(s.f, e + 4);
        ASSERT_LT(source, text.size());
        statements.push_back(text.substr(source, text.find_first_of(";\n", source) - source));
        // Code offsets count from the start of the procedure, not from the start of the image.
        EXPECT_LT(be32(s.f, e + 8), main.codeSize);
    }
    EXPECT_EQ(be32(s.f, s.entry(82, 12, main.lastStatement)), 0xFFFFFFFFu);
    EXPECT_NE(std::find(statements.begin(), statements.end(), "t.a = f(4)"), statements.end());
    EXPECT_NE(std::find(statements.begin(), statements.end(), "return t.a == 7 ? 0 : 1"), statements.end());
    // Types: S once though both modules have it; the forward declaration
    // merged with its definition (code 0x87 with one member).
    SymFile::Descriptor info = s.at(122);
    // Keeps a list for each name, so a type that was written twice shows as a size of 2.
    std::map<std::string, std::vector<Bytes>> typesByName;
    uint32_t count = 0;
    size_t page = info.first;
    size_t at = page * kPage;
    while (count < info.objects && at < s.f.size()) {
        uint32_t name = be32(s.f, at);
        uint16_t length = be16(s.f, at + 4);
        // The top bit of the length is a flag for a header of 10 bytes instead of 8. It has to be
        // tested before the next line masks it off.
        size_t header = (length & 0x8000) ? 10 : 8;
        length &= 0x7FFF;
        if (name == 0 && length == 0) {
            // Goes to the start of the next page: from byte 900 of page 7 to byte 0 of page 8.
            // Empty space is not a record and does not count.
            at = (at / kPage + 1) * kPage;  // the rest of the page is empty
            continue;
        }
        Bytes code(s.f.begin() + long(at + header), s.f.begin() + long(at + header + length));
        typesByName[name ? s.name(name) : ""].push_back(code);
        // Records begin at even offsets: a header of 8 and a code of 5 bytes take 14.
        at += (header + length + 1) / 2 * 2;
        ++count;
    }
    EXPECT_EQ(count, info.objects);
    ASSERT_EQ(typesByName["S"].size(), 1u);
    EXPECT_EQ(typesByName["S"][0].at(0), 0x87);
    // The second byte is the number of members: two for S and one for Fwd, whose declaration in
    // a.c must not leave a record of its own.
    EXPECT_EQ(typesByName["S"][0].at(1), 2);
    ASSERT_EQ(typesByName["Fwd"].size(), 1u);
    EXPECT_EQ(typesByName["Fwd"][0].at(1), 1);
    EXPECT_EQ(typesByName["__FuncProc"].size(), 1u);
    // The type index: from 100, the offsets of the records.
    SymFile::Descriptor index = s.at(106);
    EXPECT_GE(index.objects, 110u);
    // The first index entry is the file offset of the first type record, which is the start of the
    // type table's first page.
    EXPECT_EQ(be32(s.f, size_t(index.first) * kPage), uint32_t(info.first) * kPage);
}

TEST_F(SymFileTest, FastLinkGivesTheSameBytesAndOsymNamesTheFile)
{
    Build();
    Link("app.exe", "");
    Link("fast.exe", "-link fast -osym " + Quote(dir_ + "/named.sym"));
    Bytes slow = Read(dir_ + "/app.exe.iSYM"), fast = Read(dir_ + "/named.sym");
    // Two empty files would compare equal, so the first is checked to have contents.
    ASSERT_FALSE(slow.empty());
    EXPECT_TRUE(slow == fast);
    // With -osym the records go to the named file, and none is written beside the image.
    EXPECT_TRUE(Read(dir_ + "/fast.exe.iSYM").empty());
}

TEST_F(SymFileTest, DamagedRecordsFailTheLink)
{
    Build();
    Bytes obj = Read(dir_ + "/a.obj");
    Coff coff(obj);
    const Section &dbg = *coff.named(".SYM$DBG");
    // A type offset past the section.
    size_t at = dbg.rawPointer + 4;
    // Eight bytes past the end of the section, stored big-endian in the header's type offset
    // field. The object is saved under its old name, so objects_ needs no change.
    uint32_t past = uint32_t(dbg.data.size() + 8);
    for (int k = 0; k < 4; ++k)
        obj.at(at + size_t(k)) = uint8_t(past >> (24 - 8 * k));
    Save(dir_ + "/a.obj", obj);
    // Does not go through Link, which expects the command to succeed.
    ToolResult r = RunTool("cd " + Quote(dir_) + " && " + QzLink(dir_ + "/bad.exe", objects_) + " -g -sym macsym");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("a.obj"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("damaged .SYM debug records"), std::string::npos) << r.output;
    // A failed link must leave neither an image nor a symbol file.
    EXPECT_TRUE(Read(dir_ + "/bad.exe").empty());
    EXPECT_TRUE(Read(dir_ + "/bad.exe.iSYM").empty());
}

// The compiler driver hands its -sym choices to the linker as well.
TEST_F(SymFileTest, CompilerDriverWritesTheFile)
{
    Write("a.h", "struct S { int a; char b; };\n");
    // f(4) is 4 + 3 = 7 here too, so the same b.c returns 0.
    Write("a.c", "#include \"a.h\"\nint f(int x) { struct S s; s.a = x + 3; return s.a; }\n");
    Write("b.c", kProgramB());
    std::string runtime = Runtime(dir_);
    // The build directory comes first in PATH, so tools that the driver starts by name are found
    // there.
    ToolResult r = RunTool("cd " + Quote(dir_) + " && PATH=" + Quote(QZ_BINARY_DIR) + ":\"$PATH\" " + Qz("qzcomp") +
                           " -g -sym macsym a.c b.c" + runtime +
                           " -nostdlib -nodefaultlibs -subsystem console -main _mainCRTStartup -o app.exe");
    ASSERT_EQ(r.status, 0) << r.output;
    SymFile s(Read(dir_ + "/app.exe.iSYM"));
    ASSERT_GE(s.f.size(), 4 * kPage);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&s.f[1]), s.f[0]), "Version 3.3.3R0");
    ToolResult run = RunUnderWine(dir_ + "/app.exe", 60);
    EXPECT_EQ(run.status, 0) << run.output;
}

// E(v) of the type codes: one byte for -63..127, two up to 16383, else
// 0xC0 and four bytes.
int64_t ReadE(const Bytes &code, size_t *at)
{
    // Reads one number and moves *at past it. 0x05 is 5 and 0xC1 is -63. After the tests for those
    // ranges and for 0xC0, just 0x80 to 0xBF remain, the two-byte form: 0x85 0x10 is 5 << 8 | 16 =
    // 1296.
    uint8_t b = code.at((*at)++);
    if (b < 0x80)
        return b;
    if (b >= 0xC1)
        return int8_t(b);
    if (b == 0xC0) {
        int64_t v = int32_t(be32(code, *at));
        *at += 4;
        return v;
    }
    return int64_t(b & 0x3F) << 8 | code.at((*at)++);
}

// A structure too large for one code buffer keeps the members that fit, and
// its member count says how many those are.
TEST_F(SymFileTest, LargeStructureIsCutWithItsCount)
{
    std::string big = "struct Big {";
    for (int k = 0; k < 4000; ++k)
        big += " int m" + std::to_string(k) + ";";
    big += " };\nstruct Big big;\nenum Many {";
    // The values are twice the index, so the position of an enumerator can be checked from its
    // value.
    for (int k = 0; k < 3000; ++k)
        big += std::string(k ? "," : "") + " e" + std::to_string(k) + " = " + std::to_string(k * 2);
    big += " };\nenum Many many;\n";
    Write("big.c", big);
    Write("main.c", "int main(void) { return 0; }\n");
    ASSERT_FALSE(Compile(dir_ + "/big.c", dir_ + "/big.obj").empty());
    ASSERT_FALSE(Compile(dir_ + "/main.c", dir_ + "/main.obj").empty());
    objects_ = Quote(dir_ + "/big.obj") + " " + Quote(dir_ + "/main.obj") + Runtime(dir_);
    Link("app.exe", "");
    SymFile s(Read(dir_ + "/app.exe.iSYM"));
    SymFile::Descriptor info = s.at(122);
    bool found = false, enumFound = false;
    for (size_t page = info.first; page < size_t(info.first) + info.pages; ++page) {
        size_t at = page * kPage;
        // Stops when fewer than the 8 bytes of the shorter header are left in the page.
        while (at + 8 <= (page + 1) * kPage) {
            uint32_t name = be32(s.f, at);
            uint16_t length = be16(s.f, at + 4);
            size_t header = (length & 0x8000) ? 10 : 8;
            length &= 0x7FFF;
            if (name == 0 && length == 0)
                break;
            ASSERT_LE(at + header + length, (page + 1) * kPage) << "a record crosses its page";
            if (name && s.name(name) == "Many") {
                // The enumeration: base, first and last value, count, then
                // the members that fit; the three agree with those kept.
                Bytes code(s.f.begin() + long(at + header), s.f.begin() + long(at + header + length));
                EXPECT_EQ(code.at(0), 0x85);
                EXPECT_EQ(code.at(1), 3);
                size_t p = 2;
                // The three numbers are read from left to right, as each declarator is complete
                // before the next begins; p moves along with them.
                int64_t first = ReadE(code, &p), last = ReadE(code, &p), count = ReadE(code, &p);
                int64_t members = 0, value = 0;
                while (p < code.size()) {
                    // Each enumerator is 0x8B with its name's number, then 0x83, the base type 3
                    // and the value.
                    ASSERT_EQ(code.at(p++), 0x8B);
                    ReadE(code, &p);
                    ASSERT_EQ(code.at(p++), 0x83);
                    ASSERT_EQ(code.at(p++), 3);
                    value = ReadE(code, &p);
                    EXPECT_EQ(value, 2 * members);
                    ++members;
                }
                EXPECT_EQ(first, 0);
                // The last value must be that of the last enumerator kept, not the 5998 of the
                // source.
                EXPECT_EQ(last, value);
                EXPECT_EQ(count, members);
                // The bounds show that the list was really cut and yet keeps a good part of the
                // 3000.
                EXPECT_GT(members, 1000);
                EXPECT_LT(members, 3000);
                enumFound = true;
            }
            if (name && s.name(name) == "Big") {
                found = true;
                Bytes code(s.f.begin() + long(at + header), s.f.begin() + long(at + header + length));
                EXPECT_EQ(code.at(0), 0x87);
                size_t p = 1;
                int64_t count = ReadE(code, &p);
                // Starting at -4 makes the first expected offset 0, so the first member needs no
                // special case.
                int64_t members = 0, lastOffset = -4;
                while (p < code.size()) {
                    // A structure's member begins with its offset, then has 0x8B with the name's
                    // number and the type. Consecutive ints have to be four bytes apart, so a
                    // member lost in the middle would show.
                    int64_t offset = ReadE(code, &p);
                    ASSERT_EQ(code.at(p++), 0x8B);
                    ReadE(code, &p);
                    EXPECT_EQ(code.at(p++), 3);  // int
                    EXPECT_EQ(offset, lastOffset + 4);
                    lastOffset = offset;
                    ++members;
                }
                EXPECT_EQ(count, members);
                EXPECT_GT(members, 1000);
                EXPECT_LT(members, 4000);
                // The limit is 16370 bytes, which with the 8-byte header is 16378 and fits in a
                // page of 16384.
                EXPECT_LE(code.size(), 16362u + 8);
                EXPECT_EQ(be16(s.f, at + 6), 16000u);  // the size stays the structure's
            }
            at += (header + length + 1) / 2 * 2;
        }
    }
    // The checks above run just when a record is met, so without these flags a missing type would
    // pass unnoticed.
    EXPECT_TRUE(found);
    EXPECT_TRUE(enumFound);
}

}  // namespace
