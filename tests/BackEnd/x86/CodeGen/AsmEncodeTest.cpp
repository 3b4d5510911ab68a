// Integer instruction forms encode byte for byte as llvm-mc encodes the same
// instruction text.
#include "BackEnd/x86/CodeGen/CodeGenFixture.h"

namespace {

class AsmEncodeTest : public CodeGenTest {};

TEST_F(AsmEncodeTest, IntegerFormsMatchTheReferenceAssembler)
{
    // Pentium Pro: no extra zero displacements.
    const EncodingRow rows[] = {
#include "EncodingRows.inc"
    };
    copts.x86_processor = 2;
    for (const EncodingRow &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Hex(Encode(row.build())), row.bytes);
    }
}

TEST_F(AsmEncodeTest, SizingAgreesWithEmission)
{
    const EncodingRow rows[] = {
#include "EncodingRows.inc"
    };
    ExpectSizingAgreesWithEmission(rows);
}

}  // namespace
