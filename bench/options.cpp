// Compiles one small source with 100,000 -D options from a response file
// (or as many as told) with qzcomp -c and with clang -fsyntax-only, and
// prints the median times, their ratio and the peak resident sizes; then
// the same with four times the options, and how our time grew.
// Usage: bench_options [path to qzcomp] [options].
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/BenchSupport.h"

using bench::Measure;
using bench::MeasureCommand;
using bench::OwnDirectory;

namespace {

struct Row {
    Measure ours;
    Measure clang;
};

Row MeasureRow(const std::string &qzcomp, const std::string &dir, int count, int runs)
{
    std::string file = "d" + std::to_string(count) + ".rsp";
    bench::WriteDefines(dir + "/" + file, count);
    std::string quiet = " > /dev/null 2>&1";
    Row row;
    row.ours = MeasureCommand("cd " + dir + " && " + qzcomp + " -c s.c -o s.obj @" + file + quiet, runs);
    row.clang = MeasureCommand(
        "cd " + dir + " && clang --target=i686-pc-windows-msvc -fsyntax-only s.c @" + file + quiet, runs);
    std::printf("%d options: qzcomp %.3fs, clang -fsyntax-only %.3fs, ratio %.2f; "
                "peak resident %ld KB against %ld KB, ratio %.2f\n",
                count, row.ours.seconds, row.clang.seconds, row.ours.seconds / row.clang.seconds, row.ours.peakKB,
                row.clang.peakKB, static_cast<double>(row.ours.peakKB) / static_cast<double>(row.clang.peakKB));
    return row;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string qzcomp = argc > 1 ? argv[1] : OwnDirectory() + "/../qzcomp";
    int count = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int runs = 5;
    char work[] = "/tmp/qz-bench-options-XXXXXX";
    if (!mkdtemp(work))
        return 1;
    std::string dir = work;
    std::ofstream(dir + "/s.c") << "int main(void) { return MACRO_7; }\n";
    std::printf("median of %d runs\n", runs);
    Row base = MeasureRow(qzcomp, dir, count, runs);
    Row four = MeasureRow(qzcomp, dir, 4 * count, runs);
    std::printf("4x the options: qzcomp time x%.2f, clang time x%.2f\n", four.ours.seconds / base.ours.seconds,
                four.clang.seconds / base.clang.seconds);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
