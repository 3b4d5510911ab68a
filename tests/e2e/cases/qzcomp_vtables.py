import os
import subprocess

from e2e import Case

# Virtual-function tables in qzcomp -c objects, read with llvm-readobj. A
# table goes with the definition of its class's key function (the first
# virtual function that is neither inline nor pure), or, for a class without
# one, to the units that refer to it; a unit that only declares such
# classes writes neither tables, type descriptors nor thunks. The unit that
# defines the key function writes the table: its header (the type
# descriptor and 0, or two zero words with RTTI off), then one DIR32
# relocation a slot, a pure slot 0 without one.

CPP = "#pragma cplusplus on\n"

CLASSES = """struct A { virtual int f(); virtual int g() = 0; virtual int h(); int x; };
struct B { virtual int b(); virtual ~B(); int y; };
struct C : A, B { int f(); int b(); };
struct P { virtual void p() = 0; };
int use(C *c) { return c->x + c->y; }
"""


def symbols(path):
    out = subprocess.run(["llvm-readobj", "--symbols", "--relocations", path], capture_output=True, text=True)
    if out.returncode != 0:
        return None, out.stdout + out.stderr
    return [l.split("Name: ", 1)[1] for l in out.stdout.splitlines() if "Name: " in l], out.stdout


def no_class_data(work, proc):
    if proc.returncode != 0:
        return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
    names, text = symbols(os.path.join(work, "t.obj"))
    if names is None:
        return "llvm-readobj:\n" + text
    made = [n for n in names if n.startswith("??_7") or n.startswith("??_R0") or n.startswith("@")]
    if made:
        return f"class data written: {made}\n{text}"
    if not any(n == "?use@@YAHPAUC@@@Z" for n in names):
        return f"the function is missing:\n{text}"
    return None


KEYED = """struct A { virtual int f(); virtual int g() = 0; virtual int h(); int x; };
int A::f() { return 1; }
int A::h() { return 3; }
"""


def table(expected_relocs):
    def check(work, proc):
        if proc.returncode != 0:
            return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
        out = subprocess.run(["llvm-objdump", "-s", "-r", "-j", ".rdata", os.path.join(work, "t.obj")],
                             capture_output=True, text=True)
        relocs = sorted(tuple(l.split()[:3]) for l in out.stdout.splitlines() if "IMAGE_REL_I386" in l)
        data = "".join(w for l in out.stdout.splitlines() if l.startswith(" 00")
                       for w in l.split()[1:5] if len(w) == 8 and all(c in "0123456789abcdef" for c in w))
        if relocs != expected_relocs:
            return f"relocations {relocs}, expected {expected_relocs}\n{out.stdout}"
        if data[:40] != "0" * 40:
            return f"the table's bytes are not all zero before relocation:\n{out.stdout}"
        return None
    return check


# (Without C++ exceptions: the functions' exception tables are read-only
# data of their own.)
CASES = [
    Case(name="a table with RTTI off: a zero header, two slots relocated, the pure slot 0",
         argv=["qzcomp", "-Cpp_exceptions", "off", "-c", "t.cpp"], files={"t.cpp": (CPP + "#pragma RTTI off\n" + KEYED).encode()},
         check=table([("00000008", "IMAGE_REL_I386_DIR32", "?f@A@@UAEHXZ"),
                      ("00000010", "IMAGE_REL_I386_DIR32", "?h@A@@UAEHXZ")])),
    Case(name="a table with RTTI on: the header names the type descriptor",
         argv=["qzcomp", "-Cpp_exceptions", "off", "-c", "t.cpp"], files={"t.cpp": (CPP + KEYED).encode()},
         check=table([("00000000", "IMAGE_REL_I386_DIR32", "??_R0?AUA@@@8~"),
                      ("00000008", "IMAGE_REL_I386_DIR32", "?f@A@@UAEHXZ"),
                      ("00000010", "IMAGE_REL_I386_DIR32", "?h@A@@UAEHXZ")])),
    Case(name="classes whose key functions are defined elsewhere get no table",
         argv=["qzcomp", "-c", "t.cpp"], files={"t.cpp": (CPP + CLASSES).encode()}, check=no_class_data),
    Case(name="the same with RTTI off",
         argv=["qzcomp", "-c", "t.cpp"], files={"t.cpp": (CPP + "#pragma RTTI off\n" + CLASSES).encode()},
         check=no_class_data),
]
