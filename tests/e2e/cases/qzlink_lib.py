import atexit
import os
import shutil
import struct
import subprocess
import tempfile

from e2e import Absent, Case, Contains, Exact

# Static libraries, import libraries from module-definition files and the
# errors of those files. The archives are checked by llvm-ar, llvm-nm and
# lld-link, and the programs linked from them run under Wine.
ABORT = "\nErrors caused tool to abort.\n"
SOURCES = {
    "a.c": "int f(void) { return 3; }\nint g(void) { return 4; }\n",
    "b_has_a_long_name.c": "int h(void) { return 5; }\n",
    "main.c": ("int f(void); int h(void);\n__declspec(dllimport) void __stdcall ExitProcess(unsigned);\n"
               "void start(void) { ExitProcess(f() + h()); }\n"),
    "plain.c": "void __stdcall ExitProcess(unsigned);\nvoid start(void) { ExitProcess(7); }\n",
    "d.c": ("__declspec(dllexport) int dfun(int x) { return x + 1; }\n"),
    "used.c": ("__declspec(dllimport) int dfun(int);\n__declspec(dllimport) void __stdcall ExitProcess(unsigned);\n"
               "void start(void) { ExitProcess(dfun(41)); }\n"),
    "imp.c": "__declspec(dllimport) void __stdcall ExitProcess(unsigned);\nvoid start(void) { ExitProcess(9); }\n",
}
DLL_SOURCES = {
    "x.c": ("__declspec(dllexport) int plus(int a, int b) { return a + b; }\n"
            "int times(int a, int b) { return a * b; }\n"
            "int __stdcall _DllMainCRTStartup(void *h, unsigned r, void *p) { return 1; }\n"),
    "y.c": ("static int base = 5;\n__declspec(dllexport) int addbase(int a) { return a + base; }\n"
            "int __stdcall _DllMainCRTStartup(void *h, unsigned r, void *p) { return 1; }\n"),
    "client.c": ("__declspec(dllimport) int plus(int, int);\n__declspec(dllimport) int times(int, int);\n"
                 "__declspec(dllimport) int addbase(int);\n"
                 "int mainCRTStartup(void) { return plus(times(6, 5), addbase(7)); }\n"),
}
X_DEF = "LIBRARY x.dll\nEXPORTS\nplus @1\ntimes @2 NONAME\n"
Y_DEF = "LIBRARY y.dll\nEXPORTS\naddbase\n"
LLD = ["lld-link", "/nodefaultlib", "/entry:start", "/subsystem:console", "/safeseh:no"]
WINE_PREFIX = tempfile.mkdtemp(prefix="qz-e2e-wine-")
atexit.register(shutil.rmtree, WINE_PREFIX, True)


def _no_symbols_object():
    # One data section, no symbol table; bytes after the section that a
    # library must keep.
    data = b"\x2a\x00\x00\x00"
    header = struct.pack("<HHIIIHH", 0x14C, 1, 0, 0, 0, 0, 0)
    section = struct.pack("<8sIIIIIIHHI", b".data", 0, 0, len(data), 60, 0, 0, 0, 0, 0xC0000040)
    return header + section + data + b"TAIL"


def _files():
    work = tempfile.mkdtemp(prefix="qz-e2e-lib-")
    try:
        for name, text in {**SOURCES, **DLL_SOURCES}.items():
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
        for name in {**SOURCES, **DLL_SOURCES}:
            subprocess.run(["clang", "--target=i686-pc-windows-msvc", "-c", name, "-o",
                            os.path.splitext(name)[0] + ".obj"], cwd=work, check=True, capture_output=True)
        files = {}
        for name in os.listdir(work):
            if name.endswith(".obj"):
                with open(os.path.join(work, name), "rb") as f:
                    files[name] = f.read()
        subprocess.run(["lld-link", "/dll", "/nodefaultlib", "/noentry", "/safeseh:no", "d.obj", "/out:dd.dll"],
                       cwd=work, check=True, capture_output=True)
        subprocess.run(["llvm-lib", "/out:ab.lib", "a.obj", "b_has_a_long_name.obj"], cwd=work, check=True,
                       capture_output=True)
        with open(os.path.join(work, "ab.lib"), "rb") as f:
            files["llvm-ab.lib"] = f.read()
        with open(os.path.join(work, "dd.dll"), "rb") as f:
            files["dd.dll"] = f.read()
        files["nosym.obj"] = _no_symbols_object()
        with open(os.path.join(work, "a.obj"), "rb") as f:
            files["tail.obj"] = f.read() + b"TRAILING"
        return files
    finally:
        shutil.rmtree(work)


F = _files()


def pick(*names):
    return {n: F[n] for n in names}


def run(work, argv):
    return subprocess.run(argv, cwd=work, capture_output=True, text=True)


def wine_exit(work, exe):
    env = {**os.environ, "WINEDEBUG": "-all", "WINEPREFIX": WINE_PREFIX}
    return subprocess.run(["wine", exe], cwd=work, env=env, capture_output=True, timeout=120).returncode


def check_dlls(work, proc):
    imports = subprocess.run(["llvm-readobj", "--coff-imports", "q.exe"], cwd=work, capture_output=True,
                             text=True).stdout
    if "Symbol:  (2)" not in imports or "Symbol: plus (1)" not in imports:
        return "times is not imported by ordinal and plus by name:\n" + imports
    code = wine_exit(work, "q.exe")
    if code != 42:
        return f"q.exe (qzlink) exited {code}, expected 42"
    linked = subprocess.run(["lld-link", "/nodefaultlib", "/entry:mainCRTStartup", "/subsystem:console",
                             "/safeseh:no", "client.obj", "x.lib", "y.lib", "/out:l.exe"],
                            cwd=work, capture_output=True, text=True)
    if linked.returncode != 0:
        return "lld-link: " + linked.stdout + linked.stderr
    code = wine_exit(work, "l.exe")
    return None if code == 42 else f"l.exe (lld-link) exited {code}, expected 42"


def check_static(work, proc):
    listed = run(work, ["llvm-ar", "t", "ab.lib"])
    if listed.stdout.split() != ["a.obj", "b_has_a_long_name.obj"]:
        return "llvm-ar t: " + listed.stdout + listed.stderr
    nm = run(work, ["llvm-nm", "ab.lib"])
    for symbol in ("T _f", "T _g", "T _h"):
        if symbol not in nm.stdout:
            return f"llvm-nm lacks {symbol}: {nm.stdout}{nm.stderr}"
    data = open(os.path.join(work, "ab.lib"), "rb").read()
    # The first linker member, the second, then the long names.
    if not (data[8:24] == b"/" + b" " * 15 and b"//" + b" " * 14 in data and b"b_has_a_long_name.obj\0" in data):
        return "the linker members or the long-name member are missing"
    linked = run(work, LLD + ["main.obj", "ab.lib", "kernel32.lib", "/out:m.exe"])
    if linked.returncode:
        return "lld-link: " + linked.stdout + linked.stderr
    code = wine_exit(work, "m.exe")
    return None if code == 8 else f"the program exited with {code}, expected 8"


def check_kept_whole(work, proc):
    data = open(os.path.join(work, "k.lib"), "rb").read()
    if F["nosym.obj"] not in data or F["tail.obj"] not in data:
        return "a member was dropped or cut"
    listed = run(work, ["llvm-ar", "t", "k.lib"])
    return None if listed.stdout.split() == ["nosym.obj", "tail.obj"] else "llvm-ar t: " + listed.stdout


def check_import(work, proc):
    nm = run(work, ["llvm-nm", "kernel32.lib"])
    # The DLL keeps the spelling of the output name the project had.
    for symbol in ("__IMPORT_DESCRIPTOR_KERNEL32", "__NULL_IMPORT_DESCRIPTOR", "_ExitProcess@4",
                   "__imp__ExitProcess@4"):
        if symbol.upper() not in nm.stdout.upper():
            return f"llvm-nm lacks {symbol}: {nm.stdout}{nm.stderr}"
    if {n.upper() for n in run(work, ["llvm-ar", "t", "kernel32.lib"]).stdout.split()} != {"KERNEL32.DLL"}:
        return "members are not all named KERNEL32.dll"
    for obj, expected in (("plain.obj", 7), ("imp.obj", 9)):
        linked = run(work, LLD + [obj, "kernel32.lib", f"/out:{obj}.exe"])
        if linked.returncode:
            return "lld-link: " + linked.stdout + linked.stderr
        code = wine_exit(work, f"{obj}.exe")
        if code != expected:
            return f"{obj}: the program exited with {code}, expected {expected}"
    return None


def check_long_import(work, proc):
    if {n.upper() for n in run(work, ["llvm-ar", "t", "kernel32.lib"]).stdout.split()} != {"KERNEL32.DLL"}:
        return "members are not all named KERNEL32.dll"
    if "I __imp__ExitProcess@4" not in run(work, ["llvm-nm", "kernel32.lib"]).stdout:
        return "no long-form import member"
    for exe, expected in (("plain.exe", 7), ("imp.exe", 9)):
        code = wine_exit(work, exe)
        if code != expected:
            return f"{exe}: the program exited with {code}, expected {expected}"
    return None


def check_dll_import(work, proc):
    linked = run(work, LLD + ["used.obj", "dd.lib", "kernel32.lib", "/out:u.exe"])
    if linked.returncode:
        return "lld-link: " + linked.stdout + linked.stderr
    code = wine_exit(work, "u.exe")
    return None if code == 42 else f"the program exited with {code}, expected 42"


def check_dll_in_library(work, proc):
    listed = run(work, ["llvm-ar", "t", "w.lib"]).stdout.split()
    return None if listed[:1] == ["a.obj"] and listed[1:] == ["dd.dll"] * 4 else "llvm-ar t: " + " ".join(listed)


DEF = "LIBRARY KERNEL32.dll\nEXPORTS\n_ExitProcess@4\n"
KERNEL32_FILES = {"kernel32.lib": open("/usr/i686-w64-mingw32/lib/libkernel32.a", "rb").read()}

CASES = [
    Case(name="a static library lld-link links a running program from",
         argv=["qzlink", "-library", "-o", "ab.lib", "a.obj", "b_has_a_long_name.obj"],
         files={**pick("a.obj", "b_has_a_long_name.obj", "main.obj"), **KERNEL32_FILES}, stderr=Exact(""),
         check=check_static, timeout=180),
    Case(name="objects without a symbol table and bytes after the string table are kept",
         argv=["qzlink", "-library", "-o", "k.lib", "nosym.obj", "tail.obj"], files=pick("nosym.obj", "tail.obj"),
         check=check_kept_whole),
    Case(name="the members of a library of llvm-lib are copied into a new one",
         argv=["qzlink", "-library", "-o", "ab.lib", "llvm-ab.lib"],
         files={"llvm-ab.lib": F["llvm-ab.lib"], "main.obj": F["main.obj"], **KERNEL32_FILES},
         check=check_static, timeout=180),
    Case(name="a failed library build leaves an earlier library as it was",
         argv=["qzlink", "-library", "-o", "ab.lib", "a.obj", "bad.lib"],
         files={"a.obj": F["a.obj"], "bad.lib": b"!<arch>\n/               damaged", "ab.lib": b"old"}, status=1,
         expect_files={"ab.lib": b"old"}),
    Case(name="a failed library build leaves no library behind",
         argv=["qzlink", "-library", "-o", "ab.lib", "a.obj", "bad.lib"],
         files={"a.obj": F["a.obj"], "bad.lib": b"!<arch>\n/               damaged"}, status=1,
         expect_files={"ab.lib": Absent()}),
    # The linker reads the module-definition file itself: it is not a file
    # the build ignored.
    Case(name="an import library from a module-definition file",
         argv=["qzlink", "-importlib", "k32.def", "-o", "kernel32.lib"],
         files={"k32.def": DEF, **pick("plain.obj", "imp.obj")}, stderr=Exact(""), check=check_import,
         timeout=180),
    # With no LIBRARY statement the DLL takes the import library's name, all
    # of it: the library's field holds 64 characters, one more than the
    # output name's.
    *[Case(name=f"an import library named by {len(lib)} characters refers to a DLL of the same stem",
           argv=["qzlink", "-importlib", "k.def", "-o", lib], files={"k.def": "EXPORTS\n_f@4\n"},
           expect_files={lib: Contains(lib[:-4] + ".dll\0")})
      for lib in ("y" * 59 + ".lib", "z" * 60 + ".lib")],
    # lld-link cannot link from this form: the import-descriptor member
    # names the .idata$4 and .idata$5 groups by undefined section symbols,
    # which it rejects ("should not refer to special section 0") in the
    # descriptor member of llvm-dlltool's libraries as well. So our linker
    # links the programs, through the jump stub and through __imp_.
    Case(name="an import library in the long member form",
         argv=["sh", "-c", "qzlink -importlib -nocompact k32.def -o kernel32.lib && "
               + " && ".join(f"qzlink -nostdlib -nodefaultlibs -subsystem console -main _start -o {n}.exe {n}.obj "
                             "kernel32.lib" for n in ("plain", "imp"))],
         files={"k32.def": DEF, **pick("plain.obj", "imp.obj")}, check=check_long_import,
         timeout=180),
    Case(name="an export listing reads back as the same exports",
         argv=["qzlink", "-importlib", "-addcommand", "/LIST_EXPORTS list.def", "k32.def", "-o", "kernel32.lib"],
         files={"k32.def": DEF + "GetTickCount @5\n"},
         expect_files={"list.def": Exact("EXPORTS\n\nExitProcess = _ExitProcess@4\n"
                                         "GetTickCount = _GetTickCount @5 \n")}),
    Case(name="an import library from a DLL's export directory",
         argv=["qzlink", "-importlib", "dd.dll", "-o", "dd.lib"],
         files={**pick("dd.dll", "used.obj"), **KERNEL32_FILES}, check=check_dll_import, timeout=180),
    Case(name="a DLL in a library project adds its import members",
         argv=["qzlink", "-library", "-o", "w.lib", "a.obj", "dd.dll"], files=pick("a.obj", "dd.dll"),
         check=check_dll_in_library),
    Case(name="an error in a module-definition file fails the link with its file and line",
         argv=["qzlink", "-importlib", "k32.def", "-o", "kernel32.lib"],
         files={"k32.def": "LIBRARY KERNEL32.dll\nSTACKSIZE 64k\nEXPORTS\n_ExitProcess@4\n"}, status=1,
         stderr=Contains("#      In: k32.def", "#       2: STACKSIZE 64k", "Expected a number", ABORT),
         expect_files={"kernel32.lib": Absent()}),
    Case(name="an unknown statement names its line",
         argv=["qzlink", "-importlib", "k32.def", "-o", "kernel32.lib"],
         files={"k32.def": "LIBRARY KERNEL32.dll\nEXPORTS\n_ExitProcess@4\nDELAYLOAD x.dll\n"}, status=1,
         stderr=Contains("#       4: DELAYLOAD x.dll", "Unknown command")),
    Case(name="an error in a command file fails the link",
         argv=["qzlink", "-importlib", "-addcommand", "/STACK 64k", "k32.def", "-o", "kernel32.lib"],
         files={"k32.def": DEF}, status=1, expect_files={"kernel32.lib": Absent()}),
    # DLLs linked by qzlink with their import libraries: a client linked by
    # qzlink and one linked by lld-link call into them by name and by
    # ordinal; both DLLs want the same base, so the loader rebases one.
    Case(name="DLLs and their import libraries serve clients by name and by ordinal",
         argv=["sh", "-c", "qzlink -shared -nostdlib -nodefaultlibs x.obj x.def -o x.dll && "
                           "qzlink -shared -nostdlib -nodefaultlibs y.obj y.def -o y.dll && "
                           "qzlink -nostdlib -nodefaultlibs -subsystem console -o q.exe client.obj x.lib y.lib"],
         files={n: F[n] for n in ("x.obj", "y.obj", "client.obj")} | {"x.def": X_DEF, "y.def": Y_DEF},
         stderr=Exact(""), check=check_dlls, timeout=240),
]
