import collections
import os
import re
import struct
import subprocess

from e2e import Case, Contains

# The CodeView dumps of qzlink -dis: qzcomp's objects in both dialects, the
# names of locals in the code listing, an image's CodeView entry, and
# damaged records.

SOURCE = r"""
struct S { int a; struct S *next; };
int counter = 3;
int f(int x) { int y = x + counter; struct S s; s.a = y; return s.a; }
"""


def _coff(sections):
    """An object of (name, flags, data) sections, one static symbol each."""
    table_at = 20 + 40 * len(sections) + sum(len(d) for _, _, d in sections)
    out = struct.pack("<HHIIIHH", 0x14C, len(sections), 0, table_at, len(sections), 0, 0)
    at = 20 + 40 * len(sections)
    for name, flags, data in sections:
        out += name.encode().ljust(8, b"\0") + struct.pack("<IIIIIIHHI", 0, 0, len(data), at, 0, 0, 0, 0, flags)
        at += len(data)
    out += b"".join(d for _, _, d in sections)
    for i, (name, _, _) in enumerate(sections):
        out += name.encode().ljust(8, b"\0") + struct.pack("<IhHBB", 0, i + 1, 0, 3, 0)
    return out + struct.pack("<I", 4)


def _rec(kind, fields):
    return struct.pack("<HH", len(fields) + 2, kind) + fields


DEBUG = 0x42100048
DAMAGED = _coff([(".debug$S", DEBUG, struct.pack("<IHH", 2, 40, 6)),
                 (".debug$T", DEBUG, struct.pack("<I", 2) + _rec(0x1201, struct.pack("<I", 0)))])


# A separate debug file's 48-byte header: no sections, no debug directory.
DBG = struct.pack("<HHHHIIIIIIII", 0x4944, 0, 0x14C, 0x102, 0, 0, 0x400000, 0x3000, 0, 0, 0, 0x1000) + b"\0" * 8


def _compile_and_dump(flags, show):
    return ["sh", "-c", f"qzcomp {flags} -c a.c -o a.obj && qzlink -dis -show {show} a.obj"]


WINEDUMP = "/usr/lib/wine/winedump"


def _facts(text, ours):
    """Subsections (kind, size), line pairs and (name, address) of the named
    records, as one dump prints them."""
    if ours:
        subsections = re.findall(r"^Subsection \d+:\tmodule index: -?\d+, size: (\d+), type=(\w+)", text, re.M)
        lines = [(int(o, 16), int(n)) for o, n in re.findall(r"^\t0x([0-9a-f]+)  (\d+)$", text, re.M)]
        named = re.findall(r"Address +: ([0-9a-f]{4}:[0-9a-f]{8})\n(?:\t.*\n)*?\tName +: \"([^\"]*)\"", text)
        named = [(n, a) for a, n in named]
    else:
        subsections = [(cb, kind) for kind, cb in
                       re.findall(r"SubSection: +[0-9A-F]+ \((\w+)\)\n.*\n.*\n +cb: +(\d+)", text)]
        lines = [(int(o, 16), int(n)) for o, n in
                 re.findall(r"offset = \[0x +([0-9a-f]+)\], linenumber = (\d+)", text)]
        named = re.findall(r"'([^']*)' \(?([0-9a-f]{4}:[0-9a-f]{8})", text)
    return (collections.Counter((k, int(c)) for c, k in subsections), sorted(lines),
            collections.Counter(named))


def _agrees_with_winedump(target):
    def check(work, proc):
        if not os.access(WINEDUMP, os.X_OK):
            return f"{WINEDUMP} is missing (Debian package wine64-tools)"
        theirs = subprocess.run([WINEDUMP, "dump", "-j", "debug", os.path.join(work, target)],
                                capture_output=True, text=True).stdout
        out = proc.stdout.decode() if isinstance(proc.stdout, bytes) else proc.stdout
        mine, other = _facts(out, True), _facts(theirs, False)
        for what, a, b in zip(("subsections", "line pairs", "named records"), mine, other):
            if a != b:
                return f"{target}: the {what} differ\nqzlink: {a}\nwinedump: {b}"
        if not mine[0] or not mine[1] or not mine[2]:
            return f"{target}: nothing to compare in\n{out}"
        return None
    return check


PROGRAM = b"""
struct S { int a; struct S *next; };
int counter = 3;
static int twice(int v) { return v * 2; }
int f(int x) { int y = x + counter; struct S s; s.a = y; s.next = 0; return twice(s.a); }
int main(void) { return f(1) - 8; }
"""


def _link_and_dump(extra, dumped, compile_flags=""):
    return ["sh", "-c", f"qzcomp -g {compile_flags} -c a.c -o a.obj && qzlink -g -nostdlib -nodefaultlibs "
            f"-subsystem console -main _main {extra} -o a.exe a.obj && qzlink -dis -show only,debug {dumped}"]


# Enumerators have a value where other members have a type: small values
# inline, others behind a numeric leaf of their size.
ENUMS = b"""
enum color { RED, GREEN };
int f(enum color c) { return c == GREEN; }
int main(void) { return f(RED); }
"""
CLASS_ENUMS = b"""
struct Gauge {
    enum Range { LOW = -1, HIGH = 40000, HUGE = 0x12345678 };
    Range r;
    int read() const { return r == HIGH; }
};
int main() { Gauge g; g.r = Gauge::HUGE; return g.read(); }
"""


def _enumerator(value, name):
    return ("Kind: 0x0403 (lf_enumerate)\n\t\t\tKind        : Enumeration\n\t\t\tAttrs       : 0x0003 (public)\n"
            f"\t\t\tValue       : {value}\n\t\t\tName        : \"{name}\"\n")


CASES = [
    # The dump of qzlink's own NB11 output, in the image and in a separate
    # debug file, agrees with winedump's reading of the same bytes.
    *[Case(name=f"the NB11 data of {what} as winedump reads it", argv=_link_and_dump(extra, dumped),
           files={"a.c": PROGRAM}, check=_agrees_with_winedump(dumped))
      for what, extra, dumped in (("an image", "", "a.exe"),
                                  ("a separate debug file", "-addcommand /DEBUG_TO_FILE", "a.dbg"))],
    # Enumerations of C and of a class through the type merge of qzlink -g.
    *[Case(name=f"{what} linked with -g", argv=_link_and_dump("", "a.exe", flags), files={"a.c": source},
           stdout=Contains(*(_enumerator(v, n) for v, n in enumerators)), check=_agrees_with_winedump("a.exe"))
      for what, flags, source, enumerators in (
          ("an enumeration", "", ENUMS, ((0, "RED"), (1, "GREEN"))),
          ("an enumeration in a class", "-lang c++", CLASS_ENUMS,
           ((-1, "LOW"), (40000, "HIGH"), (305419896, "HUGE"))))],
    Case(name="the CodeView records of qzcomp -g",
         argv=_compile_and_dump("-g", "only,debug"), files={"a.c": SOURCE.encode()},
         stdout=Contains("Local Symbols Signature: 0x00000002 (CodeView 5)\n",
                         "\tKind        : Global Procedure\n",
                         "\tKind        : BP-relative\n\tType        : 0x0074 (int)\n\tOffset      : -4\n"
                         "\tName        : \"y\"\n",
                         "Kind: 0x1405 (lf_member)\n\t\t\tKind        : Member\n",
                         "\tKind        : Structure\n\t# Entries   : 2\n")),
    Case(name="the CodeView records of qzcomp -g -sym codeview_new",
         argv=_compile_and_dump("-g -sym codeview_new", "only,debug"), files={"a.c": SOURCE.encode()},
         stdout=Contains("Local Types Signature: 0x00000004 (CodeView (rev 4))\n",
                         "Kind: 0x150d (lf_zmember)\n", "Kind: 0x1505 (lf_zstructure)")),
    Case(name="frame operands named after their locals",
         argv=_compile_and_dump("-g", "code,locals"), files={"a.c": SOURCE.encode()},
         stdout=Contains("dword ptr [x]", "dword ptr [y]")),
    # lld-link points its image's CodeView entry at a PDB: the signature only.
    Case(name="the CodeView entry of an image's debug directory",
         argv=["sh", "-c", "clang --target=i686-pc-windows-msvc -c a.c -o a.obj && lld-link /debug /dll /noentry "
               "/out:a.dll a.obj && qzlink -nostdlib -dis -show only,debug a.dll"],
         files={"a.c": SOURCE.encode()},
         stdout=Contains("debugtype             = 2 (CODEVIEW)\n",
                         "\t\t\t*** CODEVIEW DEBUG INFO ***\n\nCodeView signature = RSDS\n\n")),
    # A separate debug file on the command line: its header for -dis, and
    # an error, not a crash, when it is given to a link.
    Case(name="-dis takes a separate debug file",
         argv=["qzlink", "-nostdlib", "-dis", "-show", "headers", "a.dbg"], files={"a.dbg": DBG},
         stdout=Contains("*** DEBUG HEADER (a.dbg) ***", "signature          = 0x4944 (DI)\n",
                         "machine            = 0x014c (i386)\n")),
    Case(name="a separate debug file given to a link is refused",
         argv=["qzlink", "-nostdlib", "-o", "out.exe", "a.dbg"], files={"a.dbg": DBG}, status=1,
         stderr=Contains("Invalid object 'a.dbg'")),
    Case(name="a damaged symbol section: its error and raw bytes, then the next section",
         argv=["qzlink", "-nostdlib", "-dis", "-show", "only,debug", "a.obj"], files={"a.obj": DAMAGED},
         stdout=Contains("*** ERROR: .debug$S: symbol record at 0x4: its length 40 runs past the end (2 bytes left)\n",
                         "*** RAW DATA (.debug$S #1) ***",
                         "Leaf 0x1000 (offset: 0x4), Kind: 0x1201 (lf_arglist)")),
]
