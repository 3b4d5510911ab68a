// The source scanner: preprocessing tokens out of a decoded source text.
//
// Only what the preprocessed-output writer needs is here so far: the token
// record, the punctuator pair filter and the decoding of a stretch of source
// text. The scanner proper replaces the stand-in parts.
#pragma once

#include "FrontEnd/Common/CPrepLexer.h"

#include <cstdint>

struct HandleBuffer;
struct NameNode;

// Token codes the writer looks at.
enum : std::int16_t {
    kLexEndOfInput = 0,
    kLexIdentifier = -3,
    kLexEndOfLine = -7,
};

struct LexToken {
    std::int16_t code;           // 0 end, -7 end of line, -3 identifier, a character for one-character punctuators
    std::uint8_t whiteBefore;    // white space stood before the token
    NameNode* name;              // identifiers
    SourceRef pos;
    std::uint32_t length;        // length of the token's source text
    const char* text;            // stand-in: the text the lexer gives for the token
};

// For each two adjacent characters p, c of a punctuator: bit ((p - c) & 7) of
// byte ((p * 16) ^ c) % 312, characters taken as signed bytes.
inline constexpr int kPunctPairFilterSize = 312;
extern std::uint8_t PunctPairFilter[kPunctPairFilterSize];

// Stand-in: fills the filter from the lexer's punctuator spellings.
void scanner_setup_punctuator_pairs();

// Appends the decoded characters of `text` between the two byte offsets.
void scanner_append_text(HandleBuffer* buffer, const char* text, std::uint8_t encoding, std::uint32_t from,
                         std::uint32_t to);

// The encoding assumed for files without a byte-order mark; null: none.
void scanner_set_source_encoding(const char* encoding, std::uint8_t flag);
// Stand-in: the encoding last set.
extern const char* scanner_StandInEncoding;
