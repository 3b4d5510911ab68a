#!/usr/bin/env bash
# Run by hand after large changes: lists the functions that the benchmark rows
# run in qzcomp and qzlink, in the order the rows first reach them, for the
# link of the tools to place side by side (cmake/hot-functions.txt). The
# kernel maps a program's code in 64 KB runs around each page it touches, so
# code run by every compile but spread over the whole text made most of an
# empty compile's resident size. A name the list holds that the code no
# longer has is skipped by the link; a function missing from the list only
# lands with the rest, and costs a 64 KB run of its own: a day's changes had
# left 89 functions lvm.c's compile runs outside the list, 1.1 MB of its peak.
#   bench/hot_functions.sh [BUILD_DIR]     (default: build; writes the list)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
list=$PWD/cmake/hot-functions.txt
work=$(mktemp -d /tmp/qz-hot-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

runs=0
profile() {
    runs=$((runs + 1))
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/run$runs.out" "$@" > /dev/null 2>&1 || {
        echo "failed: $*" >&2
        exit 1
    }
}

qzcomp=$build/qzcomp
qzlink=$build/qzlink
wine=/usr/include/wine/wine
printf '' > empty.c
profile "$qzcomp" -c -O0 empty.c -o empty.obj
lua=$(ls -d /var/cache/qz-corpus/lua5.4-*/src 2> /dev/null | head -1 || true)
lvm=(-lang c99 -D_MSC_VER=1300 -Dl_signalT=int -D_MSVCR_VER=0 -I"$lua" -I- -I"$wine/msvcrt" -I"$wine/windows"
    "$lua/lvm.c")
if [ -n "$lua" ]; then
    profile "$qzcomp" -c -O0 "${lvm[@]}" -o lvm.obj
fi
echo '#include <windows.h>' > w.c
profile "$qzcomp" -EP -D_MSC_VER=1300 -D_M_IX86=500 -D_WIN32 -D__i386__ -I- -I"$wine/msvcrt" -I"$wine/windows" w.c
for i in $(seq 1 2000); do echo "-DNAME$i=$i"; done > options.rsp
echo 'int main(void) { return NAME7 - 7; }' > options.c
profile "$qzcomp" -c @options.rsp options.c -o options.obj
for i in $(seq 1 40); do
    echo "int f$i(int x) { return x * $i; } int g$i(int x) { return f$i(x) + $i; }" > "part$i.c"
    "$qzcomp" -c "part$i.c" -o "part$i.obj"
done
echo 'int g1(int); int mainCRTStartup(void) { return g1(2); }' > omain.c
"$qzcomp" -c omain.c -o omain.obj
profile "$qzlink" -nostdlib -nodefaultlibs -subsystem console -o o.exe omain.obj part*.obj
if [ -n "$lua" ]; then
    profile "$qzcomp" -c -O2 "${lvm[@]}" -o lvm2.obj
fi

# Each run's functions of the tools themselves, first run first; a
# recursive call's marks ('2) go.
python3 - "$list" "$work"/run*.out << 'EOF'
import re, sys
out, runs = sys.argv[1], sorted(sys.argv[2:], key=lambda p: int(re.search(r'run(\d+)\.out$', p).group(1)))
seen, names = set(), []
for run in runs:
    objects, functions, current = {}, {}, ''
    for line in open(run):
        m = re.match(r'(c?ob)=\((\d+)\)(?: (.*))?$', line.rstrip('\n'))
        if m:
            if m.group(3):
                objects[m.group(2)] = m.group(3)
            if m.group(1) == 'ob':
                current = objects.get(m.group(2), '')
            continue
        m = re.match(r'(c?fn)=\((\d+)\)(?: (.*))?$', line.rstrip('\n'))
        if m:
            if m.group(3):
                functions[m.group(2)] = re.sub(r"'\d+$", '', m.group(3))
            name = functions.get(m.group(2))
            if m.group(1) == 'fn' and current.rsplit('/', 1)[-1] in ('qzcomp', 'qzlink') and name \
                    and not name.startswith('0x') and name not in seen:
                seen.add(name)
                names.append(name)
with open(out, 'w') as f:
    f.write(''.join(n + '\n' for n in names))
print(f'{len(names)} functions in {out}')
EOF
