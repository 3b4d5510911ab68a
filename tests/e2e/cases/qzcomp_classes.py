import os
import struct

from e2e import Case, Contains, Exact, ErrorCheckFile

# C++ classes through qzcomp's syntax check: the diagnostics of class heads,
# member declarations, completion and member access, bracketed by error
# checks; access violations as errors and, with access_errors off, warnings.

CPP = "#pragma cplusplus on\n"


def checked(name, body, count=1):
    return ErrorCheckFile(name, (CPP + "#pragma BeginErrorCheck\n" + body +
                                 f"#pragma EndErrorCheck {count}\n").encode())


def data_words(name, words):
    """check(): the object's first .data section holds these 32-bit words."""
    def check(work, proc):
        with open(os.path.join(work, name), "rb") as f:
            data = f.read()
        count = struct.unpack_from("<H", data, 2)[0]
        optional = struct.unpack_from("<H", data, 16)[0]
        for i in range(count):
            at = 20 + optional + 40 * i
            if data[at:at + 8].rstrip(b"\0") == b".data":
                size, where = struct.unpack_from("<II", data, at + 16)
                got = list(struct.unpack_from("<%dI" % (size // 4), data, where))
                return None if got == words else f"data words {got}, expected {words}"
        return "no .data section"
    return check


# Layouts read through sizeof and constant member offsets, in the compiler's
# own constant expressions and in a data object.
LAYOUT = b"""\
struct Empty {};
struct EB : Empty { char c; };
struct Poly { virtual void f(); int first; };
struct V { int v; };
struct D : virtual V { int d; };
#define OFF(T, m) ((unsigned long)&((T *)0)->m)
typedef char empty_size[sizeof(Empty) == 1 ? 1 : -1];
typedef char empty_base_and_char[sizeof(EB) == 1 && OFF(EB, c) == 0 ? 1 : -1];
typedef char table_pointer_first[sizeof(Poly) == 8 && OFF(Poly, first) == 4 ? 1 : -1];
typedef char virtual_base[sizeof(D) == 12 && OFF(D, d) == 4 ? 1 : -1];
enum { FIRST = OFF(Poly, first) };
unsigned long offsets[] = { OFF(EB, c), FIRST, OFF(D, d), sizeof(D) };
"""

# Operator and conversion functions, members defined outside their class,
# static data members and the member names of member access: a clean syntax
# check.
MEMBERS = b"""\
struct B { int b; int g(); };
struct A : B {
    int v;
    static int s;
    static const int N = 7;
    enum { K = 3 };
    A &operator=(const A &o);
    int operator==(const A &o) const;
    int operator[](int i) const { return v + i + N; }
    A &operator++();
    A operator++(int);
    int operator()(int a, int b);
    operator int() const;
    operator const char *();
    static void *operator new(unsigned int n);
    void operator delete(void *p);
    A *operator->();
    int f(int);
    int f(double);
    static int h(int);
};
int A::s = N + K;
int A::f(int x) { return x + v + b; }
int A::f(double) { return s; }
int A::h(int x) { return x * N; }
int A::operator==(const A &o) const { return v == o.v && b == o.b; }
A::operator int() const { return v; }
int operator!=(const A &l, const A &r);
int use(A &x, A *p, int *ip)
{
    ip->~int();
    return sizeof(x.B::b) + sizeof(p->A::v);
}
"""

CASES = [
    checked("a constructor taking its own class by value", "struct X { X(X); };\n"),
    checked("a class defined twice", "struct R { int a; };\nstruct R { int b; };\n"),
    # Reported once for the class, however many member templates it has.
    checked("member templates of a local class",
            "void f() { struct L { template <class T> void g(T); template <class T> struct M {}; }; }\n"),
    checked("a pure specifier on a function that is not virtual", "struct P { void f() = 0; };\n"),
    checked("an access specifier without ':'", "class Q { public int a; };\n"),
    # The bound that follows is no constant either: two errors.
    checked("a member the class does not have", "struct S { int a; };\nS s;\ntypedef char t[s.nosuch];\n", 2),
    checked("a private member named from outside", "class H { int secret; };\nH h;\ntypedef char t[h.secret];\n", 2),
    checked("this outside a member function", "typedef char t[this != 0];\n", 2),
    checked("a base class listed twice", "struct B { int b; };\nstruct D : B, B { };\n"),
    checked("an incomplete base class", "struct I;\nstruct D : I { };\n"),
    checked("a member function declared twice", "struct F { void f(); void f(); };\n"),
    checked("a virtual function in a union", "union U { virtual void f(); };\n"),
    checked("a binary operator without a class operand", "int operator+(int a, int b);\n"),
    checked("a postfix increment whose second parameter is not int", "struct C { C &operator++(long); };\n"),
    checked("operator-> with a parameter", "struct D { int operator->(int); };\n"),
    checked("a private static member named through its class",
            "class H { static int s; public: int f(); };\nint H::s = 1;\nint *y = &H::s;\n"),
    # Not static after the report, so it has three parameters: two errors.
    checked("a static operator that is no allocation function", "struct B { static int operator+(B, B); };\n", 2),
    checked("an allocation function in a named namespace", "namespace N { void *operator new(unsigned int); }\n"),
    # The member declaration then misses its ';'.
    checked("operator ( without )", "struct I { int operator(; };\n", 2),
    checked("operator new[ without ]", "struct J { void *operator new[; };\n", 2),
    checked("a member the class does not declare, defined outside it",
            "struct K { int f(int); };\nint K::nope(int x) { return x; }\n"),
    checked("an out-of-class definition that differs in its result",
            "struct K { int f(int); };\nchar K::f(int x) { return 0; }\n"),
    checked("an out-of-class definition that drops const", "struct K { int g() const; };\nint K::g() { return 0; }\n"),
    checked("a destructor named after another class", "struct K { ~K(); };\nK::~L();\n"),
    checked("a static member initialised in the class that is not const", "struct S { static int t = 3; };\n"),
    checked("a static const member of floating type initialised in the class",
            "struct S { static const double d = 1.0; };\n"),
    checked("a pseudo-destructor of another type", "void g(int *ip) { ip->~long(); }\n"),
    # The chain stops there, and the class is no pointer: two errors.
    checked("an operator-> that returns its own class",
            "struct A { A &operator->(); int m; };\nvoid f(A a) { a->m; }\n", 2),
    Case(name="recursive operator-> delegation at its line", argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"struct A { A &operator->(); int m; };\nvoid f(A a)\n{\n    a->m;\n}\n"},
         status=1, stderr=Exact("t.cpp:4: recursive operator-> delegation\n\nErrors caused tool to abort.\n")),
    # A local class's member sees its function's statics and enumerators,
    # never its automatic variables or parameters.
    Case(name="a local class's members reaching their function's locals, at their lines",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"int f(int p)\n{\n    int a = 1;\n    static int s = 2;\n    enum { E = 3 };\n"
                         b"    struct L {\n        int g() { return s + E; }\n        int h() { return a; }\n"
                         b"        int k(int q) { return q + p; }\n    };\n    L l;\n"
                         b"    return l.g() + l.h() + l.k(a);\n}\n"},
         status=1, stderr=Exact("t.cpp:8: illegal access to local variable from other function\n"
                                "t.cpp:9: illegal access to local variable from other function\n"
                                "\nErrors caused tool to abort.\n")),
    Case(name="operator and out-of-class member diagnostics at their lines",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"int operator+(int a, int b);\nnamespace N { void *operator new(unsigned int); }\n"
                         b"struct K { int f(int); int g() const; static int t = 3; };\n"
                         b"int K::nope(int x) { return x; }\nchar K::f(int x) { return 0; }\n"
                         b"int K::g() { return 0; }\nK::operator int() { return 0; }\n"},
         status=1, stderr=Exact("t.cpp:1: illegal 'operator' declaration\n"
                                "t.cpp:2: allocation/deallocation functions shall be global scope or class \n"
                                "t.cpp:2: members\n"
                                "t.cpp:3: illegal static const member 't' initialization\n"
                                "t.cpp:4: undefined identifier 'nope'\n"
                                "t.cpp:5: identifier 'f' redeclared\nt.cpp:5: was declared as: 'int (int)'\n"
                                "t.cpp:5: now declared as: 'char (int)'\n"
                                "t.cpp:6: identifier 'g' redeclared\nt.cpp:6: was declared as: 'int ()const '\n"
                                "t.cpp:6: now declared as: 'int ()'\n"
                                "t.cpp:7: undefined identifier 'operator int'\n"
                                "\nErrors caused tool to abort.\n")),
    Case(name="operator, conversion and out-of-class members compile cleanly",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"], files={"t.cpp": MEMBERS}, stderr=Exact("")),
    Case(name="members, friends and derived classes reach private static members",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"class H { static int s; protected: static int p; public: int f(); friend int fr(); };\n"
                         b"int H::s = 1;\nint H::p = 2;\nint H::f() { return s; }\nint fr() { return H::s; }\n"
                         b"struct D : H { int g() { return p + H::p; } };\n"},
         stderr=Exact("")),
    # A protected static member is named through a sibling class as through
    # the common base; a non-static one still needs an object of the class
    # that names it.
    Case(name="a protected static member is reached through a sibling derived class",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"class B { protected: static int x; static int h(); int y; };\n"
                         b"struct DA : B { };\n"
                         b"struct DB : B {\n    int f(DA *a) { return DA::x + DA::h() + a->x; }\n"
                         b"    int g(DA *a) { return a->y; }\n};\n"},
         status=1, stderr=Exact("t.cpp:5: illegal access from 'DA' to protected/private member 'B::y'\n"
                                "\nErrors caused tool to abort.\n")),
    # A static member function has its class as context: the class's
    # friendship reaches it as it reaches the non-static ones.
    Case(name="static member functions of a friend class reach private members",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"struct B { struct N { static int bar(); }; static int foo(); };\n"
                         b"class C { friend struct B; friend struct B::N; static int m; int k;\n"
                         b"    static int own() { return m; } };\n"
                         b"int B::foo() { C c; return C::m + c.k; }\nint B::N::bar() { return C::m; }\n"
                         b"struct Y { template <class T> static int f(T t) { return t.m + T::s; } };\n"
                         b"class X { int m; static int s; friend struct Y; };\nint use() { return Y::f(X()); }\n"},
         stderr=Exact("")),
    Case(name="classes and bases named through their scope", argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"namespace N { struct X; struct Y { int y; }; }\nstruct N::X { int x; };\n"
                         b"struct O { struct In; };\nstruct O::In { int i; };\n"
                         b"typedef char t[sizeof(N::X) == 4 && sizeof(O::In) == 4 ? 1 : -1];\n"
                         b"struct B : N::Y { int b; };\nstruct C : ::N::Y, O::In { };\n"
                         b"typedef char u[sizeof(B) == 8 && sizeof(C) == 8 ? 1 : -1];\n"},
         stderr=Exact("")),
    # A class named after its key in a class body is a nested class, declared
    # or defined, and takes no room; an unnamed one lends its members.
    Case(name="nested classes take no room, unnamed ones lend their members",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"struct O { struct In { int i; }; int x; };\nstruct P { struct Later; int y; };\n"
                         b"struct Q { union { int a; char b; }; struct { int c; }; };\n"
                         b"typedef char t[sizeof(O) == 4 && sizeof(P) == 4 && sizeof(Q) == 8 ? 1 : -1];\n"
                         b"int f(Q q, O::In n) { return q.a + q.c + n.i; }\n"},
         stderr=Exact("")),
    # A class's destructor is trivial exactly when it has none, whatever its
    # table; copies are trivial without user-written ones.
    Case(name="trivial members of classes", argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"struct D { int a; ~D() {} };\nstruct P { int b; virtual int f() { return b; } };\n"
                         b"struct Q { int c; };\n"
                         b"typedef char d[(__builtin_trivial_members(D) & 1) == 0 ? 1 : -1];\n"
                         b"typedef char p[(__builtin_trivial_members(P) & 1) == 1 ? 1 : -1];\n"
                         b"typedef char q[__builtin_trivial_members(Q) == 7 ? 1 : -1];\n"},
         stderr=Exact("")),
    Case(name="class layouts in constant expressions and in data",
         argv=["qzcomp", "-msgstyle", "gcc", "-c", "t.cpp"], files={"t.cpp": LAYOUT}, stderr=Exact(""),
         check=data_words("t.obj", [0, 4, 4, 12])),
    # The texts of the table above, at their lines.
    Case(name="class diagnostics at their lines", argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"struct R { int a; };\nstruct R { int b; };\nclass X { X(X); };\n"
                         b"struct P { void f() = 0; };\nclass Q { public int a; };\n"
                         b"struct S { int a; } s;\ntypedef char t[s.nosuch];\n"
                         b"class H { int secret; } h;\ntypedef char u[h.secret];\n"},
         status=1, stderr=Exact("t.cpp:2: class 'R' redefined\nt.cpp:3: illegal X::X(X) copy constructor\n"
                                "t.cpp:4: pure function 'P::f()' is not virtual\nt.cpp:5: ':' expected\n"
                                "t.cpp:7: 'nosuch' is not a member of class 'S'\n"
                                "t.cpp:9: illegal access from 'H' to protected/private member 'H::secret'\n"
                                "\nErrors caused tool to abort.\n")),
    # Inline bodies are read from their tokens after the outermost class; the
    # stream then goes on with the next declaration.
    Case(name="inline member bodies are handed on and the stream goes on",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"struct A { int f() { return 1; } int g;\n struct N { void h() { } }; };\n"
                         b"struct B { char c; friend int k(B) { return 0; } };\ntypedef char bad[-1];\n"
                         b"A a;\ntypedef char bad2[a.nope];\n"},
         status=1, stderr=Exact("t.cpp:4: illegal constant expression\n"
                                "t.cpp:6: 'nope' is not a member of class 'A'\n\nErrors caused tool to abort.\n")),
    # Hostile input ends with a diagnostic, not with the stack.
    Case(name="classes nested 100000 deep", argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"class{" * 100000 + b"}" * 100000 + b";\n"}, status=1,
         stderr=Exact("t.cpp:1: declaration syntax error\n\nErrors caused tool to abort.\n")),
    Case(name="an inline body that runs to the end of the input",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"struct A { int f() { return 1; friend void g(A) { } struct N { void h() { } }; };\n"},
         status=1, stderr=Exact("t.cpp:2: '}' expected\nt.cpp:1: expression syntax error\n"
                                "\nErrors caused tool to abort.\n")),
    Case(name="a class body without its end", argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"struct A { int a;"}, status=1,
         stderr=Exact("t.cpp:1: '}' expected\n\nErrors caused tool to abort.\n")),
    # A private member type named by a namespace-scope declaration is
    # checked once the declarator says where the declaration belongs: a
    # member of the class or a friend may name it, anything else may not.
    Case(name="member types named by namespace-scope declarations of members and friends",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"class P {\n    typedef int I;\n    struct N { int v; };\n    static I f();\n"
                         b"    static I t;\n    friend I g();\n    I m(I x);\n};\n"
                         b"P::I P::f() { return 1; }\nP::I P::t = 2;\nP::I g() { return 3; }\n"
                         b"P::I P::m(P::I x) { return x; }\n"
                         b"typedef P::N Nn;\nP::I h() { return 4; }\nP::I v = 5, w = 6;\n"},
         status=1, stderr=Exact("t.cpp:13: illegal access from 'P' to protected/private member 'P::N'\n"
                                "t.cpp:14: illegal access from 'P' to protected/private member 'P::I'\n"
                                "t.cpp:15: illegal access from 'P' to protected/private member 'P::I'\n"
                                "\nErrors caused tool to abort.\n")),
    # A private member class of a local class is defined outside it in the
    # function (class A::B { }) in its own context, where A's other members
    # see it; a class that is no member of A, and an elaborated name that
    # defines nothing, still may not name it.
    Case(name="private member classes of a local class defined in the function",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"void f() {\n    class A { class B; class C; };\n"
                         b"    class A::B { friend class C; typedef int i; };\n"
                         b"    class A::C { A::B::i j; };\n    class D { A::B *p; };\n"
                         b"    class A::B *q;\n}\n"},
         status=1, stderr=Exact("t.cpp:5: illegal access from 'A' to protected/private member 'A::B'\n"
                                "t.cpp:6: illegal access from 'A' to protected/private member 'A::B'\n"
                                "\nErrors caused tool to abort.\n")),
    # A using-declaration opens up nothing its path does not reach: B's
    # private members, and B's public ones through E's private base; a
    # class template's declaration is checked in its instance.
    Case(name="using-declarations are checked for access along the path they name",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"class B {\n    int p;\n    typedef int PT;\n  protected:\n    int q;\n    void qf();\n  public:\n    int r;\n    void rf();\n};\nstruct D : B {\n    using B::p;\n    using B::PT;\n    using B::q;\n    using B::qf;\n    using B::r;\n    using B::rf;\n};\nstruct E : private B { };\nstruct F : E {\n    using E::r;\n    using E::rf;\n};\ntemplate <class T> struct H : B {\n    using B::p;\n};\nH<int> hi;\n"},
         status=1, stderr=Exact("t.cpp:12: illegal access from 'B' to protected/private member 'B::p'\n"
                                "t.cpp:13: illegal access from 'B' to protected/private member 'B::PT'\n"
                                "t.cpp:21: illegal access from 'E' to protected/private member 'B::r'\n"
                                "t.cpp:22: illegal access from 'E' to protected/private member 'B::rf()'\n"
                                "t.cpp:25: illegal access from 'B' to protected/private member 'B::p'\n"
                                "t.cpp:25:  (instantiating: 'H<int>')\n"
                                "\nErrors caused tool to abort.\n")),
    # With access_errors off the same access is a warning; the bound is still
    # no constant.
    # Through a class derived from it, a base's member reaches the base's
    # protected and private members, and so does a friend of the base; a
    # function outside, a sibling derived class and a private base do not.
    Case(name="members and friends of a base through a derived class",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"class Elem;\nclass Node { protected: int v; private: int h; public: int take(Elem *e);"
                         b" friend struct F; };\nclass Elem : public Node { };\n"
                         b"class Priv : private Node { friend int viaPriv(Priv *p); };\n"
                         b"struct Other : Node { int get(Elem *e); int self(Other *o); };\n"
                         b"int outside(Elem *e) { return e->v; }\nint Other::get(Elem *e) { return e->v; }\n"
                         b"int Other::self(Other *o) { return o->v + o->h; }\nint viaPriv(Priv *p) { return p->v; }\n"
                         b"struct F { int r(Priv *p) { return p->v; } int q(Elem *e) { return e->h + e->v; } };\n"
                         b"int Node::take(Elem *e) { return ((Priv *)e)->v + e->h + e->v; }\n"},
         status=1, stderr=Exact("t.cpp:6: illegal access from 'Elem' to protected/private member 'Node::v'\n"
                                "t.cpp:7: illegal access from 'Elem' to protected/private member 'Node::v'\n"
                                "t.cpp:8: illegal access from 'Other' to protected/private member 'Node::h'\n"
                                "t.cpp:10: illegal access from 'Priv' to protected/private member 'Node::v'\n"
                                "t.cpp:11: illegal access from 'Priv' to protected/private member 'Node::v'\n"
                                "\nErrors caused tool to abort.\n")),
    Case(name="a private member is a warning with access_errors off",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"#pragma access_errors off\nclass H { int secret; };\nH h;\ntypedef char t[h.secret];\n"},
         status=1, stderr=Contains("t.cpp:4: warning: illegal access from 'H' to protected/private member")),
]
