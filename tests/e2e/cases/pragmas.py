from e2e import PARSER_STAND_IN, Case, Contains, ErrorCheckFile, Exact, Lacks, Regex

# The compiler's #pragma table through qzcomp: the generic forms, the
# whole-record push and pop, the handlers' diagnostics, the statistics, and
# front-end diagnostics checked by error-check brackets.


CASES = [
    Case(name="an unknown pragma is silent by default", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#pragma no_such_thing\nint x;\n"}, stderr=Exact(""), stdout=Contains("int x;")),
    Case(name="warn_illpragma: an unknown pragma is an illegal #pragma", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#pragma warn_illpragma on\n#pragma no_such_thing\n"},
         stderr=Regex(r"#       2: #pragma no_such_thing\n# Warning:         \^{13}\n#   illegal #pragma\n")),
    Case(name="warning off (10186) silences illegal #pragma; reset brings it back", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#pragma warn_illpragma on\n#pragma warning off (10186)\n#pragma bogus1\n"
                       "#pragma warning reset (10186)\n#pragma bogus2\n"},
         stderr=[Lacks("bogus1"), Contains("#pragma bogus2", "illegal #pragma")]),
    Case(name="little_endian stays an unknown pragma", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#pragma warn_illpragma on\n#pragma little_endian on\n"},
         stderr=Contains("illegal #pragma")),
    Case(name="pop without push", argv=["qzcomp", "-EP", "t.c"], files={"t.c": "#pragma pop\n"}, status=1,
         stderr=Contains("#       1: #pragma pop\n#   Error:         ^^^\n#   preceding '#pragma push' is missing")),
    Case(name="push then pop is silent", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#pragma push\n#pragma options align=packed\n#pragma pop\n"}, stderr=Exact("")),
    Case(name="optimization_level 5 is out of range", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#pragma optimization_level 5\n"}, status=1,
         stderr=Contains("#pragma optimization_level 5\n#   Error:                            ^\n"
                         "#   number is out of range")),
    # The operands are read with macros expanded, within the line.
    Case(name="a pragma's operand through macros", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#define ON on\n#pragma ANSI_strict ON\n#if __option(ANSI_strict)\nyes\n#endif\n"
                       "#define EMPTY\n#pragma ANSI_strict EMPTY off\n#if !__option(ANSI_strict)\noff\n#endif\n"},
         stdout=Exact("yes\noff\n"), stderr=Exact("")),
    Case(name="a macro's tokens past a pragma's operand", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "#define ARGS on extra\n#pragma ANSI_strict ARGS\n"}, status=1,
         stderr=Contains("t.c:2: end of line expected")),
    Case(name="tokens after a pragma's operand", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#pragma cplusplus on extra\n"}, status=1, stderr=Contains("end of line expected")),
    Case(name="compilestats prints the heap, the time and the file", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#pragma compilestats on\nint x;\n"},
         stdout=Regex(r"Heap \(total\): \d+ bytes / Heap \(global\): \d+ bytes / Time: \d+ ticks \n?#?\s*/ File: 't\.c'")),
    Case(name="the parser reads on after a pragma's error", argv=["qzcomp", "-c", "t.c"],
         files={"t.c": "int x;\n#pragma pop\nlong char y;\n"}, status=1,
         stderr=[Contains("preceding '#pragma push' is missing"), Contains("#       3: long char y;")]),
    Case(name="trigraphs on takes effect on the next line", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "a ??( b\n#pragma trigraphs on\na ??( b\n#pragma trigraphs reset\na ??( b\n"},
         stdout=Exact("a ??( b\na [ b\na ??( b\n"), stderr=Lacks("Error")),
    Case(name="unused is not carried out while only preprocessing", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#pragma unused(x)\nok\n"}, stdout=Exact("ok\n"), stderr=Exact("")),
    Case(name="overload is not carried out while only preprocessing", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#pragma overload int f(int);\nok\n"}, stdout=Exact("ok\n"), stderr=Exact("")),
    # The declaration names an object declared before; the compile goes on
    # as without the pragma.
    *[Case(name=f"overload names {what}", argv=["qzcomp", "-c", "-w", "pragmas", "t.c"] + extra,
           files={"t.c": b"int f(int);\nint g;\nconst int c = 3;\n" + text +
                         b"int f(int x) { return x + g + c; }\n"},
           stderr=Exact(""))
      for what, extra, text in [
          ("a function", [], b"#pragma overload extern int f(int);\n"),
          ("one function of several by its parameters", ["-lang", "c++"],
           b"int f(long);\n#pragma overload int f(long);\n#pragma overload int f(int);\n"),
          ("a variable, twice", [], b"#pragma overload int g;\n#pragma overload int g;\n"),
          ("a const object of internal linkage in C++", ["-lang", "c++"], b"#pragma overload const int c;\n"),
      ]],
    *[Case(name=f"overload: {why}", argv=["qzcomp", "-c", "-w", "pragmas", "t.c"],
           files={"t.c": b"int f(int);\nstatic int h(void);\nint g;\n" + text + b"int k(void) { return f(g); }\n"},
           status=status, stderr=Contains(message))
      for why, text, status, message in [
          ("a storage class but extern", b"#pragma overload static int h(void);\n", 1, "illegal storage class"),
          ("no ';' after the declaration", b"#pragma overload int f(int) int\n", 1, "';' expected"),
          ("other qualifiers than the object's", b"#pragma overload volatile int g;\n", 1,
           "identifier 'g' redeclared"),
          ("no such object is an illegal #pragma", b"#pragma overload int nothere(int);\n", 0, "illegal #pragma"),
          ("other parameters are an illegal #pragma", b"#pragma overload int f(char *);\n", 0, "illegal #pragma"),
      ]],
    Case(name="unused marks the named locals and parameters used", argv=["qzcomp", "-c", "-w", "unused", "t.c"],
         files={"t.c": b"int f(int a, int b) {\n    int x, y;\n    { int x2;\n#pragma unused(x, a, x2)\n    }\n"
                       b"    return 0;\n}\n"},
         stderr=[Contains("'y' is not used"), Contains("'b' is not used"), Lacks("'x' is"), Lacks("'a' is"),
                 Lacks("'x2' is"), Lacks("illegal #pragma")]),
    *[Case(name=f"unused: {why} is an illegal #pragma", argv=["qzcomp", "-c", "-w", "pragmas", "t.c"],
           files={"t.c": text}, stderr=Contains("illegal #pragma"))
      for why, text in [("outside a function", b"int g;\n#pragma unused(g)\n"),
                        ("a name that is no local", b"int g;\nvoid f(void) {\n#pragma unused(g)\n}\n"),
                        ("a missing parenthesis", b"void f(int a) {\n#pragma unused(a\n}\n"),
                        ("a trailing comma", b"void f(int a) {\n#pragma unused(a,\n}\n")]],
    # A stack alignment is a power of two from 4 up to a page's 8192 bytes.
    *[Case(name=f"stack_alignment {arg}", argv=["qzcomp", "-c", "t.c", "-o", "t.obj"],
           files={"t.c": f"#pragma warn_illpragma on\n#pragma stack_alignment{arg}\nint x;\n"},
           stderr=Contains("illegal #pragma") if bad else Exact(""))
      for arg, bad in [("(4)", False), ("(8)", False), ("(16)", False), ("(8192)", False), ("(6)", True),
                       ("(2)", True), ("(0)", True), ("(16384)", True), ("(16", True), ("16", True), ("(x)", True),
                       ("()", True)]],
    Case(name="hostile pragma lines end cleanly", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#pragma\n#pragma (\n#pragma pack(push,\n#pragma segment\n#pragma warning off (\n"
                       "#pragma maxerrorcount(\n#pragma EndErrorCheck x\n#pragma 3dnow on\nend\n"},
         status=1,
         stderr=[Contains("unexpected end of line", "illegal constant expression"), Lacks("internal")]),
    # Front-end diagnostics through error-check brackets.
    ErrorCheckFile("error check: one error counted", "#pragma BeginErrorCheck\n#bogus\n#pragma EndErrorCheck 1\n"),
    ErrorCheckFile("error check: any error when no count is given",
                   "#pragma BeginErrorCheck\n#bogus\n#bogus\n#pragma EndErrorCheck\n"),
    ErrorCheckFile("error check: a wrong count is reported", "#pragma BeginErrorCheck\n#bogus\n#pragma EndErrorCheck 2\n",
                   mismatches=1),
    ErrorCheckFile("error check: no error where one was expected",
                   "#pragma BeginErrorCheck\nint x;\n#pragma EndErrorCheck\n", mismatches=1),
    ErrorCheckFile("error check: a message code selects what counts",
                   "#pragma BeginErrorCheck 10104\n#bogus\n#pragma EndErrorCheck 1\n"),
    ErrorCheckFile("error check: a message of another code is reported as it is",
                   "#pragma BeginErrorCheck 10237\n#bogus\n#pragma EndErrorCheck\n", mismatches=1,
                   allowed=(PARSER_STAND_IN, "undefined preprocessor directive")),
    ErrorCheckFile("error check: pragma diagnostics count too",
                   "#pragma BeginErrorCheck\n#pragma pop\n#pragma optimization_level 9\n#pragma EndErrorCheck 2\n"),
]

# The cplusplus example: on, on, then reset three times, each step checked
# with __option in #if.
CASES.append(Case(
    name="cplusplus on, on, reset three times", argv=["qzcomp", "-EP", "t.c"],
    files={"t.c": "#pragma cplusplus on\n#pragma cplusplus on\n#pragma cplusplus reset\n"
                  "#if !__option(cplusplus)\n#error first reset\n#endif\n"
                  "#pragma cplusplus reset\n#if __option(cplusplus)\n#error second reset\n#endif\n"
                  "#pragma cplusplus reset\n#if __option(cplusplus)\n#error third reset\n#endif\nok\n"},
    stdout=Exact("ok\n"), stderr=Exact("")))
