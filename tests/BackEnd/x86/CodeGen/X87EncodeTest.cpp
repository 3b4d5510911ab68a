// x87 instruction forms encode byte for byte as llvm-mc encodes the same
// instruction text, and malformed register forms are refused.
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/StackFloat.h"

namespace {

class X87EncodeTest : public CodeGenMessagesTest {};

TEST_F(X87EncodeTest, FormsMatchTheReferenceAssembler)
{
    const EncodingRow rows[] = {
#include "X87EncodingRows.inc"
    };
    ExpectRowsEncode(rows);
}

TEST_F(X87EncodeTest, SizingAgreesWithEmission)
{
    const EncodingRow rows[] = {
#include "X87EncodingRows.inc"
    };
    ExpectSizingAgreesWithEmission(rows);
}

// FCOMI and FCMOV compare with or move into ST(0) only; another first
// register is an operand error of the inline assembler, not a silent ST(0).
TEST_F(X87EncodeTest, FirstOperandOfComparesAndMovesMustBeST0)
{
    const std::function<Inst *()> bad[] = {
        [] { return X(OP_FCOMI, SZ_NONE, FP(2), FP(3)); },
        [] { return X(OP_FCOMIP, SZ_NONE, FP(1), FP(3)); },
        [] { return X(OP_FUCOMI, SZ_NONE, FP(4), FP(1)); },
        [] { return X(OP_FCMOVCC, SZ_NONE, FP(1), FP(2), Oper{}, CC_B); },
    };
    for (const auto &build : bad) {
        ResetInsts();
        AppendInst(X(OP_NOP, SZ_NONE));
        Inst *inst = AppendInst(build());
        inst->flags |= INST_INLINEASM;
        size_t before = Reports().size();
        std::vector<uint8_t> bytes = Assemble();
        EXPECT_EQ(Hex(bytes), "90");
        ASSERT_EQ(Reports().size(), before + 1);
        EXPECT_EQ(Reports().back().code, 12026);
    }
}

}  // namespace
