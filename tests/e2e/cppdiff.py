#!/usr/bin/env python3
"""Differential run of the compiler's preprocessor against GCC's cpp, by hand.

    tests/e2e/cppdiff.py --bin build [--limit N] [FILE ...]

Without files it runs the Windows headers that Wine ships, the GCC torture
sources and the Lua sources found on this machine. Each file goes through
`qzcomp -EP` and `cpp -P -undef` with the same macros; the outputs are
compared as token sequences (white space and #pragma lines do not count) and
every file whose tokens differ is printed with the differing stretches.
"""
import argparse
import difflib
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

WINE = "/usr/include/wine/wine"
TORTURE = "/var/cache/qz/gcc-torture/execute"
LUA = "/var/cache/qz-corpus/lua5.4-*/src"

# What the compiler predefines for a C file on its x86 target, given to cpp.
TARGET_MACROS = ["-D__INTEL__=1", "-Di386=1", "-D__i386=1", "-D__LITTLE_ENDIAN__=1", "-D_INTEGRAL_MAX_BITS=64",
                 "-D_int64=long long", "-D__int64=long long", "-D_CPPRTTI=1", "-D_CPPUNWIND=1", "-D_MSC_EXTENSIONS=1",
                 "-D_PUSHPOP_SUPPORTED=1", "-D_STDCALL_SUPPORTED=1", "-D__EMU_ORVANTIS_OS__=1", "-D__profile__=0",
                 "-D__QUORZL__=0x3205", "-D__CASM__=0x3205"]
# Both sides: what Wine's headers expect of a Windows compiler.
COMMON_MACROS = ["-D_MSC_VER=1300", "-D_M_IX86=500", "-D_WIN32", "-D__i386__"]

TOKEN = re.compile(r'[A-Za-z_][A-Za-z_0-9]*|\.?[0-9](?:[eEpP][+-]|[A-Za-z_0-9.])*|L?"(?:\\.|[^"\\\n])*"?'
                   r"|L?'(?:\\.|[^'\\\n])*'?|##|[^\sA-Za-z_0-9]")


def tokens(text):
    lines = (l for l in text.split("\n") if not l.lstrip().startswith("#pragma"))
    return TOKEN.findall("\n".join(lines))


def run(argv, cwd):
    proc = subprocess.run(argv, cwd=cwd, capture_output=True, timeout=300)
    return proc.returncode, proc.stdout.decode("latin-1"), proc.stderr.decode("latin-1")


def differences(want, got, context=6):
    if want == got:
        return []
    if len(want) + len(got) > 400000:
        at = next((i for i, (x, y) in enumerate(zip(want, got)) if x != y), min(len(want), len(got)))
        return ["at token %d\n    cpp:    %s\n    qzcomp: %s" % (at, " ".join(want[max(0, at - context):at + 12]),
                                                              " ".join(got[max(0, at - context):at + 12]))]
    out = []
    matcher = difflib.SequenceMatcher(None, want, got, autojunk=False)
    for op, a0, a1, b0, b1 in matcher.get_opcodes():
        if op == "equal":
            continue
        before = " ".join(want[max(0, a0 - context):a0])
        out.append("at token %d after ...%s\n    cpp:    %s\n    qzcomp: %s" % (
            a0, before, " ".join(want[a0:min(a1, a0 + 20)]), " ".join(got[b0:min(b1, b0 + 20)])))
    return out


def inputs(limit):
    files = []
    if os.path.isdir(WINE):
        files += ["<%s>" % h for h in ("windows.h", "stdio.h", "stdlib.h", "string.h", "math.h", "setjmp.h",
                                        "ctype.h", "time.h", "wchar.h", "stddef.h", "limits.h", "float.h",
                                        "errno.h", "signal.h", "stdarg.h", "malloc.h", "io.h", "process.h")]
    files += sorted(glob.glob(os.path.join(TORTURE, "*.c")))[:limit or None]
    files += sorted(glob.glob(os.path.join(LUA, "*.c")))
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="directory with the built programs")
    parser.add_argument("--limit", type=int, default=0, help="at most this many torture sources")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    cpp = shutil.which("cpp")
    if cpp is None:
        sys.exit("GCC's cpp is missing (Debian package cpp)")
    qzcomp = os.path.join(os.path.abspath(args.bin), "qzcomp")
    includes = ["-I" + WINE + "/msvcrt", "-I" + WINE + "/windows"]
    differing = both_fail = 0
    files = args.files or inputs(args.limit)
    with tempfile.TemporaryDirectory() as work:
        for name in files:
            if name.startswith("<"):
                source = os.path.join(work, "t.c")
                with open(source, "w") as f:
                    f.write("#include %s\n" % name)
            else:
                source = os.path.abspath(name)
            # The source's directory for quoted includes, the headers as system ones.
            qz_argv = [qzcomp, "-EP", *COMMON_MACROS, "-I" + os.path.dirname(source), "-I-", *includes, source]
            # GNU C99 for line comments, with the compiler's C95 version.
            cpp_argv = [cpp, "-P", "-undef", "-std=gnu99", "-U__STDC_VERSION__", "-D__STDC_VERSION__=199409L",
                        *COMMON_MACROS, *TARGET_MACROS, *includes, source]
            # Run beside the source and name it without directories, so that
            # __FILE__ is the same on both sides.
            where = os.path.dirname(source)
            qz_argv[-1] = cpp_argv[-1] = os.path.basename(source)
            qz_status, qz_out, qz_err = run(qz_argv, where)
            cpp_status, cpp_out, cpp_err = run(cpp_argv, where)
            if qz_status and cpp_status:
                both_fail += 1
                print("-- both fail: %s" % name)
                continue
            diffs = differences(tokens(cpp_out), tokens(qz_out))
            if (qz_status == 0) != (cpp_status == 0):
                diffs.insert(0, "status: cpp %d, qzcomp %d\n    cpp:    %s\n    qzcomp: %s" % (
                    cpp_status, qz_status, cpp_err.strip()[:300], qz_err.strip()[:300]))
            if diffs:
                differing += 1
                print("== %s" % name)
                for d in diffs[:8]:
                    print("  " + d)
                if len(diffs) > 8:
                    print("  ... %d more" % (len(diffs) - 8))
    print("%d of %d files differ; both fail on %d" % (differing, len(files), both_fail))


if __name__ == "__main__":
    main()
