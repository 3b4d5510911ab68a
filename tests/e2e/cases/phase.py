import os

from e2e import Absent, Case, Contains, Lacks, Regex

# The compile phase and its outputs, as far as a command reaches them.
# Runs qzcomp with the arguments given after making u.c (or a.c) unreadable;
# as root it drops to an unprivileged user, who cannot read the file.
UNPRIVILEGED = ('chmod 755 . && chmod 000 u.c 2>/dev/null; chmod 000 a.c 2>/dev/null; '
                'if [ "$(id -u)" = 0 ]; then exec setpriv --reuid=65534 --regid=65534 --clear-groups qzcomp {}; '
                'else exec qzcomp {}; fi')

CASES = [
    # The dependency output file named on the command line is the source:
    # the source stays as it was.
    Case(name="-M -o naming the source keeps the source",
         argv=["qzcomp", "-M", "-o", "a.c", "a.c"], status=None,
         files={"a.c": "int x;\n"}, expect_files={"a.c": "int x;\n"}),
    Case(name="-M -o naming another source keeps it",
         argv=["qzcomp", "-M", "-o", "b.c", "a.c", "b.c"], status=None,
         files={"a.c": "int x;\n", "b.c": "int y;\n"}, expect_files={"b.c": "int y;\n"}),
    Case(name="-M lists the file's dependencies", argv=["qzcomp", "-M", "a.c"], files={"a.c": "int x;\n"},
         status=0, stdout="a.obj: a.c \n"),
    # An unreadable source is named with the system's reason. Root reads any
    # file, so the program then runs as an unprivileged user.
    Case(name="unreadable source names the file and the reason",
         argv=["sh", "-c", UNPRIVILEGED.format("-c u.c", "-c u.c")],
         files={"u.c": "int x;\n"}, status=1,
         stderr=Regex(r"### qzcomp Driver Error:\n#   Could not load file '/[^']*/u\.c'\n#   \n"
                      r"#   Permission denied \(OS error 13\)\n")),
    # A file that fails does not leave its state to the next one: a.c uses up
    # the error limit of one, and b.c's own error is still shown.
    Case(name="the file after a failed one starts clean",
         argv=["sh", "-c", UNPRIVILEGED.format(*["-nofail -maxerrors 1 -c a.c b.c"] * 2)],
         files={"a.c": "int x;\n", "b.c": b"int f(void) { return y; }\n"}, status=1,
         stdout=Regex(r"^(?:[^\n]*Too many errors printed, suppressing errors for current file\n){2}$"),
         stderr=Regex(r"Could not load file '/[^']*/a\.c'\n#   \n#   Permission denied \(OS error 13\)\n"
                      r"### qzcomp Compiler:\n#    File: b\.c\n.*#   undefined identifier 'y'\n")),
]

# The link step through an external linker: a stand-in `qzxlink` first on
# PATH writes its arguments to linkargs.txt and exits with $LINK_STATUS. The
# program runs as "qzxcomp" so that it is not in the platform mode (which
# would look for qzlink instead).
LINKER = b'#!/bin/sh\nprintf "%s\\n" "$@" > linkargs.txt\nexit ${LINK_STATUS:-0}\n'
COFF = b"\x4c\x01\x00\x00" + bytes(16)
# The empty entry that opens every .res file.
RES = bytes(4) + b"\x20" + bytes(3) + b"\xff\xff\x00\x00\xff\xff\x00\x00" + bytes(16)
RUN_AS_QZXCOMP = 'chmod +x bin/qzxlink && ln -s "$0" bin/qzxcomp && exec qzxcomp "$@"'


def link_case(name, args, files=None, env=None, **kw):
    given = {"bin/qzxlink": LINKER, "x.obj": COFF}
    given.update(files or {})
    return Case(name=name, argv=["bash", "-c", RUN_AS_QZXCOMP, "{bin}/qzcomp"] + args,
                files=given, env={"PATH": "{work}/bin:/usr/bin:/bin", **(env or {})}, **kw)


def linker_saw(*expected, absent=()):
    def check(work, proc):
        try:
            with open(os.path.join(work, "linkargs.txt")) as f:
                got = f.read().split("\n")[:-1]
        except OSError:
            return "the linker was not run"
        missing = [a for a in expected if a not in got]
        unwanted = [a for a in absent if a in got]
        if missing or unwanted:
            return f"linker arguments {got}: missing {missing}, unexpected {unwanted}"
        return None
    return check


def stdout_has(*templates):
    def check(work, proc):
        out = proc.stdout.decode("latin-1")
        for t in templates:
            text = t.format(work=work)
            if text not in out:
                return f"stdout lacks {text!r}:\n{out}"
        return None
    return check


def stderr_has(*templates):
    def check(work, proc):
        err = proc.stderr.decode("latin-1")
        for t in templates:
            text = t.format(work=work)
            if text not in err:
                return f"stderr lacks {text!r}:\n{err}"
        return None
    return check


CASES += [
    link_case("an object file goes to the linker, echoed at -v", ["-v", "x.obj"],
              stdout=Contains("Compiling: 'x.obj' with 'Obj Import x86'"),
              # The echo's closing blank line folds into one line break.
              check=stdout_has("\nCommand line:\n{work}/bin/qzxlink -v x.obj \n"
                               "#   Calling linker '{work}/bin/qzxlink'\n")),
    link_case("without -v the linker runs silently", ["x.obj"], stdout="", stderr="",
              check=linker_saw("x.obj")),
    link_case("the object reaches the linker unchanged", ["x.obj"], expect_files={"x.obj": COFF},
              check=linker_saw("x.obj")),
    link_case("a library goes to the linker beside the object", ["x.obj", "y.lib"],
              files={"y.lib": b"!<arch>\n"}, stdout="", stderr="", check=linker_saw("x.obj", "y.lib")),
    # Resource and module-definition files are the linker's, not source text,
    # whatever their contents.
    *[link_case(f"a {ext} file goes to the linker as it is", ["x.obj", "y" + ext],
                files={"y" + ext: text}, stdout="", stderr="", check=linker_saw("x.obj", "y" + ext))
      for ext, text in ((".res", RES), (".RES", RES), (".def", b"EXPORTS\n"))],
    link_case("a failing linker fails the run", ["x.obj"], env={"LINK_STATUS": "3"}, status=1,
              check=stderr_has("linker '{work}/bin/qzxlink' returned with exit code 3")),
    link_case("a linker name not on PATH", ["-linkername", "nosuch", "x.obj"], status=1,
              stderr=Contains("Can't find linker 'nosuch' in path"), expect_files={"linkargs.txt": Absent()}),
    link_case("start-up switches reach the linker, --debug does not",
              ["--plugin-debug", "--stdout", "out.txt", "--debug", "x.obj"], status=None,
              check=linker_saw("--plugin-debug", "--stdout", "out.txt", "x.obj", absent=("--debug",))),
    # Without -c (or another stage option) the build links, so -o names the
    # image wherever it stands; -E keeps it for the preprocessed output.
    link_case("-o after the files names the image", ["x.obj", "-o", "out.exe"],
              check=linker_saw("x.obj", "-o", "out.exe")),
    link_case("-o before the files names the image", ["-o", "out.exe", "x.obj"],
              check=linker_saw("x.obj", "-o", "out.exe")),
    Case(name="-o before -EP names the preprocessed output", argv=["qzcomp", "-o", "a.i", "-EP", "a.c"],
         files={"a.c": "int x;\n"}, expect_files={"a.i": "int x;\n"}),
    link_case("-c compiles only: the linker is not run", ["-c", "x.obj"],
              expect_files={"linkargs.txt": Absent()}),
    # A failed compile leaves an object of an earlier run as it was, and
    # writes none where there was none.
    Case(name="a failed compile leaves the earlier object as it was", argv=["qzcomp", "-c", "a.c"], status=1,
         files={"a.c": "int x = ;\n", "a.obj": "old object"}, expect_files={"a.obj": "old object"}),
    Case(name="a failed compile writes no object", argv=["qzcomp", "-c", "a.c"], status=1,
         files={"a.c": "int x = ;\n"}, expect_files={"a.obj": Absent()}),
]
