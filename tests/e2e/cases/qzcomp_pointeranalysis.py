from e2e import Absent, Case, Exact, Contains, Lacks, Regex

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

# Calls of annotated functions: what the summary lets the analysis keep
# across the call, and what it must not.
SUMMARIES = b"""#pragma opt_pointer_analysis on
int a, b;
int *p;
void touches_b(void) __attribute__((function_summary(function_modifies(b))));
void unknown(void);
void sets(int **q) __attribute__((function_summary(
    entry_points_to(q, (__parameter_representative(1))),
    function_modifies(__parameter_representative(1)),
    exit_points_to(__parameter_representative(1), (b)))));
int *gives_a(void) __attribute__((function_summary(exit_points_to(__return_value, (a)), function_modifies())));
int kept(void) { p = &a; touches_b(); return p == &a; }
int lost(void) { p = &a; unknown(); return p == &a; }
int through_argument(void) { p = &a; sets(&p); return p == &b; }
int result(void) { int *r = gives_a(); return r == &a; }
"""


# A summary two levels deep: what the argument points to points to the
# memory the callee sets, and only that.
DEEP_SUMMARY = b"""#pragma opt_pointer_analysis on
int a, b;
void g(int ***q) __attribute__((function_summary(
    entry_points_to(q, (__parameter_representative(1))),
    entry_points_to(__parameter_representative(1), (__parameter_representative(2))),
    function_modifies(__parameter_representative(2)),
    exit_points_to(__parameter_representative(2), (b)))));
int sets_below(void) { int *p = &a; int **pp = &p; g(&pp); return p == &b; }
int kept_beside(void) { int *p = &a, *r = &a; int **pp = &r; g(&pp); return p == &a; }
"""

def summary_error(what, items, line, message):
    source = b"int a;\nvoid g(int *q, int **r)\n  __attribute__((function_summary" + items + b"));\n"
    return Case(name=f"function_summary: {what}",
                argv=["qzcomp", "-c", "-O2", "-msgstyle", "gcc", "t.c", "-o", "t.obj"],
                files={"t.c": source}, status=1, stderr=Contains(f"t.c:{line}: {message}\n"),
                expect_files={"t.obj": Absent()})


SPLIT = b"""#pragma opt_decomposeaggregates on
struct s { int x; struct { short y, z; } in; } a, b, c;
void copy(void) { a = b; }
void used(void) { c = (a = b); }
"""


CLASS_SPLIT = b"""#pragma opt_decomposeaggregates on
struct B { int x; };
struct D : B { short y, z; };
struct V { virtual void f(); int x; };
D a, b;
V va, vb;
void copy() { D l = b; a = l; }
void copy_with_table() { V l = vb; va = l; }
"""


# Member copies put back together before a whole use: after a loop that
# made them, and hand-written ones, but not into a loop from outside it.
RECOMPOSE = b"""#pragma opt_decomposeaggregates on
#pragma opt_recomposeaggregates on
struct s { int x; struct { short y, z; } in; };
int use(struct s);
int after_loop(int n, struct s *p) { struct s a, b = *p; int i = 0; do a = b; while (++i < n); return use(a); }
int by_hand(struct s *p) { struct s a, b = *p; a.x = b.x; a.in.y = b.in.y; a.in.z = b.in.z; return use(a); }
int into_loop(int n, struct s *p) { struct s a, b = *p; int i, t = 0; a = b; for (i = 0; i < n; i++) t += use(a); return t; }
"""

# Two uses compete for one destination: the copies made in the loop are the
# ones taken out of it; the copies before the first use stay members.
RECOMPOSE_ORDER = b"""#pragma opt_decomposeaggregates on
#pragma opt_recomposeaggregates on
struct s { int x; struct { short y, z; } in; };
int use(struct s);
int shared(int n, struct s *p, struct s *q)
{
    struct s a, b = *p, c = *q;
    int i = 0, t;
    a = b;
    t = use(a);
    do a = c; while (++i < n);
    return use(a) + t;
}
"""

# Copies of part of a structure: three bits inside a byte go as a bit-field
# copy, two ints and a byte as byte runs; what else was stored stays.
RUNS = b"""#pragma opt_recomposeaggregates on
struct flags { unsigned a : 2, m : 3, c : 3; };
struct mixed { int x, y; short z; char q; double f; };
int use_flags(struct flags);
int use_mixed(struct mixed);
int bits(struct flags *p, int k) { struct flags d, s = *p; d.a = 1; d.m = s.m; d.c = k; return use_flags(d); }
int bytes(struct mixed *p, int k) { struct mixed d, s = *p; d.x = s.x; d.y = s.y; d.z = k; d.q = s.q; d.f = 1; return use_mixed(d); }
"""

# A computed goto whose target the maps know gets only those labels' edges;
# the goto through the table keeps every label whose address is taken.
GOTOS = b"""#pragma opt_pointer_analysis on
int chosen(int k) {
    void *p = k ? &&one : &&two;
    goto *p;
one: return 1;
two: return 2;
three: return k ? 3 : (int)&&three;
}
int tabled(int k) {
    static void *const table[] = {&&a, &&b};
    goto *table[k & 1];
a: return 1;
b: return 2;
}
"""

def log_case(name, level, source, log):
    return Case(name=name, argv=["qzcomp", "-c", level, "t.c", "-o", "t.obj"], files={"t.c": source},
                env={"QZ_OPT_LOG": "1"}, status=0, stderr=Exact(""), expect_files={"t.obj": None, "t.log": log})


CASES = [
    mode_case("addr", b" addr", ""),
    mode_case("ansi", b" ansi", ""),
    mode_case("type", b" type", ""),
    mode_case("with an unknown word", b" fast", "t.c:1: warning: illegal token\n"),
    mode_case("with a number", b" 2", "t.c:1: warning: illegal token\n"),
    mode_case("without an argument", b"", "t.c:1: warning: illegal #pragma\n"),
] + [
    log_case(f"only the comparison of pointers to two objects folds at {level}", level, COMPARISONS,
             Contains("folds to different"))
    for level in LEVELS
] + [
    log_case(f"a pointer a call was given, and parameters, are not folded at {level}", level, COMPARISONS.replace(
             b"int different(int c) { int *p = &x, *q = &y; if (c) p = &x; return p == q; }\n", b""),
             Lacks("folds to"))
    for level in LEVELS
] + [
    log_case(f"a structure copy splits into its three members, a used one stays whole at {level}", level, SPLIT,
             Regex(
             r"\A(?!.*function used after IRO_DecomposeAssignments)"
             r".*into 3 members.*function copy after IRO_DecomposeAssignments"))
    for level in LEVELS
] + [
    log_case(f"an annotated callee keeps what it does not modify, and says what it sets, at {level}", level, SUMMARIES,
             Regex(
             r"\A(?:(?!function lost).)*folds to equal(?:(?!function lost).)*function kept"
             r"(?:(?!folds to).)*function lost"
             r".*folds to equal.*function through_argument.*folds to equal.*function result"))
    for level in LEVELS
] + [
    log_case(f"of two uses of one destination the copies in a loop are recomposed first at {level}", level,
             RECOMPOSE_ORDER,
             Regex(r"shared after IRO_RecomposeAssignments(?:(?!Dumping)(?!Operand c <ind> <reffed>).)*"
                   r"Operand b <ind> <reffed>(?:(?!Dumping)(?!Operand c <ind> <reffed>).)*Dumping"))
    for level in LEVELS
] + [
    log_case(f"a summary reaches through two levels of the caller's memory at {level}", level, DEEP_SUMMARY,
             Regex(r"\A(?:(?!function kept_beside).)*folds to equal(?:(?!function kept_beside).)*"
                   r"function kept_beside.*folds to equal"))
    for level in LEVELS
] + [
    summary_error("no item list", b"", 3, "'(' expected"),
    summary_error("an unknown item", b"(bogus(q))", 3, "declaration syntax error"),
    summary_error("a representative named before it is made",
                  b"(function_modifies(__parameter_representative(3)))", 3,
                  "undefined identifier '__parameter_representative(3)'"),
    summary_error("an undefined name", b"(entry_points_to(zz, (a)))", 3, "undefined identifier 'zz'"),
    summary_error("a missing comma", b"(entry_points_to(q (a)))", 3, "',' expected"),
    summary_error("a parenthesised location", b"(entry_points_to((q), (a)))", 3, "declaration syntax error"),
    summary_error("a representative without a number",
                  b"(entry_points_to(r, (__parameter_representative(x))))", 3, "declaration syntax error"),
    summary_error("a member of a pointer that points to no structure",
                  b"(entry_points_to(r, (__parameter_representative(1))),\n"
                  b"  exit_points_to(__parameter_representative(1).m, (a)))", 4, "not a struct/union/class"),
    summary_error("an element of a pointer to an int",
                  b"(entry_points_to(q, (__parameter_representative(2))),\n"
                  b"  exit_points_to(__parameter_representative(2)[], (a)))", 4, "pointer/array required"),
    Case(name="function_summary: an item after a bad one is still read, a typedef's items are ignored",
         argv=["qzcomp", "-c", "-O2", "-msgstyle", "gcc", "t.c", "-o", "t.obj"],
         files={"t.c": b"int a;\ntypedef void t(int *q) __attribute__((function_summary(entry_points_to(q, (a)))));\n"
                       b"void g(int *q) __attribute__((function_summary(function_modifies(zz),\n"
                       b"  function_modifies(zz))));\n"}, status=1,
         stderr=Regex(r"\At.c:3: undefined identifier 'zz'\nt.c:4: undefined identifier 'zz'\n"),
         expect_files={"t.obj": Absent()}),
] + [
    Case(name="a class copy splits into its base's member and its own, one with a table pointer stays whole",
         argv=["qzcomp", "-c", "-O2", "-lang", "c++", "t.cc", "-o", "t.obj"], files={"t.cc": CLASS_SPLIT},
         env={"QZ_OPT_LOG": "1"}, status=0, stderr=Exact(""),
         expect_files={"t.obj": None, "t.log": Regex(
             r"\A(?!.*copy_with_table after IRO_DecomposeAssignments)"
             r".*into 3 members.*function copy after IRO_DecomposeAssignments")}),
    Case(name="without the pragmas the level alone recomposes nothing",
         argv=["qzcomp", "-c", "-O4", "t.c", "-o", "t.obj"],
         files={"t.c": RECOMPOSE.replace(b"#pragma opt_decomposeaggregates on\n", b"")
                .replace(b"#pragma opt_recomposeaggregates on\n", b"")},
         env={"QZ_OPT_LOG": "1"}, status=0, stderr=Exact(""),
         expect_files={"t.obj": None, "t.log": Lacks("Recomposing")}),
] + [
    log_case(f"member copies become one copy before the whole use, never moved into a loop, at {level}", level, RECOMPOSE,
             Regex(
             r"\A(?:(?!function by_hand).)*Recomposing 3 member copies"
             r"(?:(?!function into_loop).)*function by_hand(?:(?!function into_loop).)*Recomposing 3 member copies"
             r"(?:(?!Recomposing).)*\Z"))
    for level in LEVELS
] + [
    log_case(f"copies of part of a structure become copies of their bit runs at {level}", level, RUNS, Regex(
             r"\A(?:(?!function bytes).)*Recomposing 1 member copies into assignment \d+ of bits 2 to 4\n"
             r"(?:(?!Recomposing).)*function bits after IRO_RecomposeAssignments"
             r"(?:(?!Recomposing).)*Recomposing 2 member copies into assignment \d+ of bits 0 to 63\n"
             r"Recomposing 1 member copies into assignment \d+ of bits 80 to 87\n"
             r"(?:(?!Recomposing).)*\Z"))
    for level in LEVELS
] + [
    log_case(f"a computed goto gets the edges of the two labels its pointer may hold at {level}", level, GOTOS,
             Regex(
             r"\A(?:(?!function tabled).)*Computed goto at \d+ reaches 2 labels"
             r"(?:(?!function tabled).)*after IRO_NarrowComputedGotos"
             r"(?:(?!function tabled).)*Pred = \nLoopDepth = \d+\n +\d+: Label three"
             r"(?:(?!Computed goto).)*\Z"))
    for level in LEVELS
] + [
    Case(name="without the pragma the level alone splits nothing",
         argv=["qzcomp", "-c", "-O4", "t.c", "-o", "t.obj"],
         files={"t.c": SPLIT.replace(b"#pragma opt_decomposeaggregates on\n", b"")},
         env={"QZ_OPT_LOG": "1"}, status=0, stderr=Exact(""),
         expect_files={"t.obj": None, "t.log": Lacks("Decomposing")}),
]
