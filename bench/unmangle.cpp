// Benchmark: qzunmangle against llvm-undname on the same list of a million
// decorated names, both reading standard input. Prints both times and the
// ratio (ours / theirs; below 1 means we are faster). Then the parser alone
// on hostile and very long names, each at two sizes: the time ratio between
// them must stay near 2 (a quadratic reading shows as 4).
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
    std::string Next()
    {
        // Values 8 and 9 both fall to the default, so free functions make up about a fifth of the
        // list and each other kind a tenth.
        switch (Pick(10)) {
        case 0: return "?" + Ident("global") + Scope() + "@3" + DataType() + "A";
        case 1: return "?" + Ident("value") + "@" + Class() + "@2" + DataType() + "A";
        case 2: return "??0" + Class() + "@QAE@" + Params() + "Z";
        case 3: return "??1" + Class() + "@UAE@XZ";
        case 4: return "??_7" + Class() + "@6B@";
        // The 0 in V0@ is a back-reference to the first name read, the class, so this case also
        // exercises the reader's table of names.
        case 5: return "??4" + Class() + "@QAEAAV0@ABV0@@Z";
        case 6: return "?" + Ident("method") + "@" + Class() + "@Q" + "BE" + DataType() + Params() + "Z";
        case 7: return "?" + Ident("get") + "@?$" + Ident("Box") + "@" + DataType() + "@@QAE" + DataType() + "XZ";
        default: return "?" + Ident("function") + Scope() + "@YA" + DataType() + Params() + "Z";
        }
    }

private:
    // The fixed seed repeats the same list on each run of one build. The standard leaves the
    // distribution's algorithm open, so another standard library may give other names.
    std::mt19937 fRandom{20071106};

    // n must be at least 1: for 0, n - 1 wraps round to the largest unsigned value.
    unsigned Pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(fRandom); }
    std::string Ident(const char *stem) { return stem + std::to_string(Pick(500)); }
    // Ends the name before it, adds zero to two namespaces and closes the last one: "@" or
    // "@ns3@ns41@". The caller's next "@" ends the whole qualified name, as in
    // "?global7@ns3@@3HA".
    std::string Scope()
    {
        std::string s;
        for (unsigned i = Pick(3); i > 0; --i)
            s += "@" + Ident("ns");
        return s + "@";
    }
    // One class in three is nested, as "Class17@outer4@". The "@" that ends the qualified name is
    // left to the caller.
    std::string Class() { return Ident("Class") + (Pick(3) == 0 ? "@" + Ident("outer") : std::string()) + "@"; }
    std::string DataType()
    {
        static const char *const kTypes[] = {"H",   "I",   "D",   "E",   "N",   "M",     "_N", "_J",
                                             "PAH", "PBD", "AAH", "ABH", "PAX", "PAPAD", "QAH"};
        // Half the draws go to the table of short codes, the rest to the three longer forms.
        switch (Pick(6)) {
        case 0: return "PAV" + Class() + "@";
        case 1: return "V?$" + Ident("vector") + "@H@@";
        case 2: return "P6AHH@Z";
        default: return kTypes[Pick(sizeof kTypes / sizeof kTypes[0])];
        }
    }
    // An empty list is "X" with no terminator; one to four types are closed by "@", so H and PAX
    // give "HPAX@". Callers append the final "Z".
    std::string Params()
    {
        unsigned n = Pick(5);
        if (n == 0)
            return "X";
        std::string s;
        for (unsigned i = 0; i < n; ++i)
            s += DataType();
        return s + "@";
    }
};

// The time includes starting the shell and the program. A failing command is reported but its time
// is still returned, so the figures count only if standard error stays quiet.
double TimeCommand(const std::string &command)
{
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0)
        std::fprintf(stderr, "bench_unmangle: '%s' exited with %d\n", command.c_str(), status);
    return seconds;
}

// readlink adds no terminating zero, so the string is built from the returned length. Without
// /proc the current folder stands in.
std::string OwnDirectory()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/'));
}

std::string Repeat(const std::string &s, std::size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Names whose reading must grow linearly with their length: refused ones
// (deep nesting, back-reference blow-ups) and long flat ones that are read.
struct Shape {
    const char *what;
    // The length of the name must be proportional to n, or the growth figure loses its meaning.
    // Lambdas without captures convert to this pointer.
    std::string (*make)(std::size_t n);
};
// The multipliers set how long each name gets: with n = 25000, the first shape repeats "PA" 100000
// times and is 200007 characters long, and 400007 at twice n.
const Shape kShapes[] = {
    {"pointers to pointers", [](std::size_t n) { return "?x@@3" + Repeat("PA", 4 * n) + "HA"; }},
    {"templates in templates", [](std::size_t n) { return "?x@@3" + Repeat("PAV?$t@", 2 * n) + "H"; }},
    {"template scopes", [](std::size_t n) { return "?x@" + Repeat("?$t@", 2 * n); }},
    {"function pointers", [](std::size_t n) { return "?f@@YAX" + Repeat("P6AX", 2 * n) + "XZ"; }},
    {"member function pointers", [](std::size_t n) { return "?x@@3" + Repeat("P8A@", 2 * n); }},
    {"parameters", [](std::size_t n) { return "?f@@YAX" + Repeat("H", 2 * n) + "@Z"; }},
    {"scopes", [](std::size_t n) { return "?f@" + Repeat("a@", 2 * n) + "@YAXXZ"; }},
    {"temporaries in template arguments", [](std::size_t n) { return "?x@@3PAV?$t@" + Repeat("&?x@@3HA", n) + "@@A"; }},
    {"local statics in template arguments",
     [](std::size_t n) { return "?v$localstatic1@?f@@YAXPAV?$t@" + Repeat("&?x$localstatic1@?f@@YAXXZ", n) + "@@@Z"; }},
};

// Sums two readings that differ only in the fourth argument. The results are ignored, so a refused
// name is timed like one that is read.
double ParseSeconds(const std::string &name)
{
    char buffer[8192];
    auto start = std::chrono::steady_clock::now();
    UnmangleX86_UnmangleSymbol(name.c_str(), buffer, sizeof buffer, false, false, true);
    UnmangleX86_UnmangleSymbol(name.c_str(), buffer, sizeof buffer, true, false, true);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PrintGrowth()
{
    const std::size_t n = 25000;
    std::printf("hostile and long names (parser in-process, %zu and %zu repetitions):\n", n, 2 * n);
    for (const Shape &shape : kShapes) {
        // The names are built as arguments, before ParseSeconds starts its clock, so their
        // construction is not timed.
        double once = ParseSeconds(shape.make(n)), twice = ParseSeconds(shape.make(2 * n));
        std::printf("  %-36s %.4f s, %.4f s, growth %.2f\n", shape.what, once, twice, once > 0 ? twice / once : 0.0);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    std::string ours = argc > 1 ? argv[1] : OwnDirectory() + "/../qzunmangle";
    std::string theirs = argc > 2 ? argv[2] : "llvm-undname";
    long count = argc > 3 ? std::atol(argv[3]) : 1000000;

    std::vector<std::string> names;
    // count must not be negative, as the cast would turn it into a huge size and reserve would
    // throw. Text that is no number gives 0 and an empty list.
    names.reserve(static_cast<std::size_t>(count));
    NameMaker maker;
    for (long i = 0; i < count; ++i)
        names.push_back(maker.Next());

    char path[] = "/tmp/qz-bench-unmangle-XXXXXX";
    // mkstemp creates the file and fills in the X's in place; the descriptor is not needed, since
    // the stream below opens the file by name.
    int fd = mkstemp(path);
    if (fd < 0) {
        std::perror("bench_unmangle: mkstemp");
        return 1;
    }
    close(fd);
    {
        // The enclosing block closes the stream, so all names are flushed before the commands read
        // the file.
        std::ofstream out(path);
        for (const std::string &n : names)
            out << n << '\n';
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
    PrintGrowth();
    return 0;
}
