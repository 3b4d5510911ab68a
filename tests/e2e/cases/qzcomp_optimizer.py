from e2e import Case, Exact, Contains, Absent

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
