import re

from e2e import Absent, Case, Contains, Lacks, Regex

# The environment variables that give the tools their options, include
# paths, library paths (the compiler's, for -l, and the linker's) and library
# files. Each row sets variables and checks that the one in force was used,
# or that one that does not apply was left alone. Under the names qzcomp and
# qzlink the tools are in the platform mode, where the platform's spellings
# are asked first; the names qzxcomp and qzxlink (links made in the scratch
# directory) give the generic mode.

NOT_FOUND = "the file 'v.h' cannot be opened"


def run_as(name, command, setup=None):
    """The command under the program name given (a link to the built program
    when the name is not the program's own), after setup commands that run
    without the row's environment."""
    steps = []
    if setup:
        steps.append(f"env -i PATH=\"$PATH\" sh -c '{setup}'")
    tool = name
    if name in ("qzxcomp", "qzxlink"):
        steps.append(f'ln -s "$(command -v {name.replace("x", "", 1)})" {name}')
        tool = "./" + name
    steps.append(f"{tool} {command}")
    return ["sh", "-c", " && ".join(steps)]


def just(word):
    """Preprocessed output that is this word alone."""
    return Regex(r"\A\s*" + re.escape(word) + r"\s*\Z")


# ---- compiler: system include paths ----------------------------------------

HEADERS = {"b.c": "#include <v.h>\nWHICH\n", "one/v.h": "#define WHICH one\n", "two/v.h": "#define WHICH two\n",
           "three/v.h": "#define WHICH three\n", "empty/keep": ""}
# (what the row shows, program name, extra options, variables, the header's word or None when not found)
INCLUDES = [
    ("QZCWinx86Includes under the platform name", "qzcomp", "", {"QZCWinx86Includes": "{work}/one"}, "one"),
    ("QZCIncludes under the platform name", "qzcomp", "", {"QZCIncludes": "{work}/one"}, "one"),
    ("QZCOrv2Includes under the platform name", "qzcomp", "", {"QZCOrv2Includes": "{work}/one"}, "one"),
    ("QZCWinx86Includes in the generic mode", "qzxcomp", "", {"QZCWinx86Includes": "{work}/one"}, "one"),
    ("QZCIncludes in the generic mode", "qzxcomp", "", {"QZCIncludes": "{work}/one"}, "one"),
    ("QZCOrv2Includes is only the platform's", "qzxcomp", "", {"QZCOrv2Includes": "{work}/one"}, None),
    ("the platform's include variable comes first", "qzcomp", "",
     {"QZCOrv2Includes": "{work}/one", "QZCWinx86Includes": "{work}/two", "QZCIncludes": "{work}/three"}, "one"),
    ("QZCWinx86Includes comes before QZCIncludes", "qzxcomp", "",
     {"QZCWinx86Includes": "{work}/two", "QZCIncludes": "{work}/three"}, "two"),
    ("every directory of the include variable is searched in order", "qzcomp", "",
     {"QZCWinx86Includes": "{work}/empty:{work}/two:{work}/one"}, "two"),
    ("-nostdinc leaves the include variable alone", "qzcomp", "-nostdinc", {"QZCWinx86Includes": "{work}/one"},
     None),
    ("-notfromenv leaves the include variable alone", "qzcomp", "-notfromenv", {"QZCIncludes": "{work}/one"},
     None),
]

# ---- compiler: options -----------------------------------------------------

# (what the row shows, program name, extra options, variables, the macro's value)
OPTIONS = [
    ("QZCWinx86Options under the platform name", "qzcomp", "", {"QZCWinx86Options": "-DOPT=winx86"}, "winx86"),
    ("QZCOptions under the platform name", "qzcomp", "", {"QZCOptions": "-DOPT=plain"}, "plain"),
    ("VellmarkCOrv2Options under the platform name", "qzcomp", "", {"VellmarkCOrv2Options": "-DOPT=orv2"}, "orv2"),
    ("QZCWinx86Options in the generic mode", "qzxcomp", "", {"QZCWinx86Options": "-DOPT=winx86"}, "winx86"),
    ("QZCOptions in the generic mode", "qzxcomp", "", {"QZCOptions": "-DOPT=plain"}, "plain"),
    ("VellmarkCOrv2Options is only the platform's", "qzxcomp", "", {"VellmarkCOrv2Options": "-DOPT=orv2"}, "OPT"),
    ("the platform's options variable comes first", "qzcomp", "",
     {"VellmarkCOrv2Options": "-DOPT=orv2", "QZCWinx86Options": "-zz", "QZCOptions": "-zz"}, "orv2"),
    ("QZCWinx86Options comes before QZCOptions", "qzxcomp", "",
     {"QZCWinx86Options": "-DOPT=winx86", "QZCOptions": "-zz"}, "winx86"),
    ("-nostdopt leaves the options variable alone", "qzcomp", "-nostdopt", {"QZCOptions": "-DOPT=plain"}, "OPT"),
]

CASES = []
for what, name, extra, env, word in INCLUDES:
    if word:
        CASES.append(Case(name=what, argv=run_as(name, f"-EP {extra} b.c"), env=env, files=HEADERS,
                          stdout=just(word), stderr=Lacks(NOT_FOUND)))
    else:
        CASES.append(Case(name=what, argv=run_as(name, f"-EP {extra} b.c"), env=env, files=HEADERS, status=1,
                          stderr=Contains(NOT_FOUND)))
for what, name, extra, env, word in OPTIONS:
    CASES.append(Case(name=what, argv=run_as(name, f"-EP {extra} o.c"), env=env, files={"o.c": "OPT\n"},
                      stdout=just(word), stderr=Lacks("Unknown option")))

# Wine's Windows headers found through the include variable alone: no -I,
# and every header windows.h includes is found.
WINE = "/usr/include/wine/wine"
CASES.append(Case(name="QZCWinx86Includes alone finds Wine's windows.h",
                  argv=["qzcomp", "-EP", "-D_MSC_VER=1300", "t.c"],
                  env={"QZCWinx86Includes": f"{WINE}/msvcrt:{WINE}/windows"},
                  files={"t.c": "#include <windows.h>\n"}, stdout=Contains("MessageBoxA"), stderr=""))

# ---- compiler: library paths -----------------------------------------------

# The compiler looks up the libraries that -l names itself, along its own
# library paths.
COMPILE_SOURCES = {"main.c": b"int foo(void);\nint mainCRTStartup(void) { return foo(); }\n",
                   "lib/libfoo.lib": b"!<arch>\n"}
NO_LIBRARY_FOUND = "No library file found matching 'libfoo{.lib|.a}' or 'foo'"
# (what the row shows, program name, extra options, variables, found)
COMPILER_LIBRARIES = [
    ("QZWinx86Libraries for the compiler under the platform name", "qzcomp", "",
     {"QZWinx86Libraries": "{work}/lib"}, True),
    ("QZLibraries for the compiler under the platform name", "qzcomp", "", {"QZLibraries": "{work}/lib"}, True),
    ("QZOrv2Libraries for the compiler under the platform name", "qzcomp", "", {"QZOrv2Libraries": "{work}/lib"},
     True),
    ("QZWinx86Libraries for the compiler in the generic mode", "qzxcomp", "", {"QZWinx86Libraries": "{work}/lib"},
     True),
    ("QZLibraries for the compiler in the generic mode", "qzxcomp", "", {"QZLibraries": "{work}/lib"}, True),
    ("QZOrv2Libraries is only the platform compiler's", "qzxcomp", "", {"QZOrv2Libraries": "{work}/lib"}, False),
    ("-nodefaults leaves the compiler's library variable alone", "qzcomp", "-nodefaults",
     {"QZLibraries": "{work}/lib"}, False),
]
for what, name, extra, env, found in COMPILER_LIBRARIES:
    argv = run_as(name, f"-c {extra} main.c -lfoo")
    if found:
        CASES.append(Case(name=what, argv=argv, env=env, files=COMPILE_SOURCES, stderr=Lacks("No library file")))
    else:
        CASES.append(Case(name=what, argv=argv, env=env, files=COMPILE_SOURCES, status=1,
                          stderr=Contains(NO_LIBRARY_FOUND)))

# ---- linker: library paths, library files and options ----------------------

LINK_SOURCES = {"foo.c": b"int foo(void) { return 7; }\n",
                "main.c": b"int foo(void);\nint mainCRTStartup(void) { return foo(); }\n"}
# The objects, and the library in lib/, made without the row's variables.
MAKE_LIBRARY = "qzcomp -c foo.c main.c && mkdir lib && qzlink -library -o lib/libfoo.lib foo.obj"
LINKED = {"t.exe": lambda data: None if data[:2] == b"MZ" else "no PE image"}
NO_LIBRARY = "libfoo"
UNDEFINED = "Undefined symbol: '_foo'"

# (what the row shows, program name, command, variables, linked)
LINKS = [
    ("QZLibraries under the platform name", "qzlink", "-lfoo main.obj", {"QZLibraries": "{work}/lib"}, True),
    ("QZWinx86Libraries under the platform name", "qzlink", "-lfoo main.obj", {"QZWinx86Libraries": "{work}/lib"},
     True),
    ("QZOrv2Libraries under the platform name", "qzlink", "-lfoo main.obj", {"QZOrv2Libraries": "{work}/lib"},
     True),
    ("QZLibraries in the generic mode", "qzxlink", "-lfoo main.obj", {"QZLibraries": "{work}/lib"}, True),
    ("QZWinx86Libraries in the generic mode", "qzxlink", "-lfoo main.obj", {"QZWinx86Libraries": "{work}/lib"},
     True),
    ("QZOrv2Libraries is only the platform's", "qzxlink", "-lfoo main.obj", {"QZOrv2Libraries": "{work}/lib"},
     False),
    ("the platform's library variable comes first", "qzlink", "-lfoo main.obj",
     {"QZOrv2Libraries": "{work}/lib", "QZWinx86Libraries": "{work}", "QZLibraries": "{work}"}, True),
    ("QZWinx86Libraries comes before QZLibraries", "qzxlink", "-lfoo main.obj",
     {"QZWinx86Libraries": "{work}/lib", "QZLibraries": "{work}"}, True),
    ("-nostdlib leaves the library variable alone", "qzlink", "-nostdlib -lfoo main.obj",
     {"QZLibraries": "{work}/lib"}, False),
    ("QZLibraryFiles under the platform name", "qzlink", "main.obj",
     {"QZLibraries": "{work}/lib", "QZLibraryFiles": "libfoo.lib"}, True),
    ("QZWinx86LibraryFiles under the platform name", "qzlink", "main.obj",
     {"QZLibraries": "{work}/lib", "QZWinx86LibraryFiles": "libfoo.lib"}, True),
    ("QZOrv2LibraryFiles under the platform name", "qzlink", "main.obj",
     {"QZLibraries": "{work}/lib", "QZOrv2LibraryFiles": "libfoo.lib"}, True),
    ("QZLibraryFiles in the generic mode", "qzxlink", "main.obj",
     {"QZLibraries": "{work}/lib", "QZLibraryFiles": "libfoo.lib"}, True),
    ("QZWinx86LibraryFiles in the generic mode", "qzxlink", "main.obj",
     {"QZLibraries": "{work}/lib", "QZWinx86LibraryFiles": "libfoo.lib"}, True),
    ("QZOrv2LibraryFiles is only the platform's", "qzxlink", "main.obj",
     {"QZLibraries": "{work}/lib", "QZOrv2LibraryFiles": "libfoo.lib"}, False),
    ("the platform's library-files variable comes first", "qzlink", "main.obj",
     {"QZLibraries": "{work}/lib", "QZOrv2LibraryFiles": "libfoo.lib", "QZWinx86LibraryFiles": "nosuch.lib",
      "QZLibraryFiles": "nosuch.lib"}, True),
    ("-nostdlibfiles leaves the library-files variable alone", "qzlink", "-nostdlibfiles main.obj",
     {"QZLibraries": "{work}/lib", "QZLibraryFiles": "libfoo.lib"}, False),
    ("QZLinkOptions under the platform name", "qzlink", "main.obj", {"QZLinkOptions": "-L{work}/lib -lfoo"}, True),
    ("QZLinkWinx86Options under the platform name", "qzlink", "main.obj",
     {"QZLinkWinx86Options": "-L{work}/lib -lfoo"}, True),
    ("VellmarkLinkOrv2Options under the platform name", "qzlink", "main.obj",
     {"VellmarkLinkOrv2Options": "-L{work}/lib -lfoo"}, True),
    ("QZLinkOptions in the generic mode", "qzxlink", "main.obj", {"QZLinkOptions": "-L{work}/lib -lfoo"}, True),
    ("QZLinkWinx86Options in the generic mode", "qzxlink", "main.obj",
     {"QZLinkWinx86Options": "-L{work}/lib -lfoo"}, True),
    ("VellmarkLinkOrv2Options is only the platform's", "qzxlink", "main.obj",
     {"VellmarkLinkOrv2Options": "-L{work}/lib -lfoo"}, False),
    ("the platform's linker options variable comes first", "qzlink", "main.obj",
     {"VellmarkLinkOrv2Options": "-L{work}/lib -lfoo", "QZLinkWinx86Options": "-zz", "QZLinkOptions": "-zz"}, True),
    ("QZLinkWinx86Options comes before QZLinkOptions", "qzxlink", "main.obj",
     {"QZLinkWinx86Options": "-L{work}/lib -lfoo", "QZLinkOptions": "-zz"}, True),
    ("-nostdopt leaves the linker options variable alone", "qzlink", "-nostdopt main.obj",
     {"QZLinkOptions": "-L{work}/lib -lfoo"}, False),
]
for what, name, command, env, linked in LINKS:
    argv = run_as(name, f"-o t.exe {command}", setup=MAKE_LIBRARY)
    if linked:
        CASES.append(Case(name=what, argv=argv, env=env, files=LINK_SOURCES, stderr=Lacks("Error"),
                          expect_files=LINKED))
    else:
        CASES.append(Case(name=what, argv=argv, env=env, files=LINK_SOURCES, status=1,
                          stderr=Regex(re.escape(NO_LIBRARY) + "|" + re.escape(UNDEFINED)),
                          expect_files={"t.exe": Absent()}))

# ---- resource compiler: include paths --------------------------------------

RC = {"a.rc": "RCINCLUDE x.rc\n", "one/x.rc": b"1 RCDATA { 1 }\n", "two/x.rc": b"2 RCDATA { 2 }\n"}


def resource_id(number):
    """The .res holds the one RCDATA resource with this name id."""
    def check(data):
        # The entry after the empty one: type 0xFFFF 10, name 0xFFFF id.
        want = bytes([0xFF, 0xFF, 10, 0, 0xFF, 0xFF, number, 0])
        return None if data[32 + 8:32 + 16] == want else f"not resource {number}: {data[32:48].hex()}"
    return check


CASES += [
    Case(name="QZWinRCIncludes gives the resource compiler's include paths", argv=["qzwinrc", "a.rc"],
         env={"QZWinRCIncludes": "{work}/one"}, files=RC, expect_files={"a.res": resource_id(1)}),
    Case(name="QZCIncludes, which -stdinc's help names, serves the resource compiler", argv=["qzwinrc", "a.rc"],
         env={"QZCIncludes": "{work}/two"}, files=RC, expect_files={"a.res": resource_id(2)}),
    Case(name="QZWinRCIncludes comes before QZCIncludes", argv=["qzwinrc", "a.rc"],
         env={"QZWinRCIncludes": "{work}/one", "QZCIncludes": "{work}/two"}, files=RC,
         expect_files={"a.res": resource_id(1)}),
    Case(name="-nostdinc leaves QZCIncludes alone in the resource compiler", argv=["qzwinrc", "-nostdinc", "a.rc"],
         env={"QZCIncludes": "{work}/two"}, files=RC, status=1, stderr=Contains("cannot be opened")),
]
