/*
 * These tests cover a growable byte buffer and the resource output written through it or straight
 * from caller memory. The fixture sets the buffer up before each test and frees it afterwards, so
 * capacity starts afresh each time. The output tests open a file with a null argument, fetch its
 * handle while it is open, close it, copy the bytes out and dispose of the handle themselves.
 */
#include "Plugin_Tools/Win32/WinRC/ResFormat/ResData.h"

#include <gtest/gtest.h>

#include <vector>

#include "Plugin_Tools/Win32/WinRC/ResFormat/ResEntry.h"
#include "Src/MacEmul/Memory.h"

namespace {

class ResDataTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ResData_Init(), 0); }
    void TearDown() override
    {
        ResData_Free();
        // Clears the hook so that one test's hook doesn't receive errors raised by the next.
        ResData_SetErrorHook(nullptr);
    }
};

TEST_F(ResDataTest, GrowsByDoubling)
{
    EXPECT_EQ(ResData_Capacity(), 32768u);
    // Offset 40000 lies past 32768, so one doubling is enough; 70000 then lies past 65536 and
    // takes another.
    ResData_PutByte(40000, 1);
    EXPECT_EQ(ResData_Capacity(), 65536u);
    ResData_PutByte(70000, 2);
    EXPECT_EQ(ResData_Capacity(), 131072u);
    EXPECT_EQ(ResData_GetByte(40000), 1);
    EXPECT_EQ(ResData_GetByte(70000), 2);
}

TEST_F(ResDataTest, MoveHandlesOverlap)
{
    for (std::uint32_t i = 0; i < 120; ++i)
        ResData_PutByte(i, std::uint8_t(i));
    // Bytes 10 to 109 go to 12 to 111. A plain forward copy would overwrite byte 12 before reading
    // it and repeat the first two values.
    ResData_Move(12, 10, 100);
    for (std::uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(ResData_GetByte(12 + i), std::int8_t(10 + i));
}

TEST_F(ResDataTest, ValuesAreLittleEndian)
{
    ResData_PutLong(0, 0x04030201);
    ResData_PutShort(4, 0xFFFE);
    EXPECT_EQ(ResData_GetByte(0), 1);
    EXPECT_EQ(ResData_GetByte(3), 4);
    EXPECT_EQ(ResData_GetShort(4), -2);
    EXPECT_EQ(ResData_GetLong(0), 0x04030201u);
}

std::vector<std::uint8_t> HandleBytes(Handle h)
{
    auto *p = reinterpret_cast<const std::uint8_t *>(*h);
    return std::vector<std::uint8_t>(p, p + GetHandleSize(h));
}

TEST_F(ResDataTest, EntriesArePaddedToFour)
{
    struct Case {
        std::uint32_t dataSize;
        std::uint32_t added;
    };
    // Each entry adds a 32-byte header and its data rounded up to four: 5 bytes take 8, which
    // gives 40.
    const Case cases[] = {{0, 32}, {1, 36}, {5, 40}, {20000, 32 + 20000}};
    for (const Case &c : cases) {
        ASSERT_EQ(ResFile_Open(nullptr), 0);
        Handle out = ResFile_Handle();
        std::uint8_t header[kResEntryMaxHeader];
        ResEntry_Init(header);
        ResEntry_SetDataSize(header, c.dataSize);
        for (std::uint32_t i = 0; i < c.dataSize; ++i)
            ResData_PutByte(i, std::uint8_t(i * 7 + 1));
        ASSERT_EQ(ResFile_WriteEntry(header, ResData_Base()), 0);
        ASSERT_EQ(ResFile_Close(), 0);
        std::vector<std::uint8_t> bytes = HandleBytes(out);
        DisposeHandle(out);
        SCOPED_TRACE(c.dataSize);
        // Opening already puts a 32-byte leading entry in the output, so this entry's header
        // starts at 32 and its data at 64.
        ASSERT_EQ(bytes.size(), 32 + c.added);
        for (std::uint32_t i = 0; i < c.dataSize; ++i)
            ASSERT_EQ(bytes[64 + i], std::uint8_t(i * 7 + 1));
        for (std::size_t i = 64 + c.dataSize; i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i], 0);
    }
}

TEST_F(ResDataTest, OutputWithoutEntriesIsTheLeadingEntry)
{
    ASSERT_EQ(ResFile_Open(nullptr), 0);
    Handle out = ResFile_Handle();
    ASSERT_EQ(ResFile_Close(), 0);
    std::vector<std::uint8_t> bytes = HandleBytes(out);
    DisposeHandle(out);
    std::vector<std::uint8_t> expected = {0, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
    expected.resize(32, 0);
    EXPECT_EQ(bytes, expected);
}

TEST_F(ResDataTest, DataFromMemoryIsCopiedAsGiven)
{
    ASSERT_EQ(ResFile_Open(nullptr), 0);
    Handle out = ResFile_Handle();
    std::uint8_t header[kResEntryMaxHeader];
    ResEntry_Init(header);
    const std::uint8_t data[3] = {7, 8, 9};
    ResEntry_SetDataSize(header, 3);
    ASSERT_EQ(ResFile_WriteEntry(header, data), 0);
    ResFile_Close();
    std::vector<std::uint8_t> bytes = HandleBytes(out);
    DisposeHandle(out);
    // Two headers of 32 bytes plus 3 data bytes padded to 4 make 68.
    ASSERT_EQ(bytes.size(), 68u);
    EXPECT_EQ(bytes[64], 7);
    EXPECT_EQ(bytes[66], 9);
    EXPECT_EQ(bytes[67], 0);
}

int gHookCode = 0;

TEST_F(ResDataTest, ABufferThatCannotGrowReportsError2)
{
    ResData_SetErrorHook([](std::int16_t code) { gHookCode = code; });
    gHookCode = 0;
    // Doubling from 32768 reaches 0x80000000, still below this offset, and the next step, 2 to the
    // power 32, no longer fits in 32 bits.
    ResData_PutByte(0x90000000u, 1);
    EXPECT_EQ(gHookCode, 2);
}

}  // namespace
