// Operands: construction, validation, identity, overlap, address arithmetic
// and the encoding predicates.
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"

namespace {

// Checks the operand helpers on Oper values built on the stack, without an instruction list. A
// refused operand shows up twice, as a recorded report and as a thrown CErrorRecovery, and both
// are read. The limits for virtual registers and labels and the processor option are globals, so a
// test sets them before it builds or queries an operand that depends on them. Registers are given
// by number, with -1 for none, and a scale is a code: 0 to 3 mean a factor of 1, 2, 4 or 8.
class OperTest : public CodeGenMessagesTest {};

TEST_F(OperTest, MemoryOperandPlacement)
{
    // The arguments after the object are displacement, base, index, scale code and segment.
    Oper o;
    MemClassOp(&o, OmMem, nullptr, 0, -1, 3, 0, 0);  // index only, scale 0: base
    EXPECT_EQ(o.reg, 3);
    EXPECT_EQ(o.index, kNoReg);
    // With scale 0 the two registers simply add, so EBX+ESP can be written as ESP+EBX. The swap is
    // needed because x86 cannot encode ESP as an index.
    MemClassOp(&o, OmMem, nullptr, 0, 3, 4, 0, 0);  // ESP as index moves to the base
    EXPECT_EQ(o.reg, 4);
    EXPECT_EQ(o.index, 3);
    MemClassOp(&o, OmMem, nullptr, 8, 1, 2, 3, 11);
    EXPECT_EQ(o.reg, 1);
    EXPECT_EQ(o.index, 2);
    EXPECT_EQ(o.scale, 3);
    EXPECT_EQ(o.segment, 11);
}

TEST_F(OperTest, ConstructorsAndValidationRefuseInconsistentOperands)
{
    struct Case {
        const char *text;
        std::function<void()> build;
        const char *function;
    };
    // The lambdas hold this operand by reference, so it has to outlive the table.
    Oper o;
    const Case cases[] = {
        {"esp as a scaled index", [&] { MemClassOp(&o, OmMem, nullptr, 0, 1, 4, 2, 0); }, "Oper_Validate"},
        {"index without base and scale",
         [&] {
             // The fields are set by hand because MemClassOp would turn a lone unscaled index into
             // a base, and the validator would not see this state.
             o = CodeGenTest::M(-1);
             o.index = 2;
             Oper_Validate(&o);
         },
         "Oper_Validate"},
        {"asm local with a register", [&] { RegClassOp(&o, OmAsmLocal, nullptr, 3, kNoReg); }, "RegClassOp"},
        {"segment register 5", [&] { RegClassOp(&o, OmSeg, nullptr, 5, kNoReg); }, "RegClassOp"},
        {"unknown virtual register", [&] { RegClassOp(&o, OmReg, nullptr, 40, kNoReg); }, "Oper_Validate"},
        {"label beyond the counter", [&] { LabelOp(&o, 7); }, "Oper_Validate"},
        {"symbol reference without object", [&] { NameRefOp(&o, nullptr, 0); }, "NameRefOp"},
        {"integer of a register", [&] { Oper_GetIntConst(&StdOp_EAX); }, "Oper_GetIntConst"},
        {"bad segment", [&] { MemClassOp(&o, OmMem, nullptr, 0, 1, -1, 0, 3); }, "Oper_Validate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Counting first keeps a report from an earlier row from passing for this one. The ASSERT
        // below also guards back() against an empty list.
        size_t before = Reports().size();
        EXPECT_THROW(c.build(), CErrorRecovery);
        ASSERT_GT(Reports().size(), before);
        EXPECT_NE(Reports().back().text.find(std::string("'") + c.function + "'"), std::string::npos)
            << Reports().back().text;
    }
    // Register 40, refused in the table, is accepted once the next free number is past it.
    RegAll_NextVirtRegNumber[0] = 41;
    RegClassOp(&o, OmReg, nullptr, 40, kNoReg);
    EXPECT_TRUE(Oper_UsesVirtualReg(&o));
    CodeGen_LabelCount = 7;
    LabelOp(&o, 7);  // equal to the counter passes
}

TEST_F(OperTest, SameCore)
{
    Oper nan1, nan2, one, hi = StdOp_EAX;
    // The second number is the high DWORD: 0x7FF80000 makes a NaN and 0x3FF00000 makes 1.0. Two
    // NaNs with the same bits still count as different, as a NaN is not equal to itself.
    FloatConstOp(&nan1, 0, 0x7FF80000);
    FloatConstOp(&nan2, 0, 0x7FF80000);
    FloatConstOp(&one, 0, 0x3FF00000);
    // The register number stays the same, so this flag alone has to tell the two operands apart,
    // unlike the use bits below.
    hi.flags |= REGISTER_HIGHWORD;
    EXPECT_FALSE(Oper_SameCore(&nan1, &nan2));
    EXPECT_TRUE(Oper_SameCore(&one, &one));
    EXPECT_FALSE(Oper_SameCore(&StdOp_EAX, &hi));
    EXPECT_TRUE(Oper_SameCore(&StdOp_EAX, &StdOp_EAX));
    Oper a = M(3, 4), b = M(3, 4), c = M(3, 8);
    EXPECT_TRUE(Oper_SameCore(&a, &b));
    EXPECT_FALSE(Oper_SameCore(&a, &c));
    EXPECT_FALSE(Oper_SameCore(&StdOp_EAX, &a));
    // The use bits of the effect computation do not take part.
    b.flags |= OPER_READ;
    EXPECT_TRUE(Oper_SameCore(&a, &b));
}

TEST_F(OperTest, CanOverlap)
{
    Oper ah = R(4), eax = R(0), ecx = R(1);
    // The numbers after the operands are their sizes in bytes. They decide what register 4 means:
    // AH, a part of EAX, at one byte, and ESP at four.
    EXPECT_TRUE(Oper_CanOverlapCore(&ah, &eax, 1, 4, 1));
    EXPECT_FALSE(Oper_CanOverlapCore(&ecx, &eax, 4, 4, 1));
    EXPECT_FALSE(Oper_CanOverlapCore(&ah, &eax, 4, 4, 1));  // ESP and EAX
    Type intType{TK_INT, 16};
    Object *sym = Obj("table", DATA_KIND_DATA, &intType);
    Oper s0, s4, s2;
    MemClassOp(&s0, OmMem, sym, 0, -1, -1, 0, 0);
    MemClassOp(&s4, OmMem, sym, 4, -1, -1, 0, 0);
    MemClassOp(&s2, OmMem, sym, 2, -1, -1, 0, 0);
    // Bytes 0 to 3 and 4 to 7 are disjoint, while an access at 2 covers 2 to 5 and shares bytes 4
    // and 5.
    EXPECT_FALSE(Oper_CanOverlapCore(&s0, &s4, 4, 4, 1));
    EXPECT_TRUE(Oper_CanOverlapCore(&s2, &s4, 4, 4, 1));
    Oper five = I(5), label = L(0);
    // Constants, labels and the empty operand occupy no storage, so a constant or label does not
    // even overlap itself.
    EXPECT_FALSE(Oper_CanOverlapCore(&five, &five, 4, 4, 1));
    EXPECT_FALSE(Oper_CanOverlapCore(&five, &eax, 4, 4, 1));
    EXPECT_FALSE(Oper_CanOverlapCore(&label, &label, 4, 4, 1));
    EXPECT_FALSE(Oper_CanOverlapCore(&StdOp_None, &eax, 4, 4, 1));
    // A frame slot and a global never overlap; a pointer access may.
    Oper frame = M(5, -8), viaPointer = M(1);
    EXPECT_FALSE(Oper_CanOverlapCore(&frame, &s0, 4, 4, 1));
    EXPECT_TRUE(Oper_CanOverlapCore(&viaPointer, &s0, 4, 4, 1));
    // A virtual register overlaps the physical one it is forced onto.
    RegAll_NextVirtRegNumber[0] = 20;
    Oper v;
    // Number 12 is valid because the counter was raised to 20 first; the last argument forces it
    // onto EDX.
    RegClassOp(&v, OmReg, nullptr, 12, 2);
    Oper edx = R(2);
    EXPECT_TRUE(Oper_CanOverlapCore(&v, &edx, 4, 4, 1));
    EXPECT_FALSE(Oper_CanOverlapCore(&v, &eax, 4, 4, 1));
}

TEST_F(OperTest, SizedConstants)
{
    Oper c = I(0x1FF);
    // The constant is cut to the operand size before it is extended: 0x1FF leaves 0xFF, which is
    // 255 unsigned and -1 signed.
    EXPECT_EQ(Oper_GetSizedIntConst(&c, SZ_BYTE, false), 255);
    EXPECT_EQ(Oper_GetSizedIntConst(&c, SZ_BYTE, true), -1);
    Oper w = I(0x18000);
    // The low word of 0x18000 is 0x8000, so the sign comes from bit 15; at DWORD size nothing is
    // cut.
    EXPECT_EQ(Oper_GetSizedIntConst(&w, SZ_WORD, true), -32768);
    EXPECT_EQ(Oper_GetSizedIntConst(&w, SZ_WORD, false), 32768);
    EXPECT_EQ(Oper_GetSizedIntConst(&w, SZ_DWORD, true), 0x18000);
    Oper l;
    LongConstOp(&l, 5, 7);
    EXPECT_EQ(Oper_GetIntConstHi(&l), 7u);
    EXPECT_EQ(Oper_GetIntConstHi(&c), 0u);
}

TEST_F(OperTest, CombiningOperands)
{
    Oper out;
    bool changed = false;
    Oper eax = R(0), esi = R(6), esp = R(4), eight = I(8);
    // A register plus a constant turns into the address [EAX+8], which is reported as a change.
    // Adjusting the displacement of an existing memory operand, as below, is not. Callers may pass
    // null when they do not need to know.
    ASSERT_TRUE(Oper_CombineOperands(&eax, &eight, &out, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(out.mode, OmMem);
    EXPECT_EQ(out.reg, 0);
    EXPECT_EQ(out.disp, 8);
    Oper ebx4 = M(3, 4), minus4 = I(uint32_t(-4));
    ASSERT_TRUE(Oper_CombineOperands(&ebx4, &minus4, &out, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(out.disp, 0);
    Oper big = I(0x7FFFFFFF), one = I(1);
    // Sums of plain constants wrap at 32 bits.
    ASSERT_TRUE(Oper_CombineOperands(&big, &one, &out, nullptr));
    EXPECT_EQ(out.value, 0x80000000u);
    Oper l, minusOne = I(0xFFFFFFFF);
    // This is 2^32, with the high half kept in disp. The 32-bit -1 must be sign-extended to reach
    // 0xFFFFFFFF; zero-extended, it would leave the high half at 1.
    LongConstOp(&l, 0, 1);
    ASSERT_TRUE(Oper_CombineOperands(&l, &minusOne, &out, nullptr));
    EXPECT_EQ(out.mode, OmLongConst);
    EXPECT_EQ(out.value, 0xFFFFFFFFu);
    EXPECT_EQ(out.disp, 0);
    // ESI+ESI becomes ESI*2 (scale code 1), which leaves the base free.
    ASSERT_TRUE(Oper_CombineOperands(&esi, &esi, &out, &changed));
    EXPECT_EQ(out.reg, kNoReg);
    EXPECT_EQ(out.index, 6);
    EXPECT_EQ(out.scale, 1);
    // ESP has to end up as the base although it is the second operand.
    ASSERT_TRUE(Oper_CombineOperands(&eax, &esp, &out, &changed));
    EXPECT_EQ(out.reg, 4);
    EXPECT_EQ(out.index, 0);
    Oper x8 = M(-1, 0, 0, 3), x4 = M(-1, 0, 0, 2);
    // Two times EAX*8 would need a factor of 16, which has no code; two times EAX*4 gives EAX*8.
    EXPECT_FALSE(Oper_CombineOperands(&x8, &x8, &out, nullptr));
    ASSERT_TRUE(Oper_CombineOperands(&x4, &x4, &out, nullptr));
    EXPECT_EQ(out.scale, 3);
    Oper l1 = L(0), l2 = L(0);
    EXPECT_FALSE(Oper_CombineOperands(&l1, &l2, &out, nullptr));
}

TEST_F(OperTest, ScalingOperands)
{
    Oper out;
    Oper m = M(-1, 2, 1, 2);  // [ECX*4+2]
    // Both parts are multiplied: [ECX*4+2] becomes [ECX*8+4]. A factor of 4 would need ECX*16 and
    // is refused.
    ASSERT_TRUE(Oper_ScaleOperand(&m, 2, &out, nullptr));
    EXPECT_EQ(out.scale, 3);
    EXPECT_EQ(out.disp, 4);
    EXPECT_FALSE(Oper_ScaleOperand(&m, 4, &out, nullptr));
    Oper three = I(3);
    // A constant takes a factor such as 3 that no address could encode.
    ASSERT_TRUE(Oper_ScaleOperand(&three, 3, &out, nullptr));
    EXPECT_EQ(out.value, 9u);
    Oper eax = R(0), esp = R(4);
    // A register must become a scaled index, which rules out the factor 3 and, for ESP, scaling by
    // 2.
    EXPECT_FALSE(Oper_ScaleOperand(&eax, 3, &out, nullptr));
    EXPECT_FALSE(Oper_ScaleOperand(&esp, 2, &out, nullptr));
    bool changed = false;
    ASSERT_TRUE(Oper_ScaleOperand(&eax, 8, &out, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(out.index, 0);
    EXPECT_EQ(out.scale, 3);
    // The table maps a factor to its scale code, and 255 marks a factor that has none.
    EXPECT_EQ(ScaleCodeTable[4], 2);
    EXPECT_EQ(ScaleCodeTable[3], 255);
}

TEST_F(OperTest, EncodingPredicates)
{
    struct Case {
        const char *text;
        Oper op;
        bool sib, disp, fitsByte;
    };
    Object *sym = Obj("g", DATA_KIND_DATA);
    Oper global;
    MemClassOp(&global, OmMem, sym, 0, -1, -1, 0, 0);
    // The odd rows follow from the x86 encoding. EBP without a displacement has no form of its
    // own, ESP as base needs a SIB byte, and an index without a base forces a four-byte
    // displacement, so [ecx*4] does not fit a byte.
    const Case cases[] = {
        {"[esi]", M(6), false, false, true},
        {"[ebp]", M(5), false, true, true},
        {"[esp]", M(4), true, false, true},
        {"[eax+ecx]", M(0, 0, 1, 0), true, false, true},
        {"[ecx*4]", M(-1, 0, 1, 2), true, true, false},
        {"[eax+200]", M(0, 200), false, true, false},
        {"[0x10]", M(-1, 0x10), false, true, false},
        {"[g]", global, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Oper_NeedsSIB(&c.op), c.sib);
        EXPECT_EQ(Oper_NeedsDisplacement(&c.op, 0), c.disp);
        EXPECT_EQ(Oper_FitsInByte(&c.op), c.fitsByte);
    }
    Oper esi = M(6), sib = M(0, 0, 1, 0);
    copts.x86_processor = 4;  // k6: [esi] takes a zero displacement
    EXPECT_TRUE(Oper_NeedsDisplacement(&esi, 0));
    // The extra zero displacement is not given to the SIB form unless the second argument asks for
    // it.
    EXPECT_FALSE(Oper_NeedsDisplacement(&sib, 0));
    EXPECT_TRUE(Oper_NeedsDisplacement(&sib, 1));
    copts.x86_processor = 2;
    EXPECT_FALSE(Oper_NeedsDisplacement(&esi, 0));
    Oper thousand = I(1000), minus = I(0xFFFFFF80), c127 = I(127), c128 = I(128);
    // A byte operation keeps just the low byte, so any value fits. For wider ones the byte is
    // sign-extended, which limits the range to -128 to 127.
    EXPECT_TRUE(Oper_FitsInByteImm(SZ_BYTE, &thousand));
    EXPECT_FALSE(Oper_FitsInByteImm(SZ_DWORD, &thousand));
    EXPECT_TRUE(Oper_FitsInByteImm(SZ_DWORD, &minus));
    EXPECT_TRUE(Oper_FitsInByteImm(SZ_WORD, &c127));
    EXPECT_FALSE(Oper_FitsInByteImm(SZ_DWORD, &c128));
    Oper scaled = M(-1, 8, 1, 1), out;
    // [ECX*2+8] becomes [ECX+ECX+8]: with a base present the displacement fits in one byte. At 200
    // it would take four bytes either way, so nothing is gained.
    ASSERT_TRUE(Oper_ShortenScaledIndex(&scaled, &out));
    EXPECT_EQ(out.reg, 1);
    EXPECT_EQ(out.index, 1);
    EXPECT_EQ(out.scale, 0);
    Oper far = M(-1, 200, 1, 1);
    EXPECT_FALSE(Oper_ShortenScaledIndex(&far, &out));
    EXPECT_EQ(Oper_OperandToOperandType(&StdOp_None), OtNone);
    EXPECT_EQ(Oper_OperandToOperandType(&StdOp_EAX), OtIntReg);
    EXPECT_EQ(Oper_OperandToOperandType(&StdOp_ST0), OtFPReg);
    EXPECT_EQ(Oper_OperandToOperandType(&esi), OtMemory);
    EXPECT_EQ(Oper_OperandToOperandType(&thousand), OtImmediate);
    Oper label = L(0);
    EXPECT_EQ(Oper_OperandToOperandType(&label), 0x50);
}

}  // namespace
