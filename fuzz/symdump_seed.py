"""Writes the seed of the symdump fuzz target: the .SYM$DBG and .SYM$NAM
sections of an object the built compiler made, behind the two bytes that
say where the second begins (see symdump.cpp)."""
import os
import struct
import subprocess
import sys
import tempfile


def main():
    qzcomp, source, out = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="qz-symdump-seed-") as work:
        obj = os.path.join(work, "seed.obj")
        subprocess.run([qzcomp, "-g", "-sym", "macsym", "-c", source, "-o", obj], check=True)
        data = open(obj, "rb").read()
    count, = struct.unpack_from("<H", data, 2)
    sections = {}
    for i in range(count):
        header = 20 + 40 * i
        name = data[header:header + 8].rstrip(b"\0").decode("latin-1")
        size, pointer = struct.unpack_from("<II", data, header + 16)
        sections[name] = data[pointer:pointer + size]
    dbg, nam = sections.get(".SYM$DBG"), sections.get(".SYM$NAM")
    if dbg is None or nam is None or len(dbg) > 0xFFFF:
        sys.exit("symdump_seed: the object has no usable .SYM sections")
    with open(out, "wb") as f:
        f.write(struct.pack("<H", len(dbg)) + dbg + nam)


if __name__ == "__main__":
    main()
