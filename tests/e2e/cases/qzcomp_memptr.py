import os
import struct
import sys

from e2e import Case, Contains, Exact

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qzcomp_data import coff  # noqa: E402

# C++ pointers to members through qzcomp: the data words of member-pointer
# constants in the COFF object (a data member pointer is its offset plus 1,
# a member-function pointer a 12-byte record {adjustment, table offset or -1,
# function}), and the diagnostics of conversions and of member functions
# named without "&".

CPP = "#pragma cplusplus on\n"


def linked_name(symbol):
    """A symbol by its link name: the decorated names are written out in
    the expectations, as the Windows tools spell them."""
    return symbol


def defined(obj):
    _, sections, symbols = coff(obj)
    out = {}
    for s in symbols:
        if s["section"] > 0 and not s["name"].startswith("."):
            sec = sections[s["section"] - 1]
            out.setdefault(linked_name(s["name"]), []).append((sec, sec["data"][s["value"]:]))
    return out


def compiled(name, source, check):
    def run(work, proc):
        if proc.returncode != 0:
            return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
        return check(os.path.join(work, "t.obj"))
    return Case(name=name, argv=["qzcomp", "-c", "t.cpp"], files={"t.cpp": (CPP + source).encode()}, check=run)


def words(expected):
    """Each named datum holds the given first word."""
    def check(obj):
        found = defined(obj)
        for name, value in expected.items():
            if name not in found:
                return f"{name} missing in {sorted(found)}"
            sec, data = found[name][0]
            if data[:4] != struct.pack("<I", value & 0xFFFFFFFF) or sec["relocs"]:
                return f"{name}: {data[:4].hex()} {sec['relocs']}, expected {value:#x}"
        return None
    return check


def member_function_records(expected):
    """The anonymous 12-byte records of the unit, as (words, relocations by
    offset to source names), compared as a sorted list."""
    def check(obj):
        records = []
        for name, places in defined(obj).items():
            for sec, data in places:
                if name.startswith("@") and len(sec["data"]) == 12:
                    relocs = sorted((o, linked_name(s), t) for o, s, t in sec["relocs"])
                    records.append((struct.unpack("<iiI", data[:12]), relocs))
        records.sort()
        return None if records == sorted(expected) else f"records {records}, expected {sorted(expected)}"
    return check


def named_records(expected):
    """Named 12-byte member-function pointers: (words, relocations by offset
    to source names) per object."""
    def check(obj):
        found = defined(obj)
        for name, (values, relocs) in expected.items():
            if name not in found:
                return f"{name} missing in {sorted(found)}"
            sec, data = found[name][0]
            data = data or bytes(12)   # all zero: uninitialized data
            got = (struct.unpack("<iiI", data[:12]), sorted((o, linked_name(s), t) for o, s, t in sec["relocs"]))
            if got != (values, relocs):
                return f"{name}: {got}, expected {(values, relocs)}"
        return None
    return check


CLASSES = ("struct E { int m; int n; };\n"
           "struct C { int m; int n; void f(); virtual void v(); virtual void w(); };\n"
           "struct B { int b; }; struct D : E, B { int d; };\n")

CASES = [
    # The member at offset 0 is 1, so that it differs from the null pointer 0.
    compiled("data member pointers are the offset plus one",
             CLASSES + "int E::*pm = &E::m;\nint E::*pn = &E::n;\nint C::*pc = &C::m;\n"
             "int D::*pd = &D::d;\nint D::*pb = &D::b;\n",
             words({"?pm@@3PQE@@HQ1@": 1, "?pn@@3PQE@@HQ1@": 5, "?pc@@3PQC@@HQ1@": 5, "?pd@@3PQD@@HQ1@": 13, "?pb@@3PQD@@HQ1@": 9})),
    # B lies at offset 8 in D: converting int B::* to int D::* adds it, a null
    # pointer stays null.
    compiled("data member pointers converted to a derived class",
             CLASSES + "int B::*q = &B::b;\nint D::*pq = (int B::*)&B::b;\nint D::*pz = (int B::*)0;\n"
             "int D::*one = 1 ? &D::b : 0;\n",
             words({"?q@@3PQB@@HQ1@": 1, "?pq@@3PQD@@HQ1@": 9, "?one@@3PQD@@HQ1@": 9})),
    compiled("member-function pointer constants are 12-byte records",
             CLASSES + "void g() {\n  void (C::*pf)() = &C::f;\n  void (C::*pv)() = &C::v;\n"
             "  void (C::*pw)() = &C::w;\n}\n",
             member_function_records([((0, -1, 0), [(8, "?f@C@@QAEXXZ", 6)]), ((0, 0, 0), []), ((0, 4, 0), [])])),
    # In data the record is written at once; a function of the base Q, at
    # offset 12 in R, is reached with the adjustment 12.
    compiled("member-function pointers in data",
             CLASSES + "struct Q { void q(); };\nstruct R : E, Q { virtual void r(); };\n"
             "void (C::*pf)() = &C::f;\nvoid (C::*pw)() = &C::w;\nvoid (R::*pq)() = &Q::q;\n"
             "void (R::*pr)() = &R::r;\n",
             named_records({"?pf@@3P8C@@AEXXZQ1@": ((0, -1, 0), [(8, "?f@C@@QAEXXZ", 6)]), "?pw@@3P8C@@AEXXZQ1@": ((0, 4, 0), []),
                            "?pq@@3P8R@@AEXXZQ1@": ((12, -1, 0), [(8, "?q@Q@@QAEXXZ", 6)]), "?pr@@3P8R@@AEXXZQ1@": ((0, 0, 0), [])})),
    Case(name="a conversion through a virtual base is refused",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": (CPP + "struct A { int a; void f(); };\nstruct V : virtual A { int v; };\n"
                          "int A::*pa = &A::a;\nint V::*pv = pa;\nvoid (V::*pf)() = &A::f;\n").encode()},
         status=1, stderr=Exact("t.cpp:5: illegal explicit conversion from 'int A::*' to\nt.cpp:5: 'int V::*'\n"
                                "t.cpp:6: illegal explicit conversion from 'void (A::*)()' to\n"
                                "t.cpp:6: 'void (V::*)()'\n\nErrors caused tool to abort.\n")),
    Case(name="a member function named without & warns once",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": (CPP + "#pragma cpp_extensions off\n"
                          "struct C { void f(); void f(int); void g(); };\n"
                          "void h() {\n  void (C::*a)() = C::g;\n  void (C::*b)(int) = &C::f;\n"
                          "  void (C::*c)(int) = C::f;\n}\n").encode()},
         status=0, stderr=Exact("t.cpp:5: warning: illegal implicit member pointer conversion\n"
                                "t.cpp:7: warning: illegal implicit member pointer conversion\n")),
    Case(name="member pointer diagnostics", argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": (CPP + "struct C { int m; void f(); void f(int); ~C(); static void s() const; };\n"
                          "struct U { int u; };\n"
                          "int C::*pm = &C::m;\nint x = pm == 1;\nvoid k() { void (C::*pf)() = &C::f; }\n"
                          "int y = (&C::f) == 0;\nU u;\nint z = u.*pm;\n").encode()},
         status=1, stderr=Exact("t.cpp:2: illegal use of const/volatile function qualifier sequence\n"
                                "t.cpp:5: illegal operand\n"
                                "t.cpp:7: ambiguous access to overloaded function \n"
                                "t.cpp:9: illegal type\n\nErrors caused tool to abort.\n")),
    # Calls through member-function pointers, .* and ->* and comparisons pass
    # the front end.
    Case(name="member pointers in expressions", argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": (CPP + CLASSES + "int get(C *p, int C::*pm) { return p->*pm + (*p).*pm; }\n"
                          "int call(C *p, C &r, void (C::*pf)()) { (p->*pf)(); (r.*pf)(); return pf != 0; }\n"
                          "int same(void (C::*a)(), void (C::*b)()) { return a == b || !a; }\n"
                          "int base(D *p, int B::*pb) { int D::*pd = pb; return p->*pd + p->*pb; }\n").encode()},
         status=0, stderr=Exact("")),
]
