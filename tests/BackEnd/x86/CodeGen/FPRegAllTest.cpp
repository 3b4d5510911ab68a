// The x87 class ahead of the stack pass: the depth of the stack before each
// pseudo-operation and at every block's ends, and the adjustments that
// change the depth at a point.
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/FPRegAll.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"

namespace {

class FPRegAllTest : public CodeGenTest {
protected:
    void SetUp() override
    {
        CodeGenTest::SetUp();
        ResetInsts();
        FPRegAll_Reset();
        FPRegAll_SetReturnMode(0);
        CodeGen_LabelCount = 1;  // label 0 is the function's end
    }
    void TearDown() override
    {
        FPRegAll_Reset();
        RegAll_ResetVirtRegs();
        CFunc_Arguments = nullptr;
        copts.x86_processor = 0;
        CodeGenTest::TearDown();
    }
    // A floating variable's register; an argument's object joins the
    // function's arguments.
    static Oper Variable(Object *object = nullptr)
    {
        uint16_t r = RegAll_NewVirtReg(1);
        RegAll_AddFloatVariableRegister(object, r);
        return FP(r);
    }
    static Object *Argument(const char *name)
    {
        Object *o = Obj(name, DATA_KIND_LOCAL, &stdouble);
        auto *cell = static_cast<ObjectList *>(Mem_GlobalAlloc(sizeof(ObjectList)));
        cell->next = CFunc_Arguments;
        cell->object = o;
        CFunc_Arguments = cell;
        return o;
    }
    static bool IsPop(const Inst *i)
    {
        return i->opcode == OP_FSTP && i->op[0].mode == OmFPReg && i->op[0].reg == 0 && FPRegAll_IsAdjustment(i);
    }
    static bool IsPlaceholder(const Inst *i) { return i->opcode == OP_FLDZ && FPRegAll_IsAdjustment(i); }
    static Inst *Cmp() { return Add(X(OP_CMP, SZ_DWORD, R(0), I(0))); }
    static Inst *Jcc(uint32_t label) { return Add(X(OP_JCC, SZ_NONE, L(label), Oper{}, Oper{}, 4)); }
    static Inst *Exit() { return Add(X(OP_JMP, SZ_NONE, L(0))); }
    static Inst *PS(uint16_t opcode, const Oper &a, const Oper &b = Oper{}) { return Add(X(opcode, SZ_QWORD, a, b)); }
};

// Each temporary of one block is pushed where it is first named and popped
// where it is last named; a loop head, a join and the block after a call
// start from the depth their ways in bring.
TEST_F(FPRegAllTest, DepthsFollowTheTemporariesThroughBlocks)
{
    Oper a = FP(RegAll_NewVirtReg(1)), b = FP(RegAll_NewVirtReg(1)), c = FP(RegAll_NewVirtReg(1));
    Oper mem = M(5, -8), mem2 = M(5, -16);
    uint32_t loop = CodeGen_NewLabel(), join = CodeGen_NewLabel();
    Inst *load = PS(OP_PS_FLOAD, a, mem);    // 8 -> 7
    Inst *add = PS(OP_PS_FLOAD, b, mem2);    // 7 -> 6
    Inst *sum = PS(OP_PS_FADD, a, b);        // b's last use: 6 -> 7
    Inst *store = PS(OP_PS_FSTORE, mem, a);  // a's last use: 7 -> 8
    Inst *head = Add(Label(loop));
    Inst *again = PS(OP_PS_FLOAD, c, mem);  // 8 -> 7
    PS(OP_PS_FSTORE, mem2, c);              // 7 -> 8
    Add(X(OP_JCC, SZ_NONE, L(loop), Oper{}, Oper{}, 4));
    Add(X(OP_JCC, SZ_NONE, L(join), Oper{}, Oper{}, 5));
    Add(X(OP_FLDZ, SZ_NONE));          // a raw push on one way only: 8 -> 7
    Add(X(OP_FSTP, SZ_QWORD, FP(0)));  // and its pop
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
TEST_F(FPRegAllTest, CheckFailsWhereTheDepthCannotBeFollowed)
{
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
            case Restore:
                last = Add(X(OP_FRSTOR, SZ_NONE, mem));
                last->flags |= INST_VOLATILE;
                break;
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
TEST_F(FPRegAllTest, AdjustmentsPushPlaceholdersAndPopInPairs)
{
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

// A loop's variable keeps the bottom slot: a placeholder holds it from the
// function's start, the loop works on it there, and the way out pops it.
TEST_F(FPRegAllTest, ALoopVariableKeepsItsSlotFromThePlaceholderToTheExit)
{
    Oper v = Variable(), t = FP(RegAll_NewVirtReg(1)), mem = M(5, -8), mem2 = M(5, -16);
    uint32_t loop = CodeGen_NewLabel();
    PS(OP_PS_FLOAD, v, mem);
    Inst *head = Add(Label(loop));
    PS(OP_PS_FLOAD, t, mem2);
    Inst *mul = PS(OP_PS_FMUL, v, t);
    Cmp();
    Jcc(loop);
    PS(OP_PS_FSTORE, mem, v);
    Inst *exit = Exit();
    GenRegAll_ColorFPRegs(false);
    EXPECT_EQ(FPRegAll_VariableSlot(v.reg), 7);
    EXPECT_TRUE(IsPlaceholder(InstList.first));
    EXPECT_TRUE(IsPop(exit->prev));
    EXPECT_EQ(head->fpDepth, 7);
    EXPECT_EQ(mul->fpDepth, 6);  // the temporary above the variable
    int placeholders = 0, pops = 0;
    for (Inst *i = InstList.first; i; i = i->next) {
        placeholders += IsPlaceholder(i);
        pops += IsPop(i);
    }
    EXPECT_EQ(placeholders, 1);
    EXPECT_EQ(pops, 1);
}

// A call finds the stack empty: a variable whose value dies before it is
// popped just before the call, one that is needed after it lives in its
// frame slot, and one of the code after the call gets a placeholder there.
// A variable live across a block of MMX code has no region either.
TEST_F(FPRegAllTest, CallsAndMMXCodeEndRegions)
{
    Oper before = Variable(), across = Variable(), after = Variable(), mem = M(5, -8), mem2 = M(5, -16);
    PS(OP_PS_FLOAD, before, mem);
    PS(OP_PS_FLOAD, across, mem);
    PS(OP_PS_FSTORE, mem2, before);
    Inst *call = Add(X(OP_CALL, SZ_NEAR, R(0)));
    Inst *next = PS(OP_PS_FLOAD, after, mem);
    PS(OP_PS_FADD, after, across);
    PS(OP_PS_FSTORE, mem2, after);
    Exit();
    GenRegAll_ColorFPRegs(false);
    EXPECT_EQ(FPRegAll_VariableSlot(before.reg), 7);
    EXPECT_EQ(FPRegAll_VariableSlot(across.reg), -1);
    EXPECT_EQ(FPRegAll_VariableSlot(after.reg), 7);
    EXPECT_TRUE(IsPop(call->prev));
    EXPECT_EQ(call->fpDepth, 8);
    EXPECT_TRUE(IsPlaceholder(call->next));
    EXPECT_EQ(next->fpDepth, 7);

    for (bool mmx : {false, true}) {
        SCOPED_TRACE(mmx ? "with MMX code" : "without");
        ResetInsts();
        RegAll_ResetVirtRegs();
        FPRegAll_Reset();
        Oper v = Variable();
        uint32_t l1 = CodeGen_NewLabel(), l2 = CodeGen_NewLabel();
        PS(OP_PS_FLOAD, v, mem);
        Add(Label(l1));
        if (mmx)
            Add(X(OP_EMMS, SZ_NONE));
        Cmp();
        Jcc(l1);
        Add(Label(l2));
        PS(OP_PS_FSTORE, mem2, v);
        Exit();
        GenRegAll_ColorFPRegs(false);
        EXPECT_EQ(FPRegAll_VariableSlot(v.reg), mmx ? -1 : 7);
    }
}

// Three variables that die before a call leave three slots to pop there:
// a pair with FUCOMPP, the last one with FSTP ST(0), or FFREEP ST(0) on the
// Athlons.
TEST_F(FPRegAllTest, ThreeValuesArePoppedBeforeACallInPairsFirst)
{
    for (uint8_t processor : {0, 5}) {
        SCOPED_TRACE(processor ? "athlon" : "generic");
        ResetInsts();
        RegAll_ResetVirtRegs();
        FPRegAll_Reset();
        copts.x86_processor = processor;
        Oper x = Variable(), y = Variable(), z = Variable(), mem = M(5, -8);
        for (const Oper &v : {x, y, z})
            PS(OP_PS_FLOAD, v, mem);
        PS(OP_PS_FADD, x, y);
        PS(OP_PS_FADD, x, z);
        PS(OP_PS_FSTORE, mem, x);
        Inst *call = Add(X(OP_CALL, SZ_NEAR, R(0)));
        Exit();
        GenRegAll_ColorFPRegs(false);
        for (const Oper &v : {x, y, z})
            EXPECT_GE(FPRegAll_VariableSlot(v.reg), 5);
        ASSERT_TRUE(call->prev && call->prev->prev);
        EXPECT_EQ(call->prev->prev->opcode, OP_FUCOMPP);
        EXPECT_EQ(call->prev->opcode, processor ? OP_FFREEP : OP_FSTP);
        EXPECT_TRUE(FPRegAll_IsAdjustment(call->prev));
        EXPECT_EQ(call->fpDepth, 8);
    }
}

// A conditional branch into a block that wants fewer values than the
// branch's block holds goes to a new label at the end of the function,
// which pops the extra value and jumps on; a jump to the block pops before
// jumping, and the way that falls through keeps its values.
TEST_F(FPRegAllTest, ABranchGetsItsOwnAdjustmentAtANewLabel)
{
    Oper t = FP(RegAll_NewVirtReg(1)), v = Variable(), mem = M(5, -8), mem2 = M(5, -16);
    uint32_t join = CodeGen_NewLabel();
    PS(OP_PS_FLOAD, t, mem);
    PS(OP_PS_FSTORE, mem2, t);
    Cmp();
    Jcc(join);
    // the region starts after the call, so the join is not in it
    Add(X(OP_CALL, SZ_NEAR, R(0)));
    Inst *region = PS(OP_PS_FLOAD, v, mem);
    PS(OP_PS_FSTORE, mem2, v);
    Cmp();
    Inst *branch = Jcc(join);
    PS(OP_PS_FADD, v, v);
    PS(OP_PS_FSTORE, mem2, v);
    Inst *jump = Add(X(OP_JMP, SZ_NONE, L(join)));
    Inst *at = Add(Label(join));
    Inst *exit = Exit();
    GenRegAll_ColorFPRegs(false);
    ASSERT_EQ(FPRegAll_VariableSlot(v.reg), 7);
    EXPECT_TRUE(IsPlaceholder(region->prev));
    ASSERT_EQ(branch->op[0].mode, OmLabel);
    uint32_t stub = branch->op[0].value;
    EXPECT_NE(stub, join);
    EXPECT_EQ(branch->next->opcode, OP_PS_FADD);  // the way that falls through is as it was
    EXPECT_TRUE(IsPop(jump->prev));
    // label, pop, jump back: after the function's code
    Inst *tail = exit->next;
    ASSERT_TRUE(tail && tail->next && tail->next->next);
    EXPECT_EQ(tail->opcode, OP_LABEL);
    EXPECT_EQ(tail->op[0].value, stub);
    EXPECT_TRUE(IsPop(tail->next));
    EXPECT_EQ(tail->next->next->opcode, OP_JMP);
    EXPECT_EQ(tail->next->next->op[0].value, join);
    EXPECT_EQ(at->fpDepth, 8);
    EXPECT_EQ(tail->fpDepth, 7);
}

// A floating argument kept in a slot is loaded from its home in the entry
// block where its placeholder was; a local beside it keeps its placeholder.
TEST_F(FPRegAllTest, AnArgumentIsLoadedInItsSlotInTheEntryBlock)
{
    Object *a = Argument("a");
    Oper local = Variable(), arg = Variable(a), mem = M(5, -8);
    uint32_t loop = CodeGen_NewLabel();
    PS(OP_PS_FLOAD, local, mem);
    Add(Label(loop));
    PS(OP_PS_FADD, local, arg);
    Cmp();
    Jcc(loop);
    PS(OP_PS_FSTORE, mem, local);
    Exit();
    GenRegAll_ColorFPRegs(false);
    int8_t argSlot = FPRegAll_VariableSlot(arg.reg), localSlot = FPRegAll_VariableSlot(local.reg);
    ASSERT_GE(argSlot, 0);
    ASSERT_GE(localSlot, 0);
    EXPECT_NE(argSlot, localSlot);
    std::vector<uint16_t> pushes;
    Inst *load = nullptr;
    for (Inst *i = InstList.first; i && i->opcode != OP_PS_FLOAD; i = i->next)
        if (i->opcode == OP_FLDZ || i->opcode == OP_FLD) {
            pushes.push_back(i->opcode);
            if (i->opcode == OP_FLD)
                load = i;
        }
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[size_t(7 - argSlot)], OP_FLD);
    EXPECT_EQ(pushes[size_t(7 - localSlot)], OP_FLDZ);
    ASSERT_TRUE(load);
    EXPECT_EQ(FPRegAll_ArgumentLoad(load), arg.reg);
    EXPECT_EQ(load->op[0].mode, OmLocal);
    EXPECT_EQ(load->op[0].ref, a);
    EXPECT_EQ(load->size, SZ_QWORD);
}

}  // namespace

namespace {

// A conditional branch out of the function has no block to adjust the
// stack on its way: the function's variables live in their frame slots.
TEST_F(FPRegAllTest, AConditionalWayOutKeepsTheVariablesInMemory)
{
    Oper v = Variable(), mem = M(5, -8), mem2 = M(5, -16);
    PS(OP_PS_FLOAD, v, mem);
    PS(OP_PS_FSTORE, mem2, v);
    Cmp();
    Jcc(0);
    PS(OP_PS_FADD, v, v);
    PS(OP_PS_FSTORE, mem2, v);
    Exit();
    GenRegAll_ColorFPRegs(false);
    EXPECT_EQ(FPRegAll_VariableSlot(v.reg), -1);
    for (Inst *i = InstList.first; i; i = i->next)
        EXPECT_FALSE(FPRegAll_IsAdjustment(i));
}

}  // namespace
