// Generates small objects with clang (1,501 unless told otherwise) and a few
// libraries of them, links them with qzlink and with lld-link
// (single-threaded and with its default threads), and prints the median
// times, the ratios and the peak resident sizes. Then folding: a program of
// many identical functions, compiled by qzcomp and linked with qzlink -fold
// all, against the same sources compiled by clang and linked with lld-link
// /opt:icf, one run each. Then debug information: a program of many
// modules sharing their types, compiled with -g by qzcomp and by clang and
// linked with qzlink -g and lld-link /debug, one run each.
// Usage: bench_link [path to qzlink] [objects].
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/BenchSupport.h"

using bench::Measure;
using bench::MeasureCommand;
using bench::OwnDirectory;

namespace {

// `files` sources of `functions` identical functions each, reached through
// one table per file; compiled by qzcomp (q*.obj) and by clang (c*.obj).
bool MakeFoldInputs(const std::string &dir, const std::string &qzcomp, int files, int functions)
{
    std::ofstream main(dir + "/fmain.c");
    for (int i = 0; i < files; i++) {
        std::ofstream out(dir + "/f" + std::to_string(i) + ".c");
        for (int k = 0; k < functions; k++)
            out << "int h" << i << "_" << k << "(int x) { int s = 0, j; for (j = 0; j < x; j++) s += j * 3 + (s >> 2);"
                << " return s; }\n";
        out << "int (*const t" << i << "[" << functions << "])(int) = {";
        for (int k = 0; k < functions; k++)
            out << (k ? ", " : "") << "h" << i << "_" << k;
        out << "};\n";
        main << "extern int (*const t" << i << "[" << functions << "])(int);\n";
    }
    main << "int mainCRTStartup(void) { int s = 0;";
    for (int i = 0; i < files; i++)
        main << " s += t" << i << "[" << i % functions << "](3);";
    main << " return s & 0x7F; }\n";
    main.close();
    std::string compile =
        "cd " + dir + " && ls f*.c | xargs -P 8 -I{} sh -c '" + qzcomp +
        " -c {} -o q{}.obj && clang --target=i686-pc-windows-msvc -ffunction-sections -c {} -o c{}.obj'";
    return std::system(compile.c_str()) == 0;
}

// `files` sources that share a structure and each define functions with
// locals; compiled with debug information by qzcomp (q*.obj) and clang
// (c*.obj).
bool MakeDebugInputs(const std::string &dir, const std::string &qzcomp, int files, int functions)
{
    const char *shared = "struct Point { int x, y; struct Point *next; };\n"
                         "struct Shape { struct Point corners[4]; int kind; double area; };\n";
    std::ofstream main(dir + "/gmain.c");
    main << shared;
    for (int i = 0; i < files; i++) {
        std::ofstream out(dir + "/g" + std::to_string(i) + ".c");
        out << shared << "static int calls" << i << ";\n";
        for (int k = 0; k < functions; k++)
            out << "int g" << i << "_" << k << "(struct Shape *s, int n)\n{\n    int total = 0, j;\n"
                << "    for (j = 0; j < n; j++) {\n        struct Point *p = &s->corners[j & 3];\n"
                << "        total += p->x * " << k + 1 << " + p->y;\n    }\n    calls" << i << "++;\n"
                << "    return total;\n}\n";
        main << "int g" << i << "_0(struct Shape *, int);\n";
    }
    main << "int mainCRTStartup(void) { struct Shape s; int t = 0; s.kind = 0;";
    for (int i = 0; i < files; i++)
        main << " t += g" << i << "_0(&s, 4);";
    main << " return t; }\n";
    main.close();
    std::string compile = "cd " + dir + " && ls g*.c | xargs -P 8 -I{} sh -c '" + qzcomp +
                          " -g -c {} -o q{}.obj && clang --target=i686-pc-windows-msvc -g -gcodeview -c {} -o c{}.obj'";
    return std::system(compile.c_str()) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string qzlink = argc > 1 ? argv[1] : OwnDirectory() + "/../qzlink";
    int objects = argc > 2 ? std::atoi(argv[2]) : 1501;
    const int libraries = 4;
    const int runs = 7;
    char work[] = "/tmp/qz-bench-link-XXXXXX";
    if (!mkdtemp(work))
        return 1;
    std::string dir = work;
    std::string direct, libs;
    if (!bench::MakeLinkInputs(dir, objects, libraries, direct, libs))
        return 1;
    std::string lld = bench::LldLinkCommand(dir, direct + libs, "");
    Measure q = MeasureCommand(bench::QzlinkCommand(qzlink, dir, direct + libs), runs);
    Measure one = MeasureCommand(lld + " /threads:1", runs);
    Measure many = MeasureCommand(lld, runs);
    std::printf("objects %d, libraries %d, median of %d runs\n", objects, libraries, runs);
    std::printf("qzlink %.3fs, lld-link /threads:1 %.3fs, lld-link %.3fs\n", q.seconds, one.seconds, many.seconds);
    std::printf("ratio qzlink/lld-link(threads:1) %.2f, qzlink/lld-link %.2f\n", q.seconds / one.seconds,
                q.seconds / many.seconds);
    std::printf("peak resident qzlink %ld KB, lld-link /threads:1 %ld KB, ratio %.2f\n", q.peakKB, one.peakKB,
                static_cast<double>(q.peakKB) / static_cast<double>(one.peakKB));

    const int foldFiles = 300, foldFunctions = 40;
    std::string qzcomp = qzlink.substr(0, qzlink.rfind('/') + 1) + "qzcomp";
    if (!MakeFoldInputs(dir, qzcomp, foldFiles, foldFunctions))
        return 1;
    std::string qzObjects, clangObjects;
    for (int i = 0; i < foldFiles; i++) {
        qzObjects += " qf" + std::to_string(i) + ".c.obj";
        clangObjects += " cf" + std::to_string(i) + ".c.obj";
    }
    qzObjects += " qfmain.c.obj";
    clangObjects += " cfmain.c.obj";
    Measure qf = MeasureCommand("cd " + dir + " && " + qzlink +
                                    " -nostdlib -nodefaultlibs -subsystem console -fold all"
                                    " -o qf.exe" +
                                    qzObjects + " > /dev/null",
                                1);
    Measure lf = MeasureCommand(bench::LldLinkCommand(dir, clangObjects, " /opt:icf"), 1);
    std::printf("folding: %d identical functions in %d objects, one run\n", foldFiles * foldFunctions, foldFiles);
    std::printf("qzlink -fold all %.3fs, lld-link /opt:icf %.3fs, ratio %.2f\n", qf.seconds, lf.seconds,
                qf.seconds / lf.seconds);

    const int debugFiles = 400, debugFunctions = 8;
    if (!MakeDebugInputs(dir, qzcomp, debugFiles, debugFunctions))
        return 1;
    std::string qzDebug = " qgmain.c.obj", clangDebug = " cgmain.c.obj";
    for (int i = 0; i < debugFiles; i++) {
        qzDebug += " qg" + std::to_string(i) + ".c.obj";
        clangDebug += " cg" + std::to_string(i) + ".c.obj";
    }
    Measure qg = MeasureCommand("cd " + dir + " && " + qzlink +
                                    " -nostdlib -nodefaultlibs -subsystem console -g"
                                    " -o qg.exe" +
                                    qzDebug + " > /dev/null",
                                1);
    Measure lg = MeasureCommand(bench::LldLinkCommand(dir, clangDebug, " /debug"), 1);
    std::printf("debug: %d modules of %d functions, one run\n", debugFiles + 1, debugFunctions);
    std::printf("qzlink -g %.3fs, lld-link /debug %.3fs, ratio %.2f\n", qg.seconds, lg.seconds,
                qg.seconds / lg.seconds);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
