// The peephole passes over instruction lists, for the shapes C code does not
// reach with today's register allocation: compare elimination, the rules
// that need dead flags, nopeep and inline-assembler lines, branch clean-up.
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/Peephole.h"

namespace {

enum : uint8_t { kB = 0, kE = 4, kNE = 5, kL = 6, kGE = 7 };
enum : uint16_t { EAX, ECX, EDX, EBX };

class PeepholeTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        ResetInsts();
    }
    static Inst *Add(Inst *inst) { return AppendInst(inst); }
    static Inst *Jcc(uint8_t cc, uint32_t label) { return Add(X(OP_JCC, SZ_NONE, L(label), Oper{}, Oper{}, cc)); }
    static Inst *Jmp(uint32_t label) { return Add(X(OP_JMP, SZ_NONE, L(label))); }
    // The opcodes left, NOOPs gone, as the table rows write them.
    static std::vector<uint16_t> Opcodes() {
        std::vector<uint16_t> out;
        for (Inst *i = InstList.first; i; i = i->next)
            if (i->opcode != OP_NOOP)
                out.push_back(i->opcode);
        return out;
    }
    static void Run() { Peephole_ValueNumbering(1); }
};

TEST_F(PeepholeTest, CompareAfterArithmeticGoesWhereOnlyZeroSignOrParityIsRead) {
    struct Row {
        const char *text;
        uint16_t arith;
        bool compareWithZero;  // CMP r, 0 rather than TEST r, r
        uint8_t cc;
        bool gone;
    };
    const Row rows[] = {
        {"add; test; je", OP_ADD, false, kE, true},
        {"add; test; jl", OP_ADD, false, kL, false},  // OF of the ADD is not the TEST's 0
        {"sub; cmp 0; jb", OP_SUB, true, kB, false},
        {"and; test; jl", OP_AND, false, kL, true},  // logic clears OF and CF as TEST does
        {"xor; cmp 0; jne", OP_XOR, true, kNE, true},
        {"dec; test; je", OP_DEC, false, kE, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        uint32_t out = CodeGen_NewLabel();
        Add(X(r.arith, SZ_DWORD, R(EAX), r.arith == OP_DEC ? Oper{} : R(EBX)));
        Inst *cmp = Add(r.compareWithZero ? X(OP_CMP, SZ_DWORD, R(EAX), I(0)) : X(OP_TEST, SZ_DWORD, R(EAX), R(EAX)));
        Jcc(r.cc, out);
        Add(X(OP_MOV, SZ_DWORD, R(ECX), R(EDX)));
        Add(Label(out));
        Add(X(OP_RETN, SZ_NONE));
        Run();
        bool present = false;
        for (Inst *i = InstList.first; i; i = i->next)
            present |= i == cmp && (i->opcode == OP_TEST || i->opcode == OP_CMP);
        EXPECT_EQ(!present, r.gone);
    }
}

TEST_F(PeepholeTest, FlagsRewritesWaitForDeadFlags) {
    // On the generic processor INC becomes ADD 1 and MOV r, 0 becomes XOR
    // only where no later reader sees the difference; ADD writes the carry
    // that INC keeps.
    struct Row {
        const char *text;
        uint16_t op;
        Oper second;
        bool flagsRead;  // an ADC after it reads the carry
        uint16_t want;
    };
    const Row rows[] = {
        {"inc, carry dead", OP_INC, Oper{}, false, OP_ADD},
        {"inc, carry read", OP_INC, Oper{}, true, OP_INC},
        {"mov 0, flags dead", OP_MOV, I(0), false, OP_XOR},
        {"mov 0, flags read", OP_MOV, I(0), true, OP_MOV},
        {"shl 1, flags dead", OP_SHL, I(1), false, OP_ADD},
        {"shl 1, flags read", OP_SHL, I(1), true, OP_SHL},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        if (r.flagsRead)
            Add(X(OP_CMP, SZ_DWORD, R(EDX), R(EBX)));
        Inst *c = Add(X(r.op, SZ_DWORD, R(EAX), r.second));
        if (r.flagsRead)
            Add(X(OP_ADC, SZ_DWORD, R(ECX), I(0)));
        Add(X(OP_RETN, SZ_NONE));
        Run();
        EXPECT_EQ(c->opcode, r.want);
    }
}

TEST_F(PeepholeTest, CopyAndArithmeticBecomeOneLea) {
    struct Row {
        const char *text;
        uint16_t op;
        Oper second;
        int16_t base, index;
        uint8_t scale;
        int32_t disp;
    };
    const Row rows[] = {
        {"add 8", OP_ADD, I(8), EDX, -1, 0, 8},
        {"sub 8", OP_SUB, I(8), EDX, -1, 0, -8},
        {"add reg", OP_ADD, R(EBX), EBX, EDX, 0, 0},
        {"shl 3", OP_SHL, I(3), -1, EDX, 3, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        Add(X(OP_MOV, SZ_DWORD, R(ECX), R(EDX)));
        Inst *n = Add(X(r.op, SZ_DWORD, R(ECX), r.second));
        Add(X(OP_RETN, SZ_NONE));
        Run();
        EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{OP_LEA, OP_RETN}));
        ASSERT_EQ(n->opcode, OP_LEA);
        EXPECT_EQ(n->op[0].reg, ECX);
        EXPECT_EQ(int16_t(n->op[1].reg), r.base);
        EXPECT_EQ(int16_t(n->op[1].index), r.index);
        EXPECT_EQ(n->op[1].scale, r.scale);
        EXPECT_EQ(n->op[1].disp, r.disp);
    }
    // with the sum's flags read, the ADD stays
    ResetInsts();
    uint32_t out = CodeGen_NewLabel();
    Add(X(OP_MOV, SZ_DWORD, R(ECX), R(EDX)));
    Add(X(OP_ADD, SZ_DWORD, R(ECX), I(8)));
    Jcc(kE, out);
    Add(Label(out));
    Add(X(OP_RETN, SZ_NONE));
    Run();
    EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{OP_MOV, OP_ADD, OP_JCC, OP_LABEL, OP_RETN}));
}

TEST_F(PeepholeTest, NopeepAndInlineAssemblerLinesAreLeftAlone) {
    for (uint16_t mark : {uint16_t(INST_NOPEEP), uint16_t(INST_INLINEASM)}) {
        SCOPED_TRACE(mark);
        ResetInsts();
        Inst *zero = Add(X(OP_MOV, SZ_DWORD, R(EAX), I(0)));
        Inst *copy = Add(X(OP_MOV, SZ_DWORD, R(ECX), R(EDX)));
        Inst *add = Add(X(OP_ADD, SZ_DWORD, R(ECX), I(8)));
        zero->flags |= mark;
        add->flags |= mark;  // the second of a pattern
        Add(X(OP_RETN, SZ_NONE));
        Run();
        EXPECT_EQ(zero->opcode, OP_MOV);
        EXPECT_EQ(copy->opcode, OP_MOV);
        EXPECT_EQ(add->opcode, OP_ADD);
    }
}

TEST_F(PeepholeTest, BranchCleanUp) {
    // .jcc L; JMP M; L: becomes one inverted jump to M
    {
        uint32_t l = CodeGen_NewLabel(), m = CodeGen_NewLabel();
        Add(X(OP_CMP, SZ_DWORD, R(EAX), R(EBX)));
        Inst *jcc = Jcc(kL, l);
        Jmp(m);
        Add(Label(l));
        Add(X(OP_MOV, SZ_DWORD, R(ECX), R(EDX)));
        Add(Label(m));
        Add(X(OP_RETN, SZ_NONE));
        Run();
        EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{OP_CMP, OP_JCC, OP_LABEL, OP_MOV, OP_LABEL, OP_RETN}));
        EXPECT_EQ(jcc->cc, kL ^ 1);
        EXPECT_EQ(jcc->op[0].value, m);
    }
    // a jump to a label that only jumps on goes straight to the end, and a
    // jump to the next instruction goes
    {
        ResetInsts();
        uint32_t hop = CodeGen_NewLabel(), end = CodeGen_NewLabel(), next = CodeGen_NewLabel();
        Add(X(OP_CMP, SZ_DWORD, R(EAX), R(EBX)));
        Inst *jcc = Jcc(kE, hop);
        Jmp(next);
        Add(Label(next));
        Add(X(OP_MOV, SZ_DWORD, R(ECX), R(EDX)));
        Add(Label(hop));
        Jmp(end);
        Add(X(OP_MOV, SZ_DWORD, R(ECX), R(EBX)));
        Add(Label(end));
        Add(X(OP_RETN, SZ_NONE));
        Run();
        EXPECT_EQ(jcc->op[0].value, end);
        EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{OP_CMP, OP_JCC, OP_LABEL, OP_MOV, OP_LABEL, OP_JMP, OP_MOV,
                                                    OP_LABEL, OP_RETN}));
    }
    // two labels that jump to each other: nothing to thread to, and no
    // hang; only the jump to the label right after it goes
    {
        ResetInsts();
        uint32_t a = CodeGen_NewLabel(), b = CodeGen_NewLabel();
        Jmp(a);
        Add(Label(b));
        Jmp(a);
        Add(Label(a));
        Jmp(b);
        Run();
        EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{OP_JMP, OP_LABEL, OP_LABEL, OP_JMP}));
    }
}

}  // namespace

namespace {

TEST_F(PeepholeTest, AJumpOnASetccResultTestsTheConditionItself) {
    struct Row {
        const char *text;
        bool cleared;      // XOR EAX, EAX before the compare
        int8_t testSize;   // of the TEST of the SETcc's register
        uint8_t jump;      // E or NE
        bool flagsLater;   // the next block reads the TEST's flags too
        bool gone;
        uint8_t cc;        // the jump's condition after
    };
    const Row rows[] = {
        {"setl; test eax (cleared); je", true, SZ_DWORD, kE, false, true, kGE},
        {"setl; test al; jne", false, SZ_BYTE, kNE, false, true, kL},
        // the upper bytes of EAX are unknown: the TEST tests more than AL
        {"setl; test eax (not cleared); je", false, SZ_DWORD, kE, false, false, kE},
        {"setl; test al; jne; je", false, SZ_BYTE, kNE, true, false, kNE},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        uint32_t out = CodeGen_NewLabel();
        if (r.cleared)
            Add(X(OP_XOR, SZ_DWORD, R(EAX), R(EAX)));
        Add(X(OP_CMP, SZ_DWORD, R(ECX), R(EDX)));
        Add(X(OP_SETCC, SZ_BYTE, R(EAX), Oper{}, Oper{}, kL));
        Inst *test = Add(X(OP_TEST, r.testSize, R(EAX), R(EAX)));
        Inst *j = Jcc(r.jump, out);
        if (r.flagsLater)
            Jcc(kE, out);
        Add(X(OP_MOV, SZ_DWORD, R(ECX), R(EDX)));
        Add(Label(out));
        Add(X(OP_RETN, SZ_NONE));
        Run();
        EXPECT_EQ(test->opcode == OP_NOOP || test->opcode != OP_TEST, r.gone);
        EXPECT_EQ(j->cc, r.cc);
    }
}

}  // namespace
