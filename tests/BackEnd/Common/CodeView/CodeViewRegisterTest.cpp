// The register numbers of CodeView symbol records follow the published
// numbering (the one LLVM's CodeView reader uses), not a guess that puts the
// MMX and SSE registers past the end of the x86 range.
#include <gtest/gtest.h>

#include "BackEnd/Common/CodeView/CodeView.h"

namespace {

struct RegisterCase {
    int machine;
    bool floating;
    uint16_t codeview;
    const char *name;
};

const RegisterCase kRegisters[] = {
    {0, false, 17, "EAX"},   {1, false, 18, "ECX"},    {3, false, 20, "EBX"},    {4, false, 21, "ESP"},
    {5, false, 22, "EBP"},   {7, false, 24, "EDI"},    {8, false, 9, "AX"},      {15, false, 16, "DI"},
    {16, false, 1, "AL"},    {19, false, 4, "BL"},     {20, false, 5, "AH"},     {23, false, 8, "BH"},
    {24, false, 25, "ES"},   {25, false, 26, "CS"},    {29, false, 30, "GS"},    {32, false, 146, "MM0"},
    {39, false, 153, "MM7"}, {40, false, 154, "XMM0"}, {47, false, 161, "XMM7"}, {0, true, 128, "ST0"},
    {7, true, 135, "ST7"},
};

TEST(CodeViewRegisterTest, MachineRegistersGetTheirCodeViewNumbers)
{
    for (const RegisterCase &c : kRegisters)
        EXPECT_EQ(CV_ConvertRegister(c.machine, c.floating), c.codeview) << c.name;
}

}  // namespace
