import atexit
import os
import re
import shutil
import subprocess
import tempfile

import e2e
from e2e import Case, Exact, function

# Structured exceptions: the misuses of __try, __leave and the exception
# functions, each at its line with no object, and the scope table and try
# level stores of the functions qzcomp writes (read back with llvm-objdump).

DECLS = "unsigned long _exception_code(void);\nvoid *_exception_info(void);\nvoid g(void);\n"
DECL_LINES = 3


def refused(name, body, stderr, source="t.c"):
    """Bad input: the message at its line, exit status 1 and no object."""
    def run(work, proc):
        if os.path.exists(os.path.join(work, "t.obj")):
            return "an object was written"
        return None
    prefix = "#pragma cplusplus on\n" if source.endswith(".cpp") else ""
    return Case(name=name, argv=["qzcomp", "-c", "-msgstyle", "gcc", source],
                files={source: (prefix + DECLS + body).encode()},
                status=1, stderr=Exact(stderr + "\nErrors caused tool to abort.\n"), check=run)


def at(line, text, source="t.c"):
    """The message at `line` of the body (after the declarations)."""
    offset = DECL_LINES + (1 if source.endswith(".cpp") else 0)
    where = f"{source}:{line + offset}: "
    # gcc-style messages break after 80 columns, each part at its line.
    if len(where + text) > 80:
        cut = text.rfind(" ", 0, 80 - len(where)) + 1
        return where + text[:cut] + "\n" + where + text[cut:] + "\n"
    return where + text + "\n"


OUTSIDE = "illegal use of structured exception handling keyword outside of __try statement"

CASES = [
    refused("a __try without a handler",
            "int f(void) {\n  __try { g(); }\n  return 0;\n}\n",
            at(3, "'__except' or '__finally' expected")),
    refused("a C++ try block and a __try in one function",
            "int f(int x) {\n  try { g(); } catch (...) { }\n  __try { g(); } __finally { x++; }\n  return x;\n}\n",
            at(3, "cannot mix structured exception handling and C++ exception handling", "t.cpp"), "t.cpp"),
    refused("a __try and then a C++ try block in one function",
            "int f(int x) {\n  __try { g(); } __finally { x++; }\n  try { g(); } catch (...) { }\n  return x;\n}\n",
            at(3, "cannot mix structured exception handling and C++ exception handling", "t.cpp"), "t.cpp"),
    refused("a switch with a case inside a __finally's guarded body and one outside",
            "int f(int x) {\n  switch (x) {\n  case 0:\n    __try {\n    case 1:\n      g();\n"
            "    } __finally { x++; }\n  }\n  return x;\n}\n",
            at(2, "illegal multiway transfer out of __try...__finally statement")),
    refused("the exception code outside a filter or handler",
            "unsigned long f(void) {\n  __try { g(); } __finally { }\n  return _exception_code();\n}\n",
            at(3, OUTSIDE)),
    refused("the exception code in a termination handler",
            "unsigned long f(void) {\n  unsigned long c = 0;\n  __try { g(); } __finally {\n"
            "    c = _exception_code();\n  }\n  return c;\n}\n",
            at(4, OUTSIDE)),
    refused("the exception information in an __except handler's body",
            "void *f(void) {\n  void *p = 0;\n  __try { g(); } __except (1) {\n    p = _exception_info();\n"
            "  }\n  return p;\n}\n",
            at(4, OUTSIDE)),
    refused("__leave outside any __try",
            "void f(int x) {\n  if (x)\n    __leave;\n  g();\n}\n",
            at(3, OUTSIDE)),
    refused("__leave in a local class's member function inside a __try",
            "void f(void) {\n  __try {\n    struct L { void m() { __leave; } };\n    g();\n  } __finally { g(); }\n}\n",
            at(3, OUTSIDE, "t.cpp"), "t.cpp"),
    refused("__leave in a __try/__except not nested in a __try/__finally",
            "void f(int x) {\n  __try {\n    if (x)\n      __leave;\n    g();\n  } __except (1) { }\n}\n",
            at(4, "illegal use of __leave in __try...__except statement")),
    refused("a computed goto whose targets lie inside a __finally's guarded body and outside it",
            "int f(int k) {\n  void *t[2];\n  t[0] = &&in;\n  t[1] = &&out;\n  __try {\n    goto *t[k];\n"
            "  in:\n    g();\n  } __finally { k++; }\nout:\n  return k;\n}\n",
            at(6, "illegal multiway transfer out of __try...__finally statement")),
    Case(name="__leave in a __try/__except inside a __try/__finally's guarded body is accepted",
         argv=["qzcomp", "-c", "-msgstyle", "gcc", "t.c"],
         files={"t.c": (DECLS + "void f(int x) {\n  __try {\n    __try {\n      if (x)\n        __leave;\n"
                        "      g();\n    } __except (1) { }\n  } __finally { g(); }\n}\n").encode()},
         stderr=Exact("")),
]


# Two sibling levels, the second holding a nested __finally, then a third
# sibling whose filter reads the exception code.
TABLE = DECLS + """int f(int x) {
  __try { g(); } __except (1) { x = 1; }
  __try {
    __try { g(); } __finally { x += 2; }
  } __except (_exception_code() == 5) { x = 3; }
  return x;
}
"""


def words(dump, section):
    """The 32-bit little-endian words of `section` in an llvm-objdump -s dump."""
    m = re.search(r"Contents of section " + re.escape(section) + r":\n((?: [0-9a-f]{4} .*\n)+)", dump)
    if not m:
        return None
    data = b""
    for line in m.group(1).splitlines():
        for group in line.split()[1:5]:
            if re.fullmatch(r"[0-9a-f]+", group):
                data += bytes.fromhex(group)
    return [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data) - 3, 4)]


def scope_table(work, proc):
    if proc.returncode != 0:
        return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
    obj = os.path.join(work, "t.obj")
    dump = subprocess.run(["llvm-objdump", "-s", "-r", "-h", obj], capture_output=True, text=True).stdout
    table = words(dump, ".data$x")
    if table is None:
        return f"no scope table in\n{dump}"
    if len(table) != 9:
        return f"expected three 12-byte entries, found {table}\n{dump}"
    enclosing = [table[0], table[3], table[6]]
    if enclosing != [0xFFFFFFFF, 0xFFFFFFFF, 1]:
        return f"enclosing levels {enclosing}, expected -1, -1 and 1\n{dump}"
    if table[7] != 0:
        return f"the __finally entry has a filter {table[7]:#x}\n{dump}"
    # The filters and handlers are code addresses relocated against the
    # function: two per __except entry, one for the __finally entry.
    relocs = re.search(r"RELOCATION RECORDS FOR \[\.data\$x\]:\nOFFSET.*\n((?:[0-9a-f]{8} .*\n)+)", dump)
    offsets = re.findall(r"^([0-9a-f]{8}) IMAGE_REL_I386_DIR32\s+\.text$", relocs.group(1) if relocs else "", re.M)
    if [int(o, 16) for o in offsets] != [4, 8, 16, 20, 32]:
        return f"relocations at {offsets}\n{dump}"
    # Read-only data, associated with the function's code.
    sections = subprocess.run(["llvm-readobj", "--sections", obj], capture_output=True, text=True).stdout
    block = sections[sections.find("Name: .data$x"):]
    block = block[:block.find("}", block.find("Characteristics"))]
    if "IMAGE_SCN_MEM_WRITE" in block or "IMAGE_SCN_LNK_COMDAT" not in block:
        return f"the table's section is not read-only associated data\n{block}"
    # The try level: each body's level stored before it, and the enclosing
    # level stored where it ends and where its handlers begin.
    code = function(e2e.disassembly(work, relocations=True), "_f")
    levels = [int(v) for v in re.findall(r"mov\s+dword ptr \[ebp - 4\], (\d+)", code)]
    levels = [v - (1 << 32) if v >= 1 << 31 else v for v in levels]
    for level in (0, 1, 2, -1):
        if level not in levels:
            return f"no store of try level {level}: {levels}\n{code}"
    if levels[:2] != [0, -1]:
        return f"the first body's level and its end: {levels}\n{code}"
    return None


CASES.append(Case(name="the scope table and the try level stores",
                  argv=["qzcomp", "-c", "t.c", "-o", "t.obj"], files={"t.c": TABLE.encode()},
                  check=scope_table, timeout=30))


# The run time calls a filter and a __finally block as subroutines and keeps
# its own state in EBX, ESI and EDI across the call (Wine's frame handler
# shows it for filters only): a block whose code writes any of them pushes
# it at its entry, the scope table's address, and pops it before its return.
KEPT = DECLS + """volatile int g1 = 1, g2 = 2, g3 = 3, g4 = 4, g5 = 5, g6 = 6, g7 = 7, g8 = 8;
int f(int k) {
  int r = 0;
  __try {
    __try { g(); } __finally {
      r += (g1 * g2 + g3 * g4) * (g5 * g6 + g7 * g8) + (g1 * g3 + g2 * g4) * (g6 * g8 + g5 * g7);
    }
  } __except (((g1 * g4 + g3 * g2) * (g5 * g8 + g7 * g6) - (g1 * g3 + g2 * g4) * (g6 * g8 + g5 * g7)) > k) {
    r = -1;
  }
  return r;
}
"""
CALLEE_SAVED = {"ebx": "ebx", "bx": "ebx", "bl": "ebx", "bh": "ebx", "esi": "esi", "si": "esi",
                "edi": "edi", "di": "edi"}


def runtime_registers_kept(work, proc):
    if proc.returncode != 0:
        return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
    dump = subprocess.run(["llvm-objdump", "-s", os.path.join(work, "t.obj")], capture_output=True, text=True).stdout
    table = words(dump, ".data$x")
    if table is None or len(table) != 6:
        return f"expected two 12-byte scope entries, found {table}\n{dump}"
    code = function(e2e.disassembly(work), "_f")
    listing = [(int(m.group(1), 16), m.group(2), (m.group(3) or "").split(",")[0].strip())
               for m in re.finditer(r"^\s*([0-9a-f]+):[0-9a-f ]*\t(\S+)(?:\t(.*))?$", code, re.M)]
    saved = 0
    for name, entry in (("the filter", table[1]), ("the __finally block", table[5])):
        start = next((n for n, row in enumerate(listing) if row[0] == entry), None)
        end = next((n for n in range(start or 0, len(listing)) if listing[n][1] == "ret"), None)
        if start is None or end is None:
            return f"{name} at {entry:#x} has no code or no return\n{code}"
        block = listing[start:end]
        pushes = []
        while len(pushes) < len(block) and block[len(pushes)][1] == "push" and block[len(pushes)][2] in CALLEE_SAVED:
            pushes.append(block[len(pushes)][2])
        pops = []  # from the return back: the last pop gives back the first push
        while len(pops) < len(block) - len(pushes) and block[-1 - len(pops)][1] == "pop":
            pops.append(block[-1 - len(pops)][2])
        written = {CALLEE_SAVED[dest] for _, op, dest in block[len(pushes):len(block) - len(pops)]
                   if dest in CALLEE_SAVED and op not in ("cmp", "test", "push")}
        if set(pushes) != written or pops != pushes:
            return f"{name} writes {sorted(written)}, pushes {pushes} and pops {pops[::-1]}\n{code}"
        saved += len(pushes)
    if not saved:
        return f"neither block writes EBX, ESI or EDI, so the case shows nothing\n{code}"
    return None


CASES.append(Case(name="filters and __finally blocks give back the EBX, ESI and EDI they write",
                  argv=["qzcomp", "-c", "-O2", "t.c", "-o", "t.obj"], files={"t.c": KEPT.encode()},
                  check=runtime_registers_kept, timeout=30))


# Run under Wine: a computed goto out of guarded bodies leaves them as a
# goto would, the termination handlers running first, whether its label
# table is built in the function or is a static one; so does an assembler
# jump, conditional or not. (clang refuses such jumps, so the output is
# written out here.)
RUNTIME = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "runtime")
MINGW = "/usr/i686-w64-mingw32/lib"
WINEPREFIX = tempfile.mkdtemp(prefix="qz-e2e-wine-")
atexit.register(shutil.rmtree, WINEPREFIX, True)

COMPUTED = """int printf(const char *, ...);
int trace;
int local(int k) {
  void *t[2];
  t[0] = &&a;
  t[1] = &&b;
  __try {
    __try { trace++; goto *t[k]; } __finally { trace += 10; }
  } __finally { trace += 100; }
a:
  return 1;
b:
  return 2;
}
int fixed(int k) {
  static void *t[] = { &&a, &&b };
  __try { trace += 1000; goto *t[k]; } __except (1) { trace = -1; }
a:
  return 3;
b:
  return 4;
}
int viaAsm(int k) {
  trace = 0;
  __try {
    trace++;
    __asm { mov eax, k
            test eax, eax
            jnz out }
  } __finally { trace += 10; }
  trace += 1000;
out:
  return trace;
}
int main(void) {
  int r = local(1);
  printf("%d %d\\n", r, trace);
  r = fixed(0);
  printf("%d %d\\n", r, trace);
  printf("%d %d\\n", viaAsm(1), viaAsm(0));
  return 0;
}
"""


def runs(name, source, output):
    objects = []
    script = []
    for file in ("start.c", "stack_alloc.s", "longlong.c", "clear.c", "seh_entry.s"):
        script.append(f"clang --target=i686-pc-windows-msvc -c '{RUNTIME}/{file}' -o {file}.obj")
        objects.append(f"{file}.obj")
    for level in ("-O0", "-O2"):
        script.append(f"qzcomp -c -gccext on {level} t.c -o t.obj")
        script.append("qzlink -nostdlib -nodefaultlibs -subsystem console -main _mainCRTStartup -o t.exe t.obj "
                      + " ".join(objects) + f" {MINGW}/libmsvcrt.a {MINGW}/libkernel32.a")
        script.append("wine t.exe | tr -d '\\r'")
    return Case(name=name, argv=["sh", "-c", " && ".join(script)], files={"t.c": source.encode()},
                env={"WINEPREFIX": WINEPREFIX, "WINEDEBUG": "-all"}, stdout=Exact(output), timeout=240)


CASES.append(runs("computed and assembler jumps out of guarded bodies run their termination handlers", COMPUTED,
                  "2 111\n3 1111\n11 1011\n" * 2))
