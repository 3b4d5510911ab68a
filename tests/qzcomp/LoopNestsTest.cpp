// Nested loops, generated: an outer for, while or do loop around an inner
// loop whose counter the outer loop assigns and the inner loop counts (down
// to zero in its test, up to a bound, or written in its test), with a
// variable the outer loop sets to 0 on every pass and the inner loop writes
// in a plain statement, in an if's test, in an operand of ||, && or ?:, in
// a loop test, through a small inline function, or after a conditional
// store ahead of an inline call in ||. The counters are 8, 16, 32 and
// 64 bits wide, signed and unsigned; the results are returned in registers
// (a byte, a word, 32 and 64 bits, signed and unsigned) or through a pointer
// written before the loops; continue and break leave the inner loop's pass,
// the inner loop or the outer loop. One program per counter type, each case
// a function called with a few bounds; clang and lld-link build each program
// once, qzcomp and qzlink at every level, and each of ours must print what
// clang's prints under Wine. A line that differs is reported with the case
// that printed it.
//
// Every case stays defined: the bounds keep every count small, so no signed
// value overflows, and an unsigned counter that a test steps past zero is
// read only through a mask.
//
// QZ_LOOPS_ONLY=REGEX builds only the programs whose names match it whole;
// QZ_LOOPS_KEEP=DIR writes the generated programs into DIR as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "qzcomp/ProgramBuild.h"

namespace {

using namespace programbuild;

struct TypeName {
    const char *type, *tag;
    int bits;
};

const TypeName kCounters[] = {
    {"signed char", "schar", 8}, {"unsigned char", "uchar", 8},
    {"short", "short", 16},      {"unsigned short", "ushort", 16},
    {"int", "int", 32},          {"unsigned", "uint", 32},
    {"long long", "llong", 64},  {"unsigned long long", "ullong", 64},
};

const TypeName kResults[] = {
    {"int", "int", 32},
    {"unsigned", "uint", 32},
    {"long long", "llong", 64},
    {"unsigned long long", "ullong", 64},
    {"unsigned char", "uchar", 8},
    {"unsigned short", "ushort", 16},
};

// The outer loops over i; `open` and `close` surround the pass.
struct Loop {
    const char *name, *open, *close;
};
const Loop kOuter[] = {
    {"for", "    for (i = 0; i < len; i++) {\n", "    }\n"},
    {"while", "    i = 0;\n    while (i < len) {\n        i++;\n", "    }\n"},
    {"do", "    i = 0;\n    do {\n", "    } while (++i < len);\n"},
    {"while counting in its test", "    i = 0;\n    while (i++ < len) {\n", "    }\n"},
};

// The inner loops over n, which the outer pass starts at `@` (a start of at
// least 1 where the test counts n down before it reads it).
struct Inner {
    const char *name, *open, *close;
    bool positiveStart;
};
const Inner kInner[] = {
    {"do-while counting down in its test", "        n = @;\n        do {\n", "        } while (--n);\n", true},
    {"while counting down after its test", "        n = @;\n        while (n--) {\n", "        }\n", false},
    {"for counting up", "        for (n = @; n < 6; n++) {\n", "        }\n", false},
    {"while counting up in its test", "        n = @;\n        while (n++ < 6) {\n", "        }\n", false},
    {"for whose test writes in an && operand", "        for (n = @; n < 6 && w++ < 9; n++) {\n", "        }\n", false},
    {"for whose test and step call inline functions", "        for (n = @; !reached(&n, 6); n = bump(n)) {\n",
     "        }\n", false},
};

// What the inner pass does with w, which the outer pass sets to 0.
struct Site {
    const char *name, *text;
};
const Site kSites[] = {
    {"a plain statement", "            acc += (RT)(n & 7);\n            w++;\n"},
    {"an if's test", "            if (w++ < 2)\n                acc += 1;\n"},
    {"an || operand", "            if (arr[n & 3] || w++ > 3)\n                acc += 2;\n"},
    {"an && operand", "            if (arr[n & 3] && ++w > 1)\n                acc += 3;\n"},
    {"a ?: operand", "            acc += arr[n & 3] ? (RT)(w++ & 7) : (RT)(w-- & 7);\n"},
    {"a conditional store before an inline call in ||",
     "            seen = 0;\n            if (n & 1) {\n                w++;\n                seen = 1;\n"
     "            }\n            if (seen || reached(&w, 3))\n                acc += 4;\n"},
    {"an inline function's result", "            w = bump(w);\n            acc += (RT)(w & 7);\n"},
};

// Where the inner loop's counter starts: a constant, the outer counter, a
// parameter.
const char *const kStarts[] = {"3", "i", "m"};

struct Control {
    const char *name, *first, *last, *after;
};
const Control kControls[] = {
    {"", "", "", ""},
    {", continue in the inner loop", "            if ((n & 3) == 2)\n                continue;\n", "", ""},
    {", break from the inner loop", "", "            if (w > 3)\n                break;\n", ""},
    {", break from the outer loop", "", "", "        if ((acc & 7) == 3)\n            break;\n"},
};

// The inputs each case is called with: the outer count and the parameter.
const int kLens[] = {0, 1, 4, 5}, kParams[] = {0, 6, 2, 3};

struct Source {
    std::string name, text;
    std::map<int, std::string> cases;
};

// One program: every outer loop, inner loop and site for the counter type;
// the result type, start, control, result path and flag type rotate over
// the cases by a mix of the case's number, so that each meets the others
// across the programs.
Source Program(const TypeName &counter, int &id)
{
    Source s;
    s.name = std::string("loops_") + counter.tag;
    const std::string ct = counter.type;
    std::ostringstream top, fns, main;
    top << "int printf(const char *, ...);\n"
        << "static __inline " << ct << " bump(" << ct << " v) { return (" << ct << ")(v + 1); }\n"
        << "static __inline int reached(const " << ct << " *p, int limit) { return *p >= limit; }\n";
    main << "int main(void)\n{\n    static const int arr[4] = {0, 1, 0, 2};\n"
         << "    static const int lens[4] = {" << kLens[0] << ", " << kLens[1] << ", " << kLens[2] << ", " << kLens[3]
         << "}, params[4] = {" << kParams[0] << ", " << kParams[1] << ", " << kParams[2] << ", " << kParams[3]
         << "};\n    int k;\n    for (k = 0; k < 4; k++) {\n";
    for (const Loop &outer : kOuter)
        for (const Inner &inner : kInner)
            for (const Site &site : kSites) {
                const uint32_t mix = uint32_t(id) * 2654435761u >> 8;
                const TypeName &result = kResults[mix % 6];
                const char *start = kStarts[mix / 6 % 3];
                const Control &control = kControls[mix / 18 % 4];
                const bool throughPointer = mix / 72 % 2;
                const bool boolFlag = mix / 144 % 2;
                const std::string rt = result.type;
                std::string startText = start;
                if (inner.positiveStart)
                    startText = std::string("(") + start + ") + 1";
                std::string open = inner.open;
                open.replace(open.find('@'), 1, "(" + ct + ")(" + startText + ")");
                std::string body = site.text;
                for (size_t at; (at = body.find("RT")) != std::string::npos;)
                    body.replace(at, 2, rt);
                const std::string scale = result.bits == 64 ? " * 0x100000001LL" : "";
                fns << rt << " c" << id << "(int len, int m, const int *arr, " << rt << " *out)\n{\n"
                    << "    " << rt << " acc = 0;\n    " << ct << " i, n, w;\n"
                    << (std::string(site.name).find("conditional") != std::string::npos
                            ? std::string("    ") + (boolFlag ? "_Bool" : "int") + " seen;\n"
                            : "")
                    << (throughPointer ? "    *out = 5;\n" : "") << outer.open << "        w = 0;\n"
                    << open << control.first << body << control.last << inner.close << "        acc += (" << rt
                    << ")(n & 63)" << scale << " + (" << rt << ")(w & 63);\n"
                    << control.after << outer.close
                    << (throughPointer ? "    *out += acc;\n    return *out;\n" : "    return acc;\n") << "}\n";
                main << "        {\n            " << rt << " o = 0, r = c" << id
                     << "(lens[k], params[k], arr, &o);\n            printf(\"" << id
                     << " %d %llu %llu\\n\", k, (unsigned long long)r, (unsigned long long)o);\n        }\n";
                s.cases[id] = std::string(outer.name) + " around " + inner.name + " from " + start + ", " + ct +
                              " counters, w written in " + site.name + control.name + ", " + rt +
                              (throughPointer ? " result through a pointer" : " result") +
                              (std::string(site.name).find("conditional") != std::string::npos
                                   ? (boolFlag ? ", _Bool flag" : ", int flag")
                                   : "");
                ++id;
            }
    main << "    }\n    return 0;\n}\n";
    s.text = top.str() + fns.str() + main.str();
    return s;
}

std::vector<Source> Sources()
{
    std::vector<Source> all;
    int id = 1;
    for (const TypeName &counter : kCounters)
        all.push_back(Program(counter, id));
    return all;
}

}  // namespace

constexpr char kScratchPrefix[] = "qz-loops";

class LoopNestsTest : public ScratchDirTest<kScratchPrefix> {};

TEST_F(LoopNestsTest, EveryNestCounterAndWriteRunsAsClangsBuild)
{
    ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
    const std::string runtime = Runtime(dir_);
    const char *only = std::getenv("QZ_LOOPS_ONLY");
    const std::regex subset(only && *only ? only : ".*");
    const char *keep = std::getenv("QZ_LOOPS_KEEP");
    std::vector<Source> sources;
    for (Source &s : Sources()) {
        if (keep && *keep)
            std::ofstream(std::string(keep) + "/" + s.name + ".c") << s.text;
        if (std::regex_match(s.name, subset))
            sources.push_back(std::move(s));
    }
    ASSERT_FALSE(sources.empty()) << "QZ_LOOPS_ONLY matches no program";
    const std::string bin = std::string(QZ_BINARY_DIR);
    std::vector<std::string> failures(sources.size());
    OnWorkers(sources.size(), 2, 8, [&](size_t i) {
        const Source &s = sources[i];
        const std::string src = Write(s.name + ".c", s.text);
        std::string &failure = failures[i];
        const std::string clangObj = Quote(dir_ + "/" + s.name + "-clang.obj"),
                          clangExe = dir_ + "/" + s.name + "-clang.exe";
        ToolResult r =
            RunTool("clang --target=i686-pc-windows-msvc -mno-sse -O0 -w -c " + Quote(src) + " -o " + clangObj);
        if (r.status == 0)
            r = RunTool(ClangLink(clangExe, clangObj + runtime));
        if (r.status != 0) {
            failure = "clang's build: " + r.output;
            return;
        }
        const ToolResult expected = RunUnderWine(clangExe, 60);
        if (expected.status != 0) {
            failure = "clang's build exits with " + std::to_string(expected.status);
            return;
        }
        for (const std::string &level : kLevels) {
            const std::string stem = BuildStem(s.name + "-qz", level);
            const std::string obj = Quote(dir_ + "/" + stem + ".obj"), exe = dir_ + "/" + stem + ".exe";
            r = RunTool("timeout 300 " + Quote(bin + "/qzcomp") + " -c -dialect c99 " + level + ExtraFlags() + " " +
                        Quote(src) + " -o " + obj);
            if (r.status == 0)
                r = RunTool(QzLink(exe, obj + runtime));
            if (r.status != 0) {
                failure += level + ": build failed\n" + r.output.substr(0, 2000) + "\n";
                continue;
            }
            const ToolResult ran = RunUnderWine(exe, 60);
            if (ran.status != expected.status || ran.output != expected.output)
                failure += level + ": exits with " + std::to_string(ran.status) + "\n" +
                           CaseDifferences(ran.output, expected.output, s.cases, "case");
        }
    });
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_TRUE(failures[i].empty()) << sources[i].name << ":\n" << failures[i];
}
