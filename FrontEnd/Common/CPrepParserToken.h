// The parser's reader of the lexer: preprocessed tokens without comments
// (and without line ends unless asked for), adjacent string literals joined
// into one, converted into parser tokens; and the look-ahead over lexer
// tokens that the joining needs.
#pragma once

#include <cstdint>

struct LexToken;
struct Token;

// Reads one parser token into `out` (the scratch record holds the lexer
// token); its code.
std::int16_t lexer_get_parser_token(LexToken *scratch, Token *out, bool keepEndsOfLine, bool asmNumbers,
                                    bool lookUpKeywords);
// The lexer token `n` places after the read index, read and buffered as
// needed; 0 when the input ends first.
std::int16_t lexer_lookahead_token(LexToken *token, std::uint32_t n);
// Consumes `n` buffered tokens.
void lexer_skipahead(std::uint32_t n);
// Start and end of each file: an empty look-ahead.
void lexer_reset_lookahead();

// A lexer token as a parser token: keywords, values of literals.
std::int16_t lexer_convert_token(const LexToken *token, Token *out, bool asmNumbers, bool lookUpKeywords);
