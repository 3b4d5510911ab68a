// Resource expressions (through RCDATA, whose values are written as they
// are computed) and VERSIONINFO.
#include <gtest/gtest.h>

#include "WinRCTestData.h"

namespace {

// The expected value is the 32-bit pattern, so negative results appear in two's complement: -1 is
// 0xFFFFFFFF.
struct ExpressionCase {
    const char *text;
    std::uint32_t value;
};

TEST(WinRCExpression, OperatorsFollowPrecedenceAndTheUnsignedRule)
{
    // Division depends on signedness: 0xFFFFFFFF / 2 is unsigned and gives 0x7FFFFFFF, while -2 /
    // 2 is signed and gives -1. Right shift of -8 keeps the sign, and a shift count is taken
    // modulo 32, so 1 << 33 is 2. In 6 & 3 ^ 1 | 8 the steps are 2, 3 and 11. Dividing the lowest
    // number by -1 wraps back to 0x80000000.
    const ExpressionCase cases[] = {
        {"1 + 2 * 3", 7},
        {"10 - 2 * 3 + 1", 5},
        {"2 * 3 - 4", 2},
        {"7 - 3 - 2", 2},
        {"(1 + 2) * 3", 9},
        {"-1", 0xFFFFFFFF},
        {"~0", 0xFFFFFFFF},
        {"NOT 0", 0xFFFFFFFF},
        {"!5", 0},
        {"1 ? 2 : 3", 2},
        {"0 ? 2 : 3", 3},
        {"0xFFFFFFFF / 2", 0x7FFFFFFF},
        {"-2 / 2", 0xFFFFFFFF},
        {"-8 >> 1", 0xFFFFFFFC},
        {"1 << 33", 2},
        {"3 < 4 && 4 <= 4", 1},
        {"5 == 5 || 0", 1},
        {"6 & 3 ^ 1 | 8", 11},
        {"1 | 2 + 3", 5},
        {"(-2147483647 - 1) / -1", 0x80000000},
    };
    // The parentheses around the text matter: without them + 0L would bind to the last operand
    // alone in cases such as 0 ? 2 : 3.
    for (const ExpressionCase &c : cases) {
        SCOPED_TRACE(c.text);
        // The long suffix on the last value makes each item a u32.
        auto e = Entries(std::string("1 RCDATA { (") + c.text + ") + 0L, 9 }");
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(DataU32(e[0].data, 0), c.value);
    }
}

// After 3 the parser has to leave both the + and the | level without consuming the comma. The
// first value is 1 | 5 = 5, and 4 stays a separate 16-bit item.
TEST(WinRCExpression, ACommaAfterATighterOperatorStaysForTheCaller)
{
    auto e = Entries("1 RCDATA { 1 | 2 + 3, 4 }");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].data, U16s({5, 4}));
}

TEST(WinRCExpression, ErrorsAreReported)
{
    // Division and remainder by zero share 139, and an undefined name gives 140. A missing closing
    // parenthesis or colon is an unexpected token, 120.
    struct Case {
        const char *script;
        std::int32_t number;
    } cases[] = {
        {"1 RCDATA { 7 % 0 }", 139},  {"1 RCDATA { 7 / 0 }", 139},   {"1 RCDATA { 1 + X }", 140},
        {"1 RCDATA { (1 + 2 }", 120}, {"1 RCDATA { 1 ? 2 3 }", 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        MemoryRCHost host;
        EXPECT_TRUE(Entries(host, c.script).empty());
        ASSERT_FALSE(host.diagnostics.empty());
        EXPECT_EQ(host.diagnostics[0].number, c.number);
    }
}

// The offsets checked below depend on the length of each key and value in this text, so changing a
// string here moves them.
const char *kVersion = R"(1 VERSIONINFO
FILEVERSION 1, 2, 3, 4
PRODUCTVERSION 5, 6
FILEFLAGSMASK 0x3F
FILEOS 0x40004
FILETYPE 1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904b0"
    BEGIN
      VALUE "A", "A", "B"
      VALUE "N", 1, 2, 3, 4
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
    VALUE "Other", 1, 2, 3, 4
  END
END
)";

TEST(WinRCVersionInfo, FixedInfoAndBlocks)
{
    auto e = Entries(kVersion);
    ASSERT_EQ(e.size(), 1u);
    const auto &d = e[0].data;
    EXPECT_EQ(e[0].type, "#16");
    // The first word is the length of the whole block, nested blocks included, and the second is
    // the length of the fixed part. Six header bytes and the 32-byte key end at 38, padded to 40.
    EXPECT_EQ(DataU16(d, 0), d.size());
    EXPECT_EQ(DataU16(d, 2), 52);
    EXPECT_EQ(DataU32(d, 40), 0xFEEF04BDu);  // the fixed part starts at 40
    // Each pair of version numbers is packed with the first in the high half, so 1, 2 becomes
    // 0x00010002.
    EXPECT_EQ(DataU32(d, 48), 0x00010002u);
    EXPECT_EQ(DataU32(d, 52), 0x00030004u);
    EXPECT_EQ(DataU32(d, 56), 0x00050006u);
    EXPECT_EQ(DataU32(d, 60), 0u);  // PRODUCTVERSION 5, 6 leaves LS 0
    EXPECT_EQ(DataU32(d, 64), 0x3Fu);
    // StringFileInfo at 92, its table at 92 + 36.
    EXPECT_EQ(DataU16(d, 92 + 4), 1);
    std::size_t table = 92 + 36;
    // Six header bytes and nine 16-bit units lead to the first value at 152.
    std::size_t value = table + 6 + 18;   // "040904b0" and NUL
    // Text values give their length in 16-bit units with type 1. Numeric values give it in bytes
    // with type 0, so the four numbers of "N" count as 8 below.
    EXPECT_EQ(DataU16(d, value + 2), 4);  // A NUL B NUL
    EXPECT_EQ(DataU16(d, value + 4), 1);
    // The key "A" ends at offset 10 and is padded to 12, where the eight value bytes begin.
    std::vector<std::uint8_t> units(d.begin() + long(value + 12), d.begin() + long(value + 20));
    EXPECT_EQ(units, U16s({'A', 0, 'B', 0}));
    std::size_t numeric = (value + 20 + 3) & ~std::size_t(3);
    EXPECT_EQ(DataU16(d, numeric + 2), 8);
    EXPECT_EQ(DataU16(d, numeric + 4), 0);
    // Two Var children in the VarFileInfo block.
    std::size_t var = 92 + DataU16(d, 92);
    var = (var + 3) & ~std::size_t(3);
    EXPECT_EQ(DataU16(d, var + 4), 1);
    // Header and key "VarFileInfo" take 30 bytes, padded to 32. The first child is 36 bytes long,
    // already a multiple of four, so the second follows without rounding.
    std::size_t child = var + 32;
    EXPECT_EQ(DataU16(d, child + 2), 4);
    std::size_t second = child + DataU16(d, child);
    EXPECT_EQ(DataU16(d, second + 2), 8);
    // The last child ends exactly where its parent ends, so the lengths agree and nothing trails.
    EXPECT_EQ(second + DataU16(d, second), var + DataU16(d, var));
}

TEST(WinRCVersionInfo, StatementErrors)
{
    // A missing comma between version numbers gives 116. A statement that does not belong here,
    // and a block name other than the two file info names, give 120.
    struct Case {
        const char *script;
        std::int32_t number;
    } cases[] = {
        {"1 VERSIONINFO FILEVERSION 1 2 BEGIN END", 116},
        {"1 VERSIONINFO STYLE 1 BEGIN END", 120},
        {"1 VERSIONINFO BEGIN BLOCK \"Other\" BEGIN END END", 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        MemoryRCHost host;
        EXPECT_TRUE(Entries(host, c.script).empty());
        ASSERT_FALSE(host.diagnostics.empty());
        EXPECT_EQ(host.diagnostics[0].number, c.number);
    }
}

}  // namespace
