// MMX, 3DNow!, SSE and SSE2 forms encode byte for byte as llvm-mc encodes the
// same instruction text; malformed operand combinations are reported once,
// and the sizing passes count what the final pass writes.
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/StackFloat.h"

namespace {

class EncodeSSETest : public CodeGenMessagesTest {
protected:
    // Lays out a NOP and `inst` written by the inline assembler; returns the
    // bytes and the message numbers reported.
    std::vector<uint8_t> AssembleUserLine(Inst *inst, std::vector<int> &messages)
    {
        ResetInsts();
        AppendInst(X(OP_NOP, SZ_NONE));
        inst->flags |= INST_INLINEASM;
        Inst *user = AppendInst(inst);
        size_t before = Reports().size();
        std::vector<uint8_t> bytes = Assemble();
        for (size_t i = before; i < Reports().size(); ++i)
            messages.push_back(Reports()[i].code - 12000);
        EXPECT_EQ(user->length + 1u, bytes.size());
        return bytes;
    }
};

TEST_F(EncodeSSETest, FormsMatchTheReferenceAssembler)
{
    const EncodingRow rows[] = {
#include "SSEEncodingRows.inc"
    };
    copts.x86_processor = 2;
    ExpectRowsEncode(rows);
}

TEST_F(EncodeSSETest, SizingAgreesWithEmission)
{
    const EncodingRow rows[] = {
#include "SSEEncodingRows.inc"
    };
    for (uint16_t processor : {2, 4}) {
        copts.x86_processor = processor;
        ExpectSizingAgreesWithEmission(rows);
    }
}

// The K6 decodes a SIB byte faster with a displacement: the 0F forms add a
// zero one, except the MXCSR and prefetch rows. Each sequence decodes back
// (llvm-objdump) to the instruction in the text.
TEST_F(EncodeSSETest, K6AddsZeroDisplacementsAfterSIB)
{
    const EncodingRow rows[] = {
        {"pfadd mm0, qword ptr [ebx+esi]", [] { return X(OP_PFADD, SZ_QWORD, MM(0), M(3, 0, 6, 0)); },
         "0f 0f 44 33 00 9e"},
        {"pfadd mm0, qword ptr [ebx]", [] { return X(OP_PFADD, SZ_QWORD, MM(0), M(3)); }, "0f 0f 03 9e"},
        {"paddb mm0, qword ptr [eax+ecx*2]", [] { return X(OP_PADDB, SZ_QWORD, MM(0), M(0, 0, 1, 1)); },
         "0f fc 44 48 00"},
        {"addss xmm0, dword ptr [ebx+esi]", [] { return X(OP_ADDS, SZ_DWORD, XMM(0), M(3, 0, 6, 0)); },
         "f3 0f 58 44 33 00"},
        {"ldmxcsr dword ptr [eax+ebx]", [] { return X(OP_LDMXCSR, SZ_DWORD, M(0, 0, 3, 0)); }, "0f ae 14 18"},
        {"prefetchnta byte ptr [eax+esi]", [] { return X(OP_PREFETCHNTA, SZ_BYTE, M(0, 0, 6, 0)); }, "0f 18 04 30"},
    };
    copts.x86_processor = 4;
    for (const EncodingRow &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Hex(Encode(row.build())), row.bytes);
    }
}

// User-written lines with operands no form takes: one message each, at the
// final pass, and the layout keeps the length the sizing passes gave.
TEST_F(EncodeSSETest, BadOperandsOfUserLinesAreReportedOnce)
{
    struct Case {
        const char *what;
        std::function<Inst *()> build;
        int message;
    };
    // Register kinds the opcode table refuses never reach the encoder; a
    // memory operand of the inline assembler does.
    const Case cases[] = {
        {"MMX form mixing MMX and XMM", [] { return X(OP_PADDB, SZ_QWORD, XMM(0), MM(1)); }, 48},
        {"the same the other way round", [] { return X(OP_PCMPEQD, SZ_QWORD, MM(2), XMM(1)); }, 48},
        {"MOVD between two MMX registers", [] { return X(OP_MOVD, SZ_DWORD, MM(0), MM(1)); }, 48},
        {"MOVD between memory operands", [] { return X(OP_MOVD, SZ_DWORD, M(0), M(3)); }, 48},
        {"MOVQ from MMX to XMM", [] { return X(OP_MOVQ, SZ_QWORD, MM(0), XMM(1)); }, 48},
        {"MOVQ between integer registers", [] { return X(OP_MOVQ, SZ_QWORD, R(0), R(1)); }, 48},
        {"MMX arithmetic into memory", [] { return X(OP_PADDB, SZ_QWORD, M(0), MM(1)); }, 42},
        {"shift of memory", [] { return X(OP_PSLLD, SZ_QWORD, M(0), I(3)); }, 42},
        {"MOVNTQ between memory operands", [] { return X(OP_MOVNTQ, SZ_QWORD, M(0), M(3)); }, 42},
        {"PEXTRW into memory", [] { return X(OP_PEXTRW, SZ_DWORD, M(0), MM(1), I(1)); }, 26},
        {"3DNow! into memory", [] { return X(OP_PFADD, SZ_QWORD, M(0), MM(1)); }, 40},
        {"SSE into memory", [] { return X(OP_ADDS, SZ_DWORD, M(0), XMM(1)); }, 41},
        {"logic into memory", [] { return X(OP_XORP, SZ_DWORD, M(0), XMM(1)); }, 26},
        {"SHUFPS with a memory selector", [] { return X(OP_SHUFP, SZ_DWORD, XMM(0), XMM(1), M(0)); }, 44},
        {"CVTPS2PI into memory", [] { return X(OP_CVTF2IP, SZ_DWORD, M(0), XMM(1), Oper{}, kNoCC, SZ_DWORD); }, 40},
        {"CVTSS2SI into memory", [] { return X(OP_CVTF2IS, SZ_DWORD, M(0), XMM(1), Oper{}, kNoCC, SZ_DWORD); }, 36},
        {"CVTPI2PS into memory", [] { return X(OP_CVTI2FP, SZ_DWORD, M(0), MM(1), Oper{}, kNoCC, SZ_DWORD); }, 41},
        {"MOVAPS between memory operands", [] { return X(OP_MOVAP, SZ_DWORD, M(0), M(3)); }, 48},
        {"MOVSD between memory operands", [] { return X(OP_MOVS, SZ_QWORD, M(0), M(3)); }, 48},
        {"MOVHPS between registers", [] { return X(OP_MOVHP, SZ_DWORD, XMM(0), XMM(1)); }, 48},
        {"MOVMSKPS of memory", [] { return X(OP_MOVMSKP, SZ_DWORD, R(0), M(0)); }, 48},
        {"MOVNTPS from memory", [] { return X(OP_MOVNTP, SZ_DWORD, M(0), M(3)); }, 48},
        {"MOVNTI from memory", [] { return X(OP_MOVNTI, SZ_DWORD, M(0), M(3)); }, 48},
        {"MOVDQA between memory operands", [] { return X(OP_MOVDQA, SZ_NONE, M(0), M(3)); }, 48},
        {"MOVHLPS from memory", [] { return X(OP_MOVHLPS, SZ_NONE, XMM(0), M(0)); }, 41},
        {"PSRLDQ of memory", [] { return X(OP_PSRLDQ, SZ_NONE, M(0), I(1)); }, 41},
        {"PSLLDQ by a memory count", [] { return X(OP_PSLLDQ, SZ_NONE, XMM(0), M(1)); }, 44},
        {"LFENCE with an operand", [] { return X(OP_LFENCE, SZ_NONE, M(0)); }, 26},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> messages;
        AssembleUserLine(c.build(), messages);
        EXPECT_EQ(messages, std::vector<int>{c.message});
    }
    // The mixed pair keeps the 66 the sizing passes counted.
    std::vector<int> messages;
    EXPECT_EQ(Hex(AssembleUserLine(X(OP_PADDB, SZ_QWORD, XMM(0), MM(1)), messages)), "90 66 0f fc c1");
}

TEST_F(EncodeSSETest, CompilerMadeFaultsStopWithoutBytes)
{
    struct Case {
        std::function<Inst *()> build;
        const char *function;
        int line;
    };
    const Case cases[] = {
        // Only the eight conditions of the compare predicate exist (6 is L).
        {[] { return X(OP_CMPP, SZ_DWORD, XMM(0), XMM(1), Oper{}, 6); }, "AssembleInst", 4432},
        {[] { return X(OP_PADDB, SZ_QWORD, XMM(0), MM(1)); }, "OperandError", 572},
        {[] { return X(OP_MOVAP, SZ_QWORD, M(0), M(3)); }, "OperandError", 572},
    };
    for (const Case &c : cases) {
        ResetInsts();
        AppendInst(X(OP_NOP, SZ_NONE));
        AppendInst(c.build());
        COFFSection *section = ObjGen_BeginFunction(nullptr);
        CodeGen_CurrentFunctionRef = int32_t(ObjGen_AddObjectRef(section));
        Asm_SetStartAddr(0);
        EXPECT_THROW(Asm_GetInstLengthsAndLabels(), CErrorRecovery);
        ASSERT_FALSE(Reports().empty());
        EXPECT_TRUE(LastReportNames(c.function, c.line)) << Reports().back().text;
        EXPECT_EQ(ObjGen_GetSectionSize(section), 0u);
        Asm.finalLayout = false;
    }
}

}  // namespace
