import os
import struct
import subprocess

from e2e import LLD_LINK, QZLINK, Absent, Case, Contains, ErrorCheckFile, runtime_link, wine_prefix

# Data definitions compiled by qzcomp -c into COFF objects: what the reference
# reader sees (sections, symbols, relocations), the bytes of initialized
# objects, the diagnostics of initializers and reproducible output.


def coff(path):
    """Sections (name, characteristics, data, relocations) and symbols of an
    i386 COFF object, read field by field."""
    data = open(path, "rb").read()
    machine, nsect, _, symptr, nsym, opt, _ = struct.unpack_from("<HHIIIHH", data, 0)
    strings = data[symptr + 18 * nsym:] if symptr else b"\0\0\0\0"

    def name_at(raw):
        if raw[:4] == b"\0\0\0\0":
            off = struct.unpack_from("<I", raw, 4)[0]
            return strings[off:strings.index(b"\0", off)].decode()
        return raw.rstrip(b"\0").decode()

    symbols, i = [], 0
    while i < nsym:
        raw = data[symptr + 18 * i:symptr + 18 * i + 18]
        value, sect, typ, sclass, aux = struct.unpack_from("<IhHBB", raw, 8)
        symbols.append({"name": name_at(raw[:8]), "value": value, "section": sect, "class": sclass, "index": i})
        i += 1 + aux
    by_index = {s["index"]: s["name"] for s in symbols}
    sections = []
    for n in range(nsect):
        h = 20 + opt + 40 * n
        raw = data[h:h + 40]
        size, rawptr, relptr, _, nrel, _, chars = struct.unpack_from("<IIIIHHI", raw, 16)
        name = raw[:8].rstrip(b"\0").decode()
        if name.startswith("/"):
            off = int(name[1:])
            name = strings[off:strings.index(b"\0", off)].decode()
        relocs = [struct.unpack_from("<IIH", data, relptr + 10 * k) for k in range(nrel)]
        sections.append({"name": name, "chars": chars, "data": data[rawptr:rawptr + size] if rawptr else b"",
                         "relocs": [(o, by_index.get(s, "?"), t) for o, s, t in relocs]})
    return machine, sections, symbols


def symbol(path, name):
    """The bytes of a defined object, its section and the section's relocations."""
    _, sections, symbols = coff(path)
    sym = next(s for s in symbols if s["name"] == name)
    sec = sections[sym["section"] - 1]
    return sec, sec["data"][sym["value"]:], sym


def compiled(name, source, check, args=(), file="t.c"):
    def run(work, proc):
        if proc.returncode != 0:
            return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
        return check(os.path.join(work, "t.obj"))
    return Case(name=name, argv=["qzcomp", "-c", *args, file], files={file: source.encode()}, check=run)


def defined_names(*names):
    def check(obj):
        _, _, symbols = coff(obj)
        defined = {s["name"] for s in symbols if s["section"] > 0}
        missing = [n for n in names if n not in defined]
        return f"missing {missing} in {sorted(defined)}" if missing else None
    return check


def data_bytes(name, source, symbol_name, expected, args=()):
    def check(obj):
        sec, data, _ = symbol(obj, symbol_name)
        got = data[:len(expected)]
        if got != expected or len(sec["data"]) < len(expected):
            return f"{symbol_name}: {got.hex()} (section {len(sec['data'])} bytes), expected {expected.hex()}"
        return None
    return compiled(name, "#pragma c99 on\n" + source, check, args)


def object_shape(obj):
    machine, sections, symbols = coff(obj)
    problems = []
    if machine != 0x14C:
        problems.append(f"machine {machine:#x}")
    if sections[0]["name"] != ".drectve":
        problems.append("first section " + sections[0]["name"])
    if symbols[0]["name"] != ".file":
        problems.append("first symbol " + symbols[0]["name"])
    g = next(s for s in symbols if s["name"] == "_g")
    gsec = sections[g["section"] - 1]
    # Own section per datum: initialised, read, write, 4-byte aligned, COMDAT.
    if gsec["name"] != ".data" or gsec["chars"] != 0xC0301040 or g["class"] != 2:
        problems.append(f"_g in {gsec['name']} {gsec['chars']:#x} class {g['class']}")
    s = next(s for s in symbols if s["name"] == "_s")
    if s["class"] != 3:
        problems.append(f"static _s has class {s['class']}")
    msec, _, _ = symbol(obj, "_msg")
    target = [r for r in msec["relocs"] if r[2] == 6]
    pooled = [x for x in symbols if x["name"] == (target[0][1] if target else None)]
    if not pooled or sections[pooled[0]["section"] - 1]["name"] != ".rdata":
        problems.append(f"msg's relocation {msec['relocs']}")
    nm = subprocess.run(["llvm-nm", obj], capture_output=True, text=True).stdout
    if "00000004 C _t" not in nm:
        problems.append("llvm-nm:\n" + nm)
    readobj = subprocess.run(["llvm-readobj", "--file-headers", "--sections", "--symbols", "--relocations", obj],
                             capture_output=True, text=True)
    if readobj.returncode != 0 or "IMAGE_FILE_MACHINE_I386" not in readobj.stdout:
        problems.append("llvm-readobj:\n" + readobj.stdout + readobj.stderr)
    return "; ".join(problems) or None


def pointer_plus_one(obj):
    sec, data, _ = symbol(obj, "_p")
    if data[:4] != b"\x04\0\0\0" or not any(r[1] == "_x" and r[2] == 6 for r in sec["relocs"]):
        return f"_p: {data[:4].hex()} {sec['relocs']}"
    return None


def count_string_objects(expected):
    def check(obj):
        _, sections, symbols = coff(obj)
        strings = [s for s in symbols if s["name"].startswith("@") and s["section"] > 0]
        if len(strings) != expected:
            return f"{len(strings)} string objects, expected {expected}: {strings}"
        return None
    return check


def reproducible(work, proc):
    if proc.returncode != 0:
        return proc.stderr.decode("latin-1")
    a = bytearray(open(os.path.join(work, "a.obj"), "rb").read())
    b = bytearray(open(os.path.join(work, "b.obj"), "rb").read())
    a[4:8] = b[4:8] = b"\0\0\0\0"   # the time stamp
    return None if a == b else "the two objects differ"


SHAPE = """int g = 1;
static int s = 2;
int *ps = &s;
int t;
#pragma readonly_strings on
const char *msg = "pooled";
"""

CASES = [
    compiled("the object's headers, sections and symbols", SHAPE, object_shape),
    data_bytes("an array sized by a designator", "int a[] = {[5] = 1, 2};\n", "_a",
               bytes(20) + b"\1\0\0\0\2\0\0\0"),
    data_bytes("a string sizes its array", "char s[] = \"ab\";\n", "_s", b"ab\0"),
    data_bytes("a bit-field at position 3, width 5", "struct { int l : 3; int v : 5; } b = {0, 2};\n", "_b",
               b"\x10\0\0\0"),
    data_bytes("brace elision", "int m[2][2] = {1, 2, 3};\n", "_m", b"\1\0\0\0\2\0\0\0\3\0\0\0\0\0\0\0"),
    data_bytes("a range designator", "int r[4] = {[1 ... 2] = 8};\n", "_r", bytes(4) + b"\x08\0\0\0" * 2 + bytes(4)),
    data_bytes("member designators and a nested struct",
               "struct N { int n; struct { short a, b; } in; int last; } v = {1, {2, 3}, .last = 4};\n", "_v",
               b"\1\0\0\0\2\0\3\0\4\0\0\0"),
    data_bytes("a flexible array member adds its elements", "struct S { int n; int d[]; } s = {1, {2, 3}};\n", "_s",
               b"\1\0\0\0\2\0\0\0\3\0\0\0"),
    data_bytes("a range over earlier values", "int a[] = {1, [0 ... 3] = 2};\n", "_a", b"\2\0\0\0" * 4),
    data_bytes("nested braces", "int m[2][2] = {{1}, {2, 3}};\n", "_m", b"\1\0\0\0\0\0\0\0\2\0\0\0\3\0\0\0"),
    data_bytes("the old member designator", "#pragma gcc_extensions on\nstruct P { int x, y; } p = {y: 1};\n", "_p",
               bytes(4) + b"\1\0\0\0"),
    data_bytes("a cast to the object's own type before its braces",
               "#pragma gcc_extensions on\nstruct S { int a, b; } s = (struct S){1, 2};\n", "_s",
               b"\1\0\0\0\2\0\0\0"),
    data_bytes("a string filling its bound in C", "char s[3] = \"abc\";\n", "_s", b"abc"),
    data_bytes("a wide string in elements", "unsigned short w[] = L\"ab\";\n", "_w", b"a\0b\0\0\0"),
    data_bytes("a wide string filling its bound in C", "unsigned short w[3] = L\"abc\";\n", "_w", b"a\0b\0c\0"),
    data_bytes("a narrow string in a wide array, element by element", "unsigned short w[] = \"ab\";\n", "_w",
               b"a\0b\0\0\0"),
    # A Pascal string is an array of unsigned char: its count first, no
    # terminator.
    data_bytes("a Pascal string in an unsigned char array", "unsigned char p[] = \"\\pab\";\n", "_p", b"\2ab"),
    Case(name="a Pascal string points as unsigned char, not as char", argv=["qzcomp", "-c", "t.c"],
         files={"t.c": b"const unsigned char *p = \"\\pab\";\nconst char *q = \"\\pcd\";\n"}, status=1,
         stderr=Contains("#       2: const char *q", "illegal implicit conversion from 'unsigned char *' to\n"
                         "#   'const char *'")),
    compiled("an address plus one element", "int x;\nvoid *p = &x + 1;\n", pointer_plus_one),
    compiled("C++ data with C linkage keeps the C names",
             "extern \"C\" int g = 1;\nextern \"C\" { int h[2] = {3, 4}; }\n", defined_names("_g", "_h"),
             file="t.cpp"),
    compiled("identical strings share one object", "char *p = \"ab\";\nchar *q = \"ab\";\n", count_string_objects(1)),
    compiled("dont_reuse_strings doubles the string objects",
             "#pragma dont_reuse_strings on\nchar *p = \"ab\";\nchar *q = \"ab\";\n", count_string_objects(2)),
    Case(name="the same compile twice gives the same bytes",
         argv=["sh", "-c", "{bin}/qzcomp -c t.c -o a.obj && sleep 1 && {bin}/qzcomp -c t.c -o b.obj"],
         files={"t.c": b"int g = 1;\nstatic int s;\nint t;\nchar *m = \"x\";\nint *p = &g;\n"}, check=reproducible),

    # Mends: values past the bound are dropped after the error, and an
    # initializer that cannot be used is passed over.
    ErrorCheckFile("initializer errors", b"""#pragma c99 on
#pragma BeginErrorCheck
int a[2] = {1, 2, 3};
#pragma EndErrorCheck 1
#pragma BeginErrorCheck
int d[2] = {[5] = 1};
#pragma EndErrorCheck 1
#pragma BeginErrorCheck
int e[2] = {[1 ... 7] = 1};
#pragma EndErrorCheck 1
#pragma BeginErrorCheck
int x = 1;
int x = 2;
#pragma EndErrorCheck 1
#pragma BeginErrorCheck
register int r = 1;
#pragma EndErrorCheck 1
#pragma BeginErrorCheck
register int rb = {1, 2};
#pragma EndErrorCheck 1
#pragma BeginErrorCheck
char c2[2] = "abc";
#pragma EndErrorCheck 1
#pragma BeginErrorCheck
union U { int i; char c; } u = {1, 2};
#pragma EndErrorCheck 1
#pragma BeginErrorCheck
int n;
int *np = &n + n;
#pragma EndErrorCheck 1
#pragma BeginErrorCheck
char big[0x40000000] = {1, [0x3fffffff] = 2, {3}};
#pragma EndErrorCheck 1
int after = 1;
"""),
    ErrorCheckFile("a reference needs an initializer", b"""#pragma BeginErrorCheck
int &r;
#pragma EndErrorCheck 1
extern int &er;
""", args=("-lang", "c++")),
    ErrorCheckFile("designators need c99", b"""#pragma BeginErrorCheck
int a[4] = {[2] = 5};
#pragma EndErrorCheck 1
"""),
]


# An object of more sections than a signed 16-bit number holds: the symbols of
# the sections past 0x7FFF keep their sections for llvm-nm, qzlink and
# lld-link, and both images run alike; past the last number the file format
# can give a section, the compile stops with message 96.
WINEPREFIX = wine_prefix()


def many_sections(functions):
    """Each inline function is a COMDAT of its own (with its exception data);
    the table keeps every one referenced."""
    lines = [f"inline int f{i}() {{ return {i}; }}" for i in range(functions)]
    lines.append("typedef int (*F)();")
    lines.append("F table[] = {" + ", ".join(f"f{i}" for i in range(functions)) + "};")
    lines.append('extern "C" int printf(const char *, ...);')
    lines.append("int main() { long long s = 0; for (int i = 0; i < %d; i++) s += table[i](); "
                 'printf("%%lld\\n", s); return 0; }' % functions)
    return ("\n".join(lines) + "\n").encode()


def many_sections_run(work, proc):
    if proc.returncode != 0:
        return None  # the status check reports it
    names = open(os.path.join(work, "nm.txt")).read()
    if " T ?f19999@@YAHXZ" not in names:
        return "llvm-nm does not see the last function defined"
    expected = f"{sum(range(20000))}\n"
    for image in ("qz.txt", "lld.txt"):
        got = open(os.path.join(work, image)).read()
        if got != expected:
            return f"{image}: {got!r}, wanted {expected!r}"
    return None


def many_sections_case():
    script, libs = runtime_link()
    script += [
        "qzcomp -c t.cc -o t.obj",
        "llvm-nm t.obj > nm.txt",
        f"{QZLINK} -o t.exe t.obj {libs}",
        f"{LLD_LINK} /out:l.exe t.obj {libs}",
        "wine t.exe | tr -d '\\r' > qz.txt",
        "wine l.exe | tr -d '\\r' > lld.txt",
    ]
    return Case(name="an object of 40,000 sections links and runs", argv=["sh", "-c", " && ".join(script)],
                files={"t.cc": many_sections(20000)}, env={"WINEPREFIX": WINEPREFIX, "WINEDEBUG": "-all"},
                status=0, check=many_sections_run, timeout=300)


CASES += [
    many_sections_case(),
    Case(name="past the last section number the compile stops",
         argv=["qzcomp", "-c", "-msgstyle", "parseable", "t.cc", "-o", "t.obj"], files={"t.cc": many_sections(33000)},
         status=1, stderr=Contains("too many sections generated (maximum 65279 allowed)"),
         expect_files={"t.obj": Absent()}, timeout=300),
]
