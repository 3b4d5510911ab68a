// Doubles each input of the option reader, the compiler and the linker and
// prints how the time grew (linear work doubles it): the -D options of one
// compile (100,000 and 200,000), the size of one source (2,000 and 4,000
// functions), the member-pointer template arguments of one class deep in
// bases (300 and 600 of each kind), the invocation lines after a macro
// argument list left open to the end of the file (200,000 and 400,000), the
// statements of one function (2,000 and 4,000, at -O0, -O2 and -O4, with the
// peak memory too) and the objects of one link (1,501 and 3,002). Median of
// several runs each.
// Usage: bench_growth [folder of qzcomp and qzlink].
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/BenchSupport.h"

using bench::MeasureCommand;
using bench::OwnDirectory;

namespace {

const int kRuns = 5;

void WriteSource(const std::string &path, int functions)
{
    std::ofstream c(path);
    c << "int table[256];\nstatic int counter;\n";
    for (int i = 0; i < functions; ++i) {
        c << "int f" << i << "(int a, int b, int *p)\n{\n    int i, s = " << i << ";\n"
          << "    for (i = 0; i < a; i++) {\n        s += p[i & 15] * " << (i % 13 + 1) << ";\n"
          << "        if (s > b)\n            s -= b >> 1;\n    }\n"
          << "    switch (s & 7) {\n    case 0: s += table[a & 255]; break;\n"
          << "    case 1: s ^= b; break;\n    default: counter++;\n    }\n";
        if (i > 0)
            c << "    s += f" << i - 1 << "(a - 1, s, p);\n";
        c << "    return s;\n}\n";
    }
}

// One function of `statements` locals, each computed from the two before
// it and tested: generated code (parsers, state machines, unrolled tables)
// puts that much in one body, where every local and every store to the
// array is in scope, live or reaching at once.
void WriteLongFunction(const std::string &path, int statements)
{
    std::ofstream c(path);
    c << "int g[64];\nint f(int k)\n{\n    int x0 = k, x1 = k + 1;\n";
    for (int i = 2; i < statements + 2; ++i)
        c << "    int x" << i << " = x" << i - 1 << " * k + x" << i - 2 << " ^ g[" << i % 64 << "];\n"
          << "    if (x" << i << " & 1)\n        g[" << i * 7 % 64 << "] += x" << i << ";\n";
    c << "    return x" << statements + 1 << ";\n}\n";
}

// A class on a chain of 100 classes of two bases each, with `members`
// data members and virtual functions, each the argument of an instance.
void WriteMemberPointerArgs(const std::string &path, int members)
{
    std::ofstream c(path);
    c << "struct C0 { int m0; virtual int f0(); };\n";
    for (int i = 1; i < 100; ++i)
        c << "struct B" << i << " { int b; virtual int h" << i << "(); };\nstruct C" << i << " : C" << i - 1 << ", B"
          << i << " { int m" << i << "; virtual int f" << i << "(); };\n";
    c << "struct D : C99 {\n";
    for (int j = 0; j < members; ++j)
        c << "    int d" << j << "; virtual int v" << j << "();\n";
    c << "};\ntemplate <int (D::*F)()> struct P { static int n() { return 1; } };\n"
      << "template <int D::*M> struct Q { static int n() { return 1; } };\nint use()\n{\n    return 0";
    for (int j = 0; j < members; ++j)
        c << "\n        + P<&D::v" << j << ">::n() + Q<&D::d" << j << ">::n()";
    c << ";\n}\n";
}

// A macro whose argument list the file never closes, then `lines` lines
// that invoke it again: all of them are collected into the open list.
void WriteCutOffInvocations(const std::string &path, int lines)
{
    std::ofstream c(path);
    c << "#define TN(n) memset (  n; dst, n); check (dst, src, n); }\n#define T(n) TN ((n1TN TN (28;\n";
    for (int i = 0; i < lines; ++i)
        c << "    T (" << i << ");\n";
}

void Report(const char *what, int small, int large, double smallTime, double largeTime)
{
    std::printf("%s: %d -> %d, %.3fs -> %.3fs, time ratio %.2f\n", what, small, large, smallTime, largeTime,
                largeTime / smallTime);
}

void ReportWithMemory(const char *what, int small, int large, const bench::Measure &a, const bench::Measure &b)
{
    std::printf("%s: %d -> %d, %.3fs -> %.3fs, time ratio %.2f, peak %ld KB -> %ld KB, memory ratio %.2f\n", what,
                small, large, a.seconds, b.seconds, b.seconds / a.seconds, a.peakKB, b.peakKB,
                static_cast<double>(b.peakKB) / static_cast<double>(a.peakKB));
}

std::string MakeDirectory()
{
    char work[] = "/tmp/qz-bench-growth-XXXXXX";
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
    std::string qzcomp = bin + "/qzcomp", qzlink = bin + "/qzlink";
    std::string quiet = " > /dev/null 2>&1";
    std::printf("median of %d runs\n", kRuns);

    std::string dir = MakeDirectory();
    std::ofstream(dir + "/s.c") << "int main(void) { return MACRO_7; }\n";
    double t[2];
    for (int k = 0; k < 2; ++k) {
        int count = 100000 << k;
        bench::WriteDefines(dir + "/d.rsp", count);
        t[k] = MeasureCommand("cd " + dir + " && " + qzcomp + " -c s.c -o s.obj @d.rsp" + quiet, kRuns).seconds;
    }
    Report("-D options", 100000, 200000, t[0], t[1]);

    for (int k = 0; k < 2; ++k) {
        WriteSource(dir + "/big.c", 2000 << k);
        t[k] = MeasureCommand("cd " + dir + " && " + qzcomp + " -c -O0 big.c -o big.obj" + quiet, kRuns).seconds;
    }
    Report("source functions", 2000, 4000, t[0], t[1]);

    for (int k = 0; k < 2; ++k) {
        WriteMemberPointerArgs(dir + "/args.cpp", 300 << k);
        t[k] = MeasureCommand("cd " + dir + " && " + qzcomp + " -c -mangling ms args.cpp -o args.obj" + quiet, kRuns)
                   .seconds;
    }
    Report("member-pointer arguments", 300, 600, t[0], t[1]);

    for (int k = 0; k < 2; ++k) {
        WriteCutOffInvocations(dir + "/open.c", 200000 << k);
        t[k] = MeasureCommand("cd " + dir + " && " + qzcomp + " -E open.c" + quiet, kRuns).seconds;
    }
    Report("invocations in an open argument list", 200000, 400000, t[0], t[1]);

    for (const char *level : {"-O0", "-O2", "-O4"}) {
        bench::Measure m[2];
        for (int k = 0; k < 2; ++k) {
            WriteLongFunction(dir + "/long.cpp", 2000 << k);
            m[k] =
                MeasureCommand("cd " + dir + " && " + qzcomp + " -c " + level + " long.cpp -o long.obj" + quiet, kRuns);
        }
        ReportWithMemory((std::string("one function's statements ") + level).c_str(), 2000, 4000, m[0], m[1]);
    }
    std::system(("rm -rf " + dir).c_str());

    for (int k = 0; k < 2; ++k) {
        std::string link = MakeDirectory();
        std::string direct, libs;
        if (!bench::MakeLinkInputs(link, 1501 << k, 4, direct, libs))
            return 1;
        t[k] = MeasureCommand(bench::QzlinkCommand(qzlink, link, direct + libs), kRuns).seconds;
        std::system(("rm -rf " + link).c_str());
    }
    Report("linked objects", 1501, 3002, t[0], t[1]);
    return 0;
}
