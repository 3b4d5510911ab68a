from e2e import Case, Exact, Contains, Lacks, Regex

# Pointer analysis and the structure-copy split end to end: the mode pragma's
# arguments, the comparison the analysis folds (and the one it must not),
# and the split a pragma after the level turns on.

LEVELS = ["-O2", "-O3", "-O4"]


def mode_case(what, argument, stderr):
    source = b"#pragma opt_pointer_analysis_mode" + argument + b"\nint x;\n"
    return Case(name=f"opt_pointer_analysis_mode {what}",
                argv=["qzcomp", "-c", "-w", "illpragmas", "-msgstyle", "gcc", "t.c", "-o", "t.obj"],
                files={"t.c": source}, status=0, stderr=Exact(stderr))


COMPARISONS = b"""#pragma opt_pointer_analysis on
int x, y;
int different(int c) { int *p = &x, *q = &y; if (c) p = &x; return p == q; }
int parameters(int *a, int *b) { return a == b; }
int after_call(void (*f)(int **)) { int *p = &x; f(&p); return p == &x; }
"""

SPLIT = b"""#pragma opt_decomposeaggregates on
struct s { int x; struct { short y, z; } in; } a, b, c;
void copy(void) { a = b; }
void used(void) { c = (a = b); }
"""


CASES = [
    mode_case("addr", b" addr", ""),
    mode_case("ansi", b" ansi", ""),
    mode_case("type", b" type", ""),
    mode_case("with an unknown word", b" fast", "t.c:1: warning: illegal token\n"),
    mode_case("with a number", b" 2", "t.c:1: warning: illegal token\n"),
    mode_case("without an argument", b"", "t.c:1: warning: illegal #pragma\n"),
] + [
    Case(name=f"only the comparison of pointers to two objects folds at {level}",
         argv=["qzcomp", "-c", level, "t.c", "-o", "t.obj"], files={"t.c": COMPARISONS},
         env={"QZ_OPT_LOG": "1"}, status=0, stderr=Exact(""),
         expect_files={"t.obj": None, "t.log": Contains("folds to different")})
    for level in LEVELS
] + [
    Case(name=f"a pointer a call was given, and parameters, are not folded at {level}",
         argv=["qzcomp", "-c", level, "t.c", "-o", "t.obj"], files={"t.c": COMPARISONS.replace(
             b"int different(int c) { int *p = &x, *q = &y; if (c) p = &x; return p == q; }\n", b"")},
         env={"QZ_OPT_LOG": "1"}, status=0, stderr=Exact(""),
         expect_files={"t.obj": None, "t.log": Lacks("folds to")})
    for level in LEVELS
] + [
    Case(name=f"a structure copy splits into its three members, a used one stays whole at {level}",
         argv=["qzcomp", "-c", level, "t.c", "-o", "t.obj"], files={"t.c": SPLIT},
         env={"QZ_OPT_LOG": "1"}, status=0, stderr=Exact(""),
         expect_files={"t.obj": None, "t.log": Regex(
             r"\A(?!.*function used after IRO_DecomposeAssignments)"
             r".*into 3 members.*function copy after IRO_DecomposeAssignments")})
    for level in LEVELS
] + [
    Case(name="without the pragma the level alone splits nothing",
         argv=["qzcomp", "-c", "-O4", "t.c", "-o", "t.obj"],
         files={"t.c": SPLIT.replace(b"#pragma opt_decomposeaggregates on\n", b"")},
         env={"QZ_OPT_LOG": "1"}, status=0, stderr=Exact(""),
         expect_files={"t.obj": None, "t.log": Lacks("Decomposing")}),
]
