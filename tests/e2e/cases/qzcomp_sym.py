from e2e import Case, Contains, Lacks

# Which choices of -sym give an object the symbolic debug sections, and
# their section flags as LLVM reads them.
SOURCE = "struct S { int a; char b; };\nint g = 3;\nint f(int x) { struct S s; s.a = x; return s.a + g; }\n"


def sections(name, flags, expect):
    return Case(name=name, argv=["sh", "-c", "qzcomp %s -c a.c -o a.obj && llvm-readobj --sections a.obj" % flags],
                files={"a.c": SOURCE.encode()}, stdout=expect)


SYM = ("Name: .SYM$DBG", "Name: .SYM$NAM", "Characteristics [ (0x100A00)")

CASES = [
    sections("macsym with -g", "-g -sym macsym", Contains(*SYM)),
    sections("macsym alone turns debugging on", "-sym macsym", Contains(*SYM)),
    sections("macsym beside CodeView", "-sym on,macsym,codeview", Contains(*SYM, "Name: .debug$S")),
    sections("-g alone is CodeView only", "-g", [Contains("Name: .debug$S"), Lacks(".SYM$")]),
    sections("off after macsym", "-g -sym macsym -sym off", Lacks(".SYM$", ".debug$")),
]
