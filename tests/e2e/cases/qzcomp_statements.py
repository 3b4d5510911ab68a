from e2e import Absent, Case, Contains, ErrorCheckFile, Exact, Lacks, Regex

# Function bodies through qzcomp's syntax check: each row brackets the
# statements that must give the diagnostics with an error check, inside a
# function `int f(int a, int b)` with a global `int g`.

CPP = "#pragma cplusplus on\n"

# (name, pragmas before the function, statements before the bracket, the
# checked statements, the count they must give)
CHECKED = [
    ("a repeated case constant", "", "", "switch (a) { case 1: g++; case 1: break; }", 1),
    ("a case range inside an earlier case", "", "", "switch (a) { case 3: break; case 1 ... 5: break; }", 1),
    ("an empty case range", "", "", "switch (a) { case 5 ... 1: break; }", 1),
    ("a case range that encloses earlier cases", "", "", "switch (a) { case 3: case 4: break; case 1 ... 9: break; }", 1),
    ("cases adjacent to a range are distinct", "", "",
     "switch (a) { case 2 ... 4: break; case 1: case 5: case 0: case 6 ... 8: break; }", 0),
    ("a case between two joined ranges", "", "", "switch (a) { case 1 ... 3: case 5 ... 7: break; case 4: case 6: break; }", 1),
    ("cases after an empty range", "", "", "switch (a) { case 9 ... 2: break; case 5: break; case 5: break; }", 2),
    ("a repeat among many cases", "", "",
     "switch (a) { " + "".join(f"case {i}: " for i in range(4000, 0, -3)) + "case 2002: case 2003: break; }", 1),
    ("an unsigned case range across the signed maximum", "", "",
     "switch ((unsigned)a) { case 0x7FFFFFF0u ... 0x80000010u: break; case 0xFFFFFFFFu: break; }", 0),
    ("an unsigned case inside an unsigned range", "", "",
     "switch ((unsigned)a) { case 0x7FFFFFF0u ... 0x80000010u: break; case 0x80000000u: break; }", 1),
    ("a case range under ANSI_strict", "#pragma ANSI_strict on\n", "", "switch (a) { case 1 ... 5: break; }", 1),
    ("two default labels", "", "", "switch (a) { default: g++; default: break; }", 1),
    ("case outside a switch", "", "", "case 1: g++;", 1),
    ("default outside a switch", "", "", "default: g++;", 1),
    ("break outside a loop", "", "", "break;", 1),
    ("continue in a switch but no loop", "", "", "switch (a) { case 1: continue; }", 1),
    ("a label defined twice", "", "", "l: g++; l: g++;", 1),
    ("goto * under ANSI_strict", "#pragma ANSI_strict on\n", "", "goto *0;", 1),
    ("goto * of a non-pointer", "", "", "goto *a;", 1),
    ("a label address names a label defined later", "", "", "{ void *p = &&l; goto *p; l: g++; }", 0),
    ("&& without a label name", "", "", "g = (int)&&;", 1),
    ("a static table of label differences", "", "",
     "{ static int t[] = { (char *)&&m - (char *)&&n }; m: n: g = t[0]; }", 0),
    ("a static label address plus a variable", "", "", "{ static char *p = (char *)&&m + a; m: g++; }", 1),
    ("a missing ( after if", "", "", "if a) g++;", 1),
    ("a missing ) after while", "", "", "while (a g++;", 1),
    ("do without while", "", "", "do g++; whilst (a);", 1),
    ("a missing ; after an expression", "", "", "g++ g++;", 1),
    ("possible unwanted assignment in if", "#pragma warn_possunwant on\n", "", "if (a = b) g++;", 1),
    ("possible unwanted assignment in do-while", "#pragma warn_possunwant on\n", "",
     "do g++; while (a = b);", 1),
    ("a parenthesised assignment is wanted", "#pragma warn_possunwant on\n", "", "if ((a = b)) g++;", 0),
    ("possible unwanted ; after if", "#pragma warn_possunwant on\n", "", "if (a);", 1),
    ("a spaced ; after while is wanted", "#pragma warn_possunwant on\n", "", "while (a--) ;", 0),
    ("expression has no side effect", "#pragma warn_no_side_effect on\n", "", "a + b;", 1),
    ("an increment has a side effect", "#pragma warn_no_side_effect on\n", "", "a++, b--;", 0),
    ("a local hides an outer local", "#pragma warn_hiddenlocals on\n", "", "{ int x; { int x; x = 1; } }", 1),
    ("a local hides a parameter", "#pragma warn_hiddenlocals on\n", "", "{ int a; a = 1; }", 1),
    ("hidden locals are silent by default", "", "", "{ int x; { int x; x = 1; } }", 0),
    ("a local redeclared in one block", "", "", "{ int x; int x; }", 1),
    ("return without value in an int function", "#pragma warn_missingreturn on\n", "", "if (a) return;", 1),
    ("a statement expression with a declaration", "", "", "g = ({ int t = a; t + 1; });", 0),
    ("an empty statement expression is void", "", "", "g = ({ });", 1),
    ("a local function declaration", "", "", "{ int h(int); }", 0),
    ("a nested function body", "", "", "{ int h(int) { return 0; } }", None),
    ("an extern local of another type", "", "", "{ extern double g; }", 1),
    ("an extern local of the same type", "", "", "{ extern int g; g = 1; }", 0),
    ("an object that shares its name with a struct tag is no type", "struct t { int x; } *t;\n"
     "int use(struct t *t) { return t != 0; }\n", "", "t = 0; g = use(t);", 0),
    # Every token of a macro expansion has the position of the macro's name.
    ("a block from a macro that declares a local, after if", "#define M(x) { int k; x = 1; x = 2; }\n", "",
     "if (a) M(g); while (b) M(a); for (;;) M(b);", 0),
    ("a block of one macro line with an error in its second statement", "#define M(x) { int k; x = 1; x = ; }\n",
     "", "if (a) M(g);", 1),
    # C++
    ("a condition declaration", CPP, "", "if (int c = a) g = c;", 0),
    ("a declaration after a statement", CPP, "g = 1;", "int late = 2; g = late;", 0),
    ("a for-init declaration", CPP, "", "for (int i = 0; i < a; i++) g++;", 0),
    ("return value expected in C++", CPP, "", "if (a) return;", 1),
    # Waits on classes with destructors and the exception support's action
    # chains, which are what mark an initialization a jump may not pass:
    # ("illegal jump past initializer", CPP + "struct S { ~S(); };\n", "",
    #  "if (a) goto out; { S s; out: ; }", 1),
]


def function(prelude, before, checked, count, after=""):
    return (f"{prelude}int g;\nint f(int a, int b) {{\n{before}\n#pragma BeginErrorCheck\n{checked}\n"
            f"#pragma EndErrorCheck {'' if count is None else count}\n{after}return 0;\n}}\n").encode()


def checked(name, prelude, before, lines, count):
    if count == 0:
        # Nothing may be reported at all.
        return Case(name=name, argv=["qzcomp", "-nocodegen", "t.c"],
                    files={"t.c": f"{prelude}int g;\nint f(int a, int b) {{\n{before}\n{lines}\nreturn 0;\n}}\n".encode()},
                    stderr=Exact(""))
    return ErrorCheckFile(name, function(prelude, before, lines, count))


def syntax_check(name, source, status=0, stderr=Exact(""), file="t.c", args=()):
    return Case(name=name, argv=["qzcomp", "-nocodegen", *args, file], files={file: source.encode()}, status=status,
                stderr=stderr)


MISSING_RETURN = "#pragma warn_missingreturn on\n"

CASES = [
    *[checked(*row) for row in CHECKED],
    # Diagnostics whose position is the end of the body bracket the whole function.
    ErrorCheckFile("undefined label", b"#pragma BeginErrorCheck\nvoid f(void) { goto x; }\n#pragma EndErrorCheck 1\n"),
    syntax_check("undefined label names the label", "void f(void) { goto nowhere; }\n", status=1,
                 stderr=Contains("undefined label 'nowhere'")),
    syntax_check("the address of a label never defined", "void *f(void) { return &&nowhere; }\n", status=1,
                 stderr=Contains("undefined label 'nowhere'")),
    ErrorCheckFile("a label address outside a function", b"#pragma BeginErrorCheck\nvoid *p = &&x;\n"
                   b"#pragma EndErrorCheck 1\n"),
    ErrorCheckFile("return value expected at a reachable end",
                   (MISSING_RETURN + "#pragma BeginErrorCheck\nint f(int x) { if (x) return 1; }\n"
                    "#pragma EndErrorCheck 1\n").encode()),
    syntax_check("no return value expected after an endless for", MISSING_RETURN + "int f(void) { for (;;) ; }\n"),
    syntax_check("no return value expected after an endless while",
                 MISSING_RETURN + "int f(int a) { while (1) { if (a) return 2; } }\n"),
    syntax_check("no return value expected after a goto", MISSING_RETURN + "int f(void) { l: goto l; }\n"),
    syntax_check("no return value expected after a noreturn call",
                 MISSING_RETURN + "__declspec(noreturn) void die(void);\nint f(void) { die(); }\n",
                 status=None, stderr=Lacks("return value expected")),
    syntax_check("C89 main gets a plain return", MISSING_RETURN + "int main(void) { }\n", status=0,
                 stderr=Contains("return value expected")),
    syntax_check("C++ main returns 0", CPP + "int main() { }\n"),
    syntax_check("return value in a void function", "void v(void) { return 1; }\n", status=1,
                 stderr=Contains("illegal return value in void/constructor/destructor function")),
    syntax_check("C++ returns a void value from a void function", CPP + "void v() { return (void)0; }\n"),
    syntax_check("unused variables and arguments",
                 "#pragma warn_unusedvar on\n#pragma warn_unusedarg on\nint f(int used, int unused) "
                 "{ int x, y; x = used; return x; }\n",
                 stderr=Regex(r"'y' is not used in function.*'unused' is not used in function")),
    syntax_check("returning the address of a local warns", "int *f(void) { int x; return &x; }\n",
                 stderr=Contains("function result is a pointer/reference to an automatic variable")),
    syntax_check("a statement expression outside a function", "char t[({ 1; })];\n", status=1,
                 stderr=Contains("illegal use of expression statement outside function")),
    syntax_check("a function defined twice", "int f(void) { return 0; }\nint f(void) { return 1; }\n", status=1,
                 stderr=Contains("redefined")),
    syntax_check("every statement kind", """
int g;
int f(int a, int b) {
    int i, s;
    s = 0;
    for (i = 0; i < a; i++) {
        if (i == b) continue;
        if (i > 10 && b || !a) break;
        s++;
    }
    while (s > 100) s--;
    do { s++; } while (s < 5);
    switch (a) { case 1: s = 2; break; case 2: case 3: s = 3; default: s = 4; }
    switch (b) { }
    { int inner; inner = s; s = inner; }
    goto end;
end:
    ;
    return s;
}
"""),
    syntax_check("an old-style definition", "int f(a, b, c) int a; register char *b; { return a + c; }\n"
                 "float g(x) float x; { return x; }\n"),
    ErrorCheckFile("an old-style parameter declared twice",
                   b"#pragma BeginErrorCheck\nint f(p) int p; int p; { return p; }\n#pragma EndErrorCheck 1\n"),
    ErrorCheckFile("an old-style declaration of a name not in the list",
                   b"#pragma BeginErrorCheck\nint f(q) int z; { return 0; }\n#pragma EndErrorCheck 1\n"),
    Case(name="a function body in a precompiled header ends the compile",
         argv=["qzcomp", "-precompile", "t.mch", "t.h"], files={"t.h": b"int f(void) { return 0; }\n"}, status=1,
         stderr=Contains("illegal use of precompiled header"), expect_files={"t.mch": Absent()}),
    syntax_check("a long run of case labels", "int f(int a) { switch (a) { "
                 + "".join(f"case {i}: " for i in range(5000)) + "return 1; } return 0; }\n"),
    syntax_check("blocks nested beyond any real program end the compile",
                 "int f(void) {" + "{" * 100000 + "}" * 100000 + " return 0; }\n", status=1,
                 stderr=Contains("expression syntax error")),
    syntax_check("inline assembler reaches the inline assembler", "void f(void) { __asm { nop } }\n",
                 stderr=Exact("")),
    # A function with initialized locals is written as an object: the zero
    # array is cleared in line (no call of the runtime's ___clear), the
    # constant is kept.
    Case(name="a -c compile of a function with initialized locals writes its object",
         argv=["qzcomp", "-lang", "c99", "-c", "t.c"],
         files={"t.c": b"int f(int x) { int a[100] = { 0 }; int b[3] = { 0, x, 2 }; const int k = 5;\n"
                       b"  struct { int p, q; } s = { 1, 2 }; return a[9] + b[1] + k + *(int *)&s; }\n"},
         stderr=Exact(""), expect_files={"t.obj": lambda data: None if data[:2] == b"\x4c\x01" and b"___clear" not in data
                                         else "no i386 object clearing in line"}),
]

# Wine's headers as C, with their inline functions' bodies: the command line
# a Windows program built against Wine's headers uses (FORCEINLINE is defined
# because "__forceinline" is no keyword of this compiler).
WINE = "/usr/include/wine/wine"
WINE_ARGS = ["qzcomp", "-nocodegen", "-D_MSC_VER=1300", "-DFORCEINLINE=__inline", "-I-", "-I" + WINE + "/msvcrt",
             "-I" + WINE + "/windows", "t.c"]
for header in ("stdio.h", "stdlib.h", "string.h", "math.h", "wchar.h", "ctype.h"):
    CASES.append(Case(name=f"Wine's {header} with its inline functions as C", argv=WINE_ARGS,
                      files={"t.c": f"#include <{header}>\n".encode()}, stderr=Exact("")))
# windows.h's NtCurrentTeb reads the TEB with an __asm statement.
CASES += [
    Case(name="Wine's windows.h as C", argv=WINE_ARGS, files={"t.c": b"#include <windows.h>\n"}, stderr=Exact("")),
    # As C++ its operators, conversion functions and overloaded comparisons
    # compile too; rpcndr.h redefines DECLSPEC_UUID for C++, which clang
    # warns of as well.
    Case(name="Wine's windows.h as C++",
         argv=WINE_ARGS[:1] + ["-msgstyle", "gcc"] + WINE_ARGS[1:-1] + ["t.cc"],
         files={"t.cc": b"#include <windows.h>\n"},
         stderr=Regex(r"\A(" + WINE + r"/windows/(rpcndr\.h:111|winnt\.h:102): warning: [^\n]*\n)+\Z")),
]
