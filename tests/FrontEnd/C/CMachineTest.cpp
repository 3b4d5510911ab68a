/*
 * Tests the compile-time arithmetic of the C front end: folding integer and floating constants,
 * converting between the two, writing values as target memory images, and reading and printing
 * floating-point text. Most tests run a table of operands through one hook and compare the result
 * exactly, including wrapping, rounding, infinities and NaN. Bad source operations are expected to
 * show up as numbered reports, and impossible types or operators as a thrown CErrorRecovery. The
 * hooks read global options and the shared stlongdouble type, which the fixture prepares before a
 * test.
 */
#include "FrontEnd/C/CMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <locale.h>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "HostCapture.h"

namespace {

// Operator codes for operators of more than one character. Single-character operators are passed
// as the character itself, so both kinds share one op column in the tables.
constexpr int16_t kShl = 366, kShr = 367, kEq = 362, kNe = 363, kLe = 364, kGe = 365, kAndAnd = 361, kOrOr = 360;

class CMachineTest : public CompilerMessagesTest {
protected:
    // The reports are cleared after the options are set, so the error counts in the tests start
    // from nothing. stlongdouble is global and is put back to 8 bytes here and in TearDown,
    // because one test reconfigures it to 12.
    void SetUp() override
    {
        CompilerMessagesTest::SetUp();
        copts.structalignment = 6;
        ClearReports();
        stlongdouble.size = 8;
    }
    void TearDown() override
    {
        CompilerMessagesTest::TearDown();
        stlongdouble.size = 8;
    }
};

// v and s carry plain 64-bit patterns. Results come back signed, so an unsigned long long of 2^63
// or more appears as a negative number in the tables.
CInt64 v(int64_t x) { return CInt64_FromLongLong(x); }
int64_t s(CInt64 x) { return CInt64_GetLongLong(x); }

// ------------------------------------------------------------ integer folds

TEST_F(CMachineTest, IntegerDiadicFoldsWrapToTheType)
{
    struct Case {
        Type *type;
        int64_t left;
        int16_t op;
        int64_t right;
        int64_t result;
    };
    const Case cases[] = {
        {&stsignedint, 2147483647, '+', 1, -2147483648ll},
        {&stsignedint, -2147483648ll, '/', -1, -2147483648ll},
        {&stsignedint, -2147483648ll, '%', -1, 0},
        {&stsignedlong, -2147483648ll, '/', -1, -2147483648ll},
        {&stsignedlonglong, INT64_MIN, '/', -1, INT64_MIN},
        {&stsignedlonglong, INT64_MIN, '%', -1, 0},
        {&stsignedlonglong, INT64_MAX, '*', 2, -2},
        {&stunsignedint, 0, '-', 1, 4294967295ll},
        {&stunsignedchar, 200, '+', 100, 44},
        {&stsignedchar, 100, '+', 100, -56},
        {&stunsignedshort, 0xFFFF, '*', 0xFFFF, 1},
        {&stsignedint, 1, kShl, 32, 0},
        {&stsignedlonglong, 1, kShl, 64, 1},
        {&stsignedlonglong, 1, kShl, -1, INT64_MIN},
        {&stsignedint, -1, kShr, 1, -1},
        {&stunsignedint, 0xFFFFFFFF, kShr, 1, 0x7FFFFFFF},
        {&stsignedlonglong, INT64_MIN, kShr, 63, -1},
        {&stunsignedlonglong, INT64_MIN, kShr, 63, 1},
        {&stsignedint, -7, '/', 2, -3},
        {&stsignedint, -7, '%', 2, -1},
        {&stunsignedint, -7, '/', 2, 2147483644},
        {&stsignedint, -1, '<', 0, 1},
        {&stunsignedint, -1, '<', 0, 0},
        {&stunsignedint, -1, '>', 0, 1},
        {&stsignedint, 3, kLe, 3, 1},
        {&stsignedint, 3, kGe, 4, 0},
        {&stsignedint, 3, kEq, 3, 1},
        {&stsignedint, 3, kNe, 3, 0},
        {&stunsignedchar, 256, kEq, 0, 1},
        {&stsignedint, 2, kAndAnd, 0, 0},
        {&stsignedint, 2, kAndAnd, 3, 1},
        {&stsignedint, 0, kOrOr, 3, 1},
        {&stsignedint, 0, kOrOr, 0, 0},
        {&stsignedint, 0xF0, '&', 0x3C, 0x30},
        {&stsignedint, 0xF0, '|', 0x0F, 0xFF},
        {&stsignedint, 0xFF, '^', 0x0F, 0xF0},
    };
    for (const Case &c : cases) {
        CInt64 r = CMach_CalcIntDiadic(c.type, v(c.left), c.op, v(c.right));
        EXPECT_EQ(s(r), c.result) << c.left << " op " << c.op << " " << c.right << " size " << c.type->size;
    }
    EXPECT_EQ(Count(MSG_ERROR), 0);
}

// A failed fold reports one error and hands back the left operand, so compilation can go on with a
// value. Division and remainder by zero give 40, and an unknown operator gives 21, also in the
// monadic form.
TEST_F(CMachineTest, IntegerFoldErrors)
{
    struct Case {
        int16_t op;
        int64_t left;
        int64_t right;
        int error;
        int64_t result;
    };
    const Case cases[] = {
        {'/', 5, 0, 40, 5},
        {'%', 5, 0, 40, 5},
        {'@', 5, 3, 21, 5},
    };
    for (const Case &c : cases) {
        ClearReports();
        EXPECT_EQ(s(CMach_CalcIntDiadic(&stsignedint, v(c.left), c.op, v(c.right))), c.result);
        EXPECT_EQ(LastNumber(kCErrorCodeBase), c.error);
        EXPECT_EQ(Count(MSG_ERROR), 1);
    }
    ClearReports();
    EXPECT_EQ(s(CMach_CalcIntMonadic(&stsignedint, '+', v(9))), 9);
    EXPECT_EQ(LastNumber(kCErrorCodeBase), 21);
}

// The operand is reduced before the operator applies: 256 is 0 as an unsigned char, so its logical
// negation is 1. The complement of 0 reads as 255 or -1 depending on the signedness of the type.
TEST_F(CMachineTest, IntegerMonadicFolds)
{
    struct Case {
        Type *type;
        int16_t op;
        int64_t in;
        int64_t out;
    };
    const Case cases[] = {
        {&stsignedint, '-', -2147483648ll, -2147483648ll},
        {&stsignedlonglong, '-', INT64_MIN, INT64_MIN},
        {&stunsignedint, '-', 1, 4294967295ll},
        {&stunsignedchar, '~', 0, 255},
        {&stsignedchar, '~', 0, -1},
        {&stsignedint, '!', 0, 1},
        {&stsignedint, '!', 5, 0},
        {&stunsignedchar, '!', 256, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(s(CMach_CalcIntMonadic(c.type, c.op, v(c.in))), c.out) << c.in;
}

// Plain char follows the option at the time of the call: 200 becomes 200 - 256 = -56 while char is
// signed and stays 200 once unsigned_char is on.
TEST_F(CMachineTest, CharSignednessFollowsTheOption)
{
    EXPECT_EQ(s(CMach_CalcIntDiadic(&stchar, v(200), '+', v(0))), -56);
    copts.unsigned_char = 1;
    EXPECT_EQ(s(CMach_CalcIntDiadic(&stchar, v(200), '+', v(0))), 200);
}

// Types and operators that the front end should never pass here raise an exception instead of a
// numbered error. That covers integers of 3 bytes, floats of 6, and unknown operators in floating
// folds, which differs from the integer folds, where an unknown operator is reported as 21.
TEST_F(CMachineTest, UnknownSizeIsAnInternalError)
{
    IntegralType odd = {{TK_INT, 3}, IT_INT};
    EXPECT_THROW(CMach_CalcIntDiadic(&odd, v(1), '+', v(1)), CErrorRecovery);
    EXPECT_THROW(CMach_CalcIntConvertFromFloat(&odd, 1.0), CErrorRecovery);
    IntegralType oddf = {{TK_FLOAT, 6}, IT_DOUBLE};
    EXPECT_THROW(CMach_CalcFloatConvert(&oddf, 1.0), CErrorRecovery);
    EXPECT_THROW(CMach_CalcFloatDiadic(&stdouble, 1.0, '%', 1.0), CErrorRecovery);
    EXPECT_THROW(CMach_CalcFloatMonadic(&stdouble, '~', 1.0), CErrorRecovery);
    EXPECT_THROW(CMach_CalcFloatDiadicBool(&stdouble, 1.0, '+', 1.0), CErrorRecovery);
    uint8_t mem[16];
    EXPECT_THROW(CMach_InitIntMem(&stvoid, v(1), mem), CErrorRecovery);
    // Writing a floating value into an 8-byte integer image is not supported and throws, although
    // the 4-byte and 2-byte integers work.
    EXPECT_THROW(CMach_InitFloatMem(&stsignedlonglong, 1.0, mem), CErrorRecovery);
}

// ------------------------------------------------------------- float folds

TEST_F(CMachineTest, FloatFoldsRoundToTheType)
{
    struct Case {
        Type *type;
        double left;
        int16_t op;
        double right;
        double result;
    };
    const Case cases[] = {
        {&stfloat, 16777216.0, '+', 1.0, 16777216.0},
        {&stdouble, 16777216.0, '+', 1.0, 16777217.0},
        {&stlongdouble, 16777216.0, '+', 1.0, 16777217.0},
        {&stdouble, 9007199254740992.0, '+', 1.0, 9007199254740992.0},
        {&stfloat, 1.0, '/', 3.0, double(1.0f / 3.0f)},
        {&stdouble, 1.0, '/', 3.0, 1.0 / 3.0},
        {&stdouble, 1.0, '-', 3.0, -2.0},
        {&stdouble, 1.5, '*', 4.0, 6.0},
        {&stfloat, 1e30, '*', 1e30, HUGE_VAL},
        {&stdouble, 1.0, '/', 0.0, HUGE_VAL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CMach_CalcFloatDiadic(c.type, c.left, c.op, c.right), c.result)
            << c.left << " " << c.op << " " << c.right << " size " << c.type->size;
    EXPECT_TRUE(std::isnan(CMach_CalcFloatDiadic(&stdouble, 0.0, '/', 0.0)));
    // The operand is rounded to float as well, so the result is the negated float value of 0.1,
    // not the double one.
    EXPECT_EQ(CMach_CalcFloatMonadic(&stfloat, '-', 0.1), -double(0.1f));
    EXPECT_TRUE(std::signbit(CMach_CalcFloatMonadic(&stdouble, '-', 0.0)));
    EXPECT_EQ(CMach_CalcFloatConvert(&stfloat, 0.1), double(0.1f));
    EXPECT_EQ(CMach_CalcFloatConvert(&stdouble, 0.1), 0.1);
    EXPECT_EQ(Count(MSG_ERROR), 0);
}

TEST_F(CMachineTest, FloatExtendedIntermediateIsX87)
{
    // 1e308 * 10 / 10 overflows in double but not in the 80-bit format.
    long double big = 1e308L * 10.0L;
    // The first check concerns the host, whose long double must have the wider range. The second
    // shows that the fold's result is still brought back to double, where 1e309 is infinite.
    EXPECT_FALSE(std::isinf(big));
    EXPECT_EQ(CMach_CalcFloatDiadic(&stdouble, 1e308, '*', 10.0), HUGE_VAL);
}

// NaN compares unequal to everything, itself included, so != is the one operator that is true for
// it. The type argument is null here, which shows that these comparisons do not need it.
TEST_F(CMachineTest, FloatComparisons)
{
    const double nan = std::nan("");
    struct Case {
        double l;
        int16_t op;
        double r;
        bool result;
    };
    const Case cases[] = {
        {nan, kEq, nan, false}, {nan, kNe, nan, true},  {nan, '<', 1.0, false}, {nan, '>', 1.0, false},
        {nan, kLe, 1.0, false}, {nan, kGe, 1.0, false}, {1.0, '<', 2.0, true},  {2.0, kGe, 2.0, true},
        {0.0, kEq, -0.0, true}, {1.0, kNe, 1.0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CMach_CalcFloatDiadicBool(nullptr, c.l, c.op, c.r), c.result) << c.l << " " << c.op << " " << c.r;
    EXPECT_TRUE(CMach_FloatIsZero(-0.0));
    EXPECT_FALSE(CMach_FloatIsZero(nan));
    EXPECT_TRUE(CMach_FloatIsOne(1.0));
    EXPECT_TRUE(CMach_FloatIsMinusOne(-1.0));
    EXPECT_FALSE(CMach_FloatIsMinusOne(1.0));
}

// Conversion truncates towards zero into 64 bits and then reduces to the type. 3e9 as a signed int
// is 3000000000 - 4294967296 = -1294967296. Out of range or NaN gives the 64-bit pattern with just
// the top bit set, whose low half is 0, hence 0 for 1e30 as an int. 1e19 fits unsigned long long,
// which reaches about 1.8e19, but not the signed type.
TEST_F(CMachineTest, FloatIntegerConversions)
{
    struct Case {
        Type *type;
        double in;
        int64_t out;
    };
    const Case cases[] = {
        {&stsignedint, -1.5, -1},
        {&stsignedint, 2.9, 2},
        {&stsignedint, 3e9, -1294967296ll},  // reduced from the 64-bit result
        {&stunsignedint, 3e9, 3000000000ll},
        {&stunsignedchar, 300.0, 44},
        {&stsignedlonglong, 1e30, INT64_MIN},  // out of range
        {&stsignedlonglong, std::nan(""), INT64_MIN},
        {&stsignedint, 1e30, 0},  // low 32 bits of the indefinite
        {&stunsignedlonglong, 1e19, int64_t(10000000000000000000ull)},
        {&stunsignedlonglong, 1e20, INT64_MIN},
        {&stsignedlonglong, 1e19, INT64_MIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(s(CMach_CalcIntConvertFromFloat(c.type, c.in)), c.out) << c.in;

    EXPECT_EQ(CMach_CalcFloatConvertFromInt(&stsignedlonglong, v(-1)), -1.0);
    // The unsigned value is 2^64 - 1, which a double cannot hold, so it rounds up to 2^64.
    EXPECT_EQ(CMach_CalcFloatConvertFromInt(&stunsignedlonglong, v(-1)), 18446744073709551616.0);
    EXPECT_EQ(CMach_CalcFloatConvertFromInt(&stunsignedint, v(4294967295ll)), 4294967295.0);
    // Not rounded to single precision for a 4-byte type.
    EXPECT_EQ(CMach_CalcFloatConvertFromInt(&stsignedint, v(16777217)), 16777217.0);
    // Rounded once, to nearest even: 2^53 + 1.
    EXPECT_EQ(CMach_CalcFloatConvertFromInt(&stsignedlonglong, v(9007199254740993ll)), 9007199254740992.0);
}

// ------------------------------------------------------------ memory images

std::vector<uint8_t> intImage(Type *type, int64_t value)
{
    std::vector<uint8_t> m(16, 0xCC);
    CMach_InitIntMem(type, v(value), m.data());
    return std::vector<uint8_t>(m.begin(), m.begin() + type->size);
}

std::vector<uint8_t> floatImage(Type *type, double value)
{
    std::vector<uint8_t> m(16, 0xCC);
    CMach_InitFloatMem(type, value, m.data());
    return std::vector<uint8_t>(m.begin(), m.begin() + type->size);
}

using Bytes = std::vector<uint8_t>;

// Images are little-endian and hold just the low bytes of the value. For a floating type, -1 is
// first read as 4294967295 and then stored as that number.
TEST_F(CMachineTest, IntegerImages)
{
    EXPECT_EQ(intImage(&stsignedint, 0x12345678), (Bytes{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(intImage(&stsignedshort, -2), (Bytes{0xFE, 0xFF}));
    EXPECT_EQ(intImage(&stunsignedchar, 0x1FF), (Bytes{0xFF}));
    EXPECT_EQ(intImage(&stsignedlonglong, 0x0102030405060708ll), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    // Floating types take the low 32 bits as an unsigned number.
    EXPECT_EQ(intImage(&stfloat, 1), (Bytes{0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(intImage(&stdouble, -1), (Bytes{0x00, 0x00, 0xE0, 0xFF, 0xFF, 0xFF, 0xEF, 0x41}));
}

// An image is not always the folded conversion written out: 3e9 as a signed int is stored as
// 0x80000000 here, while CMach_CalcIntConvertFromFloat gives -1294967296. A short keeps the low
// half, so 70000 = 0x11170 becomes 0x1170.
TEST_F(CMachineTest, FloatImages)
{
    EXPECT_EQ(floatImage(&stfloat, 1.0), (Bytes{0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(floatImage(&stdouble, 1.0), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    EXPECT_EQ(floatImage(&stsignedint, 3e9), (Bytes{0x00, 0x00, 0x00, 0x80}));
    EXPECT_EQ(floatImage(&stunsignedint, 3e9), (Bytes{0x00, 0x5E, 0xD0, 0xB2}));
    EXPECT_EQ(floatImage(&stsignedint, -1.5), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(floatImage(&stsignedint, std::nan("")), (Bytes{0x00, 0x00, 0x00, 0x80}));
    EXPECT_EQ(floatImage(&stsignedshort, 70000.0), (Bytes{0x70, 0x11}));

    // 80-bit images: significand with explicit integer bit, sign and exponent.
    struct Case {
        double value;
        Bytes image;
    };
    // The exponent is biased by 16383. The smallest double, 2^-1074, becomes a normalized number
    // with exponent 16383 - 1074 = 0x3BCD. An empty image means that the row is compared with the
    // host's bytes alone.
    const Case cases[] = {
        {1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {-2.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
        {HUGE_VAL, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
        {4.9406564584124654e-324, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xCD, 0x3B}},
        {0.1, {}},
    };
    IntegralType ld10 = {{TK_FLOAT, 10}, IT_LONGDOUBLE};
    for (const Case &c : cases) {
        Bytes img = floatImage(&ld10, c.value);
        long double ld = c.value;
        Bytes host(10);
        // Ten bytes are copied because the rest of the host's long double is padding with no
        // defined content.
        std::memcpy(host.data(), &ld, 10);  // the host's long double is the same format
        EXPECT_EQ(img, host) << c.value;
        if (!c.image.empty()) {
            EXPECT_EQ(img, c.image) << c.value;
        }
    }
}

// CMach_Configure turns the option into the size of stlongdouble, so it has to run again after
// each change. The value fills ten of the twelve bytes, and the comparison is limited to those.
TEST_F(CMachineTest, TenByteLongDoubleImagesAreTwelveBytes)
{
    copts.ten_byte_long_double = 1;
    CMach_Configure();
    ASSERT_EQ(stlongdouble.size, 12u);
    Bytes img = floatImage(&stlongdouble, 1.0);
    ASSERT_EQ(img.size(), 12u);
    EXPECT_EQ(Bytes(img.begin(), img.begin() + 10), (Bytes{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
    copts.ten_byte_long_double = 0;
    CMach_Configure();
    EXPECT_EQ(stlongdouble.size, 8u);
    EXPECT_EQ(floatImage(&stlongdouble, 1.0), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

// A layout left open by one file (its compile ended in an error) is not seen
// by the next: the per-file configuration starts the layout afresh.
TEST_F(CMachineTest, ConfigureStartsTheLayoutAfresh)
{
    CMach_StructLayoutInitOffset(12);
    ASSERT_EQ(CMach_StructLayoutGetCurSize(), 12);
    CMach_Configure();
    EXPECT_EQ(CMach_StructLayoutGetCurSize(), 0);
}

// d and fail begin with odd values, which proves that a parse writes both on success and on
// failure. The suffix f is not consumed, so 5 of the 6 characters are used, and 1e999 becomes
// infinity without counting as a failure. A failed parse yields 0 and an end one character past
// the start.
TEST_F(CMachineTest, ParseAndPrintFloat)
{
    struct Case {
        const char *text;
        double value;
        bool fail;
        size_t used;
    };
    const Case cases[] = {
        {"1.5e3f", 1500.0, false, 5}, {"0.1", 0.1, false, 3}, {"1e999", HUGE_VAL, false, 5},
        {"x", 0.0, true, 1},          {"", 0.0, true, 1},
    };
    for (const Case &c : cases) {
        double d = -7;
        uint8_t fail = 9;
        const char *end = CMach_ParseFloat(c.text, &d, &fail);
        EXPECT_EQ(d, c.value) << c.text;
        EXPECT_EQ(fail != 0, c.fail) << c.text;
        EXPECT_EQ(size_t(end - c.text), c.used) << c.text;
    }
    char buf[32];
    CMach_PrintFloat(buf, 0.5);
    EXPECT_STREQ(buf, "0.5");
    CMach_PrintFloat(buf, 1e100);
    EXPECT_STREQ(buf, "1e+100");
    // Printing keeps six significant digits, so the text does not read back as the same value.
    CMach_PrintFloat(buf, -1.7976931348623157e308);
    EXPECT_STREQ(buf, "-1.79769e+308");
}

// Under a decimal-comma locale, ordinary C library calls would stop reading at the point and print
// 0,5. The test installs such a locale and expects the text forms to keep the point.
TEST_F(CMachineTest, FloatTextIgnoresTheHostLocale)
{
    locale_t comma = nullptr;
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if ((comma = newlocale(LC_NUMERIC_MASK, name, locale_t(0))) != nullptr)
            break;
    ASSERT_NE(comma, nullptr) << "no locale with a decimal comma installed (.ci/setup makes de_DE.UTF-8)";
    locale_t previous = uselocale(comma);
    double d = 0;
    uint8_t fail = 1;
    const char *text = "2.5";
    const char *end = CMach_ParseFloat(text, &d, &fail);
    char buf[32];
    CMach_PrintFloat(buf, 0.5);
    // The previous locale returns before the checks, so their own output is not affected by the
    // comma, and before freelocale, because a locale still in use by the thread must not be freed.
    uselocale(previous);
    freelocale(comma);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(end, text + 3);
    EXPECT_STREQ(buf, "0.5");
}

}  // namespace
