// Resources read from files: bitmaps, icons, cursors, fonts, whole files,
// toolbars, and files whose headers do not hold.
#include <gtest/gtest.h>

#include "WinRCTestData.h"

namespace {

// Writes the low byte first and grows the string only when the position lies beyond its end. The
// same helper can thus append fields or patch a finished file, and any skipped bytes become zero.
void Put16(std::string &s, std::size_t at, std::uint16_t v)
{
    if (s.size() < at + 2)
        s.resize(at + 2);
    s[at] = char(v);
    s[at + 1] = char(v >> 8);
}

// The low half goes first, which keeps the whole value little-endian.
void Put32(std::string &s, std::size_t at, std::uint32_t v)
{
    Put16(s, at, std::uint16_t(v));
    Put16(s, at + 2, std::uint16_t(v >> 16));
}

// An icon (type 1) or cursor (type 2) file of `count` images of 40 bytes.
std::string ImageFile(std::uint16_t type, std::uint16_t count)
{
    std::string f;
    Put16(f, 0, 0);
    Put16(f, 2, type);
    Put16(f, 4, count);
    for (std::uint16_t i = 0; i < count; ++i) {
        std::size_t e = 6 + 16u * i;
        // The entry must exist before f[e] is indexed; growing it here also zeroes the bytes that
        // are not set.
        f.resize(e + 16);
        f[e] = char(16 + i);
        f[e + 1] = char(16 + i);
        // In an icon these two fields stand for planes and bit count. The 3 differs from the 1
        // plane in the image header below, so a reader shows which of the two it used.
        Put16(f, e + 4, 3);  // cursor: hotspot x
        Put16(f, e + 6, 4);  // cursor: hotspot y
        Put32(f, e + 8, 40);
        // Images follow the whole directory: with three of them, the second starts at 6 + 48 + 40
        // = 94.
        Put32(f, e + 12, std::uint32_t(6 + 16 * count + 40 * i));
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        std::size_t at = f.size();
        Put32(f, at, 40);
        Put32(f, at + 4, 16);
        // The height is twice the 16 of the width because the colour image and its mask are stored
        // together.
        Put32(f, at + 8, 32);
        Put16(f, at + 12, 1);
        Put16(f, at + 14, 4);
        // Only the new bytes, 16 to 39, get the fill value, so the images differ from each other
        // while the header stays intact.
        f.resize(at + 40, char(i));
    }
    return f;
}

TEST(WinRCFiles, IconImagesAndGroup)
{
    MemoryRCHost host;
    host.dataFiles["a.ico"] = ImageFile(1, 3);
    auto e = Entries(host, "1 ICON \"a.ico\"\n2 ICON PRELOAD IMPURE a.ico\n");
    // Each statement gives three images and one group, with the images first.
    ASSERT_EQ(e.size(), 8u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e[i].type, "#3");
        EXPECT_EQ(e[i].name, "#" + std::to_string(i + 1));
        EXPECT_EQ(e[i].memoryFlags, 0x1010);
        EXPECT_EQ(e[i].data.size(), 40u);
    }
    EXPECT_EQ(e[3].type, "#14");
    EXPECT_EQ(e[3].memoryFlags, 0x1030);
    // A group has a 6-byte header and 14 bytes per image: 6 + 3 * 14 = 48. Its entries end in a
    // 16-bit resource id where the file has a 32-bit offset.
    ASSERT_EQ(e[3].data.size(), 48u);
    EXPECT_EQ(DataU16(e[3].data, 4), 3);
    EXPECT_EQ(e[3].data[6], 16);
    EXPECT_EQ(DataU16(e[3].data, 6 + 4), 1);  // planes of the image
    EXPECT_EQ(DataU16(e[3].data, 6 + 6), 4);  // bit count of the image
    EXPECT_EQ(DataU32(e[3].data, 6 + 8), 40u);
    EXPECT_EQ(DataU16(e[3].data, 6 + 12), 1);
    EXPECT_EQ(e[4].name, "#4");  // the second icon continues the ids
    // PRELOAD adds 0x40. IMPURE takes 0x1000 from the images, turning 0x1010 into 0x50, but takes
    // 0x20 from the group, turning 0x1030 into 0x1050.
    EXPECT_EQ(e[4].memoryFlags, 0x50);
    EXPECT_EQ(e[7].memoryFlags, 0x1050);
}

TEST(WinRCFiles, CursorImagesBeginWithTheHotspot)
{
    MemoryRCHost host;
    host.dataFiles["a.cur"] = ImageFile(2, 1);
    auto e = Entries(host, "1 CURSOR a.cur\n");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].type, "#1");
    ASSERT_EQ(e[0].data.size(), 44u);
    EXPECT_EQ(DataU16(e[0].data, 0), 3);
    EXPECT_EQ(DataU16(e[0].data, 2), 4);
    EXPECT_EQ(e[1].type, "#12");
    // The group holds width and height as words taken from the image header, so the height is 32
    // although the directory byte says 16. The size of 44 includes the 4 hotspot bytes.
    EXPECT_EQ(e[1].data, U16s({0, 2, 1, 16, 32, 1, 4, 44, 0, 1}));
}

std::string Bitmap(std::uint16_t bitCount, std::uint32_t gap)
{
    // Up to 8 bits per pixel there are 2^bitCount colours of 4 bytes, so 8 bits need 1024 bytes.
    // Deeper images have no table.
    std::uint32_t table = bitCount <= 8 ? (4u << bitCount) : 0;
    std::string f = "BM";
    Put32(f, 2, 0);
    Put32(f, 10, 14 + 40 + table + gap);
    Put32(f, 14, 40);
    Put16(f, 14 + 14, bitCount);
    // The count of used colours has to be written before the fill, or it would consist of 'g'
    // bytes. Zero stands for the full table.
    Put32(f, 14 + 32, 0);
    f.resize(14 + 40 + table + gap, 'g');
    f += std::string(16, 'p');
    return f;
}

TEST(WinRCFiles, BitmapsLoseTheFileHeaderAndAnyGap)
{
    MemoryRCHost host;
    host.dataFiles["g.bmp"] = Bitmap(8, 12);
    host.dataFiles["t.bmp"] = Bitmap(24, 0);
    auto e = Entries(host, "1 BITMAP g.bmp\n2 BITMAP t.bmp\n");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].type, "#2");
    // Header, colour table and pixels remain, and the 12 gap bytes are dropped.
    EXPECT_EQ(e[0].data.size(), 40u + 1024 + 16);
    EXPECT_EQ(e[0].data[40 + 1024], 'p');
    EXPECT_EQ(std::string(e[1].data.begin(), e[1].data.end()), host.dataFiles["t.bmp"].substr(14));
}

TEST(WinRCFiles, FontsAndTheirDirectory)
{
    // The device and face names follow 113 fixed bytes, each with its terminator. "rest" stands
    // for the remaining font data, which the directory leaves out.
    std::string font(113, 'f');
    font += "dev";
    font += '\0';
    font += "face";
    font += '\0';
    font += "rest";
    MemoryRCHost host;
    host.dataFiles["a.fnt"] = font;
    auto e = Entries(host, "1 FONT a.fnt\n2 FONT a.fnt\n");
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].memoryFlags, 0x1010);
    EXPECT_EQ(e[2].type, "#7");
    EXPECT_EQ(e[2].name, "#1");
    EXPECT_EQ(DataU16(e[2].data, 0), 2);
    // A 16-bit count, then 113 + 4 + 5 = 122 bytes per font, 246 in all.
    EXPECT_EQ(e[2].data.size(), 2 + 2 * (113 + 4 + 5u));
    EXPECT_EQ(Entries("1 RCDATA { 1 }").size(), 1u);  // no FONT, no directory
}

TEST(WinRCFiles, WholeFilesAndToolbars)
{
    MemoryRCHost host;
    // The explicit length keeps the NUL and the "c" after it; the literal alone would stop at "b".
    // The newline shows that no line end is converted.
    host.dataFiles["m.bin"] = std::string("a\nb\0c", 5);
    auto e = Entries(host, "1 MESSAGETABLE m.bin\n2 HTML m.bin\n3 RCDATA m.bin\n4 TOOLBAR 16, 15 BEGIN BUTTON 100\n"
                           " SEPARATOR\n BUTTON 101 END\n");
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].type, "#11");
    EXPECT_EQ(e[1].type, "#23");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(e[i].data.begin(), e[i].data.end()), host.dataFiles["m.bin"]);
    EXPECT_EQ(e[3].type, "#241");
    // Version 1, button width and height, then three items. The separator counts as an item and is
    // stored as id 0.
    EXPECT_EQ(e[3].data, U16s({1, 16, 15, 3, 100, 0, 101}));
}

TEST(WinRCFiles, DamagedFilesAreReportedAndNotWritten)
{
    // Each damaged file starts out valid and has one field changed: the image count, the second
    // image's offset, the first image's size, the pixel offset or the header size. With a size of
    // 0xFFFFFFFF, offset 22 plus size would wrap to 21 in 32 bits, so a plain sum could seem to
    // fit.
    std::string absurd = ImageFile(1, 1);
    Put16(absurd, 4, 60000);
    std::string outside = ImageFile(1, 2);
    Put32(outside, 6 + 16 + 12, 0x7FFFFFF0);
    std::string huge = ImageFile(1, 1);
    Put32(huge, 6 + 8, 0xFFFFFFFF);
    std::string badBitmap = Bitmap(8, 0);
    Put32(badBitmap, 10, 0xFFFFFF00);
    std::string bigHeader = Bitmap(8, 0);
    Put32(bigHeader, 14, 0xFFFFFFF0);
    // The cut at 20 bytes falls inside the first directory entry, and the one at 60 leaves the
    // directory whole but breaks the first image. The 13-byte bitmap is one byte short of a file
    // header. Icon and cursor files are refused under each other's keyword.
    const std::pair<const char *, std::string> files[] = {
        {"ICON", ImageFile(1, 3).substr(0, 20)},
        {"ICON", absurd},
        {"ICON", outside},
        {"ICON", huge},
        {"ICON", ImageFile(2, 1)},
        {"CURSOR", ImageFile(1, 1)},
        {"ICON", ImageFile(1, 3).substr(0, 60)},
        {"BITMAP", "BM12345678901"},
        {"BITMAP", badBitmap},
        {"BITMAP", bigHeader},
        {"BITMAP", std::string(64, 'x')},
        {"FONT", "short"},
    };
    for (const auto &[kind, bytes] : files) {
        SCOPED_TRACE(std::string(kind) + " of " + std::to_string(bytes.size()) + " bytes");
        MemoryRCHost host;
        host.dataFiles["x"] = bytes;
        EXPECT_TRUE(Entries(host, std::string("1 ") + kind + " x\n").empty());
        ASSERT_FALSE(host.diagnostics.empty());
        EXPECT_NE(host.diagnostics[0].message.find("the file 'x'"), std::string::npos);
    }
}

}  // namespace
