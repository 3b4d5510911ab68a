// Compiles a source whose first include is a large header of declarations
// (the kind of state Windows headers hold: macros, typedefs, structures,
// enumerations, prototypes) with qzcomp from the header's text and from its
// precompiled header, and with clang from the text and from its own PCH
// (-x c-header, -include-pch). Prints qzcomp's with/without ratio and
// qzcomp's PCH compile against clang's, from one run.
//
// Wine's windows.h itself cannot be precompiled: it defines static
// functions, which a precompiled header refuses.
#include "bench/BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kDeclarations = 6000;
constexpr int kRuns = 7;

void WriteHeader(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fputs("#ifndef BIG_H\n#define BIG_H\n", f);
    for (int i = 0; i < kDeclarations; ++i) {
        std::fprintf(f, "#define MACRO_%d(x) ((x) * %d + MACRO_BASE)\n", i, i);
        std::fprintf(f, "typedef struct tag%d { int a; long b[%d]; struct tag%d *next; unsigned f : %d; } T%d, *PT%d;\n",
                     i, i % 7 + 1, i, i % 31 + 1, i, i);
        std::fprintf(f, "enum e%d { E%d_A = %d, E%d_B, E%d_C };\n", i, i, i, i, i);
        std::fprintf(f, "int __stdcall Func%d(PT%d, const char *, unsigned long, void (*)(int, T%d *));\n", i, i, i);
    }
    std::fputs("#define MACRO_BASE 1\n#endif\n", f);
    std::fclose(f);
}

void WriteSource(const std::string &path, const char *include)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fprintf(f, "#include \"%s\"\nint use(T17 *t) { return MACRO_5(t->a) + Func9(0, \"x\", E3_B, 0); }\n", include);
    std::fclose(f);
}

}  // namespace

int main(int argc, char **argv)
{
    std::string qzcomp = argc > 1 ? argv[1] : bench::OwnDirectory() + "/../qzcomp";
    char dir[] = "/tmp/qzbenchpchXXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string d = dir;
    WriteHeader(d + "/big.h");
    WriteSource(d + "/text.c", "big.h");
    WriteSource(d + "/pch.c", "big.vlh");
    std::string cd = "cd '" + d + "' && ";
    std::string q = "'" + qzcomp + "'";
    bench::TimeCommand(cd + q + " -precompile big.vlh big.h", 1);
    double qText = bench::TimeCommand(cd + q + " -c text.c -o text.obj", kRuns);
    double qPch = bench::TimeCommand(cd + q + " -c pch.c -o pch.obj", kRuns);
    const std::string clang = "clang -target i686-pc-windows-msvc -fms-extensions -w ";
    bench::TimeCommand(cd + clang + "-x c-header big.h -o big.pch", 1);
    double cText = bench::TimeCommand(cd + clang + "-c text.c -o ctext.obj", kRuns);
    double cPch = bench::TimeCommand(cd + clang + "-include-pch big.pch -c text.c -o cpch.obj", kRuns);
    std::printf("precompiled header of %d declarations: qzcomp %.3f s from text, %.3f s from its PCH (ratio %.2f); "
                "clang %.3f s / %.3f s; qzcomp PCH compile against clang's: %.2f\n",
                kDeclarations, qText, qPch, qPch / qText, cText, cPch, qPch / cPch);
    std::system(("rm -rf '" + d + "'").c_str());
    return 0;
}
