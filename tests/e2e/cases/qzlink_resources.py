import atexit
import os
import re
import shutil
import subprocess
import tempfile

from e2e import Case, Exact

# Resources in images: a .res from each resource compiler becomes the
# image's resource directory, listed as lld-link lists its own image of the
# same .res, and a program finds its strings, data and icon under Wine.

MINGW = "/usr/i686-w64-mingw32/lib"
LINK = "qzlink -nostdlib -nodefaultlibs -subsystem console"
RET = "int mainCRTStartup(void){return 42;}\n"
# A 16x16, 4-bit icon with one image: directory, BITMAPINFOHEADER, 16
# palette entries, the XOR and the AND bitmaps.
ICON = (bytes([0, 0, 1, 0, 1, 0, 16, 16, 16, 0, 1, 0, 4, 0]) + (40 + 64 + 128 + 64).to_bytes(4, "little")
        + (22).to_bytes(4, "little")
        + (40).to_bytes(4, "little") + (16).to_bytes(4, "little") + (32).to_bytes(4, "little")
        + (1).to_bytes(2, "little") + (4).to_bytes(2, "little") + bytes(24) + bytes(64) + bytes(128) + bytes(64))
SCRIPT = ('1 ICON "app.ico"\n'
          '7 RCDATA { "ab", 1, 2L }\n'
          'STRINGTABLE { 5, "hello" 6, "world" 40000, "far" }\n')
APP = r"""
typedef void *HANDLE;
__declspec(dllimport) HANDLE __stdcall GetModuleHandleA(const char *);
__declspec(dllimport) int __stdcall LoadStringA(HANDLE, unsigned, char *, int);
__declspec(dllimport) HANDLE __stdcall FindResourceA(HANDLE, const char *, const char *);
__declspec(dllimport) HANDLE __stdcall LoadResource(HANDLE, HANDLE);
__declspec(dllimport) unsigned long __stdcall SizeofResource(HANDLE, HANDLE);
__declspec(dllimport) void *__stdcall LockResource(HANDLE);
__declspec(dllimport) HANDLE __stdcall LoadIconA(HANDLE, const char *);
int mainCRTStartup(void)
{
    HANDLE self = GetModuleHandleA(0);
    char text[16];
    if (LoadStringA(self, 5, text, sizeof text) != 5 || text[0] != 'h')
        return 1;
    if (LoadStringA(self, 40000, text, sizeof text) != 3 || text[0] != 'f')
        return 2;
    HANDLE found = FindResourceA(self, (const char *)7, (const char *)10);
    if (!found || SizeofResource(self, found) != 8)
        return 3;
    const char *data = LockResource(LoadResource(self, found));
    if (!data || data[0] != 'a' || data[2] != 1)
        return 4;
    if (!LoadIconA(self, (const char *)1))
        return 5;
    return 42;
}
"""


def _run(command, cwd):
    subprocess.run(command, cwd=cwd, check=True, capture_output=True)


def _files():
    work = tempfile.mkdtemp(prefix="qz-e2e-res-")
    try:
        for name, text in (("ret.c", RET), ("app.c", APP), ("a.rc", SCRIPT)):
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
        with open(os.path.join(work, "app.ico"), "wb") as f:
            f.write(ICON)
        _run(["clang", "--target=i686-pc-windows-msvc", "-c", "ret.c", "-o", "ret.obj"], work)
        _run(["clang", "--target=i686-pc-windows-msvc", "-O1", "-c", "app.c", "-o", "app.obj"], work)
        _run(["llvm-rc", "-fo", "llvm.res", "a.rc"], work)
        _run(["i686-w64-mingw32-windres", "--preprocessor=cpp", "-O", "res", "-o", "gnu.res", "a.rc"], work)
        files = {"a.rc": SCRIPT.encode(), "app.ico": ICON}
        for name in ("ret.obj", "app.obj", "llvm.res", "gnu.res"):
            with open(os.path.join(work, name), "rb") as f:
                files[name] = f.read()
        return files
    finally:
        shutil.rmtree(work)


F = _files()
WINEPREFIX = tempfile.mkdtemp(prefix="qz-e2e-wine-")
atexit.register(shutil.rmtree, WINEPREFIX, True)


def _resources(work, image):
    out = subprocess.run(["llvm-readobj", "--coff-resources", image], cwd=work, check=True, capture_output=True,
                         text=True).stdout
    # Where the directory sits differs from linker to linker; what it lists may not.
    return [line for line in out.splitlines()
            if not re.match(r"\s*(File|Base Table Address|DataRVA):", line)]


def lists_as_lld_link(res):
    def check(work, proc):
        subprocess.run(["lld-link", "/nodefaultlib", "/entry:mainCRTStartup", "/subsystem:console", "/safeseh:no",
                        "ret.obj", res, "/out:lld.exe"], cwd=work, check=True, capture_output=True)
        ours, theirs = _resources(work, "r.exe"), _resources(work, "lld.exe")
        if ours != theirs:
            return "resource listings differ:\n" + "\n".join(ours) + "\n--- lld-link ---\n" + "\n".join(theirs)
        return None
    return check


def runs_under_wine(name, status):
    def check(work, proc):
        env = {"PATH": os.environ["PATH"], "HOME": os.environ.get("HOME", "/tmp"), "WINEDEBUG": "-all",
               "WINEPREFIX": WINEPREFIX}
        run = subprocess.run(["wine", name], cwd=work, env=env, capture_output=True, timeout=240)
        if run.returncode != status:
            return f"wine {name}: exit status {run.returncode}, expected {status}"
        return None
    return check


def _case(name, res, **given):
    files = {"ret.obj": F["ret.obj"], **given}
    return Case(name=name, argv=["sh", "-c", f"{LINK} -o r.exe ret.obj {res}"], files=files, stderr=Exact(""),
                check=lists_as_lld_link(res))


CASES = [
    Case(name="qzwinrc's .res lists as lld-link's image of it",
         argv=["sh", "-c", f"qzwinrc -o q.res a.rc && {LINK} -o r.exe ret.obj q.res"],
         files={"ret.obj": F["ret.obj"], "a.rc": F["a.rc"], "app.ico": F["app.ico"]}, stderr=Exact(""),
         check=lists_as_lld_link("q.res")),
    _case("llvm-rc's .res lists as lld-link's image of it", "llvm.res", **{"llvm.res": F["llvm.res"]}),
    _case("windres's .res lists as lld-link's image of it", "gnu.res", **{"gnu.res": F["gnu.res"]}),
    Case(name="a program finds its strings, data and icon under Wine",
         argv=["sh", "-c", f"qzwinrc -o q.res a.rc && {LINK} -o app.exe app.obj q.res "
                           f"{MINGW}/libuser32.a {MINGW}/libkernel32.a"],
         files={"app.obj": F["app.obj"], "a.rc": F["a.rc"], "app.ico": F["app.ico"]}, stderr=Exact(""),
         check=runs_under_wine("app.exe", 42)),
]
