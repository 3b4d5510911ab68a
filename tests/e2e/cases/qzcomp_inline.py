import re
import subprocess

import e2e
from e2e import Case, Contains, Exact, function

# Inline expansion and the generation of inline functions in the object code
# qzcomp writes (read back with llvm-objdump and llvm-nm): which calls are
# expanded, which functions are emitted and in what order, the limits of the
# automatic candidates, and the notice for calls left as calls.


def disassembly(work):
    return e2e.disassembly(work, relocations=True)


def symbols(work):
    """The names of the functions the object defines, in the order of their sections."""
    text = disassembly(work)
    return re.findall(r"^[0-9a-f]+ <([^>]+)>:$", text, re.M)




def body(name, *patterns, absent=()):
    def check(work, proc):
        text = function(disassembly(work), name)
        if not text:
            return f"no function {name} in\n{disassembly(work)}"
        for p in patterns:
            if not re.search(p, text):
                return f"{name}: no match for {p!r} in\n{text}"
        for p in absent:
            if re.search(p, text):
                return f"{name}: unexpected {p!r} in\n{text}"
        return None
    return check


def defines(present=(), absent=(), order=None):
    def check(work, proc):
        names = symbols(work)
        nm = subprocess.run(["llvm-nm", work + "/t.obj"], capture_output=True, text=True).stdout
        for n in present:
            count = len(re.findall(r" T " + re.escape(n) + "$", nm, re.M))
            if count != 1:
                return f"{n} defined {count} times in\n{nm}"
        for n in absent:
            if n in nm:
                return f"{n} in\n{nm}"
        if order and [n for n in names if n in order] != list(order):
            return f"order {names}, expected {order}"
        return None
    return check


def section(path, wanted):
    """The raw bytes of the COFF section named `wanted` (at most 8 characters)."""
    with open(path, "rb") as f:
        data = f.read()
    count, optional = int.from_bytes(data[2:4], "little"), int.from_bytes(data[16:18], "little")
    for i in range(count):
        h = 20 + optional + 40 * i
        if data[h:h + 8].rstrip(b"\0") == wanted.encode():
            size, at = int.from_bytes(data[h + 16:h + 20], "little"), int.from_bytes(data[h + 20:h + 24], "little")
            return data[at:at + size]
    return None


def same_function_start(work, proc):
    # f's record begins at its declaration (file offset 17), followed by the
    # word after it, in the build that generates f at once and in the one
    # that generates it last, when another declaration has been read.
    start = bytes.fromhex("000000110000000e")
    for obj in ("now.obj", "late.obj"):
        records = section(work + "/" + obj, ".SYM$DBG")
        if records is None or start not in records:
            return f"{obj}: no record starting at offset 17 in {records!r}"
    return None


def compiled(name, source, check, options=(), stderr=None):
    return Case(name=name, argv=["qzcomp", "-c", *options, "t.cpp", "-o", "t.obj"], files={"t.cpp": source},
                check=check, stderr=stderr, timeout=30)


def no_call(caller):
    return body(caller, absent=[r"\bcall\b"])


def calls(caller, callee):
    return body(caller, r"call.*\n.*IMAGE_REL_I386_REL32\s+" + re.escape(callee))


TRIPLE = b"inline int f(int x) { return x * 3 + 1; }\n"
# A body of statements: a loop, a label and a return in the middle.
LOOP = (b"inline int sum(int n) { int s = 0; for (int i = 0; i < n; ++i) s += i;\n"
        b"  if (s > 100) return 100; return s; }\n")
# A function of six counted statements (declarations, block markers and
# labels do not count), with `extra` lines more.
# An explicit register on a local that must stay in memory.
REGISTER = b"inline int f(int n) {\n  register volatile int y __asm__(\"edi\") = n;\n  return y + 1;\n}\n"


# Five statement bodies calling one another: the smart passes expand the
# first four levels only.
CHAIN = b"".join(b"inline int c%d(int n) { int s = n; if (s > %d) s -= 1; s *= 2; s += 1; s ^= 3; s |= 4; s -= 5;"
                 b" s += 6; s ^= 7; s &= 255; return %s; }\n" % (i, i, b"c%d(s)" % (i + 1) if i < 5 else b"s")
                 for i in range(5, 0, -1))


def counted(extra):
    return (b"int six(int a) { a += 1; a *= 2; a -= 3; a ^= 4; a |= 5;\n" + b" a += 1;" * extra +
            b" return a; }\nint use(int v) { return six(v); }\n")


def frame(size):
    return (b"int big(int a) { volatile char b[%d]; b[0] = char(a); return b[0]; }\n" % size +
            b"int use(int v) { return big(v); }\n")


AUTO6 = ["-inline", "auto", "-pragma", "inline_max_auto_size(6)"]

CASES = [
    compiled("f(2) of an expression body becomes the constant 7", TRIPLE + b"int g() { return f(2); }\n",
             body("?g@@YAHXZ", r"mov\s+eax, 7\b", absent=[r"\bcall\b", r"\blea\b|\bimul\b"])),
    compiled("a statement body is expanded: no call is left", LOOP + b"int g(int k) { return sum(k) + 1; }\n",
             no_call("?g@@YAHH@Z")),
    compiled("two statement bodies in one expression are both expanded",
             LOOP + b"int g(int k) { int r; r = sum(k) + sum(k + 1); return r; }\n", no_call("?g@@YAHH@Z")),
    compiled("a statement body in the right operand of && is expanded under the condition",
             LOOP + b"int g(int c, int k) { return c && sum(k); }\n",
             body("?g@@YAHHH@Z", r"\bj[a-z]+\b", absent=[r"\bcall\b"])),
    compiled("a statement body in both arms of ?: is expanded",
             LOOP + b"int g(int c, int k) { return c ? sum(k) : sum(k + 2); }\n", no_call("?g@@YAHHH@Z")),
    compiled("an argument with side effects is still evaluated when the callee ignores it",
             b"int take();\ninline int ignore(int) { return 5; }\nint g() { return ignore(take()); }\n",
             body("?g@@YAHXZ", r"IMAGE_REL_I386_REL32\s+\?take@@YAHXZ", r"mov\s+eax, 5\b",
                  absent=[r"\?ignore@"])),
    compiled("with inlining off the call stays", TRIPLE + b"int g() { return f(2); }\n",
             calls("?g@@YAHXZ", "?f@@YAHH@Z"), options=["-inline", "off"]),
    compiled("an inline function never referenced has no symbol",
             TRIPLE + b"inline int unused(int x) { return x; }\nint g() { return f(2); }\n",
             defines(present=["?g@@YAHXZ"], absent=["?f@@YAHH@Z", "?unused@@YAHH@Z"])),
    compiled("an inline function referenced after its definition and from later functions is emitted once",
             TRIPLE + b"int g() { return f(2); }\nint h() { return f(3); }\nint (*p)(int) = f;\n",
             defines(present=["?f@@YAHH@Z", "?g@@YAHXZ", "?h@@YAHXZ"]), options=["-inline", "off"]),
    compiled("an inline function referenced only through data is emitted",
             TRIPLE + b"int (*p)(int) = f;\n", defines(present=["?f@@YAHH@Z"])),
    compiled("an exported inline function and the members of an exported class are emitted unreferenced",
             b"__declspec(dllexport) inline int ex(int x) { return x + 1; }\n"
             b"struct __declspec(dllexport) C { int m() { return 4; } };\n",
             defines(present=["?ex@@YAHH@Z", "?m@C@@QAEHXZ"])),
    # `(s.*p)` never called has no value; it stopped code generation.
    compiled("a member-function pointer applied to an object and not called compiles",
             b"struct S { int f(); };\ninline void g(S &s, int (S::*p)()) { (s.*p); }\n"
             b"void h(S &s) { g(s, &S::f); }\nvoid k(S &s, int (S::*p)()) { (s.*p); }\n",
             defines(present=["?h@@YAXAAUS@@@Z", "?k@@YAXAAUS@@P81@AEHXZ@Z"])),
    # The exported members are generated once read, in order; `a` uses `b`,
    # whose body is read after it, so `a` waits for it and expands it.
    compiled("member bodies held until their class is complete are read in order, each once",
             b"struct __declspec(dllexport) C { int a() { return b() + 1; } int b() { return 2; }\n"
             b"  int x() { return 5; }\n"
             b"  struct N { int c() { return 3; } }; } obj;\nint use() { return obj.a() + C::N().c(); }\n",
             lambda work, proc: defines(present=["?a@C@@QAEHXZ", "?b@C@@QAEHXZ", "?x@C@@QAEHXZ"],
                                        order=["?b@C@@QAEHXZ", "?x@C@@QAEHXZ", "?a@C@@QAEHXZ",
                                               "?use@@YAHXZ"])(work, proc)
             or no_call("?use@@YAHXZ")(work, proc) or no_call("?a@C@@QAEHXZ")(work, proc)),
    compiled("under old_class_export the compiler-made members of an exported class are emitted unreferenced",
             b"#pragma old_class_export on\nstruct M { M(); ~M(); M(const M&); M &operator=(const M&); };\n"
             b"struct __declspec(dllexport) C { M m; int f(); };\nint C::f() { return 1; }\n",
             defines(present=["??1C@@QAE@XZ", "??4C@@QAEAAU0@ABU0@@Z", "?f@C@@QAEHXZ"])),
    compiled("without old_class_export they are emitted only when used",
             b"struct M { M(); ~M(); M(const M&); M &operator=(const M&); };\n"
             b"struct __declspec(dllexport) C { M m; int f(); };\nint C::f() { return 1; }\n",
             defines(present=["?f@C@@QAEHXZ"], absent=["??1C@@QAE@XZ", "??4C@@"])),
    compiled("under deferred generation the functions come at the end, the last defined first",
             b"int a1() { return 1; }\nint a2() { return 2; }\n",
             defines(order=["?a2@@YAHXZ", "?a1@@YAHXZ"]), options=["-inline", "deferred"]),
    compiled("a naked function is generated at once under deferred generation",
             b"int a1() { return 1; }\n__declspec(naked) void nk() { __asm ret }\nint a2() { return 2; }\n",
             defines(order=["?nk@@YAXXZ", "?a2@@YAHXZ", "?a1@@YAHXZ"]), options=["-inline", "deferred"]),
    compiled("deferred generation expands a call of a function defined after the caller",
             b"inline int later(int x);\nint g() { return later(2); }\ninline int later(int x) { return x * 3 + 1; }\n",
             body("?g@@YAHXZ", r"mov\s+eax, 7\b", absent=[r"\bcall\b"]), options=["-inline", "deferred"]),
    compiled("an automatic candidate of the largest statement count is expanded", counted(0),
             no_call("?use@@YAHH@Z"), options=AUTO6),
    compiled("one statement more than the automatic limit stays a call", counted(1),
             calls("?use@@YAHH@Z", "?six@@YAHH@Z"), options=AUTO6),
    compiled("an automatic candidate with 1024 bytes of locals is expanded", frame(1024), no_call("?use@@YAHH@Z"),
             options=["-inline", "auto"]),
    compiled("1025 bytes of locals make no automatic candidate", frame(1025),
             calls("?use@@YAHH@Z", "?big@@YAHH@Z"), options=["-inline", "auto"]),
    compiled("without auto a function not declared inline stays a call", frame(4),
             calls("?use@@YAHH@Z", "?big@@YAHH@Z")),
    compiled("a call of an inline function without a body yet is reported and compiles",
             b"inline int later(int x);\nint g() { return later(2); }\ninline int later(int x) { return x; }\n",
             calls("?g@@YAHXZ", "?later@@YAHH@Z"), options=["-warn", "notinlined", "-msgstyle", "gcc"],
             stderr=Contains("t.cpp:2: warning: inline function call 'later(int)' not inlined")),
    compiled("a recursive inline function under always_inline ends, its inner call reported",
             b"#pragma always_inline on\ninline int rec(int n) { if (n <= 0) return 0; return 1 + rec(n - 1); }\n"
             b"int g(int k) { return rec(k); }\n",
             calls("?g@@YAHH@Z", "?rec@@YAHH@Z"), options=["-warn", "notinlined", "-msgstyle", "gcc"],
             stderr=Contains("t.cpp:2: warning: inline function call 'rec(int)' not inlined")),
    compiled("mutually recursive inline functions under always_inline end",
             b"#pragma always_inline on\ninline int ev(int n);\n"
             b"inline int od(int n) { if (n == 0) return 0; return ev(n - 1); }\n"
             b"inline int ev(int n) { if (n == 0) return 1; return od(n - 1); }\n"
             b"int g(int k) { return ev(k); }\n", defines(present=["?g@@YAHH@Z", "?ev@@YAHH@Z"])),
    compiled("-inline always expands past the depth at which the smart passes stop",
             CHAIN + b"int g(int k) { return c1(k); }\n", no_call("?g@@YAHH@Z"), options=["-inline", "always"],
             stderr=Contains("always inlining functions is currently unstable")),
    compiled("the smart passes leave the deepest body of the chain a call",
             CHAIN + b"int g(int k) { return c1(k); }\n", body("?g@@YAHH@Z", r"\bcall\b")),
    compiled("a result through a hidden pointer is expanded, in an expression and at statement level",
             b"struct P { int x, y, z; };\n"
             b"inline P mk(int a) { P p; p.x = a; p.y = a + 1; p.z = 2; return p; }\n"
             b"inline P lp(int n) { P p = {0, 0, 0}; while (n--) p.x += n; return p; }\n"
             b"int g(int k) { P a = mk(k); return a.y + lp(k).x + mk(3).z; }\n", no_call("?g@@YAHH@Z")),
    compiled("a register request of an inline function's local is reported at its declaration, expanded or not",
             REGISTER + b"int h(int n) { return f(n); }\nint (*p)(int) = f;\n", lambda work, proc: None,
             options=["-O2", "-gccext", "on", "-w", "possible", "-msgstyle", "gcc"],
             stderr=Exact(2 * "t.cpp:2: warning: explicit register for 'y' ignored, object was forced to \n"
                              "t.cpp:2: warning: stack\n")),
    compiled("a body generated at the end of the unit reports at its own lines",
             REGISTER.replace(b"inline ", b"") + b"int h() { return 1; }\n", lambda work, proc: None,
             options=["-O2", "-gccext", "on", "-w", "possible", "-msgstyle", "gcc", "-inline", "deferred"],
             stderr=Exact("t.cpp:2: warning: explicit register for 'y' ignored, object was forced to \n"
                          "t.cpp:2: warning: stack\n")),
    compiled("a body with compound literals is expanded and generated from its packed copy",
             b"struct P { int x, y; };\n"
             b"inline int sum(int k) { const int *v = (const int[]){1, 2, 3, 4}; P p = (P){k, 5};\n"
             b"  return v[k & 3] + p.x + p.y; }\nint g(int k) { return sum(k); }\nint (*q)(int) = sum;\n",
             lambda work, proc: no_call("?g@@YAHH@Z")(work, proc) or defines(present=["?sum@@YAHH@Z"])(work, proc),
             options=["-gccext", "on", "-inline", "deferred"]),
    Case(name="a function generated at the end of the unit starts its debugging records at its declaration",
         argv=["sh", "-c", "qzcomp -c -sym macsym t.cpp -o now.obj && "
               "qzcomp -c -sym macsym -inline deferred t.cpp -o late.obj"],
         files={"t.cpp": b"int other(int);\n\nint f(int x)\n{\n    int y = x * 2;\n    return other(y) + 1;\n}\n"
                         b"int g(int x)\n{\n    return x;\n}\n"},
         check=same_function_start, timeout=30),
    compiled("a constructor called under the null check of new is expanded there",
             b"void *operator new(unsigned int);\n"
             b"struct Q { int v; Q(int a) : v(a) { if (a > 5) v += 1; } };\n"
             b"Q *g(int k) { return new Q(k); }\n",
             body("?g@@YAPAUQ@@H@Z", r"IMAGE_REL_I386_REL32\s+\?\?2@YAPAXI@Z", absent=[r"\?\?0Q@@"])),
]
