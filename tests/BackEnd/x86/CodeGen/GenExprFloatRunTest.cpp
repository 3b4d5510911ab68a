// Floating code on the x87, run under Wine against clang's answers for the
// same C: conversions at their boundaries, arithmetic, every relation with
// NaN operands in branch and value form, deep expressions, calls inside
// floating expressions, discarded results and floating arguments and
// results in both directions, with the x87 stack checked empty at every
// call into clang's code and after every return from ours.
#include <string>

#include "BackEnd/x86/CodeGen/ProgramRun.h"

using namespace sb;

namespace {

// These accessors share the signature Type *(*)() with the ones ending in T below, so the constant
// tables can hold them as function pointers and the type is only fetched when a test function is
// built.
Type *Dbl() { return &stdouble; }
Type *Flt() { return &stfloat; }
Type *UShort() { return &stunsignedshort; }

// The value is held as a double whatever t is, so a caller that wants a float constant passes the
// type and not a narrowed value.
ENode *FConst(double v, Type *t = Dbl())
{
    ENode *e = Node(EFLOATCONST, t);
    e->floatval = v;
    return e;
}

// The same string serves as object name and link name, so it must already carry the leading
// underscore that 32-bit x86 Windows puts before C names: "_q_d2f" here is what the C text
// declares and calls as q_d2f.
Object *Fn(const std::string &link, FunctionType *type)
{
    Object *f = Function(link.c_str(), type);
    f->linkName = NameTable_GetName(link.c_str());
    return f;
}

// The probe clang's side calls: counts every time the x87 stack is not
// empty (the tag word of FNSTENV is all ones for an empty stack).
const char *kProbe = R"(
int bad_stack;
static void probe(void) {
    unsigned short env[14];
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(env));
    if (env[4] != 0xFFFF) ++bad_stack;
}
)";

// The C spellings must agree with what from and to return. The prototype is built from the strings
// and our function from the types, so a mismatch would make the two sides pass or return different
// things.
struct Conversion {
    const char *name;  // our function, and the C cast
    Type *(*from)();
    Type *(*to)();
    const char *cfrom, *cto;
};

Type *IntT() { return Int(); }
Type *UIntT() { return UInt(); }
Type *SCharT() { return SChar(); }
Type *UCharT() { return UChar(); }
Type *ShortT() { return Short(); }
Type *UShortT() { return UShort(); }

const Conversion kConversions[] = {
    {"d2f", Dbl, Flt, "double", "float"},
    {"f2d", Flt, Dbl, "float", "double"},
};

// Every integer width and signedness against float and double, both ways:
// {name, type, C type, smallest and largest value}.
struct IntKind {
    const char *name;
    Type *(*type)();
    const char *c;
    // Inclusive limits, kept as text because they are pasted into the guards of the C program.
    // They are written as double literals so that adding or subtracting 1.0 there is done in
    // floating point and cannot overflow an integer.
    const char *lo, *hi;
};
const IntKind kInts[] = {
    {"sc", SCharT, "signed char", "-128.0", "127.0"},    {"uc", UCharT, "unsigned char", "0.0", "255.0"},
    {"s", ShortT, "short", "-32768.0", "32767.0"},       {"us", UShortT, "unsigned short", "0.0", "65535.0"},
    {"i", IntT, "int", "-2147483648.0", "2147483647.0"}, {"u", UIntT, "unsigned", "0.0", "4294967295.0"},
};
const struct {
    const char *name;
    Type *(*type)();
    const char *c;
} kFloats[] = {{"f", Flt, "float"}, {"d", Dbl, "double"}};

// Run is a separate void member so that its ASSERT macros can return from it and the test body can
// wrap the whole of it in one try block.
class GenExprFloatRunTest : public ProgramRunTest {
protected:
    void Run();
};

TEST_F(GenExprFloatRunTest, ConversionsArithmeticComparesAndCalls)
{
    // Whatever generation throws becomes an ordinary test failure showing the reported messages,
    // instead of an exception leaving the test body.
    try {
        Run();
    } catch (...) {
        ADD_FAILURE() << Reported();
    }
}

// Two things grow side by side: the functions generated into our object, and the C text c, which
// gains a prototype for each of them. main is appended last, after every prototype and helper it
// uses. Adding a case therefore takes a generated function, its prototype and a check in main.
void GenExprFloatRunTest::Run()
{
    // The probe leads the text because c_mix and main call it. Its 14 shorts are the 28-byte
    // environment of 32-bit protected mode, where the tag word lies at byte 8, hence env[4].
    // FNSTENV also masks the floating exceptions, so FLDENV puts the environment back.
    std::string c = kProbe;
    // expect counts every check but stores a line only for the first failure: failures++ yields 0
    // just once, so later failures leave first_line alone.
    c += "#include <stddef.h>\nint checks, failures;\n"
         "static int first_line;\nstatic void expect(int ok, int line) { ++checks; if (!ok && !failures++) first_line "
         "= line; }\n";
    // Conversions: each ours(x) against the cast, and the source intact.
    for (const Conversion &cv : kConversions) {
        Object *x = Local("x", cv.from());
        Body body;
        body.ret(Cast(cv.to(), Var(x)));
        GenerateFunction(Fn(std::string("_q_") + cv.name, Func(cv.to(), {cv.from()})), body, {x});
        c += std::string(cv.cto) + " q_" + cv.name + "(" + cv.cfrom + ");\n";
    }
    // Two strings because the fragments land in different loops of main: convChecks uses the
    // double d taken from dv, intChecks the int i taken from iv.
    std::string convChecks, intChecks;
    for (const IntKind &ik : kInts)
        for (const auto &fk : kFloats) {
            // For "f" and "sc" the names are f2sc and sc2f. The checks written by hand in main,
            // such as q_u2d and q_f2u, rely on this pattern.
            std::string toInt = std::string(fk.name) + "2" + ik.name, toFloat = std::string(ik.name) + "2" + fk.name;
            // Direction 0 goes from floating to integer and uses the toInt name, direction 1 goes
            // back and uses toFloat. The types and the name are chosen by the same dir and must
            // stay in step.
            for (int dir = 0; dir < 2; ++dir) {
                Type *from = dir ? ik.type() : fk.type(), *to = dir ? fk.type() : ik.type();
                Object *x = Local("x", from);
                Body body;
                body.ret(Cast(to, Var(x)));
                GenerateFunction(Fn("_q_" + (dir ? toFloat : toInt), Func(to, {from})), body, {x});
            }
            c += std::string(ik.c) + " q_" + toInt + "(" + fk.c + ");\n" + fk.c + " q_" + toFloat + "(" + ik.c + ");\n";
            // C leaves a cast undefined when the truncated value does not fit, so the guard admits
            // just what lies within one of the limits. For unsigned, -0.5 passes (-0.5 > 0.0 -
            // 1.0) and must give 0. For int, 2147483647.0 passes as a double, but as a float it
            // rounds to 2147483648.0, fails v < 2147483647.0 + 1.0 and is skipped.
            convChecks += std::string("    { ") + fk.c + " v = (" + fk.c + ")d; if (v > " + ik.lo + " - 1.0 && v < " +
                          ik.hi + " + 1.0) CHECK(q_" + toInt + "(v) == (" + ik.c + ")v); }\n";
            // through memory on both sides: clang keeps excess precision in
            // its own casts
            intChecks += std::string("    { ") + ik.c + " v = (" + ik.c + ")i; volatile " + fk.c + " got = q_" +
                         toFloat + "(v), want = (" + fk.c + ")v; CHECK(got == want); }\n";
        }
    // 64-bit integers in memory, both signednesses, to and from double.
    for (int u = 0; u < 2; ++u) {
        Type *ll = u ? static_cast<Type *>(&stunsignedlonglong) : static_cast<Type *>(&stsignedlonglong);
        std::string n = u ? "ull" : "ll", cn = u ? "unsigned long long" : "long long";
        {
            Object *x = Local("x", ll);
            Body body;
            body.ret(Cast(Dbl(), Var(x)));
            GenerateFunction(Fn("_q_" + n + "2d", Func(Dbl(), {ll})), body, {x});
        }
        {
            // The converted value is stored through a pointer and not returned, so this exercises
            // a 64-bit store to memory. The returned 0 carries no information, and main looks only
            // at the variable whose address it passed.
            Object *d = Local("d", Dbl()), *p = Local("p", PtrTo(ll));
            Body body;
            body.expr(Bin(EASS, Deref(Var(p)), Cast(ll, Var(d))));
            body.ret(Const(0));
            GenerateFunction(Fn("_q_d2" + n, Func(Int(), {Dbl(), PtrTo(ll)})), body, {d, p});
        }
        c += "double q_" + n + "2d(" + cn + ");\nint q_d2" + n + "(double, " + cn + " *);\n";
    }
    // Keeps the source: (unsigned)d is taken and d is returned unchanged.
    {
        // u is not in the list handed to GenerateFunction below, which makes it a local variable,
        // while d is the parameter.
        Object *d = Local("d", Dbl()), *u = Local("u", UInt());
        Body body;
        // The multiplication by 1.0 makes the operand of the conversion a computed value and not a
        // plain variable.
        body.expr(Bin(EASS, Var(u), Cast(UInt(), Bin(EMUL, Var(d), FConst(1.0)))));
        // Adding and subtracting the converted value cancels only if d survived the conversion:
        // 100.75 gives u = 100, then 200.75, then 100.75 again. main calls this only for -1.0 < d
        // < 4294967296.0, where the conversion to unsigned is defined.
        body.ret(Bin(ESUB, Bin(EADD, Var(d), Cast(Dbl(), Var(u))), Cast(Dbl(), Var(u))));
        GenerateFunction(Fn("_q_keep", Func(Dbl(), {Dbl()})), body, {d});
        c += "double q_keep(double);\n";
    }
    // Arithmetic.
    const struct {
        const char *name;
        uint8_t kind;
    } kArith[] = {{"add", EADD}, {"sub", ESUB}, {"mul", EMUL}, {"div", EDIV}};
    for (auto &a : kArith) {
        Object *x = Local("x", Dbl()), *y = Local("y", Dbl());
        Body body;
        body.ret(Bin(a.kind, Var(x), Var(y)));
        GenerateFunction(Fn(std::string("_q_") + a.name, Func(Dbl(), {Dbl(), Dbl()})), body, {x, y});
        c += std::string("double q_") + a.name + "(double, double);\n";
    }
    // Division by constants: 3.0 stays a division, 4.0 becomes a product.
    for (double k : {3.0, 4.0, 10.0, 0.5}) {
        Object *x = Local("x", Dbl());
        Body body;
        body.ret(Bin(EDIV, Var(x), FConst(k)));
        // The factor of ten keeps the names distinct and free of a decimal point: 3.0, 4.0, 10.0
        // and 0.5 become divk30, divk40, divk100 and divk5.
        std::string name = "divk" + std::to_string(int(k * 10));
        GenerateFunction(Fn("_q_" + name, Func(Dbl(), {Dbl()})), body, {x});
        c += "double q_" + name + "(double);\n";
    }
    // Relations in value form and in both branch senses.
    const struct {
        const char *name;
        uint8_t kind;
        const char *op;
    } kRel[] = {{"lt", ELESS, "<"},        {"gt", EGREATER, ">"}, {"le", ELESSEQU, "<="},
                {"ge", EGREATEREQU, ">="}, {"eq", EEQU, "=="},    {"ne", ENOTEQU, "!="}};
    for (auto &r : kRel) {
        // Form 0 returns the relation itself, form 1 jumps when it holds and form 2 jumps when it
        // does not. All three must return the same 0 or 1. Form 2 is the delicate one: with a NaN
        // operand both x < y and x >= y are false, so "jump if not less" cannot be generated as
        // "jump if greater or equal".
        for (int form = 0; form < 3; ++form) {
            Object *x = Local("x", Dbl()), *y = Local("y", Dbl());
            Body body;
            // The node is given type int although its operands are double, since a relation yields
            // 0 or 1.
            ENode *rel = Bin(r.kind, Var(x), Var(y), Int());
            if (form == 0) {
                body.ret(rel);
            } else {
                CodeLabel *l = NewLabel();
                if (form == 1)
                    body.ifTrue(rel, l).ret(Const(0)).label(l).ret(Const(1));
                else
                    body.ifFalse(rel, l).ret(Const(1)).label(l).ret(Const(0));
            }
            // The digit is part of a contract with the REL macro in main, which pastes 0, 1 and 2
            // onto the relation's name to reach q_lt0, q_lt1 and q_lt2.
            std::string name = std::string(r.name) + std::to_string(form);
            GenerateFunction(Fn("_q_" + name, Func(Int(), {Dbl(), Dbl()})), body, {x, y});
            c += "int q_" + name + "(double, double);\n";
        }
    }
    // Twelve products alive at once: more than the stack holds.
    {
        Object *x = Local("x", Dbl());
        // The tree nests to the right: x*1 + (x*2 + (... + x*12)). Evaluated from left to right,
        // each product waits until everything after it is done, so all twelve are pending at the
        // innermost one, against eight x87 registers. For x = 1.5 the result is 1.5 * 78 = 117,
        // and as every partial sum is exact, main may add in another order.
        ENode *sum = Bin(EMUL, Var(x), FConst(12.0));
        for (int k = 11; k >= 1; --k)
            sum = Bin(EADD, Bin(EMUL, Var(x), FConst(double(k))), sum);
        Body body;
        body.ret(sum);
        GenerateFunction(Fn("_q_deep", Func(Dbl(), {Dbl()})), body, {x});
        c += "double q_deep(double);\n";
    }
    // Calls inside floating expressions, floating arguments both ways, and
    // a discarded result.
    {
        // c_mix is defined in the C text and merely referenced here, so its type must match that
        // definition: float first, then double. q_calls takes them the other way round, double
        // before float.
        FunctionType *cfType = Func(Dbl(), {Flt(), Dbl()});
        Object *cf = Fn("_c_mix", cfType);
        Object *x = Local("x", Dbl()), *y = Local("y", Flt());
        Body body;
        // Should this unused result stay on the x87 stack, the probe at the start of c_mix would
        // count it at the next call.
        body.expr(Call(cf, {Var(y), Var(x)}));  // result dropped
        body.expr(Bin(EMUL, Var(x), Var(x)));   // result dropped
        // x * 2.0 is wanted after both calls, and the first call's result after the second, so
        // neither may sit on the x87 stack while c_mix runs. With x = 2.0 and y = 0.5 the sum is
        // 4.0 + (4.5 - 3.5) = 5.0.
        body.ret(Bin(EADD, Bin(EMUL, Var(x), FConst(2.0)),
                     Bin(ESUB, Call(cf, {Var(y), Bin(EADD, Var(x), FConst(1.0))}), Call(cf, {Var(y), Var(x)}))));
        GenerateFunction(Fn("_q_calls", Func(Dbl(), {Dbl(), Flt()})), body, {x, y});
        c += "double q_calls(double, float);\n"
             "double c_mix(float f, double d) { probe(); return f * 3.0 + d; }\n";
    }
    // A floating value as a condition: in a branch, negated as a value, and
    // converted to bool.
    {
        // Each of the three functions asks whether the value differs from zero. Both zeros must
        // count as false and NaN as true, because NaN compares unequal to 0.0; main passes 0.0,
        // -0.0, 0.5 and NaN.
        Object *x = Local("x", Dbl());
        CodeLabel *l = NewLabel();
        Body body;
        body.ifTrue(Var(x), l).ret(Const(0)).label(l).ret(Const(1));
        GenerateFunction(Fn("_q_truth", Func(Int(), {Dbl()})), body, {x});
        Object *y = Local("y", Dbl());
        Body notBody;
        notBody.ret(Un(ELOGNOT, Var(y), Int()));
        GenerateFunction(Fn("_q_not", Func(Int(), {Dbl()})), notBody, {y});
        Object *z = Local("z", Dbl());
        Body boolBody;
        // The step through bool matters: 0.5 becomes 1 that way, while a direct cast to int would
        // truncate it to 0.
        boolBody.ret(Cast(Int(), Cast(&stbool, Var(z))));
        GenerateFunction(Fn("_q_bool", Func(Int(), {Dbl()})), boolBody, {z});
        c += "int q_truth(double); int q_not(double); int q_bool(double);\n";
    }
    // A floating c ? a : b.
    {
        Object *x = Local("x", Dbl()), *y = Local("y", Dbl());
        Body body;
        // The arms scale by different factors, so the result shows which one ran: (1.0, 2.0) takes
        // the first and gives 2.0, (2.0, 1.0) takes the second and gives 3.0.
        body.ret(
            Cond(Bin(ELESS, Var(x), Var(y), Int()), Bin(EMUL, Var(x), FConst(2.0)), Bin(EMUL, Var(y), FConst(3.0))));
        GenerateFunction(Fn("_q_sel", Func(Dbl(), {Dbl(), Dbl()})), body, {x, y});
        c += "double q_sel(double, double);\n";
    }
    // float compound assignment with a double operand, increments, negation.
    {
        Object *f = Local("f", Flt()), *d = Local("d", Dbl()), *i = Local("i", Int());
        Body body;
        // With f = 1.25, d = 2.5 and i = 3, f becomes 3.75 and then 4.75. i is multiplied as a
        // floating value, 7.5, and truncated to 7 when stored back, so the function returns -4.75
        // + 7 = 2.25. The statements must stay the same as those of c_misc.
        body.expr(Bin(EADDASS, Var(f), Var(d)));
        body.expr(Un(EPOSTINC, Var(f)));
        body.expr(Bin(EMULASS, Var(i), FConst(2.5)));
        body.ret(Bin(EADD, Cast(Dbl(), Un(EMONMIN, Var(f))), Cast(Dbl(), Var(i))));
        GenerateFunction(Fn("_q_misc", Func(Dbl(), {Flt(), Dbl(), Int()})), body, {f, d, i});
        c += "double q_misc(float, double, int);\n"
             "static double c_misc(float f, double d, int i) { f += d; f++; i *= 2.5; return (double)-f + i; }\n";
    }
    // A reported error ends Run here, before an object is written from incomplete code.
    ASSERT_FALSE(CError_AnyErrors) << Reported();
    std::string ours = WriteObject("ours");

    // CHECK records __LINE__ of the generated C text, not of this source. Each pasted conversion
    // fragment ends in a newline, so a failing line identifies one conversion. The floor of 700
    // checks catches loops that were cut short; the relations alone account for 36 operand pairs
    // times 18 checks, or 648.
    c += "#define CHECK(e) expect((e), __LINE__)\n"
         "#define SAME(a, b) (((a) != (a) && (b) != (b)) || (a) == (b))\n"
         "int main(void) {\n"
         "  static const double dv[] = {2147483648.0, 2147483647.0, -2147483648.0, 4294967295.0, 4294967296.0, -0.5, "
         "2.5, -2.7, 3e9, 0.0, 100.75, -100.75, 65535.0, 200.0, -128.0};\n"
         "  static const int iv[] = {2147483647, -2147483647 - 1, 0, -1, 1, 127, -128, 255, 65535, -32768, 1000000};\n"
         "  static const unsigned uv[] = {0u, 1u, 2147483648u, 4294967295u, 3000000000u, 16777217u};\n"
         "  int n;\n"
         "  for (n = 0; n < sizeof dv / sizeof dv[0]; ++n) {\n"
         "    double d = dv[n]; float f = (float)d;\n" +
         convChecks +
         "    CHECK(q_d2f(d) == (float)d); CHECK(q_f2d(f) == (double)f);\n"
         "    if (d > -1.0 && d < 4294967296.0) CHECK(q_keep(d) == d);\n"
         "    probe();\n"
         "  }\n"
         "  for (n = 0; n < sizeof iv / sizeof iv[0]; ++n) {\n"
         "    int i = iv[n];\n" +
         intChecks +
         "  }\n"
         "  for (n = 0; n < sizeof uv / sizeof uv[0]; ++n) {\n"
         "    unsigned u = uv[n]; volatile double gd = q_u2d(u), wd = (double)u; volatile float gf = q_u2f(u), wf = "
         "(float)u;\n"
         "    CHECK(gd == wd); CHECK(gf == wf);\n"
         "    CHECK(q_d2u((double)u) == u);\n"
         "    { volatile float fu = (float)u; float v = fu; if (v < 4294967296.0f) CHECK(q_f2u(v) == (unsigned)v); }\n"
         "  }\n"
         "  {\n"
         "    static const double wide[] = {9223372036854775808.0, 9223372036854774784.0, 18446744073709549568.0, "
         "-0.5, 2.5, -2.7, 3e9, 0.0, -9223372036854775808.0, 4294967296.0};\n"
         "    static const long long lv[] = {0, 1, -1, 9223372036854775807LL, -9223372036854775807LL - 1, "
         "4294967296LL, 3000000000LL, -3000000000LL};\n"
         "    for (n = 0; n < sizeof wide / sizeof wide[0]; ++n) {\n"
         "      double d = wide[n]; long long s; unsigned long long u;\n"
         "      if (d > -9223372036854775809.0 && d < 9223372036854775808.0) { q_d2ll(d, &s); CHECK(s == (long "
         "long)d); }\n"
         "      if (d > -1.0 && d < 18446744073709551616.0) { q_d2ull(d, &u); CHECK(u == (unsigned long long)d); }\n"
         "    }\n"
         "    for (n = 0; n < sizeof lv / sizeof lv[0]; ++n) {\n"
         "      volatile double g = q_ll2d(lv[n]), w = (double)lv[n], gu = q_ull2d((unsigned long long)lv[n]), wu = "
         "(double)(unsigned long long)lv[n];\n"
         "      CHECK(g == w); CHECK(gu == wu);\n"
         "    }\n"
         "    CHECK(q_ull2d(18446744073709551615ULL) == 18446744073709551616.0);\n"
         "  }\n"
         "  CHECK(q_div(5.0, 3.0) == 1.6666666666666667); CHECK(q_divk30(5.0) == 5.0 / 3.0);\n"
         "  CHECK(q_divk40(5.0) == 1.25); CHECK(q_divk100(7.0) == 7.0 / 10.0); CHECK(q_divk5(3.0) == 6.0);\n"
         "  CHECK(q_add(0.1, 0.2) == 0.1 + 0.2); CHECK(q_sub(1.0, 1e-17) == 1.0 - 1e-17); CHECK(q_mul(1.1, 1.1) == 1.1 "
         "* 1.1);\n"
         "  {\n"
         "    volatile double zero = 0.0; double nan = zero / zero;\n"
         "    double a[6]; a[0] = 1.0; a[1] = 2.0; a[2] = -0.0; a[3] = 0.0; a[4] = nan; a[5] = -1e300;\n"
         "    int i, j;\n"
         "    for (i = 0; i < 6; ++i) for (j = 0; j < 6; ++j) {\n"
         "      double x = a[i], y = a[j];\n"
         "#define REL(name, op) CHECK(q_##name##0(x, y) == (x op y)); CHECK(q_##name##1(x, y) == (x op y)); "
         "CHECK(q_##name##2(x, y) == (x op y));\n"
         "      REL(lt, <) REL(gt, >) REL(le, <=) REL(ge, >=) REL(eq, ==) REL(ne, !=)\n"
         "    }\n"
         "  }\n"
         "  { double s = 0; int k; for (k = 1; k <= 12; ++k) s += 1.5 * k; CHECK(q_deep(1.5) == s); }\n"
         "  CHECK(q_calls(2.0, 0.5f) == 2.0 * 2.0 + ((0.5f * 3.0 + 3.0) - (0.5f * 3.0 + 2.0)));\n"
         "  CHECK(q_misc(1.25f, 2.5, 3) == c_misc(1.25f, 2.5, 3));\n"
         "  CHECK(q_sel(1.0, 2.0) == 2.0); CHECK(q_sel(2.0, 1.0) == 3.0);\n"
         "  { volatile double zero = 0.0; double t[4]; t[0] = 0.0; t[1] = -0.0; t[2] = 0.5; t[3] = zero / zero;\n"
         "    for (n = 0; n < 4; ++n) { CHECK(q_truth(t[n]) == (t[n] ? 1 : 0)); CHECK(q_not(t[n]) == !t[n]); "
         "CHECK(q_bool(t[n]) == (_Bool)t[n]); } }\n"
         "  probe();\n"
         "  if (checks < 700) return 999;\n"
         "  return failures ? 10 + first_line : bad_stack ? 1 : 0;\n"
         "}\n";
    std::string theirs = CompileC(c, "theirs");
    // main returns 10 plus the first failing line for a wrong value, 1 if only the x87 stack was
    // found in use, and 999 if too few checks ran. A wrong value hides the stack result, so that
    // one shows up once the values agree.
    EXPECT_EQ(LinkAndRun("'" + ours + "' " + theirs, "float"), 0) << runOutput;
}

// The relations again with FCOMI, and with FNSTSW/SAHF, both under
// ieeefp: the parity flag gives NaN operands their answer.
TEST_F(GenExprFloatRunTest, RelationsOnTheFlagsUnderIeeefp)
{
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        // Both rounds generate functions with the same names, so each starts with fresh object
        // state instead of adding to the previous round's.
        ObjGen_Cleanup();
        ObjGen_Setup();
        copts.ieeefp = 1;
        // Both switches are assigned in each round, so exactly one is on: FCOMI in round 0, SAHF
        // in round 1. They have to be set before any function is generated.
        copts.use_fcomi = variant == 0;
        copts.use_sahf = variant == 1;
        std::string c = kProbe;
        const struct {
            const char *name;
            uint8_t kind;
        } kRel[] = {{"lt", ELESS},       {"gt", EGREATER}, {"le", ELESSEQU},
                    {"ge", EGREATEREQU}, {"eq", EEQU},     {"ne", ENOTEQU}};
        for (auto &r : kRel) {
            // The forms are the same three as in the test above: the value, a jump when true and a
            // jump when false. The operands are evaluated and compared alike, and only the use of
            // the flags differs.
            for (int form = 0; form < 3; ++form) {
                Object *x = Local("x", Dbl()), *y = Local("y", Dbl());
                Body body;
                ENode *rel = Bin(r.kind, Var(x), Var(y), Int());
                if (form == 0) {
                    body.ret(rel);
                } else {
                    CodeLabel *l = NewLabel();
                    if (form == 1)
                        body.ifTrue(rel, l).ret(Const(0)).label(l).ret(Const(1));
                    else
                        body.ifFalse(rel, l).ret(Const(1)).label(l).ret(Const(0));
                }
                std::string name = std::string(r.name) + std::to_string(form);
                GenerateFunction(Fn("_q_" + name, Func(Int(), {Dbl(), Dbl()})), body, {x, y});
                c += "int q_" + name + "(double, double);\n";
            }
        }
        ASSERT_FALSE(CError_AnyErrors) << Reported();
        // The round's number goes into the file names, so the second round does not overwrite the
        // first one's files.
        std::string ours = WriteObject("flags" + std::to_string(variant));
        // Four values give 16 pairs, each with 6 relations in 3 forms, hence the 288 checks
        // expected. The return value is 4 if that count is off, and otherwise a bit set: 2 for a
        // wrong relation, 1 for an x87 stack in use, 3 for both. Seven of the 16 pairs involve
        // NaN.
        c +=
            "int main(void) {\n"
            "  volatile double zero = 0.0; double nan = zero / zero; double a[4]; int i, j, failures = 0, checks = 0;\n"
            "  a[0] = 1.0; a[1] = 2.0; a[2] = nan; a[3] = -0.0;\n"
            "  for (i = 0; i < 4; ++i) for (j = 0; j < 4; ++j) {\n"
            "    double x = a[i], y = a[j];\n"
            "#define REL(name, op) checks += 3; failures += q_##name##0(x, y) != (x op y); "
            "failures += q_##name##1(x, y) != (x op y); failures += q_##name##2(x, y) != (x op y);\n"
            "    REL(lt, <) REL(gt, >) REL(le, <=) REL(ge, >=) REL(eq, ==) REL(ne, !=)\n"
            "    probe();\n"
            "  }\n"
            "  return checks != 288 ? 4 : (failures ? 2 : 0) | (bad_stack ? 1 : 0);\n"
            "}\n";
        std::string theirs = CompileC(c, "flags" + std::to_string(variant));
        EXPECT_EQ(LinkAndRun("'" + ours + "' " + theirs, "flags" + std::to_string(variant)), 0) << runOutput;
    }
}

}  // namespace
