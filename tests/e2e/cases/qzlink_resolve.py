import os
import re
import shutil
import subprocess
import tempfile

from e2e import Case, Contains, Exact, Regex

# Linking up to layout: objects, COMDATs, directives, libraries of three
# makers and the entry point. A link that resolves stops where layout begins.
ABORT = "\nErrors caused tool to abort.\n"
ENTRY = r"### qzlink Linker Error:\n#   Undefined symbol: '_\w*CRTStartup' in module entry point\n"
ENTRY_TEXT = "in module entry point"
NO_MAIN = ("### qzlink Linker Warning:\n#   Cannot locate main function in objects; assuming '_main'\n"
           "#   (if main function is in a library, use a subsystem other than 'unknown')\n")
MINGW = "/usr/i686-w64-mingw32/lib"

SOURCES = {
    "g1.c": "int g = 1;\nint main(void) { return g; }\n",
    "g2.c": "int g = 1;\n",
    "any1.c": "__declspec(selectany) int s = 1;\nint main(void) { return s; }\n",
    "any2.c": "__declspec(selectany) int s = 1;\n",
    "one1.c": "int f1(void) { return 1; }\nint main(void) { return f1(); }\n",
    "one2.c": "int f1(void) { return 1; }\n",
    "x.c": "int xf(void) { return 3; }\nint unused(void) { return 4; }\n",
    "y.c": "int yf(void) { return 5; }\n",
    "x2.c": "int zf(void);\n#pragma comment(lib, \"z\")\nint xf(void) { return zf(); }\n",
    "z.c": "int zf(void) { return 1; }\n",
    "vv.c": "int vv = 3;\n",
    "imp.c": "extern __declspec(dllimport) int vv;\nint main(void) { return vv; }\n",
    "user.c": "int xf(void);\n#pragma comment(lib, \"x\")\nint main(void) { return xf(); }\n",
    "k.c": ("int __stdcall GetTickCount(void);\n__declspec(dllimport) int __stdcall GetCurrentProcessId(void);\n"
            "int puts(const char *);\nint main(void) { puts(\"x\"); return GetTickCount() + GetCurrentProcessId(); }\n"),
    "win.c": "int __stdcall WinMain(void *a, void *b, char *c, int d) { return 0; }\n",
    "undef.c": "extern int missing;\nint main(void) { return missing; }\n",
    "d1.s": ('.section .drectve,"yn"\n.ascii "-export:_a,data -export:_b -defaultlib:x "\n'
             '.data\n.globl _a\n_a: .long 1\n.text\n.globl _b\n_b: ret\n.globl _main\n_main: ret\n'),
}


def _files():
    work = tempfile.mkdtemp(prefix="qz-e2e-resolve-")
    try:
        for name, text in SOURCES.items():
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
        commands = [["clang", "--target=i686-pc-windows-msvc", "-c", n, "-o", os.path.splitext(n)[0] + ".obj"]
                    for n in SOURCES if not n.startswith("one")]
        commands += [["clang", "--target=i686-pc-windows-msvc", "-ffunction-sections", "-c", n, "-o",
                      os.path.splitext(n)[0] + ".obj"] for n in ("one1.c", "one2.c")]
        commands += [["llvm-lib", "/out:x.lib", "x.obj", "y.obj"], ["llvm-lib", "/out:x2.lib", "x2.obj"],
                     ["llvm-lib", "/out:z.lib", "z.obj"], ["llvm-lib", "/out:vv.lib", "vv.obj"]]
        with open(os.path.join(work, "k2.def"), "w") as f:
            f.write("LIBRARY k2.dll\nEXPORTS\nGetTickCount@0\nGetCurrentProcessId@0\nputs\n")
        commands += [["llvm-dlltool", "-m", "i386", "-d", "k2.def", "-l", "k2.lib"]]
        for command in commands:
            subprocess.run(command, cwd=work, check=True, capture_output=True)
        files = {}
        for name in os.listdir(work):
            if name.endswith((".obj", ".lib")):
                with open(os.path.join(work, name), "rb") as f:
                    files[name] = f.read()
        for name in ("libkernel32.a", "libmsvcrt.a"):
            with open(os.path.join(MINGW, name), "rb") as f:
                files[name] = f.read()
        return files
    finally:
        shutil.rmtree(work)


F = _files()


def pick(*names):
    return {n: F[n] for n in names}


def link(*args):
    return ["qzlink", "-nostdlib"] + list(args)


CASES = [
    Case(name="two objects that define one variable", argv=link("g1.obj", "g2.obj"), files=pick("g1.obj", "g2.obj"),
         status=1, stderr=Exact("### qzlink Linker Error:\n#   Multiply defined symbol: _g in\n"
                                "#   files g2.obj, g1.obj\n" + ABORT)),
    Case(name="selectany definitions stay silent", argv=link("any1.obj", "any2.obj"),
         files=pick("any1.obj", "any2.obj"), status=1, stderr=Regex("^" + ENTRY + re.escape(ABORT) + "$")),
    Case(name="two no-duplicates COMDATs", argv=link("one1.obj", "one2.obj"), files=pick("one1.obj", "one2.obj"),
         status=1, stderr=Exact("### qzlink Linker Error:\n#   Multiply defined section: _f1 in\n"
                                "#   files one2.obj, one1.obj\n" + ABORT)),
    Case(name="an undefined symbol", argv=link("undef.obj"), files=pick("undef.obj"), status=1,
         stderr=Exact("### qzlink Linker Error:\n#   Undefined symbol: '_missing'\n"
                      "#   referenced from '.text' in undef.obj\n" + ABORT)),
    Case(name="no main function", argv=link("x.obj"), files=pick("x.obj"), status=1,
         stderr=Regex("^" + re.escape(NO_MAIN) + ENTRY + re.escape(ABORT) + "$")),
    Case(name="WinMain chooses the GUI start-up without a warning", argv=link("win.obj"), files=pick("win.obj"),
         status=1, stderr=Regex("^" + ENTRY + re.escape(ABORT) + "$")),
    Case(name="a library of llvm-lib resolves a reference", argv=link("user.obj", "x.lib"),
         files=pick("user.obj", "x.lib"), status=1, stderr=Regex("^" + ENTRY + re.escape(ABORT) + "$")),
    Case(name="a default library of a directive is found on the library path",
         argv=link("-Llibs", "user.obj"), files={"user.obj": F["user.obj"], "libs/x.lib": F["x.lib"]}, status=1,
         stderr=Regex("^" + ENTRY + re.escape(ABORT) + "$")),
    Case(name="a default library named by a library member", argv=link("-Llibs", "user.obj"),
         files={"user.obj": F["user.obj"], "libs/x.lib": F["x2.lib"], "libs/z.lib": F["z.lib"]}, status=1,
         stderr=Regex("^" + ENTRY + re.escape(ABORT) + "$")),
    Case(name="a default library that cannot be found", argv=link("user.obj"), files=pick("user.obj"), status=1,
         stderr=Contains("Cannot locate library \"x.lib\" specified in #pragma comment(lib,...)\n"
                         "#   referenced from user.obj", "Undefined symbol: '_xf'")),
    Case(name="directives of the compiler's spelling", argv=link("-Llibs", "d1.obj"),
         files={"d1.obj": F["d1.obj"], "libs/x.lib": F["x.lib"]}, status=1, stderr=Regex("^" + ENTRY + re.escape(ABORT) + "$")),
    Case(name="imports from MinGW-w64 libraries", argv=link("k.obj", "libkernel32.a", "libmsvcrt.a"),
         files=pick("k.obj", "libkernel32.a", "libmsvcrt.a"), status=1, stderr=Regex("^" + ENTRY + re.escape(ABORT) + "$")),
    Case(name="imports from an llvm-dlltool library", argv=link("k.obj", "k2.lib"), files=pick("k.obj", "k2.lib"),
         status=1, stderr=Regex("^" + ENTRY + re.escape(ABORT) + "$")),
    Case(name="an import whose plain form is in a static library", argv=link("imp.obj", "vv.lib"),
         files=pick("imp.obj", "vv.lib"), status=1,
         stdout=Contains("Note: symbol '_vv' found in 'vv.lib';\n"
                         "#   your project may need the DLL import library instead of a static library"),
         stderr=Contains("Undefined symbol: '__imp__vv'\n#   referenced from '.text' in imp.obj")),
    Case(name="imports without their library", argv=link("k.obj"), files=pick("k.obj"), status=1,
         stderr=Contains("Undefined symbol: '_GetTickCount@0'")),
    Case(name="the smallest data cache resolves the same", argv=link("-addcommand", "/MEMORY_CACHE 0", "k.obj", "libkernel32.a",
                                                                                "libmsvcrt.a"),
         files=pick("k.obj", "libkernel32.a", "libmsvcrt.a"), status=1, stderr=Regex("^" + ENTRY + re.escape(ABORT) + "$")),
]
