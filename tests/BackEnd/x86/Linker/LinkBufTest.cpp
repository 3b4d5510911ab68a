// The output buffers: bytes written in order, gaps filled with zeros, patches
// behind the buffered window, code padding, file alignment, and a file that
// cannot be created.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "BackEnd/x86/Linker/LinkBuf.h"
#include "BackEnd/x86/Linker/LinkEXE.h"
#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/Src/Library/FakeFramework.h"

namespace {

// A path that cannot be opened yields an empty vector, so a missing image shows up in the size
// assertion of the caller.
std::vector<uint8_t> ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LinkBufTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KXSetCurrentPluginContext(fake_.Context());
        StartSupportForTest(SupportBuild::Linker);
        ASSERT_EQ(Mem_InitPools([] { std::abort(); }), 0);
        NameTable_Init();
        // The request, the settings and linkError are globals shared by the tests in this process,
        // so the request and the error count start from zero here.
        std::memset(&gLinkerRequest, 0, sizeof gLinkerRequest);
        linkError = 0;
        path = ::testing::TempDir() + "linkbuf-test.bin";
    }
    void TearDown() override
    {
        std::remove(path.c_str());
        Mem_FreeAllPools();
        SupportBuild_Stop();
        KXClearCurrentPluginContext();
    }
    FakeFramework fake_;
    std::string path;
};

TEST_F(LinkBufTest, WritesSeeksPatchesAndPads)
{
    LinkBufFile *file = LinkBuf_Open(path.c_str(), 0, 0);
    ASSERT_NE(file, nullptr);
    // The put, seek and patch calls take no file argument; the output has to be made current
    // through this global before the first of them.
    gLinkOutput = file;
    LinkBuf_PutLong(0x11223344);
    LinkBuf_PutWord(0x5566);
    LinkBuf_PutByte(0x77);
    // Past the 64 KB window, so the patch below lands in written-out bytes.
    LinkBuf_Seek(0x20000);
    LinkBuf_PutBytes("ab", 2);
    // The long, word and byte gave 44 33 22 11 66 55 77. The patch replaces four bytes from offset
    // 2, across the border of long and word, and must leave the cursor at 0x20002.
    LinkBuf_PatchLong(2, 0xA1B2C3D4);
    // The second argument selects the fill: 0x20 gives 0x90 bytes up to 0x20008, 0x40 gives zeros
    // up to 0x2000C.
    PadTo(0x20008, 0x20);
    PadTo(0x2000C, 0x40);
    gLinkSettings.fileAlign = 512;
    LinkBuf_AlignFile();
    // 0x2000C rounded up to the next multiple of 512 is 0x20200.
    EXPECT_EQ(LinkBuf_Tell(), 0x20200u);
    LinkBuf_Close(&file);
    EXPECT_EQ(file, nullptr);
    // The image appears only when the request's outputs are finished.
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    EXPECT_TRUE(LinkUtil_FinishOutputs(true));
    std::vector<uint8_t> data = ReadAll(path);
    ASSERT_EQ(data.size(), 0x20200u);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 8),
              (std::vector<uint8_t>{0x44, 0x33, 0xD4, 0xC3, 0xB2, 0xA1, 0x77, 0x00}));
    for (size_t i = 8; i < 0x20000; i++)
        ASSERT_EQ(data[i], 0) << i;
    EXPECT_EQ(data[0x20000], 'a');
    for (size_t i = 0x20002; i < 0x20008; i++)
        EXPECT_EQ(data[i], 0x90) << "code padding at " << i;
    for (size_t i = 0x20008; i < data.size(); i++)
        ASSERT_EQ(data[i], 0) << i;
    EXPECT_EQ(linkError, 0);
}

TEST_F(LinkBufTest, AFileThatCannotBeCreatedIsReported)
{
    EXPECT_EQ(LinkBuf_Open("/nonexistent-dir/x.exe", 0, 0), nullptr);
    EXPECT_EQ(linkError, 1);
    linkError = 0;
}

TEST(LinkChecksumTest, FoldsWordsAndCountsAnOddByte)
{
    const uint8_t even[] = {0xFF, 0xFF, 0x02, 0x00};  // 0xFFFF + 2 folds to 2
    EXPECT_EQ(LinkEXE_ChecksumWords(0, even, 4), 2u);
    const uint8_t odd[] = {0x01, 0x00, 0x05};
    // The words are little-endian and the last byte counts as a word with a zero high half: 0x0001
    // + 0x0005 is 6.
    EXPECT_EQ(LinkEXE_ChecksumWords(0, odd, 3), 6u);
}

}  // namespace
