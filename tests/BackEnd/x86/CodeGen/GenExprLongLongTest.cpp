// 64-bit integer code: hand-built functions of long long operands are
// generated into one object and called by a clang-built driver that
// computes the same expressions natively and prints every mismatch.
#include <functional>
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/GenExprLongLong.h"
#include "BackEnd/x86/CodeGen/ProgramRun.h"

using namespace sb;

namespace {

// Returns the address of the one shared type object, so the code below can tell signed from
// unsigned by comparing pointers, as in `t == LL()`. A copy of the type would fail those
// comparisons.
Type *LL() { return &stsignedlonglong; }
Type *ULL() { return &stunsignedlonglong; }

// Splits the value into the two words a constant node stores: an unsigned low word and a signed
// high word. 0xFFFFFFFFFFFFFFFD becomes lo = 0xFFFFFFFD and hi = -1, and 0x80000000 becomes lo =
// 0x80000000 and hi = 0, so the low word's top bit must not be read as a sign.
ENode *Const64(uint64_t v, Type *type)
{
    ENode *e = Node(EINTCONST, type);
    e->intval.lo = uint32_t(v);
    e->intval.hi = int32_t(uint32_t(v >> 32));
    return e;
}

// The driver's support: the values, a mismatch printer and the checks.
const char *kDriverHead = R"(
typedef long long s64;
typedef unsigned long long u64;
__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long);
__declspec(dllimport) int __stdcall WriteFile(void *, const void *, unsigned long, unsigned long *, void *);
static void put(const char *s) { unsigned long n = 0, w; while (s[n]) n++; WriteFile(GetStdHandle((unsigned long)-11), s, n, &w, 0); }
static void hex(u64 v) { char b[19]; int i; b[0] = '0'; b[1] = 'x'; for (i = 0; i < 16; i++) b[2 + i] = "0123456789abcdef"[(v >> (60 - 4 * i)) & 15]; b[18] = 0; put(b); put(" "); }
static int failures;
static void fail(const char *name, u64 a, u64 b, u64 got, u64 want) {
    put(name); put(" "); hex(a); hex(b); put("got "); hex(got); put("want "); hex(want); put("\n"); failures++;
}
static const u64 V[] = {0, 1, 2, 3, 10, 0x7F, 0xFF, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF, 0x100000000ull,
    0x123456789ABCDEF0ull, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF00000000ull,
    0xFEDCBA9876543210ull, (u64)-2, (u64)-3, (u64)-10, 0x00000001FFFFFFFFull};
#define NV (sizeof V / sizeof V[0])
static unsigned c;
static const int COUNTS[] = {0, 1, 2, 5, 8, 15, 16, 17, 30, 31, 32, 33, 34, 40, 47, 48, 62, 63, 64, 65, 70, 95, 96, 100, 127, 128, 200, 255};
#define NC (sizeof COUNTS / sizeof COUNTS[0])
)";

// The driver's values, for results the host computes (the driver has no
// native 64-bit division).
const uint64_t kValues[] = {0,
                            1,
                            2,
                            3,
                            10,
                            0x7F,
                            0xFF,
                            0x7FFFFFFF,
                            0x80000000,
                            0x80000001,
                            0xFFFFFFFF,
                            0x100000000ull,
                            0x123456789ABCDEF0ull,
                            0x7FFFFFFFFFFFFFFFull,
                            0x8000000000000000ull,
                            0xFFFFFFFFFFFFFFFFull,
                            0xFFFFFFFF00000000ull,
                            0xFEDCBA9876543210ull,
                            uint64_t(-2),
                            uint64_t(-3),
                            uint64_t(-10),
                            0x00000001FFFFFFFFull};

// Collects qzcomp functions with their C twins and the driver's checks.
struct Suite {
    // Both strings grow with each function added. `checks` must hold one braced block per line:
    // driver() splits it at newlines and turns each line into a function body, so a real newline
    // inside a block would cut it in two.
    std::string decls, checks;
    int count = 0;

    // Compares type addresses, not contents. A type that is not listed comes out as "int", so a
    // new operand type needs its own branch here, or the driver would declare the function with
    // the wrong prototype.
    static std::string cType(Type *t)
    {
        if (t == LL())
            return "s64";
        if (t == ULL())
            return "u64";
        if (t == UInt())
            return "unsigned";
        if (t == SChar())
            return "signed char";
        if (t == UChar())
            return "unsigned char";
        if (t == Short())
            return "short";
        return "int";
    }

    // T name(T a, T b) { return <qz expr> }, checked against `cexpr` over
    // every pair of values not excluded by `skip`.
    void binary(const std::string &name, Type *t, std::function<void(Body &, Object *, Object *)> body,
                const std::string &cexpr, const std::string &skip = "0")
    {
        // The parameter objects serve both as the variables the body refers to and as the
        // parameter list given to GenerateFunction, so they have to be the same two objects in
        // both places.
        Object *a = Local("a", t), *b = Local("b", t);
        Body fb;
        // The callback runs here, before this method returns. That is why callers may pass lambdas
        // that capture loop variables and stack objects by reference.
        body(fb, a, b);
        // Code is generated at once, under the compiler options in force at this moment. Tests
        // that change an option between calls rely on this to get differently compiled functions
        // into one object.
        GenerateFunction(Function(name.c_str(), Func(t, {t, t})), fb, {a, b});
        std::string T = cType(t);
        decls += T + " " + name + "(" + T + ", " + T + ");\n";
        // `w` is declared first and assigned only after the skip test, so `cexpr` is not evaluated
        // for an excluded pair. `cexpr` and `skip` are C text that may use a and b, already cast
        // to T. A mismatch is reported with all values widened to u64.
        checks += "{ unsigned i, j; for (i = 0; i < NV; i++) for (j = 0; j < NV; j++) { " + T + " a = (" + T +
                  ")V[i], b = (" + T + ")V[j]; " + T + " w; if (" + skip + ") continue; w = (" + T + ")(" + cexpr +
                  "); { " + T + " g = " + name + "(a, b); if (g != w) fail(\"" + name +
                  "\", (u64)a, (u64)b, (u64)g, (u64)w); } } }\n";
        ++count;
    }
    // As binary(), with the expected results computed here; `host` returns
    // false for a pair to leave out.
    void hosted(const std::string &name, Type *t, std::function<void(Body &, Object *, Object *)> body,
                std::function<bool(uint64_t, uint64_t, uint64_t *)> host)
    {
        Object *a = Local("a", t), *b = Local("b", t);
        Body fb;
        body(fb, a, b);
        GenerateFunction(Function(name.c_str(), Func(t, {t, t})), fb, {a, b});
        // Two parallel tables go into the driver: W_name with the expected results and S_name with
        // a 1 for each pair to leave out.
        std::string T = cType(t), table = "static const u64 W_" + name + "[] = {",
                    skip = "static const char S_" + name + "[] = {";
        // The rows follow kValues for the left operand and the columns follow it for the right,
        // and the driver reads entry i * NV + j. So kValues must have the same values in the same
        // order as the driver's V: a value added to one has to be added to the other at the same
        // place.
        for (uint64_t x : kValues)
            for (uint64_t y : kValues) {
                // A pair that the host refuses still gets an entry, 0 with its skip flag set, so
                // that the entries after it keep their index.
                uint64_t w = 0;
                bool use = host(x, y, &w);
                table += std::to_string(w) + "ull,";
                skip += use ? "0," : "1,";
            }
        decls += T + " " + name + "(" + T + ", " + T + ");\n" + table + "};\n" + skip + "};\n";
        // The loop has the shape of binary()'s, but the expected value is looked up instead of
        // computed. S_name is tested before the call, so the generated function never runs on a
        // pair such as a division by zero.
        checks += "{ unsigned i, j; for (i = 0; i < NV; i++) for (j = 0; j < NV; j++) { " + T + " a = (" + T +
                  ")V[i], b = (" + T + ")V[j]; " + T + " w = (" + T + ")W_" + name + "[i * NV + j]; if (S_" + name +
                  "[i * NV + j]) continue; { " + T + " g = " + name + "(a, b); if (g != w) fail(\"" + name +
                  "\", (u64)a, (u64)b, (u64)g, (u64)w); } } }\n";
        ++count;
    }
    // R name(T a, int n): the count runs over COUNTS.
    void counted(const std::string &name, Type *t, std::function<void(Body &, Object *, Object *)> body,
                 const std::string &cexpr)
    {
        // The count is a plain int whatever the type of the shifted value, so the function takes
        // one 64-bit and one 32-bit argument.
        Object *a = Local("a", t), *n = Local("n", Int());
        Body fb;
        body(fb, a, n);
        GenerateFunction(Function(name.c_str(), Func(t, {t, Int()})), fb, {a, n});
        std::string T = cType(t);
        decls += T + " " + name + "(" + T + ", int);\n";
        // There is no skip here, so `cexpr` has to be defined for all of COUNTS, which goes up to
        // 255. Callers mask the count themselves: for n = 70 the text "a << (n & 63)" shifts by 6,
        // where a plain shift by 70 would be undefined in C.
        checks += "{ unsigned i, j; for (i = 0; i < NV; i++) for (j = 0; j < NC; j++) { " + T + " a = (" + T +
                  ")V[i]; int n = COUNTS[j]; " + T + " w = (" + T + ")(" + cexpr + "); " + T + " g = " + name +
                  "(a, n); if (g != w) fail(\"" + name + "\", (u64)a, (u64)n, (u64)g, (u64)w); } }\n";
        ++count;
    }
    // R name(T a, U b) with a result type R and other operand types.
    void mixed(const std::string &name, Type *r, Type *ta, Type *tb,
               std::function<void(Body &, Object *, Object *)> body, const std::string &cexpr,
               const std::string &skip = "0")
    {
        // The operand types may be narrower than the values in V. The driver's casts then cut them
        // down, so 0x100000000 reaches an int parameter as 0.
        Object *a = Local("a", ta), *b = Local("b", tb);
        Body fb;
        body(fb, a, b);
        GenerateFunction(Function(name.c_str(), Func(r, {ta, tb})), fb, {a, b});
        std::string R = cType(r), A = cType(ta), B = cType(tb);
        decls += R + " " + name + "(" + A + ", " + B + ");\n";
        // Works as binary() does, with a separate C type for the result and for each operand. The
        // cast of `cexpr` to R gives the expected value the same width as the generated function's
        // result before the two are compared.
        checks += "{ unsigned i, j; for (i = 0; i < NV; i++) for (j = 0; j < NV; j++) { " + A + " a = (" + A +
                  ")V[i]; " + B + " b = (" + B + ")V[j]; " + R + " w; if (" + skip + ") continue; w = (" + R + ")(" +
                  cexpr + "); { " + R + " g = " + name + "(a, b); if (g != w) fail(\"" + name +
                  "\", (u64)a, (u64)b, (u64)g, (u64)w); } } }\n";
        ++count;
    }
    // Each check is a function of its own, so that no frame grows large.
    std::string driver(const std::string &extra = "") const
    {
        // The order of the parts matters: `extra` follows the declarations, so it can call
        // generated functions, and precedes the checks, so they can use the functions and
        // variables it defines.
        std::string out = std::string(kDriverHead) + decls + extra, calls;
        size_t start = 0;
        int n = 0;
        // Each pass takes one line of `checks` and wraps it as checkN. Text after the last newline
        // is not picked up, so a block has to end with one.
        for (size_t end; (end = checks.find('\n', start)) != std::string::npos; start = end + 1, ++n) {
            out += "static void check" + std::to_string(n) + "(void) " + checks.substr(start, end - start) + "\n";
            calls += "check" + std::to_string(n) + "();\n";
        }
        // The exit status is 1 however many checks failed; the count of failures itself is not
        // passed on.
        return out + "int main(void) {\n" + calls + "return failures ? 1 : 0; }\n";
    }
};

// Carries a Suite from generated code to a verdict. RunSuite() writes the object, links it with
// the driver, runs the result and keeps the disassembly, which FunctionText() then searches, so
// FunctionText() is of use only after objectText has been filled.
class LongLongRunTest : public ProgramRunTest {
protected:
    // Runs the suite's object with its driver; the output names each failure.
    void RunSuite(const Suite &suite, const std::string &stem, const std::string &extra = "")
    {
        // A diagnostic reported while the functions were generated stops the run here. The ASSERT
        // leaves this helper only, not the test that called it, so the caller's later checks still
        // run, with objectText not filled by this call.
        ASSERT_TRUE(Reports().empty()) << Reported();
        std::string obj = WriteObject(stem);
        int status = LinkAndRun("'" + obj + "' " + CompileC(suite.driver(extra), stem + "-driver"), stem);
        EXPECT_EQ(status, 0) << runOutput.substr(0, 4000);
        // fail() prints the word "got" for each mismatch, so this looks for a reported failure
        // independently of the exit status. A hand-written check should print that word too.
        EXPECT_EQ(runOutput.find("got"), std::string::npos) << runOutput.substr(0, 4000);
        objectText = Disassemble(obj);
    }
    // Disassembly of the whole object, set by RunSuite() or directly by a test that does not run
    // its code.
    std::string objectText;
    // The disassembly of one function of the last suite.
    std::string FunctionText(const std::string &name)
    {
        // 32-bit Windows puts an underscore before a C function's name. Matching through the
        // closing ">:" keeps a name from finding a longer one: "mul_uu" does not stop at
        // "mul_uuu".
        size_t at = objectText.find("<_" + name + ">:");
        if (at == std::string::npos)
            return "";
        // The function's own label is name.size() + 4 characters long, so the search for the next
        // label starts just behind it. The text returned runs up to the next label's ">:" and so
        // still includes the next function's name. Search patterns that end in a tab cannot match
        // such a name.
        size_t end = objectText.find(">:\n", at + name.size() + 4);
        return objectText.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
};

// Both operands in memory (the parameters), or in registers (a value that
// an expression produced: ~~x).
ENode *Operand(Object *o, bool inRegister) { return inRegister ? Un(EBINNOT, Un(EBINNOT, Var(o))) : Var(o); }

// One row of the operator table: the name used for link symbols, the node kinds of the plain and
// the assigning form, and the C text that the driver computes with.
struct BinaryOp {
    const char *name;
    uint8_t kind, assignKind;
    const char *c;
    // A C condition over a and b that is true for the pairs to leave out; "0" leaves out none.
    // "(T)" in it stands for a cast to the operand type and has to go through replaceT() before
    // the driver sees it.
    const char *skip;
};
const BinaryOp kBinary[] = {
    {"add", EADD, EADDASS, "+", "0"},
    {"sub", ESUB, ESUBASS, "-", "0"},
    {"and", EAND, EANDASS, "&", "0"},
    {"or", EOR, EORASS, "|", "0"},
    {"xor", EXOR, EXORASS, "^", "0"},
    {"mul", EMUL, EMULASS, "*", "0"},
    {"div", EDIV, EDIVASS, "/", "b == 0 || (b == (T)-1 && a == (T)0x8000000000000000ull)"},
    {"mod", EMODULO, EMODASS, "%", "b == 0 || (b == (T)-1 && a == (T)0x8000000000000000ull)"},
};

// Puts the real type name into each "(T)" cast: with "s64", "b == (T)-1" becomes "b == (s64)-1".
// Each pass searches from the start again, so the loop ends only because the replacement does not
// itself contain "(T)".
std::string replaceT(std::string s, const std::string &t)
{
    for (size_t at; (at = s.find("(T)")) != std::string::npos;)
        s.replace(at, 3, "(" + t + ")");
    return s;
}

// Every operator of both signednesses on memory and register operands, as a
// value and as a compound assignment to memory.
TEST_F(LongLongRunTest, OperatorsMatchTheHost)
{
    // All the functions below share one object, so their names must differ. The operator name, the
    // signedness suffix and the operand form together make them so: add_s_m, add_s_r, addass_s,
    // addk_s.
    Suite s;
    for (Type *t : {LL(), ULL()}) {
        std::string sfx = t == LL() ? "_s" : "_u", T = Suite::cType(t);
        for (const BinaryOp &op : kBinary) {
            std::string skip = replaceT(op.skip, T);
            // Division and remainder take their expected results from this process through
            // hosted(), because the driver has no 64-bit division to link with.
            if (op.kind == EDIV || op.kind == EMODULO) {
                bool isDiv = op.kind == EDIV, sgn = t == LL();
                auto host = [isDiv, sgn](uint64_t x, uint64_t y, uint64_t *w) {
                    // Both cases are undefined in C++, so they have to be turned away before the
                    // host divides. The second is the lowest signed value divided by -1, whose
                    // quotient 2^63 does not fit; for unsigned operands the same bits are an
                    // ordinary pair.
                    if (y == 0 || (sgn && y == ~0ull && x == 0x8000000000000000ull))
                        return false;
                    // The signed forms truncate towards zero and the remainder takes the
                    // dividend's sign: -10 and 3 give -3 and -1. Dividing the same bits as
                    // unsigned would give a large positive quotient.
                    if (sgn)
                        *w = uint64_t(isDiv ? int64_t(x) / int64_t(y) : int64_t(x) % int64_t(y));
                    else
                        *w = isDiv ? x / y : x % y;
                    return true;
                };
                // The _m form reads both operands straight from the parameters' memory. The _r
                // form wraps each in a double complement, which leaves the value unchanged but
                // makes it the result of an expression.
                for (bool reg : {false, true})
                    s.hosted(
                        std::string(op.name) + sfx + (reg ? "_r" : "_m"), t,
                        [&](Body &b, Object *x, Object *y) { b.ret(Bin(op.kind, Operand(x, reg), Operand(y, reg))); },
                        host);
                // Returns the variable after the assignment, not the assignment's own value, so
                // the test sees what was stored in both words.
                s.hosted(
                    std::string(op.name) + "ass" + sfx, t,
                    [&](Body &b, Object *x, Object *y) { b.expr(Bin(op.assignKind, Var(x), Var(y))).ret(Var(x)); },
                    host);
                // The divisor is the constant -3, and `host` gets it in place of y, so the results
                // do not change along a row. For the unsigned type the same bits are 2^64 - 3, and
                // the quotient is 1 just for the values -1, -2 and -3 and 0 for the others.
                s.hosted(
                    std::string(op.name) + "k" + sfx, t,
                    [&](Body &b, Object *x, Object *) {
                        b.ret(Bin(op.kind, Var(x), Const64(0xFFFFFFFFFFFFFFFDull, t)));
                    },
                    [&](uint64_t x, uint64_t, uint64_t *w) { return host(x, 0xFFFFFFFFFFFFFFFDull, w); });
                // Moving on here keeps the native / and % out of the driver's text; the calls
                // below would place the operator in it.
                continue;
            }
            for (bool reg : {false, true})
                s.binary(
                    std::string(op.name) + sfx + (reg ? "_r" : "_m"), t,
                    [&](Body &b, Object *x, Object *y) { b.ret(Bin(op.kind, Operand(x, reg), Operand(y, reg))); },
                    std::string("a ") + op.c + " b", skip);
            // As with division, the result is read back from the variable after the compound
            // assignment, which shows a word that was computed but not stored.
            s.binary(
                std::string(op.name) + "ass" + sfx, t,
                [&](Body &b, Object *x, Object *y) { b.expr(Bin(op.assignKind, Var(x), Var(y))).ret(Var(x)); },
                std::string("a ") + op.c + " b", skip);
            // a constant right operand
            s.binary(
                std::string(op.name) + "k" + sfx, t,
                [&](Body &b, Object *x, Object *) { b.ret(Bin(op.kind, Var(x), Const64(0xFFFFFFFFFFFFFFFDull, t))); },
                std::string("a ") + op.c + " (" + T + ")-3", "0");
        }
        // Unary minus has to carry from the low word into the high one: -0x100000000 has a zero
        // low word and the high word 0xFFFFFFFF, while -1 has both words set.
        s.binary(
            "neg" + sfx, t, [&](Body &b, Object *x, Object *) { b.ret(Un(EMONMIN, Var(x))); }, "-a");
        s.binary(
            "not" + sfx, t, [&](Body &b, Object *x, Object *) { b.ret(Un(EBINNOT, Var(x))); }, "~a");
        // The C text mirrors the function generated below. The multiplier spreads the stored value
        // over both words, so one 64-bit result shows the expression's value and the variable's
        // new value together.
        struct {
            const char *name;
            uint8_t kind;
            const char *c;
        } steps[] = {{"postinc", EPOSTINC, "a ^ (a + 1) * 1000003"},
                     {"postdec", EPOSTDEC, "a ^ (a - 1) * 1000003"},
                     {"preinc", EPREINC, "(a + 1) ^ (a + 1) * 1000003"},
                     {"predec", EPREDEC, "(a - 1) ^ (a - 1) * 1000003"}};
        for (auto &st : steps) {
            // r = a++; return r ^ a * 1000003
            s.binary(
                std::string(st.name) + sfx, t,
                [&](Body &b, Object *x, Object *) {
                    // For a = 2, the postfix increment leaves r = 2 and a = 3 and returns 2 ^
                    // 3000009 = 3000011. Code that wrongly yielded the new value would return 3 ^
                    // 3000009 = 3000010, so mixing up the prefix and postfix forms shows.
                    Object *r = Local("r", t);
                    b.expr(Bin(EASS, Var(r), Un(st.kind, Var(x))));
                    b.ret(Bin(EXOR, Var(r), Bin(EMUL, Var(x), Const64(1000003, t))));
                },
                st.c);
        }
        // variable and constant shift counts; the host masks the count by 63
        for (bool left : {true, false}) {
            // The same loop body serves both directions. Whether a right shift fills with the sign
            // or with zeros follows from the operand type `t`, both in the generated code and in
            // the driver's C.
            uint8_t kind = left ? ESHL : ESHR, assign = left ? ESHLASS : ESHRASS;
            std::string op = left ? "<<" : ">>", base = std::string(left ? "shl" : "shr") + sfx;
            for (bool reg : {false, true})
                s.counted(
                    base + (reg ? "_vr" : "_vm"), t,
                    [&](Body &b, Object *x, Object *n) { b.ret(Bin(kind, Operand(x, reg), Var(n), t)); },
                    "a " + op + " (n & 63)");
            s.counted(
                base + "_vass", t,
                [&](Body &b, Object *x, Object *n) { b.expr(Bin(assign, Var(x), Var(n), t)).ret(Var(x)); },
                "a " + op + " (n & 63)");
            // Constant counts run past the width on purpose: 0 leaves the value alone, 32 moves a
            // whole word, and 64 to 70 turn round to 0 to 6. Each count is tried on an operand in
            // memory, on one in registers and as an assignment.
            for (int k = 0; k <= 70; ++k) {
                // The masking is done here, so the driver's C text holds a legal count: k = 70 is
                // written as a shift by 6. The generated function gets the unmasked k.
                std::string ks = std::to_string(k), masked = std::to_string(k & 63);
                s.binary(
                    base + "_c" + ks, t, [&](Body &b, Object *x, Object *) { b.ret(Bin(kind, Var(x), Const(k), t)); },
                    "a " + op + " " + masked);
                s.binary(
                    base + "_cr" + ks, t,
                    [&](Body &b, Object *x, Object *) { b.ret(Bin(kind, Operand(x, true), Const(k), t)); },
                    "a " + op + " " + masked);
                s.binary(
                    base + "_cass" + ks, t,
                    [&](Body &b, Object *x, Object *) { b.expr(Bin(assign, Var(x), Const(k), t)).ret(Var(x)); },
                    "a " + op + " " + masked);
            }
        }
    }
    // more values alive at once than there are registers
    for (Type *t : {LL(), ULL()})
        s.binary(
            std::string("deep") + (t == LL() ? "_s" : "_u"), t,
            [&](Body &b, Object *x, Object *y) {
                // The nodes `left` and `right` are each linked under two parents further down, and
                // the C text spells both out twice. Their values are needed again after the shift,
                // which adds to what must be kept at the same time.
                ENode *left = Bin(EADD, Bin(EMUL, Var(x), Var(y)),
                                  Bin(EMUL, Bin(ESUB, Var(x), Var(y)), Bin(EOR, Var(y), Const64(3, t))));
                ENode *right = Bin(ESUB, Bin(EMUL, Bin(EADD, Var(x), Const64(1, t)), Bin(EADD, Var(y), Const64(2, t))),
                                   Bin(EMUL, Var(x), Const64(3, t)));
                // The count comes from the low word of y, cut to 0 to 63 as the C text does, so
                // the shift is by a computed value while both of its 64-bit operands are still
                // intermediate results.
                ENode *shifted = Bin(ESHR, Bin(EXOR, left, right), Bin(EAND, Cast(Int(), Var(y)), Const(63)), t);
                b.ret(Bin(EADD, Bin(EMUL, shifted, Bin(EXOR, Var(x), Var(y))),
                          Bin(EAND, left, Bin(EOR, right, Const64(1, t)))));
            },
            "(((a * b + (a - b) * (b | 3)) ^ ((a + 1) * (b + 2) - a * 3)) >> ((int)b & 63)) * (a ^ b) + "
            "((a * b + (a - b) * (b | 3)) & (((a + 1) * (b + 2) - a * 3) | 1))");
    RunSuite(s, "operators");
    // the helper calls carry the link names the runtime defines
    std::string relocs = RunTool("llvm-readobj -r '" + dir + "/operators.obj'").output;
    // These are stdcall link names: a leading underscore and, after the @, the bytes of arguments,
    // here 16 for two 64-bit operands. A search in the relocations shows the calls the object
    // really makes.
    for (const char *name : {"__rt_divs64@16", "__rt_divu64@16", "__rt_mods64@16", "__rt_modu64@16"})
        EXPECT_NE(relocs.find(name), std::string::npos) << name;
    // a product is expanded inline, and no shift calls a helper
    EXPECT_EQ(relocs.find("__rt_mul64@16"), std::string::npos);
    // Searches for a prefix, so one check covers all helper names that begin this way.
    EXPECT_EQ(relocs.find("__rt_sh"), std::string::npos);
}

// The shift sequences of the other processors: the sign fill by SAR and the
// byte load of the count.
TEST_F(LongLongRunTest, ShiftsOnEveryProcessorStyle)
{
    Suite s;
    for (uint16_t processor : {0, 1, 3, 4, 8}) {
        // Applies to the functions generated from here on. As each Suite call generates at once,
        // one object ends up holding the same shifts compiled for all five settings, told apart by
        // the _p suffix.
        copts.x86_processor = processor;
        std::string p = "_p" + std::to_string(processor);
        s.counted(
            "sar" + p, LL(), [&](Body &b, Object *x, Object *n) { b.ret(Bin(ESHR, Var(x), Var(n), LL())); },
            "a >> (n & 63)");
        s.counted(
            "sarass" + p, LL(),
            [&](Body &b, Object *x, Object *n) { b.expr(Bin(ESHRASS, Var(x), Var(n), LL())).ret(Var(x)); },
            "a >> (n & 63)");
        // The counts surround the word boundary. At 31 the low word still takes bits from both
        // words, at 32 it becomes the old high word, and above that it is the high word shifted by
        // k - 32, with the new high word all sign.
        for (int k : {31, 32, 33, 40, 63})
            s.binary(
                "sar" + p + "_" + std::to_string(k), LL(),
                [&](Body &b, Object *x, Object *) { b.ret(Bin(ESHR, Var(x), Const(k), LL())); },
                "a >> " + std::to_string(k));
    }
    RunSuite(s, "processors");
    // pentiumII: the high half of a shift by 40 comes from CDQ; athlon: SAR by 31
    EXPECT_NE(FunctionText("sar_p3_40").find("cdq"), std::string::npos) << FunctionText("sar_p3_40");
    // Both functions return the right value for either sequence, so only the disassembly can tell
    // which one was chosen for the processor.
    EXPECT_EQ(FunctionText("sar_p8_40").find("cdq"), std::string::npos) << FunctionText("sar_p8_40");
}

// A right shift by 32 or more of a variable in memory moves its high word
// into the low word through a register: the two memory operands never meet
// in one MOV.
TEST_F(LongLongRunTest, RightShiftOfMemoryByThirtyTwoOrMore)
{
    Suite s;
    // The low word becomes the high word shifted by k - 32. For 0x123456789ABCDEF0 and k = 40 that
    // is 0x12345678 >> 8 = 0x123456. At 32 the remaining shift is 0, which leaves just the move.
    for (int k : {32, 33, 40, 63}) {
        s.binary(
            "shrmem_s" + std::to_string(k), LL(),
            [&](Body &b, Object *x, Object *) { b.expr(Bin(ESHRASS, Var(x), Const(k), LL())).ret(Var(x)); },
            "a >> " + std::to_string(k));
        s.binary(
            "shrmem_u" + std::to_string(k), ULL(),
            [&](Body &b, Object *x, Object *) { b.expr(Bin(ESHRASS, Var(x), Const(k), ULL())).ret(Var(x)); },
            "a >> " + std::to_string(k));
    }
    RunSuite(s, "shrmem");
    // The unsigned count of 40 is the one looked at because it still needs a real shift, by 8,
    // after the word has moved.
    std::string text = FunctionText("shrmem_u40");
    // The tab matters: the function's own label contains "shr" as part of its name, and only the
    // instruction is followed by a tab.
    EXPECT_NE(text.find("shr\t"), std::string::npos) << text;
}

// Rotates call the runtime by default and are expanded inline when every
// 64-bit operation is; constant counts (negative ones turn round) and
// variable ones.
TEST_F(LongLongRunTest, Rotates)
{
    Suite s;
    for (bool inlineAll : {false, true}) {
        // Has to be set before the functions of this round are generated. The _h and _i suffixes
        // keep the two rounds apart in the one object.
        copts.longlong_expand_all = inlineAll;
        std::string p = inlineAll ? "_i" : "_h";
        for (bool left : {true, false}) {
            uint8_t kind = left ? EROTL : EROTR;
            std::string base = std::string(left ? "rotl" : "rotr") + p;
            // `c` is the static unsigned variable in the driver's support code. The formula holds
            // for c from 1 to 63 only, since for c = 0 it would shift by 64, which C leaves
            // undefined.
            std::string cl = left ? "(a << c) | (a >> (64 - c))" : "(a >> c) | (a << (64 - c))";
            // The count is masked and compared with 0 first, and only a non-zero one is stored in
            // `c` and used. A count of 65 gives c = 1, and 64 returns the value unchanged.
            s.counted(
                base + "_v", ULL(), [&](Body &b, Object *x, Object *n) { b.ret(Bin(kind, Var(x), Var(n), ULL())); },
                "((n & 63) == 0 ? a : ((c = n & 63), " + cl + "))");
            for (int k : {1, 3, 31, 32, 33, 40, 63, -3}) {
                // A minus sign cannot stand in a C name, so -3 is written as m3.
                std::string kn = k < 0 ? "m" + std::to_string(-k) : std::to_string(k);
                // A rotate right by k equals a rotate left by -k modulo 64, so one formula serves
                // both. A right rotate by 3 gives c = 61; for k = -3 the left rotate gives 61 and
                // the right rotate 3.
                int c = left ? (k & 63) : (-k & 63);  // as a left rotate
                std::string expect = "((c = " + std::to_string(c) + "), c ? (a << c) | (a >> (64 - c)) : a)";
                s.binary(
                    base + "_c" + kn, ULL(),
                    [&](Body &b, Object *x, Object *) { b.ret(Bin(kind, Var(x), Const(k), ULL())); }, expect);
            }
        }
    }
    std::string driver = s.driver();
    ASSERT_TRUE(Reports().empty()) << Reported();
    // The steps follow those of RunSuite() but leave out the disassembly and keep the object's
    // path, which the relocation dump below needs.
    std::string obj = WriteObject("rotates");
    int status = LinkAndRun("'" + obj + "' " + CompileC(driver, "rotates-driver"), "rotates");
    EXPECT_EQ(status, 0) << runOutput.substr(0, 4000);
    std::string relocs = RunTool("llvm-readobj -r '" + obj + "'").output;
    // The object holds the functions of both rounds, so finding the name shows that a call to the
    // helper exists, not which function makes it.
    EXPECT_NE(relocs.find("__rt_rotl64@16"), std::string::npos);
    EXPECT_NE(relocs.find("__rt_rotr64@16"), std::string::npos);
}

// (long long)a * (long long)b of 32-bit factors: one MUL for unsigned
// factors, one IMUL for signed ones whatever the product's type; mixed
// signedness takes the general product.
TEST_F(LongLongRunTest, WideningMultiplyByTheFactorsSignedness)
{
    Suite s;
    struct Pair {
        const char *name;
        // The factor types as the function receives them, and the type both are converted to
        // before the multiplication. The name encodes them in the same order, with a third letter
        // where the product is unsigned.
        Type *a, *b, *product;
    } pairs[] = {{"mul_ss", Int(), Int(), LL()},     {"mul_uu", UInt(), UInt(), LL()},
                 {"mul_su", Int(), UInt(), LL()},    {"mul_us", UInt(), Int(), LL()},
                 {"mul_uuu", UInt(), UInt(), ULL()}, {"mul_ssu", Int(), Int(), ULL()},
                 {"mul_cs", SChar(), Short(), LL()}, {"mul_cu", UChar(), Int(), LL()}};
    for (const Pair &p : pairs) {
        std::string C = Suite::cType(p.product);
        s.mixed(
            p.name, p.product, p.a, p.b,
            [&](Body &b, Object *x, Object *y) {
                // Both factors are converted first, so the multiplication node itself is a 64-bit
                // one. To use a single instruction, the generator has to recognise the narrower
                // operands beneath the two casts.
                b.ret(Bin(EMUL, Cast(p.product, Var(x)), Cast(p.product, Var(y)), p.product));
            },
            "(" + C + ")a * (" + C + ")b");
    }
    // Fixed pairs in which the signedness decides the high word. -1 times 0xFFFFFFFF must be
    // -0xFFFFFFFF, that is 0xFFFFFFFF00000001; with both factors taken as unsigned it would be
    // 0xFFFFFFFE00000001.
    std::string extra = "static int edge(void) { return mul_uu(0x80000000u, 2) == 0x100000000ll && "
                        "mul_su(-1, 0xFFFFFFFFu) == -0xFFFFFFFFll && mul_us(0xFFFFFFFFu, -1) == -0xFFFFFFFFll && "
                        "mul_ss(-1, -1) == 1; }\n";
    // The doubled backslash puts an escape into the driver's string, while the last \n is a real
    // newline that ends the block for driver(). The message contains "got", the word RunSuite()
    // searches for.
    s.checks += "{ if (!edge()) { put(\"edge cases got wrong\\n\"); failures++; } }\n";
    RunSuite(s, "widening", extra);
    // Counts MUL and IMUL together, since "mul" with a tab is also the end of "imul" with a tab.
    // The tab keeps function names such as mul_ss out of the count.
    auto multiplies = [](const std::string &text) {
        int n = 0;
        for (size_t at = 0; (at = text.find("mul\t", at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    std::string ss = FunctionText("mul_ss"), uu = FunctionText("mul_uu"), su = FunctionText("mul_su");
    EXPECT_EQ(multiplies(ss), 1) << ss;
    // The count above cannot tell the two instructions apart, so the signed form is asked for by
    // name here, and the unsigned function is checked for its absence.
    EXPECT_NE(ss.find("imul\t"), std::string::npos) << ss;
    EXPECT_EQ(multiplies(uu), 1) << uu;
    EXPECT_EQ(uu.find("imul"), std::string::npos) << uu;
    // The general product needs three: a widening one of the two low words, and one for each
    // product of a low and a high word, which only affect the upper half.
    EXPECT_EQ(multiplies(su), 3) << su;
}

// Compares in value and jump mode, the sign test against 0, truth tests, ?:
// with 64-bit values and conditions, and conversions both ways.
TEST_F(LongLongRunTest, ComparesConditionsAndConversions)
{
    Suite s;
    struct Rel {
        const char *name;
        uint8_t kind;
        const char *c;
    } rels[] = {{"lt", ELESS, "<"},        {"gt", EGREATER, ">"}, {"le", ELESSEQU, "<="},
                {"ge", EGREATEREQU, ">="}, {"eq", EEQU, "=="},    {"ne", ENOTEQU, "!="}};
    // The first letter of a name gives the form: v returns the comparison as a value, j branches
    // on it, z compares with 0, and k has a constant on the left.
    for (Type *t : {LL(), ULL()}) {
        std::string sfx = t == LL() ? "_s" : "_u";
        for (const Rel &r : rels) {
            std::string c = std::string("a ") + r.c + " b";
            s.mixed(
                std::string("v") + r.name + sfx, Int(), t, t,
                [&](Body &b, Object *x, Object *y) { b.ret(Bin(r.kind, Var(x), Var(y), Int())); }, c);
            s.mixed(
                std::string("j") + r.name + sfx, Int(), t, t,
                [&](Body &b, Object *x, Object *y) {
                    // ifFalse jumps to `no` when the comparison fails, so the result 1 comes from
                    // falling through. The function returns the same 0 or 1 as the value form, and
                    // one C expression checks both.
                    CodeLabel *no = NewLabel();
                    b.ifFalse(Bin(r.kind, Var(x), Var(y), Int()), no).ret(Const(1)).label(no).ret(Const(0));
                },
                c);
            s.mixed(
                std::string("z") + r.name + sfx, Int(), t, t,
                [&](Body &b, Object *x, Object *) {
                    CodeLabel *no = NewLabel();
                    // Zero can be compared by a shorter route than a general constant. For
                    // unsigned operands "less than 0" is never true and "at least 0" is true for
                    // all values, so those two must come out constant.
                    b.ifFalse(Bin(r.kind, Var(x), Const64(0, t), Int()), no).ret(Const(1)).label(no).ret(Const(0));
                },
                std::string("a ") + r.c + " 0");
            // The constant has its low word's top bit set but is positive as a 64-bit number.
            // Against 0x7FFFFFFF it is the greater one, while a signed compare of the low words
            // would say the opposite. Having it on the left also tests that the relation is turned
            // round if the operands are swapped.
            s.mixed(
                std::string("k") + r.name + sfx, Int(), t, t,
                [&](Body &b, Object *x, Object *) { b.ret(Bin(r.kind, Const64(0x80000000ull, t), Var(x), Int())); },
                std::string("(") + Suite::cType(t) + ")0x80000000ull " + r.c + " a");
        }
        s.mixed(
            "truth" + sfx, Int(), t, t,
            [&](Body &b, Object *x, Object *) {
                // The truth of a 64-bit value depends on both words: 0x100000000 has a zero low
                // word and still counts as true.
                CodeLabel *no = NewLabel();
                b.ifFalse(Var(x), no).ret(Const(1)).label(no).ret(Const(0));
            },
            "a != 0");
        s.mixed(
            "hibit" + sfx, Int(), t, t,
            [&](Body &b, Object *x, Object *) {
                // The mask has only bit 32, so the low word cannot affect the outcome: 0xFFFFFFFF
                // is false and 0x1FFFFFFFF is true.
                CodeLabel *no = NewLabel();
                b.ifFalse(Bin(EAND, Var(x), Const64(0x100000000ull, t)), no).ret(Const(1)).label(no).ret(Const(0));
            },
            "(a & 0x100000000ull) != 0");
        s.mixed(
            "andor" + sfx, Int(), t, t,
            [&](Body &b, Object *x, Object *y) {
                // Mixes three kinds of condition in one tree: a 64-bit comparison, a 64-bit value
                // used as a truth value, and its logical negation. The whole is returned as an int
                // 0 or 1.
                b.ret(Bin(ELOR, Bin(ELAND, Bin(ELESS, Var(x), Var(y), Int()), Var(y), Int()),
                          Un(ELOGNOT, Var(x), Int()), Int()));
            },
            "(a < b && b) || !a");
        s.binary(
            "min" + sfx, t,
            [&](Body &b, Object *x, Object *y) { b.ret(Cond(Bin(ELESS, Var(x), Var(y), Int()), Var(x), Var(y))); },
            "a < b ? a : b");
        s.binary(
            "pick" + sfx, t,
            [&](Body &b, Object *x, Object *y) {
                // A 32-bit condition selects between two 64-bit values, one computed and one
                // constant, which must arrive in the same place. For a = 10 the result is a + b;
                // for a = 0x80000000 the cast makes the condition negative and the result is 7.
                b.ret(Cond(Bin(EGREATER, Cast(Int(), Var(x)), Const(5)), Bin(EADD, Var(x), Var(y)), Const64(7, t)));
            },
            "(int)a > 5 ? a + b : 7");
        // conversions to and from the narrower types
        for (Type *n : {Int(), UInt(), SChar(), UChar(), Short()}) {
            // The tag is the type's first word and its size, so that names stay valid and
            // distinct: "unsigned" becomes unsigned4 and "unsigned char" becomes unsigned1.
            std::string N = Suite::cType(n), tag = N.substr(0, N.find(' ')) + std::to_string(n->size);
            s.mixed(
                "to_" + tag + sfx, n, t, t, [&](Body &b, Object *x, Object *) { b.ret(Cast(n, Var(x))); },
                "(" + N + ")a");
            // How the high word is filled depends on the source type, not the target: 0xFF as a
            // signed char widens to all ones even for u64, and as an unsigned char to 255.
            s.mixed(
                "from_" + tag + sfx, t, n, n, [&](Body &b, Object *x, Object *) { b.ret(Cast(t, Var(x))); },
                "(" + Suite::cType(t) + ")a");
        }
        // Conversion to bool has to look at the whole value: 0x100000000 gives 1, although cutting
        // it to a byte or an int first would give 0.
        s.mixed(
            "tobool" + sfx, Int(), t, t,
            [&](Body &b, Object *x, Object *) { b.ret(Cast(Int(), Cast(&stbool, Var(x)))); }, "(_Bool)a");
    }
    RunSuite(s, "compares");
    // a signed compare with 0 tests the high word's sign alone
    std::string lt0 = FunctionText("zlt_s");
    // The first parameter starts at ebp + 8, above the saved ebp and the return address, so its
    // high word is at ebp + 12. JNS then leaves for the false label when the sign bit is clear.
    EXPECT_NE(lt0.find("cmp\tdword ptr [ebp + 12], 0"), std::string::npos) << lt0;
    EXPECT_NE(lt0.find("jns\t"), std::string::npos) << lt0;
}

// switch on a 64-bit selector: a table for dense cases, a compare chain for
// sparse cases and ranges, signed and unsigned.
TEST_F(LongLongRunTest, SwitchSelectors)
{
    Suite s;
    struct Case {
        // Both ends belong to the case; a single value has low equal to high.
        int64_t low, high;
    };
    struct Shape {
        const char *name;
        std::vector<Case> cases;
    } shapes[] = {
        {"dense", {{-5, -5}, {-4, -4}, {-3, -3}, {-2, -2}, {-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {"sparse", {{-5, -5}, {5, 5}, {0x100000000ll, 0x100000000ll}, {-0x100000000ll, -0x100000000ll}, {1000, 1000}}},
        {"dense0", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}}},
        {"ranges", {{-5, 5}, {100, 200}, {0x7FFFFFFFll, 0x100000001ll}, {-0x200000000ll, -0x100000000ll}}},
        {"uranges", {{0, 5}, {100, 200}, {0x7FFFFFFFll, 0x100000001ll}, {-0x200000000ll, -0x100000000ll}}},
    };
    // The selectors include the ends of the cases and values just outside them, such as -6 and 6
    // around -5 to 5, or 0x100000002 above 0x100000001. Others, such as 0x100000001 beside the
    // dense case 1, share a low word with a case and differ in the high word.
    std::string values = "{0, 1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4, -5, -6, -7, 100, 150, 200, 201, 1000, 0x7FFFFFFF, "
                         "0x80000000, 0xFFFFFFFF, 0x100000000, 0x100000001, 0x100000002, -0x100000000, -0x200000000, "
                         "-0x200000001, -0xFFFFFFFF}";
    std::string extra;
    for (Type *t : {LL(), ULL()}) {
        std::string T = Suite::cType(t);
        for (const Shape &sh : shapes) {
            // a range must run upwards in the selector's order
            if (std::string(sh.name) == (t == LL() ? "uranges" : "ranges"))
                continue;
            std::string name = std::string("sw_") + sh.name + (t == LL() ? "_s" : "_u");
            Object *x = Local("x", t);
            Body fb;
            auto *info = make<SwitchInfo>();
            info->type = t;
            info->defaultlabel = NewLabel();
            std::vector<CodeLabel *> labels;
            // A twin of the switch is written out in C alongside the generated one, and clang's
            // version supplies the expected result.
            std::string c = "int c_" + name + "(" + T + " x) { switch (x) {";
            for (size_t k = 0; k < sh.cases.size(); ++k) {
                auto *sc = make<SwitchCase>();
                sc->label = NewLabel();
                sc->low = CInt64_FromLongLong(sh.cases[k].low);
                sc->high = CInt64_FromLongLong(sh.cases[k].high);
                // Each case is put at the front of the list, so the generator receives them in
                // reverse order. `labels` keeps the original order for the bodies below.
                sc->next = info->cases;
                info->cases = sc;
                labels.push_back(sc->label);
                // The cast turns a negative constant into the selector's type, so -5 becomes
                // 0xFFFFFFFFFFFFFFFB for u64. A range uses the "low ... high" case label, an
                // extension that clang accepts.
                c += " case (" + T + ")" + std::to_string(sh.cases[k].low) + "ll";
                if (sh.cases[k].high != sh.cases[k].low)
                    c += " ... (" + T + ")" + std::to_string(sh.cases[k].high) + "ll";
                c += ": return " + std::to_string(k + 1) + ";";
            }
            c += " } return 99; }\n";
            // The switch statement comes first and the case bodies follow it, each with its label.
            // Each body returns k + 1, and the default 99, so nothing falls through and a wrong
            // branch shows as a different number.
            fb.add(ST_SWITCH, Var(x))->switchInfo = info;
            for (size_t k = 0; k < labels.size(); ++k)
                fb.label(labels[k]).ret(Const(int32_t(k + 1)));
            fb.label(info->defaultlabel).ret(Const(99));
            GenerateFunction(Function(name.c_str(), Func(Int(), {t})), fb, {x});
            extra += c;
            s.decls += "int " + name + "(" + T + ");\n";
            // The switch has one operand, so the slot for the second one in the failure report is
            // filled with 0.
            s.checks += "{ static const s64 X[] = " + values +
                        "; unsigned i; for (i = 0; i < sizeof X / sizeof X[0]; i++) { " + T + " v = (" + T +
                        ")X[i]; int g = " + name + "(v), w = c_" + name + "(v); if (g != w) fail(\"" + name +
                        "\", (u64)v, 0, (u64)g, (u64)w); } }\n";
        }
    }
    RunSuite(s, "switch", extra);
    // An indirect jump through memory marks the jump table. The dense signed shape has eleven
    // consecutive values, from -5 to 5, while the sparse one spans from -0x100000000 to
    // 0x100000000 with five cases.
    EXPECT_NE(FunctionText("sw_dense_s").find("jmp\tdword ptr"), std::string::npos) << FunctionText("sw_dense_s");
    EXPECT_EQ(FunctionText("sw_sparse_s").find("jmp\tdword ptr"), std::string::npos) << FunctionText("sw_sparse_s");
}

// 64-bit arguments and results between qzcomp's and clang's code, both ways.
TEST_F(LongLongRunTest, ValuesPassBetweenCompilers)
{
    Suite s;
    // The int between the two 64-bit parameters puts the last one at an offset that is not a
    // multiple of 8 from the first, so caller and callee have to agree on the packing.
    FunctionType *mixType = Func(LL(), {LL(), Int(), ULL()});
    // Only declares the symbols for the generated code to call. Their bodies are in `extra` and
    // are compiled by clang.
    Object *mix = Function("c_mix", mixType);
    FunctionType *stdType = Func(ULL(), {ULL(), ULL()});
    Object *stdf = Function("c_std", stdType);
    s.binary(
        "q_calls", LL(),
        [&](Body &b, Object *x, Object *y) {
            // The second call takes the operands in swapped order and its unsigned result is added
            // to a signed one. For a = 3 and b = 10, c_mix gives 3 * 5 - 10 = 5 and c_std gives
            // (10 ^ 3) + 1 = 10, in all 15.
            b.ret(Bin(EADD, Call(mix, {Var(x), Const(5), Cast(ULL(), Var(y))}),
                      Cast(LL(), Call(stdf, {Cast(ULL(), Var(y)), Cast(ULL(), Var(x))}))));
        },
        "c_mix(a, 5, (u64)b) + (s64)c_std((u64)b, (u64)a)");
    // a function of qzcomp's own, called by clang's code
    Object *a = Local("a", ULL()), *b = Local("b", ULL());
    Body fb;
    // Subtraction makes the operands' order visible: exchanged parameters would give b - 2a.
    fb.ret(Bin(ESUB, Var(a), Bin(EADD, Var(b), Var(b))));
    GenerateFunction(Function("q_std", Func(ULL(), {ULL(), ULL()})), fb, {a, b});
    s.decls += "u64 q_std(u64, u64);\n";
    // Pairs the value list with itself read backwards, so both arguments change on each round. The
    // report names only the first one.
    s.checks += "{ unsigned i; for (i = 0; i < NV; i++) if (q_std(V[i], V[NV - 1 - i]) != V[i] - 2 * V[NV - 1 - i]) "
                "fail(\"q_std\", V[i], 0, 0, 0); }\n";
    // a global and a value through a pointer
    Object *g = Global("g_ll", LL());
    s.binary(
        "q_global", LL(),
        [&](Body &b, Object *x, Object *y) {
            // The expected value is worked out first and leaves its result in the same global.
            // That does no harm, as the generated function overwrites the variable before it adds
            // to it.
            b.expr(Bin(EASS, Var(g), Var(x))).expr(Bin(EADDASS, Var(g), Var(y))).ret(Var(g));
        },
        "(g_ll = a, g_ll += b)");
    {
        Object *p = Local("p", PtrTo(LL())), *v = Local("v", LL());
        Body pb;
        // Updates the value twice through the pointer and then reads it again, so each step must
        // store both words for the last read to be right.
        pb.expr(Bin(EXORASS, Deref(Var(p)), Var(v))).expr(Un(EPREINC, Deref(Var(p)))).ret(Deref(Var(p)));
        GenerateFunction(Function("q_through", Func(LL(), {PtrTo(LL()), LL()})), pb, {p, v});
        s.decls += "s64 q_through(s64 *, s64);\n";
        // Compares the returned value and the variable itself, which catches a result that was
        // right in registers but not stored. The sum is formed as u64 so that going past the top
        // wraps instead of overflowing a signed type.
        s.checks +=
            "{ unsigned i; for (i = 0; i < NV; i++) { s64 m = (s64)V[i], w = (s64)(((u64)m ^ V[NV - 1 - i]) + 1); "
            "if (q_through(&m, (s64)V[NV - 1 - i]) != w || m != w) fail(\"q_through\", V[i], 0, (u64)m, (u64)w); } }\n";
    }
    std::string extra = "s64 g_ll;\ns64 c_mix(s64 a, int k, u64 b) { return a * k - (s64)b; }\n"
                        "u64 c_std(u64 a, u64 b) { return (a ^ b) + 1; }\n";
    RunSuite(s, "calls", extra);
}

// The instruction sequences of the simple operators, as the object shows
// them.
TEST_F(LongLongRunTest, OperatorSequences)
{
    struct Case {
        const char *name;
        std::function<void(Body &, Object *, Object *)> body;
        // Each entry is searched for behind the previous match, and other instructions may stand
        // between them. The tab after a mnemonic keeps it from matching a function's name in a
        // label.
        std::vector<const char *> inOrder;  // these, in this order
        // Text that must not occur at all. It is matched as a substring, so "or" with a tab also
        // rules out XOR.
        std::vector<const char *> absent;
    } cases[] = {
        {"neg", [](Body &b, Object *x, Object *) { b.ret(Un(EMONMIN, Var(x))); }, {"not\t", "neg\t", "sbb\t"}, {}},
        {"add", [](Body &b, Object *x, Object *y) { b.ret(Bin(EADD, Var(x), Var(y))); }, {"add\t", "adc\t"}, {"call"}},
        {"orzero",
         [](Body &b, Object *x, Object *) { b.expr(Bin(EORASS, Var(x), Const64(0, LL()))).ret(Const64(0, LL())); },
         {},
         {"or\t"}},
        {"andzero",
         [](Body &b, Object *x, Object *) { b.expr(Bin(EANDASS, Var(x), Const64(0, LL()))).ret(Const64(0, LL())); },
         {"and\t", "and\t"},
         {}},
        {"udiv",
         [](Body &b, Object *x, Object *y) { b.ret(Bin(EDIV, Var(x), Var(y), ULL())); },
         {"push", "push", "push", "push", "call", "__rt_divu64@16"},
         {}},
        {"sdiv",
         [](Body &b, Object *x, Object *y) { b.ret(Bin(EDIV, Var(x), Var(y))); },
         {"call", "__rt_divs64@16"},
         {}},
        {"times10",
         [](Body &b, Object *x, Object *) { b.ret(Bin(EMUL, Var(x), Const64(10, LL()))); },
         {"mul\t", "imul\t", "add\t"},
         {"neg"}},
        {"timesm3",
         [](Body &b, Object *x, Object *) { b.ret(Bin(EMUL, Var(x), Const64(uint64_t(-3), LL()))); },
         {"mul\t", "imul\t", "neg\t", "adc\t", "neg\t"},
         {}},
        {"tentimes",
         [](Body &b, Object *x, Object *) { b.ret(Bin(EMUL, Const64(10, LL()), Var(x))); },
         {"mul\t", "imul\t", "add\t"},
         {"neg"}},
        {"product",
         [](Body &b, Object *x, Object *y) { b.ret(Bin(EMUL, Var(x), Var(y))); },
         {"imul\t", "imul\t", "mul\t"},
         {"call"}},
        {"varshift",
         [](Body &b, Object *x, Object *y) { b.ret(Bin(ESHL, Var(x), Cast(Int(), Var(y)), LL())); },
         {"test\tcl, 32", "shld\t", "shl\t"},
         {"call"}},
        {"shr32",
         [](Body &b, Object *x, Object *) { b.ret(Bin(ESHR, Var(x), Const(32), ULL())); },
         {},
         {"shr\t", "shrd"}},
        {"inc", [](Body &b, Object *x, Object *) { b.expr(Un(EPOSTINC, Var(x))).ret(Var(x)); }, {"add\t", "adc\t"}, {}},
    };
    for (const Case &c : cases) {
        // All cases get the same two-parameter signature, including those that use only x, so x
        // and y have the same stack positions throughout.
        Object *a = Local("a", LL()), *b = Local("b", LL());
        Body fb;
        c.body(fb, a, b);
        GenerateFunction(Function(c.name, Func(LL(), {LL(), LL()})), fb, {a, b});
    }
    ASSERT_TRUE(Reports().empty()) << Reported();
    std::string obj = WriteObject("sequences");
    // The object is only disassembled, not linked or run, so the division helpers it refers to
    // need no definition here.
    objectText = Disassemble(obj);
    for (const Case &c : cases) {
        std::string text = FunctionText(c.name);
        // Without this an empty text would pass all the `absent` checks, and a case with nothing
        // in `inOrder` would succeed without having looked at code.
        ASSERT_FALSE(text.empty()) << c.name << objectText;
        size_t at = 0;
        for (const char *want : c.inOrder) {
            at = text.find(want, at);
            ASSERT_NE(at, std::string::npos) << c.name << ": " << want << "\n" << text;
            // Steps past the start of the match, so a repeated entry needs another occurrence: the
            // two "and" entries of andzero ask for two AND instructions, and the four pushes of
            // udiv for four.
            ++at;
        }
        for (const char *no : c.absent)
            EXPECT_EQ(text.find(no), std::string::npos) << c.name << ": " << no << "\n" << text;
    }
}

// Operations the 64-bit and bit-field code has no sequence for stop the
// file with an internal error naming the step and its line; the function
// gets no code.
TEST_F(LongLongRunTest, InternalErrors)
{
    struct Case {
        const char *name;
        // Builds only the returned expression. It receives the two long long parameters, though a
        // case may ignore them and make its own operands.
        std::function<ENode *(Object *, Object *)> expr;
        // Part of the expected message, with the step's name and line exactly as reported, so a
        // change to either in the generator has to be repeated here.
        const char *expected;
    } cases[] = {
        {"pmod", [](Object *x, Object *y) { return Bin(EPMODULO, Var(x), Var(y)); },
         "'GenMultiWordRtlCall' (line 259)"},
        {"narrowproduct",
         [](Object *, Object *) {
             // Two int operands stand directly under a long long product, without the conversions
             // that WideningMultiplyByTheFactorsSignedness puts around its factors.
             Object *i = Local("i", Int()), *j = Local("j", Int());
             return Bin(EMUL, Var(i), Var(j), LL());
         },
         "'GenLongMultOp' (line 1128)"},
        {"minimum", [](Object *x, Object *y) { return Bin(EMIN, Var(x), Var(y)); },
         "'GenExpr_GenLongLongExpr' (line 1817)"},
        {"widefield",
         [](Object *, Object *) {
             auto *bf = make<BitfieldType>();
             bf->kind = TK_BITFIELD;
             bf->size = 4;
             bf->bitfieldType = UInt();
             // The field starts at bit 28 and is 8 bits long, so it ends at bit 35, beyond the 32
             // bits of its 4-byte unit.
             bf->offset = 28;
             bf->bitlength = 8;
             Object *p = Local("p", PtrTo(Array(UChar(), 8)));
             // The field is reached through a pointer to an 8-byte array, read as an unsigned and
             // then widened, so the 64-bit conversion is what asks for its value.
             return Cast(LL(), Node(EINDIRECT, UInt(), Node(EBITFIELD, bf, Var(p))));
         },
         "'BitfieldMemorySize' (line 163)"},
    };
    for (const Case &c : cases) {
        // Empties the reports of the previous case, so that the message found below comes from
        // this one.
        Reports().clear();
        Object *a = Local("a", LL()), *b = Local("b", LL());
        Body body;
        body.ret(c.expr(a, b));
        // The error leaves the generator as an exception. EXPECT rather than ASSERT lets the
        // remaining cases run even if one does not throw.
        EXPECT_ANY_THROW(GenerateFunction(Function(c.name, Func(LL(), {LL(), LL()})), body, {a, b})) << c.name;
        EXPECT_NE(Reported().find(c.expected), std::string::npos) << c.name << ": " << Reported();
        // The instruction list must be empty after the error, so that half-built code does not
        // carry over into the function of the next case.
        EXPECT_EQ(InstList.first, nullptr) << c.name;
    }
}

}  // namespace
