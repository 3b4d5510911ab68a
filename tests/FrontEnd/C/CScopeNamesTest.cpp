// Qualified names and using-declarations read from source text through the
// real token stream, against scopes built by hand: what each entry point
// finds, where it leaves the token stream, and what it reports.
#include "FrontEnd/C/CScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "FrontEndFixture.h"
#include "tests/FrontEnd/C/CompileDoubles.h"

namespace {

class NamesTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        CompileDoubles_UseRealTokens();
        copts.cplusplus = 1;
        g = CScope_GlobalNamespace;
        n = Namespace(g, "N");
        m = Namespace(g, "M");
        Using(n, m);
        gx = Var(g, "x");
        nx = Var(n, "x");
        my = Var(m, "y");
    }
    void TearDown() override
    {
        CompileDoubles::realTokens = false;
        lexer_reset_lookahead();
        lexer_reset_keywords();
        std::memset(&copts, 0, sizeof copts);
        FrontEndTest::TearDown();
    }

    void Source(const std::string &text)
    {
        CPrep_FreeTokenBuffer();
        CPrep_InitTokenBuffer();
        lexer_reset_lookahead();
        std::string whole = text + " ;";
        char *copy = static_cast<char *>(Mem_GlobalAlloc(std::uint32_t(whole.size() + 1)));
        std::memcpy(copy, whole.c_str(), whole.size() + 1);
        ASSERT_NE(lexer_push_string("t.cpp", copy, std::uint32_t(whole.size()), false), nullptr);
        CurTokenCode = CPrep_NextToken();
    }

    // The object an expression name denotes; the whole text must be read.
    Object *ExprObject(const std::string &text)
    {
        Source(text);
        LookupResult r{};
        bool ok = CScope_ParseExpressionName(&r);
        EXPECT_EQ(CurTokenCode, ';') << text;
        if (!ok || !r.objectList)
            return nullptr;
        return static_cast<Object *>(r.objectList->object);
    }

    ScopeRecord *g = nullptr, *n = nullptr, *m = nullptr;
    Object *gx = nullptr, *nx = nullptr, *my = nullptr;
};

TEST_F(NamesTest, ExpressionNamesFollowTheirQualifiers)
{
    EXPECT_EQ(ExprObject("x"), gx);
    EXPECT_EQ(ExprObject("::x"), gx);
    EXPECT_EQ(ExprObject("N::x"), nx);
    EXPECT_EQ(ExprObject("::N::x"), nx);
    EXPECT_EQ(ExprObject("N::y"), my);  // through N's using-directive
    EXPECT_EQ(ExprObject("M::y"), my);
    EXPECT_TRUE(Reports().empty());

    // An unqualified name that is not declared is no error here.
    Source("zz");
    LookupResult r{};
    EXPECT_TRUE(CScope_ParseExpressionName(&r));
    EXPECT_EQ(r.name, N("zz"));
    EXPECT_EQ(r.scope, CScope_Current);
    EXPECT_EQ(r.objectList, nullptr);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(NamesTest, AGlobalQualifierSkipsALocalOfTheSameName)
{
    ScopeRecord *block = CScope_NewNamespace(nullptr, false);
    block->parent = n;
    Object *local = Var(block, "x");
    ScopeState saved{};
    CScope_SaveScope(&saved);
    CScope_Current = block;
    EXPECT_EQ(ExprObject("x"), local);
    EXPECT_EQ(ExprObject("::x"), gx);
    EXPECT_EQ(ExprObject("y"), my);  // the enclosing N's directive counts
    CScope_RestoreScope(&saved);
}

TEST_F(NamesTest, FailedNamesReportAndLeaveTheOffendingToken)
{
    struct Case {
        const char *text;
        int number;
        int16_t current;  // the token left current
    } cases[] = {
        {"Q::x", 41, CTOK_IDENT},  // the last identifier of the name
        {"N::z", 41, CTOK_IDENT},    {"N", 222, CTOK_IDENT},   {"N < 1", 222, '<'},
        {"::3", 8, CTOK_INTEGER},    {"x::y", 41, CTOK_IDENT},  // a value is passed over as a qualifier
        {"N::M::y", 41, CTOK_IDENT},                            // a qualified search does not climb out of N
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ClearReports();
        Source(c.text);
        LookupResult r{};
        EXPECT_FALSE(CScope_ParseExpressionName(&r));
        EXPECT_EQ(Numbers(), std::vector<int>{c.number});
        EXPECT_EQ(CurTokenCode, c.current);
    }
}

TEST_F(NamesTest, NamespaceNamesDirectivesAndAliases)
{
    Source("N");
    EXPECT_EQ(CScope_ParseNamespaceName(g), n);
    Source("::M");
    EXPECT_EQ(CScope_ParseNamespaceName(n), m);
    ScopeRecord *inner = Namespace(m, "In");
    Source("N::In");  // through N's using-directive for M
    EXPECT_EQ(CScope_ParseNamespaceName(g), inner);
    EXPECT_TRUE(Reports().empty());
    Source("N::M");  // not outwards from N
    EXPECT_EQ(CScope_ParseNamespaceName(g), n);
    EXPECT_EQ(Numbers(), std::vector<int>{41});
    ClearReports();

    // A directive given twice leaves one node; one for a namespace inside
    // itself is refused.
    Source("M");
    CScope_ParseUsingDirective(g);
    Source("M");
    CScope_ParseUsingDirective(g);
    int nodes = 0;
    for (ScopeUsingNode *u = g->usingList; u; u = u->next)
        nodes += u->nspace == m;
    EXPECT_EQ(nodes, 1);
    EXPECT_TRUE(Reports().empty());
    Source("N");
    CScope_ParseUsingDirective(n);
    EXPECT_EQ(Numbers(), std::vector<int>{222});

    // The alias enters a namespace entry without a scope of its own; the
    // same alias again is accepted, another target is a redeclaration.
    ClearReports();
    Source("A = N");
    CScope_ParseNamespaceAlias(N("A"));
    EXPECT_EQ(CurTokenCode, ';');
    ScopeObjectList *alias = CScope_FindLocalName(g, N("A"));
    ASSERT_NE(alias, nullptr);
    ASSERT_EQ(CScope_EntryKind(alias->object), ENTRY_NAMESPACE);
    EXPECT_EQ(static_cast<NamespaceEntry *>(alias->object)->nspace, n);
    Source("A = N");
    CScope_ParseNamespaceAlias(N("A"));
    EXPECT_TRUE(Reports().empty());
    Source("A = M");
    CScope_ParseNamespaceAlias(N("A"));
    EXPECT_EQ(Numbers(), std::vector<int>{23});
    EXPECT_EQ(ExprObject("A::x"), nx);
}

TEST_F(NamesTest, UsingDeclarationsEnterAliasesOnce)
{
    Object *f1 = Func(n, "f", FuncType({&stsignedint}));
    Object *f2 = Func(n, "f", FuncType({&stdouble}));
    ScopeRecord *other = Namespace(g, "O");
    Source("N::f");
    CScope_ParseUsingDeclaration(other, 0);
    EXPECT_EQ(CurTokenCode, ';');
    auto targets = [&] {
        std::vector<Object *> out;
        for (ScopeObjectList *l = CScope_FindLocalName(other, N("f")); l; l = l->next) {
            auto *o = static_cast<Object *>(l->object);
            EXPECT_EQ(o->datatype, DATA_KIND_ALIAS);
            out.push_back(CParser_ResolveAlias(o));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<Object *> both{f1, f2};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(targets(), both);
    // The same declaration again adds nothing.
    Source("N::f");
    CScope_ParseUsingDeclaration(other, 0);
    EXPECT_EQ(targets(), both);
    EXPECT_TRUE(Reports().empty());

    // Typedefs are copied, once.
    TypedefEntry *td = Alloc<TypedefEntry>();
    td->kind = ENTRY_TYPEDEF;
    td->type = &stsignedlong;
    td->name = N("L");
    CScope_AddObject(n, td->name, td);
    for (int i = 0; i < 2; ++i) {
        Source("N::L");
        CScope_ParseUsingDeclaration(other, 0);
    }
    ScopeObjectList *l = CScope_FindLocalName(other, N("L"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->next, nullptr);
    EXPECT_EQ(static_cast<TypedefEntry *>(l->object)->type, &stsignedlong);

    // An unqualified name names nothing to bring in.
    Source("x");
    CScope_ParseUsingDeclaration(other, 0);
    EXPECT_EQ(Numbers(), std::vector<int>{101});
}

TEST_F(NamesTest, TypeNamesAndDeclaratorNames)
{
    TypedefEntry *td = Alloc<TypedefEntry>();
    td->kind = ENTRY_TYPEDEF;
    td->type = &stunsignedint;
    td->name = N("T");
    CScope_AddObject(m, td->name, td);
    Source("N::T");
    LookupResult r{};
    ASSERT_TRUE(CScope_ParseTypeName(&r));
    EXPECT_EQ(r.type, &stunsignedint);
    EXPECT_EQ(CurTokenCode, ';');

    Source("N::x");
    r = {};
    ASSERT_TRUE(CScope_ParseDeclaratorName(&r, nullptr));
    EXPECT_EQ(r.scope, n);
    ASSERT_NE(r.objectList, nullptr);
    EXPECT_EQ(r.objectList->object, nx);

    Source("N::nothing");
    r = {};
    EXPECT_FALSE(CScope_ParseDeclaratorName(&r, nullptr));
    EXPECT_EQ(Numbers(), std::vector<int>{41});
}

TEST_F(NamesTest, ClassUsingDeclarationsAndMemberNames)
{
    ClassType *b = Class(g, "B");
    ClassType *d = Class(g, "D", {{b, 0, false}});
    ClassType *unrelated = Class(g, "U");
    auto method = [&](ClassType *c, Type *param) {
        MemberFunctionType *t = Alloc<MemberFunctionType>();
        t->kind = TK_FUNC;
        t->result = &stvoid;
        t->flags = FUNC_FLAGS_METHOD;
        t->theclass = c;
        FunctionParam *self = CDecl_NewFuncParam();
        self->type = CDecl_NewPointerType(c);
        self->next = CDecl_NewFuncParam();
        self->next->type = param;
        t->args = self;
        return Func(c->members, "f", t);
    };
    Object *bf = method(b, &stsignedint);
    Object *df = method(d, &stsignedint);
    MemberVarEntry *bm = Alloc<MemberVarEntry>();
    bm->kind = ENTRY_MEMBERVAR;
    bm->name = N("m");
    bm->type = &stsignedint;
    CScope_AddObject(b->members, bm->name, bm);

    // D's own f(int) hides B's: nothing is added.
    Source("B::f");
    CScope_ParseUsingDeclaration(d->members, 0);
    EXPECT_TRUE(Reports().empty());
    ScopeObjectList *fs = CScope_FindLocalName(d->members, N("f"));
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->object, df);
    EXPECT_EQ(fs->next, nullptr);
    (void)bf;

    // A data member's copy records where it came from, with the new access.
    Source("B::m");
    CScope_ParseUsingDeclaration(d->members, 1);
    ScopeObjectList *ms = CScope_FindLocalName(d->members, N("m"));
    ASSERT_NE(ms, nullptr);
    ASSERT_EQ(CScope_EntryKind(ms->object), ENTRY_MEMBERVAR);
    auto *copy = static_cast<MemberVarEntry *>(ms->object);
    EXPECT_EQ(copy->original, bm);
    EXPECT_EQ(copy->access, 1);
    ASSERT_NE(copy->path, nullptr);
    EXPECT_EQ(Numbers(), std::vector<int>{});

    // Member names: found in the class or a base, else refused.
    Source("m");
    LookupResult r{};
    ASSERT_TRUE(CScope_ParseMemberName(b, &r, false));
    EXPECT_EQ(r.entry, bm);
    Source("B::m");
    r = {};
    EXPECT_TRUE(CScope_ParseMemberName(d, &r, false));
    Source("B::m");
    r = {};
    EXPECT_FALSE(CScope_ParseMemberName(unrelated, &r, false));
    EXPECT_EQ(Numbers(), std::vector<int>{294});
    ClearReports();
    Source("nothing");
    EXPECT_FALSE(CScope_ParseMemberName(b, &r, false));
    EXPECT_EQ(Numbers(), std::vector<int>{41});
    // A class without a destructor is a pseudo-destructor.
    ClearReports();
    Source("~B");
    r = {};
    EXPECT_TRUE(CScope_ParseMemberName(b, &r, false));
    EXPECT_EQ(r.pseudoDestructor, 1);
    EXPECT_EQ(CurTokenCode, ';');

    // A namespace member cannot be brought into a class.
    Source("N::x");
    CScope_ParseUsingDeclaration(d->members, 0);
    EXPECT_FALSE(Numbers().empty());
}

}  // namespace
