// libFuzzer target: any bytes as a precompiled header (.vlh) included at the
// start of a translation unit, compiled in this process the way qzcomp
// compiles it. A damaged file ends with a message and status 1, a good one
// loads; a crash, a hang, a leak, another status or an internal compiler
// error is a finding. The seeds are headers precompiled by the built qzcomp,
// one C and one C++; a file whose header says C++ is loaded by a C++
// compile, so that the C++ records are reached too.
#include "fuzz/CompileInProcess.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using fuzz::Check;
using fuzz::Compile;
using fuzz::Scratch;
using fuzz::TheScratch;

namespace {

// The header's language byte.
constexpr std::size_t kCplusplusField = 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Scratch &s = TheScratch();
    const std::string header = s.dir + "/w.vlh";
    std::FILE *f = std::fopen(header.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    f = std::fopen(s.source.c_str(), "wb");
    if (!f)
        std::abort();
    std::fputs("#include \"w.vlh\"\nint main(void) { return 0; }\n", f);
    std::fclose(f);
    if (size > kCplusplusField && data[kCplusplusField])
        Check(Compile(s, {"-lang", "c++", "-c", s.source, "-o", s.object}), "c++");
    else
        Check(Compile(s, {"-c", s.source, "-o", s.object}), "c");
    std::remove(s.object.c_str());
    std::remove(header.c_str());
    return 0;
}
