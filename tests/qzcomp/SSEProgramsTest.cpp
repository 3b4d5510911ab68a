// Floating point and block moves on the vector registers: each program
// under sse_programs/ is built by clang for the Pentium 4 (SSE2 arithmetic,
// every operation rounded to its type) and by qzcomp with `-inst sse2`, with
// `-inst sse` and with the settings it names, at every optimization level;
// under Wine each of ours must print what clang's prints. Small functions,
// disassembled, show which work stays with the x87.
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

// Left unquoted because it is both opened as a path by the program itself and extended with file
// names; Quote is applied once the full path is known. The settings-independent programs sit
// directly in this directory, while later tests take files from its qz_only and k6 subdirectories.
const std::string kSource = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/sse_programs";
// Quoted once here, so command lines append their arguments straight after kQz and kQzlink.
const std::string kQz = Quote(std::string(QZ_BINARY_DIR) + "/qzcomp");
const std::string kQzlink = Quote(std::string(QZ_BINARY_DIR) + "/qzlink");
const char *const kSettings[] = {"-proc Pentium4 -inst sse2", "-proc PIII -inst sse"};

// The settings a program is built under: both SSE settings, and one more a
// program names after "extra-setting: ".
std::vector<std::string> Settings(const std::string &path)
{
    // The two common settings come first and the named ones follow in file order. Each matching
    // line adds one entry, so a program may ask for several extra settings; a file that cannot be
    // opened simply yields the two common ones.
    std::vector<std::string> settings(std::begin(kSettings), std::end(kSettings));
    std::ifstream in(path);
    std::string line;
    const std::string key = "extra-setting: ";
    while (std::getline(in, line))
        if (size_t at = line.find(key); at != std::string::npos) {
            std::string flags = line.substr(at + key.size());
            flags.erase(std::min(flags.find("*/"), flags.size()));
            settings.push_back(flags);
        }
    return settings;
}

// Evaluated while gtest registers the parameterized tests, before any fixture exists. The iterator
// does not descend, so programs in subdirectories never become parameters, and it throws if the
// directory is missing.
std::vector<std::string> ProgramNames()
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(kSource))
        if (entry.path().extension() == ".c")
            names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting keeps the order of the tests the same on
    // every machine.
    std::sort(names.begin(), names.end());
    return names;
}

// One test per program name. The scratch directory and the runtime objects belong to the suite and
// not to a test, so they are made once and reused by all the programs; each program's files are
// kept apart by stems that begin with its name.
class SSEProgramsTest : public ::testing::TestWithParam<std::string> {
protected:
    // Static because SetUpTestSuite, itself static, fills them. An empty dir_ means that the
    // directory could not be made. runtime_ is a piece of a link command that is appended directly
    // to a quoted object name.
    static inline std::string dir_, runtime_;

    static void SetUpTestSuite()
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal. After success the array holds the real path; after
        // failure dir_ stays empty, which SetUp and TearDownTestSuite both test for.
        char pattern[] = "/tmp/qz-sse-XXXXXX";
        dir_ = mkdtemp(pattern) ? pattern : "";
        if (!dir_.empty())
            runtime_ = Runtime(dir_);
    }
    static void TearDownTestSuite()
    {
        // With no directory made there is nothing to remove, and remove_all is not handed an empty
        // path.
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test's body, so no command is run with
        // paths built from an empty directory or without the import libraries.
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
    }

    // Compiles, links, then runs dir_/stem.exe, stopping at the first step that fails. ran tells
    // the caller which result came back: true means the program's own status and output, false
    // means those of the failed tool, which must not be compared with a program's. EXPECT is used
    // because ASSERT's bare return does not compile in a function that returns a value.
    ToolResult BuildAndRun(const std::string &stem, const std::string &compile, const std::string &link, bool &ran)
    {
        ran = false;
        ToolResult r = RunTool(compile);
        EXPECT_EQ(r.status, 0) << stem << ": compile failed\n" << r.output;
        if (r.status != 0)
            return r;
        r = RunTool(link);
        EXPECT_EQ(r.status, 0) << stem << ": link failed\n" << r.output;
        if (r.status != 0)
            return r;
        ran = true;
        // The program is found by stem alone, so the link command passed in must have written to
        // this same path.
        return RunUnderWine(dir_ + "/" + stem + ".exe", 120);
    }
};

TEST_P(SSEProgramsTest, PrintsAsClangsSSE2BuildDoes)
{
    // The name ends at the first dot, not the last: "a.b.c" becomes "a".
    const std::string file = GetParam(), name = file.substr(0, file.find('.'));
    const std::string source = Quote(kSource + "/" + file);
    const std::string clangObj = Quote(dir_ + "/" + name + "-clang.obj");
    bool ran;
    // The reference is built and run once per program, then compared with every combination of
    // level and setting below. If it fails, the assertions that follow end the test, since there
    // would be nothing to compare with.
    ToolResult expected = BuildAndRun(
        name + "-clang",
        "clang --target=i686-pc-windows-msvc -march=pentium4 -mfpmath=sse -O0 -w -fno-exceptions -fno-rtti -c " +
            source + " -o " + clangObj,
        ClangLink(dir_ + "/" + name + "-clang.exe", clangObj + runtime_), ran);
    ASSERT_TRUE(ran);
    ASSERT_EQ(expected.status, 0) << expected.output;
    for (const std::string &setting : Settings(kSource + "/" + file))
        for (const std::string &level : kLevels) {
            const std::string flags = level + " " + setting;
            SCOPED_TRACE(flags);
            // The same stem names the object, the link output and the executable BuildAndRun
            // starts; the three must stay in step.
            const std::string stem = BuildStem(name + "-qz", flags);
            const std::string obj = Quote(dir_ + "/" + stem + ".obj");
            ToolResult actual = BuildAndRun(stem, kQz + " -c " + flags + " " + source + " -o " + obj,
                                            QzLink(dir_ + "/" + stem + ".exe", obj + runtime_), ran);
            // The failure has already been recorded by BuildAndRun. Going on lets the remaining
            // levels and settings report too, and keeps a tool's error text from being compared
            // with the program's output.
            if (!ran)
                continue;
            // The status is compared as well as the text, so a program that prints everything and
            // then crashes on exit still fails.
            EXPECT_EQ(actual.status, expected.status) << actual.output;
            EXPECT_EQ(actual.output, expected.output);
        }
}

INSTANTIATE_TEST_SUITE_P(Programs, SSEProgramsTest, ::testing::ValuesIn(ProgramNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             // gtest accepts only letters, digits and underscores in a parameter's
                             // name, so "block-move.c" is shown as "block_move". Names must also
                             // be unique: two programs that differ only in punctuation, or only
                             // after the first dot, would collide here.
                             std::string n = info.param.substr(0, info.param.find('.'));
                             std::replace_if(
                                 n.begin(), n.end(), [](char c) { return !isalnum(c); }, '_');
                             return n;
                         });

// A named array because a string literal cannot be a template argument.
constexpr char kCodePrefix[] = "qz-sse-code";
using SSECodeTest = ScratchDirTest<kCodePrefix>;

// One function per row, compiled with the row's setting and disassembled:
// what the function's code must and must not contain. The float work goes
// to the XMM registers except where SSE cannot hold it; block moves go
// through the vector registers.
TEST_F(SSECodeTest, EachRowUsesTheUnitsItShould)
{
    // what labels the row in failure messages, setting goes on the command line and body is the
    // whole source file. The words in present and absent are plain substrings looked for anywhere
    // in the listing, in no order: "fst" rules out fstps and fstpl too, "cvt" every SSE
    // conversion, and "(%esp)" an operand at the top of the stack. "\temms" carries its tab
    // because "emms" alone would also match femms.
    struct Row {
        const char *what, *setting, *body;
        std::vector<const char *> present, absent;
    } rows[] = {
        {"float arithmetic and compares",
         "-inst sse",
         "float f(float a, float b) { return a < b ? a * b : a / b - 1.5f; }",
         {"mulss", "divss", "comiss"},
         {"fmul", "fdiv", "fcom", "fsub"}},
        {"double with sse2",
         "-proc Pentium4 -inst sse2",
         "double f(double a, double b) { return -a * b; }",
         {"mulsd", "xorpd"},
         {"fmul", "fchs"}},
        {"double without sse2 stays x87",
         "-inst sse",
         "double f(double a, double b) { return a * b; }",
         {"fmul"},
         {"mulsd"}},
        {"float work beside x87 doubles",
         "-inst sse",
         "double f(float a, double b) { return (a * a) * b; }",
         {"mulss", "fmul"},
         {"mulsd"}},
        {"int conversion truncates without the control word",
         "-proc Pentium4 -inst sse2",
         "int f(float a, double b) { return (int)a + (int)b; }",
         {"cvttss2si", "cvttsd2si"},
         {"fldcw", "fistp"}},
        {"unsigned to float rounds once",
         "-inst sse",
         "float f(unsigned u) { return u; }",
         {"cvtsi2ss", "shr"},
         {"fild"}},
        {"64-bit conversions go through the x87",
         "-proc Pentium4 -inst sse2",
         "long long f(double a) { return (long long)a; } double g(long long v) { return v; }",
         {"fistp", "fild"},
         {"cvt"}},
        {"a loop's float accumulator stays in its register",
         "-inst sse",
         "float a[64], b[64], r;\n"
         "void f(void) { float s = 0; int i; for (i = 0; i < 64; ++i) s += a[i] * b[i]; r = s; }",
         {"addss"},
         {"(%esp)", "fld", "fst"}},
        {"and a double one with sse2",
         "-proc Pentium4 -inst sse2",
         "double a[64], b[64], r;\n"
         "void f(void) { double s = 0; int i; for (i = 0; i < 64; ++i) s += a[i] * b[i]; r = s; }",
         {"addsd"},
         {"(%esp)", "fld", "fst"}},
        {"four float variables in registers at once",
         "-inst sse",
         "float x[64], r;\nvoid f(void) { float a = 0, b = 0, c = 0, d = 0; int i;\n"
         "for (i = 0; i < 64; ++i) { a += x[i]; b += x[i] * a; c += b; d -= c; } r = a + b + c + d; }",
         {"subss"},
         {"(%esp)", "fld", "fst"}},
        {"no floating code, no change",
         "-proc Pentium4 -inst sse2",
         "int f(int a) { return a * 3; }",
         {},
         {"xmm", "fld"}},
        {"32 bytes through MMX registers",
         "-proc PII -inst mmx",
         "#pragma mmx_sse_block_moves on\nstruct S { int v[8]; }; void f(struct S *a, struct S *b) { *a = *b; }",
         {"movq", "%mm1", "emms"},
         {"rep", "movsl"}},
        {"160 bytes through XMM registers",
         "-proc Pentium4 -inst sse2",
         "#pragma mmx_sse_block_moves on\nstruct S { int v[40]; }; void f(struct S *a, struct S *b) { *a = *b; }",
         {"movups", "%xmm1"},
         {"rep", "movsl", "emms"}},
        {"FEMMS between MMX and x87 code with 3DNow!",
         "-proc K6 -inst mmx -inst 3dnow",
         "void f(unsigned long long *p, double *d) {\n__asm mov eax, p\n__asm movq mm0, [eax]\n"
         "__asm paddb mm0, mm0\n__asm movq [eax], mm0\n*d *= 3.0; }",
         {"femms", "paddb", "fmul"},
         {"\temms"}},
        {"an MMX loop keeps its registers with 3DNow!",
         "-proc K6 -inst mmx -inst 3dnow",
         "void f(unsigned long long *p, int n) {\n__asm mov eax, p\n__asm mov ecx, n\n__asm movq mm0, [eax]\n"
         "l1: __asm paddb mm0, mm0\n__asm dec ecx\n__asm jnz l1\n__asm movq [eax], mm0\n}",
         {"paddb", "emms"},
         {"femms"}},
        {"block moves as before without the pragma",
         "-proc Pentium4 -inst sse2",
         "struct S { int v[40]; }; void f(struct S *a, struct S *b) { *a = *b; }",
         {"rep"},
         {"movups"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The rows reuse one source and one object name, so each row must finish its disassembly
        // before the next one overwrites them.
        const std::string src = dir_ + "/row.c", obj = dir_ + "/row.obj";
        std::ofstream(src) << row.body << "\n";
        ToolResult r = RunTool(kQz + " -c -O2 " + row.setting + " " + Quote(src) + " -o " + Quote(obj));
        // A failed tool ends the whole test here, leaving the later rows unrun; a missing or
        // unwanted word below is only recorded and the loop goes on.
        ASSERT_EQ(r.status, 0) << r.output;
        r = RunTool("llvm-objdump -d --no-show-raw-insn " + Quote(obj));
        ASSERT_EQ(r.status, 0) << r.output;
        // the return value's load onto the register stack is the x87's in every row
        std::string code;
        // Walks the listing line by line. For "a\nb", of size 3, the lines end at 1 and 3 and at
        // becomes 2 and then 4, which stops the loop. The min gives a last line without a newline
        // its end; with npos itself, end + 1 would wrap to 0 and the walk would start again.
        for (size_t at = 0, end; at < r.output.size(); at = end + 1) {
            end = std::min(r.output.find('\n', at), r.output.size());
            std::string line = r.output.substr(at, end - at);
            // Lines with flds or fldl are dropped before the search, so "fld" in a row's absent
            // list speaks of the other loads, such as fldz or a register copy, and "flds" could
            // never be found as a present word. fldcw does not match either prefix and stays,
            // which the conversion row depends on.
            if (line.find("\tflds") == std::string::npos && line.find("\tfldl") == std::string::npos)
                code += line + "\n";
        }
        for (const char *word : row.present)
            EXPECT_NE(code.find(word), std::string::npos) << word << "\n" << code;
        for (const char *word : row.absent)
            EXPECT_EQ(code.find(word), std::string::npos) << word << "\n" << code;
    }
}

// Callers and callees built by qzcomp agree on the SSE conventions' result
// registers at every level: the program's sums come out right, the
// callees return in XMM0 with no x87 code, and a callee that works in XMM7
// gives the caller's value back.
TEST_F(SSECodeTest, SSEConventionsReturnInXMM0)
{
    // Checked in the tests that link and run a Windows program; the others in this suite that only
    // read a disassembly do without the import libraries.
    ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
    const std::string runtime = Runtime(dir_, {"start.c", "stack_alloc.s", "longlong.c", "clear.c", "x87.s"});
    const std::string source = Quote(kSource + "/qz_only/conventions.c");
    for (const std::string &level : kLevels) {
        SCOPED_TRACE(level);
        // The level is part of the file name, as in "conv-O2.obj", so the levels do not overwrite
        // one another.
        const std::string obj = dir_ + "/conv" + level + ".obj", exe = dir_ + "/conv" + level + ".exe";
        ToolResult r = RunTool(kQz + " -c " + level + " -proc Pentium4 -inst sse2 " + source + " -o " + Quote(obj));
        ASSERT_EQ(r.status, 0) << r.output;
        r = RunTool(QzLink(exe, Quote(obj) + runtime));
        ASSERT_EQ(r.status, 0) << r.output;
        r = RunUnderWine(exe, 60);
        EXPECT_EQ(r.status, 0);
        // Hexadecimal floats show every bit, so a difference in the last place fails: the first
        // value is 1.46875 * 4 = 5.875, the third 1.3125 * 4 = 5.25. Lines end in \r\n because the
        // Windows runtime writes text that way.
        EXPECT_EQ(r.output,
                  "0x1.7800000000000p+2 0x1.1b6db6db6db6ep+2 0x1.5000000000000p+2 0x1.7555555555555p+1\r\n7 7.5\r\n");
        // The sums are checked at every level, but the code's shape is only read at -O2.
        if (level != "-O2")
            continue;
        r = RunTool("llvm-objdump -d --no-show-raw-insn " + Quote(obj));
        // The colon picks the label that starts a function; a call to it shows the name in
        // brackets without one. It also keeps "<_fs>:" apart from "<_fs2>:". A disassembly that
        // failed shows up as a missing label.
        for (const char *callee : {"<_fs>:", "<_ds>:", "<_fs2>:"}) {
            size_t at = r.output.find(callee);
            ASSERT_NE(at, std::string::npos) << callee << "\n" << r.output;
            // Takes the text from the label to the first "ret" after it, so a callee with several
            // returns is judged up to its first one. If there is no "ret", the length runs past
            // the end and substr stops at the end of the listing.
            std::string body = r.output.substr(at, r.output.find("ret", at) - at);
            EXPECT_NE(body.find("%xmm0"), std::string::npos) << body;
            // The tab before the word ties it to the start of a mnemonic, and the prefix covers
            // flds, fldl and the constant loads alike.
            EXPECT_EQ(body.find("\tfld"), std::string::npos) << body;
        }
    }
}

// 64-bit shifts and rotates in MMX registers print what the integer forms
// print, at every level.
TEST_F(SSECodeTest, MMXShiftsEqualTheIntegerForms)
{
    ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
    const std::string runtime = Runtime(dir_, {"start.c", "stack_alloc.s", "longlong.c", "clear.c", "x87.s"});
    const std::string source = Quote(kSource + "/qz_only/mmx_shifts.c");
    // Builds and runs the one source under the given flags. It returns a result, so it can only
    // use EXPECT: after a failed compile it still goes on to link and run, and the later steps
    // fail as well. A separate stem for each call keeps the reference's files apart from the MMX
    // ones.
    auto run = [&](const std::string &flags, const std::string &stem, bool disassemble) {
        const std::string obj = dir_ + "/" + stem + ".obj", exe = dir_ + "/" + stem + ".exe";
        ToolResult r = RunTool(kQz + " -c " + flags + " " + source + " -o " + Quote(obj));
        EXPECT_EQ(r.status, 0) << r.output;
        // Equal output would prove nothing if the integer forms had been used in both builds, so
        // the MMX builds must contain the shift, and the OR that joins the two halves of a rotate.
        if (disassemble) {
            ToolResult d = RunTool("llvm-objdump -d --no-show-raw-insn " + Quote(obj));
            EXPECT_NE(d.output.find("psllq"), std::string::npos);
            EXPECT_NE(d.output.find("por"), std::string::npos);
        }
        r = RunTool(QzLink(exe, Quote(obj) + runtime));
        EXPECT_EQ(r.status, 0) << r.output;
        return RunUnderWine(exe, 60);
    };
    // The reference is qzcomp's own -O0 build without an MMX setting, so the comparison is between
    // two forms of the same operations.
    ToolResult expected = run("-O0", "int", false);
    ASSERT_EQ(expected.status, 0) << expected.output;
    for (const std::string &level : kLevels) {
        SCOPED_TRACE(level);
        ToolResult actual = run(level + " -proc PII -inst mmx", "mmx" + level, true);
        EXPECT_EQ(actual.status, 0);
        EXPECT_EQ(actual.output, expected.output);
    }
}

// #pragma calling_convention gives the functions declared after it its
// convention until reset; one whose unit is off is an illegal pragma.
TEST_F(SSECodeTest, CallingConventionPragma)
{
    struct Row {
        const char *what, *setting, *pragma;
        bool halfInXMM, warned;
    } rows[] = {
        {"sse2call with sse2", "-proc Pentium4 -inst sse2", "(__sse2call)", true, false},
        {"ssecall with sse", "-proc PIII -inst sse", "(__ssecall)", true, false},
        {"cdecl keeps the x87 result", "-proc Pentium4 -inst sse2", "(__cdecl)", false, false},
        {"ssecall without sse", "-proc PIII", "(__ssecall)", false, true},
        {"sse2call with sse only", "-proc PIII -inst sse", "(__sse2call)", false, true},
        {"not a convention", "-proc Pentium4 -inst sse2", "(__sse3call)", false, true},
        {"no parentheses", "-proc Pentium4 -inst sse2", "__sse2call", false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string src = dir_ + "/pragma.c", obj = dir_ + "/pragma.obj";
        std::ofstream(src) << "#pragma calling_convention" << row.pragma << "\n"
                           << "float half(float a) { return a / 2; }\n"
                           << "#pragma calling_convention(reset)\n"
                           << "float third(float a) { return a / 3; }\n";
        ToolResult r =
            RunTool(kQz + " -c -O2 -warnings illpragmas " + row.setting + " " + Quote(src) + " -o " + Quote(obj));
        ASSERT_EQ(r.status, 0) << r.output;
        // Comparing the search's outcome with the flag checks both directions: a warning must
        // appear where one is due and must be absent elsewhere.
        EXPECT_EQ(r.output.find("illegal #pragma") != std::string::npos, row.warned) << r.output;
        EXPECT_EQ(r.output.find("pragma.c") != std::string::npos, row.warned) << r.output;
        r = RunTool("llvm-objdump -d --no-show-raw-insn " + Quote(obj));
        size_t half = r.output.find("<_half>:"), third = r.output.find("<_third>:");
        ASSERT_NE(half, std::string::npos) << r.output;
        ASSERT_NE(third, std::string::npos) << r.output;
        // This relies on half coming before third in the listing, the order of the source. The
        // other way round, third - half would wrap to a huge length and halfCode would run to the
        // end of the listing.
        std::string halfCode = r.output.substr(half, third - half), thirdCode = r.output.substr(third);
        EXPECT_EQ(halfCode.find("\tfld") == std::string::npos, row.halfInXMM) << halfCode;
        EXPECT_NE(thirdCode.find("\tfld"), std::string::npos) << thirdCode;
    }
}

// The 3DNow! unit's code, read from the listing (this machine's processor,
// like most since, runs no 3DNow! instruction): each row's function must
// hold the given instructions in the given order, and none of the absent
// mnemonics. Single-precision work goes to the MMX registers; what stays with the
// x87 meets it only through memory, after FEMMS.
TEST_F(SSECodeTest, ThreeDNowSequences)
{
    // inOrder is matched one word after another over the whole listing. A function's label can be
    // a word too, which ties the next one to that function: "<_g>:" then "mulss". "pfrcp\t"
    // includes the tab so that pfrcpit1 does not satisfy it. extra holds more options and is empty
    // unless a row gives it.
    struct Row {
        const char *what, *body;
        std::vector<const char *> inOrder, absent;
        const char *extra = "";
    } rows[] = {
        {"arithmetic on MMX registers",
         "float f(float a, float b, float c) { return a * b - c + a; }",
         {"pfmul", "pfsub", "pfadd", "femms", "flds"},
         {"fmul", "fsub", "fadd"}},
        {"division by the refined reciprocal",
         "float f(float a, float b) { return a / b; }",
         {"movd", "pfrcp\t", "pfrcpit1", "pfrcpit2", "pfmul"},
         {"fdiv"}},
        {"negation and absolute value by pooled masks",
         "float __builtin_fabsf(float);\nfloat f(float a) { return -a; } "
         "float g(float a) { return __builtin_fabsf(a); }",
         {"pxor", "pand"},
         {"fchs", "fabs"}},
        {"int conversions truncate without the control word",
         "int f(float a) { return (int)a; } float g(int i) { return i; }",
         {"pf2id", "pi2fd"},
         {"fldcw", "fistp", "fild"}},
        {"unsigned conversions",
         "unsigned f(float a) { return (unsigned)a; } float g(unsigned u) { return u; }",
         {"pfcmpge", "pfsub", "pf2id", "shrl", "pi2fd", "pfadd"},
         {"fistp", "fild"}},
        {"a double keeps its range with the x87",
         "double f(float a, float b, double d) { return d * (a + b); }",
         {"pfadd", "femms", "flds", "fmull"},
         {"pfmul"}},
        {"64-bit conversions go through the x87",
         "long long f(float a) { return (long long)a; } float g(long long v) { return v; }",
         {"fistp", "fild"},
         {"pf2id", "pi2fd"}},
        {"a float argument pushed from an MMX register",
         "void g(float); void f(float a) { g(a * 3.0f); }",
         {"pfmul", "subl\t$4, %esp", "movd\t%mm", "femms", "call"},
         {"fstps"}},
        {"__3dcall returns in MM0",
         "float __3dcall f(float a) { return a * 2.0f; }",
         {"pfmul", "%mm0", "emms", "ret"},
         {"femms", "fld"}},
        {"a __3dcall result taken from MM0",
         "float __3dcall g(float); float f(float a) { return g(a) + 1.0f; }",
         {"call", "%mm0", "pfadd"},
         {"fadd"}},
        {"a __3dcall function keeps the 3DNow! unit beside SSE",
         "float __3dcall f(float a) { return a * 2.0f; } float g(float a) { return a * 3.0f; }",
         {"<_f>:", "pfmul", "<_g>:", "mulss"},
         {"fmul"},
         "-inst sse"},
        {"IEEE compares stay x87", "int f(float a, float b) { return a < b; }", {"fcomp"}, {"pfcmpge"}},
        {"compares without IEEE semantics",
         "int f(float a, float b) { if (a == b || a > 2.0f) return 5; return 6; }",
         {"pfcmpeq", "testl", "jne", "pfcmpgt", "testl", "je"},
         {"fcom"},
         "-opt noieeefp"},
        {"a select by its compare's mask without IEEE compares",
         "#pragma opt_prelinearize off\nfloat f(float a, float b, float x, float y) { return a < b ? x : y; }",
         {"pfcmpge", "pxor", "pand", "pandn", "por"},
         {"fcom", "fcmov"},
         "-proc Athlon -inst cmov -opt noieeefp"},
        {"a select stays x87 with IEEE compares",
         "#pragma opt_prelinearize off\nfloat f(float a, float b, float x, float y) { return a < b ? x : y; }",
         {"fcompi", "fcmovu"},
         {"pfcmpge", "pandn"},
         "-proc Athlon -inst cmov"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string src = dir_ + "/k6.c", obj = dir_ + "/k6.obj";
        std::ofstream(src) << row.body << "\n";
        // The row's own options follow the common ones, so a row can add a unit or name another
        // processor, as the Athlon rows do.
        ToolResult r = RunTool(kQz + " -c -O2 -proc K6 -inst mmx -inst 3dnow " + row.extra + " " + Quote(src) + " -o " +
                               Quote(obj));
        ASSERT_EQ(r.status, 0) << r.output;
        r = RunTool("llvm-objdump -d --no-show-raw-insn " + Quote(obj));
        ASSERT_EQ(r.status, 0) << r.output;
        size_t at = 0;
        for (const char *word : row.inOrder) {
            // Each search starts one character past the start of the previous match, so a word
            // listed twice, such as "testl", needs two occurrences: found at 120, the next search
            // begins at 121. A missing word leaves at where it was, so the words after it are
            // still checked.
            size_t found = r.output.find(word, at);
            EXPECT_NE(found, std::string::npos) << word << " (in order)\n" << r.output;
            if (found != std::string::npos)
                at = found + 1;
        }
        for (const char *word : row.absent)
            EXPECT_EQ(r.output.find(std::string("\t") + word), std::string::npos) << word << "\n" << r.output;
    }
}

// The 3DNow! code's results under an emulator with the unit (`.ci/setup`
// installs qemu-user; without it the test fails rather than pass): the
// kernels, built by qzcomp at every level, run as a 32-bit Linux program
// under qemu's Athlon beside a checker built by clang with SSE arithmetic.
// The same program on a processor without 3DNow! must stop at an illegal
// instruction, which shows that the unit's code is what ran.
TEST_F(SSECodeTest, ThreeDNowResultsUnderAnEmulator)
{
    ASSERT_EQ(RunTool("command -v qemu-i386 && command -v objcopy && command -v ld.lld").status, 0)
        << "qemu-i386 (Debian package qemu-user), objcopy and ld.lld are needed to run 3DNow! code";
    const std::string dir = kSource + "/k6", harness = Quote(dir_ + "/harness.o");
    // The harness is built once and linked with each build of the kernels. Those two objects are
    // all that is linked, without a C library, so _start and whatever else they call must come
    // from them.
    ToolResult r = RunTool("clang --target=i386-linux-gnu -O1 -msse2 -mfpmath=sse -ffreestanding -fno-builtin "
                           "-fno-pic -fno-stack-protector -c " +
                           Quote(dir + "/harness.c") + " -o " + harness);
    ASSERT_EQ(r.status, 0) << r.output;
    // without IEEE compares the relations too are the 3DNow! unit's; on the
    // Athlon with conditional moves the selects are the x87's among them
    for (const std::string processor : {"-proc K6", "-proc Athlon -inst cmov"})
        for (const std::string ieee : {"-DIEEE_COMPARES ", "-opt noieeefp "})
            for (const std::string &level : kLevels) {
                SCOPED_TRACE(processor + " " + ieee + level);
                // These names are reused in every round; the ASSERTs on the build steps keep a
                // stale executable from an earlier round from being run after a failed build.
                const std::string obj = Quote(dir_ + "/kernels.obj"), elf = Quote(dir_ + "/kernels.o"),
                                  exe = Quote(dir_ + "/kernels");
                // ieee ends in a space of its own, because level is appended to it directly. The
                // macro in its first form tells the kernels' source which kind of compare it is
                // being built with.
                r = RunTool(kQz + " -c " + ieee + level + " " + processor + " -inst mmx -inst 3dnow " +
                            Quote(dir + "/kernels.c") + " -o " + obj);
                ASSERT_EQ(r.status, 0) << r.output;
                // qzcomp writes a Windows object, which the ELF linker is not given directly:
                // objcopy first rewrites it as elf32-i386. The && passes on a failure of either
                // step as the status.
                r = RunTool("objcopy -I pe-i386 -O elf32-i386 " + obj + " " + elf +
                            " && ld.lld -m elf_i386 -static -e _start " + harness + " " + elf + " -o " + exe);
                ASSERT_EQ(r.status, 0) << r.output;
                // timeout ends a run that hangs after 60 seconds with a nonzero status, so a hang
                // counts as a failure.
                r = RunTool("timeout 60 qemu-i386 -cpu athlon " + exe);
                EXPECT_EQ(r.status, 0) << r.output;
                EXPECT_NE(r.output.find("all right"), std::string::npos) << r.output;
                // One combination is enough for the opposite check. It runs the executable just
                // linked, so it has to come before the next round replaces it.
                if (level == "-O2" && ieee == "-DIEEE_COMPARES " && processor == "-proc K6") {
                    r = RunTool("timeout 60 qemu-i386 -cpu pentium3 " + exe);
                    EXPECT_NE(r.status, 0) << r.output;
                    EXPECT_EQ(r.output.find("all right"), std::string::npos) << r.output;
                }
            }
}

// Floating variables live in the frame where the XMM or 3DNow! unit does the
// floating work: a register request on one is kept where the register can
// hold the value throughout, and otherwise ignored and, with possible-error
// warnings on, reported naming the variable and the line of its declaration.
TEST_F(SSECodeTest, FloatRegisterRequestsWarn)
{
    // `kept` (a local, or the parameter where `parameter` is set) asks for a
    // register; `honoured`: it is held there (no warning, the register in
    // the code and in its debug record); otherwise warning 87 names it and
    // its line.
    struct Row {
        // reg is written in lower case, as the request in the source spells it; the checks below
        // derive "%xmm2" for the disassembly and "XMM2" for the debug record from it. body may use
        // n, the other operand, besides kept.
        const char *what, *setting, *reg, *type, *body;
        bool honoured, parameter = false;
    } rows[] = {
        {"an XMM register under SSE", "-inst sse", "xmm2", "float", "return kept * n;", true},
        {"a double in an XMM register with sse2", "-proc Pentium4 -inst sse2", "xmm6", "double", "return kept * n;",
         true},
        {"live across a call", "-inst sse", "xmm2", "float", "n = g(n);\n  return kept * n;", false},
        {"not live across the call", "-inst sse", "xmm3", "float", "n = kept * n;\n  return g(n);", true},
        {"a register the code names itself", "-proc Pentium4 -inst sse2", "xmm0", "float",
         "n = kept * n;\n  return inXMM0(n);", false},
        {"an x87 register under SSE", "-proc Pentium4 -inst sse2", "st(1)", "float", "return kept * n;", false},
        {"an MMX register under 3DNow!", "-proc K6 -inst mmx -inst 3dnow", "mm3", "float", "return kept * n;", true},
        {"an MMX register live across x87 code", "-proc K6 -inst mmx -inst 3dnow", "mm3", "float",
         "n = (float)(n * 2.5);\n  return kept * n;", false},
        {"an MMX register live across a call", "-proc K6 -inst mmx -inst 3dnow", "mm3", "float",
         "n = g(n);\n  return kept * n;", false},
        {"an x87 register under 3DNow!", "-proc K6 -inst mmx -inst 3dnow", "st(2)", "float", "return kept * n;", false},
        {"a parameter in an XMM register", "-inst sse", "xmm2", "float", "return kept * n;", true, true},
        {"a double parameter with sse2", "-proc Pentium4 -inst sse2", "xmm5", "double", "return kept * n;", true, true},
        {"a parameter live across a call", "-inst sse", "xmm3", "float", "n = g(n);\n  return kept * n;", false, true},
        {"a parameter in an MMX register under 3DNow!", "-proc K6 -inst mmx -inst 3dnow", "mm3", "float",
         "return kept * n;", true, true},
        {"a parameter in an x87 register under SSE", "-inst sse", "st(1)", "float", "return kept * n;", false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string src = dir_ + "/request.c", obj = dir_ + "/request.obj";
        const std::string type = row.type, request = " kept __asm__(\"" + std::string(row.reg) + "\")";
        const std::string declared =
            row.parameter ? "4: " + type + " f(register " + type + request : "5:   register " + type + request;
        // As a parameter, kept comes in ahead of n; as a local it starts as n + 1, a value of its
        // own that needs somewhere to live beside n.
        const std::string head = row.parameter
                                     ? type + " f(register " + type + request + ", " + type + " n) {\n"
                                     : type + " f(" + type + " n) {\n  register " + type + request + " = n + 1;\n";
        // g supplies a call for a value to live across. inXMM0 uses the SSE2 convention, so
        // calling it makes the code itself need XMM0, the register one row asks for.
        std::ofstream(src) << "float g(float);\nfloat __sse2call inXMM0(float);\n\n"
                           << head << "  " << row.body << "\n}\n";
        // Compiled with the warning on and then off: a refused request must be reported in the
        // first case and stay silent in the second. The object from the second compile is the one
        // inspected below.
        for (bool warned : {true, false}) {
            ToolResult r = RunTool(kQz + " -c -g -O2 -gccext on " + (warned ? "-w possible " : "") + row.setting + " " +
                                   Quote(src) + " -o " + Quote(obj));
            ASSERT_EQ(r.status, 0) << r.output;
            const std::string message = "explicit register for 'kept' ignored, object was forced to stack";
            EXPECT_EQ(r.output.find(message) != std::string::npos, warned && !row.honoured) << r.output;
            if (warned && !row.honoured) {
                EXPECT_NE(r.output.find(declared), std::string::npos) << r.output;
            }
        }
        // Looked for only where the request is kept; after a refusal the same register may still
        // turn up holding some other value.
        if (row.honoured) {
            ToolResult d = RunTool("llvm-objdump -d --no-show-raw-insn " + Quote(obj));
            ASSERT_EQ(d.status, 0) << d.output;
            EXPECT_NE(d.output.find(std::string("%") + row.reg), std::string::npos) << d.output;
        }
        ToolResult d = RunTool(kQzlink + " -dis -show only,debug " + Quote(obj));
        ASSERT_EQ(d.status, 0) << d.output;
        std::string upper = row.reg;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        // The register and the variable's name must stand on adjacent lines, so another variable's
        // record in that register does not count. The check runs for refused requests too: their
        // record must not claim the register.
        EXPECT_EQ(d.output.find("(" + upper + ")\n\tName        : \"kept\"") != std::string::npos, row.honoured)
            << d.output;
    }
}

// A floating copy from memory to memory takes integer moves where they are
// cheaper than the x87's load and store: four bytes always, eight on the
// generic, Pentium and K6 processors (the double member's high word at
// 12, its address folded into the moves); the x87 keeps the eight-byte copies
// elsewhere, and any copy whose value is also computed with.
TEST_F(SSECodeTest, FloatCopiesTakeIntegerMoves)
{
    // The displacement in a present word locates the high half of a double: 0 + 4 = 4 for a plain
    // pointer, and 8 + 4 = 12 for the member d, which is aligned to 8 after the float. Finding it
    // in the movl itself shows that the address was not computed separately. Rows that expect the
    // x87 leave absent empty.
    struct Row {
        const char *what, *setting, *body;
        std::vector<const char *> present, absent;
    } rows[] = {
        {"float and double on the generic processor",
         "",
         "struct P { float f; double d; }; void f(struct P *a, const struct P *b) { a->f = b->f; a->d = b->d; }",
         {"movl\t12("},
         {"fld", "fst"}},
        {"double on the K6",
         "-proc K6",
         "void f(double *a, const double *b) { *a = *b; }",
         {"movl\t4("},
         {"fld", "fst"}},
        {"double stays x87 on the Pentium II",
         "-proc PII",
         "void f(double *a, const double *b) { *a = *b; }",
         {"fldl", "fstpl"},
         {}},
        {"float on the Pentium II",
         "-proc PII",
         "void f(float *a, const float *b) { *a = *b; }",
         {"movl"},
         {"fld", "fst"}},
        {"a copy also computed with",
         "",
         "void f(float *a, const float *b) { a[0] = b[0]; a[1] = b[0] * 2.0f; }",
         {"flds", "fmul"},
         {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string src = dir_ + "/copy.c", obj = dir_ + "/copy.obj";
        std::ofstream(src) << row.body << "\n";
        // Both levels must make the same choice, so it may not depend on the optimizer. The traces
        // nest, and a failure names the row and the level.
        for (const char *level : {"-O0", "-O2"}) {
            SCOPED_TRACE(level);
            ToolResult r = RunTool(kQz + " -c " + level + " " + row.setting + " " + Quote(src) + " -o " + Quote(obj));
            ASSERT_EQ(r.status, 0) << r.output;
            r = RunTool("llvm-objdump -d --no-show-raw-insn " + Quote(obj));
            ASSERT_EQ(r.status, 0) << r.output;
            for (const char *word : row.present)
                EXPECT_NE(r.output.find(word), std::string::npos) << word << "\n" << r.output;
            // No lines are filtered out here, so any x87 load or store counts against a row. That
            // works because the functions return void and need no load for a result.
            for (const char *word : row.absent)
                EXPECT_EQ(r.output.find(std::string("\t") + word), std::string::npos) << word << "\n" << r.output;
        }
    }
}

}  // namespace
