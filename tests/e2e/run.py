#!/usr/bin/env python3
"""End-to-end runner: starts the built programs from a table of cases.

A table is a Python file that defines CASES, a list of Case records (import
them from `e2e`). Each case runs in a fresh scratch directory holding the
files it lists, with its own environment and standard input, and checks
standard output, standard error, the exit status and the files left behind.

    python3 run.py --bin BUILD_DIR cases/qzunmangle.py [-k substring]
"""
import argparse
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import Case, Exact, Contains, Regex, Absent  # noqa: E402,F401


def _check_text(label, expect, actual, errors):
    if expect is None:
        return
    matchers = expect if isinstance(expect, (list, tuple)) else [expect]
    for m in matchers:
        if isinstance(m, str):
            m = Exact(m)
        ok, why = m.check(actual)
        if not ok:
            errors.append(f"{label}: {why}\n--- actual {label} ---\n{actual}")


def _subst(value, ctx):
    if isinstance(value, str):
        return value.format(**ctx)
    if isinstance(value, bytes):
        return value
    if isinstance(value, (list, tuple)):
        return type(value)(_subst(v, ctx) for v in value)
    return value


def run_case(case, bindir):
    work = tempfile.mkdtemp(prefix="qz-e2e-")
    try:
        ctx = {"bin": bindir, "work": work}
        for name, content in case.files.items():
            path = os.path.join(work, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            data = content if isinstance(content, bytes) else _subst(content, ctx).encode()
            with open(path, "wb") as f:
                f.write(data)
        env = {"PATH": bindir + os.pathsep + os.environ.get("PATH", ""),
               "HOME": work, "TMPDIR": work, "LANG": "C", "COLUMNS": "80"}
        if not case.clean_env:
            env = {**os.environ, **env}
        # A sanitizer build reports with the options CI chose.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env.setdefault(name, os.environ[name])
        for k, v in case.env.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = _subst(v, ctx)
        argv = [_subst(a, ctx) for a in case.argv]
        program = argv[0] if os.path.isabs(argv[0]) else shutil.which(argv[0], path=env["PATH"])
        if program is None:
            return [f"program {argv[0]} not found in {bindir}"]
        if case.argv0 is not None:
            argv = [case.argv0] + argv[1:]
        stdin = case.stdin if isinstance(case.stdin, (bytes, type(None))) else case.stdin.encode()
        try:
            proc = subprocess.run(argv, executable=program, cwd=work, env=env, input=stdin,
                                  capture_output=True, timeout=case.timeout)
        except subprocess.TimeoutExpired:
            return [f"timed out after {case.timeout}s"]
        out = proc.stdout.decode("latin-1")
        err = proc.stderr.decode("latin-1")
        errors = []
        # A case whose expectations are loose must still fail on a
        # sanitizer's report.
        for marker in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error: "):
            if marker in err:
                errors.append(f"sanitizer report\n--- stderr ---\n{err}")
                break
        if case.status is not None and proc.returncode != case.status:
            errors.append(f"exit status {proc.returncode}, expected {case.status}"
                          f"\n--- stdout ---\n{out}\n--- stderr ---\n{err}")
        _check_text("stdout", case.stdout, out, errors)
        _check_text("stderr", case.stderr, err, errors)
        for name, expect in case.expect_files.items():
            path = os.path.join(work, _subst(name, ctx))
            if isinstance(expect, Absent):
                if os.path.exists(path):
                    errors.append(f"file {name} exists but should not")
                continue
            if not os.path.exists(path):
                errors.append(f"file {name} was not written")
                continue
            with open(path, "rb") as f:
                data = f.read()
            if isinstance(expect, bytes):
                if data != expect:
                    errors.append(f"file {name}: bytes differ")
            elif callable(expect) and not hasattr(expect, "check"):
                why = expect(data)
                if why:
                    errors.append(f"file {name}: {why}")
            else:
                _check_text(f"file {name}", expect, data.decode("latin-1"), errors)
        if case.check is not None:
            why = case.check(work, proc)
            if why:
                errors.append(why)
        return errors
    finally:
        shutil.rmtree(work, ignore_errors=True)


def load_table(path):
    spec = importlib.util.spec_from_file_location(os.path.basename(path)[:-3], path)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod.CASES


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, help="directory with the built programs")
    ap.add_argument("-k", default="", help="run only cases whose name contains this")
    ap.add_argument("tables", nargs="+")
    args = ap.parse_args()
    bindir = os.path.abspath(args.bin)
    passed = failed = 0
    for table in args.tables:
        for case in load_table(table):
            if args.k not in case.name:
                continue
            errors = run_case(case, bindir)
            if errors:
                failed += 1
                print(f"FAIL {case.name}")
                for e in errors:
                    print("    " + e.replace("\n", "\n    "))
            else:
                passed += 1
                print(f"ok   {case.name}")
    print(f"e2e: {passed} passed, {failed} failed")
    if passed + failed == 0:
        print("e2e: no case ran")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
