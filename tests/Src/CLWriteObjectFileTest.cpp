// Output names, text and dependency outputs, object data on disk, and the
// guard that keeps every output off the sources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Src/CLBrowse.h"
#include "Src/CLWriteObjectFile.h"
#include "Src/MacEmul/Memory.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/Project/CLFiles.h"
#include "tests/Src/Envir/ChildRun.h"
#include "tests/Src/PhaseFixture.h"

namespace {

const char *gName = "comp";
int16_t DropInName(const char **name)
{
    *name = gName;
    return 0;
}
const BasePluginCallbacks kBase = {nullptr, nullptr, nullptr, DropInName, nullptr, nullptr, nullptr, nullptr, nullptr};

// The compiler's extensions, as qzcomp's: no dots.
ObjectFlags gFlags = {2, kObjectFlagsGeneratesCode, "obj", "brw", "inc", "asm", "dep", "pch", 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      0};
int16_t GetObjectFlags(const ObjectFlags **flags)
{
    *flags = &gFlags;
    return 0;
}
const CompilerLinkerPluginCallbacks kWithExtensions = {nullptr, nullptr, nullptr, nullptr, GetObjectFlags, nullptr};
const CompilerLinkerPluginCallbacks kWithout = {};

class OutputsTest : public PhaseTest {
protected:
    void SetUp() override
    {
        PhaseTest::SetUp();
        withExt_ = Plugin_New(&kBase, &kWithExtensions, nullptr);
        without_ = Plugin_New(&kBase, &kWithout, nullptr);
        for (const char *v : {"TEMP", "TMP", "TMPDIR"}) {
            const char *value = std::getenv(v);
            saved_.push_back(value ? value : "");
            had_.push_back(value != nullptr);
        }
    }
    void TearDown() override
    {
        RemoveTemporaryOutputs();
        const char *vars[] = {"TEMP", "TMP", "TMPDIR"};
        for (int i = 0; i < 3; i++) {
            if (had_[size_t(i)])
                setenv(vars[i], saved_[size_t(i)].c_str(), 1);
            else
                unsetenv(vars[i]);
        }
        Plugin_Free(withExt_);
        Plugin_Free(without_);
        PhaseTest::TearDown();
    }

    File *Source(const std::string &name, Plugin *compiler)
    {
        Write(name, "int x;\n");
        File *f = AddFile(name);
        f->compiler = compiler;
        f->objectflags = kObjectFlagsGeneratesCode;
        f->sourceUsage = kActionSendToPlugin;
        f->objectUsage = kObjectCompiled;
        return f;
    }

    static std::string Out(File *f)
    {
        char path[512];
        OS_SpecToString(&f->outfss, path, sizeof path);
        return path;
    }

    static void SetText(File *f, const std::string &text)
    {
        f->textdata = static_cast<OSHandle *>(xcalloc("test", sizeof(OSHandle)));
        OS_NewHandle(0, f->textdata);
        OS_AppendHandle(f->textdata, text.data(), uint32_t(text.size()));
    }

    Plugin *withExt_ = nullptr;
    Plugin *without_ = nullptr;

private:
    std::vector<std::string> saved_;
    std::vector<bool> had_;
};

TEST_F(OutputsTest, NamesByKindAndExtension)
{
    struct Row {
        uint16_t kind;
        bool pluginExtensions;
        const char *want;
    };
    const Row rows[] = {
        {kOutputObject, true, "a.obj"},
        {kOutputPreprocessed, true, "a.inc"},
        {kOutputDisassembly, true, "a.asm"},
        {kOutputDependencies, true, "a.dep"},
        // The built-in defaults have their dot: appended.
        {kOutputObject, false, "a.c.cod"},
        {kOutputPreprocessed, false, "a.c.pp"},
        {kOutputDisassembly, false, "a.c.dis"},
        {kOutputDependencies, false, "a.c.dep"},
    };
    File *with = Source("a.c", withExt_);
    for (const Row &row : rows) {
        gPanels.cmdline.toDisk = row.kind;
        File *f = with;
        f->compiler = row.pluginExtensions ? withExt_ : without_;
        f->outputsRequested = f->outputsTemporary = 0;
        ASSERT_TRUE(MakeOutputFileName(f, row.kind)) << row.want;
        EXPECT_EQ(Out(f), Path(row.want));
        EXPECT_TRUE(f->outputsRequested & row.kind);
    }
    // A panel extension wins over the plug-in's.
    std::snprintf(gPanels.compiler.objFileExt, sizeof gPanels.compiler.objFileExt, "o");
    gPanels.cmdline.toDisk = kOutputObject;
    with->compiler = withExt_;
    ASSERT_TRUE(MakeOutputFileName(with, kOutputObject));
    EXPECT_EQ(Out(with), Path("a.o"));
    // No object code: no object name.
    with->objectflags = 0;
    with->outputsRequested = 0;
    EXPECT_TRUE(MakeOutputFileName(with, kOutputObject));
    EXPECT_FALSE(with->outputsRequested & kOutputObject);
}

TEST_F(OutputsTest, LongNameKeepsItsExtension)
{
    // A 255-character name whose object name would be 257: the stem gives
    // way, the extension stays.
    std::string base = Path("");
    std::string stem(253 - base.size(), 'n');
    File *f = AddFile("short.c");
    f->compiler = withExt_;
    f->objectflags = kObjectFlagsGeneratesCode;
    std::snprintf(f->filename, sizeof f->filename, "%s", (base + stem + ".c").c_str());
    gPanels.cmdline.toDisk = kOutputObject;
    gPanels.compiler.relPathInOutputDir = 1;
    ASSERT_TRUE(MakeOutputFileName(f, kOutputObject));
    EXPECT_EQ(Out(f), base + stem.substr(0, stem.size() - 2) + ".obj");
}

TEST_F(OutputsTest, TemporaryOutputsGoToAPrivateDirectory)
{
    Write("notadir", "");
    setenv("TEMP", Path("notadir").c_str(), 1);
    unsetenv("TMP");
    unsetenv("TMPDIR");
    File *a = Source("a.c", withExt_);
    File *b = AddFile("sub/a.c");
    b->compiler = withExt_;
    b->objectflags = kObjectFlagsGeneratesCode;
    ASSERT_TRUE(MakeOutputFileName(a, kOutputObject));
    ASSERT_TRUE(MakeOutputFileName(b, kOutputObject));
    EXPECT_TRUE(a->outputsTemporary & kOutputObject);
    std::string pa = Out(a), pb = Out(b);
    EXPECT_EQ(pa.rfind("/tmp/qz", 0), 0u) << pa;
    EXPECT_NE(pa, pb);
    EXPECT_EQ(pa.substr(pa.size() - 4), ".obj");
    EXPECT_NE(pa.find("/a-"), std::string::npos) << pa;
    struct stat st;
    ASSERT_EQ(::stat(TempOutputDirectory(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Naming again gives the same file.
    ASSERT_TRUE(MakeOutputFileName(a, kOutputObject));
    EXPECT_EQ(Out(a), pa);
    std::string dir = TempOutputDirectory();
    RemoveTemporaryOutputs();
    EXPECT_NE(::stat(dir.c_str(), &st), 0);
}

TEST_F(OutputsTest, NoOutputReplacesTheSource)
{
    struct Row {
        const char *what;
        uint16_t kind;
        bool depsToOutput;
    };
    const Row rows[] = {
        {"object", kOutputObject, false},
        {"preprocessed", kOutputPreprocessed, false},
        {"dependencies", kOutputDependencies, false},
        {"dependencies placed by the output", kOutputDependencies, true},
        {"another file's source", kOutputObject, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ChildResult r = RunInChild([&] {
            Console();
            File *f = Source("a.c", withExt_);
            if (std::string(row.what) == "another file's source")
                f = Source("b.c", withExt_);
            std::snprintf(f->outfilename, sizeof f->outfilename, "a.c");
            f->outfileowner = row.kind;
            gPanels.compiler.depsNextToOutput = row.depsToOutput;
            bool ok = MakeOutputFileName(f, row.kind);
            std::fflush(stderr);
            std::printf("ok=%d kinds=%d\n", ok, f->outputsRequested | f->outputsTemporary);
            std::fflush(stdout);
            ::_exit(0);
        });
        EXPECT_NE(r.out.find("ok=0 kinds=0\n"), std::string::npos) << r.out;
        EXPECT_NE((r.out + r.err).find("' are identical; no output will be generated"), std::string::npos)
            << r.out << r.err;
    }
    EXPECT_EQ(Read("a.c"), "int x;\n");
}

// "-M -o a.c a.c": the rules gathered into the output file may not land
// in a source.
TEST_F(OutputsTest, DependencyOutputFileThatIsASourceIsRefused)
{
    ChildResult r = RunInChild([&] {
        Console();
        File *f = Source("a.c", withExt_);
        gPanels.cmdline.stages = kOutputDependencies;
        std::snprintf(gPanels.compiler.outMakefile, sizeof gPanels.compiler.outMakefile, "a.c");
        SetText(f, "rule\n");
        bool ok = WriteTextOutput(f, kOutputDependencies, 0, 0);
        std::fflush(stderr);
        std::printf("ok=%d\n", ok);
        std::fflush(stdout);
        ::_exit(0);
    });
    EXPECT_NE(r.out.find("ok=0\n"), std::string::npos) << r.out;
    EXPECT_NE((r.out + r.err).find("are identical; no output will be generated"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(Read("a.c"), "int x;\n");
}

TEST_F(OutputsTest, DependencyRulesGoToStandardOutputOrTheOutputFileInOrder)
{
    for (bool toFile : {false, true}) {
        ChildResult r = RunInChild([&] {
            Console();
            gPanels.cmdline.stages = kOutputDependencies | kOutputObject;
            gPanels.cmdline.toDisk = kOutputObject;
            if (toFile)
                std::snprintf(gPanels.compiler.outMakefile, sizeof gPanels.compiler.outMakefile, "deps.mk");
            File *a = Source("a.c", withExt_);
            File *b = Source("b.c", withExt_);
            bool ok = WriteDependencies(a, false) && WriteDependencies(b, false) && FinishDependencyOutput(true);
            std::printf("ok=%d\n", ok);
            std::fflush(stdout);
            ::_exit(0);
        });
        std::string rules = "a.obj: a.c \nb.obj: b.c \n";
        if (toFile) {
            EXPECT_EQ(Read("deps.mk"), rules);
            EXPECT_EQ(r.out, "ok=1\n");
        } else {
            EXPECT_EQ(r.out, rules + "ok=1\n");
        }
    }
}

TEST_F(OutputsTest, NamedTextOutputIsWrittenAndMarked)
{
    File *f = Source("a.c", withExt_);
    gPanels.cmdline.toDisk = kOutputPreprocessed;
    ASSERT_TRUE(MakeOutputFileName(f, kOutputPreprocessed));
    SetText(f, "int x;\r");
    ASSERT_TRUE(WriteTextOutput(f, kOutputPreprocessed, 0, 0));
    EXPECT_TRUE(f->outputsWritten & kOutputPreprocessed);
    EXPECT_EQ(f->textdata, nullptr);
    EXPECT_NE(Read("a.inc").find("int x;"), std::string::npos);
}

TEST_F(OutputsTest, ObjectAndBrowseFilesAreStoredAndReloaded)
{
    File *f = Source("a.c", withExt_);
    gPanels.cmdline.state = 2;
    gPanels.cmdline.toDisk = kOutputObject;
    gPanels.compiler.browserEnabled = 1;
    f->dropinflags = kCompilerGeneratesCode;
    f->recordbrowseinfo = 1;
    f->objectdata = static_cast<OSHandle *>(xcalloc("test", sizeof(OSHandle)));
    OS_NewHandle(0, f->objectdata);
    OS_AppendHandle(f->objectdata, "OBJECT", 6);
    f->browsedata = static_cast<OSHandle *>(xcalloc("test", sizeof(OSHandle)));
    OS_NewHandle(0, f->browsedata);
    OS_AppendHandle(f->browsedata, "BR", 2);
    Browser_Initialize(&gBrowseTable);
    uint16_t id;
    Browser_AddFile(&gBrowseTable, Path("a.c").c_str(), &id);

    ASSERT_TRUE(StoreObjectData(f));
    Browser_Terminate(&gBrowseTable);
    EXPECT_EQ(Read("a.obj"), "OBJECT");
    std::string brw = Read("a.brw");
    ASSERT_GE(brw.size(), 48u);
    EXPECT_EQ(brw.substr(0, 4), "DubL");
    EXPECT_EQ(brw.substr(40, 2), "BR");
    EXPECT_TRUE(f->outputsWritten & kOutputObject);

    EXPECT_TRUE(ObjectDataMatchesDisk(f));
    FlushObjectData(f);
    EXPECT_EQ(f->objectdata, nullptr);
    EXPECT_TRUE(f->objectFlushed);
    ASSERT_TRUE(ReloadObjectData(f));
    ASSERT_NE(f->objectdata, nullptr);
    EXPECT_EQ(std::string(static_cast<char *>(f->objectdata->data), f->objectdata->size), "OBJECT");
    OS_FreeHandle(f->objectdata);
    xfree(f->objectdata);
    f->objectdata = nullptr;
    OS_FreeHandle(f->browsedata);
    xfree(f->browsedata);
    f->browsedata = nullptr;
}

// A plug-in may hand back the memory handle inside a Mac-style handle it
// attached; freeing it must free that handle, not the record inside it.
TEST_F(OutputsTest, AttachedMacHandleAsObjectDataIsFreedWhole)
{
    File *f = Source("a.c", withExt_);
    gPanels.cmdline.state = 2;
    gPanels.cmdline.toDisk = kOutputObject;
    f->dropinflags = kCompilerGeneratesCode;
    Handle mac = NewHandle(6);
    std::memcpy(*mac, "OBJECT", 6);
    f->objectdata = MacHandle_GetOSHandle(mac);
    ASSERT_TRUE(StoreObjectData(f));
    EXPECT_EQ(Read("a.obj"), "OBJECT");
    FlushObjectData(f);
    EXPECT_EQ(f->objectdata, nullptr);
    EXPECT_TRUE(f->objectFlushed);

    Handle other = NewHandle(2);
    File_FreeHandedOverHandle(MacHandle_GetOSHandle(other));
    OSHandle *plain = static_cast<OSHandle *>(xcalloc("test", sizeof(OSHandle)));
    OS_NewHandle(4, plain);
    File_FreeHandedOverHandle(plain);
}

TEST_F(OutputsTest, ArchiveForTheLinkerIsReloadedAsItsFirstEightBytes)
{
    Write("lib.a", "!<arch>\nmember data follows");
    File *f = AddFile("lib.a");
    f->mappingflags = kMappingResourceFile;
    f->outfss = f->srcfss;
    f->objectFlushed = 1;
    gPanels.cmdline.state = 3;
    ASSERT_TRUE(ReloadObjectData(f));
    EXPECT_EQ(std::string(static_cast<char *>(f->objectdata->data), f->objectdata->size), "!<arch>\n");
    OS_FreeHandle(f->objectdata);
    xfree(f->objectdata);
    f->objectdata = nullptr;
}

// Small files are read whole before the signature test, large ones are
// tested first: either way an archive comes back as its signature and any
// other resource whole.
TEST_F(OutputsTest, ResourceReloadKeepsWholeFilesAndCutsArchivesAtEverySize)
{
    const std::string big(70000, 'm');
    struct Case {
        const char *name;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"small.a", "!<arch>\nshort member", "!<arch>\n"},
        {"large.a", "!<arch>\n" + big, "!<arch>\n"},
        {"small.res", "RESOURCE", "RESOURCE"},
        {"large.res", "RESOURCE" + big, "RESOURCE" + big},
        {"tiny.res", "!<arch", "!<arch"},
    };
    gPanels.cmdline.state = 3;
    for (const Case &c : cases) {
        Write(c.name, c.bytes);
        File *f = AddFile(c.name);
        f->mappingflags = kMappingResourceFile;
        f->outfss = f->srcfss;
        f->objectFlushed = 1;
        ASSERT_TRUE(ReloadObjectData(f)) << c.name;
        EXPECT_EQ(std::string(static_cast<char *>(f->objectdata->data), f->objectdata->size), c.expected) << c.name;
        OS_FreeHandle(f->objectdata);
        xfree(f->objectdata);
        f->objectdata = nullptr;
    }
}

}  // namespace
