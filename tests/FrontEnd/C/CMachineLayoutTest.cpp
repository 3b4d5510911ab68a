/*
 * Pins down how structs, classes, arrays and bit-fields are laid out and aligned under the
 * different structalignment modes. The fixture's layOut feeds members one at a time to the layout
 * calls, which keep a running offset in global state, and makeStruct turns the result into a
 * linked struct type whose alignment can be asked for. Since that offset is shared, a layout has
 * to start with CMach_StructLayoutInitOffset and its size must be read before the next layout
 * begins. Most tests are tables that pair a mode and some options with the expected offsets, sizes
 * or alignments.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"

namespace {

// The values are assigned straight to copts.structalignment, so they have to agree with the
// numbers the layout code tests for.
enum Mode : uint8_t {
    MAC68K = 0,
    MAC68K4 = 1,
    POWER = 2,
    PACK1 = 3,
    PACK2 = 4,
    PACK4 = 5,
    PACK8 = 6,
    PACK16 = 7,
    PACKED = 8
};

// The argument is a code, not a byte count. Judging by the expected results below, 3 means 4
// bytes, 5 means 16 and 6 means 32, but 7 means 1 and 15 means 8192, so the codes do not rise
// evenly.
uint32_t alignQual(int code) { return uint32_t(code) << Q_ALIGNED_SHIFT; }

class LayoutTest : public ::testing::Test {
protected:
    // Pack 8 is the default that tests rely on when they set no mode. stlongdouble is a shared
    // type object, and its size is put back here and in TearDown because one test changes it to
    // 12.
    void SetUp() override
    {
        std::memset(&copts, 0, sizeof copts);
        copts.structalignment = PACK8;
        stlongdouble.size = 8;
    }
    void TearDown() override
    {
        std::memset(&copts, 0, sizeof copts);
        stlongdouble.size = 8;
    }

    // One member of a laid-out struct: a plain type, or a bit-field of the
    // type with a width.
    struct Member {
        Type *type;
        int width = -1;  // -1: not a bit-field
        uint32_t qual = 0;
    };
    // bitpos is the bit offset within the unit at offset, or -1 for a plain member.
    struct Placed {
        int32_t offset;
        int bitpos;
    };

    // Places the members in order from offset 0 and returns one Placed per member. Each call
    // restarts the global layout, which is why a test can call it repeatedly, and
    // CMach_StructLayoutGetCurSize afterwards describes the latest call.
    std::vector<Placed> layOut(const std::vector<Member> &members)
    {
        std::vector<Placed> out;
        CMach_StructLayoutInitOffset(0);
        for (const Member &m : members) {
            if (m.width >= 0) {
                BitfieldType &bf = bitfields.emplace_back();
                bf.kind = TK_BITFIELD;
                bf.size = m.type->size;
                bf.bitfieldType = m.type;
                bf.bitlength = uint8_t(m.width);
                // A filler value, so that a bit position which the layout call fails to set shows
                // up as 238 instead of a plausible 0.
                bf.offset = 0xEE;
                int32_t off = StructLayoutBitfieldQZCC(&bf, m.qual);
                out.push_back({off, bf.offset});
            } else {
                out.push_back({CMach_StructLayoutGetOffset(m.type, m.qual), -1});
            }
        }
        return out;
    }

    // Builds a struct type in the current mode. The fields are linked with their declared types,
    // not with the bit-field types made by layOut, so it suits plain members, which is what its
    // callers pass.
    StructType *makeStruct(const std::vector<Member> &members)
    {
        StructType &st = structs.emplace_back();
        st.kind = TK_STRUCT;
        std::vector<Placed> placed = layOut(members);
        // The size is the end of the last member without tail padding, and it is taken now because
        // another layout would overwrite it.
        st.size = uint32_t(CMach_StructLayoutGetCurSize());
        StructField *prev = nullptr;
        for (size_t i = 0; i < members.size(); ++i) {
            StructField &f = fields.emplace_back();
            f.type = members[i].type;
            f.qual = members[i].qual;
            f.offset = uint32_t(placed[i].offset);
            (prev ? prev->next : st.members) = &f;
            prev = &f;
        }
        // Alignment is asked for last, when the size and the member list it may depend on are in
        // place. The value is stored in the type, so it survives a later change of mode.
        st.align = uint16_t(CMach_GetStructAlign(&st));
        return &st;
    }

    // Deques keep references to existing elements valid as they grow. The structs link to their
    // fields by pointer and tests hold on to earlier structs, so a vector would leave dangling
    // pointers.
    std::deque<BitfieldType> bitfields;
    std::deque<StructType> structs;
    std::deque<StructField> fields;
};

Type *const tChar = &stchar;
Type *const tShort = &stsignedshort;
Type *const tInt = &stsignedint;
Type *const tLongLong = &stsignedlonglong;
Type *const tDouble = &stdouble;
Type *const tFloat = &stfloat;

// A char ends at offset 1, so the second member's offset shows its alignment directly: an int goes
// to 4 under pack 8, to 2 in MAC68K and stays at 1 when packed. In POWER a double aligns to 4
// unless oldalignment raises it to 8. In MAC68K4 a long long is placed at 2 although the struct as
// a whole aligns to 4, which leaves a size of 10.
TEST_F(LayoutTest, CharThenIntAndCharThenDouble)
{
    struct Case {
        uint8_t mode;
        uint8_t oldalignment;
        Type *second;
        int32_t offset;
        uint32_t size;
        int16_t align;
    };
    const Case cases[] = {
        {PACK8, 0, tInt, 4, 8, 4},      {PACKED, 0, tInt, 1, 5, 1},      {MAC68K, 0, tInt, 2, 6, 2},
        {MAC68K4, 0, tInt, 4, 8, 4},    {POWER, 0, tInt, 4, 8, 4},       {PACK1, 0, tInt, 1, 5, 1},
        {PACK2, 0, tInt, 2, 6, 2},      {PACK8, 0, tDouble, 8, 16, 8},   {PACK16, 0, tDouble, 8, 16, 8},
        {PACK4, 0, tDouble, 4, 12, 4},  {POWER, 0, tDouble, 4, 12, 4},   {POWER, 1, tDouble, 8, 16, 8},
        {MAC68K, 0, tDouble, 2, 10, 2}, {PACK8, 0, tLongLong, 8, 16, 8}, {MAC68K4, 0, tLongLong, 2, 10, 4},
    };
    for (const Case &c : cases) {
        copts.structalignment = c.mode;
        copts.oldalignment = c.oldalignment;
        StructType *st = makeStruct({{tChar}, {c.second}});
        EXPECT_EQ(int32_t(st->members->next->offset), c.offset) << "mode " << int(c.mode) << " size " << c.second->size;
        EXPECT_EQ(st->size, c.size) << "mode " << int(c.mode);
        EXPECT_EQ(st->align, uint16_t(c.align)) << "mode " << int(c.mode);
    }
}

// Types without storage, void and functions, give 0, and a template-dependent type gives 1. An
// explicit alignment overrides the mode in both directions: 8192 survives PACKED, and code 7 gives
// 1. Q_CONST is in the qualifiers too but has no effect on the result.
TEST_F(LayoutTest, TypeAlignmentByKindAndMode)
{
    PointerType ptr{};
    ptr.kind = TK_POINTER;
    ptr.size = 4;
    ptr.target = tInt;
    MemberPointerType ptmf{};
    ptmf.kind = TK_MEMBERPOINTER;
    ptmf.size = 12;
    Type func = {TK_FUNC, 0};
    Type dep = {TK_TEMPLDEP, 1};
    EnumType en{};
    en.kind = TK_ENUM;
    en.size = 2;
    en.underlying = tShort;
    struct Case {
        uint8_t mode;
        Type *type;
        uint32_t qual;
        int16_t align;
    };
    const Case cases[] = {
        {PACK8, &stvoid, 0, 0},
        {PACK8, &func, 0, 0},
        {PACK8, &dep, 0, 1},
        {PACK8, &ptr, 0, 4},
        {MAC68K, &ptr, 0, 2},
        {POWER, &ptr, 0, 4},
        {PACK2, &ptr, 0, 2},
        {PACK8, &en, 0, 2},
        {MAC68K, &en, 0, 2},
        {MAC68K, tChar, 0, 1},
        {MAC68K4, tShort, 0, 2},
        {MAC68K4, tLongLong, 0, 2},
        {MAC68K, tFloat, 0, 2},
        {MAC68K4, tDouble, 0, 4},
        {PACK8, &ptmf, 0, 4},  // not a power of two, above 4
        {PACK16, tLongLong, 0, 8},
        {PACK8, tInt, alignQual(6), 32},  // explicit alignment wins over any mode
        {PACKED, tInt, alignQual(15), 8192},
        {PACKED, tInt, alignQual(7), 1},
        {MAC68K, tChar, alignQual(3), 4},
        {PACKED, tDouble, 0, 1},
        {PACK8, tInt, Q_CONST, 4},
    };
    for (const Case &c : cases) {
        copts.structalignment = c.mode;
        EXPECT_EQ(CMach_GetTypeAlign(c.type, c.qual), c.align)
            << "mode " << int(c.mode) << " kind " << int(c.type->kind) << " size " << c.type->size;
    }
    copts.structalignment = PACK8;
    // As a unit, the 12-byte member pointer reaches the pack limit of 8 instead of falling back to
    // 4.
    copts.ptmf_align_as_unit = 1;
    EXPECT_EQ(CMach_GetTypeAlign(&ptmf, 0), 8);
}

// Twelve is not a power of two, so the alignment stays at 4 even under pack 16. With abi_orb7 the
// 12-byte type aligns to its own size, and a 10-byte one goes up to 16.
TEST_F(LayoutTest, TwelveByteLongDouble)
{
    stlongdouble.size = 12;
    EXPECT_EQ(CMach_GetTypeAlign(&stlongdouble, 0), 4);
    copts.structalignment = PACK16;
    EXPECT_EQ(CMach_GetTypeAlign(&stlongdouble, 0), 4);
    copts.abi_orb7 = 1;
    EXPECT_EQ(CMach_GetTypeAlign(&stlongdouble, 0), 12);
    IntegralType tenByte = {{TK_FLOAT, 10}, IT_LONGDOUBLE};
    EXPECT_EQ(CMach_GetTypeAlign(&tenByte, 0), 16);
}

// The int moves from offset 1 to 32 in all five modes and ends at 36. The last char takes byte 36,
// and with no tail padding the size is 37.
TEST_F(LayoutTest, ExplicitMemberAlignment)
{
    for (uint8_t mode : {MAC68K, POWER, PACK1, PACK8, PACKED}) {
        copts.structalignment = mode;
        std::vector<Placed> p = layOut({{tChar}, {tInt, -1, alignQual(6)}, {tChar}});
        EXPECT_EQ(p[1].offset, 32) << "mode " << int(mode);
        EXPECT_EQ(CMach_StructLayoutGetCurSize(), 37) << "mode " << int(mode);
    }
}

// With align_array_members off an array aligns like its element: 1 for chars, 8 for doubles. With
// it on, the array's total size counts too, so three chars give 3 under pack 8, 2 in MAC68K and 4
// in MAC68K4 or POWER.
TEST_F(LayoutTest, ArrayAlignment)
{
    ArrayType chars3{};
    chars3.kind = TK_ARRAY;
    chars3.size = 3;
    chars3.element = tChar;
    ArrayType chars1 = chars3;
    chars1.size = 1;
    ArrayType chars2 = chars3;
    chars2.size = 2;
    ArrayType doubles2{};
    doubles2.kind = TK_ARRAY;
    doubles2.size = 16;
    doubles2.element = tDouble;
    struct Case {
        uint8_t mode;
        uint8_t oldalignment;
        uint8_t alignArrays;
        ArrayType *type;
        int16_t align;
    };
    const Case cases[] = {
        {PACK8, 0, 0, &chars3, 1},   {PACK8, 0, 0, &doubles2, 8},
        {PACK8, 0, 1, &chars3, 3},  // the general rule on the array's size
        {PACK4, 0, 1, &doubles2, 4}, {MAC68K, 0, 1, &chars1, 1},
        {MAC68K, 0, 1, &chars3, 2},  {MAC68K4, 0, 1, &chars2, 2},
        {MAC68K4, 0, 1, &chars3, 4}, {POWER, 0, 1, &chars3, 4},
        {POWER, 0, 1, &doubles2, 4},  // double aligns to 4 in "power"
        {POWER, 1, 1, &doubles2, 8},
    };
    for (const Case &c : cases) {
        copts.structalignment = c.mode;
        copts.oldalignment = c.oldalignment;
        copts.align_array_members = c.alignArrays;
        EXPECT_EQ(CMach_GetTypeAlign(c.type, 0), c.align) << "mode " << int(c.mode) << " size " << c.type->size;
    }
}

// Under these rules a unit has the size of the declared type and is shared by fields whose type
// has that same size. The char field therefore leaves the int unit and opens one at 4, and the
// next int field, coming from offset 5, goes to 8.
TEST_F(LayoutTest, DeclaredUnitBitfields)
{
    copts.oldbitfieldlayout = 1;
    // int a:3; char b:2; int c:4
    std::vector<Placed> p = layOut({{tInt, 3}, {tChar, 2}, {tInt, 4}});
    EXPECT_EQ(p[0].offset, 0);
    EXPECT_EQ(p[1].offset, 4);
    EXPECT_EQ(p[2].offset, 8);
    EXPECT_EQ(CMach_StructLayoutGetCurSize(), 12);

    // Fields share a unit while they fit; a zero width closes it and pads.
    p = layOut({{tInt, 3}, {tInt, 5}, {tInt, 24}, {tInt, 1}});
    EXPECT_EQ(p[1].offset, 0);
    EXPECT_EQ(p[1].bitpos, 3);
    EXPECT_EQ(p[2].bitpos, 8);
    EXPECT_EQ(p[3].offset, 4);
    EXPECT_EQ(p[3].bitpos, 0);

    // The zero-width field ends the unit at 4 and reports 8, the offset where the following field
    // then starts.
    p = layOut({{tChar}, {tInt, 3}, {tInt, 0}, {tInt, 2}});
    EXPECT_EQ(p[1].offset, 4);
    EXPECT_EQ(p[2].offset, 8);
    EXPECT_EQ(p[3].offset, 8);
    EXPECT_EQ(CMach_StructLayoutGetCurSize(), 12);

    // A short unit needs only an even offset.
    p = layOut({{tChar}, {tShort, 3}});
    EXPECT_EQ(p[1].offset, 2);
}

// oldbitfieldlayout is off in this loop, and the units are still padded to the declared type, so
// these three modes use the declared-unit rules on their own. PACKED needs the option and then
// pads nothing, which puts the unit at 1.
TEST_F(LayoutTest, DeclaredUnitPaddingInMacModes)
{
    struct Case {
        uint8_t mode;
        int32_t intUnitAfterChar;
    };
    const Case cases[] = {
        {MAC68K, 2},  // only to an even offset
        {MAC68K4, 4},
        {POWER, 4},
    };
    for (const Case &c : cases) {
        copts.structalignment = c.mode;
        std::vector<Placed> p = layOut({{tChar}, {tInt, 3}});
        EXPECT_EQ(p[1].offset, c.intUnitAfterChar) << "mode " << int(c.mode);
    }
    copts.structalignment = PACKED;
    copts.oldbitfieldlayout = 1;
    std::vector<Placed> p = layOut({{tChar}, {tInt, 3}});
    EXPECT_EQ(p[1].offset, 1);
}

// Without oldbitfieldlayout, fields share a 32-bit window instead of a unit of their declared
// type. Two 20-bit fields need 40 bits, so the second one cannot join the first.
TEST_F(LayoutTest, WindowBitfields)
{
    // int a:20; int b:20 under pack(8): b opens the next unit at offset 8.
    std::vector<Placed> p = layOut({{tInt, 20}, {tInt, 20}});
    EXPECT_EQ(p[0].offset, 0);
    EXPECT_EQ(p[0].bitpos, 0);
    EXPECT_EQ(p[1].offset, 8);
    EXPECT_EQ(p[1].bitpos, 0);
    EXPECT_EQ(CMach_StructLayoutGetCurSize(), 12);

    // int a:N; int b:M filling the 32-bit window: it slides byte by byte,
    // but never past the first byte of the field being placed.
    struct Pair {
        int a, b;
        int32_t offset;
        int bitpos;
        int32_t size;
    };
    // The two widths add up to 32 in each row, and eight times the offset plus the bit position
    // equals a. For 20 and 12 that is 8 + 12 = 20, so the position in memory is unchanged and only
    // the window's start has moved.
    const Pair pairs[] = {
        {20, 12, 1, 12, 4}, {8, 24, 1, 0, 4}, {1, 31, 0, 1, 4}, {4, 28, 0, 4, 4}, {3, 29, 0, 3, 4}, {7, 25, 0, 7, 4},
    };
    for (const Pair &c : pairs) {
        p = layOut({{tInt, c.a}, {tInt, c.b}});
        EXPECT_EQ(p[1].offset, c.offset) << "a:" << c.a << " b:" << c.b;
        EXPECT_EQ(p[1].bitpos, c.bitpos) << "a:" << c.a << " b:" << c.b;
        EXPECT_EQ(CMach_StructLayoutGetCurSize(), c.size) << "a:" << c.a << " b:" << c.b;
    }

    // The next unit starts at the mode's pack value.
    struct Case {
        uint8_t mode;
        int32_t second;
    };
    // The first 20 bits occupy three bytes, so the second field starts at 3 rounded up to the pack
    // value: 3, 4, 4, 8 and 16, and 3 again when packed.
    const Case cases[] = {{PACK1, 3}, {PACK2, 4}, {PACK4, 4}, {PACK8, 8}, {PACK16, 16}, {PACKED, 3}};
    for (const Case &c : cases) {
        copts.structalignment = c.mode;
        p = layOut({{tInt, 20}, {tInt, 20}});
        EXPECT_EQ(p[1].offset, c.second) << "mode " << int(c.mode);
    }
    copts.structalignment = PACK8;

    // An explicit alignment replaces the pack value, in any mode.
    copts.structalignment = MAC68K;
    p = layOut({{tInt, 20, alignQual(5)}, {tInt, 20, alignQual(5)}});
    EXPECT_EQ(p[1].offset, 16);
    copts.structalignment = PACK8;

    // A zero width after an open unit leaves it open and only rounds the
    // current offset up to its declared type's size.
    p = layOut({{tInt, 3}, {tInt, 0}, {tInt, 3}});
    EXPECT_EQ(p[1].offset, 0);
    EXPECT_EQ(p[2].offset, 0);
    EXPECT_EQ(p[2].bitpos, 3);
    EXPECT_EQ(CMach_StructLayoutGetCurSize(), 4);

    // A zero width with no open unit returns the offset, opening nothing.
    p = layOut({{tChar}, {tInt, 0}, {tChar}});
    EXPECT_EQ(p[1].offset, 1);
    EXPECT_EQ(p[2].offset, 1);

    // Past the first 32 bits, a new unit rounds up to its width's alignment.
    p = layOut({{tInt}, {tShort, 9}});
    // Offset 4 is already even, so this row alone cannot show the rounding. The five chars that
    // follow end at 5, and the unit goes to 6.
    EXPECT_EQ(p[1].offset, 4);
    p = layOut({{tChar}, {tChar}, {tChar}, {tChar}, {tChar}, {tShort, 9}});
    EXPECT_EQ(p[5].offset, 6);

    // A non-bit-field member closes the unit.
    p = layOut({{tInt, 3}, {tChar}, {tInt, 3}});
    // Three bits take up one byte, so the char lands at 1. The next field starts a fresh unit at 2
    // without rounding, because it is still within the first 32 bits.
    EXPECT_EQ(p[1].offset, 1);
    EXPECT_EQ(p[2].offset, 2);
    EXPECT_EQ(p[2].bitpos, 0);
}

// No integer type has three bytes, so the layout code gives up by throwing CErrorRecovery instead
// of choosing a unit.
TEST_F(LayoutTest, BadBitfieldUnitIsAnInternalError)
{
    copts.oldbitfieldlayout = 1;
    Type odd = *tInt;
    odd.size = 3;
    EXPECT_THROW(layOut({{&odd, 3}}), CErrorRecovery);
}

// 8-byte bit-fields, in both rule sets, as clang --target=i686-pc-windows-msvc
// places them.
TEST_F(LayoutTest, EightByteBitfieldUnits)
{
    for (int old = 0; old <= 1; ++old) {
        copts.oldbitfieldlayout = uint8_t(old);
        SCOPED_TRACE(old ? "declared-unit rules" : "window rules");
        // unsigned long long f:40; long long g:3: one unit, g at bit 40.
        std::vector<Placed> p = layOut({{tLongLong, 40}, {tLongLong, 3}});
        EXPECT_EQ(p[1].offset, 0);
        EXPECT_EQ(p[1].bitpos, 40);
        EXPECT_EQ(CMach_StructLayoutGetCurSize(), 8);
        // f:60; g:8: g does not fit and opens the next unit.
        p = layOut({{tLongLong, 60}, {tLongLong, 8}, {tChar}});
        EXPECT_EQ(p[1].offset, 8);
        EXPECT_EQ(p[1].bitpos, 0);
        EXPECT_EQ(p[2].offset, 16);
        // char c; f:3: the unit is aligned like long long.
        p = layOut({{tChar}, {tLongLong, 3}});
        EXPECT_EQ(p[1].offset, 8);
        EXPECT_EQ(CMach_StructLayoutGetCurSize(), 16);
        // int i:4; f:3; int j:2: units of other sizes are not shared.
        p = layOut({{tInt, 4}, {tLongLong, 3}, {tInt, 2}});
        EXPECT_EQ(p[1].offset, 8);
        EXPECT_EQ(p[2].offset, 16);
        // A zero width closes the unit.
        p = layOut({{tLongLong, 3}, {tLongLong, 0}, {tLongLong, 5}});
        EXPECT_EQ(p[2].offset, 8);
        EXPECT_EQ(p[2].bitpos, 0);
        // pack(4) and pack(1) lower the unit's alignment.
        copts.structalignment = PACK4;
        p = layOut({{tChar}, {tLongLong, 3}});
        EXPECT_EQ(p[1].offset, 4);
        copts.structalignment = PACK1;
        p = layOut({{tChar}, {tLongLong, 3}});
        EXPECT_EQ(p[1].offset, 1);
        EXPECT_EQ(CMach_StructLayoutGetCurSize(), 9);
        // Pack 8 is restored for the second pass, whose first checks expect full 8-byte alignment.
        copts.structalignment = PACK8;
    }
}

// The Mac modes look at the struct's size as well as its members: a lone char gives 2 in MAC68K,
// while in MAC68K4 two chars give 2 and three give 4.
TEST_F(LayoutTest, StructAlignment)
{
    struct Case {
        uint8_t mode;
        std::vector<Member> members;
        int16_t align;
    };
    const std::vector<Case> cases = {
        {PACK8, {{tChar}}, 1},
        {PACK4, {{tChar}}, 1},
        {MAC68K, {{tChar}}, 2},
        {MAC68K, {{tDouble}, {tInt}}, 2},
        {MAC68K4, {{tChar}, {tChar}}, 2},
        {MAC68K4, {{tChar}, {tChar}, {tChar}}, 4},
        {PACKED, {{tDouble}}, 1},
        {PACK8, {{tShort}, {tChar}}, 2},
        {PACK2, {{tDouble}}, 2},
        {PACK8, {{tChar}, {tInt, -1, alignQual(5)}, {tInt, -1, alignQual(6)}}, 16},  // stops at 16
    };
    for (const Case &c : cases) {
        copts.structalignment = c.mode;
        StructType *st = makeStruct(c.members);
        EXPECT_EQ(st->align, uint16_t(c.align)) << "mode " << int(c.mode);
    }
    // A struct member is capped at the pack mode's maximum.
    copts.structalignment = PACK8;
    StructType *inner = makeStruct({{tDouble}});
    // inner was made under pack 8 and keeps its stored alignment of 8. Pack 2 caps it when it is
    // used as a member, but MAC68K passes the 8 through.
    copts.structalignment = PACK2;
    EXPECT_EQ(CMach_GetTypeAlign(inner, 0), 2);
    copts.structalignment = MAC68K;
    EXPECT_EQ(CMach_GetTypeAlign(inner, 0), 8);
}

// The class is changed step by step, so later checks depend on what earlier ones left in c. The
// vtable pointer raises the alignment from 1 to 4 unless vclass_align_ignore_vptr or abi_orb7 is
// on, and the base then raises it to 8.
TEST_F(LayoutTest, ClassAlignment)
{
    ClassType base{};
    base.kind = TK_CLASS;
    base.size = 8;
    base.align = 8;
    BaseClassRecord baseRec{};
    baseRec.base = &base;

    ClassType c{};
    c.kind = TK_CLASS;
    c.size = 8;
    ClassMember m{};
    m.type = tChar;
    c.ivars = &m;
    EXPECT_EQ(CMach_GetClassAlign(&c), 1);

    // Just an address for the pointer to hold; the alignment of 4 follows from c.vtable being set.
    int fakeVTable;
    c.vtable = reinterpret_cast<ClassVTable *>(&fakeVTable);
    EXPECT_EQ(CMach_GetClassAlign(&c), 4);
    copts.vclass_align_ignore_vptr = 1;
    EXPECT_EQ(CMach_GetClassAlign(&c), 1);
    copts.vclass_align_ignore_vptr = 0;
    copts.abi_orb7 = 1;
    EXPECT_EQ(CMach_GetClassAlign(&c), 1);
    copts.abi_orb7 = 0;

    c.bases = &baseRec;
    EXPECT_EQ(CMach_GetClassAlign(&c), 8);
    copts.structalignment = MAC68K;
    EXPECT_EQ(CMach_GetClassAlign(&c), 2);
    copts.structalignment = MAC68K4;
    EXPECT_EQ(CMach_GetClassAlign(&c), 4);
    copts.structalignment = PACKED;
    EXPECT_EQ(CMach_GetClassAlign(&c), 1);
    copts.structalignment = PACK8;
    // A one-byte class aligns to 1 even though its base still asks for 8.
    c.size = 1;
    EXPECT_EQ(CMach_GetClassAlign(&c), 1);
}

// A standalone object is less bound by the mode than a member: a double gets 8 under pack 4 and a
// long long gets 8 in MAC68K, though an int there still gets 2. The 8-byte char array aligns to 8
// as a register variable and to 1 otherwise.
TEST_F(LayoutTest, ObjectAlignment)
{
    ArrayType arr{};
    arr.kind = TK_ARRAY;
    arr.size = 8;
    arr.element = tChar;
    IntegralType ld12 = {{TK_FLOAT, 12}, IT_LONGDOUBLE};
    struct Case {
        Type *type;
        uint32_t qual;
        uint16_t sclass;
        uint8_t mode;
        int16_t align;
    };
    const Case cases[] = {
        {tDouble, 0, 0, PACK4, 8},
        {tLongLong, 0, 0, MAC68K, 8},
        {&ld12, 0, 0, PACK8, 4},
        {tInt, alignQual(5), 0, PACK8, 16},
        {&arr, 0, SCLASS_REGISTER, PACK8, 8},
        {&arr, 0, 0, PACK8, 1},
        {tInt, 0, 0, MAC68K, 2},
    };
    for (const Case &c : cases) {
        copts.structalignment = c.mode;
        Object obj{};
        obj.type = c.type;
        obj.qual = c.qual;
        obj.sclass = c.sclass;
        EXPECT_EQ(CMach_GetObjectAlign(&obj), c.align) << "size " << c.type->size;
    }
}

// Padding is the distance from the given offset to the next aligned one. A double at 2 needs 2
// bytes in POWER, where it aligns to 4, and 6 with oldalignment, where it aligns to 8.
TEST_F(LayoutTest, MemberPadding)
{
    struct Case {
        uint8_t mode;
        uint8_t oldalignment;
        Type *type;
        int32_t offset;
        int32_t padding;
    };
    const Case cases[] = {
        {PACK8, 0, tDouble, 1, 7},   {PACK8, 0, tDouble, 8, 0}, {PACK8, 0, tChar, 3, 0},   {MAC68K, 0, tInt, 1, 1},
        {MAC68K4, 0, tDouble, 2, 2}, {POWER, 0, tDouble, 2, 2}, {POWER, 1, tDouble, 2, 6}, {PACKED, 0, tDouble, 3, 0},
    };
    for (const Case &c : cases) {
        copts.structalignment = c.mode;
        copts.oldalignment = c.oldalignment;
        EXPECT_EQ(CMach_GetMemberPadding(c.type, c.offset), c.padding) << "mode " << int(c.mode);
    }
}

// For a union the caller restarts the offset before each member. The current size then covers just
// the latest one, 1 for the char after the 8-byte double, so the caller has to keep the maximum
// itself. A nonzero start is rounded as usual, from 6 to 8 for an int.
TEST_F(LayoutTest, UnionRestartsEveryMember)
{
    CMach_StructLayoutInitOffset(0);
    EXPECT_EQ(CMach_StructLayoutGetOffset(tDouble, 0), 0);
    CMach_StructLayoutInitOffset(0);
    EXPECT_EQ(CMach_StructLayoutGetOffset(tChar, 0), 0);
    EXPECT_EQ(CMach_StructLayoutGetCurSize(), 1);
    CMach_StructLayoutInitOffset(6);
    EXPECT_EQ(CMach_StructLayoutGetOffset(tInt, 0), 8);
}

}  // namespace
