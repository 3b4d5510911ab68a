/*
 * Checks the mapping between directory paths and numeric ids, and the conversions between
 * path-based and id-based file specs built on it. FindOrAdd walks a path and gives unknown
 * directories the next id; OS_DirIDToPathSpec goes the other way. The id table is shared state, so
 * the fixture creates it before a test and drops it afterwards, which is why tests can expect
 * exact ids.
 */
#include "Src/OSLib/MacSpecs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/Src/MacEmul/ForkImage.h"

using forktest::TempDir;

namespace {

OSPathSpec PathSpec(const char *s)
{
    OSPathSpec p;
    std::strcpy(p.s, s);
    return p;
}

class MacSpecsTest : public ::testing::Test {
protected:
    void SetUp() override { MacSpecs_Initialize(); }
    void TearDown() override { MacSpecs_Terminate(); }

    static uint32_t IdOf(const char *path)
    {
        OSPathSpec p = PathSpec(path);
        uint16_t volume = 0;
        uint32_t id = 0;
        EXPECT_EQ(FindOrAdd(&p, &volume, &id), 1) << path;
        EXPECT_EQ(volume, 2);
        return id;
    }
};

TEST_F(MacSpecsTest, DirectoriesGetStableIdsFromThree)
{
    // The root has the fixed id 2. Missing parents get their own ids on the way down, so
    // "/var/include/" takes 5 for "/var/" and 6 for itself, and is distinct from "/usr/include/".
    EXPECT_EQ(IdOf("/"), 2u);
    EXPECT_EQ(IdOf("/usr/"), 3u);
    EXPECT_EQ(IdOf("/usr/include/"), 4u);
    EXPECT_EQ(IdOf("/usr/"), 3u);
    EXPECT_EQ(IdOf("/var/include/"), 6u);  // /var/ is 5
    EXPECT_EQ(IdOf("/var/"), 5u);
    EXPECT_EQ(IdOf("/usr/include/"), 4u);
    // Components compare exactly.
    EXPECT_EQ(IdOf("/USR/"), 7u);

    // An empty path is refused with 0, whereas a non-empty one without a leading slash ends the
    // process, as the death test at the end shows.
    OSPathSpec empty = PathSpec("");
    uint16_t volume = 0;
    uint32_t id = 0;
    EXPECT_EQ(FindOrAdd(&empty, &volume, &id), 0);
}

TEST_F(MacSpecsTest, IdsPathsAndBack)
{
    const char *paths[] = {"/", "/a/", "/a/b/c/", "/a/x y/", "/b/a/"};
    for (const char *path : paths) {
        uint32_t id = IdOf(path);
        OSPathSpec back;
        // The volume that FindOrAdd reports as 2 is passed here as its negative, -2.
        ASSERT_EQ(OS_DirIDToPathSpec(-2, id, &back), 0) << path;
        EXPECT_STREQ(back.s, path);
    }
    OSPathSpec out;
    EXPECT_EQ(OS_DirIDToPathSpec(-2, 999, &out), 2);
    EXPECT_EQ(OS_DirIDToPathSpec(-3, 2, &out), 2);  // no such volume
    OSPathSpec cwd;
    ASSERT_EQ(OS_GetCWD(&cwd), 0);
    // A zero in either argument selects the current directory: volume 0 does so whatever the
    // directory id, and so does directory 0 on volume -2.
    ASSERT_EQ(OS_DirIDToPathSpec(0, 7, &out), 0);
    EXPECT_STREQ(out.s, cwd.s);
    ASSERT_EQ(OS_DirIDToPathSpec(-2, 0, &out), 0);
    EXPECT_STREQ(out.s, cwd.s);
}

TEST_F(MacSpecsTest, OSSpecToFSSpecAndBack)
{
    OSSpec spec;
    std::strcpy(spec.path.s, "/tmp/some/dir/");
    std::strcpy(spec.name.s, "file.c");
    FSSpec fss;
    ASSERT_EQ(OS_OSSpecToFSSpec(&spec, &fss), 0);
    EXPECT_EQ(int(fss.vRefNum), -2);
    // The conversion has already registered the directory, so IdOf finds the same id instead of
    // adding a new one.
    EXPECT_EQ(uint32_t(fss.parID), IdOf("/tmp/some/dir/"));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(fss.name + 1), fss.name[0]), "file.c");
    OSSpec back;
    ASSERT_EQ(OS_FSSpecToOSSpec(&fss, &back), 0);
    EXPECT_TRUE(OS_EqualSpec(&spec, &back));

    FSSpec bad{-2, 4242, {0}};
    EXPECT_EQ(OS_FSSpecToOSSpec(&bad, &back), 2);
}

TEST_F(MacSpecsTest, IdsRunOutAfter65535)
{
    // Two levels keep every directory's list of children short.
    uint32_t last = 0;
    char path[32];
    std::string lastPath;
    // A parent and its 200 children use 201 ids. From 3 on, 326 full groups take 65526 ids, and
    // "/p326/" with its children c0 to c5 takes the remaining 7, so the next call fails at i =
    // 65206, well before the loop's limit.
    for (uint32_t i = 0; i < 70000; ++i) {
        std::snprintf(path, sizeof path, "/p%u/c%u/", i / 200, i % 200);
        OSPathSpec p = PathSpec(path);
        uint16_t volume = 0;
        uint32_t id = 0;
        if (!FindOrAdd(&p, &volume, &id))
            break;
        ASSERT_GT(id, last);
        last = id;
        lastPath = path;
    }
    EXPECT_EQ(last, 65535u);
    OSPathSpec one = PathSpec("/one-more/");
    uint16_t volume = 0;
    uint32_t id = 0;
    EXPECT_EQ(FindOrAdd(&one, &volume, &id), 0);
    OSSpec spec;
    std::strcpy(spec.path.s, "/one-more/");
    std::strcpy(spec.name.s, "f");
    // Starts with nonzero fields to prove that a failed conversion clears them.
    FSSpec fss{1, 1, {0}};
    EXPECT_EQ(OS_OSSpecToFSSpec(&spec, &fss), 2);
    EXPECT_EQ(int(fss.vRefNum), 0);
    EXPECT_EQ(uint32_t(fss.parID), 0u);
    // Directories already known still resolve, both ways.
    EXPECT_EQ(IdOf("/p0/c0/"), 4u);
    OSPathSpec back;
    ASSERT_EQ(OS_DirIDToPathSpec(-2, 65535, &back), 0);
    EXPECT_EQ(back.s, lastPath);
}

TEST_F(MacSpecsTest, SideFileSpec)
{
    TempDir dir;
    OSSpec file;
    ASSERT_EQ(OS_MakeSpec((dir / "x.c").c_str(), &file, nullptr), 0);
    OSSpec side;
    // Without the create flag a missing resource.frk is an error and nothing is made on disk. Once
    // the directory exists, the same call succeeds, as the last call on this file shows.
    EXPECT_EQ(OS_GetRsrcOSSpec(&file, &side, false), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "resource.frk"));
    ASSERT_EQ(OS_GetRsrcOSSpec(&file, &side, true), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "resource.frk"));
    EXPECT_EQ(std::string(side.path.s), dir.path().string() + "/resource.frk/");
    EXPECT_STREQ(side.name.s, "x.c");
    ASSERT_EQ(OS_GetRsrcOSSpec(&file, &side, false), 0);

    TempDir other;
    // A plain file takes the directory's name, so even the create flag can't help, and the error
    // differs from the one for a missing directory.
    forktest::WriteFile(other / "resource.frk", {});
    ASSERT_EQ(OS_MakeSpec((other / "x.c").c_str(), &file, nullptr), 0);
    EXPECT_EQ(OS_GetRsrcOSSpec(&file, &side, true), 20);
}

TEST(MacSpecsDeathTest, PathWithoutLeadingSlashIsMisuse)
{
    OSPathSpec p = PathSpec("relative/");
    uint16_t volume;
    uint32_t id;
    // The call must not return, so volume and id can stay uninitialized. The pattern is a regular
    // expression matched against standard error, hence the escaped asterisk.
    EXPECT_DEATH(FindOrAdd(&p, &volume, &id), "\\*pb == '/'");
}

}  // namespace
