// libFuzzer target: the input bytes pick a run of assembler tokens (words,
// registers, numbers, punctuation, ends of line, names of C objects and
// labels, macros whose text is read again as assembler) that is placed
// inside an __asm block of a function body and
// compiled through code generation, as C and as C++. Whatever the run, the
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
    "mov",    "add",    "sub",    "lea",     "jmp",        "jz",     "call",  "ret",      "push",      "pop",
    "int",    "rep",    "lock",   "movsb",   "movsd",      "cmpsd",  "fld",   "fstp",     "fsqrt",     "fxch",
    "db",     "dw",     "dd",     "_emit",   "align",      "nop",    "shl",   "imul",     "eax",       "ebx",
    "ecx",    "esi",    "ebp",    "esp",     "al",         "bx",     "st",    "st(1)",    "fs",        "es",
    "cr0",    "BYTE",   "DWORD",  "QWORD",   "PTR",        "OFFSET", "SHORT", "NEAR",     "SIZE",      "SIZEOF",
    "LENGTH", "TYPE",   "AND",    "or",      "not",        "SHL",    "this",  "x",        "p",         "g",
    "s",      "s.a",    "S.b",    "f",       "L1",         "L1:",    "L2:",   "$",        "0",         "1",
    "3",      "8",      "255",    "300",     "0x80000000", "-1",     "1.5",   "[",        "]",         "(",
    ")",      "{",      "}",      ",",       ":",          ";",      "+",     "-",        "*",         "/",
    "|",      "&",      "^",      "~",       ".",          "\n",     "__asm", "{dopeep}", "OPTIMIZE",  "#",
    "mm0",    "mm1",    "xmm0",   "xmm1",    "XMMWORD",    "movd",   "movq",  "paddb",    "psllq",     "pshufw",
    "pextrw", "pfadd",  "femms",  "emms",    "addss",      "cmpps",  "cmpsd", "movaps",   "cvttsd2si", "cvtpi2ps",
    "shufps", "psrldq", "movhps", "ldmxcsr", "LOAD",       "ADD2",   "ADD2(", "TAIL",     "SELF",      "EMPTY",
    "TWO",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Scratch &s = TheScratch();
    std::string text =
        "typedef struct S { int a, b; } S;\nint g; S s;\n"
        "#define LOAD mov eax, 1 ; the rest is a comment\n#define ADD2(v) add eax, v __asm nop\n"
        "#define TAIL ADD2\n#define SELF SELF\n#define EMPTY\n#define TWO __asm { inc eax } __asm dec eax\n"
        "int f(int p) {\n int x = p;\n __asm {\n";
    constexpr std::size_t kCount = sizeof kTokens / sizeof kTokens[0];
    for (std::size_t i = 0; i < size; ++i) {
        const char *t = kTokens[data[i] % kCount];
        text += t;
        text += ' ';
    }
    text += "\n }\n return x;\n}\n";
    std::FILE *file = std::fopen(s.source.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    static const char *const kLanguages[] = {"c", "c++"};
    for (const char *language : kLanguages) {
        Check(Compile(s, {"-c", "-lang", language, s.source, "-o", s.object}), language);
        std::remove(s.object.c_str());
    }
    return 0;
}
