import atexit
import os
import shutil
import tempfile
import subprocess

from e2e import Case, Exact, ErrorCheckFile

# Object lifetime in C++: the diagnostics of constructor initializer lists
# and of the implicit construction of bases and members (syntax checks
# bracketed by error checks), and local statics initialized once behind a
# guard, compiled to COFF.

CPP = "#pragma cplusplus on\n"


def checked(name, body, count=1):
    return ErrorCheckFile(name, (CPP + "#pragma BeginErrorCheck\n" + body +
                                 f"#pragma EndErrorCheck {count}\n").encode())


def syntax_check(name, body):
    """A source that must pass the syntax check without any message."""
    return Case(name=name, argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
                files={"t.cpp": body.encode()}, stderr=Exact(""))


CASES = [
    checked("a member initialized twice", "struct A { int x; A() : x(1), x(2) {} };\n"),
    checked("a base initialized twice", "struct B { }; struct A : B { A() : B(), B() {} };\n"),
    checked("an initializer naming a class that is not a base", "struct B { }; struct A { A() : B() {} };\n"),
    checked("an array member initialized with a value", "struct A { int arr[4]; A() : arr(1) {} };\n"),
    checked("a scalar member initialized with two values", "struct A { int i; A() : i(1, 2) {} };\n"),
    checked("a const member left uninitialized", "struct A { const int c; A() {} };\n"),
    checked("a reference member left uninitialized", "struct A { int &r; A() {} };\n"),
    # Both members are reported, though at one place.
    checked("a const and a reference member left uninitialized", "struct A { const int c; int &r; A() {} };\n", 2),
    checked("a base without a default constructor", "struct K { K(int); }; struct A : K { A() {} };\n"),
    checked("a member without a default constructor", "struct K { K(int); }; struct A { K k; A() {} };\n"),
    # The array's default-constructor wrapper is refused, then the member.
    checked("an array member of a class without a default constructor",
            "struct K { K(int); }; struct A { K k[3]; A() {} };\n", 2),
    syntax_check("initializer lists of bases, members, arrays and references",
                 "struct B { B(int); }; struct V { V(); };\n"
                 "struct A : B, virtual V { int i; int arr[4]; const int c; int &r;\n"
                 "  A(int &q) : B(1), V(), i(), arr(), c(2), r(q) {} };\n"),
    syntax_check("members of a union need no initializer", "union U { const int c; U() {} };\n"),
    syntax_check("a member of a class without constructors needs no initializer",
                 "struct P { int x; }; struct A { P p; const P q; A() {} };\n"),
    syntax_check("bodies that return early and destructors of members and bases",
                 "extern int g;\nstruct M { ~M() { g = 1; } };\nstruct B { virtual ~B() { g = 2; } };\n"
                 "struct D : B { M m[2]; M n; ~D() { if (g) return; g = 3; } };\n"),
    # The implicit constructor and destructor of B (and V's constructor) are
    # built once D's bodies call them.
    syntax_check("implicit members called by a derived class's bodies",
                 "extern int g;\nstruct V { virtual void f(); int v; };\nstruct M { ~M() { g = 1; } };\n"
                 "struct B : V { M m; int arr[6]; };\nstruct D : B { D() { g = 2; } ~D() { g = 3; } };\n"),
    # The messages at their lines. Constructors are completed only while no
    # error has been reported, so the implicit construction is checked alone.
    Case(name="initializer-list diagnostics at their lines",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"#pragma cplusplus on\nstruct A { int x; A() : x(1), x(2) {} };\n"
                         b"struct C { const int c;\n C() {} };\n"},
         status=1, stderr=Exact("t.cpp:2: illegal ctor initializer\nt.cpp:4: const member 'c' is not initialized\n"
                                "\nErrors caused tool to abort.\n")),
    Case(name="implicit construction diagnostics at their lines",
         argv=["qzcomp", "-nocodegen", "-msgstyle", "gcc", "t.cpp"],
         files={"t.cpp": b"#pragma cplusplus on\nstruct K { K(int); };\nstruct D : K {\n D() {} };\n"},
         status=1, stderr=Exact("t.cpp:4: cannot construct D's base class 'K'\n\nErrors caused tool to abort.\n")),
]


def objdump(obj):
    out = subprocess.run(["llvm-objdump", "-dr", obj], capture_output=True, text=True)
    return out.stdout + out.stderr


def symbols(obj):
    out = subprocess.run(["llvm-readobj", "--symbols", obj], capture_output=True, text=True)
    return out.stdout


def guarded(name, source, check, args=()):
    def run(work, proc):
        if proc.returncode != 0:
            return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
        return check(os.path.join(work, "t.obj"))
    return Case(name=name, argv=["qzcomp", "-c", *args, "t.cpp"], files={"t.cpp": source.encode()}, check=run)


GUARDED = ("#pragma cplusplus on\nint next();\n"
           "int f() { static int x = next(); return x; }\n")
# The guard of x, named after the static's decorated name.
GUARD = "??_B?1??f@@YAHXZ@51"


def once(obj):
    """The guard is 8 zero bytes; the function tests its first byte, skips
    the initialization when it is set, and sets it to 1 afterwards."""
    text = objdump(obj)
    guard = [line for line in text.splitlines() if "DIR32" in line and GUARD in line]
    if len(guard) != 2:
        return f"expected a test and a set of the guard, found {guard}\n{text}"
    if "movb\t$1" not in text or "cmpb\t$0" not in text:
        return f"no byte test and set of the guard\n{text}"
    syms = symbols(obj)
    if syms.count(GUARD) < 1:
        return f"no guard symbol\n{syms}"
    data = subprocess.run(["llvm-objdump", "-s", "-j", ".data", obj], capture_output=True, text=True).stdout
    if "00000000 00000000" not in data:
        return f"guard is not 8 zero bytes\n{data}"
    return None


def thread_safe(obj):
    text = objdump(obj)
    for routine in ("__cxa_guard_acquire", "__cxa_guard_release"):
        if routine not in text:
            return f"no call of {routine}\n{text}"
    # A byte store of 1 whose address the guard's relocation fills; a store
    # of 1 to a temporary of the frame is no setting of the guard.
    lines = text.splitlines()
    for i, line in enumerate(lines[:-1]):
        if "movb\t$1" in line and "DIR32" in lines[i + 1] and GUARD in lines[i + 1]:
            return f"the guard is set directly\n{text}"
    return None


CASES += [
    guarded("a local static initialized at run time once, behind a guard", GUARDED, once),
    guarded("with thread-safe initialization the guard is acquired and released",
            "#pragma thread_safe_init on\n" + GUARDED, thread_safe),
]


def refused(name, body, stderr):
    """Bad input: the message at its line, exit status 1 and no object."""
    def run(work, proc):
        if os.path.exists(os.path.join(work, "t.obj")):
            return "an object was written"
        return None
    return Case(name=name, argv=["qzcomp", "-c", "-msgstyle", "gcc", "t.cpp"], files={"t.cpp": (CPP + body).encode()},
                status=1, stderr=Exact(stderr + "\nErrors caused tool to abort.\n"), check=run)


K_DECL = "struct K { K(int); ~K(); };\n"

CASES += [
    refused("a goto past a local that needs destruction",
            K_DECL + "void f(int x) {\n  if (x)\n    goto out;\n  K k(1);\nout:;\n}\n",
            "t.cpp:5: illegal jump past initializer\n"),
    refused("a switch past a local that needs destruction",
            K_DECL + "void f(int x) {\n  switch (x) {\n  case 1:\n    K k(2);\n  case 2:;\n  }\n}\n",
            "t.cpp:4: illegal jump past initializer\n"),
    refused("an explicit constructor in copy-initialisation",
            "struct K { explicit K(int); ~K(); };\nvoid f() {\n  K k = 2;\n}\n",
            "t.cpp:4: illegal implicit conversion from 'int' to\nt.cpp:4: 'K'\n"),
    refused("a conversion by two constructors equally good",
            "struct C { C(long); C(double); };\nvoid h() {\n  C c = 2;\n}\n",
            "t.cpp:4: ambiguous access to overloaded function \nt.cpp:4: 'C::C(double)'\nt.cpp:4: 'C::C(long)'\n"),
    # A section named neither compiler, lib nor user, nor by a string.
    refused("a malformed init_seg",
            "#pragma warn_illpragma on\n#pragma warning_errors on\n#pragma init_seg(nowhere)\nint x;\n",
            "t.cpp:4: illegal #pragma\n"),
    refused("an init_seg without its closing parenthesis",
            "#pragma warn_illpragma on\n#pragma warning_errors on\n#pragma init_seg(lib\nint x;\n",
            "t.cpp:4: illegal #pragma\n"),
    refused("a non-const reference bound to a class rvalue",
            K_DECL + "void f() {\n  K &r = K(1);\n}\n",
            "t.cpp:4: non-const '&' reference initialized to temporary\n"),
]

# Programs built by qzcomp and qzlink against the test runtime and run under
# Wine, where the order of events or the number of copies is this
# compiler's own: a by-value class argument is a temporary of the caller,
# destroyed at the end of the caller's full expression, and a result is
# built where it is wanted, without copies.
RUNTIME = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "runtime")
MINGW = "/usr/i686-w64-mingw32/lib"
WINEPREFIX = tempfile.mkdtemp(prefix="qz-e2e-wine-")
atexit.register(shutil.rmtree, WINEPREFIX, True)

TRACED = ("#pragma cplusplus on\nextern \"C\" int printf(const char *, ...);\n"
          "struct K {\n  int id;\n  K(int i) : id(i) { printf(\"K(%d)\\n\", id); }\n"
          "  K(const K &o) : id(o.id) { printf(\"copy(%d)\\n\", id); }\n"
          "  ~K() { printf(\"~K(%d)\\n\", id); }\n};\n")


def runs(name, body, output):
    objects = []
    script = []
    for file in ("start.c", "stack_alloc.s", "longlong.c", "clear.c", "newarray.c", "newarray_entry.s"):
        script.append(f"clang --target=i686-pc-windows-msvc -c '{RUNTIME}/{file}' -o {file}.obj")
        objects.append(f"{file}.obj")
    script.append("qzcomp -c t.cpp -o t.obj")
    script.append("qzlink -nostdlib -nodefaultlibs -subsystem console -main _mainCRTStartup -o t.exe t.obj "
                  + " ".join(objects) + f" {MINGW}/libmsvcrt.a {MINGW}/libkernel32.a")
    script.append("wine t.exe | tr -d '\\r'")
    return Case(name=name, argv=["sh", "-c", " && ".join(script)], files={"t.cpp": (TRACED + body).encode()},
                env={"WINEPREFIX": WINEPREFIX, "WINEDEBUG": "-all"}, stdout=Exact(output), timeout=240)


CASES += [
    runs("a by-value argument is destroyed at the end of the caller's full expression",
         "static int take(K k) { printf(\"take(%d)\\n\", k.id); return k.id; }\n"
         "extern \"C\" int main() {\n  take(K(1)), printf(\"after\\n\");\n  K a(2);\n  take(a);\n"
         "  printf(\"end\\n\");\n  return 0;\n}\n",
         "K(1)\ntake(1)\nafter\n~K(1)\nK(2)\ncopy(2)\ntake(2)\n~K(2)\nend\n~K(2)\n"),
    runs("results are built where they are wanted, without copies",
         "static K make(int i) { return K(i); }\n"
         "static K named(int i) { K k(i); if (i > 5) return k; k.id += 1; return k; }\n"
         "static K two(int i) { K a(i), b(i + 1); if (i) return a; return b; }\n"
         "extern \"C\" int main() {\n  K m = make(1);\n  K n = named(2);\n  K t = two(4);\n"
         "  K d = K(3);\n  printf(\"%d %d %d %d\\n\", m.id, n.id, t.id, d.id);\n  return 0;\n}\n",
         "K(1)\nK(2)\nK(4)\nK(5)\ncopy(4)\n~K(5)\n~K(4)\nK(3)\n1 3 4 3\n~K(3)\n~K(4)\n~K(3)\n~K(1)\n"),
]
