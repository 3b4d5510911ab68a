// The x87 class ahead of the stack pass: the depth of the stack before each
// pseudo-operation and at every block's ends, and the adjustments that
// change the depth at a point.
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/FPRegAll.h"

namespace {

class FPRegAllTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        ResetInsts();
        FPRegAll_Reset();
        FPRegAll_SetReturnMode(0);
    }
    void TearDown() override {
        FPRegAll_Reset();
        CodeGenTest::TearDown();
    }
    static Inst *PS(uint16_t opcode, const Oper &a, const Oper &b = Oper{}) {
        return Add(X(opcode, SZ_QWORD, a, b));
    }
};

// Each temporary of one block is pushed where it is first named and popped
// where it is last named; a loop head, a join and the block after a call
// start from the depth their ways in bring.
TEST_F(FPRegAllTest, DepthsFollowTheTemporariesThroughBlocks) {
    Oper a = FP(RegAll_NewVirtReg(1)), b = FP(RegAll_NewVirtReg(1)), c = FP(RegAll_NewVirtReg(1));
    Oper mem = M(5, -8), mem2 = M(5, -16);
    uint32_t loop = CodeGen_NewLabel(), join = CodeGen_NewLabel();
    Inst *load = PS(OP_PS_FLOAD, a, mem);       // 8 -> 7
    Inst *add = PS(OP_PS_FLOAD, b, mem2);       // 7 -> 6
    Inst *sum = PS(OP_PS_FADD, a, b);           // b's last use: 6 -> 7
    Inst *store = PS(OP_PS_FSTORE, mem, a);     // a's last use: 7 -> 8
    Inst *head = Add(Label(loop));
    Inst *again = PS(OP_PS_FLOAD, c, mem);      // 8 -> 7
    PS(OP_PS_FSTORE, mem2, c);                  // 7 -> 8
    Add(X(OP_JCC, SZ_NONE, L(loop), Oper{}, Oper{}, 4));
    Add(X(OP_JCC, SZ_NONE, L(join), Oper{}, Oper{}, 5));
    Add(X(OP_FLDZ, SZ_NONE));                   // a raw push on one way only: 8 -> 7
    Add(X(OP_FSTP, SZ_QWORD, FP(0)));           // and its pop
    Inst *at = Add(Label(join));
    Add(X(OP_JMP, SZ_NONE, L(0)));
    ASSERT_TRUE(FPRegAll_CheckStack());
    EXPECT_EQ(load->fpDepth, 8);
    EXPECT_EQ(add->fpDepth, 7);
    EXPECT_EQ(sum->fpDepth, 6);
    EXPECT_EQ(store->fpDepth, 7);
    EXPECT_EQ(head->fpDepth, 8);
    EXPECT_EQ(again->fpDepth, 8);
    EXPECT_EQ(again->next->fpDepth, 7);
    EXPECT_EQ(FPRegAll_BlockEntryDepth(head->node), 8);
    EXPECT_EQ(FPRegAll_BlockEntryDepth(at->node), 8);
    EXPECT_EQ(FPRegAll_BlockExitDepth(at->node), 8);
}

// The check fails where the depth cannot be followed: two ways into a block
// that bring different depths, an instruction whose effect on the stack is
// not known, a pop of the empty stack. A callee's value is counted where a
// temporary takes it over; a value left for the caller ends the function
// one deep.
TEST_F(FPRegAllTest, CheckFailsWhereTheDepthCannotBeFollowed) {
    enum Step { LoadT, StoreT, RawPush, RawPop, Branch, Label1, Restore, Call, TakeResult, Return };
    const struct {
        const char *what;
        std::vector<Step> steps;
        uint8_t returnMode;
        bool ok;
        int exitDepth;  // of the last block, when ok
    } cases[] = {
        {"balanced", {LoadT, StoreT, Label1}, 0, true, 8},
        {"a push on one way into a label", {Branch, RawPush, Label1, RawPop}, 0, false, 0},
        {"a pop of the empty stack", {RawPop}, 0, false, 0},
        {"a restore of the whole unit", {Restore}, 0, false, 0},
        {"a callee's value taken over and stored", {Call, TakeResult, StoreT, Label1}, 0, true, 8},
        {"a value returned on the stack", {LoadT, Return, Label1}, OmFPReg, true, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInsts();
        RegAll_ResetVirtRegs();
        CodeGen_LabelCount = 0;
        FPRegAll_SetReturnMode(c.returnMode);
        uint32_t label = CodeGen_NewLabel();
        Oper t = FP(RegAll_NewVirtReg(1)), mem = M(5, -8);
        Inst *last = nullptr;
        for (Step s : c.steps) {
            switch (s) {
            case LoadT: last = PS(OP_PS_FLOAD, t, mem); break;
            case StoreT: last = PS(OP_PS_FSTORE, mem, t); break;
            case RawPush: last = Add(X(OP_FLDZ, SZ_NONE)); break;
            case RawPop: last = Add(X(OP_FSTP, SZ_QWORD, FP(0))); break;
            case Branch: last = Add(X(OP_JCC, SZ_NONE, L(label), Oper{}, Oper{}, 4)); break;
            case Label1: last = Add(Label(label)); break;
            case Restore: last = Add(X(OP_FRSTOR, SZ_NONE, mem)); last->flags |= INST_VOLATILE; break;
            case Call: last = Add(X(OP_CALL, SZ_NEAR, R(0))); break;
            case TakeResult: last = PS(OP_PS_FLOAD, t, FP(0)); break;
            case Return: last = PS(OP_PS_FRET, t); break;
            }
        }
        Add(X(OP_JMP, SZ_NONE, L(0)));
        bool ok = FPRegAll_CheckStack();
        EXPECT_EQ(ok, c.ok);
        if (ok && c.ok) {
            EXPECT_EQ(FPRegAll_BlockExitDepth(InstList.last->node), c.exitDepth);
        }
    }
}

// Missing values are FLDZ placeholders; excess ones go two at a time with
// FUCOMPP (no flag for a quiet NaN) and a single one with FSTP ST(0), or FFREEP ST(0) on the Athlons.
TEST_F(FPRegAllTest, AdjustmentsPushPlaceholdersAndPopInPairs) {
    const struct {
        int d;
        uint8_t processor;
        std::vector<uint16_t> made;
    } cases[] = {
        {-2, 0, {OP_FLDZ, OP_FLDZ}},
        {3, 0, {OP_FUCOMPP, OP_FSTP}},
        {3, 5, {OP_FUCOMPP, OP_FFREEP}},
        {2, 8, {OP_FUCOMPP}},
        {1, 0, {OP_FSTP}},
        {0, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.d) + " on processor " + std::to_string(c.processor));
        copts.x86_processor = c.processor;
        for (bool before : {false, true}) {
            ResetInsts();
            Inst *first = Add(X(OP_NOP, SZ_NONE));
            Inst *point = Add(X(OP_RET, SZ_NONE));
            Inst *made = before ? FPRegAll_AdjustBefore(point, c.d) : FPRegAll_AdjustAfter(first, c.d);
            std::vector<uint16_t> ops;
            for (Inst *i = first->next; i != point; i = i->next)
                ops.push_back(i->opcode);
            EXPECT_EQ(ops, c.made);
            EXPECT_EQ(made, c.made.empty() ? (before ? point : first) : point->prev);
            for (Inst *i = first->next; i != point; i = i->next)
                if (i->opcode != OP_FLDZ && i->opcode != OP_FUCOMPP) {
                    EXPECT_EQ(i->size, SZ_QWORD);
                    EXPECT_EQ(i->op[0].mode, OmFPReg);
                    EXPECT_EQ(i->op[0].reg, 0);
                } else {
                    EXPECT_EQ(i->size, SZ_NONE);
                }
        }
    }
}

}  // namespace
