// Generates a few thousand objects with clang and a few libraries of them,
// links them with qzlink and with lld-link (single-threaded and with its
// default threads), and prints the ratios of the times.
// Usage: bench_link [path to qzlink] [objects].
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
    std::string qzlink = argc > 1 ? argv[1] : OwnDirectory() + "/../qzlink";
    int objects = argc > 2 ? std::atoi(argv[2]) : 3000;
    const int libraries = 4;
    char work[] = "/tmp/qz-bench-link-XXXXXX";
    if (!mkdtemp(work))
        return 1;
    std::string dir = work;
    // Each source defines functions and data and calls the next one, so
    // every object is reached from the entry point.
    for (int i = 0; i < objects; i++) {
        std::ofstream out(dir + "/m" + std::to_string(i) + ".c");
        out << "extern int f" << (i + 1) % objects << "(int);\nint d" << i << "[16] = {" << i << "};\n"
            << "static int g(int x) { return x * " << i << " + d" << i << "[x & 15]; }\n"
            << "int f" << i << "(int x) { return x > 0 ? f" << (i + 1) % objects << "(x - 1) + g(x) : 0; }\n";
        if (i == 0)
            out << "int mainCRTStartup(void) { return f0(3); }\n";
    }
    std::string compile = "cd " + dir + " && ls m*.c | xargs -P 8 -n 64 clang --target=i686-pc-windows-msvc -O1 -c"
                          " && for f in m*.o; do mv \"$f\" \"${f%.o}.obj\"; done";
    if (std::system(compile.c_str()) != 0)
        return 1;
    std::string direct, libs;
    int perLibrary = objects / 2 / libraries;
    for (int l = 0; l < libraries; l++) {
        std::string members;
        for (int i = objects / 2 + l * perLibrary; i < objects / 2 + (l + 1) * perLibrary; i++)
            members += " m" + std::to_string(i) + ".obj";
        std::string make = "cd " + dir + " && llvm-lib /out:l" + std::to_string(l) + ".lib" + members;
        if (std::system(make.c_str()) != 0)
            return 1;
        libs += " l" + std::to_string(l) + ".lib";
    }
    for (int i = 0; i < objects / 2; i++)
        direct += " m" + std::to_string(i) + ".obj";
    for (int i = objects / 2 + libraries * perLibrary; i < objects; i++)
        direct += " m" + std::to_string(i) + ".obj";
    std::ofstream(dir + "/files.rsp") << direct << libs << "\n";
    std::string ours = "cd " + dir + " && " + qzlink +
                       " -nostdlib -nodefaultlibs -subsystem console -o q.exe" + direct + libs + " > /dev/null";
    std::string lld = "cd " + dir + " && lld-link /nodefaultlib /subsystem:console /entry:mainCRTStartup"
                      " /out:l.exe @files.rsp";
    double q = TimeCommand(ours, 3);
    double one = TimeCommand(lld + " /threads:1", 3);
    double many = TimeCommand(lld, 3);
    std::printf("objects %d, libraries %d\n", objects, libraries);
    std::printf("qzlink %.3fs, lld-link /threads:1 %.3fs, lld-link %.3fs\n", q, one, many);
    std::printf("ratio qzlink/lld-link(threads:1) %.2f, qzlink/lld-link %.2f\n", q / one, q / many);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
