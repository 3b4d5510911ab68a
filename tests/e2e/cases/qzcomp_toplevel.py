from e2e import Case, Contains, ErrorCheckFile, Exact, Regex

# The parser's top level and the declaration specifiers through qzcomp: empty
# units, namespaces, linkage specifications, and the mistakes of specifier
# sequences, each checked by an error-check bracket around one line.

CPP = "#pragma cplusplus on\n"

# Sources are bytes: the runner fills in {placeholders} of text.
# (name, lines before the bracket, the checked line, errors it must give)
CHECKED = [
    # C
    ("long long without the longlong option", "#pragma longlong off\n", "long long;", 1),
    ("_Complex is not implemented", "#pragma c99 on\n", "_Complex float;", 1),
    ("_Imaginary after the type", "#pragma c99 on\n", "double _Imaginary;", 1),
    ("auto at file scope", "", "auto int;", 1),
    ("two storage classes", "", "static typedef int;", 1),
    ("void after int", "", "int void;", 1),
    ("signed and unsigned", "", "signed unsigned;", 1),
    ("short long", "", "short long;", 1),
    ("long char", "", "long char;", 1),
    ("a repeated const", "", "const const int;", 1),
    ("a repeated inline", "", "inline inline int;", 1),
    ("__3dcall before the type", "", "__3dcall int;", 1),
    ("two calling conventions", "", "int __stdcall __fastcall;", 1),
    ("struct after int", "", "int struct;", 2),
    # C++
    ("namespace followed by a number", CPP, "namespace 3", 1),
    ("namespace without a body", CPP, "namespace N int;", 1),
    ("an unknown linkage", CPP, 'extern "Klingon" {}', 1),
    ("export", CPP, "export;", 2),
    ("an undeclared type name", CPP, "x;", 1),
    ("a namespace of a name that is a type", CPP, "x; namespace x {}", 2),
    ("friend outside a class", CPP, "friend int;", 1),
]


def checked(name, prelude, line, count):
    return ErrorCheckFile(name, f"{prelude}#pragma BeginErrorCheck\n{line}\n#pragma EndErrorCheck {count}\n".encode())


def syntax_check(name, source, status=0, stderr=Exact(""), file="t.c", args=()):
    return Case(name=name, argv=["qzcomp", "-nocodegen", *args, file], files={file: source.encode()}, status=status,
                stderr=stderr)


CASES = [
    syntax_check("an empty C file under ANSI_strict is an unexpected end of file", "", status=1,
                 args=("-pragma", "ANSI_strict on"), stderr=Contains("unexpected end of file")),
    syntax_check("an empty C file", ""),
    syntax_check("an empty C++ file", "", file="t.cpp"),
    syntax_check("an empty C++ file under ANSI_strict", "", file="t.cpp", args=("-pragma", "ANSI_strict on")),
    syntax_check("declarations without declarator", "unsigned;\nlong double;\nconst volatile int;\n;\n"),
    syntax_check("short double warns", "short double;\n", stderr=Contains("illegal use of 'short double'")),
    syntax_check("warn_emptydecl: one warning for an empty declaration", "#pragma warn_emptydecl on\nint;\n",
                 stderr=Regex(r"\A(?:(?!illegal empty declaration).)*illegal empty declaration"
                              r"(?:(?!illegal empty declaration).)*\Z")),
    syntax_check("a calling convention before the type warns", "__stdcall int;\n",
                 stderr=Contains("illegal use of calling convention declarator")),
    syntax_check("nested, reopened and unnamed namespaces and linkage blocks",
                 CPP + "namespace A { namespace B { } }\nnamespace A { }\nnamespace { }\nnamespace { }\n"
                 'extern "C" { }\nextern "C++" { ; }\nextern "Pascal" { }\n'),
    syntax_check("a namespace alias ends the declaration", CPP + "namespace A = B;\nnamespace 3\n", status=1,
                 stderr=[Contains("undefined identifier 'B'", "identifier expected")]),
    syntax_check("static in a one-declaration linkage specification is kept silently",
                 CPP + 'extern "C" static int;\n'),
    syntax_check("static in a one-declaration linkage specification warns under extended_errorcheck",
                 CPP + '#pragma extended_errorcheck on\nextern "C" static int;\n',
                 stderr=Regex(r"Warning:.*illegal storage class")),
    syntax_check("namespaces nested beyond any real program end the compile",
                 CPP + "namespace a { " * 100000 + "} " * 100000, file="t.cpp", status=1,
                 stderr=Contains("expression syntax error")),
    syntax_check("an unterminated namespace", CPP + "namespace N {\n", status=1, stderr=Contains("'}' expected")),
    syntax_check("a declaration with a declarator", "int x, *p, a[3], f(int);\n"),
    syntax_check("the parse goes on after a function body it cannot compile",
                 CPP + "int f() { return 0; }\nnamespace 3\n", status=1,
                 stderr=[Regex(r"#       3: namespace 3\n#   Error: +\^\n#   identifier expected")]),
    syntax_check("the parse goes on after a template declaration", CPP + "template <class T> struct S { };\nnamespace 3\n",
                 status=1, stderr=[Regex(r"#       3: namespace 3\n#   Error: +\^\n#   identifier expected")]),
    # A conversion to a member pointer reads its declarator; a qualifier that
    # names no class is a syntax error, which an error check expects.
    syntax_check("a conversion to a member pointer",
                 CPP + "struct C { int m; operator int C::* (); operator int C::** (); };\n", file="t.cpp"),
    syntax_check("a conversion to a member pointer of a namespace inside an error check",
                 CPP + "namespace N { }\n#pragma BeginErrorCheck\nstruct C { operator int N::* (); };\n"
                 "#pragma EndErrorCheck\n", file="t.cpp"),
    syntax_check("a conversion to a member pointer of a namespace",
                 CPP + "namespace N { }\nstruct C { operator int N::* (); };\n", status=1,
                 stderr=[Contains("declaration syntax error")], file="t.cpp"),
    *[checked(*row) for row in CHECKED],
]
