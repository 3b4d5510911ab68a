/*
 * Checks how pointers to members are declared, built as constants, converted, compared and used to
 * reach members. The fixture's setup declares one shared set of classes and variables, and each
 * test then feeds short expressions through the real lexer and parser and examines the resulting
 * tree nodes. Types are fetched back from the global scope by variable name, so the declared names
 * are part of what the tests depend on. Diagnostics are compared by number, and tests that provoke
 * several clear the list between steps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "FrontEnd/Common/MemPool.h"
#include "tests/FrontEnd/C/CompileDoubles.h"
#include "tests/FrontEnd/C/DeclarationSource.h"
#include "tests/FrontEnd/C/FrontEndFixture.h"

namespace {

// Classes and member-pointer variables declared from source text, then
// expressions over them parsed through the real token stream.
class MemberPointerTest : public FrontEndTest {
protected:
    // The C++ option and the real token stream must be on before the declarations are read. In D
    // the table pointer takes bytes 0 to 3, P 4 to 11, B 12 to 19, and d sits at 20; the expected
    // values in the tests follow from this layout, so a new member or base here shifts them.
    void SetUp() override
    {
        FrontEndTest::SetUp();
        copts.cplusplus = 1;
        CompileDoubles_UseRealTokens();
        Declare("struct B { int b0; int b1; void h(); };\n"
                "struct P { int p0; int p1; };\n"
                "struct D : P, B { int d; void f(); void f(int); int k(int) const; virtual void v(); void g(); };\n"
                "struct A { int a; void fa(); };\n"
                "struct V : virtual A { int w; };\n"
                "D *pd; D od; int D::*pm; int B::*pbm; void (D::*pf)(); int (D::*pk)(int) const;\n"
                "void (D::*pf2)(); void (B::*pbf)(); int A::*pam;\n");
        // Tests compare the entire list of report numbers, so each has to begin with an empty one.
        ClearReports();
    }
    // The token switch and the options are globals that outlive the fixture object, so they are
    // put back here for the tests that run next.
    void TearDown() override
    {
        lexer_reset_lookahead();
        CDecl_ResetState();
        CompileDoubles::realTokens = false;
        std::memset(&copts, 0, sizeof copts);
        FrontEndTest::TearDown();
    }
    void Declare(const std::string &text) { DeclareSource("t.cpp", text, 1000); }
    // Each call drops buffered tokens and lookahead first, so one expression can't leak into the
    // next and calls may follow each other freely. The added semicolon gives the parser a token to
    // stop at; finding it as the current token afterwards proves that the whole text was consumed.
    ENode *Parse(const std::string &text)
    {
        CPrep_FreeTokenBuffer();
        CPrep_InitTokenBuffer();
        lexer_reset_lookahead();
        std::string whole = text + " ;";
        // The text is copied out of the local string, which dies on return. The terminating zero
        // is copied too but isn't counted in the length given to the lexer.
        char *copy = static_cast<char *>(Mem_GlobalAlloc(uint32_t(whole.size() + 1)));
        std::memcpy(copy, whole.c_str(), whole.size() + 1);
        EXPECT_NE(lexer_push_string("t.cpp", copy, uint32_t(whole.size()), false), nullptr);
        // The parser starts from the current token, so the first one has to be read before it is
        // called.
        CurTokenCode = CPrep_NextToken();
        ENode *e = CExpr_ParseExpression();
        EXPECT_EQ(CurTokenCode, ';') << text;
        return e;
    }
    // A name can have several entries in the scope; the first that is an object wins, and null
    // means there was none.
    static Object *Global(const char *name)
    {
        for (ScopeObjectList *l = CScope_FindName(CScope_GlobalNamespace, N(name)); l; l = l->next)
            if (CScope_EntryKind(l->object) == ENTRY_OBJECT)
                return static_cast<Object *>(l->object);
        return nullptr;
    }
    // Gives null for an unknown name and also for a variable of another type, such as a pointer to
    // a member pointer.
    static MemberPointerType *TypeOf(const char *name)
    {
        Object *o = Global(name);
        return o && o->type->kind == TK_MEMBERPOINTER ? static_cast<MemberPointerType *>(o->type) : nullptr;
    }
    static ClassType *Class(const char *name)
    {
        Type *t = CScope_FindLocalTypeName(CScope_GlobalNamespace, N(name));
        return t && t->kind == TK_CLASS ? static_cast<ClassType *>(t) : nullptr;
    }
    // Counts one report number and ignores the others, for cases where further reports don't
    // matter.
    static int Count(int number)
    {
        int n = 0;
        for (int m : Numbers())
            n += m == number;
        return n;
    }
    // True only for a direct call of a named function. The node kind is tested first, because the
    // callee is read only once the node is known to be a call.
    static bool Calls(const ENode *e, const char *helper)
    {
        return e->type == EFUNCCALL && e->left->type == EOBJREF && e->left->object->name &&
               std::strcmp(e->left->object->name->text, helper) == 0;
    }
    // Counts the arguments as passed, including those the compiler puts in front of the written
    // ones.
    static int Args(const ENode *call)
    {
        int n = 0;
        for (ENodeList *a = call->args; a; a = a->next)
            ++n;
        return n;
    }
};

TEST_F(MemberPointerTest, DeclaratorsBuildTheRecords)
{
    ASSERT_EQ(Numbers(), std::vector<int>{});
    MemberPointerType *m = TypeOf("pm");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->size, 4u);
    EXPECT_EQ(m->ty1, static_cast<Type *>(&stsignedint));
    EXPECT_EQ(m->ty2, Class("D"));

    // The function reached through the pointer carries the two hidden
    // parameters; the first has the member function's const.
    MemberPointerType *k = TypeOf("pk");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->size, 12u);
    ASSERT_EQ(k->ty1->kind, TK_FUNC);
    auto *f = static_cast<FunctionType *>(k->ty1);
    EXPECT_TRUE(f->flags & FUNC_FLAGS_MEMBER_POINTER);
    ASSERT_NE(f->args, nullptr);
    // The first hidden parameter is masked down to const and volatile, so other qualifier bits on
    // it are tolerated; the second must have const and nothing else.
    EXPECT_EQ(f->args->qual & (Q_CONST | Q_VOLATILE), uint32_t(Q_CONST));
    ASSERT_NE(f->args->next, nullptr);
    EXPECT_EQ(f->args->next->qual, uint32_t(Q_CONST));
    ASSERT_NE(f->args->next->next, nullptr);
    EXPECT_EQ(f->args->next->next->type, static_cast<Type *>(&stsignedint));
    EXPECT_EQ(f->args->next->next->next, nullptr);

    // `void ()` has no parameter left behind the hidden ones.
    auto *g = static_cast<FunctionType *>(TypeOf("pf")->ty1);
    EXPECT_EQ(g->args->next->next, nullptr);

    Declare("int *D::*ppm; int D::* const cpm = 0; int D::**pp;");
    EXPECT_EQ(Numbers(), std::vector<int>{});
    ASSERT_NE(TypeOf("ppm"), nullptr);
    EXPECT_EQ(TypeOf("ppm")->ty1->kind, TK_POINTER);
    EXPECT_EQ(TypeOf("cpm")->qual & Q_CONST, uint32_t(Q_CONST));
    // The variable is an ordinary pointer whose target is a member pointer, so it is looked up as
    // an object and its target is checked.
    Object *pp = Global("pp");
    ASSERT_NE(pp, nullptr);
    ASSERT_EQ(pp->type->kind, TK_POINTER);
    EXPECT_EQ(static_cast<PointerType *>(pp->type)->target->kind, TK_MEMBERPOINTER);
}

TEST_F(MemberPointerTest, ConstQualifiedStaticMembersAreRefused)
{
    Declare("struct S { static void f() const; void g() const; };");
    EXPECT_EQ(Numbers(), std::vector<int>{285});
}

struct ConstantRow {
    const char *member;  // "&C::m" operand
    int64_t value;       // offset + 1
    const char *cls;
};

// Zero is kept for the null pointer, so a member at offset 0 is stored as 1. An inherited member
// belongs to the class that declares it: &D::b1 has type "member of B" and value 4 + 1 = 5, not
// its place in D. For &D::d the offset is 20, giving 21.
TEST_F(MemberPointerTest, DataMemberConstantsAreOffsetPlusOne)
{
    const ConstantRow rows[] = {
        {"&P::p0", 1, "P"}, {"&P::p1", 5, "P"}, {"&B::b0", 1, "B"}, {"&D::b1", 5, "B"}, {"&D::d", 21, "D"},
    };
    for (const ConstantRow &row : rows) {
        ENode *e = CMemPtr_ResolveObjAccess(Parse(row.member), nullptr, 0, true, false);
        ASSERT_EQ(e->type, EINTCONST) << row.member;
        EXPECT_EQ(CInt64_GetLongLong(e->intval), row.value) << row.member;
        ASSERT_EQ(e->rtype->kind, TK_MEMBERPOINTER) << row.member;
        EXPECT_EQ(static_cast<MemberPointerType *>(e->rtype)->ty2, Class(row.cls)) << row.member;
    }
    EXPECT_EQ(Numbers(), std::vector<int>{});
}

TEST_F(MemberPointerTest, MemberFunctionConstantsAreStaticRecords)
{
    ENode *e = CMemPtr_ResolveObjAccess(Parse("&D::g"), nullptr, 0, true, false);
    ASSERT_EQ(e->type, EINDIRECT);
    ASSERT_EQ(e->left->type, EOBJREF);
    Object *o = e->left->object;
    EXPECT_EQ(o->sclass, SCLASS_STATIC);
    ASSERT_EQ(o->type->kind, TK_MEMBERPOINTER);
    EXPECT_EQ(o->type->size, 12u);
    EXPECT_TRUE(CParser_IsSameMemberType(static_cast<MemberPointerType *>(o->type)->ty1, TypeOf("pf")->ty1));

    // An overloaded name needs its target; without one it is ambiguous.
    CMemPtr_ResolveObjAccess(Parse("&D::f"), nullptr, 0, true, false);
    EXPECT_EQ(Numbers(), std::vector<int>{100});
    ClearReports();
    // The target type picks f() from the two overloads.
    ENode *chosen = CConv_ImplicitConvert(Parse("&D::f"), TypeOf("pf"), 0, true);
    EXPECT_EQ(Numbers(), std::vector<int>{});
    EXPECT_EQ(chosen->rtype->kind, TK_MEMBERPOINTER);
    // D::k returns int, takes an int and is const, so it can't match a pointer to void ().
    CConv_ImplicitConvert(Parse("&D::k"), TypeOf("pf"), 0, true);
    EXPECT_EQ(Count(110), 1);
}

TEST_F(MemberPointerTest, NamingAMemberFunctionWithoutAmpersandWarnsOnce)
{
    copts.cpp_extensions = 0;
    CConv_ImplicitConvert(Parse("D::g"), TypeOf("pf"), 0, true);
    EXPECT_EQ(Numbers(), std::vector<int>{232});
    ClearReports();
    CConv_ImplicitConvert(Parse("&D::g"), TypeOf("pf"), 0, true);
    EXPECT_EQ(Numbers(), std::vector<int>{});
    // With the extensions on the plain name is accepted as it is.
    copts.cpp_extensions = 1;
    CConv_ImplicitConvert(Parse("D::g"), TypeOf("pf"), 0, true);
    EXPECT_EQ(Numbers(), std::vector<int>{});
}

TEST_F(MemberPointerTest, ConversionsAlongBasePaths)
{
    // B lies at offset 12 in D, behind the table pointer and P.
    ENode *c = CConv_ImplicitConvert(CExpr_NewIntConst(TypeOf("pbm"), 5), TypeOf("pm"), 0, true);
    ASSERT_EQ(c->type, EINTCONST);
    EXPECT_EQ(CInt64_GetLongLong(c->intval), 17);
    EXPECT_EQ(c->rtype, static_cast<Type *>(TypeOf("pm")));
    // Null has to stay null: adding the base offset here would turn it into 12, a valid-looking
    // member.
    c = CMemPtr_Convert(CExpr_NewIntConst(TypeOf("pbm"), 0), TypeOf("pbm"), TypeOf("pm"), true);
    EXPECT_EQ(CInt64_GetLongLong(c->intval), 0);
    // A variable is tested against null at run time.
    c = CConv_ImplicitConvert(Parse("pbm"), TypeOf("pm"), 0, true);
    ASSERT_EQ(c->type, ETYPCON);
    EXPECT_EQ(c->left->type, ECOND);
    // Member-function pointers are adjusted by the runtime helper.
    c = CConv_ImplicitConvert(Parse("pbf"), TypeOf("pf"), 0, true);
    // The helper call yields an address, and the indirection reads the converted record from it.
    ASSERT_EQ(c->type, EINDIRECT);
    EXPECT_TRUE(Calls(c->left, "__ptmf_cast"));
    EXPECT_EQ(Numbers(), std::vector<int>{});

    // Through a virtual base there is no fixed offset.
    Declare("int V::*pvm;");
    CConv_ImplicitConvert(Parse("pam"), TypeOf("pvm"), 0, true);
    EXPECT_EQ(Numbers(), std::vector<int>{148});
    ClearReports();
    // A pointer to a member of the derived class does not convert to the base's implicitly.
    CConv_ImplicitConvert(Parse("pm"), TypeOf("pbm"), 0, true);
    EXPECT_EQ(Numbers(), std::vector<int>{110});
    ClearReports();
    // Nor does a member-function record to a data member pointer, even by a cast.
    CConv_Convert(Parse("&D::g"), TypeOf("pm"), 0, true, true);
    EXPECT_EQ(Numbers(), std::vector<int>{148});
}

TEST_F(MemberPointerTest, Comparisons)
{
    ENode *e = Parse("pf == 0");
    // The test helper answers whether the pointer is set, so equality with null is its negation.
    // Comparing two records works alike: != is the bare helper call and == wraps it in a logical
    // not.
    ASSERT_EQ(e->type, ELOGNOT);
    EXPECT_TRUE(Calls(e->left, "__ptmf_test"));
    e = Parse("pf != pf2");
    EXPECT_TRUE(Calls(e, "__ptmf_cmpr"));
    EXPECT_EQ(Args(e), 2);
    e = Parse("pf == &D::g");
    ASSERT_EQ(e->type, ELOGNOT);
    EXPECT_TRUE(Calls(e->left, "__ptmf_cmpr"));
    // Data member pointers compare as unsigned long values.
    e = Parse("pm == 0");
    EXPECT_EQ(e->type, EEQU);
    EXPECT_EQ(e->left->rtype, static_cast<Type *>(&stunsignedlong));
    // The member at offset 0 is stored as 1, so it differs from null and the comparison folds to
    // 1.
    e = Parse("&P::p0 != 0");
    ASSERT_EQ(e->type, EINTCONST);
    EXPECT_EQ(CInt64_GetLongLong(e->intval), 1);
    EXPECT_EQ(Numbers(), std::vector<int>{});
    // Only a zero constant serves as a null member pointer; 1 is refused.
    Parse("pm == 1");
    EXPECT_EQ(Numbers(), std::vector<int>{45});
}

TEST_F(MemberPointerTest, AccessThroughMemberPointers)
{
    ENode *e = Parse("od.*pm");
    ASSERT_EQ(e->type, EINDIRECT);
    EXPECT_EQ(e->rtype, static_cast<Type *>(&stsignedint));
    // The pointer names a member of B while the object is a D, so the access has to go through the
    // base class.
    e = Parse("pd->*pbm");
    ASSERT_EQ(e->type, EINDIRECT);
    EXPECT_EQ(e->rtype, static_cast<Type *>(&stsignedint));
    EXPECT_EQ(Numbers(), std::vector<int>{});

    // A call goes to __ptmf_scall with the object's address and the
    // pointer's address in front of the arguments.
    e = Parse("(pd->*pk)(1)");
    ASSERT_TRUE(Calls(e, "__ptmf_scall"));
    // Two hidden arguments and the written 1 make three.
    EXPECT_EQ(Args(e), 3);
    EXPECT_EQ(e->rtype, static_cast<Type *>(&stsignedint));
    EXPECT_EQ(e->args->node->rtype->kind, TK_POINTER);
    EXPECT_EQ(e->args->next->node->rtype, static_cast<Type *>(&stvoidptr));
    EXPECT_EQ(Numbers(), std::vector<int>{});
    // The parameter count is checked against the written arguments: pk takes one and gets two.
    Parse("(od.*pk)(1, 2)");
    EXPECT_EQ(Numbers(), std::vector<int>{63});
    ClearReports();
    Parse("od.*1");
    EXPECT_EQ(Numbers(), std::vector<int>{45});
    ClearReports();
    // U is unrelated to D, so a pointer to a member of D can't be applied to a U object.
    Declare("struct U { int u; }; int U::*pu; U ou;");
    Parse("ou.*pm");
    EXPECT_EQ(Numbers(), std::vector<int>{47});
}

}  // namespace
