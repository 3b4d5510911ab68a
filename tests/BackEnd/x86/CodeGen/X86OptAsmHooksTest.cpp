// What the back end tells the optimizer of inline-asm statements: the
// effects record of one instruction, the operand a propagated value takes,
// and the copy of a statement.
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "BackEnd/x86/CodeGen/X86Opt.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroHooks.h"

#include <string>
#include <vector>

namespace {

// Builds single inline-asm statements by hand and checks three hooks on them:
// X86Opt_GetAsmEffects, X86Opt_PropagateConstIntoAsm and X86Opt_CopyAsmStatement. The fixture's
// objects and label serve as operands, and Asm wraps an instruction in the expression and
// statement nodes from which the hooks fetch it. Describe turns an effects record into one line of
// text, so a table row can state the whole expected record. The propagation and copy tests instead
// compare the instruction's operands before and after, because the hook edits the instruction in
// place.
class X86OptAsmHooksTest : public CodeGenTest {
protected:
    void SetUp() override
    {
        CodeGenTest::SetUp();
        x = Obj("x", DATA_KIND_LOCAL, &stsignedint);
        y = Obj("y", DATA_KIND_LOCAL, &stsignedint);
        g = Obj("g", DATA_KIND_DATA, &stsignedint);
        f = Obj("f", DATA_KIND_FUNCTION, &stsignedint);
        // p is the only pointer and the only register object. Memory operands through it therefore
        // stand for unknown memory, while the same kind of operand on x means the storage of x
        // itself.
        p = Obj("p", DATA_KIND_LOCAL, CDecl_NewPointerType(&stsignedint));
        p->sclass = SCLASS_REGISTER;
        // The number shows up in the expected strings: a jump to this label is described as L7.
        label.number = 7;
    }

    // The statement holding a user-written instruction: volatile unless
    // `optimizable`, as the assembler leaves it outside OPTIMIZE.
    Statement *Asm(uint16_t opcode, int8_t size, Oper a = Oper{}, Oper b = Oper{}, bool optimizable = true)
    {
        auto *inst = static_cast<Inst *>(Mem_GlobalAlloc(sizeof(Inst)));
        *inst = Inst{};
        inst->opcode = opcode;
        inst->size = size;
        inst->size2 = SZ_NONE;
        // Only a conditional jump carries a condition code; for other opcodes the field must say
        // that there is none.
        inst->cc = opcode == OP_JCC ? 4 : kNoCC;
        inst->op[0] = a;
        inst->op[1] = b;
        NoneOp(&inst->op[2]);
        // An opclass of 0 marks an operand the caller left out. It is turned into a proper empty
        // operand, so that all three slots are initialized whatever the opcode takes.
        if (!a.opclass)
            NoneOp(&inst->op[0]);
        if (!b.opclass)
            NoneOp(&inst->op[1]);
        // A statement built with optimizable false gets the volatile flag, which the effects table
        // expects to see reported as "fixed".
        inst->flags = uint16_t(INST_INLINEASM | (optimizable ? 0 : INST_VOLATILE));
        auto *e = static_cast<ENode *>(Mem_GlobalAlloc(sizeof(ENode)));
        *e = ENode{};
        e->type = EINSTRUCTION;
        // The chain is statement, EINSTRUCTION expression, instruction. InlineAsm_StatementInst
        // follows it back, so the tests can reach the instruction through the statement alone.
        e->payload = inst;
        auto *s = static_cast<Statement *>(Mem_GlobalAlloc(sizeof(Statement)));
        *s = Statement{};
        s->type = ST_ASM;
        s->expr = e;
        return s;
    }
    static Oper Local(Object *o)
    {
        Oper op;
        return *RegClassOp(&op, OmAsmLocal, o, kNoReg, kNoReg);
    }
    static Oper LocalMem(Object *o)
    {
        Oper op;
        // The two -1 arguments mean no base and no index register; the object alone names the
        // memory.
        return *MemClassOp(&op, OmAsmLocalMem, o, 0, -1, -1, 0, 0);
    }
    static Oper Global(Object *o, int32_t disp = 0, int16_t base = -1)
    {
        Oper op;
        // A base other than -1 makes the address depend on a register, and the offset in the
        // effects entry is then expected to be -1 instead of the displacement.
        return *MemClassOp(&op, OmMem, o, disp, base, -1, 0, 0);
    }
    static Oper Name(Object *o)
    {
        Oper op;
        return *NameRefOp(&op, o, 0);
    }
    Oper Jump(int16_t offset = 0)
    {
        Oper op;
        CLabelOp(&op, &label);
        // A nonzero offset makes the target a place beyond the label. The jump is then expected to
        // report that it leaves, as well as naming the label.
        op.labelOffset = offset;
        return op;
    }

    // The record as one line: the flag bytes that are set, then the entries
    // as access:name:offset:size, then the labels by number.
    std::string Describe(Statement *s)
    {
        AsmEffects e;
        X86Opt_GetAsmEffects(s, &e);
        std::string out;
        // The order of this table is the order of the words in the expected strings, so a flag
        // moved here changes the rows that set more than one flag.
        const std::pair<uint8_t, const char *> flags[] = {
            {e.unknownEffects, "unknown"},  {e.writesMemory, "writes"}, {e.readsMemory, "reads"},
            {e.transfersControl, "leaves"}, {e.calls, "calls"},         {e.noFallThrough, "nofall"},
            {e.fixedPosition, "fixed"},     {e.pseudo, "pseudo"}};
        for (const auto &[set, name] : flags)
            if (set)
                out += std::string(out.empty() ? "" : " ") + name;
        for (uint32_t k = 0; k < e.entryCount; ++k) {
            // The rows show the access codes: 0 is a read, 1 a write, 3 an address taken and 4 a
            // read and write. ADD of 5 to the int x thus gives "4:x:0:4", with offset 0 and size
            // 4. An offset of -1 stands for a place in the object that is not known.
            const AsmEffects::Entry &n = e.entries[k];
            out += (out.empty() ? "" : " ") + std::to_string(n.access) + ":" + n.object->name->text + ":" +
                   std::to_string(n.offset) + ":" + std::to_string(n.size);
        }
        for (uint32_t k = 0; k < e.labelCount; ++k)
            out += (out.empty() ? "L" : " L") + std::to_string(e.labels[k]->number);
        return out;
    }

    Object *x = nullptr, *y = nullptr, *g = nullptr, *f = nullptr, *p = nullptr;
    CodeLabel label{};
};

TEST_F(X86OptAsmHooksTest, EffectsOfOneInstruction)
{
    struct Row {
        const char *what;
        Statement *statement;
        // An empty string expects a record with no flag, entry or label at all, as for a move
        // between registers. A missing effect and a superfluous one both fail the comparison.
        const char *expected;
    };
    const Row rows[] = {
        {"a local read", Asm(OP_MOV, SZ_DWORD, R(0), Local(x)), "0:x:0:4"},
        {"a local written", Asm(OP_MOV, SZ_DWORD, Local(x), R(0)), "1:x:0:4"},
        {"a local read and written", Asm(OP_ADD, SZ_DWORD, Local(x), I(5)), "4:x:0:4"},
        // A byte of an int read where an immediate may stand: the whole
        // local and the byte the instruction takes.
        {"a narrower read", Asm(OP_MOV, SZ_BYTE, R(0), Local(x)), "0:x:0:4 0:x:0:1"},
        // A byte stored is no store of the whole local.
        {"a narrower store", Asm(OP_MOV, SZ_BYTE, Local(x), R(0)), "1:x:0:1"},
        {"an address taken by LEA", Asm(OP_LEA, SZ_DWORD, R(0), Local(x)), "3:x:0:4"},
        {"an object's address", Asm(OP_MOV, SZ_DWORD, R(0), Name(g)), "3:g:0:4"},
        {"a global at a displacement", Asm(OP_MOV, SZ_DWORD, R(0), Global(g, 4)), "0:g:4:4"},
        {"a global indexed by a register", Asm(OP_MOV, SZ_DWORD, Global(g, 0, 3), R(0)), "1:g:-1:4"},
        {"through a register pointer, read", Asm(OP_MOV, SZ_DWORD, R(0), LocalMem(p)), "reads 0:p:-1:4"},
        {"through a register pointer, written", Asm(OP_MOV, SZ_DWORD, LocalMem(p), R(0)), "writes 4:p:-1:4"},
        {"a local's own memory", Asm(OP_MOV, SZ_DWORD, LocalMem(x), R(0)), "1:x:0:4"},
        {"memory no object names, read", Asm(OP_MOV, SZ_DWORD, R(0), M(3)), "reads"},
        {"memory no object names, written", Asm(OP_MOV, SZ_DWORD, M(3), R(0)), "writes"},
        {"an address computed without memory", Asm(OP_LEA, SZ_DWORD, R(0), M(3, 4)), ""},
        {"a string copy", Asm(OP_MOVSD, SZ_DWORD), "writes reads"},
        {"a call of a function", Asm(OP_CALL, SZ_NEAR, Name(f)), "calls 3:f:0:0"},
        {"a call through a register", Asm(OP_CALL, SZ_NEAR, R(0)), "leaves calls"},
        {"a software interrupt", Asm(OP_INT3, SZ_NONE), "calls"},
        {"a return", Asm(OP_RET, SZ_NONE), "leaves nofall"},
        {"a jump to a label", Asm(OP_JMP, SZ_NEAR, Jump()), "nofall L7"},
        {"a conditional jump", Asm(OP_JCC, SZ_NEAR, Jump()), "L7"},
        {"a jump through a register", Asm(OP_JMP, SZ_NEAR, R(0)), "leaves nofall"},
        {"a jump past its label ($+n)", Asm(OP_JMP, SZ_NEAR, Jump(5)), "leaves nofall L7"},
        {"a label's address taken", Asm(OP_MOV, SZ_DWORD, R(0), Jump()), "unknown"},
        {"a jump to a function", Asm(OP_JMP, SZ_NEAR, Name(f)), "leaves nofall 3:f:0:0"},
        {"emitted bytes", Asm(OP_DB, SZ_BYTE, I(0x90)), "unknown fixed pseudo"},
        {"a serializing instruction", Asm(OP_CPUID, SZ_NONE), "unknown fixed"},
        {"an instruction outside OPTIMIZE", Asm(OP_MOV, SZ_DWORD, R(0), Local(x), false), "fixed 0:x:0:4"},
        {"a register alone", Asm(OP_MOV, SZ_DWORD, R(0), R(1)), ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(Describe(r.statement), r.expected) << r.what;
    AsmEffects e;
    // Without a statement there is nothing to inspect, so the hook has to give the cautious answer
    // that the effects are unknown.
    X86Opt_GetAsmEffects(nullptr, &e);
    EXPECT_TRUE(e.unknownEffects) << "a statement without an instruction";
}

TEST_F(X86OptAsmHooksTest, DescriptionLeavesTheInstructionAsTheAssemblerMadeIt)
{
    Statement *s = Asm(OP_ADD, SZ_DWORD, Local(x), R(1));
    // This is a copy by value; a reference would show the same instruction after the call and the
    // comparison could not fail.
    Inst before = *InlineAsm_StatementInst(s);
    AsmEffects e;
    X86Opt_GetAsmEffects(s, &e);
    const Inst &after = *InlineAsm_StatementInst(s);
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(after.effects, before.effects);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(after.op[k].flags, before.op[k].flags);
}

ENode *IntConst(int64_t v)
{
    auto *e = static_cast<ENode *>(Mem_GlobalAlloc(sizeof(ENode)));
    *e = ENode{};
    e->type = EINTCONST;
    // The value is split into an unsigned low half and a signed high half. -3 becomes 0xFFFFFFFD
    // and -1, and 1 << 40 becomes 0 and 256, so a test of the low half alone would take the latter
    // for zero.
    e->intval.lo = uint32_t(uint64_t(v));
    e->intval.hi = int32_t(uint64_t(v) >> 32);
    return e;
}

ENode *Ref(Object *o)
{
    auto *e = static_cast<ENode *>(Mem_GlobalAlloc(sizeof(ENode)));
    *e = ENode{};
    e->type = EOBJREF;
    e->object = o;
    return e;
}

TEST_F(X86OptAsmHooksTest, PropagatedValuesTakeTheOperandThatAdmitsThem)
{
    struct Row {
        const char *what;
        Statement *statement;
        ENode *value;
        // With -1 the propagation must be refused, and the loop then checks that all three
        // operands stayed as they were; mode is not looked at.
        int changed;   // the operand that changes, or -1
        uint8_t mode;  // its mode afterwards
    };
    // Size and position both decide. In a byte move -7 fits but 300 does not, and an operand the
    // opcode writes takes neither a constant nor a copy. The copy of y is accepted by MOV and PUSH
    // but not by CMP.
    const Row rows[] = {
        {"a constant read by MOV", Asm(OP_MOV, SZ_DWORD, R(0), Local(x)), IntConst(5), 1, OmConst},
        {"a constant pushed", Asm(OP_PUSH, SZ_DWORD, Local(x)), IntConst(-3), 0, OmConst},
        {"a constant where the opcode writes", Asm(OP_MOV, SZ_DWORD, Local(x), R(0)), IntConst(5), -1, 0},
        {"a constant where no immediate stands", Asm(OP_CMP, SZ_DWORD, Local(x), R(0)), IntConst(5), -1, 0},
        {"a byte constant", Asm(OP_MOV, SZ_BYTE, R(0), Local(x)), IntConst(-7), 1, OmConst},
        {"a constant too wide for a byte", Asm(OP_MOV, SZ_BYTE, R(0), Local(x)), IntConst(300), -1, 0},
        {"a constant past 32 bits", Asm(OP_MOV, SZ_DWORD, R(0), Local(x)), IntConst(int64_t(1) << 40), -1, 0},
        {"a copy read by MOV", Asm(OP_MOV, SZ_DWORD, R(0), Local(x)), Ref(y), 1, OmAsmLocal},
        {"a copy pushed", Asm(OP_PUSH, SZ_DWORD, Local(x)), Ref(y), 0, OmAsmLocal},
        {"a copy into CMP", Asm(OP_CMP, SZ_DWORD, R(0), Local(x)), Ref(y), -1, 0},
        {"a copy into a written operand", Asm(OP_ADD, SZ_DWORD, Local(x), R(0)), Ref(y), -1, 0},
    };
    for (const Row &r : rows) {
        // The hook changes the statement's own instruction, so the state to compare with has to be
        // saved before the call.
        Inst before = *InlineAsm_StatementInst(r.statement);
        X86Opt_PropagateConstIntoAsm(r.statement, x, r.value);
        const Inst &after = *InlineAsm_StatementInst(r.statement);
        for (int k = 0; k < 3; ++k) {
            // Operands other than the expected one must keep both mode and object, which catches a
            // value put in the wrong slot.
            if (k != r.changed) {
                EXPECT_EQ(after.op[k].mode, before.op[k].mode) << r.what << ", operand " << k;
                EXPECT_EQ(after.op[k].ref, before.op[k].ref) << r.what << ", operand " << k;
                continue;
            }
            EXPECT_EQ(after.op[k].mode, r.mode) << r.what;
            if (r.mode == OmConst)
                EXPECT_EQ(after.op[k].value, r.value->intval.lo) << r.what;
            else
                EXPECT_EQ(after.op[k].ref, y) << r.what;
        }
    }
}

TEST_F(X86OptAsmHooksTest, CopyHasItsOwnInstruction)
{
    Statement *s = Asm(OP_MOV, SZ_DWORD, R(0), Local(x));
    // The statement is linked to itself so that its next is not null. A copy that kept the link
    // would fail the check below.
    s->next = s;
    Statement *c = X86Opt_CopyAsmStatement(s);
    ASSERT_NE(c, s);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(c->type, ST_ASM);
    ASSERT_NE(InlineAsm_StatementInst(c), InlineAsm_StatementInst(s));
    // Changing the copy shows that the instruction is not shared: its operand 1 becomes the
    // constant 9, while the original still reads the local x.
    X86Opt_PropagateConstIntoAsm(c, x, IntConst(9));
    EXPECT_EQ(InlineAsm_StatementInst(c)->op[1].mode, OmConst);
    EXPECT_EQ(InlineAsm_StatementInst(s)->op[1].mode, OmAsmLocal);
}

}  // namespace
