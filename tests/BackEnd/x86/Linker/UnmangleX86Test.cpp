/*
 * Runs decorated names through KUnmangler and through the UnmangleX86_ C functions and compares
 * the text, error message, cursor or returned pointer with fixed expectations. The first part
 * calls the parser, where a refused name shows as a KUnmanglerException; the second calls the C
 * functions, where it shows as a null pointer or as the symbol handed back. The parser remembers
 * names and argument types for back-references, so the table tests build a new one for each name.
 * C functions that get no buffer write to one static buffer, which the next such call overwrites.
 * The last tests feed very long, deeply nested and cut-off names.
 */
#include "BackEnd/x86/Linker/UnmangleX86.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The declaration text of a decorated name, or nullopt when the parser
// refuses it.
std::optional<std::string> Unmangle(const std::string &name, bool verbose)
{
    // Only KUnmanglerException counts as a refusal; another exception type passes through and
    // fails the test. Where the cursor ends is not looked at, so a name with text left over still
    // yields its declaration.
    try {
        KUnmangler parser;
        std::string out;
        const char *cursor = name.c_str();
        parser.Unmangle(out, cursor, verbose);
        return out;
    } catch (const KUnmanglerException &) {
        // Refusal is kept apart from an empty text, which a caller could otherwise mistake for a
        // successful reading.
        return std::nullopt;
    }
}

// The message of the exception a name raises, without its "Line #n: ".
std::string FailureOf(const std::string &name)
{
    // The parse runs without the verbose flag. If it succeeds, the text returned cannot equal an
    // expected message, so the comparison fails and its report shows what was read.
    try {
        KUnmangler parser;
        std::string out;
        const char *cursor = name.c_str();
        parser.Unmangle(out, cursor, false);
        return "no failure, got: " + out;
    } catch (const KUnmanglerException &e) {
        const std::string &text = e.Text();
        // rfind with position 0 matches only at the very start, so this checks the prefix without
        // searching the rest of the text.
        EXPECT_EQ(text.rfind("Line #", 0), 0u) << text;
        // The first ": " ends the prefix. A later one belongs to the message: "Line #n: Invalid
        // Decorated Name: No leading '?'" comes back as "Invalid Decorated Name: No leading '?'".
        // A text without a colon is returned whole.
        std::size_t colon = text.find(": ");
        return colon == std::string::npos ? text : text.substr(colon + 2);
    }
}

// One decorated name with the exact text expected in each of the two modes, blanks included. The
// verbose text adds access, "static" or "virtual" and the calling convention.
struct DeclarationCase {
    const char *name;
    const char *plain;    // without the verbose flag
    // May be null, and then the row is checked in plain mode only.
    const char *verbose;  // with it
};

// Rows are independent, since each parse has its own parser. In "?x@A@@2HA" the name is x in A, 2
// stands for public static data, H for int and the last A for no qualifier; only verbose mode
// shows the access. Names and argument types are numbered separately from 0. In the rows with ten
// or more classes, f is name 0 and a is name 1, so name 9 is j; but the type of a is type 0, so
// type 9 is k.
const DeclarationCase kDeclarations[] = {
    // Data, scopes and access.
    {"?x@@3HA", "int x", "int x"},
    {"?x@A@@2HA", "int A::x", "public: static int A::x"},
    {"?x@A@@0HA", "int A::x", "private: static int A::x"},
    {"?x@A@@1HA", "int A::x", "protected: static int A::x"},
    {"?x@@3PAHA", "int * x", "int * x"},
    {"?x@@3QAHA", "int * const x", "int * const x"},
    {"?x@@3PAVA@@A", "class A * x", "class A * x"},
    {"?x@@3HB", "int const x", "int const x"},
    {"?x@@3HAjunk", "int x", "int x"},  // what follows the type encoding is ignored
    {"?x@@3PBHB", "int const * const x", "int const * const x"},
    {"?x@@3$$CBHA", "int const  x", "int const  x"},
    {"?x@@3PA$$CBHA", "int * x", "int * x"},
    {"?f@A@B@@YAXXZ", "void B::A::f(void)", "void  __cdecl B::A::f(void)"},
    {"?x@?1??f@@YAXXZ@4HA", "void f(void)::2::x", "void  __cdecl f(void)::2::x"},
    {"?x$localstatic1@?f@@YAXXZ", "x(void f(void)) `local static`", "x(void  __cdecl f(void)) `local static`"},
    {"?foo@", "foo", "foo"},
    // Functions and calling conventions.
    {"?f@@YAHH@Z", "int f(int)", "int  __cdecl f(int)"},
    {"?f@@YGXH@Z", "void f(int)", "void  __stdcall f(int)"},
    {"?f@@YIXH@Z", "void f(int)", "void  __fastcall f(int)"},
    {"?f@@Y3AXXZ", "void __3dcall f(void)", "void __3dcall __cdecl f(void)"},
    {"?f@@Y5GXXZ", "void __sse2call f(void)", "void __sse2call __stdcall f(void)"},
    {"?f@@YBXXZ", "void f(void)", "void  __cdecl saveregs f(void)"},
    {"?f@@YAXPAH0@Z", "void f(int *, int *)", "void  __cdecl f(int *, int *)"},
    {"?f@@YAXHH@Z", "void f(int, int)", "void  __cdecl f(int, int)"},
    {"?f@@YAXZZ", "void f(...)", "void  __cdecl f(...)"},
    {"?f@@YAXHZZ", "void f(int, ...)", "void  __cdecl f(int, ...)"},
    {"?f@@YAXP6AHH@Z@Z", "void f(int (*)(int))", "void  __cdecl f(int ( __cdecl *)(int))"},
    {"?f@@YAXPBD@Z", "void f(char const *)", "void  __cdecl f(char const *)"},
    {"?f@@YAXQAH@Z", "void f(int * const)", "void  __cdecl f(int * const)"},
    {"?f@@YAXABH@Z", "void f(int const &)", "void  __cdecl f(int const &)"},
    {"?f@@YAXBAH@Z", "void f(int & volatile)", "void  __cdecl f(int & volatile)"},
    {"?f@@YAXPAY01H@Z", "void f(int [2] *)", "void  __cdecl f(int [2] *)"},
    {"?f@@YAX_FAHXZ@Z", "void f(int (void))", "void  __cdecl f(int  __cdecl (void))"},
    {"?f@@YAX_J_K_N_W@Z", "void f(long long, unsigned long long, bool, wchar_t)",
     "void  __cdecl f(long long, unsigned long long, bool, wchar_t)"},
    {"?f@@YAXTU@@UV@@VW@@W4X@@@Z", "void f(union U, struct V, class W, enum X)",
     "void  __cdecl f(union U, struct V, class W, enum X)"},
    {"?f@@YAXXH@", "void f(void) (int)", "void  __cdecl f(void) (int)"},  // an exception list is shown
    {"?f@@3PAPAP6AHH@ZA", "int (* * *f)(int)", "int ( __cdecl * * *f)(int)"},
    {"?f@@YAP6AXH@ZH@Z", "void (*)(int) f(int)", "void ( __cdecl *)(int)  __cdecl f(int)"},
    // Member functions.
    {"?f@A@@QAEXPAV1@@Z", "void A::f(class A *)", "public: void  __thiscall A::f(class A *)"},
    {"?f@A@@QBEHXZ", "int A::f(void) const", "public: int  __thiscall A::f(void) const"},
    {"?f@A@@QCEHXZ", "int A::f(void) volatile", "public: int  __thiscall A::f(void) volatile"},
    {"?f@A@@AAEXXZ", "void A::f(void)", "private: void  __thiscall A::f(void)"},
    {"?f@A@@IAEXXZ", "void A::f(void)", "protected: void  __thiscall A::f(void)"},
    {"?f@A@@UAEXXZ", "void A::f(void)", "public: virtual void  __thiscall A::f(void)"},
    {"?f@A@@VAEXXZ", "void A::f(void)", "public: void  __thiscall A::f(void)"},  // far virtual: no "virtual"
    {"?f@A@@EAEXXZ", "void A::f(void)", "private: virtual void  __thiscall A::f(void)"},
    {"?f@A@@MAEXXZ", "void A::f(void)", "protected: virtual void  __thiscall A::f(void)"},
    {"?f@A@@SAHH@Z", "int A::f(int)", "public: static int  __cdecl A::f(int)"},
    {"?f@A@@KAHH@Z", "int A::f(int)", "protected: static int  __cdecl A::f(int)"},
    // Constructors, destructors, operators and special members.
    {"??0A@@QAE@XZ", "A::A(void)", "public:  __thiscall A::A(void)"},
    {"??1A@@QAE@XZ", "A::~A(void)", "public:  __thiscall A::~A(void)"},
    {"??0?$vector@H@@QAE@XZ", "vector<int>::vector<int>(void)", "public:  __thiscall vector<int>::vector<int>(void)"},
    {"??$?0H@A@@QAE@XZ", "A::A<int>(void)", "public:  __thiscall A::A<int>(void)"},
    {"??BA@@QAEHXZ", "A::operator int(void)", "public:  __thiscall A::operator int(void)"},
    {"??BA@@QBEPBDXZ", "A::operator char const *(void) const",
     "public:  __thiscall A::operator char const *(void) const"},
    {"??_GA@@UAEPAXI@Z", "void * A::~A(unsigned int)",
     "public: virtual void *  __thiscall A::`Scalar Deleting Destructor'(unsigned int)"},
    {"??_EA@@UAEPAXI@Z", "void * A::~A(unsigned int)",
     "public: virtual void *  __thiscall A::`Vector Deleting Destructor'(unsigned int)"},
    {"?_U@A@@SAPAXI@Z", "void * A::operator new[](unsigned int)",
     "public: static void *  __cdecl A::operator new[](unsigned int)"},
    {"?_V@A@@SAXPAX@Z", "void A::operator delete[](void *)",
     "public: static void  __cdecl A::operator delete[](void *)"},
    {"??_7A@@6B@", "const A::`vftable'", "const A::`vftable'"},
    {"??_7A@@6BB@@@", "const A::`vftable'", "const A::`vftable'"},
    {"??_7A@N@@6B@~", "const N::A::`vftable'", "const N::A::`vftable'"},
    {"??_R0?AVA@@@8", "class A `RTTI Type Descriptor'", "class A `RTTI Type Descriptor'"},
    {"??_R0?AVA@@@8~", "class A `QZ RTTI Type Descriptor'", "class A `QZ RTTI Type Descriptor'"},
    // Thunks show the qualified name alone.
    {"??_9A@@$BA@AE", "A::`VCall Thunk'", "A::`VCall Thunk'"},
    {"?f@A@@W3AEXXZ", "A::f", "A::f"},
    {"?f@A@@G3AEXXZ", "A::f", "A::f"},
    {"?f@A@@H?3AEXXZ", "A::f", "A::f"},
    {"?f@A@@O7AEXXZ", "A::f", "A::f"},
    {"?f@A@@P7AEXXZ", "A::f", "A::f"},
    {"?f@A@@X7AEXXZ", "A::f", "A::f"},
    {"?f@A@@$4PPPPPPPM@A@AEXXZ", "A::f", "A::f"},
    {"?x@A@@4HA", "A::x", "A::x"},
    {"?x@A@@5B@", "A::x", "A::x"},
    // Templates.
    {"?f@@YAXPAU?$t@$$BY01H@@@Z", "void f(struct t<int [2]> *)", "void  __cdecl f(struct t<int [2]> *)"},
    {"?f@@YAXPAU?$t@$1abc$H@@@Z", "void f(struct t<&abc, int> *)", "void  __cdecl f(struct t<&abc, int> *)"},
    {"?f@@YAXPAU?$t@$1?x@@3HA@@@Z", "void f(struct t<&int x> *)", "void  __cdecl f(struct t<&int x> *)"},
    {"?f@@YAXPAU?$t@&?x@@3HAH@@@Z", "void f(struct t<int x, int> *)", "void  __cdecl f(struct t<int x, int> *)"},
    {"?f@@YAXPAU?$t@$2xx@@@@Z", "void f(struct t<xx> *)", "void  __cdecl f(struct t<xx> *)"},
    {"?f@@YAXPAU?$t@$2xx@yy@@@@Z", "void f(struct t<yy::xx> *)", "void  __cdecl f(struct t<yy::xx> *)"},
    {"?f@?$t@$0?A@$0A@$05@@YAXXZ", "void t<-0, 0, 6>::f(void)", "void  __cdecl t<-0, 0, 6>::f(void)"},
    {"?f@@YAXV?$v@V?$v@H@@@@@Z", "void f(class v<class v<int> >)", "void  __cdecl f(class v<class v<int> >)"},
    {"?f@@YAXV?$p@HV?$v@H@@@@@Z", "void f(class p<int, class v<int> >)",
     "void  __cdecl f(class p<int, class v<int> >)"},
    {"??$f@H@@YAXXZ", "void f<int>(void)", "void  __cdecl f<int>(void)"},
    // A function template's id is no back-reference: 0 is the class.
    {"??$with@D$04@?$Sc@$04@@QAEHABU0@D@Z", "int Sc<5>::with<char, 5>(struct Sc<5> const &, char)",
     "public: int  __thiscall Sc<5>::with<char, 5>(struct Sc<5> const &, char)"},
    {"?n@?$TX@$$A6AXH@Z@@SAHXZ", "int TX<void (int)>::n(void)",
     "public: static int  __cdecl TX<void  __cdecl (int)>::n(void)"},
    // Back-references: a digit names one of the first ten names or
    // parameter types met; later ones are not remembered.
    {"?f@@YAXPAVa@@PAVb@@PAVc@@PAVd@@PAVe@@PAVg@@PAVh@@PAVi@@PAVj@@PAVk@@PAV9@@Z",
     "void f(class a *, class b *, class c *, class d *, class e *, class g *, class h *, class i *, "
     "class j *, class k *, class j *)",
     nullptr},
    {"?f@@YAXPAVa@@PAVb@@PAVc@@PAVd@@PAVe@@PAVg@@PAVh@@PAVi@@PAVj@@PAVk@@PAVl@@9@Z",
     "void f(class a *, class b *, class c *, class d *, class e *, class g *, class h *, class i *, "
     "class j *, class k *, class l *, class k *)",
     nullptr},
    // Names inside a template name are numbered on their own; the whole
    // template name is remembered outside.
    {"?f@@YAXPAV?$t@PAVa@@PAV0@@@PAV1@@Z", "void f(class t<class a *, class t *> *, class t<class a *, class t *> *)",
     nullptr},
};

TEST(UnmangleX86, DeclarationTexts)
{
    // A refused name turns into "<refused>", a text that no row expects. It then shows up as an
    // ordinary mismatch with the name beside it, and the loop goes on to the next row.
    for (const DeclarationCase &c : kDeclarations) {
        EXPECT_EQ(Unmangle(c.name, false).value_or("<refused>"), c.plain) << c.name;
        if (c.verbose != nullptr) {
            EXPECT_EQ(Unmangle(c.name, true).value_or("<refused>"), c.verbose) << c.name;
        }
    }
}

TEST(UnmangleX86, OperatorCodes)
{
    struct Op {
        const char *code;
        const char *text;
    };
    // A code is one character, or '_' and one more. The same second character means different
    // things with and without the '_': "5" is operator>> while "_5" is operator|=.
    const Op ops[] = {
        {"2", "operator new"},
        {"3", "operator delete"},
        {"4", "operator="},
        {"5", "operator>>"},
        {"6", "operator<<"},
        {"7", "operator!"},
        {"8", "operator=="},
        {"9", "operator!="},
        {"A", "operator[]"},
        {"C", "operator->"},
        {"D", "operator*"},
        {"E", "operator++"},
        {"F", "operator--"},
        {"G", "operator-"},
        {"H", "operator+"},
        {"I", "operator&"},
        {"J", "operator->*"},
        {"K", "operator/"},
        {"L", "operator%"},
        {"M", "operator<"},
        {"N", "operator<="},
        {"O", "operator>"},
        {"P", "operator>="},
        {"Q", "operator,"},
        {"R", "operator()"},
        {"S", "operator~"},
        {"T", "operator^"},
        {"U", "operator|"},
        {"V", "operator&&"},
        {"W", "operator||"},
        {"X", "operator*="},
        {"Y", "operator+="},
        {"Z", "operator-="},
        {"_0", "operator/="},
        {"_1", "operator%="},
        {"_2", "operator>>="},
        {"_3", "operator<<="},
        {"_4", "operator&="},
        {"_5", "operator|="},
        {"_6", "operator^="},
        {"_U", "operator new[]"},
        {"_V", "operator delete[]"},
        {"_8", "`vbtable'"},
        {"_A", "`Metaclass'"},
        {"_B", "`Local Static Guard'"},
        {"_C", "`Literal String'"},
        {"_D", "`Ultimate Destructor for VBases'"},
        {"_F", "`Default Constructor Closure'"},
        {"_H", "`Vector Constructor Iterator'"},
        {"_I", "`Vector Destructor Iterator'"},
        {"_J", "`Vector VBase Constructor Iterator'"},
    };
    for (const Op &op : ops) {
        std::string name = std::string("??") + op.code + "A@@QAEXXZ";
        EXPECT_EQ(Unmangle(name, false).value_or("<refused>"), std::string("void A::") + op.text + "(void)") << name;
    }
    for (const char *code : {"_K", "_Z", "_W", "_?", "?", "$"}) {
        std::string name = std::string("??") + code + "A@@QAEXXZ";
        EXPECT_FALSE(Unmangle(name, false).has_value()) << name;
    }
}

// A malformed name and the message it must raise, given without the "Line #n: " that FailureOf
// takes off.
struct FailureCase {
    const char *name;
    const char *message;
};

// Messages are compared letter for letter, so a change of wording or spelling in the parser has to
// be made here as well. The message tells which step gave up: "?foo" ends inside the name and
// gives "End-of-string in Zname", while "?x@@" has a complete name with nothing behind it and
// gives "Invalid Type Encoding".
const FailureCase kFailures[] = {
    {"x", "Invalid Decorated Name: No leading '?'"},
    {"?foo", "End-of-string in Zname"},
    {"?1x@@3HA", "Invalid Zname Replicator"},
    {"?!x@@3HA", "Invalid Character in Zname"},
    {"?x@@", "Invalid Type Encoding"},
    {"?x@@7HA", "Invalid Type Encoding"},  // a virtual base table is not read
    {"?x@@$9", "Invalid Type Encoding"},
    {"?x@A!", "Invalid Decorated Name"},
    {"??_QA@@QAEXXZ", "Invalid Operator Type"},
    {"??_R0HA", "Invalid RTTI Name"},
    {"?f@?$t@H", "Invalid Template Name"},
    {"?f@?$t@!@@YAXXZ", "unknown template constant format"},
    {"?f@@YAXH0@Z", "Invalid Argument Replicator"},           // one-letter types are not remembered
    {"?f@@YAXPAV?$t@PAV1@@@@Z", "Invalid Zname Replicator"},  // no reach out of a template name
    {"?x@@3PQ?!@HA", "Invalid Scope"},
    {"??0@Z", "Invalid scope for constructor operator"},
    {"??0", "Invalid scope for constructor operator"},
    {"??1", "Invalid scope for constructor operator"},
    {"?x@@5B", "End-of-string in Dimension"},
    {"?x@@5!", "Invalid Dimension Character"},
    {"?f@@YMXXZ", "Invalid Calling Conventions"},
    {"?f@@YAX!@Z", "Invalid Argument List"},
    {"?f@@YAXH", "Invalid Argument List"},
    {"?f@@YA!XZ", "Invalid Data Type"},
    {"?x@@3HM", "Invalid CV Qualification"},
    {"?x@@3H!", "Invalid CV Qualificiations"},
    {"?x@@3PQA@HA", "Invalid Data Indirect Type"},
    {"?x@@3$$CEHA", "Invalid CV Qualifiication in Array Type"},
    {"?x@@3P_EA", "Invalid Function Indirect Type"},
    {"?x@@3P8A@!", "Invalid Function Indirect Type"},
    {"?x@@3P$A", "Invalid Function Indirect Type"},
    {"?x@@3PAZA", "Invalid Ecsu Type"},
    {"?x@@3V?xA", "Invalid Ecsu Name"},
    {"?x@@3VA@A", "Invalid Ecsu Name"},
    {"?x@@3W8A@@A", "Invalid Enum Type"},
    {"?f@A@@W3MXEXXZ", "Invalid Based Type"},
    {"??_9A@@$BA@Z", "Invalid VcallModelType"},
    {"??_7A@@6BX", "Invalid VfTableType"},
    {"??_7A@@6BB@", "Invalid VpathName"},
    {"??BA@@3HA", "Invalid conversion operator"},  // a conversion needs a return type
};

TEST(UnmangleX86, MalformedNamesFailWithTheirMessage)
{
    for (const FailureCase &c : kFailures)
        EXPECT_EQ(FailureOf(c.name), c.message) << c.name;
}

// Calls three parsing routines with a first character they do not accept, to see their own error
// messages rather than one raised earlier by a routine that would normally call them.
TEST(UnmangleX86, RoutinesReachableOnlyDirectly)
{
    // Does for a single routine what FailureOf does for a whole name: it runs the call and returns
    // the message behind the first ": ". The operator message has a second colon, which stays in.
    auto failure = [](auto call) -> std::string {
        try {
            call();
            return "no failure";
        } catch (const KUnmanglerException &e) {
            return e.Text().substr(e.Text().find(": ") + 2);
        }
    };
    // One parser serves all three calls, so each of them also runs after a failure of the one
    // before. The cursor is pointed at a new text every time and does not depend on where the last
    // call left it.
    KUnmangler parser;
    std::string out;
    const char *p = "x";
    EXPECT_EQ(failure([&] { parser.ParseOperatorName(out, p); }), "Invalid Operator Name: No Leading '?' or '_'");
    p = "Q";
    EXPECT_EQ(failure([&] { parser.ParseEcsuDataIndirectType(p); }), "Invliad EcsuDataIndirectType");
    p = "x";
    EXPECT_EQ(failure([&] { parser.ParseBasedType(p); }), "Invalid Based Type");
}

// Reads template arguments outside any template name, so that both the text and the place where
// the cursor stops can be checked. A cursor left one character off would make the next argument of
// a real list come out wrong.
TEST(UnmangleX86, TemplateConstants)
{
    struct Case {
        const char *input;
        const char *text;
        const char *rest;
    };
    // In "$0BA@x" the letters are hexadecimal digits with A as 0, so BA is 0x10 or 16, '@' ends
    // the number and "x" is left. A single digit stands for its value plus one: "$05" is 6. A '?'
    // puts a minus in front, even before zero. The name behind "$1" runs to the next '$', which is
    // consumed, or to the end of the text.
    const Case cases[] = {
        {"$0?A@", "-0", ""}, {"$0A@", "0", ""},           {"$05", "6", ""},      {"$0BA@x", "16", "x"},
        {"$0?0", "-1", ""},  {"$1abc$x", "&abc", "x"},    {"$1abc", "&abc", ""}, {"$x", "", "x"},
        {"$2xx@", "xx", ""}, {"&?x@@3HAy", "int x", "y"},
    };
    for (const Case &c : cases) {
        KUnmangler parser;
        std::string out;
        const char *p = c.input;
        parser.ParseTemplateArguments(out, p);
        EXPECT_EQ(out, c.text) << c.input;
        EXPECT_STREQ(p, c.rest) << c.input;
    }
}

// Checks the number encoding on its own: first ParseDimension, which returns the value, then
// ParseNumber, which writes it as decimal text.
TEST(UnmangleX86, EncodedNumbers)
{
    struct Case {
        const char *input;
        std::uint32_t value;
        const char *rest;
    };
    // There are two forms. One decimal digit means its value plus one and needs no end mark, so
    // "9x" is 10 with "x" left over. Otherwise the letters A to P are the hexadecimal digits 0 to
    // 15, closed by '@', so "BA@" is 1 * 16 + 0 = 16. Zero can therefore only be written with
    // letters, as "A@".
    const Case cases[] = {
        {"0", 1, ""},          {"9x", 10, "x"}, {"A@", 0, ""}, {"BA@", 16, ""}, {"PPPPPPPP@", 0xFFFFFFFFu, ""},
        {"BAAAAAAAA@", 0, ""},  // wraps at 32 bits
    };
    for (const Case &c : cases) {
        KUnmangler parser;
        const char *p = c.input;
        EXPECT_EQ(parser.ParseDimension(p), c.value) << c.input;
        EXPECT_STREQ(p, c.rest) << c.input;
    }
    KUnmangler parser;
    std::string out;
    const char *p = "A@";
    parser.ParseNumber(out, p);
    EXPECT_EQ(out, "0");
    // The same string is used again: the new number must replace the "0" and not be appended to
    // it. The value is also unsigned, as eight P digits print as 4294967295 and not as -1.
    p = "PPPPPPPP@";
    parser.ParseNumber(out, p);
    EXPECT_EQ(out, "4294967295");
}

// The argument is scope text that has already been built, outermost scope first and closed by
// "::". A "::" inside template brackets does not separate scopes, so "B::A<C::D>::" yields
// "A<C::D>" and not "D>". Nested brackets have to be matched as well, as the fourth case shows.
TEST(UnmangleX86, ConstructorNameIsTheLastScopeComponent)
{
    EXPECT_EQ(KUnmangler::GetConstructorName("A::"), "A");
    EXPECT_EQ(KUnmangler::GetConstructorName("B::A::"), "A");
    EXPECT_EQ(KUnmangler::GetConstructorName("B::A<C::D>::"), "A<C::D>");
    EXPECT_EQ(KUnmangler::GetConstructorName("B::A<C::E<F::G> >::"), "A<C::E<F::G> >");
    // A scope without any component leaves no name for the constructor, and that raises an
    // exception instead of giving an empty name.
    EXPECT_THROW(KUnmangler::GetConstructorName("::"), KUnmanglerException);
}

// Markers are a backslash and a letter from A to G, placed in the text while a declaration is
// being built. RemoveMarkers edits the string in place and takes the letters in alphabetical
// order, which matters once an erasure brings a backslash and a letter together.
TEST(UnmangleX86, RemoveMarkersErasesEachMarkerInTurn)
{
    struct Case {
        const char *text;
        const char *clean;
    };
    // In the source each backslash is doubled, so "\\\\AB" is the four characters \, \, A, B.
    // Erasing "\A" from the middle leaves "\B", and the later pass for B erases that too. With the
    // letters swapped, the pass for A finds nothing, and the "\A" left by the pass for B stays.
    const Case cases[] = {
        {"\\Fint\\G \\B\\A(void)", "int (void)"},
        {"a\\Cb\\Dc\\Ed", "abcd"},
        {"\\\\AA", ""},      // an erasure that makes a new "\A" erases it too
        {"\\\\AB", ""},      // "\A" goes first, then the "\B" it leaves
        {"\\\\BA", "\\A"},   // "\A" is done before "\B" makes one
        {"\\H\\", "\\H\\"},  // not a marker
        {"plain", "plain"},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        RemoveMarkers(text);
        EXPECT_EQ(text, c.clean) << c.text;
    }
}

// Both helpers edit the type text in place and are static, so no parser is needed. The string is
// carried from step to step, which makes the order of the calls part of the test.
TEST(UnmangleX86, DeclaratorsAndQualifiers)
{
    // Without a marker the declarator goes to the end, behind a blank.
    std::string text = "int";
    KUnmangler::InsertDeclarator(text, "*");
    EXPECT_EQ(text, "int *");
    // "\A" marks the place for declarators. The new one goes in front of it with a blank of its
    // own, hence two blanks here, and the marker stays for the next declarator.
    text = "int \\A(int)";
    KUnmangler::InsertDeclarator(text, "*");
    EXPECT_EQ(text, "int  *\\A(int)");
    // "\B" before "\A" asks for parentheses: it is replaced by "(" and a ")" is put behind "\A".
    // Because "\B" is then gone, a second pointer adds only its star inside the same pair, which
    // is how a declaration such as "int (* * *f)(int)" gets one pair and not three.
    text = "int \\B\\A(int)";
    KUnmangler::InsertDeclarator(text, "*");
    EXPECT_EQ(text, "int (*\\A)(int)");
    text = "int";
    KUnmangler::AppendQualifier(text, "const");
    EXPECT_EQ(text, "int const");
    // Adding the qualifier that is already there changes nothing, and an empty one adds not even a
    // blank. Callers can pass on whatever they have read without testing it first.
    KUnmangler::AppendQualifier(text, "const");
    EXPECT_EQ(text, "int const");
    KUnmangler::AppendQualifier(text, "");
    EXPECT_EQ(text, "int const");
}

// Uses one parser and one output string for three names, the second of which fails. This guards
// the clearing of the back-reference tables at the start of a name and the recovery after an
// exception.
TEST(UnmangleX86, ParserIsReusableAndTablesAreFreshPerName)
{
    KUnmangler parser;
    std::string out;
    const char *p = "?f@@YAXPAVA@@@Z";
    parser.Unmangle(out, p, false);
    EXPECT_EQ(out, "void f(class A *)");
    // "0" would be the argument type of the name before.
    p = "?g@@YAX0@Z";
    // With the table emptied, type 0 does not exist and the name is refused. If the old table were
    // kept, this would quietly read as "void g(class A *)".
    EXPECT_THROW(parser.Unmangle(out, p, false), KUnmanglerException);
    p = "?x@@3HA";
    // The name after a failure is read normally, and out holds its text alone, with nothing left
    // from the first name or from the one that was refused.
    parser.Unmangle(out, p, true);
    EXPECT_EQ(out, "int x");
}

// A decorated name lists its parts from the inside out, each closed by '@', with one more '@' to
// end the list. The text has them the other way round, so "A@B@@" becomes "B::A". The second call
// replaces what the first left in out.
TEST(UnmangleX86, QualifiedName)
{
    KUnmangler parser;
    std::string out;
    const char *p = "A@B@@";
    parser.ParseQualifiedName(out, p, false);
    EXPECT_EQ(out, "B::A");
    p = "A@@";
    parser.ParseQualifiedName(out, p, false);
    EXPECT_EQ(out, "A");
}

// ---------------------------------------------------------------------------
// C interface

struct SymbolCase {
    // A symbol as it may stand in an object file, the two switches for UnmangleX86_UnmangleSymbol
    // and the text expected from it.
    const char *symbol;
    // Drops the leading underscore of a plain C name. The underscore of a "_name@bytes" symbol
    // belongs to that form and goes even when this is false.
    bool strip;
    // Accepts only C++ names, with or without "__imp_" in front; C names then give null.
    bool decoratedOnly;
    const char *text;  // null: nothing to offer
};

// Decorations can be stacked, and each adds its own words in front. "_3@foo@8" first gives
// "__stdcall(8)" for the underscore and the "@8", then "3@foo" gives "__3dcall foo". What follows
// the '@' must be digits up to the end and at least one of them, so "_f@" and "_f@1x" lose just
// their underscore. "__f@4" loses two, one to the "@4" form and one to the strip switch.
const SymbolCase kSymbols[] = {
    {"_foo", true, false, "foo"},
    {"_foo@12", true, false, "__stdcall(12) foo"},
    {"@foo@8", true, false, "__fastcall(8) foo"},
    {"__imp__foo", true, false, "__declspec(dllimport) foo"},
    {"foo", true, false, nullptr},
    {"_foo", false, false, nullptr},
    {"__imp__foo", false, false, "__declspec(dllimport) _foo"},
    {"_foo@12", false, false, "__stdcall(12) foo"},
    {"__imp_?x@@3HA", true, false, "__declspec(dllimport) int x"},
    {"_??_R0?AVA@@@8@4", true, false, "??_R0?AVA@@@8@4"},  // not a __stdcall name
    {"_??_R0?AVA@@@8@4", false, false, nullptr},
    {"_f@", true, false, "f@"},
    {"_f@1x", true, false, "f@1x"},
    {"__f@4", true, false, "__stdcall(4) f"},
    {"_@4", true, false, "@4"},  // the '@' must come after the second character
    {"@x", true, false, nullptr},
    {"3@foo", true, false, "__3dcall foo"},
    {"4@foo", true, false, "__ssecall foo"},
    {"5@foo", true, false, "__sse2call foo"},
    {"_3@foo@8", true, false, "__stdcall(8) __3dcall foo"},
    {"?x@@3HA", true, false, "int x"},
    {"?x@@7HA", true, false, nullptr},
    {"__imp_?x", true, false, nullptr},
    {"?x@@3HA", true, true, "int x"},
    {"_foo", true, true, nullptr},
    {"__imp__foo", true, true, nullptr},
    {"__imp_?x@@3HA", true, true, "__declspec(dllimport) int x"},
    {"", true, false, nullptr},
};

TEST(UnmangleX86, SymbolForms)
{
    for (const SymbolCase &c : kSymbols) {
        char buffer[256];
        // The function takes decoratedOnly before strip, the reverse of their order in SymbolCase.
        // Both are bool, so the compiler would not notice if they were swapped.
        const char *result =
            UnmangleX86_UnmangleSymbol(c.symbol, buffer, sizeof buffer, false, c.decoratedOnly, c.strip);
        if (c.text == nullptr) {
            // The result is printed only if this check fails, and then it is not null.
            EXPECT_EQ(result, nullptr) << c.symbol << " gave " << result;
        } else {
            // This compares addresses: success must return the caller's own buffer, not the static
            // one or a pointer into the symbol.
            EXPECT_EQ(result, buffer) << c.symbol;
            if (result != nullptr) {
                EXPECT_STREQ(result, c.text) << c.symbol;
            }
        }
    }
}

// The size passed in counts the terminating NUL, so at most size - 1 characters of text are
// stored. The buffer is filled with 'z' first so that a write past the stated size can be seen.
TEST(UnmangleX86, ResultsAreCutToTheBuffer)
{
    char buffer[8];
    std::memset(buffer, 'z', sizeof buffer);
    ASSERT_EQ(UnmangleX86_UnmangleSymbol("?x@@3HA", buffer, 4, false, false, true), buffer);
    EXPECT_STREQ(buffer, "int");
    // With a size of 4, "int" and its NUL take elements 0 to 3; element 4 is the first that must
    // stay untouched.
    EXPECT_EQ(buffer[4], 'z');
    ASSERT_EQ(UnmangleX86_UnmangleSymbol("?x@@3HA", buffer, 1, false, false, true), buffer);
    EXPECT_STREQ(buffer, "");
    // The call before has put a NUL here. The 'z' is set again to show that a size of 0 writes
    // nothing at all, not even a terminator.
    buffer[0] = 'z';
    UnmangleX86_UnmangleSymbol("?x@@3HA", buffer, 0, false, false, true);
    EXPECT_EQ(buffer[0], 'z');

    // The symbol itself is cut the same way when nothing else is offered.
    UnmangleX86_UnmangleToBuffer("something", buffer, sizeof buffer, false, true);
    // The symbol has nine characters and the buffer eight, so seven letters and the NUL remain.
    EXPECT_STREQ(buffer, "somethi");
    UnmangleX86_UnmangleToBuffer("_foo", buffer, sizeof buffer, false, true);
    EXPECT_STREQ(buffer, "foo");
}

// Follows one static buffer through several entry points. The pointer s is kept on purpose: later
// calls change the text it points to, so a caller who needs a result for longer has to copy it.
TEST(UnmangleX86, StaticAndBufferEntryPoints)
{
    const char *s = UnmangleX86_UnmangleToStatic("_foo", false, true);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "foo");
    // The variant that returns a static pointer gives null when there is nothing to unmangle,
    // whereas the ToBuffer variant copies the symbol itself.
    EXPECT_EQ(UnmangleX86_UnmangleToStatic("foo", false, true), nullptr);

    // The entries given no buffer share the static one.
    UnmangleX86_UnmangleToBuffer("plain", nullptr, 0, false, true);
    EXPECT_STREQ(s, "plain");
    // Comparing with s checks that the C++ entry point uses the very same memory as the general
    // one.
    EXPECT_EQ(UnmangleX86_UnmangleCppToBuffer("?x@@3HA", nullptr, 0, false), s);
    EXPECT_STREQ(s, "int x");

    // The Cpp entry points read only names with C++ decoration, so "_foo" is refused here, while
    // UnmangleX86_UnmangleToStatic made "foo" of it above.
    EXPECT_EQ(UnmangleX86_UnmangleCppToStatic("_foo", false), nullptr);
    const char *cpp = UnmangleX86_UnmangleCppToStatic("?x@A@@2HA", true);
    ASSERT_NE(cpp, nullptr);
    EXPECT_STREQ(cpp, "public: static int A::x");

    char buffer[64];
    EXPECT_EQ(UnmangleX86_UnmangleCppToBuffer("_foo", buffer, sizeof buffer, false), buffer);
    EXPECT_STREQ(buffer, "_foo");
}

// Covers the entry points for bare type names such as "?AVA@B@@", where a class or struct code
// comes before the qualified name. There are three outcomes: text without a leading '?' comes back
// as it is, a readable name goes to the buffer, and a malformed one gives null.
TEST(UnmangleX86, DecoratedNameOnly)
{
    char buffer[64];
    // Held in a variable so that the check below compares one and the same address; two equal
    // literals need not share storage.
    const char *plain = "plain";
    EXPECT_EQ(UnmangleX86_UnmangleDecorated(plain, buffer, sizeof buffer, false), plain);
    EXPECT_EQ(UnmangleX86_UnmangleDecorated("?AVA@B@@", buffer, sizeof buffer, false), buffer);
    EXPECT_STREQ(buffer, "B::A");
    EXPECT_EQ(UnmangleX86_UnmangleDecorated("?AVA@@", buffer, sizeof buffer, false), buffer);
    EXPECT_STREQ(buffer, "A");
    EXPECT_EQ(UnmangleX86_UnmangleDecorated("?AV!", buffer, sizeof buffer, false), nullptr);
    EXPECT_EQ(UnmangleX86_UnmangleDecorated("?A", buffer, sizeof buffer, false), nullptr);

    const char *st = UnmangleX86_UnmangleDecoratedToStatic("?AVA@B@@", false);
    ASSERT_NE(st, nullptr);
    EXPECT_STREQ(st, "B::A");

    // The buffer always ends up holding the text to show.
    EXPECT_EQ(UnmangleX86_UnmangleDecoratedToBuffer("plain", buffer, sizeof buffer, false), buffer);
    EXPECT_STREQ(buffer, "plain");
    EXPECT_EQ(UnmangleX86_UnmangleDecoratedToBuffer("?AV!", buffer, sizeof buffer, false), buffer);
    EXPECT_STREQ(buffer, "?AV!");
    // A null buffer selects static storage in this function too, and the code for a struct is read
    // like that for a class.
    EXPECT_STREQ(UnmangleX86_UnmangleDecoratedToBuffer("?AUS@@", nullptr, 0, false), "S");
}

// ---------------------------------------------------------------------------
// Hostile input: refused (the caller keeps the symbol) without exhausting
// the stack or memory.

std::string Repeat(const std::string &s, std::size_t n)
{
    std::string out;
    // The names built here reach several hundred thousand characters, so the space is taken once
    // instead of growing step by step.
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Deep nesting and text that multiplies must both end in a null result. Most cases repeat one
// construct that makes the parser go a level deeper, and each goes through a different construct,
// so a depth check left out of one of them would show.
TEST(UnmangleX86, HostileInputIsRefused)
{
    // An argument type of 1000 references to the type before it, then one of
    // 1000 references to that: the text would double a thousandfold.
    std::string blowup = "?f@@YAXPAUa@@PAV?$t@" + Repeat("0", 1000) + "@@PAV?$t@" + Repeat("1", 1000) + "@@" +
                         "PAV?$t@" + Repeat("2", 1000) + "@@@Z";
    // The last case is short but grows when written out. "struct a *, " has 12 characters, so the
    // first template argument list comes to about 12 thousand, the next, with 1000 copies of that,
    // to about 12 million, and the third to about 12 billion.
    const std::string cases[] = {
        "?x@@3" + Repeat("PA", 200000) + "HA",               // pointer to pointer to ...
        "?x@@3" + Repeat("PAV?$t@", 100000) + "H",           // template in template ...
        "?x@" + Repeat("?$t@", 100000),                      // template scopes
        "?x@" + Repeat("??f@", 100000),                      // nested decorated names in scopes
        "?f@@YAX" + Repeat("P6AX", 100000) + "XZ",           // function pointers
        "?f@@YAXPAU?$t@" + Repeat("&?x@", 50000) + "@@Z",    // temporary parsers in template arguments
        "?x@@3" + Repeat("P8A@", 100000),                    // member function pointers
        "?f@@YAXPAU?$t@" + Repeat("$1?x@@3PAU?$t@", 50000),  // declarations in template arguments
        blowup,
    };
    // How long they take, and how that grows with the name, is
    // bench/unmangle.cpp's to print.
    for (const std::string &name : cases) {
        // The size of this buffer does not limit the work, since the parser builds its text in a
        // std::string and the cut comes afterwards. The verbose call is made as well because its
        // texts are longer and built differently.
        char buffer[8192];
        EXPECT_EQ(UnmangleX86_UnmangleSymbol(name.c_str(), buffer, sizeof buffer, false, false, true), nullptr)
            << name.substr(0, 60);
        EXPECT_EQ(UnmangleX86_UnmangleSymbol(name.c_str(), buffer, sizeof buffer, true, false, true), nullptr)
            << name.substr(0, 60);
    }
}

// The counterpart of HostileInputIsRefused: length alone is no reason to refuse a name. A limit on
// nesting that also counted the items of a list, or a limit on size set too low, would fail here.
TEST(UnmangleX86, LongButFlatNamesStillWork)
{
    char buffer[8192];
    // A megabyte-long name is cut to the buffer.
    std::string longName = "?" + std::string(1 << 20, 'a') + "@@3HA";
    ASSERT_NE(UnmangleX86_UnmangleSymbol(longName.c_str(), buffer, sizeof buffer, false, false, true), nullptr);
    // The text fills the buffer up to its last element, which holds the NUL.
    EXPECT_EQ(std::strlen(buffer), sizeof buffer - 1);
    EXPECT_EQ(std::string(buffer, 6), "int aa");

    // Long lists are no deep nesting.
    std::string manyParameters = "?f@@YAX" + Repeat("H", 100000) + "@Z";
    ASSERT_NE(UnmangleX86_UnmangleSymbol(manyParameters.c_str(), buffer, sizeof buffer, false, false, true), nullptr);
    EXPECT_EQ(std::string(buffer, 16), "void f(int, int,");
    std::string manyScopes = "?f@" + Repeat("a@", 100000) + "@YAXXZ";
    ASSERT_NE(UnmangleX86_UnmangleSymbol(manyScopes.c_str(), buffer, sizeof buffer, false, false, true), nullptr);
    EXPECT_EQ(std::string(buffer, 13), "void a::a::a:");
    std::string manyArguments = "?f@@YAXPAU?$t@" + Repeat("H", 100000) + "@@@Z";
    ASSERT_NE(UnmangleX86_UnmangleSymbol(manyArguments.c_str(), buffer, sizeof buffer, false, false, true), nullptr);
    EXPECT_EQ(std::string(buffer, 21), "void f(struct t<int, ");

    // Nesting as deep as real code goes is fine.
    std::string nested = "?x@@3" + Repeat("PAV?$t@", 150) + "H" + Repeat("@@", 150) + "A";
    // Each "PAV?$t@" opens a class template and each "@@" closes one, so 150 levels are open when
    // the H is read. A lower nesting limit in the parser would break this case.
    ASSERT_NE(UnmangleX86_UnmangleSymbol(nested.c_str(), buffer, sizeof buffer, false, false, true), nullptr);
    EXPECT_EQ(std::string(buffer, 19), "class t<class t<cla");

    // Each template argument below is read by a parser of its own, which
    // looks for "$localstatic" in the rest of the text (bench/unmangle.cpp
    // prints how the time grows with their number).
    std::string temporaries = "?x@@3PAV?$t@" + Repeat("&?x@@3HA", 50000) + "@@A";
    ASSERT_NE(UnmangleX86_UnmangleSymbol(temporaries.c_str(), buffer, sizeof buffer, false, false, true), nullptr);
    EXPECT_EQ(std::string(buffer, 21), "class t<int x, int x,");
    temporaries = "?x@@3PAV?$t@" + Repeat("&?x@@3HA", 50000) + "@@A$localstatic";
    // The only change is "$localstatic" at the very end, behind the complete type. The search for
    // it covers the rest of the text, so the word is found even there, and the name is refused.
    EXPECT_EQ(UnmangleX86_UnmangleSymbol(temporaries.c_str(), buffer, sizeof buffer, false, false, true), nullptr);
    temporaries = "?v$localstatic1@?f@@YAXPAV?$t@" + Repeat("&?x$localstatic1@?f@@YAXXZ", 30000) + "@@@Z";
    // Here the outer name and all 30000 arguments are local statics, each with the function it
    // belongs to, so every search succeeds close to where it starts.
    ASSERT_NE(UnmangleX86_UnmangleSymbol(temporaries.c_str(), buffer, sizeof buffer, false, false, true), nullptr);
    EXPECT_EQ(std::string(buffer, 48), "v(void f(class t<x(void f(void)) `local static`,");
}

// Names cut short at every kind of place: the parser must stop at the end
// of the text, never step over it (ASan watches), and refuse or read them
// as below.
TEST(UnmangleX86, TruncatedNamesStopAtTheEnd)
{
    struct Case {
        const char *name;
        const char *text;  // null: refused
    };
    // Some endings are complete: "?_U@" is a full operator name, while "?_U" lacks its '@' and is
    // refused. The two rows with "\xff" hold a byte outside ASCII, which is negative where char is
    // signed. Behind a finished type it is ignored, and inside a name it is refused.
    const Case cases[] = {
        {"?", nullptr},
        {"??", nullptr},
        {"?$", nullptr},
        {"??$", nullptr},
        {"?_R0", nullptr},
        {"??_R0?A", nullptr},
        {"?x@@3P", nullptr},
        {"?x@@3PA", nullptr},
        {"?x@@3Y", nullptr},
        {"?f@@YAX", nullptr},
        {"?f@@YAXH", nullptr},
        {"?f@@YAXXH", "void f(void) (int)"},  // the exception list's end is the text's end
        {"?x$localstatic", nullptr},
        {"?x$localstatic1", nullptr},
        {"?x@@3PAU?$t@$1abc", nullptr},
        {"?x@@3PAU?$t@$1", nullptr},
        {"?_U", nullptr},
        {"?_U@", "operator new[]"},
        {"??_9A@@$B", nullptr},
        {"?f@A@@$4", nullptr},
        {"?x@@3HA\xff", "int x"},
        {"?\xff@@3HA", nullptr},
    };
    for (const Case &c : cases) {
        // Exactly as long as the name: nothing after its NUL to read.
        std::vector<char> exact(c.name, c.name + std::strlen(c.name) + 1);
        char buffer[256];
        for (bool verbose : {false, true}) {
            const char *text = UnmangleX86_UnmangleSymbol(exact.data(), buffer, sizeof buffer, verbose, false, true);
            if (c.text == nullptr) {
                EXPECT_EQ(text, nullptr) << c.name;
            } else {
                ASSERT_NE(text, nullptr) << c.name;
                // The table holds plain texts only. In verbose mode the name has to be read, but
                // its text is not compared.
                if (!verbose) {
                    EXPECT_STREQ(text, c.text) << c.name;
                }
            }
        }
        // The result is left unchecked. The call only takes the second entry path over the same
        // tightly sized memory, where a read past the NUL would leave the allocation.
        UnmangleX86_UnmangleDecorated(exact.data(), buffer, sizeof buffer, false);
    }
}

}  // namespace
