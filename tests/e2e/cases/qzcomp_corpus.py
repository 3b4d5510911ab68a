import glob
import os
import subprocess

from e2e import Case

# Real C that others wrote, through qzcomp's syntax check: Lua's sources
# (every statement kind, thousands of lines), fetched by .ci/setup into a
# cache folder. Wherever clang accepts a file with the same headers, qzcomp
# must report nothing, unless the file has a row in DIFFERS saying why; a row
# whose file now compiles cleanly is stale and fails too.

CORPUS = os.environ.get("QZ_CORPUS", "/var/cache/qz-corpus")
# Wine's msvcrt <signal.h> declares no sig_atomic_t, which lstate.h uses
# unless it is told the type of its signal flag; windows.h (loadlib.c, lua.c)
# wants __forceinline, which this compiler does not have.
HEADERS = ["-D_MSC_VER=1300", "-Dl_signalT=int", "-DFORCEINLINE=__inline",
           "-I/usr/include/wine/wine/msvcrt", "-I/usr/include/wine/wine/windows"]

# file -> (text qzcomp reports, why)
DIFFERS = {}

# Outside the comparison: files that clang rejects with these headers.
CLANG_REJECTS = {}


def source_dir():
    found = sorted(glob.glob(os.path.join(CORPUS, "lua5.4-*", "src")))
    return found[-1] if found else None


def clang_accepts(src, path):
    proc = subprocess.run(["clang", "-fsyntax-only", "--target=i686-pc-windows-msvc", "-nostdinc", f"-I{src}",
                           *HEADERS, path], capture_output=True)
    return proc.returncode == 0, proc.stderr.decode("latin-1")


def corpus_file(src, name):
    path = os.path.join(src, name)

    def check(work, proc):
        accepted, why = clang_accepts(src, path)
        err = proc.stderr.decode("latin-1")
        if name in CLANG_REJECTS:
            return f"stale row: clang now accepts {name} ({CLANG_REJECTS[name]})" if accepted else None
        if not accepted:
            return f"clang rejects {name} and it has no row saying why:\n{why}"
        row = DIFFERS.get(name)
        if row is None:
            return None if err == "" else f"qzcomp reports what clang accepts:\n{err}"
        if err == "":
            return f"stale row: {name} now compiles cleanly ({row[1]})"
        if row[0] not in err:
            return f"differs for another reason than {row[0]!r} ({row[1]}):\n{err}"
        return None

    return Case(name=f"lua {name}", argv=["qzcomp", "-nocodegen", "-I-", f"-I{src}", *HEADERS, path], status=None,
                check=check, timeout=120)


def missing():
    def check(work, proc):
        return f"the corpus is missing under {CORPUS}: run .ci/setup"
    return Case(name="the corpus is fetched", argv=["qzcomp", "-nocodegen", "t.c"], files={"t.c": b""},
                status=None, check=check)


SRC = source_dir()
CASES = [corpus_file(SRC, os.path.basename(p)) for p in sorted(glob.glob(os.path.join(SRC, "*.c")))] if SRC \
    else [missing()]
