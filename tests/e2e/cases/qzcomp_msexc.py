import os
import re
import subprocess

from e2e import Case, Exact

# C++ exceptions under the Microsoft run time (`-exceptions ms`): the
# function tables qzcomp writes (FuncInfo, unwind map, try-block map and
# handler arrays, each block sized 32 + 8 states + 20 try blocks + 16
# handlers) and the throw information's catchable types, read back with
# llvm-objdump and llvm-readobj.

CPP = "#pragma cplusplus on\n"

TABLES = CPP + """struct K { K(int); ~K(); };
struct E { int v; };
void use(int);
void plain() { K a(1); use(1); K b(2); use(2); }
int nested(int x) {
  try {
    K a(1);
    try { use(x); } catch (int) { use(7); return 1; }
  } catch (E &e) { use(e.v); return e.v; } catch (...) { return 3; }
  return 0;
}
int twice(int x) {
  try { use(x); } catch (int) { x = 1; }
  try { use(x); } catch (int) { x = 2; }
  return x;
}
"""


def blocks(dump):
    """The words of every .data$x section in an llvm-objdump -s dump."""
    found = []
    for m in re.finditer(r"Contents of section \.data\$x:\n((?: [0-9a-f]{4} .*\n)+)", dump):
        data = b""
        for line in m.group(1).splitlines():
            for group in line.split()[1:5]:
                if re.fullmatch(r"[0-9a-f]+", group):
                    data += bytes.fromhex(group)
        found.append([int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data) - 3, 4)])
    return found


def signed(v):
    return v - (1 << 32) if v >= 1 << 31 else v


def function_tables(work, proc):
    if proc.returncode != 0:
        return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
    obj = os.path.join(work, "t.obj")
    dump = subprocess.run(["llvm-objdump", "-s", "-r", obj], capture_output=True, text=True).stdout
    sections = subprocess.run(["llvm-readobj", "--sections", obj], capture_output=True, text=True).stdout
    tables = blocks(dump)
    if len(tables) != 3:
        return f"expected one table per function, found {len(tables)}\n{dump}"
    sizes = [int(s) for s in re.findall(r"Name: \.data\$x.*?RawDataSize: (\d+)", sections, re.S)]
    shapes = {}
    for words in tables:
        if words[0] != 0x19930520:
            return f"magic {words[0]:#x}\n{dump}"
        states, tries = words[1], words[3]
        handlers = [words[(32 + 8 * states) // 4 + 5 * t + 3] for t in range(tries)]
        expected = 32 + 8 * states + 20 * tries + 16 * sum(handlers)
        if 4 * len(words) != expected:
            return f"a block of {4 * len(words)} bytes for {states} states, {handlers} handlers\n{dump}"
        if expected not in sizes:
            return f"llvm-readobj shows sizes {sizes}, none {expected}\n{sections}"
        shapes[tuple(handlers)] = (states, words)
    # plain: two states, the second unwinding into the first; no try map.
    if () not in shapes:
        return f"no table without try blocks: {shapes}"
    states, words = shapes[()]
    if states != 2 or words[4] != 0 or [signed(words[8]), signed(words[10])] != [-1, 0]:
        return f"plain's table {words}\n{dump}"
    if not re.search(r"RELOCATION RECORDS FOR \[\.data\$x\]:\nOFFSET.*\n00000008 ", dump):
        return f"the unwind map's word is not relocated\n{dump}"
    # nested: the inner block (one handler) first, inside the outer's range.
    if (1, 2) not in shapes:
        return f"nested try blocks not innermost first: {list(shapes)}"
    states, words = shapes[(1, 2)]
    base = (32 + 8 * states) // 4
    inner, outer = words[base:base + 5], words[base + 5:base + 10]
    if not (outer[0] < inner[0] <= inner[1] < inner[2] <= outer[1] < outer[2]):
        return f"inner {inner} does not lie in outer {outer}"
    # twice: separate states and handler lists for the same caught type.
    if (1, 1) not in shapes:
        return f"no table of two blocks in sequence: {list(shapes)}"
    states, words = shapes[(1, 1)]
    base = (32 + 8 * states) // 4
    first, second = words[base:base + 5], words[base + 5:base + 10]
    if first[0] == second[0] or first[4] == second[4]:
        return f"the blocks in sequence share a state or a handler list: {first} {second}"
    return None


THROWS = CPP + """struct A { int a; };
struct B : A { int b; };
struct C : A { int c; };
struct D : B, C { int d; };
struct V { int v; };
struct W : virtual V { int w; };
struct P : private A { int p; };
void ambiguous() { throw D(); }
void virtually() { throw W(); }
void privately() { throw P(); }
void pointer(D *d) { throw d; }
"""


def catchable_types(work, proc):
    if proc.returncode != 0:
        return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
    obj = os.path.join(work, "t.obj")
    names = subprocess.run(["llvm-nm", obj], capture_output=True, text=True).stdout
    symbols = subprocess.run(["llvm-readobj", "--symbols", obj], capture_output=True, text=True).stdout
    dump = subprocess.run(["llvm-objdump", "-s", "-r", obj], capture_output=True, text=True).stdout
    # An ambiguous base is not catchable; a private one neither.
    for wanted in ("__CTA3?AUD@@", "__CTA2?AUW@@", "__CTA1?AUP@@", "__CTA4PAUD@@", "__TI3?AUD@@"):
        if wanted not in names:
            return f"no {wanted} in\n{names}"
    if re.search(r"__CT\?\?_R0\?AUA@@@8", names):
        return f"the ambiguous or private base A is catchable\n{names}"
    # A thrown object's virtual base lies at a fixed offset in it.
    m = re.search(r"__CT\?\?_R0\?AUV@@@84(\d+)", names)
    if not m or int(m.group(1)) == 0:
        return f"the virtual base V is not listed at its offset\n{names}"
    # A pointer keeps to the bases at fixed places and adds void*.
    if "__CT??_R0PAX@84" not in names or "__CT??_R0PAUB@@@84" not in names:
        return f"the pointer's catchable types are missing\n{names}"
    # Two units throwing one type each keep a copy: any one will do.
    for name in ("__TI3?AUD@@", "__CTA3?AUD@@", "__CT??_R0?AUD@@@820", "??_R0?AUD@@@8"):
        block = symbols[symbols.find("Name: " + name + "\n"):]
        section = re.search(r"Section: (\S+) \((\d+)\)", block)
        if not section:
            return f"no section for {name}\n{symbols}"
        selection = re.search(r"Section: " + re.escape(section.group(1)) + r"[^}]*?Selection: (\w+)", symbols, re.S)
        if not selection or selection.group(1) != "Any":
            return f"{name} is no COMDAT that picks any copy\n{symbols}"
    if ".?AUD@@" not in dump:
        return f"the type descriptor lacks the decorated name\n{dump}"
    return None


CASES = [
    Case(name="function tables: states, try blocks innermost first, handler arrays, sizes",
         argv=["qzcomp", "-c", "-exceptions", "ms", "t.cpp"], files={"t.cpp": TABLES.encode()},
         check=function_tables),
    Case(name="throw information lists public unambiguous bases, virtual ones at their offset, as COMDATs",
         argv=["qzcomp", "-c", "-exceptions", "ms", "t.cpp"], files={"t.cpp": THROWS.encode()},
         check=catchable_types),
]

# Registers do not survive the run time's entry into a handler: a register
# variable of a function with a try block lives on the stack, and says so.
REGISTER = CPP + """#pragma warn_possunwant on
void use(int);
int f(int y) {
  register int r = y;
  try { use(r); } catch (...) { r++; }
  return r;
}
"""

CASES += [
    Case(name="a register variable of a function with a try block is forced to the stack, with a warning",
         argv=["qzcomp", "-c", "-msgstyle", "gcc", "-exceptions", "ms", "t.cpp"], files={"t.cpp": REGISTER.encode()},
         stderr=Exact("t.cpp:8: warning: register variable 'r' forced to stack due to Microsoft \n"
                      "t.cpp:8: warning: exception handling\n")),
]
