// A real program through the whole toolchain: Lua 5.4's interpreter and
// compiler, built by qzcomp and qzlink at every optimization level (and at
// one with debug information, whose images both dumpers read) and once
// by clang and lld-link from the same sources with the same headers and
// definitions, run the Lua scripts under lua/ under Wine; every build must
// print what clang's prints and exit with the same status. The scripts work the interpreter's number
// conversions, string formatting, tables, closures, coroutines and errors.
// .ci/setup fetches Lua's sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "qzcomp/ProgramBuild.h"

namespace fs = std::filesystem;

namespace {

using namespace programbuild;

const std::string kScripts = std::string(QZ_SOURCE_DIR) + "/tests/qzcomp/lua";
const std::string kHeaders = "/usr/include/wine/wine/msvcrt";

// Wine's msvcrt <signal.h> has no sig_atomic_t, the type lstate.h gives its
// signal flag unless told one; msvcrt.dll is the library, not the UCRT the
// headers default to; lua.c includes <windows.h> only to learn whether
// standard input is a terminal, which the scripts never ask.
const std::string kDefines = "-Dl_signalT=int -D_MSVCR_VER=0 '-Dlua_stdin_is_tty()=0'";

// Built by clang in our build too: none. (Wine's <windows.h>, which
// loadlib.c includes, wants __forceinline, which qzcomp takes as __inline.)
const std::vector<std::string> kClangOnly = {};

std::string SourceDir()
{
    const std::string package = CorpusPackage("lua5.4-", "src/lua.c");
    return package.empty() ? "" : package + "/src";
}

std::vector<std::string> ScriptNames()
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(kScripts))
        if (entry.path().extension() == ".lua")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One build of lua.exe and luac.exe; `failure` says what went wrong.
struct LuaBuild {
    std::string dir, lua, luac, failure;
};

LuaBuild Build(const std::string &src, const std::string &dir, bool qz, const std::string &level = "-O0")
{
    LuaBuild b{dir, dir + "/lua.exe", dir + "/luac.exe", ""};
    fs::create_directories(dir);
    const std::string bin = QZ_BINARY_DIR;
    const std::string clang = "clang --target=i686-pc-windows-msvc -mno-sse -O0 -w -mstack-probe-size=1000000 " +
                              kDefines + " -isystem " + kHeaders + " -isystem " + kHeaders + "/../windows";
    const std::string qzcomp = Quote(bin + "/qzcomp") + " -c " + level + ExtraFlags() +
                               " -msgstyle gcc -lang c99 -D_MSC_VER=1300 -DFORCEINLINE=__inline " + kDefines + " -I" +
                               Quote(src) + " -I- -I" + kHeaders + " -I" + kHeaders + "/../windows";
    std::vector<std::string> commands;
    std::string core, luaMain, luacMain;
    for (const auto &entry : fs::directory_iterator(src)) {
        if (entry.path().extension() != ".c")
            continue;
        const std::string stem = entry.path().stem().string(), obj = Quote(dir + "/" + stem + ".obj");
        bool byClang = !qz || std::find(kClangOnly.begin(), kClangOnly.end(), stem) != kClangOnly.end();
        commands.push_back((byClang ? clang + " -c " : qzcomp + " ") + Quote(entry.path().string()) + " -o " + obj);
        (stem == "lua" ? luaMain : stem == "luac" ? luacMain : core) += " " + obj;
    }
    // the start-up and helpers of both builds, and the runtime our code calls
    std::string runtime;
    for (const std::string &file :
         {std::string(QZ_SOURCE_DIR) + "/tests/runtime/start.c", kScripts + "/helpers.s",
          std::string(QZ_SOURCE_DIR) + "/tests/runtime/stack_alloc.s",
          std::string(QZ_SOURCE_DIR) + "/tests/runtime/longlong.c",
          std::string(QZ_SOURCE_DIR) + "/tests/runtime/clear.c", std::string(QZ_SOURCE_DIR) + "/tests/runtime/x87.s"}) {
        const std::string obj = Quote(dir + "/rt-" + fs::path(file).filename().string() + ".obj");
        commands.push_back("clang --target=i686-pc-windows-msvc -c " + Quote(file) + " -o " + obj);
        runtime += " " + obj;
    }
    runtime += " " + Quote(kMingw + "/libmsvcrt.a") + " " + Quote(kMingw + "/libkernel32.a");
    if (luaMain.empty() || luacMain.empty() || core.empty()) {
        b.failure = src + " lacks lua.c, luac.c or the library's sources";
        return b;
    }
    if ((b.failure = RunAll(commands)) != "")
        return b;
    const bool debug = level.find(" -g") != std::string::npos;
    auto link = [&](const std::string &exe, const std::string &objects) {
        return qz ? QzLink(exe, objects) + (debug ? " -g" : "") : ClangLink(exe, objects);
    };
    b.failure = RunAll({link(b.lua, luaMain + core + runtime), link(b.luac, luacMain + core + runtime)});
    if (debug && b.failure.empty())
        for (const std::string &exe : {b.lua, b.luac})
            if ((b.failure = DebugDumpFailure(exe)) != "")
                break;
    return b;
}

// Both builds; each runs every script, and the outputs are compared script
// by script. One test, so that Lua is compiled once per run.
TEST(LuaTest, BuildsOfBothToolchainsRunTheScriptsAlike)
{
    const std::string src = SourceDir();
    ASSERT_FALSE(src.empty()) << "Lua 5.4's sources are missing under " << kCorpus << ": .ci/setup fetches them";
    ASSERT_EQ(access((kMingw + "/libmsvcrt.a").c_str(), R_OK), 0) << "MinGW-w64's i686 import libraries are needed";
    const std::vector<std::string> names = ScriptNames();
    ASSERT_FALSE(names.empty()) << "no scripts under " << kScripts;

    const std::string dir = std::string(QZ_BINARY_DIR) + "/lua-" + std::to_string(getpid());
    struct Cleanup {
        std::string dir;
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup{dir};
    // clang's build beside ours at -O0; the other levels of ours after it
    LuaBuild clang, qz;
    {
        std::thread other([&] { clang = Build(src, dir + "/clang", false); });
        qz = Build(src, dir + "/qz", true);
        other.join();
    }
    ASSERT_EQ(clang.failure, "") << "clang's build of Lua failed";
    ASSERT_EQ(qz.failure, "") << "our build of Lua failed";
    // every level, and one with debug information, which both dumpers read
    std::vector<std::string> settings = kLevels;
    settings.push_back(kLevels[1] + " -g");
    std::vector<LuaBuild> levels{qz};
    for (size_t l = 1; l < settings.size(); ++l) {
        levels.push_back(Build(src, dir + "/qz" + BuildStem("", settings[l]), true, settings[l]));
        ASSERT_EQ(levels.back().failure, "") << "our build of Lua at " << settings[l] << " failed";
    }

    // every script under every build, a few at a time; a run still going
    // after a minute has hung
    std::vector<ToolResult> expected(names.size());
    std::vector<std::vector<ToolResult>> actual(levels.size(), std::vector<ToolResult>(names.size()));
    OnWorkers(names.size(), 1, 4, [&](size_t i) {
        const std::string script = Quote(kScripts + "/" + names[i] + ".lua");
        expected[i] = RunUnderWine(clang.lua, 60, script);
        for (size_t l = 0; l < levels.size(); ++l)
            actual[l][i] = RunUnderWine(levels[l].lua, 60, script);
    });
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i] + ".lua");
        ASSERT_EQ(expected[i].status, 0) << "clang's build fails the script:\n" << expected[i].output;
        for (size_t l = 0; l < levels.size(); ++l) {
            SCOPED_TRACE(settings[l]);
            EXPECT_EQ(actual[l][i].status, expected[i].status) << actual[l][i].output;
            EXPECT_EQ(actual[l][i].output, expected[i].output);
        }
    }

    // luac of both builds turns all the scripts into one stripped
    // precompiled chunk: the chunks must be the same bytes, and our
    // interpreter must run clang's chunk as clang's runs it
    std::string scripts;
    for (const auto &name : names)
        scripts += " " + Quote(kScripts + "/" + name + ".lua");
    const std::string clangChunk = clang.dir + "/all.luac", qzChunk = qz.dir + "/all.luac";
    ToolResult made = RunUnderWine(clang.luac, 60, "-s -o " + Quote(clangChunk) + scripts);
    ASSERT_EQ(made.status, 0) << made.output;
    made = RunUnderWine(qz.luac, 60, "-s -o " + Quote(qzChunk) + scripts);
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_TRUE(ReadFile(clangChunk) == ReadFile(qzChunk)) << "the two luac builds wrote different chunks";
    ToolResult chunkExpected = RunUnderWine(clang.lua, 60, Quote(clangChunk));
    ASSERT_EQ(chunkExpected.status, 0) << "clang's build fails the chunk:\n" << chunkExpected.output;
    ToolResult chunkActual = RunUnderWine(qz.lua, 60, Quote(clangChunk));
    EXPECT_EQ(chunkActual.status, chunkExpected.status) << chunkActual.output;
    EXPECT_EQ(chunkActual.output, chunkExpected.output);
}

}  // namespace
