// The compile phase over a project: which files reach the compiler and how,
// what is handed on to the linker, and how failures end or continue the walk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Src/CLFileOps.h"
#include "Src/CLPluginRequests.h"
#include "Src/OSLib/MemUtils.h"
#include "tests/Src/Envir/ChildRun.h"
#include "tests/Src/PhaseFixture.h"
#include "tests/Src/StandInCompiler.h"

namespace {

struct Stand {
    std::string log;
    std::string failName;      // the compiler fails this file
    bool storeObject = false;  // the compiler hands over object data
} gStand;

// Acts as the compiler plug-in: it notes each file and the kind of work asked for, then fails,
// hands over an object or does nothing, as gStand says. Requests other than a compile succeed
// without a trace in the log.
int16_t Compiler_Main(KXPluginPrivateContext *context)
{
    // The request code is the first field of the context, so it can be read before the context is
    // known to be the larger compile record.
    int32_t request = *reinterpret_cast<int32_t *>(context);
    if (request != reqCompile)
        return 0;
    auto *cc = reinterpret_cast<KXCompilerLinkerContext *>(context);
    File *file = Files_GetFile(&gTarg->files, cc->whichFile);
    // A syntax check is logged as such even when preprocessing is also set.
    gStand.log += std::string(file->filename) + (cc->syntaxCheckOnly   ? ":check "
                                                 : cc->preprocess == 1 ? ":pp "
                                                                       : ":compile ");
    // Comes after the logging, so a failing file still appears in the log.
    if (gStand.failName == file->filename)
        return 1;
    // A mere check hands over no object. Otherwise the object is the three bytes OBJ, placed
    // directly in the project's file entry, with the code size set to match.
    if (gStand.storeObject && !cc->syntaxCheckOnly) {
        file->objectdata = static_cast<OSHandle *>(xcalloc("test", sizeof(OSHandle)));
        OS_NewHandle(0, file->objectdata);
        OS_AppendHandle(file->objectdata, "OBJ", 3);
        file->codesize = 3;
    }
    return 0;
}
int16_t Compiler_GetDropInFlags(const DropInFlags **flags, int32_t *size)
{
    // Static, because the caller receives a pointer that must stay valid after the return.
    static const DropInFlags df = {2, KXDROPINCOMPILERTYPE, 8, kCompilerGeneratesCode, MakeOSType('c', ' ', ' ', ' '),
                                   15};
    *flags = &df;
    *size = sizeof df;
    return 0;
}
const BasePluginCallbacks kBase = {Compiler_Main,
                                   Compiler_GetDropInFlags,
                                   StandInCompiler_GetName,
                                   StandInCompiler_GetName,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
const CompilerLinkerPluginCallbacks kCL = {StandInCompiler_GetTargetList,  nullptr, nullptr, nullptr,
                                           StandInCompiler_GetObjectFlags, nullptr};

class CompileEntryTest : public PhaseTest {
protected:
    // Runs the phase in a child with the stand-in compiler registered:
    // answers "result N" after the compiler's log.
    ChildResult Run(const std::function<void()> &setup)
    {
        // The order matters: the plug-in is registered before setup runs, since Compiled() stores
        // compiler_ in each file, and files are marked only once setup has added them. An exit
        // status of 9 means that registration failed.
        return RunInChild([&] {
            Console();
            Plugins_Init();
            Plugin *pl = Plugin_New(&kBase, &kCL, nullptr);
            if (!Plugins_Add(pl))
                ::_exit(9);
            compiler_ = pl;
            setup();
            MarkAllFilesForCompile();
            int result = CompileEntry();
            std::fflush(stderr);
            // The log is printed only now, so that it shares the last line with the result. The
            // explicit flushes are needed because _exit discards buffered output.
            std::printf("%sresult %d\n", gStand.log.c_str(), result);
            std::fflush(stdout);
            ::_exit(0);
        });
    }

    File *Compiled(const std::string &name)
    {
        Write(name, "int x;\n");
        File *f = AddFile(name);
        f->compiler = compiler_;
        f->dropinflags = kCompilerGeneratesCode;
        f->objectflags = kObjectFlagsGeneratesCode;
        f->sourceUsage = kActionSendToPlugin;
        f->objectUsage = kObjectCompiled;
        return f;
    }

    // Returns the last line without its line feed; the output has to end in one. For "x\nab\n" the
    // feeds are at 1 and 4, which gives "ab". Output of a single line is taken from its start.
    static std::string LastLine(const std::string &out)
    {
        size_t end = out.rfind('\n');
        size_t start = out.rfind('\n', end - 1);
        return out.substr(start == std::string::npos ? 0 : start + 1,
                          end - (start == std::string::npos ? 0 : start + 1));
    }

    Plugin *compiler_ = nullptr;
};

// With no output stage asked for, the compiler is still called for each file, but only to check
// it.
TEST_F(CompileEntryTest, WithoutStagesEveryFileIsOnlyChecked)
{
    ChildResult r = Run([&] {
        gPanels.cmdline.state = 2;
        Compiled("a.c");
        Compiled("b.c");
    });
    EXPECT_EQ(LastLine(r.out), "a.c:check b.c:check result 0") << r.out << r.err;
    EXPECT_FALSE(Exists("a.obj"));
    EXPECT_FALSE(Exists("b.obj"));
}

// The file entries change only inside the child, so setup runs the phase itself and prints what
// became of x. Run() then goes through the phase once more.
TEST_F(CompileEntryTest, ObjectsAreWrittenAndLinkerFilesHandedOn)
{
    ChildResult r = Run([&] {
        gStand.storeObject = true;
        gPanels.cmdline.state = 2;
        gPanels.cmdline.stages = kOutputObject;
        gPanels.cmdline.toDisk = kOutputObject;
        Compiled("a.c");
        Write("x.obj", "COFF");
        File *x = AddFile("x.obj");
        x->mappingflags = kMappingResourceFile;
        x->sourceUsage = kActionLinkFile;
        std::printf("before ");
        // Needed here as well, because Run() marks the files only after setup has returned.
        MarkAllFilesForCompile();
        int result = CompileEntry();
        char path[512];
        OS_SpecToString(&x->outfss, path, sizeof path);
        std::printf("x=%s flushed=%d first=%d ", path, x->objectFlushed, result);
    });
    // The linker file is never compiled: its output is its own path, it already counts as flushed,
    // and its contents stay as they were.
    EXPECT_NE(r.out.find("x=" + Path("x.obj") + " flushed=1 first=0 "), std::string::npos) << r.out << r.err;
    EXPECT_EQ(Read("a.obj"), "OBJ");
    EXPECT_EQ(Read("x.obj"), "COFF");
}

// The first file fails in both rounds. The setting decides only whether b.c is still compiled; the
// result is 1 either way.
TEST_F(CompileEntryTest, AFailedFileEndsTheWalkUnlessWorkContinues)
{
    for (bool keepGoing : {false, true}) {
        ChildResult r = Run([&] {
            gStand.failName = "a.c";
            gPanels.cmdline.state = 2;
            gPanels.cmdline.stages = kOutputObject;
            gPanels.compiler.switchesAfterErrors = keepGoing;
            Compiled("a.c");
            Compiled("b.c");
        });
        EXPECT_EQ(LastLine(r.out), keepGoing ? "a.c:compile b.c:compile result 1" : "a.c:compile result 1")
            << r.out << r.err;
    }
}

TEST_F(CompileEntryTest, ACompilerThatProducesNothingForTheLinkerFailsTheFile)
{
    ChildResult r = Run([&] {
        gPanels.cmdline.state = 3;
        gPanels.cmdline.stages = kOutputObject;
        File *f = Compiled("a.c");
        f->objectUsage = kObjectCompiled | kObjectToLinker;
    });
    EXPECT_EQ(LastLine(r.out), "a.c:compile result 1") << r.out << r.err;
    // Both streams are searched together, so the check does not depend on which one carries the
    // message.
    EXPECT_NE((r.out + r.err).find("The tool did not produce any output while compiling the file 'a.c'"),
              std::string::npos)
        << r.out << r.err;
}

TEST_F(CompileEntryTest, DependencyRulesFollowOneAnotherOnStandardOutput)
{
    ChildResult r = Run([&] {
        gPanels.cmdline.state = 2;
        gPanels.cmdline.stages = kOutputDependencies;
        Compiled("a.c");
        Compiled("b.c");
    });
    // The rules come directly one after the other with nothing between them. The target is the
    // object name even though no object was asked for.
    EXPECT_NE(r.out.find("a.obj: a.c \nb.obj: b.c \n"), std::string::npos) << r.out << r.err;
}

TEST_F(CompileEntryTest, VerboseListingOfPathsAndFiles)
{
    ChildResult r = Run([&] {
        gMain.pluginType = KXDROPINCOMPILERTYPE;
        gPanels.cmdline.verbose = 2;
        MakeDir("inc");
        ::Path *p = AddPath(&gTarg->userPaths, "inc/", kPathFlagUser | kPathFlagDefault);
        // An empty list is enough for the [r] mark: it shows that the path is recursive, not that
        // subdirectories were found.
        p->recursive = static_cast<Paths *>(xcalloc("test", sizeof(Paths)));
        Paths_Initialize(p->recursive);
        Compiled("a.c");
    });
    EXPECT_NE(r.out.find("User include search paths ([d] = default, [r] = recursive):"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(Path("inc/") + " [d] [r]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("System include search paths ([d] = default, [r] = recursive):"), std::string::npos);
    // No system path was added, so that heading is followed by a placeholder instead of being left
    // out.
    EXPECT_NE(r.out.find("(none)"), std::string::npos);
    EXPECT_NE(r.out.find("Files in project (relative to CWD):"), std::string::npos);
    EXPECT_NE(r.out.find("a.c"), std::string::npos);
}

}  // namespace
