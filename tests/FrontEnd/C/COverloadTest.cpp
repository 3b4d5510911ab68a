// Overload resolution: which candidate a call or an operator picks, the
// built-in operator candidates, and what an ambiguous choice reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FrontEndFixture.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/COverload.h"

namespace {

// Operators of several characters have token numbers of their own. Single-character operators are
// passed as the character itself, as '+' and ',' are below.
constexpr int16_t kTokEq = 362, kTokLogAnd = 361, kTokShl = 366, kTokAddAssign = 353;

// Runs each test in C++ mode and provides short builders for operands, argument lists and
// enumerations, plus Resolve, which most tests use to get from a name's overload set to the chosen
// function.
class OverloadTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        // Set after the base SetUp, so nothing done there can switch C++ mode off again.
        copts.cplusplus = 1;
    }
    void TearDown() override
    {
        // The options are shared beyond this fixture, so C++ mode must not leak into tests that
        // run later.
        std::memset(&copts, 0, sizeof copts);
        FrontEndTest::TearDown();
    }

    // The value 7 is deliberately not zero: a constant 0 also converts to a pointer, which would
    // make pointer candidates viable.
    static ENode *Value(Type *type) { return CExpr_NewIntConst(type, 7); }
    // Builds an lvalue from a new object that is not entered in any scope, so operands can be made
    // freely without affecting name lookup.
    static ENode *LValue(Type *type)
    {
        Object *o = Alloc<Object>();
        o->otype = ENTRY_KIND_OBJECT;
        o->name = N("v");
        o->type = type;
        return CExpr_NewObjectLValue(o);
    }
    static ENodeList *Args(std::initializer_list<ENode *> nodes)
    {
        // tail points at the link to fill next, which keeps the nodes in call order. An empty list
        // yields null, the form of a call without arguments.
        ENodeList *head = nullptr, **tail = &head;
        for (ENode *n : nodes) {
            *tail = CExpr_NewENodeList(n);
            tail = &(*tail)->next;
        }
        return head;
    }
    // The function of `list` that a call with `args` resolves to.
    static Object *Resolve(ScopeObjectList *list, ENodeList *args, OverloadCallResult *out = nullptr)
    {
        OverloadCallResult local{};
        OverloadCallResult *r = out ? out : &local;
        // The fifth argument is the object expression of a member call; null here means a plain
        // call. The result is null when no candidate is viable, but an ambiguous call still
        // returns one of the tied functions, so callers that care must pass out and look at its
        // ambiguous list.
        CConv_ResolveCall(list, nullptr, args, r, nullptr, false);
        return r->best;
    }
    static ScopeObjectList *Lookup(ScopeRecord *scope, const char *name) { return CScope_FindName(scope, N(name)); }

    // Enters the name in the scope as a type, with signed int as the underlying type, so that both
    // name lookup and diagnostics can refer to it.
    static EnumType *Enum(ScopeRecord *scope, const char *name)
    {
        EnumType *e = Alloc<EnumType>();
        e->kind = TK_ENUM;
        e->size = 4;
        e->underlying = &stsignedint;
        e->name = N(name);
        e->scope = scope;
        CScope_AddTypeName(scope, e->name, e);
        return e;
    }
};

// The three functions share one name and scope, so a single lookup yields all of them and the
// argument type alone decides. A short goes to f(int) by promotion although long and double would
// also accept it, and a float goes to f(double).
TEST_F(OverloadTest, APromotionBeatsAConversionAndAnExactMatchBeatsBoth)
{
    ScopeRecord *g = CScope_GlobalNamespace;
    Object *fi = Func(g, "f", FuncType({&stsignedint}));
    Object *fl = Func(g, "f", FuncType({&stsignedlong}));
    Object *fd = Func(g, "f", FuncType({&stdouble}));
    struct Case {
        Type *arg;
        Object *expected;
    } cases[] = {
        {&stsignedshort, fi},  // promotion to int; conversions to long and double
        {&stsignedchar, fi},  {&stbool, fi},   {&stsignedint, fi},
        {&stsignedlong, fl},  {&stdouble, fd}, {&stfloat, fd},  // floating promotion
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(CError_GetTypeName(c.arg, 0, 0));
        // Reports accumulate, so they are cleared to tie the emptiness check below to this case
        // alone.
        ClearReports();
        EXPECT_EQ(Resolve(Lookup(g, "f"), Args({Value(c.arg)})), c.expected);
        EXPECT_TRUE(Reports().empty());
    }
}

TEST_F(OverloadTest, ArgumentCountsDefaultsAndEllipsisDecideViability)
{
    ScopeRecord *g = CScope_GlobalNamespace;
    FunctionType *withDefault = FuncType({&stsignedint, &stsignedint});
    // The default expression on the second parameter makes it optional: g accepts one or two
    // arguments, and three leave no viable candidate.
    withDefault->args->next->dexpr = CExpr_NewIntConst(&stsignedint, 1);
    Object *two = Func(g, "g", withDefault);
    FunctionType *variadic = FuncType({&stsignedint});
    // The ellipsis is a shared marker recognized by its address, so it is linked in as the last
    // parameter rather than allocated. The parameter before it is still required, which is why h
    // without arguments resolves to nothing.
    variadic->args->next = &CDecl_EllipsisParam;
    Object *var = Func(g, "h", variadic);
    Func(g, "k", FuncType({CDecl_NewPointerType(&stsignedint)}));

    EXPECT_EQ(Resolve(Lookup(g, "g"), Args({Value(&stsignedint)})), two);
    EXPECT_EQ(Resolve(Lookup(g, "g"), Args({Value(&stsignedint), Value(&stsignedint)})), two);
    EXPECT_EQ(Resolve(Lookup(g, "g"), Args({Value(&stsignedint), Value(&stsignedint), Value(&stsignedint)})), nullptr);
    EXPECT_EQ(Resolve(Lookup(g, "h"), Args({Value(&stsignedint), Value(&stdouble), Value(&stsignedint)})), var);
    EXPECT_EQ(Resolve(Lookup(g, "h"), Args({})), nullptr);
    // No viable candidate: nothing chosen, nothing reported (the caller
    // says the call does not match).
    EXPECT_EQ(Resolve(Lookup(g, "k"), Args({Value(&stsignedint)})), nullptr);
    EXPECT_TRUE(Reports().empty());
    // The constant 0 converts to a pointer.
    EXPECT_NE(Resolve(Lookup(g, "k"), Args({CExpr_NewIntConst(&stsignedint, 0)})), nullptr);
}

// Converting int to long and int to double rank equally, so neither function is better.
TEST_F(OverloadTest, AnAmbiguousCallIsReportedWithItsArgumentsAndCandidates)
{
    ScopeRecord *g = CScope_GlobalNamespace;
    Object *fl = Func(g, "f", FuncType({&stsignedlong}));
    Object *fd = Func(g, "f", FuncType({&stdouble}));
    OverloadCallResult out{};
    Object *best = Resolve(Lookup(g, "f"), Args({Value(&stsignedint)}), &out);
    // Either function may be returned as best, because the test does not depend on the order of
    // candidates. The other one must then be the single entry in the ambiguous list.
    ASSERT_TRUE(best == fl || best == fd);
    ASSERT_NE(out.ambiguous, nullptr);
    EXPECT_EQ(out.ambiguous->next, nullptr);
    EXPECT_NE(out.ambiguous->object, best);
    // One report covers the whole ambiguity, and its text lists both candidates, so the checks
    // below read the first report only.
    ASSERT_EQ(Numbers(), std::vector<int>{293});
    const std::string text = Reports()[0].text;
    EXPECT_NE(text.find("function call 'f(int)' is ambiguous"), std::string::npos) << text;
    EXPECT_NE(text.find("f(long)"), std::string::npos) << text;
    EXPECT_NE(text.find("f(double)"), std::string::npos) << text;
}

// The global f(int) cannot take an S pointer, so ordinary lookup alone finds nothing viable. The
// argument-dependent lookup extends that set with the functions of namespace N, found through the
// class the pointer refers to.
TEST_F(OverloadTest, ACallFindsFunctionsOfTheArgumentsNamespaces)
{
    ScopeRecord *g = CScope_GlobalNamespace;
    ScopeRecord *n = Namespace(g, "N");
    ClassType *s = Class(n, "S");
    Func(g, "f", FuncType({&stsignedint}));
    Object *nf = Func(n, "f", FuncType({CDecl_NewPointerType(s)}));
    // The same list goes to the lookup, which takes the namespaces from its types, and then to the
    // resolution.
    ENodeList *args = Args({LValue(CDecl_NewPointerType(s))});
    EXPECT_EQ(Resolve(Lookup(g, "f"), args), nullptr);
    ScopeObjectList *all = CScope_ArgumentDependentLookup(Lookup(g, "f"), N("f"), args);
    EXPECT_EQ(Resolve(all, args), nf);
}

TEST_F(OverloadTest, MemberCallsGradeTheObjectAndStaticMembersTakeNone)
{
    ScopeRecord *g = CScope_GlobalNamespace;
    ClassType *c = Class(g, "C");
    // Builds a member taking one int. The non-static form has the object pointer as a leading
    // parameter and carries the method flag; the static form has the int parameter alone.
    auto member = [&](bool isStatic) {
        MemberFunctionType *t = Alloc<MemberFunctionType>();
        t->kind = TK_FUNC;
        t->result = &stvoid;
        t->flags = isStatic ? 0u : uint32_t(FUNC_FLAGS_METHOD);
        t->isStatic = isStatic;
        t->theclass = c;
        FunctionParam *self = CDecl_NewFuncParam();
        self->type = CDecl_NewPointerType(c);
        FunctionParam *p = CDecl_NewFuncParam();
        p->type = &stsignedint;
        if (isStatic) {
            t->args = p;
        } else {
            self->next = p;
            t->args = self;
        }
        return Func(c->members, isStatic ? "s" : "m", t);
    };
    Object *m = member(false);
    Object *st = member(true);
    ENodeList *args = Args({Value(&stsignedint)});
    OverloadCallResult out{};
    // The object travels separately from the argument list, so args holds just the int although m
    // has two parameters.
    CConv_ResolveCall(Lookup(c->members, "m"), nullptr, args, &out, LValue(c), false);
    EXPECT_EQ(out.best, m);
    // Without an object expression a non-static member is not viable.
    CConv_ResolveCall(Lookup(c->members, "m"), nullptr, args, &out, nullptr, false);
    // out still held m from the call before, so this also checks that a failed resolution clears
    // the previous choice.
    EXPECT_EQ(out.best, nullptr);
    CConv_ResolveCall(Lookup(c->members, "s"), nullptr, args, &out, nullptr, false);
    EXPECT_EQ(out.best, st);
}

// First looks for the pair (E, E) among the generated candidates, then checks that the complete
// operator resolution settles on a built-in operator.
TEST_F(OverloadTest, EnumerationsFindTheBuiltInCandidates)
{
    ScopeRecord *g = CScope_GlobalNamespace;
    EnumType *e = Enum(g, "E");
    OverloadCandidate *list = CConv_AddBuiltinBinaryCandidates(nullptr, kTokEq, LValue(e), LValue(e));
    bool sameEnum = false;
    for (OverloadCandidate *c = list; c; c = c->next)
        sameEnum = sameEnum || (c->type1 == e && c->type2 == e);
    EXPECT_TRUE(sameEnum);

    // The enumeration pair wins over the promoted arithmetic pairs; the
    // operands stay as they are.
    OverloadOperatorResult out{};
    ENode *l = LValue(e), *r = LValue(e);
    ASSERT_TRUE(CConv_OverloadedOperator(kTokEq, l, r, &out));
    // A null call means that no operator function was chosen. The operands are compared by
    // pointer, so even an equivalent converted copy would fail.
    EXPECT_EQ(out.call, nullptr);
    EXPECT_EQ(out.left, l);
    EXPECT_EQ(out.right, r);
    EXPECT_TRUE(Reports().empty());

    // Without a class or enumeration operand overloading does not apply.
    EXPECT_FALSE(CConv_OverloadedOperator(kTokEq, Value(&stsignedint), Value(&stsignedint), &out));
}

// Checks how many candidates an operator gets and of which types. Four promoted types on each side
// make 16 pairs for a shift, && gets a single pair, and the comma operator gets none.
TEST_F(OverloadTest, BuiltInCandidatesFollowTheOperator)
{
    ScopeRecord *g = CScope_GlobalNamespace;
    EnumType *e = Enum(g, "E");
    auto count = [](OverloadCandidate *list) {
        int n = 0;
        for (; list; list = list->next)
            ++n;
        return n;
    };
    // Shifts pair the promoted integral types only; && takes bool twice.
    EXPECT_EQ(count(CConv_AddBuiltinBinaryCandidates(nullptr, kTokShl, LValue(e), Value(&stsignedint))), 4 * 4);
    OverloadCandidate *logical = CConv_AddBuiltinBinaryCandidates(nullptr, kTokLogAnd, LValue(e), LValue(e));
    // Stops the test on a wrong count, since an empty list would make the next line read through
    // null.
    ASSERT_EQ(count(logical), 1);
    EXPECT_EQ(logical->type1, CParser_GetBoolType());
    EXPECT_EQ(count(CConv_AddBuiltinBinaryCandidates(nullptr, ',', LValue(e), LValue(e))), 0);
    // Pointer arithmetic pairs the pointer with the target's ptrdiff_t,
    // which is long.
    Type *ptr = CDecl_NewPointerType(&stsignedint);
    // The right operand is an enumeration, yet the candidate must name long, so the pair comes
    // from the operator's own rule and not from the operand's type.
    for (int16_t token : {int16_t('+'), int16_t('-'), int16_t('['), kTokAddAssign}) {
        bool found = false;
        for (OverloadCandidate *c = CConv_AddBuiltinBinaryCandidates(nullptr, token, LValue(ptr), LValue(e)); c;
             c = c->next)
            found |= c->type1 == ptr && c->type2 == &stsignedlong;
        EXPECT_TRUE(found) << token;
    }
    // A duplicate pair is added once.
    OverloadCandidate *once = CConv_AddBuiltinCandidate(nullptr, LValue(e), e, 0, LValue(e), e, 0);
    // A candidate that is added becomes the new head of the list, so getting the same head back
    // means that nothing was added.
    EXPECT_EQ(CConv_AddBuiltinCandidate(once, LValue(e), e, 0, LValue(e), e, 0), once);
    // A function taking exactly the two enumerations suppresses the built-in
    // candidate.
    OverloadCandidate *user = Alloc<OverloadCandidate>();
    // Only the function is filled in on this candidate, so the suppression has to come from
    // comparing the function's parameter types with the two enumerations.
    user->object = Func(g, "eq", FuncType({e, e}));
    EXPECT_EQ(CConv_AddBuiltinCandidate(user, LValue(e), e, 0, LValue(e), e, 0), user);
}

// The candidates differ only in their template origin, because the conversion from int to int is
// the same for each.
TEST_F(OverloadTest, ANonTemplateBeatsAnInstanceWithEqualSequences)
{
    ScopeRecord *g = CScope_GlobalNamespace;
    auto candidate = [&](Object *templ) {
        // The built-in helper is used to obtain a finished conversion sequence; setting object and
        // templ afterwards turns the result into a function candidate.
        OverloadCandidate *c =
            CConv_AddBuiltinCandidate(nullptr, Value(&stsignedint), &stsignedint, 0, nullptr, nullptr, 0);
        c->object = Func(g, "f", FuncType({&stsignedint}));
        c->templ = templ;
        return c;
    };
    OverloadCandidate *plain = candidate(nullptr);
    OverloadCandidate *instance = candidate(Func(g, "t", FuncType({})));
    EXPECT_TRUE(CConv_IsBetterCandidate(plain, instance, 0));
    EXPECT_FALSE(CConv_IsBetterCandidate(instance, plain, 0));
    // Two equal non-templates do not beat each other. The comparison is strict, which is how a tie
    // can be recognized as an ambiguity.
    EXPECT_FALSE(CConv_IsBetterCandidate(plain, candidate(nullptr), 0));
}

// Selects directly from two hand-made candidates, long and double, that an enumeration operand
// converts to equally well. With no argument list to print, the report has number 100 instead of
// 293 and uses the given operator name.
TEST_F(OverloadTest, AnAmbiguityWithoutArgumentsNamesTheOverloadedFunction)
{
    ScopeRecord *g = CScope_GlobalNamespace;
    EnumType *e = Enum(g, "E");
    OverloadCandidate *a = CConv_AddBuiltinCandidate(nullptr, LValue(e), &stsignedlong, 0, nullptr, nullptr, 0);
    OverloadCandidate *b = CConv_AddBuiltinCandidate(a, LValue(e), &stdouble, 0, nullptr, nullptr, 0);
    // A differing head shows that the second candidate was added, so the selection really has two
    // to choose between.
    ASSERT_NE(b, a);
    CConv_SelectBestCandidate(b, 0, N("operator-"), nullptr, nullptr);
    ASSERT_EQ(Numbers(), std::vector<int>{100});
    EXPECT_NE(Reports()[0].text.find("operator-(long)"), std::string::npos) << Reports()[0].text;
    EXPECT_NE(Reports()[0].text.find("operator-(double)"), std::string::npos) << Reports()[0].text;
}

}  // namespace
