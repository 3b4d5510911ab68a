from e2e import Case

# The checks of declarations of standard C library functions: with
# "#pragma debug_stdlibfuncchecking" raised to a level, the checker's notes
# say which declarations it recognised and why it refused the others.

LEVEL = "#pragma debug_stdlibfuncchecking\n"


def _notes(stderr):
    """The checker's notes in gcc style, a wrapped note joined again."""
    notes = []
    for line in stderr.splitlines():
        where, sep, text = line.partition(": note: ")
        if not sep:
            continue
        if text.startswith("stdlibfunccheck:"):
            notes.append([where, text.rstrip()])
        elif notes and notes[-1][0] == where:
            notes[-1][1] += " " + text.strip()
    return [f"{w}: {t}" for w, t in notes]


def notes(name, files, expected, main="t.c", args=()):
    def check(work, proc):
        got = _notes(proc.stdout.decode("latin-1"))
        if proc.returncode != 0 or got != expected:
            return f"status {proc.returncode}\nexpected notes {expected}\ngot {got}\n--- stdout ---\n" \
                   f"{proc.stdout.decode('latin-1')}{proc.stderr.decode('latin-1')}"
        return None
    return Case(name=name, argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", *args, main], files=files, status=None,
                check=check)


STDLIB_H = b"typedef struct { int quot, rem; } div_t;\ndiv_t div(int, int);\n"

CASES = [
    notes("div from stdlib.h is recognised", {"t.c": (LEVEL * 2 + '#include "stdlib.h"\n').encode(),
                                               "stdlib.h": STDLIB_H},
          ["stdlib.h:2: stdlibfunccheck: recognized 'div'"]),
    notes("div returned in memory loses its pure and const bits",
          {"t.c": (LEVEL + "#pragma struct_reg_return off\n" + '#include "stdlib.h"\n').encode(),
           "stdlib.h": STDLIB_H},
          ["stdlib.h:2: stdlibfunccheck: struct returned in memory; 'div' is not pure or const"]),
    notes("level 1 is silent about what it recognised", {"t.c": (LEVEL + '#include "stdlib.h"\n').encode(),
                                                         "stdlib.h": STDLIB_H}, []),
    notes("printf without the ellipsis does not match",
          {"t.c": (LEVEL + "int printf(const char *);\nint puts(const char *);\n").encode()},
          ["t.c:2: stdlibfunccheck: function 'printf' does not match prototype (I(Cc*,.))",
           "t.c:3: stdlibfunccheck: function 'puts' does not match header (stdio.h,cstdio)"]),
    notes("wrong results and parameters do not match",
          {"t.c": (LEVEL + "#pragma implements_std_header(\"stdlib.h\")\n"
                   "int abs(long);\nlong labs(long, long);\nvoid *malloc(int);\n"
                   "long atol(char *);\nint atoi(const char *);\n").encode()},
          ["t.c:3: stdlibfunccheck: function 'abs' does not match prototype (I(I))",
           "t.c:4: stdlibfunccheck: function 'labs' does not match prototype (L(L))",
           "t.c:5: stdlibfunccheck: function 'malloc' does not match prototype (V*(S))",
           "t.c:6: stdlibfunccheck: function 'atol' does not match prototype (L(Cc*))"]),
    notes("sqrt outside math.h, then with the header implemented",
          {"t.c": (LEVEL * 2 + "double sqrt(double);\n#pragma implements_std_header(\"MATH.H\")\n"
                   "double cbrt(double);\n").encode()},
          ["t.c:3: stdlibfunccheck: function 'sqrt' does not match header (math.h,cmath)",
           "t.c:5: stdlibfunccheck: recognized 'cbrt'"]),
    notes("the implemented header ends with its file",
          {"t.c": (LEVEL + '#include "m.h"\ndouble sqrt(double);\n').encode(),
           "m.h": b"#pragma implements_std_header(\"math.h\")\n"},
          ["t.c:3: stdlibfunccheck: function 'sqrt' does not match header (math.h,cmath)"]),
    notes("a static declaration is not extern", {"t.c": (LEVEL * 2 + "static double sin(double);\n").encode()},
          ["t.c:3: stdlibfunccheck: function 'sin' is not extern"]),
    notes("a name the library does not have is ignored", {"t.c": (LEVEL * 3 + "double sine(double);\n"
                                                                  "static int helper(void);\n").encode()}, []),
    notes("setjmp and longjmp take the array type", {"t.c": (LEVEL * 2 + '#include "setjmp.h"\n').encode(),
                                                     "setjmp.h": b"typedef int jmp_buf[16];\nint setjmp(jmp_buf);\n"
                                                                 b"void longjmp(jmp_buf, int);\n"},
          ["setjmp.h:2: stdlibfunccheck: recognized 'setjmp'", "setjmp.h:3: stdlibfunccheck: recognized 'longjmp'"]),
    *[notes(f"strchr returning {result} matches", {"t.c": (LEVEL * 2 + '#include "string.h"\n').encode(),
                                                    "string.h": f"char {result}strchr(const char *, int);\n".encode()},
            ["string.h:1: stdlibfunccheck: recognized 'strchr'"]) for result in ("*", "const *")],
    notes("strlen with a pointer to char does not match",
          {"t.c": (LEVEL + '#include "string.h"\n').encode(),
           "string.h": b"typedef unsigned int size_t;\nsize_t strlen(char *);\n"},
          ["string.h:2: stdlibfunccheck: function 'strlen' does not match prototype (S(Cc*))"]),
    notes("C++: std and global namespaces with C linkage are compared, the others are not",
          {"t.cpp": (LEVEL * 3 + "#pragma implements_std_header(\"math.h\")\n"
                     'namespace std { extern "C" double sqrt(double); }\nextern "C" double sin(double);\n'
                     'double cos(double);\nnamespace N { extern "C" double tan(double); }\n'
                     'extern "C" inline double fabs(double x) { return x; }\n').encode()},
          ["t.cpp:5: stdlibfunccheck: recognized 'sqrt'", "t.cpp:6: stdlibfunccheck: recognized 'sin'",
           "t.cpp:7: stdlibfunccheck: function 'cos' is not C or is inline",
           "t.cpp:8: stdlibfunccheck: function 'tan' is not in standard namespace",
           "t.cpp:9: stdlibfunccheck: function 'fabs' is not C or is inline"],
          main="t.cpp"),
]
