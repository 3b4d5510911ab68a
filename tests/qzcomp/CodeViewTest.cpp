// CodeView records in qzcomp's objects, read back by a decoder of their own
// (COFF, type records, symbol records) that knows the format only from its
// description: a table of small sources, each with the decoded facts it must
// show, in both dialects (-g: signature 2, length-prefixed names; -g -sym
// codeview_new: signature 4). Where LLVM reads the format, its tools are the
// second opinion: clang's records for the same C types, llvm-objdump's
// displacements for the locals, lld-link and Wine for the objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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

// ------------------------------------------------------------------ COFF

struct Reloc {
    // A relocation's symbol is the file's own symbol index, which counts auxiliary slots, so it
    // must go through Coff::symbol() and can't index Coff::symbols directly.
    uint32_t offset, symbol;
    uint16_t type;
};

// One section with its bytes, relocations and line records copied out of the file. The number is
// 1-based as in COFF, so sections.at(number - 1) gives the section back.
struct Section {
    std::string name;
    uint16_t number = 0;
    uint32_t characteristics = 0;
    std::vector<uint8_t> data;
    std::vector<Reloc> relocs;
    std::vector<uint8_t> lines;  // 6-byte records
    // The file offset of the line records. It is kept after they are copied because a function's
    // auxiliary record repeats it and the line test compares the two.
    uint32_t linePointer = 0;
};

// One primary symbol record together with its auxiliary records. Every other symbol table index in
// the file refers to Symbol::index, not to the place in the vector.
struct Symbol {
    uint32_t index = 0;
    std::string name;
    uint32_t value = 0;
    // Signed, because COFF uses 0 and negative numbers for symbols that lie in no section. Callers
    // test for a value above 0 before they subtract 1 and index the sections.
    int16_t section = 0;
    uint16_t type = 0;
    uint8_t storageClass = 0;
    std::vector<uint8_t> aux;  // 18 bytes per auxiliary record
};

// Little-endian: the bytes 34 12 give 0x1234. The access goes through at(), so a truncated object
// throws std::out_of_range instead of reading past the buffer.
uint16_t rd16(const std::vector<uint8_t> &b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
uint32_t rd32(const std::vector<uint8_t> &b, size_t at)
{
    // The high half is widened to unsigned before the shift. As a plain uint16_t it would be
    // promoted to int, and a value such as 0x8000 shifted by 16 would not fit.
    return uint32_t(rd16(b, at) | uint32_t(rd16(b, at + 2)) << 16);
}

// Reads headers, sections and symbols in its constructor and copies what it needs, so the input
// vector may go afterwards. The lookups return pointers into its own vectors, which are valid only
// while this object lives and is not changed.
struct Coff {
    std::vector<Section> sections;
    std::vector<Symbol> symbols;  // by file index (auxiliary slots skipped)
    std::map<uint32_t, size_t> byIndex;

    explicit Coff(const std::vector<uint8_t> &f)
    {
        uint16_t n = rd16(f, 2);
        uint32_t symbolTable = rd32(f, 8), count = rd32(f, 12);
        // The string table follows the last symbol record directly. With 10 records of 18 bytes it
        // starts 180 bytes after the symbol table.
        uint32_t strings = symbolTable + 18 * count;
        // Offsets count from the start of the string table, whose first four bytes are its size,
        // so the first name lies at offset 4. The loop condition uses at(), which bounds a string
        // that lacks its null byte.
        auto longName = [&](uint32_t offset) {
            std::string s;
            for (size_t k = strings + offset; f.at(k); ++k)
                s += char(f[k]);
            return s;
        };
        for (uint16_t i = 0; i < n; ++i) {
            // Section headers of 40 bytes follow the 20-byte file header at once, since an object
            // has no optional header here: the second one (i = 1) is at 60.
            size_t h = 20 + 40 * size_t(i);
            Section s;
            s.number = uint16_t(i + 1);
            // A name that fills all 8 bytes has no null byte behind it, and ".debug$S" and
            // ".debug$T" are exactly 8 long. The length is therefore given here, and the next line
            // cuts shorter names at their first null.
            std::string raw(reinterpret_cast<const char *>(&f[h]), 8);
            raw = raw.c_str();
            // A slash introduces a decimal offset into the string table: "/4" means the name
            // stored at offset 4.
            s.name = raw[0] == '/' ? longName(uint32_t(std::atoi(raw.c_str() + 1))) : raw;
            uint32_t size = rd32(f, h + 16), data = rd32(f, h + 20), relocs = rd32(f, h + 24);
            s.linePointer = rd32(f, h + 28);
            uint16_t nrel = rd16(f, h + 32), nline = rd16(f, h + 34);
            s.characteristics = rd32(f, h + 36);
            // Bit 0x80 marks uninitialized data, which has a size but no bytes in the file.
            // Copying size bytes for it would take unrelated content or run past the end.
            if (data && !(s.characteristics & 0x80))
                s.data.assign(f.begin() + data, f.begin() + data + size);
            // Each relocation takes 10 bytes: offset, symbol index and a 16-bit type.
            for (uint16_t r = 0; r < nrel; ++r)
                s.relocs.push_back(
                    {rd32(f, relocs + 10u * r), rd32(f, relocs + 10u * r + 4), rd16(f, relocs + 10u * r + 8)});
            if (nline)
                s.lines.assign(f.begin() + s.linePointer, f.begin() + s.linePointer + 6 * nline);
            sections.push_back(s);
        }
        // The step is at the end of the body, because each symbol is followed by as many 18-byte
        // auxiliary slots as its last byte says. A symbol at index 5 with one auxiliary record
        // makes the next one index 6 + 1 = 7.
        for (uint32_t i = 0; i < count;) {
            size_t at = symbolTable + 18 * size_t(i);
            Symbol s;
            s.index = i;
            // Four zero bytes at the start mean that the next four hold a string table offset.
            // Otherwise the name is stored in place, up to 8 bytes, and is cut at the first null.
            s.name = rd32(f, at) == 0 ? longName(rd32(f, at + 4))
                                      : std::string(reinterpret_cast<const char *>(&f[at]), 8).c_str();
            s.value = rd32(f, at + 8);
            s.section = int16_t(rd16(f, at + 12));
            s.type = rd16(f, at + 14);
            s.storageClass = f[at + 16];
            uint8_t aux = f[at + 17];
            s.aux.assign(f.begin() + at + 18, f.begin() + at + 18 + 18 * aux);
            // Taken before the push, so the size is the position the symbol is about to get.
            byIndex[i] = symbols.size();
            symbols.push_back(s);
            i += 1 + aux;
        }
    }
    // Gives null for an index that falls on an auxiliary slot or past the table, since only
    // primary records are entered in byIndex.
    const Symbol *symbol(uint32_t index) const
    {
        auto it = byIndex.find(index);
        return it == byIndex.end() ? nullptr : &symbols[it->second];
    }
    // Returns the first match in file order. Names such as .bf or .debug$S can occur many times,
    // so callers that need a particular one walk the symbols themselves.
    const Symbol *symbolNamed(const std::string &name) const
    {
        for (const Symbol &s : symbols)
            if (s.name == name)
                return &s;
        return nullptr;
    }
    // Matches the exact start of the relocated field. An offset inside the field finds nothing,
    // which lets Decoded::address() check that a relocation sits where the record has its address.
    const Reloc *relocAt(const Section &s, uint32_t offset) const
    {
        for (const Reloc &r : s.relocs)
            if (r.offset == offset)
                return &r;
        return nullptr;
    }
};

// ------------------------------------------------------------- CodeView

struct Field {
    // The leaf tells which of the other members were read. The rest keep their zero, so an
    // enumerator has type 0 and a virtual table pointer entry has an empty name.
    uint16_t leaf = 0;
    uint16_t attribute = 0;
    uint32_t type = 0;
    int64_t value = 0;  // offset or enumerator value
    // Filled only for a method that introduces a new virtual function; see the 0x140B case in
    // readFieldList().
    uint32_t vtableOffset = 0;
    std::string name;
};

// One flat structure for all record kinds, with the leaf saying which members count. The target is
// what a pointer points to, a function's return type, an array's element or a bit-field's base
// type.
struct TypeRecord {
    uint32_t index = 0;
    uint16_t leaf = 0;
    std::string name;
    // Depending on the leaf this is the number of members, enumerators, parameters or virtual
    // table slots.
    uint16_t count = 0;
    // These are type indices apart from the attributes. For a function type the fieldList member
    // holds the index of its argument list record, not of a field list.
    uint32_t fieldList = 0, shape = 0, underlying = 0, target = 0, attributes = 0;
    int64_t size = 0;
    uint8_t width = 0, position = 0, convention = 0;
    std::vector<uint32_t> arguments;
    std::vector<Field> fields;
};

// A parameter or local variable. The offset is meaningful for kinds 0x1006 and 0x100D and the
// register for 0x1001 and 0x100D; the member that was not read stays 0.
struct Local {
    uint16_t kind = 0;
    std::string name;
    int32_t offset = 0;
    uint32_t type = 0;
    uint16_t reg = 0;
    // The number of scopes open when the record was read, the procedure itself included: 1 is the
    // procedure's own level and 2 the first nested block.
    int depth = 0;
    uint32_t blockStart = 0, blockLength = 0;  // the innermost S_BLOCK32 around it
};

// One procedure record with everything found inside its scope. Its two section pointers refer into
// the Coff that was decoded, so they must not be used after that object is gone.
struct Proc {
    uint16_t kind = 0;
    std::string name;
    uint32_t length = 0, debugStart = 0, debugEnd = 0, type = 0;
    uint8_t flags = 0;
    const Section *section = nullptr;  // its .debug$S
    // The section of the symbol that the procedure's address relocation names. It stays null if
    // that symbol can't be found or is not defined in a section.
    const Section *code = nullptr;
    std::vector<Local> locals;
    std::vector<std::pair<uint32_t, uint32_t>> blocks;  // start, length
};

// A variable or public symbol. The target is empty when the address lacked its pair of
// relocations, which is also reported in Decoded::faults.
struct DataSymbol {
    uint16_t kind = 0;
    uint32_t type = 0, offset = 0;
    std::string name;
    std::string target;  // the symbol its SECREL names
};

// The built-in type indices that checkIndex() accepts. A source that uses another built-in type
// needs its index added here, or each use of it is reported.
const std::set<uint32_t> kPrimitives = {0x0003, 0x0010, 0x0012, 0x0013, 0x0020, 0x0022, 0x0023, 0x0030,
                                        0x0040, 0x0041, 0x0042, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075};

// Decodes all debug sections in its constructor. Departures from the format are collected in
// faults rather than stopping at the first one, so that a test can print them all; the test must
// look at that list itself.
class Decoded {
public:
    std::vector<std::string> faults;
    uint32_t signature = 0;
    std::map<uint32_t, TypeRecord> types;
    // Type records don't store their index. It follows from their position, counting from 0x1000,
    // so after reading this is one past the last valid index.
    uint32_t nextIndex = 0x1000;
    std::vector<Proc> procs;
    std::vector<DataSymbol> data;
    std::vector<std::pair<uint32_t, std::string>> udts;
    std::string compiler;
    // Starts at a value that stands for no language seen, so a missing compile record can't pass
    // for C, which is 0.
    uint8_t language = 0xFF;

    // Types go first, because their section's signature decides how names in the symbol records
    // are read. The Coff is kept by reference and must outlive any use of the procedures' section
    // pointers.
    Decoded(const Coff &coff, uint32_t expectedSignature) : coff_(coff)
    {
        for (const Section &s : coff.sections)
            if (s.name == ".debug$T")
                readTypes(s);
        for (const Section &s : coff.sections)
            if (s.name == ".debug$S")
                readSymbols(s);
        if (signature != expectedSignature)
            fault("signature " + std::to_string(signature));
        // Checked only now, as a record may refer to a later one: an enumeration comes before its
        // field list. Checking during the read would reject such forward references.
        for (uint32_t index : referenced_)
            checkIndex(index);
    }

    const TypeRecord *type(uint32_t index) const
    {
        auto it = types.find(index);
        return it == types.end() ? nullptr : &it->second;
    }
    // The lowest matching index wins. The leaf is part of the search, so the caller must ask for
    // the one of the right dialect, such as 0x1505 rather than 0x1005 for a structure with
    // signature 4.
    const TypeRecord *named(uint16_t leaf, const std::string &name) const
    {
        for (const auto &[index, t] : types)
            if (t.leaf == leaf && t.name == name)
                return &t;
        return nullptr;
    }
    const Proc *proc(const std::string &name) const
    {
        for (const Proc &p : procs)
            if (p.name == name)
                return &p;
        return nullptr;
    }
    const DataSymbol *dataNamed(const std::string &name) const
    {
        for (const DataSymbol &d : data)
            if (d.name == name)
                return &d;
        return nullptr;
    }
    // Follows the aggregate's field list index and then compares names. A null aggregate or an
    // index without a record gives null, so the result of named() can be passed in unchecked.
    const Field *field(const TypeRecord *aggregate, const std::string &name) const
    {
        if (!aggregate)
            return nullptr;
        const TypeRecord *list = type(aggregate->fieldList);
        if (!list)
            return nullptr;
        for (const Field &f : list->fields)
            if (f.name == name)
                return &f;
        return nullptr;
    }

private:
    const Coff &coff_;
    // Every index met while reading, duplicates included. One bad index used three times is thus
    // reported three times.
    std::vector<uint32_t> referenced_;

    void fault(const std::string &what) { faults.push_back(what); }

    void checkIndex(uint32_t index)
    {
        // From 0x1000 up an index must belong to a record that was read. Below that it must be a
        // known built-in type or a pointer to one, which is its index plus 0x400: 0x0474 is
        // accepted because 0x0474 - 0x400 = 0x0074 is in the table. Index 0 fails, so callers
        // leave it out where it may mean "none".
        if (index >= 0x1000
                ? index >= nextIndex
                : !kPrimitives.count(index) && !(index >= 0x0400 && index < 0x0500 && kPrimitives.count(index - 0x400)))
            fault("type index 0x" + hex(index) + " names no type");
    }
    static std::string hex(uint32_t v)
    {
        std::ostringstream o;
        o << std::hex << v;
        return o.str();
    }
    // The switch between the dialects. It needs the signature, so it has no useful answer before
    // readTypes() has read the first four bytes.
    bool nulNames() const { return signature == 4; }

    // A reader over one record's or entry's bytes.
    struct Reader {
        // The positions are offsets in the whole section, not in the record. padding() depends on
        // this, since alignment counts from the start of the section.
        const std::vector<uint8_t> &b;
        size_t at, end;
        // Set by a read that would cross the end, and never cleared. Such a read gives 0 and does
        // not advance, so decoding code can read a whole record and check once at the end.
        bool bad = false;
        uint8_t u8()
        {
            if (at + 1 > end) {
                bad = true;
                return 0;
            }
            return b[at++];
        }
        uint16_t u16()
        {
            if (at + 2 > end) {
                bad = true;
                return 0;
            }
            at += 2;
            return rd16(b, at - 2);
        }
        uint32_t u32()
        {
            if (at + 4 > end) {
                bad = true;
                return 0;
            }
            at += 4;
            return rd32(b, at - 4);
        }
        // Numbers below 0x8000 are stored as they are; others follow a leaf that gives their form.
        // For example -2 can be 8001 FFFE, 40000 (9C40, too large to stand alone) 8002 9C40, and
        // 100000 8003 with four bytes. Any other leaf sets bad, as its length is not known here.
        int64_t numeric()
        {
            uint16_t v = u16();
            if (v < 0x8000)
                return v;
            // The casts to signed types restore the sign before widening: FFFE becomes -2, not
            // 65534.
            if (v == 0x8001)
                return int16_t(u16());
            if (v == 0x8002)
                return u16();
            if (v == 0x8003)
                return int32_t(u32());
            bad = true;
            return 0;
        }
        std::string counted()
        {
            // The length byte limits these names to 255 characters. The loop also stops once a
            // read fails, so a wrong count can't fill the string with zeros.
            uint8_t n = u8();
            std::string s;
            for (uint8_t k = 0; k < n && !bad; ++k)
                s += char(u8());
            return s;
        }
        std::string terminated()
        {
            std::string s;
            // Ends at the null byte, or at the end of the record if there is none, in which case
            // bad is set.
            while (!bad) {
                uint8_t c = u8();
                if (!c)
                    break;
                s += char(c);
            }
            return s;
        }
        // Padding up to a 4-byte boundary: F3 F2 F1, as many as are left.
        bool padding()
        {
            // The low part of a padding byte is the distance to the boundary, itself included. At
            // position 13 the bytes must be F3 F2 F1, as 13 + 3, 14 + 2 and 15 + 1 all give 16. No
            // padding at all also returns true; a record of the wrong length is found by its
            // caller.
            while (at < end && b[at] > 0xF0) {
                size_t left = b[at] - 0xF0u;
                if ((at + left) % 4 != 0)
                    return false;
                ++at;
            }
            return true;
        }
    };

    // Used for structures, unions, classes and their data members. Enumerations, enumerators,
    // arrays and methods have length-prefixed names in both dialects and call counted() directly.
    std::string aggregateName(Reader &r) { return nulNames() ? r.terminated() : r.counted(); }
    // Reading a type index through here also queues it for the final check. A plain u32() is used
    // where 0 is allowed, and the caller then queues the value itself when needed.
    uint32_t typeField(Reader &r)
    {
        uint32_t t = r.u32();
        referenced_.push_back(t);
        return t;
    }

    void readFieldList(Reader &r, TypeRecord &t)
    {
        // Entries carry no length of their own, so each must be decoded completely to find the
        // next. The last one's padding has to bring the reader exactly to the end of the record.
        while (r.at < r.end && !r.bad) {
            Field f;
            f.leaf = r.u16();
            switch (f.leaf) {
            // An enumerator has an attribute, a value and a name but no type index; the type is
            // given once in the enumeration's own record.
            case 0x0403:
                f.attribute = r.u16();
                f.value = r.numeric();
                f.name = r.counted();
                break;
            case 0x1405:
            case 0x150D:
                // The leaf and the signature must agree: 0x150D belongs to signature 4 and 0x1405
                // to signature 2. After a mismatch the name is still read in the signature's form.
                if ((f.leaf == 0x150D) != nulNames())
                    fault("member leaf of the other dialect");
                f.attribute = r.u16();
                f.type = typeField(r);
                f.value = r.numeric();
                f.name = aggregateName(r);
                break;
            // A direct base class: the value is its offset in the derived class, and it has no
            // name.
            case 0x1400:
                f.attribute = r.u16();
                f.type = typeField(r);
                f.value = r.numeric();
                break;
            case 0x1409:
                // Two filler bytes that keep the type index behind them at a 4-byte boundary.
                r.u16();
                f.type = typeField(r);
                break;
            case 0x140B:
                f.attribute = r.u16();
                f.type = typeField(r);
                // Bits 2 to 4 of the attribute say what kind of method it is. Only 4 and 6, the
                // introducing virtual kinds, are followed by a table offset: attribute 0x13 gives
                // (0x13 >> 2) & 7 = 4. If the condition were wrong, the offset's bytes would be
                // taken for the name or the reverse.
                if (((f.attribute >> 2) & 7) == 4 || ((f.attribute >> 2) & 7) == 6)
                    f.vtableOffset = r.u32();
                f.name = r.counted();
                break;
            default:
                fault("unknown field leaf 0x" + hex(f.leaf));
                // The size of an unknown entry can't be told, so the rest of the list is given up.
                // The caller then also reports that the record does not fill its length.
                r.bad = true;
                return;
            }
            if (!r.padding())
                fault("field padding in list 0x" + hex(t.index));
            t.fields.push_back(f);
        }
    }

    void readTypes(const Section &s)
    {
        const std::vector<uint8_t> &b = s.data;
        // This must come before any record, since nulNames() depends on it for every name that
        // follows.
        signature = rd32(b, 0);
        size_t at = 4;
        while (at + 4 <= b.size()) {
            uint16_t length = rd16(b, at);
            // The length does not count its own two bytes. A pointer record has a 2-byte leaf and
            // two 4-byte fields, so its length is 10 and it takes 12 bytes in all.
            if ((length + 2) % 4 != 0)
                fault("type record 0x" + hex(nextIndex) + " not padded to 4 bytes");
            Reader r{b, at + 2, at + 2 + length};
            // Without this the reader's limit would lie outside the section's bytes. Nothing
            // behind such a record can be located, so reading ends here.
            if (r.end > b.size()) {
                fault("type record past the section");
                return;
            }
            TypeRecord t;
            // Numbered before decoding, so a record with an unknown leaf still uses up its index.
            // Otherwise every later record would be off by one and all references to them would
            // seem wrong.
            t.index = nextIndex++;
            t.leaf = r.u16();
            switch (t.leaf) {
            case 0x1002:
                t.target = typeField(r);
                t.attributes = r.u32();
                break;
            case 0x1008:
            case 0x1009:
                t.target = typeField(r);
                // A member function type has two more indices here, for the class and for the type
                // of its this pointer, and a this adjustment at the end. A plain function type has
                // none of the three.
                if (t.leaf == 0x1009) {
                    typeField(r);
                    typeField(r);
                }
                t.convention = r.u8();
                r.u8();
                t.count = r.u16();
                // Read with u32() and queued by hand below, so the trailing adjustment is consumed
                // in between; the order of the queue does not matter.
                t.fieldList = r.u32();  // the argument list
                if (t.leaf == 0x1009)
                    r.u32();
                referenced_.push_back(t.fieldList);
                break;
            case 0x1201: {
                uint32_t n = r.u32();
                // The test of bad ends the loop early when a wrong count would run past the
                // record.
                for (uint32_t k = 0; k < n && !r.bad; ++k)
                    t.arguments.push_back(typeField(r));
                break;
            }
            case 0x1203: readFieldList(r, t); break;
            // An enumeration always has to have a field list, so its index is queued without a
            // test for 0.
            case 0x1007:
                t.count = r.u16();
                r.u16();
                t.underlying = typeField(r);
                t.fieldList = r.u32();
                referenced_.push_back(t.fieldList);
                t.name = r.counted();
                break;
            case 0x1004:
            case 0x1005:
            case 0x1504:
            case 0x1505:
            case 0x1006:
            case 0x1506: {
                bool union_ = t.leaf == 0x1006 || t.leaf == 0x1506;
                // As with the members, the newer leaf numbers must go with null-terminated names
                // and the older ones with length-prefixed names.
                if ((t.leaf >= 0x1500) != nulNames())
                    fault("aggregate leaf of the other dialect");
                t.count = r.u16();
                r.u16();
                t.fieldList = r.u32();
                // 0 means that no field list is given and is not a reference. Queueing it would
                // report a fault, because checkIndex() accepts no index 0.
                if (t.fieldList)
                    referenced_.push_back(t.fieldList);
                // Only structures and classes have the derivation list, which is skipped, and the
                // virtual table shape. A union goes straight on to its size.
                if (!union_) {
                    r.u32();
                    t.shape = r.u32();
                    if (t.shape)
                        referenced_.push_back(t.shape);
                }
                t.size = r.numeric();
                t.name = aggregateName(r);
                break;
            }
            case 0x1205:
                t.target = typeField(r);
                t.width = r.u8();
                t.position = r.u8();
                break;
            // An array: the size is in bytes, not elements, so an int[3] would have 12 where a
            // char[4] has 4.
            case 0x1003:
                t.target = typeField(r);
                if (r.u32() != 0x0022)
                    fault("array index type");
                t.size = r.numeric();
                t.name = r.counted();
                break;
            case 0x000A: {
                t.count = r.u16();
                // Two slots share a byte, one in each half, and an odd count leaves the last low
                // half empty. Two slots give the single byte 55, three give 55 50.
                for (uint16_t k = 0; k < (t.count + 1) / 2; ++k) {
                    uint8_t d = r.u8();
                    if (d != (k * 2 + 1 < t.count ? 0x55 : 0x50))
                        fault("vtable shape descriptor");
                }
                break;
            }
            // Unlike an unknown field, an unknown record only spoils itself. The loop goes on with
            // the next one, as the length before the record tells where that starts.
            default: fault("unknown type leaf 0x" + hex(t.leaf)); r.bad = true;
            }
            // A field list is left out because its padding was already consumed entry by entry.
            if (t.leaf != 0x1203 && !r.padding())
                fault("record padding of 0x" + hex(t.index));
            // Both directions matter: bad means that the fields needed more bytes than the length
            // gives, and a reader short of the end means that bytes were left over.
            if (r.bad || r.at != r.end)
                fault("record 0x" + hex(t.index) + " does not fill its length");
            types[t.index] = t;
            at += 2 + length;
        }
    }

    // The SECREL and SECTION relocations of an address at `offset`; the
    // symbol they name.
    std::string address(const Section &s, uint32_t offset)
    {
        // An address is a 4-byte offset followed by a 2-byte section number, each filled in by the
        // linker, hence the second relocation 4 bytes further on. Both must name the same symbol.
        // Callers pass the reader's position before they read the field, since afterwards it would
        // point behind it.
        const Reloc *secrel = coff_.relocAt(s, offset), *section = coff_.relocAt(s, offset + 4);
        if (!secrel || secrel->type != 11 || !section || section->type != 10 || secrel->symbol != section->symbol) {
            fault("address at 0x" + hex(offset) + " without its SECREL/SECTION pair");
            return "";
        }
        const Symbol *sym = coff_.symbol(secrel->symbol);
        return sym ? sym->name : "";
    }

    void readSymbols(const Section &s)
    {
        const std::vector<uint8_t> &b = s.data;
        // The two kinds of section are told apart by the COMDAT bit 0x1000. The file's section
        // begins with a signature; a function's begins with its first record, so skipping four
        // bytes there would lose the start of it.
        bool fileLevel = s.characteristics == 0x42100048;
        size_t at = 0;
        if (fileLevel) {
            if (rd32(b, 0) != signature)
                fault(".debug$S signature differs from .debug$T");
            at = 4;
        } else if (s.characteristics != 0x42101048) {
            fault("function .debug$S characteristics 0x" + hex(s.characteristics));
        }
        // Points at the last element of procs and is set again after each push, which may move the
        // elements. It is not reset at the procedure's end, so it is open, not this pointer, that
        // tells whether a scope is active.
        Proc *proc = nullptr;
        // The scopes around the current record as start and length, the innermost last. The
        // procedure is the first entry, so its end empties the stack.
        std::vector<std::pair<uint32_t, uint32_t>> open;
        while (at + 4 <= b.size()) {
            uint16_t length = rd16(b, at);
            // Symbol records have no padding here, and their length again does not include its own
            // two bytes.
            Reader r{b, at + 2, at + 2 + length};
            uint16_t kind = r.u16();
            switch (kind) {
            case 0x0001:
                r.u8();
                language = r.u8();
                if (r.u16() != 0x0802)
                    fault("compile flags");
                compiler = r.counted();
                break;
            case 0x1007:
            case 0x1008:
            case 0x100E:
            case 0x100F:
            case 0x1009: {
                DataSymbol d;
                d.kind = kind;
                d.type = r.u32();
                // A public symbol (0x1009) may have type 0, as it can be written without a type.
                // For the other data kinds 0 is queued and so ends up as a fault.
                if (kind != 0x1009 || d.type)
                    referenced_.push_back(d.type);
                d.target = address(s, uint32_t(r.at));
                d.offset = r.u32();
                r.u16();
                d.name = r.counted();
                data.push_back(d);
                break;
            }
            case 0x100A:
            case 0x100B: {
                procs.push_back(Proc{});
                proc = &procs.back();
                proc->kind = kind;
                proc->section = &s;
                // The parent, end and next links are for whoever combines the symbols later; in an
                // object they have to be 0.
                for (int k = 0; k < 3; ++k)
                    if (r.u32() != 0)
                        fault("procedure link fields");
                proc->length = r.u32();
                proc->debugStart = r.u32();
                proc->debugEnd = r.u32();
                proc->type = typeField(r);
                std::string target = address(s, uint32_t(r.at));
                r.u32();
                r.u16();
                proc->flags = r.u8();
                proc->name = r.counted();
                // Goes from the relocation's symbol to the section that defines it. Section
                // numbers start at 1, hence the subtraction, and symbols without a section leave
                // the code pointer null.
                if (const Symbol *sym = coff_.symbolNamed(target); sym && sym->section > 0)
                    proc->code = &coff_.sections.at(size_t(sym->section) - 1);
                // The procedure counts as the outermost scope, which starts at 0 and covers its
                // whole length. This is what gives its parameters depth 1.
                open.push_back({0, proc->length});
                break;
            }
            case 0x0207: {
                // The two link fields are read past without a check, unlike those of a procedure.
                r.u32();
                r.u32();
                uint32_t len = r.u32();
                address(s, uint32_t(r.at));
                // The value stored in the object, which the linker will add to the symbol's
                // address. It is therefore the block's distance from that symbol.
                uint32_t start = r.u32();
                r.u16();
                if (r.u8() != 0)
                    fault("block name");
                if (proc)
                    proc->blocks.push_back({start, len});
                open.push_back({start, len});
                break;
            }
            // The same record closes blocks and procedures, so the stack alone tells which one
            // ends. One too many is reported instead of popping an empty vector.
            case 0x0006:
                if (open.empty())
                    fault("S_END without an open scope");
                else
                    open.pop_back();
                break;
            case 0x1001:
            case 0x1006:
            case 0x100D: {
                Local l;
                l.kind = kind;
                // The field order differs by kind. A register variable has type then register, a
                // frame variable offset then type, and the register-relative kind adds its base
                // register after the type.
                if (kind == 0x1001) {
                    l.type = typeField(r);
                    l.reg = r.u16();
                } else {
                    l.offset = int32_t(r.u32());
                    l.type = typeField(r);
                    if (kind == 0x100D)
                        l.reg = r.u16();
                }
                l.name = r.counted();
                // Taken from the stack as it is now, so a variable belongs to the scope whose
                // record came last and is not yet closed.
                l.depth = int(open.size());
                if (!open.empty()) {
                    l.blockStart = open.back().first;
                    l.blockLength = open.back().second;
                }
                if (!proc)
                    fault("local outside a procedure");
                else
                    proc->locals.push_back(l);
                break;
            }
            case 0x1003:
            case 0x1108: {
                if ((kind == 0x1108) != nulNames())
                    fault("S_UDT of the other dialect");
                uint32_t t = typeField(r);
                udts.push_back({t, nulNames() ? r.terminated() : r.counted()});
                break;
            }
            // Reading continues at the next record, because the length is known even if the kind
            // is not.
            default: fault("unknown symbol kind 0x" + hex(kind)); r.bad = true;
            }
            if (r.bad || r.at != r.end)
                fault("symbol 0x" + hex(kind) + " does not fill its length");
            at += 2 + length;
        }
        // The loop ends when fewer than 4 bytes are left or a record went beyond the section. Only
        // an exact end means that the lengths add up.
        if (at != b.size())
            fault("symbol records do not end with the section");
        if (!open.empty())
            fault("unclosed scope");
    }
};

// ------------------------------------------------------------ the cases

struct Build {
    std::string dir;
    std::vector<uint8_t> object;
    ToolResult result;
};

// An array with static storage, because a string literal can't be a template argument.
constexpr char kCodeViewTestPrefix[] = "qz-codeview";

class CodeViewTest : public ScratchDirTest<kCodeViewTestPrefix> {
protected:
    // qzcomp's object for a source; empty when it failed.
    std::vector<uint8_t> Compile(const std::string &source, const std::string &flags, const std::string &obj)
    {
        // The command changes to the test's directory first, so that relative names and files
        // written beside the output stay in there.
        ToolResult r = RunTool("cd " + Quote(dir_) + " && " + Quote(std::string(QZ_BINARY_DIR) + "/qzcomp") + " " +
                               flags + " -c " + Quote(source) + " -o " + Quote(obj));
        // Reports the failure but does not end the test, as a function with a return value can't
        // use ASSERT. Callers have to test the result with ASSERT_FALSE(empty()) before decoding
        // it.
        EXPECT_EQ(r.status, 0) << r.output;
        return r.status == 0 ? Read(obj) : std::vector<uint8_t>{};
    }
};

// Shared by most tests, which rely on its layouts, names and scopes, so a change here needs their
// numbers changed too. When run, main returns 41: sum(1, 2) is 15, straight(3) is 7, probe is 1 +
// 2 - 2 + 3 + 7 + 4 = 15, and the counters add 3 + 0 + 1.
const char *kCSource = R"(struct Node { int value; char tag; struct Node *next; };
union Word { int i; float f; unsigned char bytes[4]; };
enum Level { Low = -2, Mid = 40000, High = 100000 };
struct Flags { unsigned ready : 1; unsigned count : 5; int after; };
typedef int (*Callback)(int, char);
struct Wide { short s; double d; struct Node nodes[3]; Callback cb; int *const ro; };
int global_counter = 3;
static int hidden;
const char *names[2];
static int helper(int x) { return x + 1; }
int sum(int a, int b) {
    int total = a + b;
    {
        int twice = total * 2;
        total += twice;
    }
    if (a > 0) {
        int inner = a * 3;
        total += inner;
    }
    {
        int total = 1;
        a += total;
    }
    return helper(total + a);
}
int straight(int a) {
    int outer = a;
    {
        int folded = outer + 1;
        outer += folded;
    }
    return outer;
}
int probe(struct Node *n, union Word w, enum Level l, struct Flags f, struct Wide *wide) {
    long long big = 7;
    return n->value + w.i + l + f.count + (int)big + wide->s;
}
int main(void) {
    static int calls;
    struct Node n; union Word w; struct Flags f; struct Wide wide;
    n.value = 1; w.i = 2; f.count = 3; wide.s = 4; calls++;
    return sum(1, 2) + straight(3) + probe(&n, w, Low, f, &wide) + global_counter + hidden + calls + (names[0] != 0);
}
)";

// Derived overrides f and inherits g, which gives two tables of two slots each. When run, main
// returns 10: p->f() is 2 + 1, p->g() is 2, and h.item.d adds 5.
const char *kCppSource = R"(struct Base { int b; virtual int f() { return b; } virtual int g() { return 2; } };
struct Derived : Base { int d; int f() { return d + 1; } };
struct Holder { Derived item; };
int call(Base *p) { return p->f() + p->g(); }
int main() {
    Derived d;
    d.b = 1;
    d.d = 2;
    Holder h;
    h.item.d = 5;
    return call(&d) + h.item.d;
}
)";

// The dialect each flag set gives.
struct Dialect {
    // The signature must match what these flags produce, since Decoded compares it with the one in
    // the object.
    const char *flags;
    uint32_t signature;
};
const Dialect kDialects[] = {{"-g", 2}, {"-g -sym codeview_new", 4}};

TEST_F(CodeViewTest, CTypesAndSymbolsInBothDialects)
{
    std::string source = Write("c.c", kCSource);
    for (const Dialect &dialect : kDialects) {
        SCOPED_TRACE(dialect.flags);
        std::vector<uint8_t> obj = Compile(source, dialect.flags, dir_ + "/c.obj");
        // Compile() has already reported the reason; going on would make Coff read the header of
        // an empty vector.
        ASSERT_FALSE(obj.empty());
        Coff coff(obj);
        // The Coff is a named variable because the procedures checked below keep pointers into it.
        Decoded cv(coff, dialect.signature);
        for (const std::string &f : cv.faults)
            ADD_FAILURE() << f;
        bool nul = dialect.signature == 4;
        // Only the aggregates have a different leaf per dialect. Pointers, arrays, enumerations
        // and bit-fields are expected with the same numbers in both.
        uint16_t structLeaf = nul ? 0x1505 : 0x1005, unionLeaf = nul ? 0x1506 : 0x1006;
        EXPECT_EQ(cv.compiler, "Quorzell Tidewright C/C++ x86 V3.2");
        EXPECT_EQ(cv.language, 0);

        // A structure takes its field list's index first; the pointer to
        // itself in that list is patched to the structure's index.
        const TypeRecord *node = cv.named(structLeaf, "Node");
        ASSERT_NE(node, nullptr);
        // 4 bytes for value, 1 for tag, 3 of padding and 4 for the pointer. The padding shows
        // again in the offsets: tag is at 4 and next would be at 8.
        EXPECT_EQ(node->size, 12);
        EXPECT_EQ(node->count, 3);
        EXPECT_EQ(node->fieldList + 1, node->index);
        const Field *next = cv.field(node, "next");
        ASSERT_NE(next, nullptr);
        // type() gives null for built-in types too, so this also makes sure that the pointer has a
        // record of its own before it is used.
        ASSERT_NE(cv.type(next->type), nullptr);
        EXPECT_EQ(cv.type(next->type)->leaf, 0x1002);
        EXPECT_EQ(cv.type(next->type)->target, node->index);
        // A plain pointer. The const pointer checked further down has 0x40A, which is this value
        // with the bit 0x400 set.
        EXPECT_EQ(cv.type(next->type)->attributes, 0x0Au);
        EXPECT_EQ(cv.field(node, "tag")->type, 0x0010u);
        EXPECT_EQ(cv.field(node, "tag")->value, 4);

        const TypeRecord *word = cv.named(unionLeaf, "Word");
        ASSERT_NE(word, nullptr);
        EXPECT_EQ(word->size, 4);
        const Field *bytes = cv.field(word, "bytes");
        ASSERT_NE(bytes, nullptr);
        ASSERT_NE(cv.type(bytes->type), nullptr);
        EXPECT_EQ(cv.type(bytes->type)->leaf, 0x1003);
        EXPECT_EQ(cv.type(bytes->type)->target, 0x0020u);
        EXPECT_EQ(cv.type(bytes->type)->size, 4);

        // An enumeration takes its index before its field list's; its
        // values need the short and long numeric leaves.
        const TypeRecord *level = cv.named(0x1007, "Level");
        ASSERT_NE(level, nullptr);
        // The reverse of a structure, whose list comes first. Code that depends on either order
        // can't be shared between the two.
        EXPECT_EQ(level->fieldList, level->index + 1);
        EXPECT_EQ(level->count, 3);
        std::map<std::string, int64_t> values;
        // A missing list leaves the map empty, so the comparison below fails rather than a null
        // pointer being used.
        if (const TypeRecord *list = cv.type(level->fieldList))
            for (const Field &f : list->fields)
                values[f.name] = f.value;
        EXPECT_EQ(values, (std::map<std::string, int64_t>{{"Low", -2}, {"Mid", 40000}, {"High", 100000}}));

        const TypeRecord *flags = cv.named(structLeaf, "Flags");
        ASSERT_NE(flags, nullptr);
        // Both fields have the storage type unsigned int (0x0075). ready takes bit 0, so count
        // starts at bit 1 and is 5 bits wide.
        for (auto [name, width, position] : {std::tuple{"ready", 1, 0}, std::tuple{"count", 5, 1}}) {
            const Field *bit = cv.field(flags, name);
            ASSERT_NE(bit, nullptr) << name;
            const TypeRecord *bf = cv.type(bit->type);
            ASSERT_NE(bf, nullptr) << name;
            EXPECT_EQ(bf->leaf, 0x1205);
            EXPECT_EQ(bf->width, width) << name;
            EXPECT_EQ(bf->position, position) << name;
            EXPECT_EQ(bf->target, 0x0075u);
        }

        // A function pointer, and a const pointer to int: records.
        const TypeRecord *wide = cv.named(structLeaf, "Wide");
        ASSERT_NE(wide, nullptr);
        const TypeRecord *cb = cv.type(cv.field(wide, "cb")->type);
        ASSERT_NE(cb, nullptr);
        ASSERT_NE(cv.type(cb->target), nullptr);
        EXPECT_EQ(cv.type(cb->target)->leaf, 0x1008);
        const TypeRecord *args = cv.type(cv.type(cb->target)->fieldList);
        ASSERT_NE(args, nullptr);
        // The parameter types as declared, int and char; the char is not widened to int in the
        // record.
        EXPECT_EQ(args->arguments, (std::vector<uint32_t>{0x0074, 0x0010}));
        const TypeRecord *ro = cv.type(cv.field(wide, "ro")->type);
        ASSERT_NE(ro, nullptr);
        EXPECT_EQ(ro->attributes, 0x40Au);
        EXPECT_EQ(ro->target, 0x0074u);
        // The short takes 2 bytes, and the double is then aligned to 8. An alignment of 4 would
        // put it at 4.
        EXPECT_EQ(cv.field(wide, "d")->value, 8);

        // Data symbols: global, static (local kind), array of pointers.
        for (auto [name, kind] :
             {std::pair{"global_counter", 0x1008}, std::pair{"hidden", 0x1007}, std::pair{"names", 0x1008}}) {
            const DataSymbol *d = cv.dataNamed(name);
            ASSERT_NE(d, nullptr) << name;
            EXPECT_EQ(d->kind, kind) << name;
            // The record has the name from the source, while the relocation names the object's
            // symbol with its leading underscore.
            EXPECT_EQ(d->target, std::string("_") + name) << name;
        }
        EXPECT_EQ(cv.dataNamed("global_counter")->type, 0x0074u);

        // Procedures: the static one is local; locals at their frame
        // offsets, the inner block's local inside an S_BLOCK32.
        ASSERT_NE(cv.proc("helper"), nullptr);
        EXPECT_EQ(cv.proc("helper")->kind, 0x100A);
        const Proc *sum = cv.proc("sum");
        ASSERT_NE(sum, nullptr);
        EXPECT_EQ(sum->kind, 0x100B);
        // The debug range starts after the prologue (push ebp; mov ebp,
        // esp at least) and ends before the epilogue.
        EXPECT_GE(sum->debugStart, 3u);
        EXPECT_LT(sum->debugStart, sum->debugEnd);
        EXPECT_LT(sum->debugEnd, sum->length);
        EXPECT_LE(sum->debugEnd, sum->length);
        ASSERT_NE(sum->code, nullptr);
        // Holds because sum has a code section to itself. For the same reason its block offsets
        // can be compared with its length below.
        EXPECT_EQ(sum->length, sum->code->data.size());
        // Parameters and the body's own locals at the procedure's level;
        // each inner block that holds a branch or a shadowing name in an
        // S_BLOCK32 of its own.
        std::multimap<std::string, Local> locals;
        // A multimap, as the function has two variables named total, in different scopes.
        for (const Local &l : sum->locals)
            locals.insert({l.name, l});
        ASSERT_EQ(locals.size(), 6u);
        // find() returns an arbitrary entry for a name that occurs twice, so this is for the
        // unique names only. total is examined through equal_range().
        auto one = [&](const std::string &name) { return locals.find(name)->second; };
        // At [ebp] lies the saved ebp and at 4 the return address, so the first parameter is at 8
        // and the second, after a 4-byte int, at 12.
        EXPECT_EQ(one("a").offset, 8);
        EXPECT_EQ(one("b").offset, 12);
        for (const char *name : {"a", "b"})
            EXPECT_EQ(one(name).depth, 1) << name;
        for (const char *name : {"twice", "inner"})
            EXPECT_EQ(one(name).depth, 2) << name;
        std::set<int> totalDepths;
        for (auto [it, end] = locals.equal_range("total"); it != end; ++it) {
            EXPECT_LT(it->second.offset, 0);
            EXPECT_EQ(it->second.kind, 0x1006);
            totalDepths.insert(it->second.depth);
        }
        // A set, so this proves that one total is at each level whichever order the records come
        // in.
        EXPECT_EQ(totalDepths, (std::set<int>{1, 2}));
        ASSERT_EQ(sum->blocks.size(), 3u);
        for (auto [start, length] : sum->blocks) {
            EXPECT_GT(length, 0u);
            EXPECT_LE(start + length, sum->length);
        }
        // A block of straight-line code with no new names is folded into
        // its parent.
        const Proc *straight = cv.proc("straight");
        ASSERT_NE(straight, nullptr);
        EXPECT_TRUE(straight->blocks.empty());
        for (const Local &l : straight->locals)
            EXPECT_EQ(l.depth, 1) << l.name;
        // A split long long would be two records; a frame slot is one.
        const Proc *probe = cv.proc("probe");
        ASSERT_NE(probe, nullptr);
        int bigRecords = 0;
        for (const Local &l : probe->locals)
            if (l.name.rfind("big", 0) == 0) {
                ++bigRecords;
                EXPECT_EQ(l.type, 0x0013u);
            }
        EXPECT_EQ(bigRecords, 1);
        // The function-local static is named after its function.
        bool callsSeen = false;
        for (const DataSymbol &d : cv.data)
            if (d.name.find("calls") != std::string::npos) {
                callsSeen = true;
                EXPECT_EQ(d.kind, 0x1007);
            }
        EXPECT_TRUE(callsSeen);

        // Every function's .debug$S is a COMDAT associated with its code.
        for (const Proc &p : cv.procs) {
            SCOPED_TRACE(p.name);
            ASSERT_NE(p.code, nullptr);
            const Symbol *sectionSymbol = nullptr;
            // Every function has a section of this name, so the section number must match as well.
            // Storage class 3 is a static symbol, the form in which COFF describes a section.
            for (const Symbol &s : coff.symbols)
                if (s.section == p.section->number && s.storageClass == 3 && s.name == ".debug$S")
                    sectionSymbol = &s;
            ASSERT_NE(sectionSymbol, nullptr);
            ASSERT_EQ(sectionSymbol->aux.size(), 18u);
            // In the section's auxiliary record, bytes 12 and 13 hold the number of the section it
            // depends on and byte 14 the selection. 5 means associative: the linker keeps or drops
            // the debug section together with that code.
            EXPECT_EQ(rd16(sectionSymbol->aux, 12), p.code->number);
            EXPECT_EQ(sectionSymbol->aux[14], 5);
        }
    }
}

TEST_F(CodeViewTest, ClassesWithBasesAndVirtualFunctions)
{
    std::string source = Write("c.cpp", kCppSource);
    for (const Dialect &dialect : kDialects) {
        SCOPED_TRACE(dialect.flags);
        std::vector<uint8_t> obj = Compile(source, dialect.flags, dir_ + "/c.obj");
        ASSERT_FALSE(obj.empty());
        Coff coff(obj);
        Decoded cv(coff, dialect.signature);
        for (const std::string &f : cv.faults)
            ADD_FAILURE() << f;
        EXPECT_EQ(cv.language, 1);
        uint16_t classLeaf = dialect.signature == 4 ? 0x1504 : 0x1004;
        // Classes get their own leaf numbers here, 0x1004 or 0x1504, although the source declares
        // them with struct. The C test expects the structure leaves.
        const TypeRecord *base = cv.named(classLeaf, "Base"), *derived = cv.named(classLeaf, "Derived");
        ASSERT_NE(base, nullptr);
        ASSERT_NE(derived, nullptr);
        // The shape and its pointer come right before the field list and
        // the class.
        for (const TypeRecord *c : {base, derived}) {
            SCOPED_TRACE(c->name);
            ASSERT_NE(cv.type(c->shape), nullptr);
            EXPECT_EQ(cv.type(c->shape)->leaf, 0x000A);
            EXPECT_EQ(cv.type(c->shape)->count, 2);
            // The four records are consecutive: with the shape at n, its pointer is n + 1, the
            // field list n + 2 and the class n + 3.
            EXPECT_EQ(c->shape + 2, c->fieldList);
            EXPECT_EQ(c->fieldList + 1, c->index);
            const TypeRecord *list = cv.type(c->fieldList);
            ASSERT_NE(list, nullptr);
            int methods = 0;
            for (const Field &f : list->fields) {
                // The table pointer entry refers to the pointer record behind the shape, not to
                // the shape itself.
                if (f.leaf == 0x1409) {
                    EXPECT_EQ(f.type, c->shape + 1);
                }
                if (f.leaf == 0x140B)
                    ++methods;
            }
            EXPECT_EQ(methods, 1);  // only the first member function is listed
        }
        // The table pointer takes 4 bytes and b another 4. Derived adds only d, at offset 8,
        // because it uses the table pointer within its base.
        EXPECT_EQ(base->size, 8);
        EXPECT_EQ(derived->size, 12);
        const TypeRecord *list = cv.type(derived->fieldList);
        ASSERT_FALSE(list->fields.empty());
        // The base class must be the first entry of the list, and its attribute 3 is public
        // access.
        EXPECT_EQ(list->fields[0].leaf, 0x1400);
        EXPECT_EQ(list->fields[0].type, base->index);
        EXPECT_EQ(list->fields[0].attribute, 3);
        EXPECT_EQ(cv.field(derived, "d")->value, 8);
        // A member function's type is LF_MFUNCTION with thiscall.
        const Proc *f = nullptr;
        // The form of a member's name is not fixed here, so both parts are searched for. "Derived"
        // has no f in it, so the first test can't be met by the class name alone.
        for (const Proc &p : cv.procs)
            if (p.name.find("f") != std::string::npos && p.name.find("Derived") != std::string::npos)
                f = &p;
        ASSERT_NE(f, nullptr);
        ASSERT_NE(cv.type(f->type), nullptr);
        EXPECT_EQ(cv.type(f->type)->leaf, 0x1009);
        EXPECT_EQ(cv.type(f->type)->convention, 11);
        ASSERT_NE(cv.proc("main"), nullptr);  // main keeps its plain name
        // Each virtual function table: its name less the last character at
        // offset 8, its full name at 0, both public symbols on the table.
        std::map<std::string, const DataSymbol *> publics;
        // The map holds pointers into cv.data, which no longer changes once the constructor has
        // finished.
        for (const DataSymbol &d : cv.data)
            if (d.kind == 0x1009)
                publics[d.name] = &d;
        int tables = 0;
        // Only the symbols at offset 0 are full names; the shortened ones are looked up from them.
        // The name is also compared with the target, since a public symbol at offset 0 is the
        // table's own symbol.
        for (const auto &[name, full] : publics)
            if (full->offset == 0) {
                ++tables;
                EXPECT_EQ(full->target, name);
                std::string shorter = name.substr(0, name.size() - 1);
                // Needed before the lookups below: operator[] would otherwise insert an empty
                // entry into the map that the loop is walking.
                ASSERT_TRUE(publics.count(shorter)) << name;
                EXPECT_EQ(publics[shorter]->offset, 8u) << name;
                EXPECT_EQ(publics[shorter]->target, name);
            }
        EXPECT_EQ(tables, 2);
        // Classes get S_UDT records.
        std::set<std::string> udts;
        for (const auto &[index, name] : cv.udts) {
            udts.insert(name);
            ASSERT_NE(cv.type(index), nullptr) << name;
        }
        EXPECT_TRUE(udts.count("Base") && udts.count("Derived"));
        // A .bf for each function with lines; a function without names none.
        int withLines = 0, without = 0, bfs = 0;
        for (const Symbol &s : coff.symbols) {
            if (s.name == ".bf")
                ++bfs;
            // Type 0x20 marks a function, and a defined one has a section above 0. The single
            // auxiliary record of 18 bytes holds its .bf index, size and line pointer.
            if (s.type != 0x20 || s.section <= 0 || s.aux.size() != 18)
                continue;
            if (coff.sections.at(size_t(s.section) - 1).lines.empty()) {
                ++without;
                // Without line records there is no .bf to point to, so the index must be 0.
                EXPECT_EQ(rd32(s.aux, 0), 0u) << s.name;
            } else {
                ++withLines;
            }
        }
        EXPECT_GT(withLines, 0);
        // Equal counts mean that there is neither a .bf without a function nor a function with
        // lines that lacks one.
        EXPECT_EQ(bfs, withLines);
    }
}

// -------------------------------------------- LLVM's view where it reads

// The facts of llvm-readobj --codeview about aggregates and bit-fields:
// "Name.member" → offset, "Name" → size, "Name.member:bits" → width/position.
std::map<std::string, std::string> LlvmFacts(const std::string &text)
{
    // Holds two kinds of entry until the end: "Name" with the size, and "Name@list" with the index
    // of its field list. The second kind is only for the final join and is not returned.
    std::map<std::string, std::string> facts;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> lists;  // index → (member, offset/type)
    std::map<std::string, std::string> bitfields;                                   // index → width/position
    std::istringstream in(text);
    std::string line, record, index, sub, key, value, offset, type, width;
    std::vector<std::pair<std::string, std::string>> pending;
    std::string size, fieldList, name;
    // A record is complete only when the next one starts, so it is stored then. Declarations
    // without a body have size 0 and are skipped, so they can't replace the full definition of the
    // same name.
    auto flush = [&]() {
        if (record == "Struct" || record == "Union") {
            if (!fieldList.empty() && size != "0")
                facts[name] = size, facts[name + "@list"] = fieldList;
        }
        record.clear();
        size.clear();
        fieldList.clear();
        name.clear();
    };
    while (std::getline(in, line)) {
        size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos)
            continue;
        std::string t = line.substr(indent);
        // Record headers are indented by exactly two spaces. "Struct (0x1005) {" gives the record
        // kind "Struct" and the index "0x1005"; deeper lines that look alike are left to the key
        // handling.
        if (indent == 2 && t.find(" (0x") != std::string::npos && t.back() == '{') {
            flush();
            record = t.substr(0, t.find(' '));
            index = t.substr(t.find("(0x") + 1, t.find(')') - t.find("(0x") - 1);
            continue;
        }
        size_t colon = t.find(": ");
        if (colon == std::string::npos)
            continue;
        key = t.substr(0, colon);
        value = t.substr(colon + 2);
        // Takes the index from the end of a value: "Node* (0x1003)" gives "0x1003". The search
        // runs backwards because a type's printed name can have parentheses of its own. A value
        // without one is returned as it is.
        auto hexOf = [](const std::string &v) {
            size_t p = v.rfind("(0x");
            return p == std::string::npos ? v : v.substr(p + 1, v.find(')', p) - p - 1);
        };
        if (record == "Struct" || record == "Union") {
            if (key == "SizeOf")
                size = value;
            else if (key == "FieldList")
                fieldList = hexOf(value);
            else if (key == "Name")
                name = value;
        } else if (record == "FieldList") {
            if (key == "Type")
                type = hexOf(value);
            else if (key == "FieldOffset")
                offset = value;
            else if (key == "Name")
                lists[index].push_back({value, offset + "|" + type});
        } else if (record == "BitField") {
            if (key == "BitSize")
                width = value;
            else if (key == "BitOffset")
                bitfields[index] = width + "/" + value;
        }
    }
    // The last record has no header after it that would store it.
    flush();
    // The join waits until all the text is read, so it does not matter whether a field list or
    // bit-field is printed before or after its user. Type indices are not passed on, since two
    // compilers number their types differently and the results could not be compared.
    std::map<std::string, std::string> out;
    for (const auto &[k, v] : facts) {
        if (k.find("@list") != std::string::npos)
            continue;
        out[k] = v;
        for (const auto &[member, ot] : lists[facts[k + "@list"]]) {
            std::string o = ot.substr(0, ot.find('|')), ty = ot.substr(ot.find('|') + 1);
            out[k + "." + member] = o;
            // Only a member whose type is a bit-field record gets the additional key; an ordinary
            // member has just its offset.
            if (bitfields.count(ty))
                out[k + "." + member + ":bits"] = bitfields[ty];
        }
    }
    return out;
}

TEST_F(CodeViewTest, CLayoutsAgreeWithClang)
{
    std::string source = Write("c.c", kCSource);
    // The test uses signature 4, the dialect in which the tool can read the type records.
    std::vector<uint8_t> obj = Compile(source, "-g -sym codeview_new", dir_ + "/qz.obj");
    ASSERT_FALSE(obj.empty());
    ToolResult clang =
        RunTool("clang --target=i686-pc-windows-msvc -g -c " + Quote(source) + " -o " + Quote(dir_ + "/clang.obj"));
    ASSERT_EQ(clang.status, 0) << clang.output;
    // This tool's status is not tested, because it ends at the symbol records. What it printed of
    // the types before that is enough, which the check for "CodeViewTypes" makes sure of.
    ToolResult ours = RunTool("llvm-readobj --codeview " + Quote(dir_ + "/qz.obj"));
    ToolResult theirs = RunTool("llvm-readobj --codeview " + Quote(dir_ + "/clang.obj"));
    ASSERT_EQ(theirs.status, 0) << theirs.output;
    // LLVM reads our type section (it stops at our symbol records).
    ASSERT_NE(ours.output.find("CodeViewTypes"), std::string::npos) << ours.output;
    std::map<std::string, std::string> a = LlvmFacts(ours.output), b = LlvmFacts(theirs.output);
    ASSERT_FALSE(b.empty());
    for (const char *name : {"Node", "Word", "Flags", "Wide"}) {
        ASSERT_TRUE(b.count(name)) << name;
        for (const auto &[key, value] : b)
            if (key == name || key.rfind(std::string(name) + ".", 0) == 0) {
                EXPECT_EQ(a[key], value) << key;
            }
    }
    // Enumerator values, which LLVM cannot read in our records.
    Decoded cv(Coff(obj), 4);
    const TypeRecord *level = cv.named(0x1007, "Level");
    ASSERT_NE(level, nullptr);
    for (const Field &f : cv.type(level->fieldList)->fields)
        // (LLVM prints the values as unsigned 32-bit numbers.)
        EXPECT_NE(theirs.output.find("EnumValue: " + std::to_string(uint32_t(f.value)) + "\n      Name: " + f.name),
                  std::string::npos)
            << f.name;
}

// -------------------------------------------------- sections and lines

TEST_F(CodeViewTest, SectionsRelocationsAndLineSymbols)
{
    std::string source = Write("c.c", kCSource);
    std::vector<uint8_t> obj = Compile(source, "-g", dir_ + "/c.obj");
    ASSERT_FALSE(obj.empty());
    ToolResult r = RunTool("llvm-readobj --sections --relocations --symbols " + Quote(dir_ + "/c.obj"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Characteristics [ (0x42100048)"), std::string::npos);
    EXPECT_NE(r.output.find("Characteristics [ (0x42101048)"), std::string::npos);
    EXPECT_NE(r.output.find("IMAGE_REL_I386_SECREL"), std::string::npos);
    EXPECT_NE(r.output.find("IMAGE_REL_I386_SECTION"), std::string::npos);
    EXPECT_NE(r.output.find("Selection: Associative"), std::string::npos);

    // Each function symbol's auxiliary record names its .bf; the .bf and
    // .ef records carry the lines; .lf counts the line entries; the line
    // records count from the .bf line.
    Coff coff(obj);
    // Counted so that the test can't pass by skipping every symbol. The source has five functions,
    // of which at least four must get this far.
    int functions = 0;
    for (size_t k = 0; k < coff.symbols.size(); ++k) {
        const Symbol &f = coff.symbols[k];
        // Keeps functions defined in this object that have their one auxiliary record; external
        // functions have no section.
        if (f.type != 0x20 || f.aux.size() != 18 || f.section <= 0)
            continue;
        SCOPED_TRACE(f.name);
        const Section &code = coff.sections.at(size_t(f.section) - 1);
        if (code.lines.empty())
            continue;
        ++functions;
        const Symbol *bf = coff.symbol(rd32(f.aux, 0));
        ASSERT_NE(bf, nullptr);
        EXPECT_EQ(bf->name, ".bf");
        EXPECT_EQ(rd32(f.aux, 4), code.data.size());
        EXPECT_EQ(rd32(f.aux, 8), code.linePointer);
        // Auxiliary slots are not in the vector, so the function at k is followed by .bf at k + 1,
        // .lf at k + 2 and .ef at k + 3. This order holds here because all the code comes from one
        // file and one .lf is enough.
        ASSERT_LT(k + 3, coff.symbols.size());
        const Symbol &lf = coff.symbols[k + 2], &ef = coff.symbols[k + 3];
        EXPECT_EQ(lf.name, ".lf");
        EXPECT_EQ(lf.value, code.lines.size() / 6);
        EXPECT_EQ(ef.name, ".ef");
        EXPECT_EQ(ef.value, code.data.size());
        uint16_t base = uint16_t(rd16(bf->aux, 4) + 1), last = rd16(ef.aux, 4);
        EXPECT_GT(base, 1);
        EXPECT_EQ(rd32(code.lines, 0), f.index);  // the first names the function
        // A line number of 0 marks the entry whose first field is a symbol index instead of a code
        // address. The loop below therefore starts with the second entry, at byte 6.
        EXPECT_EQ(rd16(code.lines, 4), 0);
        for (size_t at = 6; at < code.lines.size(); at += 6) {
            uint16_t relative = rd16(code.lines, at + 4);
            EXPECT_GE(relative, 1);
            EXPECT_LE(base + relative - 1, last);
        }
    }
    EXPECT_GE(functions, 4);
    // The .bf records chain to the next function's.
    std::vector<const Symbol *> bfs;
    for (const Symbol &s : coff.symbols)
        if (s.name == ".bf")
            bfs.push_back(&s);
    // Written as k + 1 < size() so that an empty list does not wrap around. The last .bf has no
    // successor and its link is not checked.
    for (size_t k = 0; k + 1 < bfs.size(); ++k)
        EXPECT_EQ(rd32(bfs[k]->aux, 12), bfs[k + 1]->index);
}

// With the .SYM records on as well, CodeView still gets the COFF lines it
// reads.
TEST_F(CodeViewTest, LinesWithSymbolicRecordsToo)
{
    std::vector<uint8_t> obj = Compile(Write("c.c", kCSource), "-sym on,macsym,codeview", dir_ + "/c.obj");
    ASSERT_FALSE(obj.empty());
    Coff coff(obj);
    Decoded cv(coff, 2);
    ASSERT_FALSE(cv.procs.empty());
    for (const Proc &p : cv.procs) {
        ASSERT_NE(p.code, nullptr) << p.name;
        // Two records of 6 bytes are the least that is useful: the one that names the function and
        // one actual line.
        EXPECT_GE(p.code->lines.size(), 12u) << p.name;
    }
}

// Lines of functions whose code comes from an included file: a .lf per file
// range, a .file record where the file changes, and the entries of each
// range counted by its .lf, the function's own entry in the first range
// also when the first line lies in another file than the function's start.
TEST_F(CodeViewTest, LinesAcrossAnIncludedFile)
{
    // A header, the source that includes it, and the symbols expected in order. The entries are
    // the line records of f's section, whose first record names the function: in the first case 2
    // + 2 + 1 = 5.
    struct Case {
        const char *what, *header, *source;
        std::vector<std::string> sequence;
        size_t entries;  // of f
    };
    const Case kCases[] = {
        {"part of a body",
         "b += 2;\nb *= 3;\n",
         "int f(int a) {\n    int b = a;\n#include \"part.h\"\n    return b;\n}\nint g(void) { return 1; }\n",
         {".file inc.c", "_f", ".bf", ".lf 2", ".file part.h", ".lf 2", ".file inc.c", ".lf 1", ".ef", "_g", ".bf",
          ".lf 2", ".ef"},
         5},
        {"a whole function",
         "int f(int a) {\n    return a + 1;\n}\n",
         "#include \"part.h\"\nint g(void) { return f(1); }\n",
         {".file inc.c", "_f", ".file part.h", ".bf", ".lf 2", ".ef", "_g", ".file inc.c", ".bf", ".lf 2", ".ef"},
         2},
    };
    for (const Case &c : kCases) {
        Write("part.h", c.header);
        std::string source = Write("inc.c", c.source);
        // With fullpath the .file records hold a longer name. Only the part after the last slash
        // is compared, so both settings have the same expected sequence.
        for (const char *flags : {"-g", "-g -sym fullpath"}) {
            SCOPED_TRACE(std::string(c.what) + " " + flags);
            std::vector<uint8_t> obj = Compile(source, flags, dir_ + "/inc.obj");
            ASSERT_FALSE(obj.empty());
            Coff coff(obj);
            std::vector<std::string> sequence;
            for (const Symbol &s : coff.symbols) {
                if (s.name == ".file") {
                    // A file name is stored in the auxiliary records and may run over several of
                    // them. They are joined first and then cut at the first null byte; without a
                    // slash, npos + 1 is 0 and the whole name is used.
                    std::string file(s.aux.begin(), s.aux.end());
                    file = file.c_str();
                    sequence.push_back(".file " + file.substr(file.find_last_of('/') + 1));
                } else if (s.name == ".lf") {
                    sequence.push_back(".lf " + std::to_string(s.value));
                } else if (s.name == ".bf" || s.name == ".ef" || s.name == "_f" || s.name == "_g") {
                    // Other symbols, such as those of sections, are left out so that the sequence
                    // shows only what belongs to lines.
                    sequence.push_back(s.name);
                }
            }
            EXPECT_EQ(sequence, c.sequence);
            const Section &code = coff.sections.at(size_t(coff.symbolNamed("_f")->section) - 1);
            EXPECT_EQ(code.lines.size(), 6u * c.entries);
        }
    }
}

// A this-adjusting thunk, made after the functions of the file, has no
// source: it gets no procedure record, nor the parameters and locals of the
// function compiled before it.
TEST_F(CodeViewTest, ThunksHaveNoProcedureRecords)
{
    // C::g overrides the function of the second base, so a call through a B pointer has to move
    // this back to the start of C. This is what makes the compiler create a thunk.
    std::string source = Write("t.cpp", "struct A { virtual int f(int) { return 1; } int a; };\n"
                                        "struct B { virtual int g(int k) { return k; } int b; };\n"
                                        "struct C : A, B { int g(int k) { int t = k * 2; return t + b; } };\n"
                                        "int use(B *p, int v) { int w = v + 1; return p->g(w); }\n"
                                        "int main() { C c; c.b = 3; return use(&c, 4); }\n");
    for (const Dialect &dialect : kDialects) {
        for (const char *level : {"-O0", "-O1"}) {
            SCOPED_TRACE(std::string(dialect.flags) + " " + level);
            std::vector<uint8_t> obj = Compile(source, std::string(dialect.flags) + " " + level, dir_ + "/t.obj");
            ASSERT_FALSE(obj.empty());
            Coff coff(obj);
            Decoded cv(coff, dialect.signature);
            for (const std::string &f : cv.faults)
                ADD_FAILURE() << f;
            std::set<std::string> names;
            for (const Proc &p : cv.procs)
                names.insert(p.name);
            // The set must match exactly: a record for the thunk fails the test as well as a
            // missing function would.
            EXPECT_EQ(names, (std::set<std::string>{"A::f", "B::g", "C::g", "use", "main"}));
        }
    }
}

// ------------------------------- frame offsets against the machine code

// The disassembly of each function of an object: name → lines.
std::map<std::string, std::vector<std::string>> Disassembly(const std::string &obj)
{
    ToolResult r = RunTool("llvm-objdump -d --no-show-raw-insn " + Quote(obj));
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream in(r.output);
    std::string line, current;
    while (std::getline(in, line)) {
        // (Symbols of line information, such as .lf, are no functions.)
        if (line.size() > 3 && line.back() == ':' && line.find('<') != std::string::npos &&
            line.find("<.") == std::string::npos)
            current = line.substr(line.find('<') + 1, line.rfind('>') - line.find('<') - 1);
        else if (!current.empty())
            out[current].push_back(line);
    }
    return out;
}

TEST_F(CodeViewTest, FrameOffsetsAndStatsMatchTheCode)
{
    std::string text = std::string("#pragma x86_stats on\n") + kCSource;
    std::string source = Write("s.c", text);
    std::vector<uint8_t> obj = Compile(source, "-g", dir_ + "/s.obj");
    ASSERT_FALSE(obj.empty());
    Coff coff(obj);
    Decoded cv(coff, 2);
    auto code = Disassembly(dir_ + "/s.obj");
    std::ifstream statsFile(dir_ + "/s.stats");
    ASSERT_TRUE(statsFile.good()) << "no s.stats";
    std::stringstream stats;
    stats << statsFile.rdbuf();
    EXPECT_EQ(stats.str().rfind("$m = NewSourceModule(\"s.c\");\n", 0), 0u) << stats.str();
    // These have locals or parameters in frame slots that their code uses, which the loop below
    // needs. An empty disassembly under the name with its underscore ends the test rather than
    // passing unnoticed.
    for (const char *name : {"sum", "probe", "main"}) {
        SCOPED_TRACE(name);
        const Proc *p = cv.proc(name);
        ASSERT_NE(p, nullptr);
        const auto &lines = code["_" + std::string(name)];
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(stats.str().find("$f = NewFunction($m, \"" + std::string(name)), std::string::npos);
        for (const Local &l : p->locals) {
            SCOPED_TRACE(l.name);
            // Only the frame kind has an offset from ebp; for any other the operand built below
            // would mean nothing.
            ASSERT_EQ(l.kind, 0x1006);
            // The code addresses the local at the recorded displacement.
            std::string operand = std::to_string(l.offset) + "(%ebp)";
            bool used = false, inside = true;
            for (const std::string &line : lines)
                if (line.find(operand) != std::string::npos) {
                    used = true;
                    // The text before the colon is the instruction's address in hexadecimal. It
                    // can be compared with the block's start because the function begins at 0 in
                    // its own section.
                    uint32_t address = uint32_t(std::stoul(line.substr(0, line.find(':')), nullptr, 16));
                    // The range does not include its end. Variables at the procedure's level are
                    // left out, as their scope is the whole function.
                    if (l.depth > 1 && (address < l.blockStart || address >= l.blockStart + l.blockLength))
                        inside = false;
                }
            EXPECT_TRUE(used) << operand;
            EXPECT_TRUE(inside) << "an access outside the block's range";
            // The statistics give the same slot.
            EXPECT_NE(stats.str().find("{reg => ebp, regnum => 5, offset => " + std::to_string(l.offset) + "}"),
                      std::string::npos);
        }
    }
}

// A function without a frame pointer records its frame variables relative
// to ESP (register 21), at the displacements its code uses.
TEST_F(CodeViewTest, FrameVariablesWithoutFramePointerAreRelativeToESP)
{
    // The volatile variable and the array with a variable index have to be in memory, so there are
    // slots to check even with optimization on.
    std::string source = Write("leaf.c", "int leaf(int a, int b) { volatile int x = a; int arr[3];\n"
                                         "  arr[0] = b; arr[1] = x; arr[2] = a + b; return arr[b & 1] + x; }\n");
    std::vector<uint8_t> obj = Compile(source, "-g -O2", dir_ + "/leaf.obj");
    ASSERT_FALSE(obj.empty());
    Coff coff(obj);
    Decoded cv(coff, 2);
    const Proc *p = cv.proc("leaf");
    ASSERT_NE(p, nullptr);
    auto code = Disassembly(dir_ + "/leaf.obj");
    const auto &lines = code["_leaf"];
    ASSERT_FALSE(lines.empty());
    // Rules out ebp in any use, so the displacements below can only count from esp.
    for (const std::string &line : lines)
        EXPECT_EQ(line.find("%ebp"), std::string::npos) << line;
    // The parameters lie above the locals, the saved registers and the
    // return address.
    int32_t frameBytes = 0, pushed = 0;
    for (const std::string &line : lines) {
        if (line.find("pushl") != std::string::npos)
            pushed += 4;
        if (size_t at = line.find("subl\t$"); at != std::string::npos) {
            // The search text is 6 characters long, so the number starts there. The scan ends at
            // this instruction, which keeps later pushes from being counted as saved registers.
            frameBytes = int32_t(std::stol(line.substr(at + 6)));
            break;
        }
    }
    std::set<std::string> named;
    for (const Local &l : p->locals) {
        SCOPED_TRACE(l.name);
        // Variables in registers have no slot to check. They are not added to named either, so the
        // comparison at the end still demands that all four are in the frame.
        if (l.kind == 0x1001)
            continue;
        ASSERT_EQ(l.kind, 0x100D);
        EXPECT_EQ(l.reg, 21);
        named.insert(l.name);
        if (l.name == "a" || l.name == "b") {
            EXPECT_EQ(l.offset, frameBytes + pushed + 4 + (l.name == "b" ? 4 : 0));
            continue;
        }
        // The disassembler leaves out a displacement of 0, so that slot appears as "(%esp)" alone.
        std::string operand = (l.offset ? std::to_string(l.offset) : std::string()) + "(%esp)";
        bool used = false;
        for (const std::string &line : lines)
            used =
                used || line.find(" " + operand) != std::string::npos || line.find("\t" + operand) != std::string::npos;
        EXPECT_TRUE(used) << operand;
    }
    EXPECT_EQ(named, (std::set<std::string>{"a", "b", "x", "arr"}));
}

// A floating variable the SSE unit keeps in an XMM register is recorded
// there (S_REGISTER, XMM0 being 154), one that lives in a spill slot at that
// slot, not at a frame slot the code no longer keeps up to date.
TEST_F(CodeViewTest, VariablesInXMMRegistersAreRecordedThere)
{
    // Each row is one function with its options and the record kind expected for each variable.
    struct Row {
        const char *what, *setting, *function, *body;
        std::map<std::string, uint16_t> kinds;  // variable → record kind
    } rows[] = {
        {"a double parameter changed in a loop", "-proc Pentium4 -inst sse2", "scale",
         "double scale(double k, int n) { int i; for (i = 0; i < n; ++i) k = k * k + 1; return k; }",
         {{"k", 0x1001}, {"n", 0x100D}}},
        {"double accumulators", "-proc Pentium4 -inst sse2", "sums",
         "double v[8];\ndouble sums(int n, double k) { double s = 0, t = 1; int i;\n"
         "  for (i = 0; i < n; ++i) { s += v[i & 7] * k; t *= v[i & 7]; } return s + t; }",
         {{"s", 0x1001}, {"t", 0x1001}, {"k", 0x1001}, {"n", 0x100D}}},
        {"a float under SSE", "-inst sse", "halve",
         "float halve(float x, int n) { while (n-- > 0) x = x * 0.5f; return x; }",
         {{"x", 0x1001}, {"n", 0x100D}}},
        {"a double kept in a spill slot across a call", "-proc Pentium4 -inst sse2", "across",
         "double ext(double);\ndouble across(int n) { double r = 0;\n"
         "  { double a = n * 2.0; r += a * a; }\n  r += ext(r); return r * n; }",
         {{"r", 0x100D}, {"a", 0x1001}, {"n", 0x100D}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::string source = Write("x.c", std::string(row.body) + "\n");
        std::vector<uint8_t> obj = Compile(source, std::string("-g -O2 ") + row.setting, dir_ + "/x.obj");
        ASSERT_FALSE(obj.empty());
        Coff coff(obj);
        Decoded cv(coff, 2);
        const Proc *p = cv.proc(row.function);
        ASSERT_NE(p, nullptr);
        auto code = Disassembly(dir_ + "/x.obj");
        const auto &lines = code["_" + std::string(row.function)];
        ASSERT_FALSE(lines.empty());
        auto uses = [&](const std::string &operand) {
            for (const std::string &line : lines)
                if (line.find(operand) != std::string::npos)
                    return true;
            return false;
        };
        std::map<std::string, uint16_t> kinds;
        for (const Local &l : p->locals) {
            SCOPED_TRACE(l.name);
            kinds[l.name] = l.kind;
            if (l.kind == 0x1001) {
                // The registers XMM0 to XMM7 are 154 to 161, so 156 must appear in the code as
                // %xmm2.
                ASSERT_GE(l.reg, 154);
                ASSERT_LE(l.reg, 161);
                EXPECT_TRUE(uses("%xmm" + std::to_string(l.reg - 154)));
            } else if (l.kind == 0x100D && l.name != "n") {
                // the code keeps the variable at that slot
                EXPECT_TRUE(uses((l.offset ? std::to_string(l.offset) : std::string()) + "(%esp)"));
            }
        }
        // Compares whole maps, so a variable with a record but no entry in the row fails too. The
        // loop counter i is not in any row and must therefore have no record.
        EXPECT_EQ(kinds, row.kinds);
    }
}

// A field list stops before 64 KB with a warning; the structure keeps the
// members that fit and its own size.
TEST_F(CodeViewTest, FieldListsStopAt64KB)
{
    // The long names make the list large enough. From the thousandth member on an entry has 10
    // bytes before the name, 35 characters and a null, padded from 46 to 48, so 2500 of them come
    // to well over 64 KB.
    std::string text = "struct Big {\n";
    for (int k = 0; k < 2500; ++k)
        text += "    int member_with_a_rather_long_name_" + std::to_string(k) + ";\n";
    text += "};\nstruct Big big;\n";
    std::string source = Write("big.c", text);
    // Runs the compiler directly, because Compile() returns only the object and the warning in the
    // output is needed here.
    ToolResult r = RunTool("cd " + Quote(dir_) + " && " + Quote(std::string(QZ_BINARY_DIR) + "/qzcomp") +
                           " -g -sym codeview_new -c big.c -o big.obj");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("truncated debug information for type 'Big' due to 64k limit"), std::string::npos)
        << r.output;
    Coff coff(Read(dir_ + "/big.obj"));
    Decoded cv(coff, 4);
    for (const std::string &f : cv.faults)
        ADD_FAILURE() << f;
    const TypeRecord *big = cv.named(0x1505, "Big");
    ASSERT_NE(big, nullptr);
    // 2500 members of 4 bytes: the size is that of the type itself and is not reduced with the
    // list.
    EXPECT_EQ(big->size, 10000);
    const TypeRecord *list = cv.type(big->fieldList);
    ASSERT_NE(list, nullptr);
    // The count in the structure's record has to be lowered to the members written, or a reader
    // would expect more than the list holds.
    EXPECT_EQ(list->fields.size(), big->count);
    EXPECT_GT(big->count, 1000);
    EXPECT_LT(big->count, 2500);
    // The members kept are the first ones, in order.
    for (size_t k = 0; k < list->fields.size(); ++k)
        ASSERT_EQ(list->fields[k].value, int64_t(4 * k));
}

// A function's static is named by itself, or with decorate_local_statics by
// itself and its function's qualified name in braces.
TEST_F(CodeViewTest, LocalStaticNames)
{
    const struct {
        const char *file, *text, *name;
    } cases[] = {
        {"plain.c", "int f(void) { static int calls; return ++calls; }\n", "calls"},
        {"decorated.c", "#pragma decorate_local_statics on\nint f(void) { static int calls; return ++calls; }\n",
         "calls{f}"},
        {"member.cpp",
         "#pragma decorate_local_statics on\nstruct S { static int m(); };\n"
         "int S::m() { static int calls; return ++calls; }\n",
         "calls{S::m}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> obj = Compile(Write(c.file, c.text), "-g", dir_ + "/s.obj");
        ASSERT_FALSE(obj.empty());
        Coff coff(obj);
        Decoded cv(coff, 2);
        for (const std::string &f : cv.faults)
            ADD_FAILURE() << f;
        // Exactly one data record is expected, which makes it certain that data[0] is the static.
        ASSERT_EQ(cv.data.size(), 1u);
        EXPECT_EQ(cv.data[0].name, c.name);
        EXPECT_EQ(cv.data[0].kind, 0x1007);
    }
}

// Without local scopes every parameter and local is listed at the
// procedure's level, parameters first.
TEST_F(CodeViewTest, WithoutScopesLocalsAreFlat)
{
    std::vector<uint8_t> obj =
        Compile(Write("flat.c", std::string("#pragma emit_local_scopes off\n") + kCSource), "-g", dir_ + "/flat.obj");
    ASSERT_FALSE(obj.empty());
    Coff coff(obj);
    Decoded cv(coff, 2);
    for (const std::string &f : cv.faults)
        ADD_FAILURE() << f;
    const Proc *sum = cv.proc("sum");
    ASSERT_NE(sum, nullptr);
    EXPECT_TRUE(sum->blocks.empty());
    std::vector<std::string> names;
    for (const Local &l : sum->locals) {
        names.push_back(l.name);
        EXPECT_EQ(l.depth, 1) << l.name;
    }
    // The same six as with scopes: both variables named total are kept, though they are now at the
    // same level.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], "a");
    EXPECT_EQ(names[1], "b");
}

// Thread-local data gets the thread kinds, local or global by linkage.
TEST_F(CodeViewTest, ThreadLocalData)
{
    // One external and one static variable, as linkage decides between the kinds 0x100F and
    // 0x100E. The static one is used in a function.
    std::vector<uint8_t> obj = Compile(Write("tls.c", "__declspec(thread) int tls_counter;\n"
                                                      "static __declspec(thread) int tls_local = 2;\n"
                                                      "int f(void) { return tls_local; }\n"),
                                       "-g -sym codeview_new", dir_ + "/tls.obj");
    ASSERT_FALSE(obj.empty());
    Coff coff(obj);
    Decoded cv(coff, 4);
    for (const std::string &f : cv.faults)
        ADD_FAILURE() << f;
    ASSERT_NE(cv.dataNamed("tls_counter"), nullptr);
    ASSERT_NE(cv.dataNamed("tls_local"), nullptr);
    EXPECT_EQ(cv.dataNamed("tls_counter")->kind, 0x100F);
    EXPECT_EQ(cv.dataNamed("tls_local")->kind, 0x100E);
    EXPECT_EQ(cv.dataNamed("tls_local")->target, "_tls_local");
}

// The pragma opens the file once and closes it; functions compiled while it
// is closed are not listed, and a word other than on or off changes nothing.
TEST_F(CodeViewTest, StatsPragmaOpensOnceAndCloses)
{
    // The wrong word and the off come before the file is open, and the second on comes while it is
    // open. The module line must appear once, and nothing from those steps may be in the text.
    std::string source = Write("p.c", "#pragma x86_stats sideways\n#pragma x86_stats off\n"
                                      "#pragma x86_stats on\n#pragma x86_stats on\n"
                                      "int listed(int a) { int b = a; return b; }\n"
                                      "#pragma x86_stats off\nint unlisted(int c) { return c; }\n");
    // Compiled without debug flags, so the statistics must not depend on them.
    ASSERT_FALSE(Compile(source, "", dir_ + "/p.obj").empty());
    std::ifstream in(dir_ + "/p.stats");
    std::stringstream text;
    text << in.rdbuf();
    // The full text is compared, which also shows that unlisted is absent. The parameter is at 8,
    // above the saved ebp and the return address, and the local at -4.
    EXPECT_EQ(text.str(), "$m = NewSourceModule(\"p.c\");\n"
                          "$f = NewFunction($m, \"listed(int)\");\n"
                          "$f->{mangled_name} = \"_listed\";\n"
                          "$l = NewLocal($f, \"a\");\n"
                          "$l->{stack_loc} = {reg => ebp, regnum => 5, offset => 8};\n"
                          "$l = NewLocal($f, \"b\");\n"
                          "$l->{stack_loc} = {reg => ebp, regnum => 5, offset => -4};\n"
                          "\n");
}

// ------------------------------------------------- linked and run

TEST_F(CodeViewTest, DebugObjectsLinkAndRun)
{
    // Tested first so that a missing library is reported as such and not as a link error further
    // on.
    ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
    std::string runtime = Runtime(dir_);
    struct Case {
        const char *file, *text, *flags;
    };
    // The two C cases have different file names because every output name is built from them. The
    // object with the newer records is thus kept apart from the older one.
    const Case cases[] = {
        {"c.c", kCSource, "-g"},
        {"n.c", kCSource, "-g -sym codeview_new"},
        {"c.cpp", kCppSource, "-g"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.flags);
        std::string source = Write(c.file, c.text);
        std::string obj = dir_ + "/" + c.file + ".obj", exe = dir_ + "/" + c.file + ".exe";
        std::string clangObj = obj + ".clang.obj", clangExe = exe + ".clang.exe";
        ASSERT_FALSE(Compile(source, c.flags, obj).empty());
        // clang's build of the same source gives the expected exit status, so the test needs no
        // number of its own.
        ToolResult compiled = RunTool("clang --target=i686-pc-windows-msvc -fno-exceptions -fno-rtti -c " +
                                      Quote(source) + " -o " + Quote(clangObj));
        ASSERT_EQ(compiled.status, 0) << compiled.output;
        std::string qzExe = exe + ".qz.exe";
        for (auto [o, e] : {std::pair{obj, exe}, std::pair{clangObj, clangExe}}) {
            ToolResult linked = RunTool(ClangLink(e, Quote(o) + runtime));
            ASSERT_EQ(linked.status, 0) << linked.output;
        }
        // The same debug object also goes through the other link step, so both resulting programs
        // have to run.
        ToolResult qzLinked = RunTool(QzLink(qzExe, Quote(obj) + runtime));
        ASSERT_EQ(qzLinked.status, 0) << qzLinked.output;
        ToolResult expected = RunUnderWine(clangExe, 60);
        // Both sources return a positive number, 41 and 10. This keeps a reference program that
        // returned 0 or failed with a negative status from serving as the measure.
        EXPECT_GT(expected.status, 0);
        for (const std::string &e : {exe, qzExe}) {
            ToolResult ran = RunUnderWine(e, 60);
            EXPECT_EQ(ran.status, expected.status) << e << "\n" << ran.output;
        }
    }
}

}  // namespace
