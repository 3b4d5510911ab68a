// Writes a large resource script (thousands of string-table entries and
// RCDATA blocks), compiles it with qzwinrc and with llvm-rc, and prints the
// ratio of the two times. Usage: bench_winrc [path to qzwinrc].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <limits.h>
#include <unistd.h>

namespace {

double TimeCommand(const std::string& command, int runs)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "failed: %s\n", command.c_str());
            std::exit(1);
        }
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (t < best)
            best = t;
    }
    return best;
}

std::string OwnDirectory()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = 0;
    std::string s(path);
    return s.substr(0, s.find_last_of('/'));
}

}  // namespace

int main(int argc, char** argv)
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
