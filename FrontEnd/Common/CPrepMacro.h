// The macro table, #define and #undef, and macro expansion between the
// lexer's source reader and its callers.
#pragma once

#include "FrontEnd/Common/CPrepLexer.h"

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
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
    kMacroPredefined = 0x40,   // one of the compiler's predefined texts
    kMacroPasteWarned = 0x80,
};

struct MacroRecord {
    MacroRecord *next;
    NameNode *name;
    std::uint8_t *body;        // encoded replacement list with its u16 terminator; null when empty
    std::uint32_t bodyLength;  // without the terminator
    SourceRef position;
    std::uint16_t count;  // 0 object-like, else 1 + parameters
    std::uint16_t flags;
    NameNode **parameters;
};

// Keeps `length` bytes of text (and a terminator) until the expander's next
// start or end of a file; the copy's address.
const char *lexer_macro_keep_text(const char *text, std::size_t length);
// The bytes kept so far for the file, terminators included.
std::size_t lexer_macro_kept_text_size();

// The text of a token the expander keeps: bytes that never move while the
// file is read (a name's own text, a macro body, a fixed spelling or text kept
// by lexer_macro_keep_text), shared by every copy of the token, so a token
// carried through the levels of an expansion copies no characters.
class MacroText {
public:
    MacroText() = default;
    MacroText(const std::string &text) { assign(text.data(), text.size()); }
    MacroText &operator=(const std::string &text)
    {
        assign(text.data(), text.size());
        return *this;
    }
    // Keeps a copy of the text.
    void assign(const char *text, std::size_t length)
    {
        text_ = length ? lexer_macro_keep_text(text, length) : "";
        length_ = static_cast<std::uint32_t>(length);
    }
    // Refers to terminated text that stays where it is for the file.
    void share(const char *text, std::size_t length)
    {
        text_ = text;
        length_ = static_cast<std::uint32_t>(length);
    }
    const char *c_str() const { return text_; }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    std::string str() const { return std::string(text_, length_); }
    operator std::string_view() const { return {text_, length_}; }
    friend bool operator==(const MacroText &a, std::string_view b) { return std::string_view(a) == b; }

private:
    const char *text_ = "";
    std::uint32_t length_ = 0;
};

// A token as the expander keeps it.
struct MacroToken {
    std::int16_t code = 0;
    std::uint8_t flags = 0;  // bit 0 white space before; 0x40 never expand
    std::uint8_t lineBreak = 0;
    std::uint32_t sourceLength = 0;
    MacroText text;
    NameNode *name = nullptr;
    SourceRef pos{};
};

enum : std::uint8_t { kTokWhite = 1, kTokNoExpand = 0x40 };

MacroRecord *lexer_macro_lookup(NameNode *name);
MacroRecord *lexer_macro_new(NameNode *name, std::uint16_t count);
void lexer_macro_insert(MacroRecord *record);
void lexer_macro_remove(MacroRecord *record);
void lexer_macro_purge();
void lexer_clear_macro_table();
// Defines an object-like macro from a replacement text (predefined macros).
MacroRecord *lexer_macro_define_text(const char *name, const char *replacement);
// A built-in macro whose tokens `expand` gives at each use.
// `args` holds the argument tokens of a function-like built-in, joined.
using BuiltinExpander = void (*)(MacroRecord *record, const MacroToken &use, const std::vector<MacroToken> &args,
                                 std::vector<MacroToken> &out);
// The one token a text spells (a built-in's value), appended to `out`.
void lexer_token_from_text(const std::string &text, std::vector<MacroToken> &out);
// __LINE__, __FILE__, __DATE__, __TIME__ and __env_var.
void lexer_define_special_macros();
MacroRecord *lexer_macro_define_builtin(const char *name, std::uint16_t count, BuiltinExpander expand);

void lexer_define_directive();
void lexer_undef_directive();
// The definition as text, "#define NAME(params) body", macros it refers to first.
std::string lexer_print_macro(MacroRecord *record);

// The first record of the name's bucket (any name), for walks of the chain.
MacroRecord *lexer_macro_first(NameNode *name);
// The chain of one of the table's 8192 buckets (null past the end).
MacroRecord *lexer_macro_bucket(std::uint32_t index);
// The definitions of every macro whose name begins with `prefix`, hidden and
// built-in ones included.
std::string lexer_print_macros_with_prefix(const char *prefix);
// The next token with macros expanded (the lexer's reader underneath).
// The next token with macros expanded. With `asmText`, an expansion inside
// inline assembler, or one that holds an asm keyword, is scanned again as
// source text (the parser's read; directives read without).
std::int16_t lexer_macro_next_token(LexToken *token, bool asmText = false);
// The tokens of a directive line, macros expanded; `defined` keeps its operand.
void lexer_expand_line(std::vector<MacroToken> &tokens, bool inIf);
// The spelling of a token; with `escape`, as text inside a string literal.
std::string lexer_token_spelling(const MacroToken &token, bool escape);
MacroToken lexer_macro_token(const LexToken &token);
// The scanner's form of an expander token; its text stays the token's.
LexToken lexer_lex_token(const MacroToken &token);
// Per-file start and end of the expander and the table.
void lexer_macro_init();
void lexer_macro_term();
