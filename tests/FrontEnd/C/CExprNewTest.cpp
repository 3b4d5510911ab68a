/*
 * Checks the expression trees and statements built for new, delete, functional casts, class
 * arguments passed through an ellipsis, and class pointer conversions. A test declares its classes
 * with Declare, then calls EnterFunction, and only then reads expressions with Parse or statements
 * with Body; both go through Source, which feeds text to the lexer. Parse returns the tree to
 * inspect, while statements are collected behind `head`. Small static helpers look into the trees,
 * and Messages gives the reported numbers.
 */
#include "FrontEnd/C/CExprNew.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "tests/FrontEnd/C/CompileDoubles.h"
#include "tests/FrontEnd/C/DeclarationSource.h"
#include "tests/FrontEnd/C/FrontEndFixture.h"

namespace {

// C++ classes declared from source text at file scope, then expressions and
// statements read inside a function `void f()` of the global namespace.
class NewDeleteTest : public FrontEndTest {
protected:
    // The real tokens are switched on because the tests read actual source text; TearDown switches
    // them off again, since that flag outlives the fixture.
    void SetUp() override
    {
        FrontEndTest::SetUp();
        copts.cplusplus = 1;
        copts.array_new_delete = 1;
        CompileDoubles_UseRealTokens();
        CExpr_ResetState();
    }
    void TearDown() override
    {
        // `saved` is filled only by EnterFunction, so the scope may be restored only if a function
        // was entered; a non-null `function` records that.
        if (function) {
            CScope_RestoreScope(&saved);
            CFunc_Cleanup();
        }
        lexer_reset_lookahead();
        lexer_reset_keywords();
        CDecl_ResetState();
        CompileDoubles::realTokens = false;
        std::memset(&copts, 0, sizeof copts);
        FrontEndTest::TearDown();
    }
    // Reports raised by the declarations are dropped, so a test sees only those of the expressions
    // it reads next.
    void Declare(const std::string &text)
    {
        DeclareSource("t.cpp", text, 1000);
        lexer_reset_lookahead();
        ClearReports();
    }
    void EnterFunction()
    {
        // The previous scope goes into `saved` for TearDown, and `head` becomes the anchor of the
        // statement list that Body extends.
        function = Func(CScope_GlobalNamespace, "f", FuncType({}, &stvoid));
        CScope_SetFunctionScope(function, &saved);
        CFunc_SetupNewFunction(nullptr, &head, false);
    }
    void Source(const std::string &text)
    {
        CPrep_FreeTokenBuffer();
        CPrep_InitTokenBuffer();
        lexer_reset_lookahead();
        // The added semicolon marks the end of the text: Parse expects to stop on it, and Body
        // uses it to end its loop.
        std::string whole = text + " ;";
        // The copy includes the terminating zero, but the length handed to the lexer leaves it
        // out.
        char *copy = static_cast<char *>(Mem_GlobalAlloc(uint32_t(whole.size() + 1)));
        std::memcpy(copy, whole.c_str(), whole.size() + 1);
        ASSERT_NE(lexer_push_string("t.cpp", copy, uint32_t(whole.size()), false), nullptr);
        // The parsers expect the current token to be loaded already, so the first one is read
        // here.
        CurTokenCode = CPrep_NextToken();
    }
    ENode *Parse(const std::string &text)
    {
        Source(text);
        ENode *e = CExpr_ParseExpression();
        // Stopping anywhere but on the added semicolon means that part of the text was not
        // consumed.
        EXPECT_EQ(CurTokenCode, ';') << text;
        return e;
    }
    void Body(const std::string &text)
    {
        Source(text);
        StatementContext ctx{};
        ctx.resulttype = &stvoid;
        // Each declaration consumes its own semicolon, so a semicolon as the current token is the
        // added one. An empty statement in the text would therefore end the loop early.
        while (CurTokenCode != ';' && CurTokenCode != 0)
            CFunc_ParseStatement(&ctx);
    }
    std::vector<ENode *> Expressions() const
    {
        std::vector<ENode *> out;
        // `head` itself is only the anchor, so the walk starts behind it. The result covers
        // everything since EnterFunction, not just the last Body.
        for (Statement *s = head.next; s; s = s->next)
            if (s->type == ST_EXPRESSION && s->expr)
                out.push_back(s->expr);
        return out;
    }
    std::vector<int> Messages() const
    {
        std::vector<int> out;
        for (int n : Numbers())
            if (n > 0)
                out.push_back(n);
        return out;
    }

    // Matches only a direct call whose callee is a named object. A conversion around the call has
    // to be removed with Through first.
    static bool Calls(const ENode *e, const char *name)
    {
        return e && e->type == EFUNCCALL && e->left->type == EOBJREF &&
               std::strcmp(e->left->object->name->text, name) == 0;
    }
    // Skips any number of nested conversion nodes; null stays null.
    static const ENode *Through(const ENode *e)
    {
        while (e && e->type == ETYPCON)
            e = e->left;
        return e;
    }
    // The index starts at 0, and a list that is too short gives null, which tests also use to show
    // that an argument is absent.
    static ENode *Arg(const ENode *call, int index)
    {
        ENodeList *l = call->args;
        for (int i = 0; l && i < index; ++i)
            l = l->next;
        return l ? l->node : nullptr;
    }
    // A null node or one that is not an integer constant gives -1, so a comparison with an
    // expected size or count fails without dereferencing a wrong node.
    static int64_t Value(const ENode *e) { return e && e->type == EINTCONST ? CInt64_GetLongLong(e->intval) : -1; }
    // Whether some node of the tree satisfies `test`.
    static bool Contains(ENode *e, const std::function<bool(const ENode *)> &test)
    {
        // The search is depth first and stops at the first match, with null children ending a
        // branch.
        if (!e)
            return false;
        if (test(e))
            return true;
        for (ENodeList *l = e->args; l; l = l->next)
            if (Contains(l->node, test))
                return true;
        return Contains(e->left, test) || Contains(e->right, test) || Contains(e->third, test);
    }
    static bool CallsName(ENode *e, const char *name)
    {
        return Contains(e, [name](const ENode *n) { return Calls(n, name); });
    }

    Object *function = nullptr;
    ScopeState saved{};
    Statement head{};
};

TEST_F(NewDeleteTest, NewOfScalarsAllocatesAndInitializes)
{
    Declare("int n;\n");
    EnterFunction();
    // new int: the allocation call of 4 bytes, retyped to int*.
    const ENode *plain = Through(Parse("new int"));
    // Either the mangled name or a first argument of 4 is accepted here; the next check requires
    // the 4 in both cases.
    ASSERT_TRUE(Calls(plain, "??2@YAPAXI@Z") || (plain->type == EFUNCCALL && Value(Arg(plain, 0)) == 4));
    EXPECT_EQ(Value(Arg(plain, 0)), 4);
    // new int(5): the pointer kept in a temporary, the store, the pointer.
    for (const char *text : {"new int(5)", "new int()"}) {
        ENode *e = Parse(text);
        ASSERT_EQ(e->type, ECOMMA) << text;
        ASSERT_EQ(e->right->type, ECOMMA) << text;
        // The tree is (save, (store, pointer)), so the store is the left side of the inner comma.
        ENode *store = e->right->left;
        ASSERT_EQ(store->type, EASS) << text;
        // text[8] is the character after the opening parenthesis: '5' in the first text, ')' in
        // the second, where the empty parentheses must store 0.
        EXPECT_EQ(Value(store->right), text[8] == '5' ? 5 : 0) << text;
    }
    EXPECT_TRUE(Messages().empty());
    // new int[n][3]: n * 12 bytes from the array form.
    ENode *array = Parse("new int[n][3]");
    ASSERT_EQ(array->type, ECOMMA);
    const ENode *call = Through(array->right);
    ASSERT_EQ(call->type, EFUNCCALL);
    const ENode *size = Arg(call, 0);
    // The count n is known only at run time, so the multiplication stays in the tree, with the
    // constant 3 * 4 = 12 on its right.
    ASSERT_EQ(size->type, EMUL);
    EXPECT_EQ(Value(size->right), 12);
    EXPECT_TRUE(Messages().empty());
}

// A malformed expression and the exact list of message numbers it has to report, in order.
struct MessageRow {
    const char *text;
    std::vector<int> messages;
};

TEST_F(NewDeleteTest, MalformedNewAndDeleteReport)
{
    Declare("int n; void (*fp)(); struct S { int a; }; S *sp; int (*ap)[4];\n"
            "struct K { K(int); };\n");
    EnterFunction();
    const MessageRow rows[] = {
        {"new int(1, 2)", {75}}, {"new int[3][n]", {25}}, {"new int[2](1)", {75}},
        {"new int[sp]", {47}},   {"delete n", {47}},      {"delete fp", {27}},
        {"delete ap", {47}},     {"new (int", {16}},      {"new K[2]", {104}},
    };
    for (const MessageRow &row : rows) {
        // Reports accumulate, so each row starts with an empty list.
        ClearReports();
        Source(row.text);
        // Parse is not used because it insists on ending at the semicolon, which a rejected
        // expression need not reach.
        CExpr_ParseExpression();
        EXPECT_EQ(Messages(), row.messages) << row.text;
    }
    // Freeing through a void pointer is a warning and frees the memory.
    ClearReports();
    ENode *e = Parse("delete (void *)sp");
    // This compares the unfiltered list, so it also shows that nothing else was reported.
    EXPECT_EQ(Numbers(), std::vector<int>{381});
    EXPECT_TRUE(e->type == EFUNCCALL && e->rtype == &stvoid);
}

TEST_F(NewDeleteTest, ConstructionRunsOnlyForAllocatedMemory)
{
    Declare("struct C { C(); int a; };\nstruct P { int a; };\n");
    EnterFunction();
    ENode *e = Parse("new C");
    ASSERT_EQ(e->type, ENULLCHECK);
    // The allocation is tested once; the constructor reads its value.
    EXPECT_EQ(Through(e->left)->type, EFUNCCALL);
    EXPECT_EQ(Value(Arg(Through(e->left), 0)), 4);
    ASSERT_EQ(e->right->type, EFUNCCALL);
    EXPECT_TRUE(e->right->functype->flags & FUNC_FLAGS_CONSTRUCTOR);
    const ENode *self = Arg(e->right, 0);
    ASSERT_EQ(self->type, EPRECOMP);
    // The null check evaluates its left side once and gives the value a number; an EPRECOMP node
    // with the same number on the right side reads that value instead of allocating again.
    EXPECT_EQ(self->number, e->number);
    // A class without constructors is only allocated.
    EXPECT_EQ(Through(Parse("new P"))->type, EFUNCCALL);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(NewDeleteTest, AClassWithVirtualBasesGetsTheMostDerivedFlag)
{
    Declare("struct V { int v; }; struct D : virtual V { D(); D(int); };\n");
    EnterFunction();
    // The written arguments choose the constructor; the flag follows `this`.
    for (const char *text : {"new D", "new D(3)"}) {
        ENode *e = Parse(text);
        ASSERT_EQ(e->type, ENULLCHECK) << text;
        ASSERT_EQ(e->right->type, EFUNCCALL) << text;
        // The arguments are `this`, the flag, then the written ones. The 1 says that this call
        // constructs the complete object and so has to construct the virtual base too.
        ENode *flag = Arg(e->right, 1);
        ASSERT_NE(flag, nullptr) << text;
        EXPECT_EQ(Value(flag), 1) << text;
        // text[5] is '(' in "new D(3)" and the terminating zero in "new D", so a third argument is
        // expected only for the first.
        EXPECT_EQ(Arg(e->right, 2) != nullptr, text[5] == '(') << text;
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(NewDeleteTest, ArraysOfClassesCarryAHeaderAndTheRuntimeCall)
{
    Declare("struct D { ~D(); int a[2]; };\nstruct C { C(); int a; };\n");
    EnterFunction();
    ENode *e = Parse("new D[4]");
    const ENode *call = Through(e);
    ASSERT_TRUE(Calls(call, "__construct_new_array"));
    const ENode *memory = Through(Arg(call, 0));
    ASSERT_EQ(memory->type, EFUNCCALL);
    // Four elements of two ints each need 4 * 8 = 32 bytes on top of the header.
    EXPECT_EQ(Value(Arg(memory, 0)), CABI_GetNewArrayHeaderSize() + 4 * 8);
    EXPECT_EQ(Value(Arg(call, 1)), 0);  // no constructor
    // The runtime call takes the memory, the constructor, the destructor, the element size and the
    // count, in that order. A missing function is passed as 0, as the constructor is here.
    EXPECT_EQ(Arg(call, 2)->type, EOBJREF);
    EXPECT_EQ(Value(Arg(call, 3)), 8);
    EXPECT_EQ(Value(Arg(call, 4)), 4);
    call = Through(Parse("new C[3]"));
    ASSERT_TRUE(Calls(call, "__construct_new_array"));
    ASSERT_EQ(Arg(call, 1)->type, EOBJREF);
    // This class has a constructor and no destructor, and the runtime call is still used; it must
    // name exactly the default constructor.
    EXPECT_EQ(Arg(call, 1)->object, CClass_DefaultConstructor(static_cast<ClassType *>(
                                        CScope_FindLocalTypeName(CScope_GlobalNamespace, N("C")))));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(NewDeleteTest, DeleteDestroysThenFrees)
{
    Declare("struct D { ~D(); int a; }; D *d;\n"
            "struct V { virtual ~V(); }; V *v;\n"
            "struct M { ~M(); void operator delete(void *); }; M *m;\n"
            "struct P { int a; }; P *p;\n");
    EnterFunction();
    // A destructor: the deleting variant, which also frees.
    ENode *e = Parse("delete d");
    ASSERT_EQ(e->type, EFUNCCALL);
    EXPECT_STREQ(e->left->object->name->text, "?_E");
    EXPECT_EQ(Value(Arg(e, 1)), 1);
    // A virtual destructor: the pointer is read once and null does nothing.
    e = Parse("delete v");
    ASSERT_EQ(e->type, ENULLCHECK);
    ASSERT_EQ(e->right->type, EFUNCCALL);
    EXPECT_EQ(Arg(e->right, 0)->type, EPRECOMP);
    // ::delete: the destructor, then the global function on its result.
    e = Parse("::delete m");
    ASSERT_EQ(e->type, EFUNCCALL);
    // M has its own operator delete, so finding the global namespace here shows that the leading
    // :: bypasses it.
    EXPECT_EQ(e->left->object->nspace, CScope_GlobalNamespace);
    // The destructor call is itself the argument, which makes the destructor run before the memory
    // is freed.
    ASSERT_EQ(Arg(e, 0)->type, EFUNCCALL);
    EXPECT_TRUE(Arg(e, 0)->functype->flags & FUNC_FLAGS_DESTRUCTOR);
    // Without destructor: the deallocation function alone.
    e = Parse("delete p");
    ASSERT_EQ(e->type, EFUNCCALL);
    // The argument is the plain load of p, with no destructor call wrapped around it.
    EXPECT_EQ(Arg(e, 0)->type, EINDIRECT);
    // delete[] of a class with a destructor hands the array to the runtime.
    e = Parse("delete[] d");
    ASSERT_TRUE(Calls(e, "__destroy_new_array"));
    EXPECT_EQ(Arg(e, 1)->type, EOBJREF);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(NewDeleteTest, ArrayDeleteThroughTheRuntime)
{
    Declare("struct D { ~D(); int a; }; D *d;\n"
            "struct C { C(); int a; }; C *c;\n");
    EnterFunction();
    ENode *e = Parse("delete[] d");
    ASSERT_TRUE(Calls(e, "__destroy_new_array"));
    // The runtime function gets the element pointer as read; the header is not subtracted at the
    // call.
    EXPECT_EQ(Arg(e, 0)->type, EINDIRECT);
    // Without destructor the memory starts a header before the elements.
    e = Parse("delete[] c");
    // The check is needed because subtracting the header from a null pointer would give a non-null
    // address to free.
    ASSERT_EQ(e->type, ENULLCHECK);
    ASSERT_EQ(e->right->type, EFUNCCALL);
    const ENode *start = Arg(e->right, 0);
    ASSERT_EQ(start->type, ESUB);
    EXPECT_EQ(Value(start->right), CABI_GetNewArrayHeaderSize());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(NewDeleteTest, ThrowingConstructorsFreeTheMemory)
{
    Declare("struct C { C(); int a; };\n");
    EnterFunction();
    // The same `new C` gives an ENULLCHECK node while these options are off; with them the cleanup
    // node takes its place.
    copts.exceptions = 1;
    copts.delete_exception = 1;
    // The allocation goes to a temporary; the construction and the usual
    // operator delete ride on the cleanup node.
    ENode *e = Parse("new C");
    ASSERT_EQ(e->type, ENEWEXCEPTION);
    // The left side stores the allocation in the temporary, `third` refers to that temporary, and
    // `object` is the operator delete to call if construction throws.
    ASSERT_EQ(e->left->type, EASS);
    EXPECT_EQ(e->third->type, EOBJREF);
    ASSERT_NE(e->object, nullptr);
    EXPECT_EQ(e->object->nspace, CScope_GlobalNamespace);
    ASSERT_EQ(e->right->type, EFUNCCALL);
    EXPECT_TRUE(e->right->functype->flags & FUNC_FLAGS_CONSTRUCTOR);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(NewDeleteTest, AutomaticArraysElementByElementBelowNineAndByLoopAbove)
{
    Declare("struct C { C(); int a; };\n");
    EnterFunction();
    Body("C eight[8];");
    std::vector<ENode *> code;
    // The body may produce other expressions too, so only constructor calls are counted.
    for (ENode *e : Expressions())
        if (e->type == EFUNCCALL && (e->functype->flags & FUNC_FLAGS_CONSTRUCTOR))
            code.push_back(e);
    ASSERT_EQ(code.size(), 8u);
    EXPECT_EQ(Arg(code[7], 0)->type, EADD);
    // The last element has index 7, and 7 * 4 bytes gives the offset 28.
    EXPECT_EQ(Value(Arg(code[7], 0)->right), 28);
    // Remembers where the list ends now, so that the count below leaves out the eight calls
    // already made.
    Statement *before = CFunc_InsertionPoint();
    Body("C nine[9];");
    int calls = 0, jumps = 0;
    for (Statement *s = before->next; s; s = s->next) {
        // Everything that is not an expression counts, since a loop needs such statements and
        // straight element-by-element code does not.
        jumps += s->type != ST_EXPRESSION;
        if (s->type == ST_EXPRESSION && s->expr && s->expr->type == EFUNCCALL)
            ++calls;
    }
    // One constructor call inside a loop, not nine.
    EXPECT_EQ(calls, 1);
    EXPECT_GT(jumps, 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(NewDeleteTest, FunctionalCasts)
{
    Declare("struct P { int a; int b; }; struct C { C(int); int a; };\n");
    EnterFunction();
    // int(): the constant 0 of type int; int(3.5) converts explicitly.
    ENode *e = Parse("int()");
    EXPECT_EQ(e->type, EINTCONST);
    EXPECT_EQ(e->rtype, &stsignedint);
    // The conversion is folded at once, so the result is already the integer constant 3.
    EXPECT_EQ(Value(Parse("int(3.5)")), 3);
    // A POD class without arguments: a zero-filled temporary.
    e = Parse("P()");
    // The call that clears the temporary yields its address, and the indirection turns that into
    // the object. The size is 8 for two ints.
    ASSERT_EQ(e->type, EINDIRECT);
    EXPECT_TRUE(Calls(e->left, "__clear"));
    EXPECT_EQ(Value(Arg(e->left, 1)), 8);
    // A class with a constructor: the constructor on a temporary.
    e = Parse("C(1)");
    // The constructor call may sit anywhere in the tree, so the test searches for it and does not
    // fix the shape.
    EXPECT_TRUE(Contains(
        e, [](const ENode *n) { return n->type == EFUNCCALL && (n->functype->flags & FUNC_FLAGS_CONSTRUCTOR); }));
    EXPECT_TRUE(Messages().empty());
    Source("int(1, 2)");
    CExpr_ParseExpression();
    EXPECT_EQ(Messages(), std::vector<int>{257});
}

TEST_F(NewDeleteTest, VariableArgumentsAreCopiedByTheCopyConstructor)
{
    Declare("struct C { C(); C(const C &); int a; }; C c; struct P { int a; }; P p;\nvoid v(int, ...);\n");
    EnterFunction();
    ENode *call = Parse("v(1, c, p)");
    ASSERT_EQ(call->type, EFUNCCALL);
    // A constructor call within an argument is the sign that a copy is made. Argument 1 is c and
    // argument 2 is p.
    auto copies = [](const ENode *n) { return n->type == EFUNCCALL && (n->functype->flags & FUNC_FLAGS_CONSTRUCTOR); };
    EXPECT_TRUE(Contains(Arg(call, 1), copies));
    // Without a copy constructor the object is passed as it is.
    EXPECT_FALSE(Contains(Arg(call, 2), copies));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(NewDeleteTest, NullCheckWrapKeepsNull)
{
    Declare("struct A { int a; }; struct B { int b; }; struct D : A, B { }; D *dp;\n");
    EnterFunction();
    ClassType *b = static_cast<ClassType *>(CScope_FindLocalTypeName(CScope_GlobalNamespace, N("B")));
    ClassType *d = static_cast<ClassType *>(CScope_FindLocalTypeName(CScope_GlobalNamespace, N("D")));
    ENode *pointer = CExpr_DecayAndFoldConstObject(Parse("dp"));
    // B lies behind A inside D, so the conversion has to add an offset. Added to a null pointer it
    // would give a non-null result, hence the check around it.
    ENode *e = CExpr_ClassPointerConvert(pointer, d, b, false, true);
    ASSERT_EQ(e->type, ENULLCHECK);
    EXPECT_EQ(e->left->type, EINDIRECT);
    // The right side must compute from the saved value, recognized by its number, so that dp is
    // read only once.
    EXPECT_TRUE(Contains(e->right, [&](const ENode *n) { return n->type == EPRECOMP && n->number == e->number; }));
    // The address of a local object is known not to be null: no check.
    Body("D local;");
    ENode *address = CExpr_MakeAddressOf(Parse("local"), false);
    EXPECT_NE(CExpr_ClassPointerConvert(address, d, b, false, true)->type, ENULLCHECK);
}

}  // namespace
