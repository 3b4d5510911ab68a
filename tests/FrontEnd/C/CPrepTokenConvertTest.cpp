/*
 * Turns short source texts into single tokens and compares code, value, type code and messages
 * with tables written by hand. First pushes a text as a stream, reads one token with
 * CPrep_GetToken, copies its record and empties the lexer, so the cases of a table stay
 * independent. Apply has to run before it, since the conversion reads the language settings from
 * copts. The fixture loads the compiler's keyword rows and its literal-type hook; the last tests
 * remove that hook, or add one for assembler numbers and call the converter directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "FrontEnd/Common/MemPool.h"
#include "Src/Library/PluginAPI.h"
#include "tests/FrontEnd/C/HostCapture.h"

namespace {

// Language settings of the cases, as option bytes.
struct Lang {
    // The defaults are C89 with long long on and the extensions off, which is what an empty {} in
    // the tables stands for.
    std::uint8_t cplusplus = 0, c99 = 0, onlyStd = 0, boolOn = 0, gcc = 0, longlong = 1, cppExt = 0, ansi = 0,
                 floatConst = 0, extCheck = 0, unsignedChar = 0, wcharType = 0;
};

class TokenConvertTest : public CompilerMessagesTest {
protected:
    PrepCallbacks savedHooks{};
    // Keywords of an earlier test are dropped before the compiler's own rows go in. The callbacks
    // in force are kept for TearDown, and the new set starts as a copy of them, so nothing but the
    // literal-type hook changes.
    void SetUp() override
    {
        CompilerMessagesTest::SetUp();
        CPrep_InitTokenBuffer();
        lexer_reset_lookahead();
        lexer_reset_keywords();
        std::uint32_t count = 0;
        const KeywordRow *rows = CPrep_KeywordRows(&count);
        lexer_add_keywords(rows, count);
        savedHooks = *CPreprocessor_Callbacks();
        PrepCallbacks hooks = savedHooks;
        hooks.literalType = CPrep_LiteralType;
        CPreprocessor_SetCallbacks(&hooks);
    }
    void TearDown() override
    {
        CPreprocessor_SetCallbacks(&savedHooks);
        lexer_reset_lookahead();
        lexer_reset_keywords();
        CompilerMessagesTest::TearDown();
    }
    // Sets every option that Lang names on every call, so no setting of the case before remains.
    // Other fields of copts are left as they are.
    static void Apply(const Lang &l)
    {
        copts.cplusplus = l.cplusplus;
        copts.c9x = l.c99;
        copts.only_std_keywords = l.onlyStd;
        copts.bool_ = l.boolOn;
        copts.gcc_extensions = l.gcc;
        copts.longlong = l.longlong;
        copts.cpp_extensions = l.cppExt;
        copts.ANSI_strict = l.ansi;
        copts.float_constants = l.floatConst;
        copts.extended_errorcheck = l.extCheck;
        copts.unsigned_char = l.unsignedChar;
        copts.wchar_type = l.wcharType;
    }
    // The first token of the text, converted.
    Token First(const std::string &text, bool keywords = true)
    {
        // The token buffer and the lookahead are emptied first, or a token of the text before
        // could be returned.
        CPrep_InitTokenBuffer();
        lexer_reset_lookahead();
        HostCapture::reports.clear();
        // The texts all start at the same place in t.c, and a second error at one position is not
        // reported. Without this reset a case could lose its message to the case before it.
        CError_ResetLastErrorPos();
        // Two bytes more than the text, for the newline and the closing NUL. The length pushed
        // below counts the newline but not the NUL.
        char *copy = static_cast<char *>(Mem_GlobalAlloc(std::uint32_t(text.size() + 2)));
        std::memcpy(copy, (text + "\n").c_str(), text.size() + 2);
        lexer_push_string("t.c", copy, std::uint32_t(text.size() + 1), false);
        CurTokenCode = CPrep_GetToken(keywords);
        // The record is copied before the streams are closed and the next text overwrites it.
        Token t = *CPrep_CurrentTokenRecord();
        // The unread rest of the text is dropped: streams are popped until none is open, so the
        // next call starts with an empty lexer.
        while (lexer_get_include_depth() > 0 && lexer_pop_stream())
            ;
        return t;
    }
    // Diagnostics of the last conversion: "E55 W345".
    static std::string Diagnostics()
    {
        // Taking 10099 off gives the message number, so a warning with code 10154 reads W55.
        std::string out;
        for (const HostReport &r : HostCapture::reports)
            out += (out.empty() ? "" : " ") + std::string(r.kind == MSG_WARNING ? "W" : "E") +
                   std::to_string(r.code - 10099);
        return out;
    }
};

// Code -3 is a plain identifier, and its name must then be the word itself. Under
// only_std_keywords the forms with leading underscores stay keywords, while pascal and inline do
// not; C99 brings inline back. In C++ the word bool also needs the bool_ option. The operator
// words give the operator's own token: not is 33, the character code of the exclamation mark.
TEST_F(TokenConvertTest, KeywordsFollowTheLanguageSettings)
{
    Lang c89, c89std, c99std, cpp, cppBool, gcc;
    c89std.onlyStd = 1;
    c99std.onlyStd = 1;
    c99std.c99 = 1;
    cpp.cplusplus = 1;
    cppBool.cplusplus = 1;
    cppBool.boolOn = 1;
    gcc.gcc = 1;
    struct Case {
        const char *word;
        const Lang *lang;
        std::int16_t code;
    } cases[] = {
        {"int", &c89, 265},      {"__inline__", &c89std, 261}, {"class", &c89, -3},
        {"class", &cpp, 274},    {"bool", &c89, -3},           {"bool", &cpp, -3},
        {"bool", &cppBool, 284}, {"true", &cppBool, 346},      {"_Bool", &c89, -3},
        {"_Bool", &c99std, 284}, {"restrict", &c99std, 397},   {"__restrict", &c89std, 397},
        {"pascal", &c89, 291},   {"pascal", &c89std, -3},      {"inline", &c89, 261},
        {"inline", &c89std, -3}, {"inline", &c99std, 261},     {"asm", &c89std, -3},
        {"asm", &cpp, 312},      {"inherited", &cpp, -3},      {"not", &cpp, 33},
        {"not", &c89, -3},       {"not_eq", &cpp, 363},        {"bitor", &cpp, 124},
        {"typeof", &c89, -3},    {"typeof", &gcc, 283},        {"template", &c89, -3},
        {"template", &cpp, 334}, {"__stdcall", &c89std, 293},  {"_except", &c89, 395},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        Apply(*c.lang);
        Token t = First(c.word);
        EXPECT_EQ(t.code, c.code);
        if (c.code == -3) {
            EXPECT_STREQ(t.name->text, c.word);
        }
    }
    Apply(c89);
    EXPECT_EQ(First("int", false).code, -3);  // the inline assembler's words
}

// Mode 0 always applies, and mode 2 asks the byte behind the pointer. That byte changes after the
// rows have been added and the answer follows it, so it is read at lookup and must live as long as
// the rows are in use.
TEST_F(TokenConvertTest, LaterRowsOfOneNameComeFirstAndTheCheckIsByMode)
{
    static std::uint8_t on = 1;
    static const KeywordRow rows[] = {{"zork", 500, 0, nullptr, nullptr}, {"zork", 501, 2, &on, nullptr}};
    lexer_add_keywords(rows, 2);
    EXPECT_EQ(First("zork").code, 501);
    on = 0;
    EXPECT_EQ(First("zork").code, 500);
}

// The type codes are 7 int, 8 unsigned int, 9 long, 10 unsigned long, 11 long long and 12 unsigned
// long long. The value is compared as an unsigned 64-bit pattern.
struct IntCase {
    const char *text;
    Lang lang;
    std::uint64_t value;
    std::int16_t type;
    const char *diagnostics;
};

Lang C99()
{
    Lang l;
    l.c99 = 1;
    return l;
}
Lang C99Strict()
{
    Lang l;
    l.c99 = 1;
    l.ansi = 1;
    return l;
}
Lang NoLongLong()
{
    Lang l;
    l.longlong = 0;
    return l;
}
Lang CppExt()
{
    Lang l;
    l.cppExt = 1;
    return l;
}

// Range, suffix, base and language together pick the type. 4294967295 is too large for int and
// long: C99 goes on to long long, C89 to unsigned long, while the hexadecimal form may become
// unsigned int. 9223372036854775808 fits unsigned long long alone: C99 warns, strict C99 refuses
// it and gives 0, and C89 takes it silently.
TEST_F(TokenConvertTest, IntegerValuesAndTypes)
{
    // 0x1e+5 is read as one number, because a sign right after an e belongs to it, and what
    // follows 0x1e is then an error. 089 stops at the 8, which is no octal digit, so its value is
    // 0.
    const IntCase cases[] = {
        {"0", {}, 0, 7, ""},
        {"2147483647", {}, 0x7FFFFFFF, 7, ""},
        {"4294967295", C99(), 0xFFFFFFFF, 11, ""},
        {"4294967295", {}, 0xFFFFFFFF, 10, ""},
        {"0xFFFFFFFF", C99(), 0xFFFFFFFF, 8, ""},
        {"0xFFFFFFFFFFFFFFFF", C99(), ~0ull, 12, ""},
        {"9223372036854775808", C99(), 0x8000000000000000ull, 12, "W55"},
        {"9223372036854775808", C99Strict(), 0, 7, "E55"},
        {"9223372036854775808", {}, 0x8000000000000000ull, 12, ""},
        {"0x100000000", NoLongLong(), 0, 7, "E55"},
        {"1LL", NoLongLong(), 1, 7, "E343"},
        {"1ll", {}, 1, 11, ""},
        {"1ull", {}, 1, 12, ""},
        {"1LU", {}, 1, 10, ""},
        {"1u", {}, 1, 8, ""},
        {"1l", {}, 1, 9, ""},
        {"10i64", CppExt(), 10, 11, ""},
        {"10i64", {}, 10, 7, "E343"},
        // Error 343 follows at the same position, where the compiler reports
        // only the first error.
        {"0x1e+5", {}, 0x1e, 7, "E398"},
        {"017", {}, 15, 7, ""},
        {"089", {}, 0, 7, "E343"},
        {"0b101", {}, 5, 7, ""},
        {"1d", {}, 1, 7, "E343"},
        // Above 64 bits: reported, not wrapped.
        {"18446744073709551616", {}, 0, 7, "E55"},
        {"0x10000000000000000", {}, 0, 7, "E55"},
    };
    for (const IntCase &c : cases) {
        SCOPED_TRACE(c.text);
        Apply(c.lang);
        Token t = First(c.text);
        // A refused number still arrives as an integer token, so a parser can go on after the
        // message.
        EXPECT_EQ(t.code, -1);
        EXPECT_EQ(CInt64_GetULongLong(t.integer), c.value);
        EXPECT_EQ(t.subCode, c.type);
        EXPECT_EQ(Diagnostics(), c.diagnostics);
    }
}

// The type codes are 14 float, 16 double and 17 long double. A float constant is rounded to float
// and then widened, hence double(0.1f) as the expected value. In strict mode the suffix d is
// reported, but the token keeps its value and type.
TEST_F(TokenConvertTest, FloatingValuesAndTypes)
{
    Lang strict, ext, floats;
    strict.ansi = 1;
    ext.extCheck = 1;
    floats.floatConst = 1;
    // 0x123456789abcdef1 has 61 significant bits, and a double holds 53. The low eight bits, 0xF1,
    // are cut off, where rounding would have ended in df00 instead of de00. With
    // extended_errorcheck on, this loss draws warning 351.
    struct Case {
        const char *text;
        Lang lang;
        double value;
        std::int16_t type;
        const char *diagnostics;
    } cases[] = {
        {"1.5", {}, 1.5, 16, ""},
        {"1f", {}, 1.0, 14, ""},
        {"1F", {}, 1.0, 14, ""},
        {"0.1f", {}, double(0.1f), 14, ""},
        {"0.1", floats, double(0.1f), 14, ""},
        {"1.0L", {}, 1.0, 17, ""},
        {"1.0d", {}, 1.0, 16, ""},
        {"1.0d", strict, 1.0, 16, "E344"},
        {"1e3", {}, 1000.0, 16, ""},
        {"1.0q", {}, 1.0, 16, "E344"},
        {"0x1p4", {}, 16.0, 16, ""},
        {"0x1.8p-1", {}, 0.75, 16, ""},
        {"0x0.0p0", {}, 0.0, 16, ""},
        {"0x1p4f", {}, 16.0, 14, ""},
        {"0x1p99999", {}, 0.0, 16, "E55"},
        // The range of normal doubles, whatever the digits' placing.
        {"0x1p-1022", {}, 0x1p-1022, 16, ""},
        {"0x0.8p-1021", {}, 0x1p-1022, 16, ""},
        {"0x1p-1023", {}, 0.0, 16, "E55"},
        {"0x1.fffffffffffffp1023", {}, 0x1.fffffffffffffp1023, 16, ""},
        {"0x1p1024", {}, 0.0, 16, "E55"},
        {"0x1.0000000000001p0", {}, 0x1.0000000000001p0, 16, ""},
        {"0x10p-4", {}, 1.0, 16, ""},
        {"0xabc.defp3", {}, 0xabc.defp3, 16, ""},
        {"0x123456789abcdef1p0", ext, double(0x123456789abcde00ull), 16, "W351"},
        // No exponent digits: reported, not silently 0.
        {"0x1p", {}, 0.0, 16, "E344"},
        {"0x1p+", {}, 0.0, 16, "E344"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Apply(c.lang);
        Token t = First(c.text);
        EXPECT_EQ(t.code, -2);
        // Compared without a tolerance, so a value that is wrong in its last bit fails.
        EXPECT_EQ(t.floating, c.value);
        EXPECT_EQ(t.subCode, c.type);
        EXPECT_EQ(Diagnostics(), c.diagnostics);
    }
}

// Several characters are packed with the first one highest: 'ab' is 0x61 << 8 | 0x62 = 0x6162.
// Three or nine characters draw error 1 and leave the last one, while sixteen leave the last
// eight. A single narrow character is sign-extended, so '\377' is -1 unless unsigned_char is set;
// a packed pair is not, and stays 0xffff.
TEST_F(TokenConvertTest, CharacterConstants)
{
    Lang c99 = C99(), strict = C99Strict(), cpp, cppWchar, unsignedChar;
    cpp.cplusplus = 1;
    cppWchar.cplusplus = cppWchar.wcharType = 1;
    unsignedChar.unsignedChar = 1;
    // Types: 2 char, 4 wchar_t, 6 unsigned short, 7 int, 9 long, 12 unsigned
    // long long.
    struct Case {
        const char *text;
        Lang lang;
        std::int64_t value;
        std::int16_t type;
        const char *diagnostics;
    } cases[] = {
        {"'a'", {}, 0x61, 7, ""},
        {"'a'", cpp, 0x61, 2, ""},
        {"'ab'", {}, 0x6162, 9, ""},
        {"'\\377\\377'", {}, 0xffff, 9, ""},
        {"'abc'", {}, 0x63, 7, "E1"},
        {"'abcdefghi'", {}, 0x69, 7, "E1"},
        {"'abcdefghijklmnop'", {}, 0x696a6b6c6d6e6f70, 12, "E346"},
        {"'\\377'", {}, -1, 7, ""},
        {"'\\377'", cpp, -1, 2, ""},
        {"'\\400'", {}, 0, 7, "W345"},  // the char's 8 bits
        {"'\\n'", {}, 10, 7, ""},
        {"'\\x41'", {}, 0x41, 7, ""},
        {"'\\x'", {}, 0, 7, "E1"},
        {"''", {}, 0, 7, "E1"},
        {"'\\q'", c99, 'q', 7, "E333"},
        {"'\\q'", {}, 'q', 7, ""},
        {"'\\u0041'", strict, 0x41, 7, "E347"},
        {"'\\u0040'", strict, 0x40, 7, ""},
        // Wide constants are unsigned shorts (the target's wchar_t).
        {"L'\\xffff'", {}, 0xffff, 6, ""},
        {"L'\\400'", {}, 0x100, 6, ""},
        {"L'\\xffff'", cpp, 0xffff, 6, ""},
        {"L'ab'", {}, 0x00610062, 7, ""},
        {"L'abcd'", {}, 0x0061006200630064, 12, ""},
        {"__L32'\\xffffffff'", {}, -1, 7, ""},
        // In C++ with wchar_t a type of its own, an unsigned one.
        {"L'x'", cppWchar, 'x', 4, ""},
        {"L'\\xffff'", cppWchar, 0xffff, 4, ""},
        {"'\\377'", unsignedChar, 0xff, 7, ""},
        {"'\\377'",
         [] {
             Lang l;
             l.cplusplus = l.unsignedChar = 1;
             return l;
         }(),
         0xff, 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Apply(c.lang);
        Token t = First(c.text);
        EXPECT_EQ(t.code, -1);
        // Read as signed, so that an extended character shows up as -1.
        EXPECT_EQ(CInt64_GetLongLong(t.integer), c.value);
        EXPECT_EQ(t.subCode, c.type);
        EXPECT_EQ(Diagnostics(), c.diagnostics);
    }
}

// Code -4 is a narrow string and -5 a wide one. The bytes end with a zero one element wide, so
// L"ab" takes six bytes and __L32"a" eight. A string that starts with \p has its length in front
// and no zero at the end: 3, a, b, c.
TEST_F(TokenConvertTest, StringLiterals)
{
    Lang cppWchar;
    cppWchar.cplusplus = cppWchar.wcharType = 1;
    // Element types: 2 char, 3 unsigned char (Pascal strings), 4 wchar_t,
    // 6 unsigned short (C's wide strings), 7 int (__L32).
    struct Case {
        const char *text;
        Lang lang;
        std::int16_t code;
        std::int16_t element;
        std::vector<std::uint8_t> bytes;
        bool pascal;
        const char *diagnostics;
    } cases[] = {
        {"\"ab\"", {}, -4, 2, {'a', 'b', 0}, false, ""},
        {"L\"ab\"", {}, -5, 6, {'a', 0, 'b', 0, 0, 0}, false, ""},
        {"L\"ab\"", cppWchar, -5, 4, {'a', 0, 'b', 0, 0, 0}, false, ""},
        {"__L32\"a\"", {}, -5, 7, {'a', 0, 0, 0, 0, 0, 0, 0}, false, ""},
        {"__L32\"a\"", cppWchar, -5, 7, {'a', 0, 0, 0, 0, 0, 0, 0}, false, ""},
        {"\"\\pabc\"", {}, -4, 3, {3, 'a', 'b', 'c'}, true, ""},
        {"\"\\400\"", {}, -4, 2, {0, 0}, false, "W345"},
        {"\"\\x\"", {}, -4, 2, {0, 0}, false, "E1"},
        {"\"\\t\\\"\"", {}, -4, 2, {9, '"', 0}, false, ""},
        {"L\"\\x12345\"", {}, -5, 6, {0x45, 0x23, 0, 0}, false, "W345"},
    };
    // A value too wide for its element keeps the low bits and draws warning 345: \x12345 in a
    // 16-bit element becomes 0x2345, stored as 0x45, 0x23.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Apply(c.lang);
        Token t = First(c.text);
        EXPECT_EQ(t.code, c.code);
        EXPECT_EQ(t.subCode, c.element);
        // The top bit of textLength marks a Pascal string. The other 31 bits are the length in
        // bytes, not in elements, and must be masked out before use.
        EXPECT_EQ((t.textLength & 0x80000000u) != 0, c.pascal);
        std::uint32_t length = t.textLength & 0x7FFFFFFFu;
        EXPECT_EQ(std::vector<std::uint8_t>(t.text, t.text + length), c.bytes);
        EXPECT_EQ(Diagnostics(), c.diagnostics);
    }
}

// A lexer without the compiler's literal-type hook gives every literal the
// plain char code and extends no sign.
TEST_F(TokenConvertTest, WithoutTheLiteralTypeHookLiteralsAreOfTheCharCode)
{
    // Everything but the literal-type hook is kept from the fixture's callbacks, and TearDown puts
    // the whole earlier set back.
    PrepCallbacks hooks = *CPreprocessor_Callbacks();
    hooks.literalType = nullptr;
    CPreprocessor_SetCallbacks(&hooks);
    Apply({});
    for (const char *text : {"'\\377'", "'ab'", "L'\\xffff'", "\"ab\"", "L\"ab\""}) {
        SCOPED_TRACE(text);
        Token t = First(text);
        EXPECT_EQ(t.subCode, 2);
        // String tokens are checked by type code alone. For a character constant a value above 0
        // shows that no sign was extended: '\377' gives 255 here and -1 with the hook.
        if (t.code == -1) {
            EXPECT_GT(CInt64_GetLongLong(t.integer), 0);
        }
    }
}

// The inline assembler's number hook decides first, and only for its tokens.
const char *AsmNumber(Token *out, const char *text)
{
    // Returning the text unchanged means that the hook does not take the number, and the ordinary
    // conversion goes on. Returning the end of the text means that all of it was used, with code,
    // type and value set in the output token.
    if (std::strcmp(text, "0ah") != 0)
        return text;
    out->code = -1;
    out->subCode = 7;
    out->integer = CInt64_FromLongLong(10);
    return text + std::strlen(text);
}

// The third argument says whether the token belongs to assembler code. With true the hook reads
// 0ah as 10; with false it is not asked, and the same text goes the way of a C number.
TEST_F(TokenConvertTest, AssemblerNumbersAskTheHookFirst)
{
    const PrepCallbacks saved = *CPreprocessor_Callbacks();
    PrepCallbacks hooks = saved;
    hooks.asmNumber = AsmNumber;
    CPreprocessor_SetCallbacks(&hooks);
    // The lexer's token is built by hand and given straight to the converter, so no stream has to
    // be opened.
    LexToken token{};
    token.code = -8;
    token.text = "0ah";
    token.length = 3;
    Token out{};
    EXPECT_EQ(lexer_convert_token(&token, &out, true, false), -1);
    EXPECT_EQ(CInt64_GetLongLong(out.integer), 10);
    lexer_convert_token(&token, &out, false, false);
    EXPECT_EQ(CInt64_GetLongLong(out.integer), 0);  // octal 0, suffix "ah"
    // The hook hands 12 back, so the ordinary conversion reads it as a decimal number even in
    // assembler code.
    token.text = "12";
    token.length = 2;
    EXPECT_EQ(lexer_convert_token(&token, &out, true, false), -1);
    EXPECT_EQ(CInt64_GetLongLong(out.integer), 12);
    // Back to the fixture's callbacks; TearDown then restores the ones from before the test.
    CPreprocessor_SetCallbacks(&saved);
}

}  // namespace
