from e2e import Absent, Case, Contains

# Where the linker reads its inputs and writes its side outputs. A file the
# command line names is the file read, however the name is written, even
# when the output's folder holds one of the same name; a map file named on
# the command line is found from the working folder, the default one is
# beside the image.

# a.obj defines the function the program calls; out/a.obj and sub/a.obj,
# its namesakes elsewhere, define another: linking either of them fails on
# the undefined name.
SOURCES = {
    "m.c": b"int lib_f(void);\nint main(void) { return lib_f(); }\n",
    "a.c": b"int lib_f(void) { return 42; }\n",
    "other.c": b"int wrong_f(void) { return 7; }\n",
}
BUILD = ("qzcomp -c m.c -o m.obj && qzcomp -c a.c -o a.obj && mkdir -p out sub && "
         "qzcomp -c other.c -o out/a.obj && cp out/a.obj sub/a.obj && ")
ENTRY = "-subsystem console -main _main"
LINKERS = [("qzlink", f"qzlink {ENTRY}"), ("qzcomp", f"qzcomp {ENTRY}")]
NAMES = ["a.obj", "./a.obj", "sub/../a.obj", "{work}/a.obj"]

CASES = [
    Case(name=f"{tool} links the {name} named, not out/a.obj",
         argv=["sh", "-c", BUILD + f"{link} m.obj {name} -o out/t.exe"], files=SOURCES,
         expect_files={"out/t.exe": Contains("PE\0\0")})
    for tool, link in LINKERS for name in NAMES
] + [
    Case(name=f"{tool} links sub/a.obj as named, not the a.obj beside the output",
         argv=["sh", "-c", BUILD + f"cp sub/a.obj a.obj && qzcomp -c a.c -o sub/a.obj && {link} m.obj sub/a.obj -o t.exe"],
         files=SOURCES, expect_files={"t.exe": Contains("PE\0\0")})
    for tool, link in LINKERS
] + [
    Case(name="qzlink links the library named, not its namesake beside the output",
         argv=["sh", "-c", BUILD + "qzlink -library a.obj -o a.lib && qzlink -library out/a.obj -o out/a.lib && "
               f"qzlink {ENTRY} m.obj a.lib -o out/t.exe"],
         files=SOURCES, expect_files={"out/t.exe": Contains("PE\0\0")}),
    Case(name="the library named in the output's folder is the one linked",
         argv=["sh", "-c", BUILD + "qzlink -library a.obj -o a.lib && qzlink -library out/a.obj -o out/a.lib && "
               f"qzlink {ENTRY} m.obj out/a.lib -o t.exe"],
         files=SOURCES, status=1, stderr=Contains("Undefined symbol: '_lib_f'"), expect_files={"t.exe": Absent()}),
] + [
    Case(name=f"{tool} writes -map {given} at {where}",
         argv=["sh", "-c", BUILD + f"{link} m.obj a.obj -o out/l.exe -map {given}"], files=SOURCES,
         expect_files={where: Contains("Public Symbols", "_lib_f"), "out/out/l.map": Absent()})
    for tool, link in LINKERS
    for given, where in [("out/l.map", "out/l.map"), ("l.map", "l.map"), ("{work}/l.map", "l.map")]
] + [
    Case(name="qzlink writes the default map beside the image",
         argv=["sh", "-c", BUILD + f"qzlink {ENTRY} m.obj a.obj -o out/l.exe -map"], files=SOURCES,
         expect_files={"out/l.exe.iMAP": Contains("Public Symbols", "_lib_f")}),
] + [
    Case(name=f"{tool}: a map that cannot be written fails the link and leaves no image",
         argv=["sh", "-c", BUILD + f"{link} m.obj a.obj -o out/l.exe -map nodir/l.map"], files=SOURCES,
         status=1, stderr=Contains("Error creating file: nodir/l.map", "No such file or directory"),
         expect_files={"out/l.exe": Absent()})
    for tool, link in LINKERS
]
