import os
import re
import subprocess

from e2e import Case

# What the -O3 loop passes and type unpromotion make of a function, read in
# the optimizer's log (the first dump after a named pass) and in the
# disassembly. Whether the rewritten code still computes what the source
# says is the programs' part: tests/qzcomp/programs/narrow_arithmetic.c,
# reversed_loops.c and the vector programs run each case against clang's
# build.


def dump_after(log, function, after):
    parts = re.split(r"^(?=Dumping function |Optimizing function )", log, flags=re.M)
    for p in parts:
        if re.match(rf"(Optimizing|Dumping) function {function} after {after} ", p) and \
                re.search(r"^\s*\d+: ", p, flags=re.M):
            return "\n".join(line for line in p.splitlines() if re.match(r"\s*\d+: ", line))
    return None


def disassembly(path):
    out = subprocess.run(["llvm-objdump", "-d", "--no-show-raw-insn", path], capture_output=True, text=True)
    found, current = {}, None
    for line in out.stdout.splitlines():
        head = re.match(r"^[0-9a-f]+ <_?(\w+)>:", line)
        if head:
            current = found.setdefault(head.group(1), [])
        elif current is not None and re.match(r"^\s+[0-9a-f]+:", line):
            current.append(line.split(":", 1)[1].strip())
    return {name: "\n".join(code) for name, code in found.items()}


def optimized(name, source, after, rows, code=(), args=("-O3",), extra=None):
    """rows: (function, patterns the dump after the pass holds, patterns it lacks), or (function, None, None)
    for a function the pass leaves without a dump (a present pattern may be a test of the dump); code: the same over the disassembly; extra: a check of
    its own over the log."""

    def check(work, proc):
        if proc.returncode != 0:
            return None
        with open(os.path.join(work, "t.log"), encoding="latin-1") as f:
            log = f.read()
        for function, present, gone in rows:
            dump = dump_after(log, function, after)
            if dump is None:
                return f"no dump of {function} after {after}"
            for pattern in present:
                if callable(pattern):
                    if not pattern(dump):
                        return f"{function}: dump fails {pattern.__name__}\n{dump}"
                elif not re.search(pattern, dump, flags=re.M | re.S):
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
        return extra(log) if extra else None

    return Case(name=name, argv=["qzcomp", "-c", *args, "t.c", "-o", "t.obj"], files={"t.c": source.encode()},
                env={"QZ_OPT_LOG": "1"}, status=0, check=check)


NARROW = """#pragma opt_unpromotetypes on
unsigned char ua, ub, uc;
signed char sa, sb, sc;
short p, q, r;
int w;
void sum(void) { uc = ua + ub; }
void quotient(void) { r = p / q; }
void product(void) { sc = sa * sb; }
#pragma opt_unpromotemultipliestochartype off
void product_off(void) { sc = sa * sb; }
#pragma opt_unpromotemultipliestochartype reset
void low_byte(void) { uc = w + 1; }
void shifted(void) { uc = ua >> 1; }
"""

CASES = [
    optimized("unpromotion computes a small sum in its type and leaves quotients and right shifts wide", NARROW,
              after="IRO_UnpromoteTypesLinear", rows=[
                  ("sum", [r"EINDIRECT.*EINDIRECT.*EADD \d+ \d+ <reffed>\n.*EASS \d+ \d+$"], [r"ETYPCON"]),
                  ("quotient", [r"ETYPCON.*ETYPCON.*EDIV.*ETYPCON"], []),
                  ("product", [r"EMUL"], [r"ETYPCON"]),
                  ("product_off", [r"ETYPCON.*ETYPCON.*EMUL.*ETYPCON"], []),
                  # the int is read as its low byte
                  ("low_byte", [r"EADD"], [r"ETYPCON"]),
                  ("shifted", [r"ESHR.*ETYPCON"], []),
              ],
              code=[("low_byte", [r"movzbl\s+0"], [r"movl\s+0"])]),
]

REVERSE = """#pragma opt_reverseloops on
int a[64], b[64], x;
signed char sc;
int copy(void) { int i; for (i = 0; i < 10; i++) a[i] = b[i]; return i; }
int odd(void) { int i; for (i = 1; i <= 40; i += 2) a[i] = b[i]; return i; }
int noteq(void) { int i; for (i = 0; i != 10; i++) a[i] = i; return i; }
int carried(void) { int i; for (i = 1; i < 10; i++) a[i] = a[i - 1]; return i; }
int scalar(void) { int i; for (i = 0; i < 10; i++) { a[i] = b[i]; x = i; } return i; }
int two(void) { int i; for (i = 0; i < 10; i++) { a[i] = 5; a[i + 1] = 6; } return i; }
int from0(void) { unsigned u; for (u = 0; u < 10; u++) a[u] = 1; return (int)u; }
void nearmin(void) { for (sc = -127; sc < 100; sc += 2) b[sc + 128] = 1; }
int bounded(int n) { int i; for (i = 0; i < n; i++) a[i] = b[i]; return i; }
volatile int va[10];
void vol(void) { int i; for (i = 0; i < 10; i++) va[i] = i; }
"""

KEPT = [r"EPOSTINC|EADDASS"]
CASES += [
    optimized("loop reversal counts down to the start and stores the final value after the loop", REVERSE,
              after="IRO_LoopReversal", rows=[
                  # i = 9; ... i--; if (i >= 0) ...; i = 10
                  ("copy", [r"Operand 9 <reffed>\n.*EASS", r"EPOSTDEC", r"Operand 0 <reffed>\n.*EGREATEREQU",
                            r"If .*\n(.*\n)*.*Operand 10 <reffed>\n.*EASS"], [r"EPOSTINC", r"ELESS"]),
                  # 1, 3, .. 39: from 39 down, 41 after
                  ("odd", [r"Operand 39 <reffed>", r"ESUBASS", r"Operand 1 <reffed>\n.*EGREATEREQU",
                           r"Operand 41 <reffed>\n.*EASS"], [r"EADDASS"]),
                  ("noteq", [r"EGREATEREQU", r"EPOSTDEC"], [r"ENOTEQU"]),
                  ("carried", KEPT, [r"EPOSTDEC"]),
                  ("scalar", KEPT, [r"EPOSTDEC"]),
                  ("two", KEPT, [r"EPOSTDEC"]),
                  ("from0", KEPT, [r"EPOSTDEC"]),
                  ("nearmin", KEPT, [r"ESUBASS"]),
                  ("bounded", KEPT, [r"EPOSTDEC"]),
                  ("vol", KEPT, [r"EPOSTDEC"]),
              ]),
]

VECTOR = """float fa[64], fb[64], fc[64];
short sa[64], sb[64];
unsigned char ca[64], cb[64], cc[64];
int ia[64], ib[64], idx[64];
int g(int);
void add_inv(int n, float k) { int i; for (i = 0; i < n; i++) fa[i] = fb[i] + k; }
void shorts(int n) { int i; for (i = 0; i < n; i++) sa[i] = sb[i] + 3; }
void bytes(int n) { int i; for (i = 0; i < n; i++) ca[i] = cb[i] + cc[i]; }
void upto(int n) { int i; for (i = 0; i <= n; i++) fa[i] = fb[i] * 2.0f; }
void right(int n) { int i; for (i = 0; n > i; i++) fa[i] = fb[i] + fc[i]; }
void exact(void) { int i; for (i = 0; i < 4; i++) fa[i] = fb[i] + 1.0f; }
void few(void) { int i; for (i = 0; i < 3; i++) fa[i] = fb[i] + 1.0f; }
void call(int n) { int i; for (i = 0; i < n; i++) ia[i] = ib[i] + g(i); }
void branch(int n) { int i; for (i = 0; i < n; i++) if (ib[i]) ia[i] = 1; }
void two_ivs(int n) { int i, j = 0; for (i = 0; i < n; i++, j++) ia[i] = ib[j]; }
void step2(int n) { int i; for (i = 0; i < n; i += 2) fa[i] = fb[i]; }
int no_memory(int n) { int i, s = 0; for (i = 0; i < n; i++) s += i; return s; }
void strong(int n) { int i; for (i = 0; i < n; i++) fa[i + 1] = fa[i]; }
void weak(int n) { int i; for (i = 0; i < n; i++) fa[i + 4] = fa[i]; }
void ahead(int n) { int i; for (i = 0; i < n; i++) fa[i] = fa[i + 1]; }
void two_stores(int n) { int i; for (i = 0; i < n; i++) { sa[i] = 1; sa[i + 1] = 2; } }
void scatter(int n) { int i; for (i = 0; i < n; i++) ia[idx[i]] = ib[i]; }
void span(int n) { int i; for (i = 0; i < n; i++) sa[i] = sa[i + 20] + sb[i]; }
void through(short *p, int n) { int i; for (i = 0; i < n; i++) p[i] = 9; }
void sizes(int n) { int i; for (i = 0; i < n; i++) { ca[i] = 1; ia[i] = 2; } }
void files(int n) { int i; for (i = 0; i < n; i++) { fa[i] = fb[i]; ia[i] = ib[i]; } }
void shared(int n, float k) { int i; for (i = 0; i < n; i++) fa[i] = fb[i] * k + fc[i] * k; }
void post7(void) { int i; for (i = 0; i < 7; i++) fa[i] = fb[i] + 1.0f; }
#pragma opt_unrollvectorpostloop off
void kept7(void) { int i; for (i = 0; i < 7; i++) fa[i] = fb[i] + 1.0f; }
#pragma opt_unrollvectorpostloop reset
#pragma opt_unroll_count 2
short sum(int n) { int i; short s = 0; for (i = 0; i < n; i++) s += sb[i]; return s; }
short diff(int n) { int i; short s = 0; for (i = 0; i < n; i++) s = s - sb[i]; return s; }
short product(int n) { int i; short s = 1; for (i = 0; i < n; i++) s = s * sb[i]; return s; }
float fsum_strict(int n) { int i; float s = 0; for (i = 0; i < n; i++) s += fb[i]; return s; }
#pragma ieeefp off
float fsum(int n) { int i; float s = 0; for (i = 0; i < n; i++) s += fb[i]; return s; }
#pragma ieeefp reset
"""

VEC = [r"EVECINDIRECT", r"EVECASS"]
SCALAR = ([], [r"EVEC"])


def vector_temporaries(log):
    """One vector temporary for the two equal invariants of `shared`, one for
    the invariant of `add_inv`, none for constants."""
    made = {}
    current = None
    for line in log.splitlines():
        head = re.match(r"(?:Optimizing|Dumping) function (\w+) ", line)
        if head:
            current = head.group(1)
        elif line.startswith("Vector temporary for invariant"):
            made[current] = made.get(current, 0) + 1
    if made != {"shared": 1, "add_inv": 1}:
        return f"vector temporaries made: {made}"
    return None


def branches_back(count):
    """The number of conditional branches left: the vector loop's, and the
    scalar loop's unless straight copies took its place."""
    return lambda dump: len(re.findall(r"^\s*\d+: If ", dump, flags=re.M)) == count


def nodes(dump):
    """The dump's nodes by number: (operator, operands, the rest of the line)."""
    found = {}
    for line in dump.splitlines():
        m = re.match(r"\s*(\d+): (\w+)((?: \d+)*)(.*)", line)
        if m:
            found[m.group(1)] = (m.group(2), m.group(3).split(), m.group(4))
    return found


def loads_added(dump):
    """Some vector sum adds two vector loads directly, with no conversion
    between them."""
    n = nodes(dump)
    return any(op == "EVECADD" and all(n.get(x, ("",))[0] == "EVECINDIRECT" for x in args)
               for op, args, _ in n.values())


def temporary_per_copy(dump):
    """Each horizontal sum reads a vector temporary of its own, which an
    EVECASS filled."""
    n = nodes(dump)

    def temp(load):
        op, args, _ = n.get(load, ("", [], ""))
        if op != "EVECINDIRECT" or not args:
            return None
        m = re.search(r"Operand (@\d+)", next(l for l in dump.splitlines() if re.match(rf"\s*{args[0]}: ", l)))
        return m.group(1) if m else None

    read = [temp(args[0]) for op, args, _ in n.values() if op == "EVECADDACROSS"]
    filled = {temp(args[0]) for op, args, _ in n.values() if op == "EVECASS"}
    return len(read) == 2 and None not in read and len(set(read)) == 2 and set(read) <= filled


CASES += [
    optimized("the vectorizer gives element-wise loops a vector loop and leaves dependent or irregular ones scalar",
              VECTOR, after="IRO_LoopVectorizer", args=("-O3", "-opt", "vectorize", "-inst", "sse", "-inst", "mmx"),
              rows=[
                  ("add_inv", VEC + [r"EVECADD"], []),
                  # the second copy reads the first copy's addresses 8 bytes on, not
                  # an index moved by 4 (which strength reduction gives a pointer of its own)
                  ("shorts", VEC + [r"EVECADD", r"Operand 8 <reffed>\n\s*\d+: EADD [^\n]*<ind>[^\n]*\n\s*\d+: EVECINDIRECT"],
                   [r"Operand 4 <reffed>\n\s*\d+: EADD [^\n]*\n\s*\d+: Operand 1 <reffed>\n\s*\d+: ESHL"]),
                  # the bytes are added as bytes: no conversion between the loads and the sum
                  ("bytes", VEC + [loads_added], []),
                  # i <= n: the guard tests it, and the vector loop stops at n - (K - 1)
                  ("upto", VEC + [r"ELESSEQU [^\n]*\n\s*\d+: IfNot ", r"Operand 31 <reffed>\n\s*\d+: ESUB"], []),
                  ("right", VEC, []),
                  # a count of 4: one vector pass and no scalar loop
                  ("exact", VEC + [branches_back(1)], []),
                  # 7 = 4 + 3: three scalar copies and i += 3 behind the vector pass
                  ("post7", VEC + [branches_back(1), r"Operand 3 <reffed>\n\s*\d+: EADDASS"], []),
                  ("kept7", VEC + [branches_back(2)], [r"Operand 3 <reffed>\n\s*\d+: EADDASS"]),
                  ("few",) + SCALAR,
                  ("call",) + SCALAR,
                  ("branch",) + SCALAR,
                  ("two_ivs",) + SCALAR,
                  ("step2",) + SCALAR,
                  ("no_memory",) + SCALAR,
                  ("strong",) + SCALAR,
                  ("weak", VEC, []),
                  ("ahead", VEC, []),
                  ("two_stores",) + SCALAR,
                  ("scatter",) + SCALAR,
                  ("span", VEC, []),
                  ("through",) + SCALAR,
                  ("sizes",) + SCALAR,
                  ("files",) + SCALAR,
                  ("shared", VEC + [r"EVECMUL"], []),
                  ("sum", [temporary_per_copy, r"EADDASS"], []),
                  ("diff", [r"EVECADDACROSS[^\n]*\n[^\n]*ETYPCON[^\n]*\n[^\n]*ESUB"], []),
                  ("product",) + SCALAR,
                  # a floating sum is reordered only without strict IEEE arithmetic
                  ("fsum", [temporary_per_copy, r"EADDASS"], []),
                  ("fsum_strict",) + SCALAR,
              ],
              code=[
                  # the vector loop, then the scalar loop behind it
                  ("add_inv", [r"addps[\s\S]*addss[\s\S]*jl"], []),
                  ("shorts", [r"paddw[\s\S]*\badd[wl]\b"], []),
                  ("bytes", [r"paddb"], []),
                  ("sum", [r"pmaddwd"], []),
                  ("few", [], [r"addps|movups"]),
              ], extra=vector_temporaries),
    # Entered at its test: the jump follows the guard and the vector
    # temporary's set-up, which the loop reads.
    optimized("the vector loop can be entered at its test",
              "float fa[64], fb[64];\n#pragma opt_addgotounrolledlooptest on\n"
              "void add_at(int n, float k) { int i; for (i = 0; i < n; i++) fa[i] = fb[i] + k; }\n",
              after="IRO_LoopVectorizer", args=("-O3", "-opt", "vectorize", "-inst", "sse"),
              rows=[("add_at", [r"EGREATER [^\n]*\n\s*\d+: IfNot ",
                                r"EVECASS[^\n]*\n\s*\d+: Goto (@\d+)\n.*\d+: Label \1\n(?:[^\n]*\n){4}"
                                r"\s*\d+: ELESSEQU [^\n]*\n\s*\d+: If "], [])]),
]

