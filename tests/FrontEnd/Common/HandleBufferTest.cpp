/*
 * Checks two growable buffers: HandleBuffer, which owns its handle, and TextHandle, which appends
 * to a memory handle owned by the host. The tests follow the capacity through each growth, then
 * read back the stored bytes. A replaceable set of handle calls refuses chosen requests to reach
 * the failure paths. The two report failure differently: HandleBuffer calls an out-of-memory hook,
 * while TextHandle stores the first error in itself and ignores later appends.
 */
#include "PoolFixture.h"

#include "FrontEnd/Common/HandleBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Copies the used bytes, not the whole capacity, so the result stays valid when a later append
// moves the handle.
std::vector<std::uint8_t> Bytes(const HandleBuffer &buffer)
{
    const std::uint8_t *data = HandleBuffer_Data(&buffer);
    return std::vector<std::uint8_t>(data, data + buffer.used);
}

class HandleBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Support has to run before the buffer asks for its handle, and TearDown frees the buffer
        // before stopping it. TearDown also clears the hook and the handle calls that some tests
        // replace.
        StartSupportForTest(SupportBuild::Compiler);
        ASSERT_EQ(HandleBuffer_Init(&buffer, 16), 0);
    }
    void TearDown() override
    {
        HandleBuffer_Free(&buffer);
        HandleBuffer_SetOutOfMemoryHook(nullptr);
        SupportBuild_SetHandleCalls(nullptr);
        SupportBuild_Stop();
    }
    HandleBuffer buffer{};
};

TEST_F(HandleBufferTest, AppendsFieldByFieldLittleEndian)
{
    // Each lambda wraps one append function, so calls with different parameters fit a single
    // function pointer type.
    struct Case {
        const char *what;
        void (*append)(HandleBuffer *);
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"byte", [](HandleBuffer *b) { HandleBuffer_AppendByte(b, 0xA7); }, {0xA7}},
        {"word", [](HandleBuffer *b) { HandleBuffer_AppendWord(b, 0x1234); }, {0x34, 0x12}},
        {"long", [](HandleBuffer *b) { HandleBuffer_AppendLong(b, 0x11223344); }, {0x44, 0x33, 0x22, 0x11}},
        {"ulong", [](HandleBuffer *b) { HandleBuffer_AppendULong(b, 0xFEDCBA98); }, {0x98, 0xBA, 0xDC, 0xFE}},
        {"c string", [](HandleBuffer *b) { HandleBuffer_AppendCString(b, "ab"); }, {'a', 'b', 0}},
        {"empty c string", [](HandleBuffer *b) { HandleBuffer_AppendCString(b, ""); }, {0}},
        {"string", [](HandleBuffer *b) { HandleBuffer_AppendString(b, "ab"); }, {'a', 'b'}},
        {"empty string", [](HandleBuffer *b) { HandleBuffer_AppendString(b, ""); }, {}},
        {"data", [](HandleBuffer *b) { HandleBuffer_AppendData(b, "\x01\x00\x02", 3); }, {1, 0, 2}},
    };
    for (const Case &c : cases) {
        // Rewinds the buffer without freeing it, so each case writes from offset 0 over the
        // previous bytes.
        buffer.used = 0;
        c.append(&buffer);
        EXPECT_EQ(Bytes(buffer), c.bytes) << c.what;
    }
}

TEST_F(HandleBufferTest, GrowsLinearlyByHalfTheInitialCapacityPlusTheItem)
{
    // Growth adds growStep, half of 16, plus the size of the item. The long does not fit in 16,
    // giving 16 + 8 + 4 = 28 with 20 used. Ten more bytes make 30, past 28, giving 28 + 8 + 10 =
    // 46.
    EXPECT_EQ(buffer.growStep, 8u);
    HandleBuffer_AppendData(&buffer, "0123456789abcdef", 16);
    EXPECT_EQ(buffer.capacity, 16u);
    HandleBuffer_AppendLong(&buffer, 0xCAFEBABE);
    EXPECT_EQ(buffer.capacity, 16u + 8 + 4);
    HandleBuffer_AppendData(&buffer, "0123456789", 10);
    EXPECT_EQ(buffer.capacity, 28u + 8 + 10);
    EXPECT_EQ(buffer.used, 30u);
    std::vector<std::uint8_t> bytes = Bytes(buffer);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "0123456789abcdef");
    // The lowest byte of 0xCAFEBABE comes first, so 0xBE is at 16 and 0xCA at 19.
    EXPECT_EQ(bytes[16], 0xBE);
    EXPECT_EQ(bytes[19], 0xCA);
    EXPECT_EQ(std::string(bytes.begin() + 20, bytes.end()), "0123456789");
}

TEST_F(HandleBufferTest, ZeroCapacityGrowsByExactlyEachItem)
{
    // The fixture's buffer already holds a handle, which is released before Init stores a new one.
    HandleBuffer_Free(&buffer);
    ASSERT_EQ(HandleBuffer_Init(&buffer, 0), 0);
    // Half of zero is zero, so there is no spare room: the capacity goes 1, 1 + 4 = 5, 5 + 2 = 7.
    EXPECT_EQ(buffer.growStep, 0u);
    HandleBuffer_AppendByte(&buffer, 1);
    EXPECT_EQ(buffer.capacity, 1u);
    HandleBuffer_AppendLong(&buffer, 2);
    EXPECT_EQ(buffer.capacity, 5u);
    HandleBuffer_AppendWord(&buffer, 3);
    EXPECT_EQ(buffer.capacity, 7u);
    EXPECT_EQ(Bytes(buffer), (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 3, 0}));
}

TEST_F(HandleBufferTest, ReserveCompactLockAndFree)
{
    HandleBuffer_AppendByte(&buffer, 9);
    // Reserve counts the 40 bytes as used without taking any data, so the caller has to fill them.
    // One used byte plus 40 exceeds 16, and the capacity becomes 64.
    HandleBuffer_Reserve(&buffer, 40);
    EXPECT_EQ(buffer.used, 41u);
    EXPECT_EQ(buffer.capacity, 16u + 8 + 40);
    // The lock keeps the handle in place while the raw pointer is in use; the pointer must not be
    // kept past the unlock.
    HandleBuffer_Lock(&buffer);
    std::uint8_t *data = HandleBuffer_Data(&buffer);
    data[40] = 0x77;
    HandleBuffer_Unlock(&buffer);

    // Compact cuts the capacity from 64 to the 41 bytes in use and keeps the contents, including
    // the last one at index 40.
    EXPECT_EQ(HandleBuffer_Compact(&buffer), 1);
    EXPECT_EQ(buffer.capacity, 41u);
    EXPECT_EQ(Bytes(buffer)[0], 9);
    EXPECT_EQ(Bytes(buffer)[40], 0x77);

    HandleBuffer_Free(&buffer);
    EXPECT_EQ(buffer.handle, nullptr);
    EXPECT_EQ(buffer.used, 0u);
    EXPECT_EQ(buffer.capacity, 0u);
    // Free clears the handle and both sizes but keeps growStep.
    EXPECT_EQ(buffer.growStep, 8u);
    HandleBuffer_Free(&buffer);  // a second free finds no handle
}

TEST_F(HandleBufferTest, InitAsksForTemporaryMemoryFirst)
{
    HandleBuffer other{};
    RefusingHost::Install();
    ASSERT_EQ(HandleBuffer_Init(&other, 100), 0);
    EXPECT_EQ(RefusingHost::tempCalls, 1);
    EXPECT_EQ(RefusingHost::plainCalls, 0);
    HandleBuffer_Free(&other);

    // Temporary memory is now refused, so Init falls back to one ordinary request. Once that is
    // refused too, Init returns -1 and leaves the handle null.
    RefusingHost::refuseTempAbove = 0;
    ASSERT_EQ(HandleBuffer_Init(&other, 100), 0);
    EXPECT_EQ(RefusingHost::plainCalls, 1);
    HandleBuffer_Free(&other);

    RefusingHost::refusePlain = true;
    EXPECT_EQ(HandleBuffer_Init(&other, 100), -1);
    EXPECT_EQ(other.handle, nullptr);

    // The resource compiler asks for ordinary memory only.
    StartSupportForTest(SupportBuild::ResourceCompiler);
    RefusingHost::Install();
    ASSERT_EQ(HandleBuffer_Init(&other, 100), 0);
    // The counters start from zero again after the second start and install, although the first
    // half already made temporary requests.
    EXPECT_EQ(RefusingHost::tempCalls, 0);
    EXPECT_EQ(RefusingHost::plainCalls, 1);
    HandleBuffer_Free(&other);
}

// Global because the out-of-memory hook is a function without captures or arguments.
int gHookCalls = 0;

TEST_F(HandleBufferTest, FailedGrowthCallsTheHookAndWritesNothing)
{
    // Fills the buffer exactly, so that any further byte has to grow it.
    HandleBuffer_AppendData(&buffer, "0123456789abcdef", 16);
    RefusingHost::Install();
    RefusingHost::refuseResize = true;
    HandleBuffer_SetOutOfMemoryHook([] { ++gHookCalls; });
    gHookCalls = 0;
    // The hook returns, so the append itself must drop the item and leave both sizes as they were.
    HandleBuffer_AppendLong(&buffer, 1);
    EXPECT_EQ(gHookCalls, 1);
    EXPECT_EQ(buffer.used, 16u);
    EXPECT_EQ(buffer.capacity, 16u);

    // A hook that unwinds (as the compiler's does) leaves from the append.
    HandleBuffer_SetOutOfMemoryHook(ThrowSupportAbort);
    EXPECT_THROW(HandleBuffer_AppendByte(&buffer, 1), SupportAbort);
    EXPECT_EQ(buffer.used, 16u);
}

// ---- host text handles -------------------------------------------------

class TextHandleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(KXAllocMemHandle(KXGetCurrentPluginContext(), 4, 0, &memHandle), kKXNoErr); }
    void TearDown() override { KXFreeMemHandle(KXGetCurrentPluginContext(), memHandle); }
    // Takes the length from the host handle, so it shows how far Close trimmed it and keeps zero
    // bytes in the text.
    std::string Contents()
    {
        std::uint32_t size = 0;
        EXPECT_EQ(KXGetMemHandleSize(KXGetCurrentPluginContext(), memHandle, &size), kKXNoErr);
        void *data = nullptr;
        KXLockMemHandle(KXGetCurrentPluginContext(), memHandle, 0, &data);
        std::string text(static_cast<const char *>(data), size);
        KXUnlockMemHandle(KXGetCurrentPluginContext(), memHandle);
        return text;
    }
    KXMemHandlePrivateStruct *memHandle = nullptr;
};

TEST_F(TextHandleTest, AppendsGrowTheHostHandleAndCloseTrimsIt)
{
    TextHandle text;
    ASSERT_EQ(TextHandle_Open(KXGetCurrentPluginContext(), &text, memHandle), 1);
    EXPECT_EQ(text.capacity, 4u);
    // Three bytes fit in 4. Two more make 5, so the capacity doubles to 8. Twenty more make 25,
    // past the doubled 16, so the item's size is added: 16 + 20 = 36.
    TextHandle_AppendString(&text, "abc");
    EXPECT_EQ(text.capacity, 4u);
    TextHandle_AppendString(&text, "de");
    EXPECT_EQ(text.capacity, 8u);  // doubled
    TextHandle_AppendString(&text, std::string(20, 'x').c_str());
    EXPECT_EQ(text.capacity, 16u + 20);  // doubling was not enough
    TextHandle_Printf(&text, "[%d:%s]", 42, "ok");
    // The explicit length carries the zero byte through. The total is 5 + 20 + 7 + 2 = 34 bytes,
    // and Close trims the handle from 36 to that.
    TextHandle_AppendData(&text, "\0z", 2);
    TextHandle_Close(&text);
    EXPECT_EQ(text.error, kKXNoErr);
    EXPECT_EQ(Contents(), "abcde" + std::string(20, 'x') + "[42:ok]" + std::string("\0z", 2));
    TextHandle_Close(nullptr);
    TextHandle_AppendString(nullptr, "ignored");
}

// Unlike Dump_Printf, this call drops what does not fit: of 1504 characters the first 1023 stay
// and "-end" is lost.
TEST_F(TextHandleTest, PrintfIsCutAt1023Characters)
{
    TextHandle text;
    ASSERT_EQ(TextHandle_Open(KXGetCurrentPluginContext(), &text, memHandle), 1);
    std::string longText(1500, 'p');
    TextHandle_Printf(&text, "%s-end", longText.c_str());
    TextHandle_Close(&text);
    EXPECT_EQ(Contents(), std::string(1023, 'p'));
}

TEST_F(TextHandleTest, TheFirstFailureIsKeptAndLaterAppendsFailQuietly)
{
    TextHandle text;
    EXPECT_EQ(TextHandle_Open(nullptr, &text, nullptr), 0);
    EXPECT_EQ(text.error, kKXBadArgument);
    EXPECT_EQ(text.data, nullptr);
    TextHandle_AppendString(&text, "lost");
    // Close must accept a text that failed to open, and must keep the first error.
    TextHandle_Close(&text);
    EXPECT_EQ(text.error, kKXBadArgument);
    EXPECT_EQ(text.used, 0u);

    // A growth that cannot be had stores its result and drops the data.
    ASSERT_EQ(TextHandle_Open(KXGetCurrentPluginContext(), &text, memHandle), 1);
    TextHandle_AppendString(&text, "ab");
    text.capacity = 0x90000000u;  // the next growth would ask for more than a handle holds
    // The buffer has to look full, or the two bytes of "cd" would be stored without a growth.
    text.used = 0x90000000u;
    TextHandle_AppendString(&text, "cd");
    EXPECT_EQ(text.error, kKXOutOfMemory);
    EXPECT_EQ(text.data, nullptr);
    // Puts the real length back, because Close trims the handle to used even after a failure: 2 of
    // the original 4 bytes remain, and "ef" is not among them.
    text.used = 2;
    TextHandle_AppendString(&text, "ef");
    TextHandle_Close(&text);
    EXPECT_EQ(text.error, kKXOutOfMemory);
    EXPECT_EQ(Contents(), "ab");
}

}  // namespace
