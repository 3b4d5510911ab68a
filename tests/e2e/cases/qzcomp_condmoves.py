import re

from e2e import Case, check_functions, disassembly

# ?: as conditional moves in the object code qzcomp writes (read back with
# llvm-objdump): with -proc PentiumPro -inst cmov minimums, maximums and
# cheap selects take CMOVcc or FCMOVcc, with FCOMI for floating conditions
# and the parity move or FCMOVU for NaN operands; a value that could fault,
# or one too costly for a statement outside loops, keeps the branch; without
# -inst cmov no conditional move appears at all.

# The optimizer's rewrite of every ?: into statements is off, so that the
# code generator sees them.
SOURCE = b"""#pragma opt_prelinearize off
int imin(int a, int b) { return a < b ? a : b; }
unsigned umax(unsigned a, unsigned b) { return a > b ? a : b; }
int sel(int c, int x) { return c ? 5 : x; }
int sel7(int c, int x) { return c ? x : 7; }
double dmin(double a, double b) { return a < b ? a : b; }
double dne(double a, double b, double x, double y) { return a != b ? x : y; }
int dsel(double d, int x) { return d ? 5 : x; }
double isel(int c, double x, double y) { return c < 3 ? x : y; }
double usel(unsigned c, double x, double y) { return c < 3 ? x : y; }
long long lsel(int c, long long a, long long b) { return c ? a : b; }
int deref(int *p) { return p ? *p : 0; }
int deref2(int *p, int *q) { return p ? *p : *q; }
int quotient(int a, int b) { return b ? a / b : 0; }
int costly(int c, int a, int b, int d) { return c ? a * b : a - b - d; }
int inloop(int *v, int n, int a, int b, int d)
{
    int s = 0, i;
    for (i = 0; i < n; ++i)
        s += v[i] ? a * b : a - b - d;
    return s;
}
"""

CMOV = ["-proc", "PentiumPro", "-inst", "cmov"]




def expect(rows):
    """rows: (function, patterns in order, patterns that must not appear)."""
    return lambda work, proc: check_functions(disassembly(work), rows)


NO_MOVE = [r"\bf?cmov"]
# the jump to the epilogue aside
NO_BRANCH = [r"\bj(?!mp)[a-z]+\s"]

WITH_CMOV = [
    ("_imin", [r"cmp\s", r"cmovl\s"], []),
    ("_umax", [r"cmp\s", r"cmova\s"], []),
    # the constant is the fall-back value: the move happens when c is 0
    ("_sel", [r"mov\s+e.., 5\n", r"cmove\s"], [r"cmovne"]),
    ("_sel7", [r"mov\s+e.., 7\n", r"cmovne\s"], []),
    # FCMOVU first takes the else-value for NaN, then the reverse condition
    ("_dmin", [r"fcompi\s", r"fcmovu\s", r"fcmovnb\s"], NO_BRANCH),
    # for != a NaN operand takes the then-value
    ("_dne", [r"fcompi\s", r"fcmovu\s", r"fcmovne\s"], NO_BRANCH),
    # d ? 5 : x tests d == 0.0; the parity move gives NaN the value 5
    ("_dsel", [r"fcompi\s", r"cmovp\s", r"cmove\s"], NO_BRANCH),
    # FCMOV cannot test a signed order: the condition goes through AL
    # (the peephole pass writes the compare with 0 as TEST at -O1 and up)
    ("_isel", [r"setl\s+al", r"(cmp\s+eax, 0|test\s+eax, eax)", r"fcmovne\s"], []),
    ("_usel", [r"cmp\s", r"fcmovb\s"], [r"set"]),
    ("_lsel", [r"cmovne\s", r"cmovne\s"], NO_BRANCH),
    ("_deref", [], NO_MOVE),
    ("_deref2", [], NO_MOVE),
    ("_quotient", [], NO_MOVE),
    ("_costly", [], NO_MOVE),
    ("_inloop", [r"cmovne\s"], []),
]

WITHOUT = [(name, [], NO_MOVE) for name, _, _ in WITH_CMOV]


def compiled(name, level, options, rows):
    return Case(name=name, argv=["qzcomp", "-c", level, *options, "t.c", "-o", "t.obj"],
                files={"t.c": SOURCE}, check=expect(rows))


CASES = [
    compiled("with -inst cmov selects become conditional moves", "-O2", CMOV, WITH_CMOV),
    compiled("with -inst cmov at -O0 too", "-O0", CMOV, WITH_CMOV),
    compiled("a PentiumPro without -inst cmov branches", "-O2", ["-proc", "PentiumPro"], WITHOUT),
    compiled("the default processor branches", "-O2", [], WITHOUT),
]
