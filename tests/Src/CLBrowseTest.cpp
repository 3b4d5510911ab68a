// The browse file table and the packed browse file, read back field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Src/CLBrowse.h"

namespace {

// Puts the value together from single bytes, low byte first, so the checks depend neither on the
// machine's byte order nor on alignment.
uint32_t Get16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint32_t Get32(const uint8_t *p) { return Get16(p) | Get16(p + 2) << 16; }

// Ties the browse table to the scope of a test, so it is released even when an ASSERT leaves the
// test early.
struct Table {
    OSHandle h{};
    Table() { EXPECT_EQ(Browser_Initialize(&h), 1); }
    ~Table() { Browser_Terminate(&h); }
};

// Packs the data with the table and returns the result as plain bytes. Both handles made here are
// freed before returning; the table remains the caller's.
std::vector<uint8_t> Pack(const std::string &data, OSHandle *table)
{
    OSHandle browse{};
    OS_NewHandle(uint32_t(data.size()), &browse);
    // With no data there is nothing to copy, and the handle's pointer may be null.
    if (!data.empty())
        std::memcpy(browse.data, data.data(), data.size());
    OSHandle out{};
    EXPECT_EQ(Browser_PackBrowseFile(&browse, table, &out), 1);
    std::vector<uint8_t> bytes(static_cast<uint8_t *>(out.data), static_cast<uint8_t *>(out.data) + out.size);
    OS_FreeHandle(&out);
    if (browse.data)
        OS_FreeHandle(&browse);
    return bytes;
}

// Ids start at 1 and follow the order of adding. Adding answers -1 for a new path and 1 for a
// known one, which keeps its id.
TEST(BrowseTableTest, IdsAndLookups)
{
    Table t;
    uint16_t id = 99;
    EXPECT_EQ(Browser_SearchFile(&t.h, "/src/never.c", &id), 0);
    // A failed search also sets the id to 0, which no file has; the 99 put in beforehand shows
    // that it was written.
    EXPECT_EQ(id, 0);
    EXPECT_EQ(Browser_AddFile(&t.h, "/src/a.c", &id), -1);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(Browser_AddFile(&t.h, "/src/a.c", &id), 1);
    EXPECT_EQ(id, 1);
    // No case folding: two entries.
    EXPECT_EQ(Browser_AddFile(&t.h, "/src/A.h", &id), -1);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(Browser_AddFile(&t.h, "/src/a.h", &id), -1);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(Browser_SearchFile(&t.h, "/src/A.h", &id), 1);
    EXPECT_EQ(id, 2);
}

TEST(BrowsePackTest, EmptyDataAndTableIsJustTheHeader)
{
    Table t;
    std::vector<uint8_t> b = Pack("", &t.h);
    ASSERT_EQ(b.size(), 40u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "DubL");
    // The same four characters read as a number with the low byte first: 'D' is 0x44 and ends up
    // lowest.
    EXPECT_EQ(Get32(b.data()), 0x4C627544u);
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[5], 0);
    for (int i = 6; i < 22; i++)
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(Get16(&b[22]), 0u);
    // Offset and size of the data, then offset and size of the file table. With both empty, both
    // offsets point just past the 40-byte header.
    EXPECT_EQ(Get32(&b[24]), 40u);
    EXPECT_EQ(Get32(&b[28]), 0u);
    EXPECT_EQ(Get32(&b[32]), 40u);
    EXPECT_EQ(Get32(&b[36]), 0u);
}

TEST(BrowsePackTest, DataThenRecordsAlignedToEight)
{
    Table t;
    uint16_t id;
    Browser_AddFile(&t.h, "/a/b.cpp", &id);   // 8 bytes: fills its room
    Browser_AddFile(&t.h, "/a/bc.cpp", &id);  // 9 bytes: 16 of room
    std::vector<uint8_t> b = Pack("hello", &t.h);
    uint32_t tableOffset = Get32(&b[32]);
    EXPECT_EQ(Get16(&b[22]), 2u);
    EXPECT_EQ(Get32(&b[28]), 5u);
    // The data ends at 40 + 5 = 45, and the table starts at the next multiple of 8.
    EXPECT_EQ(tableOffset, 48u);
    // Each record is a 16-byte head plus the path rounded up to 8: 16 + 8 and 16 + 16.
    EXPECT_EQ(Get32(&b[36]), 24u + 32u);
    ASSERT_EQ(b.size(), 48u + 56u);
    EXPECT_EQ(std::string(b.begin() + 40, b.begin() + 45), "hello");
    for (int i = 45; i < 48; i++)
        EXPECT_EQ(b[i], 0) << i;

    // An expected record; room is the space the path takes up, padding included.
    struct Want {
        uint32_t id;
        std::string path;
        uint32_t room;
    };
    const Want want[] = {{1, "/a/b.cpp", 8}, {2, "/a/bc.cpp", 16}};
    uint32_t pos = tableOffset;
    for (const Want &w : want) {
        EXPECT_EQ(pos % 8, 0u);
        EXPECT_EQ(Get16(&b[pos]), w.id);
        for (uint32_t i = 2; i < 14; i++)
            EXPECT_EQ(b[pos + i], 0) << i;
        // The length counts the path alone. An 8-character path fills its room with no zero after
        // it, so a reader must use the length and not look for a terminator.
        ASSERT_EQ(Get16(&b[pos + 14]), w.path.size());
        EXPECT_EQ(std::string(b.begin() + pos + 16, b.begin() + pos + 16 + long(w.path.size())), w.path);
        for (uint32_t i = uint32_t(w.path.size()); i < w.room; i++)
            EXPECT_EQ(b[pos + 16 + i], 0) << i;
        pos += 16 + w.room;
    }
    // The walk must end exactly at the end of the file: 48 + 24 + 32 = 104.
    EXPECT_EQ(pos, b.size());
}

// A path that is not full stops the process in an assertion, so no error code comes back to the
// caller.
TEST(BrowseTableDeathTest, RelativePathIsRefused)
{
    Table t;
    uint16_t id;
    EXPECT_DEATH(Browser_AddFile(&t.h, "a.c", &id), "OS_IsFullPath");
}

}  // namespace
