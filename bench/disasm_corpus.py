#!/usr/bin/env python3
"""The disassembler against llvm-objdump over a corpus of clang objects.

Compiles C sources with clang for 32-bit Windows (-O2 -msse2 unless
--flags says otherwise; by default the GCC torture programs and Lua),
lists each object with `qzlink -dis` and with `llvm-objdump -d`, and
compares the multisets of mnemonics (prefix words counted as mnemonics of
their own) per object. The few names the
opcode tables spell differently from llvm-objdump are mapped first; see
RENAMED. Prints the differing objects with what differs, then
"N of M objects agree". Exits 1 when any object differs.

    bench/disasm_corpus.py [--qzlink build/qzlink] [--jobs 6] [--flags "-O2 -msse2"] [source.c ...]
"""

import argparse
import collections
import concurrent.futures
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TORTURE = "/var/cache/qz/gcc-torture/execute/*.c"
LUA = "/var/cache/qz-corpus/lua5.4-*/src/*.c"
HEADERS = ["/usr/include/wine/wine/msvcrt", "/usr/include/wine/wine/windows"]
# Wine's msvcrt <signal.h> has no sig_atomic_t, which Lua's lstate.h uses
# unless it is given the type of its signal flag.
DEFINES = ["-Dl_signalT=int"]

# llvm-objdump's name -> the opcode tables' name, each for a reason of the
# tables' own: the condition codes P/NP as "pe"/"po", the shift /4 as sal,
# 98 as cbwde, CC as "int 3", the 32-bit stack and flags forms with a "d",
# 9B as wait, D7 as xlatb, the x87 compares that pop as "...ip", far
# branches by their "far" operand, descriptor-table loads and stores without
# a size letter.
RENAMED = {
    "jp": "jpe", "jnp": "jpo", "setp": "setpe", "setnp": "setpo", "cmovp": "cmovpe", "cmovnp": "cmovpo",
    "shl": "sal", "cwde": "cbwde", "int3": "int", "pushal": "pushad", "popal": "popad",
    "pushfl": "pushfd", "popfl": "popfd", "iretl": "iretd", "fwait": "wait", "xlat": "xlatb",
    "fucompi": "fucomip", "fcompi": "fcomip", "lcall": "call", "ljmp": "jmp",
    "sgdtd": "sgdt", "sidtd": "sidt", "lgdtd": "lgdt", "lidtd": "lidt",
}
PREFIXES = {"lock", "rep", "repe", "repne"}


def run(argv):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")


def words_of(text):
    """Prefix words and the mnemonic at the start of an instruction text."""
    out = []
    for word in text.split():
        out.append(word)
        if word not in PREFIXES:
            break
    return out


# A code line of the dump: address, opcode bytes, then mnemonic and operands.
OURS = re.compile(r"^0x[0-9a-f]{8}: ([0-9A-F]+) +(\S.*)$")


def ours(qzlink, obj):
    listing = run([qzlink, "-nostdlib", "-dis", obj])
    if listing.returncode != 0:
        raise RuntimeError("qzlink -dis " + obj + ":\n" + listing.stdout)
    counts = collections.Counter()
    code = False
    for line in listing.stdout.splitlines():
        if "\t\t\t*** " in line:
            code = "*** EXECUTABLE CODE" in line
            continue
        m = OURS.match(line) if code else None
        if m:
            counts.update(words_of(m.group(2)))
    return counts


THEIRS = re.compile(r"^\s*[0-9a-f]+:\s*\t(.*)$")


def theirs(objdump, obj):
    listing = run([objdump, "-d", "--no-show-raw-insn", "-M", "intel", obj])
    if listing.returncode != 0:
        raise RuntimeError("llvm-objdump " + obj + ":\n" + listing.stdout)
    counts = collections.Counter()
    for line in listing.stdout.splitlines():
        m = THEIRS.match(line)
        if m:
            counts.update(RENAMED.get(w, w) for w in words_of(m.group(1)))
    return counts


def compare(args, source, out):
    obj = os.path.join(out, re.sub(r"[^\w.-]", "_", os.path.relpath(source, "/")) + ".obj")
    flags = ["--target=i686-pc-windows-msvc"] + args.flags.split() + ["-c", "-w"] + DEFINES
    for h in HEADERS:
        flags += ["-isystem", h]
    built = run([args.clang] + flags + [source, "-o", obj])
    if built.returncode != 0:
        return source, None  # not a program clang compiles: not in the corpus
    a, b = ours(args.qzlink, obj), theirs(args.objdump, obj)
    return source, (a - b, b - a)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--qzlink", default=os.path.join(HERE, "..", "build", "qzlink"))
    p.add_argument("--clang", default="clang")
    p.add_argument("--objdump", default="llvm-objdump")
    p.add_argument("--jobs", type=int, default=6)
    p.add_argument("--flags", default="-O2 -msse2", help="clang's code generation options")
    p.add_argument("sources", nargs="*")
    args = p.parse_args()
    for tool in (args.qzlink, args.clang, args.objdump):
        if not shutil.which(tool):
            sys.exit("disasm_corpus: " + tool + " is needed")
    sources = args.sources or sorted(glob.glob(TORTURE)) + sorted(glob.glob(LUA))
    if not sources:
        sys.exit("disasm_corpus: no sources")
    out = tempfile.mkdtemp(prefix="qz-disasm-corpus-")
    try:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(lambda s: compare(args, s, out), sources))
    finally:
        shutil.rmtree(out, ignore_errors=True)
    compared = [(s, d) for s, d in results if d is not None]
    differing = [(s, d) for s, d in compared if d[0] or d[1]]
    for source, (extra, missing) in differing:
        print(source + ":")
        print("  only qzlink:       " + " ".join(f"{m}x{n}" for m, n in sorted(extra.items())))
        print("  only llvm-objdump: " + " ".join(f"{m}x{n}" for m, n in sorted(missing.items())))
    print(f"{len(compared) - len(differing)} of {len(compared)} objects agree")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
