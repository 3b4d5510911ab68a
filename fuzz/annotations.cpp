// libFuzzer target: the input bytes pick a run of tokens (the item names,
// the place words, names of globals and parameters, numbers, punctuation)
// that is placed inside a `function_summary` attribute of a function that
// two others call, and a word for the alias-mode pragma; the unit is
// compiled with pointer analysis on, as C and as C++. Whatever the run, the
// compile ends with diagnostics and status 0 or 1: a crash, a hang, a leak,
// another status or an internal compiler error is a finding.
#include "fuzz/CompileInProcess.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using fuzz::Check;
using fuzz::Compile;
using fuzz::Scratch;
using fuzz::TheScratch;

namespace {

const char *const kTokens[] = {
    "entry_points_to",
    "exit_points_to",
    "function_modifies",
    "__unknown",
    "__return_value",
    "__unique_heap_allocation",
    "__parameter_representative",
    "(",
    ")",
    ",",
    "[",
    "]",
    ".",
    "m",
    "n",
    "a",
    "b",
    "p",
    "s",
    "q",
    "r",
    "t",
    "f",
    "zz",
    "0",
    "1",
    "2",
    "-1",
    "4294967296",
    "\"s\"",
    ";",
    "{",
    "}",
};

const char *const kModes[] = {"addr", "ansi", "type", "fast", "2", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Scratch &s = TheScratch();
    std::string text = "#pragma opt_pointer_analysis on\n#pragma opt_pointer_analysis_mode ";
    text += kModes[size ? data[0] % (sizeof kModes / sizeof kModes[0]) : 0];
    text += "\nstruct S { int *m; struct S *n; };\nint a, b, *p; struct S s;\n"
            "int *t(int *q, struct S *r, int **u)\n  __attribute__((function_summary(";
    constexpr std::size_t kCount = sizeof kTokens / sizeof kTokens[0];
    for (std::size_t i = 1; i < size; ++i) {
        text += kTokens[data[i] % kCount];
        text += ' ';
    }
    text += ")));\nint f(void) { p = &a; int *v = t(&b, &s, &p); return (p == &a) + (v == &b) + (s.m == p); }\n"
            "int g(int *w) { s.m = w; t(w, s.n, &s.m); return s.m == w; }\n";
    std::FILE *file = std::fopen(s.source.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    static const char *const kLanguages[] = {"c", "c++"};
    for (const char *language : kLanguages) {
        Check(Compile(s, {"-c", "-O2", "-lang", language, s.source, "-o", s.object}), language);
        std::remove(s.object.c_str());
    }
    return 0;
}
