// qzunmangle: prints the symbols of Windows/x86 objects in readable form.
// Symbols come from the arguments or from standard input; each token is
// written back as its declaration, or unchanged when it is no symbol the
// unmangler knows.

#include "BackEnd/x86/Linker/UnmangleX86.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kLineSize = 8192;
constexpr char kDelimiters[] = " \t\r\n,;:'\"";

struct Options {
    bool strip = true;
    bool verbose = false;
    bool showOriginal = false;
};

Options gOptions;

struct DelimiterSet {
    bool is[256] = {};
    constexpr DelimiterSet()
    {
        for (const char *d = kDelimiters; *d; ++d)
            is[static_cast<unsigned char>(*d)] = true;
    }
};
constexpr DelimiterSet kDelimiterSet;

bool IsDelimiter(char c) { return kDelimiterSet.is[static_cast<unsigned char>(c)]; }

void Put(const char *text, std::size_t length) { std::fwrite(text, 1, length, stdout); }
void Put(const char *text) { Put(text, std::strlen(text)); }

// Writes the line with every token unmangled; delimiters pass through.
void UnmangleLine(char *line)
{
    static char result[kLineSize];
    char *p = line;
    while (*p) {
        if (IsDelimiter(*p)) {
            char *start = p;
            while (*p && IsDelimiter(*p))
                ++p;
            Put(start, static_cast<std::size_t>(p - start));
            continue;
        }
        char *token = p;
        while (*p && !IsDelimiter(*p))
            ++p;
        char ending = *p;
        *p = '\0';
        // A token with no readable form is written as it is: an argument
        // can be longer than the result buffer, and cutting it would show a
        // symbol that is not there.
        const char *text =
            UnmangleX86_UnmangleSymbol(token, result, sizeof result, gOptions.verbose, false, gOptions.strip);
        if (text == nullptr) {
            Put(token, static_cast<std::size_t>(p - token));
        } else if (gOptions.showOriginal && std::strcmp(text, token) != 0) {
            Put(text);
            Put(" ['");
            Put(token, static_cast<std::size_t>(p - token));
            Put("'] ");
        } else {
            Put(text);
        }
        *p = ending;
    }
}

void PrintUsage(const char *argv0)
{
    const char *name = argv0;
    if (const char *s = std::strrchr(argv0, '\\'))
        name = s + 1;
    else if (const char *s = std::strrchr(argv0, '/'))
        name = s + 1;
    else if (const char *s = std::strrchr(argv0, ':'))
        name = s + 1;
    std::printf("%s [-_] [-n] [-w] [-v] [-o] [-h|--help] {symbol...}\n", name);
    std::printf("Unmangler for Visual C++ decorated names of 32-bit x86 Windows code (qz toolchain)\n");
    std::printf("Runtime built: %s %s\n", __DATE__, __TIME__);
    std::printf("\n");
    std::fputs("-_:  strip underscores from C names (default)\n"
               "-n:  do not strip underscores\n"
               "-v:  verbose: show access, calling convention, etc.\n"
               "-o:  show original mangled name\n"
               "-h:  this help\n"
               "\n"
               "symbols may be supplied on the command line or via stdin\n",
               stdout);
}

// A failed write must not pass for success.
int Finish(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return 1;
    return status;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *argv0 = argc > 0 && argv[0] != nullptr ? argv[0] : "qzunmangle";

    // Every option counts for every symbol, wherever it stands.
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-help") == 0 || std::strcmp(arg, "--help") == 0) {
            PrintUsage(argv0);
            return Finish(1);
        }
        if (arg[0] != '-')
            continue;
        if (std::strcmp(arg, "-_") == 0) {
            gOptions.strip = true;
        } else if (std::strcmp(arg, "-n") == 0) {
            gOptions.strip = false;
        } else if (std::strcmp(arg, "-v") == 0) {
            gOptions.verbose = true;
        } else if (std::strcmp(arg, "-o") == 0) {
            gOptions.showOriginal = true;
        } else {
            std::fprintf(stderr, "%s: unknown option: %s\n", argv0, arg);
            return Finish(1);
        }
    }

    bool haveSymbols = false;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue;
        UnmangleLine(argv[i]);
        haveSymbols = true;
    }
    if (haveSymbols)
        return Finish(0);

    // A longer line arrives as several pieces, each read as a line; a read
    // error ends the input like its end.
    static char line[kLineSize];
    while (std::fgets(line, sizeof line, stdin) != nullptr)
        UnmangleLine(line);
    return Finish(0);
}
