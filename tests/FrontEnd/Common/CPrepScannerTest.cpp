/*
 * Runs the scanner over texts held in memory and checks what comes out: the tokens, the numbers of
 * the reports, the detected encoding and the table of line starts. A test hands its text to the
 * fixture, which makes it the scanner's current text, and then either collects the tokens as words
 * or calls the scanner directly. Reports reach the tests through a hook that appends to a list
 * shared by the whole program, so the fixture empties it before each test. The scanner's state and
 * the options in copts are global as well, which is why both are set up and put back around every
 * test.
 */
#include "FrontEnd/Common/CPrepScanner.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/SourceText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace {

// One report as the hook saw it. The comparisons go through Numbers(), which leaves the type out.
struct Diagnostic {
    int type;
    int number;
};

std::vector<Diagnostic> gDiagnostics;

// The hook is a plain function and gets no pointer to the fixture, so it stores into the global
// list. The position, the text and the argument list are ignored, which lets tests run without
// names or a message context.
void Record(int type, const KXMessageRef *, const char *, int number, va_list *)
{
    gDiagnostics.push_back({type, number});
}

// The scanner on a buffer alone: no compile, no host.
class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The options are zeroed before the scanner starts, so that no setting left by an earlier
        // test is in force when it does.
        std::memset(&copts, 0, sizeof copts);
        scanner_init();
        scanner_setup();
        scanner_set_default_encoding(nullptr, false);
        scanner_set_report_hook(Record);
        gDiagnostics.clear();
    }
    void TearDown() override
    {
        scanner_reset();
        // Every Begin adds a file with its own line table, so a test that scans several texts has
        // several to free.
        for (SourceFile &f : files)
            sourcetext_free_lines(&f);
        scanner_set_report_hook(nullptr);
        std::memset(&copts, 0, sizeof copts);
    }
    // The length is taken from the string and not from a terminator, so texts with NUL bytes, such
    // as UTF-16, arrive whole. Encoding 2 is the one the Detection test gets for plain text.
    SourceFile *Begin(const std::string &text, std::uint8_t encoding = 2)
    {
        texts.push_back(text);
        SourceFile &f = files.emplace_back();
        f.text = texts.back().data();
        f.length = static_cast<std::uint32_t>(texts.back().size());
        f.encoding = encoding;
        scanner_begin_text(&f);
        return &f;
    }
    // The tokens up to the end as "code:text" words.
    std::vector<std::string> Tokens(const std::string &text, std::uint8_t encoding = 2)
    {
        Begin(text, encoding);
        std::vector<std::string> out;
        LexToken token{};
        // The bound turns a scanner that never reaches the end into a failed comparison instead of
        // a hang; a text for this helper must therefore stay under 100 tokens.
        for (int guard = 0; guard < 100; ++guard) {
            std::int16_t code = scanner_readtoken(&token);
            if (code == 0)
                break;
            // The first colon separates code and text: "58::" is code 58 with the text ":", and
            // "374:::" is code 374 with the text "::".
            out.push_back(std::to_string(code) + ":" + std::string(token.text, token.length));
        }
        return out;
    }
    std::vector<int> Numbers() const
    {
        std::vector<int> n;
        for (const Diagnostic &d : gDiagnostics)
            n.push_back(d.number);
        return n;
    }

    // Each file points into its string's bytes, and the scanner keeps working on the file. Adding
    // at the end of a deque leaves existing elements where they are; a vector would move them, and
    // short strings would take their bytes along.
    std::deque<std::string> texts;
    std::deque<SourceFile> files;
};

using Words = std::vector<std::string>;

TEST_F(ScannerTest, Tokens)
{
    // Single characters have their own character code, as 43 for "+". A sign belongs to a number
    // only after an exponent letter, so "1e+5" is one token and "1+5" is three. Question marks are
    // written with a backslash between them so that the compiler building this test sees no
    // trigraph.
    struct Case {
        const char *what;
        std::string text;
        Words tokens;
        std::uint8_t cplusplus = 0, c99 = 0, strict = 0, trigraphs = 0, keep = 0;
    } cases[] = {
        {"splice joins an identifier", "a\\\nb", {"-3:ab"}},
        {"numbers", "1e+5 0x1p-3 1.2.3 1+5 .5", {"-8:1e+5", "-8:0x1p-3", "-8:1.2.3", "-8:1", "43:+", "-8:5", "-8:.5"}},
        {"prefixed literals", "L\"s\" LL\"t\" __L32'c'", {"-13:s", "-3:LL", "-12:t", "-11:c"}},
        {"escaped quote", "\"a\\\"b\"", {"-12:a\\\"b"}},
        {"punctuators",
         "a->b <<= ... .. ##",
         {"-3:a", "370:->", "-3:b", "355:<<=", "371:...", "46:.", "46:.", "-18:##"}},
        {"digraphs off in C89", "<%", {"60:<", "37:%"}},
        {"digraphs in C99", "<% %:%:", {"123:<%", "-18:%:%:"}, 0, 1},
        {":: only in C++", "a::b", {"-3:a", "58::", "58::", "-3:b"}},
        {":: in C++", "a::b", {"-3:a", "374:::", "-3:b"}, 1},
        {"// in strict C89 is two slashes", "//x", {"47:/", "47:/", "-3:x"}, 0, 0, 1},
        {"// is a comment", "a//x\nb", {"-3:a", "-7:\n", "-3:b"}},
        {"trigraphs", "?\?=x ?\?\?=", {"35:#", "-3:x", "63:?", "35:#"}, 0, 0, 0, 1},
        {"trigraph splice", "a?\?/\nb", {"-3:ab"}, 0, 0, 0, 1},
        {"trigraph splice inside literals",
         "'?\?/\n' 'x?\?/\ny' \"a?\?/\n?\?/\r\nb\" L'x?\?/\ny'",
         {"-9:", "-9:xy", "-12:ab", "-10:xy"},
         0,
         0,
         0,
         1},
        {"trigraph backslash escapes a quote", "'?\?/''", {"-9:\\'"}, 0, 0, 0, 1},
        {"trigraphs off: the three characters stay in a literal", "'?\?/'", {"-9:?\?/"}},
        {"kept comment", "/* c */x", {"-17:/* c */", "-3:x"}, 0, 0, 0, 0, 1},
        {"NUL ends the text", std::string("a\0b", 3), {"-3:a"}},
        {"universal character name", "x\\u00e9", {"-3:x\\u00E9"}},
        {"short universal character name", "\\u12 ", {"92:\\", "-3:u12"}},
        {"a character that is no token", "\x7f", {"127:\x7f"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every flag is assigned for every case, so a case that names none runs with all five off,
        // whatever the one before it used.
        copts.cplusplus = c.cplusplus;
        copts.c9x = c.c99;
        copts.ANSI_strict = c.strict;
        copts.trigraphs = c.trigraphs;
        copts.keepcomments = c.keep;
        EXPECT_EQ(Tokens(c.text), c.tokens);
    }
}

TEST_F(ScannerTest, Diagnostics)
{
    // The first extended identifier case has U+0220 twice and expects one report. The two after it
    // use U+0221 and U+0222, so their results do not depend on whether a character already
    // reported is remembered from one text to the next.
    struct Case {
        const char *what;
        std::string text;
        std::vector<int> numbers;
        std::uint8_t encoding = 2;
        std::uint8_t strict = 0, extendedChecks = 0;
    } cases[] = {
        {"unterminated comment", "a /* b", {332}},
        {"string over two lines: one warning", "\"a\nb\nc\"", {350}},
        {"character constant over a line end", "'a\nb", {13}},
        {"short universal character name", "\\u12 ", {353}},
        {"illegal UTF-8 once", "\"\xc0\xaf\" \"\xc0\xaf\"", {354, 354}, 3},
        {"unterminated string", "\"abc", {13}},
        {"extended identifier character, strict", "x\xc8\xa0 y\xc8\xa0", {365}, 3, 1},
        {"extended identifier character, checked", "x\xc8\xa1", {365}, 3, 0, 1},
        {"extended identifier character, unchecked", "x\xc8\xa2", {}, 3},
        {"standard identifier characters", "\xd0\x96\xce\xb1", {}, 3, 1, 1},
        {"combining mark first", "\xcc\x81x", {364}, 3, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The hook only appends; without this a case would also see the numbers of the cases
        // before it.
        gDiagnostics.clear();
        copts.ANSI_strict = c.strict;
        copts.extended_errorcheck = c.extendedChecks;
        Tokens(c.text, c.encoding);
        EXPECT_EQ(Numbers(), c.numbers);
    }
}

TEST_F(ScannerTest, AMalformedUtf8SpotIsReportedOnceAndDecodesToFFFF)
{
    // These two bytes are an overlong form, which UTF-8 forbids. They count as one spot: `next`
    // ends up behind both. Decoding the same address again gives 0xFFFF again but adds no second
    // report.
    const std::uint8_t bytes[] = {0xC0, 0xAF};
    TextDecoderUTF8 decoder;
    Begin("x", 3);
    const std::uint8_t *next = nullptr;
    EXPECT_EQ(decoder.decode_char(bytes, bytes + 2, &next), 0xFFFFu);
    EXPECT_EQ(next, bytes + 2);
    EXPECT_EQ(decoder.decode_char(bytes, bytes + 2, &next), 0xFFFFu);
    EXPECT_EQ(Numbers(), std::vector<int>{354});
}

TEST_F(ScannerTest, Detection)
{
    auto detect = [](const std::string &s, bool multibyte) {
        auto *p = reinterpret_cast<const std::uint8_t *>(s.data());
        return scanner_detect_encoding(p, p + s.size(), multibyte);
    };
    // Each ASCII character gets a NUL byte after it (little endian) or before it (big endian), so
    // "i" becomes 69 00 or 00 69. No mark is added, and detection has only this pattern to go by.
    std::string ascii16le, ascii16be;
    for (char c : std::string("int main(void) { return 0; }\n")) {
        ascii16le += c, ascii16le += '\0';
        ascii16be += '\0', ascii16be += c;
    }
    // The UCS-4 little-endian mark FF FE 00 00 starts with the UTF-16 mark FF FE, so the longer
    // one has to win. Texts containing NUL bytes are built with an explicit length, since a
    // literal alone would be cut at the first one.
    struct Case {
        const char *what;
        std::string text;
        bool multibyte;
        int encoding;
    } cases[] = {
        {"UCS-4 BE mark", std::string("\0\0\xfe\xff", 4) + "x", false, 9},
        {"UCS-4 LE mark", std::string("\xff\xfe\0\0", 4) + "x", false, 8},
        {"UTF-16 BE mark", "\xfe\xffx", false, 6},
        {"UTF-16 LE mark", "\xff\xfex", false, 5},
        {"UTF-16 LE without mark", ascii16le, false, 5},
        {"UTF-16 BE without mark", ascii16be, false, 6},
        {"UTF-8 mark", "\xef\xbb\xbfint", false, 3},
        {"only a UTF-8 mark", "\xef\xbb\xbf", false, 2},
        {"plain text", "int x;", false, 2},
        // Valid UTF-8 is UTF-8, though the EUC-JP pairs would match first.
        {"accented UTF-8", "caf\xc3\xa9 \xc3\xa0 \xc3\xa8 \xc3\xb9 \xc3\xa2", true, 3},
        {"Japanese UTF-8", "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86", true, 3},
        {"EUC-JP", "\xa4\xa2\xa4\xa4\xa4\xa6\xa4\xa8\xa4\xaa", true, 12},
        {"Shift-JIS", "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8", true, 11},
        {"ISO-2022-JP", "\x1b$B$\"\x1b(B", true, 10},
    };
    for (const Case &c : cases)
        EXPECT_EQ(detect(c.text, c.multibyte), c.encoding) << c.what;
}

TEST_F(ScannerTest, EveryEncodingGivesTheSameTokens)
{
    const std::u32string text = U"int caf\u00e9 = L\"\u3042\";\n";
    auto encode = [&](int width, bool big) {
        std::string out;
        for (char32_t c : text)
            for (int i = 0; i < width; ++i) {
                // For U+3042 in two bytes, big endian shifts by 8 and then 0 and gives 30 42;
                // little endian shifts by 0 and then 8 and gives 42 30.
                int shift = 8 * (big ? width - 1 - i : i);
                out += static_cast<char>((c >> shift) & 0xFF);
            }
        return out;
    };
    std::string utf8 = "int caf\xc3\xa9 = L\"\xe3\x81\x82\";\n";
    // Characters outside ASCII come out as universal character names, in the identifier and in the
    // wide string alike, which is what makes the words equal for all five encodings.
    Words expected{"-3:int", "-3:caf\\u00E9", "61:=", "-13:\\u3042", "59:;", "-7:\n"};
    EXPECT_EQ(Tokens(utf8, 3), expected);
    EXPECT_EQ(Tokens(encode(2, false), 5), expected);
    EXPECT_EQ(Tokens(encode(2, true), 6), expected);
    EXPECT_EQ(Tokens(encode(4, false), 8), expected);
    EXPECT_EQ(Tokens(encode(4, true), 9), expected);
}

// In the Shift-JIS text, 0x5C taken by itself would be a backslash: it would escape the closing
// quote and draw the "x" into the string.
TEST_F(ScannerTest, HostConverterDecodersAndUnknownCharsets)
{
    EXPECT_EQ(getdecoder("NO-SUCH-CHARSET-QZ", true), nullptr);
    EXPECT_EQ(Numbers(), std::vector<int>{331});
    // Shift-JIS through the host: the trail byte 0x5C stays inside the string.
    EXPECT_EQ(Tokens("\"\x83\x5c\" x", 11), (Words{"-12:\x83\x5c", "-3:x"}));
    // Names match without regard to case and with "_" or "-" between the parts. An unknown name
    // gives -1.
    EXPECT_EQ(scanner_encoding_number("shift_jis"), 11);
    EXPECT_EQ(scanner_encoding_number("Shift-JIS"), 11);
    EXPECT_EQ(scanner_encoding_number("system"), 1);
    EXPECT_EQ(scanner_encoding_number("no-such"), -1);
}

// In both texts a two-byte character has 0x22 as its second byte, the code of a double quote. It
// must neither open a string in the first text nor close the one in the second.
TEST_F(ScannerTest, Iso2022JpShiftsAndLineEnds)
{
    // ESC $ B: two-byte mode; 30 22 is one JIS character (U+5516); the
    // line end returns to single bytes, so "ab" is ASCII again.
    EXPECT_EQ(Tokens("\x1b$B0\"\nab", 10), (Words{"-3:\\u5516", "-7:\n", "-3:ab"}));
    // A plain string keeps the escapes, the closing one included.
    EXPECT_EQ(Tokens("\"\x1b$B$\"\x1b(B\"", 10), (Words{"-12:\x1b$B$\"\x1b(B"}));
}

TEST_F(ScannerTest, FixedSpellings)
{
    Begin("%: # ## a");
    // Setting the option after Begin still works, because the tokens are scanned only when they
    // are read.
    copts.c9x = 1;
    LexToken token{};
    scanner_readtoken(&token);
    EXPECT_EQ(token.code, '#');
    EXPECT_FALSE(scanner_tokenhasfixedtext(&token));  // the digraph
    scanner_readtoken(&token);
    EXPECT_TRUE(scanner_tokenhasfixedtext(&token));
    scanner_readtoken(&token);
    EXPECT_TRUE(scanner_tokenhasfixedtext(&token));
    scanner_readtoken(&token);
    EXPECT_FALSE(scanner_tokenhasfixedtext(&token));
    // A kept comment (-17) has no spelling of its own and gives an empty string, not null.
    EXPECT_STREQ(scanner_token_fixed_text(-18), "##");
    EXPECT_STREQ(scanner_token_fixed_text(-17), "");
    EXPECT_STREQ(scanner_token_fixed_text(373), "->*");
    EXPECT_EQ(scanner_lookup_punctuator("<<="), 355);
    EXPECT_EQ(scanner_lookup_punctuator("->"), 370);
    // "%:%" is no punctuator but the first three characters of "%:%:", and its result differs from
    // the 0 that "@" gets.
    EXPECT_EQ(scanner_lookup_punctuator("%:%"), -6);
    EXPECT_EQ(scanner_lookup_punctuator("@"), 0);
    EXPECT_EQ(scanner_string_prefix_code("__L16"), -13);
    EXPECT_EQ(scanner_char_prefix_code("__L32"), -11);
    EXPECT_EQ(scanner_char_prefix_code("LL"), 0);
}

TEST_F(ScannerTest, ClassesFollowTheSettings)
{
    EXPECT_EQ(Tokens("$x"), (Words{"36:$", "-3:x"}));
    copts.dollar_identifiers = 1;
    // The scanner is told of each change to this option, by the option's address or, further down,
    // by null. Both ways the new setting holds for the next text.
    scanner_options_changed(&copts.dollar_identifiers);
    EXPECT_EQ(Tokens("$x"), (Words{"-3:$x"}));
    copts.dollar_identifiers = 0;
    scanner_options_changed(nullptr);
    EXPECT_TRUE(scanner_is_digit_char(0x0661));  // Arabic-Indic one
    EXPECT_FALSE(scanner_is_ident_char('$'));
}

TEST_F(ScannerTest, OneTokenOfAString)
{
    Begin("outer");
    LexToken token{};
    EXPECT_TRUE(scanner_lex_string(&token, "ab"));
    EXPECT_EQ(token.code, kLexIdentifier);
    // The result is true only if the whole string is one token. On false the token still holds the
    // first one read, as the "+" of "+-" shows.
    EXPECT_FALSE(scanner_lex_string(&token, "a##"));
    EXPECT_FALSE(scanner_lex_string(&token, "+-"));
    EXPECT_EQ(token.code, '+');
    EXPECT_TRUE(scanner_lex_string(&token, "<<="));
    EXPECT_EQ(token.code, 355);
    // The text being scanned is untouched.
    scanner_readtoken(&token);
    EXPECT_STREQ(token.text, "outer");
}

TEST_F(ScannerTest, LogicalCharacters)
{
    Begin("\\u00e9\\\nx");
    // Peeking decodes the six-character name to one value and does not move on, so the next read
    // gives the same value.
    EXPECT_EQ(scanner_peek_char(), 0xE9u);
    EXPECT_EQ(scanner_next_char(), 0xE9u);
    EXPECT_EQ(scanner_next_char(), static_cast<std::uint32_t>('x'));  // the splice is joined
    EXPECT_EQ(scanner_next_char(), 0u);
}

TEST_F(ScannerTest, PairFilterIndexIsNeverNegative)
{
    for (int p = 0; p < 256; ++p)
        for (int c = 0; c < 256; ++c) {
            // The difference of two characters can be as low as -255, so all 65536 pairs are
            // tried.
            int index = PunctPairIndex(static_cast<unsigned char>(p), static_cast<unsigned char>(c));
            ASSERT_GE(index, 0);
            ASSERT_LT(index, kPunctPairFilterSize);
        }
    auto pair = [](unsigned char p, unsigned char c) {
        // The index picks a byte and the low three bits of the difference pick a bit in it. For
        // "-" and ">" that is 45 - 62 = -17, and -17 & 7 is bit 7.
        return (PunctPairFilter[PunctPairIndex(p, c)] >> ((p - c) & 7)) & 1;
    };
    EXPECT_TRUE(pair('+', '+'));
    EXPECT_TRUE(pair('-', '>'));
    EXPECT_TRUE(pair('<', '<'));
}

// A skipped line ends at the first line end outside comments and literals;
// the next token read is that line end, then the first token after it.
TEST_F(ScannerTest, SkippedLineEndsAtItsLogicalEnd)
{
    const struct {
        const char *text;
        std::uint32_t nextLine;
    } cases[] = {
        {"a b\nnext", 2},
        {"a /* x\n y */ b\nnext", 3},
        {"\"/*\" b\nnext", 2},
        {"a // c /*\nnext", 2},
        {"a \\\nb\nnext", 3},
        {"it's\nnext", 2},
        {"\xC3\xA9 /* \xE2\x82\xAC\n */ z\nnext", 3},
        {"x = y ? 1 : 2;\nnext", 2},
    };
    for (const auto &c : cases) {
        Begin(c.text);
        ASSERT_TRUE(scanner_skip_line()) << c.text;
        LexToken token{};
        ASSERT_NE(scanner_readtoken(&token), 0) << c.text;
        EXPECT_EQ(std::string(token.text, token.length), "\n") << c.text;
        ASSERT_NE(scanner_readtoken(&token), 0) << c.text;
        EXPECT_EQ(std::string(token.text, token.length), "next") << c.text;
        // Only the low 26 bits of the field are compared as the line number.
        EXPECT_EQ(token.pos.line & 0x03FFFFFFu, c.nextLine) << c.text;
    }
}

TEST_F(ScannerTest, LinesAreRecordedOnceAndSeekingPastTheEnd)
{
    // The lines start at offsets 0, 2, 5 and 7; the spliced line end at offset 4 begins a line of
    // its own in the table.
    SourceFile *f = Begin("a\nb\\\nc\nd");
    LexToken token{};
    while (scanner_readtoken(&token) != 0) {}
    EXPECT_EQ(sourcetext_line_count(f), 4u);
    EXPECT_EQ(sourcetext_line_start(f, 3), 5u);
    EXPECT_EQ(sourcetext_line_of_offset(f, 6), 3u);
    EXPECT_EQ(sourcetext_line_start(f, 0), 0u);
    // Asking for a line beyond the last gives the text's length and adds no lines, unlike the seek
    // below.
    EXPECT_EQ(sourcetext_line_start(f, 9), f->length);
    // Reading again after backing up counts nothing twice.
    scanner_seek_line(2);
    while (scanner_readtoken(&token) != 0) {}
    EXPECT_EQ(sourcetext_line_count(f), 4u);
    // Lines beyond the end all begin where the last line does.
    scanner_seek_line(10);
    EXPECT_EQ(scanner_State.cur.line, 10u);
    EXPECT_EQ(sourcetext_line_count(f), 10u);
    EXPECT_EQ(sourcetext_known_line_start(f, 10), 7u);
}

TEST_F(ScannerTest, Utf16LineTableHoldsByteOffsets)
{
    std::string text("a\0\n\0b\0", 6);
    SourceFile *f = Begin(text, 5);
    LexToken token{};
    while (scanner_readtoken(&token) != 0) {}
    EXPECT_EQ(sourcetext_line_count(f), 2u);
    EXPECT_EQ(sourcetext_line_start(f, 2), 4u);
    EXPECT_EQ(token.pos.source, f);
}

TEST_F(ScannerTest, DecodedTextOfASlice)
{
    std::string out;
    std::string text("\xff\xfe"
                     "a\0\xe9\0",
                     6);
    // The byte order mark at the front does not appear in the result. U+00E9 comes out as the
    // single byte E9, while U+3042 does not fit in a byte and is spelled as a universal character
    // name.
    scanner_decode_to_string(out, text.data(), 6, 4, 0, 6);
    EXPECT_EQ(out, "a\xe9");
    out.clear();
    std::string wide("\x42\x30", 2);
    scanner_decode_to_string(out, wide.data(), 2, 5, 0, 2);
    EXPECT_EQ(out, "\\u3042");
}

}  // namespace
