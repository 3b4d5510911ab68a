// The speed of the code qzcomp makes: about ten small kernels (sieve,
// integer and double matrix products, CRC, string hashing, sort, a
// switch-driven interpreter, a float dot product, ...) in one program that
// times each kernel itself. The program is built by qzcomp (the builds below)
// and clang -O2 -mno-sse (x87 floating point, as ours), linked against the
// test runtime and msvcrt, and run once each under Wine; printed per kernel:
// the time ratios qz -O2 / clang -O2 and qz -O2 / qz -O0, then against clang
// -O2 qz -O2 without the peephole passes and qz -O3 with and without
// scheduling under each processor model; then the ratios of the .text sizes,
// the last one qz -O2 with the peephole passes to qz -O2 without them.
// Then, for the floating kernels, qz -O2 -inst sse2 against qz -O2 (x87) and
// against clang -O2 for the Pentium 4 (SSE2). Last, real programs: bzip2
// and lz4 (from the corpus cache .ci/setup fills) compressing some megabytes
// of the compiler's own sources with -9, built by qz at -O0..-O4 and by clang
// -O2, one run each: every level's processor time against clang -O2's, and
// -O2's against -O0's.
// Usage: bench_codespeed [folder of qzcomp and qzlink].
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/BenchSupport.h"

namespace {

const char *const kProgram = R"(
int printf(const char *, ...);
void *malloc(unsigned);
unsigned __stdcall GetTickCount(void);

static unsigned sink;
static int ia[64 * 64], ib[64 * 64], ic[64 * 64];
static double da[48 * 48], db[48 * 48], dc[48 * 48];
static float fa[4096], fb[4096];
static char flags[200000];
static int sorted[20000];
static char text[65536];

static void sieve(void) {
    int i, j, count = 0;
    for (i = 0; i < 200000; ++i) flags[i] = 1;
    for (i = 2; i < 200000; ++i)
        if (flags[i]) { ++count; for (j = i + i; j < 200000; j += i) flags[j] = 0; }
    sink += count;
}
static void imatmul(void) {
    int i, j, k;
    for (i = 0; i < 64; ++i)
        for (j = 0; j < 64; ++j) { int s = 0; for (k = 0; k < 64; ++k) s += ia[i * 64 + k] * ib[k * 64 + j]; ic[i * 64 + j] = s; }
    sink += ic[65];
}
static void dmatmul(void) {
    int i, j, k;
    for (i = 0; i < 48; ++i)
        for (j = 0; j < 48; ++j) { double s = 0; for (k = 0; k < 48; ++k) s += da[i * 48 + k] * db[k * 48 + j]; dc[i * 48 + j] = s; }
    sink += (unsigned)dc[49];
}
static void crc(void) {
    unsigned c = 0xFFFFFFFFu; int i, k;
    for (i = 0; i < 65536; ++i) { c ^= (unsigned char)text[i]; for (k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1))); }
    sink += c;
}
static void hashing(void) {
    unsigned h = 2166136261u; int i;
    for (i = 0; i < 65536; ++i) h = (h ^ (unsigned char)text[i]) * 16777619u;
    sink += h;
}
static void sort(void) {
    int i, j, n = 20000; unsigned x = 12345;
    for (i = 0; i < n; ++i) { x = x * 1103515245u + 12345u; sorted[i] = (int)(x >> 8); }
    for (i = 1; i < n; ++i) { int v = sorted[i]; j = i - 1; while (j >= 0 && sorted[j] > v) { sorted[j + 1] = sorted[j]; --j; } sorted[j + 1] = v; if (i > 3000) break; }
    sink += sorted[100];
}
static void interp(void) {
    static const unsigned char code[] = {0, 1, 2, 0, 3, 1, 4, 2, 5, 0, 6, 7};
    int acc = 0, x = 3, steps;
    for (steps = 0; steps < 2000000; ++steps) {
        switch (code[steps % 12]) {
        case 0: acc += x; break; case 1: x ^= acc; break; case 2: acc -= 7; break; case 3: x += 3; break;
        case 4: acc *= 3; break; case 5: x >>= 1; break; case 6: acc ^= x << 2; break; default: x = acc & 1023; break;
        }
    }
    sink += acc + x;
}
static void fdot(void) {
    float s = 0; int r, i;
    for (r = 0; r < 40; ++r) for (i = 0; i < 4096; ++i) s += fa[i] * fb[i];
    sink += (unsigned)s;
}
static void fib(void) {
    unsigned a = 0, b = 1, i;
    for (i = 0; i < 5000000; ++i) { unsigned t = a + b; a = b; b = t; }
    sink += a;
}

typedef void (*kernel)(void);
int main(void) {
    static const kernel kernels[] = {sieve, imatmul, dmatmul, crc, hashing, sort, interp, fdot, fib};
    static const char *const names[] = {"sieve", "int-matmul", "double-matmul", "crc32", "fnv-hash", "sort", "interpreter", "float-dot", "fibonacci"};
    int i, k;
    for (i = 0; i < 64 * 64; ++i) { ia[i] = i % 7 - 3; ib[i] = i % 5 + 1; }
    for (i = 0; i < 48 * 48; ++i) { da[i] = i * 0.5; db[i] = 1.0 / (i + 1); }
    for (i = 0; i < 4096; ++i) { fa[i] = i * 0.25f; fb[i] = 1.0f / (i + 1); }
    for (i = 0; i < 65536; ++i) text[i] = (char)(i * 31 + (i >> 5));
    for (k = 0; k < 9; ++k) {
        unsigned start = GetTickCount(), reps = 0;
        do { kernels[k](); ++reps; } while (GetTickCount() - start < 300);
        printf("%s %f\n", names[k], (double)(GetTickCount() - start) / reps);
    }
    return sink == 0x12345678u;
}
)";

std::string Quote(const std::string &s) { return "'" + s + "'"; }

// The command's output; a failure ends the run unless `ok` takes it.
std::string Run(const std::string &command, bool *ok = nullptr)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    bool passed = pclose(p) == 0;
    if (ok)
        *ok = passed;
    if (!passed) {
        std::fprintf(stderr, "failed: %s\n%s", command.c_str(), out.c_str());
        if (!ok)
            std::exit(1);
    }
    return out;
}

// Milliseconds per run of each kernel, from the program's own report.
std::map<std::string, double> Times(const std::string &output)
{
    std::map<std::string, double> times;
    std::istringstream in(output);
    std::string name;
    double ms;
    while (in >> name >> ms)
        times[name] = ms;
    return times;
}

// The size of the .text section of an executable.
double TextSize(const std::string &exe)
{
    std::istringstream in(Run("llvm-objdump -h " + Quote(exe)));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string index, name, size;
        if (fields >> index >> name >> size && name == ".text")
            return double(std::strtoul(size.c_str(), nullptr, 16));
    }
    return 0;
}

// Text of `size` bytes that every run makes alike: the compiler's sources,
// in name order, repeated.
std::string SampleText(const std::string &source, size_t size)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(source + "/FrontEnd/C"))
        if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::string text;
    while (text.size() < size && !files.empty())
        for (const std::string &file : files) {
            std::ifstream in(file, std::ios::binary);
            text.append(std::istreambuf_iterator<char>(in), {});
            if (text.size() >= size)
                break;
        }
    text.resize(std::min(text.size(), size));
    return text;
}

// A real program of the corpus cache that compresses the sample text.
struct RealProgram {
    const char *name;    // the row's label
    const char *prefix;  // the folder's name in the cache, before its version
    const char *probe;   // a file the unpacked sources hold
    std::vector<const char *> files;
    // The folder whose files qzcomp reads as Visual C++ 2015's (the others
    // as the real-program suite's 1300), or null. lz4's programs take
    // sprintf_s for snprintf below 2015, and msvcrt.dll lacks it; its library
    // includes intrin.h above 1300, which Wine's headers build on GCC's.
    const char *newerFolder;
    std::string defines;                // both compilers'
    std::vector<std::string> includes;  // folders of the sources, for quoted includes
    const char *arguments;              // before the input file
};

const RealProgram kRealPrograms[] = {
    {"bzip2 -9",
     "bzip2-",
     "bzlib.c",
     {"blocksort", "huffman", "crctable", "randtable", "compress", "decompress", "bzlib", "bzip2"},
     nullptr,
     "",
     {""},
     "-9 -c"},
    {"lz4 -9",
     "lz4-",
     "lib/lz4.c",
     {"lib/lz4", "lib/lz4hc", "lib/lz4frame", "lib/xxhash", "programs/lz4cli", "programs/lz4io", "programs/bench",
      "programs/datagen"},
     "programs/",
     "-DLZ4_DISABLE_DEPRECATE_WARNINGS",
     {"lib", "programs"},
     "-9 -c"},
};

// A program's sources in the corpus cache (the newest version), or "".
std::string CachedSources(const RealProgram &program)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/var/cache/qz-corpus", error))
        if (entry.path().filename().string().rfind(program.prefix, 0) == 0 &&
            std::filesystem::exists(entry.path() / program.probe))
            found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    return found.empty() ? "" : found.back();
}

// The real-program rows: each build compresses the same text once.
void RealProgramRows(const std::string &bin, const std::string &source, const std::string &dir,
                     const std::string &runtime, const std::string &wine)
{
    const std::string input = dir + "/sample.txt";
    std::ofstream(input, std::ios::binary) << SampleText(source, 24u << 20);
    // Wine's start and end of a process, which an empty input measures, are
    // not the code's time
    const std::string empty = dir + "/empty.txt";
    std::ofstream(empty, std::ios::binary).flush();
    const std::string headers = "/usr/include/wine/wine/msvcrt";
    // clang's objects call the Microsoft runtime's 64-bit multiply, floor and
    // ceil, which Lua's helpers give them; msvcrt.dll lacks the byte swaps
    const std::string helpers = dir + "/helpers.obj", byteswap = dir + "/byteswap.obj";
    Run("clang --target=i686-pc-windows-msvc -c " + Quote(source + "/tests/qzcomp/lua/helpers.s") + " -o " +
        Quote(helpers) + " 2>&1");
    Run("clang --target=i686-pc-windows-msvc -c " + Quote(source + "/tests/runtime/byteswap.s") + " -o " +
        Quote(byteswap) + " 2>&1");
    std::printf("%-14s %9s %9s %9s %9s %9s %9s  (processor time, qz / clang -O2; qz -O2 / qz -O0)\n", "program", "O0",
                "O1", "O2", "O3", "O4", "O2/O0");
    for (const RealProgram &program : kRealPrograms) {
        const std::string src = CachedSources(program);
        if (src.empty()) {
            std::printf("%-14s (the sources are missing under /var/cache/qz-corpus: .ci/setup fetches them)\n",
                        program.name);
            continue;
        }
        std::string includes;
        for (const std::string &folder : program.includes)
            includes += " -I" + Quote(src + (folder.empty() ? "" : "/" + folder));
        auto build = [&](const std::string &tag, const std::string &compile, bool qz, const std::string &link,
                         const std::string &extra) {
            std::string objects;
            for (const char *file : program.files) {
                const std::string obj =
                    dir + "/" + program.prefix + tag + "-" + std::filesystem::path(file).filename().string() + ".obj";
                const bool newer = program.newerFolder && std::string(file).rfind(program.newerFolder, 0) == 0;
                // the real-program suite's defines for qzcomp
                const std::string defines = (qz ? std::string("-D_MSVCR_VER=0 -D__forceinline=__inline -D_MSC_VER=") +
                                                      (newer ? "1900 " : "1300 ")
                                                : "") +
                                            program.defines;
                Run(compile + " " + defines + " " + Quote(src + "/" + file + ".c") + " -o " + Quote(obj) + " 2>&1");
                objects += " " + Quote(obj);
            }
            const std::string exe = dir + "/" + program.prefix + tag + ".exe";
            Run(link + Quote(exe) + objects + extra + " " + Quote(byteswap) + runtime + " 2>&1");
            return exe;
        };
        const std::string clangExe =
            build("clang",
                  "clang --target=i686-pc-windows-msvc -mno-sse -O2 -w -D_MSVCR_VER=0" + includes + " -isystem " +
                      headers + " -isystem " + headers + "/../windows -c",
                  false, "lld-link /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib /safeseh:no /out:",
                  " " + Quote(helpers));
        // into a file: the compressors write no compressed data to a
        // terminal, and Wine takes /dev/null for one
        // processor time: the machine is shared, and the clock counts the
        // other processes' turns too
        auto run = [&](const std::string &exe, const std::string &file) {
            return bench::MeasureCommand(wine + Quote(exe) + " " + program.arguments + " " + Quote(file) + " > " +
                                             Quote(dir + "/sample.out"),
                                         1)
                .cpuSeconds;
        };
        // A process that finds no wineserver running starts one, some tenths
        // of a second, and the server quits a few seconds after its last
        // process, which the builds between the runs outlast: every timed run,
        // the empty one too, follows an untimed one that leaves the server
        // running, else the first builds' runs pay for a start the others do
        // not.
        auto warm = [&](const std::string &exe, const std::string &file) {
            run(exe, empty);
            return run(exe, file);
        };
        const double start = warm(clangExe, empty);
        auto seconds = [&](const std::string &exe) { return std::max(warm(exe, input) - start, 0.0); };
        const double clang = seconds(clangExe);
        std::vector<double> levels;
        for (int level = 0; level <= 4; ++level) {
            const std::string option = "-O" + std::to_string(level);
            levels.push_back(seconds(build(option,
                                           Quote(bin + "/qzcomp") + " -c " + option + " -lang c99" + includes +
                                               " -I- -I" + headers + " -I" + headers + "/../windows",
                                           true,
                                           Quote(bin + "/qzlink") + " -nostdlib -nodefaultlibs -subsystem console "
                                                                    "-main _mainCRTStartup -o ",
                                           "")));
        }
        std::printf("%-14s", program.name);
        for (double t : levels)
            std::printf(" %9.2f", clang > 0 ? t / clang : 0.0);
        std::printf(" %9.2f  (clang -O2 %.2f s)\n", levels[0] > 0 ? levels[2] / levels[0] : 0.0, clang);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    std::string bin = argc > 1 ? argv[1] : bench::OwnDirectory() + "/..";
    std::string source = std::string(QZ_SOURCE_DIR_TEXT);
    char dirTemplate[] = "/tmp/qz-bench-codespeed-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string dir = dirTemplate;
    std::ofstream(dir + "/kernels.c", std::ios::binary) << kProgram;
    const std::string mingw = "/usr/i686-w64-mingw32/lib";
    std::string runtime;
    for (const char *file : {"start.c", "stack_alloc.s", "longlong.c", "clear.c", "x87.s"}) {
        std::string obj = dir + "/rt-" + file + ".obj";
        Run("clang --target=i686-pc-windows-msvc -c " + Quote(source + "/tests/runtime/" + file) + " -o " + Quote(obj) +
            " 2>&1");
        runtime += " " + Quote(obj);
    }
    runtime += " " + Quote(mingw + "/libmsvcrt.a") + " " + Quote(mingw + "/libkernel32.a");
    // `tag` names the build's files; `options` are qzcomp's.
    // A build that qzcomp refuses gives no program (and "-" in its column);
    // the -O2 and -O0 ones must build.
    auto qz = [&](const std::string &tag, const std::string &options, bool optional = false) {
        std::string obj = dir + "/qz" + tag + ".obj", exe = dir + "/qz" + tag + ".exe";
        bool built = true;
        Run(Quote(bin + "/qzcomp") + " -c " + options + " " + Quote(dir + "/kernels.c") + " -o " + Quote(obj) + " 2>&1",
            optional ? &built : nullptr);
        if (!built)
            return std::string();
        Run(Quote(bin + "/qzlink") + " -nostdlib -nodefaultlibs -subsystem console -main _mainCRTStartup -o " +
            Quote(exe) + " " + Quote(obj) + runtime + " 2>&1");
        return exe;
    };
    std::string qz2 = qz("-O2", "-O2"), qz0 = qz("-O0", "-O0"), qz2np = qz("-O2np", "-O2 -opt nopeep");
    // qz -O3 with and without scheduling under each processor model
    const char *const procs[] = {"generic", "PentiumPro", "Pentium4", "Pentium", "Athlon"};
    std::vector<std::string> sched, nosched;
    for (const char *proc : procs) {
        sched.push_back(qz(std::string("-O3-") + proc, std::string("-O3 -proc ") + proc, true));
        nosched.push_back(qz(std::string("-O3ns-") + proc, std::string("-O3 -opt noschedule -proc ") + proc, true));
    }
    std::string clangExe = dir + "/clang.exe";
    Run("clang --target=i686-pc-windows-msvc -mno-sse -O2 -w -fno-builtin -c " + Quote(dir + "/kernels.c") + " -o " +
        Quote(dir + "/clang.obj") + " 2>&1");
    Run("lld-link /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib /safeseh:no /out:" + Quote(clangExe) +
        " " + Quote(dir + "/clang.obj") + runtime + " 2>&1");
    std::string qzSSE = qz("-O2sse2", "-O2 -proc Pentium4 -inst sse2", true), clangSSE = dir + "/clangsse.exe";
    Run("clang --target=i686-pc-windows-msvc -march=pentium4 -mfpmath=sse -O2 -w -fno-builtin -c " +
        Quote(dir + "/kernels.c") + " -o " + Quote(dir + "/clangsse.obj") + " 2>&1");
    Run("lld-link /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib /safeseh:no /out:" + Quote(clangSSE) +
        " " + Quote(dir + "/clangsse.obj") + runtime + " 2>&1");
    std::string wine = "WINEDEBUG=-all WINEPREFIX=" + Quote(dir + "/wineprefix") + " wine ";
    auto t2 = Times(Run(wine + Quote(qz2))), t0 = Times(Run(wine + Quote(qz0))),
         tc = Times(Run(wine + Quote(clangExe)));
    auto t2np = Times(Run(wine + Quote(qz2np)));
    std::vector<std::map<std::string, double>> ts, tns;
    auto timesOf = [&](const std::string &exe) {
        return exe.empty() ? std::map<std::string, double>() : Times(Run(wine + Quote(exe)));
    };
    for (size_t k = 0; k < sched.size(); ++k) {
        ts.push_back(timesOf(sched[k]));
        tns.push_back(timesOf(nosched[k]));
    }
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    auto column = [&](std::map<std::string, double> &times, const std::string &name, double clang) {
        if (times.count(name))
            std::printf(" %11.2f", ratio(times[name], clang));
        else
            std::printf(" %11s", "-");
    };
    // every time column is against clang -O2, but the second
    std::printf("%-14s %9s %9s %9s", "kernel", "O2", "O2/O0", "O2nopeep");
    for (const char *proc : procs)
        std::printf(" %11.11s %11.11s", (std::string("O3-") + proc).c_str(), (std::string("ns-") + proc).c_str());
    std::printf("\n");
    for (const auto &[name, ms] : t2) {
        std::printf("%-14s %9.2f %9.2f %9.2f", name.c_str(), ratio(ms, tc[name]), ratio(ms, t0[name]),
                    ratio(t2np[name], tc[name]));
        for (size_t k = 0; k < ts.size(); ++k) {
            column(ts[k], name, tc[name]);
            column(tns[k], name, tc[name]);
        }
        std::printf("\n");
    }
    double text2 = TextSize(qz2), textc = TextSize(clangExe), text0 = TextSize(qz0), text2np = TextSize(qz2np);
    std::printf(".text size     %9.2f %9.2f %9.2f  (qz -O2 / clang -O2, / qz -O0, / qz -O2 without peephole)\n",
                ratio(text2, textc), ratio(text2, text0), ratio(text2, text2np));
    std::map<std::string, double> tsse = timesOf(qzSSE), tcsse = timesOf(clangSSE);
    std::printf("%-14s %9s %9s  (qz -O2 -inst sse2 / qz -O2 x87, / clang -O2 SSE2)\n", "float kernel", "sse2/x87",
                "sse2/clang");
    for (const char *name : {"double-matmul", "float-dot"}) {
        std::printf("%-14s", name);
        column(tsse, name, t2[name]);
        column(tsse, name, tcsse[name]);
        std::printf("\n");
    }
    RealProgramRows(bin, source, dir, runtime, wine);
    // the prefix goes once its server has written it out
    Run("WINEPREFIX=" + Quote(dir + "/wineprefix") + " wineserver -w; rm -rf " + Quote(dir));
    return 0;
}
