// GCC's template and C++ language tests, C++ that others wrote to find faults
// in compilers. The template tests: the compile-only ones that include no
// header and that clang accepts as C++98 for the Windows target go through qzcomp's
// syntax check, and each must pass unless template_failures.txt says what
// qzcomp said. (The run tests of these corpora are built and run with the
// rest of GCC's C++ run tests, in CxxRunCorpusTest.cpp.) .ci/setup fetches
// the corpora.
//
// QZ_TEMPLATES_TABLE=FILE writes the results as found, in the table's form.
// QZ_TEMPLATES_ONLY=REGEX runs only the tests whose names match it whole
// (the rows of the others are then not checked).
#include <gtest/gtest.h>

#include <algorithm>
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
#include "support/ToolRun.h"

namespace fs = std::filesystem;

namespace {

const std::string kCorpus = "/var/cache/qz/gcc-template";
const std::string kTable = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/template_failures.txt";
// A row's mark for a test that clang rejects, so that its leaving the check
// is written down rather than silent.
const std::string kClangMark = "clang: rejects";

using programbuild::Quote;

// A test that only compiles (the default of the directory) and includes
// nothing.
bool Selected(const std::string &text)
{
    static const std::regex doOther(R"(\{\s*dg-do\s+(run|link|assemble|preprocess))");
    static const std::regex include(R"((^|\n)\s*#\s*include)");
    return !std::regex_search(text, doOther) && !std::regex_search(text, include);
}

// The rows of a table (name, tab, text) after its heading of `#` lines.
void ReadTable(const std::string &path, std::map<std::string, std::string> &rows, std::string &heading)
{
    programbuild::ReadRowTable(path, heading, [&](const std::string &name, const std::string &rest) {
        rows.emplace(name, rest);
        return true;
    });
}

// Compares what each selected test gave with its table row (no row: it
// passes), counts the tests clang's build judges, and writes the table as
// found to the file the variable `tableVariable` names.
// Where a table row's note begins.
const std::string kRuleNote = " (rule: ";

void Judge(const std::vector<std::string> &names, const std::vector<std::string> &found,
           std::map<std::string, std::string> expected, const std::string &heading, bool wholeCorpus,
           const char *tableVariable, const char *what)
{
    size_t judged = 0, passed = 0;
    std::string table;
    for (size_t i = 0; i < names.size(); ++i) {
        auto row = expected.find(names[i]);
        const std::string written = row == expected.end() ? "" : row->second;
        if (row != expected.end())
            expected.erase(row);
        // A row may end in a note naming the rule behind the refusal; only
        // the text ahead of it is what qzcomp must have said.
        const size_t note = written.find(kRuleNote);
        const std::string want = written.substr(0, note);
        if (!found[i].empty())
            table += names[i] + "\t" + (found[i] == want ? written : found[i]) + "\n";
        if (found[i] != kClangMark)
            ++judged, passed += found[i].empty();
        if (found[i] != want)
            ADD_FAILURE() << names[i] << ": " << (found[i].empty() ? "passes" : found[i]) << "; the table says "
                          << (want.empty() ? "it passes" : want);
    }
    if (wholeCorpus)
        for (const auto &[name, row] : expected)
            ADD_FAILURE() << name << " is a row of the table but not a selected test of the corpus";
    if (const char *out = std::getenv(tableVariable))
        std::ofstream(out) << heading << table;
    std::cout << passed << " of " << judged << " " << what << " pass, of " << names.size() << " selected\n";
}

// One test of a syntax-check corpus: its name in the table, and its file.
struct CorpusFile {
    std::string name, path;
};

std::string ReadText(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each file clang's check (`clangCheck`, ahead of the file) accepts goes
// through qzcomp's syntax check (`qzFlags` ahead of the file), and each must
// pass unless `table` says what qzcomp said first; `tableVariable`=FILE
// writes the table as found, and `onlyVariable`=REGEX narrows the run to
// the names it matches whole.
void CheckCorpusSyntax(std::vector<CorpusFile> files, size_t minimum, const std::string &table,
                       const std::string &clangCheck, const std::string &qzFlags, const char *tableVariable,
                       const char *onlyVariable)
{
    ASSERT_GT(files.size(), minimum) << "the corpus looks incomplete";
    const char *only = std::getenv(onlyVariable);
    const std::regex subset(only && *only ? only : ".*");
    std::erase_if(files, [&](const CorpusFile &f) { return !std::regex_match(f.name, subset); });
    std::sort(files.begin(), files.end(), [](const CorpusFile &a, const CorpusFile &b) { return a.name < b.name; });
    ASSERT_FALSE(files.empty()) << onlyVariable << " matches no test";

    std::map<std::string, std::string> expected;
    std::string heading;
    ASSERT_NO_FATAL_FAILURE(ReadTable(table, expected, heading));

    // "" when the test passes; else clang's mark or what qzcomp said.
    std::vector<std::string> found(files.size());
    const std::string qzcomp = Quote(std::string(QZ_BINARY_DIR) + "/qzcomp");
    programbuild::OnWorkers(files.size(), 4, ~0u, [&](size_t i) {
        const std::string source = Quote(files[i].path);
        if (RunTool("timeout 120 " + clangCheck + " " + source).status != 0) {
            found[i] = kClangMark;
            return;
        }
        ToolResult ours =
            RunTool("timeout 120 " + qzcomp + " -nocodegen -lang c++ -msgstyle gcc" + qzFlags + " " + source);
        if (ours.status == 124)
            found[i] = "compile: timed out";
        else if (ours.status != 0)
            found[i] = "compile: " + programbuild::FirstErrorMessage(ours.output);
    });

    std::vector<std::string> names;
    for (const CorpusFile &f : files)
        names.push_back(f.name);
    Judge(names, found, expected, heading, !only || !*only, tableVariable, "tests that clang accepts");
}

class TemplateCorpusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(kCorpus + "/.complete")) << kCorpus << " is missing: .ci/setup fetches it";
    }
};

// QZ_TEMPLATES_TABLE=FILE writes the table as found; QZ_TEMPLATES_ONLY=REGEX
// checks only the tests it matches.
TEST_F(TemplateCorpusTest, CompilesWhatClangAccepts)
{
    std::vector<CorpusFile> files;
    size_t corpusSize = 0;
    for (const auto &entry : fs::directory_iterator(kCorpus)) {
        if (entry.path().extension() != ".C")
            continue;
        ++corpusSize;
        if (Selected(ReadText(entry.path())))
            files.push_back({entry.path().stem().string(), entry.path().string()});
    }
    ASSERT_GT(corpusSize, 500u) << "the corpus looks incomplete";
    CheckCorpusSyntax(std::move(files), 0, kTable,
                      "clang --target=i686-pc-windows-msvc -std=c++98 -fsyntax-only -w -x c++", "",
                      "QZ_TEMPLATES_TABLE", "QZ_TEMPLATES_ONLY");
}

// GCC's C++ language tests beyond templates, directory by directory: those
// that only compile, include nothing and expect no diagnostic, and that clang
// accepts as C++98 with -pedantic-errors, go through qzcomp's syntax check;
// a row of cxx98_failures.txt names what qzcomp said or the rule that
// refuses the test. GCC predefines the type macros some tests use
// (`__SIZE_TYPE__` …), as clang does; qzcomp takes them from a prefix file.
// QZ_CXX98_TABLE=FILE writes the table as found; QZ_CXX98_ONLY=REGEX
// checks only the tests (named directory/test) it matches.
TEST(LanguageCorpusTest, CompilesWhatClangAccepts)
{
    const std::string corpus = "/var/cache/qz/gcc-cxx98";
    ASSERT_TRUE(fs::exists(corpus + "/.complete")) << corpus << " is missing: .ci/setup fetches it";
    static const std::regex expectsDiagnostic(R"(\{\s*dg-(error|warning|message|excess-errors)\b)");
    std::vector<CorpusFile> files;
    for (const auto &entry : fs::recursive_directory_iterator(corpus)) {
        if (entry.path().extension() != ".C")
            continue;
        const std::string text = ReadText(entry.path());
        if (Selected(text) && !std::regex_search(text, expectsDiagnostic))
            files.push_back({entry.path().parent_path().filename().string() + "/" + entry.path().stem().string(),
                             entry.path().string()});
    }
    const std::string prefix = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/gcc_type_macros.h";
    CheckCorpusSyntax(std::move(files), 300, std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/cxx98_failures.txt",
                      "clang --target=i686-pc-windows-msvc -std=c++98 -pedantic-errors -fsyntax-only -x c++",
                      " -prefix " + Quote(prefix), "QZ_CXX98_TABLE", "QZ_CXX98_ONLY");
}

}  // namespace
