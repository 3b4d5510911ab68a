// GCC's C++ execution tests, programs that others wrote to find faults in
// C++ compilers: each decides by its exit status whether it ran right. The
// candidates are the run tests of g++.dg and g++.old-deja that include no
// C++ library header (the C headers come from Wine's msvcrt for both
// builds), ask for no standard after C++98 and need no other source. clang
// and lld-link build each once as C++98 with exceptions and run-time types
// (without SSE, so that its floating point is the x87's as ours is) and run
// it under Wine; a test whose clang build does not exit 0 is marked in the
// table and not judged. qzcomp and qzlink build the others at -O0, -O2 and
// -O4, and each build must exit 0 unless cxx_run_failures.txt says at which
// step it fails, with what, and by which rule. GCC predefines the type
// macros some tests use (`__SIZE_TYPE__` …), as clang does; qzcomp takes
// them from a prefix file. .ci/setup fetches the corpus.
//
// QZ_CXX_RUN_TABLE=FILE writes the results as found, in the table's form.
// QZ_CXX_RUN_ONLY=REGEX runs only the tests whose names match it whole (the
// rows of the others are then not checked).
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

using namespace programbuild;

const std::string kCorpus = "/var/cache/qz/gcc-cxx-run";
const std::string kHeaders = "/usr/include/wine/wine/msvcrt";
// msvcrt.dll is the library, not the UCRT Wine's headers default to.
const std::string kDefines = "-D_MSVCR_VER=0";
const std::string kTables = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/";
// A row's mark for a test whose clang build fails or does not exit 0, and
// for a level at which ours passes.
const std::string kClangMark = "clang: rejects";
const std::string kPasses = "passes";
// Where a result's note naming the rule behind it begins; only the text
// ahead of it is what the build must have given.
const std::string kRuleNote = " (rule: ";

// One test: its name in the table (its path under g++.dg, or under
// old-deja/ with the folder's "g++." dropped, without the extension) and its
// file.
struct RunFile {
    std::string name, path;
};

// A standard after C++98 that the test's options or its run line's target
// ask for: "-std=c++11" …, "{ target c++11 }", "c++17_only"; a selector
// that C++98 meets ("c++14_down", "! c++11", "c++98_only") asks for none.
bool AsksForLaterStandard(const std::string &text)
{
    static const std::regex option(R"(dg-(additional-)?options[^\n]*-std=(c|gnu)\+\+(0x|1[1-9a-z]|2[0-9a-z]))");
    static const std::regex runLine(R"(\{\s*dg-do\s+run\b[^\n]*)");
    static const std::regex later(R"((!\s*)?c\+\+(0x|1[1-9a-z]|2[0-9a-z]|98)(_only|_down)?)");
    if (std::regex_search(text, option))
        return true;
    std::smatch line;
    if (!std::regex_search(text, line, runLine))
        return false;
    const std::string selector = line.str();
    for (std::sregex_iterator it(selector.begin(), selector.end(), later), end; it != end; ++it) {
        const bool negated = (*it)[1].matched, down = (*it)[4] == "_down";
        if ((*it)[3] == "98" ? negated : !negated && !down)
            return true;
    }
    return false;
}

// Whether the text includes only C headers, and files beside it (`dir`)
// that do the same; `depth` bounds the files followed.
bool IncludesOnlyCHeaders(const std::string &text, const fs::path &dir, int depth = 0)
{
    static const std::regex include(R"((^|\n)\s*#\s*include\s*([<"])([^>"]*)[>"])");
    for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
        const std::string header = (*it)[3];
        if ((*it)[2] == "\"") {
            const fs::path beside = dir / header;
            if (depth > 4 || !fs::is_regular_file(beside) ||
                !IncludesOnlyCHeaders(ReadFile(beside.string()), beside.parent_path(), depth + 1))
                return false;
        } else if (header.size() < 2 || header.compare(header.size() - 2, 2, ".h") != 0 || header == "cxxabi.h") {
            return false;
        }
    }
    return true;
}

// A run test that needs no other source, includes only C headers and asks
// for no later standard. A test meant to fail (a sanitizer's report is its
// check) is none: its exit status says nothing, and its undefined behaviour
// changes it from run to run.
bool Candidate(const fs::path &path)
{
    static const std::regex doRun(R"(\{\s*dg-do\s+run\b)");
    static const std::regex otherSource(R"(dg-additional-sources)");
    static const std::regex shouldFail(R"(\{\s*dg-shouldfail\b)");
    const std::string text = ReadFile(path.string());
    return std::regex_search(text, doRun) && !std::regex_search(text, otherSource) &&
           !std::regex_search(text, shouldFail) && !AsksForLaterStandard(text) &&
           IncludesOnlyCHeaders(text, path.parent_path());
}

// The candidates under `corpus`/g++.dg and `corpus`/g++.old-deja, by name.
std::vector<RunFile> Candidates(const std::string &corpus)
{
    std::vector<RunFile> files;
    for (const char *top : {"g++.dg", "g++.old-deja"}) {
        const fs::path root = fs::path(corpus) / top;
        std::error_code error;
        for (const auto &entry : fs::recursive_directory_iterator(root, error)) {
            const std::string ext = entry.path().extension().string();
            if ((ext != ".C" && ext != ".cc") || !Candidate(entry.path()))
                continue;
            std::string name = fs::relative(entry.path(), root).replace_extension().generic_string();
            if (std::string(top) == "g++.old-deja")
                name = "old-deja/" + name.substr(name.rfind("g++.", 0) == 0 ? 4 : 0);
            files.push_back({name, entry.path().string()});
        }
    }
    std::sort(files.begin(), files.end(), [](const RunFile &a, const RunFile &b) { return a.name < b.name; });
    return files;
}

// A test's row: clang's mark, or our result at each level ("" where the
// build passes), each as written, with its rule note.
struct Row {
    bool clang = false;
    std::vector<std::string> levels;
};

std::string WithoutNote(const std::string &result) { return result.substr(0, result.find(kRuleNote)); }

// A row from the text after the name: the mark, one result for every level,
// or a result for each of `levels` levels, tab-separated; false when it has
// none of these forms.
bool ParseRow(const std::string &text, size_t levels, Row &row)
{
    if (text == kClangMark) {
        row.clang = true;
        return true;
    }
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        const size_t tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    if (fields.size() == 1 && fields[0] != kPasses)
        fields.assign(levels, fields[0]);
    if (fields.size() != levels)
        return false;
    for (std::string &field : fields) {
        if (field.empty() || field == kClangMark)
            return false;
        if (field == kPasses)
            field.clear();
    }
    row.levels = fields;
    return true;
}

// The text after the name as the table writes it; empty when the test needs
// no row. One result stands for every level.
std::string FormatRow(const Row &row)
{
    if (row.clang)
        return kClangMark;
    return FormatLevels(row.levels, kPasses);
}

// How one corpus run builds and judges its tests.
struct CorpusRun {
    std::vector<RunFile> files;
    std::vector<std::string> levels;  // ours, each a build and a run
    std::string qzFlags;              // after the level, each after a space
    bool microsoftTables = false;     // ours links the Microsoft run time's exception routines
    std::string table;                // the table file
    const char *tableVariable;        // FILE: write the table as found
    const char *what;                 // the tests, for the summary line
};

// The first thing qzlink said: in its standard message style the text
// follows the "###" header in lines of their own.
std::string LinkMessage(const std::string &output)
{
    std::istringstream in(output);
    std::string line, first;
    std::getline(in, first);
    if (first.rfind("###", 0) == 0)
        while (std::getline(in, line))
            if (line.rfind("#   ", 0) == 0 && line.size() > 4)
                return line.substr(4);
    return first;
}

class Builder {
public:
    explicit Builder(const std::string &dir)
        : dir_(dir), runtime_(Runtime(dir)), typeInfo_(TypeInfoLibrary(dir)),
          clangExceptions_(ClangExceptionRuntime(dir))
    {
    }

    // Whether clang's build of `file` exits 0 within `seconds`. Its local
    // statics go unguarded, as C++98's do (the guard wants thread-local
    // storage, which the test runtime lacks). The exception runtime's object
    // defines type_info's table, so it comes ahead of the import library
    // that names the table too.
    bool ClangPasses(const RunFile &file, const std::string &stem, int seconds) const
    {
        const std::string obj = Quote(dir_ + "/" + stem + ".obj"), exe = dir_ + "/" + stem + ".exe";
        ToolResult built = RunTool(
            "timeout 300 clang --target=i686-pc-windows-msvc -std=c++98 -mno-sse -O0 -w -fexceptions "
            "-fcxx-exceptions -frtti -fno-threadsafe-statics -mstack-probe-size=1000000 " +
            kDefines + " -isystem " + kHeaders + " -isystem " + kHeaders + "/../windows -x c++ -c " + Quote(file.path) +
            " -o " + obj + " && " + ClangLink(exe, obj + clangExceptions_ + typeInfo_ + runtime_));
        return built.status == 0 && RunUnderWine(exe, seconds).status == 0;
    }

    // "" when our build of `file` with `flags` exits 0; else the step and
    // what it said. A failed run is repeated with more time before it
    // counts, since Wine on a loaded machine now and then fails to start a
    // program or runs out of time.
    std::string OurResult(const RunFile &file, const std::string &stem, const std::string &flags,
                          bool microsoftTables) const
    {
        const std::string bin = std::string(QZ_BINARY_DIR);
        const std::string obj = Quote(dir_ + "/" + stem + ".obj"), exe = dir_ + "/" + stem + ".exe";
        const std::string prefix = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/gcc_type_macros.h";
        ToolResult compiled =
            RunTool("timeout 300 " + Quote(bin + "/qzcomp") + " -c " + flags + ExtraFlags() +
                    " -lang c++ -msgstyle gcc -D_MSC_VER=1300 " + kDefines + " -prefix " + Quote(prefix) + " -I" +
                    Quote(fs::path(file.path).parent_path().string()) + " -I- -I" + kHeaders + " -I" + kHeaders +
                    "/../windows " + Quote(file.path) + " -o " + obj);
        if (compiled.status != 0)
            return "compile: " +
                   (compiled.status == 124 ? std::string("timed out") : FirstErrorMessage(compiled.output));
        ToolResult linked = RunTool(QzLink(exe, obj + runtime_ + (microsoftTables ? clangExceptions_ : "")));
        if (linked.status != 0)
            return "link: " + LinkMessage(linked.output);
        ToolResult ran = RunUnderWine(exe, 30);
        if (ran.status != 0)
            ran = RunUnderWine(exe, 90);
        if (ran.status == 124)
            return "run: timed out";
        return ran.status == 0 ? "" : "run: exit " + std::to_string(ran.status);
    }

    void Remove(const std::string &stem) const
    {
        for (const char *ext : {".obj", ".exe"})
            fs::remove(dir_ + "/" + stem + ext);
    }

private:
    std::string dir_, runtime_, typeInfo_, clangExceptions_;
};

// Builds and runs the tests of `run` that QZ_CXX_RUN_ONLY selects and
// compares each with its row (none: it passes at every level).
void RunCorpus(CorpusRun run)
{
    ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
    const auto start = std::chrono::steady_clock::now();
    const char *only = std::getenv("QZ_CXX_RUN_ONLY");
    const bool whole = !only || !*only;
    const std::regex subset(whole ? ".*" : only);
    std::erase_if(run.files, [&](const RunFile &f) { return !std::regex_match(f.name, subset); });
    ASSERT_FALSE(run.files.empty()) << "QZ_CXX_RUN_ONLY matches no test";

    std::map<std::string, Row> expected;
    std::string heading;
    ASSERT_NO_FATAL_FAILURE(ReadRowTable(run.table, heading, [&](const std::string &name, const std::string &rest) {
        Row row;
        if (!ParseRow(rest, run.levels.size(), row))
            return false;
        expected.emplace(name, row);
        return true;
    }));

    const std::string dir = std::string(QZ_BINARY_DIR) + "/cxxrun-" + std::to_string(getpid());
    fs::create_directories(dir);
    const Builder builder(dir);
    std::vector<Row> found(run.files.size());
    OnWorkers(run.files.size(), 2, ~0u, [&](size_t i) {
        const RunFile &file = run.files[i];
        std::string base = file.name;
        std::replace(base.begin(), base.end(), '/', '-');
        auto row = expected.find(file.name);
        const bool clangWanted = row != expected.end() && row->second.clang;
        // A clang result other than the table's is made again, with more
        // time, before it counts.
        found[i].clang = !builder.ClangPasses(file, BuildStem(base, "-clang"), 30);
        if (found[i].clang != clangWanted)
            found[i].clang = !builder.ClangPasses(file, BuildStem(base, "-clang"), 120);
        builder.Remove(BuildStem(base, "-clang"));
        if (found[i].clang)
            return;
        for (size_t l = 0; l < run.levels.size(); ++l) {
            const std::string flags = run.levels[l] + run.qzFlags, stem = BuildStem(base + "-qz", flags);
            std::string result = builder.OurResult(file, stem, flags, run.microsoftTables);
            // A result other than the table's is made again before it
            // counts, as clang's is: a program that reads memory it never
            // wrote may fail one run and pass the next.
            const std::string wanted = row == expected.end() || row->second.clang ? "" : row->second.levels[l];
            if (result != WithoutNote(wanted))
                result = builder.OurResult(file, stem, flags, run.microsoftTables);
            found[i].levels.push_back(result);
            builder.Remove(stem);
        }
    });
    fs::remove_all(dir);

    std::vector<size_t> passed(run.levels.size());
    size_t judged = 0;
    std::string table;
    for (size_t i = 0; i < run.files.size(); ++i) {
        const std::string &name = run.files[i].name;
        Row got = found[i];
        auto row = expected.find(name);
        const Row want = row == expected.end() ? Row{false, std::vector<std::string>(run.levels.size())} : row->second;
        if (row != expected.end())
            expected.erase(row);
        if (got.clang || want.clang) {
            if (got.clang != want.clang)
                ADD_FAILURE() << name << ": clang's build " << (got.clang ? "does not exit 0" : "exits 0")
                              << "; the table says " << (want.clang ? "it does not" : "it does");
            if (got.clang)
                table += name + "\t" + kClangMark + "\n";
            continue;
        }
        ++judged;
        for (size_t l = 0; l < run.levels.size(); ++l) {
            passed[l] += got.levels[l].empty();
            if (got.levels[l] == WithoutNote(want.levels[l]))
                got.levels[l] = want.levels[l];  // the table keeps its note
            else
                ADD_FAILURE() << name << " at " << run.levels[l] << ": "
                              << (got.levels[l].empty() ? kPasses : got.levels[l]) << "; the table says "
                              << (want.levels[l].empty() ? "it passes" : want.levels[l]);
        }
        if (const std::string fields = FormatRow(got); !fields.empty())
            table += name + "\t" + fields + "\n";
    }
    if (whole)
        for (const auto &[name, row] : expected)
            ADD_FAILURE() << name << " is a row of the table but not a selected test of the corpus";
    if (const char *out = std::getenv(run.tableVariable))
        std::ofstream(out) << heading << table;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    std::cout << judged << " " << run.what << " whose clang build exits 0, of " << run.files.size()
              << " selected; passing at";
    for (size_t l = 0; l < run.levels.size(); ++l)
        std::cout << " " << run.levels[l] << " " << passed[l];
    std::cout << " (" << seconds << " s)\n";
}

class CxxRunCorpusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(kCorpus + "/.complete")) << kCorpus << " is missing: .ci/setup fetches it";
    }
};

TEST_F(CxxRunCorpusTest, ExitsAsClangsBuildDoes)
{
    std::vector<RunFile> files = Candidates(kCorpus);
    ASSERT_GT(files.size(), 1000u) << "the corpus looks incomplete";
    RunCorpus({std::move(files),
               {"-O0", "-O2", "-O4"},
               "",
               false,
               kTables + "cxx_run_failures.txt",
               "QZ_CXX_RUN_TABLE",
               "C++ run tests"});
}

// The exception tests (eh and old-deja/eh) again with the Microsoft run
// time's tables, which Wine's msvcrt walks as it walks clang's:
// QZ_EH_MS_RUN_TABLE=FILE writes the results.
TEST_F(CxxRunCorpusTest, ExceptionTestsExitAsClangsBuildDoesUnderMicrosoftTables)
{
    std::vector<RunFile> files = Candidates(kCorpus);
    std::erase_if(files,
                  [](const RunFile &f) { return f.name.rfind("eh/", 0) != 0 && f.name.rfind("old-deja/eh/", 0) != 0; });
    ASSERT_GT(files.size(), 50u) << "the corpus looks incomplete";
    RunCorpus({std::move(files),
               {"-O0"},
               " -exceptions ms",
               true,
               kTables + "eh_run_failures_ms.txt",
               "QZ_EH_MS_RUN_TABLE",
               "exception run tests"});
}

}  // namespace
