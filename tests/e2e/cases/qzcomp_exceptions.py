import os
import re

from e2e import Case, Exact

# C++ exceptions in the compiler's own model: the syntax errors of try
# blocks, throw expressions and exception specifications, and the tables
# the compiler writes for the unwinder, as the dumper decodes them.

CPP = "#pragma cplusplus on\n"


def refused(name, body, stderr, args=()):
    """Bad input: the message at its line, exit status 1 and no object."""
    def run(work, proc):
        if os.path.exists(os.path.join(work, "t.obj")):
            return "an object was written"
        return None
    return Case(name=name, argv=["qzcomp", "-c", "-msgstyle", "gcc", *args, "t.cpp"],
                files={"t.cpp": (CPP + body).encode()},
                status=1, stderr=Exact(stderr + "\nErrors caused tool to abort.\n"), check=run)


CASES = [
    refused("a try block with C++ exceptions off",
            "int f(int x) {\n  try { x++; } catch (...) { }\n  return x;\n}\n",
            "t.cpp:3: exception handling option is disabled\n", ("-Cpp_exceptions", "off")),
    refused("a throw with C++ exceptions off",
            "void f(int x) {\n  if (x)\n    throw x;\n}\n",
            "t.cpp:4: exception handling option is disabled\n", ("-Cpp_exceptions", "off")),
    refused("a try block under the Microsoft model with C++ exceptions off",
            "int f(int x) {\n  try { x++; } catch (...) { }\n  return x;\n}\n",
            "t.cpp:3: exception handling option is disabled\n", ("-exceptions", "ms", "-Cpp_exceptions", "off")),
    refused("a try block without a handler",
            "int f() {\n  try { return 1; }\n  return 0;\n}\n",
            "t.cpp:4: 'catch' expected\n"),
    refused("a redeclaration with another exception specification",
            "void f() throw(int);\nvoid f() throw(long) {}\n",
            "t.cpp:3: exception specification list mismatch\n"),
    refused("a redeclaration that drops the exception specification",
            "void f() throw();\nvoid f() {}\n",
            "t.cpp:3: exception specification list mismatch\n"),
    Case(name="specifications that list the same types in another order agree",
         argv=["qzcomp", "-c", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": (CPP + "void g() throw(int, long);\nvoid g() throw(long, int, int) {}\n").encode()},
         stderr=Exact("")),
]


# Two locals with destructors: the calls made while only the first lives
# share the tail of the chain of the calls made while both live.
TABLES = (CPP + "struct K { K(int); ~K(); };\nvoid use(int);\n"
          "void f() {\n  K a(1);\n  use(1);\n  K b(2);\n  use(2);\n}\n"
          "int leaf(int x) { return x + 1; }\n"
          "int g(int x) {\n  try { use(x); } catch (int e) { return e; } catch (...) { return -1; }\n  return 0;\n}\n")


def tables(work, proc):
    text = proc.stdout.decode("latin-1") + proc.stderr.decode("latin-1")
    if proc.returncode != 0:
        return f"qzcomp or the dump failed:\n{text}"
    if "WARNING" in text:
        return f"the dumper could not decode a table\n{text}"
    # f: the chain at use(2) is b then a, two 10-byte records from offset 0;
    # the calls made while only a lives point at a's record inside it.
    f = text[:text.index("code_length")]
    sites = re.findall(r"call site: 0x[0-9a-f]{8}  action offset: 0x([0-9a-f]{8})", f)
    if sorted(set(sites)) != ["00000000", "0000000a"]:
        return f"expected call sites at the chain and inside it, found {sites}\n{text}"
    if "action: 0x0001 \t(DESTROYLOCAL)" not in f or "action: 0x8001 \t(DESTROYLOCAL)" not in f:
        return f"expected a record inside its chain and one ending it\n{text}"
    # leaf makes no call: a flags byte saying so and its code length, and no
    # directory entry.
    if "register_mask  = 0x01 (no actions )\ncode_length" not in text:
        return f"no table of a function without calls\n{text}"
    # g: the handlers in order, then the function's own call sites.
    if "CATCHBLOCK" not in text or text.count("CATCHBLOCK") < 2:
        return f"expected the two handlers of g\n{text}"
    if text.count("*** EXCEPTION TABLE (.exc$BBB") != 2:
        return f"expected directory entries for f and g only\n{text}"
    return None


CASES += [
    Case(name="action chains share tails, call sites point into them, leaf functions have no entry",
         argv=["sh", "-c", "qzcomp -c t.cpp && qzlink -dis -show exceptions t.obj"],
         files={"t.cpp": TABLES.encode()}, check=tables),
]


# A function none of whose calls can raise an exception cannot raise one
# either: calls of it need no call site, calls of anything else do.
QUIET = (CPP + "struct K { K(int); ~K(); };\nvoid use(int);\nvoid (*hook)(int);\n"
         "int quiet(int x) { return x * 2; }\nint calm(int x) { return quiet(x) + 1; }\n"
         "void f() {\n  K a(1);\n  quiet(1);\n  calm(2);\n  use(3);\n  hook(4);\n}\n")


def quiet_calls(work, proc):
    text = proc.stdout.decode("latin-1") + proc.stderr.decode("latin-1")
    if proc.returncode != 0:
        return f"qzcomp or the dump failed:\n{text}"
    f = text[text.index('GLOBAL_CODE "?f@@YAXXZ"'):]
    sites = re.findall(r"call site: 0x[0-9a-f]{8}", f)
    if len(sites) != 2:
        return f"expected call sites for use and the pointer only, found {sites}\n{text}"
    if "call site:" in text[:text.index('GLOBAL_CODE "?f@@YAXXZ"')]:
        return f"a function without actions has call sites\n{text}"
    return None


CASES += [
    Case(name="calls of functions that cannot throw get no call site",
         argv=["sh", "-c", "qzcomp -c t.cpp && qzlink -dis -show exceptions t.obj"],
         files={"t.cpp": QUIET.encode()}, check=quiet_calls),
]


# A temporary built before anything else of its statement runs gets a
# statement of its own and a plain destroy action; one built only when an
# operand of && runs keeps its flag. A specification lists its types and
# the handler of unexpected exceptions, unless the function cannot throw.
SPLIT = (CPP + "struct K { K(int); ~K(); int get() const; };\nvoid use(int);\n"
         "int f(int x) {\n  use(K(1).get());\n  if (x && K(2).get())\n    return 1;\n  return 0;\n}\n"
         "void g(int x) throw(int, K) { use(x); }\nint h(int x) throw() { return x + 1; }\n")


def split_tables(work, proc):
    text = proc.stdout.decode("latin-1") + proc.stderr.decode("latin-1")
    if proc.returncode != 0 or "WARNING" in text:
        return f"qzcomp or the dump failed:\n{text}"
    tables = re.findall(r"\*\*\* EXCEPTION TABLE \(\.rdata #\d+\) \*\*\*(.*?)code_length", text, re.S)
    if len(tables) != 3:
        return f"expected the tables of f, g and h\n{text}"
    f, g, h = tables
    if "(DESTROYLOCAL)" not in f or "(DESTROYLOCALCOND)" not in f:
        return f"expected a plain and a flagged temporary in f\n{text}"
    if "specs: 0x00000002" not in g or "'H'" not in g or "'!?AUK@@!'" not in g or "(ACTIVECATCHBLOCK)" not in g:
        return f"expected g's specification of int and K and its handler's call\n{text}"
    if "no actions" not in h:
        return f"h cannot throw and needs no specification\n{text}"
    return None


CASES += [
    Case(name="temporaries built first get plain actions; specifications list their types",
         argv=["sh", "-c", "qzcomp -c t.cpp && qzlink -dis -show exceptions t.obj"],
         files={"t.cpp": SPLIT.encode()}, check=split_tables),
]
