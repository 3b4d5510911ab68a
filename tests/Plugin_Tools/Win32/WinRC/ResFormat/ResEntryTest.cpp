/*
 * These tests build resource entry headers in place in a byte array of the maximum size. A header
 * holds two sizes, then the type at offset 8, the name right behind it, padding to four bytes and
 * a 16-byte trailer. Type and name are either a four-byte ordinal or zero-terminated 16-bit text,
 * so setting one can move all that follows it. Each array must go through ResEntry_Init before any
 * setter or getter is used on it.
 */
#include "Plugin_Tools/Win32/WinRC/ResFormat/ResEntry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Header(const std::uint8_t *entry)
{
    // The length comes from the header itself, so the unused rest of the array never enters a
    // comparison.
    return std::vector<std::uint8_t>(entry, entry + ResEntry_GetHeaderSize(entry));
}

// Reads 16-bit units up to a zero unit and narrows each to a char, which is enough for the ASCII
// names used here.
std::string WideAt(const std::uint8_t *p)
{
    std::string s;
    for (; Res_GetU16(p); p += 2)
        s += char(Res_GetU16(p));
    return s;
}

TEST(ResEntry, FreshHeaderIsTheLeadingEntry)
{
    std::uint8_t e[kResEntryMaxHeader];
    ResEntry_Init(e);
    std::vector<std::uint8_t> expected = {0, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
    expected.resize(32, 0);
    EXPECT_EQ(Header(e), expected);
    EXPECT_TRUE(ResEntry_IsTypeOrdinal(e));
    EXPECT_TRUE(ResEntry_IsNameOrdinal(e));
}

// The expected size is 8 + type + name, rounded up to four, + 16. For "icon" and ordinal 1, the
// type takes 10 bytes, so the name is at 18 and ends at 22; padding gives 24 and the trailer 40.
struct SizeCase {
    const char *type;  // null: ordinal 5
    const char *name;  // null: ordinal 1
    std::uint32_t headerSize;
    std::uint32_t nameOffset;
};

TEST(ResEntry, HeaderSizesAndPadding)
{
    const SizeCase cases[] = {
        {nullptr, "A", 32, 12},
        {nullptr, "AB", 36, 12},
        {"icon", nullptr, 40, 18},
        {"ab", "cd", 36, 14},
    };
    for (const SizeCase &c : cases) {
        std::uint8_t e[kResEntryMaxHeader];
        ResEntry_Init(e);
        if (c.type)
            ResEntry_SetTypeString(e, c.type);
        else
            ResEntry_SetTypeOrdinal(e, 5);
        if (c.name)
            ResEntry_SetNameString(e, c.name);
        else
            ResEntry_SetNameOrdinal(e, 1);
        SCOPED_TRACE(std::string(c.type ? c.type : "#5") + "/" + (c.name ? c.name : "#1"));
        EXPECT_EQ(ResEntry_GetHeaderSize(e), c.headerSize);
        EXPECT_EQ(ResEntry_GetNameField(e) - e, std::ptrdiff_t(c.nameOffset));
        EXPECT_EQ(ResEntry_GetHeaderSize(e) % 4, 0u);
    }
}

TEST(ResEntry, TypeStringIsUpperCasedAndNameMovesBehindIt)
{
    std::uint8_t e[kResEntryMaxHeader];
    ResEntry_Init(e);
    ResEntry_SetNameString(e, "Name");
    // The name is already in place, so growing the type from a 4-byte ordinal to 10 bytes must
    // shift it from offset 12 to 18.
    ResEntry_SetTypeString(e, "icon");
    EXPECT_EQ(WideAt(e + 8), "ICON");
    EXPECT_EQ(WideAt(ResEntry_GetNameField(e)), "NAME");
}

TEST(ResEntry, LongNameIsCutTo99UpperCasedCharacters)
{
    std::string name(150, 'x');
    for (std::size_t i = 0; i < name.size(); ++i)
        name[i] = char('a' + i % 26);
    std::uint8_t e[kResEntryMaxHeader];
    ResEntry_Init(e);
    ResEntry_SetTypeString(e, name.c_str());
    ResEntry_SetNameString(e, name.c_str());
    std::string upper = name.substr(0, 99);
    for (char &c : upper)
        c = char(c - 'a' + 'A');
    EXPECT_EQ(WideAt(e + 8), upper);
    EXPECT_EQ(WideAt(ResEntry_GetNameField(e)), upper);
    EXPECT_LE(ResEntry_GetHeaderSize(e), kResEntryMaxHeader);
}

TEST(ResEntry, NamesKeepTheTrailerFields)
{
    std::uint8_t e[kResEntryMaxHeader];
    ResEntry_Init(e);
    ResEntry_SetDataVersion(e, 0x11223344);
    ResEntry_SetMemoryFlags(e, 0x1030);
    ResEntry_SetLanguageId(e, 0x0409);
    ResEntry_SetVersion(e, 7);
    ResEntry_SetCharacteristics(e, 9);
    // The name first grows, then the type changes from ordinal to text, then the name shrinks; the
    // trailer has to move intact each time.
    ResEntry_SetNameString(e, "LONGERNAME");
    ResEntry_SetTypeString(e, "T");
    ResEntry_SetNameString(e, "N");
    EXPECT_EQ(ResEntry_GetDataVersion(e), 0x11223344u);
    EXPECT_EQ(ResEntry_GetMemoryFlags(e), 0x1030);
    EXPECT_EQ(ResEntry_GetLanguageId(e), 0x0409);
    EXPECT_EQ(ResEntry_GetVersion(e), 7u);
    EXPECT_EQ(ResEntry_GetCharacteristics(e), 9u);
    std::uint8_t other[kResEntryMaxHeader];
    ResEntry_Init(other);
    // The source comes first and the destination second.
    ResEntry_CopyTrailer(e, other);
    EXPECT_EQ(ResEntry_GetVersion(other), 7u);
    EXPECT_EQ(ResEntry_GetLanguageId(other), 0x0409);
}

TEST(ResEntry, OrdinalsReadBackSigned)
{
    std::uint8_t e[kResEntryMaxHeader];
    ResEntry_Init(e);
    ResEntry_SetTypeOrdinal(e, 0xFFFE);
    ResEntry_SetNameOrdinal(e, -3);
    EXPECT_EQ(ResEntry_GetTypeOrdinal(e), -2);
    EXPECT_EQ(ResEntry_GetNameOrdinal(e), -3);
}

TEST(ResStrings, WideningKeepsEveryByteAndLongTexts)
{
    // The text is far longer than any name, and 0xE9 is negative where char is signed, so widening
    // must not extend the sign to 0xFFE9.
    std::string text(40000, 'a');
    text[0] = char(0xE9);
    const std::uint16_t *wide = Res_WidenString(text.c_str());
    EXPECT_EQ(wide[0], 0xE9);
    EXPECT_EQ(wide[39999], 'a');
    EXPECT_EQ(wide[40000], 0);
    // Room for three units and the closing zero.
    std::uint16_t copy[4];
    Res_CopyWideString(copy, Res_WidenString("abc"));
    EXPECT_EQ(Res_WideStringLength(copy), 3);
    EXPECT_EQ(Res_LittleEndianShort(-2), -2);
}

}  // namespace
