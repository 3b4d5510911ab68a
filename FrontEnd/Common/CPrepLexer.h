// The lexer: preprocessing tokens from the stack of input streams, with
// macros expanded and directives carried out, and the source positions
// they carry.
//
// Only the queries that the preprocessed-output writer makes are here so
// far, answered by a scripted token feed that the lexer proper replaces.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Src/Library/PluginAPI.h"

struct NameNode;
struct SourceFile;
struct LexToken;

// A source position, copied freely.
struct SourceRef {
    SourceFile* source;
    std::uint32_t offset;        // bits 0-27
    std::uint32_t line;          // bits 0-25
    std::uint16_t column;        // bits 0-9
    std::uint16_t spare;
};

// The first word of a position doubles as a marker: null is "not set", and
// this one is "report without a position".
inline SourceFile* SourceRef_NoPosition() { return reinterpret_cast<SourceFile*>(~std::uintptr_t(0)); }

inline std::uint32_t SourceRef_Offset(const SourceRef& ref) { return ref.offset & 0x0FFFFFFFu; }
inline std::uint32_t SourceRef_Line(const SourceRef& ref) { return ref.line & 0x03FFFFFFu; }
inline std::uint32_t SourceRef_Column(const SourceRef& ref) { return ref.column & 0x3FFu; }

// Fills the record with the next token; its code, 0 at the end of the input.
std::int16_t lexer_next_token(LexToken* token);
// The token's text as written.
const char* lexer_get_token_text(const LexToken* token, int flags);
// Rewrites a position inside a macro expansion or pushed text into the
// position in the source file where it stands.
void lexer_flattensourceref(SourceRef* ref, int reenter);
SourceFile* lexer_get_current_file();
NameNode* lexer_get_current_filename();
std::int32_t lexer_get_current_linenum();
// The stack depth of the current input stream; 0 without one.
std::int32_t lexer_get_current_line();
// The current stream's no-line-marker flag; true without a stream.
bool lexer_get_stream_flag();
void lexer_set_char_class(int character, int charClass);
// Source lines read so far in this compile, over all files.
std::int32_t lexer_get_total_lines();
// Formats a position into a message location and an excerpt of at most
// size - 1 characters; false when the position has no source record. With
// `secondForm` set it answers the other form of a position inside a #line
// mapped source, only when msg_show_lineref and msg_show_realref are on.
bool lexer_format_sourceref(KXMessageRef* out, char* excerpt, std::uint32_t excerptSize, const SourceRef* ref,
                            std::int32_t, std::int32_t, std::uint8_t secondForm);

// Stand-in: the feed the lexer answers from. The current position follows
// the last token handed out; `beforeToken` runs before token `index` is
// handed out (a test enters files there).
struct LexerStandIn {
    std::vector<LexToken> tokens;
    std::size_t next = 0;
    SourceFile* file = nullptr;
    NameNode* fileName = nullptr;
    std::int32_t line = 0;
    std::int32_t depth = 1;
    bool noMarker = false;
    bool haveStream = true;
    std::function<void(std::size_t index)> beforeToken;
};
extern LexerStandIn lexer_StandIn;
// Stand-in: the total line count, and the real file that every #line record
// (source kind 1) maps to.
extern std::int32_t lexer_StandInTotalLines;
extern SourceFile* lexer_StandInLineTarget;
void lexer_ResetStandIn();
int lexer_StandInCharClass(int character);
