// Generates small objects with clang (1,501 unless told otherwise) and a few
// libraries of them, links them with qzlink and with lld-link
// (single-threaded and with its default threads), and prints the median
// times, the ratios and the peak resident sizes.
// Usage: bench_link [path to qzlink] [objects].
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "bench/BenchSupport.h"

using bench::Measure;
using bench::MeasureCommand;
using bench::OwnDirectory;

int main(int argc, char **argv)
{
    std::string qzlink = argc > 1 ? argv[1] : OwnDirectory() + "/../qzlink";
    int objects = argc > 2 ? std::atoi(argv[2]) : 1501;
    const int libraries = 4;
    const int runs = 7;
    char work[] = "/tmp/qz-bench-link-XXXXXX";
    if (!mkdtemp(work))
        return 1;
    std::string dir = work;
    std::string direct, libs;
    if (!bench::MakeLinkInputs(dir, objects, libraries, direct, libs))
        return 1;
    std::string lld = bench::LldLinkCommand(dir, direct + libs, "");
    Measure q = MeasureCommand(bench::QzlinkCommand(qzlink, dir, direct + libs), runs);
    Measure one = MeasureCommand(lld + " /threads:1", runs);
    Measure many = MeasureCommand(lld, runs);
    std::printf("objects %d, libraries %d, median of %d runs\n", objects, libraries, runs);
    std::printf("qzlink %.3fs, lld-link /threads:1 %.3fs, lld-link %.3fs\n", q.seconds, one.seconds, many.seconds);
    std::printf("ratio qzlink/lld-link(threads:1) %.2f, qzlink/lld-link %.2f\n", q.seconds / one.seconds,
                q.seconds / many.seconds);
    std::printf("peak resident qzlink %ld KB, lld-link /threads:1 %ld KB, ratio %.2f\n", q.peakKB, one.peakKB,
                static_cast<double>(q.peakKB) / static_cast<double>(one.peakKB));
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
