// Calls expanded in line: one program calls every expanded function with
// constant and run-time arguments and is built five ways (qzcomp with the
// library's names expanded, the same for the pentium, with the "__builtin_"
// spellings, with plain library calls, and clang); all must print the same
// under Wine. Small
// files show what a run cannot: which calls remain in the object, the port
// instructions, error 378 and the answers of __has_intrinsic.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "qzcomp/ProgramBuild.h"

namespace fs = std::filesystem;

namespace {

using namespace programbuild;

const std::string kDir = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/intrinsics";
const std::string kQz = Quote(std::string(QZ_BINARY_DIR) + "/qzcomp");
const std::string kIncludes = " -i- -i " + Quote(kDir + "/include");

std::string Source(const std::string &name) { return Quote(kDir + "/" + name); }

class IntrinsicsTest : public ::testing::Test {
protected:
    static inline std::string dir_, runtime_;

    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/qz-intrinsics-XXXXXX";
        dir_ = mkdtemp(pattern) ? pattern : "";
        runtime_ = Runtime(dir_);
        std::string missing = Quote(dir_ + "/missing.obj");
        ToolResult r = RunTool("clang --target=i686-pc-windows-msvc -fno-builtin -nostdinc -I" +
                               Quote(kDir + "/include") + " -c " + Source("missing.c") + " -o " + missing);
        EXPECT_EQ(r.status, 0) << r.output;
        runtime_ = " " + missing + runtime_;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    void SetUp() override
    {
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
    }

    std::string Path(const std::string &name) { return dir_ + "/" + name; }

    // Compiles with qzcomp; the object's path.
    std::string Compile(const std::string &source, const std::string &flags, const std::string &stem)
    {
        std::string obj = Path(stem + ".obj");
        ToolResult r = RunTool(kQz + " -c " + flags + kIncludes + " " + Source(source) + " -o " + Quote(obj));
        EXPECT_EQ(r.status, 0) << stem << "\n" << r.output;
        return obj;
    }

    std::string Disassemble(const std::string &obj)
    {
        ToolResult r = RunTool("llvm-objdump -d -r --no-show-raw-insn -M intel " + Quote(obj));
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
};

TEST_F(IntrinsicsTest, EveryBuildPrintsWhatClangsPrints)
{
    const std::string exe = Path("clang.exe"), obj = Quote(Path("clang.obj"));
    ToolResult compiled = RunTool("clang --target=i686-pc-windows-msvc -mno-sse -O0 -w -mstack-probe-size=1000000 "
                                  "-nostdinc -I" +
                                  Quote(kDir + "/include") + " -c " + Source("all_rows.c") + " -o " + obj);
    ASSERT_EQ(compiled.status, 0) << compiled.output;
    ToolResult linked = RunTool(ClangLink(exe, obj + runtime_));
    ASSERT_EQ(linked.status, 0) << linked.output;
    ToolResult expected = RunUnderWine(exe, 120);
    ASSERT_EQ(expected.status, 0) << expected.output;

    struct Build {
        const char *stem, *flags;
    } builds[] = {{"expanded", "-opt intrinsics"},
                  {"pentium", "-opt intrinsics -proc pentium"},
                  {"builtins", "-DQZ_BUILTIN"},
                  {"calls", ""}};
    for (const Build &b : builds) {
        SCOPED_TRACE(b.stem);
        std::string o = Compile("all_rows.c", std::string("-dialect c99 ") + b.flags, b.stem);
        std::string e = Path(std::string(b.stem) + ".exe");
        ToolResult l = RunTool(QzLink(e, Quote(o) + runtime_));
        ASSERT_EQ(l.status, 0) << l.output;
        ToolResult ran = RunUnderWine(e, 120);
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.output, expected.output);
    }
}

// The order arguments are computed in is the code generator's at every
// level, also where the optimizer splits parts of them off ahead of the
// call. clang's build computes them last to first, so the expected text is
// this compiler's own (with the console's line ends).
TEST_F(IntrinsicsTest, EveryLevelComputesArgumentsInPassingOrder)
{
    const std::string expected = "mixed 123 1132\r\n"
                                 "later 123 2231\r\n"
                                 "plain 123 321\r\n"
                                 "variadic 1 321\r\n"
                                 "member 8 19\r\n"
                                 "atan2 46 1122\r\n"
                                 "store first 550 \r\n"
                                 "store between 666 \r\n";
    for (const char *level : {"-O0", "-O1", "-O2", "-O3", "-O4"}) {
        SCOPED_TRACE(level);
        std::string stem = std::string("order") + level;
        std::string o = Compile("argument_order.cc", std::string(level) + " -opt intrinsics", stem);
        std::string e = Path(stem + ".exe");
        ToolResult l = RunTool(QzLink(e, Quote(o) + runtime_));
        ASSERT_EQ(l.status, 0) << l.output;
        ToolResult ran = RunUnderWine(e, 60);
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.output, expected);
    }
}

TEST_F(IntrinsicsTest, CountsOfAnotherWidthSeeTheLowWord)
{
    std::string obj = Compile("other_widths.c", "", "widths"), exe = Path("widths.exe");
    ToolResult l = RunTool(QzLink(exe, Quote(obj) + runtime_));
    ASSERT_EQ(l.status, 0) << l.output;
    ToolResult ran = RunUnderWine(exe, 60);
    EXPECT_EQ(ran.status, 0);
    EXPECT_NE(ran.output.find("4 32 32 27"), std::string::npos) << ran.output;
}

// Only a constant count is expanded; a __builtin_ form that is not expanded
// calls the library's function of the plain name.
TEST_F(IntrinsicsTest, RunTimeCountsAndOtherBuiltinsCallTheLibrary)
{
    std::string text = Disassemble(Compile("copies.c", "-opt intrinsics", "copies"));
    auto body = [&](const std::string &name) {
        size_t at = text.find("<_" + name + ">:");
        EXPECT_NE(at, std::string::npos) << name;
        size_t end = text.find(">:\n", at + name.size() + 4);
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    EXPECT_EQ(body("constant_count").find("call"), std::string::npos) << text;
    EXPECT_NE(body("runtime_count").find("_memcpy"), std::string::npos) << text;
    EXPECT_NE(body("builtin_runtime_count").find("_memcpy"), std::string::npos) << text;
    EXPECT_NE(body("abort_builtin").find("_abort"), std::string::npos) << text;
    EXPECT_EQ(text.find("__builtin"), std::string::npos) << text;
}

TEST_F(IntrinsicsTest, ThePragmaTurnsLibraryNamesOnAndOff)
{
    std::string text = Disassemble(Compile("pragma.c", "", "pragma"));
    size_t called = text.find("<_called>:");
    ASSERT_NE(called, std::string::npos) << text;
    EXPECT_EQ(text.substr(0, called).find("_memcpy"), std::string::npos) << text;
    EXPECT_NE(text.substr(called).find("_memcpy"), std::string::npos) << text;
}

TEST_F(IntrinsicsTest, OnlyTheGlobalAllocaIsTheCompilers)
{
    std::string text = Disassemble(Compile("namespaces.cc", "", "namespaces"));
    size_t user = text.find("<?user_alloca@@");
    ASSERT_NE(user, std::string::npos) << text;
    EXPECT_NE(text.substr(0, user).find("__stack_alloc"), std::string::npos) << text;
    EXPECT_NE(text.substr(user).find("?_alloca@user@@"), std::string::npos) << text;
}

TEST_F(IntrinsicsTest, PortFormsUseInAndOut)
{
    std::string text = Disassemble(Compile("ports.c", "-opt intrinsics", "ports"));
    for (const char *want : {"in\tal, 128", "in\tax, dx", "in\teax, dx", "out\t128, al", "out\tdx, ax", "out\tdx, eax"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    EXPECT_EQ(text.find("call"), std::string::npos) << text;
    // without the option they stay calls
    EXPECT_NE(Disassemble(Compile("ports.c", "", "ports-calls")).find("__inp"), std::string::npos);
}

TEST_F(IntrinsicsTest, IncompatibleArgumentsAreError378)
{
    std::string obj = Path("bad.obj");
    ToolResult r = RunTool(kQz + " -c " + Source("bad_alloca.c") + " -o " + Quote(obj));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("bad_alloca.c"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("could not generate intrinsic '_alloca'"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(obj));
}

TEST_F(IntrinsicsTest, HasIntrinsicNamesOnlyWhatAlwaysExpands)
{
    ToolResult r = RunTool(kQz + " -E " + Source("has_intrinsic.c"));
    ASSERT_EQ(r.status, 0) << r.output;
    std::string digits;
    for (size_t at = r.output.find('{'); at < r.output.size() && r.output[at] != '}'; ++at)
        if (r.output[at] == '0' || r.output[at] == '1')
            digits += r.output[at];
    // memcmp, __builtin_memcmp, __builtin_memcpy, _alloca, _inp,
    // __builtin_strlen, __builtin___rotate_left32, __builtin_sqrt, strcmp,
    // __builtin_strcmp, no_such_function
    EXPECT_EQ(digits, "01010111000");
}

}  // namespace
