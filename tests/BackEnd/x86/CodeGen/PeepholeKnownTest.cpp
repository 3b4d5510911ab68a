// The known-contents pass over instruction lists: what it may take as known
// and, above all, what it must forget (labels, stores through pointers, the
// string stores, the instructions that move ESP or ESI implicitly).
#include <functional>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/Peephole.h"

namespace {

enum : uint16_t { EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI };

class PeepholeKnownTest : public CodeGenTest {
protected:
    void SetUp() override
    {
        CodeGenTest::SetUp();
        ResetInsts();
    }
    // A static slot with no register in its address: the kind the table keeps.
    static Oper G(int32_t disp = 0x1000) { return M(-1, disp); }
};

TEST_F(PeepholeKnownTest, ASecondLoadGoesOnlyWhileNothingMayHaveChangedTheSlot)
{
    struct Row {
        const char *text;
        std::function<void()> between;
        bool kept;
    };
    const Row rows[] = {
        {"nothing between", [] {}, false},
        {"a label", [] { Add(Label(CodeGen_NewLabel())); }, true},
        {"a store through a pointer", [] { Add(X(OP_MOV, SZ_DWORD, M(EBX), R(ECX))); }, true},
        {"a store elsewhere in static memory", [] { Add(X(OP_MOV, SZ_DWORD, G(0x2000), R(ECX))); }, false},
        {"a call", [] { Add(X(OP_CALL, SZ_NONE, G(0x3000))); }, true},
        // the string stores write memory no operand names
        {"STOSD", [] { Add(X(OP_STOSD, SZ_DWORD)); }, true},
        {"MOVSB", [] { Add(X(OP_MOVSB, SZ_BYTE)); }, true},
        {"an increment of the slot", [] { Add(X(OP_INC, SZ_DWORD, G())); }, true},
        {"a byte store into the slot", [] { Add(X(OP_MOV, SZ_BYTE, G(0x1003), R(ECX))); }, true},
        {"a write of the register", [] { Add(X(OP_INC, SZ_DWORD, R(EAX))); }, true},
        {"a write of AH", [] { Add(X(OP_MOV, SZ_BYTE, R(4), I(1))); }, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        Add(X(OP_MOV, SZ_DWORD, R(EAX), G()));
        r.between();
        Inst *second = Add(X(OP_MOV, SZ_DWORD, R(EAX), G()));
        Add(X(OP_RETN, SZ_NONE));
        Peephole_KnownContentsPass();
        bool present = false;
        for (Inst *i = InstList.first; i; i = i->next)
            present |= i == second;
        EXPECT_EQ(present, r.kept);
    }
}

// By the time the pass runs the frame is laid out: a local or a spilled
// register is memory at a displacement from ESP, kept like any other slot
// until ESP moves or a store may reach it.
TEST_F(PeepholeKnownTest, AFrameSlotIsKnownUntilESPMovesOrAStoreMayReachIt)
{
    struct Row {
        const char *text;
        std::function<void()> between;
        bool reload;
    };
    const Row rows[] = {
        {"nothing between", [] {}, false},
        {"a push", [] { Add(X(OP_PUSH, SZ_DWORD, R(EBX))); }, true},
        {"ESP adjusted", [] { Add(X(OP_SUB, SZ_DWORD, R(ESP), I(4))); }, true},
        {"a store through a pointer", [] { Add(X(OP_MOV, SZ_DWORD, M(EBX), R(EDX))); }, true},
        {"a write of the register", [] { Add(X(OP_INC, SZ_DWORD, R(ECX))); }, true},
        {"a call", [] { Add(X(OP_CALL, SZ_NONE, G(0x3000))); }, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        Add(X(OP_MOV, SZ_DWORD, M(ESP, 8), R(ECX)));
        r.between();
        Inst *load = Add(X(OP_MOV, SZ_DWORD, R(EAX), M(ESP, 8)));
        Add(X(OP_RETN, SZ_NONE));
        Peephole_KnownContentsPass();
        EXPECT_EQ(load->op[1].opclass == OcMemory, r.reload);
        if (!r.reload) {
            EXPECT_EQ(load->op[1].reg, ECX);
        }
    }
    // the store of what the slot already holds goes
    ResetInsts();
    Add(X(OP_MOV, SZ_DWORD, R(EAX), M(ESP, 12)));
    Add(X(OP_MOV, SZ_DWORD, M(ESP, 12), R(EAX)));
    Add(X(OP_RETN, SZ_NONE));
    Peephole_KnownContentsPass();
    EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{OP_MOV, OP_RETN}));
}

TEST_F(PeepholeKnownTest, InstructionsThatMoveStackOrSourcePointerImplicitlyForgetThem)
{
    struct Row {
        const char *text;
        uint16_t op;
        uint16_t reg;
    };
    const Row rows[] = {
        {"PUSHFD", OP_PUSHFD, ESP}, {"POPF", OP_POPF, ESP},   {"PUSHAD", OP_PUSHAD, ESP},
        {"PUSHA", OP_PUSHA, ESP},   {"OUTSB", OP_OUTSB, ESI}, {"OUTSW", OP_OUTSW, ESI},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        Add(X(OP_MOV, SZ_DWORD, R(EAX), R(r.reg)));
        Add(X(r.op, SZ_NONE));
        Add(X(OP_MOV, SZ_DWORD, R(EAX), R(r.reg)));
        Add(X(OP_RETN, SZ_NONE));
        Peephole_KnownContentsPass();
        EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{OP_MOV, r.op, OP_MOV, OP_RETN}));
    }
}

TEST_F(PeepholeKnownTest, KnownConstantsAndAddressesShortenLoads)
{
    // MOV EAX, 5; MOV EAX, 6 is an increment when its flags are dead
    // (ADD 1 on the Pentium 4); MOV EAX, 512; MOV EAX, 515 loads one byte
    struct Row {
        const char *text;
        uint16_t processor;
        uint32_t first, second;
        bool flagsUsed;
        uint16_t op;
        int8_t size;
    };
    const Row rows[] = {
        {"+1 on the Pentium", 1, 5, 6, false, OP_INC, SZ_DWORD},
        {"-1 on the Pentium", 1, 5, 4, false, OP_DEC, SZ_DWORD},
        {"+1 on the Pentium 4", 7, 5, 6, false, OP_ADD, SZ_DWORD},
        // a byte load writes no flags
        {"+1, flags read", 1, 5, 6, true, OP_MOV, SZ_BYTE},
        {"low byte differs", 1, 512, 515, false, OP_MOV, SZ_BYTE},
        {"high byte differs", 1, 512, 0x10200, false, OP_MOV, SZ_DWORD},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        copts.x86_processor = r.processor;
        Add(X(OP_MOV, SZ_DWORD, R(EAX), I(r.first)));
        Inst *c = Add(X(OP_MOV, SZ_DWORD, R(EAX), I(r.second)));
        if (r.flagsUsed)
            c->flags |= INST_FLAGSUSED;
        Add(X(OP_RETN, SZ_NONE));
        Peephole_KnownContentsPass();
        EXPECT_EQ(c->opcode, r.op);
        EXPECT_EQ(c->size, r.size);
        if (r.size == SZ_BYTE) {
            EXPECT_EQ(c->op[1].value, r.second & 0xFF);
        }
    }
    // LEA ECX, [EBX+8]; LEA ECX, [EBX+12]: the second adds 4, but only
    // where ADD may write the flags LEA leaves alone
    for (bool flagsUsed : {false, true}) {
        SCOPED_TRACE(flagsUsed);
        ResetInsts();
        Add(X(OP_LEA, SZ_DWORD, R(ECX), M(EBX, 8)));
        Inst *c = Add(X(OP_LEA, SZ_DWORD, R(ECX), M(EBX, 12)));
        if (flagsUsed)
            c->flags |= INST_FLAGSUSED;
        Add(X(OP_RETN, SZ_NONE));
        Peephole_KnownContentsPass();
        EXPECT_EQ(c->opcode, flagsUsed ? OP_LEA : OP_ADD);
        if (!flagsUsed) {
            EXPECT_EQ(c->op[1].value, 4u);
        }
    }
}

TEST_F(PeepholeKnownTest, RepeatedFlagAndExchangeInstructions)
{
    struct Row {
        const char *text;
        std::vector<Inst *> (*build)();
        std::vector<uint16_t> left;
    };
    const Row rows[] = {
        {"CLD; CLD",
         [] {
             return std::vector<Inst *>{X(OP_CLD, SZ_NONE), X(OP_CLD, SZ_NONE)};
         },
         {OP_CLD, OP_RETN}},
        {"CLD; STD; CLD",
         [] {
             return std::vector<Inst *>{X(OP_CLD, SZ_NONE), X(OP_STD, SZ_NONE), X(OP_CLD, SZ_NONE)};
         },
         {OP_CLD, OP_STD, OP_CLD, OP_RETN}},
        {"XCHG twice",
         [] {
             return std::vector<Inst *>{X(OP_XCHG, SZ_DWORD, R(EAX), R(EDX)), X(OP_XCHG, SZ_DWORD, R(EDX), R(EAX))};
         },
         {OP_RETN}},
        {"XOR twice",
         [] {
             return std::vector<Inst *>{X(OP_XOR, SZ_DWORD, R(EAX), R(EAX)), X(OP_XOR, SZ_DWORD, R(EAX), R(EAX))};
         },
         {OP_XOR, OP_RETN}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        for (Inst *i : r.build())
            Add(i);
        Add(X(OP_RETN, SZ_NONE));
        Peephole_KnownContentsPass();
        EXPECT_EQ(Opcodes(), r.left);
    }
}

}  // namespace

namespace {

// An MMX or SSE operation reads memory a register holds from the register,
// but only when the register holds every byte the operation reads; a scalar
// load keeps its memory source, since from a register it would keep the
// lanes above that the load clears.
TEST_F(PeepholeKnownTest, VectorOperationsTakeTheRegisterHoldingTheirSource)
{
    struct Row {
        const char *text;
        uint16_t load;
        int8_t loadSize;
        uint16_t use;
        int8_t useSize;
        bool replaced;
    };
    const Row rows[] = {
        {"MOVAPS; ADDPS", OP_MOVAP, SZ_DWORD, OP_ADDP, SZ_DWORD, true},
        {"MOVSS; ADDSS", OP_MOVS, SZ_DWORD, OP_ADDS, SZ_DWORD, true},
        {"MOVSD; ADDSS reads the low four bytes", OP_MOVS, SZ_QWORD, OP_ADDS, SZ_DWORD, true},
        // four bytes held, sixteen read
        {"MOVSS; ADDPS", OP_MOVS, SZ_DWORD, OP_ADDP, SZ_DWORD, false},
        {"MOVSS; MOVAPS", OP_MOVS, SZ_DWORD, OP_MOVAP, SZ_DWORD, false},
        {"MOVSS; MOVSS", OP_MOVS, SZ_DWORD, OP_MOVS, SZ_DWORD, false},
        {"MOVAPS; MOVAPS", OP_MOVAP, SZ_DWORD, OP_MOVAP, SZ_DWORD, true},
        {"MOVUPS; XORPS", OP_MOVUP, SZ_DWORD, OP_XORP, SZ_DWORD, true},
        {"MOVQ; PADDB", OP_MOVQ, SZ_QWORD, OP_PADDB, SZ_QWORD, true},
        {"MOVD; PADDB", OP_MOVD, SZ_DWORD, OP_PADDB, SZ_QWORD, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        bool mmx = r.load == OP_MOVD || r.load == OP_MOVQ;
        Oper first = mmx ? MM(0) : XMM(0), second = mmx ? MM(1) : XMM(1);
        Add(X(r.load, r.loadSize, first, G()));
        Inst *use = Add(X(r.use, r.useSize, second, G()));
        Add(X(OP_RETN, SZ_NONE));
        Peephole_KnownContentsPass();
        EXPECT_EQ(use->op[1].opclass == OcRegister, r.replaced);
        if (r.replaced) {
            EXPECT_EQ(use->op[1].reg, 0);
        }
    }
}

}  // namespace
