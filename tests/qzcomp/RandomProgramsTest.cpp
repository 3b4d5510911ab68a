// Random C programs from csmith: free of undefined behaviour by construction,
// each prints one checksum of its whole state. Each program of a fixed seed
// is generated at test time, preprocessed once against the small C library
// headers of random_headers/ (so that both compilers read the same text),
// built by clang at -O0 and by qzcomp at every optimization level and run
// under Wine; each of ours must print clang's checksum. A program that clang's build does not finish in time is
// left out and counted. A program qzcomp does not compile is a failure unless
// random_failures.txt has its row with what the compiler said; a program that
// builds must print clang's checksum, whatever the table says.
//
// QZ_RANDOM_SEEDS=FIRST-LAST runs those seeds instead of the table's few
// (bench/random_programs.sh runs a larger range by hand); QZ_RANDOM_TABLE=FILE
// writes the failures as found, in the table's form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "qzcomp/ProgramBuild.h"

namespace fs = std::filesystem;

namespace {

using namespace programbuild;

const std::string kCsmithHeaders = "/usr/include/csmith";
const std::string kHeaders = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/random_headers";
const std::string kTable = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/random_failures.txt";

// The seeds CI runs: a few dozen, so that the table stays within its time.
constexpr unsigned kFirstSeed = 1, kLastSeed = 40;

// clang's build of a program gets this long; one that runs longer is left
// out (some of csmith's programs loop for minutes). Ours gets more, as its
// code at -O0 may be slower and the machine loaded.
constexpr int kClangSeconds = 10, kOurSeconds = 40;

// What a tool's message says, without its position: in the standard style
// the text under the "Error:" line, joined where it was wrapped, or all of
// the text of a message without one (an internal error, which names where
// it happened); otherwise the first line with its "file:line: " taken off.
std::string CompilerMessage(const std::string &output)
{
    std::istringstream in(output);
    std::string line, message, whole;
    bool under = false, header = false;
    auto append = [](std::string &to, const std::string &line) {
        std::string part = line.substr(line.find_first_not_of(' ', 4));
        part.erase(part.find_last_not_of(' ') + 1);
        to += (to.empty() ? "" : " ") + part;
    };
    while (std::getline(in, line)) {
        if (line.rfind("###", 0) == 0) {
            if (under || !whole.empty())
                break;  // the first message is enough
            header = true;
        } else if (line.rfind("#   Error:", 0) == 0) {
            under = true;
        } else if (line.rfind("#   ", 0) == 0 && line.find_first_not_of(' ', 4) != std::string::npos) {
            append(under ? message : whole, line);
        } else if (under) {
            break;
        }
    }
    if (!message.empty())
        return message;
    if (header && !whole.empty())
        return whole;
    line = output.substr(0, output.find('\n'));
    static const std::regex position(R"(^[^: ]+:\d+: )");
    return std::regex_replace(line, position, "");
}

// The checksum line a program prints last, or "" when it printed none.
std::string Checksum(const std::string &output)
{
    size_t at = output.rfind("checksum = ");
    if (at == std::string::npos)
        return "";
    return output.substr(at, output.find_first_of("\r\n", at) - at);
}

class RandomProgramsTest : public ::testing::Test {
protected:
    std::string dir_;
    std::string runtime_;

    void SetUp() override
    {
        char name[] = "/tmp/qz-random-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        // csmith leaves a platform.info in its working folder.
        ASSERT_EQ(RunTool("cd " + Quote(dir_) + " && csmith --version").status, 0)
            << "csmith is needed: .ci/setup installs it";
        ASSERT_TRUE(fs::exists(kCsmithHeaders + "/csmith.h")) << "csmith.h is needed: .ci/setup installs libcsmith-dev";
        ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
        runtime_ = Runtime(dir_);
    }
    void TearDown() override
    {
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    // Wine on a loaded machine now and then fails to start a program: a
    // failed run is repeated once, one that ran out of time is not.
    static ToolResult RunRepeatingAFailure(const std::string &exe, int seconds)
    {
        ToolResult ran = RunUnderWine(exe, seconds);
        return ran.status == 0 || ran.status == 124 ? ran : RunUnderWine(exe, seconds);
    }

    // Generates and preprocesses the program of `seed`; "" when csmith or
    // the preprocessor failed, which fails the test.
    std::string Generate(unsigned seed, std::string &why)
    {
        const std::string stem = dir_ + "/" + std::to_string(seed);
        ToolResult made = RunTool("cd " + Quote(dir_) + " && csmith --seed " + std::to_string(seed) + " -o " +
                                  Quote(stem + "-gen.c"));
        if (made.status != 0) {
            why = "csmith: " + made.output;
            return "";
        }
        // Without _MSC_VER csmith.h takes <stdint.h>, which is ours.
        ToolResult pre =
            RunTool("clang -E -P --target=i686-pc-windows-msvc -U_MSC_VER -nostdinc -isystem " + Quote(kHeaders) +
                    " -I" + Quote(kCsmithHeaders) + " " + Quote(stem + "-gen.c") + " -o " + Quote(stem + ".c"));
        if (pre.status != 0) {
            why = "preprocessing: " + pre.output;
            return "";
        }
        return stem + ".c";
    }

    // clang's checksum, or "" when its build does not finish in time.
    std::string Expected(const std::string &source, const std::string &stem, std::string &why)
    {
        std::string obj = Quote(dir_ + "/" + stem + ".obj"), exe = dir_ + "/" + stem + ".exe";
        // For Microsoft's compiler a hexadecimal or octal constant with an LL
        // suffix is signed even when it needs bit 63, which C makes unsigned
        // long long; csmith writes such constants everywhere and means C's.
        ToolResult compiled = RunTool("clang --target=i686-pc-windows-msvc -fno-ms-compatibility -mno-sse -O0 -w "
                                      "-mstack-probe-size=1000000 -c " +
                                      Quote(source) + " -o " + obj);
        if (compiled.status != 0) {
            why = "clang: " + compiled.output;
            return "";
        }
        ToolResult linked = RunTool(ClangLink(exe, obj + runtime_));
        if (linked.status != 0) {
            why = "lld-link: " + linked.output;
            return "";
        }
        ToolResult ran = RunRepeatingAFailure(exe, kClangSeconds);
        std::string sum = Checksum(ran.output);
        if (ran.status != 0 && ran.status != 124)
            why = "clang's build exits with " + std::to_string(ran.status);
        return ran.status == 0 ? sum : "";
    }

    // "" when our build prints `checksum`; otherwise the step and what it said.
    std::string OurResult(const std::string &source, const std::string &stem, const std::string &checksum,
                          const std::string &level)
    {
        const std::string bin = std::string(QZ_BINARY_DIR);
        std::string obj = Quote(dir_ + "/" + stem + ".obj"), exe = dir_ + "/" + stem + ".exe";
        ToolResult compiled = RunTool("timeout 120 " + Quote(bin + "/qzcomp") + " -dialect c99 -relax_pointers " +
                                      level + " -c " + Quote(source) + " -o " + obj);
        if (compiled.status != 0)
            return "compile: " + (compiled.status == 124 ? std::string("timed out") : CompilerMessage(compiled.output));
        ToolResult linked = RunTool(QzLink(exe, obj + runtime_));
        if (linked.status != 0)
            return "link: " + CompilerMessage(linked.output);
        ToolResult ran = RunRepeatingAFailure(exe, kOurSeconds);
        if (ran.status == 124)
            return "run: timed out";
        if (ran.status != 0)
            return "run: exit " + std::to_string(ran.status);
        std::string ours = Checksum(ran.output);
        if (ours != checksum)
            return "run: " + (ours.empty() ? std::string("no checksum") : ours) + ", clang's build prints " + checksum;
        return "";
    }
};

TEST_F(RandomProgramsTest, PrintClangsChecksum)
{
    unsigned first = kFirstSeed, last = kLastSeed;
    if (const char *range = std::getenv("QZ_RANDOM_SEEDS")) {
        ASSERT_EQ(std::sscanf(range, "%u-%u", &first, &last), 2) << "QZ_RANDOM_SEEDS is FIRST-LAST";
        ASSERT_LE(first, last);
    }

    std::map<unsigned, std::string> expected;
    std::string heading;
    ASSERT_NO_FATAL_FAILURE(ReadRowTable(kTable, heading, [&](const std::string &seed, const std::string &why) {
        // A program that builds and prints another checksum is wrong code:
        // it is mended, never expected.
        EXPECT_EQ(why.rfind("compile: ", 0), 0u) << "only a compile failure may be a row: " << seed << "\t" << why;
        expected[unsigned(std::stoul(seed))] = why;
        return true;
    }));

    // Every level, and the two levels at which conditional moves replace
    // branches under a processor that has them.
    std::vector<std::string> levels = kLevels;
    for (const char *level : {"-O3", "-O4"})
        levels.push_back(std::string(level) + " -proc PentiumPro -inst cmov");
    const size_t count = last - first + 1;
    std::vector<std::vector<std::string>> results(count, std::vector<std::string>(levels.size()));
    std::vector<std::string> problems(count);
    std::vector<char> judged(count);  // one byte each: written by several threads
    programbuild::OnWorkers(count, 4, 8, [&](size_t i) {
        const unsigned seed = first + unsigned(i);
        std::string source = Generate(seed, problems[i]);
        if (source.empty())
            return;
        std::string checksum = Expected(source, std::to_string(seed) + "-clang", problems[i]);
        if (checksum.empty())
            return;
        judged[i] = true;
        for (size_t l = 0; l < levels.size(); ++l)
            results[i][l] = OurResult(source, BuildStem(std::to_string(seed) + "-qz", levels[l]), checksum, levels[l]);
    });

    size_t agree = 0, judgedCount = 0, uncompiled = 0;
    std::string found;
    for (size_t i = 0; i < count; ++i) {
        const unsigned seed = first + unsigned(i);
        // Generating, preprocessing and clang's build never fail on these
        // programs; when one does, the table would hide a broken setup.
        EXPECT_EQ(problems[i], "") << "seed " << seed;
        if (!judged[i])
            continue;
        auto row = expected.find(seed);
        ++judgedCount;
        const std::string want = row == expected.end() ? "" : row->second;
        // The table's row stands for every level.
        const std::string &first = results[i][0];
        if (std::all_of(results[i].begin(), results[i].end(), [](const std::string &r) { return r.empty(); }))
            ++agree;
        else if (first.rfind("compile: ", 0) == 0)
            ++uncompiled;
        if (!first.empty())
            found += std::to_string(seed) + "\t" + first + "\n";
        for (size_t l = 0; l < levels.size(); ++l)
            if (results[i][l] != want)
                ADD_FAILURE() << "seed " << seed << " at " << levels[l] << ": "
                              << (results[i][l].empty() ? "agrees" : results[i][l]) << "; the table says "
                              << (want.empty() ? "it agrees" : want);
    }
    // The table is of the seeds CI runs; a row beyond them is never judged.
    for (const auto &[seed, why] : expected)
        EXPECT_TRUE(seed >= kFirstSeed && seed <= kLastSeed) << "seed " << seed << " is a row but not a seed CI runs";
    if (const char *out = std::getenv("QZ_RANDOM_TABLE"))
        std::ofstream(out) << found;
    std::cout << agree << " of " << judgedCount << " programs print clang's checksum at every level; " << uncompiled
              << " not compiled, " << judgedCount - agree - uncompiled << " built but wrong (seeds " << first << "-"
              << last << "; " << count - judgedCount << " left out: clang's build does not finish in " << kClangSeconds
              << "s)\n";
}

}  // namespace
