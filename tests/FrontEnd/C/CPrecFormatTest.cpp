/*
 * Pins down the byte layout of a precompiled header, piece by piece, against expected bytes
 * written out by hand. Tables of cases go through an encoder, are compared with the stored form
 * and go back through the decoder, while cut or damaged input must make a decoder return false.
 * The later tests join the pieces: header, text block, run-coded image and reference table lie end
 * to end in one vector, and the positions in the header must agree with that order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FrontEnd/C/CPrec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The control byte decides the run: 0x00 to 0xDF is followed by that number plus one literal
// bytes, and 0xE0 to 0xFF stands for 1 to 32 zeros. In the first case 0x02 introduces 1, 0, 2,
// since a lone zero between literals stays literal; then 0xE3 gives four zeros and 0x00 the single
// byte 3.
TEST(CPrecFormat, RunsCompressAndExpand)
{
    struct Case {
        const char *what;
        Bytes image, stored;
    };
    // 0xDF is the longest literal run, 224 bytes, so the 225th byte needs a run of its own: 0x00,
    // 7.
    Bytes literal225(225, 7), stored225{0xDF};
    stored225.insert(stored225.end(), 224, 7);
    stored225.push_back(0x00);
    stored225.push_back(7);
    const Case cases[] = {
        {"literal, zeros, literal", {1, 0, 2, 0, 0, 0, 0, 3}, {0x02, 1, 0, 2, 0xE3, 0x00, 3}},
        {"33 zeros", Bytes(33, 0), {0xFF, 0xE0}},
        {"225 literal bytes", literal225, stored225},
        {"a last single zero ends the literal run", {5, 0}, {0x00, 5, 0xE0}},
        {"empty", {}, {}},
    };
    for (const Case &c : cases) {
        Bytes out;
        CPrec_CompressRuns(c.image.data(), c.image.size(), out);
        EXPECT_EQ(out, c.stored) << c.what;
        // The buffer needs the image's size beforehand, because the expander fills what it is
        // given and checks that the runs end exactly there.
        Bytes back(c.image.size());
        EXPECT_TRUE(CPrec_ExpandRuns(c.stored.data(), c.stored.size(), back.data(), back.size())) << c.what;
        EXPECT_EQ(back, c.image) << c.what;
    }
}

// A stored size equal to the image size is how a header marks an expanded image, so coded output
// of just that length would be taken for raw bytes. CPrec_CompressImage has to choose another
// coding there, one that CPrec_ExpandRuns still reads. In the second case the plain coding is
// 0x06, seven bytes and 0xE1 for the two zeros: 1 + 7 + 1 = 9, the image's own length.
TEST(CPrecFormat, StoredImageNeverAsLongAsTheImage)
{
    struct Case {
        const char *what;
        Bytes image;
    } cases[] = {
        // Two zeros save a byte, ten literal bytes cost one: runs as long as
        // the image.
        {"runs as long as the image", {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"literal from the start", {9, 8, 7, 6, 5, 4, 3, 0, 0}},
        {"shorter anyway", Bytes(64, 0)},
    };
    for (const Case &c : cases) {
        Bytes stored;
        CPrec_CompressImage(c.image.data(), c.image.size(), stored);
        EXPECT_NE(stored.size(), c.image.size()) << c.what;
        Bytes back(c.image.size());
        EXPECT_TRUE(CPrec_ExpandRuns(stored.data(), stored.size(), back.data(), back.size())) << c.what;
        EXPECT_EQ(back, c.image) << c.what;
    }
}

// A run may neither read past the stored bytes nor write past the image, and together the runs
// must fill the image. 0x05 asks for six literal bytes where two follow, 0xFF brings 32 zeros for
// 31 places, and 0xE0 fills one place of two.
TEST(CPrecFormat, RunsThatDoNotFitAreRefused)
{
    struct Case {
        const char *what;
        Bytes stored;
        std::size_t outSize;
    } cases[] = {
        {"literal run past the stored bytes", {0x05, 1, 2}, 6},
        {"literal run past the image", {0x02, 1, 2, 3}, 2},
        {"zero run past the image", {0xFF}, 31},
        {"image not filled", {0xE0}, 2},
    };
    for (const Case &c : cases) {
        Bytes out(c.outSize);
        EXPECT_FALSE(CPrec_ExpandRuns(c.stored.data(), c.stored.size(), out.data(), out.size())) << c.what;
    }
}

// Offsets are coded against the one before, starting from 0. A small even difference takes one
// byte: the top bit set, and half the difference as a signed number in the low seven. 60 after 64
// is -4, its half is -2, and 0x80 | 0x7E gives 0xFE. For a larger step the offset itself follows,
// not the difference, in four bytes with the highest first and the top bit clear: 8192 is 00 00 20
// 00.
TEST(CPrecFormat, FixupCoding)
{
    struct Case {
        std::vector<std::uint32_t> offsets;
        Bytes stream;
    } cases[] = {
        {{64, 60, 8192, 8196}, {0xA0, 0xFE, 0x00, 0x00, 0x20, 0x00, 0x82}},
        {{126}, {0xBF}},                              // a difference of 126: short form
        {{128}, {0x00, 0x00, 0x00, 0x80}},            // of 128: long form
        {{200, 72}, {0x00, 0x00, 0x00, 0xC8, 0xC0}},  // of -128: 0xC0
        {{8, 8}, {0x84, 0x80}},                       // of 0: 0x80
    };
    for (const Case &c : cases) {
        Bytes out;
        CPrec_EncodeFixups(c.offsets, out);
        EXPECT_EQ(out, c.stream);
        std::vector<std::uint32_t> back;
        ASSERT_TRUE(CPrec_DecodeFixups(c.stream.data(), c.stream.size(), std::uint32_t(c.offsets.size()), back));
        EXPECT_EQ(back, c.offsets);
    }
    // The count is passed apart from the stream, and both must run out together.
    std::vector<std::uint32_t> back;
    Bytes stream{0xA0, 0xFE};
    EXPECT_FALSE(CPrec_DecodeFixups(stream.data(), stream.size(), 3, back)) << "count beyond the stream";
    EXPECT_FALSE(CPrec_DecodeFixups(stream.data(), stream.size(), 1, back)) << "bytes left over";
    Bytes cut{0x00, 0x00, 0x20};
    EXPECT_FALSE(CPrec_DecodeFixups(cut.data(), cut.size(), 1, back)) << "long form cut short";
    // 0xFE means -4, which would lead below zero from the starting offset 0.
    Bytes negative{0xFE};
    EXPECT_FALSE(CPrec_DecodeFixups(negative.data(), negative.size(), 1, back)) << "offset below 0";
}

// A group is a count, an index and that many offsets, all 32-bit words with the low byte first; a
// count of zero ends the table. {3, {8, 12}} therefore becomes the words 2, 3, 8, 12.
TEST(CPrecFormat, FixedReferenceTable)
{
    Bytes out;
    CPrec_EncodeFixedRefs({{3, {8, 12}}, {22, {40}}}, out);
    const Bytes want{2, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0, 22, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(out, want);
    std::vector<FixedRefGroup> groups;
    ASSERT_TRUE(CPrec_DecodeFixedRefs(out.data(), out.size(), groups));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].index, 22u);
    Bytes empty;
    CPrec_EncodeFixedRefs({}, empty);
    EXPECT_EQ(empty, Bytes(4, 0));
    // A cut at a word boundary always loses at least the closing zero, so even a table that stops
    // after a complete group is refused.
    for (std::size_t cut = 0; cut < out.size(); cut += 4)
        EXPECT_FALSE(CPrec_DecodeFixedRefs(out.data(), cut, groups)) << cut;
    // A count of 0x7FFFFFFF with a single word after the index: the count has to be held against
    // the bytes that are there.
    Bytes huge{0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(CPrec_DecodeFixedRefs(huge.data(), huge.size(), groups));
}

// The block is three NUL-terminated strings, the main file's name, the defines and the include
// lines, filled up with zeros to a multiple of four. The second case has 7 + 13 + 37 = 57 bytes
// and so three of padding. The lengths given to std::string keep the inner NULs, at which a plain
// pointer would stop.
TEST(CPrecFormat, TextBlockAndPrefixText)
{
    struct Case {
        std::string main, defines;
        // The flag chooses the form of the line: true gives angle brackets, false quotes.
        std::vector<PrecIncludeLine> includes;
        std::string block;
    } cases[] = {
        {"/a/w.h", "", {}, std::string("/a/w.h\0\0\0\0", 10) + std::string(2, '\0')},
        {"/a/w.h",
         "#define X 1\n",
         {{"/a/b.h", false}, {"/s/c.h", true}},
         std::string("/a/w.h\0#define X 1\n\0#include \"/a/b.h\"\n#include </s/c.h>\n\0\0\0\0", 60)},
        {"abcdefg", "", {}, std::string("abcdefg\0\0\0", 10) + std::string(2, '\0')},  // 10 + 2 padding
    };
    for (const Case &c : cases) {
        Bytes out;
        CPrec_BuildTextBlock(c.main, c.defines, c.includes, out);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.block);
        EXPECT_EQ(out.size() % 4, 0u);
    }
    // A nine-byte block gets three bytes of padding, a twelve-byte one none.
    Bytes nine, twelve;
    CPrec_BuildTextBlock("123456", "", {}, nine);
    CPrec_BuildTextBlock("123456789", "", {}, twelve);
    EXPECT_EQ(nine.size(), 12u);
    EXPECT_EQ(twelve.size(), 12u);

    PrecompHeader h;
    h.magic = kPrecMagic;
    h.version = 1064;  // an older version still gives its text
    Bytes file;
    CPrec_EncodeHeader(h, file);
    Bytes block;
    CPrec_BuildTextBlock("/a/w.h", "#define X 1\n", {{"/a/b.h", false}}, block);
    // The block's place and length are known only now, so the header is encoded again before the
    // block is joined to it.
    h.textOffset = kPrecHeaderSize;
    h.textLength = std::uint32_t(block.size());
    CPrec_EncodeHeader(h, file);
    file.insert(file.end(), block.begin(), block.end());
    // The result is the defines and a quoted #include of the main file; the include lines kept in
    // the block do not appear.
    EXPECT_EQ(CPrec_PrefixText(file.data(), file.size()), "#define X 1\n#include \"/a/w.h\"\n");
    EXPECT_EQ(CPrec_PrefixText(file.data(), file.size() - 1), "") << "block past the end";
    h.version = 1063;
    CPrec_EncodeHeader(h, file);
    file.insert(file.end(), block.begin(), block.end());
    EXPECT_EQ(CPrec_PrefixText(file.data(), file.size()), "");
}

TEST(CPrecFormat, ChecksumIsTheCommonCrc32)
{
    const char *text = "123456789";
    EXPECT_EQ(CPrec_Crc32(reinterpret_cast<const std::uint8_t *>(text), 9), 0xCBF43926u);
    // Continued in two pieces as in one.
    std::uint32_t part = CPrec_Crc32(reinterpret_cast<const std::uint8_t *>(text), 4);
    // The third argument is the result for the preceding bytes, passed on just as it was returned.
    EXPECT_EQ(CPrec_Crc32(reinterpret_cast<const std::uint8_t *>(text) + 4, 5, part), 0xCBF43926u);
}

// Checks fixed byte positions, low byte first, so a moved field is noticed even where encoder and
// decoder agree with each other.
TEST(CPrecFormat, HeaderFieldsAndRecognition)
{
    PrecompHeader h;
    h.magic = kPrecMagic;
    h.version = kPrecVersion;
    h.subVersion = kPrecSubVersion;
    h.targetCode = 3;
    h.wcharSize = 2;
    h.boolSize = 1;
    h.imageSize = 0x11223344;
    h.storedImageSize = 0x100;
    h.sourceFileList = 0xABCD;
    h.nameBuckets[8191] = 0x55;
    h.globalScopeBuckets[0] = 0x66;
    Bytes file;
    CPrec_EncodeHeader(h, file);
    ASSERT_EQ(file.size(), kPrecHeaderSize);
    EXPECT_EQ(file[0], 0xCE);
    EXPECT_EQ(file[3], 0xBE);
    EXPECT_EQ(file[4] | file[5] << 8, 1065);
    EXPECT_EQ(file[17], 2);
    EXPECT_EQ(file[52], 0x44);
    EXPECT_EQ(file[204] | file[205] << 8, 0xABCD);
    // Buckets of four bytes start at 216, so entry 8191 lies at 216 + 32764 = 32980.
    EXPECT_EQ(file[216 + 4 * 8191], 0x55);
    EXPECT_EQ(file[65752], 0x66);
    PrecompHeader back;
    CPrec_DecodeHeader(file.data(), back);
    EXPECT_EQ(back.imageSize, h.imageSize);
    EXPECT_EQ(back.nameBuckets, h.nameBuckets);

    // The magic's four bytes are enough to recognize the file, but the compressed check also
    // compares two size fields and so asks for a whole header.
    EXPECT_TRUE(CPrec_IsPrecompiledHeader(file.data(), 4));
    EXPECT_FALSE(CPrec_IsPrecompiledHeader(file.data(), 3));
    EXPECT_TRUE(CPrec_IsCompressedHeader(file.data(), file.size()));
    EXPECT_FALSE(CPrec_IsCompressedHeader(file.data(), file.size() - 1)) << "shorter than a header";
    h.storedImageSize = h.imageSize;
    CPrec_EncodeHeader(h, file);
    EXPECT_FALSE(CPrec_IsCompressedHeader(file.data(), file.size()));
}

// The eight image bytes are coded in five: 0x00 1, 0xE5, 0x00 2. Expansion adds three bytes, so a
// position behind the image must grow by three, while the text block in front of it stays where it
// is.
TEST(CPrecFormat, ExpansionMovesTheLaterSections)
{
    Bytes image{1, 0, 0, 0, 0, 0, 0, 2};
    PrecompHeader h;
    h.magic = kPrecMagic;
    h.version = kPrecVersion;
    // Holds the header's place, since its positions are known only after the sections have been
    // appended.
    Bytes file(kPrecHeaderSize);
    Bytes block;
    CPrec_BuildTextBlock("w.h", "", {}, block);
    file.insert(file.end(), block.begin(), block.end());
    h.textOffset = kPrecHeaderSize;
    h.textLength = std::uint32_t(block.size());
    h.imagePosition = std::uint32_t(file.size());
    h.imageSize = std::uint32_t(image.size());
    CPrec_CompressRuns(image.data(), image.size(), file);
    // CPrec_CompressRuns appends to the file, so the stored size is the growth since
    // imagePosition.
    h.storedImageSize = std::uint32_t(file.size() - h.imagePosition);
    // Taken before the table is appended, because this is where the table starts.
    h.fixedRefPosition = h.backEndPosition = std::uint32_t(file.size());
    h.fixedRefBytes = 4;
    file.insert(file.end(), {0, 0, 0, 0});
    Bytes head;
    CPrec_EncodeHeader(h, head);
    std::copy(head.begin(), head.end(), file.begin());

    Bytes expanded;
    ASSERT_TRUE(CPrec_ExpandPrecompiledHeader(file.data(), file.size(), expanded));
    PrecompHeader e;
    CPrec_DecodeHeader(expanded.data(), e);
    EXPECT_EQ(e.storedImageSize, e.imageSize);
    EXPECT_EQ(e.fixedRefPosition, h.fixedRefPosition + (h.imageSize - h.storedImageSize));
    EXPECT_EQ(e.textOffset, h.textOffset);
    EXPECT_EQ(Bytes(expanded.begin() + e.imagePosition, expanded.begin() + e.imagePosition + e.imageSize), image);
    EXPECT_FALSE(CPrec_IsCompressedHeader(expanded.data(), expanded.size()));
    Bytes again;
    // Without the last five bytes the four of the reference table are gone, and the image's last
    // byte too.
    EXPECT_FALSE(CPrec_ExpandPrecompiledHeader(file.data(), file.size() - 5, again)) << "truncated image";
}

}  // namespace
