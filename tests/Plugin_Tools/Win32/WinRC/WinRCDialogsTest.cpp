// Menus and dialogs in their binary templates.
#include <gtest/gtest.h>

#include "WinRCTestData.h"

namespace {

// Widens each character to a little-endian 16-bit unit with a zero high byte and adds a zero unit
// at the end. "A" becomes 41 00 00 00, and an empty string still gives the two terminator bytes.
std::vector<std::uint8_t> Wide(const std::string &s)
{
    std::vector<std::uint8_t> out;
    for (char c : s) {
        out.push_back(std::uint8_t(c));
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// The first argument is taken by value, so appending changes only the local copy. Nested calls can
// therefore build up an expected image piece by piece.
std::vector<std::uint8_t> Cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(WinRCMenu, ItemsAndPopupsCarryTheirFlags)
{
    auto e = Entries("1 MENU BEGIN MENUITEM \"A\", 100 END");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, "#4");
    EXPECT_EQ(e[0].memoryFlags, 0x1030);
    // Two zero header words, then the item's flags, id and text. 0x80 marks the last item of its
    // level, which the single item here is.
    EXPECT_EQ(e[0].data, Cat(U16s({0, 0, 0x80, 100}), Wide("A")));

    e = Entries("1 MENU BEGIN MENUITEM \"A\", 1, CHECKED GRAYED\n POPUP \"P\" BEGIN MENUITEM SEPARATOR\n"
                " MENUITEM \"B\", 2 END END");
    ASSERT_EQ(e.size(), 1u);
    // 0x09 is CHECKED (8) plus GRAYED (1). The 0x80 end bit is missing because the popup still
    // follows at this level.
    auto want = Cat(U16s({0, 0, 0x09, 1}), Wide("A"));
    // 0x90 combines the popup bit 0x10 with the end bit 0x80. A popup has no id word, so its text
    // comes straight after the flags.
    want = Cat(Cat(want, U16s({0x90})), Wide("P"));
    // A separator is an item with zero flags, zero id and an empty text, hence three zero words.
    want = Cat(want, U16s({0, 0, 0}));
    want = Cat(Cat(want, U16s({0x80, 2})), Wide("B"));
    EXPECT_EQ(e[0].data, want);
}

TEST(WinRCMenu, MenuExItemIsPaddedToFour)
{
    auto e = Entries("1 MENUEX BEGIN MENUITEM \"A\", 5 END");
    ASSERT_EQ(e.size(), 1u);
    // header: version 1, offset 4, help id; item: type, state, id, flags, "A", padding
    auto want = U16s({1, 4, 289, 0, 0, 0, 0, 0, 5, 0, 0x80, 'A', 0, 0});
    EXPECT_EQ(e[0].data, want);
    // The 8 header bytes are taken off. The item has 14 fixed bytes and 4 for "A" with its
    // terminator, which makes 18, and padding brings it to 20.
    EXPECT_EQ(e[0].data.size() - 8, 20u);
}

TEST(WinRCMenu, AnEmptyMenuIsAnError)
{
    MemoryRCHost host;
    EXPECT_TRUE(Entries(host, "1 MENU BEGIN END").empty());
    ASSERT_FALSE(host.diagnostics.empty());
    EXPECT_EQ(host.diagnostics[0].number, 120);
}

TEST(WinRCDialog, HeaderStyleDefaultsAndStatements)
{
    // Without STYLE the base is popup, border and system menu (0x80880000). CAPTION turns the
    // border into 0x00C00000, and FONT adds 0x40. An explicit STYLE replaces the base but still
    // gains those two: 0x10000000 becomes 0x10C00040.
    struct Case {
        const char *script;
        std::uint32_t style;
    } cases[] = {
        {"1 DIALOG 0, 0, 100, 50 CAPTION \"T\" BEGIN END", 0x80C80000},
        {"1 DIALOG 0, 0, 100, 50 CAPTION \"T\" FONT 8, \"X\" BEGIN END", 0x80C80040},
        {"1 DIALOG 0, 0, 100, 50 STYLE 0x10000000 CAPTION \"T\" FONT 8, \"X\" BEGIN END", 0x10C00040},
        {"1 DIALOG 0, 0, 100, 50 BEGIN END", 0x80880000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        auto e = Entries(c.script);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].type, "#5");
        EXPECT_EQ(DataU32(e[0].data, 0), c.style);
    }
    auto e = Entries("1 DIALOG 1, 2, 3, 4 MENU 100 CLASS \"C\" CAPTION \"T\" BEGIN END");
    ASSERT_EQ(e.size(), 1u);
    // The style is stored low word first, then come the extended style, a control count of 0 and
    // the four coordinates. The numeric menu is written as 0xFFFF and its ordinal, while the class
    // and title are plain strings.
    auto want = Cat(Cat(U16s({0x0000, 0x80C8, 0, 0, 0, 1, 2, 3, 4, 0xFFFF, 100}), Wide("C")), Wide("T"));
    EXPECT_EQ(e[0].data, want);
}

TEST(WinRCDialog, ControlsGetTheirDefaultStyles)
{
    // Child and visible (0x50000000) are present in each result. The keyword adds its own bits,
    // such as group 0x20000 for LTEXT, and NOT takes a default bit away again. A given style is
    // merged with the defaults: DEFPUSHBUTTON's 0x50010001 with 0x300 gives 0x50010301. EDIT gains
    // its border through CONTROL as well, but not the tab stop 0x10000 that EDITTEXT brings.
    struct Case {
        const char *control;
        std::uint32_t style;
        std::uint16_t windowClass;
    } cases[] = {
        {"LTEXT \"x\", 1, 0, 0, 10, 10", 0x50020000, 0x82},
        {"LTEXT \"x\", 1, 0, 0, 10, 10, NOT 0x20000", 0x50000000, 0x82},
        {"EDITTEXT 7, 0, 0, 40, 12", 0x50810000, 0x81},
        {"DEFPUSHBUTTON \"OK\" 1, 0, 0, 40, 12, 0x100 | (0x200)", 0x50010301, 0x80},
        {"CONTROL \"b\", 3, \"button\", 0x1, 1, 2, 3, 4", 0x50000001, 0x80},
        {"CONTROL \"\", 3, EDIT, 0x1, 1, 2, 3, 4", 0x50800001, 0x81},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        auto e = Entries(std::string("1 DIALOG 0, 0, 9, 9 BEGIN ") + c.control + " END");
        ASSERT_EQ(e.size(), 1u);
        const auto &d = e[0].data;
        EXPECT_EQ(DataU16(d, 8), 1);  // control count
        // header 18 + three empty strings = 24, the control at 24
        EXPECT_EQ(DataU32(d, 24), c.style);
        // The class follows 18 fixed bytes: two 32-bit styles, four coordinates and the id. 0xFFFF
        // says that an ordinal comes next instead of a string.
        EXPECT_EQ(DataU16(d, 24 + 18), 0xFFFF);
        EXPECT_EQ(DataU16(d, 24 + 20), c.windowClass);
    }
    // An EDITTEXT has an empty title; a class string that is none of the six stays as written.
    auto e =
        Entries("1 DIALOG 0, 0, 9, 9 BEGIN EDITTEXT 7, 0, 0, 40, 12\n CONTROL \"t\", 2, \"MyCls\", 0, 0, 0, 1, 1 END");
    ASSERT_EQ(e.size(), 1u);
    const auto &d = e[0].data;
    EXPECT_EQ(DataU16(d, 24 + 22), 0);  // the edit control's title
    // The first control takes 18 fixed bytes, 4 for the class, 2 for the empty title and 2 for the
    // creation data count, so it ends at 50. Each control starts on a multiple of four, which puts
    // the second at 52.
    std::size_t second = (24 + 26 + 3) & ~std::size_t(3);
    // "MyCls" and its terminator are six units, so the class string covers bytes 18 to 30 of the
    // control.
    std::vector<std::uint8_t> cls(d.begin() + long(second + 18), d.begin() + long(second + 30));
    EXPECT_EQ(cls, Wide("MyCls"));
}

TEST(WinRCDialog, DialogExControlsAndCreationData)
{
    auto e = Entries("1 DIALOGEX 0, 0, 9, 9, 77 FONT 8, \"X\", 700, 1, 2 BEGIN\n"
                     " CONTROL \"\", 5, \"button\", 0, 0, 0, 1, 1, 0x200, 9 BEGIN 1, 2L END\n END");
    ASSERT_EQ(e.size(), 1u);
    const auto &d = e[0].data;
    EXPECT_EQ(DataU16(d, 0), 1);
    EXPECT_EQ(DataU16(d, 2), 0xFFFF);
    EXPECT_EQ(DataU32(d, 4), 77u);
    // The extended header puts the help id and extended style ahead of the style. The value is the
    // default without a caption, plus 0x40 for the font.
    EXPECT_EQ(DataU32(d, 12), 0x80880040u);
    EXPECT_EQ(DataU16(d, 16), 1);
    // 26: menu, class, title; font: size, weight, italic, charset, "X"
    EXPECT_EQ(DataU16(d, 32), 8);
    EXPECT_EQ(DataU16(d, 34), 700);
    EXPECT_EQ(d[36], 1);
    EXPECT_EQ(d[37], 2);
    std::size_t c = 44;  // after "X" NUL at 38..41, aligned to 4
    // An extended control begins with help id, extended style and style, and its id is 32 bits
    // wide at offset 20. The script gives the first two last, as 0x200 and 9.
    EXPECT_EQ(DataU32(d, c), 9u);
    EXPECT_EQ(DataU32(d, c + 4), 0x200u);
    EXPECT_EQ(DataU32(d, c + 8), 0x50000000u);
    EXPECT_EQ(DataU32(d, c + 20), 5u);
    // class FFFF 0080, empty title, then count 6 and 1, 2L
    std::vector<std::uint8_t> tail(d.begin() + long(c + 24), d.end());
    // The count of 6 covers the 16-bit 1 and the 32-bit 2 only. The final zero word is padding
    // from 82 to 84 and is not counted.
    EXPECT_EQ(tail, U16s({0xFFFF, 0x80, 0, 6, 1, 2, 0, 0}));
}

TEST(WinRCDialog, Errors)
{
    // A repeated CAPTION, USERBUTTON in a plain DIALOG, a bare identifier as text, and an
    // identifier where a style should start. The last gives 120, not the 140 that an undefined
    // name inside an expression gets.
    const char *scripts[] = {
        "1 DIALOG 0, 0, 9, 9 CAPTION \"a\" CAPTION \"b\" BEGIN END",
        "1 DIALOG 0, 0, 9, 9 BEGIN USERBUTTON \"a\", 1, 0, 0, 1, 1 END",
        "1 DIALOG 0, 0, 9, 9 BEGIN LTEXT X, 1, 0, 0, 1, 1 END",
        "1 DIALOG 0, 0, 9, 9 BEGIN LTEXT \"a\", 1, 0, 0, 1, 1, X END",
    };
    for (const char *s : scripts) {
        SCOPED_TRACE(s);
        MemoryRCHost host;
        EXPECT_TRUE(Entries(host, s).empty());
        ASSERT_FALSE(host.diagnostics.empty());
        EXPECT_EQ(host.diagnostics[0].number, 120);
    }
}

}  // namespace
