import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qzcomp_globalopt import optimized  # noqa: E402

# What the -O3 loop passes make of a function, read in the optimizer's last
# dump of it. That the code still computes what the source says is the
# programs' part: tests/qzcomp/programs/empty_loops.c runs each case against
# clang's build.

EMPTY = """volatile int sink;
int g;
void work(int);
int used(void) { int i; for (i = 0; i < 100; i++) ; return i; }
int dead(void) { int i; for (i = 0; i < 100; i++) ; return 7; }
int unknown_dead(int n) { int i; for (i = 0; i < n; i++) ; return 3; }
int countdown_dead(int n) { while (n--) ; return 1; }
int two(void) { int i, j = 5; for (i = 0; i < 10; i++) j += 3; return j * 100 + i; }
int unknown_used(int n) { int i; for (i = 0; i < n; i++) ; return i; }
int calls(int n) { int i; for (i = 0; i < n; i++) work(i); return 3; }
int foreign(int n) { int i; for (i = 0; i < n; i++) g = 1; return 3; }
int bound_changes(int n) { int i; for (i = 0; i < n; i++) n--; return 3; }
int not_equal(int n) { int i = 0; for (; i != n; i += 2) ; return 4; }
int never(void) { int i; for (i = 0; i < 0; i++) sink = i + 100; return i; }
int once(void) { int i = 0; do { sink = i + 200; } while (++i < 1); return i; }
int twice(void) { int i = 0; do { sink = i + 300; } while (++i < 2); return i; }
unsigned meet(unsigned u, unsigned n) { while (u != n) u++; return u * 3; }
unsigned drain(unsigned u) { while (u--) ; return u; }
int meet_signed(int i, int n) { while (i != n) i++; return i * 3; }
"""

BRANCH = r"\b(If|IfNot) "


def log_lacks(case, *patterns):
    """The case, and none of the patterns in the whole log."""
    inner = case.check

    def check(work, proc):
        failed = inner(work, proc)
        if failed:
            return failed
        with open(os.path.join(work, "t.log"), encoding="latin-1") as f:
            log = f.read()
        for pattern in patterns:
            if re.search(pattern, log, flags=re.M):
                return f"log holds {pattern!r}"
        return None

    case.check = check
    return case


HOIST = """int g;
int hoist(int n) { int i, s = 0; for (i = 0; i < n; i++) { g = 5; s += i; } return s; }
"""
NO_HOIST = """int g, h;
void work(void);
int read_first(int n) { int i, x = 1, y = 0; for (i = 0; i < n; i++) { y = x; x = 5; } return x * 10 + y; }
int global_read_first(int n) { int i, s = 0; for (i = 0; i < n; i++) { s += g; g = 7; } return s; }
int stored_twice(int n) { int i; for (i = 0; i < n; i++) { h = 1; work(); h = 2; } return h; }
"""
# the store, then the jump into the loop, after the copied test
HOISTED = (r"IfNot \d+ @\d+\n[^\n]*Label @\d+\n[^\n]*Operand g <assigned>[^\n]*\n[^\n]*\n"
           r"[^\n]*Operand 5 <reffed>\n[^\n]*EASS \d+ \d+\n[^\n]*Goto")

# A load of the variable (its address is 0 before relocation) ahead of the
# jump into the loop; an access of it between that jump and the loop branch.
LOADED_BEFORE = r"movl\s+0, %e\w\w\n(?:.*\n)*?.*\bjmp\b"
IN_LOOP = r"\bjmp\b(?:(?!\bjl\b)[\s\S])*(, 0$|\s0, )(?:(?!\bjl\b)[\s\S])*\bjl\b"
THREE_REGIONS = """int f(int *a, int n) {
    int t, s = 0, i;
    t = a[0] * 3; s += t;
    for (i = 0; i < n; i++) s += a[i];
    t = a[1] + 7; s ^= t;
    for (i = 0; i < n; i++) s -= a[i];
    t = a[2] - 1; s += t * 5;
    return s;
}
"""
# The same with two regions of t (and two of i): nothing is split.
TWO_REGIONS = THREE_REGIONS.replace("    t = a[1] + 7; s ^= t;\n    for (i = 0; i < n; i++) s -= a[i];\n", "")

SINK = """int after_step(int n) { int i, x = -1; for (i = 0; i < n; i++) x = i * 4; return x; }
int before_step(int n) { int i = 0, x = -1; while (i < n) { i++; x = i * 4; } return x; }
int down(int n) { int i, x = -1; for (i = n; i > 0; i -= 3) x = i * 5; return x; }
int by_k(int n, int k) { int i, x = -1; for (i = 0; i < n; i += k) x = i * 4; return x; }
int down_by_k(int n, int k) { int i, x = -1; for (i = n; i > 0; i -= k) x = i * 5; return x; }
struct rec { int a, b, c; };
struct rec *pointer(struct rec *a, int n) { struct rec *p, *x = 0; for (p = a; p < a + n; p++) x = p; return x; }
"""
# a pointer counter stepped back by its step in bytes
SUNK_POINTER = (r"Operand p [^\n]*\n[^\n]*EINDIRECT[^\n]*\n[^\n]*Operand 12 <reffed>\n[^\n]*ESUB \d+ \d+ <reffed>\n"
                r"[^\n]*Operand x <assigned>[^\n]*\n[^\n]*\n[^\n]*EASS \d+ \d+\n")
# the counter stepped back by the invariant step: less k going up, plus k
# going down
SUNK_BY_K = (r"Operand i [^\n]*\n[^\n]*EINDIRECT[^\n]*\n"
             r"[^\n]*Operand k [^\n]*\n[^\n]*EINDIRECT[^\n]*\n[^\n]*{op} \d+ \d+ <reffed>\n[^\n]*Operand {factor} <reffed>\n"
             r"[^\n]*\n[^\n]*Operand x <assigned>")
NO_SINK = """volatile int sink;
int step_changes(int n, int k) { int i, x = 0; for (i = 0; i < n; i += k) { x = i * 3; k = (k & 3) + 1; } return x; }
int wide_step(int n, long long k) { int i, x = 0; for (i = 0; i < n; i += k) x = i * 2; return x; }
int division_step(int n, int d) { int i, x = 0; for (i = 0; i < n; i += 100 / d) x = i + 1; return x; }
int read_in_loop(int n) { int i, x = 0, s = 0; for (i = 0; i < n; i++) { s += x; x = i * 2; } return s + x; }
int conditional_step(int n) { int i = 0, k, x = 0; for (k = 0; k < n; k++) { x = i * 3; if (k & 1) i++; } return x; }
int way_out(int n) { int i, x = 0; for (i = 0; i < n; i++) { x = i * 6; if (sink == 4) break; } return x; }
int narrow(int n) { short i; int x = 0; for (i = 0; i < n; i++) x = i * 9; return x; }
int through_pointer(int *p, int n) { int i, x = 0; for (i = 0; i < n; i++) x = *p + i; return x; }
"""
# the store, reading the counter one step back (it is gone from the loop:
# no loop branch follows it)
SUNK_STEPPED_BACK = (r"Operand i [^\n]*\n[^\n]*EINDIRECT[^\n]*\n"
                     r"[^\n]*Operand {step} <reffed>\n[^\n]*ESUB \d+ \d+ <reffed>\n[^\n]*Operand {factor} <reffed>\n"
                     r"[^\n]*{op} \d+ \d+ <reffed>\n[^\n]*Operand x <assigned>[^\n]*\n[^\n]*\n[^\n]*EASS \d+ \d+\n")
SUNK_AS_IS = (r"Operand i [^\n]*\n[^\n]*EINDIRECT[^\n]*\n"
              r"[^\n]*Operand 2 <reffed>\n[^\n]*ESHL \d+ \d+ <reffed>\n[^\n]*Operand x <assigned>[^\n]*\n"
              r"[^\n]*\n[^\n]*EASS")

ROTATE = """int arr[100];
void work(int);
int rot(int n) { int i; for (i = 0; i < n; i++) work(i); return 0; }
int bottom(int n) { int i = 0, s = 0; do { s += arr[i]; } while (++i < n); return s; }
int comma(int n) { int i = 0, s = 0, t; while (t = i * 3, t < n) { s += t; i++; work(t); } return s + t; }
int next(int);
int header_call(int n) { int i = 0, s = 0, t; while (t = next(i), t < n) { s += t; i++; } return s; }
#pragma optimize_for_size on
int size_unknown(int n) { int i, s = 0; for (i = 0; i < n; i++) s += arr[i]; return s; }
int size_five(void) { int i, s = 0; for (i = 0; i < 5; i++) s += arr[i]; return s; }
#pragma optimize_for_size reset
"""

# One loop that every step after rotation still finds: its address
# reduced and its invariant moved into the rotated loop's preheaders.
ROTATED_STEPS = """#pragma opt_unroll_loops off
int rotated_steps(int *p, int n, int k) { int i, s = 0; for (i = 0; i < n; i++) s += p[i] ^ (k * 5 + 1); return s; }
"""


def rotated(function):
    return rf"^Dumping function {function} after IRO_RotateLoops"


# A bottom-tested loop entered from both arms of an if: no node only enters
# it until strength reduction makes one.
JOINED = """#pragma opt_unroll_loops off
int arr[400];
int joined(int n, int c) {
    int i = 0, s;
    if (c) s = 1; else s = 2;
    do { s += arr[i * 3]; } while (++i < n);
    return s;
}
"""
# The same inside another loop: the new preheader joins the outer loop.
JOINED_NEST = """#pragma opt_unroll_loops off
int arr[400];
int joined_nest(int n, int c) {
    int i = 0, j, s = 0;
    do {
        j = i;
        if (c) s += 1; else s += 2;
        do { s += arr[j * 3]; } while (++j < 8);
    } while (++i < n);
    return s;
}
"""

# Not rotated, so that the preheader still jumps to the test.
SCALED = """#pragma opt_rotateloops off
int arr[400];
int scaled(int n, int k) { int i, s = 0; for (i = 0; i < n; i++) s += arr[(i + k) * 4]; return s; }
"""
# k << 2 (the scaled k), scaled again by the element's size under the
# subscript's widening, into a temporary together with the array's address
SCALED_MOVED = (r"Operand arr [^\n]*\n[^\n]*Operand k [^\n]*\n[^\n]*EINDIRECT \d+ <reffed>\n[^\n]*Operand 2 <reffed>\n"
                r"[^\n]*ESHL \d+ \d+ <reffed>\n[^\n]*ETYPCON \d+ <reffed>\n[^\n]*Operand 2 <reffed>\n"
                r"[^\n]*ESHL \d+ \d+ <reffed>\n[^\n]*EADD \d+ \d+ <reffed>\n"
                r"[^\n]*Operand @\d+ <assigned>[^\n]*\n[^\n]*\n[^\n]*EASS \d+ \d+\n")
# One loop: unrolled, the block loop and the loop after it would each move one.
SHARED = """#pragma opt_unroll_loops off
int shared(int n, int a, int b) {
    int i, s = 0;
    for (i = 0; i < n; i++) { s += (a * 7 + b) ^ i; s -= (a * 7 + b) & i; }
    return s;
}
"""
NOT_INVARIANT = """volatile int vol;
int gk;
void work(void);
int changes(int n, int k) { int i, s = 0; for (i = 0; i < n; i++) { s += (k * 5 + 1) & 0xff; k++; } return s; }
int with_call(int n) { int i, s = 0; for (i = 0; i < n; i++) { s += gk * 9 + 4; work(); } return s; }
int volatile_read(int n) { int i, s = 0; for (i = 0; i < n; i++) s += vol * 4 + 1; return s; }
int may_trap(int n, int d) { int i, s = 0; for (i = 0; i < n; i++) s += 1000 / d + i; return s; }
"""
MOVED = r"^Moving invariant expression \d+ to a temporary$"
# An invariant row of a changing column: p + 8 + k * 12 adds p and k * 12
# first, which move; the member's offset stays with the access.
ROWS = """#pragma opt_rotateloops off
#pragma opt_unroll_loops off
struct rec { int x, y, z; };
int row(struct rec *p, int k, int n) { int i, s = 0; for (i = 0; i < n; i++) s += p[k].z + i; return s; }
"""
ROW_MOVED = (r"Operand p [^\n]*\n[^\n]*EINDIRECT[^\n]*\n(?:[^\n]*\n){4}[^\n]*EMUL \d+ \d+ <reffed>\n"
             r"[^\n]*EADD \d+ \d+ <reffed>\n[^\n]*Operand @\d+ <assigned>(?:.*\n)*?.*Label"
             r"(?:.*\n)*?.*Operand @\d+ <ind>[^\n]*\n[^\n]*EINDIRECT \d+ <subs> <reffed>\n[^\n]*EADD \d+ \d+ <ind>")
# An invariant address that only adds a constant offset to a pointer.
OFFSET = """#pragma opt_unroll_loops off
struct rec { int x, y, z; };
int offset(struct rec *p, int n) { int i, s = 0; for (i = 0; i < n; i++) s += p->z + i; return s; }
"""

# Unrolling and rotation are off so that each loop keeps the layout the
# patterns read: entered by a jump to its test, closed by its JL.
MEMORY = """#pragma opt_unroll_loops off
#pragma opt_rotateloops off
int cnt, lim;
void work(void);
int counter(int n) { int i; for (i = 0; i < n; i++) cnt++; return 0; }
int reads(int n) { int i, s = 0; for (i = 0; i < n; i++) s += lim; return s; }
int calls(int n) { int i; for (i = 0; i < n; i++) { cnt++; work(); } return 0; }
int pointer(int *p, int n) { int i; for (i = 0; i < n; i++) { cnt++; *p = i; } return 0; }
"""

COUNTED = """#pragma opt_markcounterloops on
#pragma opt_markvariablecounterloops on
int arr[100];
int f(int n) { int i; for (i = 0; i < n; i++) arr[i] = 0; return i; }
int g(void) { int i, s = 0; for (i = 0; i < 10; i++) s += 3; return s; }
"""

CASES = [
    optimized("loops that only count go, their counters' final values stored where read", EMPTY, level="-O3",
              after="IRO_RemoveAllEmptyLoops",
              rows=[
                  ("used", [r"Operand 100 <reffed>\n.*EASS \d+ \d+"], [BRANCH]),
                  # both counters' values after ten passes
                  ("two", [r"Operand 10 <reffed>\n.*EASS", r"Operand 35 <reffed>\n.*EASS"], [BRANCH]),
                  # final value unknown, counter dead after the loop
                  ("unknown_dead", [], [BRANCH]),
                  ("countdown_dead", [], [BRANCH, r"EPOSTDEC"]),
                  # from any start an unsigned unit step ends on the bound
                  ("meet", [r"Operand n <ind>.*\n.*EINDIRECT \d+ <reffed>\n.*Operand u <assigned>.*\n.*\n.*EASS"],
                   [BRANCH]),
                  ("drain", [r"Operand 4294967295 <reffed>\n.*Operand u <assigned>.*\n.*\n.*EASS"], [BRANCH]),
              ],
              log_rows=[r"^Removing empty loop at \d+$"]),
    optimized("a dead counter leaves no store behind", EMPTY, level="-O3",
              rows=[("dead", [r"Operand 7 <reffed>\n.*Return"], [BRANCH, r"EASS"]),
                    ("unknown_dead", [r"Operand 3 <reffed>\n.*Return"], [BRANCH, r"EASS"])]),
    optimized("loops that do more than count, or may not end, stay", EMPTY, level="-O3",
              rows=[(f, [BRANCH], []) for f in ("unknown_used", "calls", "foreign", "bound_changes", "not_equal",
                                                  "meet_signed")]),
    optimized("a loop run no time or once loses its loop branch", EMPTY, level="-O3",
              rows=[
                  # the body never runs: no store to sink is left
                  ("never", [], [BRANCH, r"Operand sink"]),
                  # the body runs once, the increment stays
                  ("once", [r"Operand sink", r"EPREINC|Operand 1 <reffed>"], [BRANCH]),
                  ("twice", [BRANCH], []),
              ],
              log_rows=[r"^Removing the loop branch of a loop run 0 times$",
                        r"^Removing the loop branch of a loop run 1 times$"]),
    optimized("no loop goes at -O2", EMPTY, level="-O2",
              rows=[(f, [BRANCH], []) for f in ("used", "dead", "unknown_dead", "never", "once")]),
    optimized("an assignment repeated to the same effect moves before the loop, behind the loop test",
              HOIST, level="-O3", after="IRO_PullOutInvariantAssignments", rows=[("hoist", [HOISTED], [])],
              log_rows=[r"^Hoisting invariant assignment \d+$"]),
    optimized("a store only the last pass decides runs once after the loop, the counter stepped back when the "
              "pass stepped it after the store", SINK, level="-O3", after="IRO_PullOutInvariantAssignments",
              rows=[("after_step", [SUNK_STEPPED_BACK.format(step=1, factor=2, op="ESHL")], [r"ESUB[^\n]*\n(?:.*\n)*?.*\bIf "]),
                    ("before_step", [SUNK_AS_IS], [r"ESUB"]),
                    # a step of -3 taken back adds 3
                    ("down", [SUNK_STEPPED_BACK.format(step=-3, factor=5, op="EMUL")], []),
                    ("by_k", [SUNK_BY_K.format(op="ESUB", factor=2)], []),
                    ("down_by_k", [SUNK_BY_K.format(op="EADD", factor=5)], []),
                    ("pointer", [SUNK_POINTER], [])],
              log_rows=[r"^Sinking invariant assignment \d+$"]),
    log_lacks(optimized("a store read in the loop, one a conditional or narrow counter feeds, one in a loop left in "
                        "the middle, one reading memory, or one of a counter stepped by a changing, wider or "
                        "faulting step, stays", NO_SINK, level="-O3", rows=[]),
              r"^Sinking invariant assignment"),
    log_lacks(optimized("no store sinks at -O2", SINK, rows=[]), r"^Sinking invariant assignment"),
    log_lacks(optimized("a store whose target the pass reads first, or that the loop stores again, stays",
                        NO_HOIST, level="-O3", rows=[]), r"^Hoisting invariant assignment"),
    # the copied test leaves for the new node after the loop, else the
    # preheader falls into the body: no jump to the test on the way in
    optimized("a loop tested at the top is entered through a copy of its test", ROTATE, level="-O3",
              after="IRO_RotateLoops",
              rows=[("rot", [r"ELESS \d+ \d+ <reffed>\n[^\n]*IfNot \d+ @\d+\n[^\n]*Label @\d+\n[^\n]*Nop\n"
                             r"[^\n]*Label @\d+\n(?:.*\n)*?.*Funccall(?:.*\n)*?.*ELESS.*\n.*\bIf \d+"],
                      [r"\bGoto\b"])],
              log_rows=[rotated("rot"), rotated("size_five")],
              log_gone=[rotated("bottom"), rotated("size_unknown")]),
    # the header's t = i * 3 (or t = next(i)) runs on entry too, ahead of
    # the copied test
    optimized("a header's statements before its test are copied with the test", ROTATE, level="-O3",
              after="IRO_RotateLoops",
              rows=[("comma", [r"Operand i [^\n]*\n[^\n]*\n[^\n]*Operand 3 <reffed>\n[^\n]*EMUL[^\n]*\n"
                               r"[^\n]*Operand t <assigned>[^\n]*\n[^\n]*\n[^\n]*EASS \d+ \d+\n"
                               r"(?:[^\n]*\n){5}[^\n]*IfNot \d+ @\d+\n"],
                      [r"\bGoto\b"]),
                    ("header_call", [r"\A(?:(?!Label)[^\n]*\n)*?[^\n]*Funccall \d+\(\d+\) <reffed>\n"
                                     r"(?:(?!Label)[^\n]*\n)*?[^\n]*IfNot \d+ @\d+\n"],
                     [r"\bGoto\b"])]),
    log_lacks(optimized("no loop is rotated at -O2", ROTATE, rows=[]), rotated(r"\w+")),
    # with no other pass on, the pragma alone still runs the pass loop
    optimized("the rotation pragma alone rotates at -O0", "#pragma opt_rotateloops on\n" + ROTATE, level="-O0",
              rows=[], log_rows=[rotated("rot")]),
    optimized("a rotated loop is still reduced and loses its invariant, entered without a jump", ROTATED_STEPS,
              level="-O3", after="IRO_MoveInvariantExpressions", rows=[("rotated_steps", [], [r"\bGoto\b"])],
              log_rows=[rotated("rotated_steps"), r"^Strength reduction of \d+ into a temporary$", MOVED]),
    *(optimized(f"a loop entered from two places gets a preheader for its reduced products{where}", source,
                level="-O3", rows=[], log_rows=[r"^Strength reduction of \d+ into a temporary$"])
      for where, source in (("", JOINED), (", also inside another loop", JOINED_NEST))),
    # Strength reduction would take the whole address into one pointer
    # (its own rows); without it the motion alone shows.
    optimized("a sum scaled by a constant with an invariant side leaves the invariant product before the loop",
              "#pragma opt_strength_reduction off\n" + SCALED, level="-O3", after="IRO_MoveInvariantExpressions", rows=[("scaled", [SCALED_MOVED], [])],
              log_rows=[r"^Distributing the multiply \d+ over a partly invariant sum$", MOVED]),
    optimized("an access adds its invariant terms first, which move together, and keeps its constant offset",
              ROWS, level="-O3", after="IRO_MoveInvariantExpressions", rows=[("row", [ROW_MOVED], [])],
              log_rows=[MOVED]),
    log_lacks(optimized("an invariant pointer plus a constant offset stays with its access", OFFSET, level="-O3",
                        rows=[]), r"^Moving invariant"),
    log_lacks(optimized("two equal invariant trees share one temporary", SHARED, level="-O3", rows=[],
                        log_rows=[MOVED]), r"^Moving invariant[^\n]*\nMoving invariant"),
    log_lacks(optimized("a changed variable, a global a call may change, a volatile read and a division stay",
                        NOT_INVARIANT, level="-O3", rows=[]), r"^Moving invariant"),
    log_lacks(optimized("no expression moves at -O2", SCALED, rows=[]), r"^Moving invariant", r"^Distributing"),
    # Load before the loop, store after it, and the loop on a temporary; in
    # disassembly no access of cnt between the loop's first and last jump.
    optimized("a variable in memory a call-free loop reaches by name lives in a temporary", MEMORY, rows=[],
              level="-O3",
              code=[("counter", [LOADED_BEFORE, r"\bjl\b.*\n(?:.*\n)*?.*movl\s+%e\w\w, 0$"], [IN_LOOP]),
                    ("reads", [LOADED_BEFORE], [IN_LOOP, r", 0$"]),
                    # each pass of these loops reaches cnt in memory
                    ("calls", [IN_LOOP], []),
                    ("pointer", [IN_LOOP], [])],
              log_rows=[r"^Keeping variable \d+ in a temporary across the loop at \d+$"]),
    # the middle region of t gets a temporary of its own; the loop counters'
    # two regions are left alone
    optimized("a local reused in three regions gets one new temporary", THREE_REGIONS, rows=[], level="-O3",
              log_rows=[r"^Splitting range for variable: \d+\nDef set: \d+\nUse set: \d+\n"
                        r"(?!(?:.*\n)*Splitting range)"]),
    log_lacks(optimized("a local reused in two regions stays one variable", TWO_REGIONS, rows=[], level="-O3"),
              r"^Splitting range"),
    log_lacks(optimized("no local is split at -O2", THREE_REGIONS, rows=[]), r"^Splitting range"),
    # The x86 code generator runs no loop counter: under the pragmas the
    # loops keep their branches and updates, and nothing marks them.
    optimized("the counted-loop pragmas leave a loop of known count unmarked", COUNTED, level="-O3",
              rows=[(f, present, [r"<begin loop>", r"<end loop>", r"<counter loop>"])
                    for f, present in (("f", [BRANCH]), ("g", []))]),
]
