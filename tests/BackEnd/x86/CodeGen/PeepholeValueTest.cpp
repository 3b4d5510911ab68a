// Value numbering over instruction lists: constants and copies followed
// through a block, arithmetic folded into moves, redundant moves, and with
// dead assignments on the definitions and stack stores nothing reads.
#include <functional>
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/Peephole.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"

namespace {

// The values are the x86 register numbers, and Text() uses them as indexes into its name table, so
// the two orders must stay the same. In a BYTE operand the number 4 means AH, not ESP, which the
// narrow-read rows rely on.
enum : uint16_t { EAX, ECX, EDX, EBX, ESP_, EBP_, ESI, EDI };

// Fixture for every test below. A test sets the options it needs in copts, builds a short
// instruction list with the helpers, runs the numbering pass over it, and compares the printed
// list with the expected text.
class PeepholeValueTest : public CodeGenTest {
protected:
    // Stands in as the function being compiled. It belongs to the fixture, so a test can change
    // its bodyFlags and the next test, which gets a fresh fixture, starts again from zeros.
    Object function_{};
    void SetUp() override
    {
        // The base class is set up first, so the list, the frame and the options changed below are
        // not overwritten by it afterwards.
        CodeGenTest::SetUp();
        ResetInsts();
        // the frame a function compiled before left names objects gone since
        StackFrame_Reset();
        // The global points into this fixture object, which is destroyed after each test. TearDown
        // therefore has to clear it again.
        CScope_CurrentFunction = &function_;
        // The rows call Peephole_NumberValues directly. This option matters to
        // Peephole_ValueNumbering, which leaves the list alone when it is 0, as the end of
        // DefinitionsNothingReadsGo checks.
        copts.new_peepholer = 1;
    }
    void TearDown() override
    {
        // Cleared before the base class is torn down and the fixture dies, otherwise the global
        // would be left pointing at a destroyed Object.
        CScope_CurrentFunction = nullptr;
        CodeGenTest::TearDown();
    }
    // The list as "mov ecx, 8; retn", NOOPs left out.
    static std::string Text()
    {
        // Names are the 32-bit ones whatever the operand's size. A BYTE move into AL prints as eax
        // and one into AH as esp, so an expected text does not show widths.
        static const char *const regs[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
        // Turns one operand into text by its mode. An operand whose mode is not handled, or whose
        // register number is 8 or more, falls through the tests to the final question mark.
        auto oper = [](const Oper &o) -> std::string {
            if (o.mode == OmReg && o.reg < 8)
                return regs[o.reg];
            if ((o.mode == OmMMReg || o.mode == OmXMMReg) && o.reg < 8)
                return (o.mode == OmMMReg ? "mm" : "xmm") + std::to_string(o.reg);
            // The cast prints constants as signed 32-bit numbers, so all ones in a DWORD reads -1.
            // A constant already cut to a WORD stays positive: the low word of -2 prints as 65534.
            if (o.mode == OmConst)
                return std::to_string(int32_t(o.value));
            if (o.mode == OmMem) {
                // The address is put together as name, base, index and displacement. The parts
                // before the displacement may each be absent, and a plus sign is added when
                // something already stands before the next part.
                std::string m = o.ref && o.ref->name ? o.ref->name->text : "";
                if (o.reg < 8)
                    m += (m.empty() ? "" : "+") + std::string(regs[o.reg]);
                // The scale is kept as a shift count, so M(EDX, 8, ECX, 2) prints its index as
                // ecx*4.
                if (o.index < 8)
                    m += (m.empty() ? "" : "+") + std::string(regs[o.index]) + "*" + std::to_string(1 << o.scale);
                // The displacement is printed even when it is 0, giving [ebx+0]. A negative one
                // brings its own sign, as in [ebp-8], and an address with no registers or name
                // left is the bare number, as in [20].
                return "[" + m + (m.empty() || o.disp < 0 ? "" : "+") + std::to_string(o.disp) + "]";
            }
            // Labels print without their number, so the expected texts do not depend on what
            // CodeGen_NewLabel returned.
            if (o.mode == OmLabel)
                return "l";
            // Constant pool operands end up here, which is why the rows that load them expect a
            // question mark as the source.
            return "?";
        };
        std::string out;
        for (Inst *i = InstList.first; i; i = i->next) {
            // Skipping NOOPs makes an instruction that was blanked in place look the same as one
            // taken out of the list.
            if (i->opcode == OP_NOOP)
                continue;
            std::string line = i->opcode == OP_LABEL ? "L:" : OpcodeTable[i->opcode].name;
            // Operands of class OcNone print nothing, so one loop serves instructions with no
            // operands up to three. A label's operands are left out, since its line is already
            // complete.
            for (int k = 0; k < 3 && i->opcode != OP_LABEL; ++k)
                if (i->op[k].opclass != OcNone)
                    line += (k ? ", " : " ") + oper(i->op[k]);
            // The whole line is lowered, including object names, so expected texts are written in
            // lower case. The cast to unsigned char is needed because tolower is undefined for
            // negative values other than EOF.
            for (char &c : line)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            out += (out.empty() ? "" : "; ") + line;
        }
        return out;
    }
    // Appends a DWORD move, destination first. Moves of other widths are built with Add(X(OP_MOV,
    // size, ...)). The instruction is returned so a row can set flags on it after it is in the
    // list.
    static Inst *Mov(Oper a, Oper b) { return Add(X(OP_MOV, SZ_DWORD, a, b)); }
    // Operands not given are default Opers. The result is returned so that the caller can mark it,
    // for example with INST_FLAGSUSED.
    static Inst *Op(uint16_t op, Oper a, Oper b = Oper{}, Oper c = Oper{}) { return Add(X(op, SZ_DWORD, a, b, c)); }
    static Inst *Ret() { return Add(X(OP_RETN, SZ_NONE)); }
    // Adds to the flags the instruction already has and hands it back, so it can wrap a helper
    // call in a single statement.
    static Inst *Flagged(Inst *i, uint16_t flags)
    {
        i->flags |= flags;
        return i;
    }
    // The target is a plain constant, 0x1000, which Text() prints as "call 4096". No symbol is
    // involved, so the pass learns nothing about what the callee reads or writes.
    static Inst *Call()
    {
        Oper target;
        ConstOp(&target, 0x1000);
        return Add(X(OP_CALL, SZ_NONE, target));
    }

    // One case of a table: the label shown when it fails, a closure that appends its instructions,
    // and the exact text expected after the pass.
    struct Row {
        const char *text;
        std::function<void()> build;
        std::string want;
    };
    // Runs the rows one after another under whatever copts holds at the time of the call. Options
    // have to be set before the call, and rows that need different ones go into a separate call.
    void RunRows(const std::vector<Row> &rows)
    {
        for (const Row &r : rows) {
            // Adds the row's label to a failure message. Since the comparison is an EXPECT, the
            // rows after a failing one still run.
            SCOPED_TRACE(r.text);
            // The helpers append to one global list, so without this a row would also see the
            // instructions of the row before it.
            ResetInsts();
            r.build();
            Peephole_NumberValues();
            EXPECT_EQ(Text(), r.want);
        }
    }
};

TEST_F(PeepholeValueTest, KnownValuesFoldAndRedundantMovesGo)
{
    // With deletion of dead definitions off, the moves that supplied the constants stay in the
    // text, and a row shows just what folding and redundant-move removal did.
    copts.opt_dead_assignments = 0;
    RunRows({
        {"add of two constants",
         [] {
             // ECX is known to be 5, so adding 3 becomes a move of 8. The first move is now unread
             // but stays, because dead assignments are off here.
             Mov(R(ECX), I(5));
             Op(OP_ADD, R(ECX), I(3));
             Ret();
         },
         "mov ecx, 5; mov ecx, 8; retn"},
        {"sub from a known register",
         [] {
             Mov(R(EAX), I(10));
             Op(OP_SUB, R(EAX), I(3));
             Ret();
         },
         "mov eax, 10; mov eax, 7; retn"},
        {"inc",
         [] {
             // The sum wraps at 32 bits: -1 plus 1 is folded to 0.
             Mov(R(EAX), I(-1));
             Op(OP_INC, R(EAX));
             Ret();
         },
         "mov eax, -1; mov eax, 0; retn"},
        {"adding 0",
         [] {
             // EAX is unknown, yet adding 0 cannot change it, so the instruction goes without any
             // constant being known for the register.
             Op(OP_ADD, R(EAX), I(0));
             Ret();
         },
         "retn"},
        {"xor with a register known to be 0",
         [] {
             Mov(R(ECX), I(0));
             Op(OP_XOR, R(EAX), R(ECX));
             Ret();
         },
         "mov ecx, 0; retn"},
        {"0 plus a register",
         [] {
             // Here the destination is the known operand. 0 + ECX equals ECX, so the ADD turns
             // into a copy of a register whose value is still unknown.
             Mov(R(EAX), I(0));
             Op(OP_ADD, R(EAX), R(ECX));
             Ret();
         },
         "mov eax, 0; mov eax, ecx; retn"},
        {"0 minus a register stays",
         [] {
             // Subtraction is not symmetric: 0 - ECX is the negated value, not a copy of ECX, so
             // the shortcut used for ADD must not be applied.
             Mov(R(EAX), I(0));
             Op(OP_SUB, R(EAX), R(ECX));
             Ret();
         },
         "mov eax, 0; sub eax, ecx; retn"},
        {"and with 0 stays for the pattern pass",
         [] {
             Op(OP_AND, R(EAX), I(0));
             Ret();
         },
         "and eax, 0; retn"},
        {"lea over known registers",
         [] {
             // EBX is known to be 4 but ECX is not, so the address as a whole has no constant
             // value. The LEA keeps its registers, even the known one, instead of being partly
             // folded.
             Mov(R(EBX), I(4));
             Op(OP_LEA, R(EAX), M(EBX, 8, ECX, 2));
             Ret();
         },
         "mov ebx, 4; lea eax, [ebx+ecx*4+8]; retn"},  // ECX is unknown
        {"lea of a known base",
         [] {
             // The whole address is known, 4 + 8 = 12, so the LEA becomes a move of that number.
             Mov(R(EBX), I(4));
             Op(OP_LEA, R(EAX), M(EBX, 8));
             Ret();
         },
         "mov ebx, 4; mov eax, 12; retn"},
        {"imul of two constants",
         [] {
             Mov(R(EBX), I(5));
             Op(OP_IMUL, R(EAX), R(EBX), I(8));
             Ret();
         },
         "mov ebx, 5; mov eax, 40; retn"},
        {"imul by a power of two",
         [] {
             // 8 is 2 to the power 3, so the product is a copy followed by a shift by 3. One
             // instruction becomes two because the source and the destination differ.
             Op(OP_IMUL, R(EAX), R(EBX), I(8));
             Ret();
         },
         "mov eax, ebx; shl eax, 3; retn"},
        {"imul by -1",
         [] {
             Op(OP_IMUL, R(EAX), R(EBX), I(-1));
             Ret();
         },
         "mov eax, ebx; neg eax; retn"},
        {"imul by 0",
         [] {
             Op(OP_IMUL, R(EAX), R(EBX), I(0));
             Ret();
         },
         "xor eax, eax; retn"},
        {"imul in place by 4",
         [] {
             // The two-operand form multiplies EAX by the known 4. Source and destination are the
             // same register, so the shift by 2 needs no copy in front of it.
             Mov(R(ECX), I(4));
             Op(OP_IMUL, R(EAX), R(ECX));
             Ret();
         },
         "mov ecx, 4; shl eax, 2; retn"},
        {"imul by 6 stays",
         [] {
             Op(OP_IMUL, R(EAX), R(EBX), I(6));
             Ret();
         },
         "imul eax, ebx, 6; retn"},
        {"a known source becomes the constant",
         [] {
             Mov(R(ECX), I(7));
             Op(OP_CMP, R(EDX), R(ECX));
             Ret();
         },
         "mov ecx, 7; cmp edx, 7; retn"},
        {"the same copy twice",
         [] {
             Mov(R(EAX), R(EBX));
             Mov(R(EAX), R(EBX));
             Ret();
         },
         "mov eax, ebx; retn"},
        {"a copy back",
         [] {
             Mov(R(EAX), R(EBX));
             Mov(R(EBX), R(EAX));
             Ret();
         },
         "mov eax, ebx; retn"},
        {"the source written in between",
         [] {
             // The first copy made EAX equal to EBX, but the ADD gives EBX a new value. EAX still
             // holds the old one, so the second copy does real work.
             Mov(R(EAX), R(EBX));
             Op(OP_ADD, R(EBX), R(EDX));
             Mov(R(EAX), R(EBX));
             Ret();
         },
         "mov eax, ebx; add ebx, edx; mov eax, ebx; retn"},
        {"a call forgets",
         [] {
             // A callee may change ECX, so the 5 must not be used after the call. Folding to 8
             // here would be wrong code.
             Mov(R(ECX), I(5));
             Call();
             Op(OP_ADD, R(ECX), I(3));
             Ret();
         },
         "mov ecx, 5; call 4096; add ecx, 3; retn"},
        {"CPUID forgets",
         [] {
             // CPUID writes EAX, EBX, ECX and EDX without naming them as operands, so what was
             // known of EBX has to be dropped although the instruction shows no destination.
             Mov(R(EBX), I(5));
             Add(X(OP_CPUID, SZ_NONE));
             Op(OP_ADD, R(ECX), R(EBX));
             Ret();
         },
         "mov ebx, 5; cpuid; add ecx, ebx; retn"},
        {"a byte write forgets the register",
         [] {
             // The BYTE move replaces the low 8 bits of EAX, so the register no longer holds 5.
             // The pass treats the full register as unknown afterwards, and the ADD stays. The
             // text shows the byte move as "mov eax, 1".
             Mov(R(EAX), I(5));
             Add(X(OP_MOV, SZ_BYTE, R(EAX), I(1)));
             Op(OP_ADD, R(EAX), I(3));
             Ret();
         },
         "mov eax, 5; mov eax, 1; add eax, 3; retn"},
    });
}

TEST_F(PeepholeValueTest, FoldingWaitsForDeadFlagsAndSpeed)
{
    copts.opt_dead_assignments = 0;
    // The same two instructions in three settings: row 0 folds, row 1 has the flags of the ADD in
    // use, and row 2 optimizes for size. The last two must both keep the ADD.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        ResetInsts();
        // MOV of a 32-bit immediate into a register takes five bytes, while ADD with a small
        // immediate takes three, so the fold would make the code longer.
        copts.optimize_for_size = row == 2;
        Mov(R(ECX), I(5));
        Inst *add = Op(OP_ADD, R(ECX), I(3));
        // MOV does not set flags, so replacing this ADD would leave the reader with the flags of
        // some earlier instruction.
        if (row == 1)
            add->flags |= INST_FLAGSUSED;  // a jump reads what the ADD leaves
        Ret();
        Peephole_NumberValues();
        EXPECT_EQ(Text(), row == 0 ? "mov ecx, 5; mov ecx, 8; retn" : "mov ecx, 5; add ecx, 3; retn");
    }
    // copts is global, so the option is put back rather than left on after this test.
    copts.optimize_for_size = 0;
}

TEST_F(PeepholeValueTest, DefinitionsNothingReadsGo)
{
    copts.opt_dead_assignments = 1;
    RunRows({
        {"the constant folded, its sources dead",
         [] {
             // Three steps meet here. The ADD folds to a move of 8, the copy into EAX then becomes
             // a move of 8 itself, and with ECX unread and dead at the return both of its
             // definitions go.
             Mov(R(ECX), I(5));
             Op(OP_ADD, R(ECX), I(3));
             Mov(R(EAX), R(ECX));
             Ret();
         },
         "mov eax, 8; retn"},
        {"ECX dies at the return",
         [] {
             Mov(R(ECX), R(EDX));
             Ret();
         },
         "retn"},
        {"the result and the callee-saved registers live on",
         [] {
             // EAX carries the result to the caller, and EBX and ESI must be preserved by the
             // callee, so a write to one of them counts as read at the RETN. The same move into
             // ECX in the row before is deleted.
             Mov(R(EAX), R(EDX));
             Mov(R(EBX), R(EDX));
             Mov(R(ESI), R(EDX));
             Ret();
         },
         "mov eax, edx; mov ebx, edx; mov esi, edx; retn"},
        {"overwritten before a read",
         [] {
             // EAX is replaced before it is read, and nothing uses the flags of the ADD either.
             // Both conditions are needed for the ADD to go.
             Op(OP_ADD, R(EAX), R(EDX));
             Mov(R(EAX), R(EBX));
             Ret();
         },
         "mov eax, ebx; retn"},
        {"read in the next block",
         [] {
             // ECX is not read in its own block, so judging by that block alone would delete the
             // move. What the block after the label reads has to be carried back across the jump.
             uint32_t l = CodeGen_NewLabel();
             Mov(R(ECX), R(EDX));
             Add(X(OP_JMP, SZ_NONE, L(l)));
             Add(Label(l));
             Mov(R(EAX), R(ECX));
             Ret();
         },
         "mov ecx, edx; jmp l; l:; mov eax, ecx; retn"},
        {"a call reads the registers",
         [] {
             // A callee may take arguments in registers, so the call counts as a reader of ECX
             // although it does not list it as an operand.
             Mov(R(ECX), R(EDX));
             Call();
             Ret();
         },
         "mov ecx, edx; call 4096; retn"},
        {"a pointer load may fault",
         [] {
             // ECX is dead, but loading through EDX can raise an access fault. Deleting the load
             // would remove that effect, so it stays where a register copy would go.
             Mov(R(ECX), M(EDX, 4));
             Ret();
         },
         "mov ecx, [edx+4]; retn"},
    });
    // Flags read later keep their writer even when its register is dead.
    ResetInsts();
    uint32_t l = CodeGen_NewLabel();
    // ECX itself is dead on both paths, since both lead to the RETN. The ADD survives just because
    // the conditional jump after it tests its flags.
    Op(OP_ADD, R(ECX), I(1))->flags |= INST_FLAGSUSED;
    Add(X(OP_JCC, SZ_NONE, L(l), Oper{}, Oper{}, 4));
    Add(Label(l));
    Ret();
    Peephole_NumberValues();
    EXPECT_EQ(Text(), "add ecx, 1; .jcc l; l:; retn");
    // Without the option nothing is deleted, and without new_peepholer the
    // driver does not number values at all.
    copts.opt_dead_assignments = 0;
    ResetInsts();
    Mov(R(ECX), R(EDX));
    Ret();
    Peephole_NumberValues();
    EXPECT_EQ(Text(), "mov ecx, edx; retn");
    copts.opt_dead_assignments = 1;
    // This copy into a dead ECX would be deleted if the pass ran with dead assignments on. Its
    // survival shows that the driver checked new_peepholer and did nothing.
    copts.new_peepholer = 0;
    ResetInsts();
    Mov(R(ECX), R(EDX));
    Ret();
    // The driver is called here instead of Peephole_NumberValues, because the direct call would
    // number values whatever new_peepholer says.
    Peephole_ValueNumbering(1);
    EXPECT_EQ(Text(), "mov ecx, edx; retn");
}

TEST_F(PeepholeValueTest, StackStoresOverwrittenBeforeAReadGo)
{
    copts.opt_dead_assignments = 1;
    RunRows({
        {"the same slot twice",
         [] {
             // The second store fills the same four bytes before anything reads them. The last
             // store is kept, as a store still standing at the RETN is not treated as dead.
             Mov(M(ESP_, 4), R(EAX));
             Mov(M(ESP_, 4), R(ECX));
             Ret();
         },
         "mov [esp+4], ecx; retn"},
        {"a push between moves the slot",
         [] {
             // PUSH lowers ESP by 4, so the old [esp+4] is named [esp+8] afterwards. The pass has
             // to follow ESP to see that both stores hit the same bytes.
             Mov(M(ESP_, 4), R(EAX));
             Op(OP_PUSH, R(EDX));
             Mov(M(ESP_, 8), R(ECX));
             Op(OP_POP, R(EDX));
             Ret();
         },
         "push edx; mov [esp+8], ecx; pop edx; retn"},
        {"another slot after a push",
         [] {
             // The mirror of the row before: both operands read [esp+4], but after the PUSH the
             // second one means the old [esp+0]. Comparing the text of the operands would wrongly
             // delete the first store.
             Mov(M(ESP_, 4), R(EAX));
             Op(OP_PUSH, R(EDX));
             Mov(M(ESP_, 4), R(ECX));
             Op(OP_POP, R(EDX));
             Ret();
         },
         "mov [esp+4], eax; push edx; mov [esp+4], ecx; pop edx; retn"},
        {"read in between",
         [] {
             Mov(M(ESP_, 4), R(EAX));
             Op(OP_ADD, R(EDX), M(ESP_, 4));
             Mov(M(ESP_, 4), R(ECX));
             Ret();
         },
         "mov [esp+4], eax; add edx, [esp+4]; mov [esp+4], ecx; retn"},
        {"a pointer load between may read it",
         [] {
             // EBX is unknown and may hold the address of the slot, so this load counts as a
             // possible read of the value in EAX.
             Mov(M(ESP_, 4), R(EAX));
             Mov(R(EDX), M(EBX));
             Mov(M(ESP_, 4), R(ECX));
             Ret();
         },
         "mov [esp+4], eax; mov edx, [ebx+0]; mov [esp+4], ecx; retn"},
        {"a call between",
         [] {
             Mov(M(ESP_, 4), R(EAX));
             Call();
             Mov(M(ESP_, 4), R(ECX));
             Ret();
         },
         "mov [esp+4], eax; call 4096; mov [esp+4], ecx; retn"},
        {"popped in between",
         [] {
             // The POP reads the four bytes just stored, then SUB brings ESP back to where it was.
             // The addresses match again, but the first store has been read.
             Mov(M(ESP_, 0), R(EAX));
             Op(OP_POP, R(EDX));
             Op(OP_SUB, R(ESP_), I(4));
             Mov(M(ESP_, 0), R(ECX));
             Ret();
         },
         "mov [esp+0], eax; pop edx; sub esp, 4; mov [esp+0], ecx; retn"},
        {"a wider store covers a narrower one",
         [] {
             // The WORD covers bytes 6 and 7, and the DWORD after it writes bytes 4 to 7, so the
             // narrower store is covered completely.
             Add(X(OP_MOV, SZ_WORD, M(ESP_, 6), R(EAX)));
             Mov(M(ESP_, 4), R(ECX));
             Ret();
         },
         "mov [esp+4], ecx; retn"},
        {"a narrower store does not cover",
         [] {
             // With the order reversed, bytes 4 and 5 of the DWORD are still needed after the WORD
             // has replaced bytes 6 and 7.
             Mov(M(ESP_, 4), R(ECX));
             Add(X(OP_MOV, SZ_WORD, M(ESP_, 6), R(EAX)));
             Ret();
         },
         "mov [esp+4], ecx; mov [esp+6], eax; retn"},
        {"EBP written in between",
         [] {
             // Once EBP gets a new value, the same [ebp-8] names other memory, so the second store
             // says nothing about the first.
             Mov(M(EBP_, -8), R(EAX));
             Mov(R(EBP_), R(EDX));
             Mov(M(EBP_, -8), R(ECX));
             Ret();
         },
         "mov [ebp-8], eax; mov ebp, edx; mov [ebp-8], ecx; retn"},
        {"ESP moved by an unknown amount",
         [] {
             // EDX is unknown, so the distance between the old and the new ESP is too. Slots from
             // before the SUB can no longer be matched with those after it.
             Mov(M(ESP_, 4), R(EAX));
             Op(OP_SUB, R(ESP_), R(EDX));
             Mov(M(ESP_, 4), R(ECX));
             Ret();
         },
         "mov [esp+4], eax; sub esp, edx; mov [esp+4], ecx; retn"},
    });
}

TEST_F(PeepholeValueTest, FrameSlotsHoldWhatWasStoredOrLoaded)
{
    // Stores stay in place in this test unless they write back a value the slot already holds, so
    // what changes in most rows is where a load takes its value from.
    copts.opt_dead_assignments = 0;
    RunRows({
        {"a load after a store reads the register",
         [] {
             Mov(M(ESP_, 4), R(EAX));
             Mov(R(ECX), M(ESP_, 4));
             Ret();
         },
         "mov [esp+4], eax; mov ecx, eax; retn"},
        {"a second load reads the first one's register",
         [] {
             Mov(R(EAX), M(EBP_, -8));
             Mov(R(ECX), M(EBP_, -8));
             Ret();
         },
         "mov eax, [ebp-8]; mov ecx, eax; retn"},
        {"storing back what was loaded",
         [] {
             // The slot still holds what EAX was loaded from it, so the store changes nothing. It
             // goes as a redundant move, which does not need the dead assignments option.
             Mov(R(EAX), M(EBP_, -8));
             Mov(M(EBP_, -8), R(EAX));
             Ret();
         },
         "mov eax, [ebp-8]; retn"},
        {"a stored constant",
         [] {
             Mov(M(EBP_, -8), I(5));
             Mov(R(ECX), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], 5; mov ecx, 5; retn"},
        {"the register written since",
         [] {
             // The slot keeps the old EAX while the register moves on by 1. Reading EAX for the
             // load would give a value too large by 1.
             Mov(M(EBP_, -8), R(EAX));
             Op(OP_ADD, R(EAX), I(1));
             Mov(R(ECX), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], eax; add eax, 1; mov ecx, [ebp-8]; retn"},
        {"a store through a pointer may reach the slot",
         [] {
             Mov(M(EBP_, -8), R(EAX));
             Mov(M(EBX), R(EDX));
             Mov(R(ECX), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], eax; mov [ebx+0], edx; mov ecx, [ebp-8]; retn"},
        {"a byte stored into the slot",
         [] {
             // The slot covers the bytes from -8 to -5, and the BYTE store at -7 falls inside. EAX
             // no longer matches the slot, so the load stays.
             Mov(M(EBP_, -8), R(EAX));
             Add(X(OP_MOV, SZ_BYTE, M(EBP_, -7), I(1)));
             Mov(R(ECX), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], eax; mov [ebp-7], 1; mov ecx, [ebp-8]; retn"},
        {"a store beside the slot",
         [] {
             // This store covers -4 to -1 and the slot covers -8 to -5. With the same base
             // register and no common byte, the slot's value remains known.
             Mov(M(EBP_, -8), R(EAX));
             Mov(M(EBP_, -4), R(EDX));
             Mov(R(ECX), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], eax; mov [ebp-4], edx; mov ecx, eax; retn"},
        {"a push moves the ESP-based slot",
         [] {
             // After the PUSH the stored slot lies 4 bytes further from ESP, so [esp+4] is the old
             // [esp+0] and still holds EAX.
             Mov(M(ESP_, 0), R(EAX));
             Op(OP_PUSH, R(EDX));
             Mov(R(ECX), M(ESP_, 4));
             Ret();
         },
         "mov [esp+0], eax; push edx; mov ecx, eax; retn"},
        {"a push writes below the slot",
         [] {
             // The PUSH writes exactly the four bytes stored before it, at the old ESP minus 4.
             // They now hold EDX, so answering the load from EAX would be wrong.
             Mov(M(ESP_, -4), R(EAX));
             Op(OP_PUSH, R(EDX));
             Mov(R(ECX), M(ESP_, 0));
             Ret();
         },
         "mov [esp-4], eax; push edx; mov ecx, [esp+0]; retn"},
        {"an EBP-based store may name an ESP-based slot",
         [] {
             // The distance between ESP and EBP is not known here, so an address off one may
             // overlap any slot off the other and the record must be dropped.
             Mov(M(ESP_, 4), R(EAX));
             Mov(M(EBP_, -8), R(EDX));
             Mov(R(ECX), M(ESP_, 4));
             Ret();
         },
         "mov [esp+4], eax; mov [ebp-8], edx; mov ecx, [esp+4]; retn"},
        {"a call may write the frame",
         [] {
             // ESI keeps its value across a call by convention, but the slot may not, since a
             // callee can reach the frame through a pointer. The load has to be done again.
             Mov(M(EBP_, -8), R(ESI));
             Call();
             Mov(R(ECX), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], esi; call 4096; mov ecx, [ebp-8]; retn"},
        {"a volatile load stays",
         [] {
             Mov(M(EBP_, -8), R(EAX));
             Flagged(Mov(R(ECX), M(EBP_, -8)), INST_VOLATILE);
             Ret();
         },
         "mov [ebp-8], eax; mov ecx, [ebp-8]; retn"},
        {"nothing crosses into the next block",
         [] {
             // No jump to the label appears in the list, yet a label starts a new block, and what
             // is known about slots is dropped there.
             uint32_t l = CodeGen_NewLabel();
             Mov(M(EBP_, -8), R(EAX));
             Add(Label(l));
             Mov(R(ECX), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], eax; l:; mov ecx, [ebp-8]; retn"},
    });
}

TEST_F(PeepholeValueTest, KnownRegistersFoldIntoAddresses)
{
    copts.opt_dead_assignments = 0;
    RunRows({
        {"a known base",
         [] {
             // The known 16 is added to the displacement 4 and the base disappears, leaving the
             // absolute address 20.
             Mov(R(EBX), I(16));
             Mov(R(ECX), M(EBX, 4));
             Ret();
         },
         "mov ebx, 16; mov ecx, [20]; retn"},
        {"a known index scaled",
         [] {
             // The index contributes 3 * 4 = 12, which joins the displacement 8 to give 20. The
             // unknown base EDX stays, so unlike a LEA an address can be folded in part.
             Mov(R(ECX), I(3));
             Mov(R(EAX), M(EDX, 8, ECX, 2));
             Ret();
         },
         "mov ecx, 3; mov eax, [edx+20]; retn"},
        {"a store's address",
         [] {
             Mov(R(EBX), I(16));
             Mov(M(EBX), R(EAX));
             Ret();
         },
         "mov ebx, 16; mov [16], eax; retn"},
        {"an unknown base stays",
         [] {
             Mov(R(ECX), M(EBX, 4));
             Ret();
         },
         "mov ecx, [ebx+4]; retn"},
        {"nopeep keeps its address",
         [] {
             // INST_NOPEEP shields the operands of this instruction, although EBX is known just as
             // in the first row.
             Mov(R(EBX), I(16));
             Flagged(Mov(R(ECX), M(EBX, 4)), INST_NOPEEP);
             Ret();
         },
         "mov ebx, 16; mov ecx, [ebx+4]; retn"},
    });
    copts.optimize_for_size = 1;  // a base given up costs a four-byte displacement
    RunRows({{"not for size",
              [] {
                  Mov(R(EBX), I(16));
                  Mov(R(ECX), M(EBX, 4));
                  Ret();
              },
              "mov ebx, 16; mov ecx, [ebx+4]; retn"}});
    copts.optimize_for_size = 0;
}

TEST_F(PeepholeValueTest, FunctionsTheUnwinderEntersNumberOnlyWithinBlocks)
{
    // A __try body may resume at a faulting instruction after its filter
    // rewrote the frame: registers are followed, slots are not.
    copts.opt_dead_assignments = 1;
    // The body flag makes the pass careful in two ways. The load from the slot is not answered by
    // EAX, and dead definitions are kept even though the option is on. EBX still folds from 5 + 1
    // to 6.
    function_.bodyFlags = OBJECT_BODY_TRY;
    RunRows({{"__try",
              [] {
                  Mov(M(EBP_, -8), R(EAX));
                  Mov(R(ECX), M(EBP_, -8));
                  Mov(R(EBX), I(5));
                  Op(OP_ADD, R(EBX), I(1));
                  Mov(R(EDX), R(ECX));  // dead, but a handler may be entered from here
                  Ret();
              },
              "mov [ebp-8], eax; mov ecx, [ebp-8]; mov ebx, 5; mov ebx, 6; mov edx, ecx; retn"}});
    function_.bodyFlags = 0;
    // Nothing here looks at the value; its address gives the call a non-null excState. Being
    // static, it can be named in the lambda without a capture and outlives the instruction that
    // points to it.
    static const int state = 1;
    RunRows({{"an exception state",
              [] {
                  Mov(M(EBP_, -8), R(EAX));
                  // In contrast to the __try body, the slot is followed here and the load becomes
                  // a copy of EAX. What the exception state holds back is the deletion of the dead
                  // copies into ECX and EDX.
                  Mov(R(ECX), M(EBP_, -8));
                  Call()->excState = &state;
                  Mov(R(EDX), R(ECX));
                  Ret();
              },
              "mov [ebp-8], eax; mov ecx, eax; call 4096; mov edx, ecx; retn"}});
}

TEST_F(PeepholeValueTest, VectorRegisterCopiesAreFollowed)
{
    copts.opt_dead_assignments = 0;
    // Both helpers take bare register numbers, destination first, and differ in the register file:
    // movq copies between MMX registers, movap between XMM registers.
    auto movq = [](uint16_t d, uint16_t s) { return Add(X(OP_MOVQ, SZ_QWORD, MM(d), MM(s))); };
    auto movap = [](uint16_t d, uint16_t s) { return Add(X(OP_MOVAP, SZ_DWORD, XMM(d), XMM(s))); };
    RunRows({
        {"the same MMX copy twice",
         [&] {
             movq(1, 0);
             movq(1, 0);
             Ret();
         },
         "movq mm1, mm0; retn"},
        {"an XMM copy back",
         [&] {
             movap(1, 0);
             movap(0, 1);
             Ret();
         },
         ".movap xmm1, xmm0; retn"},
        {"two copies of one source",
         [&] {
             // XMM1 and XMM2 are each copied from XMM0, so they equal each other. The third copy
             // goes although that pair was never copied directly.
             movap(1, 0);
             movap(2, 0);
             movap(1, 2);
             Ret();
         },
         ".movap xmm1, xmm0; .movap xmm2, xmm0; retn"},
        {"the source written in between",
         [&] {
             movq(1, 0);
             Add(X(OP_PADDD, SZ_QWORD, MM(0), MM(2)));
             movq(1, 0);
             Ret();
         },
         "movq mm1, mm0; paddd mm0, mm2; movq mm1, mm0; retn"},
        {"x87 work overwrites the MMX registers",
         [&] {
             // The MMX registers share their storage with the x87 register stack. FLDZ pushes a
             // value there, so the pass must forget MMX contents even though no MMX operand is
             // written.
             movq(1, 0);
             Add(X(OP_FLDZ, SZ_NONE));
             movq(1, 0);
             Ret();
         },
         "movq mm1, mm0; fldz; movq mm1, mm0; retn"},
        {"MMX and XMM registers of one number are apart",
         [&] {
             // MM1 and XMM1 have the same number but are separate registers. The write to XMM1
             // must not disturb the record that MM1 equals MM0, so the last copy is still
             // redundant.
             movq(1, 0);
             movap(1, 2);
             movq(1, 0);
             Ret();
         },
         "movq mm1, mm0; .movap xmm1, xmm2; retn"},
    });
}

// Memory reached through registers holds what was stored or loaded while
// those registers keep their values: a store off the same registers at
// other bytes leaves it, any other write may reach it (another pointer, the
// frame), and a write of an address register makes its addresses name
// something else.
TEST_F(PeepholeValueTest, MemoryThroughPointersHoldsWhatWasStoredOrLoaded)
{
    copts.opt_dead_assignments = 0;
    RunRows({
        {"a load after a store reads the register",
         [] {
             Mov(M(EBX, 4), R(EAX));
             Mov(R(ECX), M(EBX, 4));
             Ret();
         },
         "mov [ebx+4], eax; mov ecx, eax; retn"},
        {"an indexed load twice",
         [] {
             // The two loads match because base, index, scale and displacement are all equal and
             // neither ESI nor ECX was written in between.
             Mov(R(EAX), M(ESI, 0, ECX, 2));
             Mov(R(EDX), M(ESI, 0, ECX, 2));
             Ret();
         },
         "mov eax, [esi+ecx*4+0]; mov edx, eax; retn"},
        {"storing back what was loaded",
         [] {
             Mov(R(EAX), M(EBX));
             Mov(M(EBX), R(EAX));
             Ret();
         },
         "mov eax, [ebx+0]; retn"},
        {"a stored constant",
         [] {
             Mov(M(EDI, 8), I(7));
             Mov(R(ECX), M(EDI, 8));
             Ret();
         },
         "mov [edi+8], 7; mov ecx, 7; retn"},
        {"beside it off the same register",
         [] {
             // Whatever EBX holds, bytes 4 to 7 and 8 to 11 from it cannot overlap, so the second
             // store leaves the first record valid.
             Mov(M(EBX, 4), R(EAX));
             Mov(M(EBX, 8), R(EDX));
             Mov(R(ECX), M(EBX, 4));
             Ret();
         },
         "mov [ebx+4], eax; mov [ebx+8], edx; mov ecx, eax; retn"},
        {"overlapping it off the same register",
         [] {
             Mov(M(EBX, 4), R(EAX));
             Add(X(OP_MOV, SZ_WORD, M(EBX, 6), R(EDX)));
             Mov(R(ECX), M(EBX, 4));
             Ret();
         },
         "mov [ebx+4], eax; mov [ebx+6], edx; mov ecx, [ebx+4]; retn"},
        {"through another pointer",
         [] {
             // EBX and ESI are both unknown and may point at the same object, so the store through
             // ESI ends what was known about memory off EBX.
             Mov(M(EBX, 4), R(EAX));
             Mov(M(ESI), R(EDX));
             Mov(R(ECX), M(EBX, 4));
             Ret();
         },
         "mov [ebx+4], eax; mov [esi+0], edx; mov ecx, [ebx+4]; retn"},
        {"a frame store may be what the pointer names",
         [] {
             Mov(M(EBX), R(EAX));
             Mov(M(EBP_, -8), R(EDX));
             Mov(R(ECX), M(EBX));
             Ret();
         },
         "mov [ebx+0], eax; mov [ebp-8], edx; mov ecx, [ebx+0]; retn"},
        {"the base register written in between",
         [] {
             // After EBX grows by 4, [ebx+4] names what was [ebx+8] before. The stored value is
             // still in memory, but this operand no longer reaches it.
             Mov(M(EBX, 4), R(EAX));
             Op(OP_ADD, R(EBX), I(4));
             Mov(R(ECX), M(EBX, 4));
             Ret();
         },
         "mov [ebx+4], eax; add ebx, 4; mov ecx, [ebx+4]; retn"},
        {"the index register written in between",
         [] {
             Mov(M(ESI, 0, ECX, 2), R(EAX));
             Op(OP_INC, R(ECX));
             Mov(R(EDX), M(ESI, 0, ECX, 2));
             Ret();
         },
         "mov [esi+ecx*4+0], eax; inc ecx; mov edx, [esi+ecx*4+0]; retn"},
        {"a load into its own base register",
         [] {
             // The load replaces its own base register. Recording that [ebx] equals EBX would
             // describe the old address with the new register, so nothing may be remembered from
             // it.
             Mov(R(EBX), M(EBX));
             Mov(R(ECX), M(EBX));
             Ret();
         },
         "mov ebx, [ebx+0]; mov ecx, [ebx+0]; retn"},
        {"a volatile access through the pointer",
         [] {
             // VM builds a memory operand marked volatile, so here the mark is on the operand and
             // not on the instruction, as it is in the frame slot row that uses INST_VOLATILE.
             Mov(VM(EBX), R(EAX));
             Mov(R(ECX), VM(EBX));
             Mov(R(EDX), VM(EBX));
             Ret();
         },
         "mov [ebx+0], eax; mov ecx, [ebx+0]; mov edx, [ebx+0]; retn"},
        {"a pointer load leaves the frame's slots",
         [] {
             Mov(M(EBP_, -8), R(EAX));
             Mov(R(EDX), M(EBX));
             Mov(R(ECX), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], eax; mov edx, [ebx+0]; mov ecx, eax; retn"},
    });
}

// Within a block a store whose bytes are stored again before anything may
// read them is dead, through a pointer too; the address registers must
// keep their values in between.
TEST_F(PeepholeValueTest, StoresOverwrittenUnreadGo)
{
    // Rows below differ mainly in what stands between two stores to one address. The first store
    // may go just when nothing in between can read its bytes or change the address.
    copts.opt_dead_assignments = 1;
    auto movq = [](Oper d, Oper s) { return Add(X(OP_MOVQ, SZ_QWORD, d, s)); };
    RunRows({
        {"twice through one pointer",
         [] {
             Mov(M(EBX, 4), R(EAX));
             Mov(M(EBX, 4), R(ECX));
             Ret();
         },
         "mov [ebx+4], ecx; retn"},
        {"a read beside it",
         [] {
             // The load reads bytes 8 to 11 off EBX and the store wrote 4 to 7, so with the same
             // base the read cannot see the stored value.
             Mov(M(EBX, 4), R(EAX));
             Mov(R(EDX), M(EBX, 8));
             Mov(M(EBX, 4), R(ECX));
             Ret();
         },
         "mov edx, [ebx+8]; mov [ebx+4], ecx; retn"},
        {"a read that may be of it",
         [] {
             Mov(M(EBX, 4), R(EAX));
             Mov(R(EDX), M(ESI));
             Mov(M(EBX, 4), R(ECX));
             Ret();
         },
         "mov [ebx+4], eax; mov edx, [esi+0]; mov [ebx+4], ecx; retn"},
        {"a read of it by arithmetic",
         [] {
             Mov(M(EBX, 4), R(EAX));
             Op(OP_ADD, R(EDX), M(EBX, 4));
             Mov(M(EBX, 4), R(ECX));
             Ret();
         },
         "mov [ebx+4], eax; add edx, [ebx+4]; mov [ebx+4], ecx; retn"},
        {"the base written in between",
         [] {
             Mov(M(EBX), R(EAX));
             Op(OP_ADD, R(EBX), I(4));
             Mov(M(EBX), R(ECX));
             Ret();
         },
         "mov [ebx+0], eax; add ebx, 4; mov [ebx+0], ecx; retn"},
        {"a pop reads the stack",
         [] {
             // POP reads the memory at ESP, and ESI may point there, so it counts as a possible
             // reader although its operand is just EDX.
             Mov(M(ESI), R(EAX));
             Op(OP_POP, R(EDX));
             Mov(M(ESI), R(ECX));
             Ret();
         },
         "mov [esi+0], eax; pop edx; mov [esi+0], ecx; retn"},
        {"a call in between",
         [] {
             Mov(M(ESI), R(EAX));
             Call();
             Mov(M(ESI), R(ECX));
             Ret();
         },
         "mov [esi+0], eax; call 4096; mov [esi+0], ecx; retn"},
        {"a narrower store after it",
         [] {
             // The WORD replaces the low two of the four bytes, so the upper two from the first
             // store are still needed.
             Mov(M(ESI), R(EAX));
             Add(X(OP_MOV, SZ_WORD, M(ESI), R(ECX)));
             Ret();
         },
         "mov [esi+0], eax; mov [esi+0], ecx; retn"},
        {"an MMX register twice",
         [&] {
             movq(M(EDI, 8), MM(0));
             movq(M(EDI, 8), MM(1));
             Ret();
         },
         "movq [edi+8], mm1; retn"},
        {"a volatile store stays",
         [] {
             Mov(VM(EBX), R(EAX));
             Mov(VM(EBX), R(ECX));
             Ret();
         },
         "mov [ebx+0], eax; mov [ebx+0], ecx; retn"},
    });
    copts.opt_dead_assignments = 0;
    RunRows({
        {"without dead assignments",
         [] {
             Mov(M(EBX, 4), R(EAX));
             Mov(M(EBX, 4), R(ECX));
             Ret();
         },
         "mov [ebx+4], eax; mov [ebx+4], ecx; retn"},
    });
}

// MMX and XMM registers through memory: QWORD and XMMWORD slots hold the
// register stored there, and a register loaded from a slot or a pool
// constant holds its bytes as the load left them, so a second load of the
// same bytes at the same width copies that register. A scalar store writes
// only the low bytes, and a scalar load clears the rest: the two do not
// make a copy.
TEST_F(PeepholeValueTest, VectorSlotsAndPoolConstantsAreFollowed)
{
    copts.opt_dead_assignments = 0;
    // The pool has to exist before the two operands below are made. The rows capture them by
    // reference and run before ConstPool_Term, so the operands stay usable throughout.
    ConstPool_Init();
    Oper pool, quad;
    ConstPool_XMMFloatConstOp(&pool, 2.5, &stdouble, 16);
    ConstPool_MMIntConstOp(&quad, 0x1234, 0, &stsignedshort, 8);
    auto movq = [](Oper d, Oper s) { return Add(X(OP_MOVQ, SZ_QWORD, d, s)); };
    auto movap = [](Oper d, Oper s) { return Add(X(OP_MOVAP, SZ_DWORD, d, s)); };
    // MOVS at QWORD size is the scalar double move: a load from memory fills the low 8 bytes and
    // clears the rest, while a store writes just the low 8 bytes.
    auto movsd = [](Oper d, Oper s) { return Add(X(OP_MOVS, SZ_QWORD, d, s)); };
    RunRows({
        {"an MMX register stored and loaded",
         [&] {
             movq(M(EBP_, -8), MM(0));
             movq(MM(1), M(EBP_, -8));
             Ret();
         },
         "movq [ebp-8], mm0; movq mm1, mm0; retn"},
        {"an XMM register stored and loaded",
         [&] {
             movap(M(EBP_, -16), XMM(0));
             movap(XMM(1), M(EBP_, -16));
             Ret();
         },
         ".movap [ebp-16], xmm0; .movap xmm1, xmm0; retn"},
        {"a QWORD loaded twice through a pointer",
         [&] {
             movq(MM(0), M(EBX, 8));
             movq(MM(2), M(EBX, 8));
             Ret();
         },
         "movq mm0, [ebx+8]; movq mm2, mm0; retn"},
        {"storing back what was loaded",
         [&] {
             movq(MM(0), M(EBP_, -8));
             movq(M(EBP_, -8), MM(0));
             Ret();
         },
         "movq mm0, [ebp-8]; retn"},
        {"the same register loaded again",
         [&] {
             movsd(XMM(3), M(EBP_, -8));
             movsd(XMM(3), M(EBP_, -8));
             Ret();
         },
         ".movs xmm3, [ebp-8]; retn"},
        {"a scalar load twice",
         [&] {
             // The first load left XMM0 with the double in its low half and zeros above, exactly
             // what a second load would produce. A full register copy therefore gives the same
             // result.
             movsd(XMM(0), M(EBP_, -8));
             movsd(XMM(1), M(EBP_, -8));
             Ret();
         },
         ".movs xmm0, [ebp-8]; .movap xmm1, xmm0; retn"},
        {"a scalar store, then a load",
         [&] {
             // The store saves the low half of XMM0, but its upper half is unknown. The load
             // clears the upper half of XMM1, and copying XMM0 would bring the unknown bytes
             // along.
             movsd(M(EBP_, -8), XMM(0));
             movsd(XMM(1), M(EBP_, -8));
             Ret();
         },
         ".movs [ebp-8], xmm0; .movs xmm1, [ebp-8]; retn"},
        {"half the slot written in between",
         [&] {
             // The QWORD covers -8 to -1, and the DWORD store at -4 replaces its upper half, so
             // MM0 no longer matches the slot.
             movq(M(EBP_, -8), MM(0));
             Mov(M(EBP_, -4), R(EAX));
             movq(MM(1), M(EBP_, -8));
             Ret();
         },
         "movq [ebp-8], mm0; mov [ebp-4], eax; movq mm1, [ebp-8]; retn"},
        {"the register written in between",
         [&] {
             movq(M(EBP_, -8), MM(0));
             Add(X(OP_PADDD, SZ_QWORD, MM(0), MM(2)));
             movq(MM(1), M(EBP_, -8));
             Ret();
         },
         "movq [ebp-8], mm0; paddd mm0, mm2; movq mm1, [ebp-8]; retn"},
        {"an XMM pool constant loaded twice, a store in between",
         [&] {
             // The store through EBX may reach ordinary memory, but a pool constant is not written
             // by the program, so what is known about it survives and XMM1 copies XMM0.
             movsd(XMM(0), pool);
             Mov(M(EBX), R(EAX));
             movsd(XMM(1), pool);
             Ret();
         },
         ".movs xmm0, ?; mov [ebx+0], eax; .movap xmm1, xmm0; retn"},
        {"an MMX pool constant loaded twice",
         [&] {
             movq(MM(0), quad);
             movq(MM(1), quad);
             Ret();
         },
         "movq mm0, ?; movq mm1, mm0; retn"},
        {"a pool constant at another width",
         [&] {
             // The first load takes 8 bytes and the second 16 from the same address. XMM0 has
             // zeros where the constant's upper 8 bytes would go, so it cannot serve the wider
             // load.
             movsd(XMM(0), pool);
             movap(XMM(1), pool);
             Ret();
         },
         ".movs xmm0, ?; .movap xmm1, ?; retn"},
    });
    ConstPool_Term();
}

// An idiom that sets a vector register to all zeros or all ones whatever
// it held is redundant where the register holds that already, and two
// registers holding the same constant are copies of each other.
TEST_F(PeepholeValueTest, VectorConstantsAreFollowed)
{
    copts.opt_dead_assignments = 0;
    auto mm = [](uint16_t op, uint16_t d, uint16_t s) { return Add(X(op, SZ_QWORD, MM(d), MM(s))); };
    auto xmm = [](uint16_t op, Oper d, Oper s) { return Add(X(op, SZ_DWORD, d, s)); };
    RunRows({
        {"zeroed twice",
         [&] {
             // Exclusive or of a register with itself gives zeros whatever it held, so the result
             // is a known constant and the second one changes nothing.
             mm(OP_PXOR, 0, 0);
             mm(OP_PXOR, 0, 0);
             Ret();
         },
         "pxor mm0, mm0; retn"},
        {"written in between",
         [&] {
             xmm(OP_XORP, XMM(1), XMM(1));
             xmm(OP_ADDP, XMM(1), XMM(2));
             xmm(OP_XORP, XMM(1), XMM(1));
             Ret();
         },
         ".xorp xmm1, xmm1; .addp xmm1, xmm2; .xorp xmm1, xmm1; retn"},
        {"all ones after zeros",
         [&] {
             // Comparing a register with itself for equality sets all bits. The first PCMPEQD
             // changes zeros to ones and must stay; the second finds the ones already there and
             // goes.
             mm(OP_PXOR, 0, 0);
             mm(OP_PCMPEQD, 0, 0);
             mm(OP_PCMPEQD, 0, 0);
             Ret();
         },
         "pxor mm0, mm0; pcmpeqd mm0, mm0; retn"},
        {"a copy between two zeroed registers",
         [&] {
             // Neither register was copied from the other, but both are known to be zero, so the
             // move between them is recognised as redundant.
             xmm(OP_XORP, XMM(0), XMM(0));
             xmm(OP_XORP, XMM(1), XMM(1));
             xmm(OP_MOVAP, XMM(1), XMM(0));
             Ret();
         },
         ".xorp xmm0, xmm0; .xorp xmm1, xmm1; retn"},
        {"zeroing a copy of zeros",
         [&] {
             xmm(OP_XORP, XMM(0), XMM(0));
             xmm(OP_MOVAP, XMM(1), XMM(0));
             xmm(OP_XORP, XMM(1), XMM(1));
             Ret();
         },
         ".xorp xmm0, xmm0; .movap xmm1, xmm0; retn"},
        {"x87 work overwrites MMX zeros",
         [&] {
             mm(OP_PXOR, 0, 0);
             Add(X(OP_FLDZ, SZ_NONE));
             mm(OP_PXOR, 0, 0);
             Ret();
         },
         "pxor mm0, mm0; fldz; pxor mm0, mm0; retn"},
        {"stored zeros loaded back",
         [&] {
             // The slot remembers the register stored in it, so the load is answered with a copy
             // of XMM0 and not with a new zeroing instruction.
             xmm(OP_XORP, XMM(0), XMM(0));
             xmm(OP_MOVAP, M(EBP_, -16), XMM(0));
             xmm(OP_MOVAP, XMM(2), M(EBP_, -16));
             Ret();
         },
         ".xorp xmm0, xmm0; .movap [ebp-16], xmm0; .movap xmm2, xmm0; retn"},
    });
}

// Static objects named by a plain [name + d] operand hold what was stored
// or loaded until a write that may reach them: to an overlapping part of
// the same object, through a pointer, by a call, or past an object's end.
// A frame store leaves them alone.
TEST_F(PeepholeValueTest, StaticObjectsHoldWhatWasStoredOrLoaded)
{
    copts.opt_dead_assignments = 0;
    // The objects keep a pointer to this local copy, so it has to live until the rows have run. It
    // also gives them the size of an int, 4 bytes, which the rows about overlap and the object's
    // end depend on.
    Type intType = stsignedint;
    Object *g = Obj("g", DATA_KIND_DATA, &intType), *h = Obj("h", DATA_KIND_DATA, &intType);
    Object *v = Obj("v", DATA_KIND_DATA, &intType);
    // The qualifier sits on the object, not on the operand or instruction, so the pass has to look
    // through the operand's ref to find it.
    v->qual = Q_VOLATILE;
    // Makes an operand [name + disp]. The default base of -1 means no base register; passing one
    // gives an address that is no longer a plain static slot.
    auto at = [](Object *o, int32_t disp = 0, int16_t base = -1) {
        Oper m = M(base, disp);
        m.ref = o;
        return m;
    };
    RunRows({
        {"a second load reads the first one's register",
         [&] {
             Mov(R(EAX), at(g));
             Mov(R(ECX), at(g));
             Ret();
         },
         "mov eax, [g+0]; mov ecx, eax; retn"},
        {"a load after a stored constant",
         [&] {
             Mov(at(g), I(5));
             Mov(R(ECX), at(g));
             Ret();
         },
         "mov [g+0], 5; mov ecx, 5; retn"},
        {"storing back what was loaded",
         [&] {
             Mov(R(EAX), at(g));
             Mov(at(g), R(EAX));
             Ret();
         },
         "mov eax, [g+0]; retn"},
        {"another object and a frame slot written in between",
         [&] {
             // Two named objects do not overlap within their bounds, and a frame slot is no static
             // object, so neither store can change g.
             Mov(R(EAX), at(g));
             Mov(at(h), I(1));
             Mov(M(EBP_, -8), I(2));
             Mov(R(ECX), at(g));
             Ret();
         },
         "mov eax, [g+0]; mov [h+0], 1; mov [ebp-8], 2; mov ecx, eax; retn"},
        {"a byte of the object written",
         [&] {
             // Byte 1 lies inside the DWORD from 0 to 3 that EAX was loaded from, so the register
             // is out of date.
             Mov(R(EAX), at(g));
             Add(X(OP_MOV, SZ_BYTE, at(g, 1), I(0)));
             Mov(R(ECX), at(g));
             Ret();
         },
         "mov eax, [g+0]; mov [g+1], 0; mov ecx, [g+0]; retn"},
        {"other bytes of the object written",
         [&] {
             Mov(R(EAX), at(g));
             Mov(at(g, 4), I(0));
             Mov(R(ECX), at(g));
             Ret();
         },
         "mov eax, [g+0]; mov [g+4], 0; mov ecx, eax; retn"},
        {"a write past another object's end",
         [&] {
             // g is 4 bytes long, so a write at g+4 lies beyond it and may land in whatever object
             // follows. What was known of h has to be dropped, although the operand names g.
             Mov(R(EAX), at(h));
             Mov(at(g, 4), I(0));
             Mov(R(ECX), at(h));
             Ret();
         },
         "mov eax, [h+0]; mov [g+4], 0; mov ecx, [h+0]; retn"},
        {"a store through a pointer",
         [&] {
             Mov(R(EAX), at(g));
             Mov(M(EBX), I(0));
             Mov(R(ECX), at(g));
             Ret();
         },
         "mov eax, [g+0]; mov [ebx+0], 0; mov ecx, [g+0]; retn"},
        {"a call",
         [&] {
             Mov(R(EAX), at(g));
             Call();
             Mov(R(ECX), at(g));
             Ret();
         },
         "mov eax, [g+0]; call 4096; mov ecx, [g+0]; retn"},
        {"the register written since",
         [&] {
             Mov(R(EAX), at(g));
             Op(OP_INC, R(EAX));
             Mov(R(ECX), at(g));
             Ret();
         },
         "mov eax, [g+0]; inc eax; mov ecx, [g+0]; retn"},
        {"an element reached by a register is no slot",
         [&] {
             // With EBX in the address the bytes touched are unknown, so these loads are not
             // recorded even though both operands are equal and EBX does not change.
             Mov(R(EAX), at(g, 0, EBX));
             Mov(R(ECX), at(g, 0, EBX));
             Ret();
         },
         "mov eax, [g+ebx+0]; mov ecx, [g+ebx+0]; retn"},
        {"a volatile object is read each time",
         [&] {
             Mov(R(EAX), at(v));
             Mov(R(ECX), at(v));
             Ret();
         },
         "mov eax, [v+0]; mov ecx, [v+0]; retn"},
    });
}

// MOVD between integer and MMX registers: a value one of them already holds
// is taken from there. An MMX register stands for an integer only after a
// MOVD into it, which cleared its upper half.
TEST_F(PeepholeValueTest, IntegerValuesInMMXRegistersAreFollowed)
{
    copts.opt_dead_assignments = 0;
    // movd moves 32 bits between an integer and an MMX register and clears the upper half when the
    // MMX register is the destination. movq copies all 64 bits. The rows depend on this
    // difference.
    auto movd = [](Oper d, Oper s) { return Add(X(OP_MOVD, SZ_DWORD, d, s)); };
    auto movq = [](Oper d, Oper s) { return Add(X(OP_MOVQ, SZ_QWORD, d, s)); };
    RunRows({
        {"back out of the MMX register",
         [&] {
             movd(MM(0), R(EAX));
             movd(R(ECX), MM(0));
             Ret();
         },
         "movd mm0, eax; mov ecx, eax; retn"},
        {"back into the register it came from",
         [&] {
             movd(MM(0), R(EAX));
             movd(R(EAX), MM(0));
             Ret();
         },
         "movd mm0, eax; retn"},
        {"a second MMX register takes the first",
         [&] {
             // MM0 holds EAX with a cleared upper half, which is just what the second MOVD would
             // build in MM1, so a full MOVQ from MM0 gives the same 64 bits.
             movd(MM(0), R(EAX));
             movd(MM(1), R(EAX));
             Ret();
         },
         "movd mm0, eax; movq mm1, mm0; retn"},
        {"the same MOVD twice",
         [&] {
             movd(MM(0), R(EAX));
             movd(MM(0), R(EAX));
             Ret();
         },
         "movd mm0, eax; retn"},
        {"through a copy of the register",
         [&] {
             // EBX and EAX are known to hold the same value, so MM0, filled from EAX, also answers
             // for EBX.
             Mov(R(EBX), R(EAX));
             movd(MM(0), R(EAX));
             movd(MM(1), R(EBX));
             Ret();
         },
         "mov ebx, eax; movd mm0, eax; movq mm1, mm0; retn"},
        {"the low half read twice",
         [&] {
             movd(R(EAX), MM(2));
             movd(R(ECX), MM(2));
             Ret();
         },
         "movd eax, mm2; mov ecx, eax; retn"},
        {"a whole copy keeps the integer",
         [&] {
             // The MOVQ passes on both the value and the link to EAX, so reading MM1 back becomes
             // a plain integer move from EAX.
             movd(MM(0), R(EAX));
             movq(MM(1), MM(0));
             movd(R(EDX), MM(1));
             Ret();
         },
         "movd mm0, eax; movq mm1, mm0; mov edx, eax; retn"},
        // mm2's upper half is unknown: MOVQ would copy it, MOVD clears it
        {"a loaded MMX register is no zero-extended copy",
         [&] {
             movd(R(EAX), MM(2));
             movd(MM(1), R(EAX));
             Ret();
         },
         "movd eax, mm2; movd mm1, eax; retn"},
        {"the integer written since",
         [&] {
             // MM0 keeps the value EAX had before the INC, so EAX can no longer stand in for it
             // and the MOVD stays.
             movd(MM(0), R(EAX));
             Op(OP_INC, R(EAX));
             movd(R(ECX), MM(0));
             Ret();
         },
         "movd mm0, eax; inc eax; movd ecx, mm0; retn"},
        {"the MMX register written since",
         [&] {
             movd(R(EAX), MM(2));
             Add(X(OP_PADDD, SZ_QWORD, MM(2), MM(3)));
             movd(R(ECX), MM(2));
             Ret();
         },
         "movd eax, mm2; paddd mm2, mm3; movd ecx, mm2; retn"},
        {"x87 work in between",
         [&] {
             movd(MM(0), R(EAX));
             Add(X(OP_FLDZ, SZ_NONE));
             movd(R(ECX), MM(0));
             Ret();
         },
         "movd mm0, eax; fldz; movd ecx, mm0; retn"},
    });
}

// A read of the low bytes of a wider record that is known takes them from
// where they are known: a constant cut to the read's bytes, the low part of
// a register, or, for a QWORD an MMX register stored or loaded, the integer
// register a MOVD tied to that MMX register. Only the record's own address
// names its low bytes, and a register without a low byte of its own (ESI)
// answers no BYTE load. A BYTE or WORD register source is the low part of
// its full register; AH is none.
TEST_F(PeepholeValueTest, NarrowReadsOfWiderRecordsAreAnswered)
{
    copts.opt_dead_assignments = 0;
    // Takes the width as its first argument, because the Mov helper of the fixture is fixed to
    // DWORD.
    auto mov = [](int8_t size, Oper d, Oper s) { return Add(X(OP_MOV, size, d, s)); };
    auto movd = [](Oper d, Oper s) { return Add(X(OP_MOVD, SZ_DWORD, d, s)); };
    auto movq = [](Oper d, Oper s) { return Add(X(OP_MOVQ, SZ_QWORD, d, s)); };
    auto mm = [](uint16_t op, uint16_t d, uint16_t s) { return Add(X(op, SZ_QWORD, MM(d), MM(s))); };
    RunRows({
        {"a byte of a stored constant",
         [&] {
             // x86 stores the low byte first, so the byte at the record's own address is 0x78,
             // which is 120.
             Mov(M(EBP_, -8), I(0x12345678));
             mov(SZ_BYTE, R(ECX), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], 305419896; mov ecx, 120; retn"},
        {"a word of a stored constant",
         [&] {
             // As a DWORD, -2 is 0xFFFFFFFE. Its low word is 0xFFFE, so the load becomes a move of
             // 65534.
             Mov(M(EBX, 4), I(-2));
             mov(SZ_WORD, R(EAX), M(EBX, 4));
             Ret();
         },
         "mov [ebx+4], -2; mov eax, 65534; retn"},
        {"a byte into a high-byte register",
         [&] {
             Mov(M(EBP_, -8), I(0x1FF));
             mov(SZ_BYTE, R(4), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], 511; mov esp, 255; retn"},  // MOV AH, 255: registers print by their number
        {"a byte of a stored register",
         [&] {
             Mov(M(EBP_, -8), R(EDX));
             mov(SZ_BYTE, R(EAX), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], edx; mov eax, edx; retn"},
        {"a word of a loaded register",
         [&] {
             // A WORD read works for ESI because its low 16 bits can be named as SI. The same
             // register cannot answer the BYTE load two cases further down, where no such name
             // exists.
             Mov(R(ESI), M(EBP_, -8));
             mov(SZ_WORD, R(EAX), M(EBP_, -8));
             Ret();
         },
         "mov esi, [ebp-8]; mov eax, esi; retn"},
        {"ESI has no low byte",
         [&] {
             // In a BYTE operand register number 6 means DH, so using ESI's number as the source
             // would read the wrong register.
             Mov(M(EBP_, -8), R(ESI));
             mov(SZ_BYTE, R(EAX), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], esi; mov eax, [ebp-8]; retn"},
        {"a byte at another offset",
         [&] {
             // The byte wanted is the second one of the constant. The pass answers reads at the
             // record's own address, so this one stays a load although the stored value is known.
             Mov(M(EBP_, -8), I(0x1234));
             mov(SZ_BYTE, R(ECX), M(EBP_, -7));
             Ret();
         },
         "mov [ebp-8], 4660; mov ecx, [ebp-7]; retn"},
        {"the stored register written since",
         [&] {
             Mov(M(EBP_, -8), R(EDX));
             Op(OP_INC, R(EDX));
             mov(SZ_BYTE, R(EAX), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], edx; inc edx; mov eax, [ebp-8]; retn"},
        {"a byte of the record written since",
         [&] {
             Mov(M(EBP_, -8), I(7));
             mov(SZ_BYTE, M(EBP_, -8), R(EDX));
             mov(SZ_WORD, R(EAX), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], 7; mov [ebp-8], edx; mov eax, [ebp-8]; retn"},
        {"the low DWORD of an MMX register stored from an integer",
         [&] {
             // The MOVD ties MM0 to EDX and the MOVQ puts MM0 in the slot. The low DWORD of the
             // slot is therefore EDX, found through two records.
             movd(MM(0), R(EDX));
             movq(M(EBP_, -8), MM(0));
             Mov(R(EAX), M(EBP_, -8));
             Ret();
         },
         "movd mm0, edx; movq [ebp-8], mm0; mov eax, edx; retn"},
        {"the low DWORD of a loaded QWORD read out of its register",
         [&] {
             // Here the tie is made after the load: the MOVD shows that ECX equals the low half of
             // MM1, and MM1 is what [ebx+8] holds.
             movq(MM(1), M(EBX, 8));
             movd(R(ECX), MM(1));
             Mov(R(EAX), M(EBX, 8));
             Ret();
         },
         "movq mm1, [ebx+8]; movd ecx, mm1; mov eax, ecx; retn"},
        {"the high DWORD of the QWORD",
         [&] {
             movd(MM(0), R(EDX));
             movq(M(EBP_, -8), MM(0));
             Mov(R(EAX), M(EBP_, -4));
             Ret();
         },
         "movd mm0, edx; movq [ebp-8], mm0; mov eax, [ebp-4]; retn"},
        {"an MMX register of unknown content",
         [&] {
             movq(M(EBP_, -8), MM(0));
             Mov(R(EAX), M(EBP_, -8));
             Ret();
         },
         "movq [ebp-8], mm0; mov eax, [ebp-8]; retn"},
        {"stored MMX zeros",
         [&] {
             // Zeros are known without any integer register being tied to MM2, so the narrow load
             // turns into the constant 0.
             mm(OP_PXOR, 2, 2);
             movq(M(EBP_, -8), MM(2));
             Mov(R(EAX), M(EBP_, -8));
             Ret();
         },
         "pxor mm2, mm2; movq [ebp-8], mm2; mov eax, 0; retn"},
        {"stored XMM ones",
         [&] {
             // Any part of all ones is all ones, and cut to a WORD that is 0xFFFF, or 65535.
             Add(X(OP_PCMPEQD, SZ_DWORD, XMM(1), XMM(1)));
             Add(X(OP_MOVAP, SZ_DWORD, M(EBP_, -16), XMM(1)));
             mov(SZ_WORD, R(ECX), M(EBP_, -16));
             Ret();
         },
         "pcmpeqd xmm1, xmm1; .movap [ebp-16], xmm1; mov ecx, 65535; retn"},
        {"the MMX register written since",
         [&] {
             movd(MM(0), R(EDX));
             movq(M(EBP_, -8), MM(0));
             mm(OP_PADDD, 0, 3);
             Mov(R(EAX), M(EBP_, -8));
             Ret();
         },
         "movd mm0, edx; movq [ebp-8], mm0; paddd mm0, mm3; mov eax, [ebp-8]; retn"},
        {"a byte register of a known constant",
         [&] {
             // The low byte of 0x1234 is 0x34, so AL receives 52. The source is cut to the width
             // of the move before it is used as a constant.
             Mov(R(ECX), I(0x1234));
             mov(SZ_BYTE, R(EAX), R(ECX));
             Ret();
         },
         "mov ecx, 4660; mov eax, 52; retn"},
        {"a word register compared",
         [&] {
             Mov(R(EDX), I(-1));
             Add(X(OP_CMP, SZ_WORD, R(EAX), R(EDX)));
             Ret();
         },
         "mov edx, -1; cmp eax, 65535; retn"},
        {"AH is no low byte",
         [&] {
             // Number 4 in a BYTE move is AH, the second byte of EAX. Treating it as the low part
             // of register 4 would confuse it with ESP, so the move is left as it is.
             Mov(R(EAX), I(0x1234));
             mov(SZ_BYTE, R(ECX), R(4));
             Ret();
         },
         "mov eax, 4660; mov ecx, esp; retn"},  // MOV CL, AH
    });
    // The narrow load of a known constant is answered when optimizing for speed, as the first row
    // shows. With this option on, the same load stays as it was.
    copts.optimize_for_size = 1;
    RunRows({
        {"no constant for a load under size",
         [&] {
             Mov(M(EBP_, -8), I(0x1234));
             mov(SZ_BYTE, R(ECX), M(EBP_, -8));
             Ret();
         },
         "mov [ebp-8], 4660; mov ecx, [ebp-8]; retn"},
    });
    copts.optimize_for_size = 0;
}

}  // namespace
