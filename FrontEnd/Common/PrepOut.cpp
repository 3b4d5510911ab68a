/*
 * Writes the preprocessed source text: tokens are pulled from the macro expander and appended to a
 * growing buffer, with just enough spacing and line marking for the result to be read again as
 * source. One static state holds the buffer, the source line that the current output line stands
 * for, and what the last token ended in, which decides whether the next one needs a space.
 * PrepOut_Init comes first, then PrepOut_Run drives the token loop, while the other entry points
 * add markers and directives and do nothing when there is no output buffer. Code that appends text
 * directly must bring the line and spacing state up to date itself.
 */
#include "FrontEnd/Common/PrepOut.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepMacro.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/HandleBuffer.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kLineMask = 0x03FFFFFFu;

struct WriterState {
    HandleBuffer output{};
    HandleBuffer scratch{};
    bool haveOutput = false;
    bool haveScratch = false;
    // File named by the latest marker. A different file forces a new marker with a name, whatever
    // the line.
    SourceFile *markedFile = nullptr;
    std::uint32_t counter = 0;  // source line of the output line being written
    bool atLineStart = true;
    char lastPunct = 0;
    // The last token written could take the next one into itself: it ends
    // in an identifier character, or it is a number ending in an exponent
    // letter (a following sign would join it).
    bool lastWord = false;
    bool lastExponent = false;
    SourceRef previousEnd{};
};

WriterState gState;

// Printable ASCII other than letters, digits and the space. The underscore counts here and also in
// IsWordChar.
bool IsPunct(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u > ' ' && u < 0x7F && !(u >= '0' && u <= '9') && !(u >= 'a' && u <= 'z') && !(u >= 'A' && u <= 'Z');
}

void Append(const char *text, std::uint32_t count)
{
    if (!count)
        return;
    std::uint32_t before = gState.output.used;
    HandleBuffer_AppendData(&gState.output, text, count);
    // A failed append is recognised by the used size not having grown by exactly `count`.
    if (gState.output.used != before + count)
        CError_Abort();
}

void Append(const char *text) { Append(text, static_cast<std::uint32_t>(std::strlen(text))); }

// Besides writing the newline, this moves the counter to the next source line and clears the
// spacing state, since tokens cannot merge across a line end.
void LineEnd()
{
    Append("\n", 1);
    gState.counter = (gState.counter + 1) & kLineMask;
    gState.atLineStart = true;
    gState.lastPunct = 0;
    gState.lastWord = gState.lastExponent = false;
}

void EndCurrentLine()
{
    if (!gState.atLineStart)
        LineEnd();
}

// Puts a backslash before each backslash and quote, so a path such as C:\a is written as C:\\a
// inside the quoted name.
void AppendEscapedName(const char *name)
{
    for (const char *p = name; *p; ++p) {
        if (*p == '\\' || *p == '"')
            Append("\\", 1);
        Append(p, 1);
    }
}

// Brings the output to a source position. A new file gets a marker with its name; within the same
// file, line mode pads with newlines or writes a #line, and otherwise only the counter is updated.
void LineMarker(const SourceRef *given, SourceFile *file, std::uint32_t line, NameNode *name, std::int32_t depth,
                bool noMarker)
{
    if (noMarker || copts.simple_prepdump)
        return;
    SourceRef ref{};
    if (given) {
        ref = *given;
    } else {
        ref.source = file;
        ref.line = line & kLineMask;
    }
    lexer_flattensourceref(&ref, 1);
    SourceFile *f = ref.source;
    std::uint32_t l = SourceRef_Line(ref);
    // Text from a precompiled file gets no marker, and the marked file and counter stay as they
    // were.
    if (f && f->textKind == kSourceTextPrecompiled)
        return;

    bool lineMode = copts.line_prepdump != 0;
    char text[64];
    if (f != gState.markedFile) {
        EndCurrentLine();
        gState.counter = l;
        gState.markedFile = f;
        std::snprintf(text, sizeof text, lineMode ? "#line %ld " : "/* #line %ld ", static_cast<long>(l));
        Append(text);
        Append("\"", 1);
        const char *shown = name ? name->text : (f && f->name ? f->name->text : "");
        AppendEscapedName(copts.fullpath_prepdump ? shown : PluginOS_GetFileNamePtr(shown));
        Append("\"", 1);
        std::snprintf(text, sizeof text, "%s\t/* stack depth %ld */\n", lineMode ? "" : " */",
                      static_cast<long>(depth));
        Append(text);
        // This line end does not count: the next output line is line l.
        gState.atLineStart = true;
        gState.lastPunct = 0;
        gState.lastWord = gState.lastExponent = false;
        gState.lastWord = gState.lastExponent = false;
    }
    if (!lineMode) {
        gState.counter = l;
        return;
    }
    std::uint32_t c = gState.counter;
    if (c <= l && l - c <= 7) {
        while (gState.counter != l)
            LineEnd();
    } else {
        EndCurrentLine();
        std::snprintf(text, sizeof text, "#line %ld\n", static_cast<long>(l));
        Append(text);
        // Must be set after EndCurrentLine, which may have advanced the counter.
        gState.counter = l;
        gState.atLineStart = true;
        gState.lastPunct = 0;
        gState.lastWord = gState.lastExponent = false;
        gState.lastWord = gState.lastExponent = false;
    }
}

void MarkerForCurrentPosition()
{
    LineMarker(nullptr, lexer_get_current_file(), static_cast<std::uint32_t>(lexer_get_current_linenum()),
               lexer_get_current_filename(), lexer_get_current_line(), lexer_get_stream_flag());
}

bool PairFormsPunctuator(char a, char b)
{
    unsigned char p = static_cast<unsigned char>(a);
    unsigned char c = static_cast<unsigned char>(b);
    // Tests one bit: PunctPairIndex picks the byte, and the difference of the characters modulo 8
    // picks the bit. For '-' and '>' the difference is -17, so bit 7 is read.
    return (PunctPairFilter[PunctPairIndex(p, c)] >> ((p - c) & 7)) & 1;
}

bool IsWordChar(char c)
{
    // Bytes from 0x80 up count as word characters, so names with encoded non-ASCII characters are
    // kept apart as well.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Writes one token, preceded by whatever line marker or space it needs, and answers its text so
// that the caller can inspect it.
const char *WriteToken(const LexToken *token)
{
    const char *text = lexer_get_token_text(token, 0);
    bool lineMode = copts.line_prepdump != 0;
    if (token->code == kLexEndOfLine) {
        // In line mode newlines come from comparing positions, so the end-of-line token is
        // ignored. Otherwise it closes an open line, and empty source lines leave no trace.
        if (!lineMode)
            EndCurrentLine();
        return text;
    }
    if (lineMode && SourceRef_Line(token->pos) != gState.counter)
        MarkerForCurrentPosition();

    bool separated = false;
    if (copts.space_prepdump) {
        SourceRef &end = gState.previousEnd;
        // For the first token of a line the gap begins at column 0, so the indentation is
        // reproduced. A token at offset 105 and column 5 has its gap start at offset 100.
        if (end.source != token->pos.source || SourceRef_Line(end) != SourceRef_Line(token->pos)) {
            end.source = token->pos.source;
            end.offset = SourceRef_Offset(token->pos) - SourceRef_Column(token->pos);
            end.line = SourceRef_Line(token->pos);
            end.column = 0;
        }
        SourceFile *file = token->pos.source;
        // Only a token lying beyond the previous end has a gap to copy. Others, such as tokens
        // sharing one position, fall through to the general spacing rules below.
        if (SourceRef_Offset(end) < SourceRef_Offset(token->pos) && file && file->text) {
            HandleBuffer &scratch = gState.scratch;
            scratch.used = 0;
            scanner_append_decoded_text(&scratch, file->text, file->length, file->encoding, SourceRef_Offset(end),
                                        SourceRef_Offset(token->pos));
            const char *between = reinterpret_cast<const char *>(HandleBuffer_Data(&scratch));
            std::uint32_t run = 0;
            // Only the leading blanks of the gap are copied. With two spaces and then a comment
            // between tokens, two spaces are written; a gap that starts with the comment gives the
            // single space below.
            while (between && run < scratch.used && IsBlank(between[run]))
                ++run;
            if (run)
                Append(between, run);
            else
                Append(" ", 1);
            scratch.used = 0;
            separated = true;
        }
        // The end is remembered even when no gap was written, so the next token on this line
        // measures from here.
        end.source = token->pos.source;
        end.offset = SourceRef_Offset(token->pos) + token->sourceLength;
        end.line = SourceRef_Line(token->pos);
        end.column = static_cast<std::uint16_t>(SourceRef_Column(token->pos) + token->sourceLength);
    }
    if (!separated) {
        // A space is added where the source had one, or where the texts would join when read
        // again: '+' before '+', a name before a name, or a number ending in an exponent letter
        // before a sign. Without the last rule, 0xE followed by +1 would be read back as the
        // single number 0xE+1.
        if (token->whiteBefore && !gState.atLineStart)
            Append(" ", 1);
        else if (gState.lastPunct && IsPunct(text[0]) && PairFormsPunctuator(gState.lastPunct, text[0]))
            Append(" ", 1);
        else if (!gState.atLineStart && ((gState.lastWord && IsWordChar(text[0])) ||
                                         (gState.lastExponent && (text[0] == '+' || text[0] == '-'))))
            Append(" ", 1);
    }
    std::uint32_t length = static_cast<std::uint32_t>(std::strlen(text));
    // An empty token text leaves the spacing state alone, so the next token is still checked
    // against the last text really written.
    if (length) {
        Append(text, length);
        gState.atLineStart = false;
        char last = text[length - 1];
        gState.lastPunct = IsPunct(last) ? last : 0;
        gState.lastWord = IsWordChar(last) && (token->code == kLexIdentifier || token->code == kLexNumber);
        gState.lastExponent = token->code == kLexNumber && (last == 'e' || last == 'E' || last == 'p' || last == 'P');
    }
    return text;
}

bool IsAsmKeyword(const char *text)
{
    return !std::strcmp(text, "asm") || !std::strcmp(text, "__asm") || !std::strcmp(text, "__asm__");
}

bool IsVolatileKeyword(const char *text)
{
    return !std::strcmp(text, "volatile") || !std::strcmp(text, "__volatile__") || !std::strcmp(text, "__volatile");
}

bool LexerAsmMode() { return AsmMode != 0; }

}  // namespace

void PrepOut_Init()
{
    gState = WriterState{};
    if (HandleBuffer_Init(&gState.output, 10000) != 0)
        CError_Abort();
    // Set only once the buffer exists, as the other entry points take this flag as leave to write.
    gState.haveOutput = true;
    if (HandleBuffer_Init(&gState.scratch, 100) != 0)
        CError_Abort();
    gState.haveScratch = true;
}

// Answers null before PrepOut_Init and once the handle is gone. In the latter case the flag is
// dropped too, which turns the other entry points into no-ops.
HandleBuffer *PrepOut_OutputBuffer()
{
    if (!gState.haveOutput || !gState.output.handle) {
        gState.haveOutput = false;
        return nullptr;
    }
    return &gState.output;
}

// Copies the token stream to the output while following inline assembler, so that the lexer is in
// asm mode for the body of an asm statement and returns to its earlier mode after it.
void PrepOut_Run()
{
    bool rememberedMode = LexerAsmMode();
    int depth = 0;
    // The bracket that opened the current asm statement, or 0 for the one-line form, and the token
    // that ends it. Only these two change the depth, so parentheses inside a braced block are not
    // counted.
    std::int16_t opener = 0;
    std::int16_t closer = 0;
    MarkerForCurrentPosition();

    // Expansions are written as tokens: the output, compiled, meets them
    // as source text and the inline assembler's rules apply there.
    LexToken token{};
    std::int16_t code = lexer_macro_next_token(&token);
    while (code != kLexEndOfInput) {
        const char *text = WriteToken(&token);
        if (code == kLexIdentifier && IsAsmKeyword(text)) {
            code = lexer_macro_next_token(&token);
            // Line ends between the keyword and its body are written but skipped here, so an
            // opening brace on the next line is still recognised.
            while (code == kLexEndOfLine) {
                WriteToken(&token);
                code = lexer_macro_next_token(&token);
            }
            if (code == kLexIdentifier && IsVolatileKeyword(lexer_get_token_text(&token, 0))) {
                WriteToken(&token);
                code = lexer_macro_next_token(&token);
            }
            if (code == kLexEndOfInput)
                break;
            WriteToken(&token);
            // Without a bracket the statement runs to the end of its line, so the end-of-line
            // token serves as the closer.
            std::int16_t newCloser = kLexEndOfLine;
            if (code == '(')
                newCloser = ')';
            else if (code == '{')
                newCloser = '}';
            if (!LexerAsmMode()) {
                depth = 1;
                // Switched on after the token following the keyword has been read, so asm mode
                // applies from the token after that one.
                CPrep_SetAsmMode(true);
                if (newCloser == kLexEndOfLine)
                    lexer_set_char_class(';', 0);
            } else {
                ++depth;
            }
            opener = newCloser == kLexEndOfLine ? 0 : code;
            closer = newCloser;
        } else if ((code == '(' || code == '{') && LexerAsmMode() && code == opener) {
            ++depth;
        } else if ((code == ')' || code == '}' || code == kLexEndOfLine) && depth > 0 && code == closer) {
            // The mode returns at the matching closer. In `asm { a { b } }` the depth goes 1, 2,
            // 1, 0, and only the last brace restores it.
            if (--depth == 0)
                CPrep_SetAsmMode(rememberedMode);
        }
        code = lexer_macro_next_token(&token);
    }
    EndCurrentLine();
    HandleBuffer_Compact(&gState.output);
    // The scratch buffer is needed only while tokens are written. The output buffer stays for
    // PrepOut_OutputBuffer to hand out.
    if (gState.haveScratch) {
        HandleBuffer_Free(&gState.scratch);
        gState.haveScratch = false;
    }
}

void PrepOut_FileEntered(SourceFile *file, NameNode *name, std::int32_t line, std::int32_t depth, bool noMarker)
{
    if (PrepOut_OutputBuffer())
        LineMarker(nullptr, file, static_cast<std::uint32_t>(line), name, depth, noMarker);
}

void PrepOut_EndLine()
{
    if (PrepOut_OutputBuffer() && !gState.atLineStart)
        LineEnd();
}

// Writes an #include line in place of the contents of a precompiled file, using the spelling and
// the bracket style of the original include when they are recorded.
void PrepOut_PrecompiledInclude(SourceFile *file)
{
    if (!PrepOut_OutputBuffer() || !file)
        return;
    char open = '"';
    char close = '"';
    const char *name = file->name ? file->name->text : "";
    if (file->kind != kSourceFileKindText && file->include) {
        if (file->include->spelledName)
            name = file->include->spelledName->text;
        if (file->include->isSystem) {
            open = '<';
            close = '>';
        }
    }
    Append("#include ");
    Append(&open, 1);
    Append(name);
    Append(&close, 1);
    // The line is left open; the next marker or line end closes it.
    gState.atLineStart = false;
    gState.lastPunct = 0;
    gState.lastWord = gState.lastExponent = false;
}

bool PrepOut_KeepDirective(const char *name)
{
    if (!std::strcmp(name, "pragma"))
        return copts.pragma_prepdump != 0;
    if (!std::strcmp(name, "define") || !std::strcmp(name, "undef"))
        return copts.macro_prepdump != 0;
    return false;
}

// Writes a directive's source text on lines of its own. The text is delimited by `length`, so
// every scan is bounded by it and not by a NUL.
void PrepOut_DirectiveLine(const char *text, std::uint32_t length)
{
    if (!PrepOut_OutputBuffer())
        return;
    bool lineMode = copts.line_prepdump != 0;
    bool commentOut = false;
    const char *hash = static_cast<const char *>(std::memchr(text, '#', length));
    if (hash) {
        const char *end = text + length;
        const char *word = hash + 1;
        while (word < end && (*word == ' ' || *word == '\t' || *word == '\v'))
            ++word;
        auto startsWith = [&](const char *prefix) {
            std::size_t n = std::strlen(prefix);
            return static_cast<std::size_t>(end - word) >= n && !std::memcmp(word, prefix, n);
        };
        if (startsWith("pragma") && !copts.pragma_prepdump) {
            if (lineMode || !gState.atLineStart)
                LineEnd();
            return;
        }
        if (startsWith("define") || startsWith("undef"))
            commentOut = true;
    }
    MarkerForCurrentPosition();
    // The marker may leave the current line open when the line number already matches, and a
    // directive has to begin a line.
    EndCurrentLine();
    if (commentOut) {
        Append("/*", 2);
        gState.atLineStart = false;
    }
    bool closed = !commentOut;
    for (std::uint32_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one line end, and each kind of line end is written as a single
            // newline.
            if (c == '\r' && i + 1 < length && text[i + 1] == '\n')
                ++i;
            if (!closed) {
                Append("*/", 2);
                closed = true;
            }
            LineEnd();
            continue;
        }
        Append(&c, 1);
        gState.atLineStart = false;
    }
    if (!closed)
        Append("*/", 2);
    // In line mode a line still open here is left to the next marker, which ends it while moving
    // to its own line.
    if (!lineMode)
        EndCurrentLine();
}
