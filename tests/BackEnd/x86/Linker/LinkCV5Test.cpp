// The CodeView pass on hand-made module bytes: renumbering of recursive and
// very long type chains, aggregates from 32 KB on, forward references met
// before their definition, scopes nested deeper than any fixed stack, and
// damaged input, which is an error naming the section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "BackEnd/x86/Linker/LinkCV5.h"
#include "BackEnd/x86/Linker/LinkerFace.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v with the low byte first; higher bits are dropped, so a 32-bit
// argument is accepted. 0x8004 becomes 04 80.
void Put16(Bytes &b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes &b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// at() throws on an index past the end, so an output shorter than expected fails the test with an
// exception instead of reading stray memory. The bytes 05 10 read as 0x1005.
uint16_t Get16(const Bytes &b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
uint32_t Get32(const Bytes &b, size_t at) { return Get16(b, at) | uint32_t(Get16(b, at + 2)) << 16; }

// A record {length; kind; body}.
Bytes Record(uint16_t kind, const Bytes &body)
{
    // The length counts the kind and the body but not itself: a pointer has 8 body bytes, a length
    // of 10 and 12 bytes in all. Code that walks records therefore steps by length + 2. No padding
    // is added here.
    Bytes r;
    Put16(r, uint32_t(body.size()) + 2);
    Put16(r, kind);
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

Bytes Counted(const std::string &s)
{
    // The length takes one byte, so a name must stay within 255 characters. "Node" becomes 4, 'N',
    // 'o', 'd', 'e', without a terminator.
    Bytes b(1 + s.size());
    b[0] = uint8_t(s.size());
    std::copy(s.begin(), s.end(), b.begin() + 1);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes U32(uint32_t v)
{
    Bytes b;
    Put32(b, v);
    return b;
}
Bytes U16(uint32_t v)
{
    Bytes b;
    Put16(b, v);
    return b;
}

// The index of the type pointed to lies at offset 4 of the finished record, which is where the
// tests read it back.
Bytes Pointer(uint32_t to) { return Record(0x1002, Cat({U32(to), U32(0x0A)})); }

// A structure with the encoded size and name; forward when fields is 0.
Bytes Structure(uint32_t fields, const Bytes &size, const std::string &name)
{
    // In the finished record the property word is at 6, the field list's index at 8, the size leaf
    // at 20 and the name right behind that leaf. The tests read offsets 8 and 20 directly, so a
    // change of layout here must be carried over to them.
    return Record(0x1005,
                  Cat({U16(fields ? 1 : 0), U16(fields ? 0 : 0x80), U32(fields), U32(0), U32(0), size, Counted(name)}));
}

Bytes Member(uint32_t type, uint16_t offset, const std::string &name)
{
    // The type index is at offset 4 of the member, hence at offset 8 of a field-list record that
    // begins with it. The 16-bit offset is its own numeric leaf, so it must stay below 0x8000,
    // where the longer leaf forms begin.
    return Cat({U16(0x1405), U16(3), U32(type), U16(offset), Counted(name)});
}

Bytes Types(std::initializer_list<Bytes> records)
{
    // The signature comes first, then the records without gaps. The first record is type 0x1000,
    // the next 0x1001 and so on, so the literal indices in the tests depend on the order of this
    // list.
    Bytes t = U32(2);
    for (const Bytes &r : records)
        t.insert(t.end(), r.begin(), r.end());
    return t;
}

Bytes GlobalData(uint32_t type, const std::string &name)
{
    return Record(0x1008, Cat({U32(type), U32(0), U16(1), Counted(name)}));
}

// The global type records by index.
std::vector<Bytes> GlobalTypes(const Bytes &body)
{
    // The count is at offset 4, one 32-bit offset per type follows from 8, and those offsets are
    // relative to the first record. With three types the records begin at 8 + 12 = 20. Element i
    // of the result is type 0x1000 + i.
    uint32_t count = Get32(body, 4), records = 8 + 4 * count;
    std::vector<Bytes> types;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t at = records + Get32(body, 8 + 4 * i);
        types.emplace_back(body.begin() + at, body.begin() + at + Get16(body, at) + 2);
    }
    return types;
}

// The type field of each S_GDATA32 of a module's sstAlignSym, in order.
std::vector<uint32_t> DataTypes(const Bytes &alignSym)
{
    std::vector<uint32_t> types;
    // The walk starts behind the 4-byte signature. An empty body fails the first check and gives
    // an empty list, which is what a module without symbols yields.
    for (size_t at = 4; at + 4 <= alignSym.size(); at += Get16(alignSym, at) + 2)
        if (Get16(alignSym, at + 2) == 0x1008)
            types.push_back(Get32(alignSym, at + 4));
    return types;
}

class LinkCV5Test : public ::testing::Test {
protected:
    // The setting is global, and a failed ASSERT can leave a test before it puts the value back,
    // so each test begins by clearing it.
    void SetUp() override { gLinkSettings.debugSymbols = 0; }
};

// The field list is stored before the pointer its member names, and that pointer leads back
// through the structure to the same list. No order of the three records has every index known
// beforehand.
TEST_F(LinkCV5Test, RecursiveStructureGetsItsFinalIndexInsideItsMembers)
{
    // 0x1000 fields {Node *next}, 0x1001 Node, 0x1002 Node *.
    Bytes types =
        Types({Record(0x1203, Member(0x1002, 0, "next")), Structure(0x1000, U16(4), "Node"), Pointer(0x1001)});
    for (bool merge : {true, false}) {
        SCOPED_TRACE(merge ? "merge" : "plain");
        LinkCV5_Result r;
        ASSERT_TRUE(LinkCV5_RunModules({{types, Cat({U32(2), GlobalData(0x1002, "head")})}}, merge, &r)) << r.error;
        std::vector<Bytes> global = GlobalTypes(r.globalTypes);
        ASSERT_EQ(global.size(), 3u);
        // The test assumes no order in the output: it starts from the index in the symbol and
        // follows pointer, structure and field list, checking the kind at each step before it
        // reads the next index.
        uint32_t pointer = DataTypes(r.alignSym[0]).at(0);
        const Bytes &p = global.at(pointer - 0x1000);
        ASSERT_EQ(Get16(p, 2), 0x1002);
        const Bytes &s = global.at(Get32(p, 4) - 0x1000);
        ASSERT_EQ(Get16(s, 2), 0x1005);
        const Bytes &f = global.at(Get32(s, 8) - 0x1000);
        ASSERT_EQ(Get16(f, 2), 0x1203);
        // Offset 8 is the 4-byte record header plus the 4 bytes before the member's type. Equality
        // with the index taken from the symbol closes the cycle.
        EXPECT_EQ(Get32(f, 8), pointer);
    }
}

// A module whose types live in a type server has no symbols of its own in
// the output; with DEBUG_SYMBOLS only procedures remain, untyped, each with
// its one S_END.
TEST_F(LinkCV5Test, TypeServersAndTheProcedureFilter)
{
    Bytes server = Types({Record(0x0016, Cat({U32(0), U32(0), Counted("types.pdb")}))});
    Bytes data = Cat({U32(2), GlobalData(0x74, "x")});
    LinkCV5_Result r;
    // The second module has no type table at all. Its symbol still links because 0x74 is below
    // 0x1000 and so needs no record.
    ASSERT_TRUE(LinkCV5_RunModules({{server, data}, {{}, data}}, true, &r)) << r.error;
    EXPECT_TRUE(r.alignSym.at(0).empty());
    EXPECT_EQ(DataTypes(r.alignSym.at(1)), std::vector<uint32_t>{0x74});

    Bytes types = Types({Pointer(0x74)});
    // The procedure's type, 0x1000, falls at offset 28 of the record; the loop below expects 0
    // there once the filter has run.
    Bytes proc = Record(0x100B, Cat({U32(0), U32(0), U32(0), U32(9), U32(0), U32(9), U32(0x1000), U32(0), U16(1),
                                     Bytes{0}, Counted("f")}));
    Bytes block = Record(0x0207, Cat({U32(0), U32(0), U32(4), U32(0), U16(1), Bytes{0}}));
    Bytes local = Record(0x1006, Cat({U32(8), U32(0x1000), Counted("p")}));
    Bytes end = Record(0x0006, {});
    // The first of the two adjacent ends closes the block and the second the procedure. The filter
    // has to drop the block's end together with the block, or the first procedure would be left
    // with two.
    Bytes symbols = Cat({U32(2), proc, local, block, local, end, end, GlobalData(0x1000, "g"), proc, end});
    gLinkSettings.debugSymbols = 1;
    LinkCV5_Result filtered;
    ASSERT_TRUE(LinkCV5_RunModules({{types, symbols}}, true, &filtered)) << filtered.error;
    gLinkSettings.debugSymbols = 0;
    std::vector<uint16_t> kinds;
    const Bytes &a = filtered.alignSym.at(0);
    for (size_t at = 4; at + 4 <= a.size(); at += Get16(a, at) + 2) {
        kinds.push_back(Get16(a, at + 2));
        if (kinds.back() == 0x100B) {
            EXPECT_EQ(Get32(a, at + 28), 0u);
        }
    }
    // One leading 0x0005 record, then a procedure and its end twice. The locals, the block with
    // its end, and the global data are gone.
    EXPECT_EQ(kinds, (std::vector<uint16_t>{0x0005, 0x100B, 0x0006, 0x100B, 0x0006}));
}

TEST_F(LinkCV5Test, LongReferenceChainsDoNotUseTheHostStack)
{
    // Each pointer names the one before it, and the symbol names only the last, 0x1000 + 199999 =
    // 0x31D3F. Resolving it with one call per link would need 200000 nested calls; the index also
    // no longer fits in 16 bits.
    const uint32_t n = 200000;
    Bytes types = U32(2);
    Bytes first = Pointer(0x74);
    types.insert(types.end(), first.begin(), first.end());
    for (uint32_t i = 1; i < n; i++) {
        Bytes p = Pointer(0x1000 + i - 1);
        types.insert(types.end(), p.begin(), p.end());
    }
    for (bool merge : {true, false}) {
        SCOPED_TRACE(merge ? "merge" : "plain");
        LinkCV5_Result r;
        ASSERT_TRUE(LinkCV5_RunModules({{types, Cat({U32(2), GlobalData(0x1000 + n - 1, "deep")})}}, merge, &r))
            << r.error;
        // No two pointers have the same target, so merging finds no duplicates and the count is n
        // in both modes.
        EXPECT_EQ(Get32(r.globalTypes, 4), n);
    }
}

// Aggregates from 32 KB on have a longer size leaf: they still merge, and a
// definition still replaces its forward reference in place.
TEST_F(LinkCV5Test, LargeAggregatesMergeAndUpgrade)
{
    // 0x8004 announces a 32-bit value behind it, so this size takes 6 bytes instead of 2 and moves
    // the name from offset 22 to 26. Code that assumed a short leaf would read the name from the
    // wrong place.
    Bytes big = Cat({U16(0x8004), U32(40000)});
    Bytes fields = Record(0x1203, Member(0x74, 0, "x"));
    Bytes definition = Types({fields, Structure(0x1000, big, "Big"), Pointer(0x1001)});
    // There is no field list here, so the structure is 0x1000 and the pointer 0x1001; in a
    // definition they are 0x1001 and 0x1002.
    Bytes forward = Types({Structure(0, U16(0), "Big"), Pointer(0x1000)});
    Bytes other = Types({fields, Structure(0x1000, Cat({U16(0x8004), U32(50000)}), "Big"), Pointer(0x1001)});
    struct Case {
        const char *name;
        std::vector<Bytes> modules;
        size_t structures;
    };
    const Case kCases[] = {
        {"two definitions", {definition, definition}, 1},
        {"forward first", {forward, definition}, 1},
        {"definition first", {definition, forward}, 1},
        {"different sizes", {definition, other}, 2},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<LinkCV5_ModuleBytes> modules;
        for (const Bytes &t : c.modules) {
            // The byte count tells the two shapes apart: the forward module has 42 bytes, both
            // definitions 62. If an edit made the sizes equal, this would pick the wrong pointer
            // index.
            uint32_t pointer = 0x1000 + uint32_t(t.size() == forward.size() ? 1 : 2);
            modules.push_back({t, Cat({U32(2), GlobalData(pointer, "p")})});
        }
        LinkCV5_Result r;
        ASSERT_TRUE(LinkCV5_RunModules(modules, true, &r)) << r.error;
        std::vector<Bytes> global = GlobalTypes(r.globalTypes);
        size_t structures = 0;
        for (const Bytes &t : global)
            if (Get16(t, 2) == 0x1005) {
                structures++;
                // A forward reference has field list 0, so a nonzero index shows that the
                // definition took its place. The size marker at offset 20 shows that the long leaf
                // came along with it.
                EXPECT_NE(Get32(t, 8), 0u) << "a forward reference is left";
                EXPECT_EQ(Get16(t, 20), 0x8004);
            }
        EXPECT_EQ(structures, c.structures);
        std::vector<uint32_t> a = DataTypes(r.alignSym[0]), b = DataTypes(r.alignSym[1]);
        if (c.structures == 1) {
            // The two pointers lead to one structure.
            uint32_t sa = Get32(global.at(a.at(0) - 0x1000), 4), sb = Get32(global.at(b.at(0) - 0x1000), 4);
            EXPECT_EQ(sa, sb);
        }
    }
    LinkCV5_Result plain;
    ASSERT_TRUE(LinkCV5_RunModules(
        {{definition, Cat({U32(2), GlobalData(0x1002, "p")})}, {definition, Cat({U32(2), GlobalData(0x1002, "p")})}},
        false, &plain));
    // Without merging, the three records of each module are kept, equal or not: 2 * 3 = 6.
    EXPECT_EQ(Get32(plain.globalTypes, 4), 6u);
}

TEST_F(LinkCV5Test, ScopesNestDeeperThanAFixedStack)
{
    // The blocks are opened one inside the other with none closed in between, so with the
    // procedure 601 scopes are open at the deepest point.
    const uint32_t depth = 600;
    Bytes symbols = U32(2);
    Bytes proc = Record(0x100B, Cat({U32(0), U32(0), U32(0), U32(100), U32(0), U32(100), U32(0x74), U32(0), U16(1),
                                     Bytes{0}, Counted("f")}));
    symbols.insert(symbols.end(), proc.begin(), proc.end());
    Bytes block = Record(0x0207, Cat({U32(0), U32(0), U32(4), U32(0), U16(1), Bytes{0}}));
    Bytes end = Record(0x0006, {});
    for (uint32_t i = 0; i < depth; i++)
        symbols.insert(symbols.end(), block.begin(), block.end());
    // The bound is inclusive because the procedure needs an end too: 600 for the blocks and one
    // more.
    for (uint32_t i = 0; i <= depth; i++)
        symbols.insert(symbols.end(), end.begin(), end.end());
    LinkCV5_Result r;
    ASSERT_TRUE(LinkCV5_RunModules({{{}, symbols}}, true, &r)) << r.error;
    const Bytes &a = r.alignSym.at(0);
    // Behind the S_SSEARCH: each block's parent is the scope before it and
    // its end the matching S_END.
    std::vector<uint32_t> opened, closes;
    // The positions count from the start of the section, signature included, which is the base the
    // parent and end fields are compared in.
    for (uint32_t at = 4; at + 4 <= a.size(); at += Get16(a, at) + 2) {
        uint16_t kind = Get16(a, at + 2);
        if (kind == 0x0207) {
            ASSERT_FALSE(opened.empty());
            // Nothing is popped from opened. That is enough here because the ends all follow the
            // last block, so the latest opening is the direct parent.
            EXPECT_EQ(Get32(a, at + 4), opened.back());
        }
        if (kind == 0x0207 || kind == 0x100B)
            opened.push_back(at);
        if (kind == 0x0006)
            closes.push_back(at);
    }
    ASSERT_EQ(opened.size(), depth + 1);
    ASSERT_EQ(closes.size(), depth + 1);
    // Scopes close in reverse order: the procedure, opened[0], ends at closes[600], and the
    // innermost block, opened[600], at closes[0].
    for (uint32_t i = 0; i <= depth; i++)
        EXPECT_EQ(Get32(a, opened[i] + 8), closes[depth - i]);
}

TEST_F(LinkCV5Test, DamagedInputIsAnErrorNamingItsSection)
{
    Bytes fields = Record(0x1203, Member(0x74, 0, "x"));
    Bytes good = Types({fields, Structure(0x1000, U16(4), "S")});
    Bytes data = Cat({U32(2), GlobalData(0x1001, "s")});
    // The last record keeps its length but loses a byte, so it runs one byte past the table.
    Bytes cut = good;
    cut.pop_back();
    Bytes longLeaf = Types({fields, Structure(0x1000, U16(0x8020), "S")});
    // A member has no length field of its own, so after an unknown kind there is no way to find
    // where the next one starts.
    Bytes unknownMember =
        Types({Record(0x1203, Cat({U16(0x1999), U16(0), U32(0x74)})), Structure(0x1000, U16(4), "S")});
    // The table has two records, 0x1000 and 0x1001, so 0x1234 names nothing.
    Bytes outside = Types({Record(0x1203, Member(0x1234, 0, "x")), Structure(0x1000, U16(4), "S")});
    Bytes shortRecord = Types({Record(0x1002, U16(0))});
    Bytes pastSymbols = data;
    // This is the low byte of the first record's length. It was 14; now the record claims 240
    // bytes in a section of 20.
    pastSymbols[4] = 0xF0;
    struct Case {
        const char *name;
        Bytes types, symbols;
        const char *section;
    };
    // A symbol that names a missing type is expected under .debug$T, although the bad index itself
    // stands in the symbols.
    const Case kCases[] = {
        {"type table not ending with its section", cut, data, ".debug$T"},
        {"numeric leaf of no known kind", longLeaf, data, ".debug$T"},
        {"member of unknown kind", unknownMember, data, ".debug$T"},
        {"index outside the table", outside, data, ".debug$T"},
        {"symbol type outside the table", good, Cat({U32(2), GlobalData(0x1009, "s")}), ".debug$T"},
        {"record shorter than its fields", shortRecord, Cat({U32(2), GlobalData(0x1000, "s")}), ".debug$T"},
        {"symbol record past its section", good, pastSymbols, ".debug$S"},
        {"symbol shorter than its fields", good, Cat({U32(2), Record(0x1008, U32(0x74))}), ".debug$S"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        LinkCV5_Result r;
        EXPECT_FALSE(LinkCV5_RunModules({{c.types, c.symbols}}, true, &r));
        // rfind with position 0 can match only at the start, so the message must begin with the
        // section's name, not just contain it.
        EXPECT_EQ(r.error.rfind(c.section, 0), 0u) << r.error;
    }
    // The undamaged tables must link; otherwise the failures above would prove nothing about the
    // damage.
    LinkCV5_Result ok;
    EXPECT_TRUE(LinkCV5_RunModules({{good, data}}, true, &ok)) << ok.error;
    // Subsections after the signature are the later layout, clang's: the
    // module links without symbols, and its types, numbered with that
    // layout's ids, are not read even when damaged.
    LinkCV5_Result later;
    EXPECT_TRUE(LinkCV5_RunModules({{cut, Cat({U32(4), U32(0xF1), U32(0)})}, {good, data}}, true, &later))
        << later.error;
    EXPECT_TRUE(later.alignSym.at(0).empty());
    EXPECT_EQ(DataTypes(later.alignSym.at(1)).size(), 1u);
}

// Every kind of field-list member is walked by its own layout: its type
// indices, and only those, renumbered; its numeric leaves and names passed
// over at their encoded lengths; and the same member of two modules stored
// once, while one that differs in any compared byte is stored again.
TEST_F(LinkCV5Test, EveryFieldListMemberIsReadByItsLayout)
{
    // Local 0x1000 points to char, 0x1001 (the members' type) to int; the
    // field list is 0x1002, its structure 0x1003.
    const uint32_t T = 0x1001;
    // Copies the terminator as well: c_str() has a zero at index size(), so "ff" gives three
    // bytes.
    auto nul = [](const std::string &s) { return Bytes(s.c_str(), s.c_str() + s.size() + 1); };
    struct Case {
        const char *name;
        Bytes member;
        std::vector<uint32_t> typeFields;  // offsets in the member
        uint32_t vary;                     // a compared byte, flipped in the variant
    };
    // The varied byte is picked to test the layout. At the long offset, byte 12 is in the upper
    // half of 70000, so the variant reads 4464. Where vary is 4, the type index itself changes
    // from 0x1001 to 0x1000, the pointer to char.
    const Case kCases[] = {
        {"base class", Cat({U16(0x1400), U16(3), U32(T), U16(4)}), {4}, 8},
        {"base class at a long offset", Cat({U16(0x1400), U16(3), U32(T), U16(0x8004), U32(70000)}), {4}, 12},
        {"virtual base class", Cat({U16(0x1401), U16(3), U32(T), U32(T), U16(0), U16(1)}), {4, 8}, 14},
        {"indirect virtual base class",
         Cat({U16(0x1402), U16(3), U32(T), U32(T), U16(0x8000), Bytes{4}, U16(2)}),
         {4, 8},
         15},
        {"enumerator", Cat({U16(0x0403), U16(3), U16(0), Counted("RED")}), {}, 7},
        {"negative enumerator", Cat({U16(0x0403), U16(3), U16(0x8003), U32(0xFFFFFFFE), Counted("DOWN")}), {}, 6},
        {"64-bit enumerator", Cat({U16(0x0403), U16(3), U16(0x8009), U32(1), U32(2), Counted("WIDE")}), {}, 15},
        {"enumerator of a counted-string value",
         Cat({U16(0x0403), U16(3), U16(0x8010), U16(2), U16(0x4241), Counted("S")}),
         {},
         11},
        {"enumerator with a terminated name",
         Cat({U16(0x1502), U16(3), U16(0x8002), U16(0x9000), nul("GREEN")}),
         {},
         9},
        {"friend function", Cat({U16(0x1403), U16(0), U32(T), Counted("ff")}), {4}, 9},
        {"friend function with a terminated name", Cat({U16(0x150C), U16(0), U32(T), nul("ff")}), {4}, 8},
        {"continuation", Cat({U16(0x1404), U16(0), U32(T)}), {4}, 4},
        {"data member", Member(T, 8, "m"), {4}, 11},
        {"data member with a terminated name", Cat({U16(0x150D), U16(3), U32(T), U16(8), nul("m")}), {4}, 10},
        {"static member", Cat({U16(0x1406), U16(3), U32(T), Counted("s")}), {4}, 9},
        {"static member with a terminated name", Cat({U16(0x150E), U16(3), U32(T), nul("s")}), {4}, 2},
        {"overloaded method", Cat({U16(0x1407), U16(2), U32(T), Counted("f")}), {4}, 2},
        {"overloaded method with a terminated name", Cat({U16(0x150F), U16(2), U32(T), nul("f")}), {4}, 8},
        {"nested type", Cat({U16(0x1408), U16(0), U32(T), Counted("N")}), {4}, 9},
        {"nested type with a terminated name", Cat({U16(0x1510), U16(0), U32(T), nul("N")}), {4}, 8},
        {"nested type with attributes", Cat({U16(0x1512), U16(3), U32(T), nul("N")}), {4}, 2},
        {"virtual-table pointer", Cat({U16(0x1409), U16(0), U32(T)}), {4}, 4},
        {"friend class", Cat({U16(0x140A), U16(0), U32(T)}), {4}, 4},
        {"method", Cat({U16(0x140B), U16(3), U32(T), Counted("g")}), {4}, 9},
        {"introducing virtual method", Cat({U16(0x140B), U16(0x13), U32(T), U32(8), Counted("v")}), {4}, 8},
        {"pure introducing virtual method, terminated name",
         Cat({U16(0x1511), U16(0x1B), U32(T), U32(4), nul("p")}),
         {4},
         12},
        {"virtual function offset", Cat({U16(0x140C), U16(0), U32(T), U32(12)}), {4}, 8},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // The member padded to a multiple of four, as in a field list.
        Bytes member = c.member;
        // Each pad byte holds 0xF0 plus the number of bytes left to the boundary, itself included:
        // a 10-byte member gets F2 F1. Padding at the end leaves the offsets in the case table
        // valid.
        while (member.size() % 4)
            member.push_back(uint8_t(0xF0 + 4 - member.size() % 4));
        Bytes variant = member;
        variant.at(c.vary) ^= 1;
        // The symbol names the structure and the structure the list, so the list is reached from a
        // symbol. Both pointers are present in each module because a variant may refer to the
        // first.
        auto module = [&](const Bytes &m) {
            return LinkCV5_ModuleBytes{
                Types({Pointer(0x70), Pointer(0x74), Record(0x1203, m), Structure(0x1002, U16(4), "S")}),
                Cat({U32(2), GlobalData(0x1003, "s")})};
        };
        // Each run on its own, so that a failed one leaves the others to run.
        auto run = [&](bool merge, const Bytes *second) {
            SCOPED_TRACE(std::string(merge ? "merge" : "plain") + (second == &member ? ", same" : ", variant"));
            LinkCV5_Result r;
            ASSERT_TRUE(LinkCV5_RunModules({module(member), module(*second)}, merge, &r)) << r.error;
            std::vector<Bytes> global = GlobalTypes(r.globalTypes);
            std::vector<const Bytes *> lists;
            for (const Bytes &t : global)
                if (Get16(t, 2) == 0x1203)
                    lists.push_back(&t);
            // One list is left only when merging meets the same bytes twice. The pointer
            // comparison tells which case this is, so callers must pass &member itself for the
            // equal one.
            EXPECT_EQ(lists.size(), merge && second == &member ? 1u : 2u);
            ASSERT_FALSE(lists.empty());
            // The first module's list: its bytes but for the renumbered
            // type fields, each now the pointer to int.
            Bytes expected = Record(0x1203, member), got = *lists[0];
            ASSERT_EQ(got.size(), expected.size());
            for (uint32_t field : c.typeFields) {
                uint32_t index = Get32(got, 4 + field);
                // These two checks come before the index is used: a value below 0x1000 would wrap
                // in the subtraction, and a large one would run past the vector.
                ASSERT_GE(index, 0x1000u);
                ASSERT_LT(index - 0x1000, global.size());
                // Compares the record the index leads to, not the index, as the numbering of the
                // output is not fixed here. The field is then overwritten with its input value so
                // that one comparison covers all remaining bytes, padding included.
                EXPECT_EQ(global[index - 0x1000], Pointer(0x74)) << "field at " << field;
                for (uint32_t k = 0; k < 4; k++)
                    got[4 + field + k] = expected[4 + field + k];
            }
            EXPECT_EQ(got, expected);
        };
        for (bool merge : {true, false})
            for (const Bytes *second : {&member, &variant})
                run(merge, second);
    }
}

}  // namespace
