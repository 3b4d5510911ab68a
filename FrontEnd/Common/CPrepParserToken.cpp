/*
 * Hands preprocessed tokens to the parser, dropping comments and unwanted line ends and joining
 * neighbouring string literals into one token. The end of a run of literals is found only by
 * reading past it, so tokens read too early wait in a growable array and are served before the
 * lexer is asked again. lexer_lookahead_token fills that array, lexer_skipahead consumes from it,
 * and lexer_get_parser_token drives both before lexer_convert_token finishes the token. The array
 * lives in the global pool, so it is forgotten by lexer_reset_lookahead and never freed here.
 */
#include "FrontEnd/Common/CPrepParserToken.h"

#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MemPool.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Look-ahead tokens, each owning a copy of its text (global pool).
LexToken *gAhead = nullptr;
// Unread tokens lie from gAheadIndex up to, not including, gAheadCount.
std::uint32_t gAheadCount = 0;
std::uint32_t gAheadIndex = 0;
std::uint32_t gAheadCapacity = 0;

char *CopyText(const char *text, std::uint32_t length, bool functionPool)
{
    char *copy = static_cast<char *>(functionPool ? Mem_FunctionAlloc(length + 1) : Mem_GlobalAlloc(length + 1));
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

void Append(const LexToken &token)
{
    // Capacity runs 64, 128, 256 and so on; the old array stays with the pool, and the copied
    // records keep pointing at their texts.
    if (gAheadCount == gAheadCapacity) {
        std::uint32_t capacity = gAheadCapacity ? gAheadCapacity * 2 : 64;
        LexToken *grown = static_cast<LexToken *>(Mem_GlobalAlloc(capacity * sizeof(LexToken)));
        for (std::uint32_t i = 0; i < gAheadCount; ++i)
            grown[i] = gAhead[i];
        gAhead = grown;
        gAheadCapacity = capacity;
    }
    LexToken &slot = gAhead[gAheadCount++];
    slot = token;
    // The scanner reuses one text buffer for its tokens, so a stored token needs its own copy.
    slot.text = CopyText(token.text ? token.text : "", token.text ? token.length : 0, false);
}

// -12 is a plain string, -13 an L string and -14 an __L32 string.
bool IsString(std::int16_t code) { return code == -12 || code == -13 || code == -14; }
bool IsSkipped(std::int16_t code) { return code == kLexEndOfLine || code == kLexComment; }

struct Piece {
    std::string text;
    std::uint8_t encoding;
    std::int16_t code;
};

}  // namespace

void lexer_reset_lookahead()
{
    gAhead = nullptr;
    gAheadCount = gAheadIndex = gAheadCapacity = 0;
}

std::int16_t lexer_lookahead_token(LexToken *token, std::uint32_t n)
{
    // The end of input is returned but not stored, so asking again reads the lexer again.
    while (gAheadIndex + n >= gAheadCount) {
        LexToken read{};
        if (lexer_next_token(&read) == 0) {
            *token = read;
            return 0;
        }
        Append(read);
    }
    *token = gAhead[gAheadIndex + n];
    return token->code;
}

void lexer_skipahead(std::uint32_t n)
{
    if (gAheadIndex + n > gAheadCount)
        CPreprocessor_InternalError(1, "too many tokens skipped", __FILE__, "lexer_skipahead", __LINE__);
    gAheadIndex += n;
    // An emptied array restarts at 0, which keeps it from growing with the file.
    if (gAheadIndex == gAheadCount)
        gAheadIndex = gAheadCount = 0;
}

std::int16_t lexer_get_parser_token(LexToken *scratch, Token *out, bool keepEndsOfLine, bool asmNumbers,
                                    bool lookUpKeywords)
{
    std::int16_t code;
    for (;;) {
        if (gAheadIndex < gAheadCount) {
            *scratch = gAhead[gAheadIndex];
            lexer_skipahead(1);
            code = scratch->code;
        } else {
            code = lexer_next_token(scratch);
        }
        if (code == kLexComment || (code == kLexEndOfLine && !keepEndsOfLine))
            continue;
        break;
    }
    if (!IsString(code))
        return lexer_convert_token(scratch, out, asmNumbers, lookUpKeywords);

    std::vector<Piece> pieces;
    pieces.push_back({std::string(scratch->text ? scratch->text : "", scratch->text ? scratch->length : 0),
                      scanner_State.encoding, code});
    std::int16_t kind = code;
    LexToken next{};
    for (;;) {
        std::uint32_t n = 0;
        std::int16_t ahead;
        // Line ends and comments passed here stay buffered unless a literal follows them.
        while (IsSkipped(ahead = lexer_lookahead_token(&next, n)))
            ++n;
        if (!IsString(ahead))
            break;
        lexer_skipahead(n + 1);
        // A wider literal converts the pieces gathered so far: "a" followed by L"b" raises kind
        // from -12 to -13 and converts the first piece.
        if ((kind == -12 && ahead != -12) || (kind == -13 && ahead == -14)) {
            for (Piece &piece : pieces) {
                const char *text = piece.text.c_str();
                std::uint32_t length = static_cast<std::uint32_t>(piece.text.size());
                scanner_convert_literal(piece.code, ahead, piece.encoding, &text, &length);
                piece.text.assign(text, length);
                piece.code = ahead;
            }
            kind = ahead;
        }
        pieces.push_back({std::string(next.text, next.length), scanner_State.encoding, ahead});
    }
    // Between two pieces, backslash and 0x01: the literal reader skips the
    // pair, so an escape at the end of a piece stops there. The text is
    // copied also for one piece: the look-ahead has read past it.
    std::string joined;
    // For example "\x1" "2" must not be read as the one escape \x12.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i)
            joined += "\\\x01";
        joined += pieces[i].text;
    }
    scratch->text = CopyText(joined.data(), static_cast<std::uint32_t>(joined.size()), true);
    scratch->length = static_cast<std::uint32_t>(joined.size());
    scratch->code = kind;
    return lexer_convert_token(scratch, out, asmNumbers, lookUpKeywords);
}
