from e2e import Case, Regex

HELP = (
    "-_:  strip underscores from C names (default)\n"
    "-n:  do not strip underscores\n"
    "-v:  verbose: show access, calling convention, etc.\n"
    "-o:  show original mangled name\n"
    "-h:  this help\n"
    "\n"
    "symbols may be supplied on the command line or via stdin\n"
)


def usage(name):
    """The whole usage text: usage line, notice lines, build line, help."""
    import re
    return Regex(
        "^" + re.escape(name + " [-_] [-n] [-w] [-v] [-o] [-h|--help] {symbol...}\n")
        + r"(?:[^\n]+\n)*?"
        + r"Runtime built: [A-Z][a-z]{2} [ 0-9]\d \d{4} \d\d:\d\d:\d\d\n\n"
        + re.escape(HELP) + "$")


LONG_NAME = "?" + "a" * 9000 + "@@3HA"
MEGABYTE_TOKEN = "?" + "q" * (1 << 20)
# The line is read in pieces of 8191 characters: this name straddles the
# first boundary and so is read as two tokens, neither of which unmangles.
STRADDLING = "a" * 8184 + " ?x@@3HA\n"
DEEP = "?x@@3" + "PA" * 50000 + "HA"

CASES = [
    # Arguments.
    Case(name="stdcall name", argv=["qzunmangle", "_foo@12"], stdout="__stdcall(12) foo", stderr=""),
    Case(name="fastcall name", argv=["qzunmangle", "@foo@8"], stdout="__fastcall(8) foo"),
    Case(name="C name loses its underscore", argv=["qzunmangle", "_foo"], stdout="foo"),
    Case(name="-n keeps the underscore", argv=["qzunmangle", "-n", "_foo"], stdout="_foo"),
    Case(name="-_ after -n strips again", argv=["qzunmangle", "-n", "-_", "_foo"], stdout="foo"),
    Case(name="import prefix", argv=["qzunmangle", "__imp_?x@@3HA"], stdout="__declspec(dllimport) int x"),
    Case(name="import prefix on a C name", argv=["qzunmangle", "-n", "__imp__foo"],
         stdout="__declspec(dllimport) _foo"),
    Case(name="RTTI name is no stdcall name", argv=["qzunmangle", "_??_R0?AVA@@@8@4"], stdout="??_R0?AVA@@@8@4"),
    Case(name="member function", argv=["qzunmangle", "?f@A@@QBEHXZ"], stdout="int A::f(void) const"),
    Case(name="verbose member function", argv=["qzunmangle", "-v", "?f@A@@QBEHXZ"],
         stdout="public: int  __thiscall A::f(void) const"),
    Case(name="option after the symbol still counts", argv=["qzunmangle", "?x@A@@2HA", "-v"],
         stdout="public: static int A::x"),
    Case(name="-n after the symbol still counts", argv=["qzunmangle", "_foo", "-n"], stdout="_foo"),
    Case(name="two symbols print back to back", argv=["qzunmangle", "?x@@3HA", "?y@@3HA"], stdout="int xint y"),
    Case(name="delimiters inside an argument", argv=["qzunmangle", "?x@@3HA, _foo;'?y@@3HA'"],
         stdout="int x, foo;'int y'"),
    Case(name="unknown symbol unchanged", argv=["qzunmangle", "foo"], stdout="foo"),
    Case(name="malformed symbol unchanged", argv=["qzunmangle", "?x@@7HA"], stdout="?x@@7HA"),
    Case(name="empty argument reads no input", argv=["qzunmangle", ""], stdin="?x@@3HA\n", stdout=""),
    Case(name="-o shows the original", argv=["qzunmangle", "-o", "?x@@3HA"], stdout="int x ['?x@@3HA'] "),
    Case(name="-o on an unchanged symbol", argv=["qzunmangle", "-o", "foo"], stdout="foo"),
    Case(name="result cut to 8191 characters", argv=["qzunmangle", LONG_NAME], stdout="int " + "a" * 8187),
    Case(name="deep nesting printed unchanged", argv=["qzunmangle", DEEP], stdout=DEEP),
    Case(name="long unknown argument printed whole", argv=["qzunmangle", "-o", "x" * 9000], stdout="x" * 9000),

    Case(name="write error is a failure", argv=["sh", "-c", "qzunmangle '?x@@3HA' > /dev/full; echo $?"],
         stdout="1\n"),

    # Options.
    Case(name="-w is an unknown option", argv=["qzunmangle", "-w", "?x@@3HA"], status=1, stdout="",
         stderr="qzunmangle: unknown option: -w\n"),
    Case(name="unknown option names argv[0] as given", argv=["qzunmangle", "--frobnicate"],
         argv0="./bin/qzunmangle", status=1, stdout="",
         stderr="./bin/qzunmangle: unknown option: --frobnicate\n"),
    Case(name="lone dash is an unknown option", argv=["qzunmangle", "-"], status=1, stdout="",
         stderr="qzunmangle: unknown option: -\n"),
    Case(name="-h prints the usage", argv=["qzunmangle", "-h"], status=1, stdout=usage("qzunmangle"), stderr=""),
    Case(name="-help prints the usage", argv=["qzunmangle", "-help"], status=1, stdout=usage("qzunmangle")),
    Case(name="--help prints the usage", argv=["qzunmangle", "--help"], status=1, stdout=usage("qzunmangle")),
    Case(name="-h after a symbol comes first", argv=["qzunmangle", "?x@@3HA", "-v", "-h"], status=1,
         stdout=usage("qzunmangle")),
    Case(name="-h before an unknown option", argv=["qzunmangle", "-h", "-w"], status=1,
         stdout=usage("qzunmangle"), stderr=""),
    Case(name="unknown option before -h", argv=["qzunmangle", "-w", "-h"], status=1, stdout="",
         stderr="qzunmangle: unknown option: -w\n"),
    Case(name="usage names the program after its last slash", argv=["qzunmangle", "-h"],
         argv0="/opt/tools/bin/qzunmangle", status=1, stdout=usage("qzunmangle")),
    Case(name="usage names the program after its last backslash", argv=["qzunmangle", "-h"],
         argv0="C:\\tools/x\\unmangle.exe", status=1, stdout=usage("unmangle.exe")),
    Case(name="usage names the program after its last colon", argv=["qzunmangle", "-h"],
         argv0="disk:unmangle", status=1, stdout=usage("unmangle")),

    # Standard input.
    Case(name="stdin tokens", argv=["qzunmangle"], stdin="?x@@3HA, _foo\n", stdout="int x, foo\n"),
    Case(name="options only read stdin", argv=["qzunmangle", "-v", "-o"], stdin="?x@A@@2HA\nfoo\n",
         stdout="public: static int A::x ['?x@A@@2HA'] \nfoo\n"),
    Case(name="every delimiter passes through", argv=["qzunmangle"],
         stdin="?x@@3HA;?y@@3HA:'?z@@3HA'\t\"_a\"\r\n  ,,\n",
         stdout="int x;int y:'int z'\t\"a\"\r\n  ,,\n"),
    Case(name="last line without line feed", argv=["qzunmangle"], stdin="_a\n_b", stdout="a\nb"),
    Case(name="empty input", argv=["qzunmangle"], stdin="", stdout=""),
    Case(name="long line read in pieces", argv=["qzunmangle"], stdin=STRADDLING, stdout=STRADDLING),
    Case(name="megabyte line printed unchanged", argv=["qzunmangle"], stdin=MEGABYTE_TOKEN + "\n",
         stdout=MEGABYTE_TOKEN + "\n"),
    Case(name="invalid bytes", argv=["qzunmangle"], stdin=b"\xff\xfe?x@@3HA\x80 ?x@@3HA\xff\n",
         stdout="\xff\xfe?x@@3HA\x80 int x\n"),
    Case(name="a line ends at a NUL", argv=["qzunmangle"], stdin=b"?x@@3HA\x00junk\n?y@@3HA\n",
         stdout="int xint y\n"),
    Case(name="hostile names on stdin", argv=["qzunmangle"],
         stdin="?x@@3" + "PA" * 4000 + "HA\n?f@@YAX" + "PAU?$t@" * 1000 + "\n??0@Z\n",
         stdout="?x@@3" + "PA" * 4000 + "HA\n?f@@YAX" + "PAU?$t@" * 1000 + "\n??0@Z\n"),
]
