import os
import sys

from e2e import Absent, Case, Contains

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qzcomp_calls import expect  # noqa: E402

# Variable-length arrays in the object code qzcomp writes: an array whose
# declaration runs once per call takes stack, one inside a loop (or after a
# label a jump can come back to) the runtime's heap block, released at every
# exit of its scope; and the declarations that may not have such a type.

USE = b"void use(int *p);\n"


def compiled(name, source, check, args=()):
    return Case(name=name, argv=["qzcomp", "-dialect", "c99", *args, "-c", "t.c", "-o", "t.obj"],
                files={"t.c": USE + source}, check=check)


def refused(name, source, line):
    return Case(name=name, argv=["qzcomp", "-dialect", "c99", "-msgstyle", "gcc", "-c", "t.c", "-o", "t.obj"],
                files={"t.c": source}, status=1,
                stderr=Contains(f"t.c:{line}: variable length array types can only be used in local or function"),
                expect_files={"t.obj": Absent()})


ONCE = b"void f(int n) { int a[n]; use(a); }\n"
RELEASED_IN_LOOP = b"int g(int *);\nvoid f(int n) { int a[n]; for (;;) if (g(a)) return; }\n"

CASES = [
    compiled("an array outside every loop is stack", ONCE,
             expect("_f", r"__stack_alloc", absent=[r"___vla_alloc", r"___vla_free"])),
    compiled("with exceptions on the stack array drops its release", b"#pragma exceptions on\n" + ONCE,
             expect("_f", r"__stack_alloc", absent=[r"___vla_alloc", r"___vla_free"])),
    compiled("an array in a loop body is allocated and released on each pass",
             b"void f(int n) { for (int i = 0; i < 9; i++) { int a[n]; use(a); } }\n",
             expect("_f", r"___vla_alloc\n(.*\n)*.*___vla_free", absent=[r"__stack_alloc"])),
    compiled("an array after a label is heap: a jump back runs it again",
             b"void f(int n) { back:; int a[n]; use(a); if (n--) goto back; }\n",
             expect("_f", r"___vla_alloc", absent=[r"__stack_alloc"])),
    compiled("a stack array released inside a loop is not freed there", RELEASED_IN_LOOP,
             expect("_f", r"__stack_alloc", absent=[r"___vla_free"])),
    compiled("with exceptions on too", b"#pragma exceptions on\n" + RELEASED_IN_LOOP,
             expect("_f", r"__stack_alloc", absent=[r"___vla_free"])),
    compiled("without stack allocation the array lowers ESP in line", b"#pragma disable_stackalloc on\n" + ONCE,
             expect("_f", r"sub\s+esp, e..", absent=[r"__stack_alloc", r"___vla_alloc"])),
    refused("an array at file scope", b"int n;\nint a[n];\n", 2),
    refused("a static array in a block", b"void f(int n) {\n  static int a[n];\n}\n", 2),
    refused("an extern array in a block", b"void f(int n) {\n  extern int a[n];\n}\n", 2),
]
