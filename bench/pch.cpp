// Compiles a source whose first include is a large header of declarations
// (the kind of state Windows headers hold: macros, typedefs, structures,
// enumerations, prototypes) with qzcomp from the header's text and from its
// precompiled header, and with clang from the text and from its own PCH
// (-x c-header, -include-pch). Prints qzcomp's with/without ratio and
// qzcomp's PCH compile against clang's, from one run. The same for Wine's
// windows.h.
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
        std::fprintf(f,
                     "typedef struct tag%d { int a; long b[%d]; struct tag%d *next; unsigned f : %d; } T%d, *PT%d;\n",
                     i, i % 7 + 1, i, i % 31 + 1, i, i);
        std::fprintf(f, "enum e%d { E%d_A = %d, E%d_B, E%d_C };\n", i, i, i, i, i);
        std::fprintf(f, "int __stdcall Func%d(PT%d, const char *, unsigned long, void (*)(int, T%d *));\n", i, i, i);
    }
    std::fputs("#define MACRO_BASE 1\n#endif\n", f);
    std::fclose(f);
}

void WriteFile(const std::string &path, const std::string &text)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// Times `header` (in `d`) used from its text and from its precompiled form
// by a source whose body is `body`; `qzFlags` and `clangFlags` are each
// compiler's include options.
void Compare(const std::string &what, const std::string &d, const std::string &qzcomp, const std::string &header,
             const std::string &body, const std::string &qzFlags, const std::string &clangFlags)
{
    std::string base = header.substr(0, header.rfind('.'));
    WriteFile(d + "/text.c", "#include \"" + header + "\"\n" + body);
    WriteFile(d + "/pch.c", "#include \"" + base + ".vlh\"\n" + body);
    std::string cd = "cd '" + d + "' && ";
    std::string q = "'" + qzcomp + "' " + qzFlags + " ";
    bench::TimeCommand(cd + q + "-precompile " + base + ".vlh " + header, 1);
    double qText = bench::TimeCommand(cd + q + "-c text.c -o text.obj", kRuns);
    double qPch = bench::TimeCommand(cd + q + "-c pch.c -o pch.obj", kRuns);
    const std::string clang = "clang -target i686-pc-windows-msvc -fms-extensions -w " + clangFlags + " ";
    bench::TimeCommand(cd + clang + "-x c-header " + header + " -o " + base + ".pch", 1);
    double cText = bench::TimeCommand(cd + clang + "-c text.c -o ctext.obj", kRuns);
    double cPch = bench::TimeCommand(cd + clang + "-include-pch " + base + ".pch -c text.c -o cpch.obj", kRuns);
    std::printf("precompiled header of %s: qzcomp %.3f s from text, %.3f s from its PCH (ratio %.2f); "
                "clang %.3f s / %.3f s; qzcomp PCH compile against clang's: %.2f\n",
                what.c_str(), qText, qPch, qPch / qText, cText, cPch, qPch / cPch);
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
    Compare(std::to_string(kDeclarations) + " declarations", d, qzcomp, "big.h",
            "int use(T17 *t) { return MACRO_5(t->a) + Func9(0, \"x\", E3_B, 0); }\n", "", "");
    const std::string wine = "/usr/include/wine/wine";
    const std::string include = "-D_MSC_VER=1300 -DFORCEINLINE=__inline -I" + wine + "/msvcrt -I" + wine + "/windows";
    WriteFile(d + "/win.h", "#include <windows.h>\n");
    Compare("Wine's windows.h", d, qzcomp, "win.h",
            "int use(HWND w) { return IsWindow(w) + (int)(ULONG_PTR)NtCurrentTeb(); }\n", "-I- -I. " + include,
            "-nostdinc -fasm-blocks " + include);
    std::system(("rm -rf '" + d + "'").c_str());
    return 0;
}
