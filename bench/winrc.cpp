// Writes a large resource script (thousands of string-table entries and
// RCDATA blocks), compiles it with qzwinrc and with llvm-rc, and prints the
// ratio of the two times. Usage: bench_winrc [path to qzwinrc].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/BenchSupport.h"

using bench::OwnDirectory;
using bench::TimeCommand;

int main(int argc, char **argv)
{
    std::string qzwinrc = argc > 1 ? argv[1] : OwnDirectory() + "/../qzwinrc";
    char dirTemplate[] = "/tmp/qz-bench-winrc-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string dir = dirTemplate;
    {
        std::ofstream script(dir + "/big.rc", std::ios::binary);
        script << "STRINGTABLE\nBEGIN\n";
        for (int i = 0; i < 20000; ++i)
            script << "  " << i << ", \"string number " << i << " of the benchmark table\"\n";
        script << "END\n";
        for (int i = 0; i < 5000; ++i) {
            script << "data" << i << " RCDATA\nBEGIN\n  \"block " << i << "\", " << i << ", " << i * 7 << "L";
            for (int k = 0; k < 20; ++k)
                script << ", " << (i + k) % 65536;
            script << "\nEND\n";
        }
    }
    std::string quiet = " > /dev/null 2>&1";
    double ours = TimeCommand("cd " + dir + " && " + qzwinrc + " -o big.res big.rc" + quiet, 5);
    double theirs = TimeCommand("cd " + dir + " && llvm-rc -fo big.l.res big.rc" + quiet, 5);
    std::printf("qzwinrc %.3f s, llvm-rc %.3f s, ratio qzwinrc/llvm-rc %.2f\n", ours, theirs, ours / theirs);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
