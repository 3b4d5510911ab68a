/*
 * Runs the Dump_ text streams against a fake host and checks what reaches it as a document, what
 * stays on disk and which errors are kept. The fixture gives each test its own folder and points
 * TEMP at it, so the streams' backing files can be found and removed. A stream goes through
 * Dump_New, Dump_Open and writes, then Dump_Close for a host document or Dump_CloseFile for a file
 * on disk, and ends with Dump_Dispose. Paths are copied out of a stream before the call that
 * deletes its file.
 */
#include "FrontEnd/Common/DumpUtils.h"

#include "tests/Src/Library/FakeFramework.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fields of packed interface records are read by value.
template <typename T> T Copy(T value) { return value; }

// Counts any stat failure as absence, so a path inside a missing folder gives false too.
bool Exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string ReadFile(const std::string &path)
{
    // Binary mode shows line ends exactly as stored; a file that cannot be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DumpStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TearDown puts this context back, because the fake and its context die with the fixture.
        previousContext = KXGetCurrentPluginContext();
        KXSetCurrentPluginContext(fake.Context());
        char pattern[] = "/tmp/qzdumptestXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        const char *temp = std::getenv("TEMP");
        // Copied because setenv may invalidate the pointer getenv returned; hadTemp tells an unset
        // variable from an empty one, so TearDown can restore either state.
        savedTemp = temp ? temp : "";
        hadTemp = temp != nullptr;
        ::setenv("TEMP", dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadTemp)
            ::setenv("TEMP", savedTemp.c_str(), 1);
        else
            ::unsetenv("TEMP");
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        KXSetCurrentPluginContext(previousContext);
    }

    // A null name gives an unnamed stream with a temporary file behind it. The caller owns the
    // result and must pass it to Dump_Dispose.
    DumpStream *Open(const char *name)
    {
        DumpStream *s = Dump_New(fake.Context());
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(Dump_Open(s, name), s);
        return s;
    }
    // The text of the document the last close handed to the host.
    std::string Document()
    {
        OSHandle *h = Copy(fake.seenDocument.text);
        return h ? std::string(static_cast<const char *>(h->data), h->size) : "<none>";
    }
    bool DocumentMade() const { return fake.Called("CreateNewTextDocument"); }

    FakeFramework fake;
    KXPluginPrivateContext *previousContext = nullptr;
    std::string dir;
    std::string savedTemp;
    bool hadTemp = false;
};

// Dump_Write returns the number of line ends it converted. "a\r\nb\rc\n" holds a CR LF pair, a
// lone CR and a lone LF, so it returns 3. A pair is recognised within one write only: "x\r"
// followed by "\ny" counts one end in each and stores two line feeds.
TEST_F(DumpStreamTest, LineEndsBecomeLineFeeds)
{
    struct Case {
        std::vector<std::string> writes;
        std::vector<int> counts;
        std::string text;
    } cases[] = {
        {{"a\r\nb\rc\n"}, {3}, "a\nb\nc\n"},
        {{"x\r", "\ny"}, {1, 1}, "x\n\ny"},
        {{"no ends"}, {0}, "no ends"},
        {{"\r\r\n\n"}, {3}, "\n\n\n"},
    };
    for (const Case &c : cases) {
        DumpStream *s = Open("out.txt");
        for (std::size_t i = 0; i < c.writes.size(); ++i)
            EXPECT_EQ(Dump_Write(s, c.writes[i].data(), static_cast<std::int32_t>(c.writes[i].size())), c.counts[i]);
        // The size counts converted text: the first case takes 7 bytes and stores 6.
        EXPECT_EQ(Dump_GetSize(s), c.text.size());
        EXPECT_EQ(Dump_Close(s, 0), kKXNoErr);
        EXPECT_EQ(Document(), c.text);
        Dump_Dispose(s);
    }
}

TEST_F(DumpStreamTest, EmptyStreamsMakeADocumentOnlyWhenAsked)
{
    // The quiet stream goes first, so DocumentMade is checked before the second close makes a
    // document.
    DumpStream *quiet = Open(nullptr);
    EXPECT_EQ(Dump_Close(quiet, 0), kKXNoErr);
    EXPECT_FALSE(DocumentMade());
    Dump_Dispose(quiet);

    DumpStream *shown = Open(nullptr);
    EXPECT_EQ(Dump_Close(shown, 1), kKXNoErr);
    EXPECT_TRUE(DocumentMade());
    EXPECT_EQ(Document(), "");
    Dump_Dispose(shown);
}

// An unnamed stream passes a null document name; a named one passes the last part of its path, so
// "out/list.txt" becomes "list.txt".
TEST_F(DumpStreamTest, DocumentNames)
{
    DumpStream *temp = Open(nullptr);
    Dump_Printf(temp, "t");
    EXPECT_EQ(Dump_Close(temp, 0), kKXNoErr);
    EXPECT_EQ(Copy(fake.seenDocument.name), nullptr);
    Dump_Dispose(temp);

    DumpStream *named = Open("out/list.txt");
    Dump_Printf(named, "n");
    EXPECT_EQ(Dump_Close(named, 0), kKXNoErr);
    ASSERT_NE(Copy(fake.seenDocument.name), nullptr);
    EXPECT_STREQ(Copy(fake.seenDocument.name), "list.txt");
    EXPECT_EQ(Document(), "n");
    Dump_Dispose(named);
}

TEST_F(DumpStreamTest, TemporaryFilesAreMadeSafelyAndNeverLeftBehind)
{
    // Both streams are open at once, so their names have to differ while both files exist.
    DumpStream *a = Open(nullptr);
    DumpStream *b = Open(nullptr);
    std::string pathA = a->name;
    EXPECT_EQ(pathA.compare(0, dir.size() + 1, dir + "/"), 0) << pathA;
    EXPECT_NE(pathA, std::string(b->name));
    // The name is reserved by an existing file only its owner can open.
    struct stat st;
    ASSERT_EQ(::stat(pathA.c_str(), &st), 0);
    // The mask 0077 selects the group and other permission bits: mode 0600 gives 0, mode 0644
    // would give 044.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    Dump_Printf(a, "text");
    EXPECT_EQ(Dump_Close(a, 1), kKXNoErr);
    EXPECT_FALSE(Exists(pathA));
    std::string pathB = b->name;
    // Disposing of a stream that was not closed must delete its file as well.
    Dump_Dispose(b);
    EXPECT_FALSE(Exists(pathB));
    Dump_Dispose(a);
}

TEST_F(DumpStreamTest, FormattedTextOfAnyLength)
{
    // The lengths lie around 1024 bytes, which 1023 characters and a terminator fill exactly; 5000
    // is far past it. Nothing may be cut.
    for (std::size_t length : {std::size_t{1022}, std::size_t{1023}, std::size_t{1024}, std::size_t{5000}}) {
        DumpStream *s = Open("long.txt");
        std::string text(length, 'q');
        Dump_Printf(s, "%s", text.c_str());
        EXPECT_EQ(Dump_Close(s, 0), kKXNoErr);
        EXPECT_EQ(Document(), text) << length;
        Dump_Dispose(s);
    }
}

TEST_F(DumpStreamTest, MemoryLimitMovesTheStreamToItsFile)
{
    DumpStream *s = Open(nullptr);
    // The first 60 bytes stay under the limit of 100 and remain in memory blocks. The second 60
    // would make 120, so the earlier text moves to the file too and the blocks are released.
    Dump_SetMemoryLimit(s, 100);
    std::string sixty(60, 'x');
    Dump_Write(s, sixty.data(), 60);
    EXPECT_NE(s->firstBlock, nullptr);
    EXPECT_EQ(s->file, 0);
    std::string second(60, 'y');
    Dump_Write(s, second.data(), 60);
    EXPECT_EQ(s->firstBlock, nullptr);
    EXPECT_NE(s->file, 0);
    std::string path = s->path;
    EXPECT_EQ(Dump_Close(s, 0), kKXNoErr);
    EXPECT_EQ(Document(), sixty + second);
    EXPECT_FALSE(Exists(path));
    Dump_Dispose(s);
}

TEST_F(DumpStreamTest, CloseFileLeavesTheTextOnDisk)
{
    std::string path = dir + "/listing.txt";
    DumpStream *s = Open(path.c_str());
    Dump_Printf(s, "line %d\r\n", 1);
    Dump_Printf(s, "line %d\n", 2);
    EXPECT_EQ(Dump_CloseFile(s), s);
    EXPECT_EQ(ReadFile(path), "line 1\nline 2\n");
    // Two lines of 7 stored bytes; the CR of the first line is not counted.
    EXPECT_EQ(Dump_GetSize(s), 14u);
    // Dump_CloseFile ends writing, so a later write returns -1, and the dispose below leaves the
    // named file in place.
    EXPECT_EQ(Dump_Write(s, "more", 4), -1);
    Dump_Dispose(s);
    EXPECT_TRUE(Exists(path));
}

TEST_F(DumpStreamTest, RenameGivesTheDocumentItsName)
{
    DumpStream *memory = Open(nullptr);
    Dump_Printf(memory, "asm");
    EXPECT_EQ(Dump_Rename(memory, "out/a.asm"), memory);
    EXPECT_EQ(Dump_Close(memory, 0), kKXNoErr);
    EXPECT_STREQ(Copy(fake.seenDocument.name), "a.asm");
    Dump_Dispose(memory);

    // In its file: the text stays in the stream's own file, and nothing is
    // written under the new name before the stream is closed.
    DumpStream *file = Open(nullptr);
    Dump_Printf(file, "first ");
    ASSERT_EQ(Dump_ToFile(file), file);
    // Taken before the rename, to check at the end that the original backing file is gone.
    std::string oldPath = file->path;
    std::string newPath = dir + "/renamed.txt";
    EXPECT_EQ(Dump_Rename(file, newPath.c_str()), file);
    EXPECT_FALSE(Exists(newPath));
    Dump_Printf(file, "second");
    EXPECT_EQ(Dump_Close(file, 0), kKXNoErr);
    EXPECT_EQ(Document(), "first second");
    EXPECT_STREQ(Copy(fake.seenDocument.name), "renamed.txt");
    Dump_Dispose(file);
    EXPECT_FALSE(Exists(oldPath));
    EXPECT_FALSE(Exists(newPath));
}

TEST_F(DumpStreamTest, NullNowhereAndFailedStreams)
{
    EXPECT_EQ(Dump_Write(nullptr, "x", 1), -1);
    EXPECT_EQ(Dump_GetError(nullptr), 2);
    EXPECT_EQ(Dump_HasFailed(nullptr), 1);
    EXPECT_EQ(Dump_GetSize(nullptr), 0u);
    EXPECT_EQ(Dump_Close(nullptr, 1), kKXRequestFailed);

    // A stream that was created but not opened refuses writes and closes just as a null one does.
    DumpStream *fresh = Dump_New(fake.Context());
    EXPECT_EQ(Dump_Write(fresh, "x", 1), -1);
    EXPECT_EQ(Dump_Close(fresh, 1), kKXRequestFailed);
    Dump_Dispose(fresh);

    // Neither a file (the folder for temporary files is missing) nor
    // memory: the stream fails.
    std::string path = dir + "/missing/x.txt";
    // Opening succeeds although the folder is missing, since the name is not used until the close.
    DumpStream *s = Open(path.c_str());
    const char *temp = std::getenv("TEMP");
    std::string savedTemp = temp ? temp : "";
    ::setenv("TEMP", (dir + "/missing").c_str(), 1);
    Dump_SetMemoryLimit(s, 0);
    std::string block(64 * 1024, 'z');
    // With a limit of 0 and no usable TEMP the text still fits in memory. The result 0 means no
    // line ends here, so failure must be read from Dump_HasFailed.
    EXPECT_EQ(Dump_Write(s, block.data(), static_cast<std::int32_t>(block.size())), 0);
    EXPECT_EQ(Dump_HasFailed(s), 0);
    fake.refuseAllocHandle = true;
    // This write needs another handle and is refused, so its line feed is not counted. The failure
    // is permanent: the next write returns 0 even though handles can be had again.
    EXPECT_EQ(Dump_Write(s, "a\nb", 3), 0);
    EXPECT_EQ(Dump_HasFailed(s), 1);
    EXPECT_NE(Dump_GetError(s), 0);
    fake.refuseAllocHandle = false;
    EXPECT_EQ(Dump_Write(s, "c\n", 2), 0);
    Dump_Dispose(s);
    if (temp)
        ::setenv("TEMP", savedTemp.c_str(), 1);
    else
        ::unsetenv("TEMP");
}

// A named stream is written under its name only when it is closed, whole:
// a name that cannot take it fails the close and leaves nothing behind.
TEST_F(DumpStreamTest, ANameThatCannotTakeTheTextFailsTheClose)
{
    std::string path = dir + "/missing/x.txt";
    DumpStream *s = Open(path.c_str());
    Dump_Printf(s, "text\n");
    // Forces the text into the backing file under TEMP, which exists, so the failure comes from
    // the missing target folder at the close.
    ASSERT_EQ(Dump_ToFile(s), s);
    std::string backing = s->path;
    EXPECT_TRUE(Exists(backing));
    EXPECT_EQ(Dump_CloseFile(s), nullptr);
    EXPECT_EQ(Dump_GetError(s), ENOENT);
    Dump_Dispose(s);
    EXPECT_FALSE(Exists(backing));
    EXPECT_FALSE(Exists(path));
}

TEST_F(DumpStreamTest, NoTemporaryFileIsAnInternalError)
{
    // The hook is a plain function pointer and its lambda cannot capture, so the result goes
    // through a static string, cleared first because it outlives the test.
    static std::string seen;
    seen.clear();
    Dump_SetInternalErrorHook(
        [](std::int32_t fatal, const char *, const char *source, const char *function, std::int32_t line) {
            seen = std::to_string(fatal) + " " + source + " " + function + " " + std::to_string(line);
        });
    std::string missing = dir + "/no-such-dir";
    ::setenv("TEMP", missing.c_str(), 1);
    DumpStream *s = Dump_New(fake.Context());
    EXPECT_EQ(Dump_Open(s, nullptr), nullptr);
    // The text ends with the line number reported from Dump_Open, so moving that call within its
    // source changes the expected value.
    EXPECT_EQ(seen, "1 DumpUtils Dump_Open 346");
    EXPECT_NE(Dump_GetError(s), 0);
    Dump_Dispose(s);
    // The hook is not tied to a stream, so it is removed here to keep later tests from calling it.
    Dump_SetInternalErrorHook(nullptr);
}

}  // namespace
