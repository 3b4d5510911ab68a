import os
import re
import subprocess

from e2e import Case

# What the -O2 passes make of a function, read in the optimizer's log (the
# dump after a named pass) and in the disassembly of the object. Whether
# the rewritten code still computes what the source says is the programs'
# part: tests/qzcomp/programs/logical_selections.c and common_subexpressions.c
# run every case against clang's build.


def dumps(log, function, after):
    """The linear nodes of the first dump of the function after the pass, or of its last dump."""
    parts = re.split(r"^(?=Dumping function |Optimizing function )", log, flags=re.M)
    if after:
        found = [p for p in parts if re.match(rf"(Optimizing|Dumping) function {function} after {after} ", p)]
        found = [p for p in found if re.search(r"^\s*\d+: ", p, flags=re.M)][:1]
    else:
        found = [p for p in parts if p.startswith(f"Dumping function {function} after ")][-1:]
    if not found:
        return None
    return "\n".join(line for line in found[0].splitlines() if re.match(r"\s*\d+: ", line))


def disassembly(path):
    """Each function's instruction lines (mnemonic and operands)."""
    out = subprocess.run(["llvm-objdump", "-d", "--no-show-raw-insn", path], capture_output=True, text=True)
    found, current = {}, None
    for line in out.stdout.splitlines():
        head = re.match(r"^[0-9a-f]+ <_?(\w+)>:", line)
        if head:
            current = found.setdefault(head.group(1), [])
        elif current is not None and re.match(r"^\s+[0-9a-f]+:", line):
            current.append(line.split(":", 1)[1].strip())
    return {name: "\n".join(code) for name, code in found.items()}


def optimized(name, source, rows, level="-O2", after=None, code=None, log_rows=(), flags=(), file="t.c",
              log_gone=()):
    """rows: (function, patterns the dump holds, patterns it lacks); code: the same over the disassembly;
    log_rows: patterns of the whole log (log_gone: patterns it lacks); flags: more compiler options."""

    def check(work, proc):
        if proc.returncode != 0:
            return None
        with open(os.path.join(work, "t.log"), encoding="latin-1") as f:
            log = f.read()
        for pattern in log_rows:
            if not re.search(pattern, log, flags=re.M):
                return f"log lacks {pattern!r}"
        for pattern in log_gone:
            if re.search(pattern, log, flags=re.M):
                return f"log holds {pattern!r}"
        for function, present, gone in rows:
            dump = dumps(log, function, after)
            if dump is None:
                return f"no dump of {function} in the log"
            for pattern in present:
                if not re.search(pattern, dump, flags=re.M | re.S):
                    return f"{function}: dump lacks {pattern!r}\n{dump}"
            for pattern in gone:
                if re.search(pattern, dump, flags=re.M | re.S):
                    return f"{function}: dump still holds {pattern!r}\n{dump}"
        if code:
            functions = disassembly(os.path.join(work, "t.obj"))
            for function, present, gone in code:
                text = functions.get(function)
                if text is None:
                    return f"no code of {function}"
                for pattern in present:
                    if not re.search(pattern, text, flags=re.M | re.S):
                        return f"{function}: code lacks {pattern!r}\n{text}"
                for pattern in gone:
                    if re.search(pattern, text, flags=re.M | re.S):
                        return f"{function}: code still holds {pattern!r}\n{text}"
        return None

    return Case(name=name, argv=["qzcomp", "-c", level, *flags, file, "-o", "t.obj"], files={file: source.encode()},
                env={"QZ_OPT_LOG": "1"}, status=0, check=check)


SELECTIONS = """int g(int);
int odd(int x) { return x == 1 || x == 3 || x == 5; }
int pair(int x) { return x == 1 || x == 2; }
int run(int x) { return x == 4 || x == 5 || x == 6 || x == 7; }
int notodd(int x) { return x != 1 && x != 3 && x != 5; }
int runs(int x) { return x == 0 || x == 1 || x == 2 || x == 40 || x == 41 || x == 42; }
#pragma opt_collapselogicalselectionintobittest_uselonglong off
int runs32(int x) { return x == 0 || x == 1 || x == 2 || x == 40 || x == 41 || x == 42; }
#pragma opt_collapselogicalselectionintobittest_uselonglong reset
int cut(int x, int y) { return x == 3 || y == 4 || x == 5; }
int calls(int x) { return g(x) == 1 || g(x) == 3 || g(x) == 5; }
int assigns(int x) { int y; return (y = x) == 1 || (y = x) == 3 || (y = x) == 5; }
int twice(int x) { return x == 2 || x == 2 || x == 2; }
int ends(long long x) { return x == 1 || x == (long long)(1ull << 63) || x == 3 || x == 5 || x == 7; }
"""

RANGE = r"ESUB \d+ \d+.*ELESSEQU"
SHIFT = r"ESHL"

CASES = [
    optimized("chains of tests of one value become range checks and mask tests", SELECTIONS, after="IRO_Linearize",
              rows=[
                  # ((unsigned)x - 1) <= 4 && !!(21 & (1 << ((unsigned)x - 1))): one range, one mask
                  ("odd", [r"ETYPCON.*Operand 1 .*ESUB.*Operand 4 .*ELESSEQU.*IfNot.*ESHL.*Operand 21 .*EAND.*"
                           r"ELOGNOT.*ELOGNOT"], [r"EEQU", r"(?s)ELESSEQU.*ELESSEQU"]),
                  ("pair", [r"EEQU.*EEQU"], [SHIFT, r"ESUB"]),
                  ("run", [r"Operand 4 .*ESUB.*Operand 3 .*ELESSEQU"], [SHIFT, r"EEQU", r"EAND"]),
                  ("notodd", [r"Operand 4 .*EGREATER .*ESHL.*Operand 21 .*ELOGNOT.*ELOGNOT.*ELOGNOT"],
                   [r"ENOTEQU"]),
                  # one 64-bit window: 0..2 and 40..42 in one mask
                  ("runs", [r"Operand 42 .*ELESSEQU.*ESHL.*Operand 7696581394439 "], [r"EEQU"]),
                  # two 32-bit windows, each without a gap: range checks alone
                  ("runs32", [r"Operand 2 .*ELESSEQU.*Operand 40 .*ESUB.*Operand 2 .*ELESSEQU"], [SHIFT, r"EEQU"]),
                  ("cut", [r"EEQU.*EEQU.*EEQU"], [SHIFT]),
                  ("calls", [r"Funccall.*EEQU.*Funccall.*EEQU.*Funccall.*EEQU"], [SHIFT]),
                  ("assigns", [r"EASS.*EEQU.*EASS.*EEQU.*EASS.*EEQU"], [SHIFT]),
                  ("twice", [r"EEQU"], [r"EEQU.*EEQU", SHIFT]),
                  # 1 .. 7 first, the most negative value after them: ordered as unsigned
                  ("ends", [r"Operand 1 .*ESUB.*Operand 6 .*ELESSEQU.*Operand -9223372036854775808 .*EEQU"], []),
              ],
              code=[
                  ("odd", [r"cmpl\s+\$4,", r"shll", r"testl\s+\$21,"], [r"cmpl\s+\$[35],", r"(?s)shll.*shll"]),
                  ("run", [r"cmpl\s+\$3,"], [r"shl"]),
              ]),
    optimized("no bit tests at -O1", SELECTIONS, level="-O1", after="IRO_Linearize",
              rows=[("odd", [r"EEQU.*EEQU.*EEQU"], [SHIFT])]),
]

COMMON = """int square(int x) __attribute__((const));
int other(int x);
int g;
int twice(int a, int b) { int x = a * b; int y = a * b; return x - y; }
int between(int a, int b) { int x = a * b; a = a + g; return x + a * b; }
int arms(int a, int b, int c) { int x; if (c) x = a * b + 1; else x = a * b - 1; return x + a * b; }
int one_path(int a, int b, int c) { int x = 0; if (c) x = a * b; return x + a * b; }
int const_call(int a) { return square(a) + square(a) * 2; }
int other_call(int a) { return other(a) + other(a) * 2; }
int increments(int x) { int y = x + 1; g = y; return (x + 1) * 3; }
int through(int *p, int *q) { int x = *p * 3; *q = 7; return x + *p * 3; }
"""

MUL = r"EMUL"
TWO_MULS = r"EMUL.*EMUL"

CASES += [
    optimized("common subexpressions in the dump after the pass", COMMON, after="IRO_CommonSubs",
              # each record: number, root, flow node, may fault, has an effect, the variables it reads
              log_rows=[r"^Replacing common sub at \d+$", r"^Expressions$",
                        r"^ +\d+: \d+ FN:\d+ CE:0 NS:0 Depends: "],
              rows=[
                  # one product, stored ahead of its statement and read twice
                  ("twice", [r"EMUL.*Operand (@\d+) <assigned>.*EASS.*Operand \1 <ind>.*Operand \1 <ind>"],
                   [TWO_MULS]),
                  ("between", [TWO_MULS], [r"Operand @\d+"]),
                  # both arms store one temporary; the join reads it
                  ("arms", [r"EMUL.*Operand (@\d+) <assigned>.*Label.*EMUL.*Operand \1 <assigned>.*Label.*"
                            r"Operand \1 <ind>"], [r"EMUL(?:(?!Label).)*\Z"]),
                  ("one_path", [TWO_MULS], [r"Operand @\d+"]),
                  ("const_call", [r"Funccall"], [r"Funccall.*Funccall"]),
                  ("other_call", [r"Funccall.*Funccall"], [r"Operand @\d+"]),
                  # x + 1 of a register local is cheaper than a temporary
                  ("increments", [r"EADD.*EADD"], [r"Operand @\d+"]),
                  ("through", [TWO_MULS], [r"Operand @\d+"]),
              ]),
    optimized("no common subexpressions at -O1", COMMON, level="-O1", after="IRO_DoTransformations",
              rows=[("twice", [TWO_MULS], [r"Operand @\d+"])]),
]

# Many equal expressions across blocks: the object must not depend on where
# the compiler's memory lies, which a larger environment moves. The COFF
# time stamp (bytes 4 to 7) is left out of the comparison.
REPEATED = "int f(int *v, int n, int k) {\n  int s = 0;\n" + "".join(
    f"  if (v[{i}] > k * n) s += v[{i}] * k + (n ^ k); else s -= v[{i}] * k - (n ^ k);\n" for i in range(40)) + \
    "  return s + k * n + (n ^ k);\n}\n"

CASES += [
    Case(name="objects with common subexpressions do not depend on the environment's size",
         argv=["sh", "-c", "qzcomp -c -O2 t.c -o a.obj && env PAD=$(printf '%09000d' 0) qzcomp -c -O2 t.c -o b.obj "
                           "&& env PAD=$(printf '%0100000d' 0) PAD2=x qzcomp -c -O4 t.c -o c.obj "
                           "&& qzcomp -c -O4 t.c -o d.obj && cmp -n 4 a.obj b.obj && cmp -i 8 a.obj b.obj "
                           "&& cmp -n 4 c.obj d.obj && cmp -i 8 c.obj d.obj && echo same"],
         files={"t.c": REPEATED.encode()}, status=0, stdout="same\n"),
]
