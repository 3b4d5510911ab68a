import os
import re
import subprocess

from e2e import LLD_LINK, QZLINK, Case, Contains, Exact, runtime_link, wine_prefix

# Where optimized code keeps locals: in registers when nothing needs their
# address, in the frame when something does, read back from the disassembly.


def disassembly(obj):
    out = subprocess.run(["llvm-objdump", "-d", "--no-show-raw-insn", obj], capture_output=True, text=True)
    return out.stdout + out.stderr


def function_lines(text, name):
    """The instruction lines of one function, as (address, text) pairs."""
    lines, inside = [], False
    for line in text.splitlines():
        if re.match(r"^[0-9a-f]+ <", line):
            inside = f"<{name}>:" in line
            continue
        m = re.match(r"^\s+([0-9a-f]+):\s+(.*)$", line)
        if inside and m:
            lines.append((int(m.group(1), 16), m.group(2)))
    return lines


def loop_body(lines):
    """The instructions from a backward branch's target to the branch."""
    for address, text in lines:
        m = re.match(r"j\w+\s+0x([0-9a-f]+)", text)
        if m and int(m.group(1), 16) < address:
            target = int(m.group(1), 16)
            return [t for a, t in lines if target <= a <= address]
    return None


def compiled(name, source, check, args=("-O2",), stderr=Exact("")):
    def run(work, proc):
        if proc.returncode != 0:
            return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
        return check(disassembly(os.path.join(work, "t.obj")))
    return Case(name=name, argv=["qzcomp", "-c", "-msgstyle", "gcc", *args, "t.c", "-o", "t.obj"],
                files={"t.c": source.encode()}, stderr=stderr, check=run)


LOOPS = """int g(int);
int sum(const int *a, int n) { int s = 0, i; for (i = 0; i < n; ++i) s += a[i]; return s; }
int calls(int n) { int i, t = 0; for (i = 0; i < n; ++i) t += g(i); return t; }
"""


def no_frame_in_loops(functions):
    def check(text):
        for name in functions:
            body = loop_body(function_lines(text, name))
            if body is None:
                return f"no loop in {name}\n{text}"
            frame = [t for t in body if "(%ebp)" in t or "(%esp)" in t]
            if frame:
                return f"{name}'s loop reaches the frame: {frame}\n{text}"
        return None
    return check


def frame_in_loop(name):
    def check(text):
        body = loop_body(function_lines(text, name))
        if body is None or not any("(%ebp)" in t or "(%esp)" in t for t in body):
            return f"{name}'s loop does not read the frame\n{text}"
        return None
    return check


def uses_register(name, register):
    def check(text):
        if not any(register in t for _, t in function_lines(text, name)):
            return f"{name} does not use {register}\n{text}"
        return None
    return check


def reads_after_store(name, reads):
    """The slot a function's first store to the frame writes is read back
    `reads` times after it."""
    def check(text):
        lines = [t for _, t in function_lines(text, name)]
        for k, t in enumerate(lines):
            m = re.match(r"movl\s+%e\w+, (-?\w*\(%e[sb]p\))$", t)
            if m:
                loads = [u for u in lines[k + 1:] if re.match(r"movl\s+" + re.escape(m.group(1)) + r", %e\w+$", u)]
                return None if len(loads) == reads else f"{len(loads)} reads of {m.group(1)} in {name}\n{text}"
        return f"no store to the frame in {name}\n{text}"
    return check


VOLATILE_READS = "int f(int v) { volatile int g = v; if (g != 5) return 1; return g; }\n"

CASES = [
    # A call in the loop: the values that live across it need registers the
    # callee keeps.
    compiled("counters and accumulators stay in registers in -O2 loops", LOOPS, no_frame_in_loops(["_sum", "_calls"])),
    compiled("at -O0 a loop's counter lives in the frame", LOOPS, frame_in_loop("_sum"), args=("-O0",)),
    compiled("a local whose address escapes stays in the frame",
             "void keep(int *);\nint f(int n) { int x = 0, i; keep(&x); for (i = 0; i < n; ++i) x += i; return x; }\n",
             frame_in_loop("_f")),
    compiled("a volatile local stays in the frame",
             "int f(int n) { volatile int x = 0; int i; for (i = 0; i < n; ++i) x += i; return x; }\n",
             frame_in_loop("_f")),
    # each read of a volatile local reads its slot, also right after a store
    *[compiled(f"a volatile local is read from memory every time at {level}", VOLATILE_READS,
               reads_after_store("_f", 2), args=(level,)) for level in ("-O1", "-O2")],
    compiled("an explicit register request is honoured",
             "int f(int n) {\n  register int x __asm__(\"esi\") = n;\n  int i;\n"
             "  for (i = 0; i < n; ++i) x += i;\n  return x;\n}\n",
             uses_register("_f", "%esi"), args=("-O2", "-gccext", "on")),
    compiled("an explicit register on a memory-only local is ignored with a warning",
             "int f(int n) {\n  register volatile int y __asm__(\"edi\") = n;\n  return y + 1;\n}\n",
             lambda text: None, args=("-O2", "-gccext", "on", "-w", "possible"),
             stderr=Exact("t.c:2: warning: explicit register for 'y' ignored, object was forced to stack\n")),
]


# `double` locals from -O2: the accumulators of a loop stay on the x87 stack
# (no frame access in the loop), one read in the loop as well; around a call
# in the loop they go to the frame, as the callee finds the stack empty. At
# -O1 the accumulator lives in the frame.
FLOAT_LOOPS = """double dot(const double *a, int n) {
  double s = 0; int i;
  for (i = 0; i < n; ++i) s += a[i] * a[i];
  return s;
}
double two(const double *a, int n) {
  double s = 0, q = 1; int i;
  for (i = 0; i < n; ++i) { s += a[i]; q *= s; if (q > 1e10) q = 1; }
  return s + q;
}
double g(double);
double calls(const double *a, int n) {
  double s = 0; int i;
  for (i = 0; i < n; ++i) s += g(a[i]);
  return s;
}
"""

CASES += [
    compiled("double accumulators stay on the x87 stack in -O2 loops", FLOAT_LOOPS,
             no_frame_in_loops(["_dot", "_two"])),
    compiled("a double accumulator lives in the frame at -O1", FLOAT_LOOPS, frame_in_loop("_dot"), args=("-O1",)),
    compiled("a double accumulator goes to the frame around a call", FLOAT_LOOPS, frame_in_loop("_calls")),
]


def loop_bodies(lines):
    """Every loop's instructions, from a backward branch's target to the branch, in order."""
    bodies = []
    for address, text in lines:
        m = re.match(r"j\w+\s+0x([0-9a-f]+)", text)
        if m and int(m.group(1), 16) < address:
            target = int(m.group(1), 16)
            bodies.append([t for a, t in lines if target <= a <= address])
    return bodies


def frame_accesses(body):
    return [t for t in body if "(%ebp)" in t or "(%esp)" in t]


# Floating arguments and `float` locals from -O2. Arguments come from their
# slots at the start and stay on the stack in the loop that changes them. A
# `float` rounds each new value to single precision through its own slot
# (a single store and load there), so the double-precision sum never shows.
# A variable that lives across a loop's calls gains nothing: it gives its
# place to those of a loop without calls, though it is named more often;
# one that has no value yet where a call is made is not stored for it.
FLOAT_KINDS = """double scale(double x, double y, int n) {
  int i;
  for (i = 0; i < n; ++i) x = x * y + 1;
  return x;
}
float dotf(const float *a, const float *b, int n) {
  float s = 0; int i;
  for (i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}
double g(double);
double weighed(const double *a, int n) {
  double c = 0, x, y, z; int i;
  for (i = 0; i < n; ++i) { c += g(c) + g(a[i]); c *= 0.5; c -= a[i]; }
  x = 0; y = 1; z = 2;
  for (i = 0; i < n; ++i) { x += a[i]; y *= x; z -= y; z += x; }
  return c + x + y + z;
}
double later(const double *a, int n) {
  double s; int i;
  for (i = 0; i < n; ++i) g(a[i]);
  s = 0;
  for (i = 0; i < n; ++i) s += a[i] * a[i];
  return s;
}
"""


def float_kinds(text):
    body = loop_body(function_lines(text, "_scale"))
    if body is None or frame_accesses(body):
        return f"the arguments' loop reaches the frame: {body}\n{text}"
    body = loop_body(function_lines(text, "_dotf")) or []
    frame = [t for t in frame_accesses(body) if t.startswith("f")]
    if [t.split()[0] for t in frame] != ["fstps", "flds"] or len({t.split()[-1] for t in frame}) != 1:
        return f"the float accumulator is not rounded through one slot: {frame}\n{text}"
    bodies = loop_bodies(function_lines(text, "_weighed"))
    if len(bodies) != 2 or [t for t in frame_accesses(bodies[1]) if t.startswith("f")]:
        return f"the loop without calls takes a floating value from the frame: {bodies}\n{text}"
    # before it is given a value the kept sum has nothing to keep at a call
    bodies = loop_bodies(function_lines(text, "_later"))
    if len(bodies) != 2 or [t for t in frame_accesses(bodies[0]) if t.startswith("f")]:
        return f"a variable with no value goes to the frame at calls: {bodies}\n{text}"
    return None


CASES.append(compiled("floating arguments, float locals and the call-weighted choice", FLOAT_KINDS, float_kinds))


# A kept variable past its last use leaves the x87 stack: the loop after it,
# whose call empties the stack, brings back no placeholder for it.
DEAD_VARIABLE = """double g(double);
double f(const double *a, int n) {
  double first = 0, s = 0; int i;
  for (i = 0; i < n; ++i) first += a[i];
  s = first;
  for (i = 0; i < n; ++i) s += g(a[i]);
  return s;
}
"""


def dead_variable(text):
    bodies = loop_bodies(function_lines(text, "_f"))
    # (the loop may read its bound from the argument's slot)
    if len(bodies) != 2 or [t for t in frame_accesses(bodies[0]) if t.startswith("f")]:
        return f"the first loop's sum is not kept on the stack: {bodies}\n{text}"
    kept = [t for t in bodies[1] if t.startswith("fldz") or t.startswith("fstp\t%st(0)")]
    if kept:
        return f"a variable past its last use still holds a slot in the later loop: {kept}\n{text}"
    return None


CASES.append(compiled("a kept variable past its last use leaves the x87 stack", DEAD_VARIABLE, dead_variable))


# The same with a switch dense enough for a jump table before the loops: the
# table's labels share one layout, and the other labels keep their own.
TABLED_DEAD_VARIABLE = """double g(double);
double f(const double *a, int n, int k) {
  double first = 0, s = 0; int i;
  switch (k) { case 0: first = 1; break; case 1: first = 2; break; case 2: first = 4; break;
               case 3: first = 8; break; case 4: first = 3; break; case 5: first = 5; break; }
  for (i = 0; i < n; ++i) first += a[i];
  s = first;
  for (i = 0; i < n; ++i) s += g(a[i]);
  return s;
}
"""


def tabled_dead_variable(text):
    if not re.search(r"jmpl\s+\*", text):
        return f"the switch has no jump table:\n{text}"
    return dead_variable(text)


CASES.append(compiled("past a jump table a variable past its last use leaves the x87 stack", TABLED_DEAD_VARIABLE,
                      tabled_dead_variable))


# With a computed goto a branch's own adjustment cannot be made on the way it
# takes: no variable keeps a slot, and the first loop's sum lives in its
# frame slot.
COMPUTED_DEAD_VARIABLE = """double g(double);
double f(const double *a, int n, int k) {
  double first = 0, s = 0; int i;
  void *p = k ? &&one : &&two;
  goto *p;
one: first = 1; goto go;
two: first = 2;
go:
  for (i = 0; i < n; ++i) first += a[i];
  s = first;
  for (i = 0; i < n; ++i) s += g(a[i]);
  return s;
}
"""


def computed_in_frame(text):
    if not re.search(r"jmpl\s+\*%e", text):
        return f"the goto is not a jump to a register:\n{text}"
    bodies = loop_bodies(function_lines(text, "_f"))
    if len(bodies) != 2 or not [t for t in bodies[0] if re.match(r"fstpl\s+-?\d*\(%e[bs]", t)]:
        return f"the first loop's sum is not in its frame slot: {bodies}\n{text}"
    return None


CASES.append(compiled("past a computed goto no variable keeps an x87 slot", COMPUTED_DEAD_VARIABLE,
                      computed_in_frame))


# Each kept variable has one slot of the x87 stack wherever it is kept, so a
# loop works on its variables where they are, without exchanges. A call finds
# the stack empty: the variables past their last use are popped before it,
# two at a time, and one live across it stays in its frame slot throughout,
# so no placeholder comes back after the call.
SLOTS = """double g(double);
double f(const double *a, int n) {
  double x = a[0], y = a[1], z = a[2]; int i;
  for (i = 0; i < n; ++i) { x += a[i]; y *= x; z -= y; }
  z += x + y;
  g(z);
  for (i = 0; i < n; ++i) z += a[i];
  return z;
}
"""


def fixed_slots(text):
    lines = function_lines(text, "_f")
    bodies = loop_bodies(lines)
    if len(bodies) != 2:
        return f"two loops expected: {bodies}\n{text}"
    first, second = bodies
    if [t for t in first if t.startswith("fxch")]:
        return f"the first loop moves its variables: {first}\n{text}"
    if not [t for t in frame_accesses(first) if t.startswith("f")]:
        return f"the variable live across the call is not in its frame slot: {first}\n{text}"
    texts = [t for _, t in lines]
    call = next(k for k, t in enumerate(texts) if t.startswith("call"))
    before = [t for t in texts[:call] if t.startswith("f")]
    if before[-1:] != ["fucompp"]:
        return f"the dead variables are not popped together before the call: {before}\n{text}"
    if [t for t in texts[call + 1:] if t.startswith("fldz")]:
        return f"a placeholder comes back after the call: {texts[call + 1:]}\n{text}"
    return None


CASES.append(compiled("variables keep one x87 slot; the stack is emptied before a call", SLOTS, fixed_slots))


# A conditional branch to a block that wants fewer values on the stack than
# the branch's own keeps goes to a new label after the function's code, where
# the value is popped before the jump on. The sum's region starts after the
# call, so the label the branch joins, also reached from before the call,
# is outside it.
EDGE = """void g(void);
double h(const double *a, int n, int k) {
  double r = 0; int i;
  if (k) goto out;
  g();
  { double s = 0; for (i = 0; i < n; ++i) s += a[i];
    if (s > 10) goto out;
    r = s * 2; }
out:
  return r;
}
"""


def edge_adjusted(text):
    lines = function_lines(text, "_h")
    last_ret = max(a for a, t in lines if t.startswith("ret"))
    for k, (address, t) in enumerate(lines):
        m = re.match(r"j(?!mp)\w+\s+0x([0-9a-f]+)", t)
        if not m:
            continue
        target = int(m.group(1), 16)
        stub = [x for a, x in lines if a >= target][:2]
        if len(stub) == 2 and stub[0].startswith("fstp\t%st(0)") and stub[1].startswith("jmp"):
            back = int(re.match(r"jmp\s+0x([0-9a-f]+)", stub[1]).group(1), 16)
            if back < target:
                return None
    return f"no branch adjusts the stack on its own way ({last_ret:x}):\n{text}"


CASES.append(compiled("a branch adjusts the x87 stack at a new label of its own", EDGE, edge_adjusted))


# A value the label after a switch keeps comes down into the slot of one that
# is needed no more (FSTP ST(i)), not through the frame: the first case's arm
# reaches no memory. Four cases, so that the switch jumps through a table.
SWITCH_JOIN = """double cases(int which, double v) {
  double out = 0;
  switch (which) {
  case 0: { double a = v * v; out = a + 1; break; }
  case 1: { double b = v / 3; out = b - 1; break; }
  case 2: { long long c = (long long)v; out = (double)(c * c); break; }
  case 3: out = v - 2; break;
  default: { double d = -v; out = d; break; }
  }
  return out;
}
"""


def switch_join(text):
    lines = [t for _, t in function_lines(text, "_cases")]
    starts = [k for k, t in enumerate(lines) if re.match(r"jmpl\s+\*", t)]
    if not starts:
        return f"the switch has no jump table:\n{text}"
    arm = []
    for t in lines[starts[0] + 1:]:
        if t.startswith("jmp"):
            break
        arm.append(t)
    if not arm or [t for t in arm if "(%e" in t]:
        return f"the first case reaches memory: {arm}\n{text}"
    return None


CASES.append(compiled("after a switch a kept value comes down into a free slot", SWITCH_JOIN, switch_join))


BLOCKS = """double f(int n) {
  double r = 0;
  { double a = n * 2.0; r += a * a; }
  { double b = n * 3.0; r += b / 2; }
  { double c = n + 0.5; r -= c; }
  { double d = n - 0.25; r *= d; }
  { float e = n * 0.5f; r += e; }
  return r;
}
"""


def frame_bytes(text, name):
    """The bytes the function's prologue reserves below the saved registers."""
    for _, t in function_lines(text, name):
        m = re.match(r"subl\s+\$(\d+), %esp", t)
        if m:
            return int(m.group(1))
    return 0


def smaller_frame(work, proc):
    if proc.returncode != 0:
        return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
    sizes = {level: frame_bytes(disassembly(os.path.join(work, f"t{level}.obj")), "_f") for level in ("1", "2")}
    if not sizes["2"] or sizes["2"] >= sizes["1"]:
        return f"frame at -O2 is not smaller than at -O1: {sizes}"
    return None


CASES.append(Case(name="locals of disjoint blocks share frame bytes at -O2",
                  argv=["sh", "-c", "qzcomp -c -O1 t.c -o t1.obj && qzcomp -c -O2 t.c -o t2.obj"],
                  files={"t.c": BLOCKS.encode()}, check=smaller_frame))


def stores_to(text, name, mnemonic):
    return [t for _, t in function_lines(text, name)
            if t.startswith(mnemonic) and re.search(r"\(%e[bs]p\)", t.split(",")[-1])]


def dead_store_gone(work, proc):
    if proc.returncode != 0:
        return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
    counts = {level: len(stores_to(disassembly(os.path.join(work, f"t{level}.obj")), "_h", "movw"))
              for level in ("1", "2")}
    # from -O2 the optimizer may also take the second store's value into
    # the return
    if counts["1"] != 2 or counts["2"] > 1:
        return f"expected the overwritten store to go at -O2 only: {counts}"
    return None


# The first store to s is overwritten before anything reads it; the second
# is read by the return.
CASES.append(Case(name="a store overwritten before any read goes at -O2",
                  argv=["sh", "-c", "qzcomp -c -O1 t.c -o t1.obj && qzcomp -c -O2 t.c -o t2.obj"],
                  files={"t.c": b"int h(int n) { short s = n; s = n + 1; return s; }\n"}, check=dead_store_gone))


# Six hundred locals live across one loop: far more than there are
# registers. Spilling them one per allocation pass took the better part of
# a minute; the pass now finds them all at once.
N = 600
PRESSURE = ("int g(int);\nint f(int k) {\n" + "".join(f"  int v{i} = g({i});\n" for i in range(N)) +
            "  int i;\n  for (i = 0; i < k; ++i) {\n" +
            "".join(f"    v{i} += v{(i + 1) % N} * i;\n" for i in range(N)) +
            "  }\n  return " + " + ".join(f"v{i}" for i in range(N)) + ";\n}\n")
CASES.append(Case(name="many more live locals than registers compile in a few seconds",
                  argv=["qzcomp", "-c", "-O2", "t.c", "-o", "t.obj"], files={"t.c": PRESSURE.encode()},
                  status=0, stderr=Exact(""), expect_files={"t.obj": None}, timeout=15))


# Graph colouring from -O2: a copy whose source dies where its destination
# begins moves nothing once both share a register, so the loop of `mix`
# (each new accumulator value is first computed into a temporary) is
# shorter than -O1's; and with more values than registers, those used only
# outside the loop go to memory rather than the loop's own.
COLOURING = LOOPS + """int mix(const int *a, int n) { int s = 0, i; for (i = 0; i < n; ++i) s = (s ^ a[i]) + i; return s; }
static int noise(int x) { return (x * 7 + 3) & 1023; }
int cold(const int *v, int n) {
  int a = noise(1), b = noise(2), c = noise(3), d = noise(4), e = noise(5), f = noise(6);
  int i, acc = 0;
  for (i = 0; i < n; ++i) acc += v[i] * 3;
  return acc + a * b + c * d + e * f;
}
"""


def coloured_loops(work, proc):
    if proc.returncode != 0:
        return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
    texts = {level: disassembly(os.path.join(work, f"t{level}.obj")) for level in ("1", "2")}
    lengths = {level: len(loop_body(function_lines(text, "_mix")) or []) for level, text in texts.items()}
    if not lengths["2"] or lengths["2"] >= lengths["1"]:
        return f"the -O2 loop of mix is not shorter than -O1's: {lengths}\n{texts['2']}"
    return no_frame_in_loops(["_cold"])(texts["2"])


CASES.append(Case(name="-O2 colouring merges copies and spills the values its loops do not use",
                  argv=["sh", "-c", "qzcomp -c -O1 -inline off t.c -o t1.obj && qzcomp -c -O2 -inline off t.c -o t2.obj"],
                  files={"t.c": COLOURING.encode()}, check=coloured_loops))


# A variable in a register is updated where it lives, at -O1 as from -O2:
# `s += x`, `s = s - x`, `s = x ^ s`, shifts by a constant and steps work
# on its register, with no copy into a temporary and back in the loop.
IN_PLACE = """int update(const int *a, int n, int k) {
  int s = 0, t = 1, i;
  unsigned u = 1;
  int *p = (int *)a;
  for (i = 0; i < n; ++i) {
    s += a[i]; s = s - k; s = k ^ s; s <<= 1; t = t + s; t >>= 2; u = u >> 3; u |= k;
    p++; --t;
  }
  return s + t + (int)u + *p;
}
"""


def no_register_copies(name):
    def check(text):
        body = loop_body(function_lines(text, name))
        if body is None:
            return f"no loop in {name}\n{text}"
        copies = [t for t in body if re.match(r"movl\s+%e\w\w, %e\w\w$", t)]
        return f"{name}'s loop copies registers: {copies}\n{text}" if copies else None
    return check


CASES.append(compiled("register variables are updated in place at -O1", IN_PLACE, no_register_copies("_update"),
                      args=("-O1", "-inline", "off")))


# The linear allocator of -O1 spills by the loop-weighted cost of the uses
# for the stretch a spill frees: the values used only outside the loop go
# to memory, not the loop's counter and accumulator.
CASES.append(compiled("-O1 spills the values its loop does not use", COLOURING, no_frame_in_loops(["_cold"]),
                      args=("-O1", "-inline", "off")))


# A large array named once and scalars named often: at -O2 the scalars go
# nearest the frame base, where a one-byte displacement reaches them below
# the saved registers, and the array beyond them.
NEAR = """void fill(char *);
double f(int n) {
  char buf[300];
  double r = 0;
  fill(buf);
  { double a = n * 2.0; r += a * a; }
  { double b = n * 3.0; r += b / 2; }
  { double c = n + 0.5; r -= c; }
  return r + buf[n];
}
"""


def short_displacements(text):
    # the locals: below EBP, or below the frame's top above ESP
    size = frame_bytes(text, "_f")
    far = []
    for _, t in function_lines(text, "_f"):
        m = re.search(r"(-?\d+)\(%e([bs])p\)", t)
        if not m or t.startswith("leal"):
            continue
        disp = int(m.group(1))
        local = disp < 0 if m.group(2) == "b" else disp < size
        if local and not -128 <= disp <= 127:
            far.append(t)
    return f"frame accesses beyond a one-byte displacement: {far}\n{text}" if far else None


CASES.append(compiled("the most used frame slots take one-byte displacements at -O2", NEAR, short_displacements))


# The frame choice: from -O1 a function whose stack depth below its frame
# is known at every instruction addresses its frame from ESP and saves no
# frame pointer, calls and pushes included; one that allocates on the stack
# at run time or holds inline assembler, and every function at -O0 or under
# use_frame, keeps EBP.
LEAF = """int leaf(int a, int b) { volatile int x = a; int arr[4], i; for (i = 0; i < 4; ++i) arr[i] = x + i * b;
  return arr[a & 3] + x; }
int g(int);
int caller(int a) { volatile int x = a; return g(x) + x; }
"""
DYNAMIC = """int g(char *);
int vla(int n) { char buf[n]; volatile int x = n; return g(buf) + x; }
int withasm(int n) { volatile int x = n; __asm { nop } return x; }
"""


def frame_pointer(expected):
    def check(text):
        for name, kept in expected.items():
            lines = [t for _, t in function_lines(text, name)]
            has = any(re.match(r"pushl\s+%ebp", t) for t in lines)
            if has != kept:
                return f"{name}: frame pointer {'missing' if kept else 'kept'}\n{text}"
            if not kept and (any("(%ebp)" in t for t in lines) or not any("(%esp)" in t for t in lines)):
                return f"{name}: frame not addressed from ESP\n{text}"
        return None
    return check


CASES += [
    compiled("a function whose stack depth is known everywhere goes without a frame pointer at -O2", LEAF,
             frame_pointer({"_leaf": False, "_caller": False})),
    compiled("at -O1 too", LEAF, frame_pointer({"_leaf": False, "_caller": False}), args=("-O1",)),
    compiled("at -O0 every function keeps EBP", LEAF, frame_pointer({"_leaf": True, "_caller": True}), args=("-O0",)),
    compiled("use_frame keeps EBP", "#pragma use_frame on\n" + LEAF, frame_pointer({"_leaf": True, "_caller": True})),
    compiled("a variable-length array and inline assembler keep EBP", DYNAMIC,
             frame_pointer({"_vla": True, "_withasm": True}), args=("-O2", "-dialect", "c99")),
]


# A function of 4,000 blocks, each with locals of its own, needs more than
# 32,767 virtual registers: it compiles at -O0 to -O2 and prints what
# clang's build prints. Reads of locals kept in registers take no register
# of their own, so from -O1 6,000 such blocks stay below the 65,536
# numbers a function has. At -O2 the blocks' frame slots, far more than a
# per-instruction liveness could afford, still share bytes: the frame stays
# a few words and each block's code is no longer for it.
WINEPREFIX = wine_prefix()


def block_locals_source(blocks):
    lines = ["int printf(const char *, ...);", "int g(int v) { return v % 7; }", "int f(int a, int b)", "{",
             "    int s = 0;"]
    lines += [f"    {{ int t = a + {i}, u = t * 3; if (u > b) s += g(u); else s -= t; }}" for i in range(blocks)]
    lines += ["    return s;", "}",
              'int main(void) { printf("%d %d %d\\n", f(0, 6000), f(-9000, 100), f(5, -1)); return 0; }']
    return ("\n".join(lines) + "\n").encode()


def block_locals_case(level, blocks=4000):
    script, libs = runtime_link()
    script += [
        f"qzcomp -c {level} t.c -o t.obj",
        f"{QZLINK} -o t.exe t.obj {libs}",
        "clang --target=i686-pc-windows-msvc -O0 -w -c t.c -o c.obj",
        f"{LLD_LINK} /out:c.exe c.obj {libs}",
        "wine t.exe | tr -d '\\r' > qz.txt",
        "wine c.exe | tr -d '\\r' > clang.txt",
    ]

    def check(work, proc):
        if proc.returncode != 0:
            return None  # the status check reports it
        ours, theirs = (open(os.path.join(work, f)).read() for f in ("qz.txt", "clang.txt"))
        if ours != theirs or not theirs:
            return f"qz printed {ours!r}, clang's build {theirs!r}"
        if level == "-O2":
            lines = function_lines(disassembly(os.path.join(work, "t.obj")), "_f")
            prologue = [t for _, t in lines[:8]]
            frame = max([int(m.group(1)) for m in (re.match(r"subl\s+\$(\d+), %esp", t) for t in prologue) if m],
                        default=0)
            # a frame of a page or more is allocated through a call
            if any(t.startswith("call") for t in prologue) or frame > 64:
                return f"the blocks' locals share no slots: frame {frame} bytes, prologue {prologue}"
            per_block = (lines[-1][0] - lines[0][0]) / blocks
            if per_block > 56:
                return f"{per_block:.1f} bytes of code per block"
        return None

    return Case(name=f"{blocks:,} blocks of locals at {level}", argv=["sh", "-c", " && ".join(script)],
                files={"t.c": block_locals_source(blocks)}, env={"WINEPREFIX": WINEPREFIX, "WINEDEBUG": "-all"},
                status=0, check=check, timeout=300)


CASES += [block_locals_case(level) for level in ("-O0", "-O1", "-O2")]
CASES += [block_locals_case(level, 6000) for level in ("-O1", "-O2")]
# 2,500 blocks is past what per-instruction sets of where each variable
# holds its register could afford, and still short enough for the colouring.
CASES += [block_locals_case("-O2", 2500)]


# Register requests on parameters: the parameter is loaded from its slot into
# the register it asks for. A double can take an XMM register only where SSE2
# can work on doubles; without it the request is refused as the declaration
# is read, and no object is written.
DOUBLE_IN_XMM = 'double f(double n) {\n  register double d __asm__("xmm1") = n;\n  return d * n;\n}\n'


def no_object(work, proc):
    if os.path.exists(os.path.join(work, "t.obj")):
        return "an object was written"
    return None


CASES += [
    compiled("an explicit register request on a parameter is honoured",
             "int f(register int x __asm__(\"esi\"), int n) {\n  int i;\n"
             "  for (i = 0; i < n; ++i) x += i * n;\n  return x;\n}\n",
             uses_register("_f", "%esi"), args=("-O2", "-gccext", "on")),
    compiled("a float parameter's XMM request is honoured",
             "float f(register float x __asm__(\"xmm4\"), float n) { return x * n + 1.0f; }\n",
             uses_register("_f", "%xmm4"), args=("-O2", "-gccext", "on", "-w", "possible", "-inst", "sse")),
    compiled("a float parameter live across a call keeps its slot with a warning",
             "float g(float);\nfloat f(register float x __asm__(\"xmm4\"), float n) { return g(n) * x; }\n",
             lambda text: None, args=("-O2", "-gccext", "on", "-w", "possible", "-inst", "sse"),
             stderr=Exact("t.c:2: warning: explicit register for 'x' ignored, object was forced to stack\n")),
    # a member function defined in its class reads its parameters when the
    # class is complete
    Case(name="a member function's parameter is kept in the register it asks for",
         argv=["qzcomp", "-c", "-O2", "-inline", "off", "-gccext", "on", "-w", "possible", "-inst", "sse", "t.cc",
               "-o", "t.obj"],
         files={"t.cc": b'struct A {\n  float m(register float x __asm__("xmm4"), float n) { return x * n + 1; }\n};\n'
                        b'float u(A *a) { return a->m(1, 2); }\n'},
         stderr=Exact(""),
         check=lambda work, proc: uses_register("?m@A@@QAEMMM@Z", "%xmm4")(disassembly(os.path.join(work, "t.obj")))),
    Case(name="a double in an XMM register without SSE2 is an illegal register class",
         argv=["qzcomp", "-c", "-msgstyle", "gcc", "-O2", "-gccext", "on", "-inst", "sse", "t.c", "-o", "t.obj"],
         files={"t.c": DOUBLE_IN_XMM.encode()}, status=1,
         stderr=Exact("t.c:2: illegal register class for 'double'\n\nErrors caused tool to abort.\n"), check=no_object),
]


# Late argument loading: each argument held in a register is loaded from its
# slot where its incoming value is first needed rather than where the
# function begins, and not at all when nothing reads that value.
LATE = """int g(int);
int over(int a, int b) { a = b * 3; return a + g(b); }
int inloop(int a, int n) { int s = 0; while (n--) s += a; return s; }
int branch(int a, int c) { if (c > 10) return 0; if (c > 5) return a; return a + g(c); }
int direct(int a, int c) { if (c) return g(0); return a * 3 + g(a); }
int both(int a, int c) { if (c) a = g(1); else a = g(2); return a; }
"""


def frame_reads(lines):
    """The instructions that read an argument's slot above the stack pointer."""
    return [t for t in lines if re.search(r"\b\d+\(%esp\)", t) and not t.startswith(("leal", "pushl", "calll"))]


def before_first_branch(lines):
    for k, t in enumerate(lines):
        if re.match(r"j(?!mp)\w+\s", t):
            return lines[:k]
    return lines


def late_loads(expect_late):
    def check(text):
        lines = {name: [t for _, t in function_lines(text, name)]
                 for name in ("_over", "_inloop", "_branch", "_direct", "_both")}
        problems = []
        # overwritten before it is read, or written on every way before a
        # read: the incoming value is never loaded
        for name in ("_over", "_both"):
            want = 1 if expect_late else 2
            if len(frame_reads(lines[name])) != want:
                problems.append(f"{name} reads {len(frame_reads(lines[name]))} slots, not {want}")
        # first read inside a loop: loaded before it, where the function begins
        body = loop_body(function_lines(text, "_inloop"))
        if body is None or frame_reads(body) or len(frame_reads(lines["_inloop"])) != 2:
            problems.append("_inloop's argument is not loaded before its loop")
        # first read past a test that returns early: the load comes after it
        for name in ("_branch", "_direct"):
            early = len(frame_reads(before_first_branch(lines[name])))
            if early != (1 if expect_late else 2) or len(frame_reads(lines[name])) != 2:
                problems.append(f"{name} loads {early} arguments before its first test")
        return "; ".join(problems) + "\n" + text if problems else None
    return check


# Each function of the program at every level, with the option, prints what
# clang's build prints: loads placed past tests, before loops and cycles, in
# a spilled argument's own slot, and none for values nobody reads.
LATE_PROGRAM = r"""int printf(const char *, ...);
int g(int v) { return v * 7 + 1; }
int over(int a, int b) { a = b * 3; return a + g(b); }
int inloop(int a, int n) { int s = 0; while (n--) s += a; return s; }
int branch(int a, int c) { if (c > 10) return 0; if (c > 5) return a; return a + g(c); }
int direct(int a, int c) { if (c) return g(0); return a * 3 + g(a); }
int both(int a, int c) { if (c) a = g(1); else a = g(2); return a; }
int cycle(int a, int n) { int s = 0; again: s += a; a = a * 3 + 1; if (--n > 0) goto again; return s; }
int late_in_loop(int a, int n) { int s = 0, i; for (i = 0; i < n; ++i) if (i == 3) s += a; else s += i; return s; }
int pressure(int a, int b, int c, int d, int e, int f, int h, int k) {
  int s = 0, i;
  if (a < 0) return -1;
  for (i = 0; i < 3; ++i) s += (a * i) ^ (b + i) ^ (c - i) ^ (d * 3) ^ (e + h) ^ (f - k) ^ g(i);
  return s + a + b + c + d + e + f + h + k;
}
int select(int a, int b, int c) { return c ? a : b; }
int main(void) {
  int i;
  for (i = 0; i < 12; i += 5)
    printf("%d %d %d %d %d %d %d %d %d\n", over(i, i + 1), inloop(i, i + 2), branch(i * 2, i), direct(i, i & 1),
           both(i, i & 2), cycle(i, i + 1), late_in_loop(i, i + 4), pressure(i, 2, 3, 4, 5, 6, 7, 8), select(i, 9, i & 4));
  printf("%d\n", pressure(-1, 0, 0, 0, 0, 0, 0, 0));
  return 0;
}
"""


def late_program_case():
    script, libs = runtime_link()
    levels = ("-O1", "-O2", "-O3", "-O4")
    script += ["clang --target=i686-pc-windows-msvc -O0 -w -c t.c -o c.obj", f"{LLD_LINK} /out:c.exe c.obj {libs}",
               "wine c.exe | tr -d '\\r' > clang.txt"]
    for level in levels:
        script += [f"qzcomp -c {level} -flag late_argument_loading t.c -o t{level}.obj",
                   f"{QZLINK} -o t{level}.exe t{level}.obj {libs}", f"wine t{level}.exe | tr -d '\\r' > qz{level}.txt"]

    def check(work, proc):
        if proc.returncode != 0:
            return None  # the status check reports it
        theirs = open(os.path.join(work, "clang.txt")).read()
        for level in levels:
            ours = open(os.path.join(work, f"qz{level}.txt")).read()
            if ours != theirs or not theirs:
                return f"at {level} qz printed {ours!r}, clang's build {theirs!r}"
        return None

    return Case(name="with late argument loading every level prints what clang's build prints",
                argv=["sh", "-c", " && ".join(script)], files={"t.c": LATE_PROGRAM.encode()},
                env={"WINEPREFIX": WINEPREFIX, "WINEDEBUG": "-all"}, status=0, check=check, timeout=300)


CASES += [
    compiled("with late argument loading an argument is loaded where its value is first needed at -O2",
             "#pragma late_argument_loading on\n" + LATE, late_loads(True)),
    compiled("and at -O1", LATE, late_loads(True), args=("-O1", "-flag", "late_argument_loading")),
    compiled("without it every argument is loaded where the function begins", LATE, late_loads(False),
             args=("-O1",)),
    late_program_case(),
]


# A naked function's code is its own assembler's: the compiler loads none of
# its parameters into registers that code may expect untouched.
def loads_no_parameter(name):
    def check(text):
        lines = [t for _, t in function_lines(text, name)]
        if not lines or any(re.search(r"\b\d+\(%e[bs]p\)", t) for t in lines):
            return f"{name} loads a parameter\n{text}"
        return None
    return check


NAKED = '__declspec(naked) int f(register int a) { __asm { mov eax, 1 } __asm ret }\n'
CASES += [compiled(f"a naked function loads none of its parameters at {level}" + (" with late loading" if extra else ""),
                   NAKED, loads_no_parameter("_f"), args=(level,) + extra)
          for level in ("-O0", "-O2") for extra in ((), ("-flag", "late_argument_loading"))]


# ... and no prologue, epilogue or store of a register parameter around it:
# the function is the program's instructions and nothing else.
def is_exactly(name, patterns):
    def check(text):
        lines = [t for _, t in function_lines(text, name)]
        if len(lines) != len(patterns) or not all(re.search(p, t) for p, t in zip(patterns, lines)):
            return f"{name} is not just {patterns}\n{text}"
        return None
    return check


NAKED_FASTCALL = '__declspec(naked) int __fastcall g(int a, int b) { __asm { lea eax, [ecx+edx] } __asm ret }\n'
CASES += [compiled(f"a naked function is only its own instructions at {level}", NAKED,
                   is_exactly("_f", [r"movl\s+\$0x1, %eax|movl\s+\$1, %eax", r"\bretl\b"]), args=(level,))
          for level in ("-O0", "-O2", "-O4")]
CASES += [compiled(f"a naked __fastcall function stores none of its register parameters at {level}", NAKED_FASTCALL,
                   is_exactly("@g@8", [r"leal\s+\(%ecx,%edx\), %eax", r"\bretl\b"]), args=(level,))
          for level in ("-O0", "-O2")]
