/*
 * Feeds short source texts to the C expression parser and checks the trees, types, constant values
 * and diagnostics that come back. One fixture declares typed variables in the global namespace;
 * its Source helper queues a text and loads the first token, and Parse and Constant run a parser
 * on it and require it to stop at the appended semicolon. A derived fixture adds functions and
 * further variables for calls, assignments and the conditional operator. The options in copts, the
 * current token and the collected reports are shared state, so a test sets its options before the
 * parse that depends on them and clears the reports between cases. Types are compared by address,
 * against the built-in type objects.
 */
#include "FrontEnd/C/CExpr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CParserTentative.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "FrontEndFixture.h"
#include "tests/FrontEnd/C/CompileDoubles.h"

namespace {

// Expressions parsed from source text through the real token stream, with
// a few variables declared in the global namespace.
class ExprTest : public FrontEndTest {
protected:
    // The order matters: the base set-up and the parser reset run before the global namespace is
    // read and filled. The variables cover the integer ranks, both signs, floating point,
    // pointers, an array and a struct, so that a test can name an operand of nearly any type
    // without declaring it.
    void SetUp() override
    {
        FrontEndTest::SetUp();
        CompileDoubles_UseRealTokens();
        // Makes long long available, which the ll variable and the LL literals in the tests rely
        // on.
        copts.longlong = 1;
        CExpr_ResetState();
        ScopeRecord *g = CScope_GlobalNamespace;
        Var(g, "a");
        Var(g, "b");
        Var(g, "c");
        Var(g, "x");
        Var(g, "u", &stunsignedint);
        Var(g, "us", &stunsignedshort);
        Var(g, "ch", &stchar);
        Var(g, "uc", &stunsignedchar);
        Var(g, "ui", &stunsignedint);
        Var(g, "l", &stsignedlong);
        Var(g, "ul", &stunsignedlong);
        Var(g, "ll", &stsignedlonglong);
        Var(g, "sh", &stsignedshort);
        Var(g, "d", &stdouble);
        Var(g, "p", CDecl_NewPointerType(&stsignedint));
        Var(g, "pd", CDecl_NewPointerType(&stdouble));
        Var(g, "qd", CDecl_NewPointerType(&stdouble));
        // The 40 is a size in bytes, not an element count: BuiltinForms expects sizeof arr to be
        // 40, which is ten ints of 4 bytes.
        Var(g, "arr", CDecl_NewArrayType(&stsignedint, 40));
        // Size 8 and alignment 4, with no members. It stands for any struct operand, mostly where
        // arithmetic or conditions must refuse one.
        Var(g, "s", CDecl_NewStructType(8, 4));
        Object *k = Var(g, "four", &stsignedint);
        // Both qualifiers are needed for two different effects: the known value lets "four * 2"
        // fold to 8, and the const makes "four++" an error.
        k->qual |= Q_CONST | Q_VALUE_KNOWN;
        k->word2 = 4;
    }
    // Undoes in reverse what SetUp and the tests changed. Clearing the whole of copts is what lets
    // a test switch options on without restoring them, so an option kept outside copts would need
    // its own reset here.
    void TearDown() override
    {
        CompileDoubles::realTokens = false;
        lexer_reset_lookahead();
        lexer_reset_keywords();
        std::memset(&copts, 0, sizeof copts);
        FrontEndTest::TearDown();
    }

    // Makes the text the current input and leaves its first token in CurTokenCode, where the parse
    // functions expect to start. It returns void because the fatal assertion inside requires that;
    // a failure there leaves this function but not its caller.
    void Source(const std::string &text)
    {
        // A fresh stream: look-ahead of an earlier text must not leak in.
        CPrep_FreeTokenBuffer();
        CPrep_InitTokenBuffer();
        lexer_reset_lookahead();
        // The semicolon gives a complete expression a definite token to stop at, which Parse and
        // Constant check. The space keeps it apart from the last token of the text.
        std::string whole = text + " ;";
        // The parser pulls the later tokens after this function has returned and the local string
        // is gone, so the lexer gets a copy that does not depend on it. The copy includes the
        // terminating zero, while the length passed on leaves it out.
        char *copy = static_cast<char *>(Mem_GlobalAlloc(std::uint32_t(whole.size() + 1)));
        std::memcpy(copy, whole.c_str(), whole.size() + 1);
        ASSERT_NE(lexer_push_string("t.c", copy, std::uint32_t(whole.size()), false), nullptr);
        CurTokenCode = CPrep_NextToken();
    }

    // The whole text as one expression; the parse must stop at the ";".
    ENode *Parse(const std::string &text)
    {
        // Suits texts that form one whole expression. Tests with broken texts call Source and the
        // parser themselves, since there the stopping point is not fixed.
        Source(text);
        ENode *e = CExpr_ParseExpression();
        EXPECT_EQ(CurTokenCode, ';') << text;
        return e;
    }

    // The whole text as an integral constant expression.
    ENode *Constant(const std::string &text)
    {
        // Differs from Parse in the entry point: an expression that is not an integral constant is
        // reported and replaced by a constant 0, so the result can still be read as an integer
        // node.
        Source(text);
        ENode *e = CExpr_ParseIntegralConstExpr();
        EXPECT_EQ(CurTokenCode, ';') << text;
        return e;
    }

    static int64_t Value(const ENode *e) { return CInt64_GetLongLong(e->intval); }
    // A variable used as a value is an indirection over an object reference. The checks run from
    // the outside in, so left is read only for an indirection and the object only for a reference;
    // a converted variable therefore does not match.
    static bool IsVar(const ENode *e, const char *name)
    {
        return e->type == EINDIRECT && e->left->type == EOBJREF && std::strcmp(e->left->object->name->text, name) == 0;
    }
    // Meant for failure messages. It gives an empty string when nothing was reported, because
    // indexing the first report would then be out of range.
    std::string FirstText() const { return Reports().empty() ? "" : Reports()[0].text; }
};

// One expression with the type and value it must fold to. The type is a pointer to a built-in type
// object and is compared by identity, so an equally sized type does not pass.
struct ConstCase {
    const char *text;
    Type *type;
    int64_t value;
};

TEST_F(ExprTest, ConstantsFoldInTheTargetsArithmetic)
{
    // Two groups of rows deserve care. Wrapping: 65535 * 65537 is 4294967295, which as a 32-bit
    // int is -1. Mixed signs: in "-1 < 1u" the -1 becomes 4294967295, so the answer is 0. "-1L <
    // 1u" gives 0 too, because long has 32 bits here and both sides become unsigned long.
    const ConstCase cases[] = {
        {"1<<3==8", &stsignedint, 1},
        {"1 & 2 == 2", &stsignedint, 1},  // "==" binds first: 1 & (2 == 2)
        {"(1 & 2) == 2", &stsignedint, 0},
        {"10 - 3 - 2", &stsignedint, 5},  // left-associative
        {"2 + 3 * 4", &stsignedint, 14},
        {"2147483647 + 1", &stsignedint, INT32_MIN},  // wraps in 32 bits
        {"-2147483647 - 1", &stsignedint, INT32_MIN},
        {"4294967295u + 1", &stunsignedint, 0},
        {"65535 * 65537", &stsignedint, -1},
        {"1u + 1L", &stunsignedlong, 2},  // unsigned + long is unsigned long
        {"1L + 1u", &stunsignedlong, 2},
        {"1 << 31", &stsignedint, INT32_MIN},
        {"1 << 32", &stsignedint, 0},  // shifted by the width: the bits leave the int
        {"1u << 32", &stunsignedint, 0},
        {"1LL << 32", &stsignedlonglong, int64_t(1) << 32},
        {"-8 >> 1", &stsignedint, -4},            // arithmetic shift of a signed value
        {"0x80000000 >> 31", &stunsignedint, 1},  // that literal is unsigned
        {"-1 < 0", &stsignedint, 1},
        {"-1 < 0u", &stsignedint, 0},  // mixed: compared as unsigned
        {"-1 < 1u", &stsignedint, 0},
        {"-1L < 1u", &stsignedint, 0},
        {"-1LL < 1u", &stsignedint, 1},  // long long holds every unsigned int
        {"0u - 1 > 0", &stsignedint, 1},
        {"-7 / 2", &stsignedint, -3},
        {"-7 % 2", &stsignedint, -1},
        {"7u / 2", &stunsignedint, 3},
        {"~0u", &stunsignedint, 0xFFFFFFFF},
        {"!0", &stsignedint, 1},
        {"!5", &stsignedint, 0},
        {"-(-2147483647 - 1)", &stsignedint, INT32_MIN},
        {"(unsigned char)300", &stunsignedchar, 44},
        {"(unsigned)-1", &stunsignedint, 0xFFFFFFFF},
        {"(char)200 < 0", &stsignedint, 1},
        {"(short)65535", &stsignedshort, -1},
        {"1 ? 2 : 3", &stsignedint, 2},
        {"0 && 1/0", &stsignedint, 0},
        {"1 || 1/0", &stsignedint, 1},
        {"2 && 3", &stsignedint, 1},
        {"1.5 >= 2.5", &stsignedint, 0},
        {"1.5 && 0", &stsignedint, 0},
        {"(int)3.9", &stsignedint, 3},
        {"four * 2", &stsignedint, 8},  // a const object with a known value
    };
    for (const ConstCase &c : cases) {
        SCOPED_TRACE(c.text);
        ClearReports();
        ENode *e = Parse(c.text);
        // Fatal, so a tree that was not folded ends the test before intval is read from a node
        // that may hold no integer.
        ASSERT_EQ(e->type, EINTCONST);
        EXPECT_EQ(e->rtype, c.type);
        EXPECT_EQ(Value(e), c.value);
        EXPECT_TRUE(Reports().empty()) << FirstText();
    }
}

// Each E as the bound of typedef char t[(E)*2-1]: a false E gives a
// negative bound.
TEST_F(ExprTest, CompileTimeAssertionsHold)
{
    // The values go through the bound formula: a true E gives 1*2-1 = 1 and a false one 0*2-1 =
    // -1. For example, "0u - 1L > 0" computes 4294967295 in unsigned long, which is above 0, so
    // the bound is 1.
    const char *assertions[] = {
        "1<<3==8",
        "0u - 1L > 0",  // unsigned + long is unsigned long
        "(1 & 2 == 2) == 1",
        "10-4-3 == 3",
        "2147483647 + 1 < 0",
        "(unsigned)2147483647 + 1 > 0",
        "1u << 31 == 0x80000000",
        "-1 > 0u",
        "(unsigned short)-1 == 65535",
        "(signed char)128 == -128",
        "-1 >> 31 == -1",
        "4294967295u >> 31 == 1",
        "(0 ? 1 : 2) == 2",
        "!!7 == 1",
    };
    for (const char *a : assertions) {
        SCOPED_TRACE(a);
        ClearReports();
        // The added parentheses keep E a single operand. Without them "1<<3==8" would become
        // 1<<3==8*2-1, which compares 8 with 15 and gives 0 instead of 1.
        ENode *e = Constant(std::string("(") + a + ")*2-1");
        ASSERT_EQ(e->type, EINTCONST);
        EXPECT_EQ(Value(e), 1);
        EXPECT_TRUE(Reports().empty()) << FirstText();
    }
}

// A constant left operand that decides && or || also silences the right one. With x on the left
// the outcome is unknown, so the right side may run and the warning stays.
TEST_F(ExprTest, DivisionByZeroWarnsOnlyWhereEvaluated)
{
    struct Case {
        const char *text;
        bool warns;
    };
    const Case cases[] = {
        {"1/0", true},       {"1%0", true},       {"x/0", true},        {"0 && 1/0", false},
        {"0 && 1%0", false}, {"1 || 1/0", false}, {"0 && (1/0)", true},  // the parentheses start a new expression
        {"x && 1/0", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ClearReports();
        // The tree is dropped on purpose: what counts here is which reports the parse leaves
        // behind.
        Parse(c.text);
        if (c.warns) {
            // Exactly one report is required, so a division that is folded again at a later step
            // must not warn twice.
            ASSERT_EQ(Reports().size(), 1u);
            EXPECT_EQ(Reports()[0].text, "division by 0");
            EXPECT_EQ(Numbers(), std::vector<int>{40});
        } else {
            EXPECT_TRUE(Reports().empty()) << FirstText();
        }
    }
}

TEST_F(ExprTest, IntegralConstantsRefuseOtherExpressions)
{
    // The texts fail for different reasons: a variable, a pointer, and floating expressions, of
    // which 1.5 is a constant but not an integral one.
    for (const char *text : {"x", "x + 1", "p", "1.5", "d * 2"}) {
        SCOPED_TRACE(text);
        ClearReports();
        ENode *e = Constant(text);
        ASSERT_EQ(Reports().size(), 1u);
        EXPECT_EQ(Reports()[0].text, "illegal constant expression");
        EXPECT_EQ(e->type, EINTCONST);
        // The replacement constant has type char, unlike the long 0 that ordinary expression
        // errors give, so the two recoveries can be told apart.
        EXPECT_EQ(e->rtype, &stchar);
        EXPECT_EQ(Value(e), 0);
    }
    // The value forms report the same and give 0.
    ClearReports();
    Source("x");
    EXPECT_EQ(CInt64_GetLongLong(CExpr_ParseIntegralConstValue()), 0);
    EXPECT_EQ(Numbers(), std::vector<int>{25});
    // Under a tentative parse's trap nothing is reported.
    ClearReports();
    // The trap is a local object linked in front of the current one. It must be unlinked again
    // before the block ends, or CError_Trap would point to a dead object.
    ErrorTrap trap{CError_Trap};
    CError_Trap = &trap;
    Constant("x");
    CError_Trap = trap.previous;
    EXPECT_TRUE(Reports().empty());
}

// Imitates what an enum declaration does: evaluate one enumerator's initializer, enter the result
// as the next enumerator, and use both in a further expression.
TEST_F(ExprTest, EnumeratorsBuildOnEarlierEnumerators)
{
    auto *e = Alloc<EnumType>();
    e->kind = TK_ENUM;
    e->size = 4;
    e->underlying = &stsignedint;
    // Enters the constant in the global namespace at once, so that the next Source text can
    // already refer to it by name.
    auto enumerator = [&](const char *name, CInt64 value) {
        auto *c = Alloc<EnumConstEntry>();
        c->kind = ENTRY_ENUMCONST;
        c->name = N(name);
        c->type = e;
        c->value = value;
        CScope_AddObject(CScope_GlobalNamespace, c->name, c);
    };
    // The first member of the braces is the low word, so this is the value 3.
    enumerator("A", CInt64{3, 0});
    Source("A << 2");
    CInt64 v;
    Type *t;
    // This form hands back value and type separately through its two out parameters. A << 2 is 3
    // << 2, hence 12 of type int.
    CExpr_ParseIntegralConstWithType(&v, &t);
    EXPECT_EQ(CInt64_GetLongLong(v), 12);
    EXPECT_EQ(t, &stsignedint);
    enumerator("B", v);
    // With B at 12 and A at 3 the result is 12 - 3 - 1 = 8. Grouped from the right it would be 12
    // - (3 - 1) = 10.
    ENode *c = Constant("B - A - 1");
    EXPECT_EQ(Value(c), 8);
    EXPECT_EQ(c->rtype, &stsignedint);
    // The enumerator alone is retyped to the enumeration's underlying type.
    c = Constant("A");
    EXPECT_EQ(c->rtype, &stsignedint);
    EXPECT_TRUE(Reports().empty()) << FirstText();
}

// An expression with its expected result type, for cases where the operands are variables and no
// value can be checked.
struct TypeCase {
    const char *text;
    Type *type;
};

TEST_F(ExprTest, UsualArithmeticConversionsPickTheResultType)
{
    // Less obvious rows: "ui + l" is unsigned long because a 32-bit long cannot hold every
    // unsigned int, whereas long long can, so "ui + ll" stays signed. "ch << 1L" is int, since a
    // shift takes the promoted type of its left operand and ignores the right one. A pointer
    // difference is a signed long.
    const TypeCase cases[] = {
        {"us + a", &stsignedint},       {"ui + l", &stunsignedlong}, {"ll + ul", &stsignedlonglong},
        {"ui + ll", &stsignedlonglong}, {"ch + ch", &stsignedint},   {"ch << 1L", &stsignedint},
        {"sh + d", &stdouble},          {"a * 1.0f", &stfloat},      {"-uc", &stsignedint},
        {"~us", &stsignedint},          {"+ch", &stsignedint},       {"u - u", &stunsignedint},
        {"pd - qd", &stsignedlong},     {"!p", &stsignedint},        {"a < b", &stsignedint},
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.text);
        ClearReports();
        EXPECT_EQ(Parse(c.text)->rtype, c.type);
        EXPECT_TRUE(Reports().empty()) << FirstText();
    }
    // The short goes straight to double.
    ENode *e = Parse("sh + d");
    ASSERT_EQ(e->type, EADD);
    // An addition may have its operands exchanged, so the conversion is looked for on both sides.
    ENode *converted = e->left->type == ETYPCON ? e->left : e->right;
    ASSERT_EQ(converted->type, ETYPCON);
    // The variable sits directly below the conversion; an int conversion in between would make
    // this fail.
    EXPECT_TRUE(IsVar(converted->left, "sh"));
    // With bool on, C++ comparisons are bool.
    copts.cplusplus = 1;
    copts.bool_ = 1;
    EXPECT_EQ(Parse("2 < 3")->rtype, &stbool);
}

// Grouping shows in the shape of the tree: the operator that binds last is the root, and tighter
// ones sit below it. Plain variables are used so that nothing is folded away.
TEST_F(ExprTest, OperatorsGroupByPrecedenceAndAssociativity)
{
    ENode *e = Parse("a - b - c");
    ASSERT_EQ(e->type, ESUB);
    EXPECT_TRUE(IsVar(e->right, "c"));
    ASSERT_EQ(e->left->type, ESUB);
    EXPECT_TRUE(IsVar(e->left->left, "a"));
    EXPECT_TRUE(IsVar(e->left->right, "b"));

    // Equality binds tighter than bitwise and, so the comparison lands below the & on its right
    // side.
    e = Parse("a & b == c");
    ASSERT_EQ(e->type, EAND);
    EXPECT_TRUE(IsVar(e->left, "a"));
    EXPECT_EQ(e->right->type, EEQU);

    e = Parse("a || b && c");
    ASSERT_EQ(e->type, ELOR);
    EXPECT_EQ(e->right->type, ELAND);

    e = Parse("a + b * c");
    ASSERT_EQ(e->type, EADD);
    EXPECT_EQ(e->right->type, EMUL);

    e = Parse("a * b + c");  // the operand needing more registers goes right
    ASSERT_EQ(e->type, EADD);
    // The text has the product first, but the tree has c on the left. Code that reads the operands
    // of a commutative node must not assume source order.
    EXPECT_TRUE(IsVar(e->left, "c"));
    EXPECT_EQ(e->right->type, EMUL);

    e = Parse("a << b < c");
    ASSERT_EQ(e->type, ELESS);
    EXPECT_EQ(e->left->type, ESHL);
}

// Pins which trivial operands vanish while the tree is built, and which must remain because an
// operand still has to be evaluated.
TEST_F(ExprTest, BuildersSimplifyTrivialOperands)
{
    ENode *e = Parse("x % 1");  // the value is 0, x is still evaluated
    ASSERT_EQ(e->type, ECOMMA);
    EXPECT_TRUE(IsVar(e->left, "x"));
    EXPECT_TRUE(CExpr_IsConstZero(e->right));

    EXPECT_TRUE(IsVar(Parse("x << 0"), "x"));
    EXPECT_TRUE(IsVar(Parse("x + 0"), "x"));
    EXPECT_TRUE(IsVar(Parse("x * 1"), "x"));
    EXPECT_TRUE(IsVar(Parse("x | 0"), "x"));
    // Here x disappears completely, unlike in "x % 1", where a comma keeps it in front of the 0.
    EXPECT_TRUE(CExpr_IsConstZero(Parse("x * 0")));
    EXPECT_TRUE(CExpr_IsConstZero(Parse("x & 0")));

    e = Parse("x - 5");  // becomes x + -5
    ASSERT_EQ(e->type, EADD);
    ASSERT_EQ(e->right->type, EINTCONST);
    EXPECT_EQ(Value(e->right), -5);

    // Parsed as (x + 1) + 2. The second constant joins the first, 1 + 2 = 3, so one addition is
    // left instead of two.
    e = Parse("x + 1 + 2");  // folded into the constant term
    ASSERT_EQ(e->type, EADD);
    ASSERT_EQ(e->right->type, EINTCONST);
    EXPECT_EQ(Value(e->right), 3);

    // The result is known to be 1, yet the node stays a logical or with its right side as the
    // constant 1.
    e = Parse("x || 1");
    ASSERT_EQ(e->type, ELOR);
    EXPECT_TRUE(CExpr_IsConstOne(e->right));

    // The outcome is 0 whatever p holds, so the logical node turns into a comma: p on the left,
    // the constant 0 as the value.
    e = Parse("p && 0");
    ASSERT_EQ(e->type, ECOMMA);
    EXPECT_TRUE(CExpr_IsConstZero(e->right));

    e = Parse("5 == x");  // the constant moves to the right
    ASSERT_EQ(e->type, EEQU);
    EXPECT_EQ(e->right->type, EINTCONST);
}

// An unsigned value is never below 0, so these comparisons either fold or reduce to an equality
// test: 0 < u says the same as u != 0, and u <= 0 the same as u == 0.
TEST_F(ExprTest, UnsignedComparisonsWithZero)
{
    ENode *e = Parse("u < 0");
    ASSERT_EQ(e->type, EINTCONST);
    EXPECT_EQ(Value(e), 0);
    e = Parse("u >= 0");
    ASSERT_EQ(e->type, EINTCONST);
    EXPECT_EQ(Value(e), 1);
    EXPECT_EQ(Parse("0 < u")->type, ENOTEQU);
    EXPECT_EQ(Parse("u <= 0")->type, EEQU);
    EXPECT_EQ(Parse("a < 0")->type, ELESS);  // signed: kept
    // A char compared with 300 is compared in int, an unsigned char with
    // 200 in unsigned char.
    e = Parse("ch < 300");
    EXPECT_EQ(e->left->rtype, &stsignedint);
    e = Parse("uc < 200");
    EXPECT_EQ(e->left->rtype, &stunsignedchar);
    EXPECT_EQ(e->right->rtype, &stunsignedchar);
}

TEST_F(ExprTest, PointerArithmeticScalesAndFoldsIntoAddresses)
{
    ENode *e = Parse("p + 3");
    ASSERT_EQ(e->type, EADD);
    ASSERT_EQ(e->right->type, EINTCONST);
    // Three ints of 4 bytes each: the tree holds byte offsets, not element counts.
    EXPECT_EQ(Value(e->right), 12);
    EXPECT_EQ(e->rtype, Parse("p")->rtype);

    // &arr[2] + 3: the address's constant offset grows from 8 to 20.
    e = Parse("&arr[2] + 3");
    ASSERT_EQ(e->type, EADD);
    EXPECT_EQ(e->left->type, EOBJREF);
    ASSERT_EQ(e->right->type, EINTCONST);
    EXPECT_EQ(Value(e->right), 20);

    // The subtraction gives a distance in bytes, and the division by the 8-byte double turns it
    // into a count of elements.
    e = Parse("pd - qd");
    ASSERT_EQ(e->type, EDIV);
    EXPECT_EQ(e->left->type, ESUB);
    EXPECT_EQ(Value(e->right), 8);

    e = Parse("arr[1]");
    ASSERT_EQ(e->type, EINDIRECT);
    EXPECT_EQ(e->rtype, &stsignedint);
    // Subscripting is an addition followed by an indirection, so the operands may come in either
    // order. Index 1 is scaled to byte offset 4, and the constant is again the right operand.
    e = Parse("1[arr]");  // the same expression
    ASSERT_EQ(e->type, EINDIRECT);
    ASSERT_EQ(e->left->type, EADD);
    EXPECT_EQ(Value(e->left->right), 4);
}

TEST_F(ExprTest, NullPointerConstantsAndVoidPointers)
{
    for (const char *text : {"p == 0", "0 == p", "p != 0"}) {
        SCOPED_TRACE(text);
        ClearReports();
        ENode *e = Parse(text);
        EXPECT_EQ(e->rtype, &stsignedint);
        // The constant may be on either side of the comparison, so the test finds it by node kind.
        ENode *zero = e->left->type == EINTCONST ? e->left : e->right;
        // The 0 must take on an unsigned type for a comparison with an address, although the
        // literal itself was an int.
        EXPECT_EQ(zero->rtype, &stunsignedlong);
        EXPECT_TRUE(Reports().empty()) << FirstText();
    }
    Var(CScope_GlobalNamespace, "vp", CDecl_NewPointerType(&stvoid));
    ClearReports();
    Parse("vp + 1");
    EXPECT_FALSE(Reports().empty());  // no step for void in ISO C
    // With the extension a void pointer advances by single bytes, so the offset below stays 1,
    // unscaled.
    copts.gcc_extensions = 1;
    ClearReports();
    ENode *e = Parse("vp + 1");
    EXPECT_TRUE(Reports().empty()) << FirstText();
    ASSERT_EQ(e->type, EADD);
    EXPECT_EQ(Value(e->right), 1);
    // An all-ones operand decides an "or" of a value without side effects.
    e = Parse("-1 | x");
    ASSERT_EQ(e->type, EINTCONST);
    EXPECT_EQ(Value(e), -1);
}

// A null message means that only the report number is checked.
struct ErrorCase {
    const char *text;
    int number;
    const char *message;
};

TEST_F(ExprTest, ErrorsAreReportedAndParsingGoesOn)
{
    const ErrorCase cases[] = {
        {"nothing_declared + 1", 41, "undefined identifier 'nothing_declared'"},
        {"*5", 400, nullptr},
        {"s + 1", 278, nullptr},
        {"s && 1", 278, nullptr},
        {"p == 1", 45, "illegal operand"},
        {"p < 0", 146, nullptr},
        {"p - pd", 146, nullptr},
        {"~d", 45, "illegal operand"},
        {"a = (void)0", 27, nullptr},
        {"(a + ", 42, "expression syntax error"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.text);
        ClearReports();
        Source(c.text);
        // Calls the parser directly because the texts include an unfinished one, and this test
        // makes no claim about the token at which an error leaves the parser.
        ENode *e = CExpr_ParseExpression();
        ASSERT_NE(e, nullptr);
        ASSERT_FALSE(Numbers().empty());
        // Compares the first report only, since one mistake may lead to further ones. The
        // assertion above keeps the index valid.
        EXPECT_EQ(Numbers()[0], c.number);
        if (c.message) {
            EXPECT_EQ(Reports()[0].text, c.message);
        }
    }
    // After an error the result is the long 0.
    ClearReports();
    ENode *e = Parse("s + 1");
    EXPECT_EQ(e->type, EINTCONST);
    EXPECT_EQ(e->rtype, &stsignedlong);
}

// The checks for suspicious statements are separate functions applied to a finished tree, so each
// case parses first and then passes the node on.
TEST_F(ExprTest, AssignmentsInConditionsWarnUnlessParenthesized)
{
    copts.warn_possunwant = 1;
    Parse("(a = b) && c");
    EXPECT_TRUE(Reports().empty()) << FirstText();
    ClearReports();
    Source("a = b");
    ENode *e = CExpr_ParseExpression();
    CExpr_CheckUnwantedAssignment(e);
    // The list must match exactly, so the parse itself has added no report of its own.
    EXPECT_EQ(Numbers(), std::vector<int>{108});
    ClearReports();
    e = Parse("((a = b))");
    // Parentheses leave no node of their own in the tree. The flag on the assignment is what tells
    // the later check that the assignment was intended.
    EXPECT_TRUE(e->flags & ENODE_FLAG_PAREN_ASSIGN);
    CExpr_CheckUnwantedAssignment(e);
    EXPECT_TRUE(Reports().empty());
    // A stray comparison statement.
    ClearReports();
    CExpr_CheckNoSideEffect(Parse("a == b"));
    EXPECT_EQ(Numbers(), std::vector<int>{109});
    ClearReports();
    // The explicit cast to void marks the value as discarded on purpose, which silences the check.
    CExpr_CheckNoSideEffect(Parse("(void)(a == b)"));
    EXPECT_TRUE(Reports().empty()) << FirstText();
    // Exchanges one option for the other. The same function serves both: a stray comparison gave
    // 109 under the first, and an expression without effect gives 270 under the second.
    copts.warn_possunwant = 0;
    copts.warn_no_side_effect = 1;
    ClearReports();
    CExpr_CheckNoSideEffect(Parse("x + 1"));
    EXPECT_EQ(Numbers(), std::vector<int>{270});
    ClearReports();
    // The increment changes x, and the second line discards its value openly, so neither counts as
    // a useless statement.
    CExpr_CheckNoSideEffect(Parse("x++"));
    CExpr_CheckNoSideEffect(Parse("(void)x"));
    EXPECT_TRUE(Reports().empty()) << FirstText();
}

// Two operands of equal cost need one register more than either, 3 and 3 giving 4, because one
// result is held while the other is computed. With unequal costs the larger one is enough, 3 and 5
// giving 5. The sum stops at 200.
TEST_F(ExprTest, NodesCountTheirRegisterNeed)
{
    // Overwrites the cost of an ordinary constant, so that the operand costs can be chosen freely.
    // The node builders used here do not fold, so two constants still make a real node.
    auto leaf = [](uint8_t cost) {
        ENode *e = CExpr_NewIntConst(&stsignedint, 1);
        e->cost = cost;
        return e;
    };
    EXPECT_EQ(CExpr_NewDiadicNode(leaf(3), leaf(3), EADD)->cost, 4);
    EXPECT_EQ(CExpr_NewDiadicNode(leaf(3), leaf(5), EADD)->cost, 5);
    EXPECT_EQ(CExpr_NewDiadicNode(leaf(200), leaf(200), EADD)->cost, 200);
    // A shift counts for more than an addition: two operands of cost 0 already give 3. The next
    // line shows that the same limit of 200 holds when the extra amount would pass it.
    EXPECT_EQ(CExpr_NewDiadicNode(leaf(0), leaf(0), ESHL)->cost, 3);
    EXPECT_EQ(CExpr_NewDiadicNode(leaf(199), leaf(199), ESHL)->cost, 200);
    EXPECT_EQ(CExpr_NewMonadicNode(leaf(0), EMONMIN)->cost, 1);
    ENode *m1 = CExpr_NewIntConst(&stsignedint, -1);
    EXPECT_EQ(m1->intval.lo, 0xFFFFFFFFu);
    // A negative int is sign-extended into the high word, which keeps the 64-bit value equal to
    // -1.
    EXPECT_EQ(m1->intval.hi, -1);
    ENode *z = CExpr_NewIntZero();
    EXPECT_EQ(z->rtype, &stsignedlong);
}

TEST_F(ExprTest, ConversionsOfConstantsFoldInPlace)
{
    ENode *e = CExpr_MakeTypeConversion(CExpr_NewIntConst(&stsignedint, 300), &stunsignedchar);
    // The constant is reduced to 8 bits: 300 - 256 = 44.
    EXPECT_EQ(Value(e), 44);
    e = CExpr_MakeTypeConversion(CExpr_NewIntConst(&stsignedint, -1), &stunsignedint);
    EXPECT_EQ(e->intval.lo, 0xFFFFFFFFu);
    // After conversion to unsigned int the high word must be 0. Left at -1, the constant would
    // read as -1 in 64 bits instead of 4294967295.
    EXPECT_EQ(e->intval.hi, 0);
    e = CExpr_MakeTypeConversion(CExpr_NewIntConst(&stsignedint, 2), &stbool);
    // Conversion to bool tests for nonzero. Cutting 2 down to its lowest bit would give 0.
    EXPECT_EQ(Value(e), 1);
    // Whether all bits are ones depends on the width of the type: 65535 fills an unsigned short
    // but only half of an int.
    EXPECT_TRUE(CExpr_IsConstAllOnes(CExpr_NewIntConst(&stunsignedshort, 65535)));
    EXPECT_FALSE(CExpr_IsConstAllOnes(CExpr_NewIntConst(&stsignedint, 65535)));
    // Implicit conversion warnings.
    copts.warn_impl_i2f_conv = 1;
    ClearReports();
    CExpr_WarnImplicitArithConv(CExpr_NewIntConst(&stsignedint, 3), &stfloat);
    EXPECT_TRUE(Reports().empty());
    // 16777217 is the first positive integer a float cannot represent, because its significand has
    // 24 bits. The 3 above converts exactly and stays silent.
    CExpr_WarnImplicitArithConv(CExpr_NewIntConst(&stsignedint, (1 << 24) + 1), &stfloat);
    EXPECT_EQ(Numbers(), std::vector<int>{218});
    ClearReports();
    CExpr_WarnImplicitArithConv(CExpr_NewIntConst(&stsignedint, 100), &stsignedchar);
    EXPECT_TRUE(Reports().empty());
    // A signed char ends at 127, so 200 changes in the conversion while 100 does not. Both go
    // through the same option and give the same number.
    CExpr_WarnImplicitArithConv(CExpr_NewIntConst(&stsignedint, 200), &stsignedchar);
    EXPECT_EQ(Numbers(), std::vector<int>{218});
}

TEST_F(ExprTest, TentativeParsingTellsTypeIdsFromExpressions)
{
    struct Case {
        const char *text;  // the current token is the first one
        bool typeId;
    };
    const Case cases[] = {
        {"(int)", true}, {"(unsigned long *)", true}, {"(const char)", true}, {"(a)", false}, {"(1)", false},
        {"(a b)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Source(c.text);
        EXPECT_EQ(CParser_IsTypeIdAhead(), c.typeId);
        // The query only looks ahead: whatever the answer, the caller must find the opening
        // parenthesis still current and can then parse either form.
        EXPECT_EQ(CurTokenCode, '(');  // the position is restored
    }
    // The text starts inside the parentheses, as it would once the opening one has been consumed.
    Source("unsigned char *)");
    uint32_t qual = 0;
    Type *t = CParser_TryParseTypeId(&qual, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->kind, TK_POINTER);
    EXPECT_EQ(static_cast<PointerType *>(t)->target, &stunsignedchar);
    // The closing parenthesis is left for the caller to consume.
    EXPECT_EQ(CurTokenCode, ')');
    // A failed attempt (a declarator that declares a name) reports nothing
    // and restores the position.
    ClearReports();
    Source("a + 1");
    EXPECT_EQ(CParser_TryParseTypeId(&qual, nullptr), nullptr);
    // The current token is the identifier again. Its code alone does not say which one, so the
    // name is compared as well.
    EXPECT_EQ(CurTokenCode, -3);
    EXPECT_STREQ(CurTokenName->text, "a");
    EXPECT_TRUE(Reports().empty());
}

// Covers the operator names made of several tokens. The parse starts on the keyword itself, and
// the trailing x shows how far it read.
TEST_F(ExprTest, OperatorNamesAfterTheKeyword)
{
    copts.cplusplus = 1;
    struct Case {
        const char *text;  // after "operator"
        int16_t token;     // 0: refused
        const char *name;
        int error;
    };
    const Case cases[] = {
        {"new x", 329, "?2", 0},       {"new[] x", 390, "?_U", 0}, {"delete x", 327, "?3", 0},
        {"delete[] x", 391, "?_V", 0}, {"new[ x", 0, nullptr, 26}, {"( x", 0, nullptr, 105},
        {"[ x", 0, nullptr, 105},      {"x", 0, nullptr, 105},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ClearReports();
        Source(std::string("operator ") + c.text);
        int16_t token = 0;
        bool ok = CParser_ParseOperatorName(&token, false, false, nullptr, nullptr);
        // A token of 0 in the table stands for a refused name, so success and a nonzero token must
        // go together.
        EXPECT_EQ(ok, c.token != 0);
        if (ok) {
            EXPECT_EQ(token, c.token);
            // The current token is already the x, yet CurTokenName holds the name of the operator
            // function. A caller has to fetch the operator's name from there before it reads on.
            EXPECT_STREQ(CurTokenName->text, c.name);
            EXPECT_EQ(CurTokenCode, -3);  // the token after the operator
            EXPECT_TRUE(Reports().empty());
        } else {
            EXPECT_EQ(Numbers(), std::vector<int>{c.error});
        }
    }
}

// The indirection moves outside the comma, giving *(a, address of b). The result thus still
// designates b; a comma over the loaded value of b would have lost its address.
TEST_F(ExprTest, CommaKeepsTheRightLvalue)
{
    ENode *e = Parse("(a, b)");
    ASSERT_EQ(e->type, EINDIRECT);
    ASSERT_EQ(e->left->type, ECOMMA);
    EXPECT_EQ(e->left->right->type, EOBJREF);
    EXPECT_EQ(e->rtype, &stsignedint);
}

TEST_F(ExprTest, UnaryOperatorsAndAddresses)
{
    struct Case {
        const char *text;
        uint8_t kind;
    };
    // "&x" is a bare object reference because taking the address cancels the indirection that
    // reading x would add. "!!3.0" folds twice and ends as an integer constant.
    const Case cases[] = {
        {"++x", EPREINC}, {"x--", EPOSTDEC}, {"*p", EINDIRECT},    {"&x", EOBJREF},  {"-x", EMONMIN},
        {"~x", EBINNOT},  {"!x", ELOGNOT},   {"!!3.0", EINTCONST}, {"-uc", EMONMIN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ClearReports();
        EXPECT_EQ(Parse(c.text)->type, c.kind);
        EXPECT_TRUE(Reports().empty()) << FirstText();
    }
    ENode *e = Parse("-uc");  // promoted first
    EXPECT_EQ(e->left->type, ETYPCON);
    EXPECT_EQ(e->left->rtype, &stsignedint);
    // The address of an array points to the array, or with mpwc_relax in C
    // to its first element.
    e = Parse("&arr");
    ASSERT_EQ(e->rtype->kind, TK_POINTER);
    EXPECT_EQ(static_cast<PointerType *>(e->rtype)->target->kind, TK_ARRAY);
    copts.mpwc_relax = 1;
    e = Parse("&arr");
    EXPECT_EQ(static_cast<PointerType *>(e->rtype)->target, &stsignedint);
    // Back to the default, so that the cases below run without the relaxed rule.
    copts.mpwc_relax = 0;
    // A register variable's address in C.
    Object *r = Var(CScope_GlobalNamespace, "r");
    // Set on the object after it was declared, since the helper takes only a name and a type.
    r->sclass = SCLASS_REGISTER;
    ClearReports();
    Parse("&r");
    EXPECT_EQ(Numbers(), std::vector<int>{64});
    ClearReports();
    Parse("1++");
    EXPECT_EQ(Numbers(), std::vector<int>{43});
    ClearReports();
    ENode *zero = Parse("&1");
    EXPECT_EQ(Numbers(), std::vector<int>{43});
    // After the report the result is still a usable constant node, so an enclosing expression can
    // go on.
    EXPECT_EQ(zero->type, EINTCONST);
    // Incrementing a const object.
    ClearReports();
    Parse("four++");
    EXPECT_EQ(Numbers(), std::vector<int>{80});
}

TEST_F(ExprTest, StringLiteralsAreArrayLvalues)
{
    Source("\"ab\"");
    // Reads the primary expression alone. The full expression parser would already have turned the
    // array into a pointer, as the last case here shows.
    ENode *e = CExpr_ParsePrimaryExpr(false);
    ASSERT_EQ(e->type, EINDIRECT);
    ASSERT_EQ(e->rtype->kind, TK_ARRAY);
    // Two letters and the terminating zero.
    EXPECT_EQ(e->rtype->size, 3u);
    EXPECT_EQ(static_cast<ArrayType *>(e->rtype)->element, &stchar);
    ASSERT_EQ(e->left->type, ESTRINGCONST);
    EXPECT_EQ(e->left->length, 3u);
    EXPECT_STREQ(e->left->string, "ab");
    EXPECT_FALSE(e->flags & ENODE_FLAG_CONST);
    // The option is read when the literal is parsed, so the text has to be supplied again after
    // the change.
    copts.const_strings = 1;
    Source("\"ab\"");
    EXPECT_TRUE(CExpr_ParsePrimaryExpr(false)->flags & ENODE_FLAG_CONST);
    // As an operand the array decays to a pointer to its first element.
    e = Parse("\"ab\"");
    ASSERT_EQ(e->type, ESTRINGCONST);
    EXPECT_EQ(static_cast<PointerType *>(e->rtype)->target, &stchar);
}

TEST_F(ExprTest, AnUndeclaredFunctionInCIsDeclaredExternInt)
{
    ClearReports();
    ENode *call = Parse("undeclared(1)");
    // The parse has a lasting effect: the name is now declared in the global namespace, and the
    // lookup checks that declaration rather than the call node.
    ScopeObjectList *found = CScope_FindName(CScope_GlobalNamespace, N("undeclared"));
    ASSERT_NE(found, nullptr);
    auto *o = static_cast<Object *>(found->object);
    ASSERT_EQ(o->type->kind, TK_FUNC);
    EXPECT_EQ(static_cast<FunctionType *>(o->type)->result, &stsignedint);
    // The parameter list is one shared marker object recognized by its address. It means that
    // nothing is known about the parameters, which differs from an empty list.
    EXPECT_EQ(static_cast<FunctionType *>(o->type)->args, &CDecl_OldStyleParam);
    EXPECT_EQ(o->sclass, SCLASS_EXTERN);
    EXPECT_TRUE(Reports().empty());
    ASSERT_EQ(call->type, EFUNCCALL);
    EXPECT_EQ(call->rtype, &stsignedint);
    // With require_prototypes the declaration is reported.
    copts.require_prototypes = 1;
    ClearReports();
    // Needs a new name: the first one is declared by now and would no longer take the implicit
    // path.
    Parse("other(1)");
    ASSERT_FALSE(Numbers().empty());
    EXPECT_EQ(Numbers()[0], 79);
}

TEST_F(ExprTest, CppFunctionalCastsAndBoolResults)
{
    copts.cplusplus = 1;
    copts.bool_ = 1;
    // Compare the rows "!0" and "1 < 2" with the C table, where the same texts have type int.
    // "long()" has no operand and gives 0, and "true + 1" promotes the bool, so its result is the
    // int 2.
    const ConstCase cases[] = {
        {"int(3.5)", &stsignedint, 3}, {"long()", &stsignedlong, 0}, {"true + 1", &stsignedint, 2},
        {"1 < 2", &stbool, 1},         {"!0", &stbool, 1},           {"0 || 2", &stbool, 1},
    };
    for (const ConstCase &c : cases) {
        SCOPED_TRACE(c.text);
        ClearReports();
        ENode *e = Parse(c.text);
        ASSERT_EQ(e->type, EINTCONST);
        EXPECT_EQ(e->rtype, c.type);
        EXPECT_EQ(Value(e), c.value);
        EXPECT_TRUE(Reports().empty()) << FirstText();
    }
}

TEST_F(ExprTest, ConversionFunctionsOfBasesAreHiddenBySameOnesOfDerivedClasses)
{
    ScopeRecord *g = CScope_GlobalNamespace;
    // Functions with the same result type get the same name in both classes, so the int conversion
    // of the derived class meets its counterpart in the base. The flag on the class is set along
    // with the function.
    auto conversion = [&](ClassType *c, Type *result) {
        FunctionType *t = FuncType({}, result);
        t->flags |= FUNC_FLAGS_CONVERSION;
        c->flags |= CLASS_FLAGS_HAS_CONVERSIONS;
        return Func(c->members, result == &stsignedint ? "$opint" : "$oplong", t);
    };
    ClassType *base = Class(g, "B");
    Object *baseInt = conversion(base, &stsignedint);
    Object *baseLong = conversion(base, &stsignedlong);
    // The base sits at offset 0 and is not virtual.
    ClassType *derived = Class(g, "D", {{base, 0, false}});
    Object *derivedInt = conversion(derived, &stsignedint);
    ConvFuncIterator it;
    // The iterator is owned by the caller and restarted by the init call, so it can be reused for
    // another class. The null result marks the end.
    CExpr_ConvFuncIterInit(&it, derived);
    std::vector<Object *> found;
    while (Object *o = CExpr_ConvFuncIterNext(&it))
        found.push_back(o);
    // The derived class comes first, then what remains of the base: its int conversion is hidden,
    // its long conversion is not.
    EXPECT_EQ(found, (std::vector<Object *>{derivedInt, baseLong}));
    (void)baseInt;
    // A class without conversion functions gives none.
    ClassType *plain = Class(g, "P");
    CExpr_ConvFuncIterInit(&it, plain);
    EXPECT_EQ(CExpr_ConvFuncIterNext(&it), nullptr);
}

// Broken expressions report and recover: the parse always ends, with a
// usable expression, at or before the end of the text.
TEST_F(ExprTest, MalformedExpressionsEndTheParse)
{
    // Mixes unfinished expressions, stray tokens, missing operands and C++ keywords, which are
    // plain identifiers when the parser runs in C mode.
    const char *texts[] = {
        "((((",  "a ? :",
        "1 +",   ")",
        "a[",    "a(",
        "a(1,",  "sizeof",
        "(int",  "(int)",
        "&&",    "a = = b",
        "~",     "1 2",
        "a->",   "a.",
        "(a",    "[1]",
        "a[1",   "p->*",
        "1 ? 2", "(int){",
        "&&lbl", "++",
        "a(,)",  "(unsigned char *)",
        ",",     "= 1",
        "throw", "new int",
        "this",  "a b c",
        "f(a,)", "(a = b",
    };
    for (bool cplusplus : {false, true}) {
        copts.cplusplus = cplusplus;
        for (const char *text : texts) {
            SCOPED_TRACE(std::string(text) + (cplusplus ? " (C++)" : " (C)"));
            ClearReports();
            Source(text);
            ENode *e = CExpr_ParseExpression();
            // Callers read the node and its type without checking, so both must exist even after
            // an error.
            ASSERT_NE(e, nullptr);
            ASSERT_NE(e->rtype, nullptr);
            // Whatever is left of the text is read to its end.
            int guard = 0;
            // Code 0 also ends the loop, for a parser that has run past the semicolon. The guard
            // turns a token stream that makes no progress into a failed test instead of a hang.
            while (CurTokenCode != ';' && CurTokenCode != 0 && ++guard < 20)
                CurTokenCode = CPrep_NextToken();
            EXPECT_LT(guard, 20);
        }
    }
}

// ---- assignments, calls, ?: and the __builtin forms ------------------------

// Functions and a few more variables for the call, assignment and ?: cases.
class ExprCallTest : public ExprTest {
protected:
    // Builds on the variables of the base fixture and adds one function for each kind of parameter
    // list: variadic, unprototyped, fully prototyped, and with default arguments.
    void SetUp() override
    {
        ExprTest::SetUp();
        ScopeRecord *g = CScope_GlobalNamespace;
        Var(g, "f", &stfloat);
        Var(g, "bo", &stbool);
        // Const but without a known value, so it remains a variable in the tree and an assignment
        // to it is refused.
        Var(g, "ck", &stsignedint)->qual |= Q_CONST;
        Var(g, "arr2", CDecl_NewArrayType(&stsignedint, 40));
        FunctionType *v = FuncType({&stsignedint}, &stsignedint);
        // Chained behind the one int parameter, this gives the shape int v(int, ...).
        v->args->next = &CDecl_EllipsisParam;
        Func(g, "v", v);
        FunctionType *k = FuncType({}, &stsignedint);
        // Replaces the empty list by the marker for unknown parameters, so calls to k take any
        // arguments and count as unprototyped.
        k->args = &CDecl_OldStyleParam;
        Func(g, "k", k);
        Func(g, "g2", FuncType({&stsignedint, &stsignedint}, &stsignedint));
        FunctionType *h = FuncType({&stsignedint, &stsignedint, &stsignedint}, &stsignedint);
        // Defaults sit on the second and third parameters, 3 and 4, while the first has none. A
        // call therefore needs at least one argument.
        h->args->next->dexpr = CExpr_NewIntConst(&stsignedint, 3);
        h->args->next->next->dexpr = CExpr_NewIntConst(&stsignedint, 4);
        Func(g, "h", h);
        Var(g, "fp", CDecl_NewPointerType(FuncType({&stdouble}, &stsignedint)));
    }
};

// A compound assignment that cannot change its target shrinks to the target. Otherwise the node
// has the target's type, while its right operand keeps the type in which the operation is
// computed: "ch += 1L" works in long. A plain assignment converts instead, so "a = d" has an int
// on the right.
TEST_F(ExprCallTest, CompoundAssignmentsKeepOrSimplifyTheirOperands)
{
    struct Case {
        const char *text;
        int kind;         // -1: the target variable itself
        Type *rightType;  // of the node's value, when a node is built
        int warning;
    } cases[] = {
        {"a += 0", -1, nullptr, 0},
        {"a *= 1", -1, nullptr, 0},
        {"a /= 1", -1, nullptr, 0},
        {"a &= -1", -1, nullptr, 0},
        {"a |= 0", -1, nullptr, 0},
        {"a /= 0", -1, nullptr, 40},
        {"a %= 0", -1, nullptr, 40},
        {"d /= 0.0", EDIVASS, &stdouble, 0},
        {"ch += 1L", EADDASS, &stsignedlong, 0},  // the value is not narrowed
        {"sh += (short)1", EADDASS, &stsignedshort, 0},
        {"a |= 1u", EORASS, &stunsignedint, 0},
        {"a += ll", EADDASS, &stsignedlonglong, 0},
        {"d += 1", EADDASS, &stdouble, 0},
        {"a = d", EASS, &stsignedint, 0},
        {"a <<= 2", ESHLASS, &stsignedint, 0},
    };
    for (const Case &c : cases) {
        ClearReports();
        ENode *e = Parse(c.text);
        SCOPED_TRACE(c.text);
        if (c.warning) {
            ASSERT_EQ(Numbers().size(), 1u);
            EXPECT_EQ(Numbers()[0], c.warning);
        } else {
            EXPECT_TRUE(Reports().empty()) << FirstText();
        }
        // No assignment node exists in these cases, so the checks on its operands below do not
        // apply. The zero divisors fall in this group as well, after their warning.
        if (c.kind < 0) {
            EXPECT_EQ(e->type, EINDIRECT);
            continue;
        }
        ASSERT_EQ(e->type, c.kind);
        EXPECT_EQ(e->rtype, e->left->rtype);
        EXPECT_EQ(e->right->rtype, c.rightType);
    }
}

TEST_F(ExprCallTest, PointerCompoundAssignmentScales)
{
    ENode *e = Parse("p += 2");
    ASSERT_EQ(e->type, EADDASS);
    ASSERT_EQ(e->right->type, EINTCONST);
    // Two elements of 4 bytes each. The subtraction case below keeps its own node kind, unlike "x
    // - 5", which becomes an addition of -5.
    EXPECT_EQ(Value(e->right), 8);
    EXPECT_EQ(Parse("p -= 1")->type, ESUBASS);
}

TEST_F(ExprCallTest, AssignmentErrors)
{
    struct Case {
        const char *text;
        int error;
        bool cplusplus;
    } cases[] = {
        {"p += 1.5", 278, false},       {"f %= 2", 278, false}, {"a %= 2.0", 278, false}, {"arr = arr2", 278, false},
        {"(a = b) = c", 43, false},     {"ck = 1", 80, false},  {"a = p", 110, false},    {"p = 1", 110, false},
        {"(c ? a : b) = 1", 43, false}, {"s = 1", 110, false},
    };
    for (const Case &c : cases) {
        copts.cplusplus = c.cplusplus;
        ClearReports();
        Parse(c.text);
        SCOPED_TRACE(c.text);
        ASSERT_FALSE(Numbers().empty());
        EXPECT_EQ(Numbers()[0], c.error) << FirstText();
    }
    // The extension makes whole-array assignment legal, which gave 278 just before.
    copts.cplusplus = 0;
    copts.gcc_extensions = 1;
    ClearReports();
    EXPECT_EQ(Parse("arr = arr2")->type, EASS);
    EXPECT_TRUE(Reports().empty()) << FirstText();
}

// In C++ the result of an assignment can be assigned to again, and so can a conditional whose
// branches have one type. Branches of different types are converted to a common one, which yields
// a plain value with no address.
TEST_F(ExprCallTest, AssignmentsAreLvaluesOnlyInCpp)
{
    copts.cplusplus = 1;
    ClearReports();
    ENode *e = Parse("(a = b) = c");
    EXPECT_TRUE(Reports().empty()) << FirstText();
    ASSERT_EQ(e->type, EASS);
    // The inner assignment is evaluated once and then designates a.
    ASSERT_EQ(e->left->type, EINDIRECT);
    ASSERT_EQ(e->left->left->type, ECOMMA);
    EXPECT_EQ(e->left->left->left->type, EASS);
    EXPECT_EQ(e->left->left->right->type, EOBJREF);
    EXPECT_EQ(Parse("(c ? a : b) = 1")->type, EASS);
    EXPECT_TRUE(Reports().empty()) << FirstText();
    Parse("(c ? a : l) = 1");  // int and long branches are no lvalue
    ASSERT_FALSE(Numbers().empty());
    EXPECT_EQ(Numbers()[0], 43);
}

// A compound operation on a bool cannot store its raw result. "bo += 2" is rebuilt as a plain
// assignment of the doubly negated sum: with bo at 1 the sum is 3, and two negations make it 1.
TEST_F(ExprCallTest, StoresIntoBoolAreZeroOrOne)
{
    copts.cplusplus = 1;
    ENode *e = Parse("bo += 2");
    ASSERT_EQ(e->type, EASS);
    ASSERT_EQ(e->right->type, ELOGNOT);
    ASSERT_EQ(e->right->left->type, ELOGNOT);
    EXPECT_EQ(e->right->left->rtype, &stbool);
    // b++ leaves 1 in b and yields the old value from a temporary.
    ENode *post = Parse("bo++");
    // The tree is a comma within a comma: the store is the right part of the inner one, and the
    // outer one yields the temporary.
    ASSERT_EQ(post->type, ECOMMA);
    ASSERT_EQ(post->left->type, ECOMMA);
    ENode *store = post->left->right;
    ASSERT_EQ(store->type, EASS);
    ASSERT_EQ(store->right->type, EINTCONST);
    EXPECT_EQ(Value(store->right), 1);
    EXPECT_EQ(post->right->left->type, ETEMP);
}

TEST_F(ExprCallTest, CallsConvertPromoteAndAppendDefaults)
{
    // The first argument follows the declared parameter. The ones matched by the ellipsis get the
    // default promotions instead: float becomes double, char and short become int.
    ClearReports();
    ENode *e = Parse("v(1, f, ch, sh)");
    EXPECT_TRUE(Reports().empty()) << FirstText();
    ASSERT_EQ(e->type, EFUNCCALL);
    EXPECT_EQ(e->rtype, &stsignedint);
    std::vector<Type *> types;
    for (ENodeList *a = e->args; a; a = a->next)
        types.push_back(a->node->rtype);
    EXPECT_EQ(types, (std::vector<Type *>{&stsignedint, &stdouble, &stsignedint, &stsignedint}));

    e = Parse("g2(d, ch)");  // prototyped parameters convert
    ASSERT_EQ(e->type, EFUNCCALL);
    EXPECT_EQ(e->args->node->rtype, &stsignedint);
    EXPECT_EQ(e->args->next->node->rtype, &stsignedint);

    // Two arguments are given, so only the third parameter is filled in. The value 4 shows that
    // defaults go by position and the unused 3 is skipped.
    e = Parse("h(1, 2)");  // the last default is appended
    ASSERT_EQ(e->type, EFUNCCALL);
    ASSERT_NE(e->args->next->next, nullptr);
    EXPECT_EQ(Value(e->args->next->next->node), 4);
    EXPECT_EQ(e->args->next->next->next, nullptr);

    e = Parse("fp(1)");  // through a pointer: the int becomes a double
    ASSERT_EQ(e->type, EFUNCCALL);
    EXPECT_EQ(e->args->node->rtype, &stdouble);
    // The function type is taken from behind the pointer, so argument conversion works as in a
    // direct call.
    EXPECT_EQ(e->functype->result, &stsignedint);
    EXPECT_TRUE(Reports().empty()) << FirstText();
}

TEST_F(ExprCallTest, CallErrors)
{
    struct Case {
        const char *text;
        int error;
    } cases[] = {
        {"g2(1)", 63}, {"g2(1, 2, 3)", 63}, {"fp()", 63},           {"fp(1, 2)", 63},
        {"h()", 63},   {"a(1)", 62},        {"v(1, (void)0)", 254}, {"g2(p, 1)", 110},
    };
    for (const Case &c : cases) {
        ClearReports();
        Parse(c.text);
        SCOPED_TRACE(c.text);
        ASSERT_FALSE(Numbers().empty());
        EXPECT_EQ(Numbers()[0], c.error) << FirstText();
    }
}

// The warning concerns calls without a prototype, where a wide argument is passed unchecked. The f
// counts because it is promoted to double. The function v has a prototype, so even its variadic
// arguments do not warn.
TEST_F(ExprCallTest, LargeArgumentsOfUnprototypedCallsWarn)
{
    copts.warn_largeargs = 1;
    const struct {
        const char *text;
        bool warns;
    } cases[] = {
        {"k(d)", true}, {"k(1, f)", true}, {"k(ll)", true}, {"k(1)", false}, {"v(1, d)", false}, {"v(1, 2, d)", false},
    };
    for (const auto &c : cases) {
        ClearReports();
        Parse(c.text);
        // Reduces the outcome to whether the first report is number 217; the emptiness test comes
        // first to keep the index valid.
        EXPECT_EQ(!Numbers().empty() && Numbers()[0] == 217, c.warns) << c.text;
    }
}

TEST_F(ExprCallTest, ConditionalOperatorTypes)
{
    struct Case {
        const char *text;
        Type *type;
    } cases[] = {
        {"c ? 1 : 2.0", &stdouble},    {"c ? 'a' : 1L", &stsignedlong},    {"c ? ch : sh", &stsignedint},
        {"c ? u : a", &stunsignedint}, {"c ? (void)a : (void)b", &stvoid},
    };
    for (const Case &c : cases) {
        ENode *e = Parse(c.text);
        EXPECT_EQ(e->type, ECOND) << c.text;
        EXPECT_EQ(e->rtype, c.type) << c.text;
    }
    // The null constant adapts to the pointer: the whole expression has the type of p, and the 0
    // is held as an unsigned long.
    ENode *e = Parse("c ? p : 0");
    ASSERT_EQ(e->type, ECOND);
    EXPECT_EQ(e->rtype, Parse("p")->rtype);
    // The node is read after another parse has replaced the token buffer, so trees must outlive
    // the input they came from.
    EXPECT_EQ(e->third->rtype, &stunsignedlong);
    e = Parse("c ? 0 : p");
    EXPECT_EQ(e->right->rtype, e->rtype);
    // A constant condition selects its branch while the tree is built, and the chosen operand
    // stays an lvalue.
    EXPECT_TRUE(IsVar(Parse("1 ? a : b"), "a"));
    EXPECT_TRUE(IsVar(Parse("0 ? a : b"), "b"));
    // Two struct lvalues of one type give an lvalue.
    e = Parse("c ? s : s");
    ASSERT_EQ(e->type, EINDIRECT);
    EXPECT_EQ(e->left->type, ECOND);
    ClearReports();
    Parse("s ? 1 : 2");
    EXPECT_FALSE(Numbers().empty());
    ClearReports();
    Parse("c ? s : 1");
    ASSERT_FALSE(Numbers().empty());
    EXPECT_EQ(Numbers()[0], 146);
}

TEST_F(ExprCallTest, BuiltinForms)
{
    // Each form must fold to an integer constant without a report. "sizeof a + 1" is 4 + 1 = 5,
    // because sizeof takes only the operand next to it. Arrays do not decay here: arr gives 40,
    // and its class differs from that of the pointer p.
    struct Case {
        const char *text;
        int64_t value;
    } cases[] = {
        {"sizeof(int)", 4},
        {"sizeof a + 1", 5},
        {"sizeof(a)", 4},
        {"sizeof arr", 40},
        {"sizeof(s)", 8},
        {"__alignof__(char)", 1},
        {"__builtin_align(char)", 1},
        {"__builtin_classify_type(1.0)", 8},
        {"__builtin_classify_type(p)", 5},
        {"__builtin_classify_type(arr)", 14},
        {"__builtin_classify_type(s)", 12},
        {"__builtin_type(unsigned long)", 0x10A},
        {"__builtin_type(long)", 0x10A},
        {"__builtin_type(long double)", 0x211},
        {"__builtin_constant_p(four)", 1},
        {"__builtin_constant_p(a)", 0},
        {"__builtin_constant_p(1.5)", 1},
        {"__builtin_isintconst(1.5)", 0},
        {"__builtin_trivial_members(int)", 7},
    };
    for (const Case &c : cases) {
        ClearReports();
        ENode *e = Parse(c.text);
        ASSERT_EQ(e->type, EINTCONST) << c.text;
        EXPECT_EQ(Value(e), c.value) << c.text;
        EXPECT_TRUE(Reports().empty()) << c.text << ": " << FirstText();
    }
    EXPECT_EQ(Parse("sizeof(int)")->rtype, &stunsignedint);

    // The expected value becomes a flag on the node, and the result has type long whatever the
    // type of the first operand.
    ENode *e = Parse("__builtin_expect(a > 0, 1)");
    EXPECT_EQ(e->rtype, &stsignedlong);
    EXPECT_TRUE(e->flags & ENODE_FLAG_EXPECT_TRUE);
    ClearReports();
    e = Parse("__builtin_expect(a, b)");
    // The second operand b is not a constant. It is reported as such and counts as 0, so the node
    // is marked as expected false.
    EXPECT_TRUE(e->flags & ENODE_FLAG_EXPECT_FALSE);
    ASSERT_FALSE(Numbers().empty());
    EXPECT_EQ(Numbers()[0], 25);

    EXPECT_EQ(Parse("__rol(a, 3)")->type, EROTL);
    ClearReports();
    // The second argument is missing, so the parser is called directly and its stopping point is
    // left unchecked.
    Source("__ror(a)");
    e = CExpr_ParseExpression();
    EXPECT_EQ(e->type, EINTCONST);
    ASSERT_FALSE(Numbers().empty());
    EXPECT_EQ(Numbers()[0], 17);

    // The unsupported variadic-type query reports and goes on with 0.
    ClearReports();
    e = Parse("__builtin_vargtype(a) + 1");
    ASSERT_EQ(e->type, EINTCONST);
    // The failed query counted as 0, and adding 1 gives this result.
    EXPECT_EQ(Value(e), 1);
    ASSERT_EQ(Numbers().size(), 1u);
    EXPECT_EQ(Numbers()[0], 91);

    ClearReports();
    Parse("sizeof(void)");
    ASSERT_FALSE(Numbers().empty());
    copts.gcc_extensions = 1;
    EXPECT_EQ(Value(Parse("sizeof(void)")), 1);
}

TEST_F(ExprCallTest, GuidObjectsAreNamedByTheirBytesAndShared)
{
    const uint8_t guid[16] = {0x78, 0x56, 0x34, 0x12, 0xbc, 0x9a, 0xf0, 0xde,
                              0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    ClearReports();
    Object *o = CExpr_GetGUIDObject(guid);
    // Without a complete _GUID the object is a char, after a report.
    ASSERT_FALSE(Numbers().empty());
    EXPECT_EQ(Numbers()[0], 41);
    EXPECT_EQ(o->type, &stchar);
    // The first three groups of the name are numbers stored low byte first: 78 56 34 12 reads
    // 12345678, bc 9a reads 9abc and f0 de reads def0. The last eight bytes appear in their stored
    // order.
    EXPECT_STREQ(o->name->text, "__GUID_12345678_9abc_def0_0102_030405060708");
    EXPECT_EQ(o->sclass, SCLASS_EXTERN);
    // Equal bytes must lead to the same object, so that every use of one GUID refers to a single
    // symbol.
    EXPECT_EQ(CExpr_GetGUIDObject(guid), o);

    // __uuidof of a class without a UUID reports and uses the zero GUID.
    ClassType *c = Class(CScope_GlobalNamespace, "NoUuid");
    ClearReports();
    ENode *e = CExpr_UuidOf(c);
    ASSERT_FALSE(Numbers().empty());
    EXPECT_EQ(Numbers()[0], 287);
    ASSERT_EQ(e->type, EINDIRECT);
    EXPECT_STREQ(e->left->object->name->text, "__GUID_00000000_0000_0000_0000_000000000000");
    ClearReports();
    // A type that is not a class gets a report of its own, distinct from that of a class lacking a
    // UUID.
    CExpr_UuidOf(&stsignedint);
    ASSERT_FALSE(Numbers().empty());
    EXPECT_EQ(Numbers()[0], 147);
}

TEST_F(ExprCallTest, StructResultsComeThroughAHiddenTemporary)
{
    StructType *big = CDecl_NewStructType(12, 4);
    Var(CScope_GlobalNamespace, "big", big);
    Func(CScope_GlobalNamespace, "mkbig", FuncType({&stsignedint}, big));
    ClearReports();
    ENode *e = Parse("mkbig(1)");
    EXPECT_TRUE(Reports().empty()) << FirstText();
    // The call delivers an address, so the struct value is an indirection over the call node.
    ASSERT_EQ(e->type, EINDIRECT);
    EXPECT_EQ(e->rtype, big);
    ASSERT_EQ(e->left->type, EFUNCCALL);
    // The caller supplies the storage as an additional first argument, which moves the written
    // argument to second place. Code that walks the argument list has to allow for this shift.
    ASSERT_EQ(e->left->args->node->type, ETEMP);  // the hidden first argument
    EXPECT_EQ(e->left->args->next->node->type, EINTCONST);

    // Assigned to a named struct, the call writes straight into it.
    e = Parse("big = mkbig(2)");
    // No assignment node remains: the address of big takes the place of the temporary, which saves
    // one copy of the 12 bytes.
    ASSERT_EQ(e->type, EINDIRECT);
    ASSERT_EQ(e->left->type, EFUNCCALL);
    ASSERT_EQ(e->left->args->node->type, EOBJREF);
    EXPECT_STREQ(e->left->args->node->object->name->text, "big");
}

}  // namespace
