import re
import subprocess

from e2e import Case, check_functions, disassembly, function

# The peephole passes and the scheduler in the object code qzcomp writes
# (read back with llvm-objdump): what each level and -opt switch rewrites or
# moves in small functions, and that every instruction the passes leave
# encodes as llvm-mc encodes its text.

SOURCE = b"""int g;
double one(void) { return 1.0; }
double zero(void) { return 0.0; }
double minuszero(void) { return -0.0; }
int iszero(int a) { if (a == 0) return 7; return a; }
int addz(int a, int b) { a += b; if (a == 0) return 1; return a; }
int addl(int a, int b) { a += b; if (a < 0) return 1; return a; }
int count(int *p, int n) { int i; for (i = 0; i < n; i++) { if (p[i] == 3) break; p[i] = 0; } return i; }
void dec(int a) { if (--g == 0) g = a; }
int walk(int a, int b) { while (a) { if (a & 1) b++; else b--; a >>= 1; } return b; }
int step(int n) { int i, j; for (i = 0; i < n; i = j) { j = i + 1; g += j; } return i; }
int near(int, int, int);
int ends(int a, int b) { int c, d; while (a) { c = b + 1; d = b - 1; a = near(c, d, a); } return a; }
/* from -O2 propagation puts the comparison into the branch itself: the
   stored truth value the peephole pass folds is kept without it */
#pragma opt_propagation off
int less(int a, int b, int c) { int t = a < b; if (t) return c; return 0; }
#pragma opt_propagation reset
double acc;
void sum(double *p, int n) { int i; for (i = 0; i < n; i++) acc += p[i] * 2.0; }
int pick(int a, int b) { int r = b; if (a < b) r = 5; return r; }
int tails(int a, int b) { if (a) { b += 3; g = b; } else { b -= 2; g = b; } return b; }
int minusone(void) { return -1; }
void clear(void) { g = 0; }
int times4(int x) { return x << 2; }
double gd;
void negd(void) { gd = -gd; }
void twice(int *p) { *(volatile int *)p = 5; *(volatile int *)p = 5; }
void port(void) { *(volatile int *)0x1234 = 5; *(volatile int *)0x1234 = 5; }
void flip(double *p) { *(volatile double *)p = -*(volatile double *)p; }
void flipplain(double *p) { *p = -*p; }
void castg(void) { *(volatile int *)&g = 5; *(volatile int *)&g = 5; }
int readg(void) { return *(volatile int *)&g + *(volatile int *)&g; }
struct bits { int a : 3; int b : 5; };
void setbits(volatile struct bits *s) { s->a = 1; s->a = 1; }
#pragma new_peepholer on
int readsebx(int a) { int r; __asm { mov eax, ebx } __asm { mov r, eax } return r + a; }
"""




def instructions(body):
    """(bytes as hex, text) of each line of a function body."""
    out = []
    for line in body.splitlines():
        parts = line.split("\t")
        if len(parts) >= 2 and ":" in parts[0]:
            out.append((parts[0].split(":", 1)[1].strip(), " ".join(p.strip() for p in parts[1:]).strip()))
    return out


def encodings_agree(text):
    """Every instruction without a branch target assembles to its bytes."""
    rows = []
    for name in re.findall(r"<(_\w+)>:\n", text):
        for code, asm in instructions(function(text, name)):
            if re.match(r"(j\w+|call|loop\w*)\b", asm) or not asm:
                continue
            # alignment padding, which llvm-mc would write shorter
            if re.fullmatch(r"nop\b.*|lea (\w+), \[\1( \+ eiz(\*1)?)?( \+ 0)?\]", asm):
                continue
            rows.append((code, asm))
    source = "\n".join(asm for _, asm in rows) + "\n"
    proc = subprocess.run(["llvm-mc", "-triple=i386-pc-win32", "-x86-asm-syntax=intel",
                           "-output-asm-variant=1", "-show-encoding"],
                          input=source, capture_output=True, text=True)
    if proc.returncode != 0:
        return f"llvm-mc failed:\n{proc.stderr}"
    found = re.findall(r"encoding: \[([^\]]*)\]", proc.stdout)
    if len(found) != len(rows):
        return f"llvm-mc encoded {len(found)} of {len(rows)} instructions"
    for (code, asm), enc in zip(rows, found):
        want = " ".join(b.strip()[2:] for b in enc.split(","))
        if want != code:
            return f"{asm}: qzcomp wrote {code}, llvm-mc encodes {want}"
    return None


def expect(rows, encodings=False):
    """rows: (function, patterns in order, patterns that must not appear)."""
    def listing(text, name):
        return "\n".join(asm for _, asm in instructions(function(text, name)))

    def check(work, proc):
        text = disassembly(work)
        failed = check_functions(text, rows, listing)
        if failed:
            return failed
        return encodings_agree(text) if encodings else None
    return check


TWO_STORES_OF_G = r"mov\s+dword ptr \[\d+\], 5\n(.*\n)*?\s*mov\s+dword ptr \[\d+\], 5"
TWO_LOADS_OF_G = r", dword ptr \[\d+\]\n(.*\n)*?.*, dword ptr \[\d+\]"
PEEPHOLE = [
    ("_one", [r"fld1\b"], [r"fld\s+qword"]),
    ("_zero", [r"fldz\b"], [r"fld\s+qword"]),
    # FLDZ gives +0.0: the pooled -0.0 keeps its load
    ("_minuszero", [r"fld\s+qword"], [r"fldz"]),
    ("_iszero", [r"test\s+(e..), \1", r"jne"], [r"cmp\s+e.., 0"]),
    # the ADD (of a register or of an argument it reads from memory) leaves
    # the zero flag a TEST would; JL also reads the overflow flag, which the
    # ADD sets and a TEST clears
    ("_addz", [r"add\s+e.., (e..|dword ptr \[[^\]\n]+\])\n\s*jne?\s"], [r"test", r"cmp"]),
    ("_addl", [r"add\s+(e..), (e..|dword ptr \[[^\]\n]+\])\n\s*test\s+\1, \1\n\s*j(l|ge)\s"], []),
    # SETL; TEST; JE: the jump tests the condition itself
    ("_less", [r"setl\s+al", r"jge\s"], [r"test\s"]),
    # FLD of the sum (a global: in memory, where a local or a parameter
    # would stay on the x87 stack from -O2); FADDP ST(1), ST: one FADD from
    # memory
    ("_sum", [r"fmul\s+qword ptr", r"fadd\s+qword ptr"], [r"faddp"]),
    ("_minusone", [r"or\s+eax, -1"], [r"mov\s+eax"]),
    # FLD; FCHS; FSTP of one double: its sign bit flipped in memory
    ("_negd", [r"xor\s+dword ptr \[\d+\], 2147483648"], [r"fchs", r"fld"]),
    # a volatile object through a pointer or at an address: both stores
    # stay, the sign is flipped in a register, the field's unit is read
    # twice; a plain one through a pointer is flipped in memory
    ("_twice", [r"mov\s+dword ptr \[e..\], 5\n(.*\n)*?\s*mov\s+dword ptr \[e..\], 5"], []),
    ("_port", [r"mov\s+dword ptr \[e..\], 5\n(.*\n)*?\s*mov\s+dword ptr \[e..\], 5"], []),
    ("_flip", [r"fld\s+qword", r"fchs", r"fstp\s+qword"], [r"xor"]),
    ("_setbits", [r", byte ptr \[e..\]\n(.*\n)*?.*, byte ptr \[e..\]\n"], []),
    ("_flipplain", [r"xor\s+dword ptr \[e.. \+ 4\], 2147483648"], [r"fchs", r"fld"]),
    # an object named through a volatile lvalue: twice stored, twice read
    ("_castg", [TWO_STORES_OF_G], []),
    ("_readg", [TWO_LOADS_OF_G], []),
    # the two branches end in the same copy and store: a jump and its label
    # share one, at any level
    ("_tails", [r"jmp", r"mov\s+dword ptr \[0\], e.."], [r"mov\s+dword ptr \[0\], e..[\s\S]*mov\s+dword ptr"]),
    # without cmov in the instruction set the branch stays
    ("_pick", [r"jge"], [r"cmov"]),
]

# MOV r1, r2; ADD r1, 1 with dead flags: a value one above or below a
# variable that stays, as the linear allocator leaves it (from -O2 the
# colouring allocator merges the copy away); a variable stepped in its own
# register has no copy to fold
COPIES = [
    ("_step", [r"lea\s+e.., \[e.. \+ 1\]"], []),
    ("_ends", [r"lea\s+e.., \[e.. \+ 1\]", r"lea\s+e.., \[e.. - 1\]"], []),
    ("_count", [r"add\s+e.., 1"], [r"lea\s+e.., \[e.. \+ 1\]"]),
]

UNTOUCHED = [
    ("_tails", [r"mov\s+dword ptr \[0\], e..[\s\S]*mov\s+dword ptr \[0\], e.."], []),
    ("_readsebx", [r"push\s+ebx"], []),
    ("_one", [r"fld\s+qword"], [r"fld1"]),
    ("_negd", [r"fchs"], [r"xor"]),
    ("_flipplain", [r"fchs"], [r"xor"]),
    # (at -O0 the argument is compared in its frame slot)
    ("_iszero", [r"cmp\s+(e..|dword ptr \[[^\]\n]+\]), 0"], [r"test\s+(e..), \1"]),
    ("_addz", [r"(test|cmp)\s"], []),
    # (at -O0 the argument is stepped in its frame slot)
    ("_walk", [r"add\s+(e..|dword ptr \[[^\]\n]+\]), 1"], [r"lea\s+e.., \[e.. [+-] 1\]"]),
    ("_less", [r"setl\s+al", r"(test|cmp)\s", r"je\s"], [r"jge"]),
]

# the store of --g waits for nothing: at -O4 the compare moves up to the
# subtraction; without scheduling the order stays as generated
SCHEDULED = [("_dec", [r"sub\s+eax, 1", r"test\s+eax, eax", r"mov\s+dword ptr \[0\], eax", r"jne?\s"], [])]
IN_ORDER = [("_dec", [r"sub\s+eax, 1", r"mov\s+dword ptr \[0\], eax", r"test\s+eax, eax", r"jne?\s"], [])]


# a jump over a move is a conditional move, its constant from the pool
CMOV = [("_pick", [r"cmovl\s+e.., dword ptr"], [r"jge", r"cmov\w*\s+\w+, \d"])]
# -opt space: a store of 0 is the shorter AND; a shift by 2 stays a shift
SPACE = [("_clear", [r"and\s+dword ptr \[0\], 0"], [r"mov\s"]), ("_times4", [r"shl\s+eax, 2"], [r"lea"])]
# a shift by 2 is an LEA with an index and no base, or two ADDs on the
# Pentium 4
SHIFTS = [("_times4", [r"lea\s+eax, \[4\*eax\]"], [r"shl"])]
SHIFTS_P4 = [("_times4", [r"add\s+eax, eax", r"add\s+eax, eax"], [r"shl", r"lea"])]
# under #pragma new_peepholer the saved EBX that the body only reads keeps
# its slot and loses its PUSH and POP
SAVES = [("_readsebx", [r"sub\s+esp, 8"], [r"push\s+ebx", r"pop\s+ebx"])]


# Value numbering under the pragma: a parameter written and not read before
# the return loses its store and the computation behind it; a volatile
# local keeps its store, and so does a local whose address a call was given
# before it is read again. A local stored and read back with no call
# between is read from the register it was stored from.
# (reloaded takes a product: a sum would update x in its slot, leaving no
# store to forward)
NUMBERING_SOURCE = b"""void use(int *p);
int take(int *p);
int deadparam(int a, int b) { a = b + 1; return b; }
int keepvolatile(int a) { volatile int v; v = a; return a; }
int escaped(int a) { int l = a; use(&l); l = a + 2; use(&l); return a; }
int reloaded(int a) { int x = a + 1, y, z; take(&x); y = x; z = x * y; x = z; return x + take(&x); }
int g;
void castg(void) { *(volatile int *)&g = 5; *(volatile int *)&g = 5; }
int readg(void) { return *(volatile int *)&g + *(volatile int *)&g; }
"""
RELOAD = r"mov\s+dword ptr \[esp\], e..\n(?:(?!call).*\n)*?mov\s+e.., dword ptr \[esp\]"
NUMBERING = [
    ("_deadparam", [r"mov\s+eax, dword ptr \[esp \+ 8\]", r"ret"], [r"lea", r"mov\s+dword ptr"]),
    ("_keepvolatile", [r"mov\s+dword ptr \[esp( \+ \d+)?\], e.."], []),
    ("_escaped", [r"call", r"mov\s+dword ptr \[esp( \+ \d+)?\], e..", r"call"], []),
    ("_reloaded", [r"call", r"mov\s+dword ptr \[esp\], e..", r"call"], [RELOAD]),
    ("_castg", [TWO_STORES_OF_G], []),
    ("_readg", [TWO_LOADS_OF_G], []),
]
# The dead store to the argument stays without value numbering; the reload of
# the local just stored is the known-contents pass's, which runs either way.
NOT_NUMBERED = [("_deadparam", [r"mov\s+dword ptr \[esp \+ 4\], e.."], []),
                ("_reloaded", [r"call", r"mov\s+dword ptr \[esp\], e..", r"call"], [RELOAD])]


def compiled(name, options, rows, encodings=False, source=SOURCE):
    return Case(name=name, argv=["qzcomp", "-c", *options, "t.c", "-o", "t.obj"],
                files={"t.c": source}, check=expect(rows, encodings))


CASES = [
    compiled("peephole rewrites at -O1", ["-O1"], PEEPHOLE + COPIES, encodings=True),
    compiled("peephole rewrites at -O4 on Pentium", ["-O4", "-proc", "Pentium"], PEEPHOLE, True),
    compiled("peephole on PentiumPro", ["-O3", "-proc", "PentiumPro"], PEEPHOLE, True),
    compiled("peephole on Pentium4", ["-O3", "-proc", "Pentium4"], PEEPHOLE, True),
    compiled("peephole on Athlon", ["-O3", "-proc", "Athlon"], PEEPHOLE, True),
    compiled("peephole on K6", ["-O3", "-proc", "K6"], PEEPHOLE, True),
    # at -O2: from -O3 the optimizer already makes the branch a conditional
    # assignment, and the peephole sees no jump
    compiled("conditional moves on PentiumPro", ["-O2", "-proc", "PentiumPro", "-inst", "cmov"], CMOV, True),
    compiled("-opt space", ["-O2", "-opt", "space"], SPACE, True),
    compiled("shifts at -O2", ["-O2"], SHIFTS + SAVES, True),
    compiled("shifts on Pentium4", ["-O3", "-proc", "Pentium4"], SHIFTS_P4 + SAVES, True),
    compiled("-O0 rewrites nothing", ["-O0"], UNTOUCHED),
    compiled("-opt nopeep rewrites nothing", ["-O2", "-opt", "nopeep"], UNTOUCHED),
    compiled("-O4 schedules", ["-O4"], SCHEDULED, encodings=True),
    compiled("-O2 does not schedule", ["-O2"], IN_ORDER),
    compiled("-opt noschedule does not schedule", ["-O4", "-opt", "noschedule"], IN_ORDER),
    compiled("values numbered under the pragma", ["-O2"], NUMBERING, True,
             b"#pragma new_peepholer on\n" + NUMBERING_SOURCE),
    compiled("values numbered under the pragma at -O4", ["-O4"], NUMBERING, True,
             b"#pragma new_peepholer on\n" + NUMBERING_SOURCE),
    # the optimizer's dead stores (from -O2) would remove the store before
    # the code generator sees it
    compiled("no value numbering without the pragma", ["-O2"], NOT_NUMBERED,
             source=b"#pragma opt_dead_assignments off\n" + NUMBERING_SOURCE),
]
