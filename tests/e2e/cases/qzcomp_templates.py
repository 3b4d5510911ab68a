import atexit
import os
import re
import shutil
import subprocess
import tempfile

from e2e import Case, Contains, Exact, Regex

# Template declarations through qzcomp's syntax check: sources that must be
# accepted, and sources whose one report must come at its line and token
# (parseable message style), failing the file without an object.

POSITION = re.compile(r"^\((?P<file>[^|]*)\|(?P<line>\d+)\|(?P<col>\d+)\|(?P<len>\d+)\|(?P<off>\d+)\|\d+\)$")


def accepted(name, source, args=()):
    return Case(name=name, argv=["qzcomp", "-nocodegen", *args, "t.cpp"], files={"t.cpp": source.encode()},
                status=0, stderr=Exact(""))


def _reports(stderr):
    """(kind, line, column, length, message) of each report."""
    found = []
    lines = stderr.splitlines()
    for i, line in enumerate(lines):
        m = POSITION.match(line)
        if not m:
            continue
        kind = lines[i - 1].rsplit("|", 1)[-1] if i else ""
        # The text's lines: a long line is wrapped after a space.
        text = ""
        for t in lines[i + 1:]:
            if t.startswith("="):
                continue
            if not t.startswith(">"):
                break
            text += ("" if not text or text.endswith(" ") else "\n") + t[1:]
        found.append((kind, int(m["line"]), int(m["col"]), int(m["len"]), text))
    return found


def reported(name, source, line, token, message, nth=1, kind="Error", args=(), earlier=()):
    """The one report: at the nth occurrence of `token` in `line` (None: the
    line alone is checked); after the reports `earlier` lists, each as
    (kind, line, column, length, message)."""
    text = source.split("\n")[line - 1]
    col = -1
    for _ in range(nth if token else 0):
        col = text.index(token, col + 1)
    want = [*earlier, (kind, line, col, len(token), message)] if token else [(kind, line, message)]

    def check(work, proc):
        got = _reports(proc.stderr.decode("latin-1"))
        if not token:
            got = [(k, ln, m) for k, ln, _, _, m in got]
        if got != want:
            return f"reports\n  expected {want}\n  got      {got}\n--- stderr ---\n{proc.stderr.decode('latin-1')}"
        objects = [n for n in os.listdir(work) if n.endswith((".o", ".obj"))]
        if objects:
            return f"an object was written: {objects}"
        return None
    return Case(name=name, argv=["qzcomp", "-nocodegen", "-msgstyle", "parseable", *args, "t.cpp"],
                files={"t.cpp": source.encode()}, status=0 if kind == "Warning" else 1, check=check)


A = "template <class T> struct A { T x; };\n"

# A class template whose members are defined in the class and outside it.
MEMBERS = ("template <class T> struct X {\n    T v;\n    T inl() { return v; }\n    T other() { return v + 1; }\n"
           "    T outside();\n    T unused();\n};\n"
           "template <class T> T X<T>::outside() { return v * 2; }\n"
           "template <class T> T X<T>::unused() { return v * 3; }\n")
USE = "int g() { X<int> x; return x.inl() + x.outside(); }\n"


def defines(name, source, defined, undefined=()):
    """The object's symbols (llvm-nm): `defined` are defined there, each of
    `undefined` is only referenced or not there at all."""
    def check(work, proc):
        nm = shutil.which("llvm-nm")
        if not nm:
            return "llvm-nm is needed"
        out = subprocess.run([nm, os.path.join(work, "t.obj")], capture_output=True, text=True).stdout
        symbols = {line.split()[-1]: line.split()[-2] for line in out.splitlines() if len(line.split()) >= 2}
        for sym in defined:
            if symbols.get(sym) not in ("T", "D", "B", "R"):
                return f"{sym} is not defined\n{out}"
        for sym in undefined:
            if symbols.get(sym, "U") != "U":
                return f"{sym} is defined\n{out}"
        return None
    return Case(name=name, argv=["qzcomp", "-c", "t.cpp", "-o", "t.obj"], files={"t.cpp": source.encode()},
                status=0, check=check)


def linkage(name, source, want, args=()):
    """How each symbol of `want` is defined (llvm-readobj): "external" in a
    section of its own, "any" in a COMDAT that picks any copy, "static" with
    internal linkage, "undefined" only referenced or not there at all."""
    def check(work, proc):
        readobj = shutil.which("llvm-readobj")
        if not readobj:
            return "llvm-readobj is needed"
        out = subprocess.run([readobj, "--symbols", os.path.join(work, "t.obj")], capture_output=True,
                             text=True).stdout
        symbols, selections = {}, {}
        for block in out.split("Symbol {")[1:]:
            fields = dict(re.findall(r"^\s*(\w+): (.*)$", block, re.M))
            section = re.search(r"\((\d+)\)", fields.get("Section", ""))
            number = int(section.group(1)) if section else 0
            if "Selection" in fields:
                selections[number] = fields["Selection"].split()[0]
            symbols[fields.get("Name")] = (number, fields.get("StorageClass", "").split()[0])
        for sym, how in want.items():
            number, storage = symbols.get(sym, (0, ""))
            found = ("undefined" if number == 0 else "static" if storage == "Static"
                     else "any" if selections.get(number) == "Any" else "external")
            if found != how:
                return f"{sym}: {found}, not {how}\n{out}"
        return None
    return Case(name=name, argv=["qzcomp", "-c", *args, "t.cpp", "-o", "t.obj"], files={"t.cpp": source.encode()},
                status=0, check=check)


def instantiation_chain(depth):
    """Lines that name the instances `R<depth>` down to `R<1>`, each indented
    one more."""
    return "".join(f"\n{' ' * (depth - n + 1)}(instantiating: 'R<{n}>')" for n in range(depth, 0, -1))


RECURSIVE = ("template <int N> struct R { enum { v = R<N - 1>::v + 1 }; };\n"
             "template <> struct R<0> { enum { v = 0 }; };\n")


def runaway(work, proc):
    err = proc.stderr.decode("latin-1")
    if "template too complex or recursive" not in err or "(instantiating: 'R<63>')" not in err:
        return f"no depth report at the default limit\n{err}"
    if "R<64>" in err:
        return f"instantiated past the default limit\n{err}"
    if [n for n in os.listdir(work) if n.endswith((".o", ".obj"))]:
        return "an object was written"
    return None

# Function-template instances of every road: explicit, static, on demand,
# left to another unit, never used, and the less specialised overload.
FUNCTION_ROADS = ("template <class T> T twice(T v) { return v + v; }\ntemplate int twice<int>(int);\n"
                  "template <class T> static T thrice(T v) { return v * 3; }\n"
                  "template <class T> T half(T v) { return v / 2; }\n"
                  "template <class T> T never(T v) { return v; }\n"
                  "template <class T> T other(T v) { return v - 1; }\n"
                  "template __dont_instantiate long other<long>(long);\n"
                  "template <class T> T pick(T v) { return v; }\ntemplate <class T> T *pick(T *v) { return v; }\n"
                  "int x;\nint g() { return thrice(1) + half(4) + other(5L) + *pick(&x); }\n")
FUNCTION_ROADS_LINKAGE = {"??$twice@H@@YAHH@Z": "external", "??$thrice@H@@YAHH@Z": "static", "??$half@H@@YAHH@Z": "any",
                          "??$other@J@@YAJJ@Z": "undefined", "??$never@H@@YAHH@Z": "undefined",
                          "??$pick@H@@YAPAHPAH@Z": "any", "??$pick@PAH@@YAPAHPAH@Z": "undefined"}


CASES = [
    # ---- instances ----
    defines("an explicit instantiation generates every member",
            MEMBERS + "template class X<int>;\n",
            ["?inl@?$X@H@@QAEHXZ", "?other@?$X@H@@QAEHXZ", "?outside@?$X@H@@QAEHXZ", "?unused@?$X@H@@QAEHXZ"]),
    defines("an instance named elsewhere generates no member",
            MEMBERS + "template __dont_instantiate class X<int>;\n" + USE, ["?g@@YAHXZ"],
            ["?inl@?$X@H@@QAEHXZ", "?outside@?$X@H@@QAEHXZ", "?other@?$X@H@@QAEHXZ", "?unused@?$X@H@@QAEHXZ"]),
    defines("a plain use generates the members it calls", MEMBERS + USE,
            ["?g@@YAHXZ", "?inl@?$X@H@@QAEHXZ", "?outside@?$X@H@@QAEHXZ"],
            ["?other@?$X@H@@QAEHXZ", "?unused@?$X@H@@QAEHXZ"]),
    # Member classes of instances named singly: the member class (with its
    # members defined inside and outside it), one member function of it,
    # and an instance of a member class template; other members and
    # instances stay undefined.
    defines("explicit instantiations of member classes of instances",
            "template <class T> struct O {\n"
            "    struct I { void f(); int g() { return 1; } };\n"
            "    template <class U> struct J { U h() { return U(); } };\n"
            "    int unused() { return 2; }\n};\n"
            "template <class T> void O<T>::I::f() { }\n"
            "template struct O<int>::I;\n"
            "template void O<long>::I::f();\n"
            "template struct O<int>::J<char>;\n",
            ["?f@I@?$O@H@@QAEXXZ", "?g@I@?$O@H@@QAEHXZ", "?f@I@?$O@J@@QAEXXZ", "?h@?$J@D@?$O@H@@QAEDXZ"],
            ["?g@I@?$O@J@@QAEHXZ", "?unused@?$O@H@@QAEHXZ", "?h@?$J@H@?$O@H@@QAEHXZ"]),
    defines("an instance whose template has a member template defined outside it",
            "template <class T> struct O { template <class U> void m(U); int k() { return 1; } };\n"
            "template <class T> template <class U> void O<T>::m(U) { }\n"
            "int f() { O<int> o; return o.k(); }\n", ["?f@@YAHXZ", "?k@?$O@H@@QAEHXZ"]),
    accepted("three nested instantiations under a depth limit of four",
             "#pragma template_depth(4)\n" + RECURSIVE + "int a = R<3>::v;\n"),
    reported("the fourth nested instantiation under a depth limit of four",
             "#pragma template_depth(4)\n" + RECURSIVE + "int a = R<4>::v;\n", 2, "R",
             "template too complex or recursive" + instantiation_chain(4), nth=2),
    Case(name="a runaway recursive template stops at the default depth",
         argv=["qzcomp", "-c", "-msgstyle", "parseable", "t.cpp", "-o", "t.obj"],
         files={"t.cpp": b"template <int N> struct R { enum { v = R<N + 1>::v }; };\nint a = R<0>::v;\n"},
         status=1, check=runaway),
    reported("a member of the instance's own type",
             "template <class T> struct S { T t; S<T> self; };\nS<int> s;\n", 1, ";",
             "illegal use of incomplete struct/union/class 'S<int>'\n (instantiating: 'S<int>')", nth=2),
    # Choosing the partial specialisation asks for the instance itself; it
    # is incomplete there, so the specialisation does not match.
    reported("a partial specialisation whose arguments name the instance",
             "template <class T, class U = void> struct s;\n"
             "template <class T> struct s<T, typename s<T>::a> {};\ns<int> ca;\n", 3, ";",
             "illegal use of incomplete struct/union/class 's<int, void>'"),
    reported("two partial specialisations that fit equally",
             "template <class T, class U> struct P {};\ntemplate <class T> struct P<T, int> {};\n"
             "template <class T> struct P<int, T> {};\nP<int, int> p;\n", 4, ";",
             "ambiguous use of partial specialization"),
    reported("a friend naming no instance of a member template",
             "struct A { template <class T, class U> static int create(U u) { return 0; } };\n"
             "class B { friend int A::create<B, int>(const char *); };\n", 2, None,
             "identifier 'create' redeclared\nwas declared as: 'int (__T1)'\nnow declared as: 'int (const char *)'"),
    # A class template's member named as a friend for every instance
    # befriends that member alone; two template heads only a friend takes.
    reported("a class template's member that a class does not befriend beside one it does",
             "template <class T> struct A { int f(); int g(); };\n"
             "class C { int i; template <class T> friend int A<T>::f(); };\n"
             "template <class T> int A<T>::g() { C c; return c.i; }\n"
             "int h() { A<int> a; return a.g(); }\n", 3, None,
             "illegal access from 'C' to protected/private member 'C::i'\n (instantiating: 'A<int>')"),
    reported("two template heads on a declaration in a class that no friend starts",
             "template <class T> struct A { template <class U> void f(); };\n"
             "class C { template <class T> template <class U> void A<T>::f(); };\n", 2, None,
             "declaration syntax error"),
    accepted("a partial specialisation for arrays of const over one for arrays",
             "template <class T> struct A;\ntemplate <class T, int N> struct A<T[N]> { char v[1]; };\n"
             "template <class T, int N> struct A<const T[N]> { char v[2]; };\n"
             "typedef char t[sizeof(A<const int[1]>) == 2 && sizeof(A<int[1]>) == 1 ? 1 : -1];\n"),
    linkage("function-template instances by the road that made them", FUNCTION_ROADS, FUNCTION_ROADS_LINKAGE),
    linkage("function-template instances made from bodies read at the definition", FUNCTION_ROADS,
            FUNCTION_ROADS_LINKAGE, args=("-iso_templates", "on")),
    linkage("a specialisation is an ordinary function, its template's instances copies",
            "template <class T> int code(T) { return 1; }\ntemplate <> int code<int>(int) { return 2; }\n"
            "int g() { return code(1) + code('c'); }\n",
            {"??$code@H@@YAHH@Z": "external", "??$code@D@@YAHD@Z": "any"}),
    # An array argument gives the instance a pointer parameter, written as
    # clang writes it under -mangling ms and as the own decoration writes an
    # array parameter otherwise.
    linkage("an explicit instance whose argument is an array, under -mangling ms",
            "template <class T> int asize(T a);\ntemplate <class T> int asize(T a) { return sizeof(a) + a[1]; }\n"
            "template int asize<int[2]>(int *);\n",
            {"??$asize@$$BY01H@@YAHQAH@Z": "external"}, args=("-mangling", "ms")),
    linkage("an explicit instance whose argument is an array, in the own decoration",
            "template <class T> int asize(T a) { return sizeof(a) + a[1]; }\ntemplate int asize<int[2]>(int *);\n",
            {"??$asize@$$BY01H@@YAHPAH@Z": "external"}),
    linkage("members of instances by the road that made them",
            "template <class T> struct A { int in() { return 1; } int out(); int spec() { return 4; }\n"
            "  int unused() { return 5; } };\n"
            "template <class T> int A<T>::out() { return 2; }\n"
            "template int A<int>::in();\ntemplate int A<int>::out();\n"
            "template <> int A<int>::spec() { return 6; }\n",
            {"?in@?$A@H@@QAEHXZ": "external", "?out@?$A@H@@QAEHXZ": "external",
             "?spec@?$A@H@@QAEHXZ": "external", "?unused@?$A@H@@QAEHXZ": "undefined"}),
    *[linkage("an explicit instance of a class-template instance's member template defined outside the class"
              + road, "template <int N> struct S { template <class T> int with(T); };\n"
              "template <int N> template <class T> int S<N>::with(T v) { return v * N; }\n"
              "template int S<5>::with<long>(long);\nint use() { S<2> s; return 0; }\n"
              "template int S<2>::with<short>(short);\n",
              {"??$with@J@?$S@$04@@QAEHJ@Z": "external", "??$with@F@?$S@$01@@QAEHF@Z": "external"}, args)
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    reported("an explicit instance of a class-template instance's member template defined nowhere",
             "template <int N> struct S {\n  template <class T> void f(T);\n};\n"
             "template void S<1>::f<int>(int);\nint after;\n", 2, "f", "cannot instantiate 'S<1>::f<...>(__T1_0)'"),
    reported("an explicit instantiation of a member defined nowhere",
             "template <class T> struct A { int f(); };\ntemplate int A<int>::f();\n", 2, ";",
             "cannot instantiate 'A<int>::f()'"),
    reported("an explicit instantiation of a member an instance does not have",
             "template <class T> struct A { int f(); };\ntemplate int A<int>::f(int);\n", 2, ";",
             "illegal explicit template instantiation"),
    reported("a specialisation of a member an instance does not have",
             "template <class T> struct A { int f(); };\ntemplate <> int A<int>::g() { return 1; }\n", 2, "{",
             "illegal explicit template specialization"),
    reported("a static data member specialised twice for one instance",
             "template <class T> struct A { static T t; };\ntemplate <> int A<int>::t = 1;\n"
             "template <> int A<int>::t = 2;\n", 3, "=", "object 'A<int>::t' redefined"),
    reported("a static data member specialised with another type",
             "template <class T> struct A { static T t; };\ntemplate <> long A<int>::t = 1;\n", 2, "=",
             "identifier 't' redeclared\nwas declared as: 'int'\nnow declared as: 'long'"),
    # By default a class template's member bodies are read again in each
    # instance's scope, so an unqualified name finds a member of a dependent
    # base before a namespace's function; the ISO rules read the body where
    # the template is defined, where only the namespace's is seen.
    *[accepted(f"an unqualified name in a member body of a class template with a dependent base finds {what}",
               "int foo();\nstruct B { char foo(); };\ntemplate <class T> struct C : T {\n"
               f"    int caller() {{ typedef char t[sizeof(foo()) == {size} ? 1 : -1]; return 0; }}\n}};\n"
               "int g() { C<B> c; return c.caller(); }\n", args=args)
      for what, size, args in (("the base's member", 1, ()),
                               ("the namespace's function under the ISO rules", 4, ("-iso_templates", "on")))],
    reported("an explicit instantiation of a function template without body",
             "template <class T> void f(T);\ntemplate void f<int>(int);\n", 1, "f", "cannot instantiate 'f<...>(__T0)'"),
    reported("an explicit instantiation of a member template without body",
             "struct S { template <class T> void f(T); };\ntemplate void S::f<int>(int);\n", 1, "f",
             "cannot instantiate 'S::f<...>(__T0)'"),
    reported("a default argument an instance cannot read is reported at the call that uses it, at its line",
             "template <class T> struct H {\n    int get(int k = noSuch(T())) const { return k; }\n};\n"
             "int g() { H<int> h; return h.get(1); }\nint u() { H<int> h; return h.get(); }\n", 2, None,
             "undefined identifier 'noSuch'\n (instantiating: 'H<int>')"),
    reported("a default argument built for an instance reports where it is written, not at the call",
             "struct P { };\ntemplate <class T> struct H {\n    int get(int k = T::missing) const { return k; }\n};\n"
             "int u() { H<P> h; return h.get(); }\n", 3, "T",
             "'missing' is not a member of class 'P'\n (instantiating: 'H<P>')"),
    reported("a static data member a default names that the instance has as no object",
             "struct X { typedef int n; };\ntemplate <class B> struct D : B {\n    using B::n;\n    static int n;\n"
             "    int g(int x = n) { return x; }\n};\nint u() { D<X> d; return d.g(); }\n", 5, "n",
             "'n' is not a member of class 'D<X>'\n (instantiating: 'D<X>')", nth=3,
             earlier=[("Error", 4, 16, 1, "illegal name overloading\n (instantiating: 'D<X>')")]),
    reported("an error of an instance's body points at the template's line, under the ISO rules too",
             "template <class T> int f(T t) {\n    T other = \"text\";\n    return t;\n}\nint g() { return f(1); }\n",
             2, ";", "illegal implicit conversion from 'const char *' to\n'int'\n (instantiating: 'f(int)')",
             args=("-iso_templates", "on")),
    # A member body that uses its class's members is checked in the
    # instance, on both roads, at the template's line: a const member
    # function stays const.
    *[reported("an assignment to a member in a const member function of a class template" + road,
               "template <class T> struct S {\n    int n;\n    T v;\n    int bad() const { n = 1; return n; }\n};\n"
               "int g() { S<int> s; return s.bad(); }\n", 4, None,
               "illegal assignment to constant\n (instantiating: 'S<int>')", args=args)
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    *[reported("an assignment to a member in a const member function defined outside its class template" + road,
               "template <class T> struct S {\n    int n;\n    int bad() const;\n};\n"
               "template <class T> int S<T>::bad() const {\n    n = 1;\n    return n;\n}\n"
               "int g() { S<int> s; return s.bad(); }\n", 6, None,
               "illegal assignment to constant\n (instantiating: 'S<int>')", args=args)
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    # `T::f(x)` whose T has no such member: the same report on both roads,
    # at the template's line.
    *[reported("a call of a member the parameter's class does not have" + road,
               "struct P { int x; };\ntemplate <class T> int f(int v) {\n    return T::nosuch(v);\n}\n"
               "int g() { return f<P>(1); }\n", 3, None,
               "undefined identifier 'P::nosuch'\n (instantiating: 'f(int)')", args=args)
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    # Private members of the argument named through the parameter: the
    # instance is checked as any other code is, on both roads, at the
    # template's line; friends and members pass.
    *[reported(f"a private member named through the parameter, {what}" + road,
               "class P {\n    static int s() { return 1; }\n    typedef int I;\n};\n"
               f"template <class T> int f() {{\n    {body}\n}}\nint g() {{ return f<P>(); }}\n", 6, None,
               f"illegal access from 'P' to protected/private member '{member}'\n (instantiating: 'f()')", args=args)
      for what, body, member in (("a static member function", "return T::s();", "P::s()"),
                                 ("a member type", "typename T::I k = 1; return k;", "P::I"))
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    # The same in an inline member body of a class template, which the ISO
    # rules read once and instantiate without its tokens: each body's
    # report stands, the second instance's too.
    *[reported(f"a private member named through the parameter in a member body, {what}" + road,
               "class P {\n    static int s() { return 1; }\n    typedef int I;\n};\n"
               f"template <class T> struct C {{\n    static int f() {{ {body} }}\n}};\n"
               "int g() { return C<P>::f(); }\n", 6, None,
               f"illegal access from 'P' to protected/private member '{member}'\n (instantiating: 'C<P>')",
               args=args)
      for what, body, member in (("a static member function", "return T::s();", "P::s()"),
                                 ("a member type", "typename T::I k = 1; return k;", "P::I"))
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    reported("a private member type named through a class template's parameter in a member",
             "class P { typedef int I; };\ntemplate <class T> struct C {\n    typename T::I k;\n};\nC<P> c;\n",
             3, None, "illegal access from 'P' to protected/private member 'P::I'\n (instantiating: 'C<P>')"),
    *[accepted("private members named through the parameter by a friend and a member" + road,
               "class P {\n    static int s() { return 1; }\n    typedef int I;\n"
               "    template <class T> friend int f();\n    template <class T> static int m() "
               "{ typename T::I k = T::s(); return k; }\n    friend struct F;\npublic:\n    static int t() "
               "{ return m<P>(); }\n};\n"
               "template <class T> int f() { typename T::I k = T::s(); return k; }\n"
               "struct F { P::I g() { return P::s(); } };\nint g() { return f<P>() + P::t(); }\n", args=args)
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    reported("a member class of a class template defined twice outside it",
             "template <class T> struct A { struct In; };\ntemplate <class T> struct A<T>::In { };\n"
             "template <class T> struct A<T>::In { };\n", 3, "{", "class 'A::In' redefined"),
    reported("a member class template of a class template defined twice outside it",
             "template <class T> struct A { template <class U> struct In; };\n"
             "template <class T> template <class U> struct A<T>::In { };\n"
             "template <class T> template <class U> struct A<T>::In { };\n", 3, "{",
             "struct/union/enum/class tag 'In' redefined"),
    reported("a member class template specialised twice for one instance",
             "template <class T> struct A { template <class U> struct B { }; };\n"
             "template <> template <class U> struct A<int>::B { };\n"
             "template <> template <class U> struct A<int>::B { };\n", 3, "{",
             "struct/union/enum/class tag 'B' redefined"),
    # A member type the argument's class lacks, in a body read at the
    # definition: reported at the template's line, never left unresolved
    # (a pointer local of it once built a program without a word).
    *[reported(f"a member type the argument lacks, {what}, under the ISO rules",
               f"struct P {{ int x; }};\ntemplate <class T> int f(int v) {{ {body} }}\nint g() {{ return f<{arg}>(1); }}\n",
               2, None, f"undefined identifier '{name}'\n (instantiating: 'f(int)')", args=("-iso_templates", "on"))
      for what, body, arg, name in (
          ("a local", "typename T::nosuch k = v; return k;", "P", "P::nosuch"),
          ("a pointer local", "typename T::nosuch *p = 0; return p != 0;", "P", "P::nosuch"),
          ("sizeof", "return int(sizeof(typename T::nosuch));", "P", "P::nosuch"),
          ("a cast", "return static_cast<typename T::nosuch>(v);", "P", "P::nosuch"),
          ("a qualifier that is no class", "typename T::nosuch *p = 0; return p != 0;", "int", "nosuch"))],
    accepted("bodies read at the definition that are left to their tokens",
             "template <class T> struct W { T v; };\n"
             "template <class T> int f(T x) { return ({ int y = 1; y; }) + int(sizeof(x)); }\n"
             "template <class T> int g(T x) {\n  struct L { int k; };\n  L l;\n  l.k = 1;\n  W<int> w;\n  w.v = 2;\n"
             "  return l.k + w.v + int(sizeof(x));\n}\n"
             "template <class T> struct O { struct I {}; };\n"
             "template <class T> typename O<T>::I h() { return typename O<T>::I(); }\n"
             "int u() { h<int>(); return f(1) + g(2); }\n", args=("-iso_templates", "on")),
    reported("a warning of a body read at the definition is not lost",
             "#pragma warn_possunwant on\ntemplate <class T> int f(T x) {\n  int y = 0;\n  if (y = 1)\n    return 2;\n"
             "  return 1;\n}\nint g() { return f(1); }\n", 4, ")", "possible unwanted assignment\n"
             " (instantiating: 'f(int)')", kind="Warning", args=("-iso_templates", "on")),
    # Case values that come from the instance are checked when it is made,
    # at the case's line: read again from the tokens, at the colon that ends
    # the bound; from the body read at the definition, at the case.
    *[reported(what + road, "template <%s> int f(int v) {\n  switch (v) {\n  case %s:\n    return 1;\n"
               "  case %s:\n    return 2;\n  }\n  return 0;\n}\nint g() { return %s; }\n" % rows,
               line, token, message, args=args)
      for what, rows, line, message in (
          ("a dependent case range that is empty", ("int L, int H", "1", "L ... H", "f<7, 5>(1)"), 5,
           "case has an empty range of values\n (instantiating: 'f(int)')"),
          ("a dependent case value given twice", ("int N", "3", "N", "f<4>(1) + f<3>(1)"), 5,
           "case constant defined more than once\n (instantiating: 'f(int)')"),
          ("a dependent case value that is no integer", ("class T", "(T)2.5", "4", "f<double>(1)"), 3,
           "illegal constant expression\n (instantiating: 'f(int)')"))
      for road, token, args in (("", ":", ()), (", under the ISO rules", "case", ("-iso_templates", "on")))],
    # A brace list whose fit the instance decides is checked when it is made,
    # at the declaration's line: at the list's end from the tokens, at the
    # end of the declaration from the body read at the definition.
    *[reported("a dependent brace list with too many values" + road,
               "template <class T> int f() {\n  T v[2] = {1, 2, 3};\n  return int(sizeof(v));\n}\n"
               "int g() { return f<int>(); }\n", 2, token, "too many initializers\n (instantiating: 'f()')",
               args=args)
      for road, token, args in (("", "}", ()), (", under the ISO rules", ";", ("-iso_templates", "on")))],
    *[reported("a static local whose initialiser the instance cannot convert" + road,
               "template <class T> int f() {\n  static T v = \"text\";\n  return v;\n}\nint g() { return f<int>(); }\n",
               2, ";", "illegal implicit conversion from 'const char *' to\n'int'\n (instantiating: 'f()')", args=args)
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    linkage("a static local of a static template's instance made from the body read at the definition",
            "int g(int);\ntemplate <class T> static int h(T v) { static int k = g(2); return k + int(v); }\n"
            "int u() { return h(2); }\n", {"?k@?1???$h@H@@YAHH@Z@4HA": "static"}, args=("-iso_templates", "on")),
    # Without C99 rules a bound that is no constant is an error, also in a
    # body read at the definition (which once went on with a bound of 1).
    *[reported("a local array whose bound is no constant" + road,
               "template <class T> int g(int n) { int a[n]; a[0] = 1; return sizeof(a) + a[0]; }\n"
               "int u() { return g<int>(3); }\n", 1, "]", "illegal constant expression\n (instantiating: 'g(int)')",
               args=args)
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    # A variable-length array takes no initialiser: one whose element type
    # or bound the instance gives, made from the body read at the
    # definition, reports it at the end of the declaration and is made
    # without it.
    *[reported("an initialiser on a variable-length array of a dependent %s, under the ISO rules" % what,
               "#pragma c99 on\ntemplate <%s> int f(int n) {\n  %s = {1, 2};\n  return int(sizeof(a));\n}\n"
               "int g() { return f<%s>(3); }\n" % (params, declaration, args), 3, ";",
               "illegal initialization\n (instantiating: 'f(int)')", args=("-iso_templates", "on"))
      for what, params, declaration, args in (("element type", "class T", "T a[n]", "int"),
                                              ("bound", "int N", "int a[n * N]", "2"))],
    # A designator's index the instance gives must be an integer constant:
    # from the tokens reported at the index's `]`, from the body read at the
    # definition at the end of the declaration.
    *[reported("a dependent designator index that is no integer" + road,
               "#pragma gcc_extensions on\ntemplate <class T> int f() {\n  int w[4] = { [(T)2.5] = 1 };\n"
               "  return w[2];\n}\nint g() { return f<double>(); }\n", 3, token,
               "illegal constant expression\n (instantiating: 'f()')", nth=nth, args=args)
      for road, token, nth, args in (("", "]", 2, ()), (", under the ISO rules", ";", 1, ("-iso_templates", "on")))],
    # A constructor template taking its own class offers a conversion of an
    # argument to that class, which would try the same constructor template
    # again for the same argument: the nested try finds nothing, and a call
    # no constructor takes is reported instead of running out of stack.
    *[Case(name="a constructor template that takes its own class" + road,
           argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", *args, "t.cpp"],
           files={"t.cpp": (b"template <class T> struct V {\n  template <class U> V(const V<T> &);\n"
                            b"  V<T> minus(const V<T> &o) const {\n    return V<T>(o.x, o.y);\n  }\n  T x, y;\n};\n"
                            b"void u(V<double> &a) { V<double> e = a.minus(a); }\n")},
           status=1, stderr=Contains("t.cpp:4: function call", "does not match", "(instantiating: 'V<double>')"))
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    # What an instance's calls and pointer arithmetic cannot build is
    # reported at the template's line on both roads.
    *[reported(what + road, source, 3, None, message, args=args)
      for what, source, message in (
          ("a dependent call that matches no function",
           "int g(int *);\ntemplate <class T> int f(T t) {\n  return g(t) + 1;\n}\nint u() { return f(1); }\n",
           "function call 'g({lval} int)' does not match\n'g(int *)'\n (instantiating: 'f(int)')"),
          ("a distance between pointers to an incomplete parameter type",
           "struct S;\ntemplate <class T> int d(T *a, T *b) {\n  return int(b - a);\n}\n"
           "int u(S *p) { return d(p, p); }\n",
           "illegal use of incomplete struct/union/class 'S'\n (instantiating: 'd(S *, S *)')"),
          ("an offset from a pointer to an incomplete parameter type",
           "struct S;\ntemplate <class T> T *d(T *a, int n) {\n  return a + n;\n}\nS *u(S *p) { return d(p, 2); }\n",
           "illegal use of incomplete struct/union/class 'S'\n (instantiating: 'd(S *, int)')"),
          ("a new object of a parameter type without a default constructor",
           "struct A { A(int); };\ntemplate <class T> T *f() {\n  return new T;\n}\nA *u() { return f<A>(); }\n",
           "function call '[A].A()' does not match\n'A::A(int)'\n'A::A(const A &)'\n (instantiating: 'f()')"))
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    *[reported("a static_cast that casts away the instance's const" + road,
               "template <class T> void *g(T *p) { return static_cast<void *>(p); }\n"
               "const int ci = 1;\nvoid *u() { return g(&ci); }\n", 1, None,
               "constness casted away\n (instantiating: 'g(const int *)')", args=args)
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    # Work that names a new instance at every step and is not nested in the
    # step before it still ends at the depth limit: member bodies read at
    # the end of the unit are nested in the instantiations that made their
    # class, and a chain of `operator->` calls is cut where a nest of
    # instances would be.
    *[reported("a virtual member whose body names a deeper instance" + road,
               "#pragma template_depth(4)\ntemplate <class T> struct inner {};\n"
               "template <class T> struct parent {\n  virtual void f() { parent<inner<T> > p; }\n};\n"
               "template struct parent<int>;\n", 4, None,
               "template too complex or recursive\n (instantiating: 'parent<int>')\n"
               "  (instantiating: 'parent<inner<int>>')\n   (instantiating: 'parent<inner<inner<int>>>')\n"
               "    (instantiating: 'parent<inner<inner<inner<int>>>>')", args=args)
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    *[Case(name="an operator-> returning a deeper instance each time" + road,
           argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", *args, "t.cpp"],
           files={"t.cpp": b"#pragma template_depth(4)\ntemplate <int N> struct a {\n"
                           b"  a<N + 1> operator->() { return a<N + 1>(); }\n};\nint main() { return a<0>()->x; }\n"},
           status=1, timeout=30,
           stderr=Regex(r"^t\.cpp:5: recursive operator-> delegation\n(?:(?!internal).)*$"))
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    # A local array has no linkage, so no instance name can carry it: the
    # argument is refused and nothing goes on to name the instance by it.
    *[Case(name="a local array as a non-type argument" + road,
           argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", *args, "t.cpp"],
           files={"t.cpp": b"template <const char *S> struct M {};\nint main() {\n  const char s[] = \"hi\";\n"
                           b"  M<s> m;\n  return 0;\n}\n"},
           status=1, stderr=Regex(r"^t\.cpp:4: template non-type argument 's' does not have external linkage\n"
                                  r"(?:(?!internal).)*$"))
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    # typeid of a function-template instance named by explicit arguments
    # has the instance's type; of a set of plain overloads, no type at all.
    accepted("typeid of function-template instances named by explicit arguments",
             "namespace std { class type_info { public: virtual ~type_info(); }; }\n"
             "template <class T> bool foo();\nstruct S { template <class T> static bool foo();\n"
             "  template <class T> bool bar(); };\n"
             "int main() { typeid(&foo<int>); typeid(foo<int>); typeid(&S::foo<int>); typeid(&S::bar<int>);\n"
             "  return 0; }\n"),
    reported("typeid of a set of overloaded functions",
             "namespace std { class type_info { public: virtual ~type_info(); }; }\nint g(int);\nint g(double);\n"
             "int main() { typeid(&g); return 0; }\n", 4, None, "ambiguous access to overloaded function "),
    # Conversion templates that both deduce for the target and neither of
    # which is more specialised: the conversion is ambiguous, by either
    # road, in plain code and in a function template's body, and so is a
    # call naming the conversion (`x.operator Pair<int, int>()`); a target
    # only one of them gives is no fault.
    *[reported(f"two conversion templates equally specialised for the target{where}{road}",
               "template <class T, class U> struct Pair { T a; U b; };\n"
               "struct X {\n  template <class T> operator Pair<T, int>() const { return Pair<T, int>(); }\n"
               "  template <class T> operator Pair<int, T>() const { return Pair<int, T>(); }\n};\n"
               "int fine(const X &x) { Pair<char, int> p = x; Pair<int, char> q = x.operator Pair<int, char>();\n"
               "  return p.a + q.a; }\n" + line,
               8, token, "ambiguous access to overloaded function 'X::operator Pair<int, int>() const'\n"
               "'X::operator Pair<int, int>() const'" + context, nth=nth, args=args)
      for where, line, token, nth, context in (
          ("", "int use(const X &x) { Pair<int, int> p = x; return p.a; }\n", ";", 1, ""),
          (" in an instance", "template <class T> T use(const X &x) { Pair<T, T> p = x; return p.a; }\n"
           "int u = use<int>(X());\n", ";", 1, "\n (instantiating: 'use(const X &)')"),
          (", called by name", "int use(const X &x) { return x.operator Pair<int, int>().a; }\n", "(", 2, ""),
          (", called by name in an instance",
           "template <class T> T use(const X &x) { return x.operator Pair<T, T>().a; }\n"
           "int u = use<int>(X());\n", None, 1, "\n (instantiating: 'use(const X &)')"))
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    # A set of plain overloads where no target type chooses one: as an
    # operand of sizeof, of ?: and as a variable argument.
    *[reported(f"a set of overloaded functions {where}",
               "extern \"C\" int printf(const char *, ...);\nint g(int);\nint g(double);\n" + line, 4, token,
               "ambiguous access to overloaded function ", nth=nth)
      for where, line, token, nth in (
          ("under sizeof", "int n = sizeof(g);\n", ";", 1),
          ("in ?:", "int (*h(int c))(int) { return c ? g : g; }\n", ";", 1),
          ("as a variable argument", "void h() { printf(\"%p\", g); }\n", ")", 2))],
    accepted("function-template instances named by explicit arguments under sizeof, in ?: and as variable arguments",
             "extern \"C\" int printf(const char *, ...);\nint plain(int);\ntemplate <class T> int t(T);\n"
             "int n = sizeof(&t<int>);\nint (*h(int c))(int) { return c ? t<int> : plain; }\n"
             "void v() { printf(\"%p %p\", t<int>, &t<char>); }\n"),
    # A body read where it is defined finds a function through the call's
    # dependent argument only by argument-dependent lookup, which an int
    # has none of; the old rule takes what the name finds where the
    # instance is made.
    reported("a dependent call with no associated namespace finds no later function",
             "template <class T> int h(T t) { return g(t); }\nint g(int x) { return x; }\nint k() { return h(1); }\n",
             1, None, "undefined identifier 'g'\n (instantiating: 'h(int)')", args=("-iso_templates", "on")),
    # So do bodies with variable-length arrays whose element type or bound
    # the instance gives: they are read where they are defined.
    *[reported("a body with a variable-length array of a dependent %s finds no later function" % what,
               "#pragma c99 on\ntemplate <%s> int h(int n) { %s }\nint g(int x) { return x; }\n"
               "int k() { return h<%s>(2); }\n" % (params, body, args), 2, None,
               "undefined identifier 'g'\n (instantiating: 'h(int)')", args=("-iso_templates", "on"))
      for what, params, body, args in (
          ("element type", "class T", "T a[n]; a[0] = T(1); return g(a[0]);", "int"),
          ("bound", "int N", "int a[n * N]; a[0] = N; return g(a[0] + N);", "3"),
          ("bound and element type", "class T, int N", "T m[n][N]; m[0][0] = T(N); return g(m[0][0]);", "int, 2"))],
    # So do bodies stepping through pointers to rows of a parameter's type,
    # and instances whose argument makes the parameter an array or a
    # function, which the parameter list adjusts to a pointer.
    *[reported("a body with %s finds no later function" % what,
               "template <%s> int h(%s) { %s }\nint g(int x) { return x; }\nint twice(int);\n"
               "int k() { int a[3] = {0}; return %s; }\n" % (params, args, body, call), 1, None,
               "undefined identifier 'g'\n (instantiating: '%s')" % instance, args=("-iso_templates", "on"))
      for what, params, args, body, call, instance in (
          ("a pointer to rows of a dependent type", "class T", "int n",
           "T m[2][3]; T (*p)[3] = m; p[1][2] = T(n); return g(p[1][2] + int(p + 1 - m));", "h<int>(2)", "h(int)"),
          ("rows of a dependent length", "class T, int N", "int n",
           "T m[2][N]; T (*p)[N] = m; ++p; (*p)[0] = T(n); return g(m[1][0]);", "h<int, 3>(2)", "h(int)"),
          ("an array argument", "class T", "T t", "return g(t[1] + sizeof(t));", "h<int[3]>(a)", "h(int *)"),
          ("a function argument", "class T", "T f", "return g(f(1));", "h<int(int)>(twice)", "h(int (*)(int))"))],
    accepted("old_depfunc_lookup finds the function visible where the instance is made",
             "#pragma old_depfunc_lookup on\ntemplate <class T> int h(T t) { return g(t); }\n"
             "int g(int x) { return x; }\nint k() { return h(1); }\n", args=("-iso_templates", "on")),
    # The same call in member bodies of class templates shows which bodies
    # are read where the class is defined: such a body finds no `g` declared
    # after the class, one read from its tokens per instance does. Bodies
    # of classes with virtual functions and virtual bases are read there,
    # using the class's members, its virtual functions and a virtual base's
    # members; a dependent base leaves the body to its tokens.
    *[reported(f"a dependent call in a member body of a class template with {what} finds no later function",
               "struct R {\n  int r;\n  R() : r(1) {}\n  virtual ~R() {}\n  virtual int id() const { return r; }\n};\n"
               f"template <class T> struct C{bases} {{\n  int n;\n  {member}\n  virtual int id() const {{ return n; }}\n}};\n"
               "int g(int x) { return x; }\nint k() { C<int> c; return c.f(1); }\n", 9, None,
               "undefined identifier 'g'\n (instantiating: 'C<int>')", args=("-iso_templates", "on"))
      for what, bases, member in (
          ("a virtual function called through this", "", "virtual int f(T t) { return g(t) + id() + this->n; }"),
          ("a non-virtual member calling a virtual one", "", "int f(T t) { return g(t) + this->id(); }"),
          ("a base with virtual functions", " : R", "int f(T t) { return g(t) + id() + r; }"),
          ("a virtual base whose member the body reaches", " : virtual R",
           "int f(T t) { return g(t) + r + R::id() + id(); }"))],
    # Its own table pointer and a member of a parameter's type put a base
    # and a virtual base where each instance's alignment does: the body is
    # read there all the same, each instance finding them for its layout.
    reported("a dependent call in a member body of a class template reaching bases its instances place finds no later "
             "function",
             "struct P {\n  int p;\n};\nstruct V {\n  int v;\n};\ntemplate <class T> struct C : P, virtual V {\n"
             "  T t;\n  virtual int f(T x) { return g(x) + p + v; }\n};\nint g(int x) { return x; }\n"
             "int k() { C<double> c; return c.f(1); }\n", 9, None,
             "undefined identifier 'g'\n (instantiating: 'C<double>')", args=("-iso_templates", "on")),
    *[reported(f"a dependent call in a {what} of a class template with virtual functions finds no later function",
               f"template <class T> struct C {{\n  T t;\n  virtual int f() const {{ return 1; }}\n  {member}\n}};\n"
               f"int g(int x) {{ return x; }}\nint k() {{ C<int> *c = new C<int>{made}; delete c; return 0; }}\n", 4,
               None, "undefined identifier 'g'\n (instantiating: 'C<int>')", args=("-iso_templates", "on"))
      for what, member, made in (
          ("virtual destructor", "virtual ~C() { g(t); f(); }", "()"),
          ("constructor", "C(T x) : t(x) { g(x); f(); }", "(2)"))],
    # A dependent base: a body using the class's own members is read there,
    # and so are one converting `this` to the base, one naming its data
    # member through its name and one using the class a member gives by
    # value; a partial specialisation's body naming its
    # own nested class is read there too.
    *[reported(f"a dependent call in a member body of a class template with {what} finds no later function",
               "template <class T> struct B {\n  int b;\n  virtual int id() const { return b; }\n};\n"
               f"template <class T> struct C : B<T> {{\n  int n;\n  {member}\n  virtual int id() const {{ return n; }}\n}};\n"
               "int g(int x) { return x; }\nint k() { C<int> c; return c.f(1); }\n", 7, None,
               "undefined identifier 'g'\n (instantiating: 'C<int>')", args=("-iso_templates", "on"))
      for what, member in (
          ("a dependent base", "int f(T t) { return g(t) + n + id() + C::id(); }"),
          ("a dependent base, converting this to it", "int f(T t) { B<T> *p = this; return g(t) + p->id(); }"),
          ("a dependent base, naming its data member through its name", "int f(T t) { return g(t) + B<T>::b; }"),
          ("a dependent base, using what a member giving the class gives",
           "int f(T t) { C c = copy(); return g(t) + copy().n + c.id(); }\n  C copy() const { return *this; }"))],
    # The base's virtual destructor makes the class's destructor virtual in
    # the instance alone, which no body read at the definition calls.
    reported("a dependent call in a member body of a class template whose dependent base has a virtual destructor",
             "struct R {\n  virtual ~R() {}\n};\ntemplate <class B> struct W : B {\n  int n;\n  ~W() { n = 0; }\n"
             "  int f(int t) { return g(t + int(sizeof(B))) + n; }\n};\nint g(int x) { return x; }\n"
             "int k() { W<R> w; return w.f(1); }\n", 7, None,
             "undefined identifier 'g'\n (instantiating: 'W<R>')", args=("-iso_templates", "on")),
    reported("a dependent call in a member body of a class template's partial specialisation naming its nested class",
             "template <class T> struct C;\ntemplate <class T> struct C<T *> {\n  struct In { int k; In(int x) : k(x) {} };\n"
             "  int f(T t) { return g(t) + In(2).k; }\n};\nint g(int x) { return x; }\n"
             "int k() { C<int *> c; return c.f(1); }\n", 4, None,
             "undefined identifier 'g'\n (instantiating: 'C<int *>')", args=("-iso_templates", "on")),
    # Member bodies using what the class gives and takes by value on other
    # objects than `this`, its static functions giving or taking it, a
    # typedef of it, a member the parameter's base makes an overrider, and a
    # call giving a pointer to a parameter's type: read where the class is
    # defined, so the call of `g` (of a dependent argument of type int)
    # finds nothing declared after the class, in the instances of a class
    # argument with a destructor too.
    *[reported(f"a dependent call in a member body of a class template {what} finds no later function",
               "struct L {\n  int v;\n  L(int x = 0) : v(x) {}\n  ~L() {}\n  virtual int f() { return v; }\n};\n"
               "template <class T> struct K { static const int k = 1; };\n"
               f"template <class T> struct C{bases} {{\n  T v;\n  {members}\n"
               f"  int use(C *p) {{ return g(K<T>::k){uses}; }}\n}};\n"
               "int g(int x) { return x; }\nint k() { C<L> c; return c.use(&c); }\n", 11, None,
               "undefined identifier 'g'\n (instantiating: 'C<L>')", args=("-iso_templates", "on"))
      for what, bases, members, uses in (
          ("calling on another object a member giving the class", "", "C clone() const { return *this; }",
           " + p->clone().clone().v.v"),
          ("passing the class by value to a member of another object", "",
           "int take(C o) const { return o.v.v; }", " + p->take(*p)"),
          ("calling a static member giving the class", "", "static C make(int n) { C c; c.v = T(n); return c; }",
           " + make(2).v.v + C::make(3).v.v"),
          ("passing itself to a static member taking the class", "", "static int weigh(C c) { return c.v.v; }",
           " + weigh(*this) + C::weigh(*p)"),
          ("naming the class through a typedef", "", "typedef C self_type;",
           " + self_type(*p).v.v + sizeof(self_type)"),
          ("calling a member giving a pointer to a parameter's type", "", "T *at() { return &v; }",
           " + at()->v + (*p->at()).v"),
          ("whose base, the parameter, makes a member an overrider", " : T", "int f() { return 2; }",
           " + p->v.v"))],
    # A dependent base beside other bases: the body is read there, and each
    # instance names the dependent base's members (through `this->` and
    # through the base's id) and converts `this` to the other bases for its
    # own layout (also naming its member through `this->` and the base's
    # id), and so does what a member function gives.
    *[reported(f"a dependent call in a member body of a class template with {what} finds no later function",
               "struct P { int p; };\ntemplate <class T> struct B { int b; int h() { return b; } };\n"
               f"template <class T> struct C : {bases} {{\n"
               f"  int n;\n  virtual int f(T t) {{ return g(t) + n{uses}; }}\n}};\nint g(int x) {{ return x; }}\n"
               "int k() { C<int> c; return c.f(1); }\n", 5, None,
               "undefined identifier 'g'\n (instantiating: 'C<int>')", args=("-iso_templates", "on"))
      for what, bases, uses in (
          ("a dependent base, naming the base's member through this", "B<T>", " + this->b + this->h()"),
          ("a dependent base, calling the base's function through its name", "B<T>", " + B<T>::h()"),
          ("a dependent base, naming the base's member through this and its id", "B<T>", " + this->B<T>::b"),
          ("a dependent base beside another base", "P, B<T>", " + p + this->b"),
          ("a dependent base after another base", "B<T>, P", " + p + B<T>::h()"),
          ("a dependent base beside a virtual base", "virtual P, B<T>", " + p + this->h()"))],
    *[reported(f"a dependent call in a member body of a class template with {what} finds no later function",
               f"struct P {{ int p; }};\ntemplate <class T> struct B {{ int b; int h() {{ return b; }} }};\n"
               f"template <class T> struct C : {bases} {{\n"
               f"  int n;\n  virtual int f(T t) {{ return g(t) + n{uses}; }}\n  C *self() {{ return this; }}\n}};\n"
               "int g(int x) { return x; }\nint k() { C<int> c; return c.f(1); }\n", 5, None,
               "undefined identifier 'g'\n (instantiating: 'C<int>')", args=("-iso_templates", "on"))
      for what, bases, uses in (
          ("a dependent base beside another base, reaching that base through a member's result", "P, B<T>",
           " + self()->p"),
          ("a dependent base after another base, reaching that base through a member's result", "B<T>, P",
           " + self()->p"))],
    reported("a specialisation that matches no template",
             "template <class T> void f(T *) { }\ntemplate <> void f<int>(char *) { }\n", 2, "{",
             "illegal explicit template specialization"),
    reported("function-template recursion past the depth limit",
             "#pragma template_depth(4)\ntemplate <int N> struct D {};\n"
             "template <int N> int f(D<N>) { return f(D<N + 1>()); }\nint g() { return f(D<0>()); }\n", 3, ")",
             "template too complex or recursive\n (instantiating: 'f(D<0>)')\n  (instantiating: 'f(D<1>)')\n"
             "   (instantiating: 'f(D<2>)')\n    (instantiating: 'D<3>')", nth=3),
    # ---- accepted ----
    # A pointer initialized from the other shows the two ids name one instance.
    accepted("a default substituted from an earlier argument",
             "template <class T, class U = T*> struct P { T t; U u; };\nP<int> *p;\nP<int, int*> *q = p;\n"),
    accepted("defaults that name earlier arguments in ids, functions, member pointers, references and members",
             "template <class T> struct Box { T value; };\nstruct S { int m; };\n"
             "template <class T, class U = Box<T>, class F = T (*)(U), class M = T S::*> struct P "
             "{ U u; F f; M m; };\n"
             "P<int> *p;\nBox<int> *b = &p->u;\nint (**pf)(Box<int>) = &p->f;\nint S::**pm = &p->m;\n"
             "template <class T, class R = T &, class U = Box<R> > struct Q {};\n"
             "Q<int &> *q;\nQ<int &, int &, Box<int &> > *same = q;\n"
             "template <class T> struct Traits { typedef T *pointer; typedef const T &ref; };\n"
             "template <class T, class P = typename Traits<T>::pointer, class R = typename Traits<T>::ref> struct U "
             "{ P p; };\nU<int> *u;\nU<int, int *, const int &> *sameU = u;\nint **pp = &u->p;\n"),
    accepted("cv-qualifiers a function type gets through an argument or a typedef are ignored",
             "bool f(int);\ntemplate <class P> struct S { const P &p; S(const P &q) : p(q) {} };\n"
             "S<bool(int)> s(f);\ntypedef bool F(int);\nconst F *g = f;\n"),
    accepted("non-type parameters with defaults and constant arguments",
             "template <int N, class T = char> struct B { T a[N]; enum { size = N }; };\n"
             "B<3> *b;\nB<2 + 1> *c = b;\nint g;\ntemplate <int *P> struct Q {};\nQ<&g> *q;\n"
             "template <int N> struct F { int a : N; int : N; unsigned b : N + 1; };\n"),
    accepted("a template template parameter and its argument",
             A + "template <template <class> class C> struct H { C<int> *c; };\nH<A> *h;\n"),
    accepted("partial and explicit specialisations",
             "template <class T> struct X { int a; };\ntemplate <class T> struct X<T*> { int b; };\n"
             "template <class T, class U> struct Y {};\ntemplate <class T> struct Y<T, int> {};\n"
             "template <> struct X<int> { int c; };\ntemplate <> struct X<char>;\n"
             "template <class T> void f(T);\ntemplate <> void f(int) { }\n"),
    accepted("member templates in a class and a class template",
             "struct S { template <class T> void g(T) { } template <class T> static T h(T t) { return t; } };\n"
             "template <class T> struct O { template <class U> void m(U); template <class U> struct In { U u; }; };\n"
             "template <class T> template <class U> void O<T>::m(U) { }\n"),
    accepted("out-of-class definitions of members",
             "template <class T> struct Q { void m(); static int s; Q(); ~Q(); int get() const; };\n"
             "template <class T> void Q<T>::m() { }\ntemplate <class T> int Q<T>::s = 1;\n"
             "template <class T> Q<T>::Q() { }\ntemplate <class T> Q<T>::~Q() { }\n"
             "template <class T> int Q<T>::get() const { return 0; }\n"
             "template <class T> struct V { T &operator[](int); V &operator=(int); };\n"
             "template <class T> T &V<T>::operator[](int i) { return *(T *)0; }\n"
             "template <class T> V<T> &V<T>::operator=(int) { return *this; }\n"),
    accepted("friend classes and friend templates",
             "template <class T> struct R { friend class F; template <class U> friend void fr(U);\n"
             "template <class U> friend struct Fr; };\n"),
    # Each instance reads the friend with its own argument as the parameter's
    # type; it still names the template that the pattern declared.
    accepted("a friend template whose parameter has the class template's parameter type",
             "namespace N { template <class T> class A { template <T> friend class N; template <T, class U> friend struct M; }; }\n"
             "N::A<int> a1;\nN::A<int> *p = &a1;\n"),
    reported("a friend template that instances give parameters of other types",
             "template <class T> class A { template <T> friend class M; };\n"
             "A<int> a1;\nA<char> a2;\n",
             1, "M", "struct/union/enum/class tag 'M' redefined\n (instantiating: 'A<char>')"),
    accepted("typename names and dependent members",
             "template <class T> struct N { typedef typename T::type t; typename T::template rebind<int>::other o; };\n"
             "template <class T> void use(typename T::value_type v);\n"
             "template <int I> struct B {};\ntemplate <class T> struct C { enum { v = T::I }; int a[T::I + 1];\n"
             "B<T::I> *b; friend class B<T::I>; };\n"),
    accepted("a parenthesised greater-than in an argument", "template <bool b> struct G {};\nG<(1>2)> *g;\n"),
    # `B<T>` in another template's base clause is an instance known only with
    # the arguments, though its parameter has T's place; naming `C<int>`
    # inside A, before A is complete, needs no instance of C.
    accepted("a base named through another template's member, known only in the instances",
             "class A;\ntemplate <typename> struct B { typedef A type; };\n"
             "template <class T> class C : public B<T>::type {} __attribute__ ((__may_alias__));\n"
             "class A {\n  operator const C<int> &() { return *static_cast<const C<int> *>(this); }\n"
             "  C<char> *p;\n};\n"),
    # An argument that is an array or a function type gives the instance a
    # pointer parameter, which the explicit declarations are written with.
    accepted("explicit instantiations and specialisations whose arguments are arrays and functions",
             "template <class T> int g(T a) { return sizeof(a); }\ntemplate int g<int[2]>(int *);\n"
             "template <class T> int h(T a) { return a != 0; }\ntemplate int h<int(int)>(int (*)(int));\n"
             "template <> int g<char[3]>(char *a) { return a[0]; }\n"
             "template <class T, class U> int k(T, U u) { return u; }\ntemplate int k<int[4]>(int *, long);\n"),
    accepted("instances used where an incomplete type serves",
             A + "A<int> *p;\nA<int> *q = p;\nvoid f(A<int> &r);\nextern A<double> d;\n"),
    accepted("function templates with bodies kept for later",
             "template <class T> T max2(T a, T b) { return a > b ? a : b; }\ntemplate <class T> void f(T);\n"
             "template <class T> void f(T) { }\ntemplate <class T, int N> int count(T (&)[N]) { return N; }\n"
             "template <class T> T *make() { return new T; }\n"),
    accepted("dependent bases, members and conversion templates",
             "template <class T> struct Base { T b; };\n"
             "template <class T> struct D : Base<T> { T d; void f() { this->b = d; } };\n"
             "template <class T> struct V { T *data; T &operator[](int i) { return data[i]; } };\n"
             "template <class T> struct C { template <class U> operator U*(); };\n"
             "struct K { template <class T> K(T); template <class T> K(T, int) { } };\n"),
    accepted("a dependent name without typename only warns under -iso_templates",
             "template <class T> struct W { typename T::type t; };\n", args=("-iso_templates", "on")),

    # ---- one report each ----
    reported("a default's array bound that substitutes to a negative count",
             "template <int N, class B = char[N - 5]> struct Z { };\nZ<2> z;\n", 2, ">",
             "illegal constant expression"),
    reported("a parameter name twice", "template <class T, class T> struct A;\n", 1, ">", "identifier 'T' redeclared"),
    reported("a non-type parameter of class type", "template <float F> struct A;\n", 1, ">",
             "illegal template declaration"),
    reported("a parameter list that does not close", "template <int N struct A;\n", 1, "struct", "'>' expected"),
    reported("a template template parameter without class",
             "template <template <class> struct C> struct A;\n", 1, "struct", "declaration syntax error"),
    reported("a template template parameter without its list", "template <template class C> struct A;\n", 1,
             "class", "template argument list expected"),
    reported("a digraph where the list begins", "template <template <: class> class C> struct A;\n", 1, "<:",
             "'<' expected (you may have accidentally used a <: token)"),
    reported("a default on a function template's parameter", "template <class T = int> void f(T);\n", 1, "void",
             "illegal use of default template-argument"),
    reported("a dependent argument list that does not close",
             "template <class T> struct B { typename T::template X<int; };\n", 1, ";", "',' expected"),
    reported("a class template without a name", "template <class T> struct { T x; };\n", 1, "{",
             "identifier expected"),
    reported("an out-of-class conversion function without its parameter list",
             "template <class T> struct A { operator int(); };\ntemplate <class T> A<T>::operator int;\n", 2,
             ";", "'(' expected"),
    reported("an out-of-class constructor without its parameter list",
             "template <class T> struct A { A(); };\ntemplate <class T> A<T>::A;\n", 2, ";", "'(' expected"),
    reported("an out-of-class conversion function the class does not declare",
             "template <class T> struct A { operator T(); };\n"
             "template <class T> A<T>::operator T *() { return 0; }\n", 2, "{",
             "'conversion function' is not a struct/union/class member"),
    reported("a non-type parameter whose type an earlier argument makes unusable",
             "template <class T, T V> struct X {};\nX<double, 1> *x;\n", 2, ">",
             "illegal use of type 'double'"),
    reported("a class template named without arguments", A + "A *p;\n", 2, "A", "'<' expected"),
    reported("too few arguments without defaults", "template <class T, class U> struct A {};\nA<int> *p;\n", 2,
             ">", "illegal template argument(s)"),
    reported("an argument list ending in a comma", A + "A<int,> *p;\n", 2, ">", "illegal template argument(s)"),
    reported("a non-constant non-type argument", "template <int N> struct B {};\nint n;\nB<n> *p;\n", 3, ">",
             "illegal non-type template argument"),
    reported("the address of an object without external linkage",
             "template <int *P> struct B {};\nstatic int s;\nB<&s> *p;\n", 3, ">",
             "template non-type argument 's' does not have external linkage"),
    # Inside a function the refused argument leaves one report: the
    # statement is still read as a declaration, and the instance made with
    # the stand-in raises nothing of its own.
    *[reported(f"an argument without external linkage inside a function, {what}" + road,
               "template <int *P> struct S { int get() { return *P; } };\n"
               "template <int *P> int f() { return *P; }\n"
               f"int g() {{\n    static int local = 3;\n    {use}\n    return 0;\n}}\n",
               5, ">", "template non-type argument 'local' does not have external linkage", args=args)
      for what, use in (("a class", "S<&local> s; s.get();"), ("a function", "f<&local>();"))
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    # A member named for a member-pointer parameter must be of the
    # parameter's class and type, and a non-static member.
    *[reported(f"a member-pointer argument {what}",
               "struct S { int i; double d; int f(); int g(int); static int sf(); };\n"
               "struct T { int k; int f(); };\n"
               "template <int S::*M> struct X {};\ntemplate <int (S::*F)()> struct Y {};\n" + use + "\n",
               5, ">", message)
      for what, use, message in (
          ("of another class", "X<&T::k> *x;", "illegal type"),
          ("of another type", "X<&S::d> *x;", "illegal type"),
          ("naming a function for a data member", "X<&S::f> *x;", "illegal type"),
          ("naming a data member for a function", "Y<&S::i> *y;", "illegal type"),
          ("naming a function of another class", "Y<&T::f> *y;", "illegal type"),
          ("naming a function of other parameters", "Y<&S::g> *y;", "illegal type"),
          ("naming a static member function", "Y<&S::sf> *y;", "illegal non-type template argument"),
          ("that is an integer", "X<0> *x;", "illegal non-type template argument"))],
    # The address of a function template's instance as an argument: its
    # declaration's names are the instance's to reach, where its class
    # befriends the template, and not the declaration's it is named in.
    *[case(f"an instance's address as argument, its signature naming a private type, {who}",
           "template <void (*)(int)> struct C { typedef int Y; };\n"
           "template <class T> void f(typename T::X) {}\n"
           f"class A {{\n    typedef int X;\n{friend}}};\nC<&f<A> >::Y g(int);\n")
      for who, friend, case in (
          ("a friend", "    template <class T> friend void f(typename T::X);\n", accepted),
          ("no friend", "", lambda name, source: reported(name, source, 2, "X", "illegal access from 'A' to "
                                                            "protected/private member 'A::X'")))],
    reported("a template argument with another parameter list",
             "template <class T, class U> struct Two {};\ntemplate <template <class> class C> struct H {};\nH<Two> *h;\n",
             3, "Two", "template parameter mismatch"),
    reported("a template argument whose non-type parameter has another type",
             "template <long> struct L {};\ntemplate <template <int> class C> struct H {};\nH<L> *h;\n",
             3, "L", "template parameter mismatch"),
    # A non-type parameter whose type depends on a parameter is known only
    # where the argument is used; a const of the parameter is no part of
    # its type.
    *[accepted(name, source) for name, source in (
        ("a template argument whose non-type parameter's type is its own other parameter",
         "template <class T, const T a, template <class U, U u> class W> struct A {};\n"
         "template <class T, const T t> struct B {};\nA<long, 0, B> a;\n"),
        ("a template argument whose non-type parameter's type is an enclosing template's parameter",
         "template <int> struct Y {};\n"
         "template <class B, template <template <B> class Z> class C> struct X { C<Y> a; };\n"
         "template <template <int> class> struct A {};\nX<int, A> a;\n"),
        ("a template argument whose non-type parameter is const",
         "template <const int N> struct K {};\ntemplate <template <int> class C> struct H { C<3> c; };\n"
         "H<K> h;\n"))],
    accepted("a member named through a member class its class template defines later",
             "template <class T> struct A {\n    struct B;\n    typedef typename B::type type;\n};\n"
             "template <class T> struct A<T>::B {\n    typedef typename A<T>::type type;\n    type f();\n};\n"
             "template <class T> typename A<T>::B::type A<T>::B::f() { return 0; }\n"),
    # Only inside the template is its bare name its own id (the base of a
    # member class defined outside it, templates_specialisation_members_more).
    reported("a class template's bare name as the base of a class outside it",
             "template <class T> struct Z {};\nstruct P : Z {};\n", 2, None,
             "illegal struct/union/enum/class definition"),
    reported("a class that is no template as template argument",
             "struct N {};\ntemplate <template <class> class C> struct H {};\nH<N> *h;\n", 3, "N",
             "template parameter/argument list mismatch"),
    reported("a local class as argument",
             A + "void f() { struct L {}; struct M { A<L> *p; }; }\n", 2, ">",
             "the local type 'L' cannot be used in template arguments"),
    # Types built on a local type, named where a statement is read as an
    # expression first: one report, the function body read to its end.
    *[reported(f"a local type inside {what} as argument",
               A + "void f() { struct L {}; enum E { e }; " + use + " }\nint after;\n", 2, ">",
               f"the local type '{local}' cannot be used in template arguments")
      for what, use, local in [
          ("a pointer", "A<L *> *p = 0;", "L"),
          ("a function pointer's parameter", "A<void (*)(L)> a;", "L"),
          ("an array of member pointers", "A<int L::*[2]> a;", "L"),
          ("a reference to an enumeration", "A<const E &> a;", "E")]],
    reported("a friend template outside a class", "template <class T> friend void f(T);\n", 1, "friend",
             "illegal 'friend' declaration"),
    reported("an explicit specialisation in a class", "struct S { template <> void f(); };\n", 1, "void",
             "illegal explicit template specialization"),
    # Only functions, classes and members of instances are specialised: a
    # data object of its own is not.
    reported("an explicit specialisation of a data object", "template <> int x;\n", 1, ";",
             "illegal explicit template specialization"),
    reported("an explicit instantiation in a class", "struct S { template void f(); };\n", 1, "void",
             "illegal explicit template instantiation"),
    reported("an explicit instantiation of a plain object", "template int x;\n", 1, ";",
             "illegal explicit template instantiation"),
    reported("an explicit instantiation of an undefined template",
             "template <class T> struct A;\ntemplate struct A<int>;\n", 2, ";",
             "illegal use of incomplete struct/union/class 'A<int>'"),
    reported("a class template redeclared with other parameters",
             A + "template <class T, class U> struct A;\n", 2, ";", "struct/union/enum/class tag 'A' redefined"),
    reported("a class template defined twice", A + "template <class T> struct A {};\n", 2, "{",
             "struct/union/enum/class tag 'A' redefined"),
    reported("a class redeclared as a template", "struct B {};\ntemplate <class T> struct B;\n", 2, ";",
             "struct/union/enum/class tag 'B' redefined"),
    reported("a partial specialisation of an undeclared template", "template <class T> struct N<T*> {};\n", 1,
             "N", "undefined identifier 'N'"),
    reported("a default on a partial specialisation's parameter",
             A + "template <class T = int> struct A<T*> {};\n", 2, "<", "illegal partial specialization",
             nth=2),
    reported("a partial specialisation that specialises nothing", A + "template <class T> struct A<T> {};\n",
             2, "{", "illegal partial specialization"),
    reported("a partial specialisation with too many arguments",
             A + "template <class T> struct A<T, T*> {};\n", 2, "{", "illegal partial specialization"),
    reported("a class template body without its semicolon", "template <class T> struct A {} int x;\n", 1,
             "int", "';' expected"),
    reported("a member defined twice out of its class",
             "template <class T> struct A { void f(); };\ntemplate <class T> void A<T>::f() { }\n"
             "template <class T> void A<T>::f() { }\n", 3, "}", "object 'A::f()' redefined"),
    reported("a member template defined twice for one instance",
             "template <class T> struct A { template <class U> int f(U) { return 1; } };\n"
             "template <> template <class U> int A<int>::f(U) { return 2; }\n"
             "template <> template <class U> int A<int>::f(U) { return 3; }\n", 3, "{",
             "object 'A<int>::f<...>(__T1_0)' redefined"),
    reported("a function template defined twice",
             "template <class T> void f(T) { }\ntemplate <class T> void f(T) { }\n", 2, "{", "template redefined"),
    reported("a constructor template taking its class by value", "struct X { template <class T> X(X); };\n",
             1, ";", "illegal X::X(X) copy constructor"),
    reported("a constructor template that is no function", "struct X { template <class T> X (*p)(T); };\n", 1,
             "(", "illegal constructor/destructor declaration"),
    reported("a variable-length array in a function template",
             "#pragma c99 on\nint n;\ntemplate <class T> void f(int a[n]);\n", 3, ")",
             "variable length arrays cannot be used in function template prototypes or local template typedefs"),
    reported("an out-of-class definition of an undeclared member",
             A + "template <class T> void A<T>::g() { }\n", 2, "{", "undefined identifier 'g'"),
    accepted("a friend function template with a body",
             "struct S { template <class T> friend void f(T, S) { } };\nvoid g() { f(1, S()); }\n"),
    reported("a template member of a class that is no template",
             "struct S { void f(); };\ntemplate <class T> void S::f() { }\n", 2, "{", "unimplemented C++ feature"),
    reported("a storage class on a function template", "template <class T> register void f(T);\n", 1, "f",
             "illegal storage class"),
    reported("a misplaced specifier on a function template", "template <class T> virtual void f(T);\n", 1, "f",
             "illegal use of 'virtual'"),
    reported("a conversion template outside a class", "template <class T> operator T();\n", 1, "T",
             "declaration syntax error", nth=2),
    reported("a friend conversion template", "struct S { template <class T> friend operator T(); };\n", 1, "T",
             "illegal 'friend' declaration", nth=2),
    reported("a static member defined with another type",
             "template <class T> struct A { static int s; };\ntemplate <class T> char A<T>::s = 0;\n", 2, "=",
             "identifier 's' redeclared\nwas declared as: 'int'\nnow declared as: 'char'"),
    reported("a static member definition of a name that is no object",
             "template <class T> struct A { typedef int s; };\ntemplate <class T> int A<T>::s = 0;\n", 2, "=",
             "identifier 's' redeclared"),
    reported("an out-of-class member definition inside a class",
             "struct S { template <class T> struct A { void f(); };\ntemplate <class T> void A<T>::f() {} };\n",
             2, "{", "illegal template declaration"),
    reported("a template head over a member class of a class that is no template",
             "struct S { struct In; };\ntemplate <class T> struct S::In { int x; };\n", 2, "{",
             "illegal template declaration"),
    reported("a member class template defined outside with another parameter list",
             "struct S { template <class T> struct In; };\ntemplate <int N> struct S::In { int x; };\n", 2, "{",
             "struct/union/enum/class tag 'In' redefined"),
    reported("a class template given another UUID",
             'template <class T> struct __declspec(uuid("00000000-0000-0000-0000-000000000001")) U;\n'
             'template <class T> struct __declspec(uuid("00000000-0000-0000-0000-000000000002")) U;\n', 2, None,
             "illegal redefinition of UUID for 'U'"),
    reported("an alignment on a class template", "template <class T> struct __declspec(align(8)) A {};\n", 1,
             "{", "illegal use of __declspec(align)"),
    reported("an alignment attribute after a class template",
             "template <class T> struct A { T t; } __attribute__((aligned(16)));\n", 1, ")",
             "illegal or unsupported __attribute__", nth=3),
    # A constructor's initializers are checked for each instance, at the
    # constructor's line, on both roads; a const member of class type is
    # its own constructor's business.
    *[reported(f"a class template's constructor that leaves out a {what}{road}",
               f"template <class T> struct A {{\n  T v;\n  {decl}\n  A(T x) : v(x) {{}}\n}};\n"
               "int g() { A<int> a(1); return a.v; }\n", 4, None, f"{message}\n (instantiating: 'A<int>')", args=args)
      for what, decl, message in (
          ("reference member", "int &r;", "'&' reference member 'r' is not initialized"),
          ("const member", "const T c;", "const member 'c' is not initialized"))
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    *[accepted("a class template's constructor that leaves a const member of class type to its constructor" + road,
               "struct S { S(); };\ntemplate <class T> struct A {\n  T v;\n  const S s;\n  A(T x) : v(x) {}\n};\n"
               "int g() { A<int> a(1); return a.v; }\n", args=args)
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    # Read at the definition, a dependent `x.~T()` would lose its `~`; a
    # reference to a parameter that is a function type drops the const
    # written on it; a base's member template named from a constructor stays
    # the base's.
    *[accepted(f"{what}, under the ISO rules", source, args=("-iso_templates", "on"))
      for what, source in (
          ("a pseudo-destructor call of a member of a parameter type",
           "template <class T> struct C {\n  T t;\n  void f() { t.~T(); }\n  C() { t.~T(); }\n};\n"
           "struct Z {};\nvoid g() { C<int> c; c.f(); C<Z> z; z.f(); }\n"),
          ("a pseudo-destructor call through a pointer in a function template",
           "template <class T> void d(T *p) { p->~T(); }\nstruct Z {};\nvoid g(int *i, Z *z) { d(i); d(z); }\n"),
          ("a constructor binding a const reference to a parameter that is a function type",
           "bool f(int i) { return i != 5; }\ntemplate <class P> struct S {\n  const P &p_;\n"
           "  S(const P &p) : p_(p) {}\n};\nvoid g() { S<bool(int)> s(f); }\n"),
          ("a constructor calling a base's member template",
           "struct A { template <int> void foo(); };\ntemplate <int N> struct B : A {\n  B() { foo<N>(); }\n};\n"
           "B<0> b;\n"))],
    reported("a dependent name without typename", "#pragma warn_no_typename on\n"
             "template <class T> struct W { T::type t; };\n", 2, "type", "'typename' is missing in template argument "
             "dependent qualified type", kind="Warning"),
]

# One program of a qzcomp object and a clang object: each defines instances
# of its function templates (an explicit instantiation and a COMDAT copy of
# a use) that the other calls by name, so both must decorate an instance
# alike; member templates of a class-template instance (a constructor and a
# member defined outside the class) among them.
RUNTIME = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "runtime")
MINGW = "/usr/i686-w64-mingw32/lib"
WINEPREFIX = tempfile.mkdtemp(prefix="qz-e2e-wine-")
atexit.register(shutil.rmtree, WINEPREFIX, True)

MIXED_DECLS = ("struct X { int v; };\n"
               "namespace N { template <class T> int scale(T x); }\n"
               "template <class T> T twice(T x);\n"
               "struct S { template <class T> int m(T) const; };\n"
               "template <class T> bool operator+(S, T);\n"
               "template <int N> struct Scale {\n  int n;\n  template <class T> Scale(T t);\n"
               "  template <class T> int with(T) const;\n};\n"
               "int fromScale();\n")
MIXED_QZ = (MIXED_DECLS +
            "template <class T> T twice(T x) { return x + x; }\ntemplate int twice<int>(int);\n"
            "template <class T> int S::m(T v) const { return sizeof(T) + int(v); }\n"
            "template int S::m<char>(char) const;\n"
            "template <class T> int pick(T x) { return x.v; }\n"
            "int viaQz(X x) { return pick(x); }\n"
            "template <int N> template <class T> int Scale<N>::with(T v) const { return n * N + int(v); }\n"
            "int viaScale(const Scale<2> &s) { return s.with(1); }\n"
            "extern \"C\" int printf(const char *, ...);\n"
            "int fromClang();\n"
            "extern \"C\" int main() {\n  S s;\n  X x = {7};\n  Scale<3> t(4.5);\n"
            "  printf(\"%d %d %d %d %d %d %d\\n\", N::scale(3L), N::scale<short>(2), int(s + 1.5), fromClang(),\n"
            "         t.n, t.with(1), fromScale());\n"
            "  return viaQz(x) == 7 ? 0 : 1;\n}\n")
MIXED_CLANG = (MIXED_DECLS +
               "namespace N { template <class T> int scale(T x) { return int(x) * 10; }\n"
               "  template int scale<long>(long); template int scale<short>(short); }\n"
               "template <class T> bool operator+(S, T t) { return t > 1; }\n"
               "template bool operator+<double>(S, double);\n"
               "template <class T> int pick(T x) { return x.v; }\n"
               "int fromClang() { S s; X x = {5}; return twice(21) + s.m('a') + pick(x); }\n"
               "template <int N> template <class T> Scale<N>::Scale(T t) : n(int(t)) {}\n"
               "template Scale<3>::Scale(double);\n"
               "int fromScale() { Scale<2> u(5); return u.with(1); }\n")


def mixed():
    objects = []
    script = []
    for file in ("start.c", "stack_alloc.s", "longlong.c", "clear.c", "newarray.c", "newarray_entry.s"):
        script.append(f"clang --target=i686-pc-windows-msvc -c '{RUNTIME}/{file}' -o {file}.obj")
        objects.append(f"{file}.obj")
    script.append("qzcomp -c q.cpp -o q.obj")
    script.append("clang --target=i686-pc-windows-msvc -std=c++98 -c c.cpp -o c.obj")
    script.append("qzlink -nostdlib -nodefaultlibs -subsystem console -main _mainCRTStartup -o t.exe q.obj c.obj "
                  + " ".join(objects) + f" {MINGW}/libmsvcrt.a {MINGW}/libkernel32.a")
    script.append("wine t.exe | tr -d '\\r'")
    return Case(name="qzcomp and clang objects call each other's function-template instances",
                argv=["sh", "-c", " && ".join(script)],
                files={"q.cpp": MIXED_QZ.encode(), "c.cpp": MIXED_CLANG.encode()},
                env={"WINEPREFIX": WINEPREFIX, "WINEDEBUG": "-all"}, stdout=Exact("30 20 1 145 4 13 11\n"), timeout=240)


CASES.append(mixed())

# A data member of a plain class defined through a class template's typedef
# under a template prefix is refused at its line; the declaration is no
# function, so nothing reads it as one.
CASES.append(Case(name="a template prefix on a plain class's data member through a typedef",
                  argv=["qzcomp", "-nocodegen", "-msgstyle", "parseable", "t.cpp"],
                  files={"t.cpp": b"struct K { struct L { static double j; }; };\n"
                                  b"template <typename T> struct O { typedef K Q; };\n"
                                  b"template <typename T> double O<T>::Q::L::j = 42.0;\n"},
                  status=1, stderr=Contains("t.cpp|3|")))

# A data member named with no object where no `this` reaches it: each is
# message 122 at the token after the name, also in an instance's nested class.
NO_OBJECT = "illegal use of non-static member"
CASES += [
    reported("a data member of the enclosing class in a nested class's member",
             "struct O { int m; struct I { int f() { return m; } }; };\n", 1, ";", NO_OBJECT, nth=2),
    reported("a data member of the enclosing class in sizeof in a nested class's member",
             "struct O { int m; struct I { int f() { return sizeof(m); } }; };\n", 1, ")", NO_OBJECT, nth=2),
    reported("a data member of a member function's class in a local class",
             "struct S { int m; void f(); };\nvoid S::f() { struct L { int g() { return m; } }; }\n", 2, ";",
             NO_OBJECT, nth=1),
    reported("a data member in a static member function",
             "struct S { int m; static int g() { return m; } };\n", 1, ";", NO_OBJECT, nth=2),
    reported("a data member of a class template in its nested class's member",
             "template <class T> struct O { T m; struct I { int f() { return m; } }; };\n"
             "int g() { O<int>::I i; return i.f(); }\n", 1, ";", NO_OBJECT + "\n (instantiating: 'O<int>')", nth=2),
    accepted("a data member of a base shared by the nested class",
             "struct B { int m; };\nstruct O : B { struct I : B { int f() { return m; } }; };\n"),
]

# A using-declaration gives the member it names its own access, in its own
# class: a private one refuses the call whatever the base's access.
USING_PRIVATE = "illegal access from 'B' to protected/private member "
CASES += [
    reported("a member function made private by a using-declaration",
             "struct A { void F(int) {} };\nstruct B : A { private: using A::F; };\n"
             "void g() { B b; b.F(3); }\n", 3, ")", USING_PRIVATE + "'A::F(int)'", nth=2),
    reported("a member function template made private by a using-declaration",
             "struct A { template <class R> void F(R) {} };\nstruct B : A { private: using A::F; };\n"
             "void g() { B b; b.F(3); }\n", 3, ")", USING_PRIVATE + "'A::F(int)'", nth=2),
    reported("a static member function template made private by a using-declaration",
             "struct A { template <class R> static int F(R) { return 1; } };\n"
             "struct B : A { private: using A::F; };\nint g() { return B::F(3); }\n", 3, "(", USING_PRIVATE + "'A::F<...>(__T0)'",
             nth=2),
]

# `using typename Base<T>::name;` names a dependent base's member type: the
# template's own members use it as that dependent type, and each instance,
# a nested class of one too, reads the declaration again with its
# arguments. Outside a template `typename` has no place.
BASE_TYPES = "template <class T> struct A { typedef T type; typedef A self; };\n"
CASES += [
    accepted("a dependent base's member type brought in by a using-declaration",
             BASE_TYPES + "template <class T> struct B : A<T> {\n    using typename A<T>::type;\n"
             "    using typename A<T>::self;\n    type t;\n    type f() { type i = 1; return i; }\n};\n"
             "B<int>::type u = 4;\nB<double>::self::type v = 1.5;\nlong w() { B<long> b; return b.f() + b.t; }\n"),
    accepted("a dependent base's member type brought into a class nested in a class template",
             BASE_TYPES + "template <class T> struct O {\n    struct N : A<T> { using typename A<T>::type; type v; };\n};\n"
             "int g() { O<int>::N n; n.v = 2; return n.v; }\n"),
    reported("typename in a using-declaration of a class that is no template",
             "struct A { typedef int t; };\nstruct B : A { using typename A::t; };\n", 2, "typename",
             "illegal access/using declaration"),
]

# Without `typename` such a declaration names a value or a function the
# instances find: the template's own declarations use it by that name (an
# array bound, an overload beside the template's own function). In a class
# template whose base is a parameter, any class may be the base of an
# instance; the instance that has no such base is refused.
CASES += [
    accepted("a dependent base's constant and function brought in without typename",
             "template <class T> struct A { static const int n = 2; static int f(); int m; };\n"
             "template <class T> struct B : A<T> {\n    using A<T>::n;\n    using A<T>::f;\n    using A<T>::m;\n"
             "    char s[n];\n    int f(int);\n    int g() { return f() + f(1) + m + n; }\n};\n"
             "int h() { B<int> b; return b.g() + (int)sizeof b.s; }\n"),
    accepted("a member of the class a template's base parameter is",
             "struct X { int f(); };\nstruct Y : X {};\ntemplate <class T> struct S : T { using X::f; };\n"
             "int g() { S<X> s; S<Y> t; return s.f() + t.f(); }\n"),
    reported("a member of a class that the instance's base parameter is not",
             "struct X { int f(); };\nstruct Y {};\ntemplate <class T> struct S : T { using X::f; };\nS<Y> s;\n",
             3, None, "'f' is not a member of class 'S<Y>'\n (instantiating: 'S<Y>')"),
]

# An id whose arguments repeat a class template's own parameters names the
# template's own members only inside its definition and in the declarator
# of a member defined outside it. Elsewhere, in another template's
# signature, parameter or default, it is whichever specialisation the
# arguments choose, and a member the primary template lacks or has with
# another meaning is that one's. Inside a class template with a dependent
# base, its own name qualifies a member the base may have.
CASES += [
    *[accepted("another template's member named by a template through its own parameters: " + what,
               "template <class U> struct S { typedef char P; static const int i = 1; };\n"
               "template <> struct S<int> { typedef int R; typedef short P; static const int i = 2; };\n"
               "template <class U> struct Only;\ntemplate <> struct Only<int> { typedef long R; };\n"
               "template <bool> struct Pick;\ntemplate <> struct Pick<true> { typedef int R; };\n"
               "template <class T> struct IsInt { static const bool value = false; };\n"
               "template <> struct IsInt<int> { static const bool value = true; };\n" + source)
      for what, source in (
          ("a result the primary template lacks", "template <class T> typename S<T>::R f(T);\nint a = f(1);\n"),
          ("a result of an incomplete primary template",
           "template <class T> typename Only<T>::R f(T);\nlong a = f(1);\n"),
          ("a parameter's type", "template <class T> int f(T, typename Only<T>::R = 0);\nint a = f(1);\n"),
          ("a non-type parameter's type", "template <class T, typename Only<T>::R V> struct H {};\nH<int, 3> h;\n"),
          ("a non-type parameter's default",
           "template <class T, int N = S<T>::i> struct C { static const int n = N; };\n"
           "char a[C<int>::n == 2 ? 1 : -1];\n"),
          ("a value the primary template gives otherwise",
           "template <class T> typename Pick<IsInt<T>::value>::R f(T);\nint a = f(1);\n"))],
    accepted("a member type a class template's dependent base gives, through the template's own name",
             "template <class T> struct B { struct N { }; typedef B base_type; template <class U> struct Y { typedef U type; }; };\n"
             "template <class T> struct D : B<T> {\n    typedef typename D::N N;\n"
             "    typedef typename D::base_type::base_type base_type;\n"
             "    typename D::template Y<T>::type *y;\n    N n;\n};\nD<int> d;\n"),
    # An elaborated specifier whose qualifier is a template-id names the
    # member of that instance, or with dependent arguments the member of
    # the instance they will make.
    accepted("classes named by an elaborated specifier through a template-id",
             "template <int> struct A { struct B { struct C { int c; }; }; template <class U> struct W { U w; }; };\n"
             "class A<0>::B::C x;\nstruct A<0>::W<int> w;\n"
             "template <int N> int f() { class A<N>::B::C y; y.c = N; return y.c; }\n"
             "int g() { return f<2>() + x.c + w.w; }\n"
             "struct H { struct N { static int get(); }; };\n"
             "template <class T> class F { friend struct T::N; static int m; };\n"
             "int H::N::get() { return F<H>::m; }\n"),
    accepted("operator functions named through a parameter, in a using-declaration and in a template argument",
             "template <class T> struct D : T { using T::operator(); };\n"
             "struct F { int operator()() { return 1; } int operator*() const { return 2; } };\n"
             "int g() { D<F> d; return d(); }\n"
             "template <class T> struct H {\n    template <class U, U> struct tag;\n"
             "    template <class X> static char f(tag<int (X::*)() const, &X::operator*> *);\n};\n"),
    reported("a member type a class template without a dependent base lacks, through its own name",
             "template <class T> struct D { typedef typename D::N N; };\n", 1, "N",
             "declaration syntax error", nth=2, earlier=(("Warning", 1, 47, 1, "implicit 'int' is no longer supported in C++"),)),
]

# Explicit arguments that make the only template's own type one no
# declaration names (a pointer to a reference, an array of references, a
# function returning an array) leave no candidate: the call matches nothing
# and the address converts to nothing, on both roads.
CASES += [
    *[reported(what + road, "template <class T> int g(" + pattern + ");\nint u() { return g<" + arg + ">(0); }\n",
               2, ")", "function call 'g(int)' does not match\n'g<...>(" + shown + ")'", nth=2, args=args)
      for what, pattern, arg, shown in (
          ("a pointer to a reference", "T *", "int &", "__T0 *"),
          ("an array of references", "T (*)[3]", "int &", "__T0 (*)[3]"),
          ("a function returning an array", "T (*)()", "int[2]", "__T0 (*)()"))
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
    *[reported("the address of a template whose type holds a pointer to a reference" + road,
               "template <class T> int g(T *);\nint (*u)(int *) = &g<int &>;\n", 2, ";",
               "illegal implicit conversion from 'int (*)(__T0 *)' to\n'int (*)(int *)'", args=args)
      for road, args in (("", ()), (", under the ISO rules", ("-iso_templates", "on")))],
]

# Which member bodies of a class template the ISO rules read where the class
# is defined: a body read there binds its call `bound(0)` to the
# `bound(long)` declared before the template, one read again for each
# instance to the `bound(int)` declared after it. Each row's member `m` of
# `S<Big>` (a class of 12 bytes, given through the caller's storage) is
# called; the object must call only the one `bound`.
BINDING = ("namespace std { class type_info { public: virtual ~type_info(); bool operator==(const type_info &) const; }; }\n"
           "int bound(long);\nstruct Big { int x, y, z; };\n"
           "template <class T> struct S {\n    T a;\n    int b;\n    struct Node { int k; Node *next; };\n"
           "    Node n;\n    S &bump() { ++b; return *this; }\n    S *self() { return this; }\n"
           "    S &get() { return *this; }\n    T value() { return a; }\n"
           "    int count(const Node *p) const { return p->k; }\n    int countRef(const Node &p) const { return p.k; }\n"
           "    %s\n};\nint bound(int);\nint use() { S<Big> s; return s.m(), 0; }\n")


def binds(name, member, early, args=("-iso_templates", "on")):
    """The object made from `member` in BINDING calls `bound(long)` (early)
    or `bound(int)`, and not the other."""
    wanted, unwanted = ("?bound@@YAHJ@Z", "?bound@@YAHH@Z") if early else ("?bound@@YAHH@Z", "?bound@@YAHJ@Z")

    def check(work, proc):
        nm = shutil.which("llvm-nm")
        if not nm:
            return "llvm-nm is needed"
        out = subprocess.run([nm, os.path.join(work, "t.obj")], capture_output=True, text=True).stdout
        symbols = {line.split()[-1] for line in out.splitlines() if line.split()}
        if wanted not in symbols or unwanted in symbols:
            return f"{wanted} must be called and {unwanted} not\n{out}"
        return None
    return Case(name=name, argv=["qzcomp", "-c", *args, "t.cpp", "-o", "t.obj"],
                files={"t.cpp": (BINDING % member).encode()}, status=0, check=check)


CASES += [
    *[binds("a member body read at the definition: " + what, member, True)
      for what, member in (
          ("a call on the reference a member call gives", "int m() { bound(0); return bump().bump().b; }"),
          ("a call on the pointer a member call gives", "int m() { bound(0); return self()->self()->b; }"),
          ("a data member of the object a member call gives, written and read",
           "int m() { bound(0); get().b = 1; return get().b + self()->n.k; }"),
          ("a result of the parameter's class through the caller's storage", "T m() { bound(0); return a; }"),
          ("a call of a member giving the parameter's class through the caller's storage",
           "int m() { bound(0); return value().y + self()->value().z; }"),
          ("a call of a member taking a pointer to a class the template declares",
           "int m() { bound(0); return count(&n) + count(&get().n); }"),
          ("a call of a member taking a reference to a class the template declares",
           "int m() { bound(0); return countRef(n); }"),
          ("sizes and alignments of the class and of a class it declares",
           "int m() { bound(0); return sizeof(*this) + sizeof(S) + sizeof(Node[2]) + __alignof__(S); }"),
          ("a static data member of the class's own type",
           "static S zero;\n    int m() { bound(0); return zero.b + (&zero)->b + (this == &zero); }"),
          ("pseudo-destructor calls on a member of the parameter's type",
           "int m() { bound(0); a.~T(); (&a)->~T(); return b; }"),
          ("a cast of a pointer to the parameter's type to a pointer to a known type without const",
           "int m() { bound(0); T *p = &a; return *(char *)p + *(unsigned char *)&a; }"),
          ("the identities of the class, of the object and of a class it declares",
           "int m() { bound(0); return (typeid(*this) == typeid(S)) + (typeid(Node) == typeid(n)); }"),
          ("the types of the object, of a member and of a dependent expression",
           "int m() { bound(0); __typeof__(*this) *p = self(); __typeof__(a) v = a; __typeof__(b + a.x) s = b;\n"
           "    return sizeof(__typeof__(*this)) + p->b + v.y + s; }"),
          ("a pointer to the class's own member applied to this",
           "int m() { bound(0); int S::*q = &S::b; return this->*q; }"))],
    binds("a member body read again for each instance binds there",
          "int at(int S::*q) { return this->*q; }\n    int m() { bound(0); return at(&S::b); }", False),
    binds("without the ISO rules every member body binds at the instance",
          "int m() { bound(0); return bump().bump().b; }", False, args=()),
]

# `friend struct F;` in a class template whose dependent base declares an
# F: the friend is the namespace's F, in each instance too.
FRIEND_PAST_BASES = ("template <class T> struct A { struct F; };\nstruct Base { struct G; };\n"
                     "template <class T> struct B : A<T>, Base {\n    friend struct F;\n    friend struct G;\n"
                     "private:\n    int priv;\n};\n"
                     "struct F { int func() { B<int> b; b.priv = 1; return b.priv; } };\n"
                     "struct Base::G { int func() { B<int> b; b.priv = 2; return b.priv; } };\n"
                     "int g() { return F().func() + Base::G().func(); }\n")

# Friend declarations of and in templates: the qualified friend's
# declarator, a template's own name in its instances, a base's injected
# name, a template template parameter's id; a base part's protected
# constructor; each reported form beside the one it is mended for.
CASES += [
    *[accepted("friends: " + what, source)
      for what, source in (
          ("a member template's instance whose arguments name the befriending template's parameter",
           "struct B { template <class T> void b(); };\n"
           "template <class T> class A { friend void B::b<T>(); };\nstatic A<int> a;\n"),
          ("a namespace's function template instance named through the namespace",
           "namespace N { template <class T> int f(T); }\n"
           "class C { int i; friend int N::f<C>(C); };\n"
           "template <class T> int N::f(T t) { return t.i; }\nint g() { return N::f(C()); }\n"),
          ("instances of the class's own template befriended in its body",
           "template <class T> class A {\n    friend class A<int>;\n    friend class A<T *>;\n"
           "    T d;\npublic:\n    A() : d(0) {}\n    template <class U> int get(const A<U> &o) { return o.d; }\n};\n"
           "int g() { A<char> c; A<int> i; A<char *> p; return i.get(c) + p.get(c); }\n"),
          ("the template of a base's injected name",
           "template <class> class base { };\nclass derived : public base<derived> {\n"
           "    template <class> friend class base;\n};\n"),
          ("a template template parameter's id",
           "template <template <class> class F> struct functor { friend class F<int>; int i; };\n"
           "template <class> struct data { template <class F> int get(F &f) { return f.i; } };\n"
           "int g() { functor<data> f; data<int> d; return d.get(f); }\n"),
          ("a base part's protected constructor templates and constructors",
           "template <class T> class A {\nprotected:\n    T d;\n    A(int) : d(0) {}\n"
           "    template <class U> inline A(const A<U> &r) : d(r.d) {}\n    friend class A<float>;\n};\n"
           "struct B : A<int> { B() : A<int>(1) {} };\n"
           "struct C : A<float> { C(const B &b) : A<float>(b) {} };\n"
           "int g() { B b; C c(b); return 0; }\n"),
          ("a member of each instance named through the template's own name after its id",
           "template <int> struct A { int foo(); };\n"
           "class B {\n    int k;\n    template <int N> friend int A<N>::A::foo();\npublic:\n    B() : k(3) {}\n};\n"
           "template <int N> int A<N>::foo() { B b; return b.k + N; }\nint g() { A<2> a; return a.foo(); }\n"),
          ("a conversion template's instance declared a friend by the type it gives",
           "struct X { int v; };\nstruct A { template <class T> operator T() const; };\n"
           "class B {\n    int k;\n    friend A::operator X() const;\npublic:\n    B() : k(4) {}\n};\n"
           "template <class T> A::operator T() const { T t; t.v = 5; return t; }\n"
           "int g() { A a; X x = a; return x.v; }\n"),
          ("a member class of each instance, a partial and an explicit specialisation's among them",
           "template <class T> struct A { struct B { int f(); }; };\n"
           "template <class T> struct A<T *> { struct B { int f(); }; };\n"
           "template <> struct A<char> { struct B { int f(); }; };\n"
           "template <class U> class C {\n    int i;\n    template <class T> friend struct A<T>::B;\n"
           "public:\n    C() : i(1) {}\n};\n"
           "template <class T> int A<T>::B::f() { C<int> c; return c.i; }\n"
           "template <class T> int A<T *>::B::f() { C<int> c; return c.i + 1; }\n"
           "int A<char>::B::f() { C<int> c; return c.i + 2; }\n"
           "int g() { A<int>::B a; A<int *>::B b; A<char>::B c; return a.f() + b.f() + c.f(); }\n"),
          ("members of a member template of each instance",
           "template <class T> struct A {\n    template <class U> struct B { int g(); template <class V> int f(V); };\n};\n"
           "class X {\n    int i;\n    template <class T> template <class U> friend int A<T>::B<U>::g();\n"
           "    template <class T> template <class U> template <class V> friend int A<T>::B<U>::f(V);\n"
           "public:\n    X() : i(2) {}\n};\n"
           "template <class T> template <class U> int A<T>::B<U>::g() { X x; return x.i; }\n"
           "template <class T> template <class U> template <class V> int A<T>::B<U>::f(V) { X x; return x.i; }\n"
           "int h() { A<char>::B<int> b; return b.g() + b.f(0.5); }\n"),
          ("a friend class found past a dependent base and in a base that is not dependent",
           FRIEND_PAST_BASES),
          ("specifiers before a constructor template's name",
           "template <class T> struct P {\n    T d;\n    template <class U> inline P(U *u) : d(*u) {}\n"
           "    template <class U> explicit P(const P<U> &o) : d(o.d) {}\n};\n"
           "int g() { int i = 1; P<int> a(&i); P<long> b(a); return b.d; }\n"))],
    reported("friends: a member class of each instance beside one that is not befriended",
             "template <class T> struct A { struct B1 { }; struct B2 { int f(); }; };\n"
             "class C { int i; template <class T> friend struct A<T>::B1; };\n"
             "template <class T> int A<T>::B2::f() { C c; return c.i; }\n"
             "int g() { A<int>::B2 b; return b.f(); }\n", 3, None,
             "illegal access from 'C' to protected/private member 'C::i'\n (instantiating: 'A<int>')"),
    reported("friends: the dependent base's class of the friend's name is no friend",
             FRIEND_PAST_BASES + "template <class T> struct A<T>::F { int func() { B<int> b; return b.priv; } };\n"
             "int h() { return A<int>::F().func(); }\n", 12, None,
             "illegal access from 'B<int>' to protected/private member 'B<int>::priv'\n (instantiating: 'A<int>')"),
    reported("friends: a protected constructor called for an object of its own class",
             "class A { protected: A(int) { } };\n"
             "class C : public A { public: C() : A(1) { } void f() { A a(2); } };\n", 2, None,
             "illegal access from 'A' to protected/private member 'A::A(int)'"),
    reported("friends: an instance of its own template that the class does not befriend",
             "template <class T> class A {\n    friend class A<int>;\n    T d;\npublic:\n    A() : d(0) {}\n"
             "    template <class U> int get(const A<U> &o) { return o.d; }\n};\n"
             "int g() { A<char> c; A<int> i; return c.get(i); }\n", 6, None,
             "illegal access from 'A<int>' to protected/private member 'A<int>::d'\n"
             " (instantiating: 'A<char>::get(const A<int> &)')"),
]
