import re

from e2e import Absent, Case, Contains, Exact, Lacks, Regex

# The compiler's preprocessor over real files: -E and -EP output with line
# markers, the simple directives and their diagnostics in the default and
# the gcc style, source encodings and hostile input.

ABORT = "\nErrors caused tool to abort.\n"


def marker(name, line=1, depth=0):
    return r'#line %d "/[^"\n]*/%s"\t/\* stack depth %d \*/\n' % (line, re.escape(name), depth)


def error(file, line, excerpt, mark, text, kind="Error"):
    return ("### qzcomp Compiler:\n#    File: %s\n# %s\n#%8d: %s\n#%8s: %s\n#   %s\n"
            % (file, "-" * (len(file) + 10), line, excerpt, kind, mark, text))


# One source in each stored encoding; all give the same tokens.
TEXT = 'int caf\u00e9 = 1; /* note */\nchar *s = "x";\n'
ENCODED = {
    "utf8.c": b"\xef\xbb\xbf" + TEXT.encode("utf-8"),
    "utf16le.c": b"\xff\xfe" + TEXT.encode("utf-16-le"),
    "utf16be.c": TEXT.encode("utf-16-be"),
    "ucs4.c": TEXT.encode("utf-32-le"),
}
DECODED = 'int caf\\u00E9 = 1;\nchar *s = "x";\n'

# Quoted includes that include others by a name relative to themselves. In
# -cwd include and the gcc modes the file holding the #include is searched
# first; in -cwd source and -cwd proj the source's directory or the current
# one, whichever file asks. b.h and c.h stand both beside m.c and in sub/.
NESTED = {
    "m.c": '#include "sub/a.h"\n#include "c.h"\n',
    "sub/a.h": '#include "b.h"\n',
    "sub/b.h": "int sub_b;\n", "b.h": "int top_b;\n",
    "sub/c.h": "int sub_c;\n", "c.h": "int top_c;\n",
    "lib/dict/d.c": '#include "../common/c.h"\n',
    "lib/common/c.h": '#include "e.h"\n',
    "lib/common/e.h": "int e;\n",
}
# (search options, source, what the run prints, or the including file and
# the name it cannot open)
NESTED_SEARCHES = [
    (("-cwd", "include"), "m.c", "int sub_b;\nint top_c;\n"),
    (("-gccinc",), "m.c", "int sub_b;\nint top_c;\n"),
    (("-gccincludes",), "m.c", "int sub_b;\nint top_c;\n"),
    (("-cwd", "source"), "m.c", "int top_b;\nint top_c;\n"),
    (("-cwd", "proj"), "m.c", "int top_b;\nint top_c;\n"),
    (("-cwd", "include"), "lib/dict/d.c", "int e;\n"),
    (("-gccinc",), "lib/dict/d.c", "int e;\n"),
    # Without the b.h beside m.c.
    (("-cwd", "source"), "m.c", ("sub/a.h", "b.h")),
    (("-cwd", "proj"), "m.c", ("sub/a.h", "b.h")),
    (("-cwd", "source"), "lib/dict/d.c", ("lib/common/c.h", "e.h")),
]

CASES = [
    # Output and line markers.
    Case(name="-E: a marker, then the tokens", argv=["qzcomp", "-E", "t.c"], files={"t.c": "int x ;\n"},
         stdout=Regex("^" + marker("t.c") + r"int x ;\n$"), stderr=Exact("")),
    Case(name="-E: #line renames the file and renumbers", argv=["qzcomp", "-E", "t.c"],
         files={"t.c": 'x\n#line 100 "x.c"\ny\n#line 7\nz\n'},
         stdout=Regex("^" + marker("t.c") + r'x\n#line 100 "x.c"\t/\* stack depth 0 \*/\ny\n#line 7\nz\n$')),
    Case(name="-E: a spliced line joins its token", argv=["qzcomp", "-E", "t.c"], files={"t.c": "a\\\nb\n"},
         stdout=Regex("^" + marker("t.c") + r"ab\n$")),
    Case(name="-E copies the white space between tokens, literals included", argv=["qzcomp", "-E", "t.c"],
         files={"t.c": 'a = "str"   ;\tb\n'}, stdout=Regex("^" + marker("t.c") + 'a = "str"   ;\tb\n$')),
    Case(name="-EP prints no markers", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "int a;\n\n\n\n\n\n\n\n\n\n\n\nint b;\n#line 50\nint c;\n"},
         stdout=Exact("int a;\nint b;\nint c;\n")),
    Case(name="-E: comments are white space, trigraphs off", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "a/* one */b // two\n??=\n"}, stdout=Exact("a b\n??=\n")),
    Case(name="-E: literals keep their spelling", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "L\"w\" 'c' \"s\\\"q\" 1e+5 0x1p-3 a->b\n"},
         stdout=Exact("L\"w\" 'c' \"s\\\"q\" 1e+5 0x1p-3 a->b\n")),

    # Directives and their diagnostics.
    Case(name="#error", argv=["qzcomp", "-E", "t.c"], files={"t.c": "int x;\n#error boom\n"}, status=1,
         stderr=Exact(error("t.c", 2, "#error boom", " ^^^^^^^^^^", "preprocessor #error directive") + ABORT)),
    Case(name="#error in gcc style", argv=["qzcomp", "-E", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "int x;\n#error boom\n"}, status=1,
         stderr=Contains("t.c:2: preprocessor #error directive\n")),
    Case(name="an undefined directive", argv=["qzcomp", "-E", "t.c"], files={"t.c": "a;\n#bogus x\n"}, status=1,
         stderr=Exact(error("t.c", 2, "#bogus x", " ^^^^^", "undefined preprocessor directive") + ABORT)),
    Case(name="an undefined directive in gcc style", argv=["qzcomp", "-E", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "a;\n#bogus\n"}, status=1,
         stderr=Exact("t.c:2: undefined preprocessor directive\n" + ABORT)),
    Case(name="an unterminated comment", argv=["qzcomp", "-E", "t.c"], files={"t.c": "a;\n/* open\n"}, status=1,
         stderr=Exact(error("t.c", 2, "/* open", "^^", "unterminated comment") + ABORT)),
    Case(name="an unterminated comment in gcc style", argv=["qzcomp", "-E", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "a;\n/* open\n"}, status=1, stderr=Exact("t.c:2: unterminated comment\n" + ABORT)),
    Case(name="a lone # is silent", argv=["qzcomp", "-EP", "t.c"], files={"t.c": "#\nx\n#  \n"},
         stdout=Exact("x\n"), stderr=Exact("")),
    Case(name="-E: the first line of the file is marked, blank lines keep the numbering", argv=["qzcomp", "-E", "t.c"],
         files={"t.c": "#\n\nx\n"}, stdout=Regex("^" + marker("t.c") + "\n\nx\n$")),
    Case(name="#ident is passed over", argv=["qzcomp", "-EP", "t.c"], files={"t.c": '#ident "v1"\nx\n'},
         stdout=Exact("x\n"), stderr=Exact("")),
    Case(name="#line 0 is refused", argv=["qzcomp", "-E", "-msgstyle", "gcc", "t.c"], files={"t.c": "#line 0\n"},
         status=1, stderr=Contains("t.c:1: number expected\n")),
    Case(name="#line without a number", argv=["qzcomp", "-E", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "#line x\n"}, status=1, stderr=Contains("t.c:1: number expected\n")),
    Case(name="#line with a name that is no string", argv=["qzcomp", "-E", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "#line 5 x\n"}, status=1, stderr=Contains("t.c:1: string expected\n")),
    Case(name="text after a directive", argv=["qzcomp", "-E", "-msgstyle", "gcc", "t.c"],
         files={"t.c": '#line 5 "a.c" junk\n'}, status=1, stderr=Contains("t.c:1: end of line expected\n")),
    Case(name="an error after #line names the renumbered place too", argv=["qzcomp", "-E", "-msgstyle", "gcc", "t.c"],
         files={"t.c": 'x\n#line 100 "x.c"\n#error here\n'}, status=1,
         stderr=Contains("t.c:3: preprocessor #error directive\n"),
         stdout=Contains("x.c:100: note:     (corresponding #line reference)\n")),
    Case(name="#line finds a named file by its last name part", argv=["qzcomp", "-E", "t.c"],
         files={"t.c": 'x\n#line 2 "C:\\\\dir\\\\other.c"\ny\n', "other.c": "one\ntwo\n"},
         stdout=Regex("^" + marker("t.c") + "x\n" + marker("other.c", 2) + "y\n$")),
    Case(name="an error after #line into a file shows that file's line", argv=["qzcomp", "-E", "t.c"],
         files={"t.c": 'x\n#line 2 "other.c"\n#error here\n', "other.c": "one\ntwo\n"}, status=1,
         stdout=Contains("#      In: other.c\n", "#       2: two\n", "(corresponding #line reference)")),
    Case(name="a quoted include is read in place", argv=["qzcomp", "-E", "t.c"],
         files={"t.c": '#include "h.h"\nint m;\n', "h.h": "int h;\n"},
         stdout=Regex("^" + marker("t.c") + marker("h.h", 1, 1) + "int h;\n" + marker("t.c", 2) + "int m;\n$")),
    Case(name="an included file is a dependency", argv=["qzcomp", "-M", "t.c"],
         files={"t.c": '#include "h.h"\n', "h.h": "int h;\n"}, stdout=Regex(r"^t\.obj: t\.c \\\n\t/[^\n]*/h\.h \n$")),
    Case(name="an include that is not found", argv=["qzcomp", "-E", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "#include <nope.h>\n"}, status=1,
         stderr=Exact("t.c:1: the file 'nope.h' cannot be opened\n" + ABORT)),
    Case(name="#define and #undef", argv=["qzcomp", "-E", "t.c"], files={"t.c": "#define X 1\nX\n#undef X\nX\n"},
         stdout=Regex("^" + marker("t.c") + r"\n1\n\nX\n$")),
    Case(name="a function that fails to compile leaves no object", argv=["qzcomp", "-c", "t.c"],
         files={"t.c": b"int x;\nint f(void) { return y; }\n"}, status=1,
         stderr=Contains("undefined identifier 'y'"), expect_files={"t.obj": Absent()}),

    *[Case(name="nested quoted include: %s %s" % (" ".join(opts), src),
           argv=["qzcomp", *opts, "-EP", "-msgstyle", "gcc", src], files=NESTED, stdout=Exact(want))
      for opts, src, want in NESTED_SEARCHES if isinstance(want, str)],
    *[Case(name="nested quoted include not found: %s %s" % (" ".join(opts), src),
           argv=["qzcomp", *opts, "-EP", "-msgstyle", "gcc", src],
           files={k: v for k, v in NESTED.items() if k != "b.h"}, status=1,
           stderr=Exact("%s:1: the file '%s' cannot be opened\n%s" % (*want, ABORT)))
      for opts, src, want in NESTED_SEARCHES if not isinstance(want, str)],
    Case(name="nested quoted include: -cwd include does not search beside the includer for <>",
         argv=["qzcomp", "-cwd", "include", "-EP", "-msgstyle", "gcc", "m.c"],
         files={**NESTED, "sub/a.h": "#include <b.h>\n"}, status=1,
         stderr=Exact("sub/a.h:1: the file 'b.h' cannot be opened\n" + ABORT)),

    # Encodings.
    *[Case(name="encoding: " + name, argv=["qzcomp", "-EP", name], files=ENCODED, stdout=Exact(DECODED),
           stderr=Exact("")) for name in ENCODED],
    Case(name="encoding: UTF-8 named by option", argv=["qzcomp", "-EP", "-enc", "UTF8", "t.c"],
         files={"t.c": TEXT.encode("utf-8")}, stdout=Exact(DECODED)),
    Case(name="encoding: valid UTF-8 is UTF-8 when detecting multibyte text", argv=["qzcomp", "-EP", "-enc",
         "autodetect", "t.c"], files={"t.c": b'char *s = "\xc3\xa0 \xc3\xa8 \xc3\xb9 \xc3\xa9";\nint caf\xc3\xa9;\n'},
         stdout=Exact('char *s = "\xc3\xa0 \xc3\xa8 \xc3\xb9 \xc3\xa9";\nint caf\\u00E9;\n')),
    Case(name="encoding: an illegal UTF-8 sequence is reported once", argv=["qzcomp", "-EP", "-enc", "UTF8",
         "-msgstyle", "gcc", "t.c"], files={"t.c": b'char *s = "\xc0\xaf";\nchar *t = "\xc0\xaf";\n'},
         stderr=Regex(r"^t\.c:1: warning: illegal UTF-8 sequence, treating as raw bytes\n"
                      r"(?:(?!illegal UTF-8 sequence).)*t\.c:2: warning: illegal UTF-8")),
    Case(name="encoding: Shift-JIS keeps a 0x5C trail byte inside a string", argv=["qzcomp", "-EP", "-enc", "SJIS",
         "t.c"], files={"t.c": b'char *s = "\x83\x5c";\nint z;\n'}, stdout=Exact('char *s = "\x83\\";\nint z;\n')),
    Case(name="encoding: ISO-2022-JP keeps its escapes in a string and decodes identifiers", argv=["qzcomp", "-EP",
         "-enc", "ISO2022JP", "t.c"], files={"t.c": 'char *s = "\u3042";\nint \u3042;\n'.encode("iso2022_jp")},
         stdout=Exact('char *s = "\x1b$B$"\x1b(B";\nint \\u3042;\n')),
    Case(name="encoding: EUC-JP text in a string", argv=["qzcomp", "-EP", "-enc", "EUCJP", "t.c"],
         files={"t.c": b'char *s = "\xa4\xa2";\n'}, stdout=Exact('char *s = "\xa4\xa2";\n')),

    # Hostile input: no crash, no hang.
    Case(name="hostile: a NUL byte ends the text", argv=["qzcomp", "-EP", "t.c"], files={"t.c": b"int a;\x00 b\n"},
         stdout=Exact("int a;\n"), timeout=20),
    Case(name="hostile: only backslash-newlines", argv=["qzcomp", "-EP", "t.c"], files={"t.c": b"\\\n" * 200000},
         stdout=Exact(""), timeout=20),
    Case(name="hostile: a 10 MB line", argv=["qzcomp", "-EP", "t.c"], files={"t.c": b"ab " * 3500000 + b"\n"},
         stdout=Regex(r"^(?:ab ){100}"), timeout=30),
    Case(name="hostile: odd-length UTF-16", argv=["qzcomp", "-EP", "t.c"], files={"t.c": b"\xff\xfea\x00b"},
         stdout=Exact("a\n"), timeout=20),
    Case(name="hostile: a truncated multibyte sequence", argv=["qzcomp", "-EP", "-enc", "UTF8", "t.c"],
         files={"t.c": b"int \xe3\x81"}, status=None, timeout=20),
    # Every T line below adds an invocation of TN whose argument list runs on
    # to the end of the file; a few such lines once took gigabytes.
    *[Case(name="hostile: argument lists cut off by the end of the file, " + opt, argv=["qzcomp", opt,
           "-msgstyle", "gcc", "t.c"], files={"t.c": ("#define TN(n) memset (  n; dst, n); check (dst, src, n); }\n"
           "#define T(n) TN ((n1TN TN (28;\n" + "".join("    T (%d);\n" % i for i in range(1, 13))).encode()}, status=1,
           stderr=Exact("t.c:3: unexpected end of file\n" + ABORT), timeout=20) for opt in ("-E", "-c")],
    Case(name="hostile: an unterminated string at the end", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": b'"abc'}, status=None, stderr=Contains("t.c:1: unexpected end of line"), timeout=20),
]
