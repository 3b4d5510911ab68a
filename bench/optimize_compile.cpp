// How the optimizer's cost grows with a function's size: one generated
// function of N and of 2N statements and blocks, compiled at each level;
// prints the time and peak-memory ratios of 2N to N (linear work doubles
// them), then the same for loop nests, for nests twice as deep, for loops
// the loop passes give preheaders and exit nodes, for short-lived locals
// (also past thousands of frame slots, with the object's bytes per block),
// for a global stored in
// every block, for many equal expressions and for pointer analysis.
// Median of several runs each.
// Usage: bench_optimize_compile [folder of qzcomp] [N].
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>

#include <unistd.h>

#include "bench/BenchSupport.h"

using bench::MeasureCommand;
using bench::OwnDirectory;

namespace {

const int kRuns = 3;
const char *const kLevels[] = {"-O0", "-O1", "-O2", "-O3", "-O4"};

// One function of `blocks` small blocks: branches, a loop every few blocks,
// and locals read and written, so that every block ends in a jump.
void WriteSource(const std::string &path, int blocks)
{
    std::ofstream c(path);
    c << "int table[64];\nint f(int a, int b)\n{\n    int s = 0, t = 1, i;\n";
    for (int i = 0; i < blocks; ++i) {
        if (i % 8 == 0)
            c << "    for (i = 0; i < a; i++)\n        s += table[i & 63] * " << (i % 7 + 1) << ";\n";
        else
            c << "    if (s > " << i << ")\n        t += s >> 1;\n    else\n        s ^= b + " << i << ";\n";
    }
    c << "    return s + t;\n}\n";
}

// One function of `loops` loop nests three deep, each with a branch in
// its innermost body: the loop analysis and the layout see every nest.
void WriteNests(const std::string &path, int loops)
{
    std::ofstream c(path);
    c << "int table[64];\nint f(int a, int b)\n{\n    int s = 0, i, j, k;\n";
    for (int n = 0; n < loops; ++n)
        c << "    for (i = 0; i < a; i++)\n        for (j = " << n % 5 << "; j < b; j += 2)\n"
          << "            for (k = 0; k != 16; k++)\n                if (table[(i + j + k) & 63] > " << n
          << ")\n                    s += k;\n                else\n                    s -= j;\n";
    c << "    return s;\n}\n";
}

// One function of `copies` loop nests `depth` deep, each level with its own
// counter and a store the level's own loop does not change: every level is
// a loop the loop passes analyse and give a preheader.
void WriteDeepNests(const std::string &path, int depth, int copies)
{
    std::ofstream c(path);
    c << "int table[64], g[64];\nint f(int a)\n{\n    int s = 0";
    for (int d = 0; d < depth; ++d)
        c << ", i" << d;
    c << ";\n";
    for (int n = 0; n < copies; ++n) {
        for (int d = 0; d < depth; ++d)
            c << std::string(4 + 4 * d, ' ') << "for (i" << d << " = 0; i" << d << " < a; i" << d << "++) {\n"
              << std::string(8 + 4 * d, ' ') << "g[" << d % 64 << "] = a + " << n << ";\n";
        c << std::string(4 + 4 * depth, ' ') << "s += table[(i0 + i" << depth - 1 << ") & 63];\n";
        for (int d = depth - 1; d >= 0; --d)
            c << std::string(4 + 4 * d, ' ') << "}\n";
    }
    c << "    return s;\n}\n";
}

// Times the two files at each level and prints the ratios of the second's
// time and peak memory to the first's.
void TimeDoubling(const std::string &dir, const std::string &qzcomp, const std::string &small, const std::string &large,
                  std::initializer_list<const char *> levels = {"-O0", "-O1", "-O2", "-O3", "-O4"})
{
    for (const char *level : levels) {
        auto measure = [&](const std::string &file) {
            return MeasureCommand("cd " + dir + " && " + qzcomp + " -c " + level + " " + file +
                                      " -o doubling.obj > /dev/null 2>&1",
                                  kRuns);
        };
        bench::Measure a = measure(small), b = measure(large);
        std::printf("%s: %.3fs -> %.3fs, time ratio %.2f; %ld KB -> %ld KB, memory ratio %.2f\n", level, a.seconds,
                    b.seconds, b.seconds / a.seconds, a.peakKB, b.peakKB, double(b.peakKB) / double(a.peakKB));
    }
}

// One function of `loops` loops, each with a store the loop does not
// change, a global it keeps in a temporary, and a bound that may stop it
// before the first pass: every loop gets a preheader, an exit node and a
// copy of its test, so the cost of adding nodes to the graph shows.
void WriteLoopMotion(const std::string &path, int loops)
{
    std::ofstream c(path);
    c << "int g, h[64];\nint f(int a, int b)\n{\n    int s = 0, i, x = 0;\n";
    for (int n = 0; n < loops; ++n)
        c << "    for (i = 0; i < a; i++) {\n        x = b + " << n << ";\n        g += i;\n        s += h[i & 63] * "
          << n % 7 + 1 << ";\n    }\n";
    c << "    return s + x;\n}\n";
}

// One function of `loops` counted loops the unroller copies: the unrolled
// bodies grow the function, so the ratio is read with the growth.
void WriteCounted(const std::string &path, int loops)
{
    std::ofstream c(path);
    c << "int table[128];\nint f(int a)\n{\n    int s = 0, i;\n";
    for (int n = 0; n < loops; ++n)
        c << "    for (i = 0; i < " << 60 + n % 40 << "; i++)\n        s += table[i] * " << n % 9 + 2 << " + a;\n";
    c << "    return s;\n}\n";
}

// One function of `count` blocks each with short-lived locals of its own:
// the dataflow's sets grow with the variables that cross blocks only.
void WriteLocals(const std::string &path, int count)
{
    std::ofstream c(path);
    c << "int g(int);\nint f(int a, int b)\n{\n    int s = 0;\n";
    for (int i = 0; i < count; ++i)
        c << "    { int t = a + " << i << ", u = t * 3; if (u > b) s += g(u); else s -= t; }\n";
    c << "    return s;\n}\n";
}

// One function of `count` blocks each storing one global that a call in the
// next block may read: only the latest store reaches each block, so the
// dataflow's work grows with the stores, not with stores times blocks.
void WriteGlobalStores(const std::string &path, int count)
{
    std::ofstream c(path);
    c << "int gv;\nint g(int);\nint f(int a, int b)\n{\n    int s = 0;\n";
    for (int i = 0; i < count; ++i)
        c << "    gv = a + " << i << "; if (gv > b) s += g(" << i << "); else s -= " << i << ";\n";
    c << "    return s;\n}\n";
}

// One function of `blocks` branches whose arms compute the same products and
// loads again, and each its own constant term: the common subexpressions
// find few classes of many members and many classes of one.
void WriteEqual(const std::string &path, int blocks)
{
    std::ofstream c(path);
    c << "int f(int a, int b, int *v)\n{\n    int s = 0, t = 1;\n";
    for (int i = 0; i < blocks; ++i)
        c << "    if (s > " << i << ")\n        s += a * b + (b ^ " << i << ") + v[" << i % 64
          << "] * t;\n    else\n        t -= a * b - (a ^ " << i << ");\n";
    c << "    return s + t;\n}\n";
}

// The same shape under pointer analysis: pointers to a few locals and
// globals move in branches and loops and are stored through, so every
// block's map holds several entries (a fixed number: maps hold an entry per
// pointer-holding place, and every conditional value's temporary would add
// one).
void WritePointers(const std::string &path, int blocks)
{
    std::ofstream c(path);
    c << "#pragma opt_pointer_analysis on\nint g1, g2, *gp;\nint f(int a, int b)\n{\n"
         "    int x = 0, y = 1, z = 2, i;\n    int *p = &x, *q = &y, **pp = &p;\n";
    for (int i = 0; i < blocks; ++i) {
        if (i % 8 == 0)
            c << "    for (i = 0; i < a; i++)\n        if (i & 1)\n            *p += i, q = &z;\n        else\n        "
                 "    q = &y;\n";
        else if (i % 8 == 4)
            c << "    gp = " << (i % 3 ? "&g1" : "&g2") << ";\n    *gp += *q;\n";
        else
            c << "    if (*q > " << i << ")\n        *pp = &z;\n    else\n        p = q, *p ^= b + " << i << ";\n";
    }
    c << "    return x + y + z + (p == q);\n}\n";
}

std::string MakeDirectory()
{
    char work[] = "/tmp/qz-bench-optimize-XXXXXX";
    if (!mkdtemp(work)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return work;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string bin = argc > 1 ? argv[1] : OwnDirectory() + "/..";
    int n = argc > 2 ? std::atoi(argv[2]) : 1000;
    std::string qzcomp = bin + "/qzcomp", quiet = " > /dev/null 2>&1";
    std::string dir = MakeDirectory();
    WriteSource(dir + "/n.c", n);
    WriteSource(dir + "/2n.c", 2 * n);
    WriteNests(dir + "/nests.c", n / 8);
    WriteNests(dir + "/2nests.c", n / 4);
    WriteEqual(dir + "/equal.c", n);
    WriteEqual(dir + "/2equal.c", 2 * n);
    WritePointers(dir + "/pointers.c", n);
    WritePointers(dir + "/2pointers.c", 2 * n);
    std::printf("median of %d runs; one function of %d and %d blocks\n", kRuns, n, 2 * n);
    TimeDoubling(dir, qzcomp, "n.c", "2n.c");
    std::printf("one function of %d and %d loop nests\n", n / 8, n / 4);
    TimeDoubling(dir, qzcomp, "nests.c", "2nests.c");
    // As many nests twice as deep: the loops double with the depth.
    WriteDeepNests(dir + "/deep.c", 4, n / 32);
    WriteDeepNests(dir + "/2deep.c", 8, n / 32);
    std::printf("one function of %d nests 4 and 8 deep\n", n / 32);
    TimeDoubling(dir, qzcomp, "deep.c", "2deep.c");
    WriteLoopMotion(dir + "/motion.c", n / 4);
    WriteLoopMotion(dir + "/2motion.c", n / 2);
    std::printf("one function of %d and %d loops given preheaders and exit nodes\n", n / 4, n / 2);
    TimeDoubling(dir, qzcomp, "motion.c", "2motion.c", {"-O2", "-O3"});
    WriteCounted(dir + "/counted.c", n / 8);
    WriteCounted(dir + "/2counted.c", n / 4);
    std::printf("one function of %d and %d counted loops (object growth against -O2)\n", n / 8, n / 4);
    long o2Size = 0;
    for (const char *level : kLevels) {
        bench::Measure small =
            MeasureCommand("cd " + dir + " && " + qzcomp + " -c " + level + " counted.c -o counted.obj" + quiet, kRuns);
        bench::Measure large = MeasureCommand(
            "cd " + dir + " && " + qzcomp + " -c " + level + " 2counted.c -o 2counted.obj" + quiet, kRuns);
        std::ifstream obj(dir + "/2counted.obj", std::ios::binary | std::ios::ate);
        long size = obj ? long(obj.tellg()) : 0;
        if (std::string(level) == "-O2")
            o2Size = size;
        std::printf("%s: %.3fs -> %.3fs, time ratio %.2f; object %ld bytes%s\n", level, small.seconds, large.seconds,
                    large.seconds / small.seconds, size,
                    o2Size && std::string(level) > "-O2"
                        ? (", growth " + std::to_string(double(size) / double(o2Size)).substr(0, 4)).c_str()
                        : "");
    }
    // One source of `count` and of 2 * `count` blocks at -O1 and -O2: time,
    // memory and the object's bytes per block.
    auto doubling = [&](void (*write)(const std::string &, int), const std::string &stem, const char *what, int count) {
        write(dir + "/" + stem + ".c", count);
        write(dir + "/2" + stem + ".c", 2 * count);
        std::printf("one function of %d and %d blocks %s\n", count, 2 * count, what);
        auto perBlock = [&](const std::string &obj, int blocks) {
            std::ifstream in(dir + "/" + obj, std::ios::binary | std::ios::ate);
            return in ? double(in.tellg()) / blocks : 0.0;
        };
        for (const char *level : {"-O1", "-O2"}) {
            bench::Measure small = MeasureCommand(
                "cd " + dir + " && " + qzcomp + " -c " + level + " " + stem + ".c -o " + stem + ".obj" + quiet, kRuns);
            bench::Measure large = MeasureCommand("cd " + dir + " && " + qzcomp + " -c " + level + " 2" + stem +
                                                      ".c -o 2" + stem + ".obj" + quiet,
                                                  kRuns);
            std::printf("%s: %.3fs -> %.3fs, time ratio %.2f; %ld KB -> %ld KB, memory ratio %.2f; "
                        "object %.1f -> %.1f bytes per block\n",
                        level, small.seconds, large.seconds, large.seconds / small.seconds, small.peakKB, large.peakKB,
                        double(large.peakKB) / double(small.peakKB), perBlock(stem + ".obj", count),
                        perBlock("2" + stem + ".obj", 2 * count));
        }
    };
    doubling(WriteLocals, "locals", "of short-lived locals", n);
    doubling(WriteGlobalStores, "stores", "storing a global", n);
    // Two frame slots a block: past 4,096 slots the frame layout's liveness
    // must still be linear, and the slots still shared (the bytes per block
    // stay put).
    doubling(WriteLocals, "frame", "of short-lived locals, thousands of frame slots", std::max(n, 2500));
    std::printf("one function of %d and %d blocks of equal expressions\n", n, 2 * n);
    TimeDoubling(dir, qzcomp, "equal.c", "2equal.c");
    std::printf("pointer analysis on, %d and %d blocks\n", n, 2 * n);
    TimeDoubling(dir, qzcomp, "pointers.c", "2pointers.c", {"-O2", "-O3", "-O4"});
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
