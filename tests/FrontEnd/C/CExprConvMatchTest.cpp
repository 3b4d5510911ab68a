/*
 * Checks how a standard conversion is graded, when it is refused, and which of two conversions
 * from one source ranks higher. The fixture builds a small class hierarchy and makes source
 * expressions and target types by hand, without parsing. A test passes an expression and a target
 * to CConv_StandardConversion, which fills a ConvMatch, and then reads its flags or hands two of
 * them to CConv_IsBetterConversion. The options live in the global `copts`, which tests change
 * midway and the fixture clears afterwards.
 */
#include "FrontEnd/C/CExprConvMatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEndFixture.h"

namespace {

// Standard conversion sequences of C++ values, graded and compared.
class ConvMatchTest : public FrontEndTest {
protected:
    // The classes form one line, C derived from B derived from A, so that there is a nearer and a
    // farther base to rank.
    void SetUp() override
    {
        FrontEndTest::SetUp();
        copts.cplusplus = 1;
        A = Class(CScope_GlobalNamespace, "A");
        B = Class(CScope_GlobalNamespace, "B", {{A, 0, false}});
        C = Class(CScope_GlobalNamespace, "C", {{B, 0, false}});
    }
    // Tests switch on further options such as `experimental`; clearing the whole structure keeps
    // them from reaching the next test.
    void TearDown() override
    {
        std::memset(&copts, 0, sizeof copts);
        FrontEndTest::TearDown();
    }

    // An lvalue of a fresh variable of the type and qualifiers.
    ENode *LValue(Type *t, uint32_t q = 0)
    {
        // The variables are all declared in the global namespace, so the counter gives each one
        // its own name.
        static int counter;
        std::string name = "v" + std::to_string(++counter);
        Object *o = Var(CScope_GlobalNamespace, name.c_str(), t);
        o->qual = q;
        ENode *e = CExpr_NewObjectLValue(o);
        // The qualifiers are set twice, on the object and, masked to the qualifier bits, on the
        // node that refers to it.
        e->flags = uint16_t(q & ENODE_FLAG_QUALS);
        return e;
    }
    // The addition node has a type but no operands. It only stands for an expression that is not
    // an lvalue and must not be evaluated or walked.
    static ENode *RValue(Type *t)
    {
        ENode *e = CExpr_NewENode(EADD);
        e->rtype = t;
        return e;
    }
    // `q` qualifies the pointer itself, not what it points to. The qualifiers of the innermost
    // type travel beside the type, so Ptr(Ptr(int, Q_CONST)) together with Q_CONST means const
    // int* const*.
    static Type *Ptr(Type *t, uint32_t q = 0)
    {
        PointerType *p = CDecl_NewPointerType(t);
        p->qual = q;
        return p;
    }
    // A reference is a pointer type marked with Q_REFERENCE; an rvalue reference carries Q_MUTABLE
    // as well. Constness of the referenced type is again passed separately.
    static Type *Ref(Type *t, bool rvalue = false)
    {
        PointerType *p = CDecl_NewPointerType(t);
        p->qual = uint32_t(Q_REFERENCE) | (rvalue ? uint32_t(Q_MUTABLE) : 0u);
        return p;
    }

    ClassType *A = nullptr, *B = nullptr, *C = nullptr;
};

// `qual` belongs to the innermost type, so {intp, Q_CONST} is const int* and not int* const.
struct Target {
    Type *type;
    uint32_t qual;
};

TEST_F(ConvMatchTest, RankingOfTwoSequencesFromOneSource)
{
    Type *intp = Ptr(&stsignedint);
    // When both flags are false the two conversions are indistinguishable, as for int to double
    // against int to long.
    struct Case {
        const char *what;
        Type *source;
        Target a, b;
        bool aBetter, bBetter;
    } cases[] = {
        {"short: int is a promotion, long a conversion",
         &stsignedshort,
         {&stsignedint, 0},
         {&stsignedlong, 0},
         true,
         false},
        {"char: int is a promotion, unsigned int a conversion",
         &stchar,
         {&stsignedint, 0},
         {&stunsignedint, 0},
         true,
         false},
        {"float: double is a promotion, long double a conversion",
         &stfloat,
         {&stdouble, 0},
         {&stlongdouble, 0},
         true,
         false},
        {"int: two conversions are equal", &stsignedint, {&stdouble, 0}, {&stsignedlong, 0}, false, false},
        {"pointer: to void* beats to bool", intp, {&stvoidptr, 0}, {&stbool, 0}, true, false},
        {"pointer: exact beats a qualification adjustment", intp, {intp, 0}, {Ptr(&stsignedint), Q_CONST}, true, false},
        {"pointer to C: to B* beats to A*", Ptr(C), {Ptr(B), 0}, {Ptr(A), 0}, true, false},
        {"pointer to C: to A* beats to void*", Ptr(C), {Ptr(A), 0}, {&stvoidptr, 0}, true, false},
        {"pointer to C: to bool loses against A*", Ptr(C), {&stbool, 0}, {Ptr(A), 0}, false, true},
        {"class C: to B beats to A", C, {B, 0}, {A, 0}, true, false},
    };
    for (const Case &c : cases) {
        ENode *e = LValue(c.source);
        ConvMatch ma, mb;
        // Both conversions must succeed before they are compared, because the comparison reads
        // what they filled in.
        ASSERT_TRUE(CConv_StandardConversion(e, c.a.type, c.a.qual, false, &ma)) << c.what;
        ASSERT_TRUE(CConv_StandardConversion(e, c.b.type, c.b.qual, false, &mb)) << c.what;
        // Asking in both directions also catches a ranking that would call each conversion better
        // than the other.
        EXPECT_EQ(CConv_IsBetterConversion(&ma, &mb), c.aBetter) << c.what;
        EXPECT_EQ(CConv_IsBetterConversion(&mb, &ma), c.bBetter) << c.what;
    }
}

TEST_F(ConvMatchTest, GradesAndQualificationWalk)
{
    Type *intp = Ptr(&stsignedint);
    // An exact match leaves all three flags false. Const may be added at an inner level only if
    // the levels outside it are const too: int** to const int** would allow a const object's
    // address to be stored where an int* is expected, while const int* const* rules that out.
    struct Case {
        const char *what;
        Type *source;
        uint32_t sourceQual;
        Target target;
        bool converts;
        bool promotion, conversion, adjusted;
    } cases[] = {
        {"int to int is exact", &stsignedint, 0, {&stsignedint, 0}, true, false, false, false},
        {"unsigned short to int is a promotion", &stunsignedshort, 0, {&stsignedint, 0}, true, true, false, false},
        {"int to unsigned int is a conversion", &stsignedint, 0, {&stunsignedint, 0}, true, false, true, false},
        {"int* to const int* adds const", intp, 0, {intp, Q_CONST}, true, false, false, true},
        {"const int* to int* drops const", intp, Q_CONST, {intp, 0}, false, false, false, false},
        {"int** to const int** is refused", Ptr(intp), 0, {Ptr(intp), Q_CONST}, false, false, false, false},
        {"int** to const int* const* is allowed",
         Ptr(intp),
         0,
         {Ptr(Ptr(&stsignedint, Q_CONST)), Q_CONST},
         true,
         false,
         false,
         true},
        {"pointer to C to pointer to A is a conversion", Ptr(C), 0, {Ptr(A), 0}, true, false, true, false},
        {"pointer to A to pointer to C is refused", Ptr(A), 0, {Ptr(C), 0}, false, false, false, false},
        {"double to int is a conversion", &stdouble, 0, {&stsignedint, 0}, true, false, true, false},
        {"a pointer does not become an int", intp, 0, {&stsignedint, 0}, false, false, false, false},
        {"void* does not become int* in C++", &stvoidptr, 0, {intp, 0}, false, false, false, false},
    };
    for (const Case &c : cases) {
        ENode *e = LValue(c.source, c.sourceQual);
        ConvMatch m;
        bool converts = CConv_StandardConversion(e, c.target.type, c.target.qual, false, &m);
        EXPECT_EQ(converts, c.converts) << c.what;
        // A refused conversion has no grade, so the flags are compared only if it was expected to
        // succeed and did.
        if (!converts || !c.converts)
            continue;
        EXPECT_EQ(bool(m.promotion), c.promotion) << c.what;
        EXPECT_EQ(bool(m.conversion), c.conversion) << c.what;
        EXPECT_EQ(bool(m.qualAdjusted), c.adjusted) << c.what;
    }
}

TEST_F(ConvMatchTest, NullPointerConstantsAndStringLiterals)
{
    ConvMatch m;
    // Only the literal value 0 is a null pointer constant; the same type with the value 1 is
    // refused below.
    EXPECT_TRUE(CConv_StandardConversion(CExpr_NewIntConst(&stsignedint, 0), Ptr(&stsignedint), 0, false, &m));
    EXPECT_TRUE(m.conversion);
    EXPECT_FALSE(CConv_StandardConversion(CExpr_NewIntConst(&stsignedint, 1), Ptr(&stsignedint), 0, false, &m));

    ENode *s = CExpr_NewENode(ESTRINGCONST);
    s->rtype = Ptr(&stchar);
    s->flags = ENODE_FLAG_CONST;                                           // a literal of const characters
    EXPECT_TRUE(CConv_StandardConversion(s, Ptr(&stchar), 0, false, &m));  // char* from a literal, exact
    EXPECT_FALSE(m.conversion || m.promotion);
    // char and signed char are distinct types, so the exception for literals does not reach signed
    // char*.
    EXPECT_FALSE(CConv_StandardConversion(s, Ptr(&stsignedchar), 0, false, &m));
    // With this option set, the call that succeeded above is refused.
    copts.no_conststringconv = 1;
    EXPECT_FALSE(CConv_StandardConversion(s, Ptr(&stchar), 0, false, &m));
}

TEST_F(ConvMatchTest, ReferenceBinding)
{
    ConvMatch toConst, toPlain, toRvalue;
    ENode *rvalue = RValue(&stsignedint);
    // A temporary value binds to a reference to const but not to a plain one, which needs an
    // lvalue.
    EXPECT_TRUE(CConv_StandardConversion(rvalue, Ref(&stsignedint), Q_CONST, false, &toConst));
    EXPECT_FALSE(CConv_StandardConversion(rvalue, Ref(&stsignedint), 0, false, &toPlain));
    EXPECT_TRUE(CConv_StandardConversion(LValue(&stsignedint), Ref(&stsignedint), 0, false, &toPlain));
    // A reference to non-const binds a short lvalue only with an exact match.
    EXPECT_FALSE(CConv_StandardConversion(LValue(&stsignedshort), Ref(&stsignedint), 0, false, &toPlain));

    copts.experimental = 1;
    ASSERT_TRUE(CConv_StandardConversion(rvalue, Ref(&stsignedint, true), 0, false, &toRvalue));
    EXPECT_TRUE(toRvalue.rvalueBound);
    ASSERT_TRUE(CConv_StandardConversion(rvalue, Ref(&stsignedint), Q_CONST, false, &toConst));
    // For an rvalue source the rvalue reference wins over the reference to const, although both
    // bind.
    EXPECT_TRUE(CConv_IsBetterConversion(&toRvalue, &toConst));
    EXPECT_FALSE(CConv_IsBetterConversion(&toConst, &toRvalue));

    // Of two bindings that differ in top-level cv, the less qualified wins.
    ConvMatch plain, constant;
    copts.experimental = 0;
    ENode *lvalue = LValue(&stsignedint);
    ASSERT_TRUE(CConv_StandardConversion(lvalue, Ref(&stsignedint), 0, false, &plain));
    ASSERT_TRUE(CConv_StandardConversion(lvalue, Ref(&stsignedint), Q_CONST, false, &constant));
    EXPECT_TRUE(CConv_IsBetterConversion(&plain, &constant));
    EXPECT_FALSE(CConv_IsBetterConversion(&constant, &plain));
}

TEST_F(ConvMatchTest, ReferenceCompatibility)
{
    // The reference's type and qualifiers come first, the source's second. The result is 1 for the
    // same type, 2 for a reference to a base of the source's class, and 0 if it cannot bind
    // directly, which includes dropping const.
    EXPECT_EQ(CConv_IsReferenceCompatible(&stsignedint, Q_CONST, &stsignedint, 0), 1);
    EXPECT_EQ(CConv_IsReferenceCompatible(&stsignedint, 0, &stsignedint, Q_CONST), 0);
    EXPECT_EQ(CConv_IsReferenceCompatible(A, 0, C, 0), 2);
    EXPECT_EQ(CConv_IsReferenceCompatible(C, 0, A, 0), 0);
    EXPECT_EQ(CConv_IsReferenceCompatible(&stsignedint, 0, &stsignedlong, 0), 0);
}

}  // namespace
