from e2e import Case, Exact

# Integral constant expressions through qzcomp's syntax check, as
# compile-time assertions: a false condition gives a negative array bound and
# "illegal constant expression", so a table of true ones compiles silently.

ASSERTIONS = [
    "1<<3==8",
    "(1 & 2 == 2) == 1",          # == binds before &
    "10-3-2 == 5",                # left-associative
    "C == 3",                     # enumerators built from earlier ones
    "0x7fffffff + 1 < 0",         # signed overflow wraps in 32 bits
    "(unsigned)0xffffffff + 1 == 0",
    "(-1 < 0u ? -1 : 1) == 1",    # the int converts to unsigned
    "-1L > 0UL",
    "-5 / 2 == -2 && -5 % 2 == -1",
    "1u << 31 == 0x80000000u",
    "-8 >> 1 == -4",
    "(unsigned long)-1 == 0xffffffff",  # long is 32 bits
    "!(0 && 1/0)",                # the dead operand is not evaluated
]


def assertions():
    lines = ["enum { A = 2, B = A * 3, C = B - A - 1 };"]
    lines += [f"typedef char t{i}[({e})*2-1];" for i, e in enumerate(ASSERTIONS)]
    return ("\n".join(lines) + "\n").encode()


def compiled(name, source, stderr="", status=0):
    return Case(name=name, argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.c"], files={"t.c": source},
                status=status, stderr=Exact(stderr))


CASES = [
    compiled("true compile-time assertions compile silently", assertions()),
    compiled("a false one gives a negative bound", b"typedef char t[(1 + 1 == 3)*2-1];\n",
             "t.c:1: illegal constant expression\n\nErrors caused tool to abort.\n", status=1),
    compiled("division by zero in a constant warns", b"enum { E = 1/0 };\n", "t.c:1: warning: division by 0\n"),
]
