// Benchmark: qzunmangle against llvm-undname on the same list of a million
// decorated names, both reading standard input. Prints both times and the
// ratio (ours / theirs; below 1 means we are faster).
//
//   bench_unmangle [path/to/qzunmangle] [path/to/llvm-undname] [count]

#include "BackEnd/x86/Linker/UnmangleX86.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A deterministic mix of the kinds of names real objects hold: functions
// and member functions with parameter lists, templates, data, operators,
// constructors, virtual tables.
class NameMaker {
public:
    std::string Next() {
        switch (Pick(10)) {
        case 0: return "?" + Ident("global") + Scope() + "@3" + DataType() + "A";
        case 1: return "?" + Ident("value") + "@" + Class() + "@2" + DataType() + "A";
        case 2: return "??0" + Class() + "@QAE@" + Params() + "Z";
        case 3: return "??1" + Class() + "@UAE@XZ";
        case 4: return "??_7" + Class() + "@6B@";
        case 5: return "??4" + Class() + "@QAEAAV0@ABV0@@Z";
        case 6: return "?" + Ident("method") + "@" + Class() + "@Q" + "BE" + DataType() + Params() + "Z";
        case 7: return "?" + Ident("get") + "@?$" + Ident("Box") + "@" + DataType() + "@@QAE" + DataType() + "XZ";
        default: return "?" + Ident("function") + Scope() + "@YA" + DataType() + Params() + "Z";
        }
    }

private:
    std::mt19937 fRandom{20071106};

    unsigned Pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(fRandom); }
    std::string Ident(const char *stem) { return stem + std::to_string(Pick(500)); }
    std::string Scope() {
        std::string s;
        for (unsigned i = Pick(3); i > 0; --i) s += "@" + Ident("ns");
        return s + "@";
    }
    std::string Class() { return Ident("Class") + (Pick(3) == 0 ? "@" + Ident("outer") : std::string()) + "@"; }
    std::string DataType() {
        static const char *const kTypes[] = {"H", "I", "D", "E", "N", "M", "_N", "_J", "PAH", "PBD", "AAH", "ABH",
                                             "PAX", "PAPAD", "QAH"};
        switch (Pick(6)) {
        case 0: return "PAV" + Class() + "@";
        case 1: return "V?$" + Ident("vector") + "@H@@";
        case 2: return "P6AHH@Z";
        default: return kTypes[Pick(sizeof kTypes / sizeof kTypes[0])];
        }
    }
    std::string Params() {
        unsigned n = Pick(5);
        if (n == 0) return "X";
        std::string s;
        for (unsigned i = 0; i < n; ++i) s += DataType();
        return s + "@";
    }
};

double TimeCommand(const std::string &command) {
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) std::fprintf(stderr, "bench_unmangle: '%s' exited with %d\n", command.c_str(), status);
    return seconds;
}

std::string OwnDirectory() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/'));
}

} // namespace

int main(int argc, char **argv) {
    std::string ours = argc > 1 ? argv[1] : OwnDirectory() + "/../qzunmangle";
    std::string theirs = argc > 2 ? argv[2] : "llvm-undname";
    long count = argc > 3 ? std::atol(argv[3]) : 1000000;

    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    NameMaker maker;
    for (long i = 0; i < count; ++i) names.push_back(maker.Next());

    char path[] = "/tmp/qz-bench-unmangle-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        std::perror("bench_unmangle: mkstemp");
        return 1;
    }
    close(fd);
    {
        std::ofstream out(path);
        for (const std::string &n : names) out << n << '\n';
    }

    // In-process, for reference: the parser alone.
    char buffer[8192];
    long readable = 0;
    auto start = std::chrono::steady_clock::now();
    for (const std::string &n : names)
        readable += UnmangleX86_UnmangleSymbol(n.c_str(), buffer, sizeof buffer, false, false, true) != nullptr;
    double inProcess = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    double ourTime = TimeCommand(ours + " < " + path + " > /dev/null");
    double theirTime = TimeCommand(theirs + " < " + path + " > /dev/null 2>&1");
    unlink(path);

    std::printf("names:            %ld (%ld readable)\n", count, readable);
    std::printf("parser in-process %.3f s\n", inProcess);
    std::printf("qzunmangle        %.3f s\n", ourTime);
    std::printf("llvm-undname      %.3f s\n", theirTime);
    std::printf("ratio             %.3f (qzunmangle / llvm-undname)\n", theirTime > 0 ? ourTime / theirTime : 0.0);
    return 0;
}
