// GCC's execution tests, programs that others wrote to find faults in C
// compilers: each decides by its exit status whether it ran right. clang and
// lld-link build each program once (against the test runtime and msvcrt,
// under Wine) as the reference; qzcomp and qzlink build it at every
// optimization level, in GNU C mode, and each build must pass unless
// torture_failures.txt says at which step it fails and what that step said.
// Which programs clang's build fails is a fixed part of the table too, so
// that a clang build failing under load is reported rather than silently
// taking a program out of the check. clang builds without SSE, so that its
// floating point is the x87's as ours is. .ci/setup fetches the corpus.
//
// QZ_TORTURE_TABLE=FILE writes the results as found, in the table's form.
// QZ_TORTURE_ONLY=REGEX runs only the programs whose names match it whole
// (the rows of the others are then not checked).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "qzcomp/ProgramBuild.h"

namespace fs = std::filesystem;

namespace {

const std::string kCorpus = "/var/cache/qz/gcc-torture/execute";
const std::string kTable = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/torture_failures.txt";
const std::string kHeaders = "/usr/include/wine/wine/msvcrt";
// A row's mark for a program that clang's build fails, and for a level at
// which ours passes.
const std::string kClangMark = "clang: ";
const std::string kPasses = "passes";
// The step of a program whose clang build reads memory it never wrote, so
// that its result changes from run to run: neither build is run.
const std::string kUnstable = "unstable";

using namespace programbuild;

// The first line of a tool's output without its "file:line: " position, so
// that a row does not change when the corpus's line numbers do.
std::string FirstMessage(const std::string &output)
{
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

// One program's row: clang's failure, or our result at each level ("" when
// the build passes).
struct Row {
    std::string clang;
    std::vector<std::string> levels = std::vector<std::string>(kLevels.size());
};

std::vector<std::string> SplitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// A row of the table from the fields after the name; false when malformed.
bool ParseRow(const std::vector<std::string> &fields, Row &row)
{
    if (fields.size() == 1 && fields[0].rfind(kClangMark, 0) == 0) {
        row.clang = fields[0].substr(kClangMark.size());
        return !row.clang.empty();
    }
    if (fields.size() == 1 && !fields[0].empty() && fields[0] != kPasses) {
        std::fill(row.levels.begin(), row.levels.end(), fields[0]);
        return true;
    }
    if (fields.size() != kLevels.size())
        return false;
    for (size_t l = 0; l < fields.size(); ++l) {
        if (fields[l].empty() || fields[l].rfind(kClangMark, 0) == 0)
            return false;
        row.levels[l] = fields[l] == kPasses ? "" : fields[l];
    }
    return true;
}

// The fields after the name as the table writes them; empty when the program
// needs no row. One result stands for every level.
std::string FormatRow(const Row &row)
{
    if (!row.clang.empty())
        return kClangMark + row.clang;
    return FormatLevels(row.levels, kPasses);
}

std::string Describe(const std::string &result) { return result.empty() ? kPasses : result; }

class TortureTest : public ::testing::Test {
protected:
    std::string dir_;
    std::string runtime_;

    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(kCorpus)) << kCorpus << " is missing: .ci/setup fetches it";
        ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
        dir_ = std::string(QZ_BINARY_DIR) + "/torture-" + std::to_string(getpid());
        fs::create_directories(dir_);
        runtime_ = Runtime(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The corpus's programs, by name, that QZ_TORTURE_ONLY selects.
    static void ListPrograms(std::vector<std::string> &names)
    {
        const char *only = std::getenv("QZ_TORTURE_ONLY");
        const std::regex subset(only && *only ? only : ".*");
        size_t corpusSize = 0;
        for (const auto &entry : fs::directory_iterator(kCorpus)) {
            if (entry.path().extension() != ".c")
                continue;
            ++corpusSize;
            if (std::regex_match(entry.path().stem().string(), subset))
                names.push_back(entry.path().stem().string());
        }
        std::sort(names.begin(), names.end());
        ASSERT_GT(corpusSize, 500u) << "the corpus looks incomplete";
        ASSERT_FALSE(names.empty()) << "QZ_TORTURE_ONLY matches no program";
    }

    static void ReadTable(std::map<std::string, Row> &expected, std::string &heading)
    {
        ReadRowTable(kTable, heading, [&](const std::string &name, const std::string &rest) {
            Row row;
            if (!ParseRow(SplitTabs(rest), row))
                return false;
            expected.emplace(name, row);
            return true;
        });
    }

    // "" when clang's build of the program builds and passes; otherwise the
    // step that failed. `seconds` bounds the run.
    std::string ClangResult(const std::string &source, const std::string &stem, int seconds)
    {
        std::string obj = Quote(dir_ + "/" + stem + ".obj"), exe = dir_ + "/" + stem + ".exe";
        if (RunTool("timeout 300 clang --target=i686-pc-windows-msvc -mno-sse -O0 -w -mstack-probe-size=1000000 "
                    "-isystem " +
                    kHeaders + " -c " + Quote(source) + " -o " + obj)
                .status != 0)
            return "compile";
        if (RunTool(ClangLink(exe, obj + runtime_)).status != 0)
            return "link";
        ToolResult ran = RunUnderWine(exe, seconds);
        if (ran.status == 124)
            return "run: timed out";
        return ran.status == 0 ? "" : "run: exit " + std::to_string(ran.status);
    }

    // Wine on a loaded machine now and then fails to start a program or
    // runs out of time: a failed run is repeated, with more time, before it
    // counts.
    static ToolResult RunRepeatingAFailure(const std::string &exe)
    {
        ToolResult ran = RunUnderWine(exe, 30);
        return ran.status == 0 ? ran : RunUnderWine(exe, 90);
    }

    // "" when our build at `level` passes; otherwise the step and what it said.
    // "-I-" makes the headers after it system includes and leaves only the
    // given paths to quoted includes, so the corpus folder is named for the
    // programs that include a sibling source.
    std::string OurResult(const std::string &source, const std::string &stem, const std::string &level)
    {
        const std::string bin = std::string(QZ_BINARY_DIR);
        std::string obj = Quote(dir_ + "/" + stem + ".obj"), exe = dir_ + "/" + stem + ".exe";
        ToolResult compiled = RunTool("timeout 300 " + Quote(bin + "/qzcomp") + " -c " + level + ExtraFlags() +
                                      " -gccext on -dialect c99 -msgstyle gcc -D_MSC_VER=1300 -I" + Quote(kCorpus) +
                                      " -I- -I" + kHeaders + " " + Quote(source) + " -o " + obj);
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

TEST_F(TortureTest, PassesWhereClangsBuildPasses)
{
    const auto start = std::chrono::steady_clock::now();
    const char *only = std::getenv("QZ_TORTURE_ONLY");
    std::vector<std::string> names;
    ASSERT_NO_FATAL_FAILURE(ListPrograms(names));
    std::map<std::string, Row> expected;
    std::string heading;  // the comment lines the table starts with, kept in a written table
    ASSERT_NO_FATAL_FAILURE(ReadTable(expected, heading));

    std::vector<Row> found(names.size());
    std::vector<std::string> clangFirst(names.size());  // clang's first result, where it was repeated
    OnWorkers(names.size(), 2, ~0u, [&](size_t i) {
        const std::string source = kCorpus + "/" + names[i] + ".c";
        auto row = expected.find(names[i]);
        const std::string clangWanted = row == expected.end() ? "" : row->second.clang;
        Row &result = found[i];
        if (clangWanted == kUnstable) {
            result.clang = kUnstable;
            return;
        }
        result.clang = ClangResult(source, names[i] + "-clang", 30);
        // A result other than the table's is built and run again,
        // with more time, before it counts.
        if (result.clang != clangWanted) {
            clangFirst[i] = result.clang;
            result.clang = ClangResult(source, names[i] + "-clang", 120);
        }
        if (!result.clang.empty())
            return;
        for (size_t l = 0; l < kLevels.size(); ++l)
            result.levels[l] = OurResult(source, BuildStem(names[i] + "-qz", kLevels[l]), kLevels[l]);
    });

    std::vector<size_t> passed(kLevels.size());
    size_t judged = 0;
    std::string table;
    for (size_t i = 0; i < names.size(); ++i) {
        const Row &got = found[i];
        auto row = expected.find(names[i]);
        const Row want = row == expected.end() ? Row{} : row->second;
        if (row != expected.end())
            expected.erase(row);
        if (const std::string fields = FormatRow(got); !fields.empty())
            table += names[i] + "\t" + fields + "\n";
        if (!got.clang.empty() || !want.clang.empty()) {
            if (want.clang.empty())
                ADD_FAILURE() << names[i] << ": clang's build fails at " << got.clang
                              << (clangFirst[i] == got.clang ? " twice" : " after " + Describe(clangFirst[i]))
                              << "; the table says it passes";
            else if (got.clang.empty())
                ADD_FAILURE() << names[i] << ": clang's build passes, the table says it fails (" << want.clang << ")";
            else if (got.clang != want.clang)
                ADD_FAILURE() << names[i] << ": clang's build fails at " << got.clang << ", the table says at "
                              << want.clang;
            continue;
        }
        ++judged;
        for (size_t l = 0; l < kLevels.size(); ++l)
            passed[l] += got.levels[l].empty();
        if (got.levels == want.levels)
            continue;
        // The same at every level, as it mostly is, is said once.
        const bool uniform =
            FormatRow(got).find('\t') == std::string::npos && FormatRow(want).find('\t') == std::string::npos;
        for (size_t l = 0; l < kLevels.size(); ++l)
            if (got.levels[l] != want.levels[l] && (!uniform || l == 0))
                ADD_FAILURE() << names[i] << (uniform ? " at every level" : " at " + kLevels[l]) << ": "
                              << Describe(got.levels[l]) << "; the table says "
                              << (want.levels[l].empty() ? "it passes" : want.levels[l]);
    }
    if (!only || !*only)
        for (const auto &[name, row] : expected)
            ADD_FAILURE() << name << " is a row of the table but not a program of the corpus";
    if (const char *out = std::getenv("QZ_TORTURE_TABLE"))
        std::ofstream(out) << heading << table;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    std::cout << judged << " programs that clang's build passes, of " << names.size() << " run; passing at";
    for (size_t l = 0; l < kLevels.size(); ++l)
        std::cout << " " << kLevels[l] << " " << passed[l];
    std::cout << " (" << seconds << " s)\n";
}

// Conditional moves take the place of branches from -O3 on under a processor
// that has them: each program that passes at -O3 and -O4 passes so built too.
TEST_F(TortureTest, ConditionalMovesKeepEveryResult)
{
    std::vector<std::string> names;
    ASSERT_NO_FATAL_FAILURE(ListPrograms(names));
    std::map<std::string, Row> expected;
    std::string heading;
    ASSERT_NO_FATAL_FAILURE(ReadTable(expected, heading));
    for (const std::string base : {"-O3", "-O4"}) {
        const std::string level = base + " -proc PentiumPro -inst cmov";
        const size_t l = size_t(std::find(kLevels.begin(), kLevels.end(), base) - kLevels.begin());
        ASSERT_LT(l, kLevels.size());
        std::vector<std::string> chosen;
        for (const std::string &name : names) {
            auto row = expected.find(name);
            if (row == expected.end() || (row->second.clang.empty() && row->second.levels[l].empty()))
                chosen.push_back(name);
        }
        std::vector<std::string> results(chosen.size());
        OnWorkers(chosen.size(), 2, ~0u, [&](size_t i) {
            results[i] = OurResult(kCorpus + "/" + chosen[i] + ".c", BuildStem(chosen[i] + "-qz", level), level);
        });
        size_t passed = 0;
        for (size_t i = 0; i < chosen.size(); ++i) {
            passed += results[i].empty();
            EXPECT_EQ(results[i], "") << chosen[i] << " passes at " << base << " but not at " << level;
        }
        std::cout << passed << " of " << chosen.size() << " programs that pass at " << base << " pass at " << level
                  << "\n";
    }
}

}  // namespace
