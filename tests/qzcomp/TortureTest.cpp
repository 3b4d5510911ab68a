// GCC's execution tests, programs that others wrote to find faults in C
// compilers: each decides by its exit status whether it ran right. Every
// program that clang and lld-link build into a passing program (against the
// test runtime and msvcrt, under Wine) is built again with qzcomp and qzlink
// and must pass too, unless its failure is a row of torture_failures.txt
// that names the step it fails at and what that step said. clang builds
// without SSE, so that its floating point is the x87's as ours is.
// .ci/setup fetches the corpus.
//
// QZ_TORTURE_TABLE=FILE writes the failures as found, in the table's form.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "qzcomp/ProgramBuild.h"

namespace fs = std::filesystem;

namespace {

const std::string kCorpus = "/var/cache/qz/gcc-torture/execute";
const std::string kTable = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/torture_failures.txt";
const std::string kHeaders = "/usr/include/wine/wine/msvcrt";

using namespace programbuild;

// The first line of a tool's output without its "file:line: " position, so
// that a row does not change when the corpus's line numbers do.
std::string FirstMessage(const std::string &output) {
    std::string line = output.substr(0, output.find('\n'));
    // A message in the standard style: the text is under its header.
    if (line.rfind("###", 0) == 0) {
        std::istringstream in(output);
        std::string next;
        std::getline(in, next);
        while (std::getline(in, next))
            if (next.rfind("#   ", 0) == 0 && next.size() > 4)
                return next.substr(4);
    }
    static const std::regex position(R"(^[^: ]+:\d+: )");
    return std::regex_replace(line, position, "");
}

class TortureTest : public ::testing::Test {
protected:
    std::string dir_;
    std::string runtime_;

    void SetUp() override {
        ASSERT_TRUE(fs::exists(kCorpus)) << kCorpus << " is missing: .ci/setup fetches it";
        ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
        dir_ = std::string(QZ_BINARY_DIR) + "/torture-" + std::to_string(getpid());
        fs::create_directories(dir_);
        runtime_ = Runtime(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Whether clang's build of the program builds and passes.
    bool OraclePasses(const std::string &source, const std::string &stem) {
        std::string obj = Quote(dir_ + "/" + stem + ".obj"), exe = dir_ + "/" + stem + ".exe";
        if (RunTool("clang --target=i686-pc-windows-msvc -mno-sse -O0 -w -mstack-probe-size=1000000 -isystem " + kHeaders +
                    " -c " + Quote(source) + " -o " + obj).status != 0)
            return false;
        if (RunTool(ClangLink(exe, obj + runtime_)).status != 0)
            return false;
        return RunRepeatingAFailure(exe).status == 0;
    }

    // Wine on a loaded machine now and then fails to start a program or
    // runs out of time: a failed run is repeated once before it counts.
    static ToolResult RunRepeatingAFailure(const std::string &exe) {
        ToolResult ran = RunUnderWine(exe, 20);
        return ran.status == 0 ? ran : RunUnderWine(exe, 40);
    }

    // "" when our build passes; otherwise the step and what it said.
    std::string OurResult(const std::string &source, const std::string &stem) {
        const std::string bin = std::string(QZ_BINARY_DIR);
        std::string obj = Quote(dir_ + "/" + stem + ".obj"), exe = dir_ + "/" + stem + ".exe";
        ToolResult compiled = RunTool("timeout 120 " + Quote(bin + "/qzcomp") +
                                      " -c -O0 -msgstyle gcc -D_MSC_VER=1300 -I- -I" + kHeaders + " " + Quote(source) +
                                      " -o " + obj);
        if (compiled.status != 0)
            return "compile: " + (compiled.status == 124 ? std::string("timed out") : FirstMessage(compiled.output));
        ToolResult linked = RunTool(QzLink(exe, obj + runtime_));
        if (linked.status != 0)
            return "link: " + FirstMessage(linked.output);
        ToolResult ran = RunRepeatingAFailure(exe);
        if (ran.status == 124)
            return "run: timed out";
        if (ran.status != 0)
            return "run: exit " + std::to_string(ran.status);
        return "";
    }
};

TEST_F(TortureTest, PassesWhereClangsBuildPasses) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(kCorpus))
        if (entry.path().extension() == ".c")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    ASSERT_GT(names.size(), 500u) << "the corpus looks incomplete";

    std::map<std::string, std::string> expected;
    {
        std::ifstream table(kTable);
        std::string line;
        while (std::getline(table, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            size_t tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos) << "a row without its reason: " << line;
            expected[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }

    std::vector<std::string> results(names.size());
    std::vector<char> judged(names.size());  // one byte each: written by several threads
    std::atomic<size_t> next{0};
    unsigned workers = std::max(2u, std::thread::hardware_concurrency() / 2);
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < names.size();) {
                std::string source = kCorpus + "/" + names[i] + ".c";
                if (!OraclePasses(source, names[i] + "-clang"))
                    continue;
                judged[i] = true;
                results[i] = OurResult(source, names[i] + "-qz");
            }
        });
    for (auto &t : pool)
        t.join();

    size_t passed = 0, judgedCount = 0;
    std::string found;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!judged[i])
            continue;
        ++judgedCount;
        auto row = expected.find(names[i]);
        const std::string want = row == expected.end() ? "" : row->second;
        if (results[i].empty())
            ++passed;
        else
            found += names[i] + "\t" + results[i] + "\n";
        if (results[i] != want)
            ADD_FAILURE() << names[i] << ": " << (results[i].empty() ? "passes" : results[i]) << "; the table says "
                          << (want.empty() ? "it passes" : want);
        if (row != expected.end())
            expected.erase(row);
    }
    for (const auto &[name, why] : expected)
        ADD_FAILURE() << name << " is a row of the table but not a program clang's build passes";
    if (const char *out = std::getenv("QZ_TORTURE_TABLE"))
        std::ofstream(out) << found;
    std::cout << passed << " of " << judgedCount << " programs pass (" << names.size() - judgedCount
              << " fail with clang too)\n";
}

}  // namespace
