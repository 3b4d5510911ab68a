// Preprocesses the translation unit `#include <windows.h>` over the headers
// that Wine ships (Debian package libwine-dev) with `qzcomp -EP` and with
// GCC's `cpp -P -undef` under the same predefined macros, several times each,
// and prints the ratio of the two times. The qzcomp used is the one built
// beside this program, or the one named as the first argument.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kWine = "/usr/include/wine/wine";
const char* const kMacros = "-D_MSC_VER=1300 -D_M_IX86=500 -D_WIN32 -D__i386__";
constexpr int kRounds = 20;

std::string BuiltQzcomp()
{
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "qzcomp";
    std::string path(self, static_cast<std::size_t>(n));
    path = path.substr(0, path.rfind('/'));
    return path.substr(0, path.rfind('/')) + "/qzcomp";
}

double Run(const std::string& command)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        int status = std::system(command.c_str());
        if (status != 0) {
            std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
            std::exit(1);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

}  // namespace

int main(int argc, char** argv)
{
    struct stat info {};
    if (::stat(kWine, &info) != 0) {
        std::fprintf(stderr, "the Wine headers are missing (%s; Debian package libwine-dev)\n", kWine);
        return 1;
    }
    std::string qzcomp = argc > 1 ? argv[1] : BuiltQzcomp();
    char dir[] = "/tmp/qzbenchXXXXXX";
    if (!::mkdtemp(dir)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string source = std::string(dir) + "/w.c";
    std::FILE* f = std::fopen(source.c_str(), "w");
    if (!f) {
        std::perror(source.c_str());
        return 1;
    }
    std::fputs("#include <windows.h>\n", f);
    std::fclose(f);
    std::string paths = std::string("-I") + kWine + "/msvcrt -I" + kWine + "/windows";
    double ours = Run("'" + qzcomp + "' -EP " + kMacros + " -I- " + paths + " '" + source + "' > /dev/null");
    double peer = Run(std::string("cpp -P -undef ") + kMacros + " " + paths + " '" + source + "' > /dev/null");
    std::printf("preprocess windows.h: qzcomp -EP %.3f s, cpp -P %.3f s, ratio %.2f\n", ours, peer, ours / peer);
    std::remove(source.c_str());
    ::rmdir(dir);
    return 0;
}
