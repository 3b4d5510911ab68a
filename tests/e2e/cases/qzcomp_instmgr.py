import os
import struct

from e2e import Case

# The template instance database through qzcomp: two units that use one
# inline function (each takes its address, so that it is needed whether or
# not its calls are expanded) share the database; the first compiled defines
# the function, the second only needs it. The database is read back field by
# field; a damaged one is noted and rebuilt.

INLINE = b"inline int twice(int x) { return 2 * x; }\n"
A = INLINE + b"int (*pa)(int) = twice;\nint a(int y) { return twice(y); }\n"
B = INLINE + b"int (*pb)(int) = twice;\nint b(int y) { return twice(y); }\n"


def read_db(path):
    """{(name, file basename): has_def} of a database, checked field by field."""
    data = open(path, "rb").read()
    magic, version, magic_sum, project, count = struct.unpack_from("<5I", data, 0)
    if (magic, version, magic_sum) != (0xC1657846, 2, 0x80080010):
        raise ValueError(f"header {magic:#x} {version} {magic_sum:#x}")
    at, strings = 20, []
    for _ in range(count):
        end = data.index(b"\0", at)
        strings.append(data[at:end].decode())
        at = end + 1
    if (len(data) - at) % 9:
        raise ValueError("entries do not fill the file")
    entries = {}
    for off in range(at, len(data), 9):
        name, file, has_def = struct.unpack_from("<IIB", data, off)
        entries[(strings[name], os.path.basename(strings[file]))] = has_def
    return entries


def database(expected):
    def check(work, proc):
        if proc.returncode != 0:
            return f"status {proc.returncode}\n{proc.stdout.decode('latin-1')}{proc.stderr.decode('latin-1')}"
        try:
            entries = read_db(os.path.join(work, "kxinst.db"))
        except (OSError, ValueError) as e:
            return f"database: {e}"
        got = {file: has_def for (name, file), has_def in entries.items() if "twice" in name}
        if got != expected:
            return f"entries {entries}"
        if b"corrupt" in proc.stdout + proc.stderr:
            return "unexpected corruption note"
        return None
    return check


CUT = struct.pack("<5I", 0xC1657846, 2, 0x80080010, 0, 2) + b"_x\0/gone.cpp\0" + struct.pack("<II", 0, 1)

def rebuilt(work, proc):
    out = (proc.stdout + proc.stderr).decode("latin-1")
    if "database was corrupt, starting over" not in out:
        return "no corruption note\n" + out
    try:
        entries = read_db(os.path.join(work, "kxinst.db"))
    except (OSError, ValueError) as e:
        return f"database: {e}"
    # Nothing of the cut file survives: only this unit's entry.
    if [(f, d) for (n, f), d in entries.items()] != [("a.cpp", 1)]:
        return f"entries {entries}"
    return None


CASES = [
    Case(name="the first unit defines the inline function, the second only needs it",
         argv=["qzcomp", "-c", "-instmgr", "on", "a.cpp", "b.cpp"], files={"a.cpp": A, "b.cpp": B}, status=None,
         check=database({"a.cpp": 1, "b.cpp": 0})),
    Case(name="recompiling the defining unit drops its old entries and defines it again",
         argv=["qzcomp", "-c", "-instmgr", "on", "a.cpp", "b.cpp", "a.cpp"], files={"a.cpp": A, "b.cpp": B},
         status=None, check=database({"a.cpp": 1, "b.cpp": 0})),
    Case(name="a cut database is noted as corrupt and rebuilt",
         argv=["qzcomp", "-c", "-pragma", "instance_manager_debug", "-instmgr", "on,file=kxinst.db", "a.cpp"],
         files={"a.cpp": A, "kxinst.db": CUT}, status=None, check=rebuilt),
    Case(name="without the instance manager no database is written",
         argv=["qzcomp", "-c", "a.cpp"], files={"a.cpp": A}, status=0,
         check=lambda work, proc: "database written" if os.path.exists(os.path.join(work, "kxinst.db")) else None),
]
