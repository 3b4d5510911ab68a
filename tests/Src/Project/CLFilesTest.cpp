/*
 * Checks the linked list of project files and the list of virtual files through their C functions.
 * The file tests insert at chosen positions and then compare two views of the same files: list
 * order, read by following `next`, and file number, read by lookup. Files handed to a list are
 * released when it is terminated, so the tests free none of them. Misuse cases run in a child
 * process, because each is expected to end it.
 */
#include "Src/Project/CLFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Src/MacEmul/Memory.h"

namespace {

struct FilesFixture : ::testing::Test {
    Files files{};
    void SetUp() override { Files_Initialize(&files); }
    void TearDown() override { Files_Terminate(&files); }

    // Follows the `next` pointers instead of asking by number, so the result does not depend on
    // the number map behind Files_GetFile. An empty list gives an empty vector.
    std::vector<int32_t> ListOrder() const
    {
        std::vector<int32_t> order;
        for (File *f = files.files; f; f = f->next)
            order.push_back(f->filenum);
        return order;
    }
};

struct InsertCase {
    const char *name;
    std::vector<int32_t> positions;  // one insertion per entry
    std::vector<int32_t> listOrder;  // file numbers in list order afterwards
};

class FilesInsertTest : public FilesFixture, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(FilesInsertTest, ListOrderAndNumbering)
{
    const InsertCase &c = GetParam();
    std::vector<File *> inserted;
    for (int32_t pos : c.positions) {
        File *f = File_New();
        inserted.push_back(f);
        EXPECT_EQ(Files_InsertFile(&files, f, pos), 1);
    }
    EXPECT_EQ(ListOrder(), c.listOrder);
    ASSERT_EQ(Files_Count(&files), static_cast<int32_t>(c.positions.size()));
    // Lookups by number answer the file inserted n-th whatever its place.
    for (size_t n = 0; n < inserted.size(); n++)
        EXPECT_EQ(Files_GetFile(&files, static_cast<int32_t>(n)), inserted[n]);
    EXPECT_EQ(Files_GetFile(&files, Files_Count(&files)), nullptr);
}

// A position below zero acts as 0 and one past the end appends. Middle, traced: file 0 gives {0},
// file 1 at 1 gives {0, 1}, file 2 at 1 gives {0, 2, 1}, and file 3 at 2 gives {0, 2, 3, 1}.
INSTANTIATE_TEST_SUITE_P(Positions, FilesInsertTest,
                         ::testing::Values(InsertCase{"ThreeAtHead", {0, 0, 0}, {2, 1, 0}},
                                           InsertCase{"Appends", {0, 1, 2}, {0, 1, 2}},
                                           InsertCase{"NegativeIsHead", {0, 0, -7}, {2, 1, 0}},
                                           InsertCase{"BeyondCountIsEnd", {0, 99, 99}, {0, 1, 2}},
                                           InsertCase{"Middle", {0, 1, 1, 2}, {0, 2, 3, 1}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FilesFixture, MapIsRebuiltAfterEveryInsertion)
{
    File *a = File_New();
    Files_AddFile(&files, a);
    // This lookup makes the list build its number map while it holds one file. If the next
    // insertion left that map in place, number 1 would still answer null below.
    EXPECT_EQ(Files_GetFile(&files, 0), a);
    EXPECT_EQ(Files_GetFile(&files, 1), nullptr);
    File *b = File_New();
    Files_InsertFile(&files, b, 0);
    EXPECT_EQ(Files_GetFile(&files, 1), b);
    EXPECT_EQ(Files_GetFile(&files, 0), a);
    EXPECT_EQ(files.files, b);
}

TEST_F(FilesFixture, EmptyListAnswersNull)
{
    EXPECT_EQ(Files_GetFile(&files, 0), nullptr);
    EXPECT_EQ(Files_Count(&files), 0);
}

TEST_F(FilesFixture, FindFileAnswersFirstInListOrder)
{
    File *a = File_New();
    File *b = File_New();
    File *c = File_New();
    std::strcpy(a->srcfss.path.s, "/src/");
    std::strcpy(a->srcfss.name.s, "a.c");
    // Copying the whole spec gives a and b equal paths and names, so the search has two matches to
    // choose from. The list becomes b, a, c with the numbers 1, 0, 2, which tells list order from
    // number order.
    b->srcfss = a->srcfss;
    std::strcpy(c->srcfss.path.s, "/src/");
    std::strcpy(c->srcfss.name.s, "c.c");
    Files_AddFile(&files, a);
    Files_InsertFile(&files, b, 0);  // b is first in the list, a first by number
    Files_AddFile(&files, c);
    EXPECT_EQ(Files_FindFile(&files, &a->srcfss), b);
    EXPECT_EQ(Files_FindFile(&files, &c->srcfss), c);
    // Differs from a's spec only in the case of one letter, so a match here would mean that names
    // are compared without regard to case.
    OSSpec other{};
    std::strcpy(other.path.s, "/src/");
    std::strcpy(other.name.s, "A.c");
    EXPECT_EQ(Files_FindFile(&files, &other), nullptr);
}

// Makes an OSHandle that is itself on the heap, so that a File can take over both the structure
// and its data. The size leaves out the terminating zero: "text" gives 4 bytes.
OSHandle *NewPlainHandle(const char *text)
{
    auto *h = static_cast<OSHandle *>(std::calloc(1, sizeof(OSHandle)));
    OS_NewHandle(static_cast<uint32_t>(std::strlen(text)), h);
    std::memcpy(h->data, text, std::strlen(text));
    return h;
}

// The sanitizer build catches a handle that the list leaks or frees wrongly.
TEST(FilesTerminate, FreesEveryHandedOverHandle)
{
    Files files;
    Files_Initialize(&files);
    File *f = File_New();
    f->textdata = NewPlainHandle("text");
    Handle mh = NewHandle(16);
    ASSERT_NE(mh, nullptr);
    // This OSHandle comes from a handle made by NewHandle, while the other two structures were
    // allocated on their own by NewPlainHandle. Terminating the list has to release both kinds
    // correctly.
    f->objectdata = MacHandle_GetOSHandle(mh);
    f->browsedata = NewPlainHandle("browse");
    Files_AddFile(&files, f);
    Files_AddFile(&files, File_New());
    Files_GetFile(&files, 1);  // build the map so that it is freed too
    EXPECT_EQ(Files_Terminate(&files), 1);
    EXPECT_EQ(files.files, nullptr);
    EXPECT_EQ(Files_Count(&files), 0);
}

struct MisuseCase {
    const char *name;
    void (*run)();
    // Regular expression searched for in the child's error output, so the parentheses and stars of
    // the assertion text are escaped.
    const char *pattern;
};

class FilesMisuseTest : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(FilesMisuseTest, IsFatalAssertionNamingTheModule) { EXPECT_DEATH(GetParam().run(), GetParam().pattern); }

INSTANTIATE_TEST_SUITE_P(Cases, FilesMisuseTest,
                         ::testing::Values(MisuseCase{"NegativeFileNumber",
                                                      [] {
                                                          Files l;
                                                          Files_Initialize(&l);
                                                          Files_GetFile(&l, -1);
                                                      },
                                                      "Src/Project/CLFiles.*Files_GetFile.*filenum >= 0"},
                                           MisuseCase{"NullListAdd", [] { Files_AddFile(nullptr, File_New()); },
                                                      "Src/Project/CLFiles.*this != \\(\\(void \\*\\)0\\)"},
                                           MisuseCase{"NullFileInsert",
                                                      [] {
                                                          Files l;
                                                          Files_Initialize(&l);
                                                          Files_InsertFile(&l, nullptr, 0);
                                                      },
                                                      "Src/Project/CLFiles.*file != \\(\\(void \\*\\)0\\)"},
                                           MisuseCase{"NullListGet", [] { Files_GetFile(nullptr, 0); },
                                                      "Src/Project/CLFiles.*this != \\(\\(void \\*\\)0\\)"},
                                           MisuseCase{"NumberAtOrAboveCount",
                                                      [] {
                                                          Files l;
                                                          Files_Initialize(&l);
                                                          File *f = File_New();
                                                          Files_AddFile(&l, f);
                                                          Files_AddFile(&l, File_New());
                                                          f->filenum = 2;  // corrupt: not below the count
                                                          // The number asked for is valid; what fails is the
                                                          // check of a listed file's stored number against the
                                                          // count. With two files only 0 and 1 are allowed, so
                                                          // 2 is fatal.
                                                          Files_GetFile(&l, 0);
                                                      },
                                                      "Src/Project/CLFiles.*file->filenum < this->fileCount"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct VFileTextCase {
    const char *name;
    std::string in;
    std::string out;
};

class VFileTextTest : public ::testing::TestWithParam<VFileTextCase> {};

TEST_P(VFileTextTest, LineFeedsBecomeCarriageReturns)
{
    const VFileTextCase &c = GetParam();
    OSHandle text;
    ASSERT_EQ(OS_NewHandle(static_cast<uint32_t>(c.in.size()), &text), 0);
    // An empty text may come without a data block, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (!c.in.empty())
        std::memcpy(text.data, c.in.data(), c.in.size());
    VFile *vf = VFile_New("a.h", &text);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(std::string(static_cast<char *>(vf->data.data), vf->data.size), c.out);
    // The plug-in's own text is left as it was.
    EXPECT_EQ(std::string(static_cast<char *>(text.data), text.size), c.in);
    // vf holds its own converted copy, so the source handle can go before vf is even put in a
    // list.
    OS_FreeHandle(&text);
    VFile *list;
    VFiles_Initialize(&list);
    VFiles_AddFile(&list, vf);
    VFiles_Terminate(&list);
    EXPECT_EQ(list, nullptr);
}

// A line feed becomes a carriage return unless a carriage return stands before it in the input: in
// "x\r\ny\nz" the first stays and the second changes. The input decides, not the converted output:
// in "a\n\n\nb" the second line feed would otherwise follow a new carriage return and be kept. The
// length never changes in these cases.
INSTANTIATE_TEST_SUITE_P(Texts, VFileTextTest,
                         ::testing::Values(VFileTextCase{"MixedEnds", "x\r\ny\nz", "x\r\ny\rz"},
                                           VFileTextCase{"LeadingLineFeed", "\nx", "\rx"},
                                           VFileTextCase{"RunOfLineFeeds", "a\n\n\nb", "a\r\r\rb"},
                                           VFileTextCase{"LoneCarriageReturnsStay", "a\rb\r", "a\rb\r"},
                                           VFileTextCase{"CrLfPairsStay", "\r\n\r\n", "\r\n\r\n"},
                                           VFileTextCase{"Empty", "", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(VFiles, FoundByExactNameInCreationOrder)
{
    OSHandle text;
    ASSERT_EQ(OS_NewHandle(1, &text), 0);
    static_cast<char *>(text.data)[0] = 'x';
    VFile *list;
    VFiles_Initialize(&list);
    VFile *first = VFile_New("a.h", &text);
    VFile *second = VFile_New("a.h", &text);
    VFile *longName = VFile_New("abcdefghijklmnopqrstuvwxyz0123456789.h", &text);
    ASSERT_TRUE(first && second && longName);
    VFiles_AddFile(&list, first);
    VFiles_AddFile(&list, second);
    VFiles_AddFile(&list, longName);
    EXPECT_EQ(VFiles_FindFile(list, "a.h"), first);
    EXPECT_EQ(VFiles_FindFile(list, "A.h"), nullptr);
    EXPECT_EQ(VFiles_FindFile(list, "b.h"), nullptr);
    // The 38-character name is cut to 31, and the lookup below finds the entry by that cut form.
    EXPECT_STREQ(longName->displayName, "abcdefghijklmnopqrstuvwxyz01234");
    EXPECT_EQ(VFiles_FindFile(list, "abcdefghijklmnopqrstuvwxyz01234"), longName);
    EXPECT_EQ(first->next, second);
    VFiles_Terminate(&list);
    OS_FreeHandle(&text);
}

}  // namespace
