import os
import struct
import sys

from e2e import Case, Exact

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qzcomp_data import coff  # noqa: E402

# Run-time types in qzcomp objects: the type descriptors ({readable name,
# base table}) and base tables of typeid, and the diagnostics of typeid and
# the named casts. Each failing source ends the compile with status 1 and
# leaves no object.

CPP = "#pragma cplusplus on\n"
TYPE_INFO = "namespace std { class type_info { const char *n; const void *b; }; }\n"


def symbol(sections, symbols, name):
    """The bytes of a defined symbol, and its section's relocations from it
    on, offsets made relative to it."""
    sym = [s for s in symbols if s["name"] == name and s["section"] > 0]
    if len(sym) != 1:
        return None, None
    sec = sections[sym[0]["section"] - 1]
    at = sym[0]["value"]
    return sec["data"][at:], {o - at: target for o, target, _ in sec["relocs"] if o >= at}


def words(data, count):
    return list(struct.unpack_from("<%dI" % count, data))


def compiled(source, check):
    def run(work, proc):
        if proc.returncode != 0:
            return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
        _, sections, symbols = coff(os.path.join(work, "t.obj"))
        return check(sections, symbols)
    return dict(argv=["qzcomp", "-c", "t.cpp"], files={"t.cpp": (CPP + TYPE_INFO + source).encode()}, check=run)


def one_int_descriptor(sections, symbols):
    named = [s for s in symbols if s["name"] == "??_R0H@8~" and s["section"] > 0]
    if len(named) != 1:
        return f"want one defined ??_R0H@8~, got {named}"
    data, relocs = symbol(sections, symbols, "??_R0H@8~")
    if words(data, 2)[1] != 0 or 4 in relocs or 0 not in relocs:
        return f"descriptor words {words(data, 2)}, relocations {relocs}"
    name = relocs[0]
    text, _ = symbol(sections, symbols, name)
    if text is None or not text.startswith(b"int\0"):
        return f"the name {name} holds {text!r}"
    return None


# D : private B, public C; B : public A. The table lists C plainly, then a
# head for B (offset with bit 31, one entry) and A reached from it.
def private_base_table(sections, symbols):
    data, relocs = symbol(sections, symbols, "??_R0?AUD@@@8~")
    if data is None:
        return "no descriptor of D"
    table = relocs.get(4)
    if table is None:
        return f"D's descriptor has no base table: {relocs}"
    body, trelocs = symbol(sections, symbols, table)
    got = words(body, 8)
    want_relocs = {0: "??_R0?AUC@@@8~", 8: "??_R0?AUB@@@8~", 20: "??_R0?AUA@@@8~"}
    if {k: v for k, v in trelocs.items() if k < 32} != want_relocs:
        return f"relocations {trelocs}, want {want_relocs}"
    b_at, c_at = got[3] & 0x7FFFFFFF, got[1]
    if not got[3] & 0x80000000 or got[4] != 1 or got[6] != b_at or got[7] != 0 or c_at == b_at:
        return f"table words {got}"
    return None


def failing(number, text, source, with_type_info=True):
    def check(work, proc):
        err = proc.stderr.decode("latin-1")
        if proc.returncode != 1:
            return f"status {proc.returncode}:\n{err}"
        if text not in err:
            return f"no \"{text}\" (error {number}):\n{err}"
        if os.path.exists(os.path.join(work, "t.obj")):
            return "an object was written"
        return None
    prefix = CPP + (TYPE_INFO if with_type_info else "")
    return Case(name=f"error {number} ({text}): {source.splitlines()[-1]}", argv=["qzcomp", "-c", "t.cpp", "-o", "t.obj"], status=1,
                files={"t.cpp": (prefix + source).encode()}, check=check)


def rtti_off_warns(work, proc):
    err = proc.stderr.decode("latin-1")
    if proc.returncode != 0 or "RTTI option is disabled" not in err:
        return f"status {proc.returncode}:\n{err}"
    if not os.path.exists(os.path.join(work, "t.obj")):
        return "no object"
    return None


# With reg_class_allocs, new passes the allocation and the class's
# descriptor to __register_classobj before the constructor runs.
def registered(sections, symbols):
    targets = [t for sec in sections for _, t, _ in sec["relocs"]]
    for name in ("___register_classobj", "??_R0?AUK@@@8~"):
        if name not in targets:
            return f"nothing refers to {name}: {targets}"
    if not [s for s in symbols if s["name"] == "??_R0?AUK@@@8~" and s["section"] > 0]:
        return "the descriptor is not defined"
    text = [sec for sec in sections if any(t == "___register_classobj" for _, t, _ in sec["relocs"])][0]
    order = [t for _, t, _ in sorted(text["relocs"])]
    if order.index("___register_classobj") > order.index("??0K@@QAE@XZ"):
        return f"registered after construction: {order}"
    return None


CLASSES = "struct P { virtual ~P(); };\nstruct Q : P {};\nstruct N { int n; };\nstruct M : N {};\n"

CASES = [
    Case(name="typeid(int) twice in a unit: one static descriptor naming \"int\"",
         **compiled("const std::type_info &f() { return typeid(int); }\n"
                    "const std::type_info &g(int i) { return typeid(i); }\n", one_int_descriptor)),
    Case(name="a private base with public bases gets a head, the public base a plain entry",
         **compiled("struct A { int a; };\nstruct B : A { int b; };\nstruct C { int c; };\n"
                    "struct D : private B, public C { int d; };\n"
                    "const std::type_info &f() { return typeid(D); }\n", private_base_table)),
    Case(name="reg_class_allocs registers each new object with its class's descriptor",
         **compiled("#pragma reg_class_allocs on\nstruct K { int k; K(); };\nK *f() { return new K; }\n", registered)),
] + [
    # Casts that keep or add qualifiers, or take them away with const_cast,
    # draw nothing.
    Case(name=f"no diagnostic: {source}", argv=["qzcomp", "-c", "t.cpp", "-o", "t.obj"],
         files={"t.cpp": (CPP + TYPE_INFO + CLASSES + "void f(int *p, const int *cp, int **pp, int *const *cpp, P *pp2,"
                          " const P *cp2, int &r, const int &cr) { " + source + "; }\n").encode()},
         stderr=Exact(""))
    for source in ("const int *a = static_cast<const int *>(p)", "int *const *b = static_cast<int *const *>(pp)",
                   "const int &c = static_cast<const int &>(r)", "const volatile int *d = reinterpret_cast<const volatile int *>(cp)",
                   "int *e = const_cast<int *>(cp)", "int **g = const_cast<int **>(cpp)", "int &h = const_cast<int &>(cr)",
                   "const Q *i = dynamic_cast<const Q *>(cp2)", "const void *j = dynamic_cast<const void *>(cp2)",
                   "const P *k = static_cast<const P *>(pp2)", "long l = reinterpret_cast<long>(cp)")
] + [
    Case(name=f"typeid and dynamic_cast with RTTI off ({how}) warn only",
         argv=["qzcomp"] + option + ["-c", "t.cpp", "-o", "t.obj"],
         files={"t.cpp": (CPP + pragma + TYPE_INFO + CLASSES +
                          "const std::type_info &f() { return typeid(int); }\n"
                          "Q *g(P *p) { return dynamic_cast<Q *>(p); }\n").encode()},
         check=rtti_off_warns)
    for how, option, pragma in (("pragma", [], "#pragma RTTI off\n"), ("option", ["-RTTI", "off"], ""))
] + [
    failing(15, "'(' expected", "void f() { typeid; }\n"),
    failing(15, "'(' expected", "int f() { return static_cast<int> 1; }\n"),
    failing(16, "')' expected", "int f() { return static_cast<int>(1; }\n"),
    failing(37, "illegal use of incomplete struct/union/class", "struct I;\nstruct J;\nJ *f(I *p) { return dynamic_cast<J *>(p); }\n"),
    failing(41, "undefined identifier '::std::type_info'", "void f() { typeid(int); }\n", with_type_info=False),
    failing(43, "not an lvalue", "void f() { const_cast<int &>(1); }\n"),
    failing(65, "illegal type cast", CLASSES + "M *f(N *p) { return dynamic_cast<M *>(p); }\n"),
    failing(65, "illegal type cast", CLASSES + "int *f(P *p) { return dynamic_cast<int *>(p); }\n"),
    failing(65, "illegal type cast", "int *f(const long *p) { return const_cast<int *>(p); }\n"),
    failing(65, "illegal type cast", "double f(int *p) { return reinterpret_cast<double>(p); }\n"),
    failing(65, "illegal type cast", "int f() { return static_cast<int x>(1); }\n"),
    failing(132, "'>' expected", "int f() { return static_cast<int)(1); }\n"),
    failing(148, "illegal explicit conversion from 'int *' to", "double *f(int *p) { return static_cast<double *>(p); }\n"),
    failing(159, "constness casted away", "int *f(const int *p) { return static_cast<int *>(p); }\n"),
    failing(159, "constness casted away", "int **f(int *const *p) { return reinterpret_cast<int **>(p); }\n"),
    failing(159, "constness casted away", CLASSES + "Q *f(const P *p) { return dynamic_cast<Q *>(p); }\n"),
]
