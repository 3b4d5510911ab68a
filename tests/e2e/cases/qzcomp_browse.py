import os
import struct

from e2e import Absent, Case, Contains

# Browse information: "qzcomp -c -browse" writes the packed browse file
# beside the object. The tests read it back field by field: the
# framework's 40-byte "DubL" header and file table around the compiler's
# stream, whose header names the language, then each record.


class Reader:
    def __init__(self, data, at=0, end=None):
        self.data, self.at, self.end = data, at, len(data) if end is None else end

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > self.end:
            raise ValueError(f"record cut short at {self.at}")
        value = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return value if len(value) > 1 else value[0]

    def name(self):
        n = self.take("<H")
        if n == 0:
            return ""
        text = self.data[self.at:self.at + n].decode("latin-1")
        if self.at + n >= self.end or self.data[self.at + n] != 0:
            raise ValueError(f"counted name without its NUL at {self.at}")
        self.at += n + 1
        return text


def read_packed(path):
    """(language, records, file table) of a packed browse file."""
    data = open(path, "rb").read()
    r = Reader(data)
    if r.take("<4s") != b"DubL":
        raise ValueError("no DubL magic")
    r.at = 24
    offset, size, table = r.take("<III")
    if offset != 40 or table != 40 + ((size + 7) & ~7):
        raise ValueError(f"sections at {offset}/{size}/{table}")
    s = Reader(data, offset, offset + size)
    magic, two, language, zero, two2 = s.take("<IIHHI")
    if (magic, two, zero, two2) != (0xBEABBAEB, 2, 0, 2) or any(data[s.at:s.at + 60]):
        raise ValueError("bad stream header")
    s.at += 60
    records = []
    while True:
        kind = s.take("<B")
        if kind == 0xFF:
            break
        records.append(read_record(s, kind, language))
    if s.at != s.end:
        raise ValueError(f"{s.end - s.at} bytes after the end mark")
    r.at = 22
    count = r.take("<H")
    r.at = 36
    table_size = r.take("<I")
    if table + table_size != len(data):
        raise ValueError("file table does not end the block")
    files = []
    t = Reader(data, table)
    for _ in range(count):
        ident = t.take("<H")
        if any(data[t.at:t.at + 12]):
            raise ValueError("file record padding")
        t.at += 12
        length = t.take("<H")
        files.append((ident, data[t.at:t.at + length].decode()))
        t.at += (length + 7) & ~7
    return language, records, files


def read_record(s, kind, language):
    input_file, token_file, start, end, reserved = s.take("<HHIII")
    rec = {"kind": kind, "files": (input_file, token_file), "span": (start, end), "name": s.name()}
    if reserved:
        raise ValueError("reserved word set")
    rec["full"] = s.name()
    if kind == 0:
        rec["flags"], rec["number"] = s.take("<II")
    elif kind == 1:
        rec["flags"] = s.take("<I")
    elif kind == 2:
        if s.take("<I"):
            raise ValueError("reserved class word set")
        rec["bases"], rec["members"] = [], []
        if language == 2:
            for _ in range(s.take("<B")):
                access, virtual = s.take("<BB")
                rec["bases"].append((access, virtual, s.name()))
        while True:
            what = s.take("<B")
            if what == 0xFF:
                break
            if what == 0:
                access, flags, number, mstart, mend = s.take("<BIIII")
                rec["members"].append(("function", access, flags, number))
            elif what == 1:
                access, static, mstart, mend = s.take("<BIII")
                rec["members"].append(("data", access, static, s.name()))
            else:
                raise ValueError(f"member kind {what}")
    elif kind == 7:
        rec["template"] = s.take("<B")
    return rec


def browse(name, source, expect, file="t.c", extra=None, args=()):
    def check(work, proc):
        if proc.returncode != 0:
            return f"status {proc.returncode}\n{proc.stderr.decode('latin-1')}"
        stem = os.path.splitext(file)[0]
        found = [f for f in os.listdir(work) if f.startswith(stem + ".") and f not in (file, stem + ".obj")]
        if len(found) != 1:
            return f"browse file not found among {os.listdir(work)}"
        try:
            language, records, files = read_packed(os.path.join(work, found[0]))
        except ValueError as e:
            return f"unreadable browse file: {e}"
        return expect(language, records, files, source)
    files = {file: source}
    files.update(extra or {})
    return Case(name=name, argv=["qzcomp", "-c", "-browse", *args, file], files=files, status=None, check=check)


def kinds(records):
    return [(r["kind"], r["name"]) for r in records]


def expect_c(language, records, files, source):
    want = [(3, "LIMIT"), (5, "count_t"), (6, "red"), (6, "green"), (4, "color"), (2, "point"), (1, "hidden"),
            (1, "visible"), (0, "add"), (1, "unnamed")]
    if language != 1:
        return f"language {language}"
    if kinds(records) != want:
        return f"records {kinds(records)}"
    if len(files) != 1 or not files[0][1].endswith("/t.c"):
        return f"file table {files}"
    ident = files[0][0]
    text = source.decode()
    for r in records:
        if r["files"] != (ident, ident):
            return f"{r['name']}: files {r['files']}"
        start, end = r["span"]
        if not text[start:].startswith(r["name"] if r["kind"] in (3, 6) else
                                       {5: "typedef", 4: "enum", 2: "struct", 1: "", 0: "int"}[r["kind"]]):
            return f"{r['name']}: starts at {start}: {text[start:start + 10]!r}"
        if end < start or end > len(text):
            return f"{r['name']}: span {r['span']}"
    by = {r["name"]: r for r in records}
    if by["hidden"]["flags"] != 2 or by["visible"]["flags"] != 0:
        return "variable flags"
    if by["add"]["full"] != "add(int, int)" or by["add"]["number"] != 0 or by["add"]["flags"] != 0:
        return f"function record {by['add']}"
    if by["point"]["members"] != [("data", 4, 0, "x"), ("data", 4, 0, "y")]:
        return f"struct members {by['point']['members']}"
    end = text.index("}", by["point"]["span"][0])
    if by["point"]["span"][1] != end + 1:
        return f"struct end {by['point']['span']} (brace at {end})"
    if text[by["add"]["span"][1] - 1] != "}":
        return "function end"
    return None


C_SOURCE = (b"#define LIMIT 10\ntypedef int count_t;\nenum color { red, green = 2 };\nstruct point { int x; int y; };\n"
            b"static int hidden;\nint visible = 3;\nextern int elsewhere;\nint add(int a, int b) { return a + b; }\n"
            b"struct { int q; } unnamed;\n")


def expect_cpp(language, records, files, source):
    if language != 2:
        return f"language {language}"
    want = [(2, "Base"), (2, "Other"), (2, "Inner"), (2, "Outer"), (0, "f"), (0, "g")]
    if kinds(records) != want:
        return f"records {kinds(records)}"
    inner, outer, f, g = records[2:]
    if inner["full"] != "Outer::Inner" or inner["members"] != [("data", 4, 0, "z")]:
        return f"inner {inner}"
    if outer["bases"] != [(4, 0, "Base"), (2, 1, "Other")]:
        return f"bases {outer['bases']}"
    members = outer["members"]
    if [m[:2] for m in members] != [("data", 1), ("function", 4), ("function", 4)]:
        return f"members {members}"
    numbers = {members[1][3], members[2][3]}
    if members[2][2] != 0x400 or members[1][2] != 0 or numbers != {1, 2}:
        return f"member functions {members}"
    for trailing, member in ((f, members[1]), (g, members[2])):
        if trailing["files"] != (0, 0) or trailing["span"] != (0xFFFFFFFE, 0xFFFFFFFE) or \
                trailing["number"] != member[3] or not trailing["flags"] & 0x8:
            return f"undefined member {trailing}"
    return None


CPP_SOURCE = (b"struct Base { };\nstruct Other { };\nclass Outer : public Base, protected virtual Other {\n"
              b"  int hidden;\n  struct Inner { int z; };\npublic:\n  void f();\n  virtual void g();\n};\n")


def expect_long_name(language, records, files, source):
    if len(records) != 1 or records[0]["name"] != "v" * 32000:
        return f"records {[(r['kind'], len(r['name'])) for r in records]}"
    return None


def expect_header_only(language, records, files, source):
    names = kinds(records)
    if names != [(5, "in_header")]:
        return f"records {names}"
    if len(files) != 2:
        return f"file table {files}"
    if records[0]["files"][1] != [i for i, p in files if p.endswith("/h.h")][0]:
        return f"files {records[0]['files']} of {files}"
    return None


def expect_templates(language, records, files, source):
    text = source.decode()
    templates = [(r["name"], r["full"], r["template"]) for r in records if r["kind"] == 7]
    if templates != [("Box", "", 0), ("twice", "twice<...>(__T0)", 1)]:
        return f"template records {templates} of {kinds(records)}"
    ident = files[0][0]
    for r in records:
        if r["kind"] != 7:
            continue
        start, end = r["span"]
        if r["files"] != (ident, ident) or not text[start:].startswith("template") or text[end - 1] not in ";}":
            return f"{r['name']}: files {r['files']}, span {r['span']}: {text[start:end]!r}"
    return None


TEMPLATE_SOURCE = (b"template <class T> struct Box { T item; };\n"
                   b"template <class T> T twice(T t) { return t + t; }\ntemplate <class T> T once(T t);\n")


CASES = [
    browse("templates: a record for each class template and function template definition", TEMPLATE_SOURCE,
           expect_templates, file="t.cpp"),
    browse("C: every kind of record, read back field by field", C_SOURCE, expect_c),
    browse("C++: nested classes first, bases, members and the members never defined", CPP_SOURCE, expect_cpp,
           file="t.cpp"),
    browse("a name of 40000 characters is cut at 32000", b"int " + b"v" * 40000 + b";\n", expect_long_name),
    browse("records of an included file carry its number", b'#include "h.h"\n', expect_header_only,
           extra={"h.h": b"typedef int in_header;\n"}),
    Case(name="a file that declares nothing gives no browse data", argv=["qzcomp", "-c", "-browse", "e.c"],
         files={"e.c": b""}, status=1, stderr=Contains("did not generate any browse information"),
         expect_files={"e.b": Absent()}),
]
