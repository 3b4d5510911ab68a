import atexit
import os
import shutil
import struct
import subprocess
import tempfile

from e2e import Absent, Case, Contains, Exact

# Images the linker writes: programs that run under Wine, their headers,
# imports, applied relocations and base relocations, the link map, and
# images that come out the same however they are made.

LINK = ["qzlink", "-nostdlib", "-nodefaultlibs", "-subsystem", "console"]
RET = "int mainCRTStartup(void){return 42;}\n"
HELLO = r"""
typedef void *HANDLE;
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long);
__declspec(dllimport) int __stdcall WriteFile(HANDLE, const void *, unsigned long, unsigned long *, void *);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int);
__declspec(dllimport) unsigned long __stdcall GetLastError(void);
__declspec(dllimport) unsigned long __stdcall GetCurrentProcessId(void);
__declspec(dllimport) unsigned long __stdcall GetTickCount(void);
__declspec(dllimport) int __stdcall CloseHandle(HANDLE);
static const char text[] = "hello from qzlink\n";
int mainCRTStartup(void)
{
    unsigned long n;
    GetLastError(); GetCurrentProcessId(); GetTickCount();
    WriteFile(GetStdHandle((unsigned long)-11), text, sizeof text - 1, &n, 0);
    ExitProcess(7);
    CloseHandle(0);
    return 1;
}
"""
IMPORTS = ["GetStdHandle", "WriteFile", "ExitProcess", "GetLastError", "GetCurrentProcessId", "GetTickCount",
           "CloseHandle"]
K32_DEF = "LIBRARY kernel32.dll\nEXPORTS\n" + "".join(
    f"{n}@{a}\n" for n, a in zip(IMPORTS, (4, 20, 4, 0, 0, 0, 4)))
# One relocation of each kind into data that sits in a "$" group of .data
# behind other data, one to an absolute symbol of another object, and a call
# into another group.
ABS = "    .globl _abs\n    _abs = 0x1234\n"
RELOCS = r"""
    .text
    .globl _mainCRTStartup
_mainCRTStartup:
    call _f
    movl $42, %eax
    ret
    .section .text$f,"xr"
_f: ret
    .data
    .long 0, 0, 0, 0
    .globl _dir
_dir:   .long _d
_img:   .long _d@IMGREL
_sec:   .secrel32 _d
_idx:   .secidx _d
    .short 0
_absr:  .long _abs
_none:  .long _d
    .section .data$zz,"dw"
    .long 0, 0
_d: .long 0x11
"""
MINGW_K32 = "/usr/i686-w64-mingw32/lib/libkernel32.a"
DLL = r"""
__declspec(dllexport) int __stdcall twice(int x) { return 2 * x; }
__declspec(dllexport) int value = 5;
__declspec(dllexport) int plus(int x) { return x + value; }
"""
# Code, read-only, read-write and uninitialized data: 3 + 2 + 0 + 37.
ORDER = """
int zero[100];
int data = 3;
const int ro[4] = {1, 2, 3, 4};
int mainCRTStartup(void) { return data + ro[1] + zero[5] + 37; }
"""
USE_DLL = "__declspec(dllimport) int plus(int);\nint mainCRTStartup(void) { return plus(1); }\n"


def _run(command, cwd):
    subprocess.run(command, cwd=cwd, check=True, capture_output=True)


def _files():
    work = tempfile.mkdtemp(prefix="qz-e2e-image-")
    try:
        with open(os.path.join(work, "ret.c"), "w") as f:
            f.write(RET)
        with open(os.path.join(work, "hello.c"), "w") as f:
            f.write(HELLO)
        with open(os.path.join(work, "k32.def"), "w") as f:
            f.write(K32_DEF)
        with open(os.path.join(work, "order.c"), "w") as f:
            f.write(ORDER)
        _run(["clang", "--target=i686-pc-windows-msvc", "-c", "order.c", "-o", "order.obj"], work)
        with open(os.path.join(work, "dll.c"), "w") as f:
            f.write(DLL)
        with open(os.path.join(work, "use.c"), "w") as f:
            f.write(USE_DLL)
        with open(os.path.join(work, "d.def"), "w") as f:
            f.write("LIBRARY d.dll\nEXPORTS\nplus\n")
        _run(["clang", "--target=i686-pc-windows-msvc", "-c", "dll.c", "-o", "dll.obj"], work)
        _run(["clang", "--target=i686-pc-windows-msvc", "-c", "use.c", "-o", "use.obj"], work)
        _run(["llvm-dlltool", "-m", "i386", "-d", "d.def", "-l", "d.lib"], work)
        with open(os.path.join(work, "r.s"), "w") as f:
            f.write(RELOCS)
        with open(os.path.join(work, "abs.s"), "w") as f:
            f.write(ABS)
        _run(["clang", "--target=i686-pc-windows-msvc", "-c", "ret.c", "-o", "ret.obj"], work)
        _run(["clang", "--target=i686-pc-windows-msvc", "-O1", "-c", "hello.c", "-o", "hello.obj"], work)
        _run(["llvm-dlltool", "-m", "i386", "-k", "-d", "k32.def", "-l", "k32.lib"], work)
        for name in ("r", "abs"):
            _run(["llvm-mc", "-triple", "i386-pc-win32", "-filetype=obj", name + ".s", "-o", name + ".obj"], work)
        files = {}
        for name in ("ret.obj", "hello.obj", "k32.lib", "r.obj", "abs.obj", "dll.obj", "use.obj", "d.lib", "order.obj"):
            with open(os.path.join(work, name), "rb") as f:
                files[name] = f.read()
        with open(MINGW_K32, "rb") as f:
            files["libkernel32.a"] = f.read()
        return files
    finally:
        shutil.rmtree(work)


F = _files()
WINEPREFIX = tempfile.mkdtemp(prefix="qz-e2e-wine-")
atexit.register(shutil.rmtree, WINEPREFIX, True)


def _coff_relocs(obj):
    """(section name, offset of each relocation record) of an object."""
    count = struct.unpack_from("<H", obj, 2)[0]
    optional = struct.unpack_from("<H", obj, 16)[0]
    out = []
    for i in range(count):
        at = 20 + optional + 40 * i
        name = obj[at:at + 8].rstrip(b"\0").decode()
        pointer, n = struct.unpack_from("<IH", obj, at + 24)[0], struct.unpack_from("<H", obj, at + 32)[0]
        out += [(name, pointer + 10 * k) for k in range(n)]
    return out


def _with_type(obj, index, new_type):
    """The object with the type of .data's relocation `index` changed."""
    data = bytearray(obj)
    at = [p for s, p in _coff_relocs(obj) if s == ".data"][index]
    struct.pack_into("<H", data, at + 8, new_type)
    return bytes(data)


class Image:
    def __init__(self, data):
        self.data = data
        self.pe = struct.unpack_from("<I", data, 0x3C)[0]
        self.sections_count = struct.unpack_from("<H", data, self.pe + 6)[0]
        self.optional = self.pe + 24
        self.base = struct.unpack_from("<I", data, self.optional + 28)[0]
        self.sections = {}
        for i in range(self.sections_count):
            at = self.optional + 0xE0 + 40 * i
            name = data[at:at + 8].rstrip(b"\0").decode()
            self.sections[name] = struct.unpack_from("<IIII", data, at + 8)   # vsize, rva, rawsize, rawptr

    def offset(self, rva):
        for vsize, addr, raw, ptr in self.sections.values():
            if addr <= rva < addr + max(vsize, raw):
                return ptr + rva - addr
        raise ValueError(hex(rva))

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def u16(self, rva):
        return struct.unpack_from("<H", self.data, self.offset(rva))[0]


def _read(work, name):
    with open(os.path.join(work, name), "rb") as f:
        return f.read()


def _readobj(work, *args):
    return subprocess.run(["llvm-readobj", *args], cwd=work, check=True, capture_output=True,
                          text=True).stdout


def runs_under_wine(name, status, text=""):
    def check(work, proc):
        env = {"PATH": os.environ["PATH"], "HOME": os.environ.get("HOME", "/tmp"), "WINEDEBUG": "-all",
               "WINEPREFIX": WINEPREFIX}
        run = subprocess.run(["wine", name], cwd=work, env=env, capture_output=True, timeout=240)
        if run.returncode != status:
            return f"wine {name}: exit status {run.returncode}, expected {status}\n{run.stderr.decode('latin-1')}"
        if text not in run.stdout.decode("latin-1"):
            return f"wine {name}: output {run.stdout!r} lacks {text!r}"
        return None
    return check


def all_of(*checks):
    def check(work, proc):
        for c in checks:
            why = c(work, proc)
            if why:
                return why
        return None
    return check


def lists_imports(name):
    def check(work, proc):
        out = _readobj(work, "--coff-imports", name)
        missing = [n for n in IMPORTS if f"Symbol: {n} " not in out]
        return f"imports missing: {missing}\n{out}" if missing else None
    return check


def headers(name, checksum):
    def check(work, proc):
        out = _readobj(work, "--file-headers", "--sections", name)
        for want in ("Machine: IMAGE_FILE_MACHINE_I386 (0x14C)", "Magic: 0x10B", "MajorLinkerVersion: 3",
                     "MinorLinkerVersion: 2", "ImageBase: 0x400000", "SectionAlignment: 4096",
                     "FileAlignment: 4096", "SizeOfHeaders: 4096", "Name: .text", "Name: .reloc"):
            if want not in out:
                return f"headers lack {want!r}\n{out}"
        data = bytearray(_read(work, name))
        if b"This program cannot be run in DOS mode.\r\r\n$" not in data[:0x80]:
            return "no DOS stub text"
        image = Image(bytes(data))
        stored = struct.unpack_from("<I", data, image.optional + 64)[0]
        data[image.optional + 64:image.optional + 68] = bytes(4)
        s = 0
        for i in range(0, len(data), 2):
            s = (s & 0xFFFF) + data[i] + (data[i + 1] << 8 if i + 1 < len(data) else 0)
            s += s >> 16
        expected = ((s & 0xFFFF) + len(data)) if checksum else 0
        if stored != expected:
            return f"checksum {stored:#x}, expected {expected:#x}"
        return None
    return check


def relocations(work, proc):
    image = Image(_read(work, "r.exe"))
    data_rva = image.sections[".data"][1]
    # .data holds 40 bytes; .data$zz (4-byte aligned) follows with _d 8 bytes in.
    d = data_rva + 40 + 8
    rows = [("DIR32", data_rva + 16, image.base + d), ("DIR32NB", data_rva + 20, d),
            ("SECREL", data_rva + 24, d - data_rva), ("DIR32 to an absolute symbol", data_rva + 32, 0x1234),
            ("absolute type (no change)", data_rva + 36, 0)]
    for what, at, want in rows:
        got = image.u32(at)
        if got != want:
            return f"{what}: field {got:#x}, expected {want:#x}"
    if image.u16(data_rva + 28) != list(image.sections).index(".data") + 1:
        return f"SECTION: {image.u16(data_rva + 28)}"
    text = image.sections[".text"][1]
    target = (text + 5 + image.u32(text + 1)) & 0xFFFFFFFF
    if target < text + 11 or image.data[image.offset(target)] != 0xC3:
        return f"REL32: call target {target:#x}"
    out = _readobj(work, "--coff-basereloc", "r.exe")
    if out.count("Type: HIGHLOW") != 1 or f"Address: {data_rva + 16:#X}".lower() not in out.lower():
        return f"base relocations\n{out}"
    reloc = image.sections[".reloc"]
    page, size = struct.unpack_from("<II", image.data, reloc[3])
    if size != 12 or struct.unpack_from("<H", image.data, reloc[3] + 10)[0] != 0:
        return f"the odd block is not padded: size {size}"
    return None


def exports(work, proc):
    out = _readobj(work, "--coff-exports", "d.dll")
    for ordinal, name in ((1, "_twice@4"), (2, "plus"), (3, "value")):
        if f"Ordinal: {ordinal}\n  Name: {name}\n" not in out:
            return f"export {ordinal} {name} missing\n{out}"
    return None


def section_order(work, proc):
    image = Image(_read(work, "o.exe"))
    if list(image.sections) != [".text", ".rdata", ".data", ".bss", ".reloc"]:
        return f"sections {list(image.sections)}"
    if image.sections[".bss"][2:] != (0, 0):
        return f".bss has file data {image.sections['.bss']}"
    return None


def same_image(a, b):
    def check(work, proc):
        x, y = bytearray(_read(work, a)), bytearray(_read(work, b))
        for data in (x, y):
            pe = struct.unpack_from("<I", data, 0x3C)[0]
            data[pe + 8:pe + 12] = bytes(4)
        return None if x == y else f"{a} and {b} differ"
    return check


R_TYPE0 = _with_type(F["r.obj"], 5, 0)   # _none: .long _d, now type 0
R_BAD = _with_type(F["r.obj"], 5, 0x99)


CASES = [
    Case(name="a program that returns 42 runs", argv=LINK + ["-o", "ret.exe", "ret.obj"], files={"ret.obj": F["ret.obj"]},
         stderr=Exact(""), check=runs_under_wine("ret.exe", 42)),
    Case(name="imports through an llvm-dlltool library", argv=LINK + ["-o", "h.exe", "hello.obj", "k32.lib"],
         files={"hello.obj": F["hello.obj"], "k32.lib": F["k32.lib"]}, stderr=Exact(""),
         check=all_of(lists_imports("h.exe"), runs_under_wine("h.exe", 7, "hello from qzlink\n"))),
    # MinGW-w64's import library has no null import descriptor of its own.
    Case(name="imports through MinGW-w64's libkernel32.a",
         argv=LINK + ["-o", "h.exe", "hello.obj", "libkernel32.a"],
         files={"hello.obj": F["hello.obj"], "libkernel32.a": F["libkernel32.a"]}, stderr=Exact(""),
         check=all_of(lists_imports("h.exe"), runs_under_wine("h.exe", 7, "hello from qzlink\n"))),
    Case(name="a DLL's exports, called by a program under Wine",
         argv=["sh", "-c", "qzlink -nostdlib -nodefaultlibs -shared -noimplib -noentry -o d.dll dll.obj && "
               + " ".join(LINK + ["-o", "use.exe", "use.obj", "d.lib"])],
         files={n: F[n] for n in ("dll.obj", "use.obj", "d.lib")}, stderr=Exact(""),
         check=all_of(exports, runs_under_wine("use.exe", 6))),
    Case(name="a DLL compiled by qzcomp exports its functions and data, called by a program under Wine",
         argv=["sh", "-c", "qzcomp -c dll.c -o dll.obj && qzcomp -c use.c -o use.obj && "
               "qzlink -nostdlib -nodefaultlibs -shared -noimplib -noentry -o d.dll dll.obj && "
               + " ".join(LINK + ["-o", "use.exe", "use.obj", "d.lib"])],
         files={"dll.c": DLL.encode(), "use.c": USE_DLL.encode(), "d.lib": F["d.lib"]}, stderr=Exact(""),
         check=all_of(exports, runs_under_wine("use.exe", 6))),
    Case(name="sections in code, data, uninitialized order; a missing link-order symbol warns",
         argv=LINK + ["-addcommand", "/LINKORDER _nosuch _mainCRTStartup", "-o", "o.exe", "order.obj"],
         files={"order.obj": F["order.obj"]},
         stderr=Exact("### qzlink Linker Warning:\n#   Undefined symbol: '_nosuch' in link order list\n"),
         check=all_of(section_order, runs_under_wine("o.exe", 42))),
    Case(name="the headers and no checksum", argv=LINK + ["-o", "ret.exe", "ret.obj"],
         files={"ret.obj": F["ret.obj"]}, check=headers("ret.exe", False)),
    Case(name="-checksum sets the image checksum", argv=LINK + ["-checksum", "-o", "ret.exe", "ret.obj"],
         files={"ret.obj": F["ret.obj"]}, check=headers("ret.exe", True)),
    Case(name="each relocation type is applied", argv=LINK + ["-o", "r.exe", "r.obj", "abs.obj"], files={"r.obj": R_TYPE0, "abs.obj": F["abs.obj"]},
         stderr=Exact(""), check=all_of(relocations, runs_under_wine("r.exe", 42))),
    Case(name="an unknown relocation type fails the link and leaves no image",
         argv=LINK + ["-o", "r.exe", "r.obj", "abs.obj"], files={"r.obj": R_BAD, "abs.obj": F["abs.obj"]}, status=1,
         stderr=Exact("### qzlink Linker Error:\n#   Invalid relocation: type 0x99 from '_d' to '???'\n"
                      "#   referenced from 'r.obj'\n\nErrors caused tool to abort.\n"),
         expect_files={"r.exe": Absent()}),
    Case(name="-map writes the link map", argv=LINK + ["-map", "-o", "h.exe", "hello.obj", "k32.lib",
                                                       "libkernel32.a"],
         files={"hello.obj": F["hello.obj"], "k32.lib": F["k32.lib"], "libkernel32.a": F["libkernel32.a"]},
         expect_files={"h.exe.iMAP": Contains(
             "Address  Size      Name    Subname  Module\n\n", " .text             hello.obj(#",
             "\n--------------\nPublic Symbols\n--------------\n\n",
             "Address  Module(Lib)              Name\n", "_mainCRTStartup",
             "\n---------\nLibraries\n---------\n\n", "k32.lib\n", "libkernel32.a (not used)\n")}),
    Case(name="the map lists an absolute symbol as absolute", argv=LINK + ["-map", "-o", "r.exe", "r.obj", "abs.obj"],
         files={"r.obj": R_TYPE0, "abs.obj": F["abs.obj"]}, stderr=Exact(""),
         expect_files={"r.exe.iMAP": Contains("00001234 absolute                 _abs\n")}),
    Case(name="the same link twice gives the same image",
         argv=["sh", "-c", " ".join(LINK + ["-o", "a.exe", "hello.obj", "k32.lib"]) + " && sleep 1 && "
               + " ".join(LINK + ["-o", "b.exe", "hello.obj", "k32.lib"])],
         files={"hello.obj": F["hello.obj"], "k32.lib": F["k32.lib"]}, check=same_image("a.exe", "b.exe")),
    Case(name="the smallest data cache gives the same image",
         argv=["sh", "-c", " ".join(LINK + ["-o", "a.exe", "hello.obj", "libkernel32.a"]) + " && "
               + " ".join(LINK + ["-addcommand", "\"/MEMORY_CACHE 1\"", "-o", "b.exe", "hello.obj", "libkernel32.a"])],
         files={"hello.obj": F["hello.obj"], "libkernel32.a": F["libkernel32.a"]},
         check=same_image("a.exe", "b.exe")),
    # The compiler's linker launch names its image program.exe.
    Case(name="qzcomp's linker launch gives the same image",
         argv=["sh", "-c", " ".join(LINK + ["-o", "a.exe", "ret.obj"]) + " && "
               + " ".join(["qzcomp"] + LINK[1:] + ["ret.obj"])],
         files={"ret.obj": F["ret.obj"]}, check=same_image("a.exe", "program.exe")),
]
