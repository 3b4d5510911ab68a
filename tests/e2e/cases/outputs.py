import os
import stat

from e2e import Case, Contains

# What a run does to the path its output is named by. A failed run leaves
# whatever sits there as it was: a named pipe stays a pipe, a symbolic link
# stays a link and its target keeps its bytes, an earlier file keeps its
# bytes. A successful run writes through a link into its target. A folder
# the user may not write to fails the run with the path named; a file there
# that the user may write is written in place.
#
# Each row starts from a small shell script that makes the pipe, the link or
# the folder, then runs the tool (`exec`, so the status is the tool's).

# One writer per row: the files it needs, the shell commands that prepare its
# input, the failing and the succeeding request (OUT stands for the output
# path) and what the succeeding request's output starts with or contains.
LINK = "qzlink -nostdlib -nodefaultlibs -subsystem console"
WRITERS = [
    ("qzcomp -c", {"bad.c": "int x = ;\n", "ok.c": "int x;\n"}, "",
     "qzcomp -c bad.c -o OUT", "qzcomp -c ok.c -o OUT", b"\x4c\x01"),
    ("qzcomp -EP", {"bad.c": "#error stop\n", "ok.c": "int x;\n"}, "",
     "qzcomp -EP bad.c -o OUT", "qzcomp -EP ok.c -o OUT", b"int x;"),
    ("qzcomp -M", {"bad.c": '#include "missing.h"\n', "ok.c": "int x;\n"}, "",
     "qzcomp -M bad.c -o OUT", "qzcomp -M ok.c -o OUT", b"ok.obj: ok.c"),
    ("qzwinrc", {"bad.rc": 'STRINGTABLE\nBEGIN\n 1 "a"\n', "ok.rc": 'STRINGTABLE\nBEGIN\n 1 "a"\nEND\n'}, "",
     "qzwinrc -o OUT bad.rc", "qzwinrc -o OUT ok.rc", b"\0\0\0\0\x20\0\0\0"),
    ("qzlink image", {"bad.c": "int nothere(void);\nint mainCRTStartup(void) {{ return nothere(); }}\n",
                      "ok.c": "int mainCRTStartup(void) {{ return 42; }}\n"},
     "qzcomp -c bad.c && qzcomp -c ok.c || exit 99; ",
     LINK + " -o OUT bad.obj", LINK + " -o OUT ok.obj", b"MZ"),
    ("qzlink -library", {"ok.c": "int f(void) {{ return 1; }}\n", "bad.lib": b"!<arch>\n/               damaged"},
     "qzcomp -c ok.c || exit 99; ",
     "qzlink -library -o OUT ok.obj bad.lib", "qzlink -library -o OUT ok.obj", b"!<arch>\n"),
    ("qzlink -importlib", {"bad.def": "LIBRARY K.dll\nSTACKSIZE 64k\nEXPORTS\n_f@4\n",
                           "ok.def": "LIBRARY K.dll\nEXPORTS\n_f@4\n"}, "",
     "qzlink -importlib bad.def -o OUT", "qzlink -importlib ok.def -o OUT", b"!<arch>\n"),
]

# The linker adds the extension of its output kind to a name without one.
EXT = {"qzlink image": ".exe", "qzlink -library": ".lib", "qzlink -importlib": ".lib"}

OLD = b"earlier bytes\n"


def _read(work, name):
    with open(os.path.join(work, name), "rb") as f:
        return f.read()


def _is_pipe(work, out):
    mode = os.lstat(os.path.join(work, out)).st_mode
    return None if stat.S_ISFIFO(mode) else f"{out} is no longer a named pipe"


def _link_kept(expect):
    def check(work, out):
        path = os.path.join(work, out)
        if not os.path.islink(path) or os.readlink(path) != "target":
            return f"{out} is no longer the link to target"
        data = _read(work, "target")
        return expect(data)
    return check


def _old_bytes(data):
    return None if data == OLD else f"the earlier file was changed: {data[:40]!r}"


def _kept_file(work, out):
    return _old_bytes(_read(work, out))


def _only(*names):
    """No staging file or other leftover beside the outputs."""
    def check(work):
        left = sorted(set(os.listdir(work)) - set(names))
        return f"left behind: {left}" if left else None
    return check


# A normal user for the folder without write permission: root may write
# anywhere, so as root the tool runs as nobody (the scratch folder opened to
# it first).
AS_USER = "setpriv --reuid=nobody --regid=nogroup --clear-groups " if os.geteuid() == 0 else ""
EARLIER = "printf 'earlier bytes\\n' > "
RO = "chmod 755 . && mkdir ro && "


def _folder_holds(*names):
    def check(work):
        held = sorted(os.listdir(os.path.join(work, "ro")))
        return None if held == sorted(names) else f"the folder holds {held}"
    return check


# The rows of each writer: what the script makes at OUT first, whether the
# request is the failing or the succeeding one, whether it runs as a normal
# user, its status, and the check of what is left (given the writer's check
# of its own output).
KINDS = [
    ("a failed run leaves a named pipe", "out", "mkfifo OUT; ", "bad", False, 1,
     lambda made: lambda work, out: _is_pipe(work, out)),
    ("a failed run leaves a link and its target", "out", EARLIER + "target && ln -s target OUT; ", "bad", False, 1,
     lambda made: _link_kept(_old_bytes)),
    ("a failed run leaves an earlier file's bytes", "out", EARLIER + "OUT; ", "bad", False, 1,
     lambda made: _kept_file),
    ("a successful run writes the link's target", "out", EARLIER + "target && ln -s target OUT; ", "good", False, 0,
     lambda made: _link_kept(made)),
    ("a folder without write permission fails the run and names the path", "ro/out", RO + "chmod 555 ro; ", "good",
     True, 1, lambda made: lambda work, out: _folder_holds()(work)),
    ("a writable file in a folder without write permission is written in place", "ro/out",
     RO + EARLIER + "OUT && chmod 666 OUT && chmod 555 ro; ", "good", True, 0,
     lambda made: lambda work, out: made(_read(work, out)) or _folder_holds(os.path.basename(out))(work)),
]


def _case(writer, kind):
    tool, files, prepare, bad, good, magic = writer
    label, out, setup, which, as_user, status, check_of = kind
    out += EXT.get(tool, "")

    def made(data):
        return None if magic in data[:4096] else f"not the tool's output: {data[:40]!r}"
    check = check_of(made)
    objects = [f[:-2] + ".obj" for f in files if f.endswith(".c")]

    def run_check(work, proc):
        # Besides the row's own files, only the tool's inputs and the
        # objects the script compiled: no staging file is left.
        try:
            return check(work, out) or _only(*files, *objects, "target", "tools", out.split("/")[0])(work)
        except OSError as e:
            return f"{e.filename}: {e.strerror}"

    command = (bad if which == "bad" else good).replace("OUT", out)
    if as_user and AS_USER:
        # The build tree may sit where nobody cannot reach (under /root, say):
        # the normal user runs a copy of the tool from the scratch folder.
        program = command.split()[0]
        setup += f'mkdir tools && cp "$(command -v {program})" tools/ && chmod 755 tools tools/{program} && '
        command = "./tools/" + command
    script = setup.replace("OUT", out) + prepare + "exec " + (AS_USER if as_user else "") + command
    # A failure names the output path; a failed request names its own error.
    stderr = Contains(out) if which == "good" and status else None
    return Case(name=f"{tool}: {label}", argv=["sh", "-c", script], files=files, status=status, stderr=stderr,
                check=run_check)


# As root a tool that removed /dev/null would damage the machine, so there
# the rows run in a mount namespace of their own with a fresh /dev holding
# only a null device; a user who is not root cannot remove it at all.
PRIVATE_DEV = (["unshare", "-m", "--propagation", "private", "sh", "-c",
                "mount -t tmpfs qzdev /dev && mknod -m 666 /dev/null c 1 3 && "]
               if os.geteuid() == 0 else ["sh", "-c", ""])


def _dev_null(argv_tail, name):
    script = f"qzcomp {argv_tail} -o /dev/null || exit 98; test -c /dev/null"
    return Case(name=name, argv=PRIVATE_DEV[:-1] + [PRIVATE_DEV[-1] + script], files={"ok.c": "int x;\n"},
                status=0, stdout="", check=lambda work, proc: _only("ok.c")(work))


# A link that fails after its map and export listing were written (the
# entry point is missing): neither appears, and an earlier map keeps its
# bytes.
FAILED_LINK_OUTPUTS = Case(
    name="qzlink: a link failing after its map and listing were written leaves neither",
    argv=["sh", "-c", "qzcomp -c noentry.c || exit 99; exec " + LINK
          + " -map -addcommand '/LIST_EXPORTS list.def' -o out.exe noentry.obj"],
    files={"noentry.c": "__declspec(dllexport) int f(void) {{ return 1; }}\n", "out.exe.iMAP": OLD},
    status=1, stderr=Contains("in module entry point"),
    check=lambda work, proc: _kept_file(work, "out.exe.iMAP") or _only("noentry.c", "noentry.obj",
                                                                        "out.exe.iMAP")(work))

CASES = [_case(writer, kind) for writer in WRITERS for kind in KINDS] + [
    FAILED_LINK_OUTPUTS,
    _dev_null("-c ok.c", "qzcomp -c to /dev/null succeeds and /dev/null stays a device"),
    _dev_null("-EP ok.c", "qzcomp -EP to /dev/null succeeds and /dev/null stays a device"),
]
