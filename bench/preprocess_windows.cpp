// Preprocesses the translation unit `#include <windows.h>` over the headers
// that Wine ships (Debian package libwine-dev) with `qzcomp -EP` and with
// `clang -E -P` under the same predefined macros and no built-in ones,
// several times each, and prints the median times, their ratio and the peak
// resident sizes. The qzcomp used is the one built beside this program, or
// the one named as the first argument.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "bench/BenchSupport.h"

namespace {

const char *const kWine = "/usr/include/wine/wine";
const char *const kMacros = "-D_MSC_VER=1300 -D_M_IX86=500 -D_WIN32 -D__i386__";
constexpr int kRuns = 15;

}  // namespace

int main(int argc, char **argv)
{
    struct stat info {};
    if (::stat(kWine, &info) != 0) {
        std::fprintf(stderr, "the Wine headers are missing (%s; Debian package libwine-dev)\n", kWine);
        return 1;
    }
    std::string qzcomp = argc > 1 ? argv[1] : bench::OwnDirectory() + "/../qzcomp";
    char dir[] = "/tmp/qzbenchXXXXXX";
    if (!::mkdtemp(dir)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string source = std::string(dir) + "/w.c";
    std::FILE *f = std::fopen(source.c_str(), "w");
    if (!f) {
        std::perror(source.c_str());
        return 1;
    }
    std::fputs("#include <windows.h>\n", f);
    std::fclose(f);
    std::string paths = std::string("-I") + kWine + "/msvcrt -I" + kWine + "/windows";
    bench::Measure ours = bench::MeasureCommand(
        "'" + qzcomp + "' -EP " + kMacros + " -I- " + paths + " '" + source + "' > /dev/null", kRuns);
    // -undef and -nostdinc leave clang with the same macros and folders.
    bench::Measure peer = bench::MeasureCommand(
        std::string("clang -E -P -undef -nostdinc ") + kMacros + " " + paths + " '" + source + "' > /dev/null", kRuns);
    std::printf("preprocess windows.h (median of %d): qzcomp -EP %.3f s, clang -E -P %.3f s, ratio %.2f; "
                "peak resident %ld KB against %ld KB, ratio %.2f\n",
                kRuns, ours.seconds, peer.seconds, ours.seconds / peer.seconds, ours.peakKB, peer.peakKB,
                static_cast<double>(ours.peakKB) / static_cast<double>(peer.peakKB));
    std::remove(source.c_str());
    ::rmdir(dir);
    return 0;
}
