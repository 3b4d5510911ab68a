// The file list of a project: files.lst in the output directory, the copies
// it names, what it leaves out, and that a failed copy leaves neither the
// copy nor the list.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "BackEnd/x86/Linker/LinkerPanels.h"
#include "BackEnd/x86/Linker/Linki86.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "Src/CLPluginRequests.h"
#include "Src/MacEmul/StringTables.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/Src/Library/FakeFramework.h"

namespace {

// One entry of the pretend project. Its position in gFiles is the file number that the GetFileInfo
// callback is asked for.
struct ProjectFile {
    std::string path;
    const char *dropIn;  // the plug-in that made the file's object data; "" for none
};

// The framework callbacks below are lambdas without captures, so what they read or record has to
// live at namespace scope. SetUp refills this list for each test, which lets a test change an
// entry freely.
std::vector<ProjectFile> gFiles;
std::vector<std::string> gReports;
X86ProjectPanel gProjectPanel;
const std::string kObject = "object bytes\n";

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike here; use Exists to tell them apart.
std::string Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// True for a folder as well as a file, since only the success of stat counts.
bool Exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class FileListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qz-filelist-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_EQ(::mkdir((dir_ + "/src").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((dir_ + "/out").c_str(), 0755), 0);
        // The temporary streams close at the end of each statement, so the contents are on disk
        // before any test runs. No a.c is created: its object bytes come from LoadObjectData, not
        // from the folder.
        std::ofstream(dir_ + "/src/z.lib") << "!<arch>\n";
        std::ofstream(dir_ + "/src/w.res") << "resource";
        // One entry for each case: a compiled source, an importer's output, and a library with no
        // plug-in name. The order matters, because the expected lists follow it.
        gFiles = {{dir_ + "/src/a.c", "QZ CGG"}, {dir_ + "/src/w.res", "Win Res Importer"}, {dir_ + "/src/z.lib", ""}};
        KXSetCurrentPluginContext(fake_.Context());
        StartSupportForTest(SupportBuild::Linker);
        fake_.base.UserBreak = [](KXCtx) { return kKXNoErr; };
        fake_.base.ShowStatus = [](KXCtx, const char *, const char *) { return kKXNoErr; };
        fake_.base.OpenFileInEditor = [](KXCtx, const OSSpec *) { return kKXNoErr; };
        fake_.base.GetFileInfo = [](KXCtx, std::int32_t file, std::uint8_t, KXFileEntryInfoOS *info) {
            // Rejects numbers outside the list before gFiles is indexed; with three entries, 3 and
            // -1 both answer 1.
            if (file < 0 || size_t(file) >= gFiles.size())
                return KXResult(1);
            OS_MakeFileSpec(gFiles[file].path.c_str(), &info->fileSpec);
            std::snprintf(info->dropInName, sizeof info->dropInName, "%s", gFiles[file].dropIn);
            return kKXNoErr;
        };
        // Gives the same bytes whatever the file number. The handle is passed out only after it
        // has been allocated, filled and unlocked; a failure returns 7 and leaves the caller's
        // pointer untouched.
        fake_.clTable.LoadObjectData = [](KXCtx context, std::int32_t, OSHandle **data) {
            OSHandle *handle = nullptr;
            void *bytes = nullptr;
            FakeFramework &f = FakeFramework::Current();
            if (f.base.AllocMemHandle(context, uint32_t(kObject.size()), 0, &handle) != kKXNoErr ||
                f.base.LockMemHandle(context, handle, 0, &bytes) != kKXNoErr)
                return KXResult(7);
            std::memcpy(bytes, kObject.data(), kObject.size());
            f.base.UnlockMemHandle(context, handle);
            *data = handle;
            return kKXNoErr;
        };
        // Both structures are globals that outlive a test, so they are cleared to keep one test's
        // flags out of the next. A test then sets just the flags it needs.
        std::memset(&gLinkSettings, 0, sizeof gLinkSettings);
        std::memset(&gLinkerRequest, 0, sizeof gLinkerRequest);
        gLinkerRequest.context = fake_.Context();
        gLinkSettings.projectFileCount = uint32_t(gFiles.size());
        std::snprintf(gLinkSettings.outputPath, sizeof gLinkSettings.outputPath, "%s/out", dir_.c_str());
    }
    void TearDown() override
    {
        SupportBuild_Stop();
        KXClearCurrentPluginContext();
        // Write permission is restored first because rm cannot empty a folder that is not
        // writable.
        std::system(("chmod -R u+w '" + dir_ + "'; rm -rf '" + dir_ + "'").c_str());
    }

    FakeFramework fake_{FakeFramework::kLink};
    std::string dir_;
};

// The header is checked in two pieces, since the text between them is not compared.
const char kHeader[] = "#\n#\tFile list for ";
const char kHeaderEnd[] =
    "\n#\n#\t(this file may be used in \"qzxlink -o filename @files.lst\" to link the project)\n#\n";

TEST_F(FileListTest, ListsEntriesAndCopiesObjectsUnderTheirNames)
{
    struct Row {
        uint8_t flagA, flagB;
        const char *lines;
        std::vector<std::string> copies, absent;
    };
    // The first flag swaps the source's extension for .obj instead of appending it: a.c gives
    // a.c.obj when it is 0 and a.obj when it is 1.
    const Row rows[] = {
        // An importer's object is not copied; a library is listed but stays.
        {0, 0, "\"a.c.obj\"\n\"z.lib\"\n", {"a.c.obj"}, {"w.res.obj", "z.lib", "a.obj"}},
        {1, 0, "\"a.obj\"\n\"z.lib\"\n", {"a.obj"}, {"a.c.obj", "z.lib"}},
        // With the second flag everything is copied, the library too.
        {0, 1, "\"a.c.obj\"\n\"w.res.obj\"\n\"z.lib\"\n", {"a.c.obj", "w.res.obj", "z.lib"}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.lines);
        std::system(("rm -f '" + dir_ + "'/out/*").c_str());
        gLinkSettings.fileListFlagA = row.flagA;
        gLinkSettings.fileListFlagB = row.flagB;
        EXPECT_EQ(Link_WriteFileList(), 0);
        std::string list = Read(dir_ + "/out/files.lst");
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(list.rfind(kHeader, 0), 0u) << list;
        size_t end = list.find(kHeaderEnd);
        // Must stop the test here, because npos plus the header length would wrap round to a
        // small, misleading offset.
        ASSERT_NE(end, std::string::npos) << list;
        // The -1 leaves out the terminating null that sizeof counts. The comparison runs to the
        // end of the file, so an extra entry or a different order fails too.
        EXPECT_EQ(list.substr(end + sizeof kHeaderEnd - 1), row.lines);
        for (const std::string &copy : row.copies)
            EXPECT_TRUE(Exists(dir_ + "/out/" + copy)) << copy;
        for (const std::string &name : row.absent)
            EXPECT_FALSE(Exists(dir_ + "/out/" + name)) << name;
    }
    // These read what the last row left behind, the only row in which z.lib is copied.
    EXPECT_EQ(Read(dir_ + "/out/a.c.obj"), kObject);
    EXPECT_EQ(Read(dir_ + "/out/z.lib"), "!<arch>\n");
}

TEST_F(FileListTest, AFileThatIsItsOwnDestinationIsListedButNotCopied)
{
    std::ofstream(dir_ + "/out/z.lib") << "in place";
    // Source and destination are now the same path, so opening the destination for writing would
    // empty the source before it was read. The text "in place" shows whether that happened.
    gFiles[2].path = dir_ + "/out/z.lib";
    gLinkSettings.fileListFlagB = 1;
    EXPECT_EQ(Link_WriteFileList(), 0);
    EXPECT_EQ(Read(dir_ + "/out/z.lib"), "in place");
    EXPECT_NE(Read(dir_ + "/out/files.lst").find("\"z.lib\"\n"), std::string::npos);
}

TEST_F(FileListTest, AFailedCopyLeavesNoCopyAndNoList)
{
    // The library's destination cannot be made: a folder is in its place.
    ASSERT_EQ(::mkdir((dir_ + "/out/z.lib").c_str(), 0755), 0);
    // Needed to reach the blocked name: without the second flag the library is listed but not
    // copied.
    gLinkSettings.fileListFlagB = 1;
    EXPECT_NE(Link_WriteFileList(), 0);
    EXPECT_EQ(linkError, 1);
    EXPECT_FALSE(Exists(dir_ + "/out/files.lst"));
    // a.c and w.res stand before the library in gFiles, so these two checks cover copies belonging
    // to entries ahead of the one that fails.
    EXPECT_FALSE(Exists(dir_ + "/out/a.c.obj"));
    EXPECT_FALSE(Exists(dir_ + "/out/w.res.obj"));
    // And an output folder that is not there at all.
    std::snprintf(gLinkSettings.outputPath, sizeof gLinkSettings.outputPath, "%s/missing", dir_.c_str());
    EXPECT_NE(Link_WriteFileList(), 0);
    // The output folder must not be created on demand.
    EXPECT_FALSE(Exists(dir_ + "/missing"));
}

// No option selects a file list: a project panel of type 4 in the request.
TEST_F(FileListTest, TheLinkRequestOfAFileListProjectWritesTheListOrReportsTheFile)
{
    fake_.base.ReportMessage = [](KXCtx, const KXMessageRefOS *, const char *line1, const char *line2, std::int16_t,
                                  std::int32_t) {
        // Null lines become empty strings, and both lines are joined so that one search covers the
        // whole message.
        gReports.push_back(std::string(line1 ? line1 : "") + "|" + (line2 ? line2 : ""));
        return kKXNoErr;
    };
    fake_.base.GetNamedPreferences = [](KXCtx context, const char *name, OSHandle **data) {
        *data = nullptr;
        // Only this panel is answered; any other name gets a null handle and the result 1.
        if (std::strcmp(name, "x86 Project") != 0)
            return KXResult(1);
        void *bytes = nullptr;
        FakeFramework &f = FakeFramework::Current();
        if (f.base.AllocMemHandle(context, sizeof gProjectPanel, 0, data) != kKXNoErr ||
            f.base.LockMemHandle(context, *data, 0, &bytes) != kKXNoErr)
            return KXResult(1);
        std::memcpy(bytes, &gProjectPanel, sizeof gProjectPanel);
        f.base.UnlockMemHandle(context, *data);
        return kKXNoErr;
    };
    // The table outlives this test, so it is added only when its first string cannot be found.
    if (!StaticStrings_Get(kLinkerMessagesID, 1))
        StaticStrings_Add(kLinkerMessagesName, kLinkerMessagesID, Linker_Messages);
    KXPluginPrivateContext *context = fake_.Context();
    context->request = 0;
    // Here the file count and output folder are supplied through the context and the flags through
    // the panel, where the other tests fill gLinkSettings directly.
    context->numFiles = int32_t(gFiles.size());
    OS_MakeFileSpec((dir_ + "/out").c_str(), &context->outputFileDirectory);
    gProjectPanel = X86ProjectPanel{};
    gProjectPanel.version = 6;
    gProjectPanel.project_type = 4;
    // With this flag set and the second left at zero, the expected result is the table's second
    // row: a.obj and z.lib are listed, and w.res is skipped with a report.
    gProjectPanel.file_list_flag_a = 1;
    gReports.clear();
    EXPECT_EQ(Linker_PluginMain(context), 0) << ::testing::PrintToString(gReports);
    EXPECT_TRUE(Exists(dir_ + "/out/a.obj"));
    EXPECT_NE(Read(dir_ + "/out/files.lst").find("\"a.obj\"\n\"z.lib\"\n"), std::string::npos);
    bool skipped = false;
    for (const std::string &r : gReports)
        skipped |= r.find("Not copying object: 'w.res'") != std::string::npos;
    EXPECT_TRUE(skipped) << ::testing::PrintToString(gReports);

    // A destination that cannot be made fails the request, naming the file.
    std::system(("rm -f '" + dir_ + "'/out/*").c_str());
    // A folder takes the exact name that the first flag gives a.c, so creating that file fails.
    ASSERT_EQ(::mkdir((dir_ + "/out/a.obj").c_str(), 0755), 0);
    // Drops the messages of the successful run, so a match below can come only from the failing
    // one.
    gReports.clear();
    EXPECT_NE(Linker_PluginMain(context), 0);
    EXPECT_FALSE(Exists(dir_ + "/out/files.lst"));
    bool named = false;
    // Both parts must occur in the same report; the error text in one message and the path in
    // another would not count.
    for (const std::string &r : gReports)
        named |= r.find("Error creating file: ") != std::string::npos && r.find("/out/a.obj") != std::string::npos;
    EXPECT_TRUE(named) << ::testing::PrintToString(gReports);
}

}  // namespace
