// libFuzzer target: any bytes as a source file, compiled in this process the
// way qzcomp compiles it, as C and as C++, once checking the syntax alone and
// once through code generation. Whatever the input, a compile ends with
// diagnostics and status 0 or 1: a crash, a hang, a leak, another status or
// an internal compiler error is a finding.
#include "fuzz/CompileInProcess.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using fuzz::Check;
using fuzz::Compile;
using fuzz::Scratch;
using fuzz::TheScratch;

// A compile reaches some hundred thousand coverage features, and the
// entropic schedule's bookkeeping of them costs several times the compile
// itself: off unless the command line turns it on again (later flags win).
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static std::vector<char *> args;
    static char entropicOff[] = "-entropic=0";
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + (*argc > 0 ? 1 : 0), entropicOff);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Scratch &s = TheScratch();
    std::FILE *f = std::fopen(s.source.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    static const char *const kLanguages[] = {"c", "c++"};
    for (const char *language : kLanguages) {
        Check(Compile(s, {"-nocodegen", "-lang", language, s.source}), language);
        Check(Compile(s, {"-c", "-lang", language, s.source, "-o", s.object}), language);
        std::remove(s.object.c_str());
    }
    return 0;
}
