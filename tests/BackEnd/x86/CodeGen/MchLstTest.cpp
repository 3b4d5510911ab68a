// The text output contexts and the text of instructions and operands.
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/MchLst.h"

namespace {

// Renders instructions, labels and register sets into fixed buffers and compares the result with
// exact strings. A context is set up over a caller's buffer, pushed, written to by the Ml calls
// and popped, and then the buffer is read as a C string. Text wraps that sequence for a single
// instruction, while the tests that write pieces directly do it themselves.
class MchLstTest : public CodeGenMessagesTest {
protected:
    // Renders with no columns into a 256-byte context, as the inline
    // assembler does.
    static std::string Text(Inst *inst, uint32_t columns = 0)
    {
        char buffer[256];
        MlContext context;
        MlPushContext(MlNewContext(&context, buffer, sizeof buffer, nullptr));
        MlInstruction(inst, columns);
        MlPopContext();
        return buffer;
    }
};

TEST_F(MchLstTest, ContextsKeepWhatFits)
{
    char buffer[256];
    MlContext context;
    MlPushContext(MlNewContext(&context, buffer, sizeof buffer, nullptr));
    // 300 characters go into 256 bytes: the first 255 stay, the last byte holds the terminator,
    // and the other 45 are dropped without an error.
    for (int i = 0; i < 300; ++i)
        MlChar(uint8_t('a' + i % 26));
    MlPopContext();
    std::string text = buffer;
    ASSERT_EQ(text.size(), 255u);
    EXPECT_EQ(text.substr(0, 26), "abcdefghijklmnopqrstuvwxyz");

    MlPushContext(MlNewContext(&context, buffer, sizeof buffer, nullptr));
    // Both \r\n and a lone \r come out as one \n. Character 8 takes back the character before it,
    // so "ab" ends as "a".
    MlString("a\r\nb\rc");
    MlChar('\n');
    MlString("ab");
    MlChar(8);
    MlPopContext();
    EXPECT_STREQ(buffer, "a\nb\nc\na");
    // Each push above has had its pop, so one more finds no context and must report and throw.
    EXPECT_THROW(MlPopContext(), CErrorRecovery);
    EXPECT_TRUE(LastReportNames("MlPopContext", 89));
    EXPECT_THROW(MlNewContext(&context, nullptr, 10, nullptr), CErrorRecovery);
    EXPECT_TRUE(LastReportNames("MlNewContext", 57));
}

TEST_F(MchLstTest, InstructionText)
{
    RegAll_NextVirtRegNumber[0] = 20;
    Oper vr;
    RegClassOp(&vr, OmReg, nullptr, 17, kNoReg);
    CodeGen_LabelCount = 0x20;
    Object *exitFunction = Obj("exit", DATA_KIND_FUNCTION);
    Oper exitRef;
    NameRefOp(&exitRef, exitFunction, 0);
    Oper movap;
    RegClassOp(&movap, OmXMMReg, nullptr, 1, kNoReg);
    struct Case {
        Inst *inst;
        const char *text;
    };
    // The last argument of X picks the condition: 0 prints B, 4 E, 5 NE and 15 NP, which is not
    // the processor's own numbering. In M(5, -8, 6, 2) the 2 is a shift count, printed as *4.
    const Case cases[] = {
        {X(OP_JCC, SZ_NONE, L(0x12), Oper{}, Oper{}, 5), "JNE L0012"},
        {X(OP_JCC, SZ_SHORT, L(0x12), Oper{}, Oper{}, 5), "JNE SHORT L0012"},
        {X(OP_JCC, SZ_NONE, L(1), Oper{}, Oper{}, 0), "JB L0001"},
        {X(OP_JCC, SZ_NONE, L(1), Oper{}, Oper{}, 15), "JNP L0001"},
        {X(OP_MOV, SZ_DWORD, R(0), vr), "MOV EAX,DWORD PTR vr.17"},
        {X(OP_MOV, SZ_DWORD, R(2), M(5, -8)), "MOV EDX,DWORD PTR [EBP-08]"},
        {X(OP_MOV, SZ_DWORD, M(5, -8, 6, 2), R(1)), "MOV DWORD PTR [EBP+ESI*4-08],ECX"},
        {X(OP_MOV, SZ_BYTE, R(4), I(0x7F)), "MOV AH,7F"},
        {X(OP_PUSH, SZ_DWORD, I(3)), "PUSH 03"},
        {X(OP_CALL, SZ_NEAR, exitRef), "CALL NEAR _exit"},
        {PrefixInst(X(OP_MOVSD, SZ_NONE), OP_REP), "REP MOVSD"},
        {X(OP_MOVAP, 3, movap, movap), "MOVAPD XMM1,XMM1"},
        {X(OP_RETN, SZ_NONE, I(8)), "RETN 08"},
        {X(OP_SETCC, SZ_BYTE, R(0), Oper{}, Oper{}, 4), "SETE AL"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(c.inst), c.text);
    EXPECT_EQ(Text(Label(0x1F)), "L001F?");
}

TEST_F(MchLstTest, ColumnsAndRegisterSets)
{
    // Starts from an empty instruction list, so the appended ADD is numbered 0000.
    ResetInsts();
    Inst *inst = AppendInst(X(OP_ADD, SZ_DWORD, R(0), R(1)));
    FlagInst(inst, INST_VOLATILE);
    EXPECT_EQ(Text(inst, ML_NUMBER | ML_LABELFIELD | ML_FLAGS),
              "0000:       ADD     EAX,ECX     << volatile endnode fallthrough >>");
    // The register sets have to be computed before they can be printed. EAX, which ADD both reads
    // and writes, is listed only under w.
    Inst_ComputeEffects(inst, INST_REGSSTALE);
    EXPECT_EQ(Text(inst, ML_REGSETS), "ADD EAX,ECX                     r:ECX w:EAX ");

    char buffer[256];
    MlContext context;
    MlPushContext(MlNewContext(&context, buffer, sizeof buffer, nullptr));
    // 0x27 has bits 0, 1, 2 and 5 set, so the MMX names fold into a range plus MM5, whereas
    // general registers are listed singly even when adjacent.
    MlRegSet("", 0x27, 2);
    MlChar(' ');
    MlRegSet("", 0x07, 0);
    MlPopContext();
    EXPECT_STREQ(buffer, "MM0-MM2,MM5 EAX,ECX,EDX");
}

}  // namespace
