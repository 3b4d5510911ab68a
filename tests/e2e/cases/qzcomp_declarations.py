from e2e import Case, Exact

# Declarations through qzcomp's syntax check: the diagnostics of declarators,
# redeclarations, struct and enum bodies at their file and line, and the C
# library headers that Wine ships (Debian package libwine-dev).

ABORT = "\nErrors caused tool to abort.\n"
WINE = "/usr/include/wine/wine"


def diagnosed(name, source, stderr, file="t.c", status=1):
    return Case(name=name, argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", file], files={file: source.encode()},
                status=status, stderr=Exact(stderr + (ABORT if status else "")))


CASES = [
    diagnosed("a C function redeclared with another prototype", "int f();\nint f(char);\n",
              "t.c:2: identifier 'f' redeclared\nt.c:2: was declared as: 'int (...)'\n"
              "t.c:2: now declared as: 'int (char)'\n"),
    # A parameter's own qualifiers are no part of the function's type; what
    # a pointer parameter points to is, at every level. The definition's own
    # qualifiers hold in its body.
    *[diagnosed("a C prototype redeclared with " + what, source, report, status=1 if report else 0)
      for what, source, report in (
          ("another pointed-to qualifier", "void f(const int *p);\nvoid f(int *p) { (void)p; }\n",
           "t.c:2: identifier 'f' redeclared\nt.c:2: was declared as: 'void (const int *)'\n"
           "t.c:2: now declared as: 'void (int *)'\n"),
          ("a const pointer one level down", "void g(int **p);\nvoid g(int *const *p) { (void)p; }\n",
           "t.c:2: identifier 'g' redeclared\nt.c:2: was declared as: 'void (int **)'\n"
           "t.c:2: now declared as: 'void (int *const *)'\n"),
          ("a const pointer parameter assigned in the body", "void h(int *p);\nvoid h(int *const p) { p = 0; }\n",
           "t.c:2: illegal assignment to constant\n"),
          ("a plain parameter after a const one", "void k(char *const p, const int n);\n"
           "void k(char *p, int n) { p = 0; n = 1; }\n", ""),
      )],
    diagnosed("a default argument before one without", "int f(int a = 1, int b);\n",
              "t.cpp:1: illegal default argument(s)\n", file="t.cpp"),
    diagnosed("block declarations of qualified type names beside qualified expressions",
              "namespace N { struct C { int x; static int s; }; int v; int h(int a) { return a; } }\n"
              "int N::C::s = 4;\nint f() { N::C c; { N::C d; c.x = d.x = 1; } if (c.x) { N::C e; e.x = 2; }\n"
              "  N::v = 3; N::h(2); N::C::s = 5; return N::v + N::C::s + c.x; }\n", "", file="t.cpp", status=0),
    diagnosed("tentative definitions and declarations of one object", "int x;\nint x;\nextern int x;\n"
              "static int y;\nstatic int y;\n", "", status=0),
    diagnosed("an object defined twice", "int x = 1;\nint x = 2;\n", "t.c:2: data object 'x' redefined\n"),
    # In a block, `extern` again names the same global; any other second
    # declaration of the name there is one object too many. An array's
    # declarations agree when one leaves the bound out.
    *[diagnosed("a block's " + what + " in " + lang, glob + "\nvoid f(void) {\n    " + first + "\n    " + second + "\n}\n",
                "" if ok else file + ":4: " + report + "\n", file=file, status=0 if ok else 1)
      for lang, file in (("C", "t.c"), ("C++", "t.cpp"))
      for what, glob, first, second, ok, report in (
          ("extern array without the bound of its definition", "int a[3];", "extern int a[];", "a[0] = 1;", True, ""),
          ("extern array with the bound its declaration left out", "extern int a[];", "extern int a[3];",
           "a[0] = sizeof a;", True, ""),
          ("extern array with another bound", "int a[3];", "extern int a[];", "extern int a[4];", False,
           "identifier 'a' redeclared\n" + file + ":4: was declared as: 'int[3]'\n" + file + ":4: now declared as: 'int[4]'"),
      ) + tuple((what, "int x;", first, second, ok, report) for what, first, second, ok, report in (
          ("extern declarations of one object", "extern int x;", "extern int x;", True, ""),
          ("extern declarations that disagree", "extern int x;", "extern long x;",
           False, "identifier 'x' redeclared\n" + file + ":4: was declared as: 'int'\n" + file + ":4: now declared as: 'long'"),
          ("local after an extern declaration", "extern int x;", "int x;", False, "object 'x' redefined"),
          ("extern declaration after a local", "int x;", "extern int x;", False, "object 'x' redefined"),
          ("extern declaration after a static", "static int x;", "extern int x;", False, "object 'x' redefined")))],
    # An array of a class not complete yet may be declared where it is only
    # declared (a static member, `extern`), and takes its size once the
    # class is complete; defined while the class is incomplete it is an
    # error, as a non-static member is.
    *[diagnosed("an array of an incomplete class: " + what, source, report and "t.cpp:" + report + "\n",
                file="t.cpp", status=1 if report else 0)
      for what, source, report in (
          ("a static member of its own class", "struct P { int x; static P u[2]; };\n"
           "int n = sizeof P::u + sizeof P::u[0];\n", ""),
          ("an extern array of a class defined later", "struct Q; extern Q t[3];\nstruct Q { int x; };\n"
           "int n = sizeof t; Q *p = t + 1;\n", ""),
          ("an extern array in a namespace", "namespace N { struct E; extern E e[2][2]; struct E { short a; }; }\n"
           "int n = sizeof N::e;\n", ""),
          ("a class template's static member of its own class",
           "template <class T> struct R { T v; static R s[3]; };\nint n = sizeof R<char>::s;\n", ""),
          ("a non-static member of its own class", "struct P { int x;\nP a[2]; };\n",
           "2: illegal use of incomplete struct/union/class 'P'"),
          ("a definition before the class", "struct Q;\nQ t[2];\n", "2: data type is incomplete"),
          ("its size before the class", "struct Q; extern Q t[2];\nint n = sizeof t;\n",
           "2: data type is incomplete"),
          # In a block only `extern` merely declares; a local or a static
          # local is a definition, and no expression.
          ("a block's extern array of a class defined later", "struct Q;\nvoid f() { extern Q t[2]; }\n"
           "struct Q { int x; };\nQ t[2];\nint n = sizeof t;\n", ""),
          ("a block's extern array of a class template's instance",
           "template <class T> struct R;\nvoid f() { extern R<int> t[2]; }\ntemplate <class T> struct R { T v; };\n", ""),
          ("a block's extern array of a local class completed later",
           "void f() { struct L; extern L t[2];\nstruct L { int x; }; L u[2]; u[0].x = 1; }\n", ""),
          ("a block's array of a class defined later", "struct Q;\nvoid f() { Q t[2]; }\n",
           "2: illegal use of incomplete struct/union/class 'Q'"),
          ("a block's static array of a class defined later", "struct Q;\nvoid f() { static Q t[2]; }\n",
           "2: illegal use of incomplete struct/union/class 'Q'"),
          ("a block's array of an instance only declared",
           "template <class T> struct R { T v; };\ntemplate <> struct R<int>;\nvoid f() { R<int> t[2][3]; }\n",
           "3: illegal use of incomplete struct/union/class 'R<int>'"))],
    # A declarator's name is looked up only as a class template's before
    # `<`: declaring a name that two using-directives make ambiguous outside
    # is no use of it.
    *[diagnosed("a declarator named as a name ambiguous outside: " + what,
                "namespace N1 { struct A {}; }\nnamespace N2 { struct A {}; }\nusing namespace N1;\n"
                "using namespace N2;\n" + source, report and "t.cpp:" + report + "\n", file="t.cpp",
                status=1 if report else 0)
      for what, source, report in (
          ("a data member", "struct B { int A; };\nint f(B b) { return b.A; }\n", ""),
          ("a member function and a local", "struct B { int A(); };\nint g() { int A = 2; return A; }\n", ""),
          ("a member read in a template", "template <class T> int f(const T &t) { return t.A; }\n"
           "struct B { int A; };\nint g() { B b = {3}; return f(b); }\n", ""),
          ("the name used as a type", "A a;\n", "5: ambiguous access to name found 'N2::A' and 'N1::A'"))],
    diagnosed("an object redeclared with another type", "int x;\ndouble x;\n",
              "t.c:2: identifier 'x' redeclared\nt.c:2: was declared as: 'int'\n"
              "t.c:2: now declared as: 'double'\n"),
    diagnosed("an array over the size limit", "char a[0x7fffffff][2];\n",
              "t.c:1: size of type is too large (maximum 2147483647 bytes)\n"),
    diagnosed("a pointer to an array over the size limit", "int (*p)[0x40000000];\n",
              "t.c:1: size of type is too large (maximum 2147483647 bytes)\n"),
    diagnosed("bit-fields of a wrong type and width", "struct S { float f : 3;\nint i : 40; };\n",
              "t.c:1: illegal bitfield type 'float'\nt.c:2: illegal bitfield size '40'\n"),
    diagnosed("an enumerator outside int with enumsalwaysint", "#pragma enumsalwaysint on\nenum E { A = 4294967296 };\n",
              "t.c:2: number is out of range\n"),
    diagnosed("an alignment that is no power of two", "int x __attribute__((aligned(3)));\n",
              "t.c:1: illegal constant expression\n"),
    diagnosed("a bound that is no constant", "int n;\nint a[n];\n", "t.c:2: illegal constant expression\n"),
    diagnosed("constant bounds are evaluated", "enum { N = 3 };\ntypedef char ok[(1 << N == 8) * 2 - 1];\n"
              "typedef char ok2[(1 & 2 == 2) == 1 ? 1 : -1];\ntypedef char bad[(-1 < 0u) * 2 - 1];\n",
              "t.c:4: illegal constant expression\n"),
    diagnosed("typeof of a type-id and of an expression, with its qualifiers",
              "#pragma gcc_extensions on\nconst int x;\ntypeof(int *) p; int *p;\ntypeof(x + 1) z; int z;\n"
              "typeof(x) y;\nint y;\n",
              "t.c:6: identifier 'y' redeclared\nt.c:6: was declared as: 'const int'\nt.c:6: now declared as: 'int'\n"),
    diagnosed("a pointer to const is modifiable; a const pointer is not",
              "const char *p; const int *q; char *const r;\nvoid f(const char *s, char *const t) { p++; q = 0; s++;\n"
              "r = 0;\nt = 0; }\nvoid g(void) { static const char *u; u++; }\n",
              "t.c:3: illegal assignment to constant\nt.c:4: illegal assignment to constant\n"),
    diagnosed("an __attribute__ list behind * is read with the whole declarator",
              "void * __attribute__((noinline)) bar(void *p) { return p; }\n"
              "static char *__attribute__((never_inline)) itos(int n) { return 0; }\n"
              "int * __attribute__((unused)) gp, * const __attribute__((aligned(8))) gq = 0;\n"
              "int * __attribute__((noreturn)) notAFunction;\n",
              "t.c:4: illegal or unsupported __attribute__\n"),
    diagnosed("an __attribute__ list before a member's specifiers and before a constructor's name",
              "struct C { __attribute__((always_inline)) C(C const &c) : v(c.v) {}\nC() : v(1) {}\n"
              "__attribute__((noinline)) int f() const { return v; }\n__attribute__((unused)) int v;\n"
              "__attribute__((noreturn)) int w; };\n"
              "template <class T> struct D { struct E { __attribute__((always_inline)) E(E const &) {} E() {} }; };\n"
              "D<int>::E e, e2 = e;\n",
              "t.cpp:5: illegal or unsupported __attribute__\n", file="t.cpp"),
    diagnosed("indirection keeps what qualifies the pointer's target and nothing else",
              "struct S { int x; const char *p; char *const q; };\nconst char *h(void);\n"
              "void f(const char **p, const char *s, char *const *u, struct S *t, const struct S *c, char *m) {\n"
              "*p = s; **u = 1; *t->q = 1; t->p = m; m = *u;\n"
              "**p = 1;\n*s = 1;\n*u = m;\n*t->p = 1;\nc->x = 1;\n*h() = 1;\n(*c).x = 1;\ns[0] = 1; }\n",
              "".join(f"t.c:{n}: illegal assignment to constant\n" for n in range(5, 13))),
    diagnosed("a typedef sharing its tag's name is a type in parameter lists and declarations",
              "typedef struct lua_State lua_State;\nint f(lua_State *L);\nvoid g(lua_State *L) { }\n"
              "typedef struct S S; S *make(S *);\nS *global;\n", "", status=0),
    diagnosed("a typedef sharing its tag's name, in C++", "typedef struct S S; S *make(S *);\n"
              "typedef struct T { int a; } T; int f(T *t) { return t->a; }\n", "", file="t.cpp", status=0),
    # Sizes and alignments as clang --target=i686-pc-windows-msvc lays them out.
    diagnosed("8-byte bit-fields share 8-byte units aligned like their type", """struct A { unsigned long long f : 40; long long g : 3; };
struct B { char c; unsigned long long f : 3; };
struct C { int i : 4; unsigned long long f : 3; int j : 2; };
struct D { unsigned long long f : 60; unsigned long long g : 8; char c; };
struct E { char c; unsigned long long f : 3; unsigned long long : 0; unsigned long long g:5; };
#pragma pack(push,4)
struct F { char c; unsigned long long f : 3; };
#pragma pack(pop)
#pragma pack(push,1)
struct G { char c; unsigned long long f : 3; };
#pragma pack(pop)
struct H { char c; struct A a; };
#define CHECK(n, c) typedef char n[(c) ? 1 : -1];
CHECK(a1, sizeof(struct A) == 8)
CHECK(a2, sizeof(struct H) == 16)
CHECK(b1, sizeof(struct B) == 16)
CHECK(c1, sizeof(struct C) == 24)
CHECK(d1, sizeof(struct D) == 24)
CHECK(e1, sizeof(struct E) == 24)
CHECK(f1, sizeof(struct F) == 12)
CHECK(f2, sizeof(struct { char c; struct F f; }) == 16)
CHECK(g1, sizeof(struct G) == 9)
""", "", status=0),
    Case(name="warn_padding names the pad after a member; a union has none", argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.c"],
         files={"t.c": b"#pragma warn_padding on\nstruct S { char c; int i; };\nunion U { char c; int i; };\n"},
         stderr=Exact("t.c:2: warning: 3 pad byte(s) inserted after data member 'c'\n")),
    # The deprecation warning names the file and line of the declaration.
    Case(name="a deprecated function's use names where it was declared",
         argv=["qzcomp", "-nocodegen", "-gccext", "on", "-msgstyle", "gcc", "t.c"],
         files={"d.h": b"\nint old(void) __attribute__((deprecated));\n",
                "t.c": b"#include \"d.h\"\nint use(void) { return old(); }\n"},
         stderr=Exact("t.c:2: warning: `old' is deprecated (declared at d.h:2)\n")),
    # C89 takes a variable with a storage class or qualifier but no type specifier as an int; C++ does not.
    diagnosed("variables without a type specifier in C", "static stat_int_arr[100];\nconst c = 2;\n"
              "extern *p;\nint *p;\ntypedef char ok[sizeof stat_int_arr == 400 ? 1 : -1];\n"
              "void f(void) { static s[2]; register r = 1; }\n", "", status=0),
    diagnosed("an unknown type name after a storage class", "extern size_type strlen(const char *);\n"
              "static unknown_t v;\n", "t.c:1: declaration syntax error\nt.c:2: declaration syntax error\n"),
    diagnosed("a variable without a type specifier in C++", "static y;\n",
              "t.cpp:1: warning: implicit 'int' is no longer supported in C++\nt.cpp:1: declaration syntax error\n",
              file="t.cpp"),
    # The alignment query needs a complete object type; sizeof of a function is 1 as a GCC extension.
    diagnosed("the alignment of a function", "#pragma gcc_extensions on\nvoid func(void) {}\n"
              "int a = sizeof(func);\nint b = __alignof__(func);\n", "t.c:4: illegal use of type 'void ()'\n"),
    # A zero bound is a GCC extension for a member only.
    diagnosed("a zero bound for a variable and for a member", "#pragma gcc_extensions on\n"
              "struct S { int n; int tail[0]; };\ntypedef char ok[sizeof(struct S) == 4 ? 1 : -1];\n"
              "int i0[0], i1;\n", "t.c:4: illegal constant expression\n"),
]

# A definition reads the parameters of the list after its name, not those of
# a function type its result names.
RESULT_NAMES_A_FUNCTION = ("int g(int);\nint (*f(int a))(int b) { return a ? g : 0; }\n"
                           "int (*(*h(int c))(int d))(int e) { c = 0; return 0; }\n"
                           "int (*k(a))(int b) int a; { return a ? g : 0; }\n")
for file, source in (("t.c", RESULT_NAMES_A_FUNCTION), ("t.cpp", RESULT_NAMES_A_FUNCTION.split("int (*k(")[0])):
    for stage in (["-nocodegen"], ["-c", "-o", "t.obj"]):
        CASES.append(Case(name=f"a function whose result names a function type is defined ({file}, {stage[0]})",
                          argv=["qzcomp", *stage, "-msgstyle", "gcc", file], files={file: source.encode()},
                          stderr=Exact("")))

# Wine's C library headers declare cleanly as C and as C++.
for header in ("stddef.h", "stdint.h", "limits.h", "errno.h", "fcntl.h", "signal.h"):
    args = ["qzcomp", "-nocodegen", "-D_MSC_VER=1300", "-I-", "-I" + WINE + "/msvcrt", "-I" + WINE + "/windows"]
    CASES += [
        Case(name=f"Wine's {header} as C", argv=args + ["t.c"], files={"t.c": f"#include <{header}>\n"},
             stderr=Exact("")),
        Case(name=f"Wine's {header} as C++", argv=args + ["t.cpp"], files={"t.cpp": f"#include <{header}>\n"},
             stderr=Exact("")),
    ]
