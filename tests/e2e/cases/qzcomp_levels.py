from e2e import Case, Exact

# Every optimization level compiles what -O0 compiles, and what the back end
# itself reports comes with its own texts at the file and line. Whether the
# programs then run alike at every level is the program and torture tests'
# part.

LEVELS = ["-O0", "-O1", "-O2", "-O3", "-O4", "-Os", "-opt all"]

# 64-bit safe arithmetic: its many conditional branches to a few aligned
# labels once ended above -O1 in an internal error of the encoder.
SAFE_MUL = b"""typedef long long int64_t;
#define INT64_MAX 9223372036854775807LL
#define INT64_MIN (-INT64_MAX - 1)
static int64_t safe_mul(int64_t si1, int64_t si2) {
  return (((si1 > 0) && (si2 > 0) && (si1 > (INT64_MAX / si2))) || ((si1 > 0) && (si2 <= 0) && (si2 < (INT64_MIN / si1))) ||
          ((si1 <= 0) && (si2 > 0) && (si1 < (INT64_MIN / si2))) || ((si1 <= 0) && (si2 <= 0) && (si1 != 0) && (si2 < (INT64_MAX / si1)))) ? si1 : si1 * si2;
}
int64_t use(int64_t a, int64_t b) { return safe_mul(a, b); }
"""

# A loop with branches forward and back over more than a short jump's reach.
LOOPS = b"""int sum(const int *a, int n) {
  int s = 0, i;
  for (i = 0; i < n; ++i) {
    if (a[i] & 1) s += a[i] * 3; else s -= a[i];
    if (s > 100000) { s = s / 7 + a[0] + a[1] + a[2] + a[3] + a[4] + a[5] + a[6] + a[7] + a[8] + a[9] + a[10];
      s += a[11] * a[12] * a[13] * a[14] * a[15] * a[16] * a[17] * a[18] * a[19] * a[20]; }
    else if (s < -100000) break;
  }
  return s;
}
"""


def compiles(level, name, source):
    argv = ["qzcomp", "-c"] + level.split() + ["t.c", "-o", "t.obj"]
    return Case(name=f"{name} at {level}", argv=argv, files={"t.c": source}, status=0,
                stderr=Exact(""), expect_files={"t.obj": None})


CASES = [compiles(level, name, source) for level in LEVELS for name, source in
         [("64-bit safe arithmetic", SAFE_MUL), ("a loop with long branches", LOOPS)]] + [
    Case(name="a register name the back end does not know, at its line",
         argv=["qzcomp", "-c", "-O2", "-gccext", "on", "-msgstyle", "gcc", "t.c", "-o", "t.obj"],
         files={"t.c": b"int f(void) {\n  register int x __asm__(\"nosuchreg\") = 3;\n  return x;\n}\n"},
         status=1, stderr=Exact("t.c:2: invalid register name\n\nErrors caused tool to abort.\n")),
]
