/*
 * Parses inline assembly text with the real tokens inside a function f and inspects the statements
 * that come out. Body pushes the text onto the lexer and runs the statement parser to the closing
 * semicolon; the results hang behind head, where List collects them and Shape and First pick out
 * their instructions. Table-driven suites compare the kinds of statement and the second operand,
 * while single tests follow prefixes, SSE forms, flags, label binding and packing. Scope, function
 * and option state is global, so what SetUp enters TearDown has to leave again, whatever the test
 * did.
 */
#include "BackEnd/x86/CodeGen/InlineAsm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "tests/FrontEnd/C/CompileDoubles.h"
#include "tests/FrontEnd/C/FrontEndFixture.h"

namespace {

// Asm statements parsed inside a function `int f(void)` with the globals
// x and y (int) and the statement list they leave behind.
class InlineAsmTest : public FrontEndTest {
protected:
    // The function object has to exist before its scope is entered. saved takes what TearDown
    // needs to leave that scope, and head becomes the anchor of the statement list.
    void SetUp() override
    {
        FrontEndTest::SetUp();
        CompileDoubles_UseRealTokens();
        Inst_Setup();
        CExpr_ResetState();
        ScopeRecord *g = CScope_GlobalNamespace;
        x = Var(g, "x");
        Var(g, "y");
        function = Func(g, "f", FuncType({}, &stsignedint));
        CScope_SetFunctionScope(function, &saved);
        CFunc_SetupNewFunction(nullptr, &head, false);
    }
    // Leaves the scope and cleans up the function before the base fixture goes down. realTokens
    // and copts outlive the fixture object, so values left in them would reach the next test.
    void TearDown() override
    {
        CScope_RestoreScope(&saved);
        CFunc_Cleanup();
        CompileDoubles::realTokens = false;
        lexer_reset_lookahead();
        lexer_reset_keywords();
        std::memset(&copts, 0, sizeof copts);
        FrontEndTest::TearDown();
    }

    // Parses the text as statements of the function. Two semicolons are appended: when the last
    // block takes one, the other still stops the loop. The newline before them keeps them off an
    // asm line that ends the text. A failed ASSERT returns from Body alone, so callers check the
    // list or First() before they use a result.
    void Body(const std::string &text)
    {
        // A block may take one ";" of its own.
        std::string whole = text + "\n; ;";
        char *copy = static_cast<char *>(Mem_GlobalAlloc(std::uint32_t(whole.size() + 1)));
        std::memcpy(copy, whole.c_str(), whole.size() + 1);
        ASSERT_NE(lexer_push_string("t.c", copy, std::uint32_t(whole.size()), false), nullptr);
        CurTokenCode = CPrep_NextToken();
        StatementContext ctx{};
        ctx.resulttype = &stsignedint;
        // Token code 0 stops the loop too, so text that swallows both semicolons fails the check
        // below and does not loop for ever.
        while (CurTokenCode != ';' && CurTokenCode != 0)
            CFunc_ParseStatement(&ctx);
        EXPECT_EQ(CurTokenCode, ';') << text;
    }
    // head is an anchor and no statement of its own, so the walk starts at head.next and a body
    // without statements gives an empty vector.
    std::vector<Statement *> List() const
    {
        std::vector<Statement *> out;
        for (Statement *s = head.next; s; s = s->next)
            out.push_back(s);
        return out;
    }
    // One word a statement: "L" for a label, else the opcode row's name.
    std::string Shape() const
    {
        std::string out;
        for (Statement *s : List()) {
            if (!out.empty())
                out += ' ';
            // Labels are sorted out before the instruction is asked for; a statement that is
            // neither, such as a C return, shows as "?".
            if (s->type == ST_LABEL)
                out += 'L';
            else if (Inst *i = InlineAsm_StatementInst(s))
                out += OpcodeTable[i->opcode].name;
            else
                out += '?';
        }
        return out;
    }
    // Skips statements without an instruction, such as the label in front of the JMP that "jmp
    // $+5" gives. Null when there is none.
    Inst *First() const
    {
        for (Statement *s : List())
            if (Inst *i = InlineAsm_StatementInst(s))
                return i;
        return nullptr;
    }

    Object *function = nullptr, *x = nullptr;
    Statement head{};
    ScopeState saved{};
};

// shape is compared with the whole of Shape(), so its words are separated by one blank and their
// number is the number of statements.
struct ShapeRow {
    const char *source;
    const char *shape;
};

class InlineAsmShapeTest : public InlineAsmTest, public ::testing::WithParamInterface<ShapeRow> {};

TEST_P(InlineAsmShapeTest, GivesTheseStatements)
{
    Body(GetParam().source);
    EXPECT_EQ(Shape(), GetParam().shape) << GetParam().source;
    EXPECT_TRUE(Reports().empty()) << GetParam().source;
}

// Statements do not match source instructions one to one: "db 1, 2, 3" gives three, "$+5" puts a
// label before its jump, and OPTIMIZE leaves nothing behind. Some names are not the mnemonic
// written either: "jz" is the row ".jcc", and "lea eax, L" turns into a MOV.
INSTANTIATE_TEST_SUITE_P(
    Lines, InlineAsmShapeTest,
    ::testing::Values(ShapeRow{"__asm mov eax, 1", "MOV"}, ShapeRow{"__asm { mov eax, 1 }", "MOV"},
                      ShapeRow{"asm ( mov eax, 1 );", "MOV"}, ShapeRow{"__asm mov eax, 1 __asm mov ebx, 2", "MOV MOV"},
                      ShapeRow{"__asm {\n\n L: mov eax, 1\n M:\n }", "L MOV L"},
                      ShapeRow{"__asm { mov eax, 1; mov ebx, 2 }", "MOV MOV"},
                      ShapeRow{"__asm {\n jz L\n L: \n }", ".jcc L"}, ShapeRow{"__asm { lock }", "LOCK"},
                      ShapeRow{"__asm { int 3 }", "INT3"}, ShapeRow{"__asm {\n lea eax, L\n L:\n }", "MOV L"},
                      ShapeRow{"__asm { db 1, 2, 3 }", "DB DB DB"}, ShapeRow{"__asm { jmp $+5 }", "L JMP"},
                      ShapeRow{"__asm { FS }", ".segment"}, ShapeRow{"__asm { OPTIMIZE\n nop }", "NOP"}));

// Rewrites and marks the line parser applies to one instruction.
TEST_F(InlineAsmTest, RepeatPrefixAndStringInstruction)
{
    Body("__asm { rep movsd }");
    ASSERT_NE(First(), nullptr);
    EXPECT_EQ(First()->opcode, OP_MOVSD);
    // A prefix is kept as a bit on the instruction it precedes, numbered by its distance from
    // OP_LOCK, so LOCK itself would be bit 0.
    EXPECT_EQ(First()->prefixes, 1u << (OP_REP - OP_LOCK));
}

TEST_F(InlineAsmTest, SSEFormsOfMovsdAndCmpsd)
{
    // The mnemonic alone does not settle the opcode. With XMM operands movsd is the scalar double
    // move, OP_MOVS of SZ_QWORD; without operands it is the string move OP_MOVSD.
    Body("__asm {\n movsd xmm0, xmm1\n cmpsd xmm0, xmm1, 2\n movsd\n }");
    std::vector<Inst *> insts;
    for (Statement *s : List())
        insts.push_back(InlineAsm_StatementInst(s));
    ASSERT_EQ(insts.size(), 3u);
    EXPECT_EQ(insts[0]->opcode, OP_MOVS);
    EXPECT_EQ(insts[0]->size, SZ_QWORD);
    EXPECT_EQ(insts[1]->opcode, OP_CMPS);
    EXPECT_EQ(insts[1]->cc, 2);  // BE: "less or equal"
    // The third operand of cmpsd has moved into cc, so its slot must be empty again.
    EXPECT_EQ(insts[1]->op[2].opclass, OcNone);
    EXPECT_EQ(insts[2]->opcode, OP_MOVSD);
}

TEST_F(InlineAsmTest, VolatileUnlessOptimizeAndLineOptions)
{
    Body("__asm {\n nop {dopeep nopeep}\n OPTIMIZE\n nop\n }\n__asm nop");
    std::vector<Inst *> insts;
    for (Statement *s : List())
        insts.push_back(InlineAsm_StatementInst(s));
    ASSERT_EQ(insts.size(), 3u);
    // The mask leaves out flags this test does not care about. Both options in braces apply to
    // their own line, next to the volatile mark that asm instructions get by default.
    EXPECT_EQ(insts[0]->flags & (INST_VOLATILE | INST_DOPEEP | INST_NOPEEP | INST_INLINEASM),
              INST_VOLATILE | INST_DOPEEP | INST_NOPEEP | INST_INLINEASM);
    EXPECT_FALSE(insts[1]->flags & INST_VOLATILE);
    EXPECT_TRUE(insts[2]->flags & INST_VOLATILE);  // a new statement starts without OPTIMIZE
}

TEST_F(InlineAsmTest, ForwardJumpBindsToTheLaterLabel)
{
    Body("__asm {\n jz L\n nop\n L: nop\n }");
    std::vector<Statement *> list = List();
    // The list is jump, nop, label, nop: "L: nop" makes two statements, and the jump read before
    // the label must end up at list[2].
    ASSERT_EQ(list.size(), 4u);
    CodeLabel *target = InlineAsm_GetJumpTarget(list[0]);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->stmt, list[2]);
}

// An asm jump may name a C label defined later; the label's statement is
// then reachable through the jump alone.
TEST_F(InlineAsmTest, JumpToALaterCLabelMakesItReachable)
{
    Body("__asm jne L\n return 1;\n L: return 2;");
    std::vector<Statement *> list = List();
    ASSERT_EQ(list.size(), 4u);
    CodeLabel *target = InlineAsm_GetJumpTarget(list[0]);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->stmt, list[2]);
    // The walk starts at the jump. The return in list[1] ends the straight path, so the label and
    // the second return are marked only if the jump's target is followed.
    CFunc_MarkReachable(head.next);
    EXPECT_TRUE(list[2]->marked);
    EXPECT_TRUE(list[3]->marked);
}

// Operands: addresses, sizes, segments, x87 registers and constant folding.
struct OperandRow {
    const char *line;
    uint8_t mode;
    // Register numbers, kNoReg for a part the address lacks. For a register operand base holds its
    // number, as 3 for ST(3).
    uint16_t base, index;
    // The shift and not the factor: ESI*4 is expected as 2.
    uint8_t scale;
    int32_t disp;  // or the constant's value
    uint8_t segment;
    int8_t size;
};

class InlineAsmOperandTest : public InlineAsmTest, public ::testing::WithParamInterface<OperandRow> {};

TEST_P(InlineAsmOperandTest, SecondOperand)
{
    const OperandRow &row = GetParam();
    Body(std::string("__asm { ") + row.line + " }");
    EXPECT_TRUE(Reports().empty()) << row.line;
    Inst *inst = First();
    ASSERT_NE(inst, nullptr) << row.line;
    // The kind of operand decides which columns count: the address parts for memory, disp for a
    // constant, base for a register. Columns that do not apply are not compared.
    const Oper &o = inst->op[1];
    EXPECT_EQ(o.mode, row.mode) << row.line;
    if (o.opclass == OcMemory) {
        EXPECT_EQ(o.reg, row.base) << row.line;
        EXPECT_EQ(o.index, row.index) << row.line;
        EXPECT_EQ(o.scale, row.scale) << row.line;
        EXPECT_EQ(o.disp, row.disp) << row.line;
        EXPECT_EQ(o.segment, row.segment) << row.line;
    } else if (o.opclass == OcConstant) {
        // The stored value is unsigned; the cast lets a row write NOT 0 as -1.
        EXPECT_EQ(int32_t(o.value), row.disp) << row.line;
    } else {
        EXPECT_EQ(o.reg, row.base) << row.line;
    }
    EXPECT_EQ(inst->size, row.size) << row.line;
}

// The less obvious rows: [ebx][esp] makes ESP the base and EBX the index, since x86 cannot encode
// ESP as an index. 1 SHL 33 is 2 because the count is taken modulo 32. -16 >> 2 keeps the sign and
// gives -4. 0x80000000 / -1 does not fit in 32 bits and stays 0x80000000. 6 AND 3 is 2, and "or 8"
// makes it 10. For the int x, SIZEOF, LENGTH and TYPE give 4 + 1 + 4 = 9.
INSTANTIATE_TEST_SUITE_P(
    Operands, InlineAsmOperandTest,
    ::testing::Values(OperandRow{"mov eax, DWORD PTR [EBX+ESI*4+8]", OmMem, 3, 6, 2, 8, 0, SZ_DWORD},
                      OperandRow{"mov eax, x[EBX]", OmMem, 3, kNoReg, 0, 0, 0, SZ_DWORD},
                      OperandRow{"mov eax, x+[EBX]", OmMem, 3, kNoReg, 0, 0, 0, SZ_DWORD},
                      OperandRow{"mov eax, [EBX]x", OmMem, 3, kNoReg, 0, 0, 0, SZ_DWORD},
                      OperandRow{"mov eax, [ebx][esp]", OmMem, 4, 3, 0, 0, 0, SZ_DWORD},
                      OperandRow{"mov eax, FS:[0]", OmMem, kNoReg, kNoReg, 0, 0, 12, SZ_DWORD},
                      OperandRow{"mov al, BYTE PTR [esi-1]", OmMem, 6, kNoReg, 0, -1, 0, SZ_BYTE},
                      OperandRow{"fxch st, ST(3)", OmFPReg, 3, 0, 0, 0, 0, SZ_QWORD},
                      OperandRow{"mov eax, 0x80000000 / -1", OmConst, 0, 0, 0, int32_t(0x80000000u), 0, SZ_DWORD},
                      OperandRow{"mov eax, 1 SHL 33", OmConst, 0, 0, 0, 2, 0, SZ_DWORD},
                      OperandRow{"mov eax, -16 >> 2", OmConst, 0, 0, 0, -4, 0, SZ_DWORD},
                      OperandRow{"mov eax, 6 AND 3 or 8", OmConst, 0, 0, 0, 10, 0, SZ_DWORD},
                      OperandRow{"mov eax, NOT 0", OmConst, 0, 0, 0, -1, 0, SZ_DWORD},
                      OperandRow{"mov eax, SIZEOF x + LENGTH x + TYPE x", OmConst, 0, 0, 0, 9, 0, SZ_DWORD}));

// A division by zero is an error of its own; the line still gives -1.
TEST_F(InlineAsmTest, DivisionByZeroIsReported)
{
    Body("__asm { mov eax, 7 / 0 }");
    EXPECT_EQ(Messages(), std::vector<int>{40});
    ASSERT_NE(First(), nullptr);
    EXPECT_EQ(First()->op[1].value, 0xFFFFFFFFu);
}

// A kept body carries the jump's label as the index of its defining
// statement and gets the copy's label back on unpacking.
TEST_F(InlineAsmTest, PackedJumpFindsItsLabelInTheCopy)
{
    Body("__asm {\n jmp L\n nop\n nop\n L: nop\n }");
    std::vector<Statement *> list = List();
    ASSERT_EQ(list.size(), 5u);
    ASSERT_EQ(list[3]->type, ST_LABEL);
    // A lambda can use a static without capturing it, and one that captures nothing converts to a
    // plain function pointer. body points at the local list, so it is valid only within this test.
    static std::vector<Statement *> *body;
    body = &list;
    auto indexOf = [](Statement *s) -> int32_t {
        for (size_t i = 0; i < body->size(); ++i)
            if ((*body)[i] == s)
                return int32_t(i);
        return -1;
    };
    uint8_t *block = nullptr;
    uint32_t size = 0;
    InlineAsm_PackAsmStatement(
        list[0], indexOf, [](Object *) { return int32_t(0); }, &block, &size);
    ASSERT_EQ(size, InlineAsm_PackedSize());

    // The copy: fresh statements, its own label at index 3.
    std::vector<Statement> copy(5);
    CodeLabel copyLabel{};
    copy[3].type = ST_LABEL;
    copy[3].label = &copyLabel;
    copyLabel.stmt = &copy[3];
    copy[0].type = ST_ASM;
    // Indexed by statement number; entries stay null where the copy has no label. The pointers
    // into copy hold because the vector is not resized after this.
    std::vector<CodeLabel *> table(copy.size(), nullptr);
    table[3] = &copyLabel;
    InlineAsmPackedOperand operands[3];
    ASSERT_TRUE(InlineAsm_ReadPackedAsm(block, size, operands));
    // The statements are jmp 0, nop 1, nop 2, L 3, so the jump carries index 3 in place of a
    // pointer.
    EXPECT_EQ(operands[0].label, 3);
    // A block one byte short must be refused and not read in part.
    EXPECT_FALSE(InlineAsm_ReadPackedAsm(block, size - 1, operands));
    InlineAsm_UnpackAsmStatement(
        &copy[0], table.data(), uint32_t(table.size()), [](int32_t) -> Object * { return nullptr; }, block, size);
    Inst *unpacked = InlineAsm_StatementInst(&copy[0]);
    ASSERT_NE(unpacked, nullptr);
    const Inst *original = InlineAsm_StatementInst(list[0]);
    EXPECT_EQ(unpacked->opcode, original->opcode);
    EXPECT_EQ(unpacked->size, original->size);
    EXPECT_EQ(unpacked->flags, original->flags);
    EXPECT_EQ(unpacked->op[0].mode, OmCLabel);
    // The operand must name the copy's label; the original's would tie the copy to the body it was
    // packed from.
    EXPECT_EQ(unpacked->op[0].clabel, &copyLabel);
    EXPECT_EQ(InlineAsm_GetJumpTarget(&copy[0]), &copyLabel);
}

}  // namespace
