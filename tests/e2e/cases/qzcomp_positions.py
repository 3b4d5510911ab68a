import re

from e2e import Case

# Where a diagnostic points. The parseable message style carries the whole
# position of the token the message is about: file, line, offset of the token
# in its line, its length, and its offset in the file. Each row gives the text
# the message is about and the token it must point at.

POSITION = re.compile(r"^\((?P<file>[^|]*)\|(?P<line>\d+)\|(?P<col>\d+)\|(?P<len>\d+)\|(?P<off>\d+)\|\d+\)$")


def _positions(stderr):
    """(file name, line, column, length, file offset, message) of each report."""
    found = []
    lines = stderr.splitlines()
    for i, line in enumerate(lines):
        m = POSITION.match(line)
        if not m:
            continue
        text = next((t[1:] for t in lines[i + 1:] if t.startswith(">")), "")
        found.append((m["file"].rsplit("/", 1)[-1], int(m["line"]), int(m["col"]), int(m["len"]),
                      int(m["off"]), text))
    return found


def positioned(name, files, expected, main="t.c"):
    """expected: (file, line, token, occurrence of the token in that line, message) per report."""
    def check(work, proc):
        actual = _positions(proc.stderr.decode("latin-1"))
        want = []
        for file, line, token, nth, message in expected:
            text = files[file].decode("latin-1")
            lines = text.split("\n")
            col = -1
            for _ in range(nth):
                col = lines[line - 1].index(token, col + 1)
            offset = sum(len(line_text) + 1 for line_text in lines[:line - 1]) + col
            want.append((file, line, col, len(token), offset, message))
        if actual != want:
            return f"positions\n  expected {want}\n  got      {actual}\n--- stderr ---\n{proc.stderr.decode('latin-1')}"
        return None
    return Case(name=name, argv=["qzcomp", "-nocodegen", "-msgstyle", "parseable", main], files=files,
                status=1, check=check)


CASES = [
    positioned("a token after tabs keeps its offset in the raw line", {"t.c": b"\tint\t a\tb;\n"},
               [("t.c", 1, "b", 1, "';' expected")]),
    positioned("a token after a comment that spans lines",
               {"t.c": b"/* a comment\n   spanning */ int b c;\n"},
               [("t.c", 2, "c", 1, "';' expected")]),
    positioned("a multi-character token is measured whole", {"t.c": b"int x;\n  foo bar;\n"},
               [("t.c", 2, "bar", 1, "declaration syntax error")]),
    positioned("a token after a line continuation is on its physical line", {"t.c": b"int d \\\n  e;\n"},
               [("t.c", 2, "e", 1, "';' expected")]),
    positioned("a token of a macro expansion points at the macro's name",
               {"t.c": b"#define M(x) x x\nM(int) q;\n"},
               [("t.c", 2, "M", 1, "declaration syntax error")]),
    positioned("a report in an included file names that file and its line",
               {"t.c": b"int a;\n#include \"h.h\"\nint b c;\n", "h.h": b"\n\nint hh kk;\n"},
               [("h.h", 3, "kk", 1, "';' expected"), ("t.c", 3, "c", 1, "';' expected")]),
    # Checks that need the whole construct report at the token that ended it.
    positioned("a constant checked when its expression ends",
               {"t.c": b"struct S { int f : 99; };\nint g[-1];\n"},
               [("t.c", 1, ";", 1, "illegal bitfield size '99'"),
                ("t.c", 2, "]", 1, "illegal constant expression")]),
    # One error a line: a second one on the same line is taken for a repeat.
    positioned("the first of two errors on one line, then the next line's", {"t.c": b"int a b; int c d;\nint e f;\n"},
               [("t.c", 1, "b", 1, "';' expected"), ("t.c", 2, "f", 1, "';' expected")]),
]
