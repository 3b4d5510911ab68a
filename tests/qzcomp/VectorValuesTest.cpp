// The SIMD value intrinsics seen from the compiler's output: constant
// vectors are initialized objects with no instruction to build them, the
// lane order follows the arguments from the last, and an argument the
// intrinsic cannot take is error 378 with no object file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "qzcomp/ProgramBuild.h"

namespace {

using namespace programbuild;

// Each test writes a small C source into the scratch directory, runs the compiler on it through
// RunTool and judges the exit status and the printed text. Where a build must succeed, the object
// is then disassembled and its .rdata section dumped, so both code and data are checked. Where it
// must fail, the message is searched instead. The sources carry their own declarations from kTypes
// and include no header.
const std::string kQz = Quote(std::string(QZ_BINARY_DIR) + "/qzcomp");

// The order matters: the error test cuts this string at "__m128 _mm_set_ps", so the typedefs must
// stay ahead of the prototypes and _mm_set_ps must stay the first of them.
const char kTypes[] = "typedef __declspec(intrin_type) struct __m64 { unsigned long long u; } __m64;\n"
                      "typedef __declspec(intrin_type) struct __m128 { float f[4]; } __m128;\n"
                      "typedef __declspec(intrin_type) struct __m128d { double d[2]; } __m128d;\n"
                      "typedef __declspec(intrin_type) struct __m128i { int i[4]; } __m128i;\n"
                      "__m128 _mm_set_ps(float, float, float, float);\n__m128d _mm_set_pd(double, double);\n"
                      "__m64 _mm_set_pi32(int, int);\n__m128i _mm_set_epi32(int, int, int, int);\n";

constexpr char kPrefix[] = "qz-vector-values";
using VectorValuesTest = ScratchDirTest<kPrefix>;

TEST_F(VectorValuesTest, ConstantVectorsAreObjectsWithoutInstructions)
{
    struct Row {
        const char *what, *setting, *body;
        // Lanes run from the last argument and bytes are little-endian: with 1.0f last, 0x3f800000
        // leads as 0000803f. The -0.0f row gives 00000080, so the sign bit of a zero must survive
        // into the data.
        const char *data;  // the constant's bytes as llvm-objdump -s prints them
    } rows[] = {
        {"four floats", "-proc Pentium4 -inst sse2", "void f(__m128 *p) { *p = _mm_set_ps(4.0f, 3.0f, 2.0f, 1.0f); }",
         "0000803f 00000040 00004040 00008040"},
        {"four floats without sse2", "-proc PIII -inst sse",
         "void f(__m128 *p) { *p = _mm_set_ps(4.0f, 3.0f, 2.0f, -0.0f); }", "00000080 00000040 00004040 00008040"},
        {"two doubles", "-proc Pentium4 -inst sse2", "void f(__m128d *p) { *p = _mm_set_pd(2.5, -1.0); }",
         "00000000 0000f0bf 00000000 00000440"},
        {"two ints", "-proc PII -inst mmx", "void f(__m64 *p) { *p = _mm_set_pi32(0x11, 0x22); }", "22000000 11000000"},
        {"four ints", "-proc PIII -inst sse", "void f(__m128i *p) { *p = _mm_set_epi32(4, 3, 2, -1); }",
         "ffffffff 02000000 03000000 04000000"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::string src = Write("c.c", std::string(kTypes) + row.body + "\n"), obj = dir_ + "/c.obj";
        ToolResult r = RunTool(kQz + " -c -O2 " + row.setting + " " + Quote(src) + " -o " + Quote(obj));
        // A failed build ends the whole test here, because the dumps below need the object file.
        ASSERT_EQ(r.status, 0) << r.output;
        std::string code = RunTool("llvm-objdump -d --no-show-raw-insn " + Quote(obj)).output;
        // These are matched as substrings, so "mm0" also finds xmm0 and "movd" also finds movdqa.
        // Even copying the finished constant through register 0 would fail the row.
        for (const char *word : {"unpck", "shuf", "movss", "movd", "punpck", "mm0"})
            EXPECT_EQ(code.find(word), std::string::npos) << word << "\n" << code;
        std::string data = RunTool("llvm-objdump -s -j .rdata " + Quote(obj)).output;
        EXPECT_NE(data.find(row.data), std::string::npos) << data;
    }
}

TEST_F(VectorValuesTest, AnArgumentTheIntrinsicCannotTakeIsError378)
{
    // without a prototype's conversions the structure reaches the intrinsic
    std::string src = Write("bad.c", std::string(kTypes).substr(0, std::string(kTypes).find("__m128 _mm_set_ps")) +
                                         "__m128 _mm_set_ps();\nstruct S { float x; } s;\n"
                                         "void f(__m128 *p) {\n  *p = _mm_set_ps(s, 1.0f, 2.0f, 3.0f);\n}\n");
    std::string obj = dir_ + "/bad.obj";
    ToolResult r = RunTool(kQz + " -c -proc Pentium4 -inst sse2 " + Quote(src) + " -o " + Quote(obj));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("could not generate intrinsic '_mm_set_ps'"), std::string::npos) << r.output;
    // The number is the source line: four typedefs, the empty prototype, struct S and the head of
    // f come before it. Adding a line to the typedef part of kTypes shifts it.
    EXPECT_NE(r.output.find("8:   *p = _mm_set_ps(s"), std::string::npos) << r.output;
    struct stat st;
    // stat returns nonzero when the path does not exist, which is the wanted result here.
    EXPECT_NE(stat(obj.c_str(), &st), 0) << "no object file";
    // an intrinsic whose unit the options leave out
    const struct {
        const char *setting, *call, *name;
    } units[] = {
        {"-proc PII -inst mmx", "_mm_set_ps(1.0f, 2.0f, 3.0f, f)", "_mm_set_ps"},
        {"-proc PII -inst mmx", "_mm_set_epi32(1, 2, 3, 4)", "_mm_set_epi32"},
        {"-proc Pentium", "_mm_set_pi32(1, 2)", "_mm_set_pi32"},
    };
    for (const auto &u : units) {
        SCOPED_TRACE(u.call);
        // The call stands as a statement whose result is dropped, so the error must come even
        // though the value is unused. The global f gives the first row an argument that is not a
        // constant.
        std::string unit = Write("unit.c", std::string(kTypes) + "float f;\nvoid g(void *p) { " + u.call + "; }\n");
        r = RunTool(kQz + " -c " + u.setting + " " + Quote(unit) + " -o " + Quote(obj));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(std::string("could not generate intrinsic '") + u.name + "'"), std::string::npos)
            << r.output;
    }
}

}  // namespace
