import os
import struct
import sys

from e2e import Case

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qzcomp_data import coff  # noqa: E402

# Direct-to-SOM classes in qzcomp objects: the ClassData the run-time fills
# (24 bytes and a word per method entry), the 112-byte class description
# (SCI) with its description record and pooled tables, and the diagnostics
# of SOM classes and pragmas. Each failing source ends the compile with
# status 1 and leaves no object.

HEADER = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "runtime", "somobj.hh"),
              "rb").read()
CPP = b"#pragma cplusplus on\n"


def symbol(sections, symbols, name):
    """The bytes of a defined symbol and its section's relocations from it
    on, offsets relative to it."""
    sym = [s for s in symbols if s["name"] == name and s["section"] > 0]
    if len(sym) != 1:
        return None, None
    sec = sections[sym[0]["section"] - 1]
    at = sym[0]["value"]
    return sec["data"][at:], {o - at: t for o, t, _ in sec["relocs"] if o >= at}


def compiled(source, check):
    def run(work, proc):
        if proc.returncode != 0:
            return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
        _, sections, symbols = coff(os.path.join(work, "t.obj"))
        return check(lambda name: symbol(sections, symbols, name))
    return dict(argv=["qzcomp", "-c", "t.cpp", "-o", "t.obj"], files={"t.cpp": CPP + HEADER + source.encode()},
                check=run)


def sci_tables(find, cls):
    """The SCI's relocations and the bytes of its description record and of
    each pooled table it points to, by SCI offset."""
    data, relocs = find("_" + cls + "SCI")
    if data is None:
        return None, "no SCI"
    if len(data) < 112 or struct.unpack_from("<I", data, 0)[0] != 0x46:
        return None, f"SCI starts {data[:8].hex()}"
    tables = {}
    for offset, target in relocs.items():
        if offset < 112:
            tables[offset] = (target, find(target)[0])
    return tables, None


COUNTER = """
class Counter : virtual public SOMObject {
#pragma SOMReleaseOrder(add, get, reset)
public:
    virtual void add(Environment *ev, long n);
    virtual long get(Environment *ev);
    virtual void reset(Environment *ev);
    long total;
};
#pragma SOMClassVersion(Counter, 2, 3)
void Counter::add(Environment *, long) {}
long Counter::get(Environment *) { return 0; }
void Counter::reset(Environment *) {}
"""


def counter_layout(find):
    data, relocs = find("_CounterClassData")
    if data is None:
        return "no ClassData"
    # Three entries: 24 + 12 bytes, the description in word 1, the methods
    # from offset 24 on.
    if len(data) < 36 or any(data[:36]):
        return f"ClassData {data[:40].hex()}"
    want = {4: "_CounterSCI", 24: "?add@Counter@@UAEXPAUEnvironment@@J@Z",
            28: "?get@Counter@@UAEJPAUEnvironment@@@Z", 32: "?reset@Counter@@UAEXPAUEnvironment@@@Z"}
    got = {o: t for o, t in relocs.items() if o < 36}
    if got != want:
        return f"ClassData relocations {got}"
    tables, error = sci_tables(find, "Counter")
    if error:
        return error
    if sorted(tables) != [4, 12, 16, 52, 56, 64, 68, 72, 76]:
        return f"SCI words relocated: {sorted(tables)}"
    if tables[16][0] != "_CounterDLLD":
        return f"SCI word 4 names {tables[16][0]}"
    if tables[4][0] != "_CounterClassData":
        return f"SCI word 1 names {tables[4][0]}"
    ancestors, arel = find(tables[12][0])
    if arel.get(0) != "_SOMObjectClassData":
        return f"ancestors {arel}"
    # Alignment 4 (the long member) has code 2.
    record = tables[52][1]
    fields = struct.unpack_from("<IIIHHHHHH", record, 0)
    if fields != (2, 3, 1, 2, 3, 1, 0, 0, 0):
        return f"description record {fields}"
    if not tables[56][1].startswith(b"Counter\0"):
        return f"class name {tables[56][1][:8]!r}"
    if tables[64][1][:8] != bytes(8):
        return f"ancestor versions {tables[64][1][:8].hex()}"
    if tables[68][1][:2] != b"\x00\x00":
        return f"method states {tables[68][1][:2].hex()}"
    # add: this, ev, n; get and reset: this, ev; no flags, so no codes.
    if tables[72][1][:6] != bytes([3, 0x07, 2, 0x05, 2, 0x07]):
        return f"method signatures {tables[72][1][:6].hex()}"
    if not tables[76][1].startswith(b"add\0get\0reset\0"):
        return f"method names {tables[76][1][:16]!r}"
    return None


# f and g are introduced; somPrintSelf is SOMObject's, overridden here and
# kept in the release order: an override and an inherited entry.
DERIVED = """
class A : virtual public SOMObject {
#pragma SOMReleaseOrder(f, g, somPrintSelf)
public:
    virtual void f(Environment *ev, long double x);
    virtual int g(Environment *ev, float y, short s);
    void somPrintSelf();
};
void A::f(Environment *, long double) {}
int A::g(Environment *, float, short) { return 0; }
void A::somPrintSelf() {}
"""


def derived_layout(find):
    data, relocs = find("_AClassData")
    if data is None:
        return "no ClassData"
    got = {o: t for o, t in relocs.items() if o < 36}
    if got != {4: "_ASCI", 24: "?f@A@@UAEXPAUEnvironment@@O@Z", 28: "?g@A@@UAEHPAUEnvironment@@MF@Z"}:
        return f"ClassData relocations {got} (the inherited slot stays 0)"
    tables, error = sci_tables(find, "A")
    if error:
        return error
    if sorted(tables) != [4, 8, 12, 16, 52, 56, 64, 68, 72, 76, 80, 84]:
        return f"SCI words relocated: {sorted(tables)}"
    _, orel = find(tables[8][0])
    if orel.get(0) != "?somPrintSelf@A@@QAEXXZ" and not str(orel.get(0, "")).startswith("?somPrintSelf@A@@"):
        return f"override procs {orel}"
    fields = struct.unpack_from("<IIIHHHHHH", tables[52][1], 0)
    # No data members: alignment 1, code 0.
    if fields[3:] != (0, 3, 1, 0, 1, 1):
        return f"description record {fields}"
    if tables[68][1][:2] != b"\x00\x30":
        return f"method states {tables[68][1][:2].hex()}"
    # f: long double (8 bytes here) sets flags 4 and 8, code 9; g: float
    # sets 4 and 2, short 1; codes two to a byte, `this` left out.
    if tables[72][1][:7] != bytes([3, 0xC7, 0xC9, 4, 0x75, 0xC8, 0x30]):
        return f"method signatures {tables[72][1][:7].hex()}"
    if struct.unpack_from("<HHH", tables[80][1], 0) != (0, 1, 2):
        return f"override table {tables[80][1][:6].hex()}"
    if struct.unpack_from("<HHH", tables[84][1], 0) != (0, 2, 2):
        return f"inherited-method table {tables[84][1][:6].hex()}"
    return None


NEW_DELETE = """
class Counter : virtual public SOMObject {
#pragma SOMReleaseOrder(add)
public:
    virtual void add(Environment *ev, long n);
};
void Counter::add(Environment *, long) {}
Counter *make() { return new Counter(); }
void drop(Counter *c) { delete c; }
"""


def new_delete_calls(find):
    # make passes the ClassData's address and calls the creation function;
    # drop calls the release function and nothing else.
    _, make = find("?make@@YAPAVCounter@@XZ")
    _, drop = find("?drop@@YAXPAVCounter@@@Z")
    if make is None or drop is None:
        return "make or drop missing"
    if sorted(make.values()) != ["_CounterClassData", "_somNewObjectInstance"]:
        return f"make refers to {make}"
    if list(drop.values()) != ["_somReleaseObjectReference"]:
        return f"drop refers to {drop}"
    return None


CALLS = """
class Counter : virtual public SOMObject {
#pragma SOMReleaseOrder(add, get)
public:
    virtual void add(Environment *ev, long n);
    virtual long get(Environment *ev);
    void somPrintSelf();
};
void Counter::add(Environment *, long) {}
long Counter::get(Environment *) { return 0; }
void Counter::somPrintSelf() {}
long use(Counter *c, Environment *ev) { c->add(ev, 5); c->somPrintSelf(); return c->get(ev); }
"""


def calls_through_class_data(find):
    # Each call loads its method's word: add and get from Counter's
    # ClassData (offsets 24 and 28), the override from the ClassData of
    # SOMObject, which introduces somPrintSelf as its method 2 (offset 32).
    data, relocs = find("?use@@YAJPAVCounter@@PAUEnvironment@@@Z")
    if data is None:
        return "no use"
    targets = [t for _, t in sorted(relocs.items())]
    if targets != ["_CounterClassData", "_SOMObjectClassData", "_CounterClassData"]:
        return f"use refers to {targets}"
    offsets = []
    for at in sorted(relocs):
        # The word's offset is the addend of the ClassData address (the
        # operand that reads the word), or added to the address right
        # after it.
        offset = struct.unpack_from("<i", data, at)[0]
        rest = data[at + 4:at + 7]
        if rest[:2] == b"\x83\xc1":
            offset += rest[2]
        elif offset == 0:
            return f"no offset at or after the ClassData address: {data[at:at + 8].hex()}"
        offsets.append(offset)
    if offsets != [24, 32, 28]:
        return f"slot offsets {offsets}"
    return None


DATA = """
class Counter : virtual public SOMObject {
#pragma SOMReleaseOrder(add)
    long pad, total;
public:
    virtual void add(Environment *ev, long n);
};
void Counter::add(Environment *, long n) { total += n; }
"""


def data_through_resolver(find):
    # total lies at offset 4 of the instance data that the resolver in word
    # 2 (offset 8) of the ClassData finds for `this`.
    data, relocs = find("?add@Counter@@UAEXPAUEnvironment@@J@Z")
    if data is None:
        return "no add"
    if list(relocs.values()) != ["_CounterClassData"]:
        return f"add refers to {relocs}"
    at = list(relocs)[0]
    body = data[at + 4:]
    # The resolver's word: the address's addend, or an ADD right after it.
    addend = struct.unpack_from("<i", data, at)[0]
    resolver = addend == 8 or (addend == 0 and body[:3] == b"\x83\xc0\x08")
    # total at 4 past the instance data in EAX: an ADD, or the
    # displacement of an operand based on EAX
    member = b"\x83\xc0\x04" in body[:24] or any(
        body[k + 1] & 0xC7 == 0x40 and body[k + 2] == 4 and body[k] in (0x01, 0x03, 0x8B, 0x89)
        for k in range(min(len(body), 24) - 2))
    if not resolver or b"\xff\xd3" not in body[:8] or not member:
        return f"add at and after the ClassData address: {data[at:at + 24].hex()}"
    return None


SELF = """
class Counter : virtual public SOMObject {
#pragma SOMReleaseOrder(add)
    long pad, total;
public:
    Counter();
    virtual void add(Environment *ev, long n);
};
Counter::Counter() { pad = 1; total = 2; }
void Counter::add(Environment *, long n) { total += n; pad = total; this->pad += pad; }
"""


def self_resolved_once(find):
    # A method resolves its instance data once, whatever number of
    # accesses, implicit or through `this`; the constructor runs before the
    # object is complete and asks the resolver at each access.
    counts = {}
    for name in ("?add@Counter@@UAEXPAUEnvironment@@J@Z", "??0Counter@@QAE@XZ"):
        _, relocs = find(name)
        if relocs is None:
            return f"no {name}"
        counts[name] = list(relocs.values()).count("_CounterClassData")
    if list(counts.values()) != [1, 2]:
        return f"ClassData references {counts}"
    return None


CTOR = """
class Counter : virtual public SOMObject {
#pragma SOMReleaseOrder(somInit, add)
    long total;
public:
    Counter();
    virtual void add(Environment *ev, long n);
};
Counter::Counter() : total(3) {}
void Counter::add(Environment *, long n) { total += n; }
"""


def constructor_is_som_init(find):
    # The run-time builds the object: no most-derived flag, no call of the
    # root class's constructor, the member reached through the resolver.
    # The constructor takes over SOMObject's somInit (method 0 there), so
    # it needs no environment parameter, is an override rather than an
    # entry of its own, and the release order's somInit is inherited.
    _, relocs = find("??0Counter@@QAE@XZ")
    if relocs is None:
        return "no Counter::Counter()"
    if list(relocs.values()) != ["_CounterClassData"]:
        return f"the constructor refers to {relocs}"
    data, crel = find("_CounterClassData")
    if 24 in crel or crel.get(28) != "?add@Counter@@UAEXPAUEnvironment@@J@Z":
        return f"ClassData entries {crel}"
    tables, error = sci_tables(find, "Counter")
    if error:
        return error
    if not tables[76][1].startswith(b"somInit\0add\0"):
        return f"method names {tables[76][1][:12]!r}"
    _, orel = find(tables[8][0])
    if orel.get(0) != "??0Counter@@QAE@XZ":
        return f"override procs {orel}"
    if struct.unpack_from("<HHH", tables[80][1], 0) != (0, 1, 0):
        return f"override table {tables[80][1][:6].hex()}"
    if struct.unpack_from("<HHH", tables[84][1], 0) != (0, 0, 0):
        return f"inherited-method table {tables[84][1][:6].hex()}"
    return None


SPECIAL = """
class Pooled : virtual public SOMObject {
#pragma SOMReleaseOrder(get)
public:
    virtual long get(Environment *ev);
    void *operator new(unsigned int size);
    void operator delete(void *object);
};
long Pooled::get(Environment *) { return 0; }
void *Pooled::operator new(unsigned int size) { return __theclass; }
void Pooled::operator delete(void *) {}
"""


def special_procs(find):
    # The class's own operator new and delete take the class object first,
    # are listed new then delete, and set the description's flags.
    tables, error = sci_tables(find, "Pooled")
    if error:
        return error
    if 20 not in tables:
        return f"no SpecialProcs: {sorted(tables)}"
    _, srel = find(tables[20][0])
    want = {0: "??2Pooled@@SAPAXPAVSOMClass@@I@Z", 4: "??3Pooled@@SAXPAVSOMClass@@PAX@Z"}
    if srel != want:
        return f"special procs {srel}"
    if struct.unpack_from("<I", tables[52][1], 8)[0] != 0x301:
        return f"description flags {tables[52][1][8:12].hex()}"
    return None


def failing(number, text, source, status=1, header=HEADER):
    def check(work, proc):
        err = proc.stderr.decode("latin-1")
        if proc.returncode != status:
            return f"status {proc.returncode}:\n{err}"
        if text not in err:
            return f"no \"{text}\" ({number}):\n{err}"
        if status and os.path.exists(os.path.join(work, "t.obj")):
            return "an object was written"
        return None
    return Case(name=f"message {number} ({text}): {source.strip().splitlines()[-1]}",
                argv=["qzcomp", "-c", "t.cpp", "-o", "t.obj"], status=status,
                files={"t.cpp": CPP + header + source.encode()}, check=check)


def som(body, order="f", extra=""):
    return ("class S : virtual public SOMObject {\n#pragma SOMReleaseOrder(" + order + ")\npublic:\n" + body +
            "};\n" + extra)


F = "    virtual void f(Environment *ev);\n"
DEF_F = "void S::f(Environment *) {}\n"

CASES = [
    Case(name="ClassData of 24 + 4n bytes, the SCI and its tables", **compiled(COUNTER, counter_layout)),
    Case(name="overrides and inherited release-order entries", **compiled(DERIVED, derived_layout)),
    Case(name="new and delete of a SOM class call the run-time", **compiled(NEW_DELETE, new_delete_calls)),
    Case(name="method calls load the introducing class's ClassData word", **compiled(CALLS, calls_through_class_data)),
    Case(name="instance data through the ClassData's resolver", **compiled(DATA, data_through_resolver)),
    Case(name="a method resolves its instance data once", **compiled(SELF, self_resolved_once)),
    Case(name="a SOM constructor is the class's somInit", **compiled(CTOR, constructor_is_som_init)),
    Case(name="a SOM class's own operator new and delete", **compiled(SPECIAL, special_procs)),
    failing(168, "SOM classes can only inherit from other SOM based classes",
            "struct P { int p; };\nclass S : public P, virtual public SOMObject { public: void f(); };\n"),
    failing(171, "illegal SOM function overload",
            som(F + "    virtual void f(Environment *ev, int);\n", extra=DEF_F +
                "void S::f(Environment *, int) {}\n")),
    failing(174, "illegal SOM function parameters or return type",
            som("    virtual void f(Environment *ev, ...);\n", extra="void S::f(Environment *, ...) {}\n")),
    failing(174, "illegal SOM function parameters or return type",
            "struct V { int a, b; };\n" + som("    virtual void f(Environment *ev, V v);\n",
                                               extra="void S::f(Environment *, V) {}\n")),
    failing(173, "no parameters allowed in SOM class constructors", som(F, extra=DEF_F + "S *g() { return new S(1); }\n")),
    failing(175, "SOM runtime function 'somReleaseObjectReference' not defined",
            som(F, extra=DEF_F + "namespace n { void *somReleaseObjectReference(void *); }\n"
                "void g(S *p) { delete p; }\n"), header=HEADER.replace(b"void *somReleaseObjectReference(void *object);", b"")),
    failing(176, "SOM runtime function 'somNewObjectInstance' has unexpected type",
            som(F, extra=DEF_F + "S *g() { return new S; }\n"),
            header=HEADER.replace(b"void *somNewObjectInstance(void *classData, long major, long minor);",
                                  b"void *somNewObjectInstance(void *classData, int major, long minor);")),
    failing(177, "'Nope' is not a SOM class", som(F, extra=DEF_F + "struct Nope {};\n#pragma SOMClassVersion(Nope, 1, 2)\n")),
    failing(177, "'Nope' is not a SOM class", som(F, extra=DEF_F + "struct Nope {};\n#pragma SOMMetaClass(S, Nope)\n")),
    failing(178, "illegal use of #pragma outside of SOM class definition", "#pragma SOMReleaseOrder(a)\n"),
    failing(178, "illegal use of #pragma outside of SOM class definition", "#pragma SOMCallStyle OIDL\n"),
    failing(179, "introduced method 'S::g", som(F + "    virtual void g(Environment *ev);\n", extra=DEF_F +
                                                "void S::g(Environment *) {}\n")),
    failing(181, "SOM class must have one non-inline member function",
            som("    virtual void f(Environment *ev) {}\n", extra="S *p;\n")),
    failing(183, "new SOM callstyle method 'S::f", som("    virtual void f(int);\n", extra="void S::f(int) {}\n")),
    failing(180, "SOM class access qualification only allowed to direct parent or own class",
            som(F, extra=DEF_F + "class T : virtual public S {\n#pragma SOMReleaseOrder(g)\npublic:\n"
                "    virtual void g(Environment *ev);\n};\nclass U : virtual public T {\n#pragma SOMReleaseOrder(h)\n"
                "public:\n    virtual void h(Environment *ev);\n};\nvoid U::h(Environment *ev) { S::f(ev); }\n")),
    failing(182, "SOM type 'SOMClass' undefined",
            som(F + "    void *operator new(unsigned int size);\n", extra=DEF_F),
            header=HEADER.replace(b"class SOMClass;", b"")),
    failing(122, "illegal use of non-static member",
            som(F + "    long n;\n", extra=DEF_F + "long peek() { return S::n; }\n")),
    failing(234, "object 'S::SDLLD",
            som(F + "    void SDLLD();\n", order="f, SDLLD", extra=DEF_F + "void S::SDLLD() {}\n")),
    failing(169, "SOM classes inhertiance must be virtual",
            "class R : __somobject {\n#pragma SOMCallStyle OIDL\npublic:\n    void f();\n};\nvoid R::f() {}\n"),
    failing(172, "no static members allowed in SOM classes", som(F + "    static long count;\n", extra=DEF_F)),
    failing(8, "identifier expected", som(F, order="f, 1", extra=DEF_F)),
    failing(17, "',' expected", som(F, order="f g", extra=DEF_F)),
    failing(23, "identifier 'f' redeclared", som(F, order="f, f", extra=DEF_F)),
    failing(15, "'(' expected", som(F, extra=DEF_F + "#pragma SOMClassVersion S, 1, 2)\n")),
    failing(16, "')' expected", som(F, extra=DEF_F + "#pragma SOMClassVersion(S, 1, 2\n")),
    failing(87, "illegal #pragma", som(F, extra=DEF_F + "#pragma SOMClassVersion(S, x, 2)\n")),
    failing(192, "SOM class has no release order list",
            "class S : virtual public SOMObject {\npublic:\n" + F + "};\n" + DEF_F, status=0),
]
