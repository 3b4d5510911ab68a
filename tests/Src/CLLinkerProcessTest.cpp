// Running the linker program: finding it, its command line and exit status,
// and the objects made only for the link. The linker is a shell script that
// records its arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "Src/CLLinkerProcess.h"
#include "Src/CLWriteObjectFile.h"
#include "Src/Envir/CLIO.h"
#include "Src/Library/PluginAPI.h"
#include "Src/OSLib/MemUtils.h"
#include "tests/Src/Envir/ChildRun.h"
#include "tests/Src/PhaseFixture.h"

namespace {

// Read each time DropInName is called, so a case can rename the linker after SetUp has created the
// plug-ins.
const char *gDropInName = "qzxlink";
int16_t DropInName(const char **name)
{
    *name = gDropInName;
    return 0;
}
const BasePluginCallbacks kLinkerCallbacks = {nullptr, nullptr, nullptr, DropInName, nullptr,
                                              nullptr, nullptr, nullptr, nullptr};
const CompilerLinkerPluginCallbacks kCompilerCallbacks = {};

// Points the driver's globals at a set-up with one linker and puts them back afterwards. The link
// happens in a forked child, so what a case learns about it comes back as printed text or as files
// in the test directory.
class LinkerProcessTest : public PhaseTest {
protected:
    void SetUp() override
    {
        PhaseTest::SetUp();
        MakeDir("bin");
        savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        // An unset variable is kept as nullopt, apart from one set to an empty string, so that
        // TearDown can unset it again instead of leaving it defined.
        for (int i = 0; i < 3; ++i) {
            const char *value = std::getenv(kTempVars[i]);
            savedTemp_[i] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        // bin/ comes first, so a script made by Script is found before a system program of the
        // same name. The inherited PATH is not searched, which keeps programs installed elsewhere
        // from changing the outcome of a lookup.
        setenv("PATH", (Path("bin") + ":/usr/bin:/bin").c_str(), 1);
        savedMain_ = gMain;
        savedLists_ = gDriverLists;
        linker_ = Plugin_New(&kLinkerCallbacks, nullptr, nullptr);
        compiler_ = Plugin_New(&kLinkerCallbacks, &kCompilerCallbacks, nullptr);
        info_ = CLPluginInfo{KXDROPINLINKERTYPE, 0, kDropInIsExecutableTool, nullptr, 1};
        // The list holds pointers to info_ and args_, so a case that assigns args_ later changes
        // what the linker is given without touching gDriverLists. For the same reason TearDown
        // must put the old list back before the fixture goes away.
        gDriverLists = MainDriverLists{1, &info_, &args_, 0, nullptr};
        gMain.programName = "qzcomp";
        gEarlySwitches[0].text = "--debug";
        std::snprintf(gPanels.compiler.objFileExt, sizeof gPanels.compiler.objFileExt, "obj");
        gDropInName = "qzxlink";
    }

    void TearDown() override
    {
        RemoveTemporaryOutputs();
        Plugin_Free(linker_);
        Plugin_Free(compiler_);
        gMain = savedMain_;
        gDriverLists = savedLists_;
        setenv("PATH", savedPath_.c_str(), 1);
        for (int i = 0; i < 3; ++i) {
            if (savedTemp_[i])
                setenv(kTempVars[i], savedTemp_[i]->c_str(), 1);
            else
                unsetenv(kTempVars[i]);
        }
        PhaseTest::TearDown();
    }

    // A linker script in bin/ that writes its arguments to <name>.args, one
    // a line, and exits with `status`.
    void Script(const std::string &name, int status)
    {
        // "$@" in quotes keeps an argument with a space on one line, and the > empties the record
        // first, so a second run leaves only its own arguments. The record lies beside bin/, not
        // in it.
        Write("bin/" + name, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + Path(name) + ".args'\nexit " +
                                 std::to_string(status) + "\n");
        ::chmod(Path("bin/" + name).c_str(), 0755);
    }

    // Makes a source that looks already compiled: its object code exists in memory only, and its
    // flags send it to the linker. The bytes therefore have to be written to disk before the
    // linker program can read them.
    File *CompiledFile(const std::string &name, const std::string &object)
    {
        File *f = AddFile(name);
        f->compiler = compiler_;
        f->objectflags = kObjectFlagsGeneratesCode;
        f->sourceUsage = kActionSendToPlugin;
        f->objectUsage = kObjectCompiled | kObjectToLinker;
        f->objectdata = static_cast<OSHandle *>(xcalloc("test", sizeof(OSHandle)));
        OS_NewHandle(0, f->objectdata);
        OS_AppendHandle(f->objectdata, object.data(), uint32_t(object.size()));
        return f;
    }

    // Runs the whole-project link in a child: its output, and the result
    // as the last line.
    ChildResult Link()
    {
        // _exit runs no exit handlers and flushes nothing, so both streams are flushed by hand;
        // otherwise the result line could be lost in the buffer.
        return RunInChild([&] {
            Console();
            int r = ExecuteLinker(linker_, kDropInIsExecutableTool, nullptr, nullptr, nullptr);
            std::fflush(stderr);
            std::printf("result %d\n", r);
            std::fflush(stdout);
            ::_exit(0);
        });
    }

    Plugin *linker_ = nullptr;
    Plugin *compiler_ = nullptr;
    CLPluginInfo info_{};
    KXArgVector args_{};

private:
    static constexpr const char *kTempVars[3] = {"TEMP", "TMP", "TMPDIR"};
    std::string savedPath_;
    std::optional<std::string> savedTemp_[3];
    MainStartupState savedMain_;
    MainDriverLists savedLists_;
};

TEST_F(LinkerProcessTest, CommandLineEchoAndArguments)
{
    Script("qzxlink", 0);
    // The first element does not reach the linker; the count of 3 below includes it but not the
    // null. The space in the last argument makes the echo quote it, while the script still
    // receives one argument.
    char *argv[] = {const_cast<char *>("qzxlink"), const_cast<char *>("-nologo"), const_cast<char *>("-out:my app.exe"),
                    nullptr};
    args_ = KXArgVector{3, argv, nullptr};
    gMain.pluginDebug = 1;
    gMain.stdoutFile = "log.txt";
    gPanels.cmdline.verbose = 1;
    File *x = AddFile("x.obj");
    x->sourceUsage = kActionLinkFile;

    ChildResult r = Link();
    std::string prog = Path("bin/qzxlink");
    EXPECT_NE(r.out.find("\nCommand line:\n" + prog +
                         " --plugin-debug --stdout log.txt -nologo \"-out:my app.exe\" x.obj \n"),
              std::string::npos)
        << r.out;
    EXPECT_NE((r.out + r.err).find("Calling linker '" + prog + "'"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("result 1\n"), std::string::npos);
    // Passed unchanged, without the echo's quotes; "--debug" is not passed on.
    EXPECT_EQ(Read("qzxlink.args"), "--plugin-debug\n--stdout\nlog.txt\n-nologo\n-out:my app.exe\nx.obj\n");
}

TEST_F(LinkerProcessTest, FailuresAreReported)
{
    struct Row {
        const char *what;
        const char *script;  // made in bin/, or null
        int status;
        const char *option;   // the linker-name option
        const char *program;  // the program's own name
        std::string wantText;
        int wantResult;
    };
    // In the second row the option wins over the drop-in's name: bin/qzxlink exists, yet 'nosuch'
    // is looked for and the link fails. In the third, 'xld' is not found and "mycc3" yields
    // 'myld3', which is. In the last, "qzcomp" yields "qzLinkomp", which does not exist either,
    // and the message names 'xld'.
    const Row rows[] = {
        {"exit status", "qzxlink", 3, "", "qzcomp", "linker '" + Path("bin/qzxlink") + "' returned with exit code 3",
         0},
        {"named linker missing", "qzxlink", 0, "nosuch", "qzcomp", "Can't find linker 'nosuch' in path", 0},
        {"guessed from the program name", "myld3", 0, "", "mycc3",
         "Guessed linker name 'myld3' from compiler name 'mycc3'", 1},
        {"nothing to guess", nullptr, 0, "", "qzcomp", "Can't find linker 'xld' in path", 0},
    };
    gDropInName = "xld";
    gPanels.cmdline.verbose = 1;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        if (row.script)
            Script(row.script, row.status);
        if (row.script && std::string(row.script) == "qzxlink")
            gDropInName = "qzxlink";
        else
            gDropInName = "xld";
        std::snprintf(gPanels.compiler.linkerName, sizeof gPanels.compiler.linkerName, "%s", row.option);
        gMain.programName = row.program;
        ChildResult r = Link();
        EXPECT_NE((r.out + r.err).find(row.wantText), std::string::npos) << r.out << r.err;
        EXPECT_NE(r.out.find("result " + std::to_string(row.wantResult) + "\n"), std::string::npos) << r.out;
        if (row.script)
            ::unlink(Path(std::string("bin/") + row.script).c_str());
    }
}

TEST(LinkerNameGuess, ReplacesTheToolPart)
{
    // The matched part is replaced and the rest kept: "cc" becomes "ld" and the 3 stays. "MyPas"
    // comes back in lower case. A lone "c" becomes "Link", so "qzcomp" gives "qz" + "Link" +
    // "omp". With nothing to replace, as in "tool", the result is empty.
    const std::pair<const char *, const char *> rows[] = {
        {"mycc3", "myld3"}, {"MyPas", "myld"}, {"xasm", "xld"}, {"qzcomp", "qzLinkomp"}, {"tool", ""},
    };
    for (auto [own, want] : rows) {
        char out[256];
        GuessLinkerName(own, out, sizeof out);
        EXPECT_STREQ(out, want) << own;
    }
}

// Objects made only for the link live in the run's private directory under
// names of their own, so sources with one base name do not clobber each
// other and nothing planted in the shared directory is followed.
TEST_F(LinkerProcessTest, TemporaryObjectsArePrivateAndRemoved)
{
    MakeDir("tmp");
    MakeDir("sub");
    Write("victim", "keep");
    // a.obj is the name either source would give its object. A write that followed the link would
    // land in victim, and the check for "keep" at the end would fail.
    ASSERT_EQ(::symlink(Path("victim").c_str(), Path("tmp/a.obj").c_str()), 0);
    unsetenv("TEMP");
    unsetenv("TMP");
    setenv("TMPDIR", Path("tmp").c_str(), 1);
    Script("qzxlink", 0);
    File *a = CompiledFile("a.c", "AAAA");
    File *b = CompiledFile("sub/a.c", "BBBB");

    // What happens to a and b in the child does not reach the parent, so their outfss is read here
    // and sent back in the printed line. The objects are read after the link but before
    // DeleteTemporaryObjects; the two stat calls come after it.
    ChildResult r = RunInChild([&] {
        Console();
        MarkTemporaryObjects();
        int ok = ExecuteLinker(linker_, kDropInIsExecutableTool, nullptr, nullptr, nullptr);
        char pa[512], pb[512];
        OS_SpecToString(&a->outfss, pa, sizeof pa);
        OS_SpecToString(&b->outfss, pb, sizeof pb);
        std::string objA = Read(std::string(pa).substr(dir_.size()));
        std::string objB = Read(std::string(pb).substr(dir_.size()));
        DeleteTemporaryObjects();
        struct stat st;
        std::printf("%d|%s|%s|%s|%s|%d|%d\n", ok, pa, pb, objA.c_str(), objB.c_str(), ::stat(pa, &st) == 0,
                    ::stat(pb, &st) == 0);
        std::fflush(stdout);
        std::exit(0);  // the private directory goes at exit
    });
    // Takes the last line of the output. The search starts at size - 2 to step over the final
    // newline: in "log\n1|p\n", 8 characters long, it starts at 6, finds the newline at 3 and
    // keeps "1|p\n". With no earlier newline, npos + 1 is 0 and the whole text is kept.
    std::string out = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    size_t p1 = out.find('|'), p2 = out.find('|', p1 + 1), p3 = out.find('|', p2 + 1);
    std::string pa = out.substr(p1 + 1, p2 - p1 - 1), pb = out.substr(p2 + 1, p3 - p2 - 1);
    EXPECT_EQ(out.substr(0, 2), "1|") << r.out << r.err;
    EXPECT_NE(pa, pb);
    EXPECT_EQ(pa.rfind(Path("tmp/qz"), 0), 0u) << pa;
    EXPECT_EQ(pa.substr(pa.size() - 4), ".obj");
    EXPECT_NE(out.find("|AAAA|BBBB|0|0\n"), std::string::npos) << out;
    EXPECT_EQ(Read("qzxlink.args"), pa + "\n" + pb + "\n");
    EXPECT_EQ(Read("victim"), "keep");
    // Only the planted link is left in the shared directory.
    std::string listing;
    if (DIR *d = ::opendir(Path("tmp").c_str())) {
        while (dirent *e = ::readdir(d))
            if (e->d_name[0] != '.')
                listing += std::string(e->d_name) + " ";
        ::closedir(d);
    }
    EXPECT_EQ(listing, "a.obj ");
}

TEST_F(LinkerProcessTest, KeptObjectsAreWrittenNextToTheSources)
{
    Script("qzxlink", 0);
    gPanels.compiler.keepObjects = 1;
    CompiledFile("a.c", "AAAA");
    ChildResult r = RunInChild([&] {
        Console();
        MarkTemporaryObjects();
        int ok = ExecuteLinker(linker_, kDropInIsExecutableTool, nullptr, nullptr, nullptr);
        // Called just as for temporary objects; with keepObjects set it has to leave a.obj alone.
        DeleteTemporaryObjects();
        std::printf("result %d\n", ok);
        std::fflush(stdout);
        std::exit(0);
    });
    EXPECT_NE(r.out.find("result 1"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(Read("a.obj"), "AAAA");
    EXPECT_EQ(Read("qzxlink.args"), Path("a.obj") + "\n");
}

}  // namespace
