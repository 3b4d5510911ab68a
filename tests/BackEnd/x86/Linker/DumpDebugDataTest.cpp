// The SYM debug-data dump and the checked reading under it, on sections
// built here byte by byte: the texts of references and records, and the
// damage the reading refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BackEnd/Common/Import/COFFRead.h"
#include "BackEnd/x86/Linker/DumpParts.h"
#include "BackEnd/x86/Linker/SymRead.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends integers high byte first, the byte order in which these sections are read. Each method
// returns the builder, so a whole record can be written as one chain of calls.
struct Builder {
    Bytes b;
    Builder &u16(uint32_t v)
    {
        // A value above 0xFFFF would lose its upper half here, so u32 splits its value first:
        // uint32_t(-5) becomes FF FF, then FF FB.
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
        return *this;
    }
    Builder &u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    Builder &u8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
};

// A section of the given records and types, with its header.
Bytes Section(const Bytes &records, const Bytes &types, uint32_t typeCount, uint32_t anon = 0)
{
    // The header takes 32 bytes. The four letters, the offset of the types from the section's
    // start, the type count and the anon word fill 16, and the resize zeroes the rest. With one
    // 22-byte global record the type offset is 32 + 22 = 54.
    Builder h;
    h.b = {'S', 'Y', 'M', 'H'};
    h.u32(uint32_t(32 + records.size())).u32(typeCount).u32(anon);
    h.b.resize(32, 0);
    h.b.insert(h.b.end(), records.begin(), records.end());
    h.b.insert(h.b.end(), types.begin(), types.end());
    return h.b;
}

// Builds a name table: a count, then for each name two fixed bytes, its characters and a NUL. The
// count is one more than the names given because number 0 stands for the empty name, so names[0]
// is reached as number 1.
Bytes Names(const std::vector<std::string> &names)
{
    Builder n;
    n.u32(uint32_t(names.size() + 1));
    for (const std::string &s : names) {
        n.u16(0x123);
        n.b.insert(n.b.end(), s.begin(), s.end());
        n.b.push_back(0);
    }
    // The table is padded to an even length: "a" and "bc" take 4 + 4 + 5 = 13 bytes, which become
    // 14.
    if (n.b.size() & 1)
        n.b.push_back(0);
    return n.b;
}

// The output callback carries no argument for a target, so the text collects in this global, which
// Dump empties before each run.
std::string gOut;
void Capture(const char *text, int32_t length) { gOut.append(text, size_t(length)); }

std::string Dump(const Bytes &dbg, const Bytes &nam)
{
    // The descriptors point into the caller's vectors without copying them. Temporaries passed as
    // arguments are fine, since they live until the call has returned.
    COFFReadSection d{}, n{};
    d.data = dbg.data();
    d.rawSize = uint32_t(dbg.size());
    n.data = nam.data();
    n.rawSize = uint32_t(nam.size());
    gOut.clear();
    Dump_DumpSymData(&d, &n, Capture);
    return gOut;
}

// A global variable record of a type, named by name number `name`.
Bytes Global(uint32_t name, uint32_t type)
{
    Builder g;
    // Kind 2, then the name, the type, and the values that appear in the text as decloffset=10,
    // section=1, isstatic=yes and 4; 22 bytes in all.
    g.u16(2).u32(name).u32(type).u32(10).u16(1).u8(1).u8(0).u32(4);
    return g.b;
}

TEST(DumpSymData, ReferenceTexts)
{
    // Types -5 and 0x80000000 need records to exist: -5 does, the special
    // value is no reference.
    Builder t;
    // Numbers the five local types -1 to -5, so the row that refers to -5 finds a record. A
    // reference to a missing local type would make the reading fail.
    for (int k = 1; k <= 5; ++k)
        t.u16(8).u32(uint32_t(-k)).u32(4).u32(0);
    struct Row {
        uint32_t name, type;
        std::string text;
    };
    // Names and types without a known text fall back to the bare number: 18 lies just past
    // AISTRING(17) and 99 just before VOIDPTR(100).
    std::vector<Row> rows = {
        {1, 3, "\"x\"(1), type=LONG(3)\n"},       {2, 108, "2, type=PSTRINGPTR(108)\n"},  // the count is no name
        {0, 0x80000000u, "0, type=0x80000000\n"}, {0xFFFFFFFFu, uint32_t(-5), "-1, type=-5\n"},
        {1, 18, "\"x\"(1), type=18\n"},           {1, 99, "\"x\"(1), type=99\n"},
        {1, 17, "\"x\"(1), type=AISTRING(17)\n"}, {1, 100, "\"x\"(1), type=VOIDPTR(100)\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        std::string out = Dump(Section(Global(row.name, row.type), t.b, 5), Names({"x"}));
        EXPECT_NE(out.find(row.text + "decloffset=10, section=1, isstatic=yes, 4\n"), std::string::npos) << out;
    }
}

TEST(DumpSymData, RecordsAndTypes)
{
    Builder r;
    // A routine with one pair, its end pair, two variables (one with a
    // class byte outside the table).
    r.u16(1).u32(1).u32(2).u32(7).u32(0).u32(9).u32(0xFFFFFFFFu).u32(30).u32(12).u16(2);
    // A variable takes 14 bytes: name, type, a storage kind byte, a storage class byte and a last
    // word. The kind 1 prints as VALUE and the class 2 as FRAME_RELATIVE.
    r.u32(2).u32(3).u8(1).u8(2).u32(8);
    r.u32(3).u32(uint32_t(-1)).u8(0).u8(0x80).u32(1);
    // A source break with name 0 ends after the name; a date follows just when there is a name, as
    // in the next record.
    r.u16(3).u32(0);
    r.u16(3).u32(4).u32(99);
    Builder t;
    // A structure with a member at offset 0 and a bit-field at offset 0.
    t.u16(2).u32(uint32_t(-1)).u32(5).u32(8).u16(2);
    t.u32(2).u32(3).u32(0);
    // The type word packs three values, the type 2 above bit 16, the end bit 9 and the start bit
    // 5. The offset is stored complemented, so ~0u prints as offset=0.
    t.u32(3).u32(2u << 16 | 9u << 8 | 5u).u32(~0u);
    t.u16(0).u32(uint32_t(-2)).u16(1).u32(uint32_t(-1));
    // An enumeration holds its base type in 16 bits, unlike the 32-bit type references of the
    // other records.
    t.u16(3).u32(uint32_t(-3)).u32(5).u16(3).u16(2).u32(2).u32(uint32_t(-1)).u32(3).u32(1);
    std::string out = Dump(Section(r.b, t.b, 3), Names({"f", "a", "b", "c.h", "T"}));
    const char *expected = "\nTypes: 3 total\n"
                           "-1: LOCTYPE_STRUCT, name=\"T\"(5), 2 members, size=8\n"
                           "  name=\"a\"(2), type=LONG(3), offset=0\n"
                           "  name=\"b\"(3), type=ULONG(2), offset=0, startBit=5, endBit=9\n"
                           "-2: LOCTYPE_POINTER, base type=-1, count=1\n"
                           "-3: LOCTYPE_ENUM, \"T\"(5), base type=LONG(3), 2 members\n"
                           "  name=\"a\"(2), value=-1\n"
                           "  name=\"b\"(3), value=1\n"
                           "\nMTE_KIND_FUNCTION\n"
                           "section name: \"f\"(1), index: 2, decloffset: 7\n"
                           "code offset:     0 source offset:     9\n"
                           "code offset:    -1 source offset:    30\n"
                           "code size:      12\n\n"
                           "2 variables\n"
                           "\"a\"(2), type=LONG(3)\n"
                           "STORAGE_KIND_VALUE, STORAGE_CLASS_FRAME_RELATIVE, 8\n"
                           "\"b\"(3), type=-1\n"
                           "STORAGE_KIND_LOCAL, INVALID SYM DATA, 1\n"
                           "source break:  \n"
                           "source break:  filepath=\"c.h\"(4), moddate=99\n"
                           "\n\n";
    EXPECT_EQ(out, expected);
}

TEST(DumpSymData, NoTypesAndAnIllegalType)
{
    EXPECT_EQ(Dump(Section(Global(1, 3), {}, 0), Names({"v"})),
              "\nTypes: 0 total\n\"v\"(1), type=LONG(3)\ndecloffset=10, section=1, isstatic=yes, 4\n\n\n");
    Builder t;
    t.u16(8).u32(uint32_t(-1)).u32(4).u32(1);
    // No type has the kind 9. The list stops there, so the valid record -3 behind it does not
    // appear in the expected text.
    t.u16(9).u32(uint32_t(-2)).u32(0).u32(0);
    t.u16(8).u32(uint32_t(-3)).u32(4).u32(1);
    std::string out = Dump(Section({}, t.b, 3), Names({"s"}));
    EXPECT_EQ(out, "\nTypes: 3 total\n-1: LOCTYPE_STRING, \"s\"(1), size=4\nillegal type record\n\n\n");
}

// What the reading refuses, with the message the dump prints.
TEST(SymRead, Damage)
{
    const std::string corrupt = "SYM data appears to be corrupt\n";
    Builder routine;
    routine.u16(1).u32(1).u32(1).u32(0).u32(0).u32(4);  // no end pair
    Builder vars;
    // Three variables are promised, but only 8 bytes of the first one's 14 follow.
    vars.u16(1).u32(1).u32(1).u32(0).u32(0xFFFFFFFFu).u32(0).u32(0).u16(3).u32(1).u32(3);
    Builder strayRef;
    strayRef.u16(0).u32(uint32_t(-1)).u16(1).u32(uint32_t(-7));
    Builder members;
    members.u16(2).u32(uint32_t(-1)).u32(0).u32(8).u16(40);
    struct Row {
        const char *what;
        Bytes section;
        std::string error;
    };
    Bytes shortHeader = {'S', 'Y', 'M', 'H', 0, 0};
    Bytes pastEnd = Section({}, {}, 0);
    // Byte 7 is the low byte of the type offset, which goes from 32 to 200 in a section of 32
    // bytes.
    pastEnd[7] = 200;
    std::vector<Row> rows = {
        {"a header shorter than 32 bytes", shortHeader, corrupt},
        {"a type offset past the section", pastEnd, corrupt},
        {"lines reach the type offset", Section(routine.b, {}, 0), corrupt},
        {"a variable count that does not fit", Section(vars.b, {}, 0), corrupt},
        {"a type count that does not fit", Section({}, {}, 5), corrupt},
        {"a reference to a local type that does not exist", Section({}, strayRef.b, 1), corrupt},
        {"a member count that does not fit", Section({}, members.b, 1), corrupt},
        {"a global past the type offset", Section({0, 2, 0, 0}, {}, 0), corrupt},
        {"an unknown kind", Section({0, 7, 0, 0}, {}, 0), "Unknown SYM chunk (7)\n"},
        {"a negative kind", Section({0xFF, 0xFE}, {}, 0), "Unknown SYM chunk (-2)\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        SymReadData data;
        std::string error;
        EXPECT_FALSE(SymRead_Parse(row.section.data(), uint32_t(row.section.size()), &data, &error));
        EXPECT_EQ(error, row.error);
    }
    std::vector<std::string> names;
    std::string detail;
    Bytes noNul = Names({"ab"});
    // Cuts the padding byte and the NUL: the table of "ab" takes 4 + 2 + 2 + 1 = 9 bytes, padded
    // to 10.
    noNul.resize(noNul.size() - 2);
    EXPECT_FALSE(SymRead_Names(noNul.data(), uint32_t(noNul.size()), &names, &detail));
    EXPECT_EQ(detail, "a name without NUL");
    Bytes tooMany = Names({"ab"});
    // Byte 3 is the low byte of the count, which now claims 9 where the table holds one name and
    // the empty name 0.
    tooMany[3] = 9;
    EXPECT_FALSE(SymRead_Names(tooMany.data(), uint32_t(tooMany.size()), &names, &detail));
    EXPECT_EQ(detail, "a name count that does not fit");
    Bytes good = Names({"a", "bc"});
    EXPECT_EQ(good.size(), 14u);
    ASSERT_TRUE(SymRead_Names(good.data(), uint32_t(good.size()), &names, &detail));
    EXPECT_EQ(names, (std::vector<std::string>{"", "a", "bc"}));
}

}  // namespace
