// Faults the encoder finds: internal errors for compiler-made instructions,
// x86 messages for user-written ones, and nothing emitted for rows that have
// no encoder yet.
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"

namespace {

class AsmErrorTest : public CodeGenMessagesTest {
protected:
    // Runs the layout of a NOP and `inst` and expects the internal error of
    // `function` at `line`, with no byte written to the object.
    void ExpectInternalError(Inst *inst, const char *function, int line)
    {
        ResetInsts();
        AppendInst(X(OP_NOP, SZ_NONE));
        AppendInst(inst);
        COFFSection *section = ObjGen_BeginFunction(nullptr);
        CodeGen_CurrentFunctionRef = int32_t(ObjGen_AddObjectRef(section));
        Asm_SetStartAddr(0);
        EXPECT_THROW(Asm_GetInstLengthsAndLabels(), CErrorRecovery);
        ASSERT_FALSE(Reports().empty());
        EXPECT_EQ(Reports().back().code, 12002);
        EXPECT_TRUE(LastReportNames(function, line)) << Reports().back().text;
        EXPECT_EQ(ObjGen_GetSectionSize(section), 0u);
        Asm.finalLayout = false;
    }
};

TEST_F(AsmErrorTest, RowsWithoutAnEncoderStopWithoutBytes)
{
    Oper xmm;
    RegClassOp(&xmm, OmXMMReg, nullptr, 1, kNoReg);
    ExpectInternalError(X(OP_PS_FLOAD, SZ_QWORD, xmm, xmm), "AssembleInst", 4750);
    EXPECT_NE(Reports().back().text.find("while executing in file Asm: 'AssembleInst' (line 4750)"), std::string::npos);
    // Other floating pseudo-operations must be gone before the final pass.
    ExpectInternalError(X(OP_PS_LS, SZ_NONE), "AssembleInst", 2711);
}

TEST_F(AsmErrorTest, CompilerMadeFaultsAreInternalErrors)
{
    ExpectInternalError(X(OP_IN, SZ_BYTE, R(0), R(3)), "OperandError", 572);
    ExpectInternalError(X(OP_RETN, SZ_NONE, I(0x10000)), "AssembleInst", 3361);
    ExpectInternalError(X(OP_SETCC, SZ_WORD, R(0), Oper{}, Oper{}, 4), "AssembleInst", 3248);
    ExpectInternalError(X(OP_CMOVCC, SZ_BYTE, R(0), R(1), Oper{}, 4), "AssembleInst", 3255);
    ExpectInternalError(X(OP_SHL, SZ_DWORD, R(0), R(2)), "OperandError", 572);
    // A label that the list never places.
    uint32_t missing = CodeGen_NewLabel();
    CodeGen_NewLabel();
    ExpectInternalError(X(OP_JMP, SZ_NEAR, L(missing)), "CheckLabel", 427);
    // A local variable must be a frame address by the time code is laid out.
    Object *local = Obj("x", DATA_KIND_LOCAL);
    StackFrame_Reset();
    Oper frame = StackFrame_LocalOperand(local);
    // A reset frame is not laid out, so neither can the code be.
    ExpectInternalError(X(OP_NOP, SZ_NONE), "Asm_GetInstLengthsAndLabels", 5534);
    CodeGen_FrameLaidOut = true;  // laid out, but with the operand missed
    ExpectInternalError(X(OP_MOV, SZ_DWORD, R(0), frame), "AsmOper_Validate", 378);
    StackFrame_Reset();
    CodeGen_FrameLaidOut = true;
}

TEST_F(AsmErrorTest, LabelNumberEqualToTheCountPassesOnlyTheNumberCheck)
{
    Asm.pass = 1;
    CodeGen_LabelCount = 3;
    CheckLabelNum(3);
    EXPECT_THROW(CheckLabelNum(4), CErrorRecovery);
    EXPECT_TRUE(LastReportNames("CheckLabelNum", 441));
    EXPECT_THROW(CheckLabel(3), CErrorRecovery);
    EXPECT_TRUE(LastReportNames("CheckLabel", 427));
}

TEST_F(AsmErrorTest, UserWrittenFaultsAreReportedOnceAndEncodingGoesOn)
{
    ResetInsts();
    Inst *in = X(OP_IN, SZ_BYTE, R(0), R(3));
    in->flags |= INST_INLINEASM;
    AppendInst(in);
    Inst *notAccumulator = X(OP_IN, SZ_BYTE, R(1), R(2));
    notAccumulator->flags |= INST_INLINEASM;
    AppendInst(notAccumulator);
    size_t before = Reports().size();
    std::vector<uint8_t> bytes = Assemble();
    ASSERT_EQ(Reports().size(), before + 2);
    EXPECT_EQ(Reports()[before].code, 12026);
    EXPECT_EQ(Reports()[before].text, "illegal operand mode");
    EXPECT_EQ(Reports()[before + 1].code, 12037);
    // The IN opcodes are still emitted.
    EXPECT_EQ(Hex(bytes), "ec ec");
}

TEST_F(AsmErrorTest, UserShortJumpThatCannotReachIsLengthenedWithAWarning)
{
    ResetInsts();
    uint32_t target = CodeGen_NewLabel();
    Inst *jump = X(OP_JMP, SZ_SHORT, L(target));
    jump->flags |= INST_INLINEASM | INST_VOLATILE;
    AppendInst(jump);
    for (int i = 0; i < 200; ++i)
        AppendInst(X(OP_NOP, SZ_NONE));
    AppendInst(Label(target));
    size_t before = Reports().size();
    std::vector<uint8_t> bytes = Assemble();
    ASSERT_EQ(Reports().size(), before + 1);
    EXPECT_EQ(Reports()[before].code, 12066);
    EXPECT_EQ(Reports()[before].text, "short jump out of range (target is 200 bytes away)");
    EXPECT_EQ(jump->size, SZ_NEAR);
    EXPECT_EQ(bytes[0], 0xE9);
    EXPECT_EQ(bytes.size(), 205u);
}

TEST_F(AsmErrorTest, OperandKindsText)
{
    char buffer[256];
    EXPECT_STREQ(X86Error_OperandKinds(0x01, buffer), "memory");
    EXPECT_STREQ(X86Error_OperandKinds(0x07, buffer), "memory, register or FP register");
    EXPECT_STREQ(X86Error_OperandKinds(0x12, buffer), "register or immediate or constant");
}

}  // namespace
