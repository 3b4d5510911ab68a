"""Writes the seeds of the unmangler's fuzz target: every decorated name of
the end-to-end table of decorated names, each behind a first byte that picks
the unmangler's flags (see unmangle.cpp), so that the fuzzer starts from
names the compiler writes and clang agrees with."""
import importlib.util
import os
import sys


def main():
    source, out = sys.argv[1], sys.argv[2]
    sys.path.insert(0, os.path.join(source, "tests", "e2e"))
    located = importlib.util.spec_from_file_location(
        "mangling", os.path.join(source, "tests", "e2e", "cases", "qzcomp_mangling.py"))
    table = importlib.util.module_from_spec(located)
    located.loader.exec_module(table)
    names = sorted({n for row in table.ROWS for n in row[:2] if n} |
                   {n for row in table.DEPARTURES for n in row[:2]})
    if not names:
        sys.exit("unmangle_seed: the table holds no names")
    os.makedirs(out, exist_ok=True)
    for i, name in enumerate(names):
        # Plain, and verbose with the decorated-only entry as well.
        for flags in (0, 1 | 16):
            with open(os.path.join(out, f"name{i:03d}-{flags}"), "wb") as f:
                f.write(bytes([flags]) + name.encode())


if __name__ == "__main__":
    main()
