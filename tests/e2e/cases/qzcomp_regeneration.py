import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qzcomp_globalopt import optimized  # noqa: E402

# What -O3 rebuilds from the front end's branches, read in the last linear
# dump of each function and in its code; whether the results still compute
# what the source says is tests/qzcomp/programs/regenerated_expressions.c's
# part (every value, against clang's build).

CMOV = ("-proc", "PentiumPro", "-inst", "cmov")

SHAPES = """int g(int);
int land(int a, int b) { return a && g(b); }
int lor(int a, int b) { int t = a > 2 || g(b); return t * 3; }
int sel(int c, int a, int b) { if (c) return a; return b; }
int join(int c, int a, int b) { int x; if (c > 2) x = a; else x = b; return x + 1; }
int join_kept(int c, int a, int b) { int x; if (c > 2) x = a; else x = b; g(x); return x; }
int join_call(int c, int a, int b) { int x; if (c > 2) x = a; else x = b; return g(x); }
int g2(int, int);
int join_call_other(int c, int a, int b) { int x; if (c > 2) x = a; else x = b; return g2(g(a), x); }
int chain(int c, int d, int a, int b, int e) { int x; if (c) x = a; else if (d) x = b; else x = e; return x; }
int one(int c, int x) { if (c) x = 1; return x; }
int arms(int c, int y) { if (c > 0) c = 1; else y = 2; return c + y; }
#pragma opt_common_subs off
int arms_off(int c, int y) { if (c > 0) c = 1; else y = 2; return c + y; }
#pragma opt_common_subs reset
#pragma opt_pointer_analysis on
int swap(int c) { int a = 1, b = 2; int *p = &a, *q = &b; if (c) p = q; *p = 100; return a + b + (p == &a) * 1000; }
#pragma opt_pointer_analysis reset
int loop(int *v, int n) { int i, best = 0; for (i = 0; i < n; ++i) if (v[i] > best) best = v[i]; return best; }
char gc; short gs; long long gl; double gd;
void one_byte(int c, char v) { if (c) gc = v; }
void one_half(int c, short v) { if (c > 3) gs = v; }
void one_pair(int c, long long v) { if (c) gl = v; }
void one_x87(int c, double v) { if (c) gd = v; }
"""

BRANCH = r"\b(If|IfNot) "

CASES = [
    optimized("branches and flags become logical and conditional expressions at -O3", SHAPES, level="-O3",
              flags=CMOV,
              log_rows=[r"^Rebuilding ELORs and ELANDs$", r"^Rebuilding ECONDs$", r"^Generating ECONDASSes$"],
              rows=[
                  ("land", [r"Funccall.*ELAND \d+ \d+"], [BRANCH]),
                  ("lor", [r"EGREATER.*Funccall.*ELOR \d+ \d+"], [BRANCH]),
                  # one return of c ? a : b
                  ("sel", [r"ECOND \d+ \d+ \d+.*Return \d+"], [BRANCH, r"Return.*Return"]),
                  # the one read takes the selection, also as the argument
                  # of a call; a variable read twice, or read beside another
                  # call's effects, is stored at the join
                  ("join", [r"EGREATER.*ECOND \d+ \d+ \d+.*EADD \d+ \d+.*Return"], [BRANCH, r"EASS"]),
                  ("join_kept", [r"EGREATER.*ECOND \d+ \d+ \d+.*EASS \d+ \d+"], [BRANCH]),
                  ("join_call", [r"EGREATER.*^\s*(\d+): ECOND \d+ \d+ \d+.*Funccall \d+\(\1\)"], [BRANCH, r"EASS"]),
                  ("join_call_other", [r"EGREATER.*ECOND \d+ \d+ \d+.*EASS \d+ \d+.*Funccall.*Funccall"],
                   [BRANCH]),
                  ("one", [r"ECONDASS \d+ \d+ \d+"], [BRANCH]),
                  # the inner selection leaves the outer arms one block each
                  ("chain", [r"ECOND \d+ \d+ \d+.*ECOND \d+ \d+ \d+"], [BRANCH]),
                  # the first arm changes c: the condition is kept in a
                  # temporary both conditional assignments read
                  ("arms", [r"EGREATER \d+ \d+ .*Operand (@\d+) <assigned>.*EASS.*Operand \1 <ind>.*ECONDASS"
                            r".*Operand \1 <ind>.*ECONDASS"], [BRANCH]),
                  ("arms_off", [BRANCH], [r"ECONDASS"]),
                  ("loop", [r"ECONDASS"], []),
                  # the pointer maps are made before the conditional store
                  # they cannot read: the comparison stays
                  ("swap", [r"ECONDASS.*EEQU"], []),
                  ("one_byte", [r"ECONDASS \d+ \d+ \d+"], [BRANCH]),
                  ("one_half", [r"ECONDASS \d+ \d+ \d+"], [BRANCH]),
                  ("one_pair", [r"ECONDASS \d+ \d+ \d+"], [BRANCH]),
                  ("one_x87", [r"ECONDASS \d+ \d+ \d+"], [BRANCH]),
              ],
              code=[
                  ("sel", [r"cmovnel"], [r"\bj[a-z]+\s"]),
                  ("join", [r"cmovgl"], [r"\bj[a-z]+\s"]),
                  ("one", [r"cmovnel"], [r"\bj[a-z]+\s"]),
                  ("chain", [r"cmovnel.*cmovnel"], [r"\bj[a-z]+\s"]),
                  # narrow targets move in a whole register and store their
                  # low part; a pair moves both halves; x87 values FCMOV
                  ("one_byte", [r"movzbl.*cmovnel.*movb\s"], [r"\bj[a-z]+\s"]),
                  ("one_half", [r"movzwl.*cmovgl.*movw\s"], [r"\bj[a-z]+\s"]),
                  ("one_pair", [r"cmovnel.*cmovnel"], [r"\bj[a-z]+\s"]),
                  ("one_x87", [r"fcmovne"], [r"\bj[a-z]+\s"]),
              ]),
    # Without conditional moves only the logical forms come back.
    optimized("without conditional moves only logical expressions are rebuilt", SHAPES, level="-O3",
              log_gone=[r"^Rebuilding ECONDs$", r"^Generating ECONDASSes$"],
              rows=[("land", [r"ELAND"], []), ("sel", [BRANCH], [r"ECOND"]), ("one", [BRANCH], [r"ECONDASS"])]),
    optimized("nothing is rebuilt at -O2", SHAPES, level="-O2", flags=CMOV,
              log_gone=[r"^Rebuilding", r"^Generating"],
              rows=[("land", [BRANCH], [r"ELAND"]), ("join", [BRANCH], [r"ECOND"])]),
]

COMBINED = """double sin(double);
double cos(double);
int ga;
void f(void);
void h(int *);
int dm(int a, int b, int *r) { int q = a / b; *r = a % b; return q; }
unsigned udm(unsigned a, unsigned b, unsigned *r) { unsigned q = a / b; *r = a % b; return q; }
int md(int a, int b, int *q) { int r = a % b; *q = a / b; return r; }
int other_divisor(int a, int b, int c, int *r) { int q = a / b; *r = a % c; return q; }
int mixed(int a, unsigned b, unsigned *r) { int q = a / (int)b; *r = (unsigned)a % b; return q; }
int call_between(int b, int *r) { int q = ga / b; f(); *r = ga % b; return q; }
int store_between(int *a, int b, int *p, int *r) { int q = *a / b; *p = 1; *r = *a % b; return q; }
int addressed(int b, int *r) { int a = 9; h(&a); { int q = a / b; h(r); *r = a % b; return q; } }
long long wide(long long a, long long b, long long *r) { long long q = a / b; *r = a % b; return q; }
int sums(int a, int b, int *r) { int q = a / (b + 1); *r = a % (b + 1); return q; }
int other_sum(int a, int b, int *r) { int q = a / (b + 1); *r = a % (b + 2); return q; }
int changed_sum(int a, int b, int *r) { int q = a / (b + 1); b = *r; *r = a % (b + 1); return q; }
double sc(double x, double *c) { double s = sin(x); *c = cos(x); return s; }
double sc_other(double x, double y, double *c) { double s = sin(x); *c = cos(y); return s; }
#pragma optimization_level 1
int low(int a, int b, int *r) { int q = a / b; *r = a % b; return q; }
#pragma optimization_level reset
"""

ONE_DIV = r"\A(?:(?!div).)*div(?:(?!div).)*\Z"
TWO_DIVS = r"div.*div"

CASES += [
    optimized("a division and a modulo of the same operands become one at -O3", COMBINED, level="-O3",
              log_rows=[r"^Generating combined DIV\+MOD / SIN\+COS$", r"^Examining div\+mod at \d+,\d+$",
                        r"^Replacing div/mod at \d+/\d+\.\.\.$", r"^Not combined div\+mod at \d+,\d+$",
                        r"^Replacing sin/cos at \d+/\d+\.\.\.$", r"^Not combined sin\+cos at \d+,\d+$"],
              rows=[
                  # one call computes both, both statements read its temporaries
                  ("dm", [r"Funccall \d+\(\d+,\d+,\d+,\d+\).*Operand (@\d+) .*Operand q <assigned>.*EASS.*"
                          r"Operand (@\d+) .*EASS"], [r"EDIV", r"EMODULO"]),
                  ("udm", [r"__rt_divmod"], [r"EDIV", r"EMODULO"]),
                  ("md", [r"__rt_divmod"], [r"EDIV", r"EMODULO"]),
                  ("other_divisor", [r"EDIV.*EMODULO"], [r"__rt_divmod"]),
                  ("mixed", [r"EDIV.*EMODULO"], [r"__rt_divmod"]),
                  ("call_between", [r"EDIV.*Funccall.*EMODULO"], [r"__rt_divmod"]),
                  ("store_between", [r"EDIV.*EMODULO"], [r"__rt_divmod"]),
                  ("addressed", [r"EDIV.*EMODULO"], [r"__rt_divmod"]),
                  ("wide", [r"EDIV.*EMODULO"], [r"__rt_divmod"]),
                  # equal sums of variables and constants are the same operands
                  ("sums", [r"__rt_divmod"], [r"EDIV", r"EMODULO"]),
                  ("other_sum", [r"EDIV.*EMODULO"], [r"__rt_divmod"]),
                  ("changed_sum", [r"EDIV.*EMODULO"], [r"__rt_divmod"]),
                  ("sc", [r"__rt_sincos"], [r"Operand sin ", r"Operand cos "]),
                  ("sc_other", [r"Operand sin .*Operand cos "], [r"__rt_sincos"]),
                  ("low", [r"EDIV.*EMODULO"], [r"__rt_divmod"]),
              ],
              code=[
                  ("dm", [r"idivl", ONE_DIV], [r"call"]),
                  ("udm", [r"\bdivl", ONE_DIV], [r"idiv", r"call"]),
                  ("md", [ONE_DIV], [r"call"]),
                  ("sums", [ONE_DIV], [r"call"]),
                  ("call_between", [TWO_DIVS], []),
                  ("sc", [r"fsincos"], [r"call.*call"]),
                  ("sc_other", [], [r"fsincos"]),
                  ("low", [TWO_DIVS], []),
              ]),
    optimized("a function at level 3 in an -O1 file combines", COMBINED.replace("optimization_level 1",
                                                                               "optimization_level 3"),
              level="-O1", rows=[("low", [r"__rt_divmod"], [r"EDIV"]), ("dm", [r"EDIV.*EMODULO"], [])],
              code=[("low", [ONE_DIV], [])]),
    optimized("a sin of another namespace is no candidate", """namespace other { double sin(double); double cos(double); }
double sin(double);
double cos(double);
double mine(double x) { return other::sin(x) + other::cos(x); }
double global(double x) { return sin(x) * cos(x); }
""", level="-O3", file="t.cc", log_rows=[r"^Replacing sin/cos at \d+/\d+\.\.\.$"],
              log_gone=[r"^Not combined sin\+cos", r"^Examining sin\+cos at \d+,\d+$(?s:.*)^Examining sin\+cos"],
              rows=[]),
]
