// What the benchmarks that time whole commands share.
#pragma once

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace bench {

// The best of `runs` timings of a command, in seconds; a failing command
// ends the benchmark.
inline double TimeCommand(const std::string &command, int runs)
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

// The folder of the running benchmark, where the built programs sit one
// level up.
inline std::string OwnDirectory()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = 0;
    std::string s(path);
    return s.substr(0, s.find_last_of('/'));
}

}  // namespace bench
