"""Records of the end-to-end case tables (see run.py)."""
import re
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
