/*
 * Checks how a file type is found from leading bytes, from a file on disk and from its resource
 * side file, and how setting a type changes the permission bits. The mapping tables below are
 * registered in chains that are searched in order, so the order of entries and of registration
 * decides the results. A null chain argument means the process-wide default chain, which is also
 * the one the lookups by data use. Cases therefore run in child processes, where their
 * registrations vanish on exit.
 */
#include "Src/OSLib/MacFileTypes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/Src/MacEmul/ForkImage.h"

using namespace forktest;

namespace {

// The default mapping chain is process-wide and only grows, so each case
// that registers mappings runs in a child process of its own.
// Runs `body` in a child process of its own; the test fails unless the
// child's checks pass and its standard error matches `stderrPattern`.
template <class Body> void InChild(const char *stderrPattern, Body body)
{
    // The body returns before std::exit is called, so its locals, such as a TempDir, are
    // destroyed; std::exit by itself would not unwind them. An empty pattern matches whatever the
    // child writes to standard error.
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), stderrPattern);
}

// The first match wins, so the four-byte magic must stand before the two-byte one that is its
// prefix. COF2 can't be reached by data but is still found by type, where its executable flag, the
// fourth field, counts.
const FileTypeMapping kObjMappings[] = {
    {FourCC("NUL "), nullptr, 0, 0, nullptr},  // no magic: never matches
    {FourCC("LONG"), "\x4c\x01\x02\x03", 4, 0, nullptr},
    {FourCC("COFF"), "\x4c\x01", 2, 0, nullptr},
    {FourCC("COF2"), "\x4c\x01", 2, 1, nullptr},  // shadowed by the entry before
};
const FileTypeMappingList kObjList = {4, kObjMappings};

const FileTypeMapping kExeMappings[] = {
    {FourCC("MZap"), "MZ", 2, 1, "application/x-msdownload"},
    {FourCC("COFF"), "\x4c", 1, 1, nullptr},
};
const FileTypeMappingList kExeList = {2, kExeMappings};

// A magic of length 0 with a non-null pointer matches whatever data it is given, even none, unlike
// the null magic in kObjMappings. Registered before other lists it would hide them.
const FileTypeMapping kAnyMapping[] = {{FourCC("ANY "), "", 0, 0, nullptr}};
const FileTypeMappingList kAnyList = {1, kAnyMapping};

uint32_t TypeOfData(const std::string &bytes)
{
    // The nonzero start value exposes a lookup that finds nothing but leaves the output untouched:
    // found would be 0 while type is not, and the comparison below fails. A miss must therefore
    // store 0.
    uint32_t type = 0xDEADBEEF;
    int found = OS_GetMacFileTypeFromData(bytes.data(), uint32_t(bytes.size()), &type);
    EXPECT_EQ(found != 0, type != 0);
    return type;
}

// The lists of a chain, in order.
std::vector<const FileTypeMappingList *> ListsOf(const OSFileTypeMappings *chain)
{
    std::vector<const FileTypeMappingList *> lists;
    for (; chain; chain = chain->next)
        lists.push_back(chain->mappingList);
    return lists;
}

uint32_t TypeOfFile(const std::string &path)
{
    OSSpec spec;
    EXPECT_EQ(OS_MakeSpec(path.c_str(), &spec, nullptr), 0);
    uint32_t type = 0;
    EXPECT_EQ(OS_GetMacFileType(&spec, &type), 0);
    return type;
}

TEST(MacFileTypesTest, TypeByMagicInRegistrationOrder)
{
    InChild("", [&] {
        EXPECT_EQ(TypeOfData("\x4c\x01"), 0u);
        OS_AddFileTypeMappingList(nullptr, &kObjList);
        OS_AddFileTypeMappingList(nullptr, &kExeList);
        EXPECT_EQ(TypeOfData(std::string("\x4c\x01\x02\x03rest", 8)), FourCC("LONG"));
        // Three bytes are too few for the four-byte LONG magic, so the search goes on to COFF.
        EXPECT_EQ(TypeOfData(std::string("\x4c\x01\x02", 3)), FourCC("COFF"));
        EXPECT_EQ(TypeOfData("\x4c\x02"), FourCC("COFF"));  // the second list's one-byte magic
        EXPECT_EQ(TypeOfData("MZ\x90"), FourCC("MZap"));
        EXPECT_EQ(TypeOfData("M"), 0u);  // shorter than the magic
        EXPECT_EQ(TypeOfData("hello"), 0u);
        OS_AddFileTypeMappingList(nullptr, &kAnyList);
        EXPECT_EQ(TypeOfData("hello"), FourCC("ANY "));
        EXPECT_EQ(TypeOfData(""), FourCC("ANY "));
    });
}

TEST(MacFileTypesTest, OwnChainLeavesTheDefaultAlone)
{
    InChild("", [&] {
        static OSFileTypeMappings *chain = nullptr;  // the chain is never freed
        OS_AddFileTypeMappingList(&chain, &kObjList);
        OS_AddFileTypeMappingList(&chain, &kExeList);
        EXPECT_EQ(ListsOf(chain), (std::vector<const FileTypeMappingList *>{&kObjList, &kExeList}));
        // "MZ" is in kExeList, but that list went into the private chain only, so the default
        // chain still has no match.
        EXPECT_EQ(TypeOfData("MZ"), 0u);
    });
}

TEST(MacFileTypesTest, AListRegisteredAgainIsKeptOnce)
{
    InChild("", [&] {
        static OSFileTypeMappings *chain = nullptr;  // the chain is never freed
        // Repeated registration must neither add a link nor move one: after three rounds the chain
        // still holds two lists in their first order.
        for (int run = 0; run < 3; ++run) {
            OS_AddFileTypeMappingList(&chain, &kObjList);
            OS_AddFileTypeMappingList(&chain, &kExeList);
        }
        EXPECT_EQ(ListsOf(chain), (std::vector<const FileTypeMappingList *>{&kObjList, &kExeList}));
    });
}

TEST(MacFileTypesTest, TypeOfAFile)
{
    InChild("", [&] {
        OS_AddFileTypeMappingList(nullptr, &kExeList);
        TempDir dir;
        WriteFile(dir / "prog.exe", Bytes("MZ and more"));
        WriteFile(dir / "notes.txt", Bytes("just text"));
        WriteFile(dir / "empty", {});
        WriteFile(dir / "forked", Bytes("text"));
        WriteFile(dir / "emptyfork", Bytes("text"));
        std::filesystem::create_directory(dir.path() / "resource.frk");
        // A side file of the same name in resource.frk makes the type "rsrc", but only if it has
        // content; with an empty one the file counts as plain text. A missing file is reported as
        // TEXT too, without an error.
        WriteFile(dir / "resource.frk/forked", Bytes("fork"));
        WriteFile(dir / "resource.frk/emptyfork", {});
        EXPECT_EQ(TypeOfFile(dir / "prog.exe"), FourCC("MZap"));
        EXPECT_EQ(TypeOfFile(dir / "notes.txt"), FourCC("TEXT"));
        EXPECT_EQ(TypeOfFile(dir / "empty"), FourCC("TEXT"));
        EXPECT_EQ(TypeOfFile(dir / "missing"), FourCC("TEXT"));
        EXPECT_EQ(TypeOfFile(dir / "forked"), FourCC("rsrc"));
        EXPECT_EQ(TypeOfFile(dir / "emptyfork"), FourCC("TEXT"));
    });
}

TEST(MacFileTypesTest, TypeBecomesThePermissionMode)
{
    InChild("", [&] {
        OS_AddFileTypeMappingList(nullptr, &kObjList);
        OS_AddFileTypeMappingList(nullptr, &kExeList);
        // Fixes the mask so that the expected modes don't depend on the environment: 0777 without
        // 022 is 0755, and 0666 without 022 is 0644.
        mode_t mask = umask(022);
        TempDir dir;
        std::string path = dir / "out";
        WriteFile(path, {});
        OSSpec spec;
        ASSERT_EQ(OS_MakeSpec(path.c_str(), &spec, nullptr), 0);
        struct {
            uint32_t type;
            mode_t mode;
        } cases[] = {
            {FourCC("MZap"), 0755},
            {FourCC("COFF"), 0644},  // the first COFF entry is not executable
            {FourCC("COF2"), 0755},
            {FourCC("????"), 0644},
        };
        // The cases share one file, so their order matters: COFF must take away the execute bits
        // that MZap set, COF2 must bring them back, and the unknown type must clear them again.
        for (const auto &c : cases) {
            ASSERT_EQ(OS_SetMacFileType(&spec, FourCC("KXIE"), c.type), 0);
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, c.mode) << std::hex << c.type;
        }
        umask(mask);
    });
}

}  // namespace
