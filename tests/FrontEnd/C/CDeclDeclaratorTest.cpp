/*
 * Feeds short C and C++ declarations through the real tokenizer and declaration parser, then
 * checks the resulting objects, types, layouts and messages. Most tests are tables of sources with
 * the message numbers expected, in order. Scope, options and parser state are global, so a table
 * loop repeats the same steps for a row: clean the scope, set the options, initialise the parser,
 * clear the reports, declare. Results are then looked up by name in the global namespace, and
 * types are compared through a compact text form. Later tests build operator functions by hand,
 * feed in broken input and check the line of each message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParserAttributes.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "tests/FrontEnd/C/FrontEndFixture.h"
#include "tests/FrontEnd/C/CompileDoubles.h"
#include "tests/FrontEnd/C/DeclarationSource.h"

namespace {

// Values for copts.structalignment, which selects the packing mode used when a struct is laid out.
enum : uint8_t { PACK1 = 3, PACK2 = 4, PACK4 = 5, PACK8 = 6, PACK16 = 7, PACKED = 8, MAC68K = 0, MAC68K4 = 1 };

// Declarations read from a source text at file scope, as the top level
// will read them: the specifiers, then the init-declarator list.
class DeclTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        copts.structalignment = PACK8;
        copts.longlong = 1;
        // The doubles can stand in for the token source; this switches to real tokens, without
        // which the source text would not be read. TearDown switches it off again because the
        // setting is static.
        CompileDoubles_UseRealTokens();
    }
    void TearDown() override
    {
        // Lookahead tokens and declaration state are global and can be left over when a parse ends
        // early, so they are dropped before the base fixture takes down the rest.
        lexer_reset_lookahead();
        CDecl_ResetState();
        CompileDoubles::realTokens = false;
        FrontEndTest::TearDown();
    }
    // Loads the text without parsing it, for tests that call a parser function themselves. Declare
    // loads it and also reads the declarations.
    void Source(const std::string &text) { ReadSource("t.c", text); }
    void Declare(const std::string &text) { DeclareSource("t.c", text, 100); }
    // The numbered messages only (the stand-ins' "not implemented" reports
    // carry no number).
    static std::string Texts()
    {
        // Each text is followed by a bar, so one message gives "a|" and two give "a|b|"; an extra
        // or missing message shows in the comparison.
        std::string out;
        for (const HostReport &r : Reports())
            if (r.code > kCErrorCodeBase)
                out += r.text + "|";
        return out;
    }
    // Finds the first object with this name in the global namespace, skipping entries of other
    // kinds. For overloaded functions that is just one of them. Returns null when there is none.
    static Object *Global(const char *name)
    {
        for (ScopeObjectList *l = CScope_FindName(CScope_GlobalNamespace, N(name)); l; l = l->next)
            if (CScope_EntryKind(l->object) == ENTRY_OBJECT)
                return static_cast<Object *>(l->object);
        return nullptr;
    }
    static TypedefEntry *Typedef(const char *name)
    {
        for (ScopeObjectList *l = CScope_FindName(CScope_GlobalNamespace, N(name)); l; l = l->next)
            if (CScope_EntryKind(l->object) == ENTRY_TYPEDEF)
                return static_cast<TypedefEntry *>(l->object);
        return nullptr;
    }
    // Tags have a lookup of their own, so a struct and a variable may share a name. A name that is
    // not a tag of the global namespace itself gives null.
    static Type *Tag(const char *name) { return CScope_FindLocalTypeName(CScope_GlobalNamespace, N(name)); }

    // A type as a short text: "*" pointer, "&" reference, "[n]" array,
    // "fn(params)" function (".." old-style, "..." ellipsis), then the
    // target; built-in names.
    static std::string Describe(Type *t)
    {
        switch (t->kind) {
        case TK_VOID: return "void";
        case TK_INT:
        case TK_FLOAT: {
            // Sixteen names for the sixteen values the mask below can produce, so the index stays
            // inside the table.
            static const char *names[] = {"bool", "char", "schar", "uchar", "wchar",  "short", "ushort", "int",
                                          "uint", "long", "ulong", "llong", "ullong", "float", "double", "ldouble"};
            return names[static_cast<IntegralType *>(t)->integral & 0xF];
        }
        case TK_POINTER: {
            // A reference is stored as a pointer type with Q_REFERENCE set, so the qualifier is
            // all that separates "&int" from "*int".
            PointerType *p = static_cast<PointerType *>(t);
            return std::string(p->qual & Q_REFERENCE ? "&" : "*") + (p->qual & Q_CONST ? "const " : "") +
                   Describe(p->target);
        }
        case TK_ARRAY: {
            // An array without a bound has count 0 and reads "[0]".
            ArrayType *a = static_cast<ArrayType *>(t);
            return "[" + std::to_string(a->count) + "]" + Describe(a->element);
        }
        case TK_FUNC: {
            // Old-style and ellipsis parameters are shared marker records, recognised by address
            // and not by content. A null list is a (void) function and reads "fn()"; "int f(int,
            // ...)" reads "fn(int,...)int".
            FunctionType *f = static_cast<FunctionType *>(t);
            std::string out = "fn(";
            if (f->args == &CDecl_OldStyleParam)
                out += "..";
            for (FunctionParam *p = f->args; p && p != &CDecl_OldStyleParam; p = p->next) {
                if (p != f->args)
                    out += ",";
                out += p == &CDecl_EllipsisParam ? "..." : Describe(p->type);
            }
            return out + ")" + Describe(f->result);
        }
        case TK_STRUCT: return "struct";
        case TK_ENUM: return "enum";
        case TK_BITFIELD: return "bf" + std::to_string(static_cast<BitfieldType *>(t)->bitlength);
        default: return "?";
        }
    }
};

// ---- declarator shapes --------------------------------------------------

struct ShapeCase {
    const char *source;
    const char *name;
    const char *shape;
    // Size of the declared object's type in bytes. Functions and arrays without a bound have size
    // 0.
    uint32_t size;
};

// Declarators are read from the inside out, and the shape text lists the layers in that order. For
// "char (*(*x)(void))[2]" x is a pointer to a function returning a pointer to two chars, so it
// takes 4 bytes, while "int a[2][3]" takes 2 * 3 * 4 = 24. Array and function parameters appear as
// pointers.
TEST_F(DeclTest, DeclaratorShapes)
{
    const ShapeCase cases[] = {
        {"int *p;", "p", "*int", 4},
        {"int *a[3];", "a", "[3]*int", 12},
        {"int (*p)[3];", "p", "*[3]int", 4},
        {"int a[2][3];", "a", "[2][3]int", 24},
        {"int (x);", "x", "int", 4},
        {"const char *const s;", "s", "*const char", 4},
        {"int f(void);", "f", "fn()int", 0},
        {"int f();", "f", "fn(..)int", 0},
        {"void f(int, ...);", "f", "fn(int,...)void", 0},
        {"int (*f)(int, char);", "f", "*fn(int,char)int", 4},
        {"char (*(*x)(void))[2];", "x", "*fn()*[2]char", 4},
        {"int (*g(long))(short);", "g", "fn(long)*fn(short)int", 0},
        {"void f(int a[10], int (*h)(void), int k(char));", "f", "fn(*int,*fn()int,*fn(char)int)void", 0},
        {"int a[][3];", "a", "[0][3]int", 0},
        {"unsigned long long (*(*t[2])[4]);", "t", "[2]*[4]*ullong", 8},
    };
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(c.source);
        // Names repeat from row to row. Without a fresh scope the second "p" or "f" would count as
        // a redeclaration and bring messages of its own.
        CScope_Cleanup();
        CParser_Init();
        ClearReports();
        Declare(c.source);
        EXPECT_EQ(Messages(), std::vector<int>{});
        Object *o = Global(c.name);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(Describe(o->type), c.shape);
        EXPECT_EQ(o->type->size, c.size);
    }
    // The pointer to an array of three ints: the pending count became 12 bytes.
    CScope_Cleanup();
    CParser_Init();
    Declare("int (*p)[3];");
    EXPECT_EQ(static_cast<PointerType *>(Global("p")->type)->target->size, 12u);
}

// The parameter's type becomes a pointer and the bound of 10 is lost, but declaredArray still
// records that it was written as an array.
TEST_F(DeclTest, ParameterDeclaredAsArrayIsPointerMarked)
{
    Declare("int f(int a[10]);");
    FunctionParam *p = static_cast<FunctionType *>(Global("f")->type)->args;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Describe(p->type), "*int");
    EXPECT_EQ(p->declaredArray, 1);
    EXPECT_EQ(p->name, N("a"));
}

// A source and the message numbers it must produce, in order. An empty list means that it must be
// accepted without a message.
struct ErrorCase {
    const char *source;
    std::vector<int> messages;
    bool cplusplus = false;
};

// Many rows come in pairs, a refused form next to a similar accepted one: two different calling
// conventions give 318 but the same one twice is fine, and an open bound is allowed in the first
// dimension but not in a later one.
TEST_F(DeclTest, DeclaratorErrors)
{
    const std::vector<ErrorCase> cases = {
        {"int a[0];", {25}},
        {"int a[-1];", {25}},
        {"int a[3][];", {30}},
        {"int a[][3];", {}},
        {"int a[0x20000000];", {397}},
        {"int (*p)[0x40000000];", {397}},
        {"int __stdcall __cdecl f(void);", {318}},
        {"int __cdecl __cdecl f(void);", {}},
        {"int f(a, b, a);", {23}},
        {"int f(void x);", {28}},
        {"int f(int, void);", {27}},
        {"int f(struct s { int i; } x);", {324}},
        {"int f(int (x));", {}},
        {"int f(double) (int);", {27}},
        {"int ();", {22}},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.source);
        CScope_Cleanup();
        // Options are wiped for each row so that the language of one row does not carry over to
        // the next, and they are set before the parser is initialised.
        std::memset(&copts, 0, sizeof copts);
        copts.longlong = 1;
        copts.structalignment = PACK8;
        copts.cplusplus = c.cplusplus;
        CParser_Init();
        ClearReports();
        Declare(c.source);
        EXPECT_EQ(Messages(), c.messages);
    }
}

// After the message the array is cut to a single element, which gives later code a usable type.
// The char array is exactly at the limit of 0x7FFFFFFF bytes and passes, so three declarations
// give two messages.
TEST_F(DeclTest, TooLargeArrayKeepsOneElementOfItsSize)
{
    Declare("int a[0x20000000];\nint (*p)[0x40000000];\nchar b[0x7FFFFFFF];");
    EXPECT_EQ(Texts(), "size of type is too large (maximum 2147483647 bytes)|"
                       "size of type is too large (maximum 2147483647 bytes)|");
    ArrayType *a = static_cast<ArrayType *>(Global("a")->type);
    EXPECT_EQ(a->size, 4u);
    EXPECT_EQ(a->count, 1u);
    ArrayType *pa = static_cast<ArrayType *>(static_cast<PointerType *>(Global("p")->type)->target);
    EXPECT_EQ(pa->size, 4u);
    EXPECT_EQ(pa->count, 1u);
    EXPECT_EQ(Global("b")->type->size, 0x7FFFFFFFu);
}

TEST_F(DeclTest, NegativeBoundGivesOneElement)
{
    Declare("int a[-1];");
    EXPECT_EQ(static_cast<ArrayType *>(Global("a")->type)->count, 1u);
    EXPECT_EQ(Global("a")->type->size, 4u);
}

// With both options on, a plain function gets the SSE convention. An explicit __stdcall wins over
// that, main keeps the default, and __sse2call is answered with 319 and leaves the convention bits
// at 0.
TEST_F(DeclTest, CallingConventions)
{
    copts.mmcalls = 1;
    copts.sse = 1;
    Declare("int f(void); int __sse2call g(void); int __stdcall h(void); int main(void);");
    EXPECT_EQ(Messages(), std::vector<int>{319});
    auto conv = [](const char *n) { return static_cast<FunctionType *>(Global(n)->type)->attributes & FUNC_CALL_MASK; };
    EXPECT_EQ(conv("f"), FUNC_CALL_SSECALL);
    EXPECT_EQ(conv("g"), 0);
    EXPECT_EQ(conv("h"), FUNC_CALL_STDCALL);
    EXPECT_EQ(conv("main"), 0);
}

// A reference to a reference becomes a single reference without a message. A pointer to a
// reference and a reference to void both give 97, yet still yield usable types, "*int" and "&int".
TEST_F(DeclTest, ReferencesCollapseAndPointersToReferencesAreRefused)
{
    copts.cplusplus = 1;
    Declare("typedef int &R; typedef R &RR;\ntypedef R *PR;\ntypedef void &VR;");
    EXPECT_EQ(Messages(), (std::vector<int>{97, 97}));
    EXPECT_EQ(Describe(Typedef("RR")->type), "&int");
    EXPECT_EQ(Describe(Typedef("PR")->type), "*int");
    EXPECT_EQ(Describe(Typedef("VR")->type), "&int");
}

// ---- redeclarations ----------------------------------------------------------

TEST_F(DeclTest, RedeclarationRules)
{
    // The flag in the third field selects C++. In C, "int f()" is compatible with a later "int
    // f(int)" but not with "int f(char)", because an unprototyped call passes a char as int. In
    // C++ different parameters make an overload, a difference in the result alone gives 98, and
    // main may not be overloaded.
    const std::vector<ErrorCase> cases = {
        {"int f(); int f(char);", {150}},
        {"int f(); int f(int);", {}},
        {"int f(int, int); int f(a, b) int a, b; {}", {}},
        {"int x = 1;\nint x = 2;", {230}},
        {"int x = 1; int x;", {}},
        {"const int c; volatile int c;", {150}},
        {"int a[]; int a[10];", {}},
        {"int a[10]; int a[];", {}},
        {"extern int f(void); static int f(void);", {}},
        {"extern int f(void); static int f(void);", {161}, true},
        {"int f(int); int f(char);", {}, true},
        {"int f(int); char f(int);", {98}, true},
        {"int v; typedef int v;", {223}},
        {"typedef int T; int T;", {223}},
        {"typedef int T; typedef char T;", {150}},
        {"void f(int a = 1, int b);", {106}, true},
        {"int main(void); int main(int);", {98}, true},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.source);
        CScope_Cleanup();
        std::memset(&copts, 0, sizeof copts);
        copts.longlong = 1;
        copts.structalignment = PACK8;
        copts.cplusplus = c.cplusplus;
        CParser_Init();
        ClearReports();
        Declare(c.source);
        EXPECT_EQ(Messages(), c.messages);
    }
}

// The old-style parameter list is printed as "(...)" in the message, the same way as an ellipsis.
TEST_F(DeclTest, RedeclaredFunctionMessageShowsBothTypes)
{
    Declare("int f(); int f(char);");
    EXPECT_EQ(Texts(), "identifier 'f' redeclared\nwas declared as: 'int (...)'\nnow declared as: 'int (char)'|");
}

// The prototype fills in the old-style type, and the empty list that follows does not take it away
// again.
TEST_F(DeclTest, OldStyleFunctionTakesTheLaterPrototype)
{
    Declare("int f(); int f(int); int f();");
    EXPECT_EQ(Describe(Global("f")->type), "fn(int)int");
}

// A later declaration without a storage class leaves static in place for both the object and the
// function. For an object first declared extern it clears the class, since the second declaration
// defines it.
TEST_F(DeclTest, RedeclarationWithoutStorageClassKeepsStatic)
{
    Declare("static int n; int n; extern int m; int m; static int f(void); int f(void);");
    EXPECT_EQ(Messages(), std::vector<int>{});
    EXPECT_EQ(Global("n")->sclass, SCLASS_STATIC);
    EXPECT_EQ(Global("m")->sclass, SCLASS_NONE);
    EXPECT_EQ(Global("f")->sclass, SCLASS_STATIC);
}

// The bound may come from either declaration: the size is 10 * 4 = 40 in both orders. Completing
// the array also takes away the extern class that an unbound array starts with.
TEST_F(DeclTest, ArrayRedeclarationsCompleteTheType)
{
    Declare("int a[]; int a[10]; int b[10]; int b[];");
    EXPECT_EQ(Global("a")->type->size, 40u);
    EXPECT_EQ(Global("b")->type->size, 40u);
    EXPECT_EQ(Global("a")->sclass, SCLASS_NONE);
}

// In C the open array is taken as extern without a message. In C++ message 46 is given, but the
// object is still created as extern.
TEST_F(DeclTest, UnboundArrayIsATentativeExternDeclaration)
{
    Declare("int a[];");
    EXPECT_EQ(Messages(), std::vector<int>{});
    EXPECT_EQ(Global("a")->sclass, SCLASS_EXTERN);
    CScope_Cleanup();
    copts.cplusplus = 1;
    CParser_Init();
    ClearReports();
    Declare("int b[];");
    EXPECT_EQ(Messages(), std::vector<int>{46});
    EXPECT_EQ(Global("b")->sclass, SCLASS_EXTERN);
}

// A const object is static by default in C++, unless an earlier declaration has already made it
// extern, as happens for d.
TEST_F(DeclTest, CppConstAtNamespaceScopeIsStatic)
{
    copts.cplusplus = 1;
    Declare("const int c; extern const int d; const int d;");
    EXPECT_EQ(Global("c")->sclass, SCLASS_STATIC);
    EXPECT_NE(Global("d")->sclass, SCLASS_STATIC);
}

// Option settings for a typedef repeated with the same type, and the message they lead to.
struct TypedefCase {
    uint8_t ansi, extended, cppext;
    std::vector<int> messages;
    int16_t kind;  // MSG_ERROR or MSG_WARNING of the one message
};

TEST_F(DeclTest, RepeatedTypedefInC)
{
    // Strict ANSI makes the repetition an error and extended checking makes it a warning, but C++
    // extensions silence that warning. With none of them set it is accepted.
    const TypedefCase cases[] = {
        {0, 0, 0, {}, 0},
        {1, 0, 0, {23}, 0},
        {0, 1, 0, {23}, 1},
        {0, 1, 1, {}, 0},
    };
    for (const TypedefCase &c : cases) {
        // Prints the three flags as decimal digits, so the last row is traced as 11.
        SCOPED_TRACE(int(c.ansi) * 100 + c.extended * 10 + c.cppext);
        CScope_Cleanup();
        std::memset(&copts, 0, sizeof copts);
        copts.longlong = 1;
        copts.ANSI_strict = c.ansi;
        copts.extended_errorcheck = c.extended;
        copts.cpp_extensions = c.cppext;
        CParser_Init();
        ClearReports();
        Declare("typedef int T; typedef int T;");
        EXPECT_EQ(Messages(), c.messages);
        if (!c.messages.empty()) {
            EXPECT_EQ(Reports().back().text, "identifier 'T' redeclared");
            EXPECT_EQ(Reports().back().kind == MSG_WARNING, c.kind == 1);
        }
    }
}

TEST_F(DeclTest, DllexportTypedefWarnsAndIsDropped)
{
    Declare("typedef __declspec(dllexport) int T;");
    EXPECT_EQ(Texts(), "illegal use of '__declspec(dllexport)'|");
    EXPECT_EQ(Typedef("T")->qual & Q_DLLEXPORT, 0u);
}

// Defaults may be spread over several declarations: b gets one from the first and a from the
// second. Giving a another one is refused with 106, and afterwards neither parameter has a
// default.
TEST_F(DeclTest, DefaultArgumentsMergeAcrossDeclarations)
{
    copts.cplusplus = 1;
    Declare("void f(int a, int b = 1); void f(int a = 2, int b);");
    EXPECT_EQ(Messages(), std::vector<int>{});
    FunctionParam *p = static_cast<FunctionType *>(Global("f")->type)->args;
    EXPECT_NE(p->dexpr, nullptr);
    EXPECT_NE(p->next->dexpr, nullptr);
    Declare("void f(int a = 3, int b);");
    EXPECT_EQ(Messages(), std::vector<int>{106});
    EXPECT_EQ(Texts(), "illegal default argument(s)|");
    // Fetched again because the redeclaration may have given the function another type record.
    p = static_cast<FunctionType *>(Global("f")->type)->args;
    EXPECT_EQ(p->dexpr, nullptr);
    EXPECT_EQ(p->next->dexpr, nullptr);
}

// The list stops at the unexpected word with one message, and the names read before it stay
// declared.
TEST_F(DeclTest, MissingSemicolonEndsTheList)
{
    Declare("int a, b int c;");
    EXPECT_EQ(Messages(), std::vector<int>{24});
    EXPECT_NE(Global("a"), nullptr);
    EXPECT_NE(Global("b"), nullptr);
}

// Both functions start from the same typedef, so the convention written on g must go into a copy.
// In a shared record it would also change h and the typedef F.
TEST_F(DeclTest, FunctionTypedefDeclaratorsGetTheirOwnRecords)
{
    Declare("typedef int F(void); F __stdcall g, h;");
    Type *g = Global("g")->type, *h = Global("h")->type;
    EXPECT_NE(g, h);
    EXPECT_NE(g, Typedef("F")->type);
}

TEST_F(DeclTest, StaticMainIsReported)
{
    Declare("static int main(void) { return 0; }");
    EXPECT_EQ(Messages(), std::vector<int>{235});
}

// Of the three definitions one is reported: g is exempt because it is static, and h because a
// prototype came first.
TEST_F(DeclTest, RequirePrototypesWarnsForNewExternalDefinitions)
{
    copts.require_prototypes = 1;
    Declare("int f(void) {} static int g(void) {} int h(void); int h(void) {}");
    EXPECT_EQ(Messages(), std::vector<int>{79});
}

// A function body may follow the first declarator alone, so the brace after g is an error even
// though g is a function.
TEST_F(DeclTest, SecondDeclaratorMayNotBeADefinition)
{
    Declare("int f(void), g(void) {}");
    EXPECT_EQ(Messages(), std::vector<int>{28});
}

// ---- enumerations ----------------------------------------------------------

struct EnumCase {
    // An enumeration, the type and size it must get, and its messages. The trailing flags default
    // to off, so a row names them only as far as it needs them.
    const char *source;
    const char *underlying;
    uint32_t size;
    std::vector<int> messages;
    uint8_t alwaysInt = 0, longlongEnums = 0, ansi = 0;
};

// Without enumsalwaysint the narrowest type that holds all the values is chosen. Values 0 and 255
// fit in an unsigned char, and adding -1 forces a short. Together -1 and 0x80000000 need more than
// 32 bits: they become llong with longlong_enums, long without it, and an error in strict ANSI,
// where the type then covers the -1 alone.
TEST_F(DeclTest, EnumerationUnderlyingTypes)
{
    const EnumCase cases[] = {
        {"enum E { A, B = 255 };", "uchar", 1, {}},
        {"enum E { A, B = 255, C = -1 };", "short", 2, {}},
        {"enum E { A = 127, B };", "uchar", 1, {}},
        {"enum E { A = -128, B = 127 };", "schar", 1, {}},
        {"enum E { A = 0x80000000 };", "uint", 4, {}},
        {"enum E { A = -1, B = 0x80000000 };", "long", 4, {}},
        {"enum E { A = -1, B = 0x80000000 };", "llong", 8, {}, 0, 1},
        {"enum E { A = -1, B = 0x80000000 };", "schar", 1, {55}, 0, 0, 1},
        {"enum E { A };", "int", 4, {}, 1},
        {"enum E { A = 4294967295 };", "int", 4, {}, 1},
        {"enum E { A = 4294967296 };", "int", 4, {55}, 1},
        {"enum E { A = 65535, B };", "uint", 4, {}},
        {"enum E { };", "schar", 1, {8}},
        {"enum E { A, };", "schar", 1, {}},
    };
    for (const EnumCase &c : cases) {
        SCOPED_TRACE(c.source);
        CScope_Cleanup();
        std::memset(&copts, 0, sizeof copts);
        copts.longlong = 1;
        copts.enumsalwaysint = c.alwaysInt;
        copts.longlong = 1;
        copts.longlong_enums = c.longlongEnums;
        copts.ANSI_strict = c.ansi;
        CParser_Init();
        ClearReports();
        Declare(c.source);
        EXPECT_EQ(Messages(), c.messages);
        EnumType *e = static_cast<EnumType *>(Tag("E"));
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->kind, TK_ENUM);
        EXPECT_EQ(Describe(e->underlying), c.underlying);
        EXPECT_EQ(e->size, c.size);
    }
}

// An enumerator without a value is one more than the one before, so B is 6. With int as the
// underlying type 4294967295 is kept as -1. The constants have the enumeration itself as their
// type.
TEST_F(DeclTest, EnumeratorValuesAndTypes)
{
    copts.enumsalwaysint = 1;
    Declare("enum E { A = 5, B, C = A, D = 4294967295 };");
    EnumType *e = static_cast<EnumType *>(Tag("E"));
    std::vector<int64_t> values;
    for (EnumConstEntry *c = static_cast<EnumConstEntry *>(e->enumerators); c; c = c->next) {
        values.push_back(CInt64_GetLongLong(c->value));
        EXPECT_EQ(c->type, e);
    }
    EXPECT_EQ(values, (std::vector<int64_t>{5, 6, 5, -1}));
}

// Covers a tag that was not defined, a second definition, and a missing comma. An enumeration with
// neither tag nor members passes in C++.
TEST_F(DeclTest, EnumerationErrors)
{
    const std::vector<ErrorCase> cases = {
        {"enum Never x;", {41}},
        {"enum E { A }; enum E { B };", {23}},
        {"enum E { A = 1 B };", {31}},
        {"enum { };", {}, true},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.source);
        CScope_Cleanup();
        std::memset(&copts, 0, sizeof copts);
        copts.longlong = 1;
        copts.cplusplus = c.cplusplus;
        CParser_Init();
        ClearReports();
        Declare(c.source);
        EXPECT_EQ(Messages(), c.messages);
    }
    CScope_Cleanup();
    std::memset(&copts, 0, sizeof copts);
    copts.longlong = 1;
    // The trailing comma, accepted silently elsewhere, gives message 8 once this option is on.
    copts.warn_extracomma = 1;
    CParser_Init();
    ClearReports();
    Declare("enum E { A, };");
    EXPECT_EQ(Messages(), std::vector<int>{8});
}

// ---- structs and unions ----------------------------------------------------

struct LayoutCase {
    const char *body;  // members of `struct S`
    uint8_t mode;
    uint8_t oldBitfields;
    uint32_t size;
    std::vector<uint32_t> offsets;
};

// Lays out a struct twice, once through the parser and once by feeding the finished members to the
// layout functions, and compares the offsets, size and alignment.
TEST_F(DeclTest, StructLayoutAgreesWithTheLayoutFunctions)
{
    const LayoutCase cases[] = {
        {"char c; int i;", PACK8, 0, 8, {0, 4}},
        {"char c; int i;", PACK1, 0, 5, {0, 1}},
        {"char c; int i;", PACK2, 0, 6, {0, 2}},
        {"char c; int i;", PACKED, 0, 5, {0, 1}},
        {"char c; int i;", MAC68K, 0, 6, {0, 2}},
        {"char c; double d; short s;", PACK4, 0, 16, {0, 4, 12}},
        {"char c; double d; short s;", PACK8, 0, 24, {0, 8, 16}},
        {"char c; double d; short s;", PACK16, 0, 24, {0, 8, 16}},
        {"char c; double d; short s;", MAC68K4, 0, 0, {}},
        {"int a:3; int b:5; char c;", PACK8, 0, 0, {}},
        {"int a:3; int b:5; char c;", PACK8, 1, 0, {}},
        {"char a:3; int b:30; short c:2;", PACK8, 0, 0, {}},
        {"char a:3; int b:30; short c:2;", PACK8, 1, 0, {}},
        {"char a:3; int b:30; short c:2;", PACK2, 0, 0, {}},
        {"char a:3; int b:30; short c:2;", MAC68K, 1, 0, {}},
        {"short s; int : 0; char c;", PACK8, 0, 0, {}},
        {"short s; int : 0; char c;", PACK8, 1, 0, {}},
        {"char c[3]; long long l;", PACK8, 0, 16, {0, 8}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(std::string(c.body) + " mode " + std::to_string(c.mode) + " old " +
                     std::to_string(c.oldBitfields));
        CScope_Cleanup();
        std::memset(&copts, 0, sizeof copts);
        copts.longlong = 1;
        copts.structalignment = c.mode;
        copts.oldbitfieldlayout = c.oldBitfields;
        CParser_Init();
        ClearReports();
        Declare(std::string("struct S {") + c.body + "};");
        EXPECT_EQ(Messages(), std::vector<int>{});
        StructType *s = static_cast<StructType *>(Tag("S"));
        ASSERT_NE(s, nullptr);
        // The same members through the layout functions, in order.
        std::vector<uint32_t> offsets, expected;
        // The layout functions keep a running position between calls, so it must go back to 0
        // before the members of a new struct are fed in.
        CMach_StructLayoutInitOffset(0);
        for (StructField *f = s->members; f; f = f->next) {
            offsets.push_back(f->offset);
            if (f->type->kind == TK_BITFIELD) {
                // Laying out a bitfield writes its bit offset into the type. Working on a copy
                // keeps the parser's value intact for the comparison.
                BitfieldType copy = *static_cast<BitfieldType *>(f->type);
                expected.push_back(uint32_t(StructLayoutBitfieldQZCC(&copy, f->qual)));
                EXPECT_EQ(copy.offset, static_cast<BitfieldType *>(f->type)->offset);
            } else {
                expected.push_back(uint32_t(CMach_StructLayoutGetOffset(f->type, f->qual)));
            }
        }
        // An unnamed zero-width bitfield moves what follows it but is gone from the member list,
        // so replaying the list cannot give the same offsets. Those rows skip this check and the
        // size check.
        if (!std::strstr(c.body, ": 0")) {
            EXPECT_EQ(offsets, expected);
        }
        uint32_t align = uint32_t(CMach_GetStructAlign(s));
        uint32_t size = uint32_t(CMach_StructLayoutGetCurSize());
        if (!std::strstr(c.body, ": 0")) {
            // The size is rounded up to the alignment. With 8-byte packing the char, double, short
            // struct ends at 18, and (18 + 7) / 8 * 8 is 24.
            EXPECT_EQ(s->size, (size + align - 1) / align * align);
        }
        EXPECT_EQ(s->align, align);
        if (c.size) {
            EXPECT_EQ(s->size, c.size);
            EXPECT_EQ(offsets, c.offsets);
        }
    }
}

TEST_F(DeclTest, UnnamedZeroWidthBitfieldShapesTheLayoutAndIsRemoved)
{
    Declare("struct S { char a; int : 0; char b; };");
    StructType *s = static_cast<StructType *>(Tag("S"));
    std::vector<std::string> names;
    for (StructField *f = s->members; f; f = f->next)
        names.push_back(f->name->text);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

// The largest member takes 9 bytes, but the double asks for 8-byte alignment, so the union grows
// to 16.
TEST_F(DeclTest, UnionMembersAllStartAtZero)
{
    Declare("union U { char c; int i; double d; char big[9]; };");
    StructType *u = static_cast<StructType *>(Tag("U"));
    for (StructField *f = u->members; f; f = f->next)
        EXPECT_EQ(f->offset, 0u);
    EXPECT_EQ(u->size, 16u);
    EXPECT_EQ(u->stype, STRUCT_KIND_UNION);
}

// The members of an anonymous union or struct are added to the outer list after the entry for the
// holder itself, with the holder's offset added. The struct sits at 8, so its x and y are found at
// 8 and 9.
TEST_F(DeclTest, AnonymousMembersAreMerged)
{
    Declare("struct S { char c; union { int i; short s; }; struct { char x, y; }; };");
    EXPECT_EQ(Messages(), std::vector<int>{});
    StructType *s = static_cast<StructType *>(Tag("S"));
    std::vector<std::pair<std::string, uint32_t>> fields;
    // Generated names begin with "<anon>"; whatever follows is cut off so that the comparison does
    // not depend on it.
    for (StructField *f = s->members; f; f = f->next)
        fields.push_back({std::strncmp(f->name->text, "<anon>", 6) ? f->name->text : "<anon>", f->offset});
    EXPECT_EQ(fields, (std::vector<std::pair<std::string, uint32_t>>{
                          {"c", 0}, {"<anon>", 4}, {"i", 4}, {"s", 4}, {"<anon>", 8}, {"x", 8}, {"y", 9}}));
    CScope_Cleanup();
    copts.ANSI_strict = 1;
    CParser_Init();
    ClearReports();
    Declare("struct T { int a; struct { int b; }; };");
    EXPECT_EQ(Messages(), std::vector<int>{32});
    // Either extension lifts the strict refusal.
    CScope_Cleanup();
    // ANSI_strict is still set from above, which is the point: the extension has to win while
    // strict mode is on.
    copts.gcc_extensions = 1;
    CParser_Init();
    ClearReports();
    Declare("struct V { int a; union { int b; char c; }; };");
    EXPECT_EQ(Messages(), std::vector<int>{});
}

// A bitfield may be as wide as its type and no wider: 33 bits are too many for int, while 64 fit
// in a long long and 65 do not. Zero width is refused for a named field, and an open array is
// accepted as the last member but not before another one.
TEST_F(DeclTest, StructErrors)
{
    const std::vector<ErrorCase> cases = {
        {"struct S { float f : 3; };", {39}},
        {"struct S { int i : 33; };", {376}},
        {"struct S { int i : 0; };", {376}},
        {"struct S { long long l : 3; unsigned long long u : 64; };", {}},
        {"struct S { long long l : 65; };", {376}},
        {"struct S { int a; int a; };", {34}},
        {"struct S { int : 3; int : 4; int a; };", {}},
        {"struct S { int a[]; int b; };", {311}},
        {"struct S { int n; int a[]; };", {}},
        {"struct S { };", {32}},
        {"struct S { void v; };", {27}},
        {"struct S { struct Never n; };", {37}},
        {"struct S { int a; } ; union S x;", {33}},
        {"struct S { int a; }; struct S { int b; };", {33}},
        {"struct S { static int a; };", {32}},
        {"struct S { int a int b; };", {24}},
        {"struct { int x[0]; } v;", {}},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.source);
        CScope_Cleanup();
        std::memset(&copts, 0, sizeof copts);
        copts.longlong = 1;
        copts.structalignment = PACK8;
        CParser_Init();
        ClearReports();
        Declare(c.source);
        EXPECT_EQ(Messages(), c.messages);
    }
}

TEST_F(DeclTest, BitfieldMessageTexts)
{
    Declare("struct S { float f : 3;\nint i : 40; };");
    EXPECT_EQ(Texts(), "illegal bitfield type 'float'|illegal bitfield size '40'|");
}

// In S the int moves from 1 to 4, leaving 3 bytes after c. A union has no gaps to report. In T the
// padding is at the end, from 5 up to 8, and is reported in the same way.
TEST_F(DeclTest, WarnPaddingReportsGapsInStructsOnly)
{
    copts.warn_padding = 1;
    Declare("struct S { char c; int i; }; union U { char c; int i; };");
    EXPECT_EQ(Texts(), "3 pad byte(s) inserted after data member 'c'|");
    ClearReports();
    Declare("struct T { int i; char c; };");
    EXPECT_EQ(Texts(), "3 pad byte(s) inserted after data member 'c'|");
}

TEST_F(DeclTest, EmptyStructIsAcceptedWithGccExtensions)
{
    copts.gcc_extensions = 1;
    Declare("struct S { };");
    EXPECT_EQ(Messages(), std::vector<int>{});
    EXPECT_EQ(Tag("S")->size, 0u);
    EXPECT_TRUE(static_cast<StructType *>(Tag("S"))->defined);
}

TEST_F(DeclTest, ReverseBitfieldsNumberFromTheOtherEnd)
{
    Declare("struct S { int a : 3; int b : 5; };");
    StructType *s = static_cast<StructType *>(Tag("S"));
    // Read before the scope is cleaned up, because the struct and its types belong to the first
    // declaration.
    uint8_t a = static_cast<BitfieldType *>(s->members->type)->offset;
    CScope_Cleanup();
    copts.reverse_bitfields = 1;
    CParser_Init();
    Declare("struct S { int a : 3; int b : 5; };");
    s = static_cast<StructType *>(Tag("S"));
    // The offset is mirrored within the 32-bit unit: a 3-bit field at offset 0 moves to 32 - 0 - 3
    // = 29, and the other way round.
    EXPECT_EQ(static_cast<BitfieldType *>(s->members->type)->offset, 32 - a - 3);
}

// The 16-byte struct named __m128i becomes a vector type. The 8-byte one named __m128 does not
// qualify, so it stays an ordinary struct and brings the message.
TEST_F(DeclTest, VectorTypes)
{
    Declare("typedef __declspec(intrin_type) struct { char b[16]; } __m128i;"
            "typedef __declspec(intrin_type) struct { char b[8]; } __m128;");
    EXPECT_EQ(static_cast<StructType *>(Typedef("__m128i")->type)->stype, STRUCT_KIND_M128I);
    EXPECT_EQ(static_cast<StructType *>(Typedef("__m128")->type)->stype, STRUCT_KIND_STRUCT);
    EXPECT_EQ(Texts(), "illegal use of __declspec(intrin_type)|");
}

// ---- attributes, __declspec and register names -------------------------------

TEST_F(DeclTest, AttributesAndDeclspecs)
{
    // Unknown attributes are skipped along with their arguments, nested parentheses included. An
    // alignment must be a power of two and given in parentheses, and the braces of a uuid must be
    // both present or both absent.
    const std::vector<ErrorCase> cases = {
        {"int v __attribute__((aligned(64)));", {}},
        {"int v __attribute__((aligned(3)));", {25}},
        {"int v __attribute__((aligned));", {22}},
        {"int v __attribute__((packed));", {}},
        {"int v __attribute__((nothrow));", {259}},
        {"int f(void) __attribute__((noreturn, __pure__));", {}},
        {"int v __attribute__((unused, mode(SI), format(printf, 1, 2)));", {}},
        {"int v __attribute__((whatever(1, (2))));", {}},
        {"static __declspec(dllimport) int v;", {78}},
        {"__declspec(uuid(\"12345678-1234-1234-1234-123456789abc\")) int v;", {}},
        {"__declspec(uuid(\"{12345678-1234-1234-1234-123456789abc}\")) int v;", {}},
        {"__declspec(uuid(\"{12345678-1234-1234-1234-123456789abc\")) int v;", {280}},
        {"__declspec(novtable) int v;", {384}},
        {"__declspec(align(8)) __declspec(align(16)) int v;", {77}},
        {"__declspec(deprecated) int v;", {384}},
        {"int v asm(\"eax\");", {68}},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.source);
        CScope_Cleanup();
        std::memset(&copts, 0, sizeof copts);
        copts.longlong = 1;
        copts.structalignment = PACK8;
        CParser_Init();
        ClearReports();
        Declare(c.source);
        EXPECT_EQ(Messages(), c.messages);
    }
}

TEST_F(DeclTest, AlignmentCodes)
{
    Declare("int v __attribute__((aligned(64))); int w __attribute__((aligned(16)));");
    // The qualifier holds a code and not the alignment. The codes do not follow the power of two
    // evenly: 16 has code 5 but 64, two doublings up, has code 8. Take them from
    // CParser_AlignmentCode, which gives -1 for a value that is no valid alignment.
    EXPECT_EQ(Global("v")->qual & Q_ALIGNED_MASK, 8u << Q_ALIGNED_SHIFT);
    EXPECT_EQ(Global("w")->qual & Q_ALIGNED_MASK, 5u << Q_ALIGNED_SHIFT);
    EXPECT_EQ(CParser_AlignmentCode(8192), 15);
    EXPECT_EQ(CParser_AlignmentCode(3), -1);
    ClearReports();
    Declare("int x __attribute__((aligned(3)));");
    EXPECT_EQ(Texts(), "illegal constant expression|");
}

TEST_F(DeclTest, AlignedAttributeOnAStructPadsIt)
{
    // Source is used in place of Declare so that parsing stops after the specifiers. The semicolon
    // must then be the current token, and the struct's 3 bytes are padded to 16.
    Source("struct S { char c[3]; } __attribute__((aligned(16)));");
    DeclaratorInfo d{};
    CParser_GetDeclSpecs(&d, true);
    EXPECT_EQ(CurTokenCode, ';');  // the attribute went to the new type
    EXPECT_EQ(static_cast<StructType *>(Tag("S"))->align, 16);
    EXPECT_EQ(Tag("S")->size, 16u);
}

// The import overrides the written static, so the variable ends up extern and keeps its import
// qualifier.
TEST_F(DeclTest, DllimportMakesTheVariableExtern)
{
    Declare("static __declspec(dllimport) int v; __declspec(dllexport) int w;");
    EXPECT_EQ(Global("v")->sclass, SCLASS_EXTERN);
    EXPECT_NE(Global("v")->qual & Q_DLLIMPORT, 0u);
    EXPECT_NE(Global("w")->qual & Q_DLLEXPORT, 0u);
}

// The three attributes end up in three different fields of the function type, whether they are
// written before the declaration or after it.
TEST_F(DeclTest, FunctionAttributesReachTheType)
{
    Declare("__declspec(noreturn) void f(void); int g(void) __attribute__((const)); __declspec(noinline) int h(void);");
    EXPECT_EQ(static_cast<FunctionType *>(Global("f")->type)->declspecFlags, FUNC_DECLSPEC_NORETURN);
    EXPECT_EQ(static_cast<FunctionType *>(Global("g")->type)->extra, 0x03);
    EXPECT_NE(static_cast<FunctionType *>(Global("h")->type)->flags & FUNC_FLAGS_NOINLINE, 0u);
}

}  // namespace

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

// Wine's msvcrt headers, preprocessed by the host's cpp for the 32-bit
// target, declare cleanly as C (the words the specifier parser will know
// are given as macros here; as C++ they need the class parser and linkage
// specifications).
TEST_F(DeclTest, WineMsvcrtHeadersDeclareCleanly)
{
    const std::string dir = "/usr/include/wine/wine/msvcrt";
    // The headers are optional on a build machine; without them the test is skipped and does not
    // fail.
    if (!std::ifstream(dir + "/stddef.h"))
        GTEST_SKIP() << "Wine's msvcrt headers (libwine-dev) are not installed";
    for (const char *header : {"stddef", "stdint", "limits", "errno", "fcntl", "signal"}) {
        {
            SCOPED_TRACE(header);
            // Macros replace the compiler's own words with standard C, such as __int64 with long
            // long. The -nostdinc flag keeps the host's headers out and -P leaves out line
            // markers.
            std::string command = std::string("cpp -m32 -P -nostdinc -D_MSC_VER=1300 -D__int64='long long' "
                                              "-D'__builtin_va_list=char *' -I") +
                                  dir + " -I/usr/include/wine/wine/windows " + dir + "/" + header + ".h";
            FILE *pipe = popen(command.c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            std::string text;
            char buffer[4096];
            while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
                text.append(buffer, n);
            // A failed cpp run could leave little or no text, which would then pass as free of
            // errors, so its exit status is checked first.
            ASSERT_EQ(pclose(pipe), 0) << command;
            CScope_Cleanup();
            std::memset(&copts, 0, sizeof copts);
            copts.longlong = 1;
            copts.structalignment = PACK8;
            copts.longlong = 1;
            CParser_Init();
            ClearReports();
            Declare(text);
            std::string all;
            // Collects all reports, also those without a number that Texts would leave out, so a
            // construct that is not handled shows up here too.
            for (const HostReport &r : Reports())
                all += r.text + "\n";
            EXPECT_EQ(all, "");
        }
    }
}

}  // namespace

namespace {

// An operator's token code, its parameter types and result, and whether the declaration is
// accepted. An ordinary character stands for itself as the code.
struct OperatorCase {
    int16_t op;
    std::vector<Type *> params;  // `this` included for a member
    bool member;
    Type *result;
    bool accepted;
    std::vector<int> messages;
};

TEST_F(DeclTest, OperatorDeclarations)
{
    copts.cplusplus = 1;
    ClassType *c = Class(CScope_GlobalNamespace, "C");
    // The type of the hidden this pointer, which stands first in the parameter list of a member
    // operator.
    PointerType *cp = CDecl_NewPointerType(c);
    // A free operator needs a class among its operands, so '+' on two ints is refused and int with
    // C is accepted. Assignment must be a member, comma with one operand is refused, and so is an
    // operator without operands.
    const OperatorCase cases[] = {
        {'+', {&stsignedint, &stsignedint}, false, &stsignedint, false, {94}},
        {'+', {c}, false, c, true, {}},
        {'+', {&stsignedint, c}, false, c, true, {}},
        {368, {cp, &stsignedint}, true, c, true, {}},
        {368, {cp, &stsignedlong}, true, c, false, {94}},
        {329, {&stunsignedint}, false, &stvoidptr, true, {}},
        {329, {&stsignedint}, false, &stvoidptr, false, {94}},
        {327, {&stvoidptr}, false, &stvoid, true, {}},
        {'=', {cp, c}, true, c, true, {}},
        {'=', {c, c}, false, c, false, {94}},
        {370, {cp}, true, cp, true, {}},
        {'!', {c}, false, &stbool, true, {}},
        {',', {c}, false, c, false, {94}},
        {374, {c}, false, c, false, {94}},
        {'+', {}, false, c, false, {94}},
    };
    for (const OperatorCase &k : cases) {
        SCOPED_TRACE(std::to_string(k.op) + " with " + std::to_string(k.params.size()));
        ClearReports();
        FunctionType *f = FuncType(std::initializer_list<Type *>{}, k.result);
        // Points at the link to be filled next, so the parameters are appended in order and an
        // empty list needs no special case.
        FunctionParam **tail = &f->args;
        for (Type *t : k.params) {
            FunctionParam *p = CDecl_NewFuncParam();
            p->type = t;
            *tail = p;
            tail = &p->next;
        }
        if (k.member)
            f->flags |= FUNC_FLAGS_METHOD;
        DeclaratorInfo d{};
        d.type = f;
        d.operatorCode = k.op;
        EXPECT_EQ(CDecl_CheckOperatorDecl(&d, k.member), k.accepted);
        EXPECT_EQ(Messages(), k.messages);
    }
}

TEST_F(DeclTest, AllocationOperatorsOutsideGlobalScopeAndClasses)
{
    copts.cplusplus = 1;
    ScopeRecord *ns = Namespace(CScope_GlobalNamespace, "N");
    // Keeps the scope that was current, so that the test can leave namespace N again before the
    // fixture is taken down.
    ScopeState saved;
    CScope_SetNamespaceScope(ns, &saved);
    FunctionType *f = FuncType({&stunsignedint}, &stvoidptr);
    DeclaratorInfo d{};
    d.type = f;
    d.operatorCode = 329;
    // The declaration is reported but still accepted, so the caller goes on with it.
    EXPECT_TRUE(CDecl_CheckOperatorDecl(&d, false));
    CScope_RestoreScope(&saved);
    EXPECT_EQ(Texts(), "allocation/deallocation functions shall be global scope or class members|");
}

}  // namespace

namespace {

// Broken declarations end with diagnostics, never a hang or a crash.
TEST_F(DeclTest, TruncatedAndBrokenDeclarationsEnd)
{
    // Input that stops or goes wrong at many points: inside parentheses, tags, bounds, attributes,
    // parameter lists and bodies. The aim is that the parser comes to an end, so no particular
    // messages are expected.
    const char *sources[] = {
        "int ((((((((((",
        "struct {",
        "enum {",
        "enum E { A = ",
        "int f(",
        "int a[",
        "int a[3",
        "struct S { int a : ; };",
        "int v __attribute__((",
        "__declspec(",
        "int (*)(;",
        "int f(int a, ...",
        "typedef struct S S; S",
        "union { int",
        "int f(a, 1, b);",
        "struct S { int a:3 int b; };",
        "int ))) x;",
        "int f(void) {",
        "char (*(*x)(void))[",
        "int f(int [static 3]);",
    };
    for (const char *s : sources) {
        SCOPED_TRACE(s);
        CScope_Cleanup();
        std::memset(&copts, 0, sizeof copts);
        copts.longlong = 1;
        copts.structalignment = PACK8;
        CParser_Init();
        ClearReports();
        // A parser stuck at the end of the input ends the file through its
        // recovery point.
        try {
            Declare(s);
        } catch (const CErrorRecovery &) {
        }
        // Whether the parse returned or threw, at least one message must explain what went wrong.
        EXPECT_FALSE(Reports().empty());
    }
}

}  // namespace

namespace {

// Nesting this deep must be cut off by a limit in the parser, since unlimited recursion would
// overflow the stack. It ends through the recovery exception, after exactly one message in the
// case of the parentheses.
TEST_F(DeclTest, NestingDeeperThanAnyDeclarationEndsTheCompile)
{
    EXPECT_THROW(Declare("int " + std::string(5000, '(') + "x;"), CErrorRecovery);
    EXPECT_EQ(Texts(), "declaration syntax error|");
    // The exception left the parser in the middle of a declaration, so its state is reset before
    // nested structs are tried in the same test.
    CDecl_ResetState();
    CScope_Cleanup();
    CParser_Init();
    ClearReports();
    std::string nested;
    for (int i = 0; i < 3000; ++i)
        nested += "struct { ";
    EXPECT_THROW(Declare(nested), CErrorRecovery);
}

}  // namespace

namespace {

struct PositionCase {
    const char *source;
    std::vector<uint32_t> lines;  // the line of each message
};

// Each message is reported on the line of the construct it is about.
TEST_F(DeclTest, MessagePositions)
{
    const PositionCase cases[] = {
        {"int a;\nint b[0];", {2}},
        {"struct S { int x;\n int x; };", {2}},
        {"enum E { A = 1\n B };", {2}},
        {"int f();\n\nint f(char);", {3}},
        {"struct S {\n float f : 3;\n int i : 40;\n};", {2, 3}},
        {"typedef int T;\nint T;", {2}},
        {"int v\n __attribute__((aligned(3)));", {2}},
    };
    for (const PositionCase &c : cases) {
        SCOPED_TRACE(c.source);
        CScope_Cleanup();
        std::memset(&copts, 0, sizeof copts);
        copts.longlong = 1;
        copts.structalignment = PACK8;
        CParser_Init();
        ClearReports();
        Declare(c.source);
        // One line for each report, in order, so an additional report makes the comparison fail as
        // well. For a redeclaration the line is that of the second declaration.
        std::vector<uint32_t> lines;
        for (const HostReport &r : Reports())
            lines.push_back(r.line);
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace

namespace {

// Tags declared in an inner block scope: a definition there makes a new
// struct that hides the outer one; an enumeration gets a generated name and
// the global namespace as its scope, while the tag stays in the block.
TEST_F(DeclTest, TagsDefinedInABlock)
{
    Declare("struct S; enum F { X };");
    // Remembered while it is still incomplete. The definition in the block must not fill it in, so
    // its size has to stay 0 further down.
    Type *outer = Tag("S");
    ScopeRecord *block = CScope_NewNamespace(nullptr, false);
    block->parent = CScope_GlobalNamespace;
    // The block is made current by hand, standing in for a function body. The global namespace is
    // put back before the first ASSERT, so an early exit does not leave the block current.
    CScope_Current = block;
    Declare("struct S { int a; }; enum E { A };");
    CScope_Current = CScope_GlobalNamespace;
    Type *inner = CScope_FindLocalTypeName(block, N("S"));
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner, outer);
    EXPECT_EQ(outer->size, 0u);
    EXPECT_EQ(inner->size, 4u);
    EnumType *e = static_cast<EnumType *>(CScope_FindLocalTypeName(block, N("E")));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->scope, CScope_GlobalNamespace);
    // The prefix alone is compared, as the rest of the name is generated.
    EXPECT_EQ(std::string(e->name->text).rfind("E$", 0), 0u);
    EXPECT_EQ(Tag("E"), nullptr);
}

}  // namespace
