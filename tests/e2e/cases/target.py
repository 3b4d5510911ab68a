from e2e import Case, Contains, Exact, Lacks, Regex

# The x86 target's predefined macros and pragmas through `qzcomp -EP`: the
# processor's _M_IX86, the runtime library's macros, what ANSI strictness
# hides, the macros that count as undefined while their option is off, and
# the target pragmas' diagnostics.

PROBE = "".join("#ifdef %s\nhas_%s=%s\n#endif\n" % (m, m, m) for m in (
    "__INTEL__", "i386", "__i386__", "_M_IX86", "_WIN32", "_MT", "_QSL_THREADSAFE", "_DLL", "_AFXDLL", "_DEBUG",
    "_CHAR_UNSIGNED", "_CPPUNWIND", "__int64", "__profile__"))


def probe(name, options, present, absent=()):
    """`present` items like "_MT=1" must show, `absent` names like "_MT=" must not."""
    present = ["has_" + p for p in present]
    absent = ["has_" + a for a in absent]
    return Case(name=name, argv=["qzcomp", "-EP", *options, "t.c"], files={"t.c": PROBE}, stderr=Exact(""),
                stdout=[Contains(*present), Lacks(*absent)] if absent else Contains(*present))


PROCESSORS = [("x86", "500"), ("Pentium", "500"), ("PPro", "600"), ("PII", "650"), ("K6", "550"),
              ("Athlon", "700"), ("PIII", "655"), ("PIV", "660"), ("AthlonXP", "700")]

RUNTIMES = [
    ("ss", ["_QSL_THREADSAFE=0"], ["_MT=", "_DLL=", "_DEBUG="]),
    ("ssd", ["_QSL_THREADSAFE=0", "_DEBUG=1"], ["_MT=", "_DLL="]),
    ("sm", ["_MT=1"], ["_QSL_THREADSAFE=", "_DLL=", "_DEBUG="]),
    ("smd", ["_MT=1", "_DEBUG=1"], ["_DLL="]),
    ("dm", ["_MT=1", "_DLL=1", "_AFXDLL=1"], ["_DEBUG=", "_QSL_THREADSAFE="]),
    ("dmd", ["_MT=1", "_DLL=1", "_AFXDLL=1", "_DEBUG=1"], ["_QSL_THREADSAFE="]),
    ("custom", ["__INTEL__=1"], ["_MT=", "_QSL_THREADSAFE=", "_DLL=", "_DEBUG="]),
]

def query(name, options, text, stdout, stderr=None, status=0):
    """`text` on a line of its own through `qzcomp -EP`, messages in gcc style."""
    return Case(name=name, argv=["qzcomp", "-EP", "-msgstyle", "gcc", *options, "t.c"], files={"t.c": text},
                stdout=Contains(stdout) if stdout else None, stderr=stderr if stderr else Exact(""), status=status)


UNKNOWN = "unknown processor '%s' (use one of"

# __option(x86_processor(NAME)): 1 when NAME is the processor code is made
# for (any of the table's names for it), 0 otherwise; a name the table lacks
# warns, a query without its parenthesized name is an illegal option.
QUERIES = [
    query("the processor query answers for the -proc processor", ["-proc", "K6"],
          "q __option(x86_processor(k6)) __option(x86_processor(generic)) __option(x86_processor(athlon))\n",
          "q 1 0 0"),
    query("the processor query without -proc answers for generic", [],
          "q __option(x86_processor(generic)) __option(x86_processor(pentium))\n", "q 1 0"),
    query("the processor query follows the pragma and its aliases", [],
          "#pragma x86_processor(k7)\nq __option(x86_processor(athlon)) __option(x86_processor(k7)) "
          "__option(x86_processor(k6))\n#pragma x86_processor(athlonIV)\nr __option(x86_processor(athlonXP))\n"
          "#pragma x86_processor reset\ns __option(x86_processor(athlon))\n",
          "q 1 1 0\nr 1\ns 1"),
    query("the processor query decides an #if", ["-proc", "PIII"],
          "#if __option(x86_processor(pentiumIII)) && !__option(x86_processor(pentiumII))\nyes\n#endif\n", "yes"),
    query("processor names are matched with their case", ["-proc", "Pentium"],
          "q __option(x86_processor(Pentium))\n", "q 0", Contains(UNKNOWN % "Pentium")),
    query("a processor name the table lacks", [], "q __option(x86_processor(pentium4))\n", "q 0",
          Contains(UNKNOWN % "pentium4")),
    query("a processor name without its closing parenthesis", ["-proc", "K6"],
          "q __option(x86_processor(k6 x))\n", "q 0", Contains(UNKNOWN % "k6")),
    query("a processor query without parentheses is an illegal option", [], "q __option(x86_processor)\n", "q 0",
          Contains("illegal option ''")),
    query("a processor query naming a number is an illegal option", [], "q __option(x86_processor(3))\n", "q 0",
          Contains("illegal option ''")),
    query("text after the processor query", [], "q __option(x86_processor(generic) x)\n", None,
          Contains("t.c:1: ')' expected"), status=1),
    query("text after an option's name", [], "q __option(cplusplus x)\n", None,
          Contains("t.c:1: ')' expected"), status=1),
    query("an option's name left out", [], "q __option()\n", None, Contains("t.c:1: identifier expected"),
          status=1),
    query("text after an intrinsic's name", [], "q __has_intrinsic(__rol x)\n", None,
          Contains("t.c:1: ')' expected"), status=1),
]

CASES = QUERIES + [
    probe("processor %s gives _M_IX86 %s" % (proc, value), ["-proc", proc], ["_M_IX86=%s" % value])
    for proc, value in PROCESSORS
] + [
    probe("runtime %s" % rt, ["-runtime", rt], present, absent) for rt, present, absent in RUNTIMES
] + [
    probe("the fixed macros", [], ["__INTEL__=1", "i386=1", "__i386__=1", "_WIN32=1", "__int64=long long",
                                   "__profile__=0"]),
    probe("ANSI strict hides i386 only", ["-ansi", "strict"], ["__INTEL__=1", "__i386__=1"], ["i386="]),
    probe("_CPPUNWIND counts as undefined without exceptions", ["-Cpp_exceptions", "off"], ["__INTEL__=1"],
          ["_CPPUNWIND="]),
    probe("_CHAR_UNSIGNED is there with unsigned chars", ["-char", "unsigned"], ["_CHAR_UNSIGNED=1"]),
    probe("_CHAR_UNSIGNED counts as undefined with signed chars", [], ["_CPPUNWIND=1"], ["_CHAR_UNSIGNED="]),
    Case(name="a pragma switching exceptions off hides _CPPUNWIND from there on", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#ifdef _CPPUNWIND\nbefore\n#endif\n#pragma exceptions off\n"
                       "#if defined(_CPPUNWIND)\nafter\n#endif\n"},
         stdout=[Contains("before"), Lacks("after")]),
    Case(name="x86_processor sets _M_IX86 until reset", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "a _M_IX86\n#pragma x86_processor(k7)\nb _M_IX86\n#pragma x86_processor(pentiumIII)\n"
                       "c _M_IX86\n#pragma x86_processor reset\nd _M_IX86\n"},
         stdout=Regex(r"a 500\s+b 700\s+c 655\s+d 700"), stderr=Exact("")),
    Case(name="an unknown processor warns with the names to use", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#pragma x86_processor(pentium4)\nx _M_IX86\n"}, stdout=Contains("x 500"),
         stderr=Contains("unknown processor 'pentium4' (use one of",
                         "'generic|pentium|pentiumpro|pentiumII|pentiumIII|k6|athlon|athlonXP')")),
    Case(name="malformed target pragmas are illegal", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#pragma warn_illpragma on\n#pragma comment(user, \"\")\n#pragma comment(lib)\n"
                       "#pragma code_seg(42)\n#pragma profile_thunk_size(300)\n"
                       "#pragma comment(lib, \"ok.lib\")\n#pragma code_seg(\"mytext\")\n#pragma code_seg()\n"},
         stderr=Regex(r"(?s)(.*illegal #pragma){4}"),
         check=lambda work, proc: None if proc.stderr.decode().count("illegal #pragma") == 4
         else "expected 4 illegal pragmas"),
]
