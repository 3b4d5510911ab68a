// Data objects compiled by qzcomp link with a program compiled by clang, with
// lld-link and with qzlink, and the program finds every value in place.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <unistd.h>

#include "support/ToolRun.h"

namespace {

// Each object exercises a different form of initializer. In a, the designator puts 1 at index 5
// and the next value follows at 6, so the array has 7 elements, the first five zero. w3 has room
// for the three letters but no terminator. p needs an address plus an offset of one int, and s is
// static, so main can reach it only through ps. The first and last entries of strs must share one
// address, since main compares the pointers. Names, types and sizes here must agree with the
// extern declarations in kMain.
const char *const kData = "#pragma c99 on\n"
                          "int g = 5;\n"
                          "static int s = 7;\n"
                          "int *ps = &s;\n"
                          "int t;\n"
                          "int a[] = {[5] = 1, 2};\n"
                          "char str[] = \"ab\";\n"
                          "struct B { int x : 3; int y : 5; } b = {1, 2};\n"
                          "int x = 9;\n"
                          "int *px = &x;\n"
                          "void *p = &x + 1;\n"
                          "const char *msg = \"hello\";\n"
                          "unsigned short w[] = L\"ab\";\n"
                          "unsigned short w3[3] = L\"abc\";\n"
                          "int m[2][2] = {1, 2, 3};\n"
                          "struct P { char c; int i; short h; } pt = {'q', -3, 300};\n"
                          "union U { int i; char c; } u = {0x01020304};\n"
                          "const int k = 42;\n"
                          "double d = 1.5;\n"
                          "float f = 2.5f;\n"
                          "enum E { E1 = 3 } e = E1;\n"
                          "const char *strs[] = {\"one\", \"two\", \"one\"};\n"
                          "int r[4] = {[1 ... 2] = 8};\n"
                          "struct N { int n; struct { short a, b; } in; int last; } nest = {1, {2, 3}, .last = 4};\n"
                          "char *ip = (char *)8;\n";

// Returns the number of the first value that is wrong, 0 when all are right.
const char *const kMain =
    "int _fltused;\n"
    "extern int g, t, a[7], x, *px, m[2][2], *ps, r[4];\n"
    "extern void *p;\n"
    "extern char str[3];\n"
    "extern struct B { int x : 3; int y : 5; } b;\n"
    "extern const char *msg;\n"
    "extern unsigned short w[3], w3[3];\n"
    "extern struct P { char c; int i; short h; } pt;\n"
    "extern union U { int i; char c; } u;\n"
    "extern const int k;\n"
    "extern double d;\n"
    "extern float f;\n"
    "extern int e;\n"
    "extern const char *strs[3];\n"
    "extern struct N { int n; struct { short a, b; } in; int last; } nest;\n"
    "extern char *ip;\n"
    "static int eq(const char *s, const char *t) { while (*s && *s == *t) ++s, ++t; return *s == *t; }\n"
    "int main(void) {\n"
    "    if (g != 5 || t != 0 || *ps != 7) return 1;\n"
    "    for (int i = 0; i < 5; ++i) if (a[i]) return 2;\n"
    "    if (a[5] != 1 || a[6] != 2) return 3;\n"
    "    if (!eq(str, \"ab\")) return 4;\n"
    "    if (b.x != 1 || b.y != 2) return 5;\n"
    "    if (px != &x || p != (void *)(&x + 1)) return 6;\n"
    "    if (!eq(msg, \"hello\")) return 7;\n"
    "    if (w[0] != 'a' || w[1] != 'b' || w[2] || w3[0] != 'a' || w3[2] != 'c') return 8;\n"
    "    if (m[0][0] != 1 || m[0][1] != 2 || m[1][0] != 3 || m[1][1]) return 9;\n"
    "    if (pt.c != 'q' || pt.i != -3 || pt.h != 300) return 10;\n"
    "    if (u.i != 0x01020304) return 11;\n"
    "    if (k != 42) return 12;\n"
    "    if (d != 1.5 || f != 2.5f) return 13;\n"
    "    if (e != 3) return 14;\n"
    "    if (!eq(strs[0], \"one\") || !eq(strs[1], \"two\") || strs[0] != strs[2]) return 15;\n"
    "    if (r[0] || r[1] != 8 || r[2] != 8 || r[3]) return 16;\n"
    "    if (nest.n != 1 || nest.in.a != 2 || nest.in.b != 3 || nest.last != 4) return 17;\n"
    "    if (ip != (char *)8) return 18;\n"
    "    return 0;\n"
    "}\n";

// Gives each test a scratch directory holding both sources, and removes it afterwards.
class DataObjectRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir = std::string(QZ_BINARY_DIR) + "/cinit-run-" + std::to_string(getpid());
        RunTool("mkdir -p '" + dir + "'");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a tool reads it.
        std::ofstream(dir + "/data.c") << kData;
        std::ofstream(dir + "/main.c") << kMain;
    }
    void TearDown() override { RunTool("rm -rf '" + dir + "'"); }

    std::string dir;
};

// Both links take the same two objects, so if the first program passes and the second fails, the
// difference comes from the link. The program's exit status is the number of the failed check in
// main.
TEST_F(DataObjectRun, ValuesReachAProgramLinkedByLldAndQzlink)
{
    ToolResult compiled =
        RunTool("cd '" + dir + "' && '" + std::string(QZ_BINARY_DIR) + "/qzcomp' -c data.c -o data.obj");
    ASSERT_EQ(compiled.status, 0) << compiled.output;
    // The 32-bit Windows target gives C names a leading underscore, which the object from qzcomp
    // has to match for the two to link.
    ToolResult peer = RunTool("cd '" + dir + "' && clang --target=i686-pc-windows-msvc -c main.c -o main.obj");
    ASSERT_EQ(peer.status, 0) << peer.output;

    // No C runtime is linked: main is itself the entry point, and main.c defines _fltused, the
    // symbol that floating-point code for this target refers to. With /safeseh:no the linker does
    // not insist on objects marked as SafeSEH compatible.
    ToolResult linked = RunTool("cd '" + dir +
                                "' && lld-link /nologo /nodefaultlib /safeseh:no /entry:main "
                                "/subsystem:console /out:lld.exe data.obj main.obj");
    ASSERT_EQ(linked.status, 0) << linked.output;
    ToolResult ran = RunUnderWine(dir + "/lld.exe");
    EXPECT_EQ(ran.status, 0) << ran.output;

    // The entry is given here by its decorated name _main, where lld-link took plain main.
    linked = RunTool("cd '" + dir + "' && '" + std::string(QZ_BINARY_DIR) +
                     "/qzlink' -nostdlib -nodefaultlibs -subsystem console -main _main -o qz.exe data.obj main.obj");
    ASSERT_EQ(linked.status, 0) << linked.output;
    ran = RunUnderWine(dir + "/qz.exe");
    EXPECT_EQ(ran.status, 0) << ran.output;
}

}  // namespace
