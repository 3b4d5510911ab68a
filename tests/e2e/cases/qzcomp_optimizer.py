import atexit
import os
import re
import shutil
import subprocess
import tempfile

from e2e import Case, Exact, Contains, Absent, Regex

# What the optimizer reports of a function, the same at every level: the
# local read before any assignment (warning 86), the division by a constant
# zero the front end leaves (warning 40), the pragma naming errno, and the
# trace the optimizer's log holds when its environment variable is set.

LEVELS = ["-O0", "-O1", "-O2", "-O3", "-O4"]

UNINITIALIZED = b"""void f(int *);
int read_first(void) {
  int x;
  return x;
}
int escapes(void) {
  int x;
  f(&x);
  return x;
}
int one_branch(int k) {
  int x;
  if (k)
    x = 1;
  return x;
}
int in_loop(int k) {
  int x;
  while (k--)
    x = k;
  return x;
}
int volatile_one(void) {
  volatile int x;
  return x;
}
int self_add(void) {
  int y;
  y = y + 1;
  return y;
}
int twice(void) {
  int z;
  return z + z;
}
"""

DIVISION = b"""double half(double y) {
  return y / 0.0;
}
double fine(double y) {
  return y / 2.0;
}
"""


def compile_case(name, level, source, stderr, extra=(), status=0, env=None, expect_files=None):
    argv = ["qzcomp", "-c"] + level.split() + list(extra) + ["-msgstyle", "gcc", "t.c", "-o", "t.obj"]
    return Case(name=f"{name} at {level}", argv=argv, files={"t.c": source}, status=status,
                stderr=stderr, env=env or {}, expect_files=expect_files or {"t.obj": None})


WARNINGS = Exact("t.c:4: warning: variable 'x' is not initialized before being used\n"
                 "t.c:29: warning: variable 'y' is not initialized before being used\n"
                 "t.c:34: warning: variable 'z' is not initialized before being used\n")

ILLEGAL = "t.c:1: warning: illegal #pragma\n"


def errno_case(what, argument, stderr):
    source = b"#pragma errno_name " + argument + b"\nint errno;\nint f(void) { return errno; }\n"
    return Case(name=f"errno_name {what}", argv=["qzcomp", "-c", "-w", "illpragmas", "-msgstyle", "gcc", "t.c",
                                                 "-o", "t.obj"],
                files={"t.c": source}, status=0, stderr=Exact(stderr))


CASES = [compile_case("reads before any assignment", level, UNINITIALIZED, WARNINGS) for level in LEVELS] + [
    compile_case("uninitialized-variable warnings switched off", "-O2",
                 b"#pragma warn_uninitializedvar off\n" + UNINITIALIZED, Exact("")),
    Case(name="a compiler temporary and a conditional value are no user variables",
         argv=["qzcomp", "-c", "-O2", "-msgstyle", "gcc", "t.c", "-o", "t.obj"],
         files={"t.c": b"int f(int a, int b) {\n  return a && b ? a : b || a;\n}\n"}, status=0, stderr=Exact("")),
] + [compile_case("division by a constant zero", level, DIVISION, Exact("t.c:2: warning: division by 0\n"))
     for level in LEVELS] + [
    errno_case("with a name", b"errno", ""),
    errno_case("with an ellipsis", b"...", ""),
    errno_case("with a number", b"5", ILLEGAL),
    errno_case("with two names", b"errno other", ILLEGAL),
    errno_case("without an argument", b"", ILLEGAL),
    Case(name="the log holds the trace when its variable is set",
         argv=["qzcomp", "-c", "-O2", "t.c", "-o", "t.obj"], files={"t.c": b"int f(int a) { return a + 1; }\n"},
         env={"QZ_OPT_LOG": "1"}, status=0, stderr=Exact(""),
         expect_files={"t.obj": None, "t.log": Contains("Optimizing function f after IRO_Linearize",
                                                         "Optimizing function f after IRO_Delinearize", "Return ")}),
    Case(name="no log without its variable",
         argv=["qzcomp", "-c", "-O2", "t.c", "-o", "t.obj"], files={"t.c": b"int f(int a) { return a + 1; }\n"},
         status=0, stderr=Exact(""), expect_files={"t.obj": None, "t.log": Absent(), "OPT.LOG": Absent()}),
]


# Rewrites at -O1: each function `f` is checked in the optimizer's last dump
# of it (what must be there, what must be gone), and the program that calls
# it on a few inputs prints what clang's build prints.
RUNTIME = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "runtime")
MINGW = "/usr/i686-w64-mingw32/lib"
WINEPREFIX = tempfile.mkdtemp(prefix="qz-e2e-wine-")
atexit.register(shutil.rmtree, WINEPREFIX, True)
HEAD = "int printf(const char *, ...);\n"


def last_dump(log, function):
    """The linear nodes of the last dump of the function in the log."""
    parts = re.split(r"^(?=Dumping function |Optimizing function )", log, flags=re.M)
    dumps = [p for p in parts if p.startswith(f"Dumping function {function} after ")]
    if not dumps:
        return None
    return "\n".join(line for line in dumps[-1].splitlines() if re.match(r"\s*\d+: ", line))


def rewrite(name, source, present=(), gone=(), extra="", logged=(), reference="clang", code=()):
    objects = []
    script = []
    for file in ("start.c", "stack_alloc.s", "longlong.c", "clear.c"):
        script.append(f"clang --target=i686-pc-windows-msvc -c '{RUNTIME}/{file}' -o {file}.obj")
        objects.append(f"{file}.obj")
    libs = " ".join(objects) + f" {MINGW}/libmsvcrt.a {MINGW}/libkernel32.a"
    script += [
        f"QZ_OPT_LOG=1 qzcomp -c -O1 {extra} t.c -o t.obj",
        "qzlink -nostdlib -nodefaultlibs -subsystem console -main _mainCRTStartup -o t.exe t.obj " + libs,
        "llvm-objdump -d --no-show-raw-insn t.obj > t.dis",
    ]
    # clang keeps the x87's excess precision where C wants a rounded value
    # (the value of a float assignment): such rows compare with -O0.
    script += [
        "clang --target=i686-pc-windows-msvc -O0 -w -c t.c -o c.obj",
        "lld-link /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib /safeseh:no /out:c.exe c.obj "
        + libs,
    ] if reference == "clang" else [
        "qzcomp -c -O0 t.c -o c.obj",
        "qzlink -nostdlib -nodefaultlibs -subsystem console -main _mainCRTStartup -o c.exe c.obj " + libs,
    ]
    script += [
        "wine t.exe | tr -d '\\r' > qz.txt",
        "wine c.exe | tr -d '\\r' > clang.txt",
    ]

    def check(work, proc):
        if proc.returncode != 0:
            return None  # the status check reports it
        with open(os.path.join(work, "qz.txt")) as f:
            ours = f.read()
        with open(os.path.join(work, "clang.txt")) as f:
            theirs = f.read()
        if ours != theirs or not theirs:
            return f"output differs from clang's build\n--- qz ---\n{ours}--- clang ---\n{theirs}"
        with open(os.path.join(work, "t.log"), encoding="latin-1") as f:
            log = f.read()
        for pattern in logged:
            if not re.search(pattern, log, flags=re.M):
                return f"log lacks {pattern!r}"
        if code:
            with open(os.path.join(work, "t.dis")) as f:
                body = re.search(r"(?ms)^[0-9a-f]+ <_f>:\n(.*?)(?:^$|\Z)", f.read())
            text = body.group(1) if body else ""
            for pattern in code:
                if not re.search(pattern, text, flags=re.M):
                    return f"code of f lacks {pattern!r}\n{text}"
        if not present and not gone:
            return None  # a function the passes leave alone has no dump
        dump = last_dump(log, "f")
        if dump is None:
            return "no dump of f in the log"
        for pattern in present:
            if not re.search(pattern, dump, flags=re.M):
                return f"dump lacks {pattern!r}\n{dump}"
        for pattern in gone:
            if re.search(pattern, dump, flags=re.M):
                return f"dump still holds {pattern!r}\n{dump}"
        return None

    return Case(name=f"rewrite: {name}", argv=["sh", "-c", " && ".join(script)],
                files={"t.c": (HEAD + source).encode()}, env={"WINEPREFIX": WINEPREFIX, "WINEDEBUG": "-all"},
                status=0, check=check, timeout=240)


def calls(fmt, args):
    """A main printing f applied to each argument tuple."""
    lines = "".join(f'  printf("{fmt}\\n", f({a}));\n' for a in args)
    return "int main(int argc, char **argv) {\n" + lines + "  return 0;\n}\n"


INTS = ["0", "1", "-1", "7", "-9", "100", "0x7fffffff", "(int)0x80000000"]
PAIRS = ["0, 0", "1, 2", "-1, 5", "7, -3", "100, 100", "0x7fffffff, 1", "(int)0x80000000, -1"]

CASES += [
    rewrite("x * 8 is a shift", "int f(int x) { return x * 8; }\n" + calls("%d", INTS),
            present=[r"ESHL \d+ \d+"], gone=[r"EMUL"]),
    rewrite("unsigned x / 8 is a shift",
            "unsigned f(unsigned x) { return x / 8; }\n" + calls("%u", ["0u", "7u", "8u", "0xffffffffu", "12345u"]),
            present=[r"ESHR \d+ \d+"], gone=[r"EDIV"]),
    rewrite("signed x / 8 stays a division", "int f(int x) { return x / 8; }\n" + calls("%d", INTS),
            present=[r"EDIV \d+ \d+"], gone=[r"ESHR"]),
    rewrite("signed x / 8 asked to go branchless is a biased shift",
            "#pragma opt_branchlessexpensivethandiv on\n#pragma opt_rebuildconditionals on\nint f(int x) { return x / 8; }\n"
            "long long g(long long x) { return x / 4; }\n"
            "int main(void) {\n  int i; static const int xs[] = {0, 1, -1, 7, -7, -8, -9, 100, -100, 0x7fffffff,"
            " (int)0x80000000};\n"
            "  for (i = 0; i < 11; ++i) printf(\"%d %lld\\n\", f(xs[i]), g(xs[i] * 3000000000ll));\n"
            "  return 0;\n}\n",
            present=[r"ESHR \d+ \d+", r"ECOND", r"Operand 7\b"], gone=[r"EDIV"]),
    rewrite("a widened unsigned char / 4 is a shift",
            "int f(int c) { unsigned char u = (unsigned char)c; return u / 4; }\n" + calls("%d", INTS + ["255", "-2"]),
            present=[r"ESHR \d+ \d+"], gone=[r"EDIV"]),
    rewrite("unsigned x % 8 is a mask", "unsigned f(unsigned x) { return x % 8; }\n" + calls("%u", ["13u", "0xffffffffu"]),
            present=[r"EAND \d+ \d+", r"Operand 7\b"], gone=[r"EMODULO"]),
    rewrite("c ? 1 : 0 is c's truth value",
            "int f(int c) { return c ? 1 : 0; }\n" + calls("%d", INTS),
            present=[r"ELOGNOT"], gone=[r"If"]),
    rewrite("c ? 0 : -1 is the negated truth value",
            "int f(int c) { return c ? 0 : -1; }\n" + calls("%d", INTS),
            present=[r"EMONMIN", r"ELOGNOT"], gone=[r"If"]),
    rewrite("c ? 2 : 0 keeps its branch", "int f(int c) { return c ? 2 : 0; }\n" + calls("%d", INTS),
            present=[r"If"]),
    rewrite("x + (a - x) is a", "int f(int x, int a) { return x + (a - x); }\n" + calls("%d", PAIRS),
            gone=[r"EADD", r"ESUB"]),
    rewrite("(x >> 3) << 3 is a mask", "int f(int x) { return (x >> 3) << 3; }\n" + calls("%d", INTS),
            present=[r"EAND", r"Operand -8\b"], gone=[r"ESHL", r"ESHR"]),
    rewrite("(x << 3) >> 3 of an unsigned is a mask",
            "unsigned f(unsigned x) { return (x << 3) >> 3; }\n" + calls("%u", ["0xffffffffu", "5u"]),
            present=[r"EAND", r"Operand 536870911\b"], gone=[r"ESHL", r"ESHR"]),
    rewrite("a*b + a*c is one product",
            "int g(int a, int b, int c) { return a * b + a * c; }\nint f(int a) { return g(a, 3, a - 1); }\n"
            "int h(int a, int b, int c) { return a * b + a * c; }\n" + calls("%d", INTS)),
    # Each of the two sums keeps one product.
    rewrite("a factor shared by terms apart in a sum is taken out once",
            "int f(int a) { int b = a + 3, c = a - 5; unsigned u = a, v = b;\n"
            "  return a * b + c - a * c + a * 7 + (int)(u * v - (unsigned)c * u - u); }\n"
            + calls("%d", INTS), present=[r"(?s)EMUL.*EMUL"], gone=[r"(?s)EMUL.*EMUL.*EMUL"]),
    rewrite("a factor negated in some terms is taken out once",
            "int f(int a, int b, int c, int d) { return a * b + (-a) * c - d * -a; }\n"
            "int main(void) {\n  int i;\n  for (i = -3; i < 4; ++i) printf(\"%d\\n\", f(i, i * 7 + 1, 5 - i, i * i));\n"
            "  printf(\"%d\\n\", f(0x7fffffff, -2, 3, 0x40000000));\n  return 0;\n}\n",
            present=[r"EMUL"], gone=[r"(?s)EMUL.*EMUL", r"EMONMIN"]),
    rewrite("(x & b) | (x & d) is x & (b | d)",
            "int f(int x, int b) { return (x & b) | (x & 12); }\n" + calls("%d", PAIRS),
            present=[r"(?s)EOR.*EAND"], gone=[r"(?s)EAND.*EAND"]),
    rewrite("(a << s) + (c << s) is (a + c) << s",
            "unsigned f(unsigned a, unsigned c) { return (a << 3) - (c << 3); }\n"
            + calls("%u", ["1u, 2u", "0xffffffffu, 7u", "5u, 5u"]),
            present=[r"(?s)ESUB.*ESHL"], gone=[r"(?s)ESHL.*ESHL"]),
    rewrite("signed right shifts of a sum are not factored",
            "int f(int a, int c) { return (a >> 2) + (c >> 2); }\n" + calls("%d", PAIRS),
            present=[r"(?s)ESHR.*ESHR"]),
    rewrite("(x | 1) | (x | 2) is x | 3", "int f(int x) { return (x | 1) | (x | 2); }\n" + calls("%d", INTS),
            present=[r"EOR \d+ \d+", r"Operand 3\b"], gone=[r"Operand [12]\b"]),
    rewrite("((x + 1) + 2) + 3 is x + 6", "int f(int x) { return ((x + 1) + 2) + 3; }\n" + calls("%d", INTS),
            present=[r"Operand 6\b"], gone=[r"Operand [123]\b"]),
    rewrite("7 / 0 is left to run time",
            "int f(int x) { if (x > 99) return 7 / (x - x); return 7 / 2; }\n" + calls("%d", ["0", "1"]),
            present=[r"EDIV \d+ \d+"]),
    rewrite("x * 1, x | 0 and 0 + x are x", "int f(int x) { return (x * 1 | 0) + 0; }\n" + calls("%d", INTS),
            gone=[r"EMUL", r"EOR", r"EADD"]),
    rewrite("x - x and x ^ x are 0", "int f(int x) { return (x - x) + (x ^ x); }\n" + calls("%d", INTS),
            present=[r"Operand 0\b"], gone=[r"ESUB", r"EXOR"]),
    rewrite("x & (x | b) is x", "int f(int x, int b) { return x & (x | b); }\n" + calls("%d", PAIRS),
            gone=[r"EAND", r"EOR"]),
    rewrite("&& and || with a constant, a repeated or a complemented operand need no branch",
            "int f(int x) { return (x && 0) + 2 * (x || 3) + 4 * (x && x) + 8 * (x || !x) + 16 * (x && !x)"
            " + 32 * (x && 5) + 64 * (0 || x) + 128 * (x || ~x); }\n" + calls("%d", INTS),
            gone=[r"If", r"Goto"]),
    rewrite("!a && !b is !(a || b)",
            "int f(int a, int b) { return (!a && !b) + 2 * (!a || !b); }\n" + calls("%d", PAIRS),
            gone=[r"(?s)ELOGNOT.*ELOGNOT.*ELOGNOT"]),
    rewrite("&& and || keep an operand with an effect",
            "int n;\nint g(void) { return ++n; }\n"
            "int f(int x) { int r = (g() && 0) + 2 * (g() || 1) + 4 * (0 && g()) + 8 * (1 || g()); return r * 10 + n; }\n"
            + calls("%d", ["0", "1"])),
    rewrite("x <= INT_MAX holds", "int f(int x) { return x <= 0x7fffffff; }\n" + calls("%d", INTS),
            present=[r"Operand 1\b"], gone=[r"ELESSEQU"]),
    rewrite("a switch on a constant picks its case",
            "int f(int x) { switch (5) { case 1: case 2: case 3: return 1; case 5: return x; default: return 9; } }\n"
            + calls("%d", INTS), gone=[r"Switch"]),
    # Faults in the rewrites as first designed: each once gave another
    # result than -O0.
    rewrite("(x - b) == x compares b with 0 the same way round",
            "int f(int x, int b) { return (x - b) == x; }\n" + calls("%d", PAIRS), present=[r"EEQU"]),
    rewrite("negated unsigned operands keep their comparison and quotient",
            "unsigned f(unsigned a, unsigned b) { return ((-a) < (-b)) + 2 * ((-a) / (-b + (b == 0))); }\n"
            + calls("%u", ["0u, 1u", "3u, 1u", "1u, 3u", "5u, 5u"])),
    rewrite("!a & !b over different types stays",
            "int g(long long a, int b) { return !a & !b; }\nint f(int k) { return g((long long)k << 32, 0); }\n"
            + calls("%d", ["0", "1"])),
    rewrite("unsigned long long all ones is no minus one",
            "unsigned long long g(unsigned long long x) { return x / 0xffffffffffffffffull + "
            "x % 0xffffffffffffffffull; }\n"
            "int f(int k) { return (int)g(k ? 0xffffffffffffffffull : 5); }\n" + calls("%d", ["0", "1"])),
    rewrite("repeated and far apart equality tests stay tests",
            "int f(int x) { if (x == 3) return 1; if (x == 3) return 1; if (x == 5) return 1; return 0; }\n"
            "long long g(long long y) { if (y == 0) return 1; if (y == 0x100000001ll) return 1; return 0; }\n"
            "int main(void) {\n  int i;\n  for (i = 2; i < 7; ++i) printf(\"%d\\n\", f(i));\n"
            "  printf(\"%d %d\\n\", (int)g(1), (int)g(0x100000000ll));\n  return 0;\n}\n",
            present=[r"EEQU"]),
    rewrite("consecutive equality tests become one range test",
            "int f(int x) { if (x == 3 || x == 4 || x == 5) return 1; return 0; }\n"
            "int main(void) {\n  int i;\n  for (i = 1; i < 8; ++i) printf(\"%d\\n\", f(i));\n  return 0;\n}\n",
            present=[r"ELESSEQU"], gone=[r"EEQU"]),
    rewrite("the most negative long long over -1 is not evaluated by the compiler",
            "long long f(int k) { long long m = (long long)1 << 63; if (k) return m / -1; return m % 2; }\n"
            + calls("%lld", ["0"])),
    rewrite("a call in a bit chain with constants is still made",
            "int n;\nint g(void) { return ++n; }\nint f(int y) { int r = ((g() | 1) | y) & 1; return r * 10 + n; }\n"
            + calls("%d", ["0", "2"])),
    rewrite("two reads of a volatile object stay two",
            "volatile int v = 6;\nint f(int k) { return ((v | 1) | (v | 2)) + k; }\n" + calls("%d", ["0"]),
            present=[r"(?s)EINDIRECT.*EINDIRECT"]),
    rewrite("shift counts are not added past the width",
            "#pragma opt_arithtransformation off\nunsigned f(unsigned x) { return (x << 20) << 20; }\n"
            + calls("%u", ["1u", "0xffffffffu"])),
    rewrite("a short through float to double converts once",
            "double f(short s) { return (double)(float)s; }\n" + calls("%g", ["-32768", "32767", "-5"]),
            gone=[r"(?s)ETYPCON.*ETYPCON"]),
    # Members of local aggregates in scalars of their own.
    rewrite("a local struct's members become scalars",
            "struct P { int a, b; };\nint f(int x) { struct P s; s.a = x; s.b = x * 3; s.a += s.b; return s.a - s.b; }\n"
            + calls("%d", INTS), gone=[r"Operand s\b"]),
    rewrite("a struct parameter's members are loaded into their scalars once, at entry",
            "struct P { int a, b; };\n"
            "int f(struct P p) { again: p.a -= p.b; if (p.a > 0) goto again; return p.a * 10 + p.b; }\n"
            "int main(void) {\n  struct P p;\n  int i;\n"
            "  for (i = -2; i < 9; i += 3) { p.a = i * 5; p.b = i + 3; printf(\"%d\\n\", f(p)); }\n"
            "  return 0;\n}\n",
            present=[r"(?s)Operand p\b.*EASS.*Label"], gone=[r"(?s)Label.*Operand p\b"]),
    # Bit-fields: scalars marked for the passes, back in their fields at the
    # end; the plain member beside them is a scalar to the end.
    rewrite("bit-field members are scalars during the passes and go back to their fields",
            "struct B { unsigned lo : 3, hi : 5; int n; signed top : 4; };\n"
            "int f(int x) { struct B s; s.lo = x; s.hi = x * 3; s.n = x + 1; s.top = x; s.lo++; s.hi += 7;\n"
            "  s.top--; return s.lo * 1000 + s.hi * 10 + s.n + s.top; }\n" + calls("%d", INTS),
            logged=[r"Dumping function f after IRO_ScalarizeClassDataMembers[^\n]*\n"
                    r"(?:(?!Dumping function |Optimizing function )[^\n]*\n)*?[^\n]*<bitfield_indirect>",
                    r"Dumping function f after IRO_RewriteBitFieldTemps"],
            present=[r"EBITFIELD"], gone=[r"<bitfield_indirect>", r"EADD \d+ \d+ <ind>", r"EPOSTINC|EPOSTDEC"]),
    rewrite("bit-fields of a struct whose address escapes stay in memory with its other members",
            "struct B { unsigned lo : 3, hi : 5; int n; };\n"
            "static void bump(struct B *p) { p->lo++; p->n += 2; }\n"
            "int f(int x) { struct B s; s.lo = x; s.n = x; bump(&s); s.hi = 9; return s.lo * 100 + s.hi + s.n; }\n"
            + calls("%d", INTS),
            present=[r"EBITFIELD", r"EADD \d+ \d+ <ind>"]),
] + [
    rewrite("overlapping views, a variable index and an escaping address keep their aggregates" + mode,
            pragma + "struct P { int a, b; };\nunion V { int i; short h[2]; };\n"
            "static void bump(struct P *p) { p->a += 10; }\n"
            "int f(int x) { union V v; int a[4]; struct P s; int i;\n"
            "  v.i = x; v.h[1] = 5; for (i = 0; i < 4; i++) a[i] = x + i;\n"
            "  s.a = x; s.b = 2; bump(&s); return v.i + a[x & 3] + s.a * s.b; }\n" + calls("%d", INTS),
            present=[r"Operand v\b", r"Operand a\b", r"Operand s\b"])
    for mode, pragma in (("", ""), (" (live ranges)", "#pragma opt_scalarizeliveranges on\n"))
] + [
    # The expression trees before linearization.
    rewrite("constant parts of an address sum meet next to its base",
            "int a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};\n"
            "int f(int i) { int *p = a; return a[i + 1] + *(p + 1 + i + 2); }\n" + calls("%d", ["0", "3", "7"]),
            present=[r"Operand 4\b", r"Operand 12\b"], gone=[r"Operand [13]\b"]),
    rewrite("~x == 5 compares x with ~5",
            "int f(int x) { return (~x == 5) + 2 * (7 != ~x); }\n" + calls("%d", ["-6", "-8", "0"]),
            present=[r"Operand -6\b", r"Operand -8\b"], gone=[r"EBINNOT"]),
    rewrite("shift pairs combine within the width",
            "int f(int s) { unsigned u = s; return ((s >> 20) >> 20) + (int)((u >> 20) >> 20) + ((s << 2) << 3); }\n"
            + calls("%d", INTS),
            present=[r"Operand 31\b", r"Operand 5\b"], gone=[r"Operand 20\b"]),
    rewrite("bit chains with the same constant absorb it",
            "int f(int x, int y) { return (((x & 12) | y) & 12) + (((x | 12) | y) & 12) + (((x | 12) & y) & 12); }\n"
            + calls("%d", PAIRS),
            present=[r"EOR \d+ \d+"], gone=[r"(?s)EOR.*EOR"]),
    rewrite("a post-increment leaves its statement when asked to",
            "#pragma opt_movepostops on\nint a[4] = {5, 6, 7, 8};\n"
            "int f(int i) { int x = a[i++]; return x * 10 + i; }\n" + calls("%d", ["0", "2"]),
            present=[r"(?s)EASS.*EPOSTINC"]),
    rewrite("a label whose address is taken stays",
            "int f(int k) { void *p = &&there; if (k > 100) return 3; return p != 0;\nthere: return 7; }\n"
            + calls("%d", ["0", "1"])),
    rewrite("a computed goto reaches its address-taken label",
            "int f(int k) { void *p = &&there; if (k > 0) goto *p; return 1;\nthere: return 7; }\n"
            + calls("%d", ["0", "1"])),
]


def functions(disassembly):
    """Each function's instructions as (address, mnemonic, target or None)."""
    found, current = {}, None
    for line in disassembly.splitlines():
        head = re.match(r"^[0-9a-f]+ <_?(\w+)>:", line)
        if head:
            current = found.setdefault(head.group(1), [])
            continue
        ins = re.match(r"^\s+([0-9a-f]+):\s+(?:[0-9a-f]{2} )+\s*(\w+)\s*(.*)", line)
        if ins and current is not None:
            target = re.match(r"0x([0-9a-f]+)\b", ins.group(3))
            current.append((int(ins.group(1), 16), ins.group(2),
                            int(target.group(1), 16) if target and ins.group(2).startswith("j") else None))
    return found


JUMPS = b"""int g(int);
int one(int x) { if (1) return g(x); return g(x + 1); }
int never(int x) { if (0) return g(x); return g(x + 1); }
int sw(int x) { switch (5) { case 1: return g(1); case 5: return g(x); default: return g(2); } }
int chain(int x) { if (x) goto a; return 0; a: goto b; b: goto c; c: return g(x); }
int around(int x) { if (x) goto a; goto b; a: g(1); b: return g(2); }
int loopy(int x) { int s = 0; while (x) { if (x & 1) goto next; s += g(x); next: x >>= 1; } return s; }
int folded(int x) { if (x - x) return g(1); return g(2); }
int swfolded(int x) { switch ((x ^ x) + 5) { case 1: return g(1); case 5: return g(x); default: return g(2); } }
"""


LAYOUT = b"""int g(int);
int nonnull(int *p) { if (p == 0) return g(1); return *p + 1; }
int callside(int x) { int r; if (x < 0) r = g(x); else r = x * 2; return r + 3; }
int loop(int *a, int n) { int i, s = 0; for (i = 0; i < n; i++) s += a[i]; return s; }
int nested(int x) { int s = 0; if (x > 2) { if (x & 1) s = g(x); s += 4; } else s = x; return s; }
"""


def check_layout(work, proc):
    out = subprocess.run(["llvm-objdump", "-d", os.path.join(work, "t.obj")], capture_output=True, text=True)
    found = functions(out.stdout)
    # After the first conditional jump the code runs on to a jump or return
    # without a call: the null and the calling sides were moved away.
    for name in ("nonnull", "callside"):
        code = found.get(name, [])
        first = next((k for k, (_, m, _) in enumerate(code) if m.startswith("j") and m != "jmp"), None)
        if first is None:
            return f"{name}: no conditional jump\n{out.stdout}"
        for _, m, _ in code[first + 1:]:
            if m.startswith("call"):
                return f"{name}: the unlikely side falls through\n{out.stdout}"
            if m in ("jmp", "ret", "retl"):
                break
    # The loop's test stays after its body and jumps back to it.
    code = found.get("loop", [])
    back = [(a, t) for a, m, t in code if m.startswith("j") and m != "jmp" and t is not None]
    if len(back) != 1 or back[0][1] > back[0][0]:
        return f"loop: the body does not stay between the entry and the test\n{out.stdout}"
    return None


def check_jumps(work, proc):
    out = subprocess.run(["llvm-objdump", "-d", os.path.join(work, "t.obj")], capture_output=True, text=True)
    found = functions(out.stdout)
    for name, code in found.items():
        at = {address: mnemonic for address, mnemonic, _ in code}
        for address, mnemonic, target in code:
            if target is not None and at.get(target) == "jmp" and target != address:
                return f"{name}: the jump at {address:#x} lands on another jump at {target:#x}\n{out.stdout}"
    for name in ("one", "never", "sw", "folded", "swfolded"):
        code = found.get(name, [])
        calls = [m for _, m, _ in code if m.startswith("call")]
        branches = [m for _, m, _ in code if m.startswith("j") and m != "jmp"]
        if len(calls) != 1 or branches:
            return f"{name}: a dead branch is left\n{out.stdout}"
    around = found.get("around", [])
    # The branch around the goto now goes to the goto's target: one
    # conditional jump and no jump over the first call.
    conditional = [t for _, m, t in around if m.startswith("j") and m != "jmp"]
    if len(conditional) != 1 or any(m == "jmp" and t is not None and t < around[-1][0] - 8 for _, m, t in around):
        return f"around: the branch around the goto is not inverted\n{out.stdout}"
    return None


CASES += [
    Case(name="constant branches and switches leave no dead branch; jumps reach their final target",
         argv=["qzcomp", "-c", "-O1", "t.c", "-o", "t.obj"], files={"t.c": JUMPS}, status=0, stderr=Exact(""),
         check=check_jumps),
    Case(name="a branch whose two sides are the same goes",
         argv=["qzcomp", "-c", "-O1", "t.c", "-o", "t.obj"],
         files={"t.c": b"int f(int);\nint g(int c, int a) {\n  int y;\n  if (c)\n    y = f(a);\n  else\n"
                       b"    y = f(a);\n  return y;\n}\n"},
         env={"QZ_OPT_LOG": "1"}, status=0, stderr=Exact(""),
         expect_files={"t.obj": None, "t.log": Regex(r"Nopping If at \d+ because its successors are equivalent\.")}),
    Case(name="layout: likely paths fall through, top-tested loops keep their body after the header",
         argv=["qzcomp", "-c", "-O1", "t.c", "-o", "t.obj"], files={"t.c": LAYOUT}, status=0, stderr=Exact(""),
         check=check_layout),
    # The layout analyzes each loop: an != test stepping to its bound by a
    # count known without a condition is an ordering test after it; one
    # whose count needs a condition keeps its !=.
    rewrite("at -O1 the loop analysis gives != loops of a known count an ordering test",
            "int f(int n) { int s = 0, i, j;\n"
            "  for (i = 0; i != 16; i++) for (j = n; j != n + 4; j++) s += i * j;\n"
            "  for (i = 0; i != n; i++) s ^= i; return s; }\n" + calls("%d", ["0", "1", "5", "9"]),
            present=[r"(?s)ELESS.*ELESS.*ENOTEQU"], gone=[r"(?s)ENOTEQU.*ENOTEQU"]),
    rewrite("blocks moved out of the way keep their meaning",
            LAYOUT.decode() + "int g(int x) { return x * 3 + 1; }\n"
            "int f(int x) { int a[3] = {4, 5, 6};\n"
            "  return nonnull(x ? &a[(unsigned)x % 3] : 0) + 10 * callside(x) + 100 * loop(a, x & 3) + 1000 * nested(x); }\n"
            + calls("%d", ["0", "1", "-1", "5", "-7", "100"])),
]

# The -O2 dataflow: stores no read sees go, the others stay.
O2 = "-O2"
CASES += [
    rewrite("a store overwritten before any read goes",
            "int f(int a) { int x; x = 1; x = 2; return x + a; }\n" + calls("%d", INTS), extra=O2,
            logged=[r"^Removing dead assignment \d+$"], gone=[r"Operand 1\b"]),
    rewrite("a nested store whose variable is never read again gives its value to its reader",
            "int f(int a) { int x, y; y = (x = 3) + a; return y; }\n" + calls("%d", INTS), extra=O2,
            logged=[r"^Removing referenced dead assignment \d+$"], gone=[r"Operand x\b"]),
    rewrite("a counter that only counts itself goes with its loop's stores",
            "int f(int n) { int c = 0, i; for (i = 0; i < n; i++) c++; return n; }\n" + calls("%d", ["0", "3"]),
            extra=O2, gone=[r"Operand c\b"]),
    rewrite("stores to a global before a return, to a volatile and to an addressed local stay",
            "int g, *q;\nint f(int a) { volatile int v; int x; q = &x; v = a; v = a + 1; x = a; g = a * 2;"
            " x = *q + 1; return x - a; }\n"
            "int main(void) { printf(\"%d %d\\n\", f(4), g); printf(\"%d %d\\n\", f(-7), g); return 0; }\n",
            extra=O2, present=[r"(?s)Operand v\b.*Operand v\b", r"Operand g\b"]),
    rewrite("a store before a call that reads it through memory stays",
            "int g;\nint h(void) { return g; }\nint f(int a) { g = a; a = h(); g = 5; return a; }\n"
            + calls("%d", INTS), extra=O2, present=[r"(?s)Operand g\b.*Operand h\b"]),
    # What inline assembler reads by name is a use of the variable, on every
    # pass of the loop too.
    rewrite("a store that inline assembler reads on the next pass stays",
            "int f(int k) {\n  int a = k, c = 0, i;\n  for (i = 0; i < 3; ++i) {\n"
            "    __asm {\n      mov eax, a\n      add eax, 5\n      mov c, eax\n    }\n    a = c;\n  }\n"
            "  return c;\n}\n" + calls("%d", INTS), extra=O2),
]

# A function holding inline assembler is optimized around what the back end
# says each instruction reads, writes and where it jumps.
CASES += [
    rewrite("around an asm statement that names neither, a constant folds and a dead store goes",
            "int f(int k) {\n  int x, y, r;\n  x = 1;\n  x = k * 2;\n  y = 5;\n"
            "  __asm {\n    mov eax, k\n    mov r, eax\n  }\n  return x + y * 3 + r;\n}\n"
            + calls("%d", INTS), extra=O2, present=[r"Asm", r"Operand 15\b"], gone=[r"Operand [xy]\b"]),
    rewrite("a store stays before an asm statement that reads memory through a register",
            "int g;\nint f(int *p, int k) {\n  int r;\n  g = k + 1;\n"
            "  __asm {\n    mov ecx, p\n    mov eax, [ecx]\n    mov r, eax\n  }\n  g = 0;\n  return r;\n}\n"
            "int main(void) { printf(\"%d\\n\", f(&g, 4)); printf(\"%d %d\\n\", f(&g, -9), g); return 0; }\n",
            extra=O2, present=[r"(?s)Operand g\b.*Asm.*Operand g\b"]),
    # Were the jump's edge lost, the label's block would follow only the
    # instruction that stores r, and r = 1 would be a dead store.
    rewrite("an asm jump keeps its edge to its label",
            "int f(int k) {\n  int r, y = 5;\n  r = 1;\n  __asm {\n    cmp k, 3\n    je skip\n    mov r, 2\n"
            "  skip:\n  }\n  return r * 10 + y * 3;\n}\n" + calls("%d", INTS + ["3"]), extra=O2,
            present=[r"Operand r <assigned>", r"Label skip", r"Operand 15\b"]),
    rewrite("a known value goes into the asm operand that reads it",
            "int f(int k) {\n  int x = 5, r;\n  __asm {\n    mov eax, x\n    add eax, k\n    mov r, eax\n  }\n"
            "  return r;\n}\n" + calls("%d", INTS), extra=O2, present=[r"Asm"], gone=[r"Operand x\b"],
            code=[r"movl\s+\$5, %eax"]),
]

# Propagation of assigned values and value ranges at -O2.
CASES += [
    rewrite("a constant not assigned on every path into a join is not propagated",
            "int f(int k) { int x = 5, y; if (k) x = 7; y = x + 1; return y; }\n" + calls("%d", INTS), extra=O2,
            present=[r"(?s)Label.*Operand x <ind>"]),
    rewrite("a copy stays out of a deeper loop while a constant goes in",
            "int f(int n) { int a = n, c = 4, s = 0, i, j;\n"
            "  for (i = 0; i < n; i++) for (j = 0; j < 3; j++) s += a + c; return s; }\n"
            + calls("%d", ["0", "1", "5"]), extra=O2,
            present=[r"Operand a <ind> <immind> <reffed>", r"Operand 4\b"], gone=[r"Operand c\b"]),
    rewrite("x = 5; y = x + 1 gives y 6",
            "int f(int y) { int x, z; x = 5; z = x + 1; return z * y; }\n" + calls("%d", INTS), extra=O2,
            present=[r"Operand 6\b"], gone=[r"EADD"]),
    rewrite("a test the known value of its variable decides goes",
            "int f(int k) { int i = 3; if (i < 10) return k; return -k; }\n" + calls("%d", INTS), extra=O2,
            gone=[r"If", r"ELESS"]),
    rewrite("a mask that keeps every bit the value can have goes, a narrower one stays",
            "int f(int y) { int x = y & 0x0F; return (x & 0xFF) + (x & 0x07); }\n"
            + calls("%d", INTS + ["0x3b"]), extra=O2,
            present=[r"Operand 7\b", r"Operand 15\b"], gone=[r"Operand 255\b"]),
    rewrite("a read beside a call that assigns the copy's source keeps its variable",
            "int t;\nint g(int *p, int v) { *p = v; return v; }\n"
            "int h(int a, int b) { return a * 10 + b; }\n"
            "int f(int k) { int w = k * 3, v, r; v = w; r = h(v, g(&w, k + 1)); return r * 100 + w; }\n"
            + calls("%d", ["0", "1", "-7", "100"]), extra=O2, present=[r"Operand v <ind>"]),
]

# Whole expressions propagated inside a block.
CASES += [
    # The code generator keeps a float product in the x87's width: only
    # the store rounds it, so the product stays with its assignment.
    rewrite("a float product is not propagated past the store that rounds it",
            "int f(float a, float b) { float t = a * b; return t == a * b ? 1 : 2; }\n"
            + calls("%d", ["0.1f, 0.3f", "1.5f, 2.0f", "0.7f, 0.9f", "1e-3f, 3.3f"]), extra=O2,
            present=[r"Operand t <ind>"]),
    rewrite("the value of a float store read once keeps the store's rounding",
            "double f(int a) { float t, u = (float)a / 8, v = a, w = a; return (t = w * 0.1f) + (++u) + (v *= 0.7f); }\n"
            + calls("%.6f", ["0x7fffffff", "32767", "-3"]), extra=O2, reference="-O0",
            present=[r"Operand t <assigned>", r"Operand u <assigned>", r"Operand v <assigned>"]),
    rewrite("an expression read once is propagated into its read",
            "int f(int a) { int t = a * 7 + 3; return t << 1; }\n" + calls("%d", INTS), extra=O2,
            gone=[r"Operand t\b"]),
    rewrite("a string literal is not propagated as an expression",
            "char *f(int k) { char *p = \"abcdef\"; return p + k; }\n"
            "int main(void) { printf(\"%s %s\\n\", f(0), f(3)); return 0; }\n", extra=O2,
            present=[r"Operand p <ind>"]),
    rewrite("an assignment that reads its own variable is not propagated as an expression",
            "int f(int a) { a = a * 3 + 1; return a - 2; }\n" + calls("%d", INTS), extra=O2,
            present=[r"(?s)EASS.*Operand a <ind>"]),
]

# Assignments serialized into statements of their own under their pragma.
SERIAL = "#pragma opt_serializeassignments on\n"
CASES += [
    rewrite("x = (y = 3) + g() becomes statements",
            SERIAL + "int n;\nint g(void) { return ++n; }\n"
            "int f(int k) { int x, y; x = (y = 3) + g(); return x * 100 + y * 10 + k; }\n" + calls("%d", ["1", "2"]),
            extra=O2, present=[r"Funccall"], gone=[r"EASS \d+ \d+ <reffed>", r"Funccall \d+\(\) <reffed>\n.*EADD"]),
    rewrite("x = i++ becomes statements",
            SERIAL + "int f(int k) { int x, i = k; x = i++; return x * 10 + i; }\n" + calls("%d", INTS), extra=O2,
            gone=[r"EPOSTINC \d+ <reffed>"]),
    rewrite("a call's argument that assigns is taken out before the call",
            SERIAL + "int g(int a, int b) { return a * 3 + b; }\n"
            "int f(int k) { int y, z; z = g(y = k + 1, k) + y; return z; }\n" + calls("%d", INTS), extra=O2,
            gone=[r"EASS \d+ \d+ <reffed>"]),
]

# Live ranges of members: each web of stores and the reads they reach gets a
# scalar of its own when nothing else sees its stores.
LIVE = "#pragma opt_scalarizeliveranges on\nstruct P { int a, b; };\nstruct P q;\n"
CASES += [
    rewrite("a member's later stores get a scalar when a whole copy reads its earlier ones",
            LIVE + "int f(int k) { struct P s; s.a = k; s.b = 2; q = s; s.a = k * 3; if (k > 1) s.a += 4;\n"
            "  return s.a + q.b; }\n" + calls("%d", INTS),
            present=[r"Operand @\d+ <assigned>", r"(?s)Operand s\b.*Operand q <assigned>"],
            gone=[r"(?s)(Operand s\b.*){4}"]),
    rewrite("a store at a variable index keeps the element reads it may reach in memory",
            LIVE + "int f(int i) { int a[4]; a[0] = 5; a[1] = 1; a[i & 3] = 3; return a[0] * 10 + a[1]; }\n"
            + calls("%d", ["0", "1", "2", "-1"]), present=[r"Operand a\b"], gone=[r"Operand @"]),
    rewrite("a parameter's member read before its first store starts from the parameter at entry",
            LIVE + "int f(struct P p, int k) { int r = p.a; p.a = k; if (k > 2) p.a += r; return r + p.a * 3 + p.b; }\n"
            "int main(void) {\n  struct P p;\n  int i;\n"
            "  for (i = -2; i < 9; i += 3) { p.a = i * 5; p.b = i + 3; printf(\"%d\\n\", f(p, i)); }\n"
            "  return 0;\n}\n",
            present=[r"(?s)Operand p\b.*EASS.*Operand @"], gone=[r"Operand p <assigned>"]),
] + [
    # Past the access records' limits the aggregate is taken whole, as
    # without live ranges: the copy keeps every member in memory.
    rewrite(f"{count} times {body.strip()!r} {'keeps' if over else 'splits'} the aggregate",
            LIVE + "int f(int k) { struct P s; int r = 0; s.a = k; s.b = 1; q = s; s.a = k + 1; s.b = 2;\n"
            + body * count + "  return r + s.a + s.b + q.a; }\n" + calls("%d", INTS),
            **({"gone": [r"Operand @"]} if over else {"present": [r"Operand @"]}))
    for body, count, over in (("  r += s.a;\n", 1300, False), ("  r += s.a;\n", 1450, True),
                              ("  s.b = k + r; r += 1;\n", 300, False), ("  s.b = k + r; r += 1;\n", 400, True))
]

# Increments and compound assignments folded into their only reads.
CASES += [
    rewrite("an unsigned shift-left-assign by 2 and a multiply by 8 are one shift by 5",
            "unsigned f(unsigned x) { x <<= 2; return x * 8; }\n" + calls("%u", ["0u", "3u", "0xffffffffu"]), extra=O2,
            present=[r"ESHL \d+ \d+", r"Operand 5\b"], gone=[r"EMUL", r"ESHLASS"]),
    rewrite("two signed right shifts by 40 of a long long are one by 63",
            "long long f(long long x) { x >>= 40; return x >> 40; }\n"
            + calls("%lld", ["0ll", "-1ll", "-1099511627776000ll", "0x7fffffffffffffffll"]), extra=O2,
            present=[r"Operand 63\b"], gone=[r"ESHRASS"]),
    rewrite("divisors whose product leaves the type are not multiplied",
            "unsigned f(unsigned x) { x /= 65536; return x / 65536; }\n"
            "unsigned g(unsigned x) { x /= 3; return x / 5; }\n"
            "int main(void) { printf(\"%u %u %u\\n\", f(0xffffffffu), g(1000u), g(0xffffffffu)); return 0; }\n",
            extra=O2),
    rewrite("shift counts whose sum reaches the width give 0",
            "unsigned f(unsigned x) { x <<= 20; return x << 20; }\n" + calls("%u", ["1u", "0xffffffffu"]), extra=O2,
            gone=[r"ESHL"]),
    rewrite("an increment read once afterwards goes into the read",
            "int g(int *p) { p++; return *p; }\nint f(int x) { int a[3] = {4, 5, 6}; x++; return x * 3 + g(a); }\n"
            + calls("%d", INTS), extra=O2, gone=[r"EPOSTINC", r"EPREINC"]),
]
# A compound assignment by a constant folded into a read through another
# operator: (definition, read, what the read becomes).
UINTS = ["0u", "1u", "7u", "100u", "12345678u", "0x7fffffffu", "0x80000000u", "0xffffffffu"]
CROSSED = [
    ("x /= 4", "x >> 3", r"ESHR \d+ \d+", r"Operand 5\b"),
    ("x /= 3u", "x >> 2", r"EDIV \d+ \d+", r"Operand 12\b"),
    ("x *= 4", "x << 3", r"ESHL \d+ \d+", r"Operand 5\b"),
    ("x *= 3u", "x << 2", r"EMUL \d+ \d+", r"Operand 12\b"),
    ("x /= 3", "x >> 2", r"EDIV \d+ \d+", r"Operand 12\b"),
    ("x *= 3", "x << 2", r"EMUL \d+ \d+", r"Operand 12\b"),
    ("x <<= 2", "x * 3", r"EMUL \d+ \d+", r"Operand 12\b"),
    ("x <<= 8", "x >> 8", r"EAND \d+ \d+", r"Operand 16777215\b"),
    ("x >>= 2", "x / 8", r"ESHR \d+ \d+", r"Operand 5\b"),
    ("x >>= 2", "x / 3", r"EDIV \d+ \d+", r"Operand 12\b"),
    ("x >>= 4", "x << 4", r"EAND \d+ \d+", r"Operand 4294967280\b|Operand -16\b"),
]
CASES += [
    rewrite(f"{d} then {r} is one operation", f"unsigned f(unsigned x) {{ {d}; return {r}; }}\n" + calls("%u", UINTS),
            extra=O2, present=[op, k], gone=[d.split()[1].replace("/=", "EDIVASS").replace("*=", "EMULASS")
                                              .replace("<<=", "ESHLASS").replace(">>=", "ESHRASS")])
    for d, r, op, k in CROSSED
]
# The cross rules stop where the type does: a divisor that leaves it, a
# count sum that reaches the width.
CASES += [
    rewrite("crossed divisors and counts stay within the type",
            "unsigned f(unsigned x) { x /= 3; return x >> 31; }\n"
            "unsigned g(unsigned x) { x >>= 20; return x / 65536; }\n"
            "unsigned h(unsigned x) { x *= 65536; return x << 16; }\n"
            "unsigned k(unsigned x) { x <<= 16; return x * 65536; }\n"
            "int main(void) { unsigned v[] = {0u, 3u, 0xffffffffu, 0x80000000u}; int i;\n"
            "  for (i = 0; i < 4; i++) printf(\"%u %u %u %u\\n\", f(v[i]), g(v[i]), h(v[i]), k(v[i]));\n"
            "  return 0; }\n", extra=O2),
]
# A constant of another type than the variable combines in the type the
# two convert to, with its value in that type; a constant that makes the
# operation unsigned or wider on a signed variable leaves it alone.
SIGNED = ["0", "7", "-7", "-100000", "2147483647", "-2147483647 - 1"]
CONVERTED = [
    ("an int multiplier wraps in the unsigned type", "unsigned f(unsigned x) { x *= 3; return x * 0x60000001u; }",
     UINTS, "%u", [r"Operand 536870915\b"]),
    ("a negative int mask widens with its sign",
     "unsigned long long f(unsigned long long x) { x &= -16; return x & 0x1ff; }",
     ["0ull", "0x1ffull", "0xffffffffffffffffull"], "%llu", [r"Operand 496\b"]),
    ("an int divisor of an unsigned long long", "unsigned long long f(unsigned long long x) { x /= 3; return x / 7; }",
     ["0ull", "100ull", "0xffffffffffffffffull"], "%llu", [r"Operand 21\b"]),
    ("an unsigned divisor of a signed int", "int f(int x) { x /= 3u; return x / 5; }", SIGNED, "%d", []),
    ("an unsigned multiplier of a signed int", "int f(int x) { x *= 3u; return x / 5; }", SIGNED, "%d", []),
    ("a long long divisor of an unsigned int", "long long f(unsigned x) { x /= 3ll; return x / 5ll; }",
     UINTS, "%lld", []),
]
CASES += [
    rewrite(name, source + "\n" + calls(fmt, args), extra=O2, present=present)
    for name, source, args, fmt, present in CONVERTED
]
CASES += [
    rewrite("a compound assignment by a constant of an unsigned type keeps its unsigned operation",
            "long long f(long long x) { x /= 4ull; return x; }\n" + calls("%lld", ["-6ll", "6ll", "-1ll"]), extra=O2),
]
CASES += [
    # Each store pulled out keeps its own value when a later effect of the
    # same expression may change its target before the expression reads it.
    rewrite("a serialized store keeps its value past a later call that changes it",
            SERIAL + "int g;\nint h(void) { g = 7; return 1; }\nint k(int a, int b) { return a * 10 + b; }\n"
            "int f(int c) { int x = k(h(), g = c); return x; }\n"
            + calls("%d", ["1", "2"]), extra=O2),
]
CASES += [
    # A copy put into a source on the way makes the source depend on the
    # copy's variable: a later store to that variable ends the source.
    rewrite("an expression whose read was replaced by a copy is not moved past a store to the copy's variable",
            "int calls;\nint f(int k) { int a, b, c; ++calls; a = calls; b = 12 + a; ++calls; c = calls;"
            " return b * 100 + c + k; }\n" + calls("%d", ["0", "1"]), extra=O2),
]
CASES += [
    rewrite("a nested increment or compound store whose variable is never read again gives its value only",
            "int f(int a) { int x = a, y = a, z = a, w = a; int r = (x += 5) * 1000 + (++y) * 100 + (z++) * 10;"
            " return r + (w <<= 2); }\n" + calls("%d", INTS), extra=O2,
            logged=[r"^Removing referenced dead assignment \d+$"], gone=[r"EADDASS", r"EPREINC", r"EPOSTINC", r"ESHLASS"]),
]
CASES += [
    # Such a store is first written as the front end writes x = x op v, with
    # its conversions: narrow targets, a division, a pointer and an
    # enumeration step, and a value holding a call. (A floating store stays:
    # it rounds the value.)
    rewrite(f"a nested {what} whose variable is never read again gives its value only", source
            + "\n" + calls(fmt, INTS), extra=O2,
            logged=[r"^Removing referenced dead assignment \d+$"], gone=[r"E(ADD|SUB|MUL|DIV|MOD|SHR|XOR)ASS",
                                                                   r"EPREINC", r"EPREDEC"])
    for what, fmt, source in [
        ("compound store to a signed char", "%d",
         "int f(int a) { signed char x = a; return (x += 100) * 2 + (signed char)a; }"),
        ("compound store to an unsigned short", "%d",
         "int f(int a) { unsigned short x = a, y = a; return (x |= 7) + (y ^= 0x8001) * 3; }"),
        ("division and remainder", "%d",
         "int f(int a) { int x = a, y = a; return (x /= 7) * 100 + (y %= 5); }"),
        ("increment of a char and of a pointer", "%d",
         "int t[4] = {1, 2, 3, 4};\n"
         "int f(int a) { char c = a; int *p = t + (a & 1); return (++c) * 10 + *(++p); }"),
        ("increment of an enumeration", "%d",
         "enum e { A = 3, B };\nint f(int a) { enum e x = (enum e)(a & 7); return (++x) * 2; }"),
        ("compound store of a call's value", "%d",
         "int g(int v) { return v * 3 + 1; }\nint f(int a) { unsigned char x = a; return (x >>= g(a & 1)) + 1; }"),
    ]
]
CASES += [
    # An arm that only increments or updates its variable is the plain
    # store the conditional assignment takes.
    rewrite("an increment or compound store in one arm becomes a conditional assignment",
            "#pragma opt_generateconditionalassignments on\n"
            "int f(int a) { int x = a * 3; unsigned char c = a; if (a > 3) x += 5; if (a & 1) c *= 3;"
            " if (a < 0) ++x; return x * 1000 + c; }\n" + calls("%d", INTS), extra=O2,
            present=[r"(?s)ECONDASS.*ECONDASS.*ECONDASS"], gone=[r"EADDASS", r"EMULASS", r"EPREINC"]),
]
