// Multiplication, division and remainder by constants: the reciprocals of
// the worked examples, and one program per table that checks every product,
// quotient and remainder against the host's arithmetic (exit code = number of
// mismatches).
#include <cstdint>
#include <set>
#include <vector>

#include "BackEnd/x86/CodeGen/MulDivConst.h"
#include "BackEnd/x86/CodeGen/ProgramRun.h"

using namespace sb;

namespace {

TEST(MulDivConstMagic, WorkedExamples)
{
    struct {
        uint32_t d;
        SignedMagic expected;
    } signedRows[] = {{10, {0x66666667, 2, false}}, {7, {0x92492493, 2, true}}, {3, {0x55555556, 0, false}}};
    for (auto &r : signedRows) {
        SignedMagic m = CodeGen_SignedMagic(r.d);
        EXPECT_EQ(m.multiplier, r.expected.multiplier) << r.d;
        EXPECT_EQ(m.shift, r.expected.shift) << r.d;
        EXPECT_EQ(m.addBack, r.expected.addBack) << r.d;
    }
    struct {
        uint32_t c;
        UnsignedMagic expected;
    } unsignedRows[] = {{10, {0xCCCCCCCD, 3, false}}, {7, {0x49249249, 1, true}}};
    for (auto &r : unsignedRows) {
        UnsignedMagic m = CodeGen_UnsignedMagic(r.c);
        EXPECT_EQ(m.multiplier, r.expected.multiplier) << r.c;
        EXPECT_EQ(m.shift, r.expected.shift) << r.c;
        EXPECT_EQ(m.increment, r.expected.increment) << r.c;
    }
}

// The constants: ±1..64, the powers of two and their negations, and the
// ends of the 32-bit range.
std::vector<uint32_t> Constants()
{
    std::set<uint32_t> s;
    for (int32_t c = 1; c <= 64; ++c) {
        s.insert(uint32_t(c));
        s.insert(uint32_t(-c));
    }
    for (int n = 0; n < 32; ++n) {
        s.insert(1u << n);
        s.insert(0u - (1u << n));
    }
    for (uint32_t c : {0x7FFFFFFFu, 0x80000001u, 50u, 99u, 100u, 101u, 1000u, 0x90000000u, 0xFFFFFFF0u})
        s.insert(c);
    return {s.begin(), s.end()};
}

// Dividends at the extremes and around the multiples of c nearest them.
std::vector<uint32_t> Dividends(uint32_t c)
{
    std::set<uint32_t> s = {0,           1,           2,           3, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFFu,
                            0x7FFFFFFEu, 0x80000000u, 0x80000001u, c, c - 1,       c + 1,       0u - c};
    int64_t d = int32_t(c) < 0 ? -int64_t(int32_t(c)) : int32_t(c);
    if (d) {
        int64_t hiSigned = (int64_t(INT32_MAX) / d) * d, loSigned = -hiSigned;
        uint64_t hiUnsigned = (uint64_t(UINT32_MAX) / c) * c;
        for (int k = -1; k <= 1; ++k) {
            s.insert(uint32_t(hiSigned + k));
            s.insert(uint32_t(loSigned + k));
            s.insert(uint32_t(hiUnsigned + uint64_t(int64_t(k))));
        }
    }
    return {s.begin(), s.end()};
}

class MulDivConstRunTest : public ProgramRunTest {
protected:
    // One function per constant adds the mismatches of x*c, x/c and x%c,
    // signed and unsigned, over the dividends; main returns the sum capped at 255.
    void BuildProgram(uint16_t processor)
    {
        copts.x86_processor = processor;
        std::vector<Object *> checks;
        int index = 0;
        for (uint32_t c : Constants()) {
            Object *n = Local("n", Int()), *x = Local("x", Int()), *u = Local("u", UInt());
            Body body;
            body.expr(Bin(EASS, Var(n), Const(0)));
            for (uint32_t v : Dividends(c)) {
                body.expr(Bin(EASS, Var(x), Const(int32_t(v)))).expr(Bin(EASS, Var(u), Const(int32_t(v), UInt())));
                auto check = [&](ENode *value, uint32_t expected, Type *type) {
                    body.expr(Bin(EADDASS, Var(n), Bin(ENOTEQU, value, Const(int32_t(expected), type), Int())));
                };
                int32_t sx = int32_t(v), sc = int32_t(c);
                check(Bin(EMUL, Var(x), Const(sc)), uint32_t(int64_t(sx) * sc), Int());
                check(Bin(EMUL, Const(sc), Var(x)), uint32_t(int64_t(sx) * sc), Int());
                check(Bin(EMUL, Var(u), Const(sc, UInt())), v * c, UInt());
                check(Bin(EDIV, Var(u), Const(sc, UInt())), v / c, UInt());
                check(Bin(EMODULO, Var(u), Const(sc, UInt())), v % c, UInt());
                if (!(sx == INT32_MIN && sc == -1)) {
                    check(Bin(EDIV, Var(x), Const(sc)), uint32_t(sx / sc), Int());
                    check(Bin(EMODULO, Var(x), Const(sc)), uint32_t(sx % sc), Int());
                }
            }
            // the compound forms take the same path once per constant
            body.expr(Bin(EASS, Var(x), Const(-1000003)));
            body.expr(Bin(EDIVASS, Var(x), Const(int32_t(c))));
            body.expr(Bin(EADDASS, Var(n), Bin(ENOTEQU, Var(x), Const(int32_t(-1000003 / int32_t(c))), Int())));
            body.ret(Var(n));
            Object *f = Function(("check" + std::to_string(index++)).c_str(), Func(Int(), {}));
            GenerateFunction(f, body);
            checks.push_back(f);
        }
        Object *total = Local("total", Int());
        Body m;
        m.expr(Bin(EASS, Var(total), Const(0)));
        for (Object *f : checks)
            m.expr(Bin(EADDASS, Var(total), Call(f, {})));
        m.ret(Cond(Bin(EGREATER, Var(total), Const(255), Int()), Const(255), Var(total)));
        GenerateFunction(Function("main", Func(Int(), {})), m);
    }

    void RunProgram(uint16_t processor)
    {
        BuildProgram(processor);
        ASSERT_TRUE(Reports().empty()) << Reported();
        std::string obj = WriteObject("muldiv");
        EXPECT_EQ(LinkAndRun("'" + obj + "'", "muldiv"), 0) << runOutput;
        text = Disassemble(obj);
    }
    std::string text;
};

// generic takes shift-and-add sequences up to six one bits, pentiumpro only
// up to two: between them every row and the IMUL fall-back run.
TEST_F(MulDivConstRunTest, GenericAgreesWithHostArithmetic)
{
    RunProgram(0);
    // signed x/10 by its reciprocal, unsigned x/7 by the increment form
    EXPECT_NE(text.find("mov\teax, 1717986919"), std::string::npos);
    EXPECT_NE(text.find("adc\tedx, 0"), std::string::npos);
}

TEST_F(MulDivConstRunTest, PentiumProAgreesWithHostArithmetic) { RunProgram(2); }

}  // namespace
