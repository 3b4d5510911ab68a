import os
import subprocess

from e2e import Case

# Virtual-function tables in qzcomp -c objects, read with llvm-readobj. A
# table goes with the definition of its class's key function (the first
# virtual function that is neither inline nor pure), or, for a class without
# one, to the units that refer to it; a unit that only declares such
# classes writes neither tables, type descriptors nor thunks. (The units that
# define member functions or construct objects are compiled once member
# functions get code; the table contents are checked by the front end's unit
# tests.)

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
    if not any(n.startswith("_use") for n in names):
        return f"the function is missing:\n{text}"
    return None


CASES = [
    Case(name="classes whose key functions are defined elsewhere get no table",
         argv=["qzcomp", "-c", "t.cpp"], files={"t.cpp": (CPP + CLASSES).encode()}, check=no_class_data),
    Case(name="the same with RTTI off",
         argv=["qzcomp", "-c", "t.cpp"], files={"t.cpp": (CPP + "#pragma RTTI off\n" + CLASSES).encode()},
         check=no_class_data),
]
