// The statements the class ABI adds to constructor, destructor and copy
// bodies, read back as a list of short shapes: which subobject is
// constructed, stored, copied or destroyed, at which offset and in which
// order; and the guard of a local static.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CFuncCtorInit.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "FrontEnd/Common/MemPool.h"
#include "tests/FrontEnd/C/CompileDoubles.h"
#include "tests/FrontEnd/C/DeclarationSource.h"
#include "tests/FrontEnd/C/FrontEndFixture.h"

namespace {

// Fixture for reading back what the ABI code adds to one function. A test declares classes from
// source text, finds the member function it wants with Member, makes it current with Enter, adds a
// few body statements and runs a CABI_Build... function on head. Shapes then turns the resulting
// statement list into strings that a test can compare in one step. Enter ties saved, entered and
// head together, so a test that enters several functions has to leave each one before the next.
class LifetimeTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so that the C++ options written below are laid over
        // its state and not the other way round.
        FrontEndTest::SetUp();
        copts.cplusplus = 1;
        copts.structalignment = 6;
        CompileDoubles_UseRealTokens();
    }
    void TearDown() override
    {
        // Tests that loop over several functions restore the scope themselves and clear entered.
        // The flag keeps the scope from being restored a second time here, or restored from an
        // empty record when no function was entered.
        if (entered)
            CScope_RestoreScope(&saved);
        CABI_ResetLifetimeState();
        CFunc_Cleanup();
        lexer_reset_lookahead();
        CDecl_ResetState();
        CompileDoubles::realTokens = false;
        copts.cplusplus = 0;
        copts.block_assign = 0;
        // The guard test leaves this option at 1 after its last round, and copts is shared by all
        // tests in the program, so it has to be put back here.
        copts.thread_safe_init = 0;
        FrontEndTest::TearDown();
    }
    void Declare(const std::string &text) { DeclareSource("t.cpp", text, 1000); }
    static ClassType *Class(const char *name)
    {
        // The name is looked up in the global namespace alone. An unknown name and a name that is
        // not a class both give null, which the callers assert on before they use the result.
        Type *t = CScope_FindLocalTypeName(CScope_GlobalNamespace, N(name));
        return t && t->kind == TK_CLASS ? static_cast<ClassType *>(t) : nullptr;
    }
    // The member function `name` with `params` explicit parameters.
    static Object *Member(ClassType *c, const char *name, int params = -1)
    {
        // Overloads share one name and hang in one chain. With the default of -1 the first object
        // in the chain is taken, which is enough where a class has one function of that name.
        for (ScopeObjectList *l = CScope_FindName(c->members, N(name)); l; l = l->next) {
            // A name can also belong to an entry that is no object, and such an entry has no
            // function type to count parameters in.
            if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
                continue;
            auto *o = static_cast<Object *>(l->object);
            if (params < 0)
                return o;
            int n = 0;
            // CABI_GetFuncArgList starts behind the hidden parameters, so neither `this` nor the
            // most-derived flag is counted. The count stops at a marker entry and at a void
            // parameter, so both f() and f(void) count as 0.
            for (FunctionParam *p = CABI_GetFuncArgList(o->type); p && !CDecl_IsListMarker(p) && p->type != &stvoid;
                 p = p->next)
                ++n;
            if (n == params)
                return o;
        }
        return nullptr;
    }
    // Enters `function` as the function being compiled.
    void Enter(Object *function)
    {
        // A fatal failure returns from this helper but not from the test that called it. As
        // entered is still false then, TearDown leaves the scope alone.
        ASSERT_NE(function, nullptr);
        // The scope in force before the call goes into saved. A second Enter without a restore in
        // between would overwrite it with the scope of the first function.
        CScope_SetFunctionScope(function, &saved);
        entered = true;
        // Statements are gathered behind head from here on, so this has to come before any
        // CFunc_AppendStatement and before the ABI code runs. It also begins a new list, which
        // lets a loop reuse head for its next row.
        CFunc_SetupNewFunction(nullptr, &head, false);
        CFunc_SetupFunctionParameters(nullptr, function, nullptr, false);
    }
    // A statement of the body itself.
    void UserStatement() { CFunc_AppendStatement(ST_EXPRESSION)->expr = CExpr_NewIntConst(&stsignedint, 7); }

    // Reads n out of an address of the form base + n: `this` + 16 gives 16. A plain base address
    // has no addition and gives 0, and so does an address of any other form, so a 0 in a shape is
    // weaker evidence than another number.
    static int32_t AddressOffset(ENode *e)
    {
        if (e->type == EADD && e->right->type == EINTCONST)
            return int32_t(e->right->intval.lo);
        return 0;
    }
    static std::string CalleeName(ENode *call)
    {
        ENode *f = call->left;
        // A callee that is not named directly, such as one fetched from a table, has no object to
        // take a name from.
        if (f->type != EOBJREF)
            return "?";
        Object *o = f->object;
        std::string name = o->name ? o->name->text : "";
        // Member functions are printed with their class, because the tests must tell M1::dtor from
        // M2::dtor. Run-time routines and other free functions keep their plain name.
        if (o->type && CDecl_IsMemberFunctionType(o->type)) {
            ClassType *c = static_cast<MemberFunctionType *>(o->type)->theclass;
            std::string cls = c && c->name ? c->name->text : "";
            if (name == "?0")
                name = "ctor";
            else if (name == "?1")
                name = "dtor";
            else if (name == "?4")
                name = "assign";
            return cls + "::" + name;
        }
        return name;
    }
    // Searches an expression tree for a reference to the table object, going down both operands.
    // As long as table is null the answer is false, and a store of a table pointer is then listed
    // as "copy"; a test that expects "vptr" must set table before it calls Shapes.
    bool MentionsTable(ENode *e) const
    {
        if (!e)
            return false;
        if (e->type == EOBJREF && table && e->object == table)
            return true;
        return MentionsTable(e->left) || MentionsTable(e->right);
    }
    std::string Shape(Statement *s) const
    {
        // Statements other than expressions are named by their type alone. For a jump neither the
        // label nor the condition is shown, so two lists can have equal shapes and still test
        // different things.
        switch (s->type) {
        case ST_NOP: return "nop";
        case ST_LABEL: return "label";
        case ST_GOTO: return "goto";
        case ST_IFGOTO: return "if";
        case ST_IFNGOTO: return "ifnot";
        case ST_RETURN: return s->expr ? "return this" : "return";
        case ST_EXPRESSION: break;
        default: return "other";
        }
        ENode *e = s->expr;
        // The offset is that of the first argument, which for a member function is the address of
        // the subobject. A call of M2's destructor on `this` + 16 becomes "call M2::dtor@16"; a
        // call without arguments gets -1.
        if (e->type == EFUNCCALL)
            return "call " + CalleeName(e) + "@" + std::to_string(e->args ? AddressOffset(e->args->node) : -1);
        // Both this case and the next are assignments, so the table has to be looked for first.
        // The target is an indirection, hence left->left: the first left is the lvalue, the second
        // the address it is read through. *(`this` + 8) = 5 gives "copy@8".
        if (e->type == EASS && MentionsTable(e->right))
            return "vptr@" + std::to_string(AddressOffset(e->left->left));
        if (e->type == EASS)
            return "copy@" + std::to_string(AddressOffset(e->left->left));
        if (e->type == EINTCONST)
            return "body";
        return "expr";
    }
    std::vector<std::string> Shapes() const
    {
        std::vector<std::string> out;
        // head is only the anchor of the list and holds no statement of its own, so the walk
        // starts at its successor.
        for (Statement *s = head.next; s; s = s->next)
            out.push_back(Shape(s));
        return out;
    }

    // Filled by Enter and handed back by TearDown or by the loop that left the function early. It
    // is meaningful only while entered is true.
    ScopeState saved{};
    bool entered = false;
    Statement head{};
    // Set by the one test that looks for table pointer stores; null in the others.
    Object *table = nullptr;
};

// Shared by the two destructor tests. x stands between two members with destructors and has none
// itself, so the expected lists also show that a plain member adds no call.
const char kDestructorClasses[] =
    "struct M1 { ~M1(); }; struct M2 { ~M2(); }; struct B1 { int b1; ~B1(); }; struct B2 { int b2; ~B2(); };\n"
    "struct D : B1, B2 { M1 a; int x; M2 b; ~D(); };\n";

// The body holds one return in the middle and one at its end, because the two are treated
// differently. Were the early return left as it is, the members and bases would stay undestroyed
// on that path.
TEST_F(LifetimeTest, DestructorDestroysMembersInReverseThenBasesAfterItsBody)
{
    Declare(kDestructorClasses);
    ClassType *d = Class("D");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(Messages(), std::vector<int>{});
    Enter(Member(d, "?1"));
    UserStatement();
    CFunc_AppendStatement(ST_RETURN);
    UserStatement();
    CFunc_AppendStatement(ST_RETURN);
    CABI_BuildDestructorCode(&head, d, DTOR_VARIANT_BASE);
    // B1 at 0, B2 at 4; a at 8, x at 12, b at 16: the early return leaves
    // through the destruction, the last return is replaced.
    EXPECT_EQ(Shapes(),
              (std::vector<std::string>{"body", "goto", "body", "label", "call M2::dtor@16", "call M1::dtor@8",
                                        "call B2::dtor@4", "call B1::dtor@0", "return this"}));
}

// Runs the two deleting variants over the same class. The vector form has one more test than the
// scalar form and picks between destroying an array and destroying a single object; both paths
// meet again before the deallocation. As Shape does not show what a condition reads, it is the
// number and the place of the tests that are checked here.
TEST_F(LifetimeTest, DeletingDestructorsTestThisAndTheFlags)
{
    Declare(kDestructorClasses);
    ClassType *d = Class("D");
    ASSERT_NE(d, nullptr);
    Object *dtor = CClass_Destructor(d);
    ASSERT_NE(dtor, nullptr);
    struct Row {
        uint8_t variant;
        std::vector<std::string> shapes;
    };
    const Row rows[] = {
        {DTOR_VARIANT_SCALAR_DELETE,
         {"ifnot", "call D::dtor@0", "label", "ifnot", "call operator delete@0", "label", "return this"}},
        {DTOR_VARIANT_VECTOR_DELETE,
         {"ifnot", "ifnot", "call __destroy_new_array@0", "goto", "label", "call D::dtor@0", "label", "ifnot",
          "call operator delete@0", "label", "return this"}},
    };
    for (const Row &row : rows) {
        Object *variant = CABI_GetDestructorObject(dtor, row.variant);
        // The deleting variants are functions of their own beside the destructor, so the lookup
        // must not hand back the object it was given.
        ASSERT_NE(variant, dtor);
        Enter(variant);
        CABI_BuildDestructorCode(&head, d, row.variant);
        std::vector<std::string> got = Shapes();
        // The global deallocation function's interned name is an operator code.
        for (std::string &s : got)
            if (s.rfind("call ", 0) == 0 && s.find("dtor") == std::string::npos &&
                s.find("__destroy") == std::string::npos)
                s = "call operator delete@0";
        EXPECT_EQ(got, row.shapes) << int(row.variant);
        // The scope is left inside the loop, since the next Enter saves the current scope into the
        // same record. Clearing entered keeps TearDown from restoring it again after the last row.
        CScope_RestoreScope(&saved);
        entered = false;
    }
}

// B has a virtual base, which is what gives it the ?_D variant in addition to the others, so all
// four variant numbers can be asked for.
TEST_F(LifetimeTest, DestructorCallsNameTheirVariant)
{
    Declare("struct V { ~V(); }; struct B : virtual V { virtual ~B(); };\n");
    ClassType *b = Class("B");
    ASSERT_NE(b, nullptr);
    Object *dtor = CClass_Destructor(b);
    ASSERT_NE(dtor, nullptr);
    EXPECT_EQ(CABI_GetDestructorObject(dtor, DTOR_VARIANT_BASE), dtor);
    // The position in this array is the variant number, from 0 to 3.
    const char *const names[] = {"?1", "?_D", "?_E", "?_G"};
    for (uint8_t v = 0; v < 4; ++v)
        EXPECT_STREQ(CABI_GetDestructorObject(dtor, v)->name->text, names[v]);
    // The calls are built but not run, so a null pointer constant of the right type will do as the
    // object's address.
    ENode *address = CExpr_NewIntConst(CDecl_NewPointerType(b), 0);
    // A virtual call passes the deletion flag; a direct call of ?1 none.
    ENode *call = CABI_MakeDestructorCall(dtor, address, DTOR_VARIANT_BASE, false, true);
    ASSERT_NE(call->args->next, nullptr);
    EXPECT_EQ(call->args->next->node->intval.lo, 1u);
    EXPECT_EQ(CABI_MakeDestructorCall(dtor, address, DTOR_VARIANT_BASE, true, true)->args->next, nullptr);
    // The fourth argument asks for a direct call and the last one for deletion. A deleting variant
    // takes its flags even when called directly, so the argument is there with the value 0,
    // whereas the direct call of ?1 above has no such argument.
    ENode *deleting = CABI_MakeDestructorCall(dtor, address, DTOR_VARIANT_SCALAR_DELETE, true, false);
    ASSERT_NE(deleting->args->next, nullptr);
    EXPECT_EQ(deleting->args->next->node->intval.lo, 0u);
    EXPECT_TRUE(deleting->left->flags & ENODE_FLAG_80);
}

// The table pointer has to be stored after B's constructor, which writes B's own table to the same
// place, and before the members, so that a virtual call made while they are initialized reaches
// D's functions.
TEST_F(LifetimeTest, ConstructorStoresTablePointerAfterBasesAndBeforeMembers)
{
    Declare("struct B { B(); virtual void f(); }; struct M { M(); };\n"
            "struct D : B { M m; int i; D(); void f(); };\n");
    ClassType *d = Class("D");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->vtable, nullptr);
    ASSERT_EQ(Messages(), std::vector<int>{});
    // The table's data object is made by the table-data code.
    table = Var(CScope_GlobalNamespace, "D_table");
    // Links the made-up object to the class before the constructor is built. The store then refers
    // to it, and MentionsTable can recognise the store by that object.
    d->vtable->object = table;
    // Zero parameters picks D() and not the copy constructor, which has the same name.
    Enter(Member(d, "?0", 0));
    ReadSource("t.cpp", ": i(5) {");
    // The list is kept as a statement of the function, so it must be parsed after Enter and before
    // the body is added. Once its entries have been turned into code, that statement is the
    // leading "nop". m is not in the list and is default-constructed at its place in the
    // declaration order.
    CFunc_ParseCtorInitializers();
    EXPECT_EQ(CurTokenCode, '{');
    UserStatement();
    CFunc_AppendStatement(ST_RETURN);
    CABI_BuildConstructorCode(&head, d, false, false);
    EXPECT_EQ(Messages(), std::vector<int>{});
    // B at 0 (sharing the table pointer), m at 4, i at 8.
    EXPECT_EQ(Shapes(), (std::vector<std::string>{"nop", "call B::ctor@0", "vptr@0", "call M::ctor@4", "copy@8", "body",
                                                  "return this"}));
}

// When D is itself a base of another class, that class builds V. D's constructor must then leave V
// alone, or V would be constructed twice.
TEST_F(LifetimeTest, VirtualBasesAreBuiltOnlyByTheMostDerivedCall)
{
    Declare("struct V { V(); }; struct N { N(); }; struct D : N, virtual V { D(); };\n");
    ClassType *d = Class("D");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->vbases, nullptr);
    Enter(Member(d, "?0", 0));
    CFunc_AppendStatement(ST_RETURN);
    CABI_BuildConstructorCode(&head, d, false, false);
    std::vector<std::string> shapes = Shapes();
    // The flag test skips the pointer store and V's construction; N is
    // built in every call.
    int32_t v = int32_t(d->vbases->offset), pointer = -1;
    for (BaseClassRecord *b = d->bases; b; b = b->next)
        if (b->isVirtual)
            pointer = int32_t(b->offset);
    EXPECT_EQ(shapes,
              (std::vector<std::string>{"ifnot", "copy@" + std::to_string(pointer), "call V::ctor@" + std::to_string(v),
                                        "label", "call N::ctor@0", "return this"}));
}

// K and L are empty and take one byte per element, so k fills the bytes 0 to 2 and l starts at 3,
// the offset expected for the run-time call.
TEST_F(LifetimeTest, ArrayMembersAreBuiltElementByElement)
{
    Declare("struct K { K(int = 1); }; struct L { L(); ~L(); };\n"
            "struct A { K k[3]; L l[2]; A(); };\n");
    ClassType *a = Class("A");
    ASSERT_NE(a, nullptr);
    Enter(Member(a, "?0", 0));
    CFunc_AppendStatement(ST_RETURN);
    CABI_BuildConstructorCode(&head, a, false, false);
    EXPECT_EQ(Messages(), std::vector<int>{});
    // K's only default constructor takes a default argument: a loop that
    // calls it with the argument. L has a destructor: the run-time routine
    // builds it, so that the built elements are destroyed when one fails.
    EXPECT_EQ(Shapes(), (std::vector<std::string>{"copy@0", "label", "call K::ctor@0", "expr", "ifnot",
                                                  "call __construct_array@3", "return this"}));
    // The loop passes the default argument itself, so no extra constructor without parameters may
    // have been added to K.
    EXPECT_EQ(Member(Class("K"), "__defctor"), nullptr);
}

// c is const and r is a reference, so a list that leaves one of them out is an error. The rows
// name both except where that is the point: without r the message is 157, without c it is 156.
TEST_F(LifetimeTest, InitializerListsKeepNewestFirstAndReportFaults)
{
    Declare("int g; struct B { B(int); }; struct A : B { int a; int b; const int c; int &r; int arr[4]; A(); };\n");
    ClassType *a = Class("A");
    ASSERT_NE(a, nullptr);
    // One function serves for all the lists. Each parse adds another statement to it, and the
    // checks further down read the newest one through CFunc_InsertionPoint.
    Enter(Member(a, "?0", 0));
    struct Row {
        const char *list;
        std::vector<int> messages;
    };
    const Row rows[] = {
        {": B(1), a(1), b(2), c(3), r(g) {", {}},
        {": B(1), a(1), a(2), c(3), r(g) {", {113}},
        {": a(1), c(3), r(g) {", {}},  // the missing base is the body's to report
        {": B(1), c(3) {", {157}},
        {": B(1), r(g) {", {156}},
        {": B(1), c(3), r(g), arr(1) {", {113}},
        {": B(1), c(3), r(g), a(1, 2) {", {113}},
        {": B(1), c(3), r(g), A(1) {", {113}},
    };
    for (const Row &row : rows) {
        // Reports pile up, so without this a row would also see the messages of the rows before
        // it.
        ClearReports();
        ReadSource("t.cpp", row.list);
        CFunc_ParseCtorInitializers();
        EXPECT_EQ(Messages(), row.messages) << row.list;
        // Parsing must stop in front of the body after a faulty entry too, or the body could not
        // be read any more.
        EXPECT_EQ(CurTokenCode, '{') << row.list;
    }
    // The last statement holds the first row's list again, newest first.
    ReadSource("t.cpp", ": a(1), b(2), arr() {");
    CFunc_ParseCtorInitializers();
    Statement *s = CFunc_InsertionPoint();
    // The payload is read as a chain of CtorInitializer entries below, which holds for this node
    // type, so a mismatch has to end the test here.
    ASSERT_EQ(s->expr->type, ECTORINIT);
    auto *entry = static_cast<CtorInitializer *>(s->expr->payload);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->member->name, N("arr"));
    // An array without arguments is cleared.
    ASSERT_NE(entry->expression, nullptr);
    EXPECT_EQ(entry->expression->left->object, CParser_Runtime.clear);
    EXPECT_EQ(entry->next->member->name, N("b"));
    EXPECT_EQ(entry->next->next->member->name, N("a"));
    // A scalar without arguments is value-initialized; one with two takes the first.
    for (const char *list : {": a() {", ": a(4, 5) {"}) {
        ReadSource("t.cpp", list);
        CFunc_ParseCtorInitializers();
        auto *only = static_cast<CtorInitializer *>(CFunc_InsertionPoint()->expr->payload);
        ASSERT_NE(only, nullptr);
        ASSERT_EQ(only->expression->type, EASS) << list;
        ASSERT_EQ(only->expression->right->type, EINTCONST) << list;
        // In both lists the character at index 4 is the one behind the opening parenthesis. It is
        // ')' in ": a() {", where 0 is expected, and '4' in ": a(4, 5) {", where the first
        // argument is kept.
        EXPECT_EQ(only->expression->right->intval.lo, list[4] == ')' ? 0u : 4u) << list;
    }
}

// K is 8 bytes with its table pointer. In C this puts k at 8, arr at 16, four at 28 and five at
// 60. The four elements of four are assigned by single calls at 28, 36, 44 and 52, while the five
// of five go through a loop. arr holds plain ints and is copied as a whole.
TEST_F(LifetimeTest, CopyAssignmentCopiesPlainRunsAndCallsClassMembers)
{
    Declare("struct K { virtual void f(); int k; };\n"
            "struct C { int a; char b; K k; int arr[3]; K four[4]; K five[5]; };\n"
            "struct F { int a : 3; int b : 5; int c; };\n"
            "union U { int i; char c; };\n"
            "struct Q { const int c; int d; };\n"
            "struct E { }; struct G : E, K { int g; };\n");
    struct Row {
        const char *cls;
        uint8_t blockAssign;
        std::vector<std::string> shapes;
        std::vector<int> messages;
    };
    // The two leading copies set the loop's pointers and are no member copies. They show offset 0
    // because their targets are not of the form base + n.
    const std::vector<std::string> loop = {"copy@0", "copy@0", "label", "call K::assign@0", "expr", "expr", "ifnot"};
    std::vector<std::string> c = {"copy@0",
                                  "copy@4",
                                  "call K::assign@8",
                                  "copy@16",
                                  "call K::assign@28",
                                  "call K::assign@36",
                                  "call K::assign@44",
                                  "call K::assign@52"};
    c.insert(c.end(), loop.begin(), loop.end());
    c.push_back("return this");
    // With block_assign on, the neighbouring plain members of F are merged, so the copy at 4
    // disappears. Q reports its const member with 288, and the copies are produced all the same.
    const Row rows[] = {
        {"C", 0, c, {}},
        // The bit-fields share one unit: one copy of it.
        {"F", 0, {"copy@0", "copy@4", "return this"}, {}},
        {"F", 1, {"copy@0", "return this"}, {}},
        {"U", 0, {"copy@0", "return this"}, {}},
        {"Q", 0, {"copy@0", "copy@4", "return this"}, {288}},
        // The empty base has nothing to copy; K's part is assigned by K's own.
        {"G", 0, {"call K::assign@0", "copy@8", "return this"}, {}},
    };
    for (const Row &row : rows) {
        ClearReports();
        copts.block_assign = row.blockAssign;
        ClassType *k = Class(row.cls);
        ASSERT_NE(k, nullptr) << row.cls;
        Enter(Member(k, "?4"));
        // No return was added to the body here, yet the lists end with "return this": the builder
        // supplies it.
        CABI_BuildCopyAssignmentCode(&head, k);
        std::vector<std::string> got = Shapes();
        // The loop sets its two pointers up, calls, steps them and tests.
        EXPECT_EQ(got, row.shapes) << row.cls;
        EXPECT_EQ(Messages(), row.messages) << row.cls;
        CScope_RestoreScope(&saved);
        entered = false;
    }
}

TEST_F(LifetimeTest, CopyConstructorCopiesBasesThenMembers)
{
    Declare("struct K { virtual void f(); int k; };\n"
            "struct B { B(); B(const B &); int b; };\n"
            "struct E : B { int i; K k; E(); };\n");
    ClassType *e = Class("E");
    ASSERT_NE(e, nullptr);
    // E declares E() alone, so this is the implicit copy constructor. K has one as well, because
    // of its virtual function, and is therefore copied by a call and not as plain bytes.
    Object *copy = CClass_CopyConstructor(e);
    ASSERT_NE(copy, nullptr);
    Enter(copy);
    CFunc_AppendStatement(ST_RETURN);
    // The third argument selects the copying form, in which bases and members are built from the
    // source object and not by their default constructors.
    CABI_BuildConstructorCode(&head, e, true, false);
    EXPECT_EQ(Messages(), std::vector<int>{});
    // B at 0, i at 4, K (with its table pointer) at 8.
    EXPECT_EQ(Shapes(), (std::vector<std::string>{"call B::ctor@0", "copy@4", "call K::ctor@8", "return this"}));
}

// Initializes two statics, first one without and then one with thread_safe_init. Two initializing
// expressions are emitted under one guard, which gives five statements: the test, the two
// expressions, the marking of the guard and the label that the test jumps to.
TEST_F(LifetimeTest, GuardedLocalStaticIsTestedAndSetOnce)
{
    // A plain static, and one whose linkage is weak (its guard then goes
    // to a mergeable section of its own).
    Object *statics[2] = {Var(CScope_GlobalNamespace, "x"), Var(CScope_GlobalNamespace, "w")};
    statics[0]->sclass = statics[1]->sclass = SCLASS_STATIC;
    statics[1]->qual = Q_WEAK;
    Object *f = Func(CScope_GlobalNamespace, "f", FuncType({}, &stsignedint));
    Enter(f);
    // The option value is also the index into statics, so the plain variable runs with 0 and the
    // weak one with 1.
    for (uint8_t threadSafe : {0, 1}) {
        copts.thread_safe_init = threadSafe;
        // Both rounds add to the same function. Remembering the last statement before a round
        // begins lets the check look at the new ones alone.
        Statement *start = CFunc_InsertionPoint();
        InitCodeContext context{};
        Object *x = statics[threadSafe];
        context.object = x;
        context.mode = INIT_CODE_GUARDED;
        // The first call creates the guard and its test and the second finds them in context, so
        // the same context must be passed to both calls and to CInit_EndGuardedInit.
        CInit_EmitInitCode(&context, CExpr_NewIntConst(&stsignedint, 1));
        CInit_EmitInitCode(&context, CExpr_NewIntConst(&stsignedint, 2));
        CInit_EndGuardedInit(&context);
        Object *guard = context.guard;
        ASSERT_NE(guard, nullptr);
        EXPECT_EQ(guard->type->size, 8u);
        EXPECT_EQ(CMach_GetTypeAlign(guard->type, 0), 8);
        // The guard must be merged in the same way as its variable. Otherwise two copies of the
        // variable could become one while their guards stayed apart.
        EXPECT_EQ(guard->qual & (Q_WEAK | Q_SELECTANY), x->qual & (Q_WEAK | Q_SELECTANY));
        if (!threadSafe) {
            EXPECT_EQ(guard->sclass, SCLASS_STATIC);
        }
        const char *link = static_cast<NameNode *>(guard->linkName)->text;
        EXPECT_EQ(std::string(link), std::string(CMangler_GetLinkName(x)->text) + "$guard");
        std::vector<Statement *> list;
        for (Statement *s = start->next; s; s = s->next)
            list.push_back(s);
        // The checks below index up to list[4], so a wrong count has to stop the test.
        ASSERT_EQ(list.size(), 5u);
        EXPECT_EQ(list[0]->type, ST_IFGOTO);
        EXPECT_EQ(list[0]->label, context.skipLabel);
        EXPECT_EQ(list[4]->type, ST_LABEL);
        EXPECT_EQ(list[4]->label, context.skipLabel);
        ENode *test = list[0]->expr, *set = list[3]->expr;
        if (!threadSafe) {
            // One byte read, and 1 stored into it.
            EXPECT_EQ(test->type, EINDIRECT);
            EXPECT_EQ(test->rtype, &stunsignedchar);
            EXPECT_EQ(test->left->object, guard);
            ASSERT_EQ(set->type, EASS);
            EXPECT_EQ(set->left->left->object, guard);
            EXPECT_EQ(set->right->intval.lo, 1u);
        } else {
            // The jump is taken on !(!x && guardAcquire(...)). The initialization thus runs only
            // if the inner value is zero and the acquire call then returns nonzero; once the inner
            // value is set, && skips the call altogether.
            ASSERT_EQ(test->type, ELOGNOT);
            ASSERT_EQ(test->left->type, ELAND);
            EXPECT_EQ(test->left->left->type, ELOGNOT);
            EXPECT_EQ(test->left->right->left->object, CParser_Runtime.guardAcquire);
            // The release takes the place of the stored 1. It stands before the label, so a pass
            // that skipped the initialization does not release a guard it did not acquire.
            ASSERT_EQ(set->type, EFUNCCALL);
            EXPECT_EQ(set->left->object, CParser_Runtime.guardRelease);
        }
    }
}

}  // namespace
