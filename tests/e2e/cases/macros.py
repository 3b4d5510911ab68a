import os
import re
import shutil
import subprocess

from e2e import Case, Contains, Exact, Lacks, Regex

# Macros, conditionals and includes of the compiler's preprocessor. The
# expansion rows compare the tokens of `qzcomp -EP` with those of GCC's
# `cpp -P` on the same file (white space does not count).

ABORT = "\nErrors caused tool to abort.\n"

TOKEN = re.compile(r'[A-Za-z_][A-Za-z_0-9]*|\.?[0-9](?:[eEpP][+-]|[A-Za-z_0-9.])*|L?"(?:\\.|[^"\\])*"'
                   r"|L?'(?:\\.|[^'\\])*'|##|[^\sA-Za-z_0-9]")


def tokens(text):
    return TOKEN.findall(text)


def same_tokens_as_cpp(name, cpp_args=()):
    def check(work, proc):
        cpp = shutil.which("cpp")
        if cpp is None:
            return "GCC's cpp is missing (Debian package cpp)"
        ref = subprocess.run([cpp, "-P", *cpp_args, name], cwd=work, capture_output=True)
        want, got = tokens(ref.stdout.decode("latin-1")), tokens(proc.stdout.decode("latin-1"))
        if want != got:
            return "tokens differ from cpp -P\n  cpp:    %r\n  qzcomp: %r" % (want, got)
        return None
    return check


def like_cpp(name, text, status=0, headers=None, qz_args=(), cpp_args=(), source="t.c"):
    return Case(name="like cpp: " + name, argv=["qzcomp", "-EP", *qz_args, source],
                files={source: text, **(headers or {})}, status=status, check=same_tokens_as_cpp(source, cpp_args))


EXPANSION = [
    ("object-like", "#define N 1 + 2\n#define E\nN; E x E; (N)\n"),
    ("function-like", "#define F(x, y) ((x) * (y))\nF(1, 2) F((a, b), c) F(,) F( 1 , 2 )\n"),
    ("stringizing", '#define S(x) #x\nS(a  +  b) S( "q\\n" ) S(\'"\') S() S(a\\b)\n'),
    ("stringizing after expansion", "#define S(x) #x\n#define X(x) S(x)\n#define V 42\nS(V) X(V)\n"),
    ("pasting", "#define C(a, b) a ## b\n#define C3(a, b, c) a ## b ## c\n#define xy done\n"
                "C(x, y) C(, y) C(x, ) C(,) C(1, 2) C3(a, b, c) C(L, 'a')\n"),
    ("pastes that form no single token stay two tokens", "#define P(a, b) a ## b\nP(/, /) P(., .) P(<, <=) P(/, *) end\n"),
    ("an expansion does not join the token after it", "#define E(x) x\n#define N 0xfe\nE(a)b N+1 E(1)E(2) a.b\n"),
    ("variadic", "#define V(f, ...) g(f, __VA_ARGS__)\n#define W(...) h(__VA_ARGS__)\n"
                 "V(1, 2, 3) V(1, ) W() W(a, (b, c))\n"),
    ("self-reference", "#define foo foo + 1\n#define a b\n#define b a\nfoo; a; b\n"),
    ("nested expansion", "#define f(a) a*g\n#define g(a) f(a)\n#define h f\nf(2)(9) h(1) g(g(3))\n"),
    ("the name of a function-like macro without arguments", "#define f(x) x\nf; f ; int f = 1;\n"),
    ("arguments spanning lines", "#define F(a, b) [a|b]\nF(1,\n  2) F\n(3, 4)\nend\n"),
    ("an expansion that looks like a directive", "#define H #\n#define D H define X 1\nD\nX\n"),
    ("a macro used in its own argument", "#define f(x) x\nf(f(1)) f(f)(2)\n"),
    ("#undef and redefinition to the same body", "#define M 1\n#define M 1\nM\n#undef M\nM\n"),
    ("conditionals", "#define A 2\n#if A > 1 && defined(A) && !defined B\nyes\n#elif 1\nno\n#else\nno\n"
                     "#endif\n#ifdef B\nno\n#else\nelse\n#endif\n#if 0\n#if 1\nno\n#endif\n#elif A == 2\nelif\n"
                     "#endif\n"),
    ("#if arithmetic", "#if (2 + 3 * 4) == 14 && (-7 / 2) == -3 && (1 << 4) == 16 && 'a' == 97 && (0 ? 1 : 2) == 2"
                       "\nok\n#endif\n#if -1 > 0\nno\n#endif\n"),
    ("apostrophes in skipped groups end at their line",
     "#if 0\nit's\n#error don't\n'x\n#elif 1\nyes\n#endif\n#if 1\n#else\nthat's\n#endif\nend\n"),
    # Lines of a skipped group are dropped whole where nothing on them can
    # start a directive; the lines must still be counted, and a directive
    # after a comment, a splice or CR LF ends found.
    ("lines counted through skipped groups",
     "#if 0\n\n \t\f\nplain words 'x\r\nx \\\ny\n/* a\n */ # elif 1\n__LINE__\n#else\n#endif\n"
     "#if 0\nq \\\r\n#endif\n__LINE__\n#endif\n__LINE__\n#if 0\r\n\r\n#else\r\n__LINE__\r\n#endif\n"),
    ("text after the name of #ifdef and #ifndef", "#ifdef X junk\nno\n#endif\n#ifndef X (junk)\nyes\n#endif\n"),
    ("#if character constants", "#if L'\\400'\nwide\n#endif\n#if L'\\xffff' > 0 && L'a' == 97\nunsigned\n#endif\n"
                                "#if '\\377' < 0 && 'ab' == 24930 && '\\n' == 10\nnarrow\n#endif\n"),
    # foo gives `bar foo` with the inner foo unexpandable; bar opens a call
    # of func whose argument list reads on past the end of foo's expansion.
    ("a name read inside its own expansion stays unexpanded after the expansion ends",
     "#define func(x) x\n#define bar func(\n#define foo bar foo\nfoo )\n#define g(x) [x]\n#define h g(h\nh ) h )\n"),
    ("stringizing a lone backslash", "#define str(x) #x\nstr(\\) str(a\\) str(\\\\)\n"),
]

# Headers included more than once: each alternative of the guard's own
# conditional may give text on a later inclusion.
TWICE = '#include "g.h"\n#include "g.h"\nend\n'
GUARDS = [
    ("#elif", TWICE, "#ifndef G\n#define G\n#elif 1\nint c;\n#endif\n"),
    ("#else", TWICE, "#ifndef G\n#define G\n#else\nint c;\n#endif\n"),
    ("#elif after a nested conditional", TWICE, "#ifndef G\n#define G\n#if 1\n#endif\n#elif 1\nint c;\n#endif\n"),
    ("a nested #else", TWICE, "#ifndef G\n#define G\n#if 0\n#else\nint c;\n#endif\n#endif\n"),
    ("#else, first read with the macro defined", "#define G\n" + TWICE, "#ifndef G\nint a;\n#else\nint c;\n#endif\n"),
    ("#elif, first read with the macro defined", "#define G\n" + TWICE, "#ifndef G\nint a;\n#elif 1\nint c;\n#endif\n"),
]

# The message of the header appears once, then its declaration.
ONCE_IN_H = r"\A(?:(?!in h).)*in h(?:(?!in h).)*int h;\n\Z"
ONE_INCLUDE_OF_MESSAGE_HEADER = {
    "h.h": '#ifndef H_H\n#define H_H\n#pragma message("in h")\nint h;\n#endif\n',
}

CASES = [like_cpp(name, text) for name, text in EXPANSION] + [
    like_cpp("a header guarded with " + name + ", included twice", main, headers={"g.h": header})
    for name, main, header in GUARDS] + [
    like_cpp("C++: alternative spellings of operators in #if, and the C++ punctuators",
             "#if 1 and not 0 && (2 bitand 3) == 2 && (1 bitor 2) == 3 && (compl 0) == -1 && 1 not_eq 2 && (0 or 1)\n"
             "alt\n#endif\n#define CAT(a, b) a ## b\nCAT(:, :) CAT(-, >*) CAT(., *) a::b ->* .*\n",
             source="t.cpp", cpp_args=["-x", "c++"]),
    like_cpp("with trigraphs, a spliced trigraph backslash in character constants and strings",
             "int a = '??/\n';\nchar b = 'x??/\ny';\nchar *s = \"a??/\nb\";\nchar c = '??/'';\n??=define T 1\nT\n",
             qz_args=["-trigraphs", "on"], cpp_args=["-trigraphs"]),
    Case(name="stringizing a lone backslash drops it with a warning", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "#define str(x) #x\nstr(\\)\n"}, stdout=Exact('""\n'),
         stderr=Exact("t.c:2: warning: illegal string constant\n")),
    # GCC keeps the comma before `## args` when the argument is given but
    # empty; here an empty variadic argument removes it as a missing one does.
    Case(name="named variadic: ', ## args' loses the comma for an empty or missing argument",
         argv=["qzcomp", "-EP", "t.c"], files={"t.c": "#define G(f, args...) g(f , ## args)\nG(1) G(1, ) G(1, 2, 3)\n"},
         stdout=Regex(r"^g\(1\) g\(1\) g\(1 ?, ?2, 3\)\n$")),

    # Predefined macros.
    Case(name="__STDC_VERSION__ is 199409L", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "__STDC_VERSION__ __STDC__ __cplusplus\n"}, stdout=Exact("199409L 1 __cplusplus\n")),
    Case(name="__STDC_VERSION__ is 199901L with -dialect c99", argv=["qzcomp", "-EP", "-dialect", "c99", "t.c"],
         files={"t.c": "__STDC_VERSION__\n"}, stdout=Exact("199901L\n")),
    Case(name="__cplusplus is 199711L only for C++", argv=["qzcomp", "-EP", "t.cpp"],
         files={"t.cpp": "__cplusplus __STDC__\n"}, stdout=Exact("199711L __STDC__\n")),
    Case(name="__QUORZL__ and __CASM__", argv=["qzcomp", "-EP", "t.c"], files={"t.c": "__QUORZL__ __CASM__\n"},
         stdout=Exact("0x3205 0x3205\n")),
    Case(name="__DATE__ pads the day with a space, __TIME__", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "__DATE__ __TIME__\n"},
         stdout=Regex(r'^"(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\d \d{4}" "\d\d:\d\d:\d\d"\n$')),
    Case(name="__FILE__ and __LINE__", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "__FILE__\n\n__LINE__\n#line 40\n__LINE__\n#pragma fullpath_file on\n__FILE__\n"
                       '#line 7 "dir/n.c"\n#pragma fullpath_file off\n__FILE__\n'},
         stdout=Regex(r'^"t\.c"\n3\n40\n"/[^"]*/t\.c"\n"n\.c"\n$')),
    Case(name="__option, __has_intrinsic", argv=["qzcomp", "-EP", "t.cpp"],
         files={"t.cpp": "__option(cplusplus) __has_intrinsic(__rol) __has_intrinsic(nope) __option x\n"},
         stdout=Exact("1 1 0 __option x\n")),
    Case(name="__env_var of an unset variable is the empty string", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "__env_var(QZ_SURELY_UNSET) __env_var(QZ_SET)\n"}, env={"QZ_SET": "v"},
         stdout=Exact('"" "v"\n')),
    Case(name="__ide_target names the build target, its argument expanded", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": '#define T "command-line target"\n__ide_target("command-line target") __ide_target("x") '
                       '__ide_target(T)\n#if __ide_target("command-line targe")\nno\n#endif\n'},
         stdout=Exact("1 0 1\n")),
    Case(name="__ide_target of something other than a string", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "\n__ide_target(3)\n"}, status=1, stderr=Contains("t.c:2: string expected")),
    Case(name="-D under -E", argv=["qzcomp", "-EP", "-DX=3", "-DY", "t.c"], files={"t.c": "X Y\n"},
         stdout=Exact("3 1\n")),

    # Diagnostics.
    Case(name="a redefined macro and its previous definition", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "#define M 1\n#define M 2\nM\n"}, status=None,
         stderr=Contains("t.c:2: warning: macro 'M' redefined\nt.c:1: warning:     (location of previous definition)\n")),
    Case(name="too few macro arguments", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "#define F(a, b) a b\nF(1)\n"}, status=1,
         stderr=Exact("t.c:2: argument expected while expanding macro 'F' (got 1, wanted 2)\n" + ABORT)),
    Case(name="too many macro arguments", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "#define F(a) a\nF(1, 2)\n"}, status=1,
         stderr=Exact("t.c:2: unexpected argument while expanding macro 'F' (wanted 1)\n" + ABORT)),
    Case(name="hostile: expansions nested 3000 deep end the compile", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "#define A(x) x\n" + "A(" * 3000 + "1" + ")" * 3000 + "\n"}, status=1,
         stderr=Exact("t.c:2: macro(s) too complex\n" + ABORT), timeout=60),
    Case(name="hostile: an #if nested 20000 deep ends the compile", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "#if " + "(" * 20000 + "1" + ")" * 20000 + "\n#endif\n"}, status=1,
         stderr=Exact("t.c:1: macro(s) too complex\n" + ABORT), timeout=30),
    Case(name="expansions nested 500 deep", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#define A(x) x\n" + "A(" * 500 + "1" + ")" * 500 + "\n"}, stdout=Exact("1\n"), timeout=30),
    Case(name="-1 > 0u takes its group", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#if -1 > 0u\nyes\n#endif\n"}, stdout=Exact("yes\n")),
    Case(name="1 || 1/0 and 0 && 1/0 are silent", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#if 1 || 1/0\na\n#endif\n#if 0 && 1/0\nb\n#endif\n#if 1 ? 2 : 1/0\nc\n#endif\n"},
         stdout=Exact("a\nc\n"), stderr=Exact("")),
    Case(name="#if 1/0 reports division by 0", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "#if 1/0\n#endif\n"}, status=1, stderr=Exact("t.c:1: division by 0\n" + ABORT)),
    Case(name="64 nested #if are accepted", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": "#if 1\n" * 64 + "x\n" + "#endif\n" * 64}, stdout=Exact("x\n")),
    Case(name="the 65th nested #if overflows", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "#if 1\n" * 65 + "x\n" + "#endif\n" * 65}, status=1,
         stderr=Exact("t.c:65: #if nesting overflow\n" + ABORT)),
    Case(name="an unterminated #if", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "#if 0\nx\n"}, status=1, stderr=Contains("unterminated #if / macro")),
    Case(name="#else without #if", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": "#else\n"}, status=1, stderr=Contains("t.c:1: preceding #if is missing")),
    Case(name="257 nested includes are accepted", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": '#include "h1.h"\n', **{"h%d.h" % i: '#include "h%d.h"\n' % (i + 1) for i in range(1, 257)},
                "h257.h": "deep\n"}, stdout=Exact("deep\n")),
    Case(name="the 258th nested include overflows", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": '#include "h0.h"\n', **{"h%d.h" % i: '#include "h%d.h"\n' % (i + 1) for i in range(0, 257)},
                "h257.h": "deep\n"}, status=1, stderr=Contains("#include nesting overflow")),
    Case(name="a missing header", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": '#include "no.h"\n'}, status=1, stderr=Exact("t.c:1: the file 'no.h' cannot be opened\n" + ABORT)),
    Case(name="the lines after a missing header are read as usual", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": '#if 1\n#include "no.h"\n#endif\n#include <no.h> x\n#if 0\n#endif\n'}, status=1,
         stderr=Exact("t.c:2: the file 'no.h' cannot be opened\nt.c:4: the file 'no.h' cannot be opened\n" + ABORT)),
    Case(name="tokens after an include's file name follow its text, also when it is not read again",
         argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": '#if 1\n#include "g.h" one\n#endif\n#include "g.h" two\n#if 0\n#endif\nend\n',
                "g.h": "#ifndef G\n#define G\nint g;\n#endif\n"}, stdout=Exact("int g;\none\ntwo\nend\n")),

    # Includes.
    Case(name="an include name built from macros", argv=["qzcomp", "-EP", "-I-", "-I.", "t.c"],
         files={"t.c": '#define Q "h.h"\n#define H(x) <x.h>\n#include Q\n#include H(h)\n', "h.h": "in_h\n"},
         stdout=Exact("in_h\nin_h\n")),
    Case(name="a guarded header is read once", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": '#include "h.h"\n#include "h.h"\nH_H\n', **ONE_INCLUDE_OF_MESSAGE_HEADER},
         stdout=Regex(ONCE_IN_H), stderr=Exact("")),
    Case(name="a header after #undef of its guard is read again", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": '#include "h.h"\n#undef H_H\n#include "h.h"\n', **ONE_INCLUDE_OF_MESSAGE_HEADER},
         stdout=Regex(r"in h.*in h.*int h;\nint h;\n$")),
    Case(name="#import reads a file once", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": '#import "i.h"\n#import "i.h"\n#include "i.h"\n', "i.h": "once\n"}, stdout=Exact("once\n")),
    Case(name="a header with nothing outside comments is not read again", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": '#include "c.h"\n#define X\n#include "c.h"\nend\n', "c.h": "/* only */\n"},
         stdout=Exact("end\n")),
    Case(name="a header with a token outside its guard is read again", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": '#include "u.h"\n#include "u.h"\n', "u.h": "#ifndef U\n#define U\n#endif\nout\n"},
         stdout=Exact("out\nout\n")),

    # The preprocessor's own pragmas.
    Case(name="a guarded header with a message pragma included twice shows it once",
         argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": '#include "h.h"\n#include "h.h"\n', **ONE_INCLUDE_OF_MESSAGE_HEADER},
         stdout=Exact("h.h:3: note:  in h\nint h;\n")),
    Case(name="#pragma once", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": '#include "o.h"\n#include "o.h"\n', "o.h": "#pragma once\nonce_h\n"}, stdout=Exact("once_h\n")),
    Case(name="#pragma once on makes the headers after it once-only", argv=["qzcomp", "-EP", "t.c"],
         files={"t.c": '#pragma once on\n#include "o.h"\n#include "o.h"\n', "o.h": "o\n"}, stdout=Exact("o\n")),
    Case(name="push_macro and pop_macro", argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": '#define M(x) x+1\n#pragma push_macro("M")\n#undef M\n#define M 2\nM\n#pragma pop_macro("M")\n'
                       'M(3)\n#pragma pop_macro("Q")\n'},
         stdout=Exact("2\n3+1\n"), stderr=Exact("t.c:8: warning: undefined identifier 'Q'\n")),
    Case(name="text_encoding: an encoding the host cannot convert, and operands that are no encoding",
         argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": '#pragma text_encoding("NO-SUCH-CODE")\na\n#pragma text_encoding(3)\n'
                       '#pragma setlocale(reset)\n#pragma text_encoding("UTF-8", other)\nb\n'},
         status=1,
         stderr=Exact("t.c:1: warning: system does not support converting from 'NO-SUCH-CODE',\n"
                      "t.c:1: warning: treating as ASCII\nt.c:3: string expected\nt.c:4: string expected\n"
                      "t.c:5: warning: illegal #pragma\n" + ABORT)),
    Case(name="a header reached by two spellings of its path is one file",
         argv=["qzcomp", "-EP", "-msgstyle", "gcc", "t.c"],
         files={"t.c": '#include "h.h"\n#include "./h.h"\n#include "sub/../h.h"\n', "sub/x": "",
                **ONE_INCLUDE_OF_MESSAGE_HEADER}, stdout=Regex(ONCE_IN_H)),
]

# Deliberate differences from GCC's cpp: each row gives the compiler's own
# output, the reason it is what it is, and is checked to differ from what
# cpp makes of the same text, so that a row whose difference went away shows.
def differs_from_cpp(name, cpp_args=()):
    same = same_tokens_as_cpp(name, cpp_args)

    def check(work, proc):
        result = same(work, proc)
        if result is None:
            return "no longer differs from cpp -P"
        return None if result.startswith("tokens differ") else result
    return check


# (what, reason, source, qzcomp's output, exit status, extra files, options)
DIFFERENCES = [
    ("an empty named variadic argument removes the comma before ##",
     "an empty variadic argument is pasted like a missing one",
     "#define G(f, args...) g(f , ## args)\nG(1, )\n", "g(1)\n", 0, {}, []),
    ("tokens after an include's file name",
     "the rest of an include line is read as text of the including file once the included file has ended",
     '#include "i.h" after\nend\n', "int i;\nafter\nend\n", 0, {"i.h": "int i;\n"}, []),
    ("true and false in #if",
     "true and false are the values 1 and 0 in #if, in C as in C++",
     "#if true && !false\nyes\n#endif\n", "yes\n", 0, {}, []),
    ("#ident",
     "the ident directive is passed over, not copied to the output",
     '#ident "v1"\nx\n', "x\n", 0, {}, []),
    ("GCC's counter macros",
     "the special macros are __LINE__, __FILE__, __DATE__, __TIME__, __ide_target and __env_var only",
     "__COUNTER__ __INCLUDE_LEVEL__ __BASE_FILE__\n", "__COUNTER__ __INCLUDE_LEVEL__ __BASE_FILE__\n", 0, {}, []),
    ("extended characters of an identifier",
     "an identifier keeps a character outside ASCII as a universal character name of four upper-case digits",
     "int caf\u00e9;\n", "int caf\\u00E9;\n", 0, {}, ["-enc", "UTF8"]),
    ("__LINE__ in an argument list over several lines",
     "__LINE__ gives the line that the scanner has reached, after the closing parenthesis",
     "#define q(x) x\nq(__LINE__\n)\n", "3\n", 0, {}, []),
    ("__FILE__ in a header named with its directory",
     "__FILE__ is the file's own name without its directories, unless fullpath_file is on",
     '#include "sub/h.h"\n', '"h.h"\n', 0, {"sub/h.h": "__FILE__\n"}, []),
    ("a ... macro called without its variadic argument",
     "a macro declared with ... needs an argument for it, only a named variadic parameter may be left out",
     "#define B(x, ...) [x|__VA_ARGS__]\nB(1)\n", "", 1, {}, []),
    ("GCC's #sccs and #assert",
     "directives other than the standard ones, import, ident, warning and pragma are undefined",
     '#sccs "v1"\n#assert machine(x86)\nx\n', "", 1, {}, []),
    ("flags after the file name of #line",
     "a #line directive ends after its file name; only the short form takes flags",
     '#line 5 "x.c" 3\nx\n', "", 1, {}, []),
]
CASES += [
    Case(name="unlike cpp: %s (%s)" % (what, reason), argv=["qzcomp", "-EP", *options, "t.c"],
         files={"t.c": source.encode("utf-8"), **headers}, status=status,
         stdout=Exact(output) if isinstance(output, str) else output,
         check=differs_from_cpp("t.c"))
    for what, reason, source, output, status, headers, options in DIFFERENCES
]

# Real headers: the Windows and C library headers that Wine ships (Debian
# package libwine-dev) give the tokens of `cpp -P -undef` with the same
# predefined macros. cpp keeps #pragma lines in its output; -EP keeps them
# only when asked, so they are left out of the comparison.
WINE = "/usr/include/wine/wine"
WINE_MACROS = ["-D_MSC_VER=1300", "-D_M_IX86=500", "-D_WIN32", "-D__i386__"]
# What the compiler predefines for its x86 target, given to cpp as well.
TARGET_MACROS = ["-D__INTEL__=1", "-Di386=1", "-D__i386=1", "-D__LITTLE_ENDIAN__=1", "-D_INTEGRAL_MAX_BITS=64",
                 "-D_int64=long long", "-D__int64=long long", "-D_CPPRTTI=1", "-D_CPPUNWIND=1", "-D_MSC_EXTENSIONS=1",
                 "-D_PUSHPOP_SUPPORTED=1", "-D_STDCALL_SUPPORTED=1", "-D__EMU_ORVANTIS_OS__=1", "-D__profile__=0"]


def same_tokens_as_cpp_undef(name):
    def check(work, proc):
        cpp = shutil.which("cpp")
        if cpp is None or not os.path.isdir(WINE):
            return "GCC's cpp or the Wine headers are missing (Debian packages cpp, libwine-dev)"
        ref = subprocess.run([cpp, "-P", "-undef", *WINE_MACROS, *TARGET_MACROS, "-I" + WINE + "/msvcrt", "-I" + WINE + "/windows",
                              name], cwd=work, capture_output=True)
        want_text = "\n".join(l for l in ref.stdout.decode("latin-1").split("\n") if not l.lstrip().startswith("#pragma"))
        want, got = tokens(want_text), tokens(proc.stdout.decode("latin-1"))
        if want != got:
            at = next((i for i, (x, y) in enumerate(zip(want, got)) if x != y), min(len(want), len(got)))
            return "tokens differ from cpp -P -undef at token %d\n  cpp:    %r\n  qzcomp: %r" % (
                at, want[max(0, at - 8):at + 8], got[max(0, at - 8):at + 8])
        return None
    return check


CASES += [
    Case(name="Wine header <%s> like cpp -undef" % header,
         argv=["qzcomp", "-EP", *WINE_MACROS, "-I-", "-I" + WINE + "/msvcrt", "-I" + WINE + "/windows", "t.c"],
         files={"t.c": "#include <%s>\n" % header}, stderr=Exact(""), check=same_tokens_as_cpp_undef("t.c"),
         timeout=120)
    for header in ("windows.h", "stdio.h", "stdlib.h", "string.h", "math.h", "setjmp.h")
]
