from e2e import Case, Exact

# Integral constant expressions through qzcomp's syntax check, as
# compile-time assertions: a false condition gives a negative array bound and
# "illegal constant expression", so a table of true ones compiles silently.

ASSERTIONS = [
    "1<<3==8",
    "(1 & 2 == 2) == 1",          # == binds before &
    "10-3-2 == 5",                # left-associative
    "C == 3",                     # enumerators built from earlier ones
    "0x7fffffff + 1 < 0",         # signed overflow wraps in 32 bits
    "(unsigned)0xffffffff + 1 == 0",
    "(-1 < 0u ? -1 : 1) == 1",    # the int converts to unsigned
    "-1L > 0UL",
    "-5 / 2 == -2 && -5 % 2 == -1",
    "1u << 31 == 0x80000000u",
    "-8 >> 1 == -4",
    "(unsigned long)-1 == 0xffffffff",  # long is 32 bits
    "!(0 && 1/0)",                # the dead operand is not evaluated
    "(float)16777217 == 16777216.0 && 16777217L == (float)16777217e0",  # rounded to float
    "(double)16777217 == 16777217.0",
]


def assertions():
    lines = ["enum { A = 2, B = A * 3, C = B - A - 1 };"]
    lines += [f"typedef char t{i}[({e})*2-1];" for i, e in enumerate(ASSERTIONS)]
    return ("\n".join(lines) + "\n").encode()


def compiled(name, source, stderr="", status=0, args=()):
    return Case(name=name, argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", *args, "t.c"], files={"t.c": source},
                status=status, stderr=Exact(stderr))


# The types of calls, assignments, ?: and the type queries, as compile-time
# assertions over a few declarations.
DECLARATIONS = """int c, a, b, *ip, g(int, int), v(const char *, ...), k();
float f; double d; char ch; short sh; struct S { char x; double y; } s; int arr[10];
enum E { E0, E1 } e;
"""
TYPED = [
    "sizeof(c ? 1 : 2.0) == 8",           # the branches meet in double
    "sizeof(c ? 'a' : 1L) == 4",          # long is 4 bytes
    "sizeof(c ? ip : 0) == 4",
    "sizeof(c ? ch : sh) == 4",           # promoted
    "(1 ? 2 : 3) == 2 && (0 ? 2 : 3) == 3",  # a constant condition selects its branch
    "__builtin_classify_type(1.0) == 8",
    "__builtin_classify_type(ip) == 5",
    "__builtin_classify_type(g) == 10 && __builtin_classify_type(&g) == 12",
    "__builtin_classify_type(arr) == 14 && __builtin_classify_type(&arr[0]) == 5",
    "__builtin_classify_type(s) == 12",
    "__builtin_classify_type(e) == 3",
    "__builtin_classify_type(c) == 1",
    "sizeof(int) == 4 && sizeof c == 4 && sizeof(struct S) == 16",
    "sizeof arr == 40 && sizeof arr[0] == 4 && sizeof(int[3]) == 12",
    "__alignof__(double) == 8 && __alignof__(char) == 1 && __alignof__(struct S) == 8",
    "sizeof(g(1, 2)) == 4 && sizeof(v(\"x\", f, ch)) == 4 && sizeof(k(1.0)) == 4",
    "sizeof(a = d) == 4 && sizeof(f += 1) == 4 && sizeof(ch += 1L) == 1 && sizeof(ip += 2) == 4",
    "sizeof(s = s) == 16",
    "__builtin_constant_p(3) && __builtin_constant_p(2.5) && !__builtin_constant_p(c)",
    "__builtin_isintconst(3) && !__builtin_isintconst(2.5)",
    "__builtin_type(int) == 0x108 && __builtin_type(unsigned long) == __builtin_type(long)",
    "__builtin_type(float) == 0x20E && __builtin_type(double) == 0x210",
    "__builtin_trivial_members(int) == 7",
    "__builtin_align(double) == 8",
    "sizeof(__builtin_expect(c, 1)) == 4",
    "sizeof(long double) == LDBL",
]


def typed(extra=""):
    lines = [extra, DECLARATIONS] if extra else [DECLARATIONS]
    lines += [f"typedef char t{i}[({e}) ? 1 : -1];" for i, e in enumerate(TYPED)]
    return ("\n".join(lines) + "\n").encode()


def error(name, declarations, expression, message, args=()):
    source = f"{declarations}\ntypedef char t[sizeof({expression})];\n".encode()
    line = declarations.count("\n") + 2
    message = message.replace("\n", f"\nt.c:{line}: ")
    return compiled(name, source, f"t.c:{line}: {message}\n\nErrors caused tool to abort.\n", status=1, args=args)


CASES = [
    compiled("true compile-time assertions compile silently", assertions()),
    compiled("a false one gives a negative bound", b"typedef char t[(1 + 1 == 3)*2-1];\n",
             "t.c:1: illegal constant expression\n\nErrors caused tool to abort.\n", status=1),
    compiled("division by zero in a constant warns", b"enum { E = 1/0 };\n", "t.c:1: warning: division by 0\n"),
    compiled("types of calls, assignments, ?: and type queries", typed("#define LDBL 8")),
    compiled("long double takes 12 bytes with ten_byte_long_double",
             typed("#pragma ten_byte_long_double on\n#define LDBL 12")),
    compiled("sizeof(void) is 1 with gcc_extensions",
             b"#pragma gcc_extensions on\ntypedef char t[sizeof(void) == 1 ? 1 : -1];\n"),
    error("sizeof(void) is an error without gcc_extensions", "", "void", "illegal use of type 'void'"),
    error("a call with too few arguments", "int g(int, int);", "g(1)", "function call does not match prototype"),
    error("a call with too many arguments", "int g(int, int);", "g(1, 2, 3)", "function call does not match prototype"),
    error("an assignment is no lvalue in C", "int a, b, c;", "(a = b) = c", "not an lvalue"),
    # A member at offset 0 of a returned pointer's object is the same tree as
    # *f(): both are objects, and only the by-value result is a temporary.
    compiled("the address through a returned pointer is an lvalue's, a by-value result's is not",
             b"struct S { int a, b; };\nstruct S *get(void);\nstruct S val(void);\n"
             b"int *p(void) { return &get()->a; }\nstruct S *q(void) { return &*get(); }\n"
             b"int *m(void) { return &get()->b; }\nvoid r(int **x) { *x = &val().a; }\n",
             "t.c:7: warning: not an lvalue\n"),
    compiled("an assignment is an lvalue in C++",
             b"int a, b, c;\ntypedef char t[sizeof((a = b) = c) == 4 ? 1 : -1];\n", args=("-lang", "c++")),
    # A function called through its address is no overload resolution:
    # in C++ the mismatch still names the call and the function.
    compiled("a call through a function's address that does not match names the function",
             b"void g(int, int);\nvoid h() {\n    (&g)(1);\n    (*g)(1, 2, 3);\n}\n",
             "t.c:3: function call 'g(int)' does not match\nt.c:3: 'g(int, int)'\n"
             "t.c:4: function call 'g(int, int, int)' does not match\nt.c:4: 'g(int, int)'\n"
             "\nErrors caused tool to abort.\n", status=1, args=("-lang", "c++")),
    # A set of overloaded functions as an argument: the call is looked for
    # in the namespaces of each function's parameter and result types and
    # in the namespace the function belongs to.
    compiled("a call found through the functions of an overload-set argument",
             b"namespace M { struct T { }; int use(int (*)(T)); int use(long); }\n"
             b"namespace P { int f(int); int f(char); int call(int (*)(int)); }\n"
             b"int g(M::T); int g(M::T, int);\n"
             b"int h() { return use(g) + use(&g) + call(P::f); }\n", args=("-lang", "c++")),
    error("a cast is no lvalue without cpp_extensions", "#pragma cpp_extensions off\nint a;", "(int)a = 1",
          "not an lvalue"),
    error("a const target", "extern const int k;", "k = 2", "illegal assignment to constant"),
    error("%= of a float", "float f;", "f %= 2", "illegal operands 'float' %= 'int'"),
    error("%= by a double", "int i;", "i %= 2.0", "illegal operands 'int' %= 'double'"),
    error("+= of a pointer by a double", "int *p;", "p += 1.5", "illegal operands 'int *' += 'double'"),
    error("a pointer assigned to an int", "int i, *p;", "i = p",
          "illegal implicit conversion from 'int *' to\n'int'"),
    error("a struct condition", "struct S { int x; } s;", "s ? 1 : 2", "illegal operand 'struct S'"),
    error("struct and int branches", "struct S { int x; } s; int c;", "c ? s : 1",
          "type mismatch\n'struct S' and\n'int'"),
    error("a call of a non-function", "int i;", "i(1)", "call of non-function"),
    error("void passed to a variadic function", "void w(void); int v(int, ...);", "v(1, w())",
          "cannot pass 'void' or 'function' parameter"),
    error("__builtin_vargtype is not supported", "int a;", "__builtin_vargtype(a)", "unimplemented C++ feature"),
    compiled("__builtin_vargtype goes on with zero",
             b"typedef char t1[__builtin_vargtype(int) == 0 ? 1 : -1];\ntypedef char t2[-1];\n",
             "t.c:1: unimplemented C++ feature\nt.c:2: illegal constant expression\n\nErrors caused tool to abort.\n",
             status=1),
    # A compound literal's braces are read as an initializer's, and the size
    # of one is its type's, an array's bound counted from its elements.
    compiled("the size of compound literals",
             b"#pragma c99 on\nstruct S { int a; char c; };\ntypedef char t1[sizeof (int[]){ 1, 2, 3 } == 12 ? 1 : -1];\n"
             b"typedef char t2[sizeof (struct S){ 1 } == 8 ? 1 : -1];\n"),
    compiled("errors in compound literals",
             b"#pragma c99 on\nstruct S { int a; };\nint *p = (int[2]){ 1, 2, 3 };\n"
             b"int f(void) { return (struct S){ .z = 1 }.a; }\nint g(void) { return (struct S){ 1 }.a + 1; }\n",
             "t.c:3: too many initializers\nt.c:4: 'z' is not a struct/union/class member\n"
             "\nErrors caused tool to abort.\n", status=1),
]
