// Writes a large C source (about 40 MB, no macros or includes), preprocesses
// it with `qzcomp -EP` and with GCC's `cpp -P`, and prints the ratio of the
// two times. The qzcomp used is the one built beside this program, or the
// one named as the first argument.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

std::string BuiltQzcomp()
{
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "qzcomp";
    std::string path(self, static_cast<std::size_t>(n));
    path = path.substr(0, path.rfind('/'));  // bench/
    return path.substr(0, path.rfind('/')) + "/qzcomp";
}

double Run(const std::string &command)
{
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
        std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string qzcomp = argc > 1 ? argv[1] : BuiltQzcomp();
    char dir[] = "/tmp/qzbenchXXXXXX";
    if (!::mkdtemp(dir)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string source = std::string(dir) + "/big.c";
    std::FILE *f = std::fopen(source.c_str(), "w");
    if (!f) {
        std::perror(source.c_str());
        return 1;
    }
    // Declarations, expressions, literals and comments of ordinary C.
    std::size_t written = 0;
    for (unsigned i = 0; written < 40u * 1024 * 1024; ++i) {
        int n = std::fprintf(f,
                             "/* function %u */\n"
                             "static int function_%u(int a, const char *s)\n"
                             "{\n"
                             "    int value = a * %u + 0x%xU; // scale\n"
                             "    if (value >= 10 && s[0] != '\\n')\n"
                             "        return value << 2 | (int)sizeof(\"text %u\");\n"
                             "    return -value - 1.5e+3;\n"
                             "}\n\n",
                             i, i, i % 97, i, i);
        if (n < 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    std::fclose(f);

    double ours = Run("'" + qzcomp + "' -EP '" + source + "' > /dev/null");
    double peer = Run("cpp -P '" + source + "' > /dev/null");
    std::printf("preprocess %.1f MB: qzcomp -EP %.3f s, cpp -P %.3f s, ratio %.2f\n",
                static_cast<double>(written) / (1024 * 1024), ours, peer, ours / peer);
    std::remove(source.c_str());
    ::rmdir(dir);
    return 0;
}
