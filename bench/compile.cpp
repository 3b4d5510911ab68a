// Compiles a large C file of its own (thousands of functions with loops,
// arrays, switches and calls) and Lua's lvm.c (macro-heavy real code, from
// the corpus .ci/setup fetches) to objects with qzcomp -c at -O0, with tcc -c
// and with clang -O0 -c for the same target, and prints the ratios of the
// times and of the peak resident sizes, and the peak resident sizes of an
// empty unit; then a C++ unit of many small inline members called in chains,
// at -inline auto against clang -O1.
// Usage: bench_compile [path to qzcomp].
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/BenchSupport.h"

using bench::MeasureCommand;
using bench::OwnDirectory;
using bench::TimeCommand;

int main(int argc, char **argv)
{
    std::string qzcomp = argc > 1 ? argv[1] : OwnDirectory() + "/../qzcomp";
    char dirTemplate[] = "/tmp/qz-bench-compile-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string dir = dirTemplate;
    {
        std::ofstream c(dir + "/big.c", std::ios::binary);
        c << "int table[256];\nstatic int counter;\n";
        for (int i = 0; i < 4000; ++i) {
            c << "int f" << i << "(int a, int b, int *p)\n{\n    int i, s = " << i << ";\n"
              << "    for (i = 0; i < a; i++) {\n        s += p[i & 15] * " << (i % 13 + 1) << ";\n"
              << "        if (s > b)\n            s -= b >> 1;\n    }\n"
              << "    switch (s & 7) {\n    case 0: s += table[a & 255]; break;\n"
              << "    case 1: s ^= b; break;\n    case 3: s = s / 7 + s % 5; break;\n"
              << "    default: counter++;\n    }\n";
            if (i > 0)
                c << "    s += f" << i - 1 << "(a - 1, s, p);\n";
            c << "    return s;\n}\n";
        }
    }
    {
        // Small inline members, each calling the next ones: every call is
        // expanded, and expanded bodies call further members.
        std::ofstream cc(dir + "/chains.cc", std::ios::binary);
        for (int k = 0; k < 300; ++k) {
            cc << "struct V" << k << " {\n    int x, y;\n";
            for (int m = 0; m < 8; ++m) {
                cc << "    int m" << m << "(int a) const { return ";
                if (m == 0)
                    cc << "x * a + y;";
                else
                    cc << "m" << m - 1 << "(a + " << m << ") + (a > " << m << " ? y : x);";
                cc << " }\n";
            }
            cc << "    V" << k << " &scale(int s) { x *= s; y += s; return *this; }\n};\n";
            cc << "int use" << k << "(V" << k << " &v, int n) {\n    int s = 0;\n"
               << "    for (int i = 0; i < n; ++i)\n        s += v.scale(i).scale(2).m7(i) - v.m3(s);\n"
               << "    return s;\n}\n";
        }
    }
    std::string quiet = " > /dev/null 2>&1";
    double ours = TimeCommand("cd " + dir + " && " + qzcomp + " -c -O0 big.c -o big.obj" + quiet, 3);
    double clang =
        TimeCommand("cd " + dir + " && clang --target=i686-pc-windows-msvc -O0 -c big.c -o big.clang.obj" + quiet, 3);
    std::printf("qzcomp %.3f s, clang -O0 %.3f s, ratio qzcomp/clang %.2f\n", ours, clang, ours / clang);
    if (std::system("command -v tcc > /dev/null 2>&1") == 0) {
        double tcc = TimeCommand("cd " + dir + " && tcc -c big.c -o big.tcc.o" + quiet, 3);
        std::printf("tcc %.3f s, ratio qzcomp/tcc %.2f\n", tcc, ours / tcc);
    } else {
        std::printf("tcc is not installed (.ci/setup installs it): no ratio against it\n");
    }
    // Lua's virtual machine: its include paths as the Lua test builds it,
    // tcc with its own headers and _WIN32 for the same configuration.
    std::string lua;
    for (const auto &entry : std::filesystem::directory_iterator("/var/cache/qz-corpus"))
        if (entry.path().filename().string().rfind("lua5.4-", 0) == 0)
            lua = entry.path().string() + "/src";
    if (lua.empty()) {
        std::printf("Lua's sources are missing (.ci/setup fetches them): no lvm.c row\n");
    } else if (std::system("command -v tcc > /dev/null 2>&1") != 0) {
        std::printf("tcc is not installed (.ci/setup installs it): no lvm.c row\n");
    } else {
        const std::string headers = "/usr/include/wine/wine/msvcrt";
        bench::Measure qz = MeasureCommand(
            qzcomp + " -c -O0 -lang c99 -D_MSC_VER=1300 -Dl_signalT=int -D_MSVCR_VER=0 -I" + lua + " -I- -I" + headers +
                " -I" + headers + "/../windows " + lua + "/lvm.c -o " + dir + "/lvm.obj" + quiet,
            9);
        bench::Measure tcc =
            MeasureCommand("tcc -c -D_WIN32 -I" + lua + " " + lua + "/lvm.c -o " + dir + "/lvm.o" + quiet, 9);
        std::printf("lvm.c: qzcomp %.3f s, tcc %.3f s, ratio %.2f; peak resident %ld KB against %ld KB, ratio %.2f\n",
                    qz.seconds, tcc.seconds, qz.seconds / tcc.seconds, qz.peakKB, tcc.peakKB,
                    static_cast<double>(qz.peakKB) / static_cast<double>(tcc.peakKB));
    }
    // What a compile costs before any source: the program's own pages, the
    // libraries, the pools' first blocks.
    if (std::system("command -v tcc > /dev/null 2>&1") == 0) {
        std::ofstream(dir + "/empty.c", std::ios::binary) << "\n";
        bench::Measure qz = MeasureCommand(qzcomp + " -c " + dir + "/empty.c -o " + dir + "/empty.obj" + quiet, 9);
        bench::Measure tcc = MeasureCommand("tcc -c " + dir + "/empty.c -o " + dir + "/empty.o" + quiet, 9);
        std::printf("empty unit: peak resident %ld KB against tcc's %ld KB, ratio %.2f\n", qz.peakKB, tcc.peakKB,
                    static_cast<double>(qz.peakKB) / static_cast<double>(tcc.peakKB));
    }
    double chains =
        TimeCommand("cd " + dir + " && " + qzcomp + " -c -O2 -inline auto chains.cc -o chains.obj" + quiet, 3);
    double clangChains = TimeCommand(
        "cd " + dir + " && clang --target=i686-pc-windows-msvc -O1 -c chains.cc -o chains.clang.obj" + quiet, 3);
    std::printf("inline chains: qzcomp -inline auto %.3f s, clang -O1 %.3f s, ratio %.2f\n", chains, clangChains,
                chains / clangChains);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
