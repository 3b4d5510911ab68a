// Branch sizing, alignment padding and the layout of labels.
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"

namespace {

class AsmLayoutTest : public CodeGenTest {
protected:
    static void Nops(int n)
    {
        for (int i = 0; i < n; ++i)
            AppendInst(X(OP_NOP, SZ_NONE));
    }
    static Inst *Jmp(uint32_t label) { return AppendInst(X(OP_JMP, SZ_NONE, L(label))); }
    static Inst *Jcc(uint32_t label, uint8_t cc = 4)
    {
        return AppendInst(X(OP_JCC, SZ_NONE, L(label), Oper{}, Oper{}, cc));
    }
    static Inst *Align(uint32_t alignment, uint32_t maxPad)
    {
        return AppendInst(X(OP_ALIGN, SZ_DWORD, I(alignment), I(maxPad)));
    }
};

TEST_F(AsmLayoutTest, ForwardBranchesAreShortUpToTheirReach)
{
    struct Case {
        bool conditional;
        int filler;
        std::vector<uint8_t> head;  // the branch's bytes
    };
    const Case cases[] = {
        {false, 100, {0xEB, 100}},
        {false, 125, {0xEB, 125}},
        {false, 127, {0xEB, 127}},
        {false, 128, {0xE9, 128, 0, 0, 0}},
        {false, 200, {0xE9, 200, 0, 0, 0}},
        {true, 100, {0x74, 100}},
        {true, 127, {0x74, 127}},
        {true, 128, {0x0F, 0x84, 128, 0, 0, 0}},
        {true, 200, {0x0F, 0x84, 200, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.filler) + (c.conditional ? " je" : " jmp"));
        ResetInsts();
        CodeGen_LabelCount = 0;
        uint32_t target = CodeGen_NewLabel();
        Inst *branch = c.conditional ? Jcc(target) : Jmp(target);
        Nops(c.filler);
        AppendInst(Label(target));
        AppendInst(X(OP_RETN, SZ_NONE));
        std::vector<uint8_t> bytes = Assemble();
        ASSERT_EQ(bytes.size(), c.head.size() + size_t(c.filler) + 1);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(c.head.size())), c.head);
        EXPECT_EQ(Asm_GetLabelAddr(target), c.head.size() + size_t(c.filler));
        EXPECT_EQ(branch->size, c.head.size() == 2 ? SZ_SHORT : SZ_NEAR);
        EXPECT_EQ(bytes.back(), 0xC3);
    }
}

TEST_F(AsmLayoutTest, BackwardBranchesMeasureFromTheEndOfTheShortForm)
{
    for (int filler : {124, 126, 127, 200}) {
        SCOPED_TRACE(filler);
        ResetInsts();
        CodeGen_LabelCount = 0;
        uint32_t top = CodeGen_NewLabel();
        AppendInst(Label(top));
        Nops(filler);
        Jmp(top);
        std::vector<uint8_t> bytes = Assemble();
        if (filler + 2 <= 128) {
            ASSERT_EQ(bytes.size(), size_t(filler) + 2);
            EXPECT_EQ(bytes[size_t(filler)], 0xEB);
            EXPECT_EQ(int8_t(bytes[size_t(filler) + 1]), -(filler + 2));
        } else {
            ASSERT_EQ(bytes.size(), size_t(filler) + 5);
            EXPECT_EQ(bytes[size_t(filler)], 0xE9);
            int32_t disp = int32_t(bytes[size_t(filler) + 1] | bytes[size_t(filler) + 2] << 8 |
                                   bytes[size_t(filler) + 3] << 16 | uint32_t(bytes[size_t(filler) + 4]) << 24);
            EXPECT_EQ(disp, -(filler + 5));
        }
    }
}

// A short jump whose reach depends on a later branch: when that one must
// grow, the first is pushed out of range too; a backward branch over the
// grown code is measured with the growth.
TEST_F(AsmLayoutTest, GrowthCascades)
{
    ResetInsts();
    uint32_t l1 = CodeGen_NewLabel(), l2 = CodeGen_NewLabel();
    uint32_t top = CodeGen_NewLabel();
    AppendInst(Label(top));
    Inst *first = Jmp(l1);  // 0: over 123 bytes and the second branch
    Nops(123);
    Inst *second = Jcc(l2);  // far forward target: grows by 4
    AppendInst(Label(l1));
    Nops(200);
    AppendInst(Label(l2));
    Inst *back = Jmp(top);
    std::vector<uint8_t> bytes = Assemble();
    EXPECT_EQ(first->size, SZ_NEAR);
    EXPECT_EQ(second->size, SZ_NEAR);
    EXPECT_EQ(back->size, SZ_NEAR);
    // 5 + 123 + 6 = 134 for l1, 200 more for l2.
    EXPECT_EQ(Asm_GetLabelAddr(l1), 134u);
    EXPECT_EQ(Asm_GetLabelAddr(l2), 334u);
    EXPECT_EQ(bytes.size(), 339u);
    EXPECT_EQ(bytes[0], 0xE9);
    EXPECT_EQ(bytes[1], 134 - 5);
    EXPECT_EQ(bytes[128], 0x0F);
    EXPECT_EQ(bytes[129], 0x84);
}

// The growth of a branch between a backward target and its branch lengthens
// the backward distance: -128 before the growth, -131 after it.
TEST_F(AsmLayoutTest, BackwardBranchCountsGrowthInBetween)
{
    ResetInsts();
    uint32_t top = CodeGen_NewLabel(), far = CodeGen_NewLabel();
    AppendInst(Label(top));
    Inst *forward = Jmp(far);
    Nops(124);
    Inst *back = Jmp(top);
    Nops(200);
    AppendInst(Label(far));
    std::vector<uint8_t> bytes = Assemble();
    EXPECT_EQ(forward->size, SZ_NEAR);
    EXPECT_EQ(back->size, SZ_NEAR);
    EXPECT_EQ(bytes[129], 0xE9);
    EXPECT_EQ(bytes.size(), 5u + 124u + 5u + 200u);
}

TEST_F(AsmLayoutTest, ForwardBranchOnTheEdgeStaysShortWhenNothingGrows)
{
    ResetInsts();
    uint32_t l1 = CodeGen_NewLabel(), l2 = CodeGen_NewLabel();
    Inst *first = Jmp(l1);
    Nops(123);
    Inst *second = Jcc(l2);  // near target: stays short
    AppendInst(Label(l1));
    Nops(10);
    AppendInst(Label(l2));
    Assemble();
    EXPECT_EQ(first->size, SZ_SHORT);
    EXPECT_EQ(second->size, SZ_SHORT);
    EXPECT_EQ(Asm_GetLabelAddr(l1), 127u);
}

TEST_F(AsmLayoutTest, AlignedLabelsArePaddedOnlyBelowTheMaximum)
{
    struct Case {
        int filler;
        uint32_t maxPad;
        uint32_t labelAt;
    };
    const Case cases[] = {
        {0x41, 8, 0x41},                     // would need 15
        {0x48, 8, 0x48},                     // 8 is not below 8
        {0x4A, 8, 0x50},                     // 6 bytes
        {0x41, 16, 0x50},                    // the maximum equal to the alignment always aligns
        {0x40, 16, 0x40}, {0x41, 17, 0x41},  // a maximum above the alignment never pads
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filler);
        ResetInsts();
        CodeGen_LabelCount = 0;
        uint32_t label = CodeGen_NewLabel();
        Nops(c.filler);
        Align(16, c.maxPad);
        AppendInst(Label(label));
        AppendInst(X(OP_RETN, SZ_NONE));
        std::vector<uint8_t> bytes = Assemble();
        EXPECT_EQ(Asm_GetLabelAddr(label), c.labelAt);
        EXPECT_EQ(bytes.size(), c.labelAt + 1);
    }
}

TEST_F(AsmLayoutTest, PaddingFillsEveryLength)
{
    const std::vector<uint8_t> k7 = {0x8D, 0x84, 0x20, 0x00, 0x00, 0x00, 0x00};
    struct Case {
        uint32_t length;
        std::vector<uint8_t> fill;
    };
    std::vector<Case> cases = {
        {1, {0x90}},
        {2, {0x89, 0xC0}},
        {3, {0x8D, 0x40, 0x00}},
        {4, {0x8D, 0x44, 0x20, 0x00}},
        {5, {0x89, 0xC0, 0x8D, 0x40, 0x00}},
        {6, {0x8D, 0x80, 0x00, 0x00, 0x00, 0x00}},
        {7, k7},
        {12, {0xEB, 0x0A, 0x8D, 0x84, 0x20, 0x00, 0x00, 0x00, 0x00, 0x8D, 0x40, 0x00}},
    };
    // 8 to 129 bytes: a short jump over the rest; above: a near jump.
    for (uint32_t n : {8u, 9u, 15u, 129u, 130u, 200u}) {
        std::vector<uint8_t> fill;
        uint32_t rest;
        if (n > 129) {
            fill = {0xE9, uint8_t(n - 5), uint8_t((n - 5) >> 8), 0, 0};
            rest = n - 5;
        } else {
            fill = {0xEB, uint8_t(n - 2)};
            rest = n - 2;
        }
        static const std::vector<uint8_t> tail[7] = {{},
                                                     {0x90},
                                                     {0x89, 0xC0},
                                                     {0x8D, 0x40, 0x00},
                                                     {0x8D, 0x44, 0x20, 0x00},
                                                     {0x89, 0xC0, 0x8D, 0x40, 0x00},
                                                     {0x8D, 0x80, 0x00, 0x00, 0x00, 0x00}};
        for (; rest >= 7; rest -= 7)
            fill.insert(fill.end(), k7.begin(), k7.end());
        fill.insert(fill.end(), tail[rest].begin(), tail[rest].end());
        cases.push_back({n, fill});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        ResetInsts();
        CodeGen_LabelCount = 0;
        uint32_t label = CodeGen_NewLabel();
        // One RETN, then padding up to a 256-byte boundary minus the length.
        AppendInst(X(OP_RETN, SZ_NONE));
        Nops(int(256 - 1 - c.length));
        Align(256, 256);
        AppendInst(Label(label));
        std::vector<uint8_t> bytes = Assemble();
        ASSERT_EQ(bytes.size(), 256u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - long(c.length), bytes.end()), c.fill);
    }
}

// Earlier growth is taken from an aligned label's padding before the label
// moves; once the padding is used up it moves and is aligned again.
TEST_F(AsmLayoutTest, PaddingAbsorbsGrowthBeforeTheLabelMoves)
{
    for (int filler : {120, 126}) {
        SCOPED_TRACE(filler);
        ResetInsts();
        CodeGen_LabelCount = 0;
        uint32_t far = CodeGen_NewLabel(), aligned = CodeGen_NewLabel();
        Inst *branch = Jmp(far);
        Nops(filler);
        Align(16, 16);
        AppendInst(Label(aligned));
        Nops(130);
        AppendInst(Label(far));
        Assemble();
        EXPECT_EQ(branch->size, SZ_NEAR);
        // Short: 2 + filler; near: 5 + filler; aligned to 16 either way.
        uint32_t expected = (5u + uint32_t(filler) + 15u) / 16u * 16u;
        EXPECT_EQ(Asm_GetLabelAddr(aligned), expected);
        EXPECT_EQ(Asm_GetLabelAddr(far), expected + 130);
    }
}

// A later label's padding can take up all of a branch's growth, so the end
// of the function does not move; an aligned label between the branch and it
// has moved all the same and is aligned again (the encoder's second pass
// finds each label where the layout put it).
TEST_F(AsmLayoutTest, GrowthTakenUpByALaterPaddingStillRealignsTheLabelsBefore)
{
    ResetInsts();
    CodeGen_LabelCount = 0;
    uint32_t between = CodeGen_NewLabel(), later = CodeGen_NewLabel(), far = CodeGen_NewLabel();
    Inst *branch = Jmp(far);
    Nops(14);
    Align(16, 16);
    AppendInst(Label(between));  // 16 while the branch is short
    Nops(130);
    Align(16, 16);
    AppendInst(Label(later));  // 146 padded to 160: the branch's 3 bytes fit into the padding
    AppendInst(Label(far));
    AppendInst(X(OP_RETN, SZ_NONE));
    std::vector<uint8_t> bytes = Assemble();
    EXPECT_EQ(branch->size, SZ_NEAR);
    EXPECT_EQ(Asm_GetLabelAddr(between), 32u);  // 5 + 14 = 19, aligned
    EXPECT_EQ(Asm_GetLabelAddr(later), 176u);   // 32 + 130 = 162, aligned
    EXPECT_EQ(Asm_GetLabelAddr(far), 176u);
    ASSERT_EQ(bytes.size(), 177u);
    EXPECT_EQ(bytes.back(), 0xC3);
}

TEST_F(AsmLayoutTest, BranchTargetsAreAlignedOnlyWhenOptimizing)
{
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        copts.optimization_level = int8_t(level);
        copts.x86_processor = 2;
        ResetInsts();
        CodeGen_LabelCount = 0;
        uint32_t target = CodeGen_NewLabel();
        Jmp(target);
        Nops(3);
        AppendInst(X(OP_RETN, SZ_NONE));
        AppendInst(Label(target));  // after an unconditional transfer
        AppendInst(X(OP_RETN, SZ_NONE));
        Assemble();
        // 2 + 3 + 1 = 6: aligning to 16 needs 10 bytes, not below 8.
        EXPECT_EQ(Asm_GetLabelAddr(target), 6u);
    }
    copts.optimization_level = 2;
    ResetInsts();
    CodeGen_LabelCount = 0;
    uint32_t target = CodeGen_NewLabel();
    Jmp(target);
    Nops(10);
    AppendInst(X(OP_RETN, SZ_NONE));
    AppendInst(Label(target));
    AppendInst(X(OP_RETN, SZ_NONE));
    std::vector<uint8_t> bytes = Assemble();
    EXPECT_EQ(Asm_GetLabelAddr(target), 16u);  // 13 needs 3 bytes
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 13, bytes.begin() + 16), (std::vector<uint8_t>{0x8D, 0x40, 0x00}));
}

TEST_F(AsmLayoutTest, AthlonReturnAfterALabelTakesThreeBytes)
{
    copts.x86_processor = 5;
    ResetInsts();
    uint32_t label = CodeGen_NewLabel();
    AppendInst(Label(label));
    AppendInst(X(OP_RETN, SZ_NONE));
    EXPECT_EQ(Hex(Assemble()), "c2 00 00");
}

// The Athlon targets take at most two branches per 16-byte block: the third
// is padded into the next block, after the previous branch.
TEST_F(AsmLayoutTest, AthlonSpreadsDenseBranches)
{
    copts.x86_processor = 5;
    ResetInsts();
    uint32_t top = CodeGen_NewLabel();
    AppendInst(Label(top));
    AppendInst(X(OP_JCC, SZ_SHORT, L(top), Oper{}, Oper{}, 4));
    AppendInst(X(OP_JCC, SZ_SHORT, L(top), Oper{}, Oper{}, 5));
    AppendInst(X(OP_JCC, SZ_SHORT, L(top), Oper{}, Oper{}, 0));
    AppendInst(X(OP_RETN, SZ_NONE));
    std::vector<uint8_t> bytes = Assemble();
    EXPECT_EQ(Hex(bytes), "74 fe 75 fc f3 f3 90 f3 f3 90 f3 f3 90 90 72 f0 c2 00 00");
    // On other targets nothing is inserted.
    copts.x86_processor = 2;
    ResetInsts();
    CodeGen_LabelCount = 0;
    top = CodeGen_NewLabel();
    AppendInst(Label(top));
    for (uint8_t cc : {4, 5, 0})
        AppendInst(X(OP_JCC, SZ_SHORT, L(top), Oper{}, Oper{}, cc));
    AppendInst(X(OP_RETN, SZ_NONE));
    EXPECT_EQ(Assemble().size(), 7u);
}

}  // namespace
