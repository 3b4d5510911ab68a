// The archive writer and the import-library builder: the layout of both
// linker members and of member headers, and which members and index
// symbols an export list gives.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/FrontEnd/Common/PoolFixture.h"

#include "BackEnd/x86/Linker/LinkLib.h"
#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/LinkSYM.h"
#include "BackEnd/x86/Linker/Linki86.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "tests/Src/Library/FakeFramework.h"

namespace {

void OutOfMemory() { std::abort(); }

// The bytes go through uint8_t first, because a char of 0x80 or more can be negative and would
// spread sign bits over the result. The index is not checked, so at + 3 must lie inside the
// string.
uint32_t BE32(const std::string &s, size_t at)
{
    auto b = [&](size_t i) { return uint32_t(uint8_t(s[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

uint32_t LE32(const std::string &s, size_t at)
{
    auto b = [&](size_t i) { return uint32_t(uint8_t(s[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

// An object with one symbol table of external definitions.
std::vector<uint8_t> Object(const std::vector<std::string> &names, size_t padding = 0)
{
    // A COFF header is 20 bytes. The padding sits between it and the symbol table, so a caller can
    // make the object's size odd: names "_f" and "_g" with padding 1 give 20 + 1 + 2 * 18 + 4 = 61
    // bytes.
    std::vector<uint8_t> o(20 + padding, 0);
    o[0] = 0x4C;
    o[1] = 0x01;
    uint32_t table = uint32_t(o.size());
    // One byte each is written for the table's offset and the symbol count, so 20 + padding and
    // names.size() must both stay below 256.
    o[8] = uint8_t(table);
    o[12] = uint8_t(names.size());
    std::string strings;
    for (const std::string &n : names) {
        uint8_t record[18] = {};
        if (n.size() <= 8)
            std::memcpy(record, n.data(), n.size());
        else {
            // A name over 8 characters leaves the first four bytes zero and puts a string table
            // offset in the next four. Offsets count from the table's length word, so the first
            // long name is at 4.
            uint32_t offset = uint32_t(4 + strings.size());
            std::memcpy(record + 4, &offset, 4);
            strings += n + '\0';
        }
        record[12] = 1;  // section 1
        record[16] = 2;  // external
        o.insert(o.end(), record, record + 18);
    }
    // The length word counts itself, so an object without long names ends in the value 4.
    uint32_t length = uint32_t(4 + strings.size());
    for (int i = 0; i < 4; i++)
        o.push_back(uint8_t(length >> (8 * i)));
    o.insert(o.end(), strings.begin(), strings.end());
    return o;
}

// Gives each test fresh pools, a name table, linker modules and an archive writer, plus an output
// path of its own.
class LinkLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KXSetCurrentPluginContext(fake_.Context());
        StartSupportForTest(SupportBuild::Linker);
        ASSERT_EQ(Mem_InitPools(OutOfMemory), 0);
        NameTable_Init();
        // The settings are global, so they are zeroed before the modules start and nothing set by
        // an earlier test carries over.
        std::memset(&gLinkSettings, 0, sizeof gLinkSettings);
        Linker_InitModules();
        LinkLib_InitArchive();
        // The process number keeps test processes that run at the same time from writing the same
        // file.
        path_ = testing::TempDir() + "linklib_" + std::to_string(getpid()) + ".lib";
    }
    void TearDown() override
    {
        std::remove(path_.c_str());
        // Teardown runs against the order of SetUp: the writer and the modules are cleared while
        // the pools still exist.
        LinkLib_ClearWriter();
        Linker_TermModules();
        Mem_FreeAllPools();
        SupportBuild_Stop();
        KXClearCurrentPluginContext();
    }
    std::string Written()
    {
        // The file is read back only after the outputs are finished. The checks are EXPECT because
        // ASSERT needs a function that returns void; a file that cannot be opened gives an empty
        // string.
        EXPECT_TRUE(LinkLib_WriteArchive(path_.c_str()));
        EXPECT_TRUE(LinkUtil_FinishOutputs(true));
        std::string s;
        if (FILE *f = std::fopen(path_.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                s.append(buffer, n);
            std::fclose(f);
        }
        return s;
    }
    FakeFramework fake_;
    std::string path_;
};

TEST_F(LinkLibTest, LinkerMembersLongNamesAndEvenOffsets)
{
    // The padding makes this object 61 bytes long, so the second member reaches an even offset
    // only if the writer adds a byte between them.
    auto a = Object({"_f", "_g"}, 1);
    auto b = Object({"_a_rather_long_symbol", "_f"});
    ASSERT_TRUE(AddObjectModuleToLib("a.obj", a.data(), uint32_t(a.size())));
    ASSERT_TRUE(AddObjectModuleToLib("twenty_one_chars.obj", b.data(), uint32_t(b.size())));
    std::string s = Written();
    ASSERT_EQ(s.substr(0, 8), "!<arch>\n");
    // First linker member: 3 symbols (_f once, for the first member), big-endian.
    EXPECT_EQ(s.substr(8, 16), "/               ");
    size_t first = 8 + 60;
    // The member holds the count, one offset per symbol and then the names: 4 + 3 * 4 + 28 = 44
    // bytes. The names thus start at first + 16.
    ASSERT_EQ(BE32(s, first), 3u);
    uint32_t memberA = BE32(s, first + 4), memberB = BE32(s, first + 12);
    EXPECT_EQ(BE32(s, first + 8), memberA);
    EXPECT_EQ(s.substr(first + 16, 28), std::string("_f\0_g\0_a_rather_long_symbol\0", 28));
    // Both members start at even offsets behind their headers.
    EXPECT_EQ(memberA % 2, 0u);
    EXPECT_EQ(memberB % 2, 0u);
    EXPECT_EQ(s.substr(memberA, 16), "a.obj/          ");
    // A 20-character name does not fit the 16-byte field, so the field holds "/" and the name's
    // offset in the "//" member, here 0.
    EXPECT_EQ(s.substr(memberB, 16), "/0              ");
    EXPECT_EQ(s.substr(memberA + 58, 2), "`\n");
    EXPECT_EQ(s.substr(memberA + 60, a.size()), std::string(a.begin(), a.end()));
    // Second linker member: little-endian, symbols sorted, member numbers.
    size_t firstSize = std::strtoul(s.substr(8 + 48, 10).c_str(), nullptr, 10);
    // The decimal size field leaves out the padding byte, so an odd size needs one more. Here it
    // is 68 + 44 + 0 + 60 = 172.
    size_t second = first + firstSize + (firstSize & 1) + 60;
    EXPECT_EQ(s.substr(second - 60, 16), "/               ");
    EXPECT_EQ(LE32(s, second), 2u);
    EXPECT_EQ(LE32(s, second + 4), memberA);
    EXPECT_EQ(LE32(s, second + 8), memberB);
    EXPECT_EQ(LE32(s, second + 12), 3u);
    // The numbers are 16-bit and count members from 1, in the order of the sorted names: the long
    // symbol is in member 2, the other two in member 1.
    EXPECT_EQ(s.substr(second + 16, 6), std::string("\x02\0\x01\0\x01\0", 6));  // _a_..., _f, _g
    EXPECT_NE(s.find(std::string("//              ")), std::string::npos);
    EXPECT_NE(s.find(std::string("twenty_one_chars.obj\0", 21)), std::string::npos);
}

TEST_F(LinkLibTest, ShortImportMembersIndexTheirNames)
{
    std::vector<uint8_t> m = {0, 0, 0xFF, 0xFF, 0, 0, 0x4C, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    std::string tail = std::string("_v\0X.DLL\0", 9);
    // The header's size field covers the two strings behind it: "_v" and "X.DLL" with their NULs
    // are 9 bytes.
    m[12] = uint8_t(tail.size());
    m.insert(m.end(), tail.begin(), tail.end());
    ASSERT_TRUE(AddObjectModuleToLib("X.DLL", m.data(), uint32_t(m.size())));
    std::string s = Written();
    EXPECT_NE(s.find(std::string("__imp__v\0", 9)), std::string::npos);
    EXPECT_EQ(BE32(s, 68), 1u);  // a data import: only the __imp_ form
    m[6] = 0x64;                 // another machine
    EXPECT_FALSE(AddObjectModuleToLib("Y.DLL", m.data(), uint32_t(m.size())));
}

TEST_F(LinkLibTest, ImportLibraryMembersAndIndex)
{
    // The three flags are told apart by one export each: the first marks "v" as data, the second
    // goes with ordinal 7, and the third makes "hidden" private.
    LinkSYM_AddExport("foo", "_foo", 0, false, false, false);
    LinkSYM_AddExport("v", "_v", 0, true, false, false);
    LinkSYM_AddExport("hidden", "_hidden", 0, false, false, true);
    LinkSYM_AddExport("byOrdinal", "_byOrdinal", 7, false, true, false);
    // Both member formats must give the same index. The second round builds from the same export
    // list and writes over the same file.
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        ASSERT_TRUE(LinkLib_BuildImportLibrary("/out/X.DLL", path_.c_str(), gLinkExports, compact));
        ASSERT_TRUE(LinkUtil_FinishOutputs(true));
        std::string s;
        if (FILE *f = std::fopen(path_.c_str(), "rb")) {
            char buffer[8192];
            // A single read is enough only while the library stays within 8192 bytes.
            s.append(buffer, std::fread(buffer, 1, sizeof buffer, f));
            std::fclose(f);
        }
        // Three fixed members, then one per export but the private one.
        EXPECT_EQ(LE32(s, 8 + 60 + std::strtoul(s.substr(56, 10).c_str(), nullptr, 10) +
                              (std::strtoul(s.substr(56, 10).c_str(), nullptr, 10) & 1) + 60),
                  6u);
        for (const char *name : {"__IMPORT_DESCRIPTOR_X", "__NULL_IMPORT_DESCRIPTOR", "\x7FX_NULL_THUNK_DATA",
                                 "__imp__foo", "_foo", "__imp__v", "__imp__byOrdinal", "_byOrdinal"})
            EXPECT_NE(s.find(std::string(name) + '\0'), std::string::npos) << name;
        // Three symbols come from the fixed members, two each from foo and byOrdinal, and one from
        // v: 3 + 2 + 2 + 1 = 8.
        EXPECT_EQ(BE32(s, 68), 8u);  // the data export has no plain name in the index
        EXPECT_EQ(s.find("_hidden"), std::string::npos);
    }
}

}  // namespace
