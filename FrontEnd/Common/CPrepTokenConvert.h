// The keyword table and the conversion of literal tokens into values.
#pragma once

#include <cstdint>

struct LexToken;
struct Token;
struct NameNode;

using KeywordCheck = bool (*)(const char *text, std::int16_t code);

// One static row of a keyword list. `option` points at an option byte for
// modes 2 (keyword while non-zero) and 3 (while zero); `check` decides for
// mode 4; mode 0 is always, 1 never a keyword.
struct KeywordRow {
    const char *text;
    std::int16_t code;
    std::uint8_t mode;
    const std::uint8_t *option;
    KeywordCheck check;
};

struct KeywordEntry {
    KeywordEntry *next;
    NameNode *name;
    std::int16_t code;
    std::uint8_t mode;
    const std::uint8_t *option;
    KeywordCheck check;
};

// Rows entered later are found first among entries of the same name.
void lexer_add_keywords(const KeywordRow *rows, std::uint32_t count);
// After the name table was replaced (a precompiled header was loaded).
void lexer_rehash_keywords();
// Empties the table; at the start of every file.
void lexer_reset_keywords();
bool kwcheck(const KeywordEntry *entry, NameNode *name);
// The keyword code of the name in force now, or -3.
std::int16_t lexer_keyword_code(NameNode *name);

// Integer and floating numbers (lexer code -8).
void lexer_convert_number(const LexToken *token, Token *out, bool asmNumbers);
// Reads the suffix of an integer whose value is set and chooses its type.
void lexer_integer_suffix(const LexToken *token, Token *out, const char *suffix, bool based);
// Character constants and string literals (lexer codes -9 to -14).
void parselit(const LexToken *token, Token *out);
