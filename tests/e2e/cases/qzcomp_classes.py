from e2e import Case, Contains, Exact, ErrorCheckFile

# C++ classes through qzcomp's syntax check: the diagnostics of class heads,
# member declarations, completion and member access, bracketed by error
# checks; access violations as errors and, with access_errors off, warnings.

CPP = "#pragma cplusplus on\n"


def checked(name, body, count=1):
    return ErrorCheckFile(name, (CPP + "#pragma BeginErrorCheck\n" + body +
                                 f"#pragma EndErrorCheck {count}\n").encode())


CASES = [
    checked("a constructor taking its own class by value", "struct X { X(X); };\n"),
    checked("a class defined twice", "struct R { int a; };\nstruct R { int b; };\n"),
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
    # With access_errors off the same access is a warning; the bound is still
    # no constant.
    Case(name="a private member is a warning with access_errors off",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"#pragma access_errors off\nclass H { int secret; };\nH h;\ntypedef char t[h.secret];\n"},
         status=1, stderr=Contains("t.cpp:4: warning: illegal access from 'H' to protected/private member")),
]
