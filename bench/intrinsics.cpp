// Times the functions qzcomp expands in line: a Windows program that times
// itself (QueryPerformanceCounter) over fixed-size memcpy and memset, strlen
// and strcmp on literals, abs and sqrt is built by qzcomp with intrinsics,
// by qzcomp with plain msvcrt calls and by clang -O2, linked with the test
// runtime and run under Wine; prints intrinsics/msvcrt-calls and
// intrinsics/clang -O2. Usage: bench_intrinsics [path to the build folder].
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/BenchSupport.h"

using bench::OwnDirectory;

namespace {

// Builds one C benchmark program three ways and compares how long each copy reports its own loop
// took. main compiles the shared runtime objects once, passes the same source through qzcomp twice
// with different flags and through clang once, then runs the three executables. Each step relies
// on files written by the step before it in one temporary directory, so Require ends the process
// at the first failure. The program text stores its results in volatile variables so that a
// compiler can't drop the work being timed.
const char *kProgram = R"(#include <string.h>
#include <stdlib.h>
#include <math.h>
int printf(const char *, ...);
__declspec(dllimport) int __stdcall QueryPerformanceCounter(long long *);
__declspec(dllimport) int __stdcall QueryPerformanceFrequency(long long *);

static char src[64] = "a block of sixty-four bytes that the loop copies again and again", dst[64];
static volatile int sink;
static volatile double dsink;

int main(void)
{
    long long start, end, frequency;
    int sum = 0;
    double d = 0;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < 2000000; ++i) {
        memcpy(dst, src, 64);
        dst[i & 63] = (char)i;
        memset(src + 32, i, 16);
        sum += (int)strlen("a literal of some length") + strcmp(dst, "a block");
        sum += abs(sum - i);
        d += sqrt((double)(i & 1023));
        sink = sum;
    }
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    dsink = d;
    printf("%.6f\n", (double)(end - start) / (double)frequency);
    return 0;
}
)";

// Returns what the command wrote to standard output, or an empty string if it couldn't be started
// or exited with a non-zero status. Partial output of a failed command is discarded, so a caller
// need only test for empty.
std::string Run(const std::string &command)
{
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        if (pclose(p) != 0)
            out.clear();
    }
    return out;
}

void Require(bool ok, const std::string &what)
{
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    std::string build = argc > 1 ? argv[1] : OwnDirectory() + "/..";
    // The argument relocates only qzcomp and qzlink; headers and runtime sources still come from
    // the source tree.
    std::string source = QZ_SOURCE_DIR_TEXT;
    char dirTemplate[] = "/tmp/qz-bench-intrinsics-XXXXXX";
    Require(mkdtemp(dirTemplate) != nullptr, "mkdtemp");
    std::string dir = dirTemplate, include = source + "/tests/qzcomp/intrinsics/include";
    std::ofstream(dir + "/bench.c", std::ios::binary) << kProgram;
    std::string quiet = " > /dev/null 2>&1", mingw = "/usr/i686-w64-mingw32/lib";
    std::string runtime;
    // All three programs link these same objects, so a difference in time comes from the code
    // built from bench.c and not from the runtime. The object name keeps the source extension:
    // start.c gives start.c.obj.
    for (const char *file : {"start.c", "stack_alloc.s", "longlong.c", "clear.c", "x87.s"}) {
        std::string obj = dir + "/" + file + ".obj";
        Require(std::system(("clang --target=i686-pc-windows-msvc -c " + source + "/tests/runtime/" + file + " -o " +
                             obj + quiet)
                                .c_str()) == 0,
                file);
        runtime += " " + obj;
    }
    runtime += " " + mingw + "/libmsvcrt.a " + mingw + "/libkernel32.a";
    // The stem names both the object and the executable, so the second build doesn't overwrite the
    // first: "calls" gives calls.obj and calls.exe.
    auto qz = [&](const std::string &stem, const std::string &flags) {
        std::string obj = dir + "/" + stem + ".obj", exe = dir + "/" + stem + ".exe";
        Require(std::system((build + "/qzcomp -c -dialect c99 " + flags + " -i- -i " + include + " " + dir +
                             "/bench.c -o " + obj + quiet)
                                .c_str()) == 0,
                "qzcomp " + flags);
        Require(std::system((build + "/qzlink -nostdlib -nodefaultlibs -subsystem console -main _mainCRTStartup -o " +
                             exe + " " + obj + runtime + quiet)
                                .c_str()) == 0,
                "qzlink");
        return exe;
    };
    std::string expanded = qz("expanded", "-opt intrinsics"), calls = qz("calls", "");
    std::string clangObj = dir + "/clang.obj", clangExe = dir + "/clang.exe";
    // The same include folder as for qzcomp, with the standard ones shut out, gives the compilers
    // the same declarations. Without SSE, clang has to do the double arithmetic on the x87 unit.
    Require(std::system(("clang --target=i686-pc-windows-msvc -O2 -mno-sse -nostdinc -I" + include + " -c " + dir +
                         "/bench.c -o " + clangObj + quiet)
                            .c_str()) == 0,
            "clang");
    Require(std::system(("lld-link /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib /safeseh:no /out:" +
                         clangExe + " " + clangObj + runtime + quiet)
                            .c_str()) == 0,
            "lld-link");
    // Wine's own messages go to standard error and are dropped, leaving just the printed number
    // for atof. An empty result stops here instead of turning into a time of zero.
    auto seconds = [&](const std::string &exe) {
        std::string out = Run("wine " + exe + " 2>/dev/null");
        Require(!out.empty(), "running " + exe);
        return std::atof(out.c_str());
    };
    double a = seconds(expanded), b = seconds(calls), c = seconds(clangExe);
    std::printf("intrinsics %.3f s, msvcrt calls %.3f s, clang -O2 %.3f s\n", a, b, c);
    // Below 1 means the intrinsics build was faster: 0.2 s against 0.5 s prints 0.40.
    std::printf("ratio intrinsics/msvcrt-calls %.2f, intrinsics/clang -O2 %.2f\n", a / b, a / c);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
