// Function-template deduction and ordering seen from source: qzcomp's syntax
// check of files that compile only when the template's arguments were
// deduced as the table says (the instance's result names them), or when
// deduction failed and a fallback was called instead.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../../support/ToolRun.h"

namespace {

// The last declaration is the fallback: an ellipsis loses to a deduced instance, and its char
// result makes sizeof the call 1, which the pointer returned by the templates does not. Tag is
// empty because just its argument matters: pointers to different Tag instances do not convert to
// each other. Derived and Deeper lie one and two steps away from Box<int>, and ov is overloaded
// where fn is not.
const char kPrelude[] = "template <class T> struct Tag {};\n"
                        "template <class T> struct Box { T v; };\n"
                        "struct Derived : Box<int> {};\n"
                        "struct Deeper : Derived {};\n"
                        "struct Typed { typedef int type; };\n"
                        "struct Fields { int a; char b; long get(); };\n"
                        "int ov(int);\ndouble ov(double);\nvoid fn(int);\n"
                        "char probe(...);\n";

// A row becomes `template <head> Tag<result> *probe(pattern);` followed by a function that holds
// the call.
struct DeductionCase {
    const char *name;
    const char *head;     // the template's parameter list
    const char *pattern;  // its function parameters
    // The text is pasted between `Tag<` and `>`. Entries that end in `>` themselves carry a
    // trailing space, because before C++11 `>>` is read as a shift.
    const char *result;   // what the instance's result tags
    const char *call;     // the call, with the objects it names declared before
    const char *deduced;  // the tag the call must give, or null: deduction fails
};

// In a null row no instance can be formed: `probe(1, 2.0)` deduces T as int from one argument and
// as double from the other, so the ellipsis takes the call. The rows with `char[(-N > 0) + 1]`
// test the type of N, not just its value: for an unsigned 1, -N wraps to a large positive number
// and gives char[2], whereas an int would give char[1].
const DeductionCase kDeductions[] = {
    {"by value the argument's type", "class T", "T", "T", "int a; probe(a)", "int"},
    {"by value without top-level const", "class T", "T", "T", "const int a = 1; probe(a)", "int"},
    {"by value an array decays", "class T", "T", "T", "int a[3]; probe(a)", "int *"},
    {"by value a function decays", "class T", "T", "T", "probe(fn)", "void (*)(int)"},
    {"by reference the const stays", "class T", "T &", "T", "const int a = 1; probe(a)", "const int"},
    {"by reference to const a plain lvalue", "class T", "const T &", "T", "int a; probe(a)", "int"},
    {"by reference an array keeps its bound", "class T", "T &", "T", "int a[3]; probe(a)", "int[3]"},
    {"a pointer's target with its const", "class T", "T *", "T", "const char *a = 0; probe(a)", "const char"},
    {"a pointer to const takes a plain pointer", "class T", "const T *", "T", "char *a = 0; probe(a)", "char"},
    {"a pointer from a non-pointer", "class T", "T *", "T", "int a; probe(a)", nullptr},
    {"the bound and element of an array", "class T, int N", "T (&)[N]", "T[N]", "double a[10]; probe(a)", "double[10]"},
    {"an array bound from a pointer", "class T, int N", "T (&)[N]", "T[N]", "double *a = 0; probe(a)", nullptr},
    {"one parameter from two arguments that agree", "class T", "T, T", "T", "probe(1, 2)", "int"},
    {"one parameter from two arguments that disagree", "class T", "T, T", "T", "probe(1, 2.0)", nullptr},
    {"an instance's argument", "class T", "Box<T>", "T", "Box<char> b; probe(b)", "char"},
    {"a base that is an instance", "class T", "const Box<T> &", "T", "Derived d; probe(d)", "int"},
    {"a base of a base that is an instance", "class T", "Box<T> *", "T", "Deeper d; probe(&d)", "int"},
    {"an instance from a class that is none", "class T", "Box<T>", "T", "int a; probe(a)", nullptr},
    {"a pointer to a function's parts", "class R, class A", "R (*)(A)", "R(A)", "probe(fn)", "void(int)"},
    {"the overload that deduces", "class T", "T (*)(int)", "T", "probe(ov)", "int"},
    {"a data member's pointer", "class M", "M", "M", "probe(&Fields::b)", "char Fields::*"},
    {"a data member's pointer is no pointer", "class T", "T *", "T", "probe(&Fields::a)", nullptr},
    {"a member pointer's member type", "class T, class C", "T C::*", "T", "probe(&Fields::b)", "char"},
    {"a member pointer's class", "class T, class C", "T C::*", "C", "probe(&Fields::b)", "Fields"},
    {"a member function's pointer", "class R, class C", "R (C::*)()", "R", "probe(&Fields::get)", "long"},
    {"a data member's pointer for a member function's", "class R, class C", "R (C::*)()", "R", "probe(&Fields::a)",
     nullptr},
    {"a member function's type as its member pointer's member", "class T, class C", "T C::*", "T",
     "typedef long F(); probe(&Fields::get)", "F"},
    {"explicit arguments first", "class T", "T", "T", "probe<double>(1)", "double"},
    {"an explicit argument no parameter deduces", "class R, class A", "A", "R", "probe<long>('c')", "long"},
    {"too few arguments", "class T", "T, T", "T", "probe(1)", nullptr},
    {"a parameter no argument deduces", "class T", "int", "T", "probe(1)", nullptr},
    {"a non-dependent parameter the argument cannot take", "class T", "T, int *", "T", "probe(1, 2.5)", nullptr},
    {"a parameter type the arguments cannot form", "class T", "T, typename T::type *", "T", "probe(1, 0)", nullptr},
    {"a parameter type the arguments form", "class T", "T, typename T::type *", "T", "Typed t; probe(t, 0)", "Typed"},
    {"by reference to const a function", "class T", "const T &", "T", "probe(fn)", "void(int)"},
    {"by reference to const a function's address", "class T", "const T &", "T", "probe(&fn)", "void (*)(int)"},
    {"by reference to const a pointer", "class T", "const T &", "T", "char *a = 0; probe(a)", "char *"},
    {"by reference to a const pointer a plain one", "class T", "T *const &", "T", "char *a = 0; probe(a)", "char"},
    {"by reference to a const pointer to const a plain one", "class T", "const T *const &", "T",
     "char *a = 0; probe(a)", "char"},
    {"by reference to a const pointer one to const", "class T", "T *const &", "T", "const char *a = 0; probe(a)",
     "const char"},
    {"an explicit argument gives an instance's parameter", "class T", "Box<T> *", "T", "probe<int>(0)", "int"},
    {"an explicit non-type argument has its parameter's type", "unsigned N", "", "char[(-N > 0) + 1]", "probe<1>()",
     "char[2]"},
    {"an array's bound has its parameter's type", "unsigned N", "char (&)[N]", "char[(-N > 0) + 1]",
     "char a[3]; probe(a)", "char[2]"},
    {"a template template parameter from an instance", "template <class> class TT, class T", "TT<T>", "TT<T> ",
     "Box<char> b; probe(b)", "Box<char> "},
    {"a template template parameter from a base", "template <class> class TT, class T", "const TT<T> &", "TT<T> ",
     "Derived d; probe(d)", "Box<int> "},
    {"a template template parameter from a base's base", "template <class> class TT, class T", "TT<T> *", "TT<T> ",
     "Deeper d; probe(&d)", "Box<int> "},
    {"a template template parameter with its argument written", "template <class> class TT", "TT<int>", "TT<int> ",
     "Box<int> b; probe(b)", "Box<int> "},
    {"a template template parameter whose written argument differs", "template <class> class TT", "TT<int>", "TT<int> ",
     "Box<char> b; probe(b)", nullptr},
    {"a template template parameter from two instances", "template <class> class TT", "TT<int>, TT<int>", "TT<int> ",
     "Box<int> b; Tag<int> g; probe(b, g)", nullptr},
    {"a template template parameter from a class that is none", "template <class> class TT, class T", "TT<T>", "T",
     "int a; probe(a)", nullptr},
};

// What the most specialised of the overloads is: each returns a reference
// to an array of its own size.
struct OrderingCase {
    const char *name;
    const char *templates;
    const char *call;
    // Equals the array size in the result of the overload that must win, since sizeof the call
    // yields that size.
    int chosen;  // 0: ambiguous
};

// For `const int *p`, both `T *` and `const T *` become `const int *`, so the conversions tie and
// the more specialised pattern decides. Conversions are compared before that: `f(1)` prefers an
// exact instance to the plain f(long). In the last row each template is more specialised in one
// parameter and less in the other, so neither wins.
const OrderingCase kOrderings[] = {
    {"a pointer over a value", "template <class T> char (&f(T))[1];\ntemplate <class T> char (&f(T *))[2];\n",
     "int *p = 0; f(p)", 2},
    {"a pointer to const over a pointer",
     "template <class T> char (&f(T *))[1];\ntemplate <class T> char (&f(const T *))[2];\n", "const int *p = 0; f(p)",
     2},
    {"a pointer only where the argument is one",
     "template <class T> char (&f(T))[1];\ntemplate <class T> char (&f(T *))[2];\n", "f(1)", 1},
    {"a plain function over an instance with the same conversions",
     "template <class T> char (&f(T))[1];\nchar (&f(int))[2];\n", "f(1)", 2},
    {"an instance over a plain function that converts", "template <class T> char (&f(T))[1];\nchar (&f(long))[2];\n",
     "f(1)", 1},
    {"an instance's pattern over a plain parameter",
     "template <class T> struct B {};\ntemplate <class T> char (&f(T))[1];\n"
     "template <class T> char (&f(B<T>))[2];\n",
     "B<int> b; f(b)", 2},
    {"a function's parts over a reference to const",
     "void fn(int);\ntemplate <class T> char (&f(const T &))[1];\n"
     "template <class R, class P> char (&f(R (&)(P)))[2];\n",
     "f(fn)", 2},
    {"a pointer over a reference to const",
     "template <class T> char (&f(const T &))[1];\ntemplate <class T> char (&f(T *))[2];\n", "int i = 0; f(&i)", 2},
    {"a class template over a template template parameter",
     "template <class T> struct B {};\ntemplate <template <class> class TT, class T> char (&f(TT<T>))[1];\n"
     "template <class T> char (&f(B<T>))[2];\n",
     "B<int> b; f(b)", 2},
    {"an array of const over an array",
     "template <class T, int N> char (&f(T (&)[N]))[1];\ntemplate <class T, int N> char (&f(const T (&)[N]))[2];\n",
     "const int a[3] = {0}; f(a)", 2},
    {"an array only where the argument's elements are not const",
     "template <class T, int N> char (&f(T (&)[N]))[1];\ntemplate <class T, int N> char (&f(const T (&)[N]))[2];\n",
     "int a[3]; f(a)", 1},
    {"a reference to a const pointer to const over a pointer",
     "template <class T> char (&f(T *))[1];\ntemplate <class T> char (&f(const T *const &))[2];\n",
     "const int *p = 0; f(p)", 2},
    {"a reference to a const pointer to const over one to a const pointer",
     "template <class T> char (&f(T *const &))[1];\ntemplate <class T> char (&f(const T *const &))[2];\n",
     "const int *p = 0; f(p)", 2},
    {"a reference to a const pointer over a reference to const",
     "template <class T> char (&f(const T &))[1];\ntemplate <class T> char (&f(T *const &))[2];\n",
     "int *p = 0; f(p)", 2},
    {"two templates that fit alike",
     "template <class T> char (&f(T, int))[1];\n"
     "template <class T> char (&f(int, T))[2];\n",
     "f(1, 1)", 0},
};

// GoogleTest accepts letters, digits and underscores in a parameter name, so "a pointer's target"
// becomes a_pointer_s_target. Names within a table must still differ after this, as duplicates are
// rejected.
std::string TestName(const char *text)
{
    std::string name;
    // The cast matters because isalnum is undefined for negative char values.
    for (const char *p = text; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// The syntax check of one file in a folder of its own.
ToolResult Check(const std::string &source)
{
    std::string dir = "/tmp/qz-templfunc-XXXXXX";
    // mkdtemp writes the chosen name over the X characters in place, so dir then holds the real
    // path. On failure both kinds of test notice: status 1 fails the rows that expect success, and
    // the missing "is ambiguous" fails the others.
    if (!mkdtemp(dir.data()))
        return {1, "no temporary folder"};
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the compiler opens it.
    std::ofstream(dir + "/t.cpp") << source;
    // Changing into the folder lets the compiler be given the bare name t.cpp.
    ToolResult r = RunTool("cd '" + dir + "' && '" + QZ_BINARY_DIR + "/qzcomp' -nocodegen -msgstyle gcc t.cpp");
    // The result is already held in r, so the folder can go whether or not the check succeeded.
    RunTool("rm -rf '" + dir + "'");
    return r;
}

// The call with the declarations that come before it: "decl; call".
std::pair<std::string, std::string> SplitCall(const std::string &text)
{
    // The last separator counts, as several declarations may come first: `Box<int> b; Tag<int> g;
    // probe(b, g)` splits before probe. The call itself must therefore not contain a semicolon
    // followed by a space.
    size_t at = text.rfind("; ");
    if (at == std::string::npos)
        return {"", text};
    // The first part keeps its semicolon, and the second skips both the semicolon and the space.
    return {text.substr(0, at + 1) + "\n", text.substr(at + 2)};
}

class DeductionTest : public testing::TestWithParam<DeductionCase> {};

TEST_P(DeductionTest, DeducesAsTheTableSays)
{
    const DeductionCase &c = GetParam();
    auto [decls, call] = SplitCall(c.call);
    std::string source = std::string(kPrelude) + "template <" + c.head + "> Tag<" + c.result + "> *probe(" + c.pattern +
                         ");\nvoid use() {\n" + decls;
    // For a deduced row the initialisation of p compiles just when the instance's Tag matches;
    // another type, or the fallback's char, is an error. For a null row the typedef has an array
    // size of -1, also an error, unless the fallback was chosen.
    if (c.deduced)
        source += std::string("Tag<") + c.deduced + "> *p = " + call + ";\n}\n";
    else
        source += "typedef char t[sizeof(" + call + ") == 1 ? 1 : -1];\n}\n";
    ToolResult r = Check(source);
    EXPECT_EQ(r.status, 0) << source << r.output;
    // Empty output is required as well, so a warning fails the row even when the status is 0.
    EXPECT_EQ(r.output, "") << source;
}

// The row's name becomes part of the test's name, so a failure shows which rule broke.
INSTANTIATE_TEST_SUITE_P(Cases, DeductionTest, testing::ValuesIn(kDeductions),
                         [](const testing::TestParamInfo<DeductionCase> &info) { return TestName(info.param.name); });

class OrderingTest : public testing::TestWithParam<OrderingCase> {};

TEST_P(OrderingTest, ChoosesTheMostSpecialised)
{
    const OrderingCase &c = GetParam();
    auto [decls, call] = SplitCall(c.call);
    std::string source = std::string(c.templates) + "void use() {\n" + decls;
    // With a winner, the array size is 1 or -1, and -1 does not compile. Without one, the sizeof
    // is there to force overload resolution, so that the ambiguity is reported.
    if (c.chosen)
        source += "typedef char t[sizeof(" + call + ") == " + std::to_string(c.chosen) + " ? 1 : -1];\n}\n";
    else
        source += "int n = sizeof(" + call + ");\n}\n";
    ToolResult r = Check(source);
    if (c.chosen) {
        EXPECT_EQ(r.status, 0) << source << r.output;
        EXPECT_EQ(r.output, "") << source;
    } else {
        EXPECT_EQ(r.status, 1) << source << r.output;
        // Status 1 alone would accept any error, such as a mistake in the row's own source, so the
        // message is checked too.
        EXPECT_NE(r.output.find("is ambiguous"), std::string::npos) << r.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OrderingTest, testing::ValuesIn(kOrderings),
                         [](const testing::TestParamInfo<OrderingCase> &info) { return TestName(info.param.name); });

}  // namespace
