// Frame slots over instruction lists: which locals may share bytes, which
// stores nothing reads, and that both still work in a function of more slots
// than a per-instruction liveness could afford.
#include <set>
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/StatementBuilder.h"
#include "FrontEnd/C/CScope.h"

namespace {

enum : uint16_t { EAX, ECX, EDX, EBX, ESP_, EBP_, ESI, EDI };

class StackFrameLayoutTest : public CodeGenTest {
protected:
    Object function_{};
    void SetUp() override
    {
        CodeGenTest::SetUp();
        ResetInsts();
        StackFrame_Reset();
        CScope_CurrentFunction = &function_;
    }
    void TearDown() override
    {
        CScope_CurrentFunction = nullptr;
        StackFrame_Reset();
        CodeGenTest::TearDown();
    }
    // A 4-byte local with its slot in the frame.
    static Object *Local(const std::string &name)
    {
        Object *o = Obj(name.c_str(), DATA_KIND_LOCAL, sb::Int());
        StackFrame_GetLocalOffset(o);
        return o;
    }
    static Oper Slot(Object *local) { return M(EBP_, StackFrame_GetLocalOffset(local)); }
    static Inst *Mov(Oper a, Oper b, int8_t size = SZ_DWORD) { return Add(X(OP_MOV, size, a, b)); }
    static void Jcc(uint32_t label) { Add(X(OP_JCC, SZ_NONE, L(label), Oper{}, Oper{}, 4)); }
    static void Jmp(uint32_t label) { Add(X(OP_JMP, SZ_NONE, L(label))); }
    static void Ret() { Add(X(OP_RETN, SZ_NONE)); }
};

// Two locals a and b; whether they end up on one offset.
TEST_F(StackFrameLayoutTest, LocalsShareOnlyWhenNeverLiveAtOnce)
{
    struct Row {
        const char *name;
        void (*build)(Object *a, Object *b);
        bool shared;
    };
    const Row rows[] = {
        {"one after the other",
         [](Object *a, Object *b) {
             Mov(Slot(a), R(EAX));
             Mov(R(ECX), Slot(a));
             Mov(Slot(b), R(EDX));
             Mov(R(ECX), Slot(b));
             Ret();
         },
         true},
        {"interleaved",
         [](Object *a, Object *b) {
             Mov(Slot(a), R(EAX));
             Mov(Slot(b), R(EDX));
             Mov(R(ECX), Slot(a));
             Mov(R(ECX), Slot(b));
             Ret();
         },
         false},
        // a is read at the loop's top only: the next pass needs it while b
        // lives below the read
        {"live around a loop's back edge",
         [](Object *a, Object *b) {
             uint32_t top = CodeGen_NewLabel();
             Mov(Slot(a), R(EAX));
             Add(Label(top));
             Mov(R(ECX), Slot(a));
             Mov(Slot(b), R(EDX));
             Mov(R(ECX), Slot(b));
             Jcc(top);
             Ret();
         },
         false},
        // written again at the bottom before the back edge, a is dead where b lives
        {"rewritten before the back edge",
         [](Object *a, Object *b) {
             uint32_t top = CodeGen_NewLabel();
             Mov(Slot(a), R(EAX));
             Add(Label(top));
             Mov(R(ECX), Slot(a));
             Mov(Slot(b), R(EDX));
             Mov(R(ECX), Slot(b));
             Mov(Slot(a), R(ECX));
             Jcc(top);
             Ret();
         },
         true},
        // b's block touches neither; a crosses it on the way to its read
        {"live through a block that does not name it",
         [](Object *a, Object *b) {
             uint32_t middle = CodeGen_NewLabel(), last = CodeGen_NewLabel();
             Mov(Slot(a), R(EAX));
             Jmp(middle);
             Add(Label(last));
             Mov(R(ECX), Slot(a));
             Ret();
             Add(Label(middle));
             Mov(Slot(b), R(EDX));
             Mov(R(ECX), Slot(b));
             Jmp(last);
         },
         false},
        // a store of two of a's four bytes keeps the other two alive
        {"a partial store is no new value",
         [](Object *a, Object *b) {
             Mov(Slot(a), R(EAX));
             Mov(Slot(b), R(EDX));
             Mov(R(ECX), Slot(b));
             Mov(Slot(a), R(ECX), SZ_WORD);
             Mov(R(ECX), Slot(a));
             Ret();
         },
         false},
        {"an addressed local shares nothing",
         [](Object *a, Object *b) {
             Add(X(OP_LEA, SZ_DWORD, R(EAX), Slot(a)));
             Mov(R(ECX), M(EAX));
             Mov(Slot(b), R(EDX));
             Mov(R(ECX), Slot(b));
             Ret();
         },
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ResetInsts();
        StackFrame_Reset();
        Object *a = Local("a"), *b = Local("b");
        ASSERT_NE(StackFrame_GetLocalOffset(a), StackFrame_GetLocalOffset(b));
        row.build(a, b);
        StackFrame_LayoutLocals();
        EXPECT_EQ(StackFrame_GetLocalOffset(a) == StackFrame_GetLocalOffset(b), row.shared);
    }
}

// The store marked `dead` goes, every other instruction stays.
TEST_F(StackFrameLayoutTest, StoresNothingReadsGo)
{
    struct Row {
        const char *name;
        Inst *(*build)(Object *a);  // the store that should go, or null
    };
    const Row rows[] = {
        {"overwritten before a read",
         [](Object *a) {
             Inst *dead = Mov(Slot(a), R(EAX));
             Mov(Slot(a), R(EDX));
             Mov(R(ECX), Slot(a));
             Ret();
             return dead;
         }},
        {"never read before the return",
         [](Object *a) {
             Mov(Slot(a), R(EAX));
             Mov(R(ECX), Slot(a));
             Inst *dead = Mov(Slot(a), R(EDX));
             Ret();
             return dead;
         }},
        {"read by the next pass of a loop",
         [](Object *a) -> Inst * {
             uint32_t top = CodeGen_NewLabel();
             Mov(Slot(a), R(EAX));
             Add(Label(top));
             Mov(R(ECX), Slot(a));
             Mov(Slot(a), R(EDX));
             Jcc(top);
             Ret();
             return nullptr;
         }},
        {"read in a later block",
         [](Object *a) -> Inst * {
             uint32_t last = CodeGen_NewLabel();
             Mov(Slot(a), R(EAX));
             Jmp(last);
             Add(Label(last));
             Mov(R(ECX), Slot(a));
             Ret();
             return nullptr;
         }},
        {"partly overwritten",
         [](Object *a) -> Inst * {
             Mov(Slot(a), R(EAX));
             Mov(Slot(a), R(EDX), SZ_WORD);
             Mov(R(ECX), Slot(a));
             Ret();
             return nullptr;
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ResetInsts();
        StackFrame_Reset();
        Inst *dead = row.build(Local("a"));
        std::vector<uint16_t> before = Opcodes();
        StackFrame_RemoveDeadStores();
        EXPECT_EQ(Opcodes().size() + (dead ? 1 : 0), before.size());
        if (dead) {
            EXPECT_EQ(dead->opcode, OP_NOOP);
        }
    }
}

// What the layout records of each slot: its uses (counted once, though the
// dead-store step looks at them first), whether its address is taken, and
// the slot that locals sharing bytes were merged into.
TEST_F(StackFrameLayoutTest, SlotRecordsKeepUsesAndWhereSharedLocalsWent)
{
    Object *a = Local("a"), *b = Local("b"), *c = Local("c");
    Mov(Slot(a), R(EAX));                       // 0
    Mov(R(ECX), Slot(a));                       // 1
    Add(X(OP_LEA, SZ_DWORD, R(EDX), Slot(c)));  // 2
    Mov(Slot(b), R(EDX));                       // 3
    Mov(R(ECX), Slot(b));                       // 4
    Mov(R(ECX), Slot(b));                       // 5
    Ret();
    StackFrame_RemoveDeadStores();
    StackFrame_LayoutLocals();
    const StackLocation *la = StackFrame_GetStackLocation(a), *lb = StackFrame_GetStackLocation(b),
                        *lc = StackFrame_GetStackLocation(c);
    ASSERT_TRUE(la && lb && lc);
    ASSERT_NE(la->mergedInto, nullptr);
    const StackLocation *shared = la->mergedInto;
    EXPECT_EQ(lb->mergedInto, shared);
    EXPECT_EQ(shared->object, nullptr);
    EXPECT_EQ(shared->mergedInto, nullptr);
    EXPECT_EQ(shared->usage, 5u);
    EXPECT_EQ(shared->firstUse, 0);
    EXPECT_EQ(shared->lastUse, 5);
    EXPECT_EQ(la->usage, 0u);
    EXPECT_EQ(StackFrame_GetLocalOffset(a), shared->offset);
    EXPECT_EQ(StackFrame_GetLocalOffset(b), shared->offset);
    EXPECT_EQ(lc->mergedInto, nullptr);
    EXPECT_TRUE(lc->addressed);
    EXPECT_EQ(lc->usage, 1u);
    EXPECT_EQ(lc->firstUse, 2);
    EXPECT_EQ(lc->lastUse, 2);
    EXPECT_NE(lc->offset, shared->offset);
    // the listing's lines of the slots (c, read and never written, is live from the entry)
    auto line = [](const StackLocation *l) {
        char buffer[256];
        MlContext context;
        MlPushContext(MlNewContext(&context, buffer, sizeof buffer, nullptr));
        StackFrame_DumpLocation(l);
        MlPopContext();
        return std::string(buffer);
    };
    const std::string into = "Local." + std::to_string(shared->number);
    EXPECT_EQ(line(la), "Local.0: into " + into + ", size = 4, align = 4, usage = 0, lifetime: 0-1");
    EXPECT_EQ(line(lb), "Local.1: into " + into + ", size = 4, align = 4, usage = 0, lifetime: 3-5");
    EXPECT_EQ(line(lc), "Local.2: offset = " + std::to_string(lc->offset) +
                            ", size = 4, align = 4, addressed, usage = 1, lifetime: 0-2");
    EXPECT_EQ(line(shared), into + ": offset = " + std::to_string(shared->offset) +
                                ", size = 4, align = 4, usage = 5, lifetime: 0-1,3-5");
    EXPECT_EQ(line(nullptr), "(none)");
    Object *d = Local("d");
    EXPECT_EQ(line(StackFrame_GetStackLocation(d)),
              "Local.4: offset = " + std::to_string(StackFrame_GetLocalOffset(d)) + ", size = 4, align = 4, ");
    // a second layout finds the merged slot as it left it
    StackFrame_LayoutLocals();
    EXPECT_EQ(StackFrame_GetLocalOffset(a), StackFrame_GetLocalOffset(b));
    EXPECT_NE(StackFrame_GetLocalOffset(a), StackFrame_GetLocalOffset(c));
}

// A local operand names its slot until the prologue is built: two slots are
// apart until the layout lets them share bytes, an access outside its slot
// may reach any, and the fixup gives each its final base and displacement.
TEST_F(StackFrameLayoutTest, LocalOperandsNameTheirSlotUntilTheFixup)
{
    Object *a = Local("a"), *b = Local("b");
    Oper a0 = StackFrame_LocalOperand(a), a2 = StackFrame_LocalOperand(a, 2), a8 = StackFrame_LocalOperand(a, 8),
         b0 = StackFrame_LocalOperand(b);
    EXPECT_FALSE(Oper_CanOverlapCore(&a0, &b0, 4, 4, 1));
    EXPECT_TRUE(Oper_CanOverlapCore(&a0, &a2, 4, 2, 1));
    EXPECT_TRUE(Oper_CanOverlapCore(&a8, &b0, 4, 4, 1));
    // two halves of a are apart, unless a register is added to one's address
    EXPECT_FALSE(Oper_CanOverlapCore(&a0, &a2, 2, 2, 1));
    Oper aIndexed = a0;
    aIndexed.index = ECX;
    aIndexed.scale = 1;
    EXPECT_TRUE(Oper_CanOverlapCore(&aIndexed, &a2, 2, 2, 1));
    EXPECT_TRUE(Oper_CanOverlapCore(&a2, &aIndexed, 2, 2, 1));
    // a spill slot is its own temporary's local operand, apart from a's
    Oper spill = StackFrame_NewSpillLocation(8);
    spill.disp = 4;
    ASSERT_EQ(spill.mode, OmLocal);
    int32_t spillAt;
    ASSERT_TRUE(StackFrame_FrameOffset(&spill, &spillAt));
    EXPECT_FALSE(Oper_CanOverlapCore(&spill, &a0, 4, 4, 1));
    Inst *store = Mov(a2, R(EAX), SZ_WORD), *spillLoad = Mov(R(ECX), spill);
    EXPECT_TRUE(Inst_RefsNegativeLocal(store));
    char buffer[256];
    MlContext context;
    MlPushContext(MlNewContext(&context, buffer, sizeof buffer, nullptr));
    MlInstruction(store, 0);
    MlPopContext();
    EXPECT_NE(std::string(buffer).find("[Local.0+02](a)"), std::string::npos) << buffer;
    int base;
    int32_t at;
    ASSERT_TRUE(StackFrame_GetFinalLocalLocation(a, &base, &at));
    StackFrame_FixupLocalOperands();
    EXPECT_EQ(store->op[0].mode, OmMem);
    EXPECT_EQ(store->op[0].reg, base);
    EXPECT_EQ(store->op[0].ref, nullptr);
    EXPECT_EQ(store->op[0].disp, at + 2);
    EXPECT_EQ(spillLoad->op[1].mode, OmMem);
    // moved as far as a is
    EXPECT_EQ(spillLoad->op[1].disp, spillAt + at - StackFrame_GetLocalOffset(a));
    // never live at once, a and b share bytes: their operands may overlap
    NoopAwayInst(store);
    NoopAwayInst(spillLoad);
    Mov(Slot(a), R(EAX));
    Mov(R(ECX), Slot(a));
    Mov(Slot(b), R(EDX));
    Mov(R(ECX), Slot(b));
    Ret();
    StackFrame_LayoutLocals();
    ASSERT_EQ(StackFrame_GetLocalOffset(a), StackFrame_GetLocalOffset(b));
    EXPECT_TRUE(Oper_CanOverlapCore(&a0, &b0, 4, 4, 1));
}

// Thousands of blocks, each with two locals of its own and a store its next
// one overwrites: every block's locals fit the same two slots, and every
// overwritten store goes, however many slots the function has.
TEST_F(StackFrameLayoutTest, ManyBlocksOfLocalsShareTwoSlots)
{
    const int blocks = 3000;
    std::vector<Object *> locals;
    std::vector<Inst *> overwritten;
    for (int k = 0; k < blocks; ++k) {
        Object *t = Local("t" + std::to_string(k)), *u = Local("u" + std::to_string(k));
        locals.push_back(t);
        locals.push_back(u);
        uint32_t next = CodeGen_NewLabel();
        overwritten.push_back(Mov(Slot(t), R(EAX)));
        Mov(Slot(t), R(EDX));
        Mov(R(EBX), Slot(t));
        Mov(Slot(u), R(EBX));
        Mov(R(ECX), Slot(u));
        Mov(R(ECX), Slot(t));
        Jcc(next);
        Add(Label(next));
    }
    Ret();
    StackFrame_RemoveDeadStores();
    for (Inst *store : overwritten)
        ASSERT_EQ(store->opcode, OP_NOOP);
    StackFrame_LayoutLocals();
    std::set<int32_t> offsets;
    for (Object *o : locals)
        offsets.insert(StackFrame_GetLocalOffset(o));
    EXPECT_EQ(offsets.size(), 2u);
}

}  // namespace
