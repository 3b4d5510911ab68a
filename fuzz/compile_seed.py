"""Writes the quick seeds of the compile fuzz target: small sources cut from
the program tests. A whole program test takes the in-process compile a good
part of a second under the sanitizers, so starting from all of them leaves a
short run no time to mutate; a seed here is one function of a test with the
declarations written before it that it may need, a few hundred bytes that
compile in milliseconds.

Usage: compile_seed.py PROGRAMS_DIR OUT_DIR"""
import os
import sys

# A seed stays below this many bytes; the function of a file that is longer
# is left out, and the declarations before it are dropped from the oldest.
SEED_LIMIT = 1000
# Functions taken from one test: its smallest.
PER_FILE = 1
# Every second test (by name): a compile costs some ten milliseconds however
# small the source, so a seed more is time less for mutating; with these the
# seeds take about a third of CI's half minute on a busy machine.
STRIDE = 2


def top_level_items(text):
    """The file's top-level items in order: (text, whether it has a body).
    Directives are items of their own; comments, literals and the braces in
    them are passed over."""
    items, start, depth, i, n = [], 0, 0, 0, len(text)
    body = False
    line_start = True
    while i < n:
        c = text[i]
        if line_start and depth == 0 and c == "#":
            end = i
            while end < n and (text[end] != "\n" or text[end - 1] == "\\"):
                end += 1
            if text[start:i].strip():
                items.append((text[start:i], body))
            items.append((text[i:end + 1], False))
            start = i = end + 1
            body = False
            continue
        if c == "\n":
            line_start = True
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
            continue
        if text.startswith("/*", i):
            i = text.find("*/", i + 2)
            i = n if i < 0 else i + 2
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                body = True
                # A function, or a class or an initializer that goes on to ';'.
                j = i + 1
                while j < n and text[j] in " \t":
                    j += 1
                if j >= n or text[j] != ";" and not text[j].isalnum() and text[j] != "_" and text[j] != ",":
                    items.append((text[start:i + 1], True))
                    start = i + 1
                    body = False
        elif c == ";" and depth == 0:
            items.append((text[start:i + 1], body))
            start = i + 1
            body = False
        i += 1
    if text[start:].strip():
        items.append((text[start:], body))
    return [(t.strip("\n") + "\n", b) for t, b in items if t.strip()]


def is_function(item):
    text = item.lstrip()
    head = text.split("{", 1)[0]
    words = head.replace("<", " ").replace(">", " ").split()
    return item.rstrip().endswith("}") and "(" in head and not {"struct", "class", "union", "enum", "namespace",
                                                                   "typedef"} & set(words[:4])


def seeds_of(text):
    items = top_level_items(text)
    functions = [k for k, (t, body) in enumerate(items) if body and is_function(t)]
    chosen = sorted(functions, key=lambda k: len(items[k][0]))[:PER_FILE]
    for k in sorted(chosen):
        function = items[k][0]
        if len(function) >= SEED_LIMIT:
            continue
        # Declarations and directives before the function, nearest first,
        # as many as fit.
        before, room = [], SEED_LIMIT - len(function)
        for t, body in reversed(items[:k]):
            if body and is_function(t):
                continue
            if len(t) > room:
                break
            before.append(t)
            room -= len(t)
        yield "".join(reversed(before)) + function


def main():
    programs, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):
        os.remove(os.path.join(out, old))
    written = 0
    tests = sorted(n for n in os.listdir(programs)
                   if n.endswith((".c", ".cc")) and os.path.isfile(os.path.join(programs, n)))
    for name in tests[::STRIDE]:
        path = os.path.join(programs, name)
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for i, seed in enumerate(seeds_of(text)):
            stem = os.path.splitext(name)[0]
            with open(os.path.join(out, f"{stem}-{i}"), "w", encoding="utf-8") as f:
                f.write(seed)
            written += 1
    if not written:
        sys.exit("compile_seed: no function cut from " + programs)


if __name__ == "__main__":
    main()
