from e2e import Case, Contains, Lacks

# The compile phase and its outputs, as far as a command reaches them.
CASES = [
    # The dependency output file named on the command line is the source:
    # the source stays as it was.
    Case(name="-M -o naming the source keeps the source",
         argv=["qzcomp", "-M", "-o", "a.c", "a.c"], status=None,
         files={"a.c": "int x;\n"}, expect_files={"a.c": "int x;\n"}),
    Case(name="-M -o naming another source keeps it",
         argv=["qzcomp", "-M", "-o", "b.c", "a.c", "b.c"], status=None,
         files={"a.c": "int x;\n", "b.c": "int y;\n"}, expect_files={"b.c": "int y;\n"}),
]
