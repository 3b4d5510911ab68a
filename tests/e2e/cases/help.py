import re

from e2e import Case, Contains, Exact, Lacks, Regex

# The help printer behind "-help" and the prefix text that the -D, -U,
# -include, -prefix and pragma options write. Standard output is not a
# terminal here, so the help is laid out for 80 columns.

RULE = "-" * 79 + "\n"
# Every line of the help fits in 79 columns.
FITS = Regex(r"\A(?:[^\n]{0,79}\n)*\Z")


def line(text):
    """A help line as printed: padded to 79 columns."""
    return text.ljust(79) + "\n"


def group(header):
    """A list header between its two rules."""
    return RULE + line(header)


SOURCE = {"a.c": "int x = X;\n"}

CASES = [
    Case(name="-help: every list between rules", argv=["qzcomp", "-help"],
         stdout=Contains(group("General Command-Line Options"),
                         group("Preprocessing, Precompiling, and Input File Control Options"),
                         group("Debugging Control Options"),
                         RULE + line("  -help [keyword[,...]]      # global; for this tool;"),
                         line("     usage                   #    show the guide to the help notation")),
         stderr=Exact("")),
    Case(name="-help: lines wrapped to the terminal width", argv=["qzcomp", "-help"], stdout=FITS),
    Case(name="-help: each group ends with an empty line", argv=["qzcomp", "-help"],
         stdout=Regex(r"\n\n" + re.escape(group("Debugging Control Options")))),
    Case(name="-help opt= shows one option", argv=["qzcomp", "-help", "opt=maxerrors"],
         stdout=Exact(line("  -maxerrors max             # passed to all tools;")
                      + line("                             #   print at most this many errors; 0 means no")
                      + line("                             #   limit; default is 0")),
         stderr=Exact("")),
    Case(name="-help opt= takes the option character too", argv=["qzcomp", "-help", "opt=-maxerrors"],
         stdout=Contains(line("  -maxerrors max             # passed to all tools;"))),
    Case(name="-help opt= with an unknown option", argv=["qzcomp", "-help", "opt=zz"], status=1,
         stdout=Exact(""), stderr=Contains("Unknown option 'zz'")),
    Case(name="-help usage: the guide to the help notation", argv=["qzcomp", "-help", "usage"],
         stdout=Contains("=" * 79 + "\n" + line(" ") + line("   Guide to help:"),
                         line("   When an option is specified as '-xxx | yy[y] | zzz', then either '-xxx',"),
                         line("   This tool calls the linker (unless a compiler option such as -c prevents")),
         stderr=Exact("")),
    Case(name="-help usage shows no option lists", argv=["qzcomp", "-help", "usage"],
         stdout=Lacks(RULE, "  -help")),
    Case(name="-help group= shows the matching lists", argv=["qzcomp", "-help", "group=Debug"],
         stdout=Contains(group("Debugging Control Options"), "  -g    "),
         stderr=Exact("")),
    Case(name="-help group= hides the other lists", argv=["qzcomp", "-help", "group=Debug"],
         stdout=Lacks("General Command-Line Options", "  -help ")),
    Case(name="-help search= filters options", argv=["qzcomp", "-help", "search=maxwarn"],
         stdout=Contains("  -maxwarnings max  "), stderr=Exact("")),
    Case(name="-help search= hides what does not match", argv=["qzcomp", "-help", "search=maxwarn"],
         stdout=Lacks("  -maxerrors ", "  -help ")),
    Case(name="-help tool=all lists more than this tool's options", argv=["qzcomp", "-help", "tool=all"],
         stdout=FITS, stderr=Exact("")),
    # The message styles read alike in the three tools.
    *[Case(name=f"{tool}: the message styles' help", argv=[tool, "-help", "opt=msgstyle"],
           stdout=Contains(line("     IDE                     #    use IDE-parseable message style"),
                           line("     msvs                    #    use Visual Studio message style")),
           stderr=Exact(""))
      for tool in ("qzcomp", "qzlink", "qzwinrc")],
    Case(name="the Visual C++ syntax writes its option character", argv=["qzcomp", "--ms-compat", "/help"],
         stdout=Contains(line("     explicit                #    search only the paths given with '/I'"),
                         "  /c    "),
         stderr=Exact("")),

    # The prefix text, shown at a verbose level.
    Case(name="-D shows in the command-line defines", argv=["qzcomp", "-v", "-DX=2", "-c", "a.c"],
         files=SOURCE, status=None,
         stdout=Regex(r"Contents of \(command-line defines\):\n={15}\n(?:[^\n]*\n)*?#define X 2\n"
                      r"(?:[^\n]*\n)*?={15}\n")),
    Case(name="prefix lines in command-line order",
         argv=["qzcomp", "-v", "-DX=2", "-UY", "-include", "<stdio.h>", "-prefix", "p.h",
               "-pragma", "once on", "-flag", "no-foo", "-d", "Z", "-c", "a.c"],
         files=SOURCE, status=None,
         stdout=Regex(r"Contents of \(command-line defines\):\n={15}\n(?:[^\n]*\n)*?"
                      + re.escape("#define X 2\n#undef Y\n#include <stdio.h>\n#include \"p.h\"\n"
                                  "#pragma once on\n#pragma foo off\n#define Z 1\n")
                      + r"(?:[^\n]*\n)*?={15}\n")),
    Case(name="-include keeps only whole brackets", argv=["qzcomp", "-v", "-include", "<odd", "-c", "a.c"],
         files=SOURCE, status=None, stdout=Contains("\n#include \"<odd\"\n")),
    Case(name="/D in the Visual C++ syntax", argv=["qzcomp", "--ms-compat", "/v", "/DX=2", "/c", "a.c"],
         files=SOURCE, status=None,
         stdout=Regex(r"Contents of \(command-line defines\):\n={15}\n(?:[^\n]*\n)*?#define X 2\n")),

    # Help and banner that cannot be written fail the run.
    *[Case(name=f"{' '.join(args) or 'no arguments'} to a full device fails",
           argv=["sh", "-c", " ".join(["qzcomp", *args]) + " >/dev/full"], status=1,
           stderr=Contains("Write error on output (errno=28)"))
      for args in (["-help"], ["-version"], [], ["-help", "opt=c"])],
]
