// Where an argument held in a register is loaded from its slot: at the
// function's start, or, with late_argument_loading, where the integer
// allocation finds its incoming value first needed, and not at all where
// nothing reads that value.
#include <functional>
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/StatementBuilder.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/Common/MemPool.h"

namespace {

enum : uint16_t { EAX, ECX, EDX, EBX, ESP_, EBP_, ESI, EDI };

class GenRegAllArgumentTest : public CodeGenMessagesTest {
protected:
    void SetUp() override
    {
        CodeGenMessagesTest::SetUp();
        Fresh();
    }
    void TearDown() override
    {
        RegAll_ResetVirtRegs();
        StackFrame_Reset();
        CFunc_Arguments = nullptr;
        CodeGen_CurrentLoopDepth = 0;
        CodeGenMessagesTest::TearDown();
    }
    void Fresh()
    {
        ResetInsts();
        RegAll_ResetVirtRegs();
        StackFrame_Reset();
        CFunc_Arguments = nullptr;
        CodeGen_LabelCount = 1;  // label 0 is the function's end
        CodeGen_CurrentLoopDepth = 0;
        copts.optimization_level = 2;
        copts.register_coloring = 1;
        copts.late_argument_loading = 1;
    }
    // Four-byte arguments in the order given, weighed as used often, with
    // their slots and registers; the function's entry code is one NOOP,
    // marked as the place loads at the start follow.
    std::vector<Object *> Arguments(std::vector<const char *> names, bool naked = false)
    {
        std::vector<Object *> objects;
        ObjectList **tail = &CFunc_Arguments;
        for (const char *name : names) {
            Object *o = Obj(name, DATA_KIND_LOCAL, sb::Int());
            VarInfo *info = CodeGen_NewVarInfo();
            info->useWeight = 10;
            o->alias = info;
            auto *cell = static_cast<ObjectList *>(Mem_GlobalAlloc(sizeof(ObjectList)));
            cell->next = nullptr;
            cell->object = o;
            *tail = cell;
            tail = &cell->next;
            objects.push_back(o);
        }
        StackFrame_AssignArgumentLocations(nullptr);
        RegAll_AssignVarVirtRegs();
        entry_ = Add(X(OP_NOOP, SZ_NONE));
        RegAll_MarkArgumentEntry(naked);
        return objects;
    }
    static Oper Arg(Object *o) { return R(RegAll_GetVariableRegister(o)); }
    static Oper Temp() { return R(RegAll_NewVirtReg(0)); }
    static Inst *Mov(Oper a, Oper b) { return Add(X(OP_MOV, SZ_DWORD, a, b)); }
    static Inst *Jcc(uint32_t label, uint8_t cc = 4) { return Add(X(OP_JCC, SZ_NONE, L(label), Oper{}, Oper{}, cc)); }
    static Inst *Jmp(uint32_t label) { return Add(X(OP_JMP, SZ_NONE, L(label))); }
    static Inst *Ret() { return Add(X(OP_RETN, SZ_NONE)); }
    // The instructions that name the argument's slot.
    static std::vector<Inst *> SlotReads(Object *o)
    {
        std::vector<Inst *> out;
        for (Inst *i = InstList.first; i; i = i->next)
            for (const Oper &op : i->op)
                if (op.mode == OmLocal && op.ref == o) {
                    out.push_back(i);
                    break;
                }
        return out;
    }
    // The load of the argument (a whole-register MOV from its slot), or null.
    static Inst *LoadOf(Object *o, int32_t disp = 0)
    {
        for (Inst *i : SlotReads(o))
            if (i->opcode == OP_MOV && i->op[0].mode == OmReg && i->op[1].mode == OmLocal && i->op[1].disp == disp)
                return i;
        return nullptr;
    }
    Inst *entry_ = nullptr;
};

// Each row builds a body reading argument `a` (and a temporary `c` as the
// value tested) and names the instruction the load must come right before:
// the function's start is the instruction after the entry code; null: no
// load.
TEST_F(GenRegAllArgumentTest, TheLoadGoesWhereTheIncomingValueIsFirstNeeded)
{
    struct Row {
        const char *name;
        std::function<Inst *(Oper a, Inst *start)> body;
    };
    const Row rows[] = {
        {"first read in the straight code of the entry",
         [](Oper a, Inst *) {
             Oper t = Temp();
             Mov(t, M(EBX, 8));
             Inst *read = Add(X(OP_ADD, SZ_DWORD, t, a));
             Mov(R(EAX), t);
             Ret();
             return read;
         }},
        {"overwritten before it is ever read",
         [](Oper a, Inst *) {
             Mov(a, I(5));
             Add(X(OP_ADD, SZ_DWORD, a, I(1)));
             Mov(R(EAX), a);
             Ret();
             return static_cast<Inst *>(nullptr);
         }},
        {"first read inside a loop",
         [](Oper a, Inst *start) {
             Oper t = Temp(), n = Temp();
             Mov(t, I(0));
             Mov(n, M(EBX, 8));
             uint32_t top = CodeGen_NewLabel();
             CodeGen_CurrentLoopDepth = 1;
             Add(Label(top));
             Add(X(OP_ADD, SZ_DWORD, t, a));
             Add(X(OP_SUB, SZ_DWORD, n, I(1)));
             Jcc(top, 5);
             CodeGen_CurrentLoopDepth = 0;
             Mov(R(EAX), t);
             Ret();
             return start;
         }},
        // the statements' loop depth says 0: only the flow graph knows
        {"first read on a cycle that a jump back makes",
         [](Oper a, Inst *start) {
             Oper t = Temp(), n = Temp();
             Mov(t, I(0));
             Mov(n, M(EBX, 8));
             uint32_t top = CodeGen_NewLabel();
             Add(Label(top));
             Add(X(OP_ADD, SZ_DWORD, t, a));
             Mov(a, t);
             Add(X(OP_SUB, SZ_DWORD, n, I(1)));
             Jcc(top, 5);
             Mov(R(EAX), t);
             Ret();
             return start;
         }},
        {"first read in one arm, read again after the join",
         [](Oper a, Inst *start) {
             Oper t = Temp(), c = Temp();
             Mov(t, I(0));
             Mov(c, M(EBX, 8));
             uint32_t join = CodeGen_NewLabel();
             Add(X(OP_CMP, SZ_DWORD, c, I(0)));
             Jcc(join);
             Add(X(OP_ADD, SZ_DWORD, t, a));
             Add(Label(join));
             Add(X(OP_ADD, SZ_DWORD, t, a));
             Mov(R(EAX), t);
             Ret();
             return start;
         }},
        // the block after the first test dominates both reads: the load
        // goes past its label, and the early return loads nothing
        {"read in both arms of a second test",
         [](Oper a, Inst *) {
             Oper c = Temp();
             Mov(c, M(EBX, 8));
             uint32_t go = CodeGen_NewLabel(), big = CodeGen_NewLabel();
             Add(X(OP_CMP, SZ_DWORD, c, I(10)));
             Jcc(go, 8);
             Mov(R(EAX), I(0));
             Jmp(0);
             Add(Label(go));
             Inst *test = Add(X(OP_CMP, SZ_DWORD, c, I(5)));
             Jcc(big, 9);
             Mov(R(EAX), a);
             Jmp(0);
             Add(Label(big));
             Add(X(OP_LEA, SZ_DWORD, R(EAX), M(a.reg, 1)));
             Jmp(0);
             return test;
         }},
        {"written in both arms before any read",
         [](Oper a, Inst *) {
             Oper c = Temp();
             Mov(c, M(EBX, 8));
             uint32_t other = CodeGen_NewLabel(), join = CodeGen_NewLabel();
             Add(X(OP_CMP, SZ_DWORD, c, I(0)));
             Jcc(other);
             Mov(a, I(1));
             Jmp(join);
             Add(Label(other));
             Mov(a, I(2));
             Add(Label(join));
             Mov(R(EAX), a);
             Ret();
             return static_cast<Inst *>(nullptr);
         }},
        // before the label the load would be passed by the jump to it
        {"first read after a label that a jump also reaches",
         [](Oper a, Inst *) {
             Oper c = Temp();
             Mov(c, M(EBX, 8));
             uint32_t read = CodeGen_NewLabel();
             Add(X(OP_CMP, SZ_DWORD, c, I(0)));
             Jcc(read);
             Mov(M(EBX, 12), c);
             Add(Label(read));
             Inst *first = Mov(R(EAX), a);
             Ret();
             return first;
         }},
        {"never named",
         [](Oper, Inst *) {
             Mov(R(EAX), I(0));
             Ret();
             return static_cast<Inst *>(nullptr);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        Object *a = Arguments({"a"})[0];
        Inst *placeholder = Add(X(OP_NOOP, SZ_NONE));  // what starts the body
        Inst *expected = row.body(Arg(a), placeholder);
        RegAll_AllocateIntegerRegs();
        Inst *load = LoadOf(a);
        if (!expected) {
            EXPECT_EQ(load, nullptr);
            EXPECT_TRUE(SlotReads(a).empty());
            continue;
        }
        ASSERT_NE(load, nullptr);
        EXPECT_EQ(load->next, expected);
        EXPECT_EQ(load->node, expected == placeholder ? entry_->node : expected->node);
        EXPECT_EQ(SlotReads(a).size(), 1u);
    }
}

// Without the option every argument is loaded at the insertion point, in
// order, as the entry code is generated; in a naked function none is.
TEST_F(GenRegAllArgumentTest, WithoutTheOptionEachArgumentIsLoadedWhereTheFunctionBegins)
{
    copts.late_argument_loading = 0;
    std::vector<Object *> args = Arguments({"a", "b", "c"});
    FindFirstArgumentRead(true);
    Inst *body = Mov(R(EAX), Arg(args[2]));
    Add(X(OP_ADD, SZ_DWORD, R(EAX), Arg(args[0])));
    Ret();
    Inst *at = entry_->next;
    for (Object *o : {args[0], args[1], args[2]}) {
        ASSERT_EQ(at, LoadOf(o));
        at = at->next;
    }
    EXPECT_EQ(at, body);

    Fresh();
    copts.late_argument_loading = 0;
    args = Arguments({"a"}, true);
    FindFirstArgumentRead(true);
    Mov(R(EAX), I(0));
    Ret();
    EXPECT_TRUE(SlotReads(args[0]).empty());
    // and the option places none after the allocation either
    Fresh();
    args = Arguments({"a"}, true);
    Mov(R(EAX), Arg(args[0]));
    Ret();
    RegAll_AllocateIntegerRegs();
    EXPECT_TRUE(SlotReads(args[0]).empty());
}

// Code the unwinder enters has no edges in the flow graph: where it reads an
// argument cannot be told, so every argument is loaded at the start, before
// the registers are chosen.
TEST_F(GenRegAllArgumentTest, CodeTheUnwinderEntersTakesTheLoadsAtTheStart)
{
    std::vector<Object *> args = Arguments({"a", "b"});
    static const int kState = 0;
    Inst *call = Add(X(OP_CALL, SZ_NONE, M(EBX, 0)));
    call->excState = &kState;
    Inst *read = Mov(R(EAX), Arg(args[1]));
    Ret();
    RegAll_AllocateIntegerRegs();
    ASSERT_NE(LoadOf(args[1]), nullptr);
    EXPECT_EQ(LoadOf(args[1])->prev, LoadOf(args[0]));
    EXPECT_EQ(LoadOf(args[0])->prev, entry_);
    EXPECT_NE(LoadOf(args[1])->next, read);
}

// An argument whose register goes to memory lives in its own slot, where its
// value already is: nothing loads it and its reads name the slot.
TEST_F(GenRegAllArgumentTest, AnArgumentSpilledToMemoryReadsItsOwnSlot)
{
    std::vector<Object *> args = Arguments({"a"});
    // more values live at once than there are registers, the argument the
    // least used of them
    std::vector<Oper> temps;
    for (int k = 0; k < 8; ++k) {
        temps.push_back(Temp());
        Mov(temps.back(), M(EBX, 4 * k));
    }
    Oper sum = temps[0];
    Inst *read = Add(X(OP_ADD, SZ_DWORD, sum, Arg(args[0])));
    for (int k = 1; k < 8; ++k)
        Add(X(OP_ADD, SZ_DWORD, sum, temps[k]));
    Mov(R(EAX), sum);
    Ret();
    RegAll_AllocateIntegerRegs();
    EXPECT_EQ(LoadOf(args[0]), nullptr);
    std::vector<Inst *> reads = SlotReads(args[0]);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0], read);
}

// The two halves of a register pair are loaded together, at the start, when
// either is needed.
TEST_F(GenRegAllArgumentTest, APairsHalvesAreLoadedTogether)
{
    uint16_t high = RegAll_NewVirtReg(0);  // numbered with the variables
    std::vector<Object *> args = Arguments({"p"});
    VarInfo *info = CodeGen_GetVarInfo(args[0]);
    info->locationFlags |= VARINFO_REGISTER_PAIR;
    info->highVirtualReg = high;
    Oper c = Temp();
    Mov(c, M(EBX, 8));
    uint32_t skip = CodeGen_NewLabel();
    Add(X(OP_CMP, SZ_DWORD, c, I(0)));
    Jcc(skip);
    Mov(R(EDX), R(high));
    Add(Label(skip));
    Mov(R(EAX), Arg(args[0]));
    Ret();
    RegAll_AllocateIntegerRegs();
    Inst *low = LoadOf(args[0]), *highLoad = LoadOf(args[0], 4);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(highLoad, nullptr);
    EXPECT_EQ(low->prev, entry_);
    EXPECT_EQ(highLoad->prev, low);
}

// An argument without the back end's record, or the high half of one that
// is no pair, stops with an internal error naming the step.
TEST_F(GenRegAllArgumentTest, MissingRecordsAreInternalErrors)
{
    struct Row {
        const char *name;
        std::function<void(Object *)> run;
        const char *function;
    };
    const Row rows[] = {
        {"placing the loads", [](Object *) { FindFirstArgumentRead(false); }, "FindFirstArgumentRead"},
        {"finding a load point", [](Object *o) { FindFirstVRRead(RegAll_GetVariableRegister(o), o); },
         "FindFirstVRRead"},
        {"making a load after the allocation",
         [](Object *o) { RegAll_LoadArgumentIntoRegister(nullptr, o, true, false); },
         "RegAll_LoadArgumentIntoRegister"},
        {"the high half of a single register",
         [](Object *o) {
             uint16_t opcode;
             Oper source, destination;
             int8_t size;
             GetArgumentLocations(o, true, true, true, &opcode, &source, &destination, &size);
         },
         "GetArgumentLocations"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        Object *a = Arguments({"a"})[0];
        Mov(R(EAX), Arg(a));
        Ret();
        if (std::string(row.function) != "GetArgumentLocations")
            a->alias = nullptr;
        EXPECT_THROW(row.run(a), CErrorRecovery);
        EXPECT_TRUE(LastReportNames(row.function, 1)) << (Reports().empty() ? "" : Reports().back().text);
    }
}

}  // namespace
