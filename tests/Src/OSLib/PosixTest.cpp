/*
 * Exercises the OS layer against the real system, mainly through tables of inputs and expected
 * results. Text is turned into specs, which hold a directory path ending in '/' and a separate
 * file name, and these are passed on to the calls for files, directories, links, programs and
 * resource data. The fixture makes a scratch directory the current one, so relative names resolve
 * under a known prefix, and it goes back before deleting it. Memory blocks, times and error
 * numbers are checked by value, and small ELF images are built in memory for the resource loader.
 */
#include "Src/OSLib/Posix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A scratch directory that is also the current directory while a test runs.
class PosixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qzos.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override
    {
        // The process leaves the scratch directory before it is deleted, so later tests don't
        // start in a directory that is gone.
        ASSERT_EQ(chdir(oldCwd_), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string path(const std::string &rel) const { return dir_ + "/" + rel; }
    void writeFile(const std::string &rel, const std::string &data, mode_t mode = 0644)
    {
        int fd = open(path(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        close(fd);
    }
    // A file that can't be opened gives "<missing>", which keeps it apart from an empty one.
    std::string readFile(const std::string &rel)
    {
        std::string out;
        int fd = open(path(rel).c_str(), O_RDONLY);
        if (fd < 0)
            return "<missing>";
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
        close(fd);
        return out;
    }
    void makeDir(const std::string &rel) { ASSERT_EQ(mkdir(path(rel).c_str(), 0755), 0); }
    // The ASSERT macros return without a value and so can't be used in a function that returns
    // one. A failure is recorded here and the spec is returned all the same.
    OSSpec spec(const std::string &p)
    {
        OSSpec s;
        EXPECT_EQ(OS_MakeSpec(p.c_str(), &s, nullptr), 0) << p;
        return s;
    }

    std::string dir_;
    char oldCwd_[PATH_MAX];
};

// Changes the current directory for one scope.
struct InDir {
    explicit InDir(const char *d)
    {
        EXPECT_NE(getcwd(old, sizeof old), nullptr);
        EXPECT_EQ(chdir(d), 0);
    }
    ~InDir() { EXPECT_EQ(chdir(old), 0); }
    char old[PATH_MAX];
};

// Sets an environment variable for one scope.
struct EnvVar {
    // The old value is copied because setenv may invalidate the pointer from getenv. The name is
    // kept as a pointer and must outlive the object. Nested objects for the same variable unwind
    // in reverse order, so the outermost value comes back last.
    EnvVar(const char *n, const char *v) : name(n)
    {
        const char *o = getenv(n);
        had = o != nullptr;
        if (had)
            old = o;
        setenv(n, v, 1);
    }
    ~EnvVar()
    {
        if (had)
            setenv(name, old.c_str(), 1);
        else
            unsetenv(name);
    }
    const char *name;
    bool had;
    std::string old;
};

TEST_F(PosixTest, MakeSpecNormalises)
{
    makeDir("d");
    writeFile("f", "x");
    // A null cwd stands for the scratch directory. Expected paths end in '/', and a name that
    // turns out to be a directory moves into the path and leaves the name empty. Kind 0 means that
    // nothing exists there: "a/./b/../c" is worked out from the text alone, giving "a/" and "c"
    // although neither "a" nor "b" exists.
    struct Case {
        const char *cwd;
        std::string in;
        int err;
        std::string path, name;
        uint32_t kind;
    } cases[] = {
        {nullptr, "a/./b/../c", 0, dir_ + "/a/", "c", 0},
        {nullptr, "a\\.\\b\\..\\c", 0, dir_ + "/a/", "c", 0},
        {nullptr, "a//b/", 0, dir_ + "/a/b/", "", 0},
        {"/", "/..", 0, "/", "", OS_KIND_DIR},
        {"/", "/../../x/..", 0, "/", "", OS_KIND_DIR},
        {"/", dir_ + "/d", 0, dir_ + "/d/", "", OS_KIND_DIR},
        {nullptr, "d", 0, dir_ + "/d/", "", OS_KIND_DIR},
        {nullptr, "d///", 0, dir_ + "/d/", "", OS_KIND_DIR},
        {nullptr, "f/", 0, dir_ + "/", "f", OS_KIND_FILE},
        {nullptr, "./f", 0, dir_ + "/", "f", OS_KIND_FILE},
        {nullptr, "nothere/", 0, dir_ + "/nothere/", "", 0},
        {nullptr, "f/below", ENOTDIR, "", "", 0},
        {"/", "/" + std::string(254, 'x'), 0, "/", std::string(254, 'x'), 0},
        {"/", "/" + std::string(255, 'x'), ENAMETOOLONG, "", "", 0},
        {"/", "/a/" + std::string(256, 'x'), ENAMETOOLONG, "", "", 0},
    };
    for (const auto &c : cases) {
        InDir in(c.cwd ? c.cwd : dir_.c_str());
        OSSpec s;
        // Filling the outputs with junk shows that failing calls set them too: the rows with an
        // error expect empty strings and kind 0, not the 'z' bytes or 77.
        memset(&s, 'z', sizeof s);
        uint32_t kind = 77;
        EXPECT_EQ(OS_MakeSpec(c.in.c_str(), &s, &kind), c.err) << c.in;
        EXPECT_EQ(std::string(s.path.s), c.path) << c.in;
        EXPECT_EQ(std::string(s.name.s), c.name) << c.in;
        EXPECT_EQ(kind, c.kind) << c.in;
    }
}

TEST_F(PosixTest, MakeSpecRelativePathTooLongWithCwd)
{
    // The current directory plus the relative path must fit as well.
    std::string rel(255 - dir_.size(), 'r');
    OSSpec s;
    EXPECT_EQ(OS_MakeSpec(rel.c_str(), &s, nullptr), ENAMETOOLONG);
    // The scratch path has 16 characters, so the first try is 16 + 1 + 239 = 256 and is refused.
    // One character less gives 255, the longest that fits.
    rel.pop_back();
    EXPECT_EQ(OS_MakeSpec(rel.c_str(), &s, nullptr), 0);
    EXPECT_EQ(std::string(s.path.s) + s.name.s, dir_ + "/" + rel);
}

TEST_F(PosixTest, HeldCurrentDirectoryFollowsChdirOnly)
{
    makeDir("d");
    OSSpec s;
    OSPathSpec here;
    auto resolved = [&](const char *name) {
        EXPECT_EQ(OS_MakeSpec(name, &s, nullptr), 0) << name;
        return std::string(s.path.s) + s.name.s;
    };
    // From here names resolve against a remembered directory, so a plain chdir goes unnoticed
    // while OS_Chdir updates it.
    OS_HoldCurrentDirectory(true);
    EXPECT_EQ(resolved("x"), dir_ + "/x");
    ASSERT_EQ(chdir("d"), 0);
    EXPECT_EQ(resolved("x"), dir_ + "/x") << "a change behind the OS layer is not seen while held";
    // The real directory is brought back in line with the held one before "d" is resolved and
    // entered.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    OSPathSpec d;
    ASSERT_EQ(OS_MakePathSpec(nullptr, "d", true, &d), 0);
    ASSERT_EQ(OS_Chdir(&d), 0);
    EXPECT_EQ(resolved("x"), dir_ + "/d/x") << "OS_Chdir is seen";
    ASSERT_EQ(OS_GetCWD(&here), 0);
    EXPECT_EQ(std::string(here.s), dir_ + "/d/");
    // Two holds and one release leave one hold, so the plain chdir that follows must still go
    // unseen.
    OS_HoldCurrentDirectory(true);  // holds nest
    OS_HoldCurrentDirectory(false);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    EXPECT_EQ(resolved("x"), dir_ + "/d/x") << "still held once";
    OS_HoldCurrentDirectory(false);
    EXPECT_EQ(resolved("x"), dir_ + "/x") << "released: asked of the system again";
    ASSERT_EQ(OS_GetCWD(&here), 0);
    EXPECT_EQ(std::string(here.s), dir_ + "/");
}

TEST_F(PosixTest, FileAndPathSpecsReportKindMismatches)
{
    makeDir("d");
    writeFile("f", "x");
    OSSpec s;
    // A directory is refused where a file is wanted, and the table below checks the opposite case
    // with ENOTDIR.
    EXPECT_EQ(OS_MakeFileSpec("d", &s), EISDIR);
    EXPECT_EQ(OS_MakeFileSpec("f", &s), 0);
    EXPECT_STREQ(s.name.s, "f");
    EXPECT_EQ(OS_MakeFileSpec("f", &s, 1), 0);

    // On ENOTDIR and ENOENT the output still holds the part before the name, here the scratch
    // directory. In the fourth row the base has lost its leading '/', and the expected result
    // still starts at the root instead of below the current directory.
    struct Case {
        const char *base, *in;
        int err;
        std::string out;
    } cases[] = {
        {nullptr, "d", 0, dir_ + "/d/"},        {nullptr, "f", ENOTDIR, dir_ + "/"},
        {nullptr, "none", ENOENT, dir_ + "/"},  {dir_.c_str() + 1, "/d", 0, dir_ + "/d/"},
        {dir_.c_str(), "/d/", 0, dir_ + "/d/"},
    };
    for (const auto &c : cases) {
        OSPathSpec p;
        EXPECT_EQ(OS_MakePathSpec(c.base, c.in, false, &p), c.err) << c.in;
        EXPECT_EQ(std::string(p.s), c.out) << c.in;
    }
    OSPathSpec p;
    std::string longBase(200, 'b'), longPath(55, 'p');
    // The two parts come to 255 characters by themselves, the most that a path can hold, which
    // leaves no room for a '/'.
    EXPECT_EQ(OS_MakePathSpec(longBase.c_str(), longPath.c_str(), false, &p), ENAMETOOLONG);
}

TEST_F(PosixTest, NameSpecs)
{
    OSNameSpec n;
    EXPECT_EQ(OS_MakeNameSpec("a.c", &n), 0);
    EXPECT_STREQ(n.s, "a.c");
    // A name with a separator is refused, and the output is emptied so that no half-made name
    // remains.
    EXPECT_EQ(OS_MakeNameSpec("a/b", &n), EISDIR);
    EXPECT_STREQ(n.s, "");
    EXPECT_EQ(OS_MakeNameSpec(std::string(256, 'n').c_str(), &n), ENAMETOOLONG);
    EXPECT_EQ(OS_MakeNameSpec(std::string(255, 'n').c_str(), &n), 0);

    // Change swaps the last extension, so "a.b.c" with ".o" gives "a.b.o". With append the old one
    // stays and a missing dot is supplied: "a.c" with "o" gives "a.c.o". Set goes by the dot: ".o"
    // is added after "a.c", "o" replaces its extension, and an empty one removes the last
    // extension.
    struct Case {
        const char *name, *ext;
        int op;  // 0 change, 1 change with append, 2 set
        std::string out;
    } cases[] = {
        {"a.c", ".o", 0, "a.o"},   {"a", ".o", 0, "a.o"},     {"a.b.c", ".o", 0, "a.b.o"}, {"a.c", "o", 1, "a.c.o"},
        {"a.c", ".o", 1, "a.c.o"}, {"a.c", ".o", 2, "a.c.o"}, {"a.c", "o", 2, "a.o"},      {"a", "o", 2, "a.o"},
        {"a.b.c", "", 2, "a.b"},   {"a", "", 2, "a"},
    };
    for (const auto &c : cases) {
        OS_MakeNameSpec(c.name, &n);
        int err = c.op == 2 ? OS_NameSpecSetExtension(&n, c.ext) : OS_NameSpecChangeExtension(&n, c.ext, c.op == 1);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(std::string(n.s), c.out) << c.name << " " << c.ext << " " << c.op;
    }

    // A name with no room for the extension loses its end to it.
    OS_MakeNameSpec(std::string(255, 'n').c_str(), &n);
    // The limit is 255 characters and ".obj" takes 4, so 251 of the n's remain.
    EXPECT_EQ(OS_NameSpecChangeExtension(&n, ".obj", true), 0);
    EXPECT_EQ(std::string(n.s), std::string(251, 'n') + ".obj");
}

TEST_F(PosixTest, SpecWithPathAndDirAndName)
{
    // The given directory is one of the test's own, apart from the current
    // one, so that what a name resolves to depends on nothing else.
    writeFile("f", "x");
    makeDir("sub");
    makeDir("other");
    const std::string sub = path("sub/");
    OSPathSpec d;
    // The text already ends in '/', which is the form that path specs have throughout these tests.
    strcpy(d.s, sub.c_str());
    OSSpec s;
    uint32_t kind = 0;
    EXPECT_EQ(OS_MakeSpecWithPath(&d, nullptr, false, &s, &kind), 0);
    EXPECT_EQ(std::string(s.path.s), sub);
    EXPECT_STREQ(s.name.s, "");
    EXPECT_EQ(kind, OS_KIND_DIR);

    // Nothing called "x" exists under "sub", so a relative name is joined to the directory without
    // a need for it to be there.
    EXPECT_EQ(OS_MakeSpecWithPath(&d, "x/y", false, &s, &kind), 0);
    EXPECT_EQ(std::string(s.path.s), sub + "x/");
    EXPECT_STREQ(s.name.s, "y");
    // With the flag set, a bare "f" belongs to the given directory. It is missing there, so the
    // kind is 0, although the current directory has a file "f". "./f" carries a directory part and
    // is taken from the current directory, where the file is found.
    EXPECT_EQ(OS_MakeSpecWithPath(&d, "f", true, &s, &kind), 0);
    EXPECT_EQ(std::string(s.path.s), sub);
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(OS_MakeSpecWithPath(&d, "./f", true, &s, &kind), 0);
    EXPECT_EQ(std::string(s.path.s), dir_ + "/");
    EXPECT_EQ(kind, OS_KIND_FILE);
    // A full path wins over the given directory, and with neither a directory nor a name the
    // current directory is the answer.
    EXPECT_EQ(OS_MakeSpecWithPath(&d, path("other").c_str(), false, &s, &kind), 0);
    EXPECT_EQ(std::string(s.path.s), path("other/"));
    EXPECT_EQ(OS_MakeSpecWithPath(nullptr, nullptr, false, &s, &kind), 0);
    EXPECT_EQ(std::string(s.path.s), dir_ + "/");

    // A directory that leaves no room for the name is refused, not cut.
    std::string longDir = "/" + std::string(200, 'd') + "/";
    strcpy(d.s, longDir.c_str());
    // The directory has 202 characters and the name 60, which makes 262 against a limit of 255.
    EXPECT_EQ(OS_MakeSpecWithPath(&d, std::string(60, 'n').c_str(), false, &s, &kind), ENAMETOOLONG);

    EXPECT_EQ(OS_MakeSpecFromDirAndName(dir_.c_str(), "q", &s), 0);
    EXPECT_EQ(std::string(s.path.s), dir_ + "/");
    EXPECT_STREQ(s.name.s, "q");
    // The same directory with its trailing '/' must not end up with two of them.
    EXPECT_EQ(OS_MakeSpecFromDirAndName(sub.c_str(), "q", &s), 0);
    EXPECT_EQ(std::string(s.path.s), sub);
    EXPECT_STREQ(s.name.s, "q");
    EXPECT_EQ(OS_MakeSpecFromDirAndName(longDir.c_str(), std::string(60, 'n').c_str(), &s), ENAMETOOLONG);
}

TEST_F(PosixTest, SpecToStrings)
{
    OSSpec s;
    strcpy(s.path.s, "/home/u/proj/");
    strcpy(s.name.s, "file.c");
    char buf[256];
    // A size of 0 gives the whole text, so the buffer has to be big enough. Other sizes count the
    // terminator: 16 keeps 15 characters, "/home/u/proj/fi".
    EXPECT_STREQ(OS_SpecToString(&s, buf, 0), "/home/u/proj/file.c");
    EXPECT_STREQ(OS_SpecToString(&s, buf, 16), "/home/u/proj/fi");
    EXPECT_STREQ(OS_SpecToString(&s, buf, 6), "/home");
    // With a null buffer the result is allocated, and the caller releases it with free.
    char *heap = OS_SpecToString(&s, nullptr, 0);
    EXPECT_STREQ(heap, "/home/u/proj/file.c");
    free(heap);

    // Directories are compared by whole components: "projx" is not inside "proj", so the way there
    // is "../projx/a.c". When the root is the only thing in common the full path is kept, as for
    // "/usr/" seen from "/home/u/". "/abcd/" and "/abzz/" share letters but no component, so that
    // path stays full as well.
    struct Case {
        const char *path, *name, *dir, *out;
    } cases[] = {
        {"/home/u/proj/src/", "a.c", "/home/u/proj/", "src/a.c"},
        {"/home/u/", "x.c", "/home/u/proj/", "../x.c"},
        {"/home/u/projx/", "a.c", "/home/u/proj/", "../projx/a.c"},
        {"/home/u/", "x.c", "/home/u/proj/a/b/", "../../../x.c"},
        {"/usr/", "x.c", "/home/u/", "/usr/x.c"},
        {"/a/", "x.c", "/a/b/c/d/e/f/g/h/", "../../../../../../../x.c"},
        {"/abcd/", "x.c", "/abzz/long/dir/", "/abcd/x.c"},
    };
    for (const auto &c : cases) {
        strcpy(s.path.s, c.path);
        strcpy(s.name.s, c.name);
        OSPathSpec d;
        strcpy(d.s, c.dir);
        EXPECT_STREQ(OS_SpecToStringRelative(&s, &d, buf, 0), c.out) << c.path << c.name;
    }
    // Without a directory the current one counts.
    strcpy(s.path.s, (dir_ + "/sub/").c_str());
    strcpy(s.name.s, "z");
    EXPECT_STREQ(OS_SpecToStringRelative(&s, nullptr, buf, 0), "sub/z");

    OSPathSpec p;
    strcpy(p.s, "/home/u/proj/");
    EXPECT_STREQ(OS_PathSpecCopy(&p, buf, 6), "/home");
    // The pointer returned is the spec's own text and not a copy, so it lives as long as the spec
    // does.
    EXPECT_EQ(OS_PathSpecToString(&p), p.s);
    // The last directory comes with its leading '/' and without the trailing one. A size of 3
    // leaves two characters, "/p", and a size of 0 gives null.
    EXPECT_STREQ(OS_GetLastDirName(&p, buf, 256), "/proj");
    EXPECT_STREQ(OS_GetLastDirName(&p, buf, 3), "/p");
    EXPECT_EQ(OS_GetLastDirName(&p, buf, 0), nullptr);
    EXPECT_STREQ(OS_GetFileNamePtr("/a/b/c.x"), "c.x");
    EXPECT_STREQ(OS_GetFileNamePtr("c.x"), "c.x");
    char canon[] = "a\\b\\c";
    // Without a second buffer the text is changed in place, so it must be a writable array.
    EXPECT_EQ(OS_CanonPath(canon, nullptr), 0);
    EXPECT_STREQ(canon, "a/b/c");
    EXPECT_EQ(OS_CanonPath(const_cast<char *>(std::string(256, 'c').c_str()), buf), ENAMETOOLONG);
    EXPECT_TRUE(OS_IsFullPath("/x"));
    EXPECT_FALSE(OS_IsFullPath("x"));
}

TEST_F(PosixTest, FilesByDescriptor)
{
    OSSpec s = spec("data");
    uint32_t mode = 0600;
    ASSERT_EQ(OS_Create(&s, &mode), 0);
    struct stat st;
    ASSERT_EQ(stat(path("data").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    int fd;
    ASSERT_EQ(OS_Open(&s, OS_OPEN_READWRITE, &fd), 0);
    // The count goes both ways: the bytes wanted go in, and the bytes transferred come out.
    uint32_t n = 5;
    EXPECT_EQ(OS_Write(fd, "hello", &n), 0);
    EXPECT_EQ(n, 5u);
    int32_t pos;
    EXPECT_EQ(OS_Tell(fd, &pos), 0);
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(OS_Seek(fd, OS_SEEK_SET, 1), 0);
    char buf[16] = {};
    // From offset 1 of five bytes a request for ten gives four. Reaching the end is not an error,
    // so the caller has to look at the count.
    n = 10;
    EXPECT_EQ(OS_Read(fd, buf, &n), 0);
    EXPECT_EQ(n, 4u);
    EXPECT_STREQ(buf, "ello");
    // Two bytes back from the end of five is position 3.
    EXPECT_EQ(OS_Seek(fd, OS_SEEK_END, -2), 0);
    EXPECT_EQ(OS_Tell(fd, &pos), 0);
    EXPECT_EQ(pos, 3);
    uint32_t size;
    EXPECT_EQ(OS_GetSize(fd, &size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(OS_SetSize(fd, 2), 0);
    EXPECT_EQ(OS_GetSize(fd, &size), 0);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(OS_Close(fd), 0);
    EXPECT_EQ(OS_Close(-1), EBADF);
    EXPECT_EQ(readFile("data"), "he");

    // Append mode starts at the end without a seek, so "he" left by the truncation becomes "he!!".
    ASSERT_EQ(OS_Open(&s, OS_OPEN_APPEND, &fd), 0);
    n = 2;
    EXPECT_EQ(OS_Write(fd, "!!", &n), 0);
    OS_Close(fd);
    EXPECT_EQ(readFile("data"), "he!!");

    OSSpec missing = spec("missing");
    EXPECT_EQ(OS_Open(&missing, OS_OPEN_READ, &fd), ENOENT);
    EXPECT_EQ(fd, -1);
    // Reference numbers are descriptors plus one, which leaves 0 for no file. Going back, a
    // negative number gives -1 rather than a shifted value.
    EXPECT_EQ(OS_RefNumFromFd(-1), 0);
    EXPECT_EQ(OS_RefNumFromFd(4), 5);
    EXPECT_EQ(OS_FdFromRefNum(5), 4);
    EXPECT_EQ(OS_FdFromRefNum(-3), -1);
}

TEST_F(PosixTest, ZeroByteWriteExtendsToPosition)
{
    OSSpec s = spec("empty");
    uint32_t mode = 0644;
    ASSERT_EQ(OS_Create(&s, &mode), 0);
    int fd;
    ASSERT_EQ(OS_Open(&s, OS_OPEN_WRITE, &fd), 0);
    // The position goes ten bytes past the end of an empty file. A plain system write of zero
    // bytes would leave a regular file's size alone, so OS_Write has to extend it to the position
    // itself, which then reads as ten zero bytes.
    ASSERT_EQ(OS_Seek(fd, OS_SEEK_CUR, 10), 0);
    uint32_t n = 0;
    EXPECT_EQ(OS_Write(fd, "", &n), 0);
    EXPECT_EQ(n, 0u);
    OS_Close(fd);
    EXPECT_EQ(readFile("empty"), std::string(10, '\0'));
}

TEST_F(PosixTest, FileSystemBySpec)
{
    OSSpec d = spec("sub");
    EXPECT_EQ(OS_Mkdir(&d), 0);
    EXPECT_EQ(OS_Mkdir(&d), EEXIST);
    // The spec is made again because the first one was built before the directory existed and so
    // has "sub" as its name. Now that it exists, "sub" goes into the path, which the calls on
    // ds.path below rely on.
    OSSpec ds = spec("sub");
    EXPECT_TRUE(OS_IsDir(&ds));
    EXPECT_FALSE(OS_IsFile(&ds));

    writeFile("sub/a", "A");
    OSSpec a = spec("sub/a"), b = spec("sub/b");
    EXPECT_EQ(OS_Status(&a), 0);
    EXPECT_EQ(OS_Status(&b), ENOENT);
    EXPECT_TRUE(OS_IsFile(&a));
    EXPECT_EQ(OS_Rename(&a, &b), 0);
    EXPECT_EQ(readFile("sub/b"), "A");
    EXPECT_TRUE(OS_EqualSpec(&b, &b));
    EXPECT_FALSE(OS_EqualSpec(&a, &b));

    time_t ctime = 0, mtime = 0;
    time_t setM = 1000000000, setA = 999999999;
    EXPECT_EQ(OS_SetTimes(&b, &setA, &setM), 0);
    EXPECT_EQ(OS_GetTimes(&b, &ctime, &mtime), 0);
    EXPECT_EQ(mtime, setM);
    EXPECT_NE(ctime, 0);
    // Null for both times must succeed and leave the modification time as it was set before.
    EXPECT_EQ(OS_SetTimes(&b, nullptr, nullptr), 0);
    EXPECT_EQ(OS_GetTimes(&b, nullptr, &mtime), 0);
    EXPECT_EQ(mtime, setM);

    uint32_t mode = 0751;
    // A fixed umask makes the expected bits the same whatever the user's setting is, and the old
    // one is put back at once.
    mode_t old = umask(022);
    EXPECT_EQ(OS_SetMode(&b, &mode), 0);
    umask(old);
    struct stat st;
    stat(path("sub/b").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0751u & ~022u);

    OSPathSpec cwd;
    EXPECT_EQ(OS_GetCWD(&cwd), 0);
    EXPECT_EQ(std::string(cwd.s), dir_ + "/");
    EXPECT_EQ(OS_Chdir(&ds.path), 0);
    EXPECT_EQ(OS_GetCWD(&cwd), 0);
    EXPECT_EQ(std::string(cwd.s), dir_ + "/sub/");
    // This resolves while "sub" is the current directory, so it names the scratch directory and
    // leads back there before "sub" is removed.
    OSSpec up = spec("..");
    EXPECT_EQ(OS_Chdir(&up.path), 0);

    // The directory still holds "b", so it can be removed only after that file is deleted.
    EXPECT_EQ(OS_Rmdir(&ds.path), ENOTEMPTY);
    EXPECT_EQ(OS_Delete(&b), 0);
    EXPECT_EQ(OS_Delete(&b), ENOENT);
    EXPECT_EQ(OS_Rmdir(&ds.path), 0);

    // The spec is filled by hand because OS_MakeSpec would refuse 262 characters. The calls must
    // refuse it too, since a cut path could name some other file.
    OSSpec longSpec;
    strcpy(longSpec.path.s, ("/" + std::string(200, 'p') + "/").c_str());
    strcpy(longSpec.name.s, std::string(60, 'n').c_str());
    EXPECT_EQ(OS_Status(&longSpec), ENAMETOOLONG);
    EXPECT_EQ(OS_Delete(&longSpec), ENAMETOOLONG);
    EXPECT_FALSE(OS_IsFile(&longSpec));
}

TEST_F(PosixTest, LinksAndDirectories)
{
    makeDir("d");
    writeFile("d/one", "1");
    writeFile("d/two", "2");
    makeDir("d/three");
    // The text of this link is relative to the directory that holds the link, so it must resolve
    // to "d/one" and not to "one" in the current directory.
    ASSERT_EQ(symlink("one", path("d/rel").c_str()), 0);
    ASSERT_EQ(symlink(path("d/three").c_str(), path("d/abs").c_str()), 0);

    // "d/abs/" is written with a trailing '/', which makes the system follow a link. OS_IsLink
    // must still see the link itself.
    OSSpec rel = spec("d/rel"), abs = spec("d/abs/"), one = spec("d/one"), target;
    EXPECT_TRUE(OS_IsLink(&rel));
    EXPECT_TRUE(OS_IsLink(&abs));
    EXPECT_FALSE(OS_IsLink(&one));
    EXPECT_EQ(OS_ResolveLink(&rel, &target), 0);
    EXPECT_TRUE(OS_EqualSpec(&target, &one));
    EXPECT_EQ(OS_ResolveLink(&abs, &target), 0);
    EXPECT_EQ(std::string(target.path.s), path("d/three/"));
    EXPECT_EQ(OS_ResolveLink(&one, &target), EINVAL);

    OSOpenedDir od;
    OSSpec d = spec("d");
    ASSERT_EQ(OS_OpenDir(&d.path, &od), 0);
    std::vector<std::string> seen;
    OSSpec entry;
    char name[256];
    uint32_t kind;
    int err;
    // A zero result means one more entry, and ENOENT marks the end of the directory. The loop
    // keeps the code, so that a real error can be told from the end.
    while ((err = OS_ReadDir(&od, &entry, name, &kind)) == 0) {
        // A '/' marks directories. "abs" gets one as well, so the kind of a link is that of what
        // it leads to.
        seen.push_back(std::string(name) + (kind & OS_KIND_DIR ? "/" : ""));
        if (std::string(name) == "three") {
            // An entry that is a directory has its name folded into the path, while a file keeps
            // its name separate.
            EXPECT_EQ(std::string(entry.path.s), dir_ + "/d/three/");
        } else if (std::string(name) == "two") {
            EXPECT_EQ(std::string(entry.path.s), dir_ + "/d/");
            EXPECT_STREQ(entry.name.s, "two");
        }
    }
    EXPECT_EQ(err, ENOENT);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"abs/", "one", "rel", "three/", "two"}));
    EXPECT_EQ(OS_CloseDir(&od), 0);
    // Closing a second time is allowed and does nothing harmful to the result: it gives 0 again.
    EXPECT_EQ(OS_CloseDir(&od), 0);

    // A directory named with '.' and '..' still gives its entries in the
    // normalised form.
    OSPathSpec roundabout{};
    std::string text = path("d") + "/./three/../";
    std::snprintf(roundabout.s, sizeof roundabout.s, "%s", text.c_str());
    ASSERT_EQ(OS_OpenDir(&roundabout, &od), 0);
    // The checks in the loop run only if the names turn up, so the flag makes sure that "two" was
    // met.
    bool sawTwo = false;
    while (OS_ReadDir(&od, &entry, name, &kind) == 0) {
        if (std::string(name) == "two") {
            sawTwo = true;
            EXPECT_EQ(std::string(entry.path.s), dir_ + "/d/");
            EXPECT_EQ(kind, OS_KIND_FILE);
        } else if (std::string(name) == "three") {
            EXPECT_EQ(std::string(entry.path.s), dir_ + "/d/three/");
            EXPECT_EQ(kind, OS_KIND_DIR);
        }
    }
    EXPECT_TRUE(sawTwo);
    EXPECT_EQ(OS_CloseDir(&od), 0);

    OSSpec none = spec("none/");
    EXPECT_EQ(OS_OpenDir(&none.path, &od), ENOENT);
}

TEST_F(PosixTest, MemoryBlocks)
{
    // The capacity is the next multiple of 256 above the size, never equal to it: 255 gives 256,
    // but 256 gives 512.
    struct Case {
        uint32_t size, capacity;
    } cases[] = {{0, 256}, {1, 256}, {255, 256}, {256, 512}, {1000, 1024}};
    for (const auto &c : cases) {
        OSHandle h;
        ASSERT_EQ(OS_NewHandle(c.size, &h), 0);
        EXPECT_EQ(h.size, c.size);
        EXPECT_EQ(h.capacity, c.capacity) << c.size;
        EXPECT_TRUE(OS_ValidHandle(&h));
        EXPECT_EQ(OS_FreeHandle(&h), 0);
        // Freeing marks the handle invalid, so a second free is answered with ENOMEM and does not
        // reach the memory again.
        EXPECT_FALSE(OS_ValidHandle(&h));
        EXPECT_EQ(OS_FreeHandle(&h), ENOMEM);
    }

    OSHandle h;
    ASSERT_EQ(OS_NewHandle(3, &h), 0);
    memcpy(OS_LockHandle(&h), "abc", 3);
    OS_UnlockHandle(&h);
    ASSERT_EQ(OS_AppendHandle(&h, "defg", 4), 0);
    uint32_t size;
    EXPECT_EQ(OS_GetHandleSize(&h, &size), 0);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(std::string(static_cast<char *>(h.data), 7), "abcdefg");
    // 600 lies between 512 and 768, so the block grows to 768 and keeps its first seven bytes.
    ASSERT_EQ(OS_ResizeHandle(&h, 600), 0);
    EXPECT_EQ(h.capacity, 768u);
    EXPECT_EQ(std::string(static_cast<char *>(h.data), 7), "abcdefg");
    // Rounding this size up to the next multiple of 256 would not fit in 32 bits. The request is
    // refused and the block stays at 600 bytes.
    EXPECT_EQ(OS_ResizeHandle(&h, 0xFFFFFFFFu), ENOMEM);
    EXPECT_EQ(h.size, 600u);

    OSHandle copy;
    ASSERT_EQ(OS_CopyHandle(&h, &copy), 0);
    EXPECT_NE(copy.data, h.data);
    EXPECT_EQ(copy.size, 600u);
    EXPECT_EQ(memcmp(copy.data, h.data, 600), 0);
    OS_FreeHandle(&copy);

    // Invalidating forgets the block without releasing it, so the pointer is saved first and freed
    // by hand below.
    void *data = h.data;
    OS_InvalidateHandle(&h);
    EXPECT_FALSE(OS_ValidHandle(&h));
    EXPECT_EQ(OS_GetHandleSize(&h, &size), ENOMEM);
    EXPECT_EQ(size, 0u);
    free(data);
    EXPECT_FALSE(OS_ValidHandle(nullptr));
}

// Appending byte by byte must not move the whole block each time: the
// capacity at least doubles when it grows, and shrinks only below half.
TEST_F(PosixTest, MemoryBlocksGrowGeometrically)
{
    OSHandle h;
    ASSERT_EQ(OS_NewHandle(0, &h), 0);
    int growths = 0;
    uint32_t capacity = h.capacity;
    for (uint32_t i = 0; i < (1u << 20); ++i) {
        char byte = char(i);
        ASSERT_EQ(OS_AppendHandle(&h, &byte, 1), 0);
        if (h.capacity != capacity) {
            EXPECT_GE(h.capacity, 2 * capacity) << "at size " << h.size;
            capacity = h.capacity;
            ++growths;
        }
    }
    // The capacity starts at 256, which is 2 to the 8th. Holding 2 to the 20th bytes with room to
    // spare takes 2 to the 21st, and that is 13 doublings.
    EXPECT_LE(growths, 13);
    EXPECT_EQ(static_cast<unsigned char *>(h.data)[1000], (unsigned char)(1000 & 0xFF));
    // 1500000 is above half of the grown capacity and fits inside it, so nothing changes. At 100
    // bytes the size is far below half, and the block drops to 256.
    ASSERT_EQ(OS_ResizeHandle(&h, 1500000), 0);
    EXPECT_EQ(h.capacity, capacity);
    ASSERT_EQ(OS_ResizeHandle(&h, 100), 0);
    EXPECT_EQ(h.capacity, 256u);
    OS_FreeHandle(&h);
}

TEST_F(PosixTest, FileHandles)
{
    writeFile("in", "contents");
    OSSpec in = spec("in");
    OSFileHandle fh;
    ASSERT_EQ(OS_OpenFileHandle(&in, nullptr, true, &fh), 0);
    EXPECT_TRUE(fh.loaded);
    EXPECT_FALSE(fh.dirty);
    void *data;
    uint32_t size;
    ASSERT_EQ(OS_LockFileHandle(&fh, &data, &size), 0);
    EXPECT_EQ(std::string(static_cast<char *>(data), size), "contents");
    EXPECT_EQ(OS_UnlockFileHandle(&fh), 0);

    // An unchanged record leaves the file alone.
    time_t old = 1000000000;
    // An old time is put on the file, so that a write by the close would show as a new one.
    ASSERT_EQ(OS_SetTimes(&in, &old, &old), 0);
    EXPECT_EQ(OS_CloseFileHandle(&fh), 0);
    EXPECT_FALSE(fh.loaded);
    time_t mtime;
    OS_GetTimes(&in, nullptr, &mtime);
    EXPECT_EQ(mtime, old);
    // After the close the record holds no data, and the calls on it answer ENOMEM.
    EXPECT_EQ(OS_LockFileHandle(&fh, &data, &size), ENOMEM);
    EXPECT_EQ(OS_UnlockFileHandle(&fh), ENOMEM);
    EXPECT_EQ(OS_CloseFileHandle(&fh), ENOMEM);

    OSHandle h;
    OS_NewHandle(0, &h);
    OS_AppendHandle(&h, "new data", 8);
    OSSpec out = spec("out");
    // Supplying data for a record opened without write access is refused, since the data could not
    // be stored.
    EXPECT_EQ(OS_OpenFileHandle(&out, &h, false, &fh), EACCES);
    ASSERT_EQ(OS_OpenFileHandle(&out, &h, true, &fh), 0);
    EXPECT_TRUE(fh.dirty);
    // The record takes a copy of the block, so the caller may free its own before the close writes
    // the data out.
    EXPECT_NE(fh.hand.data, h.data);
    OS_FreeHandle(&h);
    EXPECT_EQ(OS_CloseFileHandle(&fh), 0);
    EXPECT_EQ(readFile("out"), "new data");

    OSSpec missing = spec("missing");
    EXPECT_EQ(OS_OpenFileHandle(&missing, nullptr, false, &fh), ENOENT);
    EXPECT_FALSE(fh.loaded);
    EXPECT_FALSE(OS_ValidHandle(&fh.hand));
}

TEST_F(PosixTest, FailedWriteBackLeavesNoFile)
{
    OSHandle h;
    OS_NewHandle(0, &h);
    std::string big(4096, 'x');
    OS_AppendHandle(&h, big.data(), static_cast<uint32_t>(big.size()));
    OSSpec s = spec("out");
    OSFileHandle fh;
    ASSERT_EQ(OS_OpenFileHandle(&s, &h, true, &fh), 0);
    // The record has its own copy, so the write-back below does not depend on this block.
    OS_FreeHandle(&h);

    // The file size limit makes the write fail part-way.
    struct rlimit old, small;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    small = old;
    // Only the soft limit goes down. An ordinary process may raise that again up to the hard
    // limit, but could not raise a lowered hard one.
    small.rlim_cur = 1000;
    // Going over the limit sends SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with EFBIG instead.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit is back, so that the test's own output is not
    // subject to it.
    int err = OS_CloseFileHandle(&fh);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(err, EFBIG);
    // A failed close keeps the data and the dirty mark, so the caller can try again. The second
    // close does so without the limit and writes the 4096 bytes.
    EXPECT_TRUE(fh.loaded);
    EXPECT_TRUE(fh.dirty);
    ASSERT_TRUE(OS_ValidHandle(&fh.hand));
    EXPECT_EQ(fh.hand.size, 4096u);
    EXPECT_EQ(readFile("out"), "<missing>");
    EXPECT_EQ(OS_CloseFileHandle(&fh), 0);
    EXPECT_EQ(readFile("out"), big);
}

TEST_F(PosixTest, FindProgram)
{
    makeDir("p1");
    makeDir("p2");
    makeDir("p2/sub");
    writeFile("p2/tool", "#!/bin/sh\n", 0755);
    writeFile("p2/sub/deep", "#!/bin/sh\n", 0755);
    writeFile("p1/first", "", 0755);
    writeFile("p2/first", "", 0755);
    std::string p1 = path("p1"), p2 = path("p2");

    // Both ':' and ';' separate directories, a trailing '/' makes no difference, and the first
    // directory with a match wins, as the two rows for "first" show. When nothing is found the
    // spec names the program in the current directory.
    struct Case {
        std::string list;
        const char *name;
        int err;
        std::string where;
    } cases[] = {
        {p1 + ":" + p2, "tool", 0, p2 + "/"},
        {p1 + "/:" + p2 + "/", "tool", 0, p2 + "/"},
        {p1 + ";" + p2, "tool", 0, p2 + "/"},
        {p1 + ":" + p2, "first", 0, p1 + "/"},
        {p2 + ":" + p1 + ";x", "first", 0, p2 + "/"},
        {p1, "tool", ENOENT, dir_ + "/"},
        {"", "tool", ENOENT, dir_ + "/"},
        {p1 + "::", "tool", ENOENT, dir_ + "/"},
    };
    for (const auto &c : cases) {
        OSSpec s;
        EXPECT_EQ(OS_FindProgramInPath(c.name, c.list.c_str(), &s), c.err) << c.list;
        EXPECT_EQ(std::string(s.path.s), c.where) << c.list;
        EXPECT_STREQ(s.name.s, c.name);
    }
    OSSpec s;
    EXPECT_EQ(OS_FindProgramInPath("tool", nullptr, &s), ENOENT);

    {
        EnvVar env("PATH", (p1 + ":" + p2).c_str());
        EXPECT_EQ(OS_FindProgram("tool", &s), 0);
        EXPECT_EQ(std::string(s.path.s), p2 + "/");
        // A name with a '/' is taken relative to the current directory only.
        EnvVar env2("PATH", p2.c_str());
        // "sub/deep" exists under a directory on the search path and must still not be found,
        // because its '/' rules the search out.
        EXPECT_EQ(OS_FindProgram("sub/deep", &s), ENOENT);
        EXPECT_EQ(std::string(s.path.s), dir_ + "/sub/");
        EXPECT_EQ(OS_FindProgram("p2/sub/deep", &s), 0);
        EXPECT_EQ(OS_FindProgram((p2 + "/tool").c_str(), &s), 0);
    }
    {
        EnvVar env("PATH", "/nonexistent");
        writeFile("local", "", 0755);
        // The current directory counts as well, although the search path doesn't list it.
        EXPECT_EQ(OS_FindProgram("local", &s), 0);
        EXPECT_EQ(std::string(s.path.s), dir_ + "/");
    }
}

TEST_F(PosixTest, ExecuteReportsExitStatus)
{
    writeFile("noexec", "#!/bin/sh\nexit 0\n", 0644);
    std::string noexec = path("noexec");
    // The call itself returns 0 in these rows, and the outcome is in the code: the exit status,
    // the negated signal number for a killed child (-9), or 255 when the program can't be started.
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"/bin/sh", "-c", "exit 3"}, 3},
        {{"/bin/sh", "-c", "exit 0"}, 0},
        {{"/bin/sh", "-c", "kill -9 $$"}, -9},
        {{noexec}, 255},
        {{path("missing")}, 255},
    };
    for (const auto &c : cases) {
        // The pointers refer to the strings in the table row, which stay alive and unchanged
        // during the call. The list must end with a null.
        std::vector<char *> argv;
        for (const auto &a : c.args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        int code = 12345;
        EXPECT_EQ(OS_Execute(nullptr, argv.data(), nullptr, nullptr, nullptr, &code), 0);
        EXPECT_EQ(code, c.code) << c.args.back();
    }
}

TEST_F(PosixTest, ExecuteRedirectsAndPassesEnvironment)
{
    std::string out = path("out.txt"), err = path("err.txt");
    // These are arrays because the argument list takes pointers to writable characters, which
    // literals don't give.
    char sh[] = "/bin/sh", dashC[] = "-c";
    char script[] = "echo \"out $QZ_VAR\"; echo err >&2";
    char *argv[] = {sh, dashC, script, nullptr};
    char var[] = "QZ_VAR=given";
    char *envp[] = {var, nullptr};
    int code = -1;
    ASSERT_EQ(OS_Execute(nullptr, argv, envp, out.c_str(), err.c_str(), &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile("out.txt"), "out given\n");
    EXPECT_EQ(readFile("err.txt"), "err\n");

    // An empty environment means the process environment.
    EnvVar env("QZ_VAR", "inherited");
    char *empty[] = {nullptr};
    ASSERT_EQ(OS_Execute(nullptr, argv, empty, out.c_str(), nullptr, &code), 0);
    EXPECT_EQ(readFile("out.txt"), "out inherited\n");

    // A child that fails leaves the earlier outputs as they were.
    char failing[] = "echo half; echo half >&2; exit 3";
    char *failArgv[] = {sh, dashC, failing, nullptr};
    // The script writes to both streams before it exits with 3, so the untouched files show that
    // redirected output replaces the old contents only after success.
    ASSERT_EQ(OS_Execute(nullptr, failArgv, nullptr, out.c_str(), err.c_str(), &code), 0);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(readFile("out.txt"), "out inherited\n");
    EXPECT_EQ(readFile("err.txt"), "err\n");

    // Our own descriptors are back in place.
    struct stat a, b;
    ASSERT_EQ(fstat(1, &a), 0);
    ASSERT_EQ(stat(out.c_str(), &b), 0);
    // Device and inode together identify a file, so this tells whether standard output still leads
    // to "out.txt".
    EXPECT_FALSE(a.st_dev == b.st_dev && a.st_ino == b.st_ino);

    // A redirection that can't be opened is an error of the call itself, not an exit code of the
    // child. Descriptor 1 is compared with its earlier identity afterwards, since such a failure
    // must leave it in place too.
    EXPECT_EQ(OS_Execute(nullptr, argv, nullptr, path("no/such/dir").c_str(), nullptr, &code), ENOENT);
    EXPECT_EQ(OS_Execute(nullptr, argv, nullptr, nullptr, path("no/such/dir").c_str(), &code), ENOENT);
    ASSERT_EQ(fstat(1, &b), 0);
    EXPECT_TRUE(a.st_dev == b.st_dev && a.st_ino == b.st_ino);
}

TEST(PosixTime, MacTimeUtc)
{
    EnvVar tz("TZ", "UTC0");
    // The C library keeps the zone it has read, so it is told to look at TZ again before any
    // conversion.
    tzset();
    // Mac time counts from 1904, which is 2082844800 seconds before 1970, in 32 unsigned bits. The
    // rows cover its zero point, the leap day of 2000 (31 + 28 = 59 days after New Year) and a
    // time near the upper end, and each is converted both ways.
    struct Case {
        time_t unix;
        uint32_t mac;
    } cases[] = {
        {0, 2082844800u},                       // 1970-01-01
        {-2082844800, 0u},                      // 1904-01-01
        {946684800, 3029529600u},               // 2000-01-01
        {951782400, 3029529600u + 59 * 86400},  // 2000-02-29
        {951868800, 3034713600u},               // 2000-03-01
        {1234567890, 3317412690u},              // 2009-02-13 23:31:30
        {2208988800 - 1, 4291833600u - 1},      // 2039-12-31 23:59:59
    };
    for (const auto &c : cases) {
        uint32_t mac = 0;
        EXPECT_EQ(OS_TimeToMac(c.unix, &mac), 0);
        EXPECT_EQ(mac, c.mac) << c.unix;
        time_t back = 0;
        EXPECT_EQ(OS_MacToTime(c.mac, &back), 0);
        EXPECT_EQ(back, c.unix) << c.mac;
    }
}

TEST(PosixTime, MacTimeRoundTripsWithDaylightSaving)
{
    // The zone is one hour ahead of UTC, with summer time from the last Sunday of March to the
    // last Sunday of October.
    EnvVar tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    // Mac time is local standard time: one hour ahead of UTC here, all year.
    for (time_t t : {time_t(0), time_t(963000000), time_t(978307200), time_t(1719835200), time_t(2082844800 - 3600)}) {
        uint32_t mac;
        OS_TimeToMac(t, &mac);
        // Two of the times fall in July, when local clocks are two hours ahead. The expected value
        // still adds a single hour, which keeps the conversion reversible when the clocks change.
        EXPECT_EQ(mac, static_cast<uint32_t>(t + 2082844800 + 3600)) << t;
        time_t back;
        OS_MacToTime(mac, &back);
        EXPECT_EQ(back, t);
    }
    unsetenv("TZ");
}

TEST(PosixTime, ClocksAdvance)
{
    int32_t a = OS_GetMilliseconds();
    time_t now = OS_GetTime(nullptr), out = 0;
    OS_GetTime(&out);
    EXPECT_GE(out, now);
    struct timespec ts = {0, 30 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    int32_t b = OS_GetMilliseconds();
    // The sleep lasts 30 ms. The lower bound of 10 leaves room for a coarse clock, and the upper
    // one for a busy machine.
    EXPECT_GE(b - a, 10);
    EXPECT_LT(b - a, 5000);
}

TEST(PosixErrors, MacErrorTables)
{
    // These pairs must convert in both directions, so a Mac code stands here with just the one
    // error number it turns back into.
    struct Case {
        int err;
        int16_t mac;
    } both[] = {{0, 0},     {2, -43},  {4, -27},   {5, -36},    {12, -108}, {9, -51},    {13, -54}, {14, -50},
                {16, -117}, {17, -48}, {20, -120}, {21, -1302}, {24, -42},  {27, -1310}, {36, -37}};
    for (const auto &c : both) {
        EXPECT_EQ(OS_ErrorToMac(c.err), c.mac) << c.err;
        EXPECT_EQ(OS_MacToError(c.mac), c.err) << c.mac;
    }
    // Several errors may share a Mac code. 7 gives -108 like 12 does, but -108 goes back to 12, so
    // such pairs are checked one way.
    EXPECT_EQ(OS_ErrorToMac(7), -108);
    EXPECT_EQ(OS_ErrorToMac(22), -50);
    EXPECT_EQ(OS_ErrorToMac(28), -32740);
    // A Mac code without an entry gives -1, and that includes one that OS_ErrorToMac itself can
    // return.
    EXPECT_EQ(OS_MacToError(-32740), -1);
    EXPECT_EQ(OS_MacToError(-1), -1);
    EXPECT_STREQ(OS_GetErrText(ENOENT), strerror(ENOENT));
}

TEST(PosixLibraries, LoaderErrorsAreKept)
{
    // The general text is expected while no library call has failed yet in this process, so this
    // check has to come before the failing load.
    EXPECT_STREQ(OS_GetErrText(OS_ERR_LIBRARY), "Shared library function failed");
    OSSpec s;
    strcpy(s.path.s, "/nonexistent/");
    strcpy(s.name.s, "lib.so");
    // A value other than null shows that a failed load clears the pointer.
    void *lib = reinterpret_cast<void *>(1);
    EXPECT_EQ(OS_LoadLibrary(&s, &lib), OS_ERR_LIBRARY);
    EXPECT_EQ(lib, nullptr);
    EXPECT_NE(strstr(OS_GetErrText(OS_ERR_LIBRARY), "lib.so"), nullptr);
    EXPECT_EQ(OS_Initialize(), 0);
}

// ELF images written field by field.
struct Section {
    std::string name, data;
};

// Writes the number lowest byte first: 0x1234 at width 2 becomes 0x34, 0x12. The string must
// already reach past the last byte written, as it isn't made longer here.
void put(std::string &out, size_t at, uint64_t v, int width)
{
    for (int i = 0; i < width; i++)
        out[at + i] = static_cast<char>(v >> (8 * i));
}

// Lays out the header, the data of the sections, the string table of section names and last the
// section header table. The header is filled in at the end, because it has to hold the position of
// that table. The two forms differ in header size (64 or 52), table entry size (64 or 40) and
// field offsets.
std::string makeElf(bool wide, const std::vector<Section> &sections)
{
    size_t ehsize = wide ? 64 : 52, entSize = wide ? 64 : 40;
    // The table starts with a zero byte, so name offset 0 is the empty name that the null section
    // uses.
    std::string strtab(1, '\0');
    std::vector<size_t> nameOffsets;
    for (const auto &s : sections) {
        nameOffsets.push_back(strtab.size());
        strtab += s.name + '\0';
    }
    nameOffsets.push_back(strtab.size());
    strtab += std::string(".shstrtab") + '\0';

    std::string image(ehsize, '\0');
    std::vector<size_t> dataOffsets;
    for (const auto &s : sections) {
        dataOffsets.push_back(image.size());
        image += s.data;
    }
    size_t strOff = image.size();
    image += strtab;
    size_t shoff = image.size();
    // The second extra entry is the string table's own section, which comes last.
    size_t count = sections.size() + 2;  // null section first
    image.append(count * entSize, '\0');

    image[0] = 0x7F, image[1] = 'E', image[2] = 'L', image[3] = 'F';
    // The class byte is 2 for 64-bit and 1 for 32-bit. The next byte says little-endian, which has
    // to agree with the byte order that put uses.
    image[4] = wide ? 2 : 1;
    image[5] = 1;
    image[6] = 1;
    // The fields are the table's offset, the size of an entry, the number of entries and the index
    // of the section that holds the names.
    if (wide) {
        put(image, 0x28, shoff, 8);
        put(image, 0x3A, entSize, 2);
        put(image, 0x3C, count, 2);
        put(image, 0x3E, count - 1, 2);
    } else {
        put(image, 0x20, shoff, 4);
        put(image, 0x2E, entSize, 2);
        put(image, 0x30, count, 2);
        put(image, 0x32, count - 1, 2);
    }
    // Sets only the name, offset and size of an entry. The other fields stay zero, the section
    // type among them, so a reader has to find the section by its name.
    auto entry = [&](size_t i, size_t name, size_t off, size_t size) {
        size_t e = shoff + i * entSize;
        put(image, e, name, 4);
        if (wide) {
            put(image, e + 24, off, 8);
            put(image, e + 32, size, 8);
        } else {
            put(image, e + 16, off, 4);
            put(image, e + 20, size, 4);
        }
    };
    // Entry 0 stays all zero as the null section, so the given sections start at index 1.
    for (size_t i = 0; i < sections.size(); i++)
        entry(i + 1, nameOffsets[i], dataOffsets[i], sections[i].data.size());
    entry(count - 1, nameOffsets.back(), strOff, strtab.size());
    return image;
}

TEST_F(PosixTest, ResourceForkFromElf)
{
    // The length is given because the data contains a zero byte, at which a plain literal would
    // stop after "RSRC".
    std::string fork("RSRC\0\x01\x02", 7);
    // The failing rows come close to valid input. Section names one letter longer or shorter must
    // not match, and 51 bytes are one less than a 32-bit header. In the cut image the header, data
    // and names take 64 + 7 + 20 = 91 bytes, so 90 end before the table begins.
    struct Case {
        const char *label;
        std::string image;
        int err;
        std::string data;
    } cases[] = {
        {"32-bit", makeElf(false, {{".text", "code"}, {".macrsrc", fork}}), 0, fork},
        {"64-bit", makeElf(true, {{".macrsrc", fork}, {".data", "d"}}), 0, fork},
        {"no section", makeElf(true, {{".macrsrcx", fork}, {".macrsr", "x"}}), ENOENT, ""},
        {"not ELF", std::string(100, 'x'), ENOENT, ""},
        {"short", makeElf(false, {}).substr(0, 51), ENOENT, ""},
        {"truncated table", makeElf(true, {{".macrsrc", fork}}).substr(0, 90), ENOENT, ""},
    };
    // A section that claims more bytes than the file has.
    std::string bad = makeElf(false, {{".macrsrc", fork}});
    // The image ends with three entries of 40 bytes. Stepping over the null one leads to
    // ".macrsrc", whose size field is at offset 20, and it is made to claim one gigabyte.
    put(bad, bad.size() - 3 * 40 + 40 + 20, 1u << 30, 4);
    for (const auto &c : cases) {
        writeFile("image", c.image);
        OSSpec s = spec("image");
        // Starting values other than null and 0 show that a failing call resets both outputs.
        void *data = reinterpret_cast<void *>(1);
        uint32_t size = 99;
        EXPECT_EQ(OS_LoadMacResourceFork(&s, &data, &size), c.err) << c.label;
        if (c.err) {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(size, 0u);
        } else {
            EXPECT_EQ(std::string(static_cast<char *>(data), size), c.data) << c.label;
            // The loader gives the caller its own block, to be released with free.
            free(data);
        }
    }
    writeFile("image", bad);
    OSSpec s = spec("image");
    void *data;
    uint32_t size;
    EXPECT_EQ(OS_LoadMacResourceFork(&s, &data, &size), ENOENT);
    OSSpec missing = spec("missing");
    EXPECT_EQ(OS_LoadMacResourceFork(&missing, &data, &size), ENOENT);
}

TEST_F(PosixTest, ResourceForkFromRealExecutable)
{
    OSSpec objcopy;
    if (OS_FindProgram("llvm-objcopy", &objcopy) != 0)
        GTEST_SKIP() << "llvm-objcopy not installed";
    writeFile("fork.bin", "resource bytes");
    std::string objcopyPath = std::string(objcopy.path.s) + objcopy.name.s;
    std::string exe = path("exe"), section = ".macrsrc=" + path("fork.bin");
    // Adds the file as a ".macrsrc" section to a copy of a system program, so the loader meets a
    // section table that a real tool wrote. The argument pointers lead into these strings, so the
    // list must not change until the call is done.
    std::vector<std::string> args = {objcopyPath, "--add-section", section, "/bin/true", exe};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int code = -1;
    ASSERT_EQ(OS_Execute(nullptr, argv.data(), nullptr, nullptr, nullptr, &code), 0);
    ASSERT_EQ(code, 0);

    OSSpec s = spec("exe");
    void *data;
    uint32_t size;
    ASSERT_EQ(OS_LoadMacResourceFork(&s, &data, &size), 0);
    EXPECT_EQ(std::string(static_cast<char *>(data), size), "resource bytes");
    free(data);

    // The unchanged program has no such section, so ENOENT here shows that the bytes found above
    // came from the one added.
    OSSpec plain = spec("/bin/true");
    EXPECT_EQ(OS_LoadMacResourceFork(&plain, &data, &size), ENOENT);
}

}  // namespace
