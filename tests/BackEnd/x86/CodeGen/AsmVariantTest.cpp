// Forms chosen on purpose where the reference assembler picks another
// encoding: written into an object and decoded back by llvm-objdump.
#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "support/ToolRun.h"

namespace {

std::string Disassemble(const std::vector<uint8_t> &image)
{
    std::string path = std::string(QZ_BINARY_DIR) + "/variant-" + std::to_string(getpid()) + ".obj";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
    }
    std::string text = RunTool("llvm-objdump -d --no-show-raw-insn --x86-asm-syntax=intel '" + path + "'").output;
    std::remove(path.c_str());
    return text;
}

class AsmVariantTest : public CodeGenTest {};

TEST_F(AsmVariantTest, DeliberateFormsDecodeToTheSameInstruction)
{
    struct Case {
        const char *text;  // as llvm-objdump prints it
        uint16_t cpu;
        std::function<Inst *()> build;
        const char *bytes;
    };
    const Case cases[] = {
        // The K6 and Athlon targets give [ESI] a zero displacement byte.
        {"mov\teax, dword ptr [esi]", 4, [] { return X(OP_MOV, SZ_DWORD, R(0), M(6)); }, "8b 46 00"},
        {"mov\teax, dword ptr [esi]", 5, [] { return X(OP_MOV, SZ_DWORD, R(0), M(6)); }, "8b 46 00"},
        {"mov\teax, dword ptr [esi]", 8, [] { return X(OP_MOV, SZ_DWORD, R(0), M(6)); }, "8b 46 00"},
        // ... and the 0F forms a zero displacement after a SIB byte there.
        {"movzx\teax, byte ptr [ecx + edx]", 4,
         [] { return X(OP_MOVZX, SZ_BYTE, R(0), M(1, 0, 2, 0), Oper{}, kNoCC, SZ_DWORD); }, "0f b6 44 11 00"},
        // [x*2+8] becomes [x+x+8]: a byte displacement instead of four.
        {"mov\teax, dword ptr [ecx + ecx + 8]", 2, [] { return X(OP_MOV, SZ_DWORD, R(0), M(-1, 8, 1, 1)); },
         "8b 44 09 08"},
        // Register pairs of the symmetric operations keep operand 1 in reg.
        {"test\tedx, ecx", 2, [] { return X(OP_TEST, SZ_DWORD, R(1), R(2)); }, "85 ca"},
        {"xchg\tecx, edx", 2, [] { return X(OP_XCHG, SZ_DWORD, R(1), R(2)); }, "87 ca"},
        // Segment registers are pushed and popped in the 32-bit form.
        {"push\tes", 2, [] { return X(OP_PUSH, SZ_DWORD, Seg(8)); }, "06"},
        {"pop\tds", 2, [] { return X(OP_POP, SZ_DWORD, Seg(11)); }, "1f"},
        {"mov\tax, es", 2, [] { return X(OP_MOV, SZ_WORD, R(0), Seg(8)); }, "66 8c c0"},
        {"ret\t0", 5, [] { return X(OP_RETN, SZ_NONE, I(0)); }, "c2 00 00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " on " + std::to_string(c.cpu));
        ObjGen_Cleanup();
        ObjGen_Setup();
        copts.x86_processor = c.cpu;
        EXPECT_EQ(Hex(Encode(c.build())), c.bytes);
        std::string listing = Disassemble(ObjGen_Finish());
        EXPECT_NE(listing.find(c.text), std::string::npos) << listing;
    }
}

}  // namespace
