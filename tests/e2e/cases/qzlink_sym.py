from e2e import Case, Contains, Lacks

# The dump of an object's symbolic debug sections, and its source listing
# from their line pairs (the object has no COFF line numbers).
SOURCE = ("enum E { One = 1, Minus = -1 };\n"
          "struct B { unsigned lo : 4; unsigned hi : 4; };\n"
          "enum E e;\nstruct B b;\n"
          "int f(int x) {\n    int y = x * 2;\n    return y + b.hi;\n}\n")


def dump(name, show, expect):
    return Case(name=name, argv=["sh", "-c", "qzcomp -g -sym macsym -c a.c -o a.obj && qzlink -dis -show %s a.obj" % show],
                files={"a.c": SOURCE.encode()}, stdout=expect)


CASES = [
    dump("records and types", "debug",
         Contains("*** SYM DEBUG DATA (.SYM$DBG #", "\nTypes: 2 total\n",
                  ": LOCTYPE_ENUM, \"E\"(", ", base type=LONG(3), 2 members\n",
                  "  name=\"Minus\"(", "), value=-1\n",
                  ": LOCTYPE_STRUCT, name=\"B\"(", "), type=ULONG(2), offset=0, startBit=0, endBit=3\n",
                  "), type=ULONG(2), offset=0, startBit=4, endBit=7\n",
                  "\nMTE_KIND_FUNCTION\nsection name: \"f\"(", "\"x\"(", "), type=LONG(3)\n",
                  "STORAGE_KIND_VALUE, STORAGE_CLASS_FRAME_RELATIVE, 8\n", "2 variables\n",
                  "code offset:    -1 source offset: ", "\"b\"(", ", section=0, isstatic=no, ")),
    dump("interleaved source", "code,source",
         [Contains(";    6:     int y = x * 2;\n", ";    7:     return y + b.hi;\n"), Lacks("*** ERROR")]),
]
