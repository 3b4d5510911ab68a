import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qzcomp_globalopt import optimized  # noqa: E402

# What strength reduction and the unroller make of a function, read in the
# optimizer's log. Whether the loops still compute what the source says is
# the programs' part: tests/qzcomp/programs/strength_reduction.c runs the same loops (and
# the ones that must stay) against clang's build.

# One loop each, in the layout the front end gives: unrolled or rotated
# first, a loop would read other than these rows expect.
REDUCE = """#pragma opt_unroll_loops off
#pragma opt_rotateloops off
int elements(int *p, int n) { int s = 0, i; for (i = 0; i < n; i++) s += p[i]; return s; }
int twice(int *p, int n) { int i; for (i = 0; i < n; i++) p[i] = p[i] + 1; return 0; }
int by16(int n) { int s = 0, i; for (i = 0; i < n; i += 2) s += i * 8; return s; }
int invariant(int n, int k) { int s = 0, i; for (i = 0; i < n; i += 3) s += i * k; return s; }
int quarter8(void) { int s = 0, i; for (i = 0; i < 100; i += 8) s += i / 4; return s; }
int quarter6(void) { int s = 0, i; for (i = 0; i < 100; i += 6) s += i / 4; return s; }
int quarter2(void) { int s = 0, i; for (i = 0; i < 100; i += 2) s += i / 4; return s; }
int crossing(void) { int s = 0, i; for (i = -5; i < 5; i += 2) s += i / 2; return s; }
int floor_shift(int n) { int s = 0, i; for (i = -n; i < n; i += 4) s += i >> 1; return s; }
int narrow(void) { int s = 0; unsigned char c; for (c = 10; c < 200; c++) s += c * 3; return s; }
int down(int *p, int n) { int s = 0, i; for (i = n; i > 0; i -= 2) s += p[i]; return s; }
int offset(int n, int k) { int s = 0, i; for (i = 0; i < n; i++) s += k * (i - 2); return s; }
int offset3(int n, int k) { int s = 0, i; for (i = 0; i < n; i += 3) s += (i + 1) * k; return s; }
int subscript(int *p, int n, int k) { int s = 0, i; for (i = 0; i < n; i++) s += p[(i + k) * 4]; return s; }
int g[8][8];
int rows(void) { int s = 0, i, j; for (i = 0; i < 8; i++) for (j = 0; j < 8; j++) { g[i][j] = i ^ j; s += g[i][j]; } return s; }
long long widened(unsigned n, int k) { long long w = 0; unsigned u; for (u = 0; u < n; u++) w += (long long)(u + 1) * k; return w; }
#pragma optimize_for_size on
int small(int *p, int n) { int s = 0, i; for (i = 0; i < n; i++) s += p[i]; return s; }
"""

# The temporary's update: the amount, then the temporary as its target.
def advanced_by(amount, op="EADDASS"):
    return rf"Operand {amount} <reffed>\n\s*\d+: Operand (@\d+) <assigned> <used>.*\n.*\n\s*\d+: {op} "

TEMP_READ = r"Operand @\d+ <ind> <immind> <reffed>"

CASES = [
    optimized("strength reduction turns products and quotients of an induction into advanced temporaries",
              REDUCE, level="-O3", after="IRO_ReduceLoopStrength",
              rows=[
                  # p + (i << 2) is set before the loop and advanced by 4
                  ("elements", [r"ESHL.*EASS.*Goto", advanced_by(4), TEMP_READ], [r"Label.*ESHL"]),
                  # two equal addresses share one temporary and one update
                  ("twice", [advanced_by(4)], [r"Label.*ESHL", r"(?s)Operand 4 <reffed>.*Operand 4 <reffed>"]),
                  ("by16", [advanced_by(16)], [r"Label.*EMUL"]),
                  # an invariant factor with a step of 3: T2 = k * 3 before the loop
                  ("invariant", [r"Operand k .*\n.*\n\s*\d+: Operand 3 .*\n\s*\d+: EMUL .*\n.*\n.*\n\s*\d+: EASS",
                                 r"Operand (@\d+) <ind>.*\n.*\n\s*\d+: Operand @\d+ <assigned> <used>.*\n.*\n"
                                 r"\s*\d+: EADDASS"], [r"Label.*EMUL"]),
                  ("quarter8", [r"EDIV.*EASS.*Goto", advanced_by(2)], [r"Label.*EDIV"]),
                  # steps that are no multiple of the divisor
                  ("quarter6", [r"Label.*EDIV"], [TEMP_READ]),
                  ("quarter2", [r"Label.*EDIV"], [TEMP_READ]),
                  # truncation toward zero: -5 / 2 and -3 / 2 round up, 1 / 2 down
                  ("crossing", [r"Label.*EDIV"], [TEMP_READ]),
                  # a right shift rounds down on both sides of zero
                  ("floor_shift", [advanced_by(2)], [r"Label.*ESHR"]),
                  ("down", [advanced_by(8, "ESUBASS")], [r"Label.*ESHL"]),
                  # an invariant factor over the induction moved by a constant: k * (i - 2)
                  # is set before the loop and advanced by k, with a step of 3 by T2 = k * 3
                  ("offset", [r"EADD.*EMUL.*EASS.*Goto",
                              r"Operand k .*\n.*\n\s*\d+: Operand (@\d+) <assigned> <used>.*\n.*\n\s*\d+: EADDASS"],
                   [r"Label.*EMUL"]),
                  ("offset3", [r"Operand k .*\n.*\n\s*\d+: Operand 3 .*\n\s*\d+: EMUL .*\n.*\n.*\n\s*\d+: EASS"],
                   [r"Label.*EMUL"]),
                  # p + (i + k) * 4 * 4 with an invariant k: one pointer advanced by 16, nothing
                  # scaled in the loop
                  ("subscript", [advanced_by(16)], [r"Label.*E(?:SHL|MUL)", advanced_by(4)]),
                  # the element a statement stores and the next reads: one temporary, one update
                  ("rows", [advanced_by(4)], [r"(?s)Operand 4 <reffed>.*Operand 4 <reffed>"]),
                  # an unsigned sum widened afterwards starts again at 0 where a wide temporary goes on
                  ("widened", [r"Label.*EMUL"], [TEMP_READ]),
              ]),
    # A narrow induction wraps where the product goes on; optimizing for
    # size keeps the loop as it is.
    optimized("strength reduction leaves narrow inductions and size-optimized loops", REDUCE, level="-O3",
              rows=[("narrow", [r"Label.*EMUL"], [TEMP_READ]), ("small", [r"Label.*ESHL"], [TEMP_READ])]),
    optimized("no strength reduction at -O2", REDUCE, level="-O2",
              rows=[("elements", [r"Label.*ESHL"], [TEMP_READ])]),
]

UNROLL = """int a[200];
int c100(void) { int s = 0, i; for (i = 0; i < 100; i++) s += a[i] * 3; return s; }
int c8(void) { int s = 0, i; for (i = 0; i < 8; i++) s += a[i]; return s; }
int c45(void) { int s = 0, i; for (i = 0; i < 45; i++) s += a[i]; return s; }
int ne100(void) { int s = 0, i; for (i = 0; i != 100; i++) s += a[i]; return s; }
int calls(int (*f)(int)) { int s = 0, i; for (i = 0; i < 100; i++) s += f(i); return s; }
int flow(void) { int s = 0, i; for (i = 0; i < 100; i++) if (a[i]) s += 2; return s; }
int outer(void) { int s = 0, i, j; for (i = 0; i < 10; i++) for (j = 0; j < 10; j++) s += a[j] + i; return s; }
int ne(int n) { int s = 0, i; for (i = 0; i != n; i++) s += a[i]; return s; }
int wrap(void) { int n = 0; unsigned char i; for (i = 250; i < 254; i += 3) n++; return n; }
#pragma opt_findoptimalunrollfactor off
int c45_first(void) { int s = 0, i; for (i = 0; i < 45; i++) s += a[i]; return s; }
"""

VARIABLE = """int a[200];
int upto(int n) { int s = 0, i; for (i = 0; i < n; i++) s += a[i]; return s; }
int dw(int m, int n) { int s = 0, i = m; do { s += a[i]; i++; } while (i < n); return s; }
"""


VOLATILE = """#pragma opt_unroll_count 4
volatile int va[100];
int vsum(void) { int s = 0, i; for (i = 0; i < 64; i++) s += va[i]; return s; }
int vdown(volatile int *p) { int s = 0, i; for (i = 63; i >= 0; i--) s += p[i]; return s; }
"""


def displaced(amount):
    """A copy's address: the first copy's address plus `amount`, read."""
    return (rf"EADD \d+ \d+ <subs> <reffed> <volatile>\n\s*\d+: Operand {amount} <reffed>\n"
            rf"\s*\d+: EADD \d+ \d+ <ind>[^\n]*\n\s*\d+: EINDIRECT \d+ <reffed> <volatile>")


# The index of the first copy moved on, then added to the base.
MOVED_INDEX = r"Operand -?\d+ <reffed>\n\s*\d+: EADD \d+ \d+ <subs> <reffed>\n\s*\d+: EADD "


BITS = """void set32(unsigned *p, unsigned i, unsigned n) { while (n--) { p[i >> 5] |= 1u << (i & 31); i++; } }
void clear32(unsigned *p, unsigned i, unsigned n) { while (n--) { p[i >> 5] &= ~(1u << (i & 31)); i++; } }
void flip32(unsigned *p, unsigned i, unsigned n) { while (n--) { p[i >> 5] ^= 1u << (i & 31); i++; } }
void set8(unsigned char *q, unsigned i, unsigned n) { while (n--) { q[i >> 3] |= 1 << (i & 7); i++; } }
void pairs32(unsigned *p, unsigned i, unsigned n) { while (n--) { p[i >> 4] |= 3u << (i & 15); i++; } }
void pre32(unsigned *p, unsigned i, unsigned n) { while (--n) { p[i >> 5] |= 1u << (i & 31); i++; } }
void signed32(unsigned *p, unsigned i, int n) { while (n--) { p[i >> 5] |= 1u << (i & 31); i++; } }
void setv(volatile unsigned *p, unsigned i, unsigned n) { while (n--) { p[i >> 5] |= 1u << (i & 31); i++; } }
"""


def word_statement(value, op, count):
    """`count` statements of `value` into the words at p + 4r + index."""
    return rf"(?:Operand {value} <reffed>\n\s*\d+: {op} \d+ \d+\n[^G]*?){{{count}}}"


def advance(n):
    """The induction i advanced by n in one statement."""
    return rf"Operand i <assigned> <used>[^\n]*\n[^\n]*\n\s*\d+: Operand {n} <reffed>\n\s*\d+: EADDASS"


STAYS = ([r"If ", r"EPOSTINC"], [])

CASES += [
    optimized("the unroller copies the body of counted loops", UNROLL, level="-O3", after="IRO_LoopUnroller",
              log_rows=[r"count 100 by 8$", r"count 8 by 8$", r"count 45 by 7$", r"count 45 by 8$",
                        r"count 100 by 8\n(?:.*\n)*.*count 100 by 8$"],
              rows=[
                  # 4 passes left over before the loop, then passes of 8
                  # copies and one advance by 8; the update itself is gone
                  ("c100", [r"If ", advance(4) + r".*Label.*" + advance(8)], [r"EPOSTINC"]),
                  # a count of 8: straight through, no test left
                  ("c8", [advance(8)], [r"If ", r"EPOSTINC"]),
                  # 45 = 6 x 7 + 3, without the search 5 x 8 + 5
                  ("c45", [advance(3) + r".*Label.*" + advance(7)], [r"EPOSTINC"]),
                  ("c45_first", [advance(5) + r".*Label.*" + advance(8)], [r"EPOSTINC"]),
                  ("ne100", [r"If ", advance(4) + r".*Label.*" + advance(8)], [r"EPOSTINC"]),
                  # the inner loop by 5 (no passes over); the outer loop keeps its increment
                  ("outer", [r"Operand j <assigned> <used>[^\n]*\n[^\n]*\n\s*\d+: Operand 5 <reffed>\n\s*\d+: EADDASS",
                             r"EPOSTINC"], [r"EPOSTINC.*EPOSTINC"]),
              ]),
    # A count known only at run time: a block loop of passes of 8 copies,
    # entered when more than a pass is left and the count's condition
    # holds, counts the iterations left down by 8 before the loop, which
    # keeps its increment and runs the rest. The loop tested at its end
    # runs its body once more itself, so a block pass needs more than 8.
    optimized("the unroller puts a block loop before a loop counted at run time", VARIABLE, level="-O3",
              after="IRO_LoopUnroller", log_rows=[r"variable count by 8$"],
              rows=[
                  ("upto", [r"Operand 7 <reffed>\n\s*\d+: EGREATER \d+ \d+ <reffed>\n\s*\d+: IfNot ", advance(8),
                            r"ESUBASS[^G]*EGREATER [^\n]*\n\s*\d+: If .*EPOSTINC"], []),
                  ("dw", [r"Operand 8 <reffed>\n\s*\d+: EGREATER \d+ \d+ <reffed>\n\s*\d+: IfNot ",
                          r"ESUBASS[^G]*Operand 8 <reffed>\n\s*\d+: EGREATER [^\n]*\n\s*\d+: If .*EPOSTINC"], []),
              ]),
    # Every such loop of a long function, not only the first few taken, with
    # strength reduction off and on (its preheaders, made after the loops were
    # found, once stopped the compiler in a function of a dozen such loops).
    *[optimized(f"the unroller takes every loop of a function counted at run time, strength reduction {mode}",
                f"#pragma opt_strength_reduction {mode}\nint a[200];\nint many(int n) {{ int s = 0, i;\n" +
                "".join(f"for (i = 0; i < n; i++) s += a[i] * {k};\n" for k in range(1, 71)) + "return s; }\n",
                level="-O3", after="IRO_LoopUnroller", rows=[],
                log_rows=[r"(?:^Unrolling loop of a variable count by 8\n){70}"],
                log_gone=[r"(?:^Unrolling loop of a variable count by 8\n){71}"])
      for mode in ("off", "on")],
    # Volatile elements keep strength reduction from the addresses but not
    # from the index: the copies read the first copy's address plus a
    # displacement of the steps they are on.
    optimized("the unroller's copies displace the address they read", VOLATILE, level="-O3",
              after="IRO_LoopUnroller",
              rows=[("vsum", [displaced(4), displaced(8), displaced(12)], [MOVED_INDEX]),
                    ("vdown", [displaced(-4), displaced(-8), displaced(-12)], [MOVED_INDEX])]),
    # Entered by a jump to its test instead of a guard.
    optimized("the block loop can be entered at its test", "#pragma opt_addgotounrolledlooptest on\n" + VARIABLE,
              level="-O3", after="IRO_LoopUnroller",
              rows=[("upto", [r"IfNot [^\n]*\n[^G]*\d+: Goto (@\d+)\n.*ESUBASS.*\d+: Label \1\n(?:[^\n]*\n){2}"
                              r"\s*\d+: Operand 7 <reffed>\n\s*\d+: EGREATER [^\n]*\n\s*\d+: If "], [])]),
    # Without copies of the passes left over, a constant count the factor
    # does not divide gets the block loop too and the loop runs the rest;
    # a count the factor divides is unrolled as before.
    optimized("passes left over can stay in the loop", "#pragma opt_unrollpostloop off\n" + UNROLL, level="-O3",
              after="IRO_LoopUnroller",
              log_rows=[r"count 100 by 8 with a remainder loop$", r"count 8 by 8$"],
              rows=[("c100", [r"Operand 100 <reffed>\n[^\n]*\n[^\n]*\n\s*\d+: EASS ", r"Operand 7 <reffed>\n\s*\d+: EGREATER ",
                              advance(8), r"ESUBASS.*EPOSTINC"], [advance(4)]),
                    ("c8", [advance(8)], [r"If ", r"EPOSTINC"])]),
    # A bit array walked one bit a pass: single steps up to a word, then
    # passes of eight whole-word statements, the loop for the rest, n left
    # all ones. Overlapping bits, a pre-decrement, a signed count and
    # volatile words stay.
    optimized("the unroller writes whole words of a bit array", BITS, level="-O3", after="IRO_LoopUnroller",
              log_rows=[r"bit loop by 32 bits a word$", r"bit loop by 8 bits a word$"],
              rows=[
                  ("set32", [word_statement("4294967295", "EASS", 8),
                             r"Operand 256 <reffed>\n[^\n]*\n[^\n]*\n\s*\d+: EADDASS", r"EPOSTDEC[^\n]*\n\s*\d+: IfNot ",
                             r"Operand (?:@\d+|i) <ind>[^\n]*\n[^\n]*\n\s*\d+: ENOTEQU \d+ \d+ <reffed>\n\s*\d+: If ",
                             r"Operand 4294967295 <reffed>\n\s*\d+: Operand n [^\n]*\n[^\n]*\n\s*\d+: EASS [^\n]*\n"
                             r"\s*\d+: Label"], [r"EPOSTDEC.*EPOSTDEC"]),
                  ("clear32", [word_statement("0", "EASS", 8)], []),
                  ("flip32", [word_statement("4294967295", "EXORASS", 8)], []),
                  # byte words: the index unscaled, the whole byte assigned
                  ("set8", [word_statement("255", "EASS", 8)], []),
              ]),
    optimized("the unroller leaves bit loops of other forms", BITS, level="-O3",
              rows=[(f, [r"EPOSTINC"], [r"Operand 4294967295"]) for f in ("pairs32", "pre32", "signed32", "setv")]),
    # A call, a branch, a != test with a variable bound, and the wrapping
    # unsigned char loop (its count would be false) stay as they are. (An
    # assembler statement keeps its whole function from the optimizer.)
    optimized("the unroller leaves loops it cannot count or copy", UNROLL, level="-O3",
              rows=[(f, *STAYS) for f in ("calls", "flow", "ne", "wrap")]),
]
