// The scheduler over instruction lists: which instructions the processor
// models move ahead, and what never moves (labels, ALIGN, barriers, the order
// of pushes, a block's last instruction); the port counts it reads.
#include <algorithm>
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Schedule.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"

namespace {

class ScheduleTest : public CodeGenTest {
protected:
    void SetUp() override
    {
        CodeGenTest::SetUp();
        ResetInsts();
    }
    static std::vector<Inst *> List()
    {
        std::vector<Inst *> out;
        for (Inst *i = InstList.first; i; i = i->next)
            out.push_back(i);
        return out;
    }
    static void Run(uint16_t processor)
    {
        copts.x86_processor = processor;
        Schedule_Instructions(nullptr, false);
    }
    static Oper MemD(int16_t base) { return M(base); }
    // Two loads, the second with a longer chain behind it, which a model
    // that schedules by height would take first: whether the first stays so.
    static bool FirstLoadStaysFirst(uint16_t processor, Oper firstSource, Oper secondSource)
    {
        ResetInsts();
        Inst *first = AppendInst(X(OP_MOV, SZ_DWORD, R(0), firstSource));
        Inst *second = AppendInst(X(OP_MOV, SZ_DWORD, R(1), secondSource));
        for (int k = 0; k < 3; ++k)
            AppendInst(X(OP_IMUL, SZ_DWORD, R(1), R(2)));
        AppendInst(X(OP_ADD, SZ_DWORD, R(0), R(1)));
        AppendInst(X(OP_RETN, SZ_NONE));
        Run(processor);
        std::vector<Inst *> got = List();
        return std::find(got.begin(), got.end(), first) < std::find(got.begin(), got.end(), second);
    }
};

constexpr uint16_t kGeneric = 0, kPentium = 1, kPentiumPro = 2, kPentium4 = 7, kAthlon = 5;

TEST_F(ScheduleTest, PentiumProTakesTheInstructionOfMoreMicroOperationsFirst)
{
    Inst *mov = AppendInst(X(OP_MOV, SZ_DWORD, R(1), I(5)));
    Inst *add = AppendInst(X(OP_ADD, SZ_DWORD, MemD(3), I(1)));  // load, store, ALU: 4
    Inst *last = AppendInst(X(OP_MOV, SZ_DWORD, R(2), I(2)));
    Run(kPentiumPro);
    EXPECT_EQ(List(), (std::vector<Inst *>{add, mov, last}));
    EXPECT_EQ(mov->issueMark, 1);  // second decoder of the cycle
    EXPECT_EQ(add->issueMark, 0);
}

TEST_F(ScheduleTest, NothingCrossesLabelsAlignBarriersOrTheLastInstruction)
{
    struct Case {
        const char *name;
        uint16_t processor;
    };
    for (Case c : {Case{"generic", kGeneric}, Case{"pentium", kPentium}, Case{"pentiumpro", kPentiumPro},
                   Case{"pentium4", kPentium4}, Case{"athlon", kAthlon}}) {
        SCOPED_TRACE(c.name);
        ResetInsts();
        uint32_t top = CodeGen_NewLabel();
        std::vector<Inst *> want;
        want.push_back(AppendInst(Label(top)));
        Inst *a1 = AppendInst(X(OP_MOV, SZ_DWORD, R(1), I(5)));
        Inst *a2 = AppendInst(X(OP_ADD, SZ_DWORD, MemD(3), I(1)));
        Inst *align = AppendInst(X(OP_ALIGN, SZ_DWORD, I(16), I(7)));
        Inst *b1 = AppendInst(X(OP_MOV, SZ_DWORD, R(2), I(1)));
        Inst *vol = AppendInst(X(OP_MOV, SZ_DWORD, R(6), MemD(3)));
        vol->flags |= INST_VOLATILE;
        Inst *b2 = AppendInst(X(OP_ADD, SZ_DWORD, MemD(7), I(1)));
        Inst *push1 = AppendInst(X(OP_PUSH, SZ_DWORD, R(0)));
        Inst *push2 = AppendInst(X(OP_PUSH, SZ_DWORD, MemD(6)));
        Inst *jump = AppendInst(X(OP_JMP, SZ_NONE, L(top)));
        Run(c.processor);
        std::vector<Inst *> got = List();
        ASSERT_EQ(got.size(), 10u);
        auto at = [&](Inst *i) { return std::find(got.begin(), got.end(), i) - got.begin(); };
        EXPECT_EQ(at(want[0]), 0);
        EXPECT_LT(std::max(at(a1), at(a2)), at(align));
        EXPECT_EQ(at(align), 3);
        EXPECT_LT(at(b1), at(vol));
        EXPECT_GT(at(b2), at(vol));
        EXPECT_LT(at(push1), at(push2));
        EXPECT_EQ(at(jump), 9);
        // The block still knows its ends.
        EXPECT_EQ(jump->node->last, jump);
    }
}

TEST_F(ScheduleTest, DependentInstructionsKeepTheirOrder)
{
    // a chain through EAX, the flags and memory: none of it may reorder,
    // whatever the model prefers
    for (uint16_t processor : {kGeneric, kPentium, kPentiumPro, kPentium4, kAthlon}) {
        SCOPED_TRACE(processor);
        ResetInsts();
        Inst *load = AppendInst(X(OP_MOV, SZ_DWORD, R(0), MemD(3)));
        Inst *mul = AppendInst(X(OP_IMUL, SZ_DWORD, R(0), R(0)));
        Inst *cmp = AppendInst(X(OP_CMP, SZ_DWORD, R(0), I(3)));
        Inst *set = AppendInst(X(OP_SETCC, SZ_BYTE, R(1), Oper{}, Oper{}, 4));
        Inst *store = AppendInst(X(OP_MOV, SZ_DWORD, MemD(6), R(1)));
        Inst *reload = AppendInst(X(OP_MOV, SZ_DWORD, R(2), MemD(3)));
        Inst *last = AppendInst(X(OP_MOV, SZ_DWORD, R(7), R(2)));
        Run(processor);
        EXPECT_EQ(List(), (std::vector<Inst *>{load, mul, cmp, set, store, reload, last}));
    }
}

// A volatile read through a pointer, which only its operand marks, keeps
// its place though a longer chain stands behind it (a = **pp; b = *q; ...
// b * k * k * k, q a pointer to volatile).
TEST_F(ScheduleTest, AVolatileReadThroughAPointerKeepsItsPlace)
{
    for (uint16_t processor : {kGeneric, kPentium, kPentiumPro, kPentium4, kAthlon}) {
        SCOPED_TRACE(processor);
        EXPECT_TRUE(FirstLoadStaysFirst(processor, MemD(0), VM(1)));
    }
}

// Inside a function with __try two accesses that may fault keep their
// order, so its filter sees the same fault first; elsewhere the second,
// with a longer chain behind it, goes first on some model. Frame slots
// and named statics cannot fault and still move.
TEST_F(ScheduleTest, AccessesThatMayFaultKeepTheirOrderUnderTry)
{
    struct Row {
        const char *text;
        Oper second;
        uint16_t bodyFlags;
        bool kept;  // on every model
    };
    const Row rows[] = {
        {"pointer, __try", M(1), OBJECT_BODY_TRY, true},
        {"pointer, no __try", M(1), 0, false},
        {"frame slot, __try", M(5, -8), OBJECT_BODY_TRY, false},
    };
    Object function{};
    CScope_CurrentFunction = &function;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        function.bodyFlags = r.bodyFlags;
        bool keptEverywhere = true;
        for (uint16_t processor : {kGeneric, kPentium, kPentiumPro, kPentium4, kAthlon})
            keptEverywhere &= FirstLoadStaysFirst(processor, MemD(3), r.second);
        EXPECT_EQ(keptEverywhere, r.kept);
    }
    CScope_CurrentFunction = nullptr;
}

TEST_F(ScheduleTest, PentiumPairsAnFxchWithTheFaddBeforeIt)
{
    Oper st0, st2;
    RegClassOp(&st0, OmFPReg, nullptr, 0, kNoReg);
    RegClassOp(&st2, OmFPReg, nullptr, 2, kNoReg);
    Inst *fadd = AppendInst(X(OP_FADD, SZ_TBYTE, st0, st2));
    Inst *fxch = AppendInst(X(OP_FXCH, SZ_TBYTE, st2));
    Inst *last = AppendInst(X(OP_MOV, SZ_DWORD, R(1), I(0)));
    Run(kPentium);
    EXPECT_EQ(List(), (std::vector<Inst *>{fadd, fxch, last}));
    EXPECT_EQ(fadd->issueMark, 0);
    EXPECT_EQ(fxch->issueMark, 1);
}

TEST_F(ScheduleTest, PortVectors)
{
    struct Row {
        const char *text;
        Inst *inst;
        std::vector<uint32_t> ports;  // 0, 1, load, store address, store data, 0 or 1
    };
    const Row rows[] = {
        {"mov reg, mem", X(OP_MOV, SZ_DWORD, R(0), MemD(3)), {0, 0, 1, 0, 0, 0}},
        {"mov mem, reg", X(OP_MOV, SZ_DWORD, MemD(3), R(0)), {0, 0, 0, 1, 1, 0}},
        {"add mem, imm", X(OP_ADD, SZ_DWORD, MemD(3), I(1)), {0, 0, 1, 1, 1, 1}},
        {"adc reg, reg", X(OP_ADC, SZ_DWORD, R(0), R(1)), {0, 0, 0, 0, 0, 2}},
        {"push reg", X(OP_PUSH, SZ_DWORD, R(0)), {0, 0, 0, 1, 1, 1}},
        {"pop esp", X(OP_POP, SZ_DWORD, R(4)), {0, 0, 1, 0, 0, 2}},
        {"div byte", X(OP_DIV, SZ_BYTE, R(1)), {2, 0, 0, 0, 0, 1}},
        {"ret", X(OP_RET, SZ_NONE), {0, 1, 1, 0, 0, 2}},
        {"fld tbyte", X(OP_FLD, SZ_TBYTE, MemD(3)), {2, 0, 2, 0, 0, 0}},
        {"cmovcc reg, mem", X(OP_CMOVCC, SZ_DWORD, R(0), MemD(3), Oper{}, 4), {1, 0, 1, 0, 0, 1}},
        {"pushad", X(OP_PUSHAD, SZ_DWORD), {0, 0, 0, 8, 8, 2}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        uint32_t ports[6];
        Inst_GetUopsByPort(r.inst, ports);
        EXPECT_EQ(std::vector<uint32_t>(ports, ports + 6), r.ports);
        uint32_t sum = 0;
        for (uint32_t p : r.ports)
            sum += p;
        EXPECT_EQ(Inst_GetUopCount(r.inst), sum);
    }
}

}  // namespace

namespace {

TEST_F(ScheduleTest, AFlagsWriterStaysBehindTheCarryReaderBeforeIt)
{
    // add/adc of a 64-bit sum: the writers that came after the ADC must
    // not land between the two
    for (uint16_t processor : {kGeneric, kPentium, kPentiumPro, kPentium4, kAthlon}) {
        SCOPED_TRACE(processor);
        ResetInsts();
        Inst *add = AppendInst(X(OP_ADD, SZ_DWORD, R(3), I(uint32_t(-3))));
        Inst *adc = AppendInst(X(OP_ADC, SZ_DWORD, R(6), I(uint32_t(-1))));
        Inst *zero = AppendInst(X(OP_XOR, SZ_DWORD, R(1), R(1)));
        Inst *orr = AppendInst(X(OP_OR, SZ_DWORD, R(1), R(3)));
        Inst *last = AppendInst(X(OP_MOV, SZ_DWORD, MemD(0), R(1)));
        Run(processor);
        std::vector<Inst *> got = List();
        auto at = [&](Inst *i) { return std::find(got.begin(), got.end(), i) - got.begin(); };
        EXPECT_EQ(at(adc), at(add) + 1);
        EXPECT_GT(at(zero), at(adc));
        EXPECT_GT(at(orr), at(adc));
        EXPECT_EQ(at(last), 4);
    }
}

}  // namespace

namespace {

class ScheduleVirtualTest : public ScheduleTest {};

TEST_F(ScheduleVirtualTest, TheVirtualModelCountsOneCyclePerInstruction)
{
    // IMUL takes cycles on a real processor, so the independent MOV goes
    // between it and its reader; with x87 virtual registers every latency
    // is one and the reader follows at once. The x87 loads keep their order.
    for (bool virtualRegisters : {false, true}) {
        SCOPED_TRACE(virtualRegisters);
        ResetInsts();
        Inst *imul = AppendInst(X(OP_IMUL, SZ_DWORD, R(0), R(3)));
        Inst *add = AppendInst(X(OP_ADD, SZ_DWORD, R(1), R(0)));
        Inst *mov = AppendInst(X(OP_MOV, SZ_DWORD, R(2), I(1)));
        Inst *last = AppendInst(X(OP_MOV, SZ_DWORD, R(6), I(2)));
        copts.x86_processor = kGeneric;
        Schedule_Instructions(nullptr, virtualRegisters);
        std::vector<Inst *> got = List();
        if (virtualRegisters)
            EXPECT_EQ(got, (std::vector<Inst *>{imul, add, mov, last}));
        else
            EXPECT_EQ(got, (std::vector<Inst *>{imul, mov, add, last}));
        ResetInsts();
        std::vector<Inst *> loads;
        for (int k = 0; k < 3; ++k) {
            loads.push_back(AppendInst(X(OP_FLD, SZ_QWORD, M(3, 8 * k))));
            AppendInst(X(OP_MOV, SZ_DWORD, R(k), I(k)));
        }
        last = AppendInst(X(OP_MOV, SZ_DWORD, R(6), I(2)));
        Schedule_Instructions(nullptr, virtualRegisters);
        got = List();
        auto at = [&](Inst *i) { return std::find(got.begin(), got.end(), i) - got.begin(); };
        EXPECT_LT(at(loads[0]), at(loads[1]));
        EXPECT_LT(at(loads[1]), at(loads[2]));
        EXPECT_EQ(got.back(), last);
    }
}

}  // namespace

namespace {

class ScheduleVirtualModelTest : public CodeGenMessagesTest {};

TEST_F(ScheduleVirtualModelTest, NeedsTheX87ClassNumberedForTheFunction)
{
    // The model reads the stack effects off the live ranges of the x87
    // virtual registers; without the class set up for the function there
    // are none to read.
    ResetInsts();
    RegAll_ResetVirtRegs();
    Oper v = FP(RegAll_NewVirtReg(1)), slot = M(5, -8);
    Inst *load = AppendInst(X(OP_PS_FLOAD, SZ_QWORD, v, slot));
    Inst *mov = AppendInst(X(OP_MOV, SZ_DWORD, R(0), I(1)));
    Inst *store = AppendInst(X(OP_PS_FSTORE, SZ_QWORD, M(5, -16), v));
    Schedule_Instructions(nullptr, true);
    std::vector<Inst *> got;
    for (Inst *i = InstList.first; i; i = i->next)
        got.push_back(i);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_LT(std::find(got.begin(), got.end(), load), std::find(got.begin(), got.end(), store));
    EXPECT_NE(std::find(got.begin(), got.end(), mov), got.end());
    EXPECT_TRUE(Reports().empty());
    RegAll_NextVirtRegNumber[1] = 0;
    EXPECT_THROW(Schedule_Instructions(nullptr, true), CErrorRecovery);
    ASSERT_FALSE(Reports().empty());
    EXPECT_TRUE(LastReportNames("virtual_initialize_function", 3)) << Reports().back().text;
    RegAll_ResetVirtRegs();
}

}  // namespace
