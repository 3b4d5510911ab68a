// What the tests that build whole programs with both toolchains share: the
// test runtime and the import libraries both builds link with.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ToolRun.h"

namespace programbuild {

const std::string kMingw = "/usr/i686-w64-mingw32/lib";

// Where .ci/setup unpacks the source packages of the real programs the
// suites build (never committed).
const std::string kCorpus = "/var/cache/qz-corpus";

// Every optimization level builds a program that runs as the -O0 build does.
inline const std::vector<std::string> kLevels = {"-O0", "-O1", "-O2", "-O3", "-O4"};

inline std::string Quote(const std::string &s) { return "'" + s + "'"; }

// QZ_EXTRA_FLAGS=FLAGS adds FLAGS after the level to every compile of ours
// in the program, torture and Lua suites ("-proc K6", "-opt nopeep"), so a
// suite runs again under another processor or with a pass off; "" otherwise,
// else the flags after a space.
inline std::string ExtraFlags() {
    const char *flags = std::getenv("QZ_EXTRA_FLAGS");
    return flags && *flags ? " " + std::string(flags) : "";
}

// The file stem of one build of a program: `base` and the build's flags, with
// spaces and '=' as '_'. The linker takes image names of at most 63
// characters, so a longer stem keeps its start and ends in a hash of the
// whole, and each setting still gets files of its own.
inline std::string BuildStem(const std::string &base, const std::string &flags) {
    std::string stem = base + flags;
    for (char &c : stem)
        if (c == ' ' || c == '=')
            c = '_';
    const size_t most = 63 - 4;  // room for ".exe"
    if (stem.size() <= most)
        return stem;
    uint32_t hash = 2166136261u;
    for (unsigned char c : stem)
        hash = (hash ^ c) * 16777619u;
    char tail[10];
    std::snprintf(tail, sizeof tail, "-%08x", hash);
    return stem.substr(0, most - 9) + tail;
}

// Compiles the test runtime (or the named files of it) into `dir`; returns
// its objects and the import libraries, quoted, each after a space.
inline std::string Runtime(const std::string &dir,
                           std::initializer_list<const char *> files = {"start.c", "stack_alloc.s", "longlong.c",
                                                                        "clear.c", "newarray.c", "newarray_entry.s", "x87.s", "ptmf.s",
                                                                        "ptmf_compare.c", "vla.c", "rtti.c", "eh.c", "eh_entry.s",
                                                                        "seh_entry.s"}) {
    std::string objects;
    for (const char *file : files) {
        std::string obj = dir + "/" + file + ".obj";
        ToolResult r = RunTool("clang --target=i686-pc-windows-msvc -c " +
                               Quote(std::string(QZ_SOURCE_DIR) + "/tests/runtime/" + file) + " -o " + Quote(obj));
        EXPECT_EQ(r.status, 0) << r.output;
        objects += " " + Quote(obj);
    }
    return objects + " " + Quote(kMingw + "/libmsvcrt.a") + " " + Quote(kMingw + "/libkernel32.a");
}

// The import library of the type_info members that clang's builds with
// RTTI call in Wine's msvcrt, made in `dir`; quoted, after a space.
inline std::string TypeInfoLibrary(const std::string &dir) {
    std::string lib = dir + "/typeinfo.lib";
    ToolResult r = RunTool("llvm-dlltool -m i386 -d " + Quote(std::string(QZ_SOURCE_DIR) + "/tests/runtime/typeinfo.def") +
                           " -l " + Quote(lib));
    EXPECT_EQ(r.status, 0) << r.output;
    return " " + Quote(lib);
}

// What clang's builds with C++ exceptions link besides: the termination and
// type-information table msvcrt.dll lacks, and an import library of the
// exception routines MinGW's msvcrt library leaves out; quoted, each after a
// space.
inline std::string ClangExceptionRuntime(const std::string &dir) {
    const std::string source = std::string(QZ_SOURCE_DIR) + "/tests/runtime/";
    const std::string obj = dir + "/clang_eh.obj", lib = dir + "/msvcrt_eh.lib";
    ToolResult r = RunTool("clang --target=i686-pc-windows-msvc -c " + Quote(source + "clang_eh.c") + " -o " + Quote(obj));
    EXPECT_EQ(r.status, 0) << r.output;
    r = RunTool("llvm-dlltool -m i386 -d " + Quote(source + "msvcrt_eh.def") + " -l " + Quote(lib));
    EXPECT_EQ(r.status, 0) << r.output;
    return " " + Quote(obj) + " " + Quote(lib);
}

// A test that works in a fresh temporary folder of its own, named after
// `Prefix`, with files written into it and read back from it.
template <const char *Prefix>
class ScratchDirTest : public ::testing::Test {
protected:
    std::string dir_;
    void SetUp() override {
        std::string pattern = std::string("/tmp/") + Prefix + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { RunTool("rm -rf " + Quote(dir_)); }

    std::string Write(const std::string &name, const std::string &text) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    std::vector<uint8_t> Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// The link commands of the two builds of one program.
inline std::string ClangLink(const std::string &exe, const std::string &objects) {
    return "lld-link /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib /safeseh:no /out:" + Quote(exe) +
           " " + objects;
}
inline std::string QzLink(const std::string &exe, const std::string &objects) {
    return Quote(std::string(QZ_BINARY_DIR) + "/qzlink") +
           " -nostdlib -nodefaultlibs -subsystem console -main _mainCRTStartup -o " + Quote(exe) + " " + objects;
}

// Runs `work(i)` for each i below `count` on a pool of threads: the
// machine's threads divided by `share`, at least two and at most `most`.
template <typename Work>
void OnWorkers(size_t count, unsigned share, unsigned most, Work &&work) {
    const unsigned workers = std::clamp(std::thread::hardware_concurrency() / share, 2u, std::max(2u, most));
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < count;)
                work(i);
        });
    for (auto &t : pool)
        t.join();
}

// Runs the commands on a few threads; the first failure, with its command
// and output, or "".
inline std::string RunAll(const std::vector<std::string> &commands) {
    std::vector<std::string> failures(commands.size());
    OnWorkers(commands.size(), 2, 8, [&](size_t i) {
        ToolResult r = RunTool(commands[i]);
        if (r.status != 0)
            failures[i] = commands[i] + "\n" + r.output;
    });
    for (const auto &f : failures)
        if (!f.empty())
            return f;
    return "";
}

inline std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The newest unpacked source package under the corpus cache whose folder
// name starts with `prefix` and which holds `probe`; "" when there is none.
inline std::string CorpusPackage(const std::string &prefix, const std::string &probe) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(kCorpus, error))
        if (entry.path().filename().string().rfind(prefix, 0) == 0 && fs::exists(entry.path() / probe))
            found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    return found.empty() ? "" : found.back();
}

// Reads a table file of `name<TAB>rest` rows after a heading of '#' and
// empty lines; the heading is kept so that the table can be written again.
// `take(name, rest)` says whether a row has the table's form. A missing
// file, a row of another form or a second row for a name fails the test
// (call it under ASSERT_NO_FATAL_FAILURE).
template <typename Take>
void ReadRowTable(const std::string &path, std::string &heading, Take &&take) {
    std::ifstream table(path);
    ASSERT_TRUE(table) << path << " is missing";
    std::set<std::string> names;
    std::string line;
    for (int number = 1; std::getline(table, line); ++number) {
        if (line.empty() || line[0] == '#') {
            if (names.empty())
                heading += line + "\n";
            continue;
        }
        const size_t tab = line.find('\t');
        const std::string name = line.substr(0, tab);
        ASSERT_TRUE(tab != std::string::npos && tab + 1 < line.size() && take(name, line.substr(tab + 1)))
            << path << ":" << number << ": not a row of the table's form: " << line;
        ASSERT_TRUE(names.insert(name).second) << path << ":" << number << ": a second row for " << name;
    }
}

}  // namespace programbuild
