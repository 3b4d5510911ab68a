"""qzwinrc end to end: options, output names, failures, and scripts compared
entry by entry with the .res file llvm-rc writes for the same script."""
import os
import shutil
import struct
import subprocess

from e2e import Absent, Case, Contains, Regex

LEAD = bytes([0, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0]) + bytes(16)


def parse_res(data):
    """The entries of a .res image: (type, name, flags, language, version,
    characteristics, data hex); ordinals are ints, strings are str."""
    out = []
    p = 0
    while p + 32 <= len(data):
        size, header = struct.unpack_from("<II", data, p)
        if header < 32 or p + header + size > len(data):
            raise ValueError(f"bad entry at {p}")
        q = p + 8

        def field(q):
            if struct.unpack_from("<H", data, q)[0] == 0xFFFF:
                return struct.unpack_from("<H", data, q + 2)[0], q + 4
            s = []
            while True:
                u = struct.unpack_from("<H", data, q)[0]
                q += 2
                if u == 0:
                    return "".join(s), q
                s.append(chr(u))

        typ, q = field(q)
        name, q = field(q)
        _, flags, lang, ver, chars = struct.unpack_from("<IHHII", data, p + header - 16)
        out.append((typ, name, flags, lang, ver, chars, data[p + header:p + header + size].hex()))
        p = (p + header + size + 3) & ~3
    if p != len(data):
        raise ValueError(f"{len(data) - p} bytes after the last entry")
    return out


def res_file(*entries):
    """A check of a written .res: the leading entry, then these entries."""
    def check(data):
        got = parse_res(data)
        want = [(0, 0, 0, 0, 0, 0, "")] + list(entries)
        if got != want:
            return f"entries differ:\n got  {got}\n want {want}"
        if data[:32] != LEAD:
            return "the leading entry is not the 32-byte empty entry"
        return None
    return check


def llvm_rc(work, script):
    """llvm-rc's entries for the script, or None when it refuses it."""
    tool = shutil.which("llvm-rc")
    if tool is None:
        raise RuntimeError("llvm-rc is not installed")
    out = os.path.join(work, "oracle.res")
    proc = subprocess.run([tool, "-fo", out, script], cwd=work, capture_output=True)
    if proc.returncode != 0:
        return None
    with open(out, "rb") as f:
        return parse_res(f.read())


def oracle(name, script, differs=None, ours=None):
    """A script whose entries must equal llvm-rc's; with `differs`, a
    difference we make on purpose: llvm-rc's result must not equal ours,
    and ours must be the entries `ours`."""
    def check(work, proc):
        with open(os.path.join(work, "a.res"), "rb") as f:
            mine = parse_res(f.read())
        theirs = llvm_rc(work, "a.rc")
        if differs is None:
            if theirs is None:
                return "llvm-rc refuses the script"
            if mine != theirs:
                return f"entries differ from llvm-rc:\n qzwinrc {mine}\n llvm-rc {theirs}"
            return None
        if theirs == mine:
            return f"expected difference ({differs}) no longer holds"
        want = [(0, 0, 0, 0, 0, 0, "")] + list(ours)
        if mine != want:
            return f"entries differ:\n got  {mine}\n want {want}"
        return None
    label = f"llvm-rc: {name}" + (f" (expected difference: {differs})" if differs else "")
    return Case(name=label, argv=["qzwinrc", "a.rc"], files={"a.rc": script}, check=check)


def w(*values):
    """Hex of little-endian 16-bit values."""
    return b"".join(struct.pack("<H", v & 0xFFFF) for v in values).hex()


def slots(*texts):
    """Hex of a string-table block whose first slots hold these texts."""
    data = b""
    for k in range(16):
        t = texts[k] if k < len(texts) else ""
        data += struct.pack("<H", len(t)) + t.encode("utf-16-le")
    return data.hex()


LONG = "".join(chr(ord("a") + i % 26) for i in range(150))
HUGE_LINE = '1 RCDATA { "' + "a" * (10 << 20) + "\n"
GARBAGE = bytes((i * 131 + 7) & 0xFF for i in range(200000))

CASES = [
    # Help and options.
    Case(name="help lists the three option lists", argv=["qzwinrc", "-help"],
         stdout=Contains("General Command-Line Options", "Preprocessing, Precompiling, and Input File Control Options",
                         "Warning Options", "define symbol 'name' to",
                         "undefine symbol 'name'", "warning options")),
    Case(name="help names the tool", argv=["qzwinrc", "-help"], stdout=Contains("Quorzell Windows Resource Compiler")),
    Case(name="without files the usage is shown", argv=["qzwinrc"], stdout=Contains("Usage: qzwinrc")),

    # Output names and the edge cases of the format.
    Case(name="empty script gives the 32-byte lead entry", argv=["qzwinrc", "a.rc"], files={"a.rc": ""},
         expect_files={"a.res": LEAD}),
    Case(name="RCDATA block gives the 76-byte file", argv=["qzwinrc", "a.rc"],
         files={"a.rc": '1 RCDATA { "ab", 1, 2L, -1 }\n'},
         expect_files={"a.res": LEAD + bytes([10, 0, 0, 0, 32, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0xFF, 0xFF, 1, 0,
                                              0, 0, 0, 0, 0x30, 0, 0x09, 0x04]) + bytes(8)
                       + bytes([0x61, 0x62, 1, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0, 0])}),
    Case(name="-o names the output", argv=["qzwinrc", "-o", "out.res", "a.rc"], files={"a.rc": "1 RCDATA { 1 }\n"},
         expect_files={"out.res": res_file((10, 1, 0x30, 0x409, 0, 0, w(1))), "a.res": Absent()}),
    Case(name="150-character name keeps 99 upper-cased characters", argv=["qzwinrc", "a.rc"],
         files={"a.rc": LONG + " RCDATA { 1 }\n"},
         expect_files={"a.res": res_file((10, LONG[:99].upper(), 0x30, 0x409, 0, 0, w(1)))}),
    Case(name="string literal as name is an error and leaves no .res", argv=["qzwinrc", "a.rc"],
         files={"a.rc": '"name" RCDATA { 1 }\n'}, status=1,
         stderr=Contains("unexpected token", "a.rc"), expect_files={"a.res": Absent()}),

    # Defines, include paths and the environment.
    Case(name="-D defines a macro", argv=["qzwinrc", "-DVAL=7", "-d", "TWO", "a.rc"],
         files={"a.rc": "1 RCDATA { VAL, TWO }\n"},
         expect_files={"a.res": res_file((10, 1, 0x30, 0x409, 0, 0, w(7, 1)))}),
    Case(name="-U undefines a predefined macro", argv=["qzwinrc", "-UWIN32", "a.rc"],
         files={"a.rc": "WIN32 RCDATA { 1 }\n"},
         expect_files={"a.res": res_file((10, "WIN32", 0x30, 0x409, 0, 0, w(1)))}),
    Case(name="-I finds an RCINCLUDE file", argv=["qzwinrc", "-Iinc", "a.rc"],
         files={"a.rc": "RCINCLUDE part.rc\n1 RCDATA { 1 }\n", "inc/part.rc": "5 RCDATA { 5 }\n"},
         expect_files={"a.res": res_file((10, 5, 0x30, 0x409, 0, 0, w(5)), (10, 1, 0x30, 0x409, 0, 0, w(1)))}),
    *[Case(name=f"include path as its own argument: {opt} inc", argv=["qzwinrc", opt, "inc", "a.rc"],
           files={"a.rc": '#include "part.h"\nPART RCDATA { 1 }\n', "inc/part.h": "#define PART 5\n"},
           expect_files={"a.res": res_file((10, 5, 0x30, 0x409, 0, 0, w(1)))})
      for opt in ("-I", "-i")],
    # A quoted include is found beside the script, run from elsewhere;
    # -cwd proj looks in the working directory instead.
    *[Case(name=f"quoted include beside the script {label}", argv=["qzwinrc", *opts, "sub/a.rc", "-o", "a.res"],
           files={"sub/a.rc": '#include "part.h"\nPART RCDATA { 1 }\n', "sub/part.h": "#define PART 5\n",
                  "part.h": "#define PART 6\n"},
           expect_files={"a.res": res_file((10, value, 0x30, 0x409, 0, 0, w(1)))})
      for label, opts, value in (("by default", [], 5), ("unless -cwd proj", ["-cwd", "proj"], 6))],
    # A header's own quoted includes are looked up beside that header first,
    # even after a line directive renames it.
    *[Case(name=f"quoted include beside the including header{label}", argv=["qzwinrc", "a.rc"],
           files={"a.rc": '#include "sub/a.h"\nVAL RCDATA { 1 }\n', "sub/a.h": first + '#include "b.h"\n',
                  "sub/b.h": "#define VAL 5\n", "b.h": "#define VAL 6\n"},
           expect_files={"a.res": res_file((10, 5, 0x30, 0x409, 0, 0, w(1)))})
      for label, first in (("", ""), (" after #line", '#line 10 "elsewhere/x.h"\n'))],
    Case(name="an include that is not found", argv=["qzwinrc", "a.rc"], files={"a.rc": "RCINCLUDE part.rc\n"},
         status=1, stderr=Contains("the file 'part.rc' cannot be opened"), expect_files={"a.res": Absent()}),
    Case(name="QZWinRCIncludes adds both directories in order", argv=["qzwinrc", "a.rc"],
         env={"QZWinRCIncludes": "{work}/one:{work}/two"},
         files={"a.rc": "RCINCLUDE x.rc\nRCINCLUDE y.rc\n", "one/x.rc": "1 RCDATA { 1 }\n",
                "two/x.rc": "9 RCDATA { 9 }\n", "two/y.rc": "2 RCDATA { 2 }\n"},
         expect_files={"a.res": res_file((10, 1, 0x30, 0x409, 0, 0, w(1)), (10, 2, 0x30, 0x409, 0, 0, w(2)))}),
    Case(name="-nostdinc ignores QZWinRCIncludes", argv=["qzwinrc", "-nostdinc", "a.rc"],
         env={"QZWinRCIncludes": "{work}/one"}, files={"a.rc": "RCINCLUDE x.rc\n", "one/x.rc": "1 RCDATA { 1 }\n"},
         status=1, stderr=Contains("cannot be opened")),
    Case(name="header files give only their definitions", argv=["qzwinrc", "a.rc"],
         files={"a.rc": 'RCINCLUDE "resource.h"\nIDR_X RCDATA { 1 }\n', "resource.h": "#define IDR_X 7\nint x;\n"},
         expect_files={"a.res": res_file((10, 7, 0x30, 0x409, 0, 0, w(1)))}),
    Case(name="a warning alone still compiles", argv=["qzwinrc", "a.rc"],
         files={"a.rc": "#define X 1\n#define X 2\n1 RCDATA { X }\n"}, stderr=Contains("macro 'X' redefined"),
         expect_files={"a.res": res_file((10, 1, 0x30, 0x409, 0, 0, w(1)))}),
    Case(name="-o naming a directory writes the output there", argv=["qzwinrc", "-o", "out", "a.rc"],
         files={"a.rc": "1 RCDATA { 1 }\n", "out/keep": ""},
         expect_files={"out/a.res": res_file((10, 1, 0x30, 0x409, 0, 0, w(1))), "a.res": Absent()}),
    Case(name="a failed compile leaves the .res of an earlier run as it was", argv=["qzwinrc", "a.rc"],
         files={"a.rc": '"x" RCDATA { 1 }\n', "a.res": "old output"}, status=1,
         expect_files={"a.res": "old output"}),
    Case(name="#line names the line and file of later diagnostics", argv=["qzwinrc", "a.rc"],
         files={"a.rc": '#line 7 "other.rc"\n#error\n'}, status=1,
         stderr=Contains("In: other.rc", "7: #error", "preprocessor Error")),
    Case(name="#if 1/0 reports division by 0", argv=["qzwinrc", "a.rc"],
         files={"a.rc": "#if 1/0\n1 RCDATA { 1 }\n#endif\n"}, status=1, stderr=Contains("division by 0", "a.rc"),
         expect_files={"a.res": Absent()}),
    *[Case(name=f"damaged file: {name}", argv=["qzwinrc", "a.rc"], files={"a.rc": script, "x": data}, status=1,
           stderr=Contains("the file 'x'"), expect_files={"a.res": Absent()})
      for name, script, data in [
          ("truncated icon", "1 ICON x\n", b"\0\0\1\0\3\0" + bytes(10)),
          ("absurd icon count", "1 ICON x\n", b"\0\0\1\0\xff\xff" + bytes(600)),
          ("cursor image outside the file", "1 CURSOR x\n",
           b"\0\0\2\0\1\0" + bytes(8) + b"\x40\0\0\0\xf0\xff\xff\x7f"),
          ("bitmap with a bad header", "1 BITMAP x\n", b"XX" + bytes(60)),
          ("bitmap pixel offset past the end", "1 BITMAP x\n", b"BM" + bytes(8) + b"\xff\xff\xff\x0f" + b"\x28" + bytes(60)),
      ]],

    # Hostile scripts end with a diagnostic, exit 1 and leave nothing.
    *[Case(name=f"hostile: {name}", argv=["qzwinrc", "a.rc"], files={"a.rc": text}, status=1,
           stderr=Regex(r"Error|error"), expect_files={"a.res": Absent()}, timeout=60)
      for name, text in [
          ("unterminated string", '1 RCDATA { "abc\n'),
          ("unterminated block", "1 RCDATA {\n 1, 2\n"),
          ("unterminated string table", 'STRINGTABLE {\n 1 "a"\n'),
          ("unterminated comment", "1 RCDATA { 1 }\n/* open\n"),
          ("huge number", "1 RCDATA { 123456789012345678901234567890 }\n"),
          ("10 MB line", HUGE_LINE),
          ("include loop", "RCINCLUDE a.rc\n"),
          ("binary garbage", GARBAGE),
          ("recursive macro arguments", "#define F(a) F(F(a)) F(a)\n1 RCDATA { F(1) }\n"),
      ]],

    # Entry by entry against llvm-rc.
    oracle("string table", 'STRINGTABLE\nBEGIN\n 1 "one"\n 2 "two"\n 17 "x"\n 4096 "big"\nEND\n'),
    oracle("accelerators", '1 ACCELERATORS\nBEGIN\n "^C", 100\n "a", 101\n 65, 102, VIRTKEY, CONTROL, SHIFT\n'
                           ' 66, 103, VIRTKEY, ALT, NOINVERT\nEND\n'),
    oracle("user types", 'n mytype { "x", 1 }\nn2 300 BEGIN 5 END\n3 RCDATA DISCARDABLE { "a" "b" }\n'),
    oracle("memory flags", "1 RCDATA PRELOAD { 1 }\n2 RCDATA FIXED { 1 }\n3 RCDATA IMPURE { 1 }\n"
                           "4 RCDATA MOVEABLE LOADONCALL PURE { 1 }\n"),
    oracle("keyword as name", "ICON RCDATA { 1 }\n"),
    oracle("macros", "#define X 5\n#define F(a) a, a\n1 RCDATA { X, F(2) }\n"),
    oracle("numbers", "1 RCDATA { 0x10, 010, 4294967295L, 65535 }\n"),
    oracle("doubled quotes", '1 RCDATA { """hi""" }\n'),
    oracle("escapes", '1 RCDATA { "\\t\\n\\x41\\101" }\n'),
    oracle("empty string slot", 'STRINGTABLE { 3 "" 4 "d" }\n'),
    oracle("script language", "1 RCDATA { 1 }\nLANGUAGE 7, 1\n2 RCDATA { 1 }\n"),
    oracle("dotted name", "IDC_OK.1 RCDATA { 1 }\n"),
    oracle("raw data over lines", "2 RCDATA\nBEGIN\n  \"line1\"\n  5\n  6L\nEND\n"),
    oracle("empty script", ""),
    oracle("string tables of two languages",
           'LANGUAGE 9, 1\nSTRINGTABLE { 1 "en" }\nLANGUAGE 7, 1\nSTRINGTABLE { 1 "de" }\n',
           differs="blocks go out by ascending language, llvm-rc keeps the script's order",
           ours=[(6, 1, 0x1030, 0x407, 0, 0, slots("", "de")), (6, 1, 0x1030, 0x409, 0, 0, slots("", "en"))]),
    oracle("150-character name", LONG + " RCDATA { 1 }\n",
           differs="names are cut to 99 characters, llvm-rc keeps them whole",
           ours=[(10, LONG[:99].upper(), 0x30, 0x409, 0, 0, w(1))]),
    oracle("DLGINIT", "1 DLGINIT { 1 }\n", differs="DLGINIT is type 240, llvm-rc writes the name DLGINIT",
           ours=[(240, 1, 0x30, 0x409, 0, 0, w(1))]),
    oracle("negative number in raw data", '1 RCDATA { "ab", 1, 2L, -1 }\n',
           differs="llvm-rc refuses a leading minus in raw data",
           ours=[(10, 1, 0x30, 0x409, 0, 0, "6162" + w(1) + "02000000" + w(-1))]),
    oracle("options of one resource", "1 RCDATA LANGUAGE 7, 1 VERSION 3 CHARACTERISTICS 4 { 1 }\n",
           differs="llvm-rc takes the options as a file name",
           ours=[(10, 1, 0x30, 0x407, 3, 4, w(1))]),
    oracle("DLGINCLUDE", '1 DLGINCLUDE "abcde"\n', differs="the name is the data; llvm-rc opens it as a file",
           ours=[(17, 1, 0x1030, 0x409, 0, 0, b"abcde\0\0".hex())]),
    oracle("inline icon block", "7 ICON { 1 }\n", differs="an inline block is the data; llvm-rc needs a file",
           ours=[(14, 7, 0x30, 0x409, 0, 0, w(1))]),
    oracle("semicolon comments", "; c\n1 RCDATA { 1 } ; c\n", differs="';' starts a comment; llvm-rc refuses it",
           ours=[(10, 1, 0x30, 0x409, 0, 0, w(1))]),
    oracle("ALT on an ASCII key", '1 ACCELERATORS { "a", 101, ALT }\n',
           differs="ALT is taken on any key; llvm-rc allows it on VIRTKEY keys only",
           ours=[(9, 1, 0x30, 0x409, 0, 0, w(0x90, ord("a"), 101, 0))]),
    oracle("character constants", "1 RCDATA { 'A', 'AB' }\n", differs="llvm-rc has no character constants",
           ours=[(10, 1, 0x30, 0x409, 0, 0, w(65, 0x4142))]),
]


def bitmap(w, h, bits):
    row = ((w * bits + 31) // 32) * 4
    pixels = bytes((i * 7) & 0xFF for i in range(row * h))
    table = b"" if bits > 8 else bytes(4 << bits)
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(pixels), 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + table + pixels


def image_file(kind, sizes):
    """An .ico (kind 1) or .cur (kind 2) file of 4-bit images."""
    def dib(n):
        xor = ((n * 4 + 31) // 32) * 4 * n
        mask = ((n + 31) // 32) * 4 * n
        info = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 4, 0, xor + mask, 0, 0, 0, 0)
        return info + bytes(64) + bytes((i * 3) & 0xFF for i in range(xor)) + bytes(mask)
    images = [dib(n) for n in sizes]
    out = struct.pack("<HHH", 0, kind, len(images))
    offset = 6 + 16 * len(images)
    for n, image in zip(sizes, images):
        a, b = (1, 4) if kind == 1 else (n // 2, n // 2)
        out += struct.pack("<BBBBHHII", n, n, 16, 0, a, b, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


APP_HEADER = """#define IDI_APP 101
#define IDC_HAND 102
#define IDB_LOGO 103
#define IDB_PAL 104
#define IDM_MAIN 200
#define IDD_ABOUT 300
#define IDD_OPTS 301
#define IDC_NAME 1001
#define IDC_LIST 1002
#define IDC_CHECK 1003
#define IDC_COMBO 1004
#define ID_FILE_OPEN 40001
#define ID_FILE_EXIT 40002
#define ID_HELP_ABOUT 40003
#define IDS_TITLE 1
#define IDS_HELLO 2
#define WS_TABSTOP 0x00010000L
#define WS_GROUP 0x00020000L
#define WS_VSCROLL 0x00200000L
#define ES_AUTOHSCROLL 0x0080L
#define CBS_DROPDOWNLIST 0x0003L
#define DS_MODALFRAME 0x80L
#define WS_POPUP 0x80000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
"""

APP_SCRIPT = """#include "resource.h"
#define APP_VERSION 2,1,0,7
#define APP_VERSION_STR "2.1.0.7"

IDI_APP ICON "app.ico"
IDC_HAND CURSOR "hand.cur"
IDB_LOGO BITMAP "logo.bmp"
IDB_PAL BITMAP "pal.bmp"

IDM_MAIN MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Open...\tCtrl+O", ID_FILE_OPEN
        MENUITEM SEPARATOR
        MENUITEM "E&xit", ID_FILE_EXIT
    END
    POPUP "&Help"
    BEGIN
        MENUITEM "&About", ID_HELP_ABOUT, CHECKED
    END
END

IDD_ABOUT DIALOG 0, 0, 186, 95
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "About"
FONT 8, "MS Shell Dlg"
BEGIN
    ICON IDI_APP, -1, 7, 7, 20, 20
    LTEXT "Sample application", -1, 40, 10, 119, 8
    CTEXT "Centered", -1, 40, 20, 119, 8
    RTEXT "Right", -1, 40, 30, 119, 8
    DEFPUSHBUTTON "OK", 1, 129, 74, 50, 14, WS_GROUP
    PUSHBUTTON "Cancel", 2, 70, 74, 50, 14
    GROUPBOX "Group", -1, 5, 40, 100, 30
END

IDD_OPTS DIALOGEX 0, 0, 200, 120
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Options"
FONT 8, "MS Shell Dlg", 400, 0, 1
BEGIN
    EDITTEXT IDC_NAME, 10, 10, 100, 14, ES_AUTOHSCROLL
    LISTBOX IDC_LIST, 10, 30, 100, 50, WS_VSCROLL | WS_TABSTOP
    AUTOCHECKBOX "Enabled", IDC_CHECK, 120, 10, 60, 10
    COMBOBOX IDC_COMBO, 120, 30, 60, 50, CBS_DROPDOWNLIST | WS_VSCROLL
    CONTROL "Custom", 1005, "SysListView32", 0x1, 10, 85, 60, 14
    RADIOBUTTON "Radio", 1006, 120, 50, 60, 10
    PUSHBUTTON "Apply", 1007, 120, 70, 60, 14
END

STRINGTABLE
BEGIN
    IDS_TITLE "Sample"
    IDS_HELLO "Hello, world"
END

#ifdef IDI_APP
#if IDD_OPTS - IDD_ABOUT == 1
9 RCDATA { 1, 2, 3 }
#else
9 RCDATA { 0 }
#endif
#endif

1 VERSIONINFO
FILEVERSION APP_VERSION
PRODUCTVERSION APP_VERSION
FILEFLAGSMASK 0x3fL
FILEFLAGS 0x0L
FILEOS 0x40004L
FILETYPE 0x1L
FILESUBTYPE 0x0L
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904b0"
        BEGIN
            VALUE "CompanyName", "Acme"
            VALUE "FileDescription", "Sample application"
            VALUE "FileVersion", APP_VERSION_STR
            VALUE "ProductName", "Sample"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200
    END
END
"""

APP_FILES = {"app.rc": APP_SCRIPT, "resource.h": APP_HEADER, "app.ico": image_file(1, [16, 32, 48]),
             "hand.cur": image_file(2, [32]), "logo.bmp": bitmap(5, 3, 24), "pal.bmp": bitmap(8, 2, 8)}


def run_tool(work, *argv):
    tool = shutil.which(argv[0])
    if tool is None:
        raise RuntimeError(f"{argv[0]} is not installed")
    return subprocess.run([tool, *argv[1:]], cwd=work, capture_output=True, text=True)


def check_application(work, proc):
    """Entry by entry as llvm-rc, except that the last control of a DIALOGEX
    is padded to 4 bytes; then llvm-cvtres and lld-link take the .res and the
    image's resource directory lists every type."""
    with open(os.path.join(work, "app.res"), "rb") as f:
        mine = parse_res(f.read())
    theirs = llvm_rc(work, "app.rc")
    if theirs is None:
        return "llvm-rc refuses the script"
    if len(mine) != len(theirs):
        return f"{len(mine)} entries, llvm-rc writes {len(theirs)}"
    for m, t in zip(mine, theirs):
        if m[:2] == (5, 301):
            if m[:6] != t[:6] or m[6] != t[6] + "0000":
                return f"DIALOGEX differs beyond the padding of its last control:\n ours {m}\n llvm {t}"
        elif m != t:
            return f"entry differs from llvm-rc:\n qzwinrc {m}\n llvm-rc {t}"
    steps = [("llvm-cvtres", "/machine:x86", "/out:app.obj", "app.res"),
             ("lld-link", "/noentry", "/dll", "/machine:x86", "/out:app.dll", "app.obj"),
             ("llvm-readobj", "--coff-resources", "app.dll")]
    out = ""
    for step in steps:
        r = run_tool(work, *step)
        if r.returncode != 0:
            return f"{step[0]} failed: {r.stderr}"
        out = r.stdout
    for kind in ["ICON (ID 3)", "GROUP_ICON (ID 14)", "CURSOR (ID 1)", "GROUP_CURSOR (ID 12)", "BITMAP (ID 2)",
                 "MENU (ID 4)", "DIALOG (ID 5)", "STRINGTABLE (ID 6)", "RCDATA (ID 10)", "VERSIONINFO (ID 16)"]:
        if f"Type: {kind}" not in out:
            return f"the image's resource directory lacks {kind}"
    return None


CASES += [
    Case(name="an application script compiles as llvm-rc does and links into an image",
         argv=["qzwinrc", "app.rc"], files=APP_FILES, check=check_application),
    oracle("dialog with a caption", '1 DIALOG 0, 0, 100, 50\nCAPTION "T"\nBEGIN\nEND\n'),
    oracle("dialog controls",
           '1 DIALOG 0, 0, 100, 50\nSTYLE 0x80000000\nFONT 8, "X"\nBEGIN\n LTEXT "x", 1, 0, 0, 10, 10\n'
           ' LTEXT "y", 2, 0, 0, 10, 10, NOT 0x20000\n EDITTEXT 7, 0, 0, 40, 12\n'
           ' CONTROL "c", 3, "MyClass", 0x1, 1, 2, 3, 4\n CHECKBOX "k", 4, 1, 2, 3, 4\nEND\n'),
    oracle("menu", '1 MENU\nBEGIN\n POPUP "P"\n BEGIN\n  MENUITEM "A", 100, GRAYED\n  MENUITEM SEPARATOR\n END\n'
                   ' MENUITEM "B", 101, CHECKED\nEND\n'),
    oracle("version information", '1 VERSIONINFO\nFILEVERSION 1, 2, 3, 4\nBEGIN\n BLOCK "StringFileInfo"\n BEGIN\n'
                                  '  BLOCK "040904b0"\n  BEGIN\n   VALUE "A", "x"\n   VALUE "B", "yz"\n  END\n END\n'
                                  ' BLOCK "VarFileInfo"\n BEGIN\n  VALUE "Translation", 0x409, 1200\n END\nEND\n'),
    oracle("control class given by name", '1 DIALOG 0, 0, 9, 9\nBEGIN\n CONTROL "b", 3, "button", 0x1, 1, 2, 3, 4\nEND\n',
           differs="the six predefined class names become their ordinals; llvm-rc writes the string",
           ours=[(5, 1, 0x1030, 0x409, 0, 0,
                  "000088800000000001000000000009000900000000000000010000500000000001000200030004000300ffff8000"
                  "620000000000")]),
    oracle("last DIALOGEX control", '1 DIALOGEX 0, 0, 9, 9\nBEGIN\n PUSHBUTTON "Apply", 1, 0, 0, 1, 1\nEND\n',
           differs="the creation data pads every control to 4 bytes, the last one too; llvm-rc leaves it",
           ours=[(5, 1, 0x1030, 0x409, 0, 0,
                  "0100ffff000000000000000000008880010000000000090009000000000000000000000000000000000001500000"
                  "00000100010001000000ffff80004100700070006c007900000000000000")]),
    oracle("empty text value", '1 VERSIONINFO\nBEGIN\n BLOCK "StringFileInfo"\n BEGIN\n  BLOCK "0"\n  BEGIN\n'
                               '   VALUE "E", ""\n  END\n END\nEND\n',
           differs="an empty string writes no units and the tree ends padded to 4; llvm-rc writes a NUL",
           ours=[(16, 1, 0x30, 0x409, 0, 0,
                  "980034000000560053005f00560045005200530049004f004e005f0049004e0046004f0000000000bd04effe0000"
                  "0100" + "00" * 44 + "3a000000010053007400720069006e006700460069006c00650049006e0066006f00"
                  "00001600000001003000000000000a0000000100450000000000")]),
    Case(name="MENUEX item and header", argv=["qzwinrc", "a.rc"], files={"a.rc": '1 MENUEX\nBEGIN\n MENUITEM "A", 5\nEND\n'},
         expect_files={"a.res": res_file((4, 1, 0x1030, 0x409, 0, 0,
                                          w(1, 4, 289, 0, 0, 0, 0, 0, 5, 0, 0x80, ord("A"), 0, 0)))}),
    Case(name="toolbar", argv=["qzwinrc", "a.rc"],
         files={"a.rc": "1 TOOLBAR 16, 15\nBEGIN\n BUTTON 100\n SEPARATOR\n BUTTON 101\nEND\n"},
         expect_files={"a.res": res_file((241, 1, 0x30, 0x409, 0, 0, w(1, 16, 15, 3, 100, 0, 101)))}),
]

# Scripts are written as given: their braces are no placeholders.
for _case in CASES:
    _case.files = {k: v.encode("latin-1") if isinstance(v, str) else v for k, v in _case.files.items()}
