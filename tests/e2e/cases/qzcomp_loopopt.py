import os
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
"""

BRANCH = r"\b(If|IfNot) "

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
              ],
              log_rows=[r"^Removing empty loop at \d+$"]),
    optimized("a dead counter leaves no store behind", EMPTY, level="-O3",
              rows=[("dead", [r"Operand 7 <reffed>\n.*Return"], [BRANCH, r"EASS"]),
                    ("unknown_dead", [r"Operand 3 <reffed>\n.*Return"], [BRANCH, r"EASS"])]),
    optimized("loops that do more than count, or may not end, stay", EMPTY, level="-O3",
              rows=[(f, [BRANCH], []) for f in ("unknown_used", "calls", "foreign", "bound_changes", "not_equal")]),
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
]
