"""Records of the end-to-end case tables (see run.py)."""
import atexit
import os
import re
import shutil
import tempfile
import subprocess
from dataclasses import dataclass, field
from typing import Any, Callable, Optional


class Exact:
    def __init__(self, text):
        self.text = text

    def check(self, actual):
        if actual == self.text:
            return True, ""
        return False, f"expected exactly\n{self.text!r}\ngot\n{actual!r}"


class Contains:
    def __init__(self, *parts):
        self.parts = parts

    def check(self, actual):
        for p in self.parts:
            if p not in actual:
                return False, f"missing {p!r}"
        return True, ""


class Lacks:
    def __init__(self, *parts):
        self.parts = parts

    def check(self, actual):
        for p in self.parts:
            if p in actual:
                return False, f"unexpected {p!r}"
        return True, ""


class Regex:
    def __init__(self, pattern, flags=re.S):
        self.rx = re.compile(pattern, flags)

    def check(self, actual):
        if self.rx.search(actual):
            return True, ""
        return False, f"no match for /{self.rx.pattern}/"


class Absent:
    """In expect_files: the file must not exist after the run."""


@dataclass
class Case:
    name: str
    argv: list
    stdin: Any = None
    env: dict = field(default_factory=dict)
    files: dict = field(default_factory=dict)
    status: Optional[int] = 0
    stdout: Any = None
    stderr: Any = None
    expect_files: dict = field(default_factory=dict)
    argv0: Optional[str] = None          # what the program sees as argv[0]
    clean_env: bool = True               # start from an empty environment
    timeout: float = 60
    check: Optional[Callable] = None     # check(workdir, proc) -> error text or None


# Front-end diagnostics are tested by small C files that bracket the code
# expected to fail with "#pragma BeginErrorCheck" and "#pragma EndErrorCheck
# N" (N errors expected; none given: at least one). The compiler reports
# ERROR_CHECK_MISMATCH for every bracket whose count differs. A file passes
# when the compiler reports that exactly `mismatches` times and reports no
# other error, apart from the errors named in `allowed`.
ERROR_CHECK_MISMATCH = "no matching error(s) reported in error check mode"
# Until declarators are built, a declaration with a declarator ends the
# compile with this error.
PARSER_STAND_IN = "function definitions is not implemented"


def _error_texts(stderr):
    """The text lines of the error reports in qzcomp's default style."""
    texts = []
    lines = stderr.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("#   Error:") or line == "### qzcomp Compiler Error:":
            for follow in lines[i + 1:]:
                if follow.startswith("#   ") and not follow.startswith("#   Error"):
                    texts.append(follow[4:].strip())
                    break
    return texts


def ErrorCheckFile(name, source, mismatches=0, args=(), allowed=(PARSER_STAND_IN,)):
    def check(work, proc):
        err = proc.stderr.decode("latin-1")
        texts = _error_texts(err)
        found = texts.count(ERROR_CHECK_MISMATCH)
        if found != mismatches:
            return f"{found} error-check mismatches, expected {mismatches}\n--- stderr ---\n{err}"
        others = [t for t in texts if t != ERROR_CHECK_MISMATCH and t not in allowed]
        if others:
            return f"errors outside the error checks: {others}\n--- stderr ---\n{err}"
        return None
    # A syntax check: no object is wanted.
    return Case(name=name, argv=["qzcomp", "-nocodegen", *args, "t.c"], files={"t.c": source}, status=None,
                check=check)


def disassembly(work, relocations=False):
    """llvm-objdump's Intel-syntax listing of `t.obj` in the work folder."""
    argv = ["llvm-objdump", "-d"] + (["-r"] if relocations else []) + ["--x86-asm-syntax=intel", work + "/t.obj"]
    return subprocess.run(argv, capture_output=True, text=True).stdout


def function(text, name):
    """The lines of one function's listing; empty when it is not there."""
    block = text.split("<" + name + ">:\n", 1)
    return block[1].split("\n\n", 1)[0] if len(block) == 2 else ""


def check_functions(text, rows, body=function):
    """rows: (function, patterns in order, patterns that must not appear),
    matched against each function's lines as `body` gives them; None when
    all hold, else what failed."""
    for name, patterns, absent in rows:
        lines = body(text, name)
        if not lines:
            return f"no function {name} in\n{text}"
        if patterns and not re.search(r"(.*\n)*?.*".join(patterns), lines):
            return f"{name}: no match for {patterns!r} in\n{lines}"
        for p in absent:
            if re.search(p, lines):
                return f"{name}: unexpected {p!r} in\n{lines}"
    return None


RUNTIME = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "runtime")
MINGW = "/usr/i686-w64-mingw32/lib"


def wine_prefix():
    """A Wine prefix of the table's own, removed when the table ends."""
    prefix = tempfile.mkdtemp(prefix="qz-e2e-wine-")
    atexit.register(shutil.rmtree, prefix, True)
    return prefix


def runtime_link(files=("start.c", "stack_alloc.s", "longlong.c", "clear.c")):
    """The shell lines that build the tests' runtime objects with clang, and
    what an image of a test program links with besides its own objects."""
    script = [f"clang --target=i686-pc-windows-msvc -c '{RUNTIME}/{f}' -o {f}.obj" for f in files]
    libs = " ".join(f"{f}.obj" for f in files) + f" {MINGW}/libmsvcrt.a {MINGW}/libkernel32.a"
    return script, libs


QZLINK = "qzlink -nostdlib -nodefaultlibs -subsystem console -main _mainCRTStartup"
LLD_LINK = "lld-link /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib /safeseh:no"
