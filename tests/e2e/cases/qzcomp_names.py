from e2e import Case, ErrorCheckFile, Exact

# Qualified names, using-directives, using-declarations and namespace
# aliases through qzcomp's syntax check of C++ files. Lookups that succeed
# show as compile-time assertions (a false one gives a negative bound);
# each expected diagnostic is bracketed with the message code that must
# count.

CPP = "#pragma cplusplus on\n"


def check(name, prelude, code, line, count=1):
    return ErrorCheckFile(name, (f"{CPP}{prelude}#pragma BeginErrorCheck {10099 + code}\n{line}\n"
                                 f"#pragma EndErrorCheck {count}\n").encode())


def compiled(name, source, stderr=""):
    return Case(name=name, argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
                files={"t.cpp": (CPP + source).encode()}, status=1 if stderr else 0,
                stderr=Exact(stderr + ("\nErrors caused tool to abort.\n" if stderr else "")))


TWO = "namespace N { enum { a = 1 }; }\nnamespace O { enum { a = 2 }; }\n"

CASES = [
    check("a name found through two using-directives is ambiguous",
          TWO + "namespace Q { using namespace N; using namespace O; }\n", 220, "typedef char t[Q::a];"),
    check("an unqualified name found through two using-directives is ambiguous",
          TWO + "using namespace N;\nusing namespace O;\n", 220, "typedef char t[a];"),
    check("a using-directive for a namespace inside itself", "", 222, "namespace R { using namespace R; }"),
    check("a namespace name where a value is expected", TWO, 222, "typedef char t[N];"),
    check("a namespace name followed by '<'", TWO, 222, "typedef char t[N<1];"),
    check("an alias rebound to another namespace", "namespace B {}\nnamespace C {}\nnamespace A = B;\n", 23,
          "namespace A = C;"),
    check("an alias named like something else", "int A;\nnamespace B {}\n", 221, "namespace A = B;"),
    check("an alias for an unknown namespace", "", 41, "namespace A = Nowhere;"),
    check("a using-directive for an unknown namespace", "", 41, "using namespace Nowhere;"),
    check("a qualifier that names nothing", "", 41, "typedef char t[Nowhere::x];"),
    check("a name missing in its namespace", TWO, 41, "typedef char t[N::b];"),
    check("an enumeration is no qualifier", "enum E { e = 1 };\n", 22, "typedef char t[E::e];"),
    check("a using-declaration of an unqualified name", TWO, 101, "using a;"),
    check("a qualified declarator that declares nothing new", TWO, 237, "int N::z;"),
    check("a using-directive without ';'", TWO, 24, "using namespace N typedef int T;"),
    compiled("'::x' finds only the global x",
             "enum { x = 1 };\nnamespace N { enum { x = 2 };\n"
             "typedef char global[::x == 1 ? 1 : -1];\ntypedef char own[x == 2 ? 1 : -1]; }\n"),
    compiled("qualified names through namespaces, aliases and using-directives",
             "namespace M { enum { y = 3 }; typedef long L; namespace In { enum { z = 4 }; } }\n"
             "namespace A = M;\nnamespace A = M;\n"          # the same alias twice is accepted
             "namespace P { using namespace M; using namespace M; }\n"
             "typedef char t1[A::y == 3 ? 1 : -1];\n"
             "typedef char t2[P::y == 3 ? 1 : -1];\n"      # found through P's using-levels
             "typedef char t3[::M::In::z == 4 ? 1 : -1];\n"
             "namespace AI = M::In;\ntypedef char t4[AI::z == 4 ? 1 : -1];\n"
             "A::L v;\nlong v;\n::P::L w;\nlong w;\n"),
    compiled("a using-declaration brings one name in, and again adds nothing",
             "namespace N { enum { k = 5 }; typedef int I; extern int v; int f(int); int f(long); }\n"
             "using N::k;\nusing N::I;\nusing N::I;\nusing N::v;\nusing N::v;\nusing N::f;\nusing N::f;\n"
             "typedef char t[k == 5 ? 1 : -1];\nI i;\nint i;\n"),
    check("a using-declaration of a name the scope declares otherwise",
          "namespace N { extern int v; }\nlong v;\n", 223, "using N::v;"),
    # A friend function first declared in a class is entered in the
    # enclosing namespace, where ordinary lookup finds it beside the others.
    compiled("a friend function first declared in a class is found by ordinary lookup",
             "char f(int);\nstruct S { friend double f(char) { return 1; } };\n"
             "typedef char t[sizeof(f('a')) == sizeof(double) ? 1 : -1];\n"),
    compiled("qualified enumeration tags",
             "namespace N { enum E { a = 1 }; }\nenum N::E e;\nN::E e;\nenum ::N::E f;\n"),
    check("a qualified tag that is not declared", "namespace N { }\n", 41, "enum N::F h;"),
    compiled("a qualified declarator redeclares the namespace member",
             "namespace N { extern int v; }\nint N::v;\n"),
    compiled("a qualified type of another type is a redeclaration error",
             "namespace N { typedef int I; }\nN::I v;\nlong v;\n",
             "t.cpp:4: identifier 'v' redeclared\nt.cpp:4: was declared as: 'int'\n"
             "t.cpp:4: now declared as: 'long'\n"),
]
