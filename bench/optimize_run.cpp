// What the optimizer buys at run time: a few compute kernels built by qzcomp
// at each level and by clang -O2, run under Wine; prints, for each kernel
// built alone, clang's time and each of our builds' time as a ratio to it,
// then the same for the sum over all kernels.
//
// Reading it: each kernel repeats its work enough to take about 0.4 s in
// clang's build, and the program times its kernels itself (the performance
// counter around them) and prints that time after its checksum, so Wine's
// start-up, which varies by tens of milliseconds, stays out of the figure.
// Each column is the best of kRuns runs. On a loaded machine read two runs
// of the benchmark; a kernel whose ratio moves by more than 0.1 between them
// says nothing at that load. A checksum different from clang's build is
// marked with '*'. It is a benchmark: no test times anything.
// Usage: bench_optimize_run [folder of qzcomp and qzlink].
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/BenchSupport.h"

using bench::OwnDirectory;

namespace {

const int kRuns = 3;
// Our builds, one column each; -O3v is -O3 with the vectorizer, SSE and MMX.
const char *const kColumns[] = {"-O0", "-O1", "-O2", "-O3", "-O4", "-O3 -opt vectorize -inst sse -inst mmx"};
const char *const kColumnNames[] = {"-O0", "-O1", "-O2", "-O3", "-O4", "-O3v"};

// The kernels: integer sums over an array, a matrix product, a sieve, a
// string hash, a branchy classifier (equality chains, a switch, dead arms)
// constant-heavy arithmetic (constant chains, powers of two, neutral
// operands) and a loop whose rare paths call out (a null test, a range
// check), copies, constants and stores no read sees for the dataflow
// passes, repeated address and index arithmetic (common subexpressions) and
// a switch-like chain of equality tests (a mask test), quotients with
// their remainders and sines with their cosines of one value (one division
// or one FSINCOS at -O3), and array kernels for the vectorizer (a saxpy, an
// element-wise sum of short arrays, a running sum of shorts), and loop
// kernels for the loop passes (a five-point stencil whose row offsets are
// invariant, sums whose factors and subscripts are invariant in the inner
// loop, a global counter in a call-free loop); main prints one checksum so
// that every build can be checked.
const char *const kKernels = R"(int printf(const char *, ...);
__declspec(dllimport) double sin(double);
__declspec(dllimport) double cos(double);
__declspec(dllimport) int __stdcall QueryPerformanceCounter(long long *);
__declspec(dllimport) int __stdcall QueryPerformanceFrequency(long long *);
static int a[4096], m1[48][48], m2[48][48], m3[48][48];
static char sieve[200000];
static unsigned sums(int rounds) {
    unsigned s = 0;
    int r, i;
    for (r = 0; r < rounds; r++)
        for (i = 0; i < 4096; i++)
            s += (unsigned)a[i] * (unsigned)(i & 7) + (s >> 3);
    return s;
}
static unsigned product(void) {
    int i, j, k;
    unsigned s = 0;
    for (i = 0; i < 48; i++)
        for (j = 0; j < 48; j++) {
            int t = 0;
            for (k = 0; k < 48; k++)
                t += m1[i][k] * m2[k][j];
            m3[i][j] = t;
            s += (unsigned)t;
        }
    return s;
}
static unsigned primes(void) {
    int i, j;
    unsigned n = 0;
    for (i = 2; i < 200000; i++)
        sieve[i] = 1;
    for (i = 2; i < 200000; i++)
        if (sieve[i]) {
            n++;
            for (j = i + i; j < 200000; j += i)
                sieve[j] = 0;
        }
    return n;
}
static unsigned hash(const char *p, int rounds) {
    unsigned h = 5381;
    int r;
    for (r = 0; r < rounds; r++) {
        const char *q;
        for (q = p; *q; q++)
            h = h * 33 + (unsigned char)*q;
    }
    return h;
}
static unsigned branchy(int rounds) {
    unsigned s = 0;
    int r, i;
    for (r = 0; r < rounds; r++)
        for (i = 0; i < 4096; i++) {
            int v = a[i];
            if (v == 3 || v == 4 || v == 5 || v == 6)
                s += 3;
            else if (v & 1)
                s ^= (unsigned)v;
            else
                s += (unsigned)v / 8;
            switch (v & 3) {
            case 0: s += 1; break;
            case 1: s -= 1; break;
            default: s *= 1; break;
            }
            if (v - v)
                s = 0;
        }
    return s;
}
static unsigned constants(int rounds) {
    unsigned s = 0;
    int r, i;
    for (r = 0; r < rounds; r++)
        for (i = 0; i < 4096; i++) {
            unsigned x = (unsigned)a[i];
            s += ((x + 1) + 2) + 3;
            s += (x * 16) / 4 % 8;
            s += (x | 1) | (x | 2);
            s += ((x >> 3) << 3) + (x - x) * 9 + x * 1;
            s += x * (unsigned)i + x * 5u;
        }
    return s;
}
static unsigned indexing(int rounds) {
    unsigned s = 0;
    int r, i, j;
    for (r = 0; r < rounds; r++)
        for (i = 1; i < 47; i++)
            for (j = 1; j < 47; j++) {
                int k = (i * 48 + j) & 4095;
                m3[i][j] = m1[i][j] * 2 + m1[i - 1][j] + m1[i + 1][j] - a[k] * (i + j);
                s += (unsigned)(m3[i][j] ^ m1[i][j]) + (unsigned)a[k] * (unsigned)(i + j);
            }
    return s;
}
static unsigned selection(int rounds) {
    unsigned s = 0;
    int r, i;
    for (r = 0; r < rounds; r++)
        for (i = 0; i < 4096; i++) {
            int v = a[i];
            if (v == 1 || v == 7 || v == 12 || v == 19 || v == 23 || v == 30 || v == 41 || v == 56)
                s += 5;
            if (v != 2 && v != 3 && v != 11 && v != 17 && v != 29)
                s ^= (unsigned)v;
        }
    return s;
}
static int rare(int v) { return v * 3 + 1; }
static unsigned walk(int rounds) {
    unsigned s = 0;
    int r, i;
    for (r = 0; r < rounds; r++)
        for (i = 0; i < 4096; i++) {
            int *p = a[i] >= 0 ? &a[i] : 0;
            if (p == 0)
                s += (unsigned)rare(i);
            else if (*p > 111)
                s += (unsigned)rare(*p);
            else
                s += (unsigned)*p;
        }
    return s;
}
static unsigned dataflow(int rounds) {
    unsigned s = 0;
    int r, i;
    for (r = 0; r < rounds; r++)
        for (i = 0; i < 4096; i++) {
            int step = 4, t, u, dead;
            unsigned m;
            dead = a[i] * 3;
            t = a[i] + step;
            u = t;
            dead = u - 1;
            m = (unsigned)t & 0x7f;
            m <<= 2;
            s += (m & 0x3ff) * 8 + (unsigned)u + (unsigned)step;
        }
    return s;
}
static unsigned divmod(int rounds) {
    unsigned s = 0;
    int r, i;
    for (r = 0; r < rounds; r++)
        for (i = 1; i < 4096; i++) {
            int v = a[i] * 977 + r;
            int q = v / i;
            int m = v % i;
            unsigned uq = (unsigned)(s | 1) / (unsigned)i, um = (unsigned)(s | 1) % (unsigned)i;
            s += (unsigned)(q ^ m) + uq + um;
        }
    return s;
}
static unsigned sincos(int rounds) {
    double t = 0.0;
    int r, i;
    for (r = 0; r < rounds; r++)
        for (i = 0; i < 1024; i++) {
            double x = (double)(a[i] + r) * 0.01;
            double sv = sin(x), cv = cos(x);
            t += sv * cv + cv;
        }
    return (unsigned)(t * 16.0);
}
static float va[4096], vb[4096], vc[4096];
static short sx[4096], sy[4096], sz[4096];
static unsigned saxpy(int rounds) {
    int r, i;
    for (r = 0; r < rounds; r++)
        for (i = 0; i < 4096; i++)
            va[i] = 0.5f * vb[i] + vc[i];
    return (unsigned)(va[100] * 4.0f) + (unsigned)va[4095];
}
static unsigned addarrays(int rounds) {
    int r, i;
    unsigned s = 0;
    for (r = 0; r < rounds; r++) {
        for (i = 0; i < 4096; i++)
            sx[i] = sy[i] + sz[i];
        s += (unsigned short)sx[r & 4095];
    }
    return s;
}
static unsigned sumshorts(int rounds) {
    int r, i;
    unsigned s = 0;
    for (r = 0; r < rounds; r++) {
        short t = 0;
        for (i = 0; i < 4096; i++)
            t += sy[i];
        s += (unsigned short)t + (unsigned)r;
    }
    return s;
}
static int grid[66][66], next[66][66];
static unsigned stencil(int rounds) {
    int r, i, j;
    unsigned s = 0;
    for (r = 0; r < rounds; r++) {
        for (i = 1; i < 65; i++)
            for (j = 1; j < 65; j++)
                next[i][j] = (grid[i - 1][j] + grid[i + 1][j] + grid[i][j - 1] + grid[i][j + 1]) / 4 + r;
        for (i = 1; i < 65; i++)
            for (j = 1; j < 65; j++)
                grid[i][j] = next[i][j] & 1023;
        s += (unsigned)grid[r % 64 + 1][32];
    }
    return s;
}
static unsigned invariants(int rounds, int x, int k) {
    int r, i, j;
    unsigned s = 0;
    for (r = 0; r < rounds; r++)
        for (j = 0; j < 64; j++) {
            int y = j + 1;
            for (i = 0; i < 200; i++)
                s += (unsigned)(x * y) + (unsigned)a[(i + k) * 4] + (unsigned)(r * k);
        }
    return s;
}
static unsigned counted;
static unsigned counter(int rounds) {
    int r, i;
    for (r = 0; r < rounds; r++)
        for (i = 0; i < 4096; i++)
            counted += (unsigned)a[i] & 3;
    return counted;
}
#ifndef KERNEL
#define KERNEL -1
#endif
/* KERNEL picks one kernel (from 0), -1 runs them all. */
#define RUN(k, e) if (KERNEL < 0 || KERNEL == k) { e; }
int main(void) {
    int i, j, r;
    unsigned s = 0;
    long long start, end, frequency;
    for (i = 0; i < 4096; i++)
        a[i] = i * 7 % 113;
    for (i = 0; i < 48; i++)
        for (j = 0; j < 48; j++) {
            m1[i][j] = i + j;
            m2[i][j] = i - j;
        }
    QueryPerformanceCounter(&start);
    RUN(0, s += sums(100000))
    RUN(1, for (r = 0; r < 9000; r++) s += product())
    RUN(2, for (r = 0; r < 720; r++) s += primes())
    RUN(3, s += hash("the quick brown fox jumps over the lazy dog", 10000000))
    RUN(4, s += branchy(70000))
    RUN(5, s += constants(70000))
    RUN(6, s += walk(160000))
    RUN(7, s += dataflow(90000))
    RUN(8, s += indexing(144000))
    RUN(9, s += selection(65000))
    RUN(10, s += divmod(20000))
    for (i = 0; i < 4096; i++) {
        vb[i] = (float)(i % 64) * 0.25f;
        vc[i] = (float)(i % 5);
        sy[i] = (short)(i * 31);
        sz[i] = (short)(7 - i);
    }
    RUN(11, s += sincos(3200))
    RUN(12, s += saxpy(144000))
    RUN(13, s += addarrays(290000))
    RUN(14, s += sumshorts(310000))
    for (i = 0; i < 66; i++)
        for (j = 0; j < 66; j++)
            grid[i][j] = (i * 13 + j * 7) % 101;
    RUN(15, s += stencil(62000))
    RUN(16, s += invariants(48000, 3, 5))
    RUN(17, s += counter(300000))
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    printf("%u %.6f\n", s, (double)(end - start) / (double)frequency);
    return 0;
}
)";

std::string MakeDirectory()
{
    char work[] = "/tmp/qz-bench-optrun-XXXXXX";
    if (!mkdtemp(work)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return work;
}

// One run's reading: the checksum and the kernels' own time, both printed
// by the program.
struct Reading {
    std::string checksum;
    double seconds = -1;
};

// The best of `runs` runs under Wine. The program times its kernels itself,
// so Wine's start-up, which moves by more than a short kernel takes, is no
// part of the figure.
Reading RunBest(const std::string &dir, const std::string &exe, int runs)
{
    Reading best;
    for (int i = 0; i < runs; ++i) {
        std::string command = "cd " + dir + " && WINEDEBUG=-all wine " + exe + " > out.txt 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            return Reading{};
        std::ifstream in(dir + "/out.txt");
        Reading r;
        in >> r.checksum >> r.seconds;
        if (!in || r.seconds < 0)
            return Reading{};
        if (best.seconds < 0 || r.seconds < best.seconds)
            best = r;
    }
    return best;
}

// The kernels' names, in the order of their numbers in main.
const char *const kKernelNames[] = {"sums",  "product",   "primes",    "hash",      "branchy",    "constants",
                                    "walk",  "dataflow",  "indexing",  "selection", "divmod",     "sincos",
                                    "saxpy", "addarrays", "sumshorts", "stencil",   "invariants", "counter"};

}  // namespace

int main(int argc, char **argv)
{
    std::string bin = argc > 1 ? argv[1] : OwnDirectory() + "/..";
    std::string qzcomp = bin + "/qzcomp", qzlink = bin + "/qzlink";
    std::string dir = MakeDirectory();
    std::ofstream(dir + "/k.c") << kKernels;
    // The test programs' small runtime and MinGW-w64's import libraries.
    const std::string mingw = "/usr/i686-w64-mingw32/lib";
    std::string libs;
    for (const char *file : {"start.c", "stack_alloc.s", "longlong.c", "clear.c", "x87.s"}) {
        std::string obj = dir + "/rt-" + file + ".obj";
        std::string command = "clang --target=i686-pc-windows-msvc -c " + std::string(QZ_SOURCE_DIR_TEXT) +
                              "/tests/runtime/" + file + " -o " + obj;
        if (std::system(command.c_str()) != 0)
            std::printf("the runtime's %s did not build\n", file);
        libs += " " + obj;
    }
    libs += " " + mingw + "/libmsvcrt.a " + mingw + "/libkernel32.a";
    const int columns = int(sizeof kColumns / sizeof *kColumns);
    double totals[1 + sizeof kColumns / sizeof *kColumns] = {};
    // A column with a failed kernel has no total.
    bool complete[sizeof kColumns / sizeof *kColumns];
    for (bool &c : complete)
        c = true;
    std::printf("each kernel alone, best of %d runs; clang -O2's time, then ours as a ratio to it\n"
                "(* marks a checksum that differs from clang's build)\n%-10s %8s",
                kRuns, "kernel", "clang");
    for (const char *name : kColumnNames)
        std::printf(" %8s", name);
    std::printf("\n");
    for (int k = 0; k < int(sizeof kKernelNames / sizeof *kKernelNames); ++k) {
        const std::string define = " -DKERNEL=" + std::to_string(k);
        std::string clangOne = "cd " + dir + " && clang --target=i686-pc-windows-msvc -mno-sse -O2" + define +
                               " -c k.c -o ck.obj && lld-link /nologo /entry:mainCRTStartup /subsystem:console " +
                               "/nodefaultlib /safeseh:no /out:ck.exe ck.obj" + libs + " > /dev/null 2>&1";
        Reading clang;
        if (std::system(clangOne.c_str()) == 0)
            clang = RunBest(dir, "ck.exe", kRuns);
        if (clang.seconds <= 0) {
            std::printf("%-10s clang's build failed\n", kKernelNames[k]);
            continue;
        }
        totals[0] += clang.seconds;
        std::printf("%-10s %7.3fs", kKernelNames[k], clang.seconds);
        for (int c = 0; c < columns; ++c) {
            std::string build = "cd " + dir + " && " + qzcomp + " -c " + kColumns[c] + define + " k.c -o qk.obj && " +
                                qzlink + " -nostdlib -nodefaultlibs -subsystem console -main _mainCRTStartup " +
                                "-o qk.exe qk.obj" + libs + " > /dev/null 2>&1";
            Reading ours;
            if (std::system(build.c_str()) == 0)
                ours = RunBest(dir, "qk.exe", kRuns);
            if (ours.seconds < 0) {
                std::printf(" %8s", "failed");
                complete[c] = false;
                continue;
            }
            totals[1 + c] += ours.seconds;
            std::printf(" %7.2f%c", ours.seconds / clang.seconds, ours.checksum == clang.checksum ? ' ' : '*');
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("%-10s %7.3fs", "all", totals[0]);
    for (int c = 0; c < columns; ++c)
        if (complete[c])
            std::printf(" %7.2f ", totals[0] > 0 ? totals[1 + c] / totals[0] : 0.0);
        else
            std::printf(" %8s", "-");
    std::printf("\n");
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
