// Overload choice seen from source: qzcomp's syntax check of C++ files whose
// compile-time assertions hold only when the right function was chosen
// (each candidate returns a reference to an array of its own size).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>

#include <unistd.h>

#include "../../support/ToolRun.h"

namespace {

struct SourceCase {
    const char *name;
    const char *source;
    const char *expected;  // a text the diagnostics must hold, or null for a silent compile
};

const SourceCase kCases[] = {
    {"a promotion beats a conversion",
     "char (&f(int))[1];\nchar (&f(long))[2];\n"
     "typedef char t1[sizeof(f((short)0)) == 1 ? 1 : -1];\n"
     "typedef char t2[sizeof(f(0L)) == 2 ? 1 : -1];\n",
     nullptr},
    {"argument-dependent lookup through a pointer to a class of a namespace",
     "namespace N { struct S; char (&g(S *))[2]; }\nchar (&g(int))[1];\nN::S *p;\n"
     "typedef char t[sizeof(g(p)) == 2 ? 1 : -1];\n",
     nullptr},
    {"the built-in comparison of an enumeration",
     "enum E { a, b };\ntypedef char t[sizeof(a == b) == sizeof(bool) ? 1 : -1];\n", nullptr},
    {"an ambiguous call lists its candidates",
     "char (&f(long))[1];\nchar (&f(double))[2];\ntypedef char t[sizeof(f(1))];\n",
     "function call 'f(int)' is ambiguous"},
    // One function alone converts its arguments as a prototype does; a set
    // with no viable member is the resolution's refusal.
    {"a call no candidate matches",
     "char (&f(int *))[1];\nchar (&f(char *))[1];\ndouble *d;\ntypedef char t[sizeof(f(d))];\n",
     "function call 'f({lval} double *)' does not match"},
};

class OverloadSourceTest : public testing::TestWithParam<SourceCase> {};

TEST_P(OverloadSourceTest, CompilesAsExpected)
{
    const SourceCase &c = GetParam();
    const std::string dir = std::string(QZ_BINARY_DIR) + "/overload-test-" + std::to_string(getpid());
    ASSERT_EQ(RunTool("mkdir -p '" + dir + "'").status, 0);
    const std::string file = dir + "/t.cpp";
    std::ofstream(file) << c.source;
    ToolResult r = RunTool("cd '" + dir + "' && '" + QZ_BINARY_DIR + "/qzcomp' -nocodegen -msgstyle gcc t.cpp");
    RunTool("rm -rf '" + dir + "'");
    // Calls and sizeof are built by the expression module, classes by the
    // class parser; until they are, the compiler says so and these cases
    // cannot show the choice.
    for (const char *missing : {"function calls is not implemented", "sizeof and the other type queries is not",
                                "C++ class definitions is not implemented"})
        if (r.output.find(missing) != std::string::npos)
            GTEST_SKIP() << "needs function calls, sizeof and classes: " << r.output;
    if (!c.expected) {
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
    } else {
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OverloadSourceTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SourceCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
