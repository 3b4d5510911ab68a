// The peephole passes over instruction lists, for the shapes C code does not
// reach with today's register allocation: compare elimination, the rules
// that need dead flags, nopeep and inline-assembler lines, branch clean-up.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/Peephole.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"

namespace {

// Builds short instruction lists by hand, runs the peephole entry point over them and checks which
// opcodes, operands and jump conditions remain. Add appends to the global InstList and ResetInsts
// empties it, so a table row starts with a reset and then closes its code with a RETN. Pointers
// kept from Add show what a node was rewritten to, and where a node may leave the list the list is
// walked instead. The rules also depend on the global copts, and tests that switch options on
// clear them again at the end.
enum : uint8_t { kB = 0, kE = 4, kNE = 5, kL = 6, kGE = 7 };
// The numbers are those of the x86 encoding, so a size is needed to read them: R(4) is ESP in a
// DWORD instruction and AH in a byte one.
enum : uint16_t { EAX, ECX, EDX, EBX, ESP_, EBP };

class PeepholeTest : public CodeGenTest {
protected:
    // The base set-up comes first, then the list is emptied, so a test body may start with Add at
    // once.
    void SetUp() override
    {
        CodeGenTest::SetUp();
        ResetInsts();
    }
    // The condition is the argument after the three operands, so the unused two are passed empty.
    // The returned node lets a test read the condition and target after the pass.
    static Inst *Jcc(uint8_t cc, uint32_t label) { return Add(X(OP_JCC, SZ_NONE, L(label), Oper{}, Oper{}, cc)); }
    static Inst *Jmp(uint32_t label) { return Add(X(OP_JMP, SZ_NONE, L(label))); }
    // The rules are reached through their common entry and not called one by one, so a list shows
    // the combined effect of those that apply to it.
    static void Run() { Peephole_ValueNumbering(1); }
};

TEST_F(PeepholeTest, CompareAfterArithmeticGoesWhereOnlyZeroSignOrParityIsRead)
{
    struct Row {
        const char *text;
        uint16_t arith;
        bool compareWithZero;  // CMP r, 0 rather than TEST r, r
        uint8_t cc;
        bool gone;
    };
    // JL compares SF with OF. For 0x7FFFFFFF + 1 the ADD sets both, so JL would not jump, while a
    // TEST of the negative sum clears OF and JL jumps. JB reads the borrow a SUB may leave, but
    // CMP with 0 leaves none. JE and JNE read ZF, which both instructions set from the same
    // result.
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
        // DEC takes a single operand, so its second stays empty.
        Add(X(r.arith, SZ_DWORD, R(EAX), r.arith == OP_DEC ? Oper{} : R(EBX)));
        Inst *cmp = Add(r.compareWithZero ? X(OP_CMP, SZ_DWORD, R(EAX), I(0)) : X(OP_TEST, SZ_DWORD, R(EAX), R(EAX)));
        Jcc(r.cc, out);
        Add(X(OP_MOV, SZ_DWORD, R(ECX), R(EDX)));
        Add(Label(out));
        Add(X(OP_RETN, SZ_NONE));
        Run();
        // A removed compare may have left the list or may have been given another opcode in place,
        // so the node and its opcode are both checked.
        bool present = false;
        for (Inst *i = InstList.first; i; i = i->next)
            present |= i == cmp && (i->opcode == OP_TEST || i->opcode == OP_CMP);
        EXPECT_EQ(!present, r.gone);
    }
}

TEST_F(PeepholeTest, FlagsRewritesWaitForDeadFlags)
{
    // On the generic processor INC becomes ADD 1 and MOV r, 0 becomes XOR
    // only where no later reader sees the difference; ADD writes the carry
    // that INC keeps.
    struct Row {
        const char *text;
        uint16_t op;
        // Empty for INC, which has a single operand.
        Oper second;
        bool flagsRead;  // an ADC after it reads the carry
        uint16_t want;
    };
    const Row rows[] = {
        {"inc, carry dead", OP_INC, Oper{}, false, OP_ADD}, {"inc, carry read", OP_INC, Oper{}, true, OP_INC},
        {"mov 0, flags dead", OP_MOV, I(0), false, OP_XOR}, {"mov 0, flags read", OP_MOV, I(0), true, OP_MOV},
        {"shl 1, flags dead", OP_SHL, I(1), false, OP_ADD}, {"shl 1, flags read", OP_SHL, I(1), true, OP_SHL},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        // The CMP sets the carry ahead of the tested instruction and the ADC reads it afterwards.
        // An XOR in place of MOV EAX, 0 would clear that carry, and an ADD in place of INC would
        // overwrite it.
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

// LEA has a destination apart from its sources and writes no flags, so it can replace a copy
// followed by an add, a subtract or a small shift.
TEST_F(PeepholeTest, CopyAndArithmeticBecomeOneLea)
{
    struct Row {
        const char *text;
        uint16_t op;
        Oper second;
        // Signed, so that -1 can stand for an absent register; the register fields are cast to
        // match.
        int16_t base, index;
        uint8_t scale;
        int32_t disp;
    };
    // In the register row the added register becomes the base and the copied one the index. The
    // shift by 3 becomes EDX*8 with no base, and subtracting 8 becomes a displacement of -8.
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
        // This is the node that turns into the LEA, while the MOV before it goes; the checks below
        // read its new operands.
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
    // After a fold the JE would test flags left from earlier code and not whether EDX+8 is zero,
    // since LEA sets none.
    Jcc(kE, out);
    Add(Label(out));
    Add(X(OP_RETN, SZ_NONE));
    Run();
    EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{OP_MOV, OP_ADD, OP_JCC, OP_LABEL, OP_RETN}));
}

// Without the marks both rewrites shown in the tests above would fire: MOV of 0 into XOR, and the
// copy with its ADD into one LEA.
TEST_F(PeepholeTest, NopeepAndInlineAssemblerLinesAreLeftAlone)
{
    for (uint16_t mark : {uint16_t(INST_NOPEEP), uint16_t(INST_INLINEASM)}) {
        SCOPED_TRACE(mark);
        ResetInsts();
        Inst *zero = Add(X(OP_MOV, SZ_DWORD, R(EAX), I(0)));
        // The copy itself stays unmarked, so a rule that looked just at the first instruction of
        // the pair would still fold it.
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

TEST_F(PeepholeTest, BranchCleanUp)
{
    // .jcc L; JMP M; L: becomes one inverted jump to M
    {
        uint32_t l = CodeGen_NewLabel(), m = CodeGen_NewLabel();
        Add(X(OP_CMP, SZ_DWORD, R(EAX), R(EBX)));
        // When EAX is less than EBX control reaches L, otherwise M. JGE M that falls through into
        // L does the same with one jump.
        Inst *jcc = Jcc(kL, l);
        Jmp(m);
        Add(Label(l));
        Add(X(OP_MOV, SZ_DWORD, R(ECX), R(EDX)));
        Add(Label(m));
        Add(X(OP_RETN, SZ_NONE));
        Run();
        // Label L stays in the list although its jump is gone.
        EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{OP_CMP, OP_JCC, OP_LABEL, OP_MOV, OP_LABEL, OP_RETN}));
        // Conditions come in pairs that differ in the lowest bit, so 6 (L) becomes 7 (GE).
        EXPECT_EQ(jcc->cc, kL ^ 1);
        EXPECT_EQ(jcc->op[0].value, m);
    }
    // a jump to a label that only jumps on goes straight to the end, and a
    // jump to the next instruction goes
    {
        ResetInsts();
        // The JE goes by way of hop to end, and the JMP to next targets the label right behind it.
        uint32_t hop = CodeGen_NewLabel(), end = CodeGen_NewLabel(), next = CodeGen_NewLabel();
        Add(X(OP_CMP, SZ_DWORD, R(EAX), R(EBX)));
        Inst *jcc = Jcc(kE, hop);
        Jmp(next);
        Add(Label(next));
        Add(X(OP_MOV, SZ_DWORD, R(ECX), R(EDX)));
        Add(Label(hop));
        Jmp(end);
        // This MOV cannot be reached, but it separates the JMP from its label, so that jump is not
        // one to the next instruction. The expected list keeps both.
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
        // Following the targets from a leads to b and back to a, so a search for the final target
        // must notice the loop. Once the middle jump is gone just labels lie between this jump and
        // its target, and the expected list still keeps it.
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

// SETcc writes 1 when its condition holds and 0 otherwise, so JNE after a TEST of that byte jumps
// on the condition itself and JE on its inverse. The jump can then read the flags of the CMP
// directly.
TEST_F(PeepholeTest, AJumpOnASetccResultTestsTheConditionItself)
{
    struct Row {
        const char *text;
        bool cleared;     // XOR EAX, EAX before the compare
        int8_t testSize;  // of the TEST of the SETcc's register
        uint8_t jump;     // E or NE
        bool flagsLater;  // the next block reads the TEST's flags too
        bool gone;
        uint8_t cc;  // the jump's condition after
    };
    // SETL with JNE therefore becomes JL, and with JE it becomes JGE. In the rows where the TEST
    // stays, the jump must keep its own condition, since it still reads the TEST's flags.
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
        // Clearing EAX makes its upper three bytes zero, so a DWORD test gives the same answer as
        // a test of AL. The XOR has to stand before the CMP because it writes the flags SETL
        // reads.
        if (r.cleared)
            Add(X(OP_XOR, SZ_DWORD, R(EAX), R(EAX)));
        Add(X(OP_CMP, SZ_DWORD, R(ECX), R(EDX)));
        Add(X(OP_SETCC, SZ_BYTE, R(EAX), Oper{}, Oper{}, kL));
        Inst *test = Add(X(OP_TEST, r.testSize, R(EAX), R(EAX)));
        Inst *j = Jcc(r.jump, out);
        // This second jump reads the flags of the same TEST in the fall-through block. Changing
        // the first jump alone would not free the TEST.
        if (r.flagsLater)
            Jcc(kE, out);
        Add(X(OP_MOV, SZ_DWORD, R(ECX), R(EDX)));
        Add(Label(out));
        Add(X(OP_RETN, SZ_NONE));
        Run();
        // Read through the kept pointer: an opcode other than TEST counts as gone.
        EXPECT_EQ(test->opcode == OP_NOOP || test->opcode != OP_TEST, r.gone);
        EXPECT_EQ(j->cc, r.cc);
    }
}

}  // namespace

namespace {

// One rule of the pattern pass on a two- or three-instruction list (flags
// dead unless the row says otherwise): what the first instruction becomes
// and how many instructions are left before the RETN.
TEST_F(PeepholeTest, PatternRulesMakeTheShorterForms)
{
    // Both members are plain function pointers, so the lambdas in the table cannot capture. A want
    // of OP_RETN with left at 0 means that the whole pattern vanished.
    struct Row {
        const char *text;
        std::vector<Inst *> (*build)();
        uint16_t want;  // the first instruction left
        size_t left;    // instructions left before the RETN
        void (*options)();
    };
    // Leaves the options all zero, as the loop below sets them.
    auto none = [] {};
    // The single-instruction rows gain from shorter encodings. MOV EAX, -1 takes five bytes and OR
    // EAX, -1 three, as its constant is a sign-extended byte; MOV [EBP-4], 0 takes seven and the
    // AND four. The price is that the AND reads memory and that both forms write flags.
    const Row rows[] = {
        {"INC; INC",
         [] {
             // Two steps of one fold into a single ADD. On the generic processor a lone INC
             // becomes an ADD too, so the count of one is what shows the fold.
             return std::vector<Inst *>{X(OP_INC, SZ_DWORD, R(EAX)), X(OP_INC, SZ_DWORD, R(EAX))};
         },
         OP_ADD, 1, [] { copts.x86_processor = 1; }},
        {"INC; DEC",
         [] {
             // The steps cancel, so just the RETN is left and it is the first opcode found.
             return std::vector<Inst *>{X(OP_INC, SZ_DWORD, R(EAX)), X(OP_DEC, SZ_DWORD, R(EAX))};
         },
         OP_RETN, 0, [] { copts.x86_processor = 1; }},
        // the carry from before both is read after them
        {"CMP; INC; INC; ADC",
         [] {
             return std::vector<Inst *>{X(OP_CMP, SZ_DWORD, R(EDX), R(EBX)), X(OP_INC, SZ_DWORD, R(EAX)),
                                        X(OP_INC, SZ_DWORD, R(EAX)), X(OP_ADC, SZ_DWORD, R(ECX), I(0))};
         },
         OP_CMP, 4, [] { copts.x86_processor = 1; }},
        {"AND AX, 0xFF clears AH", [] { return std::vector<Inst *>{X(OP_AND, SZ_WORD, R(EAX), I(0xFF))}; }, OP_XOR, 1,
         none},
        {"AND EAX, 0xFF is a MOVZX", [] { return std::vector<Inst *>{X(OP_AND, SZ_DWORD, R(EAX), I(0xFF))}; }, OP_MOVZX,
         1, [] { copts.use_movsx_movzx = 1; }},
        {"AND ESI, 0xFF has no byte register", [] { return std::vector<Inst *>{X(OP_AND, SZ_DWORD, R(6), I(0xFF))}; },
         OP_AND, 1, [] { copts.use_movsx_movzx = 1; }},
        {"MOV EAX, -1 is an OR", [] { return std::vector<Inst *>{X(OP_MOV, SZ_DWORD, R(EAX), I(0xFFFFFFFFu))}; }, OP_OR,
         1, none},
        {"MOV [m], 0 is an AND for size", [] { return std::vector<Inst *>{X(OP_MOV, SZ_DWORD, M(EBP, -4), I(0))}; },
         OP_AND, 1, [] { copts.optimize_for_size = 1; }},
        {"MOV [reg], 0 for size", [] { return std::vector<Inst *>{X(OP_MOV, SZ_DWORD, M(EBX, 4), I(0))}; }, OP_AND, 1,
         [] { copts.optimize_for_size = 1; }},
        // the AND would read a volatile object
        {"volatile MOV [reg], 0 stays for size",
         [] { return std::vector<Inst *>{X(OP_MOV, SZ_DWORD, VM(EBX, 4), I(0))}; }, OP_MOV, 1,
         [] { copts.optimize_for_size = 1; }},
        {"MOV [m], 0 stays for speed", [] { return std::vector<Inst *>{X(OP_MOV, SZ_DWORD, M(EBX, 4), I(0))}; }, OP_MOV,
         1, none},
        {"XOR; ADD is a load",
         [] {
             // Adding to a cleared register gives the added value, so MOV EAX, [EBX] does the work
             // of both once the flags are dead.
             return std::vector<Inst *>{X(OP_XOR, SZ_DWORD, R(EAX), R(EAX)), X(OP_ADD, SZ_DWORD, R(EAX), M(EBX))};
         },
         OP_MOV, 1, none},
        // the load would read through the cleared register
        {"XOR; ADD through the register",
         [] {
             return std::vector<Inst *>{X(OP_XOR, SZ_DWORD, R(EAX), R(EAX)), X(OP_ADD, SZ_DWORD, R(EAX), M(EAX))};
         },
         OP_XOR, 2, none},
        {"LEA of a register is a copy", [] { return std::vector<Inst *>{X(OP_LEA, SZ_DWORD, R(EAX), M(EBX))}; }, OP_MOV,
         1, none},
        {"LEA; ADD register",
         [] {
             // The sum EBX+4+ECX is still one address: base, index and displacement.
             return std::vector<Inst *>{X(OP_LEA, SZ_DWORD, R(EAX), M(EBX, 4)), X(OP_ADD, SZ_DWORD, R(EAX), R(ECX))};
         },
         OP_LEA, 1, none},
        // ADD EAX, EAX doubles the sum; no address of the old EAX gives that
        {"LEA; ADD itself",
         [] {
             return std::vector<Inst *>{X(OP_LEA, SZ_DWORD, R(EAX), M(EBX, 4)), X(OP_ADD, SZ_DWORD, R(EAX), R(EAX))};
         },
         OP_LEA, 2, none},
        {"LEA; LEA from it",
         [] {
             // The first LEA has to stay because EAX still holds its sum after the second, which
             // writes ECX. The row counts instructions and does not check the address the second
             // one ends up with.
             return std::vector<Inst *>{X(OP_LEA, SZ_DWORD, R(EAX), M(EBX, 4)), X(OP_LEA, SZ_DWORD, R(ECX), M(EAX, 8))};
         },
         OP_LEA, 2, none},
        {"MOVZX byte; MOVZX word",
         [] {
             // After the first extension EAX is at most 255, so extending its low word again
             // changes nothing.
             return std::vector<Inst *>{X(OP_MOVZX, SZ_BYTE, R(EAX), M(EBX), Oper{}, kNoCC, SZ_DWORD),
                                        X(OP_MOVZX, SZ_WORD, R(EAX), R(EAX), Oper{}, kNoCC, SZ_DWORD)};
         },
         OP_MOVZX, 1, none},
        // the MOVZX cuts off the sign the MOVSX spread
        {"MOVSX byte; MOVZX word",
         [] {
             // For a byte of 0x80 the MOVSX gives 0xFFFFFF80 and the MOVZX then 0x0000FF80.
             // Neither instruction alone gives that.
             return std::vector<Inst *>{X(OP_MOVSX, SZ_BYTE, R(EAX), M(EBX), Oper{}, kNoCC, SZ_DWORD),
                                        X(OP_MOVZX, SZ_WORD, R(EAX), R(EAX), Oper{}, kNoCC, SZ_DWORD)};
         },
         OP_MOVSX, 2, none},
        // the extension writes only AX: EAX's upper half is the MOV's
        {"MOV; MOVZX of its byte into AX",
         [] {
             // With EBX at 0x12345678 the pair leaves 0x12340078, while a single extension from BL
             // into EAX would leave 0x00000078.
             return std::vector<Inst *>{X(OP_MOV, SZ_DWORD, R(EAX), R(EBX)),
                                        X(OP_MOVZX, SZ_BYTE, R(EAX), R(EAX), Oper{}, kNoCC, SZ_WORD)};
         },
         OP_MOV, 2, none},
        {"MOV; MOVZX of its byte",
         [] {
             // Here the extension overwrites all of EAX, so it can read BL directly and the copy
             // is not needed.
             return std::vector<Inst *>{X(OP_MOV, SZ_DWORD, R(EAX), R(EBX)),
                                        X(OP_MOVZX, SZ_BYTE, R(EAX), R(EAX), Oper{}, kNoCC, SZ_DWORD)};
         },
         OP_MOVZX, 1, none},
        {"MOV; MOVSX of a constant's byte",
         [] {
             // The low byte of 0x180 is 0x80, whose sign extension is 0xFFFFFF80, so the result is
             // a constant and one load is enough.
             return std::vector<Inst *>{X(OP_MOV, SZ_DWORD, R(EAX), I(0x180)),
                                        X(OP_MOVSX, SZ_BYTE, R(EAX), R(EAX), Oper{}, kNoCC, SZ_DWORD)};
         },
         OP_MOV, 1, none},
        {"FLD ST(2); FSUBP",
         [] {
             // After the push the old top is ST(1). The pair subtracts the old ST(2) from it and
             // pops the copy, which FSUB with ST(2) as source does without a push.
             return std::vector<Inst *>{X(OP_FLD, SZ_NONE, FP(2)), X(OP_FSUBP, SZ_NONE, FP(1), FP(0))};
         },
         OP_FSUB, 1, none},
        {"FILD; FADDP on the Pentium",
         [] {
             // The integer is added to the old top straight from memory, so it needs no stack
             // slot. The next row expects the reversed division to stay as two instructions.
             return std::vector<Inst *>{X(OP_FILD, SZ_DWORD, M(EBX)), X(OP_FADDP, SZ_NONE, FP(1), FP(0))};
         },
         OP_FIADD, 1, [] { copts.x86_processor = 1; }},
        {"FILD; FDIVRP stays",
         [] {
             return std::vector<Inst *>{X(OP_FILD, SZ_DWORD, M(EBX)), X(OP_FDIVRP, SZ_NONE, FP(1), FP(0))};
         },
         OP_FILD, 2, [] { copts.x86_processor = 1; }},
        {"FLD ST; FCOMP ST(2)",
         [] {
             // The push moves the numbering by one: ST(2) as seen by the FCOMP is the old ST(1).
             // Comparing without the copy also means there is nothing to pop.
             return std::vector<Inst *>{X(OP_FLD, SZ_NONE, FP(0)), X(OP_FCOMP, SZ_NONE, FP(2))};
         },
         OP_FCOM, 1, none},
        {"FLD ST; FSTP m",
         [] {
             // A store that pops a copy leaves the stack as a store that does not pop.
             return std::vector<Inst *>{X(OP_FLD, SZ_NONE, FP(0)), X(OP_FSTP, SZ_QWORD, M(EBX))};
         },
         OP_FST, 1, none},
        // no FST of ten bytes
        {"FLD ST; FSTP tbyte m",
         [] {
             return std::vector<Inst *>{X(OP_FLD, SZ_NONE, FP(0)), X(OP_FSTP, SZ_TBYTE, M(EBX))};
         },
         OP_FLD, 2, none},
        {"FLD m; FSTP ST",
         [] {
             // The loaded value is popped at once, so neither instruction has a lasting effect.
             return std::vector<Inst *>{X(OP_FLD, SZ_QWORD, M(EBP, -8)), X(OP_FSTP, SZ_NONE, FP(0))};
         },
         OP_RETN, 0, none},
        {"FLD [reg]; FSTP ST",
         [] {
             return std::vector<Inst *>{X(OP_FLD, SZ_QWORD, M(EBX)), X(OP_FSTP, SZ_NONE, FP(0))};
         },
         OP_RETN, 0, none},
        {"volatile FLD [reg]; FSTP ST reads it still",
         [] {
             // Reading a volatile object counts as an effect in itself, even when the value is
             // thrown away.
             return std::vector<Inst *>{X(OP_FLD, SZ_QWORD, VM(EBX)), X(OP_FSTP, SZ_NONE, FP(0))};
         },
         OP_FLD, 2, none},
        {"MOV m, 5; MOV m, 6",
         [] {
             // The 5 is overwritten before anything reads it, so one store is enough.
             return std::vector<Inst *>{X(OP_MOV, SZ_DWORD, M(EBP, -8), I(5)), X(OP_MOV, SZ_DWORD, M(EBP, -8), I(6))};
         },
         OP_MOV, 1, none},
        {"MOV [reg], 5; MOV [reg], 5",
         [] {
             return std::vector<Inst *>{X(OP_MOV, SZ_DWORD, M(EAX), I(5)), X(OP_MOV, SZ_DWORD, M(EAX), I(5))};
         },
         OP_MOV, 1, none},
        {"volatile MOV [reg], 5; MOV [reg], 5 both store",
         [] {
             // Both stores must happen for a volatile object, although they write the same value.
             return std::vector<Inst *>{X(OP_MOV, SZ_DWORD, VM(EAX), I(5)), X(OP_MOV, SZ_DWORD, VM(EAX), I(5))};
         },
         OP_MOV, 2, none},
        {"MOV ECX, [reg]; MOV [reg], ECX",
         [] {
             // The store would write back what the load has just read from the same address, so
             // the load alone is left.
             return std::vector<Inst *>{X(OP_MOV, SZ_DWORD, R(ECX), M(EAX)), X(OP_MOV, SZ_DWORD, M(EAX), R(ECX))};
         },
         OP_MOV, 1, none},
        {"volatile MOV ECX, [reg]; MOV [reg], ECX stores again",
         [] {
             return std::vector<Inst *>{X(OP_MOV, SZ_DWORD, R(ECX), VM(EAX)), X(OP_MOV, SZ_DWORD, VM(EAX), R(ECX))};
         },
         OP_MOV, 2, none},
        {"FXCH; FCMOV; FSTP",
         [] {
             // With a on top and b below, the three leave a when B holds and b otherwise. Without
             // the exchange, moving b over a when B does not hold gives the same, so the FXCH can
             // go.
             return std::vector<Inst *>{X(OP_FXCH, SZ_NONE, FP(1)), X(OP_FCMOVCC, SZ_NONE, FP(0), FP(1), Oper{}, kB),
                                        X(OP_FSTP, SZ_NONE, FP(1))};
         },
         OP_FCMOVCC, 2, none},
        // with two moves the value moves when either condition holds
        {"FXCH; two FCMOVs; FSTP",
         [] {
             // Inverted, b would have to move when both conditions fail, which two separate moves
             // cannot express.
             return std::vector<Inst *>{X(OP_FXCH, SZ_NONE, FP(1)), X(OP_FCMOVCC, SZ_NONE, FP(0), FP(1), Oper{}, kB),
                                        X(OP_FCMOVCC, SZ_NONE, FP(0), FP(1), Oper{}, kE), X(OP_FSTP, SZ_NONE, FP(1))};
         },
         OP_FXCH, 4, none},
        {"MOVQ MM0, MM0", [] { return std::vector<Inst *>{X(OP_MOVQ, SZ_QWORD, MM(0), MM(0))}; }, OP_RETN, 0, none},
        // MOVQ into an XMM register clears its upper half
        {"MOVQ XMM0, XMM0", [] { return std::vector<Inst *>{X(OP_MOVQ, SZ_QWORD, XMM(0), XMM(0))}; }, OP_MOVQ, 1, none},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        // Wipes what the previous row chose, so it has to come before this row's own options.
        std::memset(&copts, 0, sizeof copts);
        r.options();
        for (Inst *i : r.build())
            Add(i);
        Add(X(OP_RETN, SZ_NONE));
        Run();
        std::vector<uint16_t> left = Opcodes();
        // Guards front() and the subtraction below, both of which need at least one instruction.
        ASSERT_FALSE(left.empty());
        EXPECT_EQ(left.front(), r.want);
        EXPECT_EQ(left.size() - 1, r.left);
    }
    std::memset(&copts, 0, sizeof copts);
}

TEST_F(PeepholeTest, AJumpOverAMoveBecomesAConditionalMove)
{
    // A signed int object, whose size bounds what may be read without the condition being checked.
    Object *word = Obj("word", 0, reinterpret_cast<Type *>(&stsignedint));
    struct Row {
        const char *text;
        bool useCmov;
        int8_t size;
        Oper source;
        bool formed;
    };
    auto global = [](Object *o, int32_t disp) {
        // The operand is returned by value because m lives just for this call.
        Oper m;
        return *MemClassOp(&m, OmMem, o, disp, -1, -1, 0, 0);
    };
    // The object has four bytes. A DWORD at 0 reads bytes 0 to 3 and is inside, at 2 it reads 2 to
    // 5, and at 4 none of its bytes belong to the object. Nothing is known about the memory behind
    // EBX. The byte row fails because CMOV has no byte form.
    const Row rows[] = {
        {"constant", true, SZ_DWORD, I(5), true},
        {"off", false, SZ_DWORD, I(5), false},
        {"byte", true, SZ_BYTE, I(5), false},
        {"register", true, SZ_DWORD, R(EDX), true},
        {"inside the object", true, SZ_DWORD, global(word, 0), true},
        // read whether or not the condition holds: past the object's end
        // it may fault
        {"past the object", true, SZ_DWORD, global(word, 4), false},
        {"straddling its end", true, SZ_DWORD, global(word, 2), false},
        {"through a pointer", true, SZ_DWORD, M(EBX), false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        copts.use_cmov = r.useCmov;
        uint32_t l = CodeGen_NewLabel();
        Add(X(OP_CMP, SZ_DWORD, R(ECX), R(EBX)));
        // JL skips the MOV, so the move happens on the inverse condition, which is why GE is
        // expected on the CMOV.
        Jcc(kL, l);
        Add(X(OP_MOV, r.size, R(EAX), r.source));
        Add(Label(l));
        Add(X(OP_RETN, SZ_NONE));
        Run();
        Inst *cmov = nullptr;
        for (Inst *i = InstList.first; i; i = i->next)
            if (i->opcode == OP_CMOVCC)
                cmov = i;
        // Stops here when the pointer and the expectation disagree; in the rows without a CMOV the
        // checks below are skipped.
        ASSERT_EQ(cmov != nullptr, r.formed);
        if (cmov) {
            EXPECT_EQ(cmov->cc, kGE);
            // no immediate form: the constant comes from the pool
            EXPECT_NE(cmov->op[1].opclass, OcConstant);
        }
    }
    copts.use_cmov = 0;
}

TEST_F(PeepholeTest, EqualTailsAreKeptOnce)
{
    // X; RET; L: X; RET for size: the first copy goes and the code before
    // it runs on into L
    {
        copts.optimize_for_size = 1;
        uint32_t l = CodeGen_NewLabel();
        Add(X(OP_CMP, SZ_DWORD, R(ECX), R(EBX)));
        Jcc(kE, l);
        Add(X(OP_MOV, SZ_DWORD, R(EAX), R(EDX)));
        Add(X(OP_RETN, SZ_NONE));
        Add(Label(l));
        Add(X(OP_MOV, SZ_DWORD, R(EAX), R(EDX)));
        Add(X(OP_RETN, SZ_NONE));
        Run();
        // The JE stays even though its label now follows it directly.
        EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{OP_CMP, OP_JCC, OP_LABEL, OP_MOV, OP_RETN}));
        copts.optimize_for_size = 0;
    }
    // the same without optimizing for size: the exits are RETs, not a jump
    // and its label, so both copies stay
    {
        ResetInsts();
        uint32_t l = CodeGen_NewLabel();
        Add(X(OP_CMP, SZ_DWORD, R(ECX), R(EBX)));
        Jcc(kE, l);
        Add(X(OP_MOV, SZ_DWORD, R(EAX), R(EDX)));
        Add(X(OP_RETN, SZ_NONE));
        Add(Label(l));
        Add(X(OP_MOV, SZ_DWORD, R(EAX), R(EDX)));
        Add(X(OP_RETN, SZ_NONE));
        Run();
        // Seven is the full list as built: the CMP, the jump, the label, two MOVs and two RETNs.
        EXPECT_EQ(Opcodes().size(), 7u);
    }
    // X; JMP L; Y; X; L: at any level: the jump goes to a new label before
    // the second X
    {
        ResetInsts();
        uint32_t l = CodeGen_NewLabel(), m = CodeGen_NewLabel();
        // X is the MOV into EAX and Y the MOV into ECX.
        Add(X(OP_CMP, SZ_DWORD, R(ECX), R(EBX)));
        Jcc(kE, m);
        Add(X(OP_MOV, SZ_DWORD, R(EAX), R(EDX)));
        Jmp(l);
        Add(Label(m));
        Add(X(OP_MOV, SZ_DWORD, R(ECX), R(EDX)));
        Add(X(OP_MOV, SZ_DWORD, R(EAX), R(EDX)));
        Add(Label(l));
        Add(X(OP_RETN, SZ_NONE));
        Run();
        // Three MOVs go in, and two must be left: Y and one copy of X. Counting them leaves open
        // where the new label stands.
        size_t movs = 0;
        for (uint16_t op : Opcodes())
            movs += op == OP_MOV;
        EXPECT_EQ(movs, 2u);
    }
}

TEST_F(PeepholeTest, ASavedRegisterTheBodyNeverWritesKeepsOnlyItsSlot)
{
    Object function{};
    // Points the global at a local object for the run. It is set back to null at the end because
    // the object dies with the test.
    CScope_CurrentFunction = &function;
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        ResetInsts();
        copts.new_peepholer = on;
        copts.opt_dead_assignments = 1;
        // The flag marks this PUSH and the matching POP as the save and restore of a register, not
        // as ordinary stack traffic.
        Add(X(OP_PUSH, SZ_DWORD, R(EBX)))->flags |= INST_SAVERESTORE;
        Add(X(OP_SUB, SZ_DWORD, R(ESP_), I(8)));
        Add(X(OP_MOV, SZ_DWORD, R(EAX), R(EBX)));  // read, never written
        Add(X(OP_ADD, SZ_DWORD, R(ESP_), I(8)));
        Add(X(OP_POP, SZ_DWORD, R(EBX)))->flags |= INST_SAVERESTORE;
        Add(X(OP_RETN, SZ_NONE));
        Run();
        if (on) {
            EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{OP_SUB, OP_MOV, OP_ADD, OP_RETN}));
            // The PUSH moved ESP down by 4, and displacements from ESP rely on it. The slot is
            // therefore kept by growing the SUB from 8 to 12 when the PUSH goes.
            EXPECT_EQ(InstList.first->op[1].value, 12u);
        } else {
            // With new_peepholer off nothing changes, even though opt_dead_assignments is still
            // on.
            EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{OP_PUSH, OP_SUB, OP_MOV, OP_ADD, OP_POP, OP_RETN}));
        }
    }
    CScope_CurrentFunction = nullptr;
    copts.new_peepholer = 0;
    copts.opt_dead_assignments = 0;
}

}  // namespace

namespace {

// An FLDZ slot that is overwritten later can be filled by the real load in its place, provided the
// loads can be put in the order in which the slots are pushed.
TEST_F(PeepholeTest, ClearedSlotsThatAreOverwrittenAreLoadedDirectly)
{
    struct Row {
        const char *text;
        int zeros;
        std::vector<uint16_t> stores;  // the FSTP ST(k) after each load
        std::vector<int32_t> loads;    // the loads' displacements left, in order
        int zerosLeft;
    };
    // The loads read [EBX+0], then [EBX+8], and k counts with the loaded value on top, so ST(1) is
    // the topmost cleared slot. In the ascending row [0] lands in the top slot and [8] below it.
    // Pushed directly, the lower slot comes first, which gives the order 8, 0. With three zeros
    // the deepest stays an FLDZ beneath them.
    const Row rows[] = {
        {"ascending", 2, {1, 2}, {8, 0}, 0},
        {"descending", 2, {2, 1}, {0, 8}, 0},
        {"ascending, fewer pairs than slots", 3, {1, 2}, {8, 0}, 1},
        // descending pairs must cover every cleared slot
        {"descending, fewer pairs", 3, {3, 2}, {0, 8}, 3},
        {"out of order", 2, {1, 1}, {0, 8}, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        for (int z = 0; z < r.zeros; ++z)
            Add(X(OP_FLDZ, SZ_NONE));
        // Steps by one double per pair, so a displacement found afterwards tells which pair a load
        // came from.
        int32_t disp = 0;
        for (uint16_t k : r.stores) {
            Add(X(OP_FLD, SZ_QWORD, M(EBX, disp)));
            Add(X(OP_FSTP, SZ_NONE, FP(k)));
            disp += 8;
        }
        Add(X(OP_RETN, SZ_NONE));
        Run();
        // Just the remaining loads and zeros are collected, as together they show which slots were
        // filled directly.
        std::vector<int32_t> loads;
        int zeros = 0;
        for (Inst *i = InstList.first; i; i = i->next) {
            if (i->opcode == OP_FLD)
                loads.push_back(i->op[0].disp);
            zeros += i->opcode == OP_FLDZ;
        }
        EXPECT_EQ(loads, r.loads);
        EXPECT_EQ(zeros, r.zerosLeft);
    }
}

}  // namespace

namespace {

// FLD ST(0), work on the copy, FSTP ST(1): the work is done on the original
// itself when nothing between touches it; an operand below the original
// then names it one nearer the top. The depths are the top index before
// each instruction (8 empty).
TEST_F(PeepholeTest, ACopyWrittenBackOverItsOriginalIsWorkedOnInPlace)
{
    struct Step {
        uint16_t opcode;
        int reg;   // ST(reg) as first operand, -1 memory, -2 none
        int reg2;  // ST(reg2) as second operand, -1 none
        // A push lowers the top index by one, so 7 means one value on the stack and 6 means two.
        int8_t depth;
    };
    struct Row {
        const char *text;
        std::vector<Step> code, left;
    };
    // In the second row a is on top of b. After the FLD the copy is ST(0), a is ST(1) and b is
    // ST(2), so FADD 0, 2 gives a+b. Without the copy b is ST(1), and the index falls from 2 to 1
    // while the depth rises from 5 to 6. Operands that stay above the original, as in the FADDP
    // row, keep their numbers. In the last row the store goes to b, so a must survive on top.
    const Row rows[] = {
        {"with memory", {{OP_FLD, 0, -1, 7}, {OP_FMUL, -1, -1, 6}, {OP_FSTP, 1, -1, 6}}, {{OP_FMUL, -1, -1, 7}}},
        {"a value below the original",
         {{OP_FLD, 0, -1, 6}, {OP_FADD, 0, 2, 5}, {OP_FSTP, 1, -1, 5}},
         {{OP_FADD, 0, 1, 6}}},
        {"a push and pop above the copy",
         {{OP_FLD, 0, -1, 7}, {OP_FLD1, -2, -1, 6}, {OP_FADDP, 1, 0, 5}, {OP_FSTP, 1, -1, 6}},
         {{OP_FLD1, -2, -1, 7}, {OP_FADDP, 1, 0, 6}}},
        // the original is read: the copy is needed
        {"the original read",
         {{OP_FLD, 0, -1, 7}, {OP_FADD, 0, 1, 6}, {OP_FSTP, 1, -1, 6}},
         {{OP_FLD, 0, -1, 7}, {OP_FADD, 0, 1, 6}, {OP_FSTP, 1, -1, 6}}},
        // the copy went to memory; the value written back is another one
        {"the copy popped",
         {{OP_FLD, 0, -1, 7}, {OP_FISTP, -1, -1, 6}, {OP_FLD1, -2, -1, 7}, {OP_FSTP, 1, -1, 6}},
         {{OP_FLD, 0, -1, 7}, {OP_FISTP, -1, -1, 6}, {OP_FLD1, -2, -1, 7}, {OP_FSTP, 1, -1, 6}}},
        {"written back elsewhere",
         {{OP_FLD, 0, -1, 6}, {OP_FCHS, -2, -1, 5}, {OP_FSTP, 2, -1, 5}},
         {{OP_FLD, 0, -1, 6}, {OP_FCHS, -2, -1, 5}, {OP_FSTP, 2, -1, 5}}},
    };
    // Turns the number codes of a Step into operands; the memory operand is the same address each
    // time.
    auto operand = [](int reg) { return reg >= 0 ? FP(uint16_t(reg)) : reg == -1 ? M(EBX, 8) : Oper{}; };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        for (const Step &c : r.code) {
            Inst *i = Add(X(c.opcode, c.reg == -1 ? SZ_QWORD : SZ_NONE, operand(c.reg),
                            c.reg2 >= 0 ? FP(uint16_t(c.reg2)) : Oper{}));
            // The depth is set by hand on each node. The expected lists carry depths too, so a
            // rewrite also has to bring them up to date.
            i->fpDepth = c.depth;
        }
        Add(X(OP_RETN, SZ_NONE));
        Run();
        std::vector<std::string> left, want;
        // Both lists are turned into strings of one form, so a single comparison covers opcode,
        // operands and depth.
        auto text = [](uint16_t opcode, int reg, int reg2, int depth) {
            return std::to_string(opcode) + " " + std::to_string(reg) + "," + std::to_string(reg2) + " @" +
                   std::to_string(depth);
        };
        // Reverses the operand lambda: an ST register gives its number, another operand that is
        // not empty gives -1, and an empty first operand gives -2.
        for (Inst *i = InstList.first; i; i = i->next)
            if (i->opcode != OP_RETN)
                left.push_back(text(i->opcode,
                                    i->op[0].mode == OmFPReg ? i->op[0].reg
                                    : i->op[0].opclass       ? -1
                                                             : -2,
                                    i->op[1].mode == OmFPReg ? i->op[1].reg : -1, i->fpDepth));
        for (const Step &c : r.left)
            want.push_back(text(c.opcode, c.reg, c.reg2, c.depth));
        EXPECT_EQ(left, want);
    }
}

}  // namespace

namespace {

// x87 pairs that leave the stack as one instruction would, the sign of a
// floating variable changed in memory, a compare of memory after the load
// of it, and pooled zeros loaded by clearing the register.
TEST_F(PeepholeTest, LoadsAndStoresFoldIntoOneInstruction)
{
    // The pool's entries live in the pools the fixture frees.
    struct PoolScope {
        // The pool has to be set up before a row asks for a pooled constant. Ending it in the
        // destructor also covers the early return of a failed ASSERT.
        PoolScope() { ConstPool_Init(); }
        ~PoolScope() { ConstPool_Term(); }
    } pool;
    struct Row {
        const char *text;
        // A std::function, as some rows capture the operands declared below by reference.
        std::function<void()> build;
        std::vector<uint16_t> want;  // before the RETN
    };
    // The first two are different frame slots. The last two name the same address and differ just
    // in the volatile mark.
    const Oper d = M(EBP, -8), other = M(EBP, -16), pointed = M(EBX, 8), volatilePointed = VM(EBX, 8);
    const std::vector<Row> rows = {
        {"FADD ST(2); FSTP ST(2)",
         [] {
             // The sum is written to ST(2) and the top popped, which is what FADDP to ST(2) does
             // by itself.
             Add(X(OP_FADD, SZ_NONE, FP(2)));
             Add(X(OP_FSTP, SZ_NONE, FP(2)));
         },
         {OP_FADDP}},
        {"FADD ST(2); FSTP ST(1)",
         [] {
             // Here the sum goes to ST(1) and ST(2) must keep its value, so FADDP to ST(2) would
             // write the wrong slot.
             Add(X(OP_FADD, SZ_NONE, FP(2)));
             Add(X(OP_FSTP, SZ_NONE, FP(1)));
         },
         {OP_FADD, OP_FSTP}},
        {"FSTP ST(2); FLD ST(1)",
         [] {
             // After the pop the slot just written is ST(1), so the load pushes the same value
             // again. An FST to ST(2) without the pop leaves the same stack.
             Add(X(OP_FSTP, SZ_NONE, FP(2)));
             Add(X(OP_FLD, SZ_NONE, FP(1)));
         },
         {OP_FST}},
        {"FSTP ST(2); FLD ST(2)",
         [] {
             // After the pop ST(2) is the slot below the one written, so a different value is
             // pushed.
             Add(X(OP_FSTP, SZ_NONE, FP(2)));
             Add(X(OP_FLD, SZ_NONE, FP(2)));
         },
         {OP_FSTP, OP_FLD}},
        {"FLD m; FCHS; FSTP m",
         [&] {
             // Changing the sign flips one bit, which an integer XOR can do in memory without the
             // x87 stack.
             Add(X(OP_FLD, SZ_QWORD, d));
             Add(X(OP_FCHS, SZ_NONE));
             Add(X(OP_FSTP, SZ_QWORD, d));
         },
         {OP_XOR}},
        {"FLD m; FABS; FSTP m",
         [&] {
             // The absolute value clears the sign bit, hence an AND. A float is a single DWORD, so
             // the mask applies to the slot itself.
             Add(X(OP_FLD, SZ_DWORD, d));
             Add(X(OP_FABS, SZ_NONE));
             Add(X(OP_FSTP, SZ_DWORD, d));
         },
         {OP_AND}},
        {"FLD [reg]; FCHS; FSTP [reg]",
         [&] {
             Add(X(OP_FLD, SZ_QWORD, pointed));
             Add(X(OP_FCHS, SZ_NONE));
             Add(X(OP_FSTP, SZ_QWORD, pointed));
         },
         {OP_XOR}},
        {"CMP [reg], ECX; MOV EAX, [reg]",
         [&] {
             // Loading first lets the CMP use EAX, so memory is read once. The MOV writes no
             // flags, and the compare still comes last.
             Add(X(OP_CMP, SZ_DWORD, pointed, R(ECX)));
             Add(X(OP_MOV, SZ_DWORD, R(EAX), pointed));
         },
         {OP_MOV, OP_CMP}},
        // a volatile object through a pointer: read and written as written
        {"volatile FLD [reg]; FCHS; FSTP [reg]",
         [&] {
             Add(X(OP_FLD, SZ_QWORD, volatilePointed));
             Add(X(OP_FCHS, SZ_NONE));
             Add(X(OP_FSTP, SZ_QWORD, volatilePointed));
         },
         {OP_FLD, OP_FCHS, OP_FSTP}},
        {"volatile CMP [reg], ECX; MOV EAX, [reg]",
         [&] {
             // Loading first would read the object once where the source reads it twice.
             Add(X(OP_CMP, SZ_DWORD, volatilePointed, R(ECX)));
             Add(X(OP_MOV, SZ_DWORD, R(EAX), volatilePointed));
         },
         {OP_CMP, OP_MOV}},
        {"FLD m; FCHS; FSTP elsewhere",
         [&] {
             // The source slot has to keep its sign, so changing it in place would be wrong.
             Add(X(OP_FLD, SZ_QWORD, d));
             Add(X(OP_FCHS, SZ_NONE));
             Add(X(OP_FSTP, SZ_QWORD, other));
         },
         {OP_FLD, OP_FCHS, OP_FSTP}},
        // the XOR would change flags a later jump reads
        {"FLD m; FCHS; FSTP m with the flags read",
         [&] {
             uint32_t l = CodeGen_NewLabel();
             Add(X(OP_CMP, SZ_DWORD, R(EAX), R(ECX)));
             Add(X(OP_FLD, SZ_QWORD, d));
             Add(X(OP_FCHS, SZ_NONE));
             Add(X(OP_FSTP, SZ_QWORD, d));
             Jcc(kE, l);
             Add(Label(l));
         },
         {OP_CMP, OP_FLD, OP_FCHS, OP_FSTP, OP_JCC, OP_LABEL}},
        {"CMP m, ECX; MOV EAX, m",
         [&] {
             Add(X(OP_CMP, SZ_DWORD, d, R(ECX)));
             Add(X(OP_MOV, SZ_DWORD, R(EAX), d));
         },
         {OP_MOV, OP_CMP}},
        {"CMP m, EAX; MOV EAX, m",
         [&] {
             // EAX is an operand of the compare, so a load placed ahead of it would destroy the
             // value to be compared.
             Add(X(OP_CMP, SZ_DWORD, d, R(EAX)));
             Add(X(OP_MOV, SZ_DWORD, R(EAX), d));
         },
         {OP_CMP, OP_MOV}},
        {"CMP byte m, AH; MOVZX EAX, m",
         [&] {
             // Register 4 at byte size is AH, a part of the EAX that the MOVZX overwrites.
             Add(X(OP_CMP, SZ_BYTE, d, R(4)));
             Add(X(OP_MOVZX, SZ_BYTE, R(EAX), d, Oper{}, kNoCC, SZ_DWORD));
         },
         {OP_CMP, OP_MOVZX}},
        {"CMP byte m, 1; MOVZX ESI, m",
         [&] {
             // After the swap the compare would need the low byte of ESI, which has no byte
             // register.
             Add(X(OP_CMP, SZ_BYTE, d, I(1)));
             Add(X(OP_MOVZX, SZ_BYTE, R(6), d, Oper{}, kNoCC, SZ_DWORD));
         },
         {OP_CMP, OP_MOVZX}},
        {"CMP byte m, 1; MOVZX EDX, m",
         [&] {
             // EDX does have one, DL, so the load can go first and the compare can read the
             // register.
             Add(X(OP_CMP, SZ_BYTE, d, I(1)));
             Add(X(OP_MOVZX, SZ_BYTE, R(EDX), d, Oper{}, kNoCC, SZ_DWORD));
         },
         {OP_MOVZX, OP_CMP}},
        {"MOVQ MM1, pooled 0",
         [] {
             // A register is cleared by PXOR with itself, without a load from the pool.
             Oper zero;
             ConstPool_LongConstOp(&zero, 0, 0, &stsignedlonglong);
             Add(X(OP_MOVQ, SZ_QWORD, MM(1), zero));
         },
         {OP_PXOR}},
        {"MOVS XMM2, pooled 0.0",
         [] {
             Oper zero;
             ConstPool_FloatConstOp(&zero, 0.0L, &stdouble);
             Add(X(OP_MOVS, SZ_QWORD, XMM(2), zero));
         },
         {OP_XORP}},
        {"MOVUPS XMM1, a 16-byte pooled image",
         [] {
             // MOVAPS needs an address that is a multiple of 16. The 16-byte image is expected to
             // qualify and the 8-byte one in the next row is not.
             Oper v;
             ConstPool_XMMIntConstOp(&v, 0, 0, 1, 0, &stsignedint, 16);
             Add(X(OP_MOVUP, SZ_DWORD, XMM(1), v));
         },
         {OP_MOVAP}},
        {"MOVUPS XMM1, an 8-byte pooled image",
         [] {
             Oper v;
             ConstPool_LongConstOp(&v, 1, 0, &stsignedlonglong);
             Add(X(OP_MOVUP, SZ_DWORD, XMM(1), v));
         },
         {OP_MOVUP}},
        // the image of -0.0 has its sign bit set
        {"MOVS XMM2, pooled -0.0",
         [] {
             // Clearing the register would give +0.0, which differs from this image in the sign
             // bit.
             Oper zero;
             ConstPool_FloatConstOp(&zero, -0.0L, &stdouble);
             Add(X(OP_MOVS, SZ_QWORD, XMM(2), zero));
         },
         {OP_MOVS}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ResetInsts();
        r.build();
        Add(X(OP_RETN, SZ_NONE));
        Run();
        // The table is const, so the closing RETN is added to a copy.
        std::vector<uint16_t> want = r.want;
        want.push_back(OP_RETN);
        EXPECT_EQ(Opcodes(), want);
    }
    // The sign is in the high DWORD of a double; the compare reads the
    // register it was loaded into.
    ResetInsts();
    Add(X(OP_FLD, SZ_QWORD, d));
    Add(X(OP_FCHS, SZ_NONE));
    Add(X(OP_FSTP, SZ_QWORD, d));
    Add(X(OP_RETN, SZ_NONE));
    Run();
    ASSERT_EQ(InstList.first->opcode, OP_XOR);
    // The double occupies EBP-8 to EBP-1 with its low half first, so the high DWORD is at EBP-4
    // and bit 31 of it is the sign.
    EXPECT_EQ(InstList.first->op[0].disp, -8 + 4);
    EXPECT_EQ(InstList.first->op[1].value, 0x80000000u);
    ResetInsts();
    Add(X(OP_CMP, SZ_DWORD, d, R(ECX)));
    Add(X(OP_MOV, SZ_DWORD, R(EAX), d));
    Add(X(OP_RETN, SZ_NONE));
    Run();
    // The MOV now comes first, and the second instruction must be the compare before its operand
    // is read.
    ASSERT_EQ(InstList.first->next->opcode, OP_CMP);
    EXPECT_EQ(InstList.first->next->op[0].mode, OmReg);
    EXPECT_EQ(InstList.first->next->op[0].reg, EAX);
}

}  // namespace
