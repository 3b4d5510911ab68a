/*
 * Checks the table that keeps one node per distinct name, so that equal texts can be compared by
 * pointer. The tests follow a name from its hash to its bucket, along the chain, and on to the
 * number it gets on request. The same interface is run for three kinds of program, which differ in
 * bucket count, hash and numbering rules. The table is global, so each test starts it afresh once
 * the pools are ready.
 */
#include "PoolFixture.h"

#include "FrontEnd/Common/NameTable.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Derived fixtures override Build to run the table as another kind of program; the base SetUp asks
// for it when it starts the library.
class NameTableTest : public PoolTest {
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        NameTable_Init();
    }
};

TEST_F(NameTableTest, CompilerHash)
{
    // For "a" the length 1 rotated left by 5 is 32, and 32 ^ 97 = 65. For "abc" the loop ends at
    // 2083, and folding in 2083 >> 10 = 2 gives 2081.
    struct Case {
        const char *text;
        std::uint16_t hash;
    } cases[] = {{"", 0}, {"a", 65}, {"abc", 2081}, {"\xE9", 4041}};
    for (const Case &c : cases)
        EXPECT_EQ(NameTable_Hash(c.text), c.hash) << c.text;
    EXPECT_EQ(NameTable_BucketCount(), 8192u);
}

TEST_F(NameTableTest, HighBytesAreSignExtended)
{
    // Reference: h = length, h = rotl(h, 5) ^ (signed) byte, folded to 13 bits.
    auto reference = [](const std::string &text) {
        std::uint32_t h = static_cast<std::uint32_t>(text.size());
        for (char c : text)
            h = ((h << 5) | (h >> 27)) ^
                static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
        return static_cast<std::uint16_t>((h ^ (h >> 10) ^ (h >> 20)) & 0x1FFF);
    };
    for (const std::string &text : {std::string("\x80"), std::string("caf\xC3\xA9"), std::string("\xFF\xFE\x01"),
                                    std::string(40, '\xAA'), std::string("long_identifier_name_42")})
        EXPECT_EQ(NameTable_Hash(text.c_str()), reference(text)) << text;
    // The two bytes differ only in the top bit. Sign extension spreads that bit over the whole
    // word, which gives 4041 against 73.
    EXPECT_NE(NameTable_Hash("\xE9"), NameTable_Hash("\x69"));
}

TEST_F(NameTableTest, InterningAndCase)
{
    NameNode *abc = NameTable_GetName("abc");
    EXPECT_EQ(NameTable_GetName("abc"), abc);
    EXPECT_NE(NameTable_GetName("ABC"), abc);
    EXPECT_NE(NameTable_GetName("abcd"), abc);
    EXPECT_STREQ(abc->text, "abc");
    // -1 marks a name that has not been numbered; plain interning does not use up a number.
    EXPECT_EQ(abc->number, -1);
    EXPECT_EQ(abc->hash, 2081);
    EXPECT_EQ(NameTable_Buckets[2081], abc);

    // The empty text is a name like the others and gets a node of its own in bucket 0.
    NameNode *empty = NameTable_GetName("");
    EXPECT_STREQ(empty->text, "");
    EXPECT_EQ(empty->hash, 0);
    EXPECT_EQ(NameTable_GetName(""), empty);
    EXPECT_EQ(NameTable_Buckets[0], empty);
}

TEST_F(NameTableTest, Numbering)
{
    NameNode *plain = NameTable_GetName("plain");
    EXPECT_EQ(plain->number, -1);
    NameNode *first = NameTable_GetNumberedName("first");
    EXPECT_EQ(first->number, 1);
    // In this build a name that already exists is numbered on its first numbered lookup and keeps
    // that number afterwards.
    EXPECT_EQ(NameTable_GetNumberedName("plain"), plain);
    EXPECT_EQ(plain->number, 2);
    EXPECT_EQ(NameTable_GetNumberedName("plain")->number, 2);
    NameNode *later = NameTable_GetName("later");
    // Asking a node for its number assigns the next one if it has none, so the second call must
    // give 3 again.
    EXPECT_EQ(NameNode_GetNumber(later), 3);
    EXPECT_EQ(NameNode_GetNumber(later), 3);
    EXPECT_EQ(NameNode_GetNumber(first), 1);

    // A new file starts counting at 1 again.
    NameTable_Init();
    EXPECT_EQ(NameTable_GetNumberedName("first")->number, 1);
}

// Tries n0, n1, n2 and so on, and collects the names that hash to the bucket of n0. The search is
// capped, so the caller must check that it got as many as it asked for. The bucket depends on the
// kind of program running at the time.
std::vector<std::string> SameBucket(std::size_t count, std::uint16_t *bucket)
{
    std::vector<std::string> found;
    std::string base = "n0";
    *bucket = NameTable_Hash(base.c_str());
    found.push_back(base);
    for (int i = 1; found.size() < count && i < 1000000; ++i) {
        std::string text = "n" + std::to_string(i);
        if (NameTable_Hash(text.c_str()) == *bucket)
            found.push_back(text);
    }
    return found;
}

TEST_F(NameTableTest, ChainsKeepCreationOrder)
{
    std::uint16_t bucket;
    std::vector<std::string> texts = SameBucket(3, &bucket);
    ASSERT_EQ(texts.size(), 3u);
    // The names are created in a different order from the list, so the chain can only match if new
    // nodes go to its end.
    NameNode *second = NameTable_GetName(texts[1].c_str());
    NameNode *first = NameTable_GetName(texts[0].c_str());
    NameNode *third = NameTable_GetName(texts[2].c_str());
    EXPECT_EQ(NameTable_Buckets[bucket], second);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(first->next, third);
    EXPECT_EQ(third->next, nullptr);
    EXPECT_EQ(NameTable_GetName(texts[0].c_str()), first);
}

TEST_F(NameTableTest, ManyNamesStayUnique)
{
    // 60000 names over 8192 buckets make about seven per chain, so lookups must walk past other
    // names and any index has to cope with growth.
    std::vector<NameNode *> nodes;
    for (int i = 0; i < 60000; ++i)
        nodes.push_back(NameTable_GetName(("name_" + std::to_string(i)).c_str()));
    std::size_t chained = 0;
    for (std::uint32_t b = 0; b < NameTable_BucketCount(); ++b) {
        for (NameNode *node = NameTable_Buckets[b]; node; node = node->next) {
            EXPECT_EQ(node->hash, b);
            ++chained;
        }
    }
    // An equal total means that no name was lost or entered twice.
    EXPECT_EQ(chained, nodes.size());
    for (int i = 0; i < 60000; i += 7)
        ASSERT_EQ(NameTable_GetName(("name_" + std::to_string(i)).c_str()), nodes[i]) << i;
}

TEST_F(NameTableTest, RebuiltBucketsAreSeenByLookups)
{
    // What the precompiled-header reader does: a fresh table, then the saved
    // chains written into the bucket array.
    NameNode *kept = NameTable_GetName("kept");
    std::uint16_t bucket = kept->hash;
    NameTable_Init();
    // The node from the earlier table is still usable. Writing it straight into the array bypasses
    // the lookup code, so NameTable_Reindex has to follow.
    NameTable_Buckets[bucket] = kept;
    NameTable_Reindex();
    EXPECT_EQ(NameTable_GetName("kept"), kept);
    NameNode *added = NameTable_GetName("added");
    EXPECT_NE(added, kept);

    // A replaced bucket array is noticed without being told.
    auto *buckets = static_cast<NameNode **>(Mem_GlobalAlloc(8192 * sizeof(NameNode *)));
    std::memset(buckets, 0, 8192 * sizeof(NameNode *));
    buckets[added->hash] = added;
    // Cuts the node off from any chain it had in the old array, so the new bucket holds this name
    // alone.
    added->next = nullptr;
    NameTable_Buckets = buckets;
    EXPECT_EQ(NameTable_GetName("added"), added);
    // The new array does not contain the old node, so the lookup creates another one with the same
    // text.
    EXPECT_NE(NameTable_GetName("kept"), kept);
}

class LinkerNameTableTest : public NameTableTest {
    SupportBuild Build() const override { return SupportBuild::Linker; }
};

TEST_F(LinkerNameTableTest, HashAndBuckets)
{
    EXPECT_EQ(NameTable_BucketCount(), 1024u);
    struct Case {
        std::string text;
        std::uint16_t hash;
    } cases[] = {{"", 0}, {"a", 353}, {"abc", 820}};
    // The low two bits of the length end up in bits 8 and 9: "a" gives 1 << 8 | 97 = 353.
    for (const Case &c : cases)
        EXPECT_EQ(NameTable_Hash(c.text.c_str()), c.hash) << c.text;
    std::string longText(300, 'q');
    std::string first255 = longText.substr(0, 255);
    EXPECT_EQ(NameTable_Hash(longText.c_str()), NameTable_Hash(first255.c_str()));
    EXPECT_EQ(NameTable_Hash(std::string(256, 'q').c_str()), NameTable_Hash(first255.c_str()));
    // A length of 256 counts as 255, whose low two bits are 3; wrapping round to 0 would give a
    // different bucket.
    EXPECT_EQ(NameTable_Hash(std::string(256, 'q').c_str()) >> 8, 255 & 3);

    NameNode *node = NameTable_GetName("abc");
    EXPECT_EQ(node->hash, 820);
    EXPECT_EQ(NameTable_Buckets[820], node);
    EXPECT_EQ(NameTable_GetNumberedName("abc")->number, 1);
    EXPECT_EQ(NameNode_GetNumber(NameTable_GetName("x")), 2);
}

class ResourceCompilerNameTableTest : public NameTableTest {
    SupportBuild Build() const override { return SupportBuild::ResourceCompiler; }
};

TEST_F(ResourceCompilerNameTableTest, HashNumberingAndCallerBuckets)
{
    EXPECT_EQ(NameTable_BucketCount(), 1024u);
    EXPECT_EQ(NameTable_Hash("a"), 353);
    EXPECT_EQ(NameTable_Hash("abc"), 820);
    EXPECT_EQ(NameTable_Hash(std::string(256, 'q').c_str()), 0);  // length modulo 256 is 0
    // A length of 257 wraps to 1, so just the first character is hashed.
    EXPECT_EQ(NameTable_Hash(std::string(257, 'q').c_str()), (1 << 8 | 'q') & 0x3FF);

    // Found nodes are not numbered; new ones are.
    NameNode *plain = NameTable_GetName("plain");
    EXPECT_EQ(NameTable_GetNumberedName("plain"), plain);
    EXPECT_EQ(plain->number, -1);
    EXPECT_EQ(NameTable_GetNumberedName("fresh")->number, 1);

    // A lookup in the caller's bucket.
    NameNode *placed = NameTable_GetHashedName("placed", 7);
    EXPECT_EQ(placed->hash, 7);
    EXPECT_EQ(NameTable_Buckets[7], placed);
    EXPECT_EQ(NameTable_GetHashedName("placed", 7), placed);
    EXPECT_EQ(NameTable_GetHashedName("plain", NameTable_Hash("plain")), plain);
}

}  // namespace
