// Whole C and C++ programs through the toolchain: each file under programs/ is built
// by clang and lld-link once and by qzcomp and qzlink at every optimization
// level, against the same small runtime and MinGW-w64's msvcrt import
// library; the programs run under Wine and each of ours must exit with the
// status of clang's and print the same text. One more build of ours, at -O1
// with debug information, must also give an image whose CodeView data both
// qzlink -dis and winedump read without error. A program that tests C where
// clang's Microsoft compatibility departs from it names the flags of clang's
// build after "clang-flags: ", and the flags of both builds (include paths)
// after "both-flags: " (ours first take those after "qz-flags: ").
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "qzcomp/ProgramBuild.h"

namespace fs = std::filesystem;

namespace {

using namespace programbuild;

// The inlining settings the programs are built under (at -O2): what is
// inlined, how deep, and when bodies are generated. The C programs declare
// nothing inline, so only the settings that inline other functions or defer
// generation change their code.
struct InlineSetting {
    const char *keywords;
    bool forC;
};
const InlineSetting kInlineSettings[] = {{"off", false},     {"on", false},      {"auto", true},
                                         {"all", true},      {"level=2", false}, {"bottomup", false},
                                         {"deferred", true}, {"always", false}};

const std::string kSource = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/programs";

// The flags a program's text names after `key`, or "".
std::string NamedFlags(const std::string &path, const std::string &key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (size_t at = line.find(key); at != std::string::npos) {
            std::string flags = line.substr(at + key.size());
            flags.erase(std::min(flags.find("*/"), flags.size()));
            return " " + flags;
        }
    return "";
}

// After "clang-flags: " the flags of clang's build (where clang's Microsoft
// compatibility departs from C); after "both-flags: " those of both builds
// (the headers a program includes), after "qz-flags: " ours, before those.
std::string ClangFlags(const std::string &path)
{
    return NamedFlags(path, "clang-flags: ") + NamedFlags(path, "both-flags: ");
}
std::string QzFlags(const std::string &path)
{
    return NamedFlags(path, "qz-flags: ") + NamedFlags(path, "both-flags: ");
}

std::vector<std::string> ProgramNames()
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(kSource))
        if (entry.path().extension() == ".c" || entry.path().extension() == ".cc")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ProgramsTest : public ::testing::TestWithParam<std::string> {
protected:
    static inline std::string dir_;
    static inline std::string runtime_;          // the runtime's objects, quoted
    static inline std::string typeInfo_;         // clang's type_info members, quoted
    static inline std::string clangExceptions_;  // what clang's throwing programs add

    static void SetUpTestSuite()
    {
        dir_ = std::string(QZ_BINARY_DIR) + "/programs-" + std::to_string(getpid());
        fs::create_directories(dir_);
        runtime_ = Runtime(dir_);
        typeInfo_ = TypeInfoLibrary(dir_);
        clangExceptions_ = ClangExceptionRuntime(dir_);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    void SetUp() override
    {
        ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
    }

    // Builds with `compile` (an object from the source) and `link` and runs
    // the program; a failed step fails the test, says which, and leaves
    // `built` false.
    ToolResult Build(const std::string &stem, const std::string &compile, const std::string &link, bool &built)
    {
        built = false;
        ToolResult compiled = RunTool(compile);
        EXPECT_EQ(compiled.status, 0) << stem << ": compile failed\n" << compiled.output;
        if (compiled.status != 0)
            return compiled;
        ToolResult linked = RunTool(link);
        EXPECT_EQ(linked.status, 0) << stem << ": link failed\n" << linked.output;
        if (linked.status != 0)
            return linked;
        built = true;
        return RunUnderWine(dir_ + "/" + stem + ".exe", 120);
    }
};

TEST_P(ProgramsTest, RunsAsClangsBuildDoes)
{
    const std::string file = GetParam(), name = file.substr(0, file.find('.'));
    const std::string source = Quote(kSource + "/" + file);
    const std::string clang = name + "-clang", qz = name + "-qz";
    const std::string clangObj = Quote(dir_ + "/" + clang + ".obj");
    // A program of two units keeps its second under units/, named after it.
    const std::string second = kSource + "/units/" + name + "_2.cc";
    const bool twoUnits = access(second.c_str(), R_OK) == 0;
    auto secondUnit = [&](const std::string &compile, const std::string &stem, std::string *objects) {
        if (!twoUnits)
            return std::string();
        std::string obj = Quote(dir_ + "/" + stem + "_2.obj");
        *objects += " " + obj;
        return " && " + compile + " " + Quote(second) + " -o " + obj;
    };

    // clang's large frames would call a stack probe the runtime does not have,
    // and its exception tables and type descriptors need a C++ runtime;
    // without SSE its floating point is the x87's, as ours is. The programs
    // about run-time types (rtti_*, and those whose clang flags ask for
    // them) get clang's descriptors, whose type_info is Wine's.
    bool built;
    const bool rtti =
        name.rfind("rtti_", 0) == 0 || ClangFlags(kSource + "/" + file).find(" -frtti") != std::string::npos;
    const bool throws = file.compare(0, 3, "eh_") == 0;
    const std::string clangCompile = std::string("clang --target=i686-pc-windows-msvc -mno-sse -O0 -w ") +
                                     (throws ? "-fexceptions -fcxx-exceptions" : "-fno-exceptions") +
                                     (rtti ? " -frtti" : " -fno-rtti") + " -mstack-probe-size=1000000" +
                                     ClangFlags(kSource + "/" + file) + " -c";
    std::string clangObjects = clangObj;
    const std::string clangSecond = secondUnit(clangCompile, clang, &clangObjects);
    ToolResult expected = Build(clang, clangCompile + " " + source + " -o " + clangObj + clangSecond,
                                ClangLink(dir_ + "/" + clang + ".exe", clangObjects + (rtti ? typeInfo_ : "") +
                                                                           runtime_ + (throws ? clangExceptions_ : "")),
                                built);
    ASSERT_TRUE(built);

    const std::string bin = std::string(QZ_BINARY_DIR);
    // Every optimization level at the default inlining, then every inlining
    // setting at one level.
    std::vector<std::string> settings = kLevels;
    const bool isC = file.size() > 2 && file.compare(file.size() - 2, 2, ".c") == 0;
    for (const InlineSetting &inlining : kInlineSettings)
        if (!isC || inlining.forC)
            settings.push_back(std::string("-O2 -inline ") + inlining.keywords);
    // The throwing programs again under the Microsoft run time's tables,
    // which Wine's msvcrt walks as it does clang's.
    const std::string microsoft = " -exceptions ms";
    if (throws)
        for (size_t k = 0, n = settings.size(); k < n; ++k)
            settings.push_back(settings[k] + microsoft);
    // One build with debug information, whose image both dumpers must read.
    const std::string debug = " -g";
    settings.push_back(kLevels[1] + debug);
    auto endsWith = [](const std::string &level, const std::string &tail) {
        return level.size() > tail.size() && level.compare(level.size() - tail.size(), tail.size(), tail) == 0;
    };
    for (const std::string &level : settings) {
        SCOPED_TRACE(level);
        const std::string stem = BuildStem(qz, level);
        const std::string obj = Quote(dir_ + "/" + stem + ".obj");
        const std::string compile =
            Quote(bin + "/qzcomp") + " -c " + level + ExtraFlags() + QzFlags(kSource + "/" + file);
        std::string objects = obj;
        const std::string qzSecond = secondUnit(compile, stem, &objects);
        const bool withDebug = endsWith(level, debug);
        ToolResult actual =
            Build(stem, compile + " " + source + " -o " + obj + qzSecond,
                  QzLink(dir_ + "/" + stem + ".exe", objects + runtime_) + (withDebug ? debug : ""), built);
        if (!built)
            continue;
        if (withDebug) {
            EXPECT_EQ(DebugDumpFailure(dir_ + "/" + stem + ".exe"), "");
        }
        EXPECT_EQ(actual.status, expected.status) << actual.output;
        EXPECT_EQ(actual.output, expected.output);
    }
}

// A program of two halves, one compiled by qzcomp and one by clang, that
// call each other's functions and use each other's data by their decorated
// names: linked by qzlink and by lld-link, both run as the all-clang build.
TEST_F(ProgramsTest, MixedObjectsLinkByDecoratedNames)
{
    const std::string mixed = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/mixed/";
    const std::string clangFlags = "clang --target=i686-pc-windows-msvc -mno-sse -O0 -w -fno-exceptions -fno-rtti -c ";
    const std::string qzHalf = Quote(dir_ + "/mixed-qz.obj"), clangHalf = Quote(dir_ + "/mixed-clang.obj"),
                      clangMain = Quote(dir_ + "/mixed-clangmain.obj");
    for (const std::string &command :
         {clangFlags + Quote(mixed + "mixed_clang.cc") + " -o " + clangHalf,
          clangFlags + Quote(mixed + "mixed_qz.cc") + " -o " + clangMain,
          Quote(std::string(QZ_BINARY_DIR) + "/qzcomp") + " -c " + Quote(mixed + "mixed_qz.cc") + " -o " + qzHalf}) {
        ToolResult r = RunTool(command);
        ASSERT_EQ(r.status, 0) << command << "\n" << r.output;
    }
    bool built;
    ToolResult expected = Build("mixed-clang", "true",
                                ClangLink(dir_ + "/mixed-clang.exe", clangMain + " " + clangHalf + runtime_), built);
    ASSERT_TRUE(built);
    ASSERT_EQ(expected.status, 0) << expected.output;
    ASSERT_NE(expected.output.find("from clang"), std::string::npos) << expected.output;
    const std::string objects = qzHalf + " " + clangHalf + runtime_;
    for (const auto &[stem, link] :
         {std::pair{std::string("mixed-qzlink"), QzLink(dir_ + "/mixed-qzlink.exe", objects)},
          std::pair{std::string("mixed-lld"), ClangLink(dir_ + "/mixed-lld.exe", objects)}}) {
        SCOPED_TRACE(stem);
        ToolResult actual = Build(stem, "true", link, built);
        if (!built)
            continue;
        EXPECT_EQ(actual.status, expected.status) << actual.output;
        EXPECT_EQ(actual.output, expected.output);
    }
}

// Exceptions across the two compilers under the Microsoft run time: a qz
// throw passes a clang frame into a qz handler and a clang throw a qz frame
// into a clang handler, each frame's locals destroyed; the qz half built at
// two levels, linked by qzlink and by lld-link, prints as the all-clang
// build does.
TEST_F(ProgramsTest, MixedExceptionsPassEachOthersFrames)
{
    const std::string mixed = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/mixed/";
    const std::string clangFlags =
        "clang --target=i686-pc-windows-msvc -mno-sse -O0 -w -fexceptions -fcxx-exceptions -fno-rtti -c ";
    const std::string clangHalf = Quote(dir_ + "/ehmixed-clang.obj"),
                      clangMain = Quote(dir_ + "/ehmixed-clangmain.obj");
    for (const std::string &command : {clangFlags + Quote(mixed + "eh_mixed_clang.cc") + " -o " + clangHalf,
                                       clangFlags + Quote(mixed + "eh_mixed_qz.cc") + " -o " + clangMain}) {
        ToolResult r = RunTool(command);
        ASSERT_EQ(r.status, 0) << command << "\n" << r.output;
    }
    bool built;
    ToolResult expected =
        Build("ehmixed-clang", "true",
              ClangLink(dir_ + "/ehmixed-clang.exe", clangMain + " " + clangHalf + runtime_ + clangExceptions_), built);
    ASSERT_TRUE(built);
    ASSERT_EQ(expected.status, 0) << expected.output;
    ASSERT_NE(expected.output.find("clang caught Shared 100"), std::string::npos) << expected.output;
    for (const char *level : {"-O0", "-O2"}) {
        const std::string qzHalf = Quote(dir_ + "/ehmixed-qz" + level + ".obj");
        const std::string compile = Quote(std::string(QZ_BINARY_DIR) + "/qzcomp") + " -c -exceptions ms " + level +
                                    " " + Quote(mixed + "eh_mixed_qz.cc") + " -o " + qzHalf;
        const std::string objects = qzHalf + " " + clangHalf + runtime_ + clangExceptions_;
        for (const auto &[linker, link] :
             {std::pair{std::string("qzlink"), QzLink(dir_ + "/ehmixed-qzlink" + level + ".exe", objects)},
              std::pair{std::string("lld"), ClangLink(dir_ + "/ehmixed-lld" + level + ".exe", objects)}}) {
            SCOPED_TRACE(std::string(level) + " " + linker);
            ToolResult actual = Build("ehmixed-" + linker + level, compile, link, built);
            if (!built)
                continue;
            EXPECT_EQ(actual.status, expected.status) << actual.output;
            EXPECT_EQ(actual.output, expected.output);
        }
    }
}

// A function of more blocks than a 16-bit label number can count (a switch
// of 70,000 cases, each its own block) compiles at every level and selects
// what clang's build selects.
TEST_F(ProgramsTest, FunctionOfManyBlocksRunsAtEveryLevel)
{
    const std::string source = dir_ + "/many_blocks.c";
    {
        std::ofstream c(source);
        c << "int printf(const char *, ...);\nint g(int x)\n{\n    int s;\n    switch (x) {\n";
        for (int i = 0; i < 70000; ++i)
            c << "    case " << i * 3 << ": s = " << i % 7 + i / 1000 << "; break;\n";
        c << "    default: s = -1; break;\n    }\n    return s;\n}\n"
             "int main(void)\n{\n    int i;\n    for (i = 0; i < 210003; i += 997)\n"
             "        printf(\"%d %d\\n\", i, g(i));\n    return 0;\n}\n";
    }
    bool built;
    const std::string clangObj = Quote(dir_ + "/many_blocks-clang.obj");
    ToolResult expected =
        Build("many_blocks-clang",
              "clang --target=i686-pc-windows-msvc -mno-sse -O0 -w -c " + Quote(source) + " -o " + clangObj,
              ClangLink(dir_ + "/many_blocks-clang.exe", clangObj + runtime_), built);
    ASSERT_TRUE(built);
    ASSERT_EQ(expected.status, 0) << expected.output;
    for (const std::string &level : kLevels) {
        SCOPED_TRACE(level);
        const std::string stem = "many_blocks-qz" + level, obj = Quote(dir_ + "/" + stem + ".obj");
        ToolResult actual = Build(
            stem, Quote(std::string(QZ_BINARY_DIR) + "/qzcomp") + " -c " + level + " " + Quote(source) + " -o " + obj,
            QzLink(dir_ + "/" + stem + ".exe", obj + runtime_), built);
        if (!built)
            continue;
        EXPECT_EQ(actual.status, 0) << actual.output;
        EXPECT_EQ(actual.output, expected.output);
    }
}

// A dynamic_cast to a reference that fails ends the program with the
// runtime's status for it (clang's build would throw instead), after the
// casts that succeed have run.
TEST_F(ProgramsTest, FailedReferenceCastEndsTheProgram)
{
    const std::string source = dir_ + "/badcast.cc";
    std::ofstream(source)
        << "#include \"" << QZ_SOURCE_DIR << "/tests/runtime/typeinfo.h\"\n"
        << "extern \"C\" int printf(const char *, ...);\n"
           "void operator delete(void *) {}\n"
           "struct A { virtual ~A() {} };\nstruct B : A {};\nstruct C : A {};\n"
           "int main() {\n  B b;\n  A &a = b;\n  printf(\"%d\\n\", &dynamic_cast<B &>(a) == &b);\n"
           "  C &c = dynamic_cast<C &>(a);\n  printf(\"not reached %p\\n\", (void *)&c);\n  return 0;\n}\n";
    const std::string obj = Quote(dir_ + "/badcast.obj");
    bool built;
    ToolResult r =
        Build("badcast", Quote(std::string(QZ_BINARY_DIR) + "/qzcomp") + " -c " + Quote(source) + " -o " + obj,
              QzLink(dir_ + "/badcast.exe", obj + runtime_), built);
    ASSERT_TRUE(built);
    EXPECT_EQ(r.status, 86) << r.output;
    EXPECT_EQ(r.output, "1\r\n");  // msvcrt writes text mode
}

// An exception that leaves a function with an exception specification
// and is none of the listed types ends the program through the runtime's
// handler of unexpected exceptions, after the function's locals are
// destroyed; listed types (and their derived classes) pass. clang's build
// ignores such specifications, so the output is written here.
TEST_F(ProgramsTest, ExceptionSpecificationsStopUnlistedTypes)
{
    const std::string common =
        "extern \"C\" int printf(const char *, ...);\n"
        "struct K {\n  int n;\n  K(int n) : n(n) { printf(\"K%d\\n\", n); }\n  ~K() { printf(\"~K%d\\n\", n); }\n};\n"
        "struct Base { int v; };\nstruct Derived : Base {};\n"
        "void thrower(int what) {\n  if (what == 1) throw 1;\n  if (what == 2) throw Derived();\n"
        "  if (what == 3) throw 2.5;\n}\n"
        "int quiet(int x) throw() { return x + 1; }\n";
    struct Case {
        const char *name, *body, *output;
    };
    const Case cases[] = {
        {"listed",
         "void listed(int what) throw(int, Base) {\n  K k(what);\n  thrower(what);\n}\n"
         "int main() {\n  for (int i = 0; i < 4; ++i) {\n    try {\n      listed(i);\n"
         "      printf(\"returned %d\\n\", quiet(i));\n    } catch (int e) {\n      printf(\"int %d\\n\", e);\n"
         "    } catch (Base &) {\n      printf(\"base\\n\");\n    }\n  }\n  printf(\"not reached\\n\");\n  return "
         "0;\n}\n",
         "K0\r\n~K0\r\nreturned 1\r\nK1\r\n~K1\r\nint 1\r\nK2\r\n~K2\r\nbase\r\nK3\r\n~K3\r\n"
         "terminate: unexpected exception\r\n"},
        {"empty",
         "struct Holder {\n  K k;\n  Holder() throw() : k(7) { thrower(1); }\n};\n"
         "int main() {\n  try {\n    Holder h;\n  } catch (...) {\n    printf(\"caught\\n\");\n  }\n  return 0;\n}\n",
         "K7\r\n~K7\r\nterminate: unexpected exception\r\n"},
    };
    std::vector<std::string> settings = kLevels;
    for (const InlineSetting &inlining : kInlineSettings)
        settings.push_back(std::string("-O2 -inline ") + inlining.keywords);
    for (const Case &c : cases) {
        const std::string source = dir_ + "/spec_" + c.name + ".cc";
        std::ofstream(source) << common << c.body;
        for (const std::string &level : settings) {
            SCOPED_TRACE(std::string(c.name) + " " + level);
            const std::string stem = BuildStem(std::string("spec_") + c.name, level);
            const std::string obj = Quote(dir_ + "/" + stem + ".obj");
            bool built;
            ToolResult r = Build(stem,
                                 Quote(std::string(QZ_BINARY_DIR) + "/qzcomp") + " -c " + level + " " + Quote(source) +
                                     " -o " + obj,
                                 QzLink(dir_ + "/" + stem + ".exe", obj + runtime_), built);
            if (!built)
                continue;
            EXPECT_EQ(r.status, 3) << r.output;
            EXPECT_EQ(r.output, c.output);
        }
    }
}

// A call made in inline assembler may throw like any other: the frame's
// objects are destroyed as the exception passes, under both models. clang
// takes assembler for code that never throws, so the output is written here.
TEST_F(ProgramsTest, CallsInInlineAssemblerUnwindTheirFrame)
{
    const std::string source = dir_ + "/asm_call.cc";
    std::ofstream(source)
        << "extern \"C\" int printf(const char *, ...);\n"
           "struct Guard {\n  int id;\n  Guard(int i) : id(i) {}\n  ~Guard() { printf(\"~Guard(%d)\\n\", id); }\n};\n"
           "extern \"C\" void thrower(int v) {\n  printf(\"thrower %d\\n\", v);\n  if (v)\n    throw v;\n}\n"
           "void viaAsm(int v) {\n  Guard g(v);\n  __asm {\n    push v\n    call thrower\n    add esp, 4\n  }\n"
           "  printf(\"after asm %d\\n\", v);\n}\n"
           "int main() {\n  for (int v = 0; v < 3; ++v) {\n    try {\n      Guard outer(10 + v);\n      viaAsm(v);\n"
           "    } catch (int e) {\n      printf(\"caught %d\\n\", e);\n    }\n  }\n  return 0;\n}\n";
    const std::string expected = "thrower 0\r\nafter asm 0\r\n~Guard(0)\r\n~Guard(10)\r\nthrower 1\r\n~Guard(1)\r\n"
                                 "~Guard(11)\r\ncaught 1\r\nthrower 2\r\n~Guard(2)\r\n~Guard(12)\r\ncaught 2\r\n";
    std::vector<std::string> settings = kLevels;
    for (size_t k = 0, n = settings.size(); k < n; ++k)
        settings.push_back(settings[k] + " -exceptions ms");
    for (const std::string &level : settings) {
        SCOPED_TRACE(level);
        const std::string stem = BuildStem("asm_call", level);
        const std::string obj = Quote(dir_ + "/" + stem + ".obj");
        bool built;
        ToolResult r = Build(
            stem, Quote(std::string(QZ_BINARY_DIR) + "/qzcomp") + " -c " + level + " " + Quote(source) + " -o " + obj,
            QzLink(dir_ + "/" + stem + ".exe", obj + runtime_), built);
        if (!built)
            continue;
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramsTest, ::testing::ValuesIn(ProgramNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             return info.param.substr(0, info.param.find('.'));
                         });

}  // namespace

// Built by qzcomp alone (clang's build aligns no double): from -O2 every
// 8-byte slot of aligned_frames.c lies on its alignment whatever the caller
// left the stack at.
TEST_F(ProgramsTest, EightByteSlotsAlignFromO2)
{
    const std::string source = Quote(kSource + "/aligned_frames.c");
    for (const char *level : {"-O2", "-O3", "-O4"}) {
        SCOPED_TRACE(level);
        const std::string stem = std::string("aligned_frames-check") + level, obj = Quote(dir_ + "/" + stem + ".obj");
        bool built;
        ToolResult r = Build(stem,
                             Quote(std::string(QZ_BINARY_DIR) + "/qzcomp") + " -c " + level + " -DSHOW_MISALIGNMENT " +
                                 source + " -o " + obj,
                             QzLink(dir_ + "/" + stem + ".exe", obj + runtime_), built);
        if (!built)
            continue;
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.output.find("misaligned 0\r\n"), std::string::npos) << r.output;
    }
}

// One function per row, compiled and disassembled: whether its frame is
// rounded down at run time, from which register its locals are addressed,
// and how its whole vectors move.
TEST_F(ProgramsTest, FramesAlignWhereTheirSlotsAskForIt)
{
    const std::string m128 = "typedef __declspec(intrin_type) struct __m128 { float f[4]; } __m128;\n"
                             "__m128 _mm_set1_ps(float);\nvoid use(void *);\n";
    struct Row {
        const char *what, *flags, *body;
        std::vector<const char *> present, absent;
    } rows[] = {
        {"a double in memory, optimized",
         "-O2",
         "void use(void *); int f(int k) { double d = k; use(&d); return d; }",
         {"andl\t$-8, %esp", "(%esp)"},
         {"(%ebx)", "-8(%ebp)"}},
        {"a double in memory, unoptimized",
         "-O1",
         "void use(void *); int f(int k) { double d = k; use(&d); return d; }",
         {},
         {"andl"}},
        {"a double beside a run-time allocation",
         "-O2",
         "void *_alloca(unsigned); void use(void *);\n"
         "int f(int k) { double d = k; use(_alloca(k)); use(&d); return d; }",
         {"andl\t$-8, %esp", "(%ebx)"},
         {}},
        {"a double beside an asm block naming EBX",
         "-O2",
         "void use(void *); int f(int k) { double d = k; __asm mov ebx, k\n use(&d); return d; }",
         {},
         {"andl"}},
        {"every frame kept aligned by its size",
         "-O2",
         "#pragma global_align_stack_frame on\nvoid use(void *); int f(int k) { double d = k; use(&d); return d; }",
         {},
         {"andl"}},
        {"a vector under stack_alignment(16), unoptimized",
         "-O0 -proc Pentium4 -inst sse2",
         "#pragma stack_alignment(16)\n__m128 g; void f(float x) { __m128 v = _mm_set1_ps(x); use(&v); g = v; }",
         {"andl\t$-16, %esp", "movaps"},
         {"movups"}},
        {"a vector without it, unoptimized",
         "-O0 -proc Pentium4 -inst sse2",
         "__m128 g; void f(float x) { __m128 v = _mm_set1_ps(x); use(&v); g = v; }",
         {"movups"},
         {"andl", "movaps"}},
        {"stack_alignment(8) and an int",
         "-O0",
         "#pragma stack_alignment(8)\nvoid use(void *); "
         "void f(int k) { use(&k); }",
         {},
         {"andl"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string src = dir_ + "/frame_row.c", obj = dir_ + "/frame_row.obj";
        std::ofstream(src) << (std::string(row.flags).find("sse") != std::string::npos ? m128 : "") << row.body << "\n";
        ToolResult r = RunTool(Quote(std::string(QZ_BINARY_DIR) + "/qzcomp") + " -c " + row.flags + " " + Quote(src) +
                               " -o " + Quote(obj));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        r = RunTool("llvm-objdump -d --no-show-raw-insn " + Quote(obj));
        ASSERT_EQ(r.status, 0) << r.output;
        for (const char *word : row.present)
            EXPECT_NE(r.output.find(word), std::string::npos) << word << "\n" << r.output;
        for (const char *word : row.absent)
            EXPECT_EQ(r.output.find(word), std::string::npos) << word << "\n" << r.output;
    }
}
