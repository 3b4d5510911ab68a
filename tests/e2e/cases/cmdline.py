import re

from e2e import Case, Contains, Exact, Lacks, Regex

# The compiler's command line: the banner, option and parameter errors,
# response files, the two syntaxes, the options variable and the program-name
# platform mode. The compiler plug-in behind the parser may still fail to
# compile, so cases that reach a compile check only what the parser printed.

ABORT = "\nErrors caused tool to abort.\n"


def usage_error(*lines):
    return "### qzcomp Usage Error:\n" + "".join("#   " + line + "\n" for line in lines)


BANNER = (r"^\nVellmark Tidewright C/C\+\+ Compiler for Windows/x86\.\n"
               r"(?:[^\n]+\n)*?"
               r"Runtime Built: [A-Z][a-z]{2} [ 0-9]\d \d{4} \d\d:\d\d:\d\d\n\n")
USAGE = ("Usage: qzcomp [-options]... [files]... [@response]...\n\n"
         "Please enter 'qzcomp -help' for information about options.\n\n")
SOURCE = {"a.c": "int x;\n"}
RESPONSE = {"a.c": "int x;\n", "args.rsp": "# a comment line\n-v -v\n-c a.c\n"}
# The console expands the tab of the status lines.
ADDED_A = "Adding to project:  'a.c'"

# A link to qzcomp under another name, then the command.
def renamed(name, command):
    return ["sh", "-c", f'ln -s "$(command -v qzcomp)" {name} && ./{name} {command}']


CASES = [
    # The banner.
    Case(name="no arguments: banner and usage", argv=["qzcomp"],
         stdout=Regex(BANNER + re.escape(USAGE) + "$"),
         stderr=Exact("")),
    Case(name="-version shows the banner without usage", argv=["qzcomp", "-version"],
         stdout=Lacks("Usage:"), stderr=Exact("")),
    Case(name="-v twice shows the banner once", argv=["qzcomp", "-v", "-v", "-c", "a.c"], files=SOURCE,
         status=None, stdout=Regex(r"^(?:(?!Runtime Built).)*Runtime Built(?:(?!Runtime Built).)*$")),

    # Options and their parameters.
    Case(name="unknown option", argv=["qzcomp", "-zz", "a.c"], files=SOURCE, status=1,
         stdout=Exact(""), stderr=Exact(usage_error("Unknown option 'zz'") + ABORT)),
    Case(name="number parameter: not a number", argv=["qzcomp", "-maxerrors", "x", "a.c"], files=SOURCE,
         status=1,
         stderr=Exact(usage_error("Invalid decimal constant 'x'", "while parsing option '-maxerrors'") + ABORT)),
    Case(name="number parameter: out of range", argv=["qzcomp", "-maxerrors", "70000", "a.c"], files=SOURCE,
         status=1,
         stderr=Contains("Numeric constant 70000 is out of the legal range 0 - 65535",
                         "while parsing option '-maxerrors'", ABORT)),
    Case(name="keyword parameter: unknown keyword", argv=["qzcomp", "-msgstyle", "foo", "a.c"], files=SOURCE,
         status=1, stderr=Contains("Unknown option 'foo'; expected one of 'mpw, std, gcc, IDE, parseable, or",
                                   ABORT)),
    Case(name="on/off parameter", argv=["qzcomp", "-bool", "maybe", "a.c"], files=SOURCE, status=1,
         stderr=Exact(usage_error("Expected 'on' or 'off', but got 'maybe'", "while parsing option '-bool'")
                      + ABORT)),
    Case(name="string parameter too long", argv=["qzcomp", "-ext", "abcdefghijklmnopqrstuvwxyz", "a.c"],
         files=SOURCE, status=1,
         stderr=Contains("String constant 'abcdefghijklmnop...vwxyz' too long, expected maximum 14", ABORT)),
    Case(name="missing argument", argv=["qzcomp", "-c", "a.c", "-o"], files=SOURCE, status=1,
         stderr=Contains("Argument(s) expected", ABORT)),
    Case(name="a named file that does not exist", argv=["qzcomp", "-c", "nosuch.c"], status=1,
         stderr=Contains(usage_error("Specified file 'nosuch.c' not found"), ABORT)),
    Case(name="only options: nothing to do", argv=["qzcomp", "-c"], status=1,
         stderr=Contains(usage_error("Nothing to do:  no source or object files specified"), ABORT)),

    # Status lines of the paths and files added.
    Case(name="search path and project file at verbosity 2",
         argv=["qzcomp", "-v", "-v", "-I", "inc", "-c", "a.c"], files={**SOURCE, "inc/h.h": ""}, status=None,
         stdout=Contains("Adding search path: '", "/inc/'", ADDED_A)),
    Case(name="files join the project in command-line order", argv=["qzcomp", "-v", "-v", "-v", "-c", "a.c", "b.c"],
         files={**SOURCE, "b.c": "int y;\n"}, status=None,
         stdout=Regex(r"Files in project[^\n]*\n(?:#[^\n]*\n)*?#\s+a\.c\n#\s+b\.c\n")),
    Case(name="glued include path", argv=["qzcomp", "-v", "-v", "-Iinc", "-c", "a.c"],
         files={**SOURCE, "inc/h.h": ""}, status=None, stdout=Contains("Adding search path: '", ADDED_A)),
    Case(name="missing include directory is silent at verbosity 0", argv=["qzcomp", "-I", "nodir", "-c", "a.c"],
         files=SOURCE, status=None, stderr=Lacks("nodir")),
    Case(name="missing include directory warns when verbose", argv=["qzcomp", "-v", "-I", "nodir", "-c", "a.c"],
         files=SOURCE, status=None, stderr=Contains("Specified directory 'nodir' not found")),

    # Default paths from the environment (platform names under qzcomp).
    Case(name="include and library variables", argv=["qzcomp", "-v", "-v", "-c", "a.c"],
         files={**SOURCE, "inc/h.h": "", "lib/l.a": ""},
         env={"QZCOrv2Includes": "{work}/inc", "QZOrv2Libraries": "{work}/lib", "QZCWinx86Includes": "nope"},
         status=None, stdout=Regex(r"Adding search path: '[^']*/inc/'.*Adding search path: '[^']*/lib/'")),
    Case(name="no named file: library paths only", argv=["qzcomp", "-v", "-v", "-c"],
         files={"inc/h.h": "", "lib/l.a": ""},
         env={"QZCOrv2Includes": "{work}/inc", "QZOrv2Libraries": "{work}/lib"}, status=1,
         stdout=Regex(r"^(?!.*/inc/').*Adding search path: '[^']*/lib/'")),
    Case(name="built-in include paths below the installation", argv=renamed("mycomp", "-v -notfromenv -c a.c"),
         files=SOURCE, status=None,
         stderr=Regex(r"Specified directory '(?:(?!Orvantis)[^'])*/QSL/QSL_C/QSL_X86'\s+(?:#\s+)?not found")),
    Case(name="built-in platform paths", argv=renamed("nqzcomp", "-v -notfromenv -c a.c"),
         files=SOURCE, status=None,
         stderr=Regex(r"Specified directory '[^']*/Orvantis_Support/QSL/QSL_C/QSL_X86'\s+(?:#\s+)?not found")),
    Case(name="-nodefaults adds no default paths", argv=["qzcomp", "-v", "-v", "-nodefaults", "-c", "a.c"],
         files={**SOURCE, "inc/h.h": ""}, env={"QZCOrv2Includes": "{work}/inc"}, status=None,
         stdout=Lacks("Adding search path")),

    # Response files.
    Case(name="response file with a comment line", argv=["qzcomp", "@args.rsp"], files=RESPONSE, status=None,
         stdout=Contains(ADDED_A)),
    Case(name="response file named after '='", argv=["qzcomp", "@x=args.rsp"], files=RESPONSE, status=None,
         stdout=Contains(ADDED_A)),
    Case(name="escaped response character is a plain word", argv=["qzcomp", "-v", "-v", "-c", "\\@b.c"],
         files={"@b.c": "int y;\n"}, status=None, stdout=Contains("Adding to project:  '@b.c'")),
    Case(name="missing response file", argv=["qzcomp", "@nope.rsp", "a.c"], files=SOURCE, status=1,
         stdout=Exact(""),
         stderr=Exact("### qzcomp Usage Alert:\n#   Cannot open response  file 'nope.rsp'\n"
                      "#   Operating system error:\n#   No such file or directory\n" + ABORT)),
    Case(name="response file on standard input is read", argv=["qzcomp", "@/dev/stdin"], stdin="-c nosuch.c\n",
         status=1, stderr=Contains(usage_error("Specified file 'nosuch.c' not found"))),
    Case(name="response file from a pipe is read", argv=["sh", "-c", "echo nosuch.c | qzcomp -c a.c @/dev/stdin"],
         files=SOURCE, status=1, stderr=Contains(usage_error("Specified file 'nosuch.c' not found"))),
    Case(name="NUL byte in a response file", argv=["qzcomp", "@nul.rsp"],
         files={"a.c": "int x;\n", "nul.rsp": b"-c a.c\0b.c\n"}, status=1, stdout=Exact(""),
         stderr=Exact(usage_error("Response file 'nul.rsp' contains a NUL byte") + ABORT)),

    # Parser debugging.
    Case(name="--parser-debug shows the arguments and tokens", argv=["qzcomp", "--parser-debug", "-v"],
         status=None, stdout=Contains("Incoming arguments: \n", "TOKEN:  '")),

    # The two syntaxes.
    Case(name="QZCL_MS_COMPAT selects the Visual C++ syntax", argv=["qzcomp"], env={"QZCL_MS_COMPAT": "1"},
         stdout=Contains("(VC++ emulation)", "Usage: qzcomp [/options]... [files]... [@response]...\n",
                         "Please enter 'qzcomp /help' for information about options.\n")),
    Case(name="QZCL_MS_COMPAT empty still selects it", argv=["qzcomp"], env={"QZCL_MS_COMPAT": ""},
         stdout=Contains("[/options]")),
    Case(name="QZCL_MS_COMPAT=OFF keeps the native syntax", argv=["qzcomp"], env={"QZCL_MS_COMPAT": "OFF"},
         stdout=Contains("[-options]")),
    Case(name="QZCL_MS_COMPAT=no keeps the native syntax", argv=["qzcomp"], env={"QZCL_MS_COMPAT": "no"},
         stdout=Contains("[-options]")),
    Case(name="--ms-compat first selects the Visual C++ syntax", argv=["qzcomp", "--ms-compat"],
         stdout=Contains("[/options]")),
    Case(name="--qz-compat first overrides the variable", argv=["qzcomp", "--qz-compat"],
         env={"QZCL_MS_COMPAT": "1"}, stdout=Contains("[-options]")),
    Case(name="--ms-compat later is an ordinary option", argv=["qzcomp", "-c", "--ms-compat", "a.c"],
         files=SOURCE, status=1, stderr=Contains(usage_error("Unknown option '-ms-compat'"))),
    Case(name="Visual C++ syntax takes /c and files", argv=["qzcomp", "--ms-compat", "/v", "/v", "/c", "a.c"],
         files=SOURCE, status=None, stdout=Contains(ADDED_A)),

    # The options variable.
    Case(name="options variable is read", argv=["qzcomp", "-c", "a.c"], files=SOURCE,
         env={"VellmarkCOrv2Options": "-zz"}, status=1, stderr=Contains("Unknown option 'zz'")),
    Case(name="-nostdopt skips the options variable", argv=["qzcomp", "-nostdopt", "-c", "a.c"], files=SOURCE,
         env={"VellmarkCOrv2Options": "-zz"}, status=None, stderr=Lacks("Unknown option")),
    Case(name="-nodefaults skips the options variable", argv=["qzcomp", "-nodefaults", "-c", "a.c"],
         files=SOURCE, env={"VellmarkCOrv2Options": "-zz"}, status=None, stderr=Lacks("Unknown option")),
    Case(name="options from the variable come after leading -- arguments",
         argv=["qzcomp", "--qz-compat", "-c", "a.c"], files=SOURCE,
         env={"VellmarkCOrv2Options": "-v -v"}, status=None, stdout=Contains(ADDED_A)),

    # The program name decides the platform mode.
    Case(name="platform name with a leading N in upper case", argv=renamed("NQZCOMP", "-v -c a.c"),
         files=SOURCE, env={"VellmarkCOrv2Options": "-v", "QZCWinx86Options": "-zz"}, status=None,
         stdout=Contains("Contents of (command-line defines):", "#pragma orvantis\n"),
         stderr=Lacks("Unknown option")),
    Case(name="another name is not the platform", argv=renamed("mycomp", "-v -c a.c"),
         files=SOURCE, env={"VellmarkCOrv2Options": "-zz"}, status=None,
         stdout=Lacks("#pragma orvantis"), stderr=Lacks("Unknown option")),
    Case(name="another name reads the generic options variable", argv=renamed("mycomp", "-c a.c"),
         files=SOURCE, env={"QZCWinx86Options": "-zz"}, status=1,
         stderr=Contains("### ./mycomp Usage Error:\n#   Unknown option 'zz'\n")),
    Case(name="the platform links with qzlink", argv=renamed("nqzcomp", "--plugin-debug -c a.c"),
         files=SOURCE, status=None, stdout=Contains("Added plugin 'qzlink'")),
    Case(name="elsewhere the linker is qzxlink", argv=renamed("xqzcomp", "--plugin-debug -c a.c"),
         files=SOURCE, status=None, stdout=Contains("Added plugin 'qzxlink'")),
]
