/*
 * Checks what the front end makes of C++ class declarations: object layout, virtual slots,
 * implicit and special members, access rules, pointer casts, operator names and the messages for
 * faulty input. Source text goes in through the fixture's Declare, and the tests then look the
 * class up by name and query its records; a few tests build types and expression nodes by hand
 * instead. Declared names, options and the current class are global state. Tests that declare new
 * source for each table row therefore run TearDown and SetUp between rows, so that a class name
 * can be used again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "tests/FrontEnd/C/CompileDoubles.h"
#include "tests/FrontEnd/C/DeclarationSource.h"
#include "tests/FrontEnd/C/FrontEndFixture.h"

namespace {

// C++ declarations read from a source text at file scope, as the top level
// reads them.
class ClassTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        copts.cplusplus = 1;
        copts.structalignment = 6;  // 8-byte packing
        CompileDoubles_UseRealTokens();
    }
    // Also called by tests between two rows, so it has to leave a state from which SetUp can start
    // again. The base fixture goes last, as it was set up first.
    void TearDown() override
    {
        lexer_reset_lookahead();
        CDecl_ResetState();
        CompileDoubles::realTokens = false;
        copts.cplusplus = 0;
        FrontEndTest::TearDown();
    }
    void Declare(const std::string &text) { DeclareSource("t.cpp", text, 1000); }
    static ClassType *Class(const char *name)
    {
        Type *t = CScope_FindLocalTypeName(CScope_GlobalNamespace, N(name));
        return t && t->kind == TK_CLASS ? static_cast<ClassType *>(t) : nullptr;
    }
    // A negative result is a reason and not an offset: -1 means there is no such member, -2 that
    // it is reached through more than one base, and -3 that it lies in a virtual base and has no
    // fixed offset.
    static int32_t Offset(ClassType *c, const char *member)
    {
        return CClass_FindDataMemberOffset(c, N(member), nullptr);
    }
    // A virtual base's offset is its place in the complete object.
    static int32_t BaseOffset(ClassType *c, const char *base)
    {
        // Virtual bases must be searched first. They are listed in bases as well, but the offset
        // there is that of the pointer to the base and not of the base itself.
        for (VirtualBaseRecord *v = c->vbases; v; v = v->next)
            if (v->base->name == N(base))
                return int32_t(v->offset);
        for (BaseClassRecord *b = c->bases; b; b = b->next)
            if (b->base->name == N(base))
                return int32_t(b->offset);
        // No row expects this value, so a misspelt or missing base shows up as a failure.
        return -100;
    }
    static Object *Member(ClassType *c, const char *name)
    {
        // Gives the first object of that name, so for overloaded functions it does not choose
        // between them. Entries that are no objects are passed over.
        for (ScopeObjectList *l = CScope_FindName(c->members, N(name)); l; l = l->next)
            if (CScope_EntryKind(l->object) == ENTRY_OBJECT)
                return static_cast<Object *>(l->object);
        return nullptr;
    }
};

// One source text with the message numbers it must give, in order. An empty list means that the
// text is accepted without a report.
struct MessageRow {
    const char *source;
    std::vector<int> messages;
};

struct LayoutRow {
    const char *source;
    const char *cls;
    uint32_t size;                                          // 0: not checked
    std::vector<std::pair<const char *, int32_t>> members;  // data members, then bases
    std::vector<std::pair<const char *, int32_t>> bases;
};

// P has its table pointer at 0, so m is at 4 and the size is 8. D holds a pointer to V at 0, its
// own d at 4 and V behind it at 8, which makes 12. In C : N, B the base with virtual functions is
// moved to offset 0 although it is named second, and N follows at 4. Functions, statics and
// typedefs take no space, as S shows.
TEST_F(ClassTest, LayoutEdgeCases)
{
    const LayoutRow rows[] = {
        {"struct E {};", "E", 1, {}, {}},
        {"struct E {}; struct F : E { char c; };", "F", 1, {{"c", 0}}, {{"E", 0}}},
        {"struct P { virtual void f(); int m; };", "P", 8, {{"m", 4}}, {}},
        {"struct V { int v; }; struct D : virtual V { int d; };", "D", 12, {{"d", 4}}, {{"V", 8}}},
        {"struct E {}; struct G {}; struct H : E, G { int h; };", "H", 4, {{"h", 0}}, {{"E", 0}, {"G", 0}}},
        // F's own E may not share the first E's address.
        {"struct E {}; struct F : E {}; struct X : E, F { };", "X", 0, {}, {{"E", 0}, {"F", 1}}},
        {"struct B { virtual void f(); int b; }; struct C : B { int c; };", "C", 12, {{"c", 8}, {"b", 4}}, {{"B", 0}}},
        {"struct N { int n; }; struct B { virtual void f(); }; struct C : N, B { };", "C", 8, {}, {{"B", 0}, {"N", 4}}},
        {"class K { char c; int i; double d; };", "K", 16, {{"c", 0}, {"i", 4}, {"d", 8}}, {}},
        {"union U { char c; int i; };", "U", 4, {{"c", 0}, {"i", 0}}, {}},
        {"struct S { static int f(); int g(); int m; static int s; typedef int T; T t; };",
         "S",
         8,
         {{"m", 0}, {"t", 4}},
         {}},
    };
    for (const LayoutRow &row : rows) {
        Declare(row.source);
        ClassType *c = Class(row.cls);
        // The checks below read through the class pointer, so a source that fails to declare its
        // class ends the whole test here.
        ASSERT_NE(c, nullptr) << row.source;
        EXPECT_TRUE(c->flags & CLASS_FLAGS_DEFINED) << row.source;
        if (row.size) {
            EXPECT_EQ(c->size, row.size) << row.source;
        }
        for (auto &m : row.members)
            EXPECT_EQ(Offset(c, m.first), m.second) << row.source << " " << m.first;
        for (auto &b : row.bases)
            EXPECT_EQ(BaseOffset(c, b.first), b.second) << row.source << " " << b.first;
        EXPECT_EQ(Messages(), std::vector<int>{}) << row.source;
        // Rows use names such as E, F and C again, which would be redefinitions without a fresh
        // state. SetUp must follow, because the test framework calls TearDown once more at the
        // end.
        TearDown();
        SetUp();
    }
}

TEST_F(ClassTest, EmptyClassIsFlaggedEmpty)
{
    Declare("struct E {}; struct S { int i; };");
    // The size cannot tell whether a class is empty, since an empty class still takes one byte;
    // the flag is what records it.
    EXPECT_TRUE(Class("E")->flags & CLASS_FLAGS_EMPTY);
    EXPECT_FALSE(Class("S")->flags & CLASS_FLAGS_EMPTY);
}

// vtblIndex is a byte offset and not a count: with 4 bytes for a slot, f, g and h are at 0, 4 and
// 8.
TEST_F(ClassTest, VirtualFunctionSlots)
{
    Declare("struct B { virtual void f(); virtual void g(); };\n"
            "struct C : B { void g(); virtual void h(); };\n");
    ClassType *b = Class("B"), *c = Class("C");
    ASSERT_TRUE(b && c);
    auto slot = [](Object *o) { return static_cast<MemberFunctionType *>(o->type)->vtblIndex; };
    EXPECT_EQ(slot(Member(b, "f")), 0);
    EXPECT_EQ(slot(Member(b, "g")), 4);
    // g overrides without `virtual` and keeps the slot; h gets a new one.
    EXPECT_EQ(Member(c, "g")->datatype, DATA_KIND_VFUNCTION);
    EXPECT_EQ(slot(Member(c, "g")), 4);
    EXPECT_EQ(slot(Member(c, "h")), 8);
    // The last slot ends at 8 + 4 = 12, so the size of 20 covers 8 bytes beyond the three slots.
    // Someone who turns this size into a number of functions has to allow for that.
    EXPECT_EQ(c->vtable->nonVirtualSize, 20);
    // C goes on using the table pointer of its first base and has no data, so it is no larger than
    // that one pointer.
    EXPECT_EQ(c->size, 4u);
}

TEST_F(ClassTest, FinalOverriders)
{
    Declare("struct A { virtual void f() = 0; virtual void g() const; };\n"
            "struct B : A { void g(); };\n"
            "struct C : A { void f(); };\n"
            "struct R { virtual R *self(); }; struct S : R { S *self(); };\n");
    EXPECT_EQ(Messages(), std::vector<int>{});
    EXPECT_TRUE(Class("A")->flags & CLASS_FLAGS_ABSTRACT);
    // The pure function is inherited and not overridden.
    EXPECT_TRUE(Class("B")->flags & CLASS_FLAGS_ABSTRACT);
    // The function returned is the very object declared in A, not a copy made for B.
    EXPECT_EQ(CClass_FindPureVirtual(Class("B")), Member(Class("A"), "f"));
    EXPECT_FALSE(Class("C")->flags & CLASS_FLAGS_ABSTRACT);
    EXPECT_EQ(CClass_FindPureVirtual(Class("C")), nullptr);
    // A non-const g does not override the const one.
    EXPECT_EQ(Member(Class("B"), "g")->datatype, DATA_KIND_FUNCTION);
    // A covariant result through the first, non-virtual base needs nothing.
    EXPECT_EQ(CClass_SameVirtualSignature(Member(Class("R"), "self"), Member(Class("S"), "self"), false), 1);
}

// Most of these messages depend on an option. For 317 the table also holds the same source with
// the option off, which must then be accepted silently.
TEST_F(ClassTest, OverrideMessages)
{
    struct Row {
        // A pointer to a data member lets a row name the option it needs. Null stands for a row
        // that runs with the options as SetUp leaves them.
        uint8_t CompilerOptions::*option;
        const char *source;
        std::vector<int> messages;
    };
    const Row rows[] = {
        {nullptr, "struct A { virtual int f(); }; struct B : A { char f(); };", {128}},
        {&CompilerOptions::warn_hidevirtual,
         "struct A { virtual void f(int); }; struct B : A { void f(char); };",
         {126}},
        {&CompilerOptions::warn_hidevirtual, "struct A { virtual void f(int); }; struct B : A { void f(int); };", {}},
        {&CompilerOptions::warn_no_explicit_virtual,
         "struct A { virtual void f(); }; struct B : A { void f(); };",
         {317}},
        {nullptr, "struct A { virtual void f(); }; struct B : A { void f(); };", {}},
    };
    for (const Row &row : rows) {
        // The messages come while the class is being read, so the option has to be on before
        // Declare.
        if (row.option)
            copts.*row.option = 1;
        Declare(row.source);
        EXPECT_EQ(Messages(), row.messages) << row.source;
        // The option is put back by hand, since this fixture's own TearDown code resets cplusplus
        // and no warning option.
        if (row.option)
            copts.*row.option = 0;
        TearDown();
        SetUp();
    }
}

// Covers which members a class gets without declaring them. Plain receives a copy assignment but
// no constructor at all and so stays plain data, while the virtual function in Poly brings in a
// default and a copy constructor, as its table pointer has to be set.
TEST_F(ClassTest, ImplicitSpecialMembers)
{
    Declare("struct Plain { int i; };\n"
            "struct Poly { virtual void f(); };\n"
            "struct V { int v; }; struct D : virtual V { };\n"
            "struct M { ~M(); }; struct H { M m; };\n");
    ClassType *plain = Class("Plain"), *poly = Class("Poly"), *d = Class("D"), *h = Class("H");
    EXPECT_NE(CClass_CopyAssignment(plain), nullptr);
    EXPECT_EQ(CClass_Constructor(plain), nullptr);
    EXPECT_TRUE(CClass_IsPODClass(plain));
    EXPECT_NE(CClass_DefaultConstructor(poly), nullptr);
    EXPECT_NE(CClass_CopyConstructor(poly), nullptr);
    EXPECT_FALSE(CClass_IsPODClass(poly));
    // The most-derived flag follows `this`.
    Object *ctor = CClass_DefaultConstructor(d);
    ASSERT_NE(ctor, nullptr);
    // args is the full list, with `this` at its head and the flag behind it. CABI_GetFuncArgList
    // passes over both, which is why it returns null for this constructor.
    FunctionParam *args = static_cast<FunctionType *>(ctor->type)->args;
    ASSERT_TRUE(args && args->next);
    EXPECT_EQ(args->next->type, &stunsignedint);
    EXPECT_EQ(CABI_GetFuncArgList(ctor->type), nullptr);
    // H declares nothing but has a member with a destructor, so it needs one of its own to run it.
    EXPECT_NE(CClass_Destructor(h), nullptr);
    EXPECT_TRUE(static_cast<FunctionType *>(CClass_Destructor(h)->type)->flags & FUNC_FLAGS_COMPILER_GENERATED);
    // By value: a destructor or any copy constructor means a copy call,
    // unless simple_class_byval asks only for a trivial copy.
    EXPECT_FALSE(CClass_NeedsCopyForByValue(plain));
    EXPECT_TRUE(CClass_NeedsCopyForByValue(poly));
    // With this option a copy call is still needed for Poly, because its copy is not trivial, so
    // the answer stays the same for both classes.
    copts.simple_class_byval = 1;
    EXPECT_TRUE(CClass_NeedsCopyForByValue(poly));
    EXPECT_FALSE(CClass_NeedsCopyForByValue(plain));
    copts.simple_class_byval = 0;
}

// A class with a destructor gets both deleting variants, ?_E and ?_G. The ?_D variant appears only
// beside a virtual base, and a class without a destructor has none of the three.
TEST_F(ClassTest, DestructorVariants)
{
    Declare("struct A { ~A(); };\nstruct V { int v; }; struct B : virtual V { ~B(); };\nstruct C { int c; };\n");
    for (const char *name : {"?_E", "?_G"}) {
        EXPECT_NE(Member(Class("A"), name), nullptr) << name;
        EXPECT_NE(Member(Class("B"), name), nullptr) << name;
        EXPECT_EQ(Member(Class("C"), name), nullptr) << name;
    }
    EXPECT_EQ(Member(Class("A"), "?_D"), nullptr);
    Object *vbaseDtor = Member(Class("B"), "?_D");
    ASSERT_NE(vbaseDtor, nullptr);
    // Only `this`: no deletion flags.
    FunctionParam *args = static_cast<FunctionType *>(vbaseDtor->type)->args;
    ASSERT_NE(args, nullptr);
    // A caller of ?_D must therefore pass the object alone, while ?_G below needs a second
    // argument.
    EXPECT_EQ(args->next, nullptr);
    FunctionParam *deleting = static_cast<FunctionType *>(Member(Class("A"), "?_G")->type)->args;
    ASSERT_TRUE(deleting && deleting->next);
    EXPECT_EQ(deleting->next->type, &stunsignedint);
}

// A's constructor counts as a copy constructor because its second parameter has a default value,
// so it can be called with the source alone.
TEST_F(ClassTest, SpecialMemberQueries)
{
    Declare("struct A { A(const A &, int = 1); };\n"
            "struct B { B(...); };\n"
            "struct C { C(int = 0); };\n");
    Object *copyA = CClass_CopyConstructor(Class("A"));
    ASSERT_NE(copyA, nullptr);
    EXPECT_FALSE(static_cast<FunctionType *>(copyA->type)->flags & FUNC_FLAGS_COMPILER_GENERATED);
    // B(...) is no copy constructor: the one found is the implicit one.
    Object *copyB = CClass_CopyConstructor(Class("B"));
    ASSERT_NE(copyB, nullptr);
    EXPECT_TRUE(static_cast<FunctionType *>(copyB->type)->flags & FUNC_FLAGS_COMPILER_GENERATED);
    // B(...) and C(int = 0) can both be called without arguments, yet neither is returned. The
    // query finds just constructors without explicit parameters, so null does not mean that the
    // class cannot be default-constructed.
    EXPECT_EQ(CClass_DefaultConstructor(Class("B")), nullptr);
    EXPECT_EQ(CClass_DefaultConstructor(Class("C")), nullptr);
    EXPECT_FALSE(CClass_IsPODClass(Class("C")));
}

// The copy functions whose source takes given qualifiers: what the implicit
// members, reference binding and the member-wise assignment each ask for.
TEST_F(ClassTest, CopySourceQueries)
{
    Declare("struct A { A(A &); A(const A &); };\n"
            "struct V { V(const volatile V &); };\n"
            "struct E { E(E &, ...); };\n"
            "struct T { template <class U> T(const U &); T(T &); };\n"
            "struct B { }; struct D : B { D(const B &); D(D &); };\n"
            "struct L { L(L &); L(volatile L &); L(const L &, int = 0); };\n"
            "struct S { S &operator=(const S &); S &operator=(S &); S &operator=(const S &, ...); };\n");
    // The source's qualifiers, "..." when the constructor takes more, "none"
    // when nothing was found.
    auto describe = [](Object *o) -> std::string {
        if (!o)
            return "none";
        // The first explicit parameter is the source. The null test above is needed because a
        // query may find nothing.
        FunctionParam *p = CABI_GetFuncArgList(o->type);
        // A reference is held as a pointer type, and the qualifiers of what it refers to can sit
        // on that type or on the parameter, so both are joined before they are tested.
        uint32_t cv = (static_cast<PointerType *>(p->type)->qual | p->qual) & (Q_CONST | Q_VOLATILE);
        std::string text = cv == (Q_CONST | Q_VOLATILE) ? "cv" : cv == Q_CONST ? "c" : cv == Q_VOLATILE ? "v" : "-";
        // An ellipsis is recognised by the address of one shared entry. Any other following entry
        // is a real parameter and is shown as ",d".
        if (p->next == &CDecl_EllipsisParam)
            text += "...";
        else if (p->next)
            text += ",d";
        return text;
    };
    // with lists the qualifiers the source must have, without those it must not have; a bit in
    // neither is ignored. first and last are the two ends of the run of matches and are equal when
    // a single function fits.
    struct Row {
        const char *name;
        CClassCopyKind kind;
        uint32_t with, without;
        const char *first, *last;
    };
    // The row of L with first "-" and last "v" asks for a source that is not const. L(L &) and
    // L(volatile L &) both fit and become the two ends, while the const overload is left out
    // although it could copy as well.
    const Row rows[] = {
        {"A", CCLASS_COPY_CONSTRUCTOR, Q_CONST, 0, "c", "c"},
        {"A", CCLASS_COPY_CONSTRUCTOR, 0, Q_CONST, "-", "-"},
        // A const volatile source takes a const object, not an rvalue.
        {"V", CCLASS_COPY_CONSTRUCTOR, Q_CONST, 0, "cv", "cv"},
        {"V", CCLASS_COPY_CONSTRUCTOR, Q_CONST, Q_VOLATILE, "none", "none"},
        // (E &, ...) is no copy constructor, but it can be called with the
        // source alone; the implicit one was declared beside it.
        {"E", CCLASS_COPY_CONSTRUCTOR, 0, Q_CONST, "none", "none"},
        {"E", CCLASS_COPY_CALL, 0, Q_CONST, "-...", "-..."},
        {"E", CCLASS_COPY_CONSTRUCTOR, Q_CONST, 0, "c", "c"},
        // A template never copies; nor does a constructor from a base.
        {"T", CCLASS_COPY_CONSTRUCTOR, Q_CONST, 0, "none", "none"},
        {"D", CCLASS_COPY_CONSTRUCTOR, Q_CONST, 0, "none", "none"},
        {"D", CCLASS_COPY_CONSTRUCTOR, 0, 0, "-", "-"},
        {"L", CCLASS_COPY_CONSTRUCTOR, 0, Q_CONST, "-", "v"},
        {"L", CCLASS_COPY_CONSTRUCTOR, Q_CONST, 0, "c,d", "c,d"},
        // An assignment takes no further parameter.
        {"S", CCLASS_COPY_ASSIGNMENT, Q_CONST, 0, "c", "c"},
        {"S", CCLASS_COPY_ASSIGNMENT, 0, Q_CONST, "-", "-"},
        {"S", CCLASS_COPY_CONSTRUCTOR, 0, Q_CONST, "none", "none"},
    };
    for (const Row &row : rows) {
        // Many rows share a class name, so a failure could not be traced to its row without this
        // text.
        SCOPED_TRACE(std::string(row.name) + " kind " + std::to_string(row.kind) + " with " + std::to_string(row.with) +
                     " without " + std::to_string(row.without));
        ClassType *c = Class(row.name);
        ASSERT_NE(c, nullptr);
        CClassCopySource found = CClass_CopySource(c, row.kind, row.with, row.without);
        EXPECT_EQ(describe(found.first), row.first);
        EXPECT_EQ(describe(found.last), row.last);
    }
}

// Each row has a single fault and expects exactly one message, so reading on after the fault must
// not cause any more. X(X) is refused because passing its argument by value would itself need the
// constructor being declared. In G a parameter without a default follows one that has a default.
TEST_F(ClassTest, DeclarationMessages)
{
    const MessageRow rows[] = {
        {"struct X { X(X); };", {140}},
        {"struct P { void f() = 0; };", {252}},
        {"struct P { virtual void f() = 1; };", {22}},
        {"class Q { public int a; };", {71}},
        {"struct F { void f(); void f(); };", {34}},
        {"struct F { int f; void f(); };", {34}},
        {"union U { virtual void f(); };", {253}},
        {"struct G { void g(int = 1, int); };", {106}},
        {"struct B { int b; }; struct D : B, B { };", {32}},
        {"struct I; struct D : I { };", {37}},
        {"struct S : S { };", {32}},
        {"struct B { int b; }; union U : private B { };", {304}},
        {"struct U : private V { };", {41}},
        {"struct Z { struct Z { int i; }; };", {33}},
        {"struct W { int a[0]; int b; };", {311}},
        {"struct T { int m; int m; };", {23}},
    };
    for (const MessageRow &row : rows) {
        Declare(row.source);
        EXPECT_EQ(Messages(), row.messages) << row.source;
        // Names such as B, F and P return in later rows with other bodies, and the leftover
        // classes would add messages of their own.
        TearDown();
        SetUp();
    }
}

// The second body is reported and dropped. The first layout must survive untouched: table pointer
// at 0, a at 4, b at 8, 12 bytes in all, and no member c.
TEST_F(ClassTest, RedefinitionKeepsTheCompleteClass)
{
    Declare("struct K { int a; int b; virtual void f(); };\nstruct K { char c; };\n");
    EXPECT_EQ(Messages(), std::vector<int>{197});
    ClassType *k = Class("K");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->size, 12u);
    EXPECT_EQ(Offset(k, "b"), 8);
    EXPECT_EQ(Offset(k, "c"), -1);
    EXPECT_NE(k->vtable, nullptr);
    EXPECT_NE(Member(k, "f"), nullptr);
}

TEST_F(ClassTest, DeepHierarchies)
{
    // 100 levels: a public member reached from the bottom, and a protected
    // one behind private inheritance whose fallback search walks them all.
    std::string text = "struct C0 { int pub; protected: int prot; };\n";
    // C1 derives privately from C0, and the classes above it derive publicly from the one before.
    // The single private step is thus at the far end of the chain from C99.
    for (int i = 1; i < 100; ++i)
        text += "struct C" + std::to_string(i) + (i == 1 ? " : private C" : " : public C") + std::to_string(i - 1) +
                " { };\n";
    Declare(text);
    EXPECT_EQ(Messages(), std::vector<int>{});
    ClassType *top = Class("C99"), *root = Class("C0");
    ASSERT_TRUE(top && root);
    EXPECT_TRUE(CClass_IsBaseOf(root, top));
    // The last argument is the access of the member: 0 for public, 1 for private and 2 for
    // protected. A null current class stands for code outside any class.
    EXPECT_FALSE(CClass_IsMemberAccessible(nullptr, top, root, 2));
    // Inside C1 the member is reachable: named in C1, which C99 reaches
    // publicly 98 levels down.
    CScope_CurrentClass = Class("C1");
    EXPECT_TRUE(CClass_IsMemberAccessible(nullptr, top, root, 2));
    // The current class is global and would grant its rights to the checks that follow.
    CScope_CurrentClass = nullptr;
    EXPECT_TRUE(CClass_IsMemberAccessible(nullptr, Class("C1"), Class("C1"), 0));
    int16_t depth = 0;
    // Starts at 1 so that the check below proves the search has cleared it.
    uint8_t ambiguous = 1;
    ClassPath *path = CClass_FindBaseClassPath(top, root, &depth, &ambiguous);
    ASSERT_NE(path, nullptr);
    // The depth counts derivation steps, so from C99 down to C0 it is 99 and not the 100 classes.
    EXPECT_EQ(depth, 99);
    EXPECT_EQ(ambiguous, 0);
    EXPECT_EQ(CClass_GetPathOffset(path), 0);
}

// Shows the four kinds of answer. D holds two A parts, one through B and one through C, so x has
// no single offset; v lies in a virtual base; f follows the 4 bytes of A; the last name does not
// exist.
TEST_F(ClassTest, DataMemberOffsetsThroughBases)
{
    Declare("struct A { int x; }; struct B : A { }; struct C : A { };\n"
            "struct D : B, C { int d; };\n"
            "struct V { int v; }; struct E : virtual V { };\n"
            "struct F : A { int f; };\n");
    EXPECT_EQ(Offset(Class("D"), "x"), -2);
    EXPECT_EQ(Offset(Class("E"), "v"), -3);
    EXPECT_EQ(Offset(Class("F"), "f"), 4);
    EXPECT_EQ(Offset(Class("D"), "nothing"), -1);
    int16_t depth;
    uint8_t ambiguous = 0;
    // A path is returned even though the base is ambiguous. Null alone is therefore not a
    // sufficient test, and callers have to look at the flag as well.
    EXPECT_NE(CClass_FindBaseClassPath(Class("D"), Class("A"), &depth, &ambiguous), nullptr);
    EXPECT_EQ(ambiguous, 1);
}

// The same members are checked from outside, from a derived class and from an unrelated class.
// Deriving from B gives D the protected member but not the private one, and private inheritance
// hides even B's public member from outside.
TEST_F(ClassTest, MemberAccessByContext)
{
    Declare("class B { int priv; protected: int prot; public: int pub; };\n"
            "struct D : B { };\nstruct E : private B { };\nstruct F { };\n");
    ClassType *b = Class("B"), *d = Class("D"), *e = Class("E"), *f = Class("F");
    ASSERT_TRUE(b && d && e && f);
    EXPECT_TRUE(CClass_IsMemberAccessible(nullptr, d, b, 0));
    EXPECT_FALSE(CClass_IsMemberAccessible(nullptr, d, b, 1));
    EXPECT_FALSE(CClass_IsMemberAccessible(nullptr, d, b, 2));
    EXPECT_FALSE(CClass_IsMemberAccessible(nullptr, e, b, 0));
    CScope_CurrentClass = d;
    // A protected member through the derived class, not through a B.
    EXPECT_TRUE(CClass_IsMemberAccessible(nullptr, d, b, 2));
    EXPECT_TRUE(CClass_IsMemberAccessible(d, d, b, 2));
    // Code in D may not reach the protected member of an object that is merely a B, since that
    // object need not be a D.
    EXPECT_FALSE(CClass_IsMemberAccessible(b, b, b, 2));
    EXPECT_FALSE(CClass_IsMemberAccessible(nullptr, d, b, 1));
    CScope_CurrentClass = f;
    EXPECT_FALSE(CClass_IsMemberAccessible(nullptr, b, b, 1));
    // F is refused just before this call and accepted right after it, so the friend entry alone
    // makes the difference.
    CClass_AddFriend(b, nullptr, f);
    EXPECT_TRUE(CClass_IsMemberAccessible(nullptr, b, b, 1));
    CScope_CurrentClass = nullptr;
    // An error, or with access_errors off a warning of the same text.
    int16_t kinds[2];
    for (uint8_t errors : {1, 0}) {
        ClearReports();
        copts.access_errors = errors;
        // The check reports by itself, so the test reads the report and not a result.
        CClass_CheckPathAccess(nullptr, b, b, 1, nullptr, N("priv"));
        // Reports()[0] is read below and must exist.
        ASSERT_EQ(Reports().size(), 1u);
        EXPECT_EQ(Numbers(), std::vector<int>{313});
        EXPECT_NE(Reports()[0].text.find("illegal access from 'B' to protected/private member 'B::priv'"),
                  std::string::npos)
            << Reports()[0].text;
        // Stored under the option's value, so that the error and the warning can be compared once
        // the loop is over.
        kinds[errors] = Reports()[0].kind;
    }
    EXPECT_NE(kinds[0], kinds[1]);
}

// Casts between class pointers in four cases: up to an ordinary base, down from a virtual base, up
// to a virtual base, and between unrelated classes.
TEST_F(ClassTest, BasePathAdjustsPointers)
{
    Declare("struct A { int a; }; struct B { int b; }; struct C : A, B { };\n"
            "struct V { int v; }; struct W : virtual V { };\n");
    ClassType *b = Class("B"), *c = Class("C"), *v = Class("V"), *w = Class("W");
    // A constant pointer folds the base's offset into its value.
    ENode *p = CExpr_NewIntConst(CDecl_NewPointerType(c), 4);
    // A takes 4 bytes, so the B part of a C lies at 4, and the address 4 becomes 4 + 4 = 8. The
    // sum is done at once and the result is still a constant of the new pointer type.
    ENode *up = CClass_ClassPointerCast(p, c, b, false, true, false);
    ASSERT_EQ(up->type, EINTCONST);
    EXPECT_EQ(CInt64_GetLongLong(up->intval), 8);
    EXPECT_EQ(static_cast<PointerType *>(up->rtype)->target, b);
    // Down from a virtual base is refused.
    ClearReports();
    ENode *q = CExpr_NewIntConst(CDecl_NewPointerType(v), 0);
    // Where V lies depends on the complete object, so there is no constant that would lead from it
    // back to W. The cast is refused even with the fourth argument true, which the implicit
    // conversions here pass as false.
    CClass_ClassPointerCast(q, v, w, true, true, false);
    EXPECT_EQ(Messages(), std::vector<int>{65});
    // Up to a virtual base loads its pointer.
    ENode *r = CClass_ClassPointerCast(CExpr_NewIntConst(CDecl_NewPointerType(w), 0), w, v, false, true, false);
    // The way up works because W stores a pointer to its V: the result is read from the object and
    // not computed from the address.
    EXPECT_EQ(r->type, EINDIRECT);
    // Unrelated classes: an implicit conversion is an error.
    ClearReports();
    CClass_ClassPointerCast(CExpr_NewIntConst(CDecl_NewPointerType(b), 0), b, v, false, true, false);
    EXPECT_EQ(Messages(), std::vector<int>{110});
}

// The lvalue of an object reached through a pointer constant.
ENode *ObjectAt(Type *type, uint16_t quals)
{
    // The address 0x100 makes offsets easy to read off: a member at offset 2 shows up as 0x102.
    // Type and qualifiers are set by hand, with the qualifiers going into the node's flags.
    ENode *e = CExpr_NewMonadicNode(CExpr_NewIntConst(CDecl_NewPointerType(type), 0x100), EINDIRECT);
    e->rtype = type;
    e->flags = quals;
    return e;
}

// Makes a bit-field type without parsing a declaration. position and width are in bits, counted
// within a unit of the base type, and the size is that of the whole unit.
BitfieldType *Bitfield(Type *base, uint8_t position, uint8_t width)
{
    auto *b = static_cast<BitfieldType *>(Mem_GlobalAlloc(sizeof(BitfieldType)));
    // Fields not set below must read as zero, so the block is cleared before it is filled.
    Mem_Clear(b, sizeof(BitfieldType));
    b->kind = TK_BITFIELD;
    b->size = uint32_t(base->size);
    b->bitfieldType = base;
    b->offset = position;
    b->bitlength = width;
    return b;
}

// Checks the expression for a member of a given object. CClass_AccessMember gets the member's
// type, qualifiers and byte offset directly, so the structure below needs a size but no member
// list.
TEST_F(ClassTest, MemberLvalues)
{
    StructType s{};
    s.kind = TK_STRUCT;
    s.size = 8;
    // An unsigned 8-bit field at bit 16 is a plain byte at offset 2.
    ENode *e = CClass_AccessMember(ObjectAt(&s, 0), Bitfield(&stunsignedint, 16, 8), 0, 0);
    EXPECT_EQ(e->rtype, &stunsignedchar);
    ASSERT_EQ(e->left->type, EINTCONST);
    EXPECT_EQ(CInt64_GetLongLong(e->left->intval), 0x102);
    // A 3-bit field at bits 9-11 of an int is a field of the byte at 1, bit 1.
    e = CClass_AccessMember(ObjectAt(&s, 0), Bitfield(&stsignedint, 9, 3), 0, 0);
    ASSERT_EQ(e->left->type, EBITFIELD);
    auto *narrowed = static_cast<BitfieldType *>(e->left->rtype);
    EXPECT_EQ(narrowed->bitfieldType, &stsignedchar);
    EXPECT_EQ(narrowed->offset, 1);
    EXPECT_EQ(CInt64_GetLongLong(e->left->left->intval), 0x101);
    // An enumeration-typed field stays a field in C++.
    EnumType en{};
    en.kind = TK_ENUM;
    en.size = 4;
    en.underlying = &stsignedint;
    // Position and width are those of the first case, so it is the enumeration type alone that
    // keeps the field from becoming a byte.
    e = CClass_AccessMember(ObjectAt(&s, 0), Bitfield(&en, 16, 8), 0, 0);
    EXPECT_EQ(e->left->type, EBITFIELD);
    // A mutable member of a const object is not const; a pointer member of
    // a const object is a const pointer, not a pointer to const.
    e = CClass_AccessMember(ObjectAt(&s, ENODE_FLAG_CONST), &stsignedint, Q_MUTABLE, 4);
    EXPECT_FALSE(e->flags & ENODE_FLAG_CONST);
    EXPECT_EQ(CInt64_GetLongLong(e->left->intval), 0x104);
    PointerType *pointer = CDecl_NewPointerType(&stsignedint);
    e = CClass_AccessMember(ObjectAt(&s, ENODE_FLAG_CONST), pointer, 0, 0);
    EXPECT_FALSE(e->flags & ENODE_FLAG_CONST);
    ASSERT_EQ(e->rtype->kind, TK_POINTER);
    EXPECT_NE(e->rtype, pointer);
    EXPECT_TRUE(static_cast<PointerType *>(e->rtype)->qual & Q_CONST);
    // The const version must be a new type. The original is shared, and marking it would make
    // other uses of the same pointer type const too.
    EXPECT_FALSE(pointer->qual & Q_CONST);
    // For a member that is no pointer the const goes into the flags of the node, and the type
    // stays as it is.
    e = CClass_AccessMember(ObjectAt(&s, ENODE_FLAG_CONST), &stsignedint, 0, 0);
    EXPECT_TRUE(e->flags & ENODE_FLAG_CONST);
}

// H needs a destructor because the elements of its array member have one. VD declares none either,
// but its implicit destructor overrides a virtual one and so becomes virtual itself.
TEST_F(ClassTest, ImplicitDestructors)
{
    Declare("struct M { ~M(); }; struct H { M m[2]; };\n"
            "struct VB { virtual ~VB(); }; struct VD : VB { };\n");
    Object *h = CClass_Destructor(Class("H"));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->datatype, DATA_KIND_FUNCTION);
    Object *vd = CClass_Destructor(Class("VD"));
    ASSERT_NE(vd, nullptr);
    EXPECT_EQ(vd->datatype, DATA_KIND_VFUNCTION);
    EXPECT_NE(Class("VD")->vtable, nullptr);
}

}  // namespace

namespace {

// Ties together the token read from source, the name the function has inside the compiler and the
// spelling shown to the user.
struct OperatorNameRow {
    int16_t token;
    const char *code;
    const char *readable;
};

// The member's function type, or null.
FunctionType *FunctionOf(Object *o)
{
    // An object that is no function also gives null, and ParamCount turns null into 0, so a
    // missing member appears as a wrong count.
    return o && o->type->kind == TK_FUNC ? static_cast<FunctionType *>(o->type) : nullptr;
}

// Counts the full list, with `this` included for a non-static member, up to a marker entry.
int ParamCount(FunctionType *f)
{
    int n = 0;
    for (FunctionParam *p = f ? f->args : nullptr; p && !CDecl_IsListMarker(p); p = p->next)
        ++n;
    return n;
}

}  // namespace

TEST_F(ClassTest, OperatorCodesAndTheirReadableNames)
{
    // Operators of a single character use that character as their token, the others a number above
    // the character range. The readable form of the plain assignment has no space before its sign
    // while the others do, and the comparison is exact.
    const OperatorNameRow rows[] = {
        {'=', "?4", "operator="},          {367, "?5", "operator >>"},  {'[', "?A", "operator []"},
        {370, "?C", "operator ->"},        {'(', "?R", "operator ()"},  {373, "?J", "operator ->*"},
        {351, "?_0", "operator /="},       {358, "?_6", "operator ^="}, {390, "?_U", "operator new[]"},
        {391, "?_V", "operator delete[]"}, {329, "?2", "operator new"}, {360, "?W", "operator ||"},
    };
    CMangler_Init();
    for (const OperatorNameRow &row : rows) {
        NameNode *name = CMangler_OperatorCode(row.token);
        ASSERT_NE(name, nullptr) << row.code;
        EXPECT_STREQ(name->text, row.code);
        EXPECT_STREQ(CMangler_GetOperatorName(name), row.readable);
    }
    // `.*`, `::` and `?:` have no operator functions; a code with more after
    // it is no operator name.
    EXPECT_EQ(CMangler_OperatorCode(372), nullptr);
    EXPECT_EQ(CMangler_OperatorCode(374), nullptr);
    EXPECT_EQ(CMangler_OperatorCode('?'), nullptr);
    EXPECT_EQ(CMangler_GetOperatorName(N("?Hx")), nullptr);
    // Conversion names: the target type and its const and volatile bits.
    NameNode *toInt = CMangler_ConversionFuncName(&stsignedint, 0);
    EXPECT_EQ(toInt, CMangler_ConversionFuncName(&stsignedint, 0));
    EXPECT_NE(toInt, CMangler_ConversionFuncName(&stsignedint, Q_CONST));
    EXPECT_NE(toInt, CMangler_ConversionFuncName(&stsignedlong, 0));
    EXPECT_EQ(std::strncmp(toInt->text, "?B", 2), 0);
}

// Also shows what is let through without a message: operator=(int) is declared without a result
// type and is still accepted.
TEST_F(ClassTest, OperatorAndConversionMembers)
{
    Declare("struct A {\n"
            "  A &operator=(const A &);\n"
            "  int operator==(const A &) const;\n"
            "  int operator[](int);\n"
            "  A operator++(int);\n"
            "  int operator()(int, int, int);\n"
            "  static void *operator new(unsigned int);\n"
            "  void operator delete(void *);\n"
            "  operator int() const;\n"
            "  operator const char *();\n"
            "  operator=(int);\n"
            "};\n"
            "int operator!=(const A &, const A &);\n");
    EXPECT_EQ(Messages(), std::vector<int>{});
    ClassType *a = Class("A");
    ASSERT_NE(a, nullptr);
    // Members with `this` count it among their parameters.
    EXPECT_EQ(ParamCount(FunctionOf(Member(a, "?8"))), 2);
    EXPECT_EQ(ParamCount(FunctionOf(Member(a, "?E"))), 2);
    EXPECT_EQ(ParamCount(FunctionOf(Member(a, "?R"))), 4);
    EXPECT_TRUE(FunctionOf(Member(a, "?8"))->flags & FUNC_FLAGS_CONST);
    // The allocation functions are static even without the keyword.
    EXPECT_EQ(ParamCount(FunctionOf(Member(a, "?2"))), 1);
    EXPECT_EQ(ParamCount(FunctionOf(Member(a, "?3"))), 1);
    // Having no `this` is not just a matter of the count: the function is not marked as a method
    // at all.
    EXPECT_FALSE(FunctionOf(Member(a, "?3"))->flags & FUNC_FLAGS_METHOD);
    // Two overloads of operator=: the copy assignment and the one taking int.
    int assignments = 0;
    // Member would stop at the first overload, so the whole chain has to be walked. The comparison
    // adds 1 for an object and 0 for any other entry.
    for (ScopeObjectList *l = CScope_FindName(a->members, N("?4")); l; l = l->next)
        assignments += CScope_EntryKind(l->object) == ENTRY_OBJECT;
    EXPECT_EQ(assignments, 2);
    // A conversion function has no fixed name, so the name must be made from its target type
    // before it can be looked up.
    Object *toInt = Member(a, CMangler_ConversionFuncName(&stsignedint, 0)->text);
    ASSERT_NE(toInt, nullptr);
    EXPECT_TRUE(FunctionOf(toInt)->flags & FUNC_FLAGS_CONVERSION);
    EXPECT_EQ(FunctionOf(toInt)->result, &stsignedint);
    EXPECT_TRUE(a->flags & CLASS_FLAGS_HAS_CONVERSIONS);
    ScopeObjectList *nonMember = CScope_FindName(CScope_GlobalNamespace, N("?9"));
    ASSERT_NE(nonMember, nullptr);
    // Outside a class there is no `this`, so both parameters are operands.
    EXPECT_EQ(ParamCount(FunctionOf(static_cast<Object *>(nonMember->object))), 2);
}

// Declares members again outside their class and expects no message, so every one of them has to
// find its match inside. f must be picked by its parameter type and g by its const. The virtual
// base gives A's constructors a hidden flag parameter, which must not get in the way of matching
// A::A(int).
TEST_F(ClassTest, OutOfClassMembers)
{
    Declare("struct V { int v; };\n"
            "struct A : virtual V {\n"
            "  int f(int); int f(double); int g() const; static int h(int); operator int();\n"
            "  static int s; static const int N = 7; enum { K = 3 };\n"
            "  A(); A(int); ~A();\n"
            "};\n"
            "int A::f(double x);\n"
            "int A::g() const;\n"
            "int A::h(int);\n"
            "A::operator int();\n"
            "A::A(int);\n"
            "inline A::~A();\n"
            "int A::s = N + K;\n");
    EXPECT_EQ(Messages(), std::vector<int>{});
    ClassType *a = Class("A");
    ASSERT_NE(a, nullptr);
    Object *n = Member(a, "N");
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->qual & Q_VALUE_KNOWN);
    // The value given in the class is kept with the object, which is what allows N to be used as a
    // constant in the initializer of s.
    EXPECT_EQ(n->word2, 7u);
    Object *s = Member(a, "s");
    ASSERT_NE(s, nullptr);
    // The definition is written at file scope, but the object still belongs to the class and not
    // to the global namespace.
    EXPECT_EQ(s->nspace, a->members);
    // On a data member `static` does not mean internal linkage, so the object must not keep the
    // storage class of a file-level static.
    EXPECT_NE(s->sclass, SCLASS_STATIC);
    // The definition's parameter names replace the declaration's, `this`
    // first.
    FunctionType *g = FunctionOf(Member(a, "g"));
    ASSERT_NE(g, nullptr);
    // g takes no explicit parameters, so the one that is counted is `this`.
    EXPECT_EQ(ParamCount(g), 1);
    EXPECT_TRUE(FunctionOf(Member(a, "?1"))->flags & FUNC_FLAGS_DESTRUCTOR);
}

// Rows for operators, for definitions outside the class and for static members. An operator
// function needs a class or enumeration among its operands: two ints are refused with 94, while
// the row with En is accepted. A definition that differs from the single declaration gives 150;
// one that fits none of several overloads gives 98.
TEST_F(ClassTest, MemberDeclarationMessages)
{
    const MessageRow rows[] = {
        // Operator functions.
        {"int operator+(int, int);", {94}},
        {"struct B { static int operator+(B, B); };", {94}},
        {"struct C { C &operator++(long); };", {94}},
        {"struct D { int operator->(int); };", {94}},
        {"struct E { int operator=(int, int); };", {94}},
        {"struct F { int operator[](int = 0); };", {106}},
        {"struct G { virtual void *operator new(unsigned int); };", {214}},
        {"struct H { int operator; };", {15}},
        {"struct I { int operator(; };", {105}},
        {"struct J { void *operator new[; };", {26}},
        {"enum En { e }; int operator-(En);", {}},
        // Out-of-class members.
        {"struct K { int f(int); }; int K::nope(int);", {41}},
        {"struct K { int f(int); }; char K::f(int);", {150}},
        {"struct K { int g() const; }; int K::g();", {150}},
        {"struct K { int f(int); int f(char); }; int K::f(long);", {98}},
        {"struct K { int v; }; int K::v(int);", {23}},
        {"struct K { K(); }; K::~L();", {142}},
        {"struct K { int v; }; K::operator int();", {41}},
        // Static data members initialised in the class.
        {"struct S { static int t = 3; };", {255}},
        {"struct S { static const double d = 1.0; };", {255}},
        {"union U { static int u; };", {302}},
    };
    for (const MessageRow &row : rows) {
        Declare(row.source);
        EXPECT_EQ(Messages(), row.messages) << row.source;
        // The class K is declared anew in many of these rows, and without a fresh state the second
        // one would be reported as a redefinition.
        TearDown();
        SetUp();
    }
}
