/*
 * Runs the File Manager calls against real files and checks the outcome on disk. The FilesTest
 * fixture gives each of its tests a fresh temporary directory and makes it the current one, so
 * relative names and absolute paths lead to the same place. SpecOf turns a relative name into an
 * FSSpec and DirID turns a directory into the ID that the calls take; PathOf goes the other way,
 * so that a returned spec can be compared with a path. The death test and the line-end test touch
 * no files and run without the fixture.
 */
#include "Src/MacEmul/Files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Src/MacEmul/Resources.h"
#include "Src/OSLib/MacSpecs.h"
#include "tests/Src/MacEmul/ForkImage.h"

using namespace forktest;

namespace {

// Pascal string that can be built inside a call. The array lives in the temporary, so
// PStr("x.c").s is valid until the end of the full expression and must not be kept longer.
struct PStr {
    Str255 s;
    explicit PStr(const std::string &text) { c2pstrcpy(s, text.c_str()); }
};

std::string Name(const FSSpec &fss) { return std::string(reinterpret_cast<const char *>(fss.name + 1), fss.name[0]); }

std::string PathOf(const FSSpec &fss)
{
    // spec.path.s ends in a slash, so path and name join without a separator. A directory named by
    // itself, with an empty name, therefore comes out as "a/b/".
    OSSpec spec;
    EXPECT_EQ(OS_FSSpecToOSSpec(&fss, &spec), 0);
    return std::string(spec.path.s) + spec.name.s;
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        MacSpecs_Initialize();
        // Remembered because the process has to be moved out of the temporary directory again in
        // TearDown.
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    // Runs before the members are destroyed, so the process has already left the directory when
    // TempDir deletes it.
    void TearDown() override { std::filesystem::current_path(oldCwd); }

    // Also works for a name that does not exist yet: the tests ask for "missing" and "new.c" this
    // way, and both conversions must still return 0.
    FSSpec SpecOf(const std::string &rel)
    {
        OSSpec spec;
        EXPECT_EQ(OS_MakeSpec((dir / rel).c_str(), &spec, nullptr), 0);
        FSSpec fss;
        EXPECT_EQ(OS_OSSpecToFSSpec(&spec, &fss), 0);
        return fss;
    }
    uint32_t DirID(const std::string &rel)
    {
        OSPathSpec p;
        std::string s = (dir / rel) + "/";
        std::strcpy(p.s, s.c_str());
        uint16_t volume;
        uint32_t id = 0;
        // FindOrAdd reports success as 1, unlike the OS_ calls above, which return 0. It enters
        // the directory in the table if needed, so the ID can be used in the calls that follow.
        EXPECT_EQ(FindOrAdd(&p, &volume, &id), 1);
        return id;
    }

    TempDir dir;
    std::filesystem::path oldCwd;
};

TEST_F(FilesTest, MakeSpecInTheCurrentDirectory)
{
    FSSpec fss;
    // Volume 0 with directory ID 0 stands for the current directory. The spec is filled in even
    // when the result is fnfErr, so a caller can go on to create the file with it.
    EXPECT_EQ(FSMakeFSSpec(0, 0, PStr("x.c").s, &fss), fnfErr);
    EXPECT_EQ(Name(fss), "x.c");
    EXPECT_EQ(PathOf(fss), dir / "x.c");
    WriteFile(dir / "x.c", Bytes("int x;"));
    EXPECT_EQ(FSMakeFSSpec(0, 0, PStr("x.c").s, &fss), 0);
    EXPECT_EQ(fss.vRefNum, -2);
    EXPECT_EQ(PathOf(fss), dir / "x.c");
}

TEST_F(FilesTest, MakeSpecFromPartialPaths)
{
    std::filesystem::create_directories(dir.path() / "a/b");
    uint32_t ab = DirID("a/b");
    // A leading slash makes the path relative to the given directory, and each further slash in a
    // row climbs one level. "/sub//x.c" enters sub and leaves it again, "///x.c" climbs twice from
    // a/b to the temporary directory, and "/../b/x.c" goes up to a and back into b. None of the
    // directories passed through on the way has to exist: sub never does.
    struct {
        const char *path;
        OSErr result;
        std::string names;  // the file named, relative to the temporary directory
    } cases[] = {
        {"x.c", fnfErr, "a/b/x.c"},          {"/sub//x.c", fnfErr, "a/b/x.c"},
        {"/sub/x.c", fnfErr, "a/b/sub/x.c"}, {"///x.c", fnfErr, "x.c"},
        {"/../b/x.c", fnfErr, "a/b/x.c"},    {"", 0, "a/b/"},  // the directory itself, with an empty name
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        FSSpec fss;
        EXPECT_EQ(FSMakeFSSpec(-2, ab, PStr(c.path).s, &fss), c.result);
        EXPECT_EQ(PathOf(fss), dir / c.names);
    }
}

TEST_F(FilesTest, MakeSpecWithAVolumeComponent)
{
    DirID("");  // enters the volume and its root in the table
    FSSpec fss;
    // Without a leading slash the first component is taken as a volume name. An unknown one gives
    // nsvErr in both calls, but the name field stays empty for "toolong" and receives the
    // component for "qznov".
    EXPECT_EQ(FSMakeFSSpec(-2, 2, PStr("toolong/x.c").s, &fss), nsvErr);
    EXPECT_EQ(fss.name[0], 0);
    EXPECT_EQ(FSMakeFSSpec(-2, 2, PStr("qznov/x.c").s, &fss), nsvErr);
    EXPECT_EQ(Name(fss), "qznov");
    // The first component names a directory under the root; the file is
    // looked for in the test's own directory, where it is not.
    EXPECT_EQ(FSMakeFSSpec(-2, 2, PStr(dir.path().string().substr(1) + "/x.c").s, &fss), fnfErr);
    EXPECT_EQ(PathOf(fss), std::filesystem::canonical(dir.path()).string() + "/x.c");
    // The first component is found under the root again, so this names /etc/passwd, which exists
    // on a Unix system. The call only builds a spec and does not open the file.
    EXPECT_EQ(FSMakeFSSpec(-2, 2, PStr("etc/passwd").s, &fss), 0);
}

TEST_F(FilesTest, MakeSpecFailures)
{
    FSSpec fss;
    EXPECT_EQ(FSMakeFSSpec(-2, 4000, PStr("x.c").s, &fss), fnfErr);  // unknown directory ID
    EXPECT_EQ(fss.name[0], 0);
    // The text has 1 + 240 + 5 = 246 characters and so fits a Pascal string, which holds up to
    // 255. The failure must come from joining it to the path of the directory. The last component
    // is still handed back in the name.
    std::string deep = "/" + std::string(240, 'd') + "/last";
    OSErr err = FSMakeFSSpec(-2, DirID(""), PStr(deep).s, &fss);
    EXPECT_EQ(err, -37);  // the path is too long
    EXPECT_EQ(Name(fss), "last");
}

TEST(FilesDeathTest, DirectoryIdWithoutVolumeIsMisuse)
{
    FSSpec fss;
    Str255 name = {3, 'x', '.', 'c'};
    // EXPECT_DEATH runs the call in a child process and looks for the text of the failed assertion
    // in its error output. A directory ID means nothing without its volume, so this combination
    // aborts instead of returning an error code.
    EXPECT_DEATH(FSMakeFSSpec(0, 5, name, &fss), "vRefNum!=0");
}

// A failed open leaves 0 in the caller's reference number, as the next test shows, so these calls
// have to turn 0 away with rfNumErr.
TEST_F(FilesTest, ReferenceNumberZero)
{
    int32_t count = 4, length = 0;
    char buf[4];
    EXPECT_EQ(FSRead(0, &count, buf), rfNumErr);
    EXPECT_EQ(FSWrite(0, &count, buf), rfNumErr);
    EXPECT_EQ(GetEOF(0, &length), rfNumErr);
    EXPECT_EQ(SetEOF(0, 0), rfNumErr);
    EXPECT_EQ(SetFPos(0, fsFromStart, 0), rfNumErr);
    EXPECT_EQ(FSClose(0), rfNumErr);
}

TEST_F(FilesTest, OpenReadWriteAndPositions)
{
    std::filesystem::create_directory(dir.path() / "sub");
    FSSpec sub = SpecOf("sub");
    // Starts at a nonzero value so that the check for 0 proves that the failed open wrote to it.
    int16_t ref = 7;
    EXPECT_EQ(FSpOpenDF(&sub, fsRdPerm, &ref), dirNFErr);
    EXPECT_EQ(ref, 0);
    FSSpec missing = SpecOf("missing");
    EXPECT_EQ(FSpOpenDF(&missing, fsRdPerm, &ref), fnfErr);

    WriteFile(dir / "f", Bytes("0123456789"));
    FSSpec f = SpecOf("f");
    ASSERT_EQ(FSpOpenDF(&f, fsRdWrPerm, &ref), 0);
    ASSERT_GT(ref, 0);
    int32_t length = 0;
    EXPECT_EQ(GetEOF(ref, &length), 0);
    EXPECT_EQ(length, 10);

    // Each row moves the mark and then reads one byte, so a row starts where the read before it
    // ended. Offset 3 reads '3' and leaves the mark at 4, and 2 from there reads '6'. fsAtMark
    // ignores its offset of 100. The row with an extra mode bit still counts from the start, reads
    // '0' and leaves the mark at 1; the refused move after it does not shift the mark, so '1'
    // follows.
    struct {
        int16_t mode;
        int32_t offset;
        OSErr result;
        char next;  // the byte read at the position afterwards
    } moves[] = {
        {fsFromStart, 3, 0, '3'},        {fsFromMark, 2, 0, '6'},   // after reading '3' the mark is 4
        {fsFromLEOF, -1, 0, '9'},        {fsAtMark, 100, 0, '\0'},  // at the end: nothing to read
        {fsFromStart, 11, eofErr, '\0'}, {fsFromStart | 4, 0, 0, '0'}, {fsFromLEOF, 1, eofErr, '1'},
    };
    for (const auto &m : moves) {
        SCOPED_TRACE(m.mode * 1000 + m.offset);
        EXPECT_EQ(SetFPos(ref, m.mode, m.offset), m.result);
        char c = '\0';
        int32_t count = 1;
        EXPECT_EQ(FSRead(ref, &count, &c), 0);
        EXPECT_EQ(count, m.next ? 1 : 0);
        EXPECT_EQ(c, m.next);
    }

    // Reading past the end is not an error.
    ASSERT_EQ(SetFPos(ref, fsFromStart, 8), 0);
    char buf[16] = {};
    // The count goes in as the number of bytes wanted and comes back as the number moved: 16 bytes
    // asked for at position 8 of a 10-byte file give 2.
    int32_t count = 16;
    EXPECT_EQ(FSRead(ref, &count, buf), 0);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(buf, "89");

    count = 3;
    // The mark is at the end after the read, so the write extends the file to 13 bytes. SetEOF
    // then cuts it to 12 and the 'c' is lost.
    EXPECT_EQ(FSWrite(ref, &count, "abc"), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(SetEOF(ref, 12), 0);
    EXPECT_EQ(FSClose(ref), 0);
    EXPECT_EQ(ReadFile(dir / "f"), Bytes("0123456789ab"));

    // Read permission does not write; write permission does not read.
    ASSERT_EQ(HOpenDF(f.vRefNum, f.parID, f.name, fsRdPerm, &ref), 0);
    count = 1;
    EXPECT_NE(FSWrite(ref, &count, "z"), 0);
    FSClose(ref);
    ASSERT_EQ(HOpenDF(f.vRefNum, f.parID, f.name, fsWrPerm, &ref), 0);
    count = 1;
    EXPECT_NE(FSRead(ref, &count, buf), 0);
    FSClose(ref);
    EXPECT_EQ(HOpenDF(f.vRefNum, f.parID, PStr("nope").s, fsRdPerm, &ref), fnfErr);
}

TEST_F(FilesTest, CreateDeleteAndFinderInfo)
{
    FSSpec f = SpecOf("new.c");
    EXPECT_EQ(FSpCreate(&f, FourCC("CWIE"), FourCC("TEXT")), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "new.c"));
    EXPECT_EQ(FSpCreate(&f, FourCC("CWIE"), FourCC("TEXT")), dupFNErr);
    EXPECT_EQ(HCreate(f.vRefNum, f.parID, f.name, FourCC("CWIE"), FourCC("TEXT")), dupFNErr);

    FInfo info;
    // Filled with a pattern so that any checked field HGetFInfo failed to set would show up.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(HGetFInfo(f.vRefNum, f.parID, f.name, &info), 0);
    // The creator and type given to FSpCreate do not come back: the creator reads KXIE instead of
    // CWIE, and the type is 0 instead of TEXT.
    EXPECT_EQ(info.fdCreator, FourCC("KXIE"));
    EXPECT_EQ(info.fdType, 0u);  // no mapping knows an empty file
    EXPECT_EQ(info.fdFlags, 0);
    EXPECT_EQ(info.fdLocationV, 0);
    EXPECT_EQ(info.fdFldr, 0);
    EXPECT_EQ(HGetFInfo(f.vRefNum, f.parID, PStr("nope").s, &info), fnfErr);

    // The link is reported as an alias itself and is not silently followed to new.c, whose flags
    // were 0.
    std::filesystem::create_symlink("new.c", dir.path() / "link.c");
    ASSERT_EQ(HGetFInfo(f.vRefNum, f.parID, PStr("link.c").s, &info), 0);
    EXPECT_EQ(info.fdFlags, kIsAlias);

    EXPECT_EQ(HCreate(f.vRefNum, f.parID, PStr("other.c").s, FourCC("CWIE"), FourCC("TEXT")), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "other.c"));

    EXPECT_EQ(FSpDelete(&f), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "new.c"));
    EXPECT_EQ(FSpDelete(&f), fnfErr);
}

TEST_F(FilesTest, DeleteTakesTheSideFileAlong)
{
    WriteFile(dir / "a", Bytes("a"));
    WriteFile(dir / "b", Bytes("b"));
    std::filesystem::create_directory(dir.path() / "resource.frk");
    WriteFile(dir / "resource.frk/a", Bytes("fork a"));
    WriteFile(dir / "resource.frk/b", Bytes("fork b"));
    FSSpec a = SpecOf("a"), b = SpecOf("b");
    // Deleting a file also deletes the file of the same name in resource.frk. The folder stays as
    // long as it holds the entry for b and disappears with the last one.
    EXPECT_EQ(FSpDelete(&a), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "resource.frk/a"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "resource.frk/b"));
    EXPECT_EQ(FSpDelete(&b), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "resource.frk"));
}

TEST_F(FilesTest, InfoOfAFile)
{
    WriteFile(dir / "data", Bytes("some data"));
    OSSpec spec;
    ASSERT_EQ(OS_MakeSpec((dir / "data").c_str(), &spec, nullptr), 0);
    FileDatesAndLengths dates;
    FInfo info;
    ASSERT_EQ(Files_GetInfo(&spec, &dates, &info), 0);
    EXPECT_EQ(dates.dataLogicalLength, 9u);
    // The physical length equals the logical one; it is not rounded up to disk blocks.
    EXPECT_EQ(dates.dataPhysicalLength, 9u);
    EXPECT_EQ(dates.attributes, 0);
    EXPECT_EQ(dates.rsrcLogicalLength, 0u);
    // time() reads the coarse clock, which can trail the fine-grained stamp a
    // file system gives a fresh write by up to a tick across a second boundary.
    uint32_t now = 0;
    ASSERT_EQ(OS_TimeToMac(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), &now), 0);
    EXPECT_LE(dates.modificationDate, now);
    EXPECT_GT(dates.modificationDate + 100, now);

    OSSpec sub;
    std::filesystem::create_directory(dir.path() / "sub");
    // Put together by hand so that the spec names the directory as an entry of its parent: "sub"
    // in the name and the parent, with its closing slash, in the path. The attribute 0x10 then
    // tells it from a plain file, which has 0.
    std::strcpy(sub.name.s, "sub");
    std::strcpy(sub.path.s, (dir.path().string() + "/").c_str());
    ASSERT_EQ(Files_GetInfo(&sub, &dates, &info), 0);
    EXPECT_EQ(dates.attributes, 0x10);

    // Setting the information applies the dates.
    FileInfoBlock block{};
    FSSpec fss = SpecOf("data");
    // These three fields tell Files_GetInfoBlock which file is meant, so they must be set before
    // the call. It fills in the dates, which are then changed and handed to Files_SetInfo in the
    // same block.
    block.vRefNum = fss.vRefNum;
    block.dirID = fss.parID;
    pstrcpy(block.name, fss.name);
    ASSERT_EQ(Files_GetInfoBlock(&block), 0);
    // Ten days are 864000 seconds, far more than the 3600 tolerated below, so a date that was not
    // applied cannot pass.
    block.dates.modificationDate -= 86400 * 10;
    ASSERT_EQ(Files_SetInfo(&block), 0);
    ASSERT_EQ(Files_GetInfo(&spec, &dates, &info), 0);
    // Local-time conversions may shift the date by a daylight-saving hour.
    EXPECT_LE(std::abs(int64_t(dates.modificationDate) - int64_t(block.dates.modificationDate)), 3600);
}

TEST(TextToMacLineEndsTest, LoneLineFeedsBecomeReturns)
{
    struct {
        std::string in, out;
    } cases[] = {
        {"a\nb\r\nc", "a\rb\r\nc"}, {"\n\n", "\r\r"}, {"\r\n\r\n", "\r\n\r\n"}, {"", ""}, {"\r", "\r"},
    };
    for (const auto &c : cases) {
        std::string text = c.in;
        // The handle points straight into the string's own buffer, so the conversion has to work
        // in place and keep the length. That holds because a lone "\n" is swapped for "\r" and a
        // "\r\n" pair is left as it is.
        OSHandle h{text.data(), uint32_t(text.size()), 0};
        EXPECT_EQ(TextToMacLineEnds(&h), 0);
        EXPECT_EQ(text, c.out);
    }
}

}  // namespace
