import atexit
import os
import re
import shutil
import struct
import subprocess
import tempfile

from e2e import Case, Contains, Exact

# Identical-code folding on the objects of both compilers, and the COFF
# symbol table of an image: what the folded image holds, what the map
# reports, and that the programs still run.

LINK = ["qzlink", "-nostdlib", "-nodefaultlibs", "-subsystem", "console"]
CLANG = ["clang", "--target=i686-pc-windows-msvc", "-ffunction-sections", "-c"]

# Pairs of functions chosen to fold or not. The result is 100 when every
# call gave the right value; 1 is added when two folded functions share an
# address.
FOLD_C = r"""
int calls;
int seed = 3;
static int helper(int x) { calls++; return x + 1; }
static int helperB(int x) { calls++; return x + 1; }
int other(int x) { return x - 1; }
int eq1(int x) { return helper(x) * 3 + 7; }
int eq2(int x) { return helperB(x) * 3 + 7; }
int diff1(int x) { return helper(x) * 3 + 7; }
int diff2(int x) { return other(x) * 3 + 7; }
const char *s1(void) { return "alpha"; }
const char *s2(void) { return "bravo"; }
int odd1(int x);
int even1(int x) { return x ? odd1(x - 1) : 1; }
int odd1(int x) { return x ? even1(x - 1) : 0; }
int odd2(int x);
int even2(int x) { return x ? odd2(x - 1) : 1; }
int odd2(int x) { return x ? even2(x - 1) : 0; }
static int pg(int x);
static int pg2(int x);
static int pf(int x) { return x ? pg(x - 1) + 1 : 0; }
static int pg(int x) { return x ? pf(x - 1) + 2 : 0; }
static int pf2(int x) { return x ? pg2(x - 1) + 1 : 0; }
static int pg2(int x) { return x ? pg2(x - 1) + 2 : 0; }
int sw1(int x) { switch (x) { case 0: return 4; case 1: return 7; case 2: return 9; case 3: return 12;
                              case 4: return 1; case 5: return 33; default: return other(x); } }
int sw2(int x) { switch (x) { case 0: return 4; case 1: return 7; case 2: return 9; case 3: return 12;
                              case 4: return 1; case 5: return 33; default: return other(x); } }
int mainCRTStartup(void)
{
    int r = 0;
    int (*volatile a)(int) = eq1;
    int (*volatile b)(int) = eq2;
    if (a == b) r |= 1;
    if (a(2) != 16 || b(3) != 19) r |= 2;
    if (diff1(2) != 16 || diff2(2) != 10) r |= 4;
    if (s1()[0] != 'a' || s2()[0] != 'b') r |= 8;
    if (even1(10) != 1 || even2(7) != 0 || odd1(3) != 1 || odd2(4) != 0 || pf(4) != 6 || pf2(4) != 7) r |= 16;
    if (sw1(3) != 12 || sw2(5) != 33 || sw2(9) != 8) r |= 32;
    if (calls != 3 || seed != 3) r |= 64;
    return r + 100;
}
"""
# pf2 and pg2 look like pf and pg while their cycles are followed, but pg2
# calls itself where pg calls pf: they must not fold.
# Folded → kept, by COMDAT key. The compiler's switch tables are its own
# constant data; clang's share one .rdata section at different offsets.
FOLD_PAIRS = {"_helperB": "_helper", "_eq2": "_eq1", "_diff1": "_eq1", "_even2": "_even1", "_odd2": "_odd1"}
FOLD_PAIRS_QZ = dict(FOLD_PAIRS, _sw2="_sw1")

# Repeated definitions (inline functions) against plain ones.
INLINE_CPP = r"""
inline int tri(int x) { return x * 3 + 1; }
inline int triB(int x) { return x * 3 + 1; }
int five(int x) { return x * 5 + 2; }
int fiveB(int x) { return x * 5 + 2; }
extern "C" int mainCRTStartup() { return tri(1) + triB(2) + five(1) + fiveB(2) + 64; }
"""
# qzcomp generates inline functions after the function that needs them, the
# last one needed first: calling triB first puts tri first, as clang does.
INLINE_QZ_CPP = INLINE_CPP.replace("tri(1) + triB(2)", "triB(2) + tri(1)")

# The same pair of functions in two objects: the jump crosses modules.
XA_C = r"""
int xb(int x);
static int sa(int x) { return x * 9 + 4; }
int xa(int x) { return sa(x) - 1; }
int mainCRTStartup(void) { int (*volatile p)(int) = xa, (*volatile q)(int) = xb; return p(1) + q(2) + (p == q); }
"""
XB_C = "static int sb(int x) { return x * 9 + 4; }\nint xb(int x) { return sb(x) - 1; }\n"
CROSS_PAIRS = {"_xb": "_xa", "_sb": "_sa"}

# Identical bytes loading two words of one constant section through two
# static labels: different targets, no fold. The result is 1 + 16 * 2.
LABELS_S = r"""
    .text
    .globl _mainCRTStartup
_mainCRTStartup:
    call _fa
    movl %eax, %ecx
    call _fb
    shll $4, %eax
    addl %ecx, %eax
    ret
    .section .rdata,"dr"
_t1: .long 1
_t2: .long 2
    .section .text$fa,"xr",one_only,_fa
    .globl _fa
_fa: movl _t1, %eax
    ret
    .section .text$fb,"xr",one_only,_fb
    .globl _fb
_fb: movl _t2, %eax
    ret
"""

# Two chains of identical functions, each calling the next, far longer than
# a comparison may follow; all but the last share one hash.
CHAIN_LENGTH = 3000


def _chain_asm():
    lines = ["    .text", "    .globl _mainCRTStartup", "_mainCRTStartup:", "    call _fA0", "    call _fB0", "    ret"]
    for side in "AB":
        for i in range(CHAIN_LENGTH):
            name = f"_f{side}{i}"
            lines += [f'    .section .text$f{side}{i},"xr",one_only,{name}', f"    .globl {name}", f"{name}:"]
            lines += [f"    call _f{side}{i + 1}", "    ret"] if i + 1 < CHAIN_LENGTH else ["    movl $42, %eax",
                                                                                         "    ret"]
    return "\n".join(lines) + "\n"


def _run(command, cwd):
    subprocess.run(command, cwd=cwd, check=True, capture_output=True)


def _files():
    work = tempfile.mkdtemp(prefix="qz-e2e-fold-")
    try:
        for name, text in (("fold.c", FOLD_C), ("inline.cpp", INLINE_CPP), ("chain.s", _chain_asm()), ("xa.c", XA_C),
                           ("xb.c", XB_C), ("labels.s", LABELS_S)):
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
        _run(CLANG + ["fold.c", "-o", "fold_cl.obj"], work)
        _run(CLANG + ["inline.cpp", "-o", "inline_cl.obj"], work)
        _run(CLANG + ["xa.c", "-o", "xa_cl.obj"], work)
        _run(CLANG + ["xb.c", "-o", "xb_cl.obj"], work)
        for name in ("chain", "labels"):
            _run(["llvm-mc", "-triple", "i386-pc-win32", "-filetype=obj", name + ".s", "-o", name + ".obj"], work)
        files = {}
        for name in ("fold_cl.obj", "inline_cl.obj", "chain.obj", "xa_cl.obj", "xb_cl.obj", "labels.obj"):
            with open(os.path.join(work, name), "rb") as f:
                files[name] = f.read()
        return files
    finally:
        shutil.rmtree(work)


F = _files()
WINEPREFIX = tempfile.mkdtemp(prefix="qz-e2e-wine-")
atexit.register(shutil.rmtree, WINEPREFIX, True)


def _read(work, name, mode="r"):
    with open(os.path.join(work, name), mode) as f:
        return f.read()


def _tool(work, *argv):
    return subprocess.run(list(argv), cwd=work, check=True, capture_output=True, text=True).stdout


def runs_under_wine(name, status):
    def check(work, proc):
        env = {"PATH": os.environ["PATH"], "HOME": os.environ.get("HOME", "/tmp"), "WINEDEBUG": "-all",
               "WINEPREFIX": WINEPREFIX}
        run = subprocess.run(["wine", name], cwd=work, env=env, capture_output=True, timeout=240)
        if run.returncode != status:
            return f"wine {name}: exit status {run.returncode}, expected {status}\n{run.stderr.decode('latin-1')}"
        return None
    return check


def all_of(*checks):
    def check(work, proc):
        for c in checks:
            why = c(work, proc)
            if why:
                return why
        return None
    return check


def _map_sizes(text):
    """COMDAT key → (image address, size) from the section part of a map."""
    sizes = {}
    for m in re.finditer(r"^([0-9a-f]{8}) ([0-9a-f]{8}) \.text .*\((.+)\)$", text, re.M):
        sizes[m.group(3)] = (int(m.group(1), 16), int(m.group(2), 16))
    return sizes


def _map_pairs(text):
    return {m.group(2): (int(m.group(1), 16), m.group(4), int(m.group(3), 16)) for m in re.finditer(
        r"^merged\t\(0x([0-9a-f]{8})\) [^:]*:(.+)\ninto\t\(0x([0-9a-f]{8})\) [^:]*:(.+)$", text, re.M)}


def folded(exe, unfolded_map, pairs, kind):
    """The map of `exe` reports exactly `pairs` and their saving, and each
    folded function is a 5-byte jump to the copy it was folded into."""
    def check(work, proc):
        text = _read(work, exe + ".iMAP")
        got = _map_pairs(text)
        if {k: v[1] for k, v in got.items()} != pairs:
            return f"folded pairs {sorted((k, v[1]) for k, v in got.items())}, expected {sorted(pairs.items())}"
        before = _map_sizes(_read(work, unfolded_map))
        saved = sum(before[k][1] - 5 for k in pairs)
        head = f"\nCode folding results ({kind}):\nMerged {len(pairs)} functions, saved {saved} bytes\n\n"
        if head not in text:
            return f"map lacks {head!r}\n{text[text.find('Code folding'):]}"
        disasm = _tool(work, "llvm-objdump", "-d", "--no-show-raw-insn", exe)
        after = _map_sizes(text)
        for name, (address, kept, into) in got.items():
            if after[name] != (address, 5) or after[kept][0] != into:
                return f"{name}: map places it at {after[name]}, its copy {kept} at {after[kept]}"
            if not re.search(rf"^\s*{address:x}:\s+jmp\s+0x{into:x}\b", disasm, re.M):
                return f"no jmp 0x{into:x} at 0x{address:x}"
        return None
    return check


def same_file(a, b):
    def check(work, proc):
        x, y = bytearray(_read(work, a, "rb")), bytearray(_read(work, b, "rb"))
        for data in (x, y):
            pe = struct.unpack_from("<I", data, 0x3C)[0]
            data[pe + 8:pe + 12] = bytes(4)
        return None if x == y else f"{a} and {b} differ"
    return check


def coff_symbols(exe):
    """Every function and datum the map names by its COMDAT key is in the
    image's symbol table at the address the map gives; the header says
    symbols are there and the checksum still holds."""
    def check(work, proc):
        # The section part of the map gives each COMDAT's key and address.
        keys = {m.group(2): int(m.group(1), 16) for m in re.finditer(
            r"^([0-9a-f]{8}) [0-9a-f]{8} \.\w+ .*\((_\w+)\)$", _read(work, exe + ".iMAP"), re.M)}
        for tool in (["llvm-nm"], ["llvm-objdump", "-t"]):
            out = _tool(work, *tool, exe)
            if tool[0] == "llvm-nm":
                listed = {m.group(2): int(m.group(1), 16) for m in re.finditer(r"^([0-9a-f]{8}) \w (\S+)$", out, re.M)}
            else:
                sections = [int(m.group(1), 16) for m in re.finditer(
                    r"^\s*\d+ \.\w+\s+[0-9a-f]+ ([0-9a-f]+)", _tool(work, "llvm-objdump", "-h", exe), re.M)]
                listed = {m.group(3): sections[int(m.group(1)) - 1] + int(m.group(2), 16) for m in re.finditer(
                    r"^\[\s*\d+\]\(sec\s+(\d+)\).* 0x([0-9a-f]{8}) (\S+)$", out, re.M)}
            if set(keys) - set(listed) or any(listed[k] != keys[k] for k in keys):
                return f"{tool[0]} gives\n{out}\nthe map\n{keys}"
            if not {"_eq2", "_helper", "_seed", "_sw2"} <= set(listed):
                return f"{tool[0]}: symbols missing\n{out}"
        data = bytearray(_read(work, exe, "rb"))
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        pointer, count = struct.unpack_from("<II", data, pe + 12)
        characteristics = struct.unpack_from("<H", data, pe + 22)[0]
        if not pointer or not count or characteristics & 0x8:
            return f"symbol table at {pointer:#x}, {count} symbols, characteristics {characteristics:#x}"
        stored = struct.unpack_from("<I", data, pe + 24 + 64)[0]
        data[pe + 24 + 64:pe + 24 + 68] = bytes(4)
        s = 0
        for i in range(0, len(data), 2):
            s = (s & 0xFFFF) + data[i] + (data[i + 1] << 8 if i + 1 < len(data) else 0)
            s += s >> 16
        if stored != (s & 0xFFFF) + len(data):
            return f"checksum {stored:#x}, expected {(s & 0xFFFF) + len(data):#x}"
        return None
    return check


# The compiler's objects are made in the case, by the built compiler; the
# inline functions are kept as calls, so that their bodies are emitted.
QZ_OBJECTS = {"fold_qz.obj": ("fold.c", FOLD_C), "inline_qz.obj": ("inline.cpp", INLINE_QZ_CPP),
              "xa_qz.obj": ("xa.c", XA_C), "xb_qz.obj": ("xb.c", XB_C)}
QZ_FLAGS = {"inline_qz.obj": "-inline off "}


def _object(name):
    """The files a case needs for the object, and the command that makes it
    (none for clang's, which are made once)."""
    if name in QZ_OBJECTS:
        source, text = QZ_OBJECTS[name]
        return {source: text.encode()}, f"qzcomp -c {QZ_FLAGS.get(name, '')}{source} -o {name} && "
    return {name: F[name]}, ""


def _fold_cases(maker, pairs):
    obj = f"fold_{maker}.obj"
    files, make = _object(obj)
    plain = make + " ".join(LINK + ["-map", "-o", "plain.exe", obj])
    cases = [
        Case(name=f"-fold all on {maker} objects: the pairs fold, the rest stays, the program runs",
             argv=["sh", "-c", plain + " && " + " ".join(LINK + ["-fold", "all", "-map", "-o", "f.exe", obj])],
             files=files, stderr=Exact(""),
             check=all_of(folded("f.exe", "plain.exe.iMAP", pairs, "any functions"), runs_under_wine("f.exe", 100))),
        Case(name=f"-fold multidefs leaves {maker}'s C functions as they are",
             argv=["sh", "-c", plain + " && " + " ".join(LINK + ["-fold", "multidefs", "-map", "-o", "m.exe", obj])],
             files=files, stderr=Exact(""),
             check=all_of(same_file("plain.exe", "m.exe"), folded("m.exe", "plain.exe.iMAP", {}, "multidef functions"))),
    ]
    inline = f"inline_{maker}.obj"
    inline_files, make_inline = _object(inline)
    # Both compilers decorate C++ names alike.
    tri, five = "?triB@@YAHH@Z", "?fiveB@@YAHH@Z"
    for kind, option, folds in (("multidef functions", "multidefs", [tri]), ("any functions", "all", [tri, five])):
        cases.append(Case(
            name=f"-fold {option} on {maker}'s C++ folds {len(folds)} of the two pairs",
            argv=["sh", "-c", make_inline + " ".join(LINK + ["-fold", option, "-map", "-o", "i.exe", inline])],
            files=inline_files, stderr=Exact(""),
            expect_files={"i.exe.iMAP": Contains(
                f"Code folding results ({kind}):\nMerged {len(folds)} functions",
                *[f"{name}\ninto\t" for name in folds])},
            check=runs_under_wine("i.exe", 94)))
    xa, make_a = _object(f"xa_{maker}.obj")
    xb, make_b = _object(f"xb_{maker}.obj")
    objects = [f"xa_{maker}.obj", f"xb_{maker}.obj"]
    cases.append(Case(
        name=f"-fold all across two of {maker}'s objects",
        argv=["sh", "-c", make_a + make_b + " ".join(LINK + ["-map", "-o", "plain.exe"] + objects) + " && "
              + " ".join(LINK + ["-fold", "all", "-map", "-o", "x.exe"] + objects)],
        files=dict(xa, **xb), stderr=Exact(""),
        check=all_of(folded("x.exe", "plain.exe.iMAP", CROSS_PAIRS, "any functions"), runs_under_wine("x.exe", 33))))
    return cases


CASES = _fold_cases("qz", FOLD_PAIRS_QZ) + _fold_cases("cl", FOLD_PAIRS) + [
    Case(name="lld-link's build of clang's objects runs as the folded one",
         argv=["lld-link", "/nologo", "/entry:mainCRTStartup", "/subsystem:console", "/nodefaultlib", "/safeseh:no",
               "/opt:noicf", "/out:l.exe", "fold_cl.obj"],
         files={"fold_cl.obj": F["fold_cl.obj"]}, check=runs_under_wine("l.exe", 100)),
    Case(name="-msg verbose notes what folding saved",
         argv=LINK + ["-fold", "all", "-msg", "verbose", "-o", "f.exe", "inline_cl.obj"],
         files={"inline_cl.obj": F["inline_cl.obj"]},
         stdout=Contains("### qzlink Linker Note:\n#   Code folding removed 2 function copies and saved ")),
    Case(name="two static labels in one section are two targets",
         argv=LINK + ["-fold", "all", "-map", "-o", "t.exe", "labels.obj"], files={"labels.obj": F["labels.obj"]},
         stderr=Exact(""), expect_files={"t.exe.iMAP": Contains("Merged 0 functions, saved 0 bytes\n")},
         check=runs_under_wine("t.exe", 33)),
    Case(name="chains of calls longer than a comparison follows still link and run",
         argv=LINK + ["-fold", "all", "-map", "-o", "c.exe", "chain.obj"], files={"chain.obj": F["chain.obj"]},
         stderr=Exact(""),
         expect_files={"c.exe.iMAP": Contains(f"merged\t", f":_fB{CHAIN_LENGTH - 1}\ninto\t")},
         check=runs_under_wine("c.exe", 42)),
    Case(name="COFF_SYMBOLS: the image's symbols stand where the map puts them",
         argv=["sh", "-c", _object("fold_qz.obj")[1] + " ".join(
             LINK + ["-fold", "all", "-map", "-checksum", "-addcommand", "/COFF_SYMBOLS", "-o", "s.exe", "fold_qz.obj"])],
         files=_object("fold_qz.obj")[0], stderr=Exact(""),
         check=all_of(coff_symbols("s.exe"), runs_under_wine("s.exe", 100))),
]
