// What the tests that build whole programs with both toolchains share: the
// test runtime and the import libraries both builds link with.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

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
inline std::string ExtraFlags()
{
    const char *flags = std::getenv("QZ_EXTRA_FLAGS");
    return flags && *flags ? " " + std::string(flags) : "";
}

// The file stem of one build of a program: `base` and the build's flags, with
// spaces and '=' as '_'. The linker takes image names of at most 63
// characters, so a longer stem keeps its start and ends in a hash of the
// whole, and each setting still gets files of its own.
inline std::string BuildStem(const std::string &base, const std::string &flags)
{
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

// The import libraries of msvcrt.dll and kernel32.dll both builds link
// with; quoted, each after a space.
inline std::string ImportLibraries()
{
    return " " + Quote(kMingw + "/libmsvcrt.a") + " " + Quote(kMingw + "/libkernel32.a");
}

// The runtime library the build makes and the import libraries; quoted,
// each after a space. A program takes from the library only the members it
// refers to, and the start-up object by the entry symbol both links name.
inline std::string Runtime(const std::string &)
{
    const std::string library = std::string(QZ_BINARY_DIR) + "/runtime/qzrt.lib";
    EXPECT_EQ(access(library.c_str(), R_OK), 0) << library << " is missing: the build makes it with clang";
    return " " + Quote(library) + ImportLibraries();
}

// Compiles the named files of the test runtime into `dir`, for the tests
// that link only some of its pieces or pieces outside the library; returns
// their objects and the import libraries, quoted, each after a space.
inline std::string Runtime(const std::string &dir, std::initializer_list<const char *> files)
{
    std::string objects;
    for (const char *file : files) {
        std::string obj = dir + "/" + file + ".obj";
        ToolResult r = RunTool("clang --target=i686-pc-windows-msvc -c " +
                               Quote(std::string(QZ_SOURCE_DIR) + "/tests/runtime/" + file) + " -o " + Quote(obj));
        EXPECT_EQ(r.status, 0) << r.output;
        objects += " " + Quote(obj);
    }
    return objects + ImportLibraries();
}

// The import library of the type_info members that clang's builds with
// RTTI call in Wine's msvcrt, made in `dir`; quoted, after a space.
inline std::string TypeInfoLibrary(const std::string &dir)
{
    std::string lib = dir + "/typeinfo.lib";
    ToolResult r = RunTool("llvm-dlltool -m i386 -d " +
                           Quote(std::string(QZ_SOURCE_DIR) + "/tests/runtime/typeinfo.def") + " -l " + Quote(lib));
    EXPECT_EQ(r.status, 0) << r.output;
    return " " + Quote(lib);
}

// What clang's builds with C++ exceptions link besides the runtime library:
// the termination its unwinding calls; quoted, after a space.
inline std::string ClangExceptionRuntime(const std::string &dir)
{
    const std::string obj = dir + "/clang_eh.obj";
    ToolResult r = RunTool("clang --target=i686-pc-windows-msvc -c " +
                           Quote(std::string(QZ_SOURCE_DIR) + "/tests/runtime/clang_eh.c") + " -o " + Quote(obj));
    EXPECT_EQ(r.status, 0) << r.output;
    return " " + Quote(obj);
}

// A test that works in a fresh temporary folder of its own, named after
// `Prefix`, with files written into it and read back from it.
template <const char *Prefix> class ScratchDirTest : public ::testing::Test {
protected:
    std::string dir_;
    void SetUp() override
    {
        std::string pattern = std::string("/tmp/") + Prefix + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { RunTool("rm -rf " + Quote(dir_)); }

    std::string Write(const std::string &name, const std::string &text)
    {
        std::string path = dir_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    std::vector<uint8_t> Read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// The link commands of the two builds of one program.
inline std::string ClangLink(const std::string &exe, const std::string &objects)
{
    return "lld-link /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib /safeseh:no /out:" + Quote(exe) +
           " " + objects;
}
inline std::string QzLink(const std::string &exe, const std::string &objects)
{
    return Quote(std::string(QZ_BINARY_DIR) + "/qzlink") +
           " -nostdlib -nodefaultlibs -subsystem console -main _mainCRTStartup -o " + Quote(exe) + " " + objects;
}

// A copy of the image `exe` at `copy` that winedump 8.0 reads through: it
// reads only the first source file of a module's line subsection and then
// takes what follows for more line blocks, one per range of the module,
// which runs into the next file's block and may crash it; the line
// subsections of modules of several files get a kind it does not know.
inline void WinedumpCopy(const std::string &exe, const std::string &copy)
{
    std::ifstream in(exe, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return at + 2 <= f.size() ? uint32_t(f[at] | f[at + 1] << 8) : 0u; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t pe = u32(0x3C), opt = pe + 24, sections = opt + u16(pe + 20);
    const uint32_t rva = u32(opt + 96 + 8 * 6), size = u32(opt + 96 + 8 * 6 + 4);
    size_t table = 0;
    for (uint32_t i = 0; i < u16(pe + 6); ++i) {
        const size_t h = sections + 40 * size_t(i);
        if (rva >= u32(h + 12) && rva - u32(h + 12) < u32(h + 16))
            table = u32(h + 20) + (rva - u32(h + 12));
    }
    for (size_t e = table; table && e + 28 <= table + size; e += 28) {
        const size_t base = u32(e + 24);
        if (u32(e + 12) != 2 || base + 8 > f.size() || std::memcmp(&f[base], "NB11", 4) != 0)
            continue;
        const size_t dir = base + u32(base + 4);
        for (uint32_t i = 0, n = u32(dir + 4); i < n; ++i) {
            const size_t entry = dir + 16 + 12 * size_t(i);
            if (entry + 12 <= f.size() && u16(entry) == 0x127 && u16(base + u32(entry + 4)) > 1)
                f[entry] = f[entry + 1] = 0x7F;
        }
    }
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char *>(f.data()), std::streamsize(f.size()));
}

// What the two readers of CodeView data find wrong in the image `exe`:
// qzlink -dis, and winedump, which reads the records as another tool does
// (in the copy above; its "Unsupported" S_REGREL32 lines are its own lack).
// "" when both read it through; else the reader, its status and the lines
// that tell what went wrong.
inline std::string DebugDumpFailure(const std::string &exe)
{
    struct Reader {
        std::string command, read;                // `read`: printed once the records are read
        std::initializer_list<const char *> bad;  // line starts that report damage
    };
    const std::string copy = exe + ".winedump.exe";
    WinedumpCopy(exe, copy);
    const Reader readers[] = {
        {Quote(std::string(QZ_BINARY_DIR) + "/qzlink") + " -nostdlib -dis -show only,debug " + Quote(exe),
         "*** CODEVIEW DEBUG INFO ***",
         {"*** ERROR", "*** invalid"}},
        {"winedump dump -G -j debug " + Quote(copy),
         "Begin Global Types Table",
         {">>>", "Invalid len", "<<invalid", "<invalid>"}},
    };
    std::string failure;
    for (const Reader &reader : readers) {
        ToolResult r = RunTool(reader.command);
        std::string wrong;
        size_t lines = 0;
        for (size_t at = 0; at < r.output.size() && lines < 20;) {
            size_t end = std::min(r.output.find('\n', at), r.output.size());
            std::string line = r.output.substr(at, end - at);
            line.erase(0, line.find_first_not_of(" \t"));
            at = end + 1;
            if (line.rfind(">>> Unsupported symbol-id 100d ", 0) == 0)
                continue;
            for (const char *start : reader.bad)
                if (line.rfind(start, 0) == 0) {
                    wrong += "  " + line + "\n";
                    ++lines;
                    break;
                }
        }
        if (r.status != 0 || !wrong.empty() || r.output.find(reader.read) == std::string::npos)
            failure += reader.command + ": status " + std::to_string(r.status) +
                       (wrong.empty() ? ", without \"" + reader.read + "\"\n" : "\n" + wrong);
    }
    return failure;
}

// Runs `work(i)` for each i below `count` on a pool of threads: the
// machine's threads divided by `share`, at least two and at most `most`.
template <typename Work> void OnWorkers(size_t count, unsigned share, unsigned most, Work &&work)
{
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
inline std::string RunAll(const std::vector<std::string> &commands)
{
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

inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The newest unpacked source package under the corpus cache whose folder
// name starts with `prefix` and which holds `probe`; "" when there is none.
inline std::string CorpusPackage(const std::string &prefix, const std::string &probe)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(kCorpus, error))
        if (entry.path().filename().string().rfind(prefix, 0) == 0 && fs::exists(entry.path() / probe))
            found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    return found.empty() ? "" : found.back();
}

// The first error qzcomp reported in `output`, without its "file:line: "
// position. In the gcc message style a long text goes on in lines of its
// own.
inline std::string FirstErrorMessage(const std::string &output)
{
    static const std::regex position(R"(^[^: ]+:\d+: )");
    std::istringstream in(output);
    std::string line, text;
    bool inError = false;
    while (std::getline(in, line)) {
        const bool warning = line.find(": warning: ") != std::string::npos;
        if (!std::regex_search(line, position) || (!inError && warning))
            continue;
        std::string rest = std::regex_replace(line, position, "");
        if (inError && (warning || text.empty() || text.back() != ' '))
            break;
        text += rest;
        inError = true;
    }
    return text.empty() ? output.substr(0, output.find('\n')) : text;
}

// Reads a table file of `name<TAB>rest` rows after a heading of '#' and
// empty lines; the heading is kept so that the table can be written again.
// `take(name, rest)` says whether a row has the table's form. A missing
// file, a row of another form or a second row for a name fails the test
// (call it under ASSERT_NO_FATAL_FAILURE).
template <typename Take> void ReadRowTable(const std::string &path, std::string &heading, Take &&take)
{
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

// A row's results at its levels (empty where that level passes): one result
// when all agree, else each level's, tab-separated, `passes` for an empty one.
inline std::string FormatLevels(const std::vector<std::string> &levels, const std::string &passes)
{
    if (std::all_of(levels.begin(), levels.end(), [&](const std::string &r) { return r == levels[0]; }))
        return levels[0];
    std::string out;
    for (const std::string &r : levels)
        out += (out.empty() ? "" : "\t") + (r.empty() ? passes : r);
    return out;
}

// The lines of two outputs that differ, at most eight, each with the case
// it prints: every line opens with its case's number, `cases` names them,
// `label` says what the number counts ("case", "line").
inline std::string CaseDifferences(const std::string &ours, const std::string &clangs,
                                   const std::map<int, std::string> &cases, const std::string &label)
{
    std::istringstream a(ours), b(clangs);
    std::string la, lb, out;
    int shown = 0;
    while (shown < 8) {
        const bool moreA = bool(std::getline(a, la)), moreB = bool(std::getline(b, lb));
        if (!moreA && !moreB)
            break;
        if (moreA && moreB && la == lb)
            continue;
        const std::string &which = moreB ? lb : la;
        const int id = std::atoi(which.c_str());
        auto c = cases.find(id);
        out += "  " + label + " " + std::to_string(id) + " (" + (c == cases.end() ? "?" : c->second) + "): ours \"" +
               (moreA ? la : "<none>") + "\", clang's \"" + (moreB ? lb : "<none>") + "\"\n";
        ++shown;
    }
    return out;
}

}  // namespace programbuild
