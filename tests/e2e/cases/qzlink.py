import os
import re
import shutil
import subprocess
import tempfile

from e2e import Absent, Case, Contains, Exact, Regex

# The linker program: its two syntaxes, what it does without files, command
# files, and a link that fails where the phases still to come would start.
# The importers are exercised through both programs.
ABORT = "\nErrors caused tool to abort.\n"
ENTRY = r"### qzlink Linker Error:\n#   Undefined symbol: '_\w*CRTStartup' in module entry point\n"
ENTRY_TEXT = "in module entry point"
NO_MAIN = ("### qzlink Linker Warning:\n#   Cannot locate main function in objects; assuming '_main'\n"
           "#   (if main function is in a library, use a subsystem other than 'unknown')\n")

SOURCE = r"""
int data_var = 5;
__declspec(dllexport) int exported_data = 1;
__declspec(dllexport) int __stdcall f(int x) { return x + data_var; }
__declspec(dllexport) void g(void) {}
"""


def _windows_files():
    """An object, a DLL and a library made by the Windows tools."""
    work = tempfile.mkdtemp(prefix="qz-e2e-tools-")
    try:
        with open(os.path.join(work, "a.c"), "w") as f:
            f.write(SOURCE)
        for command in (["clang", "--target=i686-pc-windows-msvc", "-c", "a.c", "-o", "a.obj"],
                        ["lld-link", "/dll", "/noentry", "/out:a.dll", "a.obj", "/export:g"],
                        ["llvm-lib", "/out:a.lib", "a.obj"],
                        ["clang", "--target=x86_64-pc-windows-msvc", "-c", "a.c", "-o", "a64.obj"],
                        ["llvm-lib", "/out:a64.lib", "a64.obj"]):
            subprocess.run(command, cwd=work, check=True, capture_output=True)
        files = {}
        for name in ("a.obj", "a.dll", "a.lib", "a64.lib"):
            with open(os.path.join(work, name), "rb") as f:
                files[name] = f.read()
        return files
    finally:
        shutil.rmtree(work)


def _res(*entries):
    """A .res file: the empty entry, then (type id, name id, data) entries."""
    import struct
    out = struct.pack("<II", 0, 32) + b"\xff\xff\x00\x00\xff\xff\x00\x00" + bytes(16)
    for type_id, name_id, data in entries:
        out += struct.pack("<IIHHHHIHHII", len(data), 32, 0xFFFF, type_id, 0xFFFF, name_id, 0, 0x30, 1033, 0, 0)
        out += data + bytes(-len(data) % 4)
    return out


TOOLS = _windows_files()
OBJ = {"a.obj": TOOLS["a.obj"]}
PAD = lambda name: "\t" + name + " " * (50 - len(name)) + "\t"   # noqa: E731

CASES = [
    Case(name="help lists the linker's option lists", argv=["qzlink", "-help"],
         stdout=Contains("General Command-Line Options", "Command-Line Linker Options", "Intel x86 Linker Options",
                         "x86 Project Options", "Intel x86 COFF Options", "Debugging Control Options",
                         "Disassembler Options")),
    Case(name="the Visual C++-style banner", argv=["qzlink", "--ms-compat", "/?"],
         stdout=Contains("Vellmark Tidewright Linker for Windows/x86 (VC++ emulation).", "/help")),
    Case(name="--ms-compat as second argument is no syntax switch", argv=["qzlink", "-nostdlib", "--ms-compat"],
         status=1, stderr=Contains("Unknown option")),
    Case(name="QZCL_MS_COMPAT set to OFF keeps the native syntax", argv=["qzlink", "-help"],
         env={"QZCL_MS_COMPAT": "OFF"}, stdout=Contains("-help")),
    Case(name="options without files: nothing to do", argv=["qzlink", "-map"], status=1,
         stderr=Exact("### qzlink Usage Error:\n#   Nothing to do:  no source or object files specified\n" + ABORT)),
    Case(name="a link without start-up code stops at its entry point", argv=["qzlink", "a.obj"], files=OBJ, status=1,
         stderr=Regex("^" + re.escape(NO_MAIN) + ENTRY + re.escape(ABORT) + "$")),
    Case(name="no output is left behind by a failed link", argv=["qzlink", "-o", "out.exe", "a.obj"], files=OBJ,
         status=1, stderr=Contains(ABORT), expect_files={"out.exe": Absent()}),
    # The panel that carries the output and import-library names holds 63
    # and 64 characters; a longer name is refused rather than cut, which
    # would write another file than the one asked for and still succeed.
    *[Case(name=f"a {what} of {len(name)} characters {'is refused' if refused else 'is written'}",
           argv=["sh", "-c", "qzcomp -c ok.c || exit 99; exec qzlink -nostdlib -nodefaultlibs -subsystem console "
                 + option + " ok.obj"],
           files={"ok.c": "int mainCRTStartup(void) {{ return 42; }}\n"}, status=1 if refused else 0,
           stderr=Contains("is too long,", "expected maximum " + most + " characters", ABORT) if refused else "",
           expect_files={made: Absent() if refused else Contains("MZ")})
      for what, option, name, made, most, refused in (
          ("-o name", "-o " + "n" * 59 + ".exe", "n" * 59 + ".exe", "n" * 59 + ".exe", "63", False),
          ("-o name", "-o " + "n" * 60 + ".exe", "n" * 60 + ".exe", "n" * 60 + ".exe", "63", True),
          ("-o name without extension", "-o " + "m" * 61, "m" * 61 + ".exe", "m" * 61 + ".exe", "63", True),
          ("-implib name", "-shared -noentry -implib " + "i" * 61 + ".lib -o d.dll", "i" * 61 + ".lib",
           "d.dll", "64", True))],
    Case(name="a file alignment above the section alignment fails the link",
         argv=["qzlink", "-nostdlib", "-filealign", "8192", "a.obj"], files=OBJ, status=1,
         stderr=Contains("File alignment (8192) should not be greater than section alignment (4096)", ABORT)),
    Case(name="-dis dumps an object's headers", argv=["qzlink", "-nostdlib", "-dis", "-show", "headers", "a.obj"],
         files=OBJ, status=0, stderr="",
         stdout=Contains("\t\t\t*** COFF HEADER (a.obj) ***\n", "machine            = 0x014c (i386)\n")),
    # The sub-options of -show choose what the dump holds; "only" clears the
    # defaults first and "no" takes one away.
    *[Case(name=f"-show {show} dumps {what}", argv=["qzlink", "-nostdlib", "-dis", "-show", show, "a.obj"],
           files=OBJ, status=0, stderr="",
           stdout=Regex(("(?s)^(?!.*" + re.escape(gone) + ")" if gone else "") + ".*" + re.escape(kept)))
      for show, what, kept, gone in (
          ("only,code", "the code alone", "*** EXECUTABLE CODE", "*** COFF HEADER"),
          ("noheaders,nosheaders", "what follows the headers", "*** SYMBOL TABLE", "*** COFF HEADER"),
          ("none,sheaders", "the section headers alone", "*** SECTION HEADER TABLE", "*** EXECUTABLE CODE"),
          ("all", "every part", "*** RELOCATION", None))],
    Case(name="-dis dumps an archive member by member", argv=["qzlink", "-nostdlib", "-dis", "a.lib"],
         files={"a.lib": TOOLS["a.lib"]}, status=0, stderr="",
         stdout=Regex(r"(?s)\*\*\* COFF HEADER \([^)]*\.obj\) \*\*\*.*EXECUTABLE CODE")),
    Case(name="a library is read by the linker", argv=["qzlink", "-nostdlib", "a.lib"],
         files={"a.lib": TOOLS["a.lib"]}, status=1,
         stderr=Regex("^" + re.escape(NO_MAIN) + ENTRY + re.escape(ABORT) + "$")),
    # The framework hands an importer's file on unread when it is current on
    # disk; the compiler's -c imports it.
    Case(name="an x64 member stops the library importer", argv=["qzcomp", "-c", "a64.lib"],
         files={"a64.lib": TOOLS["a64.lib"]}, status=1,
         stderr=Contains("Target machine not ix86 or unknown (member 0)\n#   a64.lib", ABORT)),
    Case(name="a ten-byte object is refused", argv=["qzcomp", "-c", "x.obj"],
         files={"x.obj": b"\x4c\x01" + b"\0" * 8}, status=1,
         stderr=Contains("Invalid object file 'x.obj' or format not recognized\n"
                         "#   object data is too small to include the COFF header (10 < 20)")),
    Case(name="a 40-byte MZ file is no image", argv=["qzcomp", "-c", "x.dll"],
         files={"x.dll": b"MZ" + b"\0" * 38}, status=1,
         stderr=Contains("Invalid image 'x.dll': unknown machine (0x5a4d)")),

    # The export option's lines become the virtual export file.
    Case(name="-export with flags", argv=["qzlink", "-nostdlib", "-progress", "-export", "foo=@3", "a.obj"],
         files=OBJ, status=1, stdout=Contains("EXPORTS\n\nfoo @3 \n"),
         stderr=Contains("Exported symbol 'foo' cannot be resolved")),
    Case(name="-export sym", argv=["qzlink", "-nostdlib", "-progress", "-export", "sym=_g", "a.obj"],
         files=OBJ, status=1, stdout=Contains("EXPORTS\n\n_g  \n"),
         stderr=Contains(ENTRY_TEXT)),

    # Command files.
    Case(name="an unknown keyword names its file and line",
         argv=["qzlink", "-nostdlib", "-commandfile", "l.cmd", "a.obj"],
         files={**OBJ, "l.cmd": "/SUBSYSTEM:console\n# a comment\n/FOO bar\n"}, status=1,
         stderr=Contains("(virtual command file).cmd", "3: /FOO bar", "Unknown command", ABORT)),
    Case(name="a line without a slash is an unknown command",
         argv=["qzlink", "-nostdlib", "-addcommand", "nothing", "a.obj"], files=OBJ, status=1,
         stderr=Contains("nothing", "Unknown command")),
    Case(name="link-order files that name each other stop", argv=["qzlink", "-nostdlib", "-commandfile", "r.cmd",
                                                                  "a.obj"],
         files={**OBJ, "r.cmd": "/LINKORDER @ring.txt\n", "ring.txt": "@ring.txt _x\n"}, status=1,
         stderr=Contains("Unexpected token", ABORT)),
    Case(name="a command file that cannot be read", argv=["qzlink", "-nostdlib", "-commandfile", "no.cmd", "a.obj"],
         files=OBJ, status=1, stderr=Contains("Cannot open command file 'no.cmd'", ABORT)),
    Case(name="a bad subsystem name in the Visual C++ style",
         argv=["qzlink", "--ms-compat", "/NOSTDLIB", "/SUBSYSTEM:bogus", "a.obj"], files=OBJ, status=1,
         stderr=Contains("Unknown option 'bogus'")),
    Case(name="a subsystem with its version", argv=["qzlink", "--ms-compat", "/NOSTDLIB", "/SUBSYSTEM:console,4.10",
                                                     "a.obj"], files=OBJ, status=1,
         stderr=Regex("^" + ENTRY + re.escape(ABORT) + "$")),
    Case(name="a subsystem version that is no number",
         argv=["qzlink", "--ms-compat", "/NOSTDLIB", "/SUBSYSTEM:console,x", "a.obj"], files=OBJ, status=1,
         stderr=Contains("expected version in the form <major>[.<minor>]")),

    # The DLL importer's export file, through the compiler's preprocess request.
    Case(name="the export file of a DLL", argv=["qzcomp", "-E", "a.dll"], files={"a.dll": TOOLS["a.dll"]},
         stdout=Exact("; export file generated from a.dll\n;\n"
                      "; to remove enumerations, use Find/Replace to replace\n"
                      "; this regular expression with an empty string: [ ]+@ [0-9]+\n;\nEXPORTS\n"
                      + PAD("_f@4") + "@ 1   \t\n" + PAD("exported_data") + "@ 2   \tDATA\n"
                      + PAD("g") + "@ 3   \t\n")),

    # -L names paths and -l libraries, in the compiler as in the linker.
    Case(name="qzcomp -lfoo hands a library to the linker", argv=["qzcomp", "-v", "-v", "-Llibs", "-lfoo", "a.obj"],
         files={**OBJ, "libs/libfoo.lib": TOOLS["a.lib"]}, status=1,
         stdout=Contains("Compiling: 'libs/libfoo.lib' with 'Lib Import x86'"),
         stderr=Contains(ENTRY_TEXT)),
    # A .res file goes through the resource importer (its object is 138
    # bytes plus 24 per directory entry, its strings, relocations and data)
    # and reaches the link; a damaged one stops there.
    Case(name="a .res file is imported into a resource object", argv=["qzlink", "-v", "a.res", "a.obj"],
         files={**OBJ, "a.res": _res((10, 1, b"abc"))}, status=1,
         stdout=Contains("Compiling: 'a.res' with 'Win Res Importer'", "226 bytes init'd data"),
         stderr=Contains(ENTRY_TEXT, ABORT)),
    Case(name="a damaged .res file fails its import", argv=["qzlink", "a.res", "a.obj"],
         files={**OBJ, "a.res": _res((10, 1, b"abcdefgh"))[:-4]}, status=1,
         stderr=Exact("### qzlink Compiler Error:\n#   invalid .RES file\n#   a.res\n" + ABORT)),
]
