import subprocess

from e2e import Case, Contains, Exact, ErrorCheckFile

# C++ new and delete expressions, construction of class objects and
# functional casts through qzcomp's syntax check: each error bracketed by an
# error check, then the texts at their lines.

CPP = "#pragma cplusplus on\n"


def checked(name, body, count=1):
    return ErrorCheckFile(name, (CPP + "int n; struct K { K(int); };\nvoid f() {\n#pragma BeginErrorCheck\n" + body +
                                 f"#pragma EndErrorCheck {count}\n}}\n").encode())


CASES = [
    checked("new with two initializers for an int", "int *p = new int(1, 2);\n"),
    checked("a run-time inner dimension of new", "int (*p)[1] = (int (*)[1])new int[3][n];\n"),
    checked("initializers for an array new", "int *p = new int[2](1);\n"),
    checked("new of an array of a class without default constructor", "K *p = new K[2];\n"),
    checked("an automatic array of a class without default constructor", "K a[2];\n"),
    checked("a functional cast of int with two expressions", "int i = int(1, 2);\n"),
    checked("deleting an int", "delete n;\n"),
    checked("a parenthesized type-id that declares a name", "int *p = new (int x);\n"),
    Case(name="new and delete diagnostics at their lines", argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"int n; struct K { K(int); };\nvoid f() {\n int *a = new int(1, 2);\n"
                         b" void *q = new int[3][n];\n K *k = new K[2];\n delete (void *)a;\n}\n"},
         status=1, stderr=Exact("t.cpp:3: illegal initialization\nt.cpp:4: illegal constant expression\n"
                                "t.cpp:5: class has no default constructor\n"
                                "t.cpp:6: warning: deleting a void pointer is undefined\n"
                                "\nErrors caused tool to abort.\n")),
    # Well-formed forms check cleanly.
    Case(name="new and delete forms that are well formed", argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"int n; struct P { int a; }; struct D { ~D(); int a; };\n"
                         b"void f() {\n int *a = new int; int *b = new int(5); int *c = new int();\n"
                         b" int (*m)[3] = new int[n][3]; P *p = new P; D *d = new D[4];\n"
                         b" delete a; delete[] m; ::delete p; delete[] d; delete d;\n"
                         b" int z = int(); P q = P();\n}\n"},
         status=0, stderr=Exact("")),
]

# Class objects in declarations: aggregates from braces, constructors from
# argument lists, start-up construction of file-scope objects and arrays.
CASES += [
    Case(name="class objects constructed and aggregates initialized", argv=["qzcomp", "-nocodegen", "t.cpp"],
         files={"t.cpp": b"struct A { int a, b; }; A x = { 1, 2 };\nstruct K { K(int); int k; };\n"
                         b"struct W { W(); };\n"
                         b"void f() { A y = { 3, 4 }; K lk(5); K lk2 = lk; const A &ra = y; W w8[8]; W w9[9];\n"
                         b" K kd[2] = { K(4), K(5) }; }\n"
                         b"struct M { int a; K k; };\nvoid g() { M m = { 1, 2 }; }\n"},
         status=0, stderr=Exact("")),
    # File-scope objects that need code at start-up go to the unit's
    # start-up function, whose address the start-up section holds.
    Case(name="start-up construction of file-scope objects",
         argv=["qzcomp", "-c", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"struct K { K(int); int k; };\nK k(1);\nK arr[2] = { 1, 2 };\n"},
         stderr=Exact(""), check=lambda work, proc: None if b".CRT$XCU" in open(work + "/t.obj", "rb").read()
         else "no start-up section"),
    checked("braces for a class with a constructor", "K kb = { 1 };\n"),
    checked("an expression for an array of class objects", "K ka[2] = 1;\n"),
    checked("braces for a private member", "class H { int h; } hb = { 1 };\n"),
]

# Hostile input ends with a result, not with the stack.
CASES += [
    Case(name="new-type-ids 100000 levels deep", argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"void f() { int n; void *p = new int" + b"*" * 100000 + b"; void *q = new int" +
                         b"[1]" * 100000 + b"; void *r = new int*[n]; }\n"},
         status=0, stderr=Exact("")),
]

# An array new passes 0 for a constructor or destructor whose saved body does
# nothing (no bases, no table); one that does work is passed and called.


def structors_passed(work, proc):
    relocs = subprocess.run(["llvm-objdump", "-r", work + "/t.obj"], capture_output=True, text=True).stdout
    if "??0A@@QAE@XZ" in relocs or "??_EA@@" in relocs:
        return "the empty constructor or destructor of A is still passed:\n" + relocs
    if "??0B@@QAE@XZ" not in relocs:
        return "the working constructor of B is not passed:\n" + relocs
    return None


CASES += [
    Case(name="array new omits empty structors", argv=["qzcomp", "-c", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"struct A { int x; A() {} ~A() {} };\nstruct B { int x; B() { x = 5; } };\n"
                         b"A *f() { return new A[4]; }\nB *g() { return new B[4]; }\n"},
         stderr=Exact(""), check=structors_passed),
]
