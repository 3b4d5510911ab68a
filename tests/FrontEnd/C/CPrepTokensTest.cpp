/*
 * Pushes short source texts onto the lexer and checks what the parser's token calls give back,
 * with each token rendered as readable text for comparison. Source puts a text on the lexer, and
 * Read takes tokens from it through CPrep_GetToken, stores the code in CurTokenCode and renders it
 * from the CurToken globals. Those globals, the token buffer, the look-ahead, the keyword table
 * and copts are shared by the tests, so the fixture or the test itself resets the ones it uses. On
 * that base the tests move through the buffer by saved position, insert and remove runs of tokens,
 * record token lists and compare token codes with their spellings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "FrontEnd/Common/MemPool.h"
#include "tests/FrontEnd/C/HostCapture.h"

namespace {

// The parser's token stream over a pushed text.
class TokenStreamTest : public CompilerMessagesTest {
protected:
    void SetUp() override
    {
        CompilerMessagesTest::SetUp();
        CPrep_InitTokenBuffer();
        lexer_reset_lookahead();
    }
    void TearDown() override
    {
        lexer_reset_lookahead();
        CompilerMessagesTest::TearDown();
    }
    void Source(const std::string &text)
    {
        // The lexer gets its own copy because the text is read after Source returns, when a
        // caller's temporary string such as `text + "\n"` is gone. The extra byte holds the
        // terminator, which the length passed to the lexer leaves out.
        char *copy = static_cast<char *>(Mem_GlobalAlloc(std::uint32_t(text.size() + 1)));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        // The stream ends the input: the test texts are the whole file.
        SourceFile *file = lexer_push_string("t.c", copy, std::uint32_t(text.size()), false);
        // A failed ASSERT returns only from Source, so the calling test still runs on after it.
        ASSERT_NE(file, nullptr);
    }
    // What the current token is, as text: identifiers by name, strings
    // quoted, other codes as numbers.
    static std::string Current(std::int16_t code)
    {
        // Negative codes are token classes whose value lies in the CurToken globals, so the
        // globals must still belong to `code` when this runs. Positive codes below 128 are the
        // character itself, and larger ones, such as keywords, print as numbers.
        switch (code) {
        case -3: return CurTokenName->text;
        case -4:
        case -5: {
            // Elements of any size, the terminator left out; elements above
            // 0x7f as hexadecimal.
            std::string out = code == -4 ? "\"" : "L\"";
            // Walks bytes, not elements, and drops the zero ones, so the padding of a wide element
            // and what is left of a wide terminator vanish: L"ab" prints as L"ab" whatever the
            // element size. A zero inside a string is therefore invisible to these tests. A byte
            // above 0x7f is printed with its decimal value, so 0xE9 becomes \x233.
            for (std::int32_t i = 0; i + 1 < CurTokenLength; ++i) {
                unsigned char c = static_cast<unsigned char>(CurTokenText[i]);
                if (c)
                    out += c < 0x80 ? std::string(1, char(c)) : "\\x" + std::to_string(c);
            }
            return out + "\"";
        }
        case -1: return std::to_string(CInt64_GetLongLong(CurTokenInt));
        case 0: return "<end>";
        default: return code > 0 && code < 128 ? std::string(1, char(code)) : std::to_string(code);
        }
    }
    // CurTokenCode is set here because calls that work on the current token, such as the
    // collectors, are made after a Read and not handed a code.
    static std::string Read() { return Current(CurTokenCode = CPrep_GetToken(true)); }
    // Reads `n` tokens, joined by spaces.
    static std::string Read(int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += (i ? " " : "") + Read();
        return out;
    }
};

// `count` has to match the number of tokens spelled in `tokens`, since Read joins exactly that
// many. A count beyond the last token also checks that the end repeats.
struct JoinCase {
    const char *source;
    const char *tokens;  // the first tokens read
    int count;
};

TEST_F(TokenStreamTest, AdjacentStringLiteralsJoin)
{
    static const JoinCase kCases[] = {
        // Ends of line and comments between pieces; an escape ends at its
        // piece's end (\x4 then 1 is 4 and '1', not 0x41).
        {"\"a\" /* c */\n \"b\" x\n", "\"ab\" x <end>", 3},
        {"\"\\x4\" \"1\"\n",
         "\"\x04"
         "1\" <end>",
         2},
        {"\"a\" L\"b\"\n", "L\"ab\" <end>", 2},
        // The plain piece's UTF-8 bytes become one wide character.
        {"#pragma text_encoding(\"UTF-8\")\n\"\xC3\xA9\" L\"b\"\n", "L\"\\x233b\" <end>", 2},
        {"L\"a\" \"b\"\n", "L\"ab\" <end>", 2},
        {"L\"a\" __L32\"b\"\n", "L\"ab\" <end>", 2},
        {"\"alone\"", "\"alone\" <end> <end>", 3},
        {"\"a\" ; \"b\"\n", "\"a\" ; \"b\"", 3},
    };
    for (const JoinCase &c : kCases) {
        SCOPED_TRACE(c.source);
        CPrep_InitTokenBuffer();
        Source(c.source);
        EXPECT_EQ(Read(c.count), c.tokens);
        // A case may stop before the end of its text, so what is left on the stream stack is
        // popped before the next text is pushed. The loop also ends if a pop fails.
        while (lexer_get_include_depth() > 0 && lexer_pop_stream())
            ;
    }
}

TEST_F(TokenStreamTest, LookAheadBackUpAndRestoreReplayExactly)
{
    Source("a b c d e\n");
    EXPECT_EQ(Read(), "a");
    std::int32_t afterA;
    CPrep_GetTokenPosition(&afterA);
    // Peeking fills the CurToken globals with b but does not consume it, so the next Read gives b
    // again.
    EXPECT_EQ(CPrep_PeekTokenSkipNewlines(), -3);
    EXPECT_STREQ(CurTokenName->text, "b");  // the looked-at token's values
    EXPECT_EQ(Read(2), "b c");
    CPrep_BackUpToken();
    EXPECT_EQ(Read(), "c");
    // The position was taken while a was current, so restoring it brings back a with its name, and
    // reading goes on with b although b and c were already read.
    CPrep_RestoreTokenPosition(afterA);
    EXPECT_STREQ(CurTokenName->text, "a");
    EXPECT_EQ(Read(4), "b c d e");
    EXPECT_EQ(Read(3), "<end> <end> <end>");
}

// The end of input is a token of the stream: a position taken there comes
// back to it, and backing up from it gives the last token, also when that
// token is the first of the buffer.
TEST_F(TokenStreamTest, TheEndOfInputTakesItsPlaceInTheStream)
{
    Source("a b");
    EXPECT_EQ(Read(3), "a b <end>");
    std::int32_t atEnd;
    CPrep_GetTokenPosition(&atEnd);
    // Positions count tokens, and the end takes one too. One below the position of the end is
    // therefore b, and the next read gives the end again.
    CPrep_RestoreTokenPosition(atEnd - 1);
    EXPECT_STREQ(CurTokenName->text, "b");
    EXPECT_EQ(Read(3), "<end> <end> <end>");
    CPrep_RestoreTokenPosition(atEnd);
    EXPECT_EQ(CurTokenCode, 0);
    CPrep_BackUpToken();
    // Backing up from the end makes the end the next token, so the first of these two is the one
    // already read and the second is a repeat.
    EXPECT_EQ(Read(2), "<end> <end>");

    // Starting the buffer afresh makes x its first token, so the step back below lands on the very
    // start of the buffer.
    CPrep_InitTokenBuffer();
    while (lexer_get_include_depth() > 0 && lexer_pop_stream())
        ;
    Source("x");
    EXPECT_EQ(Read(2), "x <end>");
    CPrep_GetTokenPosition(&atEnd);
    CPrep_RestoreTokenPosition(atEnd - 1);
    EXPECT_STREQ(CurTokenName->text, "x");
    EXPECT_TRUE(Reports().empty());
}

// The current token converted again: the keyword choice applies to a token
// just read from the lexer; with look-ahead pending, the record stays as read.
TEST_F(TokenStreamTest, RereadingTheCurrentTokenAppliesTheKeywordChoice)
{
    lexer_reset_keywords();
    std::uint32_t count = 0;
    const KeywordRow *rows = CPrep_KeywordRows(&count);
    lexer_add_keywords(rows, count);
    // The destructor runs however the test is left, so the added keywords do not leak into later
    // tests.
    struct Reset {
        ~Reset() { lexer_reset_keywords(); }
    } reset;
    Source("int x int y\n");
    std::int16_t keyword = CPrep_GetToken(true);
    EXPECT_GT(keyword, 0);
    // Neither reread consumes anything: int turns into an identifier and back into the keyword,
    // and the next token is still x.
    EXPECT_EQ(CPrep_RereadCurrentToken(false), -3);
    EXPECT_STREQ(CurTokenName->text, "int");
    EXPECT_EQ(CPrep_RereadCurrentToken(true), keyword);
    EXPECT_EQ(Read(), "x");
    EXPECT_EQ(CPrep_GetToken(true), keyword);
    // With y read ahead, the second int is no longer the last token taken from the lexer, so
    // asking for an identifier below leaves the keyword code unchanged.
    CPrep_PeekTokenSkipNewlines();  // y is pending
    EXPECT_EQ(CPrep_RereadCurrentToken(false), keyword);
}

// The parsers test tokens by the names of CParser.h alone: each name has to
// be the code the keyword list and the scanner give its spelling.
struct NamedToken {
    const char *spelling;
    std::int16_t code;
};

TEST_F(TokenStreamTest, TokenNamesAreTheCodesOfTheirSpellings)
{
    const NamedToken keywords[] = {
        {"auto", CTOK_AUTO},
        {"register", CTOK_REGISTER},
        {"static", CTOK_STATIC},
        {"extern", CTOK_EXTERN},
        {"typedef", CTOK_TYPEDEF},
        {"inline", CTOK_INLINE},
        {"void", CTOK_VOID},
        {"char", CTOK_CHAR},
        {"short", CTOK_SHORT},
        {"int", CTOK_INT},
        {"long", CTOK_LONG},
        {"float", CTOK_FLOAT},
        {"double", CTOK_DOUBLE},
        {"signed", CTOK_SIGNED},
        {"unsigned", CTOK_UNSIGNED},
        {"struct", CTOK_STRUCT},
        {"union", CTOK_UNION},
        {"enum", CTOK_ENUM},
        {"class", CTOK_CLASS},
        {"typeof", CTOK_TYPEOF},
        {"bool", CTOK_BOOL},
        {"wchar_t", CTOK_WCHAR_T},
        {"_Complex", CTOK_COMPLEX},
        {"_Imaginary", CTOK_IMAGINARY},
        {"typename", CTOK_TYPENAME},
        {"const", CTOK_CONST},
        {"volatile", CTOK_VOLATILE},
        {"pascal", CTOK_PASCAL},
        {"__declspec", CTOK_DECLSPEC},
        {"__stdcall", CTOK_STDCALL},
        {"__cdecl", CTOK_CDECL},
        {"__fastcall", CTOK_FASTCALL},
        {"__3dcall", CTOK_3DCALL},
        {"__ssecall", CTOK_SSECALL},
        {"__sse2call", CTOK_SSE2CALL},
        {"explicit", CTOK_EXPLICIT},
        {"mutable", CTOK_MUTABLE},
        {"asm", CTOK_ASM},
        {"case", CTOK_CASE},
        {"default", CTOK_DEFAULT},
        {"if", CTOK_IF},
        {"else", CTOK_ELSE},
        {"switch", CTOK_SWITCH},
        {"while", CTOK_WHILE},
        {"do", CTOK_DO},
        {"for", CTOK_FOR},
        {"goto", CTOK_GOTO},
        {"continue", CTOK_CONTINUE},
        {"break", CTOK_BREAK},
        {"return", CTOK_RETURN},
        {"sizeof", CTOK_SIZEOF},
        {"catch", CTOK_CATCH},
        {"delete", CTOK_DELETE},
        {"friend", CTOK_FRIEND},
        {"new", CTOK_NEW},
        {"operator", CTOK_OPERATOR},
        {"private", CTOK_PRIVATE},
        {"protected", CTOK_PROTECTED},
        {"public", CTOK_PUBLIC},
        {"template", CTOK_TEMPLATE},
        {"this", CTOK_THIS},
        {"throw", CTOK_THROW},
        {"try", CTOK_TRY},
        {"virtual", CTOK_VIRTUAL},
        {"const_cast", CTOK_CONST_CAST},
        {"dynamic_cast", CTOK_DYNAMIC_CAST},
        {"namespace", CTOK_NAMESPACE},
        {"reinterpret_cast", CTOK_REINTERPRET_CAST},
        {"static_cast", CTOK_STATIC_CAST},
        {"using", CTOK_USING},
        {"true", CTOK_TRUE},
        {"false", CTOK_FALSE},
        {"typeid", CTOK_TYPEID},
        {"export", CTOK_EXPORT},
        {"__try", CTOK_SEH_TRY},
        {"__leave", CTOK_SEH_LEAVE},
        {"__finally", CTOK_SEH_FINALLY},
        {"__except", CTOK_SEH_EXCEPT},
        {"__alignof__", CTOK_ALIGNOF},
        {"restrict", CTOK_RESTRICT},
        {"__attribute__", CTOK_ATTRIBUTE},
        {"__uuidof", CTOK_UUIDOF},
    };
    std::uint32_t count = 0;
    const KeywordRow *rows = CPrep_KeywordRows(&count);
    for (const NamedToken &k : keywords) {
        const KeywordRow *row = nullptr;
        // The search stops at the first row with the spelling, so that row decides if there were
        // several.
        for (std::uint32_t i = 0; i < count && !row; ++i)
            if (!std::strcmp(rows[i].text, k.spelling))
                row = &rows[i];
        // Has to be an ASSERT, as the next line dereferences the row.
        ASSERT_NE(row, nullptr) << k.spelling;
        EXPECT_EQ(row->code, k.code) << k.spelling;
    }

    const NamedToken punctuators[] = {
        {"*=", CTOK_MULASSIGN},  {"/=", CTOK_DIVASSIGN},  {"%=", CTOK_MODASSIGN},  {"+=", CTOK_ADDASSIGN},
        {"-=", CTOK_SUBASSIGN},  {"<<=", CTOK_SHLASSIGN}, {">>=", CTOK_SHRASSIGN}, {"&=", CTOK_ANDASSIGN},
        {"^=", CTOK_XORASSIGN},  {"|=", CTOK_ORASSIGN},   {"||", CTOK_LOGOR},      {"&&", CTOK_LOGAND},
        {"==", CTOK_EQ},         {"!=", CTOK_NE},         {"<=", CTOK_LE},         {">=", CTOK_GE},
        {"<<", CTOK_SHL},        {">>", CTOK_SHR},        {"++", CTOK_INC},        {"--", CTOK_DEC},
        {"->", CTOK_ARROW},      {"...", CTOK_ELLIPSIS},  {".*", CTOK_DOTSTAR},    {"->*", CTOK_ARROWSTAR},
        {"::", CTOK_COLONCOLON},
    };
    // `.*` and `->*` are tokens of C++ only.
    copts.cplusplus = 1;
    // Clears the C++ setting on every way out, as copts outlives the test.
    struct Reset {
        ~Reset() { copts.cplusplus = 0; }
    } reset;
    std::string text;
    // The space ends each spelling, so the scanner cannot run on into the next one.
    for (const NamedToken &p : punctuators)
        text += std::string(p.spelling) + " ";
    Source(text + "\n");
    for (const NamedToken &p : punctuators)
        EXPECT_EQ(CPrep_GetToken(true), p.code) << p.spelling;
    EXPECT_TRUE(Reports().empty());
}

TEST_F(TokenStreamTest, InsertedListsComeFirstAndRemovalRestoresTheRest)
{
    Source("a b c d\n");
    EXPECT_EQ(Read(), "a");
    // A token already looked at sits in the buffer, so the insertion has to go in front of b and
    // not merely ahead of the lexer.
    CPrep_PeekTokenSkipNewlines();  // b is pending
    std::vector<Token> recorded(2);
    recorded[0].code = recorded[1].code = -3;
    recorded[0].name = NameTable_GetName("x");
    recorded[1].name = NameTable_GetName("y");
    TokenList list{2, recorded.data()};
    std::int32_t at;
    // `at` receives the place of the inserted run, which the removal below needs.
    CPrep_InsertTokens(&list, &at);
    EXPECT_EQ(Read(4), "x y b c");
    // Everything read after the run is readable again.
    CPrep_RemoveTokens(&list, at);
    // b and c come back from the buffer, while d is read from the lexer for the first time.
    EXPECT_EQ(Read(3), "b c d");
}

TEST_F(TokenStreamTest, GrowthKeepsSavedPositions)
{
    std::string text;
    for (int i = 0; i < 2500; ++i)
        text += std::to_string(i) + " ";
    Source(text + "\n");
    EXPECT_EQ(Read(11), "0 1 2 3 4 5 6 7 8 9 10");
    std::int32_t at;
    CPrep_GetTokenPosition(&at);
    // ASSERT stops at the first wrong number instead of reporting up to 2489 of them.
    for (int i = 11; i < 2500; ++i)
        ASSERT_EQ(Read(), std::to_string(i));
    // The position was taken with 10 current, so 10 is current again and 11 follows, even though
    // all 2500 tokens were read in between.
    CPrep_RestoreTokenPosition(at);
    EXPECT_EQ(CInt64_GetLongLong(CurTokenInt), 10);
    EXPECT_EQ(Read(), "11");
    // An insertion that does not fit grows the buffer by its size.
    std::vector<Token> many(3000);
    for (Token &t : many)
        t.code = ';';
    // Only the code of each record is set, which is enough because ';' is rendered from its code
    // alone.
    TokenList list{3000, many.data()};
    CPrep_InsertTokens(&list, &at);
    EXPECT_EQ(Read(3), "; ; ;");
}

TEST_F(TokenStreamTest, DefaultArgumentsRecordUpToTheirComma)
{
    Source("f(a, (b, c)), int y)\n[)\n");
    Read();
    TokenList list{};
    CPrep_CollectDefaultArgTokens(&list);
    // The current token f is recorded too: f ( a , ( b , c ) ) , makes 11. The two commas inside
    // parentheses do not end the argument, and the one that does is stored last, at index 10.
    ASSERT_EQ(list.count, 11u);
    EXPECT_EQ(list.tokens[10].code, ',');
    EXPECT_EQ(list.tokens[0].code, -3);
    EXPECT_EQ(Count(MSG_ERROR), 0);
    Read(4);  // int y ) [
    CurTokenCode = '[';
    CPrep_CollectDefaultArgTokens(&list);
    // The [ meets a ) before any ], and that mismatch is what gets reported.
    EXPECT_EQ(LastNumber(10099), 42);
}

TEST_F(TokenStreamTest, BodiesRecordWithAssemblerLexingInsideAsmBlocksOnly)
{
    Source("{ x; asm { mov eax, 1 } y; }\nz\n");
    Read();
    TokenList list{};
    CPrep_CollectTokens(&list, nullptr);
    // Assembler lexing must be off again once the body is recorded, or the tokens after it would
    // be read by the wrong rules.
    EXPECT_EQ(AsmMode, 0);
    EXPECT_GT(list.count, 10u);
    // The brace that closes the asm block does not end the recording. Only the one matching the
    // first { does, and it is part of the list.
    EXPECT_EQ(list.tokens[list.count - 1].code, '}');
    EXPECT_EQ(Read(), "z");
}

TEST_F(TokenStreamTest, PositionsComeFromTheCurrentTokenOrTheLexer)
{
    Source("\n\nab cd\n");
    SourceRef before;
    // No token has been read yet, so this position comes from the lexer.
    CPrep_GetSourceRef(&before, nullptr);
    Read(2);
    SourceRef at;
    CPrep_GetSourceRef(&at, nullptr);
    EXPECT_EQ(SourceRef_Line(at), 3u);
    EXPECT_EQ(SourceRef_Offset(at), 5u);
    EXPECT_EQ(CPrep_BrowserFileOffset(), 6u);
    Token given{};
    given.pos = before;
    given.pos.offset = 1;
    // A token passed in takes precedence over the current one, so the offset is the 1 set above
    // and not the 5 of cd.
    CPrep_GetSourceRef(&at, &given);
    EXPECT_EQ(SourceRef_Offset(at), 1u);
}

TEST_F(TokenStreamTest, PushedTextsReadInPlaceAndTheTokensComeBack)
{
    Source("a b c\n");
    EXPECT_EQ(Read(), "a");
    // Leaves b pending, so the save has to keep a read-ahead token as well as the current one.
    CPrep_PeekTokenSkipNewlines();
    TokenStreamSave save{};
    SourceFile *pushed = nullptr;
    static const char kText[] = "x y\n";
    // The size leaves out the terminator, so only the four characters of the text are read.
    CPrep_PushStringSaveTokens(&save, "(text)", kText, sizeof kText - 1, true, &pushed);
    EXPECT_NE(pushed, nullptr);
    EXPECT_EQ(Read(2), "x y");
    CPrep_PopStringRestoreTokens(&save);
    EXPECT_EQ(CurTokenCode, -3);
    // b was pending before the push and c was still unread, and neither is lost or read twice.
    EXPECT_EQ(Read(2), "b c");
}

}  // namespace
