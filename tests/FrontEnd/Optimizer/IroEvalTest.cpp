// Constant folding of single linear nodes: what folds, in which signedness,
// and what is left to run time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <deque>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroEval.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroUtil.h"

namespace {

// Runs IRO_FoldNode on hand-built trees and checks whether it rewrites them in place. A folded
// operation turns into an LK_OPERAND constant, while one left to run time keeps its kind, so most
// checks look at the kind first and the value second. Each call handles the node it is given, so
// nested trees are folded from the inside out. Tables of cases cover integer, conversion and
// floating folds, and one test covers moving constants together.
class IroEvalTest : public ::testing::Test {
protected:
    // Nodes point at one another and at their ENodes; a deque keeps those addresses valid as it
    // grows at the end.
    std::deque<LinearNode> nodes;
    std::deque<ENode> enodes;

    void SetUp() override
    {
        IRO_InitOpCommutative();
        IRO_InitOpAssociative();
    }
    LinearNode *N(uint8_t kind, uint8_t op, Type *type)
    {
        LinearNode *n = Zeroed(nodes);
        n->kind = kind;
        n->op = op;
        n->type = type;
        return n;
    }
    // The type decides how the value is read: -1 typed as stunsignedint behaves as 4294967295 in
    // the tests below.
    LinearNode *Int(int64_t v, Type *type)
    {
        LinearNode *n = N(LK_OPERAND, EINTCONST, type);
        n->enode = IntNode(enodes, v, type);
        return n;
    }
    LinearNode *Float(double v, Type *type)
    {
        LinearNode *n = N(LK_OPERAND, EFLOATCONST, type);
        n->enode = FloatNode(enodes, v, type);
        return n;
    }
    // The ENode is zeroed apart from its kind, so no object is attached. That is enough for an
    // operand that merely must not be a constant, and tests recognise it again by its pointer.
    LinearNode *Var(Type *type)
    {
        enodes.emplace_back();
        ENode *e = &enodes.back();
        std::memset(static_cast<void *>(e), 0, sizeof *e);
        e->type = EOBJREF;
        LinearNode *ref = N(LK_OPERAND, EOBJREF, type);
        ref->enode = e;
        LinearNode *load = N(LK_MONADIC, EINDIRECT, type);
        load->a = ref;
        return load;
    }
    LinearNode *Bin(uint8_t op, LinearNode *a, LinearNode *b, Type *type)
    {
        LinearNode *n = N(LK_DIADIC, op, type);
        n->a = a;
        n->b = b;
        return n;
    }
};

TEST_F(IroEvalTest, FoldsTwoConstantsOrLeavesTheOperationToRunTime)
{
    Type *si = &stsignedint, *ui = &stunsignedint, *sll = &stsignedlonglong;
    // Dividing this by -1 would give 2^63, one more than the type can hold. INT32_MIN over -1 has
    // the same problem at 2^31, so those rows expect no folding.
    const int64_t llmin = INT64_MIN;
    struct Case {
        const char *what;
        uint8_t op;
        int64_t a, b;
        // The operand type is separate from the result type because a comparison yields an int
        // whatever it compares. It is also what picks the signedness: -1 > 1 is true with unsigned
        // operands and false with signed ones.
        Type *left, *node;
        bool folds;
        // Worked values: a 64-bit shift count of 65 keeps its low six bits, 1, so 1 becomes 2; -16
        // as unsigned is 0xFFFFFFF0, and shifted right by 2 gives 0x3FFFFFFC; 0x10000 squared is
        // 2^32, whose low 32 bits are 0. The field is not read when folds is false.
        int64_t value;
    } cases[] = {
        {"7 / 0 stays", EDIV, 7, 0, si, si, false, 0},
        {"7 % 0 stays", EMODULO, 7, 0, si, si, false, 0},
        {"7 / 2", EDIV, 7, 2, si, si, true, 3},
        {"-7 / 2 signed", EDIV, -7, 2, si, si, true, -3},
        {"-7 % 2 signed", EMODULO, -7, 2, si, si, true, -1},
        {"the most negative long long over -1 stays", EDIV, llmin, -1, sll, sll, false, 0},
        {"its remainder stays too", EMODULO, llmin, -1, sll, sll, false, 0},
        {"the most negative int over -1 stays", EDIV, INT32_MIN, -1, si, si, false, 0},
        {"all ones > 1 unsigned", EGREATER, -1, 1, ui, si, true, 1},
        {"all ones > 1 signed", EGREATER, -1, 1, si, si, true, 0},
        {"max(-5, 3)", EMAX, -5, 3, si, si, true, 3},
        {"min(-5, 3)", EMIN, -5, 3, si, si, true, -5},
        {"a 64-bit shift by 65 shifts by 1", ESHL, 1, 65, sll, sll, true, 2},
        {"unsigned right shift is logical", ESHR, -16, 2, ui, ui, true, 0x3FFFFFFC},
        {"signed right shift is arithmetic", ESHR, -16, 2, si, si, true, -4},
        {"an int product wraps", EMUL, 0x10000, 0x10000, si, si, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LinearNode *n = Bin(c.op, Int(c.a, c.left), Int(c.b, c.left), c.node);
        IRO_FoldNode(n);
        if (!c.folds) {
            EXPECT_EQ(n->kind, LK_DIADIC);
            continue;
        }
        // This has to stop the test on failure, because the value read next exists only on a
        // constant operand.
        ASSERT_EQ(n->kind, LK_OPERAND);
        EXPECT_EQ(int64_t(IRO_IntConstValue(n)), c.value);
        // The folded node must let go of its old operands, so that no subtree hangs below a
        // constant.
        EXPECT_EQ(n->a, nullptr);
    }
}

TEST_F(IroEvalTest, BringsConstantsTogether)
{
    Type *si = &stsignedint;
    // x - 5 becomes x + (-5)
    LinearNode *x = Var(si);
    LinearNode *sub = Bin(ESUB, x, Int(5, si), si);
    IRO_FoldNode(sub);
    EXPECT_EQ(sub->op, EADD);
    // The variable's node is kept as it was, not rebuilt, which is why pointers are compared.
    EXPECT_EQ(sub->a, x);
    EXPECT_EQ(int64_t(IRO_IntConstValue(sub->b)), -5);
    // 3 + x puts the constant right, and (x + 3) + 4 becomes x + 7
    LinearNode *inner = Bin(EADD, Int(3, si), x, si);
    LinearNode *outer = Bin(EADD, inner, Int(4, si), si);
    // The order is bottom up: inner first turns from 3 + x into x + 3, then outer takes x straight
    // from it and adds the constants, 3 + 4 = 7.
    IRO_FoldNode(inner);
    IRO_FoldNode(outer);
    EXPECT_EQ(outer->a, x);
    ASSERT_EQ(outer->b->kind, LK_OPERAND);
    EXPECT_EQ(IRO_IntConstValue(outer->b), 7u);
    // constants of other types are not merged
    LinearNode *wide = Bin(EADD, Bin(EADD, x, Int(3, si), si), Int(4, &stsignedlonglong), &stsignedlonglong);
    IRO_FoldNode(wide);
    // The inner sum is done in 32 bits and the outer in 64. Moving the 3 outward would change
    // where the addition wraps, so the inner node must survive as the left operand.
    EXPECT_EQ(wide->a->kind, LK_DIADIC);
}

TEST_F(IroEvalTest, FoldsOneConstantOperand)
{
    Type *si = &stsignedint;
    struct Case {
        uint8_t op;
        int64_t v;
        // The operand is a signed int in each row, and this is the type of the result. Converting
        // 300 to unsigned char keeps 300 - 256 = 44, but converting 256 to bool tests for nonzero
        // and gives 1, where keeping the low byte would give 0.
        Type *to;
        int64_t value;
    } cases[] = {
        {EBINNOT, 5, si, ~int64_t(5)},
        {EMONMIN, 5, si, -5},
        {ELOGNOT, 0, si, 1},
        {ELOGNOT, 7, si, 0},
        {ETYPCON, 300, &stunsignedchar, 44},
        {ETYPCON, -1, &stunsignedint, 0xFFFFFFFF},
        {ETYPCON, 256, &stbool, 1},
    };
    for (const Case &c : cases) {
        LinearNode *n = N(LK_MONADIC, c.op, c.to);
        n->a = Int(c.v, si);
        IRO_FoldNode(n);
        ASSERT_EQ(n->kind, LK_OPERAND) << int(c.op);
        EXPECT_EQ(int64_t(IRO_IntConstValue(n)), c.value) << int(c.op);
    }
    // a conversion to a floating type is left alone
    LinearNode *f = N(LK_MONADIC, ETYPCON, &stdouble);
    // The option is still off at this point; with it on, an int constant converted to double does
    // fold, as the first conversion below shows.
    f->a = Int(3, si);
    IRO_FoldNode(f);
    EXPECT_EQ(f->kind, LK_MONADIC);

    // With the option, only values the type holds exactly become constants.
    copts.opt_convertfpconsts = 1;
    struct Conversion {
        // A double has 53 significant bits and a float 24. So 2^53 + 1 falls between two doubles
        // and 2^24 + 1 between two floats, and both stay, while 2^24 - 1 = 16777215 fits a float
        // exactly.
        int64_t v;
        Type *from, *to;
        bool folds;
    } conversions[] = {
        {-3, si, &stdouble, true},
        {(int64_t(1) << 53) + 1, &stsignedlonglong, &stdouble, false},
        {(int64_t(1) << 24) - 1, si, &stfloat, true},
        {(int64_t(1) << 24) + 1, si, &stfloat, false},
        {-1, &stunsignedint, &stdouble, true},
    };
    for (const Conversion &c : conversions) {
        LinearNode *n = N(LK_MONADIC, ETYPCON, c.to);
        n->a = Int(c.v, c.from);
        IRO_FoldNode(n);
        ASSERT_EQ(n->kind == LK_OPERAND, c.folds) << c.v;
        if (c.folds) {
            // The table holds -1 for the unsigned row, but the constant means 2^32 - 1, so the
            // expected value cannot be taken from c.v there.
            EXPECT_EQ(n->enode->floatval, c.from == &stunsignedint ? 4294967295.0 : double(c.v)) << c.v;
        }
    }
    // The options are global, so the setting would otherwise carry over into later tests.
    copts.opt_convertfpconsts = 0;
}

// Floating constants fold only where the program's own run gives the same
// value whatever the floating unit's precision, and never past an
// overflow, an underflow, a NaN or a division by zero.
TEST_F(IroEvalTest, FoldsFloatingConstantsInTheirOwnPrecision)
{
    Type *d = &stdouble, *f = &stfloat, *si = &stsignedint;
    const double third = 1.0 / 3.0;
    struct Case {
        const char *what;
        uint8_t op;
        // Operands are held as doubles even for float rows, which loses nothing because every
        // float is exactly a double.
        double a, b;
        Type *operands, *node;
        // A zero result is not refused as such: 2.5 - 2.5 and 0.0 * 5.0 are exactly zero and fold.
        // 1e-300 * 1e-300 reaches zero only by underflow and stays, as does 1e-308 * 1e-3, whose
        // result lies below the smallest normal double. For floats, 1e38 * 10 already exceeds the
        // largest value.
        bool folds;
        double value;
    } cases[] = {
        {"a double sum", EADD, 0.1, 0.2, d, d, true, 0.1 + 0.2},
        {"a double quotient", EDIV, 1.0, 3.0, d, d, true, third},
        {"a float quotient rounds to float", EDIV, 1.0, 3.0, f, f, true, double(1.0f / 3.0f)},
        {"a float product", EMUL, double(0.1f), 3.0, f, f, true, double(0.1f * 3.0f)},
        {"a difference of equals is zero", ESUB, 2.5, 2.5, d, d, true, 0.0},
        {"a zero product", EMUL, 0.0, 5.0, d, d, true, 0.0},
        {"division by zero stays", EDIV, 1.0, 0.0, d, d, false, 0},
        {"zero over zero stays", EDIV, 0.0, 0.0, d, d, false, 0},
        {"an overflowing product stays", EMUL, 1e308, 10.0, d, d, false, 0},
        {"a float overflow stays", EMUL, 1e38, 10.0, f, f, false, 0},
        {"an underflow stays", EMUL, 1e-300, 1e-300, d, d, false, 0},
        {"a subnormal result stays", EMUL, 1e-308, 1e-3, d, d, false, 0},
        {"an infinite operand stays", EADD, INFINITY, 1.0, d, d, false, 0},
        {"a comparison gives an int", ELESS, 2.5, 3.5, d, si, true, 1},
        {"equality", EEQU, 0.5, 0.25, d, si, true, 0},
        {"a NaN comparison stays", EEQU, NAN, NAN, d, si, false, 0},
        {"max", EMAX, -1.5, 2.5, d, d, true, 2.5},
        {"operands of other widths stay", EADD, 1.0, 2.0, f, d, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LinearNode *n = Bin(c.op, Float(c.a, c.operands), Float(c.b, c.operands), c.node);
        IRO_FoldNode(n);
        if (!c.folds) {
            EXPECT_EQ(n->kind, LK_DIADIC);
            continue;
        }
        ASSERT_EQ(n->kind, LK_OPERAND);
        // Comparisons leave an integer constant and the other operations a floating one, so the
        // value is read from a different place. The floating check is exact, with no tolerance,
        // because the last bit is what the test is about.
        if (c.node == si)
            EXPECT_EQ(int64_t(IRO_IntConstValue(n)), int64_t(c.value));
        else
            EXPECT_EQ(n->enode->floatval, c.value);
        EXPECT_EQ(n->type, c.node);
    }
    // A product whose exact value, rounded first to the floating unit's 64
    // bits, lands on a midpoint of doubles: the unit's result differs from
    // a single rounding, so it is left to run time.
    const double a = 0x1.7ff31bp+0, b = 0x1.1420f60000001p+0;
    // Confirms on the host that these operands really round differently in two steps. It needs a
    // long double wider than double; where the two are the same, both sides agree and the test
    // stops here.
    ASSERT_NE(static_cast<double>(static_cast<long double>(a) * b), a * b);
    LinearNode *n = Bin(EMUL, Float(a, d), Float(b, d), d);
    IRO_FoldNode(n);
    EXPECT_EQ(n->kind, LK_DIADIC);
}

}  // namespace
