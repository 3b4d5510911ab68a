// What the benchmarks that time whole commands share.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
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

// One command measured several times: the median time in seconds, the
// largest peak resident size (KB) of the command's processes, and the median
// processor time (user and system) they took, which a busy machine changes
// less than the time on the clock.
struct Measure {
    double seconds;
    long peakKB;
    double cpuSeconds;
};

inline Measure MeasureCommand(const std::string &command, int runs)
{
    std::vector<double> times, cpu;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            std::exit(1);
        }
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        // wait4 reports the largest resident size of the shell and of every
        // process it waited for.
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "failed: %s\n", command.c_str());
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peak = std::max(peak, static_cast<long>(usage.ru_maxrss));
        cpu.push_back(double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    return {times[times.size() / 2], peak, cpu[cpu.size() / 2]};
}

// A response file of `count` macro definitions, one a line.
inline void WriteDefines(const std::string &path, int count)
{
    std::ofstream out(path);
    for (int i = 0; i < count; ++i)
        out << "-DMACRO_" << i << "=" << i << "\n";
}

// `objects` small C sources, each defining a function and data and calling
// the next one so that every object is reached from the entry point,
// compiled by clang into objects m0.obj ... in `dir`. The first half is
// linked directly, the second half from `libraries` archives; `direct` and
// `libs` get the names for the command line.
inline bool MakeLinkInputs(const std::string &dir, int objects, int libraries, std::string &direct, std::string &libs)
{
    for (int i = 0; i < objects; i++) {
        std::ofstream out(dir + "/m" + std::to_string(i) + ".c");
        out << "extern int f" << (i + 1) % objects << "(int);\nint d" << i << "[16] = {" << i << "};\n"
            << "static int g(int x) { return x * " << i << " + d" << i << "[x & 15]; }\n"
            << "int f" << i << "(int x) { return x > 0 ? f" << (i + 1) % objects << "(x - 1) + g(x) : 0; }\n";
        if (i == 0)
            out << "int mainCRTStartup(void) { return f0(3); }\n";
    }
    std::string compile = "cd " + dir +
                          " && ls m*.c | xargs -P 8 -n 64 clang --target=i686-pc-windows-msvc -O1 -c"
                          " && for f in m*.o; do mv \"$f\" \"${f%.o}.obj\"; done";
    if (std::system(compile.c_str()) != 0)
        return false;
    direct.clear();
    libs.clear();
    int perLibrary = libraries ? objects / 2 / libraries : 0;
    for (int l = 0; l < libraries; l++) {
        std::string members;
        for (int i = objects / 2 + l * perLibrary; i < objects / 2 + (l + 1) * perLibrary; i++)
            members += " m" + std::to_string(i) + ".obj";
        std::string make = "cd " + dir + " && llvm-lib /out:l" + std::to_string(l) + ".lib" + members;
        if (std::system(make.c_str()) != 0)
            return false;
        libs += " l" + std::to_string(l) + ".lib";
    }
    for (int i = 0; i < objects / 2; i++)
        direct += " m" + std::to_string(i) + ".obj";
    for (int i = objects / 2 + libraries * perLibrary; i < objects; i++)
        direct += " m" + std::to_string(i) + ".obj";
    return true;
}

// The command lines linking what MakeLinkInputs made: qzlink, and lld-link
// with the same inputs from a response file.
inline std::string QzlinkCommand(const std::string &qzlink, const std::string &dir, const std::string &inputs)
{
    return "cd " + dir + " && " + qzlink + " -nostdlib -nodefaultlibs -subsystem console -o q.exe" + inputs +
           " > /dev/null";
}

inline std::string LldLinkCommand(const std::string &dir, const std::string &inputs, const std::string &extra)
{
    std::ofstream(dir + "/files.rsp") << inputs << "\n";
    return "cd " + dir + " && lld-link /nodefaultlib /subsystem:console /entry:mainCRTStartup /out:l.exe @files.rsp" +
           extra;
}

}  // namespace bench
