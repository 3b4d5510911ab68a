// Real C programs through the whole toolchain, one row each: a source
// package that .ci/setup unpacks into the corpus cache, built once by clang
// and lld-link and by qzcomp and qzlink at every optimization level, and run
// under Wine with the program's own check: bzip2 compresses text to the
// bytes clang's build writes and gets it back, cJSON passes its Unity tests,
// lz4 passes its fuzzer and frame tests with a fixed seed, SQLite's benchmark
// verifies its results and its shell runs a script, zlib's example and
// inflation tests pass and minigzip round-trips text, libyaml's test programs
// read its examples. Real C++ as well: tinyxml2's test program passes its
// checks and writes the files clang's build writes, and a program of ours
// drives pugixml (built without the standard library, once without
// exceptions and once throwing them, in both exception models) through
// parsing, XPath queries, changes and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "qzcomp/ProgramBuild.h"

namespace fs = std::filesystem;

namespace {

using namespace programbuild;

const std::string kHeaders = "/usr/include/wine/wine/msvcrt";

// The flags every build of every row takes. Wine's msvcrt headers stand for
// the C library; _MSVCR_VER=0 says the library is msvcrt.dll, not the UCRT
// the headers default to. Sources that test _MSC_VER for Microsoft's
// compiler see the version the compiler's dialect follows; Wine's <winnt.h>
// then asks for __forceinline, which qzcomp does not know and which
// __inline serves here.
const std::string kClangFlags = "-D_MSVCR_VER=0";
const std::string kQzFlags = "-D_MSVCR_VER=0 -D_MSC_VER=1300 -D__forceinline=__inline";

// What the C++ rows add. The toolchain ships no C++ library: the test tree's
// folder of headers gives <cstdlib> and the like as the C headers, <new> as
// the tree's <new.h>, and the std::exception and std::bad_alloc a library
// throws. clang's builds read the sources as C++98 and see the compiler
// version ours see (_MSC_VER 1300), so that both take the same paths through
// them; Wine's <winnt.h> defines functions that clang's C++ takes for its
// builtins, and it gets them under names of their own. Ours take the sized
// integer types by their Microsoft spellings.
const std::string kCxxHeaders = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/real/cxx";
const std::string kTreeHeaders = std::string(QZ_SOURCE_DIR) + "/include";
const std::string kClangCxxFlags = "-std=c++98 -D_MSC_VER=1300 -fno-rtti -include " +
                                   Quote(std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/real/clang_winnt_cxx.h");
const std::string kQzCxxFlags = "-D__int8=char -D__int16=short -D__int32=int";

// One build of a row: an executable per main source, by its stem; `name`
// says which (the level, and the exception model where there are two).
struct Build {
    std::string dir, failure, name;
    std::string Exe(const std::string &stem) const { return dir + "/" + stem + ".exe"; }
};

struct Row;
// What a row checks of its builds: clang's, then ours at each of kLevels
// (in each exception model in turn).
using Check =
    std::function<void(const Row &, const std::string &src, const Build &clang, const std::vector<Build> &ours)>;

struct Row {
    std::string name, package, probe;   // the corpus folder's prefix, a file it must hold
    std::vector<std::string> includes;  // quoted-include folders, relative to the package
    std::vector<std::string> angled;    // folders that <...> includes search as well
    std::vector<std::string> shared;    // sources linked into every executable
    std::vector<std::string> mains;     // each with the shared ones one executable; "dir/*.c": every
                                        // source of dir not among the shared ones; a full path: a
                                        // source of the test tree
    std::string flags;                  // the row's own defines, for both compilers
    Check check;
    bool cxx = false;     // C++ sources, with the C++ rows' headers and flags
    bool throws = false;  // built with exceptions: ours in both exception models
};

// The exception models each level of ours is built in.
std::vector<std::string> Models(const Row &row)
{
    return row.throws ? std::vector<std::string>{"", " -exceptions ms"} : std::vector<std::string>{""};
}

std::string SourcePath(const std::string &src, const std::string &file)
{
    return file.compare(0, 1, "/") == 0 ? file : src + "/" + file;
}

std::vector<std::string> Expand(const std::string &src, const Row &row, const std::vector<std::string> &list)
{
    std::vector<std::string> files;
    for (const std::string &item : list) {
        if (item.size() < 4 || item.compare(item.size() - 4, 4, "/*.c") != 0) {
            files.push_back(item);
            continue;
        }
        const std::string dir = item.substr(0, item.size() - 4);
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(src + "/" + dir)) {
            const std::string file = dir + "/" + entry.path().filename().string();
            if (entry.path().extension() == ".c" &&
                std::find(row.shared.begin(), row.shared.end(), file) == row.shared.end())
                found.push_back(file);
        }
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

// Compiles and links one build of the row into `dir`; `level` "" is clang's,
// and `model` the exception model of ours.
Build BuildRow(const Row &row, const std::string &src, const std::string &dir, const std::string &level,
               const std::string &model = "")
{
    Build b{dir, "", level.empty() ? "clang" : level + model};
    fs::create_directories(dir);
    const bool qz = !level.empty();
    std::string includes, angled;
    for (const std::string &inc : row.includes)
        includes += " -I" + Quote(src + "/" + inc);
    for (const std::string &inc : row.angled)
        angled += " -I" + Quote(src + "/" + inc);
    if (row.cxx)
        angled += (qz ? " -I" : " -isystem ") + Quote(kCxxHeaders) + (qz ? " -I" : " -isystem ") + Quote(kTreeHeaders);
    const std::string language =
        !row.cxx ? (qz ? " -lang c99 " : " ")
                 : (qz ? " " + kQzCxxFlags + " "
                       : " " + kClangCxxFlags + (row.throws ? " -fexceptions -fcxx-exceptions " : " -fno-exceptions "));
    const std::string compile = qz ? Quote(std::string(QZ_BINARY_DIR) + "/qzcomp") + " -c " + level + model +
                                         ExtraFlags() + " -msgstyle gcc" + language + kQzFlags + " " + row.flags +
                                         includes + " -I-" + angled + " -I" + kHeaders + " -I" + kHeaders +
                                         "/../windows"
                                   : "clang --target=i686-pc-windows-msvc -mno-sse -O2 -w -mstack-probe-size=1000000" +
                                         language + kClangFlags + " " + row.flags + includes + angled + " -isystem " +
                                         kHeaders + " -isystem " + kHeaders + "/../windows -c";
    auto object = [&](const std::string &file) {
        std::string stem = file.compare(0, 1, "/") == 0 ? fs::path(file).filename().string() : file;
        std::replace(stem.begin(), stem.end(), '/', '_');
        return dir + "/" + stem + ".obj";
    };
    std::vector<std::string> commands;
    std::string shared;
    const std::vector<std::string> mains = Expand(src, row, row.mains);
    for (const std::string &file : row.shared) {
        commands.push_back(compile + " " + Quote(SourcePath(src, file)) + " -o " + Quote(object(file)));
        shared += " " + Quote(object(file));
    }
    for (const std::string &file : mains)
        commands.push_back(compile + " " + Quote(SourcePath(src, file)) + " -o " + Quote(object(file)));
    if ((b.failure = RunAll(commands)) != "")
        return b;
    // The runtime library and the import libraries.
    std::string runtime = Runtime(dir);
    // clang's objects call the Microsoft runtime's 64-bit multiply, floor
    // and ceil, which Lua's helpers give them
    if (!qz) {
        const std::string helpers = dir + "/helpers.obj";
        commands = {"clang --target=i686-pc-windows-msvc -c " +
                    Quote(std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/lua/helpers.s") + " -o " + Quote(helpers)};
        if ((b.failure = RunAll(commands)) != "")
            return b;
        runtime += " " + Quote(helpers);
        if (row.throws)
            runtime += ClangExceptionRuntime(dir);
    }
    commands.clear();
    for (const std::string &file : mains) {
        const std::string exe = b.Exe(fs::path(file).stem().string()), objects = Quote(object(file)) + shared + runtime;
        commands.push_back(qz ? QzLink(exe, objects) : ClangLink(exe, objects));
    }
    b.failure = RunAll(commands);
    return b;
}

// Text of a few megabytes that every run makes alike: the compiler's own
// sources, in name order, repeated.
std::string SampleText(size_t size)
{
    std::vector<std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(std::string(QZ_SOURCE_DIR) + "/FrontEnd/C"))
        if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::string text;
    while (text.size() < size)
        for (const std::string &file : files)
            if ((text += ReadFile(file)).size() >= size)
                break;
    text.resize(size);
    return text;
}

// bzip2 -9 of every build writes the bytes of clang's, and each build's
// decompression gives the text back.
void CheckBzip2(const Row &, const std::string &, const Build &clang, const std::vector<Build> &ours)
{
    const std::string input = clang.dir + "/../sample.txt";
    std::ofstream(input, std::ios::binary) << SampleText(3 << 20);
    auto compress = [&](const Build &b, const std::string &out) {
        return RunUnderWine(b.Exe("bzip2"), 300, "-9 -c " + Quote(input) + " > " + Quote(out));
    };
    ToolResult made = compress(clang, clang.dir + "/sample.bz2");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string expected = ReadFile(clang.dir + "/sample.bz2");
    ASSERT_GT(expected.size(), 0u);
    std::vector<ToolResult> packed(ours.size()), unpacked(ours.size());
    OnWorkers(ours.size(), 2, 5, [&](size_t l) {
        packed[l] = compress(ours[l], ours[l].dir + "/sample.bz2");
        unpacked[l] =
            RunUnderWine(ours[l].Exe("bzip2"), 300,
                         "-d -c " + Quote(clang.dir + "/sample.bz2") + " > " + Quote(ours[l].dir + "/sample.out"));
    });
    const std::string text = ReadFile(input);
    for (size_t l = 0; l < ours.size(); ++l) {
        SCOPED_TRACE(ours[l].name);
        EXPECT_EQ(packed[l].status, 0) << packed[l].output;
        EXPECT_TRUE(ReadFile(ours[l].dir + "/sample.bz2") == expected) << "the compressed bytes differ from clang's";
        EXPECT_EQ(unpacked[l].status, 0) << unpacked[l].output;
        EXPECT_TRUE(ReadFile(ours[l].dir + "/sample.out") == text) << "decompression does not give the text back";
    }
}

// Every Unity test program of cJSON passes under every build as under
// clang's, the same tests run; they open their inputs from the tests folder.
void CheckCjson(const Row &row, const std::string &src, const Build &clang, const std::vector<Build> &ours)
{
    const std::vector<std::string> mains = Expand(src, row, row.mains);
    const std::regex summary(R"((\d+) Tests (\d+) Failures \d+ Ignored)");
    std::vector<std::vector<ToolResult>> runs(ours.size() + 1, std::vector<ToolResult>(mains.size()));
    OnWorkers(mains.size(), 2, 8, [&](size_t i) {
        const std::string stem = fs::path(mains[i]).stem().string();
        for (size_t b = 0; b <= ours.size(); ++b)
            runs[b][i] = RunUnderWine((b == 0 ? clang : ours[b - 1]).Exe(stem), 60, "", src + "/tests");
    });
    // Unity names each test by __FILE__, which is the file's path in
    // clang's build and its bare name in ours
    std::vector<std::string> clangText;
    const std::string folder = src + "/tests/";
    for (const ToolResult &r : runs[0]) {
        std::string text = r.output;
        for (size_t at; (at = text.find(folder)) != std::string::npos;)
            text.erase(at, folder.size());
        clangText.push_back(text);
    }
    for (size_t b = 0; b <= ours.size(); ++b) {
        SCOPED_TRACE(b == 0 ? clang.name : ours[b - 1].name);
        int tests = 0, failures = 0;
        for (size_t i = 0; i < mains.size(); ++i) {
            std::smatch m;
            EXPECT_EQ(runs[b][i].status, 0) << mains[i] << ":\n" << runs[b][i].output;
            if (std::regex_search(runs[b][i].output, m, summary)) {
                tests += std::stoi(m[1]);
                failures += std::stoi(m[2]);
            } else {
                ADD_FAILURE() << mains[i] << " printed no summary:\n" << runs[b][i].output;
            }
            if (b > 0) {
                EXPECT_EQ(runs[b][i].output, clangText[i]) << mains[i];
            }
        }
        EXPECT_EQ(tests, 157);
        EXPECT_EQ(failures, 0);
    }
}

// lz4's fuzzer and frame tester, seeded and bounded, finish under every
// build. Their progress lines depend on the clock, so only the end is read.
void CheckLz4(const Row &, const std::string &, const Build &clang, const std::vector<Build> &ours)
{
    const std::vector<std::pair<std::string, std::string>> programs = {{"fuzzer", "all tests completed successfully"},
                                                                       {"frametest", "All tests completed"}};
    std::vector<std::vector<ToolResult>> runs(ours.size() + 1, std::vector<ToolResult>(programs.size()));
    OnWorkers(runs.size() * programs.size(), 2, 6, [&](size_t k) {
        const size_t b = k / programs.size(), p = k % programs.size();
        runs[b][p] = RunUnderWine((b == 0 ? clang : ours[b - 1]).Exe(programs[p].first), 600, "-s1 -i40");
    });
    for (size_t b = 0; b <= ours.size(); ++b)
        for (size_t p = 0; p < programs.size(); ++p) {
            SCOPED_TRACE((b == 0 ? clang : ours[b - 1]).name + " " + programs[p].first);
            EXPECT_EQ(runs[b][p].status, 0) << runs[b][p].output;
            EXPECT_NE(runs[b][p].output.find(programs[p].second), std::string::npos) << runs[b][p].output;
        }
}

// One run of a row's program: its stem, its arguments, and the folder it
// runs in ("": the build's own, where relative output names land).
struct Run {
    std::string stem, args, cwd;
};

// clang's build (b 0) or ours (b 1 on) by name.
std::string BuildName(const Build &clang, const std::vector<Build> &ours, size_t b)
{
    return (b == 0 ? clang : ours[b - 1]).name;
}

// Each run under clang's build (results[0]) and under ours at each level
// (results[1 + level]), on a pool of threads.
std::vector<std::vector<ToolResult>> RunUnderEach(const Build &clang, const std::vector<Build> &ours,
                                                  const std::vector<Run> &runs, int seconds)
{
    std::vector<std::vector<ToolResult>> results(ours.size() + 1, std::vector<ToolResult>(runs.size()));
    OnWorkers(results.size() * runs.size(), 2, 8, [&](size_t k) {
        const size_t b = k / runs.size(), i = k % runs.size();
        const Build &build = b == 0 ? clang : ours[b - 1];
        results[b][i] =
            RunUnderWine(build.Exe(runs[i].stem), seconds, runs[i].args, runs[i].cwd.empty() ? build.dir : runs[i].cwd);
    });
    return results;
}

// The benchmark's text without the times that end its lines.
std::string WithoutTimes(const std::string &text)
{
    static const std::regex time(R"( *\d+\.\d+s(\r?\n|$))");
    return std::regex_replace(text, time, "$1");
}

// SQLite's benchmark runs four of its test sets with its own verification
// and prints what clang's build prints, but for the times. The shell runs a
// script into a database file, printing what clang's build prints and
// writing the bytes it writes, and dumps clang's database as clang's does.
void CheckSqlite(const Row &, const std::string &, const Build &clang, const std::vector<Build> &ours)
{
    const std::string script = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/real/sqlite_shell.sql";
    const auto made = RunUnderEach(clang, ours,
                                   {{"speedtest1", "--verify --testset main,cte,orm,fp --size 10 --memdb", ""},
                                    {"shell", "shell.db < " + Quote(script), ""}},
                                   300);
    // Each build reads a copy of its own: readers of one file at the same
    // time may find it locked, and the dump then leaves tables out
    const std::string database = ReadFile(clang.dir + "/shell.db");
    std::ofstream(clang.dir + "/clang.db", std::ios::binary) << database;
    for (const Build &b : ours)
        std::ofstream(b.dir + "/clang.db", std::ios::binary) << database;
    const auto dumped = RunUnderEach(clang, ours, {{"shell", "-readonly clang.db .dump", ""}}, 120);
    EXPECT_GT(database.size(), 0u);
    for (size_t b = 0; b < made.size(); ++b) {
        SCOPED_TRACE(BuildName(clang, ours, b));
        const ToolResult &speed = made[b][0], &shell = made[b][1], &dump = dumped[b][0];
        EXPECT_EQ(speed.status, 0) << speed.output;
        EXPECT_NE(speed.output.find("Verification Hash: "), std::string::npos) << speed.output;
        EXPECT_EQ(WithoutTimes(speed.output), WithoutTimes(made[0][0].output));
        EXPECT_EQ(shell.status, 0) << shell.output;
        EXPECT_EQ(shell.output, made[0][1].output);
        EXPECT_TRUE(ReadFile((b == 0 ? clang : ours[b - 1]).dir + "/shell.db") == database)
            << "the shell's database differs from clang's build's";
        EXPECT_EQ(dump.status, 0) << dump.output;
        EXPECT_EQ(dump.output, dumped[0][0].output);
    }
}

// zlib's example and its coverage test of inflation print what they print
// under clang's build; minigzip at the fastest and the best level and with
// Huffman codes or run lengths only writes the bytes clang's build writes,
// and gets the text back from them.
void CheckZlib(const Row &, const std::string &, const Build &clang, const std::vector<Build> &ours)
{
    const std::string input = clang.dir + "/../sample.txt";
    std::ofstream(input, std::ios::binary) << SampleText(2 << 20);
    const std::vector<std::string> modes = {"-1", "-9", "-h", "-r"};
    std::vector<Run> pack = {{"example", "", ""}, {"infcover", "", ""}}, unpack;
    const size_t tests = pack.size();
    for (const std::string &mode : modes) {
        pack.push_back({"minigzip", mode + " -c " + Quote(input) + " > sample" + mode + ".gz", ""});
        unpack.push_back(
            {"minigzip", "-d -c " + Quote(clang.dir + "/sample" + mode + ".gz") + " > sample" + mode + ".out", ""});
    }
    const auto packed = RunUnderEach(clang, ours, pack, 300);
    const auto unpacked = RunUnderEach(clang, ours, unpack, 300);
    const std::string text = ReadFile(input);
    for (size_t b = 0; b < packed.size(); ++b) {
        SCOPED_TRACE(BuildName(clang, ours, b));
        const std::string dir = (b == 0 ? clang : ours[b - 1]).dir;
        for (size_t t = 0; t < tests; ++t) {
            EXPECT_EQ(packed[b][t].status, 0) << pack[t].stem << ":\n" << packed[b][t].output;
            EXPECT_EQ(packed[b][t].output, packed[0][t].output) << pack[t].stem;
        }
        for (size_t m = 0; m < modes.size(); ++m) {
            SCOPED_TRACE("minigzip " + modes[m]);
            const std::string bytes = ReadFile(dir + "/sample" + modes[m] + ".gz");
            EXPECT_EQ(packed[b][tests + m].status, 0) << packed[b][tests + m].output;
            EXPECT_GT(bytes.size(), 0u);
            EXPECT_TRUE(bytes == ReadFile(clang.dir + "/sample" + modes[m] + ".gz"))
                << "the compressed bytes differ from clang's";
            EXPECT_EQ(unpacked[b][m].status, 0) << unpacked[b][m].output;
            EXPECT_TRUE(ReadFile(dir + "/sample" + modes[m] + ".out") == text)
                << "decompression does not give the text back";
        }
    }
}

std::string SortedLines(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const std::string &line : lines)
        sorted += line + "\n";
    return sorted;
}

// libyaml's test programs print what clang's build prints over its example
// files: the scanner, parser, loader, emitter and dumper tests over all of
// them, the reformatters, deconstructors and the test-suite parser over each,
// and the test-suite emitter over the events clang's parser printed.
void CheckYaml(const Row &, const std::string &src, const Build &clang, const std::vector<Build> &ours)
{
    const std::string examples = src + "/examples";
    std::vector<std::string> files;
    for (const auto &entry : fs::directory_iterator(examples))
        if (entry.path().extension() == ".yaml")
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    std::string all;
    for (const std::string &file : files)
        all += " " + Quote(file);
    std::vector<Run> runs = {{"test-version", "", ""}, {"test-reader", "", ""}};
    for (const char *stem : {"run-scanner", "run-parser", "run-loader", "run-emitter", "run-dumper"})
        runs.push_back({stem, all, examples});
    std::vector<size_t> parsed;  // the test-suite parser's run of each file
    for (const std::string &file : files) {
        parsed.push_back(runs.size());
        runs.push_back({"run-parser-test-suite", Quote(file), examples});
        for (const char *stem :
             {"example-reformatter", "example-reformatter-alt", "example-deconstructor", "example-deconstructor-alt"})
            runs.push_back({stem, "< " + Quote(file), examples});
        runs.push_back({"example-reformatter", "--canonical < " + Quote(file), examples});
    }
    const auto results = RunUnderEach(clang, ours, runs, 60);
    // The events come in the text mode's CR-LF lines, and the emitter reads
    // its input as bytes
    std::vector<Run> emits;
    for (size_t f = 0; f < files.size(); ++f) {
        std::string text = results[0][parsed[f]].output;
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        const std::string path = clang.dir + "/" + files[f] + ".events";
        std::ofstream(path, std::ios::binary) << text;
        emits.push_back({"run-emitter-test-suite", Quote(path), examples});
    }
    const auto emitted = RunUnderEach(clang, ours, emits, 60);
    for (size_t b = 0; b < results.size(); ++b) {
        SCOPED_TRACE(BuildName(clang, ours, b));
        for (size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(runs[i].stem + " " + runs[i].args);
            EXPECT_EQ(results[b][i].status, 0) << results[b][i].output;
            // test-reader's four checks are the operands of one sum, which
            // the language lets a compiler evaluate in any order
            if (runs[i].stem == "test-reader")
                EXPECT_EQ(SortedLines(results[b][i].output), SortedLines(results[0][i].output));
            else
                EXPECT_EQ(results[b][i].output, results[0][i].output);
        }
        for (size_t i = 0; i < emits.size(); ++i) {
            SCOPED_TRACE("run-emitter-test-suite " + files[i]);
            EXPECT_EQ(emitted[b][i].status, 0) << emitted[b][i].output;
            EXPECT_EQ(emitted[b][i].output, emitted[0][i].output);
        }
    }
}

// Each line of the text but those that hold `drop`.
std::string WithoutLines(const std::string &text, const std::string &drop)
{
    std::string kept;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        const std::string line = text.substr(at, end - at);
        if (line.find(drop) == std::string::npos)
            kept += line;
        at = end;
    }
    return kept;
}

// The files of a folder by name, with their contents.
std::vector<std::pair<std::string, std::string>> FolderFiles(const std::string &dir)
{
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(dir, error))
        if (entry.is_regular_file())
            files.push_back({entry.path().filename().string(), ReadFile(entry.path().string())});
    std::sort(files.begin(), files.end());
    return files;
}

// tinyxml2's test program passes all of its checks under every build, and
// prints and writes what clang's build does; it reads its resources and
// writes into them, so each build runs over a copy of its own. Its last
// line but one is a time.
void CheckTinyxml2(const Row &, const std::string &src, const Build &clang, const std::vector<Build> &ours)
{
    for (size_t b = 0; b <= ours.size(); ++b) {
        const std::string dir = (b == 0 ? clang : ours[b - 1]).dir;
        fs::copy(src + "/resources", dir + "/resources", fs::copy_options::recursive);
    }
    const auto results = RunUnderEach(clang, ours, {{"xmltest", "", ""}}, 120);
    const std::string expected = WithoutLines(results[0][0].output, "milli-seconds");
    const auto written = FolderFiles(clang.dir + "/resources/out");
    EXPECT_NE(expected.find("\nPass "), std::string::npos) << expected;
    EXPECT_GE(written.size(), 5u);
    for (size_t b = 0; b < results.size(); ++b) {
        SCOPED_TRACE(BuildName(clang, ours, b));
        EXPECT_EQ(results[b][0].status, 0) << results[b][0].output;
        EXPECT_NE(results[b][0].output.find(", Fail 0"), std::string::npos);
        EXPECT_EQ(WithoutLines(results[b][0].output, "milli-seconds"), expected);
        EXPECT_TRUE(FolderFiles((b == 0 ? clang : ours[b - 1]).dir + "/resources/out") == written)
            << "the files written differ from clang's build's";
    }
}

// Our pugixml program prints what clang's build prints and ends with every
// allocation freed, over its own document and over the test data and sample
// documents of pugixml's sources, in every encoding they come in.
void CheckPugixml(const Row &, const std::string &src, const Build &clang, const std::vector<Build> &ours)
{
    std::string files;
    for (const std::string folder : {"tests/data", "docs/samples"})
        for (const auto &[name, text] : FolderFiles(src + "/" + folder))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0 &&
                std::all_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x80; }))
                files += " " + Quote(src + "/" + folder + "/" + name);
    const auto results = RunUnderEach(clang, ours, {{"pugixml_run", files, ""}}, 120);
    EXPECT_NE(results[0][0].output.find("== files"), std::string::npos) << results[0][0].output;
    for (size_t b = 0; b < results.size(); ++b) {
        SCOPED_TRACE(BuildName(clang, ours, b));
        EXPECT_EQ(results[b][0].status, 0) << results[b][0].output;
        EXPECT_EQ(results[b][0].output, results[0][0].output);
    }
}

const std::vector<Row> kRows = {
    {"bzip2",
     "bzip2-",
     "bzlib.c",
     {""},
     {},
     {"blocksort.c", "huffman.c", "crctable.c", "randtable.c", "compress.c", "decompress.c", "bzlib.c"},
     {"bzip2.c"},
     "",
     CheckBzip2},
    // cJSON's tests include cJSON.c themselves; its functions are exported
    // as they are from the library's DLL build, which the tests do not need.
    {"cjson",
     "cjson-",
     "cJSON.c",
     {"", "tests", "tests/unity/src"},
     {},
     {"tests/unity/src/unity.c", "tests/unity_setup.c", "cJSON_Utils.c"},
     {"tests/*.c"},
     "-DCJSON_HIDE_SYMBOLS",
     CheckCjson},
    // lz4.h marks the deprecated functions the tests call with
    // __declspec(deprecated), which qzcomp does not know; xxhash.c calls
    // _byteswap_ulong, which the runtime library gives.
    {"lz4",
     "lz4-",
     "lib/lz4.c",
     {"lib", "programs"},
     {},
     {"lib/lz4.c", "lib/lz4hc.c", "lib/lz4frame.c", "lib/xxhash.c", "programs/datagen.c"},
     {"tests/fuzzer.c", "tests/frametest.c"},
     "-DLZ4_DISABLE_DEPRECATE_WARNINGS",
     CheckLz4},
    // Wine's headers declare _byteswap_ushort imported from msvcrt.dll,
    // which has none, so SQLite's intrinsics are off; the runtime's start-up
    // calls main, which the shell takes in place of wmain with UTF-8
    // arguments; Wine's <winnt.h> leaves out a macro the shell calls.
    {"sqlite",
     "sqlite3-",
     "amalgamation/sqlite3.c",
     {"amalgamation"},
     {},
     {"amalgamation/sqlite3.c"},
     {"amalgamation/shell.c", "test/speedtest1.c"},
     "-DSQLITE_DISABLE_INTRINSIC -DSQLITE_SHELL_IS_UTF8=1 -include " +
         Quote(std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/real/winnt_extras.h"),
     CheckSqlite},
    {"zlib",
     "zlib-",
     "test/minigzip.c",
     {""},
     {},
     {"adler32.c", "compress.c", "crc32.c", "deflate.c", "gzclose.c", "gzlib.c", "gzread.c", "gzwrite.c", "infback.c",
      "inffast.c", "inflate.c", "inftrees.c", "trees.c", "uncompr.c", "zutil.c"},
     {"test/example.c", "test/infcover.c", "test/minigzip.c"},
     "",
     CheckZlib},
    // The version comes from a header its build generates; the library is
    // linked in, not imported from a DLL.
    {"libyaml",
     "libyaml-",
     "tests/run-emitter.c",
     {"src"},
     {"include"},
     {"src/api.c", "src/dumper.c", "src/emitter.c", "src/loader.c", "src/parser.c", "src/reader.c", "src/scanner.c",
      "src/writer.c"},
     {"tests/*.c"},
     "-DYAML_VERSION_MAJOR=0 -DYAML_VERSION_MINOR=2 -DYAML_VERSION_PATCH=5 '-DYAML_VERSION_STRING=\"0.2.5\"' "
     "-DYAML_DECLARE_STATIC",
     CheckYaml},
    // The test program reads the library's header from the package's top.
    {"tinyxml2", "tinyxml2-", "xmltest.cpp", {""}, {}, {"tinyxml2.cpp"}, {"xmltest.cpp"}, "", CheckTinyxml2, true},
    // pugixml without the standard library, with 64-bit integers, not
    // throwing; then throwing its errors and std::bad_alloc.
    {"pugixml",
     "pugixml-",
     "src/pugixml.cpp",
     {"src"},
     {},
     {"src/pugixml.cpp"},
     {std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/real/pugixml_run.cc"},
     "-DPUGIXML_NO_STL -DPUGIXML_HAS_LONG_LONG -DPUGIXML_NO_EXCEPTIONS",
     CheckPugixml,
     true},
    {"pugixml_eh",
     "pugixml-",
     "src/pugixml.cpp",
     {"src"},
     {},
     {"src/pugixml.cpp"},
     {std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/real/pugixml_run.cc"},
     "-DPUGIXML_NO_STL -DPUGIXML_HAS_LONG_LONG",
     CheckPugixml,
     true,
     true},
};

void PrintTo(const Row &row, std::ostream *out) { *out << row.name; }

class RealProgramTest : public ::testing::TestWithParam<Row> {};

TEST_P(RealProgramTest, BuildsOfBothToolchainsPassTheProgramsChecks)
{
    const Row &row = GetParam();
    const std::string src = CorpusPackage(row.package, row.probe);
    ASSERT_FALSE(src.empty()) << row.name << "'s sources are missing under " << kCorpus << ": .ci/setup fetches them";
    ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
    const std::string dir = std::string(QZ_BINARY_DIR) + "/real-" + row.name + "-" + std::to_string(getpid());
    struct Cleanup {
        std::string dir;
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup{dir};
    Build clang;
    const std::vector<std::string> models = Models(row);
    std::vector<Build> ours(kLevels.size() * models.size());
    {
        // The levels one after another, each exception model beside the
        // other
        std::thread other([&] { clang = BuildRow(row, src, dir + "/clang", ""); });
        std::vector<std::thread> perModel;
        for (size_t m = 0; m < models.size(); ++m)
            perModel.emplace_back([&, m] {
                for (size_t l = 0; l < kLevels.size(); ++l)
                    ours[m * kLevels.size() + l] =
                        BuildRow(row, src, dir + "/" + BuildStem("qz" + kLevels[l], models[m]), kLevels[l], models[m]);
            });
        for (std::thread &t : perModel)
            t.join();
        other.join();
    }
    ASSERT_EQ(clang.failure, "") << "clang's build of " << row.name << " failed";
    for (const Build &b : ours)
        ASSERT_EQ(b.failure, "") << "our build of " << row.name << " at " << b.name << " failed";
    row.check(row, src, clang, ours);
}

INSTANTIATE_TEST_SUITE_P(Packages, RealProgramTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return info.param.name; });

}  // namespace
