// The lexer: preprocessing tokens from a stack of input streams (the main
// file, pushed texts), with directives carried out, the counting of source
// lines, and the source positions that tokens and diagnostics carry.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Src/Library/PluginAPI.h"

struct NameNode;
struct SourceFile;
struct LexToken;

// A source position, copied freely.
struct SourceRef {
    SourceFile *source;
    std::uint32_t offset;  // bits 0-27
    std::uint32_t line;    // bits 0-25
    std::uint16_t column;  // bits 0-9
    std::uint16_t spare;
};

// The first word of a position doubles as a marker: null is "not set", and
// this one is "report without a position".
inline SourceFile *SourceRef_NoPosition() { return reinterpret_cast<SourceFile *>(~std::uintptr_t(0)); }

inline std::uint32_t SourceRef_Offset(const SourceRef &ref) { return ref.offset & 0x0FFFFFFFu; }
inline std::uint32_t SourceRef_Line(const SourceRef &ref) { return ref.line & 0x03FFFFFFu; }
inline std::uint32_t SourceRef_Column(const SourceRef &ref) { return ref.column & 0x3FFu; }

// Life cycle: once per process, per file, end of the file's compile.
void lexer_setup();
void lexer_shutdown();
void lexer_init();
void lexer_term();

// Streams. The main file's stream stops at its end: the end of the input.
bool lexer_push_file(SourceFile *file, bool internal, bool stopAtEnd);
// `parent`: where the text counts as being (default: the current position).
SourceFile *lexer_push_string(const char *name, const char *text, std::uint32_t length, bool internal,
                              const SourceRef *parent = nullptr);
bool lexer_pop_stream();

// Fills the record with the next token; its code, 0 at the end of the input.
std::int16_t lexer_next_token(LexToken *token);
// The token's spelling: literals with their prefix and quotes.
const char *lexer_get_token_text(const LexToken *token, int flags);
// Rewrites a position inside a pushed text or a #line-numbered region into
// a real-file position; with `reenter`, into the position #line names.
void lexer_flattensourceref(SourceRef *ref, int reenter);
void lexer_get_current_sourceref(SourceRef *ref);
// The #line target when there is one, else the stream's file.
SourceFile *lexer_get_current_file();
// The innermost file being read from disk, passing over pushed texts; the
// file itself, whatever #line says.
SourceFile *lexer_get_current_disk_file();
NameNode *lexer_get_current_filename();
// The line as #line says it.
std::int32_t lexer_get_current_linenum();
// The stack depth of the current input stream (the main file is 0); 0
// without one.
std::int32_t lexer_get_current_line();
std::int32_t lexer_get_include_depth();
// The file of the stream `outward` levels out from the current one (0: the
// current stream), null past the outermost.
SourceFile *lexer_get_stream_file(std::int32_t outward);
// The current stream's internal flag (no line markers); true without one.
bool lexer_get_stream_flag();
void lexer_set_char_class(int character, int charClass);
// Source lines read so far in this compile, over all files.
std::int32_t lexer_get_total_lines();
// Formats a position into a message location and an excerpt of at most
// size - 1 characters; false when the position has no source record. With
// `secondForm` set it answers the other form of a position inside a #line
// mapped source, only when msg_show_lineref and msg_show_realref are on.
bool lexer_format_sourceref(KXMessageRef *out, char *excerpt, std::uint32_t excerptSize, const SourceRef *ref,
                            const SourceRef *endRef, std::int32_t markLength, std::uint8_t secondForm);

// Directive lines: the next token straight from the scanner (no
// expansions, no change of stream); whether only the line end is left; the
// rest of the line dropped, its end left to be read.
std::int16_t lexer_read_raw_token(LexToken *token);
bool lexer_at_end_of_line();
void lexer_skip_line();

// Diagnostics at a token (null: without a position) or at a position.
void lexer_error(const LexToken *token, int number, ...);
void lexer_warning(const LexToken *token, int number, ...);
void lexer_error_at(const SourceRef *ref, int number, ...);
void lexer_warning_at(const SourceRef *ref, int number, ...);
// The chain of streams around the current one, one "\tfile:line\n" per
// enclosing stream, nearest first; null without one, and unless `always`,
// for the main file, the prefix file and the panel text (depth 2 or less).
// The macro expansions join it when macros are built.
const char *lexer_context_text(bool always, bool withMacros);
// For the directive modules: one token raw from the scanner; the rest of
// the line dropped (its end left to read); the end of the line required
// and read; a line end read by them counted.
std::int16_t lexer_read_raw(LexToken *token);
void lexer_skip_rest_of_line();
void lexer_expect_end_of_line();
void lexer_count_line();
// The current file produces something (tokens or a directive with an
// effect): the include-guard test must open it again.
void lexer_set_guard_dirty();
// The next token of the streams with directives carried out, before macro
// expansion.
std::int16_t lexer_read_source_token(LexToken *token);
// The pragma once on/off: every file pushed while it is on is read once.
void lexer_set_once_mode(bool on);
void lexer_report_v(int type, const LexToken *token, int number, va_list *args);
// A path whose subsystem is not built yet: reported as an error.
void lexer_not_implemented(const LexToken *token, const char *what);
