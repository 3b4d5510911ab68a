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

CASES = [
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
