#include "Src/Library/PluginOS.h"

#include "Src/MacEmul/StringTables.h"
#include "tests/Src/Library/FakeFramework.h"
#include "tests/Src/MacEmul/ForkImage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using forktest::TempDir;

namespace {

class PluginOSHandleTest : public ::testing::Test {
protected:
    CurrentFakeContext current;
    FakeFramework &fake = current.fake;
};

TEST_F(PluginOSHandleTest, NegativeSizesAnswerNullWithoutACall)
{
    EXPECT_EQ(PluginOS_NewHandle(-1), nullptr);
    EXPECT_EQ(PluginOS_TempNewHandle(-1), nullptr);
    EXPECT_EQ(fake.memoryCalls, 0);
}

TEST_F(PluginOSHandleTest, NewHandleGoesThroughTheFrameworkAndDisposeGivesEverythingBack)
{
    PluginOSHandle handle = PluginOS_NewHandle(10);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->lockState, 0);
    ASSERT_NE(handle->memHandle, nullptr);
    EXPECT_EQ(handle->master, handle->memHandle->data);
    EXPECT_EQ(*reinterpret_cast<void **>(handle), handle->master);  // a handle dereferences to its data
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"AllocateMemory", "AllocMemHandle", "LockMemHandle", "UnlockMemHandle"}));
    EXPECT_EQ(fake.blocks.size(), 1u);
    EXPECT_EQ(fake.handles.size(), 1u);

    PluginOS_HLock(handle);
    fake.calls.clear();
    PluginOS_DisposeHandle(handle);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"UnlockMemHandle", "FreeMemHandle", "FreeMemory"}));
    EXPECT_TRUE(fake.blocks.empty());
    EXPECT_TRUE(fake.handles.empty());
    EXPECT_EQ(KXGetCurrentPluginError(), 0);

    PluginOSHandle temp = PluginOS_TempNewHandle(0);
    ASSERT_NE(temp, nullptr);
    EXPECT_TRUE(fake.Called("AllocMemHandle temporary"));
    PluginOS_DisposeHandle(temp);
    PluginOS_DisposeHandle(nullptr);
}

TEST_F(PluginOSHandleTest, FailuresFreeWhatWasMadeAndSetTheErrorByte)
{
    struct Case {
        const char *what;
        bool FakeFramework::*refuse;
    };
    for (const Case &c :
         {Case{"record", &FakeFramework::refuseAllocate}, Case{"memory handle", &FakeFramework::refuseAllocHandle},
          Case{"lock", &FakeFramework::refuseLock}, Case{"unlock", &FakeFramework::refuseUnlock}}) {
        SCOPED_TRACE(c.what);
        KXSetCurrentPluginContext(fake.Context());
        fake.*c.refuse = true;
        EXPECT_EQ(PluginOS_NewHandle(16), nullptr);
        fake.*c.refuse = false;
        EXPECT_EQ(KXGetCurrentPluginError(), 1);
        EXPECT_TRUE(fake.blocks.empty());
        EXPECT_TRUE(fake.handles.empty());
    }
}

TEST_F(PluginOSHandleTest, WithoutACurrentContextNothingIsAllocated)
{
    KXClearCurrentPluginContext();
    EXPECT_EQ(PluginOS_NewHandle(4), nullptr);
    EXPECT_EQ(PluginOS_NewPtr(4), nullptr);
    EXPECT_EQ(fake.memoryCalls, 0);
    KXSetCurrentPluginContext(fake.Context());
}

TEST_F(PluginOSHandleTest, SetHandleSizeKeepsTheLockStateAndRefreshesTheMaster)
{
    PluginOSHandle handle = PluginOS_NewHandle(4);
    ASSERT_NE(handle, nullptr);
    std::memcpy(handle->master, "abcd", 4);

    ASSERT_EQ(PluginOS_SetHandleSize(handle, 100000), 1);
    EXPECT_EQ(handle->lockState, 0);
    EXPECT_EQ(handle->master, handle->memHandle->data);
    EXPECT_EQ(handle->memHandle->size, 100000u);
    EXPECT_EQ(std::memcmp(handle->master, "abcd", 4), 0);
    EXPECT_EQ(fake.calls.back(), "UnlockMemHandle");

    PluginOS_HLockHi(handle);
    EXPECT_EQ(handle->lockState, 2);
    PluginOS_HLock(handle);  // already locked: stays locked high
    EXPECT_EQ(handle->lockState, 2);
    fake.calls.clear();
    ASSERT_EQ(PluginOS_SetHandleSize(handle, 8), 1);
    EXPECT_EQ(handle->lockState, 2);
    EXPECT_EQ(handle->master, handle->memHandle->data);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"UnlockMemHandle", "ResizeMemHandle", "LockMemHandle"}));

    // A refused resize keeps the old size and a usable handle.
    fake.refuseResize = true;
    EXPECT_EQ(PluginOS_SetHandleSize(handle, 64), 0);
    fake.refuseResize = false;
    EXPECT_EQ(handle->memHandle->size, 8u);
    EXPECT_EQ(handle->master, handle->memHandle->data);
    EXPECT_EQ(std::memcmp(handle->master, "abcd", 4), 0);

    PluginOS_HUnlock(handle);
    EXPECT_EQ(handle->lockState, 0);
    EXPECT_EQ(PluginOS_SetHandleSize(nullptr, 4), 0);
    PluginOS_DisposeHandle(handle);
}

TEST_F(PluginOSHandleTest, DisposeOfAHandleThatWillNotUnlockStillFreesTheRecord)
{
    PluginOSHandle handle = PluginOS_NewHandle(4);
    ASSERT_NE(handle, nullptr);
    PluginOS_HLock(handle);
    KXMemHandle memHandle = handle->memHandle;
    fake.refuseUnlock = true;
    PluginOS_DisposeHandle(handle);
    fake.refuseUnlock = false;
    EXPECT_TRUE(fake.blocks.empty());
    EXPECT_EQ(fake.handles.count(memHandle), 1u);  // the framework still owns it
}

TEST_F(PluginOSHandleTest, DetachHandsOverTheMemoryHandle)
{
    PluginOSHandle handle = PluginOS_NewHandle(4);
    ASSERT_NE(handle, nullptr);
    KXMemHandle expected = handle->memHandle;
    EXPECT_EQ(PluginOS_DetachHandleData(&handle), expected);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(fake.blocks.empty());
    EXPECT_EQ(fake.handles.count(expected), 1u);
    EXPECT_EQ(PluginOS_DetachHandleData(&handle), nullptr);
}

TEST_F(PluginOSHandleTest, PointersAreFrameworkBlocks)
{
    void *memory = PluginOS_NewPtr(0);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(fake.blocks.count(memory), 1u);
    PluginOS_DisposePtr(memory);
    PluginOS_DisposePtr(nullptr);
    EXPECT_TRUE(fake.blocks.empty());
    EXPECT_EQ(KXGetCurrentPluginError(), 0);
}

// ---- files ----------------------------------------------------------------------

class PluginOSFileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string Make(const std::string &name, std::size_t size)
    {
        std::string path = dir / name;
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i);
        forktest::WriteFile(path, bytes);
        return path;
    }
};

TEST_F(PluginOSFileTest, ZeroByteWritePastTheEndExtendsTheFile)
{
    std::string path = Make("f", 100);
    int fd = -1;
    ASSERT_EQ(PluginOS_OpenRead((dir / "missing").c_str(), &fd), ENOENT);
    EXPECT_EQ(fd, -1);
    fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(PluginOS_Seek(fd, 110), 0);
    ASSERT_EQ(PluginOS_Write(fd, "", 0), 0);
    std::uint32_t size = 0;
    ASSERT_EQ(PluginOS_GetSize(fd, &size), 0);
    EXPECT_EQ(size, 110u);
    char last = 1;
    ASSERT_EQ(PluginOS_ReadAt(fd, 109, &last, 1), 0);
    EXPECT_EQ(last, 0);
    std::uint32_t position = 0;
    ASSERT_EQ(PluginOS_Tell(fd, &position), 0);
    EXPECT_EQ(position, 110u);
    EXPECT_EQ(PluginOS_Close(fd), 0);
}

TEST_F(PluginOSFileTest, ReadAtReportsAReadThatPassesTheEnd)
{
    std::string path = Make("f", 10);
    int fd = -1;
    ASSERT_EQ(PluginOS_OpenRead(path.c_str(), &fd), 0);
    ASSERT_EQ(PluginOS_Seek(fd, 3), 0);
    struct Case {
        std::int32_t offset, count;
        int result;
    };
    for (const Case &c : {Case{0, 10, 0}, Case{4, 6, 0}, Case{0, 11, EIO}, Case{8, 4, EIO}, Case{10, 0, 0},
                          Case{-1, 2, EINVAL}, Case{0, -1, EINVAL}}) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count);
        std::vector<std::uint8_t> buffer(16, 0xEE);
        EXPECT_EQ(PluginOS_ReadAt(fd, c.offset, buffer.data(), c.count), c.result);
        if (c.result == 0 && c.count > 0) {
            EXPECT_EQ(buffer[0], c.offset);
            EXPECT_EQ(buffer[static_cast<std::size_t>(c.count) - 1], c.offset + c.count - 1);
        }
        std::uint32_t position = 0;
        ASSERT_EQ(PluginOS_Tell(fd, &position), 0);
        EXPECT_EQ(position, 3u);  // always back where it was
    }
    PluginOS_Close(fd);
}

TEST_F(PluginOSFileTest, ShortReadsAreReported)
{
    std::string path = Make("f", 10);
    int fd = -1;
    ASSERT_EQ(PluginOS_OpenRead(path.c_str(), &fd), 0);
    char buffer[20];
    EXPECT_EQ(PluginOS_Read(fd, buffer, 4), 0);
    EXPECT_EQ(PluginOS_Read(fd, buffer, 10), EIO);  // only 6 left
    EXPECT_EQ(PluginOS_Read(fd, buffer, 0), 0);
    PluginOS_Close(fd);
    EXPECT_EQ(PluginOS_Read(fd, buffer, 1), EBADF);
}

TEST_F(PluginOSFileTest, OpenReadWriteCreateTruncates)
{
    std::string path = Make("f", 10);
    int fd = -1;
    ASSERT_EQ(PluginOS_OpenReadWriteCreate(path.c_str(), &fd), 0);
    std::uint32_t size = 99;
    ASSERT_EQ(PluginOS_GetSize(fd, &size), 0);
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(PluginOS_Write(fd, "hello", 5), 0);
    PluginOSFileRef ref{fd};
    EXPECT_EQ(PluginOS_GetDescriptor(&ref), fd);
    PluginOS_Close(fd);
    EXPECT_EQ(std::filesystem::file_size(path), 5u);
}

// ---- paths --------------------------------------------------------------------------

TEST(PluginOSPathTest, SetFileExtension)
{
    struct Case {
        const char *path;
        std::uint32_t capacity;
        const char *extension;
        int append;
        int result;
        const char *expected;
    };
    const Case cases[] = {
        {"dir/a.c", 4096, ".o", 0, 0, "dir/a.o"},
        {"dir/a.c", 4096, ".o", 1, 0, "dir/a.c.o"},
        {"Makefile", 4096, ".o", 0, 0, "Makefile.o"},
        {"d.x/name", 4096, ".o", 0, 0, "d.x/name.o"},  // a dot in the directory is no extension
        {"abcdefgh", 8, ".obj", 0, 0, "abc.obj"},      // cut to fit the buffer
        {"ab", 3, ".obj", 0, 36, "ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char buffer[4096];
        std::strcpy(buffer, c.path);
        EXPECT_EQ(PluginOS_SetFileExtension(buffer, c.capacity, c.extension, c.append), c.result);
        EXPECT_STREQ(buffer, c.expected);
    }

    // A name is cut to 255 characters with its extension.
    char buffer[4096] = "/d/";
    std::strcat(buffer, std::string(300, 'n').c_str());
    ASSERT_EQ(PluginOS_SetFileExtension(buffer, sizeof buffer, ".o", 0), 0);
    EXPECT_EQ(std::strlen(PluginOS_GetFileNamePtr(buffer)), 255u);
    EXPECT_STREQ(buffer + std::strlen(buffer) - 2, ".o");
}

TEST(PluginOSPathTest, MakeFullPathNormalises)
{
    struct Case {
        const char *path;
        const char *expected;
    };
    for (const Case &c : {Case{"/qz-missing/b/../c/./d/", "/qz-missing/c/d/"}, Case{"/..", "/"}, Case{"/", "/"},
                          Case{"//qz-missing//x", "/qz-missing/x"}, Case{"/tmp", "/tmp/"}, Case{"/tmp///", "/tmp/"},
                          Case{"\\qz-missing\\y", "/qz-missing/y"}}) {
        SCOPED_TRACE(c.path);
        char out[4096];
        ASSERT_EQ(PluginOS_MakeFullPath(out, c.path), 0);
        EXPECT_STREQ(out, c.expected);
    }
    char out[4096] = "x";
    EXPECT_EQ(PluginOS_MakeFullPath(out, std::string(4200, 'a').c_str()), 36);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(PluginOS_MakeFullPath(out, ("/" + std::string(4095, 'a')).c_str()), 36);
}

class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::filesystem::path &dir) : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~CurrentDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

TEST(PluginOSPathTest, RelativePathsJoinTheCurrentDirectory)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "src");
    CurrentDirectory cwd(dir.path() / "src");
    const std::string src = (dir.path() / "src").string();
    char out[4096];
    ASSERT_EQ(PluginOS_MakeFullPath(out, "x\\y"), 0);
    EXPECT_EQ(std::string(out), src + "/x/y");
    ASSERT_EQ(PluginOS_MakeFullPath(out, ".."), 0);
    EXPECT_EQ(std::string(out), dir.path().string() + "/");

    // Resolving against a base file takes its directory.
    forktest::WriteFile(src + "/a.c", {});
    ASSERT_EQ(PluginOS_ResolvePath(out, (src + "/a.c").c_str(), "inc/b.h"), 0);
    EXPECT_EQ(std::string(out), src + "/inc/b.h");
    ASSERT_EQ(PluginOS_ResolvePath(out, src.c_str(), "b.h"), 0);  // a directory base
    EXPECT_EQ(std::string(out), src + "/b.h");
    ASSERT_EQ(PluginOS_ResolvePath(out, nullptr, "c.h"), 0);
    EXPECT_EQ(std::string(out), src + "/c.h");
    ASSERT_EQ(PluginOS_ResolvePath(out, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(out), src + "/");
    ASSERT_EQ(PluginOS_ResolvePath(out, src.c_str(), "/abs/x.h"), 0);
    EXPECT_STREQ(out, "/abs/x.h");
    EXPECT_EQ(PluginOS_ResolvePath(out, (src + "/nothere").c_str(), "x.h"), ENOENT);
    EXPECT_EQ(PluginOS_ResolvePath(out, src.c_str(), ("/" + std::string(300, 'a')).c_str()), 36);

    // ChangeExtension works on the canonical path and makes it full.
    char path[4096] = "a.c";
    ASSERT_EQ(PluginOS_ChangeExtension(path, ".o", 0), 0);
    EXPECT_EQ(std::string(path), src + "/a.o");
}

TEST(PluginOSPathTest, DirectoriesFilesAndNames)
{
    TempDir dir;
    const std::string root = dir.path().string();
    forktest::WriteFile(root + "/README.TXT", {'x'});
    std::filesystem::create_directory(dir.path() / "sub");

    char path[4096];
    std::strcpy(path, (root + "/readme.txt").c_str());
    ASSERT_EQ(PluginOS_FindDirEntry(path), 0);
    EXPECT_EQ(std::string(path), root + "/README.TXT");
    std::strcpy(path, (root + "/other.txt").c_str());
    EXPECT_EQ(PluginOS_FindDirEntry(path), ENOENT);
    std::strcpy(path, (root + "/nodir/x").c_str());
    EXPECT_EQ(PluginOS_FindDirEntry(path), ENOENT);

    EXPECT_STREQ(PluginOS_StaticFileName((root + "/sub").c_str()), "");
    EXPECT_STREQ(PluginOS_StaticFileName((root + "/README.TXT").c_str()), "README.TXT");
    EXPECT_EQ(std::string(PluginOS_StaticCanonicalPath((root + "/sub").c_str())), root + "/sub/");

    std::uint32_t modTime = 0;
    char canonical[4096];
    PluginOS_CanonicalPath(canonical, (root + "/README.TXT").c_str(), &modTime);
    EXPECT_NE(modTime, 0u);
    std::uint32_t statTime = 0;
    ASSERT_EQ(PluginOS_GetModTime((root + "/README.TXT").c_str(), &statTime), 0);
    EXPECT_EQ(statTime, modTime);

    char dirPart[8];
    char namePart[64];
    PluginOS_SplitPath((root + "/README.TXT").c_str(), dirPart, sizeof dirPart, namePart, sizeof namePart);
    EXPECT_EQ(std::string(dirPart), (root + "/").substr(0, 7));
    EXPECT_STREQ(namePart, "README.TXT");

    EXPECT_EQ(PluginOS_CheckIsFile((root + "/README.TXT").c_str()), 0);
    EXPECT_EQ(PluginOS_CheckIsFile((root + "/sub").c_str()), EISDIR);
    EXPECT_EQ(PluginOS_CheckIsFile((root + "/none").c_str()), ENOENT);
    EXPECT_EQ(PluginOS_IsDirectory((root + "/sub").c_str()), 0);
    EXPECT_EQ(PluginOS_IsDirectory((root + "/README.TXT").c_str()), ENOENT);

    ASSERT_EQ(PluginOS_MakeDir((root + "/made/").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "made"));
    EXPECT_EQ(PluginOS_MakeDir((root + "/made").c_str()), EEXIST);
    ASSERT_EQ(PluginOS_Rename((root + "/README.TXT").c_str(), (root + "/r").c_str()), 0);
    ASSERT_EQ(PluginOS_Delete((root + "/r").c_str()), 0);
    EXPECT_EQ(PluginOS_Delete((root + "/r").c_str()), ENOENT);
}

TEST(PluginOSPathTest, NamePartsAndExtensions)
{
    EXPECT_STREQ(PluginOS_GetFileNamePtr("/a/b.c"), "b.c");
    EXPECT_STREQ(PluginOS_GetFileNamePtr("b.c"), "b.c");
    EXPECT_STREQ(PluginOS_GetExtensionPtr("/a.d/b"), "");
    EXPECT_STREQ(PluginOS_GetExtensionPtr("/a/b.tar.gz"), ".gz");
    EXPECT_EQ(PluginOS_IsFullPath("/x"), 1);
    EXPECT_EQ(PluginOS_IsFullPath("x"), 0);
}

// ---- strings, time ------------------------------------------------------------------------

TEST(PluginOSStringTest, IndexedStringsAsCAndPascalStrings)
{
    static const char *const texts[] = {"first", "second text", nullptr};
    static const int added = StaticStrings_Add("Plug-in OS test strings", 29101, texts);
    ASSERT_EQ(added, 1);
    char buffer[256];
    EXPECT_STREQ(PluginOS_GetIndCString(buffer, 29101, 2), "second text");
    Str255 pascal;
    PluginOS_GetIndPString(pascal, 29101, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(pascal + 1), pascal[0]), "first");

    Str255 cut;
    PluginOS_CToPString(cut, std::string(300, 'z').c_str());
    EXPECT_EQ(cut[0], 255);
    char back[256];
    PluginOS_PToCString(back, cut);
    EXPECT_EQ(std::strlen(back), 255u);
    EXPECT_EQ(PluginOS_EqualString("a", "a"), 1);
    EXPECT_EQ(PluginOS_EqualString("a", "A"), 0);
}

TEST(PluginOSStringTest, TimesEnvironmentAndDoubleBytes)
{
    EXPECT_GE(PluginOS_Clock(), 0);
    EXPECT_GT(PluginOS_Time(), 1600000000);
    EXPECT_EQ(PluginOS_TimeDifference(10, 4), 6);
    EXPECT_EQ(PluginOS_TimeDifference(4, 10), -6);
    EXPECT_STREQ(PluginOS_StrError(ENOENT), std::strerror(ENOENT));
    ::setenv("QZ_PLUGINOS_TEST", "yes", 1);
    EXPECT_STREQ(PluginOS_GetEnv("QZ_PLUGINOS_TEST"), "yes");
    EXPECT_EQ(PluginOS_GetEnv("QZ_PLUGINOS_TEST_UNSET"), nullptr);
    const char text[] = "\x82\xa0\x82\xa2";
    for (const char *p = text; *p; ++p)
        EXPECT_EQ(PluginOSFM_IsDoubleByteTail(text, p), 0);
}

}  // namespace
