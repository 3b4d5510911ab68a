// Function bodies from C source through the statement parser and the back
// end, linked with a C main that clang compiles, and run under Wine: the
// lowered jumps must do what the statements say.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BackEnd/x86/CodeGen/ProgramRun.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "tests/FrontEnd/C/CompileDoubles.h"

namespace {

// Puts the global preprocessor and parser state up around each test, on top of the base fixture
// that links and runs programs. A test calls Compile once with its whole source, checks that
// Reports() is empty, and only then writes and runs the object.
class FunctionRunTest : public ProgramRunTest {
protected:
    void SetUp() override
    {
        ProgramRunTest::SetUp();
        CPreprocessor_Setup(HostCapture::PluginContext(), Compiler_MessageContext, nullptr);
        CParser_Init();
        // Sets the shared realTokens flag, which TearDown puts back to false so that it does not
        // stay on after the test.
        CompileDoubles_UseRealTokens();
        // Some bodies in kCases use GNU syntax: the case range 6 ... 8 and the statement
        // expression ({ ... }).
        copts.gcc_extensions = 1;
        CExpr_ResetState();
        // The global pointer is kept for TearDown, because from here on it refers to a member of
        // this fixture, which dies with the test.
        savedState = Compiler_CurrentState;
        state = CompilerRequestState{};
        Compiler_CurrentState = &state;
    }
    void TearDown() override
    {
        Compiler_CurrentState = savedState;
        CFunc_Cleanup();
        CParser_Cleanup();
        CompileDoubles::realTokens = false;
        lexer_reset_lookahead();
        lexer_reset_keywords();
        CPrep_FreeTokenBuffer();
        CPreprocessor_Cleanup();
        ProgramRunTest::TearDown();
    }

    // Feeds the text to the lexer as a file called t.c and parses declarations until the input
    // ends. ASSERT_NE leaves only this helper, not the calling test.
    void Compile(const std::string &text)
    {
        // The buffer holds the terminating zero too, but the length given to the lexer leaves it
        // out: a text of 2 characters takes 3 bytes and is pushed with length 2.
        char *copy = static_cast<char *>(Mem_GlobalAlloc(std::uint32_t(text.size() + 1)));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        ASSERT_NE(lexer_push_string("t.c", copy, std::uint32_t(text.size()), false), nullptr);
        // The test program has its own translation-unit loop; this is the
        // compiler's.
        while (CParser_NextToken() != CTOK_EOF) {
            // Each declaration starts from a zeroed info, so nothing carries over from the one
            // before it.
            DeclaratorInfo info{};
            info.atNamespaceScope = 1;
            CParser_ParseDeclaration(&info);
            // Parsing a declaration may itself reach the end of input. Stopping here avoids asking
            // the lexer for another token after that.
            if (CurTokenCode == CTOK_EOF)
                break;
            CPrep_ResetTokenBuffer();
        }
    }

    CompilerRequestState state{};
    CompilerRequestState *savedState = nullptr;
};

// One function to compile and one call to check. The name must be spelled as in the definition,
// since the generated main declares and calls the function by it.
struct RunCase {
    const char *name;
    const char *definition;  // defines `int NAME(int a)`
    int argument;
    int expected;
};

// The position in this table selects the result bit, so a new entry at the end leaves the other
// bits alone. Some results traced: conds(6) adds 10 at a = 5, 10 at 3 and 100 at 2, giving 120;
// fall(4) runs through into case 5 for 1 + 2 = 3; loop(4) must still test its condition after
// continue and breaks at n = 5; jumps(5) doubles 1 five times to 32; blocks(1) adds the inner 100
// to a, then the outer x, giving 101 + 1 = 102.
const RunCase kCases[] = {
    {"sum", "int sum(int a) { int i, s; s = 0; for (i = 0; i < a; i++) s = s + i; return s; }", 10, 45},
    {"conds",
     "int conds(int a) { int s; s = 0; while (a > 0) { if (a == 3 || a == 5) s = s + 10; "
     "else if (a > 1 && a < 3) s = s + 100; a--; } return s; }",
     6, 120},
    {"pick", "int pick(int a) { switch (a) { case 1: return 7; case 2: case 3: return 9; default: return 11; } }", 3,
     9},
    {"fall",
     "int fall(int a) { int r; r = 0; switch (a) { case 4: r = r + 1; case 5: r = r + 2; break; "
     "case 6 ... 8: r = 50; } return r; }",
     4, 3},
    {"range", "int range(int a) { int r; r = 0; switch (a) { case 4: r = 1; break; case 6 ... 8: r = 50; } return r; }",
     7, 50},
    {"loop",
     "int loop(int a) { int n; n = 0; do { n++; if (n == 2) continue; if (n > a) break; } while (n < 100); "
     "return n; }",
     4, 5},
    {"jumps", "int jumps(int a) { int r; r = 1; again: r = r * 2; if (--a) goto again; return r; }", 5, 32},
    {"negate", "int negate(int a) { if (!(a > 3) && !(a == 1)) return 1; return 2; }", 2, 1},
    {"endless", "int endless(int a) { while (1) { if (a > 20) return a; a = a + 7; } }", 1, 22},
    {"stmtexpr", "int stmtexpr(int a) { return ({ int t; t = a * 3; t + 1; }); }", 4, 13},
    {"blocks", "int blocks(int a) { int x; x = a; { int x; x = 100; a = a + x; } return a + x; }", 1, 102},
    // Initialized locals: the frame starts filled with 0xCC, so a byte
    // that no initialization writes shows up in the result.
    {"plain", "int plain(int a) { int x; int y = a + 1; x = y * 2; return x; }", 3, 8},
    {"zeros", "int zeros(int a) { int v[100] = { 0 }; return v[0] + v[a] + v[99] + 7; }", 50, 7},
    {"mixed", "int mixed(int a) { int v[3] = { 0, a, a + 1 }; return v[0] * 100 + v[1] * 10 + v[2]; }", 4, 45},
    {"pair", "int pair(int a) { int v[2] = { a, a * 2 }; return v[0] + v[1] * 10; }", 3, 63},
    {"image",
     "int image(int a) { struct S { int p, q; short r; } s = { 1, 2 }; "
     "return *(int *)&s * 100 + ((int *)&s)[1] * 10 + ((short *)&s)[4] + a; }",
     3, 123},
    {"konst", "int konst(int a) { const int k = 5; return k + a; }", 1, 6},
    {"konstaddr", "int konstaddr(int a) { const int k = 5; const int *p = &k; return *p + a; }", 2, 7},
    {"dbl", "int dbl(int a) { const double d = 1.5; return (int)(d * a); }", 4, 6},
    {"chars", "int chars(int a) { char s[] = \"abc\"; return s[a] + sizeof s; }", 1, 'b' + 4},
    {"single", "int single(int a) { int x = { a * 3 }; return x; }", 5, 15},
};

// All bodies go into one translation unit and one program, so a single run covers the whole table.
TEST_F(FunctionRunTest, LoweredStatementsComputeWhatTheSourceSays)
{
    std::string source, main = "int main(void) { int bad = 0;\n";
    int bit = 0;
    for (const RunCase &c : kCases) {
        source += std::string(c.definition) + "\n";
        // The prototypes land inside main's body as block-scope declarations, which is why this
        // loop finishes before the checks are added.
        main += "int " + std::string(c.name) + "(int);\n";
    }
    // The bit advances once per case: sum gets 1, conds 2, pick 4, and so on.
    for (const RunCase &c : kCases)
        main += "if (" + std::string(c.name) + "(" + std::to_string(c.argument) + ") != " + std::to_string(c.expected) +
                ") bad |= " + std::to_string(1 << bit++) + ";\n";
    main += "return bad; }\n";
    Compile(source);
    ASSERT_TRUE(Reports().empty()) << Reported();
    std::string obj = WriteObject("bodies");
    int status = LinkAndRun("'" + obj + "' " + CompileC(main, "main"), "bodies");
    // Each set bit names the case that computed a wrong value.
    EXPECT_EQ(status, 0) << runOutput << Disassemble(obj);
}

// Bit-fields of 8-byte bases: clang's main lays the struct out and fills it;
// the compiled functions must find each field at clang's unit and bit.
TEST_F(FunctionRunTest, EightByteBitfieldsMatchClangsLayout)
{
    // Both compilers get this same text, so only their layout rules can differ. The widths of f, g
    // and h add up to 63 bits, i has a narrower base type than its neighbours, and k takes 60
    // bits.
    const std::string decl = "struct A { char c; unsigned long long f : 40; long long g : 3; unsigned long long h : 20;"
                             " int i : 5; unsigned long long k : 60; };\n";
    // The struct is only declared here; its storage comes from clang's main. The getters ignore
    // their argument.
    const std::string source = decl + "extern struct A a;\n"
                                      "unsigned long long getf(int x) { return a.f; }\n"
                                      "long long getg(int x) { return a.g; }\n"
                                      "unsigned long long geth(int x) { return a.h; }\n"
                                      "int geti(int x) { return a.i; }\n"
                                      "unsigned long long getk(int x) { return a.k; }\n"
                                      "void setg(long long v) { a.g = v; }\n"
                                      "void setk(unsigned long long v) { a.k = v; }\n";
    // The values test width and sign: -3 needs all 3 bits of g, whose range is -4 to 3, and the
    // first k fills 60 bits. After the two setters run, the neighbouring fields are read again, so
    // a store that spills over its field shows up in bit 32 or 64.
    const std::string main =
        decl + "struct A a;\n"
               "unsigned long long getf(int); long long getg(int); unsigned long long geth(int);\n"
               "int geti(int); unsigned long long getk(int); void setg(long long);\n"
               "void setk(unsigned long long);\n"
               "int main(void) { int bad = 0;\n"
               "a.c = 1; a.f = 0x123456789AULL; a.g = -3; a.h = 0xABCDE; a.i = -7; a.k = 0xFEDCBA987654321ULL;\n"
               "if (getf(0) != 0x123456789AULL) bad |= 1;\n"
               "if (getg(0) != -3) bad |= 2;\n"
               "if (geth(0) != 0xABCDE) bad |= 4;\n"
               "if (geti(0) != -7) bad |= 8;\n"
               "if (getk(0) != 0xFEDCBA987654321ULL) bad |= 16;\n"
               "setg(2); setk(0x0123456789ABCDEULL);\n"
               "if (a.g != 2 || a.f != 0x123456789AULL || a.h != 0xABCDE) bad |= 32;\n"
               "if (a.k != 0x0123456789ABCDEULL || a.i != -7 || a.c != 1) bad |= 64;\n"
               "return bad; }\n";
    // Both options must be in place before Compile, because the source uses long long and the
    // struct is laid out while it is parsed.
    copts.longlong = 1;
    copts.structalignment = AlignMode6_8Byte;
    Compile(source);
    ASSERT_TRUE(Reports().empty()) << Reported();
    std::string obj = WriteObject("bitfields");
    int status = LinkAndRun("'" + obj + "' " + CompileC(main, "bitmain"), "bitfields");
    // Each set bit names the access that found a wrong value.
    EXPECT_EQ(status, 0) << runOutput << Disassemble(obj);
}

}  // namespace
