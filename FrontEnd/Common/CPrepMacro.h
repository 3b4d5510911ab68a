// The macro table, #define and #undef, and macro expansion between the
// lexer's source reader and its callers.
#pragma once

#include "FrontEnd/Common/CPrepLexer.h"

#include <cstdint>
#include <string>
#include <vector>

struct NameNode;
struct LexToken;

// Flags of a MacroRecord.
enum : std::uint16_t {
    kMacroVariadic = 1,        // declared with `...`: the last parameter is __VA_ARGS__
    kMacroNamedVariadic = 2,   // a named last parameter followed by `...`
    kMacroExpanding = 4,       // an expansion of it is being read
    kMacroBuiltin = 8,         // the replacement is computed at each use
    kMacroHidden = 0x10,       // saved by push_macro: no definition
    kMacroSubstitutes = 0x20,  // the body holds parameters, # or ##
    kMacroPasteWarned = 0x80,
};

struct MacroRecord {
    MacroRecord* next;
    NameNode* name;
    std::uint8_t* body;          // encoded replacement list with its u16 terminator; null when empty
    std::uint32_t bodyLength;    // without the terminator
    SourceRef position;
    std::uint16_t count;         // 0 object-like, else 1 + parameters
    std::uint16_t flags;
    NameNode** parameters;
};

// A token as the expander keeps it.
struct MacroToken {
    std::int16_t code = 0;
    std::uint8_t flags = 0;      // bit 0 white space before; 0x40 never expand
    std::uint8_t lineBreak = 0;
    std::uint32_t sourceLength = 0;
    std::string text;
    NameNode* name = nullptr;
    SourceRef pos{};
};

enum : std::uint8_t { kTokWhite = 1, kTokNoExpand = 0x40 };

MacroRecord* lexer_macro_lookup(NameNode* name);
MacroRecord* lexer_macro_new(NameNode* name, std::uint16_t count);
void lexer_macro_insert(MacroRecord* record);
void lexer_macro_remove(MacroRecord* record);
void lexer_macro_purge();
void lexer_clear_macro_table();
// Defines an object-like macro from a replacement text (predefined macros).
MacroRecord* lexer_macro_define_text(const char* name, const char* replacement);
// A built-in macro whose tokens `expand` gives at each use.
// `args` holds the argument tokens of a function-like built-in, joined.
using BuiltinExpander = void (*)(MacroRecord* record, const MacroToken& use, const std::vector<MacroToken>& args,
                                 std::vector<MacroToken>& out);
// The one token a text spells (a built-in's value), appended to `out`.
void lexer_token_from_text(const std::string& text, std::vector<MacroToken>& out);
// __LINE__, __FILE__, __DATE__, __TIME__ and __env_var.
void lexer_define_special_macros();
MacroRecord* lexer_macro_define_builtin(const char* name, std::uint16_t count, BuiltinExpander expand);

void lexer_define_directive();
void lexer_undef_directive();
// The definition as text, "#define NAME(params) body", macros it refers to first.
std::string lexer_print_macro(MacroRecord* record);

// The first record of the name's bucket (any name), for walks of the chain.
MacroRecord* lexer_macro_first(NameNode* name);
// The chain of one of the table's 8192 buckets (null past the end).
MacroRecord* lexer_macro_bucket(std::uint32_t index);
// The definitions of every macro whose name begins with `prefix`, hidden and
// built-in ones included.
std::string lexer_print_macros_with_prefix(const char* prefix);
// The next token with macros expanded (the lexer's reader underneath).
std::int16_t lexer_macro_next_token(LexToken* token);
// The tokens of a directive line, macros expanded; `defined` keeps its operand.
void lexer_expand_line(std::vector<MacroToken>& tokens, bool inIf);
// The spelling of a token; with `escape`, as text inside a string literal.
std::string lexer_token_spelling(const MacroToken& token, bool escape);
MacroToken lexer_macro_token(const LexToken& token);
// The scanner's form of an expander token; its text stays the token's.
LexToken lexer_lex_token(const MacroToken& token);
// Per-file start and end of the expander and the table.
void lexer_macro_init();
void lexer_macro_term();
