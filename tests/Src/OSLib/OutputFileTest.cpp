/*
 * Checks staged output: bytes go to the descriptor that an open hands out and show at the named
 * path after a commit, while a discard leaves the path as it was. The tests work in a temporary
 * folder of their own and compare its entries, file kinds, modes and contents around those calls.
 * One parameterised test runs open, write, discard and then open, write, commit over a table of
 * starting paths. Checks that need another user or a process exit run in a forked child, which
 * reports through its exit status.
 */
#include "Src/OSLib/OutputFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/qzout.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        // The chmod comes first because a test may leave a folder at mode 0555, and an ordinary
        // user can't remove entries from such a folder.
        std::string cmd = "chmod -R u+w '" + dir_ + "' && rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string Path(const std::string &rel) const { return dir_ + "/" + rel; }
    void Write(const std::string &rel, const std::string &data, mode_t mode = 0644)
    {
        int fd = open(Path(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
        close(fd);
        // open cuts the mode by the umask and ignores it for a file that exists. Under umask 022 a
        // request for 0666 would give 0644, so chmod sets the exact bits that the tests compare
        // later.
        chmod(Path(rel).c_str(), mode);
    }
    std::string Read(const std::string &rel) const
    {
        std::string out;
        // Without O_NONBLOCK, opening a named pipe that has no writer would wait.
        int fd = open(Path(rel).c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return "<missing>";
        char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            out.append(buf, size_t(n));
        close(fd);
        return out;
    }
    // Sorted, because readdir gives names in no fixed order. A folder that can't be opened gives
    // an empty list.
    std::vector<std::string> Entries(const std::string &rel = "") const
    {
        std::vector<std::string> names;
        if (DIR *d = opendir(Path(rel).c_str())) {
            while (dirent *e = readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The kind of what sits at the path, links not followed.
    char Kind(const std::string &rel) const
    {
        struct stat st;
        if (lstat(Path(rel).c_str(), &st) != 0)
            return '-';
        return S_ISLNK(st.st_mode) ? 'l' : S_ISFIFO(st.st_mode) ? 'p' : S_ISREG(st.st_mode) ? 'f' : '?';
    }
    // Follows links, unlike Kind, and gives 0 when nothing is there.
    mode_t Mode(const std::string &rel) const
    {
        struct stat st;
        return stat(Path(rel).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // The mask can be read only by setting it, so it is zero for a moment; no other thread should
    // create files between the two calls.
    static mode_t Umask()
    {
        mode_t mask = umask(0);
        umask(mask);
        return mask;
    }
    std::string dir_;
};

// What sits at the output path before the run, and what a committed and a
// discarded output leave there. "target" is the file a link names.
struct PathCase {
    const char *name;
    char kind;  // '-' nothing, 'f' a file (mode 0640), 'l' a link to target, 'd' a dangling link
};

const PathCase kPathCases[] = {
    {"nothing", '-'},
    {"an earlier file", 'f'},
    {"a link to an earlier file", 'l'},
    {"a link to nothing", 'd'},
};

class OutputPathTest : public OutputFileTest, public ::testing::WithParamInterface<PathCase> {
protected:
    void Prepare(char kind)
    {
        if (kind == 'f')
            Write("out", "earlier", 0640);
        if (kind == 'l')
            Write("target", "earlier", 0640);
        // For 'd' the link is made without its target, so a commit through it has to create
        // "target".
        if (kind == 'l' || kind == 'd') {
            ASSERT_EQ(symlink("target", Path("out").c_str()), 0);
        }
    }
    // The file that holds the output's bytes.
    static const char *Holder(char kind) { return kind == 'l' || kind == 'd' ? "target" : "out"; }
};

TEST_P(OutputPathTest, CommitWritesTheFileAndDiscardLeavesThePath)
{
    const PathCase &c = GetParam();
    Prepare(c.kind);
    std::vector<std::string> before = Entries();

    OSOutputFile out;
    ASSERT_EQ(OS_OpenOutput(Path("out").c_str(), 0, &out), 0);
    ASSERT_EQ(OS_WriteFully(out.fd, "new bytes", 9), 0);
    // Until the commit the path shows nothing of the new bytes.
    EXPECT_EQ(Read("out"), c.kind == 'f' || c.kind == 'l' ? "earlier" : "<missing>");
    // The discard runs before the commit pass, so the second open starts from the same untouched
    // path, and the same record is used again.
    OS_DiscardOutput(&out);
    EXPECT_EQ(Entries(), before) << "a discarded output leaves the folder as it was";
    EXPECT_EQ(Read("out"), c.kind == 'f' || c.kind == 'l' ? "earlier" : "<missing>");

    ASSERT_EQ(OS_OpenOutput(Path("out").c_str(), 0, &out), 0);
    ASSERT_EQ(OS_WriteFully(out.fd, "new bytes", 9), 0);
    ASSERT_EQ(OS_CommitOutput(&out), 0);
    EXPECT_EQ(Read("out"), "new bytes");
    EXPECT_EQ(Kind("out"), c.kind == 'l' || c.kind == 'd' ? 'l' : 'f') << "a link stays a link";
    // A replaced file keeps its mode; a new one gets the usual one.
    EXPECT_EQ(Mode(Holder(c.kind)), c.kind == 'f' || c.kind == 'l' ? mode_t(0640) : (0666 & ~Umask()));
    // The listing changes for two kinds. From nothing, "out" appears; from a dangling link,
    // "target" appears beside it. The other two start with their final names already there.
    std::vector<std::string> after = before;
    if (c.kind == '-')
        after = {"out"};
    if (c.kind == 'd')
        after = {"out", "target"};
    EXPECT_EQ(Entries(), after) << "no staging file is left";
}

// Test names may hold letters, digits and underscores but no spaces, so "a link to nothing"
// becomes "a_link_to_nothing".
INSTANTIATE_TEST_SUITE_P(Cases, OutputPathTest, ::testing::ValuesIn(kPathCases), [](const auto &info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

// A named pipe is opened only at the commit: a discarded output never
// touches it (nor waits for a reader), a committed one reaches the reader.
TEST_F(OutputFileTest, APipeIsWrittenOnlyAtTheCommitAndNeverRemoved)
{
    ASSERT_EQ(mkfifo(Path("p").c_str(), 0644), 0);
    OSOutputFile out;
    ASSERT_EQ(OS_OpenOutput(Path("p").c_str(), 0, &out), 0);
    // No reader exists yet, so this write succeeds only if the bytes go somewhere other than the
    // pipe.
    ASSERT_EQ(OS_WriteFully(out.fd, "bytes", 5), 0);
    OS_DiscardOutput(&out);
    EXPECT_EQ(Kind("p"), 'p');

    std::string got;
    // Opening a pipe for reading waits for a writer, so it happens in a second thread while this
    // one commits. The join before looking at the result makes reading the string from this thread
    // well defined.
    std::thread reader([&] {
        int fd = open(Path("p").c_str(), O_RDONLY);
        char buf[64];
        for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
            got.append(buf, size_t(n));
        if (fd >= 0)
            close(fd);
    });
    ASSERT_EQ(OS_OpenOutput(Path("p").c_str(), 0, &out), 0);
    ASSERT_EQ(OS_WriteFully(out.fd, "bytes", 5), 0);
    EXPECT_EQ(OS_CommitOutput(&out), 0);
    reader.join();
    EXPECT_EQ(got, "bytes");
    EXPECT_EQ(Kind("p"), 'p');
    EXPECT_EQ(Entries(), std::vector<std::string>{"p"});
}

TEST_F(OutputFileTest, TheWriterMayReadSeekAndRewriteTheStagedBytes)
{
    // A pipe can't seek, so the second round shows that its bytes are staged in something that
    // can. Writing "XY" at offset 2 of "abcdef" gives "abXYef".
    for (const char *at : {"file", "pipe"}) {
        SCOPED_TRACE(at);
        bool pipe = std::strcmp(at, "pipe") == 0;
        if (pipe) {
            ASSERT_EQ(mkfifo(Path("p").c_str(), 0644), 0);
        }
        OSOutputFile out;
        ASSERT_EQ(OS_OpenOutput(Path(pipe ? "p" : "f").c_str(), 0, &out), 0);
        ASSERT_EQ(OS_WriteFully(out.fd, "abcdef", 6), 0);
        ASSERT_EQ(pwrite(out.fd, "XY", 2, 2), 2);
        char back[6];
        ASSERT_EQ(pread(out.fd, back, 6, 0), 6);
        EXPECT_EQ(std::string(back, 6), "abXYef");
        OS_DiscardOutput(&out);
    }
}

TEST_F(OutputFileTest, AppendingKeepsWhatTheOutputHeld)
{
    Write("log", "one\n");
    OSOutputFile out;
    ASSERT_EQ(OS_OpenOutput(Path("log").c_str(), kOSOutputAppend, &out), 0);
    ASSERT_EQ(OS_WriteFully(out.fd, "dropped\n", 8), 0);
    OS_DiscardOutput(&out);
    EXPECT_EQ(Read("log"), "one\n");
    ASSERT_EQ(OS_WriteOutputFile(Path("log").c_str(), "two\n", 4, kOSOutputAppend), 0);
    EXPECT_EQ(Read("log"), "one\ntwo\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"log"});
    // Appending to a path that holds nothing creates the file.
    ASSERT_EQ(OS_WriteOutputFile(Path("new").c_str(), "one\n", 4, kOSOutputAppend), 0);
    EXPECT_EQ(Read("new"), "one\n");
}

TEST_F(OutputFileTest, PathsThatCannotBeOutputsAreRefused)
{
    ASSERT_EQ(mkdir(Path("d").c_str(), 0755), 0);
    // The link names itself, so following it can't end and the system reports ELOOP.
    ASSERT_EQ(symlink("loop", Path("loop").c_str()), 0);
    struct Row {
        std::string path;
        int error;
    } rows[] = {
        {Path("d"), EISDIR},
        {Path("missing/out"), ENOENT},
        {Path("loop"), ELOOP},
        {"", ENOENT},
    };
    for (const Row &row : rows) {
        OSOutputFile out;
        EXPECT_EQ(OS_OpenOutput(row.path.c_str(), 0, &out), row.error) << row.path;
        // A refused open must leave -1 in the record, not a descriptor number that a caller could
        // take for a live one.
        EXPECT_EQ(out.fd, -1);
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"d", "loop"}));
}

// A folder the user may not write to: no new file can be made there, but a
// file there that the user may write is written in place. Root may write
// anywhere, so the child runs as nobody.
TEST_F(OutputFileTest, AFolderWithoutWritePermission)
{
    // mkdtemp makes the folder with mode 0700, which would keep the child, running as another
    // user, from reaching "ro" at all.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("ro").c_str(), 0755), 0);
    Write("ro/mine", "earlier", 0666);
    ASSERT_EQ(chmod(Path("ro").c_str(), 0555), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because after giving up root the process may no longer
        // change it. The exit codes differ by step, so the status seen by the parent tells where
        // the child stopped.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        OSOutputFile out;
        if (OS_OpenOutput(Path("ro/new").c_str(), 0, &out) != EACCES)
            _exit(11);
        // A failed write leaves the file in place as it was.
        if (OS_OpenOutput(Path("ro/mine").c_str(), 0, &out) != 0 || OS_WriteFully(out.fd, "dropped", 7) != 0)
            _exit(12);
        OS_DiscardOutput(&out);
        if (Read("ro/mine") != "earlier")
            _exit(13);
        if (OS_WriteOutputFile(Path("ro/mine").c_str(), "new", 3, 0) != 0)
            _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read("ro/mine"), "new");
    // Writing in place keeps the file's own mode.
    EXPECT_EQ(Mode("ro/mine"), mode_t(0666));
    EXPECT_EQ(Entries("ro"), std::vector<std::string>{"mine"});
}

// A run that ends while an output is open leaves no staging file.
TEST_F(OutputFileTest, StagingFilesGoWhenTheProgramExits)
{
    Write("out", "earlier");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OSOutputFile out;
        if (OS_OpenOutput(Path("out").c_str(), 0, &out) != 0)
            _exit(2);
        OS_WriteFully(out.fd, "half", 4);
        // std::exit runs the registered exit handlers, which _exit would skip, so cleanup at exit
        // gets its turn here.
        std::exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Entries(), std::vector<std::string>{"out"});
    EXPECT_EQ(Read("out"), "earlier");
}

TEST_F(OutputFileTest, OnlyRegularFilesAreRemoved)
{
    Write("file", "x");
    ASSERT_EQ(symlink("file", Path("link").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
    // The link is refused although it leads to a regular file, so the check has to look at the
    // link itself.
    EXPECT_EQ(OS_RemoveOwnFile(Path("link").c_str()), EPERM);
    EXPECT_EQ(OS_RemoveOwnFile(Path("pipe").c_str()), EPERM);
    EXPECT_EQ(OS_RemoveOwnFile(Path("missing").c_str()), ENOENT);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"file", "link", "pipe"}));
    EXPECT_EQ(OS_RemoveOwnFile(Path("file").c_str()), 0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link", "pipe"}));
}

}  // namespace
