// Functions built as statement lists over expression trees go through the
// back-end driver into an object, link with the test runtime and run under
// Wine; each exit code must match the same program compiled by clang.
#include <cstdio>
#include <fstream>
#include <ostream>
#include <functional>
#include <regex>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "BackEnd/x86/CodeGen/GenExpr.h"
#include "BackEnd/x86/CodeGen/ProgramRun.h"
#include "FrontEnd/C/CMangler.h"

using namespace sb;

namespace {

// Builds small C programs as expression trees and statement lists, generates x86 code for them,
// and checks the code, the exit status or both. A table case pairs C text with a lambda building
// the same program, and the parameterized test compares the exit codes of the two builds. The
// other tests look for particular instructions, relocations, symbols or reports, and several also
// run the program against a value worked out by hand. The usual order is to generate the
// functions, check that nothing was reported, and only then write the object, link and run it.
class CodeGenRunTest : public ProgramRunTest {
protected:
    // The exit code of the same program built by clang.
    int ClangExit(const std::string &source, const std::string &stem)
    {
        // The declarations put in front let a case's C text use g_value and g_array without
        // declaring them. The suffix keeps the name of this program apart from the one linked
        // under the plain stem.
        return LinkAndRun(CompileC("extern int g_value; extern int g_array[8];\n" + source, stem), stem + "-clang");
    }
};

// The C text and the lambda are two hand-written forms of one program, and only their exit codes
// are compared, so a change to one needs the same change in the other. Results should fit in 0 to
// 255, because a wait status carries just eight bits of the exit code; larger or negative sums are
// therefore masked with 255.
struct ProgramCase {
    const char *name;
    const char *source;           // the same program in C
    std::function<void()> build;  // generates main (and helpers)
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const ProgramCase &c, std::ostream *os) { *os << c.name; }

FunctionType *IntMain() { return Func(Int(), {}); }

// Loops in the builder's shape: `i = 0; top: if !(i < n) goto done; body; i++; goto top; done:`.
void CountedLoop(Body &b, Object *i, ENode *limit, std::function<void(Body &)> inner)
{
    // Fresh labels for each call let one function hold several loops. The test stands before the
    // body, so a limit of zero or less gives no passes. The callback runs once, while the tree is
    // being built, and not once for each pass of the generated loop.
    CodeLabel *top = NewLabel(), *done = NewLabel();
    b.expr(Bin(EASS, Var(i), Const(0)));
    b.label(top).ifFalse(Bin(ELESS, Var(i), limit, Int()), done);
    inner(b);
    b.expr(Un(EPOSTINC, Var(i))).go(top).label(done);
}

const ProgramCase kPrograms[] = {
    {"LocalsAndArithmetic", "int main(void){int a=6,b=7,c; c=a*b-(a+b)/3; return c;}",
     [] {
         Object *a = Local("a", Int()), *b = Local("b", Int()), *c = Local("c", Int());
         Body body;
         body.expr(Bin(EASS, Var(a), Const(6))).expr(Bin(EASS, Var(b), Const(7)));
         // With a = 6 and b = 7 this is 42 - 13 / 3 = 42 - 4, so the program returns 38. The
         // division has to truncate before the subtraction.
         body.expr(
             Bin(EASS, Var(c), Bin(ESUB, Bin(EMUL, Var(a), Var(b)), Bin(EDIV, Bin(EADD, Var(a), Var(b)), Const(3)))));
         body.ret(Var(c));
         GenerateFunction(Function("main", IntMain()), body);
     }},
    {"GlobalsAndArrays", "int main(void){int i,s=0; for(i=0;i<8;i++) s+=g_array[i]*i; g_value+=s; return g_value&255;}",
     [] {
         // The program never sets g_array and only adds to g_value, so its result depends on their
         // starting contents. Both builds must therefore link with the same definitions of the two
         // globals.
         Object *i = Local("i", Int()), *s = Local("s", Int());
         Object *ga = Global("g_array", Array(Int(), 8)), *gv = Global("g_value", Int());
         Body body;
         body.expr(Bin(EASS, Var(s), Const(0)));
         CountedLoop(body, i, Const(8),
                     [&](Body &b) { b.expr(Bin(EADDASS, Var(s), Bin(EMUL, Index(Ref(ga), Var(i)), Var(i)))); });
         body.expr(Bin(EADDASS, Var(gv), Var(s)));
         body.ret(Bin(EAND, Var(gv), Const(255)));
         GenerateFunction(Function("main", IntMain()), body);
     }},
    {"LocalArrayThroughPointer",
     "int main(void){int a[10]; int *p; int i; for(i=0;i<10;i++) a[i]=i*i; p=a+3; ++p; return *p + p[2] - *--p;}",
     [] {
         Object *a = Local("a", Array(Int(), 10)), *p = Local("p", PtrTo(Int())), *i = Local("i", Int());
         Body body;
         CountedLoop(body, i, Const(10),
                     [&](Body &b) { b.expr(Bin(EASS, Index(Ref(a), Var(i)), Bin(EMUL, Var(i), Var(i)))); });
         // An addition built directly with Bin takes its pointer offset in bytes, already scaled:
         // a + 3 on four-byte ints is written as 12. Index, in contrast, is given the element
         // number.
         body.expr(Bin(EASS, Var(p), Bin(EADD, Ref(a), Const(12), PtrTo(Int()))));
         body.expr(Un(EPREINC, Var(p)));
         body.ret(Bin(ESUB, Bin(EADD, Deref(Var(p)), Index(Var(p), Const(2))), Deref(Un(EPREDEC, Var(p)))));
         GenerateFunction(Function("main", IntMain()), body);
     }},
    {"ShiftsAndCompound",
     "int main(void){int a=-100; unsigned u=0xF0000000u; int n=3; a>>=n; u>>=n+1; a<<=2; a^=5; a|=64; u/=3; "
     "return (a + (int)(u>>20)) & 255;}",
     [] {
         // The signed and unsigned right shifts must differ. -100 >> 3 copies the sign bit and
         // gives -13, and the later steps bring a to -55. 0xF0000000 >> 4 shifts in zeros and
         // gives 0x0F000000, which divided by 3 is 0x05000000 and shifted by 20 is 80. The result
         // is 80 - 55 = 25.
         Object *a = Local("a", Int()), *u = Local("u", UInt()), *n = Local("n", Int());
         Body body;
         body.expr(Bin(EASS, Var(a), Const(-100))).expr(Bin(EASS, Var(u), Const(int32_t(0xF0000000u), UInt())));
         body.expr(Bin(EASS, Var(n), Const(3)));
         body.expr(Bin(ESHRASS, Var(a), Var(n))).expr(Bin(ESHRASS, Var(u), Bin(EADD, Var(n), Const(1))));
         body.expr(Bin(ESHLASS, Var(a), Const(2))).expr(Bin(EXORASS, Var(a), Const(5)));
         body.expr(Bin(EORASS, Var(a), Const(64))).expr(Bin(EDIVASS, Var(u), Const(3, UInt())));
         body.ret(Bin(EAND, Bin(EADD, Var(a), Cast(Int(), Bin(ESHR, Var(u), Const(20))), Int()), Const(255)));
         GenerateFunction(Function("main", IntMain()), body);
     }},
    {"SignedAndUnsignedDivision",
     "int main(void){int a=-37,b=5; unsigned c=0xFFFFFFF0u,d=7; "
     "return (a/b + a%b*3 + (int)(c/d%100) + (int)(c%d)) & 255;}",
     [] {
         // The signed pair gives -37 / 5 = -7 and -37 % 5 = -2, so the first sum is -13. The
         // unsigned pair gives 4294967280 / 7 = 613566754 remainder 2, adding 54 and 2 for a
         // result of 43. If c were divided as the signed value -16, the masked result would be
         // 239, so a wrong choice of instruction shows.
         Object *a = Local("a", Int()), *b = Local("b", Int()), *c = Local("c", UInt()), *d = Local("d", UInt());
         Body body;
         body.expr(Bin(EASS, Var(a), Const(-37))).expr(Bin(EASS, Var(b), Const(5)));
         body.expr(Bin(EASS, Var(c), Const(int32_t(0xFFFFFFF0u), UInt()))).expr(Bin(EASS, Var(d), Const(7, UInt())));
         ENode *sum = Bin(EADD, Bin(EDIV, Var(a), Var(b)), Bin(EMUL, Bin(EMODULO, Var(a), Var(b)), Const(3)));
         sum = Bin(EADD, sum, Cast(Int(), Bin(EMODULO, Bin(EDIV, Var(c), Var(d)), Const(100, UInt()))));
         sum = Bin(EADD, sum, Cast(Int(), Bin(EMODULO, Var(c), Var(d))));
         body.ret(Bin(EAND, sum, Const(255)));
         GenerateFunction(Function("main", IntMain()), body);
     }},
    {"CastsAndNarrowStores",
     "int main(void){signed char c; unsigned char u; short s; int x=300; c=(signed char)x; u=(unsigned char)x; "
     "s=(short)(x*200); c+=100; return (c + u + s/8) & 255;}",
     [] {
         // Each narrow store must cut its value and each read must extend it by its own sign. 300
         // becomes 44 in both chars, 60000 becomes -5536 in the short, and 44 + 100 wraps to -112
         // in the signed char. The sum is -112 + 44 - 692 = -760, which masks to 8.
         Object *c = Local("c", SChar()), *u = Local("u", UChar()), *s = Local("s", Short()), *x = Local("x", Int());
         Body body;
         body.expr(Bin(EASS, Var(x), Const(300)));
         body.expr(Bin(EASS, Var(c), Cast(SChar(), Var(x)))).expr(Bin(EASS, Var(u), Cast(UChar(), Var(x))));
         body.expr(Bin(EASS, Var(s), Cast(Short(), Bin(EMUL, Var(x), Const(200)))));
         body.expr(Bin(EADDASS, Var(c), Const(100)));
         body.ret(Bin(EAND, Bin(EADD, Bin(EADD, Var(c), Var(u), Int()), Bin(EDIV, Var(s), Const(8), Int()), Int()),
                      Const(255)));
         GenerateFunction(Function("main", IntMain()), body);
     }},
    {"GotoAndConditions",
     "int main(void){int i=0,n=0; again: if(i%3==0 && i!=6 || i==7) n+=i; else n-=1; i++; if(!(i>=10)) goto again; "
     "return n>0 ? n : -n;}",
     [] {
         Object *i = Local("i", Int()), *n = Local("n", Int());
         CodeLabel *again = NewLabel(), *otherwise = NewLabel(), *next = NewLabel();
         Body body;
         body.expr(Bin(EASS, Var(i), Const(0))).expr(Bin(EASS, Var(n), Const(0)));
         body.label(again);
         // The condition holds for i = 0, 3, 7 and 9. 6 is a multiple of three but is excluded by
         // the second test, and 7 gets in through the right side of the OR. The values added make
         // 19 and the six other passes subtract 1 each, so n ends at 13.
         ENode *cond =
             Bin(ELOR, Bin(ELAND, Bin(EEQU, Bin(EMODULO, Var(i), Const(3)), Const(0)), Bin(ENOTEQU, Var(i), Const(6))),
                 Bin(EEQU, Var(i), Const(7)), Int());
         body.ifFalse(cond, otherwise).expr(Bin(EADDASS, Var(n), Var(i))).go(next);
         body.label(otherwise).expr(Bin(ESUBASS, Var(n), Const(1))).label(next);
         body.expr(Un(EPOSTINC, Var(i)));
         // The test comes after the increment, so the body runs for i = 0 to 9 and the jump back
         // is not taken once i is 10. The negated comparison under ifTrue makes the generator
         // invert a branch condition.
         body.ifTrue(Un(ELOGNOT, Bin(EGREATEREQU, Var(i), Const(10)), Int()), again);
         body.ret(Cond(Bin(EGREATER, Var(n), Const(0), Int()), Var(n), Un(EMONMIN, Var(n))));
         GenerateFunction(Function("main", IntMain()), body);
     }},
    {"PointerWalk",
     "int main(void){int a[5]; int *p,*q; int i,s=0; for(i=0;i<5;i++) a[i]=i+1; p=a; q=a+5; "
     "while(p<q) s+=*p++; q--; return s*10 + *q-- + *q;}",
     [] {
         Object *a = Local("a", Array(Int(), 5)), *p = Local("p", PtrTo(Int())), *q = Local("q", PtrTo(Int()));
         Object *i = Local("i", Int()), *s = Local("s", Int());
         Body body;
         body.expr(Bin(EASS, Var(s), Const(0)));
         CountedLoop(body, i, Const(5),
                     [&](Body &b) { b.expr(Bin(EASS, Index(Ref(a), Var(i)), Bin(EADD, Var(i), Const(1)))); });
         // The offset 20 is in bytes, five ints of four, so q starts one past the last element and
         // serves only as the loop's limit. The walk adds 1 to 5, making s = 15, and q is stepped
         // back onto a[4] before it is dereferenced.
         body.expr(Bin(EASS, Var(p), Ref(a))).expr(Bin(EASS, Var(q), Bin(EADD, Ref(a), Const(20), PtrTo(Int()))));
         CodeLabel *top = NewLabel(), *done = NewLabel();
         body.label(top).ifFalse(Bin(ELESS, Var(p), Var(q), Int()), done);
         body.expr(Bin(EADDASS, Var(s), Deref(Un(EPOSTINC, Var(p))))).go(top).label(done);
         body.expr(Un(EPOSTDEC, Var(q)));
         body.ret(Bin(EADD, Bin(EADD, Bin(EMUL, Var(s), Const(10)), Deref(Un(EPOSTDEC, Var(q)))), Deref(Var(q))));
         GenerateFunction(Function("main", IntMain()), body);
     }},
    {"Recursion", "int fact(int n){ if(n<=1) return 1; return n*fact(n-1);} int main(void){return fact(5)+fact(3);}",
     [] {
         // The parameter n is made as an ordinary local, and listing it in the last argument of
         // GenerateFunction is what makes it a parameter. A call at n <= 1 returns 1 and ends the
         // recursion, so main returns 120 + 6 = 126.
         FunctionType *ft = Func(Int(), {Int()});
         Object *fact = Function("fact", ft), *n = Local("n", Int());
         CodeLabel *more = NewLabel();
         Body f;
         f.ifFalse(Bin(ELESSEQU, Var(n), Const(1), Int()), more).ret(Const(1)).label(more);
         f.ret(Bin(EMUL, Var(n), Call(fact, {Bin(ESUB, Var(n), Const(1))})));
         GenerateFunction(fact, f, {n});
         Body m;
         m.ret(Bin(EADD, Call(fact, {Const(5)}), Call(fact, {Const(3)})));
         GenerateFunction(Function("main", IntMain()), m);
     }},
};

// More values alive at once than there are registers: some live in frame
// slots, loaded into a spare register only where an operand must be one.
const char *const kLetters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};

// Creates count int variables and appends to body the assignments that set them to 1, 2, 3 and so
// on. It must be called before the statements that read them are added. The count may not exceed
// 10, the number of names in kLetters.
std::vector<Object *> NumberedLocals(Body &body, int count, uint16_t sclass = SCLASS_AUTO)
{
    std::vector<Object *> v;
    for (int k = 0; k < count; ++k) {
        v.push_back(sb::Obj(kLetters[k], DATA_KIND_LOCAL, Int(), sclass));
        body.expr(Bin(EASS, Var(v[k]), Const(k + 1)));
    }
    return v;
}

const ProgramCase kSpillPrograms[] = {
    {"DeepExpressionSpills",
     "int main(void){int a=1,b=2,c=3,d=4,e=5,f=6,g=7,h=8,i=9,j=10; "
     "return (a*(b+(c*(d+(e*(f+(g*(h+(i*j))))))))) & 255;}",
     [] {
         Body body;
         auto v = NumberedLocals(body, 10);
         // The tree grows from the innermost product outwards, adding at odd k and multiplying at
         // even k. It begins 9 * 10 = 90, 90 + 8 = 98, 98 * 7 = 686 and ends at 10394, which masks
         // to 154.
         ENode *e = Bin(EMUL, Var(v[8]), Var(v[9]));
         for (int k = 7; k >= 0; --k)
             e = Bin(k % 2 ? EADD : EMUL, Var(v[k]), e);
         body.ret(Bin(EAND, e, Const(255)));
         GenerateFunction(Function("main", IntMain()), body);
     }},
    {"RegisterLocalsBeyondTheRegisters",
     "int main(void){register int a=1,b=2,c=3,d=4,e=5,f=6,g=7,h=8; int i; "
     "for(i=0;i<5;i++){a+=b;b+=c;c+=d;d+=e;e+=f;f+=g;g+=h;h+=a;} return (a+b+c+d+e+f+g+h)&255;}",
     [] {
         Body body;
         auto v = NumberedLocals(body, 8, SCLASS_REGISTER);
         Object *i = Local("i", Int());
         // Each variable takes in its right neighbour, and the last one wraps round to the first,
         // which has already changed in the same pass. After the first pass a is 3 and h is 8 + 3
         // = 11, so the order of the eight additions matters.
         CountedLoop(body, i, Const(5), [&](Body &b) {
             for (int k = 0; k < 8; ++k)
                 b.expr(Bin(EADDASS, Var(v[k]), Var(v[(k + 1) % 8])));
         });
         ENode *sum = Var(v[0]);
         for (int k = 1; k < 8; ++k)
             sum = Bin(EADD, sum, Var(v[k]));
         body.ret(Bin(EAND, sum, Const(255)));
         GenerateFunction(Function("main", IntMain()), body);
     }},
    {"LiveValuesAcrossCalls",
     "int f(int x){return x*3+1;} int main(void){int a=1,b=2,c=3,d=4,e=5,g=6,h=7,i=8; "
     "return (a+f(b+(c+f(d+(e+f(g+(h+f(i)))))))) & 255;}",
     [] {
         Object *x = Local("x", Int());
         Object *f = Function("f", Func(Int(), {Int()}));
         Body fb;
         fb.ret(Bin(EADD, Bin(EMUL, Var(x), Const(3)), Const(1)));
         GenerateFunction(f, fb, {x});
         Body body;
         auto v = NumberedLocals(body, 8);
         // The chain starts at f(8) = 25, adds one variable for each step and wraps the sum in
         // another call at odd k, which gives the four calls of the C text. The sums passed on are
         // 38, 124 and 378, and the last call returns 1135, so the result is 1136 & 255 = 112.
         ENode *e = Call(f, {Var(v[7])});
         for (int k = 6; k >= 0; --k) {
             e = Bin(EADD, Var(v[k]), e);
             if (k % 2)
                 e = Call(f, {e});
         }
         body.ret(Bin(EAND, e, Const(255)));
         GenerateFunction(Function("main", IntMain()), body);
     }},
    {"RegisterParametersBeyondTheRegisters",
     "int f(register int a, register int b, register int c, register int d, register int e, register int g, "
     "register int h, register int i){while(i>0){a+=b*i;b+=c;c+=d;d+=e;e+=g;g+=h;h+=a;i--;} "
     "return a+b+c+d+e+g+h;} int main(void){return f(1,2,3,4,5,6,7,4)&255;}",
     [] {
         std::vector<Object *> p;
         for (int k = 0; k < 8; ++k)
             p.push_back(sb::Obj(kLetters[k], DATA_KIND_LOCAL, Int(), SCLASS_REGISTER));
         Object *f = Function("f", Func(Int(), {Int(), Int(), Int(), Int(), Int(), Int(), Int(), Int()}));
         CodeLabel *top = NewLabel(), *done = NewLabel();
         Body fb;
         fb.label(top).ifFalse(Bin(EGREATER, Var(p[7]), Const(0), Int()), done);
         fb.expr(Bin(EADDASS, Var(p[0]), Bin(EMUL, Var(p[1]), Var(p[7]))));
         // p[7] is the loop counter and stays out of the ring of additions, so p[6] wraps round to
         // p[0]. In the first pass p[0] becomes 1 + 2 * 4 = 9 before p[6] reads it and becomes 7 +
         // 9 = 16.
         for (int k = 1; k < 7; ++k)
             fb.expr(Bin(EADDASS, Var(p[k]), Var(p[k == 6 ? 0 : k + 1])));
         fb.expr(Un(EPOSTDEC, Var(p[7]))).go(top).label(done);
         ENode *sum = Var(p[0]);
         for (int k = 1; k < 7; ++k)
             sum = Bin(EADD, sum, Var(p[k]));
         fb.ret(sum);
         GenerateFunction(f, fb, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]});
         Body m;
         m.ret(Bin(EAND, Call(f, {Const(1), Const(2), Const(3), Const(4), Const(5), Const(6), Const(7), Const(4)}),
                   Const(255)));
         GenerateFunction(Function("main", IntMain()), m);
     }},
    {"DivisionUnderPressure",
     "int main(void){int a=1,b=2,c=3,d=4,e=5,f=6,g=7,h=8; "
     "return (a+(b*(c-(d*(e+(f*1000/(g%(h+1)+1))%97)))))&255;}",
     [] {
         Body body;
         auto v = NumberedLocals(body, 8);
         // The dividend is 6 * 1000 and the divisor 7 % 9 + 1 = 8, giving 750. The divisor holds a
         // remainder of its own, and x86 integer division ties up both EAX and EDX, so few
         // registers are left for the rest of the expression.
         ENode *div = Bin(EDIV, Bin(EMUL, Var(v[5]), Const(1000)),
                          Bin(EADD, Bin(EMODULO, Var(v[6]), Bin(EADD, Var(v[7]), Const(1))), Const(1)));
         ENode *e = Bin(EMODULO, Bin(EADD, Var(v[4]), div), Const(97));
         e = Bin(EMUL, Var(v[3]), e);
         e = Bin(ESUB, Var(v[2]), e);
         e = Bin(EMUL, Var(v[1]), e);
         e = Bin(EADD, Var(v[0]), e);
         body.ret(Bin(EAND, e, Const(255)));
         GenerateFunction(Function("main", IntMain()), body);
     }},
};

class ProgramTest : public CodeGenRunTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(ProgramTest, ExitCodeMatchesClang)
{
    const ProgramCase &c = GetParam();
    c.build();
    // Reports are checked before anything is written or linked, so a generator message shows up as
    // itself and not as a later link failure.
    ASSERT_TRUE(Reports().empty()) << Reports().front().text;
    std::string obj = WriteObject(c.name);
    int expected = ClangExit(c.source, c.name);
    int got = LinkAndRun("'" + obj + "'", c.name);
    EXPECT_EQ(got, expected) << Disassemble(obj) << runOutput;
}

// GoogleTest requires these names to be unique within the suite and to hold only letters, digits
// and underscores. The same name is also the stem of the object and the program, so a new case has
// to suit both uses.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase> &info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(Spilling, ProgramTest, ::testing::ValuesIn(kSpillPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase> &info) {
                             return std::string(info.param.name);
                         });

// 5,000 bytes of locals come from the stack helper, and the program runs.
TEST_F(CodeGenRunTest, LargeFrameCallsTheStackHelperAndRuns)
{
    Object *a = Local("a", Array(SChar(), 5000)), *i = Local("i", Int());
    Body body;
    // The last element is reached through a variable index and the first through a constant one,
    // at opposite ends of the array. The sum 3 + 40 = 43 comes out only if the two bytes are
    // stored and read back separately.
    body.expr(Bin(EASS, Var(i), Const(4999)));
    body.expr(Bin(EASS, Index(Ref(a), Var(i)), Const(3, SChar())));
    body.expr(Bin(EASS, Index(Ref(a), Const(0)), Const(40, SChar())));
    body.ret(Bin(EADD, Index(Ref(a), Var(i)), Index(Ref(a), Const(0)), Int()));
    GenerateFunction(Function("main", IntMain()), body);
    ASSERT_TRUE(Reports().empty());
    std::string obj = WriteObject("bigframe");
    std::string text = Disassemble(obj);
    // The size in EAX is the 5000 bytes of the array and 4 for the int beside it. This is more
    // than one 4096-byte page, and Windows commits stack pages in order as the guard page is
    // touched.
    EXPECT_NE(text.find("mov\teax, 5004"), std::string::npos) << text;
    EXPECT_NE(RunTool("llvm-readobj -r '" + obj + "'").output.find("__stack_alloc"), std::string::npos);
    EXPECT_EQ(LinkAndRun("'" + obj + "'", "bigframe"), 43) << text << runOutput;
}

// Six values alive at once take every allocatable register: the callee-saved
// ones are pushed EBX, ESI, EDI after the frame pointer and popped in reverse.
TEST_F(CodeGenRunTest, SavedRegistersInOrder)
{
    Object *v[6];
    const char *names[6] = {"a", "b", "c", "d", "e", "f"};
    Body body;
    for (int k = 0; k < 6; ++k) {
        v[k] = Local(names[k], Int());
        body.expr(Bin(EASS, Var(v[k]), Const(k + 1)));
    }
    // a*(b+(c*(d+(e*f)))) keeps each left operand alive; each is loaded
    // (an operation would read a variable in memory itself)
    auto load = [&](int k) { return Un(EFORCELOAD, Var(v[k])); };
    // The innermost product is built first but its operands are needed last, so the outer loads
    // are still waiting when it is computed. The program returns 1 * (2 + 3 * (4 + 30)) = 104.
    ENode *e = Bin(EMUL, load(4), load(5));
    e = Bin(EADD, load(3), e);
    e = Bin(EMUL, load(2), e);
    e = Bin(EADD, load(1), e);
    e = Bin(EMUL, load(0), e);
    body.ret(Bin(EAND, e, Const(255)));
    GenerateFunction(Function("main", IntMain()), body);
    ASSERT_TRUE(Reports().empty());
    std::string obj = WriteObject("saved");
    std::string text = Disassemble(obj);
    size_t ebp = text.find("mov\tebp, esp"), ebx = text.find("push\tebx"), esi = text.find("push\tesi"),
           edi = text.find("push\tedi");
    // Checking the last push is enough. A text that is not found gives npos, the largest size_t,
    // so a missing earlier instruction makes one of the comparisons below fail.
    ASSERT_NE(edi, std::string::npos) << text;
    EXPECT_LT(ebp, ebx);
    EXPECT_LT(ebx, esi);
    EXPECT_LT(esi, edi);
    size_t pedi = text.find("pop\tedi"), pesi = text.find("pop\tesi"), pebx = text.find("pop\tebx");
    EXPECT_LT(pedi, pesi);
    EXPECT_LT(pesi, pebx);
    EXPECT_EQ(LinkAndRun("'" + obj + "'", "saved"), (1 * (2 + 3 * (4 + 5 * 6))) & 255) << text << runOutput;
}

// A __stdcall function of two ints finds them at 8 and 12 and pops them.
TEST_F(CodeGenRunTest, StdcallReturnsWithRetn8)
{
    FunctionType *ft = Func(Int(), {Int(), Int()}, 0x2000);
    Object *f = Function("sub2", ft), *x = Local("x", Int()), *y = Local("y", Int());
    Body fb;
    fb.ret(Bin(ESUB, Var(x), Var(y)));
    GenerateFunction(f, fb, {x, y});
    Body m;
    m.ret(Call(f, {Const(50), Const(8)}));
    GenerateFunction(Function("main", IntMain()), m);
    ASSERT_TRUE(Reports().empty());
    std::string obj = WriteObject("stdcall");
    std::string text = Disassemble(obj);
    EXPECT_NE(text.find("ret\t8"), std::string::npos) << text;
    // With EBP set up, the saved EBP lies at offset 0 and the return address at 4, so x is at 8
    // and y at 12. Subtraction also catches swapped arguments: 50 - 8 is 42, while the reverse
    // would exit with 214.
    EXPECT_NE(text.find("dword ptr [ebp + 12]"), std::string::npos) << text;
    // The callee has already removed the eight bytes of arguments. A second adjustment in the
    // caller would leave ESP eight bytes too high.
    EXPECT_EQ(text.find("add\tesp, 8"), std::string::npos) << text;
    EXPECT_EQ(LinkAndRun("'" + obj + "'", "stdcall"), 42) << text << runOutput;
}

// With the fill option, 12 bytes of locals are three stores of the pattern;
// 16 bytes use the block fill.
TEST_F(CodeGenRunTest, FillPattern)
{
    copts.fill_stack = 1;
    struct {
        uint32_t count;
        // Three dword stores go to offsets 0, 4 and 8, so the store at 8 shows that the third one
        // was made. The array of four ints is expected to use the string store instead.
        const char *expected;
    } cases[] = {{3, "mov\tdword ptr [esp + 8], eax"}, {4, "rep\t\tstosd"}};
    for (auto &c : cases) {
        Body body;
        Object *a = Local("a", Array(Int(), c.count));
        body.expr(Bin(EASS, Index(Ref(a), Const(0)), Const(5)));
        body.ret(Index(Ref(a), Const(int32_t(c.count - 1))));
        // Only the three-int function becomes main and is run. The four-int one is in the object
        // just for the search in the disassembly. Both write element 0 and return the last
        // element, which nothing but the fill has set.
        GenerateFunction(Function(c.count == 3 ? "main" : "other", IntMain()), body);
    }
    ASSERT_TRUE(Reports().empty());
    std::string obj = WriteObject("fill");
    std::string text = Disassemble(obj);
    // 3435973836 is 0xCCCCCCCC in decimal, the form in which the disassembler prints the
    // immediate. The eight-bit exit status keeps its low byte, 0xCC.
    EXPECT_NE(text.find("mov\teax, 3435973836"), std::string::npos) << text;
    for (auto &c : cases)
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    // the uninitialized last element reads back the pattern's low byte
    EXPECT_EQ(LinkAndRun("'" + obj + "'", "fill"), 0xCC) << text << runOutput;
}

// 65,527 integer virtual registers fit in one function; one more reports
// the message, and that function gets no code while the next one does.
TEST_F(CodeGenRunTest, VirtualRegisterLimit)
{
    for (int extra = 0; extra < 2; ++extra) {
        Object *x = Local("x", Int()), *y = Local("y", Int());
        Body body;
        body.expr(Bin(EASS, Var(y), Const(1)));
        // Each statement takes one new virtual register for its load. The counter ends at 65535
        // after 65527 loads, so numbering starts at 8. The second round makes one load more, and
        // that is the one that reaches the 65536 named in the message.
        for (int k = 0; k < 65527 + extra; ++k)
            body.expr(Bin(EASS, Var(x), Var(y)));  // one load each
        body.ret(Const(0));
        GenerateFunction(Function(extra ? "toomany" : "fits", IntMain()), body);
        if (!extra) {
            ASSERT_TRUE(Reports().empty()) << Reports().front().text;
            // The counter has to be read here, before the second round generates another function
            // and moves it again.
            EXPECT_EQ(RegAll_NextVirtRegNumber[0], 65535);
        }
    }
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].text.find("too many virtual integer registers allocated in function (65536)"),
              std::string::npos)
        << Reports()[0].text;
    EXPECT_NE(Reports()[0].text.find("enable global optimizations"), std::string::npos) << Reports()[0].text;
    std::string obj = WriteObject("limit");
    // C names carry a leading underscore in 32-bit x86 COFF, so the symbols are looked up as _fits
    // and _toomany.
    std::string symbols = RunTool("llvm-readobj --symbols '" + obj + "'").output;
    EXPECT_NE(symbols.find("_fits"), std::string::npos);
    EXPECT_EQ(symbols.find("_toomany"), std::string::npos);
}

// A `register` parameter lives in a register loaded from its stack slot
// where the function begins; a `register` local lives in one throughout.
TEST_F(CodeGenRunTest, RegisterParameterIsLoaded)
{
    FunctionType *ft = Func(Int(), {Int()});
    Object *f = Function("sum", ft);
    Object *n = sb::Obj("n", DATA_KIND_LOCAL, Int(), SCLASS_REGISTER);
    Object *total = sb::Obj("s", DATA_KIND_LOCAL, Int(), SCLASS_REGISTER);
    CodeLabel *top = NewLabel(), *done = NewLabel();
    Body fb;
    fb.expr(Bin(EASS, Var(total), Const(0)));
    fb.label(top).ifFalse(Bin(EGREATER, Var(n), Const(0), Int()), done);
    // The loop changes the parameter itself. If n were written back to its stack slot or read from
    // it again, a second [ebp + 8] would appear in the disassembly. The passes add 10 down to 1,
    // which makes 55.
    fb.expr(Bin(EADDASS, Var(total), Var(n))).expr(Un(EPOSTDEC, Var(n))).go(top).label(done);
    fb.ret(Var(total));
    GenerateFunction(f, fb, {n});
    Body m;
    m.ret(Call(f, {Const(10)}));
    GenerateFunction(Function("main", IntMain()), m);
    ASSERT_TRUE(Reports().empty());
    std::string obj = WriteObject("regparam");
    std::string text = Disassemble(obj);
    size_t load = text.find("dword ptr [ebp + 8]");
    ASSERT_NE(load, std::string::npos) << text;
    // the load is the only access to the slot: the loop works on the register
    EXPECT_EQ(text.find("dword ptr [ebp + 8]", load + 1), std::string::npos) << text;
    EXPECT_EQ(LinkAndRun("'" + obj + "'", "regparam"), 55) << text << runOutput;
}

// Each function's locals are placed by its own saved-register count: after a
// function that saves three registers, one that saves none reaches its local
// at -124 with a one-byte displacement.
TEST_F(CodeGenRunTest, LocalDisplacementUsesThisFunctionsSavedBytes)
{
    {
        Object *v[6];
        const char *names[6] = {"a", "b", "c", "d", "e", "f"};
        Body body;
        for (int k = 0; k < 6; ++k) {
            v[k] = Local(names[k], Int());
            body.expr(Bin(EASS, Var(v[k]), Const(k + 1)));
        }
        auto load = [&](int k) { return Un(EFORCELOAD, Var(v[k])); };
        ENode *e = Bin(EMUL, load(4), load(5));
        e = Bin(EADD, load(3), e);
        e = Bin(EMUL, load(2), e);
        e = Bin(EADD, load(1), e);
        body.ret(Bin(EMUL, load(0), e));
        // This function is never called. It has to be generated before main, so that any
        // saved-register count left over from it would show in main's frame.
        GenerateFunction(Function("first", IntMain()), body);
    }
    // The 31 ints take 124 bytes, which puts element 0 at -124, just inside the one-byte range
    // that ends at -128. Twelve bytes left over from three saved registers would move it to -136
    // and force a four-byte displacement.
    Object *a = Local("a", Array(Int(), 31));
    Body body;
    body.expr(Bin(EASS, Index(Ref(a), Const(0)), Const(9)));
    body.ret(Index(Ref(a), Const(0)));
    GenerateFunction(Function("main", IntMain()), body);
    ASSERT_TRUE(Reports().empty());
    std::string obj = WriteObject("disp8");
    // The listing is requested here with its raw instruction bytes, because the pattern below
    // matches the encoding as well as the operand text.
    std::string text = RunTool("llvm-objdump -d --x86-asm-syntax=intel '" + obj + "'").output;
    // [ebp - 124] with a one-byte displacement (ModRM 01 xxx 101, then 0x84)
    EXPECT_TRUE(std::regex_search(text, std::regex("(45|4d|55|5d|65|6d|75|7d) 84 .*\\[ebp - 124\\]"))) << text;
    EXPECT_EQ(LinkAndRun("'" + obj + "'", "disp8"), 9) << text << runOutput;
}

// Paths not built yet stop the file with a report that names them, and the
// function gets no code; a statement kind outside the table is an internal
// error naming the statement generator, an asm statement without its
// instruction one naming the asm generator.
TEST_F(CodeGenRunTest, UnbuiltPathsFailTheFile)
{
    struct Case {
        const char *name;
        std::function<void(Body &)> fill;
        const char *expected;
    } cases[] = {
        {"assembler", [](Body &b) { b.add(ST_ASM); }, "'GenExpr_GenAsmInstr'"},
        {"unknown", [](Body &b) { b.add(17); }, "'CodeGen_GenStatements'"},
    };
    for (const Case &c : cases) {
        // Reports from the previous case are dropped, so the search below can only match what this
        // case reported.
        Reports().clear();
        Body body;
        c.fill(body);
        body.ret(Const(0));
        // The generator leaves through an exception, so the return statement added after the bad
        // one is never the cause of the outcome. The test catches it here and goes on to the next
        // case with the same object generator.
        EXPECT_THROW(GenerateFunction(Function(c.name, IntMain()), body), CErrorRecovery) << c.name;
        ASSERT_FALSE(Reports().empty()) << c.name;
        std::string all;
        for (auto &r : Reports())
            all += r.text + "\n";
        EXPECT_NE(all.find(c.expected), std::string::npos) << all;
        // The list must be empty after the failure, or instructions of the abandoned function
        // could end up in the next one generated.
        EXPECT_EQ(InstList.first, nullptr) << c.name;
    }
    std::string symbols = RunTool("llvm-readobj --symbols '" + WriteObject("unbuilt") + "'").output;
    for (const Case &c : cases)
        EXPECT_EQ(symbols.find(std::string("_") + c.name), std::string::npos) << c.name;
}

}  // namespace

namespace {

// The calling convention comes from the function type's calling-convention
// word, where the declarations put it.
TEST_F(CodeGenRunTest, ConventionComesFromTheCallingConventionWord)
{
    FunctionType *ft = Func(Int(), {Int()});
    // Clearing the other flag word leaves the attributes as the only place the convention can come
    // from.
    ft->flags = 0;
    ft->attributes = FUNC_CALL_FASTCALL;
    Object *x = Local("x", Int());
    Body body;
    body.ret(Var(x));
    GenerateFunction(Function("fast", ft), body, {x});
    ASSERT_TRUE(Reports().empty()) << Reports().front().text;
    // The first argument arrives in ECX.
    std::string text = Disassemble(WriteObject("fast"));
    // Intel syntax writes the source operand last, so this text matches an instruction that reads
    // ECX, such as a move from it. The function only returns x and has no other use for that
    // register.
    EXPECT_NE(text.find(", ecx"), std::string::npos) << text;
}

}  // namespace

// With `coff_labels` a label's address relocates against the label's own
// symbol ("@number$function"), defined at the label: the code pushes the
// label and returns into it.
TEST_F(CodeGenRunTest, LabelAddressesRelocateAgainstTheLabelsSymbol)
{
    copts.coff_labels = 1;
    ResetInsts();
    CodeGen_LabelCount = 1;
    uint32_t into = CodeGen_NewLabel();
    Oper target = Oper_Label(into), eax = StdOp_EAX, one = Oper_Immediate(1), seven = Oper_Immediate(7);
    // The pushed address is popped by the RETN that follows, which works as a jump to the label.
    // If the address pointed at the next instruction instead, the program would load 1 and exit
    // with that, so 1 and 7 tell the two paths apart.
    AppendInst(NewInst(OP_PUSH, kNoCC, &target, nullptr, nullptr, SZ_DWORD, SZ_NONE));
    AppendInst(NewInst(OP_RETN, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE));
    AppendInst(NewInst(OP_MOV, kNoCC, &eax, &one, nullptr, SZ_DWORD, SZ_NONE));
    AppendInst(NewInst(OP_RETN, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE));
    AppendInst(NewInst(OP_LABEL, kNoCC, &target, nullptr, nullptr, SZ_NONE, SZ_NONE));
    AppendInst(NewInst(OP_MOV, kNoCC, &eax, &seven, nullptr, SZ_DWORD, SZ_NONE));
    AppendInst(NewInst(OP_RETN, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE));
    Object *label = CodeGen_GetNumberedLabelObject(into);
    // one object per number; none for no label
    EXPECT_EQ(CodeGen_GetNumberedLabelObject(into), label);
    EXPECT_EQ(CodeGen_GetNumberedLabelObject(0xFFFFFFFF), nullptr);
    EXPECT_EQ(CodeGen_GetObjectCLabel(label)->number, into);
    // This writes out the instruction list built by hand above as the body of main, so no
    // statement list or expression tree takes part in this test.
    CodeGen_WriteThunkCode(Function("main", IntMain()));
    copts.coff_labels = 0;
    ASSERT_TRUE(Reports().empty()) << Reported();
    std::string obj = WriteObject("labelsym");
    std::string relocs = RunTool("llvm-readobj -r --symbols '" + obj + "'").output;
    std::string name = CMangler_GetLinkName(label)->text;
    // Calling rfind with position 0 tests for a prefix. Only the "@number$" part is spelled out
    // here; the searches below use the full name as the mangler returned it.
    ASSERT_EQ(name.rfind("@" + std::to_string(into) + "$", 0), 0u) << name;
    // DIR32 is the relocation for an absolute 32-bit address, which is what the push needs. The
    // next check makes sure that the symbol is also in the object's symbol table.
    EXPECT_NE(relocs.find("IMAGE_REL_I386_DIR32 " + name), std::string::npos) << relocs;
    EXPECT_NE(relocs.find("Name: " + name), std::string::npos) << relocs;
    EXPECT_EQ(LinkAndRun("'" + obj + "'", "labelsym"), 7) << Disassemble(obj) << runOutput;
}
