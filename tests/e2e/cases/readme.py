import os
import re

from e2e import Case, Exact

# The examples of the top-level README, run as a reader runs them: each
# example is a fenced block of shell commands and the fenced block of what
# they print, between "<!-- example: NAME -->" and "<!-- end of example -->".
# The commands run from a folder that holds `build` (this build tree) and
# `examples` (the source tree's) as the repository root does, with a home of
# their own, so Wine starts there for the first time. The set-up and build
# that open the first command are what this suite already stands on; the
# later examples run, as the README says, in the shell the first one set up.
# The programs write text through msvcrt, which ends each line in CR LF;
# what the tools around them print (ctest) ends in LF alone.

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
README = os.path.join(ROOT, "README.md")
SETUP = "bash .ci/setup && cmake -S . -B build -G Ninja && cmake --build build && "
# The first program, the C++ classes, the C++ run time, the resource script
# and the CMake project.
EXPECTED = ["hello", "classes", "runtime", "resources", "cmake"]

EXAMPLE = re.compile(r"<!-- example: (\S+) -->\n(.*?)<!-- end of example -->", re.S)
FENCE = re.compile(r"^```[a-z]*\n(.*?)^```$", re.S | re.M)


def examples(text):
    """name -> (command lines, printed text) of each example in `text`."""
    found = {}
    for name, body in EXAMPLE.findall(text):
        blocks = FENCE.findall(body)
        commands = blocks[0].splitlines() if blocks else []
        found[name] = (commands, blocks[1] if len(blocks) > 1 else None)
    return found


# A folder laid out as the repository's root, for the commands to run in.
ROOT_LIKE = ["set -e", "ln -s \"$QZ_TEST_BUILD\" build",
             *[f"ln -s '{ROOT}/{folder}' {folder}" for folder in ("examples", "include", "cmake")]]


def script(commands, first):
    lines = list(ROOT_LIKE)
    if not first:
        lines.append(". examples/env.sh")
    for command in commands:
        lines.append(command[len(SETUP):] if command.startswith(SETUP) else command)
    return "\n".join(lines) + "\n"


def environment_differs(work, proc):
    """The variables examples/env.sh sets and those the README's lines set,
    from the three `env` listings the case prints: before, after the file,
    after the lines."""
    listings = [dict(line.split("=", 1) for line in part.splitlines() if "=" in line)
                for part in proc.stdout.decode().split("--\n")]
    if len(listings) != 3:
        return f"not three listings:\n{proc.stdout.decode()}"
    before, by_file, by_lines = listings
    changed = [{k: v for k, v in after.items() if before.get(k) != v} for after in (by_file, by_lines)]
    if changed[0] != changed[1]:
        return f"examples/env.sh sets {changed[0]}\nthe README's lines set {changed[1]}"
    return None


class Lines(Exact):
    """The text exactly, each line ended by CR LF or by LF."""

    def check(self, actual):
        return super().check(actual.replace("\r\n", "\n"))


def failure(why):
    return lambda work, proc: why


with open(README, encoding="utf-8") as f:
    README_TEXT = f.read()
FOUND = examples(README_TEXT)

CASES = []
for name in EXPECTED:
    if name not in FOUND:
        CASES.append(Case(name=f"readme: example {name}", argv=["true"], check=failure(f"README.md has no example {name}")))
        continue
    commands, printed = FOUND[name]
    if printed is None:
        CASES.append(Case(name=f"readme: example {name}", argv=["true"],
                          check=failure(f"example {name} shows no output block after its commands")))
        continue
    CASES.append(Case(name=f"readme: example {name}", argv=["bash", "-c", script(commands, name == EXPECTED[0])],
                      env={"QZ_TEST_BUILD": "{bin}"}, stdout=Lines(printed), timeout=300))

# The variables the README writes out for a makefile are those
# examples/env.sh sets, with the same values.
SHOWN = re.search(r"<!-- environment -->\n(.*?)<!-- end of environment -->", README_TEXT, re.S)
if SHOWN:
    shown = "\n".join(line.strip() for line in SHOWN.group(1).splitlines())
    CASES.append(Case(name="readme: the variables written out are those examples/env.sh sets",
                      argv=["bash", "-c", "\n".join(ROOT_LIKE + [
                          "env; echo --", "(. examples/env.sh; env); echo --", f"({shown}\nenv)"])],
                      env={"QZ_TEST_BUILD": "{bin}"}, check=environment_differs))
else:
    CASES.append(Case(name="readme: the variables written out are those examples/env.sh sets", argv=["true"],
                      check=failure("README.md writes out no variables between its environment markers")))

# The first program is one command after the set-up, which it starts with.
hello = FOUND.get("hello", ([], None))[0]
CASES.append(Case(name="readme: the first program is one command that starts with the set-up",
                  argv=["true"],
                  check=lambda work, proc: None if len(hello) == 1 and hello[0].startswith(SETUP)
                  else f"the first example's commands are {hello!r}"))
